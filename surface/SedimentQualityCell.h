// The work of the sediment-quality step on one cell, in the order the step
// runs it: the cell's factors, populations, rates and nitrogen decisions,
// then its system (matrix and right-hand side), the solution by the chosen
// method and the rate outputs. The caller's arrays are the views the step
// installs on the instance.
#pragma once

#include "surface/SedimentQuality.h"

namespace ModuleSedimentQuality {

// Factors, populations, the nine rates and the two nitrogen balances.
void ComputeCellState(SedimentQualityInstance& me, int cell);
// Fills Matrix and IndependentTerm; every element of Matrix is 0 before.
void ComputeCellCoefficients(SedimentQualityInstance& me, int cell);
// Writes the new concentrations of the cell into Mass.
void SystemResolution(SedimentQualityInstance& me, int cell);
// Fills the rate-flux store at the cell.
void RatesCalculation(SedimentQualityInstance& me, int cell);

}  // namespace ModuleSedimentQuality

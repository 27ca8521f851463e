// The process routines of the water-quality model: each assigns its entries
// of the cell system (matrix and right-hand side) for one cell.
#pragma once

#include "surface/WaterQuality.h"

namespace ModuleWaterQuality {

// Runs the process routines of the switched-on processes for one cell, in
// the model's fixed order.
void ComputeCellCoefficients(WaterQualityInstance& me, int cell);

// Oxygen is consumed within what the cell holds: where the processes of the
// step would take more than the cell holds and gains, every consumption of
// the oxygen row is scaled down to that. Oxygen enters no other equation, so
// nothing else changes. The explicit and semi-implicit methods consume from
// the old concentrations, before the solution (solved false); the implicit
// method from the new ones, after it (solved true), which then also sets the
// new oxygen.
void OxygenWithinHeld(WaterQualityInstance& me, int cell, bool solved);

}  // namespace ModuleWaterQuality

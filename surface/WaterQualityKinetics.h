// The process routines of the water-quality model: each assigns its entries
// of the cell system (matrix and right-hand side) for one cell.
#pragma once

#include "surface/WaterQuality.h"

namespace ModuleWaterQuality {

// Runs the process routines of the switched-on processes for one cell, in
// the model's fixed order.
void ComputeCellCoefficients(WaterQualityInstance& me, int cell);

}  // namespace ModuleWaterQuality

// ModuleHydrodynamic, the time step: the water-level system of a sweep, its
// boundary conditions and correction, the water discharges and the run-off.
#pragma once

#include <cmath>

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// The implicit water-level equation of the current sweep: assembly, solve and
// the treatment of the solved levels.
void WaterLevelEquation(HydrodynamicObject& HydrodynamicID);
// The periodic copies of the cyclic boundary applied to the velocity of the sweep.
void Velocity_CycleBoundary(HydrodynamicObject& HydrodynamicID);

// The assembly of the water-level system, in the order WaterLevelEquation
// calls them. Each adds its terms to the rows of the cells on both sides of
// every computed face of the sweep (row of a cell: lower diagonal times the
// level behind + diagonal times its level + upper diagonal times the level
// ahead = right side); with RADIATION 1 or 2 the explicit flux and the level
// coefficient of the interior boundary faces are summed in RadiationTermB and
// RadiationTermA as well.
void WaterLevelBottomFriction(HydrodynamicObject& HydrodynamicID);
void WaterLevelPressureTerms(HydrodynamicObject& HydrodynamicID);
void WaterLevelMomentumTerms(HydrodynamicObject& HydrodynamicID);
void WaterLevelFluxTerms(HydrodynamicObject& HydrodynamicID);
// Marks the rows of the cells that are not water (right side -9.9e15) and
// applies the open-boundary method of RADIATION.
void WaterLevelBoundaryCondition(HydrodynamicObject& HydrodynamicID);
void WaterLevelDischargeTerms(HydrodynamicObject& HydrodynamicID);

// Keeps the water column of every water cell at or above half the minimum
// water column of the geometry, adding the volume this creates to
// VolumeCreated, and with CORRECT_WATERLEVEL raises the level to MIN_WATERLEVEL
// plus that half.
void WaterLevelCorrection(HydrodynamicObject& HydrodynamicID);

// The value of a cell field at the face between cells a and b, each side
// weighted by the width of the other. Inline: the per-face loops of the step
// call it for every face and layer.
inline double FaceInterpolation(double Xa, double Xb, double Wa, double Wb) { return (Xa * Wb + Xb * Wa) / (Wa + Wb); }
// The speed at a face: the across velocity at the four faces of the other
// direction around it (weights W), averaged, and the along velocity U.
inline float FaceVelocityModulus(float V1, float V2, float V3, float V4, float W1, float W2, float W3, float W4,
                                 float U) {
    const double across = 0.5 * (FaceInterpolation(V3, V4, W3, W4) + FaceInterpolation(V1, V2, W1, W2));
    return static_cast<float>(std::sqrt(across * across + static_cast<double>(U) * U));
}

// Open-boundary level of RADIATION 0: the level of every open-boundary point
// is imposed (the father's level, the tide of the open boundary, or the
// level it already has).
void WaterLevel_ImposedWave(HydrodynamicObject& HydrodynamicID);
// The cyclic boundary on the solved level: periodic copies along both
// directions, and in a Y sweep a periodic solve of every column whose two end
// cells are open-boundary points.
void WaterLevel_CycleBoundary(HydrodynamicObject& HydrodynamicID);

// The discharge of the step into the water column of cell (i, j), the sum of
// its layers' discharge flows from the floor up, accumulated in 4 bytes.
float ColumnDischarge(const HydrodynamicObject& HydrodynamicID, int i, int j);
// Run_Off: the water level moved by the discharge volumes of the step.
void RunOffWaterLevel(HydrodynamicObject& HydrodynamicID);

}  // namespace ModuleHydrodynamic

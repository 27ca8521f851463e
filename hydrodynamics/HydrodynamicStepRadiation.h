// ModuleHydrodynamic, the time step: the radiating open boundaries. The
// Flather and Blumberg-Kantha rows of the water-level system at the
// open-boundary cells, and the radiation of the baroclinic velocity through the
// faces whose velocity the open boundary imposes.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Time.h"

namespace ModuleHydrodynamic {

struct HydrodynamicObject;
struct BoundaryInstants;

// Flather rows (RADIATION 1) towards the open boundary's reference level (or
// the assimilation level), with an entering wave of fixed direction when
// ENTERING_WAVE is on. The arrays are the views of the current sweep; the
// water-level equation passes them from the instance with Implicit true. With
// Implicit false the boundary cells keep the level of the previous half step.
void WaterLevel_FlatherWindWave(HydrodynamicObject& HydrodynamicID, const tidra::Array3DView<double>& WaterFluxAlong,
                                const tidra::Array3DView<double>& WaterFluxAcross,
                                const tidra::Array2DView<const float>& WaterColumnAlong,
                                const tidra::Array2DView<const float>& CellWidthAlong,
                                const tidra::Array2DView<const float>& CellWidthAcross,
                                const tidra::Array2DView<const float>& CornerDistanceAcross,
                                const tidra::Array3DView<const int>& ComputeFacesAlong3D,
                                const tidra::Array3DView<const int>& ComputeFacesAcross3D,
                                const tidra::Array2DView<const int>& InteriorBoundaryFacesAlong,
                                const tidra::Array2DView<const int>& KFloorAlong,
                                const tidra::Array2DView<const int>& KFloorAcross, int di, int dj, bool Implicit);

// Flather rows (RADIATION 2) towards the local solution LOCAL_SOLUTION names:
// 1 none, 2 the father model, 3 the assimilation fields, 4 the open boundary's
// imposed level, 5 father and assimilation.
void WaterLevel_FlatherLocalSolution(HydrodynamicObject& HydrodynamicID);

// sqrt(a^2 + b^2) without overflow for large components.
double VectorModulus(double a, double b);

// Blumberg-Kantha rows (RADIATION 3) of every open-boundary cell: radiation
// with the celerity of the face towards the interior and relaxation towards
// the imposed level with the cell's time lag.
void WaterLevel_BlumbergKantha(HydrodynamicObject& HydrodynamicID);

// Splits the velocity of the sweep into its depth mean and its baroclinic part
// and radiates the baroclinic part through the imposed faces
// (BAROCLINIC_RADIATION 1); the velocity itself is left as it is.
void Compute_BaroclinicHorVelocity(HydrodynamicObject& HydrodynamicID);

// The time-lagged boundary value of one face-layer (ib, jb, k): the value of
// the interior face (ii, ji, k) is stored with its arrival instant, and the
// boundary takes the value of the stored instants interpolated to Now.
void BoundaryInstantList(BoundaryInstants& List, const ModuleTime::DateTime& Now,
                         const tidra::Array3DView<float>& Field, const tidra::Array3DView<float>& PreviousField,
                         float Step, float Window, float Courant, int ib, int jb, int k, int ii, int ji);

}  // namespace ModuleHydrodynamic

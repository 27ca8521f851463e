// ModuleHydrodynamic, the time step: the model's step and its parts, and the
// operations of the numerical core that the construction of an instance also
// calls (sweep direction, Chezy coefficients, discharges, vertical flow and
// velocities, astronomical tide). Each takes the instance; none but the
// model's step has a status: a failure stops the program.
#pragma once

#include "foundation/Arrays.h"

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// The acceleration of gravity (m/s2) of the step's equations.
inline constexpr float Gravity = 9.81f;

// Direction 1 (X) or 2 (Y), its index offsets and the direction views.
void SetDirectionX(HydrodynamicObject& HydrodynamicID);
void SetDirectionY(HydrodynamicObject& HydrodynamicID);
// The other direction; the views set again after a clearing. Both do nothing
// while Direction is neither 1 nor 2.
void SwapDirection(HydrodynamicObject& HydrodynamicID);
void ReapplyDirection(HydrodynamicObject& HydrodynamicID);
// Clears the views that hold other modules' arrays and the velocity and flux
// views (the imposed-face masks, the layer thickness and the baroclinic and
// son-coupling views keep the last direction).
void NullifyDirectionViews(HydrodynamicObject& HydrodynamicID);

// The Chezy coefficients at the wet cells and at the faces of the sweep.
void Modify_ChezyZ(HydrodynamicObject& HydrodynamicID);
void Modify_ChezyUV(HydrodynamicObject& HydrodynamicID);

// The discharge water flow of every cell for the current time.
void ModifyWaterDischarges(HydrodynamicObject& HydrodynamicID);

// WaterFluxZ by continuity; Iteration 1 leaves out the volume change, 2 takes it.
void Modify_VerticalWaterFlow(HydrodynamicObject& HydrodynamicID, int Iteration);
// WaterFluxZ 0 in the open-boundary columns.
void ZeroVerticalFluxAtBoundary(HydrodynamicObject& HydrodynamicID);
// VelocityWFlux from WaterFluxZ and the horizontal cell areas.
void ComputeVerticalFluxVelocity(HydrodynamicObject& HydrodynamicID);
// VelocityW of every water column: the flux velocity plus the rise of the
// interface (VolumeTerm) and the horizontal velocity times its slope (SlopeTerm).
void ComputeVerticalVelocity(HydrodynamicObject& HydrodynamicID, bool VolumeTerm = true, bool SlopeTerm = true);
// VelocityW (and the baroclinic-radiation update) of Iteration 1 or 2.
void UpdateVerticalVelocity(HydrodynamicObject& HydrodynamicID, int Iteration);
// VelocityW, VelocityWFlux and WaterFluxZ of the open-boundary column at the
// interior boundary face (I, J) of direction (di, dj); Flag 1 when the column
// is the cell (I, J), 0 when it is the cell behind the face. FluxA holds the
// fluxes through the faces of that direction, FluxB those of the other.
void OpenBoundaryVerticalVelocity(HydrodynamicObject& HydrodynamicID, const tidra::Array3DView<const double>& FluxA,
                                  const tidra::Array3DView<const double>& FluxB, int I, int J, int di, int dj,
                                  int Flag);
// BaroclinicVelocityW: VelocityW less its share of the level change; Iteration 1
// first keeps the previous values in BaroclinicVelocityWOld.
void ComputeBaroclinicVerticalVelocity(HydrodynamicObject& HydrodynamicID, int Iteration);
// The vertical update of Iteration 1 (before the geometry follows the new
// level) or 2 (after): vertical flow, closed at the open boundary, flux
// velocity and vertical velocity.
void UpdateVerticalFlow(HydrodynamicObject& HydrodynamicID, int Iteration);

// The equilibrium-tide tables of ASTROTIDE and their release.
void ConstructAstroTide(HydrodynamicObject& HydrodynamicID);
void KillAstroTide(HydrodynamicObject& HydrodynamicID);

// The parts of the model's step, in calling order (the read locks of the
// step held from Half_Iteration on). Actualises_Hydrodynamic keeps the level
// and the velocities of the previous step; Half_Iteration runs the step as
// EVOLUTION says; the schemes advance level and velocities one sweep at a
// time; New_Geometry rebuilds the vertical geometry from the new level and
// takes the grid, map and geometry views again.
void Actualises_Hydrodynamic(HydrodynamicObject& HydrodynamicID);
void Half_Iteration(HydrodynamicObject& HydrodynamicID);
void New_Geometry(HydrodynamicObject& HydrodynamicID);
// The two schemes, named as the DISCRETIZATION codes they run.
namespace Schemes {
void LeendertseScheme(HydrodynamicObject& HydrodynamicID);
void AbbottScheme(HydrodynamicObject& HydrodynamicID);
}  // namespace Schemes
// A step played back from the hydrodynamic file: its level, fluxes, discharge
// flow and compute faces, the geometry, velocities and vertical flow from them.
void ReadHydrodynamicFile(HydrodynamicObject& HydrodynamicID);
// VelocityU and VelocityV from the water fluxes and the face areas (0 through
// a face without area).
void ComputeVelocityFromFluxes(HydrodynamicObject& HydrodynamicID);

// The model's step: advances the instance by one time step with the density
// of the step. DTPrediction, the proposal for the next time step, is set to
// the null real. STAT 0, or the instance's Ready code (nothing done).
void Modify_Hydrodynamic(HydrodynamicObject* HydrodynamicID, const tidra::Array3DView<const float>& Density,
                         float ReferenceDensity, float& DTPrediction, int* STAT = nullptr);

}  // namespace ModuleHydrodynamic

// ModuleHydrodynamic, the time step: the explicit momentum terms of a sweep.
// The horizontal terms (advection, diffusion, volume variation, discharges)
// are summed face by face into ExplicitAcceleration (volume times
// acceleration, per face of the sweep and layer); Coriolis and the Coriolis
// boundary potential have arrays of their own. Every routine works on the
// views of the current sweep direction (the boundary potential on the U and
// V arrays themselves) and allocates nothing.
#pragma once

#include "foundation/Arrays.h"

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// The explicit acceleration of the current sweep, each term under its option.
void MomentumTerms(HydrodynamicObject& HydrodynamicID);

// ExplicitAcceleration rebuilt from zero: advection, diffusion, volume
// variation and discharge momentum, then the compute-face and land masks.
void ExplicitMomentumTerms(HydrodynamicObject& HydrodynamicID);
// Advection at the faces between an open-boundary point and the interior
// (the son's pair with SUBMODEL), with NULL_BOUND_HORADV removing it all.
void InteriorBoundaryAdvection(HydrodynamicObject& HydrodynamicID);
// No advection at faces whose water column is below HMIN_ADVECTION.
void LimitShallowAdvection(HydrodynamicObject& HydrodynamicID);
// The momentum change of a face's control volume by the change of volume.
void VolumeVariationTerm(HydrodynamicObject& HydrodynamicID);

// Advection by the flow along the sweep (through cell centres) and across it
// (through the corners between neighbouring faces).
void AdvectionAlongDirection(HydrodynamicObject& HydrodynamicID);
void AdvectionAcrossDirection(HydrodynamicObject& HydrodynamicID);
// First-order upwind advection at interior-boundary faces, written into the
// visited face only.
void BoundaryAdvectionAlong(HydrodynamicObject& HydrodynamicID);
void BoundaryAdvectionAcross(HydrodynamicObject& HydrodynamicID);
void SubModelBoundaryAdvectionAlong(HydrodynamicObject& HydrodynamicID);
void SubModelBoundaryAdvectionAcross(HydrodynamicObject& HydrodynamicID);

// Horizontal diffusion of Field (the old velocity, or a Laplacian of the
// biharmonic form with BIHARMONIC_COEF as coefficient).
void DiffusionAlongDirection(HydrodynamicObject& HydrodynamicID, tidra::Array3DView<const float> Field);
void DiffusionAcrossDirection(HydrodynamicObject& HydrodynamicID, tidra::Array3DView<const float> Field);
void SubModelDiffusionAlong(HydrodynamicObject& HydrodynamicID, tidra::Array3DView<const float> Field);
void SubModelDiffusionAcross(HydrodynamicObject& HydrodynamicID, tidra::Array3DView<const float> Field);
// The negated second derivative of Velocity along and across the sweep into
// Laplacian, at the computed faces.
void LaplacianAlongDirection(HydrodynamicObject& HydrodynamicID, tidra::Array3DView<const float> Velocity,
                             tidra::Array3DView<float> Laplacian);
void LaplacianAcrossDirection(HydrodynamicObject& HydrodynamicID, tidra::Array3DView<const float> Velocity,
                              tidra::Array3DView<float> Laplacian);

// The running integral of the Coriolis acceleration of the flow through the
// north, west and south open boundaries (CoriolisBoundaryTerm).
void CoriolisBoundaryLevel(HydrodynamicObject& HydrodynamicID);
// The momentum the discharges bring to the faces of the sweep.
void ModifyMomentumDischarge(HydrodynamicObject& HydrodynamicID);
// The Coriolis acceleration of the computed faces of the sweep
// (CoriolisAcceleration), with the curvature term of a circular grid.
void Modify_Coriolis_Aceleration(HydrodynamicObject& HydrodynamicID);

}  // namespace ModuleHydrodynamic

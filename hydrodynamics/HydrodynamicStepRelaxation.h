// ModuleHydrodynamic, the time step: relaxation of the water level and of the
// velocity towards reference fields, the relaxation acceleration, the
// equilibrium-tide level and the baroclinic pressure force. Each takes the
// instance; none has a status: a failure stops the program.
#pragma once

#include "foundation/Arrays.h"

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// Relaxes Field towards a reference with the property's relaxation times
// (seconds) of the assimilation: Field = (1 - DT/T) Field + ramp DT/T reference,
// at the faces or cells whose surface-layer Mask is 1, from the bottom layer
// KFloor up. A null Reference takes the assimilation's reference field and
// ramps it in over the property's cold-relaxation period; a given one (the
// father's field) is used as it is.
void HydroPropAssimilation3D(HydrodynamicObject& HydrodynamicID, int PropertyID,
                             const tidra::Array3DView<float>& Field,
                             const tidra::Array3DView<const float>& Reference,
                             const tidra::Array3DView<const int>& Mask, const tidra::Array2DView<const int>& KFloor,
                             float DT);
// The same for a 2-D field, one value per cell.
void HydroPropAssimilation2D(HydrodynamicObject& HydrodynamicID, int PropertyID,
                             const tidra::Array2DView<float>& Field,
                             const tidra::Array2DView<const float>& Reference,
                             const tidra::Array3DView<const int>& Mask, float DT);
// The velocity of the sweep (U in X sweeps, V in Y sweeps) and the water level,
// each towards the assimilation's field or, in a son model, the father's.
void VelocityAssimilation(HydrodynamicObject& HydrodynamicID);
void WaterLevelAssimilation(HydrodynamicObject& HydrodynamicID);

// RelaxationAcceleration at the computed faces of the sweep: the pull of the
// model velocity towards the assimilation's reference velocity.
void ModifyRelaxAceleration(HydrodynamicObject& HydrodynamicID);

// AstroTideAcceleration: the equilibrium-tide level (metres) of every water
// column at CurrentTime, ramped in over SLOWSTART; -9.9e15 off the water.
void ModifyAstroTide(HydrodynamicObject& HydrodynamicID);

// BaroclinicForce at the computed faces of the sweep: the difference of the
// density integrated from the surface down to a common depth in the two
// columns of a face, over the distance of their centres.
void ModifyBaroclinicForce(HydrodynamicObject& HydrodynamicID);
// The depth of the layer bottoms and the integrated density of the right
// column (I, J) and of the left one (ILeft, JLeft) over the layers KBottom to
// KUB of the face, and the depth of the centres of the face's layers; element
// KUB + 1 is the surface.
void BaroclinicColumnProfiles(const tidra::Array1DView<double>& FaceDepth, const tidra::Array1DView<double>& DepthLeft,
                              const tidra::Array1DView<double>& DepthRight, const tidra::Array1DView<double>& MassLeft,
                              const tidra::Array1DView<double>& MassRight,
                              const tidra::Array3DView<const float>& Thickness,
                              const tidra::Array3DView<const float>& FaceThickness,
                              const tidra::Array3DView<const float>& Density, int I, int J, int ILeft, int JLeft,
                              int KUB, int KBottom);
// For every face layer the common depth of its evaluation (its centre, raised
// to the shallower of the two column bottoms) and the layer of each column
// that holds that depth.
void BaroclinicInterpolationLevels(const tidra::Array1DView<const double>& FaceDepth,
                                   const tidra::Array1DView<const double>& DepthLeft,
                                   const tidra::Array1DView<const double>& DepthRight,
                                   const tidra::Array1DView<int>& LevelLeft, const tidra::Array1DView<int>& LevelRight,
                                   const tidra::Array1DView<double>& Depth, int KUB, int KBottom);
// The highest layer from KUB down whose bottom (Profile) is at or below Depth;
// KBottom when none is; KUB without reading when KBottom >= KUB.
int LocateDepthLevel(int KUB, int KBottom, double Depth, const tidra::Array1DView<const double>& Profile);

}  // namespace ModuleHydrodynamic

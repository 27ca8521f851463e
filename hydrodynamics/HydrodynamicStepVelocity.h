// ModuleHydrodynamic, the time step: the implicit velocity system of a sweep,
// the open-boundary velocities and the horizontal water fluxes.
#pragma once

#include "foundation/Arrays.h"

#include <array>

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// The implicit velocity equation of the current sweep.
void VelocityEquation(HydrodynamicObject& HydrodynamicID);
// The water fluxes of the faces of the sweep from the old and new velocities
// weighted by w (0 old, 1 new).
void Modify_HorizontalWaterFlow(HydrodynamicObject& HydrodynamicID, float w);

// The terms of the velocity system (DCoef, ECoef, FCoef, TiCoef of the sweep):
// the implicit advection along the sweep, the explicit forcing, the bottom
// friction and wind stress, and the vertical diffusion and advection.
void ImplicitHorAdvection(HydrodynamicObject& HydrodynamicID);
void VelocityExplicitForcing(HydrodynamicObject& HydrodynamicID);
void VelocityBottomWindStress(HydrodynamicObject& HydrodynamicID);
void VertDiffusion(HydrodynamicObject& HydrodynamicID);
void VertAdvection(HydrodynamicObject& HydrodynamicID);
// The vertical flux Wz through the top of layer K of the open-boundary cell of
// the interior boundary face (I, J) of a nested model, by continuity from the
// flux Wprev through its bottom.
void VertAdvectionSubModel(HydrodynamicObject& HydrodynamicID, double Wprev, double& Wz, int I, int J, int K);

// The open-boundary velocities of the sweep on the new velocity, and the
// operators they are made of; V is laid out like the velocity of the sweep.
void BoundaryVelocities(HydrodynamicObject& HydrodynamicID);
void VelNormalOB(HydrodynamicObject& HydrodynamicID, const tidra::Array3DView<float>& V);
void VelTangentialOB(HydrodynamicObject& HydrodynamicID, const tidra::Array3DView<float>& V);
void VelSubModelNormalOB(HydrodynamicObject& HydrodynamicID, const tidra::Array3DView<float>& V);
void VelSubModelTangentialOB(HydrodynamicObject& HydrodynamicID, const tidra::Array3DView<float>& V);
void MaskNonUsedFaces(HydrodynamicObject& HydrodynamicID, const tidra::Array3DView<float>& V);

// Weights of the four faces b2, b1, f0, f1 of a line of faces (b1 behind and
// f0 ahead of a cell centre, b2 behind b1, f1 ahead of f0) in the velocity
// carried through that centre by a flux: with weight 1 - UpCenter the mean of
// b1 and f0, with weight UpCenter the upstream interpolation (far upstream,
// upstream, downstream weights of UPSTREAM), falling back to the upstream face
// alone when the far-upstream face is not computed. A flux of 0 takes the
// weights of a negative one.
struct CentreVelocityWeights {
    double FarBehind = 0.0, Behind = 0.0, Ahead = 0.0, FarAhead = 0.0;
};

inline CentreVelocityWeights CentreWeights(double Flux, float UpCenter, const std::array<float, 3>& Upstream,
                                           int FarComputed) {
    const float cg = static_cast<float>((1.0 - static_cast<double>(UpCenter)) * 0.5);
    const double g = UpCenter;
    const double c = FarComputed;
    const double far = g * c * Upstream[0];
    const double near = cg + g * (c * Upstream[1] + 1.0 - c);
    const double down = cg + g * c * Upstream[2];
    CentreVelocityWeights w;
    if (Flux > 0.0) {
        w.FarBehind = far;
        w.Behind = near;
        w.Ahead = down;
    } else {
        w.FarAhead = far;
        w.Ahead = near;
        w.Behind = down;
    }
    return w;
}

// The velocity at the centre of cell (i - di, j - dj), between the faces
// (i - di, j - dj) and (i, j) of the sweep, layer k, carried by Flux: U the
// face velocities, Computed the compute-face mask of the faces (a face outside
// the mask counts as not computed). Weights, when given, receives the weights.
template <class VelocityView, class MaskView>
inline double CentreVelocity(const VelocityView& U, const MaskView& Computed, int i, int j, int k, int di, int dj,
                             double Flux, float UpCenter, const std::array<float, 3>& Upstream,
                             CentreVelocityWeights* Weights = nullptr) {
    const int fi = Flux > 0.0 ? i - 2 * di : i + di;
    const int fj = Flux > 0.0 ? j - 2 * dj : j + dj;
    const int far = Computed.Contains(fi, fj, k) ? Computed(fi, fj, k) : 0;
    const CentreVelocityWeights w = CentreWeights(Flux, UpCenter, Upstream, far);
    if (Weights) *Weights = w;
    // Faces b2, b1, f0, f1 in this order; a far face that is not computed has
    // weight 0 and is not read.
    double u = 0.0;
    if (Flux > 0.0 && far) u = w.FarBehind * U(fi, fj, k);
    u += w.Behind * U(i - di, j - dj, k);
    u += w.Ahead * U(i, j, k);
    if (Flux <= 0.0 && far) u += w.FarAhead * U(fi, fj, k);
    return u;
}

}  // namespace ModuleHydrodynamic

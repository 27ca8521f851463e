// ModuleHydrodynamic, the time step: the implicit velocity system of a sweep,
// the open-boundary velocities and the horizontal water fluxes.
#pragma once

#include "foundation/Arrays.h"

#include <array>
#include <utility>

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// The implicit velocity equation of the current sweep.
void VelocityEquation(HydrodynamicObject& HydrodynamicID);
// The water fluxes of the faces of the sweep from the old and new velocities
// weighted by w (0 old, 1 new).
void Modify_HorizontalWaterFlow(HydrodynamicObject& HydrodynamicID, float w);
// The water fluxes of the faces of the sweep brought to the depth-integrated
// flux the level equation took (LevelFaceFlux), each layer of a face of more
// than one layer taking its share of the difference by its area, so that the
// continuity of every column holds with the new level.
void FluxesToLevel(HydrodynamicObject& HydrodynamicID);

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

// The faces of a line through row (j, k) of a field, taken once for a loop
// over i: for a line in direction (Di, Dj), face i of row j has the faces two
// behind, behind and ahead at i - 2 Di, i - Di and i + Di of the rows
// j - 2 Dj, j - Dj and j + Dj. A row beyond the field is not taken, and Has
// tells whether such a face lies in the field.
template <class View>
struct FaceLine {
    using Row = decltype(std::declval<const View&>().Row(0, 0));
    Row FarBehind{nullptr, 0}, Behind{nullptr, 0}, At{nullptr, 0}, Ahead{nullptr, 0};
    int ILB, IUB;
    bool FarBehindRow, AheadRow;

    FaceLine(const View& v, int j, int k, int Dj)
        : ILB(v.LBound(1)), IUB(v.UBound(1)), FarBehindRow(j - 2 * Dj >= v.LBound(2)),
          AheadRow(j + Dj <= v.UBound(2)) {
        if (FarBehindRow) FarBehind = v.Row(j - 2 * Dj, k);
        if (j - Dj >= v.LBound(2)) Behind = v.Row(j - Dj, k);
        At = v.Row(j, k);
        if (AheadRow) Ahead = v.Row(j + Dj, k);
    }
    // Whether face i (of the row two behind, or of the row ahead) is in the field.
    bool Has(bool FarBehindSide, int i) const {
        return (FarBehindSide ? FarBehindRow : AheadRow) && i >= ILB && i <= IUB;
    }
};

// The velocity at the centre of the cell between face i - di of the row
// behind and face i of row (j, k) of the sweep, carried by Flux: U the lines
// of face velocities, Computed those of the compute-face mask (a face outside
// the mask counts as not computed). Weights, when given, receives the weights.
template <class VelocityLine, class MaskLine>
inline double CentreVelocity(const VelocityLine& U, const MaskLine& Computed, int i, int di, double Flux,
                             float UpCenter, const std::array<float, 3>& Upstream,
                             CentreVelocityWeights* Weights = nullptr) {
    const bool positive = Flux > 0.0;
    const int fi = positive ? i - 2 * di : i + di;
    const int far = Computed.Has(positive, fi) ? (positive ? Computed.FarBehind[fi] : Computed.Ahead[fi]) : 0;
    const CentreVelocityWeights w = CentreWeights(Flux, UpCenter, Upstream, far);
    if (Weights) *Weights = w;
    // Faces b2, b1, f0, f1 in this order; a far face that is not computed has
    // weight 0 and is not read.
    double u = 0.0;
    if (positive && far) u = w.FarBehind * U.FarBehind[fi];
    u += w.Behind * U.Behind[i - di];
    u += w.Ahead * U.At[i];
    if (Flux <= 0.0 && far) u += w.FarAhead * U.Ahead[fi];
    return u;
}

}  // namespace ModuleHydrodynamic

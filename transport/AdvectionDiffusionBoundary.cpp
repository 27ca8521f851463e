// ModuleAdvectionDiffusion: the open-boundary values of the transported
// property. After every term has been assembled, the rows of the boundary
// cells are rewritten, or the exchange with the outside is added to them, as
// the property's boundary-condition code asks.
#include "transport/AdvectionDiffusion.h"

#include "foundation/NumericTools.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace ModuleAdvectionDiffusion {

using namespace tidra;

namespace {

const std::string OpenBoundaryStop = "sub. OpenBoundaryCondition - ModuleAdvectionDiffusion - ERR";

// Visits the open-boundary columns (j outer, i inner) and their layers from
// the floor up.
template <class F>
void ForBoundaryCells(const AdvectionDiffusionObject& a, F&& f) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const Size3D& w = a.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (x.BoundaryPoints2D(i, j) != 1) continue;
            for (int k = std::abs(x.KFloor(i, j)); k <= w.KUB; ++k) f(i, j, k);
        }
}

// The previous time level for the radiation: the field as the call finds it.
void RefreshBoundaryValues(const AdvectionDiffusionExternalVar& x) {
    const Array3DView<float>& c = x.Concentration;
    const Array3DView<float>& v = x.BoundaryValues;
    const int klb = std::max(c.LBound(3), v.LBound(3)), kub = std::min(c.UBound(3), v.UBound(3));
    const int jlb = std::max(c.LBound(2), v.LBound(2)), jub = std::min(c.UBound(2), v.UBound(2));
    const int ilb = std::max(c.LBound(1), v.LBound(1)), iub = std::min(c.UBound(1), v.UBound(1));
    for (int k = klb; k <= kub; ++k)
        for (int j = jlb; j <= jub; ++j)
            for (int i = ilb; i <= iub; ++i) v(i, j, k) = c(i, j, k);
}

// Code 2, 3 and 5: the mean of the open neighbours that are not boundary
// cells, relaxed to the reference; the reference alone without such a
// neighbour.
float InteriorMean(const AdvectionDiffusionExternalVar& x, float f, int i, int j, int k) {
    const int n[4][2] = {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}};
    int weights = 0;
    float sum = 0.0f;
    for (const auto& p : n) {
        const int weight = x.OpenPoints3D(p[0], p[1], k) * (1 - x.BoundaryPoints2D(p[0], p[1]));
        weights += weight;
        sum += static_cast<float>(weight) * x.Concentration(p[0], p[1], k);
    }
    const float r = x.BoundaryReference(i, j, k);
    if (weights <= 0) return r;
    return (1.0f - f) * sum / static_cast<float>(weights) + f * r;
}

// Code 6: the value radiated to the cell's outer point, which lies beyond the
// edge the cell is on (a corner cell counts as a cell of its row).
float RadiatedValue(const AdvectionDiffusionObject& a, double dtv, int i, int j, int k) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const Size3D& w = a.WorkSize;
    int di = 1, dj = 0;
    bool upper = i == w.IUB && i != w.ILB;
    if (i != w.ILB && i != w.IUB) {
        if (j != w.JLB && j != w.JUB) Stop("Orlanski Advection 2");
        di = 0;
        dj = 1;
        upper = j == w.JUB && j != w.JLB;
    }
    // The radiation reads the boundary cell and the two cells inward of it.
    const int across = di == 1 ? w.IUB - w.ILB + 1 : w.JUB - w.JLB + 1;
    if (across < 3) Stop(OpenBoundaryStop + "03");
    const int side = upper ? 1 : -1;
    const int oi = i + side * di, oj = j + side * dj;
    const float maxSpeed = (x.DT * 10.0f / (x.CellWidthX(i, j) + x.CellWidthY(i, j))) * 2.0f;
    const float added = static_cast<float>(dtv * a.OpenBoundaryFlux(i, j, k));
    float value = 0.0f;
    ModuleNumericTools::ComputeRadiationBoundaryValue(x.Concentration, x.BoundaryValues, x.BoundaryReference,
                                                      x.OpenPoints3D, w.ILB, w.IUB, w.JLB, w.JUB, di, dj, oi, oj, k,
                                                      upper, maxSpeed, x.DT, nullptr, nullptr, &added, 0.0f, 0.0f, 0.0f,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, &value);
    return value;
}

void Identity(StencilCoefs& row) {
    row.E = 1.0;
    row.D = 0.0f;
    row.F = 0.0f;
}

}  // namespace

void ComputeOpenBoundaryFlux(AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const View3DInt &u = x.ComputeFacesU3D, &v = x.ComputeFacesV3D, &wf = x.ComputeFacesW3D;
    const View3D8 &qx = x.WaterFluxX, &qy = x.WaterFluxY, &qz = x.WaterFluxZ;
    const double dt = x.DT;
    ForBoundaryCells(a, [&](int i, int j, int k) {
        a.OpenBoundaryFlux(i, j, k) = u(i, j, k) * qx(i, j, k) - u(i, j + 1, k) * qx(i, j + 1, k) +
                                      v(i, j, k) * qy(i, j, k) - v(i + 1, j, k) * qy(i + 1, j, k) +
                                      wf(i, j, k) * qz(i, j, k) - wf(i, j, k + 1) * qz(i, j, k + 1) -
                                      (x.Volume(i, j, k) - x.VolumeOld(i, j, k)) / dt;
    });
}

void OpenBoundaryCondition(AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const int code = x.BoundaryCondition;
    const float f = 1.0f / (x.DecayTime / x.DT + 1.0f);
    if (code == 1 || code == 6 || code == 7) ComputeOpenBoundaryFlux(a);
    if (code == 6) RefreshBoundaryValues(x);

    const Array3DView<float>& c = x.Concentration;
    ForBoundaryCells(a, [&](int i, int j, int k) {
        if (x.OpenPoints3D(i, j, k) != 1) return;
        const double dtv = static_cast<double>(x.DT) / x.Volume(i, j, k);
        StencilCoefs& row = a.CoefTotal(i, j, k);
        float& ti = a.TI(i, j, k);
        switch (code) {
            case 1:
            case 6:
            case 7: {
                float bv = 0.0f;
                if (code == 1) bv = (1.0f - f) * c(i, j, k) + f * x.BoundaryReference(i, j, k);
                if (code == 6) bv = RadiatedValue(a, dtv, i, j, k);
                const double q = a.OpenBoundaryFlux(i, j, k);
                if (q >= 0.0) {
                    row.E += dtv * q;
                } else if (code != 7) {
                    ti = static_cast<float>(ti - bv * q * dtv);
                } else {
                    float mean = 0.0f;
                    bool found = false;
                    NeighbourAverage(a, mean, i, j, k, found);
                    ti = found ? mean : c(i, j, k);
                    Identity(row);
                }
                break;
            }
            case 2:
            case 5:
                ti = InteriorMean(x, f, i, j, k);
                Identity(row);
                break;
            case 3: {
                const double wv = x.DiffusionVImpExp;
                const StencilCoefs& s = a.CoefVerticalDiffusion(i, j, k);
                row.D = static_cast<float>((1.0 - wv) * s.D);
                row.E = (1.0 - wv) * s.E + 1.0;
                row.F = static_cast<float>((1.0 - wv) * s.F);
                ti = static_cast<float>(InteriorMean(x, f, i, j, k) -
                                        wv * (s.D * static_cast<double>(c(i, j, k - 1)) + s.E * c(i, j, k) +
                                              s.F * static_cast<double>(c(i, j, k + 1))));
                break;
            }
            case 4:
            case 8:
                break;
            default:
                WriteLine("This is not a valid boundary Condition");
                Stop(OpenBoundaryStop + "02");
        }
    });
}

}  // namespace ModuleAdvectionDiffusion

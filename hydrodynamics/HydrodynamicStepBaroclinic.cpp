// ModuleHydrodynamic: the baroclinic pressure force of the faces of a sweep.
// The two columns of a face are compared at the same depth below the surface:
// each column's density is integrated from the surface down to the depth of
// the centre of each face layer, interpolating linearly between layer bottoms.
#include "hydrodynamics/HydrodynamicStepRelaxation.h"

#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"

#include "foundation/Parallel.h"

#include <algorithm>
#include <cmath>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

constexpr int NullLevel = -9999999;
constexpr double NullColumn = static_cast<double>(NullReal);

// The density integrated from the surface down to Depth in a column whose
// layer bottoms and integrated densities are Depths and Masses, Depth lying
// in layer a (between the bottom of a and that of a + 1 above it). A layer of
// no thickness gives the integrated density at its top.
double MassAbove(const Array1DView<const double>& Depths, const Array1DView<const double>& Masses, int a,
                 double Depth) {
    const double top = Depths(a + 1), bottom = Depths(a);
    if (bottom == top) return Masses(a + 1);
    return Masses(a + 1) + (Masses(a) - Masses(a + 1)) * (Depth - top) / (bottom - top);
}

}  // namespace

int LocateDepthLevel(int KUB, int KBottom, double Depth, const Array1DView<const double>& Profile) {
    int level = KUB;
    while (level > KBottom && Profile(level) < Depth) --level;
    return level;
}

void BaroclinicColumnProfiles(const Array1DView<double>& FaceDepth, const Array1DView<double>& DepthLeft,
                              const Array1DView<double>& DepthRight, const Array1DView<double>& MassLeft,
                              const Array1DView<double>& MassRight, const Array3DView<const float>& Thickness,
                              const Array3DView<const float>& FaceThickness, const Array3DView<const float>& Density,
                              int I, int J, int ILeft, int JLeft, int KUB, int KBottom) {
    DepthLeft(KUB + 1) = 0.0;
    DepthRight(KUB + 1) = 0.0;
    MassLeft(KUB + 1) = 0.0;
    MassRight(KUB + 1) = 0.0;
    for (int k = KUB; k >= KBottom; --k) {
        const double right = Thickness(I, J, k);
        DepthRight(k) = DepthRight(k + 1) + right;
        MassRight(k) = MassRight(k + 1) + right * Density(I, J, k);
        const double left = Thickness(ILeft, JLeft, k);
        DepthLeft(k) = DepthLeft(k + 1) + left;
        MassLeft(k) = MassLeft(k + 1) + left * Density(ILeft, JLeft, k);
    }
    FaceDepth(KUB + 1) = 0.0;
    FaceDepth(KUB) = 0.5 * FaceThickness(I, J, KUB);
    for (int k = KUB - 1; k >= KBottom; --k)
        FaceDepth(k) = (0.5 * FaceThickness(I, J, k + 1) + FaceDepth(k + 1)) + 0.5 * FaceThickness(I, J, k);
}

void BaroclinicInterpolationLevels(const Array1DView<const double>& FaceDepth,
                                   const Array1DView<const double>& DepthLeft,
                                   const Array1DView<const double>& DepthRight, const Array1DView<int>& LevelLeft,
                                   const Array1DView<int>& LevelRight, const Array1DView<double>& Depth, int KUB,
                                   int KBottom) {
    for (int k = KUB; k >= KBottom; --k) {
        const int a = LocateDepthLevel(KUB, KBottom, FaceDepth(k), DepthLeft);
        const int b = LocateDepthLevel(KUB, KBottom, FaceDepth(k), DepthRight);
        Depth(k) = std::min({DepthLeft(a), DepthRight(b), FaceDepth(k)});
        LevelLeft(k) = LocateDepthLevel(KUB, KBottom, Depth(k), DepthLeft);
        LevelRight(k) = LocateDepthLevel(KUB, KBottom, Depth(k), DepthRight);
    }
}

void ModifyBaroclinicForce(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int KUB = w.KUB;
    ParallelRows(w.JLB, w.JUB, w.KLB, KUB, [&](int j, int k) {
        const auto force = h.BaroclinicForce.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) force[i] = NullReal;
    });

    // Each row of faces has its own column work vectors: the common depth,
    // the face-layer centres, the layer bottoms and integrated densities of
    // the left and right columns, and the layers the depths fall in.
    const Bounds<1> vector{{h.BaroclinicColumn1.LBound()}, {h.BaroclinicColumn1.UBound()}};
    const int k0 = vector.Lower[0];
    auto column = [&](int n, int j) { return Array1DView<double>(&h.BaroclinicRowColumns(k0, n, j), vector); };
    auto levels = [&](int n, int j) { return Array1DView<int>(&h.BaroclinicRowLevels(k0, n, j), vector); };

    const int di = h.di, dj = h.dj;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const Array1DView<double> depth = column(1, j), faceDepth = column(2, j), depthLeft = column(3, j),
                                  depthRight = column(4, j), massLeft = column(5, j), massRight = column(6, j);
        const Array1DView<int> levelLeft = levels(1, j), levelRight = levels(2, j);
        const auto surface = h.ComputeFacesAlong3D.Row(j, KUB);
        const auto floor = h.KFloorAlong.Row(j);
        const auto centre = h.CentreDistanceAlong.Row(j - dj);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (surface[i] != 1) continue;
            for (int k = w.KLB; k <= KUB; ++k) {
                levelLeft(k) = levelRight(k) = NullLevel;
                depth(k) = faceDepth(k) = depthLeft(k) = depthRight(k) = massLeft(k) = massRight(k) = NullColumn;
            }
            const int kb = floor[i];
            const int il = i - di, jl = j - dj;
            BaroclinicColumnProfiles(faceDepth, depthLeft, depthRight, massLeft, massRight,
                                     h.ExternalGeometry.CellThickness, h.LayerThicknessAlong, h.Density, i, j, il, jl,
                                     KUB, kb);
            BaroclinicInterpolationLevels(faceDepth, depthLeft, depthRight, levelLeft, levelRight, depth, KUB, kb);
            const double distance = centre[il];
            for (int k = KUB; k >= kb; --k) {
                const double left = MassAbove(depthLeft, massLeft, levelLeft(k), depth(k));
                const double right = MassAbove(depthRight, massRight, levelRight(k), depth(k));
                h.BaroclinicForce(i, j, k) = static_cast<float>((left - right) / distance);
            }
        }
    });
    // The instance's work vectors end as a walk face by face leaves them:
    // with the vectors of the last face computed.
    for (int j = w.JUB; j >= w.JLB; --j) {
        const auto surface = h.ComputeFacesAlong3D.Row(j, KUB);
        bool computed = false;
        for (int i = w.ILB; i <= w.IUB && !computed; ++i) computed = surface[i] == 1;
        if (!computed) continue;
        Array1D<double>* vectors[] = {&h.BaroclinicColumn1, &h.BaroclinicColumn2, &h.BaroclinicColumn3,
                                      &h.BaroclinicColumn4, &h.BaroclinicColumn5, &h.BaroclinicColumn6};
        for (int n = 1; n <= 6; ++n) std::copy(column(n, j).begin(), column(n, j).end(), vectors[n - 1]->begin());
        std::copy(levels(1, j).begin(), levels(1, j).end(), h.BaroclinicLayerIndexA.begin());
        std::copy(levels(2, j).begin(), levels(2, j).end(), h.BaroclinicLayerIndexB.begin());
        break;
    }

    // No baroclinic force at the faces next to the open boundary.
    if (!h.BOUNDARYBAROCLINIC)
        ParallelFor(w.JLB, w.JUB, [&](int j) {
            const auto boundary = h.InteriorBoundaryFacesAlong.Row(j);
            const auto floor = h.KFloorAlong.Row(j);
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (boundary[i] != 1) continue;
                for (int k = std::max(floor[i], w.KLB); k <= KUB; ++k) h.BaroclinicForce(i, j, k) = 0.0f;
            }
        });

    // Ramped in over INERTIAL_PERIODS inertial periods from RAMP_START.
    if (h.RAMP) {
        const float t = static_cast<float>(h.CurrentTime - h.RAMP_START);
        const auto& W = h.CellWidthAlong;
        const auto& F = h.ExternalGrid.CoriolisFrequency;
        ParallelFor(w.JLB, w.JUB, [&](int j) {
            const int jl = j - dj;
            const auto surface = h.ComputeFacesAlong3D.Row(j, KUB);
            const auto floor = h.KFloorAlong.Row(j);
            const auto frequency = F.Row(j), frequencyLeft = F.Row(jl);
            const auto width = W.Row(j), widthLeft = W.Row(jl);
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (surface[i] != 1) continue;
                const int il = i - di;
                const float f =
                    static_cast<float>(FaceInterpolation(frequency[i], frequencyLeft[il], width[i], widthLeft[il]));
                const float r = static_cast<float>(
                    std::fabs(static_cast<double>(f) * t / 6.283185307179586 / h.INERTIAL_PERIODS));
                if (!(r < 1.0f)) continue;
                for (int k = floor[i]; k <= KUB; ++k)
                    h.BaroclinicForce(i, j, k) = static_cast<float>(static_cast<double>(h.BaroclinicForce(i, j, k)) * r);
            }
        });
    }
}

}  // namespace ModuleHydrodynamic

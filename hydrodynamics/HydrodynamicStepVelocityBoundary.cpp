// ModuleHydrodynamic: the open-boundary velocities of a sweep, set face by
// face on the new velocity from the imposed-face masks: from the model's own
// interior, or from the father's velocity in a nested model; then the copy
// across open-boundary cells that do not join the interior along the sweep.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"
#include "hydrodynamics/HydrodynamicStepRadiation.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Parallel.h"

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

void Fatal(const char* text) { ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL, text); }

}  // namespace

void BoundaryVelocities(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    if (h.BAROCLINIC_RADIATION == 1) Compute_BaroclinicHorVelocity(h);
    if (h.SUBMODEL) {
        VelSubModelNormalOB(h, h.Velocity);
        VelSubModelTangentialOB(h, h.Velocity);
    } else {
        VelNormalOB(h, h.Velocity);
        VelTangentialOB(h, h.Velocity);
    }
    if (h.CYCLE_BOUNDARY) Velocity_CycleBoundary(h);
    MaskNonUsedFaces(h, h.Velocity);
}

void VelNormalOB(HydrodynamicObject& HydrodynamicID, const Array3DView<float>& V) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& N = h.ImposedNormalFacesAlong;
    if (h.VELNORMALBOUNDARY == 1) {
        ParallelRows(w.JLB, w.JUB + dj, w.KLB, w.KUB, [&](int j, int k) {
            const auto imposed = N.Row(j, k);
            const auto v = V.Row(j, k);
            for (int i = w.ILB; i <= w.IUB + di; ++i)
                v[i] = static_cast<float>((1 - imposed[i]) * static_cast<double>(v[i]));
        });
    } else if (h.VELNORMALBOUNDARY == 2) {
        // A face takes the faces before and after it on its line, which may
        // have been set before it: each line on one thread, in order.
        ParallelPairRows(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, di, dj, [&](int j, int k, int first, int last) {
            const auto imposed = N.Row(j, k);
            const auto computedBehind = C.Row(j - dj, k), computedAhead = C.Row(j + dj, k);
            const auto v = V.Row(j, k), vBehind = V.Row(j - dj, k), vAhead = V.Row(j + dj, k);
            for (int i = first; i <= last; ++i)
                if (imposed[i] == 1)
                    v[i] = static_cast<float>(computedBehind[i - di] * static_cast<double>(vBehind[i - di]) +
                                              computedAhead[i + di] * static_cast<double>(vAhead[i + di]));
        });
        // The last face of each line has a neighbour behind only.
        for (int k = w.KLB; k <= w.KUB; ++k) {
            const int jFirst = dj == 1 ? w.JUB + 1 : w.JLB, jLast = w.JUB + dj;
            const int iFirst = di == 1 ? w.IUB + 1 : w.ILB, iLast = w.IUB + di;
            for (int j = jFirst; j <= jLast; ++j)
                for (int i = iFirst; i <= iLast; ++i)
                    if (N(i, j, k) == 1)
                        V(i, j, k) =
                            static_cast<float>(C(i - di, j - dj, k) * static_cast<double>(V(i - di, j - dj, k)));
        }
    }
}

void VelTangentialOB(HydrodynamicObject& HydrodynamicID, const Array3DView<float>& V) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& T = h.ImposedTangentialFacesAlong;
    if (h.VELTANGENTIALBOUNDARY == 1) {
        ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
            const auto imposed = T.Row(j, k);
            const auto v = V.Row(j, k);
            for (int i = w.ILB; i <= w.IUB; ++i)
                v[i] = static_cast<float>((1 - imposed[i]) * static_cast<double>(v[i]));
        });
    } else if (h.VELTANGENTIALBOUNDARY == 2) {
        // A face takes its neighbours across the sweep, which may have been
        // set before it: each line across on one thread, in order.
        ParallelPairRows(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, dj, di, [&](int j, int k, int first, int last) {
            const auto imposed = T.Row(j, k);
            const auto computedBehind = C.Row(j - di, k), computedAhead = C.Row(j + di, k);
            const auto v = V.Row(j, k), vBehind = V.Row(j - di, k), vAhead = V.Row(j + di, k);
            for (int i = first; i <= last; ++i) {
                if (imposed[i] != 1) continue;
                const int cm = computedBehind[i - dj], cp = computedAhead[i + dj];
                const double f = cm * cp == 1 ? 0.5 : 1.0;
                v[i] = static_cast<float>(f * (cm * static_cast<double>(vBehind[i - dj]) +
                                               cp * static_cast<double>(vAhead[i + dj])));
            }
        });
    }
}

void VelSubModelNormalOB(HydrodynamicObject& HydrodynamicID, const Array3DView<float>& V) {
    H& h = HydrodynamicID;
    if (!h.FatherValuesSet) Fatal("VelSubModelNormalOB - Hydrodynamic - ERR01");
    const Size3D& w = h.WorkSize;
    const auto& N = h.ImposedNormalFacesAlong;
    const auto& S = h.SubVelocityAcross;
    ParallelRows(w.JLB, w.JUB + h.dj, w.KLB, w.KUB, [&](int j, int k) {
        const auto imposed = N.Row(j, k);
        const auto father = S.Row(j, k);
        const auto v = V.Row(j, k);
        for (int i = w.ILB; i <= w.IUB + h.di; ++i)
            if (imposed[i] == 1) v[i] = father[i];
    });
}

void VelSubModelTangentialOB(HydrodynamicObject& HydrodynamicID, const Array3DView<float>& V) {
    H& h = HydrodynamicID;
    if (!h.FatherValuesSet) Fatal("VelSubModelTangentialOB - Hydrodynamic - ERR01");
    const Size3D& w = h.WorkSize;
    const auto& T = h.ImposedTangentialFacesAlong;
    const auto& S = h.SubVelocityAcross;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto imposed = T.Row(j, k);
        const auto father = S.Row(j, k);
        const auto v = V.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (imposed[i] == 1) v[i] = father[i];
    });
}

void MaskNonUsedFaces(HydrodynamicObject& HydrodynamicID, const Array3DView<float>& V) {
    H& h = HydrodynamicID;
    const bool alongX = h.Direction == 1;
    ModuleHorizontalMap::MapView E;
    int stat = -1;
    ModuleHorizontalMap::GetExteriorBoundaryFaces(h.HorizontalMapID, alongX ? &E : nullptr, alongX ? nullptr : &E,
                                                  &stat);
    if (stat != SUCCESS_) {
        Fatal(alongX ? "MaskNonUsedFaces; Hydrodynamic. ERR01" : "MaskNonUsedFaces; Hydrodynamic. ERR02");
        return;
    }
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& BP = h.ExternalHorizontalMap.BoundaryPoints;
    const auto& IB = h.InteriorBoundaryFacesAlong;
    // Cell (i, j) sets one of its faces (i, j) and (i + di, j + dj) from the
    // other, and the next cell along the sweep may take the one it set: each
    // line along the sweep on one thread, in order (a row of j when the sweep
    // runs along i, a block of lines i walked j by j otherwise).
    auto row = [&](int j, int first, int last) {
        const auto boundary = BP.Row(j), interior = IB.Row(j), interiorNext = IB.Row(j + dj);
        const auto exterior = E.Row(j), exteriorNext = E.Row(j + dj);
        for (int i = first; i <= last; ++i) {
            if (boundary[i] != 1 || interior[i] != 0 || interiorNext[i + di] != 0) continue;
            if (exterior[i] == 1) {
                for (int k = w.KLB; k <= w.KUB; ++k) V(i, j, k) = V(i + di, j + dj, k);
            } else if (exteriorNext[i + di] == 1) {
                for (int k = w.KLB; k <= w.KUB; ++k) V(i + di, j + dj, k) = V(i, j, k);
            }
        }
    };
    if (dj == 0)
        ParallelFor(w.JLB, w.JUB, [&](int j) { row(j, w.ILB, w.IUB); });
    else
        ParallelBlocks(w.ILB, w.IUB, [&](int first, int last) {
            for (int j = w.JLB; j <= w.JUB; ++j) row(j, first, last);
        });
    stat = -1;
    ModuleHorizontalMap::UngetHorizontalMap(h.HorizontalMapID, E, &stat);
    if (stat != SUCCESS_) Fatal("MaskNonUsedFaces; Hydrodynamic. ERR03");
}

}  // namespace ModuleHydrodynamic

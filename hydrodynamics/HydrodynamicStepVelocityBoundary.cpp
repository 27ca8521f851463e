// ModuleHydrodynamic: the open-boundary velocities of a sweep, set face by
// face on the new velocity from the imposed-face masks: from the model's own
// interior, or from the father's velocity in a nested model; then the copy
// across open-boundary cells that do not join the interior along the sweep.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"
#include "hydrodynamics/HydrodynamicStepRadiation.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/EnterDataErrors.h"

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
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB + dj; ++j)
                for (int i = w.ILB; i <= w.IUB + di; ++i)
                    V(i, j, k) = static_cast<float>((1 - N(i, j, k)) * static_cast<double>(V(i, j, k)));
    } else if (h.VELNORMALBOUNDARY == 2) {
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    if (N(i, j, k) == 1)
                        V(i, j, k) =
                            static_cast<float>(C(i - di, j - dj, k) * static_cast<double>(V(i - di, j - dj, k)) +
                                               C(i + di, j + dj, k) * static_cast<double>(V(i + di, j + dj, k)));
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
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    V(i, j, k) = static_cast<float>((1 - T(i, j, k)) * static_cast<double>(V(i, j, k)));
    } else if (h.VELTANGENTIALBOUNDARY == 2) {
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    if (T(i, j, k) != 1) continue;
                    const int cm = C(i - dj, j - di, k), cp = C(i + dj, j + di, k);
                    const double f = cm * cp == 1 ? 0.5 : 1.0;
                    V(i, j, k) = static_cast<float>(f * (cm * static_cast<double>(V(i - dj, j - di, k)) +
                                                         cp * static_cast<double>(V(i + dj, j + di, k))));
                }
    }
}

void VelSubModelNormalOB(HydrodynamicObject& HydrodynamicID, const Array3DView<float>& V) {
    H& h = HydrodynamicID;
    if (!h.FatherValuesSet) Fatal("VelSubModelNormalOB - Hydrodynamic - ERR01");
    const Size3D& w = h.WorkSize;
    const auto& N = h.ImposedNormalFacesAlong;
    const auto& S = h.SubVelocityAcross;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + h.dj; ++j)
            for (int i = w.ILB; i <= w.IUB + h.di; ++i)
                if (N(i, j, k) == 1) V(i, j, k) = S(i, j, k);
}

void VelSubModelTangentialOB(HydrodynamicObject& HydrodynamicID, const Array3DView<float>& V) {
    H& h = HydrodynamicID;
    if (!h.FatherValuesSet) Fatal("VelSubModelTangentialOB - Hydrodynamic - ERR01");
    const Size3D& w = h.WorkSize;
    const auto& T = h.ImposedTangentialFacesAlong;
    const auto& S = h.SubVelocityAcross;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (T(i, j, k) == 1) V(i, j, k) = S(i, j, k);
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
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (BP(i, j) != 1 || IB(i, j) != 0 || IB(i + di, j + dj) != 0) continue;
            if (E(i, j) == 1) {
                for (int k = w.KLB; k <= w.KUB; ++k) V(i, j, k) = V(i + di, j + dj, k);
            } else if (E(i + di, j + dj) == 1) {
                for (int k = w.KLB; k <= w.KUB; ++k) V(i + di, j + dj, k) = V(i, j, k);
            }
        }
    stat = -1;
    ModuleHorizontalMap::UngetHorizontalMap(h.HorizontalMapID, E, &stat);
    if (stat != SUCCESS_) Fatal("MaskNonUsedFaces; Hydrodynamic. ERR03");
}

}  // namespace ModuleHydrodynamic

// ModuleHydrodynamic: the Coriolis acceleration of a sweep, the Coriolis
// boundary potential and the momentum of the discharges.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"
#include "hydrodynamics/HydrodynamicStepMomentum.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Format.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/Vectorize.h"

#include <type_traits>

namespace ModuleHydrodynamic {

using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
using tidra::All;
using tidra::SUCCESS_;

void Modify_Coriolis_Aceleration(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    int circular = 0, coordType = 0, stat = -1;
    ModuleBathymetry::GetCoordTypeList(nullptr, nullptr, nullptr, nullptr, nullptr, &circular);
    ModuleBathymetry::GetCoordType(h.BathymetryID, coordType, &stat);
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, "Modify_Coriolis_Aceleration - Hydrodynamic - ERR01");
    const bool curvature = coordType == circular;

    // The grid lines of a circular grid, given back at the end (or dropped
    // quietly when a stop comes first).
    tidra::LentView<tidra::Array1DView<const float>> lines(
        tidra::HeaderOf(h.BathymetryID), [&h](tidra::Array1DView<const float>& view) {
            int released = -1;
            ModuleBathymetry::UngetBathymetry1D(h.BathymetryID, view, &released);
            if (released != SUCCESS_)
                ReportError(FATAL, INTERNAL, "Modify_Coriolis_Aceleration - Hydrodynamic - ERR02");
        });
    float X0 = 0.0f, Y0 = 0.0f;
    if (curvature) {
        lines.Take([&h](tidra::Array1DView<const float>& view) {
            int taken = -1;
            ModuleBathymetry::GetGridXX(h.BathymetryID, view, &taken);
            if (taken != SUCCESS_) ReportError(FATAL, INTERNAL, "Modify_Coriolis_Aceleration - Hydrodynamic - ERR02");
        });
        ModuleBathymetry::GetGridOrigin(h.BathymetryID, X0, Y0, &stat);
        if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, "Modify_Coriolis_Aceleration - Hydrodynamic - ERR03");
    }
    const tidra::Array1DView<const float>& XX = *lines;

    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const double sense = dj - di;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& kb = h.KFloorAlong;
    const auto& V = h.VelocityAcross;
    const auto& D = h.CornerDistanceAlong;
    const auto& W = h.CellWidthAlong;
    const auto& F = h.ExternalGrid.CoriolisFrequency;
    auto& A = h.CoriolisAcceleration;
    // The curvature term divides by the radius of the face: a computed face
    // on the axis of a circular grid has none, and the grid is refused
    // before anything is written.
    if (curvature && dj != 0)
        for (int j = w.JLB; j <= w.JUB; ++j) {
            if (static_cast<double>(X0) + XX(j) != 0.0) continue;
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (C(i, j, w.KUB) == 1) {
                    tidra::WriteLine("Radius zero at the face I, J= " + tidra::ListInteger(i) + " " +
                                     tidra::ListInteger(j));
                    ReportError(FATAL, INTERNAL, "Modify_Coriolis_Aceleration - Hydrodynamic - ERR04");
                }
        }
    // Every face layer on its own: layer by layer, the faces of a row in order.
    // The cells behind (l) and ahead (r) of a face lie in rows j - dj and j,
    // the next faces across of the two cells (l2, r2) in rows j - dj + di
    // and j + di. Every face of a row is computed and the faces that are not
    // keep their value, so that the row runs in vector instructions.
    // The curvature term is a constant of the rows' loop.
    auto rows = [&](auto curved) {
        tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
            const int jl = j - dj, jl2 = j - dj + di, jr2 = j + di;
            const auto surface = C.Row(j, w.KUB);
            const auto floor = kb.Row(j);
            const auto distance = D.Row(j), distanceL = D.Row(jl), distanceL2 = D.Row(jl2), distanceR2 = D.Row(jr2);
            const auto frequency = F.Row(j), frequencyL = F.Row(jl);
            const auto width = W.Row(j), widthL = W.Row(jl);
            const auto v0 = V.Row(j, k), vL = V.Row(jl, k), vL2 = V.Row(jl2, k), vR2 = V.Row(jr2, k);
            const auto out = A.Row(j, k);
            const double radius = curvature ? static_cast<double>(X0) + XX(j) : 0.0;
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const bool face = All(surface[i] == 1, k >= floor[i]);
                const int il = i - di, il2 = i - di + dj, ir2 = i + dj;
                const double Dl = distanceL[il], Dr = distance[i], Dl2 = distanceL2[il2], Dr2 = distanceR2[ir2];
                const double f = FaceInterpolation(frequency[i], frequencyL[il], width[i], widthL[il]);
                const double v = 0.5 * (FaceInterpolation(vL[il], v0[i], Dl, Dr) +
                                        FaceInterpolation(vL2[il2], vR2[ir2], Dl2, Dr2));
                double a = sense * f * v;
                if constexpr (decltype(curved)::value) a += dj * v * v / radius;  // nothing in a Y sweep
                const float value = static_cast<float>(a);
                out[i] = face ? value : out[i];
            }
        });
    };
    if (curvature && dj != 0)
        rows(std::true_type{});
    else
        rows(std::false_type{});

    lines.GiveBack();
}

void CoriolisBoundaryLevel(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int ILB = w.ILB, IUB = w.IUB, JLB = w.JLB, JUB = w.JUB, KUB = w.KUB;
    const auto& U = h.VelocityU;
    const auto& V = h.VelocityV;
    const auto& AU = h.ExternalGeometry.FaceAreaU;
    const auto& AV = h.ExternalGeometry.FaceAreaV;
    const auto& kbU = h.ExternalGeometry.KFloorU;
    const auto& kbV = h.ExternalGeometry.KFloorV;
    const auto& CU = h.ExternalMap.ComputeFacesU;
    const auto& CV = h.ExternalMap.ComputeFacesV;
    const auto& BU = h.ExternalHorizontalMap.InteriorBoundaryFacesU;
    const auto& BV = h.ExternalHorizontalMap.InteriorBoundaryFacesV;
    const auto& F = h.ExternalGrid.CoriolisFrequency;
    const auto& LX = h.ExternalGrid.CellWidthX;
    const auto& LY = h.ExternalGrid.CellWidthY;
    const auto& DX = h.ExternalGrid.CenterDistanceX;
    const auto& DY = h.ExternalGrid.CenterDistanceY;
    auto& P = h.CoriolisBoundaryTerm;

    // The depth mean of velocity Vel over the faces a and b of one direction
    // (face areas A, bottom layers kb).
    auto mean = [KUB](const auto& Vel, const auto& A, const auto& kb, int ia, int ja, int ib, int jb) {
        double flow = 0.0, area = 0.0;
        for (int k = kb(ia, ja); k <= KUB; ++k) flow += static_cast<double>(Vel(ia, ja, k)) * A(ia, ja, k);
        for (int k = kb(ib, jb); k <= KUB; ++k) flow += static_cast<double>(Vel(ib, jb, k)) * A(ib, jb, k);
        for (int k = kb(ia, ja); k <= KUB; ++k) area += A(ia, ja, k);
        for (int k = kb(ib, jb); k <= KUB; ++k) area += A(ib, jb, k);
        return flow / area;
    };
    // The frequency at the face between cells p and q, L the cell lengths along the edge.
    auto frequency = [&](const auto& L, int ip, int jp, int iq, int jq) {
        return FaceInterpolation(F(ip, jp), F(iq, jq), L(ip, jp), L(iq, jq));
    };
    auto openV = [&](int i, int j) { return BV(i, j) == 1 && CV(i, j, KUB) == 1; };
    auto openU = [&](int i, int j) { return BU(i, j) == 1 && CU(i, j, KUB) == 1; };

    P.Fill(0.0f);
    double sum = 0.0;
    // North edge, west to east.
    if (JUB - JLB >= 2)
        for (int j = JLB + 1; j <= JUB - 1; ++j) {
            if (openV(IUB, j - 1) && openV(IUB, j)) {
                sum += mean(V, AV, kbV, IUB, j - 1, IUB, j) * frequency(LX, IUB, j - 1, IUB, j) * DX(IUB, j - 1);
                P(IUB, j) = static_cast<float>(sum);
            } else {
                P(IUB, j) = 0.0f;
            }
        }
    P(IUB - 1, JLB) = 0.0f;
    // West edge, north to south.
    if (IUB - ILB >= 3)
        for (int i = IUB - 2; i >= ILB + 1; --i) {
            if (openU(i + 1, JLB + 1) && openU(i, JLB + 1)) {
                sum += mean(U, AU, kbU, i, JLB + 1, i + 1, JLB + 1) * frequency(LY, i, JLB, i + 1, JLB) * DY(i, JLB);
                P(i, JLB) = static_cast<float>(sum);
            } else {
                P(i, JLB) = 0.0f;
            }
        }
    P(ILB, JLB + 1) = static_cast<float>(sum);
    // South edge, west to east.
    if (JUB - JLB >= 3)
        for (int j = JLB + 2; j <= JUB - 1; ++j) {
            if (openV(ILB + 1, j - 1) && openV(ILB + 1, j)) {
                sum += mean(V, AV, kbV, ILB + 1, j - 1, ILB + 1, j) * frequency(LX, ILB, j - 1, ILB, j) *
                       DX(ILB, j - 1);
                P(ILB, j) = static_cast<float>(sum);
            } else {
                P(ILB, j) = 0.0f;
            }
        }
}

void ModifyMomentumDischarge(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& u = h.VelocityOld;
    auto& E = h.ExplicitAcceleration;
    auto stop = [](const char* code) {
        tidra::Stop(std::string("Sub. ModifyMomentumDischarge - ModuleHydrodynamic - ") + code);
    };

    int count = 0, stat = -1;
    ModuleDischarges::GetDischargesNumber(h.DischargesID, count, &stat);
    if (stat != SUCCESS_) stop("ERR01");
    const ModuleDischarges::WaterPointsView openPoints = h.ExternalMap.OpenPoints;
    for (int n = 1; n <= count; ++n) {
        int I = 0, J = 0, K = 0;
        ModuleDischarges::GetDischargesGridLocalization(h.DischargesID, n, I, J, K, &openPoints, &stat);
        // A cell outside the model is a failed localisation.
        if (stat != SUCCESS_ || I < w.ILB || I > w.IUB || J < w.JLB || J > w.JUB || K < w.KLB || K > w.KUB)
            stop("ERR02");
        float Q = 0.0f;
        ModuleDischarges::GetDischargeWaterFlow(h.DischargesID, h.CurrentTime, n, h.WaterLevelOld(I, J), Q, &stat);
        if (stat != SUCCESS_) stop("ERR03");
        float velocity = 0.0f;
        if (h.Direction == 1) {
            ModuleDischarges::GetDischargeFlowVelocity(h.DischargesID, h.CurrentTime, n, &velocity, nullptr, &stat);
            if (stat != SUCCESS_) stop("ERR04");
        } else {
            ModuleDischarges::GetDischargeFlowVelocity(h.DischargesID, h.CurrentTime, n, nullptr, &velocity, &stat);
            if (stat != SUCCESS_) stop("ERR05");
        }

        int a = 0, b = 0;
        if (C(I, J, K) == 1) {
            a = I, b = J;
        } else if (C(I + di, J + dj, K) == 1) {
            a = I + di, b = J + dj;
        } else {
            // Only a discharge that brings momentum is worth the warning.
            if (Q > 0.0f && velocity != 0.0f) {
                tidra::WriteLine("WARNING_ - The Model is trying to discharge Momentum in a No Compute Face");
                tidra::WriteLine("WARNING_ - ModifyMomentumDischarge - ModuleHydrodynamic - WARN01");
                // The run's end counts the warnings of the log: this one once
                // a run, not at every step it recurs (shown once among them).
                if (!h.NoComputeFaceMomentumLogged) {
                    h.NoComputeFaceMomentumLogged = true;
                    ModuleEnterData::ReportError(
                        ModuleEnterData::WARNING, ModuleEnterData::INTERNAL,
                        "Discharge " + std::to_string(n) + " (cell " + std::to_string(I) + " " + std::to_string(J) +
                            " " + std::to_string(K) +
                            ") brings momentum into a face that is not computed: its momentum is not taken (told "
                            "once a run) - ModifyMomentumDischarge - ModuleHydrodynamic - WARN01");
                }
            }
            continue;
        }
        const double m = Q > 0.0f ? static_cast<double>(Q) * velocity : static_cast<double>(Q) * u(a, b, K);
        E(a, b, K) += m;
    }
}

}  // namespace ModuleHydrodynamic

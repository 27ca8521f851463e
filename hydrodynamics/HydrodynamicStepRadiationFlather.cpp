// ModuleHydrodynamic: the Flather open boundary of the water-level system. The
// row of an open-boundary cell with an interior face along the sweep ties the
// velocity through that face (taken from the system itself, so implicit in the
// new levels) to the difference between the face level and an external level:
//   u = r sqrt(g / H) (face level - external level) + external velocity,
// r being the share of the transport of the interior cell that is normal to
// the boundary. The two methods differ in the external state they radiate to.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepRadiation.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"

#include <cmath>
#include <utility>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;

namespace {

// Property numbers of the assimilation fields.
constexpr int WaterLevelProperty = 101;
constexpr int BarotropicVelocityUProperty = 112;
constexpr int BarotropicVelocityVProperty = 113;

using Flux3D = Array3DView<double>;
using Real2D = Array2DView<const float>;
using Mask3D = Array3DView<const int>;
using Int2D = Array2DView<const int>;

// The arrays of the sweep the Flather rows read.
struct FlatherViews {
    const Flux3D& FluxAlong;
    const Flux3D& FluxAcross;
    const Real2D& WaterColumnAlong;
    const Real2D& CellWidthAlong;
    const Real2D& CellWidthAcross;
    const Real2D& CornerDistanceAcross;
    const Mask3D& FacesAlong;
    const Mask3D& FacesAcross;
    const Int2D& InteriorFacesAlong;
    const Int2D& KFloorAlong;
    const Int2D& KFloorAcross;
    int di, dj;
};

// One boundary face (i, j) of the sweep that gets a Flather row.
struct FlatherFace {
    int i = 0, j = 0;
    int Side = 0;        // 1: the boundary cell is ahead of the face
    int bi = 0, bj = 0;  // the boundary cell
    int qi = 0, qj = 0;  // the interior cell
    double H = 0;        // water column of the face
    double L = 0;        // length of the face
    double Wb = 0, Wq = 0;
    float c = 0;  // sqrt(g H)
};

void Fail(const char* routine, const char* code) {
    ReportError(FATAL, INTERNAL, std::string(routine) + " - Hydrodynamic - " + code);
}
void Check(int stat, const char* routine, const char* code) {
    if (stat != SUCCESS_) Fail(routine, code);
}

// The row of an open-boundary cell that keeps the level the cell has.
void KeepLevelRow(HydrodynamicObject& h, int i, int j) {
    h.WaterLevelRightSide(i, j) = h.WaterLevel(i, j);
    h.WaterLevelLowerDiagonal(i, j) = 0.0f;
    h.WaterLevelDiagonal(i, j) = 1.0;
    h.WaterLevelUpperDiagonal(i, j) = 0.0f;
}

// Sum of the layer fluxes of a face, 0 when the face is not computed.
double ColumnTransport(const Flux3D& flux, const Mask3D& faces, const Int2D& kfloor, int i, int j, int kub) {
    if (faces(i, j, kub) != 1) return 0.0;
    double s = 0.0;
    for (int k = kfloor(i, j); k <= kub; ++k) s += flux(i, j, k);
    return s;
}

// The frame both methods share: identity rows at the open-boundary cells,
// then the Flather row of every boundary face along the sweep. Means(face)
// gives the external mean transports (QA along, QB across) through the
// interior cell; RightSide(face, r, a0) the right-hand side of the row.
template <class Means, class RightSide>
void FlatherRows(HydrodynamicObject& h, const FlatherViews& v, Means&& means, RightSide&& rightSide) {
    const Size3D& w = h.WorkSize;
    const int kub = w.KUB;
    const int di = v.di, dj = v.dj;
    const Int2D& boundary = h.ExternalHorizontalMap.BoundaryPoints;
    for (int j = w.JLB; j <= w.JUB; ++j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (boundary(i, j) == 1) KeepLevelRow(h, i, j);
            if (v.InteriorFacesAlong(i, j) != 1 || v.FacesAlong(i, j, kub) != 1) continue;
            const int mi = i - di, mj = j - dj;
            if (boundary(i, j) == 1 && boundary(mi, mj) == 1) continue;

            FlatherFace f;
            f.i = i;
            f.j = j;
            f.Side = boundary(i, j) == 1 ? 1 : 0;
            if (f.Side == 1) {
                f.bi = i, f.bj = j, f.qi = mi, f.qj = mj;
            } else {
                f.bi = mi, f.bj = mj, f.qi = i, f.qj = j;
            }
            f.H = v.WaterColumnAlong(i, j);
            f.L = v.CornerDistanceAcross(i, j);
            const double wp = v.CellWidthAlong(i, j);
            const double wm = v.CellWidthAlong(mi, mj);
            // A dry face or a degenerate cell keeps the row it has.
            if (!(f.H > 0.0) || !(f.L > 0.0) || !(wm + wp > 0.0)) continue;
            f.Wb = f.Side == 1 ? wp : wm;
            f.Wq = f.Side == 1 ? wm : wp;
            f.c = static_cast<float>(std::sqrt(static_cast<double>(Gravity) * f.H));

            // Mean transports through the interior cell, along and across.
            const int qi = f.qi, qj = f.qj;
            const double qal = (ColumnTransport(v.FluxAlong, v.FacesAlong, v.KFloorAlong, qi, qj, kub) +
                                ColumnTransport(v.FluxAlong, v.FacesAlong, v.KFloorAlong, qi + di, qj + dj, kub)) *
                               0.5;
            const double qac = (ColumnTransport(v.FluxAcross, v.FacesAcross, v.KFloorAcross, qi, qj, kub) +
                                ColumnTransport(v.FluxAcross, v.FacesAcross, v.KFloorAcross, qi + dj, qj + di, kub)) *
                               0.5;
            const auto [qa, qb] = means(std::as_const(f));
            const double dqal = qal - qa;
            const double dqac = qac - qb;

            // Share of the transport normal to the boundary, signed outward.
            const double m = VectorModulus(dqal, dqac);
            double r = 1.0;
            if (m > 0.0 && m / f.L / f.H >= h.MIN_VELOCITY) r = std::fabs(dqal) / m;
            r = f.Side == 0 ? -std::fabs(r) : std::fabs(r);
            if (std::fabs(r) > 1.0) Stop("XY_Component_L = 1");

            const double a1 = static_cast<double>(h.RadiationTermA(i, j)) / f.L / f.H;
            const double a0 = static_cast<double>(h.RadiationTermB(i, j)) / f.L / f.H;
            const double p = static_cast<float>(r * f.c * 1.0 / (wm + wp) / f.H);

            const int bi = f.bi, bj = f.bj;
            if (f.Side == 1) {
                h.WaterLevelLowerDiagonal(bi, bj) = static_cast<float>(p * wp - a1);
                h.WaterLevelDiagonal(bi, bj) = p * wm + a1;
                h.WaterLevelUpperDiagonal(bi, bj) = 0.0f;
            } else {
                h.WaterLevelLowerDiagonal(bi, bj) = 0.0f;
                h.WaterLevelDiagonal(bi, bj) = p * wp - a1;
                h.WaterLevelUpperDiagonal(bi, bj) = static_cast<float>(p * wm + a1);
            }
            h.WaterLevelRightSide(bi, bj) = static_cast<float>(rightSide(std::as_const(f), r, a0));
        }
    }
}

}  // namespace

double VectorModulus(double a, double b) {
    const double x = std::fabs(a);
    const double y = std::fabs(b);
    if (x > y) {
        const double t = y / x;
        return x * std::sqrt(1.0 + t * t);
    }
    if (y == 0.0) return 0.0;
    const double t = x / y;
    return y * std::sqrt(1.0 + t * t);
}

void WaterLevel_FlatherWindWave(HydrodynamicObject& HydrodynamicID, const Array3DView<double>& WaterFluxAlong,
                                const Array3DView<double>& WaterFluxAcross, const Real2D& WaterColumnAlong,
                                const Real2D& CellWidthAlong, const Real2D& CellWidthAcross,
                                const Real2D& CornerDistanceAcross, const Mask3D& ComputeFacesAlong3D,
                                const Mask3D& ComputeFacesAcross3D, const Int2D& InteriorBoundaryFacesAlong,
                                const Int2D& KFloorAlong, const Int2D& KFloorAcross, int di, int dj, bool Implicit) {
    HydrodynamicObject& h = HydrodynamicID;
    constexpr const char* me = "WaterLevel_FlatherWindWave";
    namespace OB = ModuleOpenBoundary;
    int stat = UNDEFINED_ERR_;

    OB::Modify_OpenBoundary(h.OpenBoundaryID, h.CurrentTime, &stat);
    Check(stat, me, "ERR01");
    OB::View2D imposedLevel;
    stat = UNDEFINED_ERR_;
    OB::GetImposedElevation(h.OpenBoundaryID, imposedLevel, &stat);
    Check(stat, me, "ERR02");
    int codeX = 0, codeY = 0;
    stat = UNDEFINED_ERR_;
    OB::GetDirectionCodes(h.OpenBoundaryID, &codeX, &codeY, &stat);
    Check(stat, me, "ERR03a");
    OB::View2D imposedVelocity;
    stat = UNDEFINED_ERR_;
    OB::GetImposedDirectionalField(h.OpenBoundaryID, imposedVelocity, h.Direction == 1 ? codeX : codeY, &stat);
    Check(stat, me, "ERR03b");
    Real2D reference;
    stat = UNDEFINED_ERR_;
    if (h.REF_BOUND_WATERLEVEL) {
        ModuleAssimilation::GetAssimilationField(h.AssimilationID, WaterLevelProperty, &reference, nullptr, nullptr,
                                                 &stat);
        Check(stat, me, "ERR04");
    } else {
        OB::GetOpenBoundaryFieldC(h.OpenBoundaryID, reference, &stat);
        Check(stat, me, "ERR05");
    }

    if (Implicit) {
        const FlatherViews v{WaterFluxAlong,      WaterFluxAcross,      WaterColumnAlong,
                             CellWidthAlong,      CellWidthAcross,      CornerDistanceAcross,
                             ComputeFacesAlong3D, ComputeFacesAcross3D, InteriorBoundaryFacesAlong,
                             KFloorAlong,         KFloorAcross,         di, dj};
        // The entering wave of the face: its cosine along the sweep and the
        // amplitude it carries (both 0 when it does not enter through the face).
        const double cosine = std::cos(h.WaveDirection), sine = std::sin(h.WaveDirection);
        double along = 0.0;
        double amplitude = 0.0;
        auto means = [&](const FlatherFace& f) -> std::pair<double, double> {
            along = 0.0;
            amplitude = static_cast<float>(static_cast<double>(imposedLevel(f.bi, f.bj)) - reference(f.bi, f.bj));
            if (!h.ENTERING_WAVE) {
                amplitude = 0.0;
                return {0.0, 0.0};
            }
            double a = dj * cosine + di * sine;
            double b = di * cosine + dj * sine;
            if (std::fabs(a) < h.MIN_COMPONENT) a = 0.0;
            if (std::fabs(b) < h.MIN_COMPONENT) b = 0.0;
            if ((f.Side == 0 && a <= 0.0) || (f.Side == 1 && a >= 0.0)) {
                a = 0.0;
                amplitude = 0.0;
            }
            along = a;
            return {a * amplitude * f.c * CellWidthAcross(f.i, f.j), b * amplitude * f.c * CellWidthAlong(f.i, f.j)};
        };
        auto rightSide = [&](const FlatherFace& f, double r, double a0) {
            const double s1 = f.Side == 0 ? std::fabs(along) : -std::fabs(along);
            const double level = static_cast<float>(r * f.c / f.H);
            const double wave = static_cast<float>(-s1 * f.c / f.H);
            const double velocity = static_cast<float>(a0 - along * imposedVelocity(f.bi, f.bj));
            return (amplitude + reference(f.bi, f.bj)) * level + amplitude * wave + velocity;
        };
        FlatherRows(h, v, means, rightSide);
    } else {
        // Without the implicit treatment the boundary cells keep the level of
        // the previous half step.
        const Size3D& w = h.WorkSize;
        const Int2D& boundary = h.ExternalHorizontalMap.BoundaryPoints;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (boundary(i, j) == 1) KeepLevelRow(h, i, j);
    }

    stat = UNDEFINED_ERR_;
    OB::UngetOpenBoundary2D(h.OpenBoundaryID, imposedLevel, &stat);
    Check(stat, me, "ERR08");
    stat = UNDEFINED_ERR_;
    OB::UngetOpenBoundary2D(h.OpenBoundaryID, imposedVelocity, &stat);
    Check(stat, me, "ERR09a");
    stat = UNDEFINED_ERR_;
    if (h.REF_BOUND_WATERLEVEL) {
        ModuleAssimilation::UngetAssimilation2D(h.AssimilationID, reference, &stat);
        Check(stat, me, "ERR10");
    } else {
        OB::UngetOpenBoundary2D(h.OpenBoundaryID, reference, &stat);
        Check(stat, me, "ERR11");
    }
}

void WaterLevel_FlatherLocalSolution(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    constexpr const char* me = "WaterLevel_FlatherLocalSolution";
    namespace OB = ModuleOpenBoundary;
    namespace AS = ModuleAssimilation;
    const int source = h.LOCAL_SOLUTION;
    const bool imposed = source == 4;
    const bool assimilation = source == 3 || source == 5;
    // The father's fields exist only in a son model.
    const bool father = (source == 2 || source == 5) && h.SUBMODEL;
    const bool external = source >= 2 && source <= 5;
    int stat = UNDEFINED_ERR_;

    Real2D depth;
    ModuleBathymetry::GetBathymetry(h.BathymetryID, depth, &stat);
    Check(stat, me, "ERR00");
    OB::View2D imposedLevel;
    if (imposed) {
        stat = UNDEFINED_ERR_;
        OB::Modify_OpenBoundary(h.OpenBoundaryID, h.CurrentTime, &stat);
        Check(stat, me, "ERR01");
        stat = UNDEFINED_ERR_;
        OB::GetImposedElevation(h.OpenBoundaryID, imposedLevel, &stat);
        Check(stat, me, "ERR02");
    }
    Real2D level, velocityU, velocityV;
    float ramp = 1.0f;
    if (assimilation) {
        float periodLevel = 0.0f, periodU = 0.0f, periodV = 0.0f;
        stat = UNDEFINED_ERR_;
        AS::GetAssimilationField(h.AssimilationID, WaterLevelProperty, &level, nullptr, &periodLevel, &stat);
        Check(stat, me, "ERR04");
        stat = UNDEFINED_ERR_;
        AS::GetAssimilationField(h.AssimilationID, BarotropicVelocityUProperty, &velocityU, nullptr, &periodU, &stat);
        Check(stat, me, "ERR04a");
        stat = UNDEFINED_ERR_;
        AS::GetAssimilationField(h.AssimilationID, BarotropicVelocityVProperty, &velocityV, nullptr, &periodV, &stat);
        Check(stat, me, "ERR04b");
        const float t = static_cast<float>(ModuleTime::TimeMinusTime(h.CurrentTime, h.BeginTime));
        float period = periodV;
        if (periodLevel > period) period = periodLevel;
        if (periodU > period) period = periodU;
        if (static_cast<float>(ModuleTime::TimeMinusTime(h.EndTime, h.BeginTime)) < period) Fail(me, "ERR04c");
        ramp = t < period ? static_cast<float>(static_cast<double>(t) / period) : 1.0f;
    }
    const Real2D& velocityAlong = h.Direction == 1 ? velocityU : velocityV;
    const Real2D& velocityAcross = h.Direction == 1 ? velocityV : velocityU;

    const FlatherViews v{h.WaterFlux,           h.WaterFluxAcross,      h.WaterColumnAlong,
                         h.CellWidthAlong,      h.CellWidthAcross,      h.CornerDistanceAcross,
                         h.ComputeFacesAlong3D, h.ComputeFacesAcross3D, h.InteriorBoundaryFacesAlong,
                         h.KFloorAlong,         h.KFloorAcross,         h.di, h.dj};
    const int kub = h.WorkSize.KUB;
    const int di = h.di, dj = h.dj;
    // In an X sweep the son coupling's "Across" flux view holds the X fluxes.
    const Flux3D& fatherAlong = h.SubWaterFluxAcross;
    const Flux3D& fatherAcross = h.SubWaterFluxAlong;

    // The external level of a cell: the sources in the order open boundary,
    // father, assimilation.
    auto externalLevel = [&](int i, int j) {
        double x = 0.0;
        if (imposed) x += imposedLevel(i, j);
        if (father) x += h.SubWaterLevel(i, j);
        if (assimilation) x += static_cast<double>(ramp) * level(i, j);
        return x;
    };
    // The external transport X of a face of the interior cell q.
    auto transport = [&](const FlatherFace& f, int i, int j, bool alongSweep) {
        const Mask3D& faces = alongSweep ? h.ComputeFacesAlong3D : h.ComputeFacesAcross3D;
        if (faces(i, j, kub) != 1) return 0.0;
        const double length = alongSweep ? h.CornerDistanceAcross(i, j) : h.CornerDistanceAlong(i, j);
        double x = 0.0;
        if (assimilation) {
            const double column = static_cast<double>(depth(f.qi, f.qj)) + level(f.qi, f.qj);
            x = column * ramp * length * (alongSweep ? velocityAlong(i, j) : velocityAcross(i, j));
        }
        if (father) {
            const Flux3D& flux = alongSweep ? fatherAlong : fatherAcross;
            const Int2D& kfloor = alongSweep ? h.KFloorAlong : h.KFloorAcross;
            for (int k = kfloor(i, j); k <= kub; ++k) x += length * flux(i, j, k);
        }
        return x;
    };

    double boundaryTransport = 0.0;
    auto means = [&](const FlatherFace& f) -> std::pair<double, double> {
        boundaryTransport = 0.0;
        if (!father && !assimilation) return {0.0, 0.0};
        const double a1 = transport(f, f.qi, f.qj, true);
        const double a2 = transport(f, f.qi + di, f.qj + dj, true);
        const double c1 = transport(f, f.qi, f.qj, false);
        const double c2 = transport(f, f.qi + dj, f.qj + di, false);
        boundaryTransport = f.Side == 0 ? a1 : a2;
        return {(a1 + a2) * 0.5, (c1 + c2) * 0.5};
    };
    auto rightSide = [&](const FlatherFace& f, double r, double) {
        double faceLevel = 0.0;
        if (external)
            faceLevel = static_cast<float>((externalLevel(f.bi, f.bj) * f.Wq + f.Wb * externalLevel(f.qi, f.qj)) /
                                           (f.Wb + f.Wq));
        const double radiation = static_cast<float>(faceLevel * f.c * r / f.H);
        const double velocity =
            static_cast<float>((static_cast<double>(h.RadiationTermB(f.i, f.j)) - boundaryTransport) / f.L / f.H);
        return radiation + velocity;
    };
    FlatherRows(h, v, means, rightSide);

    stat = UNDEFINED_ERR_;
    ModuleBathymetry::UngetBathymetry2D(h.BathymetryID, depth, &stat);
    Check(stat, me, "ERR08");
    if (imposed) {
        stat = UNDEFINED_ERR_;
        OB::UngetOpenBoundary2D(h.OpenBoundaryID, imposedLevel, &stat);
        Check(stat, me, "ERR09");
    }
    if (assimilation) {
        stat = UNDEFINED_ERR_;
        AS::UngetAssimilation2D(h.AssimilationID, level, &stat);
        Check(stat, me, "ERR12");
        stat = UNDEFINED_ERR_;
        AS::UngetAssimilation2D(h.AssimilationID, velocityU, &stat);
        Check(stat, me, "ERR13");
        stat = UNDEFINED_ERR_;
        AS::UngetAssimilation2D(h.AssimilationID, velocityV, &stat);
        Check(stat, me, "ERR14");
    }
}

}  // namespace ModuleHydrodynamic

// ModuleSoil: the iteration of one soil step to convergence, its sub-steps
// and time-step control, the convergence test and the iteration log.
#include "foundation/EnterDataErrors.h"
#include "foundation/FinalFiles.h"
#include "foundation/Format.h"
#include "foundation/OptionsReader.h"
#include "foundation/ResultPath.h"
#include "foundation/StopWatch.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "sediments/soil/SoilInternal.h"
#include "sediments/soil/SoilNumerics.h"

#include <algorithm>
#include <cmath>

namespace ModuleSoil {

using namespace tidra;
using detail::OverWork;
namespace ED = ModuleEnterData;

namespace {

// Copies the work domain only, so the halo cells of the target keep their values. Both arrays must
// already be allocated with bounds that hold the work domain.
template <class T>
void Copy3D(const SoilObject& Me, Array3D<T>& to, const Array3D<T>& from) {
    OverWork(Me, [&](int i, int j, int k) { to(i, j, k) = from(i, j, k); });
}

// The same for a field with one value per column: i and j run over the work domain and the halo
// stays untouched.
template <class T>
void Copy2D(const SoilObject& Me, Array2D<T>& to, const Array2D<T>& from) {
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) to(i, j) = from(i, j);
}

// The start of a sub-step: the working fields into their saved copies.
void SaveWorkingFields(SoilObject& Me) {
    // Taken once per sub-step, before its first attempt, so that a halved retry starts from the
    // same state. After an accepted sub-step the next save makes the new state the starting point.
    Copy3D(Me, Me.ThetaOld, Me.Theta);
    Copy3D(Me, Me.HeadOld, Me.Head);
    Copy2D(Me, Me.SurfaceFluxOld, Me.SurfaceFlux);
    Copy2D(Me, Me.BottomFluxOld, Me.BottomFlux);
    Copy2D(Me, Me.TopLayerFluxOld, Me.TopLayerFlux);
    // These two are saved here but not put back by RestoreWorkingFields: Attempt copies them back
    // at the start of each pass instead.
    Copy2D(Me, Me.WaterColumnFluxOld, Me.WaterColumnFlux);
    Copy2D(Me, Me.RainOld, Me.Rain);
}

// The start of an attempt: the working fields and the references from the
// saved copies.
void RestoreWorkingFields(SoilObject& Me) {
    Copy3D(Me, Me.Theta, Me.ThetaOld);
    // The references start out equal to the fields, so an attempt does not compare its results
    // with values left by a rejected one.
    Copy3D(Me, Me.ThetaReference, Me.ThetaOld);
    Copy3D(Me, Me.Head, Me.HeadOld);
    Copy3D(Me, Me.HeadReference, Me.HeadOld);
    Copy2D(Me, Me.SurfaceFlux, Me.SurfaceFluxOld);
    Copy2D(Me, Me.BottomFlux, Me.BottomFluxOld);
    Copy2D(Me, Me.TopLayerFlux, Me.TopLayerFluxOld);
}

// Looks at water points only, so values in other cells cannot fail the test. OverWork has no early
// exit, so the scan goes on after the first bad cell.
bool StateIsFinite(const SoilObject& Me) {
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    bool finite = true;
    OverWork(Me, [&](int i, int j, int k) {
        if (water(i, j, k) == 1 && (!std::isfinite(Me.Theta(i, j, k)) || !std::isfinite(Me.Head(i, j, k))))
            finite = false;
    });
    return finite;
}

// A failed attempt's state kept as it stands: never one that is not finite.
void KeepFailedState(const SoilObject& Me) {
    // Called when the time step can be cut no further and the unconverged result is to be
    // accepted. A poorly converged but finite state goes on; NaN or infinity stops the run before
    // the next sub-step can save it.
    if (!StateIsFinite(Me)) detail::Fail("SoilIteration ModuleSoil. ERR03");
}

// Written once per attempt, rejected ones included, so a halved step leaves several lines with the
// same date and different DT. The totals read WaterVolume, so ComputeWaterVolumes must have run on
// the attempt's final state.
void WriteLogLine(SoilObject& Me) {
    float year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ModuleTime::ExtractDate(Me.CurrentTime, &year, &month, &day, &hour, &minute, &second);
    const IterationTotalsResult totals = IterationTotals(Me);
    // The last column depends on WaterColumn: the water layer of the log cell when it is set, its
    // rain otherwise.
    const float pressure = Me.WaterColumn ? Me.WaterLayer(Me.LocationI, Me.LocationJ) : Me.Rain(Me.LocationI, Me.LocationJ);
    if (!platform::WriteUnitLine(Me.AsciiUnit, IterationLogLine(year, month, day, hour, minute, second,
                                                                Me.IterationCount, Me.DT, totals, pressure)))
        tidra::StopUnitWriteFailure(Me.AsciiUnit, platform::UnitFileName(Me.AsciiUnit),
                                    "The file holds the lines written before.");
}

// One attempt of a sub-step at the current DT, from the saved state.
void Attempt(SoilObject& Me) {
    // The count starts at 1 and rises after each pass, so it ends one above the number of passes
    // made: convergence on the third pass leaves 4. A count still within LimitIter on return means
    // that the convergence test passed.
    Me.IterationCount = 1;
    RestoreWorkingFields(Me);
    Me.FirstIteration = true;
    bool again = true;
    while (again && Me.IterationCount <= Me.LimitIter) {
        // Put back in each pass, not just once per attempt, so that a pass starts from the values
        // of the sub-step's beginning and not from what the pass before left in them.
        Copy2D(Me, Me.WaterColumnFlux, Me.WaterColumnFluxOld);
        Copy2D(Me, Me.Rain, Me.RainOld);
        // The order matters: conductivities in the cells, then at the faces, then velocities, then
        // fluxes, and only then the new water content that the fluxes produce.
        ComputeHeadCondutivity(Me);
        Condutivity_Face(Me);
        ComputeFaceVelocities(Me);
        ComputeWaterFluxes(Me, true, false);
        if (Me.Thomas) {
            ComputeThetaThomas(Me);
        } else {
            // The explicit scheme needs its top and bottom borders treated after the interior; the
            // Thomas branch makes no such separate calls.
            ComputeThetaExplicit(Me);
            TopBorders_exp(Me);
            BottomBorders_exp(Me);
        }
        // Repeated after the water content has changed, because CheckConvergence compares heads as
        // well and needs those that belong to the new Theta.
        ComputeHeadCondutivity(Me);
        again = CheckConvergence(Me);
        ++Me.IterationCount;
        Me.FirstIteration = false;
    }
    ComputeWaterVolumes(Me);
    WriteLogLine(Me);
}

}  // namespace

// Solves one soil step by sub-steps, halving DT after each failed attempt, then picks the DT and
// due time of the next step. On return Me.DT is therefore the length of the coming step, not of
// the one just solved. DT does not grow again among the sub-steps, so one hard sub-step shortens
// the rest.
void SoilIteration(SoilObject& Me) {
    if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StartWatch("ModuleSoil", "SoilIteration");
    // Sub-step s of n covers the n-th part of the step from (s - 1) / n; the
    // sub-steps cover the step exactly whatever the halvings.
    long long subSteps = 1;
    long long s = 1;
    while (s <= subSteps) {
        SaveWorkingFields(Me);
        while (true) {
            Attempt(Me);
            if (Me.IterationCount <= Me.LimitIter) break;
            // DT can already be below the bound when an earlier sub-step gave up. The attempt then
            // used the current division, so its finite state is kept and s moves on by one.
            if (Me.DT < Me.MinimumDT) {
                KeepFailedState(Me);
                break;
            }
            Me.DT = Me.DT * 0.5f;
            subSteps *= 2;
            // A bound far below the step cannot halve it more often than the
            // sub-step count holds.
            if (Me.DT < Me.MinimumDT || subSteps >= (1LL << 60)) {
                // The attempt spanned sub-steps 2s - 1 and 2s of the finer division.
                KeepFailedState(Me);
                // The kept attempt ran at the old, longer DT and so covers two of the new parts.
                // If sub-step 1 of 2 fails here, the division becomes 4, s becomes 2, and the
                // increment below continues with sub-step 3.
                s = 2 * s;
                break;
            }
            // Renumbers the same starting point in the finer division: if sub-step 2 of 2 fails,
            // the half step already done equals parts 1 and 2 of 4, so the retry is part 3.
            s = 2 * s - 1;
        }
        ++s;
    }

    // Judged by the count of the last attempt alone. Few passes lengthen the next step, many
    // shorten it, and a count from MinIter to MaxIter leaves DT as it is.
    if (Me.IterationCount < Me.MinIter)
        Me.DT = Me.DT * Me.IncreaseDT;
    else if (Me.IterationCount > Me.MaxIter)
        Me.DT = Me.DT * Me.DecreaseDT;
    // The upper bound is applied last and so wins if the two bounds cross.
    if (Me.DT < Me.MinimumDT) Me.DT = Me.MinimumDT;
    if (Me.DT > Me.MaximumDT) Me.DT = Me.MaximumDT;
    // The soil is solved at most once per model clock step, so its step may not be shorter: a
    // clock step of 60 s with a soil DT of 30 s stops here.
    if (Me.ClockDT > Me.DT) detail::Fail("SoilIteration ModuleSoil DTModel > DTsoil. ERR02");

    Me.NextCompute = ModuleTime::TimePlusSeconds(Me.NextCompute, Me.DT);
    // A due time past the end is pulled back to EndTime, and DT is cut to the time left so that
    // the two agree.
    if (ModuleTime::TimeGreaterThan(Me.NextCompute, Me.EndTime)) {
        Me.DT = static_cast<float>(ModuleTime::TimeMinusTime(Me.EndTime, Me.CurrentTime));
        Me.NextCompute = Me.EndTime;
    }
    if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StopWatch("ModuleSoil", "SoilIteration");
}

// Returns true when another pass is needed, not when the state has converged. The first failing
// water cell decides, so the remaining cells are not looked at.
bool CheckConvergence(SoilObject& Me) {
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    const Size3D& w = Me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (water(i, j, k) != 1) continue;
                const float theta = Me.Theta(i, j, k), thetaRef = Me.ThetaReference(i, j, k);
                const float h = Me.Head(i, j, k), hr = Me.HeadReference(i, j, k);
                // Tested first because comparisons with NaN are false: such a cell would otherwise
                // slip through the tolerance tests as converged.
                if (!std::isfinite(theta) || !std::isfinite(h)) return true;
                const double dTheta = std::fabs(static_cast<double>(thetaRef) - theta);
                const float tr = Me.ThetaR(i, j, k), ts = Me.ThetaS(i, j, k), n = Me.nfit(i, j, k),
                            m = Me.mfit(i, j, k), a = Me.alfa(i, j, k), L = Me.LowerThetaCompute;
                // Head change per unit of water content; multiplied by dTheta it estimates the
                // head change between passes.
                auto s1 = [&](float x) { return std::fabs(HeadSlope(tr, ts, x, n, m, a, L)); };
                auto s2 = [&](float x) { return std::fabs(HeadCurvature(tr, ts, x, n, m, a, L)); };
                const bool bothUnsaturated = h < 0.0f && hr < 0.0f;
                bool fails = false;
                // ConvergeType selects how a cell is judged. Negative heads mean unsaturated, and
                // the tests for that range apply only when both the new and the reference head are
                // negative.
                switch (Me.ConvergeType) {
                    case 1:
                        if (bothUnsaturated) {
                            // The smaller curvature picks the test. With A = 150 dTheta is
                            // compared directly; with A = 250, a steepest slope of 40 and dTheta =
                            // 0.001, the estimated head change of 0.04 is compared with
                            // HeadTolerance.
                            const float A = std::min(s2(theta), s2(thetaRef));
                            const float B = std::max(s1(theta), s1(thetaRef));
                            fails = A <= 200.0f ? dTheta > Me.ThetaTolerance : dTheta * B > Me.HeadTolerance;
                        } else if (h >= 0.0f && hr >= 0.0f) {
                            fails = dTheta > Me.ThetaToleranceSST;
                        }
                        break;
                    case 2:
                        if (bothUnsaturated) {
                            // Here the smaller slope picks the test: slopes 1000 and 2000 with
                            // dTheta = 0.001 give an estimated head change of 2, checked against
                            // HeadTolerance. Above 3000 the water content is compared instead,
                            // since a tiny change of it would already mean a large head change.
                            const float C = std::min(s1(theta), s1(thetaRef));
                            const float B = std::max(s1(theta), s1(thetaRef));
                            fails = C <= 3000.0f ? dTheta * B > Me.HeadTolerance : dTheta > Me.ThetaTolerance;
                        } else {
                            fails = Me.SaturatedStorage <= NullReal || dTheta > Me.ThetaToleranceSST;
                        }
                        break;
                    case 3: {
                        const float hs = HeadFromSaturation(1.0f, n, m, a);
                        if (bothUnsaturated) {
                            // Dividing the head change by the slope and by the range of water
                            // content turns it into a relative saturation change: 0.5 / (100 *
                            // (0.45 - 0.05)) = 0.0125. From hs upwards the head change itself is
                            // compared.
                            const double dh = std::fabs(static_cast<double>(h) - hr);
                            if (h < hs && hr < hs)
                                fails = dh / (s1(thetaRef) * (static_cast<double>(ts) - tr)) > Me.ThetaTolerance;
                            else if (h >= hs && hr >= hs)
                                fails = dh > Me.HeadTolerance;
                        } else {
                            fails = dTheta > Me.ThetaToleranceSST;
                        }
                        break;
                    }
                    default:
                        break;
                }
                if (fails) return true;
            }
    return false;
}

// Sums volumes over the water cells, and the boundary exchange over columns whose top cell is a
// water point. Surface flux is added and bottom flux subtracted, each multiplied by the cell's
// horizontal area.
IterationTotalsResult IterationTotals(SoilObject& Me) {
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    IterationTotalsResult r;
    OverWork(Me, [&](int i, int j, int k) {
        if (water(i, j, k) != 1) return;
        r.TotalWaterVl += Me.WaterVolume(i, j, k);
        r.TotalVolume += Me.CellVolume(i, j, k);
    });
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (water(i, j, w.KUB) != 1) continue;
            const float a = (*x.CellWidthX)(i, j) * (*x.CellWidthY)(i, j);
            r.WaterVolSUP = r.WaterVolSUP + a * Me.SurfaceFlux(i, j);
            r.WaterVolBOT = r.WaterVolBOT - a * Me.BottomFlux(i, j);
        }
    return r;
}

// The order of the values must match the column titles that ConstructAsciiOutPut writes. The five
// closing numbers get a leading space so that full-width values do not run together.
std::string IterationLogLine(float year, float month, float day, float hour, float minute, float second,
                             int iterations, float dt, const IterationTotalsResult& totals, float pressure) {
    std::string line;
    for (float v : {year, month, day, hour, minute}) line += FormatF(v, 5, 0);
    line += FormatF(second, 12, 5);
    line += FormatI(iterations, 3);
    line += FormatE(dt, 20, 12, 3);
    for (double v : {totals.TotalWaterVl, totals.TotalVolume, static_cast<double>(totals.WaterVolSUP),
                     static_cast<double>(totals.WaterVolBOT), static_cast<double>(pressure)})
        line.append(" ").append(FormatE(v, 20, 12, 3));
    return line;
}

namespace {

// Holds the cell while the options are read; Me receives it only after the range check.
struct LogCell {
    int LocationI = 0;
    int LocationJ = 0;
};

OptionStop LogStop(std::string_view label) {
    return OptionStop::Report(ED::KEYWORD, std::string("ConstructAsciiOutPut; ModuleSoil. ").append(label));
}

const OptionRow<LogCell> kLogRows[] = {
    {.Keyword = "WL_LOCATION_I", .Field = Into(&LogCell::LocationI, 2), .BadStatus = LogStop("ERR01")},
    {.Keyword = "WL_LOCATION_J", .Field = Into(&LogCell::LocationJ, 2), .BadStatus = LogStop("ERR02")},
};

}  // namespace

// Needs Me.Size, an open options reader and AsciiFileName, so Construct calls it after the
// geometry size and the file names are known. The range test uses Size, not WorkSize, so a halo
// cell is accepted.
void ConstructAsciiOutPut(SoilObject& Me) {
    LogCell cell;
    ReadOptions(Me.ObjEnterData, cell, std::span(kLogRows), {.Client = detail::Client});
    // The log shows the water layer or the rain of this cell: it must lie in the fields.
    if (cell.LocationI < Me.Size.ILB || cell.LocationI > Me.Size.IUB || cell.LocationJ < Me.Size.JLB ||
        cell.LocationJ > Me.Size.JUB)
        detail::Fail("ConstructAsciiOutPut; ModuleSoil. ERR03", ED::KEYWORD);
    Me.LocationI = cell.LocationI;
    Me.LocationJ = cell.LocationJ;

    int stat = 0;
    ED::UnitsManager(Me.AsciiUnit, 1, &stat);
    if (stat != SUCCESS_) detail::Fail("ConstructAsciiOutPut; ModuleSoil. ERR01");
    // Replace discards the log of an earlier run under the same path.
    if (!platform::OpenUnit(Me.AsciiUnit, NewResultPath(Trim(Me.AsciiFileName)), platform::FileStatus::Replace,
                            platform::FileAction::Write))
        detail::Fail("ConstructAsciiOutPut; ModuleSoil. ERR02");
    platform::WriteUnitLine(Me.AsciiUnit,
                            "YY     MM   DD   HH   MM     SS       Iter  Time_Step TotalWaterVl TotalVolume "
                            "WaterVolSUP WaterVolBOT  BPressure");
    platform::WriteUnitLine(Me.AsciiUnit,
                            "                                                  s        m3           m3           m3"
                            "          m3        m    ");
}

}  // namespace ModuleSoil

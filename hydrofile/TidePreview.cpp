/*
 * Computes the tide at a run's output instants ahead of the run and lends the resulting lists to
 * its holders under locks. ConstructTidePreview takes hold of a bathymetry and its gauges, then
 * walks through time in fixed steps, looking for high and low water in each level and storing a
 * result whenever a step reaches the next instant. The level is the first gauge's, or comes from
 * PointLevel, which keeps the triangulation in step with the covered gauges. Each list lent by
 * GetTidePreview needs its own UngetTidePreview before the last holder's KillTidePreview.
 */
#include "hydrofile/TidePreview.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace ModuleTidePreview {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace GA = ModuleGauge;
namespace TR = ModuleTriangulation;
namespace TM = ModuleTime;

// ---------------------------------------------------------------------------
// Locks: the common texts, two trailing blanks after the both-flags line.

const LockTexts& TidePreviewLocks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleTidePreview", .Deassociate = "DeassociateAppTidePreview",
                                     .WriteUnlockTail = "  "});
        return t;
    }();
    return texts;
}

// These wrappers pass the record's header and this module's texts on; the tidra:: qualifier picks
// the foundation's function rather than the wrapper of the same name.
void Ready(TidePreviewHandle ObjTidePreview, int& ready) { ready = ReadyState(HeaderOf(ObjTidePreview)); }
void Write_Lock(TidePreviewHandle p) { tidra::Write_Lock(HeaderOf(p), TidePreviewLocks()); }
void Write_Unlock(TidePreviewHandle p) { tidra::Write_Unlock(HeaderOf(p), TidePreviewLocks()); }
void Read_Lock(TidePreviewHandle p) { tidra::Read_Lock(HeaderOf(p), TidePreviewLocks()); }
void Read_Unlock(TidePreviewHandle p) { tidra::Read_Unlock(HeaderOf(p), TidePreviewLocks()); }

namespace {

[[noreturn]] void Fail(std::string_view routine, std::string_view code) {
    Stop(std::string(routine) + " - ModuleTidePreview - " + std::string(code));
}

constexpr std::string_view Construct = "ConstructTidePreview";

// Gives up the preview's holds quietly while a stop unwinds its construction.
void DiscardQuietly(TidePreviewRecord& p) noexcept {
    // The holds go in the reverse of the order in which ConstructTidePreview takes them. Which
    // handles are set depends on how far the construction got.
    ReleaseQuietly(p.ObjTriangulation, [](TR::TriangulationHandle& h, int* s) { TR::KillTriangulation(h, s); });
    ReleaseQuietly(p.ObjGauge, [](GA::GaugeHandle& h, int* s) { GA::KillGauge(h, s); });
    ReleaseQuietly(p.ObjBathymetry, [](BAT::BathymetryHandle& h, int* s) { BAT::DeassociateObjBathymetry(h, s); });
}

// The level at the point: the covered gauges (a flag of 1 or more)
// interpolated over a triangulation that holds exactly them.
float PointLevel(TidePreviewRecord& p, float X, float Y) {
    // Positions are collected in list order, so the result compares directly with
    // TriangulatedGauges.
    std::vector<int> covered;
    for (std::size_t g = 0; g < p.GaugeCovered.size(); ++g)
        if (p.GaugeCovered[g] >= 1.0f) covered.push_back(static_cast<int>(g));
    const std::size_t n = covered.size();
    // A triangle needs three points, so a step with fewer covered gauges ends the construction.
    if (n < 3) Fail(Construct, "ERR12");

    std::vector<float> level, x, y;
    AllocateOrStop(level, n, 0.0f, AllocationStop::Plain(std::string(Construct) + " - ModuleTidePreview - ERR13"));
    AllocateOrStop(x, n, 0.0f, AllocationStop::Plain(std::string(Construct) + " - ModuleTidePreview - ERR14"));
    AllocateOrStop(y, n, 0.0f, AllocationStop::Plain(std::string(Construct) + " - ModuleTidePreview - ERR15"));
    // Packs the covered gauges together: with covered = {0, 2, 3}, entry 1 of level, x and y comes
    // from gauge 2.
    for (std::size_t c = 0; c < n; ++c) {
        const auto g = static_cast<std::size_t>(covered[c]);
        level[c] = p.GaugeWaterLevel[g];
        x[c] = p.GaugeX[g];
        y[c] = p.GaugeY[g];
    }

    int stat = SUCCESS_;
    // The positions stay fixed during the stepping, so the triangulation is rebuilt only when the
    // covered set changes, for example from {0, 1, 2, 3} to {0, 2, 3}.
    if (covered != p.TriangulatedGauges) {
        if (p.ObjTriangulation) {
            TR::KillTriangulation(p.ObjTriangulation, &stat);
            if (stat != SUCCESS_) Fail(Construct, "ERR16");
        }
        // Cleared before the build and filled after it, so the list does not name gauges for a
        // triangulation that was not completed.
        p.TriangulatedGauges.clear();
        TR::ConstructInterpolation(p.ObjTriangulation, p.ObjTriangulation, static_cast<int>(n), x, y, &stat);
        if (stat != SUCCESS_) Fail(Construct, "ERR17");
        p.TriangulatedGauges = covered;
    }
    // The levels change at every step and are handed over here; their order must be the one the
    // triangulation was built with.
    const float L = TR::InterPolation(p.ObjTriangulation, static_cast<int>(n), level, X, Y, &stat);
    if (stat != SUCCESS_) Fail(Construct, "ERR18");
    return L;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void ConstructTidePreview(TidePreviewHandle& ObjTidePreview, TidePreviewHandle& TidePreviewID,
                          BAT::BathymetryHandle ObjBathymetry, TM::ComputeTimeHandle ObjTime,
                          std::span<const TM::DateTime> OutputInstants, int N, std::optional<float> X,
                          std::optional<float> Y, int* STAT) {
    // Joining ignores the other arguments. STAT only receives SUCCESS_ in this routine, because a
    // failure ends in a stop instead of a status.
    if (ObjTidePreview) {
        AssociateAppHolder(ObjTidePreview, TidePreviewID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    TidePreviewHandle p = nullptr;
    AllocateOrStop(1, sizeof(TidePreviewRecord),
                   AllocationStop::Plain(std::string(Construct) + " - ModuleTidePreview - ERR01"),
                   [&] { p = new TidePreviewRecord(); });
    // The record holds the other objects through plain pointers, so deleting it would not give
    // them up; DiscardQuietly has to run first.
    InstanceStart start(p, ObjTidePreview, TidePreviewID, [](TidePreviewHandle& r) {
        DiscardQuietly(*r);
        delete r;
    });
    start.HandOut([](TidePreviewHandle r) { Write_Lock(r); });

    int stat = SUCCESS_;
    BAT::BathymetryHandle bathymetry = ObjBathymetry;
    if (!bathymetry) Fail(Construct, "ERR02");
    BAT::STARTBATIM(bathymetry, p->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Fail(Construct, "ERR02");

    GA::ConstructGauges(p->ObjGauge, p->ObjGauge, p->ObjBathymetry, ObjTime, &stat);
    if (stat != SUCCESS_) Fail(Construct, "ERR03");
    int NG = 0;
    GA::GetNGauges(p->ObjGauge, NG, &stat);
    // At least one gauge is required, since without a point the level is read from entry 0.
    if (stat != SUCCESS_ || NG < 1) Fail(Construct, "ERR04");

    // Only the instants the list holds are served.
    const int instants = std::clamp(N, 0, static_cast<int>(std::min<std::size_t>(OutputInstants.size(), 1u << 30)));
    // With N = 10 and 8 instants in the list the bounds are 1 to 8; a negative N gives 0 and so
    // empty lists.
    const Bounds<1> perInstant{{1}, {instants}};
    p->TideLevel.Allocate(perInstant, 0.0f);
    p->TidalRange.Allocate(perInstant, 0.0f);
    p->TimeSinceHighWater.Allocate(perInstant, 0.0f);
    const auto count = static_cast<std::size_t>(NG);
    auto gaugeList = [&](std::vector<float>& a, std::string_view code) {
        AllocateOrStop(a, count, 0.0f,
                       AllocationStop::Plain(std::string(Construct) + " - ModuleTidePreview - " + std::string(code)));
    };
    gaugeList(p->GaugeWaterLevel, "ERR06");
    gaugeList(p->GaugeX, "ERR07");
    gaugeList(p->GaugeY, "ERR08");
    gaugeList(p->GaugeCovered, "ERR08a");

    // With a coordinate missing, or fewer than three gauges, the preview falls back to the first
    // gauge's level.
    const bool pointMode = X && Y && NG >= 3;
    if (pointMode) {
        GA::GetGaugeLocation(p->ObjGauge, p->GaugeX, p->GaugeY, &stat);
        if (stat != SUCCESS_) Fail(Construct, "ERR09");
        TR::ConstructInterpolation(p->ObjTriangulation, p->ObjTriangulation, NG, p->GaugeX, p->GaugeY, &stat);
        if (stat != SUCCESS_) Fail(Construct, "ERR10");
        // The first triangulation holds every gauge, so the list is 0 to NG - 1 and PointLevel
        // reuses it as long as all are covered.
        p->TriangulatedGauges.resize(count);
        for (int g = 0; g < NG; ++g) p->TriangulatedGauges[static_cast<std::size_t>(g)] = g;
    }

    if (instants > 0) {
        // Starting 86400 seconds early gives 1440 steps of 60 seconds in which a high and a low
        // water can be met before the first instant.
        TM::DateTime T = TM::TimePlusSeconds(OutputInstants[0], -86400.0f);
        float previous = 0.0f;
        bool rising = true;
        int k = 1;
        TM::DateTime highWaterTime;
        TM::NullTime(highWaterTime);
        bool highWaterSeen = false;
        float highWaterLevel = 0.0f, lowWaterLevel = 0.0f;

        // Every instant is served, each by the first step at or after it.
        while (k <= instants) {
            GA::GaugeLevel(p->ObjGauge, p->GaugeWaterLevel, p->GaugeCovered, T, std::nullopt, std::nullopt, &stat);
            if (stat != SUCCESS_) Fail(Construct, "ERR11");
            const float L = pointMode ? PointLevel(*p, *X, *Y) : p->GaugeWaterLevel[0];

            // An unchanged level counts as not rising. A turn is noticed one step after the
            // extreme: levels 1.20, 1.25, 1.24 record a high water of 1.24 at the third step.
            const bool risingNow = L > previous;
            if (rising && !risingNow) {
                highWaterTime = T;
                highWaterSeen = true;
                highWaterLevel = L;
            } else if (!rising && risingNow) {
                lowWaterLevel = L;
            }

            // Tested after the turn search, so a turn found in this step already counts. One step
            // serves at most one instant: an instant 90 seconds after the first waits for the step
            // at 120 seconds, and two equal instants are served by successive steps.
            if (T >= OutputInstants[static_cast<std::size_t>(k - 1)]) {
                p->TideLevel(k) = L;
                // A high of 1.24 and a low of -0.80 give a range of 2.04; a high or low water not
                // yet met counts as level 0.
                p->TidalRange(k) = highWaterLevel - lowWaterLevel;
                p->TimeSinceHighWater(k) = highWaterSeen ? static_cast<float>(T - highWaterTime) : 0.0f;
                ++k;
            }

            T = TM::TimePlusSeconds(T, PreviewStep);
            previous = L;
            rising = risingNow;
        }
    }

    start.Finish([](TidePreviewHandle r) { Write_Unlock(r); });
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Loans.

void GetTidePreview(TidePreviewHandle ObjTidePreview, ListView* TideLevel, ListView* TidalRange,
                    ListView* TimeSinceHighWater, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjTidePreview), STAT, [&] {
        // A null view is skipped and takes no lock. Asking for two lists takes two read locks, so
        // the caller owes two UngetTidePreview calls.
        auto lend = [&](ListView* view, const Array1D<float>& list) {
            if (!view) return;
            Read_Lock(ObjTidePreview);
            *view = ListView(list);
        };
        lend(TideLevel, ObjTidePreview->TideLevel);
        lend(TidalRange, ObjTidePreview->TidalRange);
        lend(TimeSinceHighWater, ObjTidePreview->TimeSinceHighWater);
    });
}

void UngetTidePreview(TidePreviewHandle ObjTidePreview, int* STAT) {
    Gated(Gate::Release, HeaderOf(ObjTidePreview), STAT, [&] { Read_Unlock(ObjTidePreview); });
}

// ---------------------------------------------------------------------------
// Holders.

void KillTidePreview(TidePreviewHandle& ObjTidePreview, int* STAT) {
    constexpr std::string_view R = "KillTidePreview";
    KillHolder(ObjTidePreview, TidePreviewLocks(), STAT, [&](TidePreviewHandle& p) {
        // The write lock comes before any release, so the record is not freed while a list is
        // still on loan.
        Write_Lock(p);
        p->Header.Users = 0;
        int stat = SUCCESS_;
        BAT::DeassociateObjBathymetry(p->ObjBathymetry, &stat);
        if (stat != SUCCESS_) Fail(R, "ERR02");
        if (p->ObjGauge) {
            GA::KillGauge(p->ObjGauge, &stat);
            if (stat != SUCCESS_) Fail(R, "ERR01");
        }
        if (p->ObjTriangulation) TR::KillTriangulation(p->ObjTriangulation, &stat);
        delete p;
    });
}

void DeassociateAppTidePreview(TidePreviewHandle& ObjTidePreview) {
    // A null handle is accepted and left alone, without reaching the holder count.
    if (!ObjTidePreview) return;
    DeassociateHolder(ObjTidePreview, TidePreviewLocks());
}

void AssociateTidePreview(TidePreviewHandle ObjTidePreview, TidePreviewHandle& NewObjTidePreview) {
    AssociateAppHolder(ObjTidePreview, NewObjTidePreview);
}

void GetTidePreviewStatus(TidePreviewHandle ObjTidePreview, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjTidePreview), Exists, ReadLocked, WriteLocked);
}

}  // namespace ModuleTidePreview

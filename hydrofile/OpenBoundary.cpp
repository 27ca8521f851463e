/*
 * Keeps the open-boundary fields of a grid up to date and lends them out under the module's locks.
 * Construction joins the time, bathymetry, map and, with the tide on, the gauges, triangulates the
 * gauge positions and fills the reference level. Modify_OpenBoundary then blends that reference
 * with the current gauge values, cell by cell, and takes the mean over the boundary points. The
 * instance carries the state between calls: the previous elevation, the reference level per gauge
 * and the list of gauges in the triangulation. A lent view must be given back before the next
 * Modify_OpenBoundary, which needs an idle instance.
 */
#include "hydrofile/OpenBoundary.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/NumericTools.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <cmath>
#include <span>
#include <optional>
#include <string>
#include <string_view>

namespace ModuleOpenBoundary {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace BAT = ModuleBathymetry;
namespace HM = ModuleHorizontalMap;
namespace GA = ModuleGauge;
namespace TR = ModuleTriangulation;
namespace TM = ModuleTime;

// ---------------------------------------------------------------------------
// Locks: the common texts, two trailing blanks after the both-flags line.

const LockTexts& OpenBoundaryLocks() {
    // Built once, on the first call, and kept until the program ends, so the reference returned
    // stays valid for the callers.
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleOpenBoundary", .Deassociate = "DeassociateAppOpenBoundary",
                                     .WriteUnlockTail = "  "});
        return t;
    }();
    return texts;
}

void Ready(OpenBoundaryHandle ObjOpenBoundary, int& ready) { ready = ReadyState(HeaderOf(ObjOpenBoundary)); }
// The tidra:: qualifier picks the two-argument functions, which also take this module's lock
// texts, over the wrappers of the same name defined here.
void Write_Lock(OpenBoundaryHandle o) { tidra::Write_Lock(HeaderOf(o), OpenBoundaryLocks()); }
void Write_Unlock(OpenBoundaryHandle o) { tidra::Write_Unlock(HeaderOf(o), OpenBoundaryLocks()); }
void Read_Lock(OpenBoundaryHandle o) { tidra::Read_Lock(HeaderOf(o), OpenBoundaryLocks()); }
void Read_Unlock(OpenBoundaryHandle o) { tidra::Read_Unlock(HeaderOf(o), OpenBoundaryLocks()); }

namespace {

constexpr std::string_view SecondGaugeIgnored = "Warning - Second gauge ignored";

std::string Text(std::string_view routine, std::string_view code) {
    return std::string(routine) + " - ModuleOpenBoundary - " + std::string(code);
}

// Being noreturn, it lets a function that returns a value end in a call to it, as AtGaugeCell
// does.
[[noreturn]] void Fatal(const std::string& text) {
    ED::ReportError(ED::FATAL, ED::INTERNAL, text);
    Stop(text);  // not reached: a fatal report stops
}

// The failure codes of the grid look-ups of one routine.
struct GridCodes {
    // Each look-up has its own code, so the stop text tells which grid quantity failed. The Unget
    // codes belong to giving the lines back.
    std::string_view Angle, Origin, XX, YY, UngetXX, UngetYY;
};

// Cell centres in the gauges' coordinates: the grid lines borrowed from the
// bathymetry, turned by the grid angle about the grid origin.
class CellCentres {
public:
    using LineView = Array1DView<const float>;

    // The two give-back actions capture this and read codes_ and routine_ later, so the object
    // must stay where it was built. The angle and origin are copied out; only the two grid lines
    // remain on loan.
    CellCentres(BAT::BathymetryHandle b, std::string_view routine, const GridCodes& codes)
        : routine_(routine),
          codes_(codes),
          xx_(HeaderOf(b), [this, b](LineView& v) { GiveBack(b, v, codes_.UngetXX); }),
          yy_(HeaderOf(b), [this, b](LineView& v) { GiveBack(b, v, codes_.UngetYY); }) {
        int stat = SUCCESS_;
        BAT::GetGridAngle(b, angle_, &stat);
        if (stat != SUCCESS_) Fatal(Text(routine_, codes_.Angle));
        BAT::GetGridOrigin(b, originX_, originY_, &stat);
        if (stat != SUCCESS_) Fatal(Text(routine_, codes_.Origin));
        xx_.Take([&](LineView& v) {
            BAT::GetGridXX(b, v, &stat);
            if (stat != SUCCESS_) Fatal(Text(routine_, codes_.XX));
        });
        yy_.Take([&](LineView& v) {
            BAT::GetGridYY(b, v, &stat);
            if (stat != SUCCESS_) Fatal(Text(routine_, codes_.YY));
        });
    }

    // Columns j run along XX and rows i along YY, and a cell lies between its own line and the
    // next. With XX(j) = 100 and XX(j + 1) = 120 the unturned x is 110. Both lines must exist,
    // which is why j + 1 and i + 1 are tested too; a cell outside stops with the code of the line
    // concerned.
    void Centre(int i, int j, float& x, float& y) const {
        if (!xx_->Contains(j) || !xx_->Contains(j + 1)) Fatal(Text(routine_, codes_.XX));
        if (!yy_->Contains(i) || !yy_->Contains(i + 1)) Fatal(Text(routine_, codes_.YY));
        x = ((*xx_)(j) + (*xx_)(j + 1)) / 2.0f;
        y = ((*yy_)(i) + (*yy_)(i + 1)) / 2.0f;
        // The mean of two grid lines is still in the grid's own axes. Without this turn the point
        // would not match the gauge positions used by the triangulation.
        ModuleNumericTools::RotateVector(originX_, originY_, angle_, x, y);
    }

    // XX, then YY, given back with their own failures.
    void Release() {
        xx_.GiveBack();
        yy_.GiveBack();
    }

private:
    // The code is passed in because one function serves both lines, which fail under different
    // codes.
    void GiveBack(BAT::BathymetryHandle b, LineView& v, std::string_view code) const {
        int stat = SUCCESS_;
        BAT::UngetBathymetry1D(b, v, &stat);
        if (stat != SUCCESS_) Fatal(Text(routine_, code));
    }

    // A view, not a copy: the text named by the caller must outlive this object. The callers here
    // pass constants.
    std::string_view routine_;
    GridCodes codes_;
    float angle_ = 0.0f, originX_ = 0.0f, originY_ = 0.0f;
    // Declared after routine_ and codes_, so these two loans are destroyed first, while the texts
    // their give-back actions use still exist.
    LentView<LineView> xx_;
    LentView<LineView> yy_;
};

// The open-boundary points, lent by the horizontal map for one routine.
class BoundaryPoints {
public:
    // The give-back action copies its two text views and the map handle, so it does not depend on
    // the constructor's arguments still being there.
    BoundaryPoints(HM::HorizontalMapHandle map, std::string_view routine, std::string_view takeCode,
                   std::string_view giveBackCode)
        : points_(HeaderOf(map), [map, routine, giveBackCode](HM::MapView& v) {
              int stat = SUCCESS_;
              HM::UngetHorizontalMap(map, v, &stat);
              if (stat != SUCCESS_) Fatal(Text(routine, giveBackCode));
          }) {
        points_.Take([&](HM::MapView& v) {
            int stat = SUCCESS_;
            HM::GetBoundaryPoints2D(map, v, &stat);
            if (stat != SUCCESS_) Fatal(Text(routine, takeCode));
        });
    }
    // The map marks an open-boundary point with 1; any other value counts as not open.
    bool At(int i, int j) const { return (*points_)(i, j) == 1; }
    void Release() { points_.GiveBack(); }

private:
    LentView<HM::MapView> points_;
};

int NumberOfGauges(const OpenBoundaryObject& ob, std::string_view routine, std::string_view code) {
    int n = 0, stat = SUCCESS_;
    GA::GetNGauges(ob.ObjGauge, n, &stat);
    if (stat != SUCCESS_) Fatal(Text(routine, code));
    return n;
}

// The tide of three gauges or more is interpolated over triangles of gauges:
// gauges of three positions or more on one straight line make none, and the
// stop names them and their file (gauges at one position are the
// triangulation's own stop).
void RefuseGaugesOnOneLine(const OpenBoundaryObject& ob, const std::vector<int>& gauges, std::span<const float> x,
                           std::span<const float> y, const std::string& stop) {
    // One or two gauges are never interpolated, so their layout does not matter.
    if (gauges.size() < 3) return;
    // Worked in double: the positions are floats, and the test below compares differences far
    // smaller than the coordinates.
    const double x0 = x[0], y0 = y[0];
    // The direction of the line: the gauge farthest from the first.
    double dx = 0.0, dy = 0.0;
    for (std::size_t n = 0; n < gauges.size(); ++n) {
        const double ex = x[n] - x0, ey = y[n] - y0;
        if (ex * ex + ey * ey > dx * dx + dy * dy) dx = ex, dy = ey;
    }
    // Kept squared, so the tests below need no square root. It is zero when all gauges share one
    // position.
    const double length2 = dx * dx + dy * dy;
    int between = 0;  // the gauges at neither end of that segment
    for (std::size_t n = 0; n < gauges.size(); ++n) {
        const double ex = x[n] - x0, ey = y[n] - y0;
        // Off the line by more than a millionth of its length.
        if (std::abs(dx * ey - dy * ex) > 1.0e-6 * length2) return;
        // The limit is squared as well: within a millionth of the length from either end counts as
        // that end. For (0,0), (10,0) and (5,0) the last gauge is 5 from both ends and is counted.
        // When the first gauge stands in the middle, the one beyond it on the other side is
        // counted instead, so a third position is still found.
        const bool atAnEnd = ex * ex + ey * ey <= 1.0e-12 * length2 ||
                             (ex - dx) * (ex - dx) + (ey - dy) * (ey - dy) <= 1.0e-12 * length2;
        if (!atAnEnd) ++between;
    }
    // With no gauge off the ends there are at most two distinct positions. That is the case of
    // coinciding gauges, which is left to the triangulation.
    if (length2 == 0.0 || between == 0) return;
    // The gauges form a linked list while the caller gives list positions, so the list is laid out
    // in order to be indexed.
    std::vector<const GA::TideGauge*> all;
    for (const GA::TideGauge* gauge = ob.ObjGauge->FirstGauge; gauge; gauge = gauge->Next) all.push_back(gauge);
    std::string names;
    for (std::size_t n = 0; n < gauges.size(); ++n) {
        const auto g = static_cast<std::size_t>(gauges[n]);
        // Joins the names as in "A, B and C". A position beyond the list adds an empty name
        // instead of reading past the end.
        names += (n == 0 ? "" : n + 1 == gauges.size() ? " and " : ", ") + (g < all.size() ? Trim(all[g]->NAME) : "");
    }
    const std::string why = "these gauges lie on one straight line: the tide between three gauges or more is "
                            "interpolated over triangles of gauges, which needs a gauge off that line (or give one or "
                            "two gauges)";
    platform::NoteSubject({.Keyword = "NAME", .File = TrimRight(ob.ObjGauge->FileName), .Value = names, .Why = why});
    ED::ReportError(ED::FATAL, ED::KEYWORD, stop);
    Stop(stop);  // not reached: a fatal report stops
}

// Builds the triangulation on the positions of the gauges listed.
void Triangulate(OpenBoundaryObject& ob, const std::vector<int>& gauges, std::string_view routine,
                 std::string_view code) {
    std::vector<float> x, y;
    x.reserve(gauges.size());
    y.reserve(gauges.size());
    // Point n of the triangulation is gauge gauges[n]. Values interpolated later must follow this
    // same order.
    for (int g : gauges) {
        x.push_back(ob.GaugeX[static_cast<std::size_t>(g)]);
        y.push_back(ob.GaugeY[static_cast<std::size_t>(g)]);
    }
    // The straight-line stop has its own code, the caller's with an "a" added: ERR16 becomes
    // ERR16a.
    RefuseGaugesOnOneLine(ob, gauges, x, y, Text(routine, std::string(code) + "a"));
    int stat = SUCCESS_;
    TR::ConstructInterpolation(ob.ObjTriangulation, ob.ObjTriangulation, static_cast<int>(gauges.size()), x, y, &stat);
    if (stat != SUCCESS_) Fatal(Text(routine, code));
    // Recorded only after success, so the list describes a triangulation that exists.
    ob.TriangulatedGauges = gauges;
}

// The values must match the triangulated gauges one for one and in the same order; the point (x,
// y) is in the gauges' coordinates, as given by CellCentres::Centre.
float Interpolate(const OpenBoundaryObject& ob, std::span<const float> values, float x, float y,
                  std::string_view routine, std::string_view code) {
    int stat = SUCCESS_;
    const float value =
        TR::InterPolation(ob.ObjTriangulation, static_cast<int>(values.size()), values, x, y, &stat);
    if (stat != SUCCESS_) Fatal(Text(routine, code));
    return value;
}

// The value of the first gauge at cell (i, j), or nothing when none stands
// there; any other answer stops.
template <class Lookup>
std::optional<float> AtGaugeCell(const OpenBoundaryObject& ob, int i, int j, Lookup&& lookup, std::string_view routine,
                                 std::string_view code) {
    float value = 0.0f;
    int stat = SUCCESS_;
    lookup(ob.ObjGauge, i, j, value, &stat);
    if (stat == SUCCESS_) return value;
    // No gauge in the cell is an ordinary answer, and the caller turns to interpolation.
    if (stat == GA::NO_GAUGE_ERR_) return std::nullopt;
    Fatal(Text(routine, code));
}

// Gives up the module's holds quietly while a stop unwinds a construction.
void DiscardQuietly(OpenBoundaryObject& ob) noexcept {
    // The holds are given up in the reverse of the order in which construction takes them, so the
    // time, taken first, goes last.
    ReleaseQuietly(ob.ObjTriangulation, [](TR::TriangulationHandle& h, int* s) { TR::KillTriangulation(h, s); });
    ReleaseQuietly(ob.ObjGauge, [](GA::GaugeHandle& h, int* s) { GA::KillGauge(h, s); });
    ReleaseQuietly(ob.ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
    ReleaseQuietly(ob.ObjBathymetry, [](BAT::BathymetryHandle& h, int* s) { BAT::DeassociateObjBathymetry(h, s); });
    ReleaseQuietly(ob.ObjTime, [](TM::ComputeTimeHandle& h, int* s) { TM::KillComputeTime(h, s); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void ConstructOpenBoundary(OpenBoundaryHandle& ObjOpenBoundary, OpenBoundaryHandle& OpenBoundaryID,
                           BAT::BathymetryHandle ObjBathymetry, HM::HorizontalMapHandle ObjHorizontalMap,
                           TM::ComputeTimeHandle ObjTime, bool Tide, float InitialElevation, float SlowStart,
                           int* STAT) {
    constexpr std::string_view R = "ConstructOpenBoundary";
    // Joining an existing instance ignores the remaining arguments: its tide option, levels and
    // slow start stay as first constructed.
    if (ObjOpenBoundary) {
        AssociateAppHolder(ObjOpenBoundary, OpenBoundaryID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    OpenBoundaryHandle ob = nullptr;
    AllocateOrStop(1, sizeof(OpenBoundaryObject), AllocationStop::Plain(Text(R, "ERR20")),
                   [&] { ob = new OpenBoundaryObject(); });
    // From here on a stop can unwind the construction. This action then gives up the holds taken
    // so far and deletes the half-built object.
    InstanceStart start(ob, ObjOpenBoundary, OpenBoundaryID, [](OpenBoundaryHandle& r) {
        DiscardQuietly(*r);
        delete r;
    });
    // The instance is write-locked as it is handed out and stays so until Finish, so it is not
    // idle while its fields are incomplete.
    start.HandOut([](OpenBoundaryHandle r) { Write_Lock(r); });

    int stat = SUCCESS_;
    TM::AssociateComputeTime(ObjTime, ob->ObjTime, &stat);
    if (stat != SUCCESS_) Stop(Text(R, "ERR16"));
    // This one moment serves both the horizontal map and InitialTime, from which the slow start is
    // counted.
    TM::DateTime now;
    TM::GetComputeCurrentTime(ob->ObjTime, now, &stat);
    if (stat != SUCCESS_) Stop(Text(R, "ERR17"));

    BAT::BathymetryHandle bathymetry = ObjBathymetry;
    if (!bathymetry) Stop(Text(R, "ERR01"));
    BAT::STARTBATIM(bathymetry, ob->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(Text(R, "ERR01"));
    // Size sets the bounds of the field arrays; WorkSize sets the cells the loops visit.
    BAT::GetGridSize(ob->ObjBathymetry, &ob->Size.ILB, &ob->Size.JLB, &ob->Size.IUB, &ob->Size.JUB,
                     &ob->WorkSize.ILB, &ob->WorkSize.JLB, &ob->WorkSize.IUB, &ob->WorkSize.JUB, &stat);
    if (stat != SUCCESS_) Stop(Text(R, "ERR07"));
    HM::HorizontalMapHandle map = ObjHorizontalMap;
    if (!map) Stop(Text(R, "ERR03"));
    HM::ConstructHorizontalMap(map, ob->ObjHorizontalMap, ob->ObjBathymetry, now, &stat);
    if (stat != SUCCESS_) Stop(Text(R, "ERR03"));

    ob->Tide = Tide;
    ob->InitialElevation = InitialElevation;
    ob->SlowStart = SlowStart;
    TM::AssignTime(ob->InitialTime, now);

    if (Tide) {
        GA::ConstructGauges(ob->ObjGauge, ob->ObjGauge, ob->ObjBathymetry, ob->ObjTime, &stat);
        if (stat != SUCCESS_) Stop(Text(R, "ERR04"));
        int n = 0;
        GA::GetNGauges(ob->ObjGauge, n, &stat);
        // A negative count must stop before the cast below, which would turn it into a huge
        // unsigned size.
        if (stat != SUCCESS_ || n < 0) Stop(Text(R, "ERR05"));
        const auto count = static_cast<std::size_t>(n);
        // One zeroed entry per gauge. With no gauges the arrays are empty, which is why the
        // readers test empty() before taking entry 0.
        auto gaugeArray = [&](std::vector<float>& a, std::string_view code) {
            AllocateOrStop(a, count, 0.0f, AllocationStop::Plain(Text(R, code)));
        };
        gaugeArray(ob->GaugeWaterLevel, "ERR06");
        gaugeArray(ob->GaugeX, "ERR06a");
        gaugeArray(ob->GaugeY, "ERR06b");
        gaugeArray(ob->GaugeRefLevel, "ERR06c");
        gaugeArray(ob->GaugeCovered, "ERR06d");
        gaugeArray(ob->GaugeVelU, "ERR06e");
        gaugeArray(ob->GaugeVelV, "ERR06f");
        // Fewer gauges need no triangles: the first one then serves the whole boundary, and GaugeX
        // and GaugeY stay zero.
        if (n >= 3) {
            GA::GetGaugeLocation(ob->ObjGauge, ob->GaugeX, ob->GaugeY, &stat);
            if (stat != SUCCESS_) Stop(Text(R, "ERR13"));
            // Construction triangulates all gauges, so with four the list is 0, 1, 2, 3.
            // Modify_OpenBoundary compares it with the covered gauges to decide whether this
            // triangulation can stay.
            std::vector<int> all(count);
            for (int g = 0; g < n; ++g) all[static_cast<std::size_t>(g)] = g;
            std::vector<float>& x = ob->GaugeX;
            std::vector<float>& y = ob->GaugeY;
            RefuseGaugesOnOneLine(*ob, all, x, y, Text(R, "ERR14a"));
            TR::ConstructInterpolation(ob->ObjTriangulation, ob->ObjTriangulation, n, x, y, &stat);
            if (stat != SUCCESS_) Stop(Text(R, "ERR14"));
            ob->TriangulatedGauges = std::move(all);
        }
    }

    const Bounds<2> b = BoundsOf(ob->Size);
    AllocateOrStop({
        AllocationRow(ob->ImposedElevation, b, 0.0f, AllocationStop::Plain(Text(R, "ERR15"))),
        AllocationRow(ob->OldImposedElevation, b, 0.0f, AllocationStop::Plain(Text(R, "ERR12"))),
        AllocationRow(ob->BoundaryVelocityU, b, 0.0f, AllocationStop::Plain(Text(R, "ERR15a"))),
        AllocationRow(ob->BoundaryVelocityV, b, 0.0f, AllocationStop::Plain(Text(R, "ERR15b"))),
    });

    // Comes after everything it reads: the sizes, the tide option, the initial elevation, the map
    // and, with three gauges or more, the triangulation.
    ComputeReferenceLevel(*ob);

    start.Finish([](OpenBoundaryHandle r) { Write_Unlock(r); });
    SetStat(STAT, SUCCESS_);
}

// Without a tide the level is the initial elevation everywhere. With one it comes from the gauges,
// as one value or interpolated per cell. The gauge levels fetched here stay in GaugeRefLevel,
// where Modify_OpenBoundary reads them without asking again.
void ComputeReferenceLevel(OpenBoundaryObject& ob) {
    constexpr std::string_view R = "ComputeReferenceLevel";
    AllocateOrStop(ob.BoundaryReferenceLevel, BoundsOf(ob.Size), 0.0f,
                   AllocationStop::Report(ED::INTERNAL, Text(R, "ERR01")));
    BoundaryPoints points(ob.ObjHorizontalMap, R, "ERR02", "ERR13");

    if (!ob.Tide) {
        // Fills the whole array, cells off the boundary included, whereas the tide branch sets
        // those of the work area to 0.
        ob.BoundaryReferenceLevel.Fill(ob.InitialElevation);
    } else {
        const int n = NumberOfGauges(ob, R, "ERR03");
        int stat = SUCCESS_;
        GA::GetReferenceLevels(ob.ObjGauge, ob.GaugeRefLevel, &stat);
        if (stat != SUCCESS_) Fatal(Text(R, "ERR04"));
        const Size2D& w = ob.WorkSize;
        if (n < 3) {
            if (n == 2) WriteLine(SecondGaugeIgnored);
            // With the tide on but no gauge in the list, the reference level is 0.
            const float first = ob.GaugeRefLevel.empty() ? 0.0f : ob.GaugeRefLevel[0];
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    ob.BoundaryReferenceLevel(i, j) = points.At(i, j) ? first : 0.0f;
        } else {
            CellCentres cells(ob.ObjBathymetry, R,
                              {.Angle = "ERR05", .Origin = "ERR06", .XX = "ERR07", .YY = "ERR08", .UngetXX = "ERR11",
                               .UngetYY = "ERR12"});
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    float& ref = ob.BoundaryReferenceLevel(i, j);
                    if (!points.At(i, j)) {
                        ref = 0.0f;
                        continue;
                    }
                    // A gauge standing in the cell gives its own level; interpolation serves the
                    // other boundary cells.
                    if (auto own = AtGaugeCell(ob, i, j, GA::GetIJReferenceLevel, R, "ERR09")) {
                        ref = *own;
                        continue;
                    }
                    float x = 0.0f, y = 0.0f;
                    cells.Centre(i, j, x, y);
                    // All gauges in list order, which matches the triangulation because
                    // construction has just built it on all of them.
                    ref = Interpolate(ob, ob.GaugeRefLevel, x, y, R, "ERR10");
                }
            cells.Release();
        }
    }
    points.Release();
}

// ---------------------------------------------------------------------------
// Modify.

void Modify_OpenBoundary(OpenBoundaryHandle ObjOpenBoundary, const TM::DateTime& Time, int* STAT) {
    constexpr std::string_view R = "Modify_OpenBoundary";
    // Enter sets the status itself when the instance is not idle, so nothing is touched on that
    // return.
    if (!Enter(Gate::Modify, HeaderOf(ObjOpenBoundary), STAT)) return;
    OpenBoundaryObject& ob = *ObjOpenBoundary;
    ScopedWriteLock lock(HeaderOf(ObjOpenBoundary), OpenBoundaryLocks());

    // Must come before the loops below overwrite the elevation, or the previous level would be
    // lost.
    ob.OldImposedElevation = ob.ImposedElevation;
    BoundaryPoints points(ob.ObjHorizontalMap, R, "ERR01", "ERR29");
    const Size2D& w = ob.WorkSize;

    if (ob.Tide) {
        // The slow-start factor.
        float r = 1.0f;
        if (ob.SlowStart > 0.0f) {
            const double e = TM::TimeMinusTime(Time, ob.InitialTime);
            // Grows linearly with the seconds since InitialTime and stays 1 once SlowStart has
            // passed. With a slow start of 3600 s, 900 s gives r = 0.25.
            if (e < static_cast<double>(ob.SlowStart)) r = static_cast<float>(e / static_cast<double>(ob.SlowStart));
        }

        const int n = NumberOfGauges(ob, R, "ERR02");
        int stat = SUCCESS_;
        // Refreshes level, covered flag and both velocities of the gauges for this time. The
        // look-ups by cell further down come after it.
        GA::GaugeLevel(ob.ObjGauge, ob.GaugeWaterLevel, ob.GaugeCovered, Time, std::span<float>(ob.GaugeVelU),
                       std::span<float>(ob.GaugeVelV), &stat);
        if (stat != SUCCESS_) Fatal(Text(R, "ERR03"));

        if (n < 3) {
            if (n == 2) ED::ReportError(ED::WARNING, ED::INTERNAL, SecondGaugeIgnored);
            const float level = ob.GaugeWaterLevel.empty() ? 0.0f : ob.GaugeWaterLevel[0];
            const float ref = ob.GaugeRefLevel.empty() ? 0.0f : ob.GaugeRefLevel[0];
            const float u = ob.GaugeVelU.empty() ? 0.0f : ob.GaugeVelU[0];
            const float v = ob.GaugeVelV.empty() ? 0.0f : ob.GaugeVelV[0];
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const bool open = points.At(i, j);
                    // With r = 0.25, a reference of 2.0 and a gauge level of 3.0 the result is
                    // 0.75 * 2.0 + 0.25 * 3.0 = 2.25. The velocities have no reference value, so
                    // they grow from zero: 0.4 becomes 0.1.
                    ob.ImposedElevation(i, j) = open ? (1.0f - r) * ref + r * level : 0.0f;
                    ob.BoundaryVelocityU(i, j) = open ? r * u : 0.0f;
                    ob.BoundaryVelocityV(i, j) = open ? r * v : 0.0f;
                }
        } else {
            CellCentres cells(ob.ObjBathymetry, R,
                              {.Angle = "ERR04", .Origin = "ERR05", .XX = "ERR06", .YY = "ERR07", .UngetXX = "ERR27",
                               .UngetYY = "ERR28"});
            // The covered gauges: a flag of 1 or more.
            std::vector<int> covered;
            // Positions are collected in ascending order. Flags 1, 0, 1, 1 give the list 0, 2, 3.
            for (int g = 0; g < n && static_cast<std::size_t>(g) < ob.GaugeCovered.size(); ++g)
                if (ob.GaugeCovered[static_cast<std::size_t>(g)] >= 1.0f) covered.push_back(g);
            const auto m = covered.size();
            // Three points are the fewest that make a triangle, so the step cannot go on with
            // less.
            if (m < 3) Fatal(Text(R, "ERR08"));

            std::vector<float> level, ref, velU, velV;
            auto workArray = [&](std::vector<float>& a, std::string_view code) {
                AllocateOrStop(a, m, 0.0f, AllocationStop::Report(ED::INTERNAL, Text(R, code)));
            };
            workArray(level, "ERR09");
            workArray(ref, "ERR10");
            workArray(velU, "ERR11");
            workArray(velV, "ERR12");
            // Packs the values of the covered gauges together, entry c belonging to gauge
            // covered[c]. With gauges 0, 2, 3 covered, level[1] is the level of gauge 2. This is
            // the order the triangulation uses.
            for (std::size_t c = 0; c < m; ++c) {
                const auto g = static_cast<std::size_t>(covered[c]);
                level[c] = ob.GaugeWaterLevel[g];
                ref[c] = ob.GaugeRefLevel[g];
                velU[c] = ob.GaugeVelU[g];
                velV[c] = ob.GaugeVelV[g];
            }

            // The triangulation holds exactly the covered gauges.
            if (covered != ob.TriangulatedGauges) {
                if (ob.ObjTriangulation) {
                    TR::KillTriangulation(ob.ObjTriangulation, &stat);
                    if (stat != SUCCESS_) Fatal(Text(R, "ERR15"));
                }
                // Emptied before the rebuild, so that a stop in Triangulate does not leave a list
                // naming a triangulation already killed.
                ob.TriangulatedGauges.clear();
                Triangulate(ob, covered, R, "ERR16");
            }

            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    if (!points.At(i, j)) {
                        ob.ImposedElevation(i, j) = 0.0f;
                        ob.BoundaryVelocityU(i, j) = 0.0f;
                        ob.BoundaryVelocityV(i, j) = 0.0f;
                        continue;
                    }
                    float x = 0.0f, y = 0.0f;
                    cells.Centre(i, j, x, y);
                    // Level and reference are looked up separately, each falling back to
                    // interpolation on its own when no gauge stands in the cell.
                    std::optional<float> l = AtGaugeCell(ob, i, j, GA::GetIJGaugeValue, R, "ERR17");
                    if (!l) l = Interpolate(ob, level, x, y, R, "ERR18");
                    std::optional<float> rf = AtGaugeCell(ob, i, j, GA::GetIJReferenceLevel, R, "ERR19");
                    if (!rf) rf = Interpolate(ob, ref, x, y, R, "ERR20");
                    ob.ImposedElevation(i, j) = (1.0f - r) * *rf + r * *l;
                    // The velocities have no look-up by cell, so they are interpolated even where
                    // a gauge stands.
                    ob.BoundaryVelocityU(i, j) = r * Interpolate(ob, velU, x, y, R, "ERR18");
                    ob.BoundaryVelocityV(i, j) = r * Interpolate(ob, velV, x, y, R, "ERR18");
                }
            cells.Release();
        }
    }

    // The mean level over the open-boundary points.
    double sum = 0.0;
    int count = 0;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (points.At(i, j)) {
                sum += ob.ImposedElevation(i, j);
                ++count;
            }
    // A grid without open-boundary points gets 0 instead of a division by zero.
    ob.MeanLevel = count > 0 ? static_cast<float>(sum / count) : 0.0f;

    // The points go back to the map before the instance is unlocked, and success is reported after
    // both.
    points.Release();
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Accessors.

namespace {
using Field = Array2D<float> OpenBoundaryObject::*;
// The member pointer selects the array, so the lending accessors share one gate and one lock step.
// The view looks at the instance's own array, and the read lock taken with it keeps
// Modify_OpenBoundary out until the view is returned.
void Lend(OpenBoundaryHandle o, View2D& view, Field field, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(o), STAT, [&] {
        Read_Lock(o);
        view = View2D(o->*field);
    });
}
}  // namespace

void GetImposedElevation(OpenBoundaryHandle o, View2D& ImposedElevation, int* STAT) {
    Lend(o, ImposedElevation, &OpenBoundaryObject::ImposedElevation, STAT);
}

void GetOpenBoundaryFieldB(OpenBoundaryHandle o, View2D& OldImposedElevation, int* STAT) {
    Lend(o, OldImposedElevation, &OpenBoundaryObject::OldImposedElevation, STAT);
}

void GetOpenBoundaryFieldC(OpenBoundaryHandle o, View2D& BoundaryReferenceLevel, int* STAT) {
    Lend(o, BoundaryReferenceLevel, &OpenBoundaryObject::BoundaryReferenceLevel, STAT);
}

void GetImposedDirectionalField(OpenBoundaryHandle o, View2D& Field, int Direction, int* STAT) {
    // The gate comes before the direction test, so an instance that cannot be read answers with
    // its Ready code even when the direction is unknown. Lend passes the gate again for itself.
    if (!Enter(Gate::Accessor, HeaderOf(o), STAT)) return;
    if (Direction == DirectionX)
        Lend(o, Field, &OpenBoundaryObject::BoundaryVelocityU, STAT);
    else if (Direction == DirectionY)
        Lend(o, Field, &OpenBoundaryObject::BoundaryVelocityV, STAT);
    else
        SetStat(STAT, UNDEFINED_ERR_);
}

void GetDirectionCodes(OpenBoundaryHandle o, int* XCode, int* YCode, int* STAT) {
    CopyUnderReadLock(HeaderOf(o), OpenBoundaryLocks(), STAT,
                      [&] { HandOutCodes({{XCode, DirectionX}, {YCode, DirectionY}}); });
}

void GetImposedWaveOption(OpenBoundaryHandle o, bool& Value, int* STAT) {
    CopyUnderReadLock(HeaderOf(o), OpenBoundaryLocks(), STAT, [&] { Value = o->Tide; });
}

void GetBoundaryMeanLevel(OpenBoundaryHandle o, float& Value, int* STAT) {
    // The number is copied out within the call, so no loan is left to give back.
    Gated(Gate::Accessor, HeaderOf(o), STAT, [&] { Value = o->MeanLevel; });
}

void UngetOpenBoundary2D(OpenBoundaryHandle o, View2D& View, int* STAT) {
    // Gives back a view from any of the lending accessors, whichever array it shows.
    GiveBackView(HeaderOf(o), View, STAT, OpenBoundaryLocks());
}

void GetOpenBoundaryStatus(OpenBoundaryHandle o, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(o), Exists, ReadLocked, WriteLocked);
}

// ---------------------------------------------------------------------------
// Holders.

void KillOpenBoundary(OpenBoundaryHandle& ObjOpenBoundary, int* STAT) {
    constexpr std::string_view R = "KillOpenBoundary";
    // This action is the destruction itself, run for the last holder. The modules joined in
    // construction are given up first, while their handles can still be read from the object, and
    // the object is deleted at the end.
    KillHolder(ObjOpenBoundary, OpenBoundaryLocks(), STAT, [&](OpenBoundaryHandle& o) {
        Write_Lock(o);
        o->Header.Users = 0;
        int stat = SUCCESS_;
        TM::KillComputeTime(o->ObjTime, &stat);
        if (stat != SUCCESS_) Stop(Text(R, "ERR01"));
        BAT::DeassociateObjBathymetry(o->ObjBathymetry, &stat);
        if (stat != SUCCESS_) Stop(Text(R, "ERR02"));
        HM::KillHorizontalMap(o->ObjHorizontalMap, &stat);
        if (stat != SUCCESS_) Stop(Text(R, "ERR03"));
        // Gauges and triangulation are taken only with the tide on; the triangulation also needs
        // three gauges, so its handle can be null here.
        if (o->Tide) {
            if (o->ObjGauge) {
                GA::KillGauge(o->ObjGauge, &stat);
                if (stat != SUCCESS_)
                    Stop("Error calling KillGauge. Subroutine KillOpenBoundary; Module ModuleOpenBoundary. ERR05");
            }
            if (o->ObjTriangulation) TR::KillTriangulation(o->ObjTriangulation, &stat);
        }
        delete o;
    });
}

void AssociateOpenBoundary(OpenBoundaryHandle ObjOpenBoundary, OpenBoundaryHandle& NewObjOpenBoundary) {
    AssociateAppHolder(ObjOpenBoundary, NewObjOpenBoundary);
}

void DeassociateAppOpenBoundary(OpenBoundaryHandle& ObjOpenBoundary) {
    // Giving up an empty handle does nothing.
    if (!ObjOpenBoundary) return;
    DeassociateHolder(ObjOpenBoundary, OpenBoundaryLocks());
}

}  // namespace ModuleOpenBoundary

// ModuleStatistic: accumulating a field, layer averages and writing the
// statistics to the HDF4 output.
#include "hdf/Statistic.h"

#include "foundation/Allocate.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/StopWatch.h"
#include "foundation/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace ModuleStatistic {

using tidra::Bounds;

namespace {

// Builds a text such as "WriteValuesToFile - ModuleStatistic - ERR01" and hands it to tidra::Stop.
// The callers put no return behind a call of Fail, so they count on Stop not coming back.
void Fail(std::string_view Routine, std::string_view Code) {
    std::string text(Routine);
    text += " - ModuleStatistic - ";
    text += Code;
    tidra::Stop(text);
}

// Starts and stops the stop-watch entry of the updates when timing is on.
class Timed {
public:
    // Being an object, the timer also covers the early returns of an update that finds its
    // statistic not ready. The two names must match those in the destructor, or the entry started
    // here would stay open.
    Timed() {
        if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StartWatch("ModuleStatistic", "ModifyStatistic");
    }
    ~Timed() {
        if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StopWatch("ModuleStatistic", "ModifyStatistic");
    }
    // A copy would stop the same stop-watch entry a second time when it is destroyed.
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;
};

// Holds the statistic's write lock and the lent arrays for one update; while
// a stop unwinds, the lenders' read locks are dropped quietly.
class UpdateFrame {
public:
    // The member lock_ is built before the body runs, so the statistic is locked for writing
    // before any lender is locked for reading. If lending throws, the destructor of this
    // half-built object does not run, which is why the catch block has to drop the read locks
    // already taken; lock_ is a finished member and is destroyed by the language.
    explicit UpdateFrame(StatisticObject& s) : s_(s), lock_(s.Header, StatisticLocks()) {
        try {
            ReadLockExternalVar(s_);
        } catch (...) {
            DropLent();
            throw;
        }
    }
    // Releasing may stop with an exception, and a destructor is noexcept by default, which would
    // end the program instead; hence noexcept(false).
    ~UpdateFrame() noexcept(false) {
        // A second exception thrown during unwinding would terminate the program, so this path
        // takes the quiet release and leaves lock_ to its own destructor.
        if (tidra::Unwinding()) {
            DropLent();
            return;
        }
        // The normal end gives the lent arrays back first and the write lock last, the reverse of
        // the order in which they were taken.
        ReadUnLockExternalVar(s_);
        lock_.Release();
    }
    UpdateFrame(const UpdateFrame&) = delete;
    UpdateFrame& operator=(const UpdateFrame&) = delete;

private:
    // A view that is not null is taken as the sign that its lender's read lock is held, so a
    // lending that broke off halfway drops just the locks it got. Clearing the views afterwards
    // keeps a later call from dropping the same lock twice.
    void DropLent() noexcept {
        if (!s_.WaterPoints3D.IsNull()) tidra::DropReadLockQuietly(tidra::HeaderOf(s_.ObjMap));
        if (!s_.WaterPoints2D.IsNull()) tidra::DropReadLockQuietly(tidra::HeaderOf(s_.ObjHorizontalMap));
        if (!s_.LayerThickness.IsNull()) tidra::DropReadLockQuietly(tidra::HeaderOf(s_.ObjGeometry));
        s_.WaterPoints3D.Clear();
        s_.WaterPoints2D.Clear();
        s_.LayerThickness.Clear();
    }
    StatisticObject& s_;
    tidra::ScopedWriteLock lock_;
};

// Seconds from b to a, positive when a is the later instant. The callers skip their update when
// the result is zero or negative.
float Seconds(const ModuleTime::DateTime& a, const ModuleTime::DateTime& b) {
    return static_cast<float>(ModuleTime::TimeMinusTime(a, b));
}

// Brings one cell's running values forward by a sample v that counts for dt seconds, where run is
// the time already averaged. Example: average 2 and square 4 over 10 s, then v = 5 for 5 s, give
// average (2*10 + 5*5)/15 = 3, square (4*10 + 25*5)/15 = 11 and deviation sqrt(11 - 9) = 1.41. The
// sum dt + run must be above zero, which the callers ensure by leaving on dt <= 0.
void AddValue(float& minimum, float& maximum, float& average, float& square, float& deviation, float v, float dt,
              float run) {
    if (v < minimum) minimum = v;
    if (v > maximum) maximum = v;
    // With run = 0 the old average has no weight and the result is v itself, so the first sample
    // of a period needs no case of its own.
    average = (average * run + dt * v) / (dt + run);
    square = (square * run + v * v * dt) / (dt + run);
    // The mean square minus the squared mean cannot be negative in exact arithmetic, but float
    // rounding can leave a tiny negative number for a constant series. The absolute value keeps
    // the root from becoming NaN.
    deviation = std::sqrt(std::fabs(square - average * average));
}

// Selects both the roll-over test and the set of data sets that a roll-over writes. Global has no
// roll-over and accumulates through the whole run.
enum class KindOf { Global, Daily, Monthly };

// The day (month) test: true when the period of the previous update is over.
bool PeriodOver(KindOf which, const ModuleTime::DateTime& now, const ModuleTime::DateTime& last) {
    float y1 = 0, m1 = 0, d1 = 0, y0 = 0, m0 = 0, d0 = 0;
    // The parts of the date come back as floats and are cut to whole numbers before they are
    // compared.
    ModuleTime::ExtractDate(now, &y1, &m1, &d1);
    ModuleTime::ExtractDate(last, &y0, &m0, &d0);
    // The year is compared too, so January of one year and January of the next are different
    // months.
    const bool sameMonth = static_cast<int>(y1) == static_cast<int>(y0) && static_cast<int>(m1) == static_cast<int>(m0);
    if (which == KindOf::Monthly) return !sameMonth;
    // The day number counts only within the same month: from 3 January to 3 February the day is
    // equal, yet the period is over.
    return !(sameMonth && static_cast<int>(d1) == static_cast<int>(d0));
}

// The tail of a kind after its cells were updated; restart(...) copies the
// field into the kind's arrays at a roll-over.
template <class Restart>
void KindTail(StatisticObject& s, StatisticKind& kind, KindOf which, float dt, Restart&& restart) {
    // The test compares the new time with the previous update, so it has to come before
    // LastCalculation is moved on at the end. The cells were updated before this point, so the
    // sample that crosses midnight is part of the day being closed, weighted with its full dt.
    if (which == KindOf::Global || !PeriodOver(which, s.CurrentTime, kind.LastCalculation)) {
        kind.RunPeriod += dt;
    } else {
        // The day's (month's) statistics use the room the file kept for them;
        // an output that takes no call stops as the write's first call would.
        int stat = tidra::UNDEFINED_ERR_;
        // Begin and end enclose the write, and both must report success. The status is preset to
        // UNDEFINED_ERR_ before each call, so a call that leaves it untouched is not taken for a
        // success.
        ModuleHDFOutput::HDFBeginKeptOutput(s.ObjHDF, &stat);
        if (stat != tidra::SUCCESS_) Fail("WriteValuesToFile", "ERR01");
        // Just the kind that rolled over is selected; the global values and the classification
        // wait for a write of their own.
        WriteValuesToFile(s, false, which == KindOf::Daily, which == KindOf::Monthly, false);
        stat = tidra::UNDEFINED_ERR_;
        ModuleHDFOutput::HDFEndKeptOutput(s.ObjHDF, &stat);
        if (stat != tidra::SUCCESS_) Fail("WriteValuesToFile", "ERR14a");
        // Restarting overwrites the arrays that were just written, so it must follow the write.
        restart();
        // A run period of zero gives the restart value no weight in the next average and mean
        // square. It still counts for the minimum and maximum, because AddValue compares against
        // what the arrays hold.
        kind.RunPeriod = 0.0f;
    }
    kind.LastCalculation = s.CurrentTime;
}

// Updates the water cells of one kind and then lets KindTail either extend the period or write and
// restart it. The limits klb and kub are the model's layers for a 3D statistic and 1 to the number
// of defined layers for a layer statistic; mask must belong to the same numbering.
void ModifyKind3D(StatisticObject& s, StatisticKind& kind, KindOf which, Array3DView<const float> field,
                  Array3DView<const int> mask, int klb, int kub) {
    const float dt = Seconds(s.CurrentTime, kind.LastCalculation);
    // A second call at the same instant has dt = 0 and changes nothing, neither the cells nor
    // LastCalculation, so the next later call still spans the whole interval.
    if (dt <= 0.0f) return;
    const tidra::Size3D& w = s.WorkSize;
    for (int k = klb; k <= kub; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (mask(i, j, k) == 1)
                    AddValue(kind.Minimum(i, j, k), kind.Maximum(i, j, k), kind.Average(i, j, k),
                             kind.SquareAverage(i, j, k), kind.StandardDeviation(i, j, k), field(i, j, k), dt,
                             kind.RunPeriod);
    KindTail(s, kind, which, dt, [&] {
        // The restart runs over the full bounds of the arrays, wider than the WorkSize loop above
        // where the arrays have border cells, and it ignores the mask. No cell keeps a value of
        // the closed period.
        const auto& b = kind.Minimum.GetBounds();
        for (int k = b.Lower[2]; k <= b.Upper[2]; ++k)
            for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
                for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) {
                    // The kind's arrays may reach beyond the field. Such a cell takes -LargeReal,
                    // the fill value that WriteValuesToFile declares to the output.
                    const float v = field.Contains(i, j, k) ? field(i, j, k) : -LargeReal;
                    kind.Minimum(i, j, k) = v;
                    kind.Maximum(i, j, k) = v;
                    kind.Average(i, j, k) = v;
                    // The mean square starts as the square of the mean, which agrees with the
                    // deviation of zero set below.
                    kind.SquareAverage(i, j, k) = v * v;
                    kind.StandardDeviation(i, j, k) = 0.0f;
                }
    });
}

// The horizontal twin of ModifyKind3D. It takes its mask from s.WaterPoints2D, which is lent only
// while an UpdateFrame is alive, so it must be called inside one.
void ModifyKind2D(StatisticObject& s, StatisticKind& kind, KindOf which, Array2DView<const float> field) {
    const float dt = Seconds(s.CurrentTime, kind.LastCalculation);
    if (dt <= 0.0f) return;
    const tidra::Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (s.WaterPoints2D(i, j) == 1)
                AddValue(kind.Minimum2D(i, j), kind.Maximum2D(i, j), kind.Average2D(i, j), kind.SquareAverage2D(i, j),
                         kind.StandardDeviation2D(i, j), field(i, j), dt, kind.RunPeriod);
    KindTail(s, kind, which, dt, [&] {
        // Unlike the 3D restart there is no Contains test, so the field must cover the full bounds
        // of Minimum2D.
        const auto& b = kind.Minimum2D.GetBounds();
        for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
            for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) {
                const float v = field(i, j);
                kind.Minimum2D(i, j) = v;
                kind.Maximum2D(i, j) = v;
                kind.Average2D(i, j) = v;
                kind.SquareAverage2D(i, j) = v * v;
                kind.StandardDeviation2D(i, j) = 0.0f;
            }
    });
}

// The first class n with lower <= v < upper, or 0.
int ClassOf(const StatisticClasses& c, float v) {
    // The lower limit belongs to the class and the upper one does not. With classes 0 to 1 and 1
    // to 2, the value 1 falls in class 2 and the value 2 in none, which gives 0. Where classes
    // overlap, the lower number wins.
    for (int n = 1; n <= c.NumberOfClasses; ++n)
        if (c.Classes(n, 1) <= v && v < c.Classes(n, 2)) return n;
    return 0;
}

// Keeps, per cell and class, the share of time the field spent in that class. There is no
// roll-over: the shares run over the whole accumulated RunPeriod.
void ModifyClassification3D(StatisticObject& s, Array3DView<const float> field, Array3DView<const int> mask, int klb,
                            int kub) {
    StatisticClasses& c = s.Classification;
    const float dt = Seconds(s.CurrentTime, c.LastCalculation);
    if (dt <= 0.0f) return;
    const tidra::Size3D& w = s.WorkSize;
    for (int k = klb; k <= kub; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (mask(i, j, k) == 1) {
                    // A value outside the classes gives held = 0, which matches no n. The shares
                    // of all classes then shrink, so they may add up to less than 1.
                    const int held = ClassOf(c, field(i, j, k));
                    for (int n = 1; n <= c.NumberOfClasses; ++n) {
                        float& f = c.Frequency(i, j, k, n);
                        // Example: a share of 0.5 after 100 s becomes (0.5*100 + 100)/200 = 0.75
                        // if the next 100 s fall in the class, and 0.25 if they do not.
                        f = (f * c.RunPeriod + dt * (n == held ? 1.0f : 0.0f)) / (dt + c.RunPeriod);
                    }
                }
    // The period grows after the loops because each cell must be weighted with the same old
    // RunPeriod.
    c.RunPeriod += dt;
    c.LastCalculation = s.CurrentTime;
}

// Works like the 3D form on Frequency2D, with the lent horizontal water points as mask. It keeps
// the same RunPeriod and LastCalculation fields, since an object has one method and so uses one of
// the two forms.
void ModifyClassification2D(StatisticObject& s, Array2DView<const float> field) {
    StatisticClasses& c = s.Classification;
    const float dt = Seconds(s.CurrentTime, c.LastCalculation);
    if (dt <= 0.0f) return;
    const tidra::Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (s.WaterPoints2D(i, j) == 1) {
                const int held = ClassOf(c, field(i, j));
                for (int n = 1; n <= c.NumberOfClasses; ++n) {
                    float& f = c.Frequency2D(i, j, n);
                    // The class that holds the value gets the weight dt, the others get zero, and
                    // each is divided by the longer period.
                    f = (f * c.RunPeriod + dt * (n == held ? 1.0f : 0.0f)) / (dt + c.RunPeriod);
                }
            }
    c.RunPeriod += dt;
    c.LastCalculation = s.CurrentTime;
}

// Each kind has its own LastCalculation and RunPeriod and works out its own time step, so
// switching one off does not disturb the others. A roll-over writes its data sets from within this
// call.
void ModifyStatistic3D(StatisticObject& s, Array3DView<const float> field, Array3DView<const int> mask, int klb,
                       int kub) {
    if (s.Global.ON) ModifyKind3D(s, s.Global, KindOf::Global, field, mask, klb, kub);
    if (s.Daily.ON) ModifyKind3D(s, s.Daily, KindOf::Daily, field, mask, klb, kub);
    if (s.Monthly.ON) ModifyKind3D(s, s.Monthly, KindOf::Monthly, field, mask, klb, kub);
    if (s.Classification.ON) ModifyClassification3D(s, field, mask, klb, kub);
}

void ModifyStatistic2D(StatisticObject& s, Array2DView<const float> field) {
    if (s.Global.ON) ModifyKind2D(s, s.Global, KindOf::Global, field);
    if (s.Daily.ON) ModifyKind2D(s, s.Daily, KindOf::Daily, field);
    if (s.Monthly.ON) ModifyKind2D(s, s.Monthly, KindOf::Monthly, field);
    if (s.Classification.ON) ModifyClassification2D(s, field);
}

// Drops the vertical limits of a size, border cells included when it is given Size rather than
// WorkSize.
Bounds<2> Size2DBounds(const tidra::Size3D& s) { return Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}; }

}  // namespace

// ---------------------------------------------------------------------------
// Updates.

void ModifyStatistic(int StatisticID, Array2DView<const float> Value2D, Array3DView<const float> Value3D, int* STAT) {
    // Declared first, so that it is destroyed last and the measured time includes the release of
    // the locks.
    Timed timed;
    const int ready = Ready(StatisticID);
    // The object is looked up after this test; a statistic that is not idle has its state handed
    // back to the caller and is left untouched.
    if (ready != tidra::IDLE_) {
        tidra::SetStat(STAT, ready);
        return;
    }
    StatisticObject& s = LocateObjStatistic(StatisticID);
    // Stays the answer when the method and the given arrays do not fit together, in which case
    // nothing is accumulated.
    int status = tidra::UNDEFINED_ERR_;
    {
        // The inner block ends the frame before the status is set. A release that throws therefore
        // leaves the caller without a success.
        UpdateFrame frame(s);
        // The bounds must equal those of Size exactly, lower limits included, because the loops
        // index the field with the model's own indices.
        const bool has3D = !Value3D.IsNull() && Value3D.GetBounds() == tidra::BoundsOf(s.Size);
        const bool has2D = !Value2D.IsNull() && Value2D.GetBounds() == Size2DBounds(s.Size);
        if (s.Method == Value2DStat2D && has2D) {
            // The caller's array is kept in the object only for the length of the update; clearing
            // it afterwards leaves no view of memory the caller may free.
            s.Value2D = Value2D;
            ModifyStatistic2D(s, Value2D);
            s.Value2D.Clear();
            status = tidra::SUCCESS_;
        } else if (s.Method == Value3DStat3D && has3D) {
            s.Value3D = Value3D;
            ModifyStatistic3D(s, s.Value3D, s.WaterPoints3D, s.WorkSize.KLB, s.WorkSize.KUB);
            s.Value3D.Clear();
            status = tidra::SUCCESS_;
        } else if (s.Method == Value3DStatLayers && has3D) {
            // Value3D only has to fit here. What is accumulated is Layers.Value, so
            // ModifyStatisticLayer must have filled the layers with the fields of this instant
            // beforehand.
            ModifyStatistic3D(s, s.Layers.Value, s.Layers.WaterPoints, 1, s.Layers.Number);
            status = tidra::SUCCESS_;
        }
    }
    tidra::SetStat(STAT, status);
}

namespace {

// Averages each column between two depths, weighted with the part of each cell that lies in the
// range. Example: range 1 to 4, cells from the top 2 thick with values 10, 20 and 30. The overlaps
// are 1, 2 and 0, and the result is (1*10 + 2*20)/3 = 16.67.
void ModifyLayerByDepth(StatisticObject& s, Array3DView<const float> field, int n) {
    StatisticLayers& L = s.Layers;
    const tidra::Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const float dmin = L.MinDepthField(i, j, n);
            const float dmax = L.MaxDepthField(i, j, n);
            int& wp = L.WaterPoints(i, j, n);
            float& value = L.Value(i, j, n);
            // A column without a water cell in the range ends with mask 0, so the statistic leaves
            // it out.
            wp = 0;
            value = 0.0f;
            float top = 0.0f, sum = 0.0f;
            for (int k = w.KUB; k >= w.KLB; --k) {
                // A cell that is not water adds no thickness either: the depth is counted through
                // the water cells from the top down.
                if (s.WaterPoints3D(i, j, k) != 1) continue;
                const float bottom = top + s.LayerThickness(i, j, k);
                // Both comparisons include equality, so a range of a single depth still finds its
                // cell.
                if (top <= dmax && bottom >= dmin) {
                    wp = 1;
                    const float dz = std::min(bottom, dmax) - std::max(top, dmin);
                    // Without any overlap so far the weighted mean would be 0/0, so the cell value
                    // is taken as it is. For a range 3 to 3 and cells 2 thick, the second cell
                    // gives dz = 0 and supplies the result. A value taken this way has weight zero
                    // and drops out once a cell with real overlap follows.
                    if (sum + dz <= 0.0f)
                        value = field(i, j, k);
                    else
                        value = (sum * value + dz * field(i, j, k)) / (sum + dz);
                    sum += dz;
                }
                top = bottom;
            }
        }
}

// Averages each column over a range of layer numbers, weighted with the full cell thickness.
// Example: thicknesses 1 and 3 with values 10 and 20 give (10 + 60)/4 = 17.5.
void ModifyLayerByNumbers(StatisticObject& s, Array3DView<const float> field, int n) {
    StatisticLayers& L = s.Layers;
    const tidra::Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (s.WaterPoints3D(i, j, w.KUB) != 1) continue;
            int& wp = L.WaterPoints(i, j, n);
            float& value = L.Value(i, j, n);
            wp = 0;
            value = 0.0f;
            float sum = 0.0f;
            // The limits are stored as floats, cut to whole numbers and held within the vertical
            // WorkSize. With layers 1 to 10, a range of 8 to 12 is averaged over 8 to 10; a range
            // that ends up empty leaves the mask at 0.
            const int upper = std::min(static_cast<int>(L.MaxLayerField(i, j, n)), w.KUB);
            const int lower = std::max(static_cast<int>(L.MinLayerField(i, j, n)), w.KLB);
            for (int k = upper; k >= lower; --k) {
                if (s.WaterPoints3D(i, j, k) != 1) continue;
                wp = 1;
                const float dz = s.LayerThickness(i, j, k);
                // A range of cells without thickness takes the cell value.
                if (sum + dz <= 0.0f)
                    value = field(i, j, k);
                else
                    value = (sum * value + field(i, j, k) * dz) / (sum + dz);
                sum += dz;
            }
        }
}

// True when every value of the layer map over the horizontal WorkSize lies
// within the vertical WorkSize.
bool LayersInside(const StatisticObject& s, Array2DView<const int> map) {
    // The border cells outside WorkSize are not examined, although the maps are copied over the
    // whole Size, because the averaging reads the limits only inside WorkSize.
    const tidra::Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (map(i, j) < w.KLB || map(i, j) > w.KUB) return false;
    return true;
}

}  // namespace

// Prepares layer n of Layers.Value and Layers.WaterPoints from the full 3D field. It does not
// advance the statistics; that is left to ModifyStatistic once the layers are filled.
void ModifyStatisticLayer(int StatisticID, Array3DView<const float> Value3D, int n, Array2DView<const float> MinDepth,
                          Array2DView<const float> MaxDepth, Array2DView<const int> UpperLayer,
                          Array2DView<const int> LowerLayer, int* STAT) {
    Timed timed;
    const int ready = Ready(StatisticID);
    if (ready != tidra::IDLE_) {
        tidra::SetStat(STAT, ready);
        return;
    }
    StatisticObject& s = LocateObjStatistic(StatisticID);
    int status = tidra::UNDEFINED_ERR_;
    {
        UpdateFrame frame(s);
        StatisticLayers& L = s.Layers;
        const Bounds<2> plane = Size2DBounds(s.Size);
        // A null map is allowed and means that the limits stored earlier stay in force.
        auto mapFits = [&](const auto& map) { return map.IsNull() || map.GetBounds() == plane; };
        // The range of n is tested here because the following statements index Definition and the
        // limit fields with it.
        bool accepted = s.Method == Value3DStatLayers && n >= 1 && n <= L.Number && !Value3D.IsNull() &&
                        Value3D.GetBounds() == tidra::BoundsOf(s.Size) && mapFits(MinDepth) && mapFits(MaxDepth) &&
                        mapFits(UpperLayer) && mapFits(LowerLayer);
        // Layer maps are examined before anything is copied, so a refused call leaves the stored
        // limits as they were.
        if (accepted && L.Definition(n) == Layer)
            accepted = (UpperLayer.IsNull() || LayersInside(s, UpperLayer)) &&
                       (LowerLayer.IsNull() || LayersInside(s, LowerLayer));
        if (accepted) {
            auto copy = [&](Array3D<float>& target, const auto& map) {
                if (map.IsNull()) return;
                for (int j = s.Size.JLB; j <= s.Size.JUB; ++j)
                    for (int i = s.Size.ILB; i <= s.Size.IUB; ++i) target(i, j, n) = static_cast<float>(map(i, j));
            };
            // Only the two maps that belong to the layer's definition are copied; the other two
            // need to have the right bounds but are not read.
            if (L.Definition(n) == Depth) {
                copy(L.MinDepthField, MinDepth);
                copy(L.MaxDepthField, MaxDepth);
                ModifyLayerByDepth(s, Value3D, n);
            } else if (L.Definition(n) == Layer) {
                copy(L.MaxLayerField, UpperLayer);
                copy(L.MinLayerField, LowerLayer);
                ModifyLayerByNumbers(s, Value3D, n);
            }
            status = tidra::SUCCESS_;
        }
    }
    tidra::SetStat(STAT, status);
}

// ---------------------------------------------------------------------------
// Writing.

namespace {

std::string NumberText(float value) { return tidra::Trim(tidra::ListReal4(value)); }

// Ties one output group to the 3D and 2D member that holds its values and to the error codes of
// its calls, so that one loop in WriteKind serves all quantities.
struct QuantityRow {
    const char* Group;
    Array3D<float> StatisticKind::*Field3D;
    Array2D<float> StatisticKind::*Field2D;
    const char* ParameterError;
    const char* Write3DError;
    const char* Write2DError;
};

// The outer index is 0 for global, 1 for daily and 2 for monthly. WriteValuesToFile,
// StatisticRunOutput and StatisticEndOutput rely on that order.
constexpr std::array<std::array<QuantityRow, 4>, 3> Quantities{{
    {{{"Minimum", &StatisticKind::Minimum, &StatisticKind::Minimum2D, "ERR02", "ERR03", "ERR03a"},
      {"Maximum", &StatisticKind::Maximum, &StatisticKind::Maximum2D, "ERR04", "ERR05", "ERR05a"},
      {"Average", &StatisticKind::Average, &StatisticKind::Average2D, "ERR05b", "ERR06", "ERR06a"},
      {"StandardDeviation", &StatisticKind::StandardDeviation, &StatisticKind::StandardDeviation2D, "ERR05c",
       "ERR06b", "ERR06c"}}},
    {{{"DailyMinimum", &StatisticKind::Minimum, &StatisticKind::Minimum2D, "ERR07", "ERR08", "ERR08a"},
      {"DailyMaximum", &StatisticKind::Maximum, &StatisticKind::Maximum2D, "ERR09", "ERR10", "ERR10a"},
      {"DailyAverage", &StatisticKind::Average, &StatisticKind::Average2D, "ERR11", "ERR12", "ERR12a"},
      {"DailyStandardDeviation", &StatisticKind::StandardDeviation, &StatisticKind::StandardDeviation2D, "ERR11a",
       "ERR12b", "ERR12c"}}},
    {{{"MonthlyMinimum", &StatisticKind::Minimum, &StatisticKind::Minimum2D, "ERR13", "ERR14", "ERR14a"},
      {"MonthlyMaximum", &StatisticKind::Maximum, &StatisticKind::Maximum2D, "ERR15", "ERR16", "ERR16a"},
      {"MonthlyAverage", &StatisticKind::Average, &StatisticKind::Average2D, "ERR17", "ERR18", "ERR18a"},
      {"MonthlyStandardDeviation", &StatisticKind::StandardDeviation, &StatisticKind::StandardDeviation2D, "ERR17a",
       "ERR18b", "ERR18c"}}},
}};

constexpr std::string_view Routine = "WriteValuesToFile";

// A field as the file holds it: a cell that no sample reached (land) holds
// the fill value, not the start of a running minimum.
template <class T, int Rank>
const tidra::BoundedArray<T, Rank>& Written(const tidra::BoundedArray<T, Rank>& field,
                                            tidra::BoundedArray<T, Rank>& copy) {
    // Without an unreached cell the field itself is returned and nothing is allocated. Otherwise
    // the result refers to the caller's copy, which must outlive it.
    if (std::find(field.begin(), field.end(), LargeReal) == field.end()) return field;
    tidra::AllocateOrStop(copy, field.GetBounds(), -LargeReal,
                          tidra::AllocationStop::Plain("WriteValuesToFile - ModuleStatistic - ERR23"));
    // The replacement goes into a copy because the running array still needs LargeReal as the
    // start of its minimum at the next update.
    std::replace_copy(field.begin(), field.end(), copy.begin(), LargeReal, -LargeReal);
    return copy;
}

// Writes the four quantities of one kind under one data set name, each in its own group. Any call
// that does not succeed stops with the code of its row.
void WriteKind(StatisticObject& s, StatisticKind& kind, const std::array<QuantityRow, 4>& rows,
               const std::string& dataSetName) {
    for (const QuantityRow& row : rows) {
        int stat = tidra::UNDEFINED_ERR_;
        ModuleHDFOutput::SetHDFOutputParameters(s.ObjHDF, {.VGroupName = row.Group, .DataSetName = dataSetName},
                                                &stat);
        if (stat != tidra::SUCCESS_) Fail(Routine, row.ParameterError);
        if (s.Method == Value3DStat3D || s.Method == Value3DStatLayers) {
            stat = tidra::UNDEFINED_ERR_;
            Array3D<float> copy;
            ModuleHDFOutput::HDFWriteScalar3D(s.ObjHDF, Written(kind.*(row.Field3D), copy), &stat);
            if (stat != tidra::SUCCESS_) Fail(Routine, row.Write3DError);
        } else if (s.Method == Value2DStat2D) {
            stat = tidra::UNDEFINED_ERR_;
            Array2D<float> copy;
            ModuleHDFOutput::HDFWriteScalar2D(s.ObjHDF, Written(kind.*(row.Field2D), copy), &stat);
            if (stat != tidra::SUCCESS_) Fail(Routine, row.Write2DError);
        }
    }
    // Counted up after all four writes, so they share one number: after a data set ending in _3
    // the next period writes _4.
    ++kind.OutputNumber;
}

// The percentile class of one cell from its class fractions.
template <class Fraction>
float PercentileClass(const StatisticClasses& c, Fraction&& fraction) {
    // Returns the last class whose cumulative percentage does not exceed the percentile, and at
    // least 1. Example: fractions 0.3, 0.3 and 0.4 accumulate to 30, 60 and 100; a percentile of
    // 90 gives class 2, and one of 20 gives class 1.
    float value = 1.0f, cumulative = 0.0f;
    for (int n = 1; n <= c.NumberOfClasses; ++n) {
        cumulative += 100.0f * fraction(n);
        if (cumulative > c.Percentile) break;
        value = static_cast<float>(n);
    }
    return value;
}

// Used by the writer and by StatisticEndOutput, so the planned group and the written one have the
// same name.
std::string ClassificationGroup(const StatisticObject& s) { return tidra::TrimRight(s.Name) + "_Classification"; }

// Writes one data set of percentages per class and then one with the percentile class. One work
// array serves them all, filled anew before each write.
void WriteClassification(StatisticObject& s, int klb, int kub) {
    StatisticClasses& c = s.Classification;
    const tidra::Size3D& w = s.WorkSize;
    const std::string group = ClassificationGroup(s);
    const bool threeD = s.Method == Value3DStat3D || s.Method == Value3DStatLayers;
    const bool twoD = s.Method == Value2DStat2D;
    const tidra::AllocationStop fail = tidra::AllocationStop::Plain("WriteValuesToFile - ModuleStatistic - ERR23");
    Array3D<float> work3D;
    Array2D<float> work2D;
    if (threeD) tidra::AllocateOrStop(work3D, Bounds<3>{{w.ILB, w.JLB, klb}, {w.IUB, w.JUB, kub}}, 0.0f, fail);
    if (twoD) tidra::AllocateOrStop(work2D, Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, 0.0f, fail);
    // A class or percentile data set that cannot be written stops like the kinds do.
    auto write = [&](const std::string& name, const char* parameterError, const char* writeError) {
        // The lambda sends whatever the work array holds at that moment, so each call has to
        // follow its filling loop.
        int stat = tidra::UNDEFINED_ERR_;
        ModuleHDFOutput::SetHDFOutputParameters(s.ObjHDF, {.VGroupName = group, .DataSetName = name}, &stat);
        if (stat != tidra::SUCCESS_) Fail(Routine, parameterError);
        if (!threeD && !twoD) return;
        stat = tidra::UNDEFINED_ERR_;
        if (threeD) ModuleHDFOutput::HDFWriteScalar3D(s.ObjHDF, work3D, &stat);
        if (twoD) ModuleHDFOutput::HDFWriteScalar2D(s.ObjHDF, work2D, &stat);
        if (stat != tidra::SUCCESS_) Fail(Routine, writeError);
    };
    for (int n = 1; n <= c.NumberOfClasses; ++n) {
        if (threeD)
            for (int k = klb; k <= kub; ++k)
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i) work3D(i, j, k) = 100.0f * c.Frequency(i, j, k, n);
        if (twoD)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) work2D(i, j) = 100.0f * c.Frequency2D(i, j, n);
        write(NumberText(c.Classes(n, 1)) + "_" + NumberText(c.Classes(n, 2)), "ERR19", "ERR20");
    }
    if (threeD)
        for (int k = klb; k <= kub; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    work3D(i, j, k) = PercentileClass(c, [&](int n) { return c.Frequency(i, j, k, n); });
    if (twoD)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                work2D(i, j) = PercentileClass(c, [&](int n) { return c.Frequency2D(i, j, n); });
    write("Percentil_" + NumberText(c.Percentile) + "_Class", "ERR21", "ERR22");
}

// The vertical limits of the written fields: the layer definitions by layers.
std::array<int, 2> WrittenLayers(const StatisticObject& s) {
    if (s.Method == Value3DStatLayers) return {1, s.Layers.Number};
    return {s.WorkSize.KLB, s.WorkSize.KUB};
}

// The rank of the written fields (0 for a method that writes none) and their extents.
int WrittenRank(const StatisticObject& s) {
    if (s.Method == Value2DStat2D) return 2;
    return s.Method == Value3DStat3D || s.Method == Value3DStatLayers ? 3 : 0;
}

// The number of cells in each direction. A WorkSize of 1 to 10 by 1 to 20 with layers 1 to 5 gives
// 10, 20, 5, and for a 2D statistic 10, 20, 0.
std::array<int, 3> WrittenEdges(const StatisticObject& s) {
    const tidra::Size3D& w = s.WorkSize;
    const auto [klb, kub] = WrittenLayers(s);
    return {w.IUB - w.ILB + 1, w.JUB - w.JLB + 1, WrittenRank(s) == 3 ? kub - klb + 1 : 0};
}

// Days from 1 March of year 0 to the date, in the proleptic Gregorian calendar.
long long DayNumber(const ModuleTime::DateTime& t) {
    float year = 0.0f, month = 0.0f, day = 0.0f;
    ModuleTime::ExtractDate(t, &year, &month, &day);
    long long y = static_cast<long long>(year);
    const long long m = static_cast<long long>(month);
    const long long d = static_cast<long long>(day);
    // January and February are counted to the year before, which puts the leap day at the end of
    // the counted year.
    y -= m <= 2 ? 1 : 0;
    // Integer division cuts toward zero, so negative years are shifted first to get the 400-year
    // block below: year -1 gives -400/400 = -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    // Months run from March = 0. 1 March gives 2/5 = 0 and 1 April gives (153 + 2)/5 = 31, the
    // length of March.
    const long long dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}

long long MonthNumber(const ModuleTime::DateTime& t) {
    float year = 0.0f, month = 0.0f;
    ModuleTime::ExtractDate(t, &year, &month);
    // Consecutive months differ by 1 across the turn of the year too: December 2023 gives 24288
    // and January 2024 gives 24289.
    return static_cast<long long>(year) * 12 + static_cast<long long>(month);
}

}  // namespace

// Lists the data sets that roll-overs may still write during the run, four per day or month
// change. It depends on the LastCalculation of each kind, so the answer shrinks as the run goes
// on.
std::vector<ModuleHDFOutput::HDFPlannedDataSet> StatisticRunOutput(int StatisticID) {
    const StatisticObject& s = LocateObjStatistic(StatisticID);
    std::vector<ModuleHDFOutput::HDFPlannedDataSet> planned;
    const int rank = WrittenRank(s);
    if (rank == 0) return planned;
    const std::array<int, 3> edges = WrittenEdges(s);
    // More writes than a file holds data sets tell no more: the count stops there.
    auto add = [&](const StatisticKind& kind, const std::array<QuantityRow, 4>& rows, long long changes) {
        if (!kind.ON) return;
        // An end time before the last update gives a negative count, which becomes zero.
        changes = std::clamp<long long>(changes, 0, ModuleHDFOutput::MaxFileDataSets);
        for (long long n = 0; n < changes; ++n)
            for (const QuantityRow& row : rows) planned.push_back({row.Group, rank, edges});
    };
    // Days (months) whose end the updates from the last one to the end of the run can reach.
    add(s.Daily, Quantities[1], DayNumber(s.EndTime) - DayNumber(s.Daily.LastCalculation));
    add(s.Monthly, Quantities[2], MonthNumber(s.EndTime) - MonthNumber(s.Monthly.LastCalculation));
    return planned;
}

// Lists what one write of all kinds and the classification needs, whatever the time.
std::vector<ModuleHDFOutput::HDFPlannedDataSet> StatisticEndOutput(int StatisticID) {
    const StatisticObject& s = LocateObjStatistic(StatisticID);
    std::vector<ModuleHDFOutput::HDFPlannedDataSet> planned;
    const int rank = WrittenRank(s);
    if (rank == 0) return planned;
    const std::array<int, 3> edges = WrittenEdges(s);
    // In the order of the outer index of Quantities, which is used below for both.
    const StatisticKind* kinds[] = {&s.Global, &s.Daily, &s.Monthly};
    for (std::size_t n = 0; n < Quantities.size(); ++n)
        if (kinds[n]->ON)
            for (const QuantityRow& row : Quantities[n]) planned.push_back({row.Group, rank, edges});
    // The loop starts at 0 and includes NumberOfClasses, which gives one entry per class and one
    // more for the percentile data set.
    if (s.Classification.ON)
        for (int n = 0; n <= s.Classification.NumberOfClasses; ++n)
            planned.push_back({ClassificationGroup(s), rank, edges});
    return planned;
}

// A kind is written when the caller asks for it and it is switched on. KindTail asks for one kind
// at a roll-over.
void WriteValuesToFile(StatisticObject& s, bool Global, bool Daily, bool Monthly, bool Classification) {
    const tidra::Size3D& w = s.WorkSize;
    const auto [klb, kub] = WrittenLayers(s);
    int code = 0;
    ModuleHDFOutput::GetHDFConstants(&code);
    int stat = tidra::UNDEFINED_ERR_;
    // The index window, data type and fill value apply to the writes that follow, so they are set
    // before any group or name.
    ModuleHDFOutput::SetHDFOutputParameters(s.ObjHDF,
                                            {.DataCode = code,
                                             .FillValue = -LargeReal,
                                             .ILB = w.ILB,
                                             .IUB = w.IUB,
                                             .JLB = w.JLB,
                                             .JUB = w.JUB,
                                             .KLB = klb,
                                             .KUB = kub},
                                            &stat);
    if (stat != tidra::SUCCESS_) Fail(Routine, "ERR01");
    const std::string name = tidra::TrimRight(s.Name);
    if (Global && s.Global.ON) WriteKind(s, s.Global, Quantities[0], name);
    // The number goes into the name because daily and monthly results are written repeatedly,
    // while the global ones use the plain name.
    if (Daily && s.Daily.ON) WriteKind(s, s.Daily, Quantities[1], name + "_" + std::to_string(s.Daily.OutputNumber));
    if (Monthly && s.Monthly.ON)
        WriteKind(s, s.Monthly, Quantities[2], name + "_" + std::to_string(s.Monthly.OutputNumber));
    if (Classification && s.Classification.ON) WriteClassification(s, klb, kub);
    stat = tidra::UNDEFINED_ERR_;
    // A layer statistic has set the vertical window to its own layer numbers; the model's layers
    // are put back for whatever uses the output next.
    ModuleHDFOutput::SetHDFOutputParameters(s.ObjHDF, {.KLB = w.KLB, .KUB = w.KUB}, &stat);
    if (stat != tidra::SUCCESS_) Fail(Routine, "ERR14a");
}

}  // namespace ModuleStatistic

// Accumulating statistics, their layer averages and what is written to the
// HDF4 result file.
#include "StatisticFixture.h"
#include "HDFOutputTestReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Exercises the statistics of a small model grid from the first sample to the data sets read back
// from statistic.hdf. A test builds an instance from keyword text, moves the clock, feeds uniform
// or layered fields, and checks either the live arrays or the written file. Time is what drives
// the results: a sample is weighted by the time since the last update, and a change of day or
// month writes the finished period and restarts it. The file is read after Kill, which adds the
// last output. Several tests also count read locks on the map and the geometry, so that refused or
// stopped calls are seen to return what they borrowed.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace MS = ModuleStatistic;

using ModuleStatisticUpdate = StatisticTest;
using ModuleStatisticWrite = StatisticTest;
using ModuleStatisticLayers = StatisticTest;

// Day and hour come first because the tests vary them most; with the defaults, At(1, 23) is 1 June
// 2003, 23:00. The order handed on to Date is year, month, day, hour.
ModuleTime::DateTime At(int d, int h, int mo = 6, int y = 2003) { return Date(y, mo, d, h); }

// A data set read back: its dimensions (slowest first: I, J, then K) and values.
struct Written {
    std::vector<int> Dims;
    std::vector<float> Values;
    // Element (i, j, k) of a window starting at 1 in every dimension.
    float operator()(int i, int j, int k = 1) const {
        // Row-major offset with the last dimension running fastest. With Dims {2, 2, 3}, element
        // (2, 2, 3) goes 1, then 1 * 2 + 1 = 3, then 3 * 3 + 2 = 11, the last of 12 values. With
        // two dimensions the loop ends before k is used.
        std::size_t at = 0;
        const int idx[3] = {i, j, k};
        for (std::size_t d = 0; d < Dims.size(); ++d) at = at * Dims[d] + (idx[d] - 1);
        // An index past the end, or an empty result from a failed lookup, gives -1, so the
        // caller's comparison fails without reading outside the vector. Expected values should
        // therefore not be -1.
        return at < Values.size() ? Values[at] : -1.0f;
    }
};

// Opens the file anew for each lookup, so it sees whatever has been written by then. A missing
// group or data set is recorded as a non-fatal failure and an empty result is returned, which lets
// the remaining checks of the test run.
Written Values(const std::string& group, const std::string& name) {
    hdf4::File file("statistic.hdf");
    const auto g = file.FindGroup(group);
    EXPECT_TRUE(g.has_value()) << group;
    if (!g) return {};
    for (const auto& d : file.DataSetsOf(*g))
        if (d.Name == name) return {d.Dims, d.Values};
    ADD_FAILURE() << "no data set " << name << " in " << group;
    return {};
}

// Lists the data sets of a group in file order. Unlike Values, it treats a missing group as an
// empty list and records no failure, so a test can use it to check that nothing was written.
std::vector<std::string> Names(const std::string& group) {
    hdf4::File file("statistic.hdf");
    std::vector<std::string> names;
    if (const auto g = file.FindGroup(group))
        for (const auto& d : file.DataSetsOf(*g)) names.push_back(d.Name);
    return names;
}

// ---------------------------------------------------------------------------
// Accumulation.

TEST_F(ModuleStatisticUpdate, RunningMinimumMaximumAverageAndDeviation) {
    // Construct returns a reference to the instance number; S(id) looks up the instance itself,
    // and g stays bound to its live statistics through the updates below.
    int& id = Construct("GLOBAL_STATISTIC : 1\n");
    MS::StatisticKind& g = S(id).Global;
    SetClock(At(1, 1));
    Modify3D(id, 5.0f);
    EXPECT_EQ(g.Minimum(1, 1, 3), 5.0f);
    EXPECT_EQ(g.Maximum(1, 1, 1), 5.0f);
    EXPECT_EQ(g.Average(1, 2, 2), 5.0f);
    EXPECT_EQ(g.SquareAverage(1, 1, 3), 25.0f);
    EXPECT_EQ(g.StandardDeviation(1, 1, 3), 0.0f);
    EXPECT_EQ(g.RunPeriod, 3600.0f);
    EXPECT_EQ(g.Minimum(1, 2, 1), 9.9e15f);   // below the column's bottom
    EXPECT_EQ(g.Average(2, 2, 3), -9.9e15f);  // land
    // No time has passed since the last update, so the sample has no weight: neither the extremes
    // nor the period may move.
    Modify3D(id, 7.0f);  // same clock time: ignored
    EXPECT_EQ(g.Maximum(1, 1, 3), 5.0f);
    EXPECT_EQ(g.RunPeriod, 3600.0f);
    SetClock(At(1, 2));
    Modify3D(id, 1.0f);
    EXPECT_EQ(g.Minimum(1, 1, 3), 1.0f);
    EXPECT_EQ(g.Maximum(1, 1, 3), 5.0f);
    // Two samples of one hour each: the average is (5 + 1) / 2 = 3 and the average square (25 + 1)
    // / 2 = 13, so the deviation is the root of 13 - 9, which is 2.
    EXPECT_FLOAT_EQ(g.Average(1, 1, 3), 3.0f);
    EXPECT_FLOAT_EQ(g.StandardDeviation(1, 1, 3), 2.0f);
    EXPECT_EQ(g.RunPeriod, 7200.0f);
}

TEST_F(ModuleStatisticUpdate, DayRollOverWritesTheFinishedDayAndRestarts) {
    SetClock(At(1, 22));
    int& id = Construct("DAILY_STATISTIC : 1\n");
    MS::StatisticKind& d = S(id).Daily;
    SetClock(At(1, 23));
    Modify3D(id, 1.0f);
    // This sample crosses midnight. It still counts for the finished day, over the two hours since
    // 23:00, and it is also the starting value of the new day.
    SetClock(At(2, 1));
    Modify3D(id, 3.0f);
    // The first output has been written and the number already points at the next one. The new day
    // starts with a period of 0 but with the sample 3 in its arrays, so its square average is 9
    // and its deviation 0.
    EXPECT_EQ(d.OutputNumber, 2);
    EXPECT_EQ(d.RunPeriod, 0.0f);
    EXPECT_EQ(d.Minimum(1, 1, 3), 3.0f);
    EXPECT_EQ(d.Average(1, 1, 3), 3.0f);
    EXPECT_EQ(d.SquareAverage(1, 1, 3), 9.0f);
    EXPECT_EQ(d.StandardDeviation(1, 1, 3), 0.0f);
    EXPECT_EQ(d.Maximum(2, 2, 3), 3.0f);  // the whole array restarts
    // Writes the second, unfinished day as temperature_2. The checks through d come before this,
    // since d refers into the instance.
    Kill(id);
    // One hour at 1 and two hours at 3: (1 * 1 + 2 * 3) / 3 = 7 / 3.
    EXPECT_NEAR(Values("DailyAverage", "temperature_1")(1, 1, 3), 7.0f / 3.0f, 1e-5f);
    EXPECT_EQ(Values("DailyMinimum", "temperature_1")(1, 1, 3), 1.0f);
    // Land that no sample reached holds the fill value, not the start of the minimum.
    EXPECT_EQ(Values("DailyMinimum", "temperature_1")(2, 2, 3), -9.9e15f);
    // The group's recorded maximum is 3, the minimum of the second day. The 9.9e15 that a minimum
    // starts from must not show up in it.
    EXPECT_EQ(hdf4::File("statistic.hdf").FindGroup("DailyMinimum")->Find("Maximum")->Reals.at(0), 3.0f);
    EXPECT_EQ(Values("DailyMaximum", "temperature_1")(1, 1, 3), 3.0f);
    EXPECT_EQ(Values("DailyAverage", "temperature_2")(1, 1, 3), 3.0f);
    EXPECT_EQ(Names("DailyStandardDeviation"), (std::vector<std::string>{"temperature_1", "temperature_2"}));
    // The global statistic was not asked for, so its group stays without data sets.
    EXPECT_TRUE(Names("Minimum").empty());
}

TEST_F(ModuleStatisticUpdate, FailedRollOverWriteStopsAndGivesBackWhatWasLent) {
    int& id = Construct("DAILY_STATISTIC : 1\n");
    SetClock(At(2, 1));
    // Setting the lock by hand makes the output refuse the write that the change of day sets off
    // inside Modify3D.
    S(id).ObjHDF->Header.ReadLock = true;
    EXPECT_STOP(Modify3D(id, 1.0f), "WriteValuesToFile - ModuleStatistic - ERR01");
    S(id).ObjHDF->Header.ReadLock = false;
    // The stop leaves the update halfway, yet the instance must be idle again and the three
    // objects it reads from must have no reader left; otherwise later calls would find them
    // locked.
    EXPECT_EQ(MS::Ready(id), IDLE_);
    EXPECT_EQ(map->Header.Readers, 0);
    EXPECT_EQ(map->ObjGeometry->Header.Readers, 0);
    EXPECT_EQ(map->ObjHorizontalMap->Header.Readers, 0);
}

TEST_F(ModuleStatisticUpdate, RollOverComparesTheWholeDate) {
    SetClock(At(5, 0));
    int& daily = Construct("DAILY_STATISTIC : 1\n", "daily");
    SetClock(At(5, 12));
    Modify3D(daily, 1.0f);
    // The day number is 5 both times. Comparing the day alone would miss the change and go on
    // accumulating over two months.
    SetClock(At(5, 12, 7));  // the 5th of the next month
    Modify3D(daily, 2.0f);
    EXPECT_EQ(S(daily).Daily.OutputNumber, 2);
    int& monthly = Construct("MONTHLY_STATISTIC : 1\n", "monthly");
    // Built in July 2003 and updated in July 2004: the month number is equal, so the year has to
    // take part in the comparison as well.
    SetClock(At(5, 12, 7, 2004));  // the same month of the next year
    Modify3D(monthly, 2.0f);
    EXPECT_EQ(S(monthly).Monthly.OutputNumber, 2);
    EXPECT_EQ(S(monthly).Monthly.RunPeriod, 0.0f);
}

TEST_F(ModuleStatisticUpdate, ClassSharesOfTime) {
    // A class takes in its lower limit and leaves out its upper one: 10 falls in the second class,
    // and 20 in neither. The shares are still taken over the whole time, so after the third hour
    // each class has 1/3 and the two add up to 2/3.
    int& id = Construct("<BeginClass>\n0 10\n10 20\n<EndClass>\n");
    const MS::StatisticClasses& c = S(id).Classification;
    const struct {
        float V;
        float First, Second;
    } steps[] = {{10.0f, 0.0f, 1.0f}, {5.0f, 0.5f, 0.5f}, {20.0f, 1.0f / 3, 1.0f / 3}};
    for (int h = 1; const auto& step : steps) {
        // Advances one hour per step, so the three samples weigh the same.
        SetClock(At(1, h++));
        Modify3D(id, step.V);
        EXPECT_FLOAT_EQ(c.Frequency(1, 1, 3, 1), step.First) << step.V;
        EXPECT_FLOAT_EQ(c.Frequency(1, 1, 3, 2), step.Second) << step.V;
    }
    EXPECT_EQ(c.Frequency(2, 2, 3, 1), 0.0f);  // land
    // The value 7 lies in both 0 to 10 and 5 to 15. The first matching class takes the whole time
    // and the later one gets nothing, so the order of the definitions matters.
    int& overlap = Construct("METHOD_STATISTIC : 3\n<BeginClass>\n0 10\n5 15\n<EndClass>\n", "overlap");
    SetClock(At(1, 5));
    Modify2D(overlap, 7.0f);
    EXPECT_EQ(S(overlap).Classification.Frequency2D(2, 1, 1), 1.0f);
    EXPECT_EQ(S(overlap).Classification.Frequency2D(2, 1, 2), 0.0f);
}

TEST_F(ModuleStatisticUpdate, StatusOfUpdatesWithoutTheirField) {
    // The three instances differ in the field they need: cells takes a 3D field, plane a 2D one,
    // and layers a 3D one as well. Each is first given an update without it, which must answer
    // -99.
    int& cells = Construct("GLOBAL_STATISTIC : 1\n");
    int& plane = Construct("METHOD_STATISTIC : 3\nGLOBAL_STATISTIC : 1\n", "plane");
    int& layers = Construct("METHOD_STATISTIC : 2\nGLOBAL_STATISTIC : 1\n<beginlayer>\n<endlayer>\n", "layers");
    SetClock(At(1, 1));
    Modify2D(cells, 1.0f, -99);
    Modify3D(plane, 1.0f, -99);
    int stat = 0;
    MS::ModifyStatistic(layers, {}, {}, &stat);
    EXPECT_EQ(stat, -99);
    // A 3D field is present here, but its bounds are not those of the map, and that is refused in
    // the same way as a missing field.
    const Array3D<float> wrong(Bounds<3>{{1, 1, 1}, {2, 2, 3}}, 1.0f);
    MS::ModifyStatistic(cells, {}, wrong, &stat);
    EXPECT_EQ(stat, -99);
    // The refused updates left the accumulated time at 0, although the clock had moved on.
    EXPECT_EQ(S(cells).Global.RunPeriod, 0.0f);
    Modify2D(plane, 4.0f);
    EXPECT_EQ(S(plane).Global.Average2D(1, 2), 4.0f);
    EXPECT_EQ(S(plane).Global.Average2D(2, 2), -9.9e15f);
    // Every lent array went back.
    EXPECT_EQ(map->Header.Readers, 0);
    EXPECT_EQ(map->ObjGeometry->Header.Readers, 0);
    EXPECT_EQ(map->ObjHorizontalMap->Header.Readers, 0);
    // A write-locked instance answers 8, and the number 0, which belongs to no instance, answers
    // 1.
    S(plane).Header.WriteLock = true;
    Modify2D(plane, 4.0f, 8);
    S(plane).Header.WriteLock = false;
    int none = 0;
    Modify2D(none, 4.0f, 1);
}

// ---------------------------------------------------------------------------
// Writing.

TEST_F(ModuleStatisticWrite, ClassPercentagesAndPercentileClass) {
    int& id = Construct("GLOBAL_STATISTIC : 1\n<BeginClass>\n10 20\n20 30\n30 40\n<EndClass>\n");
    MS::StatisticClasses& c = S(id).Classification;
    // The shares are set directly, one row per layer k and one column per class, so the written
    // results do not depend on any accumulation.
    const float shares[3][3] = {{0.0f, 0.0f, 0.0f}, {0.95f, 0.05f, 0.0f}, {0.5f, 0.3f, 0.2f}};
    for (int k = 1; k <= 3; ++k)
        for (int n = 1; n <= 3; ++n) c.Frequency(1, 1, k, n) = shares[k - 1][n - 1];
    Kill(id);
    EXPECT_EQ(Names("temperature_Classification"),
              (std::vector<std::string>{"10.00000_20.00000", "20.00000_30.00000", "30.00000_40.00000",
                                        "Percentil_90.00000_Class"}));
    const Written percentile = Values("temperature_Classification", "Percentil_90.00000_Class");
    EXPECT_EQ(percentile.Dims, (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(percentile(1, 1, 1), 3.0f);  // all shares 0
    EXPECT_EQ(percentile(1, 1, 2), 1.0f);  // 95 > 90 at once
    EXPECT_EQ(percentile(1, 1, 3), 2.0f);  // 50, 80, then 100
    // Shares are kept as fractions and written as percentages: 0.3 becomes 30.
    EXPECT_FLOAT_EQ(Values("temperature_Classification", "20.00000_30.00000")(1, 1, 3), 30.0f);
    // The whole run's statistic is written under the plain name; the number suffix belongs to the
    // daily outputs seen earlier.
    EXPECT_EQ(Names("Minimum"), (std::vector<std::string>{"temperature"}));
}

TEST_F(ModuleStatisticWrite, PercentileOfAHundredAndAnEmptyClassBlock) {
    int& full = Construct("METHOD_STATISTIC : 3\nPERCENTILE : 100\n<BeginClass>\n0 1\n1 2\n<EndClass>\n", "full");
    MS::StatisticClasses& c = S(full).Classification;
    // The running sum goes 50, 100 and never exceeds 100, so the search ends on the last class, 2.
    c.Frequency2D(1, 1, 1) = 0.5f;
    c.Frequency2D(1, 1, 2) = 0.5f;
    int& empty = Construct("METHOD_STATISTIC : 3\n<BeginClass>\n<EndClass>\n", "empty");
    Kill(full);
    Kill(empty);
    // The number in the name fills eight characters, so 100 has one decimal less than 90.00000.
    EXPECT_EQ(Values("full_Classification", "Percentil_100.0000_Class")(1, 1), 2.0f);
    // With no classes to search, each of the 2 x 2 cells gets class 1.
    EXPECT_EQ(Values("empty_Classification", "Percentil_90.00000_Class").Values, std::vector<float>(4, 1.0f));
}

TEST_F(ModuleStatisticWrite, LayerStatisticsSpanTheDefinitionsAndTheLimitsComeBack) {
    int& id = Construct("METHOD_STATISTIC : 2\nGLOBAL_STATISTIC : 1\n"
                        "<beginlayer>\n<endlayer>\n<beginlayer>\n<endlayer>\n");
    // Writes the global statistic directly. For layers the output's K limits have to run over the
    // definitions, here 1 to 2, and must be set back to the grid's own afterwards, because other
    // writes share the same output object.
    MS::WriteValuesToFile(S(id), true, false, false, false);
    EXPECT_EQ(S(id).ObjHDF->KLB, S(id).WorkSize.KLB);
    EXPECT_EQ(S(id).ObjHDF->KUB, S(id).WorkSize.KUB);
    EXPECT_EQ(S(id).Global.OutputNumber, 2);
    Kill(id);
    EXPECT_EQ(Values("Average", "temperature").Dims, (std::vector<int>{2, 2, 2}));  // K: the two definitions
}

// What the statistics of each day and month will write during the run: one
// write of the kind's four fields for each change of day (month) from the
// last update to the end of the run, across month ends and a leap day.
TEST_F(ModuleStatisticWrite, RunOutputCountsTheDaysAndMonthsToCome) {
    SetClock(Date(2000, 1, 30, 12));
    int& id = Construct("GLOBAL_STATISTIC : 1\nDAILY_STATISTIC : 1\nMONTHLY_STATISTIC : 1\n");
    // The end is set after construction, and the plan is worked out from it at each call of count.
    S(id).EndTime = Date(2000, 3, 2, 0);
    auto count = [&](const std::string& group) {
        const auto planned = MS::StatisticRunOutput(id);
        return std::count_if(planned.begin(), planned.end(), [&](const auto& d) { return d.Group == group; });
    };
    // The changes of day are 31 January, the 29 days of February 2000, and 1 and 2 March: 1 + 29 +
    // 2 = 32. Midnight at the very end of the run counts. The changes of month are 1 February and
    // 1 March.
    EXPECT_EQ(count("DailyAverage"), 32);
    EXPECT_EQ(count("DailyStandardDeviation"), 32);
    EXPECT_EQ(count("MonthlyMinimum"), 2);
    EXPECT_EQ(count("Average"), 0);  // the whole run's, at the kill only
    const auto planned = MS::StatisticRunOutput(id);
    // Four fields for each of 32 daily and 2 monthly outputs, 136 entries in all.
    EXPECT_EQ(planned.size(), 4u * 34u);
    EXPECT_EQ(planned.front().Rank, 3);
    EXPECT_EQ(planned.front().Edges, (std::array<int, 3>{2, 2, 3}));
    // Counted from the last update on.
    SetClock(Date(2000, 3, 1, 6));
    // After this update on 1 March the change to 2 March is the one left, and no change of month
    // remains.
    Modify3D(id, 1.0f);
    EXPECT_EQ(count("DailyMaximum"), 1);
    EXPECT_EQ(count("MonthlyMaximum"), 0);
}

TEST_F(ModuleStatisticWrite, BusyOutputStopsTheWrite) {
    int& id = Construct("GLOBAL_STATISTIC : 1\n<BeginClass>\n0 1\n<EndClass>\n");
    S(id).ObjHDF->Header.ReadLock = true;
    // A direct write stops with the same message as the one set off by a change of day.
    EXPECT_STOP(MS::WriteValuesToFile(S(id), true, false, false, false),
                "WriteValuesToFile - ModuleStatistic - ERR01");
    S(id).ObjHDF->Header.ReadLock = false;
}

// ---------------------------------------------------------------------------
// Layer averages.

TEST_F(ModuleStatisticLayers, AveragesByDepthAndByLayerNumbers) {
    // Four definitions: the whole column by default, a depth range across two cells, a range
    // deeper than the column, and the single layer 1 by number.
    int& id = Construct("METHOD_STATISTIC : 2\nGLOBAL_STATISTIC : 1\n"
                        "<beginlayer>\n<endlayer>\n"
                        "<beginlayer>\nMIN_DEPTH : 0.5\nMAX_DEPTH : 1.5\n<endlayer>\n"
                        "<beginlayer>\nMIN_DEPTH : 5\nMAX_DEPTH : 6\n<endlayer>\n"
                        "<beginlayer>\nLAYER_DEFINITION : 2\nMIN_LAYER : 1\nMAX_LAYER : 1\n<endlayer>\n");
    const ModuleGeometry::GeometryInstance& g = *map->ObjGeometry;
    // The expected 25 below needs the two upper cells to be 1 thick. If the grid were otherwise
    // the numbers would mean nothing, so the test ends here.
    ASSERT_EQ(g.CellThickness(1, 1, 3), 1.0f);
    ASSERT_EQ(g.CellThickness(1, 1, 2), 1.0f);
    Array3D<float> field = Field3D(0.0f);
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 2; ++i) field(i, j, k) = 10.0f * k;
    int stat = -1;
    for (int n = 1; n <= 4; ++n) {
        // Updates one definition per call. All four have to be averaged before ModifyStatistic can
        // accumulate them.
        MS::ModifyStatisticLayer(id, field, n, {}, {}, {}, {}, &stat);
        EXPECT_EQ(stat, 0);
    }
    const MS::StatisticLayers& L = S(id).Layers;
    float sum = 0, weight = 0;
    for (int k = 1; k <= 3; ++k) {
        sum += g.CellThickness(1, 1, k) * 10.0f * k;
        weight += g.CellThickness(1, 1, k);
    }
    EXPECT_FLOAT_EQ(L.Value(1, 1, 1), sum / weight);  // the whole column
    // Layer 3 is the top one. Depths 0.5 to 1.5 take 0.5 of layer 3 and 0.5 of layer 2: (0.5 * 30
    // + 0.5 * 20) / 1 = 25.
    EXPECT_FLOAT_EQ(L.Value(1, 1, 2), 25.0f);         // half of each of the two upper cells
    EXPECT_EQ(L.WaterPoints(1, 1, 2), 1);
    EXPECT_EQ(L.WaterPoints(1, 1, 3), 0);  // below the bottom
    EXPECT_EQ(L.Value(1, 1, 3), 0.0f);
    EXPECT_EQ(L.Value(1, 1, 4), 10.0f);  // the single bottom cell
    EXPECT_EQ(L.WaterPoints(2, 1, 4), 0);  // no layer 1 in the shallow column
    // Land: by depth it becomes 0 and 0, by layer numbers it keeps its values.
    EXPECT_EQ(L.WaterPoints(2, 2, 1), 0);
    EXPECT_EQ(L.Value(2, 2, 1), 0.0f);
    EXPECT_EQ(L.WaterPoints(2, 2, 4), -9999999);
    EXPECT_EQ(L.Value(2, 2, 4), -9.9e15f);

    SetClock(At(1, 1));
    // The field passed in is 0 everywhere, so an average of 25 can come from the stored layer
    // values alone.
    Modify3D(id, 0.0f);  // accumulates the layer averages, not the field
    EXPECT_FLOAT_EQ(S(id).Global.Average(1, 1, 2), 25.0f);
    EXPECT_EQ(S(id).Global.Average(1, 1, 3), -9.9e15f);  // no water in the range
}

TEST_F(ModuleStatisticLayers, MapsReplaceTheLimitsAndBadArgumentsAreRefused) {
    int& id = Construct("METHOD_STATISTIC : 2\n<beginlayer>\nLAYER_DEFINITION : 2\n<endlayer>\n"
                        "<beginlayer>\n<endlayer>\n");
    int& cells = Construct("", "cells");
    const Array3D<float> field = Field3D(2.0f);
    // The maps cover the full Size of the grid, border cells included, which is why element (0, 0)
    // can be checked below.
    const Bounds<2> plane{{map->Size.ILB, map->Size.JLB}, {map->Size.IUB, map->Size.JUB}};
    const Array2D<int> upper(plane, 1), lower(plane, 2), outside(plane, 0);
    int stat = -1;
    // The upper map holds 1 and the lower map 2, so the range is empty: no water point and a value
    // of 0, but the call itself succeeds.
    MS::ModifyStatisticLayer(id, field, 1, {}, {}, upper, lower, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(S(id).Layers.WaterPoints(1, 1, 1), 0);  // upper below lower
    EXPECT_EQ(S(id).Layers.Value(1, 1, 1), 0.0f);
    EXPECT_EQ(S(id).Layers.MaxLayerField(0, 0, 1), 1.0f);  // kept for later calls
    // A depth range of 0.5 inside one cell gives that cell's value.
    const Array2D<float> top(plane, 0.25f), bottom(plane, 0.75f);
    MS::ModifyStatisticLayer(id, field, 2, top, bottom, {}, {}, &stat);
    EXPECT_EQ(S(id).Layers.Value(1, 1, 2), 2.0f);
    // Without maps the limits of the previous call stay in force; they do not fall back to those
    // of the definition.
    MS::ModifyStatisticLayer(id, field, 2, {}, {}, {}, {}, &stat);
    EXPECT_EQ(S(id).Layers.MinDepthField(1, 1, 2), 0.25f);

    const struct {
        int Id, N;
        Array2DView<const int> Upper;
    } refused[] = {{id, 3, {}}, {id, 0, {}}, {id, 1, outside}, {cells, 1, {}}};
    // Refused in turn: a number past the two definitions, number 0, an upper layer 0 outside the
    // grid, and an instance that does not work by layers. The status is reset before each call so
    // that an earlier -99 cannot pass for a new one.
    for (const auto& r : refused) {
        stat = 0;
        MS::ModifyStatisticLayer(r.Id, field, r.N, {}, {}, r.Upper, {}, &stat);
        EXPECT_EQ(stat, -99) << r.N;
    }
    const Array3D<float> small(Bounds<3>{{1, 1, 1}, {2, 2, 3}}, 1.0f);
    MS::ModifyStatisticLayer(id, small, 1, {}, {}, {}, {}, &stat);
    EXPECT_EQ(stat, -99);
    // Neither the accepted nor the refused calls may leave the map read-locked.
    EXPECT_EQ(map->Header.Readers, 0);
}

}  // namespace

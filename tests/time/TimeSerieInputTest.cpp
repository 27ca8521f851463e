// Time-series input files: rows kept for the run, unit factors, cycles,
// column selection, the bracket search and the construction errors.
#include "TimeSerieTestSupport.h"

#include "foundation/Allocate.h"
#include "foundation/Arrays.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using namespace ModuleTimeSerie;

// A series file: header keywords, then the rows between the markers.
std::string SerieFile(const std::string& units, const std::vector<std::string>& rows, bool cycle = false) {
    std::string text = "TIME_UNITS              : " + units + "\n";
    text += "SERIE_INITIAL_DATA      : 2002 1 1 0 0 0\n";
    if (cycle) text += "TIME_CYCLE              : 1\n";
    text += "<BeginTimeSerie>\n";
    for (const std::string& row : rows) text += row + "\n";
    text += "<EndTimeSerie>\n";
    return text;
}

// Rows "t v" at t = first, first + step, ... (count rows), v = t / step.
std::vector<std::string> Rows(int first, int step, int count) {
    std::vector<std::string> rows;
    for (int n = 0; n < count; ++n) {
        const int t = first + n * step;
        rows.push_back(std::to_string(t) + " " + std::to_string(t / step) + " " + std::to_string(-t));
    }
    return rows;
}

class ModuleTimeSerieInput : public TimeSerieTest {
protected:
    // The kept row times (column 1 of DataMatrix).
    std::vector<float> KeptTimes() {
        std::vector<float> times;
        for (int r = 1; r <= Serie->NumberOfRows; ++r) times.push_back(Serie->DataMatrix(r, 1));
        return times;
    }
    void Start(std::optional<std::span<const int>> columns = std::nullopt, std::optional<float> dt = std::nullopt,
               int* stat = nullptr) {
        StartTimeSerieInput(Serie, Clock, "Serie.dat", columns, dt, stat);
    }
};

// The kept window: from the last row before the start to the first row after
// the end (a row exactly at the start still brings its predecessor); with DT
// the kept rows are thinned. The selection never reads beyond the row after
// the first row past the end (a bad row there is never seen).
TEST_F(ModuleTimeSerieInput, RowsKeptAroundTheRun) {
    struct Case {
        float Begin, End;
        std::optional<float> DT;
        int Step;
        std::vector<float> Kept;
    };
    const std::vector<Case> cases{
        {5400, 9000, std::nullopt, 3600, {3600, 7200, 10800}},
        {7200, 9000, std::nullopt, 3600, {3600, 7200, 10800}},
        {7200, 10800, std::nullopt, 3600, {3600, 7200, 10800, 14400}},
        {0, 3600, 1800.0f, 600, {0, 1800, 3600, 5400}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows = Rows(0, c.Step, 12);
        rows.push_back("not a row");
        WriteFile("Serie.dat", SerieFile("SECONDS", rows));
        MakeClock(c.Begin, c.End, 60);
        int stat = -1;
        Start(std::nullopt, c.DT, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        ASSERT_NE(Serie, nullptr);
        EXPECT_EQ(KeptTimes(), c.Kept) << c.Begin << ".." << c.End;
        KillTimeSerie(Serie);
        ModuleTime::KillComputeTime(Clock);
    }
}

TEST_F(ModuleTimeSerieInput, UnitFactorsScaleTheRowTimes) {
    MakeClock(0, 60, 60);
    struct Case {
        const char* Units;
        float Seconds;
    };
    for (const Case& c : std::vector<Case>{{"SECONDS", 90},
                                           {"MINUTES", 5400},
                                           {"   HOURS", 324000},
                                           {"DAYS", 7776000},
                                           {"MONTHS", 241056000}}) {
        WriteFile("Serie.dat", SerieFile(c.Units, {"0 1", "90 2"}));
        Start();
        ASSERT_NE(Serie, nullptr) << c.Units;
        EXPECT_EQ(Serie->DataMatrix(2, 1), c.Seconds) << c.Units;
        std::string units;
        GetTimeSerieTimeUnits(Serie, units, 10);
        EXPECT_EQ(units, CutPad(Trim(c.Units), 10));
        KillTimeSerie(Serie);
    }
}

// Brackets: a query on a row's time (row 2 on) takes that row as the upper
// one; before the second row gives rows 1 and 2; after the last row the last
// two. Queries out of order give the same answers as in order.
TEST_F(ModuleTimeSerieInput, BracketSearch) {
    WriteFile("Serie.dat", SerieFile("SECONDS", Rows(0, 3600, 8)));
    MakeClock(5400, 9000, 60);
    Start();
    ASSERT_NE(Serie, nullptr);
    ASSERT_EQ(KeptTimes(), (std::vector<float>{3600, 7200, 10800}));
    struct Case {
        float Now;
        float Time1, Value1, Time2, Value2;
    };
    const std::vector<Case> cases{
        {7200, 3600, 1, 7200, 2}, {3600, 3600, 1, 7200, 2}, {0, 3600, 1, 7200, 2},
        {20000, 7200, 2, 10800, 3}, {9000, 7200, 2, 10800, 3}, {7200.5f, 7200, 2, 10800, 3},
        {5000, 3600, 1, 7200, 2}, {10800, 7200, 2, 10800, 3},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            DateTime t1, t2;
            float v1 = 0, v2 = 0;
            bool cycle = true;
            int stat = -1;
            GetTimeSerieValue(Serie, At(c.Now), 2, t1, v1, t2, v2, cycle, &stat);
            EXPECT_EQ(stat, SUCCESS_);
            EXPECT_FALSE(cycle);
            EXPECT_TRUE(ModuleTime::TimeEqual(t1, At(c.Time1))) << c.Now;
            EXPECT_TRUE(ModuleTime::TimeEqual(t2, At(c.Time2))) << c.Now;
            EXPECT_EQ(v1, c.Value1) << c.Now;
            EXPECT_EQ(v2, c.Value2) << c.Now;
        }
    }
    // Column 3 holds the negated times.
    DateTime t1, t2;
    float v1 = 0, v2 = 0;
    bool cycle = true;
    GetTimeSerieValue(Serie, At(8000), 3, t1, v1, t2, v2, cycle);
    EXPECT_EQ(v1, -7200.0f);
    EXPECT_EQ(v2, -10800.0f);
}

// Cycles: the row of the hour (hour + 1), the day or the month of the instant.
TEST_F(ModuleTimeSerieInput, CyclicSeriesPickTheCalendarRow) {
    struct Case {
        const char* Units;
        int Rows;
        DateTime Now;
        float Row;
    };
    const std::vector<Case> cases{
        {"HOURS", 24, Date(2002, 3, 5, 13, 30), 14},
        {"HOURS", 24, Date(2002, 3, 5, 0, 0), 1},
        {"HOURS", 24, Date(2002, 3, 5, 23, 59, 59.0f), 24},
        {"DAYS", 31, Date(2002, 1, 31, 12), 31},
        {"MONTHS", 12, Date(2002, 12, 1), 12},
    };
    MakeClock(0, 3600, 60);
    for (const Case& c : cases) {
        std::vector<std::string> rows;
        for (int r = 1; r <= c.Rows; ++r) rows.push_back(std::to_string(r - 1) + " " + std::to_string(r * 10));
        WriteFile("Serie.dat", SerieFile(c.Units, rows, true));
        Start();
        ASSERT_NE(Serie, nullptr);
        EXPECT_EQ(Serie->NumberOfRows, c.Rows);
        DateTime t1, t2;
        float v1 = 0, v2 = -1;
        bool cycle = false;
        int stat = -1;
        GetTimeSerieValue(Serie, c.Now, 2, t1, v1, t2, v2, cycle, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_TRUE(cycle);
        EXPECT_EQ(v1, c.Row * 10) << c.Units;
        EXPECT_EQ(v2, -1.0f);
        EXPECT_EQ(t1.Year, NullReal);
        KillTimeSerie(Serie);
    }
}

// Columns: the first row decides the count (at most 200); chosen columns are
// stored in order with a map from file column to stored column.
TEST_F(ModuleTimeSerieInput, ColumnSelectionAndMapping) {
    MakeClock(0, 3600, 60);
    WriteFile("Serie.dat", SerieFile("SECONDS", {"0 2 3 4 5 6", "3600 20 30 40 50 60"}));
    const std::vector<int> columns{5, 3};
    Start(columns);
    ASSERT_NE(Serie, nullptr);
    int n = 0;
    GetTimeSerieNumberOfColumns(Serie, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ((std::vector<int>(Serie->ColumnsToRead.begin(), Serie->ColumnsToRead.end())),
              (std::vector<int>{1, 5, 3}));
    EXPECT_EQ((std::vector<int>(Serie->ColumnMap.begin(), Serie->ColumnMap.end())),
              (std::vector<int>{1, NullInt, 3, NullInt, 2, NullInt}));
    DateTime t1, t2;
    float v1 = 0, v2 = 0;
    bool cycle = true;
    GetTimeSerieValue(Serie, At(1800), 3, t1, v1, t2, v2, cycle);
    EXPECT_EQ(v1, 3.0f);
    EXPECT_EQ(v2, 30.0f);
    for (int bad : {0, 2, 4, 6, 7, -1})
        EXPECT_STOP(GetTimeSerieValue(Serie, At(1800), bad, t1, v1, t2, v2, cycle),
                    "GetTimeSerieValue - ModuleTimeSerie - ERR02");
    int ready = 0;
    Ready(Serie, ready);
    EXPECT_EQ(ready, IDLE_);

    Array2D<float> matrix(0, 1, 5, 7);
    int stat = -1;
    GetTimeSerieDataMatrix(Serie, matrix, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(matrix(1, 5), 3600.0f);
    EXPECT_EQ(matrix(0, 6), 5.0f);
    EXPECT_EQ(matrix(1, 7), 30.0f);
    Array2D<float> tooBig(1, 3, 1, 3);
    GetTimeSerieDataMatrix(Serie, tooBig, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    KillTimeSerie(Serie);

    // Rows of 250 values keep their first 200.
    auto wide = [](int time) {
        std::ostringstream row;
        row << time;
        for (int v = 1; v < 250; ++v) row << ' ' << (time + v) % 10;
        return row.str();
    };
    WriteFile("Serie.dat", SerieFile("SECONDS", {wide(0), wide(3600)}));
    Start();
    ASSERT_NE(Serie, nullptr);
    GetTimeSerieNumberOfColumns(Serie, n);
    EXPECT_EQ(n, 200);
    EXPECT_EQ(Serie->DataMatrix(1, 200), 9.0f);
    EXPECT_EQ(Serie->DataMatrix(2, 3), 2.0f);
    EXPECT_EQ(Serie->DataMatrix(2, 200), 9.0f);
    GetTimeSerieNumberOfRows(Serie, n);
    EXPECT_EQ(n, 2);
    DateTime initial;
    GetTimeSerieInitialData(Serie, initial);
    EXPECT_TRUE(ModuleTime::TimeEqual(initial, Date(2002, 1, 1)));
}

TEST_F(ModuleTimeSerieInput, ConstructionErrors) {
    MakeClock(3600, 7200, 60);
    struct Case {
        std::string File;
        const char* Stop;
        std::vector<std::string> Lines;
        std::vector<int> Columns = {};
    };
    const std::string header = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n";
    const std::string block = "<BeginTimeSerie>\n0 1\n9000 2\n<EndTimeSerie>\n";
    auto cycle = [](const char* units, int rows) {
        return SerieFile(units, Rows(0, 1, rows), true);
    };
    const std::vector<Case> cases{
        {"SERIE_INITIAL_DATA : 2002 1 1 0 0 0\n" + block, "StartTimeSerieInput - ModuleTimeSerie - ERR05", {}},
        {"TIME_UNITS : hours\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n" + block,
         "StartTimeSerieInput - ModuleTimeSerie - ERR26", {}},
        {"TIME_UNITS : HOURS later\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n" + block,
         "StartTimeSerieInput - ModuleTimeSerie - ERR26", {}},
        {"TIME_UNITS : SECONDS\n" + block, "StartTimeSerieInput - ModuleTimeSerie - ERR07", {}},
        {"TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 x\n" + block,
         "StartTimeSerieInput - ModuleTimeSerie - ERR06", {}},
        {header, "StartTimeSerieInput - ModuleTimeSerie - ERR10", {}},
        {header + "<BeginTimeSerie>\n0 1\n", "StartTimeSerieInput - ModuleTimeSerie - ERR09", {}},
        {cycle("SECONDS", 24), "StartTimeSerieInput - ModuleTimeSerie - ERR16",
         {" Time Units SECONDS cant be an a cycle"}},
        {cycle("MINUTES", 24), "StartTimeSerieInput - ModuleTimeSerie - ERR17",
         {" Time Units MINUTES cant be an a cycle"}},
        {cycle("HOURS", 23), "StartTimeSerieInput - ModuleTimeSerie - ERR18",
         {" For HOUR cycle you must supply 24 values"}},
        {cycle("DAYS", 30), "StartTimeSerieInput - ModuleTimeSerie - ERR19",
         {" For DAY cycle you must supply 31 values"}},
        {cycle("MONTHS", 13), "StartTimeSerieInput - ModuleTimeSerie - ERR20",
         {" For MONTHS cycle you must supply 12 values"}},
        {header + "<BeginTimeSerie>\n\n0 1\n<EndTimeSerie>\n", "StartTimeSerieInput - ModuleTimeSerie - ERR12", {}},
        {header + "<BeginTimeSerie>\n0 1\n\n9000 2\n<EndTimeSerie>\n",
         "StartTimeSerieInput - ModuleTimeSerie - ERR12", {}},
        {header + "<BeginTimeSerie>\n0 1\nnine 2\n<EndTimeSerie>\n",
         "StartTimeSerieInput - ModuleTimeSerie - ERR11", {}},
        {header + "<BeginTimeSerie>\n0 1\n1800 2\n<EndTimeSerie>\n",
         "StartTimeSerieInput - ModuleTimeSerie - ERR23",
         {" The TimeSerie data contains no data for the simulation period.", " File : Serie.dat"}},
        {header + "<BeginTimeSerie>\n3600 1\n<EndTimeSerie>\n", "StartTimeSerieInput - ModuleTimeSerie - ERR27",
         {}},
        {header + "<BeginTimeSerie>\n3661 1\n9000 2\n<EndTimeSerie>\n",
         "StartTimeSerieInput - ModuleTimeSerie - ERR24",
         {" Time serie defined between:", " 2002.  1.  1.  1.  1.  1.", " 2002.  1.  1.  2. 30.  0.",
          " Cant interpolate for:", " 2002.  1.  1.  1.  1.  0.", " 2002.  1.  1.  2.  0.  0."}},
        {header + "<BeginTimeSerie>\n0 1\n5400 2\n<EndTimeSerie>\n",
         "StartTimeSerieInput - ModuleTimeSerie - ERR24",
         {" Time serie defined between:", " 2002.  1.  1.  0.  0.  0.", " 2002.  1.  1.  1. 30.  0.",
          " Cant interpolate for:", " 2002.  1.  1.  1.  1.  0.", " 2002.  1.  1.  2.  0.  0."}},
        {header + block, "StartTimeSerieInput - ModuleTimeSerie - ERR25", {}, {1, 3}},
        {header + block, "StartTimeSerieInput - ModuleTimeSerie - ERR25", {}, {0}},
    };
    for (const Case& c : cases) {
        WriteFile("Serie.dat", c.File);
        Output().Clear();
        if (c.Columns.empty())
            EXPECT_STOP(Start(), c.Stop);
        else
            EXPECT_STOP(Start(std::span<const int>(c.Columns)), c.Stop);
        EXPECT_EQ(Output().OutLines(), c.Lines) << c.File;
        EXPECT_EQ(Serie, nullptr);
        EXPECT_EQ(Clock->Header.Users, 1) << c.File;
    }
    EXPECT_STOP(StartTimeSerieInput(Serie, Clock, "Missing.dat"), "StartTimeSerieInput - ModuleTimeSerie - ERR03");
    ModuleTime::ComputeTimeHandle noClock = nullptr;
    EXPECT_STOP(StartTimeSerieInput(Serie, noClock, "Serie.dat"), "StartTimeSerieInput - ModuleTimeSerie - ERR02");
    EXPECT_EQ(Serie, nullptr);
}

// Every row the run reads holds at least as many values as the first row,
// and its time is not before that of the row above (but in a cycle): a value
// less would leave a column unset, and rows out of order would be
// interpolated between the wrong times. The stop names the file, the line,
// the counts or the two times. Times are compared as the file writes them:
// ten years after SERIE_INITIAL_DATA a 4-byte real holds 315619210 and
// 315619205 as one.
TEST_F(ModuleTimeSerieInput, RowsOfFewerValuesOrBackInTimeStop) {
    MakeClock(0, 3600, 60);
    struct Case {
        std::string File;
        const char* Stop;
        std::string Fix;
    };
    const std::string count = "StartTimeSerieInput - ModuleTimeSerie - ERR28";
    const std::string order = "StartTimeSerieInput - ModuleTimeSerie - ERR29";
    const std::string every = " (every row holds as many as the first row, line 4)";
    const std::string back = " (a row's time is not before the time of the row above: line ";
    const std::string decade = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 1992 1 1 0 0 0\n<BeginTimeSerie>\n";
    const std::string noEnd = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n<BeginTimeSerie>\n";
    // The rows start on line 4 (line 5 with TIME_CYCLE).
    const std::vector<Case> cases{
        {SerieFile("SECONDS", {"0 50 1", "2400 60", "3600 80 1"}), count.c_str(), "Line 5 holds 2 values, 3 needed" + every},
        {SerieFile("SECONDS", {"0 50", "2400 60", "1200 70", "3600 80", "7200 90"}), order.c_str(),
         "Line 6 refused: 1200" + back + "5 holds 2400)"},
        {decade + "315619200 50\n315619210 60\n315619205 70\n315626400 80\n<EndTimeSerie>\n", order.c_str(),
         "Line 6 refused: 315619205" + back + "5 holds 315619210)"},
        // The row after the first one past the end is read for nothing else.
        {SerieFile("SECONDS", {"0 50 1", "3600 60 1", "7200 70 1", "7300 80"}), count.c_str(),
         "Line 7 holds 2 values, 3 needed" + every},
        // A line of a tab is no row.
        {SerieFile("SECONDS", {"0 50", "\t", "3600 80"}), "StartTimeSerieInput - ModuleTimeSerie - ERR12",
         "Line 5 holds 0 values, 1 needed (a row holds a time and its values; the block holds no empty line)"},
        // Line ends lost: the end marker is part of a row.
        {noEnd + "0 50\\n1800 50\\n<EndTimeSerie>\n", "StartTimeSerieInput - ModuleTimeSerie - ERR09",
         "Line 4 refused: 0 50\\n1800 50\\n<EndTimeSerie> (a row of numbers; the block <BeginTimeSerie> of line 3 "
         "has no line <EndTimeSerie> after it)"},
        {noEnd + "0 50\n3600 50\n", "StartTimeSerieInput - ModuleTimeSerie - ERR09",
         "Line 3 refused: <BeginTimeSerie> (no line <EndTimeSerie> follows it)"},
        // No block: the line that holds the marker among other words, or the marker.
        {"TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n<BeginTimeSerie>\\n0 50\n",
         "StartTimeSerieInput - ModuleTimeSerie - ERR10",
         "Line 3 refused: <BeginTimeSerie>\\n0 50 (the line <BeginTimeSerie> holds the marker alone)"},
        {"TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n0 50\n", "StartTimeSerieInput - ModuleTimeSerie - ERR10",
         "Keyword <BeginTimeSerie> not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fix);
        WriteFile("Serie.dat", c.File);
        platform::ResetReadContext();
        EXPECT_STOP(Start(), c.Stop);
        const std::string in = c.Fix.rfind("Keyword", 0) == 0 ? " in " : ", in ";
        EXPECT_EQ(platform::ReadContextLine(), c.Fix + in + (std::filesystem::current_path() / "Serie.dat").string());
        EXPECT_EQ(Serie, nullptr);
    }

    // Past the first row after the end and its follower nothing is read; a
    // cycle's times pick no row.
    WriteFile("Serie.dat", SerieFile("SECONDS", {"0 50", "3600 60", "7200 70", "9000 80", "10000 90", "100 x"}));
    Start();
    ASSERT_NE(Serie, nullptr);
    KillTimeSerie(Serie);
    std::vector<std::string> day = Rows(0, 1, 24);
    day[5] = "0 5 -5";
    WriteFile("Serie.dat", SerieFile("HOURS", day, true));
    Start();
    ASSERT_NE(Serie, nullptr);
    KillTimeSerie(Serie);
    day[5] = "0 5";
    WriteFile("Serie.dat", SerieFile("HOURS", day, true));
    platform::ResetReadContext();
    EXPECT_STOP(Start(), count.c_str());
    EXPECT_EQ(platform::ReadContextLine().rfind("Line 10 holds 2 values, 3 needed", 0), 0u)
        << platform::ReadContextLine();
}

// Two rows at one instant are a step: the later row holds from that instant
// on, so that at the instant itself the bracket is the two rows of the
// instant (a zero interval: the callers take Value2) and after it the later
// row and the next. A row thinned by DT keeps its step.
TEST_F(ModuleTimeSerieInput, RowsAtOneInstantAreAStep) {
    MakeClock(0, 3600, 60);
    struct Query {
        float Now;
        float Time1, Value1, Time2, Value2;
    };
    struct Case {
        std::vector<std::string> Rows;
        std::optional<float> DT;
        std::vector<float> Kept;
        std::vector<Query> Queries;
    };
    const std::vector<Case> cases{
        {{"0 50", "900 50", "900 80", "3600 80"},
         std::nullopt,
         {0, 900, 900, 3600},
         {{900, 900, 50, 900, 80}, {899, 0, 50, 900, 50}, {901, 900, 80, 3600, 80}, {3600, 900, 80, 3600, 80}}},
        {{"0 50", "0 80", "3600 80"}, std::nullopt, {0, 0, 3600}, {{0, 0, 50, 0, 80}, {60, 0, 80, 3600, 80}}},
        {{"0 50", "3600 50", "3600 80"}, std::nullopt, {0, 3600, 3600}, {{3600, 3600, 50, 3600, 80}}},
        {{"0 50", "300 50", "900 50", "900 80", "3600 80"},
         600.0f,
         {0, 900, 900, 3600},
         {{900, 900, 50, 900, 80}, {1800, 900, 80, 3600, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rows[1] + " " + c.Rows[2]);
        WriteFile("Serie.dat", SerieFile("SECONDS", c.Rows));
        Start(std::nullopt, c.DT);
        ASSERT_NE(Serie, nullptr);
        EXPECT_EQ(KeptTimes(), c.Kept);
        for (int pass = 0; pass < 2; ++pass)
            for (const Query& q : c.Queries) {
                DateTime t1, t2;
                float v1 = 0, v2 = 0;
                bool cycle = true;
                int stat = -1;
                GetTimeSerieValue(Serie, At(q.Now), 2, t1, v1, t2, v2, cycle, &stat);
                EXPECT_EQ(stat, SUCCESS_);
                EXPECT_TRUE(ModuleTime::TimeEqual(t1, At(q.Time1))) << q.Now;
                EXPECT_TRUE(ModuleTime::TimeEqual(t2, At(q.Time2))) << q.Now;
                EXPECT_EQ(v1, q.Value1) << q.Now;
                EXPECT_EQ(v2, q.Value2) << q.Now;
            }
        KillTimeSerie(Serie);
    }
}

// Values after the first row's count are not read: one warning names the
// first such line, the counts and how many more rows hold more, and is
// counted. Row times keep the seconds the file writes, ten years after
// SERIE_INITIAL_DATA too.
TEST_F(ModuleTimeSerieInput, WideRowsWarnAndFarTimesKeepTheirSeconds) {
    MakeClock(0, 3600, 60);
    const std::string path = (std::filesystem::current_path() / "Serie.dat").string();
    struct Case {
        std::vector<std::string> Rows;
        std::string Warning;
    };
    const std::vector<Case> cases{
        {{"0 50", "60 50 18", "3600 50"},
         "Line 5 of " + path + " holds 3 values, 2 read (as many as the first row, line 4, holds): the values after "
                               "value 2 of a row are ignored"},
        {{"0 50", "60 50 18", "120 50 1 2", "3600 50 1"},
         "Line 5 of " + path + " holds 3 values, 2 read (as many as the first row, line 4, holds), and 2 more rows "
                               "hold more than 2: the values after value 2 of a row are ignored"},
    };
    for (const Case& c : cases) {
        WriteFile("Serie.dat", SerieFile("SECONDS", c.Rows));
        Output().Clear();
        const int warnings = ModuleEnterData::WarningCount();
        Start();
        ASSERT_NE(Serie, nullptr);
        EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
        EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " WARNING; KEYWORD; " + c.Warning + ".", ""}));
        DateTime t1, t2;
        float v1 = 0, v2 = 0;
        bool cycle = true;
        GetTimeSerieValue(Serie, At(100), 2, t1, v1, t2, v2, cycle);
        EXPECT_EQ(v1, 50.0f);
        EXPECT_EQ(v2, 50.0f);
        KillTimeSerie(Serie);
    }

    WriteFile("Serie.dat", "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 1992 1 1 0 0 0\n<BeginTimeSerie>\n"
                           "315619200 50\n315619230 60\n315626400 80\n<EndTimeSerie>\n");
    Start();
    ASSERT_NE(Serie, nullptr);
    DateTime t1, t2;
    float v1 = 0, v2 = 0;
    bool cycle = true;
    GetTimeSerieValue(Serie, At(30), 2, t1, v1, t2, v2, cycle);
    EXPECT_TRUE(ModuleTime::TimeEqual(t2, At(30))) << ModuleTime::DateTimeText(t2);
    EXPECT_EQ(v2, 60.0f);
}

// A first row exactly one time step after the start is accepted; a second
// construction on a live handle changes nothing.
TEST_F(ModuleTimeSerieInput, CoverageLimitAndSecondStart) {
    MakeClock(3600, 7200, 60);
    WriteFile("Serie.dat", SerieFile("SECONDS", {"3660 1", "7200 2"}));
    int stat = -1;
    Start(std::nullopt, std::nullopt, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    TimeSerieHandle first = Serie;
    Start(std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_EQ(Serie, first);
    EXPECT_EQ(Clock->Header.Users, 2);
    KillTimeSerie(Serie, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Clock->Header.Users, 1);

    int n = 0;
    GetTimeSerieNumberOfRows(Serie, n, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    DateTime t1, t2;
    float v1 = 0, v2 = 0;
    bool cycle = false;
    GetTimeSerieValue(Serie, At(0), 2, t1, v1, t2, v2, cycle, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

// The header keywords: one used-keyword log line per look-up, in the order
// TIME_UNITS, SERIE_INITIAL_DATA, TIME_CYCLE, and with two faulty keywords the
// stop of the one read first.
TEST_F(ModuleTimeSerieInput, HeaderKeywordsLogAndFirstStop) {
    MakeClock(3600, 7200, 60);
    // A used-keyword log line: keyword, client, default, search type, value, case rule.
    auto logLine = [](std::string keyword, std::string defaultText, std::string value) {
        auto pad = [](std::string text, std::size_t width) {
            text.resize(width, ' ');
            return text;
        };
        return " " + pad(keyword, 25) + " " + pad("ModuleTimeSerie", 25) + " " + pad(defaultText, 25) + " " +
               pad("From File", 25) + " " + pad(value, 60) + " YES";
    };
    const std::string date = "2002.000 1.000000 1.000000 0.0000000E+00 0.0000000E+00 0.000";
    const std::string noDate = "-9.9000000E+15 -9.9000000E+15 -9.9000000E+15 -9.9000000E+15";
    const std::string units = logLine("TIME_UNITS", "Do not have", "SECONDS");
    const std::string start = logLine("SERIE_INITIAL_DATA", "Do not have", date);
    struct Case {
        std::string Header;
        std::string Stop;  // empty: the series is read
        std::vector<std::string> Console;
        std::vector<std::string> Log;
    };
    const std::vector<Case> cases{
        {"TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n", "", {},
         {units, start, logLine("TIME_CYCLE", "FALSE", "FALSE")}},
        {"TIME_CYCLE : 0\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\nTIME_UNITS : SECONDS\n", "", {},
         {units, start, logLine("TIME_CYCLE", "FALSE", "FALSE")}},
        {"SERIE_INITIAL_DATA : 2002 1 x\nTIME_CYCLE : 2\n", "StartTimeSerieInput - ModuleTimeSerie - ERR05", {},
         {logLine("TIME_UNITS", "Do not have", "************")}},
        {"TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 x\nTIME_CYCLE : 2\n",
         "StartTimeSerieInput - ModuleTimeSerie - ERR06", {},
         {units, logLine("SERIE_INITIAL_DATA", "Do not have", noDate)}},
        {"TIME_UNITS : SECONDS\nTIME_CYCLE : 2\n", "StartTimeSerieInput - ModuleTimeSerie - ERR07", {},
         {units, logLine("SERIE_INITIAL_DATA", "Do not have", noDate)}},
        {"TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\nTIME_CYCLE : 2\n",
         "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR03.",
         {"", " Value in front of a logical keyword must be 0 or 1.", " Keyword: ", " TIME_CYCLE"}, {units, start}},
        {"TIME_UNITS : MINUTES\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\nTIME_CYCLE : 1\n",
         "StartTimeSerieInput - ModuleTimeSerie - ERR17", {" Time Units MINUTES cant be an a cycle"},
         {logLine("TIME_UNITS", "Do not have", "MINUTES"), start, logLine("TIME_CYCLE", "FALSE", "TRUE")}},
    };
    std::size_t logged = 0;
    for (const Case& c : cases) {
        WriteFile("Serie.dat", c.Header + "<BeginTimeSerie>\n0 1\n9000 2\n<EndTimeSerie>\n");
        Output().Clear();
        if (c.Stop.empty()) {
            StartTimeSerieInput(Serie, Clock, "Serie.dat");
            EXPECT_NE(Serie, nullptr);
            KillTimeSerie(Serie);
        } else {
            EXPECT_STOP(StartTimeSerieInput(Serie, Clock, "Serie.dat"), c.Stop);
        }
        EXPECT_EQ(Output().OutLines(), c.Console) << c.Header;
        const std::vector<std::string> log = ReadLines(ModuleEnterData::UsedKeywordLogName());
        ASSERT_GE(log.size(), logged);
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end()), c.Log)
            << c.Header;
        logged = log.size();
    }
}

// A row table larger than memory allows stops with the module's own text
// (here: 20 rows of 100 values against a cap below their 8000 bytes).
TEST_F(ModuleTimeSerieInput, RowTableBeyondMemoryStops) {
    MakeClock(0, 3600, 60);
    std::string values;
    for (int k = 1; k < 100; ++k) values += " 1";
    std::vector<std::string> rows;
    for (int r = 0; r < 20; ++r) rows.push_back(std::to_string(r * 600) + values);
    WriteFile("Serie.dat", SerieFile("SECONDS", rows));
    {
        ScopedAllocationCap cap(6000);
        EXPECT_STOP(Start(), "StartTimeSerieInput - ModuleTimeSerie - ERR13");
    }
    EXPECT_EQ(Serie, nullptr);
    Start();
    ASSERT_NE(Serie, nullptr);
    EXPECT_EQ(Serie->NumberOfColumns, 100);
}

}  // namespace
}  // namespace tidra::test

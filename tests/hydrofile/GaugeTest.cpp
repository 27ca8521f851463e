// Tide gauges: the tides file in both layouts, positions from the grid, the
// levels of harmonic and time-series gauges, the queries and the holders.
#include "hydrofile/Gauge.h"

#include "foundation/Time.h"
#include "grid/GridFixtures.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tidra::test {
// Tests the tide gauges by writing small input files, constructing an instance from them and
// comparing its gauge list, levels and statuses with values worked out by hand or by the tidal
// predictor. A fixture supplies the temporary directory, a grid, a clock and the file that names
// the tides file; the tests then go through its helpers to build an instance or to expect a stop.
// The clock's user count is the shared measure of ownership: one for the fixture, one more while
// gauges exist, and back to one after a kill or a refusal.
inline namespace TIDRA_FILE_ID {

using namespace ModuleGauge;
namespace BAT = ModuleBathymetry;
namespace TM = ModuleTime;
namespace TG = ModuleToga;

// A gauge block of the keyword layout from its lines.
std::string Block(const std::vector<std::string>& lines) {
    std::string text = "<begingauge>\n";
    for (const std::string& l : lines) text += l + "\n";
    return text + "<endgauge>\n";
}

// A series file of rows "seconds c2 c3 ...", starting 2002-01-01 00:00.
std::string Serie(const std::vector<std::string>& rows) {
    // The first column counts seconds from the initial date, so a row starting with 3600 belongs
    // to 01:00. The columns of the gauge keywords are numbered with this time column as 1.
    std::string text = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n<BeginTimeSerie>\n";
    for (const std::string& r : rows) text += r + "\n";
    return text + "<EndTimeSerie>\n";
}

// Owns one use of the clock, one of the grid and the gauges a test leaves behind. Tests may
// replace the grid or the clock, as long as the handles stay valid or null for TearDown.
class ModuleGaugeTest : public TempDirTest {
protected:
    // The base class runs first because the files below belong in its temporary directory. The
    // grid has 3 by 4 cells, hence 12 depths, and the clock runs for one day.
    void SetUp() override {
        TempDirTest::SetUp();
        WriteFile("nomfich.dat", "IN_TIDES : tides.dat\n");
        BathymetryFile grid = BathymetryFile::Regular(3, 4, std::vector<float>(12, 10.0f));
        grid.OriginX = 1000.0f;
        grid.OriginY = 2000.0f;
        Grid(grid);
        int stat = -1;
        TM::StartComputeTime1(Clock, Clock, Date(2002, 1, 1), Date(2002, 1, 2), 60.0f, 1.0f, false, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // Gauges go first, since they hold a use of the clock, and the base class goes last, after the
    // objects built on its files.
    void TearDown() override {
        int stat = 0;
        while (Gauges) {
            // A failed test can leave locks or extra users behind. A fresh header with one user
            // clears both, so a single kill ends the instance and the loop finishes.
            Gauges->Header = InstanceHeader{.Users = 1};
            KillGauge(Gauges, &stat);
        }
        if (Bathymetry) BAT::DeassociateObjBathymetry(Bathymetry, &stat);
        while (Clock) TM::KillComputeTime(Clock, &stat);
        TempDirTest::TearDown();
    }
    // Gives up the grid held so far before loading the next one, so a test can call this after
    // SetUp without keeping two.
    void Grid(const BathymetryFile& grid) {
        int stat = 0;
        if (Bathymetry) BAT::DeassociateObjBathymetry(Bathymetry, &stat);
        Bathymetry = LoadBathymetry(grid);
    }
    // Passing the same handle twice builds a new instance when it is null and joins the existing
    // one otherwise. A bad status is recorded but does not end the test.
    void Build(const std::string& tides) {
        WriteFile("tides.dat", tides);
        int stat = -1;
        ConstructGauges(Gauges, Gauges, Bathymetry, Clock, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }
    // Construction expected to stop; the console lines before it are returned.
    std::string Refused(const std::string& tides, const std::string& stopText, bool fatal) {
        WriteFile("tides.dat", tides);
        // Cleared here so that the returned text holds this construction's lines alone, even when
        // a test calls this in a loop.
        Output().Clear();
        if (fatal)
            EXPECT_FATAL_REPORT(ConstructGauges(Gauges, Gauges, Bathymetry, Clock), stopText);
        else
            EXPECT_STOP(ConstructGauges(Gauges, Gauges, Bathymetry, Clock), stopText);
        // A stop must leave nothing half built: no instance, no extra use of the clock and no open
        // tides file. The callers' loops count on this, as the next construction starts from the
        // same null handle.
        EXPECT_EQ(Gauges, nullptr);
        EXPECT_EQ(Clock->Header.Users, 1);
        EXPECT_FALSE(platform::IsFileOpen("tides.dat"));
        return Output().Out();
    }
    // Counts from one and does not check the end of the list, so n must lie between 1 and the
    // number of gauges.
    TideGauge& Nth(int n) {
        TideGauge* g = Gauges->FirstGauge;
        for (int k = 1; k < n; ++k) g = g->Next;
        return *g;
    }
    // Names come back as stored, padded with blanks to five characters, so expected values need
    // the padding too: "M2" is compared as "M2   ".
    std::vector<std::string> Waves(const TideGauge& g) {
        std::vector<std::string> names;
        for (const TidalWave* w = g.FirstWave; w; w = w->Next) names.push_back(w->Name);
        return names;
    }

    TM::ComputeTimeHandle Clock = nullptr;
    BAT::BathymetryHandle Bathymetry = nullptr;
    GaugeHandle Gauges = nullptr;
};

TEST_F(ModuleGaugeTest, TwoBlocksGiveTwoGaugesInFileOrder) {
    Build("Tides of a test\n" +
          Block({"NAME : Cascais", "LATITUDE : 38 41 24", "LONGITUDE : -9 -25 0", "GRID_I : 2", "GRID_J : 3",
                 "REF_LEVEL : 2.08", "TIME_REF : 1", "S2 : 0.35 100.0", "m2 : 0.98 72.0", "K1 : 0.07 50"}) +
          Block({"NAME : Sines", "LATITUDE : -37 57 0", "GRID_I : 1", "GRID_J : 1", "M2 : 1.0 0.0"}));
    ASSERT_NE(Gauges, nullptr);
    EXPECT_EQ(Gauges->Header.Users, 1);
    EXPECT_EQ(ReadyState(&Gauges->Header), IDLE_);
    EXPECT_EQ(Gauges->ObjEnterData, nullptr);  // the reader is released
    EXPECT_EQ(Clock->Header.Users, 2);

    const TideGauge& a = Nth(1);
    EXPECT_EQ(a.NAME, "Cascais");
    // Degrees, minutes and seconds combine as 38 + 41/60 + 24/3600, about 38.69.
    EXPECT_FLOAT_EQ(a.DecimalLatitude, 38.0f + 41.0f / 60.0f + 24.0f / 3600.0f);
    EXPECT_FLOAT_EQ(a.DecimalLongitude, -9.0f - 25.0f / 60.0f);
    // The keyword layout turns the sign of the time reference: 1 in the file is held as -1. The
    // old layout keeps it as read.
    EXPECT_EQ(a.TIME_REF, -1.0f);
    EXPECT_FLOAT_EQ(a.REF_LEVEL, 2.08f);
    EXPECT_EQ(a.EVOLUTION, Harmonics);
    EXPECT_EQ(a.EVOLUTION_VEL, NoEvolution);
    EXPECT_FALSE(a.MetricGiven);
    // The centre of cell (2, 3) moved by the origin.
    EXPECT_FLOAT_EQ(a.METRIC_X, 1250.0f);
    // X follows GRID_J in steps of 100 and Y follows GRID_I in steps of 50, both to the cell
    // centre. For cell (2, 3) that is 1000 + 2.5 * 100 = 1250 and 2000 + 1.5 * 50 = 2075.
    EXPECT_FLOAT_EQ(a.METRIC_Y, 2075.0f);
    // Waves in table order, a lower-case keyword found too.
    EXPECT_EQ(Waves(a), (std::vector<std::string>{"K1   ", "M2   ", "S2   "}));
    // Phases are given in degrees and held as fractions of a cycle, so 72 becomes 0.2. M2 is the
    // second wave of the list although the file has S2 first.
    EXPECT_FLOAT_EQ(a.FirstWave->Next->Phase, 72.0f / 360.0f);
    ASSERT_NE(a.ObjToga, nullptr);
    EXPECT_EQ(a.ObjToga->NumberOfNames, 3);
    EXPECT_EQ(Nth(2).NAME, "Sines");
    // The minus sign of the degrees covers the minutes as well: -37 57 is -(37 + 57/60) = -37.95,
    // not -36.05.
    EXPECT_FLOAT_EQ(Nth(2).DecimalLatitude, -37.95f);
    EXPECT_EQ(Nth(2).Next, nullptr);

    // The level is the predictor's with the time reference's sign turned.
    const TM::DateTime when = Date(2002, 1, 1, 6, 30);
    std::vector<float> level(2, -1.0f), covered(2, -1.0f);
    int stat = -1;
    GaugeLevel(Gauges, level, covered, when, std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    TG::TogaHandle toga = nullptr;
    // Names, amplitudes and phases must share one order, since the predictor matches them by
    // position. This is the order of the gauge's wave list, not that of the file.
    const std::vector<std::string> names{"K1", "M2", "S2"};
    TG::ConstructToga(toga, toga, 3, names);
    float expected = 0.0f;
    const std::vector<float> amp{0.07f, 0.98f, 0.35f}, phase{50.0f / 360.0f, 72.0f / 360.0f, 100.0f / 360.0f};
    TG::TogaLevel(toga, expected, a.DecimalLatitude, -1.0f, 2.08f, 3, amp, phase, when);
    TG::KillToga(toga);
    // Compared exactly, not within a tolerance: the same predictor with the same inputs must give
    // the same float. The level is both returned in the array and kept in the gauge.
    EXPECT_EQ(level[0], expected);
    EXPECT_EQ(a.Level, expected);
    EXPECT_EQ(covered, (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(ModuleGaugeTest, AngleSignsInBothLayouts) {
    struct Case {
        std::array<int, 3> Angle;
        float Degrees;
    };
    // One negative part makes the whole angle negative, whichever part it is, and the sizes are
    // added: -10 30 and -10 -30 both give -10.5. This lets angles between 0 and -1 degree be
    // written, such as 0 -30 0 for -0.5.
    for (const Case& c : std::vector<Case>{{{-10, 30, 0}, -10.5f},
                                           {{-10, -30, 0}, -10.5f},
                                           {{0, -30, 0}, -0.5f},
                                           {{0, 0, -36}, -0.01f},
                                           {{10, 30, 36}, 10.51f}})
        EXPECT_FLOAT_EQ(DecimalDegrees(c.Angle), c.Degrees) << c.Angle[0] << " " << c.Angle[1] << " " << c.Angle[2];
}

// With no amplitude the waves add nothing, so the level equals REF_LEVEL exactly at both instants,
// whatever the phases.
TEST_F(ModuleGaugeTest, ZeroAmplitudesGiveTheReferenceLevel) {
    Build(Block({"LATITUDE : 40 0 0", "METRIC_X : 5", "METRIC_Y : 7", "REF_LEVEL : 1.5", "M2 : 0 10", "O1 : 0 20"}));
    EXPECT_TRUE(Nth(1).MetricGiven);
    EXPECT_EQ(Nth(1).METRIC_X, 5.0f);
    // A position given in metric coordinates is taken as it stands, and the cell index keeps its
    // null value.
    EXPECT_EQ(Nth(1).GRID_I, GaugeNullInt);
    for (const TM::DateTime& d : {Date(2002, 1, 1, 0), Date(2002, 1, 1, 17, 45)}) {
        std::vector<float> level(1), covered(1);
        GaugeLevel(Gauges, level, covered, d);
        EXPECT_EQ(level[0], 1.5f);
    }
}

TEST_F(ModuleGaugeTest, KeywordLayoutRefusals) {
    const std::string lat = "LATITUDE : 40 0 0";
    const std::string cell = "GRID_I : 1";
    const std::string cellJ = "GRID_J : 1";
    const std::string wave = "M2 : 1 0";
    struct Case {
        std::string File;
        std::string Stop;
        // Chooses the check in Refused: a fatal report when true, a plain stop when false.
        bool Fatal;
        std::string Lines;  // what the console shows first
    };
    // Some cases turn on how far the reading gets. A LONGITUDE of two values prints its message
    // but reading goes on until the missing location stops it; with three values it counts as a
    // location and fails later, at the grid check. GRID_J or METRIC_Y alone is no location. Where
    // two blocks are given, the first is valid, so the stop comes from the second or from
    // comparing them. The grid has 3 rows of GRID_I, which makes 4 the first index outside.
    const std::vector<Case> cases{
        {Block({"NAME : Lost", cell, cellJ, wave}), "ReadGaugeData - ModuleGauge - ERR05", true,
         " 3 values for LATITUDE were expected !!!\n Lost\n"},
        {Block({"NAME : Short", "LATITUDE : 40 0", cell, cellJ, wave}), "ReadGaugeData - ModuleGauge - ERR05", true,
         " 3 values for LATITUDE were expected !!!\n Short\n"},
        {Block({lat, cell, cellJ, wave}) + Block({lat, wave}), "ReadGaugeData - ModuleGauge - ERR10", true,
         " Error. No Tide Gauge location provided\n"},
        {Block({lat, "LONGITUDE : -9 10", wave}), "ReadGaugeData - ModuleGauge - ERR10", true,
         " 3 values for LONGITUDE were expected !!!\n Error. No Tide Gauge location provided\n"},
        {Block({lat, "METRIC_Y : 5", wave}), "ReadGaugeData - ModuleGauge - ERR10", true,
         " Error. No Tide Gauge location provided\n"},
        {Block({lat, "GRID_J : 2", wave}), "ReadGaugeData - ModuleGauge - ERR10", true,
         " Error. No Tide Gauge location provided\n"},
        {Block({lat, cell, cellJ, wave}) + Block({lat, "METRIC_X : 1", "METRIC_Y : 2", wave}),
         "LocationConsistence - ModuleGauge - ERR01", true, ""},
        {Block({lat, cell, cellJ, "EVOLUTION : harmonics", wave}), "ReadGaugeData - ModuleGauge - ERR14", true, ""},
        {Block({lat, cell, cellJ, "EVOLUTION_VEL : Yes", wave}), "ReadGaugeData - ModuleGauge - ERR14a", true, ""},
        {Block({lat, "GRID_I : x", cellJ, wave}), "ReadGaugeData - ModuleGauge - ERR08", true, ""},
        {Block({"LATITUDE : 40 x 0", cell, cellJ, wave}), "ReadGaugeData - ModuleGauge - ERR04", true, ""},
        {Block({lat, cell, cellJ, "REF_LEVEL : high", wave}), "ReadGaugeData - ModuleGauge - ERR11", true, ""},
        {Block({"NAME : Bare", lat, cell, cellJ, "M2 : 1.0", "S2 : 1.0"}), "Subroutine ReadHarmonics; Module ModuleGauge. ERR02",
         false, "\n Gauge Name: \n Bare\n"},
        {Block({lat, cell, cellJ, "M2 : 1 zero"}),
         "Error calling GetData, SUBROUTINE ReadHarmonics; Module ModuleGauge. ERR01.", false, ""},
        {Block({lat, cell, cellJ, wave}) + "<begingauge>\nNAME : open\n", "Subroutine ConstructGauges; Module ModuleGauge. ERR03.",
         false, ""},
        // Cells outside the grid (a gauge located by LONGITUDE alone included).
        {Block({lat, "GRID_I : 4", cellJ, wave}), "VerifyGaugeLocation - ModuleGauge - ERR07", true, ""},
        {Block({lat, cell, "GRID_J : 0", wave}), "VerifyGaugeLocation - ModuleGauge - ERR07", true, ""},
        {Block({lat, "GRID_I : -2147483647", cellJ, wave}), "VerifyGaugeLocation - ModuleGauge - ERR07", true, ""},
        {Block({lat, "LONGITUDE : -9 10 0", wave}), "VerifyGaugeLocation - ModuleGauge - ERR07", true, ""},
        {Block({lat, cell, cellJ, "EVOLUTION : Time Serie", "TIME_SERIE_FILE : none.srs", "COVERED_COLUMN : 2",
                "LEVEL_COLUMN : 3", "DT_SERIE : fast"}),
         "ReadGaugeData - ModuleGauge - ERR20", true, ""},
        {"", "Subroutine ConstructGauges; Module ModuleGauge. ERR05", false, ""},
    };
    for (const Case& c : cases) {
        const std::string out = Refused(c.File, c.Stop, c.Fatal);
        // Only the start of the console text is compared, so an empty Lines accepts any output.
        EXPECT_EQ(out.substr(0, c.Lines.size()), c.Lines) << c.Stop;
    }
}

TEST_F(ModuleGaugeTest, TidesFileRefusals) {
    // Three failures in the order the construction meets them: the keyword for the tides file is
    // absent, the named file does not exist, and the clock is null.
    WriteFile("nomfich.dat", "IN_BATIM : x\n");
    Refused("", "SUBROUTINE ConstructGauges; Module ModuleGauges. ERR01", false);
    WriteFile("nomfich.dat", "IN_TIDES : missing.dat\n");
    // Refused still writes tides.dat, but the name now in use is missing.dat, so the open fails
    // whatever text is passed.
    Refused("", "Error calling ConstructEnterData. Subroutine ConstructGauges; Module ModuleGauge. ERR02.", false);
    WriteFile("nomfich.dat", "IN_TIDES : tides.dat\n");
    // A valid tides file, so that the null clock is the one thing left to refuse.
    WriteFile("tides.dat", Block({"LATITUDE : 40 0 0", "GRID_I : 1", "GRID_J : 1", "M2 : 1 0"}));
    ModuleTime::ComputeTimeHandle noClock = nullptr;
    EXPECT_STOP(ConstructGauges(Gauges, Gauges, Bathymetry, noClock), "ConstructGauges - ModuleGauges - ERR01a");
    EXPECT_EQ(Gauges, nullptr);
}

// The old layout goes by position: two title lines, then latitude, longitude, cell, time reference
// and reference level among the number lines. Values may be split by blanks or commas, and the
// empty lines before the latitude and between the waves are passed over.
TEST_F(ModuleGaugeTest, OldLayoutReadsOneGaugeAndSaysSo) {
    Build("Old tides file\n"
          "\n"
          "1 2\n"
          " \t\n"
          "  -38, 30, 0\n"
          "-9 -15 0\n"
          "3 4\n"
          "1.5\n"
          "2.25\n"
          "7\n"
          "M2 1.10 45.0\n"
          "\n"
          "S2,0.4,90\n");
    const std::string b(10, ' ');
    // The whole console text is compared, so one more line printed during construction would fail
    // here.
    EXPECT_EQ(Output().Out(), "\n\n\n" + b + "A T T E N T I O N\n\n" + b +
                                  "The TIDE components file is written in an OLD Format.\n\n" + b +
                                  "It is advisable that you change it to the NEW Format.\n\n\n\n\n");
    const TideGauge& g = Nth(1);
    EXPECT_EQ(g.Next, nullptr);
    // This layout has no place for a name, so the gauge gets this fixed one.
    EXPECT_EQ(g.NAME, "Tidal Gauge X");
    EXPECT_FLOAT_EQ(g.DecimalLatitude, -38.5f);
    EXPECT_FLOAT_EQ(g.DecimalLongitude, -9.25f);
    EXPECT_EQ(g.GRID_I, 3);
    EXPECT_EQ(g.GRID_J, 4);
    EXPECT_EQ(g.TIME_REF, 1.5f);  // as read
    EXPECT_EQ(g.REF_LEVEL, 2.25f);
    EXPECT_EQ(g.EVOLUTION, Harmonics);
    EXPECT_EQ(g.EVOLUTION_VEL, NoEvolution);
    // Cell (3, 4) by the same rule as for keyword gauges: 1000 + 3.5 * 100 and 2000 + 2.5 * 50.
    EXPECT_FLOAT_EQ(g.METRIC_X, 1350.0f);
    EXPECT_FLOAT_EQ(g.METRIC_Y, 2125.0f);
    EXPECT_EQ(Waves(g), (std::vector<std::string>{"M2   ", "S2   "}));
    EXPECT_FLOAT_EQ(g.LastWave->Phase, 0.25f);
    // The unit number stays recorded in the instance although the file itself is closed again.
    EXPECT_NE(Gauges->InputUnit, GaugeNullInt);
    EXPECT_FALSE(platform::IsFileOpen("tides.dat"));
}

TEST_F(ModuleGaugeTest, OldLayoutRefusals) {
    // The valid lines up to the reference level. One number line and the waves must follow, so the
    // head alone counts as a file in neither layout and ends in ERR05, like the ones with a short
    // latitude or a word for a number.
    const std::string head = "a\nb\n1 2\n38 0 0\n-9 0 0\n1 1\n0\n0\n";
    struct Case {
        std::string File;
        std::string Stop;
    };
    const std::vector<Case> cases{
        {"only a title\n", "Subroutine ConstructGauges; Module ModuleGauge. ERR05"},
        {"a\nb\n1 2\n38 0\n-9 0 0\n1 1\n0\n0\n1\n", "Subroutine ConstructGauges; Module ModuleGauge. ERR05"},
        {"a\nb\n1 2\n38 0 0\n-9 0 0\n1 1\nzero\n0\n1\n", "Subroutine ConstructGauges; Module ModuleGauge. ERR05"},
        {head, "Subroutine ConstructGauges; Module ModuleGauge. ERR05"},
        {head + "1\nM2 1.0\n", "SUBROUTINE ReadOldForm; Module ModuleGauge. ERR11"},
        {head + "1\nLONGNAME 1.0 2.0\n", "SUBROUTINE ReadOldForm; Module ModuleGauge. ERR11"},
        {head + "1\nm2 1.0 2.0\n", "Subroutine ConstructToga; Module ModuleToga. ERR02"},
    };
    // The last case gets past the reader and stops in the predictor: a lower-case m2 is not
    // matched here, whereas the keyword layout accepts it.
    for (const Case& c : cases) Refused(c.File, c.Stop, false);
}

TEST_F(ModuleGaugeTest, RotatedGridGivesTheRotatedCellCentre) {
    BathymetryFile grid = BathymetryFile::Regular(3, 4, std::vector<float>(12, 10.0f));
    grid.OriginX = 1000.0f;
    grid.OriginY = 2000.0f;
    grid.GridAngle = 30.0f;
    // Replaces the unrotated grid of SetUp; it has to happen before the gauges are built, as they
    // take their position at construction.
    Grid(grid);
    Build(Block({"LATITUDE : 40 0 0", "GRID_I : 2", "GRID_J : 3", "M2 : 1 0"}));
    const double a = 30.0 * 3.141592653589793 / 180.0;
    // The offset (250, 75) of the cell centre is turned by 30 degrees about the origin: x is 1000
    // + 216.506 - 37.5 = 1179.006 and y is 2000 + 125 + 64.952 = 2189.952. The tolerance leaves
    // room for float rounding at this size.
    EXPECT_NEAR(Nth(1).METRIC_X, 1000.0 + 250.0 * std::cos(a) - 75.0 * std::sin(a), 1e-3);
    EXPECT_NEAR(Nth(1).METRIC_Y, 2000.0 + 250.0 * std::sin(a) + 75.0 * std::cos(a), 1e-3);
}

TEST_F(ModuleGaugeTest, TimeSerieGaugesInterpolateTheirColumns) {
    // Columns: 2 covered, 3 level, 4 U, 5 V.
    WriteFile("both.srs", Serie({"0 0.6 1.0 0.1 -0.1", "3600 0.6 2.0 0.3 -0.3", "7200 2.0 4.0 0.5 -0.5", "90000 2.0 4.0 0.5 -0.5"}));
    // Rows reach 90000 seconds, past the end of the one-day run at 86400, so the series spans the
    // whole run.
    WriteFile("level.srs", Serie({"0 1 5", "3600 1 7", "7200 1 9", "90000 1 9"}));
    const std::string lat = "LATITUDE : 40 0 0";
    // The first gauge names column 5 for U and 4 for V, crossed on purpose so that a reader going
    // by column order would be caught. The second has no velocity, and the third has its level
    // from harmonics.
    Build(Block({"NAME : both", lat, "GRID_I : 1", "GRID_J : 1", "EVOLUTION : Time Serie", "EVOLUTION_VEL : Time Serie",
                 "TIME_SERIE_FILE : both.srs", "COVERED_COLUMN : 2", "LEVEL_COLUMN : 3", "VELU_COLUMN : 5",
                 "VELV_COLUMN : 4"}) +
          Block({"NAME : level only", lat, "GRID_I : 1", "GRID_J : 2", "EVOLUTION : Time Serie",
                 "TIME_SERIE_FILE : level.srs", "COVERED_COLUMN : 2", "LEVEL_COLUMN : 3"}) +
          Block({"NAME : harmonic", lat, "GRID_I : 2", "GRID_J : 2", "EVOLUTION_VEL : Harmonics", "REF_LEVEL : 3",
                 "Z0 : 0 0"}));
    // The columns kept after the time, in the order covered, level, U, V.
    const ModuleTimeSerie::TimeSerieInstance& both = *Nth(1).ObjTimeSerie;
    // Time, covered, level, U and V make five; a gauge without velocities keeps three.
    ASSERT_EQ(both.NumberOfColumns, 5);
    EXPECT_EQ(both.ColumnsToRead(2), 2);
    EXPECT_EQ(both.ColumnsToRead(3), 3);
    EXPECT_EQ(both.ColumnsToRead(4), 5);
    EXPECT_EQ(both.ColumnsToRead(5), 4);
    EXPECT_EQ(Nth(2).ObjTimeSerie->NumberOfColumns, 3);
    EXPECT_EQ(Nth(3).ObjTimeSerie, nullptr);

    // The value -7 appears in none of the inputs, so an entry still holding it was not written.
    std::vector<float> level(3, -7.0f), covered(3, -7.0f), u(3, -7.0f), v(3, -7.0f);
    int stat = -1;
    GaugeLevel(Gauges, level, covered, Date(2002, 1, 1, 0, 30), u, v, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // Half past midnight lies midway between the first two rows: (1 + 2) / 2 = 1.5 and (5 + 7) / 2
    // = 6. The harmonic gauge has zero amplitude and gives its reference level, 3.
    EXPECT_EQ(level, (std::vector<float>{1.5f, 6.0f, 3.0f}));
    EXPECT_EQ(covered, (std::vector<float>{0.0f, 1.0f, 1.0f}));  // 0.6 is not covered
    EXPECT_FLOAT_EQ(u[0], -0.2f);                                   // VELU from column 5
    EXPECT_FLOAT_EQ(v[0], 0.2f);
    EXPECT_EQ(u[1], 0.0f);   // "No"
    EXPECT_EQ(u[2], -7.0f);  // "Harmonics": untouched
    EXPECT_EQ(Nth(2).Level, 6.0f);

    // Past the last row but one: covered 2.0 is kept as it is.
    GaugeLevel(Gauges, level, covered, Date(2002, 1, 1, 2, 0), std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(covered[0], 2.0f);
    EXPECT_EQ(level[0], 4.0f);
    // Without velocity arrays the velocities are left alone.
    std::vector<float> none(3, -7.0f);
    // U is passed without V, so either array may be left out alone. At 01:00 the row of 3600
    // seconds applies directly, with -0.3 in column 5.
    GaugeLevel(Gauges, level, covered, Date(2002, 1, 1, 1, 0), none, std::nullopt, &stat);
    EXPECT_FLOAT_EQ(none[0], -0.3f);
    EXPECT_EQ(none[1], 0.0f);

    // The time-series inputs go with the gauges.
    KillGauge(Gauges, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // Back to the fixture's own use: neither the gauges nor their series keep one.
    EXPECT_EQ(Clock->Header.Users, 1);
}

TEST_F(ModuleGaugeTest, TwoRowsOfOneInstantAreAStep) {
    // A run of two hours; the series ends with two rows at its end: the later
    // holds from that instant on, the instant itself included (a zero
    // interval, not divided by).
    int stat = 0;
    // The clock of SetUp has a single user at this point, so the kill empties the handle and the
    // next call starts a new clock instead of joining the old one.
    TM::KillComputeTime(Clock, &stat);
    TM::StartComputeTime1(Clock, Clock, Date(2002, 1, 1), Date(2002, 1, 1, 2), 60.0f, 1.0f, false, &stat);
    WriteFile("twice.srs", Serie({"0 1 5", "3600 1 7", "7200 1 8", "7200 1 9"}));
    Build(Block({"LATITUDE : 40 0 0", "GRID_I : 1", "GRID_J : 1", "EVOLUTION : Time Serie",
                 "TIME_SERIE_FILE : twice.srs", "COVERED_COLUMN : 2", "LEVEL_COLUMN : 3"}));
    std::vector<float> level(1, -7.0f), covered(1, -7.0f);
    GaugeLevel(Gauges, level, covered, Date(2002, 1, 1, 1, 30), std::nullopt, std::nullopt, &stat);
    // 5400 seconds is midway between 3600 and the first row of 7200: (7 + 8) / 2 = 7.5. The later
    // row of that instant plays no part yet.
    EXPECT_EQ(level[0], 7.5f);
    GaugeLevel(Gauges, level, covered, Date(2002, 1, 1, 2), std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(level[0], 9.0f);
}

TEST_F(ModuleGaugeTest, QueriesAndTheirStatuses) {
    const std::string lat = "LATITUDE : 40 0 0";
    // The first two gauges share cell (2, 3) but differ in level and reference, which shows which
    // of them a query by cell picks.
    Build(Block({lat, "GRID_I : 2", "GRID_J : 3", "REF_LEVEL : 1.5", "Z0 : 0.25 0"}) +
          Block({lat, "GRID_I : 2", "GRID_J : 3", "REF_LEVEL : 9", "Z0 : 0.5 0"}) +
          Block({lat, "GRID_I : 1", "GRID_J : 1", "REF_LEVEL : -1", "EVOLUTION_VEL : Harmonics", "Z0 : 0 0"}));
    int n = 0, stat = -1;
    GetNGauges(Gauges, n, &stat);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(stat, SUCCESS_);
    std::vector<float> x(3), y(3), ref(3), levels(3), covered(3);
    GetGaugeLocation(Gauges, x, y, &stat);
    EXPECT_EQ(x, (std::vector<float>{1250.0f, 1250.0f, 1050.0f}));
    EXPECT_EQ(y, (std::vector<float>{2075.0f, 2075.0f, 2025.0f}));
    GetReferenceLevels(Gauges, ref, &stat);
    EXPECT_EQ(ref, (std::vector<float>{1.5f, 9.0f, -1.0f}));
    std::vector<int> evolution(3), evolutionVel(3);
    GetGaugeEvolution(Gauges, evolution, &stat);
    GetGaugeEvolutionVel(Gauges, evolutionVel, &stat);
    EXPECT_EQ(evolution, (std::vector<int>{1, 1, 1}));
    // Code 1 stands for harmonics and 3 for no evolution, the default for velocities when the
    // keyword is absent.
    EXPECT_EQ(evolutionVel, (std::vector<int>{3, 3, 1}));
    GetNConstituents(Gauges, n, &stat);
    // This count does not come from the file, whose gauges have one wave each; CountTidalWaves
    // gives the waves of a single gauge.
    EXPECT_EQ(n, 146);
    CountTidalWaves(Nth(1), n);
    EXPECT_EQ(n, 1);

    // The queries below take no date: they answer with the levels stored by this call. For the
    // first gauge that is 1.5 + 0.25 = 1.75.
    GaugeLevel(Gauges, levels, covered, Date(2002, 1, 1, 3));
    GetGaugeLevels(Gauges, levels, &stat);
    EXPECT_FLOAT_EQ(levels[0], 1.75f);
    float value = -5.0f;
    GetIJGaugeValue(Gauges, 2, 3, value, &stat);  // the first gauge of the cell
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_FLOAT_EQ(value, 1.75f);
    GetIJReferenceLevel(Gauges, 2, 3, value, &stat);
    EXPECT_EQ(value, 1.5f);
    // Set to a value no gauge has, to show that a cell without a gauge leaves the output alone and
    // reports through the status.
    value = -5.0f;
    GetIJReferenceLevel(Gauges, 3, 3, value, &stat);
    EXPECT_EQ(stat, NO_GAUGE_ERR_);
    EXPECT_EQ(value, -5.0f);
    GetIJGaugeValue(Gauges, 3, 3, value, &stat);
    EXPECT_EQ(stat, NO_GAUGE_ERR_);
    EXPECT_EQ(value, -5.0f);

    // A read-locked instance still answers; a write-locked one gives its state.
    Read_Lock(Gauges);
    GetNGauges(Gauges, n, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Gauges->Header.Readers, 1);
    std::span<float> view(x);
    // Gives back the read lock and empties the view. A second call finds no reader and answers
    // with the idle state instead of success.
    UngetGauge(Gauges, view, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_TRUE(view.empty());
    UngetGauge(Gauges, view, &stat);
    EXPECT_EQ(stat, IDLE_);
    // Possible only now that the reader is gone, since a write lock on a read-locked instance is
    // refused.
    Write_Lock(Gauges);
    n = -1;
    GetNGauges(Gauges, n, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_EQ(n, -1);
    GaugeLevel(Gauges, levels, covered, Date(2002, 1, 1, 3), std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    // Each flag starts opposite to its expected answer, so one that is not written fails the
    // check.
    bool exists = false, readLocked = true, writeLocked = false;
    GetGaugeStatus(Gauges, &exists, &readLocked, &writeLocked);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(readLocked);
    EXPECT_TRUE(writeLocked);
    Write_Unlock(Gauges);
    GaugeHandle none = nullptr;
    // A null handle is a valid question here: the three flags come back false.
    GetGaugeStatus(none, &exists, &readLocked, &writeLocked);
    EXPECT_FALSE(exists || readLocked || writeLocked);
    GetNGauges(none, n, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

// Every cut of a valid file, in both layouts, either reads or stops with a
// text: nothing is read beyond what the file holds.
TEST_F(ModuleGaugeTest, CutFilesReadOrStop) {
    WriteFile("s.srs", Serie({"0 1 5 0", "3600 1 7 0", "90000 1 9 0"}));
    const std::vector<std::string> files{
        "x\ny\n1 2\n-38, 30, 0\n-9 -15 0\n3 4\n1.5\n2.25\n7\nM2 1.10 45.0\nS2,0.4,90\n",
        Block({"NAME : A", "LATITUDE : 38 41 24", "LONGITUDE : -9 -25 0", "GRID_I : 2", "GRID_J : 3",
               "TIME_REF : 1", "M2 : 0.98 72.0", "K1 : 0.07 50"}) +
            Block({"LATITUDE : 40 0 0", "GRID_I : 1", "GRID_J : 1", "EVOLUTION : Time Serie",
                   "EVOLUTION_VEL : Time Serie", "TIME_SERIE_FILE : s.srs", "COVERED_COLUMN : 2",
                   "LEVEL_COLUMN : 3", "VELU_COLUMN : 4", "VELV_COLUMN : 4"}),
    };
    for (const std::string& file : files) {
        int read = 0;
        // Runs from the empty file to the whole one, both included, one character at a time.
        for (std::size_t cut = 0; cut <= file.size(); ++cut) {
            WriteFile("tides.dat", file.substr(0, cut));
            int stat = -1;
            try {
                ConstructGauges(Gauges, Gauges, Bathymetry, Clock, &stat);
            } catch (const StopError&) {
                // The null handle also lets the next cut build a new instance.
                EXPECT_EQ(Gauges, nullptr);
                continue;
            }
            ++read;
            // Two entries cover the larger of the two files, which has two gauges.
            std::vector<float> level(2), covered(2), u(2), v(2);
            GaugeLevel(Gauges, level, covered, Date(2002, 1, 1, 1), u, v, &stat);
            EXPECT_EQ(stat, SUCCESS_);
            // Ends the instance before the next cut; otherwise the next construction would join it
            // and never read the shorter file.
            KillGauge(Gauges, &stat);
            EXPECT_EQ(stat, SUCCESS_);
        }
        // Guards against a loop in which every cut is refused, which would otherwise pass
        // unnoticed.
        EXPECT_GT(read, 0);
        // Checked after the loop, so one use lost or kept by any cut shows up here.
        EXPECT_EQ(Clock->Header.Users, 1);
        EXPECT_FALSE(platform::IsFileOpen("tides.dat"));
    }
}

TEST_F(ModuleGaugeTest, KillWithTwoUsers) {
    Build(Block({"LATITUDE : 40 0 0", "GRID_I : 1", "GRID_J : 1", "M2 : 1 0"}));
    GaugeHandle second = nullptr;
    int stat = -1;
    ConstructGauges(Gauges, second, Bathymetry, Clock, &stat);  // joins
    EXPECT_EQ(second, Gauges);
    EXPECT_EQ(Gauges->Header.Users, 2);
    // Empties the handle it is given and drops one user. The instance stays, and with it the use
    // of the clock, until the last user goes.
    KillGauge(second, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Gauges->Header.Users, 1);
    EXPECT_EQ(Clock->Header.Users, 2);
    KillGauge(Gauges, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Gauges, nullptr);
    EXPECT_EQ(Clock->Header.Users, 1);
    // Killing an empty handle is reported by status and changes nothing.
    KillGauge(Gauges, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);

    // Associating with no instance gives an empty handle rather than a stop.
    AssociateAppGauge(nullptr, second);
    EXPECT_EQ(second, nullptr);

    Build(Block({"LATITUDE : 40 0 0", "GRID_I : 1", "GRID_J : 1", "M2 : 1 0"}));
    AssociateAppGauge(Gauges, second);
    EXPECT_EQ(Gauges->Header.Users, 2);
    // Drops the use taken by the association and empties this handle; the other one stays valid.
    DeassociateAppGauge(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Gauges->Header.Users, 1);
}

}  // namespace
}  // namespace tidra::test

// The tide preview over a real clock and bathymetry, with tides files written
// by each test: harmonic gauges of a constant level or an S2 curve, and
// series gauges of designed levels and covered flags.
#include "hydrofile/TidePreview.h"

#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using namespace ModuleTidePreview;
namespace BAT = ModuleBathymetry;
namespace TM = ModuleTime;

std::string Block(const std::vector<std::string>& lines) {
    std::string text = "<begingauge>\n";
    for (const std::string& l : lines) text += l + "\n";
    return text + "<endgauge>\n";
}

std::string Num(double v) {
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

// A harmonic gauge at cell (i, j): a constant level ref + z0, or an S2 wave.
std::string ConstantGauge(int i, int j, double ref, double z0) {
    return Block({"LATITUDE : 40 0 0", "GRID_I : " + std::to_string(i), "GRID_J : " + std::to_string(j),
                  "REF_LEVEL : " + Num(ref), "Z0 : " + Num(z0) + " 0"});
}

// A series gauge at cell (i, j), rows "seconds covered level" from 2002-01-01 00:00.
std::string SerieGauge(int i, int j, const std::string& file, const std::vector<std::string>& rows) {
    std::string text = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n<BeginTimeSerie>\n";
    for (const std::string& r : rows) text += r + "\n";
    WriteFile(file, text + "<EndTimeSerie>\n");
    return Block({"LATITUDE : 40 0 0", "GRID_I : " + std::to_string(i), "GRID_J : " + std::to_string(j),
                  "EVOLUTION : Time Serie", "TIME_SERIE_FILE : " + file, "COVERED_COLUMN : 2", "LEVEL_COLUMN : 3"});
}

// A level rising by 1 per 1000 s from 0 at 2002-01-01 00:00.
std::string RampGauge() { return SerieGauge(1, 1, "ramp.srs", {"0 1 0", "259200 1 259.2"}); }

class ModuleTidePreviewTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        WriteFile("nomfich.dat", "IN_TIDES : tides.dat\n");
        int stat = -1;
        // The run starts with the series, one day before the first instants: a
        // series keeps no row long before the run.
        TM::StartComputeTime1(Clock, Clock, Date(2002, 1, 1), Date(2002, 1, 3), 60.0f, 1.0f, false, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        Bathymetry = LoadBathymetry(BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f)));
    }
    void TearDown() override {
        int stat = 0;
        while (Preview) {
            Preview->Header = InstanceHeader{.Users = 1};
            KillTidePreview(Preview, &stat);
        }
        if (Bathymetry) BAT::DeassociateObjBathymetry(Bathymetry, &stat);
        while (Clock) TM::KillComputeTime(Clock, &stat);
        TempDirTest::TearDown();
    }
    void Build(const std::string& tides, std::vector<TM::DateTime> instants, std::optional<float> x = std::nullopt,
               std::optional<float> y = std::nullopt) {
        WriteFile("tides.dat", tides);
        Instants = std::move(instants);
        int stat = -1;
        ConstructTidePreview(Preview, Preview, Bathymetry, Clock, Instants, static_cast<int>(Instants.size()), x, y,
                             &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // Instants at the given seconds after 2002-01-02 00:00.
    static std::vector<TM::DateTime> After(const std::vector<double>& seconds) {
        std::vector<TM::DateTime> t;
        for (double s : seconds) t.push_back(Day2 + s);
        return t;
    }

    static inline const TM::DateTime Day2 = Date(2002, 1, 2);
    TM::ComputeTimeHandle Clock = nullptr;
    BAT::BathymetryHandle Bathymetry = nullptr;
    TidePreviewHandle Preview = nullptr;
    std::vector<TM::DateTime> Instants;
};

TEST_F(ModuleTidePreviewTest, OneInstantTakesTheStepAtTheInstant) {
    // 1441 steps from one day before: the last one at 12:00 of the second day,
    // before any high water (the level only rises).
    Build(RampGauge(), After({43200}));
    ASSERT_EQ(Preview->TideLevel.Size(), 1u);
    EXPECT_NEAR(Preview->TideLevel(1), 129.6f, 1e-3);
    EXPECT_EQ(Preview->TidalRange(1), 0.0f);
    EXPECT_EQ(Preview->TimeSinceHighWater(1), 0.0f);
    EXPECT_EQ(Preview->ObjTriangulation, nullptr);
    EXPECT_EQ(ReadyState(&Preview->Header), IDLE_);
}

TEST_F(ModuleTidePreviewTest, ConstantLevelsGiveTheirHighWater) {
    struct Case {
        double Level;
        float Since;  // seconds from the high water to the first instant
    };
    // Above 0: the second step is the high water; at or below 0: the first.
    for (const Case& c : {Case{0.75, 86340.0f}, Case{0.0, 86400.0f}, Case{-0.5, 86400.0f}}) {
        Build(ConstantGauge(1, 1, c.Level, 0.0), After({0, 3600}));
        for (int k = 1; k <= 2; ++k) {
            EXPECT_FLOAT_EQ(Preview->TideLevel(k), static_cast<float>(c.Level)) << c.Level;
            EXPECT_FLOAT_EQ(Preview->TidalRange(k), static_cast<float>(c.Level)) << c.Level;  // no low water
        }
        EXPECT_EQ(Preview->TimeSinceHighWater(1), c.Since) << c.Level;
        EXPECT_EQ(Preview->TimeSinceHighWater(2), c.Since + 3600.0f) << c.Level;
        KillTidePreview(Preview);
    }
}

TEST_F(ModuleTidePreviewTest, EqualCrestAndTheLowWaterAfterIt) {
    // Steps every minute from 2002-01-01 00:00: 5 at 600 s and 660 s, a low of
    // 2 at 1200 s, rising again after it.
    Build(SerieGauge(1, 1, "crest.srs", {"0 1 1", "600 1 5", "660 1 5", "720 1 4", "1200 1 2", "86400 1 3",
                                         "259200 1 3"}),
          After({0}));
    EXPECT_EQ(Preview->TimeSinceHighWater(1), 86400.0f - 660.0f);
    const double low = 2.0 + 60.0 / 85200.0;  // the level of the first step that rises again
    EXPECT_NEAR(Preview->TidalRange(1), 5.0 - low, 1e-5);
    EXPECT_NEAR(Preview->TideLevel(1), 3.0, 1e-5);
}

TEST_F(ModuleTidePreviewTest, CloseInstantsTakeLaterSteps) {
    struct Case {
        std::vector<double> Instants;
        std::vector<double> Served;  // seconds of the step that serves each
    };
    const std::vector<Case> cases{
        {{0, 30, 120}, {0, 60, 120}},
        // Crowded at the end: the stepping goes on until every one is served.
        {{0, 30, 40, 50}, {0, 60, 120, 180}},
        {{0, 90.5}, {0, 120}},
    };
    for (const Case& c : cases) {
        Build(RampGauge(), After(c.Instants));
        for (std::size_t k = 0; k < c.Served.size(); ++k)
            EXPECT_NEAR(Preview->TideLevel(static_cast<int>(k) + 1), (86400.0 + c.Served[k]) / 1000.0, 1e-3)
                << c.Instants.size() << " " << k;
        KillTidePreview(Preview);
    }
}

TEST_F(ModuleTidePreviewTest, NoInstantsComputeNothing) {
    for (int n : {0, -3}) {
        WriteFile("tides.dat", ConstantGauge(1, 1, 1.0, 0.0));
        Instants = After({0});
        int stat = -1;
        ConstructTidePreview(Preview, Preview, Bathymetry, Clock, Instants, n, std::nullopt, std::nullopt, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(Preview->TideLevel.Size(), 0u);
        EXPECT_EQ(Preview->TimeSinceHighWater.Size(), 0u);
        EXPECT_EQ(Preview->GaugeWaterLevel, std::vector<float>{0.0f});  // never asked
        KillTidePreview(Preview);
    }
    // More instants named than given: only those given.
    WriteFile("tides.dat", ConstantGauge(1, 1, 1.0, 0.0));
    Instants = After({0, 60});
    ConstructTidePreview(Preview, Preview, Bathymetry, Clock, Instants, 5);
    EXPECT_EQ(Preview->TideLevel.Size(), 2u);
}

TEST_F(ModuleTidePreviewTest, AnS2GaugeHasHighWatersTwelveHoursApart) {
    Build(Block({"LATITUDE : 40 0 0", "GRID_I : 1", "GRID_J : 1", "S2 : 1.0 40"}), [] {
        std::vector<TM::DateTime> t;
        for (int m = 0; m <= 2 * 1440; m += 10) t.push_back(Day2 + 60.0 * m);
        return t;
    }());
    std::set<long long> highWaters;
    for (std::size_t k = 1; k <= Instants.size(); ++k) {
        const int i = static_cast<int>(k);
        EXPECT_NEAR(Preview->TidalRange(i), 2.0, 0.02) << k;
        highWaters.insert(std::llround((Instants[k - 1] - Day2) - Preview->TimeSinceHighWater(i)));
    }
    ASSERT_GE(highWaters.size(), 4u);
    for (auto it = std::next(highWaters.begin()); it != highWaters.end(); ++it)
        EXPECT_NEAR(static_cast<double>(*it - *std::prev(it)), 43200.0, 60.0);
}

TEST_F(ModuleTidePreviewTest, TwoGaugesAndAPointUseTheFirstGauge) {
    Build(ConstantGauge(1, 1, 1.0, 0.0) + ConstantGauge(3, 3, 2.0, 0.0), After({0}), 150.0f, 75.0f);
    EXPECT_EQ(Preview->ObjTriangulation, nullptr);
    EXPECT_FLOAT_EQ(Preview->TideLevel(1), 1.0f);
}

// Four series gauges at the corners on a plane, the last uncovered for a
// while: the point takes the plane whatever the covered set; two covered stop.
TEST_F(ModuleTidePreviewTest, PointModeFollowsTheCoveredGauges) {
    const std::vector<std::pair<int, int>> cells{{1, 1}, {1, 5}, {4, 1}, {4, 5}};
    auto plane = [](double x, double y) { return 1.0 + x / 1000.0 + y / 100.0; };
    std::string tides;
    for (std::size_t g = 0; g < cells.size(); ++g) {
        const double level = plane(100.0 * (cells[g].second - 0.5), 50.0 * (cells[g].first - 0.5));
        const std::string covered = g == 3 ? "0" : "1";
        tides += SerieGauge(cells[g].first, cells[g].second, "g" + std::to_string(g) + ".srs",
                            {"0 1 " + Num(level), "40000 1 " + Num(level), "40001 " + covered + " " + Num(level),
                             "50000 " + covered + " " + Num(level), "50001 1 " + Num(level),
                             "259200 1 " + Num(level)});
    }
    Build(tides, After({0, 3600}), 120.0f, 60.0f);
    ASSERT_NE(Preview->ObjTriangulation, nullptr);
    EXPECT_EQ(Preview->ObjTriangulation->NumberOfNodes, 4);
    for (int k = 1; k <= 2; ++k) EXPECT_NEAR(Preview->TideLevel(k), plane(120.0, 60.0), 1e-4);
    KillTidePreview(Preview);

    // Two gauges uncovered at once.
    tides.clear();
    for (std::size_t g = 0; g < 3; ++g)
        tides += SerieGauge(cells[g].first, cells[g].second, "h" + std::to_string(g) + ".srs",
                            {"0 1 1", "40000 1 1", "40060 " + std::string(g == 0 ? "0" : "1") + " 1", "259200 1 1"});
    const int bathymetryUsers = Bathymetry->Header.Users;
    WriteFile("tides.dat", tides);
    Instants = After({0});
    EXPECT_STOP(ConstructTidePreview(Preview, Preview, Bathymetry, Clock, Instants, 1, 120.0f, 60.0f),
                "ConstructTidePreview - ModuleTidePreview - ERR12");
    EXPECT_EQ(Preview, nullptr);
    EXPECT_EQ(Bathymetry->Header.Users, bathymetryUsers);
    EXPECT_EQ(Clock->Header.Users, 1);
}

TEST_F(ModuleTidePreviewTest, SecondConstructionOnlyAddsAUser) {
    Build(ConstantGauge(1, 1, 1.0, 0.0), After({0}));
    TidePreviewHandle second = nullptr;
    const std::vector<TM::DateTime> other = After({0, 60, 120});
    int stat = -1;
    ConstructTidePreview(Preview, second, Bathymetry, Clock, other, 3, std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, Preview);
    EXPECT_EQ(Preview->Header.Users, 2);
    EXPECT_EQ(Preview->TideLevel.Size(), 1u);
    KillTidePreview(second, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Preview->Header.Users, 1);
}

TEST_F(ModuleTidePreviewTest, EveryListLentNeedsItsOwnUnget) {
    const int bathymetryUsers = Bathymetry->Header.Users;
    Build(ConstantGauge(1, 1, 1.0, 0.0), After({0, 60}));
    EXPECT_EQ(Bathymetry->Header.Users, bathymetryUsers + 1);
    EXPECT_GT(Clock->Header.Users, 1);
    ListView level, range, since;
    int stat = -1;
    GetTidePreview(Preview, &level, &range, &since, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Preview->Header.Readers, 3);
    EXPECT_EQ(level.Data(), Preview->TideLevel.Data());
    EXPECT_EQ(range.Data(), Preview->TidalRange.Data());
    EXPECT_EQ(since.LBound(), 1);
    EXPECT_EQ(since.UBound(), 2);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(ReadyState(&Preview->Header), READ_LOCKED_);
        UngetTidePreview(Preview, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }
    UngetTidePreview(Preview, &stat);
    EXPECT_EQ(stat, IDLE_);
    bool exists = false, readLocked = true, writeLocked = true;
    GetTidePreviewStatus(Preview, &exists, &readLocked, &writeLocked);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(readLocked || writeLocked);

    KillTidePreview(Preview, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Bathymetry->Header.Users, bathymetryUsers);
    EXPECT_EQ(Clock->Header.Users, 1);
    GetTidePreview(Preview, &level, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    KillTidePreview(Preview, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

}  // namespace
}  // namespace tidra::test

// The open boundary over a real clock, bathymetry and horizontal map, with
// tides files written by each test: the reference level, the slow start, one,
// two and several gauges, covered sets that change, the loans and the holders.
#include "hydrofile/OpenBoundary.h"

#include "foundation/EnterDataErrors.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {
// Drives the open boundary through construction, stepping, loans and release, with tides files
// that each test writes as text. The free functions build that text, and the fixture supplies the
// clock, bathymetry and map the boundary is built on. A typical test calls Build once, then Modify
// with seconds from the start, and compares the object's own arrays with values worked out by
// hand. Expected fields are non-zero only on the outer ring of the all-water grid. The later tests
// compare user and reader counts before and after, so they depend on each hold being given back.
inline namespace TIDRA_FILE_ID {

using namespace ModuleOpenBoundary;
namespace BAT = ModuleBathymetry;
namespace HM = ModuleHorizontalMap;
namespace TM = ModuleTime;

// Blocks can be joined end to end: a tides file with several gauges is the plain sum of their
// blocks, and the order of the sum is the gauge index the tests use.
std::string Block(const std::vector<std::string>& lines) {
    std::string text = "<begingauge>\n";
    for (const std::string& l : lines) text += l + "\n";
    return text + "<endgauge>\n";
}

// A series of rows "seconds covered level u v" from 2002-01-01 00:00.
std::string Serie(const std::vector<std::string>& rows) {
    // The row times are offsets in seconds from the initial date, which is the same instant as the
    // fixture's Start, so a row "1800 ..." is what Modify(1800) sees.
    std::string text = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n<BeginTimeSerie>\n";
    for (const std::string& r : rows) text += r + "\n";
    return text + "<EndTimeSerie>\n";
}

// A gauge at cell (i, j) whose level, covered flag and velocities come from a series file.
std::string SerieGauge(int i, int j, const std::string& file, float ref = 0.0f) {
    // Column 1 of the file is the time, so the values start at column 2, in the order Serie's rows
    // give them: covered, level, u, v.
    return Block({"LATITUDE : 40 0 0", "GRID_I : " + std::to_string(i), "GRID_J : " + std::to_string(j),
                  "REF_LEVEL : " + std::to_string(ref), "EVOLUTION : Time Serie", "EVOLUTION_VEL : Time Serie",
                  "TIME_SERIE_FILE : " + file, "COVERED_COLUMN : 2", "LEVEL_COLUMN : 3", "VELU_COLUMN : 4",
                  "VELV_COLUMN : 5"});
}

// Nine significant digits are enough to bring a float back unchanged, whereas std::to_string would
// cut the value to six decimals and blur the comparisons with the planes.
std::string Num(double v) {
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

// A harmonic gauge of constant level ref + z0 at cell (i, j).
std::string ConstantGauge(int i, int j, double ref, double z0) {
    // With no EVOLUTION line the gauge is harmonic, and Z0 with phase 0 is its only component. For
    // example ref 1.0 and z0 0.5 give a level of 1.5 at every instant. No velocity is asked for,
    // so the boundary velocities stay 0.
    return Block({"LATITUDE : 40 0 0", "GRID_I : " + std::to_string(i), "GRID_J : " + std::to_string(j),
                  "REF_LEVEL : " + Num(ref), "Z0 : " + Num(z0) + " 0"});
}

class ModuleOpenBoundaryTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The boundary finds its tides file through this entry, so the name must match the one
        // Build writes.
        WriteFile("nomfich.dat", "IN_TIDES : tides.dat\n");
        int stat = -1;
        // The run lasts 86400 s. Series in these tests end with a row at 90000 s so that they
        // reach past its end.
        TM::StartComputeTime1(Clock, Clock, Start, Date(2002, 1, 2), 60.0f, 1.0f, false, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        Grid(BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f)));
    }
    void TearDown() override {
        int stat = 0;
        // A test that stopped half-way may leave locks, loans or extra users behind. Resetting the
        // header to one idle user makes the next kill the last one, which nulls OB and ends the
        // loop. OB goes first because it holds the map, the bathymetry and the clock.
        while (OB) {
            OB->Header = InstanceHeader{.Users = 1};
            KillOpenBoundary(OB, &stat);
        }
        if (Map) HM::KillHorizontalMap(Map, &stat);
        if (Bathymetry) BAT::DeassociateObjBathymetry(Bathymetry, &stat);
        while (Clock) TM::KillComputeTime(Clock, &stat);
        TempDirTest::TearDown();
    }
    // Replaces the fixture's grid, and so must run before Build. The map is killed before the
    // bathymetry it was constructed on, then both are made anew. Rows and Cols follow the new
    // grid, since Open and the loops over cells read them.
    void Grid(const BathymetryFile& grid) {
        int stat = 0;
        if (Map) HM::KillHorizontalMap(Map, &stat);
        if (Bathymetry) BAT::DeassociateObjBathymetry(Bathymetry, &stat);
        Bathymetry = LoadBathymetry(grid);
        HM::ConstructHorizontalMap(Map, Map, Bathymetry, Start, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        Rows = grid.IUB;
        Cols = grid.JUB;
    }
    // An empty tides text still writes the file. The status starts at -1, so a call that never
    // sets it fails the check. A slow start of 0 means full levels and velocities from the first
    // instant.
    void Build(const std::string& tides, bool tide = true, float initial = 0.0f, float slowStart = 0.0f) {
        WriteFile("tides.dat", tides);
        int stat = -1;
        ConstructOpenBoundary(OB, OB, Bathymetry, Map, Clock, tide, initial, slowStart, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // The instant is handed over directly and the fixture's clock is not advanced, so a test may
    // jump from 0 to 1800 s in one call.
    void Modify(double seconds) {
        int stat = -1;
        Modify_OpenBoundary(OB, Start + seconds, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // Holds for a grid that is all water, where the open boundary is the outer ring: 14 of the 20
    // cells in the 4 by 5 grid. It does not look at land.
    bool Open(int i, int j) const { return i == 1 || i == Rows || j == 1 || j == Cols; }

    const TM::DateTime Start = Date(2002, 1, 1);
    TM::ComputeTimeHandle Clock = nullptr;
    BAT::BathymetryHandle Bathymetry = nullptr;
    HM::HorizontalMapHandle Map = nullptr;
    OpenBoundaryHandle OB = nullptr;
    int Rows = 0, Cols = 0;
};

TEST_F(ModuleOpenBoundaryTest, TideOffKeepsTheInitialElevationAsReference) {
    Build("", false, 1.25f);  // no tides file is read
    EXPECT_EQ(OB->ObjGauge, nullptr);
    EXPECT_TRUE(OB->GaugeWaterLevel.empty());
    for (float r : OB->BoundaryReferenceLevel) EXPECT_EQ(r, 1.25f);  // halo included
    // The 4 by 5 grid has a halo one cell wide on each side, hence 6 by 7.
    EXPECT_EQ(OB->BoundaryReferenceLevel.Size(), 6u * 7u);
    for (int t : {0, 600}) {
        Modify(t);
        for (const auto* f : {&OB->ImposedElevation, &OB->BoundaryVelocityU, &OB->BoundaryVelocityV})
            for (float v : *f) EXPECT_EQ(v, 0.0f);
        // Starts away from the expected 0, so that the check proves the call wrote it.
        float mean = -1.0f;
        GetBoundaryMeanLevel(OB, mean);
        EXPECT_EQ(mean, 0.0f);
    }
    bool tide = true;
    int stat = -1;
    GetImposedWaveOption(OB, tide, &stat);
    EXPECT_FALSE(tide);
    EXPECT_EQ(stat, SUCCESS_);
}

TEST_F(ModuleOpenBoundaryTest, OneGaugeRampsFromTheReferenceLevel) {
    WriteFile("g.srs", Serie({"0 1 3.0 0.4 -0.2", "90000 1 3.0 0.4 -0.2"}));
    // The gauge sits at the inner cell (2, 3), yet as the only covered gauge it sets the whole
    // ring. The reference is 1.0, the level 3.0 and the ramp lasts 3600 s.
    Build(SerieGauge(2, 3, "g.srs", 1.0f), true, 0.0f, 3600.0f);
    ASSERT_EQ(OB->GaugeRefLevel, std::vector<float>{1.0f});
    for (int j = 1; j <= Cols; ++j)
        for (int i = 1; i <= Rows; ++i) EXPECT_EQ(OB->BoundaryReferenceLevel(i, j), Open(i, j) ? 1.0f : 0.0f);

    // At the creation time: r = 0, the reference level and no velocity.
    Modify(0);
    EXPECT_EQ(OB->ImposedElevation(1, 1), 1.0f);
    EXPECT_EQ(OB->BoundaryVelocityU(1, 1), 0.0f);
    // A copy, not a view: the next Modify moves this field into OldImposedElevation and overwrites
    // the current one.
    const Array2D<float> first = OB->ImposedElevation;
    for (float v : OB->OldImposedElevation) EXPECT_EQ(v, 0.0f);

    // Half-way: the 0.5 blend and half the velocities on the boundary, 0 inside.
    Modify(1800);
    // The weight is 1800 / 3600 = 0.5, so the level is 1 + 0.5 * (3 - 1) = 2, U is 0.5 * 0.4 = 0.2
    // and V is 0.5 * -0.2 = -0.1.
    for (int j = 1; j <= Cols; ++j)
        for (int i = 1; i <= Rows; ++i) {
            EXPECT_FLOAT_EQ(OB->ImposedElevation(i, j), Open(i, j) ? 2.0f : 0.0f) << i << " " << j;
            EXPECT_FLOAT_EQ(OB->BoundaryVelocityU(i, j), Open(i, j) ? 0.2f : 0.0f);
            EXPECT_FLOAT_EQ(OB->BoundaryVelocityV(i, j), Open(i, j) ? -0.1f : 0.0f);
        }
    EXPECT_TRUE(std::equal(first.begin(), first.end(), OB->OldImposedElevation.begin()));
    // The mean runs over the 14 boundary cells only. Counting the six inner zeros as well would
    // give 28 / 20 = 1.4.
    float mean = 0.0f;
    GetBoundaryMeanLevel(OB, mean);
    EXPECT_FLOAT_EQ(mean, 2.0f);

    // After the slow start: the gauge's own level.
    Modify(7200);
    EXPECT_FLOAT_EQ(OB->ImposedElevation(Rows, Cols), 3.0f);
    EXPECT_FLOAT_EQ(OB->BoundaryVelocityU(Rows, Cols), 0.4f);
}

TEST_F(ModuleOpenBoundaryTest, SecondGaugeIsIgnoredWithAWarning) {
    Output().Clear();
    // The second gauge would give a level of 8 and a reference of 7, far from the first one's 1.5
    // and 1.0, so any mixing of the two would show.
    Build(ConstantGauge(1, 1, 1.0, 0.5) + ConstantGauge(2, 2, 7.0, 1.0));
    EXPECT_EQ(Output().Out(), " Warning - Second gauge ignored\n");
    for (int t : {0, 60, 120}) Modify(t);
    EXPECT_FLOAT_EQ(OB->ImposedElevation(1, 3), 1.5f);
    EXPECT_FLOAT_EQ(OB->BoundaryReferenceLevel(1, 3), 1.0f);
    const std::string log = ReadFile(ModuleEnterData::MessageLogName());
    int warnings = 0;
    // Each search restarts one character past the last hit, so every occurrence in the log is
    // counted once.
    for (std::size_t at = log.find("Warning - Second gauge ignored"); at != std::string::npos;
         at = log.find("Warning - Second gauge ignored", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 3);
}

// Gauges at the four corners of a turned grid, their levels and reference
// levels on two planes: every boundary cell gets the planes' values, and a
// gauge's cell exactly its gauge's.
TEST_F(ModuleOpenBoundaryTest, GaugesOnAPlaneSpreadThePlane) {
    // The shifted origin and the 30 degree turn make the test fail if cell indices or unturned
    // distances are used in place of real coordinates.
    BathymetryFile grid = BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f));
    grid.OriginX = 1000.0f;
    grid.OriginY = 2000.0f;
    grid.GridAngle = 30.0f;
    Grid(grid);
    const double a = 30.0 * 3.141592653589793 / 180.0;
    // Cells are 100 wide along j and 50 along i. The centre is taken in the grid's own axes, then
    // turned and shifted: cell (1, 1) has cx = 50 and cy = 25, giving x = 1030.80 and y = 2046.65.
    auto centre = [&](int i, int j, double& x, double& y) {
        const double cx = 100.0 * (j - 0.5), cy = 50.0 * (i - 0.5);
        x = 1000.0 + cx * std::cos(a) - cy * std::sin(a);
        y = 2000.0 + cx * std::sin(a) + cy * std::cos(a);
    };
    // The two planes have different slopes, so a swap of level and reference would show. A plane
    // also has the same values whichever diagonal splits the four corners into triangles.
    auto level = [](double x, double y) { return 0.5 + 0.001 * (x - 1000.0) + 0.002 * (y - 2000.0); };
    auto ref = [](double x, double y) { return 1.0 + 0.0005 * (x - 1000.0) - 0.001 * (y - 2000.0); };
    const std::vector<std::pair<int, int>> cells{{1, 1}, {1, 5}, {4, 1}, {4, 5}};
    std::string tides;
    for (auto [i, j] : cells) {
        double x = 0, y = 0;
        centre(i, j, x, y);
        // ConstantGauge adds its reference back, so z0 must be the difference. At cell (1, 1) the
        // level is 0.6241 and the reference 0.9688, hence z0 is about -0.3447.
        tides += ConstantGauge(i, j, ref(x, y), level(x, y) - ref(x, y));
    }
    Build(tides);
    ASSERT_NE(OB->ObjTriangulation, nullptr);
    Modify(0);
    for (int j = 1; j <= Cols; ++j)
        for (int i = 1; i <= Rows; ++i) {
            if (!Open(i, j)) {
                EXPECT_EQ(OB->ImposedElevation(i, j), 0.0f);
                EXPECT_EQ(OB->BoundaryReferenceLevel(i, j), 0.0f);
                continue;
            }
            double x = 0, y = 0;
            centre(i, j, x, y);
            EXPECT_NEAR(OB->ImposedElevation(i, j), level(x, y), 1e-4) << i << " " << j;
            EXPECT_NEAR(OB->BoundaryReferenceLevel(i, j), ref(x, y), 1e-4) << i << " " << j;
            EXPECT_EQ(OB->BoundaryVelocityU(i, j), 0.0f);  // velocities "No"
        }
    // The comparison is exact here, not within a tolerance: a gauge's own cell takes the gauge's
    // number and not an interpolated one. Index g is the gauge's place in the tides file.
    for (std::size_t g = 0; g < cells.size(); ++g) {
        const auto [i, j] = cells[g];
        EXPECT_EQ(OB->ImposedElevation(i, j), OB->GaugeWaterLevel[g]);
        EXPECT_EQ(OB->BoundaryReferenceLevel(i, j), OB->GaugeRefLevel[g]);
    }
}

// Four series gauges at the corners whose covered set goes 4, 3, 4, then
// another 3 (one flag at 2.0), then 2: the triangulation follows every set.
TEST_F(ModuleOpenBoundaryTest, CoveredSetsChangeAndTheTriangulationFollows) {
    // Level 1 + i/10 + j/100, U 0.01 j, V -0.02 i, on planes over the cells.
    struct G {
        int I, J;
        std::vector<float> Covered;  // at 0, 3600, 7200, 10800, 14400 s
    };
    // Read the flags by column. Gauge 3 drops out at 3600 s, all are back at 7200 s, gauge 2 drops
    // out at 10800 s, and only gauges 0 and 1 remain at 14400 s.
    const std::vector<G> gauges{{1, 1, {1, 1, 1, 2, 1}}, {1, 5, {1, 1, 1, 1, 1}}, {4, 1, {1, 1, 1, 0, 0}},
                                {4, 5, {1, 0, 1, 1, 0}}};
    std::string tides;
    for (std::size_t g = 0; g < gauges.size(); ++g) {
        const G& gauge = gauges[g];
        const double x = 100.0 * (gauge.J - 0.5), y = 50.0 * (gauge.I - 0.5);
        // Level, U and V are planes in the cell centre's x and y. Gauge 0 has x = 50 and y = 25,
        // so 1.3, 0.05 and -0.25; gauge 3 has x = 450 and y = 175, so 3.2, 0.45 and -1.75.
        const std::string values =
            " " + Num(1.0 + x / 1000.0 + y / 100.0) + " " + Num(0.001 * x) + " " + Num(-0.01 * y);
        std::vector<std::string> rows;
        for (std::size_t k = 0; k < gauge.Covered.size(); ++k)
            rows.push_back(std::to_string(3600 * k) + " " + Num(gauge.Covered[k]) + values);
        rows.push_back("90000 1" + values);
        const std::string file = "g" + std::to_string(g) + ".srs";
        WriteFile(file, Serie(rows));
        tides += SerieGauge(gauge.I, gauge.J, file, 0.5f + 0.1f * static_cast<float>(g));
    }
    Build(tides);
    auto plane = [](int i, int j) { return 1.0 + (100.0 * (j - 0.5)) / 1000.0 + (50.0 * (i - 0.5)) / 100.0; };

    // The third step checks that a dropped gauge comes back. The last has as many nodes as the
    // second but other gauges, so a rebuild triggered by the count alone would not be enough in
    // general.
    const std::vector<std::size_t> expectedNodes{4, 3, 4, 3};
    for (std::size_t step = 0; step < expectedNodes.size(); ++step) {
        // Each step falls exactly on a row of the series, so the flags are the written ones and
        // not something between two rows.
        Modify(3600.0 * static_cast<double>(step));
        ASSERT_EQ(OB->ObjTriangulation->NumberOfNodes, static_cast<int>(expectedNodes[step])) << step;
        // Row 1 lies on the hull of every set: the plane, a gauge's cell included.
        for (int j = 1; j <= Cols; ++j) {
            // Gauges 0 and 1 stand at the two ends of row 1 and are covered in all four steps.
            // Other boundary cells can fall outside the triangle when a corner is missing, so they
            // are not compared with the plane.
            EXPECT_NEAR(OB->ImposedElevation(1, j), plane(1, j), 1e-4) << step << " " << j;
            EXPECT_NEAR(OB->BoundaryVelocityU(1, j), 0.1 * (j - 0.5), 1e-5) << step << " " << j;
            EXPECT_NEAR(OB->BoundaryVelocityV(1, j), -0.25, 1e-5) << step << " " << j;
        }
        // Every gauge's cell, covered or not, keeps its gauge's level and REF_LEVEL.
        for (std::size_t g = 0; g < gauges.size(); ++g) {
            EXPECT_EQ(OB->ImposedElevation(gauges[g].I, gauges[g].J), OB->GaugeWaterLevel[g]) << step << " " << g;
            EXPECT_EQ(OB->BoundaryReferenceLevel(gauges[g].I, gauges[g].J), OB->GaugeRefLevel[g]);
        }
    }
    EXPECT_EQ(OB->GaugeCovered[0], 2.0f);  // counted once among the covered
    EXPECT_EQ(OB->TriangulatedGauges, (std::vector<int>{0, 1, 3}));

    // Two covered gauges cannot form a triangle, so the update ends in a fatal report. The object
    // must still come back idle and the map with no reader left.
    EXPECT_FATAL_REPORT(Modify_OpenBoundary(OB, Start + 14400.0), "Modify_OpenBoundary - ModuleOpenBoundary - ERR08");
    EXPECT_EQ(ReadyState(&OB->Header), IDLE_);
    EXPECT_EQ(Map->Header.Readers, 0);
}

TEST_F(ModuleOpenBoundaryTest, GridWithoutOpenBoundaryHasMeanLevelZero) {
    // Land all round one water cell: no open-boundary point.
    Grid(BathymetryFile::Regular(3, 3, {-99, -99, -99, -99, 10, -99, -99, -99, -99}));
    Build(ConstantGauge(2, 2, 1.0, 0.5));
    Modify(0);
    float mean = -1.0f;
    GetBoundaryMeanLevel(OB, mean);
    EXPECT_EQ(mean, 0.0f);
    for (float v : OB->ImposedElevation) EXPECT_EQ(v, 0.0f);
}

TEST_F(ModuleOpenBoundaryTest, LoansAndDirectionCodes) {
    WriteFile("g.srs", Serie({"0 1 3.0 0.4 -0.2", "90000 1 3.0 0.4 -0.2"}));
    Build(SerieGauge(2, 3, "g.srs"));
    Modify(0);
    int x = 0, y = 0, stat = -1;
    // The two codes are what GetImposedDirectionalField takes to choose between U and V.
    GetDirectionCodes(OB, &x, &y, &stat);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    View2D u, v, level, old, ref, none;
    GetImposedDirectionalField(OB, u, x, &stat);
    GetImposedDirectionalField(OB, v, y, &stat);
    EXPECT_FLOAT_EQ(u(1, 1), 0.4f);
    EXPECT_FLOAT_EQ(v(1, 1), -0.2f);
    GetImposedElevation(OB, level, &stat);
    GetOpenBoundaryFieldB(OB, old, &stat);
    GetOpenBoundaryFieldC(OB, ref, &stat);
    // Equal addresses show that a loan is a view of the object's own array, not a copy, which is
    // why Modify has to be refused while one is out.
    EXPECT_EQ(level.Data(), OB->ImposedElevation.Data());
    EXPECT_EQ(old.Data(), OB->OldImposedElevation.Data());
    EXPECT_EQ(ref.Data(), OB->BoundaryReferenceLevel.Data());
    EXPECT_EQ(OB->Header.Readers, 5);

    // A code that is neither direction must leave the view null and add no reader; a count raised
    // here would never be given back.
    GetImposedDirectionalField(OB, none, 3, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(OB->Header.Readers, 5);

    // No modify while fields are on loan.
    Modify_OpenBoundary(OB, Start + 60.0, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    for (View2D* view : {&u, &v, &level, &old, &ref}) {
        UngetOpenBoundary2D(OB, *view, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_TRUE(view->IsNull());
    }
    // All five loans are back, so one more return finds the object idle and is refused with that
    // state.
    UngetOpenBoundary2D(OB, none, &stat);
    EXPECT_EQ(stat, IDLE_);
    bool exists = false, readLocked = true, writeLocked = true;
    GetOpenBoundaryStatus(OB, &exists, &readLocked, &writeLocked);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(readLocked || writeLocked);
    OpenBoundaryHandle nothing = nullptr;
    GetOpenBoundaryStatus(nothing, &exists);
    EXPECT_FALSE(exists);
    GetImposedElevation(nothing, level, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleOpenBoundaryTest, KillWithTwoUsersThenTheLastReleasesEverything) {
    const int clockUsers = Clock->Header.Users, bathymetryUsers = Bathymetry->Header.Users;
    const int mapUsers = Map->Header.Users;
    Build(ConstantGauge(1, 1, 1.0, 0.5) + ConstantGauge(1, 5, 1.0, 0.5) + ConstantGauge(4, 1, 1.0, 0.5));
    EXPECT_EQ(Map->Header.Users, mapUsers + 1);
    // Only a lower bound, because the gauge list keeps its own hold on the clock besides the
    // boundary's.
    EXPECT_GT(Clock->Header.Users, clockUsers);
    OpenBoundaryHandle second = nullptr;
    int stat = -1;
    // Constructing on a live object only joins it: the second handle points to the same instance
    // and the user count rises to 2. The map gains no further user.
    ConstructOpenBoundary(OB, second, Bathymetry, Map, Clock, true, 0.0f, 0.0f, &stat);
    EXPECT_EQ(second, OB);
    EXPECT_EQ(OB->Header.Users, 2);
    // Killing through one handle nulls that handle alone and drops one user; OB stays usable until
    // its own kill.
    KillOpenBoundary(second, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(OB->Header.Users, 1);
    EXPECT_EQ(Map->Header.Users, mapUsers + 1);

    KillOpenBoundary(OB, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(OB, nullptr);
    EXPECT_EQ(Clock->Header.Users, clockUsers);  // the gauges' hold too
    EXPECT_EQ(Bathymetry->Header.Users, bathymetryUsers);
    EXPECT_EQ(Map->Header.Users, mapUsers);
    KillOpenBoundary(OB, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

// The last kill gives back the clock, the bathymetry and the map before the
// gauges: a gauge list that refuses its kill finds the first three released.
TEST_F(ModuleOpenBoundaryTest, LastKillReleasesTheGaugesLast) {
    const int clockUsers = Clock->Header.Users, bathymetryUsers = Bathymetry->Header.Users;
    const int mapUsers = Map->Header.Users;
    Build(ConstantGauge(1, 1, 1.0, 0.5));
    ModuleGauge::GaugeHandle gauges = OB->ObjGauge;
    // Breaks the gauge list's user count on purpose to make the last step of the release fail.
    gauges->Header.Users = 0;  // its kill answers 12
    EXPECT_STOP(KillOpenBoundary(OB),
                "Error calling KillGauge. Subroutine KillOpenBoundary; Module ModuleOpenBoundary. ERR05");
    EXPECT_EQ(Bathymetry->Header.Users, bathymetryUsers);
    EXPECT_EQ(Map->Header.Users, mapUsers);
    EXPECT_EQ(Clock->Header.Users, clockUsers + 1);  // the gauges' own hold is left
    // Repairs the count so that the gauge list can be killed by hand, which returns its hold on
    // the clock. The stopped kill left OB allocated, so it is deleted directly and nulled to keep
    // TearDown from killing it again.
    gauges->Header.Users = 1;
    ModuleGauge::KillGauge(gauges);
    EXPECT_EQ(Clock->Header.Users, clockUsers);
    delete OB;
    OB = nullptr;
}

TEST_F(ModuleOpenBoundaryTest, FailedConstructionLeavesNothingHeld) {
    const int clockUsers = Clock->Header.Users, mapUsers = Map->Header.Users;
    // Two gauges at one position among three: the triangulation's own stop.
    EXPECT_STOP(Build(ConstantGauge(1, 1, 1.0, 0.5) + ConstantGauge(1, 1, 1.0, 0.5) + ConstantGauge(4, 1, 1.0, 0.5)),
                "ConstructInterpolation - ModuleTriangulation - ERR18");
    EXPECT_EQ(OB, nullptr);
    EXPECT_EQ(Clock->Header.Users, clockUsers);
    EXPECT_EQ(Map->Header.Users, mapUsers);
    // An idle bathymetry shows that no lock taken during the construction outlived the stop.
    EXPECT_EQ(ReadyState(&Bathymetry->Header), IDLE_);
}

}  // namespace
}  // namespace tidra::test

/*
 * Builds horizontal grids from small bathymetry files and checks the computed geometry, the
 * lending of arrays and the counting of holders. A test describes a bathymetry, the fixture writes
 * and loads it and constructs the grid on it, and the checks then read the grid's arrays or call
 * its access routines. The grid holds its bathymetry as one more user, so grids are killed before
 * the test drops its own bathymetry handle. Views count as readers on the grid's header, and the
 * last holder can leave only when they have been given back. Tests that build several grids in a
 * loop release both objects before building again, because the fixture keeps one handle of each.
 */
#include "grid/HorizontalGrid.h"

#include "GridFixtures.h"
#include "grid/Usconvco.h"
#include "support/TestSupport.h"

#include <cmath>
#include <functional>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHorizontalGrid;
using ModuleBathymetry::BathymetryHandle;

inline namespace TIDRA_FILE_ID {

// Marks array elements that the construction does not compute, such as the border around the
// working cells.
constexpr float Fill = -9.9e15f;

class GridTest : public TempDirTest {
protected:
    // Builds the bathymetry from the file and the grid on it.
    // Edit changes the object read before the grid is built from it (lines
    // the reader would refuse).
    void Build(const BathymetryFile& f, const std::function<void(ModuleBathymetry::BathymetryInstance&)>& edit = {}) {
        // An ASSERT in a helper leaves the helper only, so after a failed Build the calling test
        // still runs on.
        bathymetry_ = LoadBathymetry(f);
        ASSERT_NE(bathymetry_, nullptr);
        // This is the one moment for an edit: the file has passed the reader's checks and the grid
        // has not yet taken the lines over.
        if (edit) edit(*bathymetry_);
        int stat = -1;
        ConstructHorizontalGrid(grid_, grid_, bathymetry_, &stat);
        ASSERT_EQ(stat, 0);
        ASSERT_NE(grid_, nullptr);
    }
    void TearDown() override {
        // The last holder's kill takes the write lock and would stop on a grid that still has
        // readers, so a locked or shared grid is passed over. Handles already released by the test
        // are null and skipped.
        if (grid_ && !grid_->Header.ReadLock && grid_->Header.Users == 1) KillHorizontalGrid(grid_);
        if (bathymetry_ && !bathymetry_->Header.ReadLock) ModuleBathymetry::DeassociateObjBathymetry(bathymetry_);
        TempDirTest::TearDown();
    }
    HorizontalGridHandle grid_ = nullptr;
    BathymetryHandle bathymetry_ = nullptr;
};

// One row of two cells: XX 0, 100, 300; YY 0, 50.
BathymetryFile Metric(int coordType = 5) {
    // Regular's even lines are replaced by uneven ones, so the two columns have widths 100 and 200
    // and a mix-up of columns shows in the numbers. The same lines serve several coordinate types.
    BathymetryFile f = BathymetryFile::Regular(1, 2, {10, 10});
    f.XX = {0, 100, 300};
    f.YY = {0, 50};
    f.OriginX = 1000;
    f.OriginY = 2000;
    f.CoordType = coordType;
    return f;
}

class ModuleHorizontalGridBuild : public GridTest {};
class ModuleHorizontalGridAccess : public GridTest {};

// ---------------------------------------------------------------------------

TEST_F(ModuleHorizontalGridBuild, UnrotatedMetricGrid) {
    Build(Metric());
    const HorizontalGridInstance& g = *grid_;
    // The limits are first and last row, then first and last column. Size has one more row and
    // column on each side than the working cells.
    EXPECT_EQ(g.Size, (Size2D{0, 2, 0, 3}));
    EXPECT_EQ(g.WorkSize, (Size2D{1, 1, 1, 2}));
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(g.CornerX(i, 1), 1000.0f);
        EXPECT_EQ(g.CornerX(i, 2), 1100.0f);
        EXPECT_EQ(g.CornerX(i, 3), 1300.0f);
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(g.CornerY(i, j), i == 1 ? 2000.0f : 2050.0f);
    }
    // V faces run along X and U faces along Y. With one row of cells there are still two rows of V
    // faces, and with two columns three columns of U faces, hence the indices (2, 2) and (1, 3).
    EXPECT_EQ(g.VFaceLength(1, 1), 100.0f);
    EXPECT_EQ(g.VFaceLength(2, 2), 200.0f);
    EXPECT_EQ(g.UFaceLength(1, 1), 50.0f);
    EXPECT_EQ(g.UFaceLength(1, 3), 50.0f);
    EXPECT_EQ(g.CellWidthX(1, 1), 100.0f);
    EXPECT_EQ(g.CellWidthX(1, 2), 200.0f);
    EXPECT_EQ(g.CellWidthY(1, 2), 50.0f);
    // The distance between cell j and j + 1 is stored at j: centres 50 and 200 give 150 at column
    // 1. The last column has no right neighbour and keeps the fill.
    EXPECT_EQ(g.CenterDistanceX(1, 1), 150.0f);
    EXPECT_EQ(g.CenterDistanceX(1, 2), Fill);
    EXPECT_EQ(g.VFaceDistanceX(2, 1), 150.0f);
    // A single row: no distances between rows.
    for (float v : g.CenterDistanceY) EXPECT_EQ(v, Fill);
    for (float v : g.UFaceDistanceY) EXPECT_EQ(v, Fill);
    EXPECT_EQ(g.GridLatitude(1, 1), 38.5f);
    EXPECT_EQ(g.GridLongitude(1, 2), -9.25f);
    // Grid-local lines.
    EXPECT_EQ(g.CenterX(1), 50.0f);
    EXPECT_EQ(g.CenterX(2), 200.0f);
    EXPECT_EQ(g.VFaceX(2), 200.0f);
    EXPECT_EQ(g.UFaceX(3), 300.0f);
    EXPECT_EQ(g.CornerLineY(2), 50.0f);
    EXPECT_EQ(g.CenterY(1), 25.0f);
    EXPECT_EQ(g.CenterX.LBound(), 0);
    EXPECT_EQ(g.CenterX.UBound(), 3);
    EXPECT_EQ(g.CenterX(0), Fill);
    EXPECT_EQ(g.CenterX(3), Fill);
    // Outside what is computed the fill stays.
    for (int j = 0; j <= 3; ++j) EXPECT_EQ(g.CornerX(0, j), Fill);
    for (int i = 0; i <= 2; ++i) EXPECT_EQ(g.VFaceLength(i, 0), Fill);
    EXPECT_EQ(g.GridLatitude(2, 1), Fill);
    EXPECT_EQ(g.GridLongitude(1, 3), Fill);
    EXPECT_EQ(g.CoriolisFrequency(2, 2), Fill);
    EXPECT_EQ(g.Header.Users, 1);
    EXPECT_FALSE(g.Header.WriteLock);
    // The two users are the test and the grid. No readers means that the constructor returned what
    // it had borrowed from the bathymetry.
    EXPECT_EQ(bathymetry_->Header.Users, 2);
    EXPECT_EQ(bathymetry_->Header.Readers, 0);
}

// Corner (1, 3) is local (300, 0) and turns to (0, 300), which with the origin (1000, 2000) gives
// (1000, 2300). Corner (2, 3) is local (300, 50), turns to (-50, 300) and gives (950, 2300).
// Lengths and the grid-local lines must come out as in the unrotated grid.
TEST_F(ModuleHorizontalGridBuild, QuarterTurnRotatesCornersAboutTheLocalOrigin) {
    BathymetryFile f = Metric();
    f.GridAngle = 90.0f;
    Build(f);
    const HorizontalGridInstance& g = *grid_;
    // (x, y) -> (-y, x), then the origin; exact as 4-byte reals.
    EXPECT_EQ(g.CornerX(1, 3), 1000.0f);
    EXPECT_EQ(g.CornerY(1, 3), 2300.0f);
    EXPECT_EQ(g.CornerX(2, 1), 950.0f);
    EXPECT_EQ(g.CornerY(2, 1), 2000.0f);
    EXPECT_EQ(g.CornerX(2, 3), 950.0f);
    EXPECT_EQ(g.CornerY(2, 3), 2300.0f);
    EXPECT_EQ(g.VFaceLength(1, 1), 100.0f);
    EXPECT_EQ(g.VFaceLength(1, 2), 200.0f);
    EXPECT_EQ(g.UFaceLength(1, 2), 50.0f);
    EXPECT_EQ(g.CellWidthX(1, 2), 200.0f);
    EXPECT_EQ(g.CenterDistanceX(1, 1), 150.0f);
    EXPECT_EQ(g.CenterX(2), 200.0f);
    EXPECT_EQ(g.CornerLineY(2), 50.0f);
}

// Lines that decrease, set on the object (its reader refuses them).
TEST_F(ModuleHorizontalGridBuild, DecreasingLinesGiveSignedOrPositiveDistances) {
    struct Case {
        int CoordType;
        bool Negative;
    };
    // The edit turns the X lines into 0.3, 0.2, 0. Types 5 and 2 keep the sign of the difference,
    // types 1 and 4 return positive lengths. The steps are small so that the same lines can serve
    // as degrees, and the origins are set to suit the type.
    for (const Case& c : {Case{5, true}, Case{2, true}, Case{1, false}, Case{4, false}}) {
        BathymetryFile f = Metric(c.CoordType);
        f.XX = {0.0f, 0.2f, 0.3f};
        f.YY = {0.0f, 0.1f};
        f.Zone = 29;
        if (c.CoordType == 2) f.OriginX = 500000, f.OriginY = 4000000;
        if (c.CoordType == 1 || c.CoordType == 4) f.OriginX = -9, f.OriginY = 38;
        Build(f, [](ModuleBathymetry::BathymetryInstance& b) {
            b.XX(1) = 0.3f;
            b.XX(3) = 0.0f;
        });
        EXPECT_EQ(grid_->VFaceLength(1, 1) < 0, c.Negative) << c.CoordType;
        EXPECT_EQ(grid_->CellWidthX(1, 2) < 0, c.Negative) << c.CoordType;
        EXPECT_EQ(grid_->CenterDistanceX(1, 1) < 0, c.Negative) << c.CoordType;
        KillHorizontalGrid(grid_);
        ModuleBathymetry::DeassociateObjBathymetry(bathymetry_);
    }
}

TEST_F(ModuleHorizontalGridBuild, GeographicCorners) {
    // Type 4: accumulated arcs from the first row and column.
    BathymetryFile f = BathymetryFile::Regular(2, 2, {1, 1, 1, 1}, 0.5f, 0.25f);
    f.CoordType = 4;
    f.OriginX = -9.0f;
    f.OriginY = 38.0f;
    Build(f);
    const double R = 6378000.0, deg = 57.29577951308232;
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(grid_->CornerY(1, j), 0.0f);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(grid_->CornerX(i, 1), 0.0f);
    EXPECT_FLOAT_EQ(grid_->CornerY(3, 2), static_cast<float>(0.5 * R / deg));
    EXPECT_FLOAT_EQ(grid_->CornerX(2, 3), static_cast<float>(1.0 * std::cos(38.25 / deg) * R / deg));
    EXPECT_EQ(grid_->GridLatitude(1, 1), 38.125f);
    EXPECT_EQ(grid_->GridLongitude(2, 2), -8.25f);
    KillHorizontalGrid(grid_);
    ModuleBathymetry::DeassociateObjBathymetry(bathymetry_);

    // Type 1: the meridian arc of each grid line from the equator.
    f.CoordType = 1;
    Build(f);
    EXPECT_EQ(grid_->CornerX(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(grid_->CornerY(2, 3), static_cast<float>(38.25 * R / deg));
    // The length of 6 degrees of longitude at latitude 38; the corner 1 degree from the first
    // column is a sixth of it. The constant is written as a float and then widened, because its
    // rounding differs from that of deg above.
    const double zw = std::cos(38.0 / static_cast<double>(57.29578f)) * R * 6.0 / static_cast<double>(57.29578f);
    EXPECT_FLOAT_EQ(grid_->CornerX(1, 3), static_cast<float>(1.0 * zw / 6.0));
}

TEST_F(ModuleHorizontalGridBuild, CircularGrid) {
    BathymetryFile f = BathymetryFile::Regular(1, 1, {1}, 100.0f, 90.0f);
    f.CoordType = 6;
    f.OriginX = 10.0f;
    f.GridAngle = 30.0f;  // plays no part
    Build(f);
    EXPECT_NEAR(grid_->CornerX(1, 2), 110.0f, 1e-4);
    EXPECT_NEAR(grid_->CornerY(1, 2), 0.0f, 1e-4);
    EXPECT_NEAR(grid_->CornerX(2, 2), 0.0f, 1e-4);
    EXPECT_NEAR(grid_->CornerY(2, 2), 110.0f, 1e-4);
    EXPECT_NEAR(grid_->CornerY(2, 1), 10.0f, 1e-4);
    EXPECT_NEAR(grid_->VFaceLength(2, 1), 100.0f, 1e-4);  // Euclidean for the circular type
    EXPECT_EQ(grid_->GridLatitude(1, 1), 38.5f);
}

// The frequency goes with the sine of the latitude: 0 at the equator, the full 1.453472e-4 at 90
// degrees and half of it at 30. For these two coordinate types the one latitude of the file serves
// all four cells.
TEST_F(ModuleHorizontalGridBuild, CoriolisFrequency) {
    struct Case {
        int CoordType;
        float Latitude, Expected;
    };
    for (const Case& c : {Case{5, 0.0f, 0.0f}, Case{5, 90.0f, 1.453472e-4f}, Case{6, 90.0f, 1.453472e-4f},
                          Case{6, 30.0f, static_cast<float>(0.5 * static_cast<double>(1.453472e-4f))}}) {
        BathymetryFile f = BathymetryFile::Regular(2, 2, {1, 1, 1, 1});
        f.CoordType = c.CoordType;
        f.Latitude = c.Latitude;
        Build(f);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) EXPECT_FLOAT_EQ(grid_->CoriolisFrequency(i, j), c.Expected);
        if (c.Latitude == 90.0f) {
            // Beyond the near-equality above, the pole must give the constant exactly, and the
            // equator below an exact zero.
            EXPECT_EQ(grid_->CoriolisFrequency(1, 1), 1.453472e-4f);
        }
        if (c.Latitude == 0.0f) {
            EXPECT_EQ(grid_->CoriolisFrequency(1, 1), 0.0f);
        }
        KillHorizontalGrid(grid_);
        ModuleBathymetry::DeassociateObjBathymetry(bathymetry_);
    }
}

TEST_F(ModuleHorizontalGridBuild, ProjectedCentresConvertToGeographic) {
    // A UTM cell of 2 km around a known point in each hemisphere; the centre of
    // a rotated cell is the mean of its corners.
    struct Case {
        double Lat, Lon, E, N;
        int Zone;
        float Angle;
    };
    for (const Case& c : {Case{38.7, -9.25, 478259.953131, 4283587.635295, 29, 0.0f},
                          Case{-33.9, 18.4, 259572.699228, 6245829.779834, 34, 0.0f},
                          Case{38.7, -9.25, 478259.953131, 4283587.635295, 29, 30.0f}}) {
        BathymetryFile f = BathymetryFile::Regular(1, 1, {1}, 2000.0f, 2000.0f);
        // Lines from -1000 to 1000 put the origin at the middle of the cell, so the centre stays
        // on the known point at whatever angle the grid is turned.
        f.XX = {-1000, 1000};
        f.YY = {-1000, 1000};
        f.CoordType = 2;
        f.Zone = c.Zone;
        // The written file has no entry for the hemisphere; the sign of this latitude is what sets
        // the southern case apart, as the northing is positive in both.
        f.Latitude = static_cast<float>(c.Lat);
        f.OriginX = static_cast<float>(c.E);
        f.OriginY = static_cast<float>(c.N);
        f.GridAngle = c.Angle;
        Build(f);
        // The origin is held as a 4-byte real: compare with the conversion of that point.
        int zone = c.Zone;
        // At this size a float moves in steps of 0.5: the northing 4283587.635 is held as
        // 4283587.5. Comparing with the rounded point allows the tight 1e-5, while the check
        // against the exact latitude needs 1e-4.
        double lat = 0, lon = 0, x = static_cast<float>(c.E), y = static_cast<float>(c.N);
        Usconvco::usconvco(2, zone, lat, lon, x, y,
                           c.Lat < 0 ? Usconvco::Hemisphere::South : Usconvco::Hemisphere::North);
        EXPECT_NEAR(grid_->GridLatitude(1, 1), lat, 1e-5);
        EXPECT_NEAR(grid_->GridLongitude(1, 1), lon, 1e-5);
        EXPECT_NEAR(lat, c.Lat, 1e-4);
        KillHorizontalGrid(grid_);
        ModuleBathymetry::DeassociateObjBathymetry(bathymetry_);
    }
    // The military grid.
    BathymetryFile f = BathymetryFile::Regular(1, 1, {1}, 100.0f, 100.0f);
    f.CoordType = 3;
    f.OriginX = 102680.0f;
    f.OriginY = 193222.0f;
    Build(f);
    EXPECT_NEAR(grid_->GridLatitude(1, 1), 38.7, 1e-4);
    EXPECT_NEAR(grid_->GridLongitude(1, 1), -9.25, 1e-4);
}

TEST_F(ModuleHorizontalGridBuild, BadCoordinatesStopAndLeaveNothingBehind) {
    for (int type : {1, 4}) {
        BathymetryFile f = Metric(type);
        f.GridAngle = 0.5f;
        bathymetry_ = LoadBathymetry(f);
        // Drops what loading the bathymetry may have printed, so that the comparison below sees
        // the constructor's line alone.
        Output().Clear();
        EXPECT_STOP(ConstructHorizontalGrid(grid_, grid_, bathymetry_),
                    "Subroutine Mercator; module ModuleHorizontalGrid. ERR35");
        EXPECT_EQ(Output().Out(), " The Geographic coordinates can not have the bathymetry rotated\n");
        // After the stop the handle is still null and the bathymetry has neither an extra user nor
        // a reader left, so it can be released and loaded again.
        EXPECT_EQ(grid_, nullptr);
        EXPECT_EQ(bathymetry_->Header.Users, 1);
        EXPECT_EQ(bathymetry_->Header.Readers, 0);
        ModuleBathymetry::DeassociateObjBathymetry(bathymetry_);
    }
    bathymetry_ = LoadBathymetry(Metric());
    // The type is changed on the object after reading, so the constructor is the one that has to
    // refuse it.
    bathymetry_->CoordType = 7;
    EXPECT_STOP(ConstructHorizontalGrid(grid_, grid_, bathymetry_),
                "Invalid type of coordinates - Mercator - ModuleHorizontalGrid - ERR02");
    EXPECT_EQ(grid_, nullptr);
    int ready = 0;
    ModuleBathymetry::Ready(bathymetry_, ready);
    // 9 is the answer for an idle instance: the stop left no lock on the bathymetry.
    EXPECT_EQ(ready, 9);
}

TEST_F(ModuleHorizontalGridBuild, JoiningComputesNothing) {
    Build(Metric());
    BathymetryHandle other = LoadBathymetry(BathymetryFile::Regular(1, 1, {1}), "other.dat");
    HorizontalGridHandle second = nullptr;
    int stat = -1;
    // A first handle that is not null means joining: second becomes the same grid with one more
    // user, and the other bathymetry passed along is not taken up, so its user count stays at 1.
    ConstructHorizontalGrid(grid_, second, other, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, grid_);
    EXPECT_EQ(grid_->Header.Users, 2);
    EXPECT_EQ(grid_->ObjBathymetry, bathymetry_);
    EXPECT_EQ(other->Header.Users, 1);
    // With two users this kill only takes one of them away; the grid lives on for TearDown.
    KillHorizontalGrid(second, &stat);
    EXPECT_EQ(stat, 0);
    ModuleBathymetry::DeassociateObjBathymetry(other);
}

// ---------------------------------------------------------------------------

TEST_F(ModuleHorizontalGridAccess, LendingAndReleasing) {
    Build(Metric());
    int stat = -1, ready = 0;
    // With a null pointer for each array nothing is lent, so the call succeeds without adding a
    // reader.
    GetHorizontalGrid(grid_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(grid_->Header.Readers, 0);

    View2D cornerX, vfl, cw;
    View1D centerX, lineY;
    GetHorizontalGrid(grid_, &cornerX, nullptr, &centerX, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      &lineY, &vfl, nullptr, nullptr, nullptr, &cw, nullptr, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    // Five arrays were asked for and each loan counts as one reader; the latitude and longitude
    // below bring it to 7.
    EXPECT_EQ(grid_->Header.Readers, 5);
    EXPECT_EQ(cornerX(1, 3), 1300.0f);
    EXPECT_EQ(cornerX.LBound(1), 0);
    EXPECT_EQ(centerX(2), 200.0f);
    EXPECT_EQ(cw(1, 2), 200.0f);
    View2D lat, lon;
    GetGridLatitudeLongitude(grid_, &lat, &lon, &stat);
    EXPECT_EQ(grid_->Header.Readers, 7);
    // Six of the seven loans go back here and on the next line, so Ready still answers 7,
    // read-locked. The seventh release turns the answer to 9, idle.
    for (View2D* v : {&cornerX, &vfl, &cw, &lat, &lon}) UngetHorizontalGrid(grid_, *v, &stat);
    UngetHorizontalGrid(grid_, centerX, &stat);
    Ready(grid_, ready);
    EXPECT_EQ(ready, 7);
    UngetHorizontalGrid(grid_, lineY, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(lineY.IsNull());
    Ready(grid_, ready);
    EXPECT_EQ(ready, 9);
    // On an idle grid the release answers 9 and leaves the view alone.
    View2D kept(grid_->CornerY);
    UngetHorizontalGrid(grid_, kept, &stat);
    EXPECT_EQ(stat, 9);
    EXPECT_FALSE(kept.IsNull());
    HorizontalGridHandle none = nullptr;
    UngetHorizontalGrid(none, kept, &stat);
    EXPECT_EQ(stat, 1);

    // A write-locked grid lends nothing.
    Write_Lock(grid_);
    View2D refused;
    GetHorizontalGrid(grid_, &refused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    // The status codes met in this test are 0 for success, 1 for a null handle, 7 for read-locked,
    // 8 for write-locked and 9 for idle.
    EXPECT_EQ(stat, 8);
    EXPECT_TRUE(refused.IsNull());
    Write_Unlock(grid_);
}

TEST_F(ModuleHorizontalGridAccess, CoriolisViewIsAnOrdinaryLoan) {
    Build(Metric());
    View2D f;
    HorizontalGridHandle none = nullptr;
    // Without a status argument a refused request stops the program; with one, as below, the
    // caller gets the code and the view stays null.
    EXPECT_STOP(GetCoriolisFrequency(none, f), "GetCoriolisFrequency - ModuleHorizontalGrid - ERR01");
    int stat = -1, ready = 0;
    Write_Lock(grid_);
    GetCoriolisFrequency(grid_, f, &stat);
    EXPECT_EQ(stat, 8);
    EXPECT_TRUE(f.IsNull());
    Write_Unlock(grid_);

    GetCoriolisFrequency(grid_, f, &stat);
    EXPECT_EQ(stat, 0);
    Ready(grid_, ready);
    EXPECT_EQ(ready, 7);
    // The view points at the grid's own storage, which is why the grid must not be destroyed while
    // it is out.
    EXPECT_EQ(f.Data(), grid_->CoriolisFrequency.Data());
    Output().Clear();
    // The kill works on a copy of the handle, so grid_ is still there for the release that
    // follows. As the only holder it needs the write lock, which the open loan denies.
    HorizontalGridHandle last = grid_;
    EXPECT_STOP(KillHorizontalGrid(last), "Subroutine Write_Lock; module ModuleHorizontalGrid. ERR01.");
    EXPECT_EQ(Output().OutLines(),
              (std::vector<std::string>{"", " FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK. "}));
    UngetHorizontalGrid(grid_, f, &stat);
    EXPECT_EQ(stat, 0);
    Ready(grid_, ready);
    EXPECT_EQ(ready, 9);
}

TEST_F(ModuleHorizontalGridAccess, CodesStatusAndHolders) {
    Build(Metric());
    int first = 0, fourth = 0, stat = -1;
    GetGridPointTypes(grid_, &first, nullptr, nullptr, &fourth, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(fourth, 4);
    int third = 0;
    GetFatherGridTypes(grid_, nullptr, nullptr, &third, &stat);
    EXPECT_EQ(third, 3);
    // The codes are copied into the caller's integers, so there is no loan to give back.
    EXPECT_EQ(grid_->Header.Readers, 0);

    bool exists = true, rl = true, wl = true;
    // A null handle is a valid question here: the three flags start at true and must all be
    // cleared.
    GetHorizontalGridStatus(nullptr, &exists, &rl, &wl);
    EXPECT_FALSE(exists || rl || wl);

    HorizontalGridHandle second = nullptr, third_holder = nullptr;
    // Joining needs no bathymetry, as nothing is built; the associate call below reaches the same
    // grid by the shorter way.
    ConstructHorizontalGrid(grid_, second, nullptr);
    AssociateHorizontalGrid(grid_, third_holder);
    EXPECT_EQ(grid_->Header.Users, 3);
    View2D lent;
    GetGridLatitudeLongitude(grid_, &lent, nullptr, &stat);
    // One of several holders leaves even while views are out.
    KillHorizontalGrid(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    DeassociateHorizontalGrid(third_holder);
    EXPECT_EQ(third_holder, nullptr);
    EXPECT_EQ(grid_->Header.Users, 1);
    EXPECT_EQ(lent(1, 1), 38.5f);
    UngetHorizontalGrid(grid_, lent, &stat);

    // The last holder releases the bathymetry.
    KillHorizontalGrid(grid_, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(grid_, nullptr);
    EXPECT_EQ(bathymetry_->Header.Users, 1);
}

}  // namespace

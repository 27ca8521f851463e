// Father grids: links, cell location, the point interpolation on grid lines
// and the father-to-son interpolation.
#include "grid/HorizontalGrid.h"

#include "GridFixtures.h"
#include "support/TestSupport.h"

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHorizontalGrid;
using ModuleBathymetry::BathymetryHandle;

inline namespace TIDRA_FILE_ID {

// The tests expect this value where there is no number to give: link coordinates outside the son's
// cells, and a son point for which the father offers no water.
constexpr float Fill = -9.9e15f;

// The grid routines count lines and cells from 1, so Lines({0, 10, 20}) gives a(1) = 0, a(2) = 10
// and a(3) = 20. The upper bound comes from the length of the list.
Array1D<float> Lines(std::initializer_list<float> v) {
    Array1D<float> a;
    a.Allocate(Bounds<1>{{1}, {static_cast<int>(v.size())}}, 0.0f);
    int k = 1;
    for (float x : v) a(k++) = x;
    return a;
}

// Holds a father and a son grid with their bathymetries. Build has to run before Link, which hands
// both grids on; Link may then run several times on one son and lengthens its list of father
// records. The father's origin stays at (0, 0), so sonX and sonY are also the difference between
// the two origins.
class ModuleHorizontalGridFather : public TempDirTest {
protected:
    // Father: 3 rows x 4 columns, XX 0..400 by 100, YY 0..150 by 50.
    // Son: 2 x 2 cells of 50 x 25 at the origin given.
    void Build(float sonX = 100, float sonY = 50, float fatherAngle = 0, float sonAngle = 0, int sonRows = 2) {
        BathymetryFile f = BathymetryFile::Regular(3, 4, std::vector<float>(12, 10.0f));
        f.GridAngle = fatherAngle;
        BathymetryFile s = BathymetryFile::Regular(sonRows, 2, std::vector<float>(2 * sonRows, 10.0f), 50, 25);
        s.OriginX = sonX;
        s.OriginY = sonY;
        s.GridAngle = sonAngle;
        fb_ = LoadBathymetry(f, "father.dat");
        sb_ = LoadBathymetry(s, "son.dat");
        // The null handle goes in twice: as the grid to join, where null asks for a new one, and
        // as the handle that receives the result.
        ConstructHorizontalGrid(father_, father_, fb_);
        ConstructHorizontalGrid(son_, son_, sb_);
    }
    void TearDown() override {
        // An expected stop can leave the son read-locked. The last holder's kill needs the write
        // lock and would stop again, so such a son is passed over unless the test has cleared the
        // lock itself. Grids go before the test's own handles on the bathymetries.
        if (son_ && son_->Header.Users == 1 && !son_->Header.ReadLock && !son_->Header.WriteLock)
            KillHorizontalGrid(son_);
        if (father_) KillHorizontalGrid(father_);
        if (fb_) ModuleBathymetry::DeassociateObjBathymetry(fb_);
        if (sb_ && !sb_->Header.ReadLock) ModuleBathymetry::DeassociateObjBathymetry(sb_);
        TempDirTest::TearDown();
    }
    FatherGridRecord& Link(std::optional<int> type = std::nullopt, std::optional<bool> corner = std::nullopt) {
        // Starting from -1 makes the check fail if the constructor returns without setting the
        // status.
        int stat = -1;
        ConstructFatherGrid(son_, father_, type, corner, std::nullopt, std::nullopt, std::nullopt, &stat);
        EXPECT_EQ(stat, 0);
        // New records join at the tail, so the last one is the link just made.
        return *son_->LastFatherGrid;
    }
    HorizontalGridHandle father_ = nullptr, son_ = nullptr;
    BathymetryHandle fb_ = nullptr, sb_ = nullptr;
};

TEST(ModuleHorizontalGridLocateCell, BracketRules) {
    const Array1D<float> x = Lines({0, 10, 20, 30});
    const Array1D<float> y = Lines({0, 10, 20});
    struct Case {
        float X;
        int J;
    };
    // Between lines k and k+1: k; on an interior line: the cell below it;
    // outside: clamped to the edge cells.
    for (const Case c : {Case{5, 1}, {0, 1}, {-5, 1}, {10, 1}, {20, 2}, {25, 3}, {30, 3}, {99, 3}}) {
        int I = 0, J = 0;
        LocateCell(x, y, c.X, 15, 1, 3, 1, 4, I, J);
        EXPECT_EQ(J, c.J) << c.X;
        EXPECT_EQ(I, 2);
    }
    int I = 0, J = 0;
    LocateCell(x, y, 5, 5, 1, 1, 1, 1, I, J);  // one row, one column: no stop
    EXPECT_EQ(I, 1);
    EXPECT_EQ(J, 1);
    // The call above has a single line in both directions and returns 1, 1. One line in rows
    // against four in columns stops.
    EXPECT_FATAL_REPORT(LocateCell(x, y, 5, 5, 1, 1, 1, 4, I, J), "LocateCell - ModuleHorizontalGrid - ERR01");
}

TEST_F(ModuleHorizontalGridFather, LinkPlacesSonPointsInTheFathersCells) {
    Build();
    FatherGridRecord& r = Link(std::nullopt, true);
    EXPECT_EQ(r.GridType, 1);
    EXPECT_EQ(r.OutsideValue, Fill);
    EXPECT_EQ(r.SearchStartI, 1);
    EXPECT_EQ(r.SearchStartJ, 1);
    // Son centres 25, 75 and 12.5, 37.5, shifted by the origin (100, 50).
    EXPECT_EQ(r.XCenter(1, 1), 125.0f);
    EXPECT_EQ(r.YCenter(2, 2), 87.5f);
    EXPECT_EQ(r.JCenter(1, 1), 1);  // between father centres 50 and 150
    // X 175 falls between father centres 150 and 250, hence column 2; for the row below, Y 87.5
    // falls between 75 and 125, hence row 2.
    EXPECT_EQ(r.JCenter(1, 2), 2);
    EXPECT_EQ(r.ICenter(2, 1), 2);
    EXPECT_EQ(r.XCenter(3, 1), Fill);  // beyond the son's cells
    EXPECT_EQ(r.ICenter(0, 0), GridNullInt);
    // U faces at 100, 150, 200: on father lines 2 and 3, so cells 1 and 2.
    EXPECT_EQ(r.JUFace(1, 1), 1);
    EXPECT_EQ(r.JUFace(1, 3), 2);
    // The corner-line set never places a point in the father's first row.
    EXPECT_EQ(r.ICornerLine(1, 1), 2);
    EXPECT_EQ(Output().Out().find("WRN01"), std::string::npos);
}

// A turn by -90 degrees takes (x, y) to (y, -x), so the first son centre lands at 100 + 25 and 50
// + 12.5. The raw X difference of -50 does not stop this link: the range check has to look at the
// turned difference. The tolerance absorbs the rounding in the sine and cosine of 90 degrees.
TEST_F(ModuleHorizontalGridFather, RotatedFatherTurnsTheOriginDifference) {
    Build(-50, 100, 90, 90);
    FatherGridRecord& r = Link();
    // (-50, 100) turned by -90 degrees is (100, 50); equal angles add no turn.
    EXPECT_NEAR(r.XCenter(1, 1), 125.0f, 1e-3);
    EXPECT_NEAR(r.YCenter(1, 1), 62.5f, 1e-3);
}

// The son starts 10 to the left of the father. The stop has to come before the record enters the
// list, so that the son keeps no half-built link.
TEST_F(ModuleHorizontalGridFather, SonOriginBelowOrLeftOfTheFatherStops) {
    Build(-10, 0);
    EXPECT_FATAL_REPORT(Link(), "ConstructNewFatherGrid - ModuleHorizontalGrid - ERR23");
    EXPECT_EQ(son_->FirstFatherGrid, nullptr);
}

// The raw difference (100, 50) is positive in both directions; the negative Y appears after the
// turn and has its own error number.
TEST_F(ModuleHorizontalGridFather, TurnedOriginBelowTheFatherStops) {
    Build(100, 50, 90, 90);  // turned: (50, -100)
    EXPECT_FATAL_REPORT(Link(), "ConstructNewFatherGrid - ModuleHorizontalGrid - ERR24");
}

// Father centres end at X 350 and Y 125. Son rows 2 to 4 (Y 137.5, 162.5, 187.5) lie beyond in
// both columns, which makes 6 points, and in row 1 the centre at X 375 adds one more: the 7 in the
// warning. Three father rows and four columns leave 2 and 3 as the last brackets.
TEST_F(ModuleHorizontalGridFather, SonPointsBeyondTheFatherAreCountedAndClamped) {
    Build(300, 100, 0, 0, 4);  // son centres up to X 375, Y 187.5
    FatherGridRecord& r = Link();
    EXPECT_NE(Output().Out().find("ConstructNewFatherGrid - ModuleHorizontalGrid - WRN01 7."), std::string::npos)
        << Output().Out();
    EXPECT_EQ(r.ICenter(4, 2), 2);  // clamped to the last bracket
    EXPECT_EQ(r.JCenter(4, 2), 3);
}

TEST_F(ModuleHorizontalGridFather, ListIsSearchedByTypeAndKilled) {
    Build();
    FatherGridRecord& first = Link(1);
    FatherGridRecord& meteo = Link(3);
    // A second record of type 1 at the tail must not change the search, which returns the first
    // match from the head.
    Link(1);
    EXPECT_EQ(meteo.Prev, &first);
    EXPECT_EQ(first.Next, &meteo);
    FatherGridRecord* found = nullptr;
    Search_FatherGrid(son_, found, 1);
    EXPECT_EQ(found, &first);
    Search_FatherGrid(son_, found, 3);
    EXPECT_EQ(found, &meteo);
    EXPECT_FATAL_REPORT(Search_FatherGrid(son_, found, 2), "Search_FatherGrid - ModuleHorizontalGrid - ERR01");
    KillFatherGridList(*son_);
    EXPECT_EQ(son_->FirstFatherGrid, nullptr);
    EXPECT_EQ(son_->LastFatherGrid, nullptr);
    EXPECT_FATAL_REPORT(Search_FatherGrid(son_, found, 1), "Search_FatherGrid - ModuleHorizontalGrid - ERR01");
}

TEST(ModuleHorizontalGridInterpolPoint, SearchRulesAndBilinearValue) {
    const Array1D<float> x = Lines({0, 10, 20, 30});
    const Array1D<float> y = Lines({0, 10});
    Array2D<float> f;
    f.Allocate(Bounds<2>{{1, 1}, {2, 4}}, 0.0f);
    Array3D<double> f8;
    f8.Allocate(Bounds<3>{{1, 1, 1}, {2, 4, 2}}, 0.0);
    // With x = 10(j - 1) and y = 10(i - 1), the index formula 10j + i equals 11 + x + y/10. Layer
    // 1 of f8 stays zero, so reading the wrong layer would show.
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 4; ++j) f(i, j) = static_cast<float>(f8(i, j, 2) = 10.0 * j + i);  // 11 + x + y/10
    FatherGridRecord r;
    r.OutsideValue = -1;
    r.SearchStartI = 1;
    r.SearchStartJ = 1;
    struct Case {
        float X, Y, Value;
        int StartJ;
    };
    // The same point is looked up from different starting columns: (15, 5) gives 26.5 from column
    // 1 and from column 4. Beyond the last line the start matters: X = 35 reached from column 1 is
    // extrapolated to 11 + 35 = 46, but from column 4 it yields the outside value -1.
    for (const Case c : {Case{15, 5, 26.5f, 1}, {15, 5, 26.5f, 4}, {30, 0, 41, 2}, {0, 10, 12, 3}, {-1, 5, -1, 1},
                         {15, -1, -1, 1}, {35, 0, 46, 1}, {35, 0, -1, 4}}) {
        r.SearchStartJ = c.StartJ;
        float v = 0;
        InterpolPoint2D(r, c.X, c.Y, v, 1, 1, 2, 4, x, y, f);
        EXPECT_FLOAT_EQ(v, c.Value) << c.X << " " << c.Y << " from " << c.StartJ;
        double v8 = 0;
        InterpolPoint3D8(r, c.X, c.Y, v8, 1, 1, 2, 4, 2, x, y, f8);
        EXPECT_FLOAT_EQ(static_cast<float>(v8), c.Value);
    }
}

// The first index of F follows Y and the second X. With all four points wet, the Y step gives (1 +
// 3)/2 = 2 and (5 + 7)/2 = 6, and the X step 0.75 * 2 + 0.25 * 6 = 3. Masking F00 leaves 3 on the
// left side, so 0.75 * 3 + 0.25 * 6 = 3.75. A side with no wet point drops out, and with none at
// all the result is 0.
TEST(ModuleHorizontalGridInterpolation, MaskedBilinearTable) {
    struct Case {
        int m00, m10, m01, m11;
        float Value;
    };
    // Cell 0..10 x 0..10, point (2.5, 5); values F00 1, F10 3, F01 5, F11 7.
    for (const Case c : {Case{1, 1, 1, 1, 3.0f}, {0, 1, 1, 1, 3.75f}, {0, 0, 1, 1, 6.0f}, {1, 0, 0, 0, 1.0f},
                         {0, 0, 0, 0, 0.0f}}) {
        EXPECT_FLOAT_EQ(MaskedBilinear(10, 0, 5, 10, 0, 2.5f, 1, 3, 5, 7, c.m00, c.m10, c.m01, c.m11), c.Value)
            << c.m00 << c.m10 << c.m01 << c.m11;
    }
}

// All four masks are 0, so the cell itself gives no value and what counts is the order in which
// its sides are to be tried. It depends on where the point lies: side 1 comes first at the centre,
// side 2 at Y = 9. Starting found at true proves that the routine clears it.
TEST(ModuleHorizontalGridInterpolation, SideOrderOfADryCell) {
    struct Case {
        float X, Y;
        std::array<int, 4> Order;
    };
    for (const Case c : {Case{5, 5, {1, 4, 3, 2}}, {1, 5, {1, 4, 2, 3}}, {5, 9, {2, 3, 1, 4}}}) {
        std::array<int, 4> order{};
        float v = 1;
        bool found = true;
        InterpolateInCell(c.X, c.Y, 10, 0, 10, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, v, order, found);
        EXPECT_FALSE(found);
        EXPECT_EQ(order, c.Order) << c.X << " " << c.Y;
    }
}

TEST_F(ModuleHorizontalGridFather, FatherFieldIsCarriedOntoTheSon) {
    Build();
    Link();
    Array2D<float> father, son;
    father.Allocate(Bounds<2>{{0, 0}, {4, 5}}, 0.0f);
    son.Allocate(Bounds<2>{{0, 0}, {3, 3}}, 0.0f);
    // A field linear in the father's centre coordinates is carried exactly.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j) father(i, j) = father_->CenterX(j) + 2 * father_->CenterY(i);
    int stat = -1;
    InterpolRegularGrid2D(son_, father_, father, son, nullptr, 1, 1, 1, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_FLOAT_EQ(son(1, 1), 125 + 2 * 62.5f);
    EXPECT_FLOAT_EQ(son(2, 2), 175 + 2 * 87.5f);

    // Land in every point of the located cell of son (1, 1): a neighbour across a side is used.
    Array3D<int> mask;
    mask.Allocate(Bounds<3>{{0, 0, 1}, {4, 5, 1}}, 1);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) mask(i, j, 1) = 0;
    InterpolRegularGrid2D(son_, father_, father, son, &mask, 1, 1, 1, &stat);
    EXPECT_NE(son(1, 1), Fill);
    // With the whole father dry, the neighbours offer nothing either and the son gets the fill
    // value.
    mask.Allocate(Bounds<3>{{0, 0, 1}, {4, 5, 1}}, 0);
    InterpolRegularGrid2D(son_, father_, father, son, &mask, 1, 1, 1, &stat);
    EXPECT_EQ(son(1, 1), Fill);
}

TEST_F(ModuleHorizontalGridFather, ThreeDimensionalFieldsFluxAndSingleLayer) {
    Build();
    Link();
    Array3D<double> father, son;
    Array3D<int> mask;
    father.Allocate(Bounds<3>{{0, 0, 1}, {4, 5, 3}}, 100.0);
    son.Allocate(Bounds<3>{{0, 0, 1}, {3, 3, 3}}, 0.0);
    mask.Allocate(Bounds<3>{{0, 0, 1}, {4, 5, 3}}, 1);
    int stat = -1;
    // The flux option divides by the father's U-face length (50 m on this grid).
    InterpolRegularGrid3D8(son_, father_, father, son, mask, 2, 1, 1, 3, true, 1, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_DOUBLE_EQ(son(1, 1, 3), 2.0);  // a single layer goes to the son layer given
    EXPECT_DOUBLE_EQ(son(1, 1, 1), 0.0);
    EXPECT_FATAL_REPORT(InterpolRegularGrid3D8(son_, father_, father, son, mask, 1, 1, 3, 1, true, 1, &stat),
                        "InterpolRegularGrid3D8; ModuleHorizontalGrid. ERR04");
    // The stop above leaves the son read-locked; without this reset TearDown would pass over it.
    son_->Header.ReadLock = false, son_->Header.Readers = 0;
}

TEST_F(ModuleHorizontalGridFather, InterpolationStops) {
    Build();
    // The link is made without the corner-line set, which is what lets point type 4 reach its own
    // stop (ERR06) further down; type 5 is no known type (ERR05).
    Link(1, false);
    Array2D<float> f, s, none;
    f.Allocate(Bounds<2>{{0, 0}, {4, 5}}, 1.0f);
    s.Allocate(Bounds<2>{{0, 0}, {3, 3}}, 0.0f);
    struct Case {
        const Array2D<float>* F;
        Array2D<float>* S;
        HorizontalGridHandle Father;
        int PointType;
        const char* Message;
    };
    // Each row spoils one argument of an otherwise valid call, so that the stop expected is the
    // one belonging to that argument. The array none was not allocated.
    const Case cases[] = {
        {&none, &s, father_, 1, "InterpolRegularGrid2D; ModuleHorizontalGrid. ERR01"},
        {&f, &none, father_, 1, "InterpolRegularGrid2D; ModuleHorizontalGrid. ERR02"},
        {&f, &s, nullptr, 1, "InterpolRegularGrid2D; ModuleHorizontalGrid. ERR03"},
        {&f, &s, father_, 5, "InterpolRegularGrid2D; ModuleHorizontalGrid. ERR05"},
        {&f, &s, father_, 4, "InterpolRegularGrid2D; ModuleHorizontalGrid. ERR06"},
    };
    for (const Case& c : cases) {
        EXPECT_FATAL_REPORT(InterpolRegularGrid2D(son_, c.Father, *c.F, *c.S, nullptr, c.PointType), c.Message);
        son_->Header.ReadLock = false;  // the stop left the read lock: the test takes it back
        son_->Header.Readers = 0;
    }
}

}  // namespace

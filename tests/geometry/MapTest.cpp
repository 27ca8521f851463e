// The water-point map: cell classes, land-boundary faces, compute faces, open
// points, imposed open-boundary faces, the setters, the accessors and the
// holders.
#include "GeometryFixtures.h"
#include "foundation/Allocate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleMap;
namespace HM = ModuleHorizontalMap;
namespace MT = ModuleTime;

using Cells = std::set<std::tuple<int, int, int>>;

constexpr float D = 2.5f;   // bottom in layer 1
constexpr float M = 1.5f;   // bottom in layer 2
constexpr float S = 0.5f;   // bottom in layer 3, the surface layer
constexpr float L = -99.0f; // land
constexpr float X = -60.0f; // exterior

// Rows i = 1..4 (top to bottom here), columns j = 1..4. Column 1 is an open
// edge (boundary points (2,1) and (3,1)); (3,3) is a boundary point beside
// the exterior cell (3,4); (3,2) is a shallow column beside deep ones.
BathymetryFile MainGrid() {
    return BathymetryFile::Regular(4, 4, {L, L, L, L,  //
                                          D, D, M, L,  //
                                          D, S, D, X,  //
                                          L, L, L, L});
}

// The elements equal to 1 over the whole array.
Cells Ones(const Array3DView<const int>& a) {
    Cells ones;
    for (int k = a.LBound(3); k <= a.UBound(3); ++k)
        for (int j = a.LBound(2); j <= a.UBound(2); ++j)
            for (int i = a.LBound(1); i <= a.UBound(1); ++i)
                if (a(i, j, k) == 1) ones.insert({i, j, k});
    return ones;
}
Cells Ones(const Array3D<int>& a) { return Ones(Array3DView<const int>(a)); }

// Cells (i, j, k) for k in [k0, k1].
Cells Column(int i, int j, int k0, int k1) {
    Cells c;
    for (int k = k0; k <= k1; ++k) c.insert({i, j, k});
    return c;
}
Cells operator+(Cells a, const Cells& b) {
    a.insert(b.begin(), b.end());
    return a;
}

const MT::DateTime& T0() {
    static const MT::DateTime t = GeometryTime();
    return t;
}
const MT::DateTime& T1() {
    static const MT::DateTime t = Date(2003, 6, 1, 0, 1);
    return t;
}

class ModuleMapTest : public TempDirTest {
protected:
    void TearDown() override {
        if (map) {
            map->Header = {.Users = 1};
            KillMap(map);
        }
        TempDirTest::TearDown();
    }
    MapInstance& Map() { return *map; }
    HM::HorizontalMapInstance& Horizontal() { return *map->ObjHorizontalMap; }
    // The regular update at a uniform water level.
    void Update(float eta, const MT::DateTime& time = T0(), int expected = 0) {
        const Array2D<float> level(BoundsOf(Size2D{0, 5, 0, 5}), eta);
        int stat = -1;
        UpdateComputeFaces3D(map, level, time, &stat);
        EXPECT_EQ(stat, expected);
    }
    Array3D<int> Filled(int value) { return Array3D<int>(BoundsOf(Map().Size), value); }
    MapHandle map = nullptr;
};

using ModuleMapConstruction = ModuleMapTest;
using ModuleMapComputeFaces = ModuleMapTest;
using ModuleMapImposedFaces = ModuleMapTest;
using ModuleMapSetters = ModuleMapTest;
using ModuleMapAccessors = ModuleMapTest;
using ModuleMapHolders = ModuleMapTest;

// ---------------------------------------------------------------------------
// Construction.

TEST_F(ModuleMapConstruction, CellClassesAndLandBoundaryFaces) {
    map = BuildMap(MainGrid());
    const MapInstance& m = Map();
    EXPECT_EQ(m.WorkSize, (Size3D{1, 4, 1, 4, 1, 3}));
    EXPECT_EQ(m.Size, (Size3D{0, 5, 0, 5, 0, 4}));
    EXPECT_EQ(m.WaterPoints3D.GetBounds(), BoundsOf(m.Size));
    EXPECT_EQ(m.Header.Users, 1);
    int ready = 0;
    Ready(map, ready);
    EXPECT_EQ(ready, IDLE_);

    // Deep columns are water throughout, the shallow one only at the surface,
    // the middle one from layer 2; land and exterior columns are never water.
    EXPECT_EQ(Ones(m.WaterPoints3D), Column(2, 1, 1, 3) + Column(2, 2, 1, 3) + Column(2, 3, 2, 3) +
                                         Column(3, 1, 1, 3) + Column(3, 2, 3, 3) + Column(3, 3, 1, 3));
    Cells land = Column(2, 3, 1, 1) + Column(3, 2, 1, 2) + Column(2, 4, 1, 3) + Column(4, 1, 1, 3);
    for (int j = 1; j <= 4; ++j) land = land + Column(1, j, 1, 3) + Column(4, j, 1, 3);
    EXPECT_EQ(Ones(m.LandPoints3D), land);  // the exterior cell (3,4) is neither

    // Water beside land of the same layer; never beside the exterior cell
    // (U face (3,4), V face (4,4)) nor at the frame.
    EXPECT_EQ(Ones(m.BoundaryFacesU3D), Column(2, 3, 1, 1) + Column(2, 4, 2, 3) + Column(3, 2, 1, 2) +
                                            Column(3, 3, 1, 2));
    EXPECT_EQ(Ones(m.BoundaryFacesV3D), Column(2, 1, 1, 3) + Column(2, 2, 1, 3) + Column(2, 3, 2, 3) +
                                            Column(3, 2, 1, 2) + Column(3, 3, 1, 1) + Column(4, 1, 1, 3) +
                                            Column(4, 2, 3, 3) + Column(4, 3, 1, 3));

    // Nothing is computed before the first update.
    for (const Array3D<int>* a : {&m.OpenPoints3D, &m.ComputeFacesU3D, &m.ComputeFacesV3D, &m.ComputeFacesW3D,
                                  &m.ImposedFacesAU3D, &m.ImposedFacesAV3D, &m.ImposedFacesBU3D, &m.ImposedFacesBV3D})
        EXPECT_TRUE(Ones(*a).empty());
    for (int f = 0; f < 6; ++f) EXPECT_EQ(m.LastUpdate[f], tidra::NullReal);

    // The geometry, grid, horizontal map and bathymetry of the map are those of the geometry.
    EXPECT_EQ(m.ObjGeometry->ObjHorizontalMap, m.ObjHorizontalMap);
    EXPECT_EQ(m.ObjGeometry->ObjHorizontalGrid, m.ObjHorizontalGrid);
    EXPECT_EQ(m.ObjGeometry->ObjBathymetry, m.ObjBathymetry);
    EXPECT_EQ(m.ObjTime->Header.Users, 1);
    // Every lent array was given back.
    EXPECT_EQ(m.ObjHorizontalMap->Header.Readers, 0);
    EXPECT_EQ(m.ObjGeometry->Header.Readers, 0);
    EXPECT_EQ(m.ObjBathymetry->Header.Readers, 0);
}

TEST_F(ModuleMapConstruction, BuildsWhatTheCallerLacksFromTheFileNameList) {
    WriteFile("bathymetry.dat", MainGrid().Text());
    WriteFile("domain.dat", ThreeLayers());
    WriteFile("nomfich.dat", "IN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\n");
    MT::ComputeTimeHandle clock = BuildClock();
    ModuleGeometry::GeometryHandle geometry = nullptr;
    ModuleBathymetry::BathymetryHandle b = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    HM::HorizontalMapHandle horizontal = nullptr;
    int stat = -1;
    ConstructMap(map, map, geometry, b, grid, horizontal, clock, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(geometry, map->ObjGeometry);
    EXPECT_EQ(b, map->ObjBathymetry);
    EXPECT_EQ(grid, map->ObjHorizontalGrid);
    EXPECT_EQ(horizontal, map->ObjHorizontalMap);
    EXPECT_EQ(clock->Header.Users, 2);
    EXPECT_EQ(Ones(map->WaterPoints3D).size(), 15u);
    MT::KillComputeTime(clock);
}

TEST_F(ModuleMapConstruction, FailuresStopAndLeaveNothingHeld) {
    // No clock.
    {
        map = nullptr;
        ModuleGeometry::GeometryHandle geometry = nullptr;
        ModuleBathymetry::BathymetryHandle b = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
        HM::HorizontalMapHandle horizontal = nullptr;
        MT::ComputeTimeHandle clock = nullptr;
        EXPECT_STOP(ConstructMap(map, map, geometry, b, grid, horizontal, clock), "ConstructMap - ModuleMap - ERR13");
        EXPECT_EQ(map, nullptr);
    }
    // The geometry finds no domain file: what the map built for itself is released.
    {
        WriteFile("bathymetry.dat", MainGrid().Text());
        WriteFile("nomfich.dat", "IN_BATIM : bathymetry.dat\n");
        MT::ComputeTimeHandle clock = BuildClock();
        ModuleGeometry::GeometryHandle geometry = nullptr;
        ModuleBathymetry::BathymetryHandle b = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
        HM::HorizontalMapHandle horizontal = nullptr;
        EXPECT_STOP(ConstructMap(map, map, geometry, b, grid, horizontal, clock),
                    "ConstructGlobalVariables - ModuleGeometry - ERR03");
        EXPECT_EQ(map, nullptr);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(grid, nullptr);
        EXPECT_EQ(horizontal, nullptr);
        EXPECT_EQ(clock->Header.Users, 1);
        MT::KillComputeTime(clock);
    }
    // A mask that cannot be had.
    {
        ModuleGeometry::GeometryHandle geometry = BuildGeometry(MainGrid(), ThreeLayers());
        MT::ComputeTimeHandle clock = BuildClock();
        ModuleBathymetry::BathymetryHandle b = geometry->ObjBathymetry;
        ModuleHorizontalGrid::HorizontalGridHandle grid = geometry->ObjHorizontalGrid;
        HM::HorizontalMapHandle horizontal = geometry->ObjHorizontalMap;
        {
            ScopedAllocationCap cap(64);
            EXPECT_STOP(ConstructMap(map, map, geometry, b, grid, horizontal, clock),
                        "AllocateVariables - ModuleMap - ERR01");
        }
        EXPECT_EQ(map, nullptr);
        EXPECT_EQ(geometry->Header.Users, 1);
        EXPECT_EQ(geometry->Header.Readers, 0);
        EXPECT_EQ(horizontal->Header.Readers, 0);
        EXPECT_EQ(horizontal->Header.Users, 1);  // the geometry's hold and none more
        EXPECT_EQ(clock->Header.Users, 1);
        ModuleGeometry::KillGeometry(geometry);
        MT::KillComputeTime(clock);
    }
}

// ---------------------------------------------------------------------------
// Compute faces and open points.

TEST_F(ModuleMapComputeFaces, FacesFromTheirBottomLayerWFacesAndOpenPoints) {
    map = BuildMap(MainGrid());
    Update(0.0f);
    const MapInstance& m = Map();
    // U faces from KFloorU to the surface: (2,2) between two deep columns,
    // (2,3) deep/middle from layer 2, (3,2) and (3,3) beside the shallow one.
    EXPECT_EQ(Ones(m.ComputeFacesU3D), Column(2, 2, 1, 3) + Column(2, 3, 2, 3) + Column(3, 2, 3, 3) +
                                           Column(3, 3, 3, 3));
    // V (3,1) lies between two boundary points: closed.
    EXPECT_EQ(Ones(m.ComputeFacesV3D), Column(3, 2, 3, 3) + Column(3, 3, 2, 3));
    // The top face of every cell with an open lateral face; never the bottom
    // face of layer 1 nor the surface.
    EXPECT_EQ(Ones(m.ComputeFacesW3D), Column(2, 1, 2, 3) + Column(2, 2, 2, 3) + Column(2, 3, 3, 3) +
                                           Column(3, 3, 3, 3));
    // The deep column (3,1) is open only where its one face is; (3,3,1) is
    // water without a face.
    EXPECT_EQ(Ones(m.OpenPoints3D), Column(2, 1, 1, 3) + Column(2, 2, 1, 3) + Column(2, 3, 2, 3) +
                                        Column(3, 1, 3, 3) + Column(3, 2, 3, 3) + Column(3, 3, 2, 3));
    for (int f = 0; f < 6; ++f) EXPECT_EQ(m.LastUpdate[f], T0()[f]);
    EXPECT_EQ(m.ObjHorizontalMap->Header.Readers, 0);
    EXPECT_EQ(m.ObjGeometry->Header.Readers, 0);
    EXPECT_EQ(m.ObjBathymetry->Header.Readers, 0);

    // Below every bottom the level dries every face.
    Update(-3.0f, T1());
    for (const Array3D<int>* a : {&m.ComputeFacesU3D, &m.ComputeFacesV3D, &m.ComputeFacesW3D, &m.OpenPoints3D})
        EXPECT_TRUE(Ones(*a).empty());
}

TEST_F(ModuleMapComputeFaces, RefusedWhileAViewIsLent) {
    map = BuildMap(MainGrid());
    Update(0.0f);
    const Cells faces = Ones(Map().ComputeFacesU3D);
    MapView view;
    GetWaterPoints3D(map, view);
    Update(-3.0f, T1(), READ_LOCKED_);
    EXPECT_EQ(Ones(Map().ComputeFacesU3D), faces);
    EXPECT_EQ(Map().LastUpdate[4], T0()[4]);
    UngetMap3D(map, view);

    // A horizontal map with a lent view cannot recompute its faces: the
    // update stops before it takes faces of another instant.
    HM::MapView water;
    HM::GetWaterPoints2D(map->ObjHorizontalMap, water);
    const Array2D<float> level(BoundsOf(Size2D{0, 5, 0, 5}), 0.0f);
    EXPECT_STOP(UpdateComputeFaces3D(map, level, T1()), "UpdatePrivateCompFaces3D - ModuleMap - ERR02");
    EXPECT_EQ(Horizontal().Header.Readers, 1);
    EXPECT_EQ(map->ObjBathymetry->Header.Readers, 0);
    int ready = 0;
    Ready(map, ready);
    EXPECT_EQ(ready, IDLE_);
    HM::UngetHorizontalMap(map->ObjHorizontalMap, water);
}

// ---------------------------------------------------------------------------
// Imposed faces.

TEST_F(ModuleMapImposedFaces, OpenEdgeGivesTheAAndBMasks) {
    map = BuildMap(MainGrid());
    Update(0.0f);
    const MapInstance& m = Map();
    // B: the face between the boundary points (2,1) and (3,1), whole column.
    EXPECT_EQ(Ones(m.ImposedFacesBV3D), Column(3, 1, 1, 3));
    EXPECT_TRUE(Ones(m.ImposedFacesBU3D).empty());
    // A: the outer face of each boundary cell in the layers where its
    // interior face is open; (3,1) only at the surface, beside the shallow column.
    EXPECT_EQ(Ones(m.ImposedFacesAU3D), Column(2, 1, 1, 3) + Column(3, 1, 3, 3) + Column(3, 4, 3, 3));
    EXPECT_EQ(Ones(m.ImposedFacesAV3D), Column(4, 3, 2, 3));
    // The interior boundary faces themselves are compute faces, not imposed.
    EXPECT_EQ(m.ComputeFacesU3D(2, 2, 1), 1);

    // With every interior face dry the A masks empty; B stays.
    Update(-3.0f, T1());
    EXPECT_TRUE(Ones(m.ImposedFacesAU3D).empty());
    EXPECT_TRUE(Ones(m.ImposedFacesAV3D).empty());
    EXPECT_EQ(Ones(m.ImposedFacesBV3D), Column(3, 1, 1, 3));
}

TEST_F(ModuleMapImposedFaces, ExteriorFaceBesideAnInteriorFaceMarksFromTheWaterCellsBottom) {
    // (2,1) is exterior, so (2,2) is a boundary point with an exterior face
    // (U face (2,2)) while row 3 has the interior face (3,2). The face has no
    // KFloorU (one side is not water): the marks start at the bottom layer of
    // the water cell (2,2), layer 2.
    map = BuildMap(BathymetryFile::Regular(4, 4, {D, D, D, D,  //
                                                  X, M, D, D,  //
                                                  D, D, D, D,  //
                                                  D, D, D, D}));
    ASSERT_EQ(map->ObjGeometry->KFloorU(2, 2), ModuleGeometry::NullInt);
    Update(0.0f);
    Cells edges;
    for (int j = 2; j <= 4; ++j) edges = edges + Column(1, j, 1, 3) + Column(4, j, 1, 3);
    EXPECT_EQ(Ones(Map().ImposedFacesBU3D), edges + Column(2, 2, 2, 3));
}

TEST_F(ModuleMapImposedFaces, InconsistentBoundaryFacesStop) {
    struct Case {
        const char* name;
        void (*poke)(HM::HorizontalMapInstance&);
        const char* report;
    };
    const Case cases[] = {
        // Interior faces with neither side a boundary point.
        {"U", [](HM::HorizontalMapInstance& h) { h.InteriorBoundaryFacesU(2, 3) = 1; },
         "UpdateImposedValues - Map - ERR04"},
        {"V", [](HM::HorizontalMapInstance& h) { h.InteriorBoundaryFacesV(3, 2) = 1; },
         "UpdateImposedValues - Map - ERR05"},
        // An exterior face that is also an open face.
        {"B on a compute face", [](HM::HorizontalMapInstance& h) { h.ExteriorBoundaryFacesU(2, 2) = 1; },
         "UpdateImposedValues - Map - ERR08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map = BuildMap(MainGrid());
        c.poke(Horizontal());
        const Array2D<float> level(BoundsOf(Size2D{0, 5, 0, 5}), 0.0f);
        EXPECT_FATAL_REPORT(UpdateComputeFaces3D(map, level, T0()), c.report);
        // The stop gave every lock back.
        int ready = 0;
        Ready(map, ready);
        EXPECT_EQ(ready, IDLE_);
        EXPECT_EQ(Horizontal().Header.Readers, 0);
        EXPECT_EQ(map->ObjGeometry->Header.Readers, 0);
        KillMap(map);
    }
}

// ---------------------------------------------------------------------------
// Setters.

TEST_F(ModuleMapSetters, FacesFromOutsideAreCleanedAndKeepTheWFaces) {
    map = BuildMap(MainGrid());
    Update(0.0f);
    const MapInstance& m = Map();
    const Cells w = Ones(m.ComputeFacesW3D);
    const Cells a = Ones(m.ImposedFacesAU3D);

    const Array3D<int> none = Filled(0);
    int stat = -1;
    SetComputeFaces3D(map, none, none, T1(), &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(Ones(m.ComputeFacesU3D).empty());
    EXPECT_EQ(Ones(m.ComputeFacesW3D), w);
    // Open points are the cells on both sides of the kept W faces.
    EXPECT_EQ(Ones(m.OpenPoints3D), Column(2, 1, 1, 3) + Column(2, 2, 1, 3) + Column(2, 3, 2, 3) +
                                        Column(3, 3, 2, 3));
    EXPECT_EQ(m.LastUpdate[4], T1()[4]);
    EXPECT_EQ(Ones(m.ImposedFacesAU3D), a);

    // Faces between two boundary points and exterior boundary faces are closed.
    const Array3D<int> all = Filled(1);
    SetComputeFaces3D(map, all, all, T1(), &stat);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(m.ComputeFacesU3D(2, 1, k), 0);  // exterior face of the open edge
        EXPECT_EQ(m.ComputeFacesU3D(3, 4, k), 0);  // beside the exterior cell
        EXPECT_EQ(m.ComputeFacesV3D(3, 1, k), 0);  // between boundary points (2,1) and (3,1)
        EXPECT_EQ(m.ComputeFacesU3D(2, 2, k), 1);
        EXPECT_EQ(m.ComputeFacesV3D(3, 2, k), 1);
    }
    EXPECT_EQ(m.ComputeFacesU3D(2, 1, 0), 1);  // outside the layers cleaned

    // Arrays that are not the map's shape are refused.
    const Array3D<int> small(Bounds<3>{{1, 1, 1}, {4, 4, 3}}, 0);
    EXPECT_STOP(SetComputeFaces3D(map, small, small, T1()),
                "SetComputeFaces3D - ModuleMap - the arrays given do not have the bounds of the map");
}

TEST_F(ModuleMapSetters, SoilRulesCloseFacesOnlyWhereBothCellsMeetThem) {
    map = BuildMap(MainGrid());
    Update(0.0f);
    const MapInstance& m = Map();
    const Cells a = Ones(m.ImposedFacesAU3D);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float soilP, soilQ, upperQ, lowerQ;
        int codeP, codeQ;
        int face;  // U face (2,2,3) between P = (2,1,3) and Q = (2,2,3)
    };
    const Case cases[] = {
        {"neither", 0.5f, 0.5f, 1.0f, 0.0f, 0, 0, 1},
        {"both at the upper limit", 1.0f, 2.0f, 1.0f, 0.0f, 0, 0, 0},
        {"one above", 1.0f, 0.5f, 1.0f, 0.0f, 0, 0, 1},
        {"both at the lower limit", 0.0f, -1.0f, 1.0f, 0.0f, 0, 0, 0},
        {"both coded", 0.5f, 0.5f, 1.0f, 0.0f, 2, 2, 0},
        {"one coded", 0.5f, 0.5f, 1.0f, 0.0f, 2, 0, 1},
        {"NaN value", 1.0f, nan, 1.0f, 0.0f, 0, 0, 1},
        {"NaN limits", 1.0f, 1.0f, nan, nan, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array3D<float> soil(BoundsOf(m.Size), 0.5f), upper(BoundsOf(m.Size), 1.0f), lower(BoundsOf(m.Size), 0.0f);
        Array3D<int> code = Filled(0);
        soil(2, 1, 3) = c.soilP;
        soil(2, 2, 3) = c.soilQ;
        upper(2, 2, 3) = c.upperQ;
        lower(2, 2, 3) = c.lowerQ;
        code(2, 1, 3) = c.codeP;
        code(2, 2, 3) = c.codeQ;
        int stat = -1;
        SetSoilComputeFaces3D(map, soil, upper, lower, code, 2, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(m.ComputeFacesU3D(2, 2, 3), c.face);
        EXPECT_EQ(m.ComputeFacesU3D(2, 2, 2), 1);
        EXPECT_EQ(m.ComputeFacesU3D(3, 2, 2), 0);  // beside a land cell
        EXPECT_EQ(m.ComputeFacesW3D(2, 1, 2), 1);  // two water cells of a column
        EXPECT_EQ(m.ComputeFacesW3D(3, 2, 3), 0);  // above a land cell
        EXPECT_EQ(m.ComputeFacesW3D(2, 1, 1), 0);  // never the bottom face of layer 1
    }
    // The time and the imposed faces are those of the last regular update.
    EXPECT_EQ(m.LastUpdate[4], T0()[4]);
    EXPECT_EQ(Ones(m.ImposedFacesAU3D), a);

    // A read-locked map changes nothing.
    const Cells before = Ones(m.ComputeFacesU3D);
    MapView view;
    GetOpenPoints3D(map, view);
    Array3D<float> zero(BoundsOf(m.Size), 0.0f);
    const Array3D<int> code = Filled(2);
    int stat = -1;
    SetSoilComputeFaces3D(map, zero, zero, zero, code, 2, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    EXPECT_EQ(Ones(m.ComputeFacesU3D), before);
    UngetMap3D(map, view);
}

TEST_F(ModuleMapSetters, VerticalFacesOpenEveryWaterCellsBottom) {
    map = BuildMap(MainGrid());
    Update(0.0f);
    const MapInstance& m = Map();
    int stat = -1;
    SetVerticalComputeFaces3D(map, &stat);
    EXPECT_EQ(stat, 0);
    const Cells water = Ones(m.WaterPoints3D);
    EXPECT_EQ(Ones(m.ComputeFacesW3D), water);
    // Every water cell is open, and so is the land cell under the bottom
    // face of a column that starts above layer 1.
    EXPECT_EQ(Ones(m.OpenPoints3D), water + Column(2, 3, 1, 1) + Column(3, 2, 2, 2));
    EXPECT_TRUE(Ones(m.ComputeFacesU3D).empty());
    EXPECT_TRUE(Ones(m.ComputeFacesV3D).empty());
    // The time of the last update still holds.
    MapView wFaces;
    GetComputeFaces3D(map, nullptr, nullptr, &wFaces, &T0(), &stat);
    EXPECT_EQ(stat, 0);
    UngetMap3D(map, wFaces);

    // Faces of cells that are not water are kept.
    const Array3D<int> all = Filled(1);
    SetComputeFaces3D(map, all, all, T1());
    SetVerticalComputeFaces3D(map);
    EXPECT_EQ(m.ComputeFacesU3D(3, 2, 1), 1);  // (3,2,1) is land
    EXPECT_EQ(m.ComputeFacesU3D(2, 2, 1), 0);
}

// ---------------------------------------------------------------------------
// Accessors.

TEST_F(ModuleMapAccessors, ViewsReadLocksAndTheTimeTest) {
    map = BuildMap(MainGrid());
    int stat = -1;
    // Before any update only the initial time passes.
    EXPECT_STOP(GetComputeFaces3D(map, nullptr, nullptr, nullptr, &T0()), "GetComputeFaces3D - ModuleMap - ERR01");
    const MT::DateTime unset;
    GetComputeFaces3D(map, nullptr, nullptr, nullptr, &unset, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(map->Header.Readers, 0);  // nothing asked for, nothing lent

    Update(0.0f);
    MapView w;
    GetComputeFaces3D(map, nullptr, nullptr, &w, &T0(), &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(map->Header.Readers, 1);
    EXPECT_EQ(w(2, 1, 2), 1);
    EXPECT_STOP(GetComputeFaces3D(map, nullptr, nullptr, &w, &T1()), "GetComputeFaces3D - ModuleMap - ERR01");
    EXPECT_EQ(map->Header.Readers, 1);

    MapView a, b;
    GetImposedFacesA(map, a, b, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(map->Header.Readers, 3);
    EXPECT_EQ(a(2, 1, 1), 1);
    for (MapView* v : {&w, &a, &b}) {
        UngetMap3D(map, *v, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_TRUE(v->IsNull());
    }
    bool exists = false, readLocked = true, writeLocked = true;
    GetMapLockState(map, &exists, &readLocked, &writeLocked);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(readLocked);
    EXPECT_FALSE(writeLocked);

    // Idle: nothing to give back, the view stays.
    MapView kept(map->WaterPoints3D);
    UngetMap3D(map, kept, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_FALSE(kept.IsNull());

    // Write-locked: nothing lent.
    Write_Lock(map);
    MapView u, v;
    GetBoundaryFaces3D(map, u, v, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_TRUE(u.IsNull());
    GetImposedFacesB(map, u, v, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    Write_Unlock(map);

    int id = -1;
    std::string name;
    GetMapIdentity(map, &id, &name, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(name, std::string(128, '\0'));

    MapHandle none = nullptr;
    GetLandPoints3D(none, u, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    GetMapLockState(none, &exists, &readLocked, &writeLocked);
    EXPECT_FALSE(exists);
}

// ---------------------------------------------------------------------------
// Holders.

TEST_F(ModuleMapHolders, FurtherHoldersJoinAndTheLastDestroys) {
    map = BuildMap(MainGrid());
    MapView view;
    GetWaterPoints3D(map, view);
    // Joining works whatever the locks; the other handles are not looked at.
    ModuleGeometry::GeometryHandle geometry = nullptr;
    ModuleBathymetry::BathymetryHandle b = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    HM::HorizontalMapHandle horizontal = nullptr;
    MT::ComputeTimeHandle clock = nullptr;
    MapHandle second = nullptr, third = nullptr;
    int stat = -1;
    ConstructMap(map, second, geometry, b, grid, horizontal, clock, &stat);
    EXPECT_EQ(stat, 0);
    ConstructMap(map, third, geometry, b, grid, horizontal, clock);
    EXPECT_EQ(second, map);
    EXPECT_EQ(third, map);
    EXPECT_EQ(geometry, nullptr);
    EXPECT_EQ(map->Header.Users, 3);

    KillMap(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, map);
    EXPECT_EQ(map->Header.Users, 2);
    KillMap(third);
    // The last holder cannot destroy a map with a view lent.
    Output().Clear();
    EXPECT_STOP(KillMap(map), "Subroutine Write_Lock; module ModuleMap. ERR01.");
    EXPECT_EQ(Output().Out(), "\n Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. \n");
    ASSERT_NE(map, nullptr);
    UngetMap3D(map, view);
    KillMap(map, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(map, nullptr);
    KillMap(map, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleMapHolders, LastKillReleasesClockBathymetryHorizontalMapGridAndGeometryInOrder) {
    map = BuildMap(MainGrid());
    MapInstance& m = Map();
    // Further holds of the test, to watch each release.
    MT::ComputeTimeHandle clock = nullptr;
    MT::AssociateComputeTime(m.ObjTime, clock);
    ModuleBathymetry::BathymetryHandle bathymetry = m.ObjBathymetry;
    ModuleHorizontalGrid::HorizontalGridHandle grid = m.ObjHorizontalGrid;
    ModuleGeometry::GeometryHandle geometry = m.ObjGeometry;
    const int bathymetryUsers = bathymetry->Header.Users, gridUsers = grid->Header.Users;

    // A horizontal map that cannot be released stops the kill after the
    // clock and the bathymetry and before the grid and the geometry.
    HM::HorizontalMapHandle horizontal = m.ObjHorizontalMap;
    m.ObjHorizontalMap = nullptr;
    EXPECT_STOP(KillMap(map), "KillMap - ModuleMap - ERR03");
    EXPECT_EQ(clock->Header.Users, 1);
    EXPECT_EQ(bathymetry->Header.Users, bathymetryUsers - 1);
    EXPECT_EQ(grid->Header.Users, gridUsers);
    EXPECT_EQ(geometry->Header.Users, 1);

    // Finish by hand what the kill left.
    HM::KillHorizontalMap(horizontal);
    ModuleHorizontalGrid::KillHorizontalGrid(m.ObjHorizontalGrid);
    ModuleGeometry::KillGeometry(m.ObjGeometry);
    delete map;
    map = nullptr;
    MT::KillComputeTime(clock);
}

}  // namespace

/*
 * Tests a horizontal map built over a bathymetry: how depths sort cells into water, land and
 * exterior, which faces bound them, when faces carry flow, and how handles are shared. MapTest
 * loads depths, builds a map from them and releases both in TearDown. The flow-face fixture adds
 * level and depth arrays, from which each update derives the wet faces and then the open points.
 * User and reader counts in the headers link the tests: a lent array blocks updates, and the map
 * holds its bathymetry until the last kill.
 */
#include "grid/HorizontalMap.h"

#include "GridFixtures.h"
#include "foundation/Allocate.h"
#include "support/TestSupport.h"

#include <set>
#include <utility>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHorizontalMap;
using ModuleBathymetry::BathymetryHandle;
using ModuleTime::DateTime;

inline namespace TIDRA_FILE_ID {

using Cells = std::set<std::pair<int, int>>;

// Only the hour varies on one fixed day, so two times are equal when their hours are.
DateTime Time(float hour) {
    DateTime t;
    ModuleTime::SetDate(t, 2003, 6, 1, hour, 0, 0);
    return t;
}

// The (i, j) where a map holds 1, over the given bounds.
Cells Ones(const Array2D<int>& a) {
    // The bounds come from the array itself, so the frame around the grid is scanned too. A value
    // other than 0 or 1 fails the test, but the scan goes on without it.
    Cells c;
    for (int j = a.LBound(2); j <= a.UBound(2); ++j)
        for (int i = a.LBound(1); i <= a.UBound(1); ++i) {
            EXPECT_TRUE(a(i, j) == 0 || a(i, j) == 1);
            if (a(i, j) == 1) c.insert({i, j});
        }
    return c;
}

class MapTest : public TempDirTest {
protected:
    // Depths run row by row: element (i - 1) * cols + (j - 1) is cell (i, j). map_ goes in twice,
    // as the map to join and as the handle to fill; while it is null, a new map is made. The
    // ASSERT_ macros need the void return type.
    void Build(int rows, int cols, std::vector<float> depths) {
        bathymetry_ = LoadBathymetry(BathymetryFile::Regular(rows, cols, std::move(depths)));
        int stat = -1;
        ConstructHorizontalMap(map_, map_, bathymetry_, Time(0), &stat);
        ASSERT_EQ(stat, 0);
        ASSERT_NE(map_, nullptr);
    }
    // The map is a user of the bathymetry, so it is killed before the test drops its own hold. The
    // null checks serve tests where construction stopped or the map is already gone.
    void TearDown() override {
        if (map_ && map_->Header.ReadLock == false) KillHorizontalMap(map_);
        if (bathymetry_) ModuleBathymetry::DeassociateObjBathymetry(bathymetry_);
        TempDirTest::TearDown();
    }
    HorizontalMapHandle map_ = nullptr;
    BathymetryHandle bathymetry_ = nullptr;
};

class ModuleHorizontalMapBuild : public MapTest {};
class ModuleHorizontalMapAccess : public MapTest {};

// ---------------------------------------------------------------------------

TEST_F(ModuleHorizontalMapBuild, ClassesAtTheThresholds) {
    // Above -55 is water, strictly between -90 and -55 exterior, below -90 land. The limits
    // themselves, columns 3 and 6, belong to no class.
    Build(1, 7, {0.0f, -54.99f, -55.0f, -55.01f, -89.99f, -90.0f, -90.01f});
    EXPECT_EQ(Ones(map_->WaterPoints2D), (Cells{{1, 1}, {1, 2}}));
    EXPECT_EQ(Ones(map_->LandPoints2D), (Cells{{1, 7}}));
    Cells exterior;
    // The frame comes first: rows 0 and 2 in full, then both ends of row 1. Columns 4 and 5 are
    // the cells at -55.01 and -89.99.
    for (int j = 0; j <= 8; ++j) exterior.insert({0, j}), exterior.insert({2, j});
    exterior.insert({1, 0});
    exterior.insert({1, 8});
    exterior.insert({1, 4});
    exterior.insert({1, 5});
    EXPECT_EQ(Ones(map_->ExteriorPoints2D), exterior);
    // A one-row grid: only the edge rule marks, and only water cells.
    EXPECT_EQ(Ones(map_->BoundaryPoints2D), (Cells{{1, 1}, {1, 2}}));
    // V face (i, j) lies between cells (i - 1, j) and (i, j), U face (i, j) between (i, j - 1) and
    // (i, j). In a single row both V faces of a water cell are on the grid edge.
    EXPECT_EQ(Ones(map_->ExteriorBoundaryFacesV), (Cells{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    // The right side of (1, 2), U face (1, 3), stays 0: an edge cell marks just the sides that lie
    // on the grid edge.
    EXPECT_EQ(Ones(map_->ExteriorBoundaryFacesU), (Cells{{1, 1}}));
    EXPECT_EQ(Ones(map_->InteriorBoundaryFacesU), Cells{});
    EXPECT_EQ(Ones(map_->InteriorBoundaryFacesV), Cells{});
    // Size is WorkSize widened by one cell on each side.
    EXPECT_EQ(map_->Size, (Size2D{0, 2, 0, 8}));
    EXPECT_EQ(map_->WorkSize, (Size2D{1, 1, 1, 7}));
}

TEST_F(ModuleHorizontalMapBuild, AllWaterGridHasTheEdgeRingAsBoundary) {
    Build(4, 4, std::vector<float>(16, 10.0f));
    // Corners are inserted twice and the set keeps one, which leaves 12 cells. Outer faces on the
    // far side have index 5, one past the last cell.
    Cells ring, outU, outV;
    for (int k = 1; k <= 4; ++k) {
        ring.insert({1, k}), ring.insert({4, k}), ring.insert({k, 1}), ring.insert({k, 4});
        outV.insert({1, k}), outV.insert({5, k});
        outU.insert({k, 1}), outU.insert({k, 5});
    }
    EXPECT_EQ(Ones(map_->BoundaryPoints2D), ring);
    EXPECT_EQ(Ones(map_->ExteriorBoundaryFacesU), outU);
    EXPECT_EQ(Ones(map_->ExteriorBoundaryFacesV), outV);
    // These faces part a ring cell from an inner one: U face (2, 2) lies between (2, 1) and (2,
    // 2). Faces between two inner cells, such as U (2, 3), or two ring cells are not marked.
    EXPECT_EQ(Ones(map_->InteriorBoundaryFacesU), (Cells{{2, 2}, {2, 4}, {3, 2}, {3, 4}}));
    EXPECT_EQ(Ones(map_->InteriorBoundaryFacesV), (Cells{{2, 2}, {2, 3}, {4, 2}, {4, 3}}));
    // 6 * 6 cells of Size less the 4 * 4 inside make 20.
    EXPECT_EQ(Ones(map_->ExteriorPoints2D).size(), 20u);  // the frame of Size only
    EXPECT_EQ(Ones(map_->OpenPoints2D), Cells{});
    EXPECT_EQ(map_->ComputeFacesTime, Time(0));
    EXPECT_EQ(map_->Header.Users, 1);
    // One user is the test, the other the map. No reader is left, because construction hands the
    // depths back.
    EXPECT_EQ(bathymetry_->Header.Users, 2);
    EXPECT_EQ(bathymetry_->Header.Readers, 0);
}

TEST_F(ModuleHorizontalMapBuild, ExteriorCellsMakeTheirWaterNeighboursBoundaryPoints) {
    // 4 x 4 water with an exterior cell at (2, 2) and a land cell at (3, 3).
    std::vector<float> d(16, 10.0f);
    // Element 5 is row 2, column 2; element 10 below is row 3, column 3.
    d[1 * 4 + 1] = -60.0f;
    d[2 * 4 + 2] = -100.0f;
    Build(4, 4, d);
    // (1, 2) is on the edge: a boundary point by the edge rule only, its face with
    // (2, 2) unmarked; the inner neighbours mark their faces with (2, 2).
    EXPECT_EQ(Ones(map_->ExteriorBoundaryFacesU).count({2, 3}), 1u);
    EXPECT_EQ(Ones(map_->ExteriorBoundaryFacesV).count({3, 2}), 1u);
    EXPECT_EQ(Ones(map_->ExteriorBoundaryFacesV).count({2, 2}), 0u);
    EXPECT_EQ(Ones(map_->ExteriorBoundaryFacesU).count({2, 2}), 0u);
    const Cells bp = Ones(map_->BoundaryPoints2D);
    EXPECT_EQ(bp.count({2, 3}), 1u);
    EXPECT_EQ(bp.count({3, 2}), 1u);
    // Land makes no boundary point.
    EXPECT_EQ(bp.count({3, 3}), 0u);
    // The 12 edge cells plus (2, 3) and (3, 2); the other two inner cells are exterior and land.
    EXPECT_EQ(bp.size(), 14u);
    EXPECT_EQ(Ones(map_->LandPoints2D), (Cells{{3, 3}}));
}

TEST_F(ModuleHorizontalMapBuild, OnlyExteriorCodedNeighboursMakeBoundaryPoints) {
    // The centre (2, 2) is water; above it -55 and left of it -90 (no class),
    // below it exterior, right of it land: only the face below is marked.
    Build(3, 3, {10, -55.0f, 10, -90.0f, 10, -100.0f, 10, -89.99f, 10});
    EXPECT_EQ(Ones(map_->BoundaryPoints2D).count({2, 2}), 1u);
    const Cells exU = Ones(map_->ExteriorBoundaryFacesU), exV = Ones(map_->ExteriorBoundaryFacesV);
    EXPECT_EQ(exV.count({3, 2}), 1u);
    EXPECT_EQ(exV.count({2, 2}), 0u);
    EXPECT_EQ(exU.count({2, 2}), 0u);
    EXPECT_EQ(exU.count({2, 3}), 0u);
    EXPECT_EQ(Ones(map_->ExteriorPoints2D).count({3, 2}), 1u);
    // Both cells lie on the grid edge, yet the edge rule passes over them because they are not
    // water.
    for (const auto& cell : {std::pair{1, 2}, std::pair{2, 1}}) {
        EXPECT_EQ(map_->WaterPoints2D(cell.first, cell.second) + map_->LandPoints2D(cell.first, cell.second) +
                      map_->ExteriorPoints2D(cell.first, cell.second) + map_->BoundaryPoints2D(cell.first, cell.second),
                  0);
    }
}

TEST_F(ModuleHorizontalMapBuild, FailedConstructionLeavesNoMap) {
    // No bathymetry and no file list: the stop of the bathymetry constructor.
    EXPECT_STOP(ConstructHorizontalMap(map_, map_, nullptr, Time(0)),
                "SUBROUTINE STARTBATIM; Module ModuleBathymetry. ERR01");
    EXPECT_EQ(map_, nullptr);
}

TEST_F(ModuleHorizontalMapBuild, StopWhileTheDepthsAreLentGivesThemBack) {
    bathymetry_ = LoadBathymetry(BathymetryFile::Regular(2, 2, {1, 1, 1, 1}));
    {
        // The maps cannot be allocated: the stop comes after the depths were lent.
        ScopedAllocationCap cap(8);
        // The cap ends with this block, so the checks below run without it.
        EXPECT_STOP(ConstructHorizontalMap(map_, map_, bathymetry_, Time(0)),
                    " AllocateVariables - ModuleHorizontalMap - ERR01.");
    }
    EXPECT_EQ(map_, nullptr);
    // Only the test's own hold remains; the failed map left neither a user nor a reader.
    EXPECT_EQ(bathymetry_->Header.Users, 1);
    EXPECT_EQ(bathymetry_->Header.Readers, 0);
    int ready = 0;
    ModuleBathymetry::Ready(bathymetry_, ready);
    EXPECT_EQ(ready, 9);
}

TEST_F(ModuleHorizontalMapBuild, JoiningAddsAUserEvenWhenLocked) {
    Build(2, 2, {1, 1, 1, 1});
    Write_Lock(map_);
    HorizontalMapHandle other = nullptr;
    int stat = -1;
    // Given an existing map, the call only joins it: no bathymetry is needed, the write lock does
    // not stop it, and Time(5) is not taken over.
    ConstructHorizontalMap(map_, other, nullptr, Time(5), &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(other, map_);
    EXPECT_EQ(map_->Header.Users, 2);
    EXPECT_EQ(map_->ComputeFacesTime, Time(0));
    Write_Unlock(map_);
    KillHorizontalMap(other, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(other, nullptr);
}

// ---------------------------------------------------------------------------

class ModuleHorizontalMapComputeFaces : public MapTest {
protected:
    // 4 x 4 water; d(2, 3) = 10 (A), d(2, 2) = 2 (B); the U face (2, 3) lies between them.
    void SetUp() override {
        MapTest::SetUp();
        std::vector<float> d(16, 2.0f);
        d[1 * 4 + 2] = 10.0f;
        Build(4, 4, d);
        // Updates work from these arrays, so a test can change depth_ without rebuilding the map.
        depth_ = Array2D<float>(1, 5, 1, 5);
        depth_.Fill(2.0f);
        depth_(2, 3) = 10.0f;
        eta_ = Array2D<float>(1, 5, 1, 5);
        eta_.Fill(0.0f);
    }
    // 3.0 is the minimum depth, Hmin. With the stat pointer, the refusal of a lent map comes back
    // as a code.
    int Update(float hour) {
        int stat = -1;
        UpdateComputeFaces2D(map_, eta_, depth_, 3.0f, Time(hour), &stat);
        return stat;
    }
    Array2D<float> depth_, eta_;
};

TEST_F(ModuleHorizontalMapComputeFaces, HigherLevelOverShallowerBottomDecides) {
    // A face is wet when max(EtaA, EtaB) > 3 - min(10, 2) = 1. For {1.5, 0}, B alone holds 0 + 2 =
    // 2, too little, but A's level over B's bottom gives 3.5.
    struct Case {
        float EtaA, EtaB;
        int Wet;
    };
    // 0 is not above 3 - 2; 1.5 is above both 3 - 10 and 3 - 2; exactly Hmin is dry.
    for (const Case& c : {Case{0.0f, 0.0f, 0}, Case{1.5f, 0.0f, 1}, Case{0.0f, 1.5f, 1}, Case{1.0f, 0.0f, 0}}) {
        eta_(2, 3) = c.EtaA;
        eta_(2, 2) = c.EtaB;
        ASSERT_EQ(Update(1), 0);
        EXPECT_EQ(map_->ComputeFacesU2D(2, 3), c.Wet) << c.EtaA << " " << c.EtaB;
    }
}

TEST_F(ModuleHorizontalMapComputeFaces, EdgeAndBoundaryFacesStayDryAndOpenPointsFollow) {
    // 5 + 2 = 7 exceeds 3 at every face, so any face that stays dry does so because of its
    // position.
    eta_.Fill(5.0f);
    ASSERT_EQ(Update(2), 0);
    // Only faces with an interior cell on at least one side carry flow.
    EXPECT_EQ(Ones(map_->ComputeFacesU2D), (Cells{{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}}));
    EXPECT_EQ(Ones(map_->ComputeFacesV2D), (Cells{{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}}));
    // 16 cells less the 4 corners. A cell is open when at least one of its faces carries flow, and
    // no face of a corner does.
    EXPECT_EQ(Ones(map_->OpenPoints2D).size(), 12u);
    EXPECT_EQ(map_->ComputeFacesTime, Time(2));

    // A single wet face, the upper U face of (2, 1): only (2, 1) and (2, 2) are open.
    eta_.Fill(-20.0f);
    // U face (2, 2) is wet, as 0 > 3 - 4. The other faces of this cell meet a zero depth, and 0 is
    // not above 3; elsewhere the higher level is -20.
    eta_(2, 2) = 0.0f;
    depth_(2, 1) = 4.0f;
    depth_(2, 2) = 4.0f;
    depth_(3, 2) = 0.0f;
    depth_(1, 2) = 0.0f;
    depth_(2, 3) = 0.0f;
    ASSERT_EQ(Update(3), 0);
    EXPECT_EQ(Ones(map_->ComputeFacesU2D), (Cells{{2, 2}}));
    EXPECT_EQ(Ones(map_->ComputeFacesV2D), Cells{});
    EXPECT_EQ(Ones(map_->OpenPoints2D), (Cells{{2, 1}, {2, 2}}));

    // Each update starts afresh: the two points opened before must close again.
    eta_.Fill(-20.0f);
    ASSERT_EQ(Update(4), 0);
    EXPECT_EQ(Ones(map_->OpenPoints2D), Cells{});
}

TEST_F(ModuleHorizontalMapComputeFaces, LentMapRefusesAnUpdateAndOtherTimesAreRefused) {
    eta_.Fill(5.0f);
    ASSERT_EQ(Update(1), 0);
    MapView water;
    int stat = -1;
    GetWaterPoints2D(map_, water, &stat);
    ASSERT_EQ(stat, 0);
    // These levels would dry all faces, so the values of 1 below show that the refused update
    // wrote nothing.
    eta_.Fill(-20.0f);
    EXPECT_EQ(Update(2), 7);
    EXPECT_EQ(map_->ComputeFacesTime, Time(1));
    EXPECT_EQ(map_->ComputeFacesU2D(2, 3), 1);
    EXPECT_EQ(map_->OpenPoints2D(2, 2), 1);
    UngetHorizontalMap(map_, water, &stat);

    MapView u, v;
    const DateTime other = Time(9);
    // When a time is given, it must equal ComputeFacesTime, here Time(1). The later count of 2
    // readers, one per view, shows that this refused call left none.
    EXPECT_STOP(GetComputeFaces2D(map_, u, v, &other), "GetComputeFaces2D - ModuleHorizontalMap - ERR01");
    const DateTime same = Time(1);
    GetComputeFaces2D(map_, u, v, &same, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(map_->Header.Readers, 2);
    EXPECT_EQ(u(2, 3), 1);
    UngetHorizontalMap(map_, u, &stat);
    UngetHorizontalMap(map_, v, &stat);
    EXPECT_EQ(map_->Header.Readers, 0);

    Array2D<float> small(1, 2, 1, 2);
    EXPECT_STOP(UpdateComputeFaces2D(map_, small, depth_, 3.0f, Time(3)),
                "UpdateComputeFaces2D - ModuleHorizontalMap - the water level or the depths do not cover the grid");
}

// ---------------------------------------------------------------------------

TEST_F(ModuleHorizontalMapAccess, ViewsLocksAndStatus) {
    Build(3, 3, std::vector<float>(9, 10.0f));
    MapView view, other;
    int stat = -1, ready = 0;
    HorizontalMapHandle none = nullptr;
    GetWaterPoints2D(none, view, &stat);
    EXPECT_EQ(stat, 1);
    EXPECT_TRUE(view.IsNull());

    GetWaterPoints2D(map_, view, &stat);
    EXPECT_EQ(stat, 0);
    // Views span Size, so readers see the frame: 0 to 4 for three cells.
    EXPECT_EQ(view.LBound(1), 0);
    EXPECT_EQ(view.UBound(2), 4);
    EXPECT_EQ(view(2, 2), 1);
    GetBoundaryPoints2D(map_, other, &stat);
    EXPECT_EQ(map_->Header.Readers, 2);
    // Each view holds its own reader. Returning one leaves the map lent, code 7; returning the
    // second makes it idle, code 9. A third return finds no reader and also reports 9.
    UngetHorizontalMap(map_, view, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(view.IsNull());
    Ready(map_, ready);
    EXPECT_EQ(ready, 7);
    UngetHorizontalMap(map_, other, &stat);
    Ready(map_, ready);
    EXPECT_EQ(ready, 9);
    UngetHorizontalMap(map_, other, &stat);
    EXPECT_EQ(stat, 9);

    MapView exV;
    // Either view may be left out with a null pointer, and only the views asked for add a reader.
    GetExteriorBoundaryFaces(map_, nullptr, &exV, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(map_->Header.Readers, 1);
    EXPECT_EQ(exV(4, 2), 1);
    UngetHorizontalMap(map_, exV, &stat);
    GetExteriorBoundaryFaces(map_, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(map_->Header.Readers, 0);

    Write_Lock(map_);
    GetLandPoints2D(map_, view, &stat);
    EXPECT_EQ(stat, 8);
    EXPECT_TRUE(view.IsNull());
    Write_Unlock(map_);

    // Starting from true shows that all three flags are really written.
    bool exists = true, rl = true, wl = true;
    GetHorizontalMapStatus(none, &exists, &rl, &wl);
    EXPECT_FALSE(exists || rl || wl);
    int codes[8] = {};
    GetHorizontalMapStatusCodes(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6],
                                &codes[7]);
    // Codes 1, 7, 8 and 9 are those met above for a null handle, a lent map, a locked map and an
    // idle one.
    EXPECT_EQ(std::vector<int>(codes, codes + 8), (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12}));
}

TEST_F(ModuleHorizontalMapAccess, HoldersAndTheLastKill) {
    Build(3, 3, std::vector<float>(9, 10.0f));
    HorizontalMapHandle second = nullptr, third = nullptr;
    ConstructHorizontalMap(map_, second, bathymetry_, Time(0));
    ConstructHorizontalMap(map_, third, bathymetry_, Time(0));
    int stat = -1;
    MapView view;
    // This reader stays out during the next two kills: a hold that is not the last can be given up
    // on a lent map. The view goes back before the last kill.
    GetOpenPoints2D(map_, view, &stat);
    KillHorizontalMap(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(map_->Header.Users, 2);
    KillHorizontalMap(third, &stat);
    EXPECT_EQ(map_->Header.Users, 1);
    UngetHorizontalMap(map_, view, &stat);

    KillHorizontalMap(map_, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(map_, nullptr);
    // The last kill also releases the map's hold on the bathymetry, leaving the test's own.
    EXPECT_EQ(bathymetry_->Header.Users, 1);

    // The bathymetry outlives the map.
    int ready = 0;
    ModuleBathymetry::Ready(bathymetry_, ready);
    EXPECT_EQ(ready, 9);
}

}  // namespace

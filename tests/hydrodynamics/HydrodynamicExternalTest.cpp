// Views of the grid, horizontal map, geometry and 3-D map borrowed by the
// hydrodynamic record, and the barotropic Courant check that reads them.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/Format.h"
#include "geometry/GeometryFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Checks how the hydrodynamic record borrows views of four modules as counted readers and gives
// them back in a fixed order, and what CourantGH prints from those views. The fixture builds one
// small real map and stores its handles in Hydro, so the tests and the code under test work on the
// same instances. The tests read the reader counts straight from the instance headers, and some
// overwrite them to make a chosen release fail. Whatever a test borrows or forces has to be put
// back before TearDown kills the clock and the map.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

// D lies deeper than M, so cell (1, 2) has the shallowest column of the four wet cells and the
// smallest Courant number.
constexpr float D = 2.5f;
constexpr float M = 1.5f;
// Cells with this value are no water points: once the four D and M cells are cleared, the last
// Courant case finds none left.
constexpr float L = -99.0f;

class ModuleHydrodynamicExternal : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Rows i = 1..3, columns j = 1..3; cells 100 m along J and 50 m along I.
        map = BuildMap(BathymetryFile::Regular(3, 3, {D, M, L,  //
                                                      D, D, L,  //
                                                      L, L, L}));
        // The lines below dereference the map, so a failed build has to leave SetUp here.
        ASSERT_NE(map, nullptr);
        Hydro.HorizontalGridID = map->ObjHorizontalGrid;
        Hydro.HorizontalMapID = map->ObjHorizontalMap;
        Hydro.GeometryID = map->ObjGeometry;
        Hydro.MapID = map;
        Hydro.WorkSize = map->WorkSize;
        // The water columns of a level surface.
        int stat = -1;
        ModuleGeometry::ComputeInitialGeometry(map->ObjGeometry, WaterPoints3D(*map->ObjGeometry),
                                               Surface(*map->ObjGeometry, 0.0f), false, GeometryTime(), &stat);
        ASSERT_EQ(stat, SUCCESS_);
        Clock(60.0f);
    }
    // The clock may already be gone, as one test kills it and sets the handle to null. The other
    // handles in Hydro need no call of their own, since they come from the map.
    void TearDown() override {
        if (Hydro.TimeID) ModuleTime::KillComputeTime(Hydro.TimeID);
        ModuleMap::KillMap(map);
        TempDirTest::TearDown();
    }
    // Replaces the clock by one with step dt over the same run. The old clock is killed first, so
    // a test can change the step as often as it likes.
    void Clock(float dt) {
        if (Hydro.TimeID) ModuleTime::KillComputeTime(Hydro.TimeID);
        int stat = -1;
        ModuleTime::StartComputeTime1(Hydro.TimeID, Hydro.TimeID, GeometryTime(), Date(2003, 6, 2), dt, 1.0f, false,
                                      &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // The order is horizontal grid, horizontal map, geometry, map; the tests index the result by
    // it.
    std::vector<int> Readers() const {
        return {map->ObjHorizontalGrid->Header.Readers, map->ObjHorizontalMap->Header.Readers,
                map->ObjGeometry->Header.Readers, map->Header.Readers};
    }
    // The eight console lines of one report. The number comes in as text, so the case without
    // water can use it too.
    std::vector<std::string> Courant(const std::string& value, int i, int j) {
        const std::string dashes = " !" + std::string(61, '-');
        return {"", dashes, "", " Courant is " + value + ".",
                " In Cell I,J = " + std::to_string(i) + " " + std::to_string(j) + ".", "", dashes, ""};
    }
    // The Courant number of a cell as the check computes it.
    std::string Expected(int i, int j, float dt) {
        ReadLockExternalModules(Hydro);
        // Worked in double and narrowed to float only for printing, since the tests compare the
        // printed digits. A column of 2.5 m gives about 4.95 m/s; with 60 s and a shorter side of
        // 50 m the number is about 5.94.
        const double speed = std::sqrt(9.81f * static_cast<double>(Hydro.ExternalGeometry.WaterColumnCell(i, j)));
        const double size = std::min(Hydro.ExternalGrid.VFaceLength(i, j), Hydro.ExternalGrid.UFaceLength(i, j));
        // Releasing empties the views, so the column and the face lengths have to be read before
        // this. It also brings the reader counts back to where they were.
        ReadUnLockExternalModules(Hydro);
        return ListReal4(static_cast<float>(speed * dt / size));
    }

    ModuleMap::MapHandle map = nullptr;
    HydrodynamicObject Hydro;
};

TEST_F(ModuleHydrodynamicExternal, BorrowingTakesOneReaderPerViewAndReleaseRestores) {
    const std::vector<int> before = Readers();
    ReadLockExternalModules(Hydro);
    // One reader for each view: 7 of the grid, 3 of the horizontal map, 16 of the geometry and 11
    // of the map.
    EXPECT_EQ(Readers(), (std::vector<int>{before[0] + 7, before[1] + 3, before[2] + 16, before[3] + 11}));
    // The same address shows that the view looks into the geometry's own array and is no copy.
    EXPECT_EQ(Hydro.ExternalGeometry.WaterColumnCell.Data(), map->ObjGeometry->WaterColumnCell.Data());
    EXPECT_FALSE(Hydro.ExternalMap.ImposedFacesAV.IsNull());
    ReadUnLockExternalModules(Hydro);
    EXPECT_EQ(Readers(), before);
    // These three views come last in their modules' release lists, so finding them empty shows
    // that each list ran to its end.
    EXPECT_TRUE(Hydro.ExternalMap.ImposedFacesAV.IsNull());
    EXPECT_TRUE(Hydro.ExternalGrid.CoriolisFrequency.IsNull());
    EXPECT_TRUE(Hydro.ExternalGeometry.FaceThicknessV.IsNull());
}

TEST_F(ModuleHydrodynamicExternal, ReleaseWithNothingBorrowedStopsWithTheFirstText) {
    const std::string m = "; module ModuleHydrodynamic. ";
    EXPECT_STOP(ReadUnLock_ModuleMap(Hydro), "Subroutine ReadUnLock_ModuleMap" + m + "ERR01.");
    EXPECT_STOP(ReadUnLock_ModuleGeometry(Hydro), "Subroutine ReadUnLock_ModuleGeometry" + m + "ERR01.");
    EXPECT_STOP(ReadUnLock_ModuleHorizontalGrid(Hydro), "Subroutine ReadUnLock_ModuleHorizontalGrid" + m + "ERR01.");
    EXPECT_STOP(ReadUnLock_ModuleHorizontalMap(Hydro), "Subroutine ReadUnLock_ModuleHorizontalMap" + m + "ERR**.");
    // A write-locked source refuses the first accessor.
    map->Header.WriteLock = true;
    EXPECT_STOP(ReadLock_ModuleMap(Hydro), "Subroutine ReadLock_ModuleMap" + m + "ERR**.");
    // The header lives on until the teardown, so the forced lock is taken off by hand.
    map->Header.WriteLock = false;
}

// The n-th release of a list finds its module idle when only n - 1 readers are
// left: it stops with the n-th text, and exactly the views before it are given back.
template <class View>
void ExpectReleaseOrder(InstanceHeader& source, const std::vector<const View*>& order,
                        const std::vector<std::string>& texts, const std::function<void()>& borrow,
                        const std::function<void()>& release) {
    ASSERT_EQ(order.size(), texts.size());
    // Starts at 2 because a first release without readers has its own test above.
    for (std::size_t n = 2; n <= order.size(); ++n) {
        SCOPED_TRACE(n);
        borrow();
        const InstanceHeader saved = source;
        // With n = 3 two readers are left: the first two releases use them up, the third stops
        // with texts[2], and only views 0 and 1 are empty.
        source.Readers = static_cast<int>(n) - 1;
        EXPECT_STOP(release(), texts[n - 1]);
        for (std::size_t v = 0; v < order.size(); ++v) EXPECT_EQ(order[v]->IsNull(), v < n - 1) << v;
        // The saved header counts the whole borrowing. Taking that off restores the state before
        // borrow(), whatever number of releases went through.
        source = saved;
        source.Readers -= static_cast<int>(order.size());
        source.ReadLock = source.Readers > 0;
    }
}

TEST_F(ModuleHydrodynamicExternal, ReleaseOrders) {
    const std::string m = "; module ModuleHydrodynamic. ";
    auto numbered = [&](const std::string& routine, std::vector<std::string> codes) {
        for (std::string& c : codes) c = "Subroutine " + routine + m + c + ".";
        return codes;
    };
    const MapViews& mv = Hydro.ExternalMap;
    // The view type is spelled out because it cannot be deduced from a braced list.
    ExpectReleaseOrder<ModuleMap::MapView>(
        map->Header,
        {&mv.BoundaryFacesU, &mv.BoundaryFacesV, &mv.WaterPoints, &mv.ComputeFacesU, &mv.ComputeFacesV,
         &mv.ComputeFacesW, &mv.OpenPoints, &mv.ImposedFacesBU, &mv.ImposedFacesBV, &mv.ImposedFacesAU,
         &mv.ImposedFacesAV},
        numbered("ReadUnLock_ModuleMap",
                 {"ERR01", "ERR02", "ERR03", "ERR04", "ERR05", "ERR05a", "ERR07", "ERR**", "ERR**", "ERR**", "ERR**"}),
        [&] { ReadLock_ModuleMap(Hydro); }, [&] { ReadUnLock_ModuleMap(Hydro); });

    const HorizontalGridViews& gv = Hydro.ExternalGrid;
    ExpectReleaseOrder<ModuleHorizontalGrid::View2D>(
        map->ObjHorizontalGrid->Header,
        {&gv.VFaceLength, &gv.UFaceLength, &gv.CenterDistanceX, &gv.CenterDistanceY, &gv.CellWidthX, &gv.CellWidthY,
         &gv.CoriolisFrequency},
        numbered("ReadUnLock_ModuleHorizontalGrid", {"ERR01", "ERR02", "ERR03", "ERR04", "ERR05", "ERR06", "ERR07"}),
        [&] { ReadLock_ModuleHorizontalGrid(Hydro); }, [&] { ReadUnLock_ModuleHorizontalGrid(Hydro); });

    // The geometry's views are of four kinds; their emptiness in release order.
    const GeometryViews& g = Hydro.ExternalGeometry;
    const std::vector<std::function<bool()>> released{
        [&] { return g.KFloorZ.IsNull(); },         [&] { return g.KFloorU.IsNull(); },
        [&] { return g.KFloorV.IsNull(); },         [&] { return g.CellVolume.IsNull(); },
        [&] { return g.CellVolumeOld.IsNull(); },   [&] { return g.FaceVolumeU.IsNull(); },
        [&] { return g.FaceVolumeV.IsNull(); },     [&] { return g.FaceAreaU.IsNull(); },
        [&] { return g.FaceAreaV.IsNull(); },       [&] { return g.CellThickness.IsNull(); },
        [&] { return g.SZZ.IsNull(); },             [&] { return g.WaterColumnCell.IsNull(); },
        [&] { return g.WaterColumnFaceU.IsNull(); }, [&] { return g.WaterColumnFaceV.IsNull(); },
        [&] { return g.FaceThicknessU.IsNull(); },  [&] { return g.FaceThicknessV.IsNull(); }};
    InstanceHeader& source = map->ObjGeometry->Header;
    // The same procedure as ExpectReleaseOrder, written out because these views share no single
    // type.
    for (int n = 2; n <= 16; ++n) {
        SCOPED_TRACE(n);
        ReadLock_ModuleGeometry(Hydro);
        const InstanceHeader saved = source;
        source.Readers = n - 1;
        EXPECT_STOP(ReadUnLock_ModuleGeometry(Hydro),
                    "Subroutine ReadUnLock_ModuleGeometry" + m + ErrText(n) + ".");
        for (int v = 0; v < 16; ++v) EXPECT_EQ(released[v](), v < n - 1) << v;
        source = saved;
        source.Readers -= 16;
        source.ReadLock = source.Readers > 0;
    }
}

TEST_F(ModuleHydrodynamicExternal, CourantWithoutAClockStops) {
    ModuleTime::KillComputeTime(Hydro.TimeID);
    Hydro.TimeID = nullptr;
    Output().Clear();
    EXPECT_STOP(CourantGH(Hydro), "CourantGH - ModuleHydrodynamic - ERR01");
    // The stop comes before any line of the report is printed.
    EXPECT_EQ(Output().Out(), "");
    // The stop ends the program; give back what it held for the teardown.
    for (InstanceHeader* h : {&map->ObjHorizontalGrid->Header, &map->ObjHorizontalMap->Header,
                              &map->ObjGeometry->Header, &map->Header}) {
        h->Readers = 0;
        h->ReadLock = false;
    }
}

TEST_F(ModuleHydrodynamicExternal, CourantReportsTheFirstLargestCell) {
    const std::vector<int> before = Readers();
    const std::string at11 = Expected(1, 1, 60.0f);
    Output().Clear();
    CourantGH(Hydro);
    EXPECT_EQ(Output().OutLines(), Courant(at11, 1, 1));
    EXPECT_EQ(Readers(), before);
    EXPECT_EQ(map->ObjHorizontalMap->Header.Readers, 0);

    // Doubling the step doubles the number at the same cell.
    Clock(120.0f);
    Output().Clear();
    CourantGH(Hydro);
    EXPECT_EQ(Output().OutLines(), Courant(Expected(1, 1, 120.0f), 1, 1));
    Clock(60.0f);

    // A water-point value other than 1 is skipped; at equal numbers the
    // smaller J wins over the smaller I.
    Array2D<int>& water = map->ObjHorizontalMap->WaterPoints2D;
    water(1, 1) = 2;
    Output().Clear();
    CourantGH(Hydro);
    EXPECT_EQ(Output().OutLines(), Courant(Expected(2, 1, 60.0f), 2, 1));
    water(2, 1) = 0;
    Output().Clear();
    CourantGH(Hydro);
    EXPECT_EQ(Output().OutLines(), Courant(Expected(2, 2, 60.0f), 2, 2));

    // No water point at all.
    water(1, 2) = water(2, 2) = 0;
    Output().Clear();
    CourantGH(Hydro);
    // The report is printed even so, with these negative values in place of a number and a cell.
    EXPECT_EQ(Output().OutLines(), Courant(ListReal4(-9.9e15f), -9999999, -9999999));
    EXPECT_EQ(Readers(), before);
}

}  // namespace

// The water discharges of a step (point discharges, surface and bottom water
// fluxes) and the run-off mode.
#include "StepLevelFixture.h"

#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"

#include <gtest/gtest.h>

#include <functional>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

const std::vector<std::string> Basin{"######", "#....#", "#....#", "######"};

// A discharge of constant flow in the bottom layer of cell (i, j).
ModuleDischarges::fake::ScriptedDischarge At(int i, int j, float flow) {
    ModuleDischarges::fake::ScriptedDischarge d;
    d.Name = "discharge";
    d.I = i;
    d.J = j;
    d.K = 1;
    d.Flow = flow;
    return d;
}

class ModuleHydrodynamicDischarges : public StepLevelTest {
protected:
    // The open points as the water points, but closed (dry surface) at the
    // cells given, in every layer.
    void CloseSurface(std::initializer_list<std::pair<int, int>> cells) {
        open = Array3D<int>(BoundsOf(H().Size), 0);
        const ModuleMap::MapView& water = H().ExternalMap.WaterPoints;
        std::copy(water.begin(), water.end(), open.begin());
        for (auto [i, j] : cells)
            for (int k = H().Size.KLB; k <= H().Size.KUB; ++k) open(i, j, k) = 0;
        Craft(H().ExternalMap.OpenPoints, open);
    }
    Array3D<int> open;
};

TEST_F(ModuleHydrodynamicDischarges, PointDischargesBySign) {
    ModuleDischarges::fake::Scripted() = {At(2, 2, 5.0f), At(2, 2, 1.5f), At(2, 3, -3.0f), At(3, 3, 2.0f),
                                          At(3, 4, -4.0f)};
    Prepare(Basin, "WATER_DISCHARGES : 1\n");
    HydrodynamicObject& h = H();
    CloseSurface({{3, 3}, {3, 4}});
    h.WaterLevelOld(2, 3) = 0.75f;
    h.DischargeFlow.Fill(9.0);
    ModuleDischarges::fake::Calls().clear();
    ModifyWaterDischarges(h);
    struct Case {
        int i, j;
        double flow;
    };
    // Two discharges in a cell add; a withdrawal from a dry surface is dropped,
    // an inflow into it is kept.
    for (const Case& c : {Case{2, 2, 6.5}, Case{2, 3, -3.0}, Case{3, 3, 2.0}, Case{3, 4, 0.0}, Case{2, 4, 0.0},
                          Case{1, 1, 0.0}})
        EXPECT_EQ(h.DischargeFlow(c.i, c.j, 1), c.flow) << c.i << "," << c.j;
    EXPECT_EQ(h.DischargeFlow(h.Size.ILB, h.Size.JLB, 1), 9.0);  // outside the window
    // The flow is asked with the old level of its cell.
    int asked = 0;
    for (const auto& call : ModuleDischarges::fake::Calls())
        if (call.Operation == "GetDischargeWaterFlow" && call.DischargeID == 3) {
            ++asked;
            EXPECT_EQ(call.SurfaceElevation, 0.75f);
        }
    EXPECT_EQ(asked, 1);
}

TEST_F(ModuleHydrodynamicDischarges, FailedDischargeCallsStop) {
    ModuleDischarges::fake::Scripted() = {At(2, 2, 5.0f)};
    Prepare(Basin, "WATER_DISCHARGES : 1\n");
    HydrodynamicObject& h = H();
    const std::string err = "Sub. ModifyWaterDischarges - ModuleHydrodynamic - ";
    for (const auto& [operation, code] : std::vector<std::pair<std::string, std::string>>{
             {"GetDischargesNumber", "ERR01"}, {"GetDischargesGridLocalization", "ERR02"},
             {"GetDischargeWaterFlow", "ERR03"}}) {
        ModuleDischarges::fake::FailWith() = {{operation, 1}};
        EXPECT_STOP(ModifyWaterDischarges(h), err + code);
    }
    // A layer above the surface layer is no cell of the grid.
    ModuleDischarges::fake::FailWith().clear();
    h.DischargesID->FirstDischarge->K_CELL = h.WorkSize.KUB + 1;
    EXPECT_STOP(ModifyWaterDischarges(h), err + "ERR04");
}

TEST_F(ModuleHydrodynamicDischarges, SurfaceAndBottomFluxesBySign) {
    Prepare(Basin, "", 1, 2);
    HydrodynamicObject& h = H();
    const Size3D& w = h.WorkSize;
    CloseSurface({{2, 3}, {3, 3}});
    Set(h.SURFACEWATERFLUX, true);
    Set(h.BOTTOMWATERFLUX, true);
    ModuleSurface::SurfaceProperty& flux = ModuleSurface::fake::AddProperty(h.SurfaceID, 19, 1, 0.0f);
    Array2D<double>& bottom = h.BottomID->BottomWaterFluxes;
    struct Case {
        int i, j;
        float value;
        double added;  // to the surface layer, and to the lowest layer from the bottom
    };
    // Evaporation only where the surface is open, rain wherever there is water;
    // 0 adds nothing.
    const std::vector<Case> cases{{2, 2, -1.0f, -1.0}, {2, 3, -1.0f, 0.0}, {3, 3, 2.0f, 2.0},
                                  {1, 1, 2.0f, 0.0},   {2, 4, 0.0f, 0.0},  {3, 2, 1.0f, 1.0}};
    for (const Case& c : cases) {
        flux.Field(c.i, c.j) = c.value;
        bottom(c.i, c.j) = c.value;
    }
    ModifyWaterDischarges(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.i << "," << c.j);
        EXPECT_EQ(h.DischargeFlow(c.i, c.j, w.KUB), c.added);
        EXPECT_EQ(h.DischargeFlow(c.i, c.j, w.KLB), c.added);
    }
    EXPECT_EQ(h.SurfaceID->Header.Readers, 0);
    EXPECT_EQ(h.BottomID->Header.Readers, 0);
}

TEST_F(ModuleHydrodynamicDischarges, FailedSurfaceAndBottomCallsStop) {
    Prepare(Basin, "", 1, 2);
    HydrodynamicObject& h = H();
    Set(h.SURFACEWATERFLUX, true);
    Set(h.BOTTOMWATERFLUX, true);
    ModuleSurface::fake::AddProperty(h.SurfaceID, 19, 1, 0.0f);
    const std::string err = "Sub. ModifyWaterDischarges - ModuleHydrodynamic - ";
    struct Case {
        std::function<void()> Fail, Mend;
        std::string Text;
    };
    auto surface = [](const char* operation) {
        return [operation] { ModuleSurface::fake::FailWith() = {{operation, 1}}; };
    };
    auto bottom = [](const char* operation) {
        return [operation] { ModuleBottom::fake::FailWith() = {{operation, 1}}; };
    };
    auto mendSurface = [&h](bool lent) {
        return [&h, lent] {
            ModuleSurface::fake::FailWith().clear();
            if (lent) ModuleSurface::Read_Unlock(h.SurfaceID);  // the view not given back
        };
    };
    auto mendBottom = [&h](bool lent) {
        return [&h, lent] {
            ModuleBottom::fake::FailWith().clear();
            if (lent) ModuleBottom::Read_Unlock(h.BottomID);
        };
    };
    const std::vector<Case> cases{
        {surface("GetSurfaceProperty"), mendSurface(false), err + "ERR05"},
        {surface("UngetSurface2D"), mendSurface(true), err + "ERR06"},
        {bottom("GetBottomWaterFluxes"), mendBottom(false), err + "ERR07"},
        {bottom("UngetBottom2Dreal8"), mendBottom(true), err + "ERR08"},
    };
    for (const Case& c : cases) {
        c.Fail();
        EXPECT_STOP(ModifyWaterDischarges(h), c.Text);
        c.Mend();
        EXPECT_EQ(h.SurfaceID->Header.Readers, 0) << c.Text;
        EXPECT_EQ(h.BottomID->Header.Readers, 0) << c.Text;
    }
    ModifyWaterDischarges(h);  // mended, the step goes through
}

TEST_F(ModuleHydrodynamicDischarges, NoOptionGivesNoFlow) {
    Prepare(Basin);
    HydrodynamicObject& h = H();
    h.DischargeFlow.Fill(9.0);
    ModifyWaterDischarges(h);
    const Size3D& w = h.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) EXPECT_EQ(h.DischargeFlow(i, j, w.KUB), 0.0);
}

TEST_F(ModuleHydrodynamicDischarges, RunOffMovesTheLevelByTheVolume) {
    Prepare(Basin, "", 1, 2);
    HydrodynamicObject& h = H();
    Level([](int, int) { return 0.1f; });
    h.WaterLevel(2, 2) = 0.2f;
    h.DischargeFlow(2, 2, 1) = 500.0;
    h.DischargeFlow(2, 2, 2) = 250.0;
    h.DischargeFlow(1, 1, 2) = 250.0;  // land
    RunOffWaterLevel(h);  // no source switched on: nothing moves
    EXPECT_EQ(h.WaterLevel(2, 2), 0.2f);
    EXPECT_EQ(h.WaterLevelOld(2, 2), 0.1f);

    Set(h.WATER_DISCHARGES, true);
    RunOffWaterLevel(h);
    EXPECT_EQ(h.WaterLevelOld(2, 2), 0.2f);
    EXPECT_EQ(h.WaterLevel(2, 2),
              static_cast<float>(750.0 * h.WaterLevelTimeIncrement / Area(2, 2) + static_cast<double>(0.2f)));
    EXPECT_EQ(h.WaterLevel(2, 3), 0.1f);  // no flow: the level stays, old takes it
    EXPECT_EQ(h.WaterLevelOld(2, 3), 0.1f);
    EXPECT_EQ(h.WaterLevel(1, 1), 0.1f);  // dry: both levels unchanged
    EXPECT_EQ(h.WaterLevelOld(1, 1), 0.1f);
}

}  // namespace

// The exchanges through the water surface: heat, re-aeration, irrigation
// arsenic and the properties that have none.
#include "WaterPropertiesProcessesFixtures.h"

#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "waterproperties/WaterPropertiesProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>

// Runs Surface_Processes on a small grid with a fake surface module and checks what reaches the
// top layer. Each test first registers surface values and properties, then calls the routine and
// compares the top cell with a worked result, in some tests also with cells that must keep their
// starting value. The table tests renew the instance for every row, so that no row starts from the
// concentrations of another. The shared check at the end confirms that reader counts are back to
// zero, after a normal run and after a stop alike.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;

// Surface identifiers of the fake: the O2 transfer velocity, the irrigation,
// the irrigation arsenic and the non-solar heat flux.
constexpr int O2 = 9;
constexpr int Irrigation = 24;
constexpr int Arsenic = 22;
constexpr int NonSolar = 20;

// Cells of 10 m x 20 m and 400 m3: a flux per unit area acts over half a metre.
class ModuleWaterPropertiesSurfaceFluxes : public ProcessesTest {
protected:
    void SetUp() override {
        ProcessesTest::SetUp();
        Prepare();
    }
    // A fresh instance for a case of a table, the cells as above.
    void Fresh() {
        Renew();
        Prepare();
    }
    void Prepare() {
        Map->ObjHorizontalGrid->CellWidthX.Fill(10.0f);
        Map->ObjHorizontalGrid->CellWidthY.Fill(20.0f);
        // A cell of 400 m3 over 10 m x 20 m is 2 m deep, so a transfer of 1e-3 m/s during 100 s
        // exchanges 0.1 m of it, a fraction of 0.05.
        Geometry().CellVolume.Fill(400.0);
        Map->OpenPoints3D.Fill(1);
    }
    // NextCompute equal to ActualTime makes the property due at once, and dt is the time over
    // which its flux acts. The returned reference lets a test change the record before the run and
    // read it afterwards.
    WaterProperty& Fluxed(std::string_view name, float value, float dt = 100.0f) {
        WaterProperty& p = AddProperty(name, value);
        p.SurfaceFluxes = true;
        p.DTInterval = dt;
        p.NextCompute = W->ActualTime;
        return p;
    }
    void ExpectAllBack() {
        ExpectNoReaders();
        EXPECT_EQ(Map->ObjHorizontalGrid->Header.Readers, 0);
        EXPECT_EQ(Map->ObjHorizontalMap->Header.Readers, 0);
        EXPECT_TRUE(W->OpenPoints3D.IsNull());
        EXPECT_TRUE(W->WaterPoints3D.IsNull());
    }
    // Layers count upwards from 1, so Top - 1 is the cell right below the surface cell.
    static constexpr int Top = 3;
};

TEST_F(ModuleWaterPropertiesSurfaceFluxes, OxygenMovesTowardsSaturationInOpenTopCells) {
    // With a transfer of 1e-3 m/s over 2000 s the top cell takes the saturation.
    struct Case { float T; float C; float Dt; float Expected; };
    // The expected value is C + (saturation - C) x transfer x Dt / depth. For 2000 s the factor is
    // 1e-3 x 2000 / 2 = 1, for 100 s it is 0.05: 5 rises to about 5.205 and 12 falls to about
    // 11.855, so water above saturation loses oxygen.
    const std::vector<Case> cases{
        {20.0f, 0.0f, 2000.0f, 9.0953f},  {0.0f, 0.0f, 2000.0f, 14.6253f},
        {20.0f, 5.0f, 100.0f, 5.0f + (9.09531f - 5.0f) * 0.05f},
        {20.0f, 12.0f, 100.0f, 12.0f + (9.09531f - 12.0f) * 0.05f},
        {20.0f, 9.09531f, 100.0f, 9.09531f},
    };
    for (const Case& c : cases) {
        Fresh();
        ModuleSurface::fake::AddProperty(W->ObjSurface, O2, 1, 1.0e-3f);
        Map->OpenPoints3D(1, 2, Top) = 0;
        // Oxygen needs a temperature for its saturation. With its own surface flux off, the
        // temperature stays at c.T and needs no heat flux.
        Fluxed("temperature", c.T).SurfaceFluxes = false;
        WaterProperty& oxygen = Fluxed("oxygen", c.C, c.Dt);
        // A second oxygen record that is not yet due shows that the time is checked per record,
        // not per name.
        WaterProperty& later = Fluxed("oxygen", c.C, c.Dt);
        later.NextCompute = W->ActualTime + 60;
        Surface_Processes(W);
        EXPECT_NEAR(oxygen.Concentration(1, 1, Top), c.Expected, 1e-3f) << c.T << " " << c.C;
        EXPECT_EQ(oxygen.Concentration(1, 2, Top), c.C);  // closed top cell
        EXPECT_EQ(oxygen.Concentration(1, 1, Top - 1), c.C);
        EXPECT_EQ(later.Concentration(1, 1, Top), c.C);
        ExpectAllBack();
    }
    // The surface got the top-layer temperature with the request.
    const auto& calls = ModuleSurface::fake::Calls();
    // The search stops at the earliest O2 request. The first and the last row both use 20 degrees,
    // so the expected value holds whether the log spans the whole table or just its last row.
    const auto asked = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.PropertyID == O2; });
    ASSERT_NE(asked, calls.end());
    EXPECT_EQ(asked->WaterTemperature(1, 1), 20.0f);
}

TEST_F(ModuleWaterPropertiesSurfaceFluxes, IrrigationBringsArsenicToOpenWaterColumns) {
    ModuleSurface::fake::AddProperty(W->ObjSurface, Irrigation, 1, 2.0f);
    ModuleSurface::fake::AddProperty(W->ObjSurface, Arsenic, 1, 3.0f);
    Map->ObjHorizontalMap->OpenPoints2D.Fill(1);
    // The 3D map still has this cell open, so it is the 2D map that keeps the irrigation out of
    // the column.
    Map->ObjHorizontalMap->OpenPoints2D(1, 2) = 0;
    WaterProperty& arsenic = Fluxed("dissolved arsenic", 1.0f);
    Surface_Processes(W);
    // 2 m3/s x 100 s x 3 / 400 m3.
    EXPECT_NEAR(arsenic.Concentration(1, 1, Top), 2.5f, 1e-6f);
    EXPECT_EQ(arsenic.Concentration(1, 2, Top), 1.0f);
    EXPECT_EQ(arsenic.Concentration(1, 1, Top - 1), 1.0f);
    ExpectAllBack();

    // Without irrigation water the arsenic value of 3 carries no mass, so the second run leaves
    // 2.5.
    ModuleSurface::fake::AddProperty(W->ObjSurface, Irrigation, 1, 0.0f);
    Surface_Processes(W);
    EXPECT_NEAR(arsenic.Concentration(1, 1, Top), 2.5f, 1e-6f);
}

TEST_F(ModuleWaterPropertiesSurfaceFluxes, TemperatureTakesTheHeatBudget) {
    W->ShortWaveRadiation.Fill(0.0f);
    W->LongWaveRadiation.Fill(0.0f);
    W->Density.Fill(1000.0f);
    W->SpecificHeat = 4000.0f;
    // The heat is spread over CellThickness: 1 m gives a rise of 0.01, while the 2 m implied by
    // CellVolume would give 0.005.
    for (int k = 1; k <= Top; ++k) Geometry().CellThickness(1, 1, k) = 1.0f;
    ModuleSurface::fake::AddProperty(W->ObjSurface, NonSolar, 1, 400.0f);
    WaterProperty& t = Fluxed("temperature", 10.0f);
    Surface_Processes(W);
    // 400 W/m2 x 100 s / (1000 kg/m3 x 4000 J/kg/K x 1 m).
    EXPECT_NEAR(t.Concentration(1, 1, Top), 10.01f, 1e-5f);
    ExpectAllBack();
}

TEST_F(ModuleWaterPropertiesSurfaceFluxes, StopsWithEachText) {
    struct Case { std::string Name; std::string Stop; std::vector<std::string> Said; };
    // Name selects the set-up in the loop and, for rows without a branch of their own, is also the
    // name of the property. An empty Said means that the stop prints no line.
    const std::vector<Case> cases{
        {"salinity", "ERR07", {" Surface Fluxes for salinity not implemented"}},
        {"oxygen", "ERR04", {" Cant calculate oxygen flux through surface without temperature"}},
        {"oxygen and temperature", "ERR05", {" Error calculating oxygen flux through surface"}},
        {"dissolved arsenic", "ERR06a", {" Error geting DissolvedArsenic from irrigation"}},
        {"arsenic without irrigation", "ERR06b", {}},
        {"grid", "ERR01", {}},
    };
    for (const Case& c : cases) {
        Fresh();
        if (c.Name == "oxygen and temperature") {
            // With a temperature present the run gets past ERR04, and the O2 value that the
            // surface lacks then gives ERR05.
            AddProperty("temperature", 10.0f);
            Fluxed("oxygen", 1.0f);
        } else if (c.Name == "arsenic without irrigation") {
            ModuleSurface::fake::AddProperty(W->ObjSurface, Arsenic, 1, 3.0f);
            Fluxed("dissolved arsenic", 1.0f);
        } else if (c.Name == "grid") {
            // The write lock refuses read access to the grid, so ERR01 comes before salinity can
            // give ERR07.
            Map->ObjHorizontalGrid->Header.WriteLock = true;
            Fluxed("salinity", 1.0f);
        } else {
            Fluxed(c.Name, 1.0f);
        }
        CaptureOutput out;
        EXPECT_STOP(Surface_Processes(W), "Surface_Processes - ModuleWaterProperties - " + c.Stop);
        EXPECT_EQ(out.OutLines(), c.Said) << c.Name;
        Map->ObjHorizontalGrid->Header.WriteLock = false;
        ExpectAllBack();
        EXPECT_EQ(W->ObjSurface->Header.Readers, 0) << c.Name;
    }
}

}  // namespace

// The light in the water columns and the heat budget of the temperature.
#include "WaterPropertiesProcessesFixtures.h"

#include "time/TimeSerie.h"
#include "waterproperties/WaterPropertiesProcesses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;

constexpr int Solar = 6;
constexpr int Sensible = 4;
constexpr int Latent = 5;
constexpr int Infrared = 7;
constexpr int NonSolar = 20;

// The light options at their defaults, the surface's solar radiation, and the
// thickness of each layer of each column (1 m unless set).
class LightTest : public ProcessesTest {
protected:
    void SetUp() override {
        ProcessesTest::SetUp();
        Defaults();
        for (int j : {1, 2, 3}) Thickness(j, {1.0f, 1.0f, 1.0f});
    }
    void Defaults() {
        W->SWExtinctionType = 1;
        W->SWExtinctionCoef = 0.05f;
        W->SWPercentage = 0.6f;
        W->LWExtinctionType = 1;
        W->LWExtinctionCoef = 0.33333334f;
        W->LWPercentage = 0.4f;
        W->SpecificHeat = 4200.0f;
    }
    void Sun(float r) { ModuleSurface::fake::AddProperty(W->ObjSurface, Solar, 1, r); }
    // Thicknesses of layers 1, 2 and 3 of column j.
    void Thickness(int j, std::vector<float> dz) {
        for (int k = 1; k <= 3; ++k) Geometry().CellThickness(1, j, k) = dz[static_cast<std::size_t>(k - 1)];
    }
    float SW(int j, int k) const { return W->ShortWaveRadiation(1, j, k); }
    float LW(int j, int k) const { return W->LongWaveRadiation(1, j, k); }
};

// ---------------------------------------------------------------------------
// Light.

using ModuleWaterPropertiesLight = LightTest;

// Columns of three, two and one water layers: each layer's radiation is that
// of the layer above, attenuated by the coefficient of the layer above over
// its own thickness; zero enters the cell below the bottom layer.
TEST_F(ModuleWaterPropertiesLight, ProfilesFromTheSurfaceRadiation) {
    Sun(100.0f);
    Thickness(1, {1.0f, 2.0f, 0.5f});
    Thickness(2, {1.0f, 2.0f, 3.0f});
    ModifyTopRadiation(W);

    const float lw2 = 40.0f * std::exp(-0.33333334f * 2.0f);
    for (int j : {1, 2, 3}) {
        EXPECT_FLOAT_EQ(SW(j, 3), 60.0f) << j;
        EXPECT_FLOAT_EQ(LW(j, 3), 40.0f) << j;
    }
    for (int j : {1, 2}) {
        EXPECT_NEAR(SW(j, 2), 54.29f, 0.005f) << j;  // whatever the surface layer's thickness
        EXPECT_FLOAT_EQ(SW(j, 2), 60.0f * std::exp(-0.05f * 2.0f)) << j;
        EXPECT_FLOAT_EQ(LW(j, 2), lw2) << j;
    }
    EXPECT_FLOAT_EQ(SW(1, 1), 60.0f * std::exp(-0.05f * 2.0f) * std::exp(-0.05f));
    EXPECT_FLOAT_EQ(LW(1, 1), lw2 * std::exp(-0.33333334f));
    EXPECT_EQ(SW(1, 0), 0.0f);
    EXPECT_EQ(LW(1, 0), 0.0f);
    EXPECT_EQ(SW(2, 1), 0.0f);
    EXPECT_EQ(SW(3, 2), 0.0f);
    EXPECT_EQ(LW(3, 2), 0.0f);
    EXPECT_EQ(SW(3, 1), Marker);
    EXPECT_EQ(SW(4, 3), Marker);  // the land column is not written
    EXPECT_EQ(LW(4, 3), Marker);
    EXPECT_FLOAT_EQ(W->ShortWaveExtinction(1, 2, 2), 0.05f);
    EXPECT_EQ(W->ShortWaveExtinction(1, 3, 2), Marker);

    const auto& calls = ModuleSurface::fake::Calls();
    EXPECT_EQ(ModuleSurface::fake::CallNames(),
              (std::vector<std::string>{"GetSurfacePropertiesIDs", "GetSurfaceProperty", "UngetSurface2D"}));
    EXPECT_EQ(calls[1].PropertyID, Solar);
    EXPECT_EQ(calls[1].Time, W->ActualTime);
    EXPECT_FALSE(calls[1].WaterTemperature.Allocated());
    ExpectNoReaders();
}

// The short-wave coefficient of the layer above with the thickness of the layer.
TEST_F(ModuleWaterPropertiesLight, AttenuatesWithTheCoefficientOfTheLayerAbove) {
    Sun(100.0f);
    Thickness(1, {1.0f, 2.0f, 0.5f});
    W->SWExtinctionType = 3;
    W->SPMField.Fill(0.0f);  // 1.24 in the surface layer
    W->SPMField(1, 1, 2) = 10.0f;  // 1.6 in the layer below
    ModifyTopRadiation(W);
    EXPECT_FLOAT_EQ(SW(1, 2), 60.0f * std::exp(-1.24f * 2.0f));
    EXPECT_FLOAT_EQ(SW(1, 1), SW(1, 2) * std::exp(-1.6f * 1.0f));
}

TEST_F(ModuleWaterPropertiesLight, WithoutSunTheDepthsKeepTheFloor) {
    Sun(0.0f);
    ModifyTopRadiation(W);
    EXPECT_EQ(SW(1, 3), 0.0f);
    EXPECT_EQ(LW(1, 3), 0.0f);
    for (int k : {1, 2}) {
        EXPECT_EQ(SW(1, k), 0.001f);
        EXPECT_EQ(LW(1, k), 0.001f);
    }
    EXPECT_EQ(SW(1, 0), 0.0f);
}

TEST_F(ModuleWaterPropertiesLight, ExtinctionOfEachType) {
    struct Case { int Type; float Phytoplankton, SPM, Coef; };
    const float chl = 0.04f + 0.0088f + 0.54f;  // 0.06 of phytoplankton: one of chlorophyll
    for (const Case c : {Case{1, 0, 0, 0.2f}, Case{2, 0.06f, 0, chl}, Case{3, 0, 0, 1.24f}, Case{3, 0, 10, 1.6f},
                         Case{5, 0.06f, 10, 0.7f * chl + 0.18f}}) {
        Renew();
        Defaults();
        W->SWExtinctionType = c.Type;
        W->SWExtinctionCoef = 0.2f;
        AddProperty("phytoplankton", c.Phytoplankton);
        W->SPMField.Fill(c.SPM);
        Compute_SWExtCoefField(W);
        EXPECT_NEAR(W->ShortWaveExtinction(1, 1, 1), c.Coef, 1e-6) << c.Type;
        EXPECT_NEAR(W->ShortWaveExtinction(1, 3, 3), c.Coef, 1e-6) << c.Type;
        EXPECT_EQ(W->ShortWaveExtinction(1, 4, 3), Marker);
        EXPECT_EQ(W->ShortWaveExtinction(1, 3, 2), Marker);
    }
    EXPECT_NEAR(chl, 0.5888f, 1e-6);
}

// Type 6 takes both coefficients from the series, interpolated in time; two
// dated values of one instant give the later one.
TEST_F(ModuleWaterPropertiesLight, CoefficientsFromTheSeries) {
    Sun(100.0f);
    Thickness(1, {1.0f, 2.0f, 1.0f});
    W->SWExtinctionType = 6;
    W->LWExtinctionType = 6;
    W->SWExtinctionColumn = 2;
    W->LWExtinctionColumn = 3;
    const std::string head = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n";
    WriteFile("extinction.dat", head +
                                    "<BeginTimeSerie>\n-3600 0.1 0.5\n0 0.1 0.5\n3600 0.3 1.5\n172800 0.7 2.5\n<EndTimeSerie>\n");
    int stat = -1;
    ModuleTimeSerie::StartTimeSerieInput(W->ExtinctionTimeSerie, W->ObjTime, "extinction.dat", std::nullopt,
                                         std::nullopt, &stat);
    ASSERT_EQ(stat, 0);
    ScopeExit kill([&] { ModuleTimeSerie::KillTimeSerie(W->ExtinctionTimeSerie); });

    W->ActualTime = GeometryTime() + 1800;
    ModifyTopRadiation(W);
    EXPECT_FLOAT_EQ(W->ShortWaveExtinction(1, 1, 1), 0.2f);
    EXPECT_FLOAT_EQ(SW(1, 2), 60.0f * std::exp(-0.2f * 2.0f));
    EXPECT_FLOAT_EQ(LW(1, 2), 40.0f * std::exp(-1.0f * 2.0f));


    EXPECT_EQ(InterpolateValueInTime(GeometryTime(), GeometryTime(), 1.0f, GeometryTime(), 3.0f), 3.0f);
    EXPECT_EQ(InterpolateValueInTime(GeometryTime() + 30, GeometryTime(), 1.0f, GeometryTime() + 120, 3.0f), 1.5f);
}

TEST_F(ModuleWaterPropertiesLight, ACyclicSeriesGivesItsHoursValue) {
    std::string rows;
    for (int h = 0; h < 24; ++h) rows += std::to_string(h) + " " + std::to_string(0.1 * (h + 1)) + "\n";
    WriteFile("cycle.dat", "TIME_UNITS : HOURS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\nTIME_CYCLE : 1\n"
                           "<BeginTimeSerie>\n" + rows + "<EndTimeSerie>\n");
    int stat = -1;
    ModuleTimeSerie::StartTimeSerieInput(W->ExtinctionTimeSerie, W->ObjTime, "cycle.dat", std::nullopt, std::nullopt,
                                         &stat);
    ASSERT_EQ(stat, 0);
    ScopeExit kill([&] { ModuleTimeSerie::KillTimeSerie(W->ExtinctionTimeSerie); });
    W->SWExtinctionType = 6;
    W->SWExtinctionColumn = 2;
    W->ActualTime = GeometryTime() + 5400;  // 01:30
    Compute_SWExtCoefField(W);
    EXPECT_FLOAT_EQ(W->ShortWaveExtinction(1, 1, 1), 0.2f);
}

TEST_F(ModuleWaterPropertiesLight, StopsOnWhatItCannotHave) {
    struct Case {
        std::string Name;
        std::function<void()> Arrange;
        std::string Stop;
        bool Said = false;  // the console says the type is not known
    };
    const std::vector<Case> cases{
        {"no solar radiation", [&] { W->ObjSurface->Properties.clear(); },
         "ModifyTopRadiation; ModuleWaterProperties. ERR01"},
        {"geometry locked", [&] { Geometry().Header.WriteLock = true; },
         "ModifyTopRadiation - ModuleWaterProperties - ERR02"},
        {"map locked", [&] { Map->Header.WriteLock = true; }, "ModifyTopRadiation - ModuleWaterProperties - ERR02."},
        {"no phytoplankton", [&] { W->SWExtinctionType = 2; },
         "Compute_SWExtCoefField - ModuleWaterProperties - ERR03a."},
        {"no short-wave series", [&] { W->SWExtinctionType = 6; },
         "Compute_SWExtCoefField - ModuleWaterProperties - ERR03b."},
        {"no long-wave series", [&] { W->LWExtinctionType = 6; },
         "ModifyTopRadiation - ModuleWaterProperties - ERR04."},
        {"short-wave type 4", [&] { W->SWExtinctionType = 4; }, "ModifyTopRadiation; ModuleWaterProperties. ERR05.",
         true},
        {"long-wave type 2", [&] { W->LWExtinctionType = 2; }, "ModifyTopRadiation; ModuleWaterProperties. ERR06.",
         true},
        {"radiation kept", [&] { ModuleSurface::fake::FailWith()["UngetSurface2D"] = 8; },
         "ModifyTopRadiation - ModuleWaterProperties - ERR09"},
    };
    for (const Case& c : cases) {
        Renew();
        Defaults();
        ModuleSurface::fake::Reset();
        Sun(100.0f);
        c.Arrange();
        CaptureOutput out;
        EXPECT_STOP(ModifyTopRadiation(W), c.Stop);
        const std::vector<std::string> said{"", " This type of extinction coefficient is not known."};
        EXPECT_EQ(out.OutLines(), c.Said ? said : std::vector<std::string>{}) << c.Name;
        Geometry().Header.WriteLock = false;
        Map->Header.WriteLock = false;
        if (c.Name == "radiation kept") {  // the refused release keeps its lock
            EXPECT_EQ(W->ObjSurface->Header.Readers, 1);
            W->ObjSurface->Header = InstanceHeader{.Users = 1};
        }
        ExpectNoReaders();
    }
}

// A long-wave type outside the table is never looked at while every column
// has a single water layer.
TEST_F(ModuleWaterPropertiesLight, SingleLayerColumnsUseNoLongWaveCoefficient) {
    Map->WaterPoints3D.Fill(0);
    Map->WaterPoints3D(1, 3, 3) = 1;
    Sun(10.0f);
    W->LWExtinctionType = 2;
    ModifyTopRadiation(W);
    EXPECT_FLOAT_EQ(LW(3, 3), 4.0f);
    EXPECT_EQ(LW(1, 3), Marker);
}

// ---------------------------------------------------------------------------
// Heat.

// The temperature at 10 degrees, its step 3600 s, a density of 1000, the
// open points of the water cells, and radiation profiles as each test sets them.
class ModuleWaterPropertiesHeat : public LightTest {
protected:
    void SetUp() override {
        LightTest::SetUp();
        T = &AddProperty("temperature", 10.0f);
        T->DTInterval = 3600.0f;
        W->Density.Fill(1000.0f);
        Open.Allocate(BoundsOf(W->Size), 0);
        Open = Map->WaterPoints3D;
        W->OpenPoints3D = Open;
        W->ShortWaveRadiation.Fill(0.0f);
        W->LongWaveRadiation.Fill(0.0f);
    }
    void Flux(int id, float value) { ModuleSurface::fake::AddProperty(W->ObjSurface, id, 1, value); }
    float At(int j, int k) const { return T->Concentration(1, j, k); }

    ModuleWaterProperties::WaterProperty* T = nullptr;
    Array3D<int> Open;
};

TEST_F(ModuleWaterPropertiesHeat, ASingleLayerAbsorbsAllThatEntersIt) {
    Flux(NonSolar, 0.0f);
    W->ShortWaveRadiation(1, 3, 3) = 60.0f;
    W->LongWaveRadiation(1, 3, 3) = 40.0f;
    ComputeSurfaceHeatFluxes(W, *T);
    EXPECT_NEAR(At(3, 3), 10.085714f, 2e-6);  // 100 x 3600 / 1000 / 4200 / 1
    EXPECT_EQ(At(3, 2), 10.0f);
    EXPECT_EQ(At(4, 3), 10.0f);
    EXPECT_EQ(At(1, 3), 10.0f);

    // Only the non-solar flux was asked for, with the surface temperature:
    // layer KUB of the computed domain, the unset marker outside it.
    EXPECT_EQ(ModuleSurface::fake::CallNames(),
              (std::vector<std::string>{"GetSurfacePropertiesIDs", "GetSurfaceProperty", "UngetSurface2D"}));
    const auto& asked = ModuleSurface::fake::Calls()[1];
    EXPECT_EQ(asked.PropertyID, NonSolar);
    EXPECT_EQ(asked.Time, W->ActualTime);
    ASSERT_TRUE(asked.WaterTemperature.Allocated());
    EXPECT_EQ(asked.WaterTemperature(1, 4), 10.0f);
    EXPECT_EQ(asked.WaterTemperature(0, 0), -9.9e15f);
    EXPECT_EQ(asked.WaterTemperature(1, 5), -9.9e15f);
    ExpectNoReaders();
}

// Without sun the profiles keep 0.001 below the surface: the surface layer
// gives it to the bottom layer, the layers between keep their heat, and the
// column's heat is unchanged.
TEST_F(ModuleWaterPropertiesHeat, AColumnWithoutSunKeepsItsHeat) {
    Flux(NonSolar, 0.0f);
    Thickness(1, {1.0f, 2.0f, 0.5f});
    for (int k : {1, 2}) {
        W->ShortWaveRadiation(1, 1, k) = 0.001f;
        W->LongWaveRadiation(1, 1, k) = 0.001f;
    }
    const auto heat = [&] {
        double sum = 0.0;
        for (int k = 1; k <= 3; ++k) sum += static_cast<double>(At(1, k)) * Geometry().CellThickness(1, 1, k);
        return sum;
    };
    const double before = heat();
    ComputeSurfaceHeatFluxes(W, *T);
    EXPECT_LT(At(1, 3), 10.0f);
    EXPECT_EQ(At(1, 2), 10.0f);
    EXPECT_GT(At(1, 1), 10.0f);
    EXPECT_NEAR(heat(), before, 4e-6);
}

// Without a non-solar flux of its own, the surface module is asked for its
// three parts, each with the surface temperature, and their sum heats the
// surface layer; a column whose surface is not open keeps its temperatures.
TEST_F(ModuleWaterPropertiesHeat, SumsThePartsOfTheNonSolarFlux) {
    Flux(Sensible, 10.0f);
    Flux(Latent, -30.0f);
    Flux(Infrared, 55.0f);
    Open(1, 2, 3) = 0;
    ComputeSurfaceHeatFluxes(W, *T);
    EXPECT_NEAR(At(3, 3), 10.0f + 35.0f * 3600.0f / 1000.0f / 4200.0f, 2e-6);
    EXPECT_NEAR(At(1, 3), 10.0f + 35.0f * 3600.0f / 1000.0f / 4200.0f, 2e-6);
    EXPECT_EQ(At(2, 3), 10.0f);
    EXPECT_EQ(At(1, 2), 10.0f);

    std::vector<std::pair<std::string, int>> asked;
    for (const auto& c : ModuleSurface::fake::Calls()) {
        asked.emplace_back(c.Operation, c.PropertyID);
        if (c.Operation == "GetSurfaceProperty") {
            EXPECT_TRUE(c.WaterTemperature.Allocated()) << c.PropertyID;
        }
    }
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"GetSurfacePropertiesIDs", 0},
                                                                {"GetSurfaceProperty", NonSolar},
                                                                {"GetSurfaceProperty", Latent},
                                                                {"GetSurfaceProperty", Sensible},
                                                                {"GetSurfaceProperty", Infrared},
                                                                {"UngetSurface2D", 0},
                                                                {"UngetSurface2D", 0},
                                                                {"UngetSurface2D", 0}}));
    ExpectNoReaders();
}

TEST_F(ModuleWaterPropertiesHeat, StopsOnWhatItCannotHave) {
    struct Case {
        std::vector<int> Fluxes;
        std::function<void()> Arrange;
        std::string Stop;
    };
    const std::vector<Case> cases{
        {{NonSolar}, [&] { ModuleSurface::fake::FailWith()["GetSurfaceProperty"] = 20; },
         "ComputeSurfaceHeatFluxes - ModuleWaterProperties - ERR01a"},
        {{Sensible, Infrared}, [] {}, "ComputeSurfaceHeatFluxes - ModuleWaterProperties - ERR02"},
        {{Latent, Infrared}, [] {}, "ComputeSurfaceHeatFluxes - ModuleWaterProperties - ERR03"},
        {{Latent, Sensible}, [] {}, "ComputeSurfaceHeatFluxes - ModuleWaterProperties - ERR04"},
        {{NonSolar}, [&] { Geometry().Header.WriteLock = true; },
         "ComputeSurfaceHeatFluxes - ModuleWaterProperties - ERR01"},
    };
    for (const Case& c : cases) {
        ModuleSurface::fake::Reset();
        W->ObjSurface->Properties.clear();
        for (int id : c.Fluxes) Flux(id, 1.0f);
        c.Arrange();
        EXPECT_STOP(ComputeSurfaceHeatFluxes(W, *T), c.Stop);
        Geometry().Header.WriteLock = false;
        ExpectNoReaders();
        EXPECT_EQ(At(1, 3), 10.0f);
    }
}

}  // namespace

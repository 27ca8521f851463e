// The point discharges (mass balance, tracking lines, stops) and the
// relaxation towards the assimilation fields.
#include "WaterPropertiesProcessesFixtures.h"

#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "fakes/ModuleDischarges/DischargesFake.h"
#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "foundation/GlobalData.h"
#include "waterproperties/WaterPropertiesProcesses.h"

#include <gtest/gtest.h>

#include <filesystem>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;

int IdOf(std::string_view name) {
    int id = 0;
    EXPECT_TRUE(ModuleGlobalData::CheckPropertyName(name, &id)) << name;
    return id;
}

// ---------------------------------------------------------------------------
// Point discharges.

class ModuleWaterPropertiesDischarges : public HydrodynamicProcessesTest {
protected:
    void SetUp() override {
        HydrodynamicProcessesTest::SetUp();
        ModuleDischarges::fake::Reset();
        ASSERT_NO_FATAL_FAILURE(StartHydrodynamic());
        Geometry().CellVolume.Fill(1000.0);
        Map->OpenPoints3D.Fill(1);
    }
    void TearDown() override {
        for (ModuleDischarges::DischargesHandle d : ModuleDischarges::fake::Live()) ModuleDischarges::fake::Destroy(d);
        HydrodynamicProcessesTest::TearDown();
    }
    // The discharges scripted, in their order; each in cell (1, 1, 3).
    void Discharges(std::vector<ModuleDischarges::fake::ScriptedDischarge> script) {
        for (ModuleDischarges::DischargesHandle d : ModuleDischarges::fake::Live()) ModuleDischarges::fake::Destroy(d);
        ModuleDischarges::fake::Scripted() = std::move(script);
        ModuleDischarges::DischargesHandle shared = nullptr;
        int stat = -1;
        ModuleDischarges::Construct_Discharges(shared, W->ObjDischarges, W->ObjTime, W->ObjBathymetry, &stat);
        ASSERT_EQ(stat, 0);
    }
    static ModuleDischarges::fake::ScriptedDischarge At(float flow, std::map<int, float> concentrations = {}) {
        return {.Name = "d", .I = 1, .J = 1, .K = 3, .Flow = flow, .Concentrations = std::move(concentrations)};
    }
    WaterProperty& Discharged(std::string_view name, float value) {
        WaterProperty& p = AddProperty(name, value);
        p.Discharges = true;
        p.DTInterval = 100.0f;
        p.NextCompute = W->ActualTime;
        return p;
    }
    void ExpectAllBack() {
        ExpectNoReaders();
        EXPECT_EQ(W->ObjHydrodynamic->Header.Readers, 0);
        EXPECT_TRUE(W->OpenPoints3D.IsNull());
    }
};

// The cell of 1000 m3 holds the 100 m3 a discharge of 1 m3/s brings in the
// interval: an open cell was transported on the volume without them, a cell
// that is not open not at all, so either way the water comes in with its
// concentration (a river as salt as the sea leaves the sea as it is); what a
// discharge takes out of an open cell leaves its concentration.
TEST_F(ModuleWaterPropertiesDischarges, BalancesTheMassOfSourcesAndSinks) {
    const int salinity = IdOf("salinity");
    struct Case { float Flow; float Cd; float C; int Open; float Expected; };
    const std::vector<Case> cases{
        {1.0f, 10.0f, 0.0f, 1, 1.0f},   {1.0f, 10.0f, 0.0f, 0, 1.0f},
        {1.0f, 10.0f, 5.0f, 1, 5.5f},   {1.0f, 10.0f, 5.0f, 0, 5.5f},
        {1.0f, 5.0f, 5.0f, 1, 5.0f},
        {-1.0f, 0.0f, 5.0f, 1, 5.0f},   {-1.0f, 0.0f, 5.0f, 0, (5000.0f / 1.1f + 500.0f) / 1000.0f},
        {0.0f, 10.0f, 5.0f, 1, 5.0f},   {0.0f, 10.0f, 5.0f, 0, 5.0f},
    };
    WaterProperty& p = Discharged("salinity", 0.0f);
    for (const Case& c : cases) {
        Map->OpenPoints3D(1, 1, 3) = c.Open;
        p.Concentration.Fill(c.C);
        Discharges({At(c.Flow, {{salinity, c.Cd}})});
        WaterPropDischarges(W);
        EXPECT_NEAR(p.Concentration(1, 1, 3), c.Expected, 1e-5f) << c.Flow << " " << c.C << " " << c.Open;
        EXPECT_EQ(p.Concentration(1, 1, 2), c.C);
        ExpectAllBack();
    }
}

// Several discharges of one cell each bring their own water to what the
// transport left there, in whatever order they come; a discharge of another
// cell is left to its own cell.
TEST_F(ModuleWaterPropertiesDischarges, AppliesEveryDischargeOfACellToTheWaterItFoundAndOnlyToDueProperties) {
    WaterProperty& salinity = Discharged("salinity", 2.0f);
    // No value for the temperature: the water comes in at 0.
    WaterProperty& temperature = Discharged("temperature", 5.0f);
    WaterProperty& later = Discharged("oxygen", 5.0f);
    later.NextCompute = W->ActualTime + 600;
    Map->OpenPoints3D(1, 1, 3) = 0;
    Discharges({At(1.0f, {{IdOf("salinity"), 10.0f}}), At(1.0f, {{IdOf("salinity"), 30.0f}})});
    WaterPropDischarges(W);
    // 800 m3 of the cell's water and 100 m3 of each: (1600 + 1000 + 3000) / 1000.
    EXPECT_NEAR(salinity.Concentration(1, 1, 3), 5.6f, 1e-6f);
    EXPECT_NEAR(temperature.Concentration(1, 1, 3), 4.0f, 1e-6f);
    EXPECT_EQ(later.Concentration(1, 1, 3), 5.0f);
    std::vector<std::string> asked;
    for (const auto& c : ModuleDischarges::fake::Calls())
        if (c.Operation == "GetDischargeConcentration") asked.push_back(Trim(*c.PropertyName));
    EXPECT_EQ(asked, (std::vector<std::string>{"salinity", "temperature", "salinity", "temperature"}));
    ExpectAllBack();

    // An open cell, transported on the volume without the 350 m3 its three
    // sources bring and with the 100 m3 its sink takes: 2 + (100 (10 - 2) +
    // 200 (40 - 2) + 50 (0 - 2)) / 1000, the sink first or last; the source
    // of the cell beside it: 2 + 100 (10 - 2) / 1000.
    Map->OpenPoints3D(1, 1, 3) = 1;
    auto beside = At(1.0f, {{IdOf("salinity"), 10.0f}});
    beside.I = 2;
    const std::vector<ModuleDischarges::fake::ScriptedDischarge> sources{
        At(1.0f, {{IdOf("salinity"), 10.0f}}), beside, At(2.0f, {{IdOf("salinity"), 40.0f}}),
        At(0.5f, {{IdOf("salinity"), 0.0f}})};
    for (bool sinkFirst : {true, false}) {
        salinity.Concentration.Fill(2.0f);
        std::vector<ModuleDischarges::fake::ScriptedDischarge> script = sources;
        script.insert(sinkFirst ? script.begin() : script.end(), At(-1.0f));
        Discharges(script);
        WaterPropDischarges(W);
        EXPECT_NEAR(salinity.Concentration(1, 1, 3), 10.3f, 1e-5f) << sinkFirst;
        EXPECT_NEAR(salinity.Concentration(2, 1, 3), 2.8f, 1e-6f) << sinkFirst;
        ExpectAllBack();
    }
}

TEST_F(ModuleWaterPropertiesDischarges, StopsWithEachText) {
    struct Case { std::string Fail; std::string Message; };
    const std::vector<Case> cases{
        {"GetDischargesNumber", "WaterPropDischarges - ModuleWaterProperties - ERR01"},
        {"GetDischargesGridLocalization", "WaterPropDischarges - ModuleWaterProperties - ERR05"},
        {"GetDischargeWaterFlow", "WaterPropDischarges - ModuleWaterProperties - ERR06"},
        {"GetDischargeConcentration", "Sub. WaterPropDischarges - ModuleWaterProperties - ERR04"},
        {"map", "WaterPropDischarges - ModuleWaterProperties - ERR04"},
        {"GetWaterLevel", "WaterPropDischarges - ModuleWaterProperties - ERR02"},
        {"UngetHydrodynamic2Dreal4", "Subroutine WaterPropDischarges; Module ModuleWaterProperties. ERR06."},
    };
    Discharged("salinity", 0.0f);
    Discharges({At(1.0f, {{IdOf("salinity"), 10.0f}})});
    for (const Case& c : cases) {
        ModuleDischarges::fake::FailWith().clear();
        driver::FailWith().clear();
        if (c.Fail == "map") {
            Map->Header.WriteLock = true;
        } else if (c.Fail.starts_with("GetDischarge")) {
            ModuleDischarges::fake::FailWith()[c.Fail] = 8;
        } else {
            driver::FailWith()[c.Fail] = 8;
        }
        EXPECT_STOP(WaterPropDischarges(W), c.Message);
        Map->Header.WriteLock = false;
        InstanceHeader& hydro = W->ObjHydrodynamic->Header;
        hydro.Readers = 0;
        hydro.ReadLock = false;
        ExpectNoReaders();
        EXPECT_TRUE(W->OpenPoints3D.IsNull()) << c.Fail;
    }
}

TEST_F(ModuleWaterPropertiesDischarges, TrackingLinesKeepFixedColumns) {
    std::filesystem::create_directories("res");
    WriteFile("nomfich.dat", "ROOT_SRT                : res\\\n");
    WriteFile("Track.dat", "DT_OUTPUT_TIME : 60\n");
    W->Coupling.DischargesTracking.Yes = true;
    WaterProperty& salinity = Discharged("salinity", 5.0f);
    WaterProperty& temperature = Discharged("temperature", 3.0f);
    WaterProperty& oxygen = Discharged("oxygen", 7.0f);
    for (WaterProperty* p : {&salinity, &temperature, &oxygen}) p->DischargesTracking = true;
    temperature.Discharges = false;  // tracked, not processed
    std::vector<DischargeTrackingSerie> series(2);
    for (int n = 0; n < 2; ++n) {
        std::vector<std::string> names{"Flow", "salinity", "temperature", "oxygen"};
        ModuleTimeSerie::StartTimeSerie(series[n].TimeSerieID, W->ObjTime, "Track.dat", names, "srd", std::nullopt,
                                        std::string_view(n == 0 ? "source" : "sink"));
        ASSERT_NE(series[n].TimeSerieID, nullptr);
    }
    series[0].Next = &series[1];
    W->DischargeTrackingSeries = &series[0];
    Discharges({At(2.0f, {{IdOf("salinity"), 10.0f}, {IdOf("oxygen"), 4.0f}}), At(-1.0f)});
    WaterPropDischarges(W);
    W->DischargeTrackingSeries = nullptr;
    for (DischargeTrackingSerie& s : series) ModuleTimeSerie::KillTimeSerie(s.TimeSerieID);
    const std::vector<std::string> source = ReadLines("res/source.srd");
    const std::vector<std::string> sink = ReadLines("res/sink.srd");
    ASSERT_GT(source.size(), 8u);
    ASSERT_GT(sink.size(), 8u);
    // Flow, the discharge's salinity, the fill of the temperature, its oxygen.
    EXPECT_NE(source[8].find("0.200000000000E+001  0.100000000000E+002 -0.989999947527E+016  "
                             "0.400000000000E+001"),
              std::string::npos)
        << source[8];
    // The cell: 5 + 200 m3 x (10 - 5) / 1000 m3. A sink tracks the
    // concentration it takes, that of the water the transport left in the
    // cell, whatever the sources of the cell bring beside it.
    EXPECT_NEAR(salinity.Concentration(1, 1, 3), 6.0f, 1e-5f);
    EXPECT_NE(sink[8].find("-0.100000000000E+001  0.500000000000E+001 -0.989999947527E+016"), std::string::npos)
        << sink[8];
    ExpectAllBack();
}

TEST_F(ModuleWaterPropertiesDischarges, WritesNothingWithoutTracking) {
    WaterProperty& salinity = Discharged("salinity", 5.0f);
    salinity.DischargesTracking = true;
    Discharges({At(1.0f, {{IdOf("salinity"), 10.0f}})});
    WaterPropDischarges(W);  // no series: a line would stop
    EXPECT_NEAR(salinity.Concentration(1, 1, 3), 5.5f, 1e-6f);
}

// The volume on which the transport of a property that takes the discharges
// ends: the new volume less the water the discharges bring into an open cell
// in the interval, plus what they take out; a cell that is not open is not
// transported and keeps its volume.
TEST_F(ModuleWaterPropertiesDischarges, TransportEndsOnTheVolumeWithoutTheDischargedWater) {
    W->DischargeVolume.Allocate(BoundsOf(W->Size), -1.0);
    Geometry().CellVolume(2, 1, 3) = 500.0;
    Discharges({At(2.0f), At(-1.0f), At(1.5f)});
    DischargedVolumes(W, Geometry().CellVolume, 100.0f);
    EXPECT_EQ(W->DischargeVolume(1, 1, 3), 1000.0 - 200.0 + 100.0 - 150.0);
    EXPECT_EQ(W->DischargeVolume(2, 1, 3), 500.0);
    EXPECT_EQ(W->DischargeVolume(1, 1, 2), 1000.0);
    ExpectAllBack();
    Map->OpenPoints3D(1, 1, 3) = 0;
    DischargedVolumes(W, Geometry().CellVolume, 100.0f);
    EXPECT_EQ(W->DischargeVolume(1, 1, 3), 1000.0);
    ExpectAllBack();
}

// ---------------------------------------------------------------------------
// Relaxation.

class ModuleWaterPropertiesRelaxation : public ProcessesTest {
protected:
    void SetUp() override {
        ProcessesTest::SetUp();
        ModuleAssimilation::fake::Reset();
        Map->OpenPoints3D.Fill(1);
    }
    void TearDown() override {
        for (ModuleAssimilation::AssimilationHandle a : ModuleAssimilation::fake::Live())
            ModuleAssimilation::fake::Destroy(a);
        ProcessesTest::TearDown();
    }
    // An assimilation object holding the time scale tau for the property named.
    void Assimilation(std::string_view name, float tau, int dimension = 3) {
        ModuleAssimilation::fake::Scripted().Size = W->Size;
        ModuleAssimilation::fake::Scripted().Properties = {
            {.ID = IdOf(name), .Name = std::string(name), .Dimension = dimension, .Coef = tau}};
        ModuleAssimilation::AssimilationHandle shared = nullptr;
        ModuleGeometry::GeometryHandle geometry = W->ObjGeometry;
        ModuleMap::MapHandle map = W->ObjMap;
        int stat = -1;
        ModuleAssimilation::StartAssimilation(shared, W->ObjAssimilation, W->ObjTime, W->ObjBathymetry,
                                              W->ObjHorizontalGrid, W->ObjHorizontalMap, map, geometry, &stat);
        ASSERT_EQ(stat, 0);
    }
    WaterProperty& Relaxed(std::string_view name, float value, float reference, float dt) {
        WaterProperty& p = AddProperty(name, value);
        p.DataAssimilation = true;
        p.DTInterval = dt;
        p.NextCompute = W->ActualTime;
        p.BoundaryConcentration.Allocate(BoundsOf(W->Size), reference);
        return p;
    }
};

TEST_F(ModuleWaterPropertiesRelaxation, NudgesOpenCellsTowardsTheReference) {
    struct Case { float Dt; float Tau; float Expected; };
    for (const Case c : {Case{360, 3600, 11.0f}, Case{3600, 3600, 20.0f}, Case{360, 0, 10.0f},
                         Case{360, -5, 10.0f}}) {
        Renew();
        Map->OpenPoints3D.Fill(1);
        Map->OpenPoints3D(1, 1, 1) = 0;
        for (ModuleAssimilation::AssimilationHandle a : ModuleAssimilation::fake::Live())
            ModuleAssimilation::fake::Destroy(a);
        Assimilation("salinity", c.Tau);
        WaterProperty& p = Relaxed("salinity", 10.0f, 20.0f, c.Dt);
        WaterProperty& later = Relaxed("temperature", 10.0f, 20.0f, c.Dt);
        later.NextCompute = W->ActualTime + 60;
        DataAssimilationProcesses(W);
        EXPECT_NEAR(p.Concentration(1, 1, 3), c.Expected, 1e-4f) << c.Dt << " " << c.Tau;
        EXPECT_EQ(p.Concentration(1, 1, 1), 10.0f);
        EXPECT_EQ(later.Concentration(1, 1, 3), 10.0f);
        EXPECT_TRUE(p.AssimilationCoef.IsNull());
        EXPECT_EQ(W->ObjAssimilation->Header.Readers, 0);
        ExpectNoReaders();
    }
}

// A time scale shorter than the step carries the cell past its reference
// (from 10 towards 20, to 30, and back to 10): the run stops naming the property, the first
// such cell and both times, and gives back what it held.
TEST_F(ModuleWaterPropertiesRelaxation, ATimeScaleShorterThanTheStepStops) {
    Renew();
    Map->OpenPoints3D.Fill(1);
    Map->OpenPoints3D(1, 1, 1) = 0;
    for (ModuleAssimilation::AssimilationHandle a : ModuleAssimilation::fake::Live())
        ModuleAssimilation::fake::Destroy(a);
    Assimilation("salinity", 3600);
    WaterProperty& p = Relaxed("salinity", 10.0f, 20.0f, 7200);
    EXPECT_FATAL_REPORT(DataAssimilationProcesses(W),
                        "The assimilation's relaxation time of salinity at cell 1 2 1 is 3600 s, shorter than the "
                        "property's time step of 7200 s: each step would carry a cell past its reference, to "
                        "swing about it as far each time, never settling. Give DEFAULT_COEF (or the field of FILENAME_COEF) of the assimilation's property block a time of "
                        "at least 7200 s");
    EXPECT_EQ(p.Concentration(1, 1, 3), 10.0f);
    ExpectNoReaders();
}

TEST_F(ModuleWaterPropertiesRelaxation, ReportsEachFailure) {
    WaterProperty& p = Relaxed("salinity", 10.0f, 20.0f, 360.0f);
    p.ID.Name = "no such property";
    EXPECT_FATAL_REPORT(DataAssimilationProcesses(W), "DataAssimilationProcesses; WaterProperties. ERR02");
    ExpectNoReaders();
    p.ID.Name = "salinity";
    // A property that has only a 2-D field.
    Assimilation("salinity", 3600.0f, 2);
    EXPECT_FATAL_REPORT(DataAssimilationProcesses(W), "DataAssimilationProcesses; WaterProperties. ERR03");
    W->ObjAssimilation->Header.Readers = 0;
    W->ObjAssimilation->Header.ReadLock = false;
    ExpectNoReaders();
    Map->Header.WriteLock = true;
    EXPECT_FATAL_REPORT(DataAssimilationProcesses(W), "DataAssimilationProcesses; WaterProperties. ERR01");
    Map->Header.WriteLock = false;
    ModuleAssimilation::fake::Destroy(W->ObjAssimilation);
    Assimilation("salinity", 3600.0f);
    ModuleAssimilation::fake::FailWith()["UngetAssimilation3D"] = 8;
    EXPECT_FATAL_REPORT(DataAssimilationProcesses(W), "DataAssimilationProcesses; WaterProperties. ERR04");
}

}  // namespace

// The drivers of the state fields (density, suspended matter, minimum
// concentrations), the compute instants and the hydro-integration feed.
#include "WaterPropertiesProcessesFixtures.h"

#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/StopWatch.h"
#include "hydrofile/HydroIntegration.h"
#include "waterproperties/WaterPropertiesProcesses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

// Runs the drivers that derive state from the property list: density, suspended matter, minimum
// concentrations, compute instants and the feed of the hydro-integration. A test adds uniform
// properties, spoils or locks something where needed, calls one driver and looks at the field, the
// stored instant and the lenders' reader counts. Density and suspended matter remember the instant
// last computed and skip a repeat, so tests move the time, force the call or take a new instance
// to get another computation. The feed tests add a hydrodynamic fake and one integration period on
// top.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;

// What the density driver writes in cells of the computed domain that hold no water. The same
// value is printed as the temperature when there is no such property.
constexpr float Land = -9.9e15f;

// ---------------------------------------------------------------------------
// Density.

class ModuleWaterPropertiesDensity : public ProcessesTest {
protected:
    // Salinity and, when given, temperature, each uniform.
    void Water(float salinity, std::optional<float> temperature) {
        // Salinity goes in first, so in these tests FirstProperty is the salinity; several of them
        // change it through that pointer. Without a temperature the property is missing from the
        // list, not zero.
        AddProperty("salinity", salinity);
        if (temperature) AddProperty("temperature", *temperature);
    }
    float At(int j, int k) const { return W->Density(1, j, k); }
    // Counted from the start of the clock and passed to the driver as an argument; the instance's
    // ActualTime does not move.
    DateTime Later(int seconds) const { return GeometryTime() + seconds; }
};

// Method 2 against four reference densities. The tolerance of 2e-4 is only a few float steps,
// which are about 6e-5 below 1024 and 1.2e-4 above.
TEST_F(ModuleWaterPropertiesDensity, MeetsThePublishedOneAtmosphereValues) {
    struct Case { float S, T, Rho; };
    for (const Case c : {Case{0, 5, 999.96675f}, Case{0, 25, 997.04796f}, Case{35, 5, 1027.67547f},
                         Case{35, 25, 1023.34306f}}) {
        // A new instance has no density instant yet. On the old one the same Later(60) would be
        // skipped and the previous case's density compared.
        Renew();
        W->DensityMethod = 2;
        Water(c.S, c.T);
        ModifyDensity(W, Later(60));
        EXPECT_NEAR(At(1, 1), c.Rho, 2e-4) << c.S << " " << c.T;
    }
}

// The three laws differ visibly in fresh water. The linear one, method 3, gives 1025 + 0.78 x (0 -
// 33.75) = 998.675.
TEST_F(ModuleWaterPropertiesDensity, EachMethodAtFreshAndSeaWater) {
    struct Case { int Method; float S, T, Rho; };
    for (const Case c : {Case{2, 0, 0, 999.8426f}, Case{1, 0, 0, 999.8778f}, Case{3, 0, 0, 998.675f},
                         Case{1, 35, 25, 1023.5144f}, Case{2, 35, 25, 1023.343f}}) {
        Renew();
        W->DensityMethod = c.Method;
        Water(c.S, c.T);
        ModifyDensity(W, Later(60));
        EXPECT_NEAR(At(1, 1), c.Rho, 2e-4) << c.Method << " " << c.S << " " << c.T;
    }
}

// Follows which cells are written and which keep the marker from allocation, then shows that a
// repeated or earlier instant leaves the field alone.
TEST_F(ModuleWaterPropertiesDensity, WritesTheComputedDomainOnceAnInstant) {
    W->DensityMethod = 3;
    // At salinity 33.75 the linear law's salinity term is zero, so the density expected is 1025.
    Water(33.75f, std::nullopt);  // the linear law needs no temperature
    ModifyDensity(W, Later(60));
    EXPECT_EQ(W->LastDensityCompute, Later(60));
    EXPECT_FLOAT_EQ(At(1, 1), 1025.0f);
    EXPECT_FLOAT_EQ(At(3, 3), 1025.0f);
    EXPECT_EQ(At(3, 2), Land);  // below the one water layer of column 3
    EXPECT_EQ(At(4, 3), Land);  // the land column
    EXPECT_EQ(At(1, 0), Marker);  // outside the computed domain
    EXPECT_EQ(At(1, Work().KUB + 1), Marker);
    EXPECT_EQ(W->Density(0, 1, 1), Marker);
    ExpectNoReaders();

    // Neither the same instant nor an earlier one computes again.
    W->FirstProperty->Concentration.Fill(0.0f);
    ModifyDensity(W, Later(60));
    ModifyDensity(W, Later(0));
    EXPECT_FLOAT_EQ(At(1, 1), 1025.0f);
    EXPECT_EQ(W->LastDensityCompute, Later(60));
}

// Salinity is asked for first (ERR01), then temperature for methods 1 and 2 (ERR02).
TEST_F(ModuleWaterPropertiesDensity, StopsWithoutTheProperties) {
    W->DensityMethod = 2;
    EXPECT_STOP(ModifyDensity(W, Later(60)), "ModifyDensity - ModuleWaterProperties - ERR01.");
    for (int method : {1, 2}) {
        W->DensityMethod = method;
        Water(35.0f, std::nullopt);
        EXPECT_STOP(ModifyDensity(W, Later(60)), "ModifyDensity - ModuleWaterProperties - ERR02.");
    }
    // The stops came before any cell was written, so the marker is still there.
    EXPECT_EQ(At(1, 1), Marker);

    Map->Header.WriteLock = true;
    // The linear law gets by without temperature, so the call reaches the locked map and stops
    // there with ERR03.
    W->DensityMethod = 3;
    EXPECT_STOP(ModifyDensity(W, Later(60)), "ModifyDensity - ModuleWaterProperties -  - ERR03.");
    Map->Header.WriteLock = false;
}

// A salinity far below any sea makes the linear law negative; the square root
// of a negative salinity makes the international equation no number: both
// are reported with the cell and stop.
TEST_F(ModuleWaterPropertiesDensity, ReportsADensityOutOfRangeOrNoNumber) {
    // For S = -1300 the linear law gives 1025 + 0.78 x (-1300 - 33.75) = -15.325. The second case
    // adds a temperature the law does not use, to see that it is still printed.
    struct Case { int Method; float S; std::optional<float> T; };
    for (const Case c : {Case{3, -1300.0f, std::nullopt}, Case{3, -1300.0f, 12.0f}, Case{2, -1.0f, 10.0f}}) {
        Renew();
        W->DensityMethod = c.Method;
        Water(0.0f, c.T);
        // A single cell is spoiled while the rest stay at salinity 0, so the indices printed must
        // be those of this cell.
        W->FirstProperty->Concentration(1, 2, 3) = c.S;
        CaptureOutput out;
        EXPECT_STOP(ModifyDensity(W, Later(60)), "ModifyDensity - ModuleWaterProperties - ERR04");
        const auto lines = out.OutLines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], " i,j,k");
        EXPECT_EQ(lines[1], " 1 2 3");
        EXPECT_EQ(lines[2], " density,temperature,salinity");
        // The density found (no number with the square root), the temperature
        // (the unset marker without one) and the salinity.
        const std::string tail = " " + ListReal4(c.T.value_or(Land)) + " " + ListReal4(c.S);
        if (c.Method == 3) {
            EXPECT_EQ(lines[3], " " + ListReal4(1025.0f + 0.78f * (c.S - 33.75f)) + tail);
        } else {
            ASSERT_GT(lines[3].size(), tail.size());
            EXPECT_EQ(lines[3].substr(lines[3].size() - tail.size()), tail);
            // How a non-number is spelled differs between libraries, so the test just looks for an
            // n in either case. The temperature and salinity after it are plain numbers and cannot
            // supply one.
            EXPECT_NE(lines[3].find_first_of("Nn"), std::string::npos) << lines[3];
        }
        // The instant is not stored when the driver stops, so the failed computation does not
        // count as done.
        EXPECT_EQ(W->LastDensityCompute, DateTime{});
        ExpectNoReaders();
    }
}

// The first density, at construction, meets the values of the initial state:
// one out of range stops there, and the water points the construction holds
// go back to the map with the stop.
TEST_F(ModuleWaterPropertiesDensity, AFirstDensityThatStopsGivesTheWaterPointsBack) {
    Water(35.0f, 1.0e30f);
    // ConstructDensity needs an open reader; an empty file gives it one without any keyword.
    WriteFile("WaterProperties.dat", "");
    int stat = -1;
    ModuleEnterData::ConstructEnterData("WaterProperties.dat", W->ObjEnterData, nullptr, 1, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    {
        CaptureOutput quiet;
        EXPECT_STOP(ConstructDensity(W), "ModifyDensity - ModuleWaterProperties - ERR04");
    }
    // The base tear-down does not close the reader, so the test does it.
    ModuleEnterData::KillEnterData(W->ObjEnterData);
    ExpectNoReaders();
    // The reader count and the lock flag are kept separately, so both are checked.
    EXPECT_FALSE(Map->Header.ReadLock);
}

// With method 4 no law runs and the 1020 put in beforehand stays. The cells without water are
// still overwritten and the range test still looks at the rest.
TEST_F(ModuleWaterPropertiesDensity, AnUnknownMethodKeepsTheValuesAndTestsThem) {
    W->DensityMethod = 4;
    Water(35.0f, 10.0f);
    W->Density.Fill(1020.0f);
    ModifyDensity(W, Later(60));
    EXPECT_EQ(At(1, 1), 1020.0f);
    EXPECT_EQ(At(4, 3), Land);

    W->Density(1, 1, 2) = 200000.0f;
    CaptureOutput out;
    // The time must be later than the call above, or the driver would return before it tests the
    // spoiled cell.
    EXPECT_STOP(ModifyDensity(W, Later(120)), "ModifyDensity - ModuleWaterProperties - ERR04");
    EXPECT_EQ(out.OutLines().at(1), " 1 1 2");
}

// ---------------------------------------------------------------------------
// Suspended matter.

class ModuleWaterPropertiesSPM : public ProcessesTest {
protected:
    // With SPMOn off, ModifySPM stops instead of summing.
    void SetUp() override {
        ProcessesTest::SetUp();
        W->SPMOn = true;
    }
    // The SPM flag is what brings a property into the sum; the name plays no part.
    ModuleWaterProperties::WaterProperty& Particulate(std::string_view name, float value) {
        auto& p = AddProperty(name, value);
        p.SPM = true;
        return p;
    }
};

// 3 + 1.5 = 4.5 where there is water. Salinity stands between the two flagged properties with 35
// and must not be added.
TEST_F(ModuleWaterPropertiesSPM, SumsTheSuspendedPropertiesInWaterCells) {
    Particulate("cohesive sediment", 3.0f);
    AddProperty("salinity", 35.0f);
    Particulate("phytoplankton", 1.5f);
    ModifySPM(W);
    EXPECT_FLOAT_EQ(W->SPMField(1, 1, 1), 4.5f);
    EXPECT_FLOAT_EQ(W->SPMField(1, 3, 3), 4.5f);
    EXPECT_EQ(W->SPMField(1, 3, 2), 0.0f);
    EXPECT_EQ(W->SPMField(1, 4, 3), 0.0f);
    EXPECT_EQ(W->SPMField(0, 0, 0), 0.0f);  // the whole field is cleared first
    EXPECT_EQ(W->LastSPMCompute, W->ActualTime);
    ExpectNoReaders();

    // The same instant changes nothing unless forced.
    W->FirstProperty->Concentration.Fill(1.0f);
    ModifySPM(W);
    EXPECT_FLOAT_EQ(W->SPMField(1, 1, 1), 4.5f);
    ModifySPM(W, true);
    EXPECT_FLOAT_EQ(W->SPMField(1, 1, 1), 2.5f);
    W->ActualTime = W->ActualTime + 60;
    W->FirstProperty->Concentration.Fill(2.0f);
    ModifySPM(W);
    EXPECT_FLOAT_EQ(W->SPMField(1, 1, 1), 3.5f);
}

// The first property leaves -1 in the cell. The finished sum would be -1 + 5 = 4, so the stop
// shows that the sign is tested after each addition and not just at the end.
TEST_F(ModuleWaterPropertiesSPM, StopsOnANegativeRunningSum) {
    Particulate("cohesive sediment", 0.0f).Concentration(1, 2, 2) = -1.0f;
    Particulate("phytoplankton", 5.0f);
    CaptureOutput out;
    EXPECT_STOP(ModifySPM(W), "ModifySPM - ModuleWaterProperties - ERR04.");
    EXPECT_EQ(out.OutLines(), (std::vector<std::string>{"", " In the cell - 1 2 2 the SPM concentration is negative."}));
    ExpectNoReaders();
}

// Forced calls, so that the stored instant cannot turn them into a quiet return. In the second one
// SPMOn is still off, yet the map's text comes out: the map is asked before the flag is tested.
TEST_F(ModuleWaterPropertiesSPM, StopsWithoutSuspendedMatterOrMap) {
    W->SPMOn = false;
    EXPECT_STOP(ModifySPM(W, true), "Error dont exist particulate properties - ModifySPM - Module WaterProperties");
    ExpectNoReaders();
    Map->Header.WriteLock = true;
    EXPECT_STOP(ModifySPM(W, true), "ModifySPM - ModuleWaterProperties - ERR02.");
    Map->Header.WriteLock = false;
}

// ---------------------------------------------------------------------------
// Minimum concentrations and compute instants.

using ModuleWaterPropertiesMinimum = ProcessesTest;

// Water cells under the limit are raised to it, a cell at the limit stays, and cells on land or
// under the bottom keep even lower values. Whether a limit applies hangs on MinValueOn and not on
// the sign of MinValue, as the minimum of -1 shows.
TEST_F(ModuleWaterPropertiesMinimum, RaisesWaterCellsBelowTheMinimum) {
    auto& oxygen = AddProperty("oxygen", 5.0f);
    oxygen.MinValueOn = true;
    oxygen.MinValue = 2.0f;
    oxygen.Concentration(1, 1, 1) = 1.0f;
    oxygen.Concentration(1, 1, 2) = 2.0f;
    oxygen.Concentration(1, 4, 3) = -7.0f;  // land
    auto& salinity = AddProperty("salinity", -3.0f);
    salinity.MinValueOn = true;
    salinity.MinValue = -1.0f;  // a negative minimum
    auto& ammonia = AddProperty("ammonia", -5.0f);  // no minimum

    SetMinimumConcentration(W);
    EXPECT_EQ(oxygen.Concentration(1, 1, 1), 2.0f);
    EXPECT_EQ(oxygen.Concentration(1, 1, 2), 2.0f);
    EXPECT_EQ(oxygen.Concentration(1, 1, 3), 5.0f);
    EXPECT_EQ(oxygen.Concentration(1, 4, 3), -7.0f);
    EXPECT_EQ(salinity.Concentration(1, 2, 3), -1.0f);
    EXPECT_EQ(salinity.Concentration(1, 3, 2), -3.0f);  // below column 3's water
    EXPECT_EQ(ammonia.Concentration(1, 1, 1), -5.0f);
    ExpectNoReaders();

    Map->Header.WriteLock = true;
    EXPECT_STOP(SetMinimumConcentration(W), "SetMinimumConcentration - ModuleWaterProperties - ERR02");
    Map->Header.WriteLock = false;
}

// A property flagged Variable moves on by its interval when its time is reached; at 300 s nothing
// happens yet. The temperature, not flagged, is due from the start and still stays put.
TEST_F(ModuleWaterPropertiesMinimum, ComputeInstantsMoveOnceTheirTimeHasCome) {
    const DateTime start = GeometryTime();
    auto& salinity = AddProperty("salinity");
    salinity.Variable = true;
    salinity.DTInterval = 600.0f;
    salinity.NextCompute = start + 600;
    auto& fixed = AddProperty("temperature");
    fixed.NextCompute = start;
    fixed.DTInterval = 600.0f;

    W->ActualTime = start + 300;
    ActualizeTimeEvolution(W);
    EXPECT_EQ(salinity.NextCompute, start + 600);
    EXPECT_EQ(salinity.LastCompute, DateTime{});
    W->ActualTime = start + 600;
    ActualizeTimeEvolution(W);
    EXPECT_EQ(salinity.LastCompute, start + 600);
    EXPECT_EQ(salinity.NextCompute, start + 1200);
    // One advance a call, however late the step.
    W->ActualTime = start + 3600;
    ActualizeTimeEvolution(W);
    // The new instant is the old one plus the interval, 1200 + 600 = 1800, and not the current
    // time plus the interval, which would be 4200. A step that comes late leaves the property
    // behind the clock.
    EXPECT_EQ(salinity.NextCompute, start + 1800);
    EXPECT_EQ(fixed.NextCompute, start);
    EXPECT_EQ(fixed.LastCompute, DateTime{});
}

// ---------------------------------------------------------------------------
// The hydro-integration feed.

class ModuleWaterPropertiesFeed : public HydrodynamicProcessesTest {
protected:
    // The order matters: the hydrodynamic state is started on the instance, then the integration,
    // then one period over the whole work area with a boundary array of zeros.
    void SetUp() override {
        HydrodynamicProcessesTest::SetUp();
        // An assertion that fails inside StartHydrodynamic returns from that helper alone. The
        // wrapper makes the set-up end as well, before the missing state is used.
        ASSERT_NO_FATAL_FAILURE(StartHydrodynamic());
        ModuleHydroIntegration::StartHydroIntegration(W->ObjHydroIntegration, W->ObjHydroIntegration);
        const Size3D& w = Work();
        int stat = -1;
        Array2D<int> boundary(BoundsOf(Size2D{W->Size.ILB, W->Size.IUB, W->Size.JLB, W->Size.JUB}), 0);
        ModuleHydroIntegration::AddHydroIntegrationPeriod(W->ObjHydroIntegration, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB,
                                                          w.KUB, 600.0f, W->ActualTime, 60.0f,
                                                          Array2DView<const int>(boundary), &stat);
        ASSERT_EQ(stat, 0);
        driver::Journal().clear();
    }
    // The integration goes first, while the instance that holds it still exists; the base then
    // ends the hydrodynamic state and drops the instance. The test for null covers a set-up that
    // ended early.
    void TearDown() override {
        if (W->ObjHydroIntegration) ModuleHydroIntegration::KillHydroIntegration(W->ObjHydroIntegration);
        HydrodynamicProcessesTest::TearDown();
    }
    // The set-up adds a single period, so the front one is the period meant.
    const ModuleHydroIntegration::IntegrationPeriod& Period() const {
        return W->ObjHydroIntegration->Periods.front();
    }
};

TEST_F(ModuleWaterPropertiesFeed, HandsTheStepToTheIntegrationAndGivesEverythingBack) {
    // One flux that differs from the rest, to recognise the array again inside the period after
    // the step.
    W->ObjHydrodynamic->WaterFluxX(1, 2, 1) = 4.0;
    Map->ComputeFacesU3D.Fill(1);
    Map->ComputeFacesV3D.Fill(1);
    // At each hydrodynamic call: the readers of the map and the geometry, and
    // the steps the period has taken.
    W->ActualTime = Period().StartTime;
    std::vector<std::string> seen;
    // The hook captures local variables by reference, so it has to be removed before they go out
    // of scope. That is why it is set to null straight after the call.
    driver::OnCall() = [&](const std::string& entry) {
        seen.push_back(entry + " map " + std::to_string(Map->Header.Readers) + " geometry " +
                       std::to_string(Geometry().Header.Readers) + " steps " + std::to_string(Period().StepCount));
    };
    HydroIntegration_Processes(W);
    driver::OnCall() = nullptr;
    // The trace fixes the order of work. Fluxes and discharges are fetched before anything is
    // borrowed from the map or the geometry. The step is counted before the first release, and the
    // three hydrodynamic views go back while the map and the geometry still have two readers each.
    EXPECT_EQ(seen, (std::vector<std::string>{"GetWaterFluxes#1 map 0 geometry 0 steps 0",
                                              "GetHydrodynamicDischargeFlow#1 map 0 geometry 0 steps 0",
                                              "UngetHydrodynamic3Dreal8#1 map 2 geometry 2 steps 1",
                                              "UngetHydrodynamic3Dreal8#1 map 2 geometry 2 steps 1",
                                              "UngetHydrodynamic3Dreal8#1 map 2 geometry 2 steps 1"}));
    // The period started at the instant handed over and took the step's fluxes.
    EXPECT_EQ(Period().EndTime, W->ActualTime + 540);
    EXPECT_EQ(Period().WaterFluxX(1, 2, 1), 4.0);
    EXPECT_EQ(W->ObjHydrodynamic->Header.Readers, 0);
    ExpectNoReaders();
    // The instance's own views must be null once the lenders have their arrays back.
    EXPECT_TRUE(W->WaterFluxX.IsNull());
    EXPECT_TRUE(W->VolumeView4.IsNull());
}

// One refusal per case, in the order in which the driver meets them. The hydrodynamic fake refuses
// by a status for the named call; the map and the integration refuse because they are
// write-locked.
TEST_F(ModuleWaterPropertiesFeed, ReportsEachRefusal) {
    struct Case { std::string Fail; std::string Message; };
    const std::vector<Case> cases{
        {"GetWaterFluxes", "HydroIntegration_Processes - ModuleWaterProperties - ERR01"},
        {"GetHydrodynamicDischargeFlow", "HydroIntegration_Processes - ModuleWaterProperties - ERR02"},
        {"map", "HydroIntegration_Processes - ModuleWaterProperties - ERR03"},
        {"integration", "HydroIntegration_Processes - ModuleWaterProperties - ERR06"},
        {"UngetHydrodynamic3Dreal8", "HydroIntegration_Processes - ModuleWaterProperties - ERR07"},
    };
    for (const Case& c : cases) {
        // Removes the previous case's failure, which would otherwise come up first and hide the
        // one under test.
        driver::FailWith().clear();
        if (c.Fail == "map") {
            Map->Header.WriteLock = true;
        } else if (c.Fail == "integration") {
            W->ObjHydroIntegration->Header.WriteLock = true;
        } else {
            driver::FailWith()[c.Fail] = 8;
        }
        EXPECT_FATAL_REPORT(HydroIntegration_Processes(W), c.Message);
        Map->Header.WriteLock = false;
        W->ObjHydroIntegration->Header.WriteLock = false;
        // A refused release keeps its lock; every other view went back.
        InstanceHeader& hydro = W->ObjHydrodynamic->Header;
        EXPECT_EQ(hydro.Readers, c.Fail == "UngetHydrodynamic3Dreal8" ? 1 : 0) << c.Fail;
        // The reader that the refused release leaves behind is taken off by hand, so that the next
        // case starts from zero.
        hydro.Readers = 0;
        hydro.ReadLock = false;
        ExpectNoReaders();
    }
}

// Each timed driver starts and stops its own watch, also when it stops.
TEST_F(ModuleWaterPropertiesFeed, TimesItsDriversWhenTheWatchIsOn) {
    ModuleStopWatch::CreateWatchGroup("Watch.dat");
    ModuleStopWatch::MonitorPerformance = true;
    // The switch is global to the program. Turning it off on leaving the scope also works when an
    // assertion ends the test early, so later tests run untimed.
    ScopeExit off([] { ModuleStopWatch::MonitorPerformance = false; });
    AddProperty("salinity", 35.0f);
    W->DensityMethod = 3;
    W->SPMOn = true;
    ModuleSurface::fake::AddProperty(W->ObjSurface, 6, 1, 100.0f);
    W->SWExtinctionType = 4;
    // The second round starts the watches again after the first, among them that of
    // ModifyTopRadiation, whose run ended in a stop.
    for (int n = 0; n < 2; ++n) {
        // The time grows by 60 s each round, because density at an instant already computed
        // returns at once.
        ModifyDensity(W, W->ActualTime + 60 * (n + 1));
        ModifySPM(W);
        SetMinimumConcentration(W);
        HydroIntegration_Processes(W);
        CaptureOutput quiet;
        EXPECT_STOP(ModifyTopRadiation(W), "ModifyTopRadiation; ModuleWaterProperties. ERR05.");
    }
    // The group is closed before the report is read, and the report is then searched for the name
    // of each of the five drivers.
    ModuleStopWatch::KillWatchGroup();
    const std::string report = ReadFile("Watch.dat");
    for (const char* routine :
         {"ModifyDensity", "ModifySPM", "SetMinimumConcentration", "HydroIntegration_Processes", "ModifyTopRadiation"})
        EXPECT_NE(report.find(routine), std::string::npos) << routine;
}

}  // namespace

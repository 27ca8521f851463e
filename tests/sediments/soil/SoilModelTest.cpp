// The soil's life through its public calls: construction from the data file
// on shared services, holders, the step and its atmosphere, and destruction.
#include "SoilCelia.h"

#include "foundation/Parallel.h"

#include "foundation/EnterDataFileList.h"
#include "foundation/Instance.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <gmock/gmock.h>
#include <regex>

namespace tidra::test::soil {
inline namespace TIDRA_FILE_ID {

// Four layers of 0.15 under a wet top of 0.2, held at both ends; the held
// contents are the initial ones (a content imposed away from the initial
// one jumps in the first step, which no test of the step's change can pass).
std::string ColumnData(const std::string& extra = "") {
    return "WATERCOLUMN : 0\nMINIMUM_DT : 0.001\n" + extra +
           SoilProperty("Theta", "INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 0.15 0.15 0.15 0.2\n",
                        "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.2\n",
                        "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.15\n") +
           SoilProperty("ThetaR", Constant(0.102f)) + SoilProperty("ThetaS", Constant(0.368f)) +
           SoilProperty("alfa", Constant(3.35f)) + SoilProperty("nfit", Constant(2.0f)) +
           SoilProperty("lfit", Constant(0.5f)) + SoilProperty("CondutivityS", "DEFAULTVALUE : 9.22e-5\n");
}

// The fields a caller hands to the step, over the instance's bounds.
struct Handed {
    explicit Handed(const Size3D& s)
        : Layer(s.ILB, s.IUB, s.JLB, s.JUB), Atmosphere(s.ILB, s.IUB, s.JLB, s.JUB),
          Points(s.ILB, s.IUB, s.JLB, s.JUB), Auxiliary(s.ILB, s.IUB, s.JLB, s.JUB) {
        Layer.Fill(0.0f);
        Atmosphere.Fill(0.0f);
        Points.Fill(0);
        Auxiliary.Fill(0);
    }
    Array2D<float> Layer, Atmosphere;
    Array2D<int> Points, Auxiliary;
};

class ModuleSoilModel : public TempDirTest {
protected:
    ModuleMap::MapHandle Map = nullptr;
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    SoilHandle Soil = nullptr;
    float ClockStep = 100.0f;

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        BuildServices(BathymetryFile::Regular(2, 2, {1.0f, 1.0f, 1.0f, 1.0f}, 10.0f, 10.0f),
                      CartesianLayers(4, 0.25f), 100.0f);
        WriteFile("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nOUT_CONT_SOIL : out.fin\n"
                                 "ASCII_SOIL : log.soi\n");
    }
    void TearDown() override {
        RecordCalls(nullptr);
        int stat = 0;
        while (Soil) KillSoil(Soil, &stat);
        DropServices();
        TempDirTest::TearDown();
    }
    void DropServices() {
        int stat = 0;
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        if (Map) ModuleMap::KillMap(Map, &stat);
    }
    // The grid, layers and a clock of one day in steps of clockStep.
    void BuildServices(const BathymetryFile& grid, const std::string& layers, float clockStep) {
        DropServices();
        Map = BuildMap(grid, layers);
        ASSERT_NE(Map, nullptr);
        ClockStep = clockStep;
        RestartClock();
    }
    void RestartClock() {
        int stat = -1;
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        ModuleTime::StartComputeTime1(Clock, Clock, GeometryTime(), Date(2003, 6, 2), ClockStep, 1.0f, false, &stat);
        ASSERT_EQ(stat, 0);
    }
    ModuleGeometry::GeometryHandle Geometry() { return Map->ObjGeometry; }
    void Start(SoilHandle& cell, SoilHandle& into, int* stat) {
        ModuleGeometry::GeometryHandle g = Geometry();
        StartSoil(cell, into, Clock, g->ObjBathymetry, g->ObjHorizontalMap, g->ObjHorizontalGrid, g, Map, stat);
    }
    std::vector<int> ServiceUsers() {
        ModuleGeometry::GeometryHandle g = Geometry();
        return {Clock->Header.Users, g->ObjBathymetry->Header.Users, g->ObjHorizontalMap->Header.Users,
                g->ObjHorizontalGrid->Header.Users, g->Header.Users, Map->Header.Users};
    }
    std::vector<int> ServiceReaders() {
        ModuleGeometry::GeometryHandle g = Geometry();
        return {g->ObjHorizontalMap->Header.Readers, g->ObjHorizontalGrid->Header.Readers, g->Header.Readers,
                Map->Header.Readers, g->ObjBathymetry->Header.Readers};
    }
    // One call of the step; true when it ran. The clock then moves by the
    // step returned, or by its own step when none was.
    bool Modify(SoilHandle soil, Handed& h, View2DReal8* flux = nullptr, bool atmosphere = false) {
        float dt = -1.0f;
        View2DReal8 own;
        int stat = -1;
        ModifySoil(soil, dt, h.Layer, flux ? *flux : own, h.Atmosphere, atmosphere, h.Points, h.Auxiliary, &stat);
        EXPECT_EQ(stat, 0);
        ModuleTime::ActualizeCurrentTime(Clock, dt >= 0.0f ? dt : ClockStep, &stat);
        EXPECT_EQ(stat, 0);
        return dt >= 0.0f;
    }
    // The water of the instance, m3.
    static double Water(const SoilObject& me) {
        double sum = 0.0;
        const Size3D& w = me.WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    if (me.Theta(i, j, k) > 0.0f) sum += static_cast<double>(me.Theta(i, j, k)) * me.CellVolume(i, j, k);
        return sum;
    }
};

// What a stopped construction, step or kill leaves in the instance, given
// back by hand, and the instance freed.
void Abandon(SoilHandle& soil) {
    SoilObject& me = *soil;
    int stat = 0;
    if (me.External) ReadUnLockExternalModules(me);
    if (me.ObjEnterData && me.ObjEnterData->BlockLock)
        ModuleEnterData::Block_Unlock(me.ObjEnterData, me.ObjEnterData->BlockClientNumber);
    if (me.ObjEnterData) ModuleEnterData::KillEnterData(me.ObjEnterData, &stat);
    if (me.ObjHDF) ModuleHDFOutput::HDFCloseFile(me.ObjHDF, &stat);
    if (me.AsciiUnit != 0 && platform::IsUnitConnected(me.AsciiUnit)) ModuleEnterData::UnitsManager(me.AsciiUnit, 0, &stat);
    for (ModuleBoxDif::BoxDifHandle b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
    if (me.ObjTimeSerie) ModuleTimeSerie::KillTimeSerie(me.ObjTimeSerie, &stat);
    if (me.ObjMap) ModuleMap::KillMap(me.ObjMap, &stat);
    if (me.ObjGeometry) ModuleGeometry::KillGeometry(me.ObjGeometry, &stat);
    if (me.ObjHorizontalMap) ModuleHorizontalMap::KillHorizontalMap(me.ObjHorizontalMap, &stat);
    if (me.ObjHorizontalGrid) ModuleHorizontalGrid::KillHorizontalGrid(me.ObjHorizontalGrid, &stat);
    if (me.ObjBathymetry) ModuleBathymetry::DeassociateObjBathymetry(me.ObjBathymetry, &stat);
    if (me.ObjTime) ModuleTime::KillComputeTime(me.ObjTime, &stat);
    delete soil;
    soil = nullptr;
}

TEST_F(ModuleSoilModel, ConstructionJoinsTheServicesAndTheLastKillReleasesThem) {
    WriteFile("soil.dat", ColumnData());
    // Not continuing: the continuation file named is never opened.
    WriteFile("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nOUT_CONT_SOIL : out.fin\n"
                             "ASCII_SOIL : log.soi\nINI_SOIL : none.fin\n");
    const std::vector<int> before = ServiceUsers();
    int stat = -1;
    // The due time follows the beginning, not the clock's present time.
    ModuleTime::ActualizeCurrentTime(Clock, 30.0f, &stat);
    std::vector<std::string> calls;
    RecordCalls(&calls);
    Start(Soil, Soil, &stat);
    RecordCalls(nullptr);
    ASSERT_EQ(stat, 0);
    ASSERT_NE(Soil, nullptr);
    // The views are held from the property reading to the limits only.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "Write_Lock", "AssociateComputeTime", "GetComputeCurrentTime", "GetComputeTimeLimits",
                         "STARTBATIM", "ConstructHorizontalMap", "ConstructHorizontalGrid", "ConstructGeometry",
                         "ConstructMap", "Initial_Geometry", "GetComputeTimeStep", "GetGeometrySize", "ReadFileName",
                         "ConstructEnterData", "ReadFilesName", "Open_HDF_OutPut_File", "ConstructAsciiOutPut",
                         "Construct_OutPutTime", "Construct_Time_Serie", "SoilOptions", "AllocateVariables",
                         "ReadLockExternalModules", "InicFields", "ComputeMfit", "UpdateCellVolumes",
                         "UpdateDryVolumes", "ThetaOld", "ComputeWaterVolumes", "ComputeHeadCondutivity",
                         "ComputeThetaLimits", "ReadUnLockExternalModules", "New_Geometry", "StartOutputBoxFluxes",
                         "KillEnterData", "Write_Unlock"}));
    int ready = 0;
    Ready(Soil, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_EQ(Soil->Header.Users, 1);
    std::vector<int> joined = before;
    for (int& u : joined) ++u;
    ++joined[0];  // the clock also serves the soil's time series
    EXPECT_EQ(ServiceUsers(), joined);
    EXPECT_FALSE(Soil->External.has_value());
    EXPECT_EQ(Soil->ObjEnterData, nullptr);
    EXPECT_FALSE(Soil->OutPutOn);
    EXPECT_EQ(ModuleTime::TimeMinusTime(Soil->NextCompute, Soil->BeginTime), 100.0);

    // A second holder joins without reading anything.
    std::filesystem::remove("soil.dat");
    SoilHandle second = nullptr;
    stat = -1;
    Start(Soil, second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, Soil);
    EXPECT_EQ(Soil->Header.Users, 2);
    KillSoil(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Soil->Header.Users, 1);

    KillSoil(Soil, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Soil, nullptr);
    EXPECT_EQ(ServiceUsers(), before);
    EXPECT_TRUE(std::filesystem::exists("out.fin"));
    KillSoil(Soil, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleSoilModel, BeforeItsDueTimeTheStepOnlyTakesOverTheHandedFields) {
    WriteFile("soil.dat", ColumnData("ATMOSPHERIC : 1\n"));
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    const Size3D& s = Soil->Size;
    Array2D<float> layer(s.ILB, s.IUB, s.JLB, s.JUB);
    layer.Fill(0.02f);
    Array2D<float> atmosphere(s.ILB, s.IUB, s.JLB, s.JUB);
    atmosphere.Fill(86.4f);
    Array2D<int> points(s.ILB, s.IUB, s.JLB, s.JUB), auxiliary(s.ILB, s.IUB, s.JLB, s.JUB);
    points.Fill(1);
    auxiliary.Fill(3);
    float dt = -1.0f;
    View2DReal8 flux;

    // Before the due time only the handed fields are taken over.
    ModifySoil(Soil, dt, layer, flux, atmosphere, true, points, auxiliary, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(dt, -1.0f);
    EXPECT_TRUE(flux.IsNull());
    EXPECT_EQ(Soil->WaterLayer(1, 1), 0.02f);
    EXPECT_EQ(Soil->AuxiliaryInput2D(1, 1), 3);
    EXPECT_EQ(Soil->CurrentTime.Year, ModuleTime::NullTimeValue);

    // A lent view keeps the instance read-locked: the step answers 7 and
    // takes nothing over.
    View3DReal4 lent;
    GetSoilWaterPercentage(Soil, lent, &stat);
    ASSERT_EQ(stat, 0);
    layer.Fill(0.5f);
    ModifySoil(Soil, dt, layer, flux, atmosphere, true, points, auxiliary, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    EXPECT_EQ(Soil->WaterLayer(1, 1), 0.02f);
    UngetSoil3Dreal4(Soil, lent, &stat);
    EXPECT_EQ(stat, 0);

    // A handed field of other bounds stops before anything is copied.
    Array2D<float> small(1, 1, 1, 1);
    EXPECT_FATAL_REPORT(ModifySoil(Soil, dt, small, flux, atmosphere, true, points, auxiliary, &stat),
                        "Subroutine ModifySoil; Module ModuleSoil. ERR03");
    Soil->Header.WriteLock = false;
}

TEST_F(ModuleSoilModel, ADueStepRunsItsCallsInOrderAndHandsBackItsStepAndFlux) {
    WriteFile("soil.dat", ColumnData());
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    Handed h(Soil->Size);
    std::vector<std::string> calls;
    RecordCalls(&calls);
    EXPECT_FALSE(Modify(Soil, h));  // the clock's first step reaches the due time
    EXPECT_TRUE(calls.empty());
    const double before = Water(*Soil);
    const ModuleTime::DateTime due = Soil->NextCompute;
    View2DReal8 flux;
    float dt = -1.0f;
    ModifySoil(Soil, dt, h.Layer, flux, h.Atmosphere, false, h.Points, h.Auxiliary, &stat);
    EXPECT_EQ(stat, 0);
    RecordCalls(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetSoilComputeFaces3D", "ReadLockExternalModules", "SetAtmosphereFlux",
                                               "AddAtmosphereToRain", "SoilIteration", "ComputeFaceVelocities",
                                               "UpdateCellVolumes", "UpdateDryVolumes", "ComputeWaterFluxes",
                                               "ComputeBoxesWaterFluxes", "ComputeDiffusionFactor", "SoilOutPut",
                                               "ReadUnLockExternalModules", "New_Geometry"}));
    // The change of one step passes at once: the step grows by 1.3.
    EXPECT_FLOAT_EQ(dt, 130.0f);
    EXPECT_EQ(dt, Soil->DT);
    EXPECT_DOUBLE_EQ(ModuleTime::TimeMinusTime(Soil->NextCompute, due), 130.0);
    EXPECT_EQ(flux.Data(), Soil->WaterColumnFlux.Data());
    EXPECT_EQ(flux.GetBounds(), Soil->WaterColumnFlux.GetBounds());
    EXPECT_EQ(Soil->CurrentTime.Year, ModuleTime::NullTimeValue);
    int ready = 0;
    Ready(Soil, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_FALSE(Soil->External.has_value());
    EXPECT_EQ(ServiceReaders(), (std::vector<int>{0, 0, 0, 0, 0}));
    // Water enters at the held top and leaves at the held bottom: the cells
    // between gain what the two ends let through.
    double gained = Water(*Soil) - before;
    double through = 0.0;
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i)
            through += 100.0 * (static_cast<double>(Soil->SurfaceFlux(i, j)) + Soil->BottomFlux(i, j));
    EXPECT_GT(gained, 0.0);
    EXPECT_NEAR(gained, through, 1e-3 * gained);
}

// A water content that is no longer a number ends the run at the step that
// holds it, naming the field, the cell and the time.
TEST_F(ModuleSoilModel, ANonFiniteStateStops) {
    WriteFile("soil.dat", ColumnData());
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    Handed h(Soil->Size);
    EXPECT_FALSE(Modify(Soil, h));
    const Size3D& w = Soil->WorkSize;
    Soil->Theta(2, 1, w.KUB) = std::numeric_limits<float>::quiet_NaN();
    ModuleTime::DateTime now;
    ModuleTime::GetComputeCurrentTime(Clock, now);
    float dt = -1.0f;
    View2DReal8 flux;
    EXPECT_STOP(ModifySoil(Soil, dt, h.Layer, flux, h.Atmosphere, false, h.Points, h.Auxiliary, &stat),
                "Non-finite value of water content in module ModuleSoil at cell (I, J, K) = (2, 1, " +
                    std::to_string(w.KUB) + ") at " + ModuleTime::DateTimeText(now));
    Soil->Header.WriteLock = false;
}

TEST_F(ModuleSoilModel, TheStepStopsOnAClockOrAMapThatRefuses) {
    WriteFile("soil.dat", ColumnData());
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    Handed h(Soil->Size);
    float dt = -1.0f;
    View2DReal8 flux;
    ModuleTime::Write_Lock(Clock);
    EXPECT_FATAL_REPORT(ModifySoil(Soil, dt, h.Layer, flux, h.Atmosphere, false, h.Points, h.Auxiliary, &stat),
                        "Subroutine ModifySoil; Module ModuleSoil. ERR01");
    ModuleTime::Write_Unlock(Clock);
    Soil->Header.WriteLock = false;
    ModuleTime::ActualizeCurrentTime(Clock, ClockStep, &stat);
    // A view of the map held elsewhere: the map refuses the new compute faces.
    ModuleMap::MapView held;
    ModuleMap::GetWaterPoints3D(Map, held, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_FATAL_REPORT(ModifySoil(Soil, dt, h.Layer, flux, h.Atmosphere, false, h.Points, h.Auxiliary, &stat),
                        "Subroutine ModifySoil; Module ModuleSoil. ERR02");
    Soil->Header.WriteLock = false;
    ModuleMap::UngetMap3D(Map, held, &stat);
    EXPECT_EQ(dt, -1.0f);
}

// Each instance keeps its own working state: two instances stepped by turns
// give what each gives alone.
TEST_F(ModuleSoilModel, TwoInstancesSteppedByTurnsGiveWhatEachGivesAlone) {
    // The second instance: a drier top, the explicit update.
    std::string drier = ColumnData("THOMAS : 0\n");
    for (std::size_t at = drier.find("0.2\n"); at != std::string::npos; at = drier.find("0.2\n", at))
        drier.replace(at, 4, "0.18\n");
    WriteFile("a.dat", ColumnData());
    WriteFile("b.dat", drier);
    struct Result {
        std::vector<float> Theta, Head;
        float DT;
        std::string Log;
        bool operator==(const Result&) const = default;
    };
    auto start = [&](const char* name, SoilHandle& soil) {
        WriteFile("nomfich.dat", std::string("ROOT : run\nSOIL_DATA : ") + name + ".dat\nOUT_SOIL : " + name +
                                     ".hdf\nOUT_CONT_SOIL : " + name + ".fin\nASCII_SOIL : " + name + ".soi\n");
        int stat = -1;
        Start(soil, soil, &stat);
        ASSERT_EQ(stat, 0);
    };
    auto finish = [&](const char* name, SoilHandle& soil) {
        Result r{{soil->Theta.begin(), soil->Theta.end()}, {soil->Head.begin(), soil->Head.end()}, soil->DT, ""};
        int stat = -1;
        KillSoil(soil, &stat);
        EXPECT_EQ(stat, 0);
        platform::ReadWholeFile(std::string(name) + ".soi", r.Log);
        return r;
    };
    auto run = [&](std::vector<const char*> names) {
        RestartClock();
        std::vector<SoilHandle> soils(names.size(), nullptr);
        for (std::size_t n = 0; n < names.size(); ++n) start(names[n], soils[n]);
        Handed h(soils[0]->Size);
        for (int tick = 0; tick < 30; ++tick) {
            int stat = -1;
            for (SoilHandle s : soils) {
                float dt = -1.0f;
                View2DReal8 flux;
                ModifySoil(s, dt, h.Layer, flux, h.Atmosphere, false, h.Points, h.Auxiliary, &stat);
                EXPECT_EQ(stat, 0);
            }
            ModuleTime::ActualizeCurrentTime(Clock, ClockStep, &stat);
        }
        std::vector<Result> results;
        for (std::size_t n = 0; n < names.size(); ++n) results.push_back(finish(names[n], soils[n]));
        return results;
    };
    const Result a = run({"a"}).at(0);
    const Result b = run({"b"}).at(0);
    ASSERT_NE(a.Theta, b.Theta);
    const std::vector<Result> both = run({"a", "b"});
    EXPECT_TRUE(both.at(0) == a);
    EXPECT_TRUE(both.at(1) == b);
}

// The coarse infiltration column of the numerics' own check, now built from its
// data file, stepped as the front end steps it and destroyed: the same front
// and the same water taken in (kCoarseFront, kCoarseWater).
TEST_F(ModuleSoilModel, TheCeliaColumnThroughTheModuleGivesTheFrontOfItsNumerics) {
    SetThreadCount(1);
    ScopeExit threads([] { SetThreadCount(0); });
    const float thickness = 1.0f / static_cast<float>(kCoarseLayers);
    BuildServices(BathymetryFile::Regular(1, 1, {1.0f}, 1.0f, 1.0f), CartesianLayers(kCoarseLayers, thickness), 0.001f);
    WriteFile("soil.dat", CeliaData(kCoarseLayers));
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    const Array3D<float> initial = Soil->Theta;
    Handed h(Soil->Size);
    const ModuleTime::DateTime end = ModuleTime::TimePlusSeconds(Soil->BeginTime, kCoarseSpan);
    int steps = 0;
    while (true) {
        ModuleTime::DateTime now;
        ModuleTime::GetComputeCurrentTime(Clock, now, &stat);
        if (!Modify(Soil, h)) continue;
        ++steps;
        for (int k = Soil->WorkSize.KLB; k <= Soil->WorkSize.KUB; ++k)
            ASSERT_TRUE(std::isfinite(Soil->Theta(1, 1, k))) << "step " << steps << " layer " << k;
        if (ModuleTime::TimeGreaterEqual(now, end)) break;
        ASSERT_LT(steps, 200000);
    }
    const int top = Soil->WorkSize.KUB, bottom = Geometry()->KFloorZ(1, 1);
    ASSERT_EQ(top - bottom + 1, kCoarseLayers);
    std::vector<double> depth, head;
    for (int k = top; k >= bottom; --k) {
        depth.push_back(thickness * (top - k + 0.5));
        head.push_back(Soil->Head(1, 1, k));
    }
    double taken = 0.0;
    for (int k = bottom; k < top; ++k)
        taken += (static_cast<double>(Soil->Theta(1, 1, k)) - initial(1, 1, k)) * Soil->CellVolume(1, 1, k);
    const double front = Crossing(depth, head, -5.0);
    EXPECT_NEAR(front, kCoarseFront, 1e-4);
    EXPECT_NEAR(taken, kCoarseWater, 0.001 * kCoarseWater);
    KillSoil(Soil, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Soil, nullptr);
    std::printf("front %.6f m, water %.7f m3, %d steps\n", front, taken, steps);
}

// The continuation file is written once the result file, the log and the box
// fluxes are closed, and before any service is given back: a continuation
// file that cannot be written finds the first closed and the second held.
// A column of 200 layers (equidistant, as a list of 200 thicknesses outgrows
// the data file's line of 1024 characters) constructs and steps; a list of
// layer values longer than that line stops and says why.
TEST_F(ModuleSoilModel, TwoHundredLayersStepAndALayerListBeyondTheLineWidthSaysSo) {
    auto data = [](int layers) {
        std::string values = "INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION :";
        for (int k = 1; k <= layers; ++k) values += k < layers ? " 0.15" : " 0.20";
        return "WATERCOLUMN : 0\nMINIMUM_DT : 0.001\n" +
               SoilProperty("Theta", values + "\n", "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.2\n",
                            "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.15\n") +
               SoilProperty("ThetaR", Constant(0.102f)) + SoilProperty("ThetaS", Constant(0.368f)) +
               SoilProperty("alfa", Constant(3.35f)) + SoilProperty("nfit", Constant(2.0f)) +
               SoilProperty("lfit", Constant(0.5f)) + SoilProperty("CondutivityS", "DEFAULTVALUE : 9.22e-5\n");
    };
    auto layers = [](int n) {
        return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : " + std::to_string(n) +
                           "\nEQUIDISTANT : 1\nDOMAINDEPTH : -99\n");
    };
    BuildServices(BathymetryFile::Regular(1, 1, {1.0f}, 1.0f, 1.0f), layers(200), 0.001f);
    WriteFile("soil.dat", data(200));
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    ASSERT_EQ(Soil->WorkSize.KUB, 200);
    EXPECT_FLOAT_EQ(Soil->Theta(1, 1, 200), 0.2f);
    Handed h(Soil->Size);
    int steps = 0;
    for (int n = 0; n < 100 && steps < 3; ++n) steps += Modify(Soil, h);
    ASSERT_EQ(steps, 3);
    EXPECT_GT(Soil->Theta(1, 1, 199), 0.15f);  // the wet top moves down
    for (int k = 1; k <= 200; ++k) ASSERT_TRUE(std::isfinite(Soil->Theta(1, 1, k))) << k;
    KillSoil(Soil, &stat);
    ASSERT_EQ(Soil, nullptr);

    BuildServices(BathymetryFile::Regular(1, 1, {1.0f}, 1.0f, 1.0f), layers(250), 0.001f);
    WriteFile("soil.dat", data(250));
    Output().Clear();
    EXPECT_STOP(Start(Soil, Soil, &stat), "Subroutine Read_New_Concentration; Module ModuleSoil. ERR20.");
    EXPECT_THAT(Output().Out(), ::testing::HasSubstr("LAYERSCONCENTRATION needs 250 values, one per layer, on one "
                                                     "line of at most 1024 characters."));
    Abandon(Soil);
}

TEST_F(ModuleSoilModel, TheLastKillClosesTheOutputsBeforeTheContinuationFileAndThenReleasesTheServices) {
    WriteFile("boxes.dat", "");
    WriteFile("soil.dat", ColumnData("BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n"));
    WriteFile("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nOUT_CONT_SOIL : gone/out.fin\n"
                             "ASCII_SOIL : log.soi\n");
    const std::vector<int> before = ServiceUsers();
    int stat = -1;
    std::filesystem::create_directory("gone");
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    std::filesystem::remove("gone");  // the folder of the final file goes while the run computes
    ASSERT_EQ(ModuleBoxDif::fake::Live().size(), 1u);
    const std::vector<int> held = ServiceUsers();
    ModuleBoxDif::fake::Calls().clear();
    EXPECT_STOP(KillSoil(Soil, &stat), "Cannot make " + (std::filesystem::current_path() / "gone/out.fin").string() +
                                           ": No such file or directory. No final file is left there; the result "
                                           "files of this run are whole.");
    EXPECT_EQ(Soil->ObjHDF, nullptr);
    EXPECT_FALSE(platform::IsFileOpen("log.soi"));
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(), (std::vector<std::string>{"GetBoxDifStatus", "KillBoxDif"}));
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
    EXPECT_EQ(ServiceUsers(), held);
    EXPECT_EQ(ReadFile("log.soi").substr(0, 2), "YY");
    const std::string sets = CommandOutput("hdp dumpsds -h res.hdf 2>&1");
    EXPECT_NE(sets.find("Variable Name = Bathymetry"), std::string::npos) << sets;

    Abandon(Soil);
    EXPECT_EQ(ServiceUsers(), before);
}

// An iteration log the disk refuses (a link to /dev/full) stops the kill
// naming the log and the system's reason.
TEST_F(ModuleSoilModel, AnIterationLogTheDiskRefusesStopsTheKill) {
    WriteFile("soil.dat", ColumnData());
    WriteFile("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nOUT_CONT_SOIL : out.fin\n"
                             "ASCII_SOIL : log.soi\n");
    std::filesystem::create_symlink("/dev/full", "log.soi");
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_STOP(KillSoil(Soil, &stat), "Cannot write " + (std::filesystem::current_path() / "log.soi").string() +
                                           ": No space left on device. The file holds the lines written before.");
    EXPECT_FALSE(platform::IsFileOpen("log.soi"));
    Abandon(Soil);
}

TEST_F(ModuleSoilModel, EachConstructionStopLeavesTheInstanceInItsCell) {
    WriteFile("soil.dat", ColumnData());
    const std::string m = "; Module ModuleSoil. ";
    ModuleGeometry::GeometryHandle g = Geometry();
    struct Case {
        std::string Text;
        std::function<void()> Provoke, Restore;
        std::string Names = "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nASCII_SOIL : log.soi\n";
    };
    ModuleTime::ComputeTimeHandle clock = Clock;
    const std::vector<Case> cases = {
        {"Subroutine StartSoil" + m + "ERR02", [&] { Clock = nullptr; }, [&] { Clock = clock; }},
        {"Subroutine StartSoil" + m + "ERR03", [&] { clock->Header.WriteLock = true; },
         [&] { clock->Header.WriteLock = false; }},
        {"Subroutine Initial_Geometry" + m + "ERR01", [&] { Map->Header.WriteLock = true; },
         [&] { Map->Header.WriteLock = false; }},
        {"Subroutine Initial_Geometry" + m + "ERR02", [&] { g->ObjBathymetry->Header.WriteLock = true; },
         [&] { g->ObjBathymetry->Header.WriteLock = false; }},
        {"Subroutine Initial_Geometry" + m + "ERR03", [&] { g->Header.WriteLock = true; },
         [&] { g->Header.WriteLock = false; }},
        {"Subroutine StartSoil" + m + "ERR15", [] {}, [] {}, "ROOT : run\nOUT_SOIL : res.hdf\n"},
        {"Subroutine StartSoil" + m + "ERR16", [] {}, [] {}, "ROOT : run\nSOIL_DATA : none.dat\n"},
        // The box service refusing to start, after the geometry is complete.
        {"Subroutine StartOutputBoxFluxes" + m + "ERR06",
         [&] {
             WriteFile("soil.dat", ColumnData("BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : b.hdf\n"));
             ModuleBoxDif::fake::FailWith()["StartBoxDif"] = 1;
         },
         [&] {
             WriteFile("soil.dat", ColumnData());
             ModuleBoxDif::fake::FailWith().clear();
         }},
    };
    WriteFile("boxes.dat", "");
    const std::vector<int> before = ServiceUsers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        WriteFile("nomfich.dat", c.Names);
        c.Provoke();
        int stat = -1;
        if (c.Text.find("StartOutputBoxFluxes") != std::string::npos)
            EXPECT_STOP(Start(Soil, Soil, &stat), c.Text);
        else
            EXPECT_FATAL_REPORT(Start(Soil, Soil, &stat), c.Text);
        c.Restore();
        EXPECT_EQ(stat, -1);
        ASSERT_NE(Soil, nullptr);
        int ready = 0;
        Ready(Soil, ready);
        EXPECT_EQ(ready, WRITE_LOCKED_);
        EXPECT_EQ(Soil->Header.Users, 1);
        Abandon(Soil);
        EXPECT_EQ(ServiceUsers(), before);
    }
}

// Without the data file's key the services have already gained the soil.
TEST_F(ModuleSoilModel, AMissingDataFileKeyStopsAfterTheServicesJoined) {
    WriteFile("nomfich.dat", "ROOT : run\n");
    const std::vector<int> before = ServiceUsers();
    int stat = -1;
    EXPECT_FATAL_REPORT(Start(Soil, Soil, &stat), "Subroutine StartSoil; Module ModuleSoil. ERR15");
    std::vector<int> joined = before;
    for (int& u : joined) ++u;
    EXPECT_EQ(ServiceUsers(), joined);
    EXPECT_EQ(Soil->ObjEnterData, nullptr);
    Abandon(Soil);
}

// New_Geometry, called at the end of every step, stops on a service that refuses.
TEST_F(ModuleSoilModel, TheStepsGeometryStopsOnAServiceThatRefuses) {
    WriteFile("soil.dat", ColumnData());
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    ModuleGeometry::GeometryHandle g = Geometry();
    const std::string m = "Subroutine New_Geometry; Module ModuleSoil. ";
    for (auto [header, label] : std::vector<std::pair<InstanceHeader*, std::string>>{
             {&Map->Header, "ERR01"}, {&g->ObjBathymetry->Header, "ERR02"}, {&g->Header, "ERR03"}}) {
        SCOPED_TRACE(label);
        header->WriteLock = true;
        EXPECT_FATAL_REPORT(New_Geometry(*Soil), m + label);
        header->WriteLock = false;
    }
    EXPECT_EQ(ServiceReaders(), (std::vector<int>{0, 0, 0, 0, 0}));
}

// The series of one location: its columns in order, a line per due time when
// the series are on, none when they are off.
TEST_F(ModuleSoilModel, TheSeriesFilesTakeTheirColumnsInOrderOnlyWhenTheSeriesAreOn) {
    const std::string location = "DT_OUTPUT_TIME : 100\n<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 2\n"
                                 "LOCALIZATION_K : 4\n<EndTimeSerie>\n";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().extension() == ".sru") std::filesystem::remove(entry.path());
        RestartClock();
        WriteFile("soil.dat", ColumnData(location + (on ? "TIME_SERIE : 1\n" : "")));
        int stat = -1;
        Start(Soil, Soil, &stat);
        ASSERT_EQ(stat, 0);
        Handed h(Soil->Size);
        int steps = 0;
        while (steps < 3) steps += Modify(Soil, h) ? 1 : 0;
        KillSoil(Soil, &stat);
        ASSERT_EQ(stat, 0);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().extension() == ".sru") files.push_back(entry.path().string());
        ASSERT_EQ(files.size(), 1u);
        const std::string text = ReadFile(files[0]);
        EXPECT_THAT(text, ::testing::ContainsRegex("Theta +Head +velocityW +Condutivity"));
        const std::size_t begin = text.find("<BeginTimeSerie>"), end = text.find("<EndTimeSerie>");
        ASSERT_NE(begin, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        const std::string lines = text.substr(begin, end - begin);
        // A line for each of the three steps, of the wet top cell: 0.2 and its head of -0.753 m.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), on ? 4 : 1) << lines;
        if (on) { EXPECT_THAT(lines, ::testing::ContainsRegex("0.20000000[0-9]+E\\+000 +-0.7532[0-9]+E\\+000")); }
    }
}

// Output instants every 200 s, steps at 100, 230, 399 and 619 s: an instant at
// the first, second and fourth step. The box budgets go with the instants,
// the box flows with every step, after its iterations.
TEST_F(ModuleSoilModel, EachDueInstantWritesItsGroupAndTheBoxBudgetsGoWithIt) {
    WriteFile("boxes.dat", "");
    for (const bool boxes : {true, false}) {
        SCOPED_TRACE(boxes);
        ModuleBoxDif::fake::Reset();
        RestartClock();
        WriteFile("soil.dat", ColumnData("OUTPUT_TIME : 0 200\n" +
                                         std::string(boxes ? "BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : b.hdf\n" : "")));
        int stat = -1;
        Start(Soil, Soil, &stat);
        ASSERT_EQ(stat, 0);
        Handed h(Soil->Size);
        std::vector<std::string> calls;
        ModuleBoxDif::fake::OnCall() = [&](std::string_view call) { calls.emplace_back(call); };
        RecordCalls(&calls);
        int steps = 0;
        while (steps < 4) steps += Modify(Soil, h) ? 1 : 0;
        RecordCalls(nullptr);
        ModuleBoxDif::fake::OnCall() = nullptr;
        std::vector<std::string> boxCalls;
        std::vector<int> outputs;
        for (const std::string& c : calls)
            if (c.starts_with("ModuleBoxDif::") || c == "SoilIteration" || c == "ComputeBoxesWaterFluxes")
                boxCalls.push_back(c);
        for (const ModuleBoxDif::fake::BoxDifCall& c : ModuleBoxDif::fake::Calls())
            if (c.OutputNumber) outputs.push_back(*c.OutputNumber);
        std::vector<std::string> expected;
        for (int step = 1; step <= 4; ++step) {
            expected.insert(expected.end(), {"SoilIteration", "ComputeBoxesWaterFluxes"});
            if (!boxes) continue;
            expected.push_back("ModuleBoxDif::BoxDif3D");
            if (step != 3) expected.push_back("ModuleBoxDif::BoxDifOutPut");
        }
        EXPECT_EQ(boxCalls, expected);
        EXPECT_EQ(outputs, (boxes ? std::vector<int>{1, 2, 3} : std::vector<int>{}));
        KillSoil(Soil, &stat);
        ASSERT_EQ(stat, 0);
    }
    // The last run's file, as hdp reads it: the groups of an instant in their
    // order with their classes, three instants, and the extents written.
    const std::string groups = CommandOutput("hdp dumpvg res.hdf 2>&1");
    std::vector<std::string> named;
    const std::regex group("\n     name = ([^;\n]+); class = ([^;\n]+);");
    for (auto it = std::sregex_iterator(groups.begin(), groups.end(), group); it != std::sregex_iterator(); ++it)
        named.push_back((*it)[1].str() + " / " + (*it)[2].str());
    ASSERT_GE(named.size(), 18u) << groups;
    EXPECT_EQ(std::vector<std::string>(named.begin(), named.begin() + 18),
              (std::vector<std::string>{"Grid / Auxilary", "Bathymetry / Scalar", "Instant / Instant",
                                        "CenterCellsZ / Auxilary", "TopCellsZ / Auxilary", "CotaCentro / Auxilary",
                                        "POSC3D_ZZ / Auxilary", "Horizontal Velocity / HorizontalVelocity",
                                        "Velocity - X / <Undefined>", "Velocity - Y / <Undefined>",
                                        "Vertical Velocity / VerticalVelocity", "Theta / Scalar", "Head / Scalar",
                                        "LogHead / Scalar", "Condutivity / Scalar", "velocityW / Scalar",
                                        "gradient / Auxilary", "waterlayer / Scalar"}));
    EXPECT_NE(groups.find("name = Instant; class = Instant;\n     number of entries = 3;"), std::string::npos);
    const std::string sets = CommandOutput("hdp dumpsds -h res.hdf 2>&1");
    // The sizes of a data set's three dimensions (J, I, K as the writer orders them).
    auto extents = [&](const std::string& name) {
        std::vector<int> sizes;
        std::size_t at = sets.find("Variable Name = " + name + "\n");
        if (at == std::string::npos) return sizes;
        const std::size_t end = sets.find("Variable Name = ", at + 1);
        const std::regex size("Size = ([0-9]+)");
        const std::string block = sets.substr(at, end - at);
        for (auto it = std::sregex_iterator(block.begin(), block.end(), size); it != std::sregex_iterator(); ++it)
            sizes.push_back(std::stoi((*it)[1].str()));
        return sizes;
    };
    for (const auto& [name, sizes] : std::vector<std::pair<std::string, std::vector<int>>>{
             {"CenterCellsZ_3", {2, 2, 4}}, {"TopCellsZ_3", {2, 2, 6}}, {"CotaCentro_3", {2, 2, 6}},
             {"POSC3D_ZZ_3", {3, 3, 5}}, {"Theta_3", {2, 2, 4}}, {"gradient_3", {2, 2, 5}}})
        EXPECT_EQ(extents(name), sizes) << name;
}

// The box service refusing: the budgets of an instant stop the step, its
// destruction stops the kill once the outputs before it are closed.
TEST_F(ModuleSoilModel, ABoxServiceThatRefusesStopsTheStepOrTheKill) {
    WriteFile("boxes.dat", "");
    WriteFile("soil.dat", ColumnData("OUTPUT_TIME : 0 200\nBOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : b.hdf\n"));
    const std::vector<int> before = ServiceUsers();
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    Handed h(Soil->Size);
    Modify(Soil, h);
    ModuleBoxDif::fake::FailWith()["BoxDifOutPut"] = 1;
    float dt = -1.0f;
    View2DReal8 flux;
    EXPECT_STOP(ModifySoil(Soil, dt, h.Layer, flux, h.Atmosphere, false, h.Points, h.Auxiliary, &stat),
                "Subroutine SoilOutPut; Module ModuleSoil. ERR01");
    ModuleBoxDif::fake::FailWith().clear();
    ReadUnLockExternalModules(*Soil);
    Soil->Header.WriteLock = false;

    ModuleBoxDif::fake::FailWith()["KillBoxDif"] = 1;
    EXPECT_FATAL_REPORT(KillSoil(Soil, &stat), "KillSoil; ModuleSoil. ERR03");
    ModuleBoxDif::fake::FailWith().clear();
    EXPECT_EQ(Soil->ObjHDF, nullptr);
    EXPECT_FALSE(platform::IsFileOpen("log.soi"));
    EXPECT_FALSE(std::filesystem::exists("out.fin"));
    Abandon(Soil);
    EXPECT_EQ(ServiceUsers(), before);
}

// Empty cells of the grid services: each builds its object into the caller's
// cell from the file-name list, and the soil holds that object as its one user.
TEST_F(ModuleSoilModel, EmptyServiceCellsAreBuiltIntoTheCallersCells) {
    WriteFile("bathymetry.dat", BathymetryFile::Regular(2, 2, {1.0f, 1.0f, 1.0f, 1.0f}, 10.0f, 10.0f).Text());
    WriteFile("domain.dat", CartesianLayers(4, 0.25f));
    WriteFile("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nOUT_CONT_SOIL : out.fin\n"
                             "ASCII_SOIL : log.soi\nIN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\n");
    WriteFile("soil.dat", ColumnData());
    ModuleBathymetry::BathymetryHandle b = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle hm = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle hg = nullptr;
    ModuleGeometry::GeometryHandle g = nullptr;
    ModuleMap::MapHandle m = nullptr;
    int stat = -1;
    StartSoil(Soil, Soil, Clock, b, hm, hg, g, m, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_EQ(Soil->ObjBathymetry, b);
    EXPECT_EQ(Soil->ObjHorizontalMap, hm);
    EXPECT_EQ(Soil->ObjHorizontalGrid, hg);
    EXPECT_EQ(Soil->ObjGeometry, g);
    EXPECT_EQ(Soil->ObjMap, m);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Header.Users, 1);
    EXPECT_EQ(Soil->WorkSize.KUB - Soil->WorkSize.KLB + 1, 4);
    KillSoil(Soil, &stat);
    EXPECT_EQ(stat, 0);
}

}  // namespace
}  // namespace tidra::test::soil

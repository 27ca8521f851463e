// The transport of the properties: what the transport step receives, the
// alternating horizontal weights, the box sums and output, and the stops.
#include "WaterPropertiesProcessesFixtures.h"

#include "fakes/ModuleAdvectionDiffusion/AdvectionDiffusionFake.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "fakes/ModuleTurbulence/TurbulenceFake.h"
#include "hydrofile/HydroIntegration.h"
#include "waterproperties/WaterPropertiesProcesses.h"

#include <gtest/gtest.h>

// Runs Advection_Diffusion_Processes on the instance W against recording fakes of the turbulence,
// transport and box modules, and checks what reaches them. The fixture starts the hydrodynamics
// and hangs the three objects on W; Transported then adds properties that are due at the current
// time. A test runs the procedure and reads the recorded calls back, the transport ones through
// Steps, while ExpectAllBack checks that no borrowed array is still held. The fakes keep their
// call lists and failure tables outside W, so SetUp clears them before anything is attached.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;
namespace AF = ModuleAdvectionDiffusion::fake;

// The stop texts come in two wordings and the test supplies the code: FormA("ERR12") ends in
// "Module ModuleWaterProperties. ERR12", FormB("ERR06") in "ModuleWaterProperties - ERR06".
std::string FormA(const std::string& error) {
    return "Subroutine Advection_Diffusion_Processes; Module ModuleWaterProperties. " + error;
}
std::string FormB(const std::string& error) { return "Advection_Diffusion_Processes - ModuleWaterProperties - " + error; }

class ModuleWaterPropertiesTransport : public HydrodynamicProcessesTest {
protected:
    void SetUp() override {
        HydrodynamicProcessesTest::SetUp();
        ModuleTurbulence::fake::Reset();
        ModuleBoxDif::fake::Reset();
        AF::Reset();
        // A fatal failure inside StartHydrodynamic returns from that function alone; the macro
        // leaves SetUp as well, so Attach does not run on a half-started instance.
        ASSERT_NO_FATAL_FAILURE(StartHydrodynamic());
        Attach();
    }
    void TearDown() override {
        // Detach reads its pointers from W, so it has to run before the base takes the instance
        // down.
        Detach();
        HydrodynamicProcessesTest::TearDown();
    }
    // The turbulence, transport and box objects of the instance.
    void Attach() {
        W->ObjTurbulence = ModuleTurbulence::fake::Make(W->Size, 0.5f);
        W->ObjAdvectionDiffusion = AF::Make(W->Size);
        W->ObjBoxDif = new ModuleBoxDif::BoxDifObject;
        W->ObjBoxDif->Header.Users = 1;
        W->BoxFluxOutput = true;
        // The fill of -1 shows later which cells the box sums left unwritten. Detach does not free
        // these arrays, so a second Attach calls Allocate on arrays that are already allocated.
        for (Array3D<double>* f : {&W->BoxFluxX, &W->BoxFluxY, &W->BoxFluxZ, &W->BoxMass})
            f->Allocate(BoundsOf(W->Size), -1.0);
    }
    void Detach() {
        delete W->ObjTurbulence;
        W->ObjTurbulence = nullptr;
        AF::Destroy(W->ObjAdvectionDiffusion);
        delete W->ObjBoxDif;
        W->ObjBoxDif = nullptr;
    }
    // The property is due at once, because NextCompute is the current time, and its horizontal
    // implicit weights start at 1. The test gets a reference and changes single fields through it
    // before running the procedure, also after further properties were added.
    WaterProperty& Transported(std::string_view name, float value) {
        WaterProperty& p = AddProperty(name, value);
        p.AdvectionDiffusion = true;
        p.DTInterval = 60.0f;
        p.NextCompute = W->ActualTime;
        p.AdvDiff.DiffusionHImpExp = 1.0f;
        p.AdvDiff.ImplicitDirection = 1.0f;
        p.AdvDiff.AdvectionHImpExp = 1.0f;
        p.AdvDiff.BoundaryCondition = 1;
        p.BoundaryConcentration.Allocate(BoundsOf(W->Size), 0.0f);
        return p;
    }
    std::vector<AF::AdvectionDiffusionCall> Steps() const {
        std::vector<AF::AdvectionDiffusionCall> steps;
        // The fake serves other operations too, such as GetAdvFlux, so the filter keeps the count
        // of steps apart from the count of calls. The order of the calls is kept, which the tests
        // of several properties rely on.
        for (const auto& c : AF::Calls())
            if (c.Operation == "AdvectionDiffusion") steps.push_back(c);
        return steps;
    }
    // A reader count above 0 means that an array was borrowed from that object and not returned.
    // The counts are those of the objects attached now, so after a new Attach nothing is said of
    // the earlier ones.
    void ExpectAllBack() {
        ExpectNoReaders();
        EXPECT_EQ(W->ObjHydrodynamic->Header.Readers, 0);
        EXPECT_EQ(W->ObjTurbulence->Header.Readers, 0);
        EXPECT_EQ(W->ObjAdvectionDiffusion->Header.Readers, 0);
    }
};

TEST_F(ModuleWaterPropertiesTransport, HandsTheStepItsArgumentsInOrder) {
    WaterProperty& p = Transported("salinity", 35.0f);
    AdvectionDiffusionParameters& a = p.AdvDiff;
    // These seven numbers, counting the interval of 120 below, differ from one another, so two
    // arguments handed over in the wrong order would show in the comparison.
    a.SchmidtNumberH = 2.0f;
    a.SchmidtCoefV = 3.0f;
    a.SchmidtBackgroundV = 4.0f;
    a.AdvectionUpDC = 0.5f;
    a.AdvectionVImpExp = 0.25f;
    a.DiffusionVImpExp = 0.75f;
    a.NullDif = true;
    a.BoundaryCondition = 6;
    a.DecayTime = 9.0f;
    a.NumericStability = true;
    a.BoundaryValues.Allocate(BoundsOf(W->Size), 1.0f);
    p.DTInterval = 120.0f;
    p.BoxTimeSerie = false;
    WaterProperty& later = Transported("temperature", 10.0f);
    // Due 60 seconds later, so this property must be passed over: one step is expected although
    // the list holds two properties.
    later.NextCompute = W->ActualTime + 60;

    Advection_Diffusion_Processes(W);
    const auto steps = Steps();
    ASSERT_EQ(steps.size(), 1u);
    const AF::AdvectionDiffusionCall& c = steps[0];
    EXPECT_EQ(c.Instance, W->ObjAdvectionDiffusion);
    // Comparing addresses and not values proves that the step works on the arrays of the model
    // itself; a copy with equal contents would fail here and in the array checks below.
    EXPECT_EQ(c.Concentration, p.Concentration.Data());
    EXPECT_EQ((std::vector<float>{c.SchmidtNumberH, c.SchmidtCoefV, c.SchmidtBackgroundV, c.AdvectionUpDC, c.DT,
                                  c.AdvectionVImpExp, c.DiffusionVImpExp, c.AdvectionXXImpExp, c.AdvectionYYImpExp,
                                  c.DiffusionHImpExp}),
              (std::vector<float>{2.0f, 3.0f, 4.0f, 0.5f, 120.0f, 0.25f, 0.75f, 1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(c.NullDif);
    const ModuleHydrodynamic::HydrodynamicObject& h = *W->ObjHydrodynamic;
    EXPECT_EQ(c.WaterFluxX, h.WaterFluxX.Data());
    EXPECT_EQ(c.WaterFluxY, h.WaterFluxY.Data());
    EXPECT_EQ(c.WaterFluxZ, h.WaterFluxZ.Data());
    EXPECT_EQ(c.VolumeOld, Geometry().CellVolumeOld.Data());
    EXPECT_EQ(c.Volume, Geometry().CellVolume.Data());
    EXPECT_EQ(c.OpenPoints3D, Map->OpenPoints3D.Data());
    EXPECT_EQ(c.LandPoints3D, Map->LandPoints3D.Data());
    EXPECT_EQ(c.ComputeFacesU3D, Map->ComputeFacesU3D.Data());
    EXPECT_EQ(c.ComputeFacesV3D, Map->ComputeFacesV3D.Data());
    EXPECT_EQ(c.ComputeFacesW3D, Map->ComputeFacesW3D.Data());
    EXPECT_EQ(c.HorizontalViscosity, W->ObjTurbulence->ViscosityH.Data());
    EXPECT_EQ(c.VerticalDiffusivity, W->ObjTurbulence->DiffusivityZ.Data());
    // The flag follows BoxTimeSerie of the property, which is off here, and not BoxFluxOutput of
    // the instance, which Attach switched on. NoBoxWorkWithoutBoxOutput has the two the other way
    // round and expects true.
    EXPECT_EQ(c.CalculateFluxes, false);
    EXPECT_EQ(c.BoundaryReference, p.BoundaryConcentration.Data());
    EXPECT_EQ(c.BoundaryCondition, 6);
    EXPECT_EQ(c.DecayTime, 9.0f);
    EXPECT_EQ(c.NumericStability, true);
    EXPECT_EQ(c.BoundaryValues, a.BoundaryValues.Data());
    ExpectAllBack();
    // Without fixed values the last array is absent.
    a.BoundaryValues.Deallocate();
    // The property is still due, since the procedure does not move NextCompute; a second run at
    // the same time therefore makes a second step.
    Advection_Diffusion_Processes(W);
    EXPECT_EQ(Steps().back().BoundaryValues, nullptr);

    // Nothing due: the turbulence is still asked and given back.
    p.NextCompute = W->ActualTime + 60;
    // Emptied so that the list compared below holds the calls of the third run alone.
    ModuleTurbulence::fake::Calls().clear();
    Advection_Diffusion_Processes(W);
    EXPECT_EQ(ModuleTurbulence::fake::Calls(),
              (std::vector<std::string>{"GetHorizontalViscosity", "GetVerticalDiffusivity", "UngetTurbulence3D",
                                        "UngetTurbulence3D"}));
    EXPECT_EQ(Steps().size(), 2u);
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());
}

TEST_F(ModuleWaterPropertiesTransport, ALongIntervalTakesTheIntegratedHydrodynamics) {
    int stat = -1;
    ModuleHydroIntegration::StartHydroIntegration(W->ObjHydroIntegration, W->ObjHydroIntegration);
    const Size3D& w = Work();
    Array2D<int> boundary(BoundsOf(Size2D{W->Size.ILB, W->Size.IUB, W->Size.JLB, W->Size.JUB}), 0);
    ModuleHydroIntegration::AddHydroIntegrationPeriod(W->ObjHydroIntegration, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB,
                                                      w.KUB, 600.0f, W->ActualTime, 60.0f,
                                                      Array2DView<const int>(boundary), &stat);
    ASSERT_EQ(stat, 0);
    // Runs when the test body is left, also through a failed assertion further down, and so before
    // TearDown takes the instance away.
    ScopeExit kill([this] { ModuleHydroIntegration::KillHydroIntegration(W->ObjHydroIntegration); });
    WaterProperty& p = Transported("salinity", 2.0f);
    // The interval is as long as the integration period added above, 600, while the hydrodynamic
    // step given there is 60.
    p.DTInterval = 600.0f;
    p.HydroIntegration = true;
    Advection_Diffusion_Processes(W);
    const ModuleHydroIntegration::IntegrationPeriod& period = W->ObjHydroIntegration->Periods.front();
    const auto steps = Steps();
    ASSERT_EQ(steps.size(), 1u);
    const AF::AdvectionDiffusionCall& c = steps[0];
    EXPECT_EQ(c.WaterFluxX, period.WaterFluxX.Data());
    EXPECT_EQ(c.WaterFluxZ, period.WaterFluxZ.Data());
    // Fluxes gathered over the whole period belong with the volume at its start, not with the old
    // volume of the last hydrodynamic step.
    EXPECT_EQ(c.VolumeOld, period.StartVolume.Data());
    EXPECT_EQ(c.OpenPoints3D, period.OpenPoints3D.Data());
    EXPECT_EQ(c.ComputeFacesW3D, period.ComputeFacesW3D.Data());
    // The current volumes and land points are always the step's.
    EXPECT_EQ(c.Volume, Geometry().CellVolume.Data());
    EXPECT_EQ(c.LandPoints3D, Map->LandPoints3D.Data());
    EXPECT_EQ(W->ObjHydroIntegration->Header.Readers, 0);
    ExpectAllBack();
}

TEST_F(ModuleWaterPropertiesTransport, ImplicitHorizontalAdvectionAlternatesItsDirection) {
    WaterProperty& alternating = Transported("salinity", 35.0f);
    alternating.AdvDiff.AdvectionHImpExp = 0.0f;
    Transported("temperature", 10.0f).AdvDiff.AdvectionHImpExp = 0.5f;
    // Three runs of two properties give six steps: salinity at places 0, 2 and 4, temperature at
    // 1, 3 and 5.
    for (int n = 0; n < 3; ++n) Advection_Diffusion_Processes(W);
    std::vector<std::pair<float, float>> weights;
    for (const auto& c : Steps()) weights.emplace_back(c.AdvectionXXImpExp, c.AdvectionYYImpExp);
    using W2 = std::pair<float, float>;
    // Salinity, with weight 0, begins at (0, 1), swaps to (1, 0) and swaps back. Temperature, with
    // weight 0.5, gets (1, 1) in the three runs, and its steps in between do not disturb the
    // swapping of salinity.
    EXPECT_EQ(weights, (std::vector<W2>{{0, 1}, {1, 1}, {1, 0}, {1, 1}, {0, 1}, {1, 1}}));
}

TEST_F(ModuleWaterPropertiesTransport, AFatherValuedPropertyWaitsForItsFather) {
    WaterProperty& p = Transported("salinity", 35.0f);
    p.AdvDiff.BoundaryCondition = 5;
    // Boundary condition 5 needs SubModelUpdated. The stop must also leave nothing borrowed, which
    // the next line checks.
    EXPECT_STOP(Advection_Diffusion_Processes(W), FormA("ERR12"));
    ExpectAllBack();
    // The stopped run left the property due, so the same call now goes through; a total of one
    // step shows that the first run had not reached the transport.
    p.SubModelUpdated = true;
    Advection_Diffusion_Processes(W);
    EXPECT_EQ(Steps().size(), 1u);
}

TEST_F(ModuleWaterPropertiesTransport, SumsFluxesAndMassOverTheBoxes) {
    WaterProperty& p = Transported("salinity", 2.0f);
    p.BoxTimeSerie = true;
    Geometry().CellVolume.Fill(10.0);
    ModuleAdvectionDiffusion::AdvectionDiffusionObject& t = *W->ObjAdvectionDiffusion;
    // Advective and diffusive parts are added face by face: 1 + 0.5 = 1.5 in X, 2 + 0.25 = 2.25 in
    // Y and 3 + 0.125 = 3.125 in Z. The numbers are exact in binary, so they can be compared with
    // plain equality. The mass is concentration times volume, 2 * 10 = 20.
    t.AdvFluxX.Fill(1.0), t.DifFluxX.Fill(0.5), t.AdvFluxY.Fill(2.0), t.DifFluxY.Fill(0.25);
    t.AdvFluxZ.Fill(3.0), t.DifFluxZ.Fill(0.125);
    p.OutputOn = true;
    p.OutTime = {W->ActualTime + 60, W->ActualTime + 120};
    // NextOutput counts from 1: the value 1 names the first entry of OutTime, 60 seconds ahead, so
    // the first run has no output to write.
    p.NextOutput = 1;
    Advection_Diffusion_Processes(W);
    EXPECT_EQ(W->BoxFluxX(1, 1, 2), 1.5);
    EXPECT_EQ(W->BoxFluxY(1, 2, 3), 2.25);
    EXPECT_EQ(W->BoxFluxZ(1, 1, 1), 3.125);
    EXPECT_EQ(W->BoxMass(1, 1, 3), 20.0);
    EXPECT_EQ(W->BoxMass(0, 0, 0), -1.0);  // outside the computed domain
    // Before the first output instant: the sums only.
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(), (std::vector<std::string>{"BoxDif3D"}));
    const auto& sums = ModuleBoxDif::fake::Calls()[0];
    EXPECT_EQ(sums.FluxX, W->BoxFluxX.Data());
    EXPECT_EQ(sums.FluxZ, W->BoxFluxZ.Data());
    EXPECT_EQ(sums.Field3D, W->BoxMass.Data());
    EXPECT_EQ(Trim(*sums.Name), "salinity");
    ExpectAllBack();

    // At the instant: the output number of the property, left for its output to move.
    W->ActualTime = W->ActualTime + 60;
    // The test moves the due time itself, as the procedure leaves it where it was.
    p.NextCompute = W->ActualTime;
    Advection_Diffusion_Processes(W);
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(), (std::vector<std::string>{"BoxDif3D", "BoxDif3D", "BoxDifOutPut"}));
    // The call list goes on from the first run: entry 0 is its sum, entry 1 the sum of this run
    // and entry 2 the output.
    EXPECT_EQ(ModuleBoxDif::fake::Calls()[2].OutputNumber, 1);
    EXPECT_EQ(p.NextOutput, 1);
    ExpectAllBack();
}

TEST_F(ModuleWaterPropertiesTransport, NoBoxWorkWithoutBoxOutput) {
    WaterProperty& p = Transported("salinity", 2.0f);
    p.BoxTimeSerie = true;
    W->BoxFluxOutput = false;
    // With box output off the mass array need not exist, so the run must get by without it.
    W->BoxMass.Deallocate();
    Advection_Diffusion_Processes(W);
    // The fluxes are still asked of the transport because BoxTimeSerie is on, but they are not
    // fetched: the transport fake sees the step and nothing else.
    EXPECT_EQ(Steps().back().CalculateFluxes, true);
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());
    EXPECT_EQ(AF::CallNames(), (std::vector<std::string>{"AdvectionDiffusion"}));
}

TEST_F(ModuleWaterPropertiesTransport, OneLayerLeavesTheVerticalBoxFluxes) {
    WaterProperty& p = Transported("salinity", 2.0f);
    p.BoxTimeSerie = true;
    // Bottom and top of the work domain become the same layer, number 3, which leaves no face
    // between two layers.
    W->WorkSize.KLB = W->WorkSize.KUB;
    // A flux of 3 would replace the marker if the vertical sum were made all the same; the X sum,
    // filled alike, shows that the horizontal ones are still made.
    W->ObjAdvectionDiffusion->AdvFluxZ.Fill(3.0);
    W->ObjAdvectionDiffusion->AdvFluxX.Fill(3.0);
    W->BoxFluxZ.Fill(Marker);
    Advection_Diffusion_Processes(W);
    EXPECT_EQ(W->BoxFluxZ(1, 1, 3), Marker);
    EXPECT_EQ(W->BoxFluxX(1, 1, 3), 3.0);
}

TEST_F(ModuleWaterPropertiesTransport, StopsWithEachText) {
    struct Case { std::string Module; std::string Fail; std::string Stop; };
    // A row names the module, the call made to fail and the stop expected. The "lock" rows have no
    // failing call: a write lock on the map or the geometry refuses the borrowing.
    const std::vector<Case> cases{
        {"turbulence", "GetHorizontalViscosity", FormA("ERR01")},
        {"turbulence", "GetVerticalDiffusivity", FormA("ERR02")},
        {"hydro", "GetWaterFluxes", FormB("ERR06")},
        {"lock", "map", FormB("ERR07")},
        {"lock", "geometry", FormB("ERR11")},
        {"transport", "AdvectionDiffusion", FormA("ERR13")},
        {"transport", "GetAdvFlux", FormA("ERR30")},
        {"transport", "GetDifFlux", FormA("ERR31")},
        {"boxes", "BoxDif3D", FormA("ERR36")},
        {"boxes", "BoxDifOutPut", FormA("ERR37")},
        {"transport", "UngetAdvectionDiffusion3Dreal8", FormA("ERR38")},
        {"hydro", "UngetHydrodynamic3Dreal8", FormB("ERR22")},
        {"turbulence", "UngetTurbulence3D", FormA("ERR44")},
    };
    WaterProperty& p = Transported("salinity", 2.0f);
    p.BoxTimeSerie = true;
    p.OutputOn = true;
    // The output instant is now, so BoxDifOutPut is reached within the one run. A run moves
    // neither NextOutput nor NextCompute, so the rows start from the same property.
    p.OutTime = {W->ActualTime};
    p.NextOutput = 1;
    for (const Case& c : cases) {
        // New objects for every row, so that a reader left by a refused release does not reach the
        // next one.
        Detach();
        Attach();
        // The failure tables outlive the objects made by Attach and have to be emptied apart, or
        // the failure of an earlier row would strike first.
        ModuleTurbulence::fake::FailWith().clear();
        driver::FailWith().clear();
        AF::FailWith().clear();
        ModuleBoxDif::fake::FailWith().clear();
        if (c.Module == "turbulence") ModuleTurbulence::fake::FailWith()[c.Fail] = 8;
        if (c.Module == "hydro") driver::FailWith()[c.Fail] = 8;
        if (c.Module == "transport") AF::FailWith()[c.Fail] = 8;
        if (c.Module == "boxes") ModuleBoxDif::fake::FailWith()[c.Fail] = 8;
        Map->Header.WriteLock = c.Fail == "map";
        Geometry().Header.WriteLock = c.Fail == "geometry";
        EXPECT_STOP(Advection_Diffusion_Processes(W), c.Stop);
        Map->Header.WriteLock = false;
        Geometry().Header.WriteLock = false;
        ExpectNoReaders();
        // A refused release keeps its lock.
        InstanceHeader& hydro = W->ObjHydrodynamic->Header;
        EXPECT_EQ(hydro.Readers, c.Fail == "UngetHydrodynamic3Dreal8" ? 1 : 0) << c.Fail;
        // Attach does not remake the hydrodynamic object, so the lock kept by the refused release
        // is taken off by hand before the next row.
        hydro.Readers = 0;
        hydro.ReadLock = false;
    }
}

}  // namespace

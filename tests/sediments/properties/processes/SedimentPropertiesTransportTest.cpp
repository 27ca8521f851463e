// The transport of a dissolved property by the pore water and its mixing by
// diffusion alone, on an instance built from its files, recorded by the fakes
// of the transport, the box output and the sediment hydrodynamics.
#include "SedimentProcessFixture.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleAdvectionDiffusion/AdvectionDiffusionFake.h"
#include "foundation/Text.h"

namespace tidra::test::sediment {
// The tests call the transport and the mixing process directly on a property, without the
// evolution step around them, and read from the fakes which arrays and numbers were handed over.
// Both processes end in the same transport call: the first with water volumes and pore water
// fluxes, the second with dry volumes and zero fluxes. Further tests cover the box integration
// that follows the transport and the stop behind each failing call. Arrays borrowed from the
// hydrodynamics, the map and the transport must be given back on every path, so most tests finish
// by counting readers.
inline namespace TIDRA_FILE_ID {

namespace ADF = ModuleAdvectionDiffusion::fake;
namespace BXF = ModuleBoxDif::fake;

// Both properties are transported, but only ammonia has a box series and output times. Oxygen
// therefore serves the tests in which the box calls would get in the way.
const std::string kProperties =
    std::string(kGridKeys) + "BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n" +
    "<beginsedimentproperty>\nNAME : ammonia\nUNITS : mg/l\nDEFAULTVALUE : 2\nADVECTION_DIFFUSION : 1\n"
    "BOX_TIME_SERIE : 1\nOUTPUT_TIME : 0 3600\n<endsedimentproperty>\n"
    "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 3\nADVECTION_DIFFUSION : 1\n"
    "<endsedimentproperty>\n";

// The fake transport's flux arrays are filled once in SetUp with a different constant each, so a
// sum reveals which arrays went into it.
class ModuleSedimentPropertiesTransport : public SedimentProcessFixture {
protected:
    // The box file must exist before Construct, since the property file names it; the assertion on
    // BoxFluxesOn confirms that it was taken up. Records are cleared last, so that only calls of
    // the test body remain.
    void SetUp() override {
        SedimentProcessFixture::SetUp();
        ADF::Reset();
        WriteFile("boxes.dat", "boxes\n");
        Construct(kProperties);
        ASSERT_NE(Instance, nullptr);
        ASSERT_TRUE(Me().BoxFluxesOn);
        Now = Clock->CurrentTime;
        // The processes are called without a host step that would set this time, so it is set
        // here.
        Me().ActualTime = Now;
        // The transport's face fluxes of a step: advective 1, diffusive 2 (X),
        // 3 and 4 (Y), 5 and 6 (Z).
        double v = 0.0;
        ModuleAdvectionDiffusion::AdvectionDiffusionObject& t = *Me().ObjAdvectionDiffusion;
        for (Array3D<double>* f : {&t.AdvFluxX, &t.DifFluxX, &t.AdvFluxY, &t.DifFluxY, &t.AdvFluxZ, &t.DifFluxZ})
            f->Allocate(BoundsOf(Me().Size), v += 1.0);
        // A uniform flux other than zero makes each face that the transport closes stand out.
        SHF::Arrays().WaterFluxZ.Fill(1.0);
        ADF::Calls().clear();
        BXF::Calls().clear();
        SHF::Calls().clear();
    }
    void TearDown() override {
        ADF::Reset();
        SedimentProcessFixture::TearDown();
    }
    SedimentProperty& Ammonia() { return *Me().FirstProperty; }
    SedimentProperty& Oxygen() { return *Me().LastProperty; }
    void Transport(SedimentProperty& p) { Advection_Diffusion_Processes(Instance, p); }
    void Mix(SedimentProperty& p) { Bioturbation_Processes(Instance, p); }
    // Valid only after a step has run, because back() on an empty list is undefined.
    const ADF::AdvectionDiffusionCall& Step() const { return ADF::Calls().back(); }
    // The horizontal advection weights of each transport step so far.
    std::vector<std::pair<float, float>> Weights() const {
        std::vector<std::pair<float, float>> w;
        for (const auto& c : ADF::Calls())
            if (c.Operation == "AdvectionDiffusion") w.emplace_back(c.AdvectionXXImpExp, c.AdvectionYYImpExp);
        return w;
    }
    // A reader count above zero means that a borrowed array was not given back, and its owner
    // would then refuse to be changed. The hydrodynamics, the map and the transport are all
    // checked.
    void ExpectNoLockLeft() {
        EXPECT_EQ(Front().Readers, 0);
        EXPECT_EQ(Me().ObjMap->Header.Readers, 0);
        EXPECT_EQ(Me().ObjAdvectionDiffusion->Header.Readers, 0);
    }
    DateTime Now;
};

TEST_F(ModuleSedimentPropertiesTransport, TheStepReceivesItsValuesInOrder) {
    AdvectionDiffusionParameters& a = Oxygen().AdvDiffParameters;
    // Most values differ from each other, so that two swapped arguments show up. The horizontal
    // advection weight is 1 to keep both directions at 1, since a weight of 0 would make them
    // alternate.
    a = AdvectionDiffusionParameters{.DecayTime = 3.0f, .BoundaryCondition = 4, .SchmidtNumberH = 1.5f,
                                     .SchmidtCoefV = 2.5f, .SchmidtBackgroundV = 3.5f, .AdvectionUpDC = 0.25f,
                                     .AdvectionVImpExp = 0.75f, .DiffusionVImpExp = 0.5f, .AdvectionHImpExp = 1.0f,
                                     .DiffusionHImpExp = 1.0f, .ImplicitDirection = 1.0f, .NullDif = true,
                                     .NumericStability = true};
    // The expected DT of 1200 below comes from the property's own interval.
    Oxygen().DTInterval = 1200.0f;
    Transport(Oxygen());
    const auto& c = Step();
    ModuleMap::MapInstance& map = *Me().ObjMap;
    const SHF::LentArrays& lent = SHF::Arrays();
    EXPECT_EQ(c.Instance, Me().ObjAdvectionDiffusion);
    EXPECT_EQ(c.Concentration, Oxygen().Concentration.Data());
    // Comparing whole lists checks the order of the numbers at once and prints all of them when
    // one differs.
    EXPECT_EQ(std::vector<float>({c.SchmidtNumberH, c.SchmidtCoefV, c.SchmidtBackgroundV, c.AdvectionUpDC, c.DT,
                                  c.AdvectionVImpExp, c.DiffusionVImpExp, c.AdvectionXXImpExp, c.AdvectionYYImpExp,
                                  c.DiffusionHImpExp}),
              std::vector<float>({1.5f, 2.5f, 3.5f, 0.25f, 1200.0f, 0.75f, 0.5f, 1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(c.NullDif);
    // Equal addresses show that the lent arrays are passed on without a copy; only the vertical
    // flux differs.
    EXPECT_EQ(c.WaterFluxX, lent.WaterFluxX.Data());
    EXPECT_EQ(c.WaterFluxY, lent.WaterFluxY.Data());
    EXPECT_EQ(c.WaterFluxZ, Me().WaterFluxZ.Data());  // the instance's copy
    EXPECT_EQ(c.VolumeOld, lent.WaterVolumeOld.Data());
    EXPECT_EQ(c.Volume, lent.WaterVolume.Data());
    EXPECT_EQ(c.OpenPoints3D, map.OpenPoints3D.Data());
    EXPECT_EQ(c.LandPoints3D, map.LandPoints3D.Data());
    EXPECT_EQ(c.ComputeFacesU3D, map.ComputeFacesU3D.Data());
    EXPECT_EQ(c.ComputeFacesV3D, map.ComputeFacesV3D.Data());
    EXPECT_EQ(c.ComputeFacesW3D, map.ComputeFacesW3D.Data());
    EXPECT_EQ(c.HorizontalViscosity, Oxygen().DiffusivityH.Data());
    EXPECT_EQ(c.VerticalDiffusivity, Oxygen().DiffusivityV.Data());
    EXPECT_EQ(c.CalculateFluxes, std::optional<bool>(true));
    // The transport gives no reference field, while the mixing step passes the property's boundary
    // concentration.
    EXPECT_EQ(c.BoundaryReference, nullptr);
    EXPECT_EQ(c.BoundaryCondition, std::optional<int>(4));
    EXPECT_EQ(c.DecayTime, std::optional<float>(3.0f));
    EXPECT_EQ(c.NumericStability, std::optional<bool>(true));
    EXPECT_EQ(c.BoundaryValues, nullptr);
    // No box fluxes for a property without its box series.
    EXPECT_TRUE(BXF::Calls().empty());
    ExpectNoLockLeft();
}

TEST_F(ModuleSedimentPropertiesTransport, NoFlowThroughTheTopOfAWaterColumnInTheCopyOnly) {
    Transport(Oxygen());
    const Size3D& s = Me().Size;
    const Size3D& w = Me().WorkSize;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                // Face KUB + 1 lies on top of layer KUB, so the water mask is read at KUB. The
                // range tests come first and keep the mask from being read on the rim.
                const bool top = k == w.KUB + 1 && i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB &&
                                 Me().ObjMap->WaterPoints3D(i, j, w.KUB) == 1;
                EXPECT_EQ(Me().WaterFluxZ(i, j, k), top ? 0.0 : 1.0) << i << "," << j << "," << k;
                // The lent array belongs to the hydrodynamics and must keep its 1 even where the
                // copy is set to 0.
                EXPECT_EQ(SHF::Arrays().WaterFluxZ(i, j, k), 1.0);
            }
    // The land column keeps its flux.
    ASSERT_NE(Me().ObjMap->WaterPoints3D(2, 3, w.KUB), 1);
    EXPECT_EQ(Me().WaterFluxZ(2, 3, w.KUB + 1), 1.0);
}

// A weight of 0 makes one horizontal direction implicit per step. Direction 1 gives the weights
// (0, 1) and turns to 2, direction 2 gives (1, 0) and turns back to 1. Transport and mixing share
// this one counter, so each continues where the other stopped.
TEST_F(ModuleSedimentPropertiesTransport, ImplicitAdvectionAlternatesWithTheMixingStep) {
    AdvectionDiffusionParameters& a = Oxygen().AdvDiffParameters;
    a.AdvectionHImpExp = 0.0f;
    a.ImplicitDirection = 1.0f;
    Transport(Oxygen());
    EXPECT_EQ(a.ImplicitDirection, 2.0f);
    Mix(Oxygen());
    EXPECT_EQ(a.ImplicitDirection, 1.0f);
    Transport(Oxygen());
    // With a weight other than 0 both directions get 1, not 0.5, and the direction stays at the 2
    // left by the transport before.
    a.AdvectionHImpExp = 0.5f;
    Transport(Oxygen());
    Mix(Oxygen());
    EXPECT_EQ(a.ImplicitDirection, 2.0f);
    using W = std::pair<float, float>;
    EXPECT_EQ(Weights(), (std::vector<W>{{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}));
}

TEST_F(ModuleSedimentPropertiesTransport, BoundaryCodeFiveStopsAndTheOthersPass) {
    for (int code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        Oxygen().AdvDiffParameters.BoundaryCondition = code;
        // Both processes refuse code 5, each with its own text, and the locks are checked after
        // these stops just as after a normal step.
        if (code == 5) {
            EXPECT_STOP(Transport(Oxygen()), "Advection_Diffusion_Processes - ModuleSedimentProperties - ERR07");
            EXPECT_STOP(Mix(Oxygen()), "Subroutine Bioturbation_Processes; ModuleSedimentProperties. ERR05");
        } else {
            Transport(Oxygen());
            Mix(Oxygen());
        }
        ExpectNoLockLeft();
    }
}

// The transport still borrows the water volumes and gives both back when the property is not
// transported, whereas the mixing does not touch the hydrodynamics at all.
TEST_F(ModuleSedimentPropertiesTransport, WithoutTransportOnlyTheMasksAndVolumesComeAndGo) {
    Oxygen().AdvectionDiffusion = false;
    // A copy of the values is taken, because the process is given the property itself and could
    // change it in place.
    const std::vector<float> before(Oxygen().Concentration.begin(), Oxygen().Concentration.end());
    Transport(Oxygen());
    EXPECT_EQ(SHF::CallNames(), (std::vector<std::string>{"GetSedimentWaterVolume", "UngetSedHydrodynamic3Dreal8",
                                                          "UngetSedHydrodynamic3Dreal8"}));
    // Cleared between the two processes, so that the empty list below speaks for the mixing alone.
    SHF::Calls().clear();
    Mix(Oxygen());
    EXPECT_TRUE(SHF::Calls().empty());
    EXPECT_TRUE(ADF::Calls().empty());
    EXPECT_EQ(std::vector<float>(Oxygen().Concentration.begin(), Oxygen().Concentration.end()), before);
    ExpectNoLockLeft();
}

TEST_F(ModuleSedimentPropertiesTransport, BoxFluxesNeedBothSwitches) {
    // A uniform 4 makes the expected mass of a cell 4 times its water volume.
    Ammonia().Concentration.Fill(4.0f);
    const struct {
        bool Instance, Property, Box;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Instance) + std::to_string(c.Property));
        Me().BoxFluxesOn = c.Instance;
        Ammonia().BoxTimeSerie = c.Property;
        // No mass can be negative, so a -1 still there afterwards shows that the box part did not
        // run.
        Me().CellMass.Fill(-1.0);
        BXF::Calls().clear();
        Transport(Ammonia());
        EXPECT_EQ(BXF::Calls().empty(), !c.Box);
        EXPECT_EQ(Me().CellMass(1, 1, 1), c.Box ? 4.0 * SHF::Arrays().WaterVolume(1, 1, 1) : -1.0);
    }
    // Advective plus diffusive over all of Size; the mass over the rim too.
    const Size3D& s = Me().Size;
    // The last case has both switches on, so these are its results: 1 + 2, 3 + 4 and 5 + 6. The
    // corners of Size show that the sums also cover the rim.
    EXPECT_EQ(Me().BoxFluxX(s.ILB, s.JLB, s.KLB), 3.0);
    EXPECT_EQ(Me().BoxFluxY(s.IUB, s.JUB, s.KUB), 7.0);
    EXPECT_EQ(Me().BoxFluxZ(1, 1, 1), 11.0);
    EXPECT_EQ(Me().CellMass(s.IUB, s.JUB, s.KUB), 4.0 * SHF::Arrays().WaterVolume(s.IUB, s.JUB, s.KUB));
    const auto& box = BXF::Calls();
    // Asserted rather than expected, because the lines below index both entries.
    ASSERT_EQ(BXF::CallNames(), (std::vector<std::string>{"BoxDif3D", "BoxDifOutPut"}));
    EXPECT_EQ(*box[0].Name, "Sed_ammonia");
    EXPECT_EQ(box[0].FluxX, Me().BoxFluxX.Data());
    EXPECT_EQ(box[0].Field3D, Me().CellMass.Data());
    // The output is written under the number of the instant that is due, and the transport leaves
    // that number as it is.
    EXPECT_EQ(*box[1].OutputNumber, Ammonia().NextOutPut);
    // Before the next output instant and once they are spent: no box output.
    for (int next : {2, 3}) {
        Ammonia().NextOutPut = next;
        BXF::Calls().clear();
        Transport(Ammonia());
        EXPECT_EQ(BXF::CallNames(), (std::vector<std::string>{"BoxDif3D"}));
    }
    ExpectNoLockLeft();
}

// Ammonia is used because only a property with a box series passes through every call that can
// fail. The locks are checked after the stops as well.
TEST_F(ModuleSedimentPropertiesTransport, EveryFailureStopsWithItsText) {
    const auto ammonia = [&] { Transport(Ammonia()); };
    const auto text = [](const std::string& n) { return "Advection_Diffusion_Processes - ModuleSedimentProperties - ERR" + n; };
    FailFront(ammonia, "GetSedimentWaterVolume", 0, text("01"));
    FailFront(ammonia, "GetWaterFluxes", 0, text("06"));
    // The number passed to FailFront counts the calls of that name from 0. A transported property
    // makes five give-backs to the hydrodynamics, and each has its own error number, so a stop
    // tells which one was refused.
    FailFront(ammonia, "UngetSedHydrodynamic3Dreal8", 0, text("19"));
    FailFront(ammonia, "UngetSedHydrodynamic3Dreal8", 1, text("20"));
    FailFront(ammonia, "UngetSedHydrodynamic3Dreal8", 2, text("21"));
    FailFront(ammonia, "UngetSedHydrodynamic3Dreal8", 3, text("27"));
    FailFront(ammonia, "UngetSedHydrodynamic3Dreal8", 4, text("28"));
    const struct {
        std::string Operation;
        int Status;
        std::string Stop;
    } transport[] = {
        {"AdvectionDiffusion", 8, text("08")},
        {"GetAdvFlux", ModuleAdvectionDiffusion::FLUX_TIME_ERR_, text("09")},
        {"GetDifFlux", 1, text("10")},
        {"UngetAdvectionDiffusion3Dreal8", 1, "Subroutine Advection_Diffusion_Processes; ModuleSedimentProperties. ERR13"},
    };
    for (const auto& c : transport) {
        SCOPED_TRACE(c.Stop);
        // The scripted status is removed right after the stop, so that each case fails at one
        // place only.
        ADF::FailWith()[c.Operation] = c.Status;
        EXPECT_STOP(ammonia(), c.Stop);
        ADF::FailWith().clear();
        // A give-back the transport refuses leaves its lock there.
        if (c.Operation.starts_with("Unget")) tidra::Read_Unlock(Me().ObjAdvectionDiffusion->Header, ModuleAdvectionDiffusion::AdvectionDiffusionLocks());
        ExpectNoLockLeft();
    }
    // BoxDifOutPut is reached only while an output instant is due. Failed attempts do not advance
    // NextOutPut, so it still is.
    for (const auto& [operation, stop] :
         {std::pair<std::string, std::string>{"BoxDif3D", "11"}, {"BoxDifOutPut", "12"}}) {
        BXF::FailWith()[operation] = 1;
        EXPECT_STOP(ammonia(), text(stop));
        BXF::FailWith().clear();
    }
    // Fluxes lent empty, as with no sediment model.
    Me().ObjSedimentHydrodynamic->HydroModel = ModuleSedimentHydrodynamic::TIDRA2D_MODEL_;
    EXPECT_STOP(ammonia(), text("01"));
    // Put back before the map is locked, so that the next stop can only come from the map.
    Me().ObjSedimentHydrodynamic->HydroModel = ModuleSedimentHydrodynamic::SOIL_MODEL_;
    Me().ObjMap->Header.WriteLock = true;
    EXPECT_STOP(ammonia(), text("02"));
    Me().ObjMap->Header.WriteLock = false;
    ExpectNoLockLeft();
}

using ModuleSedimentPropertiesBioturbation = ModuleSedimentPropertiesTransport;

// Mixing moves a property by diffusion alone, so one array of zeros serves as the water flux in
// all three directions.
TEST_F(ModuleSedimentPropertiesBioturbation, DiffusionOverTheDryVolumesWithNoFlowAndTheBoundaryField) {
    Ammonia().AdvDiffParameters.BoundaryCondition = 3;
    Mix(Ammonia());
    const auto& c = Step();
    EXPECT_EQ(c.Operation, "AdvectionDiffusion");
    // The volumes are those of the dry sediment, old and current, where the transport takes the
    // water volumes.
    EXPECT_EQ(c.VolumeOld, SHF::Arrays().DryVolumeOld.Data());
    EXPECT_EQ(c.Volume, SHF::Arrays().DryVolume.Data());
    EXPECT_EQ(c.WaterFluxX, Me().ZeroFluxes.Data());
    EXPECT_EQ(c.WaterFluxY, Me().ZeroFluxes.Data());
    EXPECT_EQ(c.WaterFluxZ, Me().ZeroFluxes.Data());
    EXPECT_TRUE(std::all_of(Me().ZeroFluxes.begin(), Me().ZeroFluxes.end(), [](double v) { return v == 0.0; }));
    // The zeros must span the whole of Size, since the transport receives them in place of full
    // flux fields.
    EXPECT_EQ(Me().ZeroFluxes.GetBounds(), BoundsOf(Me().Size));
    EXPECT_EQ(c.BoundaryReference, Ammonia().BoundaryConcentration.Data());
    EXPECT_EQ(c.BoundaryCondition, std::optional<int>(3));
    EXPECT_EQ(c.CalculateFluxes, std::optional<bool>(true));
    // Never box output; no water points borrowed.
    EXPECT_TRUE(BXF::Calls().empty());
    for (const std::string& name : SHF::CallNames()) EXPECT_NE(name, "GetSedimentWaterVolume");
    // The locks are counted before the failures begin, so a borrow left over from the normal step
    // is not mistaken for one left by a stop.
    ExpectNoLockLeft();

    const auto mix = [&] { Mix(Ammonia()); };
    // Mixing needs fewer borrows than the transport: one call lends the dry volumes, and two
    // give-backs return them, each with its own error number.
    FailFront(mix, "GetDrySedimentVolume", 0, "Bioturbation_Processes - ModuleSedimentProperties - ERR04");
    FailFront(mix, "UngetSedHydrodynamic3Dreal8", 0, "Bioturbation_Processes - ModuleSedimentProperties - ERR13");
    FailFront(mix, "UngetSedHydrodynamic3Dreal8", 1, "Bioturbation_Processes - ModuleSedimentProperties - ERR14");
    ADF::FailWith()["AdvectionDiffusion"] = 1;
    EXPECT_STOP(mix(), "Bioturbation_Processes -  ModuleSedimentProperties. ERR07");
    ADF::FailWith().clear();
    // The map refuses its masks while its write flag is up, and the mixing must stop there without
    // keeping anything borrowed.
    Me().ObjMap->Header.WriteLock = true;
    EXPECT_STOP(mix(), "Bioturbation_Processes - ModuleSedimentProperties - ERR01");
    Me().ObjMap->Header.WriteLock = false;
    ExpectNoLockLeft();
}

}  // namespace
}  // namespace tidra::test::sediment

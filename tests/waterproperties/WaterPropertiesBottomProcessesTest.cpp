// The bottom fluxes with the benthic model and the bottom output, and the
// settling with the deposition of the dissolved properties.
#include "WaterPropertiesProcessesFixtures.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleFreeVerticalMovement/FreeVerticalMovementFake.h"
#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "foundation/Allocate.h"
#include "waterproperties/WaterPropertiesProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>

// Runs Bottom_Processes and FreeVerticalMovements_Processes on an instance whose hydrodynamic,
// bottom and settling partners are fakes that record their calls. A shared fixture builds those
// partners and hangs them on the instance; two fixtures derived from it add the benthic and the
// settling set-up. A test adds properties, runs one process, then reads back the recorded
// arguments, the order of the calls and the read locks. The failure tables let one thing go wrong
// at a time and compare the stop text and the printed lines. The fakes keep their records and
// planned failures outside the instance, so the loops reset them between cases.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;
namespace FV = ModuleFreeVerticalMovement;

// The instance with a hydrodynamic state, a bottom and a settling object of
// the recording fakes.
class BottomProcessesTest : public HydrodynamicProcessesTest {
protected:
    // The fakes are reset before objects are made from them, and the journal is cleared last, so
    // that calls made while starting up do not show in Hydro(). A fatal failure inside
    // StartHydrodynamic would by itself just leave that helper; the ASSERT around it ends the
    // set-up as well.
    void SetUp() override {
        HydrodynamicProcessesTest::SetUp();
        ModuleBottom::fake::Reset();
        FV::fake::Reset();
        ClearCallSequence();
        ASSERT_NO_FATAL_FAILURE(StartHydrodynamic());
        W->ObjBottom = new ModuleBottom::BottomObject;
        W->ObjBottom->Header.Users = 1;
        W->ObjFreeVerticalMovement = FV::fake::Make();
        driver::Journal().clear();
    }
    // The bottom and settling objects belong to the fixture, not to the instance. They go first
    // because they are reached through W, which the base TearDown still needs.
    void TearDown() override {
        FV::fake::Destroy(W->ObjFreeVerticalMovement);
        delete W->ObjBottom;
        W->ObjBottom = nullptr;
        HydrodynamicProcessesTest::TearDown();
    }
    // A fresh instance on the same map, hydrodynamic state, bottom and settling.
    void Fresh() {
        // The three pointers must be read before Renew, which replaces W. The objects themselves
        // are carried over, not copied, so TearDown still has one of each to free.
        ModuleHydrodynamic::HydrodynamicObject* hydro = W->ObjHydrodynamic;
        ModuleBottom::BottomObject* bottom = W->ObjBottom;
        FV::FreeVerticalMovementObject* settling = W->ObjFreeVerticalMovement;
        Renew();
        W->ObjHydrodynamic = hydro;
        W->ObjBottom = bottom;
        W->ObjFreeVerticalMovement = settling;
    }
    // A property due now (interval 100 s), or next due a step later.
    WaterProperty& Due(std::string_view name, float value = 1.0f, bool due = true) {
        // Returns a reference to the property in the instance, so a test can go on changing it. A
        // NextCompute equal to ActualTime counts as due.
        WaterProperty& p = AddProperty(name, value);
        p.DTInterval = 100.0f;
        p.NextCompute = due ? W->ActualTime : W->ActualTime + 100.0f;
        return p;
    }
    // Every lender has its read locks back; after a stop the hydrodynamic
    // state's are dropped for the next case.
    void ExpectAllBack() {
        ExpectNoReaders();
        EXPECT_EQ(W->ObjHydrodynamic->Header.Readers, 0);
    }
    // A stop leaves the process before its releases, so the hydrodynamic fields it had borrowed
    // are still counted as read. Without this reset the count would carry over into the next case,
    // since Fresh keeps the same hydrodynamic object.
    void ResetHydroLocks() {
        W->ObjHydrodynamic->Header.Readers = 0;
        W->ObjHydrodynamic->Header.ReadLock = false;
    }
    // StepCalls leaves out the queries that Calls also records, such as GetBottomOptions, so these
    // names show just the order of the working steps.
    std::vector<std::string> StepNames() const {
        std::vector<std::string> names;
        for (const auto& c : ModuleBottom::fake::StepCalls()) names.push_back(c.Operation);
        return names;
    }
    // The journal's names without the instance numbers.
    static std::vector<std::string> Hydro() {
        // An entry such as "GetChezy#1" becomes "GetChezy". An entry without '#' is kept whole,
        // because find then gives npos and substr runs to the end.
        std::vector<std::string> names;
        for (const std::string& e : driver::Journal()) names.push_back(e.substr(0, e.find('#')));
        return names;
    }
};

// ---------------------------------------------------------------------------
// Bottom fluxes, benthic model, bottom output.

class ModuleWaterPropertiesBottom : public BottomProcessesTest {
protected:
    // The benthic model with its options; every property it may ask for, and
    // the water-quality coupling at its own interval and instant.
    void Benthic(bool nitrogen, bool phosphorus) {
        // The coupling's 3600 s and its instant 1800 s ahead differ from the 100 s of the
        // properties, so a test can tell whose interval and instant reached the bottom.
        ModuleBottom::BottomObject& b = *W->ObjBottom;
        b.BenthicModel = true;
        b.Nitrogen = nitrogen;
        b.Phosphorus = phosphorus;
        W->Coupling.WaterQuality.Yes = true;
        W->Coupling.WaterQuality.DTInterval = 3600.0f;
        W->Coupling.WaterQuality.NextCompute = W->ActualTime + 1800.0f;
    }
    // The default empty name matches none of the nine, so all are added. They are added as not
    // due, which keeps BottomFluxes_Effect out of the recorded steps.
    void AddBenthicProperties(std::string_view without = "") {
        for (std::string_view name : {"temperature", "oxygen", "nitrate", "ammonia",
                                      "dissolved non-refractory organic nitrogen", "particulate organic nitrogen",
                                      "inorganic phosphorus", "dissolved non-refractory organic phosphorus",
                                      "particulate organic phosphorus"})
            if (name != without) Due(name, 1.0f, false);
    }
    // Callers dereference the result at once, so ask just for names that were added before.
    WaterProperty* Named(std::string_view name) {
        WaterProperty* p = nullptr;
        Search_Property(W, p, name);
        return p;
    }
};

TEST_F(ModuleWaterPropertiesBottom, DuePropertiesTakeTheBottomFluxesThenTheOutput) {
    // Four properties cover the choice: two are due with bottom fluxes, ammonia has the fluxes but
    // is not due, and salinity is due without them.
    WaterProperty& first = Due("cohesive sediment");
    first.BottomFluxes = true;
    first.ID.IsCoef = 0.25f;
    Due("ammonia", 1.0f, false).BottomFluxes = true;  // not due
    Due("salinity");                                   // no bottom fluxes
    WaterProperty& last = Due("oxygen");
    last.BottomFluxes = true;
    Bottom_Processes(W);

    // Two flux steps for the two chosen properties, in the order they were added, then a single
    // output for the whole call.
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"BottomFluxes_Effect", "BottomFluxes_Effect", "BottomOutPut"}));
    const auto& calls = ModuleBottom::fake::StepCalls();
    const ModuleHydrodynamic::HydrodynamicObject& h = *W->ObjHydrodynamic;
    // The first call is the cohesive sediment's. Comparing addresses proves that the bottom works
    // on the instance's and the hydrodynamic state's own fields and not on copies.
    const auto& c = calls[0];
    EXPECT_EQ(c.Instance, W->ObjBottom);
    EXPECT_EQ(c.Concentration, first.Concentration.Data());
    EXPECT_EQ(c.DT, 100.0f);
    EXPECT_EQ(c.PropertyName, first.ID.Name);
    EXPECT_EQ(c.ISCoef, 0.25f);
    EXPECT_EQ(c.VelocityU, h.VelocityU.Data());
    EXPECT_EQ(c.VelocityV, h.VelocityV.Data());
    EXPECT_EQ(c.Chezy, h.ChezyZ.Data());
    EXPECT_EQ(c.Density, W->Density.Data());
    EXPECT_EQ(calls[1].Concentration, last.Concentration.Data());
    // Without the benthic model its options are asked and nothing more.
    EXPECT_EQ(ModuleBottom::fake::Calls()[2], "GetBottomOptions");
    // Chezy and the velocities are borrowed once, however many properties use them. One
    // GetHorizontalVelocity lends both U and V, hence one 2D release for Chezy and two 3D
    // releases.
    EXPECT_EQ(Hydro(), (std::vector<std::string>{"GetChezy", "GetHorizontalVelocity", "UngetHydrodynamic2Dreal4",
                                                 "UngetHydrodynamic3Dreal4", "UngetHydrodynamic3Dreal4"}));
    ExpectAllBack();
}

TEST_F(ModuleWaterPropertiesBottom, BenthicStepRunsAtTheWaterQualityInstantWithItsOptionsGroups) {
    struct Case { bool Nitrogen; bool Phosphorus; };
    // Nitrogen alone, phosphorus alone and both. The fourth combination, neither, is a stop and
    // stands in the next test as ERR024.
    for (const Case& k : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        Fresh();
        ModuleBottom::fake::Reset();
        Benthic(k.Nitrogen, k.Phosphorus);
        AddBenthicProperties();
        // Oxygen gets a minimum and an interval of its own, so that 200 s in the call can come
        // neither from the coupling (3600 s) nor from the other properties (100 s).
        WaterProperty& oxygen = *Named("oxygen");
        oxygen.MinValue = 0.5f;
        oxygen.DTInterval = 200.0f;
        Bottom_Processes(W);

        // The benthic step is called although the coupling's instant lies 1800 s ahead; the
        // instant goes along as an argument. No property is due, so no flux step comes before it.
        EXPECT_EQ(StepNames(), (std::vector<std::string>{"ModifyBenthicModel", "BottomOutPut"}));
        const auto& c = ModuleBottom::fake::StepCalls()[0];
        EXPECT_EQ(c.DT, 3600.0f);
        EXPECT_EQ(c.NextCompute, W->ActualTime + 1800.0f);
        EXPECT_EQ(c.Radiation, W->ShortWaveRadiation.Data());
        EXPECT_EQ(c.Extinction, W->ShortWaveExtinction.Data());
        EXPECT_EQ(c.Temperature, Named("temperature")->Concentration.Data());
        EXPECT_EQ(c.Concentration, oxygen.Concentration.Data());
        EXPECT_EQ(c.OxygenMinimum, 0.5f);
        EXPECT_EQ(c.OxygenDTInterval, 200.0f);
        EXPECT_EQ(c.OxygenNextCompute, oxygen.NextCompute);
        // The order in which the bottom receives the groups: four of nitrogen, then three of
        // phosphorus. The index test below depends on this split.
        const std::vector<std::string> order{"nitrate",
                                             "ammonia",
                                             "dissolved non-refractory organic nitrogen",
                                             "particulate organic nitrogen",
                                             "inorganic phosphorus",
                                             "dissolved non-refractory organic phosphorus",
                                             "particulate organic phosphorus"};
        // There are seven places whatever the options; a group that is switched off is an empty
        // optional, not a shorter list. The size is asserted because the loop indexes all seven.
        ASSERT_EQ(c.Groups.size(), 7u);
        for (std::size_t n = 0; n < 7; ++n) {
            // With {true, false} places 0 to 3 are filled and 4 to 6 are empty; with {false, true}
            // it is the other way round.
            const bool present = n < 4 ? k.Nitrogen : k.Phosphorus;
            ASSERT_EQ(c.Groups[n].has_value(), present) << order[n];
            if (!present) continue;
            const WaterProperty& p = *Named(order[n]);
            EXPECT_EQ(c.Groups[n]->Concentration.Data(), p.Concentration.Data()) << order[n];
            EXPECT_EQ(c.Groups[n]->DTInterval, p.DTInterval);
            EXPECT_EQ(c.Groups[n]->NextCompute, p.NextCompute);
        }
        ExpectAllBack();
    }
}

TEST_F(ModuleWaterPropertiesBottom, BenthicFailuresStopWithTheirTexts) {
    const std::string A = "Subroutine Bottom_Processes; Module ModuleWaterProperties. ";
    struct Case {
        bool Nitrogen, Phosphorus;
        std::string Without;  // a property left out, "coupling" for the water-quality coupling
        bool StepFails;
        std::string Line;
        std::string Stop;
    };
    // A missing nitrogen or phosphorus property gives the same ERR07, and the printed line tells
    // them apart. A refused benthic step stops with ERR21, ERR22 or ERR23 for nitrogen alone,
    // phosphorus alone or both. The texts are compared whole, so the zero in ERR024 and the final
    // dots count.
    const std::vector<Case> cases{
        {true, false, "temperature", false, "", A + "ERR04."},
        {true, false, "oxygen", false, "", A + "ERR05."},
        {true, true, "ammonia", false, "Benthic Model needs Nitrogen", A + "ERR07."},
        {true, true, "inorganic phosphorus", false, "Benthic Model needs Phosphorus", A + "ERR07."},
        {false, false, "", false, "", A + "ERR024."},
        {true, false, "coupling", false, "Benthic Model needs the water quality model", A + "ERR025."},
        {true, false, "", true, "", A + "ERR21."},
        {false, true, "", true, "", A + "ERR22."},
        {true, true, "", true, "", A + "ERR23."},
    };
    for (const Case& c : cases) {
        Fresh();
        ModuleBottom::fake::Reset();
        Benthic(c.Nitrogen, c.Phosphorus);
        AddBenthicProperties(c.Without);
        // "coupling" is not a property name, so AddBenthicProperties has added all nine and the
        // missing water-quality model is the one thing wrong.
        if (c.Without == "coupling") W->Coupling.WaterQuality.Yes = false;
        if (c.StepFails) ModuleBottom::fake::FailWith()["ModifyBenthicModel"] = 8;
        // Cleared right before the call, so that the lines compared below come from the stop
        // alone.
        Output().Clear();
        EXPECT_STOP(Bottom_Processes(W), c.Stop);
        const std::vector<std::string> lines = Output().OutLines();
        if (c.Line.empty()) {
            EXPECT_TRUE(lines.empty()) << c.Stop;
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{" " + c.Line});
        }
        // The reset has to come before ExpectAllBack, which also looks at the hydrodynamic
        // readers. After a stop the check therefore speaks for the other lenders.
        ResetHydroLocks();
        ExpectAllBack();
    }
}

TEST_F(ModuleWaterPropertiesBottom, HydrodynamicAndBottomFailuresStopWithTheirTexts) {
    const std::string B = "Bottom_Processes - ModuleWaterProperties - ";
    struct Case { std::string Fail; std::string Stop; };
    const std::vector<Case> cases{
        {"GetChezy", B + "ERR02"},
        {"GetHorizontalVelocity", B + "ERR03"},
        {"BottomFluxes_Effect", B + "ERR04"},
        {"UngetHydrodynamic2Dreal4", B + "ERR06"},
        {"UngetHydrodynamic3Dreal4", B + "ERR07"},
        {"second UngetHydrodynamic3Dreal4", B + "ERR08"},
    };
    // One instance serves all the cases. The loop relies on the property still being due after a
    // stop; otherwise the BottomFluxes_Effect case would have no call to refuse.
    Due("cohesive sediment").BottomFluxes = true;
    for (const Case& c : cases) {
        // The refusal planned for one case must be gone before the next: a GetChezy still refused
        // would stop the second case with ERR02 instead of ERR03.
        driver::ResetJournal();
        ModuleBottom::fake::Reset();
        // The hook below holds a reference to this counter, which lives for one pass. The
        // ResetJournal at the start of the next pass, or after the loop, comes before
        // Bottom_Processes runs again.
        int releases = 0;
        if (c.Fail == "BottomFluxes_Effect") {
            ModuleBottom::fake::FailWith()[c.Fail] = 8;
        } else if (c.Fail.starts_with("second")) {
            // Only the release of V is refused.
            driver::OnCall() = [&releases](const std::string& entry) {
                // The first 3D release, that of U, brings the count to 1 and passes; the second
                // brings it to 2 and plans the refusal just before it is answered, which gives
                // ERR08 and not ERR07. The 2D release does not match the prefix and is not
                // counted.
                if (entry.starts_with("UngetHydrodynamic3Dreal4") && ++releases == 2)
                    driver::FailWith()["UngetHydrodynamic3Dreal4"] = 8;
            };
        } else {
            driver::FailWith()[c.Fail] = 8;
        }
        EXPECT_STOP(Bottom_Processes(W), c.Stop);
        ResetHydroLocks();
        ExpectAllBack();
    }
    // The output's own answer is not looked at.
    driver::ResetJournal();
    ModuleBottom::fake::FailWith()["BottomOutPut"] = 8;
    // Called without EXPECT_STOP: the process has to run to its end and give the locks back,
    // although the output answers 8.
    Bottom_Processes(W);
    ExpectAllBack();
}

// ---------------------------------------------------------------------------
// Settling and the dissolved deposition.

class ModuleWaterPropertiesSettling : public BottomProcessesTest {
protected:
    // The constant flag decides whether the process needs the cohesive sediment for this property.
    // SaltInt is off, so no salinity is needed unless a test turns it on.
    WaterProperty& Settling(std::string_view name, bool constant, bool due = true) {
        WaterProperty& p = Due(name, 2.0f, due);
        p.VerticalMovement = true;
        p.Particulate = true;
        p.FreeVert.WSConstant = constant;
        p.FreeVert.SaltInt = false;
        return p;
    }
    // Gives copies of the records, so an earlier result stays usable after a second run has added
    // to the fake's list.
    std::vector<FV::fake::SettlingCall> Settled() const {
        std::vector<FV::fake::SettlingCall> calls;
        for (const auto& c : FV::fake::Calls())
            if (c.Operation == "FreeVerticalMovement_Effect") calls.push_back(c);
        return calls;
    }
    // The value of a recorded field over Size at (i, j, k).
    float At(const std::vector<float>& values, int i, int j, int k) const {
        // The recorded values lie with i running fastest, then j, then k, counted from the lower
        // bounds. With lower bounds 0, ni = 5 and nj = 4, the cell (1, 2, 3) is at 1 + 5 * (2 + 4
        // * 3) = 71. The at() call throws on an index outside the record.
        const Size3D& s = W->Size;
        const int ni = s.IUB - s.ILB + 1;
        const int nj = s.JUB - s.JLB + 1;
        return values.at(static_cast<std::size_t>((i - s.ILB) + ni * ((j - s.JLB) + nj * (k - s.KLB))));
    }
};

TEST_F(ModuleWaterPropertiesSettling, DuePropertiesSettleWithTheirParameters) {
    WaterProperty& p = Settling("cohesive sediment", true);
    p.BottomFluxes = true;
    FreeVerticalParameters& fv = p.FreeVert;
    // Replaces the whole set, including the flags from Settling. The numbers all differ, so two
    // arguments passed in each other's place would show.
    fv = {.WSValue = 1e-3f, .CHS = 4.5f, .KL = 0.007f, .KL1 = 0.2f, .M = 1.5f, .ML = 4.0f, .ImpExpAdv = 0.5f,
          .SaltInt = false, .WSConstant = true, .SaltIntValue = 3.0f};
    Settling("particulate organic nitrogen", true, false);  // not due
    FreeVerticalMovements_Processes(W);

    const auto calls = Settled();
    ASSERT_EQ(calls.size(), 1u);
    const auto& c = calls[0];
    EXPECT_EQ(c.Instance, W->ObjFreeVerticalMovement);
    EXPECT_EQ(c.Concentration, p.Concentration.Data());
    EXPECT_EQ(c.CohesiveSediment, nullptr);  // constant velocity: no copy made
    // SaltInt is off, so no salinity is looked up, yet its limit value of 3 is still passed on
    // below.
    EXPECT_EQ(c.Salinity, nullptr);
    EXPECT_EQ(c.PropertyName, p.ID.Name);
    EXPECT_EQ(c.DT, 100.0f);
    EXPECT_TRUE(c.WSConstant);
    EXPECT_EQ(c.WSValue, 1e-3f);
    EXPECT_FALSE(c.SaltInt);
    EXPECT_EQ(c.SaltIntValue, 3.0f);
    EXPECT_EQ(c.CHS, 4.5f);
    EXPECT_EQ(c.KL, 0.007f);
    EXPECT_EQ(c.KL1, 0.2f);
    EXPECT_EQ(c.M, 1.5f);
    EXPECT_EQ(c.ML, 4.0f);
    EXPECT_EQ(c.ImpExp, 0.5f);
    EXPECT_EQ(c.ActualTime, W->ActualTime);
    EXPECT_TRUE(c.BottomFluxes);
    EXPECT_FALSE(W->CohesiveCopy.Allocated());
    // A particulate property takes no dissolved deposition.
    EXPECT_TRUE(ModuleBottom::fake::StepCalls().empty());
    ExpectAllBack();
}

TEST_F(ModuleWaterPropertiesSettling, SettlingPropertiesShareOneCohesiveCopyAndTheSalinity) {
    WaterProperty& salinity = Due("salinity", 30.0f);
    // Added ahead of the others that settle, so it makes the first call. Its velocity is constant
    // but it asks for the salinity, which separates the two needs. The salinity itself does not
    // settle and makes no call.
    WaterProperty& constant = Settling("particulate organic nitrogen", true);
    constant.FreeVert.SaltInt = true;
    WaterProperty& cohesive = Settling("cohesive sediment", false);
    Settling("particulate organic phosphorus", false);
    const Size3D& s = W->Size;
    // Gives neighbouring cells different values, for example 12.3 at (1, 2, 3), so that a copy
    // with shifted or swapped indices would not match.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) cohesive.Concentration(i, j, k) = 10.0f * i + j + 0.1f * k;
    // One dry cell in the top layer. The cell below it stays wet, and the two are compared further
    // down.
    Map->WaterPoints3D(Work().ILB, Work().JLB, Work().KUB) = 0;
    FreeVerticalMovements_Processes(W);

    const auto calls = Settled();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].CohesiveSediment, nullptr);
    // Made at the first property that needs it, then shared.
    ASSERT_NE(calls[1].CohesiveSediment, nullptr);
    EXPECT_EQ(calls[1].CohesiveSediment, W->CohesiveCopy.Data());
    EXPECT_EQ(calls[2].CohesiveSediment, calls[1].CohesiveSediment);
    // The salinity, found for the first property that asks, stays for the others.
    for (const auto& c : calls) EXPECT_EQ(c.Salinity, salinity.Concentration.Data());
    // The copy holds the cohesive sediment at the water points only.
    const int i = Work().ILB, j = Work().JLB, k = Work().KUB;
    EXPECT_EQ(At(calls[1].CohesiveValues, i, j, k - 1), cohesive.Concentration(i, j, k - 1));
    EXPECT_EQ(At(calls[1].CohesiveValues, i, j, k), 0.0f);
    // A later step copies again into the same field, allocating nothing new.
    cohesive.Concentration(i, j, k - 1) = 99.0f;
    FreeVerticalMovements_Processes(W);
    const auto again = Settled();
    // The fake's list is not reset between the two runs: entries 0 to 2 are from the first and 3
    // to 5 from the second, so again[4] is the counterpart of calls[1].
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[4].CohesiveSediment, calls[1].CohesiveSediment);
    EXPECT_EQ(At(again[4].CohesiveValues, i, j, k - 1), 99.0f);
    ExpectAllBack();
}

TEST_F(ModuleWaterPropertiesSettling, DissolvedPropertiesGoToTheBottomInEveryCallAfterTheSettling) {
    Settling("cohesive sediment", true, false).BottomFluxes = true;  // particulate, not due
    // Unlike the settling, the deposition does not wait for NextCompute: ammonia is not due and is
    // still deposited, with its interval of 100 s as the time step.
    WaterProperty& ammonia = Due("ammonia", 1.0f, false);           // dissolved, not due
    ammonia.BottomFluxes = true;
    ammonia.ID.IsCoef = 0.001f;
    Due("nitrate");  // no bottom fluxes
    WaterProperty& oxygen = Due("oxygen");
    oxygen.BottomFluxes = true;
    Settling("particulate organic nitrogen", true);
    FreeVerticalMovements_Processes(W);

    const auto& calls = ModuleBottom::fake::StepCalls();
    // Two of the five properties qualify: the cohesive sediment and the particulate nitrogen are
    // out as particulate, nitrate for want of bottom fluxes.
    ASSERT_EQ(StepNames(), (std::vector<std::string>{"DissolvedDeposition", "DissolvedDeposition"}));
    EXPECT_EQ(calls[0].Concentration, ammonia.Concentration.Data());
    EXPECT_EQ(calls[0].DT, 100.0f);
    EXPECT_EQ(calls[0].PropertyName, ammonia.ID.Name);
    EXPECT_EQ(calls[0].ISCoef, 0.001f);
    EXPECT_EQ(calls[1].Concentration, oxygen.Concentration.Data());
    const std::vector<std::string>& sequence = CallSequence();
    // If the settling were absent, find would give end() and the comparison would fail. That the
    // deposition is present is already asserted through StepNames.
    const auto settled = std::find(sequence.begin(), sequence.end(), "ModuleFreeVerticalMovement.FreeVerticalMovement_Effect");
    const auto deposited = std::find(sequence.begin(), sequence.end(), "ModuleBottom.DissolvedDeposition");
    EXPECT_LT(settled, deposited);
    ExpectAllBack();
}

TEST_F(ModuleWaterPropertiesSettling, StopsWithItsTexts) {
    const std::string S = "Sub. FreeVerticalMovements_Processes - ModuleWaterProperties ";
    struct Case { std::string Fail; std::vector<std::string> Lines; std::string Stop; };
    // ERR04 stands for two different stops, a negative concentration and a refused settling call,
    // which differ in the text before the number.
    const std::vector<Case> cases{
        {"map", {}, S + "ERR00"},
        {"no salinity", {}, S + "ERR01"},
        {"no cohesive sediment",
         {" Property Cohesive sediment must be defined if settling", " velocity is not defined as constant."},
         S + "ERR02"},
        {"allocation", {}, S + "ERR03"},
        {"negative", {"", " In the cell - 1 1 3 the Cohesive Sediment concentration is negative."},
         "FreeVerticalMovements_Processes - ModuleWaterProperties - ERR04."},
        {"FreeVerticalMovement_Effect", {}, S + "- ERR04"},
        {"DissolvedDeposition", {}, S + "- ERR06"},
    };
    for (const Case& c : cases) {
        Fresh();
        FV::fake::Reset();
        ModuleBottom::fake::Reset();
        if (c.Fail != "no salinity") Due("salinity", 30.0f);
        // Needs both the salinity and the cohesive sediment, so leaving out either one brings its
        // own stop.
        WaterProperty& p = Settling("particulate organic nitrogen", false);
        p.FreeVert.SaltInt = true;
        if (c.Fail != "no cohesive sediment") {
            // Not marked particulate, so with its bottom fluxes on it goes to the deposition. That
            // is wanted in the DissolvedDeposition case alone.
            WaterProperty& cohesive = Due("cohesive sediment", 1.0f);
            cohesive.BottomFluxes = c.Fail == "DissolvedDeposition";
            if (c.Fail == "negative") {
                // The first met with I and J outermost, not the first in memory.
                cohesive.Concentration(1, 2, 2) = -1.0f;
                cohesive.Concentration(1, 1, 3) = -1.0f;
            }
        }
        // With the write lock set, the request for the map's water points is refused, which gives
        // ERR00.
        if (c.Fail == "map") Map->Header.WriteLock = true;
        if (c.Fail.ends_with("_Effect")) FV::fake::FailWith()[c.Fail] = 8;
        if (c.Fail == "DissolvedDeposition") ModuleBottom::fake::FailWith()[c.Fail] = 8;
        // The optional lets the cap start after the case has made its own fields and end before
        // the checks.
        std::optional<ScopedAllocationCap> cap;
        if (c.Fail == "allocation") cap.emplace(1);
        Output().Clear();
        EXPECT_STOP(FreeVerticalMovements_Processes(W), c.Stop);
        cap.reset();
        // The map is kept from case to case, so a lock left on it would stop the next one with
        // ERR00.
        Map->Header.WriteLock = false;
        EXPECT_EQ(Output().OutLines(), c.Lines) << c.Fail;
        // No ResetHydroLocks is needed here: the settling stops leave no reader on the
        // hydrodynamic state.
        ExpectAllBack();
    }
}

}  // namespace

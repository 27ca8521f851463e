// The steps a host model drives, on an instance built from its files, with
// the calls they make recorded by the fakes of the sediment hydrodynamics,
// the transport, the sediment-quality interface and the box output.
#include "SedimentProcessFixture.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleAdvectionDiffusion/AdvectionDiffusionFake.h"
#include "fakes/ModuleInterface/InterfaceFake.h"
#include "foundation/NonFinite.h"
#include "foundation/Text.h"

#include <functional>
#include <limits>

namespace tidra::test::sediment {
// The tests call the evolution, actualization, output, hydrodynamic and boundary steps directly on
// one instance with three properties, then check statuses, stop texts, instants and the order of
// recorded calls. Each test gets a newly built instance and bends its state by hand through Me()
// and the three property accessors before a step. The fakes hold their records and scripted
// failures outside the instance, so these are reset around each test and the calls made by
// construction are dropped before its body starts. The clock stands still unless a test moves it,
// which lets instants be written as offsets from Begin.
inline namespace TIDRA_FILE_ID {

using ::testing::ElementsAre;

// A dissolved property with transport, partition and the sediment-quality
// model; its particulate couple; a last property with no process.
const std::string kProperties =
    std::string(kGridKeys) +
    "<beginsedimentproperty>\nNAME : ammonia\nUNITS : mg/l\nDEFAULTVALUE : 2\nADVECTION_DIFFUSION : 1\n"
    "SINKS_SOURCES : PARTITION+SQM\nPARTITION_COUPLE : particulated ammonia\nPARTITION_RATE : 0.001\n"
    "FRA_DEFAULTVALUE : 0.4\n<endsedimentproperty>\n"
    "<beginsedimentproperty>\nNAME : particulated ammonia\nUNITS : mg/kg\nDEFAULTVALUE : 1\nPARTICULATE : 1\n"
    "SINKS_SOURCES : PARTITION+SQM\nPARTITION_COUPLE : ammonia\nPARTITION_RATE : 0.001\nFRA_DEFAULTVALUE : 0.6\n"
    "<endsedimentproperty>\n"
    "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 3\n<endsedimentproperty>\n";

// Ammonia, its particulate couple and oxygen stand in the property list in the order of
// kProperties, and the accessors rely on that order. Oxygen has to stay last, because some of the
// expected model calls belong only to the last property of the list.
class ModuleSedimentPropertiesSteps : public SedimentProcessFixture {
protected:
    // The fakes are reset before Construct, so that building the instance meets no scripted
    // failure from an earlier test. Records are cleared after it, so that a test which expects no
    // calls is not disturbed by those of construction. A failed ASSERT here keeps the test body
    // from running on a null instance.
    void SetUp() override {
        SedimentProcessFixture::SetUp();
        ModuleAdvectionDiffusion::fake::Reset();
        ModuleInterface::fake::Reset();
        Construct(kProperties);
        ASSERT_NE(Instance, nullptr);
        ASSERT_NE(Me().ObjInterface, nullptr);
        // The interface's take-back walks its cells.
        Me().ObjInterface->WorkSize = Me().WorkSize;
        ModuleInterface::fake::Calls().clear();
        Begin = Clock->CurrentTime;
        // The flux covers the horizontal range of Size, rim included. Its positive value matters:
        // the particulate test expects a concentration to grow under it.
        Flux.Allocate(Bounds<2>{{Me().Size.ILB, Me().Size.JLB}, {Me().Size.IUB, Me().Size.JUB}}, 0.5f);
        ClearCallSequence();
    }
    void TearDown() override {
        ModuleAdvectionDiffusion::fake::Reset();
        ModuleInterface::fake::Reset();
        SedimentProcessFixture::TearDown();
    }
    SedimentProperty& Ammonia() { return *Me().FirstProperty; }
    SedimentProperty& Particulate() { return *Me().FirstProperty->Next; }
    SedimentProperty& Oxygen() { return *Me().LastProperty; }
    // The name is cut or padded to TextLength, the form in which the instance stores names.
    // Without a stat the caller gets no status back, which is how the tests of stop texts use it.
    void Evolve(const std::string& name, int* stat = nullptr) {
        SedimentProperties_Evolution(Instance, CutPad(name, TextLength), Flux, stat);
    }
    // The calls of the fakes that show which process ran.
    std::vector<std::string> Processes() const {
        // Only these five calls leave a mark, in the order in which they were made. A borrow can
        // serve more than one process, so "dry volume" may appear twice in one evolution. A test
        // that needs complete silence has to look at CallSequence() instead, since an unlisted
        // call would go unseen here.
        std::vector<std::string> ran;
        for (const std::string& c : CallSequence()) {
            if (c == "ModuleSedimentHydrodynamic.GetSedimentDiffusionField") ran.push_back("diffusivity");
            if (c == "ModuleAdvectionDiffusion.AdvectionDiffusion") ran.push_back("transport");
            if (c == "ModuleSedimentHydrodynamic.GetDrySedimentVolume") ran.push_back("dry volume");
            if (c == "ModuleBoxDif.BoxDif3D") ran.push_back("box");
            if (c == "ModuleInterface.Modify_Interface") ran.push_back("quality");
        }
        return ran;
    }
    // Raising AdvectionDiffusion by hand on a built property allocates nothing, so a test that
    // does so must call this before the property evolves.
    void AllocateTransportFields(SedimentProperty& p) {
        for (Array3D<float>* a : {&p.DiffusivityV, &p.DiffusivityH, &p.TurbulentDiffusivityV, &p.TurbulentDiffusivityH})
            a->Allocate(BoundsOf(Me().Size), 0.0f);
    }
    DateTime Begin;
    Array2D<float> Flux;
};

// Every step is tried four times: with a null handle, which answers 1, and with the read flag, the
// write flag and both raised, which answer 7, 8 and -99. The checks after the loop cover all
// twenty attempts together.
TEST_F(ModuleSedimentPropertiesSteps, AnInstanceNotIdleAnswersItsStateAndNothingChanges) {
    Array2DView<const float> mass;
    Array2DView<const double> top, diffusive, advective;
    Array2D<float> field2(Flux.GetBounds(), 0.0f);
    Array2D<int> points(Flux.GetBounds(), 1);
    Array2D<double> water2(Flux.GetBounds(), 0.0);
    // std::function gives the five lambdas one type, so they can share an array although each step
    // has its own argument list.
    const std::function<void(SedimentPropertiesHandle, int*)> steps[] = {
        [&](SedimentPropertiesHandle h, int* s) { SedimentProperties_Evolution(h, "ammonia", Flux, s); },
        [&](SedimentPropertiesHandle h, int* s) { ActualizeSedimentEvolution(h, "ammonia", s); },
        [&](SedimentPropertiesHandle h, int* s) { SedimentPropertiesOutput(h, s); },
        [&](SedimentPropertiesHandle h, int* s) {
            // The value -1 is a marker: a refused step must leave the host's own step variable as
            // it was.
            float dt = -1.0f;
            ComputeSedimentHydrodynamic(h, dt, field2, mass, field2, top, field2, points, points, false, s);
            EXPECT_EQ(dt, -1.0f);
        },
        [&](SedimentPropertiesHandle h, int* s) {
            SedimentBoundariesProcesses(h, "ammonia", field2, diffusive, advective, field2, points, points, water2, s);
        },
    };
    const struct {
        bool Read, Write;
        int Status;
    } states[] = {{true, false, 7}, {false, true, 8}, {true, true, -99}};
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(n);
        // No expected status is 0, so a step that forgets to write stat fails the comparison. It
        // is set back to 0 for each state for the same reason.
        int stat = 0;
        SedimentPropertiesHandle none = nullptr;
        steps[n](none, &stat);
        EXPECT_EQ(stat, 1);
        for (const auto& s : states) {
            Me().Header.ReadLock = s.Read;
            Me().Header.WriteLock = s.Write;
            stat = 0;
            steps[n](Instance, &stat);
            EXPECT_EQ(stat, s.Status);
        }
        // The third state leaves both flags raised. They are lowered before the next step is tried
        // and before the instance is torn down.
        Me().Header.ReadLock = Me().Header.WriteLock = false;
    }
    EXPECT_TRUE(CallSequence().empty());
    // A hydrodynamic or boundary step that got past the state check would leave Begin here, as the
    // next test shows, and neither alternative would then hold.
    EXPECT_TRUE(Me().ActualTime == DateTime{} || Me().ActualTime < Begin);
    EXPECT_TRUE(Me().WaterConcentration.IsNull());
    // Ammonia is due at Begin, so an actualization let through would have moved this instant.
    EXPECT_EQ(Ammonia().NextCompute, Begin);
}

// The steps fall into two groups. Evolution, actualization and output clear ActualTime when they
// finish, while the hydrodynamic and boundary steps leave the clock's time in it.
TEST_F(ModuleSedimentPropertiesSteps, ActualTimeIsNullAfterTheEvolutionActualizationAndOutputOnly) {
    DateTime null;
    ModuleTime::NullTime(null);
    // Starting from -1 shows that the 0 checked below was written by the step.
    int stat = -1;
    Evolve("oxygen", &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Me().ActualTime, null);
    ActualizeSedimentEvolution(Instance, "oxygen", &stat);
    EXPECT_EQ(Me().ActualTime, null);
    SedimentPropertiesOutput(Instance, &stat);
    EXPECT_EQ(Me().ActualTime, null);
    float dt = 0.0f;
    Array2DView<const float> mass;
    Array2DView<const double> top, diffusive, advective;
    // Both point masks are empty views here, which the step takes because the water column switch
    // is false.
    ComputeSedimentHydrodynamic(Instance, dt, Flux, mass, Flux, top, Flux, {}, {}, false, &stat);
    EXPECT_EQ(Me().ActualTime, Begin);
    // The hydrodynamic step has just left Begin in ActualTime. Clearing it proves that the
    // boundary step sets the time itself.
    Me().ActualTime = null;
    Array2D<int> points(Flux.GetBounds(), 0);
    Array2D<double> water(Flux.GetBounds(), 0.0);
    SedimentBoundariesProcesses(Instance, "oxygen", Flux, diffusive, advective, Flux, points, points, water, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Me().ActualTime, Begin);
    // These members view arrays owned by the host. They must be null once a step returns, or the
    // instance would keep pointers to memory that the host may free.
    EXPECT_TRUE(Me().WaterConcentration.IsNull() && Me().ShearStress.IsNull() && Me().ExchangePointsA.IsNull() &&
                Me().ExchangePointsB.IsNull() && Me().InterfaceWaterFlux.IsNull());
    EXPECT_FALSE(Me().Header.WriteLock);
}

// No status is passed to any step here, so each failure has to end in a stop. The texts are
// spelled out in full because the steps do not share one pattern of separators and final full
// stops.
TEST_F(ModuleSedimentPropertiesSteps, EveryStopOfTheFrame) {
    Array2DView<const float> mass;
    Array2DView<const double> top, diffusive, advective;
    Array2D<int> points(Flux.GetBounds(), 0);
    Array2D<double> water(Flux.GetBounds(), 0.0);
    float dt = 0.0f;
    const auto hydrodynamic = [&] {
        ComputeSedimentHydrodynamic(Instance, dt, Flux, mass, Flux, top, Flux, points, points, false);
    };
    const auto boundaries = [&](const std::string& name) {
        SedimentBoundariesProcesses(Instance, CutPad(name, TextLength), Flux, diffusive, advective, Flux, points,
                                    points, water);
    };
    // A clock that does not answer.
    const struct {
        std::function<void()> Step;
        std::string Stop;
    } clocks[] = {
        {[&] { Evolve("oxygen"); }, "SedimentProperties_Evolution; ModuleSedimentProperties. ERR01"},
        {[&] { ActualizeSedimentEvolution(Instance, "oxygen"); },
         "ActualizeSedimentEvolution; ModuleSedimentProperties. ERR01"},
        {[&] { SedimentPropertiesOutput(Instance); }, "SedimentPropertiesOutput; ModuleSedimentProperties. ERR01"},
        {hydrodynamic, "ComputeSedimentHydrodynamic; ModuleSedimentProperties. ERR01."},
        {[&] { boundaries("oxygen"); }, "SedimentUpperBoundaryProcesses; ModuleSedimentProperties. ERR01"},
    };
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.Stop);
        // A raised write flag makes the clock refuse to be read. It is lowered again after each
        // case, so that one stop cannot cause the next.
        Clock->Header.WriteLock = true;
        EXPECT_STOP(c.Step(), c.Stop);
        Clock->Header.WriteLock = false;
        // A stop must not leave the instance locked, or each later step on it would answer 8
        // instead of running.
        EXPECT_FALSE(Me().Header.WriteLock);
    }
    // No such property (the name counts case).
    EXPECT_STOP(Evolve("Oxygen"), "SedimentProperties_Evolution; ModuleSedimentProperties. ERR02");
    EXPECT_STOP(ActualizeSedimentEvolution(Instance, "nitrate"), "ActualizeSedimentEvolution; ModuleSedimentProperties. ERR02");
    EXPECT_STOP(boundaries("nitrate"), "SedimentBoundariesProcesses - ModuleSedimentProperties - ERR01");
    // The sediment hydrodynamics refusing its step; the clock refusing the
    // question of a variable step after it.
    SHF::FailWith()["Modify_SedimentHydrodynamic"] = 1;
    EXPECT_STOP(hydrodynamic(), "ComputeSedimentHydrodynamic; ModuleSedimentProperties. ERR02.");
    SHF::FailWith().clear();
    // The step is made due at the current time, so that the call is sure to reach the fake and its
    // hook.
    Me().NextSedimentHydrodynamicTime = Begin;
    // The clock is locked from inside the fake's own step. Locked any earlier, it would already
    // refuse the first question and the stop would be ERR01; this way only the question asked
    // after the hydrodynamics fails, which gives ERR03.
    SHF::OnModify() = [&] { Clock->Header.WriteLock = true; };
    EXPECT_STOP(hydrodynamic(), "ComputeSedimentHydrodynamic; ModuleSedimentProperties. ERR03.");
    Clock->Header.WriteLock = false;
    EXPECT_FALSE(Me().Header.WriteLock);
    // The views of the host's fields are dropped on the way out of a stop as well.
    EXPECT_TRUE(Me().WaterConcentration.IsNull());
}

// A concentration that is no longer a number ends the run at its step,
// naming the property, the first such water cell and the time.
TEST_F(ModuleSedimentPropertiesSteps, ANonFiniteConcentrationStops) {
    const Size3D& w = Me().WorkSize;
    FieldCell first;
    bool found = false;
    // Each loop tests found, so the search ends at all three levels once a water cell turns up. A
    // land cell would not do, because the stop names water cells.
    for (int k = w.KLB; k <= w.KUB && !found; ++k)
        for (int j = w.JLB; j <= w.JUB && !found; ++j)
            for (int i = w.ILB; i <= w.IUB && !found; ++i)
                if (Me().ObjMap->WaterPoints3D(i, j, k) == 1) {
                    first = {i, j, k};
                    found = true;
                }
    // Without a water cell the indices in first would be meaningless, and the write below could
    // fall outside the array.
    ASSERT_TRUE(found);
    // Oxygen has no process, so nothing in its evolution overwrites the planted value and the stop
    // comes from the check alone. With a single bad cell, the text can name only this one.
    Oxygen().Concentration(first.I, first.J, first.K) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_STOP(Evolve("oxygen"), "Non-finite value of oxygen in module ModuleSedimentProperties at cell (I, J, K) = (" +
                                      std::to_string(first.I) + ", " + std::to_string(first.J) + ", " +
                                      std::to_string(first.K) + ") at " + ModuleTime::DateTimeText(Begin));
    EXPECT_FALSE(Me().Header.WriteLock);
}

// Ammonia has transport, partition and the model, so one evolution shows the whole order. The dry
// volume borrow is the mark of the partition.
TEST_F(ModuleSedimentPropertiesSteps, ADueDissolvedPropertyRunsItsProcessesInOrder) {
    Evolve("ammonia");
    // Diffusivities, transport, partition, then the hand-over to the model.
    EXPECT_THAT(Processes(), ElementsAre("diffusivity", "transport", "dry volume", "quality"));
    // An empty Interval marks a hand-over; a take-back carries one. The water percentage is
    // missing because ammonia is not the last property.
    const auto& handOver = ModuleInterface::fake::Calls().back();
    EXPECT_EQ(Trim(handOver.Property), "ammonia");
    EXPECT_FALSE(handOver.WaterPercentage);
    EXPECT_FALSE(handOver.Interval.has_value());

    // Not due: nothing at all.
    ClearCallSequence();
    // With the clock at Begin, a next instant 600 s ahead means the property is not due.
    // CallSequence() is checked in full, so even a borrow would fail the test.
    Ammonia().NextCompute = Begin + 600.0;
    Evolve("ammonia");
    EXPECT_TRUE(CallSequence().empty());
}

TEST_F(ModuleSedimentPropertiesSteps, AParticulatePropertyGetsItsConsolidationMassAndItsBoxIntegration) {
    // With transport switched on it gets diffusivities but is not transported.
    Particulate().AdvectionDiffusion = true;
    AllocateTransportFields(Particulate());
    // Without the model no "quality" entry can appear, and the expected lists hold only what this
    // test varies.
    Particulate().SQM = false;
    // The box switches are raised by hand, so the arrays that the box integration fills need
    // memory before the last case reaches it.
    for (Array3D<double>* a : {&Me().BoxFluxX, &Me().BoxFluxY, &Me().BoxFluxZ, &Me().CellMass})
        a->Allocate(BoundsOf(Me().Size), 0.0);
    const int k = Me().WorkSize.KUB;
    // The box integration needs both switches.
    const struct {
        bool Property, Instance, Box;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Property) + std::to_string(c.Instance));
        Particulate().BoxTimeSerie = c.Property;
        Me().BoxFluxesOn = c.Instance;
        ClearCallSequence();
        // Read anew for each case, since the concentration keeps the gain of the cases before.
        const float before = Particulate().Concentration(1, 1, k);
        Evolve("particulated ammonia");
        std::vector<std::string> expected = {"diffusivity", "dry volume"};
        // The box integration borrows the dry volumes a second time, hence the repeated entry.
        // With both switches on the list is diffusivity, dry volume, dry volume, box.
        if (c.Box) expected.insert(expected.end(), {"dry volume", "box"});
        EXPECT_EQ(Processes(), expected);
        EXPECT_GT(Particulate().Concentration(1, 1, k), before);
        EXPECT_TRUE(Me().ConsolidationMassFlux.IsNull());
    }
    // The last case leaves this switch raised; it is lowered before the instance is torn down.
    Me().BoxFluxesOn = false;
}

TEST_F(ModuleSedimentPropertiesSteps, OnlyTheLastPropertyBringsTheWaterPercentageAndTakesBack) {
    // A reference and not a copy, so it follows the fake's list as calls are added or cleared.
    const auto& calls = ModuleInterface::fake::Calls();
    // The last property without the model and not "temperature": no model step.
    Evolve("oxygen");
    EXPECT_TRUE(calls.empty());
    // With the model: hand-over with the water percentage, take-back of every
    // due property of the model.
    Oxygen().SQM = true;
    // Ammonia and its couple have not evolved or moved in this test, so both are still due at
    // Begin. One hand-over is therefore followed by three take-backs, in list order.
    Evolve("oxygen");
    std::vector<std::string> seen;
    for (const auto& c : calls)
        seen.push_back(Trim(c.Property) + (c.WaterPercentage ? " +water" : "") + (c.Interval ? " back" : ""));
    EXPECT_THAT(seen, ElementsAre("oxygen +water", "ammonia back", "particulated ammonia back", "oxygen back"));
    // "temperature" goes to the model whatever its process; "Temperature" does not.
    Oxygen().SQM = false;
    for (const char* name : {"Temperature", "temperature"}) {
        SCOPED_TRACE(name);
        Oxygen().ID.Name = CutPad(name, TextLength);
        ModuleInterface::fake::Calls().clear();
        Evolve(name);
        EXPECT_EQ(calls.empty(), std::string(name) == "Temperature");
    }
}

// Starting 3600 s behind the clock with an interval of 1200 s, one call leads to 2400 s behind. It
// does not catch up with the clock, and LastCompute receives the instant just left.
TEST_F(ModuleSedimentPropertiesSteps, ActualizationMovesOneIntervalAndFollowsAVariableStep) {
    Ammonia().DTInterval = 1200.0f;
    Ammonia().NextCompute = Begin + -3600.0;
    ActualizeSedimentEvolution(Instance, "ammonia");
    EXPECT_EQ(Ammonia().NextCompute, Begin + -2400.0);
    EXPECT_EQ(Ammonia().LastCompute, Begin + -3600.0);
    // A property without processes never moves.
    const DateTime next = Oxygen().NextCompute;
    ActualizeSedimentEvolution(Instance, "oxygen");
    EXPECT_EQ(Oxygen().NextCompute, next);
    // A variable clock step: the property's step becomes the module's.
    Clock->VariableDT = true;
    ActualizeSedimentEvolution(Instance, "ammonia");
    EXPECT_EQ(Ammonia().DTInterval, Me().SedimentDT);
    EXPECT_EQ(Ammonia().NextCompute, Begin + (-2400.0 + Me().SedimentDT));
}

// Each field has its own array, so comparing data addresses shows both that no two arguments are
// swapped and that the host's memory is passed rather than a copy. The dry density is the
// instance's own field.
TEST_F(ModuleSedimentPropertiesSteps, TheHydrodynamicStepPassesItsFieldsAndMovesItsInstant) {
    Array2D<float> layer(Flux.GetBounds(), 1.0f), atmosphere(Flux.GetBounds(), 2.0f);
    Array2D<int> columns(Flux.GetBounds(), 1), auxiliary(Flux.GetBounds(), 0);
    Array2DView<const float> mass;
    Array2DView<const double> top;
    // The step passed in (600) and the step handed back (900) differ, so the checks can tell which
    // of them is used where.
    SHF::Scripted().DT = 900.0f;
    Me().SedimentDT = 600.0f;
    float dt = -1.0f;
    const auto step = [&] {
        ComputeSedimentHydrodynamic(Instance, dt, Flux, mass, layer, top, atmosphere, columns, auxiliary, true);
    };
    step();
    ASSERT_EQ(SHF::CallNames().back(), "Modify_SedimentHydrodynamic");
    const auto& c = SHF::Calls().back();
    EXPECT_EQ(c.DT, 600.0f);
    EXPECT_EQ(c.FlufMass, Flux.Data());
    EXPECT_EQ(c.DryDensity, Me().DryDensity.Field3D.Data());
    EXPECT_EQ(c.InfiltrationIn, layer.Data());
    EXPECT_EQ(c.AtmosphereFluxIn, atmosphere.Data());
    EXPECT_TRUE(c.WaterColumnOn);
    EXPECT_EQ(c.WaterColumnPointsIn, columns.Data());
    EXPECT_EQ(c.AuxiliaryIn, auxiliary.Data());
    // The view was null before the call, so the step must have set it for the host.
    EXPECT_FALSE(top.IsNull());
    EXPECT_EQ(dt, 900.0f);
    EXPECT_EQ(Me().SedimentDT, 900.0f);
    // The instant moves by the 900 s handed back, not by the 600 s that went in.
    EXPECT_EQ(Me().NextSedimentHydrodynamicTime, Begin + 900.0f);
    // Not due: neither the step argument nor the module's step change.
    const std::size_t calls = SHF::Calls().size();
    // The next instant is now Begin + 900 while the clock still shows Begin, so this call has to
    // leave the marker alone and must not reach the fake.
    dt = -1.0f;
    step();
    EXPECT_EQ(dt, -1.0f);
    EXPECT_EQ(SHF::Calls().size(), calls);

    // The last step of a variable clock ends at the end of the run; a fixed
    // clock never shortens it.
    const struct {
        bool Variable;
        double Left;  // from the current time to the end
        float Step;
    } cases[] = {{true, 300.0, 300.0f}, {true, 900.0, 900.0f}, {false, 300.0, 900.0f}};
    for (const auto& v : cases) {
        SCOPED_TRACE(v.Left);
        Clock->VariableDT = v.Variable;
        // With 300 s left, a variable clock gives the host 300 and the next instant is EndTime. A
        // fixed clock gives 900, and the next instant lies 600 s past the end.
        Clock->CurrentTime = Me().EndTime + -v.Left;
        Me().NextSedimentHydrodynamicTime = Clock->CurrentTime;
        step();
        EXPECT_EQ(dt, v.Step);
        // Only the host's value is shortened; the module keeps the 900 s that the hydrodynamics
        // returned.
        EXPECT_EQ(Me().SedimentDT, 900.0f);
        EXPECT_EQ(Me().NextSedimentHydrodynamicTime,
                  v.Variable ? Me().EndTime : Clock->CurrentTime + 900.0f);
    }
}

}  // namespace
}  // namespace tidra::test::sediment

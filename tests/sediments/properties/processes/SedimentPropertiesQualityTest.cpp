// The coupling with the sediment-quality model and the box integration of a
// particulate property, on an instance built from its files, through the
// fakes of the interface, the box output and the sediment hydrodynamics.
#include "SedimentProcessFixture.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleInterface/InterfaceFake.h"
#include "foundation/Text.h"

namespace tidra::test::sediment {
// Follows one instance with three properties and two rates through its sediment-quality coupling
// and the box integration of its particulate property. SQM_Processes hands a property to the model
// when the model is due; on the call flagged as last it also takes due properties back, fetches
// the rate fluxes and passes each to the boxes. IntegrateParticulateMass turns concentrations into
// cell masses for the same box service. The fakes log their calls, and the tests read order,
// arguments and leftover locks from those logs.
inline namespace TIDRA_FILE_ID {

using ::testing::ElementsAre;
namespace IFF = ModuleInterface::fake;
namespace BXF = ModuleBoxDif::fake;

// The order is relied on: the accessors below take the first, second and last property and the
// first and last rate. Nitrification starts from a dissolved property and sorption from the
// particulate one, so the two ways of scaling a rate are both covered.
const std::string kProperties =
    std::string(kGridKeys) + "BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n" +
    "<beginsedimentproperty>\nNAME : ammonia\nUNITS : mg/l\nDEFAULTVALUE : 2\nSINKS_SOURCES : SQM\n"
    "<endsedimentproperty>\n"
    "<beginsedimentproperty>\nNAME : particulated ammonia\nUNITS : mg/kg\nDEFAULTVALUE : 1\nPARTICULATE : 1\n"
    "SINKS_SOURCES : SQM\nBOX_TIME_SERIE : 1\nOUTPUT_TIME : 0 3600\n<endsedimentproperty>\n"
    "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 3\nSINKS_SOURCES : SQM\n"
    "<endsedimentproperty>\n"
    "<beginsedimentrate>\nNAME : nitrification\nFIRSTPROP : ammonia\nSECONDPROP : oxygen\n<endsedimentrate>\n"
    "<beginsedimentrate>\nNAME : sorption\nFIRSTPROP : particulated ammonia\nSECONDPROP : ammonia\n"
    "<endsedimentrate>\n";

class ModuleSedimentPropertiesSQM : public SedimentProcessFixture {
protected:
    void SetUp() override {
        SedimentProcessFixture::SetUp();
        // Reset comes before Construct, which creates the interface instance that the tests then
        // use.
        IFF::Reset();
        WriteFile("boxes.dat", "boxes\n");
        Construct(kProperties);
        ASSERT_NE(Instance, nullptr);
        ASSERT_NE(Me().ObjInterface, nullptr);
        ASSERT_NE(Me().ObjBoxDif, nullptr);
        Me().ObjInterface->WorkSize = Me().WorkSize;
        Now = Clock->CurrentTime;
        Me().ActualTime = Now;
        // One model step is 1800 seconds; the expected due times below are multiples of it.
        Me().SQMCoupling.DT = 1800.0f;
        // Makes every property due, so a test has to move on just those it wants left out.
        for (SedimentProperty* p = Me().FirstProperty; p; p = p->Next) p->NextCompute = Now;
        // Construction has already used the fakes, so the logs are emptied to start with the
        // routine under test.
        IFF::Calls().clear();
        BXF::Calls().clear();
        SHF::Calls().clear();
        ClearCallSequence();
    }
    void TearDown() override {
        IFF::Reset();
        SedimentProcessFixture::TearDown();
    }
    SedimentProperty& Ammonia() { return *Me().FirstProperty; }
    SedimentProperty& Particulate() { return *Me().FirstProperty->Next; }
    SedimentProperty& Oxygen() { return *Me().LastProperty; }
    SedimentRate& Nitrification() { return *Me().FirstSedimentRate; }
    SedimentRate& Sorption() { return *Me().LastSedimentRate; }
    // Each interface call as "<property> [+water] [back <interval>]".
    std::vector<std::string> InterfaceCalls() const {
        std::vector<std::string> seen;
        for (const auto& c : IFF::Calls()) {
            // A flux shows up as "rate ammonia/oxygen" and a take-back as "ammonia back 1200".
            // Property names arrive padded and are trimmed, or the comparisons would fail.
            std::string s = c.Operation == "GetRateFlux" ? "rate " + c.Property : Trim(c.Property);
            if (c.WaterPercentage) s += " +water";
            if (c.Interval) s += " back " + std::to_string(static_cast<int>(*c.Interval));
            seen.push_back(s);
        }
        return seen;
    }
    DateTime Now;
};

TEST_F(ModuleSedimentPropertiesSQM, HandOverTakeBackAndRatesByTheFlagAndTheModelsTime) {
    // Not the last property, the model not due: nothing.
    Me().SQMCoupling.NextCompute = Now + 60.0;
    // The flag tells the routine whether this is the last property of the pass. With false and a
    // model that is not due there is nothing to do.
    SQM_Processes(Instance, Ammonia(), false);
    EXPECT_TRUE(IFF::Calls().empty());
    // Not the last, due: the hand-over only; the model's time stays.
    Me().SQMCoupling.NextCompute = Now;
    SQM_Processes(Instance, Ammonia(), false);
    // No water percentage goes with this hand-over; it comes with the last property.
    EXPECT_THAT(InterfaceCalls(), ElementsAre("ammonia"));
    EXPECT_EQ(Me().SQMCoupling.NextCompute, Now);

    // The last, not due: take-back of each due property of the model (one not
    // yet due is left out) and every rate taken and integrated.
    IFF::Calls().clear();
    Me().SQMCoupling.NextCompute = Now + 60.0;
    Particulate().NextCompute = Now + 60.0;
    Ammonia().DTInterval = 1200.0f;
    SQM_Processes(Instance, Oxygen(), true);
    // Ammonia comes back with the interval set above and oxygen with the one it was built with.
    // The sorption rate is taken although its first property, the particulate one, is not due.
    EXPECT_THAT(InterfaceCalls(), ElementsAre("ammonia back 1200", "oxygen back 600", "rate ammonia/oxygen",
                                              "rate particulated ammonia/ammonia"));
    // Two rates with two calls each make 4. The log has not been emptied since SetUp, so this also
    // shows that the earlier calls borrowed no volume.
    EXPECT_TRUE(SHF::Calls().size() == 4u);  // a volume borrowed and given back per rate

    // The last, due three steps ago: the hand-over with the water percentage,
    // and the model's time moves one step on.
    IFF::Calls().clear();
    Me().SQMCoupling.NextCompute = Now + -5400.0;
    SQM_Processes(Instance, Oxygen(), true);
    EXPECT_EQ(InterfaceCalls().front(), "oxygen +water");
    // From 5400 to 3600 seconds behind: a late model gains one step of 1800 per call and does not
    // jump to the present.
    EXPECT_EQ(Me().SQMCoupling.NextCompute, Now + -3600.0);
    EXPECT_EQ(Front().Readers, 0);
}

TEST_F(ModuleSedimentPropertiesSQM, EachRateKeepsItsOwnFluxScaledByItsFirstPropertysKind) {
    // The fake is keyed by the first and second property of the rate. Two different values show
    // whether a flux ends up in the wrong field.
    IFF::Rate()["ammonia/oxygen"] = 2.0f;
    IFF::Rate()["particulated ammonia/ammonia"] = 5.0f;
    Me().SQMCoupling.NextCompute = Now + 60.0;
    SQM_Processes(Instance, Oxygen(), true);
    // Dissolved first property: the pore-water volume; particulate: the dry
    // volume and the dry density.
    std::vector<const ModuleInterface::fake::InterfaceCall*> rates;
    for (const auto& c : IFF::Calls())
        if (c.Operation == "GetRateFlux") rates.push_back(&c);
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_TRUE(rates[0]->WaterVolume && !rates[0]->DryVolume && !rates[0]->Factor);
    EXPECT_TRUE(!rates[1]->WaterVolume && rates[1]->DryVolume && rates[1]->Factor);
    // Each integrated right after its own flux, with its own field.
    std::vector<std::string> order;
    for (const std::string& c : CallSequence())
        if (c == "ModuleInterface.GetRateFlux" || c == "ModuleBoxDif.BoxDifWqRate3D") order.push_back(c);
    EXPECT_THAT(order, ElementsAre("ModuleInterface.GetRateFlux", "ModuleBoxDif.BoxDifWqRate3D",
                                   "ModuleInterface.GetRateFlux", "ModuleBoxDif.BoxDifWqRate3D"));
    const auto& box = BXF::Calls();
    ASSERT_GE(box.size(), 2u);
    // The addresses are compared: the box service must receive the rate's own field, not a buffer
    // shared by both rates.
    EXPECT_EQ(box[box.size() - 2].Rate, Nitrification().Field.Data());
    EXPECT_EQ(Trim(*box[box.size() - 2].Name), "nitrification");
    EXPECT_EQ(box.back().Rate, Sorption().Field.Data());
    EXPECT_EQ(Nitrification().Field(1, 1, 2), 2.0f);
    EXPECT_EQ(Sorption().Field(1, 1, 2), 5.0f);

    // Without rates nothing is taken; without a box instance the first rate stops.
    SedimentRate* rates0 = Me().FirstSedimentRate;
    // Emptying the list head hides the rates without destroying them; the head is put back before
    // the next step needs them.
    Me().FirstSedimentRate = nullptr;
    IFF::Calls().clear();
    SQM_Processes(Instance, Oxygen(), true);
    for (const auto& c : IFF::Calls()) EXPECT_NE(c.Operation, "GetRateFlux");
    Me().FirstSedimentRate = rates0;
    ModuleBoxDif::BoxDifHandle box0 = Me().ObjBoxDif;
    Me().ObjBoxDif = nullptr;
    EXPECT_STOP(SQM_Processes(Instance, Oxygen(), true), "SQM_Processes; ModuleSedimentProperties. ERR08");
    // The handle goes back so that the instance can still release its box service when it ends.
    Me().ObjBoxDif = box0;
    EXPECT_EQ(Front().Readers, 0);
}

TEST_F(ModuleSedimentPropertiesSQM, EveryFailureStopsWithItsText) {
    const auto first = [&] { SQM_Processes(Instance, Ammonia(), false); };
    const auto last = [&] { SQM_Processes(Instance, Oxygen(), true); };
    const struct {
        std::function<void()> Routine;
        std::string Operation;
        std::string Stop;
    } interface[] = {
        {first, "Modify_Interface", "SQM_Processes; ModuleSedimentProperties. ERR01"},
        {last, "Modify_Interface", "SQM_Processes; ModuleSedimentProperties. ERR03"},
        {last, "GetRateFlux", "SQM_Processes; ModuleSedimentProperties. ERR05"},
    };
    for (const auto& c : interface) {
        SCOPED_TRACE(c.Stop);
        // A successful hand-over moves the model's time on, so it is set again for each row. The
        // same failing call stops with ERR01 or ERR03 depending on the flag.
        Me().SQMCoupling.NextCompute = Now;
        IFF::FailWith()[c.Operation] = 1;
        EXPECT_STOP(c.Routine(), c.Stop);
        IFF::FailWith().clear();
        EXPECT_EQ(Front().Readers, 0);
    }
    // The take-back (the model not due).
    Me().SQMCoupling.NextCompute = Now + 60.0;
    IFF::FailWith()["Modify_Interface"] = 1;
    // With the model not due there is no hand-over, so the first call to fail is the take-back.
    EXPECT_STOP(last(), "SQM_Processes; ModuleSedimentProperties. ERR02");
    IFF::FailWith().clear();
    // The rate of a particulate first property.
    Nitrification().FirstProp = Sorption().FirstProp;
    // Nitrification is fetched first, so it has to borrow a particulate first property for this
    // branch to be the one that fails.
    IFF::FailWith()["GetRateFlux"] = 1;
    EXPECT_STOP(last(), "SQM_Processes; ModuleSedimentProperties. ERR03");
    IFF::FailWith().clear();
    Nitrification().FirstProp = Ammonia().ID;
    // The sediment hydrodynamics.
    Me().SQMCoupling.NextCompute = Now;
    // The water percentage is borrowed only for a hand-over, so the model must be due here and is
    // made due again for its give-back.
    FailFront(last, "GetWaterPercentage", 0, "SQM_Processes; ModuleSedimentProperties. ERR02");
    Me().SQMCoupling.NextCompute = Now;
    FailFront(last, "UngetSedHydrodynamic3Dreal4", 0, "SQM_Processes; ModuleSedimentProperties. ERR04");
    FailFront(last, "GetSedimentWaterVolume", 0, "SQM_Processes - ModuleSedimentProperties - ERR04");
    FailFront(last, "GetDrySedimentVolume", 0, "SQM_Processes - ModuleSedimentProperties - ERR04");
    // The first give-back is the water volume of nitrification, the second the dry volume of
    // sorption, each with its own stop.
    FailFront(last, "UngetSedHydrodynamic3Dreal8", 0, "SQM_Processes - ModuleSedimentProperties - ERR06");
    FailFront(last, "UngetSedHydrodynamic3Dreal8", 1, "SQM_Processes - ModuleSedimentProperties - ERR07");
    EXPECT_EQ(Front().Readers, 0);
}

// The particulate property's mass per box.
using ModuleSedimentPropertiesParticulateMass = ModuleSedimentPropertiesSQM;

TEST_F(ModuleSedimentPropertiesParticulateMass, EveryCellOfTheDomainGivesItsMassToTheBoxes) {
    Particulate().ID.Name = CutPad("  particulated ammonia", TextLength);
    Particulate().Concentration.Fill(2.0f);
    Me().DryDensity.Field3D.Fill(1500.0f);
    // A mass cannot be negative here, so -1 marks the cells the routine leaves alone, the rim
    // outside WorkSize.
    Me().CellMass.Fill(-1.0);
    IntegrateParticulateMass(Instance, Particulate());
    const Size3D& s = Me().Size;
    const Size3D& w = Me().WorkSize;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                const bool work = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB && k >= w.KLB && k <= w.KUB;
                // No mask: the land column (2, 3) too.
                EXPECT_DOUBLE_EQ(Me().CellMass(i, j, k), work ? 2.0 * SHF::Arrays().DryVolume(i, j, k) * 1500.0 : -1.0)
                    << i << "," << j << "," << k;
            }
    const auto& box = BXF::Calls();
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.front().Operation, "BoxDif3D");
    // The box name is a prefix plus the property name without its blanks, although the name was
    // set with leading ones.
    EXPECT_EQ(*box.front().Name, "Sed_particulated ammonia");
    EXPECT_EQ(box.front().FluxX, Me().BoxFluxX.Data());
    EXPECT_EQ(box.front().Field3D, Me().CellMass.Data());
    EXPECT_EQ(Front().Readers, 0);
}

TEST_F(ModuleSedimentPropertiesParticulateMass, BoxOutputAtTheOutputInstantOnly) {
    // Output instants at 0 and 3600 s; the next is the second.
    Particulate().NextOutPut = 2;
    const struct {
        double At;
        bool OutputHDF;
        int Next;
        bool Output;
    } cases[] = {
        {3599.0, true, 2, false}, {3600.0, true, 2, true}, {3700.0, true, 2, true},
        {3700.0, false, 2, false}, {3700.0, true, 3, false},  // spent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.At);
        Me().ActualTime = Now + c.At;
        Particulate().OutputHDF = c.OutputHDF;
        Particulate().NextOutPut = c.Next;
        BXF::Calls().clear();
        IntegrateParticulateMass(Instance, Particulate());
        std::vector<std::string> expected = {"BoxDif3D"};
        if (c.Output) expected.push_back("BoxDifOutPut");
        EXPECT_EQ(BXF::CallNames(), expected);
        if (c.Output) { EXPECT_EQ(*BXF::Calls().back().OutputNumber, 2); }
        // The routine reads the counter but does not advance it.
        EXPECT_EQ(Particulate().NextOutPut, c.Next);
    }
    // An output must be due, or the failing BoxDifOutPut would not be reached.
    Me().ActualTime = Now + 3600.0;
    Particulate().OutputHDF = true;
    Particulate().NextOutPut = 2;
    const auto integrate = [&] { IntegrateParticulateMass(Instance, Particulate()); };
    FailFront(integrate, "GetDrySedimentVolume", 0, "IntegrateParticulateMass - SedimentProperties - ERR02");
    FailFront(integrate, "UngetSedHydrodynamic3Dreal8", 0, "IntegrateParticulateMass - SedimentProperties - ERR11");
    // The first pair is spelled out so that the type of the list can be deduced; the second
    // element is the end of the stop text.
    for (const auto& [operation, stop] : {std::pair<std::string, std::string>{"BoxDif3D", "ERR05"}, {"BoxDifOutPut", "ERR06"}}) {
        BXF::FailWith()[operation] = 1;
        EXPECT_STOP(integrate(), "IntegrateParticulateMass - SedimentProperties - " + stop);
        BXF::FailWith().clear();
    }
    EXPECT_EQ(Front().Readers, 0);
}

}  // namespace
}  // namespace tidra::test::sediment

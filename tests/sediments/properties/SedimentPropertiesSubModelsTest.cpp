// The sub-models of an instance: the process counts, the transport object and
// the checks of the partition pairs, on property records made by the test.
#include "SedimentPropertiesListFixture.h"

#include "fakes/ModuleAdvectionDiffusion/AdvectionDiffusionFake.h"
#include "fakes/ModuleInterface/InterfaceFake.h"
#include "foundation/GlobalData.h"
#include "platform/ReadContext.h"
#include "transport/AdvectionDiffusion.h"

#include <gmock/gmock.h>

namespace tidra::test::sediment {
// Runs Construct_Sub_Modules on hand-made property records and checks what it leaves in the
// instance. A test appends records to the emptied list, sets their process flags and makes the
// call; the routine then counts the flagged properties per process, checks partition pairs and
// starts one transport or interface object where a property asks for it. Recording fakes stand for
// both sub-models, so the arguments handed over can be read back and a refusal can be scripted.
// The instance lives through a whole test, so a test that calls the routine again first clears the
// lists and the couplings it reuses.
inline namespace TIDRA_FILE_ID {

class ModuleSedimentPropertiesSubModels : public SedimentListFixture {
protected:
    void SetUp() override {
        SedimentListFixture::SetUp();
        // The lists start empty, so the counts and the list order come only from the records a
        // test adds.
        ClearLists();
        ModuleInterface::fake::Reset();
        ModuleAdvectionDiffusion::fake::Reset();
    }
    void TearDown() override {
        int stat = 0;
        // The sub-models are killed while Me() can still be reached, before the base TearDown. The
        // status is not looked at; the Live() counts below show whether an object was left over,
        // and they must be read before Reset.
        if (Me().ObjAdvectionDiffusion) ModuleAdvectionDiffusion::KillTransporte(Me().ObjAdvectionDiffusion, &stat);
        if (Me().ObjInterface) ModuleInterface::KillInterface(Me().ObjInterface, &stat);
        EXPECT_EQ(ModuleInterface::fake::Live(), 0);
        EXPECT_EQ(ModuleAdvectionDiffusion::fake::Live(), 0);
        ModuleInterface::fake::Reset();
        ModuleAdvectionDiffusion::fake::Reset();
        SedimentListFixture::TearDown();
    }
    // A record of a listed property, appended to the instance's list.
    SedimentProperty& Add(const std::string& name) {
        auto* p = new SedimentProperty;
        p->ID.Name = CutPad(name, 128);
        // The number is looked up from the padded name, so a misspelt name in a test fails here
        // and shows that name.
        EXPECT_TRUE(ModuleGlobalData::CheckPropertyName(p->ID.Name, &p->ID.IDNumber)) << name;
        // Each record gets the same time step, so a pair differs in it only where a test changes
        // it.
        p->DTInterval = 600.0f;
        Add_Property(Me(), p);
        // The reference is to the listed record itself, so a test can go on setting flags after
        // the append.
        return *p;
    }
    // A dissolved member naming its partner, with its fraction.
    SedimentProperty& Member(const std::string& name, const std::string& couple, float fraction) {
        SedimentProperty& p = Add(name);
        p.Partition = true;
        p.PartitionCouple = CutPad(couple, 128);
        // Both members of a pair get the same rate here, so the rate check passes unless a case
        // overrides it.
        p.PartitionRate = 0.5f;
        p.Fraction.DefaultValue = fraction;
        return p;
    }
};

TEST_F(ModuleSedimentPropertiesSubModels, CountsPerProcessWithoutTransport) {
    Add("oxygen").Partition = true;
    Me().FirstProperty->Particulate = true;  // no pair check from a particulate member
    // A pair check on this name would stop the routine, as the test of unknown partners shows.
    // Getting through proves that the particulate member is counted but not checked.
    Me().FirstProperty->PartitionCouple = CutPad("no such property", 128);
    SedimentProperty& b = Add("ammonia");
    b.DataAssimilation = b.MinConcentration = true;
    Add("nitrate").MinConcentration = true;
    Construct_Sub_Modules(Me());
    EXPECT_EQ(Me().PartitionCoupling.Number, 1);
    EXPECT_TRUE(Me().PartitionCoupling.On);
    EXPECT_EQ(Me().DataAssimilationCoupling.Number, 1);
    // Ammonia and nitrate both ask for a minimum, which gives 2; ammonia also counts once for the
    // assimilation, since one property may take part in several processes.
    EXPECT_EQ(Me().MinConcentrationCoupling.Number, 2);
    EXPECT_FALSE(Me().AdvectionDiffusionCoupling.On);
    EXPECT_FALSE(Me().SQMCoupling.On);
    EXPECT_EQ(Me().SQMCoupling.Number, 0);
    EXPECT_EQ(Me().ObjAdvectionDiffusion, nullptr);
    EXPECT_EQ(Me().ObjInterface, nullptr);
    // With nothing transported the next compute time must stay as a default ProcessCoupling has
    // it.
    EXPECT_EQ(Me().AdvectionDiffusionCoupling.NextCompute, ProcessCoupling{}.NextCompute);
}

TEST_F(ModuleSedimentPropertiesSubModels, ATransportedPropertyStartsTheTransportAtTheCurrentTime) {
    Add("oxygen");
    Add("ammonia").AdvectionDiffusion = true;
    Add("nitrate").AdvectionDiffusion = true;
    Construct_Sub_Modules(Me());
    EXPECT_EQ(Me().AdvectionDiffusionCoupling.Number, 2);
    // Two properties are transported but a single start is expected: they share one transport
    // object. The assertion also guards the index 0 used below.
    ASSERT_EQ(ModuleAdvectionDiffusion::fake::Calls().size(), 1u);
    ASSERT_NE(Me().ObjAdvectionDiffusion, nullptr);
    EXPECT_EQ(ModuleAdvectionDiffusion::fake::Calls()[0].Instance, Me().ObjAdvectionDiffusion);
    // The transport must work on the instance's own neighbours, so the pointers are compared for
    // identity.
    EXPECT_EQ(Me().ObjAdvectionDiffusion->ObjBathymetry, Me().ObjBathymetry);
    EXPECT_EQ(Me().ObjAdvectionDiffusion->ObjHorizontalMap, Me().ObjHorizontalMap);
    EXPECT_EQ(Me().ObjAdvectionDiffusion->ObjHorizontalGrid, Me().ObjHorizontalGrid);
    EXPECT_EQ(Me().ObjAdvectionDiffusion->ObjGeometry, Me().ObjGeometry);
    EXPECT_EQ(Me().ObjAdvectionDiffusion->ObjTime, Me().ObjTime);
    EXPECT_EQ(Me().AdvectionDiffusionCoupling.NextCompute, Me().ActualTime);
}

TEST_F(ModuleSedimentPropertiesSubModels, AnExchangedPropertyMissingInTheWaterStopsBeforeAnySubModel) {
    // Oxygen alone would start the transport. That the pointer is still null after the stop shows
    // that the exchange check of ammonia comes before any start.
    Add("oxygen").AdvectionDiffusion = true;
    Add("ammonia").SedInterface = true;
    EXPECT_STOP(Construct_Sub_Modules(Me()),
                "Sub Check_SedInterface; Module SedimentProperties - Property not present in Module WaterProperties");
    EXPECT_EQ(Me().ObjAdvectionDiffusion, nullptr);
    // The last property is ammonia, the one refused; its Variable flag is expected to be true even
    // though the routine stopped.
    EXPECT_TRUE(Me().LastProperty->Variable);
}

// Each row departs from an accepted pair in one respect, so one check at a time can refuse it. The
// sum 0.3 + 0.6995 = 0.9995 misses 1 by 0.0005 and passes, while 0.9 misses it by 0.1 and gives
// ERR07. When both members follow the isotherm the fractions are not held to the sum: 0 + 0 is
// accepted.
TEST_F(ModuleSedimentPropertiesSubModels, PartitionPairs) {
    const std::string err = "Construct_Sub_Modules - ModuleSedimentProperties - ERR";
    const struct {
        const char* Name;
        float First, Second;
        bool FirstVariable = false, SecondVariable = false;
        float SecondDT = 600.0f;
        float SecondRate = 0.5f;
        std::string Reported{};  // empty: accepted
    } cases[] = {
        {"fractions adding up to 1", 0.3f, 0.7f},
        {"fractions adding up to 0.9", 0.3f, 0.6f, false, false, 600.0f, 0.5f, err + "07"},
        {"a sum within 0.001", 0.3f, 0.6995f},
        {"both following the isotherm", 0.0f, 0.0f, true, true},
        {"one following the isotherm", 0.0f, 0.4f, true, false, 600.0f, 0.5f, err + "07"},
        {"another time step", 0.3f, 0.7f, false, false, 900.0f, 0.5f, err + "05"},
        {"another rate", 0.3f, 0.7f, false, false, 600.0f, 0.4f, err + "06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLists();
        // The blanks before the partner's name are deliberate: the pair must still be found with
        // them.
        SedimentProperty& a = Member("ammonia", "   nitrate", c.First);
        a.VariablePartition = c.FirstVariable;
        SedimentProperty& b = Member("nitrate", "ammonia", c.Second);
        b.VariablePartition = c.SecondVariable;
        // Only the second member is changed; the first keeps 600 and 0.5. So 900 against 600 gives
        // ERR05 and 0.4 against 0.5 gives ERR06.
        b.DTInterval = c.SecondDT;
        b.PartitionRate = c.SecondRate;
        // The instance carries over from row to row, so the coupling of the previous row is
        // replaced by a fresh one.
        Me().PartitionCoupling = ProcessCoupling{};
        if (c.Reported.empty())
            Construct_Sub_Modules(Me());
        else
            EXPECT_FATAL_REPORT(Construct_Sub_Modules(Me()), c.Reported);
    }
}

TEST_F(ModuleSedimentPropertiesSubModels, APartnerUnknownOrNotOfThisInstanceStops) {
    Member("ammonia", "no such property", 1.0f);
    EXPECT_STOP(Construct_Sub_Modules(Me()), "Subroutine Construct_Sub_Modules - ModuleSedimentProperties - ERR03.");
    // The Part's lines, the names accepted, and the partner named with the property that names it.
    const std::vector<std::string> lines = Output().OutLines();
    // Three fixed lines are compared next; the fourth is the least that a list of accepted names
    // needs.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                ::testing::ElementsAre("", " The property name is not recognised by the model.",
                                       " The property names accepted:"));
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the context line free.
    EXPECT_EQ(platform::ReadContextLine().rfind("Value of PARTITION_COUPLE of property ammonia refused: no such property "
                                                "(the names accepted are listed above)",
                                                0),
              0u)
        << platform::ReadContextLine();
    ClearLists();
    Me().PartitionCoupling = ProcessCoupling{};
    // Nitrate is a name the model accepts, but no record of it is in the list. This reaches ERR04,
    // where the unknown name above ended in ERR03.
    Member("ammonia", "nitrate", 1.0f);
    EXPECT_FATAL_REPORT(Construct_Sub_Modules(Me()), "Construct_Sub_Modules - ModuleSedimentProperties - ERR04");
}

TEST_F(ModuleSedimentPropertiesSubModels, TheSedimentQualityGetsTheNamesOfItsPropertiesInListOrder) {
    // The fake hands this step back, and it must arrive in SQMCoupling.DT.
    ModuleInterface::fake::ScriptedDT() = 1800.0f;
    Add("oxygen");
    SedimentProperty& b = Add("ammonia");
    b.SQM = true;
    // The number was already set from the clean name in Add, so only the text changes. The leading
    // blanks must reach the interface as they are.
    b.ID.Name = CutPad("  ammonia", 128);  // handed on unchanged
    Add("nitrate");
    SedimentProperty& d = Add("inorganic phosphorus");
    d.SQM = d.Partition = true;
    d.PartitionCouple = CutPad("no such property", 128);
    d.Particulate = true;  // no pair check from here
    Add("temperature");
    Construct_Sub_Modules(Me());
    const auto& calls = ModuleInterface::fake::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].SinksSourcesModel, CutPad("SedimentQualityModel", 128));
    // Only the two SQM properties are passed, in the order they were added; oxygen, nitrate and
    // temperature are left out.
    EXPECT_THAT(calls[0].PropertiesList, ::testing::ElementsAre(CutPad("  ammonia", 128), CutPad("inorganic phosphorus", 128)));
    EXPECT_EQ(calls[0].ObjMap, Me().ObjMap);
    EXPECT_EQ(calls[0].ObjGeometry, Me().ObjGeometry);
    EXPECT_EQ(calls[0].ObjTime, Me().ObjTime);
    EXPECT_EQ(Me().ObjInterface, calls[0].Instance);
    EXPECT_EQ(Me().SQMCoupling.Number, 2);
    EXPECT_EQ(Me().PartitionCoupling.Number, 1);
    EXPECT_EQ(Me().SQMCoupling.DT, 1800.0f);
    // The first quality step is due at once, at the instance's current time, not one step later.
    EXPECT_EQ(Me().SQMCoupling.NextCompute, Me().ActualTime);
}

TEST_F(ModuleSedimentPropertiesSubModels, RefusedSubModelsAreReported) {
    ModuleAdvectionDiffusion::fake::FailWith()["StartAdvectionDiffusion"] = 1;
    Add("oxygen").AdvectionDiffusion = true;
    EXPECT_FATAL_REPORT(Construct_Sub_Modules(Me()), "Construct_Sub_Modules - ModuleSedimentProperties - ERR01");
    ClearLists();
    // The first failure stays scripted, but it no longer matters: the new oxygen record asks for
    // SQM and not for transport, so only the interface is started.
    Me().AdvectionDiffusionCoupling = ProcessCoupling{};
    ModuleInterface::fake::FailWith()["ConstructInterface"] = 1;
    Add("oxygen").SQM = true;
    EXPECT_FATAL_REPORT(Construct_Sub_Modules(Me()), "Construct_Sub_Modules - SedimentProperties - ERR04");
}

}  // namespace
}  // namespace tidra::test::sediment

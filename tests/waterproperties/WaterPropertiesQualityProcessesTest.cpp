// The water-quality model through its interface (input and output passes,
// rate fluxes and their boxes) and the arsenic exchange.
#include "WaterPropertiesProcessesFixtures.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "fakes/ModuleInterface/InterfaceFake.h"
#include "waterproperties/WaterPropertiesProcesses.h"

#include <gtest/gtest.h>

#include <cmath>

// Drives WaterQuality_Processes and Arsenic_Processes on the four-column instance and checks
// concentrations, due times, call order and stop texts. The water-quality tests put a recording
// interface and, when wanted, a box object on the instance, let the driver run, then read back
// what the fakes were asked and what reached the properties and rates. The arsenic tests put a
// particulate and a dissolved property on the list and compare the mass moved with the formula
// worked by hand. Both fixtures make their model due at the current time, so the first call does
// work unless a test moves the clock or the instants.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;

// ---------------------------------------------------------------------------
// Water quality.

class ModuleWaterPropertiesWaterQuality : public ProcessesTest {
protected:
    // The base set-up has to run first, because it makes W and its WorkSize, from which the
    // interface is built. The model is due at once and then every 60 s.
    void SetUp() override {
        ProcessesTest::SetUp();
        ModuleInterface::fake::Reset();
        ModuleBoxDif::fake::Reset();
        W->ObjInterface = ModuleInterface::fake::Make(W->WorkSize);
        W->Coupling.WaterQuality.NextCompute = W->ActualTime;
        W->Coupling.WaterQuality.DTInterval = 60.0f;
    }
    // The interface and the box object hang on W, so they go before the base tear-down deletes W.
    // ObjBoxDif is still null in tests that did not call BoxOutput, and deleting null does
    // nothing.
    void TearDown() override {
        ModuleInterface::fake::Destroy(W->ObjInterface);
        delete W->ObjBoxDif;
        W->ObjBoxDif = nullptr;
        ProcessesTest::TearDown();
    }
    // Starts at 1 in every cell, so a change of rate times interval can be read straight off the
    // result: 0.01 over 60 s gives 1.6. The property is due at the current time, whatever its
    // interval.
    WaterProperty& Quality(std::string_view name, std::string_view sources, float dt) {
        WaterProperty& p = AddProperty(name, 1.0f);
        p.SinksSources = CutPad(sources, TextWidth);
        p.DTInterval = dt;
        p.NextCompute = W->ActualTime;
        return p;
    }
    // Links a rate at the tail of the instance's list by hand, without the data file. The order of
    // the calls to Rate is therefore the order in which the driver asks for the rates. Prev must
    // be taken before LastWqRate moves on, or the rate would point at itself.
    WqRate& Rate(std::string_view name, std::string_view first, std::string_view second) {
        auto* r = new WqRate;
        r->ID.Name = std::string(name);
        r->FirstProp.Name = CutPad(first, TextWidth);
        r->SecondProp.Name = CutPad(second, TextWidth);
        // Filled with NullReal, so a later value in the field can only have come from the driver.
        r->Field.Allocate(BoundsOf(W->Size), NullReal);
        r->Prev = W->LastWqRate;
        (W->LastWqRate ? W->LastWqRate->Next : W->FirstWqRate) = r;
        W->LastWqRate = r;
        return *r;
    }
    // Both the flag and the object are set, as the driver is tested with box output wholly on or
    // wholly off.
    void BoxOutput() {
        W->BoxFluxOutput = true;
        W->ObjBoxDif = new ModuleBoxDif::BoxDifObject;
        W->ObjBoxDif->Header.Users = 1;
    }
    // The calls to the interface as "operation property interval-or-light".
    static std::vector<std::string> Asked() {
        std::vector<std::string> asked;
        for (const auto& c : ModuleInterface::fake::Calls()) {
            std::string line = c.Operation + " " + Trim(c.Property);
            // The interval is cut to whole seconds, so 60.0 reads as "dt 60" and the expected
            // lists need no decimals.
            if (c.Interval) line += " dt " + std::to_string(static_cast<int>(*c.Interval));
            if (c.ShortWave && c.Extinction) line += " light";
            if (c.WaterPercentage) line += " water";
            asked.push_back(line);
        }
        return asked;
    }
};

// Shows the two passes. The input pass sends all three properties with the light fields, salinity
// included although its sources are "NO". The output pass then asks for changes of the two "WQM"
// properties, each over its own interval.
TEST_F(ModuleWaterPropertiesWaterQuality, FeedsEveryPropertyWhenDueAndMovesOnlyTheDueModelProperties) {
    WaterProperty& salinity = Quality("salinity", "NO", 60.0f);
    WaterProperty& oxygen = Quality("oxygen", "WQM", 60.0f);
    WaterProperty& nitrate = Quality("nitrate", "WQM", 180.0f);
    ModuleInterface::fake::Change()["oxygen"] = 0.01f;
    ModuleInterface::fake::Change()["nitrate"] = 0.001f;
    const DateTime start = W->ActualTime;
    WaterQuality_Processes(W);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"Modify_Interface salinity light", "Modify_Interface oxygen light",
                                                 "Modify_Interface nitrate light", "Modify_Interface oxygen dt 60",
                                                 "Modify_Interface nitrate dt 180"}));
    // Compares addresses, not values: the interface is handed the property's own array rather than
    // a copy.
    EXPECT_EQ(ModuleInterface::fake::Calls()[0].Concentration, salinity.Concentration.Data());
    EXPECT_EQ(ModuleInterface::fake::Calls()[0].Time, start);
    EXPECT_EQ(W->Coupling.WaterQuality.NextCompute, start + 60);
    // 1 + 0.01 x 60 = 1.6 for oxygen and 1 + 0.001 x 180 = 1.18 for nitrate: the change is scaled
    // by the property's interval, not by the model's 60 s.
    EXPECT_NEAR(oxygen.Concentration(1, 1, 3), 1.6f, 1e-6f);
    EXPECT_NEAR(nitrate.Concentration(1, 1, 3), 1.18f, 1e-6f);
    EXPECT_EQ(salinity.Concentration(1, 1, 3), 1.0f);

    // Half-way to the model's next instant: nothing goes in; only the
    // properties whose instant came get a change.
    ModuleInterface::fake::Calls().clear();
    W->ActualTime = start + 30;
    // Nitrate's instant is moved by hand because this driver leaves the properties' own instants
    // alone. Oxygen's still stands at the start, which is why it is asked for again at 30 s.
    nitrate.NextCompute = start + 180;
    WaterQuality_Processes(W);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"Modify_Interface oxygen dt 60"}));
    EXPECT_EQ(W->Coupling.WaterQuality.NextCompute, start + 60);
}

// Rates are fetched after the property changes in both calls, whether or not the model itself is
// due, and are passed to the boxes when box output is on.
TEST_F(ModuleWaterPropertiesWaterQuality, RatesTakeTheLentValuesInEveryCall) {
    Quality("oxygen", "WQM", 60.0f);
    WqRate& uptake = Rate("uptake", "nitrate", "phytoplankton");
    WqRate& grazing = Rate("grazing", "phytoplankton", "zooplankton");
    ModuleInterface::fake::Rate()["nitrate/phytoplankton"] = 2.5f;
    ModuleInterface::fake::Rate()["phytoplankton/zooplankton"] = 0.5f;
    // Without box output the rates are still asked for and kept.
    WaterQuality_Processes(W);
    EXPECT_EQ(uptake.Field(1, 1, 3), 2.5f);
    EXPECT_EQ(grazing.Field(1, 2, 2), 0.5f);
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());

    // With box output, also in a step where the model does not run.
    BoxOutput();
    // The first call moved the model's instant to 60 s after the start, so at 30 s the input pass
    // is skipped and no "light" call may appear in the list.
    W->ActualTime = W->ActualTime + 30;
    ModuleInterface::fake::Calls().clear();
    // A new value shows that the rate is fetched again; a field left from the first call would
    // still read 2.5.
    ModuleInterface::fake::Rate()["nitrate/phytoplankton"] = 3.0f;
    WaterQuality_Processes(W);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"Modify_Interface oxygen dt 60", "GetRateFlux nitrate/phytoplankton",
                                                 "GetRateFlux phytoplankton/zooplankton"}));
    const auto& boxes = ModuleBoxDif::fake::Calls();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Operation, "BoxDifWqRate3D");
    EXPECT_EQ(*boxes[0].Name, "uptake");
    // The boxes receive the address of the rate's own field, so that field must be filled before
    // the box call.
    EXPECT_EQ(boxes[0].Rate, uptake.Field.Data());
    EXPECT_EQ(*boxes[1].Name, "grazing");
    EXPECT_EQ(uptake.Field(1, 1, 3), 3.0f);
    // The rate keeps its own field; the interface's is its own.
    EXPECT_NE(uptake.Field.Data(), W->ObjInterface->RateFlux3D.Data());
}

// Makes one call fail at a time and checks which text the driver stops with. Box tells which of
// the two fakes is to refuse the call named in Fail.
TEST_F(ModuleWaterPropertiesWaterQuality, StopsWithEachText) {
    Quality("oxygen", "WQM", 60.0f);
    Rate("uptake", "nitrate", "phytoplankton");
    BoxOutput();
    struct Case { std::string Fail; bool Box; std::string Stop; };
    const std::vector<Case> cases{
        {"Modify_Interface", false, "Subroutine WaterQuality_Processes; ModuleWaterProperties. ERR01."},
        {"GetRateFlux", false, "Subroutine WaterQuality_Processes; Module ModuleWaterProperties. ERR03."},
        {"BoxDifWqRate3D", true, "Subroutine WaterQuality_Processes; Module ModuleWaterProperties. ERR03."},
    };
    for (const Case& c : cases) {
        ModuleInterface::fake::FailWith().clear();
        ModuleBoxDif::fake::FailWith().clear();
        (c.Box ? ModuleBoxDif::fake::FailWith() : ModuleInterface::fake::FailWith())[c.Fail] = 8;
        // A case that gets past the input pass can leave the model's instant in the future, so it
        // is set back for the input pass to be due in each case.
        W->Coupling.WaterQuality.NextCompute = W->ActualTime;
        EXPECT_STOP(WaterQuality_Processes(W), c.Stop);
    }
    // The output pass: the model is not due, the property is.
    ModuleInterface::fake::FailWith()["Modify_Interface"] = 8;
    // With the model 60 s ahead the input pass is skipped, and the same failing call is first met
    // in the output pass. That is what tells ERR02 from ERR01.
    W->Coupling.WaterQuality.NextCompute = W->ActualTime + 60;
    EXPECT_STOP(WaterQuality_Processes(W), "Subroutine WaterQuality_Processes; Module ModuleWaterProperties. ERR02.");
}

// ---------------------------------------------------------------------------
// Arsenic.

class ModuleWaterPropertiesArsenic : public ProcessesTest {
protected:
    // Opens all points, so that the water layers alone decide where the exchange happens until a
    // test closes a cell. With 100 s and the rate of 1e-3/s used below, a tenth of the computed
    // share moves in one call.
    void SetUp() override {
        ProcessesTest::SetUp();
        Map->OpenPoints3D.Fill(1);
        W->Coupling.Arsenic.NextCompute = W->ActualTime;
        W->Coupling.Arsenic.DTInterval = 100.0f;
    }
    // Particulate and dissolved arsenic of the partitions given, rate 1e-3/s.
    void Arsenic(float particulate, float dissolved, bool salt = false) {
        // Adds new properties to the current instance, so it is to be called once for each
        // instance. With salt set, a salinity property must be on the list too, or the driver
        // stops.
        P = &AddProperty("particulate arsenic", particulate);
        D = &AddProperty("dissolved arsenic", dissolved);
        P->Arsenic.Partition = 0.3f;
        D->Arsenic.Partition = 0.7f;
        for (WaterProperty* p : {P, D}) {
            p->Arsenic.Rate = 1.0e-3f;
            p->Arsenic.Sal = salt;
            p->Arsenic.Coef = -14.505f;
        }
    }
    // These point into the current instance's list. After Renew they are stale until Arsenic is
    // called again.
    WaterProperty* P = nullptr;
    WaterProperty* D = nullptr;
};

// Checks the amount moved, the cells left alone, the next instant and the return of the borrowed
// views.
TEST_F(ModuleWaterPropertiesArsenic, MovesArsenicTowardsThePartition) {
    Arsenic(10.0f, 0.0f);
    Map->OpenPoints3D(1, 2, 3) = 0;
    const DateTime start = W->ActualTime;
    Arsenic_Processes(W);
    // 0.7 x 10 x 1e-3 x 100.
    EXPECT_NEAR(P->Concentration(1, 1, 2), 9.3f, 1e-6f);
    EXPECT_NEAR(D->Concentration(1, 1, 2), 0.7f, 1e-6f);
    EXPECT_EQ(P->Concentration(1, 2, 3), 10.0f);  // closed column
    // Column 3 has one water layer, the top one, so the floor is layer 3 and floor - 1 is layer 2,
    // under the bottom.
    const int floor = KFloor(3);
    EXPECT_NEAR(P->Concentration(1, 3, floor), 9.3f, 1e-6f);
    EXPECT_EQ(P->Concentration(1, 3, floor - 1), 10.0f);  // below the bottom
    EXPECT_EQ(W->Coupling.Arsenic.NextCompute, start + 100);
    EXPECT_TRUE(W->OpenPoints3D.IsNull());
    EXPECT_TRUE(W->KFloor.IsNull());
    ExpectNoReaders();

    // Not due: nothing is done, and the map is not asked.
    Map->Header.WriteLock = true;
    Arsenic_Processes(W);
    Map->Header.WriteLock = false;
    EXPECT_NEAR(P->Concentration(1, 1, 2), 9.3f, 1e-6f);
}

TEST_F(ModuleWaterPropertiesArsenic, SalinityMovesThePartition) {
    // The expected mass moved in one call, for 10 units of particulate arsenic and rate x interval
    // = 0.1. For S = 0, R = 0.3 / 0.7 and 1 / (R + 1) = 0.7, so 0.7 moves. For S = 36, R falls to
    // about 0.257 and about 0.796 moves: saltier water sends more into solution.
    const auto exchange = [](float S) {
        const float X = S <= 36.0f ? S / 1000.0f : 0.036f;
        const float R = std::pow(1.0f + X, -14.505f) * 0.3f / 0.7f;
        return (1.0f / (R + 1.0f)) * 10.0f * 0.1f;
    };
    for (float S : {0.0f, 20.0f, 36.0f, 40.0f}) {
        // A new instance for each salinity keeps the previous properties out of the list. The
        // coupling's instant and interval went with the old instance and are set again here.
        Renew();
        Map->OpenPoints3D.Fill(1);
        W->Coupling.Arsenic.NextCompute = W->ActualTime;
        W->Coupling.Arsenic.DTInterval = 100.0f;
        Arsenic(10.0f, 0.0f, true);
        AddProperty("salinity", S);
        Arsenic_Processes(W);
        EXPECT_NEAR(P->Concentration(1, 1, 3), 10.0f - exchange(S), 1e-5f) << S;
        EXPECT_NEAR(D->Concentration(1, 1, 3), exchange(S), 1e-5f) << S;
    }
    // Salinity 0: R is the ratio of the partitions, as without salinity.
    EXPECT_NEAR(exchange(0.0f), 0.7f, 1e-6f);
    // Above 36 the salinity term stays at 0.036. The equality can be exact because 36 / 1000 in
    // float rounds to the same value as the literal.
    EXPECT_EQ(exchange(36.0f), exchange(40.0f));
}

// One missing property or one refused lender per case. Each case starts from a new instance, so
// the list holds just the properties the branch below adds.
TEST_F(ModuleWaterPropertiesArsenic, StopsWithEachText) {
    struct Case { std::string Name; std::string Stop; };
    const std::vector<Case> cases{
        {"no particulate", "Arsenic_Processes - Module WaterProperties. ERR02"},
        {"no dissolved", "Arsenic_Processes - Module WaterProperties. ERR03"},
        {"no salinity", "Arsenic_Processes - Module WaterProperties. ERR04"},
        {"map", "Arsenic_Processes - ModuleWaterProperties - ERR01"},
        {"geometry", "Arsenic_Processes - ModuleWaterProperties - ERR02"},
    };
    for (const Case& c : cases) {
        Renew();
        W->Coupling.Arsenic.NextCompute = W->ActualTime;
        if (c.Name == "no particulate") {
            AddProperty("dissolved arsenic", 1.0f);
        } else if (c.Name == "no dissolved") {
            AddProperty("particulate arsenic", 1.0f);
        } else {
            // Salt is asked for in the "no salinity" case alone, with no salinity on the list. The
            // map and geometry cases get a complete list, so that nothing but the lock can stop
            // them.
            Arsenic(1.0f, 1.0f, c.Name == "no salinity");
        }
        Map->Header.WriteLock = c.Name == "map";
        Geometry().Header.WriteLock = c.Name == "geometry";
        EXPECT_STOP(Arsenic_Processes(W), c.Stop);
        // The map outlives the instance, so the locks are taken off here and not left to Renew.
        Map->Header.WriteLock = false;
        Geometry().Header.WriteLock = false;
        // A stop half-way must also hand back whatever had been borrowed by then.
        ExpectNoReaders();
        EXPECT_TRUE(W->OpenPoints3D.IsNull()) << c.Name;
    }
}

}  // namespace

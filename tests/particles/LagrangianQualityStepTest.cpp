// The origins' water-quality step recorded by the reaction-model fake: what
// is packed into the model's arrays, what comes back into the particles, when
// an origin is due, and the stops of every borrow, model call and release.
#include "LagrangianOilFixture.h"

#include "fakes/ModuleInterface/InterfaceFake.h"
#include "surface/WaterQuality.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Steps origins through PropertiesEvolution while scripted fakes stand in for the water
// properties, the surface and the reaction model. The fixture builds origins whose properties and
// model variables are chosen by the test, and the tests then set the fields at the particles'
// cells. After a step, the model's recorded arguments, the particles' concentrations and the state
// of the borrowed objects are compared with what was set. The failure test runs the same step
// repeatedly, so it puts flags, headers and due time back by hand between cases.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace WQF = ModuleWaterQuality::fake;
namespace WF = tidra::test::driver;
namespace SF = ModuleSurface::fake;

class ModuleLagrangianQualityStep : public LagrangianOilTest {
protected:
    void SetUp() override {
        LagrangianOilTest::SetUp();
        WQF::Reset();
        LG::SetSubModelKills({.KillWaterQuality = [](LG::Origin& o, int* s) {
            ModuleWaterQuality::Kill_WaterQuality(o.ObjWaterQuality, s);
        }});
        // FishFoodForLarvaeAndOnlyOriginsThatAreDue writes 0.7 into this field at cell (2, 3, 2)
        // and expects it as the model's fish food. The bounds take in the rim of cells around the
        // 4 by 5 by 3 grid.
        Water.Concentrations[27].Allocate(Bounds<3>{{0, 0, 0}, {5, 6, 4}}, 0.0f);
    }
    // An origin carrying the properties named, with a model of the variable
    // indices given, due now.
    LG::Origin& QualityOrigin(const std::vector<std::string>& names, const ModuleWaterQuality::WQPropertyIndex& index) {
        LG::Origin& o = AddOrigin(1, 2);
        for (const std::string& name : names) {
            LG::OriginProperty* p = nullptr;
            LG::AllocateNewProperty(p);
            p->Name = name;
            LG::InsertPropertyToList(Me, o, p, true);
        }
        // The script is shared, so the index is set anew before each start. A test with several
        // origins can thus pass a different index for each one.
        WQF::Scripted().Index = index;
        int stat = -1;
        ModuleWaterQuality::StartWaterQuality(o.ObjWaterQuality, o.ObjWaterQuality, nullptr, std::nullopt, &stat);
        o.WQM.DT = 900.0f;
        o.WQM.SWExtinctionCoef = 0.1f;
        o.WQM.SWPercentage = 0.5f;
        o.WQM.NextCompute = Begin;
        return o;
    }
    // Concentrations follow the order of the origin's property names. Particle properties count
    // from 1, so concentrations[0] goes to property 1. A list shorter than the origin's properties
    // leaves the rest as allocated.
    LG::Particle& With(LG::Origin& o, const LG::Position& at, const std::vector<float>& concentrations) {
        LG::Particle& p = AddParticle(o, at);
        for (std::size_t n = 0; n < concentrations.size(); ++n) p.Concentration(static_cast<int>(n) + 1) = concentrations[n];
        return p;
    }
};

TEST_F(ModuleLagrangianQualityStep, PacksRunsAndUnpacks) {
    ModuleWaterQuality::WQPropertyIndex index;
    // Oxygen and age are variables 1 and 2 of the model but properties 2 and 3 of the origin,
    // because temperature comes first. Packing by position instead of by the index table would put
    // temperature in the oxygen row.
    index.Oxygen = 1;
    index.Age = 2;
    LG::Origin& o = QualityOrigin({"temperature", "oxygen", "age"}, index);
    LG::Particle& a = With(o, Centre(2, 3, 2), {20.0f, 8.0f, 1.0f});
    LG::Particle& b = With(o, Centre(3, 4, 1), {21.0f, 7.0f, 2.0f});
    // The water's temperatures differ from the 20 and 21 carried by the particles, so the check on
    // s.Temperature can tell which source was read.
    Water.Concentrations[1](2, 3, 2) = 12.0f;
    Water.Concentrations[1](3, 4, 1) = 13.0f;
    Water.Concentrations[2](3, 4, 1) = 30.0f;
    // Only the first particle's column is changed; the second keeps the fixture's 30, which gives
    // the expected thickness {25, 30}.
    Column(2, 3) = 25.0f;
    // With SWPercentage at 0.5, the 300 set here reaches the model as 150 for the second particle.
    // The first particle's cell keeps the fixture's Solar value.
    Surface->Properties[6].Field(3, 4) = 300.0f;
    // Doubling each mass makes the way back visible: oxygen 8 and 7 return as 16 and 14, age 1 and
    // 2 as 2 and 4, and the temperature stays at 20.
    WQF::OnMass() = [](int, int, float v) { return 2.0f * v; };
    LG::PropertiesEvolution(Me);
    ASSERT_EQ(WQF::Steps().size(), 1u);
    const WQF::QualityStep& s = WQF::Steps()[0];
    EXPECT_EQ(s.Instance, o.ObjWaterQuality);
    EXPECT_EQ(s.Temperature, (std::vector<float>{12.0f, 13.0f}));  // the water's, not the particles'
    EXPECT_EQ(s.Salinity, (std::vector<float>{Salinity, 30.0f}));
    EXPECT_EQ(s.ShortWaveRadiation, (std::vector<float>{0.5f * Solar, 150.0f}));
    EXPECT_EQ(s.ShortWaveExtinction, (std::vector<float>{0.1f, 0.1f}));
    EXPECT_EQ(s.Thickness, (std::vector<float>{25.0f, 30.0f}));
    EXPECT_EQ(s.ArrayLB, 1);
    EXPECT_EQ(s.ArrayUB, 2);
    EXPECT_FALSE(s.OpenPoints);
    EXPECT_FALSE(s.FishFood);
    ASSERT_EQ(s.Mass.size(), 3u);  // one row per carried property
    EXPECT_EQ(s.MassRowLB, 1);
    EXPECT_EQ(s.Mass[0], (std::vector<float>{8.0f, 7.0f}));  // oxygen, the model's variable 1
    EXPECT_EQ(s.Mass[1], (std::vector<float>{1.0f, 2.0f}));  // age, variable 2
    // What the model returns goes back by the same table; temperature is not the model's.
    EXPECT_EQ(a.Concentration(1), 20.0f);
    EXPECT_EQ(a.Concentration(2), 16.0f);
    EXPECT_EQ(a.Concentration(3), 2.0f);
    EXPECT_EQ(b.Concentration(2), 14.0f);
    EXPECT_EQ(b.Concentration(3), 4.0f);
    EXPECT_TRUE(ModuleTime::TimeEqual(o.WQM.NextCompute, ModuleTime::TimePlusSeconds(Begin, 900.0f)));
    // Everything borrowed was given back.
    EXPECT_FALSE(Water.Header.ReadLock);
    EXPECT_EQ(Surface->Header.Readers, 0);
    // The view must be dropped along with the borrow, or it would still refer to a field already
    // given back.
    EXPECT_TRUE(Me.ExternalVar.SurfaceRadiation.IsNull());
}

TEST_F(ModuleLagrangianQualityStep, FishFoodForLarvaeAndOnlyOriginsThatAreDue) {
    ModuleWaterQuality::WQPropertyIndex larvae;
    larvae.Larvae = 1;
    LG::Origin& young = QualityOrigin({"larvae"}, larvae);
    With(young, Centre(2, 3, 2), {5.0f});
    Water.Concentrations[27](2, 3, 2) = 0.7f;
    ModuleWaterQuality::WQPropertyIndex age;
    age.Age = 1;
    LG::Origin& old = QualityOrigin({"age"}, age);
    With(old, Centre(2, 3, 2), {3.0f});
    // An origin without particles is still due, so its model is called as well. Together with the
    // larvae and age origins this makes the three recorded steps.
    LG::Origin& empty = QualityOrigin({"age"}, age);
    LG::Origin& later = QualityOrigin({"age"}, age);
    With(later, Centre(2, 3, 2), {3.0f});
    // One minute after Begin is not yet due: the model is not called for this origin, and its due
    // time must stay as it is instead of moving on by DT.
    later.WQM.NextCompute = ModuleTime::TimePlusSeconds(Begin, 60.0f);
    // The test never sets this flag itself; it was raised while the origins were built.
    ASSERT_TRUE(Me.State.Larvae);
    LG::PropertiesEvolution(Me);
    ASSERT_EQ(WQF::Steps().size(), 3u);
    EXPECT_EQ(WQF::Steps()[0].FishFood, std::vector<float>{0.7f});
    EXPECT_EQ(WQF::Steps()[1].Instance, old.ObjWaterQuality);
    EXPECT_FALSE(WQF::Steps()[1].FishFood);
    // No particles: empty arrays, an empty cell range.
    EXPECT_EQ(WQF::Steps()[2].Instance, empty.ObjWaterQuality);
    EXPECT_EQ(WQF::Steps()[2].ArrayUB, 0);
    EXPECT_TRUE(WQF::Steps()[2].Temperature.empty());
    EXPECT_TRUE(ModuleTime::TimeEqual(later.WQM.NextCompute, ModuleTime::TimePlusSeconds(Begin, 60.0f)));
}

TEST_F(ModuleLagrangianQualityStep, EveryBorrowModelCallAndReleaseStopsWithItsText) {
    ModuleWaterQuality::WQPropertyIndex age;
    age.Age = 1;
    LG::Origin& o = QualityOrigin({"age"}, age);
    With(o, Centre(2, 3, 2), {3.0f});
    struct Case {
        std::string Failing;
        // The number of matching calls that succeed before the failing one: 0 fails the first
        // call, 2 the third.
        int Pass;
        bool Larvae;
        const char* Code;
    };
    const Case cases[] = {
        {"GetConcentration", 0, false, "ERR02"},   {"GetConcentration", 1, false, "ERR03"},
        {"GetConcentration", 2, true, "ERR003"},   {"GetSurfaceProperty", 0, false, "ERR04"},
        {"GetWQPropIndex", 0, false, "ERR01"},     {"WaterQuality", 0, true, "ERR09a"},
        {"WaterQuality", 0, false, "ERR09b"},      {"UngetWaterProperties", 0, false, "ERR14"},
        {"UngetWaterProperties", 1, false, "ERR15"}, {"UngetWaterProperties", 2, true, "ERR115"},
        {"UngetSurface2D", 0, false, "ERR16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        // Both flags are assigned for each case, so a larvae case does not carry over. With larvae
        // there is a third concentration to borrow and return, and a failing model call stops with
        // ERR09a instead of ERR09b.
        Me.State.Larvae = o.State.Larvae = c.Larvae;
        int seen = 0;
        const std::string name = c.Failing;
        if (name == "GetSurfaceProperty" || name == "UngetSurface2D") {
            SF::FailWith()[name] = 8;
        } else if (name == "GetWQPropIndex" || name == "WaterQuality") {
            WQF::FailWith()[name] = 8;
        } else {
            WF::OnCall() = [&seen, c, name](const std::string& entry) {
                // The prefix test lets an entry carry more text after the name. The counter moves
                // only on matching entries, since && skips it otherwise. With Pass 2, the calls
                // seen as 0 and 1 go through and the third switches the failure on.
                if (entry.rfind(name, 0) == 0 && seen++ == c.Pass) WF::FailWith()[name] = 8;
            };
        }
        EXPECT_STOP(LG::PropertiesEvolution(Me), std::string("PropertiesEvolution - ModuleLagrangian - ") + c.Code);
        SF::FailWith().clear();
        WQF::FailWith().clear();
        WF::ResetJournal();
        // A stop part-way leaves borrows that were never returned, so the headers are rewritten as
        // unborrowed for the next case.
        Water.Header = {1, 0, false, false};
        Surface->Header = {1, 0, false, false};
        // Keeps the origin due whichever point the stop came at; otherwise the next case might
        // skip it and not stop at all.
        o.WQM.NextCompute = Begin;
    }
}

}  // namespace

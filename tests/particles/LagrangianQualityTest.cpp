// An origin's water-quality model recorded through the reaction-model fake:
// the calls of its start, the refusals of what the model does not answer and
// the kill with the origin.
#include "LagrangianFixture.h"

#include "fakes/ModuleInterface/InterfaceFake.h"
#include "foundation/EnterDataErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace WQF = ModuleWaterQuality::fake;

class ModuleLagrangianQuality : public LagrangianOriginsTest {
protected:
    void SetUp() override {
        LagrangianOriginsTest::SetUp();
        WQF::Reset();
        // A model of age (1) and oxygen (2).
        WQF::Scripted().Index.Age = 1;
        WQF::Scripted().Index.Oxygen = 2;
        WQF::Scripted().SizeUB = 2;
        WQF::Scripted().DTSecond = 900.0f;
    }
    std::string File() {
        return OriginBlock("ORIGIN_NAME : Q\n" + PointOrigin() + Property("age") + Property("oxygen") +
                           "<<BeginWaterQuality>>\nAGE : 1\n<<EndWaterQuality>>\n");
    }
};

TEST_F(ModuleLagrangianQuality, StartsAndEndsTheOriginsModel) {
    Read(File());
    const LG::Origin& o = *Me.FirstOrigin;
    ASSERT_NE(o.ObjWaterQuality, nullptr);
    EXPECT_EQ(o.WQM.DT, 900.0f);
    EXPECT_EQ(WQF::CallNames(),
              (std::vector<std::string>{"StartWaterQuality", "GetWQTimeStep", "GetWQPropIndex", "GetWQSize"}));
    EXPECT_EQ(WQF::Calls()[0].ExtractType, ModuleEnterData::FromBlockInBlock);
    ModuleWaterQuality::WaterQualityHandle model = o.ObjWaterQuality;
    LG::DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
    EXPECT_EQ(WQF::CallNames().back(), "Kill_WaterQuality");
    EXPECT_EQ(WQF::Calls().back().Instance, model);
    EXPECT_EQ(WQF::Live(), 0);
}

TEST_F(ModuleLagrangianQuality, WhatTheModelDoesNotAnswerStops) {
    struct Case {
        const char* Operation;
        const char* Stop;
    };
    for (const Case& c : {Case{"StartWaterQuality", "ConstructParticWQM - ModuleLagrangian - ERR03"},
                          Case{"GetWQTimeStep", "ConstructParticWQM - ModuleLagrangian - ERR05"},
                          Case{"GetWQPropIndex", "ConstructParticWQM - ModuleLagrangian - ERR05"},
                          Case{"GetWQSize", "ConstructParticWQM - ModuleLagrangian - ERR05"}}) {
        SCOPED_TRACE(c.Operation);
        Reset();
        WQF::FailWith()[c.Operation] = 8;
        EXPECT_STOP(Read(File()), c.Stop);
        WQF::FailWith().clear();
    }
    EXPECT_EQ(WQF::Live(), 0);  // the half-read origins went with their models
}

TEST_F(ModuleLagrangianQuality, KillingTheModelWithTheOriginMayFail) {
    Read(File());
    LG::Origin* origin = Me.FirstOrigin;
    WQF::FailWith()["Kill_WaterQuality"] = 12;
    EXPECT_STOP(LG::DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins),
                "DeleteOrigin - ModuleLagrangian - ERR02");
    EXPECT_EQ(origin->nProperties, 2);  // the model is killed before any property is deleted
    // The list as it was, for the fixture to delete.
    WQF::FailWith().clear();
    Me.FirstOrigin = origin;
    Me.nOrigins = 1;
}

}  // namespace

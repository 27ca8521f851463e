// Statistics of the particle properties: a single group only, and a failing
// kill stops with the particle module's text.
#include "LagrangianStepFixture.h"

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModuleLagrangianStatistic : public LagrangianStepTest {
protected:
    // An origin whose properties A (no statistics) and B (statistics).
    LG::Origin& WithStatistics(int group) {
        LG::Origin& o = AddOrigin(1, 2);
        o.GroupID = group;
        LG::AllocateNewProperty(o.FirstProperty);
        o.FirstProperty->Name = "A";
        o.FirstProperty->HaveAmbientConcentration = true;
        LG::AllocateNewProperty(o.FirstProperty->Next);
        o.FirstProperty->Next->Name = "B";
        o.FirstProperty->Next->HaveAmbientConcentration = true;
        o.FirstProperty->Next->Statistics = true;
        o.FirstProperty->Next->StatisticID = 99;
        o.nProperties = 2;
        return o;
    }
};

TEST_F(ModuleLagrangianStatistic, TwoGroupsStopBeforeAnyStatistic) {
    const LG::Origin& o = WithStatistics(1);
    WithStatistics(2);
    Me.nGroups = 2;
    CaptureOutput out;
    EXPECT_STOP(LG::ConstructParticStatistic(Me), "ConstructParticStatistic - ModuleLagrangian - ERR01");
    EXPECT_EQ(SplitLines(out.Out()),
              std::vector<std::string>{" Cannot calculate Statistics for simulation with more then one Group"});
    EXPECT_EQ(o.FirstProperty->Next->StatisticID, 99);
}

TEST_F(ModuleLagrangianStatistic, FailingKillStops) {
    LG::Origin& o = WithStatistics(1);
    Me.nGroups = 1;
    o.FirstProperty->Next->StatisticID = 0;
    EXPECT_STOP(LG::KillParticleStatistic(Me), "KillParticleStatistic - ModuleLagrangian - ERR01");
}

}  // namespace
}  // namespace tidra::test

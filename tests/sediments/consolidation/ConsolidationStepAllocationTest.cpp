// A consolidation step allocates nothing: it works in place on the instance's
// arrays and on views of its neighbours'. Only an output instant takes its two
// temporaries (and the writers of the results what they need).
#include "ConsolidationStepFixture.h"

#include "support/AllocationCount.h"

inline namespace TIDRA_FILE_ID {

using namespace tidra::test::consolidation;

using ModuleConsolidationStepAllocation = ConsolidationStepFixture;

TEST_F(ModuleConsolidationStepAllocation, AStepAllocatesNothing) {
    BuildForSteps("TIME_SERIE : 0\n");
    for (float& f : FlufExternal) f += 50.0f;  // fluff arrives
    ASSERT_EQ(Step(At(0)), 0);
    const ModuleTime::DateTime later = At(1800);
    tidra::test::AllocationCount count;
    const int stat = Step(later);
    EXPECT_EQ(count.Stop(), 0);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Me().NextCompute, At(3600));
    EXPECT_GT(Me().ConsolidatedMass(1, 1), 0.0f);
}

}  // namespace

// The particle module's generator: the draws of a step hang only on the
// module's seed and the step's instant, and lie in [0, 1).
#include "particles/ParticleSteps.h"

#include "foundation/Time.h"

#include <gtest/gtest.h>

#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace ModuleLagrangian;
using ModuleTime::DateTime;

std::vector<float> DrawsAt(const DateTime& t, int n) {
    StartParticleDraws(t);
    std::vector<float> r;
    for (int k = 0; k < n; ++k) r.push_back(ParticleDraw());
    return r;
}

// The instant as the clock reaches it (step by step from the start) and as a
// child run's clock reaches it (from the father's end) draws the same; a step
// later draws otherwise.
TEST(ModuleLagrangianDraws, AnInstantDrawsTheSameHoweverTheClockGotThere) {
    const DateTime start{2000, 1, 1, 0, 0, 0};
    DateTime walked = start;
    for (int step = 0; step < 61; ++step) walked = ModuleTime::TimePlusSeconds(walked, 60.0f);
    const DateTime fathersEnd = ModuleTime::TimePlusSeconds(start, 3600.0f);
    const DateTime childsFirst = ModuleTime::TimePlusSeconds(fathersEnd, 60.0f);
    const std::vector<float> a = DrawsAt(walked, 8);
    EXPECT_EQ(DrawsAt(childsFirst, 8), a);
    EXPECT_NE(DrawsAt(ModuleTime::TimePlusSeconds(childsFirst, 60.0f), 8), a);
    // Other draws between two starts change nothing.
    ParticleDraw();
    EXPECT_EQ(DrawsAt(walked, 8), a);
}

TEST(ModuleLagrangianDraws, DrawsLieInTheUnitIntervalAndSpreadEvenly) {
    StartParticleDraws(DateTime{2000, 1, 1, 12, 0, 0});
    constexpr int N = 200000;
    int bins[10] = {};
    double sum = 0.0;
    for (int k = 0; k < N; ++k) {
        const float r = ParticleDraw();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        sum += r;
        ++bins[static_cast<int>(r * 10.0f)];
    }
    EXPECT_NEAR(sum / N, 0.5, 0.003);
    for (int b : bins) EXPECT_NEAR(b, N / 10, 600);
}

}  // namespace

// The set-up of the transport benchmark, on a small basin: its steps run and
// keep the basin's mass.
#include "bench/AdvectionDiffusionBasin.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using ModuleAdvectionDiffusionBench = TempDirTest;

TEST_F(ModuleAdvectionDiffusionBench, TheBasinSteps) {
    bench::AdvectionDiffusionBasin basin(20, 20, 4);
    const double m0 = basin.Mass();
    ASSERT_GT(m0, 0.0);
    basin.NextTime();
    EXPECT_EQ(basin.Step(), 0);  // a first property
    EXPECT_EQ(basin.Step(), 0);  // a further one at that time
    EXPECT_LE(std::abs(basin.Mass() - m0), 2 * std::ldexp(1.0, -24) * m0);
}

}  // namespace
}  // namespace tidra::test

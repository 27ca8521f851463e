// The step benchmark's set-up on a 20 x 20 x 4 basin: two steps of each
// scheme succeed, the water moves and its volume stays.
#include "StepBenchBasin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tidra;
using namespace tidra::test;

class ModuleHydrodynamicStepBench : public HydrodynamicBasinTest, public ::testing::WithParamInterface<int> {};

TEST_P(ModuleHydrodynamicStepBench, TwoStepsOfTheBenchmarkBasin) {
    Build(StepBenchLayout(20, 4, GetParam()));
    PrepareStepBench(*this);
    ModuleHydrodynamic::HydrodynamicObject& h = H();
    const Size3D& s = h.Size;
    Array3D<float> density(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
    auto volume = [&] {
        double sum = 0.0;
        for (int j = h.WorkSize.JLB; j <= h.WorkSize.JUB; ++j)
            for (int i = h.WorkSize.ILB; i <= h.WorkSize.IUB; ++i)
                for (int k = h.WorkSize.KLB; k <= h.WorkSize.KUB; ++k)
                    if (h.ExternalMap.WaterPoints(i, j, k) == 1) sum += h.ExternalGeometry.CellVolume(i, j, k);
        return sum;
    };
    LockViews();
    const double before = volume();
    UnlockViews();
    ASSERT_EQ(StepBenchStep(*this, density), SUCCESS_);
    ASSERT_EQ(StepBenchStep(*this, density), SUCCESS_);
    LockViews();
    EXPECT_NEAR(volume(), before, 1e-6 * before);
    float fastest = 0.0f;
    for (float u : h.VelocityU) {
        ASSERT_TRUE(std::isfinite(u));
        fastest = std::max(fastest, std::abs(u));
    }
    EXPECT_GT(fastest, 0.0f);  // the tilt drives a flow
}

INSTANTIATE_TEST_SUITE_P(Schemes, ModuleHydrodynamicStepBench, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(p.param == 2 ? "Leendertse" : "Abbott");
                         });

}  // namespace

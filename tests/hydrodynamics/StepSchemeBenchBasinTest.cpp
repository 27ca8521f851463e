// The step benchmark's set-up: on a 20 x 20 x 4 basin two steps of each
// scheme succeed, the water moves and its volume stays; on a shallow basin of
// one layer the continuity of every column closes at every step, and on one
// of four layers under wind every level rises by the fluxes of its faces.
#include "StepBenchBasin.h"

#include "fakes/ModuleSurface/SurfaceFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

inline namespace TIDRA_FILE_ID {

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

// A basin of one layer, 2 m deep on 300 m cells, its level tilted along both
// directions so that the water runs both ways and the level moves fast: after
// every step the continuity of every column (its volume change against the
// fluxes of its faces) leaves no more across the free surface than the
// rounding of the single-precision geometry, about 1e-7 of the column. With the
// Abbott scheme the level takes the flux of the other direction from the sweep
// before: evaluated again on the faces of the level since then it would move
// another volume than the flux the columns account for, 5e-5 of the column.
TEST_P(ModuleHydrodynamicStepBench, EveryColumnsContinuityCloses) {
    BasinLayout layout = StepBenchLayout(12, 1, GetParam());
    layout.Depth = 2.0f;
    layout.DX = layout.DY = 300.0f;
    Build(layout);
    PrepareStepBench(*this);
    ModuleHydrodynamic::HydrodynamicObject& h = H();
    const Size3D& w = h.WorkSize;
    LockViews();
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            h.WaterLevel(i, j) = 0.02f * static_cast<float>(j - 6) + 0.015f * static_cast<float>(i - 6);
    std::copy(h.WaterLevel.begin(), h.WaterLevel.end(), h.WaterLevelOld.begin());
    ModuleHydrodynamic::New_Geometry(h);
    UnlockViews();
    const Size3D& s = h.Size;
    Array3D<float> density(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
    double moved = 0.0;
    for (int step = 1; step <= 12; ++step) {
        ASSERT_EQ(StepBenchStep(*this, density), SUCCESS_);
        LockViews();
        const double dt = h.WaterLevelTimeIncrement;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (h.ExternalMap.WaterPoints(i, j, w.KUB) != 1) continue;
                const double column = static_cast<double>(h.ExternalGrid.CellWidthX(i, j)) *
                                      h.ExternalGrid.CellWidthY(i, j) * h.ExternalGeometry.WaterColumnCell(i, j);
                moved = std::max(moved, std::fabs(static_cast<double>(h.WaterLevel(i, j)) - h.WaterLevelOld(i, j)));
                ASSERT_LT(std::fabs(h.WaterFluxZ(i, j, w.KUB + 1)) * dt / column, 3e-7)
                    << "step " << step << ", cell " << i << "," << j;
            }
        UnlockViews();
    }
    EXPECT_GT(moved, 0.01);  // the level moves by centimetres in a step
}

// A basin of four layers under a wind stress of 0.1 Pa both ways: the layers
// part (the wind drives the top one, the bottom friction holds the bottom
// one), and the level takes the column's flux from its own depth-integrated
// equation. The fluxes of the layers sum to that flux: the rise of every
// column's level is what the fluxes of its faces brought in the step, to the
// rounding of the level (the layers' own sums missed it by 9e-8 of the column
// a step, and the tracer they carry lost as much).
TEST_P(ModuleHydrodynamicStepBench, LayeredColumnsUnderWindRiseByTheirFluxes) {
    BasinLayout layout = StepBenchLayout(8, 4, GetParam());
    layout.Depth = 6.0f;
    layout.DX = layout.DY = 200.0f;
    layout.Options += "WIND : 1\n";
    Build(layout);
    PrepareStepBench(*this);
    ModuleHydrodynamic::HydrodynamicObject& h = H();
    int wind = 0;
    ModuleSurface::GetSurfacePropertiesIDs(nullptr, &wind);
    ModuleSurface::fake::AddProperty(h.SurfaceID, wind, 2, 0.1f);
    const Size3D& w = h.WorkSize;
    const Size3D& s = h.Size;
    Array3D<float> density(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
    float shear = 0.0f;
    for (int step = 1; step <= 20; ++step) {
        ASSERT_EQ(StepBenchStep(*this, density), SUCCESS_);
        LockViews();
        const double dt = h.WaterLevelTimeIncrement;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (h.ExternalMap.WaterPoints(i, j, w.KUB) != 1) continue;
                const double area =
                    static_cast<double>(h.ExternalGrid.CellWidthX(i, j)) * h.ExternalGrid.CellWidthY(i, j);
                double net = 0.0;
                for (int k = w.KLB; k <= w.KUB; ++k)
                    net += h.WaterFluxX(i, j, k) - h.WaterFluxX(i, j + 1, k) + h.WaterFluxY(i, j, k) -
                           h.WaterFluxY(i + 1, j, k);
                const double rise = (static_cast<double>(h.WaterLevel(i, j)) - h.WaterLevelOld(i, j)) * area;
                const double column = area * h.ExternalGeometry.WaterColumnCell(i, j);
                shear = std::max(shear, std::abs(h.VelocityU(i, j, w.KUB) - h.VelocityU(i, j, w.KLB)));
                ASSERT_LT(std::fabs(rise - net * dt) / column, 1e-8) << "step " << step << ", cell " << i << "," << j;
            }
        UnlockViews();
    }
    EXPECT_GT(shear, 0.01f);  // the wind parts the layers by centimetres a second
}

INSTANTIATE_TEST_SUITE_P(Schemes, ModuleHydrodynamicStepBench, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(p.param == 2 ? "Leendertse" : "Abbott");
                         });

}  // namespace

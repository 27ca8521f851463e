// The time step over the test basin with the real bottom: after each step the
// bottom's shear stress is the drag of the bottom-layer velocities the step
// left, with its Chezy coefficient and density.
#include "HydrodynamicBasin.h"

#include "bottom/Bottom.h"
#include "foundation/Parallel.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

// Steps a small walled basin twice and recomputes, column by column, the bottom stress from the
// velocities, Chezy coefficient and density the step used or left. Each step runs first, then the
// bottom module lends its stress field for the comparison, takes it back, and only then does the
// clock advance. The whole sequence is repeated for each thread count given at the end, so a
// result that depends on how loops are divided shows up as a mismatch.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

// On one thread and on several, every loop on them.
class ModuleBottomHydrodynamicStep : public HydrodynamicBasinTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        HydrodynamicBasinTest::TearDown();
        // The thread count is not held by the basin, so without this call a later test would start
        // with the count chosen here.
        SetThreadCount(0);
    }

    // The shear stress of column (i, j) from the step's fields.
    float Expected(int i, int j, const Array3D<float>& density) {
        const ModuleMap::MapInstance& map = *model.Map;
        const int k = model.Geometry->KFloorZ(i, j);
        const auto& U = H().VelocityU;
        const auto& V = H().VelocityV;
        const auto& L = map.LandPoints3D;
        float u, v;
        // A column with land beside it in both directions sits in a corner, where the larger face
        // speed is taken instead of the mean. With face speeds 0 and 0.2 the corner gives u = 0.2
        // and u * u = 0.04, while the mean gives 0.1 and 0.01.
        if ((L(i, j + 1, k) == 1 || L(i, j - 1, k) == 1) && (L(i + 1, j, k) == 1 || L(i - 1, j, k) == 1)) {
            u = std::max(std::fabs(U(i, j, k)), std::fabs(U(i, j + 1, k)));
            v = std::max(std::fabs(V(i, j, k)), std::fabs(V(i + 1, j, k)));
        } else {
            u = (U(i, j, k) + U(i, j + 1, k)) * 0.5f;
            v = (V(i + 1, j, k) + V(i, j, k)) * 0.5f;
        }
        return (u * u + v * v) * H().ChezyZ(i, j) * density(i, j, k);
    }
};

TEST_P(ModuleBottomHydrodynamicStep, ShearStressOfTheBottomLayerAfterEachStep) {
    SetThreadCount(GetParam());
    WriteFile("bottom.dat", "RUGOSITY : 0.0025\n");
    BasinLayout layout;
    layout.Rows = 5;
    layout.Columns = 6;
    layout.Layers = 2;
    for (int i = 1; i <= layout.Rows; ++i)
        for (int j = 1; j <= layout.Columns; ++j)
            layout.Depths.push_back(i == 1 || i == layout.Rows || j == 1 || j == layout.Columns
                                        ? -99.0f
                                        : 6.0f + static_cast<float>(i + j));
    layout.Options = "INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 0.2\nHORIZONTALADVECTION : 1\n";
    layout.ExtraNames = "BOT_DAT : bottom.dat\nBOT_HDF : bottom.hdf\nBOT_FIN : bottom.bof\n";
    Build(layout);
    const Size3D& s = H().Size;
    Array3D<float> density(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
    // Makes the density differ from 1025 in one place per layer, so the field is not uniform.
    for (int k = s.KLB; k <= s.KUB; ++k) density.Row(2, k)[3] = 1020.0f;
    float moving = 0.0f;
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        int stat = -1;
        float prediction = 0.0f;
        Modify_Hydrodynamic(model.Hydro, density, 1025.0f, prediction, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        ModuleBottom::View2D shear;
        ModuleBottom::GetBottomShearStress(H().BottomID, shear, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        const Size3D& w = H().WorkSize;
        int columns = 0;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (model.Map->OpenPoints3D(i, j, w.KUB) != 1) continue;
                ++columns;
                EXPECT_FLOAT_EQ(shear(i, j), Expected(i, j, density)) << i << "," << j;
                moving = std::max(moving, shear(i, j));
            }
        // The rim of the 5 x 6 basin is land, which leaves 3 x 4 = 12 open columns; the count also
        // catches a loop that compared nothing.
        EXPECT_EQ(columns, 12);
        ModuleBottom::UngetBottom2D(H().BottomID, shear, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        ModuleTime::ActualizeCurrentTime(model.Time, basin.DT);
    }
    // Guards against a basin at rest, where zero stress would match zero velocities.
    EXPECT_GT(moving, 0.0f);
}
INSTANTIATE_TEST_SUITE_P(Threads, ModuleBottomHydrodynamicStep, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return "On" + std::to_string(p.param); });

}  // namespace

// A whole step with output, energy, residual and recording off allocates
// nothing, in the real modules it calls as in its own code.
#include "HydrodynamicBasin.h"
#include "support/AllocationCount.h"

#include "fakes/HydrodynamicOutput/HydrodynamicOutputFake.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicStepAllocation : public HydrodynamicBasinTest,
                                         public ::testing::WithParamInterface<const char*> {};

TEST_P(ModuleHydrodynamicStepAllocation, AStepAllocatesNothing) {
    BasinLayout layout;
    layout.Rows = 6;
    layout.Columns = 7;
    layout.Layers = 3;
    // Land on three sides; the east column of water touches the edge: open.
    for (int i = 1; i <= layout.Rows; ++i)
        for (int j = 1; j <= layout.Columns; ++j)
            layout.Depths.push_back(i == 1 || i == layout.Rows || j == 1 ? -99.0f : 8.0f + static_cast<float>(j));
    layout.Options = std::string(GetParam()) +
                   "HORIZONTALADVECTION : 1\nHORIZONTALDIFFUSION : 1\nCORIOLIS : 1\n"
                   "VERTICALDIFFUSION : 1\nVERTICALADVECTION : 1\n"
                   "INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 0.1\n";
    Build(layout);
    const Size3D& s = H().Size;
    Array3D<float> density(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
    model.Grid->CoriolisFrequency.Fill(1.0e-4f);
    auto step = [&] {
        int stat = -1;
        float prediction = 0.0f;
        Modify_Hydrodynamic(model.Hydro, density, 1025.0f, prediction, &stat);
        ModuleTime::ActualizeCurrentTime(model.Time, basin.DT);
        return stat;
    };
    // Work space the solvers keep comes with the first steps.
    ASSERT_EQ(step(), SUCCESS_);
    ASSERT_EQ(step(), SUCCESS_);
    output_fake::Reset();
    AllocationCount count;
    const int stat = step();
    EXPECT_EQ(count.Stop(), 0);
    EXPECT_EQ(stat, SUCCESS_);
    LockViews();
    EXPECT_EQ(H().ExternalHorizontalMap.BoundaryPoints(3, layout.Columns), 1);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ModuleHydrodynamicStepAllocation,
                         ::testing::Values("DISCRETIZATION : 2\n", "DISCRETIZATION : 1\n"));

}  // namespace

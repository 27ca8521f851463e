// The internal and the active step of a slick allocate nothing once its
// pseudo-components stand.
#include "OilFixture.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>

// Runs the active and the internal step of one slick three times with its weathering and clean-up
// processes switched on, and counts the allocations of the third round alone.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

using ModuleOilStepAllocation = OilTest;

TEST_F(ModuleOilStepAllocation, StepsAllocateNothing) {
    WriteFile("nomfich.dat", "ROOT_SRT : res_\n");
    OL::OilHandle h = Start(kOilBase +
                                "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\nOIL_DISPERSION : 1\n"
                                "OIL_SEDIMENTATION : 1\nOIL_DISSOLUTION : 1\nOIL_EMULSIFICATION : 1\n"
                                "OIL_CHEM_DISPERSION : 1\nP_AREA_SPRAYED : 10\nEFFICIENCY : 10\n"
                                "OIL_MEC_CLEANUP : 1\nRECOVERY : 1\nRECOVERY_DATAFORM : Rate\n"
                                "OIL_TIMESERIE : balance\n",
                            false, std::nullopt, "DT_OUTPUT_TIME : 60\n");
    Array2D<float> thickness(BoundsOf(Size2D{0, 4, 0, 4}), 0.01f);
    thickness(2, 2) = 0.02f;
    Map->ComputeFacesU3D.Fill(1);
    Map->ComputeFacesV3D.Fill(1);
    Environment e;
    e.Wind = 8.0f;
    auto steps = [&] {
        int stat = -1;
        OL::OilActiveProcesses(h, thickness, 15.0f, 1025.0f, 10.0f, DT, 1000.0f, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        // The slick's own volume is carried into the next round; 10 m3 stands in while it is still
        // 0.
        Internal(h, h->Volume > 0.0f ? h->Volume : 10.0f, 1000.0f, e);
        Advance(DT);
    };
    // Two uncounted rounds come first, so that what a slick sets up early is not charged to the
    // steady step.
    steps();
    steps();
    AllocationCount count;
    steps();
    EXPECT_EQ(count.Stop(), 0);
    // The two masses show that evaporation and spraying really ran, so the zero count does not
    // come from idle steps.
    EXPECT_GT(h->MEvaporated, 0.0f);
    EXPECT_GT(h->MChemDisp, 0.0f);
}

}  // namespace

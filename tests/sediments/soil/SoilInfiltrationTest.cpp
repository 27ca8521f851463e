// Infiltration into a dry column of the van Genuchten soil of Celia,
// Bouloutas and Zarba (1990, Water Resources Research 26(7), Fig. 6(b)): one
// metre in 40 layers, wet top and dry bottom held, one day of soil steps
// driven as the step drives them.
#include "SoilCelia.h"

#include "foundation/Parallel.h"

#include <cmath>
#include <vector>

namespace {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;

class ModuleSoilInfiltration : public SoilColumnFixture {};

TEST_F(ModuleSoilInfiltration, FrontAfterOneDayMatchesTheCeliaProblem) {
    // One column: the line solves gain nothing from threads.
    SetThreadCount(1);
    ScopeExit threads([] { SetThreadCount(0); });
    Build(BathymetryFile::Regular(1, 1, {1.0f}, 1.0f, 1.0f), CartesianLayers(40, 0.025f), CeliaData(), 0.001f);
    SoilObject& me = Me();
    const int top = me.WorkSize.KUB;
    ASSERT_EQ(top - (*me.External->KFloorZ)(1, 1) + 1, 40);
    const Array3D<float> initial = me.Theta;
    const ModuleTime::DateTime end = ModuleTime::TimePlusSeconds(me.BeginTime, 86400.0f);
    int steps = 0;
    while (true) {
        me.CurrentTime = me.NextCompute;
        RefreshFaces();
        SoilIteration(me);
        ++steps;
        for (int k = me.WorkSize.KLB; k <= top; ++k)
            ASSERT_TRUE(std::isfinite(me.Theta(1, 1, k))) << "step " << steps << " layer " << k;
        if (ModuleTime::TimeGreaterEqual(me.CurrentTime, end)) break;
        ASSERT_LT(steps, 200000);
    }

    // Profiles at the cell centres, top first.
    std::vector<double> depth, head, theta;
    const int bottom = (*me.External->KFloorZ)(1, 1);
    for (int k = top; k >= bottom; --k) {
        depth.push_back(0.025 * (top - k) + 0.0125);
        head.push_back(me.Head(1, 1, k));
        theta.push_back(me.Theta(1, 1, k));
    }
    const double front = Crossing(depth, head, -5.0);
    EXPECT_GT(front, 0.56);
    EXPECT_LT(front, 0.62);
    for (std::size_t n = 1; n < theta.size(); ++n) EXPECT_LE(theta[n], theta[n - 1]) << n;
    EXPECT_NEAR(theta.front(), kWet, 1e-4);
    EXPECT_NEAR(theta.back(), kDry, 1e-4);
    const double middle = Crossing(depth, theta, 0.155);
    EXPECT_GT(middle, 0.50);
    EXPECT_LT(middle, 0.54);
    EXPECT_NEAR(At(depth, theta, 0.2), 0.195, 0.003);
    EXPECT_NEAR(At(depth, theta, 0.4), 0.178, 0.003);

    double taken = 0.0;
    for (int k = bottom; k < top; ++k)
        taken += (static_cast<double>(me.Theta(1, 1, k)) - initial(1, 1, k)) * me.CellVolume(1, 1, k);
    EXPECT_GT(taken, 0.0395);
    EXPECT_LT(taken, 0.0420);
    const double boundaries = static_cast<double>(me.SurfaceFlux(1, 1)) + me.BottomFlux(1, 1);
    EXPECT_NEAR(boundaries, taken, 0.001 * taken);
    RecordProperty("front_depth", std::to_string(front));
    RecordProperty("soil_steps", std::to_string(steps));
    std::printf("front %.6f m, theta 0.155 at %.4f m, water %.7f m3, boundaries %.7f m3, %d steps\n", front, middle,
                taken, boundaries, steps);
}

}  // namespace

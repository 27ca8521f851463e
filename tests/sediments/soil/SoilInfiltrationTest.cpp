// Infiltration into a dry column of the van Genuchten soil of Celia,
// Bouloutas and Zarba (1990, Water Resources Research 26(7), Fig. 6(b)): one
// metre in 40 layers, wet top and dry bottom held, one day of soil steps
// driven as the step drives them; and the coarse column of the same soil,
// whose front the front end's own stepping must give too.
#include "SoilCelia.h"

#include "foundation/Parallel.h"

#include <cmath>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;

class ModuleSoilInfiltration : public SoilColumnFixture {
protected:
    // The profiles at the cell centres, top first, after the span.
    struct Column {
        std::vector<double> Depth, Head, Theta;
        double Taken = 0.0;       // water taken in (m3)
        double Boundaries = 0.0;  // water in through the top and bottom (m3)
        int Steps = 0;
    };

    // One metre in `layers` layers, stepped for `span` seconds as the step
    // steps it.
    void Infiltrate(int layers, float span, Column& column) {
        // One column: the line solves gain nothing from threads.
        SetThreadCount(1);
        ScopeExit threads([] { SetThreadCount(0); });
        const float thickness = 1.0f / static_cast<float>(layers);
        Build(BathymetryFile::Regular(1, 1, {1.0f}, 1.0f, 1.0f), CartesianLayers(layers, thickness),
              CeliaData(layers), 0.001f);
        SoilObject& me = Me();
        const int top = me.WorkSize.KUB;
        const int bottom = (*me.External->KFloorZ)(1, 1);
        ASSERT_EQ(top - bottom + 1, layers);
        const Array3D<float> initial = me.Theta;
        const ModuleTime::DateTime end = ModuleTime::TimePlusSeconds(me.BeginTime, span);
        while (true) {
            me.CurrentTime = me.NextCompute;
            RefreshFaces();
            SoilIteration(me);
            ++column.Steps;
            for (int k = me.WorkSize.KLB; k <= top; ++k)
                ASSERT_TRUE(std::isfinite(me.Theta(1, 1, k))) << "step " << column.Steps << " layer " << k;
            if (ModuleTime::TimeGreaterEqual(me.CurrentTime, end)) break;
            ASSERT_LT(column.Steps, 200000);
        }
        for (int k = top; k >= bottom; --k) {
            column.Depth.push_back(thickness * (top - k + 0.5));
            column.Head.push_back(me.Head(1, 1, k));
            column.Theta.push_back(me.Theta(1, 1, k));
        }
        for (int k = bottom; k < top; ++k)
            column.Taken += (static_cast<double>(me.Theta(1, 1, k)) - initial(1, 1, k)) * me.CellVolume(1, 1, k);
        column.Boundaries = static_cast<double>(me.SurfaceFlux(1, 1)) + me.BottomFlux(1, 1);
    }
};

TEST_F(ModuleSoilInfiltration, FrontAfterOneDayMatchesTheCeliaProblem) {
    Column c;
    ASSERT_NO_FATAL_FAILURE(Infiltrate(40, 86400.0f, c));
    const double front = Crossing(c.Depth, c.Head, -5.0);
    EXPECT_GT(front, 0.56);
    EXPECT_LT(front, 0.62);
    for (std::size_t n = 1; n < c.Theta.size(); ++n) EXPECT_LE(c.Theta[n], c.Theta[n - 1]) << n;
    EXPECT_NEAR(c.Theta.front(), kWet, 1e-4);
    EXPECT_NEAR(c.Theta.back(), kDry, 1e-4);
    const double middle = Crossing(c.Depth, c.Theta, 0.155);
    EXPECT_GT(middle, 0.50);
    EXPECT_LT(middle, 0.54);
    EXPECT_NEAR(At(c.Depth, c.Theta, 0.2), 0.195, 0.003);
    EXPECT_NEAR(At(c.Depth, c.Theta, 0.4), 0.178, 0.003);

    EXPECT_GT(c.Taken, 0.0395);
    EXPECT_LT(c.Taken, 0.0420);
    EXPECT_NEAR(c.Boundaries, c.Taken, 0.001 * c.Taken);
    RecordProperty("front_depth", std::to_string(front));
    RecordProperty("soil_steps", std::to_string(c.Steps));
    std::printf("front %.6f m, theta 0.155 at %.4f m, water %.7f m3, boundaries %.7f m3, %d steps\n", front, middle,
                c.Taken, c.Boundaries, c.Steps);
}

// The coarse column: the front and the water taken in that the front end's
// test holds its stepping to, and the water balance at the boundaries.
TEST_F(ModuleSoilInfiltration, TheCoarseColumnAfterTwoHoursGivesTheFrontTheModuleIsHeldTo) {
    Column c;
    ASSERT_NO_FATAL_FAILURE(Infiltrate(kCoarseLayers, kCoarseSpan, c));
    const double front = Crossing(c.Depth, c.Head, -5.0);
    EXPECT_NEAR(front, kCoarseFront, 1e-6);
    EXPECT_NEAR(c.Taken, kCoarseWater, 1e-5 * kCoarseWater);
    EXPECT_NEAR(c.Boundaries, c.Taken, 0.001 * c.Taken);
    for (std::size_t n = 1; n < c.Theta.size(); ++n) EXPECT_LE(c.Theta[n], c.Theta[n - 1]) << n;
    std::printf("front %.8f m, water %.10f m3, %d steps\n", front, c.Taken, c.Steps);
}

}  // namespace

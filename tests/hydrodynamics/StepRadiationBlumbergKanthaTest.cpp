// The Blumberg-Kantha rows of the water-level system at the open boundary.
#include "StepRadiationFixture.h"

#include <gtest/gtest.h>

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
using Row4 = std::array<double, 4>;

class ModuleHydrodynamicBlumbergKantha : public RadiationFixture {
protected:
    // The row of boundary cell (i, j) whose interior neighbour (i + ni, j + nj)
    // lies at the centre distance given, through a face with the water column given.
    Row4 Expected(int i, int j, int ni, int nj, double distance, double column, bool implicit) const {
        const int s = ni + nj > 0 ? 1 : 0;
        const double dt = h.WaterLevelTimeIncrement;
        const double c = std::sqrt(static_cast<double>(9.81f) * column);
        const double alpha = dt / h.TimeLag(i, j), beta = dt * c / distance;
        const double imposed = h.OpenBoundaryID->ImposedElevation(i, j), old = h.WaterLevelOld(i, j);
        if (implicit)
            return {s == 0 ? static_cast<float>(-beta) : 0.0f, (alpha + 1.0) + beta,
                    s == 1 ? static_cast<float>(-beta) : 0.0f, static_cast<float>(alpha * imposed + old)};
        const double n = h.WaterLevelOld(i + ni, j + nj);
        return {0.0, alpha + 1.0, 0.0,
                static_cast<float>(s * beta * n + (alpha * imposed + (1.0 - beta) * old + (1 - s) * beta * n))};
    }
};

// Every boundary point of a basin open on all sides, in both sweeps, on a
// grid whose distances and face columns change from place to place: the
// neighbour along the sweep gives the implicit row, across it the explicit one.
TEST_F(ModuleHydrodynamicBlumbergKantha, RowsOfEveryBoundaryPoint) {
    Build({.Rows = {"#bbb#", "bwwwb", "bwwwb", "#bbb#"}});
    for (int j = 0; j <= columns + 1; ++j)
        for (int i = 0; i <= rows + 1; ++i) {
            centreX(i, j) = 100.0f + 7.0f * static_cast<float>(j);
            centreY(i, j) = 50.0f + 3.0f * static_cast<float>(i);
            columnU(i, j) = 8.0f + 0.5f * static_cast<float>(j);
            columnV(i, j) = 6.0f + 0.25f * static_cast<float>(i);
            h.TimeLag(i, j) = 600.0f + static_cast<float>(i + j);
            h.WaterLevelOld(i, j) = 0.02f * static_cast<float>(i) - 0.01f * static_cast<float>(j);
            OB().ImposedElevation(i, j) = Open(i, j) ? 0.3f + 0.01f * static_cast<float>(j) : 0.0f;
        }
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
        WaterLevel_BlumbergKantha(h);
        const bool x = direction == 1;
        for (int i = 2; i <= 3; ++i) {
            // West points radiate towards the east neighbour, east points towards the west.
            EXPECT_EQ(Row(i, 1), Expected(i, 1, 0, 1, centreX(i, 1), columnU(i, 2), x));
            EXPECT_EQ(Row(i, 5), Expected(i, 5, 0, -1, centreX(i, 4), columnU(i, 5), x));
        }
        for (int j = 2; j <= 4; ++j) {
            EXPECT_EQ(Row(1, j), Expected(1, j, 1, 0, centreY(1, j), columnV(2, j), !x));
            EXPECT_EQ(Row(4, j), Expected(4, j, -1, 0, centreY(3, j), columnV(4, j), !x));
        }
        EXPECT_EQ(Row(2, 2), (Row4{Untouched, Untouched, Untouched, Untouched}));
    }
    EXPECT_EQ(ModuleOpenBoundary::fake::CallNames(),
              (std::vector<std::string>{"Modify_OpenBoundary", "GetImposedElevation", "UngetOpenBoundary2D",
                                        "Modify_OpenBoundary", "GetImposedElevation", "UngetOpenBoundary2D"}));
}

// A corner point with an east and a south interior face takes the east face
// (distance, column, neighbour ahead) in both sweeps; along Y its south face
// makes the row implicit, coupling it with the cell ahead.
TEST_F(ModuleHydrodynamicBlumbergKantha, CornerTakesTheEastFace) {
    Build({.Rows = {"####", "#bw#", "#ww#", "####"}});
    h.TimeLag.Allocate(h.TimeLag.GetBounds(), 900.0f);
    centreX(3, 2) = 80.0f;
    centreY(2, 2) = 999.0f;
    columnU(3, 3) = 6.0f;
    columnV(3, 2) = 99.0f;
    OB().ImposedElevation(3, 2) = 0.25f;
    h.WaterLevelOld(3, 2) = 0.1f;
    const Row4 expected = Expected(3, 2, 0, 1, 80.0, 6.0, true);
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
        WaterLevel_BlumbergKantha(h);
        EXPECT_EQ(Row(3, 2), expected);
    }
}

// A boundary point without interior face takes the imposed level exactly.
TEST_F(ModuleHydrodynamicBlumbergKantha, PointWithoutInteriorFaceTakesTheImposedLevel) {
    Build({.Rows = {"#####", "#bbw#", "#####"}});
    OB().ImposedElevation(2, 2) = 0.45f;
    for (int direction : {1, 2}) {
        direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
        WaterLevel_BlumbergKantha(h);
        EXPECT_EQ(Row(2, 2), Identity(0.45f));
    }
}

// With the default time lag of 1e-12 s the relaxation dominates: the solved
// boundary level is the imposed one to single precision, 0 with the tide off.
TEST_F(ModuleHydrodynamicBlumbergKantha, DefaultLagGivesTheImposedLevel) {
    for (float imposed : {0.7f, 0.0f}) {
        SCOPED_TRACE(imposed);
        Build({.Rows = {"#####", "bwwwb", "#####"}});
        h.TimeLag.Allocate(h.TimeLag.GetBounds(), 1.0e-12f);
        OB().ImposedElevation(2, 1) = imposed;
        h.WaterLevelOld(2, 1) = 0.5f;
        SetDirectionX(h);
        WaterLevel_BlumbergKantha(h);
        const Row4 row = Row(2, 1);
        const double neighbour = 0.5;  // the new level of the cell ahead
        const float level = static_cast<float>((row[3] - row[2] * neighbour) / row[1]);
        if (imposed == 0.0f)
            EXPECT_LT(std::fabs(level), 1e-9);
        else
            EXPECT_FLOAT_EQ(level, imposed);
    }
}

TEST_F(ModuleHydrodynamicBlumbergKantha, Failures) {
    struct Case {
        const char* Failing;
        const char* Text;
    } cases[] = {
        {"Modify_OpenBoundary", "Sub. WaterLevel_BlumbergKantha - ModuleHydrodynamic - ERR01."},
        {"GetImposedElevation", "Sub. WaterLevel_BlumbergKantha - ModuleHydrodynamic - ERR02."},
        {"UngetOpenBoundary2D", "Sub. WaterLevel_BlumbergKantha - ModuleHydrodynamic - ERR05."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Failing);
        ModuleOpenBoundary::fake::Reset();
        Build({.Rows = {"#####", "bwwwb", "#####"}});
        h.TimeLag.Allocate(h.TimeLag.GetBounds(), 1.0e-12f);
        ModuleOpenBoundary::fake::FailWith()[c.Failing] = 99;
        SetDirectionX(h);
        EXPECT_STOP(WaterLevel_BlumbergKantha(h), c.Text);
        const bool rowsWritten = std::string(c.Failing) == "UngetOpenBoundary2D";
        EXPECT_EQ(Row(2, 1)[1] == Untouched, !rowsWritten);
    }
}

// A basin at rest with the tide off keeps its boundary at level 0.
TEST_F(ModuleHydrodynamicBlumbergKantha, StillWaterStaysAtRest) {
    Build({.Rows = {"#bbb#", "bwwwb", "#bbb#"}});
    h.TimeLag.Allocate(h.TimeLag.GetBounds(), 1.0e-12f);
    SetDirectionY(h);
    WaterLevel_BlumbergKantha(h);
    for (int j = 1; j <= columns; ++j)
        for (int i = 1; i <= rows; ++i)
            if (Open(i, j)) {
                EXPECT_EQ(Row(i, j)[3], 0.0) << i << "," << j;
            }
}

}  // namespace

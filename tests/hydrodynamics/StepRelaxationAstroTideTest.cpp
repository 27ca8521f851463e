// The equilibrium-tide tables and the equilibrium-tide level, over the test
// basin (its real grid gives the latitudes and longitudes).
#include "HydrodynamicBasin.h"

#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepRelaxation.h"

#include <gtest/gtest.h>

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

constexpr double Pi = 3.141592653589793;
const float Amplitudes[8] = {0.24408f, 0.11355f, 0.04674f, 0.0309f, 0.14246f, 0.10128f, 0.04713f, 0.0194f};
const float Frequencies[8] = {1.405257e-4f, 1.4544411e-4f, 1.4580862e-4f, 1.3786172e-4f,
                              7.293478e-5f, 6.759602e-5f,  7.2510564e-5f, 6.495457e-5f};
const double Periods[8] = {12.42, 12.00, 11.97, 12.66, 23.93, 25.82, 24.07, 26.87};
const float Factors[8] = {1.911f, 1.911f, 1.911f, 1.911f, 1.776f, 1.901f, 1.868f, 1.901f};

// The equilibrium tide in double precision, for comparisons to a tolerance.
double Equilibrium(double latitude, double longitude, double seconds) {
    const double phi = latitude * Pi / 180.0, lambda = longitude * Pi / 180.0;
    double level = 0.0;
    for (int c = 0; c < 8; ++c) {
        const double w = static_cast<double>(Factors[c]) * Amplitudes[c];
        const double a = 2.0 * Pi / (Periods[c] * 3600.0) * seconds;
        level += c < 4 ? w * std::cos(phi) * std::cos(phi) * std::cos(a + 2.0 * lambda)
                       : w * std::sin(2.0 * phi) * std::cos(a + lambda);
    }
    return level;
}

class ModuleHydrodynamicAstroTideTables : public TempDirTest {};

TEST_F(ModuleHydrodynamicAstroTideTables, ConstructAndKill) {
    HydrodynamicObject h;
    EXPECT_EQ(h.TideGravityFactor, 0.0f);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(h.TideReferenceDate[f], NullReal);
    ConstructAstroTide(h);
    ASSERT_EQ(h.TideFrequency.GetBounds(), (Bounds<1>{{1}, {8}}));
    for (int c = 1; c <= 8; ++c) {
        EXPECT_EQ(h.TideAmplitude(c), Amplitudes[c - 1]) << c;
        EXPECT_EQ(h.TideFrequency(c), Frequencies[c - 1]) << c;
        // The frequency of the period, formed in 8 bytes and stored in 4.
        EXPECT_EQ(h.TideFrequency(c), static_cast<float>(2.0 * Pi / (Periods[c - 1] * 3600.0))) << c;
        EXPECT_EQ(h.TideFactor(c), Factors[c - 1]) << c;
        EXPECT_EQ(h.TidePhase(c), 0.0f) << c;
    }
    EXPECT_EQ(h.TideGravityFactor, 0.946f);
    EXPECT_EQ(h.TideReferenceDate, Date(1976, 1, 1));

    KillAstroTide(h);
    EXPECT_FALSE(h.TideFrequency.Allocated() || h.TideAmplitude.Allocated() || h.TidePhase.Allocated() ||
                 h.TideFactor.Allocated());
    EXPECT_EQ(h.TideGravityFactor, 0.946f);
    EXPECT_EQ(h.TideReferenceDate, Date(1976, 1, 1));
}

// The tables are released in order: a table that cannot be released stops
// with its text, after the ones before it.
TEST_F(ModuleHydrodynamicAstroTideTables, KillReleasesInOrder) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        HydrodynamicObject h;
        ConstructAstroTide(h);
        Array1D<float>* order[] = {&h.TideFrequency, &h.TideAmplitude, &h.TidePhase, &h.TideFactor};
        order[n - 1]->Deallocate();
        EXPECT_FATAL_REPORT(KillAstroTide(h), "KillAstroTide - Hydrodynamic - ERR0" + std::to_string(n));
        for (int m = n + 1; m <= 4; ++m) EXPECT_TRUE(order[m - 1]->Allocated()) << m;
    }
}

TEST_F(ModuleHydrodynamicAstroTideTables, TableThatCannotBeHadStops) {
    HydrodynamicObject h;
    ScopedAllocationCap cap(16);  // less than eight 4-byte reals
    EXPECT_FATAL_REPORT(ConstructAstroTide(h), "ConstructAstroTide - Hydrodynamic - ERR01");
    EXPECT_FALSE(h.TideFrequency.Allocated());
}

class ModuleHydrodynamicAstroTide : public HydrodynamicBasinTest {
protected:
    // A 5 x 4 basin of water ringed by land, from 1976-01-01.
    void BuildTide() {
        BasinLayout layout;
        layout.Rows = 5;
        layout.Columns = 4;
        layout.Options = "ASTROTIDE : 1\n";
        layout.Begin = Date(1976, 1, 1);
        layout.End = Date(1976, 1, 3);
        Build(layout);
        LockViews();
        H().CurrentTime = H().BeginTime;
    }
    void Place(int i, int j, float latitude, float longitude) {
        model.Grid->GridLatitude(i, j) = latitude;
        model.Grid->GridLongitude(i, j) = longitude;
    }
    float Level(int i, int j) { return H().AstroTideAcceleration(i, j); }
};

TEST_F(ModuleHydrodynamicAstroTide, BasinBuildsTheTables) {
    BuildTide();
    EXPECT_EQ(H().TideFactor(5), 1.776f);
    EXPECT_EQ(H().TideGravityFactor, 0.946f);
    EXPECT_EQ(H().TideReferenceDate, Date(1976, 1, 1));
}

TEST_F(ModuleHydrodynamicAstroTide, LevelOfTheWaterColumns) {
    BuildTide();
    Place(2, 2, 0.0f, 0.0f);
    Place(2, 3, 0.0f, 30.0f);
    Place(3, 2, 90.0f, 10.0f);
    Place(3, 3, -90.0f, 0.0f);
    Place(4, 2, 45.0f, -20.0f);
    Place(4, 3, 45.0f, 0.0f);
    ModifyAstroTide(H());

    // At the reference date on the equator at longitude 0: the four
    // semidiurnal weight x amplitude products, summed in 4 bytes.
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c) sum = static_cast<float>(sum + static_cast<double>(Factors[c]) * Amplitudes[c]);
    EXPECT_EQ(Level(2, 2), sum);
    EXPECT_NEAR(Level(2, 2), 0.8318, 1e-4);
    // On the equator the diurnal terms vanish.
    EXPECT_NEAR(Level(2, 3), sum * std::cos(60.0 * Pi / 180.0), 1e-6);
    // At the poles the semidiurnal terms vanish and the diurnal ones nearly so.
    EXPECT_LT(std::fabs(Level(3, 2)), 1e-6f);
    EXPECT_LT(std::fabs(Level(3, 3)), 1e-6f);
    EXPECT_NEAR(Level(4, 2), Equilibrium(45.0, -20.0, 0.0), 1e-6);
    // Land around the basin.
    EXPECT_EQ(Level(1, 1), NullReal);
    EXPECT_EQ(Level(5, 3), NullReal);
    EXPECT_EQ(Level(3, 4), NullReal);

    // A day and a half later, at 4-byte astronomical time.
    H().CurrentTime = Date(1976, 1, 2, 12);
    ModifyAstroTide(H());
    EXPECT_NEAR(Level(4, 2), Equilibrium(45.0, -20.0, 129600.0), 1e-5);
    EXPECT_NEAR(Level(4, 3), Equilibrium(45.0, 0.0, 129600.0), 1e-5);
}

// The level does not depend on the sweep.
TEST_F(ModuleHydrodynamicAstroTide, SameLevelInBothSweeps) {
    BuildTide();
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 3; ++j) Place(i, j, 10.0f * static_cast<float>(i), -7.0f * static_cast<float>(j));
    H().CurrentTime = Date(1976, 1, 1, 5, 30);
    SetDirectionX(H());
    ModifyAstroTide(H());
    const Array2D<float> x = H().AstroTideAcceleration;
    SetDirectionY(H());
    ModifyAstroTide(H());
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(Level(i, j), x(i, j)) << i << j;
}

// SLOWSTART ramps the level in from the begin of the run.
TEST_F(ModuleHydrodynamicAstroTide, SlowStart) {
    BuildTide();
    Place(2, 2, 30.0f, 15.0f);
    const float slow = 3600.0f;
    struct Case {
        double Seconds;
        float SlowStart;
        double Ratio;
    };
    const Case cases[] = {{0.0, slow, 0.0}, {1800.0, slow, 0.5}, {3600.0, slow, 1.0}, {1800.0, -5.0f, 1.0},
                          {1800.0, 0.0f, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Seconds << " " << c.SlowStart);
        H().CurrentTime = H().BeginTime + c.Seconds;
        H().SLOWSTART = 0.0f;
        ModifyAstroTide(H());
        const float full = Level(2, 2);
        ASSERT_GT(std::fabs(full), 0.01f);
        H().SLOWSTART = c.SlowStart;
        ModifyAstroTide(H());
        EXPECT_EQ(Level(2, 2), static_cast<float>(c.Ratio * full));
    }
}

TEST_F(ModuleHydrodynamicAstroTide, GridFailures) {
    BuildTide();
    InstanceHeader& grid = model.Grid->Header;
    const InstanceHeader saved = grid;
    grid.WriteLock = true;
    EXPECT_FATAL_REPORT(ModifyAstroTide(H()), "ModifyAstroTide - Hydrodynamic - ERR01");
    grid = saved;
    // The longitude's release finds the grid idle once the latitude's was the last reader.
    grid.Readers = -1;
    EXPECT_FATAL_REPORT(ModifyAstroTide(H()), "ModifyAstroTide - Hydrodynamic - ERR03");
    EXPECT_EQ(grid.Readers, 0);
    grid = saved;
}

}  // namespace

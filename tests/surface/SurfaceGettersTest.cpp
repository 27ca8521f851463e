// The property getter: entry states, the identifier search, the views lent
// under read locks, the water temperature handed in and the refresh of a
// property once per clock value.
#include "SurfaceFixture.h"

#include "foundation/Runtime.h"

#include <cmath>

namespace tidra::test {
// The tests start an instance from a few property blocks, ask it for views, and compare the
// returned status, the view and the reader count kept in the instance's header. A lent view counts
// as a reader until UngetSurface2D hands it back, so calls that lend are paired with one Unget for
// each view. Refreshing depends on the grid's clock, which the tests move themselves between
// requests. The shear velocity tests further down follow the same pattern with a getter that
// derives its field from the wind stress.
inline namespace TIDRA_FILE_ID {

using View2D = SU::View2D;

// The random source outlives a single test, so this fixture resets it after each one.
class ModuleSurfaceGetters : public SurfaceTest {
protected:
    // The source installed by the random test captures that test's local variables by reference,
    // and they are gone by the time this runs. It is dropped first, so neither the base tear-down
    // nor a later test can call it.
    void TearDown() override {
        SetRandomSource({});
        SurfaceTest::TearDown();
    }
};

// A refused request must leave the header as it found it: a reader counted without a view lent
// could never be given back.
TEST_F(ModuleSurfaceGetters, StatesAndUnknownIdentifierLendNothing) {
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 5\n"));
    View2D field;
    int stat = 0;
    // Only O2 is in the data file, so the search for CO2 runs to the end of the list and gives 18.
    SU::GetSurfaceProperty(surface_, nullptr, nullptr, &field, SU::CO2_, ModuleTime::DateTime{}, nullptr, &stat);
    EXPECT_EQ(stat, 18);
    EXPECT_FALSE(surface_->Header.ReadLock);
    EXPECT_EQ(surface_->Header.Readers, 0);

    struct Case {
        bool write, read;
        int expected;
    };
    // The lock flags are set by hand to reach states that a single caller does not get into: the
    // write lock alone gives 8, both locks together give -99. In both states the view stays null
    // and no reader is counted.
    for (const Case c : {Case{true, false, 8}, Case{true, true, -99}}) {
        surface_->Header.WriteLock = c.write;
        surface_->Header.ReadLock = c.read;
        SU::GetSurfaceProperty(surface_, nullptr, nullptr, &field, SU::O2_, ModuleTime::DateTime{}, nullptr, &stat);
        EXPECT_EQ(stat, c.expected);
        EXPECT_EQ(surface_->Header.Readers, 0);
        EXPECT_TRUE(field.IsNull());
    }
    // No getter set these flags, so no Unget would clear them; they are put back by hand.
    surface_->Header.WriteLock = surface_->Header.ReadLock = false;
    SU::SurfaceHandle none = nullptr;
    SU::GetSurfaceProperty(none, nullptr, nullptr, &field, SU::O2_, ModuleTime::DateTime{}, nullptr, &stat);
    EXPECT_EQ(stat, 1);
}

// A scalar property lends one view and a vector property two, and each view lent is a reader of
// its own.
TEST_F(ModuleSurfaceGetters, LendsTheViewsOfTheDimensionAndFlagsTheOthers) {
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 5\n") +
            ConstantBlock("wind velocity", "DIMENSION : 2\nDEFAULTVALUE : 1 2\n"));
    View2D x, y, f;
    int stat = 0;
    SU::GetSurfaceProperty(surface_, &x, nullptr, &f, SU::O2_, ModuleTime::DateTime{}, nullptr, &stat);
    // The X view asked of a scalar property gives 20, but the scalar view asked in the same call
    // is still lent. A caller that sees 20 may therefore hold a view that it has to give back.
    EXPECT_EQ(stat, 20);
    EXPECT_TRUE(x.IsNull());
    ASSERT_FALSE(f.IsNull());
    EXPECT_EQ(f(1, 1), 5.0f);
    EXPECT_EQ(surface_->Header.Readers, 1);

    SU::GetSurfaceProperty(surface_, &x, &y, nullptr, SU::WindVelocity_, ModuleTime::DateTime{}, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(x(4, 5), 1.0f);
    EXPECT_EQ(y(4, 5), 2.0f);
    // One reader from the O2 view and two from the X and Y of the wind make 3.
    EXPECT_EQ(surface_->Header.Readers, 3);
    for (View2D* v : {&f, &x, &y}) {
        SU::UngetSurface2D(surface_, *v, &stat);
        EXPECT_EQ(stat, 0);
    }
    // The read lock goes only with the last of the three readers.
    EXPECT_FALSE(surface_->Header.ReadLock);
}

TEST_F(ModuleSurfaceGetters, WaterTemperatureIsCopiedOverTheComputedCells) {
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 5\n"));
    View2D f;
    SU::GetSurfaceProperty(surface_, nullptr, nullptr, &f, SU::O2_, ModuleTime::DateTime{});
    SU::UngetSurface2D(surface_, f);
    // A request without a temperature does not allocate the array.
    EXPECT_FALSE(surface_->WaterTemperature.Allocated());

    Array2D<float> temperature(SU::Bounds2D(*surface_), -1.0f);
    // Each cell gets a value of its own, 32 at (3, 2) and 23 at (2, 3), so exchanged indices would
    // show. The cells around the computed ones keep -1.
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 4; ++i) temperature(i, j) = 10.0f * i + j;
    const View2D t(temperature);
    SU::GetSurfaceProperty(surface_, nullptr, nullptr, &f, SU::O2_, ModuleTime::DateTime{}, &t);
    SU::UngetSurface2D(surface_, f);
    const auto& w = surface_->WorkSize;
    ASSERT_TRUE(surface_->WaterTemperature.Allocated());
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) EXPECT_EQ(surface_->WaterTemperature(i, j), temperature(i, j));
}

// The offset is taken from the constant value at each step, not added to the offset of the step
// before: the expected values below always start from 5, 1 and 2.
TEST_F(ModuleSurfaceGetters, RandomComponentCarriesOneOffsetPerClockValue) {
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 5\nRANDOM_COMPONENT : 2\n") +
            ConstantBlock("wind velocity", "DIMENSION : 2\nDEFAULTVALUE : 1 2\nRANDOM_COMPONENT : 4\n"));
    std::vector<double> draws;
    // Ten steps of four draws use up exactly these 40 numbers, which run from 0.05 to 0.83.
    for (int n = 0; n < 40; ++n) draws.push_back(0.05 + 0.02 * n);
    std::size_t next = 0;
    // Installed after the start, so that the first draw taken is the one of the first step. The
    // index is not checked, so a fifth draw in any step would in the end read past the vector.
    SetRandomSource([&] { return draws[next++]; });
    for (int step = 0; step < 10; ++step) {
        Advance(60.0f);
        for (int twice = 0; twice < 2; ++twice) {  // a second call at one clock value changes nothing
            View2D f, x, y;
            SU::GetSurfaceProperty(surface_, nullptr, nullptr, &f, SU::O2_, ModuleTime::DateTime{});
            SU::GetSurfaceProperty(surface_, &x, &y, nullptr, SU::WindVelocity_, ModuleTime::DateTime{});
            // The draws are used in the order of the requests, so O2 must be asked before the
            // wind. O2 uses the first of its two draws, and the wind takes the third for X and the
            // fourth for Y.
            const float r = static_cast<float>(draws[4 * step]);
            const float u = static_cast<float>(draws[4 * step + 2]);
            const float v = static_cast<float>(draws[4 * step + 3]);
            // A draw of 0.5 means no offset, and the component is the full width of the range. At
            // step 0 the draw 0.05 gives 5 + (0.05 - 0.5) * 2 = 4.1.
            EXPECT_FLOAT_EQ(f(4, 5), 5.0f + (r - 0.5f) * 2.0f) << step;
            EXPECT_FLOAT_EQ(x(1, 1), 1.0f + (u - 0.5f) * 4.0f) << step;
            EXPECT_FLOAT_EQ(y(1, 1), 2.0f + (v - 0.5f) * 4.0f) << step;
            for (View2D* view : {&f, &x, &y}) SU::UngetSurface2D(surface_, *view);
        }
        // Four draws a step although each property was asked twice: the second pass must not draw.
        EXPECT_EQ(next, 4u * (step + 1));
    }
}

}  // namespace
}  // namespace tidra::test

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModuleSurfaceShearVelocity : public SurfaceTest {};

// The expected value: the square root of the stress modulus over the density. For a stress of (3,
// 4) and 1025 this is sqrt(5 / 1025), about 0.07.
float Shear(float x, float y, float density) { return std::sqrt(std::sqrt(x * x + y * y) / density); }

TEST_F(ModuleSurfaceShearVelocity, ConstantStressAtWaterPointsWithTheDensity) {
    StartOn(ConstantBlock("wind stress", "DIMENSION : 2\nDEFAULTVALUE : 3 4\n"));
    View2D u;
    // Starts as the opposite of the expected answer, so that the call itself has to set it.
    bool exists = false;
    int stat = -1;
    SU::GetWindShearVelocity(surface_, u, ModuleTime::DateTime{}, 1025.0f, exists, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(exists);
    EXPECT_FLOAT_EQ(u(1, 1), Shear(3, 4, 1025.0f));
    EXPECT_EQ(u(2, 3), SU::NullReal);  // land
    EXPECT_FLOAT_EQ(surface_->WindStressModule(4, 5), 5.0f);
    SU::UngetSurface2D(surface_, u, &stat);
    EXPECT_EQ(stat, 0);
}

// The second call must fail just like the first, so the failed set-up may leave no array allocated
// and no reader counted.
TEST_F(ModuleSurfaceShearVelocity, WithoutStressNothingIsLentAndTheSetUpIsTriedAgain) {
    StartOn(ConstantBlock("O2"));
    View2D u;
    bool exists = true;
    int stat = -1;
    for (int call = 0; call < 2; ++call) {
        SU::GetWindShearVelocity(surface_, u, ModuleTime::DateTime{}, std::nullopt, exists, &stat);
        EXPECT_EQ(stat, 20);
        EXPECT_FALSE(exists);
        EXPECT_TRUE(u.IsNull());
        EXPECT_FALSE(surface_->WindShearVelocity.Allocated());
        EXPECT_EQ(surface_->Header.Readers, 0);
    }
}

// A stress read from a column file, hourly 1 -> 3 in X: the shear velocity
// follows only a later time argument, the modulus only a moved instance time.
TEST_F(ModuleSurfaceShearVelocity, VariableStressIsRecomputedForALaterTime) {
    // The X stress is 1 at the start, 2 after half an hour and 3 from one hour on. A recomputation
    // made too early would therefore show as sqrt(2) below.
    WriteFile("meteo.dat", "TIME_UNITS : HOURS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n"
                           "0 1 0\n1 3 0\n48 3 0\n<EndTimeSerie>\n");
    StartOn(Block("NAME : wind stress\nUNITS : Pa\nDIMENSION : 2\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\n"
                  "FILENAME : meteo.dat\nDATA_COLUMN_X : 2\nDATA_COLUMN_Y : 3\n"));
    ModuleTime::DateTime now;
    // Asks for the shear velocity at a given time without a density; the values expected below are
    // then the square root of the stress modulus alone.
    auto ask = [&](const ModuleTime::DateTime& t) {
        View2D u;
        bool exists = false;
        int stat = -1;
        SU::GetWindShearVelocity(surface_, u, t, std::nullopt, exists, &stat);
        EXPECT_EQ(stat, 0);
        // The value is copied out before the view is given back.
        const float value = u(1, 1);
        SU::UngetSurface2D(surface_, u);
        return value;
    };
    ModuleTime::GetComputeCurrentTime(grid_.Clock, now);
    EXPECT_FLOAT_EQ(ask(now), 1.0f);
    ModuleTime::ActualizeCurrentTime(grid_.Clock, 1800.0f);
    EXPECT_FLOAT_EQ(ask(now), 1.0f);  // the time asked did not move
    ModuleTime::GetComputeCurrentTime(grid_.Clock, now);
    // The time asked is now later, so this call also moves the shear velocity time on to the half
    // hour, which decides the request after the next getter call.
    EXPECT_FLOAT_EQ(ask(now), 1.0f);  // the instance's time has not moved: the modulus stands
    View2D x, y;
    SU::GetSurfaceProperty(surface_, &x, &y, nullptr, SU::WindStress_, now);  // moves the instance's time
    SU::UngetSurface2D(surface_, x);
    SU::UngetSurface2D(surface_, y);
    EXPECT_FLOAT_EQ(ask(now), 1.0f);  // not later than the last shear-velocity time
    // The two moves of 1800 s bring the clock to one hour, where the file gives 3.
    ModuleTime::ActualizeCurrentTime(grid_.Clock, 1800.0f);
    ModuleTime::DateTime later;
    ModuleTime::GetComputeCurrentTime(grid_.Clock, later);
    // The instance's time moved: the stress is brought to the clock (an hour)
    // before its modulus is taken, and the modulus carries that time.
    EXPECT_FLOAT_EQ(ask(later), std::sqrt(3.0f));
    EXPECT_TRUE(surface_->WindStressModuleTime == later);
    EXPECT_TRUE(surface_->WindShearVelocityTime == later);
}

}  // namespace
}  // namespace tidra::test

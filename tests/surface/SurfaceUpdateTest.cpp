// The refresh of a property at the clock: the European-centre and column
// sources, the wind angle of a column, the random component and the ramp.
#include "SurfaceFixture.h"

#include "foundation/Runtime.h"

#include <cmath>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModuleSurfaceUpdate : public SurfaceTest {
protected:
    void TearDown() override {
        SetRandomSource({});
        SurfaceTest::TearDown();
    }
};

// A column file of hourly rows from the start of the run.
void ColumnFile(const std::string& rows) {
    WriteFile("meteo.dat", "TIME_UNITS : HOURS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n" + rows +
                               "<EndTimeSerie>\n");
}

std::string ColumnBlock(const std::string& name, const std::string& columns, const std::string& more = "") {
    return Block("NAME : " + name + "\nUNITS : -\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\nFILENAME : meteo.dat\n" +
                 columns + more);
}

TEST_F(ModuleSurfaceUpdate, EuropeanCentreReadsUntilTheClockIsBracketed) {
    WriteFile("eu.dat", EUFile({"SolarRadia", "WindStresX", "WindStresY"},
                               {"2003 5 31 0 0 0", "2003 6 1 1 0 0", "2003 6 1 2 0 0", "2003 6 1 3 0 0"}));
    StartOn(EUBlock("solar radiation") + EUBlock("wind stress", 2) + EUBlock("latent heat"));
    // At the start: between the first two instants, 24 h and 1 h away.
    EXPECT_FLOAT_EQ(Scalar(SU::SolarRadiation_)(3, 4),
                    (EUValue(2, 1, 3, 4) * 86400.0f + EUValue(1, 1, 3, 4) * 3600.0f) / 90000.0f);
    // Two and a half hours on: two instants are read, the third and fourth
    // bracket the clock.
    Advance(9000.0f);
    EXPECT_FLOAT_EQ(Scalar(SU::SolarRadiation_)(4, 5), (EUValue(3, 1, 4, 5) + EUValue(4, 1, 4, 5)) / 2.0f);
    const auto [x, y] = Vector(SU::WindStress_, 1, 2);
    EXPECT_FLOAT_EQ(x, (EUValue(3, 2, 1, 2) + EUValue(4, 2, 1, 2)) / 2.0f);
    EXPECT_FLOAT_EQ(y, (EUValue(3, 3, 1, 2) + EUValue(4, 3, 1, 2)) / 2.0f);
    EXPECT_EQ(surface_->EUNextTime.Hour, 3.0f);
    // A property of this format that the file does not hold.
    EXPECT_FATAL_REPORT(Scalar(SU::LatentHeat_), "UpdateFromEuropeanCentre - ModuleSurface - ERR01");
}

TEST_F(ModuleSurfaceUpdate, EuropeanCentreZeroIntervalTakesTheLaterInstant) {
    WriteFile("eu.dat", EUFile({"SolarRadia"}, {"2003 6 1 0 0 0", "2003 6 1 0 0 0", "2003 6 1 5 0 0"}));
    StartOn(EUBlock("solar radiation"));
    EXPECT_EQ(Scalar(SU::SolarRadiation_)(2, 2), EUValue(2, 1, 2, 2));
}

TEST_F(ModuleSurfaceUpdate, ColumnWithoutDataColumnStopsAtTheFirstRefresh) {
    ColumnFile("0 1\n48 1\n");
    StartOn(ColumnBlock("air temperature", ""));
    EXPECT_STOP(Scalar(SU::AirTemperature_), "GetTimeSerieValue - ModuleTimeSerie - ERR02");
}

TEST_F(ModuleSurfaceUpdate, WindAngleColumnsAverageDirectionsAsVectors) {
    ColumnFile("0 80 200 300 200\n1 100 220 320 200\n48 100 220 320 200\n");
    SU::SurfaceObject& s = StartOn(ColumnBlock("wind angle", "DATA_COLUMN : 2\n"));
    SU::SurfaceProperty& p = Property(SU::WindAngle_);
    struct Case {
        int Column;
        float Seconds, Angle;
    };
    // Converted to 190/170 (x < 0), 70/50 (both positive), -30/-50 (y < 0)
    // and a row's own time.
    for (const Case c : {Case{2, 1800, 180}, Case{3, 1800, 60}, Case{4, 1800, 320}, Case{5, 1800, 70},
                         Case{3, 3600, 50}, Case{4, 0, 330}}) {
        SCOPED_TRACE(std::to_string(c.Column) + " at " + std::to_string(c.Seconds));
        s.CurrentTime = ModuleTime::TimePlusSeconds(s.BeginTime, c.Seconds);
        p.DataColumn = c.Column;
        SU::ModifyWindAngleColumn(s, p);
        EXPECT_NEAR(p.Field(1, 1), c.Angle, 1e-3);
        EXPECT_EQ(p.Field(0, 0), p.Field(4, 5));
    }
    // Through the getter: the refresh writes the angle everywhere.
    p.DataColumn = 2;
    Advance(1800.0f);
    EXPECT_NEAR(Scalar(SU::WindAngle_)(2, 3), 180.0f, 1e-3);
}

// Two rows of a column at one instant: the later holds from that instant on,
// the instant itself included (a zero interval, not divided by).
TEST_F(ModuleSurfaceUpdate, ColumnStepTakesTheLaterRowAtItsInstant) {
    ColumnFile("0 5 90\n1 5 90\n1 9 180\n48 9 180\n");
    SU::SurfaceObject& s = StartOn(ColumnBlock("air temperature", "DATA_COLUMN : 2\n") +
                                   ColumnBlock("wind angle", "DATA_COLUMN : 3\n"));
    Advance(1800.0f);
    EXPECT_EQ(Scalar(SU::AirTemperature_)(2, 3), 5.0f);
    Advance(1800.0f);
    EXPECT_EQ(Scalar(SU::AirTemperature_)(2, 3), 9.0f);
    SU::SurfaceProperty& angle = Property(SU::WindAngle_);
    SU::ModifyWindAngleColumn(s, angle);
    EXPECT_NEAR(angle.Field(1, 1), 90.0f + s.GridAngle, 1e-3);
}

TEST_F(ModuleSurfaceUpdate, NonSolarFluxHasNoModelSource) {
    StartOn(Block("NAME : non-solar flux\nUNITS : W/m2\nIN_TIME : VARIABLE\nMAIN_SOURCE : MODEL\n"));
    EXPECT_FATAL_REPORT(Scalar(SU::NonSolarFlux_),
                        "ModifyNonSolarFlux - ModuleSurface - NonSolarFlux cannot have source = MODEL");
}

TEST_F(ModuleSurfaceUpdate, ComputationsRefuseFieldsOfAnotherDimension) {
    StartOn(ConstantBlock("wind stress", "DEFAULTVALUE : 1\n") +
            ConstantBlock("solar radiation", "DIMENSION : 2\nDEFAULTVALUE : 1 1\n"));
    SU::View2D u, x;
    bool exists = false;
    EXPECT_FATAL_REPORT(SU::GetWindShearVelocity(surface_, u, {}, std::nullopt, exists),
                        "ModifyProperty - ModuleSurface - surface property wind stress must be a vector (DIMENSION : 2)");
    EXPECT_FATAL_REPORT(SU::GetSurfaceProperty(surface_, &x, nullptr, nullptr, SU::SolarRadiation_, {}),
                        "ModifyProperty - ModuleSurface - surface property solar radiation must be a scalar "
                        "(DIMENSION : 1)");
    EXPECT_EQ(surface_->Header.Readers, 0);
}

// A constant with a random component ramped over ten minutes: each clock
// value carries one offset, scaled at water points while the ramp runs.
TEST_F(ModuleSurfaceUpdate, RandomOffsetIsCarriedOnceThroughARamp) {
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 5\nRANDOM_COMPONENT : 2\nRAMP : 1\nRAMP_PERIOD_UNITS : 2\n"
                                "RAMP_PERIOD : 600\n"));
    std::vector<double> draws;
    for (int n = 0; n < 40; ++n) draws.push_back(0.03 + 0.023 * n);
    std::size_t next = 0;
    SetRandomSource([&] { return draws[next++]; });
    for (int step = 1; step <= 11; ++step) {
        Advance(60.0f);
        const float offset = (static_cast<float>(draws[2 * (step - 1)]) - 0.5f) * 2.0f;
        const float factor = std::min(step / 10.0f, 1.0f);
        for (int twice = 0; twice < 2; ++twice) {
            const Array2D<float> f = Scalar(SU::O2_);
            EXPECT_NEAR(f(1, 1), factor * (5.0f + offset), 1e-5) << step;
        }
        EXPECT_EQ(next, 2u * step);
    }
    const SU::SurfaceProperty& p = Property(SU::O2_);
    EXPECT_FALSE(p.Ramp);
    EXPECT_FALSE(p.RampField.Allocated());
}

// A stress read from a column and a constant velocity, both ramped over an
// hour: the ramp scales the fresh column values, and the constant's
// constructed values without compounding.
TEST_F(ModuleSurfaceUpdate, RampScalesFreshValuesAndEndsWithItsPeriod) {
    ColumnFile("0 10 -4\n1 20 -8\n48 20 -8\n");
    const std::string ramp = "RAMP : 1\nRAMP_PERIOD_UNITS : 2\nRAMP_PERIOD : 3600\n";
    StartOn(ColumnBlock("wind stress", "DIMENSION : 2\nDATA_COLUMN_X : 2\nDATA_COLUMN_Y : 3\n", ramp) +
            ConstantBlock("wind velocity", "DIMENSION : 2\nDEFAULTVALUE : 4 2\n" + ramp));
    struct Case {
        float Step, Factor, X, Y;
    };
    for (const Case c : {Case{0, 0.0f, 10, -4}, Case{900, 0.25f, 12.5f, -5}, Case{900, 0.5f, 15, -6},
                         Case{1800, 1.0f, 20, -8}}) {
        Advance(c.Step);
        SCOPED_TRACE(c.Factor);
        for (int twice = 0; twice < 2; ++twice) {
            const auto [x, y] = Vector(SU::WindStress_, 1, 1);
            EXPECT_FLOAT_EQ(x, c.Factor * c.X);
            EXPECT_FLOAT_EQ(y, c.Factor * c.Y);
            EXPECT_FLOAT_EQ(Vector(SU::WindStress_, 2, 3).first, c.X);  // land
            const auto [u, v] = Vector(SU::WindVelocity_, 4, 5);
            EXPECT_FLOAT_EQ(u, c.Factor * 4.0f);
            EXPECT_FLOAT_EQ(v, c.Factor * 2.0f);
        }
    }
    for (int id : {SU::WindStress_, SU::WindVelocity_}) {
        const SU::SurfaceProperty& p = Property(id);
        EXPECT_FALSE(p.Ramp);
        EXPECT_FALSE(p.RampFieldX.Allocated());
        EXPECT_FALSE(p.RampFieldY.Allocated());
    }
    Advance(1800.0f);
    EXPECT_FLOAT_EQ(Vector(SU::WindStress_, 1, 1).first, 20.0f);
}

// A ramp of a tenth of an inertial period at 38.5 degrees of latitude.
TEST_F(ModuleSurfaceUpdate, InertialRampFollowsTheCoriolisFrequency) {
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 5\nRAMP : 1\nRAMP_PERIOD_UNITS : 1\nRAMP_PERIOD : 0.1\n"));
    ModuleHorizontalGrid::View2D f;
    ModuleHorizontalGrid::GetCoriolisFrequency(surface_->ObjHorizontalGrid, f);
    const double coriolis = f(1, 1);
    ModuleHorizontalGrid::UngetHorizontalGrid(surface_->ObjHorizontalGrid, f);
    ASSERT_GT(coriolis, 0.0);
    const double period = 0.1 * 2.0 * 3.141592653589793 / coriolis;  // seconds
    Advance(3600.0f);
    EXPECT_NEAR(Scalar(SU::O2_)(1, 1), 5.0 * 3600.0 / period, 1e-4);
    Advance(static_cast<float>(period));
    EXPECT_EQ(Scalar(SU::O2_)(1, 1), 5.0f);
    EXPECT_FALSE(Property(SU::O2_).Ramp);
}

}  // namespace
}  // namespace tidra::test

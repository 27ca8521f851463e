// The properties the model computes: radiation and heat fluxes, the wind,
// its stress, kinetic energy and oxygen transfer, and the water fluxes.
#include "SurfaceFixture.h"

#include "foundation/Runtime.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

constexpr double Pi = 3.141592653589793;

// Adds to the base fixture what the computed properties need: a random source that is cleared
// after each test, a way to run several data files in one test, and the latitudes that the
// expected radiation depends on.
class ModuleSurfaceFluxes : public SurfaceTest {
protected:
    void TearDown() override {
        // The cloud cover test installs a lambda that refers to its loop variable. Clearing the
        // source here keeps a later test from calling it after that variable is gone.
        SetRandomSource({});
        SurfaceTest::TearDown();
    }
    // A fresh instance on the data file (the previous one killed).
    SU::SurfaceObject& Restart(const std::string& data) {
        // A run that stopped on purpose may leave locks or readers behind, so these are reset
        // before the kill, as in the base TearDown. On the first call there is no instance and the
        // data file is simply started.
        if (surface_) {
            surface_->Header.WriteLock = surface_->Header.ReadLock = false;
            surface_->Header.Readers = 0;
            surface_->Header.Users = 1;
            SU::KillSurface(surface_);
        }
        return StartOn(data);
    }
    // The latitude of a cell of the test grid.
    float Latitude(int i, int j) {
        ModuleHorizontalGrid::View2D lat;
        ModuleHorizontalGrid::GetGridLatitudeLongitude(surface_->ObjHorizontalGrid, &lat);
        // The value is copied while the view is still lent. The view goes back before returning,
        // so that the horizontal grid is not left with a reader.
        const float value = lat(i, j);
        ModuleHorizontalGrid::UngetHorizontalGrid(surface_->ObjHorizontalGrid, lat);
        return value;
    }
};

// The lines in more go inside the property block and must each end with a newline, because the
// closing tag follows them directly.
std::string Model(const std::string& name, const std::string& more = "") {
    return Block("NAME : " + name + "\nUNITS : -\nIN_TIME : VARIABLE\nMAIN_SOURCE : MODEL\n" + more);
}
std::string Constant(const std::string& name, const std::string& value, const std::string& more = "") {
    return ConstantBlock(name, "DEFAULTVALUE : " + value + "\n" + more);
}
// Both components travel in the one DEFAULTVALUE line, x first, and DIMENSION : 2 makes the
// property a vector.
std::string Wind(const std::string& x, const std::string& y) {
    return Constant("wind velocity", x + " " + y, "DIMENSION : 2\n");
}

// The climatological radiation of a cell, the cloud factor given.
double SolarValue(double latitude, int day, int hour, double cloudFactor) {
    const double d = day;
    // The declination peaks at day 172 with 23.45 degrees, about 0.409 radians.
    const double delta = static_cast<float>(23.45f * std::cos((172.0 - d) * 2.0 * Pi / 365.0) * Pi / 180.0);
    const double phi = latitude * Pi / 180.0;
    // Noon gives 0 and midnight gives pi. Hour 11 gives 23 pi / 12, whose cosine equals that of pi
    // / 12 at hour 13, so the hours around noon mirror each other.
    const double omega = hour < 12 ? (hour + 12.0) * Pi / 12.0 : (hour - 12.0) * Pi / 12.0;
    const double S = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(omega);
    if (S < 0.0) return 0.0;
    // The distance factor is largest at day 186, 1.017, where dividing by its square lowers the
    // radiation by about 3.3 percent.
    const double R = 1.0 + 0.017f * std::cos((186.0 - d) * 2.0 * Pi / 365.0);
    // With the sun on the horizon 1 / S would grow without bound. Below 0.001 the power is already
    // practically zero, so it is set to zero without dividing.
    const double T = S >= 0.001 ? std::pow(0.74, 1.0 / S) : 0.0;
    return 1367.0 * S / (R * R) * (T + (0.91 - T) * 0.5) * cloudFactor * 0.94;
}

TEST_F(ModuleSurfaceFluxes, ClimatologicalCloudCoverTakesItsBranch) {
    SU::SurfaceObject& s = StartOn(Model("solar radiation"));
    // The -1 is a marker that radiation cannot produce, so cells the routine skips can be told
    // from cells it sets to zero.
    Array2D<float> field(SU::Bounds2D(s), -1.0f);
    struct Case {
        int Day;  // 2003-01-01 plus days
        double Random, Cover;
    };
    // On 1 January the cover is cos 0 = 1 plus the draw less 0.5.
    for (const Case c : {Case{0, 0.1, 0.6}, Case{0, 0.4, 0.9}, Case{0, 0.45, 0.95}, Case{0, 0.9, 1.0},
                         Case{182, 0.05, 0.0}}) {
        SCOPED_TRACE(c.Random);
        // The draw is fixed for each case. A draw of 0.9 on 1 January would give 1 + 0.9 - 0.5 =
        // 1.4, which must be held to 1, and the midyear case must be held to 0 from below.
        SetRandomSource([&] { return c.Random; });
        ModuleTime::SetDateInteger(s.CurrentTime, 2003, 1, 1, 12, 40, 0);
        // The day handed to SolarValue is this same c.Day, so 1 January counts as day 0.
        s.CurrentTime = ModuleTime::TimePlusDoubleSeconds(s.CurrentTime, c.Day * 86400.0);
        SU::ClimatologicSolarRadiation(s, field);
        EXPECT_NEAR(s.ClimatologicCloudCover, c.Cover, 1e-6);
        const double C = s.ClimatologicCloudCover;
        // A cover of 0.6 gives 1 - 0.65 * 0.36 = 0.766 and one of 0.95 gives 1 - 0.585 * 0.95 =
        // 0.44425. For the draw of 0.4, rounding may put the cover on either side of 0.9, which is
        // harmless because the branches meet there.
        const double factor = C < 0.9 ? 1.0 - 0.65 * C * C : 1.0 - 0.585 * C;
        EXPECT_NEAR(field(1, 1), SolarValue(Latitude(1, 1), c.Day, 12, factor), 1e-3);
        EXPECT_EQ(field(2, 3), -1.0f);  // land keeps what it held
        EXPECT_EQ(field(0, 0), -1.0f);
    }
    // At exactly 0.9 both branches give 0.4735.
    EXPECT_NEAR(1.0 - 0.65 * 0.81, 1.0 - 0.585 * 0.9, 1e-12);
}

TEST_F(ModuleSurfaceFluxes, SolarRadiationWithACloudCoverPropertyAndTheSun) {
    // With a cloud cover property the expected factor is linear even below 0.9: 1 - 0.585 * 0.5 =
    // 0.7075. The quadratic form of the climatological cover would give 0.8375.
    StartOn(Model("solar radiation") + Constant("cloud cover", "0.5"));
    int day = 0;
    ModuleTime::DateTime now;
    ModuleTime::GetComputeCurrentTime(grid_.Clock, now);
    ModuleTime::DayOfYear(now, day);
    // Midnight of 1 June: the sun is down.
    EXPECT_EQ(Scalar(SU::SolarRadiation_)(1, 1), static_cast<float>(SolarValue(Latitude(1, 1), day, 0, 0.7075)));
    std::vector<float> values;
    for (int hour : {11, 12, 13}) {
        // The clock goes from midnight to 11:25, then 12:25 and 13:25. The date does not change,
        // so the day found before the loop holds for each hour.
        Advance(hour == 11 ? 11 * 3600.0f + 1500.0f : 3600.0f);  // minutes inside the hour change nothing
        const Array2D<float> radiation = Scalar(SU::SolarRadiation_);
        values.push_back(radiation(4, 5));
        EXPECT_NEAR(values.back(), SolarValue(Latitude(4, 5), day, hour, 0.7075), 1e-3) << hour;
        // The cover holds the fill value on land, where no radiation is made of it.
        EXPECT_EQ(radiation(2, 3), SU::NullReal) << hour;
    }
    // The times 11:25 and 13:25 are not symmetric about noon. The values agree only because the
    // whole hours 11 and 13 are used.
    EXPECT_NEAR(values[0], values[2], 1e-4f * values[0]);
    EXPECT_GT(values[1], values[0]);
}

TEST_F(ModuleSurfaceFluxes, ConstantSolarRadiationIsReflectedOnce) {
    StartOn(Constant("solar radiation", "100", "ALBEDO : 0.06\n"));
    const float land = Property(SU::SolarRadiation_).Field(2, 3);
    for (int step = 0; step < 3; ++step) {
        // Each step asks at a new time. Reflection applied again to the stored field would give
        // 88.36 at the second step instead of 94.
        Advance(60.0f);
        const Array2D<float> f = Scalar(SU::SolarRadiation_);
        EXPECT_FLOAT_EQ(f(1, 1), 94.0f);
        EXPECT_EQ(f(2, 3), land);
    }
}

TEST_F(ModuleSurfaceFluxes, MissingInputsStop) {
    struct Case {
        std::string Data;
        int ID;
        std::string Message;
    };
    // Each case leaves out one input that its property needs, and the ERR number tells which.
    // Latent heat without wind stops at ERR01, without air temperature at ERR03 and without
    // humidity at ERR04.
    const std::string wind = Wind("1", "1"), air = Constant("air temperature", "20"),
                      humidity = Constant("relative humidity", "0.5");
    const std::vector<Case> cases = {
        {Model("infrared radiation"), SU::InfraredRadiation_, "CalcInfraredRadiation - ModuleSurface - ERR01"},
        {Model("infrared radiation") + humidity, SU::InfraredRadiation_,
         "CalcInfraredRadiation - ModuleSurface - ERR02"},
        {Model("sensible heat") + air, SU::SensibleHeat_, "CalcSensibleHeat - ModuleSurface - ERR01"},
        {Model("sensible heat") + wind, SU::SensibleHeat_, "CalcSensibleHeat - ModuleSurface - ERR03"},
        {Model("latent heat") + air + humidity, SU::LatentHeat_, "CalcLatentHeat - ModuleSurface - ERR01"},
        {Model("latent heat") + wind + humidity, SU::LatentHeat_, "CalcLatentHeat - ModuleSurface - ERR03"},
        {Model("latent heat") + wind + air, SU::LatentHeat_, "CalcLatentHeat - ModuleSurface - ERR04"},
        {Model("wind velocity", "DIMENSION : 2\n") + Constant("wind angle", "0"), SU::WindVelocity_,
         "ComputeWindVelocity - ModuleSurface - ERR01"},
        {Model("wind velocity", "DIMENSION : 2\n") + Constant("wind modulos", "1"), SU::WindVelocity_,
         "ComputeWindVelocity - ModuleSurface - ERR02"},
        {Model("wind stress", "DIMENSION : 2\n"), SU::WindStress_, "ComputeTauWind - ModuleSurface - ERR01"},
        {Model("turbulent kinetic energy"), SU::TurbulentKineticEnergy_, "ComputeTKEWind - ModuleSurface - ERR01"},
        {Model("O2"), SU::O2_, "OxygenFlux - ModuleSurface - ERR02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        Restart(c.Data);
        SU::View2D none;
        // Vector properties are asked for through a component view, as Scalar requests only a
        // scalar field.
        if (c.ID == SU::WindVelocity_ || c.ID == SU::WindStress_)
            EXPECT_FATAL_REPORT(SU::GetSurfaceProperty(surface_, &none, nullptr, nullptr, c.ID, {}), c.Message);
        else
            EXPECT_FATAL_REPORT(Scalar(c.ID), c.Message);
        // The stop must not leave the horizontal map lent out, since the same map serves the
        // instance of the next case.
        EXPECT_EQ(grid_.HorizontalMap->Header.Readers, 0);
    }
}

TEST_F(ModuleSurfaceFluxes, MissingWaterTemperatureStops) {
    const std::string inputs = Wind("1", "1") + Constant("air temperature", "20") +
                               Constant("relative humidity", "0.5") + Constant("cloud cover", "0.5");
    const std::vector<std::pair<int, std::string>> cases = {
        {SU::InfraredRadiation_, "CalcInfraredRadiation - ModuleSurface - ERR04"},
        {SU::SensibleHeat_, "CalcSensibleHeat - ModuleSurface - ERR05"},
        {SU::LatentHeat_, "CalcLatentHeat - ModuleSurface - ERR05"},
        {SU::O2_, "OxygenFlux - ModuleSurface - ERR05"},
    };
    // All four properties share one instance with every other input present, so the temperature is
    // the only thing missing. There is no restart between cases: each stop must leave the instance
    // able to answer the next request.
    StartOn(Model("infrared radiation") + Model("sensible heat") + Model("latent heat") + Model("O2") + inputs);
    for (const auto& [id, message] : cases) {
        SCOPED_TRACE(message);
        Output().Clear();
        EXPECT_FATAL_REPORT(Scalar(id), message);
        EXPECT_THAT(Output().Out(), ::testing::StartsWith(" The surface water temperature was not given.\n"));
    }
}

// The exponent vanishes at t = 0, since 1 / 273.15 is 0.003660992, which leaves 4.579. At 20
// degrees the result is about 17.72.
float Saturation(float t) { return 4.579f * std::exp(5417.118f * (0.003660992f - 1.0f / (t + 273.15f))); }

TEST_F(ModuleSurfaceFluxes, HeatFluxesReadTheTemperatureOfTheCall) {
    StartOn(Model("infrared radiation") + Model("sensible heat") + Model("latent heat") + Wind("3", "4") +
            Constant("air temperature", "20") + Constant("relative humidity", "0.8") +
            Constant("cloud cover", "0.5"));
    struct Case {
        float Water, Sensible, Latent;
    };
    // The wind (3, 4) has speed 5, so its square is 25 and f is 42.75.
    const float f = 0.95f * 25.0f + 19.0f;
    // Condensation (water colder than the dew point) gives no gain of heat.
    const auto latent = [f](float water) { return std::min(-(Saturation(water) - Saturation(20.0f) * 0.8f) * f, 0.0f); };
    // At 15 degrees the water's 12.86 is below the air's 0.8 * 17.72 = 14.17, so the latent heat
    // is cut to 0, while at 20 degrees it is about -151. Sensible heat changes sign instead:
    // +100.46 at 15 and -100.46 at 25.
    const std::vector<Case> cases = {
        {15.0f, -(f * 0.47f * -5.0f), latent(15.0f)},
        {20.0f, 0.0f, latent(20.0f)},
        {25.0f, -(f * 0.47f * 5.0f), latent(25.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Water);
        Advance(60.0f);
        const Array2D<float> t = Temperature(c.Water);
        // Only this call hands in the temperature. The latent and infrared calls below give none
        // yet expect values for the same water, so this one must come first.
        const Array2D<float> sensible = Scalar(SU::SensibleHeat_, &t);
        EXPECT_NEAR(sensible(1, 1), c.Sensible, 1e-3);
        EXPECT_EQ(sensible(2, 3), SU::NullReal);  // land keeps its value
        // The absolute part of the tolerance is needed where the expected value is 0 and the
        // relative part vanishes.
        EXPECT_NEAR(Scalar(SU::LatentHeat_)(4, 5), c.Latent, 1e-3 * std::fabs(c.Latent) + 1e-4);
        // For humidity 0.8, q is 0.0008 and e comes to about 1.335.
        const float q = 0.8f / 1000.0f, r = q / (1.0f - q), e = 1018.3f * r / (r + 0.61f);
        const float kelvin = c.Water + 273.15f;
        EXPECT_NEAR(Scalar(SU::InfraredRadiation_)(1, 2),
                    -((0.39f - 0.05f * std::sqrt(e)) * 5.5839649e-8f * (1.0f - 0.6f * 0.25f) * std::pow(kelvin, 4.0f)),
                    1e-3);
    }
}

TEST_F(ModuleSurfaceFluxes, SaturatedAirOverColderWaterGivesNoLatentHeat) {
    StartOn(Model("latent heat") + Wind("3", "4") + Constant("air temperature", "20") +
            Constant("relative humidity", "1"));
    // Water at 10 degrees saturates at about 9.2, below the 17.72 of the air, so the unlimited
    // formula would give a positive flux. The limit makes it exactly 0.
    const Array2D<float> t = Temperature(10.0f);
    EXPECT_EQ(Scalar(SU::LatentHeat_, &t)(1, 1), 0.0f);
}

// ---------------------------------------------------------------------------
// Wind.

TEST_F(ModuleSurfaceFluxes, DragCoefficientByWindSpeed) {
    SU::SurfaceObject& s = StartOn(Model("wind stress", "DIMENSION : 2\n") + Model("turbulent kinetic energy") +
                                   Wind("0", "0"));
    SU::SurfaceProperty& wind = Property(SU::WindVelocity_);
    struct Case {
        float W, Cd;
        bool Defined;
    };
    // From 10 to 26 the coefficient rises: both end values lie on 0.00044 + 0.000063 * W. Just
    // below 10 and above 26 it is the fixed 0.00114. The last case repeats speed 10 with a
    // coefficient given by the user, which takes precedence.
    for (const Case c : {Case{9.99f, 0.00114f, false}, Case{10.0f, 0.00107f, false}, Case{26.0f, 0.002078f, false},
                         Case{26.5f, 0.00114f, false}, Case{10.0f, 0.0015f, true}}) {
        SCOPED_TRACE(c.W);
        s.DefineCDWind = c.Defined;
        s.CDWind = 0.0015f;
        // Only X is filled and Y stays at the 0 of the data file, so W is the whole speed and the
        // Y stress must be 0. The test relies on a constant wind keeping this value when it is
        // refreshed.
        wind.FieldX.Fill(c.W);
        Advance(60.0f);
        const auto [x, y] = Vector(SU::WindStress_, 1, 1);
        EXPECT_NEAR(x, c.Cd * c.W * c.W * 1.2f, 1e-6);
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(Vector(SU::WindStress_, 2, 3).first, SU::NullReal);  // land
        EXPECT_FLOAT_EQ(Scalar(SU::TurbulentKineticEnergy_)(4, 5), c.W * c.W * c.W * 7.56e-7f);
    }
    // Reading again without moving the clock returns the last case's stress, 0.0015 * 10 * 10 *
    // 1.2 = 0.18.
    EXPECT_NEAR(Vector(SU::WindStress_, 1, 1).first, 0.18f, 1e-6);
}

// A refresh that leaves a value that is not a number ends the run, naming the
// property, its component, the cell and the time: the wind velocity, asked
// for by the stress, before the stress computed from it.
TEST_F(ModuleSurfaceFluxes, NonFiniteRefreshStops) {
    StartOn(Model("wind stress", "DIMENSION : 2\n") + Wind("3", "4"));
    Property(SU::WindVelocity_).FieldX(1, 1) = std::numeric_limits<float>::quiet_NaN();
    // The clock moves before now is read, because the message carries the time of the refresh that
    // fails.
    Advance(60.0f);
    ModuleTime::DateTime now;
    ModuleTime::GetComputeCurrentTime(surface_->ObjTime, now);
    EXPECT_STOP(Vector(SU::WindStress_, 1, 1), "Non-finite value of wind velocity X in module ModuleSurface at cell "
                                               "(I, J) = (1, 1) at " + ModuleTime::DateTimeText(now));
}

// At the water points; land and the frame keep the fill value.
TEST_F(ModuleSurfaceFluxes, WindVelocityFromModulusAndAngleAtWaterPoints) {
    // Both rows hold the same values, so interpolation in time cannot alter them. The first column
    // is the time in hours, the second the angle and the third the modulus.
    WriteFile("meteo.dat", "TIME_UNITS : HOURS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n"
                           "0 30 10\n48 30 10\n<EndTimeSerie>\n");
    const std::string column = "UNITS : -\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\nFILENAME : meteo.dat\n";
    StartOn(Model("wind velocity", "DIMENSION : 2\n") + Block("NAME : wind angle\n" + column + "DATA_COLUMN : 2\n") +
            Block("NAME : wind modulos\n" + column + "DATA_COLUMN : 3\n"));
    const auto [x, y] = Vector(SU::WindVelocity_, 1, 1);
    // An angle of 30 is where the wind comes from, clockwise from north. It therefore blows
    // towards 240 degrees counted from the x axis, with components -5 and about -8.66.
    EXPECT_NEAR(x, 10.0 * std::cos(240.0 * Pi / 180.0), 1e-5);
    EXPECT_NEAR(y, 10.0 * std::sin(240.0 * Pi / 180.0), 1e-5);
    for (const auto& [i, j] : {std::pair{2, 3}, std::pair{0, 0}})
        EXPECT_EQ(Vector(SU::WindVelocity_, i, j), std::pair(SU::NullReal, SU::NullReal)) << i << "," << j;
}

TEST_F(ModuleSurfaceFluxes, OxygenTransferVelocity) {
    StartOn(Model("O2") + Wind("0", "0"));
    SU::SurfaceProperty& wind = Property(SU::WindVelocity_);
    struct Case {
        float W, Water, K;
    };
    for (const Case c : {Case{2.0f, 20.0f, 0.6f}, Case{3.5f, 20.0f, 0.7f}, Case{4.0f, 20.0f, 0.912f},
                         Case{4.0f, 25.0f, 0.912f}}) {
        SCOPED_TRACE(c.W);
        // X stays 0, so the speed equals W. The drag test fills the other component.
        wind.FieldY.Fill(c.W);
        Advance(60.0f);
        const Array2D<float> t = Temperature(c.Water);
        const Array2D<float> o2 = Scalar(SU::O2_, &t);
        // The velocity is corrected by 1.024 for each degree from 20 and turned from per day to
        // per second. At 20 degrees the factor is 1; at 25 it is 1.1259, so 0.912 becomes about
        // 1.188e-5.
        EXPECT_NEAR(o2(1, 1), c.K * std::pow(1.024, c.Water - 20.0) / 86400.0, 1e-11);
        EXPECT_EQ(o2(2, 3), SU::NullReal);
    }
}

// ---------------------------------------------------------------------------
// Water fluxes (cells of 100 m by 50 m).

TEST_F(ModuleSurfaceFluxes, DepthRatesBecomeVolumeFluxesOnce) {
    // A month counts as 365 / 12 days, or 2628000 s. On a cell of 5000 m2, 2628 mm/month is 2.628
    // * 5000 / 2628000 = 0.005 m3/s, and 5256 is twice that.
    WriteFile("meteo.dat", "TIME_UNITS : HOURS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n"
                           "0 2628\n1 5256\n48 5256\n<EndTimeSerie>\n");
    // Likewise 86.4 mm/day is 0.0864 * 5000 / 86400 = 0.005 m3/s. Evaporation is already in m3/s
    // and must pass unchanged.
    StartOn(Block("NAME : precipitation\nUNITS : mm/day\nDEFAULTVALUE : 86.4\n") +
            Block("NAME : irrigation\nUNITS : mm/month\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\n"
                  "FILENAME : meteo.dat\nDATA_COLUMN : 2\n") +
            Block("NAME : evaporation\nUNITS : m3/s\nDEFAULTVALUE : -0.002\n") +
            ConstantBlock("surface water flux"));
    struct Case {
        float Step, Irrigation;
    };
    // The times are 0, 30 and 60 minutes. Halfway, the series interpolates to 3942 mm/month, hence
    // 0.0075. The constant precipitation must stay at 0.005 throughout, which fails if its stored
    // field is converted again.
    for (const Case c : {Case{0, 0.005f}, Case{1800, 0.0075f}, Case{1800, 0.01f}}) {
        Advance(c.Step);
        EXPECT_NEAR(Scalar(SU::Precipitation_)(1, 1), 0.005f, 1e-8);
        // Irrigation is checked on the land cell: a series value fills it and is converted there
        // too, unlike the constants.
        EXPECT_NEAR(Scalar(SU::Irrigation_)(2, 3), c.Irrigation, 1e-8);
        EXPECT_FLOAT_EQ(Scalar(SU::Evaporation_)(1, 1), -0.002f);
        EXPECT_NEAR(Scalar(SU::SurfaceWaterFlux_)(4, 5), 0.005f + c.Irrigation - 0.002f, 1e-8);
        // The land of a constant keeps the fill value, which no conversion or sum takes in.
        EXPECT_EQ(Scalar(SU::Precipitation_)(2, 3), SU::NullReal);
        EXPECT_EQ(Scalar(SU::SurfaceWaterFlux_)(2, 3), SU::NullReal);
    }
}

TEST_F(ModuleSurfaceFluxes, SurfaceWaterFluxWithoutItsTermsIsZero) {
    // The default of 3 must not survive, because the flux is the sum of its terms and here there
    // are none.
    StartOn(Constant("surface water flux", "3"));
    const Array2D<float> f = Scalar(SU::SurfaceWaterFlux_);
    EXPECT_EQ(f(1, 1), 0.0f);
    EXPECT_EQ(f(2, 3), SU::NullReal);  // land keeps the fill value
}

TEST_F(ModuleSurfaceFluxes, UnknownUnitsStop) {
    struct Case {
        std::string Data;
        int ID;
        // With a temperature, evaporation takes another path that checks the units itself, so the
        // same data stops at ERR02 instead of ERR04.
        bool Temperature;
        std::string Lines, Message;
    };
    const std::string use = " Use m3/s, mm/day or mm/month\n";
    const std::vector<Case> cases = {
        {Block("NAME : precipitation\nUNITS : mm/h\n"), SU::Precipitation_, false,
         " Invalid Precipitation Units\n" + use, "ModifyPrecipitation - ModuleSurface - ERR04"},
        {Block("NAME : irrigation\nUNITS : mm/h\n"), SU::Irrigation_, false, use,
         "ModifyIrrigation - ModuleSurface - ERR04"},
        {Block("NAME : evaporation\nUNITS : mm/h\n"), SU::Evaporation_, false, " Invalid Evaporation Units\n" + use,
         "ModifyEvaporation - ModuleSurface - ERR04"},
        {Block("NAME : evaporation\nUNITS : mm/h\n"), SU::Evaporation_, true, " Invalid Evaporation Units\n" + use,
         "ModifyEvaporation - ModuleSurface - ERR02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        Restart(c.Data);
        // The output is compared whole, so whatever the restart wrote has to be dropped first.
        Output().Clear();
        const Array2D<float> t = Temperature(10.0f);
        EXPECT_STOP(Scalar(c.ID, c.Temperature ? &t : nullptr), c.Message);
        EXPECT_EQ(Output().Out(), c.Lines);
        EXPECT_EQ(grid_.Grid->Header.Readers, 0);
    }
}

TEST_F(ModuleSurfaceFluxes, EvaporationFollowsTheLatentHeatOnceATemperatureIsGiven) {
    StartOn(Block("NAME : evaporation\nUNITS : mm/day\nDEFAULTVALUE : 86.4\n") + Constant("latent heat", "-250"));
    // Without a temperature the default is used, and 86.4 mm/day gives 0.005 m3/s even though a
    // latent heat is present.
    EXPECT_NEAR(Scalar(SU::Evaporation_)(1, 1), 0.005f, 1e-8);
    Advance(60.0f);
    const Array2D<float> t = Temperature(10.0f);
    const Array2D<float> e = Scalar(SU::Evaporation_, &t);
    // Dividing -250 by 2.5e6 and by 1000 gives -1e-7 m/s, which over 5000 m2 is -0.0005 m3/s. The
    // result is negative, and the default no longer plays a part.
    EXPECT_NEAR(e(1, 1), -250.0f / 2.5e6f / 1000.0f * 5000.0f, 1e-9);
    EXPECT_EQ(e(2, 3), SU::NullReal);
}

}  // namespace
}  // namespace tidra::test

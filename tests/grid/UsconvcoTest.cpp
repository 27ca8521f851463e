/*
 * Checks the conversion between geographic and plane coordinates against reference points, for the
 * UTM and the military grid, in both directions. The first argument of usconvco picks the
 * conversion: 1 and 2 go to and from UTM, 4 and 5 to and from the military grid. Its other
 * arguments are read and overwritten in place, so the tests reload them between calls. Results
 * also stay in module state, which later calls, the state getters and the control record expose.
 */
#include "grid/Usconvco.h"

#include "support/TestSupport.h"

#include <cmath>

using namespace tidra;
using namespace tidra::test;
using Usconvco::Hemisphere;
using Usconvco::usconvco;

inline namespace TIDRA_FILE_ID {

constexpr double Pi = 3.141592653589793;

// Reference values from PROJ 9.1 (cs2cs, International 1924 ellipsoid):
//   +proj=longlat +ellps=intl +to +proj=utm +zone=<zone> +ellps=intl [+south]
struct UtmPoint {
    // Degrees, negative for south and west.
    double Lat, Lon;
    int Zone;
    // Metres. Southern northings count up to 10,000,000 at the equator: latitude -0.2 has
    // 9,977,893.6, about 22 km short of it.
    double Easting, Northing;
};
const UtmPoint UtmTable[] = {
    {38.7, -9.25, 29, 478259.953131, 4283587.635295},
    {41.15, -8.61, 29, 532726.648059, 4555561.580066},
    {37.02, -7.93, 29, 595185.221762, 4097693.060112},
    {52.5, -1.1, 30, 628977.960038, 5818470.746791},
    {51.48, 0.3, 31, 312510.091312, 5706779.975136},
    {48.85, 2.35, 31, 452312.630750, 5411091.992053},
    {45.4, 5.4, 31, 687844.005618, 5030283.118828},
    {60.4, 11.2, 32, 621217.383726, 6698140.929611},
    {-33.9, 18.4, 34, 259572.699228, 6245829.779834},
    {-23.55, -46.63, 23, 333617.257260, 7394613.145904},
    {-34.6, -58.4, 21, 371618.905224, 6170363.179578},
    {-1.3, 36.8, 37, 255187.528224, 9856202.457529},
    {0.5, -78.5, 17, 778276.731774, 55318.642931},
    {-45.9, 170.5, 59, 461212.360466, 4916845.585500},
    {64.1, -21.9, 27, 456135.323161, 7108643.112441},
    {-12.05, -77.04, 18, 277916.468242, 8667076.510153},
    {10.5, -66.9, 19, 729847.541135, 1161476.124458},
    {35.7, 139.7, 54, 382383.497739, 3951516.675736},
    {-37.8, 144.9, 55, 315107.350964, 5814228.608233},
    {70.0, 25.8, 35, 454194.667048, 7766530.515879},
    {-0.2, 3.2, 31, 522255.779227, 9977893.613960},
    {2.0, -2.9, 30, 511121.206566, 221063.739339},
};

// The military grid as a transverse Mercator of PROJ:
//   +proj=tmerc +lat_0=0 +lon_0=-8.131906509399414 +k=1 +x_0=200000.0800320128
//   +y_0=-4092593.43 +ellps=intl
struct MilitaryPoint {
    double Lat, Lon, X, Y;
};
const MilitaryPoint MilitaryTable[] = {
    {38.7, -9.25, 102730.259229, 193272.107605},  {41.15, -8.61, 159865.037100, 464827.969833},
    {37.02, -7.93, 217968.217499, 6223.038494},   {40.2, -6.95, 300638.326387, 359889.504677},
    {42.0, -8.13, 200158.043007, 559125.863346},  {39.5, -7.5, 254355.183169, 281685.703375},
};

// Tolerances: one millimetre on the plane, and a millionth of a degree, about 0.11 m of latitude.
constexpr double Metre = 1e-3;
constexpr double Degree = 1e-6;

TEST(ModuleHorizontalGridConversion, UtmAgreesWithProjBothWays) {
    for (const UtmPoint& p : UtmTable) {
        SCOPED_TRACE(std::to_string(p.Lat) + " " + std::to_string(p.Lon));
        int zone = 0;
        double lat = p.Lat, lon = p.Lon, x = 0, y = 0;
        usconvco(1, zone, lat, lon, x, y);
        EXPECT_NEAR(x, p.Easting, Metre);
        EXPECT_NEAR(y, p.Northing, Metre);
        // The inputs come back as absolute values in radians.
        EXPECT_NEAR(lat, std::fabs(p.Lat) * Pi / 180.0, 1e-12);
        EXPECT_NEAR(lon, std::fabs(p.Lon) * Pi / 180.0, 1e-12);

        // The way back starts from the table, not from the x and y just computed, so an error in
        // one direction cannot cancel one in the other. The sign of the latitude was lost above,
        // hence the explicit hemisphere.
        zone = p.Zone;
        x = p.Easting;
        y = p.Northing;
        usconvco(2, zone, lat, lon, x, y, p.Lat < 0 ? Hemisphere::South : Hemisphere::North);
        EXPECT_NEAR(lat, p.Lat, Degree);
        EXPECT_NEAR(lon, p.Lon, Degree);
        EXPECT_EQ(zone, p.Zone);
    }
}

TEST(ModuleHorizontalGridConversion, MilitaryGridAgreesWithProjBothWays) {
    for (const MilitaryPoint& p : MilitaryTable) {
        SCOPED_TRACE(std::to_string(p.Lat) + " " + std::to_string(p.Lon));
        // The zones passed in, 5 here and 12 below, are arbitrary: the military grid ignores them,
        // and the inverse sets the zone to 29.
        int zone = 5;
        double lat = p.Lat, lon = p.Lon, x = 0, y = 0;
        usconvco(4, zone, lat, lon, x, y);
        EXPECT_NEAR(x, p.X, Metre);
        EXPECT_NEAR(y, p.Y, Metre);
        zone = 12;
        x = p.X;
        y = p.Y;
        usconvco(5, zone, lat, lon, x, y);
        EXPECT_EQ(zone, 29);
        EXPECT_NEAR(lat, p.Lat, Degree);
        EXPECT_NEAR(lon, p.Lon, Degree);
    }
}

TEST(ModuleHorizontalGridConversion, HemispheresAndTheEquator) {
    // Latitude exactly 0 takes the southern form.
    int zone = 0;
    // -9 is the central meridian of zone 29 (6 * 29 - 183), where the easting is 500,000.
    double lat = 0.0, lon = -9.0, x = 0, y = 0;
    usconvco(1, zone, lat, lon, x, y);
    EXPECT_EQ(y, 10000000.0);
    EXPECT_NEAR(x, 500000.0, Metre);
    // A northing of exactly 10,000,000 is northern: the equator.
    zone = 29;
    x = 500000.0;
    y = 10000000.0;
    usconvco(2, zone, lat, lon, x, y);
    // 10,000 km is close to the distance from the equator to a pole, so read as northern it ends
    // near 90 degrees.
    EXPECT_GT(lat, 89.0);  // far north: not mirrored
    // Without the hemisphere a northing above 10,000,000 is mirrored south.
    const UtmPoint& south = UtmTable[8];
    zone = south.Zone;
    x = south.Easting;
    // Mirrored about 10,000,000: 6,245,829.78 becomes 13,754,170.22, which must lead back to
    // -33.9. The table entry used here has to be a southern one.
    y = 20000000.0 - south.Northing;
    usconvco(2, zone, lat, lon, x, y);
    EXPECT_GT(y, 10000000.0);
    EXPECT_LT(lat, 0.0);
    EXPECT_NEAR(lat, south.Lat, Degree);
    EXPECT_NEAR(lon, south.Lon, Degree);
    // With the southern hemisphere every northing is measured from the south
    // false northing: a northing above it lies north of the equator.
    zone = 31;
    x = 500000.0;
    // 110,574 m is about one degree of latitude at the equator. The wide tolerance below absorbs
    // the UTM scale of 0.9996.
    y = 10000000.0 + 110574.0;
    usconvco(2, zone, lat, lon, x, y, Hemisphere::South);
    EXPECT_NEAR(lat, 1.0, 1e-2);
    // The hemisphere is ignored by the military grid.
    const MilitaryPoint& m = MilitaryTable[0];
    x = m.X;
    y = m.Y;
    usconvco(5, zone, lat, lon, x, y, Hemisphere::South);
    EXPECT_NEAR(lat, m.Lat, Degree);
}

TEST(ModuleHorizontalGridConversion, LongitudesAreBroughtIntoTheHalfOpenCircle) {
    struct Case {
        int Zone;
        double Expected;
    };
    // An easting of 500,000 lies on the central meridian, so the longitude is 6 * zone - 183: zone
    // 31 gives 3, zone 1 gives -177.
    for (const Case& c : {Case{31, 3.0}, Case{30, -3.0}, Case{60, 177.0}, Case{1, -177.0}, Case{29, -9.0}}) {
        int zone = c.Zone;
        double lat = 0, lon = 0, x = 500000.0, y = 4000000.0;
        usconvco(2, zone, lat, lon, x, y);
        EXPECT_NEAR(lon, c.Expected, 1e-9) << c.Zone;
    }
}

TEST(ModuleHorizontalGridConversion, LongitudesBeyondHalfACircleFold) {
    // 200 converts as 160 west, -200 as 160 east.
    for (double in : {200.0, -200.0}) {
        int zone = 0;
        double lat = 45.0, lon = in, x = 0, y = 0, x2 = 0, y2 = 0;
        usconvco(1, zone, lat, lon, x, y);
        // Both angles must be set again, because the first call left them in radians.
        lat = 45.0;
        lon = in > 0 ? -160.0 : 160.0;
        usconvco(1, zone, lat, lon, x2, y2);
        EXPECT_NEAR(x, x2, 1e-6);
        EXPECT_NEAR(y, y2, 1e-6);
    }
    CaptureOutput capture;
    for (double in : {360.0, -360.0}) {
        // Cleared on each pass, so that the exact comparison sees one message and not two.
        capture.Clear();
        int zone = 0;
        double lat = 45.0, lon = in, x = 0, y = 0;
        EXPECT_STOP(usconvco(1, zone, lat, lon, x, y), "");
        EXPECT_EQ(capture.Out(), " erro na longitude em usconvco\n");
    }
}

TEST(ModuleHorizontalGridConversion, OtherCodesReturnTheLastResult) {
    int zone = 29;
    double lat = 7, lon = 7, x = 1, y = 2;
    // Code 3 converts nothing: the sevens are replaced by a stored result, here zero, and x is
    // left alone.
    usconvco(3, zone, lat, lon, x, y);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(lon, 0.0);
    EXPECT_EQ(x, 1.0);
    const UtmPoint& p = UtmTable[0];
    x = p.Easting;
    y = p.Northing;
    usconvco(2, zone, lat, lon, x, y);
    lat = lon = 0;
    // The zeros just set are overwritten with the result of the code 2 call, in degrees.
    usconvco(6, zone, lat, lon, x, y);
    EXPECT_NEAR(lat, p.Lat, Degree);
    EXPECT_NEAR(lon, p.Lon, Degree);
}

TEST(ModuleHorizontalGridConversion, EntryPointsWorkBeforeAnyConversion) {
    // Nothing has set the ellipsoid yet.
    const UtmPoint& p = UtmTable[0];
    // 38 degrees 42 minutes is 38.7 and 9 degrees 15 minutes west is -9.25, the first table entry.
    // The call also leaves the easting and northing in the state.
    Usconvco::WriteControlRecord(38, 42, 0.0, 'N', 9, 15, 0.0, 'W');
    EXPECT_NEAR(Usconvco::StateEasting(), p.Easting, Metre);
    EXPECT_NEAR(Usconvco::StateNorthing(), p.Northing, Metre);
    double lat = 0, lon = 0;
    // No easting or northing is passed: they come from the state filled above, so the order of the
    // two calls matters. The angles come back in radians.
    Usconvco::GridToGeographic(p.Zone, lat, lon);
    EXPECT_NEAR(lat * 180.0 / Pi, p.Lat, Degree);
    EXPECT_NEAR(lon * 180.0 / Pi, p.Lon, Degree);
}

TEST(ModuleHorizontalGridConversion, ControlRecordColumns) {
    int zone = 0;
    double lat = 38.0 + 42.0 / 60.0 + 1.5 / 3600.0, lon = -(9.0 + 15.0 / 60.0), x = 0, y = 0;
    usconvco(1, zone, lat, lon, x, y);
    const std::string& r = Usconvco::ControlRecord();
    // The size is asserted first because substr throws when it starts beyond the end of the
    // string.
    ASSERT_EQ(r.size(), 80u);
    EXPECT_EQ(r.substr(0, 44), "      *80*" + std::string(34, ' '));
    // Degrees, minutes, then seconds in seven digits with five implied decimals: 1.5 becomes
    // 0150000. Longitude has three digits for degrees, and its sign turns into the letter W. The
    // widths 44, 25 and 11 add up to 80.
    EXPECT_EQ(r.substr(44, 25), "38420150000N009150000000W");
    EXPECT_EQ(r.substr(69), std::string(11, ' '));
    EXPECT_EQ(Usconvco::StateEasting(), x);
}

}  // namespace

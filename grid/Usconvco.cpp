/*
 * Converts positions between degrees and transverse Mercator coordinates, either in six-degree
 * zones or on a military grid with one fixed central meridian. Towards the grid, usconvco splits
 * the angles into degrees, minutes and seconds, writes them into a text record, and projects what
 * is read back from it. Towards degrees, the grid values go straight into the inverse series. Both
 * directions pass their values through one shared state without a lock, so conversions must not
 * overlap and each one overwrites the results of the last. Inside the projection, longitudes count
 * positive to the west.
 */
#include "grid/Usconvco.h"

#include "foundation/Runtime.h"

#include <cmath>
#include <cstdlib>

namespace Usconvco {

using tidra::SaturatingInt;

namespace {

// Projection parameters shared by both directions.
constexpr double SF = 0.9996;        // scale on the central meridian
constexpr double FE = 500000.0;      // false easting
constexpr double SouthFN = 10000000.0;
constexpr double MilitaryCM = 8.131906509399414;  // degrees west
constexpr double MilitaryNorthing = 4092593.43;
constexpr double MilitaryEasting = 300200.0;
constexpr double SecondsPerRadian = 206264.8062471;

struct PackageState {
    double DegreesPerRadian = 57.29577951308232;
    bool MilitaryGrid = false;
    bool ForcedSouth = false;  // every northing carries the southern false northing
    // The ellipsoid, so that the public entry points work before the first conversion.
    double SemiMajor = 6378388.0, InverseFlattening = 297.0, E2 = 0.006722670022333322;
    // Result of the projection in one direction and its input in the other. The inverse for the
    // military grid rewrites them in place, so StateNorthing and StateEasting then return the
    // shifted values and not the ones passed in.
    double Northing = 0.0, Easting = 0.0;
    double LatitudeResult = 0.0, LongitudeResult = 0.0;  // radians
    std::string Record = std::string(80, ' ');
    // Constants of the forward projection.
    double EP2 = 0.0, A = 0.0, B = 0.0, C = 0.0, R = 0.0, S0 = 0.0;
    // Constants of the inverse projection.
    double V0 = 0.0, V2 = 0.0, V4 = 0.0, V6 = 0.0, InvS0 = 0.0, InvR = 0.0, InvEP2 = 0.0;
};

PackageState& State() {
    static PackageState state;
    return state;
}

void SetEllipsoid(double& a, double& invf, double& e2) {
    a = 6378388.0;
    invf = 297.0;
    e2 = 0.006722670022333322;
}

void RadiansToDMS(double theta, int& D, int& M, double& S) {
    double s = theta * SecondsPerRadian;
    D = SaturatingInt(s / 3600.0);
    s -= 3600.0 * D;
    M = SaturatingInt(s / 60.0);
    S = s - 60.0 * M;
    // Carries seconds that would round to 60. The tolerance is half of the 0.00001 second kept in
    // the record, so 9 degrees 59 minutes 59.999999 seconds becomes 10 degrees 0 minutes and not a
    // field of 60 seconds.
    if (60.0 - std::fabs(S) <= 0.000005) {
        S = S >= 0.0 ? S - 60.0 : S + 60.0;
        M = M >= 0 ? M + 1 : M - 1;
    }
    if (std::abs(M) >= 60) {
        M = M >= 0 ? M - 60 : M + 60;
        D = D >= 0 ? D + 1 : D - 1;
    }
    M = std::abs(M);
    S = std::fabs(S);
    // A zero degree count cannot carry a minus sign, so the sign moves to the minutes or, if these
    // are 0 too, to the seconds. The calls in usconvco pass absolute values and do not get here.
    if (theta < 0.0 && D == 0) {
        M = -M;
        if (M == 0) S = -S;
    }
}

// The digits of a non-negative value with leading zeros, or nothing when it
// does not fit the field.
bool PutField(std::string& record, int column, int width, long long value) {
    if (value < 0) return false;
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) > width) return false;
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    record.replace(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(width), digits);
    return true;
}

long long GetField(const std::string& record, int column, int width) {
    // Columns count from 1, string positions from 0. A field without digits reads as 0.
    return std::atoll(record.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(width)).c_str());
}

void TMForwardConstants(double a, double invf, double /*SF*/, double phi0) {
    PackageState& st = State();
    const double f = 1.0 / invf;
    // Replaces the tabulated value by one derived from the flattening: 2/297 - 1/297² gives about
    // 0.0067227. TMForward relies on it and on the constants below, so this has to run first.
    st.E2 = 2.0 * f - f * f;
    st.EP2 = st.E2 / (1.0 - st.E2);
    const double b = a * (1.0 - f);
    const double n = (a - b) / (a + b);
    st.A = -1.5 * n + 0.5625 * n * n * n;
    st.B = 0.9375 * n * n - 0.46875 * n * n * n * n;
    st.C = -0.7291666865348816 * n * n * n;
    st.R = a * (1.0 - n) * (1.0 - n * n) * (1.0 + 2.25 * n * n + 3.515625 * n * n * n * n);
    // Arc length from the equator to the origin latitude. The one call passes 0, which makes it 0.
    st.S0 = SF * st.R * (phi0 + st.A * std::sin(2.0 * phi0) + st.B * std::sin(4.0 * phi0) + st.C * std::sin(6.0 * phi0));
}

void TMForward(double phi, double lambda, double CM, double fe, double FN, double sf, double& N, double& E) {
    const PackageState& st = State();
    const double a = st.SemiMajor;
    const double S = sf * st.R * (phi + st.A * std::sin(2.0 * phi) + st.B * std::sin(4.0 * phi) + st.C * std::sin(6.0 * phi));
    const double t = std::tan(phi);
    const double t2 = t * t;
    const double c = std::cos(phi);
    const double eta2 = st.EP2 * c * c;
    const double L = (lambda - CM) * c;
    const double L2 = L * L;
    const double sn = std::sin(phi);
    const double RN = sf * a / std::sqrt(1.0 - st.E2 * sn * sn);
    const double A2 = RN * t / 2.0;
    const double A4 = (5.0 - t2 + eta2 * (9.0 + 4.0 * eta2)) / 12.0;
    const double A6 = (61.0 + t2 * (t2 - 58.0) + eta2 * (270.0 - 330.0 * t2)) / 360.0;
    // Southern latitudes arrive as positive values, and the absolute value turns the difference
    // round: an arc of 1,000,000 with the false northing of 10,000,000 gives 9,000,000.
    N = std::fabs(S - st.S0 + A2 * L2 * (1.0 + L2 * (A4 + A6 * L2)) - FN);
    const double A3 = (1.0 - t2 + eta2) / 6.0;
    const double A5 = (5.0 + t2 * (t2 - 18.0) + eta2 * (14.0 - 58.0 * t2)) / 120.0;
    const double A7 = (61.0 - 479.0 * t2 + 179.0 * t2 * t2 - t2 * t2 * t2) / 5040.0;
    // The minus sign goes with west-positive longitudes: a point west of the central meridian has
    // a positive L and an easting below 500,000.
    E = fe - RN * L * (1.0 + L2 * (A3 + L2 * (A5 + A7 * L2)));
}

void TMInverseConstants(double sf, double phi0, double a, double e2, double invf) {
    PackageState& st = State();
    const double f = 1.0 / invf;
    st.InvEP2 = e2 / (1.0 - e2);
    const double b = a * (1.0 - f);
    const double n = (a - b) / (a + b);
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    st.InvR = a * (1.0 - n) * (1.0 - n2) * (1.0 + 2.25 * n2 + 3.515625 * n4);
    const double c1 = 1.5 * n - (27.0 / 32.0) * n3;
    const double c2 = (21.0 / 16.0) * n2 - (55.0 / 32.0) * n4;
    const double c3 = (151.0 / 96.0) * n3;
    const double c4 = (1097.0 / 512.0) * n4;
    // The series in sines of 2, 4, 6 and 8 times the angle is regrouped by powers of the squared
    // cosine, so TMInverse needs just one sine and one cosine for it. For instance, sin 4x = sin x
    // cos x (8 cos² x - 4) gives c2 its -4 here and its 8 in V2.
    st.V0 = 2.0 * (c1 - 2.0 * c2 + 3.0 * c3 - 4.0 * c4);
    st.V2 = 8.0 * (c2 - 4.0 * c3 + 10.0 * c4);
    st.V4 = 32.0 * (c3 - 6.0 * c4);
    st.V6 = 128.0 * c4;
    const double u2 = -1.5 * n + (9.0 / 16.0) * n3;
    const double u4 = (15.0 / 16.0) * n2 - (15.0 / 32.0) * n4;
    const double u6 = -(35.0 / 48.0) * n3;
    const double u8 = (315.0 / 512.0) * n4;
    const double U0 = 2.0 * (u2 - 2.0 * u4 + 3.0 * u6 - 4.0 * u8);
    const double U2 = 8.0 * (u4 - 4.0 * u6 + 10.0 * u8);
    const double U4 = 32.0 * (u6 - 6.0 * u8);
    const double U6 = 128.0 * u8;
    const double c0 = std::cos(phi0), cc = c0 * c0;
    st.InvS0 = sf * st.InvR * (phi0 + std::sin(phi0) * c0 * (U0 + U2 * cc + U4 * cc * cc + U6 * cc * cc * cc));
}

void TMInverse(double N, double E, double CM, double fe, double FN, double sf, double& phi, double& lambda) {
    const PackageState& st = State();
    const double a = st.SemiMajor;
    const double omega = (N - FN + st.InvS0) / (st.InvR * sf);
    const double co = std::cos(omega), co2 = co * co;
    // Latitude at which the meridian arc equals the given northing. The terms in Q below correct
    // it for the distance from the central meridian.
    const double phi1 = omega + std::sin(omega) * co * (st.V0 + st.V2 * co2 + st.V4 * co2 * co2 + st.V6 * co2 * co2 * co2);
    const double t = std::tan(phi1);
    const double t2 = t * t, t4 = t2 * t2;
    const double c1 = std::cos(phi1);
    const double eta2 = st.InvEP2 * c1 * c1;
    const double s1 = std::sin(phi1);
    const double RN = sf * a / std::sqrt(1.0 - st.E2 * s1 * s1);
    const double Q = (E - fe) / RN;
    const double Q2 = Q * Q;
    const double B2 = t * (1.0 + eta2) / 2.0;
    const double B4 = (5.0 + 3.0 * t2 + eta2 * (1.0 - 9.0 * t2) - 4.0 * eta2 * eta2) / 12.0;
    const double B6 = (61.0 + 90.0 * t2 + 45.0 * t4 + eta2 * (46.0 - 252.0 * t2 - 60.0 * t4)) / 360.0;
    phi = phi1 - B2 * Q2 * (1.0 - B4 * Q2 + B6 * Q2 * Q2);
    const double B3 = (1.0 + 2.0 * t2 + eta2) / 6.0;
    const double B5 = (5.0 + 28.0 * t2 + 24.0 * t4 + eta2 * (6.0 + 8.0 * t2)) / 120.0;
    const double B7 = (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t4 * t2) / 5040.0;
    lambda = CM - Q * (1.0 - B3 * Q2 + B5 * Q2 * Q2 - B7 * Q2 * Q2 * Q2) / c1;
}

// The record of the geographic-to-grid direction, read back and projected.
void GeographicToGrid(const std::string& record) {
    PackageState& st = State();
    const double dpr = st.DegreesPerRadian;
    // The fields follow each other without gaps: latitude in columns 45 to 55 and its letter in
    // 56, longitude in 57 to 68 and its letter in 69. Seconds are whole units of 0.00001, so 30.5
    // is stored as 3050000. A change here must be matched in WriteControlRecord.
    const long long latD = GetField(record, 45, 2), latM = GetField(record, 47, 2);
    const double latS = static_cast<double>(GetField(record, 49, 7)) / 100000.0;
    const char latLetter = record[55];
    const long long lonD = GetField(record, 57, 3), lonM = GetField(record, 60, 2);
    const double lonS = static_cast<double>(GetField(record, 62, 7)) / 100000.0;
    const char lonLetter = record[68];

    const double phi = (static_cast<double>(latD) + (static_cast<double>(latM) + latS / 60.0) / 60.0) / dpr;
    double lambdaDegrees = static_cast<double>(lonD) + (static_cast<double>(lonM) + lonS / 60.0) / 60.0;
    long long d = lonD;
    if (lonLetter == 'E' || lonLetter == 'e') {
        // Eastern longitudes become degrees west: 9 E turns into 351, and the whole degrees that
        // choose the zone are taken again from that.
        lambdaDegrees = 360.0 - lambdaDegrees;
        d = static_cast<long long>(std::trunc(lambdaDegrees));
    }
    const double lambda = lambdaDegrees / dpr;

    long long z = 0;
    double CM = 0.0;
    // Whole degrees west pick the zone, and the zone its central meridian, also in degrees west. 9
    // W gives zone 30 - 1 = 29 and meridian 9; 9 E, as 351, gives zone 90 - 58 = 32 and meridian
    // 351.
    if (d < 180) {
        z = 30 - d / 6;
        CM = 183.0 - 6.0 * static_cast<double>(z);
    } else {
        z = 90 - d / 6;
        CM = 543.0 - 6.0 * static_cast<double>(z);
    }
    const double FN = (latLetter == 'S' || latLetter == 's') ? SouthFN : 0.0;
    TMForwardConstants(st.SemiMajor, st.InverseFlattening, SF, 0.0);
    if (st.MilitaryGrid) CM = MilitaryCM;
    TMForward(phi, lambda, CM / dpr, FE, FN, SF, st.Northing, st.Easting);
    if (st.MilitaryGrid) {
        // Takes the central scale out again before moving the origin. On the central meridian the
        // easting is 500,000 / 0.9996 - 300,200, about 200,000.08.
        st.Northing = st.Northing / SF - MilitaryNorthing;
        st.Easting = st.Easting / SF - MilitaryEasting;
    }
}

}  // namespace

void ResetPackageState() { State() = PackageState{}; }

void WriteControlRecord(int LatDegrees, int LatMinutes, double LatSeconds, char LatLetter, int LonDegrees,
                        int LonMinutes, double LonSeconds, char LonLetter) {
    std::string record(80, ' ');
    record.replace(6, 4, "*80*");
    auto seconds = [](double s) { return static_cast<long long>(std::trunc(s * 100000.0 + 0.5)); };
    // The finite tests stand before the conversions because turning a NaN or an infinity into an
    // integer is undefined. The chain ends at the first field that fails, and the later ones stay
    // blank.
    const bool fits = PutField(record, 45, 2, LatDegrees) && PutField(record, 47, 2, LatMinutes) &&
                      std::isfinite(LatSeconds) && PutField(record, 49, 7, seconds(LatSeconds)) &&
                      PutField(record, 57, 3, LonDegrees) && PutField(record, 60, 2, LonMinutes) &&
                      std::isfinite(LonSeconds) && PutField(record, 62, 7, seconds(LonSeconds));
    record[55] = LatLetter;
    record[68] = LonLetter;
    // Stored before the check, so ControlRecord also shows a record that was refused.
    State().Record = record;
    // A position whose fields do not fit the record cannot be read back.
    if (!fits) {
        tidra::StopAfterMessage("erro na posicao em usconvco");
    }
    GeographicToGrid(record);
}

void GridToGeographic(int Zone, double& Latitude, double& Longitude) {
    PackageState& st = State();
    double CM = Zone <= 30 ? 183.0 - 6.0 * Zone : 543.0 - 6.0 * Zone;
    // A northing above 10,000,000 marks the south when the caller has not: 11,000,000 leaves an
    // arc of 1,000,000, whose latitude is negated at the end. With ForcedSouth, 9,000,000 leaves
    // -1,000,000 and the latitude comes out negative by itself, so it must not be negated again.
    const bool south = !st.ForcedSouth && st.Northing > SouthFN;
    const double FN = (st.ForcedSouth || south) ? SouthFN : 0.0;
    TMInverseConstants(SF, 0.0, st.SemiMajor, st.E2, st.InverseFlattening);
    if (st.MilitaryGrid) {
        // Exact reverse of the shift in GeographicToGrid: add the origin first, then apply the
        // scale.
        CM = MilitaryCM;
        st.Northing = (st.Northing + MilitaryNorthing) * SF;
        st.Easting = (st.Easting + MilitaryEasting) * SF;
    }
    double phi = 0.0, lambda = 0.0;
    TMInverse(st.Northing, st.Easting, CM / st.DegreesPerRadian, FE, FN, SF, phi, lambda);
    Latitude = south ? -phi : phi;
    Longitude = -lambda;
}

void usconvco(int SystemCode, int& Zone, double& Latitude, double& Longitude, double& X, double& Y,
              std::optional<Hemisphere> GridHemisphere) {
    PackageState& st = State();
    st.DegreesPerRadian = 57.29577951308232;
    st.MilitaryGrid = false;
    // Without a hemisphere the comparison is false, and the size of the northing decides in
    // GridToGeographic.
    st.ForcedSouth = SystemCode == 2 && GridHemisphere == Hemisphere::South;
    const bool geographicIn = SystemCode == 1 || SystemCode == 4;
    const bool gridIn = SystemCode == 2 || SystemCode == 5;

    int latD = 0, latM = 0, lonD = 0, lonM = 0;
    double latS = 0.0, lonS = 0.0;
    char latLetter = 'S', lonLetter = 'E';
    if (geographicIn) {
        // Latitude 0 counts as south, which gives the equator a northing of 10,000,000.
        latLetter = Latitude > 0.0 ? 'N' : 'S';
        double lambda = Longitude;
        if (std::fabs(lambda) < 180.0) {
            lonLetter = lambda < 0.0 ? 'W' : 'E';
        } else if (std::fabs(lambda) < 360.0) {
            const bool positive = lambda > 0.0;
            // Goes round the other way: 183 becomes 177 W and -183 becomes 177 E. Values of 360 or
            // more in size are refused.
            lambda = 360.0 - std::fabs(lambda);
            Longitude = lambda;
            lonLetter = positive ? 'W' : 'E';
        } else {
            tidra::StopAfterMessage("erro na longitude em usconvco");
        }
        // Latitude and Longitude are the caller's variables: after a conversion to the grid they
        // hold absolute values in radians.
        Latitude = std::fabs(Latitude) / st.DegreesPerRadian;
        Longitude = std::fabs(lambda) / st.DegreesPerRadian;
        RadiansToDMS(Latitude, latD, latM, latS);
        RadiansToDMS(Longitude, lonD, lonM, lonS);
    } else if (gridIn) {
        st.Northing = Y;
        st.Easting = X;
    }

    // Set anew for each conversion, before either set of projection constants is derived from it.
    SetEllipsoid(st.SemiMajor, st.InverseFlattening, st.E2);

    if (geographicIn) {
        st.MilitaryGrid = SystemCode == 4;
        WriteControlRecord(latD, latM, latS, latLetter, lonD, lonM, lonS, lonLetter);
        X = st.Easting;
        Y = st.Northing;
        return;
    }
    if (gridIn) {
        st.MilitaryGrid = SystemCode == 5;
        // The caller gets the zone that contains the fixed meridian. GridToGeographic uses the
        // meridian itself and ignores the one derived from the zone.
        if (st.MilitaryGrid) Zone = 29;
        GridToGeographic(Zone, st.LatitudeResult, st.LongitudeResult);
    }
    Latitude = st.LatitudeResult * st.DegreesPerRadian;
    // Longitudes are returned in (-180, 180].
    double lon = std::fmod(st.LongitudeResult * st.DegreesPerRadian, 360.0);
    // Zone 32 has its meridian at 351 west, so a point on it arrives as -351 and leaves as 9.
    if (lon > 180.0) lon -= 360.0;
    if (lon <= -180.0) lon += 360.0;
    Longitude = lon;
}

double StateNorthing() { return State().Northing; }
double StateEasting() { return State().Easting; }
// Refers to the live record, so its text changes with the next conversion to the grid.
const std::string& ControlRecord() { return State().Record; }

}  // namespace Usconvco

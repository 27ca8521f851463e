// Geodetic conversion of one point between geographic coordinates and the
// transverse Mercator grids on the International 1924 ellipsoid: UTM, and the
// Portuguese military grid. One package-wide working state, kept between calls.
#pragma once

#include <optional>
#include <string>

namespace Usconvco {

// Hemisphere of UTM northings (system code 2). South gives every northing a
// false northing of 10,000,000 m, so points south of the equator come out with
// negative latitudes; without it a northing above 10,000,000 m is taken as
// southern.
enum class Hemisphere { North, South };

// System codes: 1 geographic to UTM, 2 UTM to geographic, 4 geographic to
// military grid, 5 military grid to geographic (Zone becomes 29); any other
// code returns the last grid-to-geographic result. Latitude and Longitude are
// degrees (after codes 1 and 4 they hold the absolute input values in radians);
// X easting and Y northing in metres. Every longitude returned lies in (-180, 180].
void usconvco(int SystemCode, int& Zone, double& Latitude, double& Longitude, double& X, double& Y,
              std::optional<Hemisphere> GridHemisphere = std::nullopt);

// Writes the control record of a position (degrees, minutes, seconds and the
// hemisphere letters) and projects it: the northing and easting of the state.
void WriteControlRecord(int LatDegrees, int LatMinutes, double LatSeconds, char LatLetter, int LonDegrees,
                        int LonMinutes, double LonSeconds, char LonLetter);
// The grid-to-geographic step on the northing and easting of the state:
// latitude (north positive) and longitude (east positive) in radians.
void GridToGeographic(int Zone, double& Latitude, double& Longitude);

// The northing, easting and control record of the package state.
double StateNorthing();
double StateEasting();
const std::string& ControlRecord();

// The package state as at the program's start (for the tests, which run many
// cases in one process; the model never calls it).
void ResetPackageState();

}  // namespace Usconvco

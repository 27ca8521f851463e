// ModuleSurface: the properties the model computes itself: solar and
// long-wave radiation, sensible and latent heat, the wind velocity, stress and
// kinetic energy, the oxygen transfer velocity, the stress modulus and shear
// velocity, and the water-volume fluxes with their unit conversion.
#include "surface/SurfaceRecord.h"

#include "foundation/Allocate.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace ModuleSurface {

using namespace tidra;

namespace {

// Computes surface fields cell by cell from other properties of the same object and from the water
// temperature a caller supplies. The heat, wind and oxygen routines fetch what they need through
// Input, which stops the run when a property is absent, and then apply a formula at the water
// points. Solar radiation and the volume fluxes may start from file values instead, and the
// Transformed flag keeps values that were not renewed from being reflected or converted twice.
// Wind stress feeds the stress modulus, which feeds the shear velocity, so they have to be
// refreshed in that order. The surface water flux adds evaporation, precipitation and irrigation
// after each has been brought up to date.
constexpr double Pi = 3.141592653589793;

// The input property with the identifier, brought up to date; its absence
// is the fatal error given. Wind stress and velocity are read as vectors,
// the others as scalars.
SurfaceProperty& Input(SurfaceObject& s, int IDNumber, std::string_view routine, std::string_view code,
                       const SurfaceProperty* computed = nullptr) {
    int stat = UNDEFINED_ERR_;
    SurfaceProperty* p = FindProperty(s, IDNumber, stat);
    if (!p && computed) {
        // The model computes a property from another one the file lacks.
        const std::string name(SurfacePropertyName(IDNumber)), of = Trim(computed->Name);
        const std::string dataFile = Trim(s.DataFile);
        // The note is made before Fail, and only when the caller passed the property being
        // computed. ModifyWindStressModule passes none, so there a missing property ends with the
        // routine and code alone.
        platform::NoteSubject({.Keyword = "MAIN_SOURCE",
                               .File = dataFile,
                               .Value = "MODEL",
                               .Where = "property " + of,
                               .Why = "the model computes the " + of + " from the " + name +
                                      ": a property block <beginproperty> NAME : " + name +
                                      ", UNITS, DEFAULTVALUE (or a file of values) <endproperty> is needed"});
    }
    // A pointer that comes with any status but success is refused too, so callers can use the
    // returned reference without testing it.
    if (!p || stat != SUCCESS_) Fail(routine, code);
    // The callers read FieldX and FieldY of a vector and Field of a scalar, so a property of the
    // wrong dimension has to be caught before the cell loops.
    RequireDimension(*p, IDNumber == WindStress_ || IDNumber == WindVelocity_ ? 2 : 1);
    return *p;
}

// The water temperature a caller handed in; none yet is a fatal error.
const Array2D<float>& WaterTemperatureOf(const SurfaceObject& s, std::string_view routine, std::string_view code) {
    if (!s.WaterTemperature.Allocated()) {
        WriteLine("The surface water temperature was not given.");
        Fail(routine, code);
    }
    return s.WaterTemperature;
}

// Returns an owning string such as "CalcLatentHeat - ModuleSurface - ERR00". Callers keep it in a
// local variable that outlives the loop using it.
std::string Text(std::string_view routine, std::string_view code) {
    return std::string(routine) + " - ModuleSurface - " + std::string(code);
}

}  // namespace

// ---------------------------------------------------------------------------
// Solar radiation.

void UpdateSolarRadiation(SurfaceObject& s, SurfaceProperty& p) {
    // Becomes true when this call writes new, unreflected values into the field.
    bool fresh = false;
    if (p.MainSource == SourceModel) {
        ClimatologicSolarRadiation(s, p.Field);
        fresh = true;
    } else if (p.MainSource == SourceFile) {
        if (p.FileFormat == FormatEUCenter) {
            UpdateFromEuropeanCentre(s, p);
            fresh = true;
        } else if (p.FileFormat == FormatASCIIColumn) {
            ModifyASCIIColumn(s, p);
            fresh = true;
        }
    }
    // Values no refresh renews are reflected once.
    if (s.Albedo > 0.0f && (fresh || !p.Transformed)) SurfaceReflection(s, p.Field);
    // Set even when the albedo is zero. A constant 200 with albedo 0.05 becomes 190 on the first
    // call and stays 190 afterwards, because fresh is false and this flag is now true.
    p.Transformed = true;
}

// Works from the sun's height, found from latitude, day of year and hour. The radiation for that
// height is then reduced by the path through the air and by the cloud cover, which is either a
// property or a random seasonal value.
void ClimatologicSolarRadiation(SurfaceObject& s, Array2D<float>& Field) {
    namespace HG = ModuleHorizontalGrid;
    const std::string_view routine = "ClimatologicSolarRadiation";
    // The action that returns the latitude to the grid is bound here, before Take borrows it, so
    // one object handles both ends of the loan.
    LentView<HG::View2D> latitude(HeaderOf(s.ObjHorizontalGrid), [&s, routine](HG::View2D& view) {
        int stat = UNDEFINED_ERR_;
        HG::UngetHorizontalGrid(s.ObjHorizontalGrid, view, &stat);
        if (stat != SUCCESS_) Fail(routine, "ERR02");
    });
    latitude.Take([&](HG::View2D& view) {
        int stat = UNDEFINED_ERR_;
        HG::GetGridLatitudeLongitude(s.ObjHorizontalGrid, &view, nullptr, &stat);
        if (stat != SUCCESS_) Fail(routine, "ERR01");
    });
    int day = 0;
    ModuleTime::DayOfYear(s.CurrentTime, day);
    float hour = 0.0f;
    ModuleTime::ExtractDate(s.CurrentTime, nullptr, nullptr, nullptr, &hour);
    const double d = day;
    // The cast drops any fraction of the hour, so the sun's position moves in hourly steps.
    const double h = static_cast<int>(hour);

    int stat = UNDEFINED_ERR_;
    SurfaceProperty* cloud = FindProperty(s, CloudCover_, stat);
    // Not found is an accepted answer, since a cloud cover is drawn below in that case. Other
    // failures stop the run.
    if (stat != SUCCESS_ && stat != NOT_FOUND_ERR_) Fail(routine, "ERR01a");
    if (cloud) RequireDimension(*cloud, 1);
    if (!cloud) {
        // One draw serves the whole grid for this call. The seasonal part is 1 at day 365 and
        // close to 0 at midyear, and the draw shifts it: day 365 with r = 0.3 gives 1 - 0.2 = 0.8.
        // The clamp keeps the sum within 0 to 1.
        const double r = UniformRandom();
        const double c = (std::cos(2.0 * d * Pi / 365.0) + 1.0) * 0.5 + (r - 0.5);
        s.ClimatologicCloudCover = static_cast<float>(std::clamp(c, 0.0, 1.0));
    }
    // Declination in radians. It peaks at day 172 with 23.45 degrees, about 0.409, and is close to
    // -0.409 half a year later.
    const double declination =
        static_cast<float>(static_cast<double>(23.45f) * std::cos((172.0 - d) * 2.0 * Pi / 365.0) * Pi / 180.0);
    // Hour angle, shifted so that noon gives 0 and midnight gives Pi. Hours 6 and 18 give 1.5 Pi
    // and 0.5 Pi, where the cosine is zero.
    const double omega = h < 12.0 ? (h + 12.0) * Pi / 12.0 : (h - 12.0) * Pi / 12.0;
    // Relative distance to the sun, largest at day 186 with 1.017. It is squared below, so
    // radiation is weakest then.
    const double distance = 1.0 + static_cast<double>(0.017f) * std::cos((186.0 - d) * 2.0 * Pi / 365.0);
    const HG::View2D& lat = *latitude;
    // Land keeps the fill value: a cloud cover given as a constant holds the
    // fill value there, which no radiation is made of.
    OverWaterPoints(s, {"ClimatologicSolarRadiation - ModuleSurface - ERR03"},
                    {"ClimatologicSolarRadiation - ModuleSurface - ERR04"}, [&](int i, int j) {
                        const double phi = lat(i, j) * Pi / 180.0;
                        // Sine of the sun's height above the horizon: 1 with the sun overhead,
                        // negative at night.
                        const double S = static_cast<float>(std::sin(phi) * std::sin(declination) +
                                                            std::cos(phi) * std::cos(declination) * std::cos(omega));
                        // Night is written as an explicit zero, so a water cell does not keep the
                        // value of an earlier hour.
                        if (S < 0.0) {
                            Field(i, j) = 0.0f;
                            return;
                        }
                        const double top = 1367.0 * S / (distance * distance);
                        // The exponent 1 / S grows as the sun sinks and the path through the air
                        // lengthens: S = 1 gives 0.74, S = 0.5 gives about 0.55. The threshold
                        // also keeps S = 0, which passes the night test, out of the division.
                        const double direct = S >= 0.001 ? std::pow(0.74, 1.0 / S) : 0.0;
                        // The mean of the direct part and 0.91. An overhead sun gives 0.74 + 0.085
                        // = 0.825, and a direct part of zero still leaves 0.455.
                        const double transmission = direct + (0.91 - direct) * 0.5;
                        double factor = 0.0;
                        if (cloud) {
                            // With a cloud property the reduction is linear in the cover: full
                            // cover leaves a factor of 0.415.
                            factor = 1.0 - 0.585 * cloud->Field(i, j);
                        } else {
                            const double c = s.ClimatologicCloudCover;
                            // The drawn cover uses a quadratic law below 0.9 and the linear one
                            // from there on. A cover of 0.8 gives 1 - 0.65 x 0.64 = 0.584.
                            factor = c < 0.9 ? 1.0 - 0.65 * c * c : 1.0 - 0.585 * c;
                        }
                        // An overhead sun at distance 1 under a clear sky gives 1367 x 0.825 x
                        // 0.94, about 1060.
                        Field(i, j) = static_cast<float>(top * transmission * factor * 0.94);
                    });
    latitude.GiveBack();
}

void SurfaceReflection(SurfaceObject& s, Array2D<float>& Field) {
    const float kept = 1.0f - s.Albedo;
    OverWaterPoints(s, {"SurfaceReflection - ModuleSurface - ERR01", true},
                    {"SurfaceReflection - ModuleSurface - ERR02.", true},
                    [&](int i, int j) { Field(i, j) = kept * Field(i, j); });
}

// ---------------------------------------------------------------------------
// Long-wave radiation, sensible and latent heat.

void CalcInfraredRadiation(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view routine = "CalcInfraredRadiation";
    const SurfaceProperty& humidity = Input(s, RelativeHumidity_, routine, "ERR01", &p);
    const SurfaceProperty& cloud = Input(s, CloudCover_, routine, "ERR02", &p);
    const Array2D<float>& water = WaterTemperatureOf(s, routine, "ERR04");
    const std::string take = Text(routine, "ERR03"), release = Text(routine, "ERR05");
    OverWaterPoints(s, {take}, {release}, [&](int i, int j) {
        const float q = humidity.Field(i, j) / 1000.0f;
        const float r = q / (1.0f - q);
        const float e = 1018.3f * r / (r + 0.61f);
        const float emission = 0.39f - 0.05f * std::sqrt(e);
        const float c = cloud.Field(i, j);
        // The cover acts through its square: half cover gives 0.85, full cover 0.4.
        const float clouds = 1.0f - 0.6f * c * c;
        // The fourth power needs an absolute temperature, so the Celsius value is shifted to
        // kelvin first.
        const float t = water(i, j) + 273.15f;
        // The minus sign marks heat leaving the water, the same convention as in CalcSensibleHeat
        // and CalcLatentHeat.
        p.Field(i, j) = -(emission * 5.5839649e-8f * clouds * (t * t * t * t));
    });
}

void CalcSensibleHeat(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view routine = "CalcSensibleHeat";
    const SurfaceProperty& wind = Input(s, WindVelocity_, routine, "ERR01", &p);
    const SurfaceProperty& air = Input(s, AirTemperature_, routine, "ERR03", &p);
    const Array2D<float>& water = WaterTemperatureOf(s, routine, "ERR05");
    const std::string take = Text(routine, "ERR00"), release = Text(routine, "ERR04");
    OverWaterPoints(s, {take}, {release}, [&](int i, int j) {
        const float u = wind.FieldX(i, j), v = wind.FieldY(i, j);
        // The formula needs the squared speed, so no square root is taken.
        const float w2 = u * u + v * v;
        // Negative when the water is warmer than the air. The constant 19 keeps an exchange going
        // in calm weather: no wind, water at 20 and air at 15 degrees give -(19 x 0.47 x 5) =
        // -44.65.
        p.Field(i, j) = -((0.95f * w2 + 19.0f) * 0.47f * (water(i, j) - air.Field(i, j)));
    });
}

namespace {

// Saturation vapour pressure for a temperature in Celsius. The second constant is 1 / 273.15, so
// the exponent vanishes at 0 degrees and the result is 4.579; at 20 degrees it is about 17.7.
float SaturationPressure(float t) {
    return 4.579f * std::exp(5417.1181640625f * (0.0036609922535717487f - 1.0f / (t + 273.15f)));
}

}  // namespace

void CalcLatentHeat(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view routine = "CalcLatentHeat";
    const SurfaceProperty& wind = Input(s, WindVelocity_, routine, "ERR01", &p);
    const SurfaceProperty& air = Input(s, AirTemperature_, routine, "ERR03", &p);
    const SurfaceProperty& humidity = Input(s, RelativeHumidity_, routine, "ERR04", &p);
    const Array2D<float>& water = WaterTemperatureOf(s, routine, "ERR05");
    const std::string take = Text(routine, "ERR00"), release = Text(routine, "ERR06");
    OverWaterPoints(s, {take}, {release}, [&](int i, int j) {
        const float u = wind.FieldX(i, j), v = wind.FieldY(i, j);
        // The same wind function as in CalcSensibleHeat, here without the factor 0.47.
        const float f = 0.95f * (u * u + v * v) + 19.0f;
        const float ea = SaturationPressure(air.Field(i, j)) * humidity.Field(i, j);
        // Negative when the vapour pressure at the water surface exceeds that of the air, that is,
        // when water evaporates.
        const float q = -(SaturationPressure(water(i, j)) - ea) * f;
        // A positive value would mean condensation and is cut to zero, so the latent heat computed
        // here only takes heat from the water. ModifyEvaporation relies on the sign it gets from
        // here.
        p.Field(i, j) = q > 0.0f ? 0.0f : q;
    });
}

// ---------------------------------------------------------------------------
// Wind.

void ComputeWindVelocity(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view routine = "ComputeWindVelocity";
    const SurfaceProperty& modulus = Input(s, WindModulus_, routine, "ERR01", &p);
    const SurfaceProperty& angle = Input(s, WindAngle_, routine, "ERR02", &p);
    // Land keeps the fill value that constant modulus and angle hold there.
    OverWaterPoints(s, {"ComputeWindVelocity - ModuleSurface - ERR03"}, {"ComputeWindVelocity - ModuleSurface - ERR04"},
                    [&](int i, int j) {
                        // The angle is in degrees, counted from the X axis towards the Y axis. A
                        // modulus of 10 at 90 degrees gives X close to 0 and Y = 10.
                        const double radians = angle.Field(i, j) * Pi / 180.0;
                        p.FieldX(i, j) = static_cast<float>(modulus.Field(i, j) * std::cos(radians));
                        p.FieldY(i, j) = static_cast<float>(modulus.Field(i, j) * std::sin(radians));
                    });
}

// Quadratic drag law. Each component is multiplied by the full speed rather than squared, so the
// stress keeps the direction and signs of the wind.
void ComputeTauWind(SurfaceObject& s, SurfaceProperty& p) {
    const SurfaceProperty& wind = Input(s, WindVelocity_, "ComputeTauWind", "ERR01", &p);
    OverWaterPoints(s, {"ComputeTauWind - ModuleSurface - ERR00"}, {"ComputeTauWind - ModuleSurface - ERR07.", true},
                    [&](int i, int j) {
                        const float u = wind.FieldX(i, j), v = wind.FieldY(i, j);
                        const float w = std::sqrt(u * u + v * v);
                        // The default coefficient, which holds for speeds outside 10 to 26 when no
                        // coefficient is prescribed.
                        float cd = 0.00114f;
                        // A prescribed coefficient goes before the speed law and applies at every
                        // speed.
                        if (s.DefineCDWind)
                            cd = s.CDWind;
                        else if (w >= 10.0f && w <= 26.0f)
                            cd = 0.00044f + 6.3e-05f * w;
                        // For a wind of 20 along X the coefficient is 0.00044 + 0.00126 = 0.0017,
                        // and the stress is 0.0017 x 20 x 20 x 1.2 = 0.816.
                        p.FieldX(i, j) = cd * u * w * 1.2f;
                        p.FieldY(i, j) = cd * v * w * 1.2f;
                    });
}

void ComputeTKEWind(SurfaceObject& s, SurfaceProperty& p) {
    const SurfaceProperty& wind = Input(s, WindVelocity_, "ComputeTKEWind", "ERR01", &p);
    OverWaterPoints(s, {"ComputeTKEWind - ModuleSurface - ERR00"}, {"ComputeTKEWind - ModuleSurface - ERR03."},
                    [&](int i, int j) {
                        const float u = wind.FieldX(i, j), v = wind.FieldY(i, j);
                        const float w = std::sqrt(u * u + v * v);
                        // Grows with the cube of the speed: a wind of 10 gives 7.56e-4, and
                        // doubling it gives eight times as much.
                        p.Field(i, j) = w * w * w * 7.56e-7f;
                    });
}

void OxygenFlux(SurfaceObject& s, SurfaceProperty& p) {
    const SurfaceProperty& wind = Input(s, WindVelocity_, "OxygenFlux", "ERR02", &p);
    const Array2D<float>& water = WaterTemperatureOf(s, "OxygenFlux", "ERR05");
    OverWaterPoints(s, {"OxygenFlux - ModuleSurface - ERR03"}, {"OxygenFlux - ModuleSurface - ERR04x"},
                    [&](int i, int j) {
                        const float u = wind.FieldX(i, j), v = wind.FieldY(i, j);
                        const float w = std::sqrt(u * u + v * v);
                        // The linear and quadratic laws nearly meet at the limit: at 3.5 they give
                        // 0.7 and about 0.698.
                        float k = w <= 3.5f ? 0.2f * w : 0.057f * w * w;
                        // The floor keeps a transfer in weak wind: speeds below 3 end at 0.6.
                        if (k <= 0.6f) k = 0.6f;
                        // The temperature factor is 1 at 20 degrees and rises by 2.4 percent per
                        // degree. The division by 86400 turns a rate per day into one per second.
                        p.Field(i, j) = k * std::pow(1.024f, water(i, j) - 20.0f) / 86400.0f;
                    });
}

void ModifyWindStressModule(SurfaceObject& s, const ModuleTime::DateTime& Time) {
    // Input brings the stress up to date first, so the modulus is taken from current components.
    const SurfaceProperty& stress = Input(s, WindStress_, "ModifyWindStressModule", "ERR02");
    OverWaterPoints(s, {"ModifyWindStressModule - ModuleSurface - ERR01"},
                    {"ModifyWindStressModule - ModuleSurface - ERR03"}, [&](int i, int j) {
                        const float x = stress.FieldX(i, j), y = stress.FieldY(i, j);
                        s.WindStressModule(i, j) = std::sqrt(x * x + y * y);
                    });
    // ConstructWindShearVelocity compares this time with the current one to decide whether the
    // modulus needs a refresh.
    s.WindStressModuleTime = Time;
}

// Reads the stress modulus as it stands and does not refresh it, so the caller has to do that
// first. Density must be positive; a stress of 0.1 with density 1000 gives 0.01.
void ModifyWindShearVelocity(SurfaceObject& s, const ModuleTime::DateTime& Time, float Density) {
    OverWaterPoints(s, {"ModifyWindShearVelocity - ModuleSurface - ERR01"},
                    {"ModifyWindShearVelocity - ModuleSurface - ERR02"}, [&](int i, int j) {
                        s.WindShearVelocity(i, j) = std::sqrt(s.WindStressModule(i, j) / Density);
                    });
    s.WindShearVelocityTime = Time;
}

namespace {

// The wind-stress property brought up to date, or none.
SurfaceProperty* WindStressProperty(SurfaceObject& s) {
    int stat = UNDEFINED_ERR_;
    // The status is dropped on purpose: unlike Input, this lookup treats a missing property as a
    // normal answer, and the callers test the pointer.
    return FindProperty(s, WindStress_, stat);
}

}  // namespace

void ConstructWindStressModule(SurfaceObject& s) {
    s.WindStressModuleOn = true;
    s.WindStressModuleKind = TimeConstant;
    SurfaceProperty* p = WindStressProperty(s);
    if (!p) {
        // Without a wind stress there is nothing to derive from, so the modulus is switched off
        // and its array is not allocated.
        s.WindStressModuleOn = false;
        return;
    }
    // The modulus varies in time only if the stress it comes from does.
    if (p->TimeType == TimeVariable) s.WindStressModuleKind = TimeVariable;
    // ModifyWindStressModule writes water points only, so the fill value given here is what land
    // cells keep.
    AllocateOrStop(s.WindStressModule, Bounds2D(s), NullReal, ReportStop("ConstructWindStressModule", "ERR01"));
    ModifyWindStressModule(s, s.CurrentTime);
    s.WindStressModuleTime = s.CurrentTime;
}

void ConstructWindShearVelocity(SurfaceObject& s, float Density) {
    s.WindShearVelocityOn = true;
    s.WindShearVelocityKind = TimeConstant;
    SurfaceProperty* p = WindStressProperty(s);
    if (!p) {
        s.WindShearVelocityOn = false;
        return;
    }
    if (p->TimeType == TimeVariable) s.WindShearVelocityKind = TimeVariable;
    AllocateOrStop(s.WindShearVelocity, Bounds2D(s), NullReal, ReportStop("ConstructWindShearVelocity", "ERR01"));
    // The shear velocity is derived from the modulus, so an older modulus is renewed first. Its
    // array must already be allocated, which ConstructWindStressModule does.
    if (s.CurrentTime > s.WindStressModuleTime) ModifyWindStressModule(s, s.CurrentTime);
    ModifyWindShearVelocity(s, s.CurrentTime, Density);
    s.WindShearVelocityTime = s.CurrentTime;
}

// ---------------------------------------------------------------------------
// Water-volume fluxes.

namespace {

// The cell widths of the horizontal grid, lent for one refresh.
class CellWidths {
public:
    // Fetches both widths in one call. They go into plain views first and are handed to the lent
    // views only after the status has been checked.
    CellWidths(SurfaceObject& s, std::string_view take, std::string_view release)
        : x_(HeaderOf(s.ObjHorizontalGrid), GiveBack(s, release)),
          y_(HeaderOf(s.ObjHorizontalGrid), GiveBack(s, release)) {
        namespace HG = ModuleHorizontalGrid;
        HG::View2D wx, wy;
        int stat = UNDEFINED_ERR_;
        HG::GetHorizontalGrid(s.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &wx, nullptr, nullptr,
                              &wy, &stat);
        if (stat != SUCCESS_) Stop(take);
        x_.Take([&](HG::View2D& v) { v = wx; });
        y_.Take([&](HG::View2D& v) { v = wy; });
    }
    float Area(int i, int j) const { return (*x_)(i, j) * (*y_)(i, j); }
    const ModuleHorizontalGrid::View2D& X() const { return *x_; }
    const ModuleHorizontalGrid::View2D& Y() const { return *y_; }
    // Returns both views to the grid. The users of this class call it as their last step, once no
    // cell width is needed any more.
    void Release() {
        x_.GiveBack();
        y_.GiveBack();
    }

private:
    // The returned function keeps a reference to the object and a view of the text, so both must
    // outlive it. The callers pass string literals.
    static std::function<void(ModuleHorizontalGrid::View2D&)> GiveBack(SurfaceObject& s, std::string_view release) {
        return [&s, release](ModuleHorizontalGrid::View2D& view) {
            int stat = UNDEFINED_ERR_;
            ModuleHorizontalGrid::UngetHorizontalGrid(s.ObjHorizontalGrid, view, &stat);
            if (stat != SUCCESS_) Stop(release);
        };
    }
    LentView<ModuleHorizontalGrid::View2D> x_, y_;
};

// The factor of a depth rate to m3/s per unit of cell area and depth; none
// for "m3/s"; an unknown text writes the lines and stops with the text given.
std::optional<float> UnitFactor(const SurfaceProperty& p, std::string_view invalid, std::string_view failure) {
    const std::string units = Trim(p.Units);
    // The values are already a volume flux, so no factor means that the field is left as it is.
    if (units == "m3/s") return std::nullopt;
    // This is 1 / 86400, from a day to a second.
    if (units == "mm/day") return 1.1574074e-05f;
    // This is 1 / 2628000, the seconds in a twelfth of a 365-day year.
    if (units == "mm/month") return 3.8051752e-07f;
    // ModifyIrrigation passes an empty text and so gets only the line with the accepted units.
    if (!invalid.empty()) WriteLine(invalid);
    WriteLine("Use m3/s, mm/day or mm/month");
    Stop(failure);
}

// Field = width1 x width2 x factor x Field / 1000 over WorkSize; a cell that
// holds the fill value (land of a constant) keeps it.
void ConvertDepthRate(SurfaceObject& s, SurfaceProperty& p, const CellWidths& widths, float factor) {
    // A cell of 100 by 100 with 8.64 mm/day gives 10000 x 1.1574074e-05 x 8.64 / 1000 = 0.001
    // m3/s. The division by 1000 turns millimetres into metres.
    const Size3D& w = s.WorkSize;
    const auto& x = widths.X();
    const auto& y = widths.Y();
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (p.Field(i, j) != NullReal) p.Field(i, j) = x(i, j) * y(i, j) * factor * p.Field(i, j) / 1000.0f;
}

// The refresh of a depth-rate property from its file and its conversion;
// values that no refresh renews are converted once.
void DepthRateProperty(SurfaceObject& s, SurfaceProperty& p, const CellWidths& widths, bool europeanCentre,
                       std::string_view invalid, std::string_view failure) {
    bool fresh = false;
    if (p.MainSource == SourceFile) {
        // ModifyIrrigation passes false here, so its property is not read from this format.
        if (europeanCentre && p.FileFormat == FormatEUCenter) {
            UpdateFromEuropeanCentre(s, p);
            fresh = true;
        } else if (p.FileFormat == FormatASCIIColumn) {
            ModifyASCIIColumn(s, p);
            fresh = true;
        }
    }
    // Without this return a constant would be multiplied by the cell area again at each refresh.
    if (!fresh && p.Transformed) return;
    // Set for m3/s as well, so a constant in that unit also leaves early on later calls.
    p.Transformed = true;
    if (const std::optional<float> factor = UnitFactor(p, invalid, failure))
        ConvertDepthRate(s, p, widths, *factor);
}

}  // namespace

void ModifyPrecipitation(SurfaceObject& s, SurfaceProperty& p) {
    CellWidths widths(s, "ModifyPrecipitation - ModuleSurface - ERR01", "ModifyPrecipitation - ModuleSurface - ERR03");
    DepthRateProperty(s, p, widths, true, "Invalid Precipitation Units", "ModifyPrecipitation - ModuleSurface - ERR04");
    widths.Release();
}

void ModifyEvaporation(SurfaceObject& s, SurfaceProperty& p) {
    CellWidths widths(s, "ModifyEvaporation - ModuleSurface - ERR01", "ModifyEvaporation - ModuleSurface - ERR03");
    SurfaceProperty* latent = nullptr;
    // Looking up the latent heat may compute it, and CalcLatentHeat stops without a water
    // temperature. The lookup is therefore made only once one has been handed in.
    if (s.WaterTemperature.Allocated()) {
        int stat = UNDEFINED_ERR_;
        latent = FindProperty(s, LatentHeat_, stat);
        if (latent) RequireDimension(*latent, 1);
    }
    if (latent) {
        // The latent heat is computed at water points only.
        OverWaterPoints(s, {"ModifyEvaporation - ModuleSurface - ERR05"}, {"ModifyEvaporation - ModuleSurface - ERR06"},
                        [&](int i, int j) {
                            // Heat divided by 2.5e6 gives a mass rate, and by 1000 a depth rate. A
                            // latent heat of -250 over an area of 10000 gives -1e-4, then -1e-7,
                            // then -0.001 m3/s. The sign stays, so evaporation lowers the sum in
                            // ModifySurfaceWaterFlux.
                            p.Field(i, j) = (latent->Field(i, j) / 2.5e6f) / 1000.0f * widths.Area(i, j);
                        });
    } else {
        // Chooses only the error code: a water temperature without latent heat is reported
        // differently from no water temperature at all.
        const bool noLatent = s.WaterTemperature.Allocated();
        DepthRateProperty(s, p, widths, true, "Invalid Evaporation Units",
                          noLatent ? "ModifyEvaporation - ModuleSurface - ERR02"
                                   : "ModifyEvaporation - ModuleSurface - ERR04");
    }
    widths.Release();
}

void ModifyIrrigation(SurfaceObject& s, SurfaceProperty& p) {
    CellWidths widths(s, "ModifyIrrigation - ModuleSurface - ERR01", "ModifyIrrigation - ModuleSurface - ERR03");
    DepthRateProperty(s, p, widths, false, "", "ModifyIrrigation - ModuleSurface - ERR04");
    widths.Release();
}

// The sum at the water points; land keeps the fill value the three hold there.
void ModifySurfaceWaterFlux(SurfaceObject& s, SurfaceProperty& p) {
    const Failure take{"ModifySurfaceWaterFlux - ModuleSurface - ERR01"};
    const Failure release{"ModifySurfaceWaterFlux - ModuleSurface - ERR02"};
    // The sum below adds to the field, so it has to restart from zero or the previous flux would
    // be counted again.
    OverWaterPoints(s, take, release, [&](int i, int j) { p.Field(i, j) = 0.0f; });
    for (int id : {Evaporation_, Precipitation_, Irrigation_}) {
        int stat = UNDEFINED_ERR_;
        const SurfaceProperty* q = FindProperty(s, id, stat);
        // The three parts are optional; an absent one adds nothing.
        if (!q) continue;
        OverWaterPoints(s, take, release, [&](int i, int j) { p.Field(i, j) += q->Field(i, j); });
    }
}

}  // namespace ModuleSurface

// ModuleWaterProperties: the derived fields of the instance set up at its
// construction: density, suspended matter, top radiation with its extinction
// options, and the specific heat of water.
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Instance.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Map.h"
#include "platform/ReadContext.h"
#include "time/TimeSerie.h"
#include "waterproperties/WaterPropertiesProcesses.h"

#include <array>
#include <cmath>
#include <string>

namespace ModuleWaterProperties {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

// Sets up the instance fields that follow from the property list as a whole: density, suspended
// matter, top radiation and specific heat. Tables of option rows hold the keyword, default, check
// and stop of each setting; ReadOptions fills a small struct from them, and the values are then
// copied into the instance. The first three steps finish with a first computation through their
// Modify function where the needed properties exist. They need the property list and the open data
// file, and suspended matter has to be set up before radiation, which tests SPMOn.
constexpr std::string_view Client = "ModuleWaterProperties";
// These three are property numbers, matched against IDNumber or given to Search_Property.
constexpr int Temperature = 1;
constexpr int Salinity = 2;
constexpr int Phytoplankton = 3;
// An extinction type, not a property number: with it the extinction is taken from a time series
// file. Short wave and long wave can choose it independently.
constexpr int ExtinctionFromFile = 6;

std::string DensityText(std::string_view id) {
    return std::string("ConstructDensity; ModuleWaterProperties. ERR").append(id).append(".");
}
// Only builds the stop, so that it can be stored in an option row and raised later if needed;
// StopDensity raises it at once.
OptionStop DensityStop(int type, std::string_view id) { return OptionStop::Report(type, DensityText(id)); }
void StopDensity(int type, std::string_view id) { Raise(DensityStop(type, id)); }
std::string RadiationText(std::string_view id) {
    return std::string("ConstructTopRadiation; ModuleWaterProperties. ERR").append(id).append(".");
}
OptionStop RadiationStop(std::string_view id) { return OptionStop::Plain(RadiationText(id)); }

// An absent property is an ordinary answer here, not an error, so the search status is turned into
// a plain yes or no.
bool HasProperty(WaterPropertiesHandle w, int id) {
    WaterProperty* p = nullptr;
    int stat = 0;
    Search_Property(w, p, std::nullopt, id, &stat);
    return stat == SUCCESS_ && p;
}

// The zeros are only starting values; the defaults of the keywords stand in the rows below.
struct DensityOptions {
    float ReferenceDensity = 0.0f;
    int DensityMethod = 0;
};
// Without keywords the result is a density of 1026 and method 2. A reference density of 0 is read
// but then refused with 01a, and a method of 4 with 02.
const OptionRow<DensityOptions> kDensityRows[] = {
    {.Keyword = "REFERENCE_DENSITY",
     .Field = Into(&DensityOptions::ReferenceDensity, 1026.0f),
     .BadStatus = DensityStop(ED::KEYWORD, "01"),
     // The baroclinic force and the buoyancy divide by it.
     .Valid = [](const DensityOptions& o) { return o.ReferenceDensity > 0.0f; },
     .Invalid = DensityStop(ED::KEYWORD, "01a"),
     .Accepted = "more than 0 kg/m3"},
    {.Keyword = "DENSITY_METHOD",
     .Field = Into(&DensityOptions::DensityMethod, 2),
     .BadStatus = DensityStop(ED::KEYWORD, "02"),
     // Another code would leave the density at the reference density unsaid.
     .Valid = [](const DensityOptions& o) { return o.DensityMethod >= 1 && o.DensityMethod <= 3; },
     .Invalid = DensityStop(ED::KEYWORD, "02"),
     .Accepted = "1, 2 or 3"},
};

struct RadiationOptions {
    int LWExtinctionType = 0;
    float LWExtinctionCoef = 0.0f;
    float LWPercentage = 0.0f;
    int SWExtinctionType = 0;
    float SWExtinctionCoef = 0.0f;
    float SWPercentage = 0.0f;
};
// Read before the short-wave rows, because SW_EXTINCTION_TYPE must first be checked against the
// properties present. Both tables fill the same struct.
const OptionRow<RadiationOptions> kRadiationRows[] = {
    {.Keyword = "LW_EXTINCTION_TYPE", .Field = Into(&RadiationOptions::LWExtinctionType, 1),
     .BadStatus = RadiationStop("01")},
    // Below 0 the light would grow with depth.
    {.Keyword = "LW_EXTINCTION_COEF", .Field = Into(&RadiationOptions::LWExtinctionCoef, 1.0f / 3.0f),
     .BadStatus = RadiationStop("02"), .Valid = [](const RadiationOptions& o) { return o.LWExtinctionCoef >= 0.0f; },
     .Invalid = RadiationStop("02a"), .Accepted = "an extinction coefficient of 0 1/m or more"},
    {.Keyword = "LW_PERCENTAGE", .Field = Into(&RadiationOptions::LWPercentage, 0.4f),
     .BadStatus = RadiationStop("03")},
    {.Keyword = "SW_EXTINCTION_TYPE", .Field = Into(&RadiationOptions::SWExtinctionType, 1),
     .BadStatus = RadiationStop("04")},
};
const OptionRow<RadiationOptions> kShortWaveRows[] = {
    {.Keyword = "SW_EXTINCTION_COEF", .Field = Into(&RadiationOptions::SWExtinctionCoef, 0.05f),
     .BadStatus = RadiationStop("05"), .Valid = [](const RadiationOptions& o) { return o.SWExtinctionCoef >= 0.0f; },
     .Invalid = RadiationStop("05a"), .Accepted = "an extinction coefficient of 0 1/m or more"},
    {.Keyword = "SW_PERCENTAGE", .Field = Into(&RadiationOptions::SWPercentage, 0.6f),
     .BadStatus = RadiationStop("06")},
};

// SWType and LWType are not read from the file. The caller copies them in beforehand so that the
// When conditions of the rows can test them.
struct ExtinctionFileOptions {
    std::string File;
    int SWColumn = 0;
    int LWColumn = 0;
    int SWType = 0;
    int LWType = 0;
};
// Asked for as soon as either type is 6, and then required: leaving it out stops with 04d.
// Otherwise the row is passed over.
const OptionRow<ExtinctionFileOptions> kExtinctionFileRows[] = {
    {.Keyword = "SW_LW_EXTINCTION_FILE", .Field = IntoText(&ExtinctionFileOptions::File, TextWidth),
     .When = [](const ExtinctionFileOptions& o) { return o.SWType == ExtinctionFromFile || o.LWType == ExtinctionFromFile; },
     .BadStatus = RadiationStop("04c"), .Missing = RadiationStop("04d")},
};
// Each column is required only for its own type. With short-wave type 6 and long-wave type 1, only
// SW_EXTINCTION_COLUMN has to be given.
const OptionRow<ExtinctionFileOptions> kExtinctionColumnRows[] = {
    {.Keyword = "SW_EXTINCTION_COLUMN", .Field = Into(&ExtinctionFileOptions::SWColumn),
     .When = [](const ExtinctionFileOptions& o) { return o.SWType == ExtinctionFromFile; },
     .BadStatus = RadiationStop("05c"), .Missing = RadiationStop("05d")},
    {.Keyword = "LW_EXTINCTION_COLUMN", .Field = Into(&ExtinctionFileOptions::LWColumn),
     .When = [](const ExtinctionFileOptions& o) { return o.LWType == ExtinctionFromFile; },
     .BadStatus = RadiationStop("06c"), .Missing = RadiationStop("06d")},
};

}  // namespace

// Tests in whole percent first and by tolerance second. In single precision 0.6 and 0.4 truncate
// to 60 and 40 and pass at once. 0.7 is stored slightly below its value and truncates to 69, which
// with 30 makes 99, so that pair passes by the second test.
bool PercentagesAddUp(float SWPercentage, float LWPercentage) {
    const double sw = static_cast<double>(SWPercentage);
    const double lw = static_cast<double>(LWPercentage);
    // Truncation drops the part below one percent, so 0.605 and 0.409 count as 60 and 40 and are
    // accepted by the first test.
    const auto whole = [](double fraction) { return static_cast<long long>(std::trunc(fraction * 100.0)); };
    if (whole(sw) + whole(lw) == 100) return true;
    // Pairs whose truncated percentages lose a unit still add up to one.
    return std::abs(1.0 - (sw + lw)) <= 0.001;
}

void ConstructDensity(WaterPropertiesHandle& WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    DensityOptions options;
    ReadOptions(w.ObjEnterData, options, kDensityRows, {.Client = Client});
    w.ReferenceDensity = options.ReferenceDensity;
    w.DensityMethod = options.DensityMethod;

    // A first density that stops gives the water points back as well.
    LentView<ModuleMap::MapView> waterPoints(HeaderOf(w.ObjMap), [&w](ModuleMap::MapView& view) {
        int stat = 0;
        ModuleMap::UngetMap3D(w.ObjMap, view, &stat);
        if (stat != SUCCESS_) StopDensity(ED::INTERNAL, "05");
    });
    waterPoints.Take([&w](ModuleMap::MapView& view) {
        int stat = 0;
        ModuleMap::GetWaterPoints3D(w.ObjMap, view, &stat);
        if (stat != SUCCESS_) StopDensity(ED::INTERNAL, "03");
    });

    const Bounds<3> b = BoundsOf(w.Size);
    // The whole field starts at the reference density and the loop then blanks the cells that are
    // not water. Water cells keep the reference value unless ModifyDensity replaces it below.
    AllocateOrStop(w.Density, b, w.ReferenceDensity, DensityStop(ED::OUT_OF_MEM, "04"));
    for (int k = w.Size.KLB; k <= w.Size.KUB; ++k)
        for (int j = w.Size.JLB; j <= w.Size.JUB; ++j)
            for (int i = w.Size.ILB; i <= w.Size.IUB; ++i)
                if ((*waterPoints)(i, j, k) != 1) w.Density(i, j, k) = NullReal;

    w.DensityVariable = false;
    int stat = 0;
    WaterProperty* salinity = nullptr;
    WaterProperty* temperature = nullptr;
    Search_Property(WaterPropertiesID, salinity, std::nullopt, Salinity, &stat);
    // The decision rests on the pointers, which start null, so a missing property is no error.
    // Temperature is looked up only when there is salinity, and the first density is computed only
    // when both exist.
    if (salinity) {
        if (salinity->Variable) w.DensityVariable = true;
        Search_Property(WaterPropertiesID, temperature, std::nullopt, Temperature, &stat);
        if (temperature) {
            if (temperature->Variable) w.DensityVariable = true;
            // Cleared before the call so that no earlier computation time stands in the instance
            // when the first density is made.
            ModuleTime::NullTime(w.LastDensityCompute);
            ModifyDensity(WaterPropertiesID, w.ActualTime);
        }
    }
    // Has to come after the lookups, as it overrides what they set. With a single layer the first
    // density computed above stays in the field and is not marked as variable.
    if (w.WorkSize.KUB == 1) w.DensityVariable = false;

    waterPoints.GiveBack();
}

void ConstructSPM(WaterPropertiesHandle& WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    w.SPMOn = false;
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if (p->SPM) w.SPMOn = true;
    // Without such a property the field stays unallocated, and ConstructTopRadiation refuses the
    // extinction types that depend on it.
    if (!w.SPMOn) return;
    AllocateOrStop(w.SPMField, BoundsOf(w.Size), NullReal, OptionStop::Plain("ConstructSPM - ModuleWaterProperties"));
    w.LastSPMCompute = w.ActualTime;
    ModifySPM(WaterPropertiesID, true);
}

void ConstructTopRadiation(WaterPropertiesHandle& WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    // Radiation is needed in two cases: a temperature with surface fluxes, or phytoplankton
    // handled by the WQM model. In any other run the function returns early, with no radiation
    // keyword read and no field allocated.
    w.RadiationOn = false;
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if ((p->ID.IDNumber == Temperature && p->SurfaceFluxes) ||
            (p->ID.IDNumber == Phytoplankton && CutPad(p->SinksSources, TextWidth) == CutPad("WQM", TextWidth)))
            w.RadiationOn = true;
    if (!w.RadiationOn) return;

    const Bounds<3> b = BoundsOf(w.Size);
    const OptionStop noMemory = OptionStop::Plain("ConstructTopRadiation - ModuleWaterProperties");
    // The extinction is filled by the first computation; it starts undefined.
    AllocateOrStop({AllocationRow(w.ShortWaveRadiation, b, NullReal, noMemory),
                    AllocationRow(w.ShortWaveExtinction, b, NullReal, noMemory),
                    AllocationRow(w.LongWaveRadiation, b, NullReal, noMemory)});

    RadiationOptions options;
    ReadOptions(w.ObjEnterData, options, kRadiationRows, {.Client = Client});
    w.LWExtinctionType = options.LWExtinctionType;
    w.LWExtinctionCoef = options.LWExtinctionCoef;
    w.LWPercentage = options.LWPercentage;
    // Held in a local until the two checks below have passed, and only then stored in the
    // instance.
    const int swType = options.SWExtinctionType;
    // The extinction of a type taken from a property needs that property.
    const std::string dataFile = Trim(w.DataFile);
    // Type 5 combines both sources and has to pass this check and the next one; type 2 needs only
    // the phytoplankton and type 3 only the suspended matter.
    if ((swType == 2 || swType == 5) && !HasProperty(WaterPropertiesID, Phytoplankton)) {
        platform::NoteSubject({.Keyword = "SW_EXTINCTION_TYPE",
                               .File = dataFile,
                               .Why = "types 2 and 5 take the extinction from the phytoplankton: a property block "
                                      "NAME : phytoplankton is needed"});
        Raise(RadiationStop("04a"));
    }
    if ((swType == 3 || swType == 5) && !w.SPMOn) {
        platform::NoteSubject({.Keyword = "SW_EXTINCTION_TYPE",
                               .File = dataFile,
                               .Why = "types 3 and 5 take the extinction from the suspended matter: a property "
                                      "with SPM : 1 is needed"});
        Raise(RadiationStop("04b"));
    }
    w.SWExtinctionType = swType;

    // Goes on with the same struct, so the long-wave values read before stay in it. The
    // percentages can be compared only after this read.
    ReadOptions(w.ObjEnterData, options, kShortWaveRows, {.Client = Client});
    w.SWExtinctionCoef = options.SWExtinctionCoef;
    w.SWPercentage = options.SWPercentage;
    if (!PercentagesAddUp(w.SWPercentage, w.LWPercentage)) {
        platform::NoteSubject({.Keyword = "SW_PERCENTAGE",
                               .File = dataFile,
                               .Why = "the short-wave and the long-wave parts share the radiation: SW_PERCENTAGE and "
                                      "LW_PERCENTAGE add up to 1, by default 0.6 and 0.4",
                               .With = "LW_PERCENTAGE",
                               .WithFile = dataFile});
        Raise(RadiationStop("07"));
    }

    ExtinctionFileOptions file;
    // The types must be copied in before the rows are read, or the zeros in the struct would make
    // the conditions false and the file keywords would be skipped.
    file.SWType = w.SWExtinctionType;
    file.LWType = w.LWExtinctionType;
    ReadOptions(w.ObjEnterData, file, kExtinctionFileRows, {.Client = Client});
    if (file.SWType == ExtinctionFromFile || file.LWType == ExtinctionFromFile) {
        int stat = 0;
        // One file serves both short and long wave, so it is opened once even if both types are 6.
        // DiscardWaterProperties closes the series if a later step stops.
        ModuleTimeSerie::StartTimeSerieInput(w.ExtinctionTimeSerie, w.ObjTime, TrimRight(file.File), std::nullopt,
                                             std::nullopt, &stat);
        if (stat != SUCCESS_) Raise(RadiationStop("04e"));
    }
    ReadOptions(w.ObjEnterData, file, kExtinctionColumnRows, {.Client = Client});
    // A column is stored only for the type that reads from the file; for the other the struct
    // still holds 0, which is not passed on.
    if (file.SWType == ExtinctionFromFile) w.SWExtinctionColumn = file.SWColumn;
    if (file.LWType == ExtinctionFromFile) w.LWExtinctionColumn = file.LWColumn;

    // Placed last because the first computation needs the allocated fields, the checked options
    // and, for type 6, the opened series.
    ModifyTopRadiation(WaterPropertiesID);
}

// One constant for the whole domain, neither read from the data file nor made to depend on
// temperature or salinity.
void ConstructSpecificHeat(WaterPropertiesHandle& WaterPropertiesID) { WaterPropertiesID->SpecificHeat = 4200.0f; }

}  // namespace ModuleWaterProperties

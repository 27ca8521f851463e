// ModuleSurface: the property list read from the "<beginproperty>" blocks of
// the surface data file, each property's settings, and the values of the
// properties constant in time (default, field file or boxes).
#include "surface/SurfaceRecord.h"

#include "foundation/Allocate.h"
#include "foundation/BlockNames.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/GlobalData.h"
#include "foundation/OptionsReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/Statistic.h"
#include "transport/BoxDifRecord.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace ModuleSurface {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

// Builds the linked list of surface properties from the data file: ConstructPropertyList takes one
// block at a time, ConstructProperty fills a record from it, and Add_Property appends that record
// at the tail. The steps within a block depend on one another: the name gives the identifier that
// later branches test, the dimension decides which fields are allocated, and the fields must hold
// their values before the ramp copies them. Properties constant in time get their values here,
// while those variable in time only get the settings of their source. Keywords are read through
// ReadRows from the block last extracted in s.ObjEnterData, so no step may move that reader on. A
// few settings, such as the albedo and the wind drag, are kept on the SurfaceObject and not on the
// property.
constexpr std::string_view Client = "ModuleSurface";

// One row of the name table. Two rows may carry the same ID, so a name leads to one identifier but
// an identifier does not always lead back to one name.
struct NameID {
    std::string_view Name;
    int ID;
};
// The size is written out and must match the rows: with fewer rows the remainder would be empty
// names, and an empty name would then be accepted. The order counts as well, since the searches
// start at the top and take the first match: "air temperature" stands before "nitrate", so it is
// the name SurfacePropertyName gives for the identifier they share.
constexpr std::array<NameID, 26> NameTable{{{"turbulent kinetic energy", TurbulentKineticEnergy_},
                                            {"wind stress", WindStress_},
                                            {"wind velocity", WindVelocity_},
                                            {"sensible heat", SensibleHeat_},
                                            {"latent heat", LatentHeat_},
                                            {"solar radiation", SolarRadiation_},
                                            {"infrared radiation", InfraredRadiation_},
                                            {"precipitation", Precipitation_},
                                            {"O2", O2_},
                                            {"N2", N2_},
                                            {"CO2", CO2_},
                                            {"atmospheric pressure", AtmosphericPressure_},
                                            {"air temperature", AirTemperature_},
                                            {"relative humidity", RelativeHumidity_},
                                            {"wind modulos", WindModulus_},
                                            {"wind angle", WindAngle_},
                                            {"cloud cover", CloudCover_},
                                            {"evaporation", Evaporation_},
                                            {"surface water flux", SurfaceWaterFlux_},
                                            {"non-solar flux", NonSolarFlux_},
                                            {"wave period", WavePeriod_},
                                            {"wave height", WaveHeight_},
                                            {"wind shear velocity", WindShearVelocity_},
                                            {"irrigation", Irrigation_},
                                            {"nitrate", Nitrate_},
                                            {"dissolved arsenic", DissolvedArsenic_}}};

// The names of the table, as a refused name lists them.
constexpr std::array<std::string_view, NameTable.size()> SurfaceNames = [] {
    // Copied from the table at compile time, so that the names shown to the user with a refusal
    // cannot drift from the names accepted.
    std::array<std::string_view, NameTable.size()> names{};
    for (std::size_t n = 0; n < NameTable.size(); ++n) names[n] = NameTable[n].Name;
    return names;
}();

// The names that share an identifier: a list may hold only one of each pair.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> SharedIdentifiers{
    {{"air temperature", "nitrate"}, {"wave height", "dissolved arsenic"}}};

OptionStop Report(std::string_view routine, std::string_view code) { return ReportStop(routine, code); }
// A value of the user's the equations cannot take: a keyword fault.
OptionStop Refused(std::string_view routine, std::string_view code) {
    return OptionStop::Report(ED::KEYWORD, std::string(routine) + " - ModuleSurface - " + std::string(code));
}

// Reads one row inside the block into the options.
template <class S>
void ReadRows(SurfaceObject& s, S& options, std::initializer_list<OptionRow<S>> rows) {
    // The rows live only until the end of the caller's full expression, so the span over them may
    // be used during this call but not kept.
    ReadOptions<S>(s.ObjEnterData, options, std::span<const OptionRow<S>>(rows.begin(), rows.size()),
                   {.Client = Client});
}

// Judges a whole column by the one layer KUB. The callers make sure first that i and j lie in
// WorkSize, as nothing is tested here.
bool IsWater(const ModuleMap::MapView& points, const SurfaceObject& s, int i, int j) {
    return points(i, j, s.WorkSize.KUB) == 1;
}

// The water-point mask of the Map, lent for the span of a step.
class WaterPoints {
public:
    // Takes the mask at once, so that a finished object holds it. The routine and the code are
    // kept as views without a copy and must outlive the object; the callers pass literals or views
    // of them. The same code is reported whether taking the mask or giving it back fails.
    WaterPoints(SurfaceObject& s, std::string_view routine, std::string_view code)
        : s_(s), routine_(routine), code_(code) {
        int stat = UNDEFINED_ERR_;
        ModuleMap::GetWaterPoints3D(s.ObjMap, view_, &stat);
        if (stat != SUCCESS_) Fail(routine_, code_);
        // Set only after the request has succeeded, so that a mask that was not obtained is not
        // given back.
        held_ = true;
    }
    // A destructor is noexcept by default, and an exception out of Release would then terminate
    // the program; noexcept(false) lets the stop pass on to the caller.
    ~WaterPoints() noexcept(false) {
        if (!held_) return;
        // While another exception is on its way, a second one leaving this destructor would end
        // the program. The lock is therefore dropped without the status check that could raise
        // one.
        if (Unwinding()) {
            DropReadLockQuietly(HeaderOf(s_.ObjMap));
            return;
        }
        Release();
    }
    // Called by the users of the mask when they are done with it, so that in the normal flow a
    // failure is raised at that point and not at the end of the scope. A second call does nothing.
    void Release() {
        if (!held_) return;
        // Cleared before the call: if giving the mask back fails and raises, the destructor finds
        // nothing held and does not try again.
        held_ = false;
        int stat = UNDEFINED_ERR_;
        ModuleMap::UngetMap3D(s_.ObjMap, view_, &stat);
        if (stat != SUCCESS_) Fail(routine_, code_);
    }
    const ModuleMap::MapView& operator*() const { return view_; }

private:
    SurfaceObject& s_;
    std::string_view routine_, code_;
    ModuleMap::MapView view_;
    bool held_ = false;
};

// ---------------------------------------------------------------------------
// Identifier.

struct IDOptions {
    std::string Name, Units, Description;
};

// Reads the name first and alone, because it must be known to the table and must not clash with an
// earlier property before the rest is worth reading. The property under construction is not in the
// list yet, so the search for a clash cannot find the property itself.
void Construct_ID(SurfaceObject& s, SurfaceProperty& p) {
    IDOptions o;
    ReadRows<IDOptions>(s, o, {{.Keyword = "NAME", .Field = IntoText(&IDOptions::Name, NameLength),
                                .SearchType = ED::FromBlock,
                                .BadStatus = Report("Construct_ID", "ERR01"),
                                .Missing = Report("Construct_ID", "ERR02")}});
    p.Name = o.Name;
    if (!GetSurfacePropertyIDNumber(p.Name, &p.IDNumber)) {
        WriteEmptyLine();
        WriteLine("The property name is not recognised by the model.");
        ModuleGlobalData::NameRefusedPropertyName("NAME", p.Name, {}, SurfaceNames);
        // The user's name, not the program's fault: a keyword report.
        ED::ReportError(ED::FATAL, ED::KEYWORD, "Construct_ID - ModuleSurface - ERR03");
        Stop("Construct_ID - ModuleSurface - ERR03");
    }
    const std::string name = Trim(p.Name);
    // Works whichever of the two comes second in the data file. With "nitrate" as the new name,
    // the first pair gives "air temperature" as the other one; if that is already in the list the
    // run stops, since a request by identifier could reach only the first of the two.
    for (const auto& [a, b] : SharedIdentifiers) {
        if (name != a && name != b) continue;
        const std::string_view other = name == a ? b : a;
        // Searched by name and not by identifier: the identifier is common to the pair, so it
        // would also match an earlier block of the same name, which ConstructPropertyList reports
        // in its own way.
        if (SearchProperty(s, other, std::nullopt)) {
            WriteEmptyLine();
            WriteLine("Surface properties " + std::string(other) + " and " + name + " cannot be used together.");
            Fail("Construct_ID", "ERR07");
        }
    }
    // UNITS has no default, and its absence is reported with the same code as an unreadable value.
    // A missing DESCRIPTION falls back on the fixed text.
    ReadRows<IDOptions>(s, o, {{.Keyword = "UNITS", .Field = IntoText(&IDOptions::Units, NameLength),
                                .SearchType = ED::FromBlock,
                                .BadStatus = Report("Construct_ID", "ERR04"),
                                .Missing = Report("Construct_ID", "ERR04")},
                               {.Keyword = "DESCRIPTION",
                                .Field = IntoText(&IDOptions::Description, NameLength, "No description available."),
                                .SearchType = ED::FromBlock,
                                .BadStatus = Report("Construct_ID", "ERR06")}});
    p.Units = o.Units;
    p.Description = o.Description;
}

// ---------------------------------------------------------------------------
// Values of properties constant in time.

// The field file: its first value block, one line per cell of WorkSize, i
// slowest.
void ReadFieldFile(SurfaceObject& s, SurfaceProperty& p, const std::string& path) {
    const std::string_view routine = "TimeConstantProperty";
    int stat = UNDEFINED_ERR_;
    // The field file gets a reader of its own, because s.ObjEnterData still stands in the property
    // block and more keywords are read from it afterwards. This second reader is killed before the
    // method ends, which leaves s.ObjEnterDataField free for the next property with a field file.
    ED::ConstructEnterData(path, s.ObjEnterDataField, nullptr, 1, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR14");
    int client = 0, first = 0, last = 0;
    bool block = false;
    stat = UNDEFINED_ERR_;
    ED::ExtractBlockFromBuffer(s.ObjEnterDataField, client, "<ValueBegin>", "<ValueEnd>", block, &first, &last, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR15");
    if (!block) {
        ED::WriteValueBlockMissing(path);
        Fail(routine, "ERR16");
    }
    std::vector<float> values;
    // One element for a scalar and two for a vector: the size of the buffer is also the count of
    // numbers a line has to supply.
    AllocateOrStop(values, static_cast<std::size_t>(p.Dimension), 0.0f,
                   OptionStop::Report(ED::INTERNAL, "TimeConstantProperty - ModuleSurface - ERR17"));
    const Size3D& w = s.WorkSize;
    // One line a cell: one more or less would move every later value.
    const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1, cols = static_cast<long long>(w.JUB) - w.JLB + 1;
    // The number of lines is checked before any value is stored. Rows and columns are long long,
    // so their product does not overflow an int. With ILB to IUB as 1 to 3 and JLB to JUB as 1 to
    // 4, 3 * 4 = 12 lines are expected.
    if (!ED::BlockHoldsValues(s.ObjEnterDataField, "<ValueBegin>", first, last, rows * cols,
                              std::string(p.Dimension == 1 ? "one value" : "the X and Y values of a cell") + " a line for " +
                                  ED::CellCountText(rows, cols) + " of the grid, row after row"))
        Fail(routine, "ERR17");
    int line = first + 1;
    // The nesting of the loops is the file format: j runs fastest, so the second value line
    // belongs to the second column of the first row. Exchanging the loops would put values in the
    // wrong cells without any error, as the number of lines stays the same.
    for (int i = w.ILB; i <= w.IUB; ++i) {
        for (int j = w.JLB; j <= w.JUB; ++j) {
            if (line >= last) Fail(routine, "ERR17");
            const std::string_view text = s.ObjEnterDataField->Line(line++);
            // Both conditions are needed: the line must hold exactly as many words as the property
            // has components, and they must read as numbers. For a scalar, "1.0 2.0" is refused
            // because 2 words are not 1.
            if (ED::CountWords(text) != p.Dimension || !ED::ReadFreeFormat(text, values)) Fail(routine, "ERR17");
            if (p.Dimension == 1) {
                // Overwrites every cell of the work area, land included, so the file decides what
                // land cells hold. Cells outside WorkSize keep the NullReal that
                // TimeConstantProperty put there.
                p.Field(i, j) = values[0];
            } else {
                p.FieldX(i, j) = values[0];
                p.FieldY(i, j) = values[1];
            }
        }
    }
    values.clear();
    stat = UNDEFINED_ERR_;
    ED::Block_Unlock(s.ObjEnterDataField, client, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR18");
    stat = UNDEFINED_ERR_;
    ED::KillEnterData(s.ObjEnterDataField, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR19");
}

// Serves both the field file and the box file, as each takes its path from FILENAME in the
// property block.
struct BoxOptions {
    std::string FileName;
    std::vector<float> Values;
};

// Reads one component's box values and fills its field from the box map.
void FillFromBoxes(SurfaceObject& s, const ModuleBoxDif::Boxes2DView& boxes, int numberOfBoxes,
                   std::string_view keyword, Array2D<float>& field, float defaultValue) {
    const std::string_view routine = "TimeConstantProperty";
    // One element per box. The length also tells GetData how many values to look for, so a list of
    // another length comes back as VALUE_READ_ERR_, and found then holds the count for the
    // message.
    std::vector<float> values(static_cast<std::size_t>(numberOfBoxes), 0.0f);
    int found = 0, stat = UNDEFINED_ERR_;
    ED::GetData(std::span<float>(values), s.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = keyword, .Client = Client}, &stat);
    if (stat == VALUE_READ_ERR_) {
        WriteEmptyLine();
        WriteLine("Error calling GetData.  ");
        WriteLine("Number of box values is incorrect:");
        WriteLine("    BoxesNumber =", numberOfBoxes);
        WriteLine("    BoxesData   =", found);
        Fail(routine, "ERR07");
    }
    if (stat != SUCCESS_) Fail(routine, "ERR08");
    // A successful call may still have found nothing. Without this test the field would be filled
    // with the zeros the vector started with.
    if (found == 0) {
        WriteEmptyLine();
        WriteLine("Error do not have the box Fields.  ");
        Fail(routine, "ERR09");
    }
    const Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const int b = boxes(i, j);
            // Boxes are numbered from 1, so box b takes element b - 1: with the values 5, 8 and 2,
            // box 3 gives 2. Number 0 takes the default value, and a negative number gives
            // NullReal.
            field(i, j) = b > 0 ? values[static_cast<std::size_t>(b - 1)] : b == 0 ? defaultValue : NullReal;
        }
    }
}

// Replaces the default values with one value per box. The box module is started, asked for its map
// and its number of boxes, and killed again within this method, so s.ObjBoxDif is occupied for one
// property at a time. The water mask is still on loan to the caller while this runs.
void ReadBoxes(SurfaceObject& s, SurfaceProperty& p, const ModuleMap::MapView& points) {
    const std::string_view routine = "TimeConstantProperty";
    BoxOptions o;
    ReadRows<BoxOptions>(s, o, {{.Keyword = "FILENAME", .Field = IntoText(&BoxOptions::FileName, NameLength),
                                 .SearchType = ED::FromBlock,
                                 .BadStatus = Report(routine, "ERR01"),
                                 .Missing = Report(routine, "ERR02")}});
    const std::string path = Trim(o.FileName);
    // Refuses a box file that is open already before the box module is started on it, so that the
    // message can name the path.
    if (platform::IsFileOpen(path)) {
        WriteEmptyLine();
        WriteLine("BoxFileName = " + path);
        WriteLine("Already opened.");
        Fail(routine, "ERR03");
    }
    int stat = UNDEFINED_ERR_;
    ModuleBoxDif::StartBoxDif(s.ObjBoxDif, s.ObjBoxDif, s.ObjBathymetry, s.ObjGeometry, s.ObjTime, s.ObjMap,
                              s.ObjHorizontalMap, s.ObjHorizontalGrid, 0.0f, path, std::nullopt, nullptr, nullptr,
                              std::nullopt, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR04");
    ModuleBoxDif::Boxes2DView lent;
    stat = UNDEFINED_ERR_;
    ModuleBoxDif::GetBoxes2D(s.ObjBoxDif, lent, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR05");
    // The lent map is the box module's: the environment box is set on a copy.
    Array2D<int> boxes(lent.GetBounds(), 0);
    const Size3D& w = s.WorkSize;
    // A water cell in no box is turned from a negative number into 0, which FillFromBoxes reads as
    // the default value. A land cell keeps its number: with -1 it ends as NullReal, but inside box
    // 2 it takes the value of box 2 like the water around it.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            boxes(i, j) = (IsWater(points, s, i, j) && lent(i, j) < 0) ? 0 : lent(i, j);
    int number = 0;
    stat = UNDEFINED_ERR_;
    ModuleBoxDif::GetNumberOfBoxes(s.ObjBoxDif, &number, nullptr, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR06");
    const ModuleBoxDif::Boxes2DView map(boxes);
    if (p.Dimension == 1) {
        FillFromBoxes(s, map, number, "BOXESVALUE", p.Field, p.DefaultValue);
    } else {
        FillFromBoxes(s, map, number, "BOXESVALUE_X", p.FieldX, p.DefaultValueX);
        FillFromBoxes(s, map, number, "BOXESVALUE_Y", p.FieldY, p.DefaultValueY);
    }
    stat = UNDEFINED_ERR_;
    // The lent map has to go back before the module that owns it is killed. It is no longer needed
    // by then, since the fields were filled from the copy.
    ModuleBoxDif::UngetBoxDif2D(s.ObjBoxDif, lent, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR11");
    stat = UNDEFINED_ERR_;
    ModuleBoxDif::KillBoxDif(s.ObjBoxDif, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR12");
}

// Fills the fields in two passes. The first covers all of Size and sets the default value on water
// and NullReal elsewhere; the second lets a field file or boxes overwrite the work area. The other
// space types end with the default value. The fields must be allocated and the default values set
// before the call.
void TimeConstantProperty(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view routine = "TimeConstantProperty";
    WaterPoints points(s, routine, "ERR01");
    const Size3D& z = s.Size;
    const Size3D& w = s.WorkSize;
    for (int j = z.JLB; j <= z.JUB; ++j) {
        for (int i = z.ILB; i <= z.IUB; ++i) {
            const bool inWork = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB;
            // The order of the test matters: && stops at a cell outside the work area, so the mask
            // is read only for cells of WorkSize.
            const bool water = inWork && IsWater(*points, s, i, j);
            if (p.Dimension == 1) {
                p.Field(i, j) = water ? p.DefaultValue : NullReal;
            } else {
                p.FieldX(i, j) = water ? p.DefaultValueX : NullReal;
                p.FieldY(i, j) = water ? p.DefaultValueY : NullReal;
            }
        }
    }
    if (p.SpaceType == SpaceFile) {
        BoxOptions o;
        ReadRows<BoxOptions>(s, o, {{.Keyword = "FILENAME", .Field = IntoText(&BoxOptions::FileName, NameLength),
                                     .SearchType = ED::FromBlock,
                                     .BadStatus = Report(routine, "ERR13")}});
        ReadFieldFile(s, p, Trim(o.FileName));
    } else if (p.SpaceType == SpaceBoxes) {
        ReadBoxes(s, p, *points);
    }
    points.Release();
}

// ---------------------------------------------------------------------------
// Source settings of properties variable in time.

struct SourceOptions {
    std::string MainSource, FileFormat, FileName, GridFileName;
    // Tells a FILE_FORMAT written in the block from the default, which the text alone cannot do:
    // both may read "EU_CENTER".
    bool FileFormatGiven = false;
    // NullInt stands for a column not read, so that it cannot be confused with a column number
    // from the data file.
    int DataColumn = tidra::NullInt, DataColumnX = tidra::NullInt, DataColumnY = tidra::NullInt;
};

// A word of the property that selects nothing: the stop that follows names it.
void RefuseChoice(const SurfaceProperty& p, std::string_view keyword, std::string_view accepted) {
    ED::NameRefusedChoice(keyword, accepted, "property " + Trim(p.Name));
}

void TimeVariableProperty(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view routine = "TimeVariableProperty";
    SourceOptions o;
    ReadRows<SourceOptions>(s, o, {{.Keyword = "MAIN_SOURCE",
                                    .Field = IntoText(&SourceOptions::MainSource, NameLength, "FILE"),
                                    .SearchType = ED::FromBlock,
                                    .BadStatus = Report(routine, "ERR01")}});
    const std::string source = TrimRight(o.MainSource);
    if (source == "FILE") {
        p.MainSource = SourceFile;
    } else if (source == "MODEL") {
        p.MainSource = SourceModel;
        // Leaves before the file keywords, so a block with MAIN_SOURCE : MODEL needs no FILENAME,
        // which is required further down.
        return;
    } else {
        RefuseChoice(p, "MAIN_SOURCE", "FILE, MODEL");
        Fail(routine, "ERR02");
    }
    ReadRows<SourceOptions>(s, o, {{.Keyword = "FILE_FORMAT",
                                    .Field = IntoText(&SourceOptions::FileFormat, NameLength, "EU_CENTER"),
                                    .SearchType = ED::FromBlock,
                                    .BadStatus = Report(routine, "ERR03"),
                                    .After = [](SourceOptions& so, const OptionLookup& l) {
                                        so.FileFormatGiven = l.Found != 0;
                                    }}});
    p.FileFormatGiven = o.FileFormatGiven;
    const std::string format = TrimRight(o.FileFormat);
    if (format == "EU_CENTER") {
        p.FileFormat = FormatEUCenter;
    } else if (format == "ASCII_COL") {
        p.FileFormat = FormatASCIIColumn;
    } else {
        RefuseChoice(p, "FILE_FORMAT", "EU_CENTER, ASCII_COL");
        Fail(routine, "ERR04");
    }
    ReadRows<SourceOptions>(s, o, {{.Keyword = "FILENAME", .Field = IntoText(&SourceOptions::FileName, NameLength),
                                    .SearchType = ED::FromBlock,
                                    .BadStatus = Report(routine, "ERR05"),
                                    .Missing = Report(routine, "ERR06")}});
    p.FileName = CutPad(Trim(o.FileName), NameLength);
    // A scalar takes one column and a vector one for each component. These rows name no stop for a
    // missing keyword, so a column left out stays NullInt and is passed on as such.
    if (p.FileFormat == FormatASCIIColumn) {
        if (p.Dimension == 1) {
            ReadRows<SourceOptions>(s, o, {{.Keyword = "DATA_COLUMN", .Field = Into(&SourceOptions::DataColumn),
                                            .SearchType = ED::FromBlock,
                                            .BadStatus = Report(routine, "ERR09")}});
            p.DataColumn = o.DataColumn;
        } else {
            ReadRows<SourceOptions>(s, o, {{.Keyword = "DATA_COLUMN_X", .Field = Into(&SourceOptions::DataColumnX),
                                            .SearchType = ED::FromBlock,
                                            .BadStatus = Report(routine, "ERR10")},
                                           {.Keyword = "DATA_COLUMN_Y", .Field = Into(&SourceOptions::DataColumnY),
                                            .SearchType = ED::FromBlock,
                                            .BadStatus = Report(routine, "ERR11")}});
            p.DataColumnX = o.DataColumnX;
            p.DataColumnY = o.DataColumnY;
        }
    }
    if (p.FileFormat == FormatMM5) {
        ReadRows<SourceOptions>(s, o, {{.Keyword = "GRID_FILENAME",
                                        .Field = IntoText(&SourceOptions::GridFileName, NameLength),
                                        .SearchType = ED::FromBlock,
                                        .BadStatus = Report(routine, "ERR13"),
                                        .Missing = Report(routine, "ERR14")}});
        p.GridFileName = o.GridFileName;
    }
}

// ---------------------------------------------------------------------------
// Values, output, statistics and ramp of a block.

struct ValueOptions {
    // Shared by the readers of values, statistics and ramp. Each of them makes its own instance
    // and fills only the members of its own keywords, so the other members hold just their
    // starting values there.
    std::string InTime, InSpace;
    int Dimension = 0;
    std::vector<float> Default;
    // NullReal means that no random component was given; 0 would not do, since it can be written
    // in the data file.
    float RandomComponent = NullReal;
    bool TimeSerie = false;
    float Albedo = 0.0f;
    bool DefineCDWind = false;
    float CDWind = 0.0f;
    bool Statistics = false;
    std::string StatisticsFile;
    bool Ramp = false;
    int RampPeriodUnits = 1;
    float RampPeriod = 1.0f;
    int DefaultStatus = 0;  // the look-up of DEFAULTVALUE
    int DefaultFound = 0;   // the values it found
};

// The order of the steps is fixed by what they use. DIMENSION comes before DEFAULTVALUE because it
// sizes the vector, the fields are allocated before a constant property fills them, and the wind
// angle is turned last because that works on the filled field. IDNumber, set by Construct_ID,
// selects the keywords that belong to a single property.
void ConstructPropertyValues(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view routine = "ConstructPropertyValues";
    ModuleTime::NullTime(p.LastActualization);
    ValueOptions o;
    ReadRows<ValueOptions>(s, o, {{.Keyword = "IN_TIME", .Field = IntoText(&ValueOptions::InTime, NameLength, "CONSTANT"),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = Report(routine, "ERR01")},
                                  {.Keyword = "IN_SPACE",
                                   .Field = IntoText(&ValueOptions::InSpace, NameLength, "CONSTANT"),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = Report(routine, "ERR03")}});
    const std::string inTime = TrimRight(o.InTime);
    // Another word sets no TimeType here. The test for that is the last branch on TimeType further
    // down, after the dimension and the default values have been dealt with.
    if (inTime == "CONSTANT") p.TimeType = TimeConstant;
    if (inTime == "VARIABLE") p.TimeType = TimeVariable;
    const std::string inSpace = TrimRight(o.InSpace);
    if (inSpace == "CONSTANT") {
        p.SpaceType = SpaceConstant;
    } else if (inSpace == "BOXES") {
        p.SpaceType = SpaceBoxes;
    } else if (inSpace == "FILE") {
        p.SpaceType = SpaceFile;
    } else if (inSpace == "VARIABLE") {
        p.SpaceType = SpaceVariable;
    } else {
        RefuseChoice(p, "IN_SPACE", "CONSTANT, BOXES, FILE, VARIABLE");
        Fail(routine, "ERR04");
    }
    ReadRows<ValueOptions>(s, o, {{.Keyword = "DIMENSION", .Field = Into(&ValueOptions::Dimension, 1),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = Report(routine, "ERR05")}});
    p.Dimension = o.Dimension;
    // std::max guards the conversion to an unsigned size: a DIMENSION of -1 would otherwise ask
    // for a huge vector, and now gives one element. A dimension that is neither 1 nor 2 is still
    // refused further down.
    o.Default.assign(static_cast<std::size_t>(std::max(p.Dimension, 1)), 0.0f);
    ReadRows<ValueOptions>(s, o, {{.Keyword = "DEFAULTVALUE", .Field = IntoVector(&ValueOptions::Default, 0.0f),
                                   .SearchType = ED::FromBlock,
                                   .After = [](ValueOptions& v, const OptionLookup& l) {
                                       // The row names no stop of its own for a bad status. The
                                       // status is carried out instead, so that the message can be
                                       // chosen according to the dimension.
                                       v.DefaultStatus = l.Status;
                                       v.DefaultFound = l.Found;
                                   }}});
    if (o.DefaultStatus != SUCCESS_) {
        // As many values as DIMENSION says: one for a scalar, X and Y for a vector.
        const std::string where = "property " + Trim(p.Name);
        // A wrong dimension is named before the values, because it decides how many values are
        // expected: with DIMENSION : 3 and two values the read fails, but the keyword to correct
        // is DIMENSION.
        if (o.DefaultStatus == VALUE_READ_ERR_ && p.Dimension != 1 && p.Dimension != 2) {
            RefuseChoice(p, "DIMENSION", "1, a scalar, or 2, a vector of X and Y");
        } else if (o.DefaultStatus == VALUE_READ_ERR_) {
            const std::string why =
                p.Dimension == 2
                    ? "DIMENSION : 2, a vector: its X and Y components, 2 values, are needed"
                    : "one value with DIMENSION : 1, the default; a vector such as the wind stress takes DIMENSION : 2 "
                      "and its X and Y components";
            platform::NoteSubject({.Keyword = "DEFAULTVALUE", .Where = where, .Why = why, .With = "DIMENSION"});
            // The user's values, not the program's fault: a keyword report.
            const std::string text = std::string(routine) + " - ModuleSurface - ERR07";
            ED::ReportError(ED::FATAL, ED::KEYWORD, text);
            Stop(text);
        }
        // Reached after a refused dimension and for any failure other than a wrong count or an
        // unreadable value.
        Fail(routine, "ERR07");
    }
    const Bounds<2> b = Bounds2D(s);
    if (p.Dimension == 1) {
        p.DefaultValue = o.Default[0];
        AllocateOrStop(p.Field, b, NullReal, Report(routine, "ERR08"));
    } else if (p.Dimension == 2) {
        p.DefaultValueX = o.Default[0];
        // The second element exists because the vector was sized from the dimension above, which
        // is 2 in this branch.
        p.DefaultValueY = o.Default[1];
        AllocateOrStop({AllocationRow(p.FieldX, b, NullReal, Report(routine, "ERR09")),
                        AllocationRow(p.FieldY, b, NullReal, Report(routine, "ERR10"))});
    } else {
        RefuseChoice(p, "DIMENSION", "1, a scalar, or 2, a vector of X and Y");
        Fail(routine, "ERR11");
    }
    int found = 0;
    ReadRows<ValueOptions>(s, o, {{.Keyword = "RANDOM_COMPONENT", .Field = Into(&ValueOptions::RandomComponent),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = Report(routine, "ERR07")}});
    // Presence is judged by the value, so a RANDOM_COMPONENT of 0 still counts as given. The flag
    // set from it matters beyond the draw: Steady and SameWheneverRefreshed both answer false for
    // such a property, so a time-series line does not refresh it ahead of its time.
    found = o.RandomComponent != NullReal;
    if (found) {
        p.RandomComponent = o.RandomComponent;
        p.HasRandomComponent = true;
        if (p.Dimension == 1) {
            p.RandomValue = 0.0f;
        } else {
            p.RandomValueX = 0.0f;
            p.RandomValueY = 0.0f;
        }
    }
    ReadRows<ValueOptions>(s, o, {{.Keyword = "TIME_SERIE", .Field = Into(&ValueOptions::TimeSerie, false),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = Report(routine, "ERR07a")}});
    p.TimeSerie = o.TimeSerie;
    // OutPut_TimeSeries writes a line only at a time later than this one, so setting it to the
    // current time means that no line is written for the instant of construction.
    if (p.TimeSerie) s.LastTimeSerieOutput = s.CurrentTime;

    if (p.TimeType == TimeConstant) {
        TimeConstantProperty(s, p);
    } else if (p.TimeType == TimeVariable) {
        TimeVariableProperty(s, p);
    } else {
        RefuseChoice(p, "IN_TIME", "CONSTANT, VARIABLE");
        Fail(routine, "ERR12");
    }

    if (p.IDNumber == SolarRadiation_) {
        // The part of the radiation the surface reflects.
        ReadRows<ValueOptions>(s, o, {{.Keyword = "ALBEDO", .Field = Into(&ValueOptions::Albedo, 0.0f),
                                       .SearchType = ED::FromBlock,
                                       .BadStatus = Report(routine, "ERR13"),
                                       .Valid = [](const ValueOptions& v) { return v.Albedo >= 0.0f && v.Albedo <= 1.0f; },
                                       .Invalid = Refused(routine, "ERR13a"),
                                       .Accepted = "a fraction of the radiation from 0 to 1"}});
        // Kept on the instance, where Steady reads it too: with an albedo of 0 nothing is
        // reflected, and a constant radiation counts as steady from the start. With 0.1 it does so
        // only once the property is marked as transformed.
        s.Albedo = o.Albedo;
    }
    if (p.IDNumber == WindVelocity_) {
        // Both rows are read whatever DEFINE_CDWIND says, so a negative CDWIND stops the run even
        // with the switch off.
        ReadRows<ValueOptions>(s, o, {{.Keyword = "DEFINE_CDWIND", .Field = Into(&ValueOptions::DefineCDWind, false),
                                       .SearchType = ED::FromBlock,
                                       .BadStatus = Report(routine, "ERR14")},
                                      {.Keyword = "CDWIND", .Field = Into(&ValueOptions::CDWind, 0.0015f),
                                       .SearchType = ED::FromBlock,
                                       .BadStatus = Report(routine, "ERR15"),
                                       // Below 0 the wind would pull the water against itself.
                                       .Valid = [](const ValueOptions& v) { return v.CDWind >= 0.0f; },
                                       .Invalid = Refused(routine, "ERR15a"),
                                       .Accepted = "a drag coefficient of 0 or more"}});
        s.DefineCDWind = o.DefineCDWind;
        s.CDWind = o.CDWind;
    }
    if (p.IDNumber == WindAngle_) {
        // The angle is turned on its scalar field only.
        if (p.Dimension != 1) Fail(routine, "ERR16");
        WaterPoints points(s, routine, "ERR16");
        const Size3D& z = s.Size;
        const Size3D& w = s.WorkSize;
        for (int j = z.JLB; j <= z.JUB; ++j)
            for (int i = z.ILB; i <= z.IUB; ++i) {
                const bool inWork = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB;
                // 270 minus the angle is the usual change from a compass direction the wind comes
                // from to the direction it blows towards, counted anticlockwise from the x axis;
                // the angle of the grid is then added. With 90 and a grid angle of 10 the result
                // is (270 - 90) + 10 = 190. It is not brought back into 0 to 360: 350 with a grid
                // angle of 0 gives -80. The turn must be made once only, as a second one would
                // start from the result of the first.
                p.Field(i, j) = inWork && IsWater(*points, s, i, j) ? (270.0f - p.Field(i, j)) + s.GridAngle : NullReal;
            }
        points.Release();
    }
}

// Output instants are counted from 1. OutPutResultsHDF compares the clock with OutTime(NextOutput)
// and moves NextOutput on by one after each write, so it has to start at 1 here for the first
// instant not to be missed.
void ConstructOutPut(SurfaceObject& s, SurfaceProperty& p) {
    int stat = UNDEFINED_ERR_;
    ED::GetOutPutTime(s.ObjEnterData, s.CurrentTime, s.EndTime, "OUTPUT_TIME", ED::FromBlock, p.OutTime, p.OutputOn,
                      &p.NumberOfOutputs, &stat);
    if (stat != SUCCESS_) Fail("ConstructOutPut - Surface - ERR01");
    if (p.OutputOn) p.NextOutput = 1;
}

OptionStop StatisticsStop(std::string_view code) {
    return OptionStop::Report(ED::INTERNAL, "ConstructSurfStatistics - Surface - " + std::string(code));
}

// Creates nothing unless STATISTICS is on, and STATISTICS_FILE is required only then. A vector
// gets one statistic for each component, because OutPut_Statistics hands over a single scalar
// field with each identifier. It relies on the name and the dimension read earlier.
void ConstructSurfStatistics(SurfaceObject& s, SurfaceProperty& p) {
    ValueOptions o;
    ReadRows<ValueOptions>(s, o, {{.Keyword = "STATISTICS", .Field = Into(&ValueOptions::Statistics, false),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = StatisticsStop("ERR01")}});
    p.Statistics = o.Statistics;
    if (!p.Statistics) return;
    ReadRows<ValueOptions>(s, o, {{.Keyword = "STATISTICS_FILE",
                                   .Field = IntoText(&ValueOptions::StatisticsFile, NameLength),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = StatisticsStop("ERR02"),
                                   .Missing = StatisticsStop("ERR02")}});
    p.StatisticsFile = o.StatisticsFile;
    auto construct = [&](int& id, const std::string& name, std::string_view code) {
        int stat = UNDEFINED_ERR_;
        ModuleStatistic::ConstructStatistic(id, s.ObjMap, s.ObjGeometry, s.ObjHorizontalMap, s.ObjHorizontalGrid, s.ObjBathymetry,
                           s.ObjTime, s.ObjHDF, Trim(p.StatisticsFile), Trim(s.ResultsFile), name, &stat);
        if (stat != SUCCESS_) Raise(StatisticsStop(code));
    };
    // Trimmed so that the suffix follows the last letter and not trailing blanks: "wind stress"
    // gives "wind stress_X" and "wind stress_Y".
    const std::string name = TrimRight(p.Name);
    if (p.Dimension == 1) {
        construct(p.StatisticID, name, "ERR03");
    } else {
        construct(p.StatisticXID, name + "_X", "ERR04");
        construct(p.StatisticYID, name + "_Y", "ERR05");
    }
}

// Copies the storage as one run, without looking at indices. Both arrays must be allocated with
// the same bounds, which is not tested here; the ramp fields meet this because they take
// Bounds2D(s) just as the fields do.
void CopyField(const Array2D<float>& from, Array2D<float>& to) {
    std::copy(from.Data(), from.Data() + from.GetBounds().Count(), to.Data());
}

OptionStop RampStop(std::string_view code) {
    return OptionStop::Report(ED::INTERNAL, "ConstructSurfRAMP - ModuleSurface " + std::string(code));
}

// Keeps a copy of the fields as they stand at the end of ConstructPropertyValues, so that the
// values before any ramp remain available; for a constant wind angle these are the turned values.
// It must therefore run after that method, and the copies are allocated only when RAMP is on.
void ConstructSurfRAMP(SurfaceObject& s, SurfaceProperty& p) {
    ValueOptions o;
    ReadRows<ValueOptions>(s, o, {{.Keyword = "RAMP", .Field = Into(&ValueOptions::Ramp, false),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = RampStop("ERR01")}});
    p.Ramp = o.Ramp;
    if (!p.Ramp) return;
    // The units must be one of the two known constants, and the period must be above 0 because the
    // elapsed time is divided by it.
    ReadRows<ValueOptions>(s, o, {{.Keyword = "RAMP_PERIOD_UNITS", .Field = Into(&ValueOptions::RampPeriodUnits, 1),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = RampStop("ERR02"),
                                   .Valid = [](const ValueOptions& v) {
                                       return v.RampPeriodUnits == RampInertialPeriods ||
                                              v.RampPeriodUnits == RampSeconds;
                                   },
                                   .Invalid = RampStop("ERR07")},
                                  {.Keyword = "RAMP_PERIOD", .Field = Into(&ValueOptions::RampPeriod, 1.0f),
                                   .SearchType = ED::FromBlock,
                                   .BadStatus = RampStop("ERR03"),
                                   // The ramp is the time since the start over the period.
                                   .Valid = [](const ValueOptions& v) { return v.RampPeriod > 0.0f; },
                                   .Invalid = OptionStop::Report(ED::KEYWORD, "ConstructSurfRAMP - ModuleSurface ERR08"),
                                   .Accepted = "a period of more than 0"}});
    p.RampPeriodUnits = o.RampPeriodUnits;
    p.RampPeriod = o.RampPeriod;
    const Bounds<2> b = Bounds2D(s);
    if (p.Dimension == 1) {
        AllocateOrStop(p.RampField, b, NullReal, RampStop("ERR04"));
        CopyField(p.Field, p.RampField);
    } else {
        AllocateOrStop({AllocationRow(p.RampFieldX, b, NullReal, RampStop("ERR05")),
                        AllocationRow(p.RampFieldY, b, NullReal, RampStop("ERR06"))});
        CopyField(p.FieldX, p.RampFieldX);
        CopyField(p.FieldY, p.RampFieldY);
    }
}

// Every step reads from the block that ConstructPropertyList has just extracted. The record is
// owned here until it is returned, so an exception from any step frees it and leaves the list as
// it was.
std::unique_ptr<SurfaceProperty> ConstructProperty(SurfaceObject& s) {
    std::unique_ptr<SurfaceProperty> p;
    // Allocation goes through TryAllocation so that a shortage of memory ends in a stop with a
    // code of its own.
    if (!TryAllocation(1, sizeof(SurfaceProperty), [&] { p = std::make_unique<SurfaceProperty>(); }))
        Fail("ConstructProperty", "ERR01");
    Construct_ID(s, *p);
    ConstructPropertyValues(s, *p);
    ConstructOutPut(s, *p);
    ConstructSurfStatistics(s, *p);
    ConstructSurfRAMP(s, *p);
    return p;
}

// Next owns the following record, while Prior and LastProperty only point. The plain pointer is
// taken first because p is empty once moved. Appending at the tail keeps the order of the data
// file, which is also the order in which OutPut_TimeSeries writes the fields.
void Add_Property(SurfaceObject& s, std::unique_ptr<SurfaceProperty> p) {
    SurfaceProperty* added = p.get();
    if (!s.FirstProperty) {
        s.FirstProperty = std::move(p);
        s.PropertiesNumber = 1;
    } else {
        added->Prior = s.LastProperty;
        s.LastProperty->Next = std::move(p);
        ++s.PropertiesNumber;
    }
    s.LastProperty = added;
}

}  // namespace

// Ignores trailing blanks only; leading blanks and letter case must match the table. IDNumber may
// be null when just the answer is wanted, and for an unknown name it receives NullInt.
bool GetSurfacePropertyIDNumber(std::string_view Name, int* IDNumber) {
    const std::string name = TrimRight(Name);
    for (const NameID& row : NameTable) {
        if (row.Name == name) {
            if (IDNumber) *IDNumber = row.ID;
            return true;
        }
    }
    if (IDNumber) *IDNumber = NullInt;
    return false;
}

// Gives the first row with the identifier, so a shared one yields the upper name of the pair, and
// an unknown one an empty view. The text belongs to the constant table and stays valid for the
// whole run.
std::string_view SurfacePropertyName(int IDNumber) {
    for (const NameID& row : NameTable)
        if (row.ID == IDNumber) return row.Name;
    return {};
}

// Name takes precedence: IDNumber is compared only when no name is given, and with neither the
// first property is returned. Of several matches the earliest in the list wins. The list keeps
// ownership of the record, so the pointer is good only as long as the list is.
SurfaceProperty* SearchProperty(SurfaceObject& s, std::optional<std::string_view> Name, std::optional<int> IDNumber,
                                int* STAT) {
    const std::string name = Name ? TrimRight(*Name) : std::string();
    for (SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get()) {
        const bool match = Name ? TrimRight(p->Name) == name : IDNumber ? p->IDNumber == *IDNumber : true;
        if (match) {
            SetStat(STAT, SUCCESS_);
            return p;
        }
    }
    SetStat(STAT, NOT_FOUND_ERR_);
    return nullptr;
}

void ConstructPropertyList(SurfaceObject& s) {
    s.PropertiesNumber = 0;
    // Frees a list left from before, as each record owns the next one. LastProperty has to be
    // cleared with it, or it would point to a freed record.
    s.FirstProperty.reset();
    s.LastProperty = nullptr;
    // Carried through every extraction and into the final unlock, so that the whole loop acts as
    // one holder of the reader.
    int client = 0;
    BlockNames given;
    for (;;) {
        bool found = false;
        int stat = UNDEFINED_ERR_;
        int line = 0;
        ED::ExtractBlockFromBuffer(s.ObjEnterData, client, "<beginproperty>", "<endproperty>", found, &line, nullptr,
                                   &stat);
        if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer. ");
            Fail("ConstructPropertyList", "ERR02");
        }
        if (stat != SUCCESS_) Fail("ConstructPropertyList", "ERR03");
        // A successful call that finds no block is the normal end of the list; a data file without
        // any block leaves the list empty and is not a fault here.
        if (!found) break;
        // The property joins the list before the next block is read, because Construct_ID looks
        // for clashing names among the properties already added.
        Add_Property(s, ConstructProperty(s));
        // The requests take the first block of a name, but a second one
        // still sets the options the instance keeps (ALBEDO, CDWIND).
        if (const int earlier = given.Earlier(s.LastProperty->Name, line); earlier != 0) {
            NameBlockGivenTwice("NAME", s.LastProperty->Name, s.DataFile, earlier, line);
            ED::ReportError(ED::FATAL, ED::KEYWORD, "ConstructPropertyList - ModuleSurface - ERR04");
        }
    }
    int stat = UNDEFINED_ERR_;
    ED::Block_Unlock(s.ObjEnterData, client, &stat);
    if (stat != SUCCESS_) Fail("ConstructPropertyList", "ERR01");
}

}  // namespace ModuleSurface

// ModuleSurface: the atmospheric files shared by the properties (one per
// format), the European-centre reader, the time-series output and the HDF
// result file.
#include "surface/SurfaceRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace ModuleSurface {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace HDF = ModuleHDFOutput;

namespace {

// Joins routine, module and code into the stop text with " - " between them, as in
// "OpenHDFOutPutFile - ModuleSurface - ERR04". Control does not come back, so callers need no
// return after it.
[[noreturn]] void PlainFail(std::string_view routine, std::string_view code) {
    Stop(std::string(routine) + " - ModuleSurface - " + std::string(code));
}

// The first lines of the European-centre file do not read as its header: the
// stop names the FILE_FORMAT of the first property that reads the file, given
// or left to its default, and the formats accepted.
[[noreturn]] void NotEuropeanCenter(SurfaceObject& s, std::string_view code) {
    for (SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get()) {
        if (p->MainSource != SourceFile || p->FileFormat != FormatEUCenter) continue;
        const std::string where = "property " + Trim(p->Name);
        const std::string why =
            std::string(p->FileFormatGiven ? "EU_CENTER" : "without FILE_FORMAT, EU_CENTER") +
            " reads the file of FILENAME (" + Trim(s.EUFileName) +
            ") as a European-centre file, whose header it does not hold; accepted: EU_CENTER, ASCII_COL (a time "
            "series, its column given by DATA_COLUMN)";
        // The subject is noted before the fatal report because that report ends the run; a note
        // made after it would be lost. The loop stops at the first match, so one property is named
        // even when several read the file.
        platform::NoteSubject({.Keyword = "FILE_FORMAT", .Where = where, .Why = why});
        break;
    }
    ED::ReportError(ED::FATAL, ED::KEYWORD, "EuropeanCenterHeader - ModuleSurface - " + std::string(code));
    Stop("EuropeanCenterHeader - ModuleSurface - " + std::string(code));  // not reached: a fatal report ends the run
}

// The European-centre file is of another grid than the run's: the stop names
// the FILENAME of the first property that reads it and both sizes.
[[noreturn]] void OtherGrid(SurfaceObject& s, int rows, int columns, std::string_view code) {
    for (SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get()) {
        if (p->MainSource != SourceFile || p->FileFormat != FormatEUCenter) continue;
        const std::string where = "property " + Trim(p->Name);
        // The file's sizes come from its header, the run's from the upper bounds of the work area,
        // the same bounds the header check compares against.
        const std::string why = "its European-centre file holds fields of " + std::to_string(rows) + " rows and " +
                                std::to_string(columns) + " columns, the run's grid " +
                                std::to_string(s.WorkSize.IUB) + " rows and " + std::to_string(s.WorkSize.JUB) +
                                " columns";
        platform::NoteSubject({.Keyword = "FILENAME", .Where = where, .Why = why});
        break;
    }
    ED::ReportError(ED::FATAL, ED::KEYWORD, "EuropeanCenterHeader - ModuleSurface - " + std::string(code));
    Stop("EuropeanCenterHeader - ModuleSurface - " + std::string(code));  // not reached: a fatal report ends the run
}

// Checks that every property of one format names the file of the first.
void SameFile(bool& on, std::string& kept, const std::string& name, std::string_view code) {
    // The flag doubles as the mark that a name is already kept: the first call adopts the name,
    // and later calls only compare. Both sides are trimmed, so "meteo.dat" and "meteo.dat  " count
    // as the same file.
    if (!on) {
        on = true;
        kept = name;
        return;
    }
    if (Trim(kept) != Trim(name)) Fail("ConstructFilesFormat", code);
}

// ---------------------------------------------------------------------------
// List-directed reads on the European-centre unit: every read starts on a
// new line, takes further lines until it has its values, and skips the rest
// of its last line.

// Number of values a line offers (blank- or comma-separated); a slash ends
// the input and counts as enough.
std::size_t ValuesOffered(std::string_view text, bool& slash) {
    // Counts the places where a value begins after a separator, so runs of separators collapse:
    // "12, 3.5  7" gives 3 and "1,,2" gives 2. A blank text gives 0, which makes the caller take
    // another line.
    std::size_t count = 0;
    bool inValue = false;
    for (char c : text) {
        if (c == '/') {
            slash = true;
            return count;
        }
        const bool separator = c == ' ' || c == ',' || c == '\t';
        if (!separator && !inValue) ++count;
        inValue = !separator;
    }
    return count;
}

// The lines are read into the instance's buffers, which keep their storage
// from one read to the next.
template <class T>
bool ReadValues(SurfaceObject& s, std::span<T> values) {
    // Lines pile up in one text, and the whole text is recounted after each. Three integers spread
    // over "10 20" and "5" are parsed from "10 20 5". Surplus values on the last line are dropped,
    // because the next call clears the text and starts on a fresh line. False comes back when the
    // unit has no further line or the text does not parse.
    std::string& text = s.EUText;
    text.clear();
    bool slash = false;
    do {
        if (!platform::ReadUnitLine(s.EUUnit, s.EULine)) return false;
        // The blank keeps the last number of one line apart from the first of the next; without it
        // "12" followed by "34" would be parsed as 1234.
        if (!text.empty()) text += ' ';
        text += s.EULine;
    } while (!slash && ValuesOffered(text, slash) < values.size());
    return ED::ReadFreeFormat(text, values);
}

// Reads a single value, and since every read starts on a new line, successive calls take one value
// per line: from "1.0 2.0" only 1.0 is used. Fields and coordinates read this way must therefore
// hold one number to a line.
template <class T>
bool ReadValue(SurfaceObject& s, T& value) {
    return ReadValues(s, std::span<T>(&value, 1));
}

// The short names a European-centre file may use.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> EUNameTable{{
    {"SensibHeat", "sensible heat"},
    {"LatentHeat", "latent heat"},
    {"SolarRadia", "solar radiation"},
    {"InfraredRa", "infrared radiation"},
    {"WindStresX", "wind stress"},
    {"WindStresY", "wind stress"},
    {"Precipitat", "precipitation"},
}};

// Moves a property one instant forward: the field last read becomes the previous one, and the new
// values go into the other array. On the first call both arrays are created filled with NullReal,
// so the previous field is meaningful only after a second call. Values come row by row, the column
// index running fastest, and only cells of the work area are filled.
void ReadEUField(SurfaceObject& s, Array2D<float>& next, Array2D<float>& previous) {
    const Bounds<2> b = Bounds2D(s);
    if (!next.Allocated())
        AllocateOrStop(next, b, NullReal, ReportStop("ReadEUField", "ERR01"));
    if (!previous.Allocated())
        AllocateOrStop(previous, b, NullReal, ReportStop("ReadEUField", "ERR02"));
    // The swap must come before the loop. The array now called next holds the oldest field, and
    // the loop overwrites it cell by cell.
    std::swap(next, previous);
    const Size3D& w = s.WorkSize;
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            if (!ReadValue(s, next(i, j))) Fail("ReadEUField", "ERR03");
}

}  // namespace

// ---------------------------------------------------------------------------
// The European-centre file.

void EuropeanCenterHeader(SurfaceObject& s) {
    const std::string_view routine = "EuropeanCenterHeader";
    const int unit = s.EUUnit;
    std::string& line = s.EULine;
    // The first two lines are passed over unread. The order of reads below is the file's layout:
    // sizes, two reals, coordinates, then one name per field. Failures up to the two reals are
    // reported as a wrong file format, later ones as plain stops.
    if (!platform::ReadUnitLine(unit, line)) NotEuropeanCenter(s, "ERR01");
    if (!platform::ReadUnitLine(unit, line)) NotEuropeanCenter(s, "ERR02");
    std::array<int, 3> sizes{};
    if (!ReadValues(s, std::span<int>(sizes))) NotEuropeanCenter(s, "ERR03");
    // The three sizes are rows, columns and the number of fields stored for each instant; a vector
    // counts twice.
    s.EUPropertiesNumber = sizes[2];
    if (sizes[0] != s.WorkSize.IUB) OtherGrid(s, sizes[0], sizes[1], "ERR04");
    if (sizes[1] != s.WorkSize.JUB) OtherGrid(s, sizes[0], sizes[1], "ERR05");
    std::array<float, 2> reals{};
    if (!ReadValues(s, std::span<float>(reals))) NotEuropeanCenter(s, "ERR06");
    float coordinate = 0.0f;
    // Coordinates are discarded but must be consumed, or the names below would be read from the
    // wrong lines. There is one more than there are cells in each direction: bounds 1 to 4 take 5
    // lines.
    for (int n = s.WorkSize.JLB; n <= s.WorkSize.JUB + 1; ++n)
        if (!ReadValue(s, coordinate)) Fail(routine, "ERR07");
    for (int n = s.WorkSize.ILB; n <= s.WorkSize.IUB + 1; ++n)
        if (!ReadValue(s, coordinate)) Fail(routine, "ERR08");
    // A negative number becomes 0 before the conversion; cast directly, -1 would turn into a huge
    // unsigned count.
    const std::size_t count = s.EUPropertiesNumber > 0 ? static_cast<std::size_t>(s.EUPropertiesNumber) : 0;
    AllocateOrStop(s.EUPropertiesIDs, count, 0, ReportStop(routine, "ERR09"));
    for (std::size_t n = 0; n < count; ++n) {
        if (!platform::ReadUnitLine(unit, line)) Fail(routine, "ERR10");
        std::string name = Trim(line.substr(0, std::min<std::size_t>(line.size(), NameLength)));
        // Both wind stress short names become the same property name, so the two components
        // receive the same identifier in consecutive slots. ConstructEuropeanCenter checks for
        // that pair. A name not in the table is looked up as it stands.
        for (const auto& [shortName, propertyName] : EUNameTable)
            if (name == shortName) name = propertyName;
        int id = NullInt;
        if (!GetSurfacePropertyIDNumber(name, &id)) {
            WriteEmptyLine();
            WriteLine("The property name is not recognised by the model.");
            Fail(routine, "ERR12");
        }
        s.EUPropertiesIDs[n] = id;
    }
}

// Reads one instant, its date and then one field per header slot in header order, and shifts the
// pair of times along with the pairs of fields. Previous and next thus keep describing the same
// two instants for times and values. The file is only read forward, so a date earlier than the
// last one stops the run, while an equal date is accepted.
void EuropeanCenterFields(SurfaceObject& s) {
    const std::string_view routine = "EuropeanCenterFields";
    std::array<int, 6> date{};
    if (!ReadValues(s, std::span<int>(date))) Fail(routine, "ERR01");
    // Years below 100 are taken as 19xx: 97 becomes 1997 and 4 becomes 1904.
    if (date[0] < 100) date[0] += 1900;
    ModuleTime::DateTime read;
    ModuleTime::SetDateInteger(read, date[0], date[1], date[2], date[3], date[4], date[5]);
    // The first instant has no predecessor to be compared with.
    if (s.EUNextTime.Year != NullReal && ModuleTime::TimeGreaterThan(s.EUNextTime, read)) Fail(routine, "ERR04");
    s.EUPreviousTime = s.EUNextTime;
    s.EUNextTime = read;
    const std::size_t count = s.EUPropertiesIDs.size();
    // The step depends on the property: a scalar uses one slot, a vector two. With slots for solar
    // radiation, wind stress and wind stress, n goes 0, 1, 3.
    for (std::size_t n = 0; n < count;) {
        int stat = UNDEFINED_ERR_;
        SurfaceProperty* p = SearchProperty(s, std::nullopt, s.EUPropertiesIDs[n], &stat);
        // Not finding the property is an ordinary case, since the file may carry fields the run
        // does not use; they are skipped below.
        if (stat != SUCCESS_ && stat != NOT_FOUND_ERR_) Fail(routine, "ERR02");
        if (p && p->MainSource == SourceFile && p->FileFormat == FormatEUCenter) {
            if (p->Dimension == 1) {
                ReadEUField(s, p->NextField, p->PreviousField);
                n += 1;
            } else {
                ReadEUField(s, p->NextFieldX, p->PreviousFieldX);
                ReadEUField(s, p->NextFieldY, p->PreviousFieldY);
                n += 2;
            }
        } else {
            // Read and discarded, value by value: nothing is kept.
            const Size3D& w = s.WorkSize;
            // Skipping still has to consume one value per cell, or the next slot would start in
            // the middle of this field. An unused vector is skipped in two passes, one for each
            // slot.
            float discarded = 0.0f;
            for (int i = w.ILB; i <= w.IUB; ++i)
                for (int j = w.JLB; j <= w.JUB; ++j)
                    if (!ReadValue(s, discarded)) Fail("ReadEUField", "ERR03");
            n += 1;
        }
    }
}

// Opens the file, reads its header, then leaves the unit just after the instant that closes the
// interval around the current time. The unit number stays in the instance, so later reads carry on
// from there.
void ConstructEuropeanCenter(SurfaceObject& s) {
    const std::string_view routine = "ConstructEuropeanCenter";
    const ModuleTime::DateTime reference = s.CurrentTime;
    const std::string path = Trim(s.EUFileName);
    if (!platform::FileExists(path)) Fail(routine, "ERR01");
    int unit = 0, stat = UNDEFINED_ERR_;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR02");
    s.EUUnit = unit;
    if (!platform::OpenUnit(unit, path, platform::FileStatus::Old, platform::FileAction::Read)) Fail(routine, "ERR03");
    EuropeanCenterHeader(s);
    // Each vector property of this format takes two consecutive slots: the
    // second must carry its identifier too.
    const std::size_t count = s.EUPropertiesIDs.size();
    // Done before any field is read, because EuropeanCenterFields reads X and Y back to back and
    // steps over two slots without looking at the second identifier.
    for (std::size_t n = 0; n < count;) {
        SurfaceProperty* p = SearchProperty(s, std::nullopt, s.EUPropertiesIDs[n]);
        if (p && p->MainSource == SourceFile && p->FileFormat == FormatEUCenter && p->Dimension == 2) {
            if (n + 1 >= count || s.EUPropertiesIDs[n + 1] != p->IDNumber) Fail(routine, "ERR05");
            n += 2;
        } else {
            n += 1;
        }
    }
    // Two reads are needed for a pair: the first fills only the next time and fields, the second
    // moves them to previous. A file with a single instant therefore stops the run in the second
    // call.
    EuropeanCenterFields(s);
    EuropeanCenterFields(s);
    // Reading cannot go back, so a file whose first instant lies after the current time can never
    // bracket it.
    if (ModuleTime::TimeGreaterThan(s.EUPreviousTime, reference)) Fail(routine, "ERR04");
    // With instants at 0, 6 and 12 h and a current time of 8 h, the pair 0-6 is passed over and
    // 6-12 kept. At exactly 6 h the pair 0-6 already fits. If the file ends too early, the date
    // read in EuropeanCenterFields stops the run.
    while (!(ModuleTime::TimeLessEqual(s.EUPreviousTime, reference) &&
             ModuleTime::TimeLessEqual(reference, s.EUNextTime)))
        EuropeanCenterFields(s);
}

// ---------------------------------------------------------------------------
// Construction steps.

void ConstructFilesFormat(SurfaceObject& s) {
    s.EUCenterOn = false;
    s.ASCIIOn = false;
    s.MM5On = false;
    for (SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get()) {
        if (p->FileFormat == FormatEUCenter) SameFile(s.EUCenterOn, s.EUFileName, p->FileName, "ERR01");
        if (p->FileFormat == FormatASCIIColumn) SameFile(s.ASCIIOn, s.ASCIIFileName, p->FileName, "ERR02");
        if (p->FileFormat == FormatMM5) {
            // Taken before SameFile raises the flag. The one MM5 flag covers both names: the first
            // MM5 property adopts its data file and its grid file, and each later one is compared
            // on both.
            const bool first = !s.MM5On;
            SameFile(s.MM5On, s.MM5FileName, p->FileName, "ERR03");
            bool gridOn = !first;
            SameFile(gridOn, s.MM5GridFileName, p->GridFileName, "ERR04");
        }
    }
    // The files are started only after the whole list has been checked, so two properties naming
    // different files stop the run before one is opened.
    if (s.EUCenterOn) ConstructEuropeanCenter(s);
    if (s.ASCIIOn) ModuleTimeSerie::StartTimeSerieInput(s.ObjASCIITimeSerie, s.ObjTime, Trim(s.ASCIIFileName));
    if (s.MM5On) ConstructMM5(s);
}

void ConstructTimeSerie(SurfaceObject& s) {
    const std::string_view routine = "ConstructTimeSerie";
    ModuleMap::MapView points;
    int stat = UNDEFINED_ERR_;
    ModuleMap::GetWaterPoints3D(s.ObjMap, points, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR01");
    std::size_t columns = 0;
    // A vector property takes two columns, so one vector and two scalars give 4. The naming loop
    // below must use the same conditions, since this count sizes its reservation.
    for (SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get())
        if (p->TimeSerie) columns += p->Dimension == 2 ? 2 : 1;
    if (columns > 0) {
        std::vector<std::string> names;
        if (!TryAllocation(columns, sizeof(std::string), [&] { names.reserve(columns); }))
            Stop("ConstructTimeSerie - ModuleSurface - ERR02");
        for (SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get()) {
            if (!p->TimeSerie) continue;
            const std::string name = Trim(p->Name);
            if (p->Dimension == 2) {
                names.push_back(CutPad(name + " X", NameLength));
                names.push_back(CutPad(name + " Y", NameLength));
            } else {
                names.push_back(CutPad(name, NameLength));
            }
        }
        stat = UNDEFINED_ERR_;
        ModuleTimeSerie::StartTimeSerie(s.ObjTimeSerie, s.ObjTime, Trim(s.DataFile), names, "srs",
                                        ModuleMap::MapView(points), std::nullopt, &stat);
        if (stat != SUCCESS_) {
            // The borrowed water points are returned before the stop, so the map is not left
            // read-locked by this routine.
            ModuleMap::UngetMap3D(s.ObjMap, points);
            Fail(routine, "ERR03");
        }
    }
    // Reached with or without output columns: the points were borrowed before the count, so they
    // must be returned even when no series is started.
    stat = UNDEFINED_ERR_;
    ModuleMap::UngetMap3D(s.ObjMap, points, &stat);
    if (stat != SUCCESS_) Fail(routine, "ERR05");
}

// Creates the result file and its twin, then writes the grid once. The output parameters are set
// before the write, and the three bathymetry arrays are borrowed only for its duration.
void OpenHDFOutPutFile(SurfaceObject& s) {
    const std::string_view routine = "OpenHDFOutPutFile";
    int create = 0, stat = UNDEFINED_ERR_;
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    HDF::HDFOpenFile(s.ObjHDF, s.ObjHDF, Trim(s.ResultsFile), create, &stat);
    if (stat != SUCCESS_) PlainFail(routine, "ERR06");
    HDF::HDFOpenTwin(s.ObjHDF, Trim(s.ResultsFile), &stat);
    if (stat != SUCCESS_) PlainFail(routine, "ERR06");

    // Builds the action that returns a borrowed coordinate array, keeping its own copy of the code
    // so that the x and y releases stop with different ones.
    auto bathymetryView = [&](std::string_view code) {
        return [&s, code](auto& view) {
            int st = UNDEFINED_ERR_;
            ModuleBathymetry::UngetBathymetry1D(s.ObjBathymetry, view, &st);
            if (st != SUCCESS_) PlainFail("OpenHDFOutPutFile", code);
        };
    };
    LentView<Array1DView<const float>> xx(HeaderOf(s.ObjBathymetry), bathymetryView("ERR05"));
    LentView<Array1DView<const float>> yy(HeaderOf(s.ObjBathymetry), bathymetryView("ERR06"));
    xx.Take([&](auto& v) {
        int st = UNDEFINED_ERR_;
        ModuleBathymetry::GetGridXX(s.ObjBathymetry, v, &st);
        if (st != SUCCESS_) PlainFail(routine, "ERR00");
    });
    yy.Take([&](auto& v) {
        int st = UNDEFINED_ERR_;
        ModuleBathymetry::GetGridYY(s.ObjBathymetry, v, &st);
        if (st != SUCCESS_) PlainFail(routine, "ERR01");
    });
    int first = 0;
    HDF::GetHDFConstants(&first);
    const Size3D& w = s.WorkSize;
    stat = UNDEFINED_ERR_;
    // Sets the window to the work area and NullReal as the fill value; this must precede
    // HDFWriteGrid.
    HDF::SetHDFOutputParameters(
        s.ObjHDF, {.DataCode = first, .FillValue = NullReal, .ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB, .JUB = w.JUB},
        &stat);
    if (stat != SUCCESS_) PlainFail(routine, "ERR02");
    LentView<Array2DView<const float>> depth(HeaderOf(s.ObjBathymetry), [&](Array2DView<const float>& view) {
        int st = UNDEFINED_ERR_;
        ModuleBathymetry::UngetBathymetry2D(s.ObjBathymetry, view, &st);
        if (st != SUCCESS_) PlainFail(routine, "ERR07");
    });
    depth.Take([&](Array2DView<const float>& v) {
        int st = UNDEFINED_ERR_;
        ModuleBathymetry::GetBathymetry(s.ObjBathymetry, v, &st);
        if (st != SUCCESS_) PlainFail(routine, "ERR03");
    });
    stat = UNDEFINED_ERR_;
    HDF::HDFWriteGrid(s.ObjHDF, *depth, *xx, *yy, {}, {}, std::nullopt, &stat);
    if (stat != SUCCESS_) PlainFail(routine, "ERR04");
    // Returned explicitly once the grid is written, each through the release action given when its
    // view was declared, where a failed return stops the run with its own code.
    xx.GiveBack();
    yy.GiveBack();
    depth.GiveBack();
}

}  // namespace ModuleSurface

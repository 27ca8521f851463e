// ModuleBottom: the construction of an instance: its holds on the model's
// modules, its file names, the global options with the rugosity, the
// property list and the initial values of the 2-D characteristics, and the
// result file with its grid.
#include "bottom/BottomRecord.h"

#include "foundation/BlockNames.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/GlobalData.h"
#include "foundation/NonFinite.h"
#include "foundation/OptionsReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"
#include "hdf/Statistic.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace ModuleBottom {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace HDF = ModuleHDFOutput;
namespace BD = ModuleBoxDif;
using ED::FATAL;
using ED::INTERNAL;
using ED::ReportError;

namespace {

// Passed as the client name with the keyword reads made here, both those that go through an option
// table and the single ones that call GetData directly.
constexpr std::string_view Client = "ModuleBottom";

// Bottom properties built in the program's life; the last one's IDNumber.
int g_propertyCounter = 0;

// Drops the vertical bounds, so that a 2-D field gets exactly the horizontal extent of the 3-D
// grid, border cells included when it is given Size.
Bounds<2> Horizontal(const Size3D& s) { return Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}; }

// Two ways of ending on a failure are used side by side. This one takes a status and ends through
// Stop with the text alone; ReportUnless takes a condition and ends through ReportError as a fatal
// internal error. Which of them a call uses decides how its text reaches the user, so they are not
// interchangeable.
void StopUnless(int stat, std::string_view text) {
    if (stat != SUCCESS_) Stop(text);
}

void ReportUnless(bool holds, std::string_view text) {
    if (!holds) ReportError(FATAL, INTERNAL, text);
}

// The same two ways of ending, in the form the option and allocation tables want: Plain carries
// only the text, Reported marks it as an internal error.
OptionStop Plain(std::string text) { return OptionStop::Plain(std::move(text)); }
OptionStop Reported(std::string text) { return OptionStop::Report(INTERNAL, std::move(text)); }

// Builds the dashed form of the texts: GlobalText("ERR17") gives "Construct_GlobalVariables -
// Bottom - ERR17". GlobalStop builds the other form, with "Subroutine" in front; its module
// argument exists because the texts spell the word both as "Module" and as "module".
std::string GlobalText(std::string_view number) { return "Construct_GlobalVariables - Bottom - " + std::string(number); }
std::string GlobalStop(std::string_view module, int number) {
    return "Subroutine Construct_GlobalVariables; " + std::string(module) + " ModuleBottom. " + ErrText(number) + ".";
}

// Whether a 4-byte quotient is whole: it minus its truncation is exactly 0.
bool Whole(float q) { return q - std::trunc(q) == 0.0f; }

// Gives up what a construction that stops has taken; the record is freed.
void DiscardQuietly(BottomHandle& record, bool hdfHeld) noexcept {
    // The order matters. The input files go first, then the box, time series and statistic
    // instances, which were built on the grid modules' handles, then the result file. The grid
    // modules and the time follow in the exact reverse of the order in which Construct_Bottom took
    // them, so that nothing is given up while something built on it is still held. Statuses are
    // received and ignored, and exceptions are swallowed, because this runs while a stop is
    // already on its way.
    BottomObject& b = *record;
    for (ED::EnterDataHandle* file : {&b.ObjEnterData2, &b.ObjEnterData}) {
        if (!*file) continue;
        // The block lock of the search that stopped goes with the file.
        (*file)->BlockLock = false;
        try {
            int stat = 0;
            ED::KillEnterData(*file, &stat);
        } catch (...) {
        }
    }
    try {
        int stat = 0;
        if (b.ObjBoxDif) BD::KillBoxDif(b.ObjBoxDif, &stat);
        if (b.ObjBoxDifBenthic) BD::KillBoxDif(b.ObjBoxDifBenthic, &stat);
        if (b.ObjTimeSerie) ModuleTimeSerie::KillTimeSerie(b.ObjTimeSerie, &stat);
        // Both conditions are needed: the option can be on while the stop came before the
        // statistic was constructed, and then there is no instance to kill.
        if (b.ShearStatistics && b.ObjShearStatistic != 0) ModuleStatistic::KillStatistic(b.ObjShearStatistic, &stat);
    } catch (...) {
    }
    // Before the bottom's own opening only the statistic held the result file.
    if (hdfHeld) ReleaseQuietly(b.ObjHDF, [](HDF::HDFOutputObject*& h, int* s) { HDF::HDFCloseFile(h, s); });
    ReleaseQuietly(b.ObjMap, [](ModuleMap::MapHandle& h, int* s) { ModuleMap::KillMap(h, s); });
    ReleaseQuietly(b.ObjGeometry, [](ModuleGeometry::GeometryHandle& h, int* s) { ModuleGeometry::KillGeometry(h, s); });
    ReleaseQuietly(b.ObjHorizontalMap, [](ModuleHorizontalMap::HorizontalMapHandle& h, int* s) {
        ModuleHorizontalMap::KillHorizontalMap(h, s);
    });
    ReleaseQuietly(b.ObjHorizontalGrid, [](ModuleHorizontalGrid::HorizontalGridHandle& h, int* s) {
        ModuleHorizontalGrid::KillHorizontalGrid(h, s);
    });
    ReleaseQuietly(b.ObjBathymetry, [](ModuleBathymetry::BathymetryHandle& h, int* s) {
        ModuleBathymetry::DeassociateObjBathymetry(h, s);
    });
    ReleaseQuietly(b.ObjTime, [](ModuleTime::ComputeTimeHandle& h, int* s) { ModuleTime::KillComputeTime(h, s); });
    delete record;
    record = nullptr;
}

}  // namespace

void ResetBoxAreaIntegration();  // BottomOutput.cpp

// Puts the state that outlives an instance back to its start. Without it a second run in the same
// process would go on numbering its properties from the last IDNumber of the first; after it the
// next property gets 1 again.
void ResetProgramState() {
    g_propertyCounter = 0;
    ResetBoxAreaIntegration();
}

// ---------------------------------------------------------------------------
// The instance.

void Construct_Bottom(BottomHandle& BottomID, BottomHandle& ObjBottom, ModuleMap::MapInstance* ObjMap,
                      ModuleBathymetry::BathymetryInstance* ObjBathymetry,
                      ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid,
                      ModuleGeometry::GeometryInstance* ObjGeometry, ModuleTime::ComputeTime* ObjTime,
                      ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap, int* STAT) {
    int ready = 0;
    Ready(BottomID, ready);
    // An ID in any state but NOT_CONSTRUCTED_ takes the short way: the caller's holder is
    // associated with it and success is returned, with no file read and none of the other
    // arguments used.
    if (ready != NOT_CONSTRUCTED_) {
        AssociateAppHolder(BottomID, ObjBottom);
        SetStat(STAT, SUCCESS_);
        return;
    }
    BottomHandle record = nullptr;
    AllocateOrStop(1, sizeof(BottomObject), AllocationStop::Plain("Construct_Bottom - ModuleBottom - ERR01."),
                   [&] { record = new BottomObject; });
    BottomID = record;
    BottomObject& b = *record;
    // A stop gives up the holds taken so far and frees the record, so that a
    // program that goes on after the stop loses nothing to it.
    bool hdfHeld = false;
    // Runs on every way out until Release is called at the end. Besides freeing the record it
    // clears both of the caller's handles, which were set early and would otherwise point at freed
    // memory.
    ScopeExit discard([&] {
        DiscardQuietly(record, hdfHeld);
        BottomID = nullptr;
        ObjBottom = nullptr;
    });
    b.Header.Users = 0;
    // The record stays write-locked for the whole construction and is unlocked only when every
    // part is in place.
    Write_Lock(record);
    ObjBottom = record;
    b.Header.Users = 1;

    // The status is set to an error before the call, so that a callee that returns without writing
    // it counts as failed instead of passing on an earlier success.
    int stat = UNDEFINED_ERR_;
    ModuleTime::AssociateComputeTime(ObjTime, b.ObjTime, &stat);
    StopUnless(stat, "Construct_Bottom - ModuleBottom - ERR02.");
    DateTime begin, end;
    stat = UNDEFINED_ERR_;
    // The limits are asked with the end first and the beginning second. Both are stored at once,
    // because the file names, the output times and the check of the rates interval below are
    // worked out from ActualTime and EndTime.
    ModuleTime::GetComputeTimeLimits(b.ObjTime, &end, &begin, &stat);
    StopUnless(stat, "Construct_Bottom - ModuleBottom - ERR03.");
    b.ActualTime = begin;
    b.EndTime = end;
    // An all-zero date, with month 0 and day 0, is no calendar date, so these three marks cannot
    // be mistaken for a time of the run, as the start time could be.
    ModuleTime::SetDateInteger(b.LastOutputTime, 0, 0, 0, 0, 0, 0);
    ModuleTime::SetDateInteger(b.LastShearStressTime, 0, 0, 0, 0, 0, 0);
    ModuleTime::SetDateInteger(b.LastWaveTensionTime, 0, 0, 0, 0, 0, 0);

    // The holds are taken in order of dependence: the horizontal grid needs the bathymetry, the
    // horizontal map too, the geometry needs all three, and the map needs the geometry and the
    // time as well. Each call is given the bottom's own handles from the calls above it, so none
    // can be moved up.
    ModuleBathymetry::BathymetryHandle bathymetry = ObjBathymetry;
    ModuleBathymetry::STARTBATIM(bathymetry, b.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    StopUnless(stat, "Construct_Bottom - ModuleBottom - ERR04.");
    ModuleHorizontalGrid::HorizontalGridHandle grid = ObjHorizontalGrid;
    ModuleHorizontalGrid::ConstructHorizontalGrid(grid, b.ObjHorizontalGrid, b.ObjBathymetry, &stat);
    StopUnless(stat, "Construct_Bottom - ModuleBottom - ERR05.");
    ModuleHorizontalMap::HorizontalMapHandle horizontalMap = ObjHorizontalMap;
    ModuleHorizontalMap::ConstructHorizontalMap(horizontalMap, b.ObjHorizontalMap, b.ObjBathymetry, begin, &stat);
    StopUnless(stat, "Construct_Bottom - ModuleBottom - ERR06.");
    ModuleGeometry::GeometryHandle geometry = ObjGeometry;
    ModuleGeometry::ConstructGeometry(geometry, b.ObjGeometry, b.ObjBathymetry, b.ObjHorizontalGrid,
                                      b.ObjHorizontalMap, begin, std::nullopt, &stat);
    StopUnless(stat, "Construct_Bottom - ModuleBottom - ERR07.");
    ModuleMap::MapHandle map = ObjMap;
    ModuleMap::ConstructMap(map, b.ObjMap, b.ObjGeometry, b.ObjBathymetry, b.ObjHorizontalGrid, b.ObjHorizontalMap,
                            b.ObjTime, &stat);
    StopUnless(stat, "Construct_Bottom - ModuleBottom - ERR08.");
    // Two extents are kept apart from here on. Fields are allocated over Size, while most loops
    // that fill them run over WorkSize, the cells of the domain; what lies between the two is
    // border.
    Size3D& s = b.Size;
    Size3D& w = b.WorkSize;
    stat = UNDEFINED_ERR_;
    ModuleGeometry::GetGeometrySize(b.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB,
                                    &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    StopUnless(stat, "Construct_Bottom; Module Construct_FreeVerticalMovement. ERR09.");

    // Must follow the time limits, which go into the file names, and precede the opening of the
    // data file, whose name it reads.
    ReadBottomPropertiesFilesName(b);
    stat = UNDEFINED_ERR_;
    ED::ConstructEnterData(Trim(b.DataFile), b.ObjEnterData, nullptr, 1, &stat);
    StopUnless(stat, "subroutine Construct_Bottom; Module ModuleBottom. ERR10");

    // The global options come before the property list because the properties are checked against
    // them: mineralization and mass limitation both stop the program when FlufLayer is off.
    Construct_GlobalVariables(b);
    Construct_PropertyList(b, CutPad("<beginproperty>", NameLength), CutPad("<endproperty>", NameLength));
    Construct_BottomWaterFluxes(b);
    Construct_MineralRateList(b, CutPad("<beginmineralrate>", NameLength), CutPad("<endmineralrate>", NameLength));
    // This flag is raised by a property block with SINKS_SOURCES : BENTHIC, so it can only be
    // tested after the property list has been read.
    if (b.BenthicModelOn) {
        ConstructBenthicModel(b);
        Construc_BenthicRateList(b, CutPad("<beginbenthicrate>", NameLength),
                                 CutPad("<endbenthicrate>", NameLength));
    }
    StartOutputBoxFluxes(b);
    Construct_Time_Serie(b);
    // Comes after the global options, where the shear statistic may already have been given the
    // result file's handle. From here on hdfHeld tells the discard that the bottom has its own
    // hold on the file to give up.
    Open_HDF_OutPut_File(b);
    hdfHeld = true;

    stat = UNDEFINED_ERR_;
    // The data file is kept open until now because all the constructors above read their keywords
    // and blocks from it.
    ED::KillEnterData(b.ObjEnterData, &stat);
    StopUnless(stat, "subroutine Construct_Bottom; Module ModuleBottom. ERR11");
    Write_Unlock(record);
    // Past this point the instance belongs to the caller. Everything that can stop has to stand
    // above it, or a failure would leave a half-built record behind.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

// Fills the four file names of the instance. The data, result and final files are required and end
// the program when their keyword cannot be read; the initial file may be left out. EndTime and
// ActualTime must already be set, since the result and final names are asked with the one and the
// initial name with the other.
void ReadBottomPropertiesFilesName(BottomObject& b) {
    const auto description = [](std::string_view text) { return CutPad(text, NameLength); };
    int stat = UNDEFINED_ERR_;
    ED::ReadFileName("BOT_DAT", b.DataFile, NameLength,
                     description("ASCII file used to construct new bottom properties."), nullptr, std::nullopt, &stat);
    ReportUnless(stat == SUCCESS_, "ReadBottomPropertiesFilesName; ModuleBottom. ERR01.");
    stat = UNDEFINED_ERR_;
    ED::ReadFileName("BOT_HDF", b.HDFFile, NameLength,
                     description("Instant fields of bottom properties in HDF format."), &b.EndTime, "bot", &stat);
    ReportUnless(stat == SUCCESS_, "ReadBottomPropertiesFilesName; ModuleBottom. ERR02.");
    stat = UNDEFINED_ERR_;
    ED::ReadFileName("BOT_FIN", b.FinalFile, NameLength,
                     description("Bottom properties final values in HDF format."), &b.EndTime, "bof", &stat);
    ReportUnless(stat == SUCCESS_, "ReadBottomPropertiesFilesName; ModuleBottom. ERR03.");
    CheckFinalFile(Trim(b.FinalFile));
    stat = UNDEFINED_ERR_;
    ED::ReadFileName("BOT_INI", b.InitialFile, NameLength,
                     description("Bottom properties initial values in HDF format."), &b.ActualTime, std::nullopt,
                     &stat);
    // The three failures are told apart. A file that is named but not there is fatal, and so is an
    // unexpected status, but an absent BOT_INI is only noted in the log: a run whose
    // characteristics all start from new values has no use for it. It is needed once a
    // characteristic sets its _OLD option.
    if (stat == FILE_NOT_FOUND_ERR_)
        ReportError(FATAL, INTERNAL, "Initial file not found - ReadBottomPropertiesFilesName; ModuleBottom. ERR04.");
    else if (stat == KEYWORD_NOT_FOUND_ERR_)
        ED::ReportLogNote(ED::KEYWORD, "Keyword BOT_INI not found - ModuleBottom. ERR05");
    else if (stat != SUCCESS_)
        ReportError(FATAL, INTERNAL, "calling ReadFileName - ReadBottomPropertiesFilesName; ModuleBottom. ERR06.");
}

// Opens the result file and writes the grid into it, once, before any field. The two coordinate
// vectors and the bathymetry are borrowed for the writing and given back at the end; each step has
// its own error number, except that both openings share number 1.
void Open_HDF_OutPut_File(BottomObject& b) {
    const auto fail = [](int number) { ReportError(FATAL, INTERNAL, "Open_HDF_OutPut_File - Bottom - " + ErrText(number)); };
    int create = 0;
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    int stat = UNDEFINED_ERR_;
    // The handle goes in both as the one to share and as the one to fill. It may already be set
    // here, because ConstructShearStatistics passes the same handle and the same file name to the
    // statistic.
    HDF::HDFOpenFile(b.ObjHDF, b.ObjHDF, Trim(b.HDFFile), create, &stat);
    if (stat != SUCCESS_) fail(1);
    stat = UNDEFINED_ERR_;
    HDF::HDFOpenTwin(b.ObjHDF, Trim(b.HDFFile), &stat);
    if (stat != SUCCESS_) fail(1);
    tidra::Array1DView<const float> xx, yy;
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetGridXX(b.ObjBathymetry, xx, &stat);
    if (stat != SUCCESS_) fail(2);
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetGridYY(b.ObjBathymetry, yy, &stat);
    if (stat != SUCCESS_) fail(3);
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetBathymetry(b.ObjBathymetry, b.BathymetryView, &stat);
    if (stat != SUCCESS_) fail(4);
    int first = 0;
    HDF::GetHDFConstants(&first);
    const Size3D& w = b.WorkSize;
    stat = UNDEFINED_ERR_;
    // The window is that of WorkSize, so the border cells stay out of the file. The fill value is
    // the NullReal that the characteristics are allocated with.
    HDF::SetHDFOutputParameters(
        b.ObjHDF, {.DataCode = first, .FillValue = NullReal, .ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB, .JUB = w.JUB},
        &stat);
    if (stat != SUCCESS_) fail(5);
    stat = UNDEFINED_ERR_;
    HDF::HDFWriteGrid(b.ObjHDF, b.BathymetryView, xx, yy, {}, {}, std::nullopt, &stat);
    if (stat != SUCCESS_) fail(6);
    stat = UNDEFINED_ERR_;
    // The borrowed views may go back only now, after HDFWriteGrid has read them.
    ModuleBathymetry::UngetBathymetry1D(b.ObjBathymetry, xx, &stat);
    if (stat != SUCCESS_) fail(7);
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::UngetBathymetry1D(b.ObjBathymetry, yy, &stat);
    if (stat != SUCCESS_) fail(8);
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::UngetBathymetry2D(b.ObjBathymetry, b.BathymetryView, &stat);
    if (stat != SUCCESS_) fail(9);
}

// ---------------------------------------------------------------------------
// Global options.

namespace {

using GlobalRow = OptionRow<BottomObject>;

// The rugosity sources, read beside the record.
struct RugositySources {
    // Both names start as the placeholder "******.***", which Construct_GlobalVariables compares
    // with to learn whether the keyword was given.
    std::string File;
    std::string Box;
};

// The length of the table is deduced from the array, so that rows can be added to a table without
// a count to keep in step. The target can be the record, a property or a small local struct.
template <class S, std::size_t N>
void ReadRows(ED::EnterDataHandle file, S& target, const OptionRow<S> (&rows)[N]) {
    ReadOptions(file, target, std::span<const OptionRow<S>>(rows), {.Client = Client});
}

// A time step as a stop names it.
std::string Seconds(float dt) {
    // Default stream formatting shows at most six significant digits, which hides the rounding of
    // a 4-byte value: a step of 0.1f reads "0.1".
    std::ostringstream text;
    text << dt;
    return text.str();
}

// The interval checks of the mineralization step against the model step and
// the run period.
void CheckRatesInterval(const BottomObject& b, float DT) {
    const std::string step = "the step of the rates: a whole number of model time steps, DT : " + Seconds(DT) + " s";
    // Covers both stops below with one note, which has to be made before either of them ends the
    // program.
    if (b.DTRates < DT || !Whole(b.DTRates / DT))
        platform::NoteSubject({.Keyword = "DT_RATES", .File = Trim(b.DataFile), .Why = step});
    // Tested before the multiple, so that a step that is too small gets its own message. With a
    // model step of 60 s, DT_RATES of 30 stops here although its quotient 0.5 is not whole either;
    // 90 gives 1.5 and stops at the next test; 3600 gives 60 and passes.
    if (b.DTRates < DT) {
        WriteEmptyLine();
        WriteLine("DT_RATES time step smaller than model time step.");
        Stop(GlobalStop("Module", 7));
    }
    // This is also the outcome when DT_RATES is not given, since the model step is its default.
    // The run period is then not examined and no warning is written.
    if (b.DTRates == DT) return;
    if (!Whole(b.DTRates / DT)) {
        WriteEmptyLine();
        WriteLine("DT_RATES time step is not a multiple of model time step.");
        Stop(GlobalStop("Module", 8));
    }
    // The last check only warns. For a period of 9000 s and DT_RATES of 3600 the quotient is 2.5;
    // the fraction 0.5 times 3600 leaves 1800 s at the end of the run without mineralization. The
    // quotient and the remainder are worked out in 4-byte reals, and the seconds are truncated.
    const float period = static_cast<float>(ModuleTime::TimeMinusTime(b.EndTime, b.ActualTime));
    const float q = period / b.DTRates;
    if (Whole(q)) return;
    const float left = std::trunc((q - std::trunc(q)) * b.DTRates);
    WriteEmptyLine();
    WriteLine("DT_RATES is not multiple of the run period.");
    Out() << ' ' << "Mineralization wont be computed in the last" << ' ' << ListReal4(left) << " seconds." << '\n';
    WriteLine("Subroutine Construct_GlobalVariables; Module ModuleBottom. WRN01.");
    ReportError(ED::WARNING, ED::KEYWORD,
                "DT_RATES : " + ShortestReal4(b.DTRates) + " of " + Trim(b.DataFile) +
                    " does not divide the run period: the mineralization is not computed in its last " +
                    ShortestReal4(left) + " s");
}

// Fills the rugosity of the WorkSize cells from a file of its own. It is read through the second
// input handle, because the bottom's data file is still open in the first. The border cells are
// not in the file and keep the RUGOSITY value the array was allocated with.
void ReadRugosityFile(BottomObject& b, const std::string& name) {
    int stat = UNDEFINED_ERR_;
    ED::ConstructEnterData(Trim(name), b.ObjEnterData2, nullptr, 1, &stat);
    ReportUnless(stat == SUCCESS_, GlobalText("ERR17"));
    int client = 0, first = 0, last = 0;
    bool found = false;
    stat = UNDEFINED_ERR_;
    // The search locks the block for this client, which is why Block_Unlock has to be called
    // before the file is killed. The two line numbers it gives back are those of the begin and end
    // markers, not of the first and last values.
    ED::ExtractBlockFromBuffer(b.ObjEnterData2, client, CutPad("<RugosityBegin>", NameLength),
                               CutPad("<RugosityEnd>", NameLength), found, &first, &last, &stat);
    ReportUnless(stat == SUCCESS_, GlobalText("ERR18"));
    if (!found) {
        WriteEmptyLine();
        WriteLine("Error reading file: " + Trim(name));
        WriteLine("   Values should be detween labels:");
        WriteLine("       <RugosityBegin>");
        for (int n = 0; n < 3; ++n) WriteLine("           .");
        WriteLine("       <RugosityEnd>");
        ReportError(FATAL, INTERNAL, GlobalText("ERR19"));
    }
    const Size3D& w = b.WorkSize;
    // One value a cell: one more or less would move every later value.
    const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1, cols = static_cast<long long>(w.JUB) - w.JLB + 1;
    // The count is checked before any value is taken, so that a block of the wrong length is
    // refused as a whole rather than after part of the field has been filled.
    if (!ED::BlockHoldsValues(b.ObjEnterData2, "<RugosityBegin>", first, last, rows * cols,
                              "one value a line for " + ED::CellCountText(rows, cols) + " of the grid, row after row"))
        ReportError(FATAL, INTERNAL, GlobalText("ERR20"));
    int line = first;
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j) {
            // A block with too few lines ends at its end marker, which is no value.
            ++line;
            int got = 0;
            stat = UNDEFINED_ERR_;
            float value = 0.0f;
            if (line < last) ED::GetData(value, b.ObjEnterData2, got, {.LineNumber = line}, &stat);
            // Three things are refused alike: a line at or beyond the end marker, which was not
            // read at all, a line that cannot be read, and a line without a value.
            ReportUnless(line < last && stat == SUCCESS_ && got != 0, GlobalText("ERR20"));
            // As RUGOSITY: below 0 the closure's wall values have no finite value.
            if (!(value >= 0.0f)) {
                // Cuts the refused value out of its line for the report: leading blanks go, then
                // everything from the next blank, tab, carriage return or "!". From "  -0.5 !
                // sand" it keeps "-0.5". The minimum guards the line of blanks only, where the
                // search finds nothing and returns a huge position. The test above is negated so
                // that a NaN, for which every comparison is false, lands here too.
                std::string_view text = b.ObjEnterData2->Line(line);
                text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t")));
                text = text.substr(0, text.find_first_of(" \t\r!"));
                platform::NoteRead({.File = b.ObjEnterData2->FileName,
                                    .Value = text,
                                    .Line = line,
                                    .Problem = platform::ReadProblem::ValueRefused,
                                    .Why = "a roughness of 0 (no friction) or more is needed"});
                ReportError(FATAL, ED::KEYWORD, GlobalText("ERR20a"));
            }
            b.Rugosity(i, j) = value;
        }
    stat = UNDEFINED_ERR_;
    ED::Block_Unlock(b.ObjEnterData2, client, &stat);
    ReportUnless(stat == SUCCESS_, GlobalText("ERR21"));
    stat = UNDEFINED_ERR_;
    ED::KillEnterData(b.ObjEnterData2, &stat);
    ReportUnless(stat == SUCCESS_, GlobalText("ERR22"));
}

// A box instance of the bottom's own, started from a box file into ObjBoxDif,
// its 2-D map lent and the number of its boxes asked.
struct BoxValues {
    // Borrowed from the box instance, so it has to be given back before that instance is killed.
    BD::Boxes2DView Map;
    // The valid box numbers are 1 to Count; a map value outside that range means the cell is in no
    // box.
    int Count = 0;
};

// The last three arguments are the stop texts of the three calls, which lets the rugosity and the
// 2-D characteristics share this code and keep their own error numbers. The instance stays in
// ObjBoxDif and the map stays borrowed until EndBoxes is called, so the two must be paired.
BoxValues StartBoxes(BottomObject& b, const std::string& file, const std::string& start, const std::string& map,
                     const std::string& count) {
    int stat = UNDEFINED_ERR_;
    BD::StartBoxDif(b.ObjBoxDif, b.ObjBoxDif, b.ObjBathymetry, b.ObjGeometry, b.ObjTime, b.ObjMap,
                    b.ObjHorizontalMap, b.ObjHorizontalGrid, 0.0f, std::string_view(Trim(file)), std::nullopt, nullptr,
                    nullptr, std::nullopt, &stat);
    StopUnless(stat, start);
    BoxValues boxes;
    stat = UNDEFINED_ERR_;
    BD::GetBoxes2D(b.ObjBoxDif, boxes.Map, &stat);
    StopUnless(stat, map);
    stat = UNDEFINED_ERR_;
    BD::GetNumberOfBoxes(b.ObjBoxDif, &boxes.Count, nullptr, &stat);
    StopUnless(stat, count);
    return boxes;
}

// Reads one value per box under the keyword; the stops of a wrong count, a
// bad value and a missing keyword.
std::vector<float> ReadBoxValues(BottomObject& b, std::string_view keyword, int searchType, int count,
                                 std::string_view getDataLine, std::string_view countLine, std::string_view missingLine, const std::string& wrong,
                                 const std::string& bad, const std::string& missing) {
    std::vector<float> values;
    // A negative count would turn into an enormous size when converted to the unsigned type, so it
    // is taken as 0.
    AllocateOrStop(values, static_cast<std::size_t>(std::max(count, 0)), 0.0f, AllocationStop{});
    int found = 0;
    int stat = UNDEFINED_ERR_;
    ED::GetData(std::span<float>(values), b.ObjEnterData, found,
                {.SearchType = searchType, .Keyword = keyword, .Client = Client}, &stat);
    // A wrong number of values is separated from the other failures because the user can correct
    // it in the data file and gets two explaining lines. A keyword that is absent is no error
    // status: it shows only as nothing found, and is tested last.
    if (stat == VALUE_READ_ERR_) {
        WriteEmptyLine();
        WriteLine(getDataLine);
        WriteLine(countLine);
        Stop(wrong);
    }
    StopUnless(stat, bad);
    if (found == 0) {
        WriteEmptyLine();
        WriteLine(missingLine);
        Stop(missing);
    }
    return values;
}

// Gives the box map back while a stop unwinds, so the box instance can go.
auto GiveBackOnStop(BottomObject& b, BoxValues& boxes) {
    // The guard holds references to its arguments, so the box values must be declared before it
    // and outlive it. On a normal exit it does nothing, since EndBoxes gives the map back then;
    // during a stop it acts before the discard of Construct_Bottom, which kills the box instance.
    return ScopeExit([&b, &boxes] {
        if (!Unwinding() || !boxes.Map.Data()) return;
        try {
            int stat = 0;
            BD::UngetBoxDif2D(b.ObjBoxDif, boxes.Map, &stat);
        } catch (...) {
        }
    });
}

// Closes what StartBoxes opened, the map first and the instance after it. It also empties
// ObjBoxDif for the next user, as each characteristic set by boxes starts its instance in the same
// handle.
void EndBoxes(BottomObject& b, BoxValues& boxes, const std::string& unget, const std::string& kill) {
    int stat = UNDEFINED_ERR_;
    BD::UngetBoxDif2D(b.ObjBoxDif, boxes.Map, &stat);
    StopUnless(stat, unget);
    stat = UNDEFINED_ERR_;
    BD::KillBoxDif(b.ObjBoxDif, &stat);
    StopUnless(stat, kill);
}

// Sets the rugosity from one value per box. The box file gives the shapes, while the values come
// from BOXES_VALUES in the bottom's own data file. All values are checked before the first cell is
// written.
void ReadRugosityBoxes(BottomObject& b, const std::string& file) {
    BoxValues boxes = StartBoxes(b, file, GlobalStop("Module", 24), GlobalStop("Module", 25), GlobalStop("module", 26));
    auto giveBack = GiveBackOnStop(b, boxes);
    const std::vector<float> values =
        ReadBoxValues(b, "BOXES_VALUES", ED::FromFile, boxes.Count, "Error calling GetData.",
                      "Number of box values is incorrect.",
                      "Error do not have the box concentrations.", GlobalStop("module", 27),
                      GlobalStop("module", 28), GlobalStop("module", 29));
    for (float value : values)
        if (!(value >= 0.0f)) {
            platform::NoteSubject({.Keyword = "BOXES_VALUES", .Why = "roughnesses of 0 (no friction) or more are needed"});
            ReportError(FATAL, ED::KEYWORD, "Subroutine Construct_GlobalVariables; module ModuleBottom. ERR29a.");
        }
    const Size3D& s = b.Size;
    const Size3D& w = b.WorkSize;
    bool outside = false;
    // Runs over Size, border included, and writes every cell, so nothing from a rugosity file read
    // earlier survives. With three boxes of 0.002, 0.003 and 0.004, a cell with map value 2 takes
    // 0.003, and one with 0 or 4 takes RUGOSITY.
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            const int n = boxes.Map(i, j);
            const bool inBox = n > 0 && n <= boxes.Count;
            // Only cells of WorkSize count here. Border cells outside the boxes take RUGOSITY as
            // well, but they do not make a valid RUGOSITY necessary.
            outside = outside || (!inBox && i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB);
            b.Rugosity(i, j) = inBox ? values[n - 1] : b.RugosityValue;
        }
    // The cells of the domain outside every box take RUGOSITY, which must
    // then be a roughness.
    if (outside && !(b.RugosityValue >= 0.0f)) {
        platform::NoteSubject({.Keyword = "RUGOSITY",
                               .Why = "a roughness of 0 (no friction) or more is needed for the cells outside the "
                                      "boxes of RUGOSITY_BOX"});
        ReportError(FATAL, ED::KEYWORD, GlobalText("ERR13a"));
    }
    EndBoxes(b, boxes, GlobalStop("module", 31), GlobalStop("module", 32));
}

// The second row is read only when the first has switched the statistics on, so their order in the
// table matters. With the statistics on, the file name has no default and its absence ends the
// program.
const GlobalRow kShearStatisticsRows[] = {
    {.Keyword = "STATISTICS_SHEAR",
     .Field = Into(&BottomObject::ShearStatistics, false),
     .BadStatus = Reported("ConstructShearStatistics - Bottom - ERR01")},
    {.Keyword = "STATISTICS_SHEAR_FILE",
     .Field = IntoText(&BottomObject::ShearStatisticsFile, NameLength),
     .When = [](const BottomObject& b) { return b.ShearStatistics; },
     .BadStatus = Reported("ConstructShearStatistics - Bottom - ERR02"),
     .Missing = Reported("ConstructShearStatistics - Bottom - ERR02")},
};

// A table of one row, because the flag has to be known before the wave height and period are
// built; the remaining layer options are read after those.
const GlobalRow kWaveRows[] = {
    {.Keyword = "WAVETENSION",
     .Field = Into(&BottomObject::WaveTension, false),
     .BadStatus = Plain("Construct_GlobalVariables; ModuleBottom. ERR03.")},
};

// The reference depth and shear stress depend on the limitation flag in the row above them and are
// skipped without it. Their defaults, 0.2 and 0.25, therefore apply only with the limitation
// switched on.
const GlobalRow kLayerRows[] = {
    {.Keyword = "SHEAR_STRESS_LIMITATION",
     .Field = Into(&BottomObject::ShearStressLimitation, false),
     .BadStatus = Plain("Construct_GlobalVariables; ModuleBottom. ERR03a.")},
    {.Keyword = "REFERENCE_DEPTH",
     .Field = Into(&BottomObject::ReferenceDepth, 0.2f),
     .When = [](const BottomObject& b) { return b.ShearStressLimitation; },
     .BadStatus = Plain("Construct_GlobalVariables; ModuleBottom. ERR03b.")},
    {.Keyword = "REFERENCE_SHEAR_STRESS",
     .Field = Into(&BottomObject::ReferenceShearStress, 0.25f),
     .When = [](const BottomObject& b) { return b.ShearStressLimitation; },
     .BadStatus = Plain("Construct_GlobalVariables; ModuleBottom. ERR03c.")},
    {.Keyword = "FLUFLAYER", .Field = Into(&BottomObject::FlufLayer, false), .BadStatus = Reported(GlobalText("ERR06"))},
};

// DT_RATES defaults to the model step, put into DTRates before the row.
const GlobalRow kRatesRows[] = {
    {.Keyword = "DT_RATES", .Field = Into(&BottomObject::DTRates, &BottomObject::DTRates),
     .BadStatus = Reported(GlobalText("ERR06b"))},
};

// RUGOSITY has no default and must be given even when a file or boxes follow, because its value
// fills the whole array first and remains in the cells those sources do not set.
const GlobalRow kRugosityRows[] = {
    {.Keyword = "MANNING", .Field = Into(&BottomObject::Manning, false), .BadStatus = Reported(GlobalText("ERR12"))},
    {.Keyword = "RUGOSITY",
     .Field = Into(&BottomObject::RugosityValue),
     .BadStatus = Reported(GlobalText("ERR13")),
     // The user's omission, not the program's: a keyword report.
     .Missing = OptionStop::Report(ModuleEnterData::KEYWORD, GlobalText("ERR14"))},
};

// The placeholder default stands for a keyword that was not given; the same text is compared
// against in Construct_GlobalVariables, so the two have to change together.
const OptionRow<RugositySources> kRugositySourceRows[] = {
    {.Keyword = "RUGOSITY_FILE",
     .Field = IntoText(&RugositySources::File, NameLength, "******.***"),
     .BadStatus = Reported(GlobalText("ERR16"))},
    {.Keyword = "RUGOSITY_BOX",
     .Field = IntoText(&RugositySources::Box, NameLength, "******.***"),
     .BadStatus = Reported(GlobalText("ERR23"))},
};

const GlobalRow kWaterFluxRows[] = {
    {.Keyword = "BOTTOMWATERFLUXES",
     .Field = Into(&BottomObject::BottomWaterFluxesOn, false),
     .BadStatus = Reported(GlobalText("ERR10"))},
};

// The characteristic (field, name, short name, default) of the global options.
void GlobalCharacteristic(BottomObject& b, Bottom2DField& field, std::string_view name, std::string_view shortName,
                          float defaultValue) {
    // Global characteristics take their keywords from the whole data file rather than from a
    // block, and use their own name as the group name in the initial file.
    Construct_2D_Characteristics(b, field, name, shortName, name, ED::FromFile, defaultValue);
}

}  // namespace

// Reads the options in stages, each switch before the fields that hang on it: the wave fields
// exist only with WAVETENSION, the sediment density and porosity only with FLUFLAYER. A field
// whose switch is off is not built, so later code must test the switch before using it.
void Construct_GlobalVariables(BottomObject& b) {
    b.PropertiesNumber = 0;
    AllocateOrStop(ShearRows(b));
    ConstructShearStatistics(b);
    GlobalCharacteristic(b, b.CriticalShearErosion, "Critical_Shear_Erosion", "CSE", 0.2f);
    GlobalCharacteristic(b, b.CriticalShearDeposition, "Critical_Shear_Deposition", "CSD", 0.1f);
    GlobalCharacteristic(b, b.ErosionRate, "M_Erosion", "ME", 5.0e-5f);
    ReadRows(b.ObjEnterData, b, kWaveRows);
    if (b.WaveTension) {
        GlobalCharacteristic(b, b.WaveHeight, "Wave_High", "WH", 0.0f);
        GlobalCharacteristic(b, b.WavePeriod, "Wave_Period", "WP", 0.0f);
    }
    ReadRows(b.ObjEnterData, b, kLayerRows);
    if (b.FlufLayer) {
        GlobalCharacteristic(b, b.SedimentDryDensity, "Sediment_DryDensity", "SD", 2000.0f);
        GlobalCharacteristic(b, b.FlufPorosity, "FlufPorosity", "FP", 0.8f);
        // The model step is put into DTRates first because the DT_RATES row uses the member's
        // current value as its default. The check comes after the row, when the value is final.
        float DT = 0.0f;
        int stat = UNDEFINED_ERR_;
        ModuleTime::GetComputeTimeStepRatio(b.ObjTime, DT, &stat);
        StopUnless(stat, "Subroutine Construct_GlobalVariables; Module ModuleBottom. ERR06b.");
        b.DTRates = DT;
        ReadRows(b.ObjEnterData, b, kRatesRows);
        CheckRatesInterval(b, DT);
    }
    ReadRows(b.ObjEnterData, b, kRugosityRows);
    // Stands after the RUGOSITY row and before the file and boxes, since it fills every cell with
    // the value just read and would wipe out theirs if it came later.
    AllocateOrStop({AllocationRow(b.Rugosity, Horizontal(b.Size), b.RugosityValue, Reported(GlobalText("ERR15")))});
    RugositySources sources;
    ReadRows(b.ObjEnterData, sources, kRugositySourceRows);
    constexpr std::string_view unset = "******.***";
    // A roughness below 0 gives the closure's wall values no finite value (0
    // is a bottom without friction); a file or boxes give every cell a value
    // of their own.
    if (Trim(sources.File) == unset && Trim(sources.Box) == unset && !(b.RugosityValue >= 0.0f)) {
        platform::NoteSubject({.Keyword = "RUGOSITY", .Why = "a roughness of 0 (no friction) or more is needed"});
        ReportError(FATAL, ED::KEYWORD, GlobalText("ERR13a"));
    }
    // The two sources do not exclude each other. When both are given the file is still read and
    // checked, and the boxes, read second, then overwrite the whole field.
    if (Trim(sources.File) != unset) ReadRugosityFile(b, sources.File);
    if (Trim(sources.Box) != unset) ReadRugosityBoxes(b, sources.Box);
}

// Builds the statistic of the shear stress when it is asked for. It needs the map, geometry and
// time holds as well as the name of the result file, all taken earlier in Construct_Bottom.
void ConstructShearStatistics(BottomObject& b) {
    ReadRows(b.ObjEnterData, b, kShearStatisticsRows);
    if (!b.ShearStatistics) return;
    std::string name;
    int stat = UNDEFINED_ERR_;
    // The name given to the statistic is looked up by property number, so it follows the model's
    // property table rather than a text kept here.
    ModuleGlobalData::GetPropertyName(115, name, NameLength, stat);
    ReportUnless(stat == SUCCESS_, "ConstructShearStatistics - Bottom - ERR03");
    stat = UNDEFINED_ERR_;
    ModuleStatistic::ConstructStatistic(b.ObjShearStatistic, b.ObjMap, b.ObjGeometry, b.ObjHorizontalMap,
                                        b.ObjHorizontalGrid, b.ObjBathymetry, b.ObjTime, b.ObjHDF,
                                        Trim(b.ShearStatisticsFile), Trim(b.HDFFile), Trim(name), &stat);
    ReportUnless(stat == SUCCESS_, "ConstructShearStatistics - Bottom - ERR04");
}

// Without the option nothing is allocated and the water column is not built, so its users have to
// test BottomWaterFluxesOn. Only the first row of the water column table is allocated at this
// point.
void Construct_BottomWaterFluxes(BottomObject& b) {
    ReadRows(b.ObjEnterData, b, kWaterFluxRows);
    if (!b.BottomWaterFluxesOn) return;
    AllocateOrStop(std::span<const AllocationRow>(WaterColumnRows(b)).first(1));
    Construct_BottomWaterColumn(b);
}

// ---------------------------------------------------------------------------
// The property list.

namespace {

using PropertyRow = OptionRow<BottomProperty>;

// NAME is the one required entry; the units and the description have defaults. These rows search
// inside the property's block, not the whole file, so they can be read only while
// Construct_PropertyList has a block extracted.
const OptionRow<PropertyID> kIDRows[] = {
    {.Keyword = "NAME",
     .Field = IntoText(&PropertyID::Name, NameLength),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_ID; Module ModuleBottom. ERR01."),
     .Missing = Plain("Property without name - Subroutine Construct_ID; Module ModuleBottom. ERR02."),
     .After =
         [](PropertyID& id, const OptionLookup&) {
             // Runs once the name has been read: a name the model does not know is noted with its
             // keyword and then ends the program, before the units and description are looked at.
             if (ModuleGlobalData::CheckPropertyName(id.Name)) return;
             ModuleGlobalData::NameRefusedPropertyName("NAME", id.Name);
             Raise(Plain("The property name is not recognised - Subroutine Construct_ID; Module ModuleBottom. ERR03"));
         }},
    {.Keyword = "UNITS",
     .Field = IntoText(&PropertyID::Units, NameLength, "kg/m2"),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_ID; Module ModuleBottom. ERR04.")},
    {.Keyword = "DESCRIPTION",
     .Field = IntoText(&PropertyID::Description, NameLength, "No description was given."),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_ID; Module ModuleBottom. ERR05.")},
};

// Two words have an effect in the construction: MINERALIZATION gives the property an array of its
// own, and BENTHIC switches on the benthic model for the whole instance.
const PropertyRow kSinksSourcesRows[] = {
    {.Keyword = "SINKS_SOURCES",
     .Field = IntoText(&BottomProperty::SinksSources, NameLength, "NO"),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_Evolution; ModuleBottom. ERR02.")},
};

// DT_INTERVAL defaults to the model step, put into DTInterval before the row.
const PropertyRow kIntervalRows[] = {
    {.Keyword = "DT_INTERVAL",
     .Field = Into(&BottomProperty::DTInterval, &BottomProperty::DTInterval),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_Evolution; Module ModuleBottom. ERR05.")},
};

// The limitation is on unless the block turns it off. Its minimum stands in a table of its own,
// read only when the limitation stays on.
const PropertyRow kMassLimitationRows[] = {
    {.Keyword = "MASS_LIMITATION",
     .Field = Into(&BottomProperty::MassLimitation, true),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_MassRestrictions; Module ModuleBottom. ERR01.")},
};

const PropertyRow kMassMinRows[] = {
    {.Keyword = "MASS_MIN",
     .Field = Into(&BottomProperty::MassMin, 1.0e-6f),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_MassRestrictions; Module ModuleBottom. ERR03.")},
};

// PARTICULATE defaults to the particulate test of the name, put into
// Particulate before the row.
const PropertyRow kParticulateRows[] = {
    {.Keyword = "PARTICULATE",
     .Field = Into(&BottomProperty::Particulate, &BottomProperty::Particulate),
     .SearchType = ED::FromBlock},
};

const PropertyRow kOutputRows[] = {
    {.Keyword = "TIME_SERIE",
     .Field = Into(&BottomProperty::TimeSerie, false),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_OutPut; ModuleBottom. ERR01.")},
    {.Keyword = "BOX_TIME_SERIE",
     .Field = Into(&BottomProperty::BoxTimeSerie, false),
     .SearchType = ED::FromBlock,
     .BadStatus = Plain("Subroutine Construct_OutPut; ModuleBottom. ERR02.")},
};

// Both names are brought to the same fixed length before they are compared, so trailing blanks
// make no difference. Upper and lower case do.
bool NameIs(const BottomProperty& p, std::string_view name) {
    return CutPad(p.ID.Name, NameLength) == CutPad(name, NameLength);
}

void Construct_ID(BottomObject& b, BottomProperty& p) {
    // The counter is raised before the block is read, so the numbers start at 1 and a property
    // that stops halfway has used its number up. It belongs to the program and not to the
    // instance: a second bottom continues where the first ended.
    p.ID.IDNumber = ++g_propertyCounter;
    ReadRows(b.ObjEnterData, p.ID, kIDRows);
}

// A check of a keyword of a property's block names it, the property and what
// it wants (and the other keyword it weighs).
void NoteProperty(const BottomProperty& p, std::string_view keyword, const std::string& why,
                  std::string_view with = {}) {
    const std::string where = "property " + Trim(p.ID.Name);
    platform::NoteSubject({.Keyword = keyword, .Where = where, .Why = why, .With = with});
}

// Settles how the property evolves: its sinks and sources, its own time step and the time that
// step is counted from. It raises flags on the instance as well as on the property, so it affects
// more than the block being read.
void Construct_Evolution(BottomObject& b, BottomProperty& p) {
    float DT = 0.0f;
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeTimeStepRatio(b.ObjTime, DT, &stat);
    StopUnless(stat, "Subroutine Construct_Evolution; Module ModuleBottom. ERR01.");
    ReadRows(b.ObjEnterData, p, kSinksSourcesRows);
    const std::string word = TrimRight(p.SinksSources);
    if (word == "MINERALIZATION") {
        if (!b.FlufLayer) {
            NoteProperty(p, "SINKS_SOURCES", "the mineralization takes place in the fluf layer: FLUFLAYER : 1 is needed",
                         "FLUFLAYER");
            WriteLine("Fluf layer must be defined - Verify your options");
            Stop("Subroutine Construct_Evolution; ModuleBottom. ERR03.");
        }
        AllocateOrStop({AllocationRow(p.Mineralization, Horizontal(b.Size), 0.0f,
                                      Reported("Construct_Evolution - Bottom - ERR04"))});
    }
    if (word == "BENTHIC") {
        // Raised here and not lowered again, so one benthic property is enough to have the benthic
        // model built after the list. The two flags below tell that model which of its producers
        // are present among the properties.
        b.BenthicModelOn = true;
        if (NameIs(p, "macroalgae"))
            b.BenthicModel.MacroAlgaeProperty = true;
        else if (NameIs(p, "microphytobenthos"))
            b.BenthicModel.MicrophytobenthosProperty = true;
    }
    // The current value of the member is the default of the row, so a property without DT_INTERVAL
    // gets the model step. An equal step passes the test below: with a model step of 60 s, 60 is
    // accepted and 30 ends the program.
    p.DTInterval = DT;
    ReadRows(b.ObjEnterData, p, kIntervalRows);
    if (p.DTInterval < DT) {
        NoteProperty(p, "DT_INTERVAL", "at least the model time step, DT : " + Seconds(DT) + " s");
        Stop(" Erro no passo temporal - Construct_Evolution - Module ModuleBottom. ERR06.");
    }
    p.LastCompute = b.ActualTime;
}

// Because the limitation is on by default, a model without a fluf layer has to say MASS_LIMITATION
// : 0 in each property block, or the first property that does not will end the program here.
void Construct_MassRestrictions(BottomObject& b, BottomProperty& p) {
    ReadRows(b.ObjEnterData, p, kMassLimitationRows);
    if (!p.MassLimitation) return;
    if (!b.FlufLayer) {
        NoteProperty(p, "MASS_LIMITATION", "the mass is limited in the fluf layer: FLUFLAYER : 1 is needed, or "
                                           "MASS_LIMITATION : 0", "FLUFLAYER");
        WriteLine("Model is running without a fluf layer.");
        WriteLine("Verify your options");
        Stop("Subroutine Construct_MassRestrictions; Module ModuleBottom. ERR02.");
    }
    ReadRows(b.ObjEnterData, p, kMassMinRows);
}

// Gives a property with mass limitation its initial mass. It needs MassMin from
// Construct_MassRestrictions, both as the default value and as the lower limit. The water points
// map is borrowed for the duration and goes back at the end or, on a stop, through the guard.
void Construct_PropertyValues(BottomObject& b, BottomProperty& p) {
    ModuleMap::MapView waterPoints;
    int stat = UNDEFINED_ERR_;
    ModuleMap::GetWaterPoints3D(b.ObjMap, waterPoints, &stat);
    StopUnless(stat, "Construct_PropertyValues - ModuleBottom - ERR01");
    // A stop in the mass keywords gives the map back.
    ScopeExit giveBack([&] {
        if (!Unwinding() || !waterPoints.Data()) return;
        try {
            int ignored = 0;
            ModuleMap::UngetMap3D(b.ObjMap, waterPoints, &ignored);
        } catch (...) {
        }
    });
    // The keywords are MA_DEFAULTVALUE, MA_OLD and so on, read from the block. As MassMin is the
    // default, a property that gives none of them starts at its minimum mass. The group name
    // "Mass_Available" is the one read_Old_Bottom_Properties_HDF replaces by the property's own.
    Construct_2D_Characteristics(b, p.Mass, p.ID.Name, "MA", "Mass_Available", ED::FromBlock, p.MassMin);
    const Size3D& w = b.WorkSize;
    // Raises too small masses whatever their source: with MASS_MIN of 1.0e-6 a mass of 0 becomes
    // 1.0e-6. Only cells whose uppermost layer is a water point are touched; land cells keep what
    // was read.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (waterPoints(i, j, w.KUB) == 1 && p.Mass.Field(i, j) < p.MassMin) p.Mass.Field(i, j) = p.MassMin;
    const Bounds<2> s = Horizontal(b.Size);
    if (NameIs(p, "cohesive sediment")) {
        AllocateOrStop({AllocationRow(p.MassBeforeErosion, s, 0.0f,
                                      Plain("Subroutine Construct_PropertyValues; Module ModuleBottom. ERR02."))});
        // Taken after the masses have been raised, so that the two fields start equal.
        p.MassBeforeErosion = p.Mass.Field;
    }
    if (TrimRight(p.SinksSources) == "BENTHIC")
        AllocateOrStop({AllocationRow(p.BenthicField, s, NullReal,
                                      Plain("Subroutine Construct_PropertyValues; Module ModuleBottom. ERR03.")),
                        AllocationRow(p.BenthicFlux, s, NullReal,
                                      Plain("Subroutine Construct_PropertyValues; Module ModuleBottom. ERR04."))});
    stat = UNDEFINED_ERR_;
    ModuleMap::UngetMap3D(b.ObjMap, waterPoints, &stat);
    StopUnless(stat, "Construct_PropertyValues - Module Bottom - ERR03");
}

// The output times come from OUTPUT_TIME in the property's block, within the run from ActualTime
// to EndTime. NextOutPut starts at 1 only when there are outputs, so it must not be used without
// OutPutON.
void Construct_OutPut(BottomObject& b, BottomProperty& p) {
    ReadRows(b.ObjEnterData, p, kOutputRows);
    int stat = UNDEFINED_ERR_;
    ED::GetOutPutTime(b.ObjEnterData, b.ActualTime, b.EndTime, "OUTPUT_TIME", ED::FromBlock, p.OutTime, p.OutPutON,
                      nullptr, &stat);
    ReportUnless(stat == SUCCESS_, "Construct_OutPut - ModuleBottom - ERR03");
    if (p.OutPutON) p.NextOutPut = 1;
}

}  // namespace

// Builds one property from the block that is currently extracted. The unique pointer frees it if a
// check stops halfway. The steps depend on each other: the name serves the benthic flags and the
// particulate test, and the mass limit must be known before the initial mass is built.
std::unique_ptr<BottomProperty> Construct_Property(BottomObject& b) {
    std::unique_ptr<BottomProperty> owned;
    AllocateOrStop(1, sizeof(BottomProperty),
                   AllocationStop::Plain("Subroutine Construct_Property; Module ModuleBottom. ERR01."),
                   [&] { owned = std::make_unique<BottomProperty>(); });
    BottomProperty& p = *owned;
    // A new record has no mass limit and no output yet: its table holds the
    // four fields every property has.
    AllocateOrStop(PropertyRows(b, p));
    Construct_ID(b, p);
    Construct_Evolution(b, p);
    Construct_MassRestrictions(b, p);
    if (p.MassLimitation) Construct_PropertyValues(b, p);
    // The name decides the default and the keyword can only take it away. A particulate property
    // may be set to PARTICULATE : 0, but one whose name fails the test ends the program if it is
    // set to 1. The result of the test is kept in known because the row overwrites the member.
    p.Particulate = CheckParticulateBottomProperty(p.ID.Name);
    const bool known = p.Particulate;
    ReadRows(b.ObjEnterData, p, kParticulateRows);
    if (p.Particulate && !known) {
        NoteProperty(p, "PARTICULATE", "only a particulate property of the property list can be computed as one");
        WriteLine("This property can not be use in the PARTICULATE computing " + CutPad(p.ID.Name, NameLength));
        Stop("Subroutine Construct_Property; ModuleBottom. ERR10.");
    }
    Construct_OutPut(b, p);
    return owned;
}

// Appends to the doubly linked list, so the properties keep the order of their blocks. Ownership
// passes from the unique pointer to the list, which holds plain pointers. The pointer must not be
// null, as it becomes LastProperty and is followed on the next call.
void Add_Property(BottomObject& b, std::unique_ptr<BottomProperty> NewProperty) {
    BottomProperty* p = NewProperty.release();
    if (!b.FirstProperty) {
        b.PropertiesNumber = 1;
        b.FirstProperty = p;
    } else {
        p->Prev = b.LastProperty;
        b.LastProperty->Next = p;
        ++b.PropertiesNumber;
    }
    b.LastProperty = p;
}

// Takes one block after another until none is found. The client number lives outside the loop, so
// that each search goes on under the same client as the one before, and the lock is released once,
// after the last block.
void Construct_PropertyList(BottomObject& b, std::string_view BeginBlock, std::string_view EndBlock) {
    int client = 0;
    BlockNames given;
    for (;;) {
        bool found = false;
        int stat = UNDEFINED_ERR_;
        int line = 0;
        ED::ExtractBlockFromBuffer(b.ObjEnterData, client, BeginBlock, EndBlock, found, &line, nullptr, &stat);
        if (stat == BLOCK_END_ERR_) Stop("Subroutine Construct_PropertyList; Module ModuleBottom. ERR02");
        if (stat != SUCCESS_) Stop("Subroutine Construct_PropertyList; Module ModuleBottom. ERR03.");
        if (!found) break;
        Add_Property(b, Construct_Property(b));
        // A second block of a name would be a second bottom property of
        // that name, kept and written beside the first.
        if (const int earlier = given.Earlier(b.LastProperty->ID.Name, line); earlier != 0) {
            // The second property is already in the list here. It needs no removal, since the stop
            // ends the whole construction. The line numbers of both blocks are given so that the
            // user can find them.
            NameBlockGivenTwice("NAME", b.LastProperty->ID.Name, b.DataFile, earlier, line);
            Stop("Subroutine Construct_PropertyList; Module ModuleBottom. ERR04.");
        }
    }
    int stat = UNDEFINED_ERR_;
    ED::Block_Unlock(b.ObjEnterData, client, &stat);
    StopUnless(stat, "Subroutine Construct_PropertyList; Module ModuleBottom. ERR01.");
}

// ---------------------------------------------------------------------------
// Initial values of the 2-D characteristics.

namespace {

// Receives the three keywords of one characteristic. The default and the old flag are copied on to
// the field; the method word is needed only while the initialization is chosen.
struct CharacteristicOptions {
    float DefaultValue = 0.0f;
    bool Old = false;
    std::string Method;
};

// Shared by the new-value reader and its two helpers for files and boxes, which is why their stops
// all name the same subroutine.
std::string NewText(std::string_view module, int number) {
    return "Subroutine Read_New_Bottom_Properties_HDF; " + std::string(module) + " ModuleBottom. " + ErrText(number) +
           ".";
}

// The field file: two header lines, then one value per line, J outer.
void ReadFieldFile(BottomObject& b, Bottom2DField& field, const std::string& name) {
    // The unit manager gives out a free unit with 1 and takes it back with 0. The unit is returned
    // on both ways out: by the guard when a stop unwinds, and at the end with a check of its
    // status.
    int unit = 0;
    int stat = UNDEFINED_ERR_;
    ED::UnitsManager(unit, 1, &stat);
    StopUnless(stat, NewText("Module", 12));
    if (!platform::OpenUnit(unit, Trim(name), platform::FileStatus::Old, platform::FileAction::Read))
        Stop(NewText("Module", 13));
    ScopeExit closeOnStop([&] {
        if (!Unwinding()) return;
        int ignored = 0;
        try {
            ED::UnitsManager(unit, 0, &ignored);
        } catch (...) {
        }
    });
    std::string line;
    for (int n = 0; n < 2; ++n)
        if (!platform::ReadUnitLine(unit, line)) Stop(NewText("Module", 15));
    const Size3D& w = b.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            float value = 0.0f;
            if (!platform::ReadUnitLine(unit, line)) Stop(NewText("Module", 15));
            const std::string text = Trim(line);
            // Only the first item of a line is read, up to a blank, tab, comma or slash, so "0.25,
            // sand" gives 0.25. Without a separator the whole line is taken. A blank line is not
            // skipped but ends the program, since skipping it would shift the later values.
            const std::size_t end = text.find_first_of(" \t,/");
            if (text.empty() || !ED::ReadFreeFormat(std::string_view(text).substr(0, end), std::span<float>(&value, 1)))
                Stop(NewText("Module", 15));
            field.Field(i, j) = value;
        }
    stat = UNDEFINED_ERR_;
    ED::UnitsManager(unit, 0, &stat);
    StopUnless(stat, NewText("Module", 14));
}

void ReadFieldBoxes(BottomObject& b, Bottom2DField& field, const std::string& file, std::string_view shortName,
                    int searchType) {
    // Box values for one characteristic, read under its short name, such as CSE_BOXES_PROP. Unlike
    // the rugosity, only the cells of WorkSize are written, and the border keeps NullReal.
    BoxValues boxes = StartBoxes(b, file, NewText("Module", 2), NewText("module", 3), NewText("module", 4));
    auto giveBack = GiveBackOnStop(b, boxes);
    const std::vector<float> values =
        ReadBoxValues(b, std::string(shortName) + "_BOXES_PROP", searchType, boxes.Count,
                      "Error calling GetData.  ", "Number of box values is incorrect. ", "Error do not have the box concentrations.  ",
                      NewText("module", 5), NewText("module", 6), NewText("module", 7));
    const Size3D& w = b.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const int n = boxes.Map(i, j);
            // Box numbers start at 1 and the values at index 0, so a cell in box 2 takes the
            // second value, at index 1. Any number outside 1 to Count gives the characteristic's
            // default.
            field.Field(i, j) = n > 0 && n <= boxes.Count ? values[n - 1] : field.DefaultValue;
        }
    EndBoxes(b, boxes, NewText("module", 9), NewText("module", 10));
}

}  // namespace

void Construct_2D_Characteristics(BottomObject& b, Bottom2DField& Field, std::string_view Name,
                                  std::string_view ShortName, std::string_view HDFName, int SearchType,
                                  float DefaultValue) {
    // The keywords are made from the short name: "CSE" gives CSE_DEFAULTVALUE, CSE_OLD and
    // CSE_INITIALIZATION_METHOD. A short name must therefore be unique among the characteristics
    // read from the same place, the whole file or one block.
    const std::string prefix = std::string(ShortName) + "_";
    const std::string defaultKeyword = prefix + "DEFAULTVALUE", oldKeyword = prefix + "OLD",
                      methodKeyword = prefix + "INITIALIZATION_METHOD";
    const auto stop = [](int number) {
        return Plain("Subroutine Construct_2D_Characteristics; Module ModuleBottom. " + ErrText(number) + ".");
    };
    CharacteristicOptions options;
    // This table is local, unlike the ones above, because its keywords, default value and search
    // type are known only when the function is called.
    const OptionRow<CharacteristicOptions> defaultRows[] = {
        {.Keyword = defaultKeyword,
         .Field = Into(&CharacteristicOptions::DefaultValue, DefaultValue),
         .SearchType = SearchType,
         .BadStatus = stop(1)},
    };
    ReadRows(b.ObjEnterData, options, defaultRows);
    Field.DefaultValue = options.DefaultValue;
    // Every cell starts as NullReal. The readers below fill only WorkSize, so the border keeps
    // that value.
    AllocateOrStop(Field.Field, Horizontal(b.Size), NullReal, AllocationStop{});
    // The method is read only when old values are not asked for, so an initialization method
    // beside an _OLD of 1 has no effect and is not checked.
    const OptionRow<CharacteristicOptions> methodRows[] = {
        {.Keyword = oldKeyword,
         .Field = Into(&CharacteristicOptions::Old, false),
         .SearchType = SearchType,
         .BadStatus = stop(2)},
        {.Keyword = methodKeyword,
         .Field = IntoText(&CharacteristicOptions::Method, NameLength, "CONSTANT"),
         .SearchType = SearchType,
         .When = [](const CharacteristicOptions& o) { return !o.Old; },
         .BadStatus = stop(3)},
    };
    ReadRows(b.ObjEnterData, options, methodRows);
    Field.Old = options.Old;
    if (Field.Old) {
        read_Old_Bottom_Properties_HDF(b, Field, Name, HDFName);
        return;
    }
    const std::string word = Trim(options.Method);
    int method = 0;
    // The numbers are what Read_New_Bottom_Properties_HDF expects: 1 uses the default alone, 2 the
    // boxes and 3 a file. The words must match exactly, in upper case; CONSTANT is what a
    // characteristic without the keyword gets.
    if (word == "CONSTANT") method = 1;
    else if (word == "BOXES") method = 2;
    else if (word == "FILE") method = 3;
    else {
        WriteLine("Unknown initialization method " + word);
        ED::NameRefusedChoice(methodKeyword, "CONSTANT, BOXES, FILE");
        Stop("Subroutine Construct_2D_Characteristics; Module ModuleBottom. ERR04.");
    }
    // Critical shears, rates, wave heights and periods, densities, porosities
    // and masses: none is below 0.
    if (method == 1 && !(Field.DefaultValue >= 0.0f)) {
        // A NaN arrives here as well, because the test above asks whether the value is at least 0
        // and negates the answer.
        const std::string why = std::string(Name) + " of 0 or more is needed";
        platform::NoteSubject({.Keyword = defaultKeyword, .Why = why});
        Stop("Subroutine Construct_2D_Characteristics; Module ModuleBottom. ERR05.");
    }
    Read_New_Bottom_Properties_HDF(b, Field, method, ShortName, SearchType);
}

// Takes the characteristic from the file named by BOT_INI, through a handle of its own that is
// opened and closed within the call. The field must already be allocated. The size and finiteness
// checks keep a file that does not fit the run from becoming its starting state.
void read_Old_Bottom_Properties_HDF(BottomObject& b, Bottom2DField& Field, std::string_view Name,
                                    std::string_view HDFName) {
    const auto fail = [](int number) {
        Stop("Subroutine read_Old_Bottom_Properties_HDF; Module ModuleBottom. " + ErrText(number) + ".");
    };
    // Masses are stored in one group per property: for "cohesive sediment" it is "Mass_cohesive
    // sediment". The global characteristics use their own name, such as "Critical_Shear_Erosion".
    const std::string group =
        HDFName == "Mass_Available" ? "Mass_" + TrimRight(Name) : std::string(HDFName);
    int read = 0;
    HDF::GetHDFFileAccess(&read);
    HDF::HDFOutputObject* hdf = nullptr;
    int stat = UNDEFINED_ERR_;
    HDF::HDFOpenFile(hdf, hdf, Trim(b.InitialFile), read, &stat);
    if (stat != SUCCESS_) fail(1);
    // Acts only when a stop unwinds with the file still open. The normal way closes it at the end,
    // where a failure to close is itself a stop.
    ScopeExit closeOnStop([&] {
        if (hdf && Unwinding()) {
            HDF::HDFCloseFileQuietly(hdf);
            try {
                HDF::HDFCloseFile(hdf);
            } catch (...) {
            }
        }
    });
    std::string field;
    HDF::GetHDFNames({.Field = &field});
    int first = 0;
    HDF::GetHDFConstants(&first);
    const Size3D& w = b.WorkSize;
    // A final state of another grid would fill this grid's cells from the
    // wrong places: the file's fields must be of this run's size.
    if (const std::vector<int> extents = ModuleHDFOutput::HDFDataSetExtents(Trim(b.InitialFile), Trim(field)); !extents.empty()) {
        const int I = w.IUB - w.ILB + 1, J = w.JUB - w.JLB + 1;
        if (extents.size() != 2 || extents[0] != J || extents[1] != I) {
            std::string held;
            if (extents.size() == 2)
                held = std::to_string(extents[1]) + " x " + std::to_string(extents[0]);
            else
                for (int e : extents) held.append(held.empty() ? "" : " x ").append(std::to_string(e));
            platform::NoteRead({.File = Trim(b.InitialFile)});
            Stop("Initial file " + Trim(b.InitialFile) + ", named by BOT_INI, was written for another grid: its "
                 "fields hold " + held + " values (I x J), this run's grid " + std::to_string(I) + " x " +
                 std::to_string(J));
        }
    }
    stat = UNDEFINED_ERR_;
    // Points the reader at the first output of the group and at the WorkSize window, so that
    // border cells are left as allocated.
    HDF::SetHDFOutputParameters(hdf,
                                {.VGroupName = group,
                                 .OutputNumber = 1,
                                 .DataCode = first,
                                 .DataSetName = field,
                                 .ILB = w.ILB,
                                 .IUB = w.IUB,
                                 .JLB = w.JLB,
                                 .JUB = w.JUB},
                                &stat);
    if (stat != SUCCESS_) fail(2);
    stat = UNDEFINED_ERR_;
    HDF::HDFReadScalar(hdf, {}, Field.Field, {}, std::nullopt, &stat);
    if (stat != SUCCESS_) fail(3);
    // The bottom starts from these values: every one of them must be a number.
    if (FirstNonFiniteValue(Field.Field.Data(), Field.Field.Size())) {
        WriteLine("Initial file " + Trim(b.InitialFile) + ": " + group + " holds a value that is not a finite number");
        fail(3);
    }
    stat = UNDEFINED_ERR_;
    HDF::HDFCloseFile(hdf, &stat);
    if (stat != SUCCESS_) fail(4);
}

// Sets the field from new values. The allocation must have been made by the caller, and Method
// must be 1, 2 or 3, as Construct_2D_Characteristics guarantees for its own call.
void Read_New_Bottom_Properties_HDF(BottomObject& b, Bottom2DField& Field, int Method, std::string_view ShortName,
                                    int SearchType) {
    const Size3D& w = b.WorkSize;
    // The default is written first for all three methods. For the constant one this is the whole
    // work; the other two overwrite it.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) Field.Field(i, j) = Field.DefaultValue;
    if (Method == 1) return;
    std::string file;
    int found = 0;
    int stat = UNDEFINED_ERR_;
    // Both remaining methods take their file name from the same keyword, for example CSE_FILENAME:
    // a file of values for FILE, a box file for BOXES. The status is judged afterwards because
    // each method has its own error texts.
    ED::GetData(file, NameLength, b.ObjEnterData, found,
                {.SearchType = SearchType, .Keyword = std::string(ShortName) + "_FILENAME", .Client = Client}, &stat);
    if (Method == 3) {
        if (stat != SUCCESS_ || found == 0) Stop(NewText("Module", 11));
        ReadFieldFile(b, Field, file);
        return;
    }
    StopUnless(stat, NewText("Module", 1));
    if (found == 0) Stop("Error dont have the file box - Module BottomProperties");
    ReadFieldBoxes(b, Field, file, ShortName, SearchType);
}

}  // namespace ModuleBottom

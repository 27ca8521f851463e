// ModuleTurbulence: construction, the options of the data file, the owned
// fields, the starting fields of the models and the output set-up.
#include "turbulence/TurbulenceRecord.h"

#include "bottom/Bottom.h"
#include "foundation/Allocate.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/OptionsReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/Statistic.h"
#include "platform/ReadContext.h"
#include "surface/Surface.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ModuleTurbulence {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace ED = ModuleEnterData;
namespace GE = ModuleGeometry;
namespace HDF = ModuleHDFOutput;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace MA = ModuleMap;
namespace TM = ModuleTime;
namespace TS = ModuleTimeSerie;
using T = TurbulenceObject;

namespace {

// Builds one turbulence record from its data file, or adds a holder to a record that exists.
// ConstructTurbulence drives the rest in a fixed order: it joins the grid modules, reads the
// options, allocates the fields the options call for, lets the chosen models read their
// parameters, then sets up the output. The routines share the record Me, with its open data file
// reader and its handles of other modules. A failed call goes through Stop or a fatal report whose
// text names the routine and a number. Until construction ends, a scope guard gives back what the
// record holds and clears the caller's handles.
constexpr std::string_view Client = "ModuleTurbulence";
// Width for the model names, the file names and the padded time series headings. Text read at this
// width may carry trailing blanks, so names are trimmed before they are compared or used as paths.
constexpr std::size_t NameWidth = 128;

// "<routine> - ModuleTurbulence - ERRnn"
std::string DashText(std::string_view routine, int number) {
    return std::string(routine) + " - ModuleTurbulence - " + ErrText(number);
}
// "Subroutine <routine>; module ModuleTurbulence. ERRnn"
std::string SubroutineText(std::string_view routine, int number) {
    return "Subroutine " + std::string(routine) + "; module ModuleTurbulence. " + ErrText(number);
}
// The text is built by the caller before the test, so it is formed on success too. Stopping
// unwinds the stack, which is what lets the scope guards in this file give back locks and handles.
void StopUnless(int stat, const std::string& text) {
    if (stat != SUCCESS_) Stop(text);
}
// The output set-up reports through this as a fatal error with a type, where the model routines
// stop with plain text.
void Report(int type, const std::string& text) { ED::ReportError(ED::FATAL, type, text); }

// One keyword of the data file, read over the whole file.
template <class V>
int Read(T& Me, V& value, std::string_view keyword, std::optional<V> defaultValue, int& stat) {
    int found = 0;
    // Starts again from -1, because callers reuse one stat for several reads and an earlier
    // success must not be carried over.
    stat = -1;
    // With no default, an absent keyword shows as a zero return, which callers such as
    // InicConstantHorizontalModel test to stop. With a default, the same zero means that the
    // default was taken.
    ED::GetData(value, Me.ObjEnterData, found,
                {.SearchType = ED::FromFile, .Keyword = keyword, .Default = defaultValue, .Client = Client}, &stat);
    return found;
}

// The 3-D water points, given back at the end of the scope (quietly while a
// stop unwinds); the take and the give-back stop with the routine's texts.
class WaterPoints {
public:
    // The give-back closure holds this object's address and its own copy of the text, so an
    // instance has to stay where it was built; a copy would still call through the first one. The
    // take runs at once, so it can use the constructor's arguments by reference.
    WaterPoints(T& Me, std::string take, std::string giveBack)
        : me_(Me), view_(HeaderOf(Me.ObjMap), [this, giveBack](MaskView& v) {
              int stat = -1;
              MA::UngetMap3D(me_.ObjMap, v, &stat);
              StopUnless(stat, giveBack);
          }) {
        view_.Take([&](MaskView& v) {
            int stat = -1;
            MA::GetWaterPoints3D(me_.ObjMap, v, &stat);
            StopUnless(stat, take);
        });
    }
    int operator()(int i, int j, int k) const { return (*view_)(i, j, k); }
    // Called at the normal end of a routine, where a failing give-back can still stop with that
    // routine's text. Leaving it to the end of the scope is for the paths that stop early.
    void GiveBack() { view_.GiveBack(); }

private:
    // Declared before the view so that it is destroyed after it: the view's give-back closure
    // reads this reference.
    T& me_;
    LentView<MaskView> view_;
};

// Sets every water cell of Size in field to value.
void FillWater(const T& Me, const WaterPoints& water, Array3D<float>& field, float value) {
    const Size3D& s = Me.Size;
    // Runs over Size, not WorkSize, so water cells in the outer layers are set too. Cells that are
    // not water keep what they held, which after AllocateVariables is NullReal.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i)
                if (water(i, j, k) == 1) field(i, j, k) = value;
}

// A value of the data file that the equations cannot take stops where it is
// read: the line after the stop names the keyword, its value, the file and
// what is accepted (a NaN is refused as well).
void RefuseUnless(bool accepted, std::string_view keyword, std::string_view why, const std::string& stop) {
    // Callers pass the accepted comparison, such as viscosity >= 0.0f, and not its opposite. Any
    // comparison with a NaN is false, so written this way a NaN ends in the stop; a test for
    // viscosity < 0.0f would let it through.
    if (accepted) return;
    // Has to come before the stop, since nothing after the stop runs.
    platform::NoteSubject({.Keyword = keyword, .Why = why});
    Stop(stop);
}

// A value of a field file's block (one a line) that the equations cannot
// take stops: the line after the stop names the line, its value, the file
// and what is accepted.
void RefuseLineUnless(bool accepted, ED::EnterDataHandle file, int line, std::string_view why, const std::string& stop) {
    if (accepted) return;
    std::string_view text = file->Line(line);
    // Cuts the line to its first word for the message: from "  -3.5 ! north bank" the start is 2
    // and the cut at the next blank leaves "-3.5".
    const std::size_t start = text.find_first_not_of(" \t");
    // A blank line has no start, and substr at npos would throw out_of_range, so the text becomes
    // empty instead. The next cut copes with an empty text or a missing separator, as a length of
    // npos means the rest.
    text = start == std::string_view::npos ? std::string_view() : text.substr(start);
    text = text.substr(0, text.find_first_of(" \t\r!"));
    platform::NoteRead({.File = file->FileName,
                        .Value = text,
                        .Line = line,
                        .Problem = platform::ReadProblem::ValueRefused,
                        .Why = why});
    Stop(stop);
}

// A parameter with a default that only warns when absent: the lines given,
// then "<lead><value>", the warning text (when given) and an empty line; then
// the warning, counted as every warning of the run, names the keyword, the
// data file and the value taken.
void WarnDefault(const TurbulenceObject& Me, std::string_view keyword, std::initializer_list<std::string_view> lines,
                 std::string_view lead, float value, std::string_view warning) {
    WriteEmptyLine();
    for (std::string_view line : lines) WriteLine(line);
    WriteLine(lead, value);
    // InicSmagorinskyModel passes an empty text and so gets no numbered warning line; the counted
    // warning below is given all the same.
    if (!warning.empty()) WriteLine(warning);
    WriteEmptyLine();
    ED::ReportError(ED::WARNING, ED::KEYWORD,
                    "Keyword " + std::string(keyword) + " is not in the turbulence data file " + Trim(Me.DataFile) +
                        ": the run takes " + ShortestReal4(value));
}

// ---------------------------------------------------------------------------
// Options.

using ModelNames = std::span<const std::pair<std::string_view, int>>;

// The words are matched exactly, after trimming. The word "constant" is also compared in
// TurbulenceOptions to tell a model that was given from one left out, so the two spellings must
// stay the same.
constexpr std::pair<std::string_view, int> VerticalModels[] = {{"constant", Constant_},
                                                               {"leendertsee", Leendertsee_},
                                                               {"backhaus", Backhaus_},
                                                               {"pacanowski", Pacanowski_},
                                                               {"nihoul", Nihoul_},
                                                               {"turbulence_equation", TurbulenceEquation_}};
constexpr std::pair<std::string_view, int> HorizontalModels[] = {
    {"constant", Constant_}, {"estuary", Estuary_}, {"smagorinsky", Smagorinsky_}, {"file2D", File2D_}};

// The model name read, or the default with the warning lines when absent.
void ModelCode(int& code, const std::string& name, const OptionLookup& lookup, std::string_view keyword,
               ModelNames models, int warning, int unknown) {
    // Absence is not an error here: the code becomes Constant_, while the name keeps whatever the
    // reader left in it. TurbulenceOptions later looks at that name to count the warning.
    if (lookup.Found == 0) {
        code = Constant_;
        WriteEmptyLine();
        WriteLine("Keyword " + std::string(keyword) + " was not found in turbulence data file.");
        WriteLine("Default option constant_ will be used.");
        // Drops the three letters ERR from the numbered text and puts WRN in their place: warning
        // 1 turns ERR01 into 01 and prints WRN01.
        WriteLine("Subroutine TurbulenceOptions; module ModuleTurbulence. WRN" + ErrText(warning).substr(3) + ".");
        WriteEmptyLine();
        return;
    }
    const std::string word = Trim(name);
    // Collects the names passed over during the search, so it is complete just when no name
    // matched. For MODVISH the message then lists "constant, estuary, smagorinsky, file2D".
    std::string accepted;
    for (const auto& [model, number] : models) {
        if (model == word) {
            code = number;
            return;
        }
        accepted.append(accepted.empty() ? "" : ", ").append(model);
    }
    // Leaves no valid model number behind. The switches of InicHorizontalModels and
    // InicVerticalModels have no case for it and would stop in their default branch.
    code = NullInt;
    ED::NameRefusedChoice(keyword, accepted);
    Stop(SubroutineText("TurbulenceOptions", unknown) + ".");
}

using O = TurbulenceOptionValues;

// The two model names stop with plain text, while the other options report through this as
// internal errors.
OptionStop OptionsReport(int number) {
    return OptionStop::Report(ED::INTERNAL, "Turbulence_Options - Turbulence - " + ErrText(number) + ".");
}

// The order of the rows carries meaning. MLD comes before the rows that depend on it, MODTURB
// before MLD_METHOD, whose follow-up looks at the vertical model, and MLD_METHOD before the two
// thresholds, of which just the one for the chosen method applies. A new row belongs after those
// its conditions read.
const std::vector<OptionRow<O>>& OptionRows() {
    // Built once, on the first call, and shared by later ones. The rows hold member pointers and
    // functions of the options passed in, not values of one record, so sharing them between
    // records does no harm.
    static const std::vector<OptionRow<O>> rows{
        {.Keyword = "MODTURB",
         .Field = IntoText(&O::MODTURBName, NameWidth),
         .Description = "MODTURB not foud; a constant_ vertical turbulence will be used.",
         .BadStatus = OptionStop::Plain(SubroutineText("TurbulenceOptions", 1) + "."),
         .After = [](O& o, const OptionLookup& l) { ModelCode(o.MODTURB, o.MODTURBName, l, "MODTURB", VerticalModels, 1, 2); }},
        {.Keyword = "MODVISH",
         .Field = IntoText(&O::MODVISHName, NameWidth),
         .Description = "MODVISH not foud; a constant_ horizontal turbulence will be used.",
         .BadStatus = OptionStop::Plain(SubroutineText("TurbulenceOptions", 3) + "."),
         .After = [](O& o, const OptionLookup& l) { ModelCode(o.MODVISH, o.MODVISHName, l, "MODVISH", HorizontalModels, 2, 4); }},
        {.Keyword = "CONTINUOUS", .Field = Into(&O::CONTINUOUS, false), .BadStatus = OptionsReport(5)},
        {.Keyword = "TIME_SERIE", .Field = Into(&O::TIME_SERIE, false), .BadStatus = OptionsReport(6)},
        {.Keyword = "OUTPUT_TIDE", .Field = Into(&O::OUTPUT_TIDE, false), .BadStatus = OptionsReport(8)},
        {.Keyword = "MLD", .Field = Into(&O::MLD, false), .BadStatus = OptionsReport(9)},
        {.Keyword = "MLD_BOTTOM",
         .Field = Into(&O::MLD_BOTTOM, false),
         .When = [](const O& o) { return o.MLD; },
         .BadStatus = OptionsReport(9)},
        {.Keyword = "MLD_METHOD",
         .Field = Into(&O::MLD_METHOD, RichardsonMethod_),
         .When = [](const O& o) { return o.MLD; },
         .BadStatus = OptionsReport(10),
         .Valid = [](const O& o) { return o.MLD_METHOD >= 1 && o.MLD_METHOD <= 3; },
         .Invalid = OptionsReport(10),
         .Accepted = "1, 2 or 3",
         .After =
             [](O& o, const OptionLookup&) {
                 // The energy method works with the turbulence equation model alone. With MODTURB
                 // pacanowski and MLD_METHOD 1 the method becomes 2 with a warning, and the run
                 // goes on. A MODTURB that was left out counts as constant and is switched in the
                 // same way.
                 if (o.MLD_METHOD != TKEMethod_ || o.MODTURB == TurbulenceEquation_) return;
                 WriteEmptyLine();
                 WriteLine("if MODTURB not turbulenceequation, MLD_Method cannot be set to TKE_MLD");
                 WriteLine("Method set to RICH_MLD");
                 WriteEmptyLine();
                 ED::ReportError(ED::WARNING, ED::KEYWORD,
                                 "MLD_METHOD : 1 (TKE_MLD) needs MODTURB : turbulence_equation: the mixed layer depth "
                                 "is found by the Richardson number (MLD_METHOD : 2)");
                 // Changed here, ahead of the threshold rows, so that their conditions see the new
                 // method: RICH_MLD then applies and TKE_MLD does not.
                 o.MLD_METHOD = RichardsonMethod_;
             }},
        {.Keyword = "TKE_MLD",
         .Field = Into(&O::TKE_MLD, 1.0e-5f),
         .When = [](const O& o) { return o.MLD && o.MLD_METHOD == TKEMethod_; },
         .BadStatus = OptionsReport(11)},
        {.Keyword = "RICH_MLD",
         .Field = Into(&O::RICH_MLD, 0.5f),
         .When = [](const O& o) { return o.MLD && o.MLD_METHOD == RichardsonMethod_; },
         .BadStatus = OptionsReport(12)},
    };
    return rows;
}

// ---------------------------------------------------------------------------
// Construction.

enum ConstructCall {
    // The values are printed as the ERRnn of ConstructTurbulence, from 1 for the record to 12 for
    // closing the data file. Inserting a name in the middle renumbers the messages after it.
    // ClockTime is used for two calls, which therefore share ERR03.
    CreateRecord = 1,
    AssociateClock,
    ClockTime,
    JoinBathymetry,
    JoinHorizontalGrid,
    JoinHorizontalMap,
    JoinGeometry,
    JoinMap,
    GeometrySize,
    DataFileName,
    OpenDataFile,
    CloseDataFile,
};

std::string ConstructText(int number) { return DashText("ConstructTurbulence", number); }
std::string GridArrayText(std::string_view number) {
    // Takes the number as text because the grid arrays use letters, as in 09a and 09b, which a
    // plain integer cannot carry.
    return "Subroutine ConstructTurbulence; module ModuleTurbulence. ERR" + std::string(number) + ".";
}

// Kills a handle of another module, swallowing whatever it raises.
template <class H, class Kill>
void KillQuietly(H& handle, Kill&& kill) noexcept {
    // A null pointer or a zero id means nothing was made, so the caller can run through its
    // handles whatever point construction had reached.
    if (!handle) return;
    try {
        // The status is asked for and then ignored: during a discard there is no one left to tell,
        // and the remaining handles still have to be given up.
        int stat = 0;
        kill(handle, &stat);
    } catch (...) {
    }
    // Cleared even when the kill raised something, so a later pass skips the handle and does not
    // kill it twice.
    handle = H{};
}

// Gives up what a construction that stops holds; the record is freed.
void DiscardQuietly(T*& p) noexcept {
    // Works from any stage of construction, as each step tests what it gives up. The order
    // matters: loans come first, then what this record made itself, then the shared modules, and
    // the record last because the earlier steps read their handles from it.
    if (!p) return;
    // A view that still has data is one whose read lock is still held. The locks live in the
    // grid's header, so they have to be dropped before the hold on the grid is released further
    // down.
    for (View2D* v : {&p->CellWidthJ, &p->EdgeLengthI})
        if (v->Data()) DropReadLockQuietly(HeaderOf(p->ObjHorizontalGrid));
    // Usually empty by now, since InicFileHorizontalModel cleans up after its own stops. It
    // matters when the stop came from that routine's last two calls, after its guard had been
    // released.
    KillQuietly(p->ObjEnterDataViscosity, [](ED::EnterDataHandle& h, int* s) { ED::KillEnterData(h, s); });
    KillQuietly(p->ObjEnterData, [](ED::EnterDataHandle& h, int* s) { ED::KillEnterData(h, s); });
    KillQuietly(p->ObjTidePreview,
                [](ModuleTidePreview::TidePreviewHandle& h, int* s) { ModuleTidePreview::KillTidePreview(h, s); });
    if (p->ObjTurbGOTM) {
        // Resets the other header members to their defaults, so that a state left by a start that
        // stopped half way does not hinder the kill. The number of users is kept, because the
        // choice below depends on it.
        p->ObjTurbGOTM->Header = InstanceHeader{.Users = p->ObjTurbGOTM->Header.Users};
        // The last holder frees the closure without its final-state file: a
        // construction that stops leaves the one of the run before.
        if (p->ObjTurbGOTM->Header.Users > 1)
            KillQuietly(p->ObjTurbGOTM,
                        [](ModuleTurbGOTM::TurbGOTMHandle& h, int* s) { ModuleTurbGOTM::KillTurbGOTM(h, s); });
        else
            KillQuietly(p->ObjTurbGOTM,
                        [](ModuleTurbGOTM::TurbGOTMHandle& h, int*) { ModuleTurbGOTM::KillGotmMemory(h); });
    }
    // The statistics were given the HDF file when they were built, so they are ended before it is
    // closed.
    KillQuietly(p->ObjStatisticMaxBV, [](int& h, int* s) { ModuleStatistic::KillStatistic(h, s); });
    KillQuietly(p->ObjStatisticMLD, [](int& h, int* s) { ModuleStatistic::KillStatistic(h, s); });
    KillQuietly(p->ObjTimeSerie, [](TS::TimeSerieHandle& h, int* s) { TS::KillTimeSerie(h, s); });
    if (p->ObjHDF) HDF::HDFCloseFileQuietly(p->ObjHDF);
    KillQuietly(p->ObjHDF, [](HDF::HDFOutputHandle& h, int* s) { HDF::HDFCloseFile(h, s); });
    // From here on the handles belong to modules this record joined, which the caller and others
    // may still be using; they are released and not killed through KillQuietly.
    ReleaseQuietly(p->ObjTime, [](TM::ComputeTimeHandle& h, int* s) { TM::KillComputeTime(h, s); });
    ReleaseQuietly(p->ObjBathymetry, [](BAT::BathymetryHandle& h, int* s) { BAT::DeassociateObjBathymetry(h, s); });
    ReleaseQuietly(p->ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
    ReleaseQuietly(p->ObjHorizontalGrid, [](HG::HorizontalGridHandle& h, int* s) { HG::KillHorizontalGrid(h, s); });
    ReleaseQuietly(p->ObjGeometry, [](GE::GeometryHandle& h, int* s) { GE::KillGeometry(h, s); });
    ReleaseQuietly(p->ObjMap, [](MA::MapHandle& h, int* s) { MA::KillMap(h, s); });
    // The pointer is a reference to the caller's own, so setting it to null afterwards makes a
    // second call return at the first test.
    delete p;
    p = nullptr;
}

}  // namespace

void ConstructTurbulence(TurbulenceHandle& ObjTurbulence, TurbulenceHandle& NewObjTurbulence,
                         HG::HorizontalGridHandle ObjHorizontalGrid, GE::GeometryHandle ObjGeometry,
                         MA::MapHandle ObjMap, BAT::BathymetryHandle ObjBathymetry,
                         HM::HorizontalMapHandle ObjHorizontalMap, ModuleSurface::SurfaceObject* ObjSurface,
                         ModuleBottom::BottomObject* ObjBottom, TM::ComputeTimeHandle ObjTime, int* STAT) {
    // An existing record just gains a holder. The other arguments are not looked at and no data
    // file is read, so the options stay those of the first construction.
    if (ObjTurbulence) {
        TurbulenceHandle existing = ObjTurbulence;
        AssociateAppHolder(existing, NewObjTurbulence);
        SetStat(STAT, SUCCESS_);
        return;
    }
    T* p = nullptr;
    AllocateOrStop(1, sizeof(T), AllocationStop::Plain(ConstructText(CreateRecord)), [&] { p = new T(); });
    // Armed right after the allocation, since any later call may stop. It also clears both of the
    // caller's handles, which are set below long before the record is complete and would otherwise
    // point to freed memory.
    ScopeExit discard([&] {
        DiscardQuietly(p);
        ObjTurbulence = nullptr;
        NewObjTurbulence = nullptr;
    });
    T& Me = *p;
    Me.Header.Users = 0;
    // The write lock is held for the whole construction, because the handles already lead to a
    // record whose fields are not filled yet.
    Write_Lock(p);
    ObjTurbulence = p;
    NewObjTurbulence = p;
    Me.Header.Users = 1;

    int stat = -1;
    TM::AssociateComputeTime(ObjTime, Me.ObjTime, &stat);
    StopUnless(stat, ConstructText(AssociateClock));
    TM::GetComputeCurrentTime(Me.ObjTime, Me.CurrentTime, &stat);
    StopUnless(stat, ConstructText(ClockTime));

    // Each join passes the caller's handle as the existing instance and receives this record's
    // own. The order follows the needs of the calls: the grid takes the bathymetry, the geometry
    // takes the grid and the horizontal map, and the map takes the geometry. Later joins use the
    // handles of Me, so they cannot be moved up.
    BAT::BathymetryHandle bathymetry = ObjBathymetry;
    BAT::STARTBATIM(bathymetry, Me.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    StopUnless(stat, ConstructText(JoinBathymetry));
    HG::HorizontalGridHandle grid = ObjHorizontalGrid;
    HG::ConstructHorizontalGrid(grid, Me.ObjHorizontalGrid, Me.ObjBathymetry, &stat);
    StopUnless(stat, ConstructText(JoinHorizontalGrid));
    HM::HorizontalMapHandle horizontalMap = ObjHorizontalMap;
    HM::ConstructHorizontalMap(horizontalMap, Me.ObjHorizontalMap, Me.ObjBathymetry, Me.CurrentTime, &stat);
    StopUnless(stat, ConstructText(JoinHorizontalMap));
    GE::GeometryHandle geometry = ObjGeometry;
    GE::ConstructGeometry(geometry, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjHorizontalMap,
                          Me.CurrentTime, std::nullopt, &stat);
    StopUnless(stat, ConstructText(JoinGeometry));
    MA::MapHandle map = ObjMap;
    MA::ConstructMap(map, Me.ObjMap, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjHorizontalMap,
                     Me.ObjTime, &stat);
    StopUnless(stat, ConstructText(JoinMap));

    Size3D& s = Me.Size;
    Size3D& w = Me.WorkSize;
    // Has to precede AllocateVariables, which takes its bounds from Size. WorkSize is the inner
    // range used for the viscosity file, the HDF output and the surface interface.
    GE::GetGeometrySize(Me.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB, &w.JLB,
                        &w.JUB, &w.KLB, &w.KUB, &stat);
    StopUnless(stat, ConstructText(GeometrySize));

    // The 15th and the 12th arrays of the grid, read by the corner viscosity.
    HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Me.CellWidthJ, nullptr,
                          nullptr, nullptr, &stat);
    StopUnless(stat, GridArrayText("09a"));
    // Asked for in a call of its own so that a failure carries its own number, 09b. Both arrays
    // stay on loan until the models are set up and are given back further down under 11a and 11b.
    HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, &Me.EdgeLengthI, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, &stat);
    StopUnless(stat, GridArrayText("09b"));

    ED::ReadFileName("IN_TURB", Me.DataFile, NameWidth, "Turbulence Data.", nullptr, std::nullopt, &stat);
    StopUnless(stat, ConstructText(DataFileName));
    // This reader stays open to the end of construction, as the models, the output times and the
    // mixed layer statistics all take their keywords from it.
    ED::ConstructEnterData(TrimRight(Me.DataFile), Me.ObjEnterData, nullptr, 1, &stat);
    StopUnless(stat, ConstructText(OpenDataFile));
    // The constant vertical model's keywords, which Insert Run writes into every
    // new file, stay when another model is chosen.
    ED::KnownKeywords(Me.ObjEnterData, {"VISCOSITY_V", "PRANDTL_0", "MIXLENGTH_V"});

    // The options come first because they decide which fields AllocateVariables makes. The
    // allocation in turn has to precede the models, since it fills the fields with NullReal and
    // would wipe out any value set earlier.
    TurbulenceOptions(Me);
    AllocateVariables(Me);
    InicHorizontalModels(Me);
    InicVerticalModels(Me, ObjSurface, ObjBottom);
    InicMixingLengthHorizontal(Me);

    // The end of the run is needed by the two output steps below: it bounds the output times and
    // is passed along when the HDF file name is read.
    TM::GetComputeTimeLimits(Me.ObjTime, &Me.EndTime, &Me.BeginTime, &stat);
    StopUnless(stat, ConstructText(ClockTime));

    Construct_OutPutTime(Me);
    if (Me.Options.TIME_SERIE) Construct_Time_Serie(Me);
    // Goes before the mixed layer statistics, which are given the open HDF file and its name.
    Open_HDF_OutPut_File(Me);
    if (Me.Options.MLD) ConstructMLDStatistics(Me);

    HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, Me.CellWidthJ, &stat);
    StopUnless(stat, GridArrayText("11a"));
    HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, Me.EdgeLengthI, &stat);
    StopUnless(stat, GridArrayText("11b"));

    ED::KillEnterData(Me.ObjEnterData, &stat);
    StopUnless(stat, ConstructText(CloseDataFile));
    Write_Unlock(p);
    // Released after the last call that can stop. If closing the data file fails, the guard is
    // still armed, and the caller gets null handles instead of a record that never finished.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

void TurbulenceOptions(TurbulenceObject& Me) {
    // The follow-ups of the rows turn the model names into codes here, so the check below can
    // already rely on the codes.
    ReadOptions(Me.ObjEnterData, Me.Options, std::span(OptionRows()), {.Client = Client});
    // A model left out is constant: counted among the run's warnings, with the file to give it in.
    // (A name the file gives is one of the tables; constant_ without its name is the default.)
    for (const auto& [code, name, keyword, direction] :
         {std::tuple{Me.Options.MODTURB, &Me.Options.MODTURBName, "MODTURB", "vertical"},
          std::tuple{Me.Options.MODVISH, &Me.Options.MODVISHName, "MODVISH", "horizontal"}})
        if (code == Constant_ && Trim(*name) != "constant")
            ED::ReportError(ED::WARNING, ED::KEYWORD,
                            "Keyword " + std::string(keyword) + " is not in the turbulence data file " +
                                Trim(Me.DataFile) + ": the " + direction + " turbulence is constant_");
}

void AllocateVariables(TurbulenceObject& Me) {
    // The bounds come from Size, not WorkSize. InicConstantVerticalModel counts on this when it
    // writes one layer above WorkSize.KUB.
    const Bounds<3> b3 = BoundsOf(Me.Size);
    const Bounds<2> b2{{Me.Size.ILB, Me.Size.JLB}, {Me.Size.IUB, Me.Size.JUB}};
    const auto stop = [](int number) { return AllocationStop::Plain(DashText("AllocateVariables", number)); };
    // The rows are collected first and allocated by one call at the end. NullReal marks a cell no
    // model has set, and the HDF output uses the same number as its fill value. The stop numbers
    // are those of the messages, so they have gaps, and the mixed layer fields share 9 with NN.
    std::vector<AllocationRow> rows{
        AllocationRow(Me.VerticalViscosity, b3, NullReal, stop(1)),
        AllocationRow(Me.VerticalDiffusivity, b3, NullReal, stop(2)),
        AllocationRow(Me.HorizontalViscosity, b3, NullReal, stop(5)),
        AllocationRow(Me.HorizontalViscosityCorner, b3, NullReal, stop(6)),
        AllocationRow(Me.Richardson, b3, NullReal, stop(7)),
        AllocationRow(Me.SS, b3, NullReal, stop(8)),
        AllocationRow(Me.NN, b3, NullReal, stop(9)),
        AllocationRow(Me.MixingLengthHorizontal1, b3, NullReal, stop(10)),
        AllocationRow(Me.MixingLengthHorizontal2, b3, NullReal, stop(11)),
        AllocationRow(Me.MixingLengthVertical1, b3, NullReal, stop(12)),
        AllocationRow(Me.MixingLengthVertical2, b3, NullReal, stop(13)),
    };
    // Made for the Backhaus model alone. Code that reads it under another model would meet an
    // array that was not allocated.
    if (Me.Options.MODTURB == Backhaus_) rows.emplace_back(Me.VelocityModulus, b3, NullReal, stop(14));
    rows.emplace_back(Me.Prandtl, b3, NullReal, stop(15));
    if (Me.Options.MLD) rows.emplace_back(Me.MixedLayerDepth, b2, NullReal, stop(9));
    if (Me.Options.MLD_BOTTOM) rows.emplace_back(Me.BottomMixedLayerDepth, b2, NullReal, stop(9));
    // The same condition decides in ConstructMLDStatistics whether the statistic of this field is
    // built; the two have to change together.
    if (Me.Options.MLD && Me.Options.MLD_METHOD == BruntVaisallaMethod_)
        rows.emplace_back(Me.MaxBruntVaisalla, b2, NullReal, stop(9));
    AllocateOrStop(std::span<const AllocationRow>(rows));
}

// ---------------------------------------------------------------------------
// Horizontal models.

void InicHorizontalModels(TurbulenceObject& Me) {
    // The estuary and Smagorinsky models share the reference viscosity, so its reader runs before
    // the reader of each model's own parameters. These two branches read parameters and set no
    // cell, while the constant and file models fill HorizontalViscosity here.
    switch (Me.Options.MODVISH) {
        case Constant_: InicConstantHorizontalModel(Me); break;
        case Estuary_:
            InicEstuarySmagorinskyModel(Me);
            InicEstuaryModel(Me);
            break;
        case Smagorinsky_:
            InicEstuarySmagorinskyModel(Me);
            InicSmagorinskyModel(Me);
            break;
        case File2D_: InicFileHorizontalModel(Me); break;
        default: Stop(SubroutineText("InicHorizontalModels", 7) + ".");
    }
    // Runs after the switch, so it finds the viscosity the constant and file models have set, and
    // while ConstructTurbulence still has the grid arrays on loan.
    TurbulentViscosity_CellCorner(Me);
}

void InicConstantHorizontalModel(TurbulenceObject& Me) {
    constexpr std::string_view routine = "InicConstantHorizontalModel";
    WaterPoints water(Me, DashText(routine, 1), DashText(routine, 2));
    float viscosity = 0.0f;
    int stat = -1;
    // There is no default for this model: without VISCOSITY_H the run stops below. Zero is an
    // accepted value, so absence is judged by found and not by the value.
    const int found = Read<float>(Me, viscosity, "VISCOSITY_H", std::nullopt, stat);
    StopUnless(stat, DashText(routine, 10));
    if (found == 0) {
        ED::NameMissingKeyword("VISCOSITY_H");
        WriteEmptyLine();
        WriteLine("Initial Horizontal Viscosity not defined");
        WriteLine("Keyword - VISCOSITY_H");
        Stop(DashText(routine, 12));
    }
    RefuseUnless(viscosity >= 0.0f, "VISCOSITY_H", "a horizontal viscosity of 0 m2/s or more is needed",
                 DashText(routine, 13));
    // The one value goes to the water cells of all layers; land keeps NullReal.
    FillWater(Me, water, Me.HorizontalViscosity, viscosity);
    water.GiveBack();
}

void InicEstuarySmagorinskyModel(TurbulenceObject& Me) {
    constexpr std::string_view routine = "InicEstuarySmagorinskyModel";
    int stat = -1;
    // An absent VISH_REF becomes 50 m2/s with a warning. The check that follows applies to the
    // default and to a given value alike.
    const int found = Read(Me, Me.VISH_REF, "VISH_REF", std::optional(50.0f), stat);
    StopUnless(stat, DashText(routine, 1));
    if (found == 0)
        WarnDefault(Me, "VISH_REF", {"Maximum Horizontal Viscosity not defined", "Keyword - VISH_REF"},
                    "Value set to ", Me.VISH_REF, "InicEstuarySmagorinskyModel - ModuleTurbulence - WRN01");
    RefuseUnless(Me.VISH_REF >= 0.0f, "VISH_REF", "a reference viscosity of 0 m2/s or more is needed",
                 DashText(routine, 2));
}

void InicEstuaryModel(TurbulenceObject& Me) {
    constexpr std::string_view routine = "InicEstuaryModel";
    int stat = -1;
    // The two parameters of this model must be strictly positive, unlike the other limits here,
    // which accept 0. Their defaults, 10 m and 1 m/s, each bring a warning of their own.
    int found = Read(Me, Me.HREF_VIS, "HREF_VIS", std::optional(10.0f), stat);
    StopUnless(stat, DashText(routine, 1));
    if (found == 0)
        WarnDefault(Me, "HREF_VIS", {"Reference depth not defined", "Keyword - HREF_VIS"}, "Value set to ",
                    Me.HREF_VIS, "InicEstuaryModel - ModuleTurbulence - WRN01");
    // The estuary viscosity is divided by both.
    RefuseUnless(Me.HREF_VIS > 0.0f, "HREF_VIS", "a reference depth of more than 0 m is needed", DashText(routine, 2));
    found = Read(Me, Me.VREF_VIS, "VREF_VIS", std::optional(1.0f), stat);
    StopUnless(stat, DashText(routine, 1));
    if (found == 0)
        WarnDefault(Me, "VREF_VIS", {"Keyword - VREF_VIS"}, "Value set to ", Me.VREF_VIS,
                    "InicEstuaryModel - ModuleTurbulence - WRN02");
    RefuseUnless(Me.VREF_VIS > 0.0f, "VREF_VIS", "a reference velocity of more than 0 m/s is needed",
                 DashText(routine, 3));
}

void InicSmagorinskyModel(TurbulenceObject& Me) {
    constexpr std::string_view routine = "InicSmagorinskyModel";
    int stat = -1;
    const int found = Read(Me, Me.HORCON, "HORCON", std::optional(0.2f), stat);
    StopUnless(stat, DashText(routine, 1));
    if (found == 0) WarnDefault(Me, "HORCON", {"Keyword - HORCON"}, "Value set to ", Me.HORCON, "");
    // Both ends are accepted, so 0.0 and 1.0 pass and 1.2 stops. This check writes its own lines,
    // with the value read, before it stops.
    if (Me.HORCON < 0.0f || Me.HORCON > 1.0f) {
        platform::NoteSubject({.Keyword = "HORCON", .Why = "the Smagorinsky coefficient: 0 to 1"});
        WriteEmptyLine();
        WriteLine("Keyword - HORCON");
        WriteLine("Value must be between 0.0 and 1.0");
        WriteLine("Actual value is ", Me.HORCON);
        Stop(DashText(routine, 2));
    }
}

void InicFileHorizontalModel(TurbulenceObject& Me) {
    constexpr std::string_view routine = "InicFileHorizontalModel";
    const auto text = [&](int number) { return DashText(routine, number); };
    WaterPoints water(Me, text(1), text(8));
    // A plane of values, one for each horizontal cell, that is copied to the layers once the whole
    // block has been read and checked.
    Array2D<float> work;
    const Bounds<2> b2{{Me.Size.ILB, Me.Size.JLB}, {Me.Size.IUB, Me.Size.JUB}};
    AllocateOrStop(work, b2, NullReal, AllocationStop::Plain(text(2)));

    std::string path;
    int present = 0;
    int stat = -1;
    // The default is filler text and is not used as a path: whether the file is opened depends on
    // present alone.
    ED::GetData(path, NameWidth, Me.ObjEnterData, present,
                {.SearchType = ED::FromFile, .Keyword = "VISCOSITY_H_FILE", .Default = "******.***", .Client = Client},
                &stat);
    StopUnless(stat, text(3));
    int client = 0;
    bool blockFound = false;
    // A stop below gives the block and the reader back.
    ScopeExit dropViscosityFile([&] {
        // The block is unlocked before the reader that owns it is killed. Each has its own
        // protection against exceptions, so a failing unlock does not keep the reader from being
        // closed.
        if (Me.ObjEnterDataViscosity) {
            try {
                int ignored = 0;
                ED::Block_Unlock(Me.ObjEnterDataViscosity, client, &ignored);
            } catch (...) {
            }
        }
        KillQuietly(Me.ObjEnterDataViscosity, [](ED::EnterDataHandle& h, int* s) { ED::KillEnterData(h, s); });
    });
    if (present != 0) {
        ED::ConstructEnterData(TrimRight(path), Me.ObjEnterDataViscosity, nullptr, 1, &stat);
        StopUnless(stat, text(4));
        int first = 0, last = 0;
        // Gives the line numbers of the two labels and the client number, which is needed again to
        // unlock the block.
        ED::ExtractBlockFromBuffer(Me.ObjEnterDataViscosity, client, "<HorizontalViscosityBegin>",
                                   "<HorizontalViscosityEnd>", blockFound, &first, &last, &stat);
        StopUnless(stat, text(5));
        if (!blockFound) {
            WriteEmptyLine();
            WriteLine("Error reading file: " + TrimRight(path));
            WriteLine("    Values should be detween labels:");
            WriteLine("        <HorizontalViscosityBegin>");
            for (int n = 0; n < 3; ++n) WriteLine("            .");
            WriteLine("        <HorizontalViscosityEnd>");
            Stop(text(6));
        }
        const Size3D& w = Me.WorkSize;
        // One value a cell: one more or less would move every later value.
        const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1, cols = static_cast<long long>(w.JUB) - w.JLB + 1;
        // Counts before reading. With a work range of 3 rows and 4 columns the block has to hold
        // 12 values; the product is formed in long long, so a large grid cannot overflow an int.
        if (!ED::BlockHoldsValues(Me.ObjEnterDataViscosity, "<HorizontalViscosityBegin>", first, last, rows * cols,
                                  "one value a line for " + ED::CellCountText(rows, cols) + " of the grid, row after row"))
            Stop(text(7));
        int line = first;
        // Rows are the outer loop and columns the inner one, unlike the field loops elsewhere,
        // because the file lists the grid row after row. Swapping them would transpose the field.
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j) {
                ++line;
                int found = 0;
                stat = -1;
                ED::GetData(work(i, j), Me.ObjEnterDataViscosity, found, {.LineNumber = line}, &stat);
                // A line that gives no value stops as well, since the cell would otherwise keep
                // NullReal.
                if (stat != SUCCESS_ || found == 0) Stop(text(7));
                RefuseLineUnless(work(i, j) >= 0.0f, Me.ObjEnterDataViscosity, line,
                                 "a horizontal viscosity of 0 m2/s or more is needed", text(11));
            }
        // Spreads the plane over the water cells of every layer in the work range, so the
        // viscosity does not change with depth.
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    if (water(i, j, k) == 1) Me.HorizontalViscosity(i, j, k) = work(i, j);
    }
    work.Deallocate();
    water.GiveBack();
    // From here the unlock and the kill are done with stops of their own. Left armed, the guard
    // would repeat them at the end of the routine. If the unlock stops, DiscardQuietly still
    // closes the reader through the record.
    dropViscosityFile.Release();
    ED::Block_Unlock(Me.ObjEnterDataViscosity, client, &stat);
    StopUnless(stat, text(10));
    ED::KillEnterData(Me.ObjEnterDataViscosity, &stat);
    StopUnless(stat, text(9));
}

// ---------------------------------------------------------------------------
// Vertical models and mixing lengths.

void InicVerticalModels(TurbulenceObject& Me, ModuleSurface::SurfaceObject* ObjSurface,
                        ModuleBottom::BottomObject* ObjBottom) {
    constexpr std::string_view routine = "InicVerticalModels";
    int stat = -1;
    // Leendertsee and Nihoul share one reader because both need a largest mixing length. Backhaus
    // and Pacanowski have no parameter of their own to read here, and the turbulence equation
    // hands its set-up to the GOTM closure, which receives CONTINUOUS as well.
    switch (Me.Options.MODTURB) {
        case Constant_: InicConstantVerticalModel(Me); break;
        case Leendertsee_:
        case Nihoul_: InicNihoulLeendertseeModel(Me); break;
        case Backhaus_:
        case Pacanowski_: break;
        case TurbulenceEquation_: {
            ModuleSurface::SurfaceObject* surface = ObjSurface;
            ModuleBottom::BottomObject* bottom = ObjBottom;
            ModuleTurbGOTM::StartTurbGOTM(Me.ObjTurbGOTM, Me.ObjTurbGOTM, Me.ObjTime, Me.ObjBathymetry, Me.ObjMap,
                                          Me.ObjHorizontalMap, Me.ObjHorizontalGrid, Me.ObjGeometry, surface, bottom,
                                          Me.Options.CONTINUOUS, &stat);
            StopUnless(stat, SubroutineText(routine, 3));
            break;
        }
        default: Stop(SubroutineText(routine, 5));
    }
    // Read for every vertical model, not just the constant one. An absent keyword takes 1.3e-6
    // m2/s without a warning.
    Read(Me, Me.Background_Viscosity, "Background_Viscosity", std::optional(1.3e-6f), stat);
    StopUnless(stat, DashText(routine, 1));
    RefuseUnless(Me.Background_Viscosity >= 0.0f, "Background_Viscosity", "a viscosity of 0 m2/s or more is needed",
                 DashText(routine, 6));
    // The bottom and surface roughness are fetched whichever model was chosen, so both modules
    // have to be constructed before this one.
    ModuleBottom::GetBottomRugosity(ObjBottom, Me.BottomRugosity, &stat);
    StopUnless(stat, DashText(routine, 2));
    ModuleSurface::GetSurfaceRugosity(ObjSurface, Me.SurfaceRugosity, &stat);
    StopUnless(stat, DashText(routine, 4));
}

void InicConstantVerticalModel(TurbulenceObject& Me) {
    constexpr std::string_view routine = "InicConstantVerticalModel";
    WaterPoints water(Me, DashText(routine, 1), DashText(routine, 6));
    float prandtl = 0.0f, viscosity = 0.0f, mixingLength = 0.0f;
    int stat = -1;
    // Here the number is the ratio of diffusivity to viscosity. The default of 1 makes the two
    // equal, and it is taken without a warning.
    Read(Me, prandtl, "PRANDTL_0", std::optional(1.0f), stat);
    StopUnless(stat, DashText(routine, 2));
    RefuseUnless(prandtl >= 0.0f, "PRANDTL_0", "a ratio of diffusivity to viscosity of 0 or more is needed",
                 DashText(routine, 7));
    // The one keyword of this model that must be given; the ratio and the mixing length have
    // defaults.
    const int found = Read<float>(Me, viscosity, "VISCOSITY_V", std::nullopt, stat);
    StopUnless(stat, DashText(routine, 4));
    if (found == 0) {
        ED::NameMissingKeyword("VISCOSITY_V");
        WriteEmptyLine();
        WriteLine("Initial Vertical Viscosity not defined");
        WriteLine("Keyword - VISCOSITY_V");
        Stop(DashText(routine, 5));
    }
    RefuseUnless(viscosity >= 0.0f, "VISCOSITY_V", "a vertical viscosity of 0 m2/s or more is needed",
                 DashText(routine, 8));
    FillWater(Me, water, Me.VerticalViscosity, viscosity);
    FillWater(Me, water, Me.Prandtl, prandtl);
    // The ratio multiplies the viscosity: 0.001 m2/s with PRANDTL_0 at 0.5 gives a diffusivity of
    // 0.0005 m2/s.
    FillWater(Me, water, Me.VerticalDiffusivity, viscosity * prandtl);
    // The surface interface above a water column, outside the water cells,
    // holds the column's value as well.
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (water(i, j, w.KUB) == 1) {
                // This layer lies one above WorkSize, so the fields need at least one more layer
                // than the work range. FillWater passes over it because the interface is not a
                // water cell.
                Me.VerticalViscosity(i, j, w.KUB + 1) = viscosity;
                Me.VerticalDiffusivity(i, j, w.KUB + 1) = viscosity * prandtl;
            }
    // Fills the first vertical mixing length alone; the second keeps NullReal from the allocation.
    // The default of 10 m is taken without a warning.
    Read(Me, mixingLength, "MIXLENGTH_V", std::optional(10.0f), stat);
    StopUnless(stat, DashText(routine, 3));
    RefuseUnless(mixingLength >= 0.0f, "MIXLENGTH_V", "a mixing length of 0 m or more is needed", DashText(routine, 9));
    FillWater(Me, water, Me.MixingLengthVertical1, mixingLength);
    water.GiveBack();
}

void InicNihoulLeendertseeModel(TurbulenceObject& Me) {
    int stat = -1;
    // The upper limit for the mixing length of both models served here, 100 m when absent. Zero is
    // accepted.
    const int found = Read(Me, Me.MIXLENGTH_MAX, "MIXLENGTH_MAX", std::optional(100.0f), stat);
    StopUnless(stat, "Subroutine InicNihoulLeendertseeModel; module ModuleTurbulence - ERR01");
    if (found == 0)
        WarnDefault(Me, "MIXLENGTH_MAX", {"Maximum alowed mixing length not defined.", "Keyword - MIXLENGTH_MAX"},
                    "value set to : ", Me.MIXLENGTH_MAX,
                    "Subroutine InicNihoulLeendertseeModel; module ModuleTurbulence - WRN01");
    RefuseUnless(Me.MIXLENGTH_MAX >= 0.0f, "MIXLENGTH_MAX", "a mixing length of 0 m or more is needed",
                 "Subroutine InicNihoulLeendertseeModel; module ModuleTurbulence - ERR02");
}

void InicMixingLengthHorizontal(TurbulenceObject& Me) {
    constexpr std::string_view routine = "InicMixingLengthHorizontal";
    const Size3D& s = Me.Size;
    Me.MixingLengthHorizontalDefined = false;
    float constant = 0.0f, nyquist = 0.0f;
    int stat = -1;
    const int constantGiven = Read<float>(Me, constant, "CONST_MIXING_LENGTH_HORIZONTAL", std::nullopt, stat);
    StopUnless(stat, DashText(routine, 2));
    // Checked just when the keyword was given, as there is no default to judge otherwise.
    RefuseUnless(constantGiven == 0 || constant >= 0.0f, "CONST_MIXING_LENGTH_HORIZONTAL",
                 "a mixing length of 0 m or more is needed", DashText(routine, 7));
    if (constantGiven != 0) {
        // Fill sets the whole array, land included, unlike the vertical fields, which are set in
        // water cells.
        Me.MixingLengthHorizontal1.Fill(constant);
        Me.MixingLengthHorizontal2.Fill(constant);
        Me.MixingLengthHorizontalDefined = true;
    }
    // Read even when a constant was given, because the conflict test at the end needs to know
    // whether both keywords are in the file. The default of 2 does not count as given, so a
    // constant alone passes that test.
    const int nyquistGiven = Read(Me, nyquist, "NYQUIST", std::optional(2.0f), stat);
    StopUnless(stat, DashText(routine, 3));
    RefuseUnless(nyquist >= 0.0f, "NYQUIST", "a number of cell widths of 0 or more is needed", DashText(routine, 8));
    if (!Me.MixingLengthHorizontalDefined) {
        View2D widthJ, widthI;
        // Borrows the two cell widths for this routine alone. The first is the same grid array
        // that ConstructTurbulence holds as CellWidthJ, so it is on loan twice for a while and
        // each loan is given back separately.
        HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &widthJ, nullptr, nullptr,
                              &widthI, &stat);
        StopUnless(stat, DashText(routine, 4));
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    // The length is a number of cell widths: with NYQUIST 2 and a cell 500 m wide
                    // it is 1000 m. The widths vary in the plane only, so each layer gets the same
                    // values.
                    Me.MixingLengthHorizontal1(i, j, k) = nyquist * widthJ(i, j);
                    Me.MixingLengthHorizontal2(i, j, k) = nyquist * widthI(i, j);
                }
        Me.MixingLengthHorizontalDefined = true;
        HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, widthJ, &stat);
        StopUnless(stat, DashText(routine, 5));
        HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, widthI, &stat);
        StopUnless(stat, DashText(routine, 6));
    }
    // Tests the two found flags and not the values, so the stop depends on what the file holds.
    // The lengths set above do not outlive it, since the stop discards the record.
    if (constantGiven != 0 && nyquistGiven != 0) {
        platform::NoteSubject({.Keyword = "CONST_MIXING_LENGTH_HORIZONTAL",
                               .Why = "the horizontal mixing length is a constant or NYQUIST times the cell's width, "
                                      "not both",
                               .With = "NYQUIST"});
        Stop(DashText(routine, 1));
    }
}

// ---------------------------------------------------------------------------
// Output set-up.

void Construct_OutPutTime(TurbulenceObject& Me) {
    const std::string err = "Construct_OutPutTime - Turbulence - ";
    int stat = -1;
    // Fills the list of output times between the current time and the end of the run, and tells
    // whether there are any.
    ED::GetOutPutTime(Me.ObjEnterData, Me.CurrentTime, Me.EndTime, "OUTPUT_TIME", ED::FromFile, Me.OutTime, Me.OutputON,
                      &Me.NumberOfOutputs, &stat);
    if (stat != SUCCESS_) Report(ED::INTERNAL, err + "ERR01");
    // Without output the tide arrays stay unallocated and NextOutput is not set, so code that uses
    // them has to test OutputON first.
    if (!Me.OutputON) return;
    // Numbered from 1, so NextOutput = 1 below points at the first output time.
    const Bounds<1> b{{1}, {Me.NumberOfOutputs}};
    AllocateOrStop(Me.OutputTideRange, b, 0.0f, AllocationStop::Report(ED::INTERNAL, err + "ERR02"));
    AllocateOrStop(Me.OutputTideTime, b, 0.0f, AllocationStop::Report(ED::INTERNAL, err + "ERR03"));
    // Without OUTPUT_TIDE the two arrays keep the zeros they were allocated with.
    if (Me.Options.OUTPUT_TIDE)
        ModuleTidePreview::CopyTideAtOutputs(
            Me.ObjTidePreview, Me.ObjBathymetry, Me.ObjTime,
            std::span<const TM::DateTime>(Me.OutTime.Data(), Me.OutTime.Size()), Me.NumberOfOutputs,
            Me.OutputTideRange, Me.OutputTideTime, err);
    Me.NextOutput = 1;
}

void Construct_Time_Serie(TurbulenceObject& Me) {
    const std::string err = "Construct_Time_Serie - Turbulence - ";
    // Uses the lent view directly and not WaterPoints, because failures here are reported as typed
    // errors and not stopped with plain text. The closure refers to err, which is declared earlier
    // and so outlives the view.
    LentView<MaskView> water(HeaderOf(Me.ObjMap), [&](MaskView& v) {
        int stat = -1;
        MA::UngetMap3D(Me.ObjMap, v, &stat);
        if (stat != SUCCESS_) Report(ED::OUT_OF_MEM, err + "ERR05");
    });
    water.Take([&](MaskView& v) {
        int stat = -1;
        MA::GetWaterPoints3D(Me.ObjMap, v, &stat);
        if (stat != SUCCESS_) Report(ED::OUT_OF_MEM, err + "ERR01");
    });
    // The headings are passed on in this order, so what is written under them has to follow it.
    // With MLD on, no bottom layer and the turbulence equation there are 4 + 1 + 5 = 10 columns.
    std::vector<std::string_view> columns{"Visc", "Diff", "NN", "SS"};
    if (Me.Options.MLD) columns.push_back("surf mld");
    if (Me.Options.MLD && Me.Options.MLD_BOTTOM) columns.push_back("bottom mld");
    if (Me.Options.MODTURB == TurbulenceEquation_)
        for (std::string_view column : {"TKE", "eps", "L", "P", "B"}) columns.push_back(column);
    std::vector<std::string> names;
    AllocateOrStop(names, columns.size(), std::string(), AllocationStop::Report(ED::OUT_OF_MEM, err + "ERR02"));
    // Brings each heading to the fixed width of 128, cutting a longer one and padding a shorter
    // one.
    for (std::size_t n = 0; n < columns.size(); ++n) names[n] = CutPad(columns[n], NameWidth);
    int stat = -1;
    TS::StartTimeSerie(Me.ObjTimeSerie, Me.ObjTime, TrimRight(Me.DataFile), std::span<std::string>(names), "srt",
                       *water, std::nullopt, &stat);
    if (stat != SUCCESS_) Report(ED::OUT_OF_MEM, err + "ERR03");
    // Given back after the start of the series, which reads the water points through the view.
    water.GiveBack();
}

void Open_HDF_OutPut_File(TurbulenceObject& Me) {
    constexpr std::string_view routine = "Open_HDF_OutPut_File";
    int stat = -1;
    View2D depth;
    View1D xx, yy;
    // The depth and the two axes are borrowed for the grid record of the file; they must stay on
    // loan until HDFWriteGrid has returned and are given back right after it.
    BAT::GetBathymetry(Me.ObjBathymetry, depth, &stat);
    StopUnless(stat, DashText(routine, 1));
    BAT::GetGridXX(Me.ObjBathymetry, xx, &stat);
    StopUnless(stat, DashText(routine, 2));
    BAT::GetGridYY(Me.ObjBathymetry, yy, &stat);
    StopUnless(stat, DashText(routine, 3));
    ED::ReadFileName("TURB_HDF", Me.HDFFile, NameWidth, "Instant fields of turbulent properties in HDF format.",
                     &Me.EndTime, "tut", &stat);
    StopUnless(stat, "Subroutine Open_HDF_OutPut_File; Module ModuleTurbulence. ERR04.");
    int create = 0;
    // Only the code for creating a file is wanted; the first two results are passed as null.
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    HDF::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, TrimRight(Me.HDFFile), create, &stat);
    StopUnless(stat, DashText(routine, 5));
    // Shares the text ERR05 with the opening above, so that message does not tell which of the two
    // calls failed.
    HDF::HDFOpenTwin(Me.ObjHDF, TrimRight(Me.HDFFile), &stat);
    StopUnless(stat, DashText(routine, 5));
    int first = 0;
    HDF::GetHDFConstants(&first);
    const Size3D& w = Me.WorkSize;
    // Limits the output to WorkSize and declares NullReal as the fill value, the number the fields
    // were allocated with, so cells no model has set can be told apart in the file. It is set
    // before the grid is written.
    HDF::SetHDFOutputParameters(Me.ObjHDF,
                                {.OutputNumber = first,
                                 .FillValue = NullReal,
                                 .ILB = w.ILB,
                                 .IUB = w.IUB,
                                 .JLB = w.JLB,
                                 .JUB = w.JUB,
                                 .KLB = w.KLB,
                                 .KUB = w.KUB},
                                &stat);
    StopUnless(stat, DashText(routine, 6));
    HDF::HDFWriteGrid(Me.ObjHDF, depth, xx, yy, {}, {}, std::nullopt, &stat);
    StopUnless(stat, DashText(routine, 7));
    BAT::UngetBathymetry2D(Me.ObjBathymetry, depth, &stat);
    StopUnless(stat, DashText(routine, 8));
    BAT::UngetBathymetry1D(Me.ObjBathymetry, xx, &stat);
    StopUnless(stat, DashText(routine, 9));
    BAT::UngetBathymetry1D(Me.ObjBathymetry, yy, &stat);
    StopUnless(stat, DashText(routine, 10));
}

void ConstructMLDStatistics(TurbulenceObject& Me) {
    const std::string err = "ConstructMLDStatistics - Turbulence - ";
    int stat = -1;
    Read(Me, Me.STATISTICS_MLD, "STATISTICS_MLD", std::optional(false), stat);
    if (stat != SUCCESS_) Report(ED::INTERNAL, err + "ERR01");
    // Off by default, and then neither statistic id is set and the file keyword is not read.
    if (!Me.STATISTICS_MLD) return;
    int found = 0;
    stat = -1;
    ED::GetData(Me.STATISTICS_MLD_FILE, NameWidth, Me.ObjEnterData, found,
                {.SearchType = ED::FromFile, .Keyword = "STATISTICS_MLD_FILE", .Client = Client}, &stat);
    if (stat != SUCCESS_) Report(ED::INTERNAL, err + "ERR02");
    // Once the statistics are switched on their file name is required, and there is no default for
    // it.
    if (found == 0) Report(ED::INTERNAL, err + "ERR03");
    // Serves both statistics, which differ in the id they fill, the name and the error number. It
    // needs the open HDF file and its name, hence the late place of this routine in
    // ConstructTurbulence.
    const auto construct = [&](int& id, std::string_view name, int number) {
        ModuleStatistic::ConstructStatistic(id, Me.ObjMap, Me.ObjGeometry, Me.ObjHorizontalMap, Me.ObjHorizontalGrid,
                                            Me.ObjBathymetry, Me.ObjTime, Me.ObjHDF, TrimRight(Me.STATISTICS_MLD_FILE),
                                            TrimRight(Me.HDFFile), name, &stat);
        if (stat != SUCCESS_) Report(ED::INTERNAL, err + ErrText(number));
    };
    construct(Me.ObjStatisticMLD, "MLD_Surf", 4);
    // Built under the same method for which AllocateVariables makes MaxBruntVaisalla; for the
    // other methods the id is left as it was.
    if (Me.Options.MLD_METHOD == BruntVaisallaMethod_) construct(Me.ObjStatisticMaxBV, "MaxBruntVaisalla", 5);
}

}  // namespace ModuleTurbulence

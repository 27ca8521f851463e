// ModuleDischarges: the object, the discharges data file and the list reader.
#include "model/Discharges.h"

#include "foundation/Construction.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"
#include "model/DischargesInternal.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ModuleDischarges {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace BAT = ModuleBathymetry;

namespace {

// Goes as Client into every look-up option that the four helpers below build.
constexpr std::string_view kClient = "ModuleDischarges";
constexpr std::string_view kNoDescription = "No description was given.";

// Without a fallback Default stays empty. A caller that needs the keyword must then test the found
// count itself, as I_CELL and FLOW_COLUMN do.
ED::GetDataOptions<int> Int(std::string_view keyword, int search, std::optional<int> fallback = std::nullopt) {
    return {.SearchType = search, .Keyword = keyword, .Default = fallback, .Client = kClient};
}
ED::GetDataOptions<float> Real(std::string_view keyword, int search, std::optional<float> fallback = std::nullopt) {
    return {.SearchType = search, .Keyword = keyword, .Default = fallback, .Client = kClient};
}
ED::GetDataOptions<bool> Logical(std::string_view keyword, int search, bool fallback) {
    return {.SearchType = search, .Keyword = keyword, .Default = fallback, .Client = kClient};
}
ED::GetDataOptions<std::string_view> Text(std::string_view keyword, int search,
                                          std::optional<std::string_view> fallback = std::nullopt) {
    return {.SearchType = search, .Keyword = keyword, .Default = fallback, .Client = kClient};
}

// A look-up that failed where no text of its own is given: the keyword is
// named, then the reader's stop.
[[noreturn]] void KeywordStop(std::string_view keyword, std::string_view stopText) {
    WriteLine("Error reading keyword " + std::string(keyword));
    Stop(stopText);
}

// Judges only the status of the look-up. Whether the keyword was there at all is told by found,
// which a caller tests after this check.
void CheckRead(int stat, std::string_view keyword, std::string_view stopText) {
    if (stat != SUCCESS_) KeywordStop(keyword, stopText);
}

// Frees a record that is not (or no longer) in a list.
void FreeDischarge(Discharge* d) noexcept {
    if (!d) return;
    // The quiet close swallows what the time series module throws, so this function can keep its
    // noexcept.
    detail::CloseSerieQuietly(d->TimeSerie);
    for (DischargeProperty* p = d->FirstProperty; p;) {
        // The link is read before the node goes, since p->Next may not be touched after the
        // delete.
        DischargeProperty* next = p->Next;
        delete p;
        p = next;
    }
    delete d;
}

// A plain delete would free the record but leave its property nodes and its open series behind.
// With this deleter a reader that stops halfway through a block gives back all three.
struct DischargeDeleter {
    void operator()(Discharge* d) const noexcept { FreeDischarge(d); }
};
using OwnedDischarge = std::unique_ptr<Discharge, DischargeDeleter>;

// A block lock taken by a walk that a stop ends is given back.
struct BlockRelease {
    ED::EnterDataHandle Reader;
    // Filled by ExtractBlockFromBuffer, which takes it by reference. Until then it matches no
    // lock, as Held is still false.
    int Client = NullInt;
    bool Held = false;
    ~BlockRelease() {
        // The lock is lifted only while it still carries this client's number, so a lock that
        // another client has taken on the same reader stays as it is.
        if (Held && Reader && Reader->BlockLock && Reader->BlockClientNumber == Client) {
            Reader->BlockLock = false;
            Reader->BlockClientNumber = NullInt;
        }
    }
};

}  // namespace

namespace detail {

void CloseSerieQuietly(ModuleTimeSerie::TimeSerieHandle& serie) noexcept {
    if (!serie) return;
    // Called while a stop unwinds too: a failing close must not raise a second stop.
    try {
        int stat = 0;
        ModuleTimeSerie::KillTimeSerie(serie, &stat);
    } catch (...) {
    }
    // Cleared even when the close failed, so that a second call on the same handle returns at
    // once.
    serie = nullptr;
}

// Frees what the record holds, but not the record itself. With checked set, the first release that
// fails stops. Without it, failures are passed over and the rest is still released, as the cleanup
// of a half-built object needs. Null handles are skipped, so a record filled only in part is
// accepted.
void DestroyRecord(DischargesRecord& d, bool checked) {
    int stat = 0;
    // Captures stat by reference, so each call judges the release made just before it.
    auto fail = [&](std::string_view text) {
        if (checked && stat != SUCCESS_) Stop(text);
    };
    if (d.ObjEnterData) {
        ED::KillEnterData(d.ObjEnterData, &stat);
        fail("Subroutine Kill_Discharges; ModuleDischarges. ERR01.");
        d.ObjEnterData = nullptr;
    }
    d.NumberOfDischarges = NullInteger;
    if (d.ObjBathymetry) {
        BAT::DeassociateObjBathymetry(d.ObjBathymetry, &stat);
        fail("Subroutine Kill_Discharges; ModuleDischarges. ERR01a");
        d.ObjBathymetry = nullptr;
    }
    if (d.ObjTime) {
        ModuleTime::KillComputeTime(d.ObjTime, &stat);
        fail("Subroutine Kill_Discharges; ModuleDischarges. ERR01b");
        d.ObjTime = nullptr;
    }
    while (d.FirstDischarge) {
        // A copy of the head is passed because RemoveDischarge takes a reference and moves
        // FirstDischarge on before it frees. Given FirstDischarge itself, its argument would by
        // then name the second record, and the wrong one would be freed.
        Discharge* first = d.FirstDischarge;
        RemoveDischarge(d, first);
    }
    d.FirstDischarge = nullptr;
    d.LastDischarge = nullptr;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Locks and status.

const LockTexts& DischargesLocks() {
    // Built once, at the first call, and shared by the lock functions below. The returned
    // reference stays valid until the program ends.
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleDischarges", .Deassociate = "DeassociateAppDischarges",
                                     .WriteUnlockTail = "  "});
        // The deassociate writes its line without an empty line before it.
        t[LockCheck::DeassociateNegativeUsers].EmptyLineFirst = false;
        return t;
    }();
    return texts;
}

// The status is derived from the object's header, the same header that the four lock functions
// below change, so a lock taken there shows in the next status asked for.
void Ready(DischargesHandle ObjDischarges, int& ready) { ready = ReadyState(HeaderOf(ObjDischarges)); }
void Write_Lock(DischargesHandle d) { tidra::Write_Lock(HeaderOf(d), DischargesLocks()); }
void Write_Unlock(DischargesHandle d) { tidra::Write_Unlock(HeaderOf(d), DischargesLocks()); }
void Read_Lock(DischargesHandle d) { tidra::Read_Lock(HeaderOf(d), DischargesLocks()); }
void Read_Unlock(DischargesHandle d) { tidra::Read_Unlock(HeaderOf(d), DischargesLocks()); }

// ---------------------------------------------------------------------------
// Construction.

namespace {

std::string CellText(const Discharge& d) {
    return "I = " + std::to_string(d.I_CELL) + ", J = " + std::to_string(d.J_CELL) + ", K = " +
           std::to_string(d.K_CELL);
}

// Where a discharge block starts, so that the file shows which one.
std::string BlockPlace(const DischargesRecord& Discharges, const Discharge& d) {
    return d.BlockLine > 0 ? "Line " + std::to_string(d.BlockLine) + " of " + Trim(Discharges.DataFile) + ": discharge "
                           : std::string("Discharge ");
}

// A discharge is placed by its layer K_CELL whatever DEPTHBYGRID says: a
// depth given for it in metres is said to be left aside, with the layer that
// takes the water instead.
void WarnDepthNotActedOn(const DischargesRecord& Discharges, const Discharge& d) {
    // NullReal is the value the field is created with and marks a depth that was not given. The
    // exact comparison of floats works because it looks for that very constant and not for a
    // computed result.
    if (d.DEPTHBYGRID || d.DISCHARGE_DEPTH == tidra::NullReal) return;
    ED::ReportError(ED::WARNING, ED::KEYWORD,
                    BlockPlace(Discharges, d) + Trim(d.Name) + ": DISCHARGE_DEPTH : " +
                        ShortestReal4(d.DISCHARGE_DEPTH) +
                        " is not acted on: the model program places a discharge in the layer that K_CELL gives, "
                        "whatever DEPTHBYGRID says; it goes into layer K = " +
                        std::to_string(d.K_CELL));
}

// A cell index of a discharge that lies outside the grid's (or the layers')
// range stops, naming the discharge, its cell and the keyword to mend.
void CheckCellIndex(const Discharge& d, std::string_view keyword, int value, int low, int high,
                    std::string_view what) {
    // Both ends belong to the range. A range with high below low accepts no value, which
    // Construct_Discharges uses when the grid size cannot be had.
    if (value >= low && value <= high) return;
    WriteLine("Discharge outside the grid : " + Trim(d.Name));
    WriteLine("Cell " + CellText(d));
    const std::string where = "discharge " + Trim(d.Name);
    const std::string number = std::to_string(value);
    // The largest int stands for a range without an upper end. For layers from 1 the text is then
    // "the layers start at 1"; for rows 1 to 50 it is "the grid's rows run from 1 to 50".
    const std::string range = high == std::numeric_limits<int>::max()
                                  ? "the " + std::string(what) + " start at " + std::to_string(low)
                                  : "the grid's " + std::string(what) + " run from " + std::to_string(low) + " to " +
                                        std::to_string(high);
    // Has to come before the stop, because nothing after Stop is carried out.
    platform::NoteSubject({.Keyword = keyword, .Value = number, .Where = where, .Why = range});
    Stop("Subroutine Construct_Discharges; ModuleDischarges. ERR02.");
}

// The property block of a discharge, by its line when it has one.
std::string PropertyBlock(const DischargeProperty& p) {
    return p.BlockLine > 0 ? "the property block of line " + std::to_string(p.BlockLine) : std::string("a property block");
}

// A discharge's concentration of a property is that of its first block of
// the name: a later block of the same name is said to be left aside.
void WarnPropertyGivenTwice(const DischargesRecord& Discharges, const Discharge& d) {
    for (const DischargeProperty* p = d.FirstProperty; p; p = p->Next) {
        const std::string name = Trim(p->Name);
        const DischargeProperty* first = d.FirstProperty;
        while (first != p && Trim(first->Name) != name) first = first->Next;
        // The search always ends, at the latest on p itself; ending there means that no earlier
        // block has the name.
        if (first == p) continue;
        ED::ReportError(ED::WARNING, ED::KEYWORD,
                        BlockPlace(Discharges, d) + Trim(d.Name) + ": " + PropertyBlock(*p) + " gives " + name +
                            " again (" + PropertyBlock(*first) + " gives it already): the run takes the block of line " +
                            std::to_string(first->BlockLine) + ", not this one");
    }
}

// A discharge brings water when its flow can be above 0: a weir's flow never is.
bool CanBringWater(const Discharge& d) {
    // A flow from the series counts without a look at its values, and it is asked before
    // FLOW_OVER, so a discharge with both is taken as one that can bring water.
    if (d.FlowFromSeries) return true;
    return !d.FLOW_OVER && d.DEFAULT_FLOW_VALUE > 0.0f;
}

}  // namespace

std::string PropertyNotTaken(std::string_view Name, std::span<const RunProperty> Properties,
                             std::string_view PropertiesFile) {
    // Names are compared without their padding on both sides, since the records keep them in texts
    // of fixed width.
    const std::string name = Trim(Name), file = Trim(PropertiesFile);
    const RunProperty* r = nullptr;
    for (const RunProperty& run : Properties)
        if (Trim(run.Name) == name) {
            // The first entry of the name decides; later entries of the same name are not looked
            // at.
            r = &run;
            break;
        }
    // Three cases come out of the search. An entry with Discharged on gives the empty text, an
    // entry with it off gives the DISCHARGES reason, and no entry at all gives the reason that the
    // run lacks the property.
    if (r && r->Discharged) return {};
    const std::string why = r ? ", which this run does not discharge (its DISCHARGES is off in " + file + ")"
                              : ", which is not a property of this run (not in " + file + ")";
    return name + why + ": the run does not take it";
}

void CheckDischargeProperties(DischargesHandle ObjDischarges, std::span<const RunProperty> Properties,
                              std::string_view PropertiesFile) {
    // Without an object the walk starts at null, so nothing is checked and nothing is reported.
    for (const Discharge* d = ObjDischarges ? ObjDischarges->FirstDischarge : nullptr; d; d = d->Next) {
        const std::string place = BlockPlace(*ObjDischarges, *d) + Trim(d->Name);
        for (const DischargeProperty* p = d->FirstProperty; p; p = p->Next) {
            // Tested for every discharge, also for one that cannot bring water: a block the run
            // does not take is worth a warning whatever the flow.
            const std::string notTaken = PropertyNotTaken(p->Name, Properties, PropertiesFile);
            if (notTaken.empty()) continue;
            ED::ReportError(ED::WARNING, ED::KEYWORD, place + ": " + PropertyBlock(*p) + " gives " + notTaken);
        }
        // From here on the question is which concentrations would come in at 0, and that matters
        // only where water can come in.
        if (!CanBringWater(*d)) continue;
        // One warning a discharge, with every property it leaves out.
        std::vector<std::string> given;
        for (const DischargeProperty* p = d->FirstProperty; p; p = p->Next) given.push_back(Trim(p->Name));
        const std::string missing = PropertyBlocksMissing(given, Properties);
        if (!missing.empty()) ED::ReportError(ED::WARNING, ED::KEYWORD, place + " " + missing);
    }
}

// With salinity and temperature discharged by the run and only salinity given, the text is "has no
// property block for temperature: its water brings temperature at 0". When several are missing
// they are listed with commas and the end reads "each of them at 0". An empty Given lists every
// discharged property.
std::string PropertyBlocksMissing(std::span<const std::string> Given, std::span<const RunProperty> Properties) {
    std::vector<std::string> missing;
    for (const RunProperty& r : Properties) {
        if (!r.Discharged) continue;
        const std::string name = Trim(r.Name);
        if (std::none_of(Given.begin(), Given.end(), [&](const std::string& g) { return Trim(g) == name; }))
            missing.push_back(name);
    }
    if (missing.empty()) return {};
    std::string names = missing.front();
    for (std::size_t n = 1; n < missing.size(); ++n) names += ", " + missing[n];
    return "has no property block for " + names + ": its water brings " +
           (missing.size() == 1 ? names : std::string("each of them")) + " at 0";
}

void CheckDischargeCells(DischargesHandle ObjDischarges, const WaterPointsView& WaterPoints3D, int KLB, int KUB) {
    for (const Discharge* d = ObjDischarges ? ObjDischarges->FirstDischarge : nullptr; d; d = d->Next) {
        // The layer is tested for every discharge, also for one with ALTERNATIVE_LOCATIONS, and
        // before the water points are indexed with it. Construction could only test that K_CELL is
        // at least 1.
        CheckCellIndex(*d, "K_CELL", d->K_CELL, KLB, KUB, "layers");
        // The order of the tests matters: Contains guards the indexing in the test after it. A
        // cell outside the view is passed over without a warning, and the value 1 marks water.
        if (d->ALTERNATIVE_LOCATIONS || !WaterPoints3D.Contains(d->I_CELL, d->J_CELL, d->K_CELL) ||
            WaterPoints3D(d->I_CELL, d->J_CELL, d->K_CELL) == 1)
            continue;
        ED::ReportError(ED::WARNING, ED::KEYWORD,
                        BlockPlace(*ObjDischarges, *d) + Trim(d->Name) + " at cell " + CellText(*d) +
                            " is on land: its water and what it carries do not enter the model");
    }
}

// Reading runs in a fixed order: clock and bathymetry are joined, the file name is looked up, the
// reader is opened, the list is filled and only then are the cells checked against the grid. The
// list needs the clock for its time series and the checks need the bathymetry for the grid size.
void Construct_Discharges(DischargesHandle& ObjDischarges, DischargesHandle& NewObjDischarges,
                          ModuleTime::ComputeTimeHandle ObjTime, BAT::BathymetryHandle ObjBathymetry, int* STAT) {
    // An object that already exists is only joined. No file is read, and ObjTime and ObjBathymetry
    // are not used.
    if (ObjDischarges) return AssociateHolder(ObjDischarges, NewObjDischarges, STAT);

    DischargesHandle record = new DischargesRecord();
    // A stop while the object is built leaves nothing behind.
    InstanceStart start(record, ObjDischarges, NewObjDischarges, [](DischargesHandle& r) {
        // Unchecked, because this may run while a stop unwinds, when a failing release must not
        // raise another one.
        detail::DestroyRecord(*r, false);
        delete r;
    });
    // The write lock callback given here has its counterpart in the unlock passed to Finish at the
    // end.
    start.HandOut([](DischargesHandle r) { Write_Lock(r); });

    int stat = 0;
    ModuleTime::AssociateComputeTime(ObjTime, record->ObjTime, &stat);
    if (stat != SUCCESS_) Stop("Construct_Discharges - ModuleDischarges - ERR00");
    BAT::BathymetryHandle bathymetry = ObjBathymetry;
    BAT::STARTBATIM(bathymetry, record->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    // The handle is tested besides the status, since the grid size is asked of it further down.
    if (stat != SUCCESS_ || !record->ObjBathymetry) Stop("Construct_Discharges - ModuleDischarges - ERR00a");

    Read_Discharges_Data_File_Name(*record);

    ED::ConstructEnterData(Trim(record->DataFile), record->ObjEnterData, nullptr, 1, &stat);
    // Adds only the hint where to look. The stop itself follows below, as it does for every other
    // failure of the reader.
    if (stat == FILE_NOT_FOUND_ERR_) {
        WriteLine("Fatal error ! Discharges data file not found");
        WriteLine("File : " + Trim(record->DataFile));
        WriteLine("look at DISCHARGES KeyWord at nomfich.dat file  ");
    }
    if (stat != SUCCESS_) Stop("Subroutine Construct_Discharges; ModuleDischarges. ERR01.");

    Construct_DischargeList(*record, "<begindischarge>", "<enddischarge>", ModelMode);

    // Every cell lies in the grid before anyone indexes with it.
    Size2D w;
    BAT::GetGridSize(record->ObjBathymetry, nullptr, nullptr, nullptr, nullptr, &w.ILB, &w.JLB, &w.IUB, &w.JUB, &stat);
    // Without a grid size the window is made empty: a row of 5 is above 0 but not at most -1, so
    // the first discharge stops at its I_CELL. A file without discharges passes.
    if (stat != SUCCESS_) w = Size2D{.ILB = 0, .IUB = -1, .JLB = 0, .JUB = -1};
    for (const Discharge* d = record->FirstDischarge; d; d = d->Next) {
        CheckCellIndex(*d, "I_CELL", d->I_CELL, w.ILB, w.IUB, "rows");
        CheckCellIndex(*d, "J_CELL", d->J_CELL, w.JLB, w.JUB, "columns");
        // Only the lower end is known here. The upper layer is tested by CheckDischargeCells, once
        // KUB is available.
        CheckCellIndex(*d, "K_CELL", d->K_CELL, 1, std::numeric_limits<int>::max(), "layers");
        WarnDepthNotActedOn(*record, *d);
        WarnPropertyGivenTwice(*record, *d);
    }

    PrintDischargesSummary(*record);
    // Comes last, so that a stop in any reader or check above still undoes the whole object.
    start.Finish([](DischargesHandle r) { Write_Unlock(r); });
    SetStat(STAT, SUCCESS_);
}

void Read_Discharges_Data_File_Name(DischargesRecord& Discharges) {
    // The list fields are reset before the name is looked up, so this must run before any record
    // is added: a filled list would lose its nodes here. The count goes from the marker
    // NullInteger to 0, which is what a file without discharge blocks then reports.
    Discharges.ObjEnterData = nullptr;
    Discharges.NumberOfDischarges = 0;
    Discharges.FirstDischarge = nullptr;
    Discharges.LastDischarge = nullptr;
    int stat = 0;
    ED::ReadFileName("DISCHARG", Discharges.DataFile, TextLength, std::nullopt, nullptr, std::nullopt,
                     &stat);
    if (stat != SUCCESS_) Stop("Error calling ReadFileName. Sub. Read_Discharges_Data_File_Name; ModuleDischarges. ERR01.");
}

// Walks the file block by block. The client number that the first extraction hands out is kept for
// the whole walk, for the search of inner property blocks and for the unlock at the end.
// Discharges are numbered 1, 2, 3 in file order, and that number becomes their ID.
void Construct_DischargeList(DischargesRecord& Discharges, std::string_view BlockBegin, std::string_view BlockEnd,
                             int Mode) {
    BlockRelease block{Discharges.ObjEnterData};
    int count = 0;
    // Every pass either takes a further block of the file or ends the walk.
    for (;;) {
        bool found = false;
        int stat = 0;
        int firstLine = 0;
        ED::ExtractBlockFromBuffer(Discharges.ObjEnterData, block.Client, BlockBegin, BlockEnd, found, &firstLine,
                                   nullptr, &stat);
        // Worked out again after every extraction and before its status is judged, so that the two
        // stops below also give the lock back.
        block.Held = Discharges.ObjEnterData && Discharges.ObjEnterData->BlockLock &&
                     Discharges.ObjEnterData->BlockClientNumber == block.Client;
        if (stat == BLOCK_END_ERR_) Stop("Subroutine Construct_DischargeList; ModuleDischarges. ERR02.");
        if (stat != SUCCESS_) Stop("Subroutine Construct_DischargeList; ModuleDischarges. ERR03.");
        if (!found) break;
        ++count;
        Discharge* d = nullptr;
        Construct_OneDischarge(Discharges, d, count, block.Client, Mode);
        // The warnings issued after the walk use this line to show which block of the file they
        // mean.
        d->BlockLine = firstLine;
        // From here the list owns the record. Nothing that can stop may be put between its
        // construction and this call, because the raw pointer would then be lost.
        Add_Discharge(Discharges, d);
    }
    int stat = 0;
    ED::Block_Unlock(Discharges.ObjEnterData, block.Client, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Construct_DischargeList; ModuleDischarges. ERR01.");
    // Cleared only after the unlock has succeeded. When it fails, the stop above leaves Held set
    // and the destructor still tries to give the lock back.
    block.Held = false;
}

// The order of the readers is binding: Read_DataBaseFile sets UseDataBase, and the flow, velocity
// and property readers look at it to decide whether to read their column keywords. NewDischarge is
// set only when all of them have passed, so after a stop the caller holds no half-read record.
void Construct_OneDischarge(DischargesRecord& Discharges, Discharge*& NewDischarge, int ID, int ClientNumber,
                            int Mode) {
    OwnedDischarge d(new Discharge());
    Construct_Discharge(Discharges, *d, ID);
    ConstDischargeLoc(Discharges, *d);
    Read_DataBaseFile(Discharges, *d, Mode);
    Construct_FlowValues(Discharges, *d);
    Construct_VelocityValues(Discharges, *d);
    Construct_PropertyList(Discharges, *d, ClientNumber);
    NewDischarge = d.release();
}

namespace {
// Links a node at the end of a doubly linked list and counts it.
template <class Node>
void AppendNode(Node*& first, Node*& last, int& count, Node* node) {
    // The old links of the node are overwritten, so it must not be part of another list.
    node->Next = nullptr;
    node->Previous = last;
    if (!first) {
        first = node;
        // Set to 1 and not increased, because the count may still hold the marker NullInteger:
        // adding 1 would give -9999998.
        count = 1;
    } else {
        last->Next = node;
        count += 1;
    }
    last = node;
}
}  // namespace

void Add_Discharge(DischargesRecord& Discharges, Discharge* NewDischarge) {
    // A null record is ignored, and the count stays as it was.
    if (NewDischarge)
        AppendNode(Discharges.FirstDischarge, Discharges.LastDischarge, Discharges.NumberOfDischarges, NewDischarge);
}

void Add_Property(Discharge& NewDischarge, DischargeProperty* NewProperty) {
    if (NewProperty)
        AppendNode(NewDischarge.FirstProperty, NewDischarge.LastProperty, NewDischarge.NumberOfProperties, NewProperty);
}

void Construct_Discharge(DischargesRecord& Discharges, Discharge& NewDischarge, int ID) {
    NewDischarge.ID = ID;
    int found = 0;
    ED::GetData(NewDischarge.Name, TextLength, Discharges.ObjEnterData, found, Text("NAME", ED::FromBlock));
    // Tested before the next look-up, which writes its own result into found.
    if (found == 0) Stop("Discharges without name - Construct_Discharge");
    ED::GetData(NewDischarge.Description, TextLength, Discharges.ObjEnterData, found,
                Text("DESCRIPTION", ED::FromBlock, kNoDescription));
}

void ConstDischargeLoc(DischargesRecord& Discharges, Discharge& d) {
    const ED::EnterDataHandle file = Discharges.ObjEnterData;
    auto stopText = [](const char* number) {
        return "Subroutine ConstDischargeLoc; Module ModuleDischarges. " + std::string(number);
    };
    int found = 0, stat = 0;
    // Reads a required index. The status is judged first, so a value that cannot be read and a
    // keyword that is missing stop with different numbers, such as ERR04 and ERR01 for I_CELL.
    auto cell = [&](const char* keyword, int& value, const char* absent, const char* unread) {
        ED::GetData(value, file, found, Int(keyword, ED::FromBlock), &stat);
        if (stat != SUCCESS_) Stop(stopText(unread));
        if (found == 0) Stop(stopText(absent));
    };
    // These keywords are optional, so found is not tested; only a failed read stops.
    auto real = [&](const char* keyword, float& value, const char* unread) {
        ED::GetData(value, file, found, Real(keyword, ED::FromBlock), &stat);
        if (stat != SUCCESS_) Stop(stopText(unread));
    };
    auto geographic = [&](const char* keyword, std::array<int, 3>& value, const char* name, const char* warning,
                          const char* unread) {
        ED::GetData(std::span<int>(value), file, found, Int(keyword, ED::FromBlock, NullInt), &stat);
        // A wrong number of values is only a warning, because the place of the discharge comes
        // from I_CELL and J_CELL, which are required. Any other failure stops.
        if (stat == VALUE_READ_ERR_) {
            WriteEmptyLine();
            WriteLine("Warning ! The actual number o inputs on the data file regarding  ");
            WriteLine(std::string("the ") + name + " KeyWord is diferent from from the one expected  ");
            WriteLine(std::string("Subroutine Construct_Discharges; ModuleDischarges. ") + warning);
            WriteEmptyLine();
            ED::ReportError(ED::WARNING, ED::KEYWORD,
                            BlockPlace(Discharges, d) + Trim(d.Name) + ": " + keyword +
                                " holds another number of values than 3 (degrees, minutes, seconds); the "
                                "discharge is placed by I_CELL and J_CELL");
        } else if (stat != SUCCESS_) {
            Stop(std::string("Subroutine ConstDischargeLoc; ModuleDischarges. ") + unread);
        }
    };

    cell("I_CELL", d.I_CELL, "ERR01.", "ERR04.");
    cell("J_CELL", d.J_CELL, "ERR02.", "ERR05.");
    ED::GetData(d.DEPTHBYGRID, file, found, Logical("DEPTHBYGRID", ED::FromBlock, false), &stat);
    if (stat != SUCCESS_) Stop(stopText("ERR05a"));
    cell("K_CELL", d.K_CELL, "ERR03.", "ERR06.");
    real("UTM_X", d.UTM_X, "ERR07.");
    real("UTM_Y", d.UTM_Y, "ERR08.");
    geographic("GEOGRAFIC_X", d.GEOGRAFIC_X, "GEOGRAFIC_X", "WRN01", "ERR09 ");
    geographic("GEOGRAFIC_Y", d.GEOGRAFIC_Y, "GEOGRAFIC_Y", "WRN02", "ERR10 ");
    real("PORTUGUESE_MILITAR_X", d.PORTUGUESE_MILITAR_X, "ERR11.");
    real("PORTUGUESE_MILITAR_Y", d.PORTUGUESE_MILITAR_Y, "ERR12.");
    real("DISCHARGE_DEPTH", d.DISCHARGE_DEPTH, "ERR13.");
    ED::GetData(d.ALTERNATIVE_LOCATIONS, file, found, Logical("ALTERNATIVE_LOCATIONS", ED::FromBlock, false), &stat);
    if (stat != SUCCESS_) Stop(stopText("ERR14."));
}

void Read_DataBaseFile(DischargesRecord& Discharges, Discharge& d, int Mode) {
    int found = 0;
    ED::GetData(d.DATA_BASE_FILE, TextLength, Discharges.ObjEnterData, found, Text("DATA_BASE_FILE", ED::FromBlock));
    // Set in every mode, unlike the series. In the editor's mode a discharge can thus have
    // UseDataBase on and a null TimeSerie, so code that reads the series must not rely on
    // UseDataBase alone.
    d.UseDataBase = found != 0;
    if (d.UseDataBase && Mode == ModelMode) {
        int stat = 0;
        // The series is tied to the clock of the record, so ObjTime has to be joined before the
        // list is read in ModelMode.
        ModuleTimeSerie::StartTimeSerieInput(d.TimeSerie, Discharges.ObjTime, Trim(d.DATA_BASE_FILE), std::nullopt,
                                             std::nullopt, &stat);
        if (stat != SUCCESS_) Stop("Read_DataBaseFile - ModuleDischarges - ERR01");
    }
}

void Construct_FlowValues(DischargesRecord& Discharges, Discharge& d) {
    const ED::EnterDataHandle file = Discharges.ObjEnterData;
    constexpr std::string_view failed = "Construct_FlowValues - ModuleDischarges - ERR04";
    int found = 0, stat = 0;
    ED::GetData(d.DEFAULT_FLOW_VALUE, file, found, Real("DEFAULT_FLOW_VALUE", ED::FromBlock, 0.0f), &stat);
    CheckRead(stat, "DEFAULT_FLOW_VALUE", failed);
    // FLOW_COLUMN has a meaning only with a data base file. Without one the keyword is not even
    // read, and FlowFromSeries keeps its false.
    if (d.UseDataBase) {
        ED::GetData(d.FLOW_COLUMN, file, found, Int("FLOW_COLUMN", ED::FromBlock), &stat);
        CheckRead(stat, "FLOW_COLUMN", failed);
        d.FlowFromSeries = found != 0;
    }
    ED::GetData(d.FLOW_OVER, file, found, Logical("FLOW_OVER", ED::FromBlock, false), &stat);
    CheckRead(stat, "FLOW_OVER", failed);
    // The weir keywords are not read for other discharges, whose weir fields then stay at 0.
    if (!d.FLOW_OVER) return;
    ED::GetData(d.WEIR_LENGTH, file, found, Real("WEIR_LENGTH", ED::FromBlock), &stat);
    CheckRead(stat, "WEIR_LENGTH", failed);
    if (found == 0) {
        WriteLine("Weir Length Missing");
        Stop(" Construct_FlowValues - ModuleDischarges - ERR02");
    }
    // Has a fallback of 0.4, so unlike the length and the crest it may be left out and found is
    // not tested.
    ED::GetData(d.WEIR_COEF, file, found, Real("WEIR_COEF", ED::FromBlock, 0.4f), &stat);
    CheckRead(stat, "WEIR_COEF", failed);
    ED::GetData(d.CREST_HEIGTH, file, found, Real("CREST_HEIGTH", ED::FromBlock), &stat);
    CheckRead(stat, "CREST_HEIGTH", failed);
    // Here found belongs to CREST_HEIGTH, as every look-up overwrites it. A look-up put in between
    // would break this test.
    if (found == 0) {
        WriteLine("Crest Height Missing");
        Stop(" Construct_FlowValues - ModuleDischarges - ERR03");
    }
}

void Construct_VelocityValues(DischargesRecord& Discharges, Discharge& d) {
    const ED::EnterDataHandle file = Discharges.ObjEnterData;
    constexpr std::string_view failed = "Construct_VelocityValues - ModuleDischarges - ERR01";
    int found = 0, stat = 0;
    std::array<float, 2> velocity{};
    // One keyword carries both components, first U and then V, each 0 when it is not given.
    ED::GetData(std::span<float>(velocity), file, found, Real("DEFAULT_VELOCITY_VALUE", ED::FromBlock, 0.0f), &stat);
    CheckRead(stat, "DEFAULT_VELOCITY_VALUE", failed);
    d.DefaultU = velocity[0];
    d.DefaultV = velocity[1];
    if (!d.UseDataBase) return;
    ED::GetData(d.U_COLUMN, file, found, Int("U_COLUMN", ED::FromBlock, NullInteger), &stat);
    CheckRead(stat, "U_COLUMN", failed);
    // U and V are decided apart from each other: with only U_COLUMN given, U comes from the series
    // and V keeps its default. The fallback NullInteger does not count as found.
    d.UFromSeries = found != 0;
    ED::GetData(d.V_COLUMN, file, found, Int("V_COLUMN", ED::FromBlock, NullInteger), &stat);
    CheckRead(stat, "V_COLUMN", failed);
    d.VFromSeries = found != 0;
}

void Construct_PropertyList(DischargesRecord& Discharges, Discharge& NewDischarge, int ClientNumber) {
    // Every pass takes a further inner block of the discharge block or ends the walk.
    for (;;) {
        bool found = false;
        int stat = 0;
        int firstLine = 0;
        // ClientNumber must be the one under which the outer block was extracted, so that the
        // search stays within the discharge being read.
        ED::ExtractBlockFromBlock(Discharges.ObjEnterData, ClientNumber, "<<beginproperty>>", "<<endproperty>>",
                                  found, &firstLine, nullptr, &stat);
        if (stat == BLOCK_END_ERR_) Stop("Subroutine Construct_PropertyList; ModuleDischarges. ERR02.");
        if (stat != SUCCESS_) Stop("Subroutine Construct_PropertyList; ModuleDischarges. ERR03.");
        // Also the way out for a discharge without any property block, which is accepted here.
        if (!found) return;
        DischargeProperty* p = nullptr;
        Construct_OneProperty(Discharges, NewDischarge, p);
        p->BlockLine = firstLine;
        Add_Property(NewDischarge, p);
    }
}

void Construct_OneProperty(DischargesRecord& Discharges, Discharge& NewDischarge, DischargeProperty*& NewProperty) {
    // Frees the property when one of the two readers stops. The default deleter is enough, since a
    // property owns nothing besides its texts.
    auto p = std::make_unique<DischargeProperty>();
    Construct_Property_ID(Discharges, *p);
    Construct_PropertyValues(Discharges, NewDischarge, *p);
    NewProperty = p.release();
}

void Construct_Property_ID(DischargesRecord& Discharges, DischargeProperty& p) {
    const ED::EnterDataHandle file = Discharges.ObjEnterData;
    int found = 0;
    ED::GetData(p.Name, TextLength, file, found, Text("NAME", ED::FromBlockInBlock));
    if (found == 0) {
        WriteLine("Property without name - Construct_Property_ID");
        Stop("Construct_Property_ID - ModuleDischarges - ERR01");
    }
    // Checks the name and fills the ID in the same call, so the name has to be read first.
    if (!ModuleGlobalData::CheckPropertyName(p.Name, &p.ID)) {
        WriteLine("The following property isnt recognized by the model :" + TrimRight(p.Name));
        ModuleGlobalData::NameRefusedPropertyName("NAME", p.Name);
        Stop("Construct_Property_ID - ModuleDischarges - ERR02");
    }
    ED::GetData(p.Units, TextLength, file, found, Text("UNITS", ED::FromBlockInBlock));
    // Units are required, whereas a missing description gets the standard text.
    if (found == 0) Stop("Property without units - Construct_Property_ID");
    ED::GetData(p.Description, TextLength, file, found, Text("DESCRIPTION", ED::FromBlockInBlock, kNoDescription));
}

void Construct_PropertyValues(DischargesRecord& Discharges, Discharge& NewDischarge, DischargeProperty& p) {
    const ED::EnterDataHandle file = Discharges.ObjEnterData;
    constexpr std::string_view failed = "Construct_PropertyValues - ModuleDischarges - ERR01";
    int found = 0, stat = 0;
    ED::GetData(p.CONSTANT_CONC, file, found, Logical("CONSTANT_CONC", ED::FromBlockInBlock, true), &stat);
    CheckRead(stat, "CONSTANT_CONC", failed);
    ED::GetData(p.DEFAULTVALUE, file, found, Real("DEFAULTVALUE", ED::FromBlockInBlock, 0.0f), &stat);
    CheckRead(stat, "DEFAULTVALUE", failed);
    // Without a data base file there is no column to read, and the property stays on DEFAULTVALUE
    // with FromSeries false.
    if (!NewDischarge.UseDataBase) return;
    ED::GetData(p.TIME_SERIE_COLUMN, file, found, Int("TIME_SERIE_COLUMN", ED::FromBlockInBlock), &stat);
    CheckRead(stat, "TIME_SERIE_COLUMN", failed);
    p.FromSeries = found != 0;
}

void PrintDischargesSummary(const DischargesRecord& Discharges) {
    WriteLine("----------------------- DISCHARGES -----------------------");
    WriteEmptyLine();
    WriteLine("Number of Discharges : ", Discharges.NumberOfDischarges);
    WriteEmptyLine();
    for (const Discharge* d = Discharges.FirstDischarge; d; d = d->Next) {
        WriteLine("----Discharge        : " + Trim(d->Name));
        WriteLine("----Properties Num.  : ", d->NumberOfProperties);
    }
}

// ---------------------------------------------------------------------------
// Removal.

void RemoveDischarge(DischargesRecord& Discharges, Discharge*& DischargeX) {
    // Nothing to remove, so a caller may pass a pointer that an earlier removal has cleared.
    if (!DischargeX) return;
    // The record itself is looked for; a list holds each ID once.
    Discharge* d = Discharges.FirstDischarge;
    while (d && d != DischargeX) d = d->Next;
    // A record that is not in this list skips the unlinking but is still freed below, so the
    // caller must own it.
    if (d) {
        if (d->Previous) d->Previous->Next = d->Next;
        if (d->Next) d->Next->Previous = d->Previous;
        // Both ends are tested on their own, since a single record is first and last at once and
        // both pointers then become null.
        if (Discharges.FirstDischarge == d) Discharges.FirstDischarge = d->Next;
        if (Discharges.LastDischarge == d) Discharges.LastDischarge = d->Previous;
    }
    DischargeX->Next = nullptr;
    DischargeX->Previous = nullptr;
    // Takes the properties and the time series of the discharge along. Other pointers to the
    // record or its properties are invalid from here on.
    FreeDischarge(DischargeX);
    DischargeX = nullptr;
}

}  // namespace ModuleDischarges

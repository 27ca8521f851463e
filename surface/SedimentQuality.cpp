// Construction of the sediment-quality model (switches, numbering, the check
// of the methods and processes, constants, rate and microorganism blocks,
// the cell system, the solver), its rate-flux store, accessors, destruction
// and locks.
#include "surface/SedimentQuality.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleSedimentQuality {

using namespace tidra;
namespace ED = ModuleEnterData;

// The texts are built on the first call and the same object is returned from then on, so the
// reference stays valid for the whole run. The locks, the accessors and the destruction below all
// pass it on.
const LockTexts& SedimentQualityLocks() {
    static const LockTexts texts =
        MakeLockTexts({.Module = "ModuleSedimentQuality", .Deassociate = "DeassociateObjSedimentQuality"});
    return texts;
}

// The state comes back through STAT, not as a return value. StartSedimentQuality compares it with
// NOT_CONSTRUCTED_ to decide between joining an existing instance and building a new one.
void Ready(SedimentQualityHandle ObjSedimentQuality, int& STAT) { STAT = ReadyState(HeaderOf(ObjSedimentQuality)); }
// The tidra:: prefix selects the shared routine that works on the header; this overload only
// adapts the handle. The lock is held through the whole of a construction and taken again before
// the teardown.
void Write_Lock(SedimentQualityHandle ObjSedimentQuality) {
    tidra::Write_Lock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks());
}
void Write_Unlock(SedimentQualityHandle ObjSedimentQuality) {
    tidra::Write_Unlock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks());
}
// GetSedimentQualityRateFlux takes this lock and keeps it while a view is lent, so each successful
// call there needs one UngetSedimentQualityRateFlux.
void Read_Lock(SedimentQualityHandle ObjSedimentQuality) {
    tidra::Read_Lock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks());
}
void Read_Unlock(SedimentQualityHandle ObjSedimentQuality) {
    tidra::Read_Unlock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks());
}

namespace {

constexpr std::string_view Client = "ModuleSedimentQuality";
using Instance = SedimentQualityInstance;

// ---------------------------------------------------------------------------
// Switches.

OptionRow<Instance> Switch(std::string_view keyword, bool Instance::*member, std::string stop) {
    // The row pairs the keyword with a member pointer, so one helper serves the process switches
    // and the method switches. The stop text is taken by value and moved into the row.
    return {.Keyword = keyword, .Field = Into(member, false), .BadStatus = OptionStop::Plain(std::move(stop))};
}

// Has to run before NumberVariables, which gives index numbers only to the groups switched on
// here.
void SedimentQualityOptions(Instance& me) {
    const std::string r = "Subroutine SedimentQualityOptions; Module ModuleSedimentQuality. ";
    const OptionRow<Instance> rows[] = {Switch("NITROGEN", &Instance::NITROGEN, r + "ERR01."),
                                        Switch("CARBON", &Instance::CARBON, r + "ERR02.")};
    ReadOptions(me.ObjEnterData, me, std::span<const OptionRow<Instance>>(rows), {.Client = Client});
}

// Reads three independent switches without comparing them; ReadData then demands that exactly one
// is on.
void ReadCalcOptions(Instance& me) {
    const std::string r = "Subroutine ReadCalcOptions; Module ModuleSedimentQuality. ";
    const OptionRow<Instance> rows[] = {Switch("EXPLICIT", &Instance::EXPLICIT, r + "ERR01."),
                                        Switch("SEMIIMP", &Instance::SEMIIMP, r + "ERR02."),
                                        Switch("IMPLICIT", &Instance::IMPLICIT, r + "ERR03.")};
    ReadOptions(me.ObjEnterData, me, std::span<const OptionRow<Instance>>(rows), {.Client = Client});
}

// Carbon first, then nitrogen, oxygen always last.
void NumberVariables(Instance& me) {
    SQPropertyIndex& x = me.PropertyIndex;
    // Bounds 1 and 0 describe an empty range. PropUB then serves as the counter, so it ends as
    // both the highest index and the number of variables.
    me.PropLB = 1;
    me.PropUB = 0;
    // Raises PropUB before storing it, so the first variable gets 1 and the order of each list
    // fixes the rows of the mass array. Fields that are not passed keep NullInt.
    const auto number = [&](std::initializer_list<int*> fields) {
        for (int* field : fields) *field = ++me.PropUB;
    };
    // The carbon variables take 1 to 5. Each group's PopulationIndex is a copy of its carbon index
    // and can be set only after the numbering.
    if (me.CARBON) {
        number({&x.HeterotrophicC, &x.AutotrophicC, &x.AnaerobicC, &x.LabileOrganicC, &x.RefractoryOrganicC});
        me.Heterotrophs.PopulationIndex = x.HeterotrophicC;
        me.Autotrophs.PopulationIndex = x.AutotrophicC;
        me.Anaerobic.PopulationIndex = x.AnaerobicC;
    }
    // With carbon on as well, the nitrogen variables take 6 (HeterotrophicN) to 13 (NitrogenGas).
    if (me.NITROGEN)
        number({&x.HeterotrophicN, &x.AutotrophicN, &x.AnaerobicN, &x.LabileOrganicN, &x.RefractoryOrganicN,
                &x.Ammonia, &x.Nitrate, &x.NitrogenGas});
    // Oxygen is numbered whatever the switches say; with both groups on it gets 14.
    number({&x.Oxygen});
    // The cell system has one equation per variable, so its bounds equal those of the mass array's
    // first index. AllocateVariables sizes its arrays from them.
    me.SizeLB = 1;
    me.SizeUB = me.PropUB;
}

// ---------------------------------------------------------------------------
// Constants and blocks.

void WarnMissingTimeStep(Instance& me, const OptionLookup& lookup) {
    // Runs as the After hook of the DTSECONDS row. A keyword that was found needs no message; a
    // missing one gives a warning only, and construction goes on with the assumed step.
    if (lookup.Found != 0) return;
    WriteEmptyLine();
    WriteLine("Subroutine ReadFileConstants; Module ModuleSedimentQuality. WRN01.");
    quality::WriteAssumedTimeStep(me.DTSecond);
    WriteEmptyLine();
    ED::ReportError(ED::WARNING, ED::KEYWORD,
                    "Keyword DTSECONDS is not in the sediment quality data file: its time step is " +
                        ShortestReal4(me.DTSecond) + " s");
}

// FromBlock limits the search to the block extracted last, which lets every rate block use the
// same three keywords. The number only tells the error reports apart.
OptionRow<ProcessRate> RateRow(std::string_view keyword, float ProcessRate::*member, int number) {
    return {.Keyword = keyword,
            .Field = Into(member, 0.0f),
            .SearchType = ED::FromBlock,
            .BadStatus = OptionStop::Report(ED::INTERNAL, "ConstructRate - ModuleSedimentQuality - " + ErrText(number))};
}

// Relies on ReadBlocks having just found the block of this rate. The rows fill the ProcessRate
// record itself, not the instance, and leave its Value untouched because that belongs to the
// current cell.
void ConstructRate(Instance& me, ProcessRate& rate) {
    const OptionRow<ProcessRate> rows[] = {RateRow("AE", &ProcessRate::AE, 1), RateRow("Acoef", &ProcessRate::Acoef, 2),
                                           RateRow("Temperature", &ProcessRate::Temperature, 3)};
    ReadOptions(me.ObjEnterData, rate, std::span<const OptionRow<ProcessRate>>(rows), {.Client = Client});
}

// The counterpart of RateRow for microbial groups; it differs in the record type and in the
// routine named in the report.
OptionRow<Microorganism> MicroorgRow(std::string_view keyword, float Microorganism::*member, int number) {
    return {.Keyword = keyword,
            .Field = Into(member, 0.0f),
            .SearchType = ED::FromBlock,
            .BadStatus =
                OptionStop::Report(ED::INTERNAL, "ConstructMicroorg - ModuleSedimentQuality - " + ErrText(number))};
}

// Fills only the five constants of the group. PopulationIndex was already set by NumberVariables
// and must not be reset here.
void ConstructMicroorg(Instance& me, Microorganism& group) {
    using G = Microorganism;
    // The keywords are looked up as spelled here, so a changed spelling also changes which data
    // files can be read.
    const OptionRow<G> rows[] = {MicroorgRow("CN_RATIO", &G::CNRatio, 1),
                                 MicroorgRow("POPULATION_CARBON_RATIO", &G::PopulationCarbonRatio, 2),
                                 MicroorgRow("CARBON_EFICIENCY", &G::CarbonEfficiency, 3),
                                 MicroorgRow("NITROGEN_EFICIENCY", &G::NitrogenEfficiency, 4),
                                 MicroorgRow("MINIMUM_POPULATION", &G::MinimumPopulation, 5)};
    ReadOptions(me.ObjEnterData, group, std::span<const OptionRow<G>>(rows), {.Client = Client});
}

// Joins a pair of block markers to the record they fill. The record type is a parameter so that
// ReadBlocks can serve both rates and microbial groups.
template <class Record>
struct Block {
    // These views point at string literals, which live as long as the program, so a Block can be
    // returned by value.
    std::string_view Begin, End;
    Record* Into = nullptr;  // null: the sequence ends
};

// Rate block n (1 to 9) when its switch is on: carbon blocks 1 to 5, then the
// nitrogen blocks 6 to 9; any other number ends the sequence.
Block<ProcessRate> SelectRateBlock(Instance& me, int n) {
    // ReadData lets construction go on only with both switches on, so numbers 1 to 9 each give a
    // block and 10 gives the empty one that ends the walk.
    if (me.CARBON) {
        switch (n) {
            case 1: return {"<begin_Labil_OM_C_Rate>", "<end_Labil_OM_C_Rate>", &me.Labil_OM_C_Rate};
            case 2: return {"<begin_RefractOM_C_Rate>", "<end_RefractOM_C_Rate>", &me.RefractOM_C_Rate};
            case 3: return {"<begin_Heterotrophs_Rate>", "<end_Heterotrophs_Rate>", &me.Heterotrophs_Rate};
            case 4: return {"<begin_Autotrophs_Rate>", "<end_Autotrophs_Rate>", &me.Autotrophs_Rate};
            case 5: return {"<begin_Anaerobic_Rate>", "<end_Anaerobic_Rate>", &me.Anaerobic_Rate};
            // Leaves the switch without returning, so that numbers 6 to 9 go on to the nitrogen
            // blocks.
            default: break;
        }
    }
    if (me.NITROGEN) {
        switch (n) {
            case 6:
                return {"<begin_AmmoniaToNitrate_Rate>", "<end_AmmoniaToNitrate_Rate>", &me.AmmoniaToNitrate_Rate};
            case 7:
                return {"<begin_AmmoniaImobilization_Rate>", "<end_AmmoniaImobilization_Rate>",
                        &me.AmmoniaImobilization_Rate};
            case 8: return {"<begin_NitrateToNgas_Rate>", "<end_NitrateToNgas_Rate>", &me.NitrateToNgas_Rate};
            case 9:
                return {"<begin_NitrateImobilization_Rate>", "<end_NitrateImobilization_Rate>",
                        &me.NitrateImobilization_Rate};
            default: break;
        }
    }
    // A default Block has a null Into, which ReadBlocks takes as the end of the sequence.
    return {};
}

// Numbers 1 to 3 give the groups and 4 ends the walk. ReadFileConstants asks for these blocks as
// required, so each of the three must be in the data file.
Block<Microorganism> SelectMicroorgBlock(Instance& me, int n) {
    if (!me.CARBON) return {};
    switch (n) {
        case 1: return {"<begin_Heterotrophs>", "<end_Heterotrophs>", &me.Heterotrophs};
        case 2: return {"<begin_Autotrophs>", "<end_Autotrophs>", &me.Autotrophs};
        case 3: return {"<begin_Anaerobic>", "<end_Anaerobic>", &me.Anaerobic};
        default: return {};
    }
}

// A block lock that a stop leaves behind on the data file is given back.
struct BlockLockRelease {
    ED::EnterDataHandle File;
    // Held by reference because the number is still 0 when the guard is created and is filled in
    // later by the block search; a copy would never match the lock's owner.
    const int& ClientNumber;
    ~BlockLockRelease() {
        // Acts only while a stop unwinds the stack, since the normal path gives the lock back
        // through Block_Unlock. Comparing the client numbers leaves a lock held by another reader
        // of the same file alone. The caller keeps the file open after a failed start, so a lock
        // left behind would outlive this model.
        if (Unwinding() && File && File->BlockLock && File->BlockClientNumber == ClientNumber) {
            File->BlockLock = false;
            File->BlockClientNumber = NullInt;
        }
    }
};

// Walks the blocks that select gives, each searched from the end of the one
// found before, and builds the record of each block found. A block without
// its end marker stops; so does a missing block when required.
template <class Record, class Select, class Construct>
void ReadBlocks(Instance& me, int& client, Select select, Construct construct, bool required) {
    // The loop has no upper bound of its own: it ends when select returns an empty Block or when
    // an error stops the run. A new selector must therefore return an empty Block at some number.
    for (int n = 1;; ++n) {
        const Block<Record> block = select(me, n);
        if (!block.Into) return;
        // Both results are reset for each block, so an answer from the previous search cannot be
        // taken for this one.
        bool found = false;
        int stat = SUCCESS_;
        ED::ExtractBlockFromBuffer(me.ObjEnterData, client, block.Begin, block.End, found, nullptr, nullptr, &stat);
        // The record is filled at once, because its keyword rows read from the block that is
        // current now.
        if (stat == SUCCESS_ && found) {
            construct(me, *block.Into);
        } else if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer. ");
            ED::ReportError(ED::FATAL, ED::INTERNAL, "ReadFileConstants - ModuleSedimentQuality - ERR01");
        } else if (required) {
            WriteEmptyLine();
            WriteLine("Microorganism block not found: " + std::string(block.Begin));
            ED::ReportError(ED::FATAL, ED::INTERNAL, "ReadFileConstants - ModuleSedimentQuality - ERR02");
        }
    }
}

void ReadFileConstants(Instance& me) {
    // The step falls back to 3600 s when the keyword is missing, and WarnMissingTimeStep then
    // reports it.
    const OptionRow<Instance> time[] = {
        {.Keyword = "DTSECONDS",
         .Field = Into(&Instance::DTSecond, 3600.0f),
         .BadStatus = OptionStop::Plain("Subroutine ReadFileConstants; Module ModuleSedimentQuality. ERR01."),
         .After = WarnMissingTimeStep}};
    ReadOptions(me.ObjEnterData, me, std::span<const OptionRow<Instance>>(time), {.Client = Client});
    // Converts seconds to days, the time unit of the process rates: 3600 s gives 3600 / 24 / 60 /
    // 60, about 0.0417 day.
    me.DTDay = me.DTSecond / 24.0f / 60.0f / 60.0f;

    // One client number serves both passes, so the same client holds the block lock from the first
    // search to Block_Unlock. The guard is declared after it because it keeps a reference to it.
    int client = 0;
    BlockLockRelease release{me.ObjEnterData, client};
    ReadBlocks<ProcessRate>(me, client, SelectRateBlock, ConstructRate, false);
    ReadBlocks<Microorganism>(me, client, SelectMicroorgBlock, ConstructMicroorg, true);
    int stat = SUCCESS_;
    // Ends the block reading on the normal path; without it the lock would stay on a file that the
    // caller goes on using.
    ED::Block_Unlock(me.ObjEnterData, client, &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, "ReadFileConstants - ModuleSedimentQuality - ERR03");
}

// The order matters: the switches come before the numbering, and the checks come before the
// constants, so an inconsistent file stops before any block is read.
void ReadData(Instance& me, ED::EnterDataHandle EnterDataID) {
    int stat = SUCCESS_;
    // Takes the model's own hold on the caller's open file. KillEnterData at the end gives up that
    // hold, and the file remains open for the caller.
    ED::AssociateEnterData(EnterDataID, me.ObjEnterData, &stat);
    if (stat != SUCCESS_) Stop("Subroutine ReadData; ModuleSedimentQuality. ERR01.");
    SedimentQualityOptions(me);
    NumberVariables(me);
    ReadCalcOptions(me);
    // Adding the switches as 0 or 1 tests for exactly one method: none gives 0, and EXPLICIT
    // together with IMPLICIT gives 2; both stop.
    if (int(me.EXPLICIT) + int(me.IMPLICIT) + int(me.SEMIIMP) != 1) {
        WriteEmptyLine();
        WriteLine("The SedimentQuality Options were not consistent, verify file data.");
        Stop("Subroutine ReadData; ModuleSedimentQuality. ERR02.");
    }
    // The step reads the variables and rates of both groups.
    if (!me.CARBON || !me.NITROGEN) {
        WriteEmptyLine();
        WriteLine("The SedimentQuality model needs both CARBON and NITROGEN.");
        Stop("Subroutine ReadData; ModuleSedimentQuality. ERR04.");
    }
    ReadFileConstants(me);
    ED::KillEnterData(me.ObjEnterData, &stat);
    if (stat != SUCCESS_) Stop("Subroutine ReadData; ModuleSedimentQuality. ERR03.");
}

// The cell system: the matrix as assembled, the right-hand side, the new
// concentrations (explicit method) or the matrix the solver factorises
// (implicit methods).
void AllocateVariables(Instance& me) {
    // The bounds come from NumberVariables and the choice of arrays from the method switch, so
    // ReadData must have finished. With 14 variables the matrix holds 14 x 14 = 196 doubles.
    const Bounds<1> n{{me.SizeLB}, {me.SizeUB}};
    const Bounds<2> nn{{me.SizeLB, me.SizeLB}, {me.SizeUB, me.SizeUB}};
    const AllocationStop runtime = AllocationStop::Plain("Allocation would exceed memory limit");
    std::vector<AllocationRow> rows;
    rows.emplace_back(me.Matrix, nn, 0.0, runtime);
    rows.emplace_back(me.IndependentTerm, n, 0.0f, runtime);
    // Only one of the two work arrays is allocated: the explicit method needs a place for the new
    // concentrations, the other methods a matrix that can be overwritten while Matrix stays as
    // assembled.
    if (me.EXPLICIT)
        rows.emplace_back(me.NewMass, n, 0.0f,
                          AllocationStop::Plain("Subroutine AllocateVariables; module ModuleSedimentQuality. ERR01."));
    else
        rows.emplace_back(me.SolverMatrix, nn, 0.0, runtime);
    AllocateOrStop(std::span<const AllocationRow>(rows));
}

void Construct_SubModules(Instance& me) {
    // The explicit method needs no solver, so ObjLUD stays null; Discard tests for that.
    if (me.EXPLICIT) return;
    int stat = SUCCESS_;
    // The same variable is passed as both handles, as the callers of this module do with
    // StartSedimentQuality.
    ModuleLUD::StartLUD(me.ObjLUD, me.ObjLUD, me.SizeLB, me.SizeUB, me.PropLB, me.PropUB, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Construct_SubModules; ModuleSedimentQuality. ERR01.");
}

// Gives up what a construction that stops has taken, quietly.
void Discard(SedimentQualityHandle me) noexcept {
    // Runs while a stop is already unwinding. An exception leaving this noexcept function would
    // end the program, so errors from the two releases are swallowed.
    try {
        if (me->ObjEnterData) ED::DeassociateAppEnterData(me->ObjEnterData);
        if (me->ObjLUD) ModuleLUD::KillLUD(me->ObjLUD);
    } catch (...) {
    }
    // Stands after the try block so that the record is freed even when a release throws. Its
    // arrays and the rate-flux rows it owns go with it.
    delete me;
}

}  // namespace

// ---------------------------------------------------------------------------

void StartSedimentQuality(SedimentQualityHandle& ObjSedimentQuality, SedimentQualityHandle& SedimentQualityID,
                          ED::EnterDataHandle EnterDataID, int* STAT) {
    int ready = 0;
    Ready(ObjSedimentQuality, ready);
    // The handle already holds an instance: the caller becomes a further holder, and EnterDataID
    // is not looked at.
    if (ready != NOT_CONSTRUCTED_) {
        AssociateAppHolder(ObjSedimentQuality, SedimentQualityID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    SedimentQualityHandle me = nullptr;
    // The allocation runs inside a callback so that a failure ends with this module's stop text.
    AllocateOrStop(1, sizeof(SedimentQualityInstance),
                   AllocationStop::Plain("Subroutine StartSedimentQuality; module ModuleSedimentQuality. ERR01."),
                   [&] { me = new SedimentQualityInstance(); });
    ObjSedimentQuality = me;
    // From here to Release, any stop deletes the half-built record and clears both handles, so the
    // caller is not left with a pointer to freed memory.
    ScopeExit discard([&] {
        Discard(me);
        ObjSedimentQuality = nullptr;
        SedimentQualityID = nullptr;
    });
    me->Header.Users = 0;
    // Locked before the handle is given out through SedimentQualityID, so the instance does not
    // count as idle until it is complete.
    Write_Lock(me);
    SedimentQualityID = me;
    ++me->Header.Users;
    // ReadData supplies the sizes and the method that the next two steps depend on, so these three
    // calls cannot change places.
    ReadData(*me, EnterDataID);
    AllocateVariables(*me);
    Construct_SubModules(*me);
    Write_Unlock(me);
    // Comes after the unlock, so a stop in Write_Unlock is still cleaned up.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

void Construct_SQRateFlux(SedimentQualityHandle ObjSedimentQuality, int ArrayLB, int ArrayUB, int& STAT) {
    // The handle is used without a Ready check or a lock, so the caller must pass a constructed
    // instance.
    SedimentQualityInstance& me = *ObjSedimentQuality;
    const SQPropertyIndex& x = me.PropertyIndex;
    // Indexed directly by variable number: slot 0 stays unused and 1 to 14 cover the full model.
    // Another variable needs a larger array.
    std::array<bool, 15> active{};
    int count = 0;
    const auto mark = [&](std::initializer_list<int> indices) {
        for (int index : indices) {
            // The range test keeps an index that was never numbered from being used as a
            // subscript. The count below rises all the same, so it counts the variables listed,
            // not those marked.
            if (index >= me.PropLB && index <= me.PropUB && index < static_cast<int>(active.size())) active[index] = true;
            ++count;
        }
    };
    mark({x.Oxygen});
    if (me.NITROGEN)
        mark({x.HeterotrophicN, x.AutotrophicN, x.AnaerobicN, x.LabileOrganicN, x.RefractoryOrganicN, x.Ammonia,
              x.Nitrate, x.NitrogenGas});
    if (me.CARBON) mark({x.HeterotrophicC, x.AutotrophicC, x.AnaerobicC, x.LabileOrganicC, x.RefractoryOrganicC});
    // Checks these lists against the numbering: oxygen 1, nitrogen 8 and carbon 5 make 14, which
    // must equal PropUB. A variable added only here or only in NumberVariables stops at this
    // point.
    if (count != me.PropUB) Stop("SubRoutine Construct_SQRateFlux ModuleSedimentQuality - ERR01");
    // The subspan drops slot 0, so the first flag passed belongs to variable PropLB; with both
    // groups on it starts at 1 and holds 14 flags.
    quality::AppendRateFluxRows(
        me.FirstRateFluxRow, me.LastRateFluxRow,
        std::span<const bool>(active).subspan(static_cast<std::size_t>(me.PropLB),
                                              static_cast<std::size_t>(me.PropUB - me.PropLB + 1)),
        me.PropLB, Bounds<1>{{ArrayLB}, {ArrayUB}},
        AllocationStop::Plain("Subroutine Construct_SQRateFlux; Module ModuleSedimentQuality. ERR02."),
        AllocationStop::Plain("Subroutine Construct_SQRateFlux; Module ModuleSedimentQuality. ERR04."));
    STAT = SUCCESS_;
}

// Either output may be null, in which case it is skipped. The copies are made under a read lock
// that does not outlast the call.
void GetSedimentQualitySize(SedimentQualityHandle ObjSedimentQuality, int* SizeLB, int* SizeUB, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks(), STAT, [&] {
        if (SizeLB) *SizeLB = ObjSedimentQuality->SizeLB;
        if (SizeUB) *SizeUB = ObjSedimentQuality->SizeUB;
    });
}

void GetSedimentQualityOptions(SedimentQualityHandle ObjSedimentQuality, bool* NITROGEN, bool* SpareProcess,
                               bool* CARBON, bool* EXPLICIT, bool* IMPLICIT, bool* SEMIIMP, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks(), STAT, [&] {
        const SedimentQualityInstance& me = *ObjSedimentQuality;
        const std::pair<bool*, bool> copies[] = {{NITROGEN, me.NITROGEN}, {SpareProcess, me.SpareProcess},
                                                 {CARBON, me.CARBON},     {EXPLICIT, me.EXPLICIT},
                                                 {IMPLICIT, me.IMPLICIT}, {SEMIIMP, me.SEMIIMP}};
        // The table pairs each output with its value, so a caller can ask for a single switch and
        // leave the other pointers null.
        for (const auto& [out, value] : copies)
            if (out) *out = value;
    });
}

void GetSedimentQualityPropIndex(SedimentQualityHandle ObjSedimentQuality, int* HeterotrophicN, int* HeterotrophicC,
                                 int* AutotrophicN, int* AutotrophicC, int* AnaerobicN, int* AnaerobicC,
                                 int* LabileOrganicC, int* LabileOrganicN, int* RefractoryOrganicC,
                                 int* RefractoryOrganicN, int* Ammonia, int* Nitrate, int* NitrogenGas, int* Oxygen,
                                 int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks(), STAT, [&] {
        const SQPropertyIndex& x = ObjSedimentQuality->PropertyIndex;
        // Pairs each output with its index by name, because the parameter order follows neither
        // the numbering nor the record. An index that was not simulated is handed out as NullInt.
        HandOutCodes({{HeterotrophicN, x.HeterotrophicN},
                      {HeterotrophicC, x.HeterotrophicC},
                      {AutotrophicN, x.AutotrophicN},
                      {AutotrophicC, x.AutotrophicC},
                      {AnaerobicN, x.AnaerobicN},
                      {AnaerobicC, x.AnaerobicC},
                      {LabileOrganicC, x.LabileOrganicC},
                      {LabileOrganicN, x.LabileOrganicN},
                      {RefractoryOrganicC, x.RefractoryOrganicC},
                      {RefractoryOrganicN, x.RefractoryOrganicN},
                      {Ammonia, x.Ammonia},
                      {Nitrate, x.Nitrate},
                      {NitrogenGas, x.NitrogenGas},
                      {Oxygen, x.Oxygen}});
    });
}

void GetDTSedimentQuality(SedimentQualityHandle ObjSedimentQuality, float* DTDay, float* DTSecond, int* STAT) {
    // DTDay is the stored conversion of DTSecond made during construction, so the two outputs
    // describe the same step.
    CopyUnderReadLock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks(), STAT, [&] {
        if (DTDay) *DTDay = ObjSedimentQuality->DTDay;
        if (DTSecond) *DTSecond = ObjSedimentQuality->DTSecond;
    });
}

void GetSedimentQualityRateFlux(SedimentQualityHandle ObjSedimentQuality, int FirstProp, int SecondProp,
                                Array1DView<const float>& RateFlux, int* STAT) {
    // When the instance cannot be entered, the function leaves before taking a lock, so the caller
    // has nothing to give back.
    if (!Enter(Gate::Accessor, HeaderOf(ObjSedimentQuality), STAT)) return;
    Read_Lock(ObjSedimentQuality);
    if (const RateFluxEntry* entry =
            quality::FindRateFlux(ObjSedimentQuality->FirstRateFluxRow.get(), FirstProp, SecondProp)) {
        // The view refers to the store's own field, not a copy. The read lock is deliberately
        // still held on return, so the field stays in place until UngetSedimentQualityRateFlux.
        RateFlux = entry->Field;
        SetStat(STAT, SUCCESS_);
        return;
    }
    // Nothing is lent for an unknown pair, so the lock is given back here. RateFlux keeps its
    // earlier value and the caller must look at STAT.
    Read_Unlock(ObjSedimentQuality);
    SetStat(STAT, NO_RATE_FLUX_);
}

void UngetSedimentQualityRateFlux(SedimentQualityHandle ObjSedimentQuality, Array1DView<const float>& RateFlux,
                                  int* STAT) {
    // The other half of GetSedimentQualityRateFlux; call it only after a look-up that gave
    // SUCCESS_, since a failed one holds no lock.
    GiveBackView(HeaderOf(ObjSedimentQuality), RateFlux, STAT, SedimentQualityLocks());
}

void Kill_SedimentQuality(SedimentQualityHandle& ObjSedimentQuality, int* STAT) {
    KillHolder(ObjSedimentQuality, SedimentQualityLocks(), STAT, [](SedimentQualityHandle& me) {
        // Keeps the instance from counting as idle during the teardown. No unlock follows, because
        // the header that carries the flag is deleted with the record.
        Write_Lock(me);
        me->Header.Users = 0;
        bool exists = false;
        // Asks whether a solver exists before killing it, because the explicit method never starts
        // one.
        ModuleLUD::GetLUDStatus(me->ObjLUD, &exists);
        if (exists) {
            int stat = SUCCESS_;
            ModuleLUD::KillLUD(me->ObjLUD, &stat);
            if (stat != SUCCESS_) Stop("Subroutine KillSedimentQuality; module ModuleSedimentQuality. ERR01.");
        }
        // Which of SolverMatrix and NewMass was allocated depends on the method; both are released
        // here without testing it.
        me->IndependentTerm.Deallocate();
        me->Matrix.Deallocate();
        me->SolverMatrix.Deallocate();
        me->NewMass.Deallocate();
        // Takes both ends of the list because LastRateFluxRow is a plain pointer into rows that
        // FirstRateFluxRow owns.
        quality::FreeRateFlux(me->FirstRateFluxRow, me->LastRateFluxRow);
        delete me;
    });
}

// This function's name also appears as text in SedimentQualityLocks, so renaming it means changing
// that string too.
void DeassociateObjSedimentQuality(SedimentQualityHandle& ObjSedimentQuality) {
    DeassociateHolder(ObjSedimentQuality, SedimentQualityLocks());
}

}  // namespace ModuleSedimentQuality

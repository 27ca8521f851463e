// ModuleTimeSerie: the instance routines and the construction of output
// instances (locations, output times, buffers, result files and their headers).
#include "time/TimeSerie.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/FinalFiles.h"
#include "foundation/Format.h"
#include "foundation/OutputTime.h"
#include "foundation/ResultPath.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "time/TimeSerieInternal.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace ModuleTimeSerie {

using namespace tidra;
namespace ED = ModuleEnterData;
using ED::EnterDataHandle;

namespace detail {

// The table is built once, on the first call, and shared by every lock routine below. Of the texts
// MakeLockTexts gives, the ones for the four checks on a missing instance are emptied; the others
// stay as made.
const LockTexts& Locks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleTimeSerie", .Deassociate = "DeassociateAppTimeSerie"});
        for (auto check : {LockCheck::WriteLockNoInstance, LockCheck::WriteUnlockNoInstance, LockCheck::ReadLockNoInstance,
                           LockCheck::ReadUnlockNoInstance})
            t[check].StopText.clear();
        return t;
    }();
    return texts;
}

// A step can stop while a block is still extracted or a lock is still held, so the block lock, its
// client and the header's locks and reader count are reset before the kill. The kill's status is
// ignored and the handle ends null either way, which makes a second call a no-op.
void DropEnterData(EnterDataHandle& handle) {
    if (!handle) return;
    handle->BlockLock = false;
    handle->BlockClientNumber = NullInt;
    handle->Header.WriteLock = false;
    handle->Header.ReadLock = false;
    handle->Header.Readers = 0;
    int ignored = 0;
    ED::KillEnterData(handle, &ignored);
    handle = nullptr;
}

// The set holds plain pointers and owns nothing. StartTimeSerie inserts an instance as one of its
// last steps, and DiscardInstance erases it before the delete, so no dangling pointer stays
// behind.
std::set<TimeSerieInstance*>& WritingInstances() {
    static std::set<TimeSerieInstance*> instances;
    return instances;
}

// Works on an instance built to any stage: each resource is tested before it is given back, so a
// construction that fails early can use it as well as one with open files. The instance leaves the
// set first and is deleted last, because the steps between still read its members.
void DiscardInstance(TimeSerieHandle& handle) {
    if (!handle) return;
    WritingInstances().erase(handle);
    DropEnterData(handle->ObjEnterData);
    if (handle->OutputSeries.Allocated()) {
        for (OutputSerie& serie : handle->OutputSeries) {
            // Unit stays 0 until OpenTimeSerieFiles has opened the file, so a series whose file
            // was never opened is passed over.
            if (serie.Unit > 0 && platform::IsUnitConnected(serie.Unit)) platform::CloseUnit(serie.Unit);
            serie.Unit = 0;
        }
    }
    if (handle->ObjTime) {
        int ignored = 0;
        ModuleTime::KillComputeTime(handle->ObjTime, &ignored);
    }
    delete handle;
    handle = nullptr;
}

// Exact byte count of a line from AppendResultLine, newline included: 1+12 for the seconds, 1+4
// for the year, 4 times 2+2 for month to minute, 2+7 for the second, a blank and the newline make
// 45, and each value adds 1+20. Two values give 87. The two functions must change together, since
// the room reserved for Text is counted with this one.
std::size_t ResultLineLength(int count) { return 45 + 21 * static_cast<std::size_t>(count > 0 ? count : 0); }

// Appends to text without clearing it, so lines can pile up in one string. The values are read
// from values[0] to values[count - 1], which must lie next to each other in memory; a count of 0
// gives a line with the date alone.
void AppendResultLine(std::string& text, double seconds, const DateTime& date, const float* values, int count) {
    text += ' ';
    AppendF(text, seconds, 12, 2);
    text += ' ';
    // The date's fields are floating-point, so they are turned into integers by SaturatingInt,
    // which keeps an out-of-range or unset field from being an undefined conversion.
    AppendI(text, SaturatingInt(date.Year), 4);
    for (float field : {date.Month, date.Day, date.Hour, date.Minute}) {
        text += "  ";
        AppendI(text, SaturatingInt(field), 2);
    }
    text += "  ";
    AppendF(text, date.Second, 7, 4);
    text += ' ';
    for (int k = 0; k < count; ++k) {
        text += ' ';
        AppendE(text, static_cast<double>(values[k]), 20, 12, 3);
    }
    text += '\n';
}

// A refused write ends the run through StopSeriesFailure, so callers need not test a result.
void PutLine(int unit, std::string_view line, std::string_view fileName) {
    if (!platform::WriteUnitLine(unit, line)) StopSeriesFailure(unit, fileName);
}

// FileName is blank-padded to its fixed width, so the padding is cut off before the name goes into
// the message.
void StopSeriesFailure(int unit, std::string_view fileName) {
    StopUnitWriteFailure(unit, TrimRight(fileName), "The file holds the lines written before.");
}

}  // namespace detail

using namespace detail;

namespace {

constexpr std::string_view kClient = "ModuleTimeSerie";
constexpr std::string_view kBlockBegin = "<BeginTimeSerie>";
constexpr std::string_view kBlockEnd = "<EndTimeSerie>";

std::string StartError(std::string_view code) { return "StartTimeSerie - ModuleTimeSerie - " + std::string(code); }

// Loads the data file into the instance's keyword handle; false when it fails.
bool LoadDataFile(TimeSerieInstance& instance, std::string_view DataFile) {
    int stat = 0;
    // The whole file is loaded into ObjEnterData, which must hold no other handle at this point:
    // every reader below releases its own load before the next one starts.
    ED::ConstructEnterData(Trim(DataFile), instance.ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_) {
        DropEnterData(instance.ObjEnterData);
        return false;
    }
    return true;
}

// Releases the instance's keyword handle; false when the release fails.
bool ReleaseDataFile(TimeSerieInstance& instance) {
    int stat = 0;
    ED::KillEnterData(instance.ObjEnterData, &stat);
    if (stat != SUCCESS_) {
        DropEnterData(instance.ObjEnterData);
        return false;
    }
    // Clearing the handle here is what turns the DataFileGuard of the calling step into a no-op
    // after a normal release.
    instance.ObjEnterData = nullptr;
    return true;
}

// Gives up the keyword handle of a step that fails or stops.
struct DataFileGuard {
    // The guard refers to the instance and not to the handle's value, so it looks at ObjEnterData
    // only when the scope ends: null after ReleaseDataFile, still set after an early return or a
    // stop.
    TimeSerieInstance& Instance;
    ~DataFileGuard() { DropEnterData(Instance.ObjEnterData); }
};

// Allocates the output series list; false when memory is short.
bool AllocateSeries(TimeSerieInstance& instance, int count) {
    // The list runs from 1 to count, and each entry starts with the default members, among them
    // Unit 0 and unset locations.
    return TryAllocate(instance.OutputSeries, Bounds<1>{{1}, {count}}, OutputSerie{});
}

// The number of "<BeginTimeSerie>" blocks, or -1.
int CountTimeSerieBlocks(TimeSerieInstance& instance, std::string_view DataFile) {
    // Extracts block after block until none is found: a file with two blocks takes three
    // extractions and gives 2. An empty result is 0 and not an error; -1 is kept for a failed
    // load, extraction, unlock or release.
    if (!LoadDataFile(instance, DataFile)) return -1;
    DataFileGuard guard{instance};
    // One client number serves the whole loop, so the extractions follow each other without an
    // unlock and a single Block_Unlock after the loop gives the block back.
    int client = 0;
    int count = 0;
    bool lockTaken = false;
    for (;;) {
        bool found = false;
        int stat = 0;
        ED::ExtractBlockFromBuffer(instance.ObjEnterData, client, kBlockBegin, kBlockEnd, found, nullptr, nullptr,
                                   &stat);
        if (stat != SUCCESS_) return -1;
        // Set before found is tested, so the last extraction, which finds nothing, is unlocked
        // too, even in a file without blocks.
        lockTaken = true;
        if (!found) break;
        ++count;
    }
    if (lockTaken) {
        int stat = 0;
        ED::Block_Unlock(instance.ObjEnterData, client, &stat);
        if (stat != SUCCESS_) return -1;
    }
    if (!ReleaseDataFile(instance)) return -1;
    return count;
}

// Walks the series blocks of the data file, one block a series, in order;
// readBlock(serie) reads the current block and answers false on a failure.
// 0, or -1 when a block, its lock or the file fails.
template <class F>
int ForEachSerieBlock(TimeSerieInstance& instance, std::string_view DataFile, F&& readBlock) {
    // The file is loaded afresh, so that the walk begins at its first block and block n fills
    // OutputSeries(n). NumberOfTimeSeries must already hold the block count and the list must be
    // allocated; finding fewer blocks than counted gives -1.
    if (!LoadDataFile(instance, DataFile)) return -1;
    DataFileGuard guard{instance};
    for (int n = 1; n <= instance.NumberOfTimeSeries; ++n) {
        int client = 0;
        bool found = false;
        int stat = 0;
        ED::ExtractBlockFromBuffer(instance.ObjEnterData, client, kBlockBegin, kBlockEnd, found, nullptr, nullptr,
                                   &stat);
        if (stat != SUCCESS_ || !found) return -1;
        // Returning here leaves the block locked; the guard's DropEnterData clears that lock
        // before it kills the handle.
        if (!readBlock(instance.OutputSeries(n))) return -1;
        ED::Block_Unlock(instance.ObjEnterData, client, &stat);
        if (stat != SUCCESS_) return -1;
    }
    if (!ReleaseDataFile(instance)) return -1;
    return 0;
}

// The locations of the blocks into the series; 0, or -1.
int ReadTimeSerieLocations(TimeSerieInstance& instance, std::string_view DataFile) {
    // All three keywords are required in each block: a missing one fails the whole read just as a
    // bad value does.
    return ForEachSerieBlock(instance, DataFile, [&](OutputSerie& serie) {
        // The first pair spells out its type so that the two brace pairs after it are taken as the
        // same type.
        for (auto [keyword, target] : {std::pair<std::string_view, int*>{"LOCALIZATION_I", &serie.I},
                                       {"LOCALIZATION_J", &serie.J},
                                       {"LOCALIZATION_K", &serie.K}}) {
            int flag = 0, stat = 0;
            ED::GetData(*target, instance.ObjEnterData, flag,
                        {.SearchType = ED::FromBlock, .Keyword = keyword, .Client = kClient}, &stat);
            if (stat != SUCCESS_ || flag == 0) return false;
        }
        return true;
    });
}

// Steps 1 to 5 of reading the output times of one series; errors name the
// routine that asks.
void ReadSerieTimes(TimeSerieInstance& instance, OutputSerie& serie, std::string_view routine) {
    // The routine's name is passed in because the grid path and the named path share this code,
    // and the stop text must tell which of them was reading.
    auto fail = [&](std::string_view code) { Stop(std::string(routine) + " - ModuleTimeSerie - " + std::string(code)); };
    int flag = 0;
    int stat = 0;
    // Read into a local, so that serie.FirstOutput is assigned only from a keyword that was found
    // or from the clock.
    DateTime first;
    // The output times are sought with FromFile, while the locations use FromBlock. That lets the
    // named path, which extracts no block, use the same reader, and it gives the series of one
    // file the same timing keywords.
    ED::GetData(first, instance.ObjEnterData, flag,
                {.SearchType = ED::FromFile, .Keyword = "FIRST_OUTPUT_TIME", .Client = kClient}, &stat);
    if (stat != SUCCESS_) fail("ERR10");
    if (flag != 0) {
        serie.FirstOutput = first;
    } else {
        // Without FIRST_OUTPUT_TIME the output begins at the clock's current time, so ObjTime must
        // be associated before this routine runs.
        ModuleTime::GetComputeCurrentTime(instance.ObjTime, serie.FirstOutput, &stat);
        if (stat != SUCCESS_) fail("ERR10a");
    }
    ED::GetData(serie.DTOutput, instance.ObjEnterData, flag,
                {.SearchType = ED::FromFile, .Keyword = "DT_OUTPUT_TIME", .Client = kClient}, &stat);
    if (stat != SUCCESS_) fail("ERR11");
    if (flag == 0) {
        // Without DT_OUTPUT_TIME there is one output per compute time step.
        ModuleTime::GetComputeTimeStep(instance.ObjTime, serie.DTOutput, &stat);
        if (stat != SUCCESS_) fail("ERR11a");
    }
    ModuleTime::GetComputeTimeLimits(instance.ObjTime, &serie.EndTime, nullptr, &stat);
    if (stat != SUCCESS_) fail("ERR11b");
    const double span = ModuleTime::TimeMinusTime(serie.EndTime, serie.FirstOutput);
    // The added 1 counts the first instant itself: a span of 3600 s at 600 s gives 3600/600 + 1 =
    // 7 outputs. A first output 1200 s after the end gives -2 + 1 = -1, meaning no output. A zero
    // interval saturates here and is turned down later by StartTimeSerie with ERR06.
    serie.TotalOutputs = SaturatingInt(span / static_cast<double>(serie.DTOutput) + 1.0);
    serie.NextOutput = serie.FirstOutput;
}

// The output times of every grid series; 0, or -1.
int ReadTimeSeriesTimes(TimeSerieInstance& instance, std::string_view DataFile) {
    return ForEachSerieBlock(instance, DataFile, [&](OutputSerie& serie) {
        // Bad times stop the run inside ReadSerieTimes, so -1 can come only from the file, a block
        // or its lock.
        ReadSerieTimes(instance, serie, "ReadTimeSeriesTimes");
        return true;
    });
}

// The one named series.
void ReadTimeSerieData(TimeSerieInstance& instance, std::string_view DataFile) {
    // Named path: no block is read, so I, J and K keep their unset value and the header is written
    // with it.
    if (!LoadDataFile(instance, DataFile)) Stop("ReadTimeSerieData - ModuleTimeSerie - ERR01");
    DataFileGuard guard{instance};
    if (!AllocateSeries(instance, 1)) Stop("ReadTimeSerieData - ModuleTimeSerie - ERR03");
    instance.NumberOfTimeSeries = 1;
    ReadSerieTimes(instance, instance.OutputSeries(1), "ReadTimeSerieData");
    if (!ReleaseDataFile(instance)) Stop("ReadTimeSerieData - ModuleTimeSerie - ERR12");
}

void WriteLocation(std::string_view first, const OutputSerie& serie) {
    WriteLine(first);
    WriteLine("I = ", serie.I);
    WriteLine("J = ", serie.J);
    WriteLine("K = ", serie.K);
    WriteLine("Please review the data files");
}

void VerifyTimeSerieLocation(TimeSerieInstance& instance, const Array3DView<const int>& WaterPoints3D) {
    // Tested before WaterPoints3D is indexed with the same I, J and K, since a location from the
    // data file may lie outside the array.
    auto inside = [&](const OutputSerie& s) { return WaterPoints3D.Contains(s.I, s.J, s.K); };
    const int n = instance.NumberOfTimeSeries;
    for (int i = 1; i <= n; ++i) {
        const OutputSerie& serie = instance.OutputSeries(i);
        if (!inside(serie)) {
            WriteLocation("The following point contains a time serie, meanwhile it is outside the domain", serie);
            Stop("VerifyTimeSerieLocation - ModuleTimeSerie - ERR00");
        }
        if (WaterPoints3D(serie.I, serie.J, serie.K) != 1) {
            WriteLocation("The following point contains a time serie, meanwhile it isnt a WaterPoint", serie);
            // The stop code depends on the position in the list: the last series gives ERR01, an
            // earlier one ERR00. For an earlier one the following location is also checked against
            // the domain and reported, so the user sees both points before the run ends.
            if (i == n) Stop("VerifyTimeSerieLocation - ModuleTimeSerie - ERR01");
            const OutputSerie& next = instance.OutputSeries(i + 1);
            if (!inside(next))
                WriteLocation("The following point contains a time serie, meanwhile it is outside the domain", next);
            Stop("VerifyTimeSerieLocation - ModuleTimeSerie - ERR00");
        }
    }
}

// Lines a series buffers: every output instant when all fit, else what
// MaxBufferSize allows at 8 bytes per value.
int BufferSizeFor(int properties, int totalOutputs, int maxBufferSize) {
    if (8.0f * static_cast<float>(properties) * static_cast<float>(totalOutputs) <= static_cast<float>(maxBufferSize))
        return totalOutputs;
    // With 10 properties and a limit of 100000, 1000 outputs need 80000 bytes and all fit, while
    // 2000 need 160000 and the buffer gets 100000 / 80 = 1250 lines. The test above multiplies in
    // float, so a large count cannot overflow an int. The check on properties prevents a division
    // by zero, and a result of 0 means that not even one line fits.
    return properties > 0 ? maxBufferSize / (8 * properties) : 0;
}

// Needs NumberOfProperties, MaxBufferSize and each TotalOutputs to be set, and runs after
// StartTimeSerie has checked that at least one line fits.
void AllocateTimeSerieBuffer(TimeSerieInstance& instance) {
    const int P = instance.NumberOfProperties;
    for (int n = 1; n <= instance.NumberOfTimeSeries; ++n) {
        OutputSerie& serie = instance.OutputSeries(n);
        serie.BufferSize = BufferSizeFor(P, serie.TotalOutputs, instance.MaxBufferSize);
        serie.BufferCount = 0;
        auto onFail = [](std::string_view code) {
            return AllocationStop::Plain("AllocateTimeSerieBuffer - ModuleTimeSerie - " + std::string(code));
        };
        // The property is the first index and the line the second. Values start as NullReal, so an
        // entry not yet written can be told from a real zero, whereas the residuals start at 0
        // because they are sums.
        AllocateOrStop(serie.Buffer, Bounds<2>{{1, 1}, {P, serie.BufferSize}}, NullReal, onFail("ERR01"));
        AllocateOrStop(serie.TimeBuffer, Bounds<1>{{1}, {serie.BufferSize}}, DateTime{}, onFail("ERR02"));
        AllocateOrStop(serie.Residual, Bounds<1>{{1}, {P}}, 0.0f, onFail("ERR03"));
        serie.ResidualTime = 0.0f;
        serie.LinesTaken = 0;
        // Room for the lines the file receives at once: 64 KiB of them, or
        // every line of the run when they take less, and the block of means.
        const std::size_t line = ResultLineLength(P);
        // With 10 properties a line takes 255 bytes, so 65536 / 255 = 257 lines are kept, or 7 if
        // the run has only 7 outputs. The lower limit of 1 covers a series without outputs and a
        // line longer than 64 KiB; the inner max keeps a negative count from becoming a huge
        // unsigned number.
        const std::size_t lines = std::max<std::size_t>(
            1, std::min<std::size_t>(static_cast<std::size_t>(std::max(serie.TotalOutputs, 0)), (1u << 16) / line));
        // The three lines added are the room for the means. The reserve runs inside
        // AllocateOrStop, so a lack of memory ends in the same kind of stop as the arrays above.
        AllocateOrStop(lines + 3, line, onFail("ERR04"), [&] { serie.Text.reserve((lines + 3) * line); });
    }
}

std::string ResultFileName(const OutputSerie& serie, std::string_view root, std::string_view extension,
                           std::string_view namedSerie, bool named) {
    // A grid series at 12, 7, 3 with extension "srt" gives the root followed by "12_7_3.srt"; a
    // named one puts its own name after the root. Nothing is put between root and name, so a
    // separator must be part of the root. The result is cut or padded to FileNameLength, and a
    // name that is too long loses its end, extension included.
    std::string name = Trim(root);
    if (named) {
        name += Trim(namedSerie);
    } else {
        name += std::to_string(serie.I) + "_" + std::to_string(serie.J) + "_" + std::to_string(serie.K);
    }
    name += ".";
    name += Trim(extension);
    return CutPad(name, FileNameLength);
}

// Blanks up to the last non-blank character become "_".
void Underscore(std::string& name) {
    // Trailing blanks are kept, so "water level  " becomes "water_level  "; an empty or all-blank
    // name is left as it is.
    const std::size_t last = name.find_last_not_of(' ');
    if (last == std::string::npos) return;
    for (std::size_t i = 0; i <= last; ++i)
        if (name[i] == ' ') name[i] = '_';
}

void WriteHeader(OutputSerie& serie, std::span<std::string> PropertyNames, const DateTime& now) {
    const int unit = serie.Unit;
    ED::WriteTextLine(unit, "Time Serie Results File");
    ED::WriteDataLineInteger(unit, "LOCALIZATION_I", serie.I);
    ED::WriteDataLineInteger(unit, "LOCALIZATION_J", serie.J);
    ED::WriteDataLineInteger(unit, "LOCALIZATION_K", serie.K);
    ED::WriteDataLineTime(unit, "SERIE_INITIAL_DATA", now);
    ED::WriteDataLineString(unit, "TIME_UNITS", std::string_view("SECONDS"));
    std::string line = " ";
    line += "     Seconds   YY  MM  DD  HH  MM       SS";
    line += "  ";
    for (std::string& name : PropertyNames) {
        // This changes the caller's strings through the span. With several series the names pass
        // here once per file, which does no harm, because a second pass finds no inner blanks
        // left.
        Underscore(name);
        line += ' ';
        // A blank and 20 characters match the width AppendResultLine gives each value; longer
        // names are cut.
        line += CutPad(name, 20);
    }
    PutLine(unit, line, serie.FileName);
    // The data lines follow this mark, so the header must be complete before it is written.
    ED::WriteTextLine(unit, std::string(kBlockBegin));
}

void OpenTimeSerieFiles(TimeSerieInstance& instance, std::string_view Extension,
                        std::span<std::string> PropertyNames, std::string_view namedSerie, bool named) {
    if (PropertyNames.size() > static_cast<std::size_t>(MaxResultColumns))
        Stop("OpenTimeSerieFiles - ModuleTimeSerie - ERR01");
    std::string root;
    int stat = 0;
    bool rootFound = false;
    // The keys are tried in this order and the first that can be read wins. The root is looked up
    // before the loop, so it is required even when there are no series to open.
    for (std::string_view key : {"ROOT_SRT", "ROOT", "RAIZ"}) {
        ED::ReadFileName(key, root, FileNameLength, std::nullopt, nullptr, std::nullopt, &stat);
        if (stat == SUCCESS_) {
            rootFound = true;
            break;
        }
    }
    if (!rootFound) Stop("OpenTimeSerieFiles - ModuleTimeSerie - ERR02");

    for (int n = 1; n <= instance.NumberOfTimeSeries; ++n) {
        OutputSerie& serie = instance.OutputSeries(n);
        // Two blocks with the same I, J and K build the same name; the second then meets the still
        // open file of the first and is refused with ERR05.
        serie.FileName = ResultFileName(serie, root, Extension, namedSerie, named);
        const std::string name = TrimRight(serie.FileName);
        auto refuse = [&](std::string_view code) {
            WriteLine("Error opening time series file " + name);
            Stop("OpenTimeSerieFiles - ModuleTimeSerie - " + std::string(code));
        };
        // Made beside the series of the run before until every module is built.
        const std::string written = NewResultPath(name);
        // Two series (of this instance or another) never share a file.
        if (platform::IsFileOpen(written)) refuse("ERR05");
        int unit = 0;
        ED::UnitsManager(unit, 1, &stat);
        if (stat != SUCCESS_) refuse("ERR03");
        if (!platform::OpenUnit(unit, written, platform::FileStatus::Unknown, platform::FileAction::Write))
            refuse("ERR04");
        // Stored only after the open succeeded, so DiscardInstance closes just the units opened
        // here, and before WriteHeader, which writes through serie.Unit.
        serie.Unit = unit;
        DateTime now;
        ModuleTime::GetComputeCurrentTime(instance.ObjTime, now, &stat);
        WriteHeader(serie, PropertyNames, now);
        // The means start at the instant the header gives as SERIE_INITIAL_DATA, in step with the
        // residual sums set to zero in AllocateTimeSerieBuffer.
        serie.LastResidualTime = now;
    }
}


}  // namespace

// ---------------------------------------------------------------------------
// Instance routines

void Ready(TimeSerieHandle TimeSerieID, int& STAT) { STAT = ReadyState(HeaderOf(TimeSerieID)); }

// The tidra:: prefix is needed in these four: the function of the same name in this namespace
// would otherwise be found first.
void Write_Lock(TimeSerieHandle TimeSerieID) { tidra::Write_Lock(HeaderOf(TimeSerieID), Locks()); }
void Write_Unlock(TimeSerieHandle TimeSerieID) { tidra::Write_Unlock(HeaderOf(TimeSerieID), Locks()); }
void Read_Lock(TimeSerieHandle TimeSerieID) { tidra::Read_Lock(HeaderOf(TimeSerieID), Locks()); }
void Read_Unlock(TimeSerieHandle TimeSerieID) { tidra::Read_Unlock(HeaderOf(TimeSerieID), Locks()); }

void AssociateTimeSerie(TimeSerieHandle TimeSerieID, TimeSerieHandle& NewID, int* STAT) {
    AssociateHolder(TimeSerieID, NewID, STAT);
}

void DeassociateAppTimeSerie(TimeSerieHandle& TimeSerieID, int* STAT) {
    if (!Enter(Gate::Holder, HeaderOf(TimeSerieID), STAT)) return;
    DeassociateHolder(TimeSerieID, Locks());
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Construction of an output instance

void StartTimeSerie(TimeSerieHandle& TimeSerieID, ModuleTime::ComputeTimeHandle TimeID, std::string_view DataFile,
                    std::span<std::string> PropertyNames, std::string_view Extension,
                    std::optional<Array3DView<const int>> WaterPoints3D, std::optional<std::string_view> ResultFileName,
                    int* STAT) {
    // The steps below depend on their order: the clock is associated before times are read, the
    // property count and MaxBufferSize are set before room is computed, and buffers are allocated
    // before files are opened. Failures after this gate stop the run instead of being returned in
    // STAT.
    if (!Enter(Gate::Construct, HeaderOf(TimeSerieID), STAT)) return;
    TimeSerieHandle instance = new (std::nothrow) TimeSerieInstance();
    if (!instance) Stop(StartError("ERR01"));
    // The caller's handle is set before the guard is made, because the guard discards through
    // TimeSerieID and so also leaves it null after a failure.
    TimeSerieID = instance;
    // A stop leaves no half-built instance, open file or association behind.
    ScopeExit discard([&] { DiscardInstance(TimeSerieID); });
    // The write lock is held through the whole construction and released only when files and
    // headers are complete.
    tidra::Write_Lock(instance->Header, Locks());
    instance->Header.Users = 1;

    int stat = 0;
    ModuleTime::AssociateComputeTime(TimeID, instance->ObjTime, &stat);
    if (stat != SUCCESS_) Stop(StartError("ERR02"));

    const bool named = ResultFileName.has_value();
    const std::string namedSerie = named ? Trim(*ResultFileName) : std::string();

    if (!LoadDataFile(*instance, DataFile)) Stop(StartError("ERR04"));
    {
        // The inner scope ends the guard with this load; the readers that follow load the file
        // again into the same ObjEnterData.
        DataFileGuard guard{*instance};
        int flag = 0;
        ED::GetData(instance->MaxBufferSize, instance->ObjEnterData, flag,
                    {.SearchType = ED::FromFile, .Keyword = "MAX_BUFFER_SIZE", .Default = 100000, .Client = kClient},
                    &stat);
        if (stat != SUCCESS_)
            ED::ReportError(ED::FATAL, ED::KEYWORD, "Subroutine StartTimeSerie; Module ModuleTimeSerie. ERR03");
        if (!ReleaseDataFile(*instance)) Stop(StartError("ERR05"));
    }

    instance->NumberOfProperties = static_cast<int>(PropertyNames.size());

    if (named) {
        ReadTimeSerieData(*instance, DataFile);
    } else {
        // The count is the size of the list and the number of files. With 0 blocks the list stays
        // unallocated, the loops over series do nothing, and the construction still succeeds as
        // long as a root file name is found.
        instance->NumberOfTimeSeries = CountTimeSerieBlocks(*instance, DataFile);
        if (instance->NumberOfTimeSeries == -1) Stop(StartError("ERR05a"));
        if (instance->NumberOfTimeSeries >= 1) {
            if (!AllocateSeries(*instance, instance->NumberOfTimeSeries)) Stop(StartError("ERR05d"));
            if (ReadTimeSerieLocations(*instance, DataFile) == -1) Stop(StartError("ERR05c"));
            if (ReadTimeSeriesTimes(*instance, DataFile) == -1) Stop(StartError("ERR05b"));
        }
        // Set only on this path: WriteTimeSerie needs grid locations, so a named series has to be
        // filled by WriteTimeSerieLine.
        instance->GridLocations = true;
        if (WaterPoints3D) VerifyTimeSerieLocation(*instance, *WaterPoints3D);
    }

    // The write path needs a positive interval and room for at least one line.
    for (int n = 1; n <= instance->NumberOfTimeSeries; ++n) {
        const OutputSerie& serie = instance->OutputSeries(n);
        // Written as a negated comparison so that a NaN interval is refused along with zero and
        // negative ones.
        if (!(serie.DTOutput > 0.0f)) Stop(StartError("ERR06"));
        // Series without any output are exempt, as they have no line to store. A limit of 70 bytes
        // with 10 properties gives 70 / 80 = 0 lines and stops with ERR07.
        if (serie.TotalOutputs >= 1 &&
            BufferSizeFor(instance->NumberOfProperties, serie.TotalOutputs, instance->MaxBufferSize) < 1)
            Stop(StartError("ERR07"));
    }

    AllocateTimeSerieBuffer(*instance);
    OpenTimeSerieFiles(*instance, Extension, PropertyNames, namedSerie, named);

    // No column is filled yet; the writing calls then cycle through 1..NumberOfProperties.
    instance->LastColumn = 0;
    tidra::Write_Unlock(instance->Header, Locks());
    // From here the instance belongs to the caller. It joins WritingInstances only now, so
    // whatever walks that set meets no series without an open file.
    discard.Release();
    WritingInstances().insert(instance);
    // Results the run writes: the end of a run says when it wrote none.
    if (instance->NumberOfTimeSeries >= 1) ED::NoteOutputAsked();
    SetStat(STAT, SUCCESS_);
}

void ConstructTimeSerieList(TimeSerieHandle& TimeSerieID, std::string_view DataFile, int& STAT) {
    // Here failures come back in STAT instead of stopping the run. No clock is associated,
    // GridLocations stays false and the instance does not join WritingInstances, so it serves the
    // getters and not the writing.
    if (!Enter(Gate::Construct, HeaderOf(TimeSerieID), &STAT)) return;
    TimeSerieHandle instance = new (std::nothrow) TimeSerieInstance();
    if (!instance) {
        STAT = UNDEFINED_ERR_;
        return;
    }
    TimeSerieID = instance;
    // Any failure (or stop) frees the instance and clears the handle.
    ScopeExit discard([&] { DiscardInstance(TimeSerieID); });
    tidra::Write_Lock(instance->Header, Locks());
    instance->Header.Users = 1;

    instance->NumberOfTimeSeries = CountTimeSerieBlocks(*instance, DataFile);
    // The -1 is stored in the instance for a moment, which is harmless: DiscardInstance walks the
    // allocated list and not this count.
    if (instance->NumberOfTimeSeries == -1) {
        STAT = -1;
        return;
    }
    if (instance->NumberOfTimeSeries >= 1) {
        if (!AllocateSeries(*instance, instance->NumberOfTimeSeries)) {
            STAT = UNDEFINED_ERR_;
            return;
        }
        if (ReadTimeSerieLocations(*instance, DataFile) == -1) {
            STAT = -1;
            return;
        }
        if (LoadDataFile(*instance, DataFile)) {
            DataFileGuard guard{*instance};
            int flag = 0;
            int stat = 0;
            // Only the first series receives the interval; the others keep DTOutput at 0, so
            // GetTimeSerieDT is meaningful for Index 1 alone on such an instance.
            ED::GetData(instance->OutputSeries(1).DTOutput, instance->ObjEnterData, flag,
                        {.SearchType = ED::FromFile, .Keyword = "DT_OUTPUT_TIME", .Client = kClient}, &stat);
            ReleaseDataFile(*instance);
        }
    }
    tidra::Write_Unlock(instance->Header, Locks());
    discard.Release();
    STAT = SUCCESS_;
}

// ---------------------------------------------------------------------------
// Getters

void GetNumberOfTimeSeries(TimeSerieHandle TimeSerieID, int& Number, int* STAT) {
    // Number is assigned inside the lambda, so it keeps the caller's value when Lend refuses
    // access; the lambda's return value is the status for STAT.
    Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        Number = t.NumberOfTimeSeries;
        return SUCCESS_;
    });
}

void GetTimeSerieLocation(TimeSerieHandle TimeSerieID, int Index, int& I, int& J, int& K, int* STAT) {
    Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        // Checked before the 1-based list is indexed. With no series every Index fails here, so
        // the unallocated list is not touched.
        if (Index < 1 || Index > t.NumberOfTimeSeries) return UNDEFINED_ERR_;
        const OutputSerie& serie = t.OutputSeries(Index);
        I = serie.I;
        J = serie.J;
        K = serie.K;
        return SUCCESS_;
    });
}

void GetTimeSerieDT(TimeSerieHandle TimeSerieID, int Index, int& DT, int* STAT) {
    Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        if (Index < 1 || Index > t.NumberOfTimeSeries) return UNDEFINED_ERR_;
        // An interval of 0.5 s is returned as 0, so a caller must not divide by DT unchecked.
        DT = SaturatingInt(t.OutputSeries(Index).DTOutput);
        return SUCCESS_;
    });
}

void GetTimeSerieNextOutput(TimeSerieHandle TimeSerieID, DateTime& NextOutput, int* STAT) {
    // Reset before Lend, so that a refused access also leaves the unset marker and not an old
    // date.
    NextOutput = DateTime{};
    Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        if (t.NumberOfTimeSeries < 1) return UNDEFINED_ERR_;
        // The first series stands for all of them, which start with the same output times because
        // these are read with FromFile. After ConstructTimeSerieList, which reads no output times,
        // this is still the unset marker with a status of success.
        NextOutput = t.OutputSeries(1).NextOutput;
        return SUCCESS_;
    });
}

}  // namespace ModuleTimeSerie

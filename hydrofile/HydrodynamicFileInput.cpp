// Playback of a hydrodynamic block file (from the file or from memory), the
// accessors that lend the current block, the status and lock routines and
// the checks of the options against the run.
#include "hydrofile/HydrodynamicFile.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <cmath>
#include <limits>
#include <string>

namespace ModuleHydrodynamicFile {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::KEYWORD;
using ModuleEnterData::ReportError;
namespace HM = ModuleHorizontalMap;
namespace MT = ModuleTime;

// ---------------------------------------------------------------------------
// Status and locks: the shared template, its texts beginning "FATAL_ error.".

const LockTexts& HydrodynamicFileLocks() {
    // The texts are built on the first call and kept for the whole run, so the reference stays
    // valid for the lock routines below and for GiveBackView and KillHolder.
    static const LockTexts texts = MakeLockTexts({.Module = "ModuleHydrodynamicFile",
                                                  .Deassociate = "DeassociateObjHydrodynamicFile",
                                                  .ErrorWord = "FATAL_ error."});
    return texts;
}

void Ready(HydrodynamicFileHandle h, int& ready) { ready = ReadyState(HeaderOf(h)); }
void Write_Lock(HydrodynamicFileHandle h) { tidra::Write_Lock(HeaderOf(h), HydrodynamicFileLocks()); }
void Write_Unlock(HydrodynamicFileHandle h) { tidra::Write_Unlock(HeaderOf(h), HydrodynamicFileLocks()); }
void Read_Lock(HydrodynamicFileHandle h) { tidra::Read_Lock(HeaderOf(h), HydrodynamicFileLocks()); }
void Read_Unlock(HydrodynamicFileHandle h) { tidra::Read_Unlock(HeaderOf(h), HydrodynamicFileLocks()); }

namespace {

std::string Text(std::string_view routine, std::string_view number) {
    return std::string(routine) + " - ModuleHydrodynamicFile - " + std::string(number);
}

// Kept in double so that CycleOf and PositionOf divide without narrowing, whereas M2_Iteration
// works in single precision.
constexpr double Period = static_cast<double>(M2Period);

// The M2 cycle of an instant d seconds after the file's begin: whole periods,
// each counted from half a block before a block instant.
double CycleOf(double d, float fileDT) { return std::floor((d - static_cast<double>(fileDT) / 2.0) / Period); }

// The block of the cycle at d: 1 from half a block before the cycle's start.
int PositionOf(double d, float fileDT) {
    // The half-block shift centres a block on its instant. With fileDT = 100, d from 50 up to but
    // not including 150 gives block 1, and d = 150 gives block 2.
    const double x = d - static_cast<double>(fileDT) / 2.0;
    // floor rather than fmod keeps the remainder at zero or above. With fileDT = 100 and d = 20, x
    // is -30 and inCycle is Period - 30, which lands in the last block of the preceding cycle.
    const double inCycle = x - Period * std::floor(x / Period);
    // The result counts from 1, so the caller can use 0 for "no position". A count too large for
    // an int is capped, which is why the caller compares with the int maximum before adding one.
    return SaturatingInt(1.0 + std::floor(inCycle / static_cast<double>(fileDT)));
}

// StartHydrodynamicFile hands the Initial fields to the model, so this has to run after the
// starting block has been read and before that hand-over.
void CopyCurrentToInitial(HydrodynamicFileObject& o) {
    o.InitialWaterLevel = o.WaterLevel;
    o.InitialWaterFluxX = o.WaterFluxX;
    o.InitialWaterFluxY = o.WaterFluxY;
    o.InitialDischargeFlow = o.DischargeFlow;
    o.InitialComputeFacesU = o.ComputeFacesU;
    o.InitialComputeFacesV = o.ComputeFacesV;
}

// The file's water points against the model's over the computed domain.
void CheckWaterPoints(HydrodynamicFileObject& o) {
    LentView<HM::MapView> lent(HeaderOf(o.ObjHorizontalMap), [&](HM::MapView& view) {
        int stat = 0;
        HM::UngetHorizontalMap(o.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, Text("StartHydrodynamicFileInput", "ERR06"));
    });
    // The view is lent by the horizontal map, so it goes back through the unget routine given
    // above once the comparison is finished.
    lent.Take([&](HM::MapView& view) {
        int stat = -1;
        HM::GetWaterPoints2D(o.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, Text("StartHydrodynamicFileInput", "ERR04"));
    });
    const HM::MapView& model = *lent;
    const Size3D& w = o.WorkSize;
    // Both bounds are inclusive and come from WorkSize, so cells of the wider Size range outside
    // it are not compared.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // The Contains tests come first and short-circuit, so a cell absent from either array
            // counts as a mismatch instead of being read out of bounds.
            const bool same = model.Contains(i, j) && o.FileWaterPoints2D.Contains(i, j) &&
                              model(i, j) == o.FileWaterPoints2D(i, j);
            if (same) continue;
            // The first differing cell ends the run; its indices are printed because the stop text
            // does not carry them.
            WriteLine("Input WaterPoint From file does not match Bathymetry");
            WriteLine("Point i = ", i);
            WriteLine("Point j = ", j);
            Stop(Text("StartHydrodynamicFileInput", "ERR05"));
        }
    lent.GiveBack();
}

// Takes the next block from the store or from the file.
void NextBlock(HydrodynamicFileObject& o) {
    // The flag has to keep the value it had at the start: once the file is in memory, InputUnit is
    // unset and ReadsBlock would have no unit to read from.
    if (o.LOAD_TO_MEMORY) ReadMemoryBlock(o);
    else ReadsBlock(o);
}

}  // namespace

// ---------------------------------------------------------------------------
// Playback.

void StartHydrodynamicFileInput(HydrodynamicFileObject& o) {
    AllocateVariablesInput(o);
    const std::string path = TrimRight(o.IN_FIELD);
    if (!platform::FileExists(path)) ReportError(FATAL, KEYWORD, Text("StartHydrodynamicFileInput", "ERR00"));
    // Playback depends on the read position within the file, so a file that is already open is
    // refused before a unit is requested.
    if (platform::IsFileOpen(path)) ReportError(FATAL, INTERNAL, Text("StartHydrodynamicFileInput", "ERR01"));
    int unit = 0;
    int stat = -1;
    ModuleEnterData::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, Text("StartHydrodynamicFileInput", "ERR02"));
    // Recorded before the open, so that CloseHeldUnit can close the unit at kill or when a later
    // stop unwinds the construction.
    o.InputUnit = unit;
    if (!platform::OpenUnit(unit, path, platform::FileStatus::Old, platform::FileAction::Read, false,
                            platform::FileForm::Unformatted))
        ReportError(FATAL, INTERNAL, Text("StartHydrodynamicFileInput", "ERR03"));

    // Has to come before any use of FileDT and FileBeginTime. The test that follows is written as
    // "not above zero" so that a NaN interval is refused as well.
    ReadHeader(o);
    // Nothing below may divide by an interval that is not above zero.
    if (!(o.FileDT > 0.0f)) ReportError(FATAL, INTERNAL, Text("StartHydrodynamicFileInput", "ERR07"));

    const double d = MT::TimeMinusTime(o.CurrentTime, o.FileBeginTime);
    // The starting cycle is the reference for ReadNextM2Block. With FileDT = 100 and a start at d
    // = 0 it is floor(-50 / Period) = -1, so the step at d = 100, in cycle 0, counts as a new
    // cycle and begins at block 1.
    o.M2Cycle = CycleOf(d, o.FileDT);
    // Only a tidal file entered after its begin is positioned. Otherwise p is 0, no block is read
    // here, and the Initial fields stay as the preceding calls left them.
    const bool positioned = o.IN_FILE_TYPE == M2_Tide_type && MT::TimeGreaterThan(o.CurrentTime, o.FileBeginTime);
    const int p = positioned ? PositionOf(d, o.FileDT) : 0;

    if (o.LOAD_TO_MEMORY) {
        if (o.IN_FILE_VERSION == 1) {
            WriteLine("Cant encode Version 1 of Hydrodynamic File");
            Stop(Text("StartHydrodynamicFileInput", "ERR01"));
        }
        // The store has to be complete before the unit is given back, since playback from memory
        // does not return to the file.
        StartEncoding(o);
        ModuleEnterData::UnitsManager(o.InputUnit, 0, &stat);
        o.InputUnit = UnsetInt;  // the number may go to another file now
        // Store entry 1 holds the header; file block b is entry b + 1.
        if (p >= 1) {
            // Block p = 3 is entry 4. The int maximum is left as it is because adding one would
            // overflow.
            o.CurrentStoredBlock = p < std::numeric_limits<int>::max() ? p + 1 : p;  // beyond any store
            ReadMemoryBlock(o);
            CopyCurrentToInitial(o);
        }
    } else if (p >= 1) {
        // The file is read in sequence, so reaching block p means reading the p - 1 blocks before
        // it. Block p is then current and the next read gives p + 1.
        for (int b = 1; b <= p; ++b) ReadsBlock(o);
        CopyCurrentToInitial(o);
    }

    // Version 1 files skip this comparison.
    if (o.IN_FILE_VERSION > 1) CheckWaterPoints(o);
    // Used by the BeginEnd type: the first block is due one file interval after the start.
    o.NextBlockTime = MT::TimePlusSeconds(o.CurrentTime, o.FileDT);
}

void ModifyHydrodynamicFileInput(HydrodynamicFileHandle h, const MT::DateTime* Time, int* STAT) {
    Gated(Gate::Modify, HeaderOf(h), STAT, [&] {
        HydrodynamicFileObject& o = *h;
        // Held while the fields change, so the block is not replaced under a reader's view.
        ScopedWriteLock lock(HeaderOf(h), HydrodynamicFileLocks());
        if (Time) {
            // A time passed by the caller takes precedence over the model clock.
            MT::AssignTime(o.CurrentTime, *Time);
        } else {
            int stat = -1;
            MT::GetComputeCurrentTime(o.ObjTime, o.CurrentTime, &stat);
            if (stat != SUCCESS_) Stop("Subroutine ModifyHydrodynamicFileInput; Module ModuleHydrodynamicFile. ERR01");
        }
        if (o.IN_FILE_TYPE == M2_Tide_type) {
            // Tidal playback takes a block on every call without looking at NextBlockTime. This
            // matches one call per step, as VerifyHydrodynamicFileOptions requires FileDT to equal
            // DT.
            ReadNextM2Block(o);
        } else if (o.IN_FILE_TYPE == BeginEnd_type && MT::TimeGreaterEqual(o.CurrentTime, o.NextBlockTime)) {
            // At most one block is taken per call, and the next is due one interval after the
            // current time, not after the missed due time. With FileDT = 100, a block due at 100
            // but taken at 130 puts the next at 230.
            NextBlock(o);
            o.NextBlockTime = MT::TimePlusSeconds(o.CurrentTime, o.FileDT);
        }
        // The time holds for one call, so nothing may rely on CurrentTime between calls.
        MT::NullTime(o.CurrentTime);
        lock.Release();
    });
}

void ReadNextM2Block(HydrodynamicFileObject& o) {
    const MT::DateTime t = o.CurrentTime;
    // While the step ends at or before the file's begin, the cycle is left alone and blocks are
    // simply taken in order.
    if (MT::TimeGreaterThan(MT::TimePlusSeconds(t, o.DT), o.FileBeginTime)) {
        // The returned number is not used; the call matters for its stop when t equals the file's
        // begin.
        M2_Iteration(t, o.FileBeginTime, o.FileDT);  // stops at equal times
        // A new cycle begins half a block before its first block instant.
        const double cycle = CycleOf(MT::TimeMinusTime(t, o.FileBeginTime), o.FileDT);
        if (cycle > o.M2Cycle) {
            // Entry 2 is block 1, as entry 1 is the header. For a file, reading the header again
            // leaves block 1 next, as at the start.
            if (o.LOAD_TO_MEMORY) o.CurrentStoredBlock = 2;
            else ReadHeader(o);
        }
        o.M2Cycle = cycle;
    }
    NextBlock(o);
}

int M2_Iteration(const MT::DateTime& Time1, const MT::DateTime& Time2, float DT) {
    if (MT::TimeEqual(Time1, Time2)) Stop("error in - function M2_Iteration - M2_Hydrodynamic");
    const float d = static_cast<float>(MT::TimeMinusTime(Time1, Time2));
    // Elapsed time in periods. With 400 blocks to a period and 2.25 periods elapsed, the fraction
    // 0.25 times 400 gives block 100.
    const float x = d / M2Period;
    const float r = M2Period / DT;
    const float part = (x - std::trunc(x)) * r;
    int p = SaturatingNint(static_cast<double>(part));
    // A whole number of periods leaves a zero fraction, which means the last block of the finished
    // cycle: with 400 blocks, 0 becomes 400.
    if (p == 0) p = SaturatingInt(static_cast<double>(r));
    return p;
}

// ---------------------------------------------------------------------------
// Accessors.

void GetHydroFileWaterLevel(HydrodynamicFileHandle h, Array2DView<const float>& WaterLevel, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(h), STAT, [&] {
        // The lock stands for the lent view, which refers to the record's own array. The caller
        // gives it back with UngetHydroFile2Dreal4, otherwise the record stays read-locked.
        Read_Lock(h);
        WaterLevel = Array2DView<const float>(h->WaterLevel);
    });
}

void GetHydroFileWaterFluxes(HydrodynamicFileHandle h, Array3DView<const double>& WaterFluxX,
                             Array3DView<const double>& WaterFluxY, Array3DView<const double>& DischargeFlow,
                             int* STAT) {
    Gated(Gate::Accessor, HeaderOf(h), STAT, [&] {
        // One lock per view, because UngetHydroFile3Dreal8 gives back one view at a time; three
        // calls are due after this one.
        Read_Lock(h);
        WaterFluxX = Array3DView<const double>(h->WaterFluxX);
        Read_Lock(h);
        WaterFluxY = Array3DView<const double>(h->WaterFluxY);
        Read_Lock(h);
        DischargeFlow = Array3DView<const double>(h->DischargeFlow);
    });
}

void GetHydroFileComputeFaces(HydrodynamicFileHandle h, Array3DView<const int>& ComputeFacesU,
                              Array3DView<const int>& ComputeFacesV, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(h), STAT, [&] {
        // Two locks for two views, to be returned by two calls of UngetHydroFile3Dinteger.
        Read_Lock(h);
        ComputeFacesU = Array3DView<const int>(h->ComputeFacesU);
        Read_Lock(h);
        ComputeFacesV = Array3DView<const int>(h->ComputeFacesV);
    });
}

void UngetHydroFile2Dreal4(HydrodynamicFileHandle h, Array2DView<const float>& View, int* STAT) {
    GiveBackView(HeaderOf(h), View, STAT, HydrodynamicFileLocks());
}
void UngetHydroFile3Dreal8(HydrodynamicFileHandle h, Array3DView<const double>& View, int* STAT) {
    GiveBackView(HeaderOf(h), View, STAT, HydrodynamicFileLocks());
}
void UngetHydroFile3Dinteger(HydrodynamicFileHandle h, Array3DView<const int>& View, int* STAT) {
    GiveBackView(HeaderOf(h), View, STAT, HydrodynamicFileLocks());
}
void UngetHydroFile2Dinteger(HydrodynamicFileHandle h, Array2DView<const int>& View, int* STAT) {
    GiveBackView(HeaderOf(h), View, STAT, HydrodynamicFileLocks());
}
void UngetHydroFile3Dreal4(HydrodynamicFileHandle h, Array3DView<const float>& View, int* STAT) {
    GiveBackView(HeaderOf(h), View, STAT, HydrodynamicFileLocks());
}

void GetHydroFileStatus(HydrodynamicFileHandle h, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(h), Exists, ReadLocked, WriteLocked);
}

void GetHydroFileTypeCodes(int* InputModeCode, int* OutputModeCode) {
    // These are the values StartHydrodynamicFile accepts as FileMode.
    HandOutCodes({{InputModeCode, InputMode}, {OutputModeCode, OutputMode}});
}

void GetHydroFileStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                             int* WRITE_LOCKED, int* IDLE, int* NO_USERS) {
    HandOutStandardCodes(UNDEFINED_ERR, SUCCESS, NOT_CONSTRUCTED, CODE_2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS);
}

// ---------------------------------------------------------------------------
// Option checks.

void VerifyHydrodynamicFileOptions(HydrodynamicFileObject& o) {
    auto fail = [](std::string_view routine, std::string_view number) {
        ReportError(FATAL, INTERNAL, Text(routine, number));
    };
    constexpr std::string_view Verify = "VerifyHydrodynamicFileOptions";
    // The checks of the run's time limits report under this second routine name, so their error
    // numbers are separate from those of Verify.
    constexpr std::string_view BeginEnd = "ReadBeginEndHydrodynamic";

    int stat = -1;
    float dt = 0.0f;
    // Asked again although Associate_External_Objects already did so, because there a failure is
    // tolerated and here it stops the run.
    MT::GetComputeTimeStepRatio(o.ObjTime, dt, &stat);
    if (stat != SUCCESS_) ReportError(FATAL, KEYWORD, Text(Verify, "ERR00"));
    o.DT = dt;
    if (!o.INPUT && !o.OUTPUT) fail(Verify, "ERR01");

    if (o.INPUT) {
        const std::string path = TrimRight(o.IN_FIELD);
        if (!platform::FileExists(path)) {
            WriteLine(path + " does not exists");
            fail(Verify, "ERR02");
        }
        // The comparison is exact, with no tolerance, because playback pairs one file block with
        // one model step.
        if (o.FileDT != o.DT) {
            WriteEmptyLine();
            WriteLine("DT_HYDROFILE = ", o.FileDT);
            WriteLine("DT           = ", o.DT);
            WriteLine("DT_HYDROFILE and DT are different.");
            Stop("Subroutine VerifyHydrodynamicFileOptions - ModuleHydrodynamicFile - ERR003.");
        }
        MT::DateTime endTime, beginTime;
        stat = -1;
        // The end comes before the begin in this argument list; swapping them would invert the
        // checks below.
        MT::GetComputeTimeLimits(o.ObjTime, &endTime, &beginTime, &stat);
        if (stat != SUCCESS_) fail(BeginEnd, "ERR04");
        if (o.IN_FILE_TYPE == BeginEnd_type) {
            // The begins must coincide in both directions, but the file may outlast the run. For a
            // file covering 0 to 1000, a run from 0 to 900 gives dE = -100 and passes, while a run
            // to 1100 gives dE = 100 and stops.
            const float dB = static_cast<float>(MT::TimeMinusTime(beginTime, o.FileBeginTime));
            const float dE = static_cast<float>(MT::TimeMinusTime(endTime, o.FileEndTime));
            if (dB != 0.0f || dE > 0.0f) {
                WriteLine("StartTime (File) /= StartTime Model or");
                WriteLine("EndTime   (File) < EndTime Model");
                fail(BeginEnd, "ERR05");
            }
        }
        if (o.IN_FILE_TYPE == M2_Tide_type) {
            // The run may begin at or after the file's begin. No end is compared, since the tidal
            // cycle repeats.
            if (MT::TimeGreaterThan(o.FileBeginTime, beginTime)) {
                WriteLine("Start Time Model before StartTime HydrodynamicFile");
                fail(BeginEnd, "ERR06");
            }
            // The run has to start on a block instant. With FileDT = 300, an offset of 900 leaves
            // 0 and passes, while 1000 leaves 100 and stops.
            const double rest = std::fmod(MT::TimeMinusTime(beginTime, o.FileBeginTime), static_cast<double>(o.FileDT));
            if (rest != 0.0) {
                WriteLine("StartTime inconsistent with M2_iteration");
                fail(BeginEnd, "ERR07");
            }
        }
    }

    if (o.OUTPUT) {
        // With DT = 60, an interval of 180 leaves 0 and is accepted, 150 leaves 30 and stops on
        // the remainder, and 0 leaves 0 but stops as smaller than DT. A DT of zero gives NaN,
        // which for an interval of 60 falls through to ERR05.
        const float r = std::fmod(o.DT_HYDROFILE, o.DT);
        if (o.DT_HYDROFILE >= o.DT && r == 0.0f) {
            // The first output is due one whole interval after the start.
            o.NextOutputTime = MT::TimePlusSeconds(o.CurrentTime, o.DT_HYDROFILE);
        } else if (!std::isnan(r) && r != 0.0f) {
            ReportError(FATAL, INTERNAL, "mod(DT_HYDROFILE, DT) /= 0.");
        } else if (o.DT_HYDROFILE < o.DT) {
            ReportError(FATAL, INTERNAL, "DT_HYDROFILE < DT");
        } else {
            fail(Verify, "ERR05");
        }
    }
}

}  // namespace ModuleHydrodynamicFile

// ModuleTime: the simulation clock of a model and the progress report.
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Time.h"

#include <cmath>
#include <limits>
#include <new>
#include <ostream>
#include <string>

namespace ModuleTime {

namespace {

// Hands the shared tidra routines this clock's own status numbering. The values are positional, so
// their order must match the members of StateCodes; the object is built on the first call and
// shared after that.
const tidra::StateCodes& ClockCodes() {
    static const tidra::StateCodes codes{tidra::NOT_CONSTRUCTED_, TIME_READ_LOCKED_, TIME_WRITE_LOCKED_, TIME_IDLE_,
                                         TIME_NO_USERS_ERR_};
    return codes;
}

int State(ComputeTimeHandle ObjTime) { return tidra::ReadyState(tidra::HeaderOf(ObjTime), ClockCodes()); }

// Runs a getter's copy under a read lock when the clock accepts readers.
template <class F>
void ReadUnderLock(ComputeTimeHandle ObjTime, int* STAT, F copy) {
    tidra::CopyUnderReadLock(tidra::HeaderOf(ObjTime), ClockLocks(), STAT, [&] { copy(*ObjTime); }, ClockCodes());
}

// Runs an advancing change under the write lock when the clock is idle.
template <class F>
void ChangeUnderLock(ComputeTimeHandle ObjTime, int* STAT, F change) {
    // A null, read-locked or write-locked clock is refused alike with UNDEFINED_ERR_ and left
    // unchanged. STAT does not tell these cases apart; Ready does.
    if (State(ObjTime) != TIME_IDLE_) {
        tidra::SetStat(STAT, tidra::UNDEFINED_ERR_);
        return;
    }
    {
        tidra::ScopedWriteLock lock(ObjTime->Header, ClockLocks());
        change(*ObjTime);
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

}  // namespace

// ---------------------------------------------------------------------------
// Status and locks

// The clock's lock routines do nothing on a null handle (there is nothing to lock).
const tidra::LockTexts& ClockLocks() {
    static const tidra::LockTexts texts = [] {
        tidra::LockTexts t = tidra::MakeLockTexts({.Module = "ModuleTime", .Deassociate = "DeassociateAppTime"});
        // Only the four checks for a missing instance are altered, and just once, since the static
        // object is built on the first call; the other checks keep the texts made above.
        for (auto check : {tidra::LockCheck::WriteLockNoInstance, tidra::LockCheck::WriteUnlockNoInstance,
                           tidra::LockCheck::ReadLockNoInstance, tidra::LockCheck::ReadUnlockNoInstance})
            t[check].StopText.clear();
        return t;
    }();
    return texts;
}

void Ready(ComputeTimeHandle ObjTime, int& STAT) { STAT = State(ObjTime); }

void Write_Lock(ComputeTimeHandle ObjTime) { tidra::Write_Lock(tidra::HeaderOf(ObjTime), ClockLocks()); }
void Write_Unlock(ComputeTimeHandle ObjTime) { tidra::Write_Unlock(tidra::HeaderOf(ObjTime), ClockLocks()); }
void Read_Lock(ComputeTimeHandle ObjTime) { tidra::Read_Lock(tidra::HeaderOf(ObjTime), ClockLocks()); }
void Read_Unlock(ComputeTimeHandle ObjTime) { tidra::Read_Unlock(tidra::HeaderOf(ObjTime), ClockLocks()); }

void AssociateAppTime(ComputeTimeHandle ObjTime, ComputeTimeHandle& NewObjTime) {
    tidra::AssociateAppHolder(ObjTime, NewObjTime);
}

void DeassociateAppTime(ComputeTimeHandle& ObjTime) { tidra::DeassociateHolder(ObjTime, ClockLocks()); }

// ---------------------------------------------------------------------------
// Construction, association, destruction

void StartComputeTime1(ComputeTimeHandle& ObjTimeFind, ComputeTimeHandle& ObjTime, const DateTime& BeginTime,
                       const DateTime& EndTime, float DT, float SplittingDivisor, bool VariableDT, int* STAT) {
    // A null ObjTimeFind asks for a new clock. The else branch joins the existing one and ignores
    // the times and steps passed in, so that clock keeps its own values.
    if (ObjTimeFind == nullptr) {
        // The arguments are copied first: the handles may alias each other.
        const DateTime begin = BeginTime;
        const DateTime end = EndTime;
        ComputeTimeHandle clock = new (std::nothrow) ComputeTime();
        if (!clock) tidra::Stop("Subroutine StartComputeTime1; module ModuleComputeTime. ERR01.");
        clock->Header.Users = 0;
        try {
            // The lock works on the header inside the clock, so it must end before the clock is
            // deleted. Being declared in the try block, it is destroyed by unwinding before the
            // handler runs.
            tidra::ScopedWriteLock lock(clock->Header, ClockLocks());
            AssociateAppTime(clock, ObjTime);
            clock->EndTime = end;
            clock->BeginTime = begin;
            clock->CurrentTime = begin;
            clock->DT = DT;
            // The first step is the split one: DT 60 with divisor 4 gives DTRatio 15 and a
            // NextTime 15 s after begin. The addition goes through Calendario, so a begin month
            // outside 1 to 12 stops the program here.
            clock->DTRatio = DT / SplittingDivisor;
            clock->NextTime = TimePlusSecondsPrivate(begin, clock->DTRatio);
            clock->VariableDT = VariableDT;
        } catch (...) {
            // A begin time that cannot be advanced stops the program; the
            // half-built clock is not handed out.
            if (ObjTime == clock) ObjTime = nullptr;
            delete clock;
            throw;
        }
    } else {
        AssociateAppTime(ObjTimeFind, ObjTime);
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void AssociateComputeTime(ComputeTimeHandle ObjTime, ComputeTimeHandle& NewObjTime, int* STAT) {
    tidra::AssociateHolder(ObjTime, NewObjTime, STAT, ClockCodes());
}

void KillComputeTime(ComputeTimeHandle& ObjTime, int* STAT) {
    tidra::KillHolder(ObjTime, ClockLocks(), STAT, [](ComputeTimeHandle& clock) {
        // No unlock follows, because the lock flag disappears with the clock. The delete below
        // pairs with the new in StartComputeTime1.
        tidra::Write_Lock(clock->Header, ClockLocks());
        NullTime(clock->BeginTime);
        NullTime(clock->EndTime);
        NullTime(clock->CurrentTime);
        NullTime(clock->NextTime);
        clock->DT = tidra::NullReal;
        delete clock;
    }, ClockCodes());
}

// ---------------------------------------------------------------------------
// Getters

void GetComputeTimeStep(ComputeTimeHandle ObjTime, float& DT, int* STAT) {
    // DT is written only when the copy runs; after a refused read the caller's variable keeps its
    // earlier value, so STAT must be checked.
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) { DT = c.DT; });
}

void GetComputeTimeStepRatio(ComputeTimeHandle ObjTime, float& DTRatio, int* STAT) {
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) { DTRatio = c.DTRatio; });
}

void GetComputeCurrentTime(ComputeTimeHandle ObjTime, DateTime& CurrentTime, int* STAT) {
    // Reset before the lock is tried, so a refused read leaves the unset marker in each field
    // rather than the caller's former date.
    CurrentTime = DateTime{};
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) { CurrentTime = c.CurrentTime; });
}

void GetComputeNextTime(ComputeTimeHandle ObjTime, DateTime& NextTime, int* STAT) {
    NextTime = DateTime{};
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) { NextTime = c.NextTime; });
}

void GetComputeTimeLimits(ComputeTimeHandle ObjTime, DateTime* EndTime, DateTime* BeginTime, int* STAT) {
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) {
        // This test sits inside the copy, so asking for neither limit stops the program only when
        // the clock can be read.
        if (!EndTime && !BeginTime) tidra::Stop("Sub. GetComputeTimeLimits - ModuleTime -  Error01");
        if (EndTime) *EndTime = c.EndTime;
        if (BeginTime) *BeginTime = c.BeginTime;
    });
}

void GetVariableDT(ComputeTimeHandle ObjTime, bool* VariableDT, int* STAT) {
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) {
        if (VariableDT) *VariableDT = c.VariableDT;
    });
}

void UngetComputeTime(ComputeTimeHandle ObjTime, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Release, tidra::HeaderOf(ObjTime), STAT, ClockCodes())) return;
    tidra::Read_Unlock(ObjTime->Header, ClockLocks());
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

// ---------------------------------------------------------------------------
// Advancing

void ActualizeCurrentTime(ComputeTimeHandle ObjTime, float DTAux, int* STAT) {
    // Moves CurrentTime by the caller's own DTAux and leaves NextTime, DT and DTRatio alone. The
    // two instants advance through separate calls, so the caller has to keep them in step.
    ChangeUnderLock(ObjTime, STAT,
                    [&](ComputeTime& c) { c.CurrentTime = TimePlusSecondsPrivate(c.CurrentTime, DTAux); });
}

void ActualizeNextTime(ComputeTimeHandle ObjTime, float SplittingDivisor, int* STAT) {
    ChangeUnderLock(ObjTime, STAT, [&](ComputeTime& c) {
        // The step is worked out anew from DT and the divisor given here, not read from DTRatio:
        // DT 60 and divisor 4 give 15 s. After a change of step ActualizeDT has to come first, or
        // NextTime moves by the old DT.
        c.NextTime = TimePlusSecondsPrivate(c.NextTime, c.DT / SplittingDivisor);
    });
}

void ActualizeDT(ComputeTimeHandle ObjTime, float DT, float SplittingDivisor, int* STAT) {
    ChangeUnderLock(ObjTime, STAT, [&](ComputeTime& c) {
        // Both values change under one write lock, which keeps DTRatio matched to DT for readers.
        // NextTime stays as it is until ActualizeNextTime is called.
        c.DT = DT;
        c.DTRatio = DT / SplittingDivisor;
    });
}

// ---------------------------------------------------------------------------
// Codes and lock flags

void GetTimeStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* TIME_NO_USERS_ERR,
                        int* TIME_IDLE, int* TIME_READ_LOCKED, int* TIME_WRITE_LOCKED) {
    tidra::HandOutCodes({{UNDEFINED_ERR, tidra::UNDEFINED_ERR_},
                         {SUCCESS, tidra::SUCCESS_},
                         {NOT_CONSTRUCTED, tidra::NOT_CONSTRUCTED_},
                         {CODE_2, 2},
                         {TIME_NO_USERS_ERR, TIME_NO_USERS_ERR_},
                         {TIME_IDLE, TIME_IDLE_},
                         {TIME_READ_LOCKED, TIME_READ_LOCKED_},
                         {TIME_WRITE_LOCKED, TIME_WRITE_LOCKED_}});
}

void GetComputeTimeLocks(ComputeTimeHandle ObjTime, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    tidra::LockFlags(tidra::HeaderOf(ObjTime), Exists, ReadLocked, WriteLocked);
}

// ---------------------------------------------------------------------------
// Progress report

namespace {

// Six fields truncated to integers: year in 4 columns, the others in 2, joined by ":".
std::string DateText(const DateTime& t) {
    std::string text = tidra::FormatI(tidra::SaturatingInt(t.Year), 4);
    for (int i = 1; i < 6; ++i) {
        text += ':';
        text += tidra::FormatI(tidra::SaturatingInt(t[i]), 2);
    }
    return text;
}

// Truncation toward zero into a wide integer, so that a value beyond its
// column comes out as asterisks rather than wrapped.
long long TruncWide(float value) {
    // Converting NaN or an out-of-range float to an integer is undefined, so these cases are
    // settled first. The bound 9.0e18 lies just below 2^63, and the extreme values returned are
    // far too wide for the 12 columns used below.
    if (std::isnan(value)) return std::numeric_limits<long long>::min();
    if (value >= 9.0e18f) return std::numeric_limits<long long>::max();
    if (value <= -9.0e18f) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

}  // namespace

void PrintProgress(ComputeTimeHandle ObjTime, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Accessor, tidra::HeaderOf(ObjTime), STAT, ClockCodes())) return;
    {
        tidra::ScopedReadLock lock(ObjTime->Header, ClockLocks());
        ComputeTime& c = *ObjTime;
        // The flag is needed beside the date because ReportedTime holds no report before the first
        // one. The comparison is exact on all six fields, and a repeat prints nothing but still
        // counts as success.
        if (c.Reported && c.ReportedTime == c.CurrentTime) {
            tidra::SetStat(STAT, tidra::SUCCESS_);
            return;
        }
        c.Reported = true;
        c.ReportedTime = c.CurrentTime;
        // Both spans are measured from BeginTime in double and then rounded. TimeMinusTime stops
        // the program on a date that is not normalised, and EndTime is stored just as it was
        // passed in.
        const float elapsed = static_cast<float>(TimeMinusTime(c.CurrentTime, c.BeginTime));
        const float total = static_cast<float>(TimeMinusTime(c.EndTime, c.BeginTime));
        const float cpu = static_cast<float>(tidra::ProcessorSeconds());
        const tidra::LocalDateTime now = tidra::LocalNow();
        DateTime system;
        SetDateInteger(system, now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second);

        float remaining = 0.0f, coefficient = 0.0f;
        DateTime end;
        // At the first instant elapsed is 0 and cannot be divided by. The variable end then keeps
        // its unset marker, so the output below tests the same condition before printing it.
        if (elapsed > 0.0f) {
            // Scales the processor time used so far to the whole run. With total 1000 s, elapsed
            // 250 s and cpu 10 s, predicted is 40 s, remaining 30 s and coefficient 0.04 processor
            // seconds per simulated second.
            const float predicted = total / elapsed * cpu;
            remaining = predicted - cpu;
            coefficient = predicted / total;
            // Going through the calendar carries the estimate across midnight or a month's end.
            // Once CurrentTime is past EndTime, remaining can be negative and the estimate then
            // falls before the present.
            end = TimePlusSeconds(system, remaining);
        }

        std::ostream& out = tidra::Out();
        out << " -----Current Simulation Instant---------------------------\n";
        out << " Time Instant           : " << DateText(c.CurrentTime) << '\n';
        out << '\n';
        if (elapsed > 0.0f) {
            out << " -----CPU Time---------------------------------------------\n";
            out << " Elapsed                : " << tidra::FormatI(TruncWide(cpu), 12) << " sec.\n";
            out << " Remaining (aprox.)     : " << tidra::FormatI(TruncWide(remaining), 12) << " sec.\n";
            out << " Coeficient CPU / Model : " << tidra::FormatF(coefficient, 14, 4) << '\n';
            out << '\n';
        }
        out << " -----System Time------------------------------------------\n";
        out << " System time            : " << DateText(system) << '\n';
        if (elapsed > 0.0f) {
            out << " End of the run         : " << DateText(end) << '\n';
            out << "\n\n\n";
        }
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

}  // namespace ModuleTime

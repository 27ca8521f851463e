// ModuleTime: the simulation clock of a model and the progress report.
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Time.h"

#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <ostream>
#include <string>

namespace ModuleTime {

namespace {

const tidra::LockNames& ClockLockNames() {
    static const tidra::LockNames names{"ModuleTime"};
    return names;
}

const tidra::StateCodes& ClockCodes() {
    static const tidra::StateCodes codes{tidra::NOT_CONSTRUCTED_, TIME_READ_LOCKED_, TIME_WRITE_LOCKED_, TIME_IDLE_};
    return codes;
}

int State(ComputeTimeHandle ObjTime) { return tidra::ReadyState(ObjTime ? &ObjTime->Header : nullptr, ClockCodes()); }

bool Readable(int state) { return state == TIME_IDLE_ || state == TIME_READ_LOCKED_; }

// Holds the clock's write lock for the span of a change; released also while
// a stop unwinds.
class ScopedWriteLock {
public:
    explicit ScopedWriteLock(ComputeTime& clock) : clock_(clock) { tidra::Write_Lock(clock_.Header, ClockLockNames()); }
    ~ScopedWriteLock() noexcept(false) {
        if (std::uncaught_exceptions() > 0) {
            clock_.Header.WriteLock = false;
            return;
        }
        tidra::Write_Unlock(clock_.Header, ClockLockNames());
    }
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

private:
    ComputeTime& clock_;
};

// Runs a getter's copy under a read lock when the clock accepts readers.
template <class F>
void ReadUnderLock(ComputeTimeHandle ObjTime, int* STAT, F copy) {
    const int state = State(ObjTime);
    if (!Readable(state)) {
        tidra::SetStat(STAT, state);
        return;
    }
    {
        tidra::ScopedReadLock lock(ObjTime->Header, ClockLockNames());
        copy(*ObjTime);
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

// Runs an advancing change under the write lock when the clock is idle.
template <class F>
void ChangeUnderLock(ComputeTimeHandle ObjTime, int* STAT, F change) {
    if (State(ObjTime) != TIME_IDLE_) {
        tidra::SetStat(STAT, tidra::UNDEFINED_ERR_);
        return;
    }
    {
        ScopedWriteLock lock(*ObjTime);
        change(*ObjTime);
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

}  // namespace

// ---------------------------------------------------------------------------
// Status and locks

void Ready(ComputeTimeHandle ObjTime, int& STAT) { STAT = State(ObjTime); }

// The lock routines do nothing on a null handle (there is nothing to lock).
void Write_Lock(ComputeTimeHandle ObjTime) {
    if (ObjTime) tidra::Write_Lock(ObjTime->Header, ClockLockNames());
}
void Write_Unlock(ComputeTimeHandle ObjTime) {
    if (ObjTime) tidra::Write_Unlock(ObjTime->Header, ClockLockNames());
}
void Read_Lock(ComputeTimeHandle ObjTime) {
    if (ObjTime) tidra::Read_Lock(ObjTime->Header, ClockLockNames());
}
void Read_Unlock(ComputeTimeHandle ObjTime) {
    if (ObjTime) tidra::Read_Unlock(ObjTime->Header, ClockLockNames());
}

void AssociateAppTime(ComputeTimeHandle ObjTime, ComputeTimeHandle& NewObjTime) {
    NewObjTime = ObjTime;
    ++ObjTime->Header.Users;
}

void DeassociateAppTime(ComputeTimeHandle& ObjTime) {
    tidra::DeassociateUsers(ObjTime->Header, "Subroutine DeassociateAppTime; module ModuleTime. ERR02.");
    ObjTime = nullptr;
}

// ---------------------------------------------------------------------------
// Construction, association, destruction

void StartComputeTime1(ComputeTimeHandle& ObjTimeFind, ComputeTimeHandle& ObjTime, const DateTime& BeginTime,
                       const DateTime& EndTime, float DT, float SplittingDivisor, bool VariableDT, int* STAT) {
    if (ObjTimeFind == nullptr) {
        // The arguments are copied first: the handles may alias each other.
        const DateTime begin = BeginTime;
        const DateTime end = EndTime;
        ComputeTimeHandle clock = new (std::nothrow) ComputeTime();
        if (!clock) tidra::Stop("Subroutine StartComputeTime1; module ModuleComputeTime. ERR01.");
        clock->Header.Users = 0;
        try {
            ScopedWriteLock lock(*clock);
            AssociateAppTime(clock, ObjTime);
            clock->EndTime = end;
            clock->BeginTime = begin;
            clock->CurrentTime = begin;
            clock->DT = DT;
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
    if (State(ObjTime) == tidra::NOT_CONSTRUCTED_) {
        tidra::SetStat(STAT, tidra::NOT_CONSTRUCTED_);
        return;
    }
    AssociateAppTime(ObjTime, NewObjTime);
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void KillComputeTime(ComputeTimeHandle& ObjTime, int* STAT) {
    if (State(ObjTime) == tidra::NOT_CONSTRUCTED_) {
        tidra::SetStat(STAT, tidra::NOT_CONSTRUCTED_);
        return;
    }
    const int users = ObjTime->Header.Users;
    if (users > 1) {
        DeassociateAppTime(ObjTime);
    } else if (users == 1) {
        tidra::Write_Lock(ObjTime->Header, ClockLockNames());
        NullTime(ObjTime->BeginTime);
        NullTime(ObjTime->EndTime);
        NullTime(ObjTime->CurrentTime);
        NullTime(ObjTime->NextTime);
        ObjTime->DT = tidra::NullReal;
        delete ObjTime;
        ObjTime = nullptr;
    } else {
        tidra::SetStat(STAT, TIME_NO_USERS_ERR_);
        return;
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

// ---------------------------------------------------------------------------
// Getters

void GetComputeTimeStep(ComputeTimeHandle ObjTime, float& DT, int* STAT) {
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) { DT = c.DT; });
}

void GetComputeTimeStepRatio(ComputeTimeHandle ObjTime, float& DTRatio, int* STAT) {
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) { DTRatio = c.DTRatio; });
}

void GetComputeCurrentTime(ComputeTimeHandle ObjTime, DateTime& CurrentTime, int* STAT) {
    CurrentTime = DateTime{};
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) { CurrentTime = c.CurrentTime; });
}

void GetComputeNextTime(ComputeTimeHandle ObjTime, DateTime& NextTime, int* STAT) {
    NextTime = DateTime{};
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) { NextTime = c.NextTime; });
}

void GetComputeTimeLimits(ComputeTimeHandle ObjTime, DateTime* EndTime, DateTime* BeginTime, int* STAT) {
    ReadUnderLock(ObjTime, STAT, [&](const ComputeTime& c) {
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
    const int state = State(ObjTime);
    if (state != TIME_READ_LOCKED_) {
        tidra::SetStat(STAT, state);
        return;
    }
    tidra::Read_Unlock(ObjTime->Header, ClockLockNames());
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

// ---------------------------------------------------------------------------
// Advancing

void ActualizeCurrentTime(ComputeTimeHandle ObjTime, float DTAux, int* STAT) {
    ChangeUnderLock(ObjTime, STAT,
                    [&](ComputeTime& c) { c.CurrentTime = TimePlusSecondsPrivate(c.CurrentTime, DTAux); });
}

void ActualizeNextTime(ComputeTimeHandle ObjTime, float SplittingDivisor, int* STAT) {
    ChangeUnderLock(ObjTime, STAT, [&](ComputeTime& c) {
        c.NextTime = TimePlusSecondsPrivate(c.NextTime, c.DT / SplittingDivisor);
    });
}

void ActualizeDT(ComputeTimeHandle ObjTime, float DT, float SplittingDivisor, int* STAT) {
    ChangeUnderLock(ObjTime, STAT, [&](ComputeTime& c) {
        c.DT = DT;
        c.DTRatio = DT / SplittingDivisor;
    });
}

// ---------------------------------------------------------------------------
// Codes and lock flags

void GetTimeStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* TIME_NO_USERS_ERR,
                        int* TIME_IDLE, int* TIME_READ_LOCKED, int* TIME_WRITE_LOCKED) {
    tidra::SetStat(UNDEFINED_ERR, tidra::UNDEFINED_ERR_);
    tidra::SetStat(SUCCESS, tidra::SUCCESS_);
    tidra::SetStat(NOT_CONSTRUCTED, tidra::NOT_CONSTRUCTED_);
    tidra::SetStat(CODE_2, 2);
    tidra::SetStat(TIME_NO_USERS_ERR, TIME_NO_USERS_ERR_);
    tidra::SetStat(TIME_IDLE, TIME_IDLE_);
    tidra::SetStat(TIME_READ_LOCKED, TIME_READ_LOCKED_);
    tidra::SetStat(TIME_WRITE_LOCKED, TIME_WRITE_LOCKED_);
}

void GetComputeTimeLocks(ComputeTimeHandle ObjTime, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    if (Exists) *Exists = ObjTime != nullptr;
    if (ReadLocked) *ReadLocked = ObjTime && ObjTime->Header.ReadLock;
    if (WriteLocked) *WriteLocked = ObjTime && ObjTime->Header.WriteLock;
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
    if (std::isnan(value)) return std::numeric_limits<long long>::min();
    if (value >= 9.0e18f) return std::numeric_limits<long long>::max();
    if (value <= -9.0e18f) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

}  // namespace

void PrintProgress(ComputeTimeHandle ObjTime, int* STAT) {
    const int state = State(ObjTime);
    if (!Readable(state)) {
        tidra::SetStat(STAT, state);
        return;
    }
    {
        tidra::ScopedReadLock lock(ObjTime->Header, ClockLockNames());
        const ComputeTime& c = *ObjTime;
        const float elapsed = static_cast<float>(TimeMinusTime(c.CurrentTime, c.BeginTime));
        const float total = static_cast<float>(TimeMinusTime(c.EndTime, c.BeginTime));
        const float cpu = static_cast<float>(tidra::ProcessorSeconds());
        const tidra::LocalDateTime now = tidra::LocalNow();
        DateTime system;
        SetDateInteger(system, now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second);

        float remaining = 0.0f, coefficient = 0.0f;
        DateTime end;
        if (elapsed > 0.0f) {
            const float predicted = total / elapsed * cpu;
            remaining = predicted - cpu;
            coefficient = predicted / total;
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

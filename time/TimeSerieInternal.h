// ModuleTimeSerie internals shared by construction, writing and the input side.
#pragma once

#include "time/TimeSerie.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"

#include <string>
#include <string_view>

namespace ModuleTimeSerie::detail {

const tidra::LockNames& Locks();

// Holds the instance's write lock; a stop unwinding through it gives the lock
// back without a second stop.
class ScopedWriteLock {
public:
    explicit ScopedWriteLock(TimeSerieInstance& instance);
    ~ScopedWriteLock() noexcept(false);
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

private:
    TimeSerieInstance& instance_;
};

// Releases a keyword instance (and its block lock) that a stop leaves behind.
void DropEnterData(ModuleEnterData::EnterDataHandle& handle);

// Frees a half-built instance while a stop unwinds: closes the files it
// opened, ends its clock association and clears the handle.
void DiscardInstance(TimeSerieHandle& handle);

// One result line: seconds, the six date fields, then the values.
std::string ResultLine(double seconds, const DateTime& date, const float* values, int count);

// Writes one line on a result unit; a failed write stops.
void PutLine(int unit, std::string_view line, std::string_view fileName);

// Frame of a getter: the status query's answer unless the instance is idle or
// read-locked; otherwise copy runs under a read lock and its status is returned.
template <class F>
void Lend(TimeSerieHandle id, int* STAT, F&& copy) {
    int ready = 0;
    Ready(id, ready);
    if (ready != tidra::IDLE_ && ready != tidra::READ_LOCKED_) {
        tidra::SetStat(STAT, ready);
        return;
    }
    int status = tidra::SUCCESS_;
    {
        tidra::ScopedReadLock lock(id->Header, Locks());
        status = copy(*id);
    }
    tidra::SetStat(STAT, status);
}

}  // namespace ModuleTimeSerie::detail

// ModuleTimeSerie internals shared by construction, writing and the input side.
#pragma once

#include "time/TimeSerie.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"

#include <set>
#include <string>
#include <string_view>

namespace ModuleTimeSerie::detail {

// The texts of the series' lock routines (which do nothing without an instance).
const tidra::LockTexts& Locks();

// Releases a keyword instance (and its block lock) that a stop leaves behind.
void DropEnterData(ModuleEnterData::EnterDataHandle& handle);

// Frees a half-built instance while a stop unwinds: closes the files it
// opened, ends its clock association and clears the handle.
void DiscardInstance(TimeSerieHandle& handle);
// The output instances built and not yet destroyed, whose files are open.
std::set<TimeSerieInstance*>& WritingInstances();

// One result line (its line end included) added to text: seconds, the six
// date fields, then the values. Every line of count values has one length.
void AppendResultLine(std::string& text, double seconds, const DateTime& date, const float* values, int count);
std::size_t ResultLineLength(int count);

// Writes one line on a result unit; a failed write stops.
void PutLine(int unit, std::string_view line, std::string_view fileName);
// A write, flush or close of a series file that failed ends the run, naming
// the file and the system's reason.
[[noreturn]] void StopSeriesFailure(int unit, std::string_view fileName);

// Frame of a getter: the status query's answer unless the instance is idle or
// read-locked; otherwise copy runs under a read lock and its status is returned.
template <class F>
void Lend(TimeSerieHandle id, int* STAT, F&& copy) {
    if (!tidra::Enter(tidra::Gate::Accessor, tidra::HeaderOf(id), STAT)) return;
    int status = tidra::SUCCESS_;
    {
        tidra::ScopedReadLock lock(id->Header, Locks());
        status = copy(*id);
    }
    tidra::SetStat(STAT, status);
}

}  // namespace ModuleTimeSerie::detail

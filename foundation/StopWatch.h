// ModuleStopWatch: processor and wall-clock time spent in timed routines,
// accumulated per module-and-routine pair and written as a table on request.
#pragma once

#include <string>
#include <string_view>

namespace ModuleStopWatch {

// Switch tested by every timed routine; set by the model driver once the watch
// group exists.
extern bool MonitorPerformance;

inline constexpr std::size_t WatchNameLength = 128;

// Creates the watch group; KillWatchGroup writes its report to FileName.
void CreateWatchGroup(std::string_view FileName);
// Starts the pair's watch, creating it on first use.
void StartWatch(std::string_view ModuleName, std::string_view RoutineName);
// Stops the pair's watch and adds the interval to its sums.
void StopWatch(std::string_view ModuleName, std::string_view RoutineName);
// Writes the report file and frees the group and its watches.
void KillWatchGroup(int* STAT = nullptr);

}  // namespace ModuleStopWatch

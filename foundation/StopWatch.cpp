// ModuleStopWatch: the watch group and its report file.
#include "foundation/StopWatch.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Format.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "platform/FileUnits.h"

#include <array>
#include <memory>
#include <ostream>
#include <string>

namespace ModuleStopWatch {

// Nothing below reads this switch; the functions here look only at whether a group exists.
bool MonitorPerformance = false;

namespace {

constexpr int Stopped = 1;
constexpr int Running = 2;

// Local date and time: year, month, day, minutes from UTC, hour, minute,
// second, millisecond.
using TimeValues = std::array<int, 8>;

// One module-and-routine pair. CPUTime and WallTime sum the finished intervals in seconds, while
// the start and stop fields hold just the latest readings. Each watch owns the one after it.
struct Watch {
    int State = Stopped;
    std::string ModuleName;   // 128 characters, blank-padded
    std::string RoutineName;  // 128 characters, blank-padded
    float CPUTime = 0.0f;
    float WallTime = 0.0f;
    TimeValues StartValues{};
    TimeValues StopValues{};
    float CPUStart = 0.0f;
    float CPUStop = 0.0f;
    std::unique_ptr<Watch> Next;
};

struct WatchGroup {
    std::unique_ptr<Watch> FirstWatch;
    std::string FileName;  // 128 characters, blank-padded
};

// Null means timing is off: StartWatch and StopWatch then return at once.
std::unique_ptr<WatchGroup> g_group;

TimeValues Now() {
    const tidra::LocalDateTime t = tidra::LocalNow();
    // The platform gives no offset from UTC; it is not used.
    return {t.Year, t.Month, t.Day, 0, t.Hour, t.Minute, t.Second, t.Millisecond};
}

ModuleTime::DateTime ToDate(const TimeValues& v) {
    ModuleTime::DateTime d;
    // Index 3, the offset from UTC, is left out, and the milliseconds are folded into the seconds:
    // 12 s and 345 ms become 12.345.
    ModuleTime::SetDate(d, static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                        static_cast<float>(v[4]), static_cast<float>(v[5]),
                        static_cast<float>(v[6]) + static_cast<float>(v[7]) / 1000.0f);
    return d;
}

// Names match when equal without their leading and trailing blanks; a given
// name is cut to the stored width first, as it would be stored.
bool SameName(const std::string& stored, std::string_view given) {
    return tidra::Trim(stored) == tidra::Trim(tidra::CutPad(given, WatchNameLength));
}

// Walks the list from its head, so the cost grows with the number of pairs. The pointer belongs to
// the list and dies with the group.
Watch* Find(std::string_view moduleName, std::string_view routineName) {
    if (!g_group) return nullptr;
    for (Watch* w = g_group->FirstWatch.get(); w; w = w->Next.get())
        if (SameName(w->ModuleName, moduleName) && SameName(w->RoutineName, routineName)) return w;
    return nullptr;
}

void WatchRecords(std::string_view moduleName, std::string_view routineName, std::string_view what) {
    std::ostream& out = tidra::Out();
    out << " Watch Module  :" << moduleName << '\n';
    out << " Watch Routine :" << routineName << '\n';
    out << ' ' << what << '\n';
}

// Right-aligns a name in 30 characters to keep the report columns in line: "Module Name" gets 19
// blanks in front, and a longer name keeps its first 30 characters.
std::string RightName(const std::string& name) {
    std::string text = tidra::Trim(name);
    if (text.size() > 30) text.resize(30);
    return std::string(30 - text.size(), ' ') + text;
}

}  // namespace

void CreateWatchGroup(std::string_view FileName) {
    auto group = std::make_unique<WatchGroup>();
    group->FileName = tidra::CutPad(FileName, WatchNameLength);
    // A group already there is dropped with its sums and without a report, since only
    // KillWatchGroup writes one.
    g_group = std::move(group);
}

void StartWatch(std::string_view ModuleName, std::string_view RoutineName) {
    // Without a group the watches are off.
    if (!g_group) return;
    Watch* watch = Find(ModuleName, RoutineName);
    if (!watch) {
        auto created = std::make_unique<Watch>();
        created->ModuleName = tidra::CutPad(ModuleName, WatchNameLength);
        created->RoutineName = tidra::CutPad(RoutineName, WatchNameLength);
        // tail points at the owning link itself, so an empty list and the end of a long one are
        // the same case. Appending keeps the report in the order of first starts.
        std::unique_ptr<Watch>* tail = &g_group->FirstWatch;
        while (*tail) tail = &(*tail)->Next;
        *tail = std::move(created);
        watch = tail->get();
    }
    // A pair cannot nest: a recursive routine that starts its own watch again ends the run here.
    if (watch->State == Running) {
        WatchRecords(watch->ModuleName, watch->RoutineName, "ALREADY RUNNING");
        tidra::Stop("ModuleStopWatch - StartWatch - ERR02");
    }
    // The clocks are read after the search and creation, which therefore stay out of the interval.
    watch->CPUStart = static_cast<float>(tidra::ProcessorSeconds());
    watch->StartValues = Now();
    watch->State = Running;
}

void StopWatch(std::string_view ModuleName, std::string_view RoutineName) {
    if (!g_group) return;
    Watch* watch = Find(ModuleName, RoutineName);
    if (!watch) {
        WatchRecords(tidra::Trim(ModuleName), tidra::Trim(RoutineName), "NOT ASSOCIATED");
        tidra::Stop("ModuleStopWatch - StopWatch - ERR01");
    }
    if (watch->State == Stopped) {
        WatchRecords(tidra::Trim(ModuleName), tidra::Trim(RoutineName), "ALREADY STOPPED");
        tidra::Stop("ModuleStopWatch - StopWatch - ERR02");
    }
    watch->CPUStop = static_cast<float>(tidra::ProcessorSeconds());
    watch->StopValues = Now();
    // Adds to the earlier intervals: with 2.0 held, a start at 10.0 and a stop at 11.5 give 3.5.
    watch->CPUTime = watch->CPUTime + (watch->CPUStop - watch->CPUStart);
    // Both readings become full dates before the subtraction, so an interval that crosses
    // midnight, from 23:59:59.500 to 00:00:00.250, still counts as 0.75 s.
    const double wall = ModuleTime::TimeMinusTime(ToDate(watch->StopValues), ToDate(watch->StartValues));
    watch->WallTime = watch->WallTime + static_cast<float>(wall);
    watch->State = Stopped;
}

void KillWatchGroup(int* STAT) {
    if (!g_group) {
        tidra::SetStat(STAT, tidra::SUCCESS_);
        return;
    }
    int unit = 0;
    // The call with 1 obtains the unit number, and the one with 0 after the last line gives it
    // back.
    ModuleEnterData::UnitsManager(unit, 1, STAT);
    const std::string fileName = tidra::Trim(g_group->FileName);
    if (!platform::OpenUnit(unit, fileName, platform::FileStatus::Unknown, platform::FileAction::Write))
        tidra::Stop("ModuleStopWatch - KillWatchGroup - ERR01");

    std::string header = " ";
    header += RightName("Module Name");
    header += ' ';
    header += RightName("Routine Name");
    header += ' ';
    // The extra blank widens this heading to 12 characters, the width of the numbers below it.
    header += std::string(1, ' ') + "CPU Elapsed";
    header += ' ';
    header += "Wall Elapsed";
    platform::WriteUnitLine(unit, header);
    // A watch still running is listed too, but its open interval is missing from the sums, which
    // grow only in StopWatch.
    for (Watch* w = g_group->FirstWatch.get(); w; w = w->Next.get()) {
        std::string line = " ";
        line += RightName(w->ModuleName);
        line += ' ';
        line += RightName(w->RoutineName);
        line += ' ';
        line += tidra::FormatF(w->CPUTime, 12, 3);
        line += ' ';
        line += tidra::FormatF(w->WallTime, 12, 3);
        platform::WriteUnitLine(unit, line);
    }
    ModuleEnterData::UnitsManager(unit, 0, STAT);

    // Free the list one watch at a time (no deep recursion on a long list).
    std::unique_ptr<Watch> w = std::move(g_group->FirstWatch);
    while (w) w = std::move(w->Next);
    // With the group gone, later starts and stops do nothing, and a second call reports success
    // without writing a file.
    g_group.reset();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

}  // namespace ModuleStopWatch

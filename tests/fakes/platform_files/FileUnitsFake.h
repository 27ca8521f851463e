// Recording fake of the file units (platform/FileUnits.h). Linked in place of
// tidra_platform_files, it touches no file: every call is recorded in order,
// answers come from what the test set, and a unit counts as connected from a
// successful OpenUnit to its CloseUnit.
#pragma once

#include "platform/FileUnits.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform::fake {

struct FileUnitCall {
    std::string Operation;  // the function's name, "OpenUnit", "WriteUnitLine", ...
    int Unit = 0;           // 0 for the calls that take no unit
    std::string Text;       // the name, line or text passed, if any
    bool operator==(const FileUnitCall&) const = default;
};

// What the fake answers.
struct FileUnitAnswers {
    bool Open = true;                             // OpenUnit's result
    bool Close = true;                            // CloseUnit's result (the unit is closed all the same)
    bool Write = true;                            // WriteUnitLine's, WriteUnitText's and WriteUnitWhole's result
    std::set<std::string> ExistingFiles;          // FileExists
    std::map<std::string, std::string> Contents;  // ReadWholeFile, by name
    std::map<int, std::deque<std::string>> Lines; // ReadUnitLine, by unit
};

std::vector<FileUnitCall>& Calls();
FileUnitAnswers& Answers();
// Marks a unit as taken by someone else (no OpenUnit recorded).
void ConnectUnit(int unit, std::string name);
// The calls of one operation only.
std::vector<FileUnitCall> CallsOf(const std::string& operation);
// Forgets the calls, the answers and the connected units.
void Reset();

}  // namespace platform::fake

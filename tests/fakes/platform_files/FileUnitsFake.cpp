// The fake file units: every function of platform/FileUnits.h, recording.
#include "fakes/platform_files/FileUnitsFake.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace platform {
namespace fake {
namespace {

// Everything the fake remembers sits in this one struct, so Reset can drop it all with a single
// assignment.
struct FakeState {
    std::vector<FileUnitCall> Calls;
    FileUnitAnswers Answers;
    std::map<int, std::string> Connected;  // unit -> name
    // Units whose next close is to report failure; CloseUnit removes the entry when it uses it.
    std::set<int> FailingClose;
};

FakeState& State() {
    static FakeState state;
    return state;
}

void Record(const char* operation, int unit = 0, std::string_view text = {}) {
    // The text is copied because a string_view may not outlive the caller's string.
    State().Calls.push_back({operation, unit, std::string(text)});
}

}  // namespace

std::vector<FileUnitCall>& Calls() { return State().Calls; }
FileUnitAnswers& Answers() { return State().Answers; }
void ConnectUnit(int unit, std::string name) { State().Connected[unit] = std::move(name); }

std::vector<FileUnitCall> CallsOf(const std::string& operation) {
    std::vector<FileUnitCall> found;
    std::copy_if(State().Calls.begin(), State().Calls.end(), std::back_inserter(found),
                 [&](const FileUnitCall& c) { return c.Operation == operation; });
    return found;
}

// Assigns into the same static object, so references taken earlier from Calls() or Answers() stay
// valid and see the emptied state.
void Reset() { State() = FakeState{}; }

}  // namespace fake

using fake::Record;
using fake::State;

std::string NativePath(std::string_view path) {
    Record("NativePath", 0, path);
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool FileExists(std::string_view name) {
    Record("FileExists", 0, name);
    // Looks only at ExistingFiles. A name given just in Contents, or opened by OpenUnit, does not
    // exist here until the test lists it.
    return State().Answers.ExistingFiles.count(std::string(name)) > 0;
}

bool IsUnitConnected(int unit) {
    Record("IsUnitConnected", unit);
    return State().Connected.count(unit) > 0;
}

std::vector<int> ConnectedUnits() {
    Record("ConnectedUnits");
    std::vector<int> units;
    // The map is ordered by unit, so the numbers come out ascending whatever the order of opening.
    for (const auto& [unit, name] : State().Connected) units.push_back(unit);
    return units;
}

bool IsFileOpen(std::string_view name, int* unit) {
    Record("IsFileOpen", 0, name);
    // If two units hold the same name, the lower number is reported. When none matches, *unit
    // keeps its old value.
    for (const auto& [u, n] : State().Connected) {
        if (n == name) {
            if (unit) *unit = u;
            return true;
        }
    }
    return false;
}

std::string UnitFileName(int unit) {
    Record("UnitFileName", unit);
    auto it = State().Connected.find(unit);
    return it == State().Connected.end() ? std::string() : it->second;
}

bool UnitIsFormatted(int unit) {
    Record("UnitIsFormatted", unit);
    // The form passed to OpenUnit is not kept, so every connected unit counts as formatted.
    return State().Connected.count(unit) > 0;
}

bool OpenUnit(int unit, std::string_view name, FileStatus, FileAction, bool, FileForm) {
    Record("OpenUnit", unit, name);
    // A unit already connected is refused and keeps its first name. The attempt is recorded either
    // way, and status, action and form play no part.
    if (!State().Answers.Open || State().Connected.count(unit)) return false;
    State().Connected[unit] = std::string(name);
    return true;
}

bool CloseUnit(int unit) {
    Record("CloseUnit", unit);
    // The order matters: closing an unconnected unit fails here and leaves a planned failure
    // waiting. For a connected unit the connection is gone before any failure is reported, so
    // after FailNextClose(7) the first close of 7 returns false, and once 7 is reopened the next
    // close follows Answers.Close again.
    if (!State().Connected.erase(unit)) return false;
    if (State().FailingClose.erase(unit)) return false;
    return State().Answers.Close;
}

bool WriteUnitLine(int unit, std::string_view line) {
    Record("WriteUnitLine", unit, line);
    return State().Answers.Write && State().Connected.count(unit) > 0;
}

bool WriteUnitText(int unit, std::string_view text) {
    Record("WriteUnitText", unit, text);
    return State().Answers.Write && State().Connected.count(unit) > 0;
}

bool WriteUnitWhole(int unit, std::string_view text, bool) {
    Record("WriteUnitWhole", unit, text);
    return State().Answers.Write && State().Connected.count(unit) > 0;
}

bool ReadUnitLine(int unit, std::string& line) {
    Record("ReadUnitLine", unit);
    // The lines belong to the unit number and need no connection. Indexing creates an empty queue
    // for an unknown unit, which reads as the end of the file and leaves the caller's line
    // unchanged.
    auto& lines = State().Answers.Lines[unit];
    if (lines.empty()) return false;
    line = lines.front();
    lines.pop_front();
    return true;
}

bool RewindUnit(int unit) {
    Record("RewindUnit", unit);
    return State().Connected.count(unit) > 0;
}

bool FlushUnit(int unit) {
    Record("FlushUnit", unit);
    return State().Connected.count(unit) > 0;
}

void FlushAllUnits() { Record("FlushAllUnits"); }

void FailNextClose(int unit) {
    Record("FailNextClose", unit);
    State().FailingClose.insert(unit);
}

void AbandonUnit(int unit) noexcept {
    Record("AbandonUnit", unit);
    // Bypasses Answers.Close and FailingClose, so a failure planned for this unit still waits for
    // its next CloseUnit.
    State().Connected.erase(unit);
}

// Failure details are always empty, even after an operation that returned false, so tests cannot
// get a reason from here.
UnitFailure LastUnitFailure() { return {}; }
UnitFailure UnitFailureOf(int) { return {}; }

bool UnitFailed(int) { return false; }

std::string WholeFileBeside(std::string_view place) {
    Record("WholeFileBeside", 0, place);
    return std::string(place) + ".new";
}

bool PutWholeFileInPlace(std::string_view place) {
    Record("PutWholeFileInPlace", 0, place);
    // Shares the Close answer with CloseUnit; a test that sets it to false makes both fail.
    return State().Answers.Close;
}

void DropWholeFile(std::string_view place) noexcept { Record("DropWholeFile", 0, place); }

bool ReadWholeFile(std::string_view name, std::string& text) {
    Record("ReadWholeFile", 0, name);
    auto it = State().Answers.Contents.find(std::string(name));
    if (it == State().Answers.Contents.end()) return false;
    text = it->second;
    return true;
}

}  // namespace platform

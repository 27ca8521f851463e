/*
 * Turns the platform layer's results on final files into stops that name the file, the system's
 * reason and what stays readable. CheckFinalFile probes a place before the run computes; a
 * WholeFinalFile later gives a name beside that place, and Put moves the finished file in. After
 * HoldFinalFiles the files wait as a set until CommitFinalFiles or DiscardFinalFiles ends the
 * hold. The state of the hold lives in the platform layer, and FinalFileKept asks for it to choose
 * its wording.
 */
#include "foundation/FinalFiles.h"

#include "foundation/WriteFailure.h"
#include "platform/FileUnits.h"
#include "platform/HeldFiles.h"
#include "platform/PendingFiles.h"
#include "platform/Services.h"

#include <filesystem>
#include <system_error>

namespace tidra {

namespace {

// The error_code overload answers false instead of throwing when the file cannot be queried.
bool Exists(std::string_view file) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(platform::NativePath(file)), ec);
}

// While the final files are held, none of this run's takes its place.
constexpr std::string_view SetKept =
    "No final file of this run takes its place: the final files of the run before are all kept as they were; the "
    "result files of this run are whole.";

}  // namespace

void HoldFinalFiles() { platform::HoldWholeFiles(); }

void CommitFinalFiles() {
    platform::SetFailure failure;
    if (platform::CommitWholeFiles(&failure)) return;
    // Decided picks the text: once the set is decided, files not yet moved wait whole for a later
    // run; before that, the old files all stay.
    StopWriteFailure(failure.Action, platform::FullPathName(platform::NativePath(failure.File)), failure.Error,
                     failure.Decided ? "The final files of this run not yet in place are whole beside their places "
                                       "and take them when a run next uses their folder."
                                     : SetKept);
}

void DiscardFinalFiles() noexcept { platform::DiscardWholeFiles(); }

void CheckFinalFile(std::string_view file) {
    if (file.empty()) return;
    int error = 0;
    if (platform::CanTakePlace(file, nullptr, &error)) return;
    StopWriteFailure("write", platform::FullPathName(file), error,
                     Exists(file) ? "The run stops before it computes; the final file there is kept as it was."
                                  : "The run stops before it computes.");
}

std::string FinalFileKept(std::string_view file) {
    if (platform::HoldingWholeFiles()) return std::string(SetKept);
    return Exists(file) ? "The final file there before is kept as it was; the result files of this run are whole."
                        : "No final file is left there; the result files of this run are whole.";
}

void StopFinalFile(std::string_view file) {
    // A failure of another file says nothing of this one.
    platform::UnitFailure failure = platform::LastUnitFailure();
    if (failure.File != file) failure = {};
    const std::string action = failure.Action.empty() ? std::string("write") : failure.Action;
    StopWriteFailure(action, platform::FullPathName(file), failure.Error, FinalFileKept(file));
}

bool UnitWriteFailed(int unit) {
    if (platform::IsUnitConnected(unit)) return platform::UnitFailed(unit);
    // An empty Action is the record's sign that nothing failed.
    return !platform::UnitFailureOf(unit).Action.empty();
}

void StopUnitWriteFailure(int unit, std::string_view file, std::string_view kept) {
    // The unit's own failure: another file that failed after it says nothing of it.
    const platform::UnitFailure failure = platform::UnitFailureOf(unit);
    const bool known = !failure.Action.empty();
    StopWriteFailure(known ? failure.Action : "write", platform::FullPathName(file), known ? failure.Error : 0, kept);
}

// An empty name from WholeFileBeside means that no file can be written beside the place, and
// construction ends in StopFinalFile.
WholeFinalFile::WholeFinalFile(std::string_view place) : place_(place), written_(platform::WholeFileBeside(place)) {
    if (written_.empty()) StopFinalFile(place_);
}

WholeFinalFile::~WholeFinalFile() {
    if (!put_) platform::DropWholeFile(place_);
}

void WholeFinalFile::Put() {
    // Set before the attempt, so that the destructor does not drop the file after a move that
    // failed.
    put_ = true;
    if (!platform::PutWholeFileInPlace(place_)) StopFinalFile(place_);
}

}  // namespace tidra

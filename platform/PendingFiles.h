// Files a run makes anew while it may still stop before it computes: the
// result files of a run that is being built.
//
// While the model program holds new files (HoldNewFiles), a module that makes
// a result file anew gets from PendingPath a name beside it in the same folder
// and writes there; the file of the run before keeps its bytes. Once every
// module is built, CommitPendingFiles puts each new file in the place of the
// old one (a rename, so an open file goes on being written under its own
// name); a stop before that removes the new files and leaves the old ones as
// they were. Outside a hold (the program's editors, tests, a run already
// committed) PendingPath gives the path itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// From now on, files made anew are written beside their place until committed.
void HoldNewFiles();
// True between HoldNewFiles and CommitPendingFiles or DiscardPendingFiles.
bool HoldingNewFiles();

// The path to make the file at: during a hold, a name beside path in its
// folder, registered for the commit (the same one when asked again for the same
// path); else path itself. During a hold it also checks that the file can take
// the place of the old one: a file that is there and cannot be written, or a
// folder in which no file can be made, gives an empty path and the reason in
// *why (the system's text, as "Permission denied") and its number in *error.
// What a killed run left beside path goes first (RemoveLeftoversBeside).
std::string PendingPath(std::string_view path, std::string* why = nullptr, int* error = nullptr);

// Whether a file made anew can take the place of path: the file there (if
// any) can be written and the folder takes new files; else false and the
// system's reason in *why, its number in *error.
bool CanTakePlace(std::string_view path, std::string* why = nullptr, int* error = nullptr);

// The registered files, each its place as named by the caller and the path written.
struct PendingFile {
    std::string Place;
    std::string Written;
};
std::vector<PendingFile> PendingFiles();

// Puts every registered file in its place and ends the hold. A rename that
// fails is named in *failed (the place), *why and *error; it and the files
// after it stay registered (DiscardPendingFiles removes them). True when every
// file took its place.
bool CommitPendingFiles(std::string* failed = nullptr, std::string* why = nullptr, int* error = nullptr);
// Removes every registered file that was not committed and ends the hold; the
// old files keep their bytes.
void DiscardPendingFiles() noexcept;

}  // namespace platform

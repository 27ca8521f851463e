// Files made whole (FileStatus::ReplaceWhole, WholeFileBeside) held as one
// set: the final files of a run, which a child run continues from together.
//
// While files made whole are held (HoldWholeFiles), a file made whole stays
// beside its place as "<name>.tidra-part", written, synced and closed, and
// none takes its place until CommitWholeFiles puts them all there. A run that
// stops before (DiscardWholeFiles, or the end of the program) removes the
// parts, and the files there before are all kept as they were.
//
// The renames of a commit are not one step: a kill between two of them would
// leave a mix of two runs. So a commit first writes the list of the set, the
// places relative to the list's folder and the line "end", into each folder
// that holds a part, as "<first file of the set>.tidra-set", syncs it and its
// folder, and only then renames; it removes the lists when every part is in
// place. A list that ends with "end" is a set decided: its parts are whole
// and take their places. The first use of a folder by a later run (a file
// looked for, opened or made there, and at the start of a hold the current
// folder) completes every such list it finds there before anything is read:
// the parts still beside their places take them, the lists of the set go. A
// list without its "end" (a kill while it was written) was never decided: it
// goes, and its parts are left over. A list that a live commit holds (it keeps
// each list locked until it is removed) is not a leftover and is left alone,
// so a run beside another in a shared results folder takes none of its files.
//
// Files left over by a kill beside a file this run makes ("<name>.tidra-part",
// "<name>.tidra-new", "<name>.tidra-work") are removed the first time the run
// makes the file (RemoveLeftoversBeside); only these exact names beside a file
// of this run go, never a file of another run that writes in the folder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The endings of the names a file takes while it is written beside its place:
// a final file (".tidra-part"), a result file made during the construction
// (".tidra-new") and an HDF4 result with readable copies (".tidra-work").
inline constexpr std::string_view TemporaryEnds[] = {".tidra-part", ".tidra-new", ".tidra-work"};

// From now on, files made whole are held until committed (or discarded); the
// leftovers of the current folder are settled first.
void HoldWholeFiles();
// True between HoldWholeFiles and the end of a commit or a discard.
bool HoldingWholeFiles();

// A file made whole, written under `written` and on the disk: during a hold it
// is held for the commit and true is returned; else false (the caller puts it
// in place).
bool HoldWholeFile(std::string_view place, const std::string& written);
// A file made whole anew: a part held for place before is no longer held.
void ReleaseWholeFile(std::string_view place);

// What a commit that failed met: the file (a list or a place, as named), what
// failed ("write" for a list, "replace" for a rename), the system's error
// number and whether the set was decided (its lists written: the parts not yet
// in place take it when the folder is next used).
struct SetFailure {
    std::string File;
    std::string Action;
    int Error = 0;
    bool Decided = false;
};
// Puts every held file in its place and ends the hold; true when all are. A
// list that cannot be written removes every part (the old files stay).
bool CommitWholeFiles(SetFailure* failure = nullptr);
// Removes every held part and ends the hold; the files there before stay.
void DiscardWholeFiles() noexcept;

// Completes, the first time a folder is used, the sets a killed commit left
// in the folder of path (see above).
void SettleFolderOf(std::string_view path) noexcept;
// Removes what a killed run left beside path, the first time the run makes
// it (after its folder is settled).
void RemoveLeftoversBeside(std::string_view path) noexcept;

// Test hook: the next commit ends the process, as a kill would, after that
// many renames.
void EndCommitAfterRenames(int renames);

}  // namespace platform

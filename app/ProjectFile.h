// The project file: the keyword layout (written and read) and the older
// binary layout (read only, then written again in the keyword layout).
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

#include <string>

namespace tidra::app {

inline constexpr const char* SaveFailureText = "Cant save Project File. Please Verify the Path";
inline constexpr const char* OpenFailureText = "Cant open Project File. Please Verify the Path";
inline constexpr const char* CorruptFileText = "Cant open Project File. File is corrupt";

// The file as it is now (full path): there or not, its identity, size and time.
FileStamp StampOf(const std::string& fullPath);
// The project as the project file holds it, to tell whether it changed.
std::string ProjectImage(const ProjectRecord& project);
// The lock file beside a project file that says a program has it open: its
// name with ".lock" added ("Bay.tdp.lock").
std::string ProjectLockFileName(const std::string& projectFile);
// Takes the program's hold on the project file (full path) for the project:
// its lock file, taken as a model takes its folder's, released when the
// project is freed. The file held before (the project file before the Project
// File changed) stays held, as one of the project's earlier files, until the
// project is freed: it names the same simulations, and comes back when the
// Project File is set to it again. Holds of holder (the project open before)
// pass to the project when one of them is of the same file. False, with a
// message box that names the other program's process and says what is not
// done (what: "It is not opened"), when another program holds it; the holds
// stay as they were. A folder that gives no locks, or where the lock file
// cannot be made (no rights, a read-only folder), leaves the project without
// the hold (true): the reason is kept (HoldFailure), to be said once, and it
// is not tried again for that file.
bool HoldProjectFile(platform::HWND mainWindow, ProjectRecord& project, const std::string& full, const char* what,
                     ProjectRecord* holder = nullptr);
// What the project just opened lacks, said in warning boxes once: a folder
// this program cannot write in (the project cannot be saved there), the hold
// that cannot be taken and why, and the simulations whose folders are not in
// the project directory, with why they were looked for there.
void SayWhatTheOpenProjectLacks(platform::HWND mainWindow, ProjectRecord& project);

// Writes the open project to its ProjectFile in the keyword layout. First it
// takes the hold on the file (HoldProjectFile: held by another program, the
// file is not written) and checks that the file is as the program last read
// or wrote it (FileSeen): changed, removed, or there where the program read
// none, the user is asked (OK overwrites, or makes it again; Cancel writes
// nothing and gives false, without the save message). The file
// is written under a scratch name beside it and takes the project file's
// place only once every line was written and closed, so a failure leaves the
// former file as it was. On failure shows the save message, with the file and
// the system's reason, and returns false. A file written away from the
// project directory names it (PROJECT_DIRECTORY, the way from the file's
// folder), so that it finds its simulations when it is opened.
bool WriteProjectFile(platform::HWND mainWindow);
bool WriteProjectFile(platform::HWND mainWindow, ProjectRecord& project);
// Writes the run's block, then those of its sub-runs, then those of the runs
// that follow it, depth first.
void WriteRunBlocks(RunRecord* run, int unit);

// Results of ReadProjectFile.
inline constexpr int ProjectFileRead = 1;      // read into the project
inline constexpr int NotAKeywordProject = 0;   // cannot be opened, or no PROJECT_VERSION
inline constexpr int ProjectFileRefused = -1;  // corrupt: the message was shown

// Reads the keyword project file named by the open project's ProjectFile into
// it (a new, empty record). ProjectDirectory becomes the file's own folder,
// or the folder the file names (PROJECT_DIRECTORY) when that is there
// (NamedDirectoryMissing when not), which is made current.
int ReadProjectFile(platform::HWND mainWindow);
int ReadProjectFile(platform::HWND mainWindow, ProjectRecord& project);

// Reads a project file of the older binary layout into the open project (a
// new, empty record); 1 when read, 0 when it cannot be opened or is corrupt
// (the message was shown).
int ReadLegacyProject(platform::HWND mainWindow);
int ReadLegacyProject(platform::HWND mainWindow, ProjectRecord& project);

// The backup name of a converted project file: the file name's extension
// replaced by "old" (".old" appended to a name without one).
std::string LegacyBackupName(const std::string& projectFile);

// The defaults of the names that later versions added to a run, built from
// the run number: what a keyword project file lacking them and a converted
// binary project give the run.
void SetLaterModuleDefaults(RunRecord& run);

}  // namespace tidra::app

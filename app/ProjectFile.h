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

// Writes the open project to its ProjectFile in the keyword layout. The file
// is written under a scratch name beside it and takes the project file's
// place only once every line was written and closed, so a failure leaves the
// former file as it was. On failure shows the save message and returns false.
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
// which is made current.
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

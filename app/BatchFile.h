// The Select Runs command: the batch file and the model start.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

#include <string>

namespace tidra::app {

inline constexpr int IDC_BATCH_NAME = 1167;

// Writes the batch file and, once confirmed, starts it in a terminal window;
// with none, its transcript goes to the file BatchTranscriptName names, and a
// message box says so.
void SelectRunsCommand(platform::HWND mainWindow);
// The log file beside a batch file: its name with ".log" for its extension.
std::string BatchTranscriptName(const std::string& batchFile);
platform::INT_PTR SelectRunsDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
// Writes the block of each checked run (run, sub-runs, following runs) on the
// open project's BatchUnit.
void WriteBatchRun(SimulationRecord* simulation, RunRecord* run);

// A path as a batch line holds it: quoted when it holds a blank.
std::string BatchPath(const std::string& path);

}  // namespace tidra::app

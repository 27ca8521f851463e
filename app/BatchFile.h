// The Select Runs command: the batch file and the model start.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

#include <string>

namespace tidra::app {

inline constexpr int IDC_BATCH_NAME = 1167;

void SelectRunsCommand(platform::HWND mainWindow);
platform::INT_PTR SelectRunsDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
// Writes the block of each checked run (run, sub-runs, following runs) on the
// open project's BatchUnit.
void WriteBatchRun(SimulationRecord* simulation, RunRecord* run);

// A path as a batch line holds it: quoted when it holds a blank.
std::string BatchPath(const std::string& path);

}  // namespace tidra::app

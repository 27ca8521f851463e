// The Create Nomfichs command and the run's nomfich files; the check-box run
// tree that the Select Runs command shares.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

#include <functional>
#include <string>

namespace tidra::app {

inline constexpr int IDC_CHECK_RUN_TREE = 1086;

void CreateNomfichsCommand(platform::HWND mainWindow);
platform::INT_PTR CreateNomfichsDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);

// Inserts the run, its sub-runs and its following runs into a check-box tree.
void AddCheckedRunTree(RunRecord* run, platform::HWND tree, platform::HTREEITEM parent,
                       platform::HTREEITEM simulationItem);
// Fills a check-box tree with one root per simulation and its runs.
void FillCheckedRunTree(platform::HWND tree);
// Stores each run's tick (run, sub-runs, following runs).
void ReadRunChecks(RunRecord* run, platform::HWND tree);
// Whether a run of the list is ticked (Checked): the run, its sub-runs, the runs after it.
bool AnyRunTicked(const RunRecord* run);
// Said when Create... is pressed with no run ticked; the dialog stays open.
inline constexpr const char* NoNomfichTickedText =
    "No run is ticked: no file-name list is written.\nTick the runs whose file-name lists to write, or Cancel.";
// Writes the nomfich file of each checked run (run, sub-runs, following runs).
// A file that cannot be written is reported over owner and the next run follows.
void WriteNomfich(SimulationRecord* simulation, RunRecord* run, platform::HWND owner = nullptr);

// The place of a run's nomfich file, relative to the project directory.
std::string NomfichPath(const SimulationRecord& simulation, const RunRecord& run);

// Runs write (which writes the file path); a stop while it runs is reported
// with "Cant write file <path>" captioned "Error". True when it wrote.
bool WriteOrReport(platform::HWND owner, const std::string& path, const std::function<void()>& write);
// Opens path for writing from its start on a unit of UnitsManager, runs
// write with the unit and closes it; a failure to open, write or close stops
// with a text naming the file.
void WriteUnitFile(const std::string& path, const std::function<void(int unit)>& write);

}  // namespace tidra::app

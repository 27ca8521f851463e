// Deleting runs and simulations.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

#include <string>
#include <string_view>

namespace tidra::app {

// Delete: refuses first what a model or a batch runs now (as DeleteTreeItem
// does), then asks in DELETE_RUNS; on OK deletes the selected run or
// simulation and saves the project file. The run lock of the simulation's
// "exe" folder is held from the check to the end of the deletion, the
// questions included.
void DeleteCommand(platform::HWND mainWindow);
// The text of DELETE_RUNS that asks, and what it asks: the selected run by
// its name ("... delete the run Run_3 and ALL depending ones."), or the
// selected simulation ("... delete the simulation Bay and ALL its runs.").
inline constexpr int IDC_DELETE_QUESTION = 1190;
std::string DeleteQuestionText();
// OK ends the dialog with 1, Cancel (also Escape and the close box) with 2.
platform::INT_PTR DeleteRunsDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
// Removes the selected run with every run below it, or the selected
// simulation with all its runs, from the tree, the records and the disk. The
// tree items go first, while the records are still linked. Nothing is
// removed while a model runs one of those runs (the run lock of the
// simulation's "exe" folder is held and its copy of a nomfich file is theirs,
// or cannot be told apart): the user is told which. A window the program
// started over a file to be deleted is asked about first (OK closes it,
// Cancel deletes nothing). What the runs' folders in "res" keep is named in a
// message box. Other nodes: nothing. False when nothing was deleted, refused
// or cancelled.
bool DeleteTreeItem(platform::HWND mainWindow);

// Removes the run with every run below it (and, with following runs, every
// run after it in its list with everything below them), unlinks and frees
// their records and sets run to none; sub-runs go before their father. With
// delete files, each removed run's files are deleted: its data, result and
// final files in the simulation's "data" and "res" directories (the HDF5
// results beside the result files too), the model's time series in the run's
// folder in "res" (those of the names the model gives the series that the
// run's data files ask for: "<I>_<J>_<K>.srh" for a <BeginTimeSerie> block of
// its hydrodynamic file, ...) and the model's logs of the run in "exe"; the browser
// windows over them close first. The run's folder goes once nothing is left
// in it; anything else there (the user's files and folders, links) stays.
// None for run: nothing.
void DeleteRunFiles(SimulationRecord* simulation, RunRecord*& run, bool withFollowingRuns, bool deleteFiles);

// Whether the first bytes of a file are those of a time series the model
// writes: a first line "Time Serie Results File" (trailing blanks and a CR
// aside).
bool StartsAsModelSeries(std::string_view start);
// The value of the first line of a file-name list's text ("KEY : value") whose
// key is keyword, without its blanks; empty when no line has it.
std::string FileListValue(std::string_view text, std::string_view keyword);

}  // namespace tidra::app

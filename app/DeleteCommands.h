// Deleting runs and simulations.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

namespace tidra::app {

void DeleteCommand(platform::HWND mainWindow);

// Removes the run with every run below it (and, with following runs, every
// run after it in its list with everything below them), unlinks and frees
// their records and sets run to none; sub-runs go before their father. With
// delete files, each removed run's data, result and final files are deleted
// from the simulation's "data" and "res" directories. None for run: nothing.
void DeleteRunFiles(SimulationRecord* simulation, RunRecord*& run, bool withFollowingRuns, bool deleteFiles);

}  // namespace tidra::app

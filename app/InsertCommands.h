// Inserting simulations and runs.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

namespace tidra::app {

void InsertSimulation(platform::HWND mainWindow);
void InsertRun(platform::HWND mainWindow);

// Gives a new run numbered n the data, result and final file names of every module.
void SetRunFileNames(RunRecord& run, int n);

// Writes the turbulence closure's parameter file (its namelist groups) with
// every parameter at its default.
void WriteClosureParameters(int unit);

}  // namespace tidra::app

// Inserting simulations and runs.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

namespace tidra::app {

// The SIMULATION dialog, then the project file written. OK reads the
// bathymetry given with the grid reader: a file it does not read as one is
// refused with the reader's reason, and the dialog stays open on the field.
// (No bathymetry given is taken: the editors then say that they cannot check
// a cell against the grid.) The dialog procedure is that of Item Properties
// on a simulation as well, which holds its bathymetry to the same check.
void InsertSimulation(platform::HWND mainWindow);
platform::INT_PTR InsertSimulationDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam);
void InsertRun(platform::HWND mainWindow);

// Gives a new run numbered n the data, result and final file names of every module.
void SetRunFileNames(RunRecord& run, int n);

// Writes the turbulence closure's parameter file (its namelist groups) with
// every parameter at its default.
void WriteClosureParameters(int unit);

}  // namespace tidra::app

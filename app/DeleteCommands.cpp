#include "app/DeleteCommands.h"

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "foundation/Text.h"
#include "platform/Services.h"

#include <string>

namespace tidra::app {

namespace {

// A name that stays inside its directory: no separator, drive or parent part.
bool IsBareName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." &&
           name.find("..") == std::string::npos;
}

void DeleteRunFile(const std::string& simulation, const char* directory, const std::string& name) {
    std::string file = Trim(name);
    if (file.empty() || !IsBareName(simulation) || !IsBareName(file)) return;
    platform::DeleteFile((simulation + directory + file).c_str());
}

// The run's files: data files of the 18 slots and the closure parameter
// file, result files of 12 slots and the turbulence result file, then the 8
// final files and the closure's final file.
void DeleteFilesOfRun(const SimulationRecord& simulation, const RunRecord& run) {
    const std::string name = Trim(simulation.SIMULATION_NAME);
    for (const auto& slot : run.Slots) DeleteRunFile(name, "\\data\\", slot.DataFile);
    DeleteRunFile(name, "\\data\\", ClosureParameterFile(run));
    for (ModuleSlot s : {HYDRODYNAMIC, BOTTOM, SURFACE, WATERPROPERTIES, LAGRANGIAN, WATERQUALITY, ASSIMILATION, SOIL,
                         SEDIMENTPROPERTIES, CONSOLIDATION, TURBINE, SEDIMENTQUALITY})
        DeleteRunFile(name, "\\res\\", run.Slots[s].TransientFile);
    DeleteRunFile(name, "\\res\\", TurbulenceResultFile(run));
    for (const auto& file : run.FinalFiles) DeleteRunFile(name, "\\res\\", file);
    DeleteRunFile(name, "\\res\\", FinalTurbulenceFile(run));
}

}  // namespace

void DeleteRunFiles(SimulationRecord* simulation, RunRecord*& run, bool withFollowingRuns, bool deleteFiles) {
    // The caller's reference may be one of the links changed below (the
    // simulation's first run, a father's first sub-run): work on a copy.
    RunRecord* self = run;
    if (!self) return;
    RunRecord* firstChild = self->FirstChild;
    RunRecord* next = self->NextSibling;
    RunRecord* father = self->Father;
    RunRecord* previous = self->PreviousSibling;
    if (firstChild) DeleteRunFiles(simulation, firstChild, true, deleteFiles);
    if (withFollowingRuns && next) DeleteRunFiles(simulation, next, true, deleteFiles);
    if (deleteFiles) DeleteFilesOfRun(*simulation, *self);
    if (simulation->FirstRun == self) simulation->FirstRun = next;
    if (previous && next) {
        previous->NextSibling = next;
        next->PreviousSibling = previous;
    } else if (previous) {
        previous->NextSibling = nullptr;
    } else if (next) {
        next->PreviousSibling = nullptr;
    }
    if (father && father->FirstChild == self) father->FirstChild = next;
    delete self;
    // A reference that was one of the links now names what follows; any
    // other becomes none.
    if (run == self) run = nullptr;
}

void DeleteCommand(HWND mainWindow) {
    if (DialogBoxParam(Instance, "DELETE_RUNS", mainWindow, DeleteRunsDlgProc, 0) != 1) return;
    DeleteTreeItem(mainWindow);
    WriteProjectFile(mainWindow);
}

INT_PTR DeleteRunsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
    return TRUE;
}

void DeleteTreeItem(HWND) {
    if (!CurrentProject) return;
    if (SelectedItemType == NODE_RUN) {
        RunRecord* run = nullptr;
        SimulationRecord* simulation = nullptr;
        if (!FindSelectedRun(run, simulation) || !run || !simulation) return;
        RemoveTreeItem(TreeView, run->TreeItem);
        DeleteRunFiles(simulation, run, false, true);
    } else if (SelectedItemType == NODE_SIMULATION) {
        SimulationRecord* previous = nullptr;
        SimulationRecord* simulation = CurrentProject->FirstSimulation;
        while (simulation && simulation->TreeItem != SelectedTreeItem) {
            previous = simulation;
            simulation = simulation->NextSimulation;
        }
        if (!simulation) return;
        RemoveTreeItem(TreeView, simulation->TreeItem);
        if (simulation->FirstRun) {
            RunRecord* first = simulation->FirstRun;
            DeleteRunFiles(simulation, first, true, true);
        }
        if (previous)
            previous->NextSimulation = simulation->NextSimulation;
        else
            CurrentProject->FirstSimulation = simulation->NextSimulation;
        delete simulation;
    }
}

}  // namespace tidra::app

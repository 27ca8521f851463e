// Properties: the editor that belongs to the selected node of the project tree.
#include "app/ItemProperties.h"

#include "app/InsertCommands.h"
#include "app/MainWindow.h"
#include "app/ProjectDialogs.h"
#include "app/ProjectViews.h"
#include "editors/Depthkit.h"
#include "editors/ModelOptions.h"
#include "foundation/Text.h"

namespace tidra::app {

namespace {

// EditMode holds exactly while the command runs, also when a stop ends it.
struct EditModeScope {
    // The flag is set and cleared outright, with no earlier value restored, so a scope opened
    // inside another would clear it for the outer one too.
    EditModeScope() { EditMode = true; }
    ~EditModeScope() { EditMode = false; }
    EditModeScope(const EditModeScope&) = delete;
    EditModeScope& operator=(const EditModeScope&) = delete;
};

// The editor works on the run's model and hydrodynamic files and gets RUN_NAME itself, so the tree
// label is read back from the record after it returns. Without a selected run and its simulation
// nothing opens.
void RunProperties(HWND& mainWindow) {
    RunRecord* run = nullptr;
    SimulationRecord* simulation = nullptr;
    if (!FindSelectedRun(run, simulation) || !run || !simulation) return;
    int ok = 0;
    ModelEditor::ModelDialog(Instance, mainWindow, RunDataFilePath(*simulation, *run, MODEL), run->RUN_NAME, ok,
                             RunDataFilePath(*simulation, *run, HYDRODYNAMIC));
    SetTreeItemText(TreeView, SelectedTreeItem, TrimRight(run->RUN_NAME).c_str());
    FillOptionList();
}

// The simulation is found by comparing tree handles along the linked list, since the selection
// holds just a handle. With no project or no match it does nothing.
void BathymetryProperties(HWND& mainWindow) {
    if (!CurrentProject) return;
    for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation) {
        if (s->BathymetryItem != SelectedTreeItem) continue;
        Depthkit::WorkOverBathymetry(mainWindow, s->BATHYMETRY, s->POINT_BOXES);
        return;
    }
}

}  // namespace

// SelectedItemType decides which editor opens, and a type without a case does nothing. The scope
// comes first so that EditMode is already true when a dialog procedure starts.
void ShowItemProperties(HWND& mainWindow) {
    EditModeScope editing;
    switch (SelectedItemType) {
        case NODE_PROJECT: DialogBoxParam(Instance, "PROJECT", mainWindow, ProjectDlgProc, 0); break;
        case NODE_SIMULATION:
            // OK checks the bathymetry given as Insert Simulation does.
            DialogBoxParam(Instance, "SIMULATION", mainWindow, InsertSimulationDlgProc, 0);
            break;
        case NODE_RUN: RunProperties(mainWindow); break;
        case NODE_BATHYMETRY: BathymetryProperties(mainWindow); break;
        case NODE_EXECUTABLE: MessageBox(mainWindow, "To do", "...", MB_OK); break;
        default: break;
    }
}

}  // namespace tidra::app

/*
 * Lets the user tick runs in a check-box tree and writes, for each ticked run, a text file of
 * keyword lines naming the run's input, initial, final and result files. The command sets the
 * current directory and opens the dialog, whose procedure fills the tree, reads the ticks back and
 * starts the writing. The run records carry the state between these steps: filling stores each
 * run's tree item in CheckItem, reading turns that item's tick into Checked, and writing looks at
 * Checked alone. The steps therefore have to run in that order, on the same tree.
 */
#include "app/NomfichFiles.h"

#include "app/MainWindow.h"
#include "app/ProjectDialogs.h"
#include "app/ProjectViews.h"
#include "editors/DataFileWriting.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

namespace tidra::app {

using namespace platform;
using ModuleEnterData::WriteDataLineString;

namespace {

std::string Trimmed(const std::string& text) { return TrimRight(text); }

// Trailing blanks are cut from each stored name before it is joined, or they would end up inside
// the path. The "..\" paths resolve from a folder directly below the simulation's own, such as its
// data folder; the bathymetry and tidal files get full paths instead.
void WriteKeys(int unit, const SimulationRecord& simulation, const RunRecord& run) {
    // A DataFile of "a.dat" gives "..\data\a.dat"; an empty one still gives a line, holding just
    // "..\data\".
    const auto data = [&](ModuleSlot slot) { return "..\\data\\" + Trimmed(run.Slots[slot].DataFile); };
    const auto res = [](const std::string& name) { return "..\\res\\" + Trimmed(name); };
    const std::string n = RunNumberText(run.RUN_ID);

    WriteDataLineString(unit, "IN_BATIM", FullPathName(Trimmed(simulation.BATHYMETRY)));
    WriteDataLineString(unit, "IN_TIDES", FullPathName(Trimmed(simulation.TIDAL_FILE)));
    const std::pair<const char*, ModuleSlot> dataKeys[] = {
        {"IN_MODEL", MODEL},          {"IN_DAD3D", HYDRODYNAMIC}, {"IN_HYDRO_FILE", HYDRODYNAMICFILE},
        {"DOMAIN", GEOMETRY},         {"DISCHARG", DISCHARGES},   {"IN_TURB", TURBULENCE},
        {"BOT_DAT", BOTTOM},          {"SURF_DAT", SURFACE},      {"DISPQUAL", WATERPROPERTIES},
        {"PARTIC_DATA", LAGRANGIAN},  {"WQDATA", WATERQUALITY},   {"ASSIMILA_DAT", ASSIMILATION},
        {"SOIL_DATA", SOIL},          {"SED_DAT", SEDIMENTPROPERTIES}, {"CON_DAT", CONSOLIDATION},
        {"TURBINE_DATA", TURBINE},    {"SQ_DATA", SEDIMENTQUALITY}};
    // Each slot's key is written without looking at its Active flag, so a module that is switched
    // off keeps its line.
    for (const auto& [key, slot] : dataKeys) WriteDataLineString(unit, key, data(slot));
    // The turbulence closure's files: read only by a run whose turbulence
    // data file chooses the closure.
    WriteDataLineString(unit, "TURB_GOTM", "..\\data\\" + ClosureParameterFile(run));
    WriteDataLineString(unit, "ROOT", "..\\res\\");
    WriteDataLineString(unit, "ROOT_SRT", "..\\res\\Run" + n + "\\");

    // The same folder as ROOT_SRT, but named from the project directory, which has to be the
    // current one here. The result is not tested, so the remaining keys are written whether or not
    // the folder was made.
    CreateDirectory((Trimmed(simulation.SIMULATION_NAME) + "\\res\\Run" + n).c_str(), nullptr);

    RunRecord* father = nullptr;
    // A run that continues another starts from that run's final files: its IN_CNDI names the file
    // that the father's own list gives as OUT_FIN. The search begins at this simulation's first
    // run; when no father is found, the initial-state keys, TURB_INI included, are left out
    // altogether.
    if (FindRunById(simulation.FirstRun, father, run.FATHER_RUN_ID)) {
        const std::pair<const char*, FinalFile> initial[] = {
            {"IN_CNDI", FINAL_HYDRODYNAMIC}, {"BOT_INI", FINAL_BOTTOM},       {"EUL_INI", FINAL_WATERPROPERTY},
            {"PARTIC_INI", FINAL_LAGRANGIAN}, {"INI_SOIL", FINAL_SOIL},       {"SED_INI", FINAL_SEDIMENTPROPERTIES},
            {"CON_INI", FINAL_CONSOLIDATION}, {"TURBINE_INI", FINAL_TURBINE}};
        for (const auto& [key, file] : initial) WriteDataLineString(unit, key, res(father->FinalFiles[file]));
        WriteDataLineString(unit, "TURB_INI", res(FinalTurbulenceFile(*father)));
    }
    const std::pair<const char*, FinalFile> finals[] = {
        {"OUT_FIN", FINAL_HYDRODYNAMIC},  {"EUL_FIN", FINAL_WATERPROPERTY},  {"BOT_FIN", FINAL_BOTTOM},
        {"PARTIC_FIN", FINAL_LAGRANGIAN}, {"OUT_CONT_SOIL", FINAL_SOIL},     {"SED_FIN", FINAL_SEDIMENTPROPERTIES},
        {"CON_FIN", FINAL_CONSOLIDATION}, {"TURBINE_FIN", FINAL_TURBINE}};
    for (const auto& [key, file] : finals) WriteDataLineString(unit, key, res(run.FinalFiles[file]));
    WriteDataLineString(unit, "TURB_FIN", res(FinalTurbulenceFile(run)));
    const std::pair<const char*, ModuleSlot> results[] = {
        {"SURF_HDF", SURFACE},     {"OUT_DESF", HYDRODYNAMIC},      {"BOT_HDF", BOTTOM},
        {"EUL_HDF", WATERPROPERTIES}, {"PARTIC_HDF", LAGRANGIAN},   {"ASSIMILA_HDF", ASSIMILATION},
        {"OUT_SOIL", SOIL},        {"SED_HDF", SEDIMENTPROPERTIES}, {"CON_HDF", CONSOLIDATION},
        {"TURBINE_HDF", TURBINE}};
    for (const auto& [key, slot] : results) WriteDataLineString(unit, key, res(run.Slots[slot].TransientFile));
    WriteDataLineString(unit, "TURB_HDF", res(TurbulenceResultFile(run)));
}

void StartCheckTreeDialog(HWND dialog) {
    CenterWindow(dialog, GetParent(dialog));
    HWND tree = GetDlgItem(dialog, IDC_CHECK_RUN_TREE);
    InitTreeImageList(Instance, tree);
    FillCheckedRunTree(tree);
}

}  // namespace

std::string NomfichPath(const SimulationRecord& simulation, const RunRecord& run) {
    return Trimmed(simulation.SIMULATION_NAME) + "\\data\\" + Trimmed(run.Slots[NOMFICH].DataFile);
}

void WriteUnitFile(const std::string& path, const std::function<void(int unit)>& write) {
    ModuleDialogTools::WriteDataFile(path, write);
}

// Only a StopError is turned into the message and false; any other exception passes on to the
// caller.
bool WriteOrReport(HWND owner, const std::string& path, const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const StopError&) {
        MessageBox(owner, ("Cant write file " + path).c_str(), "Error", MB_OK | MB_ICONERROR);
        return false;
    }
}

// Siblings are taken by the loop and sub-runs by recursion, so the depth of calls follows the
// nesting of runs, not their number. A run's CheckItem must be set before its children are added,
// since they hang under it.
void AddCheckedRunTree(RunRecord* run, HWND tree, HTREEITEM parent, HTREEITEM simulationItem) {
    for (; run; run = run->NextSibling) {
        run->CheckItem = AddTreeItem(tree, Trimmed(run->RUN_NAME).c_str(), NODE_RUN, parent);
        // Sent after the insertion because a tree item without children cannot be expanded.
        SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
        if (run->FirstChild) AddCheckedRunTree(run->FirstChild, tree, run->CheckItem, simulationItem);
        // The next sibling's parent is worked out from the run just added. With runs 2 and 3 under
        // run 1, run 3 goes under run 1's CheckItem; a run without a father goes under the
        // simulation's item.
        parent = run->Father ? run->Father->CheckItem : simulationItem;
    }
}

void FillCheckedRunTree(HWND tree) {
    if (!CurrentProject) return;
    for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation) {
        HTREEITEM item = AddTreeItem(tree, Trimmed(s->SIMULATION_NAME).c_str(), NODE_SIMULATION, nullptr);
        if (s->FirstRun) AddCheckedRunTree(s->FirstRun, tree, item, item);
    }
}

// Relies on the CheckItem handles of the tree passed in; filling another tree replaces them. An
// empty list is accepted and changes nothing.
void ReadRunChecks(RunRecord* run, HWND tree) {
    for (; run; run = run->NextSibling) {
        run->Checked = IsTreeItemChecked(tree, run->CheckItem) ? 1 : 0;
        if (run->FirstChild) ReadRunChecks(run->FirstChild, tree);
    }
}

bool AnyRunTicked(const RunRecord* run) {
    for (; run; run = run->NextSibling)
        if (run->Checked == 1 || AnyRunTicked(run->FirstChild)) return true;
    return false;
}

// Sub-runs are visited even when their father is not ticked, so a child can be written alone.
void WriteNomfich(SimulationRecord* simulation, RunRecord* run, HWND owner) {
    for (; run; run = run->NextSibling) {
        if (run->Checked == 1) {
            const std::string path = NomfichPath(*simulation, *run);
            WriteOrReport(owner, path, [&] { WriteUnitFile(path, [&](int unit) { WriteKeys(unit, *simulation, *run); }); });
        }
        if (run->FirstChild) WriteNomfich(simulation, run->FirstChild, owner);
    }
}

INT_PTR CreateNomfichsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        StartCheckTreeDialog(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK: {
            HWND tree = GetDlgItem(dialog, IDC_CHECK_RUN_TREE);
            SimulationRecord* first = CurrentProject ? CurrentProject->FirstSimulation : nullptr;
            bool ticked = false;
            for (SimulationRecord* s = first; s; s = s->NextSimulation) {
                // Kept apart from the test below, which stops looking once a tick is found: the
                // ticks of every simulation must be read, or later ones would be written by the
                // Checked values of an earlier dialog.
                ReadRunChecks(s->FirstRun, tree);
                ticked = ticked || AnyRunTicked(s->FirstRun);
            }
            // With no run ticked the dialog would close having written nothing.
            if (!ticked) {
                MessageBox(dialog, NoNomfichTickedText, "Information", MB_OK | MB_ICONINFORMATION);
                return TRUE;
            }
            for (SimulationRecord* s = first; s; s = s->NextSimulation)
                if (s->FirstRun) WriteNomfich(s, s->FirstRun, dialog);
            // The dialog ends with 1 even if some files failed, as each failure has already been
            // reported; 1 makes the command refresh the option list, while Cancel's 0 does not.
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

void CreateNomfichsCommand(HWND mainWindow) {
    if (!CurrentProject) return;
    // NomfichPath and the run's result folder are relative to the project directory, so this must
    // come before the dialog can write.
    SetCurrentDirectory(Trimmed(CurrentProject->ProjectDirectory).c_str());
    // The option list's FileNames row shows the written file at once.
    if (DialogBoxParam(Instance, "CREATE_NOMFICHS", mainWindow, CreateNomfichsDlgProc, 0) == 1) FillOptionList();
}

}  // namespace tidra::app

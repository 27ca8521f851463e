/*
 * Adds a simulation or a run to the open project: a dialog asks the user, then the project file is
 * saved. For a run, the number gives the file names, the model file is copied and handed to the
 * dialog, and after OK the run counter rises, the other data files are prepared, and the record is
 * linked and shown in the tree. The copies come from the selected run, which becomes the father,
 * or else from the simulation's first run; a simulation without runs gets default files. The tree
 * selection and the current project are shared program state that steers all this.
 */
#include "app/InsertCommands.h"

#include "app/MainWindow.h"
#include "app/NomfichFiles.h"
#include "app/ProjectDialogs.h"
#include "app/ProjectFile.h"
#include "app/ProjectViews.h"
#include "editors/ContinuationSwitches.h"
#include "editors/DischargesEditor.h"
#include "editors/HydrodynamicFile.h"
#include "editors/ModelOptions.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <memory>
#include <utility>
#include <vector>

namespace tidra::app {

namespace {

// With prefix "Model_", number text "3" and extension ".dat" the name is "Model_3.dat", brought to
// the fixed length of record texts. Code that builds a path from a stored name therefore passes it
// through TrimRight first.
std::string Name(const char* prefix, const std::string& n, const char* extension) {
    return CutPad(std::string(prefix) + n + extension, RecordTextLength);
}

}  // namespace

// Sets names only; no file is created or touched here. The pattern of the MODEL slot must stay the
// same as the model path that InsertRun builds by hand, since the model file is written under that
// path before the record takes its place in the project.
void SetRunFileNames(RunRecord& run, int number) {
    const std::string n = RunNumberText(number);
    struct Row {
        ModuleSlot Slot;
        const char* Data;
        const char* Transient;  // none: not set
    };
    static constexpr Row rows[] = {
        {NOMFICH, "Nomfich_", nullptr},
        {MODEL, "Model_", nullptr},
        {HYDRODYNAMIC, "Hydrodynamic_", "TransientHydrodynamics_"},
        {HYDRODYNAMICFILE, "HydrodynamicFile_", nullptr},
        {GEOMETRY, "Geometry_", nullptr},
        {BOTTOM, "Bottom_", "TransientBottom_"},
        {SURFACE, "Surface_", "TransientSurface_"},
        {WATERPROPERTIES, "WaterProperties_", "TransientWaterProperties_"},
        {TURBULENCE, "Turbulence_", nullptr},
        {DISCHARGES, "Discharges_", nullptr},
        {LAGRANGIAN, "Lagrangian_", "TransientParticle_"},
        {WATERQUALITY, "WaterQuality_", nullptr},
        {ASSIMILATION, "Assimilation_", "TransientAssimilation_"},
        {SOIL, "Soil_", "TransientSoil_"},
        {SEDIMENTPROPERTIES, "SedimentProperties_", "TransientSedimentProperties_"},
        {CONSOLIDATION, "Consolidation_", "TransientConsolidation_"},
        {TURBINE, "Turbine_", "TransientTurbine_"},
        {SEDIMENTQUALITY, "SedimentQuality_", nullptr},
    };
    for (const Row& row : rows) {
        run.Slots[row.Slot].DataFile = Name(row.Data, n, ".dat");
        // Slots without a transient prefix keep whatever TransientFile the record already holds.
        if (row.Transient) run.Slots[row.Slot].TransientFile = Name(row.Transient, n, ".hdf");
    }
    const std::pair<FinalFile, std::pair<const char*, const char*>> finals[] = {
        {FINAL_HYDRODYNAMIC, {"FinalHydrodynamic_", ".hyf"}},
        {FINAL_WATERPROPERTY, {"FinalWaterProperty_", ".hdf"}},
        {FINAL_BOTTOM, {"FinalBottom_", ".hdf"}},
        {FINAL_LAGRANGIAN, {"FinalLagrangian_", ".ptf"}},
        {FINAL_SOIL, {"FinalSoil", ".sof"}},
        {FINAL_SEDIMENTPROPERTIES, {"FinalSedimentProperties", ".spf"}},
        {FINAL_CONSOLIDATION, {"FinalConsolidation", ".cof"}},
        {FINAL_TURBINE, {"FinalTurbine", ".tuf"}},
    };
    for (const auto& [file, name] : finals) run.FinalFiles[file] = Name(name.first, n, name.second);
}

platform::INT_PTR InsertSimulationDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam) {
    // OK is held back here until the bathymetry can be read. Other messages, and an OK with an
    // empty bathymetry field, go straight on to SimulationDlgProc, which does the real work of the
    // dialog.
    if (message == platform::WM_COMMAND && platform::LOWORD(wParam) == IDC_DIALOG_OK) {
        const std::string bathymetry = TrimRight(DialogItemText(dialog, IDC_BATHYMETRY));
        if (!bathymetry.empty()) {
            // The file as the dialog names it; the reader's logs go with the
            // program's, into the project's folder (not the bathymetry's, where
            // the file dialog leaves the current directory). The reader's stop
            // ends this check only; what it held is released.
            const std::string file = platform::FullPathName(bathymetry);
            // The path was made full before the directory changes; a relative name resolved after
            // it would be looked for in the project's folder. The old directory is put back on
            // leaving this block, so SimulationDlgProc runs with the directory the dialog had.
            const std::string here = platform::CurrentDirectory();
            if (CurrentProject) platform::SetCurrentDirectory(TrimRight(CurrentProject->ProjectDirectory).c_str());
            ScopeExit back([&] { platform::SetCurrentDirectory(here.c_str()); });
            const std::string failure = DischargesEditor::BathymetryReadFailure(file);
            if (!failure.empty()) {
                // The reader's text may be long: the box keeps to the screen.
                const std::string text = BoxText("The bathymetry is refused: " + failure + ".");
                platform::MessageBox(dialog, text.c_str(), "Bathymetry", platform::MB_OK | platform::MB_ICONEXCLAMATION);
                platform::SetFocus(platform::GetDlgItem(dialog, IDC_BATHYMETRY));
                // The message counts as handled and SimulationDlgProc never sees this OK, so the
                // dialog stays open with the focus on the field to correct.
                return TRUE;
            }
        }
    }
    return SimulationDlgProc(dialog, message, wParam, lParam);
}

void InsertSimulation(platform::HWND mainWindow) {
    // The same dialog procedure serves under both values of this shared flag, so it is set before
    // the dialog opens.
    EditMode = false;
    platform::DialogBoxParam(Instance, "SIMULATION", mainWindow, InsertSimulationDlgProc, 0);
    WriteProjectFile(mainWindow);
}

namespace {

// The default data files of a simulation's first run, each only when missing.
void WriteDefaultDataFiles(platform::HWND owner, const std::string& dataDirectory, const RunRecord& run) {
    struct Line {
        const char* Keyword;
        float Value;
        const char* Format;
    };
    struct DefaultFile {
        ModuleSlot Slot;
        std::vector<Line> Lines;
    };
    // Read as Fortran formats, f8.4 gives eight columns with four decimals: 100.0 just fits as
    // "100.0000", while 1027.0 would need nine, so the density has f8.2 ("1027.00"). A new default
    // has to fit its format in the same way.
    const DefaultFile files[] = {
        {TURBULENCE, {{"VISCOSITY_V", 0.001f, "(f8.4)"}, {"VISCOSITY_H", 100.0f, "(f8.4)"}}},
        {BOTTOM, {{"RUGOSITY", 0.0025f, "(f8.4)"}}},
        {SURFACE, {{"ATM_PRESSURE", 1.0f, "(f8.4)"}}},
        {WATERPROPERTIES, {{"REFERENCE_DENSITY", 1027.0f, "(f8.2)"}}},
    };
    for (const DefaultFile& file : files) {
        const std::string path = dataDirectory + TrimRight(run.Slots[file.Slot].DataFile);
        if (platform::FileExists(path)) continue;
        WriteOrReport(owner, path, [&] {
            WriteUnitFile(path, [&](int unit) {
                for (const Line& line : file.Lines)
                    ModuleEnterData::WriteDataLineReal(unit, line.Keyword, line.Value, line.Format);
            });
        });
    }
}

// Copies the source run's data files to the new run's.
void CopySourceDataFiles(const std::string& dataDirectory, const RunRecord& source, const RunRecord& run,
                         bool child) {
    // The data directory already ends in a backslash, so the trimmed file name can follow it
    // directly.
    const auto path = [&](const RunRecord& r, ModuleSlot slot) { return dataDirectory + TrimRight(r.Slots[slot].DataFile); };
    try {
        // The hydrodynamic file has its own copy routine, which is told whether the new run is a
        // child (1) or not (0). A stop in it is shown to the user and the remaining files are
        // still copied.
        HydrodynamicEditor::CopyHydrodynamicDataFile(path(source, HYDRODYNAMIC), path(run, HYDRODYNAMIC), child ? 1 : 0,
                                                     MainWindow);
    } catch (const StopError& stop) {
        ShowStop(stop);
    }
    // HYDRODYNAMIC is left out because it was copied above, and MODEL because InsertRun copied it
    // before the dialog; copying it again here would overwrite what the user entered. FALSE lets a
    // copy replace a file of the same name. The result is not looked at, so a data file the source
    // lacks is passed over.
    for (ModuleSlot slot : {DISCHARGES, HYDRODYNAMICFILE, GEOMETRY, WATERPROPERTIES, TURBULENCE, BOTTOM, SURFACE,
                            LAGRANGIAN, WATERQUALITY, ASSIMILATION, SOIL, SEDIMENTPROPERTIES, CONSOLIDATION, TURBINE,
                            SEDIMENTQUALITY}) {
        platform::CopyFile(path(source, slot).c_str(), path(run, slot).c_str(), FALSE);
    }
    if (!child) return;
    // A child continues every module that its father leaves a final file of,
    // as its hydrodynamics do. (The model program runs no soil, sediment,
    // consolidation or turbine module, so a father leaves no final file of
    // theirs: their data files stay as copied.)
    const std::pair<ModuleSlot, void (*)(const std::string&)> continued[] = {
        {WATERPROPERTIES, ContinuationSwitches::SwitchOnWaterPropertiesContinuation},
        {TURBULENCE, ContinuationSwitches::SwitchOnTurbulenceContinuation},
        {LAGRANGIAN, ContinuationSwitches::SwitchOnParticleContinuation},
        {BOTTOM, ContinuationSwitches::SwitchOnBottomContinuation},
    };
    // These work on the new run's files, so they must come after the copy loop, which would
    // otherwise put the father's file back over them. Each has its own try: a stop in one module
    // is shown and the next is still switched.
    for (const auto& [slot, switchOn] : continued) {
        try {
            switchOn(path(run, slot));
        } catch (const StopError& stop) {
            ShowStop(stop);
        }
    }
}

// A run's closure parameter file: a copy of its source run's when that run
// has one, else, when missing, the parameters at their defaults.
void PrepareClosureParameters(platform::HWND owner, const std::string& dataDirectory, const RunRecord* source,
                              const RunRecord& run) {
    const std::string path = dataDirectory + ClosureParameterFile(run);
    if (source) {
        const std::string from = dataDirectory + ClosureParameterFile(*source);
        // When the source has no such file, or the copy fails, control falls through: a file
        // already at the new run's path is kept, and defaults are written only if there is none.
        if (platform::FileExists(from) && platform::CopyFile(from.c_str(), path.c_str(), FALSE)) return;
    }
    if (platform::FileExists(path)) return;
    WriteOrReport(owner, path, [&] { WriteUnitFile(path, WriteClosureParameters); });
}

}  // namespace

// Writes Fortran namelist groups: a line with "&" and the group name, one "key = value" line per
// item, and a closing "/". The values are held as text, so they reach the file exactly as spelled
// here, such as "5.0E-4" or ".true.".
void WriteClosureParameters(int unit) {
    struct Group {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Items;
    };
    const Group groups[] = {
        {"turbulence",
         {{"TURB_METHOD", "2"}, {"TKE_METHOD", "2"}, {"LEN_SCALE_METHOD", "8"}, {"STAB_METHOD", "3"},
          {"CRAIG_BANNER", ".false."}, {"LENGTH_LIM", ".true."}, {"CONST_NUM", "5.0E-4"}, {"CONST_NUH", "5.0E-4"},
          {"K_MIN", "3.0E-6"}, {"L_MIN", "0.01"}, {"EPS_MIN", "5.0E-10"}}},
        {"turb_parameters",
         {{"KAPPA", "0.4"}, {"PRANDTL0", "0.714"}, {"CM0", "0.527"}, {"CM_CRAIG", "0.73"}, {"CW", "100.0"},
          {"GALP", "0.53"}}},
        {"keps",
         {{"CE1", "1.44"}, {"CE2", "1.92"}, {"CE3MINUS", "-0.629"}, {"CE3PLUS", "1.0"}, {"SIG_K", "1.0"},
          {"FLUX_BDY", ".false."}}},
        {"my", {{"SL", "0.2"}, {"E1", "1.8"}, {"E2", "1.33"}, {"E3", "1.8"}, {"MY_LENGTH", "1"}}},
        {"stabfunc",
         {{"A1", "0.92"}, {"A2", "0.74"}, {"B1", "16.6"}, {"B2", "10.1"}, {"C2", "0.7"}, {"C3", "0.2"},
          {"QESMOOTH", ".true."}, {"QEGHMAX", "0.0233"}, {"QEGHMIN", "-0.28"}, {"QEGHCRIT", "0.02"}}},
        {"iw",
         {{"IW_MODEL", "0"}, {"ALPHA", "0.0"}, {"KLIMIW", "1.0E-6"}, {"RICH_CR", "0.7"}, {"NUMIW", "1.0E-4"},
          {"NUHIW", "5.0E-5"}, {"NUMSHEAR", "5.0E-3"}}},
    };
    for (const Group& group : groups) {
        ModuleEnterData::WriteTextLine(unit, std::string("&") + group.Name);
        for (std::size_t i = 0; i < group.Items.size(); ++i) {
            const auto& [key, value] = group.Items[i];
            // A comma follows each item but the last of its group: in "my", "SL = 0.2," has one
            // and "MY_LENGTH = 1", directly before the "/", has none.
            const char* separator = i + 1 < group.Items.size() ? "," : "";
            ModuleEnterData::WriteTextLine(unit, std::string("  ") + key + " = " + value + separator);
        }
        ModuleEnterData::WriteTextLine(unit, "/");
    }
}

void InsertRun(platform::HWND mainWindow) {
    if (!CurrentProject) return;
    SimulationRecord* simulation = nullptr;
    RunRecord* father = nullptr;
    // A selected simulation leaves father at none, and the new run starts on its own; a selected
    // run becomes the father. With another node selected, simulation stays null and the command
    // ends without a message.
    if (SelectedItemType == NODE_SIMULATION) {
        for (SimulationRecord* s = CurrentProject->FirstSimulation; s && !simulation; s = s->NextSimulation)
            if (s->TreeItem == SelectedTreeItem) simulation = s;
    } else if (SelectedItemType == NODE_RUN) {
        if (!FindSelectedRun(father, simulation)) return;
    }
    if (!simulation) return;

    const std::string dataDirectory = TrimRight(simulation->SIMULATION_NAME) + "\\data\\";
    // The number is provisional: the counter itself rises only after OK, so a cancelled dialog
    // uses up no number. With 2 runs counted, the files are named for 3 and RUN_ID becomes 3
    // below; both must come from the same count.
    const int n = simulation->NUMBER_OF_RUNS + 1;
    const std::string modelPath = dataDirectory + "Model_" + RunNumberText(n) + ".dat";
    std::string runName = CutPad("Run_" + RunNumberText(n), RecordTextLength);

    // Until the run exists, a model file that this command wrote goes again
    // when the command ends (Cancel, a refused write or a stop).
    bool wroteModel = false;
    ScopeExit dropModel([&] {
        if (wroteModel) platform::DeleteFile(modelPath.c_str());
    });
    RunRecord* first = simulation->FirstRun;
    // The last argument tells a child (1) from a run that merely starts from the first run's files
    // (0), the same distinction as in CopySourceDataFiles.
    if (father) {
        ModelEditor::CopyModelDataFile(dataDirectory + TrimRight(father->Slots[MODEL].DataFile), modelPath, 1);
        wroteModel = true;
    } else if (first) {
        ModelEditor::CopyModelDataFile(dataDirectory + TrimRight(first->Slots[MODEL].DataFile), modelPath, 0);
        wroteModel = true;
    }
    // The record belongs to this pointer until it is linked, so each return before that frees it.
    auto run = std::make_unique<RunRecord>();
    SetRunFileNames(*run, n);
    // The hydrodynamic data file the run will have: a copy of its source's,
    // or its own when it has no source.
    const RunRecord* source = father ? father : first;
    const std::string hydrodynamicPath =
        dataDirectory + TrimRight((source ? *source : *run).Slots[HYDRODYNAMIC].DataFile);
    // Starts at 0, so anything but an explicit 1 from the dialog counts as cancelled.
    int ok = 0;
    ModelEditor::ModelDialog(Instance, mainWindow, modelPath, runName, ok, hydrodynamicPath);
    if (ok != 1) return;
    // From here on the model file belongs to the run and must survive the end of the command.
    dropModel.Release();

    simulation->NUMBER_OF_RUNS += 1;
    run->RUN_ID = simulation->NUMBER_OF_RUNS;
    run->RUN_NAME = CutPad(runName, RecordTextLength);
    if (source) {
        // A run copied from the first run still gets 0, meaning no father: sharing a source of
        // files does not make it a child. The id must be set before LinkRun, which is given just
        // the record and its simulation.
        run->FATHER_RUN_ID = father ? father->RUN_ID : 0;
        CopySourceDataFiles(dataDirectory, *source, *run, father != nullptr);
    } else {
        run->FATHER_RUN_ID = 0;
        WriteDefaultDataFiles(mainWindow, dataDirectory, *run);
    }
    PrepareClosureParameters(mainWindow, dataDirectory, source, *run);
    RunRecord* added = run.get();
    if (!LinkRun(added, simulation)) return;  // cannot happen: the father is linked
    // Ownership passes to the project's records only now that the link has succeeded; released
    // earlier, a refused link would leak the record.
    run.release();
    AddRunTree(added, SelectedTreeItem, SelectedTreeItem, true);
    // Saved last, when the counter and the linked record are both in place, so that the file
    // contains the new run.
    WriteProjectFile(mainWindow);
}

}  // namespace tidra::app

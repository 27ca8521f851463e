// The main window's notifications: the toolbar's tooltip texts, the tree's
// change of selection and context menu, and the double click on a row of the
// option list that opens the file behind it.
#include "app/Notifications.h"

#include "app/MainWindow.h"
#include "app/ProjectViews.h"
#include "browser/Scanlet.h"
#include "editors/Depthkit.h"
#include "editors/DischargesEditor.h"
#include "editors/GeometryEditor.h"
#include "editors/HydrodynamicEditor.h"
#include "editors/HydrodynamicFileEditor.h"
#include "editors/ModelOptions.h"
#include "editors/ParticleEditor.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Notepad.h"
#include "platform/Services.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidra::app {

namespace {

// The last child program started from the option list.
HANDLE ChildProcess = nullptr;
// The windows over a file that the program started (Notepad, Solutex), with
// the file each one opened; those that have ended are dropped when asked.
std::vector<TextWindow> TextWindows;

// The toolbar buttons whose tooltip is the string-table text of their command.
constexpr int ToolbarCommands[] = {CMD_NEW, CMD_OPEN, CMD_CLOSE, CMD_SAVE, CMD_INSERT_SIMULATION, CMD_INSERT_RUN,
                                   CMD_DELETE, CMD_CREATE_NOMFICHS, CMD_SELECT_RUNS, CMD_PRE_PROCESSOR,
                                   CMD_POST_PROCESSOR, CMD_HELP};

// ---------------------------------------------------------------------------
// Tooltips.
void ToolTipText(NMHDR& header) {
    auto& request = reinterpret_cast<NMTTDISPINFO&>(header);
    NMTTDISPINFO copy = request;
    copy.hinst = reinterpret_cast<HINSTANCE>(ModuleHandle);
    const auto id = static_cast<int>(copy.hdr.idFrom);
    if (std::find(std::begin(ToolbarCommands), std::end(ToolbarCommands), id) != std::end(ToolbarCommands))
        copy.lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(id));
    request = copy;
}

// ---------------------------------------------------------------------------
// Selection and the context menu.
void SelectionChanged(HWND& mainWindow, NMHDR& header) {
    const auto& change = reinterpret_cast<const NMTREEVIEW&>(header);
    SelectedTreeItem = change.itemNew.hItem;
    SelectedItemType = static_cast<int>(change.itemNew.lParam);
    FillOptionList();
    UpdateMenus(mainWindow);
}

// True when the cursor is over the control's client area.
bool CursorOver(HWND control, POINT* screen = nullptr) {
    if (!control || !IsWindow(control)) return false;
    POINT point;
    GetCursorPos(&point);
    if (screen) *screen = point;
    ScreenToClient(control, &point);
    RECT client;
    GetClientRect(control, &client);
    return PtInRect(&client, point) != FALSE;
}

struct PopupRow {
    int Type;
    bool InsertSimulation, InsertRun, Delete, Properties;
};
// Insert Simulation, Insert Run, Delete and Properties by the selected node.
constexpr PopupRow PopupTable[] = {
    {NODE_PROJECT, true, false, false, true},
    {NODE_SIMULATION, false, true, true, true},
    {NODE_RUN, false, true, true, true},
    {NODE_BATHYMETRY, false, false, false, true},
    {NODE_EXECUTABLE, false, false, false, true},
};

void RightClick(HWND& mainWindow) {
    POINT screen;
    if (!CursorOver(TreeView, &screen)) return;
    HMENU popup = GetSubMenu(TreePopupMenu, 0);
    if (!popup) return;
    PopupRow row{SelectedItemType, false, false, false, false};
    for (const PopupRow& r : PopupTable)
        if (r.Type == SelectedItemType) row = r;
    auto set = [&](int command, bool enabled) {
        EnableMenuItem(popup, static_cast<UINT>(command), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    };
    set(CMD_INSERT_SIMULATION, row.InsertSimulation);
    set(CMD_INSERT_RUN, row.InsertRun);
    set(CMD_DELETE, row.Delete);
    set(CMD_PROPERTIES, row.Properties);
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, screen.x, screen.y, 0, mainWindow, nullptr);
}

// ---------------------------------------------------------------------------
// Double click on the option list.
std::string CellText(int row, int column) {
    char buffer[256] = {};
    LVITEM item;
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessage(ListView, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    buffer[sizeof buffer - 1] = '\0';
    return TrimRight(std::string(buffer));
}

// The part of a data-file text after its last backslash, or the whole text.
std::string FileNameOf(const std::string& dataFile) {
    const auto slash = dataFile.find_last_of('\\');
    return slash == std::string::npos ? dataFile : dataFile.substr(slash + 1);
}

// "Open With...": the GUI or the text editor. A data file that is not there
// yet is not asked about: its editor's GUI makes it (a text editor would
// open an empty file).
int ChooseInterface(HWND mainWindow, const std::optional<std::string>& dataFile) {
    std::error_code ec;
    if (dataFile && !std::filesystem::exists(std::filesystem::path(NativePath(*dataFile)), ec)) return IDC_CHOOSE_GUI;
    return static_cast<int>(DialogBoxParam(Instance, "CHOOSE_INTERFACE", mainWindow, ChooseInterfaceDlgProc, 0));
}

// The one-child test: false, after telling the user, while the last child
// program still runs.
bool NoChildRunning(HWND mainWindow) {
    DWORD code = 0;
    if (ChildProcess && GetExitCodeProcess(ChildProcess, &code) && code == STILL_ACTIVE) {
        MessageBox(mainWindow, OtherWindowOpenText, "Information", MB_OK);
        return false;
    }
    return true;
}

// Starts the child program over a file (the path as the arguments give it).
void StartChild(const std::vector<std::string>& arguments, bool inheritHandles, const std::string& file) {
    ProcessOptions options;
    options.NewConsole = true;
    options.InheritHandles = inheritHandles;
    if (HANDLE process = StartProcess(arguments, options)) {
        ChildProcess = process;
        TextWindows.push_back({process, FullPathName(file)});
    }
}

// Starts the Notepad stand-in, or tells the user that no editor is set up.
void StartNotepad(HWND mainWindow, const std::string& path) {
    if (auto missing = MissingEditorText(ProcessEnvironment())) {
        MessageBox(mainWindow, missing->c_str(), "Notepad", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    StartChild({"notepad", path}, false, path);
}

void NotepadAfterTest(HWND mainWindow, const std::string& path) {
    if (NoChildRunning(mainWindow)) StartNotepad(mainWindow, path);
}

// Without Solutex the water-properties data file opens in Notepad, as the
// other keyword files do; the user is told so, or what to set up when there
// is no editor either.
void OpenWaterPropertiesInNotepad(HWND mainWindow, const std::string& path) {
    const std::string solutex = "Solutex, the water-properties editor, cannot be found (set TIDRA_SOLUTEX to it).";
    if (auto missing = MissingEditorText(ProcessEnvironment())) {
        const std::string text = solutex + "\n" + *missing;
        MessageBox(mainWindow, text.c_str(), "WaterProperties", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::string text = solutex + "\nThe water-properties data file " + NativePath(path) +
                             " opens in the text editor.";
    MessageBox(mainWindow, text.c_str(), "WaterProperties", MB_OK | MB_ICONINFORMATION);
    StartChild({"notepad", path}, false, path);
}

// Rows that open in Notepad (after the one-child test).
constexpr const char* NotepadRows[] = {"FileNames", "Bottom", "Surface", "Turbulence", "WaterQuality",
                                       "Assimilation", "Soil", "SedimentProperties", "Consolidation", "Turbine",
                                       "SedimentQuality"};
// Rows of post-processing mode that open in the result browser.
bool IsOneOf(const std::string& option, const auto& names) {
    return std::find(std::begin(names), std::end(names), option) != std::end(names);
}

void OpenBathymetry(HWND& mainWindow) {
    if (!CurrentProject) return;
    SimulationRecord* simulation = CurrentProject->FirstSimulation;
    while (simulation && simulation->BathymetryItem != SelectedTreeItem) simulation = simulation->NextSimulation;
    if (!simulation) return;
    const int choice = ChooseInterface(mainWindow, std::nullopt);
    if (choice == IDC_CHOOSE_GUI) {
        Depthkit::WorkOverBathymetry(mainWindow, simulation->BATHYMETRY, simulation->POINT_BOXES);
    } else if (choice == IDC_CHOOSE_NOTEPAD) {
        StartNotepad(mainWindow, TrimRight(simulation->BATHYMETRY));  // no one-child test on this row
    }
}

// The files of the run that the particle editor checks an origin against;
// the run's Active flags are those the option list has just refreshed.
ParticleEditor::RunFiles ParticleRunFiles(const SimulationRecord& simulation, const RunRecord& run) {
    ParticleEditor::RunFiles files;
    files.Known = true;
    files.HydrodynamicFile = RunDataFilePath(simulation, run, HYDRODYNAMIC);
    files.WaterPropertiesOn = run.Slots[WATERPROPERTIES].Active;
    files.WaterPropertiesFile = RunDataFilePath(simulation, run, WATERPROPERTIES);
    files.Bathymetry = TrimRight(simulation.BATHYMETRY);
    files.GeometryFile = RunDataFilePath(simulation, run, GEOMETRY);
    return files;
}

void OpenDataFile(HWND& mainWindow, const std::string& option, const std::string& path, RunRecord& run,
                  SimulationRecord& simulation, const std::string& fileName) {
    if (option == "Model") {
        int ok = 0;
        ModelEditor::ModelDialog(Instance, mainWindow, path, run.RUN_NAME, ok,
                                 RunDataFilePath(simulation, run, HYDRODYNAMIC));
        SetTreeItemText(TreeView, SelectedTreeItem, TrimRight(run.RUN_NAME).c_str());
    } else if (IsOneOf(option, NotepadRows)) {
        NotepadAfterTest(mainWindow, path);
    } else if (option == "WaterProperties") {
        if (!NoChildRunning(mainWindow)) return;
        if (!ProgramAvailable(ProgramForName("Solutex"))) {
            OpenWaterPropertiesInNotepad(mainWindow, path);
            return;
        }
        const std::string full = TrimRight(CurrentProject ? CurrentProject->ProjectDirectory : std::string()) + "\\" +
                                 TrimRight(simulation.SIMULATION_NAME) + "\\data\\" + fileName;
        StartChild({"Solutex", "-f", full}, true, full);
    } else if (option == "Hydrodynamic" || option == "HydrodynamicFile" || option == "Geometry" ||
               option == "Discharges" || option == "Lagrangian") {
        const int choice = ChooseInterface(mainWindow, path);
        if (choice == IDC_CHOOSE_NOTEPAD) {
            NotepadAfterTest(mainWindow, path);
        } else if (choice == IDC_CHOOSE_GUI) {
            if (option == "Hydrodynamic")
                HydrodynamicEditor::HydrodynamicDialog(
                    Instance, mainWindow, path, simulation.POINT_BOXES,
                    {RunDataFilePath(simulation, run, MODEL), RunDataFilePath(simulation, run, GEOMETRY),
                     TrimRight(simulation.BATHYMETRY)});
            else if (option == "HydrodynamicFile")
                HydrodynamicFileEditor::HydrodynamicFileDialog(Instance, mainWindow, path);
            else if (option == "Geometry")
                GeometryEditor::GeometryDialog(Instance, mainWindow, path);
            else if (option == "Discharges")
                DischargesEditor::DischargesDialog(
                    Instance, mainWindow, path, simulation.POINT_BOXES,
                    {TrimRight(simulation.BATHYMETRY), RunDataFilePath(simulation, run, GEOMETRY),
                     run.Slots[WATERPROPERTIES].Active, RunDataFilePath(simulation, run, WATERPROPERTIES)});
            else
                ParticleEditor::LagrangianDialog(Instance, mainWindow, path, simulation.POINT_BOXES,
                                                 ParticleRunFiles(simulation, run));
        }
    }
}

void OpenRow(HWND& mainWindow, NMHDR& header) {
    if (header.hwndFrom != ListView) return;
    const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
    const auto rows = static_cast<int>(SendMessage(ListView, LVM_GETITEMCOUNT, 0, 0));
    if (row < 0 || row >= rows) return;
    const std::string option = CellText(row, 0);
    const std::string fileName = Trim(FileNameOf(CellText(row, 2)));
    if (option == "Bathymetry") {
        OpenBathymetry(mainWindow);
        return;
    }
    RunRecord* run = nullptr;
    SimulationRecord* simulation = nullptr;
    if (!FindSelectedRun(run, simulation) || !run || !simulation) return;
    const std::string name = TrimRight(simulation->SIMULATION_NAME);
    const std::string path = name + (PostProcessingMode ? "\\res\\" : "\\data\\") + fileName;
    if (PostProcessingMode) {
        if (!IsResultRow(option)) return;
        // A result that a browser shows already comes to the front in it.
        if (ScanletShowFile(&ZudaridWindow, path.c_str(), static_cast<int>(path.size()))) return;
        // The browser is titled with the simulation, the run and the file,
        // so that the results of one run are told apart.
        const std::string caption1 = CutPad(simulation->SIMULATION_NAME, RecordTextLength);
        std::string caption2 = TrimRight(run->RUN_NAME);
        if (!fileName.empty()) caption2 += " - " + fileName;
        Scanlet(&mainWindow, &ZudaridWindow, path.c_str(), static_cast<int>(path.size()), caption1.c_str(),
                static_cast<int>(RecordTextLength), caption2.c_str(), static_cast<int>(caption2.size()));
        return;
    }
    OpenDataFile(mainWindow, option, path, *run, *simulation, fileName);
}

void DoubleClick(HWND& mainWindow, NMHDR& header) {
    if (!CursorOver(ListView)) return;
    // A stop inside an editor or a reader ends the opening only; the list and
    // the menus are refreshed all the same.
    RunAbandonable([&] { OpenRow(mainWindow, header); });
    FillOptionList();
    UpdateMenus(mainWindow);
}

}  // namespace

void OnNotify(HWND& mainWindow, NMHDR& header) {
    switch (header.code) {
        case TTN_NEEDTEXT: ToolTipText(header); break;
        case TVN_SELCHANGED: SelectionChanged(mainWindow, header); break;
        case NM_RCLICK: RightClick(mainWindow); break;
        case NM_DBLCLK: DoubleClick(mainWindow, header); break;
        default: break;
    }
}

INT_PTR ChooseInterfaceDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return FALSE;
    // Escape, the close box and Alt+F4 come as IDCANCEL: the choice is cancelled.
    const int id = LOWORD(wParam);
    if (id == IDC_CHOOSE_GUI || id == IDC_CHOOSE_NOTEPAD || id == IDCANCEL) EndDialog(dialog, id);
    return TRUE;
}

HANDLE ChildProcessHandle() { return ChildProcess; }

std::vector<TextWindow> OpenTextWindows() {
    std::erase_if(TextWindows, [](const TextWindow& window) {
        DWORD code = 0;
        return !GetExitCodeProcess(window.Process, &code) || code != STILL_ACTIVE;
    });
    return TextWindows;
}

void EndTextWindow(HANDLE process) {
    TerminateProcess(process, 1);
    std::erase_if(TextWindows, [process](const TextWindow& window) { return window.Process == process; });
}

}  // namespace tidra::app

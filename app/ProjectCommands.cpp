#include "app/ProjectCommands.h"

#include "app/DeleteCommands.h"
#include "app/MainWindow.h"
#include "app/ProjectDialogs.h"
#include "app/ProjectFile.h"
#include "app/ProjectViews.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Services.h"

#include <string>

namespace tidra::app {

using namespace platform;

namespace {

// Set while Exit sends the close request it has already asked about.
bool ExitConfirmed = false;

// A project still open is closed first (prompt included); false when it stays.
bool CloseBeforeReplacing(HWND mainWindow) { return !CurrentProject || CloseOpenProject(mainWindow); }

}  // namespace

void NewProject(HWND mainWindow) {
    if (!CloseBeforeReplacing(mainWindow)) return;
    EditMode = false;
    if (DialogBoxParam(Instance, "PROJECT", mainWindow, ProjectDlgProc, 0) == 1) CreateProjectViews(mainWindow);
}

void OpenProject(HWND mainWindow) {
    if (!CloseBeforeReplacing(mainWindow)) return;
    std::string path;
    int chosen = 0;
    FileDialog(mainWindow, OPEN_PROJECT_FILE, path, chosen);
    if (!chosen) return;
    CurrentProject = new ProjectRecord;
    CurrentProject->ProjectFile = CStringToBlankPadded(path.data(), path.size());
    // A file that neither reader accepts, or a stop while reading, leaves no
    // project held.
    ScopeExit discard([] { FreeProject(CurrentProject); });
    int read = ReadProjectFile(mainWindow);
    if (read == ProjectFileRead) {
        discard.Release();
        CreateProjectViews(mainWindow);
        return;
    }
    if (read == ProjectFileRefused || ReadLegacyProject(mainWindow) != 1) return;
    discard.Release();
    CreateProjectViews(mainWindow);

    // The older file is kept under the backup name before it is rewritten.
    const std::string file = Trim(CurrentProject->ProjectFile);
    const std::string backup = LegacyBackupName(file);
    if (!CopyFile(file.c_str(), backup.c_str(), TRUE)) {
        std::string text = "Cant create the backup file " + backup + ". The Project file was not converted";
        MessageBox(mainWindow, text.c_str(), "Error", MB_OK);
        return;
    }
    if (!WriteProjectFile(mainWindow)) return;
    std::string text = "A new Project file has been created. The old one is stored as " + backup;
    MessageBox(mainWindow, text.c_str(), "Information", MB_OK);
}

void SaveProject(HWND mainWindow) {
    if (CurrentProject) WriteProjectFile(mainWindow);
}

bool SavePrompt(HWND mainWindow) {
    int answer = MessageBox(mainWindow, SavePromptText, "Save Project", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) return WriteProjectFile(mainWindow);
    return true;
}

bool CloseOpenProject(HWND mainWindow) {
    if (!CurrentProject) return true;
    if (!SavePrompt(mainWindow)) return false;
    while (SimulationRecord* simulation = CurrentProject->FirstSimulation) {
        SimulationRecord* next = simulation->NextSimulation;
        DeleteRunFiles(simulation, simulation->FirstRun, true, false);
        delete simulation;
        CurrentProject->FirstSimulation = next;
    }
    if (TreeView) SendMessage(TreeView, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    delete CurrentProject;
    CurrentProject = nullptr;
    if (TreeView) DestroyWindow(TreeView);
    if (ListView) DestroyWindow(ListView);
    TreeView = ListView = nullptr;
    SelectedItemType = -1;
    SelectedTreeItem = nullptr;
    ProjectOpen = false;
    UpdateMenus(mainWindow);
    return true;
}

void CloseProject(HWND mainWindow) { CloseOpenProject(mainWindow); }

void ExitProgram(HWND mainWindow) {
    if (ProjectOpen && !SavePrompt(mainWindow)) return;
    ExitConfirmed = true;
    ScopeExit reset([] { ExitConfirmed = false; });
    SendMessage(mainWindow, WM_CLOSE, 0, 0);
}

bool ConfirmCloseRequest(HWND mainWindow) {
    if (ExitConfirmed) return true;
    return !ProjectOpen || SavePrompt(mainWindow);
}

}  // namespace tidra::app

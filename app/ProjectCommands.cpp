#include "app/ProjectCommands.h"

#include "app/BatchFile.h"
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

}  // namespace

void NewProject(HWND mainWindow) {
    // As Open: the open project is asked about first but released only once
    // the PROJECT dialog ends with OK. The dialog fills a record of its own,
    // so that a Cancel leaves the open project, its views and its folder as
    // they were.
    if (CurrentProject && !SavePrompt(mainWindow)) return;
    const std::string folder = CurrentProject ? TrimRight(CurrentProject->ProjectDirectory) : CurrentDirectory();
    ScopeExit restoreFolder([&] { SetCurrentDirectory(folder.c_str()); });
    ProjectRecord* held = CurrentProject;
    CurrentProject = nullptr;
    ScopeExit restoreHeld([&] {
        FreeProject(CurrentProject);
        CurrentProject = held;
    });
    EditMode = false;
    if (DialogBoxParam(Instance, "PROJECT", mainWindow, ProjectDlgProc, 0) != 1) return;
    ProjectRecord* created = CurrentProject;
    restoreHeld.Release();
    restoreFolder.Release();
    CurrentProject = held;
    ReleaseOpenProject(mainWindow);
    CurrentProject = created;
    CreateProjectViews(mainWindow);
}

void OpenProject(HWND mainWindow) {
    // The open project is asked about first but closed only once the chosen
    // file has been read: a cancelled choice or a refused file leaves it as
    // it was, its folder current again.
    if (CurrentProject && !SavePrompt(mainWindow)) return;
    const std::string folder = CurrentProject ? TrimRight(CurrentProject->ProjectDirectory) : CurrentDirectory();
    ScopeExit restoreFolder([&] { SetCurrentDirectory(folder.c_str()); });
    std::string path;
    int chosen = 0;
    FileDialog(mainWindow, OPEN_PROJECT_FILE, path, chosen);
    if (!chosen) return;
    ProjectRecord* opened = new ProjectRecord;
    opened->ProjectFile = CStringToBlankPadded(path.data(), path.size());
    const std::string full = FullPathName(Trim(opened->ProjectFile));
    // A file that neither reader accepts, or a stop while reading, leaves no
    // new project held.
    ScopeExit discard([&] { FreeProject(opened); });
    int read = ReadProjectFile(mainWindow, *opened);
    const bool legacy = read != ProjectFileRead;
    if (legacy && (read == ProjectFileRefused || ReadLegacyProject(mainWindow, *opened) != 1)) return;
    // Another program that has the file open would undo, with its next save,
    // what this one does (a run deleted here would come back): not opened.
    // The hold is taken once the file is read, so that a refused file leaves
    // nothing beside it; the open project's holds of the same file pass to
    // the new record.
    if (!HoldProjectFile(mainWindow, *opened, full, "It is not opened here", CurrentProject)) return;
    discard.Release();
    restoreFolder.Release();
    ReleaseOpenProject(mainWindow);
    CurrentProject = opened;
    SetCurrentDirectory(TrimRight(CurrentProject->ProjectDirectory).c_str());
    CreateProjectViews(mainWindow);
    SayWhatTheOpenProjectLacks(mainWindow, *CurrentProject);
    if (!legacy) return;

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
    // Nothing to save: the project is as it was read or last saved.
    if (CurrentProject && CurrentProject->SavedImage == ProjectImage(*CurrentProject)) return true;
    int answer = MessageBox(mainWindow, SavePromptText, "Save Project", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) return WriteProjectFile(mainWindow);
    return true;
}

bool CloseOpenProject(HWND mainWindow) {
    if (!CurrentProject) return true;
    if (!SavePrompt(mainWindow)) return false;
    ReleaseOpenProject(mainWindow);
    return true;
}

void ReleaseOpenProject(HWND mainWindow) {
    if (!CurrentProject) return;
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
}

void CloseProject(HWND mainWindow) { CloseOpenProject(mainWindow); }

void ExitProgram(HWND mainWindow) {
    if (!ConfirmExitWhileBatchesRun(mainWindow)) return;
    if (ProjectOpen && !SavePrompt(mainWindow)) return;
    ExitConfirmed = true;
    ScopeExit reset([] { ExitConfirmed = false; });
    SendMessage(mainWindow, WM_CLOSE, 0, 0);
}

bool ConfirmCloseRequest(HWND mainWindow) {
    if (ExitConfirmed) return true;
    if (!ConfirmExitWhileBatchesRun(mainWindow)) return false;
    return !ProjectOpen || SavePrompt(mainWindow);
}

}  // namespace tidra::app

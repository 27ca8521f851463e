/*
 * Runs the two dialogs that create or edit a project or a simulation, and supplies the file and
 * folder pickers, centring, text conversion and message wrapping they and other callers use. Each
 * dialog procedure fills the controls on WM_INITDIALOG, then hands button presses to a browse or
 * accept handler. EditMode, set before a dialog opens, decides between changing an existing record
 * and making a new one. What a dialog picks or finds on the way is kept in file-level variables
 * until OK, so two open dialogs of one kind would share it. Records change only on OK, which ends
 * the dialog with 1; Cancel ends it with 0.
 */
#include "app/ProjectDialogs.h"

#include "app/MainWindow.h"
#include "app/ProjectViews.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "platform/Services.h"
#include "platform/Window.h"

#include <cstring>
#include <vector>

namespace tidra::app {

using namespace platform;

bool EditMode = false;

namespace {

constexpr std::size_t TextLength = RecordTextLength;

// The PROJECT dialog's chosen directory and the project name when an edit
// started; the simulation a SIMULATION dialog edits.
std::string ChosenDirectory = Blanks(TextLength);
// Compared with the name at OK, so that the tree label is rewritten only when the name has
// changed.
std::string NameAtOpening = Blanks(TextLength);
// Points into CurrentProject's list without owning the record; null while the dialog makes a new
// simulation.
SimulationRecord* EditedSimulation = nullptr;

// Record texts are blank-padded, so the padding is taken off before the user sees and edits them.
void SetItem(HWND dialog, int id, const std::string& text) { SetDlgItemText(dialog, id, TrimRight(text).c_str()); }

// Returns nothing, so that an accept handler can leave with "return Alert(...)" and keep its
// dialog open for a correction.
void Alert(HWND dialog, const char* text, const char* caption) { MessageBox(dialog, text, caption, MB_OK); }

// ---------------------------------------------------------------------------
void StartProjectDialog(HWND dialog) {
    CenterWindow(dialog, GetParent(dialog));
    if (EditMode && CurrentProject) {
        NameAtOpening = CurrentProject->PROJECT_NAME;
        SetItem(dialog, IDC_PROJECT_NAME, CurrentProject->PROJECT_NAME);
        SetItem(dialog, IDC_PROJECT_FILE, CurrentProject->ProjectFile);
        SetItem(dialog, IDC_PROJECT_DIRECTORY, CurrentProject->ProjectDirectory);
        // With Browse disabled the directory cannot change, and AcceptProject leaves
        // ProjectDirectory alone in an edit.
        EnableWindow(GetDlgItem(dialog, IDC_PROJECT_BROWSE), FALSE);
    } else {
        SetDlgItemText(dialog, IDC_PROJECT_NAME, "My Project");
        SetDlgItemText(dialog, IDC_PROJECT_FILE, "Project.tdp");
        SetDlgItemText(dialog, IDC_PROJECT_DIRECTORY, "Click Browse to choose a directory");
        // Forgets the choice of an earlier dialog. The hint shown in the directory control is
        // never read back: AcceptProject tests ChosenDirectory, so OK is refused until a folder
        // has been picked.
        ChosenDirectory = Blanks(TextLength);
    }
}

void BrowseProjectDirectory(HWND dialog) {
    std::string folder;
    if (BrowseForFolder(folder, 260)) {
        ChosenDirectory = CutPad(folder, TextLength);
        SetItem(dialog, IDC_PROJECT_DIRECTORY, ChosenDirectory);
    } else {
        ChosenDirectory = Blanks(TextLength);
    }
}

void AcceptProject(HWND dialog) {
    const bool edit = EditMode && CurrentProject;
    std::string name = DialogItemText(dialog, IDC_PROJECT_NAME);
    std::string file = DialogItemText(dialog, IDC_PROJECT_FILE);
    if (IsBlank(name)) return Alert(dialog, "Please specify a Project Name", "Error");
    if (IsBlank(file)) return Alert(dialog, "Please specify a Project File", "Error");
    if (!edit && IsBlank(ChosenDirectory)) return Alert(dialog, "Please choose a Project Directory", "Error");
    // The checks are behind us, so a refused OK leaves no half-filled record. NewProject sets
    // CurrentProject to null before the dialog and takes over the record made here once the dialog
    // ends with 1.
    if (!CurrentProject) CurrentProject = new ProjectRecord;
    CurrentProject->PROJECT_NAME = name;
    CurrentProject->ProjectFile = file;
    if (!edit) CurrentProject->ProjectDirectory = ChosenDirectory;
    CurrentProject->BATCH_FILE = CutPad("Tidra.bat", TextLength);
    if (edit && name != NameAtOpening) SetTreeItemText(TreeView, SelectedTreeItem, TrimRight(name).c_str());
    EndDialog(dialog, 1);
}

// ---------------------------------------------------------------------------
void StartSimulationDialog(HWND dialog) {
    CenterWindow(dialog, GetParent(dialog));
    // Drops the pointer of the previous dialog, whose simulation may be gone by now.
    EditedSimulation = nullptr;
    if (EditMode) {
        if (CurrentProject)
            for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation)
                if (s->TreeItem == SelectedTreeItem) {
                    EditedSimulation = s;
                    break;
                }
        // The selected tree item belongs to no simulation, so there is nothing to edit and the
        // dialog ends as if cancelled.
        if (!EditedSimulation) {
            EndDialog(dialog, 0);
            return;
        }
        SetItem(dialog, IDC_SIMULATION_NAME, EditedSimulation->SIMULATION_NAME);
        SetItem(dialog, IDC_BATHYMETRY, EditedSimulation->BATHYMETRY);
        SetItem(dialog, IDC_TIDAL_FILE, EditedSimulation->TIDAL_FILE);
        SetItem(dialog, IDC_EXECUTABLE, EditedSimulation->EXEC_FILE);
        // The name is also the name of the simulation's folder, so an edit must not change it.
        EnableWindow(GetDlgItem(dialog, IDC_SIMULATION_NAME), FALSE);
    } else {
        const int count = CurrentProject ? CurrentProject->SimulationCount : 0;
        // One above the project's count: with two simulations the proposal is Simulation_3.
        // CheckSimulationName still judges it at OK, so a name already in use is refused there.
        std::string proposed = "Simulation_" + Trim(FormatI(count + 1, 3));
        SetDlgItemText(dialog, IDC_SIMULATION_NAME, proposed.c_str());
    }
}

void BrowseSimulationFile(HWND dialog, int request, int edit) {
    std::string file;
    int success = 0;
    FileDialog(dialog, request, file, success);
    // A cancelled choice leaves the control's text as it was.
    if (success) SetDlgItemText(dialog, edit, TrimRight(CStringToBlankPadded(file.data(), file.size())).c_str());
}

// The new simulation's directory with its "data", "exe" and "res" inside the
// project directory. Failures are not reported; nothing is created elsewhere.
void CreateSimulationDirectories(SimulationRecord& simulation) {
    const std::string projectDirectory = TrimRight(CurrentProject->ProjectDirectory);
    const std::string name = Trim(simulation.SIMULATION_NAME);
    // The names below are relative, so each level is entered before anything is made in it. The
    // result of CreateDirectory is ignored: a folder that exists already can still be entered and
    // given its missing subfolders.
    if (SetCurrentDirectory(projectDirectory.c_str())) {
        CreateDirectory(name.c_str(), nullptr);
        if (SetCurrentDirectory(name.c_str()))
            for (const char* sub : {"data", "exe", "res"}) CreateDirectory(sub, nullptr);
    }
    simulation.ROOT_DIR = CutPad("..\\res\\", TextLength);
    // Leaves the project directory current again, since relative project paths are resolved
    // against it.
    SetCurrentDirectory(projectDirectory.c_str());
    // For a simulation named Tide1 this gives Tide1\PointsAndBoxes.dat, relative to the project
    // directory.
    simulation.POINT_BOXES = CutPad(name + "\\PointsAndBoxes.dat", TextLength);
}

void AcceptSimulation(HWND dialog) {
    if (!CurrentProject) {
        EndDialog(dialog, 0);
        return;
    }
    const bool edit = EditMode && EditedSimulation;
    std::string name = DialogItemText(dialog, IDC_SIMULATION_NAME);
    // Skipped in an edit, where the simulation's own name would be found and refused as already
    // existing.
    if (!edit && !CheckSimulationName(name)) return Alert(dialog, InvalidSimulationNameText, "Alert");
    SimulationRecord* simulation = EditedSimulation;
    if (!edit) {
        simulation = new SimulationRecord;
        // Raised first, because the new count serves as the id: the first simulation gets 1.
        CurrentProject->SimulationCount += 1;
        simulation->SIMULATION_ID = CurrentProject->SimulationCount;
        simulation->NUMBER_OF_RUNS = 0;
        AppendSimulation(simulation);
    }
    simulation->SIMULATION_NAME = name;
    simulation->BATHYMETRY = DialogItemText(dialog, IDC_BATHYMETRY);
    simulation->TIDAL_FILE = DialogItemText(dialog, IDC_TIDAL_FILE);
    simulation->EXEC_FILE = DialogItemText(dialog, IDC_EXECUTABLE);
    // Must follow the field assignments, as the folder name is taken from SIMULATION_NAME.
    if (!edit) {
        AddSimulationNode(simulation);
        CreateSimulationDirectories(*simulation);
    }
    EndDialog(dialog, 1);
}

// ---------------------------------------------------------------------------
struct FileRequest {
    int Id;
    const char* Title;
    const char* Filter;  // pairs of NUL-ended texts, ended by a second NUL
};

// The literal's own terminator supplies the second NUL that ends the list, so each filter text
// needs just one written at its end.
constexpr char ProjectFilter[] = "TIDRA GUI Files\0*.tdp\0All Files\0*.*\0";
constexpr char DataFilter[] = "DAT Files\0*.dat\0All Files\0*.*\0";
constexpr char ExecutableFilter[] = "EXE Files\0*.exe\0All Files\0*.*\0";

constexpr FileRequest FileRequests[] = {
    {OPEN_PROJECT_FILE, "Open Project File...", ProjectFilter},
    {CHOOSE_BATHYMETRY, "Choose Bathymetry...", DataFilter},
    {CHOOSE_EXECUTABLE, "Choose the executable file...", ExecutableFilter},
    {CHOOSE_TIDAL_DATA, "Choose Tidal Data...", DataFilter},
};

}  // namespace

// ---------------------------------------------------------------------------
INT_PTR ProjectDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        StartProjectDialog(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_PROJECT_BROWSE: BrowseProjectDirectory(dialog); return TRUE;
        case IDC_DIALOG_OK: AcceptProject(dialog); return TRUE;
        case IDC_DIALOG_CANCEL:
        // Esc and the dialog's close box arrive as IDCANCEL and end it like its own Cancel button.
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

INT_PTR SimulationDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        StartSimulationDialog(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_BATHYMETRY_BROWSE: BrowseSimulationFile(dialog, CHOOSE_BATHYMETRY, IDC_BATHYMETRY); return TRUE;
        case IDC_EXECUTABLE_BROWSE: BrowseSimulationFile(dialog, CHOOSE_EXECUTABLE, IDC_EXECUTABLE); return TRUE;
        case IDC_TIDAL_BROWSE: BrowseSimulationFile(dialog, CHOOSE_TIDAL_DATA, IDC_TIDAL_FILE); return TRUE;
        case IDC_DIALOG_OK: AcceptSimulation(dialog); return TRUE;
        case IDC_DIALOG_CANCEL:
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

// ---------------------------------------------------------------------------
bool BrowseForFolder(std::string& folder, std::size_t length, HWND owner, const char* title,
                     std::optional<UINT> flags) {
    // Only negative results are failures. A positive one means COM was already initialised on this
    // thread, and it too needs the matching CoUninitialize below.
    if (CoInitialize(nullptr) < 0) return false;
    FolderPickerRequest request;
    request.Owner = owner;
    request.Title = title ? TrimRight(title) : std::string("Select a folder:");
    request.Flags = flags.value_or(BIF_RETURNONLYFSDIRS);
    std::optional<std::string> chosen = PickFolder(request);
    CoUninitialize();
    // On a cancelled choice the caller's folder text is left untouched.
    if (!chosen) return false;
    folder = CutPad(*chosen, length);
    return true;
}

void FileDialog(HWND owner, int request, std::string& fileName, int& success) {
    const FileRequest* found = nullptr;
    for (const auto& r : FileRequests)
        if (r.Id == request) found = &r;
    // An unknown request reports failure without touching fileName.
    if (!found) {
        success = 0;
        return;
    }
    char file[TextLength] = " ";
    char title[TextLength] = {};
    OPENFILENAME ofn;
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = found->Filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = TextLength;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = TextLength;
    ofn.lpstrInitialDir = nullptr;
    ofn.lpstrTitle = found->Title;
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_PATHMUSTEXIST;
    success = GetOpenFileName(&ofn);
    // Stops at 255 characters so that the NUL added next still fits in the 256.
    std::size_t end = strnlen(file, TextLength - 1);
    // CStringToBlankPadded needs this NUL to find the path's end: an 8-character path becomes 8
    // characters, a NUL and 247 blanks.
    fileName = std::string(file, end) + '\0';
    fileName.resize(TextLength, ' ');
}

bool CheckSimulationName(const std::string& name) {
    const std::string candidate = Trim(name);
    if (candidate.empty() || candidate == "." || candidate.find("..") != std::string::npos) return false;
    for (unsigned char c : candidate)
        if (c < 0x20 || std::strchr(" \\/:*?\"<>|", static_cast<char>(c))) return false;
    // Compared in upper case, so "tide1" is refused when "Tide1" exists.
    if (CurrentProject)
        for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation)
            if (ToUpper(Trim(s->SIMULATION_NAME)) == ToUpper(candidate)) return false;
    return true;
}

void CenterWindow(HWND dialog, HWND owner) {
    RECT d, o;
    if (!GetWindowRect(dialog, &d)) return;
    int screenWidth = GetDeviceCaps(HORZRES), screenHeight = GetDeviceCaps(VERTRES);
    if (!GetWindowRect(owner, &o)) o = {0, 0, screenWidth, screenHeight};
    int width = d.right - d.left, height = d.bottom - d.top;
    // An owner from 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350.
    int x = o.left + ((o.right - o.left) - width) / 2;
    int y = o.top + ((o.bottom - o.top) - height) / 2;
    // Pushes the dialog back inside the screen: at x = 1100 with width 300 on a 1280-wide screen
    // it moves to 980.
    if (x < 0)
        x = 0;
    else if (x + width > screenWidth)
        x = screenWidth - width;
    if (y < 0)
        y = 0;
    else if (y + height > screenHeight)
        y = screenHeight - height;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

std::string CStringToBlankPadded(const char* buffer, std::size_t length) {
    const void* nul = buffer ? std::memchr(buffer, '\0', length) : nullptr;
    if (!nul) return Blanks(TextLength);
    return CutPad(std::string_view(buffer, static_cast<std::size_t>(static_cast<const char*>(nul) - buffer)),
                  TextLength);
}

std::string DialogItemText(HWND dialog, int id) {
    // Zeroed first, so a control that yields no text gives all blanks.
    char buffer[TextLength] = {};
    GetDlgItemText(dialog, id, buffer, static_cast<int>(TextLength));
    return AdjustLeft(CStringToBlankPadded(buffer, TextLength));
}

std::string BoxText(const std::string& text, std::size_t width, std::size_t lines) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test includes the end position, so empty text still yields one empty line and a final
    // line feed is kept.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (line.size() > width) {
            // The search includes position width itself, since a blank there is dropped: at width
            // 10, "alpha beta gamma" splits into "alpha beta" and "gamma".
            std::size_t cut = line.rfind(' ', width);
            std::size_t next = cut == std::string::npos ? cut : cut + 1;
            // A blank at position 0 would produce an empty line, so it counts as none. At width
            // 10, "/data/project/x" then splits into "/data/" and "project/x".
            if (cut == std::string::npos || cut == 0) {
                cut = line.find_last_of("/\\", width - 1);
                if (cut == std::string::npos || cut == 0) {
                    // Steps back over UTF-8 continuation bytes to the start of a letter, but never
                    // below 1, so each round removes something and the loop ends.
                    cut = width;
                    while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                } else {
                    ++cut;  // the separator stays on the line
                }
                next = cut;
            }
            out.push_back(line.substr(0, cut));
            line.erase(0, next);
        }
        out.push_back(line);
        start = end + 1;
    }
    // With the default limit of 24, thirty lines become the first 23 and "...".
    if (out.size() > lines) {
        out.resize(lines - 1);
        out.push_back("...");
    }
    std::string joined;
    for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? "\n" : "") + out[i];
    return joined;
}

}  // namespace tidra::app

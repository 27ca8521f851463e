/*
 * Sets up the main window, runs its message loop and turns menu, toolbar and tree messages into
 * handler calls. StartUp must succeed before RunMessageLoop, which passes messages through
 * ProcessMessage to MainWndProc; a WM_COMMAND then goes to the handler that FindCommandHandler
 * picks. Commands run inside RunAbandonable, which ends a stopped one with a message box and keeps
 * the program running. The handles and mode flags at the top are shared state, and the menus and
 * buttons follow them when UpdateMenus is called. The last part chooses a private folder for the
 * logs.
 */
#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/BatchFile.h"
#include "app/DeleteCommands.h"
#include "app/InsertCommands.h"
#include "app/ItemProperties.h"
#include "app/NomfichFiles.h"
#include "app/Notifications.h"
#include "app/ProjectCommands.h"
#include "app/ProjectViews.h"
#include "browser/Browser.h"
#include "browser/Scanlet.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/Zudarid.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidra::app {

HINSTANCE Instance = nullptr;
HMODULE ModuleHandle = nullptr;
HWND MainWindow = nullptr;
HWND Toolbar = nullptr;
HWND TreeView = nullptr;
HWND ListView = nullptr;
ProjectRecord* CurrentProject = nullptr;
bool ProjectOpen = false;
bool PostProcessingMode = false;
// Holds the NODE_ type of the selected tree node; -1 is the value before a selection. UpdateMenus
// and ShowItemProperties both decide by it, so it has to change together with SelectedTreeItem.
int SelectedItemType = -1;
HTREEITEM SelectedTreeItem = nullptr;
HWND ZudaridWindow = nullptr;
// UpdateMenus attaches FrameMenu while no project is open and ChildMenu while one is.
HMENU FrameMenu = nullptr;
HMENU ChildMenu = nullptr;
HMENU TreePopupMenu = nullptr;
HACCEL Accelerators = nullptr;

namespace {

constexpr const char* PreprocessingTitle = "Tidra - Preprocessing Mode";
constexpr const char* PostprocessingTitle = "Tidra - Postprocessing Mode";
constexpr int ToolbarBitmap = 137;
// Must cover the image indexes used in CreateToolbar, which run from 0 to 11.
constexpr int ToolbarImages = 12;

// Handlers of RunAbandonable running now, the outermost included.
int HandlersRunning = 0;

// Adapts ShowItemProperties, which takes the window by reference, to the by-value form the command
// table needs. The reference binds to this parameter, not to the global MainWindow.
void PropertiesCommand(HWND mainWindow) { ShowItemProperties(mainWindow); }

struct CommandEntry {
    int Command;
    CommandHandler Handler;
};

// Commands 40007 to 40042, and the menu's own Save, select their handler here;
// the Help keys are looked up in FindCommandHandler.
constexpr CommandEntry CommandTable[] = {
    {CMD_MENU_SAVE, SaveProject},
    {CMD_NEW, NewProject},
    {CMD_OPEN, OpenProject},
    {CMD_CLOSE, CloseProject},
    {CMD_SAVE, SaveProject},
    {CMD_EXIT, ExitProgram},
    {CMD_INSERT_SIMULATION, InsertSimulation},
    {CMD_INSERT_RUN, InsertRun},
    {CMD_DELETE, DeleteCommand},
    {CMD_PROPERTIES, PropertiesCommand},
    {CMD_CREATE_NOMFICHS, CreateNomfichsCommand},
    {CMD_SELECT_RUNS, SelectRunsCommand},
    {CMD_PRE_PROCESSOR, PreProcessingMode},
    {CMD_POST_PROCESSOR, PostProcessingModeCommand},
    {CMD_HELP, ShowHelp},
    {CMD_ABOUT, AboutCommand},
};

// While a project is held, its directory is made current before a command
// or a notification is handled; a failure is ignored.
void ApplyCurrentDirectoryRule() {
    if (!CurrentProject) return;
    SetCurrentDirectory(TrimRight(CurrentProject->ProjectDirectory).c_str());
}

// The toolbar is resized first because its new height sets where the panes start. With a client
// area of 1000 by 600 and a bar 28 high, the tree gets 500 by 570 at (0, 30) and the list 499 by
// 570 at (501, 30), which leaves a one-pixel strip between them.
void LayOut(HWND window) {
    if (!Toolbar) return;
    SendMessage(Toolbar, TB_AUTOSIZE, 0, 0);
    RECT client, bar;
    GetClientRect(window, &client);
    GetClientRect(Toolbar, &bar);
    int width = client.right, height = client.bottom, bottom = bar.bottom;
    int half = width / 2;
    if (TreeView) SetWindowPos(TreeView, HWND_TOP, 0, bottom + 2, half, height - bottom - 2, 0);
    if (ListView) SetWindowPos(ListView, HWND_TOP, half + 1, bottom + 2, half - 1, height - bottom - 2, 0);
}

// The low word of the LPARAM carries the new state. Without a toolbar this does nothing, so
// callers need no check of their own.
void EnableButton(int command, bool enable) {
    if (Toolbar) SendMessage(Toolbar, TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELPARAM(enable ? 1u : 0u, 0));
}

// Keeps the menu item and the toolbar button of one command in step. It changes ChildMenu alone,
// so it matters while a project is open.
void EnableTreeCommand(int command, bool enable) {
    EnableMenuItem(ChildMenu, static_cast<UINT>(command), MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
    EnableButton(command, enable);
}

}  // namespace

// ---------------------------------------------------------------------------
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show) {
    if (!StartUp(instance, previous, show)) return 0;
    return RunMessageLoop();
}

// The order matters: CreateWindowEx sends WM_CREATE before it returns, and that handler already
// uses ModuleHandle for the toolbar and FrameMenu through UpdateMenus. MainWindow is still null at
// that moment, so the handler works with its own window argument. A failure shows one message and
// returns false, and WinMain then ends without entering the loop.
bool StartUp(HINSTANCE instance, HINSTANCE previous, int show) {
    // The graphics window reads the fields it draws through the browser's HDF reader.
    SetZudaridFieldReader(scanlet::ReadGraphicsField);
    Instance = instance;
    ModuleHandle = GetModuleHandle(nullptr);
    auto fail = [] {
        MessageBox(MainWindow, StartUpFailureText, "Error", MB_OK);
        return false;
    };
    // Win32 passes null for the previous instance, so there the class is registered at each start.
    if (!previous) {
        WNDCLASS wc;
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = MainWndProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 4;
        wc.hInstance = instance;
        wc.hIcon = LoadIcon(instance, "Tidra2000");
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // Win32 takes a system colour as a class brush when it is given as the colour index plus
        // one, which keeps index 0 apart from a null brush.
        wc.hbrBackground = HandleFromNumber<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = MainWindowClass;
        if (!RegisterClass(&wc)) return fail();
    }
    FrameMenu = LoadMenu(instance, "Tidra2000");
    if (!FrameMenu) return fail();
    Accelerators = LoadAccelerators(instance, "Tidra2000");
    if (!Accelerators) return fail();
    ChildMenu = LoadMenu(instance, "Tidra2000Child");
    if (!ChildMenu) return fail();
    TreePopupMenu = LoadMenu(instance, "TreeViewPopup");
    MainWindow = CreateWindowEx(0, MainWindowClass, "Tidra 2000 Pre-Processor",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_MAXIMIZE | WS_VISIBLE, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, FrameMenu, instance, 0);
    if (!MainWindow) return fail();
    ShowWindow(MainWindow, show);
    UpdateWindow(MainWindow);
    SetMainLoopStep(ProcessMessage);
    return true;
}

// GetMessage returns 0 on WM_QUIT, which WM_DESTROY posts with exit code 0; that code comes back
// in wParam.
int RunMessageLoop() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) ProcessMessage(msg);
    return static_cast<int>(msg.wParam);
}

// A key that matches an accelerator has already been sent on as WM_COMMAND, so dispatching it as
// well would handle it twice. The guard here is the outer one: a command started from the message
// runs in a second, nested RunAbandonable.
void ProcessMessage(MSG& msg) {
    RunAbandonable([&] {
        if (!TranslateAccelerator(MainWindow, Accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    });
}

// Handlers for commands, notifications and the close prompt get their own RunAbandonable, so that
// a StopError is caught before it would unwind out of the window procedure.
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            InitCommonControls();
            Toolbar = CreateToolbar(window);
            PostProcessingMode = false;
            ProjectOpen = false;
            SelectedItemType = -1;
            // Comes after Toolbar and the mode flags are set, because it reads the flags and
            // EnableButton skips a null toolbar.
            UpdateMenus(window);
            SetWindowText(window, PreprocessingTitle);
            return 0;
        case WM_CLOSE: {
            // The close box asks the same save prompt as Exit (Exit's own
            // close request is not asked again); Cancel keeps the program.
            ApplyCurrentDirectoryRule();
            // Starts as false so that a stop during the prompt, which leaves the assignment
            // undone, keeps the window open.
            bool close = false;
            RunAbandonable([&] { close = ConfirmCloseRequest(window); });
            if (close) DestroyWindow(window);
            return 0;
        }
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_BATCH_ENDED: ShowEndedBatches(window); return 0;
        case WM_SIZE: LayOut(window); return 0;
        case WM_NOTIFY: {
            ApplyCurrentDirectoryRule();
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header) {
                HWND main = window;
                RunAbandonable([&] { OnNotify(main, *header); });
            }
            return 0;
        }
        case WM_COMMAND: {
            ApplyCurrentDirectoryRule();
            CommandHandler handler = FindCommandHandler(wParam);
            if (!handler) return DefWindowProc(window, message, wParam, lParam);
            RunAbandonable([&] { handler(window); });
            return 0;
        }
        default: return DefWindowProc(window, message, wParam, lParam);
    }
}

// Compares the whole wParam, including the high word, where an accelerator puts 1 and a menu
// choice 0. For example, 40007 with 1 in the high word is 105543, which lies above the range and
// gives nullptr. MainWndProc passes a command without a handler on to DefWindowProc.
CommandHandler FindCommandHandler(WPARAM command) {
    // F1 and Alt+"/" or Alt+"?" (one command) open Help as Help > Contents does.
    if (command == MAKEWPARAM(CMD_KEY_F1, ACCELERATOR_MARK) || command == MAKEWPARAM(CMD_KEY_SLASH, ACCELERATOR_MARK))
        return ShowHelp;
    if (command != CMD_MENU_SAVE && (command < CMD_DELETE || command > CMD_CREATE_NOMFICHS)) return nullptr;
    for (const auto& entry : CommandTable)
        if (static_cast<WPARAM>(entry.Command) == command) return entry.Handler;
    return nullptr;
}

// Returns nullptr when the window cannot be made; LayOut and EnableButton accept that. The zero
// size is settled by TB_AUTOSIZE once the buttons are in.
HWND CreateToolbar(HWND parent) {
    HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, parent,
                              HandleFromNumber<HMENU>(0), ModuleHandle, 0);
    if (!bar) return nullptr;
    // The control must know the size of TBBUTTON before it is given buttons, or it could misread
    // the array.
    SendMessage(bar, TB_BUTTONSTRUCTSIZE, TBBUTTON_SIZE, 0);
    TBADDBITMAP bitmap{ModuleHandle, ToolbarBitmap};
    SendMessage(bar, TB_ADDBITMAP, ToolbarImages, reinterpret_cast<LPARAM>(&bitmap));
    // The first value is the image index, unused in separators. The 16 entries are 12 buttons and
    // 4 separators. The states here are just a start, since UpdateMenus disables what does not
    // apply. The two mode buttons form a check group, so pressing one releases the other.
    const TBBUTTON buttons[] = {
        {0, CMD_NEW, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {1, CMD_OPEN, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {2, CMD_CLOSE, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {3, CMD_SAVE, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},
        {4, CMD_INSERT_SIMULATION, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {5, CMD_INSERT_RUN, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {6, CMD_DELETE, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},
        {7, CMD_CREATE_NOMFICHS, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {8, CMD_SELECT_RUNS, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},
        {9, CMD_PRE_PROCESSOR, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, 0, 0},
        {10, CMD_POST_PROCESSOR, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, 0, 0},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},
        {11, CMD_HELP, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
    };
    SendMessage(bar, TB_ADDBUTTONS, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
    SendMessage(bar, TB_AUTOSIZE, 0, 0);
    ShowWindow(bar, SW_SHOW);
    return bar;
}

// Derives the menu and button states afresh from ProjectOpen, PostProcessingMode and
// SelectedItemType, so it must be called after one of them changes. Without a project it returns
// early, as the tree commands sit in ChildMenu, which is not attached then.
void UpdateMenus(HWND mainWindow) {
    SetMenu(mainWindow, ProjectOpen ? ChildMenu : FrameMenu);
    DrawMenuBar(mainWindow);
    if (!ProjectOpen) {
        for (int c : {CMD_NEW, CMD_OPEN}) EnableButton(c, true);
        for (int c : {CMD_CLOSE, CMD_SAVE, CMD_CREATE_NOMFICHS, CMD_SELECT_RUNS, CMD_INSERT_SIMULATION,
                      CMD_INSERT_RUN, CMD_DELETE})
            EnableButton(c, false);
        return;
    }
    for (int c : {CMD_NEW, CMD_OPEN}) EnableButton(c, false);
    for (int c : {CMD_CLOSE, CMD_SAVE}) EnableButton(c, true);
    for (int c : {CMD_CREATE_NOMFICHS, CMD_SELECT_RUNS}) EnableButton(c, !PostProcessingMode);
    // Both stay false in postprocessing mode, where the tree cannot be edited by these commands.
    // In preprocessing mode a selected project node allows a new simulation, while a simulation or
    // run node allows a new run and Delete; the project node itself thus offers no Delete.
    bool simulation = false, run = false;
    if (!PostProcessingMode) {
        simulation = SelectedItemType == NODE_PROJECT;
        run = SelectedItemType == NODE_SIMULATION || SelectedItemType == NODE_RUN;
    }
    EnableTreeCommand(CMD_INSERT_SIMULATION, simulation);
    EnableTreeCommand(CMD_INSERT_RUN, run);
    EnableTreeCommand(CMD_DELETE, run);
}

// A tree view keeps the state image index in bits 12 to 15: image 1, unchecked, gives 4096 and
// image 2, checked, gives 8192. The limit of 8000 lies between the two.
bool IsTreeItemChecked(HWND tree, HTREEITEM item) {
    LRESULT state =
        SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), static_cast<LPARAM>(TVIS_STATEIMAGEMASK));
    return state > 8000;
}

void RemoveTreeItem(HWND tree, HTREEITEM item) { SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)); }

void PreProcessingMode(HWND mainWindow) {
    PostProcessingMode = false;
    if (ZudaridWindow) {
        DestroyWindow(ZudaridWindow);
        // Must be cleared together with the window: the browsers were given the address of this
        // variable, and a later call here would otherwise destroy a stale handle.
        ZudaridWindow = nullptr;
    }
    // The mode flag has to be set before this and UpdateMenus, since UpdateMenus reads it.
    FillOptionList();
    UpdateMenus(mainWindow);
    SetWindowText(mainWindow, PreprocessingTitle);
    // The result browsers stay open behind the main window.
    BringWindowToTop(mainWindow);
}

void PostProcessingModeCommand(HWND mainWindow) {
    ZudaridWindow = ZudaridSettings(mainWindow);
    PostProcessingMode = true;
    FillOptionList();
    UpdateMenus(mainWindow);
    SetWindowText(mainWindow, PostprocessingTitle);
    // The result browsers left open come back over the main window, and
    // their plot requests go to the new graphics window.
    ScanletShowBrowsers(&ZudaridWindow);
}

void ShowHelp(HWND mainWindow) {
    char path[256] = {};
    GetModuleFileName(GetModuleHandle(nullptr), path, sizeof path);
    std::string help = path;
    auto slash = help.find_last_of("\\/");
    help = (slash == std::string::npos ? std::string() : help.substr(0, slash + 1)) + HelpFileName;
    WinHelp(mainWindow, help.c_str(), HELP_FINDER, 0);
}

// A fatal stop shows its reported text if it has one, and other stops show Text(). A stop may come
// before the main window exists or after it is destroyed, so the box then has no owner.
void ShowStop(const StopError& stop) {
    const std::string& text =
        (stop.Kind() == StopKind::Fatal && !stop.Reported().empty()) ? stop.Reported() : stop.Text();
    MessageBox(IsWindow(MainWindow) ? MainWindow : nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR);
}

// Runs the handler and, on a StopError, closes the file units opened since it began, then shows
// the reason. Other exceptions pass through to the caller, with no units closed here. Calls may
// nest: the innermost one catches the stop, and the outer handler carries on as if its call had
// returned normally.
void RunAbandonable(const std::function<void()>& handler) {
    // Between two commands the program holds no log open (the model's
    // numbered logs, when the program has not given them a folder, stay open).
    ++HandlersRunning;
    // Declared before the try block, so it runs after the catch has finished and the message box
    // is gone. A message counts 1 and its command 2; the drop back to 1 leaves the logs open, and
    // the drop to 0 closes them.
    ScopeExit closeLogs([] {
        if (--HandlersRunning == 0) ModuleEnterData::CloseLogsBetweenCommands();
    });
    // The file layer's own table, so that no unit an abandoned command opened is missed.
    const std::vector<int> before = platform::ConnectedUnits();
    try {
        handler();
    } catch (const StopError& stop) {
        // The message and keyword logs stay open until the command has ended,
        // also when the abandoned command opened them.
        const std::string logs[] = {ModuleEnterData::MessageLogName(), ModuleEnterData::UsedKeywordLogName()};
        for (int unit : platform::ConnectedUnits()) {
            // The binary search relies on ConnectedUnits returning units in ascending order. If 5
            // and 6 were connected before and 5, 6, 11 and 12 are now, with 12 the message log,
            // just 11 is closed.
            if (std::binary_search(before.begin(), before.end(), unit)) continue;
            std::string name = UnitFileName(unit);
            if (std::find(std::begin(logs), std::end(logs), name) != std::end(logs)) continue;
            CloseUnit(unit);
        }
        ShowStop(stop);
    }
}

namespace {

// Why a folder cannot hold the program's logs, made when missing; empty when it can.
std::string UnfitLogFolder(const std::string& folder) {
    // An existing entry is no failure yet; the checks below decide whether it will do.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
    struct stat st {};
    // Uses lstat, not stat, so that a link is seen as a link and not as the folder it points to.
    if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != ::geteuid()) return "it is not the user's";
    // Mode 0755 passes, while 0775 is refused for its group write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "others may write in it";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

// An absolute path from the environment; empty when unset, empty or relative.
std::string AbsoluteVariable(const char* name) {
    // A relative path is dropped because the current directory moves with the project, and the
    // logs would move with it.
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// Makes the missing folders of an absolute path, each with mode 0700.
void MakeParents(const std::filesystem::path& folder) {
    // For /home/u the path grows as /, /home, /home/u, and the bare root is skipped. The results
    // of mkdir are ignored since most often the folder exists already; a real failure shows when
    // UnfitLogFolder tests the folder below.
    std::filesystem::path made;
    for (const auto& part : folder) {
        made /= part;
        if (made.has_relative_path()) ::mkdir(made.c_str(), 0700);
    }
}

}  // namespace

// Tries $XDG_STATE_HOME, then .local/state under $HOME or, failing that, under the home folder in
// the user database. If the tidra folder there is unfit, temporary folders follow. The folder is
// made during the search, and std::cerr tells when the first choice was not used.
std::string ProgramLogFolder() {
    std::string state = AbsoluteVariable("XDG_STATE_HOME");
    if (state.empty()) {
        std::string home = AbsoluteVariable("HOME");
        if (home.empty())
            if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
                home = user->pw_dir;
        if (!home.empty()) state = home + "/.local/state";
    }
    std::string why;
    std::string folder;
    if (!state.empty()) {
        MakeParents(state);
        folder = (std::filesystem::path(state) / "tidra").lexically_normal().string();
        why = UnfitLogFolder(folder);
        if (why.empty()) return folder;
    }
    // A private temporary folder: $TMPDIR's (else /tmp's) tidra-<uid>, else a new one beside it.
    std::vector<std::string> temporaries;
    if (std::string temporary = AbsoluteVariable("TMPDIR"); !temporary.empty()) temporaries.push_back(temporary);
    // /tmp is still tried after $TMPDIR, but not twice when both are the same.
    if (temporaries.empty() || temporaries.front() != "/tmp") temporaries.push_back("/tmp");
    std::string chosen;
    // For user 1000 the first try is /tmp/tidra-1000, which later starts can share. If it is
    // unfit, for example because another user owns it, mkdtemp replaces the six X characters in
    // place and makes a new folder with a unique name.
    for (const std::string& temporary : temporaries) {
        const std::string own = (std::filesystem::path(temporary) / ("tidra-" + std::to_string(::geteuid()))).string();
        if (UnfitLogFolder(own).empty()) {
            chosen = own;
        } else if (std::string made = own + "-XXXXXX"; ::mkdtemp(made.data())) {
            chosen = made;
        }
        if (!chosen.empty()) break;
    }
    const std::string unfit = folder.empty() ? std::string("no state folder") : folder + ": " + why;
    if (chosen.empty()) {
        // Never the project's folder: a folder that no one can make, so that a
        // log to be made says that it cannot be opened.
        std::cerr << "tidra: no folder can hold the logs (" << unfit << ")\n";
        // /dev/null is not a folder, so nothing can be made below it, and opening a log there
        // fails.
        return "/dev/null/tidra";
    }
    std::cerr << "tidra: the logs go to " << chosen << " (" << unfit << ")\n";
    return chosen;
}

void UseProgramLogFolder() { ModuleEnterData::SetLogFolder(ProgramLogFolder()); }

// Forgets the handles without destroying windows, menus or the project, so whoever owns them must
// release them first. HandlersRunning is left alone, which keeps the count right when this runs
// inside a handler.
void ResetInterfaceState() {
    Instance = nullptr;
    ModuleHandle = nullptr;
    MainWindow = Toolbar = TreeView = ListView = ZudaridWindow = nullptr;
    CurrentProject = nullptr;
    ProjectOpen = PostProcessingMode = false;
    SelectedItemType = -1;
    SelectedTreeItem = nullptr;
    FrameMenu = ChildMenu = TreePopupMenu = nullptr;
    Accelerators = nullptr;
}

}  // namespace tidra::app

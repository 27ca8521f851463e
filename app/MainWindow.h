// The program's entry, its main window with toolbar and menus, the command
// dispatch, the two processing modes, help and the program-wide interface
// state that the project manager's commands share.
#pragma once

#include "app/ProjectRecords.h"
#include "foundation/Runtime.h"
#include "platform/Window.h"

#include <functional>
#include <string>

namespace tidra::app {

using namespace platform;

// Commands of the menus, the toolbar and the tree's context menu.
enum Command : int {
    CMD_DELETE = 40007,
    CMD_PROPERTIES = 40009,
    CMD_NEW = 40021,
    CMD_OPEN = 40022,
    CMD_SAVE = 40023,
    CMD_INSERT_SIMULATION = 40024,
    CMD_INSERT_RUN = 40025,
    CMD_SELECT_RUNS = 40026,
    CMD_ABOUT = 40028,
    CMD_EXIT = 40029,
    CMD_CLOSE = 40032,
    CMD_PRE_PROCESSOR = 40036,
    CMD_POST_PROCESSOR = 40037,
    CMD_HELP = 40038,
    CMD_CREATE_NOMFICHS = 40042,
    CMD_MENU_SAVE = 30004,
    CMD_KEY_F1 = 30012,
    CMD_KEY_SLASH = 30015,
};

// Node types of the project tree, kept as each item's parameter.
enum NodeType : int { NODE_PROJECT = 1, NODE_SIMULATION = 2, NODE_RUN = 3, NODE_BATHYMETRY = 4, NODE_EXECUTABLE = 5 };

// Program-wide interface state, one for the life of the program.
extern HINSTANCE Instance;       // the program's instance
extern HMODULE ModuleHandle;     // the program file's module (toolbar bitmap, tooltip texts)
extern HWND MainWindow;
extern HWND Toolbar;
extern HWND TreeView;            // the project views: none while no project is open
extern HWND ListView;
extern ProjectRecord* CurrentProject;
extern bool ProjectOpen;
extern bool PostProcessingMode;
extern int SelectedItemType;     // -1: no node selected
extern HTREEITEM SelectedTreeItem;
extern HWND ZudaridWindow;
extern HMENU FrameMenu;
extern HMENU ChildMenu;
extern HMENU TreePopupMenu;
extern HACCEL Accelerators;

inline constexpr const char* MainWindowClass = "Tidra2000Main";
inline constexpr const char* StartUpFailureText = "Error initializing application Tidra2000";
inline constexpr const char* HelpFileName = "TIDRA 2000.HLP";

// The entry: starts up and runs the message loop; the quit message's
// parameter is the exit code, 0 when start-up fails.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
// Start-up alone (steps before the loop); false when it failed and was reported.
bool StartUp(HINSTANCE instance, HINSTANCE previous, int show);
// The message loop; returns the quit message's parameter.
int RunMessageLoop();
// One step of the loop: accelerators against the main window, then
// translation and dispatch. A stop raised meanwhile is shown, not fatal.
void ProcessMessage(MSG& msg);

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateMenus(HWND mainWindow);
HWND CreateToolbar(HWND parent);
bool IsTreeItemChecked(HWND tree, HTREEITEM item);
void RemoveTreeItem(HWND tree, HTREEITEM item);

// The handler of a command, by its number; nullptr outside the table.
using CommandHandler = void (*)(HWND mainWindow);
CommandHandler FindCommandHandler(WPARAM command);

// The mode commands and help.
void PreProcessingMode(HWND mainWindow);
void PostProcessingModeCommand(HWND mainWindow);
void ShowHelp(HWND mainWindow);

// Shows a stop that ended a command in a message box captioned "Error": the
// reported message of a fatal report, else the stop text.
void ShowStop(const StopError& stop);

// Runs a handler of the program: a stop abandons it, releases the file units
// it opened and is shown; the program goes on. Once the outermost handler has
// ended, the logs are closed when they are in the program's own folder.
void RunAbandonable(const std::function<void()>& handler);

// The folder of the program's own logs, never the project's: $XDG_STATE_HOME/tidra
// (an absolute XDG_STATE_HOME), else ~/.local/state/tidra, made with mode 0700
// when missing. A folder there that is a link, not a folder, not the user's or
// writable by others is refused, and so is one that cannot be made: the logs
// then go to the private temporary folder tidra-<uid> under $TMPDIR, else
// under /tmp, else to a new private folder beside it, and the standard error
// says so (when none can be had: a folder that cannot exist, so that the logs
// say they cannot be opened).
std::string ProgramLogFolder();
// The program's logs go to ProgramLogFolder(), one pair that each start
// begins anew and that is closed after every command (the program's start).
void UseProgramLogFolder();

// Back to the state before start-up (tests).
void ResetInterfaceState();

}  // namespace tidra::app

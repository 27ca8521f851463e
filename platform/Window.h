// The in-memory window system: classes and procedures, windows, the message
// queue and loop, menus, accelerators, dialogs, message boxes, common dialogs,
// fonts, bitmaps and image lists. It keeps every window's state in memory so
// that a program runs, and is tested, without a screen.
#pragma once

#include "platform/Controls.h"
#include "platform/WindowTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A user interface that nobody answers: a message box, dialog, file dialog,
// popup menu or folder picker with no scripted answer, or an action of the
// scripted user on something that is not there or cannot take it.
class UnexpectedUi : public std::logic_error {
public:
    explicit UnexpectedUi(const std::string& what) : std::logic_error(what) {}
};
[[noreturn]] void FailUi(const std::string& what);

// ---------------------------------------------------------------------------
// Classes and windows.
BOOL RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menuOrId, HINSTANCE instance, LPARAM param);
// Test hook: the next creation of a window of this class fails.
void FailNextWindowCreation(const std::string& className);
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menuOrId, HINSTANCE instance, LPARAM param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);  // returns whether it was disabled before
BOOL IsWindowEnabled(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
// Puts a top-level window above the other top-level windows on the screen
// (the core keeps no stacking order: it counts the requests, which the display
// carries out).
BOOL BringWindowToTop(HWND window);
unsigned RaiseRequests(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);  // screen coordinates
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL PtInRect(const RECT* rect, POINT point);
HWND GetParent(HWND window);  // the parent of a child, the owner of a top-level window
HWND GetWindowOwner(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
BOOL SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int size);
int GetWindowTextLength(HWND window);
std::string WindowText(HWND window);
std::string ClassName(HWND window);
LONG_PTR GetWindowLong(HWND window, int index);
LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value);  // returns the former value
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
std::vector<HWND> ChildWindows(HWND parent);  // direct children, in creation order
HWND FindWindow(LPCSTR className, LPCSTR title);  // a visible or hidden top-level window
std::vector<HWND> TopLevelWindows();
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// The title the window had when it first became visible (empty when never shown).
std::string FirstShownTitle(HWND window);

// ---------------------------------------------------------------------------
// Messages.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Takes the next message of the thread. When the queue is empty it asks the
// input source (the scripted user in tests); with no input at all, outside a
// modal loop it returns the quit message, inside one it fails.
BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::size_t PendingMessageCount();

// Where input comes from when the queue is empty: a function that delivers
// the next input (posting or sending messages) and returns false when it has
// none. nullptr: no input source.
using InputSource = std::function<bool()>;
void SetInputSource(InputSource source);

// The step of the program's main loop (accelerators, translation, dispatch),
// used by PumpMessages when something outside the loop delivers input.
using MessageStep = std::function<void(MSG&)>;
void SetMainLoopStep(MessageStep step);
// Handles every queued message with the main loop's step (or dispatch alone);
// a quit message is left at the head of the queue.
void PumpMessages();
// The exit code of the quit message that ended the last loop, when there was one.
std::optional<int> QuitCode();

// Keyboard modifier state as the next keystrokes see it.
short GetKeyState(int virtualKey);
void SetKeyDown(int virtualKey, bool down);

// Cursor position in screen coordinates (set by the scripted user).
BOOL GetCursorPos(POINT* point);
void SetCursorPos(int x, int y);

// ---------------------------------------------------------------------------
// Metrics.
int GetSystemMetrics(int index);
int GetDeviceCaps(int index);
void SetScreenSize(int width, int height);
LONG GetDialogBaseUnits();
// Dialog units become pixels by the base units of the font the dialogs are
// shown in (its average character width and its height): a horizontal unit
// is a quarter of the width, a vertical one an eighth of the height. The
// display sets those of its font; without one, 6 by 13 pixels.
inline constexpr int DefaultDialogBaseX = 6;
inline constexpr int DefaultDialogBaseY = 13;
void SetDialogBaseUnits(int x, int y);  // 0: back to the default
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
BOOL MapDialogRect(HWND dialog, RECT* rect);

// ---------------------------------------------------------------------------
// Common controls.
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
int CommonControlsInitialisations();

// ---------------------------------------------------------------------------
// Menus.
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 (as UINT) for a pop-up or a bad position
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // -1 (as UINT) when not found
int EnableMenuItem(HMENU menu, UINT item, UINT flags);  // former state, -1 when not found
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
BOOL DrawMenuBar(HWND window);
// Shows a popup menu; the chosen item's command is posted to the owner as a
// command message (or returned with TPM_RETURNCMD). The scripted user chooses.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL IsMenu(HMENU menu);
// Finds the item of a command anywhere in the menu (pop-ups searched too).
struct MenuItemInfo {
    std::string Text;
    UINT Id = 0;
    UINT Flags = 0;
    HMENU Popup = nullptr;
};
std::vector<MenuItemInfo> MenuItems(HMENU menu);
std::optional<MenuItemInfo> FindMenuCommand(HMENU menu, UINT command);

// Popup menus shown so far, for tests.
struct PopupRecord {
    HMENU Menu = nullptr;
    HWND Owner = nullptr;
    int X = 0, Y = 0;
    UINT Flags = 0;
    std::vector<MenuItemInfo> Items;  // as they were when shown
};
const std::vector<PopupRecord>& PopupMenusShown();

// ---------------------------------------------------------------------------
// Accelerators.
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int TranslateAccelerator(HWND window, HACCEL table, MSG* msg);
std::vector<ACCEL> AcceleratorEntries(HACCEL table);

// ---------------------------------------------------------------------------
// Dialogs.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// The modal dialogs whose loops are running, innermost last.
std::vector<HWND> ModalDialogs();
bool IsDialog(HWND window);

// ---------------------------------------------------------------------------
// Message boxes.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
struct MessageBoxRecord {
    HWND Owner = nullptr;
    std::string Text;
    std::string Caption;
    UINT Type = 0;
    int Answer = 0;
};
const std::vector<MessageBoxRecord>& MessageBoxesShown();

// ---------------------------------------------------------------------------
// Common dialogs.
inline constexpr DWORD OFN_READONLY = 0x1;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x8;
inline constexpr DWORD OFN_SHOWHELP = 0x10;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;

struct OPENFILENAME {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    LPCSTR lpstrFilter = nullptr;  // pairs of texts ended by NULs, the list ended by a second NUL
    LPSTR lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;
    LPSTR lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    LPSTR lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    LPCSTR lpstrDefExt = nullptr;
};
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
struct FileDialogRecord {
    bool Save = false;
    HWND Owner = nullptr;
    std::string Title;
    std::vector<std::pair<std::string, std::string>> Filters;
    DWORD FilterIndex = 0;
    std::string InitialName;
    DWORD MaxFile = 0;
    DWORD Flags = 0;
    std::string DefaultExtension;
    std::string CurrentDirectory;  // when the dialog opened
    std::optional<std::string> Answer;  // the chosen path, none when cancelled
};
const std::vector<FileDialogRecord>& FileDialogsShown();

// The shell's folder picker, with OLE initialised around it by the caller.
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x1;
struct FolderPickerRequest {
    HWND Owner = nullptr;
    std::string Title;
    UINT Flags = 0;
};
// The chosen folder's path, none when cancelled.
std::optional<std::string> PickFolder(const FolderPickerRequest& request);
const std::vector<FolderPickerRequest>& FolderPickersShown();
long CoInitialize(void* reserved);
void CoUninitialize();
int OleInitialisations();  // initialisations not yet released

// ---------------------------------------------------------------------------
// Fonts, bitmaps and image lists.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face);
struct FontRecord {
    int Height = 0, Width = 0, Escapement = 0, Orientation = 0, Weight = 0;
    DWORD Italic = 0, Underline = 0, StrikeOut = 0, CharSet = 0, OutPrecision = 0, ClipPrecision = 0, Quality = 0,
          PitchAndFamily = 0;
    std::string Face;
    bool Deleted = false;
};
const FontRecord* FontOf(HFONT font);  // also for deleted fonts
BOOL DeleteObject(HFONT font);
BOOL DeleteObject(HBITMAP bitmap);
int LiveFontCount();

struct BitmapRecord {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Pixels;  // palette indices, row by row from the top
    bool Deleted = false;
};
HBITMAP CreateBitmapFromPixels(int width, int height, std::vector<unsigned char> pixels);
const BitmapRecord* BitmapOf(HBITMAP bitmap);
int LiveBitmapCount();  // bitmaps made and not yet deleted

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);  // index of the first image added, -1 on failure
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_Destroy(HIMAGELIST list);
struct ImageListRecord {
    int Width = 0, Height = 0;
    UINT Flags = 0;
    int Initial = 0, Grow = 0;
    int Count = 0;
    std::vector<HBITMAP> Sources;  // the bitmap each added image came from
    bool Destroyed = false;
};
const ImageListRecord* ImageListOf(HIMAGELIST list);

// ---------------------------------------------------------------------------
// Windows Help in place: the request is recorded; when the help file exists it
// is opened with the system's viewer, otherwise nothing happens.
BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, std::uintptr_t data);
struct HelpRequest {
    HWND Owner = nullptr;
    std::string File;
    UINT Command = 0;
    bool Opened = false;
};
const std::vector<HelpRequest>& HelpRequests();

// ---------------------------------------------------------------------------
// Starts afresh: destroys every window, menu, table and object, forgets the
// records kept for tests, the input source and the main loop's step, and puts
// the screen and dialog settings back. Registered classes and loaded
// resources stay, and handles are never handed out twice.
void ResetWindowSystem();

}  // namespace platform

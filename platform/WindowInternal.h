// Internal records of the window system, shared by its source files only.
#pragma once

#include "platform/Controls.h"
#include "platform/Window.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::detail {

std::uintptr_t NewHandleNumber();

struct ClassRecord {
    std::string Name;
    WNDCLASS Class;
    bool BuiltIn = false;
};

struct WindowRecord {
    std::uintptr_t Number = 0;
    HWND Handle = nullptr;
    std::string ClassName;  // as registered
    WNDPROC Proc = nullptr;
    std::string Title;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    HWND Parent = nullptr;  // children only
    HWND Owner = nullptr;   // top-level windows only
    int ControlId = 0;
    HMENU Menu = nullptr;
    HINSTANCE Instance = nullptr;
    RECT Rect;  // children: in the parent's client coordinates; top-level: screen
    bool Visible = false;
    bool EverShown = false;
    std::string FirstShownTitle;
    std::vector<HWND> Children;
    std::map<int, LONG_PTR> Longs;  // user data, extra bytes, dialog result slot
    std::unique_ptr<ControlState> Control;
    HFONT Font = nullptr;
    bool Dead = false;
    bool Destroying = false;
    unsigned RaiseRequests = 0;  // BringWindowToTop calls
    // Top-level windows: the change generation when something in the window
    // or under it last changed (see NoteChange).
    std::uint64_t Changed = 0;
    // Dialogs.
    bool IsDialog = false;
    DLGPROC DialogProc = nullptr;
    bool Ended = false;
    INT_PTR Result = 0;
    HFONT DialogFont = nullptr;  // the template's font, owned by the dialog
};

WindowRecord* Find(HWND window);

// What a display shows of the window system lives in its records: windows,
// control states, menus and image lists. Every operation that may change one
// notes the change, after it made it (and before, so that a change still
// under way is never taken for none): the change generation moves, and the
// window's top-level window keeps the generation of its last change. A
// display then brings only the windows that changed in line.
std::uint64_t ChangeGeneration();
// The generation of the last change in a top-level window or under it (0:
// none since the window system started, or no such window).
std::uint64_t WindowChangeGeneration(HWND topLevel);
// Something in the window (or anywhere under its top-level window) changed;
// with no window or a window that is gone only the generation moves.
void NoteChange(HWND window);
// Something every window may show changed (an image list, the dialog units).
void NoteEverythingChanged();
// A menu changed: every top-level window with a menu bar may show it.
void NoteMenuChanged();
// Notes a change of the window when made and again when the scope ends, also
// when an exception leaves it; the top-level window is the one the window had
// when the scope began (a window destroyed meanwhile still marks it).
class ChangeScope {
public:
    explicit ChangeScope(HWND window);
    ~ChangeScope();
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    HWND top_;
};
HWND TopLevelOf(HWND window);
bool IsDescendant(HWND ancestor, HWND window);
// Client-area origin of a window in screen coordinates.
POINT ClientOrigin(HWND window);
void SetState(HWND window, std::unique_ptr<ControlState> state);

// Sends a command notification (WM_COMMAND with the control's number and the
// code) to the control's parent.
void NotifyParentCommand(HWND control, UINT code);
// Sends a WM_NOTIFY to the control's parent; returns its result.
LRESULT NotifyParent(HWND control, NMHDR& header);

// The built-in control procedures.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabControlProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolTipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogWindowProc(HWND, UINT, WPARAM, LPARAM);
void RegisterBuiltInClasses();

// What the user's hands do to controls (the scripted user uses these).
BOOL SelectTreeItemByUser(HWND tree, HTREEITEM item);
void SetListRowState(HWND list, int index, UINT state, UINT mask);
POINT ListRowPoint(int row);
void EndListLabelEdit(HWND list, const std::optional<std::string>& text);  // a point inside the row, in the list's client coordinates
void PressToolbarButtonByUser(HWND toolbar, int command);
// A click on an up-down control's arrow: one step from what the buddy shows,
// kept within the range.
void StepUpDownByUser(HWND upDown, bool up);
void ResetDialogRecords();
void ResetHelpRequests();

// Modal loops that are running, innermost last.
std::vector<HWND>& ModalStack();

// The answers of the user interface that asks the user (set by the scripted
// user; without it the window system answers as nobody would).
struct UiAnswers {
    virtual ~UiAnswers() = default;
    virtual int MessageBoxAnswer(const MessageBoxRecord& box) = 0;
    virtual std::optional<std::string> FileDialogAnswer(const FileDialogRecord& dialog) = 0;
    virtual std::optional<std::string> FolderAnswer(const FolderPickerRequest& request) = 0;
    virtual std::optional<UINT> PopupAnswer(const PopupRecord& popup) = 0;
};
void SetUiAnswers(UiAnswers* answers);
UiAnswers* CurrentUiAnswers();

// Button helpers shared with the dialog manager and the scripted user.
bool IsPushButton(HWND window);
bool IsRadioButton(HWND window);

}  // namespace platform::detail

/*
 * Keeps a Win32-like window system in memory: windows, messages, menus, accelerators, fonts and
 * images are records in one System object, and a handle is just the number of a record. Callers'
 * requests end in SendMessage, which runs the window's procedure, or in a queue that GetMessage
 * and PumpMessages drain. When the queue is empty, GetMessage asks an input source for the next
 * user action, so a script can drive the program. Changes advance a generation counter, by which a
 * viewer can tell which top-level windows may look different. ResetWindowSystem destroys the
 * windows and clears most of the shared state.
 */
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/Zudarid.h"
#include "platform/WindowInternal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <iostream>

namespace platform {

// Does not return: callers such as TrackPopupMenu go on to use a pointer that would be null had
// this call come back.
[[noreturn]] void FailUi(const std::string& what) { throw UnexpectedUi(what); }

namespace detail {
namespace {

// The cast to unsigned char is needed, as toupper is undefined for the negative values a plain
// char may hold. Class names are stored and looked up in this form, which makes them
// case-insensitive.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// An entry is either a command with an Id or a submenu with a Popup; AppendMenu fills one of the
// two, and a non-null Popup is what marks a submenu.
struct MenuEntry {
    std::string Text;
    UINT Id = 0;
    UINT Flags = 0;
    HMENU Popup = nullptr;
};
struct MenuRecord {
    bool IsPopup = false;
    std::vector<MenuEntry> Items;
};

// The whole state of the window system. The maps are keyed by handle number, and since all kinds
// of object draw on the one counter NextNumber, a number belongs to one object only.
struct System {
    std::uintptr_t NextNumber = 0x10000;
    std::map<std::string, ClassRecord> Classes;  // by upper-case name
    // Records are held by pointer, so a record keeps its address while the map changes and when it
    // moves to the Graveyard.
    std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> Windows;
    // Destroyed windows wait here instead of being freed at once, because a function further up
    // the call stack may still hold a pointer to the record.
    std::vector<std::unique_ptr<WindowRecord>> Graveyard;
    // In order of creation; raising a window does not reorder it.
    std::vector<HWND> TopLevel;
    std::deque<MSG> Queue;
    // A pending quit is a flag beside the queue, not a message in it, so messages already posted
    // are delivered first. LastQuit keeps the code after the flag has been taken.
    bool QuitPending = false;
    int PendingQuitCode = 0;
    std::optional<int> LastQuit;
    InputSource Input;
    MessageStep MainStep;
    std::map<int, bool> KeysDown;
    POINT Cursor;
    int ScreenWidth = 1280;
    // The dialog font's base units: average character width and height.
    int DialogBaseX = DefaultDialogBaseX, DialogBaseY = DefaultDialogBaseY;
    int ScreenHeight = 1024;
    HWND Focus = nullptr;
    int CommonControls = 0;
    std::map<std::uintptr_t, MenuRecord> Menus;
    std::vector<PopupRecord> Popups;
    std::map<std::uintptr_t, std::vector<ACCEL>> Accelerators;
    std::map<std::uintptr_t, FontRecord> Fonts;
    std::map<std::uintptr_t, BitmapRecord> Bitmaps;
    std::map<std::uintptr_t, ImageListRecord> ImageLists;
    // The innermost modal dialog is at the back; GetActiveWindow and GetMessage look there first.
    std::vector<HWND> Modal;
    // Borrowed, not owned: whoever sets it must keep it alive until it is replaced.
    UiAnswers* Answers = nullptr;
    // The change generation, and the one of the last change every window may show.
    std::uint64_t Generation = 1;
    std::uint64_t EverythingChanged = 1;
};

// The object is built on first use, so code that runs during static initialisation can call in
// here too.
System& Sys() {
    static System system;
    return system;
}

MenuRecord* FindMenu(HMENU menu) {
    auto it = Sys().Menus.find(NumberFromHandle(menu));
    return it == Sys().Menus.end() ? nullptr : &it->second;
}

// Frame, caption and menu-bar sizes of a window, in pixels.
struct Insets {
    int Frame = 0, Caption = 0, MenuBar = 0;
};
// Child windows get no insets, so their client area is their whole rectangle. For others the sizes
// add up: a frame of 3 on each side, 19 for the caption and 19 for a menu bar.
Insets InsetsOf(const WindowRecord& w) {
    Insets in;
    if (w.Style & WS_CHILD) return in;
    if (w.Style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME) || (w.IsDialog && (w.Style & DS_MODALFRAME)))
        in.Frame = GetSystemMetrics(SM_CXDLGFRAME);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain test
    // for non-zero would give a caption to a window that has only a border.
    if ((w.Style & WS_CAPTION) == WS_CAPTION) in.Caption = GetSystemMetrics(SM_CYCAPTION);
    if (w.Menu) in.MenuBar = GetSystemMetrics(SM_CYMENU);
    return in;
}

// Tells a window its client size, not its outer size. The style decides between SIZE_MAXIMIZED and
// SIZE_RESTORED, so WS_MAXIMIZE has to be set before the size changes.
void SendSize(HWND window) {
    RECT rc;
    GetClientRect(window, &rc);
    auto* w = Find(window);
    WPARAM kind = (w && (w->Style & WS_MAXIMIZE)) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(window, WM_SIZE, kind, MAKELPARAM(static_cast<unsigned>(rc.right), static_cast<unsigned>(rc.bottom)));
}

// Keeps the title of the first showing for FirstShownTitle; later showings and title changes leave
// it alone.
void MarkShown(WindowRecord& w) {
    w.Visible = true;
    if (!w.EverShown) {
        w.EverShown = true;
        w.FirstShownTitle = w.Title;
    }
}

void CollectGraveyard() {
    // Only records no caller can still be using: the loops collect between messages.
    Sys().Graveyard.clear();
}

}  // namespace

std::uintptr_t NewHandleNumber() { return Sys().NextNumber++; }

// The gate for every handle: null, unknown and destroyed windows all give null. A pointer from
// here goes stale once a message is sent, since a procedure may destroy the window, so code that
// runs after a SendMessage looks the handle up again.
WindowRecord* Find(HWND window) {
    if (!window) return nullptr;
    auto it = Sys().Windows.find(NumberFromHandle(window));
    if (it == Sys().Windows.end() || it->second->Dead) return nullptr;
    return it->second.get();
}

// Climbs the Parent links for as long as the window is a child. Gives null when the window, or an
// ancestor on the way, no longer exists.
HWND TopLevelOf(HWND window) {
    auto* w = Find(window);
    while (w && (w->Style & WS_CHILD) && w->Parent) {
        window = w->Parent;
        w = Find(window);
    }
    return w ? window : nullptr;
}

// A window is not its own descendant, and owned windows do not count, because the climb follows
// Parent and not Owner.
bool IsDescendant(HWND ancestor, HWND window) {
    auto* w = Find(window);
    while (w && (w->Style & WS_CHILD) && w->Parent) {
        if (w->Parent == ancestor) return true;
        w = Find(w->Parent);
    }
    return false;
}

// The screen position of the client area's corner, summed up through the parents. A top-level
// window at (100, 50) with a frame and a caption but no menu has its origin at (103, 72); a child
// at (10, 20) in it then starts at (113, 92).
POINT ClientOrigin(HWND window) {
    auto* w = Find(window);
    if (!w) return {};
    if ((w->Style & WS_CHILD) && w->Parent) {
        POINT p = ClientOrigin(w->Parent);
        return {p.x + w->Rect.left, p.y + w->Rect.top};
    }
    Insets in = InsetsOf(*w);
    return {w->Rect.left + in.Frame, w->Rect.top + in.Frame + in.Caption + in.MenuBar};
}

// Takes ownership of the state and frees the one it replaces, so pointers got from AnyControlState
// before are no longer valid. If the window is gone, the new state is freed as well.
void SetState(HWND window, std::unique_ptr<ControlState> state) {
    if (auto* w = Find(window)) w->Control = std::move(state);
    NoteChange(window);
}

std::uint64_t ChangeGeneration() { return Sys().Generation; }

// The later of the window's own change and the last change that concerned every window: 7 for the
// window and 9 for all gives 9. A window that no longer exists reports the latter alone.
std::uint64_t WindowChangeGeneration(HWND topLevel) {
    const WindowRecord* w = Find(topLevel);
    return std::max(w ? w->Changed : 0, Sys().EverythingChanged);
}

namespace {
// The generation advances even when there is no such window, so a destroyed window still counts as
// a change.
void MarkTopLevel(HWND top) {
    ++Sys().Generation;
    if (WindowRecord* w = Find(top)) w->Changed = Sys().Generation;
}
}  // namespace

void NoteChange(HWND window) { MarkTopLevel(TopLevelOf(window)); }

void NoteEverythingChanged() { Sys().EverythingChanged = ++Sys().Generation; }

// A menu does not know which windows show it, so each top-level window that has a menu is marked,
// whichever menu was changed.
void NoteMenuChanged() {
    ++Sys().Generation;
    for (HWND t : Sys().TopLevel)
        if (WindowRecord* w = Find(t); w && w->Menu) w->Changed = Sys().Generation;
}

// Marks the window both when the work begins and when it ends, so a reader that looks in the
// middle still sees a newer generation afterwards. The top-level window is remembered up front, as
// the window itself may be destroyed in between.
ChangeScope::ChangeScope(HWND window) : top_(TopLevelOf(window)) { MarkTopLevel(top_); }

ChangeScope::~ChangeScope() { MarkTopLevel(top_); }

// Reports to the parent only, never to an owner. The control's handle goes in the second
// parameter, which is 0 when the command comes from a menu or an accelerator.
void NotifyParentCommand(HWND control, UINT code) {
    auto* w = Find(control);
    if (!w || !w->Parent) return;
    SendMessage(w->Parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(w->ControlId), code),
                reinterpret_cast<LPARAM>(control));
}

// Fills in the sender's handle and number; the notification code must already be set by the
// caller. Unlike NotifyParentCommand, a window that is not a child reports to its owner. The
// answer of the procedure is passed back, and 0 stands for no receiver.
LRESULT NotifyParent(HWND control, NMHDR& header) {
    auto* w = Find(control);
    if (!w) return 0;
    HWND parent = (w->Style & WS_CHILD) ? w->Parent : w->Owner;
    if (!parent) return 0;
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(w->ControlId);
    return SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(w->ControlId), reinterpret_cast<LPARAM>(&header));
}

std::vector<HWND>& ModalStack() { return Sys().Modal; }
void SetUiAnswers(UiAnswers* answers) { Sys().Answers = answers; }
UiAnswers* CurrentUiAnswers() { return Sys().Answers; }

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------
// Classes and windows.
BOOL RegisterClass(const WNDCLASS* wc) {
    RegisterBuiltInClasses();
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) return FALSE;
    std::string key = Upper(wc->lpszClassName);
    if (Sys().Classes.count(key)) return FALSE;
    ClassRecord rec;
    rec.Name = wc->lpszClassName;
    rec.Class = *wc;
    // These point into the caller's memory, which need not outlive the call; the name lives on in
    // rec.Name.
    rec.Class.lpszClassName = nullptr;
    rec.Class.lpszMenuName = nullptr;
    Sys().Classes[key] = rec;
    return TRUE;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    if (!className || IS_INTRESOURCE(className)) return FALSE;
    auto it = Sys().Classes.find(Upper(className));
    if (it == Sys().Classes.end() || it->second.BuiltIn) return FALSE;
    Sys().Classes.erase(it);
    return TRUE;
}

namespace detail {
void RegisterBuiltIn(const char* name, WNDPROC proc) {
    ClassRecord rec;
    rec.Name = name;
    rec.Class.lpfnWndProc = proc;
    rec.BuiltIn = true;
    Sys().Classes[Upper(name)] = rec;
}

void RegisterBuiltInClasses() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so that the list is gone through once per run.
    // ResetWindowSystem does not undo it, and the classes stay registered.
    done = true;
    RegisterBuiltIn(WC_BUTTON, ButtonProc);
    RegisterBuiltIn(WC_STATIC, StaticProc);
    RegisterBuiltIn(WC_EDIT, EditProc);
    RegisterBuiltIn(WC_COMBOBOX, ComboBoxProc);
    RegisterBuiltIn(WC_LISTBOX, ListBoxProc);
    RegisterBuiltIn(WC_TREEVIEW, TreeViewProc);
    RegisterBuiltIn(WC_LISTVIEW, ListViewProc);
    RegisterBuiltIn(WC_TABCONTROL, TabControlProc);
    RegisterBuiltIn(UPDOWN_CLASS, UpDownProc);
    RegisterBuiltIn(TOOLBARCLASSNAME, ToolbarProc);
    RegisterBuiltIn(TOOLTIPS_CLASS, ToolTipProc);
    RegisterBuiltIn(WC_DIALOG, DialogWindowProc);
}
}  // namespace detail

namespace {
std::map<std::string, int>& CreationFailures() {
    static std::map<std::string, int> failures;
    return failures;
}
}  // namespace

// Calls add up: two calls for a class make its next two creations fail.
void FailNextWindowCreation(const std::string& className) { CreationFailures()[Upper(className)]++; }

// Creation runs in a fixed order: checks, record, entry in the tables, WM_CREATE, WM_SIZE, then
// the showing. Null comes back for an unknown class, a missing parent, a failure asked for by
// FailNextWindowCreation or a procedure that refuses.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menuOrId, HINSTANCE instance, LPARAM param) {
    RegisterBuiltInClasses();
    if (!className || IS_INTRESOURCE(className)) return nullptr;
    std::string key = Upper(className);
    auto cls = Sys().Classes.find(key);
    if (cls == Sys().Classes.end()) return nullptr;
    // Checked after the class lookup, so an attempt with an unknown class does not use up a
    // requested failure.
    if (auto f = CreationFailures().find(key); f != CreationFailures().end() && f->second > 0) {
        f->second--;
        return nullptr;
    }
    bool child = (style & WS_CHILD) != 0;
    if (child && !Find(parent)) return nullptr;
    if (!child && parent && !Find(parent)) return nullptr;

    auto rec = std::make_unique<WindowRecord>();
    rec->Number = NewHandleNumber();
    rec->Handle = HandleFromNumber<HWND>(rec->Number);
    rec->ClassName = cls->second.Name;
    rec->Proc = cls->second.Class.lpfnWndProc;
    rec->Title = (title && !IS_INTRESOURCE(title)) ? title : "";
    rec->Style = style;
    rec->ExStyle = exStyle;
    rec->Instance = instance;
    // The same argument means two things: a child's control number, or the menu of any other
    // window. A non-child's parent argument becomes its owner, raised to the top-level window that
    // contains it.
    if (child) {
        rec->Parent = parent;
        rec->ControlId = static_cast<int>(reinterpret_cast<std::intptr_t>(menuOrId));
    } else {
        rec->Owner = parent ? TopLevelOf(parent) : nullptr;
        rec->Menu = menuOrId;
    }
    // Gives each whole group of four extra bytes a zeroed slot: 10 extra bytes make slots 0 and 4.
    // SetWindowLong refuses other indexes from 0 up, so this list is the bound.
    for (int i = 0; i + 4 <= cls->second.Class.cbWndExtra; i += 4) rec->Longs[i] = 0;
    if (!child && (style & WS_MAXIMIZE)) {
        rec->Rect = {0, 0, Sys().ScreenWidth, Sys().ScreenHeight};
    } else {
        int px = (x == CW_USEDEFAULT) ? (child ? 0 : 40) : x;
        // As in Win32, x alone decides whether the position is the default, and width alone
        // whether the size is; y and height are then ignored.
        int py = (x == CW_USEDEFAULT) ? (child ? 0 : 40) : y;
        int w = (width == CW_USEDEFAULT) ? (child ? 0 : 640) : width;
        int h = (width == CW_USEDEFAULT) ? (child ? 0 : 480) : height;
        rec->Rect = {px, py, px + std::max(w, 0), py + std::max(h, 0)};
    }
    // The handle is copied out first, because rec is empty after the move. The record must be in
    // the tables before WM_CREATE is sent, or the procedure could not find its own window.
    HWND handle = rec->Handle;
    Sys().Windows[rec->Number] = std::move(rec);
    if (child)
        Find(parent)->Children.push_back(handle);
    else
        Sys().TopLevel.push_back(handle);
    NoteChange(handle);

    // The procedure sees the arguments as they were passed, so x or cx may still be CW_USEDEFAULT;
    // the resolved rectangle is in the record.
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    bool ok = false;
    try {
        ok = SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) != -1;
    } catch (...) {
        // A procedure that throws must not leave a half-created window behind, so it is removed
        // before the exception goes on.
        DestroyWindow(handle);
        throw;
    }
    // The procedure may refuse with -1, or may return normally after destroying its own window; in
    // both cases the caller gets null.
    if (!ok || !Find(handle)) {
        DestroyWindow(handle);
        return nullptr;
    }
    // Comes after WM_CREATE, so that the handler of WM_SIZE can already lay out children made
    // there. The showing comes last and records a title that was set during creation.
    SendSize(handle);
    if (auto* w = Find(handle); w && (w->Style & WS_VISIBLE)) MarkShown(*w);
    NoteChange(handle);
    return handle;
}

HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menuOrId, HINSTANCE instance, LPARAM param) {
    return CreateWindowEx(0, className, title, style, x, y, width, height, parent, menuOrId, instance, param);
}

// Takes a window down with what belongs to it: owned windows first, then WM_DESTROY while the
// children still exist, then the children, then WM_NCDESTROY. Only after that does the record
// leave the tables.
BOOL DestroyWindow(HWND window) {
    auto* w = Find(window);
    if (!w) return FALSE;
    // A handler of WM_DESTROY may call this again for the same window; the flag ends that second
    // call instead of letting it recurse.
    if (w->Destroying) return TRUE;
    w->Destroying = true;
    ChangeScope change(window);
    // Owned windows go first.
    std::vector<HWND> owned;
    // Collected before any is destroyed, because each destruction removes entries from TopLevel
    // and would upset the loop over it.
    for (HWND t : Sys().TopLevel)
        if (auto* o = Find(t); o && o->Owner == window) owned.push_back(t);
    for (HWND o : owned) DestroyWindow(o);
    if (Sys().Focus == window || IsDescendant(window, Sys().Focus)) Sys().Focus = nullptr;
    SendMessage(window, WM_DESTROY, 0, 0);
    // A copy, since each child erases itself from the parent's list as it goes.
    std::vector<HWND> children = Find(window) ? Find(window)->Children : std::vector<HWND>{};
    for (HWND c : children) DestroyWindow(c);
    SendMessage(window, WM_NCDESTROY, 0, 0);
    // The handlers have run in the meantime, so the record is looked up afresh before it is used.
    w = Find(window);
    if (!w) return TRUE;
    // Only the font held in DialogFont is deleted with the window; the one set by WM_SETFONT is
    // not touched through w->Font.
    if (w->DialogFont) DeleteObject(w->DialogFont);
    if ((w->Style & WS_CHILD) && w->Parent) {
        if (auto* p = Find(w->Parent)) std::erase(p->Children, window);
    } else {
        std::erase(Sys().TopLevel, window);
    }
    w->Dead = true;
    w->Visible = false;
    auto it = Sys().Windows.find(NumberFromHandle(window));
    Sys().Graveyard.push_back(std::move(it->second));
    Sys().Windows.erase(it);
    // A handler may have given the window the focus again after it was cleared above.
    if (Sys().Focus == window) Sys().Focus = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

// Returns whether the window was visible before, not whether the call worked. The Visible flag and
// the WS_VISIBLE style are changed together here.
BOOL ShowWindow(HWND window, int command) {
    auto* w = Find(window);
    if (!w) return FALSE;
    ChangeScope change(window);
    BOOL was = w->Visible ? TRUE : FALSE;
    if (command == SW_HIDE) {
        w->Visible = false;
        w->Style &= ~WS_VISIBLE;
    } else {
        w->Style |= WS_VISIBLE;
        MarkShown(*w);
        if (command == SW_SHOWMAXIMIZED && !(w->Style & WS_CHILD)) {
            // Set before the move, so that the WM_SIZE it causes reports SIZE_MAXIMIZED.
            w->Style |= WS_MAXIMIZE;
            MoveWindow(window, 0, 0, Sys().ScreenWidth, Sys().ScreenHeight, TRUE);
        }
    }
    return was;
}

BOOL UpdateWindow(HWND window) { return IsWindow(window); }

// A child counts as visible only if all its parents are too; the climb ends at the first window
// that is not a child, so a hidden owner does not matter.
BOOL IsWindowVisible(HWND window) {
    auto* w = Find(window);
    while (w) {
        if (!w->Visible) return FALSE;
        if (!(w->Style & WS_CHILD)) return TRUE;
        w = Find(w->Parent);
    }
    return FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    auto* w = Find(window);
    if (!w) return FALSE;
    ChangeScope change(window);
    BOOL wasDisabled = (w->Style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->Style &= ~WS_DISABLED;
    else
        w->Style |= WS_DISABLED;
    // The message goes out only on a real change: enabling compares the old state with FALSE,
    // disabling with TRUE. The return value is the former disabled state, as in Win32.
    if (wasDisabled != (enable ? FALSE : TRUE)) SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    auto* w = Find(window);
    return (w && !(w->Style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

// The rectangle is in the parent's client coordinates for a child and in screen coordinates
// otherwise. Negative sizes become 0. The second window argument is ignored, so no stacking order
// is kept.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    auto* w = Find(window);
    if (!w) return FALSE;
    ChangeScope change(window);
    RECT old = w->Rect;
    int nx = (flags & SWP_NOMOVE) ? old.left : x;
    int ny = (flags & SWP_NOMOVE) ? old.top : y;
    int nw = (flags & SWP_NOSIZE) ? old.right - old.left : std::max(width, 0);
    int nh = (flags & SWP_NOSIZE) ? old.bottom - old.top : std::max(height, 0);
    w->Rect = {nx, ny, nx + nw, ny + nh};
    if (flags & SWP_SHOWWINDOW) {
        w->Style |= WS_VISIBLE;
        MarkShown(*w);
    }
    // A pure move sends no WM_SIZE, and neither does a call that sets the size the window already
    // has.
    if (nw != old.right - old.left || nh != old.bottom - old.top) SendSize(window);
    return TRUE;
}

// The client area always starts at (0, 0). A 640 by 480 window with frame, caption and menu bar
// has 634 by 436 pixels left: 640 - 6, and 480 - 6 - 19 - 19. Windows smaller than their borders
// give 0.
BOOL GetClientRect(HWND window, RECT* rect) {
    auto* w = Find(window);
    if (!w || !rect) return FALSE;
    Insets in = InsetsOf(*w);
    int width = w->Rect.right - w->Rect.left - 2 * in.Frame;
    int height = w->Rect.bottom - w->Rect.top - 2 * in.Frame - in.Caption - in.MenuBar;
    *rect = {0, 0, std::max(width, 0), std::max(height, 0)};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    auto* w = Find(window);
    if (!w || !rect) return FALSE;
    if ((w->Style & WS_CHILD) && w->Parent) {
        POINT p = ClientOrigin(w->Parent);
        *rect = {p.x + w->Rect.left, p.y + w->Rect.top, p.x + w->Rect.right, p.y + w->Rect.bottom};
    } else {
        *rect = w->Rect;
    }
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!Find(window) || !point) return FALSE;
    POINT o = ClientOrigin(window);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    if (!Find(window) || !point) return FALSE;
    POINT o = ClientOrigin(window);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so rectangles
// that touch never share a point.
BOOL PtInRect(const RECT* rect, POINT p) {
    return (rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom) ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
    auto* w = Find(window);
    if (!w) return nullptr;
    return (w->Style & WS_CHILD) ? w->Parent : w->Owner;
}

// Only counts the request, for RaiseRequests to report, and marks the window as changed; the order
// in TopLevel stays as it was.
BOOL BringWindowToTop(HWND window) {
    auto* w = Find(window);
    if (!w || (w->Style & WS_CHILD)) return FALSE;
    ++w->RaiseRequests;
    NoteChange(window);
    return TRUE;
}

unsigned RaiseRequests(HWND window) {
    auto* w = Find(window);
    return w ? w->RaiseRequests : 0;
}

HWND GetWindowOwner(HWND window) {
    auto* w = Find(window);
    return w ? w->Owner : nullptr;
}

// Searches the direct children only, and the earliest created wins when two have the same number.
HWND GetDlgItem(HWND dialog, int id) {
    auto* w = Find(dialog);
    if (!w) return nullptr;
    for (HWND c : w->Children)
        if (auto* cw = Find(c); cw && cw->ControlId == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    auto* w = Find(window);
    return (w && (w->Style & WS_CHILD)) ? w->ControlId : 0;
}

BOOL SetWindowText(HWND window, LPCSTR text) {
    if (!Find(window)) return FALSE;
    return static_cast<BOOL>(SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

// Goes through WM_GETTEXT, so a control's own procedure can supply the text. WindowText reads the
// stored title directly and sends nothing.
int GetWindowText(HWND window, LPSTR buffer, int size) {
    if (!Find(window) || !buffer || size <= 0) return 0;
    return static_cast<int>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) {
    if (!Find(window)) return 0;
    return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

std::string WindowText(HWND window) {
    auto* w = Find(window);
    return w ? w->Title : std::string();
}

std::string ClassName(HWND window) {
    auto* w = Find(window);
    return w ? w->ClassName : std::string();
}

LONG_PTR GetWindowLong(HWND window, int index) {
    auto* w = Find(window);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE: return static_cast<LONG_PTR>(w->Style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ExStyle);
        case GWL_ID: return w->ControlId;
        case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->Proc);
        default: break;
    }
    auto it = w->Longs.find(index);
    return it == w->Longs.end() ? 0 : it->second;
}

// Returns the former value. A 0 can therefore mean an old value of 0, a missing window or an index
// outside the extra bytes.
LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value) {
    auto* w = Find(window);
    if (!w) return 0;
    ChangeScope change(window);
    LONG_PTR old = GetWindowLong(window, index);
    switch (index) {
        case GWL_STYLE: w->Style = static_cast<DWORD>(value); break;
        case GWL_EXSTYLE: w->ExStyle = static_cast<DWORD>(value); break;
        case GWL_ID: w->ControlId = static_cast<int>(value); break;
        case GWL_WNDPROC: w->Proc = reinterpret_cast<WNDPROC>(value); break;
        default:
            if (index >= 0 && !w->Longs.count(index)) return 0;  // outside the window's extra bytes
            w->Longs[index] = value;
            break;
    }
    return old;
}

std::vector<HWND> ChildWindows(HWND parent) {
    auto* w = Find(parent);
    return w ? w->Children : std::vector<HWND>{};
}

namespace {
// Walks depth first over a copy of each child list, because the callback may create or destroy
// windows. Children that have gone since the copy was made are passed over, and a false answer
// stops the whole walk.
bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM param) {
    for (HWND c : ChildWindows(parent)) {
        if (!Find(c)) continue;
        if (!proc(c, param)) return false;
        if (!EnumChildren(c, proc, param)) return false;
    }
    return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!Find(parent) || !proc) return FALSE;
    EnumChildren(parent, proc, param);
    return TRUE;
}

// A null class name or title matches anything. The class is compared without regard to case, the
// title exactly, and the earliest created match is returned.
HWND FindWindow(LPCSTR className, LPCSTR title) {
    for (HWND t : Sys().TopLevel) {
        auto* w = Find(t);
        if (!w) continue;
        if (className && !IS_INTRESOURCE(className) && Upper(className) != Upper(w->ClassName)) continue;
        if (title && w->Title != title) continue;
        return t;
    }
    return nullptr;
}

std::vector<HWND> TopLevelWindows() { return Sys().TopLevel; }

HWND SetFocus(HWND window) {
    HWND old = Sys().Focus;
    if (window && !Find(window)) return nullptr;
    if (old == window) return old;
    ChangeScope oldChange(old), newChange(window);
    // Stored before the messages, so GetFocus already names the new window while the old one
    // handles WM_KILLFOCUS. That handler may move the focus on or destroy the window, hence the
    // second test before WM_SETFOCUS.
    Sys().Focus = window;
    if (Find(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (Find(window) && Sys().Focus == window) SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return Find(Sys().Focus) ? Sys().Focus : nullptr; }

// With no modal dialog, the most recently created top-level window that is visible and enabled
// counts as active.
HWND GetActiveWindow() {
    if (!Sys().Modal.empty()) return Sys().Modal.back();
    for (auto it = Sys().TopLevel.rbegin(); it != Sys().TopLevel.rend(); ++it)
        if (IsWindowVisible(*it) && IsWindowEnabled(*it)) return *it;
    return nullptr;
}

// Nothing is painted here; the window is only marked, and the rectangle is ignored.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    NoteChange(window);
    return IsWindow(window);
}

std::string FirstShownTitle(HWND window) {
    auto* w = Find(window);
    return w ? w->FirstShownTitle : std::string();
}

// ---------------------------------------------------------------------------
// Messages.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* w = Find(window);
    if (!w || !w->Proc) return 0;
    WNDPROC proc = w->Proc;
    ChangeScope change(window);
    return proc(window, message, wParam, lParam);
}

// A null window is allowed and puts a message in the queue that DispatchMessage passes over. A
// window destroyed before its message is delivered simply gets nothing.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !Find(window)) return FALSE;
    Sys().Queue.push_back({window, message, wParam, lParam});
    NoteChange(window);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    Sys().QuitPending = true;
    Sys().PendingQuitCode = exitCode;
    Sys().LastQuit = exitCode;
}

// Looks for work in a fixed order: queued messages, a pending quit, then the input source. The
// window and the message range are ignored, so every caller gets the next message whatever its
// filter.
BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
    for (;;) {
        CollectGraveyard();
        ReapEndedProcesses();  // ended children leave no zombie
        if (!Sys().Queue.empty()) {
            *msg = Sys().Queue.front();
            Sys().Queue.pop_front();
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (Sys().QuitPending) {
            Sys().QuitPending = false;
            *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(Sys().PendingQuitCode), 0};
            return FALSE;
        }
        if (Sys().Input) {
            InputSource input = Sys().Input;  // the source may replace itself
            if (input()) {
                // The input may have posted messages or asked to quit; starting over delivers
                // those in the usual order.
                if (!Sys().Queue.empty() || Sys().QuitPending) continue;
                // The input acted directly (a dialog may have ended): let the
                // loop look at its state.
                *msg = {nullptr, WM_NULL, 0, 0};
                return TRUE;
            }
        }
        // With a dialog open and no input left, the loop would wait for ever, so it fails with the
        // dialog's title instead.
        if (!Sys().Modal.empty()) {
            HWND dialog = Sys().Modal.back();
            FailUi("The dialog \"" + WindowText(dialog) + "\" waits for the user, but no scripted action is left");
        }
        *msg = {nullptr, WM_QUIT, 0, 0};
        return FALSE;
    }
}

// Never asks the input source. Without PM_REMOVE the message, or the pending quit, stays for the
// next call.
BOOL PeekMessage(MSG* msg, HWND, UINT, UINT, UINT remove) {
    if (Sys().Queue.empty()) {
        if (!Sys().QuitPending) return FALSE;
        *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(Sys().PendingQuitCode), 0};
        if (remove == PM_REMOVE) Sys().QuitPending = false;
        return TRUE;
    }
    *msg = Sys().Queue.front();
    if (remove == PM_REMOVE) Sys().Queue.pop_front();
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    // Our keystrokes carry the character they produce in bits 16 to 23 of the
    // second parameter (0: none).
    auto ch = static_cast<unsigned char>((static_cast<std::uintptr_t>(msg->lParam) >> 16) & 0xFF);
    if (!ch) return FALSE;
    PostMessage(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The answer for messages a procedure does not handle itself. Unknown messages give 0, which for
// WM_CREATE means consent, since only -1 refuses.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* w = Find(window);
    if (!w) return 0;
    switch (message) {
        case WM_SETTEXT:
            w->Title = lParam ? reinterpret_cast<const char*>(lParam) : "";
            NoteChange(window);
            return TRUE;
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0) return 0;
            // The size in wParam includes the closing zero: with room for 4, the title "Hello" is
            // cut to "Hel" and 3 is returned. The test above rules out 0, for which wParam - 1
            // would wrap.
            std::size_t n = std::min<std::size_t>(w->Title.size(), wParam - 1);
            std::memcpy(buffer, w->Title.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->Title.size());
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_SYSCOMMAND:
            if (wParam == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 becomes SC_CLOSE, that becomes WM_CLOSE, and only that destroys the window.
            // Each step is sent as a message, so a procedure can step in at any of them, for
            // instance to ask before closing.
            if (wParam == static_cast<WPARAM>(VK_F4) && !(w->Style & WS_CHILD))
                SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SETFONT:
            w->Font = reinterpret_cast<HFONT>(wParam);
            NoteChange(window);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(w->Font);
        default: return 0;
    }
}

// Lets a procedure that has replaced another pass a message on to it. Going through SendMessage
// would call the replacement again.
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// A quit asked for by PostQuitMessage is not counted, as it is not in the queue.
std::size_t PendingMessageCount() { return Sys().Queue.size(); }
void SetInputSource(InputSource source) { Sys().Input = std::move(source); }
void SetMainLoopStep(MessageStep step) { Sys().MainStep = std::move(step); }

// Runs until the queue is empty, including messages posted on the way, and never asks the input
// source. A queued WM_QUIT stops it and stays at the front for the program's own loop.
void PumpMessages() {
    while (!Sys().Queue.empty() && Sys().Queue.front().message != WM_QUIT) {
        CollectGraveyard();
        // Taken out of the queue before it is handled, so that a nested loop started by the
        // handler does not deliver it a second time.
        MSG msg = Sys().Queue.front();
        Sys().Queue.pop_front();
        if (Sys().MainStep)
            Sys().MainStep(msg);
        else {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

std::optional<int> QuitCode() { return Sys().LastQuit; }

short GetKeyState(int virtualKey) {
    auto it = Sys().KeysDown.find(virtualKey);
    // The top bit makes the short negative, which is why callers test for less than 0.
    return (it != Sys().KeysDown.end() && it->second) ? static_cast<short>(0x8000) : 0;
}
void SetKeyDown(int virtualKey, bool down) { Sys().KeysDown[virtualKey] = down; }

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = Sys().Cursor;
    return TRUE;
}
void SetCursorPos(int x, int y) { Sys().Cursor = {x, y}; }

// ---------------------------------------------------------------------------
// Metrics. Dialog units: the dialogs' font has an average character 6 pixels
// wide and 13 high; the system font 8 by 16.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN: return Sys().ScreenWidth;
        case SM_CYSCREEN: return Sys().ScreenHeight;
        case SM_CYCAPTION: return 19;
        case SM_CXDLGFRAME: return 3;
        case SM_CYDLGFRAME: return 3;
        case SM_CYMENU: return 19;
        default: return 0;
    }
}

int GetDeviceCaps(int index) {
    if (index == HORZRES) return Sys().ScreenWidth;
    if (index == VERTRES) return Sys().ScreenHeight;
    return 0;
}

void SetScreenSize(int width, int height) {
    Sys().ScreenWidth = width;
    Sys().ScreenHeight = height;
    NoteEverythingChanged();
}

// The units of the system font; SetDialogBaseUnits does not affect them.
LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELPARAM(8, 16)); }

namespace {
// Multiplies in 64 bits and rounds to the nearest whole number, halves away from zero: 5 * 6 / 4
// is 7.5 and gives (30 + 2) / 4 = 8, while -5 gives -8. The divisor must be positive.
int MulDiv(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    long long half = c / 2;
    return static_cast<int>(p >= 0 ? (p + half) / c : -((-p + half) / c));
}
}  // namespace

// A value of 0 or less restores the default for that direction. Rectangles already computed are
// not converted again.
void SetDialogBaseUnits(int x, int y) {
    Sys().DialogBaseX = x > 0 ? x : DefaultDialogBaseX;
    Sys().DialogBaseY = y > 0 ? y : DefaultDialogBaseY;
    NoteEverythingChanged();
}

// A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
// height. With a base of 6 by 13, 50 units across are 75 pixels and 8 units down are 13.
int DialogUnitsToPixelsX(int units) { return MulDiv(units, Sys().DialogBaseX, 4); }
int DialogUnitsToPixelsY(int units) { return MulDiv(units, Sys().DialogBaseY, 8); }

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect || !Find(dialog)) return FALSE;
    rect->left = DialogUnitsToPixelsX(rect->left);
    rect->right = DialogUnitsToPixelsX(rect->right);
    rect->top = DialogUnitsToPixelsY(rect->top);
    rect->bottom = DialogUnitsToPixelsY(rect->bottom);
    return TRUE;
}

void InitCommonControls() {
    RegisterBuiltInClasses();
    Sys().CommonControls++;
}
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
    InitCommonControls();
    return TRUE;
}
int CommonControlsInitialisations() { return Sys().CommonControls; }

// ---------------------------------------------------------------------------
// Menus.
HMENU CreateMenu() {
    auto n = NewHandleNumber();
    Sys().Menus[n] = MenuRecord{};
    return HandleFromNumber<HMENU>(n);
}

HMENU CreatePopupMenu() {
    HMENU m = CreateMenu();
    FindMenu(m)->IsPopup = true;
    return m;
}

BOOL DestroyMenu(HMENU menu) {
    auto* m = FindMenu(menu);
    if (!m) return FALSE;
    // The submenus are noted first, because erasing the record ends the life of m. With the record
    // already gone, the recursion also ends when the same menu is reached twice.
    std::vector<HMENU> subs;
    for (auto& e : m->Items)
        if (e.Popup) subs.push_back(e.Popup);
    Sys().Menus.erase(NumberFromHandle(menu));
    for (HMENU s : subs) DestroyMenu(s);
    NoteMenuChanged();
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return FindMenu(menu) ? TRUE : FALSE; }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    auto* m = FindMenu(menu);
    if (!m) return FALSE;
    MenuEntry e;
    e.Flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP)
        e.Popup = HandleFromNumber<HMENU>(idOrPopup);
    else
        e.Id = static_cast<UINT>(idOrPopup);
    if (text && !(flags & MF_SEPARATOR)) e.Text = text;
    m->Items.push_back(e);
    NoteMenuChanged();
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    auto* m = FindMenu(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->Items.size())) return nullptr;
    return m->Items[static_cast<std::size_t>(position)].Popup;
}

int GetMenuItemCount(HMENU menu) {
    auto* m = FindMenu(menu);
    return m ? static_cast<int>(m->Items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    auto* m = FindMenu(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->Items.size())) return static_cast<UINT>(-1);
    const auto& e = m->Items[static_cast<std::size_t>(position)];
    return e.Popup ? static_cast<UINT>(-1) : e.Id;
}

namespace {
// By position only the menu itself is searched; by command the submenus are searched too, depth
// first, and the first match wins. Submenu entries and separators never match a command. The
// pointer leads into the Items vector, so an AppendMenu to that menu may invalidate it.
MenuEntry* FindEntry(HMENU menu, UINT item, UINT flags) {
    auto* m = FindMenu(menu);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->Items.size()) return nullptr;
        return &m->Items[item];
    }
    for (auto& e : m->Items) {
        if (e.Popup) {
            if (auto* found = FindEntry(e.Popup, item, flags)) return found;
        } else if (!(e.Flags & MF_SEPARATOR) && e.Id == item) {
            return &e;
        }
    }
    return nullptr;
}
}  // namespace

// Without a buffer the full length of the text is returned; with one, the number of characters
// copied, not counting the closing zero.
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
    auto* e = FindEntry(menu, item, flags);
    if (!e) return 0;
    if (!buffer || size <= 0) return static_cast<int>(e->Text.size());
    std::size_t n = std::min<std::size_t>(e->Text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, e->Text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    auto* e = FindEntry(menu, item, flags);
    if (!e) return static_cast<UINT>(-1);
    UINT state = e->Flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
    // A submenu reports its number of entries above the low eight bits, as in Win32: three entries
    // add 0x300.
    if (e->Popup) state |= MF_POPUP | (static_cast<UINT>(GetMenuItemCount(e->Popup)) << 8);
    return state;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    auto* e = FindEntry(menu, item, flags);
    if (!e) return -1;
    int old = static_cast<int>(e->Flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced by those passed in, so flags with neither of them enable the item.
    // The former bits are returned, or -1 if there is no such item.
    e->Flags = (e->Flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    NoteMenuChanged();
    return old;
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    auto* e = FindEntry(menu, item, flags);
    if (!e) return -1;
    int old = static_cast<int>(e->Flags & MF_CHECKED);
    e->Flags = (e->Flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    NoteMenuChanged();
    return old;
}

HMENU GetMenu(HWND window) {
    auto* w = Find(window);
    return (w && !(w->Style & WS_CHILD)) ? w->Menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
    auto* w = Find(window);
    if (!w || (w->Style & WS_CHILD)) return FALSE;
    if (menu && !FindMenu(menu)) return FALSE;
    ChangeScope change(window);
    bool hadMenu = w->Menu != nullptr;
    w->Menu = menu;
    // Only a menu bar that appears or disappears changes the client height; swapping one menu for
    // another sends no WM_SIZE. The former menu is not destroyed.
    if (hadMenu != (menu != nullptr)) SendSize(window);
    return TRUE;
}

BOOL DrawMenuBar(HWND window) {
    NoteChange(window);
    return IsWindow(window);
}

std::vector<MenuItemInfo> MenuItems(HMENU menu) {
    std::vector<MenuItemInfo> items;
    if (auto* m = FindMenu(menu))
        for (const auto& e : m->Items) items.push_back({e.Text, e.Id, e.Flags, e.Popup});
    return items;
}

std::optional<MenuItemInfo> FindMenuCommand(HMENU menu, UINT command) {
    auto* e = FindEntry(menu, command, MF_BYCOMMAND);
    if (!e) return std::nullopt;
    return MenuItemInfo{e->Text, e->Id, e->Flags, e->Popup};
}

// No menu is drawn: the call is recorded with a copy of the items as they are now, and the choice
// comes from the UiAnswers object. Without such an object, or without an answer, the menu counts
// as dismissed and FALSE is returned.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!FindMenu(menu)) return FALSE;
    PopupRecord record{menu, owner, x, y, flags, MenuItems(menu)};
    Sys().Popups.push_back(record);
    std::optional<UINT> choice;
    if (auto* answers = CurrentUiAnswers()) choice = answers->PopupAnswer(record);
    if (!choice) return FALSE;
    // An answer has to be something a user could pick, so an item that is absent or grayed raises
    // an error instead of being ignored.
    auto* e = FindEntry(menu, *choice, MF_BYCOMMAND);
    if (!e) FailUi("The popup menu has no item " + std::to_string(*choice));
    if (e->Flags & (MF_GRAYED | MF_DISABLED))
        FailUi("The popup menu item \"" + e->Text + "\" is grayed and cannot be chosen");
    // With TPM_RETURNCMD the caller gets the command itself and no message is sent; otherwise the
    // command is posted and reaches the owner later, from the queue.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(*choice);
    PostMessage(owner, WM_COMMAND, MAKEWPARAM(*choice, 0), 0);
    return TRUE;
}

const std::vector<PopupRecord>& PopupMenusShown() { return Sys().Popups; }

// ---------------------------------------------------------------------------
// Accelerators.
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    auto n = NewHandleNumber();
    Sys().Accelerators[n] = std::vector<ACCEL>(entries, entries + count);
    return HandleFromNumber<HACCEL>(n);
}

BOOL DestroyAcceleratorTable(HACCEL table) { return Sys().Accelerators.erase(NumberFromHandle(table)) ? TRUE : FALSE; }

std::vector<ACCEL> AcceleratorEntries(HACCEL table) {
    auto it = Sys().Accelerators.find(NumberFromHandle(table));
    return it == Sys().Accelerators.end() ? std::vector<ACCEL>{} : it->second;
}

// Returns 1 when an entry matched, and the caller should then not translate or dispatch the
// message any more. The state of the modifier keys is the one set by SetKeyDown.
int TranslateAccelerator(HWND window, HACCEL table, MSG* msg) {
    if (!msg || !Find(window)) return 0;
    auto it = Sys().Accelerators.find(NumberFromHandle(table));
    if (it == Sys().Accelerators.end()) return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character) return 0;
    bool alt = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || GetKeyState(VK_MENU) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    for (const ACCEL& a : it->second) {
        bool virt = (a.fVirt & FVIRTKEY) != 0;
        // Entries for virtual keys match key-down messages only, entries for characters match
        // character messages only.
        if (virt != keyDown) continue;
        if (a.key != msg->wParam) continue;
        if (((a.fVirt & FALT) != 0) != alt) continue;
        // Control and Shift are compared for virtual keys only; a character already reflects them,
        // as "A" differs from "a".
        if (virt) {
            if (((a.fVirt & FCONTROL) != 0) != control) continue;
            if (((a.fVirt & FSHIFT) != 0) != shift) continue;
        }
        // The command is handled before this returns. The loop is left straight after, so a
        // handler may destroy the table without the loop touching it again.
        SendMessage(window, WM_COMMAND, MAKEWPARAM(a.cmd, ACCELERATOR_MARK), 0);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Fonts, bitmaps and image lists.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
    FontRecord f{height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                 outPrecision, clipPrecision, quality, pitchAndFamily, face ? face : "", false};
    auto n = NewHandleNumber();
    Sys().Fonts[n] = f;
    return HandleFromNumber<HFONT>(n);
}

// Still finds a font after DeleteObject, so its description can be read; only ResetWindowSystem
// drops the record.
const FontRecord* FontOf(HFONT font) {
    auto it = Sys().Fonts.find(NumberFromHandle(font));
    return it == Sys().Fonts.end() ? nullptr : &it->second;
}

BOOL DeleteObject(HFONT font) {
    auto it = Sys().Fonts.find(NumberFromHandle(font));
    if (it == Sys().Fonts.end() || it->second.Deleted) return FALSE;
    // Marked, not erased: a second deletion is recognised and returns FALSE, and LiveFontCount can
    // count the fonts that were never deleted.
    it->second.Deleted = true;
    return TRUE;
}

namespace {
template <class Records>
int NotDeleted(const Records& records) {
    int n = 0;
    for (const auto& [k, r] : records)
        if (!r.Deleted) ++n;
    return n;
}
}  // namespace

int LiveFontCount() { return NotDeleted(Sys().Fonts); }

HBITMAP CreateBitmapFromPixels(int width, int height, std::vector<unsigned char> pixels) {
    auto n = NewHandleNumber();
    Sys().Bitmaps[n] = BitmapRecord{width, height, std::move(pixels), false};
    return HandleFromNumber<HBITMAP>(n);
}

const BitmapRecord* BitmapOf(HBITMAP bitmap) {
    auto it = Sys().Bitmaps.find(NumberFromHandle(bitmap));
    return it == Sys().Bitmaps.end() ? nullptr : &it->second;
}

BOOL DeleteObject(HBITMAP bitmap) {
    auto it = Sys().Bitmaps.find(NumberFromHandle(bitmap));
    if (it == Sys().Bitmaps.end() || it->second.Deleted) return FALSE;
    it->second.Deleted = true;
    return TRUE;
}

int LiveBitmapCount() { return NotDeleted(Sys().Bitmaps); }

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    if (cx <= 0 || cy <= 0) return nullptr;
    auto n = NewHandleNumber();
    ImageListRecord r;
    r.Width = cx;
    r.Height = cy;
    r.Flags = flags;
    r.Initial = initial;
    r.Grow = grow;
    Sys().ImageLists[n] = r;
    return HandleFromNumber<HIMAGELIST>(n);
}

// A bitmap may hold several images side by side: 64 pixels wide in a list of width 16 makes four,
// and a remainder narrower than one image is dropped. Returns the index of the first image added,
// or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
    auto it = Sys().ImageLists.find(NumberFromHandle(list));
    const BitmapRecord* b = BitmapOf(image);
    if (it == Sys().ImageLists.end() || it->second.Destroyed || !b || b->Deleted) return -1;
    auto& r = it->second;
    int images = r.Width > 0 ? b->Width / r.Width : 0;
    if (images <= 0) return -1;
    // A list that may not grow holds no more than its initial room.
    if (r.Grow <= 0 && r.Count + images > r.Initial) return -1;
    int first = r.Count;
    r.Count += images;
    // One entry per image, so Sources can be indexed by image number even when several images
    // share a bitmap.
    for (int i = 0; i < images; ++i) r.Sources.push_back(image);
    NoteEverythingChanged();
    return first;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    auto it = Sys().ImageLists.find(NumberFromHandle(list));
    return (it == Sys().ImageLists.end() || it->second.Destroyed) ? 0 : it->second.Count;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    auto it = Sys().ImageLists.find(NumberFromHandle(list));
    if (it == Sys().ImageLists.end() || it->second.Destroyed) return FALSE;
    it->second.Destroyed = true;
    NoteEverythingChanged();
    return TRUE;
}

// Finds destroyed lists as well; the caller has to look at Destroyed.
const ImageListRecord* ImageListOf(HIMAGELIST list) {
    auto it = Sys().ImageLists.find(NumberFromHandle(list));
    return it == Sys().ImageLists.end() ? nullptr : &it->second;
}

// The window keeps ownership of the state; the result is null for a window that has none.
ControlState* AnyControlState(HWND window) {
    auto* w = Find(window);
    return w ? w->Control.get() : nullptr;
}

// Puts the system back to its starting state. Registered classes, the handle counter and the
// change generation carry on, so a handle kept from before never names a new object and an old
// generation number still compares as older.
void ResetWindowSystem() {
    // A copy, since destroying a window also removes it and its owned windows from the list; those
    // already gone are passed over by DestroyWindow. The windows go first because their procedures
    // still run and may post messages or ask to quit, which the lines below then clear.
    auto tops = Sys().TopLevel;
    for (HWND t : tops) DestroyWindow(t);
    auto& s = Sys();
    s.Graveyard.clear();
    s.Queue.clear();
    s.QuitPending = false;
    s.LastQuit.reset();
    s.Focus = nullptr;
    s.Menus.clear();
    s.Popups.clear();
    s.Accelerators.clear();
    s.Modal.clear();
    s.KeysDown.clear();
    s.PendingQuitCode = 0;
    s.Input = nullptr;
    s.MainStep = nullptr;
    s.Cursor = POINT{};
    s.ScreenWidth = 1280;
    s.ScreenHeight = 1024;
    s.DialogBaseX = DefaultDialogBaseX;
    s.DialogBaseY = DefaultDialogBaseY;
    s.CommonControls = 0;
    s.Fonts.clear();
    s.Bitmaps.clear();
    s.ImageLists.clear();
    CreationFailures().clear();
    ResetDialogRecords();
    detail::ResetHelpRequests();
    ResetZudaridRecords();
    NoteEverythingChanged();
}

}  // namespace platform

// Types, handles, messages and style bits of the in-memory window system.
// The names follow what the program's code calls; the numbers are our own,
// except where the program depends on a value (the user-message base 1024,
// the notification codes of the tree, list and tooltips, the state-image mask,
// the dialog button numbers 1 and 2).
#pragma once

#include "platform/BasicTypes.h"

#include <cstdint>
#include <string>

namespace platform {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;

// Window-side handles; see BasicTypes.h for how handles carry numbers.
struct HWND__;
// Each handle kind points to its own struct tag, so passing a menu where a window is expected
// fails to compile. HMODULE and HINSTANCE share a tag and mix freely.
struct HMENU__;
struct HACCEL__;
struct HINSTANCE__;
struct HTREEITEM__;
struct HIMAGELIST__;
struct HBITMAP__;
struct HFONT__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HGLOBAL__;
struct HRSRC__;
using HWND = HWND__*;
using HMENU = HMENU__*;
using HACCEL = HACCEL__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HTREEITEM = HTREEITEM__*;
using HIMAGELIST = HIMAGELIST__*;
using HBITMAP = HBITMAP__*;
using HFONT = HFONT__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HGLOBAL = HGLOBAL__*;
using HRSRC = HRSRC__*;

// Resource names: a text, or a small number carried in the pointer.
inline LPCSTR MAKEINTRESOURCE(int id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id & 0xFFFF)); }
// Must be asked before the pointer is read as text: MAKEINTRESOURCE(101) is the address 0x65,
// which cannot be dereferenced. A null name also passes, as number 0.
inline bool IS_INTRESOURCE(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }
// Only meaningful once IS_INTRESOURCE has said yes, since the address of a real text would be cut
// down to an int. The mask in MAKEINTRESOURCE makes -1 come back as 65535.
inline int RESOURCE_NUMBER(LPCSTR name) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(name)); }

// The half comes back unsigned: a coordinate of -5 packed into a parameter reads as 65531 until it
// is cast to a signed 16-bit type.
inline constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// Bits above the lower 32 are dropped, so the sign extension of a negative LPARAM does not disturb
// the result.
inline constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Both halves are masked, so an oversized number cannot spill into the other half. Command 100
// with upper half 1 gives 0x10064, and LOWORD and HIWORD take it apart again.
inline constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) {
    return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
// Unlike MAKEWPARAM this passes through a signed 32-bit value, so bit 31 fills the upper bits on a
// 64-bit build: halves 0 and 0xFFFF give -65536, not 4294901760.
inline constexpr LPARAM MAKELPARAM(unsigned lo, unsigned hi) {
    return static_cast<LPARAM>(static_cast<std::int32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}

struct POINT {
    LONG x = 0, y = 0;
};
// The right and bottom edges lie just outside the rectangle, so the width is right - left with no
// 1 added. The default is an empty rectangle at the origin.
struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};
struct SIZE {
    LONG cx = 0, cy = 0;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// The defaults let a caller fill in only what it needs, as ZudaridSettings does with the procedure
// and the name. The texts are plain pointers that own nothing; ClassRecord holds the name in a
// string of its own.
struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    LPCSTR lpszMenuName = nullptr;
    LPCSTR lpszClassName = nullptr;
};

struct CREATESTRUCT {
    // An integer rather than a pointer, so a creator with nothing to pass gives 0, and one that
    // passes an object has to cast it on both sides.
    LPARAM lpCreateParams = 0;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    int cy = 0, cx = 0, y = 0, x = 0;
    LONG style = 0;
    LPCSTR lpszName = nullptr;
    LPCSTR lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

// ---------------------------------------------------------------------------
// Messages.
inline constexpr UINT WM_NULL = 0x0000;
// From here to WM_RBUTTONDOWN the numbers run without a gap. Each must stay distinct and below
// WM_USER, because a window procedure tells messages apart by this number alone.
inline constexpr UINT WM_CREATE = 0x0021;
// The handle can still be used as a key while this is handled: ZudaridProc looks up its records by
// it and deletes their bitmaps before the default handling.
inline constexpr UINT WM_DESTROY = 0x0022;
inline constexpr UINT WM_MOVE = 0x0023;
inline constexpr UINT WM_SIZE = 0x0024;
inline constexpr UINT WM_SETFOCUS = 0x0025;
inline constexpr UINT WM_KILLFOCUS = 0x0026;
inline constexpr UINT WM_ENABLE = 0x0027;
inline constexpr UINT WM_SETTEXT = 0x0028;
inline constexpr UINT WM_GETTEXT = 0x0029;
inline constexpr UINT WM_GETTEXTLENGTH = 0x002A;
// A request, not the end of the window: the procedure decides. ZudaridProc answers it by hiding
// the window, so handles held elsewhere stay valid.
inline constexpr UINT WM_CLOSE = 0x002B;
inline constexpr UINT WM_QUIT = 0x002C;
inline constexpr UINT WM_SHOWWINDOW = 0x002D;
inline constexpr UINT WM_SETFONT = 0x002E;
inline constexpr UINT WM_GETFONT = 0x002F;
inline constexpr UINT WM_NOTIFY = 0x0030;
inline constexpr UINT WM_NCCREATE = 0x0031;
inline constexpr UINT WM_NCDESTROY = 0x0032;
inline constexpr UINT WM_KEYDOWN = 0x0033;
inline constexpr UINT WM_KEYUP = 0x0034;
inline constexpr UINT WM_CHAR = 0x0035;
inline constexpr UINT WM_SYSKEYDOWN = 0x0036;
inline constexpr UINT WM_SYSKEYUP = 0x0037;
inline constexpr UINT WM_SYSCHAR = 0x0038;
inline constexpr UINT WM_INITDIALOG = 0x0039;
inline constexpr UINT WM_COMMAND = 0x003A;
inline constexpr UINT WM_SYSCOMMAND = 0x003B;
inline constexpr UINT WM_TIMER = 0x003C;
inline constexpr UINT WM_LBUTTONDOWN = 0x003D;
inline constexpr UINT WM_RBUTTONDOWN = 0x003E;
inline constexpr UINT WM_USER = 0x0400;  // 1024: the base of private messages

// Carried by WM_SYSCOMMAND, not WM_COMMAND, so sharing the value 1 with IDOK causes no mix-up.
inline constexpr WPARAM SC_CLOSE = 0x0001;

// Size message kinds.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWMAXIMIZED = 3;

// ---------------------------------------------------------------------------
// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// WS_OVERLAPPED is zero and cannot be tested with a mask; an overlapped window is one with neither
// this bit nor WS_CHILD.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
// Equals WS_BORDER | WS_DLGFRAME. A test for a caption must compare the masked value with
// WS_CAPTION, as a nonzero result is also true of a window with just a border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// The same bit as WS_GROUP, and WS_MAXIMIZEBOX is the same as WS_TABSTOP. Which meaning applies
// depends on whether the style belongs to a control or to a framed window.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// The cast makes this the lowest int, far from any real coordinate. Compare with it before doing
// arithmetic on a position; ZudaridSettings passes it for x and y when it has no main window to
// align to.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Class styles.
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_VREDRAW = 0x0001;

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x40;
// The low 16 bits of a style mean different things for each window class: 0x80 here is also
// ES_AUTOHSCROLL and TVS_NOTOOLTIPS. Check the class before testing such a bit.
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CONTROL = 0x0400;

// Button styles, states and notifications.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
// Button types are numbers, not flags: BS_AUTOCHECKBOX (3) contains the bits of both
// BS_DEFPUSHBUTTON and BS_CHECKBOX. Mask first, then compare: 0x1003 & 0xF is 3, a push-like
// automatic check box.
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
// Nonzero but not checked, so a state should be compared with BST_CHECKED rather than used as a
// truth value.
inline constexpr UINT BST_INDETERMINATE = 2;
inline constexpr UINT BN_CLICKED = 0;

// Edit styles and notifications.
inline constexpr DWORD ES_LEFT = 0x0;
inline constexpr DWORD ES_RIGHT = 0x2;
inline constexpr DWORD ES_MULTILINE = 0x4;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
inline constexpr DWORD ES_READONLY = 0x800;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr UINT EN_SETFOCUS = 0x0011;
inline constexpr UINT EN_KILLFOCUS = 0x0012;
inline constexpr UINT EN_CHANGE = 0x0013;

// Static styles.
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
// A whole value that includes the SS_RIGHT bit (0xE & 0x2 is 2), so alignment has to be compared
// as a number, not tested bit by bit.
inline constexpr DWORD SS_BITMAP = 0xE;

// Combo box and list box styles and notifications.
inline constexpr DWORD CBS_DROPDOWN = 0x2;
// Contains the CBS_DROPDOWN bit; only comparing both low bits with 3 tells the two kinds apart.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr DWORD CBS_SORT = 0x100;
inline constexpr DWORD LBS_NOTIFY = 0x1;
inline constexpr DWORD LBS_MULTIPLESEL = 0x8;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x800;
// The same number as LBN_SELCHANGE and ACCELERATOR_MARK, all in the upper half of a command's
// first parameter. The code alone does not say who sent it; the control's number or handle must be
// looked at too.
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;
inline constexpr LRESULT CB_ERR = -1;
// Row 0 is a valid result, so failure needs a negative value. Test for it before casting to
// WPARAM, where -1 turns into the largest unsigned number.
inline constexpr LRESULT LB_ERR = -1;

// Tree-view, list-view, tab, up-down, toolbar and tooltip styles.
inline constexpr DWORD TVS_HASBUTTONS = 0x1;
inline constexpr DWORD TVS_HASLINES = 0x2;
inline constexpr DWORD TVS_LINESATROOT = 0x4;
inline constexpr DWORD TVS_DISABLEDRAGDROP = 0x10;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x20;
inline constexpr DWORD TVS_NOTOOLTIPS = 0x80;
inline constexpr DWORD TVS_CHECKBOXES = 0x100;
inline constexpr DWORD LVS_REPORT = 0x1;
inline constexpr DWORD LVS_SINGLESEL = 0x4;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x8;
inline constexpr DWORD LVS_EDITLABELS = 0x200;
inline constexpr DWORD UDS_SETBUDDYINT = 0x2;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x4;
inline constexpr DWORD UDS_AUTOBUDDY = 0x10;
inline constexpr DWORD UDS_ARROWKEYS = 0x20;
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x100;
inline constexpr DWORD CCS_TOP = 0x1;
inline constexpr DWORD TTS_ALWAYSTIP = 0x1;

// ---------------------------------------------------------------------------
// Notifications.
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    // Signed, to match the negative codes below; an unsigned copy would need a cast before it is
    // compared with them.
    int code = 0;
};

// All notifications arrive through the one WM_NOTIFY message, so codes must differ across control
// kinds. Each kind has its own hundred: -10xx is shared, -11xx list, -12xx tree, -13xx tooltip,
// -14xx tab.
inline constexpr int NM_CLICK = -1001;
inline constexpr int NM_DBLCLK = -1002;
inline constexpr int NM_RCLICK = -1003;
inline constexpr int LVN_ITEMCHANGED = -1101;
inline constexpr int LVN_ENDLABELEDIT = -1102;
inline constexpr int TVN_SELCHANGING = -1201;
inline constexpr int TVN_SELCHANGED = -1202;
inline constexpr int TVN_DELETEITEM = -1203;  // NMTREEVIEW, itemOld: the item removed
inline constexpr int TTN_NEEDTEXT = -1301;
inline constexpr int TCN_SELCHANGE = -1401;
inline constexpr int TCN_SELCHANGING = -1402;

// ---------------------------------------------------------------------------
// Dialog results and message boxes.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
// A yes/no box answers 6 or 7, both nonzero, so the answer must be compared with IDYES and not
// treated as true or false.
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONSTOP = MB_ICONERROR;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
// Icons are numbers within this mask: 0x30 is the warning icon, though it has the bits of both the
// error and question icons. For 0x24, this mask gives 0x20 (question) and MB_TYPEMASK gives 4
// (yes/no).
inline constexpr UINT MB_ICONMASK = 0xF0;

// Window-data slots.
inline constexpr int GWL_STYLE = -16;
// The slot numbers are negative so that they never meet the offsets of a window's extra bytes,
// which count up from 0.
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int DWL_MSGRESULT = -100;  // a dialog's result of the message being handled

// Dialog messages.
inline constexpr UINT DM_GETDEFID = 0x3601;
// Lies above WM_USER, at offset 12802, so a dialog's private messages must not reach that far.
inline constexpr UINT DM_SETDEFID = 0x3602;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x1;
// These flags switch parts of the call off: ShowPicture passes 0, 0 as the position with this
// flag, and only the size is applied.
inline constexpr UINT SWP_NOMOVE = 0x2;
inline constexpr UINT SWP_NOZORDER = 0x4;
inline constexpr UINT SWP_NOACTIVATE = 0x10;
inline constexpr UINT SWP_SHOWWINDOW = 0x40;
// Null means the top, not "leave the order alone"; keeping the order takes SWP_NOZORDER.
inline const HWND HWND_TOP = nullptr;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYMENU = 15;
// An index for device capabilities, not for system metrics, where 8 is SM_CYDLGFRAME.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;

// Keys.
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;  // the Alt key
inline constexpr int VK_ESCAPE = 0x1B;
// Key numbers and characters overlap here: 0x70 is F1 in a key message but the letter p in
// WM_CHAR. Tab, Return and Escape have the same number in both.
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F4 = 0x73;

// Accelerators.
inline constexpr unsigned char FVIRTKEY = 0x01;
inline constexpr unsigned char FSHIFT = 0x04;
inline constexpr unsigned char FCONTROL = 0x08;
inline constexpr unsigned char FALT = 0x10;
struct ACCEL {
    // A sum of the flags above: Ctrl+Shift with a virtual key is 0x01 | 0x08 | 0x04 = 0x0D.
    // Without FVIRTKEY, key is a character code.
    unsigned char fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};
// The upper half of a command message's first parameter: 1 for an accelerator.
inline constexpr unsigned ACCELERATOR_MARK = 1;

// Menus.
inline constexpr UINT MF_BYCOMMAND = 0x0;
// MF_BYCOMMAND is zero and thus the default: leave this flag out and position 2 is taken for
// command number 2.
inline constexpr UINT MF_BYPOSITION = 0x400;
inline constexpr UINT MF_ENABLED = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
// A separate bit from MF_GRAYED, so an item is enabled only when both are clear; MF_ENABLED is
// zero and cannot be tested for.
inline constexpr UINT MF_DISABLED = 0x2;
inline constexpr UINT MF_CHECKED = 0x8;
inline constexpr UINT MF_UNCHECKED = 0x0;
inline constexpr UINT MF_POPUP = 0x10;
inline constexpr UINT MF_SEPARATOR = 0x800;
inline constexpr UINT TPM_LEFTALIGN = 0x0;
inline constexpr UINT TPM_TOPALIGN = 0x0;
inline constexpr UINT TPM_LEFTBUTTON = 0x0;
inline constexpr UINT TPM_RETURNCMD = 0x100;

// Fonts.
inline constexpr int FW_DONTCARE = 0;
inline constexpr int ANSI_CHARSET = 0;
inline constexpr int OUT_DEFAULT_PRECIS = 0;
inline constexpr int CLIP_DEFAULT_PRECIS = 0;
inline constexpr int DEFAULT_QUALITY = 0;
inline constexpr int VARIABLE_PITCH = 2;
// Shares one argument with the pitch, which sits in the lowest bits: FF_SWISS | VARIABLE_PITCH is
// 34.
inline constexpr int FF_SWISS = 32;

// Colours for the class background.
inline constexpr int COLOR_WINDOW = 5;

// Help.
inline constexpr UINT HELP_CONTENTS = 0x3;
// Help commands are compared whole: 0xB contains all the bits of HELP_CONTENTS.
inline constexpr UINT HELP_FINDER = 0xB;

}  // namespace platform

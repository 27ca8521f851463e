// The controls of the in-memory window system: their messages, the records
// passed with them, and the state each control keeps where a test can read it.
#pragma once

#include "platform/WindowTypes.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

// Class names of the built-in controls (matched without regard to case).
inline constexpr const char* WC_BUTTON = "Button";
inline constexpr const char* WC_STATIC = "Static";
inline constexpr const char* WC_EDIT = "Edit";
inline constexpr const char* WC_COMBOBOX = "ComboBox";
inline constexpr const char* WC_LISTBOX = "ListBox";
inline constexpr const char* WC_TREEVIEW = "SysTreeView32";
inline constexpr const char* WC_LISTVIEW = "SysListView32";
inline constexpr const char* WC_TABCONTROL = "SysTabControl32";
inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";
inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";
inline constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";
// "#32770" is the name Windows itself gives the class of dialog boxes, which is why it looks
// unlike the control names above.
inline constexpr const char* WC_DIALOG = "#32770";

// ---------------------------------------------------------------------------
// Buttons.
inline constexpr UINT BM_GETCHECK = 0x0201;
inline constexpr UINT BM_SETCHECK = 0x0202;
inline constexpr UINT BM_CLICK = 0x0203;
inline constexpr UINT BM_SETSTYLE = 0x0204;

// Edits.
inline constexpr UINT EM_SETREADONLY = 0x0211;
inline constexpr UINT EM_LIMITTEXT = 0x0212;

// Statics.
inline constexpr UINT STM_SETIMAGE = 0x0221;
inline constexpr UINT STM_GETIMAGE = 0x0222;
// Goes in the wParam of STM_SETIMAGE to say what kind of handle the lParam carries; StaticState
// has room for a bitmap handle only.
inline constexpr WPARAM IMAGE_BITMAP = 0;

// Combo boxes.
inline constexpr UINT CB_ADDSTRING = 0x0241;
inline constexpr UINT CB_DELETESTRING = 0x0242;
inline constexpr UINT CB_GETCOUNT = 0x0243;
inline constexpr UINT CB_GETCURSEL = 0x0244;
inline constexpr UINT CB_GETLBTEXT = 0x0245;
// By Win32 convention the length leaves out the terminating zero, so a buffer for CB_GETLBTEXT
// needs one character more than this returns.
inline constexpr UINT CB_GETLBTEXTLEN = 0x0246;
inline constexpr UINT CB_INSERTSTRING = 0x0247;
inline constexpr UINT CB_RESETCONTENT = 0x0248;
inline constexpr UINT CB_SETCURSEL = 0x0249;
inline constexpr UINT CB_GETITEMDATA = 0x024A;
inline constexpr UINT CB_SETITEMDATA = 0x024B;
inline constexpr UINT CB_FINDSTRING = 0x024C;
inline constexpr UINT CB_SELECTSTRING = 0x024D;
// In Win32 terms this matches the whole text, while CB_FINDSTRING and CB_SELECTSTRING are content
// with a matching beginning. With entries "Red hat" and "Red", a search for "Red" can stop at the
// first with those two, but not with this one.
inline constexpr UINT CB_FINDSTRINGEXACT = 0x024E;

// List boxes.
inline constexpr UINT LB_ADDSTRING = 0x0281;
inline constexpr UINT LB_INSERTSTRING = 0x0282;
inline constexpr UINT LB_DELETESTRING = 0x0283;
inline constexpr UINT LB_RESETCONTENT = 0x0284;
// Win32 keeps this for multiple-selection lists and LB_SETCURSEL for single-selection ones.
// ListBoxState mirrors the split with a Selected flag in each entry beside one Current index.
inline constexpr UINT LB_SETSEL = 0x0285;
inline constexpr UINT LB_SETCURSEL = 0x0286;
inline constexpr UINT LB_GETSEL = 0x0287;
inline constexpr UINT LB_GETCURSEL = 0x0288;
inline constexpr UINT LB_GETTEXT = 0x0289;
inline constexpr UINT LB_GETTEXTLEN = 0x028A;
inline constexpr UINT LB_GETCOUNT = 0x028B;
inline constexpr UINT LB_GETSELCOUNT = 0x028C;
inline constexpr UINT LB_GETITEMDATA = 0x028D;
inline constexpr UINT LB_SETITEMDATA = 0x028E;

// ---------------------------------------------------------------------------
// Image lists.
inline constexpr UINT ILC_COLOR = 0x0;
inline constexpr UINT ILC_COLOR4 = 0x4;
// A flag of its own bit, to be combined with a colour depth: ILC_COLOR4 | ILC_MASK is 0x5.
inline constexpr UINT ILC_MASK = 0x1;

// ---------------------------------------------------------------------------
// Tree views.
inline constexpr UINT TV_FIRST = 0x3000;
// Messages are offsets from the base of their control: this one is 0x3001 and TVM_GETITEMSTATE is
// 0x300B. List views start at 0x3100 and tab controls at 0x3200, so a new tree message must stay
// below 0x3100.
inline constexpr UINT TVM_INSERTITEM = TV_FIRST + 1;
inline constexpr UINT TVM_DELETEITEM = TV_FIRST + 2;
inline constexpr UINT TVM_EXPAND = TV_FIRST + 3;
inline constexpr UINT TVM_GETCOUNT = TV_FIRST + 4;
inline constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 5;
inline constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 6;
inline constexpr UINT TVM_SELECTITEM = TV_FIRST + 7;
inline constexpr UINT TVM_GETITEM = TV_FIRST + 8;
inline constexpr UINT TVM_SETITEM = TV_FIRST + 9;
inline constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 10;
inline constexpr UINT TVM_GETITEMSTATE = TV_FIRST + 11;

// Negative numbers wrap to the very top of the unsigned range, so on a 64-bit build this is
// 0xFFFFFFFFFFFF0000, with TVI_FIRST and TVI_LAST one and two above it. They are markers to
// compare with, not items; a handle given to a real item must never equal one of them.
inline const HTREEITEM TVI_ROOT = HandleFromNumber<HTREEITEM>(static_cast<std::uintptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = HandleFromNumber<HTREEITEM>(static_cast<std::uintptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = HandleFromNumber<HTREEITEM>(static_cast<std::uintptr_t>(-0x0FFFE));

// Bits for TVITEM::mask, combined with OR: text and parameter together are 0x5.
inline constexpr UINT TVIF_TEXT = 0x1;
inline constexpr UINT TVIF_IMAGE = 0x2;
inline constexpr UINT TVIF_PARAM = 0x4;
inline constexpr UINT TVIF_STATE = 0x8;
inline constexpr UINT TVIF_HANDLE = 0x10;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x20;

inline constexpr UINT TVIS_SELECTED = 0x2;
inline constexpr UINT TVIS_EXPANDED = 0x20;
// Four bits of the state hold a number rather than flags, so a new state flag must stay clear of
// 0xF000.
inline constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
// Moves a state image number into the bits of TVIS_STATEIMAGEMASK: 1 becomes 0x1000 and 2 becomes
// 0x2000. Only 0 to 15 fit; 16 would give 0x10000, outside the mask. Read it back with (state &
// TVIS_STATEIMAGEMASK) >> 12.
inline constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

inline constexpr WPARAM TVE_COLLAPSE = 0x1;
inline constexpr WPARAM TVE_EXPAND = 0x2;
// Has the bits of both TVE_COLLAPSE and TVE_EXPAND, so compare the whole value; a test such as
// action & TVE_EXPAND is true for a toggle too.
inline constexpr WPARAM TVE_TOGGLE = 0x3;

// Relations are plain codes, not bits: TVGN_PARENT is 3, which is also TVGN_NEXT | TVGN_PREVIOUS.
// Compare them with == or a switch.
inline constexpr WPARAM TVGN_ROOT = 0x0;
inline constexpr WPARAM TVGN_NEXT = 0x1;
inline constexpr WPARAM TVGN_PREVIOUS = 0x2;
inline constexpr WPARAM TVGN_PARENT = 0x3;
inline constexpr WPARAM TVGN_CHILD = 0x4;
inline constexpr WPARAM TVGN_CARET = 0x9;

inline constexpr WPARAM TVSIL_NORMAL = 0;
inline constexpr WPARAM TVSIL_STATE = 2;

// One record serves both reading and writing. By Win32 convention mask says which fields count,
// and a field whose bit is missing is ignored whatever it holds.
struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    // Limits which bits of state are meant. With state 0x2000 and stateMask 0xF000 only the state
    // image changes, and selection and expansion stay as they were.
    UINT stateMask = 0;
    LPSTR pszText = nullptr;
    // Matters when text is read: it is the size of the caller's buffer at pszText, terminating
    // zero included.
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

struct TVINSERTSTRUCT {
    HTREEITEM hParent = nullptr;
    // Either a sibling to follow or one of the markers TVI_FIRST and TVI_LAST.
    HTREEITEM hInsertAfter = nullptr;
    TVITEM item;
};

inline constexpr UINT TVC_UNKNOWN = 0;
inline constexpr UINT TVC_BYMOUSE = 1;
inline constexpr UINT TVC_BYKEYBOARD = 2;

struct NMTREEVIEW {
    // The header stays the first member: a notification passes the address of its NMHDR, and the
    // receiver casts that to the full record. The other NM records here are laid out the same way
    // for this reason.
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};

// ---------------------------------------------------------------------------
// List views.
inline constexpr UINT LVM_FIRST = 0x3100;
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 1;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 2;
inline constexpr UINT LVM_GETITEM = LVM_FIRST + 3;
inline constexpr UINT LVM_SETITEM = LVM_FIRST + 4;
inline constexpr UINT LVM_INSERTITEM = LVM_FIRST + 5;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 6;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 7;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 9;
inline constexpr UINT LVM_GETCOLUMN = LVM_FIRST + 10;
inline constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 11;
inline constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 12;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 13;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 14;
inline constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 15;
inline constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 16;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 17;
inline constexpr UINT LVM_EDITLABEL = LVM_FIRST + 18;  // starts editing a row's text in place

inline constexpr WPARAM LVSIL_NORMAL = 0;
inline constexpr WPARAM LVSIL_SMALL = 1;

inline constexpr UINT LVIF_TEXT = 0x1;
inline constexpr UINT LVIF_IMAGE = 0x2;
inline constexpr UINT LVIF_PARAM = 0x4;
inline constexpr UINT LVIF_STATE = 0x8;
inline constexpr UINT LVIF_INDENT = 0x10;

inline constexpr UINT LVIS_FOCUSED = 0x1;
inline constexpr UINT LVIS_SELECTED = 0x2;

// Zero means no filter, so it can't be tested with &; compare for equality.
inline constexpr LPARAM LVNI_ALL = 0x0;
inline constexpr LPARAM LVNI_SELECTED = 0x2;

inline constexpr UINT LVCF_FMT = 0x1;
inline constexpr UINT LVCF_WIDTH = 0x2;
inline constexpr UINT LVCF_TEXT = 0x4;
inline constexpr UINT LVCF_SUBITEM = 0x8;
// Left is zero and has no bit of its own, so alignments are told apart by value, not by testing
// bits.
inline constexpr int LVCFMT_LEFT = 0x0;
inline constexpr int LVCFMT_RIGHT = 0x1;
inline constexpr int LVCFMT_CENTER = 0x2;

struct LVCOLUMN {
    UINT mask = 0;
    int fmt = 0;
    int cx = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    // Column within the row; 0 is the row's own text, which ListRow always has a place for.
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
    int iIndent = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    // -1 means no row, since 0 is the first one.
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    // Compared with uNewState this shows what changed: old 0x1 and new 0x3 differ in 0x2, so the
    // row kept the focus and has just become selected.
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};

// In-place editing of a row's text ended: the new text, or none when cancelled.
struct NMLVDISPINFO {
    NMHDR hdr;
    // Its pszText starts as null, so a record sent without filling in a text reads as a cancelled
    // edit. Test for null, as an empty text is a different answer.
    LVITEM item;
};

// Repeats the members of NMLISTVIEW in the same order and adds the key flags, but is a separate
// type, so a handler must cast to the one its notification code calls for.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

// Carries a question and its answer: the caller sets pt, and the row found comes back in iItem,
// which starts at -1 for no hit.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

// ---------------------------------------------------------------------------
// Tab controls.
inline constexpr UINT TCM_FIRST = 0x3200;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 1;
inline constexpr UINT TCM_GETITEM = TCM_FIRST + 2;
inline constexpr UINT TCM_INSERTITEM = TCM_FIRST + 3;
inline constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 4;
inline constexpr UINT TCM_GETCURSEL = TCM_FIRST + 5;
inline constexpr UINT TCM_SETCURSEL = TCM_FIRST + 6;
inline constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 7;

inline constexpr UINT TCIF_TEXT = 0x1;
inline constexpr UINT TCIF_IMAGE = 0x2;
// This is 0x8, while the tree and list views use 0x4 for their parameter bit and 0x8 for state.
// Masks of one control must not be reused for another.
inline constexpr UINT TCIF_PARAM = 0x8;

struct TCITEM {
    UINT mask = 0;
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

// What the tab control adds around its display area (pixels): the tab row and
// the border. TCM_ADJUSTRECT with TRUE grows a display rectangle by these,
// with FALSE shrinks a window rectangle by them.
inline constexpr int TabBorder = 4;
inline constexpr int TabRowHeight = 20;

// ---------------------------------------------------------------------------
// Up-down controls.
inline constexpr UINT UDM_SETRANGE = 0x3301;
inline constexpr UINT UDM_GETRANGE = 0x3302;
inline constexpr UINT UDM_SETPOS = 0x3303;
inline constexpr UINT UDM_GETPOS = 0x3304;
inline constexpr UINT UDM_SETBUDDY = 0x3305;
inline constexpr UINT UDM_GETBUDDY = 0x3306;

// ---------------------------------------------------------------------------
// Toolbars.
inline constexpr UINT TB_ENABLEBUTTON = 0x3401;
inline constexpr UINT TB_CHECKBUTTON = 0x3402;
inline constexpr UINT TB_ISBUTTONENABLED = 0x3403;
inline constexpr UINT TB_ISBUTTONCHECKED = 0x3404;
inline constexpr UINT TB_SETSTATE = 0x3405;
inline constexpr UINT TB_GETSTATE = 0x3406;
inline constexpr UINT TB_ADDBITMAP = 0x3407;
inline constexpr UINT TB_ADDBUTTONS = 0x3408;
inline constexpr UINT TB_GETBUTTON = 0x3409;
inline constexpr UINT TB_BUTTONCOUNT = 0x340A;
inline constexpr UINT TB_BUTTONSTRUCTSIZE = 0x340B;
inline constexpr UINT TB_AUTOSIZE = 0x340C;
inline constexpr UINT TB_GETTOOLTIPS = 0x340D;

inline constexpr unsigned char TBSTATE_CHECKED = 0x1;
inline constexpr unsigned char TBSTATE_ENABLED = 0x4;
inline constexpr unsigned char TBSTYLE_BUTTON = 0x0;
inline constexpr unsigned char TBSTYLE_SEP = 0x1;
inline constexpr unsigned char TBSTYLE_CHECK = 0x2;
inline constexpr unsigned char TBSTYLE_GROUP = 0x4;
// Equals 0x6, so a test for TBSTYLE_CHECK alone also finds the buttons of a group. TBSTYLE_BUTTON
// is zero and can't be tested as a bit.
inline constexpr unsigned char TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;

// The system's button record, 20 bytes on the 32-bit platform the program was
// written for; TB_BUTTONSTRUCTSIZE is sent that size.
inline constexpr int TBBUTTON_SIZE = 20;

// Its size here depends on the platform: with 4-byte int and DWORD the members before iString fill
// 16 bytes, padding included, so the whole is 20 bytes with a 4-byte INT_PTR but 24 with an 8-byte
// one. Don't expect sizeof(TBBUTTON) to equal TBBUTTON_SIZE; step through arrays by the type.
struct TBBUTTON {
    int iBitmap = 0;
    int idCommand = 0;
    unsigned char fsState = 0;
    unsigned char fsStyle = 0;
    DWORD dwData = 0;
    INT_PTR iString = 0;
};

struct TBADDBITMAP {
    HINSTANCE hInst = nullptr;
    // By Win32 convention this is a resource number when hInst is set, and a bitmap handle when
    // hInst is null.
    UINT_PTR nID = 0;
};

// Extra height of a toolbar over its images (borders and button frame).
inline constexpr int ToolbarExtraHeight = 12;

// ---------------------------------------------------------------------------
// Tooltips.
inline constexpr UINT TTM_ACTIVATE = 0x3501;
inline constexpr UINT TTM_ADDTOOL = 0x3502;
inline constexpr UINT TTM_GETTOOLCOUNT = 0x3503;

// Says that the tool's uId holds a window handle instead of a number chosen by the program.
inline constexpr UINT TTF_IDISHWND = 0x1;
inline constexpr UINT TTF_SUBCLASS = 0x10;
// A pointer with all bits set, which stands for "ask the owner for the text". Compare with it
// before treating a tool's text as a string, and never read through it. It is const rather than
// constexpr because reinterpret_cast isn't allowed in a constant expression.
inline const LPSTR LPSTR_TEXTCALLBACK = reinterpret_cast<LPSTR>(static_cast<std::intptr_t>(-1));

// The first version of the tool record: 44 bytes on the original platform.
inline constexpr UINT TTTOOLINFO_V1_SIZE = 44;

struct TOOLINFO {
    UINT cbSize = 0;
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    UINT_PTR uId = 0;
    RECT rect;
    HINSTANCE hinst = nullptr;
    // Can be a real string, a string-table number in pointer form, or LPSTR_TEXTCALLBACK; Tool
    // keeps these three cases apart in separate members.
    LPSTR lpszText = nullptr;
};

struct NMTTDISPINFO {
    NMHDR hdr;
    LPSTR lpszText = nullptr;
    // Room for 79 characters and the terminating zero. A longer text has to be handed over through
    // lpszText.
    char szText[80] = {};
    HINSTANCE hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};

// ---------------------------------------------------------------------------
// Common controls initialisation.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize = 0;
    DWORD dwICC = 0;
};
inline constexpr DWORD ICC_WIN95_CLASSES = 0xFF;

// ---------------------------------------------------------------------------
// Readable state of each control.
struct ControlState {
    // The virtual destructor does two jobs: it lets a state be deleted through a base pointer, and
    // it makes the type polymorphic, without which the dynamic_cast in ControlStateOf wouldn't
    // compile.
    virtual ~ControlState() = default;
};

struct ButtonState : ControlState {
    UINT Check = BST_UNCHECKED;
    int ClickCount = 0;
};

struct EditState : ControlState {
    int Limit = 0;  // 0: no limit
};

struct StaticState : ControlState {
    HBITMAP Image = nullptr;
};

struct ListEntry {
    std::string Text;
    LPARAM Data = 0;
    bool Selected = false;
};

struct ComboBoxState : ControlState {
    std::vector<ListEntry> Items;
    // A zero-based index into Items, with -1 for no selection. Removing or inserting an entry
    // before it moves the entries, so the index has to be adjusted along with them.
    int Current = -1;
};

struct ListBoxState : ControlState {
    std::vector<ListEntry> Items;
    int Current = -1;
};

// Nodes refer to each other by handle, not by pointer. A link is recorded twice, in the child's
// Parent and the parent's Children, and both must change together when an item is added or
// removed.
struct TreeNode {
    HTREEITEM Handle = nullptr;
    HTREEITEM Parent = nullptr;  // none at the root
    // No node stores its siblings, so the next or previous one has to be found from the item's
    // place in this list, or in TreeViewState::Roots for a top-level item.
    std::vector<HTREEITEM> Children;
    std::string Text;
    int Image = 0;
    int SelectedImage = 0;
    UINT State = 0;
    LPARAM Param = 0;
};

struct TreeViewState : ControlState {
    // Holds the nodes of every level in one flat map. Adding to a std::map or erasing another
    // entry leaves the existing nodes where they are, so a TreeNode pointer stays good until its
    // own node is erased.
    std::map<std::uintptr_t, TreeNode> Nodes;
    // Top-level items have no parent node whose Children could list them, so their order is kept
    // here.
    std::vector<HTREEITEM> Roots;
    HTREEITEM Caret = nullptr;
    HIMAGELIST NormalImages = nullptr;
    HIMAGELIST StateImages = nullptr;
    const TreeNode* Find(HTREEITEM item) const;
    TreeNode* Find(HTREEITEM item);
};

struct ListColumn {
    std::string Text;
    int Width = 0;
    int Format = LVCFMT_LEFT;
};

struct ListRow {
    std::vector<std::string> Texts;  // one per column (at least the first)
    int Image = 0;
    LPARAM Param = 0;
    int Indent = 0;
    UINT State = 0;
};

struct ListViewState : ControlState {
    std::vector<ListColumn> Columns;
    // A vector, unlike the tree's map: inserting or deleting rows can move the others, so don't
    // hold a ListRow pointer or reference across such a change.
    std::vector<ListRow> Rows;
    HIMAGELIST SmallImages = nullptr;
    HIMAGELIST NormalImages = nullptr;
    // An index, with -1 for no editing; it goes stale if a row before it is inserted or deleted
    // during the edit.
    int EditingRow = -1;  // the row whose text is being edited in place
    HWND LabelEdit = nullptr;
};

struct TabEntry {
    std::string Text;
    // Starts at -1, for no image, whereas tree nodes and list rows start at 0, the first image of
    // their list.
    int Image = -1;
    LPARAM Param = 0;
};

struct TabState : ControlState {
    std::vector<TabEntry> Tabs;
    int Current = -1;
};

struct UpDownState : ControlState {
    // The control's range before anyone sets one: lower 100, upper 0, so the
    // up arrow counts down.
    int Lower = 100;
    // Lower may be greater than Upper, as it is by default. Order the two before limiting Pos:
    // std::clamp(Pos, Lower, Upper) has undefined behaviour when its low bound is above the high
    // one.
    int Upper = 0;
    int Pos = 0;
    HWND Buddy = nullptr;
};

// The part of a TBBUTTON that is kept; dwData and iString have no place here, so they can't be
// given back from this record.
struct ToolbarButtonState {
    int Bitmap = 0;
    int Command = 0;
    unsigned char State = 0;
    unsigned char Style = 0;
};

struct ToolbarState : ControlState {
    int ButtonStructSize = 0;
    // Counted apart from Bitmaps because one bitmap can be a strip of several images: a single
    // strip of five makes this 5 while Bitmaps has one entry.
    int ImageCount = 0;
    std::vector<HBITMAP> Bitmaps;  // one per TB_ADDBITMAP
    std::vector<ToolbarButtonState> Buttons;
    HWND ToolTips = nullptr;
    // With ToolbarExtraHeight added, the default of 16 makes a toolbar 28 pixels high.
    int ImageHeight = 16;
    // Takes a command number, not a position in Buttons; the two differ as soon as commands aren't
    // numbered from zero in button order.
    const ToolbarButtonState* Find(int command) const;
    ToolbarButtonState* Find(int command);
};

struct Tool {
    UINT Size = 0;
    UINT Flags = 0;
    HWND Owner = nullptr;
    UINT_PTR Id = 0;
    HINSTANCE Instance = nullptr;
    // When set, the text is named by TextNumber together with Instance, and Text isn't where to
    // look; ToolText makes that choice for callers.
    bool TextByNumber = false;  // the text is a string-table entry
    int TextNumber = 0;
    bool TextCallback = false;
    std::string Text;  // the text when given as a text
};

struct ToolTipState : ControlState {
    std::vector<Tool> Tools;
    bool Active = false;
};

// The state of a control of the given kind, or nullptr when the window is not
// such a control.
template <class State>
State* ControlStateOf(HWND window);
// Gives the state by its base type, for callers that don't know the kind of control;
// ControlStateOf builds on it.
ControlState* AnyControlState(HWND window);

template <class State>
State* ControlStateOf(HWND window) {
    // The cast checks the real type at run time. Asking for a ListBoxState on a combo box gives
    // nullptr although both have the same members, and a null state passes through as nullptr.
    // Callers therefore can't tell a wrong kind from no state at all, and must check before using
    // the result.
    return dynamic_cast<State*>(AnyControlState(window));
}

// The text a tooltip shows for a tool: the string-table entry of its number
// from the tool's instance, or its own text; empty when there is none.
std::string ToolText(const Tool& tool);

}  // namespace platform

// The built-in controls: each keeps its state in its window record.
#include "platform/Resources.h"
#include "platform/WindowInternal.h"

#include <algorithm>
#include <cstring>

namespace platform {

// The result points into Nodes, so it must not be used after that node is erased. The tree code
// below uses a null result as its test that an item no longer exists, and repeats the lookup after
// each notice to the parent.
const TreeNode* TreeViewState::Find(HTREEITEM item) const {
    auto it = Nodes.find(NumberFromHandle(item));
    return it == Nodes.end() ? nullptr : &it->second;
}
// The same lookup for callers that change the node: it gives the stored node itself, so a write
// through it takes effect in the tree at once.
TreeNode* TreeViewState::Find(HTREEITEM item) {
    auto it = Nodes.find(NumberFromHandle(item));
    return it == Nodes.end() ? nullptr : &it->second;
}

// Separators are passed over even when their Command equals the one sought, so a separator can
// never be taken for a button. When two buttons share a command, the first one is found.
const ToolbarButtonState* ToolbarState::Find(int command) const {
    for (const auto& b : Buttons)
        if (!(b.Style & TBSTYLE_SEP) && b.Command == command) return &b;
    return nullptr;
}
// The pointer leads into the storage of Buttons. PressToolbarButtonByUser relies on this when it
// subtracts Buttons.data() to get the button's position, and adding a button may leave an older
// pointer dangling.
ToolbarButtonState* ToolbarState::Find(int command) {
    for (auto& b : Buttons)
        if (!(b.Style & TBSTYLE_SEP) && b.Command == command) return &b;
    return nullptr;
}

// A text given by number is looked up at each call, not when the tool is added, and a string
// resource that cannot be found gives an empty text.
std::string ToolText(const Tool& tool) {
    if (tool.TextByNumber) return StringResource(tool.Instance, static_cast<UINT>(tool.TextNumber)).value_or("");
    return tool.Text;
}

namespace detail {
namespace {

DWORD StyleOf(HWND w) { return static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)); }

// The size counts the closing zero, so at most size - 1 characters are copied and the result is
// always terminated. "abcdef" into a buffer of 4 gives "abc" and returns 3. A missing buffer or a
// size of 0 or less writes nothing and returns 0.
int CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// A text parameter may hold a small resource number in place of an address. Reading it as text
// would touch invalid memory, so such a number becomes an empty text, as null does.
std::string TextOf(LPCSTR text) { return (text && !IS_INTRESOURCE(text)) ? std::string(text) : std::string(); }

// The radio buttons of the group that holds the button, in order.
std::vector<HWND> RadioGroup(HWND button) {
    HWND parent = GetParent(button);
    auto siblings = ChildWindows(parent);
    auto it = std::find(siblings.begin(), siblings.end(), button);
    // A button that is not among its parent's children has no group, and the caller then releases
    // no other button.
    if (it == siblings.end()) return {};
    // A group begins at the nearest control with WS_GROUP, the button itself included, and ends
    // before the next control that has it. With children A (WS_GROUP), B, C and D (WS_GROUP), the
    // group of C is A, B, C. Without such a style it reaches the first or the last child, so the
    // order of the children decides who belongs together.
    auto first = it;
    while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
    auto last = it + 1;
    while (last != siblings.end() && !(StyleOf(*last) & WS_GROUP)) ++last;
    std::vector<HWND> group;
    // Other controls may stand between the radio buttons: they do not end the group, but are left
    // out of the result.
    for (auto i = first; i != last; ++i)
        if (IsRadioButton(*i)) group.push_back(*i);
    return group;
}

}  // namespace

bool IsPushButton(HWND window) {
    if (!ControlStateOf<ButtonState>(window)) return false;
    // The type is a number in the low bits of the style, not a set of flags. It has to be masked
    // out and compared whole: testing single bits would mix up the kinds.
    DWORD type = StyleOf(window) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Both kinds of radio button count here. A click handles them differently: BM_CLICK below releases
// and checks only the automatic kind.
bool IsRadioButton(HWND window) {
    if (!ControlStateOf<ButtonState>(window)) return false;
    DWORD type = StyleOf(window) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// ---------------------------------------------------------------------------
LRESULT ButtonProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The state record exists from this message on. The cases below still check for a missing
        // one, since a message may come when the window has no record.
        case WM_CREATE: SetState(w, std::make_unique<ButtonState>()); return 0;
        case BM_GETCHECK: {
            auto* s = ControlStateOf<ButtonState>(w);
            return s ? s->Check : 0;
        }
        case BM_SETCHECK: {
            auto* s = ControlStateOf<ButtonState>(w);
            DWORD type = StyleOf(w) & BS_TYPEMASK;
            // Push buttons and group boxes have no check mark, so the request is dropped without
            // an error and their Check keeps its value.
            if (s && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX)
                s->Check = static_cast<UINT>(wParam);
            return 0;
        }
        case BM_SETSTYLE:
            // Only the type bits are replaced. The rest of the style, such as WS_GROUP on which
            // RadioGroup depends, stays as it was.
            SetWindowLong(w, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(w) & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
            return 0;
        case BM_CLICK: {
            auto* s = ControlStateOf<ButtonState>(w);
            // A disabled button ignores the click completely: it is not counted, its check stays,
            // and the parent hears nothing.
            if (!s || !IsWindowEnabled(w)) return 0;
            s->ClickCount++;
            switch (StyleOf(w) & BS_TYPEMASK) {
                // Here a mark other than checked, the third state included, becomes checked.
                case BS_AUTOCHECKBOX: s->Check = s->Check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
                // The three states follow one another in a circle: 0, 1, 2 and back to 0.
                case BS_AUTO3STATE: s->Check = (s->Check + 1) % 3; break;
                case BS_AUTORADIOBUTTON:
                    // The others are released before this button is checked, and before the parent
                    // is told, so its handler finds one checked automatic button in the group.
                    // They are changed by message because each keeps its mark in its own window's
                    // record.
                    for (HWND other : RadioGroup(w))
                        if (other != w && (StyleOf(other) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                            SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
                    s->Check = BST_CHECKED;
                    break;
                // Buttons that are not automatic, such as BS_CHECKBOX and BS_RADIOBUTTON, only
                // report the click. Their mark changes when the owner sends BM_SETCHECK.
                default: break;
            }
            // This comes last: the handler in the parent can read the new check at once. It may
            // also destroy the button, so the state must not be used after this call.
            NotifyParentCommand(w, BN_CLICKED);
            return 0;
        }
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

LRESULT StaticProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: SetState(w, std::make_unique<StaticState>()); return 0;
        case STM_SETIMAGE: {
            auto* s = ControlStateOf<StaticState>(w);
            if (!s) return 0;
            // The former bitmap is handed back and not deleted here, so the caller can dispose of
            // it or put it back later.
            HBITMAP old = s->Image;
            s->Image = reinterpret_cast<HBITMAP>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE: {
            auto* s = ControlStateOf<StaticState>(w);
            return s ? reinterpret_cast<LRESULT>(s->Image) : 0;
        }
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

LRESULT EditProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: SetState(w, std::make_unique<EditState>()); return 0;
        case WM_SETTEXT: {
            // The text is stored before EN_CHANGE goes out, so a handler that reads the control
            // gets the new text. The notice is sent for text set by the program as well, so a
            // handler that sets the text of the same control is called again.
            LRESULT r = DefWindowProc(w, message, wParam, lParam);
            NotifyParentCommand(w, EN_CHANGE);
            return r;
        }
        case EM_SETREADONLY:
            // Being read-only is kept as a bit of the window style and not in EditState, so code
            // that wants to know reads the style.
            SetWindowLong(w, GWL_STYLE,
                          static_cast<LONG_PTR>(wParam ? (StyleOf(w) | ES_READONLY) : (StyleOf(w) & ~ES_READONLY)));
            return TRUE;
        case EM_LIMITTEXT:
            // The limit is only recorded here. The WM_SETTEXT case above does not look at it.
            if (auto* s = ControlStateOf<EditState>(w)) s->Limit = static_cast<int>(wParam);
            return 0;
        case WM_SETFOCUS: NotifyParentCommand(w, EN_SETFOCUS); return 0;
        case WM_KILLFOCUS: NotifyParentCommand(w, EN_KILLFOCUS); return 0;
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
namespace {
// The messages that list boxes and combo boxes have in common, handled once. The state type must
// have Items and Current, where Current is an index into Items or -1 for no selection. Each change
// of Items below also corrects Current, so that it stays on the same entry.
template <class State>
LRESULT ListLike(HWND w, State& s, UINT message, WPARAM wParam, LPARAM lParam, bool combo) {
    auto count = static_cast<int>(s.Items.size());
    // A caller passes -1 as a WPARAM, which is unsigned. Going through the signed type of the same
    // width brings it back as -1.
    int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    auto valid = [&](int i) { return i >= 0 && i < count; };
    const LRESULT err = -1;
    // The same request has a different message number for each kind of control, so the numbers are
    // picked at run time. They are no constants then and cannot be case labels, which is why a row
    // of comparisons follows in place of a switch.
    UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING, insert = combo ? CB_INSERTSTRING : LB_INSERTSTRING,
         del = combo ? CB_DELETESTRING : LB_DELETESTRING, reset = combo ? CB_RESETCONTENT : LB_RESETCONTENT,
         getCount = combo ? CB_GETCOUNT : LB_GETCOUNT, getCur = combo ? CB_GETCURSEL : LB_GETCURSEL,
         setCur = combo ? CB_SETCURSEL : LB_SETCURSEL, getText = combo ? CB_GETLBTEXT : LB_GETTEXT,
         getLen = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, getData = combo ? CB_GETITEMDATA : LB_GETITEMDATA,
         setData = combo ? CB_SETITEMDATA : LB_SETITEMDATA;
    auto upper = [](std::string t) {
        // The cast to unsigned char is needed: toupper is undefined for the negative values that
        // characters above 127 may have.
        for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return t;
    };
    if (message == add) {
        std::string text = TextOf(reinterpret_cast<LPCSTR>(lParam));
        // An unsorted box takes the new item at its end. In a sorted one the search passes over
        // equal texts, so these stay in order of arrival: adding "BETA" to "alpha", "beta",
        // "gamma" gives position 2.
        int at = count;
        if (combo && (GetWindowLong(w, GWL_STYLE) & CBS_SORT)) {
            // A sorted box keeps its items in order, without regard to case.
            at = 0;
            while (at < count && upper(s.Items[static_cast<std::size_t>(at)].Text) <= upper(text)) ++at;
        }
        s.Items.insert(s.Items.begin() + at, ListEntry{text, 0, false});
        // An item put at or before the selected one pushes it down by one. Without a selection
        // Current is -1, which is below every position, and stays so.
        if (s.Current >= at) s.Current++;
        return at;
    }
    if (combo && (message == CB_FINDSTRING || message == CB_SELECTSTRING)) {
        // The first item from after the start whose text begins with the
        // given text, without regard to case.
        std::string wanted = upper(TextOf(reinterpret_cast<LPCSTR>(lParam)));
        // The start is the index before the first item to look at. -1 means from the top, and an
        // index outside the list is treated the same way.
        int start = index < -1 || index >= count ? -1 : index;
        for (int k = 1; k <= count; ++k) {
            // The search wraps around and looks at the start item last. With 3 items and start 1
            // the order is 2, 0, 1; with start -1 it is 0, 1, 2.
            int i = (start + k) % count;
            // rfind with position 0 can only match at the beginning, so this is a test of the
            // prefix. An empty text matches the first item looked at.
            if (upper(s.Items[static_cast<std::size_t>(i)].Text).rfind(wanted, 0) == 0) {
                // The selection is made by sending the message instead of setting Current, so that
                // it passes through ComboBoxProc, which also puts the item's text into the window.
                if (message == CB_SELECTSTRING) SendMessage(w, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                return i;
            }
        }
        return err;
    }
    if (message == insert) {
        // A position of -1, or one past the end, means the end. The item goes where it was asked
        // to go even in a sorted box, and the sorted adding above relies on the order it finds.
        int at = (index < 0 || index > count) ? count : index;
        s.Items.insert(s.Items.begin() + at, ListEntry{TextOf(reinterpret_cast<LPCSTR>(lParam)), 0, false});
        if (s.Current >= at) s.Current++;
        return at;
    }
    if (message == del) {
        if (!valid(index)) return err;
        s.Items.erase(s.Items.begin() + index);
        // Deleting the selected item leaves nothing selected. An earlier one moves the selection
        // up: with Current 3, deleting item 1 makes it 2, which is still the same entry.
        if (s.Current == index)
            s.Current = -1;
        else if (s.Current > index)
            s.Current--;
        // count was taken before the removal, so this is the number of items left.
        return count - 1;
    }
    if (message == reset) {
        s.Items.clear();
        s.Current = -1;
        return 0;
    }
    if (message == getCount) return count;
    if (message == getCur) return s.Current;
    if (message == setCur) {
        // Any index outside the list clears the selection. Asking for -1 is the regular way to do
        // so and returns 0, while another bad index returns the error value though the selection
        // is cleared too.
        if (!valid(index)) {
            s.Current = -1;
            for (auto& i : s.Items) i.Selected = false;
            return index == -1 ? 0 : err;
        }
        s.Current = index;
        // The Selected marks follow Current, because LB_GETSEL and LB_GETSELCOUNT read the marks
        // and not Current.
        for (int i = 0; i < count; ++i) s.Items[static_cast<std::size_t>(i)].Selected = i == index;
        return index;
    }
    if (message == getText) {
        if (!valid(index)) return err;
        const auto& t = s.Items[static_cast<std::size_t>(index)].Text;
        char* buffer = reinterpret_cast<char*>(lParam);
        // The message carries no buffer size: the caller must provide room for the length plus the
        // closing zero, and can ask for the length first. Without a buffer only the length is
        // returned.
        if (buffer) {
            std::memcpy(buffer, t.data(), t.size());
            buffer[t.size()] = '\0';
        }
        return static_cast<LRESULT>(t.size());
    }
    if (message == getLen) return valid(index) ? static_cast<LRESULT>(s.Items[static_cast<std::size_t>(index)].Text.size()) : err;
    if (message == getData) return valid(index) ? s.Items[static_cast<std::size_t>(index)].Data : err;
    if (message == setData) {
        if (!valid(index)) return err;
        s.Items[static_cast<std::size_t>(index)].Data = lParam;
        return 0;
    }
    if (combo && message == CB_FINDSTRINGEXACT) {
        std::string wanted = TextOf(reinterpret_cast<LPCSTR>(lParam));
        // The start and the wrapping work as in the prefix search above, but here the whole text
        // must match, still without regard to case.
        int start = index < -1 || index >= count ? -1 : index;
        for (int k = 1; k <= count; ++k) {
            int i = (start + k) % count;
            const auto& t = s.Items[static_cast<std::size_t>(i)].Text;
            // The lengths are compared first because std::equal is given no end for the second
            // text and would read past a shorter one.
            if (t.size() == wanted.size() &&
                std::equal(t.begin(), t.end(), wanted.begin(), [](char a, char b) {
                    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
                }))
                return i;
        }
        return err;
    }
    return DefWindowProc(w, message, wParam, lParam);
}
}  // namespace

LRESULT ComboBoxProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        SetState(w, std::make_unique<ComboBoxState>());
        return 0;
    }
    auto* s = ControlStateOf<ComboBoxState>(w);
    if (!s) return DefWindowProc(w, message, wParam, lParam);
    if (message == CB_SETCURSEL) {
        LRESULT r = ListLike(w, *s, message, wParam, lParam, true);
        // The window text of the box is the text of its selected item. It is set after ListLike
        // has settled Current, and becomes empty when the selection was cleared by -1 or a bad
        // index.
        SetWindowText(w, s->Current >= 0 ? s->Items[static_cast<std::size_t>(s->Current)].Text.c_str() : "");
        return r;
    }
    return ListLike(w, *s, message, wParam, lParam, true);
}

// A list box can have several items marked. LB_SETSEL works on the Selected marks alone and leaves
// Current where it is, while LB_SETCURSEL, handled in ListLike, sets both.
LRESULT ListBoxProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        SetState(w, std::make_unique<ListBoxState>());
        return 0;
    }
    auto* s = ControlStateOf<ListBoxState>(w);
    if (!s) return DefWindowProc(w, message, wParam, lParam);
    // LB_SETSEL carries its index in lParam and the on/off value in wParam, the other way round
    // from the messages that ListLike reads.
    int index = static_cast<int>(static_cast<std::intptr_t>(lParam));
    auto count = static_cast<int>(s->Items.size());
    switch (message) {
        case LB_SETSEL:  // wParam select, lParam index (-1 all)
            for (int i = 0; i < count; ++i)
                if (index == -1 || i == index) s->Items[static_cast<std::size_t>(i)].Selected = wParam != 0;
            // With an index outside the list the loop has marked nothing, and only the return
            // value tells of it.
            return (index >= -1 && index < count) ? 0 : LB_ERR;
        case LB_GETSEL: {
            int i = static_cast<int>(wParam);
            return (i >= 0 && i < count) ? (s->Items[static_cast<std::size_t>(i)].Selected ? 1 : 0) : LB_ERR;
        }
        case LB_GETSELCOUNT:
            return std::count_if(s->Items.begin(), s->Items.end(), [](const ListEntry& e) { return e.Selected; });
        default: return ListLike(w, *s, message, wParam, lParam, false);
    }
}

// ---------------------------------------------------------------------------
// Tree views.
namespace {

// A null parent stands for the top level. Any other parent must exist in the tree, since the
// result of Find is used unchecked: callers test a handle from outside first, or take the Parent
// of a stored node.
std::vector<HTREEITEM>& SiblingsOf(TreeViewState& s, HTREEITEM parent) {
    if (!parent) return s.Roots;
    return s.Find(parent)->Children;
}

// Lists an item before its children, and each child with its whole subtree before the next child.
// For A with children B and C, and D below B, the order is A, B, D, C. TVN_DELETEITEM notices go
// out in this order.
void CollectSubtree(const TreeViewState& s, HTREEITEM item, std::vector<HTREEITEM>& out) {
    out.push_back(item);
    if (const TreeNode* n = s.Find(item))
        for (HTREEITEM c : n->Children) CollectSubtree(s, c, out);
}

// Copies out what the caller's mask asks for. The text goes into the caller's own buffer, cut to
// cchTextMax, and of the state only the bits in stateMask are given. cChildren is filled in
// whatever the mask says.
void FillItem(const TreeNode& n, TVITEM& item) {
    if (item.mask & TVIF_TEXT) CopyText(n.Text, item.pszText, item.cchTextMax);
    if (item.mask & TVIF_IMAGE) item.iImage = n.Image;
    if (item.mask & TVIF_SELECTEDIMAGE) item.iSelectedImage = n.SelectedImage;
    if (item.mask & TVIF_PARAM) item.lParam = n.Param;
    if (item.mask & TVIF_STATE) item.state = n.State & item.stateMask;
    item.cChildren = n.Children.empty() ? 0 : 1;
}

// The reverse of FillItem: fields that are not in the mask keep their values.
void ApplyItem(TreeNode& n, const TVITEM& item) {
    if (item.mask & TVIF_TEXT) n.Text = TextOf(item.pszText);
    if (item.mask & TVIF_IMAGE) n.Image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE) n.SelectedImage = item.iSelectedImage;
    if (item.mask & TVIF_PARAM) n.Param = item.lParam;
    // Bits outside stateMask survive. With State 0x22, stateMask 0x20 and a new state of 0, the
    // result is 0x02.
    if (item.mask & TVIF_STATE) n.State = (n.State & ~item.stateMask) | (item.state & item.stateMask);
}

// Moves the selection in two steps: the parent is asked with TVN_SELCHANGING and can refuse by a
// nonzero answer, and is told with TVN_SELCHANGED when it is done. A null item clears the
// selection. The result is FALSE for an unknown item, a refusal, or a tree or item that went away
// meanwhile.
BOOL SelectTreeItem(HWND w, HTREEITEM item, UINT action) {
    auto* s = ControlStateOf<TreeViewState>(w);
    if (!s) return FALSE;
    if (item && !s->Find(item)) return FALSE;
    // Selecting what is already selected succeeds without any notice, so a handler that selects
    // the same item again does not start an endless exchange.
    if (item == s->Caret) return TRUE;
    NMTREEVIEW nm;
    nm.hdr.code = TVN_SELCHANGING;
    nm.action = action;
    // For a handle that is not in the tree, as when nothing was selected, only the handle and the
    // masks are set and the other fields keep their initial values.
    auto describe = [&](HTREEITEM h, TVITEM& out) {
        out.hItem = h;
        out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        out.stateMask = 0xFFFFFFFF;
        if (const TreeNode* n = s->Find(h)) FillItem(*n, out);
    };
    describe(s->Caret, nm.itemOld);
    describe(item, nm.itemNew);
    if (NotifyParent(w, nm.hdr)) return FALSE;
    // The parent's handler may have destroyed the tree or deleted the item, so both are looked up
    // again before anything is written.
    s = ControlStateOf<TreeViewState>(w);
    if (!s || (item && !s->Find(item))) return FALSE;
    // Caret is read afresh here, not taken from itemOld, since the handler may have moved the
    // selection itself. The TVIS_SELECTED bit and Caret have to change together: the drawn state
    // and the selection would differ otherwise.
    if (TreeNode* old = s->Find(s->Caret)) old->State &= ~TVIS_SELECTED;
    s->Caret = item;
    if (TreeNode* now = s->Find(item)) now->State |= TVIS_SELECTED;
    // The same record is sent again with a new code, so both items are described as they were
    // before the change. After this call s must not be used.
    nm.hdr.code = TVN_SELCHANGED;
    NotifyParent(w, nm.hdr);
    return TRUE;
}

// What TVN_DELETEITEM tells of an item: its handle and item data.
TVITEM RemovedItem(const TreeViewState& s, HTREEITEM item) {
    TVITEM out;
    out.mask = TVIF_HANDLE | TVIF_PARAM;
    out.hItem = item;
    if (const TreeNode* n = s.Find(item)) out.lParam = n->Param;
    return out;
}

// TVN_DELETEITEM for each item about to be removed.
void NotifyDeleted(HWND w, const std::vector<TVITEM>& removed) {
    // The entries are copies made beforehand, so a handler may change the tree, or even destroy
    // it, without disturbing this loop.
    for (const TVITEM& item : removed) {
        NMTREEVIEW nm;
        nm.hdr.code = TVN_DELETEITEM;
        nm.itemOld = item;
        NotifyParent(w, nm.hdr);
    }
}

// TVN_DELETEITEM is sent while the items still exist, before the tree moves
// its selection or drops them.
void DeleteAllTreeItems(HWND w) {
    // The whole list is built before the first notice goes out: walking the tree while handlers
    // run could step through nodes they have removed.
    std::vector<TVITEM> removed;
    if (auto* s = ControlStateOf<TreeViewState>(w)) {
        for (HTREEITEM root : s->Roots) {
            std::vector<HTREEITEM> doomed;
            CollectSubtree(*s, root, doomed);
            for (HTREEITEM d : doomed) removed.push_back(RemovedItem(*s, d));
        }
    }
    NotifyDeleted(w, removed);
    // The state is fetched a second time because a handler may have destroyed the window. Caret is
    // cleared with the nodes, without selection notices, as no item is left for it to name.
    if (auto* s = ControlStateOf<TreeViewState>(w)) {
        s->Nodes.clear();
        s->Roots.clear();
        s->Caret = nullptr;
    }
}

}  // namespace

// What the user's hands do is noted as a change when it is done, as the
// messages the controls receive are.
BOOL SelectTreeItemByUser(HWND tree, HTREEITEM item) {
    ChangeScope change(tree);
    return SelectTreeItem(tree, item, TVC_BYMOUSE);
}

LRESULT TreeViewProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        SetState(w, std::make_unique<TreeViewState>());
        return 0;
    }
    auto* s = ControlStateOf<TreeViewState>(w);
    if (!s) return DefWindowProc(w, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY:
            // A tree that goes away tells its owner of every item it drops.
            DeleteAllTreeItems(w);
            return DefWindowProc(w, message, wParam, lParam);
        case TVM_INSERTITEM: {
            auto* ins = reinterpret_cast<TVINSERTSTRUCT*>(lParam);
            if (!ins) return 0;
            HTREEITEM parent = (ins->hParent == TVI_ROOT) ? nullptr : ins->hParent;
            // An item below an unknown parent would be in Nodes but in no list of siblings, so it
            // is refused with a null handle and nothing is stored.
            if (parent && !s->Find(parent)) return 0;
            TreeNode node;
            node.Handle = HandleFromNumber<HTREEITEM>(NewHandleNumber());
            node.Parent = parent;
            // In a tree with check boxes a new item starts with state image 1, the unchecked box.
            // It is set before ApplyItem, so a caller that gives state image bits of its own
            // overrides it.
            if (StyleOf(w) & TVS_CHECKBOXES) node.State = INDEXTOSTATEIMAGEMASK(1);
            TVITEM item = ins->item;
            item.mask &= ~TVIF_HANDLE;
            ApplyItem(node, item);
            // Selection comes through SelectTreeItem alone. An item inserted with the selected bit
            // would look selected while Caret names another one.
            node.State &= ~TVIS_SELECTED;
            HTREEITEM handle = node.Handle;
            s->Nodes[NumberFromHandle(handle)] = node;
            auto& siblings = SiblingsOf(*s, parent);
            // TVI_ROOT as the place to insert after is treated like TVI_FIRST.
            if (ins->hInsertAfter == TVI_FIRST || ins->hInsertAfter == TVI_ROOT) {
                siblings.insert(siblings.begin(), handle);
            } else {
                auto at = std::find(siblings.begin(), siblings.end(), ins->hInsertAfter);
                // A handle that is not among these siblings, for instance one under another
                // parent, puts the item at the end instead of failing.
                if (ins->hInsertAfter == TVI_LAST || at == siblings.end())
                    siblings.push_back(handle);
                else
                    siblings.insert(at + 1, handle);
            }
            return reinterpret_cast<LRESULT>(handle);
        }
        case TVM_DELETEITEM: {
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            // A null item or TVI_ROOT means the whole tree.
            if (!item || item == TVI_ROOT) {
                DeleteAllTreeItems(w);
                return TRUE;
            }
            const TreeNode* node = s->Find(item);
            if (!node) return FALSE;
            // Deletion runs in stages: the subtree is listed, the owner is told while the items
            // still exist, the selection leaves the subtree, and then the nodes are dropped.
            // Parent code runs in two of these stages, so after each one the state, the node and
            // the subtree are looked up again.
            std::vector<HTREEITEM> doomed;
            CollectSubtree(*s, item, doomed);
            std::vector<TVITEM> removed;
            for (HTREEITEM d : doomed) removed.push_back(RemovedItem(*s, d));
            NotifyDeleted(w, removed);
            s = ControlStateOf<TreeViewState>(w);
            // If the handler has removed the tree or the item itself, the deletion has already
            // happened, so this is a success. The condition also renews node, which may be stale
            // after the notices.
            if (!s || !(node = s->Find(item))) return TRUE;
            // The handler may have added or removed items below this one, so the earlier list can
            // no longer be relied on.
            doomed.clear();
            CollectSubtree(*s, item, doomed);
            // The owner has let go of their data: the selection notices no longer carry it.
            for (HTREEITEM d : doomed)
                if (TreeNode* n = s->Find(d)) n->Param = 0;
            if (s->Caret && std::find(doomed.begin(), doomed.end(), s->Caret) != doomed.end()) {
                // The selection moves to the next sibling, else the previous one, else the parent.
                const auto& siblings = SiblingsOf(*s, node->Parent);
                auto at = std::find(siblings.begin(), siblings.end(), item);
                HTREEITEM next = nullptr;
                // With siblings A, B, C, deleting B selects C and deleting C selects B. An only
                // child passes the selection to its parent, and a single top-level item passes on
                // null, which clears it. The item itself is still in the list at this point, which
                // makes both neighbours reachable.
                if (at + 1 != siblings.end())
                    next = *(at + 1);
                else if (at != siblings.begin())
                    next = *(at - 1);
                else
                    next = node->Parent;
                // The parent may refuse this move. Caret then still names an item about to go,
                // which the tests below and in the last loop set to null.
                SelectTreeItem(w, next, TVC_UNKNOWN);
                s = ControlStateOf<TreeViewState>(w);
                if (!s || !s->Find(item)) return TRUE;
                if (s->Caret == item) s->Caret = nullptr;
                node = s->Find(item);
            }
            // Listed once more, because the selection notices have run parent code as well.
            doomed.clear();
            CollectSubtree(*s, item, doomed);
            // The item is unlinked from its siblings first, while node can still be read for its
            // parent. The loop after it erases node itself.
            std::erase(SiblingsOf(*s, node->Parent), item);
            for (HTREEITEM d : doomed) {
                if (s->Caret == d) s->Caret = nullptr;
                s->Nodes.erase(NumberFromHandle(d));
            }
            return TRUE;
        }
        case TVM_EXPAND: {
            // Only the mark of the item changes. No notice is sent, and an item without children
            // can be marked as expanded too. An unknown action changes nothing and still returns
            // TRUE.
            TreeNode* n = s->Find(reinterpret_cast<HTREEITEM>(lParam));
            if (!n) return FALSE;
            if (wParam == TVE_EXPAND)
                n->State |= TVIS_EXPANDED;
            else if (wParam == TVE_COLLAPSE)
                n->State &= ~TVIS_EXPANDED;
            else if (wParam == TVE_TOGGLE)
                n->State ^= TVIS_EXPANDED;
            return TRUE;
        }
        // Counts the items of all levels, those in collapsed branches included.
        case TVM_GETCOUNT: return static_cast<LRESULT>(s->Nodes.size());
        case TVM_SETIMAGELIST: {
            // A kind other than TVSIL_STATE means the normal images. The former list is returned
            // and not destroyed here.
            HIMAGELIST& slot = wParam == TVSIL_STATE ? s->StateImages : s->NormalImages;
            HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case TVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? s->StateImages : s->NormalImages);
        case TVM_GETNEXTITEM: {
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            const TreeNode* n = s->Find(item);
            HTREEITEM result = nullptr;
            switch (wParam) {
                case TVGN_ROOT: result = s->Roots.empty() ? nullptr : s->Roots.front(); break;
                case TVGN_CARET: result = s->Caret; break;
                case TVGN_CHILD:
                    if (!item || item == TVI_ROOT)
                        result = s->Roots.empty() ? nullptr : s->Roots.front();
                    else if (n && !n->Children.empty())
                        result = n->Children.front();
                    break;
                case TVGN_PARENT: result = n ? n->Parent : nullptr; break;
                case TVGN_NEXT:
                case TVGN_PREVIOUS:
                    if (n) {
                        // A stored node stands in the list of its parent, or in Roots, so the
                        // search finds it and at + 1 stays within the list. Insertion and deletion
                        // both keep Nodes and these lists in step, and this step depends on it.
                        // The first and last siblings give null.
                        const auto& sib = SiblingsOf(*s, n->Parent);
                        auto at = std::find(sib.begin(), sib.end(), item);
                        if (wParam == TVGN_NEXT && at + 1 != sib.end()) result = *(at + 1);
                        if (wParam == TVGN_PREVIOUS && at != sib.begin()) result = *(at - 1);
                    }
                    break;
                default: break;
            }
            return reinterpret_cast<LRESULT>(result);
        }
        case TVM_SELECTITEM:
            // Selecting is supported only for the caret. Other actions are refused and change
            // nothing.
            if (wParam != TVGN_CARET) return FALSE;
            return SelectTreeItem(w, reinterpret_cast<HTREEITEM>(lParam), TVC_UNKNOWN);
        case TVM_GETITEM: {
            auto* item = reinterpret_cast<TVITEM*>(lParam);
            if (!item) return FALSE;
            const TreeNode* n = s->Find(item->hItem);
            if (!n) return FALSE;
            FillItem(*n, *item);
            return TRUE;
        }
        case TVM_SETITEM: {
            auto* item = reinterpret_cast<TVITEM*>(lParam);
            if (!item) return FALSE;
            TreeNode* n = s->Find(item->hItem);
            if (!n) return FALSE;
            // Written straight into the node, without a notice to the parent.
            ApplyItem(*n, *item);
            return TRUE;
        }
        // Here the item comes in wParam and the mask in lParam, unlike the messages above, which
        // carry the item in lParam.
        case TVM_GETITEMSTATE: {
            const TreeNode* n = s->Find(reinterpret_cast<HTREEITEM>(wParam));
            return n ? static_cast<LRESULT>(n->State & static_cast<UINT>(lParam)) : 0;
        }
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// List views (report mode).
namespace {

// A row holds only the cells that were set, so a column beyond them reads as empty. The empty text
// is static because a reference is returned and must outlive the call.
const std::string& CellText(const ListRow& row, int sub) {
    static const std::string empty;
    return (sub >= 0 && sub < static_cast<int>(row.Texts.size())) ? row.Texts[static_cast<std::size_t>(sub)] : empty;
}

// Cells are created when first needed: setting column 3 of a row with one cell gives it four, with
// columns 1 and 2 empty. A negative column is ignored.
void SetCell(ListRow& row, int sub, std::string text) {
    if (sub < 0) return;
    if (static_cast<int>(row.Texts.size()) <= sub) row.Texts.resize(static_cast<std::size_t>(sub) + 1);
    row.Texts[static_cast<std::size_t>(sub)] = std::move(text);
}

// Changes the masked bits of one row and tells the parent, but only when the state really differs.
// Setting a state twice therefore sends one notice, and a handler that sets it again does not
// loop. An index outside the list does nothing.
void ChangeRowState(HWND w, int index, UINT state, UINT mask) {
    auto* s = ControlStateOf<ListViewState>(w);
    if (!s || index < 0 || index >= static_cast<int>(s->Rows.size())) return;
    auto& row = s->Rows[static_cast<std::size_t>(index)];
    UINT old = row.State;
    row.State = (row.State & ~mask) | (state & mask);
    if (row.State == old) return;
    NMLISTVIEW nm;
    // The record is filled from the row before sending; the handler may change the list, so row
    // must not be used after the notice.
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = index;
    nm.uNewState = row.State;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = row.Param;
    NotifyParent(w, nm.hdr);
}

}  // namespace

// All later changes of a row's state pass through here, from the program's messages as well as
// from LVM_SETITEM. An index of -1 means every row.
void SetListRowState(HWND list, int index, UINT state, UINT mask) {
    auto* s = ControlStateOf<ListViewState>(list);
    if (!s) return;
    ChangeScope change(list);
    // In a list with single selection the other rows are released before the new one is selected,
    // each with its own notice, so the parent never sees two selected rows when one index is
    // given. The bounds are read again in each round because those notices can change the list.
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (StyleOf(list) & LVS_SINGLESEL)) {
        for (int i = 0;; ++i) {
            auto* st = ControlStateOf<ListViewState>(list);
            if (!st || i >= static_cast<int>(st->Rows.size())) break;
            if (i != index) ChangeRowState(list, i, 0, LVIS_SELECTED);
        }
    }
    if (index == -1) {
        // The state is looked up afresh for each row: a notification may change the list.
        for (int i = 0;; ++i) {
            auto* st = ControlStateOf<ListViewState>(list);
            if (!st || i >= static_cast<int>(st->Rows.size())) break;
            ChangeRowState(list, i, state, mask);
        }
        return;
    }
    ChangeRowState(list, index, state, mask);
}

// The row geometry in pixels. ListRowPoint, LVM_HITTEST and the label editor all use these two
// values, so that a point computed for a row is found in that row again.
inline constexpr int ListHeaderHeight = 20;
inline constexpr int ListRowHeight = 16;

LRESULT ListViewProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        SetState(w, std::make_unique<ListViewState>());
        return 0;
    }
    auto* s = ControlStateOf<ListViewState>(w);
    if (!s) return DefWindowProc(w, message, wParam, lParam);
    // Taken once on entry, so it holds only until parent code runs. LVM_EDITLABEL, which destroys
    // and creates windows, counts the rows anew.
    auto rows = static_cast<int>(s->Rows.size());
    int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
        case LVM_INSERTCOLUMN: {
            auto* col = reinterpret_cast<LVCOLUMN*>(lParam);
            if (!col) return -1;
            ListColumn c;
            if (col->mask & LVCF_TEXT) c.Text = TextOf(col->pszText);
            if (col->mask & LVCF_WIDTH) c.Width = col->cx;
            if (col->mask & LVCF_FMT) c.Format = col->fmt;
            // A position outside the range is moved to the nearest end: with 2 columns, 99 becomes
            // 2 and appends. The position really used is returned.
            int at = std::clamp(index, 0, static_cast<int>(s->Columns.size()));
            s->Columns.insert(s->Columns.begin() + at, c);
            return at;
        }
        case LVM_DELETECOLUMN:
            if (index < 0 || index >= static_cast<int>(s->Columns.size())) return FALSE;
            s->Columns.erase(s->Columns.begin() + index);
            return TRUE;
        case LVM_GETCOLUMN: {
            auto* col = reinterpret_cast<LVCOLUMN*>(lParam);
            if (!col || index < 0 || index >= static_cast<int>(s->Columns.size())) return FALSE;
            const auto& c = s->Columns[static_cast<std::size_t>(index)];
            if (col->mask & LVCF_TEXT) CopyText(c.Text, col->pszText, col->cchTextMax);
            if (col->mask & LVCF_WIDTH) col->cx = c.Width;
            if (col->mask & LVCF_FMT) col->fmt = c.Format;
            return TRUE;
        }
        case LVM_INSERTITEM: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            // A row is created through its first column only. The texts of the other columns are
            // set afterwards with LVM_SETITEM or LVM_SETITEMTEXT.
            if (!item || item->iSubItem != 0) return -1;
            ListRow row;
            row.Texts.resize(1);
            if (item->mask & LVIF_TEXT) row.Texts[0] = TextOf(item->pszText);
            if (item->mask & LVIF_IMAGE) row.Image = item->iImage;
            if (item->mask & LVIF_PARAM) row.Param = item->lParam;
            if (item->mask & LVIF_INDENT) row.Indent = item->iIndent;
            // The state of a new row is stored directly, without LVN_ITEMCHANGED and without
            // releasing other rows.
            if (item->mask & LVIF_STATE) row.State = item->state & item->stateMask;
            int at = std::clamp(item->iItem, 0, rows);
            s->Rows.insert(s->Rows.begin() + at, row);
            return at;
        }
        case LVM_SETITEM: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            if (!item || item->iItem < 0 || item->iItem >= rows) return FALSE;
            auto& row = s->Rows[static_cast<std::size_t>(item->iItem)];
            if (item->mask & LVIF_TEXT) SetCell(row, item->iSubItem, TextOf(item->pszText));
            // Image, item data, indent and state belong to the whole row, so they are taken only
            // when the first column is addressed. Text can be set in any column.
            if (item->iSubItem == 0) {
                if (item->mask & LVIF_IMAGE) row.Image = item->iImage;
                if (item->mask & LVIF_PARAM) row.Param = item->lParam;
                if (item->mask & LVIF_INDENT) row.Indent = item->iIndent;
                // This has to stay the last step: it can notify the parent, whose handler may
                // change the list and leave row dangling.
                if (item->mask & LVIF_STATE) SetListRowState(w, item->iItem, item->state, item->stateMask);
            }
            return TRUE;
        }
        case LVM_SETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            if (!item || index < 0 || index >= rows) return FALSE;
            // The row comes from wParam here, and only the column is read from the item.
            SetCell(s->Rows[static_cast<std::size_t>(index)], item->iSubItem, TextOf(item->pszText));
            return TRUE;
        }
        case LVM_GETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            if (!item || index < 0 || index >= rows) return 0;
            return CopyText(CellText(s->Rows[static_cast<std::size_t>(index)], item->iSubItem), item->pszText,
                            item->cchTextMax);
        }
        case LVM_GETITEM: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            if (!item || item->iItem < 0 || item->iItem >= rows) return FALSE;
            const auto& row = s->Rows[static_cast<std::size_t>(item->iItem)];
            if (item->mask & LVIF_TEXT) CopyText(CellText(row, item->iSubItem), item->pszText, item->cchTextMax);
            if (item->mask & LVIF_IMAGE) item->iImage = row.Image;
            if (item->mask & LVIF_PARAM) item->lParam = row.Param;
            if (item->mask & LVIF_INDENT) item->iIndent = row.Indent;
            if (item->mask & LVIF_STATE) item->state = row.State & item->stateMask;
            return TRUE;
        }
        case LVM_DELETEITEM:
            if (index < 0 || index >= rows) return FALSE;
            s->Rows.erase(s->Rows.begin() + index);
            return TRUE;
        case LVM_DELETEALLITEMS: s->Rows.clear(); return TRUE;
        case LVM_GETITEMCOUNT: return rows;
        case LVM_GETNEXTITEM: {
            // The search starts after the given row, so -1 begins at row 0, and passing in each
            // result in turn visits all the matches.
            for (int i = std::max(index + 1, 0); i < rows; ++i) {
                // LVNI_ALL is 0, so it can only be recognised by comparison. A bit test would
                // never match it.
                if (lParam == LVNI_ALL) return i;
                if ((lParam & LVNI_SELECTED) && (s->Rows[static_cast<std::size_t>(i)].State & LVIS_SELECTED)) return i;
            }
            return -1;
        }
        case LVM_SETITEMSTATE: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            if (!item) return FALSE;
            // -1 is let through as the sign for all rows, which SetListRowState handles.
            if (index != -1 && (index < 0 || index >= rows)) return FALSE;
            SetListRowState(w, index, item->state, item->stateMask);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            if (index < 0 || index >= rows) return 0;
            return static_cast<LRESULT>(s->Rows[static_cast<std::size_t>(index)].State & static_cast<UINT>(lParam));
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(s->Rows.begin(), s->Rows.end(),
                                 [](const ListRow& r) { return (r.State & LVIS_SELECTED) != 0; });
        case LVM_SETIMAGELIST: {
            HIMAGELIST& slot = wParam == LVSIL_SMALL ? s->SmallImages : s->NormalImages;
            HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_EDITLABEL: {
            // An edit still open from before is dropped, without LVN_ENDLABELEDIT being sent from
            // here. Its row keeps its old text.
            if (s->LabelEdit) DestroyWindow(s->LabelEdit);
            // Destroying a window can run other code, so the state is fetched again. Both fields
            // are cleared before the index is checked, so a bad index leaves the list with no edit
            // in progress.
            s = ControlStateOf<ListViewState>(w);
            if (!s) return 0;
            s->LabelEdit = nullptr;
            s->EditingRow = -1;
            if (index < 0 || index >= static_cast<int>(s->Rows.size())) return 0;
            POINT at = ListRowPoint(index);
            // The edit lies exactly over its row: the point of row 0 is at y 28, half a row less
            // is 20, just below the heading.
            HWND edit = CreateWindowEx(0, WC_EDIT, CellText(s->Rows[static_cast<std::size_t>(index)], 0).c_str(),
                                       WS_CHILD | WS_VISIBLE | WS_BORDER, 0, at.y - ListRowHeight / 2, 200,
                                       ListRowHeight, w, nullptr, nullptr, 0);
            // Creating the child may also run other code. The edit is recorded only if the list
            // still has its state, and EndListLabelEdit depends on that record.
            s = ControlStateOf<ListViewState>(w);
            if (!s || !edit) return 0;
            s->LabelEdit = edit;
            s->EditingRow = index;
            return reinterpret_cast<LRESULT>(edit);
        }
        case LVM_HITTEST: {
            auto* hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
            if (!hit) return -1;
            hit->iItem = -1;
            // The heading has to be ruled out before dividing. Integer division rounds toward
            // zero, so y 10 would give (10 - 20) / 16 = 0 and hit the first row.
            if (hit->pt.y >= ListHeaderHeight) {
                int row = (hit->pt.y - ListHeaderHeight) / ListRowHeight;
                // Below the last row the answer stays -1. The x position plays no part, so a hit
                // anywhere along the row counts.
                if (row < rows) hit->iItem = row;
            }
            return hit->iItem;
        }
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

// Ends the edit begun by LVM_EDITLABEL. A text offers the new label to the parent, which accepts
// it by a nonzero answer; no text means the edit was given up. The parent is told in both cases,
// with a null text for the second.
void EndListLabelEdit(HWND list, const std::optional<std::string>& text) {
    auto* s = ControlStateOf<ListViewState>(list);
    // The lines below use s unchecked, so they rely on FailUi not returning.
    if (!s || s->EditingRow < 0) FailUi("The list is not editing a row's text");
    ChangeScope change(list);
    int row = s->EditingRow;
    HWND edit = s->LabelEdit;
    // Cleared before the parent is told, so a handler that starts a new edit, or looks for a
    // running one, does not meet this one.
    s->EditingRow = -1;
    s->LabelEdit = nullptr;
    // The notice needs a writable text, so the handler gets this copy. What is stored in the end
    // is the text passed in, even if the handler alters the buffer.
    std::string buffer = text.value_or("");
    NMLVDISPINFO info;
    info.hdr.code = LVN_ENDLABELEDIT;
    info.item.iItem = row;
    info.item.mask = LVIF_TEXT;
    info.item.pszText = text ? buffer.data() : nullptr;
    LRESULT accepted = NotifyParent(list, info.hdr);
    // The edit still exists while the parent handles the notice, so its handler can read it. It
    // may also have destroyed it, hence the test.
    if (IsWindow(edit)) DestroyWindow(edit);
    s = ControlStateOf<ListViewState>(list);
    // The row number is checked again because the handler may have deleted rows or the whole list.
    if (accepted && text && s && row < static_cast<int>(s->Rows.size()))
        SetCell(s->Rows[static_cast<std::size_t>(row)], 0, *text);
}

// A point in the middle of the row's height. Row 2 gives 20 + 2 * 16 + 8 = 60, and LVM_HITTEST
// turns it back into (60 - 20) / 16 = 2.
POINT ListRowPoint(int row) { return {4, ListHeaderHeight + row * ListRowHeight + ListRowHeight / 2}; }

// ---------------------------------------------------------------------------
LRESULT TabControlProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        SetState(w, std::make_unique<TabState>());
        return 0;
    }
    auto* s = ControlStateOf<TabState>(w);
    if (!s) return DefWindowProc(w, message, wParam, lParam);
    auto count = static_cast<int>(s->Tabs.size());
    int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
        case TCM_INSERTITEM: {
            auto* item = reinterpret_cast<TCITEM*>(lParam);
            if (!item) return -1;
            TabEntry t;
            if (item->mask & TCIF_TEXT) t.Text = TextOf(item->pszText);
            if (item->mask & TCIF_IMAGE) t.Image = item->iImage;
            if (item->mask & TCIF_PARAM) t.Param = item->lParam;
            int at = std::clamp(index, 0, count);
            s->Tabs.insert(s->Tabs.begin() + at, t);
            // The first tab becomes the current one. Later, a tab put at or before the current one
            // moves it along: with Current 1, inserting at 0 makes it 2, still the same tab.
            if (s->Current < 0)
                s->Current = 0;
            else if (s->Current >= at && count > 0)
                s->Current++;
            return at;
        }
        case TCM_GETITEM: {
            auto* item = reinterpret_cast<TCITEM*>(lParam);
            if (!item || index < 0 || index >= count) return FALSE;
            const auto& t = s->Tabs[static_cast<std::size_t>(index)];
            if (item->mask & TCIF_TEXT) CopyText(t.Text, item->pszText, item->cchTextMax);
            if (item->mask & TCIF_IMAGE) item->iImage = t.Image;
            if (item->mask & TCIF_PARAM) item->lParam = t.Param;
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            s->Tabs.clear();
            s->Current = -1;
            return TRUE;
        case TCM_GETITEMCOUNT: return count;
        case TCM_GETCURSEL: return s->Current;
        case TCM_SETCURSEL: {
            // A bad index changes nothing. On success the former tab is returned, which is -1 when
            // there was none, and no notice goes to the parent.
            if (index < 0 || index >= count) return -1;
            int old = s->Current;
            s->Current = index;
            return old;
        }
        case TCM_ADJUSTRECT: {
            auto* rc = reinterpret_cast<RECT*>(lParam);
            if (!rc) return 0;
            // A nonzero wParam turns the area of a page into the rectangle of the whole control,
            // and zero does the reverse. With sign -1 the left edge grows by TabBorder and the
            // right one shrinks by it, so the rectangle gets smaller. The top moves further, by
            // the row of tabs as well. The two directions undo each other.
            int sign = wParam ? 1 : -1;
            rc->left -= sign * TabBorder;
            rc->right += sign * TabBorder;
            rc->top -= sign * (TabBorder + TabRowHeight);
            rc->bottom += sign * TabBorder;
            return 0;
        }
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
LRESULT UpDownProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto s = std::make_unique<UpDownState>();
        // The buddy is the sibling directly before this window, so it must have been created
        // earlier. As a first child the control gets no buddy here.
        if (StyleOf(w) & UDS_AUTOBUDDY) {
            auto siblings = ChildWindows(GetParent(w));
            auto at = std::find(siblings.begin(), siblings.end(), w);
            if (at != siblings.end() && at != siblings.begin()) s->Buddy = *(at - 1);
        }
        SetState(w, std::move(s));
        return 0;
    }
    auto* s = ControlStateOf<UpDownState>(w);
    if (!s) return DefWindowProc(w, message, wParam, lParam);
    switch (message) {
        case UDM_SETRANGE:
            // The low word is the upper end and the high word the lower one. The cast to short
            // brings back negative values: 0xFFFF becomes -1.
            s->Upper = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            s->Lower = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
            return 0;
        case UDM_GETRANGE: return MAKELPARAM(static_cast<unsigned>(s->Upper), static_cast<unsigned>(s->Lower));
        case UDM_SETPOS: {
            int old = s->Pos;
            // The position is taken as given, without regard to the range. StepUpDownByUser limits
            // it before it sends this message.
            s->Pos = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            if (s->Buddy && (StyleOf(w) & UDS_SETBUDDYINT)) SetWindowText(s->Buddy, std::to_string(s->Pos).c_str());
            return old;
        }
        case UDM_GETPOS: {
            // The user may have typed into the buddy, so its text is read first and becomes the
            // position.
            if (s->Buddy && (StyleOf(w) & UDS_SETBUDDYINT)) {
                std::string t = WindowText(s->Buddy);
                try {
                    std::size_t used = 0;
                    int v = std::stoi(t, &used);
                    // stoi stops at the first character that is no digit, so the used length is
                    // compared with the whole text. "12" sets the position to 12, while "12a" uses
                    // 2 of 3 characters and leaves it as it was.
                    if (used == t.size()) s->Pos = v;
                } catch (...) {
                    // Reached when the text does not begin with a number or the number is too
                    // large for an int. The old position is returned, with 1 in the high word to
                    // mark the failure.
                    return MAKELPARAM(static_cast<unsigned>(s->Pos), 1);
                }
            }
            return MAKELPARAM(static_cast<unsigned>(s->Pos), 0);
        }
        case UDM_SETBUDDY: {
            HWND old = s->Buddy;
            // The new buddy is only remembered. Its text changes with the next UDM_SETPOS.
            s->Buddy = reinterpret_cast<HWND>(wParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->Buddy);
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
LRESULT ToolbarProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto s = std::make_unique<ToolbarState>();
        if (StyleOf(w) & TBSTYLE_TOOLTIPS)
            s->ToolTips = CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, w, nullptr, nullptr, 0);
        SetState(w, std::move(s));
        return 0;
    }
    auto* s = ControlStateOf<ToolbarState>(w);
    if (!s) return DefWindowProc(w, message, wParam, lParam);
    int command = static_cast<int>(wParam);
    switch (message) {
        case TB_BUTTONSTRUCTSIZE: s->ButtonStructSize = static_cast<int>(wParam); return 0;
        case TB_ADDBITMAP: {
            auto* add = reinterpret_cast<TBADDBITMAP*>(lParam);
            if (!add) return -1;
            HBITMAP bitmap = LoadBitmap(add->hInst, MAKEINTRESOURCE(static_cast<int>(add->nID)));
            if (!bitmap) return -1;
            s->Bitmaps.push_back(bitmap);
            if (const BitmapRecord* b = BitmapOf(bitmap)) s->ImageHeight = b->Height;
            // wParam is the number of images in the bitmap, and the answer is the index of its
            // first one among all of them. Adding 5 and then 3 returns 0 and then 5, and leaves a
            // count of 8. The buttons name their pictures by this running index.
            int first = s->ImageCount;
            s->ImageCount += static_cast<int>(wParam);
            return first;
        }
        case TB_ADDBUTTONS: {
            auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
            if (!buttons) return FALSE;
            // wParam is the number of entries behind lParam, and the caller must supply that many.
            for (WPARAM i = 0; i < wParam; ++i)
                s->Buttons.push_back({buttons[i].iBitmap, buttons[i].idCommand, buttons[i].fsState, buttons[i].fsStyle});
            return TRUE;
        }
        case TB_BUTTONCOUNT: return static_cast<LRESULT>(s->Buttons.size());
        case TB_GETBUTTON: {
            auto* out = reinterpret_cast<TBBUTTON*>(lParam);
            // wParam is a position here, separators included, while the messages below look a
            // button up by its command.
            if (!out || wParam >= s->Buttons.size()) return FALSE;
            const auto& b = s->Buttons[wParam];
            out->iBitmap = b.Bitmap;
            out->idCommand = b.Command;
            out->fsState = b.State;
            out->fsStyle = b.Style;
            return TRUE;
        }
        case TB_ENABLEBUTTON: {
            auto* b = s->Find(command);
            if (!b) return FALSE;
            // Only the low word of lParam is the on/off value. The high word is ignored.
            if (LOWORD(static_cast<std::uintptr_t>(lParam)))
                b->State |= TBSTATE_ENABLED;
            else
                b->State &= static_cast<unsigned char>(~TBSTATE_ENABLED);
            return TRUE;
        }
        case TB_CHECKBUTTON: {
            auto* b = s->Find(command);
            if (!b) return FALSE;
            if (LOWORD(static_cast<std::uintptr_t>(lParam)))
                b->State |= TBSTATE_CHECKED;
            else
                b->State &= static_cast<unsigned char>(~TBSTATE_CHECKED);
            return TRUE;
        }
        case TB_ISBUTTONENABLED: {
            auto* b = s->Find(command);
            return (b && (b->State & TBSTATE_ENABLED)) ? TRUE : FALSE;
        }
        case TB_ISBUTTONCHECKED: {
            auto* b = s->Find(command);
            return (b && (b->State & TBSTATE_CHECKED)) ? TRUE : FALSE;
        }
        case TB_GETSTATE: {
            auto* b = s->Find(command);
            // -1 tells an unknown command from a button whose state is 0.
            return b ? b->State : -1;
        }
        case TB_SETSTATE: {
            auto* b = s->Find(command);
            if (!b) return FALSE;
            // Replaces all the state bits at once, so a button is disabled if TBSTATE_ENABLED is
            // not among the new ones. The enable and check messages above touch a single bit each.
            b->State = static_cast<unsigned char>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            return TRUE;
        }
        case TB_AUTOSIZE: {
            RECT parent;
            GetClientRect(GetParent(w), &parent);
            // The bar is put at the top left of its parent and takes its full inner width, so it
            // has to be sent again after the parent changes its size.
            SetWindowPos(w, nullptr, 0, 0, parent.right, s->ImageHeight + ToolbarExtraHeight, SWP_NOZORDER);
            return 0;
        }
        case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s->ToolTips);
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

void StepUpDownByUser(HWND upDown, bool up) {
    auto* s = ControlStateOf<UpDownState>(upDown);
    if (!s) return;
    ChangeScope change(upDown);
    SendMessage(upDown, UDM_GETPOS, 0, 0);  // takes up what the buddy shows
    // The range may run backwards. With Lower 10 and Upper 0, pressing up lowers the position,
    // because up always leads toward Upper.
    int step = (s->Upper >= s->Lower) ? 1 : -1;
    int lo = std::min(s->Lower, s->Upper), hi = std::max(s->Lower, s->Upper);
    // With a range of 0 to 100, pressing up at 100 gives 101 and is held at 100. A typed 250 is
    // brought back to 100 as well. clamp needs its ends in order, which is why lo and hi are
    // sorted above.
    int pos = std::clamp(s->Pos + (up ? step : -step), lo, hi);
    // Sent as a message so that the buddy's text is written too.
    SendMessage(upDown, UDM_SETPOS, 0, MAKELPARAM(static_cast<unsigned>(pos), 0));
}

// Pressing a toolbar button as the user does: a button of a check group is
// checked and its group's others released; the parent receives the command.
void PressToolbarButtonByUser(HWND toolbar, int command) {
    auto* s = ControlStateOf<ToolbarState>(toolbar);
    if (!s) FailUi("The window is not a toolbar");
    auto* b = s->Find(command);
    if (!b) FailUi("The toolbar has no button " + std::to_string(command));
    // Checked before anything changes, so a press that is not possible leaves the toolbar as it
    // was.
    if (!(b->State & TBSTATE_ENABLED))
        FailUi("The toolbar button " + std::to_string(command) + " is disabled and cannot be pressed");
    ChangeScope change(toolbar);
    // TBSTYLE_CHECKGROUP combines the bits of TBSTYLE_CHECK and TBSTYLE_GROUP, so all its bits are
    // compared. Testing for any of them would take a plain check button for a group's. For the
    // same reason this test comes before the one for TBSTYLE_CHECK.
    if ((b->Style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) {
        auto at = static_cast<std::size_t>(b - s->Buttons.data());
        // A group is an unbroken run of such buttons, ended by a separator or a button of another
        // style. With a push button, two group buttons, a separator and another group button,
        // pressing position 2 covers positions 1 to 2.
        std::size_t first = at, last = at;
        auto inGroup = [&](std::size_t i) {
            return (s->Buttons[i].Style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
        };
        while (first > 0 && inGroup(first - 1)) --first;
        while (last + 1 < s->Buttons.size() && inGroup(last + 1)) ++last;
        // The pressed button is released with the others and checked again after the loop, so
        // pressing a checked one leaves it checked.
        for (std::size_t i = first; i <= last; ++i) s->Buttons[i].State &= static_cast<unsigned char>(~TBSTATE_CHECKED);
        b->State |= TBSTATE_CHECKED;
    } else if (b->Style & TBSTYLE_CHECK) {
        b->State ^= TBSTATE_CHECKED;
    }
    // The command goes out after the checks are settled, so its handler reads the new state. It
    // may also change or destroy the toolbar, so s and b must not be used afterwards.
    SendMessage(GetParent(toolbar), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(command), BN_CLICKED),
                reinterpret_cast<LPARAM>(toolbar));
}

// ---------------------------------------------------------------------------
LRESULT ToolTipProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        SetState(w, std::make_unique<ToolTipState>());
        return 0;
    }
    auto* s = ControlStateOf<ToolTipState>(w);
    if (!s) return DefWindowProc(w, message, wParam, lParam);
    switch (message) {
        case TTM_ADDTOOL: {
            auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
            if (!info) return FALSE;
            Tool t;
            t.Size = info->cbSize;
            t.Flags = info->uFlags;
            t.Owner = info->hwnd;
            t.Id = info->uId;
            t.Instance = info->hinst;
            // The text field has three forms: a mark saying that the owner supplies the text on
            // request, a resource number, or an address. The first two are not readable memory, so
            // they have to be sorted out before the field is taken as text.
            if (info->lpszText == LPSTR_TEXTCALLBACK)
                t.TextCallback = true;
            else if (info->lpszText && IS_INTRESOURCE(info->lpszText)) {
                t.TextByNumber = true;
                // Only the number is kept, together with Instance. ToolText finds the string when
                // it is asked for.
                t.TextNumber = RESOURCE_NUMBER(info->lpszText);
            } else if (info->lpszText) {
                t.Text = info->lpszText;
            }
            s->Tools.push_back(t);
            return TRUE;
        }
        case TTM_ACTIVATE: s->Active = wParam != 0; return 0;
        case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s->Tools.size());
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

}  // namespace detail
}  // namespace platform

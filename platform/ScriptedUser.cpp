/*
 * Plays a person at the program's windows for a scripted run. Reactions queued in advance wait in
 * one first-in, first-out queue: the input source draws dialog actions and plain actions from it
 * through NextInput, and the answer callbacks draw replies to message boxes, file dialogs, folder
 * pickers and popup menus. The other methods act at once as the user's hand: they typically check
 * that the window could be used, change it or notify its parent, then call Settle so that posted
 * messages are handled. Anything out of step with the script ends in FailUi.
 */
#include "platform/ScriptedUser.h"

#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/WindowInternal.h"

#include <algorithm>

namespace platform {

namespace {

enum class ReactionKind { Dialog, Then, MessageBox, FileDialog, Folder, Popup };

// One entry of the script, for whichever kind it is. Dialog uses Caption and DialogAction, Then
// uses Action, a message box uses Button, Text, BoxCaption and optionally Action, the two pickers
// use Path, and a popup uses Command. An unset Text or BoxCaption means that it is not compared.
struct Reaction {
    ReactionKind Kind = ReactionKind::Then;
    std::string Caption;
    std::function<void(HWND)> DialogAction;
    std::function<void()> Action;
    int Button = 0;
    std::optional<std::string> Text;
    std::optional<std::string> BoxCaption;
    std::optional<std::string> Path;
    std::optional<UINT> Command;

    std::string Describe() const {
        switch (Kind) {
            case ReactionKind::Dialog: return "an action on the dialog \"" + Caption + "\"";
            case ReactionKind::Then: return "an action when the program waits";
            case ReactionKind::MessageBox:
                // The text is shown only when the script gave one to compare; an expected caption
                // is left out of the description.
                return "an answer to a message box" + (Text ? " \"" + *Text + "\"" : std::string());
            case ReactionKind::FileDialog: return "an answer to a file dialog";
            case ReactionKind::Folder: return "an answer to a folder picker";
            case ReactionKind::Popup: return "a choice in a popup menu";
        }
        // Reached only by a Kind outside the enumerators; the switch has no default, so a compiler
        // can warn when a new kind is not handled.
        return {};
    }
};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

struct ScriptedUser::Impl : detail::UiAnswers {
    // One queue serves every kind, so the order between kinds is checked too: a message box that
    // comes while a dialog action is at the front is a mismatch, even if its answer stands further
    // back.
    std::deque<Reaction> Queue;
    // How many reactions are running now, one inside another; Settle pumps only at 0.
    int ReactionDepth = 0;

    // Hands out the front reaction if it has the kind asked for, and never searches further back.
    // The code after the check relies on FailUi not returning, since front() of an empty queue is
    // undefined.
    Reaction Take(ReactionKind kind, const std::string& what) {
        if (Queue.empty() || Queue.front().Kind != kind) {
            std::string next = Queue.empty() ? "nothing" : Queue.front().Describe();
            FailUi("Unexpected " + what + "; the script expected " + next);
        }
        Reaction r = std::move(Queue.front());
        Queue.pop_front();
        return r;
    }

    // Runs the next reaction that the script starts by itself, and returns whether it ran one. An
    // answer at the front gives false and stays queued: it is for the program to ask for, through
    // Take.
    bool NextInput() {
        if (Queue.empty()) return false;
        Reaction& front = Queue.front();
        if (front.Kind != ReactionKind::Dialog && front.Kind != ReactionKind::Then) return false;
        // Taken off the queue before it runs, because the action may open a dialog whose loop
        // calls NextInput again; that inner call must find the next reaction, not this one. The
        // reference front is dead after the pop.
        Reaction r = std::move(front);
        Queue.pop_front();
        ReactionDepth++;
        // Lowers the depth on every way out, also when the action throws, so that later hands do
        // not find the depth stuck above 0.
        struct Leave {
            int& Depth;
            ~Leave() { Depth--; }
        } leave{ReactionDepth};
        if (r.Kind == ReactionKind::Then) {
            r.Action();
            return true;
        }
        HWND dialog = nullptr;
        auto modal = ModalDialogs();
        if (!modal.empty()) {
            // With dialogs stacked, only the last in the list can be the one meant. If "Options"
            // is followed by "Colors", a reaction for "Options" fails here rather than reaching
            // past "Colors".
            dialog = modal.back();
            if (WindowText(dialog) != r.Caption)
                FailUi("The dialog " + Quote(WindowText(dialog)) + " waits for the user, but the script expected " +
                       Quote(r.Caption));
        } else {
            // With no modal dialog open the reaction may be meant for a modeless one, which is
            // found by its class and exact caption.
            dialog = FindWindow(WC_DIALOG, r.Caption.c_str());
            if (!dialog) FailUi("The script expected the dialog " + Quote(r.Caption) + ", which is not open");
        }
        r.DialogAction(dialog);
        return true;
    }

    int MessageBoxAnswer(const MessageBoxRecord& box) override {
        std::string what = "message box " + Quote(box.Caption + ": " + box.Text);
        Reaction r = Take(ReactionKind::MessageBox, what);
        // Text and caption are compared before the meanwhile action runs, so an unexpected box
        // fails without side effects from the script.
        if (r.Text && *r.Text != box.Text)
            FailUi("The " + what + " came where the script expected the text " + Quote(*r.Text));
        if (r.BoxCaption && *r.BoxCaption != box.Caption)
            FailUi("The " + what + " came where the script expected the caption " + Quote(*r.BoxCaption));
        // Runs before the answer is returned, thus while the program still waits in its message
        // box call.
        if (r.Action) r.Action();
        return r.Button;
    }
    std::optional<std::string> FileDialogAnswer(const FileDialogRecord& dialog) override {
        // An unset path is passed on as it is, as the script's way to give no file.
        return Take(ReactionKind::FileDialog, "file dialog " + Quote(dialog.Title)).Path;
    }
    std::optional<std::string> FolderAnswer(const FolderPickerRequest& request) override {
        return Take(ReactionKind::Folder, "folder picker " + Quote(request.Title)).Path;
    }
    std::optional<UINT> PopupAnswer(const PopupRecord&) override {
        return Take(ReactionKind::Popup, "popup menu").Command;
    }

    // After a hand's action outside the program's loops, the main loop's step
    // handles what it posted.
    void Settle() {
        // Inside a reaction, or with a modal dialog open, a loop of the program is already running
        // and will get the posted messages. Pumping here as well would handle them in the middle
        // of the reaction.
        if (ReactionDepth == 0 && ModalDialogs().empty()) PumpMessages();
    }
};

ScriptedUser::ScriptedUser() : impl_(std::make_unique<Impl>()) {
    // The registered pointer and the lambda below both hold the bare Impl address. It stays valid
    // because Impl lives on the heap behind impl_, and the destructor unregisters both before
    // impl_ is freed.
    detail::SetUiAnswers(impl_.get());
    Impl* impl = impl_.get();
    SetInputSource([impl] { return impl->NextInput(); });
    SetFakeProcesses(true);
}

ScriptedUser::~ScriptedUser() {
    // Cleared only if the answers are still this object's, so that another set registered since is
    // not removed.
    if (detail::CurrentUiAnswers() == impl_.get()) detail::SetUiAnswers(nullptr);
    SetInputSource(nullptr);
}

void ScriptedUser::OnDialog(std::string caption, std::function<void(HWND)> action) {
    Reaction r;
    r.Kind = ReactionKind::Dialog;
    r.Caption = std::move(caption);
    r.DialogAction = std::move(action);
    impl_->Queue.push_back(std::move(r));
}

void ScriptedUser::Then(std::function<void()> action) {
    Reaction r;
    r.Kind = ReactionKind::Then;
    r.Action = std::move(action);
    impl_->Queue.push_back(std::move(r));
}

void ScriptedUser::AnswerMessageBox(int button, std::optional<std::string> expectedText,
                                    std::optional<std::string> expectedCaption, std::function<void()> meanwhile) {
    Reaction r;
    r.Kind = ReactionKind::MessageBox;
    r.Action = std::move(meanwhile);
    r.Button = button;
    r.Text = std::move(expectedText);
    r.BoxCaption = std::move(expectedCaption);
    impl_->Queue.push_back(std::move(r));
}

void ScriptedUser::AnswerFileDialog(std::optional<std::string> path) {
    Reaction r;
    r.Kind = ReactionKind::FileDialog;
    r.Path = std::move(path);
    impl_->Queue.push_back(std::move(r));
}

void ScriptedUser::AnswerFolderPicker(std::optional<std::string> folder) {
    Reaction r;
    r.Kind = ReactionKind::Folder;
    r.Path = std::move(folder);
    impl_->Queue.push_back(std::move(r));
}

void ScriptedUser::ChoosePopupItem(std::optional<UINT> command) {
    Reaction r;
    r.Kind = ReactionKind::Popup;
    r.Command = command;
    impl_->Queue.push_back(std::move(r));
}

// Describes what the script has not used yet, next one first; an empty result means that every
// queued reaction was taken.
std::vector<std::string> ScriptedUser::Pending() const {
    std::vector<std::string> out;
    for (const auto& r : impl_->Queue) out.push_back(r.Describe());
    return out;
}

namespace {

// Fails unless a user could reach the window: it must exist, be visible, and be enabled together
// with the parents it lies in.
void RequireUsable(HWND window, const std::string& what) {
    if (!IsWindow(window)) FailUi(what + " does not exist");
    if (!IsWindowVisible(window)) FailUi(what + " is not visible");
    HWND w = window;
    while (w) {
        if (!IsWindowEnabled(w)) FailUi(what + " is disabled");
        // The climb ends at the first window that is no child, after that window's own enabled
        // state was tested. Going on would reach its owner, which is normally disabled while a
        // modal dialog is open, and every control of that dialog would be refused.
        if (!(GetWindowLong(w, GWL_STYLE) & WS_CHILD)) break;
        w = GetParent(w);
    }
}

// Finds a control by its id and returns it only if RequireUsable accepts it, so callers need no
// null or enabled check of their own.
HWND Control(HWND dialog, int id) {
    if (!IsWindow(dialog)) FailUi("The dialog does not exist");
    HWND c = GetDlgItem(dialog, id);
    if (!c) FailUi("The window " + Quote(WindowText(dialog)) + " has no control " + std::to_string(id));
    RequireUsable(c, "The control " + std::to_string(id) + " of " + Quote(WindowText(dialog)));
    return c;
}

// Puts the cursor at a point given in client coordinates; client is a copy, which ClientToScreen
// turns into screen coordinates in place.
void PointInto(HWND window, POINT client) {
    ClientToScreen(window, &client);
    SetCursorPos(client.x, client.y);
}

}  // namespace

void ScriptedUser::ChooseMenu(HWND window, UINT command) {
    RequireUsable(window, "The window " + Quote(WindowText(window)));
    HMENU bar = GetMenu(window);
    if (!bar) FailUi("The window " + Quote(WindowText(window)) + " has no menu bar");
    // Find the item and check it and the pop-ups above it.
    std::function<bool(HMENU)> walk = [&](HMENU menu) -> bool {
        for (const auto& item : MenuItems(menu)) {
            if (item.Popup) {
                // Only a pop-up that contains the command is entered, so a grayed menu elsewhere
                // on the bar does no harm. The first pop-up that has it decides: if that one is
                // grayed the choice fails, even if the command also stands in a later menu.
                if (FindMenuCommand(item.Popup, command)) {
                    if (item.Flags & (MF_GRAYED | MF_DISABLED))
                        FailUi("The menu " + Quote(item.Text) + " is grayed");
                    return walk(item.Popup);
                }
            } else if (!(item.Flags & MF_SEPARATOR) && item.Id == command) {
                if (item.Flags & (MF_GRAYED | MF_DISABLED))
                    FailUi("The menu item " + Quote(item.Text) + " is grayed");
                return true;
            }
        }
        return false;
    };
    if (!walk(bar)) FailUi("The menu bar of " + Quote(WindowText(window)) + " has no item " + std::to_string(command));
    // The high word 0 marks the command as coming from a menu. It is posted, not sent, so the
    // handler runs from a message loop: the one in Settle, or the one already running.
    PostMessage(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    impl_->Settle();
}

void ScriptedUser::PressToolbarButton(HWND toolbar, int command) {
    RequireUsable(toolbar, "The toolbar");
    detail::PressToolbarButtonByUser(toolbar, command);
    impl_->Settle();
}

std::string ScriptedUser::HoverToolbarButton(HWND toolbar, int command) {
    RequireUsable(toolbar, "The toolbar");
    auto* state = ControlStateOf<ToolbarState>(toolbar);
    // Checked first, because the notification below goes straight to the parent, which might
    // answer for a command that the toolbar does not have.
    if (!state || !state->Find(command)) FailUi("The toolbar has no button " + std::to_string(command));
    NMTTDISPINFO info;
    info.hdr.hwndFrom = state->ToolTips;
    info.hdr.idFrom = static_cast<UINT_PTR>(command);
    info.hdr.code = TTN_NEEDTEXT;
    SendMessage(GetParent(toolbar), WM_NOTIFY, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
    impl_->Settle();
    // The parent may answer in three ways: with a string resource number in the pointer, with a
    // pointer to text, or by filling szText. The number must be tested first, since reading it as
    // a pointer would be invalid.
    if (info.lpszText && IS_INTRESOURCE(info.lpszText))
        return StringResource(info.hinst, static_cast<UINT>(RESOURCE_NUMBER(info.lpszText))).value_or("");
    if (info.lpszText) return info.lpszText;
    return info.szText;
}

void ScriptedUser::PressKey(HWND window, int virtualKey, char character, bool alt, bool control, bool shift) {
    if (!IsWindow(window)) FailUi("The window for the keystroke does not exist");
    // All three modifiers are set on every call, so one held for an earlier key does not linger
    // into this one. They are set before the post, and stay as they are after the call.
    SetKeyDown(VK_MENU, alt);
    SetKeyDown(VK_CONTROL, control);
    SetKeyDown(VK_SHIFT, shift);
    // The character travels in bits 16 to 23, where Win32 has the scan code: 'A' (0x41) gives
    // 0x410000. Without the cast to unsigned char, a character above 127 could be negative and
    // fill the higher bits too.
    LPARAM data = static_cast<LPARAM>(static_cast<unsigned char>(character)) << 16;
    PostMessage(window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(virtualKey), data);
    impl_->Settle();
}

void ScriptedUser::Click(HWND dialog, int id) {
    HWND c = Control(dialog, id);
    if (!ControlStateOf<ButtonState>(c)) FailUi("The control " + std::to_string(id) + " is not a button");
    // Focus moves before the click, so whatever the program does when the old control loses focus
    // happens first, as with a real mouse. A button that is neither a push button nor a tab stop
    // leaves the focus alone.
    if (detail::IsPushButton(c) || (GetWindowLong(c, GWL_STYLE) & WS_TABSTOP)) SetFocus(c);
    SendMessage(c, BM_CLICK, 0, 0);
    impl_->Settle();
}

void ScriptedUser::Type(HWND dialog, int id, const std::string& text) {
    HWND c = Control(dialog, id);
    if (!ControlStateOf<EditState>(c)) FailUi("The control " + std::to_string(id) + " is not an edit");
    DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
    if (style & ES_READONLY) FailUi("The edit " + std::to_string(id) + " is read-only");
    std::string typed;
    // A number edit drops everything but digits, so "-5" becomes "5". This comes before the cut to
    // the limit: "12a34" with limit 3 gives "1234", then "123". A limit of 0 or less cuts nothing.
    for (char ch : text)
        if (!(style & ES_NUMBER) || (ch >= '0' && ch <= '9')) typed += ch;
    int limit = ControlStateOf<EditState>(c)->Limit;
    if (limit > 0 && static_cast<int>(typed.size()) > limit) typed.resize(static_cast<std::size_t>(limit));
    SetFocus(c);
    // Replaces the whole text; nothing is added to what the edit held.
    SetWindowText(c, typed.c_str());
    impl_->Settle();
}

void ScriptedUser::SelectTreeItem(HWND tree, HTREEITEM item) {
    RequireUsable(tree, "The tree");
    auto* s = ControlStateOf<TreeViewState>(tree);
    if (!s || !s->Find(item)) FailUi("The tree has no such item");
    detail::SelectTreeItemByUser(tree, item);
    impl_->Settle();
}

void ScriptedUser::TickTreeItem(HWND tree, HTREEITEM item, bool ticked) {
    RequireUsable(tree, "The tree");
    auto* s = ControlStateOf<TreeViewState>(tree);
    if (!s || !s->Find(item)) FailUi("The tree has no such item");
    if (!(GetWindowLong(tree, GWL_STYLE) & TVS_CHECKBOXES)) FailUi("The tree has no check boxes");
    TVITEM it;
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.hItem = item;
    it.stateMask = TVIS_STATEIMAGEMASK;
    // The check box is a state image: 1 is empty and 2 is ticked, shifted into bits 12 and up
    // (0x1000 and 0x2000). The mask above confines the change to those bits, so selection and
    // expansion stay.
    it.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
    impl_->Settle();
}

void ScriptedUser::DoubleClickTree(HWND tree) {
    RequireUsable(tree, "The tree");
    // NMHDR carries no position, so a handler that wants to know what was hit can only ask for the
    // cursor; it must be in place before the notification.
    PointInto(tree, {5, 5});
    NMHDR h;
    h.code = NM_DBLCLK;
    detail::NotifyParent(tree, h);
    impl_->Settle();
}

void ScriptedUser::RightClick(HWND control) {
    RequireUsable(control, "The control");
    PointInto(control, {5, 5});
    NMHDR h;
    h.code = NM_RCLICK;
    detail::NotifyParent(control, h);
    impl_->Settle();
}

void ScriptedUser::ClickListRow(HWND list, int row, bool addToSelection) {
    RequireUsable(list, "The list");
    auto* s = ControlStateOf<ListViewState>(list);
    if (!s || row < 0 || row >= static_cast<int>(s->Rows.size()))
        FailUi("The list has no row " + std::to_string(row));
    if (!addToSelection) {
        // The clicked row is skipped, so it is not deselected and selected again: with 3 rows and
        // row 1, only 0 and 2 are cleared. The row count is read anew each turn, in case a handler
        // changes the list meanwhile.
        for (int i = 0; i < static_cast<int>(ControlStateOf<ListViewState>(list)->Rows.size()); ++i)
            if (i != row) detail::SetListRowState(list, i, 0, LVIS_SELECTED);
    }
    detail::SetListRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    PointInto(list, detail::ListRowPoint(row));
    NMITEMACTIVATE nm;
    nm.hdr.code = NM_CLICK;
    nm.iItem = row;
    detail::NotifyParent(list, nm.hdr);
    impl_->Settle();
}

void ScriptedUser::ClearListSelection(HWND list) {
    RequireUsable(list, "The list");
    // Row -1 follows the list view convention for all items. No click is notified, unlike in
    // ClickListRow.
    detail::SetListRowState(list, -1, 0, LVIS_SELECTED);
    impl_->Settle();
}

void ScriptedUser::DoubleClickListRow(HWND list, int row) {
    RequireUsable(list, "The list");
    auto* s = ControlStateOf<ListViewState>(list);
    if (!s) FailUi("The window is not a list view");
    int rows = static_cast<int>(s->Rows.size());
    if (row >= rows) FailUi("The list has no row " + std::to_string(row));
    if (row >= 0) detail::SetListRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // A negative row means the empty space below the rows: with 3 rows (0 to 2) the cursor goes to
    // where row 3 would be. No row is selected then, and iItem passes the negative number on.
    PointInto(list, detail::ListRowPoint(row >= 0 ? row : rows));
    NMITEMACTIVATE nm;
    nm.hdr.code = NM_DBLCLK;
    nm.iItem = row;
    detail::NotifyParent(list, nm.hdr);
    impl_->Settle();
}

void ScriptedUser::FinishListLabelEdit(HWND list, std::optional<std::string> text) {
    RequireUsable(list, "The list");
    detail::EndListLabelEdit(list, text);
    impl_->Settle();
}

void ScriptedUser::SelectTab(HWND tab, int index) {
    RequireUsable(tab, "The tab control");
    auto* s = ControlStateOf<TabState>(tab);
    if (!s || index < 0 || index >= static_cast<int>(s->Tabs.size()))
        FailUi("The tab control has no tab " + std::to_string(index));
    // A click on the current tab changes nothing, so the parent hears of neither notification.
    if (s->Current == index) return;
    NMHDR h;
    h.code = TCN_SELCHANGING;
    // A nonzero answer to TCN_SELCHANGING forbids the change; the tab then stays, but what the
    // handler posted is still handled.
    if (detail::NotifyParent(tab, h)) {
        impl_->Settle();
        return;
    }
    SendMessage(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NMHDR changed;
    changed.code = TCN_SELCHANGE;
    // In Win32, TCM_SETCURSEL sends no notifications, so both are sent by hand around it; the
    // handler of this one already finds the new tab current.
    detail::NotifyParent(tab, changed);
    impl_->Settle();
}

void ScriptedUser::SelectComboItem(HWND combo, int index) {
    RequireUsable(combo, "The combo box");
    auto* s = ControlStateOf<ComboBoxState>(combo);
    if (!s || index < 0 || index >= static_cast<int>(s->Items.size()))
        FailUi("The combo box has no item " + std::to_string(index));
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Setting the selection by message does not notify the parent in Win32, so that is done here.
    // It happens even when the item was already selected, unlike in SelectTab.
    detail::NotifyParentCommand(combo, CBN_SELCHANGE);
    impl_->Settle();
}

void ScriptedUser::SelectListBoxItem(HWND list, int index) {
    RequireUsable(list, "The list box");
    auto* s = ControlStateOf<ListBoxState>(list);
    if (!s || index < 0 || index >= static_cast<int>(s->Items.size()))
        FailUi("The list box has no item " + std::to_string(index));
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // A list box without LBS_NOTIFY tells its parent nothing about selections, so the script must
    // not either.
    if (GetWindowLong(list, GWL_STYLE) & LBS_NOTIFY) detail::NotifyParentCommand(list, LBN_SELCHANGE);
    impl_->Settle();
}

void ScriptedUser::ClickUpDown(HWND upDown, bool up) {
    RequireUsable(upDown, "The up-down control");
    if (!ControlStateOf<UpDownState>(upDown)) FailUi("The window is not an up-down control");
    detail::StepUpDownByUser(upDown, up);
    impl_->Settle();
}

void ScriptedUser::CloseWindow(HWND window) {
    RequireUsable(window, "The window");
    if (!(GetWindowLong(window, GWL_STYLE) & WS_SYSMENU))
        FailUi("The window " + Quote(WindowText(window)) + " has no close box");
    // Goes the way of the close box, through WM_SYSCOMMAND, so that the window can still ask or
    // refuse; destroying it directly would skip that.
    SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    impl_->Settle();
}

void ScriptedUser::ResizeClient(HWND window, int width, int height) {
    RECT outer, inner;
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    // The client rectangle starts at 0,0, so its right and bottom are its size. An outer width of
    // 416 around a client width of 400 gives 16 extra, and a wanted width of 640 then sets the
    // window to 656.
    int extraW = (outer.right - outer.left) - inner.right;
    int extraH = (outer.bottom - outer.top) - inner.bottom;
    SetWindowPos(window, nullptr, 0, 0, width + extraW, height + extraH, SWP_NOMOVE | SWP_NOZORDER);
    impl_->Settle();
}

void ScriptedUser::MoveCursor(HWND window, int x, int y) { PointInto(window, {x, y}); }

// Searches depth first and returns the first item with exactly this text: a parent before its
// children, and a root's whole branch before the next root. Gives nullptr when there is none or
// the window is no tree view.
HTREEITEM ScriptedUser::FindTreeItem(HWND tree, const std::string& text) {
    auto* s = ControlStateOf<TreeViewState>(tree);
    if (!s) return nullptr;
    std::function<HTREEITEM(const std::vector<HTREEITEM>&)> walk = [&](const std::vector<HTREEITEM>& items) -> HTREEITEM {
        for (HTREEITEM h : items) {
            const TreeNode* n = s->Find(h);
            if (!n) continue;
            if (n->Text == text) return h;
            if (HTREEITEM found = walk(n->Children)) return found;
        }
        return nullptr;
    };
    return walk(s->Roots);
}

}  // namespace platform

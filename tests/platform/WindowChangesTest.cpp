// The changes of the window system that a display shows are noted: each
// operation that changes a window, a control's state or a menu moves the
// change generation of the top-level window it is in (the display brings
// only those windows in line again) and leaves the other windows' alone; a
// read changes nothing.
#include "platform/WindowInternal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

// Builds one visible frame with a panel full of controls and a menu beside a second, bare frame,
// then compares change counters taken before and after single operations. The fixture makes all
// windows anew for each test, and the tests work through its handles. The first test runs a table
// of closures in order on those same windows, so a later entry meets what the earlier ones left
// behind. Per-window counters show where a change landed; the overall counter serves for reads and
// for a window that is gone.
inline namespace TIDRA_FILE_ID {

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

class WindowChanges : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWindowSystem();
        InitCommonControls();
        WNDCLASS wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "ChangesFrame";
        RegisterClass(&wc);
        Shown = Make("ChangesFrame", "Shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
        Other = Make("ChangesFrame", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
        // The controls hang below this panel and not directly below the frame, so a change in one
        // of them has to be traced up two levels before it counts for Shown.
        Panel = Make("ChangesFrame", "", WS_CHILD | WS_VISIBLE, Shown);
        Button = Make(WC_BUTTON, "Tick", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, Panel);
        Edit = Make(WC_EDIT, "", WS_CHILD | WS_VISIBLE, Panel);
        Tree = Make(WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE, Panel);
        List = Make(WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE, Panel);
        Combo = Make(WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE, Panel);
        Tab = Make(WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE, Panel);
        UpDown = Make(UPDOWN_CLASS, "", WS_CHILD | WS_VISIBLE, Panel);
        Toolbar = Make(TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, Panel);
        TVINSERTSTRUCT ins;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<char*>("Item");
        Item = reinterpret_cast<HTREEITEM>(SendMessage(Tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
        LVITEM row;
        row.mask = LVIF_TEXT;
        row.pszText = const_cast<char*>("Row");
        SendMessage(List, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&row));
        TBBUTTON button;
        // The press in the change table names the button by this command. Its check style makes a
        // press leave a visible state behind.
        button.idCommand = 7;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = TBSTYLE_CHECK;
        SendMessage(Toolbar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&button));
        Menu = CreateMenu();
        HMENU popup = CreatePopupMenu();
        AppendMenu(popup, 0, 100, "&Open");
        // With MF_POPUP the item's number is the pop-up's handle. Command 100 thus sits one level
        // below the bar, and a change to it must find its way from the pop-up to the window that
        // carries the bar.
        AppendMenu(Menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&File");
        SetMenu(Shown, Menu);
    }
    void TearDown() override { ResetWindowSystem(); }
    static HWND Make(const char* cls, const char* title, DWORD style, HWND parent) {
        return CreateWindowEx(0, cls, title, style, 0, 0, 100, 60, parent, nullptr, nullptr, 0);
    }

    HWND Shown = nullptr, Other = nullptr, Panel = nullptr, Button = nullptr, Edit = nullptr, Tree = nullptr,
         List = nullptr, Combo = nullptr, Tab = nullptr, UpDown = nullptr, Toolbar = nullptr;
    HTREEITEM Item = nullptr;
    HMENU Menu = nullptr;
};

TEST_F(WindowChanges, EachChangeMovesItsTopLevelWindowOnlyAndAReadNone) {
    struct Case {
        std::string Name;
        // Runs only when the loop reaches its entry, so the handles are read from the fixture at
        // that moment.
        std::function<void()> Change;
    };
    // The order counts: the two menu item entries need the menu still attached to Shown, so the
    // entry that takes the bar away comes last.
    const std::vector<Case> changes = {
        {"a text set", [&] { SetWindowText(Edit, "typed"); }},
        {"a window hidden", [&] { ShowWindow(Button, SW_HIDE); }},
        {"a window disabled", [&] { EnableWindow(Button, FALSE); }},
        {"a window moved", [&] { MoveWindow(Edit, 5, 5, 50, 12, TRUE); }},
        {"a style set", [&] { SetWindowLong(Edit, GWL_STYLE, GetWindowLong(Edit, GWL_STYLE) | ES_READONLY); }},
        {"a control made", [&] { Make(WC_STATIC, "New", WS_CHILD | WS_VISIBLE, Panel); }},
        {"a control destroyed", [&] { DestroyWindow(Tab); }},
        {"a box ticked", [&] { SendMessage(Button, BM_CLICK, 0, 0); }},
        {"a message posted", [&] { PostMessage(Panel, WM_USER, 0, 0); }},
        {"an item expanded", [&] { SendMessage(Tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(Item)); }},
        {"an item selected by the user", [&] { detail::SelectTreeItemByUser(Tree, Item); }},
        {"a row selected by the user", [&] { detail::SetListRowState(List, 0, LVIS_SELECTED, LVIS_SELECTED); }},
        {"an item added", [&] { SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Choice")); }},
        {"a tool pressed by the user", [&] { detail::PressToolbarButtonByUser(Toolbar, 7); }},
        {"an arrow clicked by the user", [&] { detail::StepUpDownByUser(UpDown, true); }},
        {"the focus given", [&] { SetFocus(Edit); }},
        {"the window raised", [&] { BringWindowToTop(Shown); }},
        {"a menu item grayed", [&] { EnableMenuItem(Menu, 100, MF_BYCOMMAND | MF_GRAYED); }},
        {"a menu item checked", [&] { CheckMenuItem(Menu, 100, MF_BYCOMMAND | MF_CHECKED); }},
        {"the menu bar taken away", [&] { SetMenu(Shown, nullptr); }},
    };
    for (const Case& c : changes) {
        SCOPED_TRACE(c.Name);
        // Taken afresh for each entry, so a change that goes unnoticed cannot hide behind the
        // count of an earlier one.
        const auto shown = detail::WindowChangeGeneration(Shown), other = detail::WindowChangeGeneration(Other);
        c.Change();
        // Greater, not one more: an operation may move the count several times, as when it also
        // sends notifications.
        EXPECT_GT(detail::WindowChangeGeneration(Shown), shown);
        EXPECT_EQ(detail::WindowChangeGeneration(Other), other);
    }

    // What a display reads to show the windows changes nothing.
    const auto generation = detail::ChangeGeneration();
    (void)WindowText(Edit);
    (void)GetWindowLong(Edit, GWL_STYLE);
    RECT r;
    GetClientRect(Shown, &r);
    (void)MenuItems(Menu);
    (void)ControlStateOf<TreeViewState>(Tree);
    (void)IsWindowVisible(Button);
    (void)TopLevelWindows();
    // The overall counter is compared here, so a read that touched a window other than Shown would
    // show too.
    EXPECT_EQ(detail::ChangeGeneration(), generation);
}

// A top-level window destroyed moves the generation (its shown window goes);
// a change every window may show (an image list grown) moves them all.
TEST_F(WindowChanges, AWindowGoneAndAnImageListGrownAreNoted) {
    // The destroyed window has no count left to compare, so the overall one is used.
    auto generation = detail::ChangeGeneration();
    DestroyWindow(Other);
    EXPECT_GT(detail::ChangeGeneration(), generation);

    // Stands in for Other, which is destroyed by now, so that two top-level windows are there to
    // compare.
    HWND third = Make("ChangesFrame", "Third", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    HIMAGELIST images = ImageList_Create(2, 2, ILC_COLOR4, 4, 4);
    const auto shown = detail::WindowChangeGeneration(Shown), before = detail::WindowChangeGeneration(third);
    // Four by two pixels at one byte each make the 8 bytes. No window was given this list, yet
    // both counts have to move.
    ImageList_Add(images, CreateBitmapFromPixels(4, 2, std::vector<unsigned char>(8, 1)), nullptr);
    EXPECT_GT(detail::WindowChangeGeneration(Shown), shown);
    EXPECT_GT(detail::WindowChangeGeneration(third), before);
}

}  // namespace TIDRA_FILE_ID

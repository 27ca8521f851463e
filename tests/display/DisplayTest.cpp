// The main window on the screen: the core's layout of the toolbar and the two
// views is the only layout (after start, with a project open, after a resize
// and after the views are gone), the texts of an open project as wx shows
// them, the graphics window of post-processing mode, and the program's own
// screenshot.
#include "DisplayFixture.h"

#include <wx/listctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <cstdio>

namespace tidra::test::display {
// Compares two accounts of the same main window: what the core holds about its controls and what
// the wx widgets behind them show. The helpers read one fact from each side in the same form, with
// display::Shown leading from a core handle to its widget. The screen follows the core with a
// delay, so the tests first wait until both sides agree and only then check details. The last two
// tests start the built program as a process of its own and judge it by its exit status and
// output.
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;
namespace fs = std::filesystem;

// Lists a parent before its children and siblings in order, as ShownTreeTexts does, so the two
// lists can be compared directly.
std::vector<std::string> CoreTreeTexts(HWND tree) {
    std::vector<std::string> texts;
    auto* s = ControlStateOf<TreeViewState>(tree);
    // The lambda calls itself, so it needs a declared type and captures its own name by reference.
    std::function<void(const std::vector<HTREEITEM>&)> walk = [&](const std::vector<HTREEITEM>& items) {
        for (HTREEITEM h : items) {
            texts.push_back(s->Find(h)->Text);
            walk(s->Find(h)->Children);
        }
    };
    walk(s->Roots);
    return texts;
}

// Starts below the wx root item, whose text is left out: the core keeps a list of top-level items
// and has no counterpart to that root.
std::vector<std::string> ShownTreeTexts(wxTreeCtrl* tree) {
    std::vector<std::string> texts;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        // The cookie holds the place among one parent's children, so each level of the recursion
        // needs its own.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie)) {
            texts.push_back(tree->GetItemText(c).ToStdString());
            walk(c);
        }
    };
    walk(tree->GetRootItem());
    return texts;
}

// Turns edges into position and size: {0, 30, 400, 560} gives "0,30 400x530". Comparing texts
// makes a failed check print both rectangles readably.
std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// The window shows exactly where the core placed it.
bool ShownAsPlaced(HWND window) {
    // Without a widget the answer is false, so this can be polled before the widget exists.
    wxWindow* shown = display::Shown(window);
    return shown && Describe(ShownRect(shown)) == Describe(CoreRect(window));
}

// The core's client area is the one the screen gives the main window.
bool CoreFollowsScreen(wxFrame* frame) {
    // A client rectangle starts at 0,0, so its right and bottom are the width and height to
    // compare with the wx size.
    RECT client;
    GetClientRect(MainWindow, &client);
    wxSize inner = frame->GetClientSize();
    return frame->IsShownOnScreen() && client.right == inner.x && client.bottom == inner.y;
}

class DisplayMainWindow : public DisplayFixture {
protected:
    // The toolbar at the top, as high as its buttons need, and the views
    // below it on the two halves, all where the core put them.
    void ExpectCoreLayout(const std::string& when) {
        // Names the moment in every failure below, since one test calls this several times.
        SCOPED_TRACE(when);
        RECT client;
        GetClientRect(MainWindow, &client);
        RECT bar = CoreRect(Toolbar);
        EXPECT_EQ(Describe(bar), "0,0 " + std::to_string(client.right) + "x28");
        EXPECT_TRUE(ShownAsPlaced(Toolbar)) << Describe(ShownRect(display::Shown(Toolbar)));
        // The bar starts at 0, so its bottom is also its height.
        EXPECT_LE(display::Shown(Toolbar)->GetBestSize().y, bar.bottom) << "the buttons are cut";
        // With no project open only the toolbar is checked. This relies on TreeView being null
        // whenever the views are gone.
        if (!TreeView) return;
        // Integer division: a client area of 801x560 gives half = 400, the tree "0,30 400x530" and
        // the list "401,30 399x530", with one pixel between them.
        int half = client.right / 2;
        EXPECT_EQ(Describe(CoreRect(TreeView)), Describe({0, bar.bottom + 2, half, client.bottom}));
        EXPECT_EQ(Describe(CoreRect(ListView)), Describe({half + 1, bar.bottom + 2, 2 * half, client.bottom}));
        EXPECT_TRUE(ShownAsPlaced(TreeView)) << Describe(ShownRect(display::Shown(TreeView)));
        EXPECT_TRUE(ShownAsPlaced(ListView)) << Describe(ShownRect(display::Shown(ListView)));
    }
};

TEST_F(DisplayMainWindow, ToolbarAndViewsKeepTheCoreLayoutAfterStartOpenResizeAndClose) {
    // Start: the window manager maximises the window.
    RECT client;
    // The maximised state and the new size may arrive at different times, so both are awaited. The
    // message is evaluated only on failure and then reads the core's size afresh.
    ASSERT_TRUE(WaitUntil([&] { return Frame() && Frame()->IsMaximized() && CoreFollowsScreen(Frame()); }))
        << Frame()->IsMaximized() << " " << Frame()->GetClientSize().x << "x" << Frame()->GetClientSize().y << " core "
        << (GetClientRect(MainWindow, &client), client.right) << "x" << client.bottom;
    // Needed on success too, because the read inside the message above did not run.
    GetClientRect(MainWindow, &client);
    EXPECT_GT(client.right, 1000);
    ExpectCoreLayout("after start");

    HoldProject({{1, 0}, {2, 1}});
    CreateProjectViews(MainWindow);
    ASSERT_TRUE(WaitUntil([] { return ShownAsPlaced(TreeView) && ShownAsPlaced(ListView); }));
    ExpectCoreLayout("with a project open");

    // The user (through the window manager) makes the window smaller.
    Frame()->Maximize(false);
    Frame()->Move(100, 100);
    // The odd width tests the rounding of the halves.
    Frame()->SetClientSize(801, 560);
    // The new width is part of the condition because the other parts can already hold at the old
    // size, which would end the wait before the resize arrives.
    ASSERT_TRUE(WaitUntil([&] {
        RECT now;
        GetClientRect(MainWindow, &now);
        return now.right == 801 && CoreFollowsScreen(Frame()) && ShownAsPlaced(TreeView) && ShownAsPlaced(ListView);
    })) << Frame()->GetClientSize().x;
    ExpectCoreLayout("after a resize");
    EXPECT_EQ(CoreRect(TreeView).right, 400);
    EXPECT_EQ(CoreRect(ListView).left, 401);

    // Close takes the views away; the toolbar stays as it is.
    DestroyWindow(TreeView);
    DestroyWindow(ListView);
    // The handles are dead now; ExpectCoreLayout would otherwise ask for their rectangles.
    TreeView = ListView = nullptr;
    ASSERT_TRUE(WaitUntil([] { return ShownAsPlaced(Toolbar); }));
    // The toolbar may match at once, so this leaves time for a late change to appear before the
    // check.
    display::Settle(50);
    ExpectCoreLayout("after close");
}

TEST_F(DisplayMainWindow, ShowsTheCoreTextsOfAnOpenProject) {
    HoldProject({{1, 0}, {2, 1}});
    CreateProjectViews(MainWindow);
    detail::SelectTreeItemByUser(TreeView, CurrentProject->FirstSimulation->TreeItem);
    wxTreeCtrl* tree = nullptr;
    wxListCtrl* list = nullptr;
    // The widgets are looked up again on each try, as they may appear later than the core's
    // controls.
    ASSERT_TRUE(WaitUntil([&] {
        tree = dynamic_cast<wxTreeCtrl*>(display::Shown(TreeView));
        list = dynamic_cast<wxListCtrl*>(display::Shown(ListView));
        return tree && list && ShownTreeTexts(tree) == CoreTreeTexts(TreeView);
    }));
    // Guards against two empty trees, which would also be equal.
    EXPECT_GE(CoreTreeTexts(TreeView).size(), 4u);

    auto* rows = ControlStateOf<ListViewState>(ListView);
    // Both counts must match before the cells are read by index.
    ASSERT_EQ(list->GetItemCount(), static_cast<int>(rows->Rows.size()));
    ASSERT_EQ(list->GetColumnCount(), static_cast<int>(rows->Columns.size()));
    for (std::size_t r = 0; r < rows->Rows.size(); ++r)
        for (std::size_t c = 0; c < rows->Rows[r].Texts.size() && c < rows->Columns.size(); ++c)
            EXPECT_EQ(list->GetItemText(static_cast<long>(r), static_cast<int>(c)).ToStdString(),
                      rows->Rows[r].Texts[c]);

    // The menu bar is the one of an open project.
    ASSERT_NE(Frame()->GetMenuBar(), nullptr);
    EXPECT_EQ(static_cast<int>(Frame()->GetMenuBar()->GetMenuCount()), GetMenuItemCount(ChildMenu));
}

TEST_F(DisplayMainWindow, OptionListColumnsFitTheirTexts) {
    ShowRunOptions();
    wxListCtrl* list = nullptr;
    auto* rows = ControlStateOf<ListViewState>(ListView);
    ASSERT_TRUE(WaitUntil([&] {
        list = dynamic_cast<wxListCtrl*>(display::Shown(ListView));
        return list && rows->Rows.size() > 10 && list->GetItemCount() == static_cast<int>(rows->Rows.size());
    }));
    // The first column also holds an image, so a text 100 pixels wide needs 116 there.
    int image = 16;
    for (const auto& row : rows->Rows)
        for (std::size_t c = 0; c < row.Texts.size(); ++c)
            EXPECT_LE(list->GetTextExtent(row.Texts[c]).x + (c == 0 ? image : 0), list->GetColumnWidth(static_cast<int>(c)))
                << row.Texts[c];
    ASSERT_TRUE(display::SaveScreenshot(MainWindow, ArtefactPath("main-window-project-open.png")));
}

TEST_F(DisplayMainWindow, ModeButtonsShowTheStateTheCoreHolds) {
    wxToolBar* bar = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        bar = dynamic_cast<wxToolBar*>(display::Shown(Toolbar));
        return bar && bar->GetToolsCount() > 0;
    }));
    // Finds the button by its help text; a command other than CMD_PRE_PROCESSOR means the
    // post-processor button.
    auto shownChecked = [bar](int command) {
        for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
            if (tool->GetShortHelp() == (command == CMD_PRE_PROCESSOR ? "Pre Processor Mode" : "Post Processor Mode"))
                return tool->IsToggled();
        }
        // Without this failure a missing button would pass as unchecked.
        ADD_FAILURE() << "no tool " << command;
        return false;
    };
    // No button starts checked.
    EXPECT_FALSE(shownChecked(CMD_PRE_PROCESSOR));
    EXPECT_FALSE(shownChecked(CMD_POST_PROCESSOR));
    detail::PressToolbarButtonByUser(Toolbar, CMD_POST_PROCESSOR);
    PumpMessages();
    // Checking one button must also release the other.
    ASSERT_TRUE(WaitUntil([&] { return shownChecked(CMD_POST_PROCESSOR) && !shownChecked(CMD_PRE_PROCESSOR); }));
    detail::PressToolbarButtonByUser(Toolbar, CMD_PRE_PROCESSOR);
    PumpMessages();
    ASSERT_TRUE(WaitUntil([&] { return shownChecked(CMD_PRE_PROCESSOR) && !shownChecked(CMD_POST_PROCESSOR); }));
}

// Post-processing mode opens the graphics window where it hides neither the
// toolbar nor the project tree nor the option list's rows.
TEST_F(DisplayMainWindow, TheGraphicsWindowHidesNothingTheUserNeeds) {
    ShowRunOptions();
    ASSERT_TRUE(WaitUntil([&] { return Frame() && Frame()->IsMaximized() && CoreFollowsScreen(Frame()); }));
    detail::PressToolbarButtonByUser(Toolbar, CMD_POST_PROCESSOR);
    PumpMessages();
    wxWindow* graphics = nullptr;
    auto* list = dynamic_cast<wxListCtrl*>(display::Shown(ListView));
    ASSERT_TRUE(WaitUntil([&] {
        graphics = ZudaridWindow ? display::Shown(ZudaridWindow) : nullptr;
        return graphics && graphics->IsShownOnScreen() && list && list->GetItemCount() > 0;
    }));
    display::Settle(200);  // the window manager has placed it
    // The windows are compared in screen coordinates, the one system they share.
    const wxRect window = graphics->GetScreenRect();
    EXPECT_FALSE(window.Intersects(display::Shown(Toolbar)->GetScreenRect()));
    EXPECT_FALSE(window.Intersects(display::Shown(TreeView)->GetScreenRect()));
    for (long row = 0; row < list->GetItemCount(); ++row) {
        wxRect r;
        list->GetItemRect(row, r);
        // GetItemRect answers in the list's client coordinates. Rows are tested singly, so the
        // graphics window may cover the empty part of the list.
        r.SetPosition(list->ClientToScreen(r.GetPosition()));
        EXPECT_FALSE(window.Intersects(r)) << "row " << row;
    }
    EXPECT_TRUE(Frame()->GetScreenRect().Contains(window));
    ASSERT_TRUE(display::SaveScreenshot(MainWindow, ArtefactPath("post-processing-graphics-window.png")));
}

TEST_F(DisplayMainWindow, ProgramSavesAScreenshotAndEnds) {
    std::string path = (Dir() / "tidra.png").string();
    // Errors are discarded, so only standard output is compared below.
    FILE* program = popen(("TIDRA_SCREENSHOT='" + path + "' '" TIDRA_PROGRAM "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(program, nullptr);
    std::string printed;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, program)) printed += buffer;
    // Zero means a normal exit with code 0; a signal or another code gives a different status.
    int status = pclose(program);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, path + "\n");
    // A picture of one plain colour fails here.
    EXPECT_GT(Colours(path), 8u);
}

TEST_F(DisplayMainWindow, ProgramMovedWithItsLibraryStillRuns) {
    // The build's layout, somewhere else: the program finds its library
    // relative to itself.
    const fs::path program(TIDRA_PROGRAM);
    // Two steps up from the program: x/app/tidra leads to x/browser/libscanlet.so.
    const fs::path library = program.parent_path().parent_path() / "browser" / "libscanlet.so";
    ASSERT_TRUE(fs::exists(library));
    fs::create_directories("moved/app");
    fs::create_directories("moved/browser");
    fs::copy_file(program, "moved/app/tidra");
    fs::copy_file(library, "moved/browser/libscanlet.so");
    fs::permissions("moved/app/tidra", fs::perms::owner_all);
    // The absolute path keeps its "..", as does a path resolved from the program's own directory,
    // so a match rules out the library in the build directory.
    EXPECT_NE(CommandOutput("ldd moved/app/tidra").find(fs::absolute("moved/app/../browser/libscanlet.so").string()),
              std::string::npos)
        << CommandOutput("ldd moved/app/tidra");
    // The program must also end with 0 when it has no display.
    int status = std::system("env -u DISPLAY moved/app/tidra >/dev/null 2>&1");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tidra::test::display

// The program's start-up, main window, menus and toolbar, layout, modes,
// help and the handling of a stop inside a command.
#include "app/MainWindow.h"
#include "app/ProjectManagerState.h"
#include "app/ProjectCommands.h"
#include "app/ProgramResources.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Instance.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "platform/Zudarid.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

using namespace platform;
using namespace tidra::app;

// Starts the program for nearly every test and drives its main window through a scripted user,
// from start-up to the end of the message loop. Tests press buttons and choose menu items, or set
// the shared globals ProjectOpen, PostProcessingMode and SelectedItemType and call UpdateMenus,
// then read the windows back. Answers and later actions are queued before the step that needs
// them, because dialogs and the loop run nested inside that step. Commands that stop half-way run
// under RunAbandonable, and the tests then check that dialogs, files and the main window are back
// in a usable state.
inline namespace TIDRA_FILE_ID {

// Base of the test groups below. Enabled and Checked ask the toolbar, while Grayed asks ChildMenu
// even when FrameMenu is on the window, so a button and the menu item of the same command can be
// compared.
class MainWindowTest : public tidra::test::TempDirTest {
protected:
    // The temporary directory comes first, so that files opened by relative names land in it. If
    // StartUp fails, the fatal assertion here keeps the test body from running without a main
    // window.
    void SetUp() override {
        TempDirTest::SetUp();
        instance = LoadProgramResources();
        ASSERT_TRUE(StartUp(instance, nullptr, SW_SHOWMAXIMIZED));
    }
    bool Enabled(int command) const { return SendMessage(Toolbar, TB_ISBUTTONENABLED, command, 0) != 0; }
    bool Checked(int command) const { return SendMessage(Toolbar, TB_ISBUTTONCHECKED, command, 0) != 0; }
    bool Grayed(int command) const { return (GetMenuState(ChildMenu, command, MF_BYCOMMAND) & MF_GRAYED) != 0; }
    // Flattens one menu level for comparison: a separator becomes "-", a submenu its text alone,
    // and a command its text and number, as in "&New... 40021". Submenus are not entered; callers
    // fetch them with GetSubMenu.
    std::vector<std::string> PopupTexts(HMENU menu) const {
        std::vector<std::string> texts;
        for (const auto& item : MenuItems(menu))
            texts.push_back((item.Flags & MF_SEPARATOR) ? "-" : item.Text + (item.Popup ? "" : " " + std::to_string(item.Id)));
        return texts;
    }
    HINSTANCE instance = nullptr;
    ScriptedUser user;
};

// The empty subclasses only give each group of tests its own suite name; all of them share the
// set-up and helpers above.
class MainWindowStartUp : public MainWindowTest {};
class MainWindowLayout : public MainWindowTest {};
class MainWindowUpdateMenus : public MainWindowTest {};
class MainWindowModes : public MainWindowTest {};
class MainWindowCommands : public MainWindowTest {};

// A dialog procedure whose OK stops as a module reader that rejects a file does.
INT_PTR StoppingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // A file is left open on purpose, so that the tests can see that abandoning the command
        // releases unit 42.
        OpenUnit(42, "held.dat", FileStatus::Unknown, FileAction::Write);
        // Control does not come back from here, so EndDialog is not called and the dialog has to
        // be taken down by whoever catches the stop. The message box shows the second text, not
        // the first.
        tidra::FatalStop("Program stop anormaly. See Log file.", "ReadKeywords - ModuleModel - ERR05a.");
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// ---------------------------------------------------------------------------
TEST_F(MainWindowStartUp, TitleMenuBarAndToolbar) {
    EXPECT_EQ(WindowText(MainWindow), "Tidra - Preprocessing Mode");
    EXPECT_EQ(FirstShownTitle(MainWindow), "Tidra - Preprocessing Mode");  // never the creation title
    EXPECT_EQ(GetMenu(MainWindow), FrameMenu);
    EXPECT_EQ(ClassName(MainWindow), "Tidra2000Main");
    EXPECT_FALSE(ProjectOpen);
    EXPECT_FALSE(PostProcessingMode);
    EXPECT_EQ(SelectedItemType, -1);
    // The numbers are missing here because both entries are submenus.
    EXPECT_EQ(PopupTexts(FrameMenu), (std::vector<std::string>{"&Project", "&Help"}));
    EXPECT_EQ(PopupTexts(GetSubMenu(FrameMenu, 0)),
              (std::vector<std::string>{"&New... 40021", "&Open... 40022", "-", "E&xit 40029"}));
    EXPECT_EQ(PopupTexts(GetSubMenu(FrameMenu, 1)), (std::vector<std::string>{"Contents 40038", "-", "&About... 40028"}));
    EXPECT_EQ(PopupTexts(ChildMenu), (std::vector<std::string>{"&Project", "&Tree", "Execute", "Mode", "&Help"}));
    EXPECT_EQ(PopupTexts(GetSubMenu(ChildMenu, 0)),
              (std::vector<std::string>{"&New... 40021", "&Open... 40022", "&Close... 40032", "-", "&Save 30004", "-",
                                        "E&xit 40029"}));
    EXPECT_EQ(PopupTexts(GetSubMenu(GetSubMenu(ChildMenu, 1), 0)),
              (std::vector<std::string>{"&Simulation... 40024", "&Run... 40025"}));
    EXPECT_EQ(PopupTexts(GetSubMenu(TreePopupMenu, 0)),
              (std::vector<std::string>{"Insert &Simulation 40024", "Insert &Run 40025", "-", "&Delete 40007", "-",
                                        "&Properties 40009"}));

    auto* bar = ControlStateOf<ToolbarState>(Toolbar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->ButtonStructSize, 20);
    EXPECT_EQ(bar->ImageCount, 12);
    ASSERT_EQ(bar->Bitmaps.size(), 1u);
    // The strip holds 12 images of 16 pixels side by side: 12 * 16 = 192.
    EXPECT_EQ(BitmapOf(bar->Bitmaps[0])->Width, 192);
    EXPECT_EQ(BitmapOf(bar->Bitmaps[0])->Height, 16);
    // A 0 marks a separator, matched by -1 in the images. The 12 commands and 4 separators make up
    // the 16 buttons, and the images are numbered 0 to 11 without counting the separators.
    const int commands[16] = {40021, 40022, 40032, 40023, 0, 40024, 40025, 40007, 0, 40042, 40026, 0, 40036, 40037, 0, 40038};
    const int images[16] = {0, 1, 2, 3, -1, 4, 5, 6, -1, 7, 8, -1, 9, 10, -1, 11};
    ASSERT_EQ(bar->Buttons.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const auto& b = bar->Buttons[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        // Checked for each position before the separators are skipped, so a separator in the wrong
        // place is noticed as well.
        EXPECT_EQ((b.Style & TBSTYLE_SEP) != 0, commands[i] == 0);
        if (!commands[i]) continue;
        EXPECT_EQ(b.Command, commands[i]);
        EXPECT_EQ(b.Bitmap, images[i]);
        EXPECT_FALSE(b.State & TBSTATE_CHECKED);
        // The style is made of more than one bit, so it is compared with the whole mask; a button
        // with only part of it does not count. Positions 12 and 13 are commands 40036 and 40037,
        // the two mode buttons, which exclude each other.
        EXPECT_EQ((b.Style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP, i == 12 || i == 13);
    }
    // The tooltip texts are the string-table entries numbered like the commands.
    EXPECT_EQ(StringResource(ModuleHandle, 40026).value_or("?"), "Create Batchfile");
    EXPECT_EQ(StringResource(ModuleHandle, 40038).value_or("?"), "Displays Help Contents");
    // This button is on the toolbar but has no entry in the string table, and so no tooltip text.
    EXPECT_FALSE(StringResource(ModuleHandle, 40042).has_value());
    auto keys = AcceleratorEntries(Accelerators);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].key, '/');
    EXPECT_EQ(keys[1].key, '?');
    EXPECT_EQ(keys[2].key, VK_F1);
}

// Uses no fixture, because WinMain has to do the start-up itself and the main window must not
// exist beforehand. Each case spoils one step, expects the same error box and a result of 0, and
// then repairs the step, so that the next case fails only at its own.
TEST(MainWindowStartUpFailure, EveryFailedStepShowsTheErrorAndEndsWithZero) {
    HINSTANCE instance = LoadProgramResources();
    ResourceModule* module = ModuleOf(instance);
    ScriptedUser user;
    struct Case {
        const char* Name;
        std::function<void()> Break, Mend;
        bool Previous;
    };
    // Kept from before the first Break, since Mend puts these back into the module after they have
    // been erased.
    auto frame = module->Menus.at("TIDRA2000");
    auto child = module->Menus.at("TIDRA2000CHILD");
    auto keys = module->Accelerators.at("TIDRA2000");
    // Previous decides whether WinMain is told of an earlier instance. The last case breaks
    // nothing: with no earlier instance the window class is registered, and that fails because it
    // exists already. The cases with true get past that step and reach the one they spoil.
    std::vector<Case> cases = {
        {"frame menu", [&] { module->Menus.erase("TIDRA2000"); }, [&] { module->Menus["TIDRA2000"] = frame; }, false},
        {"accelerators", [&] { module->Accelerators.clear(); }, [&] { module->Accelerators["TIDRA2000"] = keys; }, true},
        {"child menu", [&] { module->Menus.erase("TIDRA2000CHILD"); }, [&] { module->Menus["TIDRA2000CHILD"] = child; }, true},
        {"window", [] { FailNextWindowCreation("Tidra2000Main"); }, [] {}, true},
        {"class registration (the class exists already)", [] {}, [] {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Break();
        user.AnswerMessageBox(IDOK, "Error initializing application Tidra2000", "Error");
        // Comparing with the count from before the call shows that a failed start gives exactly
        // one box, not one for each step that could not be done.
        std::size_t before = MessageBoxesShown().size();
        EXPECT_EQ(WinMain(instance, c.Previous ? instance : nullptr, nullptr, SW_SHOWMAXIMIZED), 0);
        ASSERT_EQ(MessageBoxesShown().size(), before + 1);
        EXPECT_EQ(MessageBoxesShown().back().Type, MB_OK);
        // There is no main window to own the box at this point.
        EXPECT_EQ(MessageBoxesShown().back().Owner, nullptr);
        EXPECT_EQ(MainWindow, nullptr);
        c.Mend();
    }
    EXPECT_TRUE(user.Pending().empty());
}

// Both ways out of the loop are tried in turn. The queued action runs once the loop is serving
// messages, so it has to be queued before RunMessageLoop is called. The first run returns the 7
// given to PostQuitMessage; the second closes the window and returns 0.
TEST_F(MainWindowStartUp, LoopEndsWithTheQuitCodeAndTheCloseBoxEndsTheProgram) {
    user.Then([] { PostQuitMessage(7); });
    EXPECT_EQ(RunMessageLoop(), 7);
    user.Then([&] { user.CloseWindow(MainWindow); });  // no project: no save prompt
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_TRUE(MessageBoxesShown().empty());
}

// ---------------------------------------------------------------------------
TEST_F(MainWindowLayout, SizeMessagePlacesToolbarAndViews) {
    // The size message has to cope with views that do not exist yet, as it also arrives when no
    // project is open.
    user.ResizeClient(MainWindow, 640, 480);  // no views yet: only the toolbar
    RECT bar;
    GetClientRect(Toolbar, &bar);
    EXPECT_EQ(bar.right, 640);
    EXPECT_EQ(bar.bottom, 28);
    // The views exist while a project is open.
    TreeView = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, MainWindow, nullptr, nullptr, 0);
    ListView = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 10, 10, MainWindow,
                              nullptr, nullptr, 0);
    user.ResizeClient(MainWindow, 801, 600);
    // GetWindowRect answers in screen coordinates, so the corner is converted to the main window's
    // client area. The result is left, top, width and height.
    auto placed = [](HWND view) {
        RECT r;
        GetWindowRect(view, &r);
        POINT topLeft{r.left, r.top};
        ScreenToClient(MainWindow, &topLeft);
        return std::vector<LONG>{topLeft.x, topLeft.y, r.right - r.left, r.bottom - r.top};
    };
    // The views start at 30, just below the toolbar of height 28, which leaves 600 - 30 = 570. The
    // tree gets half the width rounded down, 801 / 2 = 400. The list starts one pixel further at
    // 401 and is 399 wide, so an odd width leaves a column free at the right.
    EXPECT_EQ(placed(TreeView), (std::vector<LONG>{0, 30, 400, 570}));
    EXPECT_EQ(placed(ListView), (std::vector<LONG>{401, 30, 399, 570}));
    user.ResizeClient(MainWindow, 800, 300);
    // With a width of 800 the half is still 400 and the list ends exactly at the edge, 401 + 399 =
    // 800. Only the height changes, to 300 - 30 = 270.
    EXPECT_EQ(placed(TreeView), (std::vector<LONG>{0, 30, 400, 270}));
    EXPECT_EQ(placed(ListView), (std::vector<LONG>{401, 30, 399, 270}));
}

// ---------------------------------------------------------------------------
TEST_F(MainWindowUpdateMenus, FollowsBothTablesInEveryState) {
    // Open, Post and Selected are the state that is set; the other fields are what the toolbar
    // must then allow.
    struct Row {
        bool Open, Post;
        int Selected;
        bool NewOpen, CloseSave, Execute, InsertSimulation, InsertRun, Delete;
    };
    // New and Open need a closed project, Close and Save an open one. Execute needs an open
    // project in preprocessing mode. In that mode node type 1 allows inserting a simulation, while
    // types 2 and 3 allow inserting a run and deleting. Postprocessing switches all of these edits
    // off, whatever is selected.
    const Row rows[] = {
        {false, false, -1, true, false, false, false, false, false},
        {false, true, -1, true, false, false, false, false, false},
        {true, false, 1, false, true, true, true, false, false},
        {true, false, 2, false, true, true, false, true, true},
        {true, false, 3, false, true, true, false, true, true},
        {true, false, 4, false, true, true, false, false, false},
        {true, false, 5, false, true, true, false, false, false},
        {true, true, 1, false, true, false, false, false, false},
        {true, true, 2, false, true, false, false, false, false},
        {true, true, 3, false, true, false, false, false, false},
        {true, true, 5, false, true, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "open " << r.Open << " post " << r.Post << " node " << r.Selected);
        ProjectOpen = r.Open;
        PostProcessingMode = r.Post;
        SelectedItemType = r.Selected;
        // Setting the globals changes nothing on screen by itself; the menus and buttons follow
        // only when this is called.
        UpdateMenus(MainWindow);
        EXPECT_EQ(GetMenu(MainWindow), r.Open ? ChildMenu : FrameMenu);
        for (int c : {CMD_NEW, CMD_OPEN}) EXPECT_EQ(Enabled(c), r.NewOpen);
        for (int c : {CMD_CLOSE, CMD_SAVE}) EXPECT_EQ(Enabled(c), r.CloseSave);
        for (int c : {CMD_CREATE_NOMFICHS, CMD_SELECT_RUNS}) EXPECT_EQ(Enabled(c), r.Execute);
        EXPECT_EQ(Enabled(CMD_INSERT_SIMULATION), r.InsertSimulation);
        EXPECT_EQ(Enabled(CMD_INSERT_RUN), r.InsertRun);
        EXPECT_EQ(Enabled(CMD_DELETE), r.Delete);
        for (int c : {CMD_PRE_PROCESSOR, CMD_POST_PROCESSOR, CMD_HELP}) EXPECT_TRUE(Enabled(c));
        // The child menu is compared only while it is on the window, because without a project its
        // items are not brought up to date.
        if (r.Open) {
            EXPECT_EQ(Grayed(CMD_INSERT_SIMULATION), !r.InsertSimulation);
            EXPECT_EQ(Grayed(CMD_INSERT_RUN), !r.InsertRun);
            EXPECT_EQ(Grayed(CMD_DELETE), !r.Delete);
            // Only the three tree commands are grayed in the menu. The others stay available even
            // where their button is disabled: with a project open the New button is off, but the
            // menu item is not gray.
            for (int c : {CMD_NEW, CMD_OPEN, CMD_CLOSE, CMD_MENU_SAVE, CMD_EXIT, CMD_CREATE_NOMFICHS, CMD_SELECT_RUNS,
                          CMD_PRE_PROCESSOR, CMD_POST_PROCESSOR, CMD_HELP, CMD_ABOUT})
                EXPECT_FALSE(Grayed(c)) << c;
        }
    }
    // With no project the child menu's tree items keep their last state.
    ProjectOpen = true;
    // Node type 1 in preprocessing mode leaves Insert Simulation available and Insert Run gray.
    // That difference lets the checks below tell a kept state from one that was reset.
    PostProcessingMode = false;
    SelectedItemType = 1;
    UpdateMenus(MainWindow);
    ProjectOpen = false;
    UpdateMenus(MainWindow);
    EXPECT_FALSE(Grayed(CMD_INSERT_SIMULATION));
    EXPECT_TRUE(Grayed(CMD_INSERT_RUN));
}

// ---------------------------------------------------------------------------
TEST_F(MainWindowModes, ButtonsSwitchModesAndTheGraphicsWindow) {
    // No project: the Mode menu is not on the bar, the buttons still work.
    EXPECT_THROW(user.ChooseMenu(MainWindow, CMD_POST_PROCESSOR), UnexpectedUi);
    // Pressing the button for the mode already in force must be harmless, with no graphics window
    // to close and none opened.
    user.PressToolbarButton(Toolbar, CMD_PRE_PROCESSOR);  // nothing to destroy
    EXPECT_EQ(ZudaridWindowsOpened(), 0);
    EXPECT_EQ(WindowText(MainWindow), "Tidra - Preprocessing Mode");
    user.PressToolbarButton(Toolbar, CMD_POST_PROCESSOR);
    EXPECT_TRUE(PostProcessingMode);
    EXPECT_EQ(WindowText(MainWindow), "Tidra - Postprocessing Mode");
    // Kept here because the next press overwrites ZudaridWindow with a new handle.
    HWND first = ZudaridWindow;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Checked(CMD_POST_PROCESSOR));
    EXPECT_FALSE(Checked(CMD_PRE_PROCESSOR));
    user.PressToolbarButton(Toolbar, CMD_POST_PROCESSOR);  // a second graphics window
    HWND second = ZudaridWindow;
    EXPECT_NE(second, first);
    EXPECT_EQ(ZudaridWindowsOpened(), 2);
    user.PressToolbarButton(Toolbar, CMD_PRE_PROCESSOR);
    EXPECT_FALSE(PostProcessingMode);
    EXPECT_EQ(ZudaridWindow, nullptr);
    EXPECT_FALSE(IsWindow(second));
    // Going back to preprocessing destroys the window held in ZudaridWindow, which is the second
    // one; the first is no longer held there and stays open.
    EXPECT_TRUE(IsWindow(first));
    EXPECT_TRUE(Checked(CMD_PRE_PROCESSOR));
    EXPECT_EQ(WindowText(MainWindow), "Tidra - Preprocessing Mode");

    // With a project open the Mode menu does the same and the toolbar follows.
    ProjectOpen = true;
    // Type 3 allows inserting a run in preprocessing mode, so the change to gray and back can be
    // seen below.
    SelectedItemType = 3;
    // Needed before ChooseMenu, since this puts the child menu with its Mode entry on the window.
    UpdateMenus(MainWindow);
    user.ChooseMenu(MainWindow, CMD_POST_PROCESSOR);
    EXPECT_EQ(WindowText(MainWindow), "Tidra - Postprocessing Mode");
    EXPECT_FALSE(Enabled(CMD_SELECT_RUNS));
    EXPECT_TRUE(Grayed(CMD_INSERT_RUN));
    user.ChooseMenu(MainWindow, CMD_PRE_PROCESSOR);
    EXPECT_TRUE(Enabled(CMD_SELECT_RUNS));
    EXPECT_FALSE(Grayed(CMD_INSERT_RUN));
}

// An accelerator puts a mark in the high word of the command, so the same number can have a
// handler when it comes from a menu and none when it comes from a key. The lookup is tried on its
// own first, then by real key presses.
TEST_F(MainWindowCommands, TheHelpKeysOpenHelpAndOtherAcceleratorCommandsReachNoHandler) {
    EXPECT_EQ(FindCommandHandler(CMD_MENU_SAVE), &SaveProject);
    // The plain number does have a handler, as the check of CMD_HELP below shows; with the mark it
    // has none.
    EXPECT_EQ(FindCommandHandler(MAKEWPARAM(CMD_HELP, ACCELERATOR_MARK)), nullptr);
    EXPECT_EQ(FindCommandHandler(MAKEWPARAM(CMD_KEY_F1, ACCELERATOR_MARK)), &ShowHelp);
    EXPECT_EQ(FindCommandHandler(MAKEWPARAM(CMD_KEY_SLASH, ACCELERATOR_MARK)), &ShowHelp);
    EXPECT_NE(FindCommandHandler(CMD_HELP), nullptr);
    // The help file is looked for in the folder of this path, so changing it moves the search into
    // the empty temporary directory.
    ModuleOf(instance)->FileName = (Dir() / "tidra").string();
    const std::string missing = (Dir() / "TIDRA 2000.HLP").string();
    ProjectOpen = true;
    SelectedItemType = 1;
    UpdateMenus(MainWindow);
    // Each key asks for the help file as Help > Contents does, and is told it is missing.
    for (int k = 0; k < 3; ++k)
        user.AnswerMessageBox(IDOK,
                              "Cannot find the help file " + missing +
                                  ".\nThe help file belongs in the folder of the program.",
                              "Help");
    user.PressKey(MainWindow, VK_F1);
    user.PressKey(MainWindow, '7', '/', true);
    user.PressKey(MainWindow, '7', '?', true);
    ASSERT_EQ(HelpRequests().size(), 3u);
    for (const auto& request : HelpRequests()) {
        EXPECT_EQ(request.File, missing);
        EXPECT_EQ(request.Command, HELP_FINDER);
        EXPECT_EQ(request.Owner, MainWindow);
    }
    EXPECT_TRUE(user.Pending().empty());
    // The keys without Alt type nothing that opens help.
    user.PressKey(MainWindow, '7', '/');
    // Still 3, so the last press added no request.
    EXPECT_EQ(HelpRequests().size(), 3u);
}

// Goes through three states: no help file, a help file beside the program, and a program path with
// backslashes. The first and last end in a box, and the request is recorded each time, with Opened
// telling whether a viewer was started.
TEST_F(MainWindowCommands, HelpOpensTheFileBesideTheProgram) {
    namespace fs = std::filesystem;
    fs::create_directories("bin");
    fs::create_directories("elsewhere");
    // A viewer on the search path.
    tidra::test::WriteFile(Dir() / "bin" / "xdg-open", "#!/bin/sh\n");
    fs::permissions(Dir() / "bin" / "xdg-open", fs::perms::owner_all);
    // The search path is replaced as a whole, so that only the script written above can be found
    // as the viewer, not one installed on the machine.
    setenv("PATH", (Dir() / "bin").c_str(), 1);
    ModuleOf(instance)->FileName = (Dir() / "bin" / "tidra").string();
    // The current directory is moved away from the program, so a search there instead of beside
    // the program would give the wrong path.
    SetCurrentDirectory("elsewhere");
    const std::string missing = (Dir() / "bin" / "TIDRA 2000.HLP").string();
    // No help file: the user is told where it is looked for.
    user.AnswerMessageBox(IDOK,
                          "Cannot find the help file " + missing +
                              ".\nThe help file belongs in the folder of the program.",
                          "Help");
    user.PressToolbarButton(Toolbar, CMD_HELP);
    ASSERT_EQ(HelpRequests().size(), 1u);
    EXPECT_EQ(HelpRequests()[0].File, missing);
    EXPECT_EQ(HelpRequests()[0].Command, HELP_FINDER);
    EXPECT_EQ(HelpRequests()[0].Owner, MainWindow);
    EXPECT_FALSE(HelpRequests()[0].Opened);
    tidra::test::WriteFile(Dir() / "bin" / "TIDRA 2000.HLP", "help");
    user.ChooseMenu(MainWindow, CMD_HELP);
    ASSERT_EQ(HelpRequests().size(), 2u);
    EXPECT_TRUE(HelpRequests()[1].Opened);
    // A program path written with backslashes keeps its folder.
    ModuleOf(instance)->FileName = "C:\\Tidra\\bin\\tidra.exe";
    // No text is given, as the path is checked through the request below. A box comes up again
    // because there is no help file at this path.
    user.AnswerMessageBox(IDOK);
    user.PressToolbarButton(Toolbar, CMD_HELP);
    // The folder is cut at the last backslash and the separator is kept as written.
    EXPECT_EQ(HelpRequests().back().File, "C:\\Tidra\\bin\\TIDRA 2000.HLP");
    EXPECT_TRUE(user.Pending().empty());
}

// Covers both kinds of stop. The first happens inside a dialog, which must be removed and its
// owner enabled again. The second happens in plain code that has logs and another file open. In
// both, RunAbandonable returns normally and the test goes on.
TEST_F(MainWindowCommands, AStopInsideAModalDialogAbandonsOnlyThatCommand) {
    user.OnDialog("About Tidra GUI", [&](HWND dialog) { user.Click(dialog, IDOK); });
    user.AnswerMessageBox(IDOK, "ReadKeywords - ModuleModel - ERR05a.", "Error");
    RunAbandonable([] { DialogBoxParam(Instance, "ABOUTDLG", MainWindow, StoppingProc, 0); });
    EXPECT_TRUE(user.Pending().empty());
    // The box belongs to the main window, not to the dialog that was open when the command
    // stopped.
    EXPECT_EQ(MessageBoxesShown().back().Owner, MainWindow);
    EXPECT_TRUE(ModalDialogs().empty());
    EXPECT_EQ(FindWindow(WC_DIALOG, "About Tidra GUI"), nullptr);
    // A modal dialog disables its owner while it runs. As EndDialog was not reached, the main
    // window has to be enabled by the clean-up, or it would take no more input.
    EXPECT_TRUE(IsWindowEnabled(MainWindow));
    EXPECT_FALSE(IsUnitConnected(42));  // the file the command opened is released

    // A plain stop shows its own text; the logs the command opened stay open,
    // its other files are closed; the program goes on taking commands.
    user.AnswerMessageBox(IDOK, "Subroutine ReadKeywords; Module ModuleModel. ERR02.", "Error");
    RunAbandonable([] {
        // Reporting an error opens the logs as a side effect, which gives the command files that
        // are to be kept next to unit 43, which is not.
        ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD, "Keyword missing", false);
        OpenUnit(43, "other.dat", FileStatus::Unknown, FileAction::Write);
        tidra::Stop("Subroutine ReadKeywords; Module ModuleModel. ERR02.");
    });
    int logUnit = -1;
    // Also hands back the unit number of the log, which the next check needs.
    EXPECT_TRUE(IsFileOpen(ModuleEnterData::MessageLogName(), &logUnit));
    EXPECT_TRUE(IsUnitConnected(logUnit));
    EXPECT_TRUE(IsFileOpen(ModuleEnterData::UsedKeywordLogName()));
    EXPECT_FALSE(IsUnitConnected(43));
    user.PressToolbarButton(Toolbar, CMD_POST_PROCESSOR);
    EXPECT_EQ(WindowText(MainWindow), "Tidra - Postprocessing Mode");
}

// Opens 1100 files in one command and stops it. Afterwards only the units from before the command
// and the two logs may be connected, so the closing must neither end at some highest unit number
// nor touch files that were there already.
TEST_F(MainWindowCommands, AnAbandonedCommandThatOpenedOverAThousandUnitsLeavesNoneOpen) {
    // Every unit keeps a file open, so the process needs room for more than 1100 of them.
    constexpr int Opened = 1100;
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    // 1100 + 64 = 1164, which leaves room for the logs, the two files opened beforehand and
    // whatever the test program itself holds.
    const rlim_t needed = Opened + 64;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
        // A process may raise its soft limit only as far as the hard one without special rights,
        // so below that the test cannot run and is skipped instead of failing.
        if (files.rlim_max != RLIM_INFINITY && files.rlim_max < needed)
            GTEST_SKIP() << "the hard limit of open files (" << files.rlim_max << ") is below " << needed;
        // With a soft limit of 1024 and a hard one of 4096, 1024 is less than 1164 and the limit
        // goes up to 4096. An unlimited hard limit is not copied; the needed 1164 is used.
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : files.rlim_max;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    ASSERT_TRUE(OpenUnit(8, "before.dat", FileStatus::Unknown, FileAction::Write));
    // A high number opened before the command has to survive it, which shows that the choice of
    // what to close does not go by number.
    ASSERT_TRUE(OpenUnit(3000, "high.dat", FileStatus::Unknown, FileAction::Write));
    const std::vector<int> before = ConnectedUnits();
    ASSERT_EQ(before, (std::vector<int>{8, 3000}));

    int highest = 0;
    user.AnswerMessageBox(IDOK, "Subroutine ReadKeywords; Module ModuleModel. ERR02.", "Error");
    RunAbandonable([&] {
        ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD, "Keyword missing", false);
        for (int n = 0; n < Opened; ++n) {
            int unit = 0, stat = 0;
            ModuleEnterData::UnitsManager(unit, 1, &stat);
            // A failed assertion leaves only this lambda. The stop is then not reached, and its
            // unused answer makes the check of Pending() fail too.
            ASSERT_EQ(stat, tidra::SUCCESS_);
            // Opened at once, so that the unit is in use before the next one is asked for.
            ASSERT_TRUE(OpenUnit(unit, "f" + std::to_string(n) + ".dat", FileStatus::Unknown, FileAction::Write)) << unit;
            highest = std::max(highest, unit);
        }
        tidra::Stop("Subroutine ReadKeywords; Module ModuleModel. ERR02.");
    });
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_GT(highest, 1100);  // units past 1023 were handed out and must be closed too
    int messageLog = -1, keywordLog = -1;
    ASSERT_TRUE(IsFileOpen(ModuleEnterData::MessageLogName(), &messageLog));
    ASSERT_TRUE(IsFileOpen(ModuleEnterData::UsedKeywordLogName(), &keywordLog));
    // The files from before plus the two logs, sorted because ConnectedUnits lists the numbers in
    // ascending order.
    std::vector<int> expected = before;
    expected.push_back(messageLog);
    expected.push_back(keywordLog);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ConnectedUnits(), expected);
    // The number alone could have been closed and given out again; the name shows that it is still
    // the same file.
    EXPECT_EQ(UnitFileName(3000), "high.dat");
}

// Here no RunAbandonable stands around the stop: it comes from a window procedure called by the
// message loop, so the loop itself has to show the box and carry on.
TEST_F(MainWindowCommands, AStopInAWindowServedByTheLoopIsShownAndTheLoopGoesOn) {
    static bool stopped = false;
    WNDCLASS wc;
    // A window procedure is a plain function pointer, so this lambda cannot capture anything.
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 5) tidra::Stop("Can only export single HDF SDS");
        return DefWindowProc(w, m, wp, lp);
    };
    wc.lpszClassName = "StoppingWindow";
    RegisterClass(&wc);
    HWND browser = CreateWindowEx(0, "StoppingWindow", "Browser", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 10, 10,
                                  MainWindow, nullptr, nullptr, 0);
    // Posted, not sent, so that the message is dispatched by the loop; sending it would run the
    // procedure inside the queued action.
    user.Then([&] { PostMessage(browser, WM_USER + 5, 0, 0); });
    user.AnswerMessageBox(IDOK, "Can only export single HDF SDS", "Error");
    // This action comes after the box in the queue, so it runs only if the loop survived the stop.
    // The 3 returned below confirms that the loop ended by this request.
    user.Then([&] {
        stopped = true;
        PostQuitMessage(3);
    });
    EXPECT_EQ(RunMessageLoop(), 3);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(IsWindow(MainWindow));
}

// ---------------------------------------------------------------------------
TEST_F(MainWindowCommands, TreeItemChecksAndRemoval) {
    HWND tree = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES, 0, 0, 100, 100, MainWindow,
                               nullptr, nullptr, 0);
    TVINSERTSTRUCT ins;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<char*>("Sim");
    auto parent = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
    // The same structure is used again; with the parent set, the second item becomes a child of
    // the first.
    ins.hParent = parent;
    ins.item.pszText = const_cast<char*>("Run_1");
    auto item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
    // State images 0 and 1 count as unchecked, 2 and 3 as checked.
    for (auto [image, checked] : {std::pair{0u, false}, {1u, false}, {2u, true}, {3u, true}}) {
        TVITEM it;
        it.mask = TVIF_STATE;
        it.hItem = item;
        it.stateMask = TVIS_STATEIMAGEMASK;
        // The image index sits in bits 12 to 15, so image 2 gives 0x2000 and the expanded bit
        // makes it 0x2020. A comparison with the whole state would fail here; the bits must be
        // masked first.
        it.state = INDEXTOSTATEIMAGEMASK(image) | TVIS_EXPANDED;  // bits outside the mask do not count
        it.stateMask |= TVIS_EXPANDED;
        SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
        EXPECT_EQ(IsTreeItemChecked(tree, item), checked) << image;
    }
    // Only the parent is named, yet the count drops from 2 to 0, because its child goes with it.
    RemoveTreeItem(tree, parent);
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
}

// Creates each template in the resources once, which finds a control whose class is unknown or a
// template that cannot be built, without running the dialogs' own procedures.
TEST_F(MainWindowStartUp, EveryDialogTemplateOfTheProgramOpens) {
    ResourceModule* module = ModuleOf(instance);
    for (const auto& [name, tpl] : module->Dialogs) {
        SCOPED_TRACE(name);
        bool page = (tpl.Style & WS_CHILD) != 0;
        HWND dialog = CreateDialogParam(instance, name.c_str(), MainWindow,
                                        [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
        ASSERT_NE(dialog, nullptr);
        // Each item of the template must have become a child window.
        EXPECT_EQ(ChildWindows(dialog).size(), tpl.Items.size());
        // Templates with the child style are pages shown inside another dialog and have no
        // caption; the others must have one.
        EXPECT_EQ(page, tpl.Caption.empty());
        DestroyWindow(dialog);
    }
    // Cancel is the default button of DELETE_RUNS; "Open With..." has a close box.
    auto defaultId = [&](const char* name) {
        HWND d = CreateDialogParam(instance, name, MainWindow, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        // The answer carries a flag in its high word when there is a default button, so only the
        // low word is the control's number.
        int id = LOWORD(static_cast<std::uintptr_t>(SendMessage(d, DM_GETDEFID, 0, 0)));
        DestroyWindow(d);
        return id;
    };
    EXPECT_EQ(defaultId("DELETE_RUNS"), IDCANCEL);
    EXPECT_EQ(defaultId("CHOOSE_INTERFACE"), 1155);
    EXPECT_EQ(defaultId("PROJECT"), 1103);
    EXPECT_TRUE(FindDialogTemplate(instance, "CHOOSE_INTERFACE")->Style & WS_SYSMENU);
    for (const char* bitmap : {"ICON1", "ICON9", "ICON_OPTIONS", "ICON_BATHYMETRY", "ICON_HDF"}) {
        const BitmapRecord* b = BitmapOf(LoadBitmap(instance, bitmap));
        ASSERT_NE(b, nullptr) << bitmap;
        EXPECT_EQ(b->Width, 16);
        EXPECT_EQ(b->Height, 16);
    }
    EXPECT_EQ(BitmapOf(LoadBitmap(instance, MAKEINTRESOURCE(157)))->Width, 64);
}

// Commands and notifications both rely on relative paths, so the main window makes the project's
// folder current before it handles either. The test moves away each time and checks that the next
// message brings it back.
TEST_F(MainWindowCommands, TheProjectDirectoryBecomesCurrentBeforeCommandsAndNotifications) {
    namespace fs = std::filesystem;
    fs::create_directories("Project");
    fs::create_directories("elsewhere");
    ProjectRecord project;
    project.ProjectDirectory = tidra::CutPad((Dir() / "Project").string(), RecordTextLength);
    // The global points at a local record, so it has to be cleared at the end of the test, before
    // the record goes out of scope.
    CurrentProject = &project;
    SetCurrentDirectory("elsewhere");
    user.PressToolbarButton(Toolbar, CMD_POST_PROCESSOR);
    EXPECT_EQ(CurrentDirectory(), (Dir() / "Project").string());
    SetCurrentDirectory((Dir() / "elsewhere").string().c_str());
    NMHDR header;
    // Only the code is set: the change of directory is what matters here, not what the
    // notification does.
    header.code = NM_RCLICK;
    SendMessage(MainWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(CurrentDirectory(), (Dir() / "Project").string());
    // A directory that cannot be made current is passed over.
    project.ProjectDirectory = tidra::CutPad((Dir() / "gone").string(), RecordTextLength);
    // The folder was not created, so the current directory stays the one set before, and the
    // command is still carried out, as the title shows.
    user.PressToolbarButton(Toolbar, CMD_PRE_PROCESSOR);
    EXPECT_EQ(CurrentDirectory(), (Dir() / "Project").string());
    EXPECT_EQ(WindowText(MainWindow), "Tidra - Preprocessing Mode");
    CurrentProject = nullptr;
}

// The stop has to pass through two modal loops, one inside the other. Both dialogs must be
// destroyed, both owners released and one single box shown, after which the main window must work
// from the message loop as before.
TEST_F(MainWindowCommands, AStopInANestedModalDialogEndsBothLoops) {
    // The outer dialog's OK opens a second modal dialog over it, whose OK stops.
    static HWND outer = nullptr;
    auto outerProc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            outer = dialog;
            return TRUE;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            DialogBoxParam(Instance, "ABOUTDLG", dialog, StoppingProc, 0);
            EndDialog(dialog, 1);  // never reached
            return TRUE;
        }
        return FALSE;
    };
    // Both dialogs use the same template and caption, so the two entries are told apart by their
    // order: the first answers the outer dialog, the second the one that its OK opens.
    user.OnDialog("About Tidra GUI", [&](HWND dialog) { user.Click(dialog, IDOK); });
    user.OnDialog("About Tidra GUI", [&](HWND dialog) {
        EXPECT_EQ(GetParent(dialog), outer);
        // The inner dialog has the outer one as its owner, and so disables it while it is open.
        EXPECT_FALSE(IsWindowEnabled(outer));
        EXPECT_EQ(ModalDialogs().size(), 2u);
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "ReadKeywords - ModuleModel - ERR05a.", "Error");
    // These two actions wait until RunMessageLoop below serves them; the first would have no
    // effect on the title if the main window were still disabled or stuck.
    user.Then([&] { user.PressToolbarButton(Toolbar, CMD_POST_PROCESSOR); });  // the main window takes commands again
    user.Then([] { PostQuitMessage(0); });
    RunAbandonable([&] { DialogBoxParam(Instance, "ABOUTDLG", MainWindow, outerProc, 0); });
    EXPECT_TRUE(ModalDialogs().empty());
    EXPECT_FALSE(IsWindow(outer));
    EXPECT_EQ(FindWindow(WC_DIALOG, "About Tidra GUI"), nullptr);
    EXPECT_TRUE(IsWindowEnabled(MainWindow));
    // The inner dialog's OK opened this unit just before it stopped.
    EXPECT_FALSE(IsUnitConnected(42));
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(WindowText(MainWindow), "Tidra - Postprocessing Mode");
    EXPECT_TRUE(user.Pending().empty());
}

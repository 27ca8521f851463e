// The main window's notifications under the scripted user: the tree's context
// menu, the toolbar's tooltips and the double click on the option list.
#include "TreeNotifyFixture.h"

#include "app/Notifications.h"
#include "platform/Notepad.h"
#include "browser/Browser.h"
#include "browser/Scanlet.h"
#include "hdf/HDFOutput.h"
#include "editors/Depthkit.h"
#include "editors/ModelOptions.h"

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;

// Checks how the main window reacts to a right click in the tree, a hover over the toolbar and a
// double click in the option list. A test first queues its answers to the dialogs, menus and
// message boxes it expects, then triggers the action, because a modal dialog holds the triggering
// call until it is answered. An empty Pending afterwards shows that the queued answers were used
// up. Launched processes are fakes kept in a record, and a test ends them by hand where a running
// child would block the next launch.
inline namespace TIDRA_FILE_ID {

using TreeNotifyPopup = ProjectViewsTest;
using TreeNotifyToolTips = ProjectViewsTest;

// Prepares a run whose rows can be double-clicked: an editor in the environment, a model file with
// its switches on, the data files of the rows that ask how to open them, and Run_1 selected. The
// helpers queue the answer to that question and read back the launch that follows.
class TreeNotifyDoubleClick : public ProjectViewsTest {
protected:
    void SetUp() override {
        ProjectViewsTest::SetUp();
        setenv("VISUAL", "true", 1);  // an editor is there
        WriteModelFile("Bay/data/Model_1.dat", "1111111111111111");
        // The files of the rows that ask "Open With..." are there (one that
        // is not is opened in its editor without the question).
        for (const char* file : {"Hydrodynamic_1.dat", "HydrodynamicFile_1.dat", "Geometry_1.dat", "Discharges_1.dat",
                                 "Lagrangian_1.dat"})
            WriteFile(std::string("Bay/data/") + file, "");
        // Selecting the run fills the option list from its model file, so this has to come after
        // the files are written.
        Select("Run_1");
    }
    // The row number is looked up at each call, because a double click refreshes the list and may
    // change its rows.
    void DoubleClick(const std::string& option) { user.DoubleClickListRow(ListView, RowOf(option)); }
    // Answers the next "Open With..." with the button.
    void Choose(int button) {
        // The button is captured by value since the handler runs later, when Choose has already
        // returned.
        user.OnDialog("Open With...", [this, button](HWND dialog) { user.Click(dialog, button); });
    }
    // At least one launch must have been recorded, as back() has nothing to return on an empty
    // record.
    static const ProcessLaunch& LastLaunch() { return ProcessLaunches().back(); }
    // The path is one argument even when it holds blanks, as in "C:\Maps\Bay Bathymetry.dat".
    static std::vector<std::string> Notepad(const std::string& path) { return {"notepad", path}; }
};

// Returns only the gray bit, so 0 means the item is enabled. An id that is not in the menu also
// returns 0, but only after a failure has been recorded.
UINT Flags(const PopupRecord& popup, UINT id) {
    for (const auto& item : popup.Items)
        if (item.Id == id) return item.Flags & MF_GRAYED;
    ADD_FAILURE() << "no item " << id;
    return 0;
}

// Each case selects one node and right-clicks over another, so a menu built from the clicked node
// would show up as a mismatch. The bathymetry node of Gulf, for example, must leave only
// Properties enabled among the four commands.
TEST_F(TreeNotifyPopup, EnableTableFollowsTheSelectedNodeNotTheClickedOne) {
    struct Case {
        std::function<HTREEITEM()> Node;
        bool InsertSimulation, InsertRun, Delete, Properties;
    } cases[] = {
        {[&] { return CurrentProject->RootItem; }, true, false, false, true},
        {[&] { return bay->TreeItem; }, false, true, true, true},
        {[&] { return bay->FirstRun->FirstChild->TreeItem; }, false, true, true, true},
        {[&] { return gulf->BathymetryItem; }, false, false, false, true},
        {[&] { return gulf->ExecutableItem; }, false, false, false, true},
        {[&] { return HTREEITEM(nullptr); }, false, false, false, false},
    };
    for (const Case& c : cases) {
        HTREEITEM node = c.Node();
        if (node) {
            user.SelectTreeItem(TreeView, node);
        } else {
            // With no node to select, the type is set to -1 by hand, which must gray all four
            // commands. SelectedTreeItem keeps the node of the case before.
            SelectedItemType = -1;
        }
        const HTREEITEM selected = SelectedTreeItem;
        // No command is chosen from the menu, and this must be queued before the right click that
        // opens it.
        user.ChoosePopupItem(std::nullopt);
        user.RightClick(TreeView);  // over the tree's first node, not the selected one
        ASSERT_FALSE(PopupMenusShown().empty());
        const PopupRecord& popup = PopupMenusShown().back();
        SCOPED_TRACE(SelectedItemType);
        EXPECT_EQ(popup.Owner, MainWindow);
        EXPECT_EQ(popup.Flags, 0u);
        EXPECT_EQ(Flags(popup, CMD_INSERT_SIMULATION) == 0, c.InsertSimulation);
        EXPECT_EQ(Flags(popup, CMD_INSERT_RUN) == 0, c.InsertRun);
        EXPECT_EQ(Flags(popup, CMD_DELETE) == 0, c.Delete);
        EXPECT_EQ(Flags(popup, CMD_PROPERTIES) == 0, c.Properties);
        // The right click must leave the selection where it was.
        EXPECT_EQ(SelectedTreeItem, selected);
    }
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(TreeNotifyPopup, ChosenItemIsACommandAndTheListShowsNoMenu) {
    const auto shown = PopupMenusShown().size();
    user.RightClick(ListView);
    // The count is compared with the one taken before the click, so menus recorded earlier do not
    // matter.
    EXPECT_EQ(PopupMenusShown().size(), shown);
    user.SelectTreeItem(TreeView, gulf->ExecutableItem);
    user.ChoosePopupItem(CMD_PROPERTIES);
    // The message box belongs to the Properties command on the executable node. That this answer
    // is used up is the proof that the chosen menu item ran as a command.
    user.AnswerMessageBox(IDOK, "To do", "...");
    user.RightClick(TreeView);
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(TreeNotifyToolTips, ButtonsShowTheirStringTableTexts) {
    const std::pair<int, const char*> texts[] = {
        {CMD_NEW, "New Project"},        {CMD_OPEN, "Open Project"},
        {CMD_CLOSE, "Close Project"},    {CMD_SAVE, "Save Project"},
        {CMD_INSERT_SIMULATION, "New Simulation"}, {CMD_INSERT_RUN, "Insert Run"},
        {CMD_DELETE, "Delete Item"},     {CMD_CREATE_NOMFICHS, ""},
        {CMD_SELECT_RUNS, "Create Batchfile"}, {CMD_PRE_PROCESSOR, "Pre Processor Mode"},
        {CMD_POST_PROCESSOR, "Post Processor Mode"}, {CMD_HELP, "Displays Help Contents"}};
    for (auto [command, text] : texts) EXPECT_EQ(user.HoverToolbarButton(Toolbar, command), text) << command;
}

// An identifier without a tooltip of its own still gets the module handle, but no text: lpszText
// is null and szText keeps "own". A notification with another code must pass without a message
// box.
TEST_F(TreeNotifyToolTips, OtherIdentifiersKeepTheirTextAndOtherCodesAreIgnored) {
    NMTTDISPINFO request;
    request.hdr.code = TTN_NEEDTEXT;
    request.hdr.idFrom = 12345;
    std::snprintf(request.szText, sizeof request.szText, "%s", "own");
    HWND main = MainWindow;
    OnNotify(main, request.hdr);
    EXPECT_EQ(request.lpszText, nullptr);
    EXPECT_STREQ(request.szText, "own");
    EXPECT_EQ(request.hinst, reinterpret_cast<HINSTANCE>(ModuleHandle));
    NMHDR other;
    other.code = NM_CLICK;
    OnNotify(main, other);
    EXPECT_TRUE(MessageBoxesShown().empty());
}

TEST_F(TreeNotifyDoubleClick, NotepadRowsStartNotepadOnTheRelativePath) {
    for (const char* row : {"FileNames", "Bottom", "Surface", "Turbulence", "WaterQuality", "Assimilation", "Soil",
                            "SedimentProperties", "Consolidation", "Turbine", "SedimentQuality"}) {
        SCOPED_TRACE(row);
        const auto launches = ProcessLaunches().size();
        DoubleClick(row);
        ASSERT_EQ(ProcessLaunches().size(), launches + 1);
        // The FileNames row is the exception to the naming: it opens Nomfich_1.dat, while a row
        // such as Soil opens Soil_1.dat.
        const std::string file = std::string(row) == "FileNames" ? "Nomfich" : row;
        EXPECT_EQ(LastLaunch().Arguments, Notepad("Bay\\data\\" + file + "_1.dat"));
        EXPECT_TRUE(LastLaunch().Options.NewConsole);
        EXPECT_FALSE(LastLaunch().Options.InheritHandles);
        EXPECT_EQ(LastLaunch().WorkingDirectory, FullPathName(project));
        EXPECT_EQ(ChildProcessHandle(), LastLaunch().Process);
        // The child has to end before the next row, or the next double click would be refused with
        // the message that another window is open.
        EndFakeProcess(LastLaunch().Process, 0);
    }
    EXPECT_TRUE(MessageBoxesShown().empty());
}

// Follows the single child process through refusals and replacement. Rows that would start a
// second process are refused while a child runs, but dialogs inside the application still open.
TEST_F(TreeNotifyDoubleClick, OneChildAtATimeButEditorsAndTheBathymetryRowGoOn) {
    DoubleClick("FileNames");
    HANDLE first = LastLaunch().Process;
    const auto launches = ProcessLaunches().size();
    user.AnswerMessageBox(IDOK, OtherWindowOpenText, "Information");
    DoubleClick("Bottom");
    user.AnswerMessageBox(IDOK, OtherWindowOpenText, "Information");
    DoubleClick("WaterProperties");
    Choose(IDC_CHOOSE_NOTEPAD);
    // "Open With..." comes before the test for a running child, so Geometry asks its question
    // first and only the choice of Notepad is refused.
    user.AnswerMessageBox(IDOK, OtherWindowOpenText, "Information");
    DoubleClick("Geometry");
    EXPECT_EQ(ProcessLaunches().size(), launches);
    // The editor behind "GUI" is a modal dialog: no test.
    Choose(IDC_CHOOSE_GUI);
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) { user.Click(dialog, IDCANCEL); });
    DoubleClick("Hydrodynamic");
    EXPECT_TRUE(user.Pending().empty());

    // The "Bathymetry" row starts its Notepad all the same, and that one is
    // the child from then on.
    user.SelectTreeItem(TreeView, bay->BathymetryItem);
    Choose(IDC_CHOOSE_NOTEPAD);
    DoubleClick("Bathymetry");
    EXPECT_EQ(LastLaunch().Arguments, Notepad("C:\\Maps\\Bay Bathymetry.dat"));
    EXPECT_EQ(ChildProcessHandle(), LastLaunch().Process);
    // Ending the first Notepad does not make room, because the bathymetry's Notepad has taken its
    // place as the child. Soil is therefore refused until that process has ended too.
    EndFakeProcess(first, 0);
    Select("Run_1");
    user.AnswerMessageBox(IDOK, OtherWindowOpenText, "Information");
    DoubleClick("Soil");
    EndFakeProcess(ChildProcessHandle(), 0);
    DoubleClick("Soil");
    EXPECT_EQ(LastLaunch().Arguments, Notepad("Bay\\data\\Soil_1.dat"));
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(TreeNotifyDoubleClick, WithoutAnEditorTheUserIsToldHowToSetOneUp) {
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    setenv("PATH", Dir().c_str(), 1);  // no xdg-open there
    unsetenv("DISPLAY");               // nor a display for Notepad's own window
    // The expected text is built from the environment, so it is computed after the variables have
    // been changed. The dereference relies on no editor being found.
    const std::string text = *MissingEditorText(ProcessEnvironment());
    EXPECT_NE(text.find("Set VISUAL"), std::string::npos) << text;
    user.AnswerMessageBox(IDOK, text, "Notepad");
    DoubleClick("FileNames");
    user.SelectTreeItem(TreeView, bay->BathymetryItem);
    Choose(IDC_CHOOSE_NOTEPAD);
    user.AnswerMessageBox(IDOK, text, "Notepad");
    DoubleClick("Bathymetry");
    EXPECT_TRUE(user.Pending().empty());
    // Neither route, the plain Notepad row nor Notepad chosen in the dialog, may record a launch.
    EXPECT_TRUE(ProcessLaunches().empty());
}

TEST_F(TreeNotifyDoubleClick, BathymetryRowGuiCallsTheBathymetryEditor) {
    // Clears earlier calls so that the count of one below stands for this double click alone.
    Depthkit::ClearBathymetryWorkCalls();
    user.SelectTreeItem(TreeView, bay->BathymetryItem);
    Choose(IDC_CHOOSE_GUI);
    DoubleClick("Bathymetry");
    ASSERT_EQ(Depthkit::BathymetryWorkCalls().size(), 1u);
    EXPECT_EQ(Depthkit::BathymetryWorkCalls()[0].Window, MainWindow);
    EXPECT_EQ(Depthkit::BathymetryWorkCalls()[0].BATHYMETRY, "C:\\Maps\\Bay Bathymetry.dat");
    // The points file lies in the simulation's own directory, not in its data directory.
    EXPECT_EQ(Depthkit::BathymetryWorkCalls()[0].POINT_BOXES, "Bay\\PointsAndBoxes.dat");
    // The stand-in shows the bathymetry in Notepad.
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    EXPECT_EQ(LastLaunch().Arguments, Notepad("C:\\Maps\\Bay Bathymetry.dat"));
}

TEST_F(TreeNotifyDoubleClick, WaterPropertiesStartSolutexOnTheFullPath) {
    setenv("TIDRA_SOLUTEX", "/bin/true", 1);
    DoubleClick("WaterProperties");
    // The program named by the variable is launched with "Solutex" as its first argument. Unlike
    // the Notepad rows, which pass a path relative to the project, this row puts the project
    // directory in front and lets the child inherit handles.
    EXPECT_EQ(LastLaunch().Arguments,
              (std::vector<std::string>{"Solutex", "-f", project + "\\Bay\\data\\WaterProperties_1.dat"}));
    EXPECT_TRUE(LastLaunch().Options.NewConsole);
    EXPECT_TRUE(LastLaunch().Options.InheritHandles);
    EXPECT_EQ(ChildProcessHandle(), LastLaunch().Process);
}

// Without Solutex the file opens in Notepad, after the user is told so; with
// no editor either, a message says what to set and nothing starts.
TEST_F(TreeNotifyDoubleClick, WaterPropertiesWithoutSolutexOpenInNotepad) {
    unsetenv("TIDRA_SOLUTEX");
    setenv("PATH", Dir().c_str(), 1);  // no Solutex there
    // An absolute path is needed here: the plain "true" from SetUp would be searched for in PATH,
    // which now points to the test's own directory.
    setenv("VISUAL", "/bin/true", 1);
    // No text is given for this box, so the answer fits whatever it says; its wording is checked
    // afterwards from the record.
    user.AnswerMessageBox(IDOK, std::nullopt, "WaterProperties");
    DoubleClick("WaterProperties");
    ASSERT_FALSE(MessageBoxesShown().empty());
    std::string said = MessageBoxesShown().back().Text;
    EXPECT_NE(said.find("TIDRA_SOLUTEX"), std::string::npos) << said;
    // The message writes the path with forward slashes, while Notepad receives the same path with
    // backslashes.
    EXPECT_NE(said.find("Bay/data/WaterProperties_1.dat opens in the text editor"), std::string::npos) << said;
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    EXPECT_EQ(LastLaunch().Arguments, Notepad("Bay\\data\\WaterProperties_1.dat"));
    EXPECT_EQ(ChildProcessHandle(), LastLaunch().Process);

    // The one-child test still holds, and without an editor nothing starts.
    EndFakeProcess(LastLaunch().Process, 0);
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    // Only one answer is queued, so a single message has to report both the missing Solutex and
    // the missing editor.
    user.AnswerMessageBox(IDOK, std::nullopt, "WaterProperties");
    DoubleClick("WaterProperties");
    said = MessageBoxesShown().back().Text;
    EXPECT_NE(said.find("TIDRA_SOLUTEX"), std::string::npos) << said;
    EXPECT_NE(said.find("Set VISUAL"), std::string::npos) << said;
    // The count stays at the one launch from the first half of the test.
    EXPECT_EQ(ProcessLaunches().size(), 1u);
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(TreeNotifyDoubleClick, OpenWithRowsAndEscapeThatCancels) {
    // Escape and the close request end "Open With..." and open nothing.
    for (bool escape : {true, false}) {
        // Capturing by reference is fine here, as the handler runs during the double click in the
        // same pass of the loop.
        user.OnDialog("Open With...", [&](HWND dialog) {
            if (escape)
                user.PressKey(dialog, VK_ESCAPE);
            else
                SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        DoubleClick("Hydrodynamic");
        // The dialog must be gone as well as unanswered: a cancelled choice leaves no modal window
        // and starts no process.
        EXPECT_TRUE(ModalDialogs().empty());
        EXPECT_TRUE(ProcessLaunches().empty());
    }
    Choose(IDC_CHOOSE_NOTEPAD);
    DoubleClick("HydrodynamicFile");
    EXPECT_EQ(LastLaunch().Arguments, Notepad("Bay\\data\\HydrodynamicFile_1.dat"));
    // "GUI" on particles opens the particle editor.
    EndFakeProcess(LastLaunch().Process, 0);
    // The count is taken before the editor opens, to show that choosing "GUI" adds no process.
    const auto launches = ProcessLaunches().size();
    Choose(IDC_CHOOSE_GUI);
    user.OnDialog("Lagrangian Options", [&](HWND dialog) { user.Click(dialog, IDCANCEL); });
    DoubleClick("Lagrangian");
    EXPECT_EQ(ProcessLaunches().size(), launches);
    // "GUI" on discharges opens the discharge list.
    EndFakeProcess(LastLaunch().Process, 0);
    Choose(IDC_CHOOSE_GUI);
    user.OnDialog("Discharge List", [&](HWND dialog) { user.Click(dialog, IDCANCEL); });
    DoubleClick("Discharges");
    // Whole names only: "HydrodynamicFile" is not "Hydrodynamic".
    EndFakeProcess(LastLaunch().Process, 0);
    Choose(IDC_CHOOSE_GUI);
    // The dialog's title tells the two editors apart: "Hydrodynamic File" here, "Hydrodynamic
    // Options" for the shorter row name.
    user.OnDialog("Hydrodynamic File", [&](HWND dialog) { user.Click(dialog, IDCANCEL); });
    DoubleClick("HydrodynamicFile");
    Choose(IDC_CHOOSE_GUI);
    user.OnDialog("Geometry Options", [&](HWND dialog) { user.Click(dialog, IDCANCEL); });
    DoubleClick("Geometry");
    EXPECT_TRUE(user.Pending().empty());
}

// A data file that is not there yet opens in its editor, which makes it:
// "Open With..." is not asked.
TEST_F(TreeNotifyDoubleClick, AFileNotThereYetOpensInItsEditorWithoutOpenWith) {
    for (const auto& [row, file, editor] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Geometry", "Geometry_1.dat", "Geometry Options"},
             {"Hydrodynamic", "Hydrodynamic_1.dat", "Hydrodynamic Options"},
             {"Discharges", "Discharges_1.dat", "Discharge List"}}) {
        // SetUp wrote these files, so each is removed just before its row is opened.
        std::filesystem::remove("Bay/data/" + file);
        // Only the editor's own dialog is queued. If "Open With..." came up first, this answer
        // would not fit it.
        user.OnDialog(editor, [&](HWND dialog) { user.Click(dialog, IDCANCEL); });
        DoubleClick(row);
        EXPECT_TRUE(user.Pending().empty()) << row;
    }
    EXPECT_TRUE(ProcessLaunches().empty());
}

// Follows a rename from the model editor into the run's record, the tree and the option list,
// first with OK and then with Cancel.
TEST_F(TreeNotifyDoubleClick, ModelRowRenamesTheRunAndTheListIsRefreshed) {
    Select("Run_3");
    // SetUp writes a model file for run 1 only, so the Model row of run 3 starts with an unknown
    // status.
    ASSERT_EQ(Rows()[0].Status, "?");
    user.OnDialog("Model Options", [&](HWND dialog) {
        EXPECT_EQ(ModelEditor::CurrentModelState()->HydrodynamicFile, "Bay\\data\\Hydrodynamic_3.dat");
        // The name field sits on the page that the tab header currently shows, not on the dialog
        // itself.
        user.Type(ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage, ModelEditor::IDC_RUN_NAME, "Spring");
        user.Click(dialog, IDOK);
    });
    DoubleClick("Model");
    // Run 3 is the next sibling of run 1, because run 2 is a child of run 1. The record's name is
    // padded, hence the trim.
    EXPECT_EQ(tidra::TrimRight(bay->FirstRun->NextSibling->RUN_NAME), "Spring");
    EXPECT_NE(ScriptedUser::FindTreeItem(TreeView, "Spring"), nullptr);
    // The model file now exists, and its default switches list their rows.
    EXPECT_EQ(Rows()[0].Status, "OK");
    // Two rows are what the list keeps when the model file cannot be read, so more than two shows
    // that the new file was read.
    EXPECT_GT(Rows().size(), 2u);
    // Cancel still writes the run's name into the tree.
    SetTreeItemText(TreeView, SelectedTreeItem, "Other");
    user.OnDialog("Model Options", [&](HWND dialog) { user.Click(dialog, IDCANCEL); });
    DoubleClick("Model");
    EXPECT_NE(ScriptedUser::FindTreeItem(TreeView, "Spring"), nullptr);
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(TreeNotifyDoubleClick, AStopInsideARouteIsShownAndTheRefreshStillRuns) {
    // The file breaks off after START, without the END, DT and switch lines that WriteModelFile
    // writes, so every read of it stops with the same error.
    WriteFile("Bay/data/Model_3.dat", "START : 2000 1 1 0 0 0\n");
    const char* stop = "Subroutine ReadKeywords; Module ModuleModel. ERR04a.";
    // The selection already reads the file, so its answer must be queued before Select. The double
    // click then reads it twice more, which makes three message boxes in all.
    user.AnswerMessageBox(IDOK, stop, "Error");  // the selection's list
    Select("Run_3");
    user.AnswerMessageBox(IDOK, stop, "Error");  // the editor's load
    user.AnswerMessageBox(IDOK, stop, "Error");  // the refresh after it
    DoubleClick("Model");
    EXPECT_TRUE(user.Pending().empty());
    // A load that stops must leave no editor state behind.
    EXPECT_EQ(ModelEditor::CurrentModelState(), nullptr);
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(TreeNotifyDoubleClick, OutsideTheListOrOnNoRowNothingOpens) {
    // A double click in the tree must not be taken for one on the list.
    user.DoubleClickTree(TreeView);
    user.DoubleClickListRow(ListView, -1);
    // A row whose text names no module opens nothing either.
    ModuleDialogTools::SetListViewItemText(ListView, "Hydro", 0, 0);
    user.DoubleClickListRow(ListView, 0);
    EXPECT_EQ(Rows()[0].Option, "Model");  // refreshed
    EXPECT_TRUE(ProcessLaunches().empty());
    EXPECT_TRUE(MessageBoxesShown().empty());
}

// Only the file name is taken from the row's text, and the run's data directory is put in front.
// "x\y\Soil_9.dat" gives "Bay\data\Soil_9.dat", and a text without a backslash is used whole.
TEST_F(TreeNotifyDoubleClick, FileNameIsWhatFollowsTheLastBackslash) {
    for (auto [text, path] : std::vector<std::pair<const char*, const char*>>{
             {"x\\y\\Soil_9.dat", "Bay\\data\\Soil_9.dat"}, {"Soil_8.dat", "Bay\\data\\Soil_8.dat"}}) {
        // Column 2 holds the data file. The text is set again in each pass because the double
        // click refreshes the list.
        ModuleDialogTools::SetListViewItemText(ListView, text, RowOf("Soil"), 2);
        DoubleClick("Soil");
        EXPECT_EQ(LastLaunch().Arguments, Notepad(path));
        EndFakeProcess(LastLaunch().Process, 0);
    }
}

TEST_F(TreeNotifyDoubleClick, ResultRowsOpenBrowser) {
    // Result files of the run, written through the HDF4 writer; the
    // turbulence results have a row like the others.
    std::filesystem::create_directories("Bay/res");
    // In this mode the rows lead to result files in Bay\res and open the browser instead of an
    // editor.
    PostProcessingModeCommand(MainWindow);
    for (const std::string option : {"Hydrodynamic", "Turbulence"}) {
        const std::string file = option == "Turbulence" ? "TransientTurbulence_1.hdf" : "TransientHydrodynamics_1.hdf";
        ModuleHDFOutput::HDFOutputObject* hdf = nullptr;
        int create = 0;
        ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
        ModuleHDFOutput::HDFOpenFile(hdf, hdf, "Bay/res/" + file, create);
        ModuleHDFOutput::SetHDFOutputParameters(hdf,
                                                {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = 1});
        ModuleHDFOutput::HDFWriteInstant(hdf, 0.0f, {2024, 5, 6, 7, 8, 9});
        // The file is closed before the list is filled and the browser reads it.
        ModuleHDFOutput::HDFCloseFile(hdf);
        // The list was last filled before this result file existed, so it is filled again to get
        // the row.
        FillOptionList();

        DoubleClick(option);
        const scanlet::BrowserState& browser = scanlet::State();
        ASSERT_NE(browser.DialogWindow, nullptr) << option;
        EXPECT_TRUE(IsWindowVisible(browser.DialogWindow));
        EXPECT_EQ(GetWindowOwner(browser.DialogWindow), MainWindow);
        EXPECT_EQ(WindowText(browser.DialogWindow), "Bay - Run_1 - " + file);
        EXPECT_EQ(browser.PlotWindow, ZudaridWindow);
        // The name is a fixed field of 128 characters, so it is read by length and its padding is
        // trimmed.
        EXPECT_EQ(tidra::TrimRight(std::string(browser.FileName, 128)), "Bay\\res\\" + file);
        EXPECT_TRUE(ProcessLaunches().empty());
        // Removes this pass's browser, so that the next one starts without a window left open.
        DestroyWindow(browser.DialogWindow);
    }
}

// A double click on a result that a browser shows brings that browser forward
// rather than opening another; entering post-processing again brings every
// browser forward and hands them the new graphics window.
TEST_F(TreeNotifyDoubleClick, AnOpenResultComesForwardAndPostBringsEveryBrowserBack) {
    std::filesystem::create_directories("Bay/res");
    for (const char* file : {"TransientHydrodynamics_1.hdf", "TransientTurbulence_1.hdf"}) {
        ModuleHDFOutput::HDFOutputObject* hdf = nullptr;
        int create = 0;
        ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
        ModuleHDFOutput::HDFOpenFile(hdf, hdf, std::string("Bay/res/") + file, create);
        ModuleHDFOutput::SetHDFOutputParameters(hdf,
                                                {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = 1});
        ModuleHDFOutput::HDFWriteInstant(hdf, 0.0f, {2024, 5, 6, 7, 8, 9});
        ModuleHDFOutput::HDFCloseFile(hdf);
    }
    PostProcessingModeCommand(MainWindow);
    FillOptionList();
    // Finds the open browsers among the top-level windows by asking each for its browser file. The
    // search runs anew at each call, so a second browser on the same file would appear as an extra
    // window.
    const auto browsers = [] {
        std::vector<HWND> open;
        for (HWND w : TopLevelWindows())
            if (IsWindow(w) && !scanlet::BrowserFileOf(w).empty()) open.push_back(w);
        return open;
    };
    DoubleClick("Hydrodynamic");
    // The state describes the browser opened last, so this handle is saved before the second one
    // replaces it.
    HWND hydrodynamic = scanlet::State().DialogWindow;
    DoubleClick("Turbulence");
    HWND turbulence = scanlet::State().DialogWindow;
    ASSERT_THAT(browsers(), testing::UnorderedElementsAre(hydrodynamic, turbulence));
    EXPECT_EQ(WindowText(turbulence), "Bay - Run_1 - TransientTurbulence_1.hdf");
    RECT first{}, second{};
    GetWindowRect(hydrodynamic, &first);
    GetWindowRect(turbulence, &second);
    // A new browser is placed further right and lower than the one before, so that both can be
    // seen.
    EXPECT_GT(second.left, first.left);
    EXPECT_GT(second.top, first.top);

    // The counts so far serve as the starting point, so the checks below measure only what is
    // added from here on.
    const unsigned raised = RaiseRequests(hydrodynamic), other = RaiseRequests(turbulence);
    DoubleClick("Hydrodynamic");
    EXPECT_THAT(browsers(), testing::UnorderedElementsAre(hydrodynamic, turbulence));
    EXPECT_EQ(scanlet::State().DialogWindow, turbulence);  // no call of the entry
    EXPECT_EQ(RaiseRequests(hydrodynamic), raised + 1);
    EXPECT_EQ(RaiseRequests(turbulence), other);

    PreProcessingMode(MainWindow);
    PostProcessingModeCommand(MainWindow);
    // The hydrodynamic browser has been raised twice since the starting point, once by the double
    // click and once by entering the mode again. The turbulence browser was raised only by the
    // latter, hence one.
    EXPECT_EQ(RaiseRequests(hydrodynamic), raised + 2);
    EXPECT_EQ(RaiseRequests(turbulence), other + 1);
    // The plot window is compared after the mode has been left and entered again, so a handle kept
    // from the first time would not do.
    EXPECT_EQ(scanlet::State().PlotWindow, ZudaridWindow);
    EXPECT_THAT(browsers(), testing::UnorderedElementsAre(hydrodynamic, turbulence));
    EXPECT_TRUE(MessageBoxesShown().empty());
    DestroyWindow(hydrodynamic);
    DestroyWindow(turbulence);
}

}  // namespace

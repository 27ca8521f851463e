// The PROJECT and SIMULATION dialogs in their modes, opened directly, and the
// helpers the project manager's dialogs share.
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "app/ProjectDialogs.h"
#include "app/ProjectViews.h"
#include "ProjectFixtures.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

// Drives the project and simulation dialogs through a scripted user and checks what they leave in
// the project records, the tree view and the directories. The fixture starts the program with a
// global project of two simulations and then builds the tree. A test queues its script and the
// answers to message boxes, file dialogs and folder pickers first, because the modal dialog call
// returns only when the dialog has closed. What remains queued afterwards shows a box that did not
// appear. The last tests call the shared helpers directly, without a project.
inline namespace TIDRA_FILE_ID {

// The fixture holds a project in the globals the dialog procedures work on, so tests set EditMode
// and SelectedTreeItem instead of passing arguments. The subclasses below are empty: they only
// give the tests of each dialog a suite name of their own.
class ProjectDialogsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(StartUp(LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
        fs::create_directories("project");
        CurrentProject = new ProjectRecord;
        CurrentProject->PROJECT_NAME = Padded("Bay Study");
        CurrentProject->ProjectFile = Padded("Bay.tdp");
        CurrentProject->ProjectDirectory = Padded((Dir() / "project").string());
        CurrentProject->BATCH_FILE = Padded("Other.bat");
        // Both simulations are made before the views, and the edit tests rely on their tree items
        // being there once CreateProjectViews has run. With two present, the next proposed name is
        // Simulation_3.
        MakeSimulation(*CurrentProject, "Bay");
        MakeSimulation(*CurrentProject, "Estuary");
        CreateProjectViews(MainWindow);
    }
    void TearDown() override {
        // EditMode is a global that outlives the fixture. Left true by an edit test, it would open
        // the next test's dialog in the wrong mode.
        EditMode = false;
        FreeProject(CurrentProject);
        TempDirTest::TearDown();
    }
    INT_PTR Run(const char* dialog, DLGPROC procedure) {
        // The call blocks until the dialog ends and gives back its result: 1 after an accepted
        // click on 1103, 0 after 1104. A script registered after this call would come too late.
        return DialogBoxParam(Instance, dialog, MainWindow, procedure, 0);
    }
    // The result of Find is used without a check, so the item must be a node that is still in the
    // tree.
    std::string NodeText(HTREEITEM item) const { return ControlStateOf<TreeViewState>(TreeView)->Find(item)->Text; }
    static std::string Text(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }
    ScriptedUser user;
};

class ProjectDialogsProject : public ProjectDialogsTest {};
class ProjectDialogsSimulation : public ProjectDialogsTest {};

}  // namespace

// ---------------------------------------------------------------------------
TEST_F(ProjectDialogsProject, EditShowsTheProjectRenamesItsNodeAndKeepsTheDirectory) {
    EditMode = true;
    SelectedTreeItem = CurrentProject->RootItem;
    HWND shown = nullptr;
    // The script clicks 1103 three times. The empty name stops the first click, the empty file
    // name the second, and the third is accepted, so the dialog has to survive two refusals with
    // its edits intact.
    user.OnDialog("Project", [&](HWND dialog) {
        shown = dialog;
        EXPECT_EQ(Text(dialog, 1100), "Bay Study");
        EXPECT_EQ(Text(dialog, 1101), "Bay.tdp");
        EXPECT_EQ(Text(dialog, 1115), (Dir() / "project").string());
        // Button 1150 opens the folder picker. It is disabled while editing, which is why the
        // project directory checked at the end must be the one set up by the fixture.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1150)));
        user.Type(dialog, 1100, "");
        user.Click(dialog, 1103);
        user.Type(dialog, 1100, "Bay");
        user.Type(dialog, 1101, "");
        user.Click(dialog, 1103);
        user.Type(dialog, 1101, "  Renamed.tdp");
        user.Click(dialog, 1103);
    });
    // The two answers are queued in the order of the refusals: the name is missing at the first
    // click, the file at the second.
    user.AnswerMessageBox(IDOK, "Please specify a Project Name", "Error");
    user.AnswerMessageBox(IDOK, "Please specify a Project File", "Error");
    EXPECT_EQ(Run("PROJECT", ProjectDlgProc), 1);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(CurrentProject->PROJECT_NAME, Padded("Bay"));
    EXPECT_EQ(CurrentProject->ProjectFile, Padded("Renamed.tdp"));  // left-adjusted
    EXPECT_EQ(CurrentProject->ProjectDirectory, Padded((Dir() / "project").string()));
    // The fixture stored Other.bat, so this shows that accepting the edit sets the batch file anew
    // although the script touches no field for it.
    EXPECT_EQ(CurrentProject->BATCH_FILE, Padded("Tidra.bat"));
    EXPECT_EQ(NodeText(CurrentProject->RootItem), "Bay");
    // The handle was kept by the script, since the dialog has already closed when this line runs.
    EXPECT_EQ(MessageBoxesShown()[0].Owner, shown);  // owned by the dialog
}

// Follows the directory held behind the edit control separately from the text shown in it. The
// first browse picks a folder and the second is cancelled; the text still names the folder, yet
// the click on 1103 is refused for want of a directory. Only the click on 1104 then ends the
// dialog, with 0.
TEST_F(ProjectDialogsProject, CancelChangesNothingAndACancelledBrowseForgetsTheFolder) {
    EditMode = false;
    ProjectRecord* held = CurrentProject;
    user.OnDialog("Project", [&](HWND dialog) {
        user.Click(dialog, 1150);
        EXPECT_EQ(Text(dialog, 1115), (Dir() / "project").string());
        user.Click(dialog, 1150);  // cancelled: the directory is forgotten, its text stays
        EXPECT_EQ(Text(dialog, 1115), (Dir() / "project").string());
        user.Click(dialog, 1103);
        user.Click(dialog, 1104);
    });
    user.AnswerFolderPicker((Dir() / "project").string());
    user.AnswerFolderPicker(std::nullopt);
    user.AnswerMessageBox(IDOK, "Please choose a Project Directory", "Error");
    EXPECT_EQ(Run("PROJECT", ProjectDlgProc), 0);
    EXPECT_TRUE(user.Pending().empty());
    // Comparing the pointer as well as the name shows that the cancelled dialog did not put a new
    // record in place of the open project.
    EXPECT_EQ(CurrentProject, held);
    EXPECT_EQ(CurrentProject->PROJECT_NAME, Padded("Bay Study"));
    // Two browses ran, one of them cancelled, so the count is back at zero only if both paths
    // release what they initialised.
    EXPECT_EQ(OleInitialisations(), 0);
}

// ---------------------------------------------------------------------------
TEST_F(ProjectDialogsSimulation, NewSimulationGetsItsDirectoriesAndNode) {
    fs::create_directories("elsewhere");
    // Moving to another folder first makes sure that the new directories are placed by the
    // project's directory and not by whichever folder is current. The files below are therefore
    // written with full paths.
    SetCurrentDirectory("elsewhere");
    WriteFile(Dir() / "Bay.dat", "");
    WriteFile(Dir() / "Model.exe", "");
    WriteFile(Dir() / "Tide.dat", "");
    // The clicks consume the queued file answers in order: 1094 takes the bathymetry, 1093 the
    // executable, 1096 the tidal file, and the second 1096 the cancellation. Swapping two clicks
    // without their answers would put a path in the wrong field.
    user.OnDialog("Simulation", [&](HWND dialog) {
        EXPECT_EQ(Text(dialog, 1091), "Simulation_3");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1091)));
        user.Click(dialog, 1094);
        user.Click(dialog, 1093);
        user.Click(dialog, 1096);
        user.Click(dialog, 1096);  // cancelled: the edit keeps its text
        user.Click(dialog, 1103);
    });
    user.AnswerFileDialog((Dir() / "Bay.dat").string());
    user.AnswerFileDialog((Dir() / "Model.exe").string());
    user.AnswerFileDialog((Dir() / "Tide.dat").string());
    user.AnswerFileDialog(std::nullopt);
    EXPECT_EQ(Run("SIMULATION", SimulationDlgProc), 1);
    EXPECT_TRUE(user.Pending().empty());
    const auto& files = FileDialogsShown();
    // The size has to be fatal because the next lines index the list. The cancelled dialog counts
    // too, hence four entries for three chosen files.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].Title, "Choose Bathymetry...");
    EXPECT_EQ(files[0].Filters[0], (std::pair<std::string, std::string>{"DAT Files", "*.dat"}));
    EXPECT_EQ(files[1].Title, "Choose the executable file...");
    EXPECT_EQ(files[1].Filters[0], (std::pair<std::string, std::string>{"EXE Files", "*.exe"}));
    EXPECT_EQ(files[2].Title, "Choose Tidal Data...");

    EXPECT_EQ(CurrentProject->SimulationCount, 3);
    // The fixture made two simulations, so the third link of the list is the new one and shows
    // that it is appended at the end.
    SimulationRecord* added = CurrentProject->FirstSimulation->NextSimulation->NextSimulation;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->SIMULATION_ID, 3);
    EXPECT_EQ(added->NUMBER_OF_RUNS, 0);
    EXPECT_EQ(added->FirstRun, nullptr);
    EXPECT_EQ(added->SIMULATION_NAME, Padded("Simulation_3"));
    EXPECT_EQ(added->BATHYMETRY, Padded((Dir() / "Bay.dat").string()));
    EXPECT_EQ(added->EXEC_FILE, Padded((Dir() / "Model.exe").string()));
    EXPECT_EQ(added->TIDAL_FILE, Padded((Dir() / "Tide.dat").string()));
    EXPECT_EQ(added->ROOT_DIR, Padded("..\\res\\"));
    EXPECT_EQ(added->POINT_BOXES, Padded("Simulation_3\\PointsAndBoxes.dat"));
    for (const char* sub : {"data", "exe", "res"})
        EXPECT_TRUE(fs::is_directory(Dir() / "project" / "Simulation_3" / sub)) << sub;
    // Accepting the dialog also leaves the project's directory current, although the test had
    // moved to elsewhere.
    EXPECT_EQ(CurrentDirectory(), (Dir() / "project").string());
    EXPECT_EQ(NodeText(added->TreeItem), "Simulation_3");
    auto* tree = ControlStateOf<TreeViewState>(TreeView);
    const TreeNode* node = tree->Find(added->TreeItem);
    ASSERT_EQ(node->Children.size(), 2u);
    EXPECT_EQ(node->Children[0], added->ExecutableItem);
    EXPECT_EQ(node->Children[1], added->BathymetryItem);
    // The node must be the last child of the root, in step with the record's place at the end of
    // the simulation list.
    EXPECT_EQ(tree->Find(CurrentProject->RootItem)->Children.back(), added->TreeItem);
}

TEST_F(ProjectDialogsSimulation, InvalidNamesGetTheAlertAndTheDialogStays) {
    // The blank inside "Two words" brings the alert and leaves the dialog open with its text. The
    // second name is accepted with its three leading blanks dropped, as the directory Lagoon shows
    // below.
    user.OnDialog("Simulation", [&](HWND dialog) {
        user.Type(dialog, 1091, "Two words");
        user.Click(dialog, 1103);
        EXPECT_EQ(Text(dialog, 1091), "Two words");
        user.Type(dialog, 1091, "   Lagoon");  // leading blanks pass
        user.Click(dialog, 1103);
    });
    user.AnswerMessageBox(IDOK, "The Simulation Name already exists or contains blanks. \nPlease change it", "Alert");
    EXPECT_EQ(Run("SIMULATION", SimulationDlgProc), 1);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(CurrentProject->SimulationCount, 3);
    EXPECT_TRUE(fs::is_directory(Dir() / "project" / "Lagoon" / "data"));

    // Names that would leave the project, break a file or clash with another.
    const char* refused[] = {"", "   ", "bay", "ESTUARY", "a b", "..", "..\\up", "up/..", "a\\b", "a/b", "C:x", ".",
                             "a*", "a?", "a\"b", "a<b", "a>b", "a|b", "a\tb", "a\nb"};
    // The names are padded as a record holds them, so "" and "   " come to the same blank text.
    // "bay" and "ESTUARY" are refused because the comparison with Bay and Estuary ignores case.
    for (const char* name : refused) EXPECT_FALSE(CheckSimulationName(Padded(name))) << name;
    for (const char* name : {"Simulation_4", "  Lagoon2", "a.b", "Ria-Formosa"})
        EXPECT_TRUE(CheckSimulationName(Padded(name))) << name;
    // Cancel creates nothing.
    user.OnDialog("Simulation", [&](HWND dialog) { user.Click(dialog, 1104); });
    // Three simulations now exist, so the proposed name is Simulation_4. The two checks below look
    // for exactly what an accepted dialog would have added.
    EXPECT_EQ(Run("SIMULATION", SimulationDlgProc), 0);
    EXPECT_EQ(CurrentProject->SimulationCount, 3);
    EXPECT_FALSE(fs::exists(Dir() / "project" / "Simulation_4"));
}

// Edits the second simulation, not the first, so that the dialog has to find its record through
// the selected tree item. The name is disabled here, so the record keeps Estuary while the
// bathymetry changes.
TEST_F(ProjectDialogsSimulation, EditUpdatesTheSimulationAndCreatesNoDirectory) {
    SimulationRecord* estuary = CurrentProject->FirstSimulation->NextSimulation;
    estuary->BATHYMETRY = Padded("Old.dat");
    EditMode = true;
    SelectedTreeItem = estuary->TreeItem;
    user.OnDialog("Simulation", [&](HWND dialog) {
        EXPECT_EQ(Text(dialog, 1091), "Estuary");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1091)));
        EXPECT_EQ(Text(dialog, 1089), "Old.dat");
        EXPECT_EQ(Text(dialog, 1095), "Tide.dat");
        EXPECT_EQ(Text(dialog, 1092), "C:\\Tidra\\Tidra.exe");
        user.Type(dialog, 1089, "New.dat");
        user.Click(dialog, 1103);
    });
    EXPECT_EQ(Run("SIMULATION", SimulationDlgProc), 1);
    EXPECT_EQ(estuary->BATHYMETRY, Padded("New.dat"));
    EXPECT_EQ(estuary->SIMULATION_NAME, Padded("Estuary"));
    EXPECT_EQ(CurrentProject->SimulationCount, 2);
    // The fixture creates the project folder empty and its two simulations get no directories
    // there, so an empty folder proves that the edit made none.
    EXPECT_TRUE(fs::is_empty(Dir() / "project"));
}

// ---------------------------------------------------------------------------
TEST(ProjectDialogsHelpers, TextsFromBuffersAndUnknownFileRequests) {
    // The array is nine bytes long, with a NUL after Bay and another at its end. The text stops at
    // the first one, so "rest" is dropped.
    const char withNul[] = "Bay\0rest";
    EXPECT_EQ(CStringToBlankPadded(withNul, sizeof withNul), Padded("Bay"));
    // No NUL lies within the three bytes given, and the result is then a blank text rather than
    // "abc".
    const char noNul[3] = {'a', 'b', 'c'};
    EXPECT_EQ(CStringToBlankPadded(noNul, 3), Padded(""));
    std::string name;
    // Starting from 7 makes the later 0 meaningful: the helper must have written it, even though
    // request 1006 opens no file dialog.
    int success = 7;
    FileDialog(nullptr, 1006, name, success);
    EXPECT_EQ(success, 0);
    EXPECT_TRUE(FileDialogsShown().empty());
}

TEST(ProjectDialogsHelpers, BrowseForFolderTakesTitleAndFlagsAndReleasesOle) {
    ScriptedUser user;
    user.AnswerFolderPicker(std::nullopt);
    // The starting text shows that a cancelled picker leaves the caller's folder alone. The title
    // loses its trailing blanks on the way, while the flags arrive unchanged.
    std::string folder = "kept";
    EXPECT_FALSE(BrowseForFolder(folder, 260, nullptr, "Where?   ", 0x40u));
    EXPECT_EQ(folder, "kept");
    EXPECT_EQ(FolderPickersShown().back().Title, "Where?");
    EXPECT_EQ(FolderPickersShown().back().Flags, 0x40u);
    EXPECT_EQ(OleInitialisations(), 0);
}

TEST(ProjectDialogsHelpers, CenterWindowKeepsTheDialogOnTheScreen) {
    SetScreenSize(800, 600);
    HWND owner = CreateWindowEx(0, WC_STATIC, "", WS_VISIBLE, -300, 100, 200, 200, nullptr, nullptr, nullptr, 0);
    HWND dialog = CreateWindowEx(0, WC_STATIC, "", WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr, 0);
    auto position = [&] {
        RECT r;
        GetWindowRect(dialog, &r);
        return std::pair<LONG, LONG>{r.left, r.top};
    };
    // The owner's centre is (-200, 200). Half the dialog's 300 by 100 taken off gives (-350, 150),
    // and the negative left edge is moved to 0.
    CenterWindow(dialog, owner);
    EXPECT_EQ(position(), (std::pair<LONG, LONG>{0, 150}));
    MoveWindow(owner, 700, 550, 200, 200, FALSE);
    // The owner's centre is now (800, 650), which would place the dialog at (650, 550). The limits
    // are 800 - 300 = 500 and 600 - 100 = 500, so both coordinates are pulled back.
    CenterWindow(dialog, owner);
    EXPECT_EQ(position(), (std::pair<LONG, LONG>{500, 500}));
    MoveWindow(owner, 100, 100, 500, 300, FALSE);
    // Centre (350, 250) gives (200, 200), which fits on the screen and is used as it is.
    CenterWindow(dialog, owner);
    EXPECT_EQ(position(), (std::pair<LONG, LONG>{200, 200}));
}

// A long text is broken for a message box where it has room: at a blank,
// else after a separator of a path, else at the width but never inside a
// letter; beyond its lines it ends with "...".
TEST(ProjectDialogsHelpers, BoxTextBreaksLongLinesAndCutsAtItsLines) {
    const std::pair<std::string, std::string> cases[] = {
        {"short\nline ok", "short\nline ok"},
        {"one two three four", "one two\nthree\nfour"},
        {"at /a/bcd/efgh/ij", "at\n/a/bcd/\nefgh/ij"},
        {"abcdefghijk", "abcdefgh\nijk"},
        {"abcdefg\xc3\xa9z", "abcdefg\n\xc3\xa9z"},  // é stays whole
        {"", ""},
    };
    // With a width of 8, "/a/bcd/efgh/ij" has no blank and breaks after its last separator within
    // the width, giving the 7 characters "/a/bcd/". In the accented case the eighth byte is the
    // first half of a letter, so the line ends after 7 bytes.
    for (const auto& [text, boxed] : cases) EXPECT_EQ(BoxText(text, 8), boxed) << text;
    // Five lines against a limit of three: the dots take the third line themselves, so only two
    // lines of the text remain.
    EXPECT_EQ(BoxText("1\n2\n3\n4\n5", 8, 3), "1\n2\n...");
    // A reader's stop as the bathymetry's refusal gives it: no line beyond 100.
    const std::string stop = "The bathymetry is refused: the grid reader does not read /home/user/My studies/" +
                             std::string(60, 'x') + "/Tides.dat as a bathymetry: Subroutine ConstructGrid; Module "
                             "ModuleGridData. ERR10 (Keyword ILB_IUB not found in /home/user/Tides.dat).";
    const std::string boxed = BoxText(stop);
    std::size_t longest = 0, start = 0;
    for (std::size_t end; (end = boxed.find('\n', start)) != std::string::npos; start = end + 1)
        longest = std::max(longest, end - start);
    // The last line has no line break after it, so the loop does not measure it and it is added
    // here.
    longest = std::max(longest, boxed.size() - start);
    EXPECT_LE(longest, 100u) << boxed;
    // The stop holds no line break of its own, so taking the breaks out again must give back the
    // same text, blanks and path separators included.
    EXPECT_EQ(UnwrappedBoxText(boxed), stop);
}

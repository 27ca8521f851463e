// The project commands New, Open, Save, Close and Exit under the scripted user.
#include "app/MainWindow.h"
#include "app/ProjectCommands.h"
#include "app/ProgramResources.h"
#include "app/ProjectDialogs.h"
#include "app/ProjectFile.h"
#include "ProjectFixtures.h"
#include "foundation/EnterDataErrors.h"
#include "platform/RunLock.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include <unistd.h>

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

// The texts of a tree's nodes, children in braces.
std::string TreeText(const TreeViewState& tree, const std::vector<HTREEITEM>& items) {
    std::string text;
    for (HTREEITEM item : items) {
        const TreeNode* node = tree.Find(item);
        if (!text.empty()) text += ",";
        text += node->Text;
        if (!node->Children.empty()) text += "{" + TreeText(tree, node->Children) + "}";
    }
    return text;
}

class ProjectCommandsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(StartUp(LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
    }
    void TearDown() override {
        FreeProject(CurrentProject);
        TempDirTest::TearDown();
    }
    bool Enabled(int command) const { return SendMessage(Toolbar, TB_ISBUTTONENABLED, command, 0) != 0; }
    std::string Tree() const {
        auto* tree = ControlStateOf<TreeViewState>(TreeView);
        return tree ? TreeText(*tree, tree->Roots) : "(no tree)";
    }
    // The open project as the program shows it, its first run selected, to
    // find it again as it was after a command that was cancelled or refused.
    struct Shown {
        ProjectRecord* Project = nullptr;
        std::string Name, File, Tree, Title;
        HWND TreeView = nullptr, ListView = nullptr;
        std::size_t Rows = 0;
    };
    Shown SelectFirstRunAndKeep() {
        user.SelectTreeItem(TreeView, CurrentProject->FirstSimulation->FirstRun->TreeItem);
        return {CurrentProject,
                CurrentProject->PROJECT_NAME,
                CurrentProject->ProjectFile,
                Tree(),
                WindowText(MainWindow),
                TreeView,
                ListView,
                ControlStateOf<ListViewState>(ListView)->Rows.size()};
    }
    // The same project held and shown, its first run selected, the folder
    // given current.
    void ExpectAsItWas(const Shown& was, const fs::path& current) const {
        EXPECT_TRUE(user.Pending().empty());
        ASSERT_EQ(CurrentProject, was.Project);
        EXPECT_TRUE(ProjectOpen);
        EXPECT_EQ(CurrentProject->PROJECT_NAME, was.Name);
        EXPECT_EQ(CurrentProject->ProjectFile, was.File);
        EXPECT_EQ(TreeView, was.TreeView);
        EXPECT_EQ(ListView, was.ListView);
        EXPECT_EQ(Tree(), was.Tree);
        EXPECT_EQ(ControlStateOf<ListViewState>(ListView)->Rows.size(), was.Rows);
        EXPECT_EQ(SelectedTreeItem, CurrentProject->FirstSimulation->FirstRun->TreeItem);
        EXPECT_EQ(WindowText(MainWindow), was.Title);
        EXPECT_EQ(GetMenu(MainWindow), ChildMenu);
        EXPECT_EQ(CurrentDirectory(), current.string());
    }
    // A keyword project file with simulations "Bay" (runs 1 -> {2}, 3) and "Empty".
    fs::path WriteKeywordProject(const std::string& folder) {
        fs::create_directories(folder);
        ProjectHolder project;
        project->PROJECT_NAME = Padded("Bay Study");
        project->BATCH_FILE = Padded("Tidra.bat");
        project->ProjectDirectory = Padded((Dir() / folder).string());
        project->ProjectFile = Padded("Bay.tdp");
        AddRuns(MakeSimulation(*project, "Bay"), {{1, 0}, {2, 1}, {3, 0}});
        MakeSimulation(*project, "Empty");
        for (const char* simulation : {"Bay", "Empty"}) fs::create_directories(Dir() / folder / simulation);
        EXPECT_TRUE(WriteProjectFile(nullptr, *project));
        SetCurrentDirectory(Dir().string().c_str());
        return Dir() / folder / "Bay.tdp";
    }
    fs::path WriteLegacyProject(const std::string& folder) {
        fs::create_directories(Dir() / folder / "Simulation_1");
        LegacySimulation simulation;
        simulation.Marker = "<BeginRun>";
        WriteFile(Dir() / folder / "Bay.tdp", LegacyHeader("Old Bay", "Old.bat") + LegacySimulationPart(simulation) +
                                                  LegacyRunPart(1, 0, "<EndSimulation>"));
        return Dir() / folder / "Bay.tdp";
    }
    // Open through the toolbar; answers queues what the reading shows.
    void Open(const fs::path& file, const std::function<void()>& answers = {}) {
        user.AnswerFileDialog(file.string());
        if (answers) answers();
        user.PressToolbarButton(Toolbar, CMD_OPEN);
    }
    // Open from the Project menu while a project is open: No to the save
    // prompt, the file chosen, then what the reading shows.
    // (The prompt asks only when the open project is not as read or saved.)
    bool Changed() const { return CurrentProject && CurrentProject->SavedImage != ProjectImage(*CurrentProject); }
    void OpenFromMenu(const fs::path& file, const std::function<void()>& answers = {}) {
        if (Changed()) user.AnswerMessageBox(IDNO, SavePromptText, "Save Project");
        user.AnswerFileDialog(file.string());
        if (answers) answers();
        user.ChooseMenu(MainWindow, CMD_OPEN);
    }
    void CloseWithoutSaving() {
        if (Changed()) user.AnswerMessageBox(IDNO, SavePromptText, "Save Project");
        user.PressToolbarButton(Toolbar, CMD_CLOSE);
    }
    // The save failure of the project file in studies/missing, a folder that is not there.
    std::string MissingFolderSaveFailure() const {
        return BoxText(std::string(SaveFailureText) + "\nCannot write " +
                       (Dir() / "studies" / "missing" / "Bay.tdp").string() + ": No such file or directory.");
    }
    ScriptedUser user;
};

class ProjectCommandsNew : public ProjectCommandsTest {};
class ProjectCommandsOpen : public ProjectCommandsTest {};
class ProjectCommandsClose : public ProjectCommandsTest {};
class ProjectCommandsExit : public ProjectCommandsTest {};

}  // namespace

// ---------------------------------------------------------------------------
TEST_F(ProjectCommandsNew, NeedsADirectoryThenOpensTheViewsAndWritesNothing) {
    fs::create_directories("bay");
    user.OnDialog("Project", [&](HWND dialog) {
        EXPECT_EQ(WindowText(GetDlgItem(dialog, 1100)), "My Project");
        EXPECT_EQ(WindowText(GetDlgItem(dialog, 1101)), "Project.tdp");
        EXPECT_EQ(WindowText(GetDlgItem(dialog, 1115)), "Click Browse to choose a directory");
        user.Click(dialog, 1103);
        user.Click(dialog, 1150);
        EXPECT_EQ(WindowText(GetDlgItem(dialog, 1115)), (Dir() / "bay").string());
        user.Type(dialog, 1100, "  Bay Study");
        user.Click(dialog, 1103);
    });
    user.AnswerMessageBox(IDOK, "Please choose a Project Directory", "Error");
    user.AnswerFolderPicker((Dir() / "bay").string());
    user.PressToolbarButton(Toolbar, CMD_NEW);
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(CurrentProject->PROJECT_NAME, Padded("Bay Study"));
    EXPECT_EQ(CurrentProject->ProjectFile, Padded("Project.tdp"));
    EXPECT_EQ(CurrentProject->ProjectDirectory, Padded((Dir() / "bay").string()));
    EXPECT_EQ(CurrentProject->BATCH_FILE, Padded("Tidra.bat"));
    EXPECT_EQ(CurrentProject->SimulationCount, 0);
    ASSERT_EQ(FolderPickersShown().size(), 1u);
    EXPECT_EQ(FolderPickersShown()[0].Title, "Select a folder:");
    EXPECT_EQ(FolderPickersShown()[0].Flags, BIF_RETURNONLYFSDIRS);
    EXPECT_EQ(OleInitialisations(), 0);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_EQ(SelectedItemType, 1);
    EXPECT_EQ(GetMenu(MainWindow), ChildMenu);
    EXPECT_EQ(Tree(), "Bay Study");
    auto* list = ControlStateOf<ListViewState>(ListView);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Columns.size(), 3u);
    EXPECT_EQ(list->Columns[2].Text, "DataFile");
    EXPECT_EQ(list->Columns[2].Width, 500);
    EXPECT_TRUE(fs::is_empty(Dir() / "bay"));

    // Close without saving leaves no project file.
    CloseWithoutSaving();
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_FALSE(ProjectOpen);
    EXPECT_EQ(TreeView, nullptr);
    EXPECT_EQ(GetMenu(MainWindow), FrameMenu);
    EXPECT_TRUE(fs::is_empty(Dir() / "bay"));
}

TEST_F(ProjectCommandsNew, CancelOrARefusalLeavesTheOpenProjectAsItWas) {
    user.OnDialog("Project", [&](HWND dialog) { user.Click(dialog, 1104); });
    user.PressToolbarButton(Toolbar, CMD_NEW);
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_FALSE(ProjectOpen);

    const fs::path good = WriteKeywordProject("studies");
    Open(good);
    ASSERT_NE(CurrentProject, nullptr);
    CurrentProject->PROJECT_NAME = Padded("Changed in memory");
    const Shown was = SelectFirstRunAndKeep();
    ASSERT_EQ(was.File, Padded(good.string()));
    const auto expectAsItWas = [&] {
        ExpectAsItWas(was, Dir() / "studies");
        EXPECT_EQ(CurrentProject->PROJECT_NAME, Padded("Changed in memory"));
        EXPECT_EQ(CurrentProject->SimulationCount, 2);
    };
    // New from the child menu: Cancel in the save prompt shows no dialog.
    user.AnswerMessageBox(IDCANCEL, SavePromptText, "Save Project");
    user.ChooseMenu(MainWindow, CMD_NEW);
    expectAsItWas();

    // No to the prompt, then the dialog is cancelled, or refused before it is.
    fs::create_directories(Dir() / "other");
    struct Ending {
        std::string Name;
        std::function<void(HWND)> Action;
        std::function<void()> Answers;
    };
    const std::vector<Ending> endings = {
        {"Cancel", [&](HWND dialog) { user.Click(dialog, 1104); }, {}},
        {"a directory chosen, then Cancel",
         [&](HWND dialog) {
             user.Click(dialog, 1150);
             user.Type(dialog, 1100, "Other Study");
             user.Click(dialog, 1104);
         },
         [&] { user.AnswerFolderPicker((Dir() / "other").string()); }},
        {"no directory, then Cancel",
         [&](HWND dialog) {
             user.Click(dialog, 1103);
             user.Click(dialog, 1104);
         },
         [&] { user.AnswerMessageBox(IDOK, "Please choose a Project Directory", "Error"); }},
        {"no name, then Cancel",
         [&](HWND dialog) {
             user.Type(dialog, 1100, "");
             user.Click(dialog, 1103);
             user.Click(dialog, 1104);
         },
         [&] { user.AnswerMessageBox(IDOK, "Please specify a Project Name", "Error"); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.Name);
        user.AnswerMessageBox(IDNO, SavePromptText, "Save Project");
        user.OnDialog("Project", ending.Action);
        if (ending.Answers) ending.Answers();
        user.ChooseMenu(MainWindow, CMD_NEW);
        expectAsItWas();
    }
    EXPECT_TRUE(fs::is_empty(Dir() / "other"));

    // OK replaces the open project by the new one.
    user.AnswerMessageBox(IDNO, SavePromptText, "Save Project");
    user.OnDialog("Project", [&](HWND dialog) {
        user.Click(dialog, 1150);
        user.Type(dialog, 1100, "Other Study");
        user.Click(dialog, 1103);
    });
    user.AnswerFolderPicker((Dir() / "other").string());
    user.ChooseMenu(MainWindow, CMD_NEW);
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(CurrentProject->PROJECT_NAME, Padded("Other Study"));
    EXPECT_EQ(CurrentProject->ProjectDirectory, Padded((Dir() / "other").string()));
    EXPECT_EQ(CurrentProject->FirstSimulation, nullptr);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_EQ(Tree(), "Other Study");
    EXPECT_EQ(SelectedItemType, 1);
    EXPECT_EQ(GetMenu(MainWindow), ChildMenu);
    EXPECT_TRUE(fs::is_empty(Dir() / "other"));
}

// ---------------------------------------------------------------------------
TEST_F(ProjectCommandsOpen, KeywordProjectOpensWithItsTree) {
    fs::path file = WriteKeywordProject("studies");
    Open(file);
    ASSERT_EQ(FileDialogsShown().size(), 1u);
    const FileDialogRecord& dialog = FileDialogsShown()[0];
    EXPECT_EQ(dialog.Title, "Open Project File...");
    EXPECT_EQ(dialog.Filters, (std::vector<std::pair<std::string, std::string>>{{"TIDRA GUI Files", "*.tdp"},
                                                                                 {"All Files", "*.*"}}));
    EXPECT_EQ(dialog.FilterIndex, 1u);
    EXPECT_EQ(dialog.InitialName, " ");
    EXPECT_EQ(dialog.MaxFile, 256u);
    EXPECT_EQ(dialog.DefaultExtension, "txt");
    EXPECT_EQ(dialog.Flags, OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_PATHMUSTEXIST);
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(CurrentProject->ProjectFile, Padded(file.string()));
    EXPECT_EQ(CurrentProject->ProjectDirectory, Padded((Dir() / "studies").string()));
    EXPECT_EQ(Tree(), "Bay Study{Bay{Executable,Bathymetry,Run_1{Run_2},Run_3},Empty{Executable,Bathymetry}}");
    auto* tree = ControlStateOf<TreeViewState>(TreeView);
    const TreeNode* root = tree->Find(CurrentProject->RootItem);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->State & TVIS_EXPANDED);
    SimulationRecord* bay = CurrentProject->FirstSimulation;
    const TreeNode* simulation = tree->Find(bay->TreeItem);
    EXPECT_FALSE(simulation->State & TVIS_EXPANDED);
    EXPECT_EQ(simulation->Param, NODE_SIMULATION);
    EXPECT_EQ(tree->Find(bay->BathymetryItem)->Param, NODE_BATHYMETRY);
    EXPECT_EQ(tree->Find(bay->ExecutableItem)->Param, NODE_EXECUTABLE);
    const TreeNode* run = tree->Find(bay->FirstRun->FirstChild->TreeItem);
    EXPECT_EQ(run->Param, NODE_RUN);
    EXPECT_EQ(run->Image, 7);
    EXPECT_EQ(run->SelectedImage, 6);
    EXPECT_EQ(ImageListOf(tree->NormalImages)->Count, 9);
    EXPECT_TRUE(MessageBoxesShown().empty());
    EXPECT_FALSE(fs::exists(Dir() / "studies" / "Bay.old"));

    // A cancelled file dialog changes nothing (from the child menu, the save
    // prompt comes first): the project stays open.
    ProjectRecord* open = CurrentProject;
    CurrentProject->PROJECT_NAME = Padded("Changed in memory");
    user.AnswerMessageBox(IDNO, SavePromptText, "Save Project");
    user.AnswerFileDialog(std::nullopt);
    user.ChooseMenu(MainWindow, CMD_OPEN);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(CurrentProject, open);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_EQ(CurrentDirectory(), (Dir() / "studies").string());
}

TEST_F(ProjectCommandsOpen, BinaryProjectIsConvertedAndKeptUnderTheBackupName) {
    fs::path file = WriteLegacyProject("old.d");
    const std::string bytes = ReadFile(file);
    const std::string backup = (Dir() / "old.d" / "Bay.old").string();
    Open(file, [&] {
        user.AnswerMessageBox(IDOK, "A new Project file has been created. The old one is stored as " + backup,
                              "Information");
    });
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_TRUE(ProjectOpen);
    EXPECT_EQ(Tree(), "Old Bay{Simulation_1{Executable,Bathymetry,Old run 1}}");
    EXPECT_EQ(ReadFile(backup), bytes);
    EXPECT_EQ(ReadLines(file)[0], "PROJECT_VERSION         : 1");
    ProjectHolder reread;
    reread->ProjectFile = Padded(file.string());
    ASSERT_EQ(ReadProjectFile(nullptr, *reread), ProjectFileRead);
    EXPECT_EQ(reread->FirstSimulation->FirstRun->Slots[SOIL].DataFile, Padded("Soil_1.dat"));
    EXPECT_EQ(reread->FirstSimulation->FirstRun->Slots[TURBINE].TransientFile, Padded("TransientTurbine_1.hdf"));

    // Opened again it is a keyword file: no copy, no rewrite, no message.
    CloseWithoutSaving();
    const std::string converted = ReadFile(file);
    fs::remove(backup);
    std::size_t boxes = MessageBoxesShown().size();
    Open(file);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_EQ(MessageBoxesShown().size(), boxes);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(ReadFile(file), converted);
}

TEST_F(ProjectCommandsOpen, AnExistingBackupStopsTheConversionWithAMessage) {
    fs::path file = WriteLegacyProject("old");
    const std::string bytes = ReadFile(file);
    WriteFile(Dir() / "old" / "Bay.old", "an earlier backup");
    Open(file, [&] {
        user.AnswerMessageBox(IDOK,
                              "Cant create the backup file " + (Dir() / "old" / "Bay.old").string() +
                                  ". The Project file was not converted",
                              "Error");
    });
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_TRUE(ProjectOpen);  // open as read
    EXPECT_EQ(CurrentProject->PROJECT_NAME, Padded("Old Bay"));
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(ReadFile(Dir() / "old" / "Bay.old"), "an earlier backup");
}

TEST_F(ProjectCommandsOpen, RefusedOrUnreadableFilesLeaveNoProjectHeld) {
    WriteFile(Dir() / "Corrupt.tdp", "PROJECT_VERSION : 1\n" + KeywordSimulationBlock(2, KeywordRunBlock(2, 1)));
    Open(Dir() / "Corrupt.tdp", [&] {
        user.AnswerMessageBox(IDOK,
                              "Cant open Project File. File is corrupt\nThe run block that begins on line 9 cannot be "
                              "read: its father (FATHER_RUN_ID 1) is no run before it in the simulation",
                              "Error");
    });
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_FALSE(ProjectOpen);
    EXPECT_EQ(TreeView, nullptr);
    // A missing file: each reader says so in turn.
    Open(Dir() / "Missing.tdp", [&] {
        user.AnswerMessageBox(IDOK, "Cant open Project File. Please Verify the Path", "Error");
        user.AnswerMessageBox(IDOK, "Cant open Project File. Please Verify the Path", "Error");
    });
    // A short binary file.
    WriteFile(Dir() / "Short.tdp", std::string(100, 'x'));
    Open(Dir() / "Short.tdp", [&] {
        user.AnswerMessageBox(IDOK,
                              "Cant open Project File. File is corrupt\nThe file ends within its header (100 bytes, "
                              "in the older binary layout)",
                              "Error");
    });
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_EQ(GetMenu(MainWindow), FrameMenu);
    // A stop while reading (a value longer than its field) is shown and
    // leaves no project either.
    WriteFile(Dir() / "Long.tdp", "PROJECT_VERSION : 1\nPROJECT_NAME : " + std::string(300, 'n') + "\n");
    Open(Dir() / "Long.tdp", [&] { user.AnswerMessageBox(IDOK, std::nullopt, "Error"); });
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_FALSE(ProjectOpen);
    // Nothing is left beside the refused files: no lock file, no file of the takers of locks.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(Dir())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".lock") || name == "tidra_model.taking") left.insert(name);
    }
    EXPECT_EQ(left, std::set<std::string>{});
}

// A file that lacks a key its simulation or run needs, and a corrupt or
// missing one, is refused with what is wrong; the project that was open stays
// as it was: its record, tree, list, folder and the window's title.
TEST_F(ProjectCommandsOpen, ARefusedFileLeavesTheOpenProjectAsItWas) {
    const fs::path good = WriteKeywordProject("studies");
    const std::vector<std::string> lines = SplitLines(ReadFile(good));
    // The file without the first line of key after the line starting with
    // after; the message names the key and the line of its block.
    struct Damaged {
        std::string Name;
        std::string Text;
        std::string Message;
    };
    const auto without = [&](const std::string& key, const std::string& after = "") -> Damaged {
        std::string text, block, droppedBlock;
        int blockLine = 0, droppedBlockLine = 0;
        bool dropped = false, seen = after.empty();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line == "<BeginSimulation>" || line == "<BeginRun>") {
                blockLine = static_cast<int>(i) + 1;
                block = line == "<BeginRun>" ? "run" : "simulation";
            }
            if (!seen && line.rfind(after, 0) == 0) seen = true;
            if (seen && !dropped && line.rfind(key + " ", 0) == 0) {
                dropped = true;
                droppedBlock = block;
                droppedBlockLine = blockLine;
                text += "\n";  // the line numbers stay those of the good file
                continue;
            }
            text += line + "\n";
        }
        EXPECT_TRUE(dropped) << key;
        return {"no " + key, text,
                std::string(CorruptFileText) + "\nThe " + droppedBlock + " block that begins on line " +
                    std::to_string(droppedBlockLine) + " holds no value for " + key};
    };
    const std::string whole = ReadFile(good);
    // The line of the n-th line that is the marker (from 1), in the good file.
    const auto lineOf = [&](const std::string& marker, int n) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == marker && n-- == 0) return static_cast<int>(i) + 1;
        return 0;
    };
    const std::string nest = std::string(CorruptFileText) + "\nThe blocks do not nest as the project file writes them: ";
    std::vector<Damaged> damaged = {
        without("SIMULATION_NAME"), without("NUMBER_OF_RUNS"), without("BATHYMETRY"), without("TIDAL_FILE"),
        without("EXEC_FILE"), without("POINT_BOXES"),
        // The second simulation's name, and keys of the second run.
        without("SIMULATION_NAME", "SIMULATION_NAME         : Empty"),
        without("RUN_ID", "RUN_NAME                : Run_1"), without("FATHER_RUN_ID", "RUN_NAME                : Run_1"),
        without("DATA_MODEL", "RUN_NAME                : Run_1"), without("DATA_HYDRODYNAMICFILE"),
        without("FINAL_HYDRODYNAMIC"), without("TRANS_LAGRANGIAN"),
        {"truncated in a run", whole.substr(0, whole.find("<EndRun>")),
         nest + "the file ends inside the run block of line " + std::to_string(lineOf("<BeginRun>", 0))},
        {"a run without its end", whole.substr(0, whole.find("<EndRun>")) + whole.substr(whole.find("<BeginRun>", whole.find("<EndRun>"))),
         nest + "line " + std::to_string(lineOf("<EndRun>", 0)) +
             ", <BeginRun>: the run block of line " + std::to_string(lineOf("<BeginRun>", 0)) +
             " has no <EndRun> before it"},
        {"a binary file cut short", LegacyHeader("Old Bay", "Old.bat").substr(0, 600),
         std::string(CorruptFileText) + "\nThe file ends within its header (600 bytes, in the older binary layout)"},
    };
    // Opening the good file from another folder leaves that folder current.
    fs::create_directories("elsewhere");
    for (Damaged& d : damaged) {
        SCOPED_TRACE(d.Name);
        Open(good);
        ASSERT_TRUE(ProjectOpen);
        CurrentProject->PROJECT_NAME = Padded("Changed in memory");
        const Shown was = SelectFirstRunAndKeep();
        ASSERT_EQ(was.File, Padded(good.string()));
        WriteFile(Dir() / "elsewhere" / "Damaged.tdp", d.Text);
        OpenFromMenu(Dir() / "elsewhere" / "Damaged.tdp", [&] {
            user.AnswerMessageBox(IDOK, d.Message, "Error");
        });
        ExpectAsItWas(was, Dir() / "studies");
        EXPECT_EQ(CurrentProject->PROJECT_NAME, Padded("Changed in memory"));
        EXPECT_EQ(ReadFile(Dir() / "elsewhere" / "Damaged.tdp"), d.Text);
        EXPECT_FALSE(fs::exists(Dir() / "elsewhere" / "Damaged.old"));
        CloseWithoutSaving();
    }
    // A file that is not there: each reader says so, and the project stays.
    Open(good);
    ProjectRecord* open = CurrentProject;
    OpenFromMenu(Dir() / "elsewhere" / "Missing.tdp", [&] {
        user.AnswerMessageBox(IDOK, OpenFailureText, "Error");
        user.AnswerMessageBox(IDOK, OpenFailureText, "Error");
    });
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(CurrentProject, open);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_EQ(CurrentDirectory(), (Dir() / "studies").string());
    // A file that is read replaces the open project.
    WriteFile(Dir() / "elsewhere" / "Other.tdp", "PROJECT_VERSION : 1\nPROJECT_NAME : Other\n");
    OpenFromMenu(Dir() / "elsewhere" / "Other.tdp");
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(CurrentProject->PROJECT_NAME, Padded("Other"));
    EXPECT_EQ(Tree(), "Other");
    EXPECT_EQ(CurrentDirectory(), (Dir() / "elsewhere").string());
}

// ---------------------------------------------------------------------------
TEST_F(ProjectCommandsClose, SavePromptAnswers) {
    fs::path file = WriteKeywordProject("studies");
    Open(file);
    ASSERT_TRUE(ProjectOpen);
    CurrentProject->PROJECT_NAME = Padded("Renamed");
    // Cancel: nothing changes.
    user.AnswerMessageBox(IDCANCEL, SavePromptText, "Save Project");
    user.PressToolbarButton(Toolbar, CMD_CLOSE);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_NE(TreeView, nullptr);
    EXPECT_EQ(MessageBoxesShown().back().Type, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(MessageBoxesShown().back().Owner, MainWindow);
    // Yes with a file that cannot be written: said, and the project stays open.
    CurrentProject->ProjectFile = Padded("missing/Bay.tdp");
    user.AnswerMessageBox(IDYES, SavePromptText, "Save Project");
    user.AnswerMessageBox(IDOK, MissingFolderSaveFailure(), "Error");
    user.PressToolbarButton(Toolbar, CMD_CLOSE);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_NE(CurrentProject, nullptr);
    // Yes: written, then closed.
    CurrentProject->ProjectFile = Padded(file.string());
    user.AnswerMessageBox(IDYES, SavePromptText, "Save Project");
    user.PressToolbarButton(Toolbar, CMD_CLOSE);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_FALSE(ProjectOpen);
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_EQ(SelectedItemType, -1);
    EXPECT_EQ(ReadLines(file)[1], "PROJECT_NAME            : Renamed");
    EXPECT_FALSE(Enabled(CMD_CLOSE));
}

TEST_F(ProjectCommandsClose, SaveWritesTheProjectFileAndTheModeSurvivesClose) {
    fs::path file = WriteKeywordProject("studies");
    Open(file);
    CurrentProject->FirstSimulation->NextSimulation->BATHYMETRY = Padded("New.dat");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    EXPECT_NE(ReadFile(file).find("BATHYMETRY              : New.dat"), std::string::npos);
    // The Project menu's Save does the same.
    CurrentProject->FirstSimulation->NextSimulation->BATHYMETRY = Padded("Newer.dat");
    user.ChooseMenu(MainWindow, CMD_MENU_SAVE);
    EXPECT_NE(ReadFile(file).find("BATHYMETRY              : Newer.dat"), std::string::npos);
    EXPECT_TRUE(MessageBoxesShown().empty());
    user.PressToolbarButton(Toolbar, CMD_POST_PROCESSOR);
    CloseWithoutSaving();
    EXPECT_TRUE(PostProcessingMode);
    Open(file);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_TRUE(PostProcessingMode);
}

// ---------------------------------------------------------------------------
TEST_F(ProjectCommandsExit, WithoutAProjectEndsAtOnce) {
    user.ChooseMenu(MainWindow, CMD_EXIT);
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_TRUE(MessageBoxesShown().empty());
}

TEST_F(ProjectCommandsExit, CancelKeepsTheProgramRunningAndYesSavesFirst) {
    fs::path file = WriteKeywordProject("studies");
    Open(file);
    CurrentProject->PROJECT_NAME = Padded("At Exit");
    user.AnswerMessageBox(IDCANCEL, SavePromptText, "Save Project");
    user.ChooseMenu(MainWindow, CMD_EXIT);
    EXPECT_TRUE(IsWindow(MainWindow));
    EXPECT_TRUE(ProjectOpen);
    // A failed save keeps the program running.
    CurrentProject->ProjectFile = Padded("missing/Bay.tdp");
    user.AnswerMessageBox(IDYES, SavePromptText, "Save Project");
    user.AnswerMessageBox(IDOK, MissingFolderSaveFailure(), "Error");
    user.ChooseMenu(MainWindow, CMD_EXIT);
    EXPECT_TRUE(IsWindow(MainWindow));
    CurrentProject->ProjectFile = Padded(file.string());
    user.AnswerMessageBox(IDYES, SavePromptText, "Save Project");
    user.ChooseMenu(MainWindow, CMD_EXIT);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_EQ(ReadLines(file)[1], "PROJECT_NAME            : At Exit");
}

TEST_F(ProjectCommandsExit, TheCloseRequestAsksTheSamePromptUnlessExitAsked) {
    EXPECT_TRUE(ConfirmCloseRequest(MainWindow));  // no project: no prompt
    Open(WriteKeywordProject("studies"));
    CurrentProject->PROJECT_NAME = Padded("Changed in memory");
    user.AnswerMessageBox(IDCANCEL, SavePromptText, "Save Project");
    EXPECT_FALSE(ConfirmCloseRequest(MainWindow));
    user.AnswerMessageBox(IDNO, SavePromptText, "Save Project");
    EXPECT_TRUE(ConfirmCloseRequest(MainWindow));
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(ProjectCommandsExit, TheMainWindowsCloseBoxAsksTheSavePrompt) {
    Open(WriteKeywordProject("studies"));
    CurrentProject->PROJECT_NAME = Padded("Changed in memory");
    user.AnswerMessageBox(IDCANCEL, SavePromptText, "Save Project");
    SendMessage(MainWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(MainWindow));
    user.AnswerMessageBox(IDNO, SavePromptText, "Save Project");
    SendMessage(MainWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(ProjectCommandsExit, ExitsOwnCloseRequestDoesNotAskAgain) {
    // A window whose close request asks as the main window's does.
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CLOSE) {
            if (ConfirmCloseRequest(w)) DestroyWindow(w);
            return 0;
        }
        return DefWindowProc(w, m, wp, lp);
    };
    wc.lpszClassName = "AskingWindow";
    RegisterClass(&wc);
    HWND window = CreateWindowEx(0, "AskingWindow", "Main", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, 0);
    Open(WriteKeywordProject("studies"));
    CurrentProject->PROJECT_NAME = Padded("Changed in memory");
    user.AnswerMessageBox(IDNO, SavePromptText, "Save Project");
    ExitProgram(window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(user.Pending().empty());
    // The close box alone asks once; Cancel keeps the window.
    window = CreateWindowEx(0, "AskingWindow", "Main", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, 0);
    user.AnswerMessageBox(IDCANCEL, SavePromptText, "Save Project");
    SendMessage(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(user.Pending().empty());
}

// ---------------------------------------------------------------------------
// The project file is the program's own while it has it open.
using ProjectCommandsOwnFile = ProjectCommandsTest;

// Save, then Exit: nothing is asked; a project just opened and closed asks
// nothing either; a change asks.
TEST_F(ProjectCommandsOwnFile, TheSavePromptAsksOnlyWhatIsNotSaved) {
    const fs::path file = WriteKeywordProject("studies");
    Open(file);
    user.PressToolbarButton(Toolbar, CMD_CLOSE);  // as read: no prompt
    EXPECT_FALSE(ProjectOpen);
    Open(file);
    CurrentProject->PROJECT_NAME = Padded("Renamed");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    EXPECT_EQ(ReadLines(file)[1], "PROJECT_NAME            : Renamed");
    user.ChooseMenu(MainWindow, CMD_EXIT);
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_TRUE(MessageBoxesShown().empty());
}

// A second program is refused the project that one has open, and told which
// process has it; once the first has closed it, it opens.
TEST_F(ProjectCommandsOwnFile, ASecondProgramIsRefusedTheOpenProject) {
    const fs::path file = WriteKeywordProject("studies");
    {
        // The other program's hold, as it takes it (an open-file lock: it
        // excludes this program's as another process's would).
        const platform::RunLockAttempt other =
            platform::TakeFolderLock((Dir() / "studies").string(), ProjectLockFileName(file.string()));
        ASSERT_TRUE(other.Lock.Held()) << other.Failure;
        Open(file, [&] {
            user.AnswerMessageBox(IDOK,
                                  BoxText("The project file " + file.string() + " is open in another program (process " +
                                          std::to_string(::getpid()) +
                                          ").\nIt is not opened here: a save in one program would undo what the other "
                                          "did (a run deleted there would come back).\nClose the project there first."),
                                  "Error");
        });
        EXPECT_TRUE(user.Pending().empty());
        EXPECT_FALSE(ProjectOpen);
        EXPECT_EQ(CurrentProject, nullptr);
        // Nor is it written over by a project of this program made meanwhile.
        const std::string bytes = ReadFile(file);
        ProjectHolder made;
        made->PROJECT_NAME = Padded("Made here");
        made->BATCH_FILE = Padded("Tidra.bat");
        made->ProjectDirectory = Padded((Dir() / "studies").string());
        made->ProjectFile = Padded("Bay.tdp");
        user.AnswerMessageBox(IDOK,
                              BoxText("The project file " + file.string() + " is open in another program (process " +
                                      std::to_string(::getpid()) +
                                      ").\nIt is not saved: a save in one program would undo what the other did (a "
                                      "run deleted there would come back).\nClose the project there first."),
                              "Error");
        EXPECT_FALSE(WriteProjectFile(nullptr, *made));
        EXPECT_TRUE(user.Pending().empty());
        EXPECT_EQ(ReadFile(file), bytes);
    }
    Open(file);
    ASSERT_TRUE(ProjectOpen);
    // Held while open, by this process; let go at close.
    EXPECT_EQ(platform::FolderLockHolder((Dir() / "studies").string(), "Bay.tdp.lock"), ::getpid());
    // Opened again over itself, the hold passes to the project read.
    OpenFromMenu(file);
    ASSERT_TRUE(ProjectOpen);
    EXPECT_EQ(platform::FolderLockHolder((Dir() / "studies").string(), "Bay.tdp.lock"), ::getpid());
    user.PressToolbarButton(Toolbar, CMD_CLOSE);
    EXPECT_FALSE(ProjectOpen);
    EXPECT_EQ(platform::FolderLockHolder((Dir() / "studies").string(), "Bay.tdp.lock"), std::nullopt);
    EXPECT_TRUE(user.Pending().empty());
}

// A project file that another program changed or removed since it was read
// is written over only when the user says so.
TEST_F(ProjectCommandsOwnFile, SaveAsksBeforeItWritesOverAChangedFile) {
    const fs::path file = WriteKeywordProject("studies");
    Open(file);
    CurrentProject->PROJECT_NAME = Padded("Mine");
    const std::string theirs = ReadFile(file) + "\n";
    WriteFile(file, theirs);
    const std::string changed = file.string() +
                                " is not saved yet.\nIt was changed by another program since this program read it."
                                "\n\nOverwrite it with the project of this program?";
    user.AnswerMessageBox(IDCANCEL, changed, "Save Project");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    EXPECT_EQ(ReadFile(file), theirs);
    // Exit's prompt: Yes, then Cancel to the question, keeps the program.
    user.AnswerMessageBox(IDYES, SavePromptText, "Save Project");
    user.AnswerMessageBox(IDCANCEL, changed, "Save Project");
    user.ChooseMenu(MainWindow, CMD_EXIT);
    EXPECT_TRUE(IsWindow(MainWindow));
    EXPECT_EQ(ReadFile(file), theirs);
    user.AnswerMessageBox(IDOK, changed, "Save Project");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    EXPECT_EQ(ReadLines(file)[1], "PROJECT_NAME            : Mine");
    // Written by this program, it is the program's again: no question.
    CurrentProject->PROJECT_NAME = Padded("Mine again");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    EXPECT_EQ(ReadLines(file)[1], "PROJECT_NAME            : Mine again");
    // Removed meanwhile.
    fs::remove(file);
    user.AnswerMessageBox(IDCANCEL,
                          file.string() + " is not saved yet.\nIt was removed by another program since this program "
                                          "read it.\n\nMake it again with the project of this program?",
                          "Save Project");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(user.Pending().empty());
}

inline namespace TIDRA_FILE_ID {
// The holder of a project file's hold; none when it is not held.
std::optional<long> HolderOf(const fs::path& file) {
    return platform::FolderLockHolder(file.parent_path().string(), ProjectLockFileName(file.string()));
}
}  // namespace

// The Project File set to another folder in Properties and saved: the new
// place is held before it is written and the old one stays held while the
// project is open, so that a second program opens neither (it would work on
// the same simulations); the file written there names the folder of the
// simulations and finds them when it is opened, or says which it cannot find
// and why.
TEST_F(ProjectCommandsOwnFile, AProjectFileSetElsewhereHoldsBothAndFindsItsSimulations) {
    const fs::path file = WriteKeywordProject("studies");
    fs::create_directories(Dir() / "elsewhere");
    const fs::path moved = Dir() / "elsewhere" / "Bay copy.tdp";
    Open(file);
    user.SelectTreeItem(TreeView, CurrentProject->RootItem);
    user.ChoosePopupItem(CMD_PROPERTIES);
    user.OnDialog("Project", [&](HWND dialog) {
        user.Type(dialog, IDC_PROJECT_FILE, moved.string());
        user.Click(dialog, IDC_DIALOG_OK);
    });
    user.RightClick(TreeView);
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    EXPECT_TRUE(MessageBoxesShown().empty());
    ASSERT_TRUE(fs::exists(moved));
    EXPECT_EQ(ReadLines(moved)[3], "PROJECT_DIRECTORY       : ..\\studies");
    for (const fs::path& f : {file, moved}) {
        EXPECT_EQ(HolderOf(f), ::getpid()) << f;
        // A second program's hold, as it takes it, is refused.
        EXPECT_TRUE(platform::TakeFolderLock(f.parent_path().string(), ProjectLockFileName(f.string())).HeldByOther)
            << f;
    }
    // Set back, the first file is the project's again, as this program last
    // saw it: written without a question, and without the other folder's name.
    CurrentProject->ProjectFile = Padded("Bay.tdp");
    CurrentProject->PROJECT_NAME = Padded("Back home");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    EXPECT_TRUE(MessageBoxesShown().empty());
    EXPECT_EQ(ReadLines(file)[1], "PROJECT_NAME            : Back home");
    EXPECT_EQ(ReadLines(file)[3], "<BeginSimulation>");
    EXPECT_EQ(HolderOf(moved), ::getpid());
    user.PressToolbarButton(Toolbar, CMD_CLOSE);
    for (const fs::path& f : {file, moved}) EXPECT_EQ(HolderOf(f), std::nullopt) << f;

    // Opened, the file saved elsewhere finds the simulations where they are.
    Open(moved);
    ASSERT_TRUE(ProjectOpen);
    EXPECT_EQ(tidra::TrimRight(CurrentProject->ProjectDirectory), (Dir() / "studies").string());
    EXPECT_EQ(CurrentDirectory(), (Dir() / "studies").string());
    EXPECT_TRUE(MessageBoxesShown().empty());
    user.PressToolbarButton(Toolbar, CMD_CLOSE);

    // Their folder gone (moved away), it says which it cannot find and why.
    fs::rename(Dir() / "studies", Dir() / "away");
    Open(moved, [&] { user.AnswerMessageBox(IDOK, std::nullopt, "Warning"); });
    ASSERT_TRUE(ProjectOpen);
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_FALSE(MessageBoxesShown().empty());
    EXPECT_EQ(UnwrappedBoxText(MessageBoxesShown().back().Text),
              "The folders of these simulations are not in the project directory " + (Dir() / "elsewhere").string() +
                  ": Bay, Empty. The project file names the project directory " + (Dir() / "studies").string() +
                  " (PROJECT_DIRECTORY), which is not there, so they were looked for beside the project file. Their "
                  "files show as ? until their folders are there.");
    EXPECT_EQ(tidra::TrimRight(CurrentProject->ProjectDirectory), (Dir() / "elsewhere").string());
}

// Holds of a project saved in two places pass, all of them, to the project
// opened over it from either file: the other stays held.
TEST_F(ProjectCommandsOwnFile, OpenedOverItselfAProjectSavedInTwoPlacesKeepsBothHeld) {
    const fs::path file = WriteKeywordProject("studies");
    const fs::path moved = Dir() / "studies" / "Copy.tdp";
    Open(file);
    CurrentProject->ProjectFile = Padded("Copy.tdp");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    for (const fs::path& opened : {file, moved, file}) {
        OpenFromMenu(opened);
        ASSERT_TRUE(ProjectOpen);
        EXPECT_EQ(FullPathName(tidra::Trim(CurrentProject->ProjectFile)), opened.string());
        for (const fs::path& f : {file, moved}) EXPECT_EQ(HolderOf(f), ::getpid()) << opened << ": " << f;
    }
    EXPECT_TRUE(MessageBoxesShown().empty());
    user.PressToolbarButton(Toolbar, CMD_CLOSE);
    for (const fs::path& f : {file, moved}) EXPECT_EQ(HolderOf(f), std::nullopt) << f;
}

// A hold that cannot be taken is said once, when the project opens, with its
// reason; a save neither says it again nor tries again.
TEST_F(ProjectCommandsOwnFile, AHoldThatCannotBeTakenIsSaidOnceAtOpen) {
    const fs::path file = WriteKeywordProject("studies");
    platform::SetLockAnswers(platform::LockAnswers::None);
    tidra::ScopeExit answers([] { platform::SetLockAnswers(platform::LockAnswers::System); });
    Open(file, [&] { user.AnswerMessageBox(IDOK, std::nullopt, "Warning"); });
    ASSERT_TRUE(ProjectOpen);
    ASSERT_EQ(MessageBoxesShown().size(), 1u);
    EXPECT_EQ(UnwrappedBoxText(MessageBoxesShown().back().Text),
              "The project file " + file.string() + " is open here without its hold: the folder " +
                  (Dir() / "studies").string() +
                  " gives no locks: No locks available. Nothing keeps another program from opening it as well, and "
                  "a save in one program would undo what the other did (a run deleted there would come back).");
    platform::SetLockAnswers(platform::LockAnswers::System);
    for (const char* name : {"One", "Two"}) {
        CurrentProject->PROJECT_NAME = Padded(name);
        user.PressToolbarButton(Toolbar, CMD_SAVE);
        EXPECT_EQ(ReadLines(file)[1], std::string("PROJECT_NAME            : ") + name);
    }
    EXPECT_EQ(MessageBoxesShown().size(), 1u);
    EXPECT_EQ(HolderOf(file), std::nullopt);  // not tried again
    EXPECT_TRUE(user.Pending().empty());
}

// A project in a folder this program cannot write in says so when it opens,
// with the hold it cannot take there; its save says why it fails.
TEST_F(ProjectCommandsOwnFile, AProjectInAReadOnlyFolderSaysSoAtOpenAndWhyItsSaveFails) {
    const fs::path file = WriteKeywordProject("studies");
    const std::string bytes = ReadFile(file);
    ReadOnlyFolder readOnly(Dir() / "studies");
    if (!readOnly.Mounted()) GTEST_SKIP() << "making a folder read-only for root takes a mount";
    const std::string taking = (Dir() / "studies" / "tidra_model.taking").string();
    // The program's logs, which the readers write, in a folder of their own, as the program has them.
    fs::create_directories(Dir() / "logs");
    ModuleEnterData::SetLogFolder((Dir() / "logs").string());
    tidra::ScopeExit logs([] { ModuleEnterData::SetLogFolder(""); });
    Open(file, [&] { user.AnswerMessageBox(IDOK, std::nullopt, "Warning"); });
    ASSERT_TRUE(ProjectOpen);
    ASSERT_EQ(MessageBoxesShown().size(), 1u);
    EXPECT_EQ(UnwrappedBoxText(MessageBoxesShown().back().Text),
              "The project file " + file.string() +
                  " is in a folder this program cannot write in: Read-only file system. The project can be looked at "
                  "here, but it cannot be saved there. It is open without its hold (the file " + taking +
                  ", which the takers of the lock lock in turn, cannot be opened for writing: Read-only file system): "
                  "nothing keeps another program from opening it as well.");
    CurrentProject->PROJECT_NAME = Padded("Changed");
    user.AnswerMessageBox(IDOK, std::nullopt, "Error");
    user.PressToolbarButton(Toolbar, CMD_SAVE);
    ASSERT_EQ(MessageBoxesShown().size(), 2u);
    EXPECT_EQ(UnwrappedBoxText(MessageBoxesShown().back().Text),
              "Cant save Project File. Please Verify the Path Cannot write " + file.string() +
                  ": Read-only file system. The project file there is as it was.");
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_TRUE(user.Pending().empty());
}

// Delete under the scripted user: the confirmation, the runs' files, the
// records and the tree relinked, the project file saved; Close deletes nothing.
#include "TreeNotifyFixture.h"

#include "app/DeleteCommands.h"
#include "app/ProjectCommands.h"
#include "app/ProjectFile.h"

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

class DeleteRunsTest : public ProjectViewsTest {
protected:
    void SetUp() override {
        ProjectViewsTest::SetUp();
        for (SimulationRecord* s : {bay, gulf})
            for (int id : {1, 2, 3, 4}) {
                RunRecord* run = nullptr;
                if (FindRunById(s->FirstRun, run, id))
                    for (const auto& file : FilesOf(*s, *run)) WriteFile(file, "x");
            }
        for (const char* model : {"Bay/data/Model_1.dat", "Bay/data/Model_2.dat", "Bay/data/Model_3.dat"})
            WriteModelFile(model, "1000000000000000");
    }
    // The files of a run, as paths from the project directory: its 38 files
    // and the turbulence closure's three.
    static std::vector<std::string> FilesOf(const SimulationRecord& s, const RunRecord& run) {
        const std::string name = tidra::TrimRight(s.SIMULATION_NAME);
        std::vector<std::string> files;
        for (const auto& slot : run.Slots) files.push_back(name + "/data/" + tidra::Trim(slot.DataFile));
        for (const auto& slot : run.Slots)
            if (!tidra::Trim(slot.TransientFile).empty())
                files.push_back(name + "/res/" + tidra::Trim(slot.TransientFile));
        for (const auto& file : run.FinalFiles) files.push_back(name + "/res/" + tidra::Trim(file));
        files.push_back(name + "/data/" + ClosureParameterFile(run));
        files.push_back(name + "/res/" + TurbulenceResultFile(run));
        files.push_back(name + "/res/" + FinalTurbulenceFile(run));
        return files;
    }
    std::vector<std::string> Existing(const SimulationRecord& s, int id) {
        RunRecord* run = nullptr;
        EXPECT_TRUE(FindRunById(s.FirstRun, run, id));
        return FilesOf(s, *run);
    }
    void Answer(int button) {
        user.OnDialog("Delete Files", [this, button](HWND dialog) { user.Click(dialog, button); });
    }
    // The run trees of the saved project file, one per simulation.
    static std::vector<std::string> SavedShapes() {
        ProjectHolder saved;
        saved->ProjectFile = Padded("Bay.tdp");
        EXPECT_EQ(ReadProjectFile(nullptr, *saved), ProjectFileRead);
        std::vector<std::string> shapes;
        for (SimulationRecord* s = saved->FirstSimulation; s; s = s->NextSimulation)
            shapes.push_back(tidra::TrimRight(s->SIMULATION_NAME) + ":" + TreeShape(s->FirstRun));
        return shapes;
    }
};

using DeleteRunsCommand = DeleteRunsTest;

std::vector<std::string> ChildTexts(HTREEITEM item) {
    auto* tree = ControlStateOf<TreeViewState>(TreeView);
    std::vector<std::string> texts;
    for (HTREEITEM child : tree->Find(item)->Children) texts.push_back(tree->Find(child)->Text);
    return texts;
}

bool AllExist(const std::vector<std::string>& files, bool exist) {
    for (const auto& f : files)
        if (fs::exists(f) != exist) return false;
    return true;
}

TEST_F(DeleteRunsCommand, RunWithItsSubRunsGoesWithExactlyTheirFilesAndTheProjectIsSaved) {
    const auto run1 = Existing(*bay, 1), run2 = Existing(*bay, 2), run3 = Existing(*bay, 3), run4 = Existing(*gulf, 4);
    Select("Run_1");
    Answer(IDOK);
    user.PressToolbarButton(Toolbar, CMD_DELETE);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_TRUE(AllExist(run1, false));
    EXPECT_TRUE(AllExist(run2, false));
    EXPECT_TRUE(AllExist(run3, true));
    EXPECT_TRUE(AllExist(run4, true));
    EXPECT_EQ(TreeShape(bay->FirstRun), "3");
    EXPECT_EQ(bay->FirstRun->PreviousSibling, nullptr);
    EXPECT_EQ(bay->NUMBER_OF_RUNS, 3);
    EXPECT_EQ(ChildTexts(bay->TreeItem), (std::vector<std::string>{"Executable", "Bathymetry", "Run_3"}));
    // The tree moved the selection to the next run and the list followed it.
    EXPECT_EQ(SelectedTreeItem, bay->FirstRun->TreeItem);
    EXPECT_EQ(SelectedItemType, NODE_RUN);
    EXPECT_EQ(Rows().at(0).DataFile, "Bay\\data\\Model_3.dat");
    EXPECT_EQ(SavedShapes(), (std::vector<std::string>{"Bay:3", "Gulf:4"}));
}

TEST_F(DeleteRunsCommand, FirstSubRunLeavesItsFatherWithNone) {
    Select("Run_2");
    Answer(IDOK);
    DeleteCommand(MainWindow);
    EXPECT_EQ(TreeShape(bay->FirstRun), "1,3");
    EXPECT_EQ(bay->FirstRun->FirstChild, nullptr);
    EXPECT_EQ(SelectedTreeItem, bay->FirstRun->TreeItem);  // the parent, having no sibling
    EXPECT_TRUE(AllExist(Existing(*bay, 1), true));
}

TEST_F(DeleteRunsCommand, SimulationGoesWithAllItsRunsButKeepsItsDirectory) {
    const auto run4 = Existing(*gulf, 4);
    const auto bayFiles = [&] {
        std::vector<std::string> all;
        for (int id : {1, 2, 3}) {
            auto f = Existing(*bay, id);
            all.insert(all.end(), f.begin(), f.end());
        }
        return all;
    }();
    Select("Bay");
    Answer(IDOK);
    DeleteCommand(MainWindow);
    EXPECT_TRUE(AllExist(bayFiles, false));
    EXPECT_TRUE(AllExist(run4, true));
    EXPECT_TRUE(fs::is_directory("Bay/data"));
    EXPECT_EQ(CurrentProject->FirstSimulation, gulf);
    EXPECT_EQ(CurrentProject->SimulationCount, 2);
    EXPECT_EQ(ChildTexts(CurrentProject->RootItem), std::vector<std::string>{"Gulf"});
    EXPECT_EQ(SavedShapes(), std::vector<std::string>{"Gulf:4"});
    bay = nullptr;
}

TEST_F(DeleteRunsCommand, CancelEscapeAndTheCloseBoxDeleteAndSaveNothing) {
    Select("Run_3");
    const auto run3 = Existing(*bay, 3);
    Answer(IDCANCEL);
    DeleteCommand(MainWindow);
    user.OnDialog("Delete Files", [&](HWND dialog) { user.PressKey(dialog, VK_ESCAPE); });
    DeleteCommand(MainWindow);
    user.OnDialog("Delete Files", [&](HWND dialog) { user.PressKey(dialog, VK_RETURN); });
    DeleteCommand(MainWindow);
    user.OnDialog("Delete Files", [&](HWND dialog) { user.CloseWindow(dialog); });
    DeleteCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_TRUE(AllExist(run3, true));
    EXPECT_EQ(TreeShape(bay->FirstRun), "1{2},3");
    EXPECT_FALSE(fs::exists("Bay.tdp"));
}

TEST_F(DeleteRunsCommand, OkOnAnotherNodeDeletesNothingButSaves) {
    user.SelectTreeItem(TreeView, bay->BathymetryItem);
    Answer(IDOK);
    DeleteCommand(MainWindow);
    EXPECT_EQ(SavedShapes(), (std::vector<std::string>{"Bay:1{2},3", "Gulf:4"}));
    EXPECT_TRUE(AllExist(Existing(*bay, 1), true));
}

TEST_F(DeleteRunsCommand, CloseFreesEverythingAndDeletesNoFile) {
    std::vector<std::string> all;
    for (auto [s, id] : std::vector<std::pair<SimulationRecord*, int>>{{bay, 1}, {bay, 2}, {bay, 3}, {gulf, 4}}) {
        auto f = Existing(*s, id);
        all.insert(all.end(), f.begin(), f.end());
    }
    Select("Run_2");
    user.AnswerMessageBox(IDNO);
    CloseProject(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_EQ(TreeView, nullptr);
    EXPECT_TRUE(AllExist(all, true));
}

}  // namespace

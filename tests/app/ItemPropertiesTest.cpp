// Properties of each kind of tree node under the scripted user.
#include "TreeNotifyFixture.h"

#include "app/ItemProperties.h"
#include "app/ProjectDialogs.h"
#include "editors/Depthkit.h"
#include "editors/ModelOptions.h"
#include "foundation/Text.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

// Selects tree nodes, runs the Properties command on them and checks which dialog, editor or
// message box answers and what is left behind. The selected node decides what opens, so a test
// selects first. Answers are queued before the right click, because the whole command runs inside
// that click with its dialogs nested in it. An empty Pending() afterwards shows that each queued
// answer was asked for, and EditMode has to be off again however the command ended.
inline namespace TIDRA_FILE_ID {

class ItemProperties : public ProjectViewsTest {
protected:
    // Properties from the tree's context menu; script queues what answers it.
    void Properties(const std::function<void()>& script = {}) {
        // The menu choice is queued ahead of the script because the popup menu appears before any
        // dialog that the command opens.
        user.ChoosePopupItem(CMD_PROPERTIES);
        if (script) script();
        user.RightClick(TreeView);
    }
};

TEST_F(ItemProperties, ProjectAndSimulationOpenTheirDialogsInEditMode) {
    struct Case {
        HTREEITEM Node;
        const char* Caption;
        int Control;
        const char* Shown;
    } cases[] = {{CurrentProject->RootItem, "Project", IDC_PROJECT_NAME, "Bay Study"},
                 {gulf->TreeItem, "Simulation", IDC_SIMULATION_NAME, "Gulf"}};
    for (const Case& c : cases) {
        user.SelectTreeItem(TreeView, c.Node);
        Properties([&] {
            user.OnDialog(c.Caption, [&](HWND dialog) {
                EXPECT_TRUE(EditMode);
                EXPECT_EQ(WindowText(GetDlgItem(dialog, c.Control)), c.Shown);
                user.Click(dialog, IDC_DIALOG_CANCEL);
            });
        });
        // Cancel has to end edit mode too; if it stayed on, the check inside the next case's
        // dialog would pass for the wrong reason.
        EXPECT_FALSE(EditMode);
    }
    EXPECT_TRUE(user.Pending().empty());
}

// A simulation's bathymetry changed in its properties is read as Insert
// Simulation reads it: a file that is not one is refused with the reader's
// reason, and the dialog stays open until a bathymetry is given.
TEST_F(ItemProperties, SimulationRefusesAFileThatIsNotABathymetry) {
    WriteFile(fs::path(project) / "Tides.dat", "<begingauge>\nNAME : Mouth\nGRID_I : 4\nGRID_J : 10\nM2 : 0.5 0.0\n<endgauge>\n");
    // A regular grid of 4 by 5 takes 20 values, here all 10.0, so this file is one the reader
    // accepts.
    WriteFile(fs::path(project) / "Gulf.dat", BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f)).Text());
    // Counted beforehand so that the refusal can be found at index boxes, whatever was shown
    // earlier.
    const std::size_t boxes = MessageBoxesShown().size();
    user.SelectTreeItem(TreeView, gulf->TreeItem);
    Properties([&] {
        user.OnDialog("Simulation", [&](HWND dialog) {
            user.Type(dialog, IDC_BATHYMETRY, "Tides.dat");
            // The box opens inside the click on OK, so its answer has to be queued before that
            // click.
            user.AnswerMessageBox(IDOK, std::nullopt, "Bathymetry");
            user.Click(dialog, IDC_DIALOG_OK);
            EXPECT_TRUE(IsWindow(dialog));
            user.Type(dialog, IDC_BATHYMETRY, "Gulf.dat");
            user.Click(dialog, IDC_DIALOG_OK);
        });
    });
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_EQ(MessageBoxesShown().size(), boxes + 1);
    // A find result of 0 means the text begins with this sentence; the reader's own reason after
    // the colon may vary.
    EXPECT_EQ(UnwrappedBoxText(MessageBoxesShown()[boxes].Text).find("The bathymetry is refused: the grid reader does not read " +
                                                   (fs::path(project) / "Tides.dat").string() + " as a bathymetry: "),
              0u)
        << MessageBoxesShown()[boxes].Text;
    EXPECT_EQ(tidra::TrimRight(gulf->BATHYMETRY), "Gulf.dat");
    EXPECT_FALSE(EditMode);
}

TEST_F(ItemProperties, RunOpensTheModelEditorOnTheSameFileAsTheModelRow) {
    WriteModelFile("Bay/data/Model_3.dat", "1000000000000000");
    Select("Run_3");
    ASSERT_EQ(Rows().size(), 3u);
    Properties([&] {
        user.OnDialog("Model Options", [&](HWND dialog) {
            // The expected path is exactly 20 characters long, so only that much is compared and
            // whatever follows it in FileName does not matter.
            EXPECT_EQ(ModelEditor::CurrentModelState()->FileName.substr(0, 20), "Bay\\data\\Model_3.dat");
            EXPECT_EQ(ModelEditor::CurrentModelState()->HydrodynamicFile, "Bay\\data\\Hydrodynamic_3.dat");
            HWND page = ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage;
            user.Type(page, ModelEditor::IDC_RUN_NAME, "Neap");
            user.SelectTab(GetDlgItem(dialog, ModelEditor::IDC_MODEL_TABS), 1);
            // The current page is fetched again because selecting tab 1 replaced the one held in
            // page.
            user.Click(ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage, 1124);  // Discharges on
            user.Click(dialog, IDOK);
        });
    });
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_FALSE(EditMode);
    // The tree shows the new name at once, the list the new module.
    EXPECT_NE(ScriptedUser::FindTreeItem(TreeView, "Neap"), nullptr);
    // Switching on one module takes the list from 3 rows to 4, with the new one last.
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows().back().Option, "Discharges");
}

TEST_F(ItemProperties, BathymetryCallsItsEditorAndExecutableShowsToDo) {
    // Emptied first so that the size of 1 below counts this command's call alone.
    Depthkit::ClearBathymetryWorkCalls();
    user.SelectTreeItem(TreeView, gulf->BathymetryItem);
    Properties();
    ASSERT_EQ(Depthkit::BathymetryWorkCalls().size(), 1u);
    EXPECT_EQ(Depthkit::BathymetryWorkCalls()[0].Window, MainWindow);
    EXPECT_EQ(Depthkit::BathymetryWorkCalls()[0].BATHYMETRY, "C:\\Bay\\Bathymetry.dat");
    EXPECT_EQ(Depthkit::BathymetryWorkCalls()[0].POINT_BOXES, "Gulf\\PointsAndBoxes.dat");
    user.SelectTreeItem(TreeView, gulf->ExecutableItem);
    Properties([&] { user.AnswerMessageBox(IDOK, "To do", "..."); });
    EXPECT_TRUE(user.Pending().empty());
    // Another node type does nothing; EditMode ends on every way out.
    SelectedItemType = 9;
    // Called directly, since the type was set by hand and no tree node stands behind it.
    ShowItemProperties(MainWindow);
    EXPECT_FALSE(EditMode);
}

TEST_F(ItemProperties, AStopInTheModelEditorEndsEditMode) {
    WriteFile("Bay/data/Model_3.dat", "DT : 10\n");
    const char* stop = "Subroutine ReadKeywords; Module ModuleModel. ERR03a.";
    // The same stop is met twice: once when selecting the run reads the file, once when Properties
    // opens it. Each needs its own answer.
    user.AnswerMessageBox(IDOK, stop, "Error");
    Select("Run_3");
    Properties([&] { user.AnswerMessageBox(IDOK, stop, "Error"); });
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_FALSE(EditMode);
    EXPECT_EQ(ModelEditor::CurrentModelState(), nullptr);
}

}  // namespace

// Insert Simulation and Insert Run under the scripted user, with the tree's
// change of selection that they rely on.
#include "app/InsertCommands.h"
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "app/ProjectViews.h"
#include "ProjectFixtures.h"
#include "editors/ModelOptions.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "grid/GridFixtures.h"
#include "platform/FileUnits.h"
#include "platform/ScriptedUser.h"
#include "support/TestSupport.h"
#include "turbulence/GOTM.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

// Runs the insert commands of the real main window on a small project in a temporary folder, then
// checks the records, the tree and the data files they leave. Answers to dialogs and message boxes
// are queued on the scripted user before the menu command that raises them, and an empty Pending()
// afterwards shows that each one was used. The tree's selection is the input that matters most:
// with the simulation selected a new run is top-level, with a run selected it becomes that run's
// child. The project is a global shared with the commands, so the fixture builds it anew for each
// test and frees it afterwards.
inline namespace TIDRA_FILE_ID {

// Builds a whole expected line, with the keyword in a 24-column field, so that a comparison also
// covers the blanks before the colon: "OLD" is followed by 21 blanks, then ": 1".
std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }

class RunPipelineInsert : public TempDirTest {
protected:
    // The order matters: StartUp comes before the views because they are created in MainWindow,
    // and the project is filled before them because the last step selects the tree item of bay.
    // That selection makes a test's first insert a top-level one unless the test selects something
    // else.
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(StartUp(LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
        fs::create_directories("Bay/data");
        CurrentProject = new ProjectRecord;
        CurrentProject->PROJECT_NAME = Padded("Bay Study");
        CurrentProject->ProjectFile = Padded("Bay.tdp");
        CurrentProject->ProjectDirectory = Padded(Dir().string());
        CurrentProject->BATCH_FILE = Padded("Tidra.bat");
        bay = MakeSimulation(*CurrentProject, "Bay");
        CreateProjectViews(MainWindow);
        user.SelectTreeItem(TreeView, bay->TreeItem);
    }
    // CurrentProject is global and SetUp overwrites the pointer, so the record has to be freed
    // here or it would be lost at the next test.
    void TearDown() override {
        FreeProject(CurrentProject);
        TempDirTest::TearDown();
    }
    // Insert Run from the menu, confirming (or cancelling) the model dialog.
    void Insert(bool ok = true) {
        // Queued first because the dialog is answered while ChooseMenu is still running. The flag
        // is captured by value, so a handler that is never used does not keep a reference to a
        // parameter that has gone.
        user.OnDialog("Model Options", [&, ok](HWND dialog) { user.Click(dialog, ok ? IDOK : IDCANCEL); });
        user.ChooseMenu(MainWindow, CMD_INSERT_RUN);
        EXPECT_TRUE(user.Pending().empty());
    }
    // Searches from bay->FirstRun on every call, so it sees runs added since the last one. The
    // pointer starts at null, which is what the tests check for when a run may be absent.
    RunRecord* Run(int id) {
        RunRecord* run = nullptr;
        FindRunById(bay->FirstRun, run, id);
        return run;
    }
    // Gives the texts of the direct children only, in tree order, read from the control's own
    // state. The item must be in the tree, since the result of Find is dereferenced unchecked.
    std::vector<std::string> Children(HTREEITEM item) {
        std::vector<std::string> texts;
        auto* state = ControlStateOf<TreeViewState>(TreeView);
        for (HTREEITEM child : state->Find(item)->Children) texts.push_back(state->Find(child)->Text);
        return texts;
    }
    SimulationRecord* bay = nullptr;
    ScriptedUser user;
};

TEST_F(RunPipelineInsert, SelectionChangeSetsTheSelectedNode) {
    // SetUp has already made this selection, so the globals must be right before the test does
    // anything.
    EXPECT_EQ(SelectedTreeItem, bay->TreeItem);
    EXPECT_EQ(SelectedItemType, NODE_SIMULATION);
    user.SelectTreeItem(TreeView, bay->BathymetryItem);
    EXPECT_EQ(SelectedItemType, NODE_BATHYMETRY);
}

TEST_F(RunPipelineInsert, FirstRunGetsItsModelFileAndTheFourDefaultFiles) {
    // A file that is already there must survive: the defaults fill in only what is absent.
    WriteFile("Bay/data/Surface_1.dat", "kept\n");
    Insert();
    EXPECT_EQ(bay->NUMBER_OF_RUNS, 1);
    RunRecord* run = Run(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->RUN_NAME, Padded("Run_1"));
    // Father id 0 marks a top-level run.
    EXPECT_EQ(run->FATHER_RUN_ID, 0);
    EXPECT_EQ(run->Slots[HYDRODYNAMIC].TransientFile, Padded("TransientHydrodynamics_1.hdf"));
    EXPECT_EQ(ReadLines("Bay/data/Model_1.dat").size(), 22u);
    EXPECT_EQ(ReadLines("Bay/data/Turbulence_1.dat"),
              (std::vector<std::string>{Key("VISCOSITY_V", "0.0010"), Key("VISCOSITY_H", "100.0000")}));
    EXPECT_EQ(ReadLines("Bay/data/Bottom_1.dat"), std::vector<std::string>{Key("RUGOSITY", "0.0025")});
    EXPECT_EQ(ReadFile("Bay/data/Surface_1.dat"), "kept\n");
    EXPECT_EQ(ReadLines("Bay/data/WaterProperties_1.dat"),
              std::vector<std::string>{Key("REFERENCE_DENSITY", "1027.00")});
    EXPECT_FALSE(fs::exists("Bay/data/Hydrodynamic_1.dat"));
    // The run is looked for at the end because the simulation's node has other children ahead of
    // it.
    EXPECT_EQ(Children(bay->TreeItem).back(), "Run_1");
    // The selection stays on the simulation, so a second insert would again give a top-level run.
    EXPECT_EQ(SelectedTreeItem, bay->TreeItem);
    // The project file on disk must already name the new run's model file, without a separate
    // save.
    EXPECT_NE(ReadFile("Bay.tdp").find("Model_1.dat"), std::string::npos);
}

// Every key of the closure's parameter record, the derived constants last.
std::vector<double> ClosureValues(const ModuleGOTM::GOTMParameters& p) {
    // Flags and method numbers are cast to double so that one vector holds everything. The order
    // is relied on by the caller: the last five entries, from C1 on, are checked differently, so a
    // new key belongs before C1.
    return {double(p.TURB_METHOD), double(p.TKE_METHOD), double(p.LEN_SCALE_METHOD), double(p.STAB_METHOD),
            double(p.CRAIG_BANNER),
            double(p.LENGTH_LIM), p.CONST_NUM, p.CONST_NUH, p.K_MIN, p.L_MIN, p.EPS_MIN, p.KAPPA, p.PRANDTL0,
            p.CM0, p.CM_CRAIG, p.CW, p.GALP, p.CE1, p.CE2, p.CE3MINUS, p.CE3PLUS, p.SIG_K, double(p.FLUX_BDY),
            p.SL, p.E1, p.E2, p.E3, double(p.MY_LENGTH), p.A1, p.A2, p.B1, p.B2, p.C2, p.C3, double(p.QESMOOTH),
            p.QEGHMAX, p.QEGHMIN, p.QEGHCRIT, double(p.IW_MODEL), p.ALPHA, p.KLIMIW, p.RICH_CR, p.NUMIW, p.NUHIW,
            p.NUMSHEAR, p.C1, p.DissipationFactor, p.SigmaEps, p.WaveDecayExponent, p.SigmaEpsWave};
}

// The closure's parameter file of a run is its source run's, or, when there
// is none to copy, the closure's own initial values, as the closure reads them.
TEST_F(RunPipelineInsert, ClosureParametersComeFromTheSourceRunElseAtTheirDefaults) {
    Insert();
    std::unique_ptr<ModuleGOTM::GOTMParameters> read;
    ModuleGOTM::init_turbulence_parameters(read, 1, "Bay/data/gotmturb_1.inp");
    ASSERT_NE(read, nullptr);
    const std::vector<double> values = ClosureValues(*read);
    const std::vector<double> initial = ClosureValues(ModuleGOTM::GOTMParameters{});
    // With 50 values this covers indexes 0 to 44; the five derived constants at 45 to 49 are left
    // to the next loop.
    for (std::size_t k = 0; k + 5 < values.size(); ++k)  // the table's values are single precision
        EXPECT_EQ(static_cast<float>(values[k]), static_cast<float>(initial[k])) << "key " << k;
    // In the order of the last five entries of ClosureValues. They are compared with fixed numbers
    // rather than with a default record.
    const double derived[] = {0.0805, 0.1464, 1.2002, 2.2352, 2.0136};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(values[values.size() - 5 + k], derived[k], 1e-4) << k;

    // Kept in memory because the file is overwritten and then removed below, while run 3 must
    // still match it.
    const std::string defaults = ReadFile("Bay/data/gotmturb_1.inp");
    // Differs from the defaults, so a copy can be told from a freshly written file.
    WriteFile("Bay/data/gotmturb_1.inp", "&turbulence TKE_METHOD = 1 /\n");
    user.SelectTreeItem(TreeView, Run(1)->TreeItem);
    Insert();
    EXPECT_EQ(ReadFile("Bay/data/gotmturb_2.inp"), "&turbulence TKE_METHOD = 1 /\n");
    // A source run without one (a run made before the closure had its file).
    fs::remove("Bay/data/gotmturb_1.inp");
    // Back to a top-level insert, whose source is the first run; its closure file has just been
    // removed, so the defaults must be written again.
    user.SelectTreeItem(TreeView, bay->TreeItem);
    Insert();
    EXPECT_EQ(ReadFile("Bay/data/gotmturb_3.inp"), defaults);
}

// A child continues every module its father leaves a final file of: its
// water properties, closure, particles and bottom take their state from
// them; a second top-level run copies the first run's files as they are.
TEST_F(RunPipelineInsert, ChildContinuesItsFatherAndTopLevelRunsCopyTheFirst) {
    Insert();
    // The father says 0 here, so a 1 in the child's file can only come from the insert.
    WriteFile("Bay/data/Hydrodynamic_1.dat", "CONTINUOUS : 0\nRAMP : 1\n");
    WriteFile("Bay/data/Geometry_1.dat", "geometry\n");
    const std::string properties = "<beginproperty>\nNAME : salinity\n<endproperty>\n";
    const std::string closure = "MODTURB : turbulence_equation\n";
    const std::string particles = "<BeginOrigin>\nORIGIN_NAME : Outfall\n<EndOrigin>\n";
    const std::string bottom = "RUGOSITY : 0.0025\n";
    WriteFile("Bay/data/WaterProperties_1.dat", properties);
    WriteFile("Bay/data/Turbulence_1.dat", closure);
    WriteFile("Bay/data/Lagrangian_1.dat", particles);
    WriteFile("Bay/data/Bottom_1.dat", bottom);
    user.SelectTreeItem(TreeView, Run(1)->TreeItem);
    Insert();
    RunRecord* child = Run(2);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->FATHER_RUN_ID, 1);
    EXPECT_EQ(child->Father, Run(1));
    // The child runs from hour 1 to hour 2, while run 3 below, copied from run 1, starts at hour
    // 0: a child begins where its father ends.
    EXPECT_EQ(ReadLines("Bay/data/Model_2.dat")[1], Key("START", "2000.  1.  1.  1.  0.  0."));
    EXPECT_EQ(ReadLines("Bay/data/Model_2.dat")[2], Key("END", "2000.  1.  1.  2.  0.  0."));
    // The father's file has two lines, yet the child's has the keyword on its tenth: this file is
    // written out in full, not copied as text like the ones below.
    EXPECT_EQ(ReadLines("Bay/data/Hydrodynamic_2.dat")[9], Key("CONTINUOUS", "1"));
    // OLD goes inside the block, directly after its opening line, because it applies to that
    // property; the rest of the text is unchanged.
    EXPECT_EQ(ReadFile("Bay/data/WaterProperties_2.dat"),
              "<beginproperty>\n" + Key("OLD", "1") + "\nNAME : salinity\n<endproperty>\n");
    // Turbulence and bottom have no blocks here, so their continuation keywords are appended at
    // the end.
    EXPECT_EQ(ReadFile("Bay/data/Turbulence_2.dat"), closure + Key("CONTINUOUS", "1") + "\n");
    EXPECT_EQ(ReadFile("Bay/data/Lagrangian_2.dat"),
              "<BeginOrigin>\n" + Key("OLD", "1") + "\nORIGIN_NAME : Outfall\n<EndOrigin>\n");
    EXPECT_EQ(ReadLines("Bay/data/Bottom_2.dat"),
              (std::vector<std::string>{"RUGOSITY : 0.0025", Key("CSE_OLD", "1"), Key("CSD_OLD", "1"),
                                        Key("ME_OLD", "1")}));
    EXPECT_EQ(ReadFile("Bay/data/Geometry_2.dat"), "geometry\n");
    // Run 1 has no discharge file, so none may appear for the child.
    EXPECT_FALSE(fs::exists("Bay/data/Discharges_2.dat"));
    EXPECT_EQ(Children(Run(1)->TreeItem), std::vector<std::string>{"Run_2"});

    user.SelectTreeItem(TreeView, bay->TreeItem);
    Insert();
    EXPECT_EQ(Run(3)->FATHER_RUN_ID, 0);
    EXPECT_EQ(ReadLines("Bay/data/Model_3.dat")[1], Key("START", "2000.  1.  1.  0.  0.  0."));
    EXPECT_EQ(ReadLines("Bay/data/Hydrodynamic_3.dat")[9], Key("CONTINUOUS", "0"));
    EXPECT_EQ(ReadFile("Bay/data/WaterProperties_3.dat"), properties);
    EXPECT_EQ(ReadFile("Bay/data/Turbulence_3.dat"), closure);
    EXPECT_EQ(ReadFile("Bay/data/Lagrangian_3.dat"), particles);
    EXPECT_EQ(ReadFile("Bay/data/Bottom_3.dat"), bottom);
    // Run 2 is nested in run 1, and run 3 stands beside run 1.
    EXPECT_EQ(TreeShape(bay->FirstRun), "1{2},3");
}

// The model editor of a new run judges its splitting by the hydrodynamic
// data file the run will copy: a played-back father's keeps no splitting.
TEST_F(RunPipelineInsert, ARunCopyingAPlayedBackRunKeepsNoSplitting) {
    Insert();
    WriteFile("Bay/data/Model_1.dat",
              "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\nDT : 60\nSPLITTING : No_Splitting\n");
    WriteFile("Bay/data/Hydrodynamic_1.dat", "EVOLUTION : Read_File\n");
    user.SelectTreeItem(TreeView, Run(1)->TreeItem);
    Insert();
    ASSERT_NE(Run(2), nullptr);
    EXPECT_EQ(ReadLines("Bay/data/Model_2.dat")[5], Key("SPLITTING", "No_Splitting"));
    // Once the father solves the equations, the copy is refused until Double is chosen.
    WriteFile("Bay/data/Hydrodynamic_1.dat", "EVOLUTION : Solve_Equations\n");
    // The first OK raises the error box and leaves the dialog open, so the same handler can choose
    // Double and press OK again.
    user.OnDialog("Model Options", [&](HWND dialog) {
        user.Click(dialog, IDOK);
        user.Click(ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage, ModelEditor::IDC_DOUBLE_SPLITTING);
        user.Click(dialog, IDOK);
    });
    // Used up by the first OK inside the handler above, so it too must be queued before the menu
    // command.
    user.AnswerMessageBox(IDOK, ModelEditor::SplittingText, "Error");
    user.ChooseMenu(MainWindow, CMD_INSERT_RUN);
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_NE(Run(3), nullptr);
    EXPECT_EQ(ReadLines("Bay/data/Model_3.dat")[5], Key("SPLITTING", "Double_Splitting"));
}

TEST_F(RunPipelineInsert, CancelDeletesOnlyAModelFileItWrote) {
    WriteFile("Bay/data/Model_1.dat", "START : 2000 1 1 0 0 0\nEND : 2000 1 2 0 0 0\nDT : 5\n");
    Insert(false);
    EXPECT_EQ(bay->NUMBER_OF_RUNS, 0);
    EXPECT_TRUE(fs::exists("Bay/data/Model_1.dat"));  // not written by this command
    Insert();
    // This time the model file is a copy made by the command itself, so cancelling has to remove
    // it.
    Insert(false);
    EXPECT_EQ(bay->NUMBER_OF_RUNS, 1);
    EXPECT_FALSE(fs::exists("Bay/data/Model_2.dat"));  // the copy from run 1 is gone
    Insert();
    // The cancelled insert did not use up its number: the next run is still 2.
    EXPECT_NE(Run(2), nullptr);
}

TEST_F(RunPipelineInsert, ABadHydrodynamicFileIsShownAndTheRunStillComes) {
    Insert();
    WriteFile("Bay/data/Hydrodynamic_1.dat", "UPSTREAM : Sideways\n");
    user.OnDialog("Model Options", [&](HWND dialog) { user.Click(dialog, IDOK); });
    // The wording of the box is left open; only its title and the answer are given.
    user.AnswerMessageBox(IDOK, std::nullopt, "Error");
    user.ChooseMenu(MainWindow, CMD_INSERT_RUN);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_NE(Run(2), nullptr);
    // The unreadable file is not passed on, although the run itself is created.
    EXPECT_FALSE(fs::exists("Bay/data/Hydrodynamic_2.dat"));
}

TEST_F(RunPipelineInsert, AStopBeforeTheRunExistsDropsTheCopiedModelFile) {
    Insert();
    WriteFile("Bay/data/Model_1.dat", "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\nSPLITTING : none\n");
    // No dialog answer is queued, and Insert() is not used, because the error has to come before
    // the model dialog opens.
    user.AnswerMessageBox(IDOK, std::nullopt, "Error");
    user.ChooseMenu(MainWindow, CMD_INSERT_RUN);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(bay->NUMBER_OF_RUNS, 1);
    EXPECT_FALSE(fs::exists("Bay/data/Model_2.dat"));
}

TEST_F(RunPipelineInsert, AModelFileThatCannotBeWrittenActsAsCancel) {
    // Without the folder the model file cannot be created, which makes the write fail after OK.
    fs::remove_all("Bay/data");
    user.OnDialog("Model Options", [&](HWND dialog) { user.Click(dialog, IDOK); });
    user.AnswerMessageBox(IDOK, "Cant write file Bay\\data\\Model_1.dat", "Error");
    user.ChooseMenu(MainWindow, CMD_INSERT_RUN);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(bay->NUMBER_OF_RUNS, 0);
    EXPECT_EQ(bay->FirstRun, nullptr);
}

// A file that the grid reader does not read as a bathymetry (a tides file
// given in its place) is refused with the reader's reason, and the dialog
// stays open until a bathymetry is given. The files are in a folder of their
// own, the current one as the file dialog leaves it: the reads write no log
// there.
TEST_F(RunPipelineInsert, InsertSimulationRefusesAFileThatIsNotABathymetry) {
    const fs::path maps = Dir() / "maps";
    fs::create_directories(maps);
    WriteFile(maps / "Tides.dat", "<begingauge>\nNAME : Mouth\nGRID_I : 4\nGRID_J : 10\nM2 : 0.5 0.0\n<endgauge>\n");
    // A grid of 4 by 5 needs 20 depths.
    WriteFile(maps / "Bathymetry.dat", BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f)).Text());
    // Open units and message boxes are noted before the command, so the checks below concern only
    // what it adds.
    const std::vector<int> units = ConnectedUnits();
    const std::size_t boxes = MessageBoxesShown().size();
    user.SelectTreeItem(TreeView, CurrentProject->RootItem);
    user.OnDialog("Simulation", [&](HWND dialog) {
        // Changed inside the handler, so the bare names typed below resolve in maps. The folder
        // must be set back after the command, because the other paths of the test are relative to
        // Dir().
        ASSERT_TRUE(SetCurrentDirectory(maps.string().c_str()));
        for (const char* refused : {"Tides.dat", "Missing.dat"}) {
            user.Type(dialog, IDC_BATHYMETRY, refused);
            user.AnswerMessageBox(IDOK, std::nullopt, "Bathymetry");
            user.Click(dialog, IDC_DIALOG_OK);
            EXPECT_TRUE(IsWindow(dialog));
            EXPECT_EQ(fs::current_path(), maps);
        }
        user.Type(dialog, IDC_BATHYMETRY, "Bathymetry.dat");
        user.Click(dialog, IDC_DIALOG_OK);
    });
    user.ChooseMenu(MainWindow, CMD_INSERT_SIMULATION);
    ASSERT_TRUE(SetCurrentDirectory(Dir().string().c_str()));
    EXPECT_TRUE(user.Pending().empty());
    std::string said;
    // Each box keeps to the screen: its lines are broken where the text has room.
    for (std::size_t n = boxes; n < MessageBoxesShown().size(); ++n)
        said += UnwrappedBoxText(MessageBoxesShown()[n].Text) + "\n";
    // Position 0 means this was the first box. The second message is searched with a newline in
    // front, which the loop above puts after each text.
    EXPECT_EQ(said.find("The bathymetry is refused: the grid reader does not read " + (maps / "Tides.dat").string() +
                        " as a bathymetry: Subroutine "),
              0u)
        << said;
    EXPECT_NE(said.find("\nThe bathymetry is refused: the bathymetry " + (maps / "Missing.dat").string() +
                        " does not exist.\n"),
              std::string::npos)
        << said;
    ASSERT_EQ(CurrentProject->SimulationCount, 2);
    // The name is stored as it was typed, without the folder.
    EXPECT_EQ(tidra::TrimRight(CurrentProject->FirstSimulation->NextSimulation->BATHYMETRY), "Bathymetry.dat");
    // The refused reads left no file open but the program's logs, and those are not among the maps.
    std::vector<int> after = ConnectedUnits();
    // Only the later list is filtered, so the comparison relies on these logs not being open when
    // the first list was taken.
    std::erase_if(after, [](int unit) {
        const std::string name = UnitFileName(unit);
        return name.starts_with("Error_and_Messages_") || name.starts_with("UsedKeyWords_");
    });
    EXPECT_EQ(after, units);
    for (const auto& entry : fs::directory_iterator(maps))
        EXPECT_TRUE(entry.path().filename() == "Tides.dat" || entry.path().filename() == "Bathymetry.dat")
            << entry.path();
}

TEST_F(RunPipelineInsert, InsertSimulationAddsItsNodeAndSavesTheProject) {
    user.SelectTreeItem(TreeView, CurrentProject->RootItem);
    user.OnDialog("Simulation", [&](HWND dialog) { user.Click(dialog, 1104); });
    user.ChooseMenu(MainWindow, CMD_INSERT_SIMULATION);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_TRUE(fs::exists("Bay.tdp"));
    // Bay is still the only simulation after this click, where the accepted bathymetry in the test
    // above brings the count to 2; the project file is written all the same.
    EXPECT_EQ(CurrentProject->SimulationCount, 1);
}

}  // namespace

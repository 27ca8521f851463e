// The project tree and the option list: rows and statuses per mode, the
// "Bathymetry" row, and the list of a run whose model data file is missing or
// rejected.
#include "TreeNotifyFixture.h"
#include "app/NomfichFiles.h"

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;

// Drives the program's tree and option list as a user would and compares the resulting rows with
// literal tables. A test first puts files in place, then selects a node by its label or handle and
// reads the list back through Rows(); a switch to post-processing mode refills the list for the
// node still selected. The file setup has to come before the selection, because selecting a run is
// what reads its model data file and sets the Active flags of its slots. The fixture supplies the
// project records bay and gulf, whose handles and slots the tests also use directly.
inline namespace TIDRA_FILE_ID {

using OptionList = ProjectViewsTest;

// Reads the labels one level below an item from the tree control's own state, so the tests see
// what is displayed and not the project records. A null item stands for the top level. Deeper
// levels are not descended into, and the item must exist in the tree because the result of Find is
// dereferenced at once.
std::vector<std::string> ChildTexts(HTREEITEM item) {
    auto* tree = ControlStateOf<TreeViewState>(TreeView);
    std::vector<std::string> texts;
    const auto& children = item ? tree->Find(item)->Children : tree->Roots;
    for (HTREEITEM child : children) texts.push_back(tree->Find(child)->Text);
    return texts;
}

TEST_F(OptionList, TreeOrderAndLabels) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ChildTexts(nullptr), V{"Bay Study"});
    EXPECT_EQ(ChildTexts(CurrentProject->RootItem), (V{"Bay", "Gulf"}));
    EXPECT_EQ(ChildTexts(bay->TreeItem), (V{"Executable", "Bathymetry", "Run_1", "Run_3"}));
    // Run_2 hangs below Run_1, which is why Bay's own children go from Run_1 straight to Run_3.
    EXPECT_EQ(ChildTexts(bay->FirstRun->TreeItem), V{"Run_2"});
    EXPECT_EQ(ChildTexts(gulf->TreeItem), (V{"Executable", "Bathymetry", "Run_4"}));
    EXPECT_TRUE(Rows().empty());  // the project node lists nothing
}

TEST_F(OptionList, EveryModuleOnListsAllRowsWithMissingFilesAsMissingInBothModes) {
    // Sixteen switches on give 18 rows, since Model and FileNames are listed whatever the switches
    // say. The files written next are empty, yet they count as "OK": the status depends on a file
    // being there, not on its content.
    WriteModelFile("Bay/data/Model_1.dat", "1111111111111111");
    WriteFile("Bay/data/Hydrodynamic_1.dat", "");
    WriteFile("Bay/data/Surface_1.dat", "");
    WriteFile("Bay/res/TransientHydrodynamics_1.hdf", "");
    Select("Run_1");
    // Each row's name and its file's name before "_1.dat".
    const std::pair<const char*, const char*> rows[] = {
        {"Model", "Model"}, {"FileNames", "Nomfich"}, {"Hydrodynamic", "Hydrodynamic"},
        {"HydrodynamicFile", "HydrodynamicFile"}, {"Bottom", "Bottom"}, {"Surface", "Surface"},
        {"Geometry", "Geometry"}, {"WaterProperties", "WaterProperties"}, {"Turbulence", "Turbulence"},
        {"Discharges", "Discharges"}, {"Lagrangian", "Lagrangian"}, {"WaterQuality", "WaterQuality"},
        {"Assimilation", "Assimilation"}, {"Soil", "Soil"}, {"SedimentProperties", "SedimentProperties"},
        {"Consolidation", "Consolidation"}, {"Turbine", "Turbine"}, {"SedimentQuality", "SedimentQuality"}};
    std::vector<ListRowTexts> expected;
    for (auto [name, file] : rows) {
        const std::string f = file;
        const bool exists = f == "Model" || f == "Hydrodynamic" || f == "Surface";  // a missing Bottom shows "?"
        expected.push_back({name, exists ? "OK" : "?", "Bay\\data\\" + f + "_1.dat", 0});
    }
    EXPECT_EQ(Rows(), expected);
    // Selecting the run also carried the switches into its record, down to a module at the end of
    // the list.
    EXPECT_TRUE(bay->FirstRun->Slots[SEDIMENTQUALITY].Active);

    // Switching the mode replaces the rows at once by the run's result files.
    PostProcessingModeCommand(MainWindow);
    // Only 11 of the 16 modules have a result row; HydrodynamicFile, Geometry, Discharges,
    // WaterQuality and SedimentQuality have none. Lagrangian's file has a differing name,
    // TransientParticle.
    const std::pair<const char*, const char*> results[] = {
        {"Hydrodynamic", "TransientHydrodynamics"}, {"Bottom", "TransientBottom"},
        {"Surface", "TransientSurface"},           {"WaterProperties", "TransientWaterProperties"},
        {"Turbulence", "TransientTurbulence"},     {"Lagrangian", "TransientParticle"},       {"Assimilation", "TransientAssimilation"},
        {"Soil", "TransientSoil"},                 {"SedimentProperties", "TransientSedimentProperties"},
        {"Consolidation", "TransientConsolidation"}, {"Turbine", "TransientTurbine"}};
    expected.clear();
    // The status now follows the result file: Surface has a data file from above but no result
    // file, so it turns from "OK" to "?".
    for (auto [name, file] : results)
        expected.push_back({name, std::string(name) == "Hydrodynamic" ? "OK" : "?",
                            std::string("Bay\\res\\") + file + "_1.hdf", 2});
    EXPECT_EQ(Rows(), expected);
}

TEST_F(OptionList, RowsFollowTheSwitchesOfTheSelectedRun) {
    // In the third case four switches give six rows before the run but three after it, because
    // HydrodynamicFile has no result row.
    struct Case {
        const char* Switches;
        std::vector<std::string> PreRows, PostRows;
    } cases[] = {
        {"0000000000000000", {"Model", "FileNames"}, {}},
        {"1000010000000001", {"Model", "FileNames", "Hydrodynamic", "Turbulence", "SedimentQuality"},
         {"Hydrodynamic", "Turbulence"}},
        {"0100000101000100", {"Model", "FileNames", "HydrodynamicFile", "Bottom", "Assimilation", "Consolidation"},
         {"Bottom", "Assimilation", "Consolidation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Switches);
        WriteModelFile("Bay/data/Model_3.dat", c.Switches);
        // The previous pass ended in post-processing mode with Run_3 selected. Going back to the
        // first mode and through Run_1 makes the selection change again, so that the rewritten
        // model file is read.
        PreProcessingMode(MainWindow);
        Select("Run_1");
        Select("Run_3");
        std::vector<std::string> options;
        for (const auto& row : Rows()) options.push_back(row.Option);
        EXPECT_EQ(options, c.PreRows);
        PostProcessingModeCommand(MainWindow);
        options.clear();
        for (const auto& row : Rows()) options.push_back(row.Option);
        EXPECT_EQ(options, c.PostRows);
    }
}

TEST_F(OptionList, CreateNomfichsShowsTheWrittenFileListAtOnce) {
    Select("Run_3");
    ASSERT_EQ(Rows().at(1).Option, "FileNames");
    EXPECT_EQ(Rows()[1].Status, "?");
    // The dialog's answers are queued before the button press that opens it; the empty Pending()
    // afterwards proves that the dialog did appear.
    user.OnDialog("Create Nomfichs for...", [&](HWND dialog) {
        HWND tree = GetDlgItem(dialog, IDC_CHECK_RUN_TREE);
        user.TickTreeItem(tree, ScriptedUser::FindTreeItem(tree, "Run_3"), true);
        user.Click(dialog, IDOK);
    });
    user.PressToolbarButton(Toolbar, CMD_CREATE_NOMFICHS);
    EXPECT_TRUE(user.Pending().empty());
    // Run_3 is not selected again here, so the new status must come from the command itself
    // refreshing the list.
    EXPECT_EQ(Rows().at(1), (ListRowTexts{"FileNames", "OK", "Bay\\data\\Nomfich_3.dat", 0}));
}

TEST_F(OptionList, MissingModelFileListsTwoRowsAndSwitchesEveryModuleOff) {
    RunRecord* run = bay->FirstRun->NextSibling;  // run 3, no model file
    // Turning every slot on beforehand makes the check below meaningful: flags that were already
    // off would pass even if the selection cleared nothing.
    for (auto& slot : run->Slots) slot.Active = true;
    WriteFile("Bay/data/Nomfich_3.dat", "");
    Select("Run_3");
    EXPECT_EQ(Rows(), (std::vector<ListRowTexts>{{"Model", "?", "Bay\\data\\Model_3.dat", 0},
                                                 {"FileNames", "OK", "Bay\\data\\Nomfich_3.dat", 0}}));
    for (ModuleSlot s : {HYDRODYNAMIC, GEOMETRY, WATERPROPERTIES, TURBULENCE, DISCHARGES, ASSIMILATION, LAGRANGIAN,
                         BOTTOM, SURFACE, HYDRODYNAMICFILE, WATERQUALITY, SOIL, SEDIMENTPROPERTIES, CONSOLIDATION,
                         TURBINE, SEDIMENTQUALITY})
        EXPECT_FALSE(run->Slots[s].Active) << s;
    // The menus followed the selection: the run commands are on.
    EXPECT_TRUE(SendMessage(Toolbar, TB_ISBUTTONENABLED, CMD_INSERT_RUN, 0));
    PostProcessingModeCommand(MainWindow);
    EXPECT_TRUE(Rows().empty());
    // A missing model file is an ordinary state and raises no message, unlike a file the reader
    // rejects.
    EXPECT_TRUE(MessageBoxesShown().empty());
}

TEST_F(OptionList, RejectedModelFileIsShownOnceAndTheProjectStaysUsable) {
    WriteFile("Bay/data/Model_3.dat", "START : 2000 1 1 0 0 0\nHYDRODYNAMIC : 1\n");  // no END
    user.AnswerMessageBox(IDOK, "Subroutine ReadKeywords; Module ModuleModel. ERR04a.", "Error");
    Select("Run_3");
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(Rows(), (std::vector<ListRowTexts>{{"Model", "OK", "Bay\\data\\Model_3.dat", 0},
                                                 {"FileNames", "?", "Bay\\data\\Nomfich_3.dat", 0}}));
    // The file switches HYDRODYNAMIC on before the reader fails on the absent END, but nothing of
    // a rejected file is kept. The Model row still says "OK" because the file exists.
    EXPECT_FALSE(bay->FirstRun->NextSibling->Slots[HYDRODYNAMIC].Active);
    EXPECT_TRUE(SendMessage(Toolbar, TB_ISBUTTONENABLED, CMD_DELETE, 0));
    // Another run still lists its modules.
    WriteModelFile("Bay/data/Model_1.dat", "1000000000000000");
    Select("Run_1");
    // Model, FileNames and the single module switched on, Hydrodynamic.
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(OptionList, BathymetryNodeShowsThePathAsStoredAndOtherNodesNothing) {
    HTREEITEM gulfBathymetry = gulf->BathymetryItem;
    Select("Bay");
    EXPECT_TRUE(Rows().empty());
    user.SelectTreeItem(TreeView, bay->BathymetryItem);
    EXPECT_EQ(Rows(), (std::vector<ListRowTexts>{{"Bathymetry", "", "C:\\Maps\\Bay Bathymetry.dat", 1}}));
    // The row belongs to the node and not to a run, so the change of mode leaves it in place.
    PostProcessingModeCommand(MainWindow);
    EXPECT_EQ(Rows().size(), 1u);
    user.SelectTreeItem(TreeView, gulfBathymetry);
    EXPECT_EQ(Rows(), (std::vector<ListRowTexts>{{"Bathymetry", "", "C:\\Bay\\Bathymetry.dat", 1}}));
    user.SelectTreeItem(TreeView, gulf->ExecutableItem);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(OptionList, LongPathIsCutAt256) {
    RunRecord* run = bay->FirstRun->NextSibling;
    // The folder "Bay\data\" takes 9 characters, so of the 256 in the name 247 remain and the
    // whole path is exactly 256 long. With every switch off, only the Model and FileNames rows are
    // listed.
    run->Slots[NOMFICH].DataFile = std::string(256, 'n');
    WriteModelFile("Bay/data/Model_3.dat", "0000000000000000");
    Select("Run_3");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].DataFile, "Bay\\data\\" + std::string(256 - 9, 'n'));
    EXPECT_EQ(rows[1].Status, "?");
}

}  // namespace

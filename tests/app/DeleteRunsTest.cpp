// Delete under the scripted user: the confirmation, the runs' files, the
// records and the tree relinked, the project file saved; Close deletes nothing.
// What the user keeps in a run's folder stays, a run that a model runs is not
// deleted, and a window over a file to be deleted is asked about first.
#include "TreeNotifyFixture.h"

#include "app/DeleteCommands.h"
#include "app/Notifications.h"
#include "app/ProjectCommands.h"
#include "app/ProjectFile.h"
#include "browser/Browser.h"
#include "browser/Scanlet.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "hdf/HDFOutput.h"
#include "platform/RunLock.h"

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

// The question names what is to go: the run, or the simulation.
TEST_F(DeleteRunsCommand, TheQuestionNamesTheRunOrTheSimulation) {
    for (const auto& [node, question] : std::vector<std::pair<std::string, std::string>>{
             {"Run_1", "Are you sure that you want to delete the run Run_1 and ALL depending ones."},
             {"Bay", "Are you sure that you want to delete the simulation Bay and ALL its runs."}}) {
        Select(node);
        user.OnDialog("Delete Files", [&, &question = question](HWND dialog) {
            EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_DELETE_QUESTION)),
                      question + "\nThere is no way to restore them.");
            user.Click(dialog, IDCANCEL);
        });
        user.PressToolbarButton(Toolbar, CMD_DELETE);
        EXPECT_TRUE(user.Pending().empty());
    }
    EXPECT_EQ(TreeShape(bay->FirstRun), "1{2},3");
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

// What a model run leaves beside the files the project names: the HDF5 twin
// of each result file, the run's folder in "res" and its logs in "exe".
class DeleteRunsModelFiles : public DeleteRunsTest {
protected:
    // Runs the model's own file-name look-up in Bay's "exe" as a run there
    // does, with the run's "nomfich.dat": the logs it opens are the run's.
    static void RunLogsOf(int run) {
        const std::string here = CurrentDirectory();
        WriteFile("Bay/exe/nomfich.dat", "IN_MODEL : ..\\data\\Model_" + std::to_string(run) + ".dat\n");
        SetCurrentDirectory("Bay/exe");
        std::string file;
        int stat = -1;
        ModuleEnterData::ReadFileName("IN_MODEL", file, 128, std::nullopt, nullptr, std::nullopt, &stat);
        EXPECT_EQ(stat, 0);
        ModuleEnterData::KillErrorFile(&stat);
        SetCurrentDirectory(here.c_str());
    }
    // The HDF5 twins of two results and the model's time series in the
    // run's folder: those of the cells that its hydrodynamic and
    // water-property files ask for, and one named by its number.
    static std::vector<std::string> ModelFilesOf(int run) {
        const std::string n = std::to_string(run);
        std::vector<std::string> files;
        for (const char* result : {"TransientHydrodynamics_", "TransientParticle_"})
            files.push_back("Bay/res/" + std::string(result) + n + ".hdf5");
        files.push_back("Bay/res/Run" + n + "/5_8_2.srh");
        files.push_back("Bay/res/Run" + n + "/5_9_1.srh");
        files.push_back("Bay/res/Run" + n + "/3_4_1.srw");
        files.push_back("Bay/res/Run" + n + "/MonitorBox_1.LMB");
        return files;
    }
    // A data file's series blocks, one a cell, as the model reads them.
    static std::string SeriesBlocks(const std::vector<std::string>& cells) {
        std::string text = "OUTPUT_TIME : 0 600\n";
        for (const std::string& cell : cells) {
            const auto first = cell.find(' '), second = cell.rfind(' ');
            text += "<BeginTimeSerie>\r\nLOCALIZATION_I : " + cell.substr(0, first) + "\r\n  LOCALIZATION_J : " +
                    cell.substr(first + 1, second - first - 1) + " ! a remark\r\nLOCALIZATION_K : " +
                    cell.substr(second + 1) + "\r\n<EndTimeSerie>\r\n";
        }
        return text;
    }
    // The first line of the message that names what the runs' folders kept.
    const std::string Kept = "Delete removed what the program and the model made; this stays:\n";
    // The start of a time series as the model writes it.
    static constexpr const char* Series = "Time Serie Results File\nLOCALIZATION_I : 3\n";
    void SetUp() override {
        DeleteRunsTest::SetUp();
        for (int run : {1, 2, 3}) {
            const std::string n = std::to_string(run);
            WriteFile("Bay/data/Hydrodynamic_" + n + ".dat", SeriesBlocks({"5 8 2", "5 9 1"}));
            WriteFile("Bay/data/WaterProperties_" + n + ".dat", SeriesBlocks({"3 4 1"}));
            WriteFile("Bay/data/Turbulence_" + n + ".dat", SeriesBlocks({"1 1 1"}));
            fs::create_directories("Bay/res/Run" + std::to_string(run));
            for (const auto& file : ModelFilesOf(run)) WriteFile(file, file.ends_with(".hdf5") ? "x" : Series);
            RunLogsOf(run);
        }
    }
    // Every file of the Bay runs: the project's and the model's.
    std::vector<std::string> BayFiles() {
        std::vector<std::string> all;
        for (int id : {1, 2, 3}) {
            for (auto list : {Existing(*bay, id), ModelFilesOf(id)}) all.insert(all.end(), list.begin(), list.end());
            all.push_back("Bay/exe/UsedKeyWords_" + std::to_string(id) + ".dat");
        }
        return all;
    }
    // What the user keeps in the simulation's folders.
    const std::vector<std::string> userFiles = {"Bay/exe/Tidra.exe", "Bay/exe/notes.txt", "Bay/exe/UsedKeyWords.dat",
                                                "Bay/exe/Error_and_Messages_old.log", "Bay/res/Run1.txt"};
};

TEST_F(DeleteRunsModelFiles, RunGoesWithItsHDF5ResultsItsFolderAndItsLogs) {
    for (const auto& file : userFiles) WriteFile(file, "mine");
    Select("Run_1");
    Answer(IDOK);
    DeleteCommand(MainWindow);
    for (int run : {1, 2}) {
        EXPECT_TRUE(AllExist(ModelFilesOf(run), false)) << run;
        EXPECT_FALSE(fs::exists("Bay/res/Run" + std::to_string(run))) << run;
        for (const char* log : {"UsedKeyWords_%d.dat", "Error_and_Messages_%d.log"}) {
            char name[64];
            std::snprintf(name, sizeof name, log, run);
            EXPECT_FALSE(fs::exists(fs::path("Bay/exe") / name)) << name;
        }
    }
    EXPECT_TRUE(AllExist(ModelFilesOf(3), true));
    EXPECT_TRUE(fs::is_directory("Bay/res/Run3"));
    EXPECT_TRUE(AllExist({"Bay/exe/UsedKeyWords_3.dat", "Bay/exe/Error_and_Messages_3.log", "Bay/exe/nomfich.dat"},
                         true));
    EXPECT_TRUE(AllExist(userFiles, true));
    for (const auto& file : userFiles) EXPECT_EQ(ReadFile(file), "mine") << file;
}

// A message log deleted by hand puts the numbers out of step: the next run's
// message log takes the freed number beside another run's keyword log, so
// that no message log is told apart any more; the keyword logs still are.
TEST_F(DeleteRunsModelFiles, MessageLogsOutOfStepAreKept) {
    fs::remove("Bay/exe/Error_and_Messages_1.log");
    RunLogsOf(3);  // Error_and_Messages_1.log beside UsedKeyWords_4.dat
    Select("Run_1");
    Answer(IDOK);
    DeleteCommand(MainWindow);
    EXPECT_TRUE(AllExist({"Bay/exe/UsedKeyWords_1.dat", "Bay/exe/UsedKeyWords_2.dat"}, false));
    EXPECT_TRUE(AllExist({"Bay/exe/Error_and_Messages_1.log", "Bay/exe/Error_and_Messages_2.log",
                          "Bay/exe/UsedKeyWords_3.dat", "Bay/exe/UsedKeyWords_4.dat"},
                         true));
}

// A browser window over a result of what is deleted closes; one over a
// result that stays does not.
TEST_F(DeleteRunsModelFiles, BrowserWindowsOfWhatIsDeletedClose) {
    const auto writeResult = [](const std::string& path) {
        ModuleHDFOutput::HDFOutputObject* obj = nullptr;
        int create = 0;
        ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
        ModuleHDFOutput::HDFOpenFile(obj, obj, path, create);
        ModuleHDFOutput::HDFCloseFile(obj);
    };
    const auto browse = [&](const std::string& path) {
        const std::string p = Padded(path), caption = Padded("Bay");
        HWND window = Scanlet(&MainWindow, &ZudaridWindow, p.data(), static_cast<int>(p.size()), caption.data(), 256,
                              caption.data(), 256);
        EXPECT_NE(window, nullptr) << path;
        return window;
    };
    for (const char* file : {"Bay/res/TransientHydrodynamics_2.hdf", "Bay/res/TransientHydrodynamics_3.hdf",
                             "Gulf/res/TransientHydrodynamics_4.hdf"})
        writeResult(file);
    HWND subRun = browse("Bay\\res\\TransientHydrodynamics_2.hdf");
    HWND twice = browse("Bay\\res\\TransientHydrodynamics_2.hdf");
    HWND other = browse("Bay\\res\\TransientHydrodynamics_3.hdf");
    HWND gulfRun = browse("Gulf\\res\\TransientHydrodynamics_4.hdf");
    Select("Run_1");
    Answer(IDOK);
    DeleteCommand(MainWindow);
    EXPECT_FALSE(IsWindow(subRun));
    EXPECT_FALSE(IsWindow(twice));
    EXPECT_TRUE(IsWindow(other));
    Select("Gulf");
    Answer(IDOK);
    DeleteCommand(MainWindow);
    EXPECT_FALSE(IsWindow(gulfRun));
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(scanlet::BrowserFileOf(other), (fs::current_path() / "Bay/res/TransientHydrodynamics_3.hdf").string());
}

// The run's folder in "res" is the run's and the user's: the model's time
// series go with the run (a regular file of a name the model gives a series
// that the run's data files ask for, that begins with the model's header),
// the user's files and folders, a copy of a series under a name of the
// user's and any link stay and are named; a folder left empty goes.
TEST_F(DeleteRunsModelFiles, WhatTheUserKeptInTheRunFolderStaysAndIsNamed) {
    WriteFile("Bay/res/Run1/1_1_1.srt", "Time Serie Results File\r\nLOCALIZATION_I : 1\r\n");  // written on Windows
    const std::vector<std::pair<std::string, std::string>> mine = {
        {"Bay/res/Run1/measured_tide.csv", "0,1.2\n"},
        {"Bay/res/Run1/notes.srh", "What the gauge said\n"},  // the model's extension, not its header
        {"Bay/res/Run1/Tide gauge - before the fix.srh", Series},  // a copy of a series
        {"Bay/res/Run1/5_8_2 old.srh", Series},
        {"Bay/res/Run1/5_8_3.srh", Series},  // a cell the run does not ask for
        {"Bay/res/Run1/5_8_2.srw", Series},  // a cell of another module
        {"Bay/res/Run1/my_plots/5_8_2.srh", Series},  // in the user's folder
        {"Elsewhere.srh", Series}};
    fs::create_directories("Bay/res/Run1/my_plots");
    for (const auto& [file, text] : mine) WriteFile(file, text);
    fs::create_symlink("../../../Elsewhere.srh", "Bay/res/Run1/link.srh");
    const auto run1 = Existing(*bay, 1), run2 = Existing(*bay, 2), run3 = Existing(*bay, 3);
    Select("Run_1");
    Answer(IDOK);
    user.AnswerMessageBox(IDOK,
                          Kept + "kept in res\\Run1: 5_8_2 old.srh, 5_8_2.srw, 5_8_3.srh, Tide gauge - before the fix.srh, "
                                 "link.srh, measured_tide.csv, my_plots\\, notes.srh",
                          "Delete Files");
    DeleteCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    for (const auto& [file, text] : mine) EXPECT_EQ(ReadFile(file), text) << file;
    EXPECT_TRUE(fs::is_symlink("Bay/res/Run1/link.srh"));
    EXPECT_FALSE(fs::exists("Bay/res/Run1/1_1_1.srt"));
    EXPECT_TRUE(AllExist(run1, false) && AllExist(run2, false));
    EXPECT_TRUE(AllExist(ModelFilesOf(1), false) && AllExist(ModelFilesOf(2), false));
    EXPECT_FALSE(fs::exists("Bay/res/Run2"));
    EXPECT_TRUE(AllExist(run3, true) && AllExist(ModelFilesOf(3), true));
    EXPECT_EQ(SavedShapes(), (std::vector<std::string>{"Bay:3", "Gulf:4"}));
}

// A simulation's runs name what their folders kept, in the order of the
// runs; a run's folder that is a link is left whole, its contents untouched.
TEST_F(DeleteRunsModelFiles, ASimulationNamesWhatEachRunFolderKept) {
    WriteFile("Bay/res/Run1/measured_tide.csv", "0,1.2\n");
    fs::create_directories("Outside");
    WriteFile("Outside/Tide gauge.srh", Series);
    fs::remove_all("Bay/res/Run3");
    fs::create_directory_symlink("../../Outside", "Bay/res/Run3");
    Select("Bay");
    Answer(IDOK);
    user.AnswerMessageBox(IDOK,
                          "Delete removed what the program and the model made for the simulation Bay; this stays in "
                          "its folder Bay:\nkept in res\\Run1: measured_tide.csv\nkept in res: Run3, a link",
                          "Delete Files");
    DeleteCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(ReadFile("Bay/res/Run1/measured_tide.csv"), "0,1.2\n");
    EXPECT_EQ(ReadFile("Outside/Tide gauge.srh"), Series);
    EXPECT_TRUE(fs::is_symlink("Bay/res/Run3"));
    EXPECT_FALSE(fs::exists("Bay/res/Run2"));
    EXPECT_EQ(SavedShapes(), std::vector<std::string>{"Gulf:4"});
    bay = nullptr;
}

// A model runs in Bay's "exe" folder: the lock of the folder is held (here by
// this process, which counts as another holder) and "nomfich.dat" there is the
// copy of the nomfich file of the run it runs.
class DeleteRunsWhileAModelRuns : public DeleteRunsModelFiles {
protected:
    void SetUp() override {
        DeleteRunsModelFiles::SetUp();
        for (int id : {1, 2, 3}) {
            const std::string n = std::to_string(id);
            WriteFile("Bay/data/Nomfich_" + n + ".dat",
                      "IN_MODEL                : ..\\data\\Model_" + n + ".dat\nROOT_SRT                : ..\\res\\Run" +
                          n + "\\\n");
        }
        lock = TakeRunLock("Bay/exe");
        ASSERT_TRUE(lock.Lock.Held());
    }
    // What the user meets: the message that refuses, before any question;
    // or (none told) the confirmation, and the deletion goes on.
    void Delete(const std::string& node, const std::optional<std::string>& told) {
        Select(node);
        if (told)
            user.AnswerMessageBox(IDOK, *told, "Delete Files");
        else
            Answer(IDOK);
        DeleteCommand(MainWindow);
        EXPECT_TRUE(user.Pending().empty());
    }
    RunLockAttempt lock;
};

TEST_F(DeleteRunsWhileAModelRuns, ARunThatRunsOrMayRunIsNotDeletedAndTheUserIsToldWhich) {
    const std::string later = "\nDelete it once the run has ended.";
    const std::string untold = " is not deleted.\nDelete it once the model has ended.";
    const std::string cannotTell =
        "A model runs in Bay\\exe now, and which run it is cannot be told from Bay\\exe\\nomfich.dat: ";
    struct Case {
        const char* Node;
        std::optional<std::string> Copy;  // exe\nomfich.dat, none: no such file
        std::string Told;
    } cases[] = {
        {"Run_1", ReadFile("Bay/data/Nomfich_1.dat"), "The model runs Run_1 of Bay now: Run_1 is not deleted." + later},
        // A sub-run runs, told by the model data file its copy names.
        {"Run_1", "IN_MODEL : ..\\data\\Model_2.dat\r\n", "The model runs Run_2 of Bay now: Run_1 is not deleted." + later},
        {"Run_3", std::nullopt, cannotTell + "Run_3" + untold},
        {"Run_3", "IN_MODEL : ..\\data\\Model_9.dat\n", cannotTell + "Run_3" + untold},
        {"Bay", ReadFile("Bay/data/Nomfich_3.dat"),
         "The model runs Run_3 of Bay now: the simulation Bay is not deleted." + later},
        {"Bay", "ROOT : ..\\res\\\n", cannotTell + "the simulation Bay" + untold},
    };
    const auto files = BayFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Node) + " " + c.Copy.value_or("no copy"));
        fs::remove("Bay/exe/nomfich.dat");
        if (c.Copy) WriteFile("Bay/exe/nomfich.dat", *c.Copy);
        Delete(c.Node, c.Told);
        EXPECT_TRUE(AllExist(files, true));
        EXPECT_EQ(TreeShape(bay->FirstRun), "1{2},3");
        EXPECT_EQ(CurrentProject->FirstSimulation, bay);
        EXPECT_EQ(ChildTexts(bay->TreeItem), (std::vector<std::string>{"Executable", "Bathymetry", "Run_1", "Run_3"}));
        EXPECT_NE(ScriptedUser::FindTreeItem(TreeView, "Run_2"), nullptr);
        EXPECT_FALSE(fs::exists("Bay.tdp"));
    }
    // Another run runs: this one goes; a model that has ended holds nothing.
    WriteFile("Bay/exe/nomfich.dat", ReadFile("Bay/data/Nomfich_3.dat"));
    Delete("Run_1", std::nullopt);
    EXPECT_EQ(TreeShape(bay->FirstRun), "3");
    EXPECT_TRUE(AllExist(ModelFilesOf(3), true));
    lock.Lock.Release();
    Delete("Bay", std::nullopt);
    EXPECT_EQ(SavedShapes(), std::vector<std::string>{"Gulf:4"});
    EXPECT_TRUE(AllExist(ModelFilesOf(3), false));
    bay = nullptr;
}

// A batch with runs of Bay runs (here the test marks Bay's "exe" as a batch
// runner does until its last run is done), between two of its runs: no
// model holds the folder, yet no run of Bay is deleted, for the next run of
// the batch may be one of them. Gulf's runs are not the batch's.
TEST_F(DeleteRunsModelFiles, NoRunOfASimulationIsDeletedWhileABatchWithItsRunsRuns) {
    HeldLock batch = MarkBatchRunning("Bay/exe");
    ASSERT_TRUE(batch.Held());
    ASSERT_FALSE(RunLockHolder("Bay/exe"));
    const auto files = BayFiles();
    for (const auto& [node, what] : {std::pair{"Run_3", "Run_3"}, std::pair{"Bay", "the simulation Bay"}}) {
        Select(node);
        // Refused at once: no question before it.
        user.AnswerMessageBox(IDOK,
                              std::string("A batch with runs of Bay is running: ") + what +
                                  " is not deleted.\nDelete it once the batch has ended.",
                              "Delete Files");
        DeleteCommand(MainWindow);
        EXPECT_TRUE(user.Pending().empty()) << node;
        EXPECT_TRUE(AllExist(files, true)) << node;
        EXPECT_EQ(TreeShape(bay->FirstRun), "1{2},3");
        EXPECT_FALSE(fs::exists("Bay.tdp"));
    }
    WriteModelFile("Gulf/data/Model_4.dat", "1000000000000000");
    Select("Run_4");
    Answer(IDOK);
    DeleteCommand(MainWindow);
    EXPECT_EQ(SavedShapes(), (std::vector<std::string>{"Bay:1{2},3", "Gulf:"}));
    batch.Release();  // the batch has ended
    Select("Run_3");
    Answer(IDOK);
    DeleteCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(SavedShapes(), (std::vector<std::string>{"Bay:1{2}", "Gulf:"}));
    EXPECT_TRUE(AllExist(ModelFilesOf(3), false));
}

// The text windows that the program started over files of what is deleted
// are asked about first, also one that is no longer the program's child;
// windows that ended or show a file that stays are not.
TEST_F(DeleteRunsTest, WindowsOverFilesToBeDeletedAreAskedAboutFirstAndClosedOnOk) {
    setenv("VISUAL", "true", 1);  // an editor is there
    const auto openFileNames = [&](const std::string& run) {
        Select(run);
        user.DoubleClickListRow(ListView, RowOf("FileNames"));
        return ChildProcessHandle();
    };
    const auto openBathymetry = [&] {
        user.SelectTreeItem(TreeView, bay->BathymetryItem);
        user.OnDialog("Open With...", [&](HWND dialog) { user.Click(dialog, IDC_CHOOSE_NOTEPAD); });
        user.DoubleClickListRow(ListView, RowOf("Bathymetry"));
        return ChildProcessHandle();
    };
    const auto running = [](HANDLE process) {
        DWORD code = 0;
        return GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    };
    HANDLE run2 = openFileNames("Run_2");
    EndFakeProcess(openBathymetry(), 0);  // the Bathymetry row does not wait for run 2's window
    EndFakeProcess(openFileNames("Run_1"), 0);  // ended by itself
    HANDLE run1 = openFileNames("Run_1");
    HANDLE bathymetry = openBathymetry();  // its file stays
    ASSERT_EQ(ProcessLaunches().size(), 5u);
    const std::string asked =
        "Windows are open over files that Delete removes:\nBay\\data\\Nomfich_1.dat\nBay\\data\\Nomfich_2.dat\n"
        "OK closes them, with what they have not saved, and deletes; Cancel deletes nothing.";
    const auto run1Files = Existing(*bay, 1), run2Files = Existing(*bay, 2);
    // While the question is asked, Delete holds the run lock of Bay's "exe":
    // no model can start there until the deletion is over.
    fs::create_directories("Bay/exe");
    int heldWhileAsked = 0;
    const auto lookAtTheLock = [&] {
        const RunLockAttempt model = TakeRunLock("Bay/exe");
        if (RunLockHolder("Bay/exe") == ::getpid() && model.HeldByOther) ++heldWhileAsked;
    };
    Select("Run_1");
    Answer(IDOK);
    user.AnswerMessageBox(IDCANCEL, asked, "Delete Files", lookAtTheLock);
    DeleteCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(heldWhileAsked, 1);
    EXPECT_FALSE(RunLockHolder("Bay/exe"));  // let go with the command
    EXPECT_TRUE(running(run1) && running(run2) && running(bathymetry));
    EXPECT_TRUE(AllExist(run1Files, true) && AllExist(run2Files, true));
    EXPECT_EQ(TreeShape(bay->FirstRun), "1{2},3");
    EXPECT_FALSE(fs::exists("Bay.tdp"));

    Answer(IDOK);
    user.AnswerMessageBox(IDOK, asked, "Delete Files", lookAtTheLock);
    DeleteCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(heldWhileAsked, 2);
    EXPECT_FALSE(RunLockHolder("Bay/exe"));
    EXPECT_FALSE(running(run1) || running(run2));
    EXPECT_TRUE(running(bathymetry));
    EXPECT_TRUE(AllExist(run1Files, false) && AllExist(run2Files, false));
    EXPECT_EQ(SavedShapes(), (std::vector<std::string>{"Bay:3", "Gulf:4"}));
    EXPECT_TRUE(OpenTextWindows().size() == 1 && OpenTextWindows()[0].Process == bathymetry);

    // One window: asked about alone.
    EndFakeProcess(bathymetry, 0);
    WriteModelFile("Gulf/data/Model_4.dat", "1000000000000000");
    HANDLE gulf4 = openFileNames("Run_4");
    Select("Gulf");
    Answer(IDOK);
    user.AnswerMessageBox(IDOK,
                          "A window is open over a file that Delete removes:\nGulf\\data\\Nomfich_4.dat\n"
                          "OK closes it, with what it has not saved, and deletes; Cancel deletes nothing.",
                          "Delete Files");
    DeleteCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_FALSE(running(gulf4));
    gulf = nullptr;
}

}  // namespace

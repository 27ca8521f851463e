// Select Runs of a run while the batch started before still runs its model:
// the program, the batch runner and the model as a user meets them.
#include "app/BatchFile.h"
#include "app/DeleteCommands.h"
#include "app/MainWindow.h"
#include "app/NomfichFiles.h"
#include "app/ProgramResources.h"
#include "app/ProjectFixtures.h"
#include "app/ProjectManagerState.h"
#include "app/ProjectRecords.h"
#include "app/ProjectViews.h"
#include "platform/RunLock.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "platform/Window.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using namespace platform;

class ModelProgramSecondBatch : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(app::StartUp(app::LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
    }
    void TearDown() override {
        if (stopped > 0) kill(stopped, SIGCONT);  // a failed test leaves no model stopped
        app::FreeProject(app::CurrentProject);
        TempDirTest::TearDown();
    }
    // Select Runs of Run_1, answered up to the start of its batch.
    void SelectRun1() {
        user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
            HWND tree = GetDlgItem(dialog, app::IDC_CHECK_RUN_TREE);
            user.TickTreeItem(tree, ScriptedUser::FindTreeItem(tree, "Run_1"), true);
            user.Click(dialog, IDOK);
        });
    }
    // The project of the study folder with the simulation Bay and its runs
    // (run, father), its batches run by the model program in the background
    // (no terminal program on the PATH); the PATH before, for the HDF tools.
    std::string BayProjectInTheBackground(const fs::path& project, const std::vector<std::pair<int, int>>& runs) {
        app::CurrentProject = new app::ProjectRecord;
        app::CurrentProject->PROJECT_NAME = Padded("Bay Study");
        app::CurrentProject->ProjectDirectory = Padded(project.string());
        app::CurrentProject->BATCH_FILE = Padded("Tidra.bat");
        SimulationRecord* simulation = MakeSimulation(*app::CurrentProject, "Bay");
        simulation->EXEC_FILE = Padded(TIDRA_MODEL_PROGRAM);
        AddRuns(simulation, runs);
        SetCurrentDirectory(project.string().c_str());
        SetFakeProcesses(false);
        unsetenv("TERMINAL");
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", Dir().c_str(), 1);  // no terminal program there
        return path;
    }
    // Run_1 of Bay, its sub-run Run_2 and Run_2's sub-run Run_3 ticked in
    // Select Runs and run in the background, an earlier attempt of Run_1
    // having left its final files (Run_1 as `first` gives it, with `gone`,
    // its file-name list removed before the batch). The batch ends with 1,
    // and its end box reads "The batch file Tidra.bat has ended.", the lines
    // of the runs (given the data file of Run_1's model and the file-name
    // list in exe), and the transcript. The transcript, read at the end.
    std::string RunAFamilyWhoseFirstFails(const RunOptions& first, bool gone,
                                          const std::function<std::string(const std::string&, const std::string&)>& runs) {
        const fs::path project = Dir() / "study";
        Simulation bay(project / "Bay", OpenBasin(10, 16), TideGauge(5, 16, 0.5f));
        bay.WriteRun(first);
        bay.WriteRun({.Number = 2, .Father = 1, .Start = "2000 1 1 1 0 0", .End = "2000 1 1 2 0 0"});
        bay.WriteRun({.Number = 3, .Father = 2, .Start = "2000 1 1 2 0 0", .End = "2000 1 1 3 0 0"});
        for (const char* stale : {"FinalHydrodynamic_1.hyf", "FinalWaterProperty_1.hdf", "FinalBottom_1.hdf"})
            WriteFile(bay.Res(stale), "of an earlier attempt of Run_1");
        if (gone) fs::remove(bay.Data("Nomfich_1.dat"));
        const std::string path = BayProjectInTheBackground(project, {{1, 0}, {2, 1}, {3, 2}});
        const std::string transcript = (project / "Tidra.log").string();

        user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
            HWND tree = GetDlgItem(dialog, app::IDC_CHECK_RUN_TREE);
            for (const char* run : {"Run_1", "Run_2", "Run_3"})
                user.TickTreeItem(tree, ScriptedUser::FindTreeItem(tree, run), true);
            user.Click(dialog, IDOK);
        });
        user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
        user.AnswerMessageBox(IDOK,
                              "There is no terminal window to run the batch file in (set TERMINAL to a terminal "
                              "program, or install one).\nIts transcript is written to " + transcript + ".",
                              "Run Tidra");
        app::SelectRunsCommand(app::MainWindow);
        EXPECT_TRUE(user.Pending().empty());
        if (ProcessLaunches().size() != 1u) {
            ADD_FAILURE() << "the batch was not started";
            return {};
        }
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(WaitFor(ProcessLaunches()[0].Process), 1u);
        const std::string model = bay.Data("Model_1.dat").string(), list = (bay.Exe() / "nomfich.dat").string();
        user.AnswerMessageBox(IDOK,
                              "The batch file Tidra.bat has ended.\n" + runs(model, list) + "\nIts transcript is " +
                                  transcript + ".",
                              "Run Tidra");
        PumpMessages();
        const std::string said = ReadFile(transcript);
        EXPECT_TRUE(user.Pending().empty()) << said;
        EXPECT_EQ(said.find("End of the run"), std::string::npos) << said;
        for (const char* log : {"Error_and_Messages_2.log", "Error_and_Messages_3.log"})
            EXPECT_FALSE(fs::exists(bay.Exe() / log)) << said;
        EXPECT_FALSE(fs::exists(bay.Results4(2)));
        EXPECT_FALSE(fs::exists(bay.Results4(3)));
        return said;
    }

    static DWORD WaitFor(HANDLE process) {
        DWORD code = STILL_ACTIVE;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (code == STILL_ACTIVE && std::chrono::steady_clock::now() < until) {
            ReapEndedProcesses();
            GetExitCodeProcess(process, &code);
            if (code == STILL_ACTIVE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return code;
    }
    ScriptedUser user;
    pid_t stopped = 0;
};

// The first batch's model is held still once it has taken its folder, so that
// the second batch meets it whatever the speed of the machine. The second
// Select Runs names the running batch and its transcript; its batch writes
// Tidra_2.log, copies no list into the folder and starts no model there; the
// first model then runs to its end with its results whole, and Tidra.log
// keeps its transcript.
TEST_F(ModelProgramSecondBatch, SelectRunsAgainWhileItsModelRunsLeavesThatRunAlone) {
    const fs::path project = Dir() / "study";
    Simulation bay(project / "Bay", OpenBasin(10, 16), TideGauge(5, 16, 0.5f));
    bay.WriteRun({.Number = 1, .End = "2000 1 1 12 0 0", .OutputTimes = "0 3600"});
    const std::string path = BayProjectInTheBackground(project, {{1, 0}});
    const std::string transcript = (project / "Tidra.log").string(), second = (project / "Tidra_2.log").string();
    const auto transcriptText = [](const std::string& log) {
        return "There is no terminal window to run the batch file in (set TERMINAL to a terminal program, or "
               "install one).\nIts transcript is written to " + log + ".";
    };

    SelectRun1();
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    user.AnswerMessageBox(IDOK, transcriptText(transcript), "Run Tidra");
    app::SelectRunsCommand(app::MainWindow);
    ASSERT_TRUE(user.Pending().empty());
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    std::optional<long> model;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(model && *model > 0) && std::chrono::steady_clock::now() < until) {
        model = RunLockHolder(bay.Exe().string());
        if (!(model && *model > 0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(model && *model > 0) << "the first model never held its folder: " << ReadFile(transcript);
    ASSERT_EQ(kill(static_cast<pid_t>(*model), SIGSTOP), 0);
    stopped = static_cast<pid_t>(*model);
    const std::string list = ReadFile(bay.Exe() / "nomfich.dat");

    SelectRun1();
    user.AnswerMessageBox(IDYES,
                          "A batch of this project is still running:\n" + (project / "Tidra.bat").string() +
                              ", its transcript " + transcript +
                              "\nA run whose model still runs is not started again, and its files are left alone."
                              "\nWrite another batch file?",
                          "Question");
    user.AnswerMessageBox(IDYES, "The file specified exists already!\nOverwrite it?", "Question");
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    user.AnswerMessageBox(IDOK, transcriptText(second), "Run Tidra");
    app::SelectRunsCommand(app::MainWindow);
    ASSERT_TRUE(user.Pending().empty());
    ASSERT_EQ(ProcessLaunches().size(), 2u);
    setenv("PATH", path.c_str(), 1);  // for the HDF tools
    EXPECT_EQ(WaitFor(ProcessLaunches()[1].Process), 1u);  // its run did not run
    EXPECT_EQ(ReadFile(bay.Exe() / "nomfich.dat"), list);
    EXPECT_FALSE(fs::exists(bay.Exe() / "Error_and_Messages_2.log"));

    kill(stopped, SIGCONT);
    stopped = 0;
    EXPECT_EQ(WaitFor(ProcessLaunches()[0].Process), 0u);
    // The program says how each batch ended: the second first, as it ended first.
    user.AnswerMessageBox(IDOK,
                          "The batch file Tidra.bat has ended.\nRun_1: did not run: another model runs in its folder"
                          "\nIts transcript is " + second + ".",
                          "Run Tidra");
    user.AnswerMessageBox(IDOK,
                          // The turbulence file the program writes names no turbulence
                          // model: the run warns twice that they are constant.
                          "The batch file Tidra.bat has ended.\nRun_1: exit code 0, 2 warnings, in " +
                              (bay.Exe() / "Error_and_Messages_1.log").string() + "\nIts transcript is " + transcript +
                              ".",
                          "Run Tidra");
    PumpMessages();
    EXPECT_TRUE(user.Pending().empty()) << ReadFile(transcript) << ReadFile(second);
    EXPECT_NE(ReadFile(transcript).find("End of the run"), std::string::npos) << ReadFile(transcript);
    EXPECT_EQ(ReadFile(second).find("End of the run"), std::string::npos) << ReadFile(second);
    EXPECT_EQ(CommandOutput("h5dump '" + bay.Results5(1).string() + "' > /dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(CommandOutput("hdp dumpsds '" + bay.Results4(1).string() + "' > /dev/null 2>&1; echo $?"), "0\n");
}

// Run_1 of a batch of Run_1, its sub-run Run_2 and Run_2's sub-run Run_3
// stops (its END is before its START), and an earlier attempt of it left its
// final files: Run_2 and Run_3, which would continue from those, are not
// started. The transcript and the end box say why, and the batch ends with 1;
// Run_2 and Run_3 write nothing.
TEST_F(ModelProgramSecondBatch, TheSubRunsOfARunThatStopsAreNotStarted) {
    const std::string said = RunAFamilyWhoseFirstFails(
        {.Number = 1, .End = "1999 12 31 0 0 0"}, false, [](const std::string& model, const std::string& list) {
            // The end box says why Run_1 stopped: what the model refused.
            return "Run_1: exit code 1: Value of END "
                   "refused: 1999 12 31 0 0 0 (the end must be after the start), in " + model +
                   ", named by IN_MODEL in " + list + "; with START : 2000 1 1 0 0 0, in " + model +
                   ", named by IN_MODEL in " + list +
                   "\nRun_2: not started: its father Run_1 failed in this batch"
                   "\nRun_3: not started: its father Run_2 failed in this batch";
        });
    EXPECT_NE(said.find("Value of END refused"), std::string::npos) << said;
    EXPECT_NE(said.find("Run_1: '" + std::string(TIDRA_MODEL_PROGRAM) + "' ended with exit code 1.\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("' is not started: its father Run_1 failed in this batch.\n"), std::string::npos) << said;
}

// The same family with the file-name list of Run_1 gone: Run_1 is not
// started, and neither are its sub-run (its list does not tell its final
// files, but Run_2 starts from files no other run of the batch writes) nor
// Run_2's.
TEST_F(ModelProgramSecondBatch, TheSubRunsOfARunWhoseListIsGoneAreNotStarted) {
    const std::string said =
        RunAFamilyWhoseFirstFails({.Number = 1}, true, [](const std::string&, const std::string&) {
            return std::string("Run_1: not started: the copy of its file-name list failed"
                               "\nRun_2: not started: its father may be Run_1, which failed in this batch"
                               "\nRun_3: not started: its father Run_2 failed in this batch");
        });
    EXPECT_EQ(said.find("ended with exit code"), std::string::npos) << said;
}

// Run_1 of a batch of Run_1 and Run_2 runs (its model held still): Delete of
// Run_2 is refused, for the batch is to run it next. Its file-name list
// removed meanwhile by hand, the batch does not start Run_2 on the
// nomfich.dat of Run_1 there: Run_2 is named as not started, Run_1's results
// stay whole, and the batch ends with 1.
TEST_F(ModelProgramSecondBatch, ARunWhoseListIsGoneIsNotStartedOnTheListOfTheRunBefore) {
    const fs::path project = Dir() / "study";
    Simulation bay(project / "Bay", OpenBasin(10, 16), TideGauge(5, 16, 0.5f));
    bay.WriteRun({.Number = 1, .End = "2000 1 1 12 0 0", .OutputTimes = "0 3600"});
    bay.WriteRun({.Number = 2});
    const std::string path = BayProjectInTheBackground(project, {{1, 0}, {2, 0}});
    app::CurrentProject->ProjectFile = Padded("Bay.tdp");
    app::CreateProjectViews(app::MainWindow);
    const std::string transcript = (project / "Tidra.log").string();

    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        HWND tree = GetDlgItem(dialog, app::IDC_CHECK_RUN_TREE);
        for (const char* run : {"Run_1", "Run_2"}) user.TickTreeItem(tree, ScriptedUser::FindTreeItem(tree, run), true);
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    user.AnswerMessageBox(IDOK, std::nullopt, "Run Tidra");
    app::SelectRunsCommand(app::MainWindow);
    ASSERT_TRUE(user.Pending().empty());
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    std::optional<long> model;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(model && *model > 0) && std::chrono::steady_clock::now() < until) {
        model = RunLockHolder(bay.Exe().string());
        if (!(model && *model > 0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(model && *model > 0) << "the model never held its folder: " << ReadFile(transcript);
    ASSERT_EQ(kill(static_cast<pid_t>(*model), SIGSTOP), 0);
    stopped = static_cast<pid_t>(*model);

    user.SelectTreeItem(app::TreeView, ScriptedUser::FindTreeItem(app::TreeView, "Run_2"));
    // Refused before the question.
    user.AnswerMessageBox(IDOK,
                          "A batch with runs of Bay is running: Run_2 is not deleted.\nDelete it once the batch has "
                          "ended.",
                          "Delete Files");
    app::DeleteCommand(app::MainWindow);
    ASSERT_TRUE(user.Pending().empty());
    EXPECT_TRUE(fs::exists(bay.Data("Nomfich_2.dat")));
    fs::remove(bay.Data("Nomfich_2.dat"));  // by hand

    kill(stopped, SIGCONT);
    stopped = 0;
    setenv("PATH", path.c_str(), 1);  // for the HDF tools
    EXPECT_EQ(WaitFor(ProcessLaunches()[0].Process), 1u);
    user.AnswerMessageBox(IDOK,
                          "The batch file Tidra.bat has ended.\nRun_1: exit code 0, 2 warnings, in " +
                              (project / "Bay" / "exe" / "Error_and_Messages_1.log").string() +
                              "\nRun_2: not started: the copy of its file-name list failed\nIts transcript is " +
                              transcript + ".",
                          "Run Tidra");
    PumpMessages();
    EXPECT_TRUE(user.Pending().empty()) << ReadFile(transcript);
    EXPECT_EQ(ReadFile(bay.Exe() / "nomfich.dat"), ReadFile(bay.Data("Nomfich_1.dat")));
    EXPECT_FALSE(fs::exists(bay.Exe() / "Error_and_Messages_2.log"));
    EXPECT_EQ(CommandOutput("h5dump '" + bay.Results5(1).string() + "' > /dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(CommandOutput("hdp dumpsds '" + bay.Results4(1).string() + "' > /dev/null 2>&1; echo $?"), "0\n");
}

}  // namespace
}  // namespace tidra::test

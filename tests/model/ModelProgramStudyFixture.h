// Studies made in the program as a modeller makes them: the scripted user
// creates the project and a simulation through their dialogs, with the built
// tidra_model as the simulation's executable, and runs the runs ticked by
// Create Nomfichs and Select Runs, whose batch file runs in the background
// with its transcript beside it.
#pragma once

#include "app/MainWindow.h"
#include "app/NomfichFiles.h"
#include "app/ProgramResources.h"
#include "app/ProjectManagerState.h"
#include "app/ProjectRecords.h"
#include "platform/Controls.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tidra::test {

class ProgramStudy : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(app::StartUp(app::LoadProgramResources(), nullptr, platform::SW_SHOWMAXIMIZED));
    }
    void TearDown() override {
        app::FreeProject(app::CurrentProject);
        TempDirTest::TearDown();
    }
    void Select(const std::string& node) {
        platform::HTREEITEM item = platform::ScriptedUser::FindTreeItem(app::TreeView, node);
        ASSERT_NE(item, nullptr) << node;
        user.SelectTreeItem(app::TreeView, item);
    }

    // The project in ProjectDir() and its simulation on the bathymetry and
    // tide files given, the built model program its executable.
    void NewProjectAndSimulation(const std::string& project, const std::string& simulation,
                                 const fs::path& bathymetry, const fs::path& tides) {
        using namespace app;
        fs::create_directories(ProjectDir());
        user.OnDialog("Project", [&](platform::HWND dialog) {
            user.Type(dialog, 1100, project);
            user.Click(dialog, 1150);
            user.Click(dialog, 1103);
        });
        user.AnswerFolderPicker(ProjectDir().string());
        user.PressToolbarButton(Toolbar, CMD_NEW);
        ASSERT_NE(CurrentProject, nullptr);
        user.SelectTreeItem(TreeView, CurrentProject->RootItem);
        user.OnDialog("Simulation", [&](platform::HWND dialog) {
            user.Type(dialog, 1091, simulation);
            user.Click(dialog, 1094);
            user.Click(dialog, 1093);
            user.Click(dialog, 1096);
            user.Click(dialog, 1103);
        });
        user.AnswerFileDialog(bathymetry.string());
        user.AnswerFileDialog(std::string(TIDRA_MODEL_PROGRAM));
        user.AnswerFileDialog(tides.string());
        user.ChooseMenu(MainWindow, CMD_INSERT_SIMULATION);
        ASSERT_TRUE(user.Pending().empty());
    }

    // The file-name lists of the runs, then Select Runs of the same runs:
    // without a terminal the batch runs in the background, the runs in the
    // tree's order. Waits for the batch (at most the seconds given) and
    // returns its exit code; the transcript is kept.
    platform::DWORD CreateNomfichsAndSelectRuns(const std::vector<std::string>& runs, int seconds = 100) {
        using namespace app;
        using namespace platform;
        const auto tick = [&](HWND dialog) {
            HWND tree = GetDlgItem(dialog, IDC_CHECK_RUN_TREE);
            for (const std::string& run : runs) user.TickTreeItem(tree, ScriptedUser::FindTreeItem(tree, run), true);
            user.Click(dialog, IDOK);
        };
        user.OnDialog("Create Nomfichs for...", tick);
        user.ChooseMenu(MainWindow, CMD_CREATE_NOMFICHS);
        const std::size_t before = ProcessLaunches().size();  // the editors started before
        SetFakeProcesses(false);
        unsetenv("TERMINAL");
        setenv("PATH", Dir().c_str(), 1);  // no terminal program there
        user.OnDialog("Select Runs To Execute...", tick);
        user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
        user.AnswerMessageBox(IDOK, std::nullopt, "Run Tidra");  // where the transcript goes
        user.ChooseMenu(MainWindow, CMD_SELECT_RUNS);
        EXPECT_TRUE(user.Pending().empty());
        if (ProcessLaunches().size() != before + 1) {
            ADD_FAILURE() << ProcessLaunches().size() - before << " launches";
            return STILL_ACTIVE;
        }
        DWORD code = STILL_ACTIVE;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (code == STILL_ACTIVE && std::chrono::steady_clock::now() < until) {
            ReapEndedProcesses();
            GetExitCodeProcess(ProcessLaunches().back().Process, &code);
            if (code == STILL_ACTIVE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        transcript = ReadFile(ProjectDir() / "Tidra.log");
        // The program then says that the batch ended, with each run's exit.
        user.AnswerMessageBox(IDOK, std::nullopt, "Run Tidra");
        PumpMessages();
        EXPECT_TRUE(user.Pending().empty());
        if (!MessageBoxesShown().empty()) ended = MessageBoxesShown().back().Text;
        return code;
    }

    fs::path ProjectDir() const { return Dir() / "study"; }

    platform::ScriptedUser user;
    std::string transcript;
    std::string ended;  // what the program said when the batch ended
};

}  // namespace tidra::test

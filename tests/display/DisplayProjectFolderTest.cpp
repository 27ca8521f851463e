// A user who only looks at a project leaves its folder as it was: the
// program opened on it, a simulation and a run selected, the option editors
// opened and cancelled, a result browser opened and closed, and all of it
// again after a new start. The program's own logs go to its state folder
// ($XDG_STATE_HOME/tidra), one pair that each start begins anew, and no file
// of the project's folder is held open between two commands.
#include "DisplayFixture.h"
#include "WindowManagerRequests.h"

#include "app/InsertCommands.h"
#include "app/Notifications.h"
#include "app/ProjectCommands.h"

#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;
namespace fs = std::filesystem;

// Every file and folder under a folder, with the size of each file (-1: a folder).
std::map<std::string, long long> Listing(const fs::path& folder) {
    std::map<std::string, long long> listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        listing[name] = entry.is_directory() ? -1 : static_cast<long long>(entry.file_size());
    }
    return listing;
}

// The files under a folder that a process holds open.
std::vector<std::string> OpenFilesUnder(pid_t pid, const fs::path& folder) {
    std::vector<std::string> open;
    const std::string prefix = fs::canonical(folder).string() + "/";
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && target.string().starts_with(prefix)) open.push_back(target.string());
    }
    return open;
}

class DisplayProjectFolder : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
        // The state folder lies outside the project's folder, as the user's home does.
        state_ = Dir().string() + "-state";
        setenv("XDG_STATE_HOME", state_.c_str(), 1);
        UseProgramLogFolder();  // as the program's start does
    }
    void TearDown() override {
        DisplayFixture::TearDown();
        std::error_code ec;
        fs::remove_all(state_, ec);
    }
    fs::path Logs() const { return fs::path(state_) / "tidra"; }

    // The run's files: every module on, and its hydrodynamic results.
    std::string WriteBay() {
        HoldProject({{1, 0}});
        SetRunFileNames(*CurrentProject->FirstSimulation->FirstRun, 1);
        EXPECT_TRUE(WriteProjectFile(MainWindow, *CurrentProject));
        FreeProject(CurrentProject);
        CurrentProject = nullptr;
        WriteHalfHourOfTide("Bay/data");
        WriteModelFileAllOn(1);
        WriteFile("Bay/data/Lagrangian_1.dat", "OUTPUT_CONC             : 2\n");
        WriteFile("Bay/data/Discharges_1.dat", "");
        WriteFile("Bay/data/HydrodynamicFile_1.dat", "");
        WriteWaterLevelResult("TransientHydrodynamics_1.hdf");
        return (Dir() / "Bay.tdp").string();
    }

    Script::Step ClickNode(const std::string& text, int type) {
        return {"the node " + text, [text] { return NodeShown(text, true); },
                [this, text] {
                    sim.MouseMove(NodePoint(text));
                    sim.MouseClick();
                },
                [type] { return SelectedItemType == type; }};
    }
    Script::Step DoubleClickRow(const std::string& option) { return DisplayFixture::DoubleClickRow(sim, option); }
    static Script::Step CancelIn(const std::string& title) {
        return {"the dialog " + title, [title] { return ActiveModal(title) != nullptr; },
                [] { PostMessage(ModalDialogs().back(), WM_COMMAND, IDCANCEL, 0); }};
    }
    static Script::Step Closed(const std::string& what, std::function<void()> then = [] {}) {
        return {what + " closed", [] { return ModalDialogs().empty() && !ActiveMessageBox(); }, std::move(then)};
    }
    // An option's editor, chosen in Open With..., opened and cancelled.
    void OpenAndCancel(std::vector<Script::Step>& steps, const std::string& option, const std::string& title) {
        steps.push_back(DoubleClickRow(option));
        steps.push_back({"Open With... for " + option, [] { return ActiveModal("Open With...") != nullptr; },
                         [] { PostMessage(ModalDialogs().back(), WM_COMMAND, IDC_CHOOSE_GUI, 0); }});
        steps.push_back(CancelIn(title));
        steps.push_back(Closed(title));
    }

    // The project opened with Open, the simulation and the run selected, every
    // option editor of the program, the run's properties and Select Runs
    // opened and cancelled, and in post-processing a result browser opened and
    // closed; back in pre-processing.
    void LookAtTheProject(const std::string& projectFile) {
        const std::string browser = "Bay - Run_1 - TransientHydrodynamics_1.hdf";
        Script script;
        script.LimitSeconds = 30;
        script.Steps = {{"the main window", [this] { return FrameActive(); },
                         [] { PostMessage(MainWindow, WM_COMMAND, CMD_OPEN, 0); }}};
        for (const Script::Step& step : TypeProjectPath(sim, projectFile, [] {})) script.Steps.push_back(step);
        script.Steps.insert(script.Steps.end(), {
            ClickNode("Bay", NODE_SIMULATION),
            {"the simulation's button",
             [] { return PartPoint(ShownTree(), "Bay", wxTREE_HITTEST_ONITEMBUTTON).has_value(); },
             [this] {
                 sim.MouseMove(*PartPoint(ShownTree(), "Bay", wxTREE_HITTEST_ONITEMBUTTON));
                 sim.MouseClick();
             },
             [] { return NodeShown("Run_1", true); }},
            ClickNode("Run_1", NODE_RUN),
            DoubleClickRow("Model"),
            CancelIn("Model Options"),
            Closed("the model options"),
        });
        OpenAndCancel(script.Steps, "Hydrodynamic", "Hydrodynamic Options");
        OpenAndCancel(script.Steps, "Geometry", "Geometry Options");
        OpenAndCancel(script.Steps, "Discharges", "Discharge List");
        OpenAndCancel(script.Steps, "Lagrangian", "Lagrangian Options");
        OpenAndCancel(script.Steps, "HydrodynamicFile", "Hydrodynamic File");
        script.Steps.insert(script.Steps.end(), {
            // The run's properties, and Select Runs, cancelled.
            {"the run's properties", [] { return true; },
             [] { PostMessage(MainWindow, WM_COMMAND, CMD_PROPERTIES, 0); }},
            CancelIn("Model Options"),
            Closed("the run's properties", [] { PostMessage(MainWindow, WM_COMMAND, CMD_SELECT_RUNS, 0); }),
            CancelIn("Select Runs To Execute..."),
            Closed("Select Runs", [] { PostMessage(MainWindow, WM_COMMAND, CMD_POST_PROCESSOR, 0); }),
            {"post-processing", [] { return PostProcessingMode && ZudaridWindow && RowShown("Hydrodynamic"); },
             // The main window taken back by its title bar.
             [this] { ClickTitleBar(sim); }},
            DoubleClickRow("Hydrodynamic"),
            // Its close box, again while a busy display lets the request pass unseen.
            {"the browser", [&] { return ShownBrowser(browser) && ShownBrowser(browser)->IsActive(); },
             [&] { AskManagerToClose(browser); }, [&] { return ShownBrowser(browser) == nullptr; }},
            {"the browser closed", [] { return true; },
             [] { PostMessage(MainWindow, WM_COMMAND, CMD_PRE_PROCESSOR, 0); }},
            {"pre-processing", [] { return !PostProcessingMode && !ZudaridWindow; }, [] { PostQuitMessage(0); }},
        });
        script.Diagnose = [] {
            return "focused window \"" + FocusedWindowTitle() + "\", selected " + std::to_string(SelectedItemType) +
                   ", dialogs " + std::to_string(ModalDialogs().size());
        };
        script.Run();
        ASSERT_EQ(script.Next, script.Steps.size());
    }

    wxUIActionSimulator sim;

private:
    std::string state_;
};

TEST_F(DisplayProjectFolder, LookingAtAProjectChangesNothingInItsFolderAndHoldsNothingThereOpen) {
    const std::string projectFile = WriteBay();
    const auto before = Listing(Dir());
    ASSERT_TRUE(before.contains("Bay/res/TransientHydrodynamics_1.hdf"));

    // Held while the project is open: its lock file alone.
    const std::vector<std::string> held = {(fs::canonical(Dir()) / "Bay.tdp.lock").string()};
    ASSERT_TRUE(before.contains("Bay.tdp.lock"));
    LookAtTheProject(projectFile);
    EXPECT_EQ(Listing(Dir()), before);
    EXPECT_EQ(OpenFilesUnder(getpid(), Dir()), held);
    // The program's logs are in its state folder, made private, and closed.
    struct stat folder {};
    ASSERT_EQ(lstat(Logs().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_GT(fs::file_size(Logs() / "UsedKeyWords.dat"), 0u);  // the editors read their files
    EXPECT_EQ(OpenFilesUnder(getpid(), Logs()), std::vector<std::string>{});

    // A new start: the project released and the main window made again.
    ReleaseOpenProject(MainWindow);
    EXPECT_EQ(OpenFilesUnder(getpid(), Dir()), std::vector<std::string>{});
    DestroyWindow(MainWindow);
    PumpMessages();
    MSG quit;  // the end of the first start's loop
    ASSERT_TRUE(PeekMessage(&quit, nullptr, 0, 0, PM_REMOVE) && quit.message == WM_QUIT);
    UseProgramLogFolder();
    ASSERT_TRUE(StartUp(Instance, Instance, SW_SHOWMAXIMIZED));
    ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
    LookAtTheProject(projectFile);
    EXPECT_EQ(Listing(Dir()), before);
    EXPECT_EQ(OpenFilesUnder(getpid(), Dir()), held);
    // One pair for this start and the last start's, whatever the number of starts.
    std::set<std::string> logs;
    for (const auto& entry : fs::directory_iterator(Logs())) logs.insert(entry.path().filename().string());
    EXPECT_EQ(logs, (std::set<std::string>{"Error_and_Messages.log", "UsedKeyWords.dat",
                                           "Error_and_Messages_previous.log", "UsedKeyWords_previous.dat"}));

    // The program itself, started in the project's folder, makes nothing there either.
    const std::string picture = ArtefactPath("project-folder-start.png");
    const std::string command = "cd '" + Dir().string() + "' && TIDRA_SCREENSHOT='" + picture + "' '" TIDRA_PROGRAM
                                "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Listing(Dir()), before);
}

}  // namespace
}  // namespace tidra::test::display

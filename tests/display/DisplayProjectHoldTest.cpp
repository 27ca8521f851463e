// The project's hold on the screen: a second program (this test program
// started again on the same display, playing a user of its own) is refused
// the project file, and the one it was saved from, once the first program has
// set its Project File to another folder in Properties and saved; the project
// file saved there opens with its simulations found; a project in a read-only
// folder says so when it opens, and why its save fails.
#include "DisplayFixture.h"
#include "support/FullDisk.h"

#include "app/ProjectDialogs.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"

#include <wx/generic/msgdlgg.h>
#include <wx/listctrl.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace fs = std::filesystem;

// What the second program is given: the project file it opens, and the file
// where it writes what it was told.
constexpr const char* SecondProgramOpens = "TIDRA_SECOND_PROGRAM_OPENS";
constexpr const char* SecondProgramSays = "TIDRA_SECOND_PROGRAM_SAYS";

// This test program again, running only the current test, which then plays
// the second program; its output goes to said.log.
pid_t StartSecondProgram(const std::string& projectFile, const std::string& said) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> variables = {std::string(SecondProgramOpens) + "=" + projectFile,
                                          std::string(SecondProgramSays) + "=" + said};
    for (char** v = environ; *v; ++v)
        if (std::string_view(*v).rfind("TIDRA_SECOND_PROGRAM_", 0) != 0) variables.emplace_back(*v);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string log = said + ".log";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    if (posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The second program: its main window taken by its title bar, Project >
// Open, the path typed, Enter until it is told something; what it was told
// and whether it opened the project are written where the first one reads.
class DisplayProjectHold : public DisplayFixture {
protected:
    void PlaySecondProgram(const std::string& projectFile, const std::string& said);
};

void DisplayProjectHold::PlaySecondProgram(const std::string& projectFile, const std::string& said) {
    wxUIActionSimulator sim;
    std::string told;
    Script script;
    script.LimitSeconds = 40;
    script.Steps = {
        {"its main window", [this] { return Frame() && Frame()->IsShownOnScreen(); },
         [&] {
             if (!FrameActive()) ClickTitleBar(sim);
         },
         [this] { return FrameActive(); }},
        {"Open", [this] { return FrameActive(); }, [] { PostMessage(MainWindow, WM_COMMAND, CMD_OPEN, 0); }},
        // The path typed once its file dialog has the keyboard, then Enter
        // every half second; a dialog that lost the keyboard to the other
        // program's window is clicked, and one that went without a choice
        // (its typing lost on a busy display) is opened again.
        {"what it is told",
         [&, ticks = 0, typed = false]() mutable {
             if (ActiveMessageBox() || ProjectOpen) return true;
             const std::string title = FocusedWindowTitle();
             const bool dialog = !title.empty() && title != WindowText(MainWindow);
             ++ticks;
             if (dialog && !typed) {
                 sim.Text(projectFile.c_str());
                 typed = true;
                 ticks = 0;
             } else if (dialog && ticks % 25 == 0) {
                 sim.Char(WXK_RETURN);
             } else if (!dialog && ticks % 100 == 0) {
                 if (FrameActive()) {
                     typed = false;
                     PostMessage(MainWindow, WM_COMMAND, CMD_OPEN, 0);
                 } else {
                     ClickTitleBar(sim);
                 }
             }
             return false;
         },
         [&] {
             if (ActiveMessageBox()) told = ActiveMessageBox()->GetMessage().ToStdString();
             EXPECT_TRUE(platform::display::SaveScreenshot(MainWindow, ArtefactPath("second-program-refused.png")));
             if (ActiveMessageBox()) sim.Char(WXK_RETURN);
         }},
        {"the box answered", [] { return !ActiveMessageBox() && ModalDialogs().empty(); },
         [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] {
        platform::display::SaveScreenshot(MainWindow, ArtefactPath("second-program-stuck.png"));
        return "focused window \"" + FocusedWindowTitle() + "\", top windows " + std::to_string(wxTopLevelWindows.size());
    };
    script.Run();
    WriteFile(said, told + "\n" + (ProjectOpen ? "opened" : "not opened"));
}

TEST_F(DisplayProjectHold, ASecondProgramIsRefusedTheProjectOnceItsProjectFileIsSetElsewhere) {
    if (const char* opens = std::getenv(SecondProgramOpens))
        return PlaySecondProgram(opens, std::getenv(SecondProgramSays));
    const std::string projectFile = WriteProject({{1, 0}});
    WriteModelFileAllOn(1);
    fs::create_directories(Dir() / "Other study");
    const std::string moved = (Dir() / "Other study" / "Bay moved.tdp").string();
    wxUIActionSimulator sim;
    pid_t second = -1;
    std::vector<std::string> secondOpens = {projectFile, moved};
    const std::string said = (Dir() / "second program said").string();
    std::vector<std::string> told, logs;  // what the second program was told, and its output
    // The second program started on the next file once the one before has ended.
    const auto secondEnded = [&] {
        int status = 0;
        if (second > 0 && waitpid(second, &status, WNOHANG) != second) return false;
        if (second > 0) {
            told.push_back(ReadFile(said));
            logs.push_back(ReadFile(said + ".log"));
            fs::remove(said);
        }
        second = -1;
        return true;
    };
    const auto startSecond = [&] {
        if (secondOpens.empty()) return;
        second = StartSecondProgram(secondOpens.front(), said);
        secondOpens.erase(secondOpens.begin());
    };
    const auto projectFileEdit = [] {
        HWND dialog = ActiveModal("Project");
        return dialog ? GetDlgItem(dialog, IDC_PROJECT_FILE) : nullptr;
    };
    Script script;
    script.LimitSeconds = 60;
    script.Steps = {{"the main window", [this] { return FrameActive(); },
                     [] { PostMessage(MainWindow, WM_COMMAND, CMD_OPEN, 0); }}};
    for (const Script::Step& step : TypeProjectPath(sim, projectFile, [] {})) script.Steps.push_back(step);
    script.Steps.insert(script.Steps.end(), {
        {"the project's node", [] { return NodeShown("Bay Study", true); },
         [&] {
             sim.MouseMove(NodePoint("Bay Study"));
             sim.MouseClick();
         },
         [] { return SelectedItemType == NODE_PROJECT; }},
        {"Properties", [this] { return FrameActive(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_PROPERTIES, 0); }},
        // The Project File's text replaced by the path in the other folder.
        {"the Project File in the Project dialog",
         [&] { return projectFileEdit() && platform::display::Shown(projectFileEdit())->IsShownOnScreen(); },
         [&] {
             sim.MouseMove(Centre(platform::display::Shown(projectFileEdit())));
             sim.MouseClick();
             // A paste over its text.
             dynamic_cast<wxTextCtrl*>(platform::display::Shown(projectFileEdit()))->SetValue(wxString::FromUTF8(moved));
         },
         [&] { return projectFileEdit() && WindowText(projectFileEdit()) == moved; }},
        {"OK", [&] { return projectFileEdit() != nullptr; },
         [&] {
             sim.MouseMove(Centre(platform::display::Shown(GetDlgItem(ActiveModal("Project"), IDC_DIALOG_OK))));
             sim.MouseClick();
         },
         [] { return ModalDialogs().empty(); }},
        {"Save", [this] { return FrameActive(); }, [] { PostMessage(MainWindow, WM_COMMAND, CMD_SAVE, 0); }},
        {"saved in the other folder",
         [&] { return fs::exists(moved) && ModalDialogs().empty() && !ActiveMessageBox(); }, startSecond},
        {"the second program on the first file", secondEnded, startSecond},
        {"the second program on the file saved elsewhere", secondEnded,
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_CLOSE, 0); }},
        // Closed here, the file saved elsewhere opens with its simulation found.
        {"closed", [] { return !ProjectOpen && ModalDialogs().empty(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_OPEN, 0); }},
    });
    for (const Script::Step& step : TypeProjectPath(sim, moved, [] {})) script.Steps.push_back(step);
    script.Steps.insert(script.Steps.end(), {
        {"the simulation's button", [] { return PartPoint(ShownTree(), "Bay", wxTREE_HITTEST_ONITEMBUTTON).has_value(); },
         [&] {
             sim.MouseMove(*PartPoint(ShownTree(), "Bay", wxTREE_HITTEST_ONITEMBUTTON));
             sim.MouseClick();
         },
         [] { return NodeShown("Run_1", true); }},
        {"the run", [] { return NodeShown("Run_1", true) && !ActiveMessageBox(); },
         [&] {
             sim.MouseMove(NodePoint("Run_1"));
             sim.MouseClick();
         },
         [] { return SelectedItemType == NODE_RUN; }},
        {"its option list", [] { return RowShown("Model"); },
         [] {
             EXPECT_TRUE(platform::display::SaveScreenshot(MainWindow, ArtefactPath("project-saved-elsewhere.png")));
             PostQuitMessage(0);
         }},
    });
    script.Diagnose = [&] {
        return "focused window \"" + FocusedWindowTitle() + "\", dialogs " + std::to_string(ModalDialogs().size()) +
               ", second program " + std::to_string(second) + ": " + ReadFile(said + ".log");
    };
    script.Run();
    if (second > 0) {
        kill(second, SIGTERM);
        waitpid(second, nullptr, 0);
    }
    ASSERT_EQ(script.Next, script.Steps.size());
    ASSERT_EQ(told.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string file = i == 0 ? fs::canonical(projectFile).string() : fs::canonical(moved).string();
        EXPECT_EQ(told[i], BoxText("The project file " + file + " is open in another program (process " +
                                   std::to_string(::getpid()) +
                                   ").\nIt is not opened here: a save in one program would undo what the other did "
                                   "(a run deleted there would come back).\nClose the project there first.") +
                               "\nnot opened")
            << logs[i];
    }
    EXPECT_EQ(TrimRight(CurrentProject->ProjectDirectory), fs::canonical(Dir()).string());
    auto* list = dynamic_cast<wxListCtrl*>(platform::display::Shown(ListView));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemText(list->FindItem(-1, "Model"), 1).ToStdString(), "OK");
}

// A project whose folder is mounted read-only: said when it opens, with the
// hold it cannot take; Save says why it fails.
TEST_F(DisplayProjectHold, AProjectInAReadOnlyFolderSaysSoAtOpenAndItsSaveSaysWhy) {
    const std::string projectFile = WriteProject({{1, 0}});
    WriteModelFileAllOn(1);
    // The program's logs, which the readers write, in a folder of their own, as the program has them.
    const std::string logs = Dir().string() + "-logs";
    fs::create_directories(logs);
    ModuleEnterData::SetLogFolder(logs);
    ScopeExit forget([&] {
        ModuleEnterData::SetLogFolder("");
        std::error_code ec;
        fs::remove_all(logs, ec);
    });
    ReadOnlyFolder readOnly(Dir());
    if (!readOnly.Mounted()) GTEST_SKIP() << "making a folder read-only for root takes a mount";
    wxUIActionSimulator sim;
    std::vector<std::string> said;
    const auto answer = [&](const char* picture) {
        return [&, picture] {
            said.push_back(ActiveMessageBox()->GetMessage().ToStdString());
            EXPECT_TRUE(platform::display::SaveScreenshot(MainWindow, ArtefactPath(picture)));
            sim.Char(WXK_RETURN);
        };
    };
    Script script;
    script.Steps = {{"the main window", [this] { return FrameActive(); },
                     [] { PostMessage(MainWindow, WM_COMMAND, CMD_OPEN, 0); }}};
    for (const Script::Step& step : TypeProjectPath(sim, projectFile, [] {})) script.Steps.push_back(step);
    script.Steps.insert(script.Steps.end(), {
        {"what the open says", [] { return ActiveMessageBox() != nullptr; }, answer("read-only-project-open.png"),
         [] { return !ActiveMessageBox(); }},
        {"Save", [this] { return FrameActive() && !ActiveMessageBox(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_SAVE, 0); }},
        {"what the save says", [] { return ActiveMessageBox() != nullptr; }, answer("read-only-project-save.png"),
         [] { return !ActiveMessageBox(); }},
        {"the box answered", [this] { return FrameActive() && !ActiveMessageBox(); }, [] { PostQuitMessage(0); }},
    });
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    ASSERT_EQ(said.size(), 2u);
    const std::string file = fs::canonical(projectFile).string();
    EXPECT_EQ(UnwrappedBoxText(said[0]).rfind("The project file " + file +
                                                  " is in a folder this program cannot write in: Read-only file "
                                                  "system. The project can be looked at here, but it cannot be saved "
                                                  "there. It is open without its hold (",
                                              0),
              0u)
        << said[0];
    EXPECT_EQ(UnwrappedBoxText(said[1]), "Cant save Project File. Please Verify the Path Cannot write " + file +
                                             ": Read-only file system. The project file there is as it was.");
    EXPECT_TRUE(ProjectOpen);
}

}  // namespace
}  // namespace tidra::test::display

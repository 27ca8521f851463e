// The browser over the example study's results, on the screen as a user
// works with it: a run started again while its result's window is open, and
// a double click on the result's row shows the new tree in that window and
// says it was read again; a result opened while its run still writes it, and
// after the run was killed, says why its tree is empty and names the HDF5
// file beside it.
#include "DisplayFixture.h"

#include "app/InsertCommands.h"
#include "app/Notifications.h"
#include "browser/Browser.h"
#include "platform/RunLock.h"
#include "platform/display/ScreenCapture.h"

#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;
namespace fs = std::filesystem;

const char* const Title = "Bay - Run_1 - TransientHydrodynamics_1.hdf";

// Run 1 of the study, to the minute given, in its exe as the batch file
// starts it.
void SetEnd(int minutes) {
    const std::string model = ReadFile("Bay/data/Model_1.dat");
    const std::size_t at = model.find("END : ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = model.find('\n', at);
    WriteFile("Bay/data/Model_1.dat", model.substr(0, at) + "END : 2000 1 1 " + std::to_string(minutes / 60) + " " +
                                          std::to_string(minutes % 60) + " 0" + model.substr(end));
}

// Starts run 1's model in the background; returns its process.
pid_t StartRun1() {
    fs::copy_file("Bay/data/Nomfich_1.dat", "Bay/exe/nomfich.dat", fs::copy_options::overwrite_existing);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir("Bay/exe") != 0) _exit(127);
        const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        setenv("OMP_NUM_THREADS", "2", 1);
        setenv("OMP_WAIT_POLICY", "passive", 1);
        execl(TIDRA_MODEL_PROGRAM, TIDRA_MODEL_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Run 1 to its end; its exit code.
int RunRun1() {
    const pid_t child = StartRun1();
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DisplayBrowserLive : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
        // The example study, set up and run by its script for two minutes,
        // as the simulation Bay of the project.
        const std::string out = CommandOutput("bash '" TIDRA_SOURCE_DIR "/scripts/run-example.sh' --model '" TIDRA_MODEL_PROGRAM
                                              "' --minutes 2 '" + (Dir() / "ex").string() + "' 2>&1");
        const std::string said = "The study and its results: ";
        const std::size_t at = out.find(said);
        ASSERT_NE(at, std::string::npos) << out;
        const std::string study = out.substr(at + said.size(), out.find('\n', at) - at - said.size());
        fs::remove_all("Bay");
        fs::rename(study, "Bay");
        const std::string bay = fs::absolute("Bay").string();
        for (const char* list : {"Bay/data/Nomfich_1.dat", "Bay/data/Nomfich_2.dat"}) {
            std::string text = ReadFile(list);
            for (std::size_t p = text.find(study); p != std::string::npos; p = text.find(study, p + bay.size()))
                text.replace(p, study.size(), bay);
            WriteFile(list, text);
        }
        HoldProject({{1, 0}});
        run = CurrentProject->FirstSimulation->FirstRun;
        SetRunFileNames(*run, run->RUN_ID);
        CreateProjectViews(MainWindow);
    }
    void TearDown() override {
        if (model > 0) {
            kill(model, SIGKILL);
            waitpid(model, nullptr, 0);
        }
        DisplayFixture::TearDown();
    }
    void ClickTitleBar() {
        DisplayFixture::ClickTitleBar(sim);
        clicked_ = std::chrono::steady_clock::now();
    }
    // Double-clicks the result's row once the main window is active and shows
    // it, later than a double click's time after the last click.
    Script::Step DoubleClickRow(const std::string& name) {
        return {name,
                [this] {
                    return FrameActive() && RowShown("Hydrodynamic") &&
                           std::chrono::steady_clock::now() - clicked_ > std::chrono::milliseconds(800);
                },
                [this] {
                    sim.MouseMove(RowPoint("Hydrodynamic"));
                    sim.MouseDblClick();
                    clicked_ = std::chrono::steady_clock::now();
                }};
    }
    // The run selected in post-processing, the main window taken back.
    Script::Step SelectTheRun() {
        return SelectInPostProcessing(run, [this] { ClickTitleBar(); });
    }
    static HWND Browser() {
        wxTopLevelWindow* shown = ShownBrowser(Title);
        return shown ? display::CoreWindowOf(shown) : nullptr;
    }
    // The browser's tree as the screen shows it.
    static wxTreeCtrl* ShownTree() {
        HWND browser = Browser();
        auto* tree = browser ? dynamic_cast<wxTreeCtrl*>(display::Shown(GetDlgItem(browser, scanlet::TreeControl))) : nullptr;
        return tree && tree->IsShownOnScreen() ? tree : nullptr;
    }
    static bool TreeShows(const std::string& text) { return ShownTree() && ShownTreeItem(ShownTree(), text).IsOk(); }
    // The note below the tree as the screen shows it (empty: none shown).
    static std::string ShownNote() {
        HWND browser = Browser();
        auto* note = browser ? dynamic_cast<wxStaticText*>(display::Shown(GetDlgItem(browser, scanlet::NoteControl))) : nullptr;
        if (!note || !note->IsShownOnScreen()) return std::string();
        std::string text = note->GetLabel().ToStdString();
        std::replace(text.begin(), text.end(), '\n', ' ');  // broken between words to fit
        return text;
    }
    // The step that waits for the browser's note to say `text`, keeps the note
    // and a screenshot of the browser (`shot`), then does `then`.
    static Script::Step NoteSaying(const std::string& text, std::string& note, const std::string& shot,
                                   const std::function<void()>& then) {
        return {"the note saying \"" + text + "\"", [text] { return ShownNote().find(text) != std::string::npos; },
                [text, &note, shot, then] {
                    note = ShownNote();
                    EXPECT_TRUE(display::SaveScreenshot(Browser(), ArtefactPath(shot)));
                    then();
                }};
    }
    std::string Diagnose() const {
        return "focused window \"" + FocusedWindowTitle() + "\", browser " + std::to_string(Browser() != nullptr) +
               ", note \"" + (Browser() ? scanlet::BrowserNoteOf(Browser()) : std::string()) + "\", shown note \"" +
               ShownNote() + "\"";
    }

    wxUIActionSimulator sim;
    RunRecord* run = nullptr;
    pid_t model = 0;

private:
    std::chrono::steady_clock::time_point clicked_{};
};

TEST_F(DisplayBrowserLive, ARunStartedAgainShowsItsNewTreeInTheWindowOpenOnItsResult) {
    std::string before, after;
    int code = -1;
    Script script;
    script.LimitSeconds = 60;
    script.Steps = {
        EnterPostProcessing(),
        SelectTheRun(),
        DoubleClickRow("the result's row"),
        {"the result's tree, two minutes of the run (two instants)", [] { return TreeShows("WaterLevel_2"); },
         [&] {
             EXPECT_FALSE(TreeShows("WaterLevel_3"));
             before = ShownNote();
             // The run started again, for twenty minutes, while the window is open.
             SetEnd(20);
             code = RunRun1();
             ClickTitleBar();
         }},
        DoubleClickRow("the result's row again"),
        {"the new tree, the note saying so",
         [] { return TreeShows("WaterLevel_3") && ShownNote().find("Read again at") != std::string::npos; },
         [&] {
             after = ShownNote();
             EXPECT_TRUE(display::SaveScreenshot(Browser(), ArtefactPath("browser-read-again.png")));
             PostQuitMessage(0);
         }},
    };
    script.Diagnose = [this] { return Diagnose(); };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_EQ(code, 0) << ReadFile("Bay/exe/console.txt");
    EXPECT_EQ(before, "");
    EXPECT_NE(after.find("the file was written since it was read."), std::string::npos) << after;
    // One window, the one open before.
    int browsers = 0;
    for (HWND w : TopLevelWindows()) browsers += IsWindow(w) && !scanlet::BrowserFileOf(w).empty() ? 1 : 0;
    EXPECT_EQ(browsers, 1);
    EXPECT_TRUE(TreeShows("WaterLevel_1"));
}

// While its run writes it, killed, then run to its end.
TEST_F(DisplayBrowserLive, AnUnfinishedResultSaysWhy) {
    SetEnd(12 * 60);
    std::string running, killed, whole;
    int code = -1;
    Script script;
    script.LimitSeconds = 60;
    script.Steps = {
        EnterPostProcessing(),
        SelectTheRun(),
        {"the model writing its results",
         [] { return true; },
         [&] { model = StartRun1(); }},
        {"the model's lock held and its HDF5 results written",
         [] {
             return platform::RunLockHolder("Bay/exe").has_value() &&
                    fs::exists("Bay/res/TransientHydrodynamics_1.hdf5") &&
                    fs::file_size("Bay/res/TransientHydrodynamics_1.hdf5") > 100000;
         },
         [] {}},
        DoubleClickRow("the result's row while its run writes it"),
        NoteSaying("Its run still writes this file", running, "browser-run-writes.png",
                   [&] {
                       kill(model, SIGKILL);
                       waitpid(model, nullptr, 0);
                       model = 0;
                       ClickTitleBar();
                   }),
        DoubleClickRow("the result's row after the run was killed"),
        NoteSaying("Its run did not finish this file", killed, "browser-run-killed.png",
                   [&] {
                       // The run again, to its end.
                       SetEnd(20);
                       code = RunRun1();
                       ClickTitleBar();
                   }),
        DoubleClickRow("the result's row after the run ended"),
        {"the whole tree", [] { return TreeShows("WaterLevel_3") && ShownNote().find("did not finish") == std::string::npos; },
         [&] {
             whole = ShownNote();
             PostQuitMessage(0);
         }},
    };
    script.Diagnose = [this] { return Diagnose(); };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_EQ(code, 0) << ReadFile("Bay/exe/console.txt");
    EXPECT_NE(running.find("a model runs in Bay\\exe (process "), std::string::npos) << running;
    EXPECT_NE(killed.find("it holds the output instants of the last readable copy"), std::string::npos) << killed;
    EXPECT_NE(killed.find("The HDF5 file Bay\\res\\TransientHydrodynamics_1.hdf5 beside it can be read ("),
              std::string::npos)
        << killed;
    EXPECT_NE(killed.find("Read Again (right click) or a double click on its row"), std::string::npos) << killed;
    EXPECT_NE(whole.find("the file was written since it was read."), std::string::npos) << whole;
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test::display

// An idle program costs no core: with five browser windows open on the
// example study's results (scripts/run-example.sh) and nothing happening, the
// program's loop waits on the display and brings no window in line with the
// window system again, as nothing in it changed (one that did so in a loop
// took a whole core with five windows on the results of a long run). The
// share of a core it takes over ten seconds is printed: the figure of the
// README, measured, not a bound of this test.
#include "DisplayFixture.h"

#include "app/InsertCommands.h"
#include "app/Notifications.h"
#include "browser/Browser.h"

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <cstdio>
#include <ctime>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;
namespace fs = std::filesystem;

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class DisplayIdle : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
    }
    void ClickTitleBar() {
        DisplayFixture::ClickTitleBar(sim);
        clicked_ = std::chrono::steady_clock::now();
    }
    // Opens the browser of a result row with a double click once the main
    // window is active and shows the row, then takes the main window back.
    std::vector<Script::Step> OpenBrowser(const std::string& option, const std::string& title) {
        return {{"a moment before " + option,
                 [this] { return std::chrono::steady_clock::now() - clicked_ > std::chrono::milliseconds(800); },
                 [] {}},
                DoubleClickRow(sim, option),
                {"the browser of " + option, [title] { return ShownBrowser(title) != nullptr; },
                 [this] { ClickTitleBar(); }}};
    }

    wxUIActionSimulator sim;

private:
    std::chrono::steady_clock::time_point clicked_{};
};

TEST_F(DisplayIdle, FiveBrowsersOnTheExamplesResultsTakeNoCoreWhileNothingHappens) {
    // The example study, each run shortened, its first run's results as Bay's.
    const std::string out = CommandOutput("bash '" TIDRA_SOURCE_DIR "/scripts/run-example.sh' --model '"
                                          TIDRA_MODEL_PROGRAM "' --minutes 30 '" + (Dir() / "s").string() + "' 2>&1");
    ASSERT_NE(out.find("The study and its results"), std::string::npos) << out;
    HoldProject({{1, 0}});
    RunRecord* run = CurrentProject->FirstSimulation->FirstRun;
    SetRunFileNames(*run, run->RUN_ID);
    WriteModelFileAllOn(run->RUN_ID);
    fs::create_directories("Bay/res");
    const std::vector<std::pair<std::string, std::string>> results = {
        {"Hydrodynamic", "TransientHydrodynamics_1.hdf"}, {"Surface", "TransientSurface_1.hdf"},
        {"Bottom", "TransientBottom_1.hdf"},             {"WaterProperties", "TransientWaterProperties_1.hdf"},
        {"Turbulence", "TransientTurbulence_1.hdf"}};
    for (const auto& [option, file] : results) fs::copy_file(Dir() / "s/estuary/res" / file, Dir() / "Bay/res" / file);
    CreateProjectViews(MainWindow);

    Script script;
    script.LimitSeconds = 60;
    script.Steps = {
        EnterPostProcessing(),
        SelectInPostProcessing(run, [&] { ClickTitleBar(); }),
    };
    for (const auto& [option, file] : results)
        for (Script::Step& step : OpenBrowser(option, "Bay - Run_1 - " + file)) script.Steps.push_back(step);
    script.Steps.push_back({"the main window again", [&] { return FrameActive(); }, [] { PostQuitMessage(0); }});
    script.Diagnose = [] {
        int browsers = 0;
        for (HWND w : TopLevelWindows())
            if (IsWindow(w) && !scanlet::BrowserFileOf(w).empty()) ++browsers;
        return std::to_string(browsers) + " browser windows open";
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    for (const auto& [option, file] : results) ASSERT_NE(ShownBrowser("Bay - Run_1 - " + file), nullptr) << file;

    // What the windows still have to draw is drawn; then ten seconds of the
    // program's loop with nothing happening.
    display::Settle(1000);
    wxTimer end;
    end.Bind(wxEVT_TIMER, [](wxTimerEvent&) { PostQuitMessage(0); });
    const double cpu = ProcessSeconds(), wall = WallSeconds();
    const std::uint64_t broughtInLine = display::WindowsBroughtInLine();
    end.StartOnce(10000);
    RunMessageLoop();
    const double share = (ProcessSeconds() - cpu) / (WallSeconds() - wall);
    std::printf("Idle with five browser windows open: %.2f %% of a core over %.1f s\n", 100 * share,
                WallSeconds() - wall);
    RecordProperty("IdleCorePercent", std::to_string(100 * share));
    EXPECT_EQ(display::WindowsBroughtInLine(), broughtInLine) << "windows brought in line while nothing changed";
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test::display

// Two result files of a run in two browser windows, as a user sees them:
// both on the screen, apart, told apart by their titles; entering
// post-processing again brings them over the main window, and a double click
// on a result already open brings its browser forward rather than opening
// another.
#include "DisplayFixture.h"

#include "WindowManagerRequests.h"
#include "app/InsertCommands.h"
#include "app/Notifications.h"
#include "browser/Browser.h"
#include "foundation/Arrays.h"
#include "hdf/HDFOutput.h"
#include "platform/display/ScreenCapture.h"

#include <wx/listctrl.h>
#include <wx/treectrl.h>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;



// A picture of the whole screen, once it is drawn (nothing raised for it).
bool SaveScreen(const std::string& path) {
    display::Settle(300);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    std::vector<unsigned char> rgb;
    if (!display::CaptureScreen(0, 0, width, height, rgb)) return false;
    wxImage picture(width, height);
    std::copy(rgb.begin(), rgb.end(), picture.GetData());
    return picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

// The browser windows of the core.
std::vector<HWND> Browsers() {
    std::vector<HWND> open;
    for (HWND w : TopLevelWindows())
        if (IsWindow(w) && !scanlet::BrowserFileOf(w).empty()) open.push_back(w);
    return open;
}

class DisplayBrowsers : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
    }
    void ClickTitleBar() { DisplayFixture::ClickTitleBar(sim); }
    Script::Step DoubleClickRow(const std::string& option) { return DisplayFixture::DoubleClickRow(sim, option); }
    // Waits out a double click's time, so that the next clicks are a double click of their own.
    Script::Step AMoment() {
        return {"a moment", [this] { return std::chrono::steady_clock::now() - clicked_ > std::chrono::milliseconds(800); },
                [] {}};
    }
    void Clicked() { clicked_ = std::chrono::steady_clock::now(); }

    wxUIActionSimulator sim;

private:
    std::chrono::steady_clock::time_point clicked_{};
};

TEST_F(DisplayBrowsers, TwoResultsGiveTwoWindowsApartThatComeBackAndAreNotOpenedTwice) {
    HoldProject({{1, 0}});
    RunRecord* run = CurrentProject->FirstSimulation->FirstRun;
    SetRunFileNames(*run, run->RUN_ID);
    WriteModelFileAllOn(run->RUN_ID);
    WriteWaterLevelResult("TransientHydrodynamics_1.hdf");
    WriteWaterLevelResult("TransientWaterProperties_1.hdf");
    CreateProjectViews(MainWindow);
    const std::string hydrodynamic = "Bay - Run_1 - TransientHydrodynamics_1.hdf";
    const std::string water = "Bay - Run_1 - TransientWaterProperties_1.hdf";
    const auto above = [](const std::string& title) { return StackingPlace(title) > StackingPlace(WindowText(MainWindow)); };
    wxRect first, second;
    HWND firstWindow = nullptr;
    unsigned firstRaised = 0;
    Script script;
    script.Steps = {
        EnterPostProcessing(),
        SelectInPostProcessing(run, [&] {
            ClickTitleBar();
            Clicked();
        }),
        AMoment(),
        DoubleClickRow("Hydrodynamic"),
        {"the hydrodynamic browser", [&] { return ShownBrowser(hydrodynamic) != nullptr; },
         [&] {
             ClickTitleBar();
             Clicked();
         }},
        AMoment(),
        DoubleClickRow("WaterProperties"),
        {"the water-properties browser, active",
         [&] { return ShownBrowser(water) && ShownBrowser(water)->IsActive() && ShownBrowser(hydrodynamic); },
         [&] {
             first = ShownBrowser(hydrodynamic)->GetScreenRect();
             second = ShownBrowser(water)->GetScreenRect();
             firstWindow = display::CoreWindowOf(ShownBrowser(hydrodynamic));
             EXPECT_TRUE(SaveScreen(ArtefactPath("two-browsers.png")));
             PostMessage(MainWindow, WM_COMMAND, CMD_PRE_PROCESSOR, 0);
         }},
        {"pre-processing, the main window over both",
         [&] { return !PostProcessingMode && !above(hydrodynamic) && !above(water); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_POST_PROCESSOR, 0); }},
        {"post-processing again, both browsers over the main window",
         [&] { return PostProcessingMode && above(hydrodynamic) && above(water); },
         [&] {
             EXPECT_TRUE(SaveScreen(ArtefactPath("browsers-back.png")));
             // The main window taken back, over both.
             ClickTitleBar();
             Clicked();
         }},
        {"the main window over both again", [&] { return FrameActive() && !above(hydrodynamic) && !above(water); },
         [&] { firstRaised = RaiseRequests(firstWindow); }},
        AMoment(),
        DoubleClickRow("Hydrodynamic"),
        {"the hydrodynamic browser forward, the other behind",
         [&] { return RaiseRequests(firstWindow) > firstRaised && above(hydrodynamic) && !above(water); },
         [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [&] {
        return "title \"" + WindowText(MainWindow) + "\", browsers " + std::to_string(Browsers().size()) +
               ", stacking: main " + std::to_string(StackingPlace(WindowText(MainWindow))) + ", hydrodynamic " +
               std::to_string(StackingPlace(hydrodynamic)) + ", water " + std::to_string(StackingPlace(water));
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());

    // Both on the screen, apart: the second a title bar lower and to the right.
    const wxRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    for (const wxRect& r : {first, second}) EXPECT_TRUE(screen.Contains(r)) << r.x << "," << r.y;
    EXPECT_GT(second.x, first.x);
    EXPECT_GT(second.y, first.y);
    // Below the main window's toolbar.
    EXPECT_GT(first.y, display::Shown(Toolbar)->GetScreenRect().GetBottom());
    // The double click opened no other window.
    EXPECT_EQ(Browsers().size(), 2u);
    EXPECT_NE(ShownBrowser(hydrodynamic), nullptr);
    EXPECT_NE(ShownBrowser(water), nullptr);
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test::display

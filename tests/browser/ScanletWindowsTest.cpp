// Browser windows that can be found: each one opens in a place of its own,
// cascaded below the owner's toolbar and inside the screen; the windows over
// a file, or all of them, come to the front and take the plot window given.
#include "browser/Browser.h"
#include "browser/Scanlet.h"

#include "foundation/Arrays.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "platform/Window.h"
#include "platform/Zudarid.h"
#include "support/ProcessState.h"
#include "support/TestSupport.h"

#include "ScanletFixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace platform;
using namespace ModuleHDFOutput;

inline namespace TIDRA_FILE_ID {

const bool resetBrowser = tidra::test::AddProcessReset([] {
    scanlet::State() = scanlet::BrowserState{};
    platform::ResetResourceModules();
});

// A result with one water level.
void WriteResult(const std::string& name) {
    HDFOutputObject* obj = nullptr;
    int create = 0;
    GetHDFFileAccess(nullptr, nullptr, &create);
    HDFOpenFile(obj, obj, name, create);
    tidra::Array2D<float> field(1, 3, 1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) field(i, j) = static_cast<float>(10 * i + j);
    SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar", .OutputNumber = 1,
                                 .DataSetName = "NotDefined", .Units = "m", .FillValue = -99.0f, .ILB = 1,
                                 .IUB = 3, .JLB = 1, .JUB = 2});
    HDFWriteScalar2D(obj, field);
    HDFCloseFile(obj);
}

POINT TopLeft(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top};
}

class ScanletWindows : public tidra::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        SetScreenSize(1280, 1024);
        scanlet::LoadScanletResources();
        SetZudaridFieldReader(scanlet::ReadGraphicsField);
        InitCommonControls();
        main = tidra::test::CreateMainWindow(40, 30, 900, 700);
        ASSERT_NE(main, nullptr);
        toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 900, 28, main, nullptr,
                                 nullptr, 0);
        ASSERT_NE(toolbar, nullptr);
        plot = ZudaridSettings(main);
        WriteResult("Result_1.hdf");
        WriteResult("Result_2.hdf");
    }
    void TearDown() override {
        if (IsWindow(main)) DestroyWindow(main);
        SetScreenSize(1280, 1024);
        EXPECT_THAT(user.Pending(), testing::IsEmpty());
        TempDirTest::TearDown();
    }
    HWND Open(const std::string& path = "Result_1.hdf") {
        return tidra::test::OpenBrowser(main, plot, path, "Bay", "Bay");
    }
    // The first place of the cascade: the main window's client area, below its toolbar.
    POINT Start() const {
        POINT origin{0, 0};
        ClientToScreen(main, &origin);
        RECT bar{};
        GetWindowRect(toolbar, &bar);
        return {origin.x, bar.bottom};
    }
    static int Step() { return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME); }
    static void Close(HWND browser) { SendMessage(browser, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); }

    ScriptedUser user;
    HWND main = nullptr;
    HWND toolbar = nullptr;
    HWND plot = nullptr;
};

MATCHER_P2(At, x, y, "") { return arg.x == x && arg.y == y; }

TEST_F(ScanletWindows, BrowsersCascadeBelowTheToolbarAndAFreedPlaceIsTakenAgain) {
    const POINT start = Start();
    const int step = Step();
    std::vector<HWND> browsers;
    for (int n = 0; n < 3; ++n) browsers.push_back(Open(n == 1 ? "Result_2.hdf" : "Result_1.hdf"));
    for (int n = 0; n < 3; ++n) {
        ASSERT_NE(browsers[n], nullptr);
        EXPECT_THAT(TopLeft(browsers[n]), At(start.x + n * step, start.y + n * step)) << n;
    }
    // The tree still fills the window at its new place.
    RECT tree{}, window{};
    GetWindowRect(GetDlgItem(browsers[2], scanlet::TreeControl), &tree);
    GetWindowRect(browsers[2], &window);
    EXPECT_GT(tree.left, window.left);
    EXPECT_LT(tree.bottom, window.bottom);

    Close(browsers[1]);
    EXPECT_THAT(TopLeft(Open()), At(start.x + step, start.y + step));
    // A window the user moved off its place frees that place.
    SetWindowPos(browsers[0], nullptr, 5, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_THAT(TopLeft(Open()), At(start.x, start.y));
}

// The windows stay inside the screen: when no further place fits, a window
// takes the place after the one of the window opened last.
TEST_F(ScanletWindows, TheCascadeStaysOnTheScreen) {
    struct Case {
        const char* Name;
        int OwnerX, OwnerY;  // where the main window is
        int Places;          // places of the cascade that fit
    } cases[] = {
        {"three places", 40, 30, 3},
        {"the owner at the screen's corner", 1200, 950, 1},
    };
    for (const Case& c : cases) {
        SetScreenSize(1280, 1024);
        SetWindowPos(main, nullptr, c.OwnerX, c.OwnerY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        HWND first = Open();
        ASSERT_NE(first, nullptr) << c.Name;
        RECT size{};
        GetWindowRect(first, &size);
        const int width = size.right - size.left, height = size.bottom - size.top;
        Close(first);
        const POINT start = Start();
        const int step = Step();
        if (c.Places > 1) SetScreenSize(1280, start.y + height + (c.Places - 1) * step + step / 2);
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
        const POINT firstPlace{std::min<int>(start.x, screenWidth - width), std::min<int>(start.y, screenHeight - height)};
        std::vector<HWND> browsers;
        for (int n = 0; n < c.Places + 2; ++n) {
            HWND browser = Open(n % 2 ? "Result_2.hdf" : "Result_1.hdf");
            ASSERT_NE(browser, nullptr) << c.Name;
            browsers.push_back(browser);
            RECT r{};
            GetWindowRect(browser, &r);
            EXPECT_GE(r.left, 0) << c.Name << n;
            EXPECT_GE(r.top, 0) << c.Name << n;
            EXPECT_LE(r.right, screenWidth) << c.Name << n;
            EXPECT_LE(r.bottom, screenHeight) << c.Name << n;
            const int place = n % c.Places;
            EXPECT_THAT(TopLeft(browser), At(firstPlace.x + place * step, firstPlace.y + place * step))
                << c.Name << " window " << n;
        }
        for (HWND browser : browsers) Close(browser);
    }
}

TEST_F(ScanletWindows, TheWindowsOverAFileComeToTheFrontAndTakeTheNewPlotWindow) {
    HWND first = Open("Result_1.hdf");
    HWND second = Open("Result_2.hdf");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const unsigned firstRaised = RaiseRequests(first), secondRaised = RaiseRequests(second);
    HWND newPlot = ZudaridSettings(main);

    // The path as the program writes it, or as the entry took it.
    for (const std::string path : {".\\Result_1.hdf", "Result_1.hdf  "}) {
        EXPECT_EQ(ScanletShowFile(&newPlot, path.data(), static_cast<int>(path.size())), first) << path;
    }
    EXPECT_EQ(RaiseRequests(first), firstRaised + 2);
    EXPECT_EQ(RaiseRequests(second), secondRaised);
    EXPECT_EQ(scanlet::State().PlotWindow, newPlot);

    // The first browser's plot requests now reach the new graphics window.
    HWND tree = GetDlgItem(first, scanlet::TreeControl);
    user.SelectTreeItem(tree, ScriptedUser::FindTreeItem(tree, "WaterLevel_1"));
    SendMessage(first, WM_COMMAND, MAKEWPARAM(30016, 0), 0);
    EXPECT_THAT(ZudaridShown(newPlot).Title, testing::StartsWith("WaterLevel_1, in "));

    // A file that no browser shows brings nothing forward; nor does a closed one.
    const std::string none = "Result_3.hdf", gone = "Result_1.hdf";
    EXPECT_EQ(ScanletShowFile(&newPlot, none.data(), static_cast<int>(none.size())), nullptr);
    EXPECT_EQ(ScanletShowFile(&newPlot, nullptr, 0), nullptr);
    Close(first);
    EXPECT_EQ(ScanletShowFile(&newPlot, gone.data(), static_cast<int>(gone.size())), nullptr);
    EXPECT_EQ(RaiseRequests(second), secondRaised);
}

TEST_F(ScanletWindows, EveryOpenWindowComesToTheFrontWithTheNewPlotWindow) {
    HWND first = Open("Result_1.hdf");
    HWND second = Open("Result_2.hdf");
    HWND third = Open("Result_1.hdf");
    const unsigned before[] = {RaiseRequests(first), RaiseRequests(second), RaiseRequests(third)};
    Close(second);
    HWND newPlot = ZudaridSettings(main);
    EXPECT_EQ(ScanletShowBrowsers(&newPlot), 2);
    EXPECT_EQ(RaiseRequests(first), before[0] + 1);
    EXPECT_EQ(RaiseRequests(third), before[2] + 1);
    EXPECT_EQ(scanlet::State().PlotWindow, newPlot);
    Close(first);
    Close(third);
    HWND none = nullptr;
    EXPECT_EQ(ScanletShowBrowsers(&none), 0);
    EXPECT_EQ(scanlet::State().PlotWindow, nullptr);
}

}  // namespace TIDRA_FILE_ID

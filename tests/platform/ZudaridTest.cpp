// The graphics window closes as a window of the program does (its close box,
// Alt+F4) and comes back with the next plot request, under the same handle;
// it opens large enough for a readable map, inside the main window; a field
// the same everywhere is drawn in one colour with its value, and a field that
// cannot be read adds no request.
#include "platform/ScriptedUser.h"
#include "platform/Window.h"
#include "platform/Zudarid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace platform;

inline namespace TIDRA_FILE_ID {

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

HWND MainWindowOf(int width, int height) {
    WNDCLASS wc;
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "ZudaridTestMain";
    RegisterClass(&wc);
    return CreateWindowEx(0, "ZudaridTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                          nullptr, nullptr, 0);
}

TEST(PlatformZudarid, ClosedByItsCloseBoxOrAltF4ItComesBackWithTheNextRequest) {
    ScriptedUser user;
    HWND main = MainWindowOf(1280, 1000);
    HWND plot = ZudaridSettings(main);
    ASSERT_NE(plot, nullptr);
    std::string record(PlotItemRecordSize, ' ');
    record.replace(0, 5, "a.hdf");
    const std::pair<const char*, std::function<void()>> closes[] = {
        {"close box", [&] { user.CloseWindow(plot); }},
        {"Alt+F4", [&] { user.PressKey(plot, VK_F4, 0, true); }},
    };
    std::size_t sent = 0;
    for (const auto& [how, close] : closes) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(IsWindowVisible(plot));
        close();
        EXPECT_TRUE(IsWindow(plot));  // the browsers' handle is still the window's
        EXPECT_FALSE(IsWindowVisible(plot));
        for (UINT message : {WM_USER + 1u, WM_USER + 2u}) {
            SendMessage(plot, message, 0, reinterpret_cast<LPARAM>(record.data()));
            EXPECT_TRUE(IsWindowVisible(plot));
        }
        sent += 2;
        EXPECT_EQ(ZudaridPlotRequests(plot).size(), sent);  // nothing lost while it was closed
        EXPECT_EQ(ZudaridShown(plot).Listed.size(), sent);
    }
    EXPECT_EQ(ZudaridWindowsOpened(), 1);
    DestroyWindow(plot);  // as the program does when post-processing ends
    EXPECT_FALSE(IsWindow(plot));
    DestroyWindow(main);
}

TEST(PlatformZudarid, OpensWithRoomForAReadableMapInsideTheMainWindow) {
    HWND main = MainWindowOf(1280, 1000);
    HWND plot = ZudaridSettings(main);
    RECT window{}, owner{}, client{};
    ASSERT_TRUE(GetWindowRect(plot, &window));
    ASSERT_TRUE(GetWindowRect(main, &owner));
    ASSERT_TRUE(GetClientRect(plot, &client));
    EXPECT_GE(client.right, 400 + 100);  // the map and its scale
    EXPECT_GE(client.bottom, 300 + 60);  // the map and the list
    EXPECT_GE(window.left, owner.left);
    EXPECT_GE(window.top, owner.top);
    EXPECT_LE(window.right, owner.right);
    EXPECT_LE(window.bottom, owner.bottom);
    EXPECT_GT(window.left, (owner.left + owner.right) / 2);  // right of the project tree
    // A map of a 4 by 5 grid is drawn at least 400 pixels across.
    SetZudaridFieldReader([](const std::string&, ZudaridField& field) -> std::optional<std::string> {
        field.Rows = 4;
        field.Columns = 5;
        field.Values.assign(20, 1.0f);
        return std::nullopt;
    });
    std::string record(PlotItemRecordSize, ' ');
    const auto put = [&record](std::size_t at, std::int32_t v) {
        for (int b = 0; b < 4; ++b) record[at + static_cast<std::size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    put(260, 720);  // a data set
    put(264, 2);    // of rank 2
    SendMessage(plot, WM_USER + 1, 0, reinterpret_cast<LPARAM>(record.data()));
    const BitmapRecord* map = BitmapOf(ZudaridShown(plot).Map);
    ASSERT_NE(map, nullptr);
    EXPECT_GE(map->Width, 400);
    SetZudaridFieldReader(nullptr);
    DestroyWindow(main);
}

// An "Add to Color" request of a 2-D data set of four by five cells, its
// "Units" attribute "C".
std::string ColourRecord() {
    std::string record(PlotItemRecordSize, ' ');
    const auto put = [&record](std::size_t at, std::int32_t v) {
        for (int b = 0; b < 4; ++b) record[at + static_cast<std::size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    record.replace(128, 13, "temperature_1");
    put(260, 720);  // a data set
    put(264, 2);    // of rank 2
    put(268, 4);
    put(272, 5);
    put(280, 1);  // one attribute
    record.replace(364, 5, "Units");
    record.replace(3004, 1, "C");
    return record;
}

// The palette indices of the map's pixels.
std::set<unsigned char> MapClasses(HWND plot) {
    const BitmapRecord* map = BitmapOf(ZudaridShown(plot).Map);
    return map ? std::set<unsigned char>(map->Pixels.begin(), map->Pixels.end()) : std::set<unsigned char>{};
}

TEST(PlatformZudarid, AFieldTheSameEverywhereIsDrawnInOneColourWithItsValue) {
    HWND main = MainWindowOf(1280, 1000);
    HWND plot = ZudaridSettings(main);
    // The values of the field's twenty cells, each case in turn.
    std::vector<float> values;
    SetZudaridFieldReader([&values](const std::string&, ZudaridField& field) -> std::optional<std::string> {
        field.Rows = 4;
        field.Columns = 5;
        field.Values = values;
        return std::nullopt;
    });
    // Rounding noise of n steps of a 4-byte real around v.
    const auto noisy = [](float v, int steps) {
        std::vector<float> field;
        for (int n = 0; n < 20; ++n) {
            float x = v;
            for (int s = 0; s < (n % (2 * steps + 1)) - steps; ++s) x = std::nextafter(x, 100.0f);
            for (int s = 0; s < steps - (n % (2 * steps + 1)); ++s) x = std::nextafter(x, -100.0f);
            field.push_back(x);
        }
        return field;
    };
    struct Case {
        const char* Name;
        std::vector<float> Values;
        bool Uniform;
        const char* Top;
        const char* Bottom;
    };
    const std::vector<Case> cases = {
        {"18 exactly", std::vector<float>(20, 18.0f), true, "18 C", ""},
        {"18 with the noise of its sums", noisy(18.0f, 15), true, "18 C", ""},
        {"34 with noise", noisy(34.0f, 8), true, "34 C", ""},
        {"0 everywhere", std::vector<float>(20, 0.0f), true, "0 C", ""},
        {"18 to 18.01", [] {
             std::vector<float> v(20, 18.0f);
             v[7] = 18.01f;
             return v;
         }(),
         false, "18.01 C", "18 C"},
    };
    const std::string record = ColourRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        values = c.Values;
        SendMessage(plot, WM_USER + 1, 0, reinterpret_cast<LPARAM>(record.data()));
        const ZudaridView view = ZudaridShown(plot);
        EXPECT_EQ(view.Uniform, c.Uniform);
        EXPECT_EQ(view.ScaleTop, c.Top);
        EXPECT_EQ(view.ScaleBottom, c.Bottom);
        const std::set<unsigned char> classes = MapClasses(plot);
        if (c.Uniform) {
            EXPECT_EQ(classes, std::set<unsigned char>{ZudaridScale[std::size(ZudaridScale) / 2]});
            EXPECT_EQ(view.Minimum, view.Maximum);
            EXPECT_NEAR(view.Maximum, c.Values[0], 1e-5f * std::fabs(c.Values[0]));
        } else {
            EXPECT_EQ(classes, (std::set<unsigned char>{ZudaridScale[0], ZudaridScale[std::size(ZudaridScale) - 1]}));
        }
    }
    SetZudaridFieldReader(nullptr);
    DestroyWindow(main);
}

// A field that cannot be read is said by the sender (the browser); the window
// keeps no request of it, lists nothing and stays as it was, closed too.
TEST(PlatformZudarid, AFieldThatCannotBeReadAddsNoRequest) {
    ScriptedUser user;
    HWND main = MainWindowOf(1280, 1000);
    HWND plot = ZudaridSettings(main);
    bool readable = false;
    SetZudaridFieldReader([&readable](const std::string&, ZudaridField& field) -> std::optional<std::string> {
        if (!readable) return "cannot be read";
        field.Rows = 4;
        field.Columns = 5;
        field.Values.assign(20, 1.0f);
        return std::nullopt;
    });
    const std::string record = ColourRecord();
    SendMessage(plot, WM_USER + 1, 0, reinterpret_cast<LPARAM>(record.data()));
    EXPECT_TRUE(ZudaridPlotRequests(plot).empty());
    EXPECT_TRUE(ZudaridShown(plot).Listed.empty());
    EXPECT_EQ(ZudaridShown(plot).Map, nullptr);
    user.CloseWindow(plot);
    SendMessage(plot, WM_USER + 1, 0, reinterpret_cast<LPARAM>(record.data()));
    EXPECT_FALSE(IsWindowVisible(plot));
    EXPECT_TRUE(ZudaridPlotRequests(plot).empty());
    // Readable, the same request is drawn and kept.
    readable = true;
    SendMessage(plot, WM_USER + 1, 0, reinterpret_cast<LPARAM>(record.data()));
    EXPECT_TRUE(IsWindowVisible(plot));
    EXPECT_EQ(ZudaridPlotRequests(plot).size(), 1u);
    EXPECT_NE(ZudaridShown(plot).Map, nullptr);
    SetZudaridFieldReader(nullptr);
    DestroyWindow(main);
}

}  // namespace

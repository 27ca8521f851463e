// The graphics window closes as a window of the program does (its close box,
// Alt+F4) and comes back with the next plot request, under the same handle;
// it opens large enough for a readable map, inside the main window.
#include "platform/ScriptedUser.h"
#include "platform/Window.h"
#include "platform/Zudarid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

}  // namespace

#include "platform/Zudarid.h"

#include "platform/Controls.h"
#include "platform/Window.h"

#include <algorithm>
#include <map>
#include <memory>

namespace platform {
namespace {

struct ZudaridState {
    int Opened = 0;
    std::map<std::uintptr_t, std::vector<PlotRequest>> Requests;
};
ZudaridState& State() {
    static ZudaridState state;
    return state;
}

constexpr const char* ZudaridClass = "ZudaridSettingsWindow";

LRESULT ZudaridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message > WM_USER && message <= WM_USER + 12) {
        PlotRequest request;
        request.Message = message;
        request.First = wParam;
        if (lParam) request.Item.assign(reinterpret_cast<const char*>(lParam), PlotItemRecordSize);
        State().Requests[NumberFromHandle(window)].push_back(std::move(request));
        return 0;
    }
    if (message == WM_DESTROY) State().Requests.erase(NumberFromHandle(window));
    return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

HWND ZudaridSettings(HWND mainWindow) {
    WNDCLASS wc;
    wc.lpfnWndProc = ZudaridProc;
    wc.lpszClassName = ZudaridClass;
    RegisterClass(&wc);  // fails harmlessly when registered before
    // In the main window's lower right corner, over the end of the option
    // list: the toolbar, the project tree and the list's rows stay in view.
    constexpr int width = 320, height = 240, margin = 24;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    RECT owner{};
    if (mainWindow && GetWindowRect(mainWindow, &owner)) {
        x = std::max<int>(owner.left, owner.right - width - margin);
        y = std::max<int>(owner.top, owner.bottom - height - margin);
    }
    HWND window = CreateWindowEx(0, ZudaridClass, "Graphics Settings", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, x, y,
                                 width, height, mainWindow, nullptr, nullptr, 0);
    if (window) State().Opened++;
    return window;
}

std::vector<PlotRequest> ZudaridPlotRequests(HWND window) {
    auto it = State().Requests.find(NumberFromHandle(window));
    return it == State().Requests.end() ? std::vector<PlotRequest>{} : it->second;
}

int ZudaridWindowsOpened() { return State().Opened; }
void ResetZudaridRecords() { State() = ZudaridState{}; }

}  // namespace platform

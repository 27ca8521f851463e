#include "platform/Zudarid.h"

#include "platform/Controls.h"
#include "platform/Window.h"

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
    HWND window = CreateWindowEx(0, ZudaridClass, "Graphics Settings", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                                 CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, mainWindow, nullptr, nullptr, 0);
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

// Stand-in for the outside graphics library: its settings entry opens a
// window of our own that receives the result browser's plot requests and
// keeps them where a test can read them.
#pragma once

#include "platform/WindowTypes.h"

#include <string>
#include <vector>

namespace platform {

// Size of the item record that travels with a plot request.
inline constexpr std::size_t PlotItemRecordSize = 5564;

struct PlotRequest {
    UINT Message = 0;  // WM_USER + 1 ... WM_USER + 12
    WPARAM First = 0;
    std::string Item;  // the item record's bytes, copied during the send
};

// Opens the graphics settings window for the main window and returns it.
HWND ZudaridSettings(HWND mainWindow);
// The plot requests the window has received.
std::vector<PlotRequest> ZudaridPlotRequests(HWND window);
// How many windows ZudaridSettings has opened.
int ZudaridWindowsOpened();
// Forgets the windows opened and the requests received (with the window system's reset).
void ResetZudaridRecords();

}  // namespace platform

// The result browser's one entry: opens a browser window over one HDF4 result
// file of a model run. Texts cross the entry as fixed-width, blank-padded
// strings with a separate length.
#pragma once

#include "platform/WindowTypes.h"

#include <string>
#include <vector>

extern "C" platform::HWND Scanlet(platform::HWND* ParentWindow, platform::HWND* PlotWindow,
                        const char* FileName, int FileNameLength,
                        const char* Caption1, int Caption1Length,
                        const char* Caption2, int Caption2Length);

namespace scanlet {

// Until the browser itself is built, each call of the entry is recorded here.
struct ScanletCall {
    platform::HWND ParentWindow = nullptr;
    platform::HWND PlotWindow = nullptr;
    std::string FileName;
    std::string Caption1;
    std::string Caption2;
};
const std::vector<ScanletCall>& RecordedScanletCalls();
void ClearRecordedScanletCalls();

}  // namespace scanlet

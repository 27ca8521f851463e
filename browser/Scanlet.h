// The result browser's one entry: opens a browser window over one HDF4 result
// file of a model run. Texts cross the entry as fixed-width, blank-padded
// strings with a separate length. The browser finds its resources under the
// module name "Scanlet.dll": the program registers them at start-up with
// scanlet::LoadScanletResources() (browser/Browser.h).
#pragma once

#include "platform/WindowTypes.h"

extern "C" platform::HWND Scanlet(platform::HWND* ParentWindow, platform::HWND* PlotWindow,
                        const char* FileName, int FileNameLength,
                        const char* Caption1, int Caption1Length,
                        const char* Caption2, int Caption2Length);

// Closes every browser window over the file (a path as the entry takes it,
// resolved against the current directory, with a separate length; trailing
// blanks are not part of it), as its close box does. Returns how many closed.
extern "C" int ScanletCloseFile(const char* FileName, int FileNameLength);

// Brings every open browser window over the file (a path as the entry takes
// it, with a separate length) to the front, each read again first when the
// file was written since the window read it or its run had not finished it
// then, and makes PlotWindow the window that every browser's plot requests go
// to, as the entry does. Returns the browser window opened last over the
// file, null when none is open.
extern "C" platform::HWND ScanletShowFile(platform::HWND* PlotWindow, const char* FileName, int FileNameLength);

// Brings every open browser window to the front, in the order they opened,
// each read again first as above, and makes PlotWindow the window that their
// plot requests go to. Returns how many.
extern "C" int ScanletShowBrowsers(platform::HWND* PlotWindow);

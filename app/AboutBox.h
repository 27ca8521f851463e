// The About box: the program's picture and three values of its version block.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

// Command 40028: shows ABOUTDLG modally over the main window.
void AboutCommand(platform::HWND mainWindow);
platform::INT_PTR AboutDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                               platform::LPARAM lParam);

}  // namespace tidra::app

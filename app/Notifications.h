// The main window's notifications: toolbar tooltips, tree selection, the
// tree's context menu and double clicks on the option list.
#pragma once

#include "platform/WindowTypes.h"

#include <string>
#include <vector>

namespace tidra::app {

// Buttons of the "Open With..." dialog CHOOSE_INTERFACE.
inline constexpr int IDC_CHOOSE_GUI = 1155;
inline constexpr int IDC_CHOOSE_NOTEPAD = 1156;

inline constexpr const char* OtherWindowOpenText = "Please close the other window first";

void OnNotify(platform::HWND& mainWindow, platform::NMHDR& header);

// "Open With...": ends with the chosen button; nothing else leaves it.
platform::INT_PTR ChooseInterfaceDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam);

// The last child program (Notepad or Solutex) started from the option list;
// none before the first start.
platform::HANDLE ChildProcessHandle();

// A window of a child program over a file: Notepad, or Solutex over the
// water-properties data file. File is the full path it opened.
struct TextWindow {
    platform::HANDLE Process = nullptr;
    std::string File;
};
// The windows over a file that the program started and that still run.
std::vector<TextWindow> OpenTextWindows();
// Closes such a window: its process (with what it started) ends, unsaved
// changes and all.
void EndTextWindow(platform::HANDLE process);

}  // namespace tidra::app

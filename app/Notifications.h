// The main window's notifications: toolbar tooltips, tree selection, the
// tree's context menu and double clicks on the option list.
#pragma once

#include "platform/WindowTypes.h"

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

}  // namespace tidra::app

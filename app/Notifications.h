// The main window's notifications: toolbar tooltips, tree selection, the
// tree's context menu and double clicks on the option list.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void OnNotify(platform::HWND& mainWindow, platform::NMHDR& header);

}  // namespace tidra::app

// Item properties: the editor of the selected tree node.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void ShowItemProperties(platform::HWND& mainWindow);

}  // namespace tidra::app

// The Select Runs command: the batch file and the model start.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void SelectRunsCommand(platform::HWND mainWindow);

}  // namespace tidra::app

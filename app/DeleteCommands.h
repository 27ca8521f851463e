// Deleting runs and simulations.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void DeleteCommand(platform::HWND mainWindow);

}  // namespace tidra::app

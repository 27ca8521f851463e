// Inserting simulations and runs.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void InsertSimulation(platform::HWND mainWindow);
void InsertRun(platform::HWND mainWindow);

}  // namespace tidra::app

// The project commands New, Open, Save, Close and Exit.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void NewProject(platform::HWND mainWindow);
void OpenProject(platform::HWND mainWindow);
void SaveProject(platform::HWND mainWindow);
void CloseProject(platform::HWND mainWindow);
void ExitProgram(platform::HWND mainWindow);

}  // namespace tidra::app

// The project tree and the option list.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void CreateProjectViews(platform::HWND mainWindow);
void FillOptionList();

}  // namespace tidra::app

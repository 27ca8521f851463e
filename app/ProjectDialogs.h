// Helpers shared by the project manager's dialogs.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

// Centres the dialog over its owner, kept on the screen; the size and the
// Z order stay. Without an owner the screen stands in for it.
void CenterWindow(platform::HWND dialog, platform::HWND owner);

}  // namespace tidra::app

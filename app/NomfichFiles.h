// The Create Nomfichs command and the run's nomfich files.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void CreateNomfichsCommand(platform::HWND mainWindow);

}  // namespace tidra::app

// The program's resources (menus, accelerators, strings, dialogs, bitmaps,
// version block), built in from resources/ and registered as the program's
// own module.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

// The resource text of resources/*.res.
const char* ProgramResourceText();
// Registers the program's module the first time and returns its handle; the
// module's file is the running program.
platform::HINSTANCE LoadProgramResources();

}  // namespace tidra::app

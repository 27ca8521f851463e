// Not built yet: the commands do nothing until their own work lands.
#include "app/DeleteCommands.h"

namespace tidra::app {

void DeleteCommand(platform::HWND) {}

}  // namespace tidra::app

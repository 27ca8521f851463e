// Not built yet: the commands do nothing until their own work lands.
#include "app/InsertCommands.h"

namespace tidra::app {

void InsertSimulation(platform::HWND) {}
void InsertRun(platform::HWND) {}

}  // namespace tidra::app

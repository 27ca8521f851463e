// Not built yet: the commands do nothing until their own work lands.
#include "app/BatchFile.h"

namespace tidra::app {

void SelectRunsCommand(platform::HWND) {}

}  // namespace tidra::app

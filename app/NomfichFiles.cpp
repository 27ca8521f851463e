// Not built yet: the commands do nothing until their own work lands.
#include "app/NomfichFiles.h"

namespace tidra::app {

void CreateNomfichsCommand(platform::HWND) {}

}  // namespace tidra::app

// Not built yet: the command does nothing until its own work lands.
#include "app/ItemProperties.h"

namespace tidra::app {

void ShowItemProperties(platform::HWND&) {}

}  // namespace tidra::app

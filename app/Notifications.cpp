// Not built yet: notifications are ignored until their own work lands.
#include "app/Notifications.h"

namespace tidra::app {

void OnNotify(platform::HWND&, platform::NMHDR&) {}

}  // namespace tidra::app

// The change of selection in the project tree; the other notifications are
// ignored until their own work lands.
#include "app/Notifications.h"

#include "app/MainWindow.h"
#include "app/ProjectViews.h"
#include "platform/Controls.h"

namespace tidra::app {

void OnNotify(platform::HWND& mainWindow, platform::NMHDR& header) {
    if (header.code == TVN_SELCHANGED) {
        const auto& change = reinterpret_cast<const NMTREEVIEW&>(header);
        SelectedTreeItem = change.itemNew.hItem;
        SelectedItemType = static_cast<int>(change.itemNew.lParam);
        FillOptionList();
        UpdateMenus(mainWindow);
    }
}

}  // namespace tidra::app

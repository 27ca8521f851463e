#include "app/ProjectDialogs.h"

#include "platform/Window.h"

namespace tidra::app {

using namespace platform;

void CenterWindow(HWND dialog, HWND owner) {
    RECT d, o;
    if (!GetWindowRect(dialog, &d)) return;
    int screenWidth = GetDeviceCaps(HORZRES), screenHeight = GetDeviceCaps(VERTRES);
    if (!GetWindowRect(owner, &o)) o = {0, 0, screenWidth, screenHeight};
    int width = d.right - d.left, height = d.bottom - d.top;
    int x = o.left + ((o.right - o.left) - width) / 2;
    int y = o.top + ((o.bottom - o.top) - height) / 2;
    if (x < 0)
        x = 0;
    else if (x + width > screenWidth)
        x = screenWidth - width;
    if (y < 0)
        y = 0;
    else if (y + height > screenHeight)
        y = screenHeight - height;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace tidra::app

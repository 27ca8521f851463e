/*
 * Copies a rectangle of the X root window into packed RGB bytes over a connection of its own,
 * reading only the part on the screen and scaling each channel by the image's masks.
 */
#include "platform/display/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace platform::display {
namespace {
// The 8 bits of a channel from a pixel, by the visual's mask.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
    // Without a set bit the loop below would find no end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1UL)) ++shift;
    // With mask 0xF800, shift is 11 and max 31, so a value of 16 becomes 16 * 255 / 31 = 131.
    unsigned long value = (pixel & mask) >> shift, max = mask >> shift;
    return static_cast<unsigned char>(value * 255UL / max);
}
}  // namespace

bool CaptureScreen(int x, int y, int width, int height, std::vector<unsigned char>& rgb) {
    if (width <= 0 || height <= 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    int left = std::max(x, 0), top = std::max(y, 0);
    // XGetImage fails with BadMatch when the rectangle leaves the root window.
    int right = std::min(x + width, attributes.width), bottom = std::min(y + height, attributes.height);
    bool ok = false;
    if (right > left && bottom > top) {
        XImage* image = XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        if (image) {
            // Sized for the whole request, so parts off the screen stay black; on failure rgb
            // keeps its old content.
            rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
            for (int row = top; row < bottom; ++row)
                for (int col = left; col < right; ++col) {
                    unsigned long pixel = XGetPixel(image, col - left, row - top);
                    // The image counts from the clipped corner, rgb from the requested one: with x
                    // = -10, screen column 0 lands in column 10.
                    std::size_t at = (static_cast<std::size_t>(row - y) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(col - x)) * 3;
                    rgb[at] = Channel(pixel, image->red_mask);
                    rgb[at + 1] = Channel(pixel, image->green_mask);
                    rgb[at + 2] = Channel(pixel, image->blue_mask);
                }
            XDestroyImage(image);
            ok = true;
        }
    }
    XCloseDisplay(display);
    return ok;
}

}  // namespace platform::display

// Reading back what the X server shows (kept apart: the X headers' macros
// would clash with the window system's names).
#pragma once

#include <vector>

namespace platform::display {

// The pixels of a rectangle of the screen, 3 bytes (red, green, blue) each,
// row by row from the top; false when the display cannot be read.
bool CaptureScreen(int x, int y, int width, int height, std::vector<unsigned char>& rgb);

}  // namespace platform::display

// The display backend: shows the windows of the in-memory window system on a
// real screen with wxWidgets, and turns the user's mouse and keyboard into the
// same calls the scripted user's hands make. The core stays the source of
// truth: before the program waits for input, the backend brings the shown
// windows in line with the core's records.
#pragma once

#include <cstdint>

#include "platform/WindowTypes.h"

#include <string>

class wxWindow;

namespace platform::display {

// Starts the backend on the display that DISPLAY names: takes over the input
// source and the answers to whatever asks the user, and gives the window
// system the screen's size. False, with nothing changed, when no display is
// reachable. The toolkit itself starts once a process: after a Stop that
// kept it, Start takes it up again as it is.
bool Start();
// Hands the input and the answers back and closes every shown window. With
// EndToolkit the toolkit ends too, and the backend cannot start again in this
// process (the toolkit keeps widgets of its first start that its cleanup
// frees): a program ends it as it ends, a test program keeps it for the
// next test.
void Stop(bool EndToolkit = true);
bool Active();

// Brings the shown windows in line with the core now.
void Sync();
// How many times, since the backend started, a top-level window was brought
// in line with the core with all it holds (it stays as it is while nothing
// in the program's windows changes).
std::uint64_t WindowsBroughtInLine();
// Lets the display handle what is pending (drawing, events) for about this
// long; user input that arrives meanwhile waits for the next input request.
void Settle(int milliseconds);

// Hands the user's input that waits to the core now, as the program's loop
// does when it asks for input (for a caller that runs no such loop).
void HandlePendingInput();

// Saves a picture of the window as the screen shows it, as a PNG file.
bool SaveScreenshot(HWND window, const std::string& path);

// The wx window that shows a core window (nullptr when none), and back.
wxWindow* Shown(HWND window);
HWND CoreWindowOf(const wxWindow* window);

}  // namespace platform::display

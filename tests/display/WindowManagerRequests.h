// What a user asks of the window manager rather than of the program's
// windows: a window closed from outside (its close box, a task bar), and
// where the top-level windows lie in the manager's stacking order.
#pragma once

#include <string>

namespace tidra::test::display {

// Asks the window manager to close the top-level window with this title, as
// its close box does (_NET_CLOSE_WINDOW); false when there is no such window.
bool AskManagerToClose(const std::string& title);

// The place of the top-level window with this title in the stacking order
// (0 at the bottom); -1 when there is none.
int StackingPlace(const std::string& title);

}  // namespace tidra::test::display

// Reals that an editor showed with SetDlgReal: FormatDialogReal shows few
// digits, so a field is read back only when the user changed its text.
#pragma once

#include "platform/Window.h"

#include <string>

namespace ModuleDialogTools {

// Shows value in the control and returns the text shown.
std::string ShowDlgReal(platform::HWND dialog, int control, float value);
// Reads the control into value only when its text differs from shown; an
// unreadable entry keeps value. Returns true when value was read.
bool ReadChangedDlgReal(platform::HWND dialog, int control, const std::string& shown, float& value);

}  // namespace ModuleDialogTools

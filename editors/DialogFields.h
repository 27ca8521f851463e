// Reals that an editor shows in full and reads back only when the user changed
// their text, so that a value the user did not touch is written unchanged.
#pragma once

#include "platform/Window.h"

#include <cstddef>
#include <string>

namespace ModuleDialogTools {

// The shortest text that reads back as value: every digit the value holds
// (1234567, 43210, 0.1), none it does not.
std::string FullDialogReal(float value);
// Shows value in the control with every digit it holds and returns the text shown.
std::string ShowDlgReal(platform::HWND dialog, int control, float value);
// Reads the control into value only when its text differs from shown, and
// then makes shown that text; an unreadable entry keeps value (and shown).
// Returns true when value was read.
bool ReadChangedDlgReal(platform::HWND dialog, int control, std::string& shown, float& value);

// A file picker of the editors: the open or save dialog with this title and
// filter (default extension "txt"; read-only box hidden, the path must exist,
// help shown). confirmed is 1 when a file was chosen; path is the chosen path,
// blank-padded to 256 characters. The current directory is kept.
using PickerCall = platform::BOOL (*)(platform::OPENFILENAME*);
void PickFile(platform::HWND owner, platform::HINSTANCE instance, PickerCall call, const char* title,
              const char* filter, std::string& path, int& confirmed);
// The points list of a point picker: columns Name, ID, I and J, one row per
// point of the points file, names cut to nameWidth and trimmed, numbers in full
// (a grid may have more than 9999 cells a side).
void FillDefinedPointList(platform::HWND list, const std::string& pointsFile, std::size_t nameWidth);

inline constexpr char DatFilter[] = "DAT Files (*.dat)\0*.dat\0All Files (*.*)\0*.*\0";

}  // namespace ModuleDialogTools

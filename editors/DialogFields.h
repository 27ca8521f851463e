// Reals that an editor shows in full and reads back only when the user changed
// their text, so that a value the user did not touch is written unchanged; the
// reading of every number a user types into an editor's field.
#pragma once

#include "editors/ModuleDialogTools.h"
#include "platform/Window.h"

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ModuleDialogTools {

// The shortest text that reads back as value: every digit the value holds
// (1234567, 43210, 0.1), none it does not.
std::string FullDialogReal(float value);
// Shows value in the control with every digit it holds and returns the text shown.
std::string ShowDlgReal(platform::HWND dialog, int control, float value);

// ---------------------------------------------------------------------------
// Numbers typed into fields. A field's whole text is its number: a text that
// is not one number of the field's kind (a decimal comma, letters, nothing)
// or that the field's 4-byte type cannot hold is refused, and so is a number
// outside the field's range. A refused field keeps its value and leaves a
// refusal that names the field and what it takes; the first one since the
// last take is kept, and the dialog shows it when the user asks for OK (or,
// in a tabbed dialog, leaves the page), staying open on the field.

// What a text reads as.
enum class FieldRead { Read, Empty, NotANumber, OutOfRange };
// A real in free form (sign, digits with a decimal point, an exponent E or D),
// blanks around it allowed; value is set only when read.
FieldRead ReadWholeReal(std::string_view text, float& value);
// A whole number (a sign only when isSigned), blanks around it allowed.
FieldRead ReadWholeInteger(std::string_view text, int& value, bool isSigned);

// The refusal of a field: the dialog or page and the control it is in.
struct FieldRefusal {
    platform::HWND Dialog = nullptr;
    int Control = 0;
    std::string Text;
};
// Keeps the refusal unless one is kept already.
void RefuseField(platform::HWND dialog, int control, std::string text);
// The refusal kept since the last take (and forgets it).
std::optional<FieldRefusal> TakeFieldRefusal();
// Shows the kept refusal in a message box over owner, puts the focus in its
// field and answers true; false when there is none.
bool ReportFieldRefusal(platform::HWND owner, const char* caption = "Error",
                        platform::UINT icon = platform::MB_ICONERROR);

// Field readers: true when the field read (value set), else a refusal is
// kept and value is unchanged. name is the field as the dialog labels it.
bool ReadDlgReal(platform::HWND dialog, int control, std::string_view name, float& value);
// Reads the control into value only when its text differs from shown, and
// then makes shown that text; true when it was read. An unchanged text is
// not read and refused nothing.
bool ReadChangedDlgReal(platform::HWND dialog, int control, std::string_view name, std::string& shown,
                        float& value);
// A whole number from lowest to highest; below 0 only when lowest is. within
// says where the range comes from ("the grid of Bathymetry.dat").
bool ReadDlgInteger(platform::HWND dialog, int control, std::string_view name, int& value, int lowest = 0,
                    int highest = INT_MAX, std::string_view within = {});
// The six fields of a date; name is the row's label ("Start"). The time is
// set only when all six read.
bool ReadDlgDate(platform::HWND dialog, const DateControls& controls, std::string_view name,
                 ModuleTime::DateTime& time);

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

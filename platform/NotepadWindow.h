// The Notepad stand-in's own text window (wxWidgets), for a machine where no
// editor is set up: the file's text, editable, with Save and Close, saved in
// the file's own form (NotepadText.h).
#pragma once

#include <string>

namespace platform {

// Shows the file (path as this system writes it) in the window until the user
// closes it; 0 then, 1 when the file cannot be shown (said as RefuseNotepad
// says it) or the window cannot open (said on the standard error).
int RunNotepadWindow(const std::string& path);

// Says why the stand-in opens nothing: on the standard error and, where a
// display is there for its window, in a message box that the user closes
// (started by the program, no one reads its standard error). Returns code,
// the exit code to end with.
int RefuseNotepad(const std::string& text, int code);

}  // namespace platform

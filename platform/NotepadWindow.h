// The Notepad stand-in's own text window (wxWidgets), for a machine where no
// editor is set up: the file's text, editable, with Save and Close, saved in
// the file's own form (NotepadText.h).
#pragma once

#include <string>

namespace platform {

// Shows the file (path as this system writes it) in the window until the user
// closes it; 0 then, 1 when the file cannot be shown or the window cannot
// open (said on the standard error).
int RunNotepadWindow(const std::string& path);

}  // namespace platform

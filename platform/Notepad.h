// The Notepad stand-in: opens one text file in the user's editor, or in a
// text window of its own when no editor is set up, and waits until the editor
// (or the window) ends, so that whoever started it sees it running as long as
// the file is open. The program tidra_notepad is this code; the process
// services start it for the program name "notepad".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Reads one environment variable; none when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The environment of this process.
EnvironmentReader ProcessEnvironment();

// The words that open a terminal window running a command given after them:
// $TERMINAL, else x-terminal-emulator, each followed by "-e"; none when that
// program cannot be found.
std::optional<std::vector<std::string>> TerminalCommand(const EnvironmentReader& environment);

// Whether the stand-in can open the file in its own text window: it is built
// with one, and DISPLAY names a display for it.
bool OwnNotepadWindow(const EnvironmentReader& environment);

// Whether the program of NotepadCommand is there to start.
bool NotepadCommandAvailable(const EnvironmentReader& environment);

// What keeps the Notepad stand-in from opening a file, said to the user with
// how to set it up; none when an editor is there or its own window can open.
// An editor or terminal that the user named and that cannot be found is said
// even then: the user asked for it.
std::optional<std::string> MissingEditorText(const EnvironmentReader& environment);

// The argument vector that opens path (converted with NativePath): the words
// of $VISUAL, else the words of $EDITOR inside a terminal window ($TERMINAL,
// else x-terminal-emulator, with "-e"), else the system's opener xdg-open.
// Blank or empty variables count as unset. The path is always one argument of
// its own, nothing passes through a shell, and a path beginning with "-" or
// "+" is given as "./" followed by it, so no editor takes it for an option.
std::vector<std::string> NotepadCommand(std::string_view path, const EnvironmentReader& environment);

// Runs the command for path with the process's own environment and waits for
// it; returns its exit code, 127 when it could not be started.
int RunNotepad(std::string_view path);

}  // namespace platform

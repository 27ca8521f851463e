/*
 * Builds the argument vector that opens a text file in the user's editor, runs it and waits for
 * its end. NotepadCommand alone picks the program; the checks for a missing editor call it with a
 * placeholder path and look at the first word of the result. The environment comes in through a
 * reader, so the choice can be made for other values than the process's own; RunNotepad uses the
 * real ones.
 */
#include "platform/Notepad.h"

#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace platform {

namespace {

// Splits at white space only and gives quotes no meaning: "my editor" -w, quotes included, becomes
// the three words "my, editor" and -w.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> WordsOf(const EnvironmentReader& environment, const char* name) {
    auto value = environment(name);
    return value ? Words(*value) : std::vector<std::string>{};
}

}  // namespace

EnvironmentReader ProcessEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        // Copied, because a later change of the environment may invalidate the pointer that getenv
        // returns.
        return std::string(value);
    };
}

namespace {
std::vector<std::string> TerminalWords(const EnvironmentReader& environment) {
    std::vector<std::string> command = WordsOf(environment, "TERMINAL");
    if (command.empty()) command = {"x-terminal-emulator"};
    command.push_back("-e");
    return command;
}
}  // namespace

std::optional<std::vector<std::string>> TerminalCommand(const EnvironmentReader& environment) {
    std::vector<std::string> command = TerminalWords(environment);
    if (!ProgramAvailable(command.front())) return std::nullopt;
    return command;
}

bool OwnNotepadWindow(const EnvironmentReader& environment) {
#ifdef TIDRA_NOTEPAD_WINDOW
    return !WordsOf(environment, "DISPLAY").empty();
#else
    (void)environment;
    return false;
#endif
}

bool NotepadCommandAvailable(const EnvironmentReader& environment) {
    return ProgramAvailable(NotepadCommand("file", environment).front());
}

std::optional<std::string> MissingEditorText(const EnvironmentReader& environment) {
    if (NotepadCommandAvailable(environment)) return std::nullopt;
    const std::string program = NotepadCommand("file", environment).front();
    if (!WordsOf(environment, "VISUAL").empty())
        return "The editor \"" + program + "\" named by VISUAL cannot be found.\n"
               "Set VISUAL to an editor that opens a window.";
    // With EDITOR in use the first word of the command is the terminal, not the editor, so the
    // message names the terminal as what is missing.
    const bool editor = !WordsOf(environment, "EDITOR").empty();
    const std::string noTerminal = "There is no terminal window (\"" + program + "\") to run the editor named by EDITOR.\n"
                                   "Set TERMINAL to a terminal program, or VISUAL to an editor that opens a window.";
    // A terminal the user named is asked for; without one, the own window stands in.
    if (editor && !WordsOf(environment, "TERMINAL").empty()) return noTerminal;
    if (OwnNotepadWindow(environment)) return std::nullopt;
    if (editor) return noTerminal;
    return "No text editor is set up to open the file.\n"
           "Set VISUAL to an editor that opens a window (or EDITOR to one that runs in a terminal),\n"
           "or install xdg-open (Debian's package xdg-utils).";
}

std::vector<std::string> NotepadCommand(std::string_view path, const EnvironmentReader& environment) {
    // A name that begins like an option ("-", or "+" that vi runs as a
    // command) is made plainly a path.
    std::string file = NativePath(path);
    if (!file.empty() && (file[0] == '-' || file[0] == '+')) file = "./" + file;
    std::vector<std::string> command = WordsOf(environment, "VISUAL");
    if (command.empty()) {
        std::vector<std::string> editor = WordsOf(environment, "EDITOR");
        if (!editor.empty()) {
            // TERMINAL "xterm -fs 12" and EDITOR "vi -R" with the path "+x" give xterm -fs 12 -e
            // vi -R ./+x.
            command = TerminalWords(environment);
            command.insert(command.end(), editor.begin(), editor.end());
        }
    }
    if (command.empty()) command = {"xdg-open"};
    command.push_back(file);
    return command;
}

int RunNotepad(std::string_view path) {
    const auto command = NotepadCommand(path, ProcessEnvironment());
    std::vector<char*> argv;
    // The pointers lead into the strings of command, which must stay unchanged until the spawn has
    // returned. The cast only fits the parameter type: posix_spawnp does not write to the words.
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for a bare name and returns the error number itself.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 127;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled during the wait does not mean that the editor has ended, so the wait
        // goes on.
        if (errno != EINTR) return 127;
    }
    // An editor that exits with 3 gives 3; one ended by a signal has no exit code and gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace platform

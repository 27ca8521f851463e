// The runner of the batch files the program writes to run the model. It
// carries out exactly the lines the batch writer produces, never through a
// shell:
//   REM ...          nothing
//   copy A B         copies file A over B
//   cd   DIR         the directory the following lines run in
//   <program path>   starts the program there and waits for it; an exit code
//                    other than 0 is reported and the batch goes on
//   pause            "Press any key to continue . . . ", then reads a line
// Paths may be written with "\" or "/" and quoted with double quotes.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of a batch file as the runner understands it.
struct BatchLine {
    enum class Kind { Empty, Remark, Pause, Copy, ChangeDirectory, Program };
    Kind What = Kind::Empty;
    // Copy: the source and the target; ChangeDirectory: the directory, or
    // none to show the current one; Program: its path. Quotes removed.
    std::vector<std::string> Words;
};

// Reads one line (without its line end); nothing when it is not a line the
// runner carries out. Starts nothing and touches no file.
std::optional<BatchLine> ParseBatchLine(std::string_view line);

// Carries out the batch file at path; prompts go to out, answers come from in.
// Returns 0 when every line was carried out (a copy of a missing file or a
// program that cannot start is reported and the batch goes on, as a console
// does), non-zero when the file cannot be read or a line is not understood.
// The batch holds a shared lock on its file while it runs (FileLockHeld
// tells), and reads its lines at the start: writing the file again meanwhile
// changes nothing of the batch. A copy into a folder where a model runs (its
// run lock is held) is refused and said, and the program of that block is not
// started there: the running model keeps its file-name list and its files.
int RunBatchFile(std::string_view path, std::istream& in, std::ostream& out);

// The name a new transcript of a batch takes: logName, unless a running batch
// still writes it (its lock is held) or it is one of taken; then the first of
// <name>_2<.ext>, <name>_3<.ext>, ... that is free.
std::string FreeLogName(std::string_view logName, const std::vector<std::string>& taken = {});

// The full path of the batch runner program, tidra_batch beside the running
// program (in the helpers' folder, HelperFolder).
std::string BatchRunnerPath();

}  // namespace platform

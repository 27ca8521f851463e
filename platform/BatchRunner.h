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
// A block of a run is its remark naming it ("REM  Run_2"), the copy of its
// file-name list, the cd into the folder and the program.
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
// Returns 0 when every line was carried out and every run ended with 0; 1
// when a run failed (ended with another code or by a signal, could not be
// started, or was not started), and when the file cannot be read or a line
// is not understood. A failed run is reported, named by its block's remark
// ("Run_2: '<program>' ended with exit code 1."), and the batch goes on, as a
// console does. The model of a block is not started when the copy of its
// file-name list failed (the list there is another run's), when a model runs
// in its folder (its run lock is held; the running model keeps its list and
// its files), or when its father failed in this batch: a run whose list names
// as a file it starts from (IN_CNDI, ...) a final file (OUT_FIN, ...) of a
// run that failed before it in the batch, so that no run below one that did
// not run to its end is started. A failed run whose own list could not be
// read tells no final files: a run after it in its folder that starts from
// final files no other run before it in the batch writes may be its sub-run,
// and is not started either (until a run there starts from no final file, or
// from those of a run that ran to its end: the writer puts the sub-runs of a
// run right after it). It is then named, with why.
// The batch holds a shared lock on its file while it runs (FileLockHeld
// tells), and reads its lines at the start: writing the file again meanwhile
// changes nothing of the batch. Until its last run is done it marks each
// folder where a run of it runs (MarkBatchRunning), so that Delete leaves
// those runs alone.
int RunBatchFile(std::string_view path, std::istream& in, std::ostream& out);

// The name a new transcript of a batch takes: logName, unless a running batch
// still writes it (its lock is held) or it is one of taken; then the first of
// <name>_2<.ext>, <name>_3<.ext>, ... that is free.
std::string FreeLogName(std::string_view logName, const std::vector<std::string>& taken = {});

// The full path of the batch runner program, tidra_batch beside the running
// program (in the helpers' folder, HelperFolder).
std::string BatchRunnerPath();

}  // namespace platform

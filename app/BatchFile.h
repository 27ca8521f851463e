// The Select Runs command: the batch file and the model start.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace tidra::app {

inline constexpr int IDC_BATCH_NAME = 1167;
inline constexpr const char* NoRunTickedText =
    "No run is ticked: the batch file is not written and nothing runs.\nTick the runs to execute, or Cancel.";

// Writes the batch file and, once confirmed, starts it in a terminal window;
// with none, its transcript goes to the file BatchTranscriptName names (or,
// while a batch still writes that one, the first free numbered name beside
// it), and a message box says which. While a batch of the project still runs,
// the dialog says so and asks before it writes another.
void SelectRunsCommand(platform::HWND mainWindow);
// The log file beside a batch file: its name with ".log" for its extension.
std::string BatchTranscriptName(const std::string& batchFile);
platform::INT_PTR SelectRunsDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
// Writes the block of each checked run (run, sub-runs, following runs) on the
// open project's BatchUnit.
void WriteBatchRun(SimulationRecord* simulation, RunRecord* run);

// Posted to the main window when a batch started without a terminal has
// ended; the main window then says how each of its runs ended.
inline constexpr platform::UINT WM_BATCH_ENDED = platform::WM_USER + 100;
// Shows a message box for every background batch that has ended since the last call.
void ShowEndedBatches(platform::HWND mainWindow);
// The batches the program started that still run, a line each: "Runs of
// <batch file> are still running; they go on, and their report goes to
// <transcript>." (in a terminal window: their report stays there); empty
// when none runs.
std::string RunningBatchesText();
// Before the program ends: while batches it started still run, says so
// (RunningBatchesText) and asks; true on OK (the batches go on: the program
// does not end them) or when none runs, false on Cancel.
bool ConfirmExitWhileBatchesRun(platform::HWND mainWindow);
// Forgets the batches started and those ended and not yet shown, as at the
// program's start.
void ResetBatchRecords();
// How each run of a batch ended, from the transcript of our batch runner, in
// the batch's order: the run's name and "exit code N", "ended by signal N",
// "could not be started", "not started: its father Run_1 failed in this
// batch", "not started: the copy of its file-name list failed" or "did not
// run" with the reason. A run that ended with another code adds why it
// stopped: the last line its program wrote on the console, with the line
// before when the last says what to fix ("exit code 1: Value of DT refused:
// ..."; the stop's text and its file, as the model ends a stop). A run that ended
// with 0 adds what the model said at its end: ", no warning" or ", 2
// warnings, in <its message log>", and that it wrote no results.
std::vector<std::pair<std::string, std::string>> BatchRunOutcomes(const std::string& transcript);
// What the program says when a background batch has ended.
std::string BatchEndText(const std::string& batchFile, const std::string& transcriptPath, unsigned long exitCode,
                         const std::string& transcript);

// A path as a batch line holds it: quoted when it holds a blank.
std::string BatchPath(const std::string& path);

}  // namespace tidra::app

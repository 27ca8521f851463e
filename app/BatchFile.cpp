#include "app/BatchFile.h"

#include "app/MainWindow.h"
#include "app/NomfichFiles.h"
#include "app/ProjectDialogs.h"
#include "app/ProjectViews.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Text.h"
#include "platform/BatchRunner.h"
#include "platform/FileUnits.h"
#include "platform/Notepad.h"
#include "platform/RunLock.h"
#include "platform/Services.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace tidra::app {

using namespace platform;
using ModuleEnterData::WriteTextLine;

namespace {

// A batch the program started: its project, its file and its transcript
// (full paths; no transcript in a terminal window), and its process.
struct StartedBatch {
    std::string ProjectDirectory, BatchFile, Transcript;
    HANDLE Process = nullptr;
};
std::vector<StartedBatch>& StartedBatches() {
    static std::vector<StartedBatch> started;
    return started;
}

// A batch runs while its process does or while a runner holds its file (a
// terminal program may end at once and leave the batch running).
bool StillRunning(const StartedBatch& batch) {
    DWORD code = 0;
    const bool active = batch.Process && GetExitCodeProcess(batch.Process, &code) && code == STILL_ACTIVE;
    return active || FileLockHeld(batch.BatchFile);
}

struct EndedBatch {
    std::string BatchFile, Transcript;
    DWORD ExitCode = 0;
};
// The background batches that have ended and not been reported yet.
std::vector<EndedBatch>& EndedBatches() {
    static std::vector<EndedBatch> ended;
    return ended;
}

// The batches of the open project that still run, one line each, with where
// their report goes: those the program started (their transcript, or their
// terminal window), and the batch file named when a runner that the program
// did not start holds it.
std::vector<std::string> RunningBatchLines(const std::string& batchFile) {
    auto& started = StartedBatches();
    started.erase(std::remove_if(started.begin(), started.end(), [](const StartedBatch& b) { return !StillRunning(b); }),
                  started.end());
    const std::string project = FullPathName(TrimRight(CurrentProject->ProjectDirectory));
    const std::string named = FullPathName(batchFile);
    std::vector<std::string> lines;
    bool namedListed = false;
    for (const StartedBatch& b : started) {
        if (b.ProjectDirectory != project) continue;
        lines.push_back(b.BatchFile + (b.Transcript.empty() ? ", in its terminal window, where its report stays"
                                                            : ", its transcript " + b.Transcript));
        namedListed = namedListed || b.BatchFile == named;
    }
    if (!namedListed && FileLockHeld(named))
        lines.push_back(named + ", not started by this program (its report goes where that runner writes it)");
    return lines;
}

// The transcripts a new batch must not write over: those of the batches
// still running and of those whose end has not been shown yet.
std::vector<std::string> TakenTranscripts() {
    std::vector<std::string> taken;
    for (const StartedBatch& b : StartedBatches())
        if (!b.Transcript.empty()) taken.push_back(b.Transcript);
    for (const EndedBatch& b : EndedBatches()) taken.push_back(b.Transcript);
    return taken;
}

// Ends the dialog with 1 when the batch file was written; otherwise it stays open.
void AcceptBatchFile(HWND dialog) {
    // A batch of no run would run nothing: nothing is written over the batch file.
    HWND tree = GetDlgItem(dialog, IDC_CHECK_RUN_TREE);
    bool ticked = false;
    for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation) {
        ReadRunChecks(s->FirstRun, tree);
        ticked = ticked || AnyRunTicked(s->FirstRun);
    }
    if (!ticked) {
        MessageBox(dialog, NoRunTickedText, "Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    CurrentProject->BATCH_FILE = DialogItemText(dialog, IDC_BATCH_NAME);
    const std::string name = TrimRight(CurrentProject->BATCH_FILE);
    // A batch still running goes on as it is; the user decides whether another starts beside it.
    if (const std::vector<std::string> running = RunningBatchLines(name); !running.empty()) {
        std::string text = "A batch of this project is still running:";
        for (const std::string& line : running) text += "\n" + line;
        text += "\nA run whose model still runs is not started again, and its files are left alone."
                "\nWrite another batch file?";
        if (MessageBox(dialog, text.c_str(), "Question", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    if (FileExists(name) && MessageBox(dialog, "The file specified exists already!\nOverwrite it?", "Question",
                                       MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) {
        return;
    }
    const std::size_t dot = CurrentProject->BATCH_FILE.rfind('.');
    if (dot == std::string::npos || CurrentProject->BATCH_FILE.compare(dot, 5, ".bat ") != 0) {
        MessageBox(dialog, "The name must end with the extension .bat", "Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const bool written = WriteOrReport(dialog, name, [&] {
        WriteUnitFile(name, [&](int unit) {
            CurrentProject->BatchUnit = unit;
            for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation) {
                if (!s->FirstRun) continue;
                ReadRunChecks(s->FirstRun, tree);
                WriteBatchRun(s, s->FirstRun);
            }
            WriteTextLine(unit, "pause");
        });
    });
    if (written) EndDialog(dialog, 1);
}

}  // namespace

std::string RunningBatchesText() {
    auto& started = StartedBatches();
    started.erase(std::remove_if(started.begin(), started.end(), [](const StartedBatch& b) { return !StillRunning(b); }),
                  started.end());
    std::string text;
    for (const StartedBatch& b : started) {
        if (!text.empty()) text += "\n";
        text += "Runs of " + b.BatchFile +
                (b.Transcript.empty() ? " are still running in their terminal window; they go on, and their report "
                                        "stays in that window."
                                      : " are still running; they go on, and their report goes to " + b.Transcript +
                                            ".");
    }
    return text;
}

bool ConfirmExitWhileBatchesRun(HWND mainWindow) {
    const std::string running = RunningBatchesText();
    if (running.empty()) return true;
    const std::string text = running + "\nOK ends the program and leaves them running; Cancel keeps the program.";
    return MessageBox(mainWindow, text.c_str(), "Exit", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void ResetBatchRecords() {
    StartedBatches().clear();
    EndedBatches().clear();
}

void ShowEndedBatches(HWND mainWindow) {
    std::vector<EndedBatch> ended;
    ended.swap(EndedBatches());
    for (const EndedBatch& b : ended) {
        std::string transcript;
        ReadWholeFile(b.Transcript, transcript);  // an unreadable transcript names no run
        const std::string text = BatchEndText(b.BatchFile, b.Transcript, b.ExitCode, transcript);
        MessageBox(mainWindow, text.c_str(), "Run Tidra", MB_OK | MB_ICONINFORMATION);
    }
}

namespace {

// The warnings a run's last line tells (" The run gave 2 warnings: they are
// ... in the message log <path>."): "no warning" or "2 warnings, in <path>";
// empty when the line does not read so.
std::string RunWarnings(const std::string& line) {
    std::string said = line.substr(std::string_view(" The run gave ").size());
    if (said.rfind("no warning", 0) == 0) return "no warning";
    std::size_t digits = 0;
    while (digits < said.size() && std::isdigit(static_cast<unsigned char>(said[digits]))) ++digits;
    if (digits == 0 || digits > 9) return {};
    const std::string count = said.substr(0, digits);
    const std::string word = count == "1" ? " warning" : " warnings";
    if (said.compare(digits, word.size(), word) != 0) return {};
    const std::string marker = " message log ";
    const auto at = said.find(marker);
    std::string log = at == std::string::npos ? std::string() : Trim(said.substr(at + marker.size()));
    if (!log.empty() && log.back() == '.') log.pop_back();
    return count + word + (log.empty() ? std::string() : ", in " + log);
}

// Whether a line of the model's console is the second line of its stop:
// what to fix, the file and the key or keyword that named it.
bool SaysWhatToFix(const std::string& line) {
    for (const char* start : {"File not found: ", "File cannot be read: ", "Keyword ", "Value of ", "Line ",
                              "Block ", "Last read: "})
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

// Whether a line of the model's console is a stop's code alone, which names
// the routine that stopped and no cause ("VerifyTimeSerieLocation -
// ModuleTimeSerie - ERR00", "Subroutine Construct_Model; Module ModuleModel.
// ERR02c."): its last word is the error's number, and before its first
// " - " stands the routine's name alone (or "Subroutine <name>").
bool IsStopCode(const std::string& line) {
    const auto space = line.find_last_of(' ');
    if (space == std::string::npos) return false;
    std::string last = line.substr(space + 1);
    if (!last.empty() && last.back() == '.') last.pop_back();
    if (last.size() < 4 || last.rfind("ERR", 0) != 0) return false;
    // A cause before the routine's name: "Number of box values is incorrect - ReadField - ...".
    const auto dash = line.find(" - ");
    const std::string head = dash == std::string::npos ? line : line.substr(0, dash);
    return head.find(' ') == std::string::npos || head.rfind("Subroutine ", 0) == 0;
}

// Whether a line of the console belongs to what the model writes while it
// runs rather than to the explanation of a stop: a rule of dashes or equal
// signs, a heading between them, a warning.
bool RunsLine(const std::string& line) {
    return line.rfind("---", 0) == 0 || line.rfind("===", 0) == 0 || line.rfind("WARNING", 0) == 0 ||
           line.rfind("Warning", 0) == 0;
}

// The lines of an explanation in one text: a line that ends a sentence is
// followed by a blank, any other by "; ", the first of a list of values
// ("I = 10") by ": " and the next values by ", "; the text ends with a full
// stop where its last line is a value.
std::string Joined(const std::vector<std::string>& lines) {
    const auto isValue = [](const std::string& line) {
        const auto eq = line.find(" = ");
        return eq != std::string::npos && eq > 0 && line.find(' ') == eq && line.find(' ', eq + 3) == std::string::npos;
    };
    std::string text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (n > 0) {
            const std::string& before = lines[n - 1];
            const char end = before.back();
            if (isValue(line)) text += isValue(before) ? ", " : (end == ':' ? " " : ": ");
            else if (isValue(before)) text += ". ";
            else text += (end == '.' || end == ':' || end == '!' || end == '?' || end == ';') ? " " : "; ";
        }
        text += line;
    }
    return text;
}

// Why a program of a run stopped, from what it wrote on the console since it
// started (lines without their line ends; empty when it wrote nothing). The
// model ends a stop with the lines that explain it, its stop text and the
// line that says what it read last or what it refused. A refusal says the
// cause; a stop text that is a code alone is replaced by the lines before it
// that explain it (back to a blank line or a line of the run's own, at most
// twelve); any other last line is given, with the line before it when it says
// what to fix.
std::string StopText(const std::vector<std::string>& console) {
    std::vector<std::string> said;  // an empty text for each blank line
    for (const std::string& line : console) said.push_back(Trim(line));
    while (!said.empty() && said.back().empty()) said.pop_back();
    if (said.empty()) return {};
    std::string context;
    if (SaysWhatToFix(said.back())) {
        context = said.back();
        said.pop_back();
        while (!said.empty() && said.back().empty()) said.pop_back();
    }
    const bool refusal = !context.empty() && context.rfind("Last read: ", 0) != 0;
    if (said.empty()) return context;
    const std::string stop = said.back();
    if (!IsStopCode(stop)) {
        if (context.empty()) return stop;
        return stop + (stop.back() == '.' ? " " : "; ") + context;
    }
    if (refusal) return context;
    std::vector<std::string> explanation;
    for (std::size_t n = said.size() - 1; n-- > 0 && explanation.size() < 12;) {
        if (said[n].empty() || RunsLine(said[n])) break;
        // One blank between words: the model writes a value after its text and a blank ("I =  10").
        std::string line;
        for (char c : said[n])
            if (c != ' ' || line.empty() || line.back() != ' ') line += c;
        explanation.insert(explanation.begin(), std::move(line));
    }
    if (explanation.empty()) return context.empty() ? stop : stop + "; " + context;
    return Joined(explanation);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> BatchRunOutcomes(const std::string& transcript) {
    // The runner echoes every line after the folder and ">"; a run's block
    // begins with the remark that names it and holds at most one outcome line.
    std::vector<std::pair<std::string, std::string>> runs;
    // What the model said at a run's end: its warnings and whether it wrote results.
    std::vector<std::string> warned;
    std::vector<bool> noResults;
    // What the program of the run being read wrote since it started.
    std::vector<std::string> console;
    bool inProgram = false;
    std::istringstream in(transcript);
    const auto after = [](const std::string& line, const std::string& marker) {
        const auto at = line.find(marker);
        return at == std::string::npos ? std::string() : Trim(line.substr(at + marker.size()));
    };
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::string name = after(line, ">REM  "); !name.empty()) {
            runs.emplace_back(name, "exit code 0");
            warned.emplace_back();
            noResults.push_back(false);
            inProgram = false;
            continue;
        }
        if (runs.empty()) continue;
        std::string& outcome = runs.back().second;
        // The runner echoes each line it carries out after its folder (a
        // full path) and ">": the echo of a program line starts the program.
        if (const auto prompt = line.find('>'); !line.empty() && line[0] == '/' && prompt != std::string::npos) {
            if (const auto echoed = ParseBatchLine(line.substr(prompt + 1));
                echoed && echoed->What != BatchLine::Kind::Empty) {
                inProgram = echoed->What == BatchLine::Kind::Program;
                console.clear();
                if (inProgram) continue;
            }
        }
        if (std::string code = after(line, "' ended with exit code "); !code.empty() && inProgram) {
            // Why the run stopped: the last lines of its console.
            if (code.back() == '.') code.pop_back();
            outcome = "exit code " + code;
            if (const std::string why = StopText(console); !why.empty()) outcome += ": " + why;
            inProgram = false;
            continue;
        }
        if (inProgram && line.rfind(" The run gave ", 0) != 0) console.push_back(line);
        if (line.rfind(" The run gave ", 0) == 0) {
            warned.back() = RunWarnings(line);
        } else if (line.find(" WARNING; KEYWORD; No module of this run writes results") != std::string::npos) {
            noResults.back() = true;
        } else if (std::string code = after(line, "' ended with exit code "); !code.empty()) {
            if (code.back() == '.') code.pop_back();
            outcome = "exit code " + code;
        } else if (std::string signal = after(line, "' ended by signal "); !signal.empty()) {
            if (signal.back() == '.') signal.pop_back();
            outcome = "ended by signal " + signal;
        } else if (line.find("' cannot be started") != std::string::npos) {
            outcome = "could not be started";
        } else if (line.find("' is not started: another model runs in ") != std::string::npos) {
            outcome = "did not run: another model runs in its folder";
        } else if (std::string father = after(line, "' is not started: its father "); !father.empty()) {
            if (father.back() == '.') father.pop_back();
            outcome = "not started: its father " + father;
        } else if (line.find("' is not started: the copy of its file-name list ") != std::string::npos) {
            outcome = "not started: the copy of its file-name list failed";
        } else if (line.find("The system cannot find the path specified") != std::string::npos) {
            outcome = "did not run: its folder is missing";
        } else if (line.find(" stops at line ") != std::string::npos && outcome == "exit code 0") {
            outcome = "did not run: the batch stopped";
        }
    }
    for (std::size_t n = 0; n < runs.size(); ++n) {
        if (warned[n].empty() || runs[n].second != "exit code 0") continue;
        runs[n].second += ", " + warned[n];
        if (noResults[n]) runs[n].second += " (it wrote no results: no output was asked for)";
    }
    return runs;
}

std::string BatchEndText(const std::string& batchFile, const std::string& transcriptPath, unsigned long exitCode,
                         const std::string& transcript) {
    std::string text = "The batch file " + batchFile + " has ended";
    const auto runs = BatchRunOutcomes(transcript);
    if (runs.empty()) text += " with exit code " + std::to_string(exitCode) + " before any run";
    text += ".";
    for (const auto& [run, outcome] : runs) text += "\n" + run + ": " + outcome;
    return text + "\nIts transcript is " + transcriptPath + ".";
}

std::string BatchPath(const std::string& path) {
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

void WriteBatchRun(SimulationRecord* simulation, RunRecord* run) {
    const int unit = CurrentProject->BatchUnit;
    const std::string p = TrimRight(CurrentProject->ProjectDirectory);
    const std::string s = TrimRight(simulation->SIMULATION_NAME);
    for (; run; run = run->NextSibling) {
        if (run->Checked == 1) {
            WriteTextLine(unit, "REM");
            WriteTextLine(unit, "REM  " + TrimRight(run->RUN_NAME));
            WriteTextLine(unit, "REM");
            WriteTextLine(unit, "copy " + BatchPath(p + "\\" + s + "\\data\\" + TrimRight(run->Slots[NOMFICH].DataFile)) +
                                    " " + BatchPath(p + "\\" + s + "\\exe\\nomfich.dat"));
            WriteTextLine(unit, "cd   " + BatchPath(p + "\\" + s + "\\exe"));
            WriteTextLine(unit, BatchPath(TrimRight(FullPathName(TrimRight(simulation->EXEC_FILE)))));
            WriteTextLine(unit, "REM");
            WriteTextLine(unit, "REM");
        }
        if (run->FirstChild) WriteBatchRun(simulation, run->FirstChild);
    }
}

INT_PTR SelectRunsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        CenterWindow(dialog, GetParent(dialog));
        HWND tree = GetDlgItem(dialog, IDC_CHECK_RUN_TREE);
        InitTreeImageList(Instance, tree);
        FillCheckedRunTree(tree);
        if (CurrentProject) SetDlgItemText(dialog, IDC_BATCH_NAME, TrimRight(CurrentProject->BATCH_FILE).c_str());
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK: AcceptBatchFile(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

void SelectRunsCommand(HWND mainWindow) {
    if (!CurrentProject) return;
    SetCurrentDirectory(TrimRight(CurrentProject->ProjectDirectory).c_str());
    if (DialogBoxParam(Instance, "SELECT_RUNS", mainWindow, SelectRunsDlgProc, 0) != 1) return;
    if (MessageBox(mainWindow, "Do you want to execute Tidra", "Run Tidra", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    ProcessOptions options;
    options.NewConsole = true;
    const std::string batch = TrimRight(CurrentProject->BATCH_FILE);
    // The new console is a terminal window; without one the transcript goes
    // to a log file beside the batch file, and the user is told where.
    std::vector<std::string> command = {BatchRunnerPath(), batch};
    StartedBatch started{FullPathName(TrimRight(CurrentProject->ProjectDirectory)), FullPathName(batch), {}, nullptr};
    if (auto terminal = TerminalCommand(ProcessEnvironment())) {
        command.insert(command.begin(), terminal->begin(), terminal->end());
        if ((started.Process = StartProcess(command, options))) StartedBatches().push_back(started);
        return;
    }
    // A transcript that a batch still writes, or whose end is still to be
    // shown, is kept: this batch then writes a numbered one beside it.
    options.TranscriptFile = FreeLogName(BatchTranscriptName(batch), TakenTranscripts());
    const std::string transcript = FullPathName(options.TranscriptFile);
    options.OnEnd = [mainWindow, batch, transcript](DWORD code) {
        EndedBatches().push_back({batch, transcript, code});
        PostMessage(mainWindow, WM_BATCH_ENDED, 0, 0);
    };
    started.Process = StartProcess(command, options);
    if (!started.Process) return;
    started.Transcript = transcript;
    StartedBatches().push_back(started);
    // A terminal that the user named and that cannot be found is said so.
    const std::optional<std::string> named = ProcessEnvironment()("TERMINAL");
    const std::string word = named ? Trim(named->substr(0, named->find_first_of(" \t", named->find_first_not_of(" \t"))))
                                   : std::string();
    const std::string why =
        word.empty() ? "There is no terminal window to run the batch file in (set TERMINAL to a terminal program, or "
                       "install one)."
                     : "The terminal program \"" + word + "\" named by TERMINAL cannot be found: the batch file runs "
                       "without a terminal window (set TERMINAL to a terminal program that is there).";
    const std::string text = why + "\nIts transcript is written to " + FullPathName(options.TranscriptFile) + ".";
    MessageBox(mainWindow, text.c_str(), "Run Tidra", MB_OK | MB_ICONINFORMATION);
}

std::string BatchTranscriptName(const std::string& batchFile) {
    const auto dot = batchFile.find_last_of('.');
    const auto slash = batchFile.find_last_of("\\/");
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (extension ? batchFile.substr(0, dot) : batchFile) + ".log";
}

}  // namespace tidra::app

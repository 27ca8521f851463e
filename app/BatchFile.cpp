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
#include "platform/Services.h"

#include <sstream>

namespace tidra::app {

using namespace platform;
using ModuleEnterData::WriteTextLine;

namespace {

// Ends the dialog with 1 when the batch file was written; otherwise it stays open.
void AcceptBatchFile(HWND dialog) {
    CurrentProject->BATCH_FILE = DialogItemText(dialog, IDC_BATCH_NAME);
    const std::string name = TrimRight(CurrentProject->BATCH_FILE);
    if (FileExists(name) && MessageBox(dialog, "The file specified exists already!\nOverwrite it?", "Question",
                                       MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) {
        return;
    }
    const std::size_t dot = CurrentProject->BATCH_FILE.rfind('.');
    if (dot == std::string::npos || CurrentProject->BATCH_FILE.compare(dot, 5, ".bat ") != 0) {
        MessageBox(dialog, "The name must end with the extension .bat", "Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    HWND tree = GetDlgItem(dialog, IDC_CHECK_RUN_TREE);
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

struct EndedBatch {
    std::string BatchFile, Transcript;
    DWORD ExitCode = 0;
};
// The background batches that have ended and not been reported yet.
std::vector<EndedBatch>& EndedBatches() {
    static std::vector<EndedBatch> ended;
    return ended;
}

}  // namespace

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

std::vector<std::pair<std::string, std::string>> BatchRunOutcomes(const std::string& transcript) {
    // The runner echoes every line after the folder and ">"; a run's block
    // begins with the remark that names it and holds at most one outcome line.
    std::vector<std::pair<std::string, std::string>> runs;
    std::istringstream in(transcript);
    const auto after = [](const std::string& line, const std::string& marker) {
        const auto at = line.find(marker);
        return at == std::string::npos ? std::string() : Trim(line.substr(at + marker.size()));
    };
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::string name = after(line, ">REM  "); !name.empty()) {
            runs.emplace_back(name, "exit code 0");
            continue;
        }
        if (runs.empty()) continue;
        std::string& outcome = runs.back().second;
        if (std::string code = after(line, "' ended with exit code "); !code.empty()) {
            if (code.back() == '.') code.pop_back();
            outcome = "exit code " + code;
        } else if (std::string signal = after(line, "' ended by signal "); !signal.empty()) {
            if (signal.back() == '.') signal.pop_back();
            outcome = "ended by signal " + signal;
        } else if (line.find("' cannot be started") != std::string::npos) {
            outcome = "could not be started";
        } else if (line.find("The system cannot find the path specified") != std::string::npos) {
            outcome = "did not run: its folder is missing";
        } else if (line.find(" stops at line ") != std::string::npos && outcome == "exit code 0") {
            outcome = "did not run: the batch stopped";
        }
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
    if (auto terminal = TerminalCommand(ProcessEnvironment())) {
        command.insert(command.begin(), terminal->begin(), terminal->end());
        StartProcess(command, options);
        return;
    }
    options.TranscriptFile = BatchTranscriptName(batch);
    const std::string transcript = FullPathName(options.TranscriptFile);
    options.OnEnd = [mainWindow, batch, transcript](DWORD code) {
        EndedBatches().push_back({batch, transcript, code});
        PostMessage(mainWindow, WM_BATCH_ENDED, 0, 0);
    };
    if (!StartProcess(command, options)) return;
    const std::string text = "There is no terminal window to run the batch file in (set TERMINAL to a terminal "
                             "program, or install one).\nIts transcript is written to " +
                             FullPathName(options.TranscriptFile) + ".";
    MessageBox(mainWindow, text.c_str(), "Run Tidra", MB_OK | MB_ICONINFORMATION);
}

std::string BatchTranscriptName(const std::string& batchFile) {
    const auto dot = batchFile.find_last_of('.');
    const auto slash = batchFile.find_last_of("\\/");
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (extension ? batchFile.substr(0, dot) : batchFile) + ".log";
}

}  // namespace tidra::app

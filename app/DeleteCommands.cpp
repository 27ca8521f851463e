#include "app/DeleteCommands.h"

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "browser/Scanlet.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tidra::app {

namespace {

namespace fs = std::filesystem;

// A name that stays inside its directory: no separator, drive or parent part.
bool IsBareName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." &&
           name.find("..") == std::string::npos;
}

// Deletes a file of the run; a browser window over it closes first.
void DeleteRunFile(const std::string& simulation, const char* directory, const std::string& name) {
    std::string file = Trim(name);
    if (file.empty() || !IsBareName(simulation) || !IsBareName(file)) return;
    const std::string path = simulation + directory + file;
    ScanletCloseFile(path.c_str(), static_cast<int>(path.size()));
    platform::DeleteFile(path.c_str());
}

// A result file and the HDF5 file the model writes beside it under the same
// name with "5" added.
void DeleteResultFile(const std::string& simulation, const std::string& name) {
    DeleteRunFile(simulation, "\\res\\", name);
    if (!Trim(name).empty()) DeleteRunFile(simulation, "\\res\\", Trim(name) + "5");
}

// The run's own folder in "res" (its time series), made for it by the
// nomfich writer: removed whole, unless it is a link.
void DeleteRunFolder(const std::string& simulation, const RunRecord& run) {
    if (!IsBareName(simulation)) return;
    const fs::path folder(platform::NativePath(simulation + "\\res\\Run" + RunNumberText(run.RUN_ID)));
    std::error_code ec;
    if (fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec)) return;
    fs::remove_all(folder, ec);
}

// The value of the keyword log's line of a keyword (" KEY", then the
// client, the default and the search, 25 characters and a blank each, then
// the value in 60), empty when the log has none in its first lines.
std::string LoggedValue(const fs::path& log, const std::string& keyword) {
    constexpr std::size_t field = 25, valueAt = 1 + 4 * (field + 1), valueWidth = 60, lines = 200;
    std::ifstream in(log, std::ios::binary);
    std::string line;
    for (std::size_t n = 0; n < lines && std::getline(in, line); ++n) {
        if (line.size() <= valueAt || line[0] != ' ' || TrimRight(line.substr(1, field)) != keyword) continue;
        return TrimRight(line.substr(valueAt, valueWidth));
    }
    return {};
}

// The number n of a model log named <base>_<n><extension>; none otherwise.
std::optional<std::string> LogNumber(const std::string& name, std::string_view base, std::string_view extension) {
    if (name.size() <= base.size() + 1 + extension.size() || !name.starts_with(base) ||
        name[base.size()] != '_' || !name.ends_with(extension))
        return std::nullopt;
    std::string number = name.substr(base.size() + 1, name.size() - base.size() - 1 - extension.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return number;
}

// The model's logs of the run in the simulation's "exe" folder, where it
// runs. Each run of the model opens the first free "UsedKeyWords_<n>.dat"
// and "Error_and_Messages_<n>.log"; the keyword log names the run by the model
// data file it read first (IN_MODEL of its "nomfich.dat"), and the message log
// beside it shares its number as long as every log there has its partner (a
// log deleted by hand would put the numbers out of step). Nothing else there
// is touched.
void DeleteRunLogs(const std::string& simulation, const RunRecord& run) {
    const std::string model = Trim(run.Slots[MODEL].DataFile);
    if (!IsBareName(simulation) || !IsBareName(model)) return;
    const fs::path exe(platform::NativePath(simulation + "\\exe"));
    std::error_code ec;
    std::set<std::string> keywordLogs, messageLogs, runLogs;
    for (fs::directory_iterator it(exe, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        if (!entry.is_regular_file(kind) || entry.is_symlink(kind)) continue;
        const std::string name = entry.path().filename().string();
        if (auto n = LogNumber(name, "UsedKeyWords", ".dat")) {
            keywordLogs.insert(*n);
            if (LoggedValue(entry.path(), "IN_MODEL") == "..\\data\\" + model) runLogs.insert(*n);
        } else if (auto m = LogNumber(name, "Error_and_Messages", ".log")) {
            messageLogs.insert(*m);
        }
    }
    const bool inStep = keywordLogs == messageLogs;
    for (const std::string& n : runLogs) {
        fs::remove(exe / ("UsedKeyWords_" + n + ".dat"), ec);
        if (inStep) fs::remove(exe / ("Error_and_Messages_" + n + ".log"), ec);
    }
}

// The run's files: data files of the 18 slots and the closure parameter
// file, result files of 12 slots and the turbulence result file with their
// HDF5 files, the 8 final files and the closure's final file, the run's
// folder in "res" and its model logs in "exe".
void DeleteFilesOfRun(const SimulationRecord& simulation, const RunRecord& run) {
    const std::string name = Trim(simulation.SIMULATION_NAME);
    for (const auto& slot : run.Slots) DeleteRunFile(name, "\\data\\", slot.DataFile);
    DeleteRunFile(name, "\\data\\", ClosureParameterFile(run));
    for (ModuleSlot s : {HYDRODYNAMIC, BOTTOM, SURFACE, WATERPROPERTIES, LAGRANGIAN, WATERQUALITY, ASSIMILATION, SOIL,
                         SEDIMENTPROPERTIES, CONSOLIDATION, TURBINE, SEDIMENTQUALITY})
        DeleteResultFile(name, run.Slots[s].TransientFile);
    DeleteResultFile(name, TurbulenceResultFile(run));
    for (const auto& file : run.FinalFiles) DeleteRunFile(name, "\\res\\", file);
    DeleteRunFile(name, "\\res\\", FinalTurbulenceFile(run));
    DeleteRunFolder(name, run);
    DeleteRunLogs(name, run);
}

}  // namespace

void DeleteRunFiles(SimulationRecord* simulation, RunRecord*& run, bool withFollowingRuns, bool deleteFiles) {
    // The caller's reference may be one of the links changed below (the
    // simulation's first run, a father's first sub-run): work on a copy.
    RunRecord* self = run;
    if (!self) return;
    RunRecord* firstChild = self->FirstChild;
    RunRecord* next = self->NextSibling;
    RunRecord* father = self->Father;
    RunRecord* previous = self->PreviousSibling;
    if (firstChild) DeleteRunFiles(simulation, firstChild, true, deleteFiles);
    if (withFollowingRuns && next) DeleteRunFiles(simulation, next, true, deleteFiles);
    if (deleteFiles) DeleteFilesOfRun(*simulation, *self);
    if (simulation->FirstRun == self) simulation->FirstRun = next;
    if (previous && next) {
        previous->NextSibling = next;
        next->PreviousSibling = previous;
    } else if (previous) {
        previous->NextSibling = nullptr;
    } else if (next) {
        next->PreviousSibling = nullptr;
    }
    if (father && father->FirstChild == self) father->FirstChild = next;
    delete self;
    // A reference that was one of the links now names what follows; any
    // other becomes none.
    if (run == self) run = nullptr;
}

void DeleteCommand(HWND mainWindow) {
    if (DialogBoxParam(Instance, "DELETE_RUNS", mainWindow, DeleteRunsDlgProc, 0) != 1) return;
    DeleteTreeItem(mainWindow);
    WriteProjectFile(mainWindow);
}

INT_PTR DeleteRunsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
    return TRUE;
}

void DeleteTreeItem(HWND) {
    if (!CurrentProject) return;
    if (SelectedItemType == NODE_RUN) {
        RunRecord* run = nullptr;
        SimulationRecord* simulation = nullptr;
        if (!FindSelectedRun(run, simulation) || !run || !simulation) return;
        RemoveTreeItem(TreeView, run->TreeItem);
        DeleteRunFiles(simulation, run, false, true);
    } else if (SelectedItemType == NODE_SIMULATION) {
        SimulationRecord* previous = nullptr;
        SimulationRecord* simulation = CurrentProject->FirstSimulation;
        while (simulation && simulation->TreeItem != SelectedTreeItem) {
            previous = simulation;
            simulation = simulation->NextSimulation;
        }
        if (!simulation) return;
        RemoveTreeItem(TreeView, simulation->TreeItem);
        if (simulation->FirstRun) {
            RunRecord* first = simulation->FirstRun;
            DeleteRunFiles(simulation, first, true, true);
        }
        if (previous)
            previous->NextSimulation = simulation->NextSimulation;
        else
            CurrentProject->FirstSimulation = simulation->NextSimulation;
        delete simulation;
    }
}

}  // namespace tidra::app

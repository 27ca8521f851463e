#include "app/DeleteCommands.h"

#include "app/MainWindow.h"
#include "app/Notifications.h"
#include "app/ProjectFile.h"
#include "browser/Scanlet.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/RunLock.h"
#include "platform/Services.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidra::app {

namespace {

namespace fs = std::filesystem;

// A name that stays inside its directory: no separator, drive or parent part.
bool IsBareName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." &&
           name.find("..") == std::string::npos;
}

// The run's file of that directory ("\data\", "\res\") as a path from the
// project directory; empty for an all-blank name or one that would leave the
// directory.
std::string RunFilePath(const std::string& simulation, const char* directory, const std::string& name) {
    const std::string file = Trim(name);
    if (file.empty() || !IsBareName(simulation) || !IsBareName(file)) return {};
    return simulation + directory + file;
}

// The first line of a time series the model writes.
constexpr std::string_view SeriesHeader = "Time Serie Results File";

// The modules whose data files ask for time series at cells, one
// <BeginTimeSerie> block a cell (LOCALIZATION_I, _J and _K), and the
// extension of their series: the model names each "<I>_<J>_<K>.<extension>"
// in the run's folder in "res".
constexpr std::pair<ModuleSlot, std::string_view> CellSeries[] = {
    {HYDRODYNAMIC, "srh"}, {WATERPROPERTIES, "srw"}, {TURBULENCE, "srt"},        {SURFACE, "srs"},
    {ASSIMILATION, "srs"}, {BOTTOM, "srb"},          {SOIL, "sru"},               {SEDIMENTPROPERTIES, "srd"},
    {CONSOLIDATION, "src"}};

// A value's first whole number (a number ends at a blank, a comma or a slash).
std::optional<long> FirstWhole(std::string_view text) {
    const std::string trimmed = Trim(text);
    const std::string_view value = trimmed;
    const std::size_t end = std::min(value.find_first_of(" \t,/"), value.size());
    const std::string_view number = value.substr(0, end);
    long n = 0;
    const auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (error != std::errc() || at != number.data() + number.size()) return std::nullopt;
    return n;
}

// The names the model gives the time series of a run's data file: one
// "<I>_<J>_<K>.<extension>" for each complete <BeginTimeSerie> block; with
// no extension, the named series its keywords give (the oil balance of
// OIL_TIMESERIE, "<name>.sro"; the box series of each property NAME,
// "<name>.BXD" and "<name>.BWQ").
void AddSeriesNames(const std::string& dataFile, std::string_view extension, std::set<std::string>& names) {
    std::ifstream in(platform::NativePath(dataFile), std::ios::binary);
    bool inBlock = false;
    std::optional<long> cell[3];
    for (std::string raw; std::getline(in, raw);) {
        // Tabs and a CR of a line written on Windows are no part of it.
        for (char& c : raw)
            if (c == '\t' || c == '\r') c = ' ';
        const std::string line = Trim(raw);
        if (line == "<BeginTimeSerie>") {
            inBlock = true;
            for (auto& c : cell) c.reset();
            continue;
        }
        if (line == "<EndTimeSerie>") {
            if (inBlock && cell[0] && cell[1] && cell[2] && !extension.empty())
                names.insert(std::to_string(*cell[0]) + "_" + std::to_string(*cell[1]) + "_" +
                             std::to_string(*cell[2]) + "." + std::string(extension));
            inBlock = false;
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (inBlock) {
            static constexpr std::string_view axes[] = {"LOCALIZATION_I", "LOCALIZATION_J", "LOCALIZATION_K"};
            for (int a = 0; a < 3; ++a)
                if (key == axes[a]) cell[a] = FirstWhole(value);
        } else if (extension.empty() && !value.empty() && IsBareName(value + ".x")) {
            if (key == "OIL_TIMESERIE") names.insert(value + ".sro");
            if (key == "NAME") {
                names.insert(value + ".BXD");
                names.insert(value + ".BWQ");
            }
        }
    }
}

// Whether a name is one the model gives the series it names by a number:
// "MonitorBox_<n>.LMB" (the particles' monitoring boxes) and
// "<I>_<J>_<K>.srd" or "<I>_<J>_<K>_<n>.srd" (the water properties' series of
// a discharge, at the discharge's cell).
bool NumberedModelSeries(const std::string& name) {
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (name.starts_with("MonitorBox_") && name.ends_with(".LMB"))
        return digits(std::string_view(name).substr(11, name.size() - 11 - 4));
    if (!name.ends_with(".srd")) return false;
    std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
    int numbers = 0;
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(stem.find('_', at), stem.size());
        if (!digits(stem.substr(at, end - at))) return false;
        ++numbers;
        if (end == stem.size()) break;
        at = end + 1;
    }
    return numbers == 3 || numbers == 4;
}

// The names of the time series the model writes for the run in its folder
// in "res": those its data files name.
std::set<std::string> RunSeriesNames(const std::string& simulation, const RunRecord& run) {
    std::set<std::string> names;
    for (const auto& [slot, extension] : CellSeries)
        if (const std::string file = RunFilePath(simulation, "\\data\\", run.Slots[slot].DataFile); !file.empty())
            AddSeriesNames(file, extension, names);
    for (const auto& slot : run.Slots)
        if (const std::string file = RunFilePath(simulation, "\\data\\", slot.DataFile); !file.empty())
            AddSeriesNames(file, {}, names);
    return names;
}

// Whether a file in a run's folder is a time series of the model for that
// run: a regular file (not a link) of a name the model gives one of the
// run's series (the cells and names its data files give) whose first line is
// the header the model writes. Anything else there is the user's, a copy of
// a series under another name too ("Tide gauge - before the fix.srh").
bool IsModelSeries(const fs::directory_entry& entry, const std::set<std::string>& names) {
    std::error_code ec;
    if (!fs::is_regular_file(entry.symlink_status(ec)) || ec) return false;
    const std::string name = entry.path().filename().string();
    if (!names.contains(name) && !NumberedModelSeries(name)) return false;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string start(SeriesHeader.size() + 64, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    return StartsAsModelSeries(start);
}

// The run's folder in "res", made for its time series by the nomfich writer
// (ROOT_SRT), as a path from the project directory; empty when the
// simulation's name would leave the project.
std::string RunFolderPath(const std::string& simulation, int runId) {
    if (!IsBareName(simulation)) return {};
    return simulation + "\\res\\Run" + RunNumberText(runId);
}

// The model's time series in the run's folder; none when the folder is a link.
void AddRunSeries(const std::string& simulation, const RunRecord& run, std::vector<std::string>& files) {
    const std::string folder = RunFolderPath(simulation, run.RUN_ID);
    if (folder.empty()) return;
    const fs::path native(platform::NativePath(folder));
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(native, ec))) return;
    const std::set<std::string> names = RunSeriesNames(simulation, run);
    std::vector<std::string> series;
    for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
        // A name with a backslash would name another path in the project's form.
        const std::string name = it->path().filename().string();
        if (name.find('\\') == std::string::npos && IsModelSeries(*it, names)) series.push_back(folder + "\\" + name);
    }
    std::sort(series.begin(), series.end());
    files.insert(files.end(), series.begin(), series.end());
}

// Removes the run's folder in "res" when nothing is left in it (a link
// stays, as it is).
void RemoveEmptyRunFolder(const std::string& simulation, const RunRecord& run) {
    const std::string folder = RunFolderPath(simulation, run.RUN_ID);
    if (folder.empty()) return;
    const fs::path native(platform::NativePath(folder));
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(native, ec)) && fs::is_empty(native, ec) && !ec) fs::remove(native, ec);
}

// What a deleted run's folder in "res" has kept, in one line
// ("kept in res\Run1: measured_tide.csv, my_plots\"); empty when the folder
// is gone.
std::string KeptInRunFolder(const std::string& simulation, int runId) {
    const std::string folder = RunFolderPath(simulation, runId);
    if (folder.empty()) return {};
    const fs::path native(platform::NativePath(folder));
    const std::string name = "Run" + RunNumberText(runId);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(native, ec);
    if (fs::is_symlink(status)) return "kept in res: " + name + ", a link";
    if (!fs::is_directory(status)) return {};
    std::vector<std::string> left;
    for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        const bool isFolder = fs::is_directory(it->symlink_status(kind));
        left.push_back(it->path().filename().string() + (isFolder ? "\\" : ""));
    }
    if (left.empty()) return {};
    std::sort(left.begin(), left.end());
    constexpr std::size_t named = 10;
    std::string line = "kept in res\\" + name + ":";
    for (std::size_t i = 0; i < left.size() && i < named; ++i) line += (i ? ", " : " ") + left[i];
    if (left.size() > named) line += " and " + std::to_string(left.size() - named) + " more";
    return line;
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
// is the run's.
void AddRunLogs(const std::string& simulation, const RunRecord& run, std::vector<std::string>& files) {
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
        files.push_back(simulation + "\\exe\\UsedKeyWords_" + n + ".dat");
        if (inStep) files.push_back(simulation + "\\exe\\Error_and_Messages_" + n + ".log");
    }
}

// The run's files, as paths from the project directory, in the order they
// are deleted: data files of the 18 slots and the closure parameter file,
// result files of 12 slots and the turbulence result file with the HDF5 file
// the model writes beside each (its name with "5" added), the 8 final files
// and the closure's final file, the model's time series in the run's folder
// in "res" and its model logs in "exe".
std::vector<std::string> FilesOfRun(const SimulationRecord& simulation, const RunRecord& run) {
    const std::string name = Trim(simulation.SIMULATION_NAME);
    std::vector<std::string> files;
    const auto add = [&](const char* directory, const std::string& file) {
        std::string path = RunFilePath(name, directory, file);
        if (!path.empty()) files.push_back(std::move(path));
    };
    const auto addResult = [&](const std::string& file) {
        if (Trim(file).empty()) return;
        add("\\res\\", file);
        add("\\res\\", Trim(file) + "5");
    };
    for (const auto& slot : run.Slots) add("\\data\\", slot.DataFile);
    add("\\data\\", ClosureParameterFile(run));
    for (ModuleSlot s : {HYDRODYNAMIC, BOTTOM, SURFACE, WATERPROPERTIES, LAGRANGIAN, WATERQUALITY, ASSIMILATION, SOIL,
                         SEDIMENTPROPERTIES, CONSOLIDATION, TURBINE, SEDIMENTQUALITY})
        addResult(run.Slots[s].TransientFile);
    addResult(TurbulenceResultFile(run));
    for (const auto& file : run.FinalFiles) add("\\res\\", file);
    add("\\res\\", FinalTurbulenceFile(run));
    AddRunSeries(name, run, files);
    AddRunLogs(name, run, files);
    return files;
}

// Deletes the run's files (a browser window over one closes first); then the
// run's folder in "res" goes when nothing is left in it.
void DeleteFilesOfRun(const SimulationRecord& simulation, const RunRecord& run) {
    for (const std::string& path : FilesOfRun(simulation, run)) {
        ScanletCloseFile(path.c_str(), static_cast<int>(path.size()));
        platform::DeleteFile(path.c_str());
    }
    RemoveEmptyRunFolder(Trim(simulation.SIMULATION_NAME), run);
}

// The run and every run below it, and with following runs those after it in
// its list with everything below them.
void CollectRuns(RunRecord* run, bool withFollowingRuns, std::vector<const RunRecord*>& runs) {
    for (; run; run = withFollowingRuns ? run->NextSibling : nullptr) {
        runs.push_back(run);
        CollectRuns(run->FirstChild, true, runs);
    }
}

// A file's bytes, none when it cannot be read or is too large for a
// file-name list.
std::optional<std::string> ListBytes(const std::string& path) {
    constexpr std::streamsize limit = 1 << 20;
    std::ifstream in(platform::NativePath(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(limit) + 1, '\0');
    in.read(bytes.data(), limit + 1);
    if (in.bad() || in.gcount() > limit) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Which runs of the simulation the model that runs in its "exe" folder now
// (its run lock is held) may run: the copy of a run's nomfich file there
// ("exe\nomfich.dat", copied by the batch file before each run) is that
// run's, byte for byte or by the model data file it names. None of them when
// that cannot be told.
struct RunningModel {
    std::vector<const RunRecord*> Candidates;
};
RunningModel ModelRunningIn(const SimulationRecord& simulation) {
    RunningModel running;
    const std::string name = Trim(simulation.SIMULATION_NAME);
    const auto copy = ListBytes(name + "\\exe\\nomfich.dat");
    if (!copy) return running;
    const std::string model = FileListValue(*copy, "IN_MODEL");
    std::vector<const RunRecord*> runs;
    CollectRuns(simulation.FirstRun, true, runs);
    for (const RunRecord* run : runs) {
        const std::string list = RunFilePath(name, "\\data\\", run->Slots[NOMFICH].DataFile);
        const std::string runModel = Trim(run->Slots[MODEL].DataFile);
        const bool sameList = !list.empty() && ListBytes(list) == copy;
        const bool sameModel = !model.empty() && !runModel.empty() && model == "..\\data\\" + runModel;
        if (sameList || sameModel) running.Candidates.push_back(run);
    }
    return running;
}

constexpr const char* DeleteCaption = "Delete Files";
constexpr const char* KeptText = "Delete removed what the program and the model made; this stays:";

// Whether the model that runs in the simulation's "exe" folder now runs one
// of the runs, or cannot be told to run none of them: then the user is told
// (what is to go is named by what).
bool RefusedWhileAModelRuns(HWND mainWindow, const SimulationRecord& simulation,
                            const std::vector<const RunRecord*>& runs, const std::string& what) {
    const RunningModel running = ModelRunningIn(simulation);
    const std::string name = Trim(simulation.SIMULATION_NAME);
    const RunRecord* busy = nullptr;
    for (const RunRecord* candidate : running.Candidates)
        if (!busy && std::find(runs.begin(), runs.end(), candidate) != runs.end()) busy = candidate;
    std::string text;
    if (busy) {
        text = "The model runs " + TrimRight(busy->RUN_NAME) + " of " + name + " now: " + what +
               " is not deleted.\nDelete it once the run has ended.";
    } else if (running.Candidates.empty()) {
        text = "A model runs in " + name + "\\exe now, and which run it is cannot be told from " + name +
               "\\exe\\nomfich.dat: " + what + " is not deleted.\nDelete it once the model has ended.";
    } else {
        return false;  // another run of the simulation runs
    }
    MessageBox(mainWindow, text.c_str(), DeleteCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// Whether the windows that the program started over files of the runs (if
// any) are closed: the user is asked, OK closes them, Cancel keeps them and
// gives false.
bool WindowsOverTheRunsClosed(HWND mainWindow, const SimulationRecord& simulation,
                              const std::vector<const RunRecord*>& runs) {
    const std::vector<TextWindow> windows = OpenTextWindows();
    if (windows.empty()) return true;
    std::vector<std::pair<HANDLE, std::string>> over;  // a window and the file of the runs it shows
    for (const RunRecord* run : runs)
        for (const std::string& path : FilesOfRun(simulation, *run)) {
            const std::string full = platform::FullPathName(path);
            for (const TextWindow& window : windows) {
                const auto same = [&](const auto& found) { return found.first == window.Process; };
                if (window.File == full && std::none_of(over.begin(), over.end(), same))
                    over.emplace_back(window.Process, path);
            }
        }
    if (over.empty()) return true;
    const bool one = over.size() == 1;
    std::string text = one ? "A window is open over a file that Delete removes:"
                           : "Windows are open over files that Delete removes:";
    for (const auto& [process, path] : over) text += "\n" + path;
    text += one ? "\nOK closes it, with what it has not saved, and deletes; Cancel deletes nothing."
                : "\nOK closes them, with what they have not saved, and deletes; Cancel deletes nothing.";
    if (MessageBox(mainWindow, text.c_str(), DeleteCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return false;
    for (const auto& [process, path] : over) EndTextWindow(process);
    return true;
}

std::vector<int> RunIds(const std::vector<const RunRecord*>& runs) {
    std::vector<int> ids;
    for (const RunRecord* run : runs) ids.push_back(run->RUN_ID);
    return ids;
}

// Whether the runs may be deleted now; held then, the run lock of the
// simulation's "exe" folder, which keeps any model from starting there until
// the deletion is over (none when a model of another run holds it, or the
// folder cannot be locked: nothing can start there then either, or nothing
// can tell). Refused while a model runs one of the runs (or may), and while
// a batch with runs in that folder runs: between two runs a batch holds no
// run lock, and the next run of it may be one of these.
std::optional<platform::HeldLock> HeldUnlessRunning(HWND mainWindow, const SimulationRecord& simulation,
                                                    const std::vector<const RunRecord*>& runs, const std::string& what) {
    const std::string name = Trim(simulation.SIMULATION_NAME);
    const std::string exe = platform::NativePath(name + "\\exe");
    platform::RunLockAttempt lock = platform::TakeRunLock(exe);
    if (lock.HeldByOther && RefusedWhileAModelRuns(mainWindow, simulation, runs, what)) return std::nullopt;
    if (platform::BatchRunningIn(exe)) {
        const std::string text = "A batch with runs of " + name + " is running: " + what +
                                 " is not deleted.\nDelete it once the batch has ended.";
        MessageBox(mainWindow, text.c_str(), DeleteCaption, MB_OK | MB_ICONEXCLAMATION);
        return std::nullopt;
    }
    return std::move(lock.Lock);
}

// What Delete removes: the selected run with the runs below it, or the
// selected simulation with all its runs (Run none), named by What.
struct DeleteTarget {
    SimulationRecord* Simulation = nullptr;
    SimulationRecord* Previous = nullptr;  // the simulation before it in the list
    RunRecord* Run = nullptr;
    std::vector<const RunRecord*> Runs;
    std::string What;
};
std::optional<DeleteTarget> SelectedTarget() {
    if (!CurrentProject) return std::nullopt;
    DeleteTarget target;
    if (SelectedItemType == NODE_RUN) {
        if (!FindSelectedRun(target.Run, target.Simulation) || !target.Run || !target.Simulation) return std::nullopt;
        CollectRuns(target.Run, false, target.Runs);
        target.What = TrimRight(target.Run->RUN_NAME);
        return target;
    }
    if (SelectedItemType != NODE_SIMULATION) return std::nullopt;
    target.Simulation = CurrentProject->FirstSimulation;
    while (target.Simulation && target.Simulation->TreeItem != SelectedTreeItem) {
        target.Previous = target.Simulation;
        target.Simulation = target.Simulation->NextSimulation;
    }
    if (!target.Simulation) return std::nullopt;
    // Whatever runs in the simulation's "exe" folder runs one of its runs.
    CollectRuns(target.Simulation->FirstRun, true, target.Runs);
    target.What = "the simulation " + Trim(target.Simulation->SIMULATION_NAME);
    return target;
}

// Tells what the deleted runs' folders kept, in the order of the runs; after
// a simulation's delete, the simulation and its folder are named.
void TellKept(HWND mainWindow, const std::string& simulation, const std::vector<int>& runIds, bool wholeSimulation) {
    std::string lines;
    for (int id : runIds)
        if (const std::string line = KeptInRunFolder(simulation, id); !line.empty()) lines += "\n" + line;
    if (lines.empty()) return;
    const std::string text = (wholeSimulation ? "Delete removed what the program and the model made for the simulation " +
                                                    simulation + "; this stays in its folder " + simulation + ":"
                                              : std::string(KeptText)) +
                             lines;
    MessageBox(mainWindow, text.c_str(), DeleteCaption, MB_OK | MB_ICONINFORMATION);
}

// Deletes the target, the run lock of its "exe" held (or checked for) from
// the check until the deletion is over, and then tells what its folders
// kept; false when the user keeps the windows open over its files.
bool RemoveTarget(HWND mainWindow, const DeleteTarget& target, std::optional<platform::HeldLock>& held) {
    SimulationRecord* simulation = target.Simulation;
    if (!WindowsOverTheRunsClosed(mainWindow, *simulation, target.Runs)) return false;
    const std::string simulationName = Trim(simulation->SIMULATION_NAME);
    const std::vector<int> ids = RunIds(target.Runs);
    if (RunRecord* run = target.Run) {
        RemoveTreeItem(TreeView, run->TreeItem);
        DeleteRunFiles(simulation, run, false, true);
    } else {
        RemoveTreeItem(TreeView, simulation->TreeItem);
        if (simulation->FirstRun) {
            RunRecord* first = simulation->FirstRun;
            DeleteRunFiles(simulation, first, true, true);
        }
        if (target.Previous)
            target.Previous->NextSimulation = simulation->NextSimulation;
        else
            CurrentProject->FirstSimulation = simulation->NextSimulation;
        delete simulation;
    }
    held.reset();
    TellKept(mainWindow, simulationName, ids, !target.Run);
    return true;
}

}  // namespace

bool StartsAsModelSeries(std::string_view start) {
    std::string_view line = start.substr(0, start.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return TrimRight(line) == SeriesHeader;
}

std::string FileListValue(std::string_view text, std::string_view keyword) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && Trim(line.substr(0, colon)) == keyword) {
            // Blanks after a line end's CR (a line end edited by hand) end the value too.
            std::string value = Trim(line.substr(colon + 1));
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
            return value;
        }
    }
    return {};
}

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
    // A run that a model or a batch runs now is refused before the question.
    const std::optional<DeleteTarget> target = SelectedTarget();
    std::optional<platform::HeldLock> held;
    if (target && !(held = HeldUnlessRunning(mainWindow, *target->Simulation, target->Runs, target->What))) return;
    if (DialogBoxParam(Instance, "DELETE_RUNS", mainWindow, DeleteRunsDlgProc, 0) != 1) return;
    if (!target || RemoveTarget(mainWindow, *target, held)) WriteProjectFile(mainWindow);
}

std::string DeleteQuestionText() {
    constexpr const char* NoWayBack = "\nThere is no way to restore them.";
    if (SelectedItemType == NODE_SIMULATION && CurrentProject)
        for (const SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation)
            if (s->TreeItem == SelectedTreeItem)
                return "Are you sure that you want to delete the simulation " + Trim(s->SIMULATION_NAME) +
                       " and ALL its runs." + NoWayBack;
    RunRecord* run = nullptr;
    SimulationRecord* simulation = nullptr;
    if (SelectedItemType == NODE_RUN && FindSelectedRun(run, simulation) && run)
        return "Are you sure that you want to delete the run " + TrimRight(run->RUN_NAME) + " and ALL depending ones." +
               NoWayBack;
    return std::string("Are you sure that you want to delete the selected run and ALL depending ones.") + NoWayBack;
}

INT_PTR DeleteRunsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemText(dialog, IDC_DELETE_QUESTION, DeleteQuestionText().c_str());
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
    return TRUE;
}

bool DeleteTreeItem(HWND mainWindow) {
    const std::optional<DeleteTarget> target = SelectedTarget();
    if (!target) return true;
    std::optional<platform::HeldLock> held =
        HeldUnlessRunning(mainWindow, *target->Simulation, target->Runs, target->What);
    return held && RemoveTarget(mainWindow, *target, held);
}

}  // namespace tidra::app

// The open project in memory: the project, its simulations and each
// simulation's tree of runs. Texts are blank-padded to 256 characters.
#pragma once

#include "platform/Controls.h"
#include "platform/RunLock.h"

#include <array>
#include <string>
#include <vector>

namespace tidra::app {

inline constexpr std::size_t RecordTextLength = 256;

// The module order of a run's slots.
enum ModuleSlot {
    NOMFICH, MODEL, HYDRODYNAMIC, HYDRODYNAMICFILE, GEOMETRY, BOTTOM, SURFACE, WATERPROPERTIES, TURBULENCE,
    DISCHARGES, LAGRANGIAN, WATERQUALITY, ASSIMILATION, SOIL, SEDIMENTPROPERTIES, CONSOLIDATION, TURBINE,
    SEDIMENTQUALITY, ModuleSlotCount
};

// The final-state files of a run, in their order.
enum FinalFile {
    FINAL_HYDRODYNAMIC, FINAL_WATERPROPERTY, FINAL_BOTTOM, FINAL_LAGRANGIAN, FINAL_SOIL,
    FINAL_SEDIMENTPROPERTIES, FINAL_CONSOLIDATION, FINAL_TURBINE, FinalFileCount
};

struct RunModuleSlot {
    bool Active = false;
    std::string DataFile = std::string(RecordTextLength, ' ');
    std::string TransientFile = std::string(RecordTextLength, ' ');
};

struct RunRecord {
    int RUN_ID = 0;
    int FATHER_RUN_ID = 0;
    platform::HTREEITEM TreeItem = nullptr;
    platform::HTREEITEM CheckItem = nullptr;
    int Checked = 0;
    std::array<RunModuleSlot, ModuleSlotCount> Slots;
    std::string RUN_NAME = std::string(RecordTextLength, ' ');
    std::array<std::string, FinalFileCount> FinalFiles;
    RunRecord* Father = nullptr;
    RunRecord* FirstChild = nullptr;
    RunRecord* PreviousSibling = nullptr;
    RunRecord* NextSibling = nullptr;
    RunRecord() { FinalFiles.fill(std::string(RecordTextLength, ' ')); }
};

// The not-set mark of a new project or simulation text: 37 asterisks, then blanks.
inline std::string NotSetText() { return std::string(37, '*') + std::string(RecordTextLength - 37, ' '); }

struct SimulationRecord {
    int SIMULATION_ID = 0;
    platform::HTREEITEM TreeItem = nullptr;
    platform::HTREEITEM BathymetryItem = nullptr;
    platform::HTREEITEM ExecutableItem = nullptr;
    std::string SIMULATION_NAME = NotSetText();
    std::string BATHYMETRY = NotSetText();
    std::string POINT_BOXES = NotSetText();
    std::string TIDAL_FILE = NotSetText();
    std::string EXEC_FILE = NotSetText();
    std::string ROOT_DIR = NotSetText();
    RunRecord* FirstRun = nullptr;
    int NUMBER_OF_RUNS = 0;
    SimulationRecord* NextSimulation = nullptr;
};

// A file as the program last saw it: its full path, whether it was there,
// its identity, size and time of change.
struct FileStamp {
    std::string Path;
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0;
    long long Size = 0, ChangedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct ProjectRecord {
    platform::HTREEITEM RootItem = nullptr;
    SimulationRecord* FirstSimulation = nullptr;
    int SimulationCount = 0;
    std::string PROJECT_NAME = NotSetText();
    std::string ProjectFile = NotSetText();
    std::string ProjectDirectory = NotSetText();
    std::string BATCH_FILE = NotSetText();
    int BatchUnit = 0;
    // The project file as the program last read or wrote it: a write first
    // checks that no other program changed it since (none read or written yet:
    // the file is not expected there).
    FileStamp FileSeen;
    // The project as it was last read or saved (ProjectImage): the save
    // prompt asks only when it differs.
    std::string SavedImage;
    // The program's hold on the project file while it is open: a lock file
    // beside it that another program finds held (LockedFile: the file the
    // hold is of). HoldFailure: why it cannot be taken there (no locks, no
    // rights, a read-only folder), so that it is not tried again for that
    // file; said once (HoldFailureSaid).
    platform::HeldLock FileLock;
    std::string LockedFile;
    std::string HoldFailure;
    bool HoldFailureSaid = false;
    // The project files the project was read from or written to before its
    // Project File changed: they name the same simulations, so they stay
    // held, with what the program last saw of them, until the project is
    // freed (and come back as the project file when it is set to one again).
    struct EarlierFile {
        std::string Path;
        platform::HeldLock Lock;
        std::string HoldFailure;
        FileStamp Seen;
    };
    std::vector<EarlierFile> EarlierFiles;
    // The project directory that the project file named and that is not
    // there (the simulations were then looked for beside the file); said
    // once the project is open.
    std::string NamedDirectoryMissing;
};

// ---------------------------------------------------------------------------
// Finding and linking records.

// The run of the open project whose tree item is the selected tree item, and
// the simulation that holds it; false when no run matches (or no project is
// open, the run being none then).
bool FindSelectedRun(RunRecord*& run, SimulationRecord*& simulation);
// Depth-first search from start (the run, its sub-runs, then its following
// runs) for the run numbered id; false when there is none. start may be none.
bool FindRunById(RunRecord* start, RunRecord*& run, int id);
// Appends the simulation at the end of the open project's list.
void AppendSimulation(SimulationRecord* simulation);
void AppendSimulation(ProjectRecord& project, SimulationRecord* simulation);
// Links the run at the end of its father's sub-runs (FATHER_RUN_ID not 0) or
// of the simulation's top-level runs. False, and nothing linked, when the
// father is not linked in the simulation: the caller keeps the run.
bool LinkRun(RunRecord* run, SimulationRecord* simulation);

// A run number as a name: written in four digits, left-adjusted and trimmed.
std::string RunNumberText(int number);
// The path of one of the run's data files, relative to the project directory.
std::string RunDataFilePath(const SimulationRecord& simulation, const RunRecord& run, ModuleSlot slot);

// The turbulence closure's files of a run, bare names: its parameter file in
// the simulation's data folder, its turbulence result file and its final
// file in res. The project file keeps no name for them: they follow from the
// run number, so that a project saved before the closure had them names them
// as well.
std::string ClosureParameterFile(const RunRecord& run);
std::string TurbulenceResultFile(const RunRecord& run);
std::string FinalTurbulenceFile(const RunRecord& run);

// Frees every record of a project (simulations and their run trees) and
// clears the reference.
void FreeProject(ProjectRecord*& project);
// Frees a run with its sub-runs and its following runs.
void FreeRunTree(RunRecord* run);

}  // namespace tidra::app

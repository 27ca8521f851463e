// The open project in memory: the project, its simulations and each
// simulation's tree of runs. Texts are blank-padded to 256 characters.
#pragma once

#include "platform/Controls.h"

#include <array>
#include <string>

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

struct ProjectRecord {
    platform::HTREEITEM RootItem = nullptr;
    SimulationRecord* FirstSimulation = nullptr;
    int SimulationCount = 0;
    std::string PROJECT_NAME = NotSetText();
    std::string ProjectFile = NotSetText();
    std::string ProjectDirectory = NotSetText();
    std::string BATCH_FILE = NotSetText();
    int BatchUnit = 0;
};

}  // namespace tidra::app

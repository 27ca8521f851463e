// Small projects built in memory and older binary project files built from
// their offset tables, shared by the project tests.
#pragma once

#include "app/ProjectRecords.h"
#include "foundation/Text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidra::test {

using tidra::app::ProjectRecord;
using tidra::app::RunRecord;
using tidra::app::SimulationRecord;

inline std::string Padded(const std::string& text) { return tidra::CutPad(text, 256); }

// A message box's text as one line again, as BoxText broke it (a line that
// ends with a separator of a path goes on without a blank); empty when a
// line of it is longer than width.
inline std::string UnwrappedBoxText(const std::string& text, std::size_t width = 100) {
    std::string joined, line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        line = text.substr(start, end - start);
        if (line.size() > width) return {};
        if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += ' ';
        joined += line;
        start = end + 1;
    }
    return joined;
}

// A run numbered id under father (0: top level), named "Run_<id>", with its
// model and nomfich data file names.
inline RunRecord* MakeRun(int id, int father) {
    auto* run = new RunRecord;
    run->RUN_ID = id;
    run->FATHER_RUN_ID = father;
    run->RUN_NAME = Padded("Run_" + std::to_string(id));
    run->Slots[tidra::app::MODEL].DataFile = Padded("Model_" + std::to_string(id) + ".dat");
    run->Slots[tidra::app::NOMFICH].DataFile = Padded("Nomfich_" + std::to_string(id) + ".dat");
    return run;
}

inline SimulationRecord* MakeSimulation(ProjectRecord& project, const std::string& name) {
    auto* simulation = new SimulationRecord;
    project.SimulationCount += 1;
    simulation->SIMULATION_ID = project.SimulationCount;
    simulation->SIMULATION_NAME = Padded(name);
    simulation->BATHYMETRY = Padded("C:\\Bay\\Bathymetry.dat");
    simulation->TIDAL_FILE = Padded("Tide.dat");
    simulation->EXEC_FILE = Padded("C:\\Tidra\\Tidra.exe");
    simulation->ROOT_DIR = Padded("..\\res\\");
    simulation->POINT_BOXES = Padded(name + "\\PointsAndBoxes.dat");
    tidra::app::AppendSimulation(project, simulation);
    return simulation;
}

// Links runs given as (id, father) pairs, fathers first.
inline void AddRuns(SimulationRecord* simulation, const std::vector<std::pair<int, int>>& runs) {
    for (auto [id, father] : runs) {
        tidra::app::LinkRun(MakeRun(id, father), simulation);
        if (id > simulation->NUMBER_OF_RUNS) simulation->NUMBER_OF_RUNS = id;
    }
}

// The run numbers of a run list and its sub-runs, depth first, sub-run lists
// in braces: "1{2{4},3}" for the tree 1 -> {2 -> {4}, 3}.
inline std::string TreeShape(const RunRecord* run) {
    std::string shape;
    for (; run; run = run->NextSibling) {
        if (!shape.empty()) shape += ",";
        shape += std::to_string(run->RUN_ID);
        if (run->FirstChild) shape += "{" + TreeShape(run->FirstChild) + "}";
    }
    return shape;
}

// The names a keyword run block needs besides its numbers, as "KEY : value"
// lines: the data, final and result file names of the oldest layout.
inline std::string KeywordRunNames(int id) {
    const std::string n = std::to_string(id);
    std::string lines = "RUN_NAME : Run_" + n + "\n";
    for (const char* module : {"NOMFICH", "MODEL", "HYDRODYNAMIC", "BOTTOM", "SURFACE", "GEOMETRY", "WATERPROPERTIES",
                               "TURBULENCE", "DISCHARGES", "LAGRANGIAN", "WATERQUALITY", "HYDRODYNAMICFILE"})
        lines += std::string("DATA_") + module + " : " + module + "_" + n + ".dat\n";
    for (const char* final : {"HYDRODYNAMIC", "WATERPROPERTY", "BOTTOM", "LAGRANGIAN"})
        lines += std::string("FINAL_") + final + " : Final" + final + "_" + n + ".dat\n";
    for (const char* module : {"SURFACE", "HYDRODYNAMIC", "BOTTOM", "WATERPROPERTIES", "LAGRANGIAN"})
        lines += std::string("TRANS_") + module + " : Transient" + module + "_" + n + ".hdf\n";
    return lines;
}

// A keyword run block with its numbers and the names it needs; without a
// RUN_ID line when id is none, without its end line when end is false.
inline std::string KeywordRunBlock(std::optional<int> id, int father, bool end = true) {
    return "<BeginRun>\n" + (id ? "RUN_ID : " + std::to_string(*id) + "\n" : std::string()) +
           "FATHER_RUN_ID : " + std::to_string(father) + "\n" + KeywordRunNames(id.value_or(0)) +
           (end ? "<EndRun>\n" : "");
}

// The begin line of a keyword simulation block and the keys it needs.
inline std::string KeywordSimulationHead(int numberOfRuns, const std::string& name = "Bay") {
    return "<BeginSimulation>\nNUMBER_OF_RUNS : " + std::to_string(numberOfRuns) + "\nSIMULATION_NAME : " + name +
           "\nBATHYMETRY : Bathymetry.dat\nTIDAL_FILE : Tide.dat\nEXEC_FILE : Tidra.exe\nPOINT_BOXES : " + name +
           "\\PointsAndBoxes.dat\n";
}

// A keyword simulation block with the keys it needs and the given run blocks.
inline std::string KeywordSimulationBlock(int numberOfRuns, const std::string& runBlocks) {
    return KeywordSimulationHead(numberOfRuns) + runBlocks + "<EndSimulation>\n";
}

// An owned project that frees its records at the end of a test.
struct ProjectHolder {
    ProjectRecord* Project = new ProjectRecord;
    ~ProjectHolder() { tidra::app::FreeProject(Project); }
    ProjectRecord& operator*() { return *Project; }
    ProjectRecord* operator->() { return Project; }
};

// ---------------------------------------------------------------------------
// The older binary layout: 256-byte blank-padded texts, 32-bit little-endian
// integers, placed by offset.
class BinaryImage {
public:
    explicit BinaryImage(std::size_t size = 0) : bytes_(size, ' ') {}
    BinaryImage& Text(std::size_t offset, const std::string& text) {
        Grow(offset + 256);
        bytes_.replace(offset, 256, Padded(text));
        return *this;
    }
    BinaryImage& Integer(std::size_t offset, std::int32_t value) {
        Grow(offset + 4);
        auto v = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    void Grow(std::size_t size) {
        if (bytes_.size() < size) bytes_.resize(size, ' ');
    }
    std::string bytes_;
};

inline std::string LegacyHeader(const std::string& name, const std::string& batch) {
    return BinaryImage(768).Text(0, name).Text(256, "ignored").Text(512, batch).Bytes();
}

struct LegacySimulation {
    int Id = 1, Runs = 0;
    std::string Name = "Simulation_1", Bathymetry = "Bay.dat", Tidal = "Tide.dat", Exec = "Tidra.exe",
                Root = "..\\res\\", Points = "Simulation_1\\PointsAndBoxes.dat";
    std::string Marker = "<EndSimulation>";  // "<BeginRun>" when a run follows
};

inline std::string LegacySimulationPart(const LegacySimulation& s) {
    return BinaryImage(2056)
        .Text(0, "<BeginSimulation>")
        .Integer(256, s.Id)
        .Integer(260, s.Runs)
        .Text(264, s.Name)
        .Text(520, s.Bathymetry)
        .Text(776, s.Tidal)
        .Text(1032, s.Exec)
        .Text(1288, s.Root)
        .Text(1544, s.Points)
        .Text(1800, s.Marker)
        .Bytes();
}

// A run record (5944 bytes) with every switch on except the discarded one,
// every name "<what>_<id>", then the unexamined text and the next marker.
inline std::string LegacyRunPart(int id, int father, const std::string& nextMarker) {
    BinaryImage run(5944);
    const std::string n = std::to_string(id);
    run.Integer(0, id).Integer(4, father).Text(8, "Old run " + n);
    for (std::size_t offset = 264; offset <= 308; offset += 4) run.Integer(offset, offset == 296 ? 0 : -1);
    const char* data[] = {"Nomfich", "Model", "Hydrodynamic", "Bottom", "Surface", "Geometry", "WaterProperties",
                          "Turbulence", "Discharges", "Discarded", "Lagrangian", "WaterQuality", "HydrodynamicFile"};
    for (std::size_t i = 0; i < 13; ++i) run.Text(312 + 256 * i, std::string(data[i]) + "_" + n + ".dat");
    const char* finals[] = {"FinalHydrodynamic", "FinalWaterProperty", "FinalBottom", "FinalLagrangian"};
    for (std::size_t i = 0; i < 4; ++i) run.Text(3640 + 256 * i, std::string(finals[i]) + "_" + n + ".dat");
    const char* transients[] = {"TransientSurface", "TransientHydrodynamic", "TransientBottom",
                                "TransientWaterProperties", "TransientLagrangian"};
    for (std::size_t i = 0; i < 5; ++i) run.Text(4664 + 256 * i, std::string(transients[i]) + "_" + n + ".hdf");
    return run.Bytes() + BinaryImage(512).Text(0, "unexamined").Text(256, nextMarker).Bytes();
}

}  // namespace tidra::test

// What the particle editor refuses because of the run the particle file
// belongs to: the model would stop on it (a property without an ambient
// concentration that the water properties do not compute, a floating origin
// without wind, a position on land or outside the grid); and what it asks
// about, which the model only warns of (a depth below the bottom).
#include "editors/ParticleEditor.h"

#include "editors/DischargesEditor.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "grid/Bathymetry.h"
#include "platform/FileUnits.h"

#include <cmath>
#include <functional>
#include <utility>

namespace ParticleEditor {

using namespace ModuleEnterData;
using ModuleLagrangian::Origin;
using ModuleLagrangian::OriginProperty;

namespace {

// Reads a keyword file through fill; nothing when it is missing or unreadable.
bool ReadKeywordFile(const std::string& path, const std::function<void(EnterDataHandle)>& fill) {
    const std::string file = platform::NativePath(tidra::TrimRight(path));
    if (file.empty() || !platform::FileExists(file)) return false;
    EnterDataHandle id = nullptr;
    int stat = 0;
    try {
        ConstructEnterData(file, id, nullptr, 1, &stat);
        if (stat != 0 || !id) return false;
        tidra::ScopeExit release([&] { KillEnterData(id); });
        fill(id);
    } catch (const tidra::StopError&) {
        return false;
    }
    return true;
}

std::optional<int> WindOf(const std::string& hydrodynamicFile) {
    int wind = 0;
    const bool read = ReadKeywordFile(hydrodynamicFile, [&](EnterDataHandle id) {
        int found = 0, stat = 0;
        GetData(wind, id, found, {.SearchType = FromFile, .Keyword = "WIND", .Default = 0}, &stat);
        if (stat != 0) wind = 0;
    });
    return read ? std::optional<int>(wind) : std::nullopt;
}

}  // namespace

std::optional<RunFacts::Grid> ReadBathymetryGrid(const std::string& bathymetry) {
    namespace BA = ModuleBathymetry;
    const std::string file = tidra::TrimRight(bathymetry);
    if (file.empty() || !platform::FileExists(platform::NativePath(file))) return std::nullopt;
    BA::BathymetryHandle obj = nullptr;
    RunFacts::Grid grid;
    grid.File = file;
    try {
        tidra::ScopeExit release([&] {
            if (obj) BA::KillBathymetry(obj);
        });
        BA::STARTBATIM(obj, obj, file);
        int ilb = 0, jlb = 0, iub = 0, jub = 0, stat = 0;
        BA::GetGridSize(obj, nullptr, nullptr, nullptr, nullptr, &ilb, &jlb, &iub, &jub, &stat);
        if (stat != 0 || ilb != 1 || jlb != 1 || iub < 1 || jub < 1) return std::nullopt;
        grid.IUB = iub;
        grid.JUB = jub;
        tidra::Array2DView<const float> depth;
        BA::GetBathymetry(obj, depth, &stat);
        if (stat != 0) return std::nullopt;
        for (int j = 1; j <= jub; ++j)
            for (int i = 1; i <= iub; ++i) {
                grid.Water.push_back(depth(i, j) > -55.0f);  // the water map's limit
                grid.Depth.push_back(depth(i, j));           // the bottom the layers stand on
            }
        BA::UngetBathymetry2D(obj, depth, &stat);
        int coord = 0, utm = 0, milPort = 0, gridCoord = 0;
        BA::GetCoordType(obj, coord, &stat);
        BA::GetCoordTypeList(nullptr, &utm, &milPort, nullptr, &gridCoord);
        if (coord == utm || coord == milPort || coord == gridCoord) {
            // Metres from the first grid line, as the particles place them.
            tidra::Array1DView<const float> xx, yy;
            BA::GetGridXX(obj, xx, &stat);
            for (int j = 1; j <= jub + 1; ++j) grid.XX.push_back(xx(j) - xx(1));
            BA::UngetBathymetry1D(obj, xx, &stat);
            BA::GetGridYY(obj, yy, &stat);
            for (int i = 1; i <= iub + 1; ++i) grid.YY.push_back(yy(i) - yy(1));
            BA::UngetBathymetry1D(obj, yy, &stat);
        }
    } catch (const tidra::StopError& e) {
            return std::nullopt;  // the model reports a bathymetry it cannot read itself
    }
    return grid;
}

namespace {

// The cell of a position in metres: the line interval that holds it, 0 or
// beyond the count when outside.
int CellOf(const std::vector<float>& lines, float metres) {
    if (lines.size() < 2 || metres < lines.front()) return 0;
    for (std::size_t n = 0; n + 1 < lines.size(); ++n)
        if (metres < lines[n + 1]) return static_cast<int>(n) + 1;
    return static_cast<int>(lines.size());
}

// The model's cell of a cell coordinate: its whole part plus one.
int CellOf(float cell) { return std::isfinite(cell) && std::fabs(cell) < 1e9f ? static_cast<int>(cell) + 1 : 0; }

}  // namespace

RunFacts ReadRunFacts(const RunFiles& run) {
    RunFacts facts;
    if (!run.Known) return facts;
    facts.Wind = WindOf(run.HydrodynamicFile);
    facts.WaterPropertiesOn = run.WaterPropertiesOn;
    facts.WaterPropertiesFile = tidra::TrimRight(run.WaterPropertiesFile);
    // The properties as the discharges editor reads them, the model's way; a
    // file that cannot be read defines none.
    facts.WaterProperties = std::vector<std::string>{};
    if (run.WaterPropertiesOn)
        if (const auto properties = DischargesEditor::ReadRunWaterProperties(
                {.WaterPropertiesOn = true, .WaterPropertiesFile = run.WaterPropertiesFile}))
            for (const DischargesEditor::RunWaterProperty& p : *properties) facts.WaterProperties->push_back(p.Name);
    facts.Bathymetry = ReadBathymetryGrid(run.Bathymetry);
    if (!tidra::Trim(run.GeometryFile).empty()) {
        facts.GeometryFile = tidra::TrimRight(run.GeometryFile);
        facts.Layers = DischargesEditor::ReadDischargeCellBounds({.Bathymetry = run.Bathymetry,
                                                                  .GeometryFile = run.GeometryFile})
                           .KUB;
    }
    return facts;
}

std::string PropertyRefusal(const OriginProperty& p, const RunFacts& facts) {
    if (p.HaveAmbientConcentration || !facts.WaterProperties) return {};
    const std::string name = tidra::Trim(p.Name);
    for (const std::string& computed : *facts.WaterProperties)
        if (computed == name) return {};
    return "The property " + name + " needs an Ambient Concentration: " +
           (facts.WaterPropertiesOn ? "the run's water properties (" + facts.WaterPropertiesFile + ") do not hold it."
                                    : std::string("the run computes no water properties."));
}

namespace {

// The cell I, J of a Point or Accident origin in the run's grid; none for a
// Box, without the grid or for a position in metres on a geographic grid.
std::optional<std::pair<int, int>> OriginCell(const Origin& o, const RunFacts& facts) {
    const bool positioned = o.EmissionSpatial == 1 || o.EmissionSpatial == 2;
    if (!positioned || !facts.Bathymetry) return std::nullopt;
    const RunFacts::Grid& g = *facts.Bathymetry;
    const auto& p = o.Position;
    if (p.CellsGiven) return std::pair{CellOf(p.CellI), CellOf(p.CellJ)};
    if (g.XX.empty() || p.X == tidra::NullReal || p.Y == tidra::NullReal) return std::nullopt;  // geographic: not checked
    return std::pair{CellOf(g.YY, p.Y), CellOf(g.XX, p.X)};
}

std::size_t CellIndex(const RunFacts::Grid& g, int i, int j) {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.IUB);
}

}  // namespace

std::string RunRefusal(const Origin& o, const RunFacts& facts) {
    for (const OriginProperty* p = o.FirstProperty; p; p = p->Next)
        if (std::string refusal = PropertyRefusal(*p, facts); !refusal.empty()) return refusal;
    if (o.Movement.Float && facts.Wind && *facts.Wind == 0)
        return "A floating origin needs the wind, and the run's hydrodynamic options have it off (WIND 0): "
               "uncheck Float, or switch the wind on.";
    const auto cell = OriginCell(o, facts);
    if (!cell) return {};
    const RunFacts::Grid& g = *facts.Bathymetry;
    const int i = cell->first, j = cell->second;
    // The model's lines on a cell that is not a water point, with why.
    const auto invalid = [&](std::optional<int> k) {
        return ModuleLagrangian::InvalidLocationText + tidra::Trim(o.Name) + "\nPoint [i]: " + std::to_string(i) +
               "\nPoint [j]: " + std::to_string(j) + "\n" + (k ? "Point [k]: " + std::to_string(*k) + "\n" : "") +
               ModuleLagrangian::NotWaterPointText;
    };
    if (i < 1 || i > g.IUB || j < 1 || j > g.JUB)
        return invalid({}) + ": the cell is outside the grid of the bathymetry " + g.File + " (I 1 to " +
               std::to_string(g.IUB) + ", J 1 to " + std::to_string(g.JUB) + ").";
    if (!g.Water[CellIndex(g, i, j)]) return invalid({}) + ": the cell is land in the bathymetry " + g.File + ".";
    // A depth in cells: the layer it names must be one of the run's.
    if (o.Position.DepthCellsGiven && facts.Layers) {
        const int k = CellOf(o.Position.CellK);
        if (k < 1 || k > *facts.Layers)
            return invalid(k) + ": the layer is outside the layers of the geometry " + facts.GeometryFile + " (1 to " +
                   std::to_string(*facts.Layers) + ").";
    }
    return {};
}

std::string RunWarning(const Origin& o, const RunFacts& facts) {
    if (o.Movement.Float || o.Position.DepthCellsGiven || o.Position.Z == tidra::NullReal) return {};
    const auto cell = OriginCell(o, facts);
    if (!cell) return {};
    const RunFacts::Grid& g = *facts.Bathymetry;
    const auto [i, j] = *cell;
    if (i < 1 || i > g.IUB || j < 1 || j > g.JUB || !g.Water[CellIndex(g, i, j)]) return {};
    const float bottom = g.Depth[CellIndex(g, i, j)];
    if (!ModuleLagrangian::DepthBelowBottom(o.Position.Z, bottom)) return {};
    return "Origin " + tidra::Trim(o.Name) + ": " + ModuleLagrangian::BelowBottomText(o.Position.Z, bottom, i, j) + ".";
}

}  // namespace ParticleEditor

// Whole runs of the model program over the modules' main options, one run a
// process, on a small basin: 10 x 12 water columns in five sigma layers. The
// tidal basin is open to the east with an M2 tide of 0.5 m and takes a river
// in the west; the closed basin holds a temperature front that drives a flow
// (or, for the basin at rest, no front at all). Every run ends with 0 and
// writes finite levels, velocities and properties at every output instant;
// the invariants: a basin at rest stays at rest, a uniform property stays
// uniform (the sea and the river carry the same salinity and temperature), a
// tracer's mass in the closed basin is kept over 600 steps, and a child run
// equals the unbroken run. A run whose state becomes non-finite ends with 1 and
// the text that names the field, the cell and the time. A second table judges
// the mass that point sources bring: a river into a basin under wind, with
// each scheme at two time steps, and several sources in one cell.
#include "ModelProgramFixture.h"

#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// The grid: land in the first and last rows and the first column; the last
// column is open in the tidal basin and land in the closed one.
constexpr int Rows = 12, Columns = 13, Layers = 5;
constexpr float Tide = 0.5f;

enum class Basin { Tidal, Front, Rest };

// A property block, transported, written at the output times given.
std::string Property(const std::string& name, const std::string& units, const std::string& body,
                     const std::string& outputs) {
    return "<beginproperty>\nNAME : " + name + "\nUNITS : " + units + "\n" + body +
           "ADVECTION_DIFFUSION : 1\nOUTPUT_TIME : " + outputs + "\n<endproperty>\n";
}

// A field file of the water properties (one value per cell of the computed
// domain, i outermost, then j, then k from the bottom up) of value(i, j).
std::string ConcentrationFile(float (*value)(int i, int j)) {
    std::string text = "<ConcentrationBegin>\n";
    for (int i = 1; i <= Rows; ++i)
        for (int j = 1; j <= Columns; ++j)
            for (int k = 1; k <= Layers; ++k) text += " " + std::to_string(value(i, j)) + "\n";
    return text + "<ConcentrationEnd>\n";
}

// The river: 20 m3/s into the top layer of the westernmost column, as warm and
// as salt as the sea, carrying the tracer.
const std::string River =
    "<begindischarge>\nNAME : river\nI_CELL : 6\nJ_CELL : 2\nK_CELL : 5\nDEFAULT_FLOW_VALUE : 20\n"
    "<<beginproperty>>\nNAME : temperature\nUNITS : C\nDEFAULTVALUE : 15\n<<endproperty>>\n"
    "<<beginproperty>>\nNAME : salinity\nUNITS : psu\nDEFAULTVALUE : 35\n<<endproperty>>\n"
    "<<beginproperty>>\nNAME : fecal coliforms\nUNITS : -\nDEFAULTVALUE : 1000\n<<endproperty>>\n"
    "<enddischarge>\n";

// The water-quality variables of the nitrogen cycle, phytoplankton and oxygen.
const char* const QualityVariables[] = {
    "phytoplankton", "particulate organic nitrogen", "dissolved refractory organic nitrogen",
    "dissolved non-refractory organic nitrogen", "ammonia", "nitrate", "nitrite", "oxygen"};

// The namelist of the column closure with every group empty (every parameter
// at its default).
const std::string ClosureDefaults = "&turbulence\n/\n&turb_parameters\n/\n&keps\n/\n&my\n/\n&stabfunc\n/\n&iw\n/\n";
// The changed one: the q2l equation with the triangle wall function in place
// of the dissipation equation, the energy's diffusivity from the length scale,
// other stability functions, internal-wave mixing, lower bounds.
const std::string ClosureChanged =
    "&turbulence\n tke_method = 3,\n len_scale_method = 9,\n stab_method = 4,\n k_min = 1.0e-7,\n/\n"
    "&turb_parameters\n galp = 0.56,\n/\n&keps\n/\n&my\n my_length = 2,\n/\n&stabfunc\n/\n&iw\n iw_model = 2,\n/\n";

struct Row {
    const char* Name;
    Basin Where = Basin::Tidal;
    int Hours = 1;  // the front basin is written every hour, the others every 10 minutes
    std::string Turbulence = "MODTURB : constant\nMODVISH : constant\nVISCOSITY_V : 0.001\nVISCOSITY_H : 5\n";
    std::optional<std::string> Closure{};
    std::string Advection{};  // keywords of every transported property
    bool Quality = false;
    bool Particles = false;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.Name; }

// The options of a row's run.
RunOptions Options(const Row& row) {
    RunOptions r;
    r.Layers = Layers;
    r.Turbulence = row.Turbulence;
    r.Closure = row.Closure;
    const bool closed = row.Where != Basin::Tidal;
    const std::string outputs = row.Where == Basin::Front ? "0 3600" : "0 600";
    r.End = "2000 1 1 " + std::to_string(row.Hours) + " 0 0";
    r.OutputTimes = outputs;
    r.Hydrodynamic = closed ? "TIDE : 0\nBAROCLINIC : 1\n" : "TIDE : 1\nWATER_DISCHARGES : 1\n";
    const std::string discharged = closed ? "" : "DISCHARGES : 1\n";
    std::string temperature = "DEFAULTVALUE : 15\n" + discharged;
    if (row.Where == Basin::Front) {
        // 20 C in the western half, 10 C in the eastern.
        r.DataFiles.push_back({"Front_1.dat", ConcentrationFile([](int, int j) { return j <= 7 ? 20.0f : 10.0f; })});
        temperature = "INITIALIZATION_METHOD : FILE\nFILENAME : ..\\data\\Front_1.dat\n";
    }
    std::string tracer = "DEFAULTVALUE : 0\n" + discharged;
    if (closed) {
        // 100 in the southern half.
        r.DataFiles.push_back({"Patch_1.dat", ConcentrationFile([](int i, int) { return i <= 6 ? 100.0f : 0.0f; })});
        tracer = "INITIALIZATION_METHOD : FILE\nFILENAME : ..\\data\\Patch_1.dat\n";
    }
    r.WaterProperties = "REFERENCE_DENSITY : 1027.00\n" +
                        Property("temperature", "C", temperature + row.Advection, outputs) +
                        Property("salinity", "psu", "DEFAULTVALUE : 35\n" + discharged + row.Advection, outputs) +
                        Property("fecal coliforms", "-", tracer + row.Advection, outputs);
    if (!closed) r.Discharges = River;
    if (row.Turbulence.find("file2D") != std::string::npos) {
        // The horizontal viscosity of each column, i outermost: 5 m2/s,
        // growing towards the open side.
        std::string viscosity = "<HorizontalViscosityBegin>\n";
        for (int i = 1; i <= Rows; ++i)
            for (int j = 1; j <= Columns; ++j) viscosity += std::to_string(5.0f + 0.5f * static_cast<float>(j)) + "\n";
        r.DataFiles.push_back({"Viscosity_1.dat", viscosity + "<HorizontalViscosityEnd>\n"});
    }
    if (row.Quality) {
        for (const char* name : QualityVariables)
            r.WaterProperties += Property(name, "mg/l", "DEFAULTVALUE : 0.5\nSINKS_SOURCES : WQM\n", outputs);
        r.WaterQuality = "NITROGEN : 1\nPHYTO : 1\nOXYGEN : 1\nEXPLICIT : 1\nDTSECONDS : 600\n";
        r.Surface += "<beginproperty>\nNAME : solar radiation\nUNITS : W/m2\nDEFAULTVALUE : 300\nALBEDO : 0.3\n"
                     "<endproperty>\n";
    }
    if (row.Particles) {
        r.Model = "LAGRANGEANE : 1\n";
        r.Particles = "DT_PARTIC : 60\nOUTPUT_TIME : 0 600\n<BeginOrigin>\nORIGIN_NAME : outfall\n"
                      "EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Continuous\nDT_EMIT : 300\n"
                      "FLOW : 1\nNBR_PARTIC : 4\nPOSITION_CELLS : 6.5 4.5\nDEPTH_METERS : 1\n"
                      "MOVEMENT : SullivanAllen\nVARVELHX : 0.2\nVARVELH : 0.05\nTURB_V : Constant\n<EndOrigin>\n";
    }
    return r;
}

// The grid of a basin: its rows, columns and sigma layers and the plan area
// of its cells.
struct GridShape {
    int Rows = tidra::test::Rows, Columns = tidra::test::Columns, Layers = tidra::test::Layers;
    double CellArea = 1000.0 * 1000.0;
};

// The results of a run, read back: the water cells of the grid and, by
// instant, the hydrodynamic fields (HDF5) and the properties (HDF4).
class RunResults {
public:
    RunResults(const Simulation& s, int n, GridShape grid = {})
        : grid_(grid), hydro_(s.Results5(n)),
          properties_(s.Res("TransientWaterProperties_" + std::to_string(n) + ".hdf")) {
        water_ = hydro_.Read("/Grid/WaterPoints3D").Values;
        depth_ = hydro_.Read("/Grid/Bathymetry").Values;
    }
    const Results5& Hydro() const { return hydro_; }
    // The volume of the water columns at rest, the level at 0.
    double RestVolume() const {
        double volume = 0.0;
        for (std::size_t column = 0; column < depth_.size(); ++column)
            if (Water(column)) volume += static_cast<double>(depth_[column]) * grid_.CellArea;
        return volume;
    }
    int Instants() const { return hydro_.Count("/Results/Waterlevel"); }
    // The water cells of layer k (1 to Layers) in the HDF5 order (j, then i fastest).
    bool Water(std::size_t column, int k) const {
        return water_[static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(grid_.Rows * grid_.Columns) + column] >
               0.5f;
    }
    bool Water(std::size_t column) const { return Water(column, grid_.Layers); }
    Field Level(int n) const { return hydro_.Instant("/Results/Waterlevel", "Waterlevel", n); }
    // A property at every instant, by instant number (from 1).
    std::map<int, hdf4::DataSet> Property(const std::string& name) const { return Instants4(properties_, name); }
    // The mass of a property at an instant over the water cells: the sum of
    // concentration x layer thickness (equal sigma layers of the water column,
    // depth + level) x the cells' equal area.
    double Mass(const hdf4::DataSet& field, int n) const {
        const Field level = Level(n);
        const int layers = grid_.Layers;
        double mass = 0.0;
        // The property's order: j slowest, then i, then k fastest.
        for (int j = 0; j < grid_.Columns; ++j)
            for (int i = 0; i < grid_.Rows; ++i) {
                const std::size_t column = static_cast<std::size_t>(j * grid_.Rows + i);
                if (!Water(column)) continue;
                const double thickness = (static_cast<double>(depth_[column]) + level.Values[column]) / layers;
                for (int k = 0; k < layers; ++k)
                    mass += thickness * grid_.CellArea *
                            field.Values[column * static_cast<std::size_t>(layers) + static_cast<std::size_t>(k)];
            }
        return mass;
    }

private:
    GridShape grid_;
    Results5 hydro_;
    fs::path properties_;
    std::vector<float> water_, depth_;
};

// Every water value of the hydrodynamic results finite at every instant, the
// levels and velocities within their bounds.
void ExpectFiniteHydrodynamics(const RunResults& r, float maxLevel, float maxSpeed) {
    const int instants = r.Instants();
    for (int n = 1; n <= instants; ++n) {
        SCOPED_TRACE("instant " + std::to_string(n));
        const Field level = r.Level(n);
        ASSERT_EQ(level.Values.size(), static_cast<std::size_t>(Rows * Columns));
        // A value that is not a number fails the comparison too.
        for (std::size_t c = 0; c < level.Values.size(); ++c) {
            if (!r.Water(c)) continue;
            ASSERT_LE(std::abs(level.Values[c]), maxLevel) << "level of column " << c;
        }
        for (const auto& [group, stem] : {std::pair{"/Results/Velocity/X", "Vel. X"},
                                          std::pair{"/Results/Velocity/Y", "Vel. Y"},
                                          std::pair{"/Results/Velocity/Z", "Vel. Z"}}) {
            const Field v = r.Hydro().Instant(group, stem, n);
            ASSERT_EQ(v.Values.size(), static_cast<std::size_t>(Layers * Rows * Columns));
            for (std::size_t c = 0; c < v.Values.size(); ++c) {
                if (!r.Water(c % (Rows * Columns), static_cast<int>(c / (Rows * Columns)) + 1)) continue;
                ASSERT_LE(std::abs(v.Values[c]), maxSpeed) << stem << " of cell " << c;
            }
        }
    }
}

// Every water value of a property finite at every instant; its least and
// greatest water values over the run.
std::pair<float, float> ExpectFiniteProperty(const RunResults& r, const std::string& name, int instants) {
    SCOPED_TRACE(name);
    const auto fields = r.Property(name);
    EXPECT_EQ(static_cast<int>(fields.size()), instants);
    float least = std::numeric_limits<float>::max(), greatest = -least;
    for (const auto& [n, field] : fields)
        for (float v : field.Values) {
            if (v == NullReal) continue;  // land
            if (!std::isfinite(v)) {
                ADD_FAILURE() << "a value of " << v << " at instant " << n;
                return {least, greatest};
            }
            least = std::min(least, v);
            greatest = std::max(greatest, v);
        }
    return {least, greatest};
}

class ModelProgramTable : public TempDirTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ModelProgramTable, WholeRun) {
    const Row& row = GetParam();
    const bool closed = row.Where != Basin::Tidal;
    Simulation bay(Dir() / "Bay", closed ? ClosedBasin(Rows, Columns) : OpenBasin(Rows, Columns),
                   TideGauge(6, Columns, Tide));
    const RunOptions options = Options(row);
    bay.WriteRun(options);
    const ProgramRun run = RunModel(bay, 1);
    ASSERT_EQ(run.ExitCode, 0) << run.LastLine();

    const RunResults results(bay, 1);
    const int instants = row.Where == Basin::Front ? row.Hours + 1 : 7;
    ASSERT_EQ(results.Instants(), instants);
    // A basin at rest stays at rest; the front moves at most a few tens of
    // cm/s, the tide and the river the water by their size.
    const float maxLevel = row.Where == Basin::Rest ? 1e-6f : row.Where == Basin::Front ? 0.1f : 2.0f * Tide;
    const float maxSpeed = row.Where == Basin::Rest ? 1e-6f : 1.0f;
    ExpectFiniteHydrodynamics(results, maxLevel, maxSpeed);
    if (HasFatalFailure()) return;

    // A uniform property stays uniform: salinity everywhere, temperature but
    // in the front basin. The front and the tracer stay near their ranges (a
    // centred scheme overshoots a little at a front).
    for (const auto& [name, value] : {std::pair{"salinity", 35.0f}, std::pair{"temperature", 15.0f}}) {
        const auto [least, greatest] = ExpectFiniteProperty(results, name, instants);
        if (row.Where == Basin::Front && std::string(name) == "temperature") {
            EXPECT_GE(least, 8.0f);
            EXPECT_LE(greatest, 22.0f);
            continue;
        }
        EXPECT_NEAR(least, value, 1e-4f * value) << name;
        EXPECT_NEAR(greatest, value, 1e-4f * value) << name;
    }
    const float tracerTop = closed ? 100.0f : 1000.0f;
    const auto [least, greatest] = ExpectFiniteProperty(results, "fecal coliforms", instants);
    EXPECT_GE(least, -0.1f * tracerTop);
    EXPECT_LE(greatest, 1.1f * tracerTop);
    if (closed) {
        // The tracer's mass is kept.
        const auto tracer = results.Property("fecal coliforms");
        ASSERT_EQ(static_cast<int>(tracer.size()), instants);
        const double first = results.Mass(tracer.begin()->second, 1);
        const double last = results.Mass(tracer.rbegin()->second, instants);
        EXPECT_GT(first, 0.0);
        EXPECT_NEAR(last / first, 1.0, 1e-5);
    }
    if (row.Quality)
        for (const char* name : QualityVariables) {
            const auto [low, high] = ExpectFiniteProperty(results, name, instants);
            EXPECT_GE(low, 0.0f) << name;
            EXPECT_LE(high, 100.0f) << name;
        }
    if (row.Particles) {
        Results5 particles(bay.Res("TransientParticles_1.hdf5"));
        ASSERT_TRUE(particles.Open());
        const int count = particles.Count("/Results/outfall/X Pos");
        EXPECT_EQ(count, 7);
        for (int n = 1; n <= count; ++n)
            for (const auto& [group, stem] : {std::pair{"/Results/outfall/X Pos", "X Position"},
                                              std::pair{"/Results/outfall/Y Pos", "Y Position"}}) {
                const Field p = particles.Instant(group, stem, n);
                EXPECT_FALSE(p.Values.empty()) << stem << " at instant " << n;
                for (float v : p.Values) {
                    // Within the grid, 1000 m a cell.
                    EXPECT_GE(v, 0.0f) << stem << " at instant " << n;
                    EXPECT_LE(v, 1000.0f * Columns) << stem << " at instant " << n;
                }
            }
    }
}

// The algebraic vertical models come with each horizontal model.
const Row Rows_[] = {
    {.Name = "Constant"},
    {.Name = "LeendertseeEstuary", .Turbulence = "MODTURB : leendertsee\nMODVISH : estuary\n"},
    {.Name = "BackhausSmagorinsky", .Turbulence = "MODTURB : backhaus\nMODVISH : smagorinsky\n"},
    {.Name = "Pacanowski", .Turbulence = "MODTURB : pacanowski\nMODVISH : constant\nVISCOSITY_H : 5\n"},
    {.Name = "NihoulFile2D",
     .Turbulence = "MODTURB : nihoul\nMODVISH : file2D\nVISCOSITY_H_FILE : ..\\data\\Viscosity_1.dat\n"},
    {.Name = "ClosureDefaults",
     .Turbulence = "MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\n",
     .Closure = ClosureDefaults},
    {.Name = "ClosureChanged",
     .Turbulence = "MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\n",
     .Closure = ClosureChanged},
    {.Name = "AtRest", .Where = Basin::Rest},
    // The front basin with each advection option: explicit horizontal,
    // implicit vertical, upwind (the defaults) over 600 steps; implicit
    // horizontal; explicit vertical advection and diffusion with the centred
    // scheme; half-implicit vertical with the half-upwind scheme.
    {.Name = "FrontAdvectionDefaults", .Where = Basin::Front, .Hours = 10},
    {.Name = "FrontHorizontalImplicit", .Where = Basin::Front, .Hours = 5, .Advection = "ADVECTION_H_IMP_EXP : 0\n"},
    {.Name = "FrontVerticalExplicitCentred", .Where = Basin::Front, .Hours = 5,
     .Advection = "ADVECTION_V_IMP_EXP : 1\nDIFFUSION_V_IMP_EXP : 1\nADVECTION_UP_DC : 0\n"},
    {.Name = "FrontHybridHalfImplicit", .Where = Basin::Front, .Hours = 5,
     .Advection = "ADVECTION_UP_DC : 0.5\nADVECTION_V_IMP_EXP : 0.5\nDIFFUSION_V_IMP_EXP : 0.5\n"},
    {.Name = "WaterQuality", .Quality = true},
    {.Name = "Particles", .Particles = true},
};

INSTANTIATE_TEST_SUITE_P(Options, ModelProgramTable, ::testing::ValuesIn(Rows_),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Mass brought by point sources, kept to rounding.

// A source: its cell, its flow and what its water holds.
struct Source {
    int I, J, K;
    float Flow, Temperature, Salinity, Tracer;
};

enum class MassBasin { Wind, Sources };

struct MassRow {
    const char* Name;
    MassBasin Where;
    int DT = 60;
    int Discretization = 1;
    std::vector<Source> Sources;
};

void PrintTo(const MassRow& row, std::ostream* os) { *os << row.Name; }

// The wind basin: 12 x 16 water columns of 200 m in a ring of land, 5 m deep
// in the west and 15 m in the east (the east shallower in the south), in five
// sigma layers.
constexpr int WindRows = 14, WindColumns = 18;
constexpr float WindCell = 200.0f;

BathymetryFile WindBasin() {
    std::vector<float> depths;
    for (int i = 1; i <= WindRows; ++i)
        for (int j = 1; j <= WindColumns; ++j) {
            const bool land = i == 1 || i == WindRows || j == 1 || j == WindColumns;
            const float east = static_cast<float>(j - 2) / (WindColumns - 3);
            const float north = static_cast<float>(i - 2) / (WindRows - 3);
            depths.push_back(land ? -99.0f : 5.0f + 10.0f * east * (0.6f + 0.4f * north));
        }
    return BathymetryFile::Regular(WindRows, WindColumns, depths, WindCell, WindCell);
}

// The sources' block of the discharges data file.
std::string SourcesFile(const std::vector<Source>& sources) {
    std::string text;
    int n = 0;
    for (const Source& d : sources) {
        text += "<begindischarge>\nNAME : source " + std::to_string(++n) + "\nI_CELL : " + std::to_string(d.I) +
                "\nJ_CELL : " + std::to_string(d.J) + "\nK_CELL : " + std::to_string(d.K) +
                "\nDEFAULT_FLOW_VALUE : " + std::to_string(d.Flow) + "\n";
        for (const auto& [name, units, value] : {std::tuple{"temperature", "C", d.Temperature},
                                                 std::tuple{"salinity", "psu", d.Salinity},
                                                 std::tuple{"generic property", "mg/l", d.Tracer}})
            text += "<<beginproperty>>\nNAME : " + std::string(name) + "\nUNITS : " + units +
                    "\nDEFAULTVALUE : " + std::to_string(value) + "\n<<endproperty>>\n";
        text += "<enddischarge>\n";
    }
    return text;
}

class ModelProgramTableMass : public TempDirTest, public ::testing::WithParamInterface<MassRow> {};

// The wind basin, the column closure at its defaults, temperature 15 and
// salinity 30 everywhere and a tracer at 0, under a constant wind stress of
// (0.1, 0.05) Pa from the surface data file, takes a river of 10 m3/s as warm
// and as salt as the basin, bringing the tracer at 100 mg/l, for 2 h; the
// closed basin of the table, at 0 for all three, takes several sources in
// one cell (and one in another) for 10 minutes. The mass of each property at
// the end is what it held at the start and what the sources brought, to
// 1e-6 of the whole: under the wind the tracer lost 2e-5 (60 s steps) and
// 4e-5 (120 s) of what the river brought, two sources in one cell 4e-4.
TEST_P(ModelProgramTableMass, KeepsWhatTheSourcesBrought) {
    const MassRow& row = GetParam();
    const bool wind = row.Where == MassBasin::Wind;
    const int span = wind ? 7200 : 600;
    Simulation bay(Dir() / "Bay", wind ? WindBasin() : ClosedBasin(Rows, Columns), TideGauge(6, 5, 0.0f));
    RunOptions r;
    r.DT = row.DT;
    r.Layers = Layers;
    r.End = wind ? "2000 1 1 2 0 0" : "2000 1 1 0 10 0";
    r.OutputTimes = "0 " + std::to_string(span);
    r.Hydrodynamic = "TIDE : 0\nWATER_DISCHARGES : 1\nDISCRETIZATION : " + std::to_string(row.Discretization) +
                     "\n" + (wind ? "BAROCLINIC : 1\nWIND : 1\n" : "");
    if (wind) {
        r.Turbulence = "MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\n";
        r.Closure = ClosureDefaults;
        r.Surface += "<beginproperty>\nNAME : wind stress\nUNITS : Pa\nDIMENSION : 2\nDEFAULTVALUE : 0.1 0.05\n"
                     "<endproperty>\n";
    }
    const float temperature = wind ? 15.0f : 0.0f, salinity = wind ? 30.0f : 0.0f;
    auto property = [&](const std::string& name, const std::string& units, float value) {
        return Property(name, units, "DEFAULTVALUE : " + std::to_string(value) + "\nDISCHARGES : 1\n", r.OutputTimes);
    };
    r.WaterProperties = "REFERENCE_DENSITY : 1027.00\n" + property("temperature", "C", temperature) +
                        property("salinity", "psu", salinity) + property("generic property", "mg/l", 0.0f);
    r.Discharges = SourcesFile(row.Sources);
    bay.WriteRun(r);
    const ProgramRun run = RunModel(bay, 1);
    ASSERT_EQ(run.ExitCode, 0) << run.LastLine();

    const GridShape grid = wind ? GridShape{WindRows, WindColumns, Layers, WindCell * WindCell} : GridShape{};
    const RunResults results(bay, 1, grid);
    ASSERT_EQ(results.Instants(), 2);
    auto brought = [&](float Source::*value) {
        double mass = 0.0;
        for (const Source& d : row.Sources) mass += static_cast<double>(d.Flow) * (d.*value);
        return mass * span;
    };
    // The basin starts at rest; the first instant is written after the first
    // step, the last at the end.
    for (const auto& [name, at, value] : {std::tuple{"temperature", temperature, &Source::Temperature},
                                          std::tuple{"salinity", salinity, &Source::Salinity},
                                          std::tuple{"generic property", 0.0f, &Source::Tracer}}) {
        SCOPED_TRACE(name);
        const auto field = results.Property(name);
        ASSERT_EQ(field.size(), 2u);
        const double start = at * results.RestVolume(), end = results.Mass(field.at(2), 2);
        const double expected = start + brought(value);
        ASSERT_GT(expected, 0.0);
        EXPECT_NEAR(end / expected, 1.0, 1e-6) << "end " << end << ", start " << start << " and brought "
                                               << expected - start;
    }
}

const Source WindRiver{7, 3, 5, 10.0f, 15.0f, 30.0f, 100.0f};
const Source First{6, 4, 5, 25.0f, 20.0f, 35.0f, 100.0f}, Second{6, 4, 5, 25.0f, 10.0f, 25.0f, 40.0f},
    Third{6, 4, 5, 10.0f, 30.0f, 15.0f, 70.0f}, Elsewhere{4, 8, 3, 5.0f, 12.0f, 20.0f, 60.0f};

// The wind basin with each scheme at two time steps; two sources in one
// cell, and three with one more in another cell.
const MassRow MassRows[] = {
    {.Name = "WindAbbott60", .Where = MassBasin::Wind, .DT = 60, .Discretization = 1, .Sources = {WindRiver}},
    {.Name = "WindAbbott120", .Where = MassBasin::Wind, .DT = 120, .Discretization = 1, .Sources = {WindRiver}},
    {.Name = "WindLeendertse60", .Where = MassBasin::Wind, .DT = 60, .Discretization = 2, .Sources = {WindRiver}},
    {.Name = "WindLeendertse120", .Where = MassBasin::Wind, .DT = 120, .Discretization = 2, .Sources = {WindRiver}},
    {.Name = "TwoSourcesInOneCell", .Where = MassBasin::Sources, .Sources = {First, Second}},
    {.Name = "ThreeSourcesInOneCell", .Where = MassBasin::Sources, .Sources = {First, Second, Third, Elsewhere}},
};

INSTANTIATE_TEST_SUITE_P(Sources, ModelProgramTableMass, ::testing::ValuesIn(MassRows),
                         [](const auto& info) { return std::string(info.param.Name); });

class ModelProgramTableRuns : public TempDirTest {};

// A child run (inserted under run 1: it starts at run 1's end from run 1's
// final-state files, its properties OLD) against one unbroken run over both
// hours, in the tidal basin with the river and the three properties, with
// the Abbott scheme: levels, velocities and properties at every instant of
// the child equal the unbroken run's to the last bit.
TEST_F(ModelProgramTableRuns, ChildRunEqualsTheUnbrokenRun) {
    Simulation bay(Dir() / "Bay", OpenBasin(Rows, Columns), TideGauge(6, Columns, Tide));
    RunOptions whole = Options({.Name = "Whole"});
    whole.Hydrodynamic += "DISCRETIZATION : 1\n";
    RunOptions first = whole, child = whole;
    whole.Number = 3;
    whole.End = "2000 1 1 2 0 0";
    first.Number = 1;
    child.Number = 2;
    child.Father = 1;
    child.Start = "2000 1 1 1 0 0";
    child.End = "2000 1 1 2 0 0";
    for (std::size_t at = 0; (at = child.WaterProperties.find("<endproperty>", at)) != std::string::npos; at += 20)
        child.WaterProperties.insert(at, "OLD : 1\n");
    for (const RunOptions& r : {whole, first, child}) {
        bay.WriteRun(r);
        const ProgramRun run = RunModel(bay, r.Number);
        ASSERT_EQ(run.ExitCode, 0) << "run " << r.Number << ": " << run.LastLine();
    }
    const RunResults one(bay, 3), continued(bay, 2);
    ASSERT_EQ(one.Instants(), 13);
    ASSERT_EQ(continued.Instants(), 7);
    // The child's first instant is written by its first step; the others
    // every 600 s, as the unbroken run's.
    for (int n = 2; n <= 7; ++n)
        for (const auto& [group, stem] :
             {std::pair{"/Time", "Time"}, std::pair{"/Results/Waterlevel", "Waterlevel"},
              std::pair{"/Results/Velocity/X", "Vel. X"}, std::pair{"/Results/Velocity/Y", "Vel. Y"},
              std::pair{"/Results/Velocity/Z", "Vel. Z"}}) {
            SCOPED_TRACE(std::string(stem) + " at instant " + std::to_string(n) + " of the child run");
            EXPECT_EQ(Bits(continued.Hydro().Instant(group, stem, n).Values),
                      Bits(one.Hydro().Instant(group, stem, n + 6).Values));
        }
    for (const char* name : {"temperature", "salinity", "fecal coliforms"}) {
        SCOPED_TRACE(name);
        const auto a = continued.Property(name), b = one.Property(name);
        ASSERT_EQ(a.size(), 7u);
        ASSERT_EQ(b.size(), 13u);
        for (int n = 2; n <= 7; ++n) EXPECT_EQ(Bits(a.at(n).Values), Bits(b.at(n + 6).Values)) << "instant " << n;
    }
    // and the tracer came in with the river over the child's hour
    const auto tracer = one.Property("fecal coliforms");
    EXPECT_GT(one.Mass(tracer.at(13), 13), 1.1 * one.Mass(tracer.at(7), 7));
}

// A state that stops being finite ends the run at that step with 1: the
// stop text names the field, the module, the cell and the time, on the last
// line of the console and in the message log, and the result files keep
// what they were given. A tide of 3e38 m makes the level of the open column
// overflow at the first step (the cell named is its first in the order of the
// cells, i fastest); a river whose flow jumps to 3e38 m3/s after 20 minutes
// ends the run after three output instants.
TEST_F(ModelProgramTableRuns, NonFiniteStateStopsTheRun) {
    {
        Simulation bay(Dir() / "Overflow", OpenBasin(Rows, Columns), TideGauge(6, Columns, 3e38f));
        bay.WriteRun(Options({.Name = "Overflow"}));
        const ProgramRun run = RunModel(bay, 1);
        const std::string stop = "Non-finite value of water level in module ModuleHydrodynamic at cell (I, J) = "
                                 "(2, 13) at 2000-01-01 00:00:30";
        EXPECT_EQ(run.ExitCode, 1) << run.Console;
        EXPECT_EQ(run.LastLine(), " " + stop);
        EXPECT_NE(ReadFile(bay.Exe() / "Error_and_Messages_1.log").find(stop), std::string::npos);
        EXPECT_EQ(CommandOutput("h5dump -H '" + bay.Results5(1).string() + "' > /dev/null 2>&1; echo $?"), "0\n");
    }
    Simulation bay(Dir() / "Flood", OpenBasin(Rows, Columns), TideGauge(6, Columns, Tide));
    RunOptions r = Options({.Name = "Flood"});
    r.Discharges.replace(r.Discharges.find("DEFAULT_FLOW_VALUE : 20"), 23,
                         "DATA_BASE_FILE : ..\\data\\Flow_1.srw\nFLOW_COLUMN : 2");
    r.DataFiles.push_back({"Flow_1.srw", "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2000 1 1 0 0 0\n"
                                         "<BeginTimeSerie>\n0 20\n1200 20\n1260 3e38\n3600 3e38\n<EndTimeSerie>\n"});
    bay.WriteRun(r);
    const ProgramRun run = RunModel(bay, 1);
    EXPECT_EQ(run.ExitCode, 1) << run.Console;
    const std::regex stop(" Non-finite value of (water level|velocity U|velocity V) in module ModuleHydrodynamic at "
                          "cell \\(I, J(, K)?\\) = \\(\\d+, \\d+(, \\d+)?\\) at 2000-01-01 00:2\\d:\\d\\d");
    EXPECT_TRUE(std::regex_match(run.LastLine(), stop)) << run.LastLine();
    EXPECT_NE(ReadFile(bay.Exe() / "Error_and_Messages_1.log").find(Trim(run.LastLine())), std::string::npos);
    // The instants of 0, 600 and 1200 s, readable by the HDF tools and by the
    // HDF4 library; every module's HDF4 file readable.
    EXPECT_EQ(CommandOutput("h5dump '" + bay.Results5(1).string() + "' > /dev/null 2>&1; echo $?"), "0\n");
    for (const char* file : {"TransientHydrodynamics_1.hdf", "TransientWaterProperties_1.hdf",
                             "TransientTurbulence_1.hdf", "TransientBottom_1.hdf", "TransientSurface_1.hdf"})
        EXPECT_EQ(CommandOutput("hdp list '" + bay.Res(file).string() + "' > /dev/null 2>&1; echo $?"), "0\n")
            << file;
    const RunResults results(bay, 1);
    EXPECT_EQ(results.Instants(), 3);
    for (const char* name : {"temperature", "salinity", "fecal coliforms"})
        EXPECT_EQ(results.Property(name).size(), 3u) << name;
}

}  // namespace
}  // namespace tidra::test

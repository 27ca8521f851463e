// Every result file of one whole run of the model program, judged data set by
// data set: the run has transported water properties, a surface with its heat
// fluxes computed by the model under a constant cloud cover, turbulence and
// bottom output and particles. Land and other cells a module does not compute
// hold the fill value; no value that is not the fill value is beyond 1e15 in
// magnitude, and the extremes and means a file stores about a data set or a
// group are those of the values that are not the fill value.
#include "ModelProgramExampleFixture.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModelProgramResultsTable : public TempDirTest {};

constexpr float Fill = -9.9e15f;       // the fill value of the results
constexpr float NoMinimum5 = 9.9e15f;  // the HDF5 extremes of a data set without a value
constexpr float NoMaximum5 = -9.9e15f;
constexpr float NoMinimum4 = 1.0e35f;  // the HDF4 minimum without a value
constexpr float Huge = 1.0e15f;

// The basin of OpenBasin: land on the first and last rows and the first column.
struct Basin {
    int Rows = 6, Columns = 8, Layers = 2;
    bool Land(int i, int j) const { return i == 1 || i == Rows || j == 1; }
};

// The extremes and the mean of the values that are not the fill value.
struct Extremes {
    int Count = 0;
    float Minimum = 0.0f, Maximum = 0.0f;
    double Sum = 0.0;
};

Extremes ExtremesOf(const std::vector<float>& values, float fill) {
    Extremes e;
    for (float v : values) {
        if (v == fill) continue;
        if (e.Count == 0) e.Minimum = e.Maximum = v;
        e.Minimum = std::min(e.Minimum, v);
        e.Maximum = std::max(e.Maximum, v);
        e.Sum += v;
        ++e.Count;
    }
    return e;
}

// What is wrong with one data set, one finding a line.
class Findings {
public:
    explicit Findings(Basin basin) : Shape(basin) {}
    Basin Shape;
    void Add(const std::string& where, const std::string& what) { lines_.push_back(where + ": " + what); }
    bool Empty() const { return lines_.empty(); }
    // The data sets judged, as "file data set".
    std::set<std::string> Judged;
    std::string Text() const {
        std::ostringstream s;
        for (const std::string& l : lines_) s << l << "\n";
        return s.str();
    }

private:
    std::vector<std::string> lines_;
};

std::string Number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// The land cells of a field over the grid, from its dimensions (slowest
// first) named by the index each runs over; none for other shapes (faces,
// particle lists, dates).
std::vector<bool> LandOf(const Basin& b, const std::vector<std::size_t>& dims, const std::vector<char>& index) {
    std::size_t count = 1;
    int seen = 0;
    for (std::size_t d = 0; d < dims.size(); ++d) {
        count *= dims[d];
        if (index[d] == 'I' && dims[d] == static_cast<std::size_t>(b.Rows)) seen |= 1;
        if (index[d] == 'J' && dims[d] == static_cast<std::size_t>(b.Columns)) seen |= 2;
        if (index[d] == 'K' && dims[d] > static_cast<std::size_t>(b.Layers)) return {};
    }
    if (seen != 3) return {};
    std::vector<bool> land(count);
    for (std::size_t n = 0; n < count; ++n) {
        std::size_t rest = n;
        int i = 0, j = 0;
        for (std::size_t d = dims.size(); d-- > 0;) {
            const int at = static_cast<int>(rest % dims[d]) + 1;
            rest /= dims[d];
            if (index[d] == 'I') i = at;
            if (index[d] == 'J') j = at;
        }
        land[n] = b.Land(i, j);
    }
    return land;
}

// The values: beyond 1e15 only as the fill value, and the fill value on
// every land cell the mask gives.
void CheckValues(Findings& f, const std::string& where, const std::vector<float>& values, float fill,
                 const std::vector<bool>& land) {
    int beyond = 0, held = 0;
    float example = 0.0f, landExample = 0.0f;
    for (std::size_t n = 0; n < values.size(); ++n) {
        const float v = values[n];
        if (v != fill && !(std::fabs(v) <= Huge) && beyond++ == 0) example = v;
        if (!land.empty() && land[n] && v != fill && held++ == 0) landExample = v;
    }
    if (beyond)
        f.Add(where, std::to_string(beyond) + " values beyond 1e15 that are not the fill value, as " + Number(example));
    if (held) f.Add(where, std::to_string(held) + " land cells without the fill value, as " + Number(landExample));
}

// ---------------------------------------------------------------------------
// HDF5.

float ReadAttribute(hid_t object, const char* name, bool& found) {
    found = H5Aexists(object, name) > 0;
    float v = 0.0f;
    if (!found) return v;
    const hid_t a = H5Aopen(object, name, H5P_DEFAULT);
    H5Aread(a, H5T_NATIVE_FLOAT, &v);
    H5Aclose(a);
    return v;
}

struct Objects5 {
    std::vector<std::string> Groups, DataSets;
};

herr_t Visit(hid_t, const char* name, const H5O_info_t* info, void* data) {
    auto& objects = *static_cast<Objects5*>(data);
    const std::string path = std::string("/") + (std::string(name) == "." ? "" : name);
    if (info->type == H5O_TYPE_GROUP) objects.Groups.push_back(path);
    if (info->type == H5O_TYPE_DATASET) objects.DataSets.push_back(path);
    return 0;
}

// Integer data sets (masks) have no fill value: their extremes are those of
// every cell, and their cells are not judged by the land.
void CheckHDF5(Findings& f, const fs::path& path) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) {
        f.Add(path.filename().string(), "does not open");
        return;
    }
    Objects5 objects;
    H5Ovisit2(file, H5_INDEX_NAME, H5_ITER_NATIVE, Visit, &objects, H5O_INFO_BASIC);
    std::map<std::string, std::pair<float, float>> folded;  // group: the extremes of its data sets
    for (const std::string& name : objects.DataSets) {
        const std::string where = path.filename().string() + " " + name;
        f.Judged.insert(where);
        const hid_t set = H5Dopen2(file, name.c_str(), H5P_DEFAULT);
        const hid_t type = H5Dget_type(set);
        const bool integer = H5Tget_class(type) == H5T_INTEGER;
        H5Tclose(type);
        const hid_t space = H5Dget_space(set);
        const hssize_t count = H5Sget_simple_extent_npoints(space);
        const int rank = H5Sget_simple_extent_ndims(space);
        std::vector<hsize_t> extents(static_cast<std::size_t>(std::max(rank, 0)));
        if (rank > 0) H5Sget_simple_extent_dims(space, extents.data(), nullptr);
        H5Sclose(space);
        std::vector<float> values(static_cast<std::size_t>(std::max<hssize_t>(count, 0)));
        if (!values.empty()) H5Dread(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        // The library's order: K, J, I, the last fastest.
        std::vector<std::size_t> dims(extents.begin(), extents.end());
        const std::vector<char> index = rank == 3 ? std::vector<char>{'K', 'J', 'I'} : std::vector<char>{'J', 'I'};
        const bool field = !integer && name.rfind("/Grid/", 0) != 0 && (rank == 2 || rank == 3);
        CheckValues(f, where, values, integer ? NAN : Fill, field ? LandOf(f.Shape, dims, index) : std::vector<bool>{});
        const Extremes e = ExtremesOf(values, integer ? NAN : Fill);
        bool hasMinimum = false, hasMaximum = false;
        const float minimum = ReadAttribute(set, "Minimum", hasMinimum);
        const float maximum = ReadAttribute(set, "Maximum", hasMaximum);
        H5Dclose(set);
        if (!hasMinimum || !hasMaximum) {
            f.Add(where, "no Minimum or Maximum");
            continue;
        }
        const float expectMinimum = e.Count ? e.Minimum : NoMinimum5, expectMaximum = e.Count ? e.Maximum : NoMaximum5;
        if (minimum != expectMinimum || maximum != expectMaximum)
            f.Add(where, "Minimum " + Number(minimum) + ", Maximum " + Number(maximum) + " for values from " +
                             Number(expectMinimum) + " to " + Number(expectMaximum) + " besides the fill value");
        auto& [lowest, highest] =
            folded.try_emplace(name.substr(0, name.rfind('/')), NoMinimum5, NoMaximum5).first->second;
        lowest = std::min(lowest, minimum);
        highest = std::max(highest, maximum);
    }
    for (const std::string& name : objects.Groups) {
        const hid_t group = H5Gopen2(file, name.c_str(), H5P_DEFAULT);
        bool hasMinimum = false, hasMaximum = false;
        const float minimum = ReadAttribute(group, "Minimum", hasMinimum);
        const float maximum = ReadAttribute(group, "Maximum", hasMaximum);
        H5Gclose(group);
        if (!hasMinimum || !hasMaximum) continue;
        const auto it = folded.find(name == "/" ? "" : name);
        const auto [lowest, highest] = it == folded.end() ? std::pair{NoMinimum5, NoMaximum5} : it->second;
        if (minimum != lowest || maximum != highest)
            f.Add(path.filename().string() + " group " + name,
                  "Minimum " + Number(minimum) + ", Maximum " + Number(maximum) + " for its data sets' " +
                      Number(lowest) + " to " + Number(highest));
    }
    H5Fclose(file);
}

// ---------------------------------------------------------------------------
// HDF4.

// A data set's own attributes: Minimum over the values above the fill value
// (1e35 without one), Maximum and Media over the values that are not the fill
// value, the valid range from the minimum to the maximum. A data set of fill
// values only keeps its Maximum and Media at the fill value: no value entered
// them.
void CheckHDF4(Findings& f, const fs::path& path, bool finalState) {
    hdf4::File file(path.string());
    std::map<int, std::pair<float, float>> byRef;  // data set ref: its Minimum and Maximum
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        const std::string where = path.filename().string() + " " + d.Name;
        f.Judged.insert(where);
        const hdf4::Attribute* fillAttribute = d.Find("_FillValue");
        const float fill = fillAttribute && !fillAttribute->Reals.empty() ? fillAttribute->Reals[0] : NAN;
        // The bathymetry keeps its land depths, the grid its positions, a
        // final state the values the next run starts from.
        const bool depths = d.Name == "Bathymetry" || d.Name.rfind("CotaCentro", 0) == 0 ||
                            d.Name.rfind("POS", 0) == 0 || finalState;
        std::vector<std::size_t> dims(d.Dims.begin(), d.Dims.end());
        std::vector<char> index;
        for (const std::string& n : d.DimNames) index.push_back(n.empty() ? ' ' : n[0]);
        CheckValues(f, where, d.Values, fill, depths ? std::vector<bool>{} : LandOf(f.Shape, dims, index));
        std::vector<float> above;
        for (float v : d.Values)
            if (v > fill) above.push_back(v);
        const Extremes e = ExtremesOf(above, fill);
        const hdf4::Attribute* minimum = d.Find("Minimum");
        const hdf4::Attribute* maximum = d.Find("Maximum");
        const hdf4::Attribute* media = d.Find("Media");
        if (!minimum || !maximum) continue;  // a data set of a final-state file or a list
        const float m = minimum->Reals.at(0), x = maximum->Reals.at(0);
        byRef[d.Ref] = {m, x};
        const float expectMinimum = e.Count ? e.Minimum : NoMinimum4, expectMaximum = e.Count ? e.Maximum : fill;
        if (m != expectMinimum || x != expectMaximum)
            f.Add(where, "Minimum " + Number(m) + ", Maximum " + Number(x) + " for values from " +
                             Number(expectMinimum) + " to " + Number(expectMaximum) + " besides the fill value");
        if (const hdf4::Attribute* range = d.Find("valid_range");
            range && range->Reals != std::vector<float>{m, x})
            f.Add(where, "a valid range other than its Minimum and Maximum");
        if (media) {
            const float mean = e.Count ? static_cast<float>(e.Sum / e.Count) : fill;
            const float stored = media->Reals.at(0);
            if (!(std::fabs(stored - mean) <= 1e-5f * std::max(1.0f, std::fabs(mean))))
                f.Add(where, "Media " + Number(stored) + " for a mean of " + Number(mean));
        }
    }
    for (const hdf4::Group& g : file.LoneGroups()) {
        const hdf4::Attribute* minimum = g.Find("Minimum");
        const hdf4::Attribute* maximum = g.Find("Maximum");
        if (!minimum || !maximum) continue;
        const float m = minimum->Reals.at(0), x = maximum->Reals.at(0);
        bool members = false;
        float lowest = 0.0f, highest = 0.0f;
        for (const auto& [tag, ref] : g.Members) {
            const auto it = byRef.find(ref);
            if (tag != DFTAG_NDG || it == byRef.end()) continue;
            lowest = members ? std::min(lowest, it->second.first) : it->second.first;
            highest = members ? std::max(highest, it->second.second) : it->second.second;
            members = true;
        }
        if (!members) continue;
        // A group whose data sets hold no value keeps their extremes: 1e35 and
        // the fill value.
        if (m != lowest || x != highest || (std::fabs(m) > Huge && m != NoMinimum4) ||
            (std::fabs(x) > Huge && !(m == NoMinimum4 && x == Fill)))
            f.Add(path.filename().string() + " group " + g.Name,
                  "Minimum " + Number(m) + ", Maximum " + Number(x) + " for its data sets' " + Number(lowest) +
                      " to " + Number(highest));
    }
}

bool IsHDF5(const fs::path& path) { return H5Fis_hdf5(path.c_str()) > 0; }
bool IsHDF4(const fs::path& path) { return Hishdf(path.c_str()) != 0; }

// A block of the surface data file.
std::string SurfaceBlock(const std::string& name, const std::string& lines) {
    return "<beginproperty>\nNAME : " + name + "\n" + lines + "<endproperty>\n";
}

std::string WaterProperty(const std::string& name, const std::string& units, const std::string& value,
                          const std::string& more = "") {
    return "<beginproperty>\nNAME : " + name + "\nUNITS : " + units + "\nDEFAULTVALUE : " + value +
           "\nADVECTION_DIFFUSION : 1\nOUTPUT_TIME : 0 300\n" + more + "<endproperty>\n";
}

// Every result file of the simulation's "res", judged.
Findings JudgeResults(const Simulation& s, const Basin& basin) {
    Findings findings(basin);
    for (const auto& entry : fs::recursive_directory_iterator(s.Root() / "res")) {
        if (!entry.is_regular_file()) continue;
        const fs::path& path = entry.path();
        if (IsHDF5(path))
            CheckHDF5(findings, path);
        else if (IsHDF4(path))
            CheckHDF4(findings, path, path.filename().string().rfind("Final", 0) == 0);
    }
    return findings;
}

TEST_F(ModelProgramResultsTable, NoResultHoldsOrCountsAFillValueOutsideItsFillCells) {
    const Basin basin;
    const int Rows = basin.Rows, Columns = basin.Columns, Layers = basin.Layers;
    Simulation bay(Dir() / "Bay", OpenBasin(Rows, Columns), TideGauge(3, Columns, 0.5f));
    bay.WriteRun({.Start = "2000 6 1 12 0 0", .End = "2000 6 1 12 10 0",
                  .Hydrodynamic = "TIDE : 1\nRESIDUAL : 1\n",
                  .OutputTimes = "0 300",
                  .Layers = Layers,
                  .WaterProperties = "REFERENCE_DENSITY : 1027.00\n" +
                                     WaterProperty("temperature", "C", "15", "SURFACE_FLUXES : 1\n") +
                                     WaterProperty("salinity", "psu", "35") +
                                     WaterProperty("cohesive sediment", "mg/l", "10", "BOTTOM_FLUXES : 1\n")});
    // The surface: heat fluxes by the model, their inputs constant, the cloud
    // cover among them; results every 300 s, and the solar radiation's
    // statistics in the same file.
    const std::string model = "IN_TIME : VARIABLE\nMAIN_SOURCE : MODEL\nOUTPUT_TIME : 0 300\n";
    const std::string statistics = "STATISTICS : 1\nSTATISTICS_FILE : ..\\data\\Statistic_1.dat\n";
    WriteFile(bay.Data("Statistic_1.dat"), "METHOD_STATISTIC : 3\nGLOBAL_STATISTIC : 1\nDAILY_STATISTIC : 1\n");
    WriteFile(bay.Data("Surface_1.dat"), "ATM_PRESSURE : 1.0000\n" +
                                             SurfaceBlock("solar radiation", "UNITS : W/m2\n" + statistics + model) +
                                             SurfaceBlock("infrared radiation", "UNITS : W/m2\n" + model) +
                                             SurfaceBlock("sensible heat", "UNITS : W/m2\n" + model) +
                                             SurfaceBlock("latent heat", "UNITS : W/m2\n" + model) +
                                             SurfaceBlock("cloud cover", "UNITS : -\nDEFAULTVALUE : 0.3\n"
                                                                         "OUTPUT_TIME : 0 300\n") +
                                             SurfaceBlock("air temperature", "UNITS : C\nDEFAULTVALUE : 18\n") +
                                             SurfaceBlock("relative humidity", "UNITS : -\nDEFAULTVALUE : 0.7\n") +
                                             SurfaceBlock("wind modulos", "UNITS : m/s\nDEFAULTVALUE : 5\n") +
                                             SurfaceBlock("wind angle", "UNITS : deg\nDEFAULTVALUE : 45\n") +
                                             SurfaceBlock("wind velocity", "UNITS : m/s\nDIMENSION : 2\n" + model) +
                                             SurfaceBlock("wind stress", "UNITS : Pa\nDIMENSION : 2\n" + model));
    // Turbulence from the stratification, written every 300 s.
    WriteFile(bay.Data("Turbulence_1.dat"),
              "MODTURB : pacanowski\nMODVISH : constant\nVISCOSITY_H : 5\nOUTPUT_TIME : 0 300\n");
    // The bottom with the sediment the water brings, written every 300 s.
    WriteFile(bay.Data("Bottom_1.dat"),
              "RUGOSITY : 0.0025\nFLUFLAYER : 1\n<beginproperty>\nNAME : cohesive sediment\nUNITS : kg/m2\n"
              "MASS_LIMITATION : 1\nMA_DEFAULTVALUE : 1\nOUTPUT_TIME : 0 300\n<endproperty>\n");
    // Particles let go at the start in the middle of the basin.
    WriteFile(bay.Data("Particles_1.dat"),
              "DT_PARTIC : 60\nOUTPUT_TIME : 0 300\n<BeginOrigin>\nORIGIN_NAME : outfall\n"
              "EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 30\nNBR_PARTIC : 3\n"
              "POSITION_CELLS : 3.5 4.5\nDEPTH_METERS : 2\nMOVEMENT : SullivanAllen\nVARVELHX : 0.2\n"
              "VARVELH : 0.05\nTURB_V : Constant\n<EndOrigin>\n");
    WriteFile(bay.Data("Model_1.dat"), ReadFile(bay.Data("Model_1.dat")) + "LAGRANGEANE : 1\n");
    auto key = [](const std::string& k, const std::string& v) { return CutPad(k, 24) + ": " + v + "\n"; };
    WriteFile(bay.Data("Nomfich_1.dat"), ReadFile(bay.Data("Nomfich_1.dat")) +
                                             key("TURB_HDF", "..\\res\\TransientTurbulence_1.hdf") +
                                             key("PARTIC_DATA", "..\\data\\Particles_1.dat") +
                                             key("PARTIC_HDF", "..\\res\\Particles_1.hdf") +
                                             key("PARTIC_FIN", "..\\res\\FinalParticles_1.fin"));

    const ProgramRun run = RunModel(bay, 1);
    ASSERT_EQ(run.ExitCode, 0) << run.Console;

    const Findings findings = JudgeResults(bay, basin);
    EXPECT_TRUE(findings.Empty()) << findings.Text();
    // Every module's results were there to judge.
    for (const char* set :
         {"TransientHydrodynamics_1.hdf5 /Results/Velocity/X/Vel. X_00003",
          "TransientHydrodynamics_1.hdf5 /Residual/Waterlevel/Waterlevel",
          "TransientHydrodynamics_1.hdf Velocity - X_3", "TransientHydrodynamics_1.hdf Residual Water Level_3",
          "TransientSurface_1.hdf solar radiation_3",
          "TransientSurface_1.hdf X_3", "TransientSurface_1.hdf solar radiation",
          "TransientWaterProperties_1.hdf temperature_3", "FinalWaterProperty_1.hdf Field",
          "TransientTurbulence_1.hdf Vertical Viscosity_3", "TransientBottom_1.hdf Mass_cohesive sediment_3",
          "FinalBottom_1.hdf Field", "Particles_1.hdf5 /Results/outfall/X Pos/X Position_00003"})
        EXPECT_TRUE(findings.Judged.count(set)) << set;
}

// Each vertical turbulence model on a basin of three sigma layers, the water
// stratified by salt: the viscosity and diffusivity of every water cell are
// values the model computed (the bottom and surface cells included), the fill
// value only on land, and every other result file of the run is judged as
// above. The logarithmic data sets say so in their units.
struct TurbulenceCase {
    const char* Name;
    std::string Turbulence;
    std::optional<std::string> Closure{};
};

void PrintTo(const TurbulenceCase& c, std::ostream* os) { *os << c.Name; }

class ModelProgramResultsTurbulence : public TempDirTest, public ::testing::WithParamInterface<TurbulenceCase> {};

TEST_P(ModelProgramResultsTurbulence, WaterCellsHoldComputedValues) {
    const Basin basin{.Rows = 8, .Columns = 14, .Layers = 3};
    Simulation bay(Dir() / "Bay", OpenBasin(basin.Rows, basin.Columns), TideGauge(4, basin.Columns, 0.5f));
    bay.WriteRun({.End = "2000 1 1 0 10 0",
                  .OutputTimes = "0 300",
                  .Layers = basin.Layers,
                  .WaterProperties = "REFERENCE_DENSITY : 1027.00\n" + WaterProperty("temperature", "C", "15") +
                                     WaterProperty("salinity", "psu", "35"),
                  .Turbulence = GetParam().Turbulence + "MODVISH : constant\nVISCOSITY_H : 5\nOUTPUT_TIME : 0 300\n",
                  .Closure = GetParam().Closure});
    const ProgramRun run = RunModel(bay, 1);
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    const Findings findings = JudgeResults(bay, basin);
    EXPECT_TRUE(findings.Empty()) << findings.Text();
    EXPECT_TRUE(findings.Judged.count("TransientTurbulence_1.hdf Vertical Viscosity_3"));

    hdf4::File file(bay.Res("TransientTurbulence_1.hdf").string());
    int judged = 0;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        if (d.Name.rfind("Vertical Viscosity_", 0) != 0 && d.Name.rfind("Vertical Diffusivity_", 0) != 0) continue;
        ++judged;
        const hdf4::Attribute* units = d.Find("Units");
        EXPECT_TRUE(units && units->Text.rfind("log10(m2/s)", 0) == 0) << d.Name;
        std::vector<std::size_t> dims(d.Dims.begin(), d.Dims.end());
        std::vector<char> index;
        for (const std::string& name : d.DimNames) index.push_back(name.empty() ? ' ' : name[0]);
        const std::vector<bool> land = LandOf(basin, dims, index);
        ASSERT_EQ(land.size(), d.Values.size()) << d.Name;
        int fillInWater = 0;
        for (std::size_t v = 0; v < d.Values.size(); ++v)
            if (!land[v] && (d.Values[v] == Fill || !(std::fabs(d.Values[v]) < 15.0f))) ++fillInWater;
        EXPECT_EQ(fillInWater, 0) << d.Name << ": water cells without a computed value";
    }
    EXPECT_EQ(judged, 6);  // the two logarithmic data sets of the three instants
}

const std::string ClosureDefaults = "&turbulence\n/\n&turb_parameters\n/\n&keps\n/\n&my\n/\n&stabfunc\n/\n&iw\n/\n";

INSTANTIATE_TEST_SUITE_P(
    Models, ModelProgramResultsTurbulence,
    ::testing::Values(TurbulenceCase{"constant", "MODTURB : constant\nVISCOSITY_V : 0.001\n"},
                      TurbulenceCase{"leendertsee", "MODTURB : leendertsee\n"},
                      TurbulenceCase{"backhaus", "MODTURB : backhaus\n"},
                      TurbulenceCase{"pacanowski", "MODTURB : pacanowski\n"},
                      TurbulenceCase{"nihoul", "MODTURB : nihoul\n"},
                      TurbulenceCase{"turbulence_equation", "MODTURB : turbulence_equation\n", ClosureDefaults}),
    [](const ::testing::TestParamInfo<TurbulenceCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// The HDF5 twins of the HDF4 results.

// The name of instant n of a result as the HDF5 files name it: "X_00007".
std::string Numbered(const std::string& stem, int n) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", n);
    return stem + "_" + number;
}

// The values of an HDF4 data set in the order of the HDF5 files: the HDF4
// file stores a 3-D field J, I, K (K fastest), the HDF5 file K, J, I.
std::vector<float> InHDF5Order(const hdf4::DataSet& d) {
    if (d.Dims.size() != 3) return d.Values;
    const std::size_t nj = static_cast<std::size_t>(d.Dims[0]), ni = static_cast<std::size_t>(d.Dims[1]),
                      nk = static_cast<std::size_t>(d.Dims[2]);
    std::vector<float> values(d.Values.size());
    for (std::size_t k = 0; k < nk; ++k)
        for (std::size_t j = 0; j < nj; ++j)
            for (std::size_t i = 0; i < ni; ++i) values[(k * nj + j) * ni + i] = d.Values[(j * ni + i) * nk + k];
    return values;
}

class ModelProgramResultsTwins : public TempDirTest {};

// More turbulence instants than one HDF4 file holds (one each step of 10 s
// for 2 h 10 min on a small basin; the file holds some 735): the HDF4 file keeps the instants up to
// the one the warning names; the warning, given and counted once, names the
// HDF5 twin, which holds every instant; the run ends with 0.
TEST_F(ModelProgramResultsTwins, TurbulenceRunPastTheHDF4LimitKeepsEveryInstant) {
    constexpr int Instants = 781;
    Simulation bay(Dir() / "Bay", OpenBasin(4, 5), TideGauge(2, 5, 0.5f));
    bay.WriteRun({.End = "2000 1 1 2 10 0",
                  .DT = 10,
                  .OutputTimes = "0 3600",
                  .Turbulence = "MODTURB : constant\nVISCOSITY_V : 0.001\nMODVISH : constant\nVISCOSITY_H : 5\n"
                                "OUTPUT_TIME : 0 10\n"});
    const ProgramRun run = RunModel(bay, 1);
    ASSERT_EQ(run.ExitCode, 0) << run.Console;

    const std::regex warned("HDF4 file \\.\\.\\\\res\\\\TransientTurbulence_1\\.hdf holds the output instants up to "
                            "([0-9]+); the HDF5 file \\.\\.\\\\res\\\\TransientTurbulence_1\\.hdf5 holds them all - "
                            "ModuleHDFOutput");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.Console, match, warned)) << run.Console;
    const std::string warning = match[0];
    const int held = std::stoi(match[1]);
    EXPECT_GT(held, 100) << warning;
    EXPECT_LT(held, Instants);
    EXPECT_EQ(Occurrences(run.Console, warning), 1u) << run.Console;
    EXPECT_EQ(Occurrences(ReadFile(bay.Exe() / "Error_and_Messages_1.log"), warning), 1u);
    EXPECT_NE(run.Console.find("The run gave 1 warning: it is"), std::string::npos) << run.Console;

    EXPECT_EQ(Instants4(bay.Res("TransientTurbulence_1.hdf"), "Vertical Viscosity").size(),
              static_cast<std::size_t>(held));
    const fs::path twin = bay.Res("TransientTurbulence_1.hdf5");
    Results5 results(twin);
    ASSERT_TRUE(results.Open()) << twin;
    EXPECT_EQ(results.Count("/Time"), Instants);
    for (const char* group : {"Vertical Viscosity", "Vertical Diffusivity", "NN", "SS"})
        EXPECT_EQ(results.Count(std::string("/Results/") + group), Instants) << group;
    const Field last = results.Instant("/Results/Vertical Viscosity", "Vertical Viscosity", Instants);
    EXPECT_EQ(last.Dims, (std::vector<hsize_t>{2, 5, 4}));  // layers, columns, rows
    EXPECT_EQ(last.Units, "log10(m2/s)");
    const Field date = results.Read("/Time/" + Numbered("Time", Instants));
    EXPECT_EQ(date.Values, (std::vector<float>{2000, 1, 1, 2, 10, 0}));
    // h5dump reads the twin whole.
    EXPECT_NE(CommandOutput("h5dump -H '" + twin.string() + "' >/dev/null 2>&1; echo $?"), "1\n");
}

// Each HDF4 result of the example study beside its HDF5 twin: the twin holds
// the same instants and, for a module without an HDF5 file of its own, every
// field of every instant under the name of its group.
class ModelProgramResultsTwinsOfTheExample : public ExampleStudyTest {};

TEST_F(ModelProgramResultsTwinsOfTheExample, EachHDF4ResultHasItsTwin) {
    struct Row {
        const char* Stem;
        bool OwnLayout;  // the hydrodynamics and the particles write their HDF5 file themselves
        bool Fields;     // the example asks the module for fields
    };
    for (const Row& row : {Row{"TransientHydrodynamics", true, true}, Row{"TransientParticle", true, true},
                           Row{"TransientWaterProperties", false, true}, Row{"TransientTurbulence", false, true},
                           Row{"TransientBottom", false, false}, Row{"TransientSurface", false, false}})
        for (int run = 1; run <= 2; ++run) {
            const std::string name = std::string(row.Stem) + "_" + std::to_string(run) + ".hdf";
            SCOPED_TRACE(name);
            const fs::path hdf4 = Study() / "res" / name;
            ASSERT_TRUE(fs::exists(hdf4));
            Results5 twin(fs::path(hdf4.string() + "5"));
            ASSERT_TRUE(twin.Open());
            hdf4::File file(hdf4.string());
            const std::optional<hdf4::Group> instants = file.FindGroup("Instant");
            const int count = instants ? static_cast<int>(file.DataSetsOf(*instants).size()) : 0;
            if (row.OwnLayout) {
                if (count > 0) {
                    EXPECT_EQ(twin.Count("/Time"), count);
                }
                continue;
            }
            EXPECT_EQ(twin.Count("/Time"), count);
            for (const char* grid : {"/Grid/Bathymetry", "/Grid/ConnectionX", "/Grid/ConnectionY"})
                EXPECT_TRUE(twin.Exists(grid)) << grid;
            int fields = 0;
            for (const hdf4::Group& g : file.LoneGroups()) {
                if (g.Name == "Instant" || g.Name == "Grid" || g.Name == "Bathymetry") continue;
                for (const hdf4::DataSet& d : file.DataSetsOf(g)) {
                    const std::string prefix = g.Name + "_";
                    const bool numbered = d.Name.rfind(prefix, 0) == 0 &&
                                          d.Name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
                    const std::string set =
                        numbered ? Numbered(g.Name, std::stoi(d.Name.substr(prefix.size()))) : d.Name;
                    const std::string path =
                        std::string(g.Name == "CotaCentro" ? "/Grid/" : "/Results/") + g.Name + "/" + set;
                    ASSERT_TRUE(twin.Exists(path)) << path;
                    EXPECT_EQ(InHDF5Order(d), twin.Read(path).Values) << path;
                    ++fields;
                }
            }
            EXPECT_EQ(fields > 0, row.Fields);
        }
}

}  // namespace
}  // namespace tidra::test

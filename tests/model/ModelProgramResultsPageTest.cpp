// What the results page (docs/results.md) and the README say the result files
// hold, read against the files of the example study: every group and data set
// of its files is named by the page; the grid, land, dimensions and positions
// are as the page says; and in a variant whose western column is a tidal flat
// above the level the run starts with, the dry cells are what the page says
// and its Python lines leave them out. Each fact is checked beside the words
// of the page that state it, so that neither can change alone.
#include "ModelProgramExampleFixture.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

const fs::path ResultsPage = fs::path(TIDRA_SOURCE_DIR) / "docs" / "results.md";
const fs::path Readme = fs::path(TIDRA_SOURCE_DIR) / "README.md";

constexpr float Fill = -9.9e15f;
// The example's grid: 20 rows of 500 m, 30 columns of 500 m, 4 layers;
// MINIMUMDEPTH 0.1.
constexpr int Rows = 20, Columns = 30, Layers = 4;
constexpr float Cell = 500.0f, MinimumDepth = 0.1f;

// A page's text on one line, its runs of blanks and line ends one blank.
std::string OneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// The texts in backticks of a page, with the example's run number and first
// instant for `<n>` and `<nnnnn>`.
std::set<std::string> Quoted(const std::string& page) {
    std::set<std::string> quoted;
    const std::regex tick("`([^`\n]+)`");
    for (std::sregex_iterator m(page.begin(), page.end(), tick), e; m != e; ++m) {
        std::string q = std::regex_replace((*m)[1].str(), std::regex("<nnnnn>"), "00001");
        quoted.insert(std::regex_replace(q, std::regex("<n>"), "1"));
    }
    return quoted;
}

// Whether a group or data set of a twin is named: by its path, by a path
// through it, or by its last names (`Beach Prop.`, `Data_2D/Thickness_2D`).
bool Named(const std::set<std::string>& quoted, const std::string& path) {
    for (const std::string& q : quoted) {
        if (q == path || q.rfind(path + "/", 0) == 0) return true;
        const std::string tail = "/" + (q.front() == '/' ? q.substr(1) : q);
        if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) return true;
    }
    return false;
}

// A name of an instant after the first (`_00002`, `_2`), which the page names
// by the first.
bool LaterInstant(const std::string& name) {
    std::smatch m;
    return std::regex_search(name, m, std::regex("_([0-9]+)$")) && std::stoi(m[1].str()) > 1;
}

struct Objects {
    std::vector<std::string> Groups, DataSets;
};

herr_t Collect(hid_t, const char* name, const H5O_info_t* info, void* data) {
    auto& objects = *static_cast<Objects*>(data);
    if (std::string(name) == ".") return 0;
    if (info->type == H5O_TYPE_GROUP) objects.Groups.push_back(std::string("/") + name);
    if (info->type == H5O_TYPE_DATASET) objects.DataSets.push_back(std::string("/") + name);
    return 0;
}

Objects Tree(const fs::path& file) {
    Objects objects;
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f < 0) return objects;
    H5Ovisit2(f, H5_INDEX_NAME, H5_ITER_NATIVE, Collect, &objects, H5O_INFO_BASIC);
    H5Fclose(f);
    return objects;
}

// A data set of an HDF4 file by name.
hdf4::DataSet Find4(const fs::path& file, const std::string& name) {
    hdf4::File f(file.string());
    for (int32 n = 0; n < f.DataSetCount(); ++n) {
        hdf4::DataSet d = f.DataSetAt(n);
        if (d.Name == name) return d;
    }
    ADD_FAILURE() << name << " is not in " << file;
    return {};
}

// Cells counted from 1: row i, column j, layer k (or face k from 0 at the
// bottom of the 3-D positions).
float At2(const Field& f, int i, int j) { return f.Values.at(static_cast<std::size_t>((j - 1) * Rows + (i - 1))); }
float At3(const Field& f, int i, int j, int k) {
    return f.Values.at(static_cast<std::size_t>(((k - 1) * Columns + (j - 1)) * Rows + (i - 1)));
}
float Face(const Field& f, int i, int j, int face) { return At3(f, i, j, face + 1); }

bool Land(int i, int j) {
    // The edges but the eastern one, the spit and the island.
    return i == 1 || i == Rows || j == 1 || (i <= 8 && (j == 14 || j == 15)) ||
           (i >= 13 && i <= 15 && j >= 21 && j <= 23);
}

// A statement of a page and the check of the files that holds it.
struct Fact {
    std::string Said;
    std::function<void()> Check;
};

void CheckFacts(const fs::path& page, const std::vector<Fact>& facts) {
    const std::string text = OneLine(ReadFile(page));
    for (const Fact& fact : facts) {
        SCOPED_TRACE(fact.Said);
        EXPECT_NE(text.find(fact.Said), std::string::npos) << "not said by " << page;
        fact.Check();
    }
}

using ModelProgramResultsPageFiles = ExampleStudyTest;

// Every group and data set of the example's run 1, in every HDF5 twin and
// HDF4 file, is named by the page; every data set of a twin has its units and
// the extremes of its values other than the fill value.
TEST_F(ModelProgramResultsPageFiles, EveryGroupAndDataSetIsNamed) {
    const std::set<std::string> quoted = Quoted(ReadFile(ResultsPage));
    const fs::path res = Study() / "res";
    int twins = 0;
    for (const auto& entry : fs::directory_iterator(res)) {
        const std::string file = entry.path().filename().string();
        if (!std::regex_match(file, std::regex("Transient[A-Za-z]+_1\\.hdf5"))) continue;
        ++twins;
        const Objects objects = Tree(entry.path());
        EXPECT_FALSE(objects.DataSets.empty()) << file;
        for (const std::string& group : objects.Groups)
            EXPECT_TRUE(Named(quoted, group)) << "the group " << group << " of " << file << " is named by no page";
        const Results5 twin(entry.path());
        for (const std::string& set : objects.DataSets) {
            if (LaterInstant(set)) continue;
            EXPECT_TRUE(Named(quoted, set)) << "the data set " << set << " of " << file << " is named by no page";
            const Field f = twin.Read(set);
            EXPECT_FALSE(f.Units.empty()) << set << " of " << file;
            std::vector<float> values;
            std::copy_if(f.Values.begin(), f.Values.end(), std::back_inserter(values),
                         [](float v) { return v != Fill; });
            if (values.empty()) continue;
            EXPECT_EQ(f.Minimum, *std::min_element(values.begin(), values.end())) << set << " of " << file;
            EXPECT_EQ(f.Maximum, *std::max_element(values.begin(), values.end())) << set << " of " << file;
        }
        // The HDF4 file beside it.
        const fs::path hdf4 = res / file.substr(0, file.size() - 1);
        hdf4::File f4(hdf4.string());
        for (int32 n = 0; n < f4.DataSetCount(); ++n) {
            const std::string name = f4.DataSetAt(n).Name;
            if (!LaterInstant(name))
                EXPECT_TRUE(quoted.count(name))
                    << "the data set " << name << " of " << hdf4.filename() << " is named by no page";
        }
    }
    EXPECT_EQ(twins, 6);  // hydrodynamics, water properties, turbulence, surface, bottom, particles
}

// The grid, the dimensions, land and the positions of the example's run 1.
TEST_F(ModelProgramResultsPageFiles, GridLandAndPositions) {
    const fs::path res = Study() / "res";
    const Results5 hydro(res / "TransientHydrodynamics_1.hdf5");
    const Results5 properties(res / "TransientWaterProperties_1.hdf5");
    const Results5 turbulence(res / "TransientTurbulence_1.hdf5");
    const Results5 particles(res / "TransientParticle_1.hdf5");
    const Field level = hydro.Instant("/Results/Waterlevel", "Waterlevel", 1);
    const Field faces = hydro.Instant("/Grid/VerticalZ", "Vertical", 1);
    const Field salinity = properties.Instant("/Results/salinity", "salinity", 1);
    const Field bathymetry = hydro.Read("/Grid/Bathymetry");
    const Field cornersX = hydro.Read("/Grid/ConnectionX"), cornersY = hydro.Read("/Grid/ConnectionY");
    const fs::path hydro4 = res / "TransientHydrodynamics_1.hdf";
    const auto expectDims = [](const std::vector<hsize_t>& dims, std::vector<hsize_t> said, const char* what) {
        EXPECT_EQ(dims, said) << what;
    };
    CheckFacts(ResultsPage, {
        {"A 2-D field of the twin has the dimensions (column, row), a 3-D one (layer, column, row), layer 1 at "
         "the bottom: (30, 20) and (4, 30, 20) in the example",
         [&] {
             expectDims(level.Dims, {Columns, Rows}, "water level");
             expectDims(salinity.Dims, {Layers, Columns, Rows}, "salinity");
             // Its faces from the bottom up: the first the bottom's depth, the last the surface's.
             expectDims(faces.Dims, {Layers + 1, Columns, Rows}, "faces");
             EXPECT_FLOAT_EQ(Face(faces, 10, 10, 0), At2(bathymetry, 10, 10));
             EXPECT_NEAR(Face(faces, 10, 10, Layers), -At2(level, 10, 10), 1e-4);
         }},
        {"in the HDF4 file the same fields are (column, row) and (column, row, layer)",
         [&] {
             EXPECT_EQ(Find4(hydro4, "WaterLevel_1").Dims, (std::vector<int>{Columns, Rows}));
             EXPECT_EQ(Find4(res / "TransientWaterProperties_1.hdf", "salinity_1").Dims,
                       (std::vector<int>{Columns, Rows, Layers}));
         }},
        {"the cells' corners `/Grid/ConnectionX` and `/Grid/ConnectionY` (m, one more column and row: (31, 21) in "
         "the example; in the HDF4 file `POSC2D_XX` and `POSC2D_YY`)",
         [&] {
             expectDims(cornersX.Dims, {Columns + 1, Rows + 1}, "corners");
             EXPECT_EQ(Find4(hydro4, "POSC2D_XX").Values, cornersX.Values);
             EXPECT_EQ(Find4(hydro4, "POSC2D_YY").Values, cornersY.Values);
         }},
        {"The HDF4 file holds the cells' centres too, `POSP2D_XX` and `POSP2D_YY` (m, one a cell)",
         [&] {
             const hdf4::DataSet x = Find4(hydro4, "POSP2D_XX"), y = Find4(hydro4, "POSP2D_YY");
             EXPECT_EQ(x.Dims, (std::vector<int>{Columns, Rows}));
             for (const auto& [i, j] : {std::pair{1, 1}, std::pair{7, 30}, std::pair{20, 12}}) {
                 const std::size_t cell = static_cast<std::size_t>((j - 1) * Rows + (i - 1));
                 EXPECT_FLOAT_EQ(x.Values.at(cell), (j - 0.5f) * Cell) << i << ", " << j;
                 EXPECT_FLOAT_EQ(y.Values.at(cell), (i - 0.5f) * Cell) << i << ", " << j;
             }
         }},
        {"with `POSP3D_ZZ` and `POSC3D_ZZ`, which hold the layer numbers, not depths",
         [&] {
             const hdf4::DataSet z = Find4(hydro4, "POSP3D_ZZ");
             ASSERT_EQ(z.Dims, (std::vector<int>{Columns, Rows, Layers}));
             for (int k = 1; k <= Layers; ++k) EXPECT_EQ(z.Values.at(static_cast<std::size_t>(k - 1)), k);
         }},
        {"column j of row i spans `ConnectionX[j, i]` to `ConnectionX[j + 1, i]` (counted from 0), 0 to 500 m for "
         "the first of the example",
         [&] {
             EXPECT_EQ(cornersX.Values.at(0), 0.0f);
             EXPECT_EQ(cornersX.Values.at(Rows + 1), Cell);  // [1, 0]
             EXPECT_EQ(cornersY.Values.at(1), Cell);         // [0, 1]
         }},
        {"A land cell (-99 in the bathymetry) holds the fill value -9.9e15 in every field, the turbulence's "
         "logarithms included, and 0 in the masks; `/Grid/Bathymetry` holds -99 there, and as the twin's extremes "
         "leave out only the fill value, its `Minimum` is -99, where the HDF4 `Bathymetry`, whose fill value is "
         "-99, gives the shallowest water cell (2 in the example)",
         [&] {
             for (const auto& [i, j] : {std::pair{1, 1}, std::pair{5, 14}, std::pair{14, 22}}) {
                 ASSERT_TRUE(Land(i, j));
                 EXPECT_EQ(At2(bathymetry, i, j), -99.0f);
                 EXPECT_EQ(At2(level, i, j), Fill);
                 EXPECT_EQ(At3(salinity, i, j, Layers), Fill);
                 EXPECT_EQ(At3(turbulence.Instant("/Results/Vertical Viscosity", "Vertical Viscosity", 1), i, j, 1),
                           Fill);
                 EXPECT_EQ(At3(hydro.Instant("/Grid/OpenPoints", "OpenPoints", 1), i, j, Layers), 0.0f);
                 EXPECT_EQ(At3(hydro.Read("/Grid/WaterPoints3D"), i, j, 1), 0.0f);
             }
             EXPECT_EQ(bathymetry.Minimum, -99.0f);
             const hdf4::DataSet b4 = Find4(hydro4, "Bathymetry");
             EXPECT_EQ(b4.Real("_FillValue"), -99.0f);
             EXPECT_EQ(b4.Real("Minimum"), 2.0f);
         }},
        {"| `/Grid/CotaCentro/CotaCentro_00001` | `CotaCentro_1` | meters | the depth of each cell's centre |",
         [&] {
             const Field centres = properties.Instant("/Grid/CotaCentro", "CotaCentro", 1);
             for (int k = 1; k <= Layers; ++k)
                 EXPECT_NEAR(At3(centres, 10, 10, k),
                             0.5f * (Face(faces, 10, 10, k - 1) + Face(faces, 10, 10, k)), 1e-3)
                     << k;
         }},
        {"| `/Grid/CotaCentro/CotaCentro_00001` | `CotaCentro_1` | m | the depth of each cell's top face "
         "(the hydrodynamic twin's `VerticalZ` without its first face, the bottom) |",
         [&] {
             const Field tops = turbulence.Instant("/Grid/CotaCentro", "CotaCentro", 1);
             for (int k = 1; k <= Layers; ++k) EXPECT_NEAR(At3(tops, 10, 10, k), Face(faces, 10, 10, k), 1e-4) << k;
         }},
        {"`Z Pos` is the depth below the reference level of the bathymetry, on the axis of `/Grid/VerticalZ` (down "
         "positive)",
         [&] {
             const Field x = particles.Instant("/Results/Outfall/X Pos", "X Position", 1);
             const Field y = particles.Instant("/Results/Outfall/Y Pos", "Y Position", 1);
             const Field z = particles.Instant("/Results/Outfall/Z Pos", "Z Position", 1);
             const Field pfaces = particles.Instant("/Grid/VerticalZ", "Vertical", 1);
             ASSERT_FALSE(z.Values.empty());
             const hdf4::DataSet z4 = Find4(res / "TransientParticle_1.hdf", "ZPos_1");
             const hdf4::DataSet inverse = Find4(res / "TransientParticle_1.hdf", "InvZPos_1");
             EXPECT_EQ(z4.Values, z.Values);
             ASSERT_EQ(inverse.Values.size(), z.Values.size());
             for (std::size_t p = 0; p < z.Values.size(); ++p) {
                 // In the water of the cell its X and Y lie in, between its bottom and its surface.
                 const int i = 1 + static_cast<int>(y.Values[p] / Cell), j = 1 + static_cast<int>(x.Values[p] / Cell);
                 EXPECT_LE(z.Values[p], Face(pfaces, i, j, 0)) << p;
                 EXPECT_GE(z.Values[p], Face(pfaces, i, j, Layers)) << p;
                 EXPECT_FLOAT_EQ(inverse.Values[p], bathymetry.Maximum - z.Values[p]) << p;
             }
         }},
    });
}

// What the example writes besides its fields: the files without fields, the
// final files, the volume created at the end and the particles' origin.
TEST_F(ModelProgramResultsPageFiles, FilesWithoutFieldsAndFinalFiles) {
    const fs::path res = Study() / "res";
    const auto dataSets = [](const fs::path& file, const std::string& name) {
        int count = 0;
        hdf4::File f(file.string());
        for (int32 n = 0; n < f.DataSetCount(); ++n) count += f.DataSetAt(n).Name == name ? 1 : 0;
        return count;
    };
    CheckFacts(ResultsPage, {
        {"the surface properties; without an `OUTPUT_TIME` (as in the example) the grid only",
         [&] {
             for (const char* file : {"TransientSurface_1.hdf5", "TransientBottom_1.hdf5"}) {
                 const Results5 twin(res / file);
                 EXPECT_EQ(twin.Count("/Results"), 0) << file;
                 EXPECT_EQ(twin.Count("/Time"), 0) << file;
                 EXPECT_TRUE(twin.Exists("/Grid/Bathymetry")) << file;
             }
         }},
        {"`FinalWaterProperty_<n>.hdf` and `FinalBottom_<n>.hdf` are HDF4 files without a twin (`hdp dumpsds -h` "
         "lists one `Field` a property, in its units, and the water properties' `Boundary` values)",
         [&] {
             EXPECT_FALSE(fs::exists(res / "FinalWaterProperty_1.hdf5"));
             EXPECT_FALSE(fs::exists(res / "FinalBottom_1.hdf5"));
             // Temperature, salinity and the generic property.
             EXPECT_EQ(dataSets(res / "FinalWaterProperty_1.hdf", "Field"), 3);
             EXPECT_EQ(dataSets(res / "FinalWaterProperty_1.hdf", "Boundary"), 3);
             EXPECT_GT(dataSets(res / "FinalBottom_1.hdf", "Field"), 0);
             EXPECT_EQ(dataSets(res / "FinalBottom_1.hdf", "Boundary"), 0);
         }},
        {"`Volume Created_<last>` (numbered as the last instant) | m3 | the volume the continuity error made, once, "
         "at the end",
         [&] {
             const fs::path hydro4 = res / "TransientHydrodynamics_1.hdf";
             int instants = 0;
             while (dataSets(hydro4, "Instante_" + std::to_string(instants + 1)) == 1) ++instants;
             EXPECT_GE(instants, 2);
             EXPECT_EQ(dataSets(hydro4, "Volume Created_" + std::to_string(instants)), 1);
             EXPECT_EQ(Results5(res / "TransientHydrodynamics_1.hdf5").Count("/Results/VolumeCreated"), 1);
         }},
        {"more than one origin (with one, its groups stay empty); `Data_2D/Thickness_2D` the thickness of an oil slick "
         "on the grid (mm; empty without oil); and `Data_3D` the concentration on the grid of a property with a decay "
         "(T90) or water quality (its groups `X Pos` ... `Beach Prop.` stay empty)",
         [&] {
             const Results5 twin(res / "TransientParticle_1.hdf5");
             const std::string group = "/Results/Group_1/";
             for (const char* list : {"X Pos", "Y Pos", "Z Pos", "Volume", "Origin ID", "Beach Prop."}) {
                 EXPECT_EQ(twin.Count(group + "Data_1D/" + list), 0) << list;
                 EXPECT_EQ(twin.Count(group + "Data_3D/" + list), 0) << list;
             }
             EXPECT_EQ(twin.Count(group + "Data_1D/fecal coliforms"), 0);
             EXPECT_EQ(twin.Count(group + "Data_2D/Thickness_2D"), 0);
             EXPECT_EQ(twin.Count("/Results/Outfall/Beach Prop."), 0);
             EXPECT_GT(twin.Count(group + "Data_3D/fecal coliforms"), 0);
         }},
        {"| `/Results/Outfall/Origin ID/Origin ID_00001` | `OriginID_1` | - | their origin's number |",
         [&] {
             const Field id = Results5(res / "TransientParticle_1.hdf5")
                                  .Instant("/Results/Outfall/Origin ID", "Origin ID", 1);
             ASSERT_FALSE(id.Values.empty());
             for (const float v : id.Values) EXPECT_EQ(v, 1.0f);  // the first and only origin
         }},
    });
}

// A tidal flat: the cells of the second column where the example is 2 m deep
// are 0.3 m above the reference level, higher than the level the run starts
// with.
TEST_F(ModelProgramResultsPageFiles, DryCellsAndTheMaskOfOpenCells) {
    ASSERT_TRUE(Change(Study() / "Bathymetry.dat", "-99\n2\n", "-99\n-0.3\n", true));
    const ProgramRun run = RunFirst();
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    const fs::path res = Study() / "res";
    const Results5 hydro(res / "TransientHydrodynamics_1.hdf5");
    const Results5 properties(res / "TransientWaterProperties_1.hdf5");
    const Field level = hydro.Instant("/Results/Waterlevel", "Waterlevel", 1);
    const Field open = hydro.Instant("/Grid/OpenPoints", "OpenPoints", 1);
    const Field water = hydro.Read("/Grid/WaterPoints3D");
    const Field bathymetry = hydro.Read("/Grid/Bathymetry");
    // Rows 9 to 12 are 5 m deep there.
    const auto dry = [](int i, int j) { return j == 2 && !Land(i, j) && (i <= 8 || i >= 13); };
    int dryCells = 0, landCells = 0;
    for (int j = 1; j <= Columns; ++j)
        for (int i = 1; i <= Rows; ++i) {
            dryCells += dry(i, j) ? 1 : 0;
            landCells += Land(i, j) ? 1 : 0;
        }
    ASSERT_EQ(dryCells, 14);
    CheckFacts(ResultsPage, {
        {"It is no land, and holds no fill value: its level is just above its bottom (the bottom plus 0.999 times "
         "`MINIMUMDEPTH` when it is dry from the start, never less than the bottom plus half of it), its velocities "
         "are 0 and the water properties keep the values they had",
         [&] {
             const Field x = hydro.Instant("/Results/Velocity/X", "Vel. X", 1);
             const Field modulus = hydro.Instant("/Results/Velocity/Modulus", "Modulus", 1);
             const Field salinity = properties.Instant("/Results/salinity", "salinity", 1);
             for (int i = 1; i <= Rows; ++i) {
                 if (!dry(i, 2)) continue;
                 EXPECT_EQ(At3(water, i, 2, Layers), 1.0f) << i;
                 EXPECT_NEAR(At2(level, i, 2) + At2(bathymetry, i, 2), 0.999f * MinimumDepth, 1e-5) << i;
                 EXPECT_EQ(At3(x, i, 2, Layers), 0.0f) << i;
                 EXPECT_EQ(At3(modulus, i, 2, Layers), 0.0f) << i;
                 EXPECT_NEAR(At3(salinity, i, 2, Layers), 35.0f, 0.5f) << i;
             }
             // No water cell's column is ever thinner than half of it.
             const int instants = hydro.Count("/Results/Waterlevel");
             EXPECT_GE(instants, 2);
             for (int n = 1; n <= instants; ++n) {
                 const Field later = hydro.Instant("/Results/Waterlevel", "Waterlevel", n);
                 for (int j = 1; j <= Columns; ++j)
                     for (int i = 1; i <= Rows; ++i)
                         if (!Land(i, j))
                             EXPECT_GE(At2(later, i, j) + At2(bathymetry, i, j), 0.5f * MinimumDepth - 1e-6f)
                                 << n << ": " << i << ", " << j;
             }
         }},
        {"1 for an open cell, 0 for land and, in every layer, for a dry cell; `/Grid/WaterPoints3D` tells water "
         "from land",
         [&] {
             for (int j = 1; j <= Columns; ++j)
                 for (int i = 1; i <= Rows; ++i)
                     for (int k = 1; k <= Layers; ++k) {
                         EXPECT_EQ(At3(open, i, j, k), dry(i, j) || Land(i, j) ? 0.0f : 1.0f) << i << ", " << j;
                         EXPECT_EQ(At3(water, i, j, k), Land(i, j) ? 0.0f : 1.0f) << i << ", " << j;
                     }
         }},
    });
    const std::string readme = OneLine(ReadFile(Readme));
    EXPECT_NE(readme.find("Land holds -9.9e15; a dry cell (a tidal flat) keeps a level just above its bottom, and "
                          "the mask of the open cells, `/Grid/OpenPoints`, leaves it out."),
              std::string::npos)
        << Readme;

    // The pages' Python, run where the study's results are: its water level
    // leaves out land and the dry cells, and nothing else.
    if (CommandOutput("/usr/bin/python3 -c 'import xarray, h5netcdf' 2>&1 && echo ready") != "ready\n")
        GTEST_SKIP() << "Debian's python3-xarray and python3-h5netcdf are not installed";
    for (const fs::path& page : {ResultsPage, Readme}) {
        const std::string text = ReadFile(page);
        const std::size_t from = text.find("```python\n");
        ASSERT_NE(from, std::string::npos) << page;
        const std::size_t to = text.find("```\n", from + 10);
        ASSERT_NE(to, std::string::npos) << page;
        const fs::path script = Dir() / (page.stem().string() + ".py");
        WriteFile(script, text.substr(from + 10, to - from - 10) +
                              "print(int(level.isnull().sum()), int(level.notnull().sum()))\n");
        const std::string said =
            CommandOutput("cd '" + Study().string() + "' && /usr/bin/python3 '" + script.string() + "' 2>&1");
        const int left = landCells + dryCells;
        EXPECT_EQ(said, std::to_string(left) + " " + std::to_string(Rows * Columns - left) + "\n") << page;
    }
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test

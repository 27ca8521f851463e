// The HDF4 result file of a hydrodynamic run, read back through the HDF4
// library and once with hdp.
#include "OutputResultsFixture.h"

#include "foundation/Parallel.h"
#include "hdf/HDFOutputTestReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

constexpr float Fill = -9.9e15f;

// A value of a 3-D data set (stored K fastest) by (i, j, k) from its lower corner.
float At3(const hdf4::DataSet& d, int i, int j, int k, int ilb = 1, int jlb = 1, int klb = 1) {
    const int ni = d.Dims[1], nk = d.Dims[2];
    return d.Values[(k - klb) + nk * ((i - ilb) + ni * (j - jlb))];
}

class ModuleHydrodynamicHDF4Results : public OutputResultsTest {
protected:
    // The lone groups the writers made (the library adds one named after the file).
    std::vector<std::string> GroupNames(const hdf4::File& f) const {
        std::vector<std::string> names;
        for (const hdf4::Group& g : f.LoneGroups())
            if (g.Name != HDF4Name()) names.push_back(g.Name);
        return names;
    }
    // The data sets of the group of that name, by name.
    static std::vector<std::string> SetNames(const hdf4::File& f, const hdf4::Group& g) {
        std::vector<std::string> names;
        for (const hdf4::DataSet& d : f.DataSetsOf(g)) names.push_back(d.Name);
        return names;
    }
    static hdf4::DataSet SetOf(const hdf4::File& f, const std::string& group, const std::string& name) {
        const auto g = f.FindGroup(group);
        EXPECT_TRUE(g) << group;
        if (g)
            for (const hdf4::DataSet& d : f.DataSetsOf(*g))
                if (d.Name == name) return d;
        ADD_FAILURE() << group << "/" << name;
        return {};
    }
};

// The file made at construction holds the grid and the bathymetry only.
TEST_F(ModuleHydrodynamicHDF4Results, OpeningWritesTheGrid) {
    Build(Basin(""));
    hdf4Name = Trim(H().ResultFile);
    Finish();
    hdf4::File f(HDF4Name());
    EXPECT_EQ(GroupNames(f), (std::vector<std::string>{"Grid", "Bathymetry"}));
    const hdf4::DataSet depth = SetOf(f, "Bathymetry", "Bathymetry");
    EXPECT_EQ(depth.Dims, (std::vector<int>{3, 3}));
    EXPECT_EQ(depth.Values[1], 8.0f);  // (2, 1)
    // The three-dimensional positions come with the layer count.
    EXPECT_EQ(SetOf(f, "Grid", "POSC3D_ZZ").Dims, (std::vector<int>{4, 4, 3}));
}

// The same files on one thread and on several, every loop on them.
class ModuleHydrodynamicHDF4ResultsThreads : public ModuleHydrodynamicHDF4Results,
                                             public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        ModuleHydrodynamicHDF4Results::TearDown();
        SetThreadCount(0);
    }
};

// Three ordinary instants, the final one from the kill, with residual and
// baroclinic output and the tide preview of the first instant.
TEST_P(ModuleHydrodynamicHDF4ResultsThreads, InstantsAndTheFinalOutput) {
    SetThreadCount(GetParam());
    Start("RESIDUAL : 1\nBAROCLINIC_RADIATION : 1\n");
    HydrodynamicObject& h = H();
    h.OutputTideTime(1) = 5 * 3600 + 30 * 60 + 15;
    h.OutputTideAmplitude(1) = 1.25f;
    WriteInstant(0);
    const Array3D<float> velocityW = h.VelocityW;
    // Layer 2 of the four cells around corner (2, 2) closed for the second instant.
    Array3D<int>& open = model.Map->OpenPoints3D;
    const Array3D<int> kept = open;
    for (int i : {1, 2})
        for (int j : {1, 2}) open(i, j, 2) = 0;
    WriteInstant(12);
    open = kept;
    WriteInstant(24);
    Finish();  // instant 4, past the listed ones, and the final-only fields

    hdf4::File f(HDF4Name());
    struct Row {
        std::string Name, Class, Units, FirstSet;
    };
    const std::vector<Row> rows = {
        {"Instant", "Instant", "--", "Instante_1"},
        {"CenterCellsZ", "Auxilary", "m", "CenterCellsZ_1"},
        {"TopCellsZ", "Auxilary", "m", "TopCellsZ_1"},
        {"ConnectionZ", "Auxilary", "m", "ConnectionZ_1"},
        {"WaterLevel", "Scalar", "m", "WaterLevel_1"},
        {"Horizontal Velocity", "HorizontalVelocity", "", ""},
        {"Velocity Modulus", "Scalar", "m/s", "Velocity Modulus_1"},
        {"Vertical Velocity", "VerticalVelocity", "m/s", "Vertical Velocity_1"},
        {"Baroclinic Vert. Velocity", "VerticalVelocity", "m/s", "Baroclinic Vert. Velocity_1"},
        {"Baroclinic Hor. Velocity", "HorizontalVelocity", "", ""},
        {"Error", "Scalar", "m/s", "Error_1"},
        {"Volume Created", "Scalar", "m3", "Volume Created_4"},
        {"Residual Velocity", "HorizontalVelocity", "", ""},
        {"Residual Flux", "HorizontalVelocity", "", ""},
        {"Residual Flux Vel.", "HorizontalVelocity", "", ""},
        {"Residual Vertical Velocity", "VerticalVelocity", "m/s", "Residual Vertical Velocity_4"},
        {"Residual Water Level", "Scalar", "m", "Residual Water Level_4"},
    };
    std::vector<std::string> expected{"Grid", "Bathymetry"};
    for (const Row& r : rows) expected.push_back(r.Name);
    EXPECT_EQ(GroupNames(f), expected);
    for (const Row& r : rows) {
        const auto g = f.FindGroup(r.Name);
        ASSERT_TRUE(g) << r.Name;
        EXPECT_EQ(g->Class, r.Class) << r.Name;
        if (r.FirstSet.empty()) continue;
        const std::vector<hdf4::DataSet> sets = f.DataSetsOf(*g);
        ASSERT_FALSE(sets.empty()) << r.Name;
        EXPECT_EQ(sets[0].Name, r.FirstSet);
        EXPECT_EQ(sets[0].Text("Units"), r.Units) << r.Name;
    }
    // Every instant group and every per-instant group counts the four instants.
    for (const char* name : {"Instant", "WaterLevel", "ConnectionZ", "Error"}) {
        EXPECT_EQ(f.FindGroup(name)->Find("NumeroInstantes")->Ints, std::vector<int>{4}) << name;
        EXPECT_EQ(f.DataSetsOf(*f.FindGroup(name)).size(), 4u) << name;
    }
    EXPECT_EQ(f.DataSetsOf(*f.FindGroup("Volume Created")).size(), 1u);

    // The instant attributes: time since the first instant, the tide preview
    // of the instant, zero past the listed instants.
    const std::vector<hdf4::DataSet> instants = f.DataSetsOf(*f.FindGroup("Instant"));
    EXPECT_EQ(SetNames(f, *f.FindGroup("Instant")),
              (std::vector<std::string>{"Instante_1", "Instante_2", "Instante_3", "Instante_4"}));
    EXPECT_EQ(instants[1].Real("Tempo"), 43200.0f);
    EXPECT_EQ(instants[2].Real("Tempo"), 86400.0f);
    EXPECT_EQ(instants[1].Values, (std::vector<float>{2003, 6, 2, 12, 0, 0}));
    EXPECT_EQ(instants[0].Text("preia_mar"), "5h30min");
    EXPECT_EQ(instants[0].Real("amplitude"), 1.25f);
    EXPECT_EQ(instants[1].Text("preia_mar"), "0h 0min");
    EXPECT_EQ(instants[3].Text("preia_mar"), "0h 0min");
    EXPECT_EQ(instants[3].Real("amplitude"), 0.0f);

    // A velocity pair nests its component groups.
    const auto horizontal = f.FindGroup("Horizontal Velocity");
    const hdf4::Group x = f.GroupByRef(horizontal->Members[0][1]);
    EXPECT_EQ(x.Name, "Velocity - X");
    EXPECT_EQ(SetNames(f, x)[0], "Velocity - X_1");
    EXPECT_EQ(f.DataSetsOf(x)[0].Text("Units"), "m/s");
    const hdf4::Group flux = f.GroupByRef(f.FindGroup("Residual Flux")->Members[0][1]);
    EXPECT_EQ(f.DataSetsOf(flux)[0].Text("Units"), "m^3/s");

    // Depths of the cell centres and of the layer tops (one level more each side).
    const hdf4::DataSet centre = SetOf(f, "CenterCellsZ", "CenterCellsZ_1");
    EXPECT_EQ(centre.Dims, (std::vector<int>{3, 3, 2}));
    EXPECT_EQ(At3(centre, 2, 1, 1), 6.0f);
    // Land keeps the fill value, which the first instant's positions declare
    // although the grid before them declared its own.
    EXPECT_EQ(At3(centre, 2, 3, 1), Fill);
    for (const char* group : {"CenterCellsZ", "TopCellsZ", "ConnectionZ"})
        EXPECT_EQ(SetOf(f, group, std::string(group) + "_1").Real("_FillValue"), Fill) << group;
    const hdf4::DataSet top = SetOf(f, "TopCellsZ", "TopCellsZ_1");
    EXPECT_EQ(top.Dims, (std::vector<int>{3, 3, 4}));
    EXPECT_EQ(At3(top, 2, 1, 0, 1, 1, 0), 8.0f);
    EXPECT_EQ(At3(top, 2, 1, 3, 1, 1, 0), Fill);

    // Interface heights above the deepest point at the corners. Around corner
    // (2, 2) the open cells are (2, 1), (1, 2) and (2, 2), 8, 6 and 10 m deep.
    const hdf4::DataSet corners = SetOf(f, "ConnectionZ", "ConnectionZ_1");
    EXPECT_EQ(corners.Dims, (std::vector<int>{4, 4, 3}));
    auto corner = [](const hdf4::DataSet& d, int i, int j, int k) { return At3(d, i, j, k, 1, 1, 0); };
    EXPECT_EQ(corner(corners, 2, 2, 0), 2.0f);
    EXPECT_EQ(corner(corners, 2, 2, 1), 6.0f);
    EXPECT_EQ(corner(corners, 2, 2, 2), 10.0f);
    // Cell (2, 3) is land: its corner keeps the fill value although (1, 2) is water.
    for (int k = 0; k <= 2; ++k) EXPECT_EQ(corner(corners, 2, 3, k), Fill) << k;
    // Closed all round in layer 2: that level only.
    const hdf4::DataSet closed = SetOf(f, "ConnectionZ", "ConnectionZ_2");
    EXPECT_EQ(corner(closed, 2, 2, 0), 2.0f);
    EXPECT_EQ(corner(closed, 2, 2, 1), 6.0f);
    EXPECT_EQ(corner(closed, 2, 2, 2), Fill);

    // Vertical velocity at the centres: the fill value on land.
    const hdf4::DataSet vertical = SetOf(f, "Vertical Velocity", "Vertical Velocity_1");
    EXPECT_FLOAT_EQ(At3(vertical, 2, 2, 1), 0.5f * velocityW(2, 2, 2));
    EXPECT_EQ(At3(vertical, 2, 3, 1), Fill);
    EXPECT_EQ(At3(SetOf(f, "Velocity Modulus", "Velocity Modulus_1"), 2, 3, 2), Fill);

    const std::string dump = CommandOutput("hdp dumpvg " + HDF4Name() + " 2>&1");
    EXPECT_NE(dump.find("name = Instant; class = Instant;"), std::string::npos);
    EXPECT_NE(dump.find("name = Residual Flux Vel.; class = HorizontalVelocity;"), std::string::npos);
    EXPECT_EQ(dump.find("ERROR"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Threads, ModuleHydrodynamicHDF4ResultsThreads, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return "On" + std::to_string(p.param); });

// Without residuals and baroclinic output only the ordinary fields and the
// created volume are written; an instant that is not final leaves out the
// final-only ones.
TEST_F(ModuleHydrodynamicHDF4Results, OptionsOff) {
    Start();
    WriteInstant(0);
    ASSERT_NE(H().HDF4ID, nullptr);  // still open
    WriteInstant(12, true);
    EXPECT_EQ(H().HDF4ID, nullptr);
    Finish();
    hdf4::File f(HDF4Name());
    for (const char* name : {"Baroclinic Vert. Velocity", "Baroclinic Hor. Velocity", "Residual Velocity",
                             "Residual Water Level"})
        EXPECT_FALSE(f.FindGroup(name)) << name;
    EXPECT_EQ(SetNames(f, *f.FindGroup("Volume Created")), std::vector<std::string>{"Volume Created_2"});
}

// With one layer the residual vertical velocity is half the upper interface value.
TEST_F(ModuleHydrodynamicHDF4Results, OneLayerResidualVerticalVelocity) {
    Start("RESIDUAL : 1\n", 1);
    WriteInstant(24, true);
    Finish();
    hdf4::File f(HDF4Name());
    const hdf4::DataSet d = SetOf(f, "Residual Vertical Velocity", "Residual Vertical Velocity_1");
    EXPECT_EQ(d.Dims, (std::vector<int>{3, 3, 1}));
    EXPECT_FLOAT_EQ(At3(d, 2, 2, 1), 0.5f * Value(2, 2, 2, 9.0f));
    EXPECT_FLOAT_EQ(At3(d, 3, 1, 1), 0.5f * Value(3, 1, 2, 9.0f));
}

// After an instant of either writer the vertical velocity is zero on every
// interface of a water column that is not a compute face; land keeps its values.
TEST_F(ModuleHydrodynamicHDF4Results, WritersMaskTheVerticalVelocity) {
    Start("BAROCLINIC_RADIATION : 1\n");
    HydrodynamicObject& h = H();
    h.CurrentTime = basin.Begin;
    for (auto* writer : {&Write_HDF4_Format, &Write_HDF5_Format}) {
        SetFields(1);
        LockViews();
        writer(h);
        const Size3D& w = h.WorkSize;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                for (int k = w.KLB; k <= w.KUB + 1; ++k) {
                    const bool water = h.ExternalMap.WaterPoints(i, j, w.KUB) == 1;
                    const bool face = h.ExternalMap.ComputeFacesW(i, j, k) == 1;
                    const float expected = water && !face ? 0.0f : Value(i, j, k, 2.0f);
                    EXPECT_EQ(h.VelocityW(i, j, k), expected) << i << j << k;
                    EXPECT_EQ(h.BaroclinicVelocityW(i, j, k), water && !face ? 0.0f : Value(i, j, k, 6.0f));
                }
        UnlockViews();
    }
    h.NextOutput = 2;
}

// Each HDF4 call that reports a failure stops with its own text.
TEST_F(ModuleHydrodynamicHDF4Results, FailedCallsStop) {
    Start();
    HydrodynamicObject& h = H();
    SetFields(1);
    h.CurrentTime = basin.Begin;
    LockViews();
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"HDFWriteInstant", "ERR14"}, {"CenterCellsZ", "ERR15"},           {"TopCellsZ", "ERR16"},
        {"ConnectionZ", "ERR17"},     {"SetHDFOutputParameters", "ERR18"},
    };
    for (const auto& [call, code] : calls) {
        FailNextResultCall(call);
        EXPECT_STOP(Write_HDF4_Format(h), "Write_HDF4_Format - ModuleHydrodynamic - " + code);
        ++h.NextOutput;
    }
    UnlockViews();
    h.FinalOutputDone = true;
}

// A result file named as on Windows lands in its folder, not in a file whose
// name holds the backslashes; the HDF5 file beside it.
TEST_F(ModuleHydrodynamicHDF4Results, BackslashesNameTheFolder) {
    std::filesystem::create_directory("results");
    BasinLayout layout = Basin("OUTPUT_TIME : 0 43200\n");
    layout.ExtraNames = "OUT_DESF : .\\results\\run.hyt\n";
    Build(layout);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Trim(H().ResultFile), ".\\results\\run.hyt");
    WriteInstant(0.0f);
    Finish();
    EXPECT_TRUE(std::filesystem::exists("results/run.hyt"));
    EXPECT_TRUE(std::filesystem::exists("results/run.hyt5"));
    EXPECT_FALSE(std::filesystem::exists(".\\results\\run.hyt"));
    EXPECT_THAT(CommandOutput("hdp dumpsds -h -n Instante_1 results/run.hyt 2>&1"),
                ::testing::HasSubstr("Variable Name = Instante_1"));
}

}  // namespace

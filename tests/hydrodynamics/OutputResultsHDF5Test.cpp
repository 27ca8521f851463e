// The HDF5 result file of a hydrodynamic run, read back with the HDF5 library
// and once with h5dump.
#include "OutputResultsFixture.h"

#include "foundation/Parallel.h"
#include "hdf/HDF5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

constexpr float Fill = -9.9e15f;

// One data set read whole as 4-byte reals, with its window's lower corner to
// address it as (i, j, k).
struct Set {
    std::vector<hsize_t> Dims;  // the library's order: K, J, I
    std::vector<float> Values;
    int ILB = 1, JLB = 1, KLB = 1;
    float At(int i, int j, int k = 1) const {
        const std::size_t ni = Dims.back();
        const std::size_t nj = Dims.size() > 1 ? Dims[Dims.size() - 2] : 1;
        return Values[(i - ILB) + ni * ((j - JLB) + nj * (k - KLB))];
    }
};

class File5 {
public:
    explicit File5(const std::string& name) : id_(H5Fopen(name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT)) {
        EXPECT_GE(id_, 0) << name;
    }
    ~File5() {
        if (id_ >= 0) H5Fclose(id_);
    }
    bool Has(const std::string& path) const { return H5Lexists(id_, path.c_str(), H5P_DEFAULT) > 0; }
    Set Read(const std::string& path, int klb = 1, int ilb = 1) const {
        Set s;
        s.ILB = ilb;
        s.JLB = 1;
        s.KLB = klb;
        const hid_t d = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
        EXPECT_GE(d, 0) << path;
        if (d < 0) return s;
        const hid_t space = H5Dget_space(d);
        s.Dims.resize(H5Sget_simple_extent_ndims(space));
        H5Sget_simple_extent_dims(space, s.Dims.data(), nullptr);
        s.Values.resize(H5Sget_simple_extent_npoints(space));
        H5Dread(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, s.Values.data());
        H5Sclose(space);
        H5Dclose(d);
        return s;
    }
    float Attribute(const std::string& object, const char* name) const {
        float value = 0.0f;
        const hid_t a = H5Aopen_by_name(id_, object.c_str(), name, H5P_DEFAULT, H5P_DEFAULT);
        EXPECT_GE(a, 0) << object << " " << name;
        H5Aread(a, H5T_NATIVE_FLOAT, &value);
        H5Aclose(a);
        return value;
    }
    std::string Units(const std::string& object) const {
        const hid_t a = H5Aopen_by_name(id_, object.c_str(), "Units", H5P_DEFAULT, H5P_DEFAULT);
        const hid_t type = H5Aget_type(a);
        std::string text(H5Tget_size(type), '\0');
        H5Aread(a, type, text.data());
        H5Tclose(type);
        H5Aclose(a);
        return text;
    }
    // The chunk extents and the deflate level (-1: none).
    std::pair<std::vector<hsize_t>, int> Storage(const std::string& path) const {
        const hid_t d = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
        const hid_t plist = H5Dget_create_plist(d);
        std::vector<hsize_t> chunk(3, 0);
        const int rank = H5Pget_chunk(plist, 3, chunk.data());
        chunk.resize(rank > 0 ? rank : 0);
        int level = -1;
        for (int f = 0; f < H5Pget_nfilters(plist); ++f) {
            unsigned flags = 0, values[4] = {};
            std::size_t count = 4;
            if (H5Pget_filter2(plist, f, &flags, &count, values, 0, nullptr, nullptr) == H5Z_FILTER_DEFLATE)
                level = static_cast<int>(values[0]);
        }
        H5Pclose(plist);
        H5Dclose(d);
        return {chunk, level};
    }
    // The names of a group's members.
    std::vector<std::string> Members(const std::string& group) const {
        std::vector<std::string> names;
        H5Literate_by_name(id_, group.c_str(), H5_INDEX_NAME, H5_ITER_INC, nullptr,
                           [](hid_t, const char* name, const H5L_info_t*, void* out) -> herr_t {
                               static_cast<std::vector<std::string>*>(out)->push_back(name);
                               return 0;
                           },
                           &names, H5P_DEFAULT);
        return names;
    }

private:
    hid_t id_;
};

class ModuleHydrodynamicHDF5Results : public OutputResultsTest {};

const std::vector<std::string> AlwaysGroups = {
    "/Grid", "/Grid/VerticalZ", "/Grid/OpenPoints", "/Time", "/Results", "/Results/Waterlevel", "/Results/Velocity",
    "/Results/Velocity/X", "/Results/Velocity/Y", "/Results/Velocity/Z", "/Results/Velocity/Modulus",
    "/Results/Error", "/Results/VolumeCreated"};
const std::vector<std::string> BaroclinicGroups = {"/Results/Baroclinic", "/Results/Baroclinic/X",
                                                   "/Results/Baroclinic/Y", "/Results/Baroclinic/Z"};
const std::vector<std::string> ResidualGroups = {
    "/Residual",         "/Residual/Velocity", "/Residual/Velocity/X", "/Residual/Velocity/Y",
    "/Residual/Velocity/Z", "/Residual/Flux",  "/Residual/Flux/X",     "/Residual/Flux/Y",
    "/Residual/FluxVel", "/Residual/FluxVel/X", "/Residual/FluxVel/Y", "/Residual/Waterlevel"};

// The same file on one thread and on several, every loop on them.
class ModuleHydrodynamicHDF5ResultsThreads : public ModuleHydrodynamicHDF5Results,
                                             public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        ModuleHydrodynamicHDF5Results::TearDown();
        SetThreadCount(0);
    }
};

// Two ordinary instants and the final one, with residual and baroclinic output.
TEST_P(ModuleHydrodynamicHDF5ResultsThreads, InstantsAndTheFinalOutput) {
    SetThreadCount(GetParam());
    Start("RESIDUAL : 1\nBAROCLINIC_RADIATION : 1\n");
    HydrodynamicObject& h = H();
    WriteInstant(0);
    WriteInstant(12);
    const Array3D<float> velocityU = h.VelocityU, velocityV = h.VelocityV, wFlux = h.VelocityWFlux;
    const Array3D<float> velocityW = h.VelocityW;  // masked by the writers
    WriteInstant(24, true);
    // The final output closed both files and cleared both handles; the kill
    // writes nothing more and closes nothing twice.
    EXPECT_EQ(h.HDF5ID, 0);
    EXPECT_EQ(h.HDF4ID, nullptr);
    int stat = -1;
    KillHydrodynamic(model.Hydro, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    model.Release();

    File5 f(HDF5Name());
    for (const auto* groups : {&AlwaysGroups, &BaroclinicGroups, &ResidualGroups})
        for (const std::string& g : *groups) EXPECT_TRUE(f.Has(g)) << g;

    // The static grid: bathymetry, water points and the cell corners.
    const Set depth = f.Read("/Grid/Bathymetry");
    EXPECT_EQ(depth.Dims, (std::vector<hsize_t>{3, 3}));
    EXPECT_EQ(depth.At(2, 1), 8.0f);
    EXPECT_EQ(depth.At(1, 2), 6.0f);
    const Set water = f.Read("/Grid/WaterPoints3D");
    EXPECT_EQ(water.Dims, (std::vector<hsize_t>{2, 3, 3}));
    EXPECT_EQ(water.At(2, 3, 2), 0.0f);
    EXPECT_EQ(water.At(2, 2, 1), 1.0f);
    const Set cornerX = f.Read("/Grid/ConnectionX");
    EXPECT_EQ(cornerX.Dims, (std::vector<hsize_t>{4, 4}));
    EXPECT_EQ(cornerX.At(1, 4) - cornerX.At(1, 1), 300.0f);
    EXPECT_EQ(f.Read("/Grid/ConnectionY").Dims, (std::vector<hsize_t>{4, 4}));

    // Numbered instants: the date, the layer tops from the bottom face on.
    EXPECT_EQ(f.Read("/Time/Time_00002").Values, (std::vector<float>{2003, 6, 2, 12, 0, 0}));
    EXPECT_EQ(f.Units("/Time/Time_00002"), "YYYY/MM/DD HH:MM:SS");
    const Set vertical = f.Read("/Grid/VerticalZ/Vertical_00001", 0);
    EXPECT_EQ(vertical.Dims, (std::vector<hsize_t>{3, 3, 3}));
    EXPECT_EQ(vertical.At(2, 1, 0), 8.0f);
    EXPECT_EQ(vertical.At(2, 1, 1), 4.0f);
    EXPECT_EQ(f.Read("/Grid/OpenPoints/OpenPoints_00003").At(2, 2, 1), 1.0f);

    // Velocities at cell centres: land holds the fill value.
    const Set x = f.Read("/Results/Velocity/X/Vel. X_00002");
    const Set y = f.Read("/Results/Velocity/Y/Vel. Y_00002");
    const Set modulus = f.Read("/Results/Velocity/Modulus/Modulus_00002");
    EXPECT_EQ(x.Dims, (std::vector<hsize_t>{2, 3, 3}));
    EXPECT_FLOAT_EQ(x.At(2, 2, 1), 0.5f * (velocityU(2, 2, 1) + velocityU(2, 3, 1)));
    EXPECT_FLOAT_EQ(y.At(2, 2, 1), 0.5f * (velocityV(2, 2, 1) + velocityV(3, 2, 1)));
    EXPECT_FLOAT_EQ(modulus.At(2, 2, 1), std::hypot(x.At(2, 2, 1), y.At(2, 2, 1)));
    for (const Set* s : {&x, &y, &modulus}) EXPECT_EQ(s->At(2, 3, 2), Fill);
    const Set z = f.Read("/Results/Velocity/Z/Vel. Z_00002");
    EXPECT_EQ(z.At(2, 3, 1), Fill);
    // Bottom and surface interfaces are not compute faces: only the middle one counts.
    EXPECT_FLOAT_EQ(z.At(2, 2, 1), 0.5f * velocityW(2, 2, 2));
    EXPECT_FLOAT_EQ(z.At(2, 2, 2), 0.5f * velocityW(2, 2, 2));
    EXPECT_EQ(z.At(1, 1, 1), 0.0f);  // a water cell without open interfaces
    // The extremes leave the fill value out.
    float lowest = 1e30f;
    for (float v : z.Values)
        if (v != Fill) lowest = std::min(lowest, v);
    EXPECT_EQ(f.Attribute("/Results/Velocity/Z/Vel. Z_00002", "Minimum"), lowest);
    const Set error = f.Read("/Results/Error/Error_00002");
    EXPECT_EQ(error.Dims, (std::vector<hsize_t>{3, 3}));
    EXPECT_EQ(error.At(3, 1), wFlux(3, 1, 3));
    EXPECT_EQ(error.At(2, 3), Fill);  // land
    EXPECT_TRUE(f.Has("/Results/Baroclinic/Z/Vel. Z_00003"));
    EXPECT_TRUE(f.Has("/Results/Baroclinic/X/Vel. X_00001"));

    // Attributes, storage and the group range over every instant.
    EXPECT_EQ(f.Units("/Results/Velocity/X/Vel. X_00001"), "m/s");
    EXPECT_EQ(f.Attribute("/Results/Velocity/X/Vel. X_00002", "Maximum"),
              *std::max_element(x.Values.begin(), x.Values.end()));
    float low = 1e30f, high = -1e30f;
    for (const char* n : {"00001", "00002", "00003"}) {
        const Set s = f.Read(std::string("/Results/Velocity/X/Vel. X_") + n);
        for (float v : s.Values) {
            if (v == Fill) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    EXPECT_EQ(f.Attribute("/Results/Velocity/X", "Minimum"), low);
    EXPECT_EQ(f.Attribute("/Results/Velocity/X", "Maximum"), high);
    EXPECT_EQ(f.Storage("/Results/Velocity/X/Vel. X_00001"),
              (std::pair<std::vector<hsize_t>, int>{{2, 3, 3}, 5}));
    EXPECT_EQ(f.Storage("/Results/Waterlevel/Waterlevel_00001"), (std::pair<std::vector<hsize_t>, int>{{3, 3}, 5}));

    // The final-only data sets, without a number.
    EXPECT_EQ(f.Members("/Results/VolumeCreated"), (std::vector<std::string>{"Volume Created"}));
    EXPECT_EQ(f.Members("/Results/Waterlevel"),
              (std::vector<std::string>{"Waterlevel_00001", "Waterlevel_00002", "Waterlevel_00003"}));
    EXPECT_EQ(f.Units("/Results/VolumeCreated/Volume Created"), "m3");
    EXPECT_FLOAT_EQ(f.Read("/Results/VolumeCreated/Volume Created").At(2, 2), Value(2, 2, 0, 30.0f));
    const Set rx = f.Read("/Residual/Velocity/X/Vel. X");
    EXPECT_FLOAT_EQ(rx.At(2, 2, 1), 0.5f * (Value(2, 2, 1, 7.0f) + Value(2, 3, 1, 7.0f)));
    const Set flux = f.Read("/Residual/Flux/Y/Flux Y");
    EXPECT_FLOAT_EQ(flux.At(2, 2, 2), 0.5f * (Value(2, 2, 2, 30.0f) + Value(3, 2, 2, 30.0f)));
    EXPECT_EQ(f.Units("/Residual/Flux/Y/Flux Y"), "m3/s");
    const Set fluxVelocity = f.Read("/Residual/FluxVel/Y/Flux Y");
    EXPECT_FLOAT_EQ(fluxVelocity.At(2, 2, 2), flux.At(2, 2, 2) / 2.0f);
    EXPECT_EQ(fluxVelocity.At(2, 3, 2), Fill);
    const Set rz = f.Read("/Residual/Velocity/Z/Vel. Z");
    // The lowest interface of the domain and the surface count as zero.
    EXPECT_FLOAT_EQ(rz.At(2, 2, 1), 0.5f * Value(2, 2, 2, 9.0f));
    EXPECT_FLOAT_EQ(rz.At(2, 2, 2), 0.5f * Value(2, 2, 2, 9.0f));
    EXPECT_EQ(rz.At(2, 3, 1), Fill);
    EXPECT_FLOAT_EQ(f.Read("/Residual/Waterlevel/Waterlevel").At(1, 3), Value(1, 3, 0, 11.0f));

    // An outside reader agrees on the layout.
    const std::string dump = CommandOutput("h5dump -p -d \"/Results/Velocity/X/Vel. X_00001\" " + HDF5Name());
    EXPECT_NE(dump.find("CHUNKED ( 2, 3, 3 )"), std::string::npos) << dump;
    EXPECT_NE(dump.find("DEFLATE { LEVEL 5 }"), std::string::npos) << dump;
    EXPECT_NE(dump.find("DATASPACE  SIMPLE { ( 2, 3, 3 ) / ( 2, 3, 3 ) }"), std::string::npos) << dump;
}
INSTANTIATE_TEST_SUITE_P(Threads, ModuleHydrodynamicHDF5ResultsThreads, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return "On" + std::to_string(p.param); });

// Without output instants the file still holds the groups of the options and
// the static grid; without the options their groups do not exist.
TEST_F(ModuleHydrodynamicHDF5Results, FileWithoutInstants) {
    Build(Basin(""));
    const std::string name = Trim(H().ResultFile) + "5";
    Finish();
    File5 f(name);
    for (const std::string& g : AlwaysGroups) EXPECT_TRUE(f.Has(g)) << g;
    EXPECT_FALSE(f.Has("/Results/Baroclinic"));
    EXPECT_FALSE(f.Has("/Residual"));
    EXPECT_EQ(f.Members("/Grid"), (std::vector<std::string>{"Bathymetry", "ConnectionX", "ConnectionY", "OpenPoints",
                                                            "VerticalZ", "WaterPoints3D"}));
    EXPECT_TRUE(f.Members("/Time").empty());
    EXPECT_TRUE(f.Members("/Results/VolumeCreated").empty());
}

// Without residuals the final output adds only the created volume; the kill
// writes it under the number after the last listed instant.
TEST_F(ModuleHydrodynamicHDF5Results, FinalOutputOfTheKill) {
    Start();
    WriteInstant(0);
    WriteInstant(12);
    WriteInstant(24);
    Finish();
    File5 f(HDF5Name());
    EXPECT_FALSE(f.Has("/Residual"));
    EXPECT_TRUE(f.Has("/Results/Error/Error_00004"));
    EXPECT_EQ(f.Members("/Results/VolumeCreated"), (std::vector<std::string>{"Volume Created"}));
}

// The file name: the result name without its trailing blanks and "5"; a name
// of all 128 characters gives 129.
TEST_F(ModuleHydrodynamicHDF5Results, FileName) {
    Start();
    HydrodynamicObject& h = H();
    const int kept = h.HDF5ID;
    const std::string saved = h.ResultFile;
    for (const std::string& name : {std::string("other.hdf"), std::string(128, 'a')}) {
        h.HDF5ID = 0;
        h.ResultFile = name + std::string(128 - name.size(), ' ');
        Open_HDF5_OutPut_File(h);
        EXPECT_NE(h.HDF5ID, kept);
        ModuleHDF5::KillHDF5(h.HDF5ID);
        EXPECT_TRUE(std::filesystem::exists(name + "5")) << name;
    }
    EXPECT_TRUE(std::filesystem::exists("other.hdf5"));
    h.HDF5ID = kept;
    h.ResultFile = saved;
}

// A failed flush at the end of an ordinary instant stops.
TEST_F(ModuleHydrodynamicHDF5Results, FailedFlushStops) {
    Start();
    FailNextResultCall("HDF5FlushMemory");
    EXPECT_STOP(WriteInstant(0), "Write_HDF5_Format - ModuleHydrodynamic - ERR20");
    H().FinalOutputDone = true;  // the kill writes no further instant
}

}  // namespace

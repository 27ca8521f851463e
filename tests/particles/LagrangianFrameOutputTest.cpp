// The output instants of a particle run, from its data file to the closed
// result files: what each instant adds to the HDF5 file (read back through
// the HDF5 module and listed by h5dump) and to the HDF4 file (read straight
// through the library and listed by hdp).
#include "particles/Lagrangian.h"
#include "particles/ParticleOrigins.h"

#include "ParticleWorld.h"

#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutputTestReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tidra::test {

namespace LG = ModuleLagrangian;

inline namespace TIDRA_FILE_ID {

// An instantaneous point origin of n particles that stay where they are
// emitted, in group `group`, with fecal coliforms or none.
std::string StillOrigin(const std::string& name, int group, int n, const std::string& cells, bool coliforms) {
    std::string s = "<BeginOrigin>\nORIGIN_NAME : " + name + "\nGROUP_ID : " + std::to_string(group) +
                    "\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 10\n"
                    "NBR_PARTIC : " + std::to_string(n) + "\nPOSITION_CELLS : " + cells +
                    "\nDEPTH_METERS : 5\nMOVEMENT : NotRandom\nADVECTION : 0\n";
    if (coliforms)
        s += "<<BeginProperty>>\nNAME : fecal coliforms\nUNITS : FC/100ml\nCONCENTRATION : 1e6\nT90 : 600\n"
             "AMBIENT_CONC : 0\n<<EndProperty>>\n";
    return s + "<EndOrigin>\n";
}

class ModuleLagrangianOutput : public TempDirTest {
protected:
    void TearDown() override {
        if (L) LG::KillLagrangian(L);
        W.Release();
        TempDirTest::TearDown();
    }
    ParticleWorld W;
    LG::LagrangianHandle L = nullptr;
};

// Instants every 120 s from the start, a particle step every 60 s: the
// steps at 60 and 120 s write instants 1 and 2, the step at 180 s nothing.
// Group 1 holds "outfall" (2 particles) and "plume" (1), group 1000 "lone"
// (1 particle, no property).
TEST_F(ModuleLagrangianOutput, InstantsInBothFiles) {
    W.Build(5, "DT_PARTIC : 60\nOUTPUT_TIME : 0 120\n" + StillOrigin("outfall", 1, 2, "2.5 1.5", true) +
                   StillOrigin("plume", 1, 1, "2.5 1.5", true) + StillOrigin("lone", 1000, 1, "1.5 1.5", false));
    W.Map->OpenPoints3D = W.Map->WaterPoints3D;
    LG::LagrangianHandle none = nullptr;
    int stat = -1;
    W.Construct(none, L, &stat);
    ASSERT_EQ(stat, 0);
    ASSERT_EQ(L->nOrigins, 3);
    ASSERT_EQ(L->FirstOrigin->nParticle, 2);
    std::vector<float> x, z;  // of the outfall's particles
    for (const LG::Particle* p = L->FirstOrigin->FirstPartic; p; p = p->Next) {
        x.push_back(p->Position.X);
        z.push_back(p->Position.Z);
    }
    for (int step = 1; step <= 3; ++step) {
        ModuleTime::ActualizeCurrentTime(W.Clock, W.DT);
        LG::ModifyLagrangian(L, &stat);
        ASSERT_EQ(stat, 0);
        EXPECT_EQ(L->NextOutput, std::min(step, 2) + 1) << step;
    }
    const Size3D w = L->WorkSize;
    std::string hdf4 = TrimRight(L->Files.TransientHDF);
    std::replace(hdf4.begin(), hdf4.end(), '\\', '/');
    const std::string hdf5 = hdf4 + "5";
    LG::KillLagrangian(L, &stat);
    ASSERT_EQ(stat, 0);

    // HDF5: every data set of the file, listed by h5dump.
    std::vector<std::string> sets;
    for (const std::string& line : SplitLines(CommandOutput("h5dump -n '" + hdf5 + "' 2>&1"))) {
        const std::string t = Trim(line);
        if (t.rfind("dataset ", 0) == 0) sets.push_back(Trim(t.substr(8)));
    }
    std::vector<std::string> want = {"/Grid/Bathymetry", "/Grid/ConnectionX", "/Grid/ConnectionY",
                                     "/Grid/WaterPoints3D"};
    const std::vector<std::pair<std::string, std::string>> list = {
        {"X Pos", "X Position"}, {"Y Pos", "Y Position"}, {"Z Pos", "Z Position"}, {"Volume", "Volume"},
        {"Origin ID", "Origin ID"}};
    for (const char* n : {"_00001", "_00002"}) {
        for (const char* s : {"/Grid/VerticalZ/Vertical", "/Grid/OpenPoints/OpenPoints", "/Time/Time",
                              "/Results/Group_1/Data_3D/fecal coliforms/fecal coliforms"})
            want.push_back(s + std::string(n));
        for (const char* path : {"/Results/outfall", "/Results/plume", "/Results/lone", "/Results/Group_1/Data_1D"}) {
            for (const auto& [group, set] : list) want.push_back(std::string(path) + "/" + group + "/" + set + n);
            if (std::string(path) != "/Results/lone")
                want.push_back(std::string(path) + "/fecal coliforms/fecal coliforms" + n);
        }
    }
    std::sort(want.begin(), want.end());
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(sets, want);

    // Read back: the time of instant 1, the vertical grid from KLB - 1, the
    // outfall's particles and the extremes each data set carries.
    int h5 = 0;
    int create = 0, readWrite = 0;
    ModuleHDF5::GetHDF5FileAccess(&create, &readWrite);
    ModuleHDF5::ConstructHDF5(h5, hdf5, readWrite, &stat);
    ASSERT_EQ(stat, 0);
    Array1D<float> time(1, 6);
    ModuleHDF5::HDF5SetLimits(h5, 1, 6, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &stat);
    ModuleHDF5::HDF5ReadDataR4(h5, "/Time", "Time", time, {}, {}, 1, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_EQ(std::vector<float>(time.begin(), time.end()), (std::vector<float>{2026, 6, 1, 0, 1, 0}));
    Array3D<float> vertical(Bounds<3>{{w.ILB, w.JLB, w.KLB - 1}, {w.IUB, w.JUB, w.KUB}}, 0.0f);
    ModuleHDF5::HDF5SetLimits(h5, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB - 1, w.KUB, &stat);
    ModuleHDF5::HDF5ReadDataR4(h5, "/Grid/VerticalZ", "Vertical", {}, {}, vertical, 2, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_FLOAT_EQ(vertical(1, 1, w.KLB - 1), 20.0f);  // the bottom of a 20 m column
    EXPECT_FLOAT_EQ(vertical(1, 1, w.KUB), 0.0f);
    Array1D<float> positions(1, 2);
    ModuleHDF5::HDF5SetLimits(h5, 1, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &stat);
    ModuleHDF5::HDF5ReadDataR4(h5, "/Results/outfall/X Pos", "X Position", positions, {}, {}, 2, &stat);
    EXPECT_EQ(std::vector<float>(positions.begin(), positions.end()), x);
    ModuleHDF5::HDF5ReadDataR4(h5, "/Results/outfall/Origin ID", "Origin ID", positions, {}, {}, 1, &stat);
    EXPECT_EQ(std::vector<float>(positions.begin(), positions.end()), (std::vector<float>{1, 1}));
    Array1D<float> group(1, 3);
    ModuleHDF5::HDF5SetLimits(h5, 1, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &stat);
    ModuleHDF5::HDF5ReadDataR4(h5, "/Results/Group_1/Data_1D/Origin ID", "Origin ID", group, {}, {}, 1, &stat);
    EXPECT_EQ(std::vector<float>(group.begin(), group.end()), (std::vector<float>{1, 1, 2}));
    ModuleHDF5::KillHDF5(h5, &stat);

    const std::string header = CommandOutput("h5dump -A '" + hdf5 + "' 2>&1");
    for (const char* text : {"DATASET \"Time_00001\"", "YYYY/MM/DD HH:MM:SS", "\"Minimum\"", "\"Maximum\"",
                             "FC/100ml"})
        EXPECT_NE(header.find(text), std::string::npos) << text;
    const std::string time1 = CommandOutput("h5dump -H -d /Time/Time_00001 '" + hdf5 + "' 2>&1");
    EXPECT_NE(time1.find("( 6 )"), std::string::npos) << time1;
    const std::string vertical1 = CommandOutput("h5dump -H -d /Grid/VerticalZ/Vertical_00001 '" + hdf5 + "' 2>&1");
    const int ni = w.IUB - w.ILB + 1, nj = w.JUB - w.JLB + 1, nk = w.KUB - w.KLB + 2;
    EXPECT_NE(vertical1.find("( " + std::to_string(nk) + ", " + std::to_string(nj) + ", " + std::to_string(ni) + " )"),
              std::string::npos)
        << vertical1;

    // HDF4: the origin groups hold a group per quantity, one data set per
    // instant in each; "InvZPos" is the greatest depth less the particle's.
    hdf4::File file(hdf4);
    const auto members = [&](const hdf4::Group& g) {
        std::map<std::string, std::vector<std::string>> m;
        for (const auto& [tag, ref] : g.Members) {
            if (tag != DFTAG_VG) continue;
            const hdf4::Group child = file.GroupByRef(ref);
            for (const hdf4::DataSet& d : file.DataSetsOf(child)) m[child.Name].push_back(d.Name);
        }
        return m;
    };
    const auto outfall = file.FindGroup("outfall");
    ASSERT_TRUE(outfall);
    const auto quantities = members(*outfall);
    std::vector<std::string> names;
    for (const auto& [name, inside] : quantities) {
        names.push_back(name);
        EXPECT_EQ(inside, (std::vector<std::string>{name + "_1", name + "_2"})) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"InvZPos", "OriginID", "Volume", "XPos", "YPos", "ZPos",
                                               "fecal coliforms"}));
    for (const auto& [tag, ref] : outfall->Members) {
        if (tag != DFTAG_VG || file.GroupByRef(ref).Name != "InvZPos") continue;
        const std::vector<hdf4::DataSet> inv = file.DataSetsOf(file.GroupByRef(ref));
        ASSERT_EQ(inv.size(), 2u);
        EXPECT_EQ(inv[0].Values, (std::vector<float>{20.0f - z[0], 20.0f - z[1]}));
        EXPECT_EQ(inv[0].Text("units"), "m");
    }
    // Group 1: its particle list in "Data_1D", its concentration in "Data_3D".
    const auto group1 = file.FindGroup("Group_1");
    ASSERT_TRUE(group1);
    std::map<std::string, std::map<std::string, std::vector<std::string>>> inGroup;
    for (const auto& [tag, ref] : group1->Members)
        if (tag == DFTAG_VG) inGroup[file.GroupByRef(ref).Name] = members(file.GroupByRef(ref));
    EXPECT_EQ(inGroup["Data_1D"]["XPos"], (std::vector<std::string>{"XPos_1", "XPos_2"}));
    EXPECT_EQ(inGroup["Data_1D"].size(), 7u);
    EXPECT_EQ(inGroup["Data_3D"]["fecal coliforms_3D"],
              (std::vector<std::string>{"fecal coliforms_3D_1", "fecal coliforms_3D_2"}));
    EXPECT_TRUE(inGroup["Data_2D"].empty());
    // Group 1000 has a single particle: no list.
    const auto group1000 = file.FindGroup("Group_1000");
    ASSERT_TRUE(group1000);
    for (const auto& [tag, ref] : group1000->Members)
        if (tag == DFTAG_VG) { EXPECT_TRUE(members(file.GroupByRef(ref)).empty()) << file.GroupByRef(ref).Name; }

    const std::string dump = CommandOutput("hdp dumpsds -h '" + hdf4 + "' 2>&1");
    for (const char* set : {"Instante_1", "Instante_2", "XPos_2", "InvZPos_1", "fecal coliforms_3D_2"})
        EXPECT_NE(dump.find(std::string("Variable Name = ") + set + "\n"), std::string::npos) << set;
    EXPECT_EQ(dump.find("Instante_3"), std::string::npos);
}

}  // namespace
}  // namespace tidra::test

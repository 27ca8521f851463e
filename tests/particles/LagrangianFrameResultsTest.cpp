// The HDF5 result file of the particle module over the real grid and map:
// its group tree and grid data sets, read back by h5dump.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "ParticleWorld.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"

#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tidra::test {
namespace {

class ModuleLagrangianResultFiles : public TempDirTest {
protected:
    void TearDown() override {
        while (Me.FirstOrigin) LG::DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
        W.Release();
        TempDirTest::TearDown();
    }
    LG::Origin& AddOrigin(const std::string& name, int group, std::vector<std::string> properties) {
        LG::Origin* o = nullptr;
        LG::AllocateNewOrigin(o);
        o->Name = name;
        o->GroupID = group;
        LG::OriginProperty** tail = &o->FirstProperty;
        for (const std::string& p : properties) {
            LG::AllocateNewProperty(*tail);
            (*tail)->Name = p;
            tail = &(*tail)->Next;
            ++o->nProperties;
        }
        LG::Origin** at = &Me.FirstOrigin;
        while (*at) at = &(*at)->Next;
        *at = o;
        ++Me.nOrigins;
        return *o;
    }
    void Prepare(std::vector<int> groups) {
        W.Build();
        Me.ObjBathymetry = W.Bathymetry;
        Me.ObjHorizontalGrid = W.Grid;
        Me.ObjMap = W.Map;
        Me.WorkSize = W.Geometry->WorkSize;
        Me.Size = W.Geometry->Size;
        Me.Files.TransientHDF = "particles.hdf";
        Me.nGroups = static_cast<int>(groups.size());
        Me.GroupIDs.Allocate(Bounds<1>{{1}, {Me.nGroups}});
        for (int g = 1; g <= Me.nGroups; ++g) Me.GroupIDs(g) = groups[static_cast<std::size_t>(g - 1)];
    }
    ParticleWorld W;
    LG::LagrangianObject Me;
};

TEST_F(ModuleLagrangianResultFiles, HDF5GroupTreeAndGrid) {
    Prepare({1, 1000});
    AddOrigin("outfall", 1, {"salinity", "fecal coliforms"});
    AddOrigin("spill", 1000, {});
    Me.State.Monitor = true;
    LG::ConstructHDF5Output(Me);
    ASSERT_GT(Me.ObjHDF5, 0);
    int stat = -1;
    ModuleHDF5::KillHDF5(Me.ObjHDF5, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_EQ(W.Bathymetry->Header.Readers, 0);
    EXPECT_EQ(W.Map->Header.Readers, 0);
    EXPECT_EQ(W.Grid->Header.Readers, 0);

    const std::string tree = CommandOutput("h5dump -n particles.hdf5 2>&1");
    std::vector<std::string> groups, sets;
    for (const std::string& line : SplitLines(tree)) {
        const std::string t = Trim(line);
        if (t.rfind("group ", 0) == 0) groups.push_back(Trim(t.substr(6)));
        if (t.rfind("dataset ", 0) == 0) sets.push_back(Trim(t.substr(8)));
    }
    const std::vector<std::string> list = {"X Pos", "Y Pos", "Z Pos", "Origin ID", "Volume", "Beach Prop."};
    std::vector<std::string> expected = {"/", "/Grid", "/Grid/OpenPoints", "/Grid/VerticalZ", "/Results"};
    auto particleList = [&](const std::string& path, std::vector<std::string> properties) {
        std::vector<std::string> all = list;
        all.insert(all.end(), properties.begin(), properties.end());
        std::vector<std::string> out{path};
        for (const std::string& g : all) out.push_back(path + "/" + g);
        return out;
    };
    std::vector<std::string> want;
    for (auto v : {particleList("/Results/Group_1/Data_1D", {"salinity", "fecal coliforms"}),
                   particleList("/Results/Group_1/Data_3D", {"salinity", "fecal coliforms"}),
                   particleList("/Results/Group_1000/Data_1D", {}), particleList("/Results/Group_1000/Data_3D", {}),
                   particleList("/Results/outfall", {"salinity", "fecal coliforms"}),
                   particleList("/Results/spill", {})})
        want.insert(want.end(), v.begin(), v.end());
    for (const char* g : {"/Results/Group_1", "/Results/Group_1/Data_2D", "/Results/Group_1/Data_2D/Thickness_2D",
                          "/Results/Group_1000", "/Results/Group_1000/Data_2D",
                          "/Results/Group_1000/Data_2D/Thickness_2D", "/Results/Monitor",
                          "/Results/outfall/InstVolume", "/Results/outfall/IntgVolume", "/Results/spill/InstVolume",
                          "/Results/spill/IntgVolume", "/Time"})
        want.emplace_back(g);
    want.insert(want.end(), expected.begin(), expected.end());
    std::sort(want.begin(), want.end());
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, want) << tree;
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(sets, (std::vector<std::string>{"/Grid/Bathymetry", "/Grid/ConnectionX", "/Grid/ConnectionY",
                                              "/Grid/WaterPoints3D"}));

    // The grid data sets over WorkSize, the connections one line further.
    const Size3D& w = Me.WorkSize;
    const std::string header = CommandOutput("h5dump -H particles.hdf5 2>&1");
    auto extent = [](std::vector<int> e) {
        std::string s = "( ";
        for (std::size_t n = 0; n < e.size(); ++n) s += (n ? ", " : "") + std::to_string(e[n]);
        return s + " )";
    };
    const int ni = w.IUB - w.ILB + 1, nj = w.JUB - w.JLB + 1, nk = w.KUB - w.KLB + 1;
    for (const auto& [name, dims] : std::vector<std::pair<std::string, std::string>>{
             {"Bathymetry", extent({nj, ni})}, {"WaterPoints3D", extent({nk, nj, ni})},
             {"ConnectionX", extent({nj + 1, ni + 1})}}) {
        const std::size_t at = header.find("DATASET \"" + name + "\"");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_NE(header.find(dims, at), std::string::npos) << name << dims << header;
    }
    for (const char* attribute : {"\"Units\"", "\"Minimum\"", "\"Maximum\""})
        EXPECT_NE(header.find(attribute), std::string::npos) << attribute;
}

TEST_F(ModuleLagrangianResultFiles, HDF4GroupsOfOriginsAndGroups) {
    struct Case {
        std::vector<std::string> Origins;  // one group each, identifiers 1, 7, 12, 1000
        bool Monitor;
        std::vector<std::string> Names;  // the V group names in the file, sorted
    };
    const Case cases[] = {
        {{"outfall"}, false, {"Data_2D", "Data_3D", "Grid", "Group_1", "outfall"}},
        {{"a", "b", "c", "d"},
         true,
         {"Data_1D", "Data_1D", "Data_1D", "Data_1D", "Data_2D", "Data_2D", "Data_2D", "Data_2D", "Data_3D", "Data_3D",
          "Data_3D", "Data_3D", "Grid", "Group_1", "Group_1000", "Group_12", "Group_7", "MonitorBoxes", "a", "b", "c",
          "d"}},
    };
    const int ids[] = {1, 7, 12, 1000};
    for (const Case& c : cases) {
        std::vector<int> groups(ids, ids + c.Origins.size());
        Prepare(groups);
        for (std::size_t n = 0; n < c.Origins.size(); ++n) AddOrigin(c.Origins[n], ids[n], {});
        Me.State.Monitor = c.Monitor;
        int stat = -1;
        ModuleBathymetry::GetBathymetry(W.Bathymetry, Me.ExternalVar.Bathymetry, &stat);
        LG::ConstructHDF4Output(Me);
        ModuleBathymetry::UngetBathymetry2D(W.Bathymetry, Me.ExternalVar.Bathymetry, &stat);
        EXPECT_EQ(W.Bathymetry->Header.Readers, 0);
        ModuleHDFOutput::HDFCloseFile(Me.ObjHDF4, &stat);
        ASSERT_EQ(stat, 0);
        const std::string dump = CommandOutput("hdp dumpvg particles.hdf 2>&1");
        // The name line that follows each "Vgroup:n" header and its tag line.
        std::vector<std::string> names;
        int header = -1;
        for (const std::string& line : SplitLines(dump)) {
            const std::string t = Trim(line);
            if (t.rfind("Vgroup:", 0) == 0) header = 3;
            if (--header != 0 || t.rfind("name = ", 0) != 0) continue;
            std::string name = t.substr(7);
            name = Trim(name.substr(0, name.find(';')));
            // The writer's own V groups of the grid's data sets are left out.
            const bool ours = name == "Grid" || name.rfind("Data_", 0) == 0 || name.rfind("Group_", 0) == 0 ||
                              name == "MonitorBoxes" ||
                              std::find(c.Origins.begin(), c.Origins.end(), name) != c.Origins.end();
            if (ours) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.Names) << dump;
        while (Me.FirstOrigin) LG::DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
        W.Release();
        W = ParticleWorld{};
        Me = LG::LagrangianObject{};
        std::remove("particles.hdf");
    }
}

// The monitoring fields of an instant, one data set each in both files.
TEST_F(ModuleLagrangianResultFiles, MonitoringFieldsOfAnInstant) {
    Prepare({1});
    LG::Origin& o = AddOrigin("outfall", 1, {});
    o.ID = 1;
    Me.State.Monitor = true;
    Me.NextOutput = 1;
    ModuleBoxDif::BoxDifObject box;
    box.Header.Users = 1;
    box.Boxes3D.Allocate(BoundsOf(Me.Size), 0);
    box.Boxes3D(2, 2, 1) = 1;
    Me.ObjMonitorBox = &box;
    LG::MonitorArrays& m = Me.Monitor;
    m.nBoxes = 1;
    m.InstBoxVolume.Allocate(Bounds<1>{{1}, {1}}, 100.0);
    m.IntgBoxVolume.Allocate(Bounds<1>{{1}, {1}}, 200.0);
    m.InstVolumeByOrigin.Allocate(Bounds<2>{{1, 1}, {1, 1}}, 50.0);
    m.IntgVolumeByOrigin.Allocate(Bounds<2>{{1, 1}, {1, 1}}, 50.0);
    m.NumberOfCellsPerBox.Allocate(Bounds<1>{{1}, {1}}, 0);
    m.CellsFromOrigin.Allocate(Bounds<2>{{1, 1}, {1, 1}}, 0);
    Me.ExternalVar.OpenPoints3D = W.Map->WaterPoints3D;
    int stat = -1;
    ModuleBathymetry::GetBathymetry(W.Bathymetry, Me.ExternalVar.Bathymetry, &stat);
    LG::ConstructHDF4Output(Me);
    ModuleBathymetry::UngetBathymetry2D(W.Bathymetry, Me.ExternalVar.Bathymetry, &stat);
    LG::ConstructHDF5Output(Me);
    LG::WriteMonitorOutput(Me);
    EXPECT_EQ(box.Header.Readers, 0);
    ModuleHDFOutput::HDFCloseFile(Me.ObjHDF4, &stat);
    ModuleHDF5::KillHDF5(Me.ObjHDF5, &stat);
    const std::string tree = CommandOutput("h5dump -n particles.hdf5 2>&1");
    for (const char* set : {"/Results/outfall/InstVolume/InstVolumeContribution_00001",
                            "/Results/outfall/IntgVolume/IntgVolumeContribution_00001",
                            "/Results/Monitor/VolumeContributedByOrigin_00001"})
        EXPECT_NE(tree.find(std::string("dataset    ") + set), std::string::npos) << set << tree;
    // Box 1 (one open cell): half of it from the origin now, a quarter summed.
    const std::string values =
        CommandOutput("h5dump -d /Results/outfall/IntgVolume/IntgVolumeContribution_00001 particles.hdf5 2>&1");
    EXPECT_NE(values.find("25"), std::string::npos) << values;
    const std::string dump = CommandOutput("hdp dumpvg particles.hdf 2>&1");
    for (const char* name : {"name = InstVolumeContribution;", "name = IntgVolumeContribution;",
                             "name = VolumeContributedByOrigin;"})
        EXPECT_NE(dump.find(name), std::string::npos) << name;
    EXPECT_NE(CommandOutput("hdp dumpsds -h particles.hdf 2>&1").find("InstVolumeContribution_1"), std::string::npos);
}

}  // namespace
}  // namespace tidra::test

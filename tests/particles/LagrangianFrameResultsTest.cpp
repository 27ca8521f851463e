// The HDF5 result file of the particle module over the real grid and map:
// its group tree and grid data sets, read back by h5dump.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "ParticleWorld.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"

#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputTestReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// Works on a LagrangianObject filled by hand, without constructing the whole module. A test calls
// Prepare, adds origins, makes the files, adds particles, calls the output routine, closes the
// files and then reads them back. Particles come after their origin's properties, and the reading
// comes after the close.
class ModuleLagrangianResultFiles : public TempDirTest {
protected:
    // The origins go before the world they were used with, and the temporary directory goes last.
    // The loop passes the list head both as the list and as the origin to delete, so it ends when
    // DeleteOrigin has moved the head to null.
    void TearDown() override {
        while (Me.FirstOrigin) LG::DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
        W.Release();
        TempDirTest::TearDown();
    }
    // Appends at the end of the list, so origins stand in the order of the calls, which the
    // expected group lists rely on. ID is not set here; tests that write particles or monitoring
    // fields set it themselves. The reference holds until the origin is deleted.
    LG::Origin& AddOrigin(const std::string& name, int group, std::vector<std::string> properties) {
        LG::Origin* o = nullptr;
        LG::AllocateNewOrigin(o);
        o->Name = name;
        o->GroupID = group;
        // Points at the link to fill next, so the first property needs no special case. With
        // {"age", "larvae"}, "age" goes into FirstProperty and "larvae" into its Next, which makes
        // them Concentration(1) and Concentration(2) of a particle.
        LG::OriginProperty** tail = &o->FirstProperty;
        for (const std::string& p : properties) {
            LG::AllocateNewProperty(*tail);
            (*tail)->Name = p;
            (*tail)->Units = "u";
            tail = &(*tail)->Next;
            // AddParticle sizes a particle's property arrays from this count, so it has to be
            // complete before the first particle is added.
            ++o->nProperties;
        }
        LG::Origin** at = &Me.FirstOrigin;
        while (*at) at = &(*at)->Next;
        *at = o;
        // Kept in step with the list: several tests take the new count as the origin's ID, and the
        // deleting loops hand it to DeleteOrigin.
        ++Me.nOrigins;
        return *o;
    }
    // Builds the world and lends its handles and sizes to Me. It leaves the origin list and count
    // alone, so a test that calls it again in a loop starts from a fresh Me.
    void Prepare(std::vector<int> groups) {
        W.Build();
        Me.ObjBathymetry = W.Bathymetry;
        Me.ObjHorizontalGrid = W.Grid;
        Me.ObjMap = W.Map;
        Me.WorkSize = W.Geometry->WorkSize;
        Me.Size = W.Geometry->Size;
        // The HDF5 file takes this name with a "5" added, which is why the readers below open
        // particles.hdf5.
        Me.Files.TransientHDF = "particles.hdf";
        Me.nGroups = static_cast<int>(groups.size());
        Me.GroupIDs.Allocate(Bounds<1>{{1}, {Me.nGroups}});
        // GroupIDs counts from 1 and the vector from 0: {1, 1000} gives GroupIDs(1) = 1 and
        // GroupIDs(2) = 1000.
        for (int g = 1; g <= Me.nGroups; ++g) Me.GroupIDs(g) = groups[static_cast<std::size_t>(g - 1)];
    }
    // Both files made, an instant due at the start, the views an instant
    // reads taken from the world.
    void OpenBoth() {
        int stat = -1;
        // Comes before ConstructHDF4Output, which works from this view of the depths;
        // ConstructHDF5Output is also called without it in the group tree test. The read stays
        // held until CloseBoth gives it back.
        ModuleBathymetry::GetBathymetry(W.Bathymetry, Me.ExternalVar.Bathymetry, &stat);
        LG::ConstructHDF4Output(Me);
        LG::ConstructHDF5Output(Me);
        Me.ExternalVar.SZZ = W.Geometry->SZZ;
        // Open points are taken from the water points, so every water cell counts as open in the
        // output.
        Me.ExternalVar.OpenPoints3D = W.Map->WaterPoints3D;
        Me.ExternalVar.WaterPoints3D = W.Map->WaterPoints3D;
        Me.GridType = 1;
        Me.OutputON = true;
        Me.NextOutput = 1;
        // Both instants start as W.Begin and the second is then moved an hour on. With Now at
        // W.Begin, instant 1 is due and instant 2 is not; tests that need other dates overwrite
        // these after OpenBoth.
        Me.OutputTimes.Allocate(Bounds<1>{{1}, {2}}, W.Begin);
        Me.OutputTimes(2) = ModuleTime::TimePlusSeconds(W.Begin, 3600.0f);
        Me.Now = W.Begin;
    }
    // Gives back the bathymetry read taken in OpenBoth and closes both files, which has to happen
    // before h5dump, hdp or Read1D looks at them. ASSERT_EQ needs a function returning void.
    void CloseBoth() {
        int stat = -1;
        ModuleBathymetry::UngetBathymetry2D(W.Bathymetry, Me.ExternalVar.Bathymetry, &stat);
        ModuleHDFOutput::HDFCloseFile(Me.ObjHDF4, &stat);
        ASSERT_EQ(stat, 0);
        ModuleHDF5::KillHDF5(Me.ObjHDF5, &stat);
        ASSERT_EQ(stat, 0);
    }
    // Puts the particle in cell (1, 1, 1) with coordinates derived from x: x = 3 gives X = 3, Y =
    // 6, Z = 1. Concentrations are left to the caller, who sets them through the returned
    // reference after the particle is already in the list.
    LG::Particle& AddParticle(LG::Origin& o, float x, bool beached = false) {
        LG::Particle* p = nullptr;
        LG::AllocateNewParticle(p, o.nProperties, o.NextParticID);
        p->Position.I = p->Position.J = p->Position.K = 1;
        p->Position.X = x;
        p->Position.Y = 2.0f * x;
        p->Position.Z = 1.0f;
        p->Volume = 10.0f;
        p->Beached = beached;
        LG::InsertParticleToList(o, p, true);
        return *p;
    }
    // The values of a 1-D data set of the HDF5 file, through the module's reader.
    static std::vector<float> Read1D(const std::string& group, const std::string& name, int n) {
        // Opens the closed file anew for each call. The 1 passed to the read is the instant, so "X
        // Position" is looked up as X Position_00001. The limits 1 to n have to match the bounds
        // of the array, and the result has n values.
        int h5 = 0, create = 0, readWrite = 0, stat = -1;
        ModuleHDF5::GetHDF5FileAccess(&create, &readWrite);
        ModuleHDF5::ConstructHDF5(h5, "particles.hdf5", readWrite, &stat);
        Array1D<float> values(1, n);
        ModuleHDF5::HDF5SetLimits(h5, 1, n, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &stat);
        ModuleHDF5::HDF5ReadDataR4(h5, group, name, values, {}, {}, 1, &stat);
        ModuleHDF5::KillHDF5(h5, &stat);
        return {values.begin(), values.end()};
    }
    // Paths of the data sets under /Results/, leaving out those of the grid and the time. A line
    // such as "dataset    /Results/full/..." loses its first 8 characters and then the padding.
    // Sorting makes comparisons independent of the order h5dump lists them in.
    static std::vector<std::string> DataSets() {
        std::vector<std::string> sets;
        for (const std::string& line : SplitLines(CommandOutput("h5dump -n particles.hdf5 2>&1"))) {
            const std::string t = Trim(line);
            if (t.rfind("dataset ", 0) == 0 && t.find("/Results/") != std::string::npos)
                sets.push_back(Trim(t.substr(8)));
        }
        std::sort(sets.begin(), sets.end());
        return sets;
    }
    ParticleWorld W;
    LG::LagrangianObject Me;
};

// Checks the file as construction leaves it, before any instant: groups for everything that may be
// written later, but data sets for the fixed grid alone.
TEST_F(ModuleLagrangianResultFiles, HDF5GroupTreeAndGrid) {
    Prepare({1, 1000});
    AddOrigin("outfall", 1, {"salinity", "fecal coliforms"});
    AddOrigin("spill", 1000, {});
    // With monitoring on, the expected tree has /Results/Monitor and, under each origin,
    // InstVolume and IntgVolume.
    Me.State.Monitor = true;
    LG::ConstructHDF5Output(Me);
    ASSERT_GT(Me.ObjHDF5, 0);
    int stat = -1;
    ModuleHDF5::KillHDF5(Me.ObjHDF5, &stat);
    ASSERT_EQ(stat, 0);
    // ConstructHDF5Output fetches its own grid data; zero readers show that it has given back each
    // view it took.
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
    // "Beach Prop." is expected in each particle list although this test turns on neither oil nor
    // beaching: the group is made in advance, and the data set in it depends on the state at
    // output.
    const std::vector<std::string> list = {"X Pos", "Y Pos", "Z Pos", "Origin ID", "Volume", "Beach Prop."};
    std::vector<std::string> expected = {"/", "/Grid", "/Grid/OpenPoints", "/Grid/VerticalZ", "/Results"};
    // Gives the path itself and one child per quantity and property. "/Results/spill" without
    // properties makes 1 + 6 = 7 paths, "/Results/outfall" with two makes 9. A group's lists carry
    // the properties of its origins, so Group_1000 has none.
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
    // Writes extents the way h5dump prints them: {3, 4} becomes "( 3, 4 )".
    auto extent = [](std::vector<int> e) {
        std::string s = "( ";
        for (std::size_t n = 0; n < e.size(); ++n) s += (n ? ", " : "") + std::to_string(e[n]);
        return s + " )";
    };
    const int ni = w.IUB - w.ILB + 1, nj = w.JUB - w.JLB + 1, nk = w.KUB - w.KLB + 1;
    for (const auto& [name, dims] : std::vector<std::pair<std::string, std::string>>{
             {"Bathymetry", extent({nj, ni})}, {"WaterPoints3D", extent({nk, nj, ni})},
             {"ConnectionX", extent({nj + 1, ni + 1})}}) {
        // The search for the extents starts at the data set's own header, so a match from an
        // earlier data set does not count.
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
    // A lone origin in a lone group gets no Data_1D, since its list would repeat the origin's own;
    // four groups have one each, even with a single origin apiece. MonitorBoxes appears with
    // monitoring on. The names are in string order, so Group_1000 comes before Group_12.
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
        // Takes as many identifiers as there are origins: the first case uses group 1, the second
        // all four.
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
        // Counts down to the name line. A "Vgroup:" line sets 3 and leaves 2, the tag line leaves
        // 1, and the next line reaches 0 and is read. After that the count is negative and nothing
        // matches until the next header, so names listed for a group's members are not taken for
        // groups.
        int header = -1;
        for (const std::string& line : SplitLines(dump)) {
            const std::string t = Trim(line);
            if (t.rfind("Vgroup:", 0) == 0) header = 3;
            if (--header != 0 || t.rfind("name = ", 0) != 0) continue;
            std::string name = t.substr(7);
            // Cuts at the first semicolon, so "Grid; class = ..." leaves "Grid".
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
        // The next case needs an empty world, object and file: Prepare sets only some of the
        // fields, and old groups in particles.hdf would be listed again.
        W = ParticleWorld{};
        Me = LG::LagrangianObject{};
        std::remove("particles.hdf");
    }
}

// The monitoring fields of an instant, one data set each in both files.
TEST_F(ModuleLagrangianResultFiles, MonitoringFieldsOfAnInstant) {
    Prepare({1});
    LG::Origin& o = AddOrigin("outfall", 1, {});
    // Matches the origin bounds 1 to 1 of the monitoring arrays below.
    o.ID = 1;
    Me.State.Monitor = true;
    Me.NextOutput = 1;
    // A box set made on the spot, with cell (2, 2, 1) in box 1 and the rest in none. It lives on
    // the stack, so it has to outlast WriteMonitorOutput.
    ModuleBoxDif::BoxDifObject box;
    box.Header.Users = 1;
    box.Boxes3D.Allocate(BoundsOf(Me.Size), 0);
    box.Boxes3D(2, 2, 1) = 1;
    Me.ObjMonitorBox = &box;
    LG::MonitorArrays& m = Me.Monitor;
    m.nBoxes = 1;
    // The origin holds 50 of the 100 now in the box and 50 of the 200 summed, which gives
    // contributions of 50 and 25 per cent.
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
    // The box map read for the output has been given back.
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
    // The HDF4 name ends in the plain instant number, the HDF5 name in five digits.
    EXPECT_NE(CommandOutput("hdp dumpsds -h particles.hdf 2>&1").find("InstVolumeContribution_1"), std::string::npos);
}

// The instant's date in the HDF4 record is cut to whole numbers, the HDF5
// time keeps the fraction; an origin without particles writes nothing; a
// call before the next instant writes nothing either.
TEST_F(ModuleLagrangianResultFiles, InstantDateAndEmptyOrigins) {
    Prepare({1});
    LG::Origin& full = AddOrigin("full", 1, {"salinity"});
    full.ID = 1;
    AddOrigin("empty", 1, {"salinity"}).ID = 2;
    AddParticle(full, 3.0f).Concentration(1) = 35.0f;
    OpenBoth();
    Me.Now = Date(2026, 6, 1, 12, 30, 59.9f);
    // Moved because OpenBoth puts instant 2 one hour after the start, which 12:30:59.9 has already
    // passed; at 13:00 it is still ahead, so the second call has nothing to write.
    Me.OutputTimes(2) = Date(2026, 6, 1, 13);
    LG::ParticleOutput(Me);
    EXPECT_EQ(Me.NextOutput, 2);
    LG::ParticleOutput(Me);  // before the next instant
    EXPECT_EQ(Me.NextOutput, 2);
    CloseBoth();

    const std::vector<float> time = Read1D("/Time", "Time", 6);
    ASSERT_EQ(time.size(), 6u);
    EXPECT_FLOAT_EQ(time[5], 59.9f);
    EXPECT_EQ(std::vector<float>(time.begin(), time.begin() + 5), (std::vector<float>{2026, 6, 1, 12, 30}));
    // Nothing appears for "empty", nor for Group_1: the group has two origins but a single
    // particle, and a list of one is not written.
    EXPECT_EQ(DataSets(), (std::vector<std::string>{
                              "/Results/full/Origin ID/Origin ID_00001", "/Results/full/Volume/Volume_00001",
                              "/Results/full/X Pos/X Position_00001", "/Results/full/Y Pos/Y Position_00001",
                              "/Results/full/Z Pos/Z Position_00001", "/Results/full/salinity/salinity_00001"}));
    hdf4::File file("particles.hdf");
    bool found = false;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        if (d.Name != "Instante_1") continue;
        found = true;
        EXPECT_EQ(d.Values, (std::vector<float>{2026, 6, 1, 12, 30, 59}));
    }
    // Without this a missing record would pass unnoticed, as the loop would compare nothing.
    EXPECT_TRUE(found);
}

// Oil origins: the beach state of an origin's list only while beaching is
// on; a group's list has it whenever particles carry oil (2 for a beached
// particle of an oil origin while beaching is on, 1 for every other); one
// thickness per group with oil particles, the sum of its origins' fields.
TEST_F(ModuleLagrangianResultFiles, BeachStateAndThickness) {
    for (bool beaching : {true, false}) {
        SCOPED_TRACE(beaching);
        Prepare({1, 7});
        Me.State.Oil = true;
        Me.State.AssociateBeachProb = beaching;
        const Bounds<2> plane{{Me.Size.ILB, Me.Size.JLB}, {Me.Size.IUB, Me.Size.JUB}};
        // (thickness at (1, 1), at (2, 2), floating volume, oil volume)
        auto oil = [&](const std::string& name, float at11, float at22, float total, float oilTotal) -> LG::Origin& {
            // Makes an oil origin in group 1, numbered by its place in the list. The return type
            // is spelled out so that the caller gets the origin itself and not a copy.
            LG::Origin& o = AddOrigin(name, 1, {});
            o.ID = Me.nOrigins;
            o.State.Oil = true;
            o.Oil.GridThickness.Allocate(plane, 0.0f);
            o.Oil.GridThickness(1, 1) = at11;
            o.Oil.GridThickness(2, 2) = at22;
            o.Oil.VolumeTotal = total;
            o.Oil.VolumeOilTotal = oilTotal;
            return o;
        };
        LG::Origin& spill = oil("spill", 0.002f, 0.0f, 10.0f, 5.0f);
        AddParticle(spill, 1.0f, true);
        AddParticle(spill, 2.0f);
        AddParticle(oil("sheen", 0.001f, 0.0f, 4.0f, 4.0f), 3.0f);
        AddParticle(oil("afloat", 0.004f, 0.004f, 0.0f, 0.0f), 4.0f);  // no floating volume: adds nothing
        oil("gone", 0.004f, 0.004f, 4.0f, 4.0f);                          // no particle: adds nothing
        LG::Origin& outfall = AddOrigin("outfall", 7, {});
        outfall.ID = Me.nOrigins;
        // Beached, but not oil: both particles count as 1 in their group's list.
        AddParticle(outfall, 5.0f, true);
        AddParticle(outfall, 6.0f, true);
        OpenBoth();
        LG::ParticleOutput(Me);
        CloseBoth();

        const std::vector<std::string> sets = DataSets();
        auto has = [&](const std::string& set) { return std::find(sets.begin(), sets.end(), set) != sets.end(); };
        EXPECT_EQ(has("/Results/spill/Beach Prop./Beach State_00001"), beaching);
        EXPECT_FALSE(has("/Results/outfall/Beach Prop./Beach State_00001"));
        if (beaching) { EXPECT_EQ(Read1D("/Results/spill/Beach Prop.", "Beach State", 2), (std::vector<float>{2, 1})); }
        // The four are spill's two, then sheen's and afloat's, in list order; "gone" has no
        // particle to add.
        EXPECT_EQ(Read1D("/Results/Group_1/Data_1D/Beach Prop.", "Beach State", 4),
                  (beaching ? std::vector<float>{2, 1, 1, 1} : std::vector<float>{1, 1, 1, 1}));
        EXPECT_EQ(Read1D("/Results/Group_7/Data_1D/Beach Prop.", "Beach State", 2), (std::vector<float>{1, 1}));
        EXPECT_FALSE(has("/Results/Group_7/Data_2D/Thickness_2D/Thickness_2D_00001"));
        // 0.002 m x 1000 x 5 / 10 + 0.001 m x 1000 x 4 / 4, in millimetres.
        int h5 = 0, create = 0, readWrite = 0, stat = -1;
        ModuleHDF5::GetHDF5FileAccess(&create, &readWrite);
        ModuleHDF5::ConstructHDF5(h5, "particles.hdf5", readWrite, &stat);
        const Size3D& w = Me.WorkSize;
        // Filled with -1 so that a zero read from the file can be told from a cell the read did
        // not touch.
        Array2D<float> thickness(Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, -1.0f);
        ModuleHDF5::HDF5SetLimits(h5, w.ILB, w.IUB, w.JLB, w.JUB, std::nullopt, std::nullopt, &stat);
        ModuleHDF5::HDF5ReadDataR4(h5, "/Results/Group_1/Data_2D/Thickness_2D", "Thickness_2D", {}, thickness, {}, 1,
                                   &stat);
        ModuleHDF5::KillHDF5(h5, &stat);
        // The two parts are 1 mm each. If "gone" counted, its 0.004 m would add 4 mm here and at
        // (2, 2).
        EXPECT_FLOAT_EQ(thickness(1, 1), 2.0f);
        EXPECT_EQ(thickness(2, 2), 0.0f);
        // In the HDF4 file too, once, in the group's "Data_2D".
        const std::string dump = CommandOutput("hdp dumpsds -h particles.hdf 2>&1");
        std::size_t count = 0;
        for (std::size_t at = dump.find("Variable Name = Thickness_2D_1\n"); at != std::string::npos;
             at = dump.find("Variable Name = Thickness_2D_1\n", at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << dump;
        // Holds in both rounds, because the group's list carries the state whether beaching is on
        // or not.
        EXPECT_EQ(dump.find("Variable Name = OilState_1\n") != std::string::npos, true);

        while (Me.FirstOrigin) LG::DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
        W.Release();
        W = ParticleWorld{};
        Me = LG::LagrangianObject{};
        std::remove("particles.hdf");
        std::remove("particles.hdf5");
    }
}

// Each case spoils one thing ParticleOutput relies on, expects the stop with its code, and
// restores it before the next, so a single cause is present at a time. CloseBoth also needs the
// handles back.
TEST_F(ModuleLagrangianResultFiles, FailuresStopWithTheirCodes) {
    Prepare({1});
    AddOrigin("outfall", 1, {}).ID = 1;
    OpenBoth();
    struct Case {
        std::function<void()> Break, Mend;
        const char* Code;
    };
    ModuleBathymetry::BathymetryHandle bathymetry = Me.ObjBathymetry;
    const int hdf5 = Me.ObjHDF5;
    const Case cases[] = {
        {[&] { Me.ObjBathymetry = nullptr; }, [&] { Me.ObjBathymetry = bathymetry; }, "ERR00"},
        {[&] { Me.ObjHDF4->Header.WriteLock = true; }, [&] { Me.ObjHDF4->Header.WriteLock = false; }, "ERR01"},
        {[&] { Me.ObjHDF5 = 0; }, [&] { Me.ObjHDF5 = hdf5; }, "ERR02"},
    };
    for (const Case& c : cases) {
        c.Break();
        EXPECT_STOP(LG::ParticleOutput(Me), std::string("ParticleOutput - ModuleLagrangian - ") + c.Code);
        c.Mend();
    }
    CloseBoth();
}

// Larvae per larva weight in an origin's list, as they are in a group's; two
// instants due at one call are written one a call.
TEST_F(ModuleLagrangianResultFiles, LarvaeAndInstantsDueTogether) {
    Prepare({1});
    // Two origins of one particle each, so that the group has two particles and its list is
    // written.
    for (const char* name : {"school", "shoal"}) {
        LG::Origin& o = AddOrigin(name, 1, {"age", "larvae"});
        o.ID = Me.nOrigins;
        LG::Particle& p = AddParticle(o, 1.0f);
        p.Concentration(1) = 11.0f;  // 10 long
        p.Concentration(2) = 500.0f;
    }
    OpenBoth();
    // Instants 1 and 2 lie at the start and one hour later. The first call writes one and moves
    // NextOutput to 2, the second moves it to 3, past the end of OutputTimes.
    Me.Now = Date(2026, 6, 1, 2);  // past both instants
    LG::ParticleOutput(Me);
    EXPECT_EQ(Me.NextOutput, 2);
    LG::ParticleOutput(Me);
    EXPECT_EQ(Me.NextOutput, 3);
    CloseBoth();
    // For length 10 this is exp(8.704 - 2.95), about 315, so 500 larvae come out as 500 / 315 /
    // 50, about 0.032, in the origin's list. The group's list keeps the plain 500.
    const float weight = std::exp(3.78f * std::log(10.0f) - 2.95f);
    const std::vector<float> origin = Read1D("/Results/school/larvae", "larvae", 1);
    ASSERT_EQ(origin.size(), 1u);
    EXPECT_FLOAT_EQ(origin[0], 500.0f / weight / 50.0f);
    EXPECT_EQ(Read1D("/Results/Group_1/Data_1D/larvae", "larvae", 2), (std::vector<float>{500.0f, 500.0f}));
    const std::vector<std::string> sets = DataSets();
    EXPECT_NE(std::find(sets.begin(), sets.end(), "/Results/school/larvae/larvae_00002"), sets.end());
    EXPECT_EQ(std::find(sets.begin(), sets.end(), "/Results/school/larvae/larvae_00003"), sets.end());
}

}  // namespace
}  // namespace tidra::test

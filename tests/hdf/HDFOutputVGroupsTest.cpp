// Creating and nesting V groups and handing out the file identifiers, judged
// by reading the file back through the library and hdp.
#include "hdf/HDFOutput.h"

#include "HDFOutputFileTest.h"
#include "HDFOutputTestReader.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

// Creates V groups through the object under test, nests them and asks for the file identifiers.
// The fixture opens the file; a test closes it before reading the groups back from disk with the
// test reader. Output variables start at -5 where the tests must see that a call left them alone.
// Status codes tell a locked object (8), an absent one (1) and an idle one (9) apart.
inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
namespace hdf4 = tidra::test::hdf4;

class ModuleHDFOutputVGroups : public tidra::test::HDFOutputFileTest {
protected:
    ModuleHDFOutputVGroups() : HDFOutputFileTest("Particles_1.hdf") {}
    // Reads from disk, so the object has to be closed first.
    std::vector<std::string> LoneNames() {
        hdf4::File file("Particles_1.hdf");
        std::vector<std::string> names;
        for (const auto& g : file.LoneGroups()) names.push_back(g.Name);
        return names;
    }
};

TEST_F(ModuleHDFOutputVGroups, CreateNestAndInsertGroups) {
    int stat = -1, group1 = 0, again = 0, parent = 0, child = 0, second = 0;
    // The blanks around the name are dropped: the file holds "Group_1".
    HDFCreateVG(obj, "  Group_1  ", group1, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    // An existing name is not reused; a second group with its own reference is made.
    HDFCreateVG(obj, "Group_1", again);
    EXPECT_NE(group1, again);
    HDFCreateVG(obj, "Origin", parent);
    // The last argument is the parent's reference; leaving it out makes a lone group.
    HDFCreateVG(obj, "Data_1D", child, parent);
    HDFCreateVG(obj, "Data_2D", second, parent);  // a parent with members takes one more
    int loose = 0;
    HDFCreateVG(obj, "Loose", loose);
    // Parent first, then the group to put in. "Loose" stops being a lone group, so it is absent
    // from the names expected below.
    HDFInsertVGtoVG(obj, parent, loose, &stat);
    EXPECT_EQ(stat, 0);
    Close();

    hdf4::File file("Particles_1.hdf");
    const auto lone = file.LoneGroups();
    std::vector<std::string> names;
    for (const auto& g : lone) names.push_back(g.Name);
    EXPECT_THAT(names, testing::UnorderedElementsAre("Group_1", "Group_1", "Origin"));
    const hdf4::Group g1 = file.GroupByRef(group1);
    EXPECT_EQ(g1.Name, "Group_1");
    EXPECT_EQ(g1.Class, "");
    const hdf4::Group origin = file.GroupByRef(parent);
    // 1965 is the tag under which a group is listed as a member; the order is that of insertion.
    EXPECT_EQ(origin.Members, (std::vector<std::array<int, 2>>{{1965, child}, {1965, second}, {1965, loose}}));
    EXPECT_EQ(file.GroupByRef(child).Name, "Data_1D");

    const std::string dump = tidra::test::CommandOutput("hdp dumpvg Particles_1.hdf 2>&1");
    // hdp (which stops on a class-less group named on its command line) lists the parent's three entries.
    EXPECT_THAT(dump, testing::HasSubstr("name = Origin; class = <Undefined>;\n     number of entries = 3;"));
}

TEST_F(ModuleHDFOutputVGroups, LibraryFailuresStop) {
    int ref = 0;
    // No group has the reference 4711, so attaching the parent fails.
    EXPECT_STOP(HDFCreateVG(obj, "Child", ref, 4711), "HDFCreateVG - ModuleHDFOutPut - Error 2");
    EXPECT_STOP(HDFInsertVGtoVG(obj, 4711, 1), "HDFInsertVGtoVG - ModuleHDFOutput - ERR01");
    // The object is unlocked again after each stop.
    int stat = -1;
    Ready(obj, stat);
    EXPECT_EQ(stat, 9);
}

TEST_F(ModuleHDFOutputVGroups, LockedOrAbsentObjectChangesNothing) {
    Write_Lock(obj);
    int stat = -1, ref = -5, fileId = -5;
    HDFCreateVG(obj, "G", ref, std::nullopt, &stat);
    EXPECT_EQ(stat, 8);
    HDFInsertVGtoVG(obj, 1, 2, &stat);
    EXPECT_EQ(stat, 8);
    GetHDFFileID(obj, &fileId, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 8);
    EXPECT_EQ(ref, -5);
    EXPECT_EQ(fileId, -5);
    Write_Unlock(obj);
    HDFOutputObject* none = nullptr;
    GetHDFFileID(none, &fileId, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 1);
    Close();
    // The refused calls left no group in the file.
    EXPECT_TRUE(LoneNames().empty());
}

TEST_F(ModuleHDFOutputVGroups, FileIdentifiersAndNameToTheCallersWidth) {
    int fileId = -5, sdId = -5, stat = -1;
    std::string name(128, 'x');
    GetHDFFileID(obj, nullptr, &sdId, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(sdId, obj->SDID);
    EXPECT_EQ(fileId, -5);  // not asked for
    GetHDFFileID(obj, &fileId, nullptr, &name);
    EXPECT_EQ(fileId, obj->FileID);
    // The string's length on entry sets the width: 128 pads the name with blanks, 8 cuts it to
    // "Particle".
    EXPECT_EQ(name, tidra::CutPad("Particles_1.hdf", 128));
    std::string shortName(8, ' ');
    GetHDFFileID(obj, nullptr, nullptr, &shortName);
    EXPECT_EQ(shortName, "Particle");
}

}  // namespace

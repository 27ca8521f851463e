// The walk of an HDF5 result file for the browser's tree, and the attribute
// reader of one tree item.
#include "hdf/HDF5.h"

#include "foundation/Arrays.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHDF5;

// Writes small HDF5 files, some through the module's writers and some directly with the library,
// and checks what GatherHDF5Tree and GetHDF5ItemAttributes report about them. The walk returns a
// flat list in which a parent comes before its children and is named by its index, so the tests
// address items by fixed positions. Records taken from that list then serve as arguments for the
// attribute reader. Files are closed before they are walked, so that what was written has reached
// the disk.
inline namespace TIDRA_FILE_ID {

class ModuleHDF5Tree : public TempDirTest {};

// A hydrodynamic-like result file: a grid with the bathymetry and the water
// points, nested result groups, one water level.
void WriteResultFile(const std::string& name) {
    int id = 0;
    ConstructHDF5(id, name, HDF5_CREATE_);
    // Parents come before their children in the list, because HDF5CreateGroup does not make
    // missing levels of a path.
    for (const char* group : {"/Grid", "/Results", "/Results/Velocity", "/Results/Velocity/X", "/Results/Waterlevel"})
        HDF5CreateGroup(id, group);
    Array2D<float> bathymetry(1, 5, 1, 3);
    // The products run from 1 at (1, 1) to 15 at (5, 3); these become the extremes of "/Grid" that
    // the attribute test reads back.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 5; ++i) bathymetry(i, j) = static_cast<float>(i * j);
    // The limits stay with the file id and serve the writes that follow: the two-dimensional
    // bathymetry uses the first two ranges, the three-dimensional arrays use all three.
    HDF5SetLimits(id, 1, 5, 1, 3, 1, 2);
    HDF5WriteDataR4(id, "/Grid", "Bathymetry", "m", {}, bathymetry);
    Array3D<int> points(1, 5, 1, 3, 1, 2);
    points.Fill(1);
    HDF5WriteDataI4(id, "/Grid", "WaterPoints3D", "-", {}, {}, points);
    Array3D<double> u(1, 5, 1, 3, 1, 2);
    u.Fill(-0.5);
    // The last argument is the output instant, which becomes a five-digit suffix: "Vel. X" at
    // instant 1 is stored as "Vel. X_00001". Arrays written without it keep their plain names.
    HDF5WriteDataR8(id, "/Results/Velocity/X", "Vel. X", "m/s", {}, {}, u, 1);
    HDF5WriteDataR4(id, "/Results/Waterlevel", "Waterlevel", "m", {}, bathymetry, {}, 1);
    KillHDF5(id);
}

std::string Text(const std::string& field) { return TrimRight(field); }

TEST_F(ModuleHDF5Tree, WalkListsGroupsAndDataSetsNestedInNameOrder) {
    WriteResultFile("Result.h5");
    int stat = -1;
    const std::vector<HDF5TreeEntry> tree = GatherHDF5Tree("Result.h5  ", &stat);
    EXPECT_EQ(stat, 0);

    struct Expected {
        int Kind;
        const char* Item;
        const char* Group;
        int Parent;
    };
    // Parent is an index into this same list. Vel. X_00001 at 7 points to 6 (X), which leads to 5
    // (Velocity), 4 (Results) and 0 (the file), whose own parent is -1.
    const Expected expected[] = {
        {1, "Result.h5", "/", -1},
        {2, "Grid", "/", 0},
        {3, "Bathymetry", "/Grid", 1},
        {3, "WaterPoints3D", "/Grid", 1},
        {2, "Results", "/", 0},
        {2, "Velocity", "/Results", 4},
        {2, "X", "/Results/Velocity", 5},
        {3, "Vel. X_00001", "/Results/Velocity/X", 6},
        {2, "Waterlevel", "/Results", 4},
        {3, "Waterlevel_00001", "/Results/Waterlevel", 8},
    };
    // A fatal check, since the loop indexes expected with positions of tree and would run past its
    // end if the walk returned more items.
    ASSERT_EQ(tree.size(), std::size(expected));
    for (std::size_t n = 0; n < tree.size(); ++n) {
        SCOPED_TRACE(n);
        const HDF5ItemRecord& r = tree[n].Record;
        EXPECT_EQ(r.Kind, expected[n].Kind);
        EXPECT_EQ(Text(r.ItemName), expected[n].Item);
        EXPECT_EQ(Text(r.GroupName), expected[n].Group);
        EXPECT_EQ(Text(r.FileName), "Result.h5");
        EXPECT_EQ(tree[n].Parent, expected[n].Parent);
        EXPECT_EQ(r.ItemName.size(), 128u);
        EXPECT_EQ(r.GroupName.size(), 128u);
        if (r.Kind != 3) {
            EXPECT_EQ(r.Rank, -1);
            EXPECT_EQ(r.NumberType, -1);
            EXPECT_EQ(r.Dims, (std::array<int, 7>{-1, -1, -1, -1, -1, -1, -1}));
        }
    }
    // Data sets: rank, number type and extents, fastest first.
    EXPECT_EQ(tree[2].Record.Rank, 2);
    // Number types follow class and size: 2 is a 4-byte real, 1 a 4-byte integer, 4 an 8-byte
    // real.
    EXPECT_EQ(tree[2].Record.NumberType, 2);
    // The library holds Bathymetry as (3, 5), slowest first; the record turns that round to 5, 3
    // and fills the unused slots with -1.
    EXPECT_EQ(tree[2].Record.Dims, (std::array<int, 7>{5, 3, -1, -1, -1, -1, -1}));
    EXPECT_EQ(tree[3].Record.Rank, 3);
    EXPECT_EQ(tree[3].Record.NumberType, 1);
    EXPECT_EQ(tree[3].Record.Dims, (std::array<int, 7>{5, 3, 2, -1, -1, -1, -1}));
    EXPECT_EQ(tree[7].Record.NumberType, 4);
}

TEST_F(ModuleHDF5Tree, EmptyFileMissingFileAndUnusualMembers) {
    int id = 0;
    ConstructHDF5(id, "Empty.h5", HDF5_CREATE_);
    KillHDF5(id);
    int stat = -1;
    const auto empty = GatherHDF5Tree("Empty.h5", &stat);
    EXPECT_EQ(stat, 0);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].Record.Kind, 1);

    stat = 0;
    EXPECT_TRUE(GatherHDF5Tree("Missing.h5", &stat).empty());
    EXPECT_LT(stat, 0);

    // A data set of rank 9 with 8-byte integers, a scalar one, a soft link and
    // a group linked into its own subtree: the walk ends, the rank fits the
    // record's seven slots, links are not members shown.
    const hid_t file = H5Fcreate("Odd.h5", H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    // Slowest first, so reversed the extents are 1, 2 and so on to 9; the record keeps the first
    // seven, 1 to 7, and reports rank 7 instead of 9.
    const hsize_t dims[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    hid_t space = H5Screate_simple(9, dims, nullptr);
    H5Dclose(H5Dcreate2(file, "Wide", H5T_NATIVE_LLONG, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Sclose(space);
    space = H5Screate(H5S_SCALAR);
    H5Dclose(H5Dcreate2(file, "Scalar", H5T_NATIVE_SHORT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Sclose(space);
    const hid_t loop = H5Gcreate2(file, "Loop", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // The hard link makes Back the same object as Loop, so a walk that did not remember visited
    // groups would never end. Back is listed once as a group, with nothing listed below it.
    H5Lcreate_hard(file, "/Loop", loop, "Back", H5P_DEFAULT, H5P_DEFAULT);
    H5Gclose(loop);
    H5Lcreate_soft("/Wide", file, "Shortcut", H5P_DEFAULT, H5P_DEFAULT);
    H5Fclose(file);

    const auto odd = GatherHDF5Tree("Odd.h5", &stat);
    EXPECT_EQ(stat, 0);
    ASSERT_EQ(odd.size(), 5u);
    EXPECT_EQ(Text(odd[1].Record.ItemName), "Loop");
    EXPECT_EQ(Text(odd[2].Record.ItemName), "Back");
    EXPECT_EQ(Text(odd[2].Record.GroupName), "/Loop");
    EXPECT_EQ(odd[2].Record.Kind, 2);
    EXPECT_EQ(Text(odd[3].Record.ItemName), "Scalar");
    EXPECT_EQ(odd[3].Record.Rank, 0);
    EXPECT_EQ(odd[3].Record.NumberType, -1);
    const HDF5ItemRecord& wide = odd[4].Record;
    EXPECT_EQ(Text(wide.ItemName), "Wide");
    EXPECT_EQ(wide.Rank, 7);
    EXPECT_EQ(wide.NumberType, 3);
    EXPECT_EQ(wide.Dims, (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
}

// Just 4- and 8-byte integers and reals have a number; another size or class gives -1, even where
// the size alone would match, as for a 4-byte string.
TEST_F(ModuleHDF5Tree, NumberTypesFromClassAndSize) {
    EXPECT_EQ(HDF5NumberType(H5T_INTEGER, 4), 1);
    EXPECT_EQ(HDF5NumberType(H5T_FLOAT, 4), 2);
    EXPECT_EQ(HDF5NumberType(H5T_INTEGER, 8), 3);
    EXPECT_EQ(HDF5NumberType(H5T_FLOAT, 8), 4);
    EXPECT_EQ(HDF5NumberType(H5T_INTEGER, 2), -1);
    EXPECT_EQ(HDF5NumberType(H5T_STRING, 4), -1);
    EXPECT_EQ(HDF5NumberType(H5T_NO_CLASS, 4), -1);
}

TEST_F(ModuleHDF5Tree, ItemAttributesOfDataSetsAndGroups) {
    WriteResultFile("Result.h5");
    const auto tree = GatherHDF5Tree("Result.h5");
    ASSERT_EQ(tree.size(), 10u);

    float minimum = 0.0f, maximum = 0.0f;
    std::string units = "untouched";
    int stat = -1;
    const HDF5ItemRecord& velocity = tree[7].Record;  // record texts, blank-filled
    GetHDF5ItemAttributes(velocity.FileName, velocity.GroupName, velocity.ItemName, velocity.Kind, minimum, maximum,
                          units, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(minimum, -0.5f);
    EXPECT_EQ(maximum, -0.5f);
    EXPECT_EQ(units, CutPad("m/s", 128));

    const HDF5ItemRecord& grid = tree[1].Record;
    GetHDF5ItemAttributes(grid.FileName, grid.GroupName, grid.ItemName, grid.Kind, minimum, maximum, units, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(minimum, 1.0f);
    EXPECT_EQ(maximum, 15.0f);
    // Groups carry no Units attribute, so the "m/s" left from the call before is replaced by
    // blanks.
    EXPECT_EQ(units, std::string(128, ' '));

    const HDF5ItemRecord& nested = tree[6].Record;  // "/Results/Velocity" + "X"
    GetHDF5ItemAttributes("Result.h5", nested.GroupName, nested.ItemName, 2, minimum, maximum, units, &stat);
    EXPECT_EQ(maximum, -0.5f);

    // The file item reads nothing; a missing group or file gives the failing result.
    minimum = maximum = 42.0f;
    // The results are not reset between the five calls below, so the checks at the end cover the
    // failing calls as well as the last one.
    units = "kept";
    GetHDF5ItemAttributes("Result.h5", "/", "Result.h5", 1, minimum, maximum, units, &stat);
    EXPECT_EQ(stat, 0);
    GetHDF5ItemAttributes("Result.h5", "/Nowhere", "Bathymetry", 3, minimum, maximum, units, &stat);
    EXPECT_LT(stat, 0);
    GetHDF5ItemAttributes("Result.h5", "/", "Nowhere", 2, minimum, maximum, units, &stat);
    EXPECT_LT(stat, 0);
    GetHDF5ItemAttributes("Missing.h5", "/", "Grid", 2, minimum, maximum, units, &stat);
    EXPECT_LT(stat, 0);
    // A data set that is not there leaves the results as they were.
    GetHDF5ItemAttributes("Result.h5", "/Grid", "Nothing", 3, minimum, maximum, units, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(minimum, 42.0f);
    EXPECT_EQ(maximum, 42.0f);
    EXPECT_EQ(units, "kept");
}

TEST_F(ModuleHDF5Tree, ItemAttributesOfOtherShapesAreLeftAlone) {
    // Attributes of several values or of another type do not fit the results.
    const hid_t file = H5Fcreate("Other.h5", H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t group = H5Gcreate2(file, "G", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t two = 2;
    const hid_t space = H5Screate_simple(1, &two, nullptr);
    const float pair[2] = {1.0f, 2.0f};
    // Two values where the reader has room for one float: reading them would overrun minimum, so
    // the attribute is passed over and minimum keeps its 7.
    const hid_t attr = H5Acreate2(group, "Minimum", H5T_NATIVE_FLOAT, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attr, H5T_NATIVE_FLOAT, pair);
    H5Aclose(attr);
    const hid_t data = H5Dcreate2(group, "D", H5T_NATIVE_FLOAT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // H5T_C_S1 is predefined and cannot be changed, so a copy takes the size. Two elements of 3
    // characters use up the six of "abcdef".
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, 3);
    const hid_t units = H5Acreate2(data, "Units", type, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(units, type, "abcdef");
    H5Aclose(units);
    H5Tclose(type);
    H5Dclose(data);
    H5Sclose(space);
    H5Gclose(group);
    H5Fclose(file);

    float minimum = 7.0f, maximum = 8.0f;
    std::string text = "kept";
    int stat = -1;
    GetHDF5ItemAttributes("Other.h5", "/", "G", 2, minimum, maximum, text, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(minimum, 7.0f);
    // Reset, because reading a group without Units can blank the text, as the test above shows.
    text = "kept";
    GetHDF5ItemAttributes("Other.h5", "/G", "D", 3, minimum, maximum, text, &stat);
    EXPECT_EQ(text, "kept");

    // Writing into such a group stops instead of reading past one value.
    int id = 0;
    ConstructHDF5(id, "Other.h5", HDF5_READWRITE_);
    Array1D<float> v(1, 1);
    HDF5SetLimits(id, 1, 1);
    // The array itself is ordinary; the stop comes when the extremes of "/G" are to be brought up
    // to date and Minimum holds two values. The file can still be closed afterwards.
    EXPECT_STOP(HDF5WriteDataR4(id, "/G", "V", "m", v), "UpdateMinMaxAttribute - ModuleHDF5 - ERR02");
    KillHDF5(id);
}

}  // namespace

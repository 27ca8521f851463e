// Groups, data-set writing and the minimum/maximum attributes of HDF5 result
// files, judged by reading the files back with the library and with h5dump.
#include "hdf/HDF5.h"

#include "foundation/Arrays.h"
#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <vector>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHDF5;

// Creates a fresh Hydro.h5 for each fixture test, makes groups, sets the limits and then writes
// arrays, in that order, since a write needs an existing group and takes its extents from the
// limits last set for the id. A write puts extremes on the data set and widens those of the group
// holding it; the arrays are small enough to work these out by hand. The file is closed before the
// helpers open it by name. Later tests cover stored names, stops and a write refused by the
// system, after which earlier instants must still be readable.
inline namespace TIDRA_FILE_ID {

class ModuleHDF5Write : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ConstructHDF5(id_, "Hydro.h5", HDF5_CREATE_);
    }
    void TearDown() override {
        // A test may already have closed the file with Close(), so the id and the lock state are
        // looked at first to avoid closing it twice. This goes before the base's TearDown, the
        // reverse of the order in SetUp.
        if (id_ > 0 && Ready(id_) == IDLE_) KillHDF5(id_);
        TempDirTest::TearDown();
    }
    // Closes the file so that outside readers see everything.
    void Close() { KillHDF5(id_); }
    int id_ = 0;
};

// Reads a scalar float attribute of an object in a closed file.
float Attribute(const std::string& file, const std::string& object, const char* name) {
    // No extreme expected in these tests is -1, so a failed open or read shows up as a mismatch.
    float value = -1.0f;
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t a = H5Aopen_by_name(f, object.c_str(), name, H5P_DEFAULT, H5P_DEFAULT);
    H5Aread(a, H5T_NATIVE_FLOAT, &value);
    H5Aclose(a);
    H5Fclose(f);
    return value;
}

bool HasAttribute(const std::string& file, const std::string& object, const char* name) {
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const htri_t found = H5Aexists_by_name(f, object.c_str(), name, H5P_DEFAULT);
    H5Fclose(f);
    // The library answers with a negative number on failure, so an object that cannot be found
    // counts as having no attribute.
    return found > 0;
}

// Library extents (slowest first) and values of a data set of a closed file.
template <class T>
std::vector<T> Values(const std::string& file, const std::string& path, hid_t memoryType,
                      std::vector<hsize_t>* dims = nullptr) {
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t d = H5Dopen2(f, path.c_str(), H5P_DEFAULT);
    const hid_t s = H5Dget_space(d);
    const int rank = H5Sget_simple_extent_ndims(s);
    // The rank is negative when the extents cannot be read; max keeps the cast from turning that
    // into a huge size.
    std::vector<hsize_t> extents(static_cast<std::size_t>(std::max(rank, 0)));
    H5Sget_simple_extent_dims(s, extents.data(), nullptr);
    std::vector<T> values(static_cast<std::size_t>(H5Sget_simple_extent_npoints(s)));
    // The buffer is counted in elements of T, so memoryType must describe T, as H5T_NATIVE_INT
    // does for int; a wider type would write past its end.
    H5Dread(d, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Sclose(s);
    H5Dclose(d);
    H5Fclose(f);
    if (dims) *dims = extents;
    return values;
}

// The hydrodynamic output's water level at one instant: 4 x 3 cells of a
// grid declared one cell wider on each side.
Array2D<float> WaterLevel(float base) {
    Array2D<float> level(0, 5, 0, 4);
    level.Fill(-99.0f);  // outside the limits: must not reach the file
    // With base 0 the values run from 1.5 at (1, 1) to 5.5 at (4, 3); another base moves both ends
    // by the same amount.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) level(i, j) = base + static_cast<float>(i) + 0.5f * static_cast<float>(j);
    return level;
}

TEST_F(ModuleHDF5Write, HydrodynamicResultFileAsH5dumpShowsIt) {
    for (const char* group : {"/Grid", "/Time", "/Results", "/Results/Waterlevel"}) HDF5CreateGroup(id_, group);
    HDF5SetLimits(id_, 1, 4, 1, 3);
    int stat = -1;
    HDF5WriteDataR4(id_, "/Results/Waterlevel", "Waterlevel", "m", {}, WaterLevel(0.0f), {}, 1, &stat);
    EXPECT_EQ(stat, 0);
    HDF5FlushMemory(id_);
    Close();

    const std::string dump = CommandOutput("h5dump -p -d /Results/Waterlevel/Waterlevel_00001 Hydro.h5 2>&1");
    // The first index runs fastest, so 4 x 3 cells appear as ( 3, 4 ) with j as the row. Row (2,0)
    // is j = 3 and starts at 1 + 0.5 * 3 = 2.5. The one-letter unit makes a string of size 1.
    const char* expected[] = {
        "DATASET \"/Results/Waterlevel/Waterlevel_00001\"",
        "DATATYPE  H5T_IEEE_F32LE",
        "DATASPACE  SIMPLE { ( 3, 4 ) / ( 3, 4 ) }",
        "CHUNKED ( 3, 4 )",
        "COMPRESSION DEFLATE { LEVEL 5 }",
        "ATTRIBUTE \"Maximum\"",
        "ATTRIBUTE \"Minimum\"",
        "ATTRIBUTE \"Units\"",
        "STRSIZE 1;",
        "STRPAD H5T_STR_SPACEPAD;",
        "(0): \"m\"",
        "(0,0): 1.5, 2.5, 3.5, 4.5,",
        "(2,0): 2.5, 3.5, 4.5, 5.5",
    };
    for (const char* text : expected) EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    // Both extremes are 4-byte reals, scalar.
    const std::string minimum = CommandOutput("h5dump -a /Results/Waterlevel/Waterlevel_00001/Minimum Hydro.h5 2>&1");
    EXPECT_NE(minimum.find("DATATYPE  H5T_IEEE_F32LE"), std::string::npos) << minimum;
    EXPECT_NE(minimum.find("DATASPACE  SCALAR"), std::string::npos) << minimum;
    EXPECT_NE(minimum.find("(0): 1.5"), std::string::npos) << minimum;
    const std::string maximum = CommandOutput("h5dump -a /Results/Waterlevel/Waterlevel_00001/Maximum Hydro.h5 2>&1");
    EXPECT_NE(maximum.find("DATATYPE  H5T_IEEE_F32LE"), std::string::npos) << maximum;
    EXPECT_NE(maximum.find("(0): 5.5"), std::string::npos) << maximum;

    // Groups carry Minimum and Maximum but no Units; the root carries none.
    for (const char* group : {"/Grid", "/Results/Waterlevel"}) {
        EXPECT_TRUE(HasAttribute("Hydro.h5", group, "Minimum")) << group;
        EXPECT_TRUE(HasAttribute("Hydro.h5", group, "Maximum")) << group;
        EXPECT_FALSE(HasAttribute("Hydro.h5", group, "Units")) << group;
    }
    // A new group starts with a minimum of 9.9e15 and a maximum of -9.9e15, the wrong way round,
    // so that the first ordinary value replaces both. "/Grid" received no data set and still has
    // its start value.
    EXPECT_EQ(Attribute("Hydro.h5", "/Grid", "Minimum"), 9.9e15f);
    EXPECT_FALSE(HasAttribute("Hydro.h5", "/", "Minimum"));
    EXPECT_FALSE(HasAttribute("Hydro.h5", "/", "Maximum"));
}

TEST_F(ModuleHDF5Write, GroupExtremesFollowTheirOwnDataSetsOnly) {
    for (const char* group : {"/Results", "/Results/Waterlevel", "/Results/Unused"}) HDF5CreateGroup(id_, group);
    HDF5SetLimits(id_, 1, 4, 1, 3);
    // The three instants cover 1.5 to 5.5, -8.5 to -4.5 and -3.5 to 0.5. The group takes -8.5 from
    // the second and 5.5 from the first; the third lies between them and changes neither.
    HDF5WriteDataR4(id_, "/Results/Waterlevel", "Waterlevel", "m", {}, WaterLevel(0.0f), {}, 1);
    HDF5WriteDataR4(id_, "/Results/Waterlevel", "Waterlevel", "m", {}, WaterLevel(-10.0f), {}, 2);
    HDF5WriteDataR4(id_, "/Results/Waterlevel", "Waterlevel", "m", {}, WaterLevel(-5.0f), {}, 3);
    Close();

    EXPECT_FLOAT_EQ(Attribute("Hydro.h5", "/Results/Waterlevel", "Minimum"), -8.5f);
    EXPECT_FLOAT_EQ(Attribute("Hydro.h5", "/Results/Waterlevel", "Maximum"), 5.5f);
    EXPECT_FLOAT_EQ(Attribute("Hydro.h5", "/Results/Waterlevel/Waterlevel_00002", "Minimum"), -8.5f);
    EXPECT_FLOAT_EQ(Attribute("Hydro.h5", "/Results/Waterlevel/Waterlevel_00002", "Maximum"), -4.5f);
    for (const char* untouched : {"/Results", "/Results/Unused"}) {
        EXPECT_EQ(Attribute("Hydro.h5", untouched, "Minimum"), 9.9e15f);
        EXPECT_EQ(Attribute("Hydro.h5", untouched, "Maximum"), -9.9e15f);
    }
}

// Land cells hold the fill value -9.9E15: the extremes of a real data set and
// of its group leave them out, for 4-byte and 8-byte reals alike; a data set
// of fill values only has the extremes of no value and leaves its group's as
// they were. An integer data set has no fill value.
TEST_F(ModuleHDF5Write, ExtremesLeaveTheFillValueOut) {
    for (const char* group : {"/Results", "/Results/Level", "/Results/Land", "/Grid"}) HDF5CreateGroup(id_, group);
    HDF5SetLimits(id_, 1, 4, 1, 3);
    Array2D<float> level = WaterLevel(0.0f);
    level(1, 1) = NullReal;  // the lowest cell and the highest one are land
    level(4, 3) = NullReal;
    HDF5WriteDataR4(id_, "/Results/Level", "Level", "m", {}, level, {}, 1);
    Array2D<double> level8(0, 5, 0, 4);
    // Two forms of the fill value meet here: column i = 1 holds the 8-byte -9.9e15, while (4, 3)
    // holds the 4-byte one widened, which differs slightly because -9.9e15 is not exact in 4
    // bytes. Both must be left out, or the minimum could not be 2.5.
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 5; ++i) level8(i, j) = i == 1 ? -9.9e15 : level(i, j);
    HDF5WriteDataR8(id_, "/Results/Level", "Level", "m", {}, level8, {}, 2);
    const Bounds<2> all{{0, 0}, {5, 4}};
    HDF5WriteDataR4(id_, "/Results/Land", "Land", "m", {}, Array2D<float>(all, NullReal), {}, 1);
    // For integers this is an ordinary value and must turn up as the minimum; it is below 2^24 in
    // size, so the 4-byte real attribute holds it exactly.
    const Array2D<int> points(all, -9999999);
    HDF5WriteDataI4(id_, "/Grid", "Points", "-", {}, points);
    Close();

    EXPECT_EQ(Attribute("Hydro.h5", "/Results/Level/Level_00001", "Minimum"), 2.0f);  // (1, 2)
    EXPECT_EQ(Attribute("Hydro.h5", "/Results/Level/Level_00001", "Maximum"), 5.0f);  // (4, 2)
    EXPECT_EQ(Attribute("Hydro.h5", "/Results/Level/Level_00002", "Minimum"), 2.5f);  // (2, 1)
    EXPECT_EQ(Attribute("Hydro.h5", "/Results/Level/Level_00002", "Maximum"), 5.0f);
    EXPECT_EQ(Attribute("Hydro.h5", "/Results/Level", "Minimum"), 2.0f);
    EXPECT_EQ(Attribute("Hydro.h5", "/Results/Level", "Maximum"), 5.0f);
    for (const char* land : {"/Results/Land/Land_00001", "/Results/Land"}) {
        EXPECT_EQ(Attribute("Hydro.h5", land, "Minimum"), 9.9e15f) << land;
        EXPECT_EQ(Attribute("Hydro.h5", land, "Maximum"), -9.9e15f) << land;
    }
    EXPECT_EQ(Values<float>("Hydro.h5", "/Results/Land/Land_00001", H5T_NATIVE_FLOAT),
              std::vector<float>(12, NullReal));
    EXPECT_EQ(Attribute("Hydro.h5", "/Grid/Points", "Minimum"), -9999999.0f);
}

TEST_F(ModuleHDF5Write, ThreeDimensionalLimitsInsideALargerArray) {
    HDF5CreateGroup(id_, "/Grid");
    Array3D<int> points(0, 4, 0, 3, 0, 3);
    // Cells outside the limits keep -7. If the write took them in, the minimum would be -7 instead
    // of 111.
    points.Fill(-7);
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 3; ++i) points(i, j, k) = 100 * k + 10 * j + i;
    HDF5SetLimits(id_, 1, 3, 1, 2, 1, 2);
    HDF5WriteDataI4(id_, "/Grid", "WaterPoints3D", "-", {}, {}, points);
    Close();

    std::vector<hsize_t> dims;
    const auto values = Values<int>("Hydro.h5", "/Grid/WaterPoints3D", H5T_NATIVE_INT, &dims);
    EXPECT_EQ(dims, (std::vector<hsize_t>{2, 2, 3}));
    EXPECT_EQ(values, (std::vector<int>{111, 112, 113, 121, 122, 123, 211, 212, 213, 221, 222, 223}));
    EXPECT_NE(CommandOutput("h5dump -p -H Hydro.h5").find("DATATYPE  H5T_STD_I32LE"), std::string::npos);
    EXPECT_EQ(Attribute("Hydro.h5", "/Grid/WaterPoints3D", "Minimum"), 111.0f);
    EXPECT_EQ(Attribute("Hydro.h5", "/Grid", "Maximum"), 223.0f);
}

TEST_F(ModuleHDF5Write, OneDimensionalRealsAndIntegerExtremesAsReals) {
    HDF5CreateGroup(id_, "/Time");
    Array1D<double> time(1, 6);
    const double stamp[] = {2004, 3, 1, 12, 30, 15.25};
    for (int i = 1; i <= 6; ++i) time(i) = stamp[i - 1];
    HDF5SetLimits(id_, 1, 6);
    HDF5WriteDataR8(id_, "/Time", "Time", "YYYY/MM/DD HH:MM:SS", time, {}, {}, 1);

    Array1D<int> big(1, 2);
    // Above 2^24 = 16777216 a 4-byte real holds just even numbers. 16777217 lies halfway between
    // two of them and rounds to 16777216; 16777219 rounds to 16777220, since ties go to the even
    // mantissa. The data set keeps the integers, the attributes get the rounded values.
    big(1) = 16777217;
    big(2) = 16777219;
    // Set again for the shorter array: the range 1 to 6 would reach outside its two values and
    // stop the write.
    HDF5SetLimits(id_, 1, 2);
    HDF5WriteDataI4(id_, "/Time", "Big", "-", big);
    Close();

    EXPECT_EQ(Values<double>("Hydro.h5", "/Time/Time_00001", H5T_NATIVE_DOUBLE),
              (std::vector<double>{2004, 3, 1, 12, 30, 15.25}));
    EXPECT_NE(CommandOutput("h5dump -H -d /Time/Time_00001 Hydro.h5").find("H5T_IEEE_F64LE"), std::string::npos);
    EXPECT_EQ(Attribute("Hydro.h5", "/Time/Time_00001", "Maximum"), 2004.0f);
    EXPECT_EQ(Attribute("Hydro.h5", "/Time/Big", "Minimum"), 16777216.0f);
    EXPECT_EQ(Attribute("Hydro.h5", "/Time/Big", "Maximum"), 16777220.0f);
}

TEST_F(ModuleHDF5Write, NamesAndUnitsAsStored) {
    // The trailing blanks must not become part of the stored name, or the next call would find no
    // "/Results" to put Velocity in.
    HDF5CreateGroup(id_, "/Results   ");
    HDF5CreateGroup(id_, "/Results/Velocity");
    Array1D<float> v(1, 2);
    v(1) = 0.25f;
    // Comparisons with NaN are false, so 0.25 remains both minimum and maximum of the data set and
    // of its group.
    v(2) = std::numeric_limits<float>::quiet_NaN();  // never replaces an extreme
    HDF5SetLimits(id_, 1, 2);
    // Names lose the blanks at both ends but keep the one inside "Vel. X"; units lose those at the
    // end, which gives the string size 3. The second write has no instant and gets no number.
    HDF5WriteDataR4(id_, "/Results/Velocity", "  Vel. X  ", "m/s   ", v, {}, {}, 1);
    HDF5WriteDataR4(id_, "/Results/Velocity", "  Plain ", "m", v);
    Close();

    const std::string dump = CommandOutput("h5dump -A Hydro.h5");
    EXPECT_NE(dump.find("DATASET \"Vel. X_00001\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("DATASET \"Plain\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("GROUP \"Results\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("STRSIZE 3;"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(0): \"m/s\""), std::string::npos) << dump;
    EXPECT_EQ(Attribute("Hydro.h5", "/Results/Velocity/Vel. X_00001", "Minimum"), 0.25f);
    EXPECT_EQ(Attribute("Hydro.h5", "/Results/Velocity", "Maximum"), 0.25f);
}

TEST(ModuleHDF5WriteNames, BuildNumberedNameTable) {
    // Numbers are filled with zeros to five digits, and longer ones such as 123456 are kept whole.
    // A negative number is filled like a one-digit one, with the minus sign after the zeros: -3
    // gives "0000-3".
    const std::pair<int, const char*> cases[] = {
        {7, "Waterlevel_00007"},   {42, "Waterlevel_00042"},     {123, "Waterlevel_00123"},
        {1234, "Waterlevel_01234"}, {12345, "Waterlevel_12345"}, {123456, "Waterlevel_123456"},
        {0, "Waterlevel_00000"},   {9, "Waterlevel_00009"},      {10, "Waterlevel_00010"},
        {-3, "Waterlevel_0000-3"},
    };
    for (const auto& [number, expected] : cases) EXPECT_EQ(BuildNumberedName("  Waterlevel ", number), expected);
    EXPECT_EQ(BuildNumberedName("Vel. X", 1), "Vel. X_00001");
    // With "_00001" the name would have 126 + 6 = 132 characters; it is cut at 128, so two of the
    // suffix remain. Long names can therefore lose their number.
    const std::string longName(126, 'a');
    EXPECT_EQ(BuildNumberedName(longName, 1), longName + "_0");
}

TEST_F(ModuleHDF5Write, FailuresStopWithTheirTexts) {
    HDF5CreateGroup(id_, "/Results");
    HDF5SetLimits(id_, 1, 2, 1, 2, 1, 2);
    Array1D<float> a1(1, 2);
    Array2D<float> a2(1, 2, 1, 2);
    Array3D<float> a3(1, 2, 1, 2, 1, 2);
    Array2D<double> d2(1, 2, 1, 2);
    Array3D<int> i3(1, 2, 1, 2, 1, 2);
    Array2D<float> small(1, 2, 1, 1);

    // Groups are made one level at a time, so a missing parent stops the call, and so does a group
    // that already exists.
    EXPECT_STOP(HDF5CreateGroup(id_, "/Missing/Child"), "HDF5CreateGroup - ModuleHDF5 - ERR01");
    EXPECT_STOP(HDF5CreateGroup(id_, "/Results"), "HDF5CreateGroup - ModuleHDF5 - ERR01");
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Results", "V", "m"), "HDF5WriteDataR4 - ModuleHDF5 - ERR01");
    EXPECT_STOP(HDF5WriteDataR8(id_, "/Results", "V", "m"), "HDF5WriteDataR8 - ModuleHDF5 - ERR01");
    EXPECT_STOP(HDF5WriteDataI4(id_, "/Results", "V", "m"), "HDF5WriteDataI4 - ModuleHDF5 - ERR01");
    // Two arrays at once cannot fill one data set.
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Results", "V", "m", a1, a2), "HDF5WriteDataR4 - ModuleHDF5 - ERR01");
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Nowhere", "V", "m", a1), "PrepareWrite - ModuleHDF5 - ERR05");
    HDF5WriteDataR4(id_, "/Results", "V", "m", a1);
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Results", "V", "m", a1), "PrepareWrite - ModuleHDF5 - ERR06");
    // The root has no Minimum or Maximum to bring up to date, as the first test shows, so a data
    // set cannot be written directly into it.
    EXPECT_STOP(HDF5WriteDataR4(id_, "/", "Root", "m", a1), "UpdateMinMaxAttribute - ModuleHDF5 - ERR01");
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Results", "Blank", "   ", a1), "CreateMinMaxAttribute - ModuleHDF5 - ERR13");
    // Limits reaching outside the array: nothing read beyond it, nothing written.
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Results", "Small", "m", {}, small), "HDF5WriteDataR4 - ModuleHDF5 - ERR08a");
    HDF5SetLimits(id_, 0, 2);
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Results", "Wide", "m", a1), "HDF5WriteDataR4 - ModuleHDF5 - ERR08");
    HDF5SetLimits(id_, 1, 2, 1, 2, 1, 3);
    EXPECT_STOP(HDF5WriteDataI4(id_, "/Results", "Deep", "-", {}, {}, i3), "HDF5WriteDataI4 - ModuleHDF5 - ERR08b");
    // An empty extent is refused before the library sees it.
    HDF5SetLimits(id_, 1, 2, 3, 2, 1, 2);
    // Limits of 3 to 2 leave 2 - 3 + 1 = 0 cells. The 3 also lies outside d2, yet the stop is
    // ERR01 and not a misfit, so emptiness is judged before the fit to the array.
    EXPECT_STOP(HDF5WriteDataR8(id_, "/Results", "Empty", "m", {}, d2), "PrepareWrite - ModuleHDF5 - ERR01");
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Results", "Empty", "m", {}, {}, a3), "PrepareWrite - ModuleHDF5 - ERR01");
    HDF5SetLimits(id_, 5, 4);
    EXPECT_STOP(HDF5WriteDataR4(id_, "/Results", "Empty", "m", a1), "PrepareWrite - ModuleHDF5 - ERR01");

    // Every stop gave the lock back.
    EXPECT_EQ(Ready(id_), IDLE_);
    Close();
    const std::string dump = CommandOutput("h5dump -n Hydro.h5");
    for (const char* absent : {"Small", "Wide", "Deep", "Empty"})
        EXPECT_EQ(dump.find(absent), std::string::npos) << absent << "\n" << dump;
}

// A write the system refuses (here a file larger than the process may write,
// RLIMIT_FSIZE, as a full disk refuses one) stops on the file, the system's
// reason and the last instant before the one being written, with no "Last
// read" line and no report of the library's on the console; once the library
// is ended, h5dump reads the file and every instant written before it.
TEST_F(ModuleHDF5Write, WriteTheSystemRefusesStopsOnTheFileAndItsReason) {
    HDF5CreateGroup(id_, "/Results");
    HDF5SetLimits(id_, 1, 100, 1, 100);
    // 100 x 100 values that do not compress: about 40 KB a data set.
    Array2D<float> field(1, 100, 1, 100);
    unsigned value = 12345;
    // Unsigned arithmetic wraps without harm, which the generator relies on. With a 32-bit
    // unsigned the shift leaves 24 bits, and a float holds such a number exactly.
    for (std::size_t n = 0; n < field.Size(); ++n)
        field.Data()[n] = static_cast<float>((value = value * 1103515245u + 12345u) >> 8);
    // Context starts as "none" so that the empty text expected below can come just from a caught
    // stop.
    std::string text, context = "none";
    int written = 0;
    ::testing::internal::CaptureStderr();
    {
        // The limit is 262144 bytes and a data set takes about 40000, so at most six fit and the
        // loop, which would go on to 39, must fail on the way. The limit object ends with the
        // inner block, before the file is read back.
        FileSizeLimit limit(256 * 1024);
        try {
            for (int n = 1; n < 40; ++n) {
                HDF5WriteDataR4(id_, "/Results", "Waterlevel", "m", {}, field, {}, n);
                HDF5FlushMemory(id_);
                // Set after the flush, so written counts an instant just when both its write and
                // its flush came through; the message must name the same one.
                written = n;
            }
        } catch (const StopError& stop) {
            text = stop.Text();
            context = stop.Context();
        }
    }
    EXPECT_THAT(text, ::testing::MatchesRegex("Cannot write /.*/Hydro\\.h5: File too large\\. The result files hold the "
                                              "output instants written before it( \\(this one up to instant [0-9]+\\))?\\."));
    if (written > 0) {
        EXPECT_THAT(text, ::testing::HasSubstr("up to instant " + std::to_string(written) + ")"));
    }
    EXPECT_EQ(context, "");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("HDF5-DIAG"), std::string::npos) << printed;
    CloseHDF5Library();
    // The listing itself is thrown away; the shell prints the exit status of h5dump, and 0 means
    // it could read the file's structure.
    EXPECT_EQ(CommandOutput("h5dump -H Hydro.h5 >/dev/null 2>&1; echo $?"), "0\n");
    for (int n = 1; n <= written; ++n)
        EXPECT_EQ(Values<float>("Hydro.h5", "/Results/" + BuildNumberedName("Waterlevel", n), H5T_NATIVE_FLOAT).size(),
                  10000u)
            << n;
}

}  // namespace

// Reading HDF5 result data sets back: whole data sets within the limits, type
// conversion, hyperslabs, and the refusals that keep reads inside the arrays.
#include "hdf/HDF5.h"

#include "foundation/Arrays.h"
#include "support/TestSupport.h"

#include <array>
#include <cmath>
#include <string>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHDF5;

// Writes data sets into an HDF5 file and reads them back through the same open instance, comparing
// values or the text of the stop. ModuleHDF5Read creates Data.h5 with the group /Results before
// each test and kills the instance afterwards. The limits set by HDF5SetLimits are state of the
// instance, shared by the whole-data-set writes and reads, so each test sets them before the call
// that depends on them. Hyperslab reads take their own lower and upper bounds instead. Refusal
// tests end by checking that the instance is idle again.
inline namespace TIDRA_FILE_ID {

class ModuleHDF5Read : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ConstructHDF5(id_, "Data.h5", HDF5_CREATE_);
        HDF5CreateGroup(id_, "/Results");
    }
    void TearDown() override {
        // Killing takes the write lock and stops on a locked instance, so an instance that a
        // failed test left busy is not killed here.
        if (id_ > 0 && Ready(id_) == IDLE_) KillHDF5(id_);
        TempDirTest::TearDown();
    }
    // Must be 0 before ConstructHDF5, which takes a nonzero identifier as one more user of an
    // existing instance and opens no file.
    int id_ = 0;
};

TEST_F(ModuleHDF5Read, RealsRoundTripInsideTheLimitsOnly) {
    Array2D<float> written(0, 4, 0, 3);
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 4; ++i) written(i, j) = 0.1f * static_cast<float>(i) + 10.0f * static_cast<float>(j);
    // Only rows 1 to 3 and columns 1 to 2 of the 5 by 4 array are written, so the stored data set
    // is 3 by 2.
    HDF5SetLimits(id_, 1, 3, 1, 2);
    HDF5WriteDataR4(id_, "/Results", "Level", "m", {}, written, {}, 2);

    Array2D<float> read(0, 4, 0, 3);
    // No written value is negative, so a cell that still holds -1 was not touched by the read.
    read.Fill(-1.0f);
    int stat = -1;
    HDF5ReadDataR4(id_, "/Results", "Level", {}, read, {}, 2, &stat);
    EXPECT_EQ(stat, 0);
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 4; ++i) {
            const bool inside = i >= 1 && i <= 3 && j >= 1 && j <= 2;
            EXPECT_EQ(read(i, j), inside ? written(i, j) : -1.0f) << i << "," << j;
        }

    // Wider and narrower reals: widened exactly, rounded to nearest.
    Array2D<double> wide(1, 3, 1, 2);
    HDF5ReadDataR8(id_, "/Results", "Level", {}, wide, {}, 2);
    // The expected value is the float near 20.3 widened to double, not the double nearest to 20.3,
    // because the file holds the float.
    EXPECT_EQ(wide(3, 2), static_cast<double>(written(3, 2)));

    Array1D<double> precise(1, 3);
    precise(1) = 1.0 / 3.0;
    // Below the smallest normal float, about 1.2e-38, so only the read into doubles checks this
    // value.
    precise(2) = 1.0e-40;
    precise(3) = -2.5;
    // Limits left out keep their former values. The second dimension still has 1 to 2, which a 1-D
    // data set does not use.
    HDF5SetLimits(id_, 1, 3);
    HDF5WriteDataR8(id_, "/Results", "Precise", "-", precise);
    Array1D<float> rounded(1, 3);
    HDF5ReadDataR4(id_, "/Results", "Precise", rounded);
    EXPECT_EQ(rounded(1), static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(rounded(3), -2.5f);
    Array1D<double> back(1, 3);
    HDF5ReadDataR8(id_, "/Results", "Precise", back);
    EXPECT_EQ(back(1), 1.0 / 3.0);
    EXPECT_EQ(back(2), 1.0e-40);
}

TEST_F(ModuleHDF5Read, IntegersRoundTripIn3D) {
    Array3D<int> points(1, 3, 1, 2, 0, 2);
    int n = -5;
    // The 18 values run from -5000015 to 12000036. All lie within 2^24, so each has an exact float
    // for the read as reals below.
    for (int& v : points) v = n++ * 1000003;
    HDF5SetLimits(id_, 1, 3, 1, 2, 0, 2);
    HDF5WriteDataI4(id_, "/Results", "WaterPoints3D", "-", {}, {}, points);
    Array3D<int> read(1, 3, 1, 2, 0, 2);
    int stat = -1;
    HDF5ReadDataI4(id_, "/Results", "WaterPoints3D", {}, {}, read, {}, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(std::equal(points.begin(), points.end(), read.begin()));

    // The library converts integers to reals on the way.
    Array3D<float> asReal(1, 3, 1, 2, 0, 2);
    HDF5ReadDataR4(id_, "/Results", "WaterPoints3D", {}, {}, asReal);
    EXPECT_EQ(asReal(3, 2, 2), static_cast<float>(points(3, 2, 2)));
}

TEST_F(ModuleHDF5Read, HyperSlabOfIntegersAsRealsAndOfReals) {
    Array2D<int> ints(1, 4, 1, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) ints(i, j) = 10 * j + i;
    HDF5SetLimits(id_, 1, 4, 1, 3);
    HDF5WriteDataI4(id_, "/Results", "Codes", "-", {}, ints);

    // Both ends are included and count from 1 in the data set. Rows 2 to 3 and columns 1 to 2 give
    // four cells, and the array must carry the same bounds.
    const int lower[] = {2, 1}, upper[] = {3, 2};
    Array2D<float> box(2, 3, 1, 2);
    int stat = -1;
    HDF5ReadHyperSlab(id_, "/Results", "Codes", lower, upper, {}, box, {}, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(box(2, 1), 12.0f);
    EXPECT_EQ(box(3, 1), 13.0f);
    EXPECT_EQ(box(2, 2), 22.0f);
    EXPECT_EQ(box(3, 2), 23.0f);

    Array3D<float> level(1, 2, 1, 3, 1, 4);
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) level(i, j, k) = static_cast<float>(100 * k + 10 * j + i) + 0.5f;
    HDF5SetLimits(id_, 1, 2, 1, 3, 1, 4);
    HDF5WriteDataR4(id_, "/Results", "Level", "m", {}, {}, level);
    // A whole dimension and a single cell of the others.
    const int lo3[] = {1, 3, 2}, up3[] = {2, 3, 4};
    Array3D<float> column(1, 2, 3, 3, 2, 4);
    HDF5ReadHyperSlab(id_, "/Results", "Level", lo3, up3, {}, {}, column);
    for (int k = 2; k <= 4; ++k)
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(column(i, 3, k), level(i, 3, k));

    // A 1-D slab of an 8-byte real data set.
    Array1D<double> line(1, 5);
    for (int i = 1; i <= 5; ++i) line(i) = 0.5 * i;
    HDF5SetLimits(id_, 1, 5);
    HDF5WriteDataR8(id_, "/Results", "Line", "-", line);
    // The smallest box, a single cell at the end of the data set. Its value 0.5 * 5 = 2.5 is exact
    // as a float, so the narrowing from double loses nothing.
    const int lo1[] = {5}, up1[] = {5};
    Array1D<float> last(5, 5);
    HDF5ReadHyperSlab(id_, "/Results", "Line", lo1, up1, last);
    EXPECT_EQ(last(5), 2.5f);
}

TEST_F(ModuleHDF5Read, MissingAndMisshapenDataSetsStop) {
    Array2D<float> level(1, 4, 1, 3);
    level.Fill(1.0f);
    HDF5SetLimits(id_, 1, 4, 1, 3);
    // Output number 6 makes the stored name Waterlevel_00006. Asking for number 7 or for another
    // group therefore finds nothing and gives ERR05.
    HDF5WriteDataR4(id_, "/Results", "Waterlevel", "m", {}, level, {}, 6);

    Array2D<float> read(1, 4, 1, 3);
    EXPECT_STOP(HDF5ReadDataR4(id_, "/Results", "Waterlevel", {}, read, {}, 7), "HDF5ReadDataR4 - ModuleHDF5 - ERR05");
    EXPECT_STOP(HDF5ReadDataR4(id_, "/Nothing", "Waterlevel", {}, read, {}, 6), "HDF5ReadDataR4 - ModuleHDF5 - ERR05");
    // Exactly one destination array must be given. None at all, and two at once as in the call
    // after it, both end in ERR01 although the data set exists.
    EXPECT_STOP(HDF5ReadDataR4(id_, "/Results", "Waterlevel_00006"), "HDF5ReadDataR4 - ModuleHDF5 - ERR01");
    Array1D<float> line(1, 12);
    EXPECT_STOP(HDF5ReadDataR4(id_, "/Results", "Waterlevel_00006", line, read),
                "HDF5ReadDataR4 - ModuleHDF5 - ERR01");

    // The data set must have the shape of the destination: same element count
    // in another shape is refused too, so nothing is read past the array.
    struct Case {
        const char* Name;
        // Lower and upper limit of the first, second and third dimension in turn, with zeros where
        // the case's rank does not use them.
        std::array<int, 6> Limits;
        // Picks the destination array: 1, 2 and 3 stand for a1, a2 and a3, and 22 for the 2-D
        // array narrow.
        int Rank;
        const char* Stop;
    };
    // The stored data set is 4 by 3, 12 cells. The first case asks for 9 of them, the transposed
    // one for 12 as 3 by 4, and the empty one has a second dimension from 3 down to 2.
    const Case cases[] = {
        {"more cells than the limits", {1, 3, 1, 3, 0, 0}, 2, "HDF5ReadDataR4 - ModuleHDF5 - ERR08a"},
        {"transposed", {1, 3, 1, 4, 0, 0}, 2, "HDF5ReadDataR4 - ModuleHDF5 - ERR08a"},
        {"same count, rank 1", {1, 12, 0, 0, 0, 0}, 1, "HDF5ReadDataR4 - ModuleHDF5 - ERR08"},
        {"same count, rank 3", {1, 4, 1, 3, 1, 1}, 3, "HDF5ReadDataR4 - ModuleHDF5 - ERR08b"},
        {"limits beyond the array", {1, 4, 1, 3, 0, 0}, 22, "HDF5ReadDataR4 - ModuleHDF5 - ERR08a"},
        {"empty limits", {1, 4, 3, 2, 0, 0}, 2, "HDF5ReadDataR4 - ModuleHDF5 - ERR08a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto& l = c.Limits;
        HDF5SetLimits(id_, l[0], l[1], l[2], l[3], l[4], l[5]);
        Array1D<float> a1(1, 12);
        // Four by four, wide enough for the limits of the rank 2 cases, so the refusal comes from
        // the limits and not from a short array.
        Array2D<float> a2(1, 4, 1, 4);
        // Three rows against limits of four. Here the limits match the data set and only the array
        // is too small.
        Array2D<float> narrow(1, 3, 1, 3);
        Array3D<float> a3(1, 4, 1, 3, 1, 1);
        if (c.Rank == 1) EXPECT_STOP(HDF5ReadDataR4(id_, "/Results", "Waterlevel", a1, {}, {}, 6), c.Stop);
        if (c.Rank == 2) EXPECT_STOP(HDF5ReadDataR4(id_, "/Results", "Waterlevel", {}, a2, {}, 6), c.Stop);
        if (c.Rank == 22) EXPECT_STOP(HDF5ReadDataR4(id_, "/Results", "Waterlevel", {}, narrow, {}, 6), c.Stop);
        if (c.Rank == 3) EXPECT_STOP(HDF5ReadDataR4(id_, "/Results", "Waterlevel", {}, {}, a3, 6), c.Stop);
    }
    // Limits and arrays agree at 3 by 3 and only the stored 4 by 3 differs, which shows that the
    // double and integer readers check the shape as well.
    HDF5SetLimits(id_, 1, 3, 1, 3);
    Array2D<double> d2(1, 3, 1, 3);
    Array2D<int> i2(1, 3, 1, 3);
    EXPECT_STOP(HDF5ReadDataR8(id_, "/Results", "Waterlevel", {}, d2, {}, 6), "HDF5ReadDataR8 - ModuleHDF5 - ERR08a");
    EXPECT_STOP(HDF5ReadDataI4(id_, "/Results", "Waterlevel", {}, i2, {}, 6), "HDF5ReadDataI4 - ModuleHDF5 - ERR08a");
    EXPECT_STOP(HDF5ReadDataI4(id_, "/Results", "Gone", {}, i2), "HDF5ReadDataI4 - ModuleHDF5 - ERR05");
    // The stops above must have given their lock back, otherwise TearDown would leave the instance
    // open.
    EXPECT_EQ(Ready(id_), IDLE_);
}

TEST_F(ModuleHDF5Read, HyperSlabRefusals) {
    Array2D<float> level(1, 4, 1, 3);
    level.Fill(2.0f);
    HDF5SetLimits(id_, 1, 4, 1, 3);
    HDF5WriteDataR4(id_, "/Results", "Level", "m", {}, level);
    // A data set of text: neither real nor integer.
    hid_t file = 0;
    GetHDF5FileID(id_, file);
    // A scalar has no dimensions, yet the test expects ERR04b and not the ERR09 of a wrong rank,
    // so the type has to be checked before the shape.
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, 4);
    const hid_t text = H5Dcreate2(file, "/Results/Text", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(text, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, "abcd");
    // These identifiers are closed here because HDF5 keeps a file open while objects in it are.
    // The file identifier belongs to the instance and is left alone.
    H5Dclose(text);
    H5Tclose(type);
    H5Sclose(space);

    const std::array<int, 2> lower{2, 1}, upper{3, 2};
    Array2D<float> box(2, 3, 1, 2);
    const auto stopText = [](const char* code) { return std::string("HDF5ReadHyperSlab - ModuleHDF5 - ") + code; };
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/None", "Level", lower, upper, {}, box), stopText("ERR01"));
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "None", lower, upper, {}, box), stopText("ERR02"));
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Text", lower, upper, {}, box), stopText("ERR04b"));

    // The array's bounds must be exactly the box, in the data set's rank.
    Array2D<float> shifted(1, 2, 1, 2);
    Array2D<float> bigger(2, 4, 1, 2);
    Array1D<float> flat(2, 3);
    // Holds the same four cells in a third dimension of length 1, and is refused for its rank.
    Array3D<float> deep(2, 3, 1, 2, 1, 1);
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Level", lower, upper, {}, shifted), stopText("ERR09"));
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Level", lower, upper, {}, bigger), stopText("ERR09"));
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Level", lower, upper, flat), stopText("ERR09"));
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Level", lower, upper, {}, {}, deep), stopText("ERR09"));
    // Without any array the answer is ERR09, unlike HDF5ReadDataR4, which gives ERR01.
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Level", lower, upper), stopText("ERR09"));
    // Bounds with one entry for a data set of two dimensions, while the array itself would fit.
    const int one[] = {2};
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Level", one, one, {}, box), stopText("ERR09"));

    // A box outside the data set.
    const std::array<int, 2> zeroLower{0, 1}, zeroUpper{1, 2};
    // This array matches its box exactly, so the bounds check passes and row 0, outside rows 1 to
    // 4, is what gives ERR08.
    Array2D<float> atZero(0, 1, 1, 2);
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Level", zeroLower, zeroUpper, {}, atZero), stopText("ERR08"));
    // Row 4 exists and row 5 does not. A box that is only partly outside is refused as a whole.
    const std::array<int, 2> pastLower{4, 3}, pastUpper{5, 3};
    Array2D<float> past(4, 5, 3, 3);
    EXPECT_STOP(HDF5ReadHyperSlab(id_, "/Results", "Level", pastLower, pastUpper, {}, past), stopText("ERR08"));
    EXPECT_EQ(Ready(id_), IDLE_);
}

}  // namespace

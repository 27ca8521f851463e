// Data sets of other number types than 4-byte reals (a result file made by
// another program): the scalar reader converts their values and writes
// nothing beyond its own arrays. Found by the browser export's fuzz target.
#include "hdf/HDFOutput.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <mfhdf.h>

#include <cstdint>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;

class ModuleHDFOutputReadTypes : public tidra::test::TempDirTest {};

// Writes one data set of the given type and shape; returns its reference.
int32 WriteSet(int32 sd, const char* name, int32 type, std::vector<int32> dims, const void* values) {
    const int32 sds = SDcreate(sd, name, type, static_cast<int32>(dims.size()), dims.data());
    std::vector<int32> start(dims.size(), 0);
    EXPECT_EQ(SDwritedata(sds, start.data(), nullptr, dims.data(), const_cast<void*>(values)), 0);
    const int32 ref = SDidtoref(sds);
    SDendaccess(sds);
    return ref;
}

TEST_F(ModuleHDFOutputReadTypes, OtherNumberTypesAreConvertedToReals) {
    const int32 sd = SDstart("types.hdf", DFACC_CREATE);
    ASSERT_NE(sd, FAIL);
    const double doubles[4] = {1.5, 2.5, -3.5, 4.5};
    const std::int32_t ints[6] = {1, 2, 3, -4, 5, 6};
    const std::int16_t shorts[8] = {1, 2, 3, 4, 5, 6, 7, -8};
    const std::uint8_t bytes[3] = {7, 8, 255};
    const int32 line = WriteSet(sd, "Line", DFNT_FLOAT64, {4}, doubles);
    const int32 plane = WriteSet(sd, "Plane", DFNT_INT32, {2, 3}, ints);  // 3 rows fastest, 2 columns
    const int32 cube = WriteSet(sd, "Cube", DFNT_INT16, {2, 2, 2}, shorts);
    const int32 small = WriteSet(sd, "Small", DFNT_UINT8, {3}, bytes);
    SDend(sd);

    HDFOutputObject* obj = nullptr;
    int read = 0, stat = -1;
    GetHDFFileAccess(&read);
    HDFOpenFile(obj, obj, "types.hdf", read, &stat);
    ASSERT_NE(obj, nullptr);

    tidra::Array1D<float> a(1, 4);
    SetHDFOutputParameters(obj, {.ILB = 1, .IUB = 4});
    HDFReadScalar(obj, a, {}, {}, line, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(std::vector<float>(a.begin(), a.end()), (std::vector<float>{1.5f, 2.5f, -3.5f, 4.5f}));

    tidra::Array2D<float> b(1, 3, 1, 2);
    SetHDFOutputParameters(obj, {.ILB = 1, .IUB = 3, .JLB = 1, .JUB = 2});
    HDFReadScalar(obj, {}, b, {}, plane, &stat);
    EXPECT_EQ(b(1, 1), 1.0f);
    EXPECT_EQ(b(1, 2), -4.0f);
    EXPECT_EQ(b(3, 2), 6.0f);

    tidra::Array3D<float> c(1, 2, 1, 2, 1, 2);
    SetHDFOutputParameters(obj, {.ILB = 1, .IUB = 2, .JLB = 1, .JUB = 2, .KLB = 1, .KUB = 2});
    HDFReadScalar(obj, {}, {}, c, cube, &stat);
    EXPECT_EQ(c(1, 1, 1), 1.0f);
    EXPECT_EQ(c(2, 2, 2), -8.0f);

    tidra::Array1D<float> d(1, 3);
    SetHDFOutputParameters(obj, {.ILB = 1, .IUB = 3});
    HDFReadScalar(obj, d, {}, {}, small, &stat);
    EXPECT_EQ(d(3), 255.0f);
    HDFCloseFile(obj);
}

}  // namespace

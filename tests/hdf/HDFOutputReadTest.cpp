// Reading data sets back into 1-D, 2-D and 3-D arrays, by name and by reference.
#include "hdf/HDFOutput.h"

#include "HDFOutputFileTest.h"
#include "HDFOutputTestReader.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

// Writes a small file of known values, reopens it for reading and checks what HDFReadScalar puts
// into arrays of one, two and three dimensions. The written values are built from their own
// indices, so a wrong cell, layer or data set shows up as a wrong number. A test sets the group,
// data set and window through Name, then passes its array in the slot for that rank and leaves the
// others empty. The later tests check the stop texts, the state of the object afterwards and that
// a refused read leaves the array alone.
inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
namespace hdf4 = tidra::test::hdf4;

const char* const FileName = "Initial.hdf";

// A file with "Temperature" (2-D 3 x 2, twice, the second + 100), "Layers"
// (3-D 3 x 2 x 2) and "Line" (1-D 4), opened for reading.
class ModuleHDFOutputRead : public tidra::test::HDFOutputFileTest {
protected:
    ModuleHDFOutputRead() : HDFOutputFileTest(FileName) {}
    void SetUp() override {
        HDFOutputFileTest::SetUp();
        Array2D<float> t(1, 3, 1, 2);
        // Gives 10 * i + j, so t(3, 2) is 32 in the first copy and 132 in the second.
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 3; ++i) t(i, j) = static_cast<float>(10 * i + j);
        SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .VGroupClass = "Scalar", .DataSetName = "Temperature",
                                     .ILB = 1, .IUB = 3, .JLB = 1, .JUB = 2, .KLB = 1, .KUB = 2});
        HDFWriteScalar2D(obj, t);
        for (float& v : t) v += 100.0f;
        // The second data set gets the same name in the same group, so reading by name has to
        // choose between the two.
        SetHDFDataSetName(obj, "Temperature");
        HDFWriteScalar2D(obj, t);
        Array3D<float> l(1, 3, 1, 2, 1, 2);
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 2; ++j)
                for (int i = 1; i <= 3; ++i) l(i, j, k) = static_cast<float>(100 * i + 10 * j + k);
        // Gives no bounds: the window 1 to 3, 1 to 2, 1 to 2 set for the first write is still in
        // force. The "Line" write below likewise changes just IUB.
        SetHDFOutputParameters(obj, {.VGroupName = "Layers", .DataSetName = "Layers"});
        HDFWriteScalar3D(obj, l);
        Array1D<float> line(1, 4);
        for (int i = 1; i <= 4; ++i) line(i) = static_cast<float>(i);
        SetHDFOutputParameters(obj, {.VGroupName = "Line", .DataSetName = "Line", .IUB = 4});
        HDFWriteScalar1D(obj, line);
        Close();
        int read = 0;
        GetHDFFileAccess(&read);
        HDFOpenFile(obj, obj, FileName, read);
    }
    void Name(const char* group, const char* set, int ilb, int iub, int jlb, int jub, int klb = 1) {
        SetHDFOutputParameters(obj, {.VGroupName = group, .DataSetName = set, .ILB = ilb, .IUB = iub, .JLB = jlb,
                                     .JUB = jub, .KLB = klb, .KUB = 2});
    }
};

TEST_F(ModuleHDFOutputRead, TwoDimensionalByNameTakesTheLastMemberAndKeepsTheBorder) {
    // One cell larger than the window on each side; the -1 in that border must survive the read.
    Array2D<float> a(0, 4, 0, 3);
    a.Fill(-1.0f);
    Name("Temperature", "Temperature   ", 1, 3, 1, 2);
    // Values the read has to replace: afterwards Start is back at zero and Stride at one.
    obj->Start = {5, 5, 5};
    int stat = -1;
    HDFReadScalar(obj, {}, a, {}, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    // 10 * 1 + 1 + 100, so the value comes from the second data set.
    EXPECT_EQ(a(1, 1), 111.0f);
    EXPECT_EQ(a(3, 2), 132.0f);
    EXPECT_EQ(a(0, 0), -1.0f);
    EXPECT_EQ(a(4, 3), -1.0f);
    EXPECT_EQ(obj->Start, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(obj->Stride, (std::array<int, 3>{1, 1, 1}));
    // A window of a larger data set goes to the array from index 1.
    Array2D<float> small(1, 2, 1, 1);
    Name("Temperature", "Temperature", 2, 3, 2, 2);
    HDFReadScalar(obj, {}, small);
    // Cell (2, 2) of the data set, 22 + 100, lands in (1, 1).
    EXPECT_EQ(small(1, 1), 122.0f);
    EXPECT_EQ(small(2, 1), 132.0f);
}

TEST_F(ModuleHDFOutputRead, ThreeDimensionalAndOneDimensionalAndByReference) {
    Array3D<float> a(0, 4, 0, 3, 0, 3);
    a.Fill(-1.0f);
    Name("Layers", "Layers", 1, 3, 1, 2);
    HDFReadScalar(obj, {}, {}, a);
    // 100 * 3 + 10 * 2 + 1: the third index is the layer.
    EXPECT_EQ(a(3, 2, 1), 321.0f);
    EXPECT_EQ(a(1, 1, 2), 112.0f);
    EXPECT_EQ(a(0, 0, 0), -1.0f);

    Array1D<float> line(0, 5);
    line.Fill(-1.0f);
    Name("Line", "Line", 1, 4, 1, 1);
    HDFReadScalar(obj, line);
    EXPECT_EQ(line(4), 4.0f);
    EXPECT_EQ(line(5), -1.0f);

    int ref = -1;
    {
        hdf4::File file(FileName);
        // Member 0 is the copy written first, the one that reading by name passes over.
        ref = file.DataSetsOf(*file.FindGroup("Temperature"))[0].Ref;
    }
    Array2D<float> first(1, 3, 1, 2);
    // Neither name exists in the file, so the read succeeds through the reference alone; 32
    // without the added 100 proves which copy was read.
    Name("Nowhere", "Nothing", 1, 3, 1, 2);
    HDFReadScalar(obj, {}, first, {}, ref);
    EXPECT_EQ(first(3, 2), 32.0f);
}

TEST_F(ModuleHDFOutputRead, MissingDataSetsStop) {
    Array2D<float> a(1, 3, 1, 2);
    Name("Nowhere", "Temperature", 1, 3, 1, 2);
    EXPECT_STOP(HDFReadScalar(obj, {}, a), "HDFReadScalar - ModuleHDFOutput - ERR00");
    // Differs from the stored name just in the case of its first letter, and that is enough not to
    // be found.
    Name("Temperature", "temperature", 1, 3, 1, 2);
    tidra::test::CaptureOutput out;
    EXPECT_STOP(HDFReadScalar(obj, {}, a), "HDFReadScalar - ModuleHDFOutput - ERR04");
    // The report pads both names to 64 characters and the file name to 132.
    EXPECT_EQ(out.Out(), " Element : " + tidra::CutPad("temperature", 64) + "\n Property: " +
                             tidra::CutPad("Temperature", 64) + "\n Not found in file: " +
                             tidra::CutPad(FileName, 132) + "\n");
    EXPECT_STOP(HDFReadScalar(obj, {}, a, {}, 9999), "istat error - HDFReadScalar - ModuleHDFOutPut - Error 5");
    int stat = -1;
    Ready(obj, stat);
    EXPECT_EQ(stat, 9);
}

TEST_F(ModuleHDFOutputRead, ArraysAndWindowsThatDoNotFitStopBeforeCopying) {
    const std::string two = "Error reading Scalar 2D - subroutine HDFReadScalar - ModuleHDFOutPut - Error ";
    const std::string one = "Error reading Scalar 1D - subroutine HDFReadScalar - ModuleHDFOutPut - Error ";
    // For a window of 3 x 2, wide has rows 0 to 5 where a bordered array has 0 to 4, shifted
    // starts at 2, and narrow has a single row. The shape of fits is right, so it fails through
    // its window alone.
    Array2D<float> wide(0, 5, 0, 3), shifted(2, 4, 1, 2), fits(1, 3, 1, 2), narrow(1, 1, 1, 2);
    Name("Temperature", "Temperature", 1, 3, 1, 2);
    EXPECT_STOP(HDFReadScalar(obj, {}, wide), two + "04");  // expects 4 columns of 3
    EXPECT_STOP(HDFReadScalar(obj, {}, shifted), two + "03");
    EXPECT_STOP(HDFReadScalar(obj, {}, narrow), two + "08");  // window of 3 into 1
    Name("Temperature", "Temperature", 2, 4, 1, 2);
    EXPECT_STOP(HDFReadScalar(obj, {}, fits), two + "08");  // beyond the data set
    Array1D<float> line(1, 4), fromTwo(2, 5);
    Name("Temperature", "Temperature", 1, 3, 1, 2);
    EXPECT_STOP(HDFReadScalar(obj, line), one + "06");  // rank 2
    Name("Line", "Line", 0, 4, 1, 1);
    EXPECT_STOP(HDFReadScalar(obj, line), one + "08");
    // With the same window, line gave 08; the array's lower bound is therefore tested before the
    // window.
    EXPECT_STOP(HDFReadScalar(obj, fromTwo), one + "05");

    const std::string three = "Error reading Scalar 3D - subroutine HDFReadScalar - ModuleHDFOutPut - Error 07";
    Array3D<float> box(1, 3, 1, 2, 1, 2);
    box.Fill(-1.0f);
    Name("Layers", "Layers", 2, 3, 1, 2);
    EXPECT_STOP(HDFReadScalar(obj, {}, {}, box), three);  // from I = 2 on it does not fit
    Name("Temperature", "Temperature", 1, 3, 1, 2);
    EXPECT_STOP(HDFReadScalar(obj, {}, {}, box), three);  // rank 2
    // No cell was touched by either refused read.
    for (float v : box) EXPECT_EQ(v, -1.0f);
}

}  // namespace

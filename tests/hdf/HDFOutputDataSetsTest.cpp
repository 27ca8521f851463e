// Writing one data set with its attributes and statistics, and the group
// bookkeeping, read back through the HDF4 library.
#include "hdf/HDFOutput.h"

#include "HDFOutputFileTest.h"
#include "HDFOutputTestReader.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <cmath>

// Writes data sets with the single-step routines of the output object, closes the file, and
// compares what the HDF4 library then finds in it with numbers worked out by hand. The object
// `obj` of the base fixture carries the group name, limits, fill value and identifiers from one
// call to the next, so each step sees what earlier steps left there. A data set must be written
// before it can be put into a group, and the group's range and count are updated after that. Close
// comes before the reader opens the file. Stops are matched by their exact text.
inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
namespace hdf4 = tidra::test::hdf4;

// Far below the ordinary values in these tests, so a cell holding it is the only kind left out of
// minimum and mean unless a case picks another fill value.
constexpr float Fill = -9.9e15f;
const char* const FileName = "DataSets_1.hdf";

class ModuleHDFOutputDataSets : public tidra::test::HDFOutputFileTest {
protected:
    ModuleHDFOutputDataSets() : HDFOutputFileTest(FileName) {}

    // A 2-D data set of the window 1..nI x 1..nJ, put into its group as a field writer does.
    void WriteField2D(const std::string& group, const std::string& name, const Array2D<float>& values,
                      float fill = Fill, const std::string& groupClass = "Scalar") {
        // The window is taken from the bounds of the array itself, so the whole array is written.
        SetHDFOutputParameters(obj, {.VGroupName = group,
                                     .VGroupClass = groupClass,
                                     .DataSetName = name,
                                     .Units = "m",
                                     .FillValue = fill,
                                     .ILB = values.LBound(1),
                                     .IUB = values.UBound(1),
                                     .JLB = values.LBound(2),
                                     .JUB = values.UBound(2)});
        // The single-step writer does not derive the sizes: Edges has to equal the extents of the
        // window, or WriteSDS2D stops with ERR04.
        obj->Rank = 2;
        obj->Edges = {values.Extent(1), values.Extent(2), 0};
        // The order matters: InsertObj2VG links the data set just written, and the two updates
        // then work on the group it was put into. Range before count also gives the attribute
        // order Minimum, Maximum, NumeroInstantes that the group test expects.
        WriteSDS2D(obj, values);
        InsertObj2VG(obj, DataSetTag);
        UpdateMinMax(obj);
        UpdateNumbersOfInstants(obj);
    }
};

// Fills the first index fastest: {1, 2, 3, 4, 5, 6} gives a(3, 1) = 3 and a(1, 2) = 4. The list
// must hold six values, because the iterator is advanced without a check.
Array2D<float> Field3x2(std::initializer_list<float> values) {
    Array2D<float> a(1, 3, 1, 2);
    auto it = values.begin();
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = *it++;
    return a;
}

// Each case is the same write with another relation between values and fill value. Minimum and
// mean take in only values strictly above the fill value; the maximum is taken over the whole
// window.
TEST_F(ModuleHDFOutputDataSets, AttributesComeInOrderWithTheStatistics) {
    struct Case {
        const char* Name;
        std::initializer_list<float> Values;
        float FillValue, Minimum, Maximum, Media;
    };
    // In AboveTwo the values 1 and 2 are both left out, 2 because it equals the fill value, so the
    // mean is (3 + 4 + 5 + 6) / 4 = 4.5. With nothing left, the minimum stays at 1.0e35 and the
    // mean becomes the fill value.
    const Case cases[] = {
        {"AllValues", {1, 2, 3, 4, 5, 6}, Fill, 1, 6, 3.5f},
        {"AboveTwo", {1, 2, 3, 4, 5, 6}, 2.0f, 3, 6, 4.5f},
        // Nothing above the fill value: no minimum and no mean.
        {"AllFill", {Fill, Fill, Fill, Fill, Fill, Fill}, Fill, 1.0e35f, Fill, Fill},
        {"LandOnly", {-99, -99, -99, -99, -99, -99}, -99.0f, 1.0e35f, -99.0f, -99.0f},
    };
    // Each case goes into a group of its own name, so no range is shared between cases. The order
    // of writing is also the index by which the data sets are found below.
    for (const Case& c : cases) WriteField2D(c.Name, c.Name, Field3x2(c.Values), c.FillValue);
    Close();

    hdf4::File file(FileName);
    ASSERT_EQ(file.DataSetCount(), 4);
    for (int n = 0; n < 4; ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.Name);
        const hdf4::DataSet d = file.DataSetAt(n);
        EXPECT_EQ(d.Name, c.Name);
        EXPECT_EQ(d.Type, DFNT_FLOAT32);
        // The comparison covers order as well as presence. The name and the unit are each stored
        // twice, as Name and long_name and as Units and units.
        EXPECT_EQ(d.AttributeNames(), (std::vector<std::string>{"_FillValue", "valid_range", "Name", "Maximum",
                                                                 "Minimum", "Media", "Units", "long_name", "units"}));
        EXPECT_EQ(d.Real("_FillValue"), c.FillValue);
        const hdf4::Attribute* range = d.Find("valid_range");
        ASSERT_NE(range, nullptr);
        // The pair is ordered minimum, maximum. For the all-fill cases this puts 1.0e35 before the
        // fill value.
        EXPECT_EQ(range->Reals, (std::vector<float>{c.Minimum, c.Maximum}));
        EXPECT_EQ(d.Text("Name"), c.Name);
        EXPECT_EQ(d.Real("Maximum"), c.Maximum);
        EXPECT_EQ(d.Real("Minimum"), c.Minimum);
        EXPECT_EQ(d.Real("Media"), c.Media);
        EXPECT_EQ(d.Text("Units"), "m");
        EXPECT_EQ(d.Text("long_name"), c.Name);
        EXPECT_EQ(d.Text("units"), "m");
        EXPECT_EQ(d.Values, std::vector<float>(c.Values));
        // The file has the second index first: 2 columns of 3 cells. The first index therefore
        // runs fastest, and the values come back in the order of the initializer list.
        EXPECT_EQ(d.Dims, (std::vector<int>{2, 3}));
    }
}

// A unit made only of blanks is stored as a single blank instead of being dropped, so the count of
// attributes does not depend on the unit. No group is involved here.
TEST_F(ModuleHDFOutputDataSets, BlankUnitsKeepNineAttributes) {
    Array1D<float> values(1, 3);
    values(1) = 1;
    values(2) = 5;
    values(3) = 3;
    SetHDFOutputParameters(obj, {.DataSetName = "Line", .Units = "   ", .FillValue = Fill, .ILB = 1, .IUB = 3});
    obj->Edges[0] = 3;
    WriteSDS1D(obj, values);
    Close();

    hdf4::File file(FileName);
    const hdf4::DataSet d = file.DataSetAt(0);
    EXPECT_EQ(d.AttributeNames().size(), 9u);
    EXPECT_EQ(d.Text("Units"), " ");
    EXPECT_EQ(d.Text("units"), " ");
    EXPECT_EQ(d.Real("Maximum"), 5.0f);
    EXPECT_EQ(d.Values, (std::vector<float>{1, 5, 3}));
}

// Calls the statistics directly, without writing. Limits and fill value reach them through the
// object, so each block below changes only the fields that differ from the block before.
TEST_F(ModuleHDFOutputDataSets, StatisticsOverTheLimits) {
    // The maximum starts at the first value and takes in fill values.
    Array1D<float> line(0, 4);
    // The 100 sits at index 0, outside the window 1..4, and would show up as the maximum if the
    // limits were ignored. Inside the window 9, 5 and 7 count, giving a mean of 21 / 3 = 7.
    const float values[] = {100, 9, 5, Fill, 7};
    for (int i = 0; i <= 4; ++i) line(i) = values[i];
    obj->FillValue = Fill;
    obj->ILB = 1;
    obj->IUB = 4;
    float minimum = 0, maximum = 0, mean = 0;
    DataSetStatistics1D(obj, minimum, maximum, mean, line);
    EXPECT_EQ(minimum, 5.0f);
    EXPECT_EQ(maximum, 9.0f);
    EXPECT_EQ(mean, 7.0f);

    // A fill value of 6 drops the 5 as well, leaving 9 and 7 with a mean of 8. The general routine
    // works on whichever single array it is given.
    obj->FillValue = 6.0f;
    DataSetStatistics(obj, minimum, maximum, mean, line);
    EXPECT_EQ(minimum, 7.0f);
    EXPECT_EQ(maximum, 9.0f);
    EXPECT_EQ(mean, 8.0f);

    // Every value at the fill value: the maximum is the fill value.
    obj->FillValue = 0.0f;
    Array1D<float> zeros(tidra::Bounds<1>{{1}, {4}}, 0.0f);
    DataSetStatistics1D(obj, minimum, maximum, mean, zeros);
    EXPECT_EQ(minimum, 1.0e35f);
    EXPECT_EQ(maximum, 0.0f);
    EXPECT_EQ(mean, 0.0f);

    // Only the corner cell lies above the fill value of -1, so minimum, maximum and mean all come
    // out as 3. ILB is still 1 from the blocks above, while IUB shrinks from 4 to 2.
    Array3D<float> cube(1, 2, 1, 2, 1, 2);
    for (float& v : cube) v = -1.0f;
    cube(2, 2, 2) = 3.0f;
    obj->FillValue = -1.0f;
    obj->JLB = obj->KLB = 1;
    obj->IUB = obj->JUB = obj->KUB = 2;
    DataSetStatistics3D(obj, minimum, maximum, mean, cube);
    EXPECT_EQ(minimum, 3.0f);
    EXPECT_EQ(maximum, 3.0f);
    EXPECT_EQ(mean, 3.0f);

    // Values that do not hold the window are refused.
    obj->ILB = -1;
    // The window now starts at -1, but the array begins at 0.
    EXPECT_STOP(DataSetStatistics1D(obj, minimum, maximum, mean, line),
                "Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
}

// Each value spells its own indices, 100i + 10j + k, so the order in the file can be read off
// directly: 111, 112 steps k, 211 steps i, and 121 steps j last. The cell order is thus [j][i][k].
TEST_F(ModuleHDFOutputDataSets, CubeIsStoredWithLayersFastest) {
    Array3D<float> cube(1, 2, 1, 2, 1, 2);
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 2; ++i) cube(i, j, k) = static_cast<float>(100 * i + 10 * j + k);
    SetHDFOutputParameters(obj, {.DataSetName = "Cube", .ILB = 1, .IUB = 2, .JLB = 1, .JUB = 2, .KLB = 1, .KUB = 2});
    obj->Rank = 3;
    obj->Edges = {2, 2, 2};
    // The two empty arguments stand for the 1-D and 2-D arrays; the one array present decides
    // which writer is used.
    WriteSDS(obj, {}, {}, cube);
    Close();

    hdf4::File file(FileName);
    const hdf4::DataSet d = file.DataSetAt(0);
    EXPECT_EQ(d.Values, (std::vector<float>{111, 112, 211, 212, 121, 122, 221, 222}));
    EXPECT_EQ(d.Real("Maximum"), 222.0f);
}

// The limits are filled in one dimension at a time, so each writer is called while just the pair
// it needs beyond the previous one is still unset. Each has its own number: 25, 24 and 23 for one,
// two and three dimensions.
TEST_F(ModuleHDFOutputDataSets, UnsetLimitsStopBeforeAnyDataSetIsCreated) {
    Array1D<float> line(1, 2);
    Array2D<float> plane(1, 2, 1, 2);
    Array3D<float> cube(1, 2, 1, 2, 1, 2);
    obj->Edges = {2, 2, 2};
    EXPECT_STOP(WriteSDS1D(obj, line), "Error in file ModuleHDFOutput -> Error n.SDS 25");
    obj->ILB = 1;
    obj->IUB = 2;
    EXPECT_STOP(WriteSDS2D(obj, plane), "Error in file ModuleHDFOutput -> Error n. 24");
    obj->JLB = 1;
    obj->JUB = 2;
    EXPECT_STOP(WriteSDS3D(obj, cube), "Error in file ModuleHDFOutput -> Error n. 23");
    EXPECT_STOP(WriteSDS(obj, {}, {}, cube), "Error in file ModuleHDFOutput -> Error n. 23");
    // The combined writer and statistics take exactly one array.
    obj->KLB = 1;
    obj->KUB = 2;
    // All limits are set by now, so what stops these calls is the number of arrays: none, then
    // two.
    EXPECT_STOP(WriteSDS(obj), "Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
    EXPECT_STOP(WriteSDS(obj, line, plane), "Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
    float minimum = -1, maximum = -1, mean = -1;
    EXPECT_STOP(DataSetStatistics(obj, minimum, maximum, mean), "Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
    EXPECT_STOP(DataSetStatistics(obj, minimum, maximum, mean, {}, plane, cube),
                "Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
    Close();
    hdf4::File file(FileName);
    // No data set in the file shows that the checks come before the library is asked to create
    // one.
    EXPECT_EQ(file.DataSetCount(), 0);
}

// Each step breaks one condition and keeps the earlier ones satisfied, so the stop can only come
// from the check meant: an empty window gives ERR03, a mismatch of sizes ERR04.
TEST_F(ModuleHDFOutputDataSets, WindowsThatTheValuesDoNotFillAreRefused) {
    Array2D<float> plane(1, 3, 1, 2);
    SetHDFOutputParameters(obj, {.DataSetName = "Plane", .ILB = 1, .IUB = 3, .JLB = 1, .JUB = 2});
    obj->Edges = {3, 2, 0};
    // No cell in the window.
    obj->IUB = 0;
    EXPECT_STOP(WriteSDS2D(obj, plane), "Subroutine WriteSDS; module ModuleHDFOutput.ERR03.");
    // Dimension sizes that are not those of the window.
    obj->IUB = 3;
    obj->Edges = {4, 2, 0};
    EXPECT_STOP(WriteSDS2D(obj, plane), "Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
    // Values that do not cover the window.
    obj->IUB = 4;
    // Edges of 4 now agree with the window 1..4, which leaves only the array, ending at 3, to
    // cause the stop.
    EXPECT_STOP(WriteSDS2D(obj, plane), "Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
    Close();
    hdf4::File file(FileName);
    EXPECT_EQ(file.DataSetCount(), 0);
}

// The range of the group is widened by each data set. The minimum goes 2, 2, 1 and the maximum 7,
// 7, 9, and the fill cell in the third field does not pull the minimum down.
TEST_F(ModuleHDFOutputDataSets, GroupCountsItsDataSetsAndKeepsTheirRange) {
    WriteField2D("WaterLevel", "First", Field3x2({2, 3, 4, 5, 6, 7}));
    WriteField2D("WaterLevel", "Second", Field3x2({3, 3, 3, 3, 3, 3}));
    // Same group name, another class: the group and its class stay.
    WriteField2D("WaterLevel", "Third", Field3x2({Fill, 1, 1, 1, 1, 9}), Fill, "Field");
    Close();

    hdf4::File file(FileName);
    const auto group = file.FindGroup("WaterLevel");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Class, "Scalar");
    EXPECT_EQ(group->AttributeNames(), (std::vector<std::string>{"Minimum", "Maximum", "NumeroInstantes"}));
    EXPECT_EQ(group->Find("Minimum")->Reals, std::vector<float>{1.0f});
    EXPECT_EQ(group->Find("Maximum")->Reals, std::vector<float>{9.0f});
    EXPECT_EQ(group->Find("NumeroInstantes")->Type, DFNT_INT32);
    EXPECT_EQ(group->Find("NumeroInstantes")->Ints, std::vector<int>{3});
    const auto sets = file.DataSetsOf(*group);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].Name, "First");
    EXPECT_EQ(sets[2].Name, "Third");
    // A member is stored as a pair that begins with its tag, here the one handed to InsertObj2VG.
    EXPECT_EQ(group->Members[0][0], DataSetTag);
}

TEST_F(ModuleHDFOutputDataSets, RangeGivenAsAValueStartsAtZero) {
    // Supplies a data set for the insertion below, in a group that is not looked at again.
    WriteField2D("Velocity Modulus", "Modulus", Field3x2({1, 1, 1, 1, 1, 1}));
    obj->VGroupRef = 0;
    SetHDFOutputParameters(obj, {.VGroupName = "Given"});
    InsertObj2VG(obj, DataSetTag);
    // With a value instead of a written field, the range of a fresh group begins at 0. The 2.5
    // raises only the maximum, and the 1.5 lies between 0 and 2.5 and changes nothing.
    UpdateMinMax(obj, 2.5f);
    UpdateMinMax(obj, 1.5f);
    Close();

    hdf4::File file(FileName);
    const auto group = file.FindGroup("Given");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Find("Minimum")->Reals, std::vector<float>{0.0f});
    EXPECT_EQ(group->Find("Maximum")->Reals, std::vector<float>{2.5f});
    // The count appears only when UpdateNumbersOfInstants is called, which is not done for this
    // group.
    EXPECT_EQ(group->Find("NumeroInstantes"), nullptr);
}

TEST_F(ModuleHDFOutputDataSets, FailedAttachOrCreateStopsWithItsOwnNumber) {
    Array1D<float> line(1, 2);
    line(1) = line(2) = 1.0f;
    SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .DataSetName = "T", .ILB = 1, .IUB = 2});
    obj->Edges[0] = 2;
    // Both identifiers are kept because each is replaced by -5 to make a library call fail, and
    // has to be put back before the next step that needs it.
    const int sd = obj->SDID, fileId = obj->FileID;

    obj->SDID = -5;
    EXPECT_STOP(WriteSDS1D(obj, line), "istat error - WriteSDS1D - ModuleHDFOutPut - Error 27");
    obj->SDID = sd;
    // This write succeeds and provides the data set that the insertions below refer to.
    WriteSDS1D(obj, line);

    obj->FileID = -5;
    EXPECT_STOP(InsertObj2VG(obj, DataSetTag), "istat error - InsertObj2VG - ModuleHDFOutPut - Error 5");
    HDFVGroupRecord record;
    EXPECT_STOP(HDFCreateVG_old(obj->FileID, record, "Tracer"),
                "istat error - HDFCreateVG_old - ModuleHDFOutPut - Error 4");
    obj->FileID = fileId;

    obj->VGroupRef = 54321;  // no such group
    EXPECT_STOP(UpdateMinMax(obj), "istat error - UpdateMinMax - ModuleHDFOutPut - Error 10");
    EXPECT_STOP(UpdateNumbersOfInstants(obj), "istat error - UpdateNumbersOfInstants - ModuleHDFOutPut - Error 5");

    // The file is still whole: the next insertion works.
    InsertObj2VG(obj, DataSetTag);
    UpdateNumbersOfInstants(obj);
    Close();
    hdf4::File file(FileName);
    // One member, although InsertObj2VG was called twice: the call that stopped left nothing in
    // the group.
    EXPECT_EQ(file.FindGroup("Temperature")->Members.size(), 1u);
}

TEST_F(ModuleHDFOutputDataSets, GroupAttributesOfAnotherShapeAreNotRead) {
    // Groups made by other means, whose attributes hold more than one value or
    // another type: reading them must not overrun the one value the writer holds.
    const auto makeGroup = [&](const char* name, const char* attribute, int32 type, int32 count) {
        // Attaching with -1 creates a new group.
        const int32 id = Vattach(obj->FileID, -1, "w");
        Vsetname(id, name);
        // Only type and count matter to the test. The bytes are stored as they are, and four
        // doubles are enough for each shape asked for below.
        const double values[4] = {1, 2, 3, 4};
        Vsetattr(id, attribute, type, count, values);
        Vdetach(id);
    };
    makeGroup("Wide", "Minimum", DFNT_FLOAT32, 4);
    makeGroup("Double", "Maximum", DFNT_FLOAT64, 1);
    makeGroup("Counted", "NumeroInstantes", DFNT_FLOAT32, 1);
    // The field itself is written into the existing group of that name; the stop comes when its
    // attribute is looked at. Counted has no range attributes, so it passes UpdateMinMax and stops
    // only at the count.
    EXPECT_STOP(WriteField2D("Wide", "W", Field3x2({1, 2, 3, 4, 5, 6})),
                "istat error - UpdateMinMax - ModuleHDFOutPut - Error 4");
    EXPECT_STOP(WriteField2D("Double", "D", Field3x2({1, 2, 3, 4, 5, 6})),
                "istat error - UpdateMinMax - ModuleHDFOutPut - Error 7");
    EXPECT_STOP(WriteField2D("Counted", "C", Field3x2({1, 2, 3, 4, 5, 6})),
                "istat error - UpdateNumbersOfInstants - ModuleHDFOutPut - Error 2");
}

TEST_F(ModuleHDFOutputDataSets, CreatedGroupIsLoneWithItsNameAndClass) {
    HDFVGroupRecord record;
    record.Class = "ParticleTrajectory";
    HDFCreateVG_old(obj->FileID, record, "Tracer 1");
    // The name in the record has the fixed length of 64, whereas the reader below returns it
    // without padding.
    EXPECT_EQ(record.Name, tidra::CutPad("Tracer 1", 64));
    EXPECT_GT(record.VGroupRef, 0);
    Close();

    hdf4::File file(FileName);
    const auto group = file.FindGroup("Tracer 1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Class, "ParticleTrajectory");
    // The reference put into the record is the one under which the file knows the group, so it can
    // be used to find the group again.
    EXPECT_EQ(group->Ref, record.VGroupRef);
    EXPECT_TRUE(group->Members.empty());
}

}  // namespace

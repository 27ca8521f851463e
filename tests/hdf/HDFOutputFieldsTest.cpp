// Output instants and scalar fields written into an HDF4 result file, read
// back through the HDF4 library and through hdp.
#include "hdf/HDFOutput.h"

#include "HDFOutputFileTest.h"
#include "HDFOutputTestReader.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

// Exercises the writers that do a whole output in one call: a scalar field of one to three
// dimensions, an output instant, and the grid. Each takes its group name, limits, number and unit
// from the shared object, where they stay until SetHDFOutputParameters replaces them, so a test
// sets them once and then changes only what differs. A status argument reports a locked or absent
// object, while bad windows stop with a text. The results are checked after Close, through the
// HDF4 library and, in the last test, through the hdp command.
inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
namespace hdf4 = tidra::test::hdf4;

// Lower than the border marker -777 too, so a border cell that slipped into a data set would count
// as data and show in its minimum.
constexpr float Fill = -9.9e15f;
const char* const FileName = "TransientHydrodynamics_1.hdf";

class ModuleHDFOutputFields : public tidra::test::HDFOutputFileTest {
protected:
    ModuleHDFOutputFields() : HDFOutputFileTest(FileName) {}
};

// A field over 0..4 x 0..3 whose border holds a marker that must not be written.
Array2D<float> WaterLevelField(float base) {
    // The array is one cell larger than the window 1..3 x 1..2 on each side. With a base of 0 the
    // inner values run from 11 at (1, 1) to 23 at (3, 2).
    Array2D<float> a(0, 4, 0, 3);
    for (float& v : a) v = -777.0f;
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = base + static_cast<float>(i + 10 * j);
    return a;
}

TEST_F(ModuleHDFOutputFields, WaterLevelSeriesMakesOneScalarGroup) {
    int stat = -1;
    // Set once for the series: group, unit, fill value and limits persist over the three writes.
    SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar", .Units = "m",
                                 .FillValue = Fill, .ILB = 1, .IUB = 3, .JLB = 1, .JUB = 2});
    const float bases[] = {0.0f, -20.0f, 10.0f};
    for (int n = 1; n <= 3; ++n) {
        // The data set name has to be reset each time, because a write leaves the generated name
        // in the object and the next write would use it again.
        SetHDFOutputParameters(obj, {.OutputNumber = n, .DataSetName = "NotDefined"});
        HDFWriteScalar2D(obj, WaterLevelField(bases[n - 1]), &stat);
        EXPECT_EQ(stat, 0);
    }
    // The generated name stays in the object, in its fixed length of 64.
    EXPECT_EQ(obj->DataSetName, tidra::CutPad("WaterLevel_3", 64));
    EXPECT_EQ(obj->Rank, 2);
    Close();

    hdf4::File file(FileName);
    const auto group = file.FindGroup("WaterLevel");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Class, "Scalar");
    EXPECT_EQ(group->AttributeNames(), (std::vector<std::string>{"Minimum", "Maximum", "NumeroInstantes"}));
    EXPECT_EQ(group->Find("Minimum")->Reals, std::vector<float>{-9.0f});  // 11 - 20
    EXPECT_EQ(group->Find("Maximum")->Reals, std::vector<float>{33.0f});  // 23 + 10
    EXPECT_EQ(group->Find("NumeroInstantes")->Ints, std::vector<int>{3});
    const auto sets = file.DataSetsOf(*group);
    ASSERT_EQ(sets.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(sets[n].Name, "WaterLevel_" + std::to_string(n + 1));
        EXPECT_EQ(sets[n].Dims, (std::vector<int>{2, 3}));
        EXPECT_EQ(sets[n].Text("Units"), "m");
    }
    // None of the marker values appear, and the first index runs fastest: row 11, 12, 13 precedes
    // 21, 22, 23.
    EXPECT_EQ(sets[0].Values, (std::vector<float>{11, 12, 13, 21, 22, 23}));
}

TEST_F(ModuleHDFOutputFields, GeneratedNamesCarryTheWholeOutputNumber) {
    // The numbers lie on both sides of three characters: 999 and -99 just fit, 1000 and -100 need
    // a fourth. Neither digits nor sign may be lost.
    const std::pair<int, const char*> cases[] = {
        {7, "Temperature_7"},   {0, "Temperature_0"},       {-5, "Temperature_-5"},     {999, "Temperature_999"},
        {-99, "Temperature_-99"}, {1000, "Temperature_1000"}, {-100, "Temperature_-100"},
    };
    Array1D<float> line(1, 2);
    line(1) = 1.0f;
    line(2) = 2.0f;
    SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .VGroupClass = "Scalar", .ILB = 1, .IUB = 2});
    for (const auto& [number, name] : cases) {
        // The name NotDefined asks for a generated one, made of the group name, an underscore and
        // the output number.
        SetHDFOutputParameters(obj, {.OutputNumber = number, .DataSetName = "NotDefined"});
        HDFWriteScalar1D(obj, line);
        EXPECT_EQ(obj->DataSetName, tidra::CutPad(name, 64));
    }
    // A name of its own is used unchanged; without new parameters the name repeats.
    SetHDFOutputParameters(obj, {.DataSetName = "Residual Water Level"});
    HDFWriteScalar1D(obj, line);
    HDFWriteScalar1D(obj, line);
    Close();

    hdf4::File file(FileName);
    const auto group = file.FindGroup("Temperature");
    ASSERT_TRUE(group);
    const auto sets = file.DataSetsOf(*group);
    // Seven generated names plus the same name written twice: a repeated name adds another data
    // set and does not replace the first.
    ASSERT_EQ(sets.size(), 9u);
    for (int n = 0; n < 7; ++n) EXPECT_EQ(sets[n].Name, cases[n].second);
    EXPECT_EQ(sets[7].Name, "Residual Water Level");
    EXPECT_EQ(sets[8].Name, "Residual Water Level");
    EXPECT_EQ(sets[0].Dims, std::vector<int>{2});
    EXPECT_EQ(group->Find("NumeroInstantes")->Ints, std::vector<int>{9});
}

TEST_F(ModuleHDFOutputFields, FieldOfTenByEightCellsAndFiveLayers) {
    // One border cell surrounds the window 1..10 x 1..8 x 1..5. The value 10000i + 100j + k tells
    // which cell a stored number came from.
    Array3D<float> field(0, 11, 0, 9, 0, 6);
    for (int k = 0; k <= 6; ++k)
        for (int j = 0; j <= 9; ++j)
            for (int i = 0; i <= 11; ++i) field(i, j, k) = static_cast<float>(10000 * i + 100 * j + k);
    SetHDFOutputParameters(obj, {.VGroupName = "Salinity", .VGroupClass = "Scalar", .OutputNumber = 1,
                                 .DataSetName = "NotDefined", .Units = "psu", .FillValue = Fill, .ILB = 1,
                                 .IUB = 10, .JLB = 1, .JUB = 8, .KLB = 1, .KUB = 5});
    int stat = -1;
    HDFWriteScalar3D(obj, field, &stat);
    EXPECT_EQ(stat, 0);
    Close();

    hdf4::File file(FileName);
    const hdf4::DataSet d = file.DataSetAt(0);
    EXPECT_EQ(d.Name, "Salinity_1");
    ASSERT_EQ(d.Dims, (std::vector<int>{8, 10, 5}));
    // Cell (i, j, k) at [j - 1][i - 1][k - 1].
    auto at = [&](int i, int j, int k) { return d.Values[((j - 1) * 10 + (i - 1)) * 5 + (k - 1)]; };
    EXPECT_EQ(at(1, 1, 1), 10101.0f);
    EXPECT_EQ(at(3, 7, 5), 30705.0f);
    EXPECT_EQ(at(10, 8, 2), 100802.0f);
    // The extremes are those of the window corners. With the border they would have been 0 and
    // 110906.
    EXPECT_EQ(d.Real("Minimum"), 10101.0f);
    EXPECT_EQ(d.Real("Maximum"), 100805.0f);
}

// With a status argument a locked or absent object is reported to the caller and nothing is
// written. The codes are 8 for a write lock, 7 for a read lock and 1 for no object.
TEST_F(ModuleHDFOutputFields, BusyOrMissingObjectWritesNothing) {
    Array1D<float> line(1, 2);
    Array2D<float> plane(1, 2, 1, 2);
    Array3D<float> cube(1, 2, 1, 2, 1, 2);
    SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .DataSetName = "T", .ILB = 1, .IUB = 2, .JLB = 1,
                                 .JUB = 2, .KLB = 1, .KUB = 2});
    int stat = -1;
    for (auto [write, read, expected] : {std::tuple{true, false, 8}, std::tuple{false, true, 7}}) {
        // The flags are set directly in the header, which imitates another user holding the lock
        // while the calls are made.
        obj->Header.WriteLock = write;
        obj->Header.ReadLock = read;
        HDFWriteScalar1D(obj, line, &stat);
        EXPECT_EQ(stat, expected);
        HDFWriteScalar2D(obj, plane, &stat);
        EXPECT_EQ(stat, expected);
        HDFWriteScalar3D(obj, cube, &stat);
        EXPECT_EQ(stat, expected);
        HDFWriteInstant(obj, 0.0f, {2002, 1, 1, 0, 0, 0}, std::nullopt, std::nullopt, std::nullopt, &stat);
        EXPECT_EQ(stat, expected);
        int reference = 0;
        // Looking up a reference writes nothing, yet a read lock turns it away as well.
        GetHDFSDSReference(obj, "T", reference, &stat);
        EXPECT_EQ(stat, expected);
    }
    // Both flags are cleared so that Close does not meet a lock that nobody would release.
    obj->Header.WriteLock = obj->Header.ReadLock = false;
    HDFOutputObject* none = nullptr;
    HDFWriteScalar2D(none, plane, &stat);
    EXPECT_EQ(stat, 1);
    Close();
    hdf4::File file(FileName);
    EXPECT_EQ(file.DataSetCount(), 0);
}

TEST_F(ModuleHDFOutputFields, FieldThatDoesNotHoldTheWindowIsRefused) {
    SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .DataSetName = "T", .ILB = 1, .IUB = 3, .JLB = 1,
                                 .JUB = 2, .KLB = 1, .KUB = 2});
    // Each array misses the window in a different place: the line ends at 2 instead of 3, the
    // plane covers columns 0..1 instead of 1..2, and the cube lacks layer 1.
    Array1D<float> line(1, 2);
    Array2D<float> plane(1, 3, 0, 1);
    Array3D<float> cube(1, 3, 1, 2, 2, 2);
    EXPECT_STOP(HDFWriteScalar1D(obj, line), "Subroutine HDFWriteScalar1D; module ModuleHDFOutput.ERR03.");
    EXPECT_STOP(HDFWriteScalar2D(obj, plane), "Subroutine HDFWriteScalar2D; module ModuleHDFOutput.ERR02.");
    EXPECT_STOP(HDFWriteScalar3D(obj, cube), "Subroutine HDFWriteScalar3D; module ModuleHDFOutput.ERR03.");
    // The stopped writes gave the lock back.
    int ready = 0;
    Ready(obj, ready);
    // The same answer, 9, is given for an object that holds neither lock; a lock left behind would
    // have given another code.
    EXPECT_EQ(ready, 9);

    // Unset limits stop in the data-set writer with its own text.
    obj->JLB = NotSet;
    // With a limit unset there is no window to compare the array with, so the same plane gets past
    // the check of HDFWriteScalar2D and is stopped further down.
    EXPECT_STOP(HDFWriteScalar2D(obj, plane), "Error in file ModuleHDFOutput -> Error n. 24");
    Close();
    hdf4::File file(FileName);
    EXPECT_EQ(file.DataSetCount(), 0);
}

TEST_F(ModuleHDFOutputFields, ReferenceOfADataSetByName) {
    Array1D<float> line(1, 2);
    SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .DataSetName = "Temperature_1", .ILB = 1, .IUB = 2});
    HDFWriteScalar1D(obj, line);
    // The write leaves the reference of its data set in the object, which gives the value to
    // compare with.
    const int written = obj->SDSRef;
    int reference = 0, stat = -1;
    // Trailing blanks in the name are ignored. The look-up is made while the file is still open
    // for output.
    GetHDFSDSReference(obj, "Temperature_1  ", reference, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(reference, written);
    // A name that is not in the file still gives status 0. Only the reference, -1, tells the
    // caller that nothing was found.
    GetHDFSDSReference(obj, "Salinity_1", reference, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(reference, -1);
}

TEST_F(ModuleHDFOutputFields, InstantCarriesTheDateAsNumbersAndTexts) {
    // Limits as a field writer would have left them. An instant is a line of six numbers, so the
    // writer needs a window of its own and must put these back afterwards.
    obj->ILB = 1;
    obj->IUB = 40;
    int stat = -1;
    SetHDFOutputParameters(obj, {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = 7,
                                 .DataSetName = "NotDefined", .Units = "--"});
    HDFWriteInstant(obj, 3600.0f, {2002, 3, 5, 9, 5, 30}, std::nullopt, std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(obj->ILB, 1);
    EXPECT_EQ(obj->IUB, 40);
    // Unlike the limits, rank and sizes keep the values of the instant just written.
    EXPECT_EQ(obj->Rank, 1);
    EXPECT_EQ(obj->Edges[0], 6);

    // Changing the number is enough here: an instant takes its name from the output number at each
    // write, even though the previous name is still in the object.
    SetHDFOutputParameters(obj, {.OutputNumber = 8});
    HDFWriteInstant(obj, 7200.0f, {2002, 12, 31, 12, 30, 0}, 14, 7, 1.5f, &stat);
    SetHDFOutputParameters(obj, {.OutputNumber = 1000});
    // High water at 0h 0min is a given time, not an absent one, so its text is written. The
    // amplitude is left out.
    HDFWriteInstant(obj, 0.0f, {2002, 1, 1, 0, 0, 0}, 0, 0);
    Close();

    hdf4::File file(FileName);
    const auto group = file.FindGroup("Instant");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Class, "Instant");
    // An instant only counts in its group. No range is kept, since the extremes of date components
    // would have no use.
    EXPECT_EQ(group->AttributeNames(), std::vector<std::string>{"NumeroInstantes"});
    EXPECT_EQ(group->Find("NumeroInstantes")->Ints, std::vector<int>{3});
    const auto sets = file.DataSetsOf(*group);
    ASSERT_EQ(sets.size(), 3u);

    const hdf4::DataSet& first = sets[0];
    EXPECT_EQ(first.Name, "Instante_7");
    EXPECT_EQ(first.Values, (std::vector<float>{2002, 3, 5, 9, 5, 30}));
    // The nine usual attributes come first, followed by the time and the texts of the date.
    EXPECT_EQ(first.AttributeNames(),
              (std::vector<std::string>{"_FillValue", "valid_range", "Name", "Maximum", "Minimum", "Media", "Units",
                                        "long_name", "units", "Tempo", "dia", "hora"}));
    EXPECT_EQ(first.Real("Tempo"), 3600.0f);
    // Month and day are padded with a blank to two characters, as is the minute in the next text.
    EXPECT_EQ(first.Text("dia"), "2002/ 3/ 5");
    EXPECT_EQ(first.Text("hora"), "9h 5min");
    EXPECT_EQ(first.Text("Units"), "--");

    const hdf4::DataSet& second = sets[1];
    EXPECT_EQ(second.Name, "Instante_8");
    // The amplitude goes between Tempo and dia, the high water text to the very end.
    EXPECT_EQ(second.AttributeNames(),
              (std::vector<std::string>{"_FillValue", "valid_range", "Name", "Maximum", "Minimum", "Media", "Units",
                                        "long_name", "units", "Tempo", "amplitude", "dia", "hora", "preia_mar"}));
    EXPECT_EQ(second.Real("amplitude"), 1.5f);
    EXPECT_EQ(second.Text("dia"), "2002/12/31");
    EXPECT_EQ(second.Text("hora"), "12h30min");
    EXPECT_EQ(second.Text("preia_mar"), "14h 7min");

    // With the fill value never set (0.0), zero components stay out of Minimum and Media.
    const hdf4::DataSet& third = sets[2];
    EXPECT_EQ(third.Name, "Instante_1000");
    EXPECT_EQ(third.Text("hora"), "0h 0min");
    EXPECT_EQ(third.Text("preia_mar"), "0h 0min");
    // Of 2002, 1, 1, 0, 0, 0 only the first three lie above 0, so the mean is 2004 / 3 = 668 and
    // the minimum is 1.
    EXPECT_EQ(third.Real("Minimum"), 1.0f);
    EXPECT_EQ(third.Real("Maximum"), 2002.0f);
    EXPECT_EQ(third.Real("Media"), 668.0f);
}

TEST_F(ModuleHDFOutputFields, TenInstantsAreCounted) {
    SetHDFOutputParameters(obj, {.VGroupName = "Instant", .VGroupClass = "Instant"});
    for (int n = 1; n <= 10; ++n) {
        SetHDFOutputParameters(obj, {.OutputNumber = n});
        HDFWriteInstant(obj, 60.0f * n, {2002, 3, 5, 9, n, 0});
    }
    Close();
    hdf4::File file(FileName);
    const auto group = file.FindGroup("Instant");
    ASSERT_TRUE(group);
    // The number of members and the count attribute are kept separately and have to agree.
    EXPECT_EQ(group->Members.size(), 10u);
    EXPECT_EQ(group->Find("NumeroInstantes")->Ints, std::vector<int>{10});
    EXPECT_EQ(file.DataSetsOf(*group)[9].Name, "Instante_10");
}

TEST_F(ModuleHDFOutputFields, HighWaterHourWithoutMinuteIsRefused) {
    SetHDFOutputParameters(obj, {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = 1});
    // The hour of high water is given as 14 and its minute is missing; the two are accepted only
    // together.
    EXPECT_STOP(HDFWriteInstant(obj, 0.0f, {2002, 3, 5, 9, 5, 0}, 14),
                "Subroutine HDFWriteInstant; module ModuleHDFOutput.ERR01.");
    int ready = 0;
    Ready(obj, ready);
    EXPECT_EQ(ready, 9);
}

// A file written the way a model module writes its results, listed by hdp.
TEST_F(ModuleHDFOutputFields, HdpListsTheGroupsAndDataSets) {
    Array2D<float> depth(1, 3, 1, 2);
    for (float& v : depth) v = 12.5f;
    // The coordinates belong to cell edges, so each has one entry more than the cells of its
    // direction: 3 for two columns, 4 for three rows.
    Array1D<float> xx(1, 3), yy(1, 4);
    for (int j = 1; j <= 3; ++j) xx(j) = 100.0f * (j - 1);
    for (int i = 1; i <= 4; ++i) yy(i) = 50.0f * (i - 1);
    // These limits serve the grid and both fields below, which relies on HDFWriteInstant restoring
    // them in between.
    SetHDFOutputParameters(obj, {.FillValue = Fill, .ILB = 1, .IUB = 3, .JLB = 1, .JUB = 2, .KLB = 1, .KUB = 1});
    HDFWriteGrid(obj, depth, xx, yy);
    for (int n = 1; n <= 2; ++n) {
        SetHDFOutputParameters(obj, {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = n,
                                     .Units = "--"});
        HDFWriteInstant(obj, 3600.0f * n, {2002, 3, 5, 9 + n, 0, 0});
        // The object holds one set of parameters, so group, class and unit are given again at each
        // change between instant and field.
        SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar", .DataSetName = "NotDefined",
                                     .Units = "m", .FillValue = Fill});
        HDFWriteScalar2D(obj, WaterLevelField(static_cast<float>(n)));
    }
    Close();

    // hdp is a separate program that reads the file from disk, so it runs after Close. Its error
    // output is captured too and appears in the message of a failed match.
    const std::string groups = tidra::test::CommandOutput(std::string("hdp dumpvg ") + FileName + " 2>&1");
    using ::testing::HasSubstr;
    EXPECT_THAT(groups, HasSubstr("name = Grid; class = Auxilary;"));
    EXPECT_THAT(groups, HasSubstr("name = Bathymetry; class = Scalar;"));
    EXPECT_THAT(groups, HasSubstr("name = Instant; class = Instant;"));
    EXPECT_THAT(groups, HasSubstr("name = WaterLevel; class = Scalar;"));
    // HDF4 numbers its types: 5 is a 32-bit real and 24 a 32-bit integer, each stored here as one
    // value of 4 bytes.
    EXPECT_THAT(groups, HasSubstr("attr0: name=Minimum type=5 count=1 size=4"));
    EXPECT_THAT(groups, HasSubstr("attr2: name=NumeroInstantes type=24 count=1 size=4"));
    EXPECT_THAT(groups, HasSubstr("class = CDF0.0;"));

    const std::string sets = tidra::test::CommandOutput(std::string("hdp dumpsds -h ") + FileName + " 2>&1");
    // The line end after the name keeps a longer name that merely begins the same way from
    // matching.
    for (const char* name : {"POSP2D_XX", "POSP2D_YY", "POSC2D_XX", "POSC2D_YY", "Bathymetry", "Instante_1",
                             "Instante_2", "WaterLevel_1", "WaterLevel_2"})
        EXPECT_THAT(sets, HasSubstr(std::string("Variable Name = ") + name + "\n")) << name;
    EXPECT_THAT(sets, HasSubstr("Deflate level = 5"));

    // The system's own lone groups in order of creation; the library's last.
    hdf4::File file(FileName);
    std::vector<std::string> own;
    const auto lone = file.LoneGroups();
    // The classes skipped are those the HDF4 library gives to the groups it makes itself for
    // dimensions, variables and the file as a whole.
    for (const auto& g : lone)
        if (g.Class != "Dim0.0" && g.Class != "Var0.0" && g.Class != "CDF0.0" && g.Class != "UDim0.0")
            own.push_back(g.Name);
    EXPECT_EQ(own, (std::vector<std::string>{"Grid", "Bathymetry", "Instant", "WaterLevel"}));
    // The list must hold something before its last element is taken.
    ASSERT_FALSE(lone.empty());
    EXPECT_EQ(lone.back().Class, "CDF0.0");
}

}  // namespace

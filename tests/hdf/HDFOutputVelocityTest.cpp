// Horizontal vectors written as two component groups under a parent group.
#include "hdf/HDFOutput.h"

#include "HDFOutputFileTest.h"
#include "HDFOutputTestReader.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

// Writes horizontal vectors as an X and a Y component and checks the groups, names and attributes
// that result. Parameters names the parent group and the output number; the writer puts two
// component groups below the parent, with one data set per call in each. The components carry
// their own ranges, while the parent carries the range of the vector's modulus. The write changes
// the names held by the object, so Parameters has to be called again before the next one.
inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
using tidra::Array2D;
using tidra::Array3D;
namespace hdf4 = tidra::test::hdf4;

// Marks cells without data, both in the arrays and as the FillValue given to the writer.
constexpr float Fill = -9.9e15f;
const char* const FileName = "Hydro_1.hdf";

class ModuleHDFOutputVelocity : public tidra::test::HDFOutputFileTest {
protected:
    ModuleHDFOutputVelocity() : HDFOutputFileTest(FileName) {}
    void Parameters(const char* parent, int n) {
        // The data set name is a placeholder: the writer sets its own, such as "Velocity - Y_3".
        SetHDFOutputParameters(obj, {.VGroupName = parent, .VGroupClass = "HorizontalVelocity", .OutputNumber = n,
                                     .DataSetName = "NotDefined", .Units = "m/s", .FillValue = Fill, .ILB = 1,
                                     .IUB = 3, .JLB = 1, .JUB = 2, .KLB = 1, .KUB = 2});
    }
    std::vector<std::string> MemberNames(const hdf4::File& file, const hdf4::Group& g) {
        std::vector<std::string> names;
        // Tag 1965 marks a member that is itself a group; the others are looked up as data sets.
        for (const auto& m : g.Members)
            names.push_back(m[0] == 1965 ? file.GroupByRef(m[1]).Name : file.DataSetByRef(m[1]).Name);
        return names;
    }
};

// One cell (2, 1) holds (3, 4); every other cell holds no data.
Array2D<float> Component(float value) {
    // Has a border of one cell around the window of 3 x 2.
    Array2D<float> a(0, 4, 0, 3);
    a.Fill(Fill);
    a(2, 1) = value;
    return a;
}

TEST_F(ModuleHDFOutputVelocity, HorizontalVelocityTwoInstants) {
    int stat = -1;
    Parameters("Horizontal Velocity", 3);
    HDFWriteHorizontalVelocity2D(obj, Component(3.0f), Component(4.0f), &stat);
    EXPECT_EQ(stat, 0);
    // The object is left describing the component written last, under names padded to 64
    // characters.
    EXPECT_EQ(obj->VGroupName, tidra::CutPad("Velocity - Y", 64));
    EXPECT_EQ(obj->VGroupClass, tidra::CutPad("Auxilary", 64));
    EXPECT_EQ(obj->DataSetName, tidra::CutPad("Velocity - Y_3", 64));
    const int secondGroup = obj->VGroupRef;
    Parameters("Horizontal Velocity", 4);
    HDFWriteHorizontalVelocity2D(obj, Component(6.0f), Component(8.0f));
    // The second instant goes into the group made by the first, not into a new one.
    EXPECT_EQ(obj->VGroupRef, secondGroup);
    Close();

    hdf4::File file(FileName);
    const auto parent = file.FindGroup("Horizontal Velocity");
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->Class, "HorizontalVelocity");
    EXPECT_EQ(MemberNames(file, *parent), (std::vector<std::string>{"Velocity - X", "Velocity - Y"}));
    // The modulus range and one count per call on the parent.
    EXPECT_EQ(parent->Find("Minimum")->Reals, std::vector<float>{0.0f});
    // The square root of 6 * 6 + 8 * 8; the first instant gave 5 from (3, 4).
    EXPECT_EQ(parent->Find("Maximum")->Reals, std::vector<float>{10.0f});
    EXPECT_EQ(parent->Find("NumeroInstantes")->Ints, std::vector<int>{2});
    const hdf4::Group x = file.GroupByRef(parent->Members[0][1]);
    const hdf4::Group y = file.GroupByRef(parent->Members[1][1]);
    EXPECT_EQ(y.Ref, secondGroup);
    // The suffix is the output number given to Parameters.
    EXPECT_EQ(MemberNames(file, x), (std::vector<std::string>{"Velocity - X_3", "Velocity - X_4"}));
    EXPECT_EQ(MemberNames(file, y), (std::vector<std::string>{"Velocity - Y_3", "Velocity - Y_4"}));
    EXPECT_EQ(x.Find("NumeroInstantes")->Ints, std::vector<int>{2});
    EXPECT_EQ(y.Find("NumeroInstantes")->Ints, std::vector<int>{2});
    // The component's own largest value, not the modulus.
    EXPECT_EQ(y.Find("Maximum")->Reals, std::vector<float>{8.0f});
    // Slowest first: two columns in J, then three rows in I.
    EXPECT_EQ(file.DataSetsOf(x)[1].Dims, (std::vector<int>{2, 3}));

    const std::string dump = tidra::test::CommandOutput(std::string("hdp dumpvg ") + FileName);
    EXPECT_THAT(dump, testing::HasSubstr("name = Horizontal Velocity; class = HorizontalVelocity;\n     number of entries = 2;"));
}

TEST_F(ModuleHDFOutputVelocity, FixedNamesAndNoDataGiveZero) {
    Parameters("Residual Velocity", 1);
    HDFWriteHorizontalVelocity2D(obj, Component(Fill), Component(Fill));
    Parameters("Residual Velocity", 2);
    // The modulus of (-55, 1) is about 55, yet the Maximum expected below stays 0: this cell does
    // not enter the parent's range.
    HDFWriteHorizontalVelocity2D(obj, Component(-55.0f), Component(1.0f));
    Close();
    hdf4::File file(FileName);
    const auto parent = file.FindGroup("Residual Velocity");
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->Find("Maximum")->Reals, std::vector<float>{0.0f});
    const hdf4::Group x = file.GroupByRef(parent->Members[0][1]);
    // Under this parent the data sets get no output number, so both instants have the same name.
    EXPECT_EQ(MemberNames(file, x), (std::vector<std::string>{"Residual Velocity - X", "Residual Velocity - X"}));
}

TEST_F(ModuleHDFOutputVelocity, OtherParentsWriteIntoTheirOwnComponents) {
    Array3D<float> u(1, 3, 1, 2, 1, 2), v(1, 3, 1, 2, 1, 2);
    u.Fill(Fill);
    v.Fill(Fill);
    // 5 and 12 give the modulus 13 expected for both parents.
    u(3, 2, 2) = 5.0f;
    v(3, 2, 2) = 12.0f;
    Parameters("Wind", 7);
    HDFWriteHorizontalVelocity(obj, u, v);
    // The same output number and component names as under "Wind". A component group has to be
    // sought below its own parent, or these data would join those of "Wind".
    Parameters("Current", 7);
    HDFWriteHorizontalVelocity(obj, u, v);
    Close();

    hdf4::File file(FileName);
    for (const char* name : {"Wind", "Current"}) {
        const auto parent = file.FindGroup(name);
        ASSERT_TRUE(parent) << name;
        EXPECT_EQ(MemberNames(file, *parent), (std::vector<std::string>{"X", "Y"}));
        EXPECT_EQ(parent->Find("Maximum")->Reals, std::vector<float>{13.0f});
        const hdf4::Group x = file.GroupByRef(parent->Members[0][1]);
        EXPECT_EQ(MemberNames(file, x), std::vector<std::string>{"X_7"}) << name;
        EXPECT_EQ(file.DataSetsOf(x)[0].Dims, (std::vector<int>{2, 3, 2}));
    }
}

TEST_F(ModuleHDFOutputVelocity, LockedObjectWritesNothing) {
    Parameters("Horizontal Velocity", 1);
    Write_Lock(obj);
    int stat = -1;
    HDFWriteHorizontalVelocity2D(obj, Component(1.0f), Component(1.0f), &stat);
    EXPECT_EQ(stat, 8);
    Write_Unlock(obj);
    Close();
    hdf4::File file(FileName);
    // Not even the parent group was created.
    EXPECT_TRUE(file.LoneGroups().empty());
}

}  // namespace

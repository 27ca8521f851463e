// Particle variables, trajectories and clouds in an HDF4 result file.
#include "hdf/HDFOutput.h"

#include "HDFOutputFileTest.h"
#include "HDFOutputTestReader.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

// Writes particle data in its three layouts and reads the closed file back to check how groups
// nest and how data sets are named. Single variables go into a group per variable name below a
// given parent, trajectories into a group per tracer with a subgroup per output, and clouds either
// into one named group or into a group per variable. The tests share the output object from the
// base class and must close it before reading. Array values encode their indices, which shows
// whether the right slice was written.
inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
namespace hdf4 = tidra::test::hdf4;

const char* const FileName = "Lagrangian_1.hdf";

class ModuleHDFOutputParticles : public tidra::test::HDFOutputFileTest {
protected:
    ModuleHDFOutputParticles() : HDFOutputFileTest(FileName) {}
    // Names stay in file order and repeats are kept, so comparisons with this list check the
    // writing order as well.
    std::vector<std::string> SetNames(const hdf4::File& file, const hdf4::Group& g) {
        std::vector<std::string> names;
        for (const auto& d : file.DataSetsOf(g)) names.push_back(d.Name);
        return names;
    }
};

TEST_F(ModuleHDFOutputParticles, VariablesGoIntoOneGroupPerNameUnderTheParent) {
    int parent = 0;
    // The call fills in the reference of the new group, which is later used both to write below it
    // and to find it in the file.
    HDFCreateVG(obj, "Origin", parent);
    Array1D<float> positions(1, 3);
    positions(1) = 1.5f;
    for (int n : {1, 2, 3}) HDFWriteParticleData(obj, parent, n, "XPos", "m", positions);
    // Trailing blanks are ignored when the group is looked up, so this lands in the existing
    // "XPos" group. The data set name keeps them, giving "XPos    _1", which differs from
    // "XPos_1".
    HDFWriteParticleData(obj, parent, 1, "XPos    ", "m", positions);  // the caller's field width
    HDFWriteParticleData(obj, parent, 12345, "XPos", "m", positions);
    // A map is written without its outermost rows and columns: 12 by 7 elements become 10 by 5.
    // The first value is then map(1, 1) = 101 and the last map(10, 5) = 510.
    Array2D<float> map(0, 11, 0, 6);
    for (int j = 0; j <= 6; ++j)
        for (int i = 0; i <= 11; ++i) map(i, j) = static_cast<float>(i + 100 * j);
    HDFWriteParticleData(obj, parent, 1, "Volume", "m3", {}, map);
    // Without an array not even an empty group is made, which is why the parent ends with two
    // members and not three.
    HDFWriteParticleData(obj, parent, 2, "Nothing", "m3");  // no array: nothing
    Close();

    hdf4::File file(FileName);
    const hdf4::Group origin = file.GroupByRef(parent);
    ASSERT_EQ(origin.Members.size(), 2u);
    // A member is a pair whose second number is the reference used to look up the group.
    const hdf4::Group xpos = file.GroupByRef(origin.Members[0][1]);
    EXPECT_EQ(xpos.Name, "XPos");
    EXPECT_EQ(xpos.Class, "");
    EXPECT_TRUE(xpos.Attributes.empty());
    EXPECT_EQ(SetNames(file, xpos),
              (std::vector<std::string>{"XPos_1", "XPos_2", "XPos_3", "XPos    _1", "XPos_12345"}));
    const hdf4::DataSet volume = file.DataSetsOf(file.GroupByRef(origin.Members[1][1]))[0];
    EXPECT_EQ(volume.Name, "Volume_1");
    EXPECT_EQ(volume.Dims, (std::vector<int>{5, 10}));
    EXPECT_EQ(volume.Values.front(), 101.0f);
    EXPECT_EQ(volume.Values.back(), 510.0f);
}

TEST_F(ModuleHDFOutputParticles, VariableDataFailuresStop) {
    // Two rows leave nothing between the border rows, and the shifted array has no element 1,
    // where the map accepted above begins its data. Both are refused.
    Array2D<float> tooSmall(1, 2, 1, 4), shifted(2, 6, 2, 6);
    EXPECT_STOP(HDFWriteParticleData(obj, 1, 1, "V", "m", {}, tooSmall), "HDFWriteParticleData - ModuleHDFOutput - ERR01");
    EXPECT_STOP(HDFWriteParticleData(obj, 1, 1, "V", "m", {}, shifted), "HDFWriteParticleData - ModuleHDFOutput - ERR01");
    Array1D<float> line(1, 2);
    // The parent reference belongs to no group made here, so this failure has its own code, apart
    // from the one for array shapes.
    EXPECT_STOP(HDFWriteParticleData(obj, 4711, 1, "V", "m", line), "HDFWriteParticleData - ModuleHDFOutput - ERR05");
}

TEST_F(ModuleHDFOutputParticles, TrajectoriesOfTwoTracers) {
    Array3D<float> d(1, 2, 1, 3, 1, 4);
    for (int t = 1; t <= 2; ++t)
        for (int v = 1; v <= 3; ++v)
            for (int k = 1; k <= 4; ++k) d(t, v, k) = static_cast<float>(100 * t + 10 * v + k);
    const std::vector<std::string> names{"X", "Y", "Z"}, units{"m", "m", "m"};
    // The write needs limits of its own for the data sets. These odd values show that the caller's
    // limits are still there afterwards.
    SetHDFOutputParameters(obj, {.ILB = 7, .IUB = 9});
    int stat = -1;
    HDFWriteParticleTraj(obj, d, names, units, 3, 1, 0, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    HDFWriteParticleTraj(obj, d, names, units, 3, 2, 0);
    EXPECT_EQ(obj->ILB, 7);
    EXPECT_EQ(obj->IUB, 9);
    // Output 1 already exists for these tracers, so writing it again stops instead of adding a
    // second group of that name.
    EXPECT_STOP(HDFWriteParticleTraj(obj, d, names, units, 3, 1, 0),
                "Subroutine HDFWriteParticleTraj; module ModuleHDFOutput.ERR01.");
    // Five values are asked for, but the third dimension holds four.
    EXPECT_STOP(HDFWriteParticleTraj(obj, d, names, units, 5, 3, 0),
                "Subroutine HDFWriteParticleTraj; module ModuleHDFOutput.ERR03.");
    Close();

    hdf4::File file(FileName);
    for (int t = 1; t <= 2; ++t) {
        const auto tracer = file.FindGroup("Tracador" + std::to_string(t));
        ASSERT_TRUE(tracer);
        EXPECT_EQ(tracer->Class, "ParticleTrajectory");
        // The count stays at 2, so the two stopped calls added no output.
        EXPECT_EQ(tracer->Find("NumeroInstantes")->Ints, std::vector<int>{2});
        ASSERT_EQ(tracer->Members.size(), 2u);
        for (int n = 0; n < 2; ++n) {
            const hdf4::Group output = file.GroupByRef(tracer->Members[n][1]);
            EXPECT_EQ(output.Name, "Instante" + std::to_string(n + 1));
            EXPECT_EQ(output.Class, "Auxilary");
            EXPECT_EQ(SetNames(file, output), names);
            // Index 1 is the second variable, cut to the three values asked for. Tracer 1 gives
            // 121, 122, 123, and the fourth value is left out.
            EXPECT_EQ(file.DataSetsOf(output)[1].Values, (std::vector<float>{100.0f * t + 21, 100.0f * t + 22, 100.0f * t + 23}));
        }
    }
}

TEST_F(ModuleHDFOutputParticles, GroupedAndFlatClouds) {
    Array2D<float> d(1, 4, 1, 3);
    for (int v = 1; v <= 3; ++v)
        for (int p = 1; p <= 4; ++p) d(p, v) = static_cast<float>(10 * p + v);
    const std::vector<std::string> names{"Oil", "Water", "Age"}, units{"kg", "kg", "s"};
    // The blanks around the group name are dropped, so this call and the next one write into the
    // same "Spill" group.
    HDFWriteParticleCloud(obj, d, names, units, 1, true, 0, "  Spill  ");
    HDFWriteParticleCloud(obj, d, names, units, 2, true, 0, "Spill");
    // The flat layout takes its group class from the object, so it has to be set before the call.
    SetHDFVGroupClass(obj, "ParticleCloud");
    HDFWriteParticleCloud(obj, d, {" Oil ", "Water", "Age"}, units, 7, false, 0);
    Close();

    hdf4::File file(FileName);
    const auto spill = file.FindGroup("Spill");
    ASSERT_TRUE(spill);
    // The count goes up per variable, not per output: two writes of three variables make 6.
    EXPECT_EQ(spill->Find("NumeroInstantes")->Ints, std::vector<int>{6});
    EXPECT_EQ(SetNames(file, file.GroupByRef(spill->Members[1][1])), names);
    const auto oil = file.FindGroup("Cloud_Oil");
    ASSERT_TRUE(oil);
    EXPECT_EQ(oil->Class, "ParticleCloud");
    // The name " Oil " is trimmed before it is used for both the group and the data set, and the
    // output number 7 becomes the suffix.
    EXPECT_EQ(SetNames(file, *oil), std::vector<std::string>{"Oil_7"});
    // This is the first variable over the four particles: 10 * p + 1 for p from 1 to 4.
    EXPECT_EQ(file.DataSetsOf(*oil)[0].Values, (std::vector<float>{11, 21, 31, 41}));
    EXPECT_EQ(SetNames(file, *file.FindGroup("Cloud_Water")), std::vector<std::string>{"Water_7"});
}

}  // namespace

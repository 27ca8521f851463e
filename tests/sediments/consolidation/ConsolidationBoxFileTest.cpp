// The porosity from boxes on the box module itself: a box file of one box
// over the first two columns, read by a box instance that lives only while
// the field is built.
#include "ConsolidationFixture.h"

inline namespace TIDRA_FILE_ID {

using namespace tidra::test::consolidation;
using tidra::NullReal;
using tidra::test::WriteFile;

using ModuleConsolidationBoxFile = ConsolidationFixtureBase;

TEST_F(ModuleConsolidationBoxFile, TheBoxModuleGivesTheCellsTheirBoxes) {
    // Grid indices; the box takes rows 1 to 2 and columns 1 to 2 at every layer.
    WriteFile("boxes.dat", "TYPE : 1\nHMIN_BOX : 0\n<beginpolygon>\n<<beginvertix>>\n1 1\n2 1\n2 2\n1 2\n"
                           "<<endvertix>>\n<endpolygon>\n");
    Build("PO_INITIALIZATION_METHOD : BOXES\nPO_FILENAME : boxes.dat\nPO_BOXESFIELD : 0.3\nPO_DEFAULTVALUE : 0.1\n");
    ASSERT_NE(Consolidation, nullptr);
    EXPECT_EQ(Me().ObjBoxDif, nullptr);
    const tidra::Array3D<float>& f = Me().Porosity.Field3D;
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) {
                // Outside the box: the default at the water point, null on land.
                const float expected = j <= 2 ? 0.3f : Land(i, j) ? NullReal : 0.1f;
                EXPECT_EQ(f(i, j, k), expected) << i << " " << j << " " << k;
            }
    // The box instance let every object go: the kill releases them all.
    EXPECT_EQ(Map->Header.Users, 1);
    int stat = -1;
    Kill(&stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Clock->Header.Users, 1);
}

}  // namespace

// The construction summary and the group names of the result files.
#include "LagrangianStepFixture.h"

namespace tidra::test {
// Two checks that need no model run: GroupName is called on plain identifiers, and the summary is
// printed from origins, particles and groups put by hand into the fixture's Me. The printed text
// is captured, cut into lines and compared with the full list, so order, blank lines and padding
// all count.
inline namespace TIDRA_FILE_ID {

class ModuleLagrangianSummary : public LagrangianStepTest {};

TEST_F(ModuleLagrangianSummary, GroupNames) {
    struct Case {
        int ID;
        const char* Name;
    };
    // Identifiers past three characters are written in full.
    const Case cases[] = {{1, "Group_1"}, {7, "Group_7"}, {12, "Group_12"}, {1000, "Group_1000"},
                          {-100, "Group_-100"}};
    for (const Case& c : cases) EXPECT_EQ(LG::GroupName(c.ID), c.Name);
}

TEST_F(ModuleLagrangianSummary, OneBlockPerGroupAndOrigin) {
    LG::Origin& a = AddOrigin(1, 2);
    a.GroupID = 7;
    AddParticle(a, Centre(2, 3, 2));
    AddParticle(a, Centre(2, 3, 2));
    LG::Origin& b = AddOrigin(1, 2);
    b.GroupID = 1000;
    // Each origin is empty where the other is filled: a has two particles and no properties, b no
    // particles and three properties. A count taken from the wrong origin or the wrong list
    // therefore shows in the last two lines of a block.
    b.nProperties = 3;
    Me.nGroups = 2;
    Me.GroupIDs.Allocate(Bounds<1>{{1}, {2}});
    Me.GroupIDs(1) = 7;
    Me.GroupIDs(2) = 1000;
    Me.nOriginsGroup.Allocate(Bounds<1>{{1}, {2}}, 1);
    CaptureOutput out;
    LG::PrintConstructionSummary(Me);
    const std::vector<std::string> expected = {
        " ----------------------- LAGRANGIAN -----------------------",
        "",
        " Number of Origins :  2",
        " Number of Groups  :  2",
        "",
        " GroupID           :  7",
        " ---Number of Orig.:  1",
        "",
        " GroupID           :  1000",
        " ---Number of Orig.:  1",
        "",
        " Origin            : origin 1",
        " ---Group ID       :  7",
        " ---Number of Part.:  2",
        " ---Number of Prop.:  0",
        "",
        " Origin            : origin 2",
        " ---Group ID       :  1000",
        " ---Number of Part.:  0",
        " ---Number of Prop.:  3",
        "",
    };
    EXPECT_EQ(SplitLines(out.Out()), expected);
}

}  // namespace
}  // namespace tidra::test

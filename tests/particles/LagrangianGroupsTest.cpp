// The emission words of an origin and the origin groups.
#include "particles/ParticleOrigins.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks how an origin's two emission words turn into codes or a stop, how two property lists are
// compared, and how origins sharing a GroupID are gathered into the group arrays. The emission
// tests call ConstructEmissionType on local objects from a table of cases. The group tests build a
// linked list of origins with Add, then call VerifyOriginProperties on the whole list or compare
// two origins directly. Refusals are checked twice: by the stop message and by the text printed
// before it.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleLagrangian;

TEST(ModuleLagrangianEmissionType, WordsBecomeCodes) {
    struct Case {
        const char* Spatial;
        const char* Temporal;
        int SpatialCode, TemporalCode;
    };
    // Blanks on either side of a word do not count: "  Accident " still gives 2. The three rows
    // reach each spatial code and both temporal codes.
    const Case cases[] = {{"Point", "Continuous", 1, 1},
                          {"  Accident ", "Instantaneous", 2, 2},
                          {"Box", " Continuous", 3, 1}};
    for (const Case& c : cases) {
        LagrangianObject me;
        ModuleBoxDif::BoxDifObject boxes;  // a box file was opened
        // Box is accepted outside the editor only when this pointer is set; the other two rows do
        // not depend on it.
        me.ObjParticBox = &boxes;
        Origin o;
        ConstructEmissionType(me, o, c.Spatial, c.Temporal, false);
        EXPECT_EQ(o.EmissionSpatial, c.SpatialCode) << c.Spatial;
        EXPECT_EQ(o.EmissionTemporal, c.TemporalCode) << c.Temporal;
    }
}

TEST(ModuleLagrangianEmissionType, RefusalsWithTheirLines) {
    struct Case {
        const char* Spatial;
        const char* Temporal;
        bool Editor;
        std::string Lines;
        const char* Stop;  // nullptr: accepted
    };
    // Matching is case-sensitive, so "point" is refused. The editor flag lifts only the box-file
    // condition: Accident with Continuous stops either way, while Box with Instantaneous passes in
    // the editor although no box object is set.
    const Case cases[] = {
        {"point", "Continuous", false,
         " Unknown Spatial Emission type point\n Valid option [1] :Point\n Valid option [2] :Box\n"
         " Valid option [3] :Accident\n Origin           :Spill\n",
         "ConstructEmissionType - ModuleLagrangian - ERR01"},
        {"Point", "************", true,
         " Unknown Temporal Emission type ************\n Valid option [1] :Continuous\n"
         " Valid option [2] :Instantaneous\n Origin           :Spill\n",
         "ConstructEmissionType - ModuleLagrangian - ERR01"},
        {"Accident", "Continuous", false, " Cant emit particle in continous as accident\n Origin :Spill\n",
         "ConstructEmissionType - ModuleLagrangian - ERR02"},
        {"Accident", "Continuous", true, " Cant emit particle in continous as accident\n Origin :Spill\n",
         "ConstructEmissionType - ModuleLagrangian - ERR02"},
        {"Box", "Instantaneous", false,
         " Cant emit particle in a box, once keyword PARTIC_BOX wasnt given\n Origin :Spill\n",
         "ConstructEmissionType - ModuleLagrangian - ERR03"},
        {"Box", "Instantaneous", true, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Spatial) + "/" + c.Temporal + (c.Editor ? " editor" : " model"));
        LagrangianObject me;
        Origin o;
        // The name has a leading blank and is padded to TextLength, yet the expected lines end in
        // plain "Spill", so the message must trim both sides.
        o.Name = CutPad(" Spill", TextLength);
        CaptureOutput out;
        if (c.Stop) {
            EXPECT_STOP(ConstructEmissionType(me, o, c.Spatial, c.Temporal, c.Editor), c.Stop);
        } else {
            ConstructEmissionType(me, o, c.Spatial, c.Temporal, c.Editor);
        }
        // Runs for the accepted case too, which must print nothing at all.
        EXPECT_EQ(out.Out(), c.Lines);
    }
}

// Origins of a group list whose names the test gives.
class ModuleLagrangianGroups : public ::testing::Test {
protected:
    // The head is passed both as the list and as the member to delete, so the loop relies on
    // DeleteOrigin leaving the head at the next origin.
    void TearDown() override {
        while (Me.FirstOrigin) DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
    }
    // Appends at the tail, so list order is call order, which the group order and the
    // first/current origin of the message depend on. The origin belongs to Me and the reference
    // holds until TearDown.
    Origin& Add(const std::string& name, int group, const std::vector<std::string>& properties) {
        Origin* o = nullptr;
        AllocateNewOrigin(o);
        o->Name = name;
        o->GroupID = group;
        for (const std::string& p : properties) {
            OriginProperty* prop = nullptr;
            AllocateNewProperty(prop);
            prop->Name = p;
            InsertPropertyToList(Me, *o, prop, true);
        }
        // Walking the address of each link lets an empty list and a filled one be handled alike.
        Origin** end = &Me.FirstOrigin;
        while (*end) end = &(*end)->Next;
        *end = o;
        o->ID = ++Me.nOrigins;
        return *o;
    }
    static std::vector<int> Entries(const Array1D<int>& a) { return {a.begin(), a.end()}; }
    LagrangianObject Me;
};

TEST_F(ModuleLagrangianGroups, GroupsInTheOrderTheyFirstAppear) {
    VerifyOriginProperties(Me);
    EXPECT_EQ(Me.nGroups, 0);
    EXPECT_EQ(Me.GroupIDs.Size(), 0u);

    Add("a", 3, {"temperature"});
    Add("b", 1, {"salinity"});
    Origin& c = Add("c", 3, {"temperature"});
    Add("d", 2, {});
    c.FirstProperty->Units = "other";  // only names count
    c.FirstProperty->Concentration = 9.0f;
    // Second call on the same object: the empty arrays of the first call must give way to new
    // ones. Groups arrive as 3, 1, 3, 2, giving identifiers 3, 1, 2 with 2, 1, 1 origins.
    VerifyOriginProperties(Me);
    EXPECT_EQ(Me.nGroups, 3);
    EXPECT_EQ(Entries(Me.GroupIDs), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(Entries(Me.nOriginsGroup), (std::vector<int>{2, 1, 1}));
    for (const Array1D<int>* a : {&Me.Data1DVGroup, &Me.Data2DVGroup, &Me.Data3DVGroup, &Me.GroupVGroup})
        EXPECT_EQ(a->GetBounds(), (Bounds<1>{{1}, {3}}));
}

TEST_F(ModuleLagrangianGroups, SameNamesInTheSameOrder) {
    struct Case {
        std::vector<std::string> A, B;
        bool Same;
    };
    const Case cases[] = {
        {{"temperature", "salinity"}, {"temperature", "salinity"}, true},
        {{"temperature", "salinity"}, {"salinity", "temperature"}, false},
        {{"temperature"}, {"temperature", "salinity"}, false},
        {{}, {}, true},
    };
    // Origins of earlier cases stay in Me, which is harmless because only the two given are
    // compared. Both directions are tried so that a list that is the start of the other is refused
    // from either side.
    for (const Case& c : cases) {
        Origin& a = Add("a", 1, c.A);
        Origin& b = Add("b", 1, c.B);
        EXPECT_EQ(SameOriginProperties(a, b), c.Same);
        EXPECT_EQ(SameOriginProperties(b, a), c.Same);
    }
    // Trailing blanks do not count; leading blanks do.
    Origin& a = Add("a", 1, {"salinity"});
    Origin& b = Add("b", 1, {"salinity"});
    // The name is changed after insertion, so only the comparison sees the blanks.
    b.FirstProperty->Name = "salinity   ";
    EXPECT_TRUE(SameOriginProperties(a, b));
    b.FirstProperty->Name = " salinity";
    EXPECT_FALSE(SameOriginProperties(a, b));
}

// Both origins of group 5 hold the same two names, so the order alone causes the stop. The origin
// of group 6 between them must not be compared with either.
TEST_F(ModuleLagrangianGroups, AGroupMixingPropertyListsStops) {
    Add(CutPad(" Outfall ", TextLength), 5, {"temperature", "salinity"});
    Add("other", 6, {"oxygen"});
    Add("  River", 5, {"salinity", "temperature"});
    CaptureOutput out;
    EXPECT_STOP(VerifyOriginProperties(Me), "VerifyOriginProperties - ModuleLagrangian - ERR01");
    const std::vector<std::string> lines = SplitLines(out.Out());
    // An assertion that ends the test here, since the lines below index the vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], " Origins in the same Group but with different properties");
    EXPECT_EQ(lines[1], " First   Origin :Outfall");
    EXPECT_EQ(lines[2], " Current Origin :River");
    EXPECT_EQ(lines[3], " Group ID       : 5");
}

}  // namespace

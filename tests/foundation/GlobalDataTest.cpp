/*
 * Checks the table of property names and numbers: how it is filled, in what order it lies, and how
 * it is searched in both directions. A look-up by name builds the table when it is still empty,
 * ConstructPropList builds it outright, and AddPropList appends single entries. Names are stored
 * blank-padded to 128 characters, so expected names go through CutPad first. The table is state
 * shared by the whole module. The first and last tests expect it untouched, so they cannot run
 * after another test has filled it in the same process.
 */
#include "foundation/GlobalData.h"
#include "foundation/Instance.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <set>
#include <string>

using namespace ModuleGlobalData;

inline namespace TIDRA_FILE_ID {

TEST(ModuleGlobalData, ListIsBuiltOnFirstLookUpOnce) {
    EXPECT_EQ(PropertyList().Count, 0);
    EXPECT_TRUE(CheckPropertyName("salinity"));
    const PropList& list = PropertyList();
    ASSERT_EQ(list.Count, 109);
    EXPECT_EQ(list.IDNumber.Size(), 109u);
    EXPECT_EQ(list.Name.Size(), 109u);
    // A second look-up by name and one by number follow, and the sizes are then read again. A
    // build repeated on a later look-up would show as more than 109 entries.
    int id = 0;
    EXPECT_TRUE(CheckPropertyName("oxygen", &id));
    std::string name;
    int stat = 0;
    GetPropertyName(1, name, 128, stat);
    EXPECT_EQ(PropertyList().Count, 109);
    EXPECT_EQ(PropertyList().IDNumber.Size(), 109u);
}

TEST(ModuleGlobalData, OrderSpellingsAndIdentifiers) {
    ConstructPropList();
    const PropList& list = PropertyList();
    ASSERT_EQ(list.Count, 109);
    // Entries in list order, as stored (128 characters, blank-padded).
    struct Expected {
        // Position counts from 1 and is kept apart from Id because the two drift apart: position
        // 18 holds number 25, and position 19 holds number 18.
        int Position, Id;
        const char* Name;
    };
    const Expected table[] = {
        {1, 1, "temperature"},
        {7, 7, "dissolved non-refractory organic phosphorus"},
        {17, 17, "cohesive sediment"},
        {18, 25, "fecal coliforms"},
        {19, 18, "oil"},
        {26, 26, "fish"},
        {41, 41, "generic property"},
        {42, 50, "grossprod"},
        {45, 53, "temperaturelim"},
        {46, 101, "water level"},
        {49, 114, "velocity W"},
        {50, 104, "water flux X"},
        {59, 113, "barotropic velocity V"},
        {60, 10001, "N1_p"},
        {84, 10025, "PL_i"},
        {106, 10047, "O2_o"},
        {107, 115, "shear velocity"},
        {109, 117, "dissolved contaminant"},
    };
    for (const auto& e : table) {
        EXPECT_EQ(list.IDNumber(e.Position), e.Id) << e.Position;
        EXPECT_EQ(list.Name(e.Position), tidra::CutPad(e.Name, 128)) << e.Position;
    }
    // Sets drop duplicates, so a size of 109 after 109 insertions proves that no number and no
    // name occurs twice.
    std::set<int> ids;
    std::set<std::string> names;
    for (int i = 1; i <= list.Count; ++i) {
        const int id = list.IDNumber(i);
        ids.insert(id);
        names.insert(list.Name(i));
        EXPECT_EQ(list.Name(i).size(), 128u);
        // The four ranges hold 41 + 4 + 17 + 47 = 109 numbers. As the list has 109 distinct
        // entries, all inside these ranges, it uses up each number of them exactly once. A new
        // property therefore needs a change here as well as in the counts.
        const bool assigned = (id >= 1 && id <= 41) || (id >= 50 && id <= 53) || (id >= 101 && id <= 117) ||
                              (id >= 10001 && id <= 10047);
        EXPECT_TRUE(assigned) << id;
    }
    EXPECT_EQ(ids.size(), 109u);
    EXPECT_EQ(names.size(), 109u);
}

TEST(ModuleGlobalData, CheckPropertyNameComparison) {
    struct Case {
        std::string Name;
        bool Found;
        int Id;
    };
    // Case and leading blanks count, while trailing blanks do not. Text past the stored width
    // still matters: "temperature" has 11 letters, so with 150 blanks the final x lands in column
    // 162, beyond 128, and the name is refused.
    const Case cases[] = {
        {"temperature", true, 1},
        {"temperature" + std::string(200, ' '), true, 1},  // longer than 128, blank beyond
        {"Temperature", false, 0},
        {" temperature", false, 0},
        {"temperature" + std::string(150, ' ') + "x", false, 0},
        {"grossprod", true, 50},
        {"velocity W", true, 114},
        {"fecal coliforms", true, 25},
        {"R6_m", true, 10046},
        {"r6_m", false, 0},
        {"", false, 0},
        {"unknown property", false, 0},
    };
    for (const auto& c : cases) {
        // The odd starting value shows whether id was written: a failed look-up has to leave it at
        // -12345.
        int id = -12345;
        EXPECT_EQ(CheckPropertyName(c.Name, &id), c.Found) << "'" << c.Name << "'";
        EXPECT_EQ(id, c.Found ? c.Id : -12345) << "'" << c.Name << "'";
        EXPECT_EQ(CheckPropertyName(c.Name), c.Found);
    }
}

TEST(ModuleGlobalData, GetPropertyNameKnownAndUnknown) {
    std::string name = "previous";
    int stat = 77;
    GetPropertyName(115, name, 128, stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
    EXPECT_EQ(name, tidra::CutPad("shear velocity", 128));

    // These numbers sit just outside the assigned ranges (0 below 1, 42 after 41, 118 after 117,
    // 10048 after 10047) or far from them. The status is set, but the caller's name keeps its
    // former text.
    for (int id : {42, 0, -9999999, 118, 10048}) {
        name = "previous";
        stat = 77;
        GetPropertyName(id, name, 128, stat);
        EXPECT_EQ(stat, tidra::UNDEFINED_ERR_) << id;
        EXPECT_EQ(name, "previous") << id;
    }

    // The third argument is the width of the caller's text. At 20 the stored name is cut after
    // "refrac", and the cut still counts as success.
    GetPropertyName(7, name, 20, stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
    EXPECT_EQ(name, "dissolved non-refrac");
}

TEST(ModuleGlobalData, AddPropListAppendsAndEndFlagAppendsNothing) {
    // A fresh module: the first append starts the counter at 1 whatever it held.
    int counter = 40;
    AddPropList(7, "seven", counter);
    EXPECT_EQ(counter, 1);
    AddPropList(9, "nine", counter);
    EXPECT_EQ(counter, 2);
    // The flag is passed by address, so it needs a variable. When it is true, the number and name
    // in the same call are ignored and the counter stays at 2.
    const bool end = true;
    AddPropList(11, "eleven", counter, &end);
    EXPECT_EQ(counter, 2);
    const PropList& list = PropertyList();
    ASSERT_EQ(list.IDNumber.Size(), 2u);
    EXPECT_EQ(list.IDNumber(1), 7);
    EXPECT_EQ(list.IDNumber(2), 9);
    EXPECT_EQ(list.Name(2), tidra::CutPad("nine", 128));
}

}  // namespace

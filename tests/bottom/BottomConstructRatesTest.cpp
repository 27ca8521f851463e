// The mineral and benthic rate lists of the bottom data file.
#include "BottomConstructFixture.h"

#include "foundation/Text.h"

#include <algorithm>

// Checks how rate blocks become linked lists and which blocks the construction refuses. The
// accepted data starts from kMineralProperties, since a mineral rate refers to two properties that
// must already be in the property list, the first mineralizing and the second with a mass. The
// tests then look at the list, its numbering and the converted rates, or run a table of faulty
// texts, comparing the stop text and the printed lines of each. The benthic list is only checked
// for being empty when no block is given.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// The lines before the names accepted, which a refused property name lists
// after the module's own lines.
std::vector<std::string> BeforeNamesAccepted(std::vector<std::string> lines) {
    // When the marker line is absent, find returns the end and the empty range erases nothing, so
    // the lines come back unchanged.
    lines.erase(std::find(lines.begin(), lines.end(), " The property names accepted:"), lines.end());
    return lines;
}
// A refused name's own lines are followed by the names accepted.
bool ListsNamesAccepted(const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), " The property names accepted:") != lines.end();
}

const std::string kFluf = std::string(kRugosity) + "FLUFLAYER : 1\n";

// The body has to end in a newline, or the end tag would join its last keyword line.
std::string Property(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }
std::string Mineral(const std::string& body) { return "<beginmineralrate>\n" + body + "<endmineralrate>\n"; }

// The four properties of the two mineralization pairs, with masses.
const std::string kMineralProperties =
    kFluf + Property("NAME : particulate organic nitrogen\nSINKS_SOURCES : MINERALIZATION\n") +
    Property("NAME : ammonia\n") +
    Property("NAME : particulate organic phosphorus\nSINKS_SOURCES : MINERALIZATION\n") +
    Property("NAME : inorganic phosphorus\n");

using ModuleBottomRates = BottomConstructTest;

TEST_F(ModuleBottomRates, NoBlocksLeaveTheListEmpty) {
    MB::BottomObject& b = Build(kMineralProperties);
    EXPECT_EQ(b.FirstMineralRate, nullptr);
    // Without blocks the counter keeps its null value and is not 0; an empty list is recognised by
    // the null first pointer.
    EXPECT_EQ(b.MineralRatesNumber, MB::NullBound);
    EXPECT_EQ(b.FirstBenthicRate, nullptr);
}

// Two blocks in file order, numbered 1 and 2, the rate per second, a
// negative rate kept, the field cleared.
TEST_F(ModuleBottomRates, MineralListInFileOrder) {
    MB::BottomObject& b =
        Build(kMineralProperties +
              Mineral("FIRSTPROP : particulate organic nitrogen\nSECONDPROP : ammonia\nNAME : N\nRATE : 3.6\n") +
              Mineral("FIRSTPROP : particulate organic phosphorus\nSECONDPROP : inorganic phosphorus\n"
                      "NAME : P\nDESCRIPTION : phosphorus\nRATE : -7.2\n"));
    ASSERT_EQ(b.MineralRatesNumber, 2);
    MB::MineralRate& n = *b.FirstMineralRate;
    MB::MineralRate& p = *b.LastMineralRate;
    EXPECT_EQ(n.Next, &p);
    EXPECT_EQ(p.Prev, &n);
    EXPECT_EQ(n.ID.IDNumber, 1);
    EXPECT_EQ(p.ID.IDNumber, 2);
    EXPECT_EQ(Trim(n.ID.Name), "N");
    EXPECT_EQ(Trim(n.ID.Description), "No description was given.");
    EXPECT_EQ(Trim(p.ID.Description), "phosphorus");
    // These are not positions in the data file, where the two properties are the first and second
    // blocks. The IDNumber of the rate itself, checked above, does count blocks.
    EXPECT_EQ(n.FirstProp.IDNumber, 9);
    EXPECT_EQ(n.SecondProp.IDNumber, 12);
    // RATE is given per hour and stored per second: 3.6 / 3600 = 0.001 and -7.2 / 3600 = -0.002.
    // The comparison allows for rounding in the division.
    EXPECT_FLOAT_EQ(n.Rate, 0.001f);
    EXPECT_FLOAT_EQ(p.Rate, -0.002f);
    // The field covers Size, border included, and not only WorkSize.
    EXPECT_EQ(n.Field.GetBounds(), (Bounds<2>{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}}));
    EXPECT_EQ(n.Field(3, 3), 0.0f);
}

TEST_F(ModuleBottomRates, MineralStops) {
    const std::string pair = "FIRSTPROP : particulate organic nitrogen\nSECONDPROP : ammonia\n";
    const std::string review = "Please review properties involved in N Rate in Bottom data file";
    // The cases follow the order of the checks: the first property is given, recognised and in the
    // list, then the same for the second, then the rate's name, the pair, the fields and the
    // value. A text may therefore lack RATE and still stop earlier, as those for ERR07 and ERR08
    // do. "no such" is unknown to the model, while "nitrate" is known but has no block in this
    // data. "Ammonia" is refused because names are compared with their case.
    const struct {
        std::string Data;
        std::vector<std::string> Lines;
        std::string Text;
    } cases[] = {
        {kMineralProperties + "<beginmineralrate>\n" + pair, {"", " Error calling ExtractBlockFromBuffer. "},
         "Subroutine Construct_MineralRateList; Module Bottom. ERR02"},
        {kMineralProperties + Mineral("SECONDPROP : ammonia\nNAME : N\nRATE : 1\n"), {},
         "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR02."},
        {kMineralProperties + Mineral("FIRSTPROP : no such\nSECONDPROP : ammonia\nNAME : N\nRATE : 1\n"),
         {"", " The first property name is not recognised by the model."},
         "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR03."},
        {kMineralProperties + Mineral("FIRSTPROP : nitrate\nSECONDPROP : ammonia\nNAME : N\nRATE : 1\n"), {},
         "Error - Property not found - Construct_MineralRateID - ModuleBottom ERR04"},
        {kMineralProperties + Mineral("FIRSTPROP : particulate organic nitrogen\nNAME : N\nRATE : 1\n"), {},
         "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR06."},
        {kMineralProperties + Mineral("FIRSTPROP : particulate organic nitrogen\nSECONDPROP : Ammonia\nNAME : N\n"),
         {"", " The Second property name is not recognised by the model."},
         "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR07."},
        {kMineralProperties + Mineral("FIRSTPROP : particulate organic nitrogen\nSECONDPROP : nitrate\nNAME : N\n"),
         {}, "Error - Property not found - Construct_MineralRateID - ModuleBottom ERR08"},
        {kMineralProperties + Mineral(pair + "RATE : 1\n"), {},
         "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR11."},
        // The pair reversed: both names pass their own checks first.
        {kMineralProperties + Mineral("FIRSTPROP : ammonia\nSECONDPROP : particulate organic nitrogen\nNAME : N\n"),
         {"", " " + review}, "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR12."},
        // Neither mineralizing nor with a mass: the step would read fields that do not exist.
        {kFluf + Property("NAME : particulate organic nitrogen\n") + Property("NAME : ammonia\n") +
             Mineral(pair + "NAME : N\nRATE : 1\n"),
         {"", " " + review}, "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR13."},
        {kFluf + Property("NAME : particulate organic nitrogen\nSINKS_SOURCES : MINERALIZATION\n") +
             Property("NAME : ammonia\nMASS_LIMITATION : 0\n") + Mineral(pair + "NAME : N\nRATE : 1\n"),
         {"", " " + review}, "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR13."},
        {kMineralProperties + Mineral(pair + "NAME :  N \nRATE : fast\n"), {},
         "Subroutine Construct_MineralRateValues; ModuleBottom. ERR02."},
        {kMineralProperties + Mineral(pair + "NAME :  N \n"), {" A rate value must be defined to N"},
         "Subroutine Construct_MineralRateValues; ModuleBottom. ERR03."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Without this the lines of the case before would still be there and the exact comparison
        // below would fail.
        Output().Clear();
        EXPECT_STOP(Construct(Bottom, c.Data), c.Text);
        // Here an empty Lines does demand that nothing was printed apart from the list of accepted
        // names.
        EXPECT_EQ(BeforeNamesAccepted(Output().OutLines()), c.Lines);
        // The size is tested first because many cases expect no lines, and Lines[1] would then be
        // out of range. Only the ERR03 and ERR07 cases end with this phrase, so the others must
        // not print the accepted names.
        EXPECT_EQ(ListsNamesAccepted(Output().OutLines()),
                  c.Lines.size() > 1 && c.Lines[1].ends_with("property name is not recognised by the model."));
        // A stopped construction must leave the handle null, as the next case constructs into it
        // again.
        EXPECT_EQ(Bottom, nullptr);
    }
}

}  // namespace

// The "TIDRA_ASCII" result-field file: its header, its instant blocks and the
// blocks read at construction until two bracket the begin time.
#include "AssimilationTestFixture.h"

#include "foundation/Allocate.h"
#include "platform/FileUnits.h"

#include <sstream>

// Builds small result-field files in memory, writes them to disk and starts the assimilation
// object on them. AsciiFile and AsciiProp make the two inputs; BuildWith expects a working object,
// while Refused expects a stop that leaves neither a handle nor an open file. Cell values encode
// their own indices, so a wrong reading order or a wrong block shows in the number itself. The
// object keeps two blocks, the previous and the next, around the begin time of 1 June 2003, 0 h.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::assimilation;
using tidra::test::Date;
using tidra::test::WriteFile;

// One instant block: its date line and the value of cell (i, j[, k]).
struct AsciiBlock {
    // The date is kept as text, in the order year, month, day, hour, minute, second, so that tests
    // can write short years as they would stand in a file.
    std::string Date;
    float Base;
};

// A file with the header properties "salinity" (not read by the object) and
// " temperature" (2-D, read), each block holding temperature = Base + 10 i + j.
std::string AsciiFile(const std::vector<AsciiBlock>& blocks, const std::string& bounds = "4 4 2", int dimension = 2) {
    std::ostringstream s;
    // The third number of the bounds line is the count of property names that follow the
    // coordinates, two by default. Tests change this line to make the header disagree with the
    // grid or with the names.
    s << "Tidra results\nsecond title line\n" << bounds << "\n0.0 0.0\n";
    // Five values in each direction, one more than the four cells.
    for (int n = 0; n < 5; ++n) s << 100 * n << "\n";
    for (int n = 0; n < 5; ++n) s << 50 * n << "\n";
    s << "salinity\n   temperature\n";
    for (const AsciiBlock& b : blocks) {
        s << b.Date << "\n";
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                // j runs faster than i, and in three dimensions k runs fastest. With a base of
                // 100, cell (2, 3) holds 123, and its two layers hold 123.5 and 124.
                if (dimension == 2)
                    s << b.Base + 10 * i + j << "\n";
                else
                    for (int k = 1; k <= 2; ++k) s << b.Base + 10 * i + j + 0.5f * k << "\n";
            }
    }
    return s.str();
}

std::string AsciiProp(int dimension = 2, const std::string& more = "") {
    // No FILE_FORMAT is given, so this file kind is the one used by default. The blanks before
    // result.txt are deliberate: the name must be found without them.
    return Prop("NAME : temperature\nUNITS : C\nDIMENSION : " + std::to_string(dimension) +
                "\nIN_TIME : VARIABLE\nMAIN_SOURCE : FILE\nFILENAME :    result.txt\nIN_SPACE_COEF : CONSTANT\n" +
                more);
}

class ModuleAssimilationAscii : public AssimilationFixture {
protected:
    void BuildWith(const std::string& file, int dimension = 2) {
        WriteFile("result.txt", file);
        // The constant oxygen property takes nothing from the file; temperature stays the first
        // property, Nth(1).
        Build(AsciiProp(dimension) + Prop(Constant("oxygen", 2)));
    }
    void Refused(const std::string& file, const std::string& reported) {
        WriteFile("result.txt", file);
        WriteFile("assimilation.dat", AsciiProp());
        // The start has to fail with the given text. The handle must stay null and the file must
        // be closed, which lets a loop of cases rewrite and reuse the same file name.
        EXPECT_FATAL_REPORT(
            StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry),
            reported);
        EXPECT_EQ(Assimilation, nullptr);
        EXPECT_FALSE(platform::IsFileOpen("result.txt"));
    }
};

TEST_F(ModuleAssimilationAscii, TheHeaderAndTheFirstTwoBlocksAreRead) {
    BuildWith(AsciiFile({{"2003 6 1 0 0 0", 0}, {"2003 6 1 1 0 0", 100}, {"2003 6 1 2 0 0", 200}}));
    ASSERT_NE(Assimilation, nullptr);
    const AsciiSourceRecord& a = Assimilation->AsciiSource;
    EXPECT_TRUE(a.On);
    EXPECT_EQ(a.PropertiesNumber, 2);
    // Identifiers follow the order of names in the file: salinity is 2 and temperature 1, even
    // though salinity is not a property of this object.
    EXPECT_EQ(a.PropertyIDs, (std::vector<int>{2, 1}));
    EXPECT_EQ(a.PreviousTime, Date(2003, 6, 1, 0));
    // A first block exactly at the begin time serves as the previous one. The third block is left
    // unread.
    EXPECT_EQ(a.NextTime, Date(2003, 6, 1, 1));
    const AssimilationProperty& p = Nth(1);
    EXPECT_EQ(p.PreviousField.Field2D(2, 3), 23.0f);
    // The second block adds its base: 100 + 10 * 2 + 3 = 123.
    EXPECT_EQ(p.NextField.Field2D(2, 3), 123.0f);
    EXPECT_EQ(p.NextField.Field2D(4, 4), 144.0f);
    EXPECT_EQ(p.NextField.Field2D(0, 0), tidra::NullReal);
    // The file stays open after construction, positioned for later blocks, and is closed by the
    // kill.
    EXPECT_TRUE(platform::IsUnitConnected(a.Unit));
    Kill();
    EXPECT_FALSE(platform::IsFileOpen("result.txt"));
}

TEST_F(ModuleAssimilationAscii, BlocksAreReadUntilTwoBracketTheBeginTime) {
    struct Case {
        std::vector<AsciiBlock> Blocks;
        ModuleTime::DateTime Previous, Next;
    };
    // Reading goes on until the next block is at or after the begin time. In the second case 22 h
    // and 23 h both lie before it, so the pair moves on to 23 h and 1 h. Years below 100 count
    // from 1900: 99 becomes 1999 and 0 becomes 1900.
    const std::vector<Case> cases = {
        {{{"2003 5 31 23 0 0", 0}, {"2003 6 1 0 0 0", 100}, {"2003 6 1 1 0 0", 200}},
         Date(2003, 5, 31, 23),
         Date(2003, 6, 1)},
        {{{"2003 5 31 22 0 0", 0}, {"2003 5 31 23 0 0", 100}, {"2003 6 1 1 0 0", 200}, {"2003 6 1 2 0 0", 300}},
         Date(2003, 5, 31, 23),
         Date(2003, 6, 1, 1)},
        {{{"99 1 1 0 0 0", 0}, {"2003 6 1 0 0 0", 100}}, Date(1999, 1, 1), Date(2003, 6, 1)},
        {{{"0 1 1 0 0 0", 0}, {"2003 6 1 0 0 0", 100}}, Date(1900, 1, 1), Date(2003, 6, 1)},
        {{{"2002 1 1 0 0 0", 0}, {"2003 6 1 0 0 0", 100}}, Date(2002, 1, 1), Date(2003, 6, 1)},
    };
    for (const Case& c : cases) {
        BuildWith(AsciiFile(c.Blocks));
        EXPECT_EQ(Assimilation->AsciiSource.PreviousTime, c.Previous);
        EXPECT_EQ(Assimilation->AsciiSource.NextTime, c.Next);
        Kill();
    }
}

TEST_F(ModuleAssimilationAscii, ATwoNumberValueLineGivesItsFirstNumber) {
    std::string file = AsciiFile({{"2003 6 1 0 0 0", 0}, {"2003 6 1 1 0 0", 100}});
    const std::size_t at = file.find("\n11\n");
    // The first line holding 11 is cell (1, 1) of the first block. It gets a second number and an
    // empty line after it; cell (1, 2) must still read 12, so both extras are passed over.
    file.replace(at, 4, "\n11, 999\n\n");
    BuildWith(file);
    EXPECT_EQ(Nth(1).PreviousField.Field2D(1, 1), 11.0f);
    EXPECT_EQ(Nth(1).PreviousField.Field2D(1, 2), 12.0f);
}

TEST_F(ModuleAssimilationAscii, AThreeDFieldRunsKFastest) {
    BuildWith(AsciiFile({{"2003 6 1 0 0 0", 0}, {"2003 6 1 1 0 0", 100}}, "4 4 2", 3), 3);
    EXPECT_EQ(Nth(1).NextField.Field3D(2, 3, 1), 123.5f);
    EXPECT_EQ(Nth(1).NextField.Field3D(2, 3, 2), 124.0f);
}

TEST_F(ModuleAssimilationAscii, OnlyTheFirstPropertyOfAnIdentifierReceivesTheFields) {
    WriteFile("result.txt", AsciiFile({{"2003 6 1 0 0 0", 0}, {"2003 6 1 1 0 0", 100}}));
    Build(AsciiProp() + AsciiProp());
    EXPECT_EQ(Nth(1).NextField.Field2D(1, 1), 111.0f);
    // The second property of the same name is built, but its field keeps the null value.
    EXPECT_EQ(Nth(2).NextField.Field2D(1, 1), tidra::NullReal);
}

TEST_F(ModuleAssimilationAscii, FaultyFilesStop) {
    const AsciiBlock b0{"2003 6 1 0 0 0", 0}, b1{"2003 6 1 1 0 0", 100};
    std::string cut = AsciiFile({b0, b1});
    // The last two lines, 143 and 144, take four characters each, so the second block ends after
    // 142.
    cut.resize(cut.size() - 8);
    // The first two cases disagree with the 4 x 4 grid in i and in j. A single block and two
    // blocks before the begin time end alike: the file runs out before a bracket is found. A first
    // block after the begin time and dates that run backwards have texts of their own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {AsciiFile({b0, b1}, "5 4 2"), "TidraAsciiOutPutHeader - ModuleAssimilation - ERR04"},
        {AsciiFile({b0, b1}, "4 3 2"), "TidraAsciiOutPutHeader - ModuleAssimilation - ERR05"},
        {AsciiFile({b0, b1}, "4 x 2"), "TidraAsciiOutPutHeader - ModuleAssimilation - ERR03"},
        {"one title\n", "TidraAsciiOutPutHeader - ModuleAssimilation - ERR02"},
        {"", "TidraAsciiOutPutHeader - ModuleAssimilation - ERR01"},
        {AsciiFile({b0}), "TidraAsciiOutPutFields - ModuleAssimilation - ERR01"},
        {AsciiFile({{"2003 5 31 0 0 0", 0}, {"2003 5 31 1 0 0", 0}}),
         "TidraAsciiOutPutFields - ModuleAssimilation - ERR01"},
        {AsciiFile({{"2003 6 1 1 0 0", 0}, {"2003 6 1 2 0 0", 0}}),
         "ConstructTidraAsciiOutPut - ModuleAssimilation - ERR04"},
        {AsciiFile({{"2003 5 31 1 0 0", 0}, {"2003 5 31 0 0 0", 0}}),
         "TidraAsciiOutPutFields - ModuleAssimilation - ERR03"},
        {cut, "ReadTidraField2D - ModuleAssimilation - ERR03"},
    };
    for (const auto& [file, text] : cases) Refused(file, text);
}

TEST_F(ModuleAssimilationAscii, AMissingFileOrAnUnknownNameStops) {
    WriteFile("assimilation.dat", AsciiProp());
    // No result.txt has been written, so opening it is what fails.
    EXPECT_FATAL_REPORT(
        StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry),
        "ConstructTidraAsciiOutPut - ModuleAssimilation - ERR01");
    std::string file = AsciiFile({{"2003 6 1 0 0 0", 0}, {"2003 6 1 1 0 0", 100}});
    // Names in the header are checked even when the object has no such property: salinity is not
    // wanted here, yet an unknown word in its place stops the start.
    file.replace(file.find("salinity"), 8, "lemonade");
    Refused(file, "TidraAsciiOutPutHeader - ModuleAssimilation - ERR12");
    EXPECT_NE(Output().Out().find("\n The property name is not recognised by the model.\n"), std::string::npos);
}

TEST_F(ModuleAssimilationAscii, AHugePropertyCountStopsAtTheCap) {
    // Two thousand million names do not fit under the cap, so the stop comes at the allocation,
    // before a name is read.
    tidra::ScopedAllocationCap cap(1 << 20);
    Refused(AsciiFile({{"2003 6 1 0 0 0", 0}}, "4 4 2000000000"),
            "TidraAsciiOutPutHeader - ModuleAssimilation - ERR09");
    // Without the cap the names run out first.
    tidra::ScopedAllocationCap off(0);
    // 200000 names can be allocated, but the file has just two name lines and no blocks, so
    // reading the names fails instead.
    Refused(AsciiFile({}, "4 4 200000"), "TidraAsciiOutPutHeader - ModuleAssimilation - ERR10");
}

}  // namespace

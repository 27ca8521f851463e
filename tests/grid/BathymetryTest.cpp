/*
 * Drives a bathymetry grid through its life: reading from a keyword file, sharing between holders,
 * lending of its arrays and writing back. A fixture builds a valid file text, Replace damages or
 * varies it at one place, STARTBATIM reads it from disk into a handle, and the test checks fields,
 * console text and status values before releasing the handle with DeassociateObjBathymetry. Input
 * that cannot be used is expected to end in a stop with a given text and to leave the handle null.
 * The write tests go the other way, from arrays to a file that is compared as text or read again.
 * File names are relative, so the tests depend on the current directory their fixture gives them.
 */
#include "grid/Bathymetry.h"

#include "GridFixtures.h"
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"
#include "support/TestSupport.h"

#include <bit>
#include <cstring>
#include <filesystem>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleBathymetry;

inline namespace TIDRA_FILE_ID {

// Marker held by array elements that no file value reached. It is the same float literal on both
// sides of a comparison, so exact equality is sound.
constexpr float Fill = -9.9e15f;

// A 3 x 4 grid: depths 1..12 row by row, XX 0..400, YY 0..150.
BathymetryFile ThreeByFour() {
    // The column index runs fastest: element (2, 1) takes the fifth value, 4 * (2 - 1) + 1 = 5.
    // Four columns need five XX lines and three rows need four YY lines.
    return BathymetryFile::Regular(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
}

// Changes the first occurrence only and works on its own copy, so a caller can reuse one good text
// for many cases. A pattern that is not found fails the test, because the unchanged text would
// otherwise be read as if it held the variation. Patterns must therefore match the fixture's text
// to the blank.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
    return text;
}

// Builds from a file text and expects a stop with the given text; the handle
// is left null.
void ExpectReadStop(const std::string& text, const std::string& stop) {
    WriteFile("bad.dat", text);
    BathymetryHandle b = nullptr;
    // The same null handle serves as both arguments: with no object to join in the first,
    // STARTBATIM reads the file. The check after it proves that a stopped read hands out no
    // half-built object.
    EXPECT_STOP(STARTBATIM(b, b, "bad.dat"), stop);
    EXPECT_EQ(b, nullptr);
}

// The four classes add nothing to their base; they exist to give the tests separate suite names.
class ModuleBathymetryRead : public TempDirTest {};
class ModuleBathymetryStart : public TempDirTest {};
class ModuleBathymetryAccess : public TempDirTest {};
class ModuleBathymetryWrite : public TempDirTest {};

// ---------------------------------------------------------------------------

TEST_F(ModuleBathymetryRead, ThreeByFourFixtureGivesBoundsArraysAndFills) {
    BathymetryHandle b = LoadBathymetry(ThreeByFour());
    ASSERT_NE(b, nullptr);
    // Bounds are listed as ILB, IUB, JLB, JUB. Size is WorkSize widened by one on each side, so
    // 1..3 by 1..4 becomes 0..4 by 0..5.
    EXPECT_EQ(b->WorkSize, (Size2D{1, 3, 1, 4}));
    EXPECT_EQ(b->Size, (Size2D{0, 4, 0, 5}));
    // Arrays start at WorkSize ILB/JLB and reach one beyond (two for XX, YY).
    EXPECT_EQ(b->Bathymetry.LBound(1), 1);
    EXPECT_EQ(b->Bathymetry.UBound(1), 4);
    EXPECT_EQ(b->Bathymetry.LBound(2), 1);
    EXPECT_EQ(b->Bathymetry.UBound(2), 5);
    // Five grid lines bound the four columns, and one spare element follows, hence 1..6. YY has
    // four lines and one spare, hence 1..5.
    EXPECT_EQ(b->XX.LBound(), 1);
    EXPECT_EQ(b->XX.UBound(), 6);
    EXPECT_EQ(b->YY.LBound(), 1);
    EXPECT_EQ(b->YY.UBound(), 5);
    EXPECT_EQ(b->Bathymetry(1, 1), 1.0f);
    // The last value of row 1 and the first of row 2 follow each other in the file, so this pair
    // fails if rows and columns are exchanged.
    EXPECT_EQ(b->Bathymetry(1, 4), 4.0f);
    EXPECT_EQ(b->Bathymetry(2, 1), 5.0f);
    EXPECT_EQ(b->Bathymetry(3, 4), 12.0f);
    // Row 4 and column 5 lie outside WorkSize and have no value in the file, so they must still
    // hold the marker.
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(b->Bathymetry(4, j), Fill);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(b->Bathymetry(i, 5), Fill);
    EXPECT_EQ(b->XX(5), 400.0f);
    EXPECT_EQ(b->XX(6), Fill);
    EXPECT_EQ(b->YY(4), 150.0f);
    EXPECT_EQ(b->YY(5), Fill);
    EXPECT_EQ(b->CoordType, 5);
    EXPECT_EQ(b->Zone, NullInt);
    EXPECT_EQ(b->Latitude, 38.5f);
    EXPECT_EQ(b->Longitude, -9.25f);
    EXPECT_EQ(b->MaximumDepth, 12.0f);
    EXPECT_EQ(b->MinimumDepth, 1.0f);
    EXPECT_FALSE(b->TopographyPresent);
    EXPECT_FALSE(b->Topography.Allocated());
    EXPECT_EQ(b->Header.Users, 1);
    // The state code is 9 when nothing holds a lock on the object. The access tests show 7 while
    // an array is lent and 8 under a write lock.
    int ready = 0;
    Ready(b, ready);
    EXPECT_EQ(ready, 9);
    // A keyword-layout file is read without a word on the console and without a new file.
    EXPECT_EQ(Output().Out(), "");
    EXPECT_FALSE(std::filesystem::exists("bathymetry.new"));
    int stat = -1;
    DeassociateObjBathymetry(b, &stat);
    EXPECT_EQ(stat, 0);
    // Releasing also clears the caller's handle, which allows the same variable to be passed to
    // STARTBATIM again as a null first argument.
    EXPECT_EQ(b, nullptr);
}

TEST_F(ModuleBathymetryRead, BoundsKeywordWithOrWithoutColon) {
    // One column keeps the depth list at 40 values, while the 40 rows give an upper bound of two
    // digits. Both spellings must lead to the same bounds.
    const BathymetryFile f = BathymetryFile::Regular(40, 1, std::vector<float>(40, 5.0f));
    for (const char* line : {"ILB_IUB : 1 40", "ILB_IUB 1 40"}) {
        WriteFile("b.dat", Replace(f.Text(), "ILB_IUB    : 1 40", line));
        BathymetryHandle b = nullptr;
        STARTBATIM(b, b, "b.dat");
        ASSERT_NE(b, nullptr) << line;
        EXPECT_EQ(b->WorkSize.ILB, 1) << line;
        EXPECT_EQ(b->WorkSize.IUB, 40) << line;
        DeassociateObjBathymetry(b);
    }
}

TEST_F(ModuleBathymetryRead, MissingOriginAndAngleAreAssumedWithNotices) {
    std::string text = ThreeByFour().Text();
    text = Replace(text, "ORIGIN     : 0 0\n", "");
    text = Replace(text, "GRID_ANGLE : 0\n", "");
    WriteFile("bathymetry.dat", text);
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "bathymetry.dat");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->OriginX, 0.0f);
    EXPECT_EQ(b->OriginY, 0.0f);
    EXPECT_EQ(b->GridAngle, 0.0f);
    // Each notice is six lines, opening and closing with an empty one, which is why two empty
    // lines meet in the middle. The order is fixed too: ORIGIN is reported before GRID_ANGLE.
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " Bathymetry data file: ", " bathymetry.dat",
                                                              " Keyword ORIGIN not found.", " Assumed Origin = (0,0)",
                                                              "", "", " Bathymetry data file: ", " bathymetry.dat",
                                                              " Keyword GRID_ANGLE not found.",
                                                              " Assumed GRID_ANGLE = 0.0", ""}));
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryRead, ZoneByCoordinateType) {
    struct Case {
        int CoordType;
        std::optional<int> ZoneLine;
        int Zone;
    };
    // Type 2 takes the zone from the file. Type 3 yields 29 even though the file says 31. Type 1
    // disregards a zone line, and type 6 reads without one; both leave NullInt.
    for (const Case& c : {Case{2, 31, 31}, Case{3, 31, 29}, Case{1, 31, NullInt}, Case{6, std::nullopt, NullInt}}) {
        BathymetryFile f = ThreeByFour();
        f.CoordType = c.CoordType;
        f.Zone = c.ZoneLine;
        BathymetryHandle b = LoadBathymetry(f);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Zone, c.Zone) << "COORD_TIP " << c.CoordType;
        DeassociateObjBathymetry(b);
    }
}

TEST_F(ModuleBathymetryRead, KeywordLogNamesTheClientsAsWritten) {
    // Type 2 is a type that takes its zone from the file, so the ZONE keyword is certain to be
    // asked for and logged.
    BathymetryFile f = ThreeByFour();
    f.CoordType = 2;
    f.Zone = 29;
    BathymetryHandle b = LoadBathymetry(f);
    ASSERT_NE(b, nullptr);
    const auto lines = ReadLines(ModuleEnterData::UsedKeywordLogName());
    // Finds the log line of a keyword and cuts the client name out of its fixed columns, 25
    // characters from offset 27. The blank after the keyword keeps a longer keyword with the same
    // beginning from matching. A keyword without a line gives a readable text, so the failure
    // message explains itself.
    auto clientOf = [&](const std::string& keyword) {
        for (const std::string& line : lines)
            if (line.rfind(" " + keyword + " ", 0) == 0) return Trim(line.substr(27, 25));
        return std::string("(not logged)");
    };
    // The client names differ between the two groups by one letter, and the comparison is exact.
    // Whoever changes the name a keyword is read under must change the matching list here.
    for (const char* k : {"ILB_IUB", "JLB_JUB", "COORD_TIP"}) EXPECT_EQ(clientOf(k), "ModuleBathymetry") << k;
    for (const char* k : {"ZONE", "ORIGIN", "LATITUDE", "LONGITUDE", "GRID_ANGLE"})
        EXPECT_EQ(clientOf(k), "ModuleBathimetry") << k;
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryRead, ValueLineTakesItsFirstNumber) {
    std::string text = Replace(ThreeByFour().Text(), "<BeginBathymetry>\n1\n", "<BeginBathymetry>\n12.5 3.0\n");
    WriteFile("bathymetry.dat", text);
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "bathymetry.dat");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Bathymetry(1, 1), 12.5f);
    // The 3.0 left over on the first line must not slide into the next cell, which still gets 2
    // from its own line.
    EXPECT_EQ(b->Bathymetry(1, 2), 2.0f);
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryRead, OneCellGridReadsItsSingleLineBlocks) {
    BathymetryFile f = BathymetryFile::Regular(1, 1, {7.5f});
    f.Depths = {7.5f};
    // With a single cell the depth and topography blocks hold one line each, so the first value
    // line is also the last. The topography block is appended by hand after the text the fixture
    // makes.
    std::string text = f.Text() + "<BeginTopography>\n-3\n<EndTopography>\n";
    WriteFile("one.dat", text);
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "one.dat");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Bathymetry(1, 1), 7.5f);
    ASSERT_TRUE(b->TopographyPresent);
    EXPECT_EQ(b->Topography(1, 1), -3.0f);
    EXPECT_EQ(b->Topography(2, 2), Fill);
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryRead, MissingBathymetryBlockLeavesFillSilently) {
    std::string text = ThreeByFour().Text();
    const auto begin = text.find("<BeginBathymetry>");
    // The end position includes the line break after the closing tag, so the block is cut out
    // whole and leaves no empty line behind.
    const auto end = text.find("<EndBathymetry>\n") + std::strlen("<EndBathymetry>\n");
    text.erase(begin, end - begin);
    WriteFile("bathymetry.dat", text);
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "bathymetry.dat");
    ASSERT_NE(b, nullptr);
    for (float d : b->Bathymetry) EXPECT_EQ(d, Fill);
    // With no depth to count, the minimum keeps the value its search starts from, the marker with
    // its sign turned. The grid lines are still read, as XX(1) shows.
    EXPECT_EQ(b->MinimumDepth, 9.9e15f);
    EXPECT_EQ(b->XX(1), 0.0f);
    EXPECT_EQ(Output().Out(), "");
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryRead, ExtremeDepthsCountOnlyWaterForTheMinimum) {
    BathymetryHandle b = LoadBathymetry(BathymetryFile::Regular(1, 3, {-55.0f, -54.9f, -100.0f}));
    ASSERT_NE(b, nullptr);
    // Values of -55 and below do not count for the minimum. Of -55, -54.9 and -100 only -54.9 lies
    // above the limit, so it becomes the minimum although -100 is lower.
    EXPECT_EQ(b->MinimumDepth, -54.9f);
    EXPECT_EQ(b->MaximumDepth, -54.9f);
    DeassociateObjBathymetry(b);
    b = LoadBathymetry(BathymetryFile::Regular(1, 2, {-55.0f, -90.0f}), "dry.dat");
    ASSERT_NE(b, nullptr);
    // Neither -55 nor -90 counts, so the minimum stays at its start value; the long number is
    // 9.9e15 as a float holds it. The maximum has no such limit and takes the greater of the two,
    // -55.
    EXPECT_EQ(b->MinimumDepth, 9899999475269632.0f);
    EXPECT_EQ(b->MaximumDepth, -55.0f);
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryRead, FaultsStopWithTheirTexts) {
    const std::string good = ThreeByFour().Text();
    const std::string prefix = "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ";
    struct Case {
        std::string From, To, Stop;
    };
    // Each case makes one change to the good text. A number that cannot be read and a wrong count
    // of numbers stop with different codes, such as ERR09 for "10 x" and ERR10 for a lone "10".
    // The last two bounds overflow a 32-bit count: 1000000000 + 1147483648 + 1 is 2147483649, two
    // above the largest int. ERR30 is expected without the full stop that ends the others.
    const Case cases[] = {
        {"LATITUDE   : 38.5\n", "", prefix + "ERR48."},
        // Missing bounds count as a wrong number of values.
        {"ILB_IUB    : 1 3\n", "", prefix + "ERR04."},
        {"JLB_JUB    : 1 4\n", "", prefix + "ERR06."},
        {"COORD_TIP  : 5", "COORD_TIP : 2", prefix + "ERR46."},
        {"LONGITUDE  : -9.25\n", "", prefix + "ERR50."},
        {"COORD_TIP  : 5\n", "", prefix + "ERR88."},
        {"ORIGIN     : 0 0", "ORIGIN : 10", prefix + "ERR10."},
        {"ORIGIN     : 0 0", "ORIGIN : 10 x", prefix + "ERR09."},
        {"ILB_IUB    : 1 3", "ILB_IUB : 1 3 5", prefix + "ERR04."},
        {"ILB_IUB    : 1 3", "ILB_IUB : 1", prefix + "ERR04."},
        {"JLB_JUB    : 1 4", "JLB_JUB : 1 x", prefix + "ERR05."},
        {"LATITUDE   : 38.5", "LATITUDE : north", prefix + "ERR47."},
        {"<BeginBathymetry>\n1\n", "<BeginBathymetry>\nshallow\n", prefix + "ERR18."},
        {"<EndXX>", "<EndX>", "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR30"},
        {"0\n150\n<EndYY>", "0\n<EndYY>", prefix + "ERR25."},
        // An upper bound below the lower bound describes no grid, nor do bounds
        // whose count does not fit an index.
        {"ILB_IUB    : 1 3", "ILB_IUB : 3 1", prefix + "ERR04."},
        {"ILB_IUB    : 1 3", "ILB_IUB : -2000000000 2000000000", prefix + "ERR04."},
        {"JLB_JUB    : 1 4", "JLB_JUB : -1147483648 1000000000", prefix + "ERR06."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.To);
        // The cases start from the untouched good text again, so their faults do not add up.
        ExpectReadStop(Replace(good, c.From, c.To), c.Stop);
    }
}

// A grid line not above the one before it leaves a row or column of no width
// (or one below 0): the line stops the reading, named with its block, its
// value and the line before it. Lines that increase, with tabs, CR LF and a
// remark after the number, are read.
TEST_F(ModuleBathymetryRead, GridLinesThatDoNotIncreaseStopWhereRead) {
    const std::string prefix = "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ";
    struct Case {
        std::string From, To, Stop, Fix;
    };
    const Case cases[] = {
        {"50\n100\n", "50\n50\n", "ERR27.",
         "Line 35 refused: 50 (the lines of <BeginYY> must increase, each above the one before it, 50, which here "
         "leaves row 2 of no width)"},
        {"300\n400\n<EndXX>", "300\n250 ! east\n<EndXX>", "ERR24.",
         "Line 30 refused: 250 (the lines of <BeginXX> must increase, each above the one before it, 300, which here "
         "leaves column 4 a width below 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.To);
        // The read context outlives a single read. It is cleared so that the line compared below
        // can only come from this case.
        platform::ResetReadContext();
        ExpectReadStop(Replace(ThreeByFour().Text(), c.From, c.To), prefix + c.Stop);
        // The file is opened by a relative name, but the context line gives its full path.
        EXPECT_EQ(platform::ReadContextLine(), c.Fix + ", in " + (std::filesystem::current_path() / "bad.dat").string());
    }
    // Rebuilds the text with CR LF endings, after putting a tab and a remark behind the second YY
    // value, so one read covers these variations together.
    std::string right;
    for (const std::string& line : SplitLines(Replace(ThreeByFour().Text(), "50\n100\n", "50\t! the second line\n100\n")))
        right += line + "\r\n";
    WriteFile("bathymetry.dat", right);
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "bathymetry.dat");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->YY(2), 50.0f);
    EXPECT_EQ(b->YY(3), 100.0f);
    EXPECT_EQ(b->XX(5), 400.0f);
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryRead, NullValuesAreNotSupplied) {
    // A null leaves its element at the marker: a bound or coordinate still
    // holding it was not given. So is a bound written as the marker itself.
    const std::string good = ThreeByFour().Text();
    const std::string prefix = "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ";
    struct Case {
        std::string From, To, Stop;
    };
    // A bound has no default, so even two nulls stop the read. An origin stops only when half of
    // it is given: ", 5" leaves the first number at the marker and "5,," the second.
    const Case cases[] = {
        {"ILB_IUB    : 1 3", "ILB_IUB : , 3", prefix + "ERR04."},
        {"ILB_IUB    : 1 3", "ILB_IUB : , ,", prefix + "ERR04."},
        {"ILB_IUB    : 1 3", "ILB_IUB : -999999 3", prefix + "ERR04."},
        {"JLB_JUB    : 1 4", "JLB_JUB : , 4", prefix + "ERR06."},
        {"JLB_JUB    : 1 4", "JLB_JUB : -999999 4", prefix + "ERR06."},
        {"ORIGIN     : 0 0", "ORIGIN : , 5", prefix + "ERR10."},
        {"ORIGIN     : 0 0", "ORIGIN : 5,,", prefix + "ERR10."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.To);
        Output().Clear();
        ExpectReadStop(Replace(good, c.From, c.To), c.Stop);
        // The stop must come without the notice of an assumed origin, since a half-given origin is
        // refused and not replaced by (0,0).
        EXPECT_EQ(Output().Out(), "");
    }
}

TEST_F(ModuleBathymetryRead, OriginOfTwoNullsIsAssumedWithItsNotice) {
    // Two nulls leave both numbers at the marker, which is treated like an absent keyword: the
    // origin becomes (0,0) and the notice is the one for a missing ORIGIN line.
    WriteFile("bathymetry.dat", Replace(ThreeByFour().Text(), "ORIGIN     : 0 0", "ORIGIN : , ,"));
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "bathymetry.dat");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->OriginX, 0.0f);
    EXPECT_EQ(b->OriginY, 0.0f);
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " Bathymetry data file: ", " bathymetry.dat",
                                                              " Keyword ORIGIN not found.", " Assumed Origin = (0,0)",
                                                              ""}));
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryRead, CoordTypeOutOfRangeStopsAfterItsNotice) {
    // 7 and 0 are the nearest codes outside the accepted range 1 to 6, one on each side.
    for (int code : {7, 0}) {
        Output().Clear();
        ExpectReadStop(Replace(ThreeByFour().Text(), "COORD_TIP  : 5", "COORD_TIP : " + std::to_string(code)),
                       "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR08.");
        const auto lines = Output().OutLines();
        // Fatal on purpose: the checks below index the lines, and fewer than five would send them
        // past the end.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], " Bathymetry data file: ");
        EXPECT_EQ(lines[2], " bad.dat");
        EXPECT_EQ(lines[3], " Error reading Keyword COORD_TIP - value out of bounds (1->6).");
        EXPECT_EQ(lines[4].rfind(" COORD_TIP = ", 0), 0u);
        // The label " COORD_TIP = " is 13 characters long, so the rest of the line is the number,
        // trimmed of any padding.
        EXPECT_EQ(Trim(lines[4].substr(13)), std::to_string(code));
    }
}

TEST_F(ModuleBathymetryRead, GridTooLargeForTheAllocationCapStops) {
    // 200000 x 200000 cells ask for 160 GB; the cap refuses before any allocation.
    std::string text = Replace(ThreeByFour().Text(), "ILB_IUB    : 1 3", "ILB_IUB    : 1 200000");
    text = Replace(text, "JLB_JUB    : 1 4", "JLB_JUB    : 1 200000");
    // The cap is 2 to the power of 30 bytes, far below the request. The file still holds just 12
    // depths, so ERR15 instead of the short-block code ERR19 also shows that the arrays are asked
    // for before the depths are read.
    ScopedAllocationCap cap(std::size_t(1) << 30);
    ExpectReadStop(text, "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR15.");
}

TEST_F(ModuleBathymetryRead, BlockOneLineShortStops) {
    // Takes out the last depth, leaving 11 values for 12 cells.
    const std::string text = Replace(ThreeByFour().Text(), "12\n<EndBathymetry>", "<EndBathymetry>");
    ExpectReadStop(text, "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR19.");
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " Error reading bathymetry."}));
}

// A block of fewer values than the grid asks for stops with the block's
// reading error, and the line after the stop names the block, both counts,
// what sets the count needed and the file.
TEST_F(ModuleBathymetryRead, BlockOfTooFewValuesStopsNamingTheCounts) {
    const std::string prefix = "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ";
    // Common end of the messages for the depth block. It closes the parenthesis that each case
    // opens before it.
    const std::string cells = " a line for 3 rows x 4 columns, ILB_IUB 1 3 and JLB_JUB 1 4, row after row)";
    struct Case {
        std::string From, To, Stop, Console, Fix;
    };
    // The first two cases expect the same count, because a line holding only a tab is no value: 11
    // remain either way. The YY block keeps 0, 50 and 100, while three rows need 3 + 1 = 4 lines.
    const Case cases[] = {
        {"12\n<EndBathymetry>", "<EndBathymetry>", "ERR19.", " Error reading bathymetry.",
         "Block <BeginBathymetry> at line 11 holds 11 values, 12 needed (one depth" + cells},
        {"12\n<EndBathymetry>", "\t\n<EndBathymetry>", "ERR19.", " Error reading bathymetry.",
         "Block <BeginBathymetry> at line 11 holds 11 values, 12 needed (one depth" + cells},
        {"150\n<EndYY>", "<EndYY>", "ERR25.", " Error reading YY.",
         "Block <BeginYY> at line 32 holds 3 values, 4 needed (one grid line a line, one more than the 3 rows of "
         "ILB_IUB 1 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fix);
        Output().Clear();
        // Both the console and the read context are reset, since each is compared in full and must
        // hold this case's output alone.
        platform::ResetReadContext();
        ExpectReadStop(Replace(ThreeByFour().Text(), c.From, c.To), prefix + c.Stop);
        EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", c.Console}));
        EXPECT_EQ(platform::ReadContextLine(),
                  c.Fix + ", in " + (std::filesystem::current_path() / "bad.dat").string());
    }
}

// Lines of blanks, tabs or a CR are no values, and the lines after the last
// value a block needs are not read: a remark after the depths, or a grid cut
// smaller by its bounds, reads the values it needs, with one warning for each
// block that holds more (naming it, both counts and the bounds).
TEST_F(ModuleBathymetryRead, LinesAfterTheLastValueAreIgnoredWithAWarning) {
    // Topography values run from 0 to 11, one below the depth of the same cell, so a value taken
    // from the wrong block shows up.
    std::string good = ThreeByFour().Text() + "<BeginTopography>\n";
    for (int n = 0; n < 12; ++n) good += std::to_string(n) + "\n";
    good += "<EndTopography>\n";
    const std::string path = (std::filesystem::current_path() / "bathymetry.dat").string();
    const auto warning = [&](const std::string& block) { return " WARNING; KEYWORD; Block " + block + " of " + path; };
    const std::string cells = " a line for 3 rows x 4 columns, ILB_IUB 1 3 and JLB_JUB 1 4, row after row)";
    // The defaults describe a case that keeps three rows and gives no warning.
    struct Case {
        std::string From, To;
        int Rows = 3;
        std::vector<std::string> Warnings = {};
    };
    // Blank lines alone cause no warning, but the remark line counts as a thirteenth value. In the
    // last case two rows need 8 depths, so the last line used is 11 + 8 = 19; YY needs 3 lines and
    // ends at 32 + 3 = 35, and topography ends at 38 + 8 = 46. XX depends on the columns, which
    // stay at four, and so gives no warning. Warnings are expected in the order of the blocks in
    // the file.
    const Case cases[] = {
        {"12\n<EndBathymetry>", "12\n\t\n \t\r\n  \n<EndBathymetry>"},
        {"12\n<EndBathymetry>", "12\n! depths from survey 1998\n<EndBathymetry>", 3,
         {warning("<BeginBathymetry> at line 11") + " holds 13 values, 12 needed (one depth" + cells +
          ": its lines after line 23, the last value needed, are ignored."}},
        {"400\n<EndXX>", "400\n500\n<EndXX>", 3,
         {warning("<BeginXX> at line 25") + " holds 6 values, 5 needed (one grid line a line, one more than the 4 "
                                           "columns of JLB_JUB 1 4): its lines after line 30, the last value needed, "
                                           "are ignored."}},
        {"ILB_IUB    : 1 3", "ILB_IUB    : 1 2", 2,
         {warning("<BeginBathymetry> at line 11") +
              " holds 12 values, 8 needed (one depth a line for 2 rows x 4 columns, ILB_IUB 1 2 and JLB_JUB 1 4, row "
              "after row): its lines after line 19, the last value needed, are ignored.",
          warning("<BeginYY> at line 32") + " holds 4 values, 3 needed (one grid line a line, one more than the 2 rows "
                                           "of ILB_IUB 1 2): its lines after line 35, the last value needed, are "
                                           "ignored.",
          warning("<BeginTopography> at line 38") +
              " holds 12 values, 8 needed (one value a line for 2 rows x 4 columns, ILB_IUB 1 2 and JLB_JUB 1 4, row "
              "after row): its lines after line 46, the last value needed, are ignored."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.To);
        WriteFile("bathymetry.dat", Replace(good, c.From, c.To));
        Output().Clear();
        // The warning count runs on from one read to the next, so the test compares the increase
        // and not the total.
        const int warnings = ModuleEnterData::WarningCount();
        BathymetryHandle b = nullptr;
        STARTBATIM(b, b, "bathymetry.dat");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->WorkSize.IUB, c.Rows);
        for (int i = 1; i <= c.Rows; ++i)
            for (int j = 1; j <= 4; ++j) {
                // The expected value follows from the place in the block: cell (2, 3) is 4 * 1 + 3
                // = 7 for the depth and 6 for topography. This must hold when the grid is cut to
                // two rows as well, because rows are dropped from the end.
                EXPECT_EQ(b->Bathymetry(i, j), static_cast<float>(4 * (i - 1) + j)) << i << " " << j;
                EXPECT_EQ(b->Topography(i, j), static_cast<float>(4 * (i - 1) + j - 1)) << i << " " << j;
            }
        EXPECT_EQ(b->XX(5), 400.0f);
        EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + static_cast<int>(c.Warnings.size()));
        std::vector<std::string> shown;
        for (const std::string& line : Output().OutLines())
            if (line.rfind(" WARNING", 0) == 0) shown.push_back(line);
        EXPECT_EQ(shown, c.Warnings);
        DeassociateObjBathymetry(b);
    }
}

// ---------------------------------------------------------------------------

TEST_F(ModuleBathymetryStart, FileNamedByTheFileList) {
    WriteFile("grid.dat", ThreeByFour().Text());
    WriteFile("other.dat", BathymetryFile::Regular(1, 1, {3}).Text());
    WriteFile("nomfich.dat", "IN_BATIM : grid.dat\n");
    BathymetryHandle b = nullptr;
    int stat = -1;
    // Without a name from the caller, STARTBATIM looks up IN_BATIM in nomfich.dat.
    STARTBATIM(b, b, std::nullopt, std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TrimRight(b->FileName), "grid.dat");
    // The stored name is padded with blanks to 128 characters, so it has to be trimmed before it
    // is compared with a plain name.
    EXPECT_EQ(b->FileName.size(), 128u);
    EXPECT_EQ(b->WorkSize.IUB, 3);
    DeassociateObjBathymetry(b);
    // A name given by the caller wins over the list.
    STARTBATIM(b, b, "  other.dat");
    ASSERT_NE(b, nullptr);
    // Leading blanks in the given name are dropped. nomfich.dat still points to grid.dat, and the
    // two grids differ in their row count, so the bounds prove which file was read.
    EXPECT_EQ(TrimRight(b->FileName), "other.dat");
    EXPECT_EQ(b->WorkSize.IUB, 1);
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryStart, MissingListOrFileStops) {
    BathymetryHandle b = nullptr;
    // ERR01 stands for a missing nomfich.dat. Once the list exists but names an absent file, the
    // stop is ERR02 and the console shows the name.
    EXPECT_STOP(STARTBATIM(b, b), "SUBROUTINE STARTBATIM; Module ModuleBathymetry. ERR01");
    EXPECT_EQ(b, nullptr);
    WriteFile("nomfich.dat", "IN_BATIM : absent.dat\n");
    Output().Clear();
    EXPECT_STOP(STARTBATIM(b, b), "SUBROUTINE STARTBATIM; Module ModuleBathymetry. ERR02");
    EXPECT_EQ(Output().OutLines(),
              (std::vector<std::string>{"", " Bathymetry file especified does not exists: ", " absent.dat"}));
    EXPECT_EQ(b, nullptr);
}

TEST_F(ModuleBathymetryStart, HoldersShareOneObject) {
    BathymetryHandle model = LoadBathymetry(ThreeByFour());
    BathymetryHandle grid = nullptr;
    int stat = -1;
    // A first handle that is not null makes the second one join the same object. The file name is
    // then not used: no ignored.dat is ever written, and the call still succeeds.
    STARTBATIM(model, grid, "ignored.dat", std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(grid, model);
    EXPECT_EQ(model->Header.Users, 2);

    // Each holder releases through its own handle. The first release lowers the user count from 2
    // to 1 and clears only that handle; the object stays usable through the other.
    DeassociateObjBathymetry(grid, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(grid, nullptr);
    EXPECT_EQ(model->Header.Users, 1);
    DeassociateObjBathymetry(model, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(model, nullptr);
}

TEST_F(ModuleBathymetryStart, NewFichNameReplacesTheExtensionOfTheName) {
    struct Case {
        const char* In;
        const char* Out;
    };
    // Only a dot after the last separator starts an extension, for either kind of slash:
    // "run.1/bay" keeps its directory and gains ".new". Of several dots the last one counts, and
    // trailing blanks are dropped first.
    for (const Case& c : {Case{"C:\\grids\\bay.dat", "C:\\grids\\bay.new"}, Case{"bay.dat", "bay.new"},
                          Case{"run.1/bay", "run.1/bay.new"}, Case{"d.x\\bay", "d.x\\bay.new"},
                          Case{"bay", "bay.new"}, Case{"a.b.dat   ", "a.b.new"}})
        EXPECT_EQ(NewFichName(c.In), c.Out) << c.In;
}

TEST_F(ModuleBathymetryStart, BuildNewFichWritesOnceThenRefuses) {
    BathymetryHandle b = LoadBathymetry(ThreeByFour(), "bay.dat");
    ASSERT_NE(b, nullptr);
    BuildNewFich(b);
    const auto lines = Output().OutLines();
    // Fatal, because lines up to index 7 are read below.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[2], " A bathymetry, in a new format, will be created");
    EXPECT_EQ(lines[3], " at the following location:");
    EXPECT_EQ(lines[5], " ---> " + CutPad("bay.new", 128));
    EXPECT_EQ(lines[7], " You should use this bathymetry as your default one");
    // The converted file reads back to the same grid.
    BathymetryHandle again = nullptr;
    STARTBATIM(again, again, "bay.new");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->WorkSize, b->WorkSize);
    EXPECT_EQ(again->Bathymetry(3, 4), 12.0f);
    DeassociateObjBathymetry(again);

    // Keeps the text of the converted file, to prove after the refusal that it was not touched.
    const std::string before = ReadFile("bay.new");
    Output().Clear();
    EXPECT_STOP(BuildNewFich(b), "SUBROUTINE BuildNewFich; module Module Bathymetry. ERR99.");
    const auto refused = Output().OutLines();
    ASSERT_EQ(refused.size(), 9u);
    EXPECT_EQ(refused[2], " A new bathymetry should be written, but a file");
    EXPECT_EQ(refused[5], " ---> " + CutPad("bay.new", 128));
    EXPECT_EQ(refused[8], " Please rename or move this file");
    EXPECT_EQ(ReadFile("bay.new"), before);
    DeassociateObjBathymetry(b);
}

// ---------------------------------------------------------------------------

TEST_F(ModuleBathymetryAccess, LentArraysCountReaders) {
    BathymetryHandle b = LoadBathymetry(ThreeByFour());
    Array2DView<const float> v1, v2;
    int stat = -1, ready = 0;
    GetBathymetry(b, v1, &stat);
    EXPECT_EQ(stat, 0);
    GetBathymetry(b, v2, &stat);
    EXPECT_EQ(b->Header.Readers, 2);
    // The view points at the object's own memory and is no copy, which is why lending has to be
    // counted.
    EXPECT_EQ(v1.Data(), b->Bathymetry.Data());
    EXPECT_EQ(v1.LBound(1), 1);
    EXPECT_EQ(v1(4, 5), Fill);
    // Returning one view empties it and lowers the reader count from 2 to 1. The state stays at 7
    // until the second view is returned as well.
    UngetBathymetry2D(b, v1, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(v1.IsNull());
    Ready(b, ready);
    EXPECT_EQ(ready, 7);
    // The last holder cannot end while an array is lent.
    BathymetryHandle last = b;
    // The attempt goes through a second copy of the handle, so b keeps pointing at the object for
    // the checks that follow, whatever the stopped call does to its argument.
    EXPECT_STOP(DeassociateObjBathymetry(last), "Subroutine Write_Lock; module ModuleBathymetry. ERR01.");
    UngetBathymetry2D(b, v2, &stat);
    Ready(b, ready);
    EXPECT_EQ(ready, 9);
    // With no reader left, giving back a view is not a success: the status is 9, the code of the
    // idle state, where 0 means done.
    UngetBathymetry2D(b, v2, &stat);
    EXPECT_EQ(stat, 9);

    Array1DView<const float> xx;
    GetGridXX(b, xx, &stat);
    EXPECT_EQ(xx.UBound(), 6);
    UngetBathymetry1D(b, xx, &stat);
    EXPECT_EQ(stat, 0);

    // No topography block: an empty view, and the read lock still taken.
    Array2DView<const float> topo;
    GetTopography(b, topo, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(topo.IsNull());
    Ready(b, ready);
    EXPECT_EQ(ready, 7);
    // The empty view must be returned like a full one, since its read lock would otherwise keep
    // the object from being released.
    UngetBathymetry2D(b, topo, &stat);
    DeassociateObjBathymetry(b, &stat);
    EXPECT_EQ(stat, 0);
}

TEST_F(ModuleBathymetryAccess, ScalarAccessorsAndStatusAnswers) {
    BathymetryHandle b = LoadBathymetry(ThreeByFour());
    int workIUB = 0, stat = -1;
    // Outputs are optional pointers, and null skips a value the caller does not want.
    GetGridSize(b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &workIUB, nullptr, &stat);
    EXPECT_EQ(workIUB, 3);
    int s[8] = {};
    GetGridSize(b, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &stat);
    // The order is both lower bounds, then both upper bounds, first for Size and then for
    // WorkSize. This differs from Size2D, which pairs lower and upper bound by direction.
    EXPECT_EQ(std::vector<int>(s, s + 8), (std::vector<int>{0, 0, 4, 5, 1, 1, 3, 4}));
    // The bounds are copied out, so unlike a lent array they leave no read lock to give back.
    EXPECT_EQ(b->Header.Readers, 0);

    // A null handle answers 1 and leaves the outputs alone; a write-locked object 8.
    BathymetryHandle none = nullptr;
    // Recognisable start values, so that a write by a refused call would be seen.
    float x = 5.0f, y = 6.0f;
    GetGridOrigin(none, x, y, &stat);
    EXPECT_EQ(stat, 1);
    EXPECT_EQ(x, 5.0f);
    Write_Lock(b);
    int zone = 77;
    GetGridZone(b, zone, &stat);
    EXPECT_EQ(stat, 8);
    EXPECT_EQ(zone, 77);
    // The lock has to be lifted here, because the calls below need an object that is not
    // write-locked.
    Write_Unlock(b);

    int codes[6] = {};
    GetCoordTypeList(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5]);
    EXPECT_EQ(std::vector<int>(codes, codes + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    std::string name;
    // Starts at 0 so that NullInt can only come from the call.
    int unit = 0;
    GetBathymetryFile(b, &unit, &name, &stat);
    EXPECT_EQ(name, CutPad("bathymetry.dat", 128));
    EXPECT_EQ(unit, NullInt);
    DeassociateObjBathymetry(b);
}

// ---------------------------------------------------------------------------

struct SmallGrid {
    // A grid of one row and two columns, with arrays one element larger than the data in each
    // direction. The spare elements hold the marker, so a writer that ran past the bounds would
    // show it in the file.
    Array2D<float> Depth{1, 2, 1, 3};
    Array1D<float> XX{1, 4};
    Array1D<float> YY{1, 3};
    SmallGrid() {
        Depth.Fill(Fill);
        XX.Fill(Fill);
        YY.Fill(Fill);
        Depth(1, 1) = 12.5f;
        Depth(1, 2) = -0.001f;
        XX(1) = 0.0f;
        XX(2) = 100.5f;
        XX(3) = 250.0f;
        YY(1) = 0.0f;
        YY(2) = 1.0e7f;
    }
    void Write(const std::string& path, int coordType, int* stat) {
        // The bounds passed are 1, 1 for the rows and 1, 2 for the columns. The zone is always
        // passed as 31; whether it reaches the file depends on the coordinate type.
        WRITBAT_FRM(path, Depth, XX, YY, "first", "second", 1, 1, 1, 2, coordType, 500000.0f, 4200000.0f, 31, 0.0f,
                    38.5f, -9.25f, nullptr, stat);
    }
};

TEST_F(ModuleBathymetryWrite, LayoutIsExact) {
    SmallGrid g;
    int stat = -1;
    g.Write("written.dat", 3, &stat);
    EXPECT_EQ(stat, 0);
    // Type 3 writes zone 29 although 31 is passed, in line with what reading does for that type.
    // Numbers take the shorter of plain and exponent form, and plain form at equal length: 500000
    // becomes 5E+05, while 4200000 is as long as 4.2E+06 and stays. Titles are padded to 128
    // characters. The comparison covers each blank and empty line, so any change of layout must be
    // made here too.
    const std::string expected = CutPad("first", 128) + "\n" + CutPad("second", 128) +
                                 "\n"
                                 "\n"
                                 "\n"
                                 " ILB_IUB     1 1\n"
                                 " JLB_JUB     1 2\n"
                                 " COORD_TIP   3\n"
                                 " ZONE        29\n"
                                 " ORIGIN      5E+05 4200000\n"
                                 " GRID_ANGLE  0\n"
                                 " LATITUDE    38.5\n"
                                 " LONGITUDE   -9.25\n"
                                 "\n"
                                 "\n"
                                 "<BeginBathymetry>\n"
                                 "  12.5\n"
                                 "  -0.001\n"
                                 "<EndBathymetry>\n"
                                 "\n"
                                 "\n"
                                 "<BeginXX>\n"
                                 "  0\n"
                                 "  100.5\n"
                                 "  250\n"
                                 "<EndXX>\n"
                                 "\n"
                                 "\n"
                                 "<BeginYY>\n"
                                 "  0\n"
                                 "  1E+07\n"
                                 "<EndYY>\n"
                                 "\n"
                                 "\n";
    EXPECT_EQ(ReadFile("written.dat"), expected);
}

TEST_F(ModuleBathymetryWrite, ZoneLineByCoordinateType) {
    SmallGrid g;
    for (int type : {1, 2, 4, 5, 6}) {
        // Each type gets its own file name, since the writer does not replace an existing file.
        const std::string name = "w" + std::to_string(type) + ".dat";
        g.Write(name, type, nullptr);
        const std::string text = ReadFile(name);
        EXPECT_EQ(text.find(" ZONE        31\n") != std::string::npos, type == 2) << type;
        // The second search looks for the bare keyword, so a ZONE line with any other value would
        // be caught for the types that must not have one.
        EXPECT_EQ(text.find("ZONE") != std::string::npos, type == 2) << type;
    }
}

TEST_F(ModuleBathymetryWrite, ReadsBackBitIdentical) {
    BathymetryFile f = ThreeByFour();
    // Values that are hard to carry through text: the largest finite float, a negative zero, a
    // third, and 16777217, which a float already rounds to 16777216.
    f.Depths = {0.1f, -1.0e-7f, 3.4028235e38f, 1234567.9f, -55.0f, 1.0f / 3.0f, 2.7182817f, 1e-30f, -0.0f,
                16777217.0f, 9.87654e10f, -123.456f};
    // Uneven spacing, but still increasing, because the reader refuses grid lines that do not.
    f.XX = {-0.25f, 0.3f, 7.7f, 12345.678f, 1e6f};
    f.CoordType = 2;
    f.Zone = 29;
    f.OriginX = 491234.56f;
    f.OriginY = 4289012.5f;
    f.GridAngle = 12.345678f;
    BathymetryHandle a = LoadBathymetry(f, "a.dat");
    ASSERT_NE(a, nullptr);
    // The file loaded has no topography block, so the array and its flag are both set by hand. It
    // takes the bounds of the depth array, and unset cells hold the marker.
    a->Topography.Allocate(a->Bathymetry.GetBounds(), Fill);
    a->Topography(2, 3) = 0.7f;
    a->TopographyPresent = true;
    WRITBAT_FRM1(a, "b.dat");
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "b.dat");
    ASSERT_NE(b, nullptr);
    // Compares the bits, because == would accept 0.0 for -0.0.
    auto same = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
    EXPECT_EQ(b->WorkSize, a->WorkSize);
    EXPECT_EQ(b->CoordType, 2);
    EXPECT_EQ(b->Zone, 29);
    EXPECT_TRUE(same(b->OriginX, a->OriginX) && same(b->OriginY, a->OriginY) && same(b->GridAngle, a->GridAngle));
    // Only cells inside WorkSize are compared; the spare row and column are not part of the file.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_TRUE(same(b->Bathymetry(i, j), a->Bathymetry(i, j))) << i << "," << j;
    for (int j = 1; j <= 5; ++j) EXPECT_TRUE(same(b->XX(j), a->XX(j)));
    ASSERT_TRUE(b->TopographyPresent);
    EXPECT_EQ(b->Topography(2, 3), 0.7f);
    // The marker is written as an ordinary number and comes back as the same float.
    EXPECT_EQ(b->Topography(1, 1), Fill);
    DeassociateObjBathymetry(a);
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryWrite, ExistingFileIsLeftAlone) {
    WriteFile("taken.dat", "keep me\n");
    SmallGrid g;
    int stat = -1;
    g.Write("taken.dat", 2, &stat);
    // Given a place for the status, WRITBAT_FRM reports the existing file as 21 and returns.
    // WRITBAT_FRM1 below takes none and stops instead.
    EXPECT_EQ(stat, 21);
    EXPECT_EQ(ReadFile("taken.dat"), "keep me\n");

    BathymetryHandle b = LoadBathymetry(ThreeByFour());
    EXPECT_STOP(WRITBAT_FRM1(b, "taken.dat"), "SUBROUTINE WRITBAT_FRM1; Module ModuleBathymetry. ERR02");
    EXPECT_EQ(ReadFile("taken.dat"), "keep me\n");
    DeassociateObjBathymetry(b);
}

TEST_F(ModuleBathymetryWrite, ArraysThatDoNotCoverTheGridStop) {
    BathymetryInstance empty;
    // The instance lives on the stack, so it must not be passed to DeassociateObjBathymetry.
    // Nothing was read into it, so its arrays hold no grid to write.
    BathymetryHandle h = &empty;
    EXPECT_STOP(WRITBAT_FRM1(h, "empty.dat"), "SUBROUTINE WRITBAT_FRM1; Module ModuleBathymetry. ERR02");
    EXPECT_FALSE(std::filesystem::exists("empty.dat"));

    Array2D<float> depth(1, 1, 1, 1);
    // Three XX lines and two YY lines are just enough for one row and two columns. The depth array
    // has a single column, so it alone falls short of the bounds passed below.
    Array1D<float> xx(1, 3), yy(1, 2);
    EXPECT_STOP(WRITBAT_FRM("x.dat", depth, xx, yy, "", "", 1, 1, 1, 2, 5, 0, 0, 0, 0, 0, 0),
                "Subroutine WRITBAT_FRM; Module ModuleBathymetry. ERR10.");
    // The refusal must leave no file behind, since an empty or partial one would block a later
    // write under the same name.
    EXPECT_FALSE(std::filesystem::exists("x.dat"));
}

}  // namespace

/*
 * Checks the text of keyword lines character by character, and that the reader gets the same
 * values back from them. The fixture opens a fresh file on a unit, hands the unit to a lambda that
 * calls the writers, releases it and returns the lines of the file, so an expected text covers
 * layout, rounding and overflow at once. The formatting of a single real by its size is tested
 * directly, without a file. The last two tests load the written file with the reader: one compares
 * values, the other saves what was read a second time and compares both files. A loaded instance
 * is closed with KillEnterData at the end.
 */
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace ModuleEnterData;
using ModuleTime::DateTime;
using tidra::test::ReadLines;
using tidra::test::Date;
using tidra::test::TempDirTest;

inline namespace TIDRA_FILE_ID {

// File names here are relative, so they rely on the base fixture for a directory of their own. The
// helpers reuse the same default name from call to call.
class ModuleEnterDataWriters : public TempDirTest {
protected:
    // Runs the writes on a unit opened for a fresh file and returns its lines.
    std::vector<std::string> Written(const std::function<void(int)>& writes, const char* name = "out.dat") {
        int unit = 0;
        // The unit number comes from UnitsManager and is given back with the second call below,
        // before the file is read. A test that writes dozens of files therefore holds one unit at
        // a time.
        UnitsManager(unit, 1);
        // Replace makes each call start from an empty file. Without it the lines of an earlier
        // call under the same name would still be there and the count in One would fail.
        EXPECT_TRUE(platform::OpenUnit(unit, name, platform::FileStatus::Replace, platform::FileAction::Write));
        writes(unit);
        UnitsManager(unit, 0);
        return ReadLines(name);
    }
    std::string One(const std::function<void(int)>& write) {
        const auto lines = Written(write);
        // This check does not end the function, so the return below must cope with no lines at
        // all: it gives a placeholder instead of indexing an empty vector. The placeholder then
        // also shows up in the caller's failed comparison.
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? std::string("<no line>") : lines[0];
    }
};

// The keyword padded to 24 columns and ": ".
std::string Key(const std::string& keyword) { return tidra::CutPad(keyword, 24) + ": "; }

TEST_F(ModuleEnterDataWriters, ColumnLayoutLines) {
    // The writers take different arguments, so each call is wrapped in a lambda that needs only
    // the unit. One table can then hold them all.
    struct Case {
        std::function<void(int)> Write;
        std::string Expected;
    };
    // A number too wide for its field becomes asterisks: -1000000000 needs 11 characters where an
    // integer has 10, while 2147483647 just fits; 123456 in (f8.4) would need 11 and gives 8
    // asterisks. In integer vectors each value is left-aligned in 10 columns, and one that fills
    // them is still followed by a blank. Seconds are rounded to whole ones before the date is
    // written, so 59.7 becomes 60 and carries: 23:59:59.5 on 31 December 2001 gives midnight of 1
    // January 2002, and 28 February 2004 passes to the 29th, a leap day.
    std::vector<Case> cases = {
        {[](int u) { WriteDataLineLogical(u, "FINAL_SEDIMENTPROPERTIES", true); }, "FINAL_SEDIMENTPROPERTIES: 1"},
        {[](int u) { WriteDataLineLogical(u, "   CONTINUOUS   ", false); }, Key("CONTINUOUS") + "0"},
        {[](int u) { WriteDataLineInteger(u, "NUMBER", -42); }, Key("NUMBER") + "-42"},
        {[](int u) { WriteDataLineInteger(u, "NUMBER", -1000000000); }, Key("NUMBER") + "**********"},
        {[](int u) { WriteDataLineInteger(u, "NUMBER", 2147483647); }, Key("NUMBER") + "2147483647"},
        {[](int u) { WriteDataLineReal(u, "DT", 60.0f, "(f8.2)"); }, Key("DT") + "60.00"},
        {[](int u) { WriteDataLineReal(u, "FLOW", 0.5f, "(f10.4)"); }, Key("FLOW") + "0.5000"},
        {[](int u) { WriteDataLineReal(u, "FLOW", -0.5f, "(f8.3)"); }, Key("FLOW") + "-0.500"},
        {[](int u) { WriteDataLineReal(u, "FLOW", 123456.0f, "(f8.4)"); }, Key("FLOW") + "********"},
        {[](int u) { WriteDataLineReal(u, "FLOW", 100.0f); }, Key("FLOW") + "100.00"},
        {[](int u) { WriteDataLineReal(u, "FLOW", std::numeric_limits<float>::quiet_NaN(), "(f8.2)"); },
         Key("FLOW") + "NaN"},
        {[](int u) { WriteDataLineReal(u, "FLOW", -std::numeric_limits<float>::infinity()); },
         Key("FLOW") + "-Infinity"},
        {[](int u) { WriteDataLineString(u, "NAME", std::string_view("   two words  ")); }, Key("NAME") + "two words"},
        {[](int u) { WriteDataLineRealVector(u, "OUTPUT_TIME", std::vector<float>{0.0f, 3600.0f}); },
         Key("OUTPUT_TIME") + " 0.000 3600.0"},
        {[](int u) { WriteDataLineIntegerVector(u, "WINDOW", std::vector<int>{1, 1, 50, 40}); },
         Key("WINDOW") + "1         1         50        40"},
        {[](int u) { WriteDataLineIntegerVector(u, "WINDOW", std::vector<int>{1234567890, -1000000000, 7}); },
         Key("WINDOW") + "1234567890 ********** 7"},
        {[](int u) { WriteDataLineTwoIntegers(u, "DT_OUTPUT", 86400, 8640000); }, Key("DT_OUTPUT") + "86400 8640000"},
        {[](int u) { WriteDataLineTime(u, "START", Date(2002, 1, 1, 0, 0, 0)); },
         Key("START") + "2002.  1.  1.  0.  0.  0."},
        {[](int u) { WriteDataLineTime(u, "START", Date(2002, 1, 1, 0, 0, 59.7f)); },
         Key("START") + "2002.  1.  1.  0.  1.  0."},
        {[](int u) { WriteDataLineTime(u, "START", Date(2001, 12, 31, 23, 59, 59.5f)); },
         Key("START") + "2002.  1.  1.  0.  0.  0."},
        {[](int u) { WriteDataLineTime(u, "START", Date(2004, 2, 28, 23, 59, 59.6f)); },
         Key("START") + "2004.  2. 29.  0.  0.  0."},
        {[](int u) { WriteDataLineTime(u, "START", Date(2002, 6, 30, 12, 30, 59.4f)); },
         Key("START") + "2002.  6. 30. 12. 30. 59."},
        {[](int u) {
             DateTime t;
             // A date set to null has no digits to show: the year gives five asterisks and the
             // other five parts three each. The next case expects the same from a DateTime that
             // was only default-constructed.
             ModuleTime::NullTime(t);
             WriteDataLineTime(u, "END", t);
         },
         Key("END") + "***** *** *** *** *** ***"},
        {[](int u) { WriteDataLineTime(u, "END", DateTime{}); }, Key("END") + "***** *** *** *** *** ***"},
        // Long keyword: free form, keyword from column 2.
        {[](int u) { WriteDataLineInteger(u, "A_KEYWORD_OF_25_CHARACTER", 3); }, " A_KEYWORD_OF_25_CHARACTER : 3"},
        {[](int u) { WriteDataLineRealVector(u, "A_KEYWORD_OF_25_CHARACTER", std::vector<float>{1.5f}); },
         " A_KEYWORD_OF_25_CHARACTER :  1.50"},
        {[](int u) { WriteDataLineIntegerVector(u, "A_KEYWORD_OF_25_CHARACTER", std::vector<int>{1, 50}); },
         " A_KEYWORD_OF_25_CHARACTER : 1         50"},
        {[](int u) { WriteTextLine(u, "      "); }, ""},
        {[](int u) { WriteTextLine(u, "<begin_field>        "); }, "<begin_field>"},
        {[](int u) { WriteTextLine(u, "   indented  "); }, "   indented"},
    };
    // The lambda has no printable name, so a failure gives the position in the table, counted from
    // 0.
    for (std::size_t n = 0; n < cases.size(); ++n) EXPECT_EQ(One(cases[n].Write), cases[n].Expected) << "case " << n;
}

TEST_F(ModuleEnterDataWriters, ColumnsOfValues) {
    const std::string logical = One([](int u) { WriteDataLineLogical(u, "K", true); });
    // Positions in substr count from 0: the keyword takes 0 to 23, the colon is at 24, a blank at
    // 25, and the value starts at 26, which is column 27.
    EXPECT_EQ(logical.substr(24), ": 1");
    const std::string vector = One([](int u) { WriteDataLineRealVector(u, "K", std::vector<float>{0.0f, 3600.0f}); });
    EXPECT_EQ(vector.find("0.000"), 27u);  // column 28
    const std::string ints = One([](int u) { WriteDataLineIntegerVector(u, "K", std::vector<int>{1, 1, 50, 40}); });
    // 26 characters before the values, three full fields of 10 and the two digits of 40 make 58:
    // the last value is not padded with blanks.
    EXPECT_EQ(ints.size(), 58u);
    EXPECT_EQ(ints.substr(26, 1), "1");
    EXPECT_EQ(ints.substr(36, 1), "1");
    EXPECT_EQ(ints.substr(46, 2), "50");
    EXPECT_EQ(ints.substr(56, 2), "40");
    // More than 25 values are written whole.
    const std::vector<int> thirty(30, 7);
    // Thirty one-digit values need 26 + 29 * 10 + 1 = 317 characters, so this line also goes past
    // column 255.
    const std::string many = One([&](int u) { WriteDataLineIntegerVector(u, "K", thirty); });
    EXPECT_EQ(many.size(), 26u + 29 * 10 + 1);
    // A call with fewer values after one with more writes only its own.
    const auto lines = Written([](int u) {
        WriteDataLineIntegerVector(u, "K", std::vector<int>{1, 2, 3, 4});
        WriteDataLineIntegerVector(u, "K", std::vector<int>{9});
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], Key("K") + "9");
}

TEST(ModuleEnterDataFormatReal, MagnitudeBands) {
    struct Case {
        float Value;
        const char* Expected;
    };
    // The size of the value picks the number of decimals, and the choice is made before rounding.
    // So -0.9996 is still given three decimals, would round to -1.000, which does not fit five
    // characters, and becomes asterisks; -9.996 fails the same way with two decimals. The sign
    // takes a place too: 0.5 gives 0.500 but -0.5 drops the zero and gives -.500. The float
    // nearest to 1.005 lies just below it, hence 1.00. From 12345678 on, the cases expect an
    // exponent.
    const Case cases[] = {
        {0.0f, "0.000"},        {0.004f, "0.004"},       {-0.004f, "-0.004"},     {0.0099f, "0.010"},
        {0.01f, "0.010"},       {0.05f, "0.050"},        {-0.05f, "-0.050"},      {0.0999f, "0.100"},
        {0.1f, "0.100"},        {0.5f, "0.500"},         {-0.5f, "-.500"},        {1.0f, "1.000"},
        {-1.0f, "-1.00"},       {1.005f, "1.00"},        {9.994f, "9.99"},        {-9.996f, "*****"},
        {-0.9996f, "*****"},    {10.0f, "10.00"},        {-99.99f, "-99.99"},     {100.0f, "100.00"},
        {999.99f, "999.99"},    {1000.0f, "1000.0"},     {9999.9f, "9999.9"},     {10000.0f, "10000.0"},
        {-99999.9f, "-99999.9"}, {100000.0f, "100000."}, {-999999.0f, "-999999."}, {1000000.0f, "1000000."},
        {-9999999.0f, "-9999999."}, {12345678.0f, "1.2345678E+07"}, {-1.0e10f, "-1.0000000E+10"},
        {3.0e38f, "3.0000000E+38"},
    };
    for (const auto& c : cases) {
        const std::string text = FormatRealByMagnitude(c.Value);
        // The result is padded with blanks to 128 characters whatever the value, so it has to be
        // trimmed before it is compared or joined to other text.
        EXPECT_EQ(text.size(), 128u);
        EXPECT_EQ(tidra::TrimRight(text), c.Expected) << c.Value;
    }
    EXPECT_EQ(tidra::TrimRight(FormatRealByMagnitude(std::numeric_limits<float>::quiet_NaN())), "NaN");
    EXPECT_EQ(tidra::TrimRight(FormatRealByMagnitude(std::numeric_limits<float>::infinity())), "Infinity");
}

TEST_F(ModuleEnterDataWriters, StringNoDataAndLength) {
    // A blank text is replaced in the caller's own string too, cut or padded to the length that
    // string already has: 10 characters give the words and three blanks, 3 characters give only
    // "No ". The line in the file carries the full words in each case.
    std::string blank(10, ' ');
    EXPECT_EQ(One([&](int u) { WriteDataLineString(u, "NAME", blank); }), Key("NAME") + "No data");
    EXPECT_EQ(blank, "No data   ");
    std::string shortBlank = "   ";
    EXPECT_EQ(One([&](int u) { WriteDataLineString(u, "NAME", shortBlank); }), Key("NAME") + "No data");
    EXPECT_EQ(shortBlank, "No ");
    std::string empty;
    EXPECT_EQ(One([&](int u) { WriteDataLineString(u, "NAME", empty); }), Key("NAME") + "No data");
    // A text that is not blank is trimmed only for the line; the caller's string keeps its outer
    // blanks.
    std::string kept = "  value ";
    EXPECT_EQ(One([&](int u) { WriteDataLineString(u, "NAME", kept); }), Key("NAME") + "value");
    EXPECT_EQ(kept, "  value ");

    // 229 characters fill columns 27 to 255; longer texts are written whole up to
    // the reader's 1024 characters.
    for (std::size_t length : {229u, 500u, 998u}) {
        std::string value(length, 'x');
        // A different last character shows that the end of the value itself arrived. The longest
        // length, 998, gives 26 + 998 = 1024, exactly the limit.
        value.back() = 'y';
        const std::string line = One([&](int u) { WriteDataLineString(u, "NAME", value); });
        EXPECT_EQ(line, Key("NAME") + value);
        EXPECT_EQ(line.size(), 26 + length);
    }
}

TEST_F(ModuleEnterDataWriters, UnwritableLinesStopBeforeWriting) {
    // One character more than the longest value that fits: 26 + 999 = 1025. The keyword of 1030
    // characters is past the limit before any value is added.
    std::string value(999, 'x');
    std::string blank(3, ' ');
    const std::string longKey(1030, 'K');
    // The failing calls share one unit with a single good call at the end. The one line expected
    // afterwards proves that none of them left a partial or empty line behind, and that the unit
    // can still be used after a stop.
    const auto lines = Written([&](int u) {
        EXPECT_STOP(WriteDataLineString(u, "NAME", value),
                    "Subroutine WriteDataLineString; module ModuleEnterData. ERR01.");
        EXPECT_STOP(WriteDataLineString(u, longKey, blank),
                    "Subroutine WriteDataLineString; module ModuleEnterData. ERR01.");
        EXPECT_EQ(blank, "   ");  // stopped before the text was replaced
        // Each value takes 8 characters with the blank before it, so the line would need 26 + 142
        // * 8 = 1162, over 1024. The 124 values further down need 26 + 124 * 8 = 1018 and fit.
        const std::vector<float> many(142, -1234.5f);  // 142 x 8 characters
        EXPECT_STOP(WriteDataLineRealVector(u, "VALUES", many),
                    "Subroutine WriteDataLineRealVector; module ModuleEnterData. ERR01.");
        EXPECT_STOP(WriteDataLineInteger(u, longKey, 1),
                    "Subroutine WriteDataLineInteger; module ModuleEnterData. ERR01.");
        // A format that gives no text would leave the line ending in its colon.
        EXPECT_STOP(WriteDataLineReal(u, "DT", 1.0f, "(q8.2)"),
                    "Subroutine WriteDataLineReal; module ModuleEnterData. ERR01.");
        // A line break inside the value or the keyword would write a second line.
        EXPECT_STOP(WriteDataLineString(u, "NAME", std::string_view("two\nlines")),
                    "Subroutine WriteDataLineString; module ModuleEnterData. ERR01.");
        EXPECT_STOP(WriteDataLineInteger(u, "NA\nME", 1),
                    "Subroutine WriteDataLineInteger; module ModuleEnterData. ERR01.");
        // Still within the line: a real vector longer than 255 characters is written whole.
        const std::vector<float> fits(124, -1234.5f);
        WriteDataLineRealVector(u, "VALUES", fits);
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 26u + 124 * 8);
    // A unit that is not open for writing.
    EXPECT_STOP(WriteDataLineInteger(99, "K", 1),
                "Subroutine WriteDataLineInteger; module ModuleEnterData. Error writing unit 99.");
}

TEST_F(ModuleEnterDataWriters, EmptyVectorsWriteNoLine) {
    const auto lines = Written([](int u) {
        WriteDataLineIntegerVector(u, "WINDOW", std::span<const int>());
        WriteDataLineRealVector(u, "LAYERTHICKNESS", std::span<const float>());
        // This line shows that the empty vectors wrote nothing, not even a keyword without values
        // or a blank line, and that writing goes on normally after them.
        WriteDataLineInteger(u, "AFTER", 1);
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Key("AFTER") + "1");
}

TEST_F(ModuleEnterDataWriters, DateCarryLeavesCallersDate) {
    // The seconds round to 60, which carries to minute 60 and so to hour 1. That carry belongs to
    // the written line only; the checks below make sure the date passed in still holds 59 and
    // 59.7.
    const DateTime t = Date(2002, 1, 1, 0, 59, 59.7f);
    EXPECT_EQ(One([&](int u) { WriteDataLineTime(u, "START", t); }), Key("START") + "2002.  1.  1.  1.  0.  0.");
    EXPECT_EQ(t.Minute, 59.0f);
    EXPECT_EQ(t.Second, 59.7f);
}

TEST_F(ModuleEnterDataWriters, ReaderReadsBackWhatWasWritten) {
    // Not a constant, because the writer changes a blank text in place. Only the four characters
    // that fit remain here, while the file gets the words in full, and those are what is read
    // back.
    std::string blank = "    ";
    Written(
        [&](int u) {
            WriteTextLine(u, "A title line");
            WriteDataLineLogical(u, "ON", true);
            WriteDataLineLogical(u, "OFF", false);
            WriteDataLineInteger(u, "COUNT", -123456789);
            WriteDataLineReal(u, "PI", 3.14159265f, "(f8.3)");
            WriteDataLineReal(u, "SMALL", 0.000123f);
            WriteDataLineReal(u, "BIG", 12345678.0f);
            WriteDataLineString(u, "PATH", std::string_view("  ..\\res\\a run\\file.hdf "));
            WriteDataLineString(u, "EMPTY", blank);
            WriteDataLineRealVector(u, "VECTOR", std::vector<float>{-1.0f, 0.05f, 1234.56f, 1.0e8f});
            WriteDataLineIntegerVector(u, "WINDOW", std::vector<int>{1, -999999999, 50, 40});
            WriteDataLineTwoIntegers(u, "PAIR", 86400, -7);
            WriteDataLineTime(u, "START", Date(2002, 1, 1, 0, 0, 59.7f));
            WriteDataLineReal(u, "A_KEYWORD_OF_MORE_THAN_24_CHARACTERS", 2.5f);
            WriteDataLineInteger(u, "STARS_INT", -1000000000);
            WriteDataLineReal(u, "STARS_REAL", -9.996f);
        },
        "written.dat");

    EnterDataHandle id = nullptr;
    int stat = -1;
    ConstructEnterData("written.dat", id, nullptr, 1, &stat);
    // Ends the test here if the file did not load, since all the look-ups below need the instance.
    ASSERT_EQ(stat, 0);
    int found = 0;

    // Both start at the opposite of the expected value, so a look-up that leaves its variable
    // alone is noticed.
    bool on = false, off = true;
    GetData(on, id, found, {.Keyword = "ON"}, &stat);
    EXPECT_TRUE(on);
    GetData(off, id, found, {.Keyword = "OFF"}, &stat);
    EXPECT_FALSE(off);

    int count = 0;
    GetData(count, id, found, {.Keyword = "COUNT"}, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(count, -123456789);

    struct RealCase {
        const char* Keyword;
        float Expected;
    };
    // What comes back is the value as rounded on the line, not the one passed in: pi in (f8.3)
    // returns as 3.142 and 0.000123 falls to 0.000. The large value keeps all its digits, because
    // the exponent form has seven decimals.
    for (const auto& c : {RealCase{"PI", 3.142f}, RealCase{"SMALL", 0.0f}, RealCase{"BIG", 12345678.0f},
                          RealCase{"A_KEYWORD_OF_MORE_THAN_24_CHARACTERS", 2.5f}}) {
        float value = 0;
        GetData(value, id, found, {.Keyword = c.Keyword}, &stat);
        EXPECT_EQ(found, 1) << c.Keyword;
        EXPECT_EQ(stat, 0) << c.Keyword;
        EXPECT_EQ(value, c.Expected) << c.Keyword;
    }

    std::string text;
    GetData(text, 128, id, found, {.Keyword = "PATH"}, &stat);
    // The text is returned at the requested length of 128, filled with blanks, so the expected
    // text is padded alike.
    EXPECT_EQ(text, tidra::CutPad("..\\res\\a run\\file.hdf", 128));
    GetData(text, 128, id, found, {.Keyword = "EMPTY"}, &stat);
    EXPECT_EQ(text, tidra::CutPad("No data", 128));

    std::vector<float> reals(4);
    GetData(std::span<float>(reals), id, found, {.Keyword = "VECTOR"}, &stat);
    EXPECT_EQ(stat, 0);
    // For a vector, found holds the number of values read rather than just 1.
    EXPECT_EQ(found, 4);
    // 1234.56 was written with one decimal and returns as 1234.6; the other three survive the
    // rounding unchanged.
    EXPECT_EQ(reals, (std::vector<float>{-1.0f, 0.05f, 1234.6f, 1.0e8f}));

    std::vector<int> ints(4);
    GetData(std::span<int>(ints), id, found, {.Keyword = "WINDOW"}, &stat);
    EXPECT_EQ(stat, 0);
    // -999999999 is ten characters long and fills its field, so this also shows that it stays
    // apart from the 50 after it.
    EXPECT_EQ(ints, (std::vector<int>{1, -999999999, 50, 40}));
    std::vector<int> pair(2);
    GetData(std::span<int>(pair), id, found, {.Keyword = "PAIR"}, &stat);
    EXPECT_EQ(pair, (std::vector<int>{86400, -7}));

    std::vector<float> date(6);
    GetData(std::span<float>(date), id, found, {.Keyword = "START"}, &stat);
    EXPECT_EQ(stat, 0);
    // The six parts are read as plain reals. The 59.7 seconds were carried when written, so minute
    // 1 and second 0 come back.
    EXPECT_EQ(date, (std::vector<float>{2002, 1, 1, 0, 1, 0}));

    // Values written as asterisks do not read back: status 4 and the marker.
    int stars = 0;
    GetData(stars, id, found, {.Keyword = "STARS_INT"}, &stat);
    // The keyword line itself is there, so it counts as found; only turning its asterisks into a
    // number fails.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(stat, tidra::VALUE_READ_ERR_);
    EXPECT_EQ(stars, NullInteger);
    float starsReal = 0;
    GetData(starsReal, id, found, {.Keyword = "STARS_REAL"}, &stat);
    EXPECT_EQ(stat, tidra::VALUE_READ_ERR_);
    EXPECT_EQ(starsReal, NullReal4);

    KillEnterData(id, &stat);
    EXPECT_EQ(stat, 0);
}

// Writes a value, reads it back, writes what was read and compares the two files as whole texts.
TEST_F(ModuleEnterDataWriters, TrailingReturnsDoNotChangeTheNextSave) {
    // The reader takes a carriage return before the line end as part of the line
    // end; the writer drops those at the value's end, so a value saved, read
    // back and saved again gives the same file. Returns inside the value stay.
    struct Case {
        std::string Value, Written;
    };
    // Blanks and returns mixed at the end are all dropped, and a value of returns alone counts as
    // blank.
    const Case cases[] = {
        {"run\r\r", "run"},
        {"  a run \r \r\r ", "a run"},
        {"a\rb\r", "a\rb"},
        {"\r\r", "No data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Value));
        // A copy, since the writer takes a changeable string and overwrites a blank one; the table
        // is constant.
        std::string value = c.Value;
        const auto first = Written([&](int u) { WriteDataLineString(u, "NAME", value); }, "first.dat");
        EXPECT_EQ(first, (std::vector<std::string>{Key("NAME") + c.Written}));

        EnterDataHandle id = nullptr;
        int stat = -1, found = 0;
        ConstructEnterData("first.dat", id, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
        std::string read;
        GetData(read, 128, id, found, {.Keyword = "NAME"}, &stat);
        EXPECT_EQ(found, 1);
        KillEnterData(id);

        // The text read is 128 characters wide, so this save also depends on the writer dropping
        // the blanks at its end.
        Written([&](int u) { WriteDataLineString(u, "NAME", read); }, "second.dat");
        EXPECT_EQ(tidra::test::ReadFile("second.dat"), tidra::test::ReadFile("first.dat"));
    }
}

}  // namespace

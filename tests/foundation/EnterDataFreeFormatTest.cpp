// Free-format numbers: reading values from a value text and the texts of
// numbers in the used-keyword log.
#include "foundation/EnterDataReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace ModuleEnterData;

inline namespace TIDRA_FILE_ID {

// No text in these cases holds an 11, so finding one afterwards proves that the reader skipped
// that target.
constexpr int U = 11;  // an untouched target

// Fills n targets with U before reading, so that null values can be told from read ones. A failed
// read gives nullopt, and whatever was stored up to then is dropped.
template <class T>
std::optional<std::vector<T>> Read(std::string_view text, std::size_t n) {
    std::vector<T> values(n, T(U));
    if (!ReadFreeFormat(text, std::span<T>(values))) return std::nullopt;
    return values;
}

// A blank, tab, comma or slash ends a number, and what follows is ignored. A comma or slash in
// front leaves the target alone but counts as success. "3*7" is a repeat count with its value, so
// a count of 0 or none at all fails.
TEST(ModuleEnterDataFreeFormat, Integers) {
    struct Case {
        std::string_view text;
        std::optional<int> value;  // nullopt: the read fails
    };
    // The lowest int is written as a subtraction, because 2147483648 does not fit an int before
    // the minus sign is applied.
    const Case cases[] = {
        {"12", 12},      {"  -5 remark", -5}, {"+7", 7},           {"3*7", 7},
        {",5", U},       {"/", U},            {"5,x", 5},          {"5/", 5},
        {"2147483647", 2147483647},           {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},         {"1.5", std::nullopt}, {"1e3", std::nullopt},
        {"12abc", std::nullopt},              {"", std::nullopt},  {"   ", std::nullopt},
        {"0*5", std::nullopt},                {"*5", std::nullopt}, {"-", std::nullopt},
        {"\t1", 1},           {"\t-3\tremark", -3},
    };
    for (const Case& c : cases) {
        const auto got = Read<int>(c.text, 1);
        if (!c.value) {
            EXPECT_FALSE(got) << c.text;
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ((*got)[0], *c.value) << c.text;
        }
    }
}

// D works as an exponent letter like E, and a comma ends the number, so "1,5" reads as 1. Too
// small a value becomes 0 (1e-60), while too large a one fails (1e40 in a float).
TEST(ModuleEnterDataFreeFormat, Reals) {
    struct Case {
        std::string_view text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1.5", 1.5},       {"1.", 1.0},         {".5", 0.5},           {"-.5E3", -500.0},
        {"1D3", 1000.0},    {"1d-3", 1e-3},      {"2.5e+2", 250.0},     {"5", 5.0},
        {"1,5", 1.0},       {"1/5", 1.0},        {"1e-60", 0.0},        {"2*0.25", 0.25},
        {"e3", std::nullopt}, {".", std::nullopt}, {"1.5.3", std::nullopt}, {"1e", std::nullopt},
        {"1e+", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
        {"1e40", std::nullopt}, {"--1", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = Read<float>(c.text, 1);
        if (!c.value) {
            EXPECT_FALSE(got) << c.text;
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ((*got)[0], static_cast<float>(*c.value)) << c.text;
        }
    }
    // Straight from the decimal text to each width, rounded once.
    EXPECT_EQ((*Read<float>("16777217", 1))[0], 16777216.0f);
    // The text lies just above the midpoint between 1 and the next float. Going through a double
    // would lose the last digits, land on the midpoint and round down to 1.
    EXPECT_EQ((*Read<float>("1.0000000596046447753906250000000001", 1))[0], 1.00000011920928955078125f);
    EXPECT_EQ((*Read<double>("0.1", 1))[0], 0.1);
    EXPECT_EQ((*Read<double>("1e300", 1))[0], 1e300);
    EXPECT_FALSE(Read<double>("1e400", 1));
    // The sign bit is tested because -0.0 compares equal to 0.0.
    EXPECT_TRUE(std::signbit((*Read<double>("-1e-400", 1))[0]));
}

// Two commas in a row skip one target, "3*" skips three, and a slash leaves the remaining ones
// alone.
TEST(ModuleEnterDataFreeFormat, SeveralValues) {
    using V = std::vector<int>;
    EXPECT_EQ(Read<int>("1 2 3", 3), V({1, 2, 3}));
    EXPECT_EQ(Read<int>("1,2,  3", 3), V({1, 2, 3}));
    EXPECT_EQ(Read<int>("2*5 1", 3), V({5, 5, 1}));
    EXPECT_EQ(Read<int>("1,,3", 3), V({1, U, 3}));
    EXPECT_EQ(Read<int>("1 , , 3", 3), V({1, U, 3}));
    EXPECT_EQ(Read<int>(",2", 2), V({U, 2}));
    EXPECT_EQ(Read<int>("1 / 3", 3), V({1, U, U}));
    EXPECT_EQ(Read<int>("3*", 3), V({U, U, U}));
    EXPECT_EQ(Read<int>("2*,4", 3), V({U, U, 4}));
    EXPECT_EQ(Read<int>("1 2 x", 2), V({1, 2}));  // values beyond those asked are not read
    EXPECT_FALSE(Read<int>("1 2", 3));             // the text ends first
    // A comma with blanks around it is one separator, so this text holds two values for three
    // targets.
    EXPECT_FALSE(Read<int>("1 , 2", 3));
    EXPECT_FALSE(Read<int>("1,", 2));
    EXPECT_EQ(Read<int>("", 0), V());
}

// Blanks and tabs part words but commas do not, so "1,2,3" is one word. Doubles are written with
// 17 significant digits, which shows 0.1 as 0.10000000000000001.
TEST(ModuleEnterDataFreeFormat, WordsAndTexts) {
    EXPECT_EQ(CountWords(""), 0);
    EXPECT_EQ(CountWords("   "), 0);
    EXPECT_EQ(CountWords("1,2,3"), 1);
    EXPECT_EQ(CountWords(" a  b c "), 3);
    EXPECT_EQ(CountWords("\t"), 0);
    EXPECT_EQ(CountWords("0\t50\t18"), 3);  // columns a spreadsheet wrote
    EXPECT_EQ(FreeFormatText(-999999), "-999999");
    EXPECT_EQ(FreeFormatText(NullReal4), " -9.9000000E+15");
    // This is the float nearest to -9.9E15 written out as a double, hence the uneven digits.
    EXPECT_EQ(FreeFormatText(NullReal8), "-9899999475269632.0");
    EXPECT_EQ(FreeFormatText(60.0), "60.000000000000000");
    EXPECT_EQ(FreeFormatText(0.1), "0.10000000000000001");
    EXPECT_EQ(FreeFormatText(1e-5), "1.0000000000000001E-005");
    EXPECT_EQ(FreeFormatText(-2.5e20), "-2.5000000000000000E+020");
}

}  // namespace

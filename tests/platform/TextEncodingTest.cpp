// Telling UTF-8 texts from Windows-1252 ones, and converting the latter.
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

TEST(TextEncoding, WellFormedUtf8IsToldFromEveryOtherText) {
    struct Case {
        const char* Name;
        std::string Text;
        bool Utf8;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with a path", "C:\\Bay\\Bath 1.dat", true},
        {"two-byte letters", "Bathym\xC3\xA9trie \xC3\xBC", true},
        {"three-byte euro sign", "10 \xE2\x82\xAC", true},
        {"four-byte sign", "\xF0\x9F\x8C\x8A", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"Latin-1 letters", "bath dir \xFC/Bathym\xE9trie", false},
        {"Windows-1252 degree sign", "\xBA" "C", false},
        {"stray continuation byte", "a\x80", false},
        {"sequence cut at the end", "Bathym\xC3", false},
        {"sequence cut by ASCII", "\xE2\x82" "a", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte no sequence has", "\xF8\x88\x80\x80\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.Text), c.Utf8) << c.Name;
}

TEST(TextEncoding, Windows1252BytesBecomeTheirLetters) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"Bathym\xE9trie \xFC", "Bathym\xC3\xA9trie \xC3\xBC"},
        {"\xBA" "C", "\xC2\xBA" "C"},  // the degree sign of a units text
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"},  // the letters 1252 puts where Latin-1 has controls
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined in 1252
    };
    for (const auto& [from, to] : cases) {
        EXPECT_EQ(Windows1252ToUtf8(from), to) << from;
        EXPECT_TRUE(IsUtf8(Windows1252ToUtf8(from))) << from;
    }
    // A text already in UTF-8 stays as it is; any other is converted.
    EXPECT_EQ(AsUtf8("Bathym\xC3\xA9trie"), "Bathym\xC3\xA9trie");
    EXPECT_EQ(AsUtf8("Bathym\xE9trie"), "Bathym\xC3\xA9trie");
    // One stray byte is enough to take the whole text as Windows-1252.
    EXPECT_EQ(AsUtf8("\xC3\xA9 \xE9"), "\xC3\x83\xC2\xA9 \xC3\xA9");
}

/*
 * Checks the runtime helpers against fixed expected results: number formatting, fixed-width text,
 * arrays with free lower bounds, saturating conversion, random numbers, clocks, stops and scope
 * guards. Formatting is compared character by character, so blanks and widths count as much as
 * digits. Stops are exceptions here: a test catches StopError itself, or lets RunProgram turn it
 * into an exit code and printed text. The clock sources, the random seed and the note of what was
 * read last are state that outlives a call, so the order of statements matters in the tests that
 * touch them.
 */
#include "foundation/Arrays.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"
#include "support/TestSupport.h"

#include <cmath>
#include <limits>
#include <set>

using namespace tidra;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

struct EditCase {
    const char* Descriptor;
    double Value;
    const char* Expected;
};

TEST(RuntimeFormat, EditDescriptorsTable) {
    // The width decides what is given up. F5.3 of -0.5 drops the leading zero to fit "-.500", and
    // F6.3 has room to keep it. When the digits themselves do not fit, the whole field turns to
    // stars: -1000000000 needs 11 places in I10. A three-digit exponent without a stated exponent
    // width pushes out the letter E, as in "0.1000+151".
    const EditCase cases[] = {
        {"F8.2", 60.0, "   60.00"},
        {"F5.3", -0.5, "-.500"},
        {"F6.3", -0.5, "-0.500"},
        {"F5.0", 2002.0, "2002."},
        {"F4.0", 2002.0, "****"},
        {"F5.2", 0.125, " 0.13"},     // exact half rounds away from zero
        {"F5.2", -0.125, "-0.13"},
        {"F5.2", 0.115, " 0.12"},     // 0.115 is just above the half in binary
        {"F5.2", -0.001, " 0.00"},    // rounds to zero: no minus sign
        {"F4.2", 0.5, "0.50"},
        {"F3.2", 0.5, ".50"},
        {"F2.2", 0.5, "**"},
        {"F10.4", 1234.56789, " 1234.5679"},
        {"F8.0", 0.4, "      0."},
        {"I10", -1000000000.0, "**********"},
        {"I10", 999999999.0, " 999999999"},
        {"I3", -12.0, "-12"},
        {"E20.12E3", 1.5, " 0.150000000000E+001"},
        {"E20.12E3", static_cast<double>(-9.9e15f), "-0.989999947527E+016"},
        {"E20.12E3", static_cast<double>(0.1f), " 0.100000001490E+000"},
        {"E20.12E3", 0.0, " 0.000000000000E+000"},
        {"E12.5", 12345.678, " 0.12346E+05"},
        {"E11.5", -12345.678, "-.12346E+05"},
        {"E12.4", 1.0e150, "  0.1000+151"},
        {"G15.7", 1.5, "   1.500000    "},
        {"G15.7", 1.0e9, "  0.1000000E+10"},
        {"G12.4", 0.0, "   0.000    "},
        {"(f7.2)", 3.14159, "   3.14"},
        {"(i10)", 42.0, "        42"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatEdit(c.Descriptor, c.Value), c.Expected) << c.Descriptor << " of " << c.Value;
    }
    // Rounding is decided on the stored binary value: 0.45 lies below the half.
    EXPECT_EQ(FormatF(0.45, 4, 1), " 0.5");
    // The float nearest 0.45 is about 0.44999999, so it rounds down, while the double above is
    // stored slightly over 0.45 and rounds up.
    EXPECT_EQ(FormatF(0.45f, 4, 1), " 0.4");
    // The double nearest 0.35 lies just below it, hence 0.3.
    EXPECT_EQ(FormatF(0.35, 4, 1), " 0.3");
    // Rounding carries through both nines and adds a digit before the point, which must still come
    // out of the field's padding.
    EXPECT_EQ(FormatF(99.96, 8, 1), "   100.0");
    EXPECT_EQ(FormatEdit("(x9)", 1.0), "");
}

TEST(RuntimeFormat, NonFiniteValues) {
    EXPECT_EQ(FormatF(std::numeric_limits<double>::quiet_NaN(), 8, 2), "     NaN");
    EXPECT_EQ(FormatF(std::numeric_limits<double>::infinity(), 10, 2), "  Infinity");
    // "-Infinity" needs nine places, so a width of six falls back to the short word; at width two
    // not even that fits and stars remain.
    EXPECT_EQ(FormatF(-std::numeric_limits<double>::infinity(), 6, 2), "  -Inf");
    EXPECT_EQ(FormatF(std::numeric_limits<double>::infinity(), 2, 0), "**");
    // The exponential forms print the word and read no digits of it.
    EXPECT_EQ(FormatE(std::numeric_limits<double>::quiet_NaN(), 12, 4, 2), "         NaN");
    EXPECT_EQ(FormatE(-std::numeric_limits<double>::infinity(), 12, 4, 2), "   -Infinity");
    EXPECT_EQ(FormatG(std::numeric_limits<double>::infinity(), 12, 4, 2), "    Infinity");
}

TEST(RuntimeFormat, ListDirectedReal4) {
    // Each result is 15 characters wide. Nonzero magnitudes from 0.1 to below 1E7 print in fixed
    // form with seven significant digits and four blanks where the exponent would be; zero and the
    // rest take the exponent form. 9.9999996f is stored as 10, so it shows two digits before the
    // point.
    const std::pair<float, const char*> cases[] = {
        {1.5f, "   1.500000    "},
        {0.25f, "  0.2500000    "},
        {123456.7f, "   123456.7    "},
        {0.0f, "  0.0000000E+00"},
        {12345678.0f, "  1.2345678E+07"},
        {0.05f, "  5.0000000E-02"},
        {-1.5f, "  -1.500000    "},
        {-0.05f, " -5.0000000E-02"},
        {0.1f, "  0.1000000    "},
        {9999999.0f, "   9999999.    "},
        {-9.9e15f, " -9.9000000E+15"},
        {9.9999996f, "   10.00000    "},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(ListReal4(value), expected) << value;
    EXPECT_EQ(ListInteger(-42), "-42");
}

// Only the blank counts as padding: a tab survives trimming and makes a string not blank.
// AdjustLeft moves the leading blanks to the end, so the length stays the same.
TEST(RuntimeText, FixedWidthHelpers) {
    EXPECT_EQ(CutPad("abc", 5), "abc  ");
    EXPECT_EQ(CutPad("abcdef", 3), "abc");
    EXPECT_EQ(TrimRight("  a b \t  "), "  a b \t");
    EXPECT_EQ(TrimLeft("  \ta "), "\ta ");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(AdjustLeft("  ab "), "ab   ");
    EXPECT_TRUE(IsBlank("   "));
    EXPECT_FALSE(IsBlank(" \t "));
    EXPECT_EQ(ToUpper("temperature_1"), "TEMPERATURE_1");
}

TEST(RuntimeArrays, BoundsAndLayout) {
    Array3D<float> a(0, 3, -1, 2, 1, 5);
    EXPECT_EQ(a.Size(), 4u * 4u * 5u);
    EXPECT_EQ(a.LBound(2), -1);
    EXPECT_EQ(a.UBound(3), 5);
    // With extents 4, 4 and 5, element (i, j, k) lies at i + 4 * (j + 1) + 16 * (k - 1): (0, 0, 1)
    // is at 4 and (0, -1, 2) at 16.
    a(0, -1, 1) = 1.0f;
    a(1, -1, 1) = 2.0f;
    a(0, 0, 1) = 3.0f;
    a(0, -1, 2) = 4.0f;
    // First index fastest.
    EXPECT_EQ(a.Data()[0], 1.0f);
    EXPECT_EQ(a.Data()[1], 2.0f);
    EXPECT_EQ(a.Data()[4], 3.0f);
    EXPECT_EQ(a.Data()[16], 4.0f);
    // Each index is checked against its own bounds. (4, 0, 1) would fall at offset 8, well inside
    // the storage, so a check of the offset alone would miss it.
    EXPECT_THROW(a.At(4, 0, 1), std::out_of_range);
    EXPECT_THROW(a.At(0, -2, 1), std::out_of_range);

    Array3DView<const float> view(a);
    EXPECT_EQ(view(0, 0, 1), 3.0f);
    EXPECT_EQ(view.GetBounds(), a.GetBounds());

    Array2D<int> empty;
    EXPECT_FALSE(empty.Allocated());
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_FALSE(empty.Contains(0, 0));
    Array2DView<int> none;
    EXPECT_EQ(none.Size(), 0u);
    int walked = 0;
    for (int x : empty) walked += 1 + x;  // nothing to walk, nothing read
    for (float x : Array3DView<float>()) walked += 1 + static_cast<int>(x);
    EXPECT_EQ(walked, 0);
    // The first pair holds the lower bounds and the second the upper ones; 1 to 0 is an empty
    // dimension, which makes the whole size zero.
    empty.Allocate(Bounds<2>{{1, 1}, {0, 3}});
    EXPECT_EQ(empty.Size(), 0u);
    // A move keeps the lower bound of 5 instead of starting again at a default.
    Array1D<int> moved(Array1D<int>(5, 7));
    EXPECT_EQ(moved.LBound(), 5);
    EXPECT_EQ(moved.Extent(), 3);
}

// Out-of-range values clamp to the nearer limit and NaN gives the lowest int. SaturatingInt cuts
// toward zero, SaturatingNint rounds halves away from it.
TEST(RuntimeConversion, SaturatingInt) {
    EXPECT_EQ(SaturatingInt(-9.9e15f), std::numeric_limits<int>::min());
    EXPECT_EQ(SaturatingInt(9.9e15), std::numeric_limits<int>::max());
    EXPECT_EQ(SaturatingInt(std::nan("")), std::numeric_limits<int>::min());
    EXPECT_EQ(SaturatingInt(-2.7), -2);
    EXPECT_EQ(SaturatingInt(2147483647.0), 2147483647);
    EXPECT_EQ(SaturatingInt(-2147483648.0), -2147483647 - 1);
    EXPECT_EQ(SaturatingNint(2.5), 3);
    EXPECT_EQ(SaturatingNint(-2.5), -3);
}

TEST(RuntimeRandom, OpenIntervalAndSeed) {
    SeedRandom(7);
    std::vector<double> first;
    for (int i = 0; i < 1000; ++i) {
        const double r = UniformRandom();
        EXPECT_GT(r, 0.0);
        EXPECT_LT(r, 1.0);
        first.push_back(r);
    }
    // The same seed must replay the sequence bit for bit, hence the exact comparison of doubles.
    SeedRandom(7);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(UniformRandom(), first[i]);
    EXPECT_GT(std::set<double>(first.begin(), first.end()).size(), 990u);
}

TEST(RuntimeClock, ReplaceableSources) {
    SetProcessorTimeSource([] { return 12.5; });
    SetLocalTimeSource([] { return LocalDateTime{2002, 3, 5, 9, 5, 30, 250}; });
    EXPECT_EQ(ProcessorSeconds(), 12.5);
    EXPECT_EQ(LocalNow().Minute, 5);
    // An empty source brings back the real clock; the replacements would otherwise stay in force
    // for later tests in this process.
    SetProcessorTimeSource({});
    SetLocalTimeSource({});
    EXPECT_GE(ProcessorSeconds(), 0.0);
    EXPECT_GE(LocalNow().Year, 2020);
}

TEST(RuntimeStop, PlainAndFatalStops) {
    EXPECT_STOP(Stop("Subroutine X; module Y. ERR01."), "Subroutine X; module Y. ERR01.");
    try {
        FatalStop("Program stop anormaly. See Log file.", "Cause");
        FAIL();
    } catch (const StopError& e) {
        // Reported gives the cause, the second argument, not the general text passed first.
        EXPECT_EQ(e.Kind(), StopKind::Fatal);
        EXPECT_EQ(e.Reported(), "Cause");
    }
    CaptureOutput capture;
    // The return type is spelled out because the body only stops: without a return statement the
    // lambda would be deduced as void.
    EXPECT_EQ(RunProgram([]() -> int { Stop("Stopped here."); }), 1);
    EXPECT_EQ(capture.Out(), " Stopped here.\n");
    EXPECT_EQ(RunProgram([] { return 0; }), 0);
    capture.Clear();
    EXPECT_EQ(RunProgram([]() -> int { Stop(""); }), 1);
    EXPECT_EQ(capture.Out(), "");
}

// A stop carries the line that tells what the readers read last; a stop that
// writes its message and has no text of its own keeps the message.
TEST(RuntimeStop, CarriesWhatWasReadLastAndTheMessageItWrote) {
    try {
        Stop("Nothing read yet.");
    } catch (const StopError& e) {
        EXPECT_EQ(e.Context(), "");
    }
    // The note stays after a stop has carried it, so both stops below report the same line. The
    // check for an empty context has to run before this call.
    platform::NoteRead({.File = "/study/data/Model_1.dat",
                        .Keyword = "DT",
                        .Value = "abc",
                        .Problem = platform::ReadProblem::ValueUnreadable});
    const std::string line = "Value of DT cannot be read: abc, in /study/data/Model_1.dat";
    CaptureOutput capture;
    try {
        StopAfterMessage("Domain Type Invalid");
        FAIL();
    } catch (const StopError& e) {
        EXPECT_EQ(e.Kind(), StopKind::Plain);
        EXPECT_EQ(e.Text(), "");
        EXPECT_EQ(e.Reported(), "Domain Type Invalid");
        EXPECT_EQ(e.Context(), line);
    }
    // The message was written by StopAfterMessage itself, as no RunProgram is around to print it.
    EXPECT_EQ(capture.Out(), " Domain Type Invalid\n");
    try {
        FatalStop("Program stop anormaly. See Log file.", "Cause");
    } catch (const StopError& e) {
        EXPECT_EQ(e.Context(), line);
    }
}

TEST(RuntimeStreams, FreeFormLines) {
    CaptureOutput capture;
    WriteEmptyLine();
    WriteLine("Month =", 13);
    WriteLine("Value is", 1.5f);
    // A line starts with one blank and items are parted by another; the real adds its own padding
    // on both sides.
    EXPECT_EQ(capture.Out(), "\n Month = 13\n Value is    1.500000    \n");
}

TEST(RuntimeScopeExit, RunsWhileAStopUnwinds) {
    int calls = 0;
    try {
        ScopeExit guard([&] { ++calls; });
        Stop("x");
    } catch (const StopError&) {
    }
    // The guard's destructor runs during unwinding, before the handler is entered, and exactly
    // once.
    EXPECT_EQ(calls, 1);
}

}  // namespace

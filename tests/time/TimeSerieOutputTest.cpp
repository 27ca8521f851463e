// Result files of grid and named series: names, headers, data lines, buffers,
// means, construction errors and the location list of the option dialog.
#include "TimeSerieTestSupport.h"

#include "foundation/Arrays.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "support/AllocationCount.h"

#include <filesystem>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using namespace ModuleTimeSerie;
namespace fs = std::filesystem;

// The upper-case keys are what the reader looks for; the three indices become the file name, so
// this block gives res/12_5_10.srh when the extension is srh. Its cell lies inside the array built
// by Field, so a test can write such a field without an offset.
const std::string kBlock12 =
    "<BeginTimeSerie>\n"
    "LOCALIZATION_I          : 12\n"
    "LOCALIZATION_J          : 5\n"
    "LOCALIZATION_K          : 10\n"
    "<EndTimeSerie>\n";

// Fixture for tests that follow one path: set the clock, write Hydro.dat, start the series, move
// the clock and write, then flush or kill, then compare the file. The line counts below rest on a
// fixed layout. Eight header lines come first, ending with <BeginTimeSerie>, and the kill adds
// six: <EndTimeSerie>, two empty lines, <BeginResidual>, the line of means and <EndResidual>. One
// output instant therefore gives 9 lines after a flush and 15 after the kill.
class ModuleTimeSerieOutput : public TimeSerieTest {
protected:
    void SetUp() override {
        // The base set-up runs first; the directory and root file made below are relative to the
        // working directory.
        TimeSerieTest::SetUp();
        fs::create_directories("res");
        // The root must name an existing directory, because starting a series opens its files at
        // once. The root is written with a backslash, yet the tests find the files under res/.
        WriteFile("nomfich.dat", "ROOT_SRT                : res\\\n");
    }

    // A 3-D field over (1..20, 1..10, 1..12) holding value everywhere.
    Array3D<float> Field(float value) {
        // The bounds are inclusive pairs per dimension, so cell (12, 5, 10) is inside and one more
        // step in K would still be.
        Array3D<float> f(1, 20, 1, 10, 1, 12);
        f.Fill(value);
        return f;
    }

    // The names are taken by reference because the start rewrites them, turning blanks into
    // underscores, and some tests check that. Without stat an error in the start stops the run;
    // with it the caller can read the resulting state, such as IDLE_ for a handle already started.
    void Start(std::vector<std::string>& names, const char* extension = "srh", int* stat = nullptr) {
        StartTimeSerie(Serie, Clock, "Hydro.dat", names, extension, std::nullopt, std::nullopt, stat);
    }
};

// The whole file of one grid location: header, the lines taken at the output
// instants (next instant counted from the line actually written), the means.
TEST_F(ModuleTimeSerieOutput, GridSerieFileIsWrittenByteExact) {
    // Opening, end and step in seconds. With an output every 3600 s the run has 10800 / 3600 + 1 =
    // 4 output instants, and all four lines fit in the default buffer, hence the BufferSize of 4
    // below.
    MakeClock(0, 10800, 1800);
    WriteFile("Hydro.dat", kBlock12 + "DT_OUTPUT_TIME          : 3600\n");
    std::vector<std::string> names{"West Velocity", "Elevation"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    EXPECT_EQ(names[0], "West_Velocity");
    EXPECT_EQ(Serie->OutputSeries(1).BufferSize, 4);

    const Array3D<float> west = Field(1.5f);
    // The loop starts at 1, so the opening instant is never written. The first call at 1800 s is
    // already past the first output time and gives a line; the next is due at 1800 + 3600 = 5400
    // s, then at 9000 s. Steps 2, 4 and 6 only add to the means.
    for (int step = 1; step <= 6; ++step) {
        SetNow(1800.0f * step);
        int stat = -1;
        // Successive calls at one instant fill successive columns, so the west velocity must come
        // before the level, in the order of the names.
        WriteTimeSerie(Serie, west, 0, 0, 0, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        const Array3D<float> level = Field(static_cast<float>(step));
        WriteTimeSerie(Serie, level, 0, 0, 0, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }
    // Before the run ends a flush gives the file every instant computed.
    FlushTimeSerieFiles();
    // Eight header lines and the three lines taken at 1800, 5400 and 9000 s.
    EXPECT_EQ(ReadLines("res/12_5_10.srh").size(), 11u);
    int stat = -1;
    KillTimeSerie(Serie, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Serie, nullptr);

    // The means weigh every step, not just the lines printed: the level runs through 1 to 6 over
    // equal steps, giving 21 / 6 = 3.5, whereas the three printed values 1, 3 and 5 would average
    // to 3.
    const std::vector<std::string> expected{
        "Time Serie Results File",
        "LOCALIZATION_I          : 12",
        "LOCALIZATION_J          : 5",
        "LOCALIZATION_K          : 10",
        "SERIE_INITIAL_DATA      : 2002.  1.  1.  0.  0.  0.",
        "TIME_UNITS              : SECONDS",
        "      Seconds   YY  MM  DD  HH  MM       SS   West_Velocity        Elevation           ",
        "<BeginTimeSerie>",
        "      1800.00 2002   1   1   0  30   0.0000   0.150000000000E+001  0.100000000000E+001",
        "      5400.00 2002   1   1   1  30   0.0000   0.150000000000E+001  0.300000000000E+001",
        "      9000.00 2002   1   1   2  30   0.0000   0.150000000000E+001  0.500000000000E+001",
        "<EndTimeSerie>",
        "",
        "",
        "<BeginResidual>",
        "     10800.00 2002   1   1   3   0   0.0000   0.150000000000E+001  0.350000000000E+001",
        "<EndResidual>",
    };
    EXPECT_EQ(ReadLines("res/12_5_10.srh"), expected);
}

// Buffer of two lines, used again and again: a flush after each instant finds
// it in the file. The first call at the opening instant (no time passed)
// leaves the means sound.
TEST_F(ModuleTimeSerieOutput, EveryInstantReachesTheFileAtAFlushThroughAReusedBuffer) {
    MakeClock(0, 10800, 1800);
    // One column takes 8 bytes a line, so 16 bytes hold two lines, while the run has 10800 / 1800
    // + 1 = 7 output instants. The buffer must therefore be used several times over.
    WriteFile("Hydro.dat", kBlock12 + "DT_OUTPUT_TIME : 1800\nMAX_BUFFER_SIZE : 16\n");
    std::vector<std::string> names{"Elevation"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    EXPECT_EQ(Serie->OutputSeries(1).TotalOutputs, 7);
    EXPECT_EQ(Serie->OutputSeries(1).BufferSize, 2);

    for (int step = 0; step <= 6; ++step) {
        SetNow(1800.0f * step);
        WriteTimeSerie(Serie, Field(2.0f));
        FlushTimeSerieFiles();
        // The eight header lines plus one line for each instant from step 0 to this one: 9 after
        // step 0 and 15 after step 6. A line lost or repeated when the buffer starts again would
        // show at that very step.
        EXPECT_EQ(ReadLines("res/12_5_10.srh").size(), 9u + step) << "after step " << step;
    }
    KillTimeSerie(Serie);
    const std::vector<std::string> lines = ReadLines("res/12_5_10.srh");
    // Eight header lines, seven instants and the six closing lines. The instants are at indices 8
    // to 14 and the line of means at index 19.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[8].substr(0, 13), "         0.00");
    EXPECT_EQ(lines[14].substr(0, 13), "     10800.00");
    EXPECT_EQ(lines[19], "     10800.00 2002   1   1   3   0   0.0000   0.200000000000E+001");
}

// Two locations, two columns, a buffer of two lines: a flush gives each file
// the instants whose last column is in, never one between its columns.
// The opening instant has a fraction of a second, which the date column keeps
// while the seconds count from it. The values are binary fractions whose
// twelve digits need rounding, and whose means are exact.
TEST_F(ModuleTimeSerieOutput, TwoLocationsFlushTheirPairsByteExact) {
    MakeClock(0.25f, 3600.25f, 600);
    // Two columns take 16 bytes a line, so 32 bytes give a buffer of two lines, fewer than the
    // 3600 / 1200 + 1 = 4 output instants.
    WriteFile("Hydro.dat", Block(1, 1, 1) + Block(2, 1, 1) + "DT_OUTPUT_TIME : 1200\nMAX_BUFFER_SIZE : 32\n");
    std::vector<std::string> names{"Level", "Flux"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    ASSERT_EQ(Serie->OutputSeries(2).TotalOutputs, 4);
    ASSERT_EQ(Serie->OutputSeries(2).BufferSize, 2);

    // Powers of two keep the stored floats exact, so a difference in the last printed digit comes
    // from the formatting and not from the inputs.
    const float big = 1099511627776.0f;  // 2**40
    const float tiny = -3.0f / 1048576.0f;
    for (int step = 1; step <= 6; ++step) {
        // The quarter second matches the opening of the clock. Step 1 is thus exactly 600 s after
        // the start and prints 600.00, with 0.2500 in the seconds of the date.
        SetNow(600.0f * step + 0.25f);
        Array3D<float> level(1, 2, 1, 1, 1, 1);
        level(1, 1, 1) = static_cast<float>(step);
        level(2, 1, 1) = -static_cast<float>(step) / 1024.0f;
        Array3D<float> flux(1, 2, 1, 1, 1, 1);
        flux(1, 1, 1) = big;
        flux(2, 1, 1) = tiny;
        // Output instants at steps 1, 3 and 5.
        WriteTimeSerie(Serie, level);
        FlushTimeSerieFiles();
        // Only the first column of this step is in, so an output instant must not show yet. At
        // step 3 the file still has 8 + 3 / 2 = 9 lines, in integer division, and gets its tenth
        // once the flux is written.
        EXPECT_EQ(ReadLines("res/2_1_1.srh").size(), 8u + step / 2) << step;
        WriteTimeSerie(Serie, flux);
        FlushTimeSerieFiles();
        // The second column completes the instant, so the count rises at the odd steps: 9 lines
        // after step 1, still 9 after step 2, 10 after step 3.
        EXPECT_EQ(ReadLines("res/1_1_1.srh").size(), 8u + (step + 1) / 2) << step;
        EXPECT_EQ(ReadLines("res/2_1_1.srh").size(), 8u + (step + 1) / 2) << step;
    }
    KillTimeSerie(Serie);

    const std::string header =
        "Time Serie Results File\n"
        "LOCALIZATION_I          : #\n"
        "LOCALIZATION_J          : 1\n"
        "LOCALIZATION_K          : 1\n"
        "SERIE_INITIAL_DATA      : 2002.  1.  1.  0.  0.  0.\n"
        "TIME_UNITS              : SECONDS\n"
        "      Seconds   YY  MM  DD  HH  MM       SS   Level                Flux                \n"
        "<BeginTimeSerie>\n";
    auto withI = [&](char i) {
        std::string h = header;
        h[h.find('#')] = i;
        return h;
    };
    const std::string end = "<EndTimeSerie>\n\n\n<BeginResidual>\n";
    // Comparing the whole text, rather than its lines, also checks the line ends and the two empty
    // lines before the means. The means cover all six steps: 3.5 for the level here and -3.5 /
    // 1024 in the second file.
    EXPECT_EQ(ReadFile("res/1_1_1.srh"),
              withI('1') +
                  "       600.00 2002   1   1   0  10   0.2500   0.100000000000E+001  0.109951162778E+013\n"
                  "      1800.00 2002   1   1   0  30   0.2500   0.300000000000E+001  0.109951162778E+013\n"
                  "      3000.00 2002   1   1   0  50   0.2500   0.500000000000E+001  0.109951162778E+013\n" +
                  end +
                  "      3600.00 2002   1   1   1   0   0.2500   0.350000000000E+001  0.109951162778E+013\n"
                  "<EndResidual>\n");
    EXPECT_EQ(ReadFile("res/2_1_1.srh"),
              withI('2') +
                  "       600.00 2002   1   1   0  10   0.2500  -0.976562500000E-003 -0.286102294922E-005\n"
                  "      1800.00 2002   1   1   0  30   0.2500  -0.292968750000E-002 -0.286102294922E-005\n"
                  "      3000.00 2002   1   1   0  50   0.2500  -0.488281250000E-002 -0.286102294922E-005\n" +
                  end +
                  "      3600.00 2002   1   1   1   0   0.2500  -0.341796875000E-002 -0.286102294922E-005\n"
                  "<EndResidual>\n");

    // The file reads back as an input series: the seconds, the six date
    // fields, then the values from column 8.
    ModuleTime::ComputeTimeHandle none = nullptr, reading = nullptr;
    int stat = -1;
    // The reader gets a clock of its own, spanning the 600 s to 3000 s covered by the lines of the
    // file.
    ModuleTime::StartComputeTime1(none, reading, At(600), At(3000), 600, 1.0f, false, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    const std::vector<int> columns{8, 9};
    // The kill above has set the handle back to null, so the same variable can take the input
    // series.
    StartTimeSerieInput(Serie, reading, "res/1_1_1.srh", std::span<const int>(columns), std::nullopt, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    DateTime t1, t2;
    float v1 = 0, v2 = 0;
    bool cycle = true;
    // 2000 s falls between the lines at 1800 s and 3000 s. The call hands back both neighbours
    // with their values, 3 and 5 from steps 3 and 5, and does no interpolation itself.
    GetTimeSerieValue(Serie, At(2000), 8, t1, v1, t2, v2, cycle, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_TRUE(ModuleTime::TimeEqual(t1, At(1800)));
    EXPECT_TRUE(ModuleTime::TimeEqual(t2, At(3000)));
    EXPECT_EQ(v1, 3.0f);
    EXPECT_EQ(v2, 5.0f);
    GetTimeSerieValue(Serie, At(2000), 9, t1, v1, t2, v2, cycle, &stat);
    // The file holds twelve digits, 1099511627780 against the 1099511627776 written. Floats near
    // 2**40 lie at least 65536 apart, so the difference of 4 vanishes on reading and the equality
    // is exact.
    EXPECT_EQ(v1, big);
    // The series goes before the clock it was started with.
    KillTimeSerie(Serie);
    ModuleTime::KillComputeTime(reading);
}

// The lines of the instants go into the room each series keeps from its
// start, and that room to the file: an instant, a full room given to the file
// and a flush allocate nothing.
TEST_F(ModuleTimeSerieOutput, InstantsAndFlushesAllocateNothing) {
    MakeClock(0, 86400, 60);
    WriteFile("Hydro.dat", kBlock12 + Block(1, 1, 1) + "DT_OUTPUT_TIME : 60\n");
    std::vector<std::string> names{"Level", "Flux"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    // Both fields are built before the counting begins, so that their own storage is not taken for
    // an allocation of the writer.
    Array3D<float> level = Field(0.0f), flux = Field(-3.0e-7f);
    // The capacity is kept for comparison after the loop: a text that had grown would show there
    // as well as in the allocation count.
    const std::size_t room = Serie->OutputSeries(1).Text.capacity();
    long allocations = 0;
    {
        AllocationCount count;
        for (int minute = 0; minute < 1000; ++minute) {  // past the room of 753 lines
            SetNow(60.0f * minute);
            // Both locations get the same changing value. Sevenths have no short decimal form, so
            // the formatting has to produce all its digits.
            level(12, 5, 10) = level(1, 1, 1) = static_cast<float>(minute) / 7.0f;
            WriteTimeSerie(Serie, level);
            WriteTimeSerie(Serie, flux);
            if (minute % 100 == 0) FlushTimeSerieFiles();
        }
        // The count is stopped inside the scope and carried out, so that the checks after it are
        // free to allocate.
        allocations = count.Stop();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(Serie->OutputSeries(1).Text.capacity(), room);
    // The last flush in the loop came at minute 900, so the later instants need this one before
    // the 8 header lines and 1000 instants can be counted.
    FlushTimeSerieFiles();
    const std::vector<std::string> lines = ReadLines("res/12_5_10.srh");
    ASSERT_EQ(lines.size(), 1008u);
    EXPECT_EQ(lines.back(), "     59940.00 2002   1   1  16  39   0.0000   0.142714279175E+003 -0.300000010611E-006");
}

// Lines buffered per series: every output instant when they fit at 8 bytes a
// value, else what MAX_BUFFER_SIZE allows; the product is compared as a real,
// so a count beyond the 32-bit range does not wrap into "fits".
TEST_F(ModuleTimeSerieOutput, BufferSizeFromTheAllowedMemory) {
    MakeClock(0, 86400, 3600);
    struct Case {
        int Columns;
        std::string Keywords;
        int TotalOutputs, BufferSize;
    };
    // The first case needs 25 * 8 * 8 = 1600 bytes and fits whole. The second is allowed 640
    // bytes, at 64 a line, hence 10 lines. The third needs 345601 * 1000 * 8 = 2764808000 bytes,
    // beyond the largest 32-bit integer, 2147483647; wrapped it would be negative and look small
    // enough. At 8000 bytes a line it must get 12 lines instead.
    const std::vector<Case> cases{
        {8, "DT_OUTPUT_TIME : 3600\n", 25, 25},
        {8, "DT_OUTPUT_TIME : 3600\nMAX_BUFFER_SIZE : 640\n", 25, 10},
        {1000, "DT_OUTPUT_TIME : 0.25\n", 345601, 12},
    };
    for (const Case& c : cases) {
        WriteFile("Hydro.dat", kBlock12 + c.Keywords);
        // The columns may all bear the same name; only their number matters to the buffer.
        std::vector<std::string> names(static_cast<std::size_t>(c.Columns), "v");
        Start(names);
        ASSERT_NE(Serie, nullptr);
        EXPECT_EQ(Serie->OutputSeries(1).TotalOutputs, c.TotalOutputs) << c.Keywords;
        EXPECT_EQ(Serie->OutputSeries(1).BufferSize, c.BufferSize) << c.Keywords;
        // The series must be killed before the next case, since a start on a live handle is
        // refused and would leave the old sizes in place.
        KillTimeSerie(Serie);
    }
}

// A whole line handed to a grid instance between the columns of an instant
// that filled the buffer: the full buffer goes to the file first, so the line
// never lands past its end.
TEST_F(ModuleTimeSerieOutput, LineBetweenColumnsOfAFullBufferFlushesFirst) {
    MakeClock(0, 3600, 600);
    // Two columns need 16 bytes, so exactly one line is allowed, the smallest buffer that a start
    // accepts for them.
    WriteFile("Hydro.dat", kBlock12 + "DT_OUTPUT_TIME : 600\nMAX_BUFFER_SIZE : 16\n");
    std::vector<std::string> names{"a", "b"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    ASSERT_EQ(Serie->OutputSeries(1).BufferSize, 1);
    SetNow(600);
    // Only column a is written. The single line of the buffer is now in use while its instant is
    // still incomplete.
    WriteTimeSerie(Serie, Field(0.5f));
    int stat = -1;
    WriteTimeSerieLine(Serie, std::vector<float>{0.25f, 0.75f}, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    FlushTimeSerieFiles();
    const std::vector<std::string> lines = ReadLines("res/12_5_10.srh");
    ASSERT_EQ(lines.size(), 10u);
    // The incomplete instant is kept as it stands: column b was never written and shows the fill
    // value -9.9e15, which as a float prints as -0.989999947527E+016. The whole line follows as a
    // line of its own with the same time.
    EXPECT_EQ(lines[8], "       600.00 2002   1   1   0  10   0.0000   0.500000000000E+000 -0.989999947527E+016");
    EXPECT_EQ(lines[9], "       600.00 2002   1   1   0  10   0.0000   0.250000000000E+000  0.750000000000E+000");
}

// A named series: whole lines, the 20-wide exponent form of awkward values,
// a name file from the caller, and WriteTimeSerie refused.
TEST_F(ModuleTimeSerieOutput, NamedSerieWritesWholeLines) {
    MakeClock(0, 3600, 60);
    WriteFile("Boxes.dat", "DT_OUTPUT_TIME : 600\n");
    // The names cover a blank inside, blanks at both ends, and none. Blanks before the last letter
    // become underscores, including a leading one, while trailing blanks stay, so " a b " turns
    // into "_a_b ".
    std::vector<std::string> names{"Inst. Volume", " a b ", "Flow"};
    // A name given by the caller makes this a named series, without a location. The name is
    // trimmed for the file, giving Box1.LMB, and the extension keeps its case.
    StartTimeSerie(Serie, Clock, "Boxes.dat", names, "LMB", std::nullopt, std::string_view("  Box1  "));
    ASSERT_NE(Serie, nullptr);
    EXPECT_FALSE(Serie->GridLocations);
    EXPECT_EQ(names[0], "Inst._Volume");
    EXPECT_EQ(names[1], "_a_b ");

    int stat = -1;
    WriteTimeSerie(Serie, Field(1.0f), 0, 0, 0, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    // The refused call must leave the column count alone, or the next write would begin in the
    // wrong column.
    EXPECT_EQ(Serie->LastColumn, 0);

    // 0.1 is not exact as a float and prints as 0.100000001490E+000, the large negative value uses
    // the full field width with its sign, and zero checks that its exponent is written as +000.
    const std::vector<float> line{0.1f, -9.9e15f, 0.0f};
    WriteTimeSerieLine(Serie, line, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    KillTimeSerie(Serie);
    const std::vector<std::string> lines = ReadLines("res/Box1.LMB");
    ASSERT_EQ(lines.size(), 15u);
    // A named series has no cell, so the header carries -999999 in place of an index.
    EXPECT_EQ(lines[1], "LOCALIZATION_I          : -999999");
    EXPECT_EQ(lines[6],
              "      Seconds   YY  MM  DD  HH  MM       SS   Inst._Volume         _a_b                 Flow                ");
    EXPECT_EQ(lines[8],
              "         0.00 2002   1   1   0   0   0.0000   0.100000001490E+000 -0.989999947527E+016  "
              "0.000000000000E+000");
    // The call at the opening instant covered no time: the means stay 0.
    EXPECT_EQ(lines[13],
              "         0.00 2002   1   1   0   0   0.0000   0.000000000000E+000  0.000000000000E+000  "
              "0.000000000000E+000");
}

// FIRST_OUTPUT_TIME later than the opening: the header names the opening
// instant, the seconds count from the first output.
TEST_F(ModuleTimeSerieOutput, SecondsCountFromTheFirstOutput) {
    MakeClock(0, 43200, 3600);
    // The first output lies six hours, 21600 s, after the opening. Counted from there to the end
    // at 43200 s the run has 21600 / 3600 + 1 = 7 output instants.
    WriteFile("Hydro.dat", kBlock12 + "FIRST_OUTPUT_TIME : 2002 1 1 6 0 0\nDT_OUTPUT_TIME : 3600\n");
    std::vector<std::string> names{"Elevation"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    EXPECT_EQ(Serie->OutputSeries(1).TotalOutputs, 7);
    // The call at 3600 s comes before the first output and gives no line. The one at 21600 s gives
    // the only line, at 0.00 seconds, though its date reads six o'clock.
    for (float t : {3600.0f, 21600.0f}) {
        SetNow(t);
        WriteTimeSerie(Serie, Field(1.0f));
    }
    KillTimeSerie(Serie);
    const std::vector<std::string> lines = ReadLines("res/12_5_10.srh");
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[4], "SERIE_INITIAL_DATA      : 2002.  1.  1.  0.  0.  0.");
    EXPECT_EQ(lines[8].substr(0, 43), "         0.00 2002   1   1   6   0   0.0000");
}

// A first output after the end: no line is ever taken; header and end only.
TEST_F(ModuleTimeSerieOutput, NoOutputInstantGivesHeaderAndEndOnly) {
    MakeClock(0, 3600, 600);
    // The first output is at 86400 s while the run ends at 3600 s, so the count of output instants
    // comes out as zero or less.
    WriteFile("Hydro.dat", kBlock12 + "FIRST_OUTPUT_TIME : 2002 1 2 0 0 0\n");
    std::vector<std::string> names{"Elevation"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    EXPECT_LE(Serie->OutputSeries(1).TotalOutputs, 0);
    // The last time, 90000 s, is past the first output instant. A test on the time alone would
    // take a line there, although no output instant was counted for the buffer.
    for (float t : {600.0f, 3600.0f, 90000.0f}) {
        SetNow(t);
        WriteTimeSerie(Serie, Field(1.0f));
    }
    KillTimeSerie(Serie);
    const std::vector<std::string> lines = ReadLines("res/12_5_10.srh");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[8], "<EndTimeSerie>");
}

// Offsets sample the second face; 2-D, 8-byte and integer fields alike.
TEST_F(ModuleTimeSerieOutput, FieldsOfEveryKindAreSampledWithOffsets) {
    MakeClock(0, 3600, 600);
    WriteFile("Hydro.dat", Block(2, 3, 1) + "DT_OUTPUT_TIME : 600\n");
    std::vector<std::string> names{"a", "b", "c"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    // Bounds starting at 0 check that the indices are those of the array itself and not positions
    // counted from its first element.
    Array2D<double> d2(0, 4, 0, 4);
    d2.Fill(0.0);
    d2(2, 4) = 2.5;
    Array3D<int> i3(1, 3, 1, 3, 1, 2);
    i3.Fill(0);
    i3(3, 3, 2) = -7;
    Array2D<float> f2(1, 3, 1, 3);
    f2.Fill(0.0f);
    f2(2, 3) = 0.5f;
    SetNow(600);
    WriteTimeSerie(Serie, Array2DView<const double>(d2), 0, 1, 0);
    WriteTimeSerie(Serie, Array3DView<const int>(i3), 1, 0, 1);
    WriteTimeSerie(Serie, Array2DView<const float>(f2));
    const OutputSerie& s = Serie->OutputSeries(1);
    // The buffer is indexed by column, then by line, and holds every kind of field as float; the
    // values chosen are exact in that type.
    EXPECT_EQ(s.Buffer(1, 1), 2.5f);
    EXPECT_EQ(s.Buffer(2, 1), -7.0f);
    EXPECT_EQ(s.Buffer(3, 1), 0.5f);
    EXPECT_EQ(Serie->LastColumn, 3);
}

// A refused write must leave the instance as it was, neither locked nor with a column counted, so
// that it can still be used and killed afterwards.
TEST_F(ModuleTimeSerieOutput, WritesOutsideTheFieldOrWithoutColumnsStop) {
    MakeClock(0, 3600, 600);
    WriteFile("Hydro.dat", kBlock12);
    std::vector<std::string> names{"a"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    Array3D<float> small(1, 12, 1, 5, 1, 10);
    small.Fill(1.0f);
    EXPECT_STOP(WriteTimeSerie(Serie, small, 1, 0, 0), "WriteTimeSerie - ModuleTimeSerie - ERR01");
    EXPECT_STOP(WriteTimeSerie(Serie, small, 0, 0, 1), "WriteTimeSerie - ModuleTimeSerie - ERR01");
    // The field ends at J = 4, one short of the location's 5, so here the sampled cell is outside
    // even without an offset.
    Array2D<float> flat(1, 12, 1, 4);
    EXPECT_STOP(WriteTimeSerie(Serie, flat), "WriteTimeSerie - ModuleTimeSerie - ERR01");
    int ready = 0;
    Ready(Serie, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_EQ(Serie->LastColumn, 0);
    EXPECT_STOP(WriteTimeSerieLine(Serie, std::vector<float>{}), "WriteTimeSerieLine - ModuleTimeSerie - ERR02");
    KillTimeSerie(Serie);

    std::vector<std::string> none;
    // A start without column names succeeds, and it is the writes that are refused.
    Start(none);
    ASSERT_NE(Serie, nullptr);
    EXPECT_STOP(WriteTimeSerie(Serie, small), "WriteTimeSerie - ModuleTimeSerie - ERR02");
    EXPECT_STOP(WriteTimeSerieLine(Serie, std::vector<float>{1.0f}), "WriteTimeSerieLine - ModuleTimeSerie - ERR01");
}

// File names: indices in full, the named-series name, the root look-up order
// (ROOT_SRT, ROOT, RAIZ) and the path conversion of a Windows root.
TEST_F(ModuleTimeSerieOutput, FileNamesFollowRootAndLocation) {
    MakeClock(0, 3600, 600);
    fs::create_directories("out/Run1");
    fs::create_directories("nothing");
    // Both roots are given so that the order shows: ROOT is found before RAIZ, and the file goes
    // to the directory called nothing.
    WriteFile("nomfich.dat", "ROOT : nothing\\\nRAIZ : out\\Run1\\\n");
    WriteFile("Hydro.dat", Block(1234, 5, 10) + Block(-7, 0, 3));
    std::vector<std::string> names{"a"};
    StartTimeSerie(Serie, Clock, "Hydro.dat", names, " srt ");
    ASSERT_NE(Serie, nullptr);
    // FileName keeps the root as it was written, with its backslash, and is padded to
    // FileNameLength, so it must be trimmed before a comparison. The blanks around the extension
    // are dropped.
    EXPECT_EQ(TrimRight(Serie->OutputSeries(1).FileName), "nothing\\1234_5_10.srt");
    EXPECT_EQ(Serie->OutputSeries(1).FileName.size(), FileNameLength);
    KillTimeSerie(Serie);

    WriteFile("nomfich.dat", "RAIZ : out\\Run1\\\n");
    StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srt");
    ASSERT_NE(Serie, nullptr);
    KillTimeSerie(Serie);
    EXPECT_TRUE(fs::exists("out/Run1/1234_5_10.srt"));
    // A negative index keeps its sign in the name, and a zero is written out.
    EXPECT_TRUE(fs::exists("out/Run1/-7_0_3.srt"));

    WriteFile("nomfich.dat", "OTHER : x\n");
    EXPECT_STOP(StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srt"),
                "OpenTimeSerieFiles - ModuleTimeSerie - ERR02");
    EXPECT_EQ(Serie, nullptr);
    WriteFile("nomfich.dat", "ROOT_SRT : nodir\\\n");
    // Only what is printed from here on may count, as the message is compared whole. It names the
    // first location only, so the start gives up at the first file that fails.
    Output().Clear();
    EXPECT_STOP(StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srt"),
                "OpenTimeSerieFiles - ModuleTimeSerie - ERR04");
    EXPECT_EQ(Output().Out(), " Error opening time series file nodir\\1234_5_10.srt\n");
    fs::remove("nomfich.dat");
    EXPECT_STOP(StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srt"),
                "OpenTimeSerieFiles - ModuleTimeSerie - ERR02");
}

// Two callers writing the same extension at the same cell (surface boundary
// and assimilation both use "srs") may not share one file.
TEST_F(ModuleTimeSerieOutput, AFileAlreadyOpenIsRefused) {
    MakeClock(0, 3600, 600);
    WriteFile("Hydro.dat", kBlock12);
    std::vector<std::string> names{"a"};
    StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srs");
    ASSERT_NE(Serie, nullptr);
    TimeSerieHandle second = nullptr;
    Output().Clear();
    EXPECT_STOP(StartTimeSerie(second, Clock, "Hydro.dat", names, "srs"),
                "OpenTimeSerieFiles - ModuleTimeSerie - ERR05");
    EXPECT_EQ(Output().Out(), " Error opening time series file res\\12_5_10.srs\n");
    EXPECT_EQ(second, nullptr);
    // One user is the clock's own and one is the first series; a third would mean that the failed
    // start had kept its hold on the clock.
    EXPECT_EQ(Clock->Header.Users, 2);  // the failed one gave its association back

    // Two equal blocks lead to the same file within one start. The extension differs from the
    // first part, whose srs file is still open, so the clash can only come from the pair itself.
    WriteFile("Hydro.dat", kBlock12 + kBlock12);
    EXPECT_STOP(StartTimeSerie(second, Clock, "Hydro.dat", names, "srh"),
                "OpenTimeSerieFiles - ModuleTimeSerie - ERR05");
    EXPECT_FALSE(platform::IsFileOpen("res/12_5_10.srh"));  // the first of the pair was closed again
}

// Every location is looked at before the run stops, so a user sees all the bad ones at once. The
// order matters to the stop text: a dry cell listed second ends in ERR01, the same cell listed
// first in ERR00.
TEST_F(ModuleTimeSerieOutput, LocationsAreCheckedAgainstTheWaterPoints) {
    MakeClock(0, 3600, 600);
    Array3D<int> water(1, 3, 1, 3, 1, 2);
    water.Fill(1);
    // The one dry cell; any other cell within 3 by 3 by 2 is accepted.
    water(2, 2, 1) = 0;
    std::vector<std::string> names{"a"};
    struct Case {
        std::string Blocks;
        std::vector<std::string> Lines;
        const char* Stop;
    };
    const std::vector<Case> cases{
        {Block(1, 1, 1) + Block(4, 1, 1),
         {" The following point contains a time serie, meanwhile it is outside the domain", " I =  4",
          " J =  1", " K =  1", " Please review the data files"},
         "VerifyTimeSerieLocation - ModuleTimeSerie - ERR00"},
        {Block(1, 1, 1) + Block(2, 2, 1),
         {" The following point contains a time serie, meanwhile it isnt a WaterPoint", " I =  2",
          " J =  2", " K =  1", " Please review the data files"},
         "VerifyTimeSerieLocation - ModuleTimeSerie - ERR01"},
        {Block(2, 2, 1) + Block(1, 1, 1),
         {" The following point contains a time serie, meanwhile it isnt a WaterPoint", " I =  2",
          " J =  2", " K =  1", " Please review the data files"},
         "VerifyTimeSerieLocation - ModuleTimeSerie - ERR00"},
        {Block(2, 2, 1) + Block(1, 1, 3),
         {" The following point contains a time serie, meanwhile it isnt a WaterPoint", " I =  2",
          " J =  2", " K =  1", " Please review the data files",
          " The following point contains a time serie, meanwhile it is outside the domain", " I =  1",
          " J =  1", " K =  3", " Please review the data files"},
         "VerifyTimeSerieLocation - ModuleTimeSerie - ERR00"},
    };
    for (const Case& c : cases) {
        WriteFile("Hydro.dat", c.Blocks);
        Output().Clear();
        EXPECT_STOP(StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srh", Array3DView<const int>(water)), c.Stop);
        EXPECT_EQ(Output().OutLines(), c.Lines) << c.Blocks;
        EXPECT_EQ(Serie, nullptr);
    }
    // The second block is the upper corner of the field, which must count as inside the domain.
    WriteFile("Hydro.dat", Block(1, 1, 1) + Block(3, 3, 2));
    StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srh", Array3DView<const int>(water));
    EXPECT_NE(Serie, nullptr);
}

// Each start fails at another point, and after each the handle must be null and the clock back to
// a single user, or the next case would begin from a changed state.
TEST_F(ModuleTimeSerieOutput, ConstructionErrorsStopWithTheirTexts) {
    MakeClock(0, 3600, 600);
    std::vector<std::string> names{"a", "b"};
    struct Case {
        std::string File;
        const char* Stop;
    };
    // For the buffer the limit follows from the two names: a line needs 2 * 8 = 16 bytes, so 15
    // cannot hold even one. An interval of zero is refused like a negative one, since the next
    // output would never move on.
    const std::vector<Case> cases{
        {"<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\n<EndTimeSerie>\n",
         "StartTimeSerie - ModuleTimeSerie - ERR05c"},
        {"<BeginTimeSerie>\nLOCALIZATION_I : 1\n", "StartTimeSerie - ModuleTimeSerie - ERR05a"},
        {kBlock12 + "DT_OUTPUT_TIME : 0\n", "StartTimeSerie - ModuleTimeSerie - ERR06"},
        {kBlock12 + "DT_OUTPUT_TIME : -60\n", "StartTimeSerie - ModuleTimeSerie - ERR06"},
        {kBlock12 + "MAX_BUFFER_SIZE : 15\n", "StartTimeSerie - ModuleTimeSerie - ERR07"},
        {kBlock12 + "DT_OUTPUT_TIME : fast\n", "ReadTimeSeriesTimes - ModuleTimeSerie - ERR11"},
        {kBlock12 + "FIRST_OUTPUT_TIME : 2002 1\n", "ReadTimeSeriesTimes - ModuleTimeSerie - ERR10"},
    };
    for (const Case& c : cases) {
        WriteFile("Hydro.dat", c.File);
        EXPECT_STOP(StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srh"), c.Stop);
        EXPECT_EQ(Serie, nullptr) << c.File;
        EXPECT_EQ(Clock->Header.Users, 1);
    }
    EXPECT_STOP(StartTimeSerie(Serie, Clock, "Missing.dat", names, "srh"), "StartTimeSerie - ModuleTimeSerie - ERR04");
    ModuleTime::ComputeTimeHandle noClock = nullptr;
    EXPECT_STOP(StartTimeSerie(Serie, noClock, "Hydro.dat", names, "srh"), "StartTimeSerie - ModuleTimeSerie - ERR02");

    WriteFile("Hydro.dat", "DT_OUTPUT_TIME : fast\n");
    // With a name given, the times are read by another routine, so the same bad interval is
    // reported under ReadTimeSerieData.
    EXPECT_STOP(StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srh", std::nullopt, std::string_view("x")),
                "ReadTimeSerieData - ModuleTimeSerie - ERR11");
    WriteFile("Hydro.dat", "MAX_BUFFER_SIZE : big\n");
    EXPECT_FATAL_REPORT(StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srh"),
                        "Subroutine StartTimeSerie; Module ModuleTimeSerie. ERR03");

    WriteFile("Hydro.dat", "");
    // One name more than the 1000 columns that BufferSizeFromTheAllowedMemory starts with. The
    // data file is empty, so the count is refused even when there is no location to write.
    std::vector<std::string> many(1001, "x");
    EXPECT_STOP(StartTimeSerie(Serie, Clock, "Hydro.dat", many, "srh"), "OpenTimeSerieFiles - ModuleTimeSerie - ERR01");
}

// Without blocks: an instance with no series and no file; the root must exist.
TEST_F(ModuleTimeSerieOutput, FileWithoutBlocksGivesNoSeries) {
    MakeClock(0, 3600, 600);
    WriteFile("Hydro.dat", "DT_OUTPUT_TIME : 600\n");
    std::vector<std::string> names{"a b"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    EXPECT_TRUE(Serie->GridLocations);
    EXPECT_EQ(Serie->NumberOfTimeSeries, 0);
    // With no series the names stay as they were; blanks are replaced only when there are series
    // to head.
    EXPECT_EQ(names[0], "a b");
    int stat = -1;
    // Writing to an instance without series is no error, so a caller need not check for locations
    // first.
    WriteTimeSerie(Serie, Field(1.0f), 0, 0, 0, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    DateTime next;
    GetTimeSerieNextOutput(Serie, next, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_EQ(next.Year, NullReal);
}

// Follows one instance through its states: not constructed, idle, shared, read-locked and killed.
// Refused calls must change nothing, as each step goes on from the state left by the one before.
TEST_F(ModuleTimeSerieOutput, InstanceRoutinesAndKill) {
    MakeClock(0, 3600, 600);
    WriteFile("Hydro.dat", kBlock12 + "DT_OUTPUT_TIME : 600\n");
    std::vector<std::string> names{"a"};
    int stat = -1;
    KillTimeSerie(Serie, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);

    Start(names, "srh", &stat);
    ASSERT_EQ(stat, SUCCESS_);
    TimeSerieHandle keep = Serie;
    // A second start on a live handle reports the state it found, IDLE_, and keeps the instance
    // with its open file.
    Start(names, "srh", &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_EQ(Serie, keep);

    DateTime next;
    GetTimeSerieNextOutput(Serie, next, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // Nothing has been written yet, so the next output is still the opening instant.
    EXPECT_TRUE(ModuleTime::TimeEqual(next, At(0)));

    TimeSerieHandle other = nullptr;
    // The second handle points to the same instance and raises its users to 2, which is what makes
    // the kill below refuse.
    AssociateTimeSerie(Serie, other, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(other, Serie);
    Output().Clear();
    KillTimeSerie(Serie, &stat);
    EXPECT_EQ(stat, NO_USERS_ERR_);
    EXPECT_EQ(Output().Out(),
              "\n\n Number of AppTimeSerie users NOT EQUAL to 1. Users = 2\n"
              " KillTimeSerie - ModuleTimeSerie - WRN01.\n\n\n");
    EXPECT_NE(Serie, nullptr);
    Ready(Serie, stat);
    EXPECT_EQ(stat, IDLE_);  // the write lock taken for the test is given back
    // The refused kill must not have closed the file, as the other user still writes to it.
    EXPECT_TRUE(platform::IsFileOpen("res/12_5_10.srh"));

    DeassociateAppTimeSerie(other, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(other, nullptr);
    Read_Lock(Serie);
    Ready(Serie, stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    WriteTimeSerie(Serie, Field(1.0f), 0, 0, 0, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    // Without stat the kill goes as far as asking for the write lock and stops there. The read
    // lock stays in place, so it can be released on the next line.
    EXPECT_STOP(KillTimeSerie(Serie), "Subroutine Write_Lock; module ModuleTimeSerie. ERR01.");
    Read_Unlock(Serie);
    // The lock was already given back once; a further release has nothing to match and stops.
    EXPECT_STOP(Read_Unlock(Serie), "Subroutine Read_Unlock; module ModuleTimeSerie. ERR02.");

    KillTimeSerie(Serie, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Serie, nullptr);
    EXPECT_EQ(Clock->Header.Users, 1);
    EXPECT_FALSE(platform::IsFileOpen("res/12_5_10.srh"));
}

// A series file that cannot be closed whole (its last lines not written)
// ends the run naming it and the reason, once every file is closed.
TEST_F(ModuleTimeSerieOutput, ClosingFailureStopsOnceTheRestAreClosed) {
    MakeClock(0, 3600, 600);
    WriteFile("Hydro.dat", kBlock12 + Block(1, 1, 1));
    std::vector<std::string> names{"a"};
    Start(names);
    ASSERT_NE(Serie, nullptr);
    // Makes the next close of this one unit fail. It is the first of the two series, so the second
    // shows whether closing goes on after a failure.
    platform::FailNextClose(Serie->OutputSeries(1).Unit);
    Output().Clear();
    int stat = -1;
    // The run stops even though stat is passed, so a caller cannot overlook lost lines. The stop
    // text gives the full converted path, while the message printed before it has the name as held
    // in the series.
    EXPECT_STOP(KillTimeSerie(Serie, &stat), "Cannot close " + (std::filesystem::current_path() / "res/12_5_10.srh").string() +
                                                 ": Input/output error. The file holds the lines written before.");
    const std::string out = Output().Out();
    EXPECT_NE(out.find(" Error closing Time Serie data fileres\\12_5_10.srh\n"
                       " CloseTimeSerieFiles - ModuleTimeSeries - WRN01\n"),
              std::string::npos)
        << out;
    // The other file must be complete to its last line, means included, and not just closed.
    EXPECT_EQ(ReadLines("res/1_1_1.srh").back(), "<EndResidual>");
    EXPECT_FALSE(platform::IsFileOpen("res/1_1_1.srh"));
}

// The option dialog's list: locations and the interval of the first series.
TEST_F(ModuleTimeSerieOutput, ListOfLocationsForTheOptionDialog) {
    // No clock is made here, because the list needs only the locations and the interval. The
    // fraction in 600.7 is there to show that the interval is cut to 600 and not rounded.
    WriteFile("Hydro.dat", Block(1, 2, 3) + Block(4, 5, 6) + Block(7, 8, 9) + "DT_OUTPUT_TIME : 600.7\n");
    int stat = -1;
    ConstructTimeSerieList(Serie, "Hydro.dat", stat);
    ASSERT_EQ(stat, SUCCESS_);
    int n = 0, dt = 0, i = 0, j = 0, k = 0;
    GetNumberOfTimeSeries(Serie, n, &stat);
    EXPECT_EQ(n, 3);
    GetTimeSerieDT(Serie, 1, dt, &stat);
    EXPECT_EQ(dt, 600);
    GetTimeSerieDT(Serie, 2, dt, &stat);
    // Only the first series is given the interval from the file; the others answer 0.
    EXPECT_EQ(dt, 0);
    GetTimeSerieLocation(Serie, 3, i, j, k, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ((std::vector<int>{i, j, k}), (std::vector<int>{7, 8, 9}));
    // Series are numbered from 1, so with three of them the number 4 is the first one past the
    // end.
    GetTimeSerieLocation(Serie, 4, i, j, k, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_FALSE(Serie->GridLocations);
    KillTimeSerie(Serie, &stat);  // no file was opened: nothing is written
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Output().Out(), "");

    WriteFile("Hydro.dat", Block(1, 2, 3));
    ConstructTimeSerieList(Serie, "Hydro.dat", stat);
    GetTimeSerieDT(Serie, 1, dt, &stat);
    // Without the keyword the result is the smallest 32-bit integer. It is written as a
    // subtraction because 2147483648 itself does not fit in an int.
    EXPECT_EQ(dt, -2147483647 - 1);
    KillTimeSerie(Serie);

    WriteFile("Hydro.dat", "DT_OUTPUT_TIME : 600\n");
    ConstructTimeSerieList(Serie, "Hydro.dat", stat);
    GetNumberOfTimeSeries(Serie, n, &stat);
    // A file without blocks still gives an instance, with a count of zero, and that instance has
    // to be killed like any other.
    EXPECT_EQ(n, 0);
    KillTimeSerie(Serie);

    // The first text has a good block before an incomplete one, so the location already read must
    // be dropped too. The second never closes its block. The explicit std::string gives both items
    // the same type, which the braced list needs.
    for (const std::string& file : {Block(1, 2, 3) + "<BeginTimeSerie>\nLOCALIZATION_I : 1\n<EndTimeSerie>\n",
                                   std::string("<BeginTimeSerie>\n")}) {
        WriteFile("Hydro.dat", file);
        ConstructTimeSerieList(Serie, "Hydro.dat", stat);
        EXPECT_NE(stat, SUCCESS_);
        EXPECT_EQ(Serie, nullptr);
    }
    ConstructTimeSerieList(Serie, "Missing.dat", stat);
    EXPECT_EQ(stat, -1);
    EXPECT_EQ(Serie, nullptr);
}

}  // namespace
}  // namespace tidra::test

// The stop watch: watches per module-and-routine pair and the report file.
#include "foundation/StopWatch.h"

#include "foundation/Runtime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Drives the watch functions with a processor time and a local time that the tests set by hand, so
// every elapsed value in the report can be worked out exactly. The fixture opens a group on
// Watch.txt before each test; the tests then start and stop watches, and KillWatchGroup turns the
// sums into the report that is read back. Misuse, such as starting a running watch, is expected to
// end in a stop with a message, and those tests check the captured output instead of the file.
inline namespace TIDRA_FILE_ID {

using namespace ModuleStopWatch;
using tidra::test::ReadLines;

// Pins the processor time and the local time; each test moves them by hand.
class ModuleStopWatchTest : public tidra::test::TempDirTest {
protected:
    // Both sources capture this, so each time query reads the current value of cpu or now. The
    // base SetUp comes first because the report name is relative and the tests look for it under
    // Dir().
    void SetUp() override {
        TempDirTest::SetUp();
        tidra::SetProcessorTimeSource([this] { return cpu; });
        tidra::SetLocalTimeSource([this] { return now; });
        CreateWatchGroup("Watch.txt");
    }
    // The group goes first, while the sources still work, and then the sources are cleared because
    // their lambdas refer to this fixture object. Most tests have already killed the group, so the
    // returned status is not checked.
    void TearDown() override {
        int stat = 0;
        KillWatchGroup(&stat);  // frees what a stopped test left
        tidra::SetProcessorTimeSource({});
        tidra::SetLocalTimeSource({});
        TempDirTest::TearDown();
    }
    double cpu = 0.0;
    tidra::LocalDateTime now{2002, 1, 1, 10, 0, 0, 0};
};

// The first watch runs twice: 1.25 s CPU and 1.5 s wall, then 0.75 s CPU and 2.25 s wall, which
// adds up to 2.000 and 3.750. The second watch only sees the later interval, 0.750 and 2.250,
// although it overlaps the first one.
TEST_F(ModuleStopWatchTest, SumsIntervalsAndWritesTheReport) {
    StartWatch("ModuleHydrodynamic", "Modify_Hydrodynamic");
    cpu = 1.25;
    now.Second = 1;
    now.Millisecond = 500;
    StopWatch("ModuleHydrodynamic", "Modify_Hydrodynamic");
    // The same pair with blanks around its names; a second pair in between.
    now = {2002, 1, 1, 10, 0, 5, 0};
    // Blanks at either end must not make a new watch: the report would otherwise get an extra line
    // and the StopWatch call without blanks would not find its running partner.
    StartWatch(" ModuleHydrodynamic", "Modify_Hydrodynamic ");
    StartWatch("ModuleTurbulence", "Modify_Turbulence");
    cpu = 2.0;
    now.Second = 7;
    now.Millisecond = 250;
    StopWatch("ModuleHydrodynamic", "Modify_Hydrodynamic");
    StopWatch("ModuleTurbulence", "Modify_Turbulence");
    // Lower case names another watch.
    StartWatch("modulehydrodynamic", "Modify_Hydrodynamic");
    StopWatch("modulehydrodynamic", "Modify_Hydrodynamic");

    int stat = -1;
    KillWatchGroup(&stat);
    EXPECT_EQ(stat, 0);
    const auto lines = ReadLines(Dir() / "Watch.txt");
    ASSERT_EQ(lines.size(), 4u);
    // A line is a blank and 30 characters for each name, then a blank and 12 characters for each
    // time: 31 + 31 + 13 + 13 = 88. Names and times are right-aligned.
    EXPECT_EQ(lines[0], "                    Module Name                   Routine Name  CPU Elapsed Wall Elapsed");
    EXPECT_EQ(lines[1], "             ModuleHydrodynamic            Modify_Hydrodynamic        2.000        3.750");
    EXPECT_EQ(lines[2], "               ModuleTurbulence              Modify_Turbulence        0.750        2.250");
    EXPECT_EQ(lines[3], "             modulehydrodynamic            Modify_Hydrodynamic        0.000        0.000");
    EXPECT_EQ(lines[0].size(), 88u);
}

// From 23:59:59.500 on 31 January to 00:00:00.250 on 1 February is 0.75 s. A difference taken from
// the time of day alone would come out almost a day negative.
TEST_F(ModuleStopWatchTest, IntervalAcrossMidnightAndMonthEnd) {
    now = {2002, 1, 31, 23, 59, 59, 500};
    StartWatch("M", "R");
    now = {2002, 2, 1, 0, 0, 0, 250};
    StopWatch("M", "R");
    int stat = -1;
    KillWatchGroup(&stat);
    const auto lines = ReadLines(Dir() / "Watch.txt");
    ASSERT_EQ(lines.size(), 2u);
    // Column 76 is where the 12 characters of the wall time begin.
    EXPECT_EQ(lines[1].substr(76), "       0.750");
}

TEST_F(ModuleStopWatchTest, LongNamesAreCutInTheReport) {
    const std::string longName(40, 'x');
    StartWatch(longName, "R");
    StopWatch(longName, "R");
    // A name beyond the stored width still finds its own watch.
    const std::string huge = std::string(130, 'y');
    // If the lookup compared the full 130 characters with a shortened stored name, StopWatch would
    // find nothing and stop. Three report lines in total show that each name made just one watch.
    StartWatch(huge, "R");
    StopWatch(huge, "R");
    int stat = -1;
    KillWatchGroup(&stat);
    const auto lines = ReadLines(Dir() / "Watch.txt");
    ASSERT_EQ(lines.size(), 3u);
    // The 32 characters are the leading blank, the first 30 characters of the name and the blank
    // that opens the routine column.
    EXPECT_EQ(lines[1].substr(0, 32), " " + std::string(30, 'x') + " ");
    EXPECT_EQ(lines[2].substr(0, 32), " " + std::string(30, 'y') + " ");
}

TEST_F(ModuleStopWatchTest, StartOfARunningWatchStops) {
    StartWatch("ModuleHydrodynamic", "Modify_Hydrodynamic");
    // Clearing here leaves only the lines printed by the refused start, so that exactly three can
    // be expected.
    Output().Clear();
    EXPECT_STOP(StartWatch("ModuleHydrodynamic", " Modify_Hydrodynamic"), "ModuleStopWatch - StartWatch - ERR02");
    const auto lines = Output().OutLines();
    ASSERT_EQ(lines.size(), 3u);
    // StartWatch prints the names padded to 128 characters, 18 and 19 of them taken by the names
    // here. StopWatch prints them without padding, as the next test shows.
    EXPECT_EQ(lines[0], " Watch Module  :ModuleHydrodynamic" + std::string(128 - 18, ' '));
    EXPECT_EQ(lines[1], " Watch Routine :Modify_Hydrodynamic" + std::string(128 - 19, ' '));
    EXPECT_EQ(lines[2], " ALREADY RUNNING");
}

TEST_F(ModuleStopWatchTest, StopOfAStoppedOrUnknownWatchStops) {
    // The blanks around the module name are gone in the message, so trimming happens before the
    // failed lookup is reported.
    EXPECT_STOP(StopWatch("  ModuleX ", "RoutineY"), "ModuleStopWatch - StopWatch - ERR01");
    EXPECT_EQ(Output().Out(), " Watch Module  :ModuleX\n Watch Routine :RoutineY\n NOT ASSOCIATED\n");
    StartWatch("ModuleX", "RoutineY");
    StopWatch("ModuleX", "RoutineY");
    Output().Clear();
    EXPECT_STOP(StopWatch("ModuleX", "RoutineY"), "ModuleStopWatch - StopWatch - ERR02");
    EXPECT_EQ(Output().Out(), " Watch Module  :ModuleX\n Watch Routine :RoutineY\n ALREADY STOPPED\n");
    // Nothing is written by a stop.
    EXPECT_FALSE(std::filesystem::exists(Dir() / "Watch.txt"));
}

TEST_F(ModuleStopWatchTest, ReportReplacesAnOlderFile) {
    // Four old lines against one new line show that the file is replaced, neither appended to nor
    // partly overwritten. A group without watches still writes the header.
    tidra::test::WriteFile(Dir() / "Watch.txt", "old line 1\nold line 2\nold line 3\nold line 4\n");
    int stat = -1;
    KillWatchGroup(&stat);
    EXPECT_EQ(stat, 0);
    const auto lines = ReadLines(Dir() / "Watch.txt");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 32), "                    Module Name ");
}

TEST_F(ModuleStopWatchTest, ReportFileThatCannotBeOpenedStops) {
    // A directory under the report's name makes opening it for writing fail. It is removed
    // afterwards because TearDown calls KillWatchGroup again.
    std::filesystem::create_directory(Dir() / "Watch.txt");
    int stat = -1;
    EXPECT_STOP(KillWatchGroup(&stat), "ModuleStopWatch - KillWatchGroup - ERR01");
    std::filesystem::remove(Dir() / "Watch.txt");
}

TEST(ModuleStopWatchSwitch, OffUntilTheDriverSetsIt) { EXPECT_FALSE(MonitorPerformance); }

}  // namespace

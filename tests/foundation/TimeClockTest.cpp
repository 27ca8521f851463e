// The simulation clock and the progress report.
#include "foundation/Time.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Checks the shared simulation clock through its handle: starting and joining it, reading it under
// locks, advancing it, and printing its progress. A clock begins with its frame and step, the
// getters copy values out, and the Actualize calls move the time or change the step, provided that
// no lock is held. The progress tests add fixed processor and local times, which make the printed
// estimates predictable. Most calls report through a status, while invalid dates and missing
// arguments end in a stop that must leave no lock behind.
inline namespace TIDRA_FILE_ID {

using namespace ModuleTime;
using tidra::test::CaptureOutput;

// The time of day defaults to midnight. SetDate does not normalise, so a test can pass month 13 to
// get a date that later fails.
DateTime D(float y, float mo, float d, float h = 0, float mi = 0, float s = 0) {
    DateTime t;
    SetDate(t, y, mo, d, h, mi, s);
    return t;
}

class ModuleTimeClock : public ::testing::Test {
protected:
    // A step of 60 s with a factor of 2 gives a sub-step of 30 s, the value behind most expected
    // times below.
    void SetUp() override { StartComputeTime1(clock, clock, D(2002, 1, 1), D(2002, 1, 2), 60.0f, 2.0f, true, &stat); }
    void TearDown() override {
        // Leave nothing behind for the leak checker.
        if (clock) {
            // Putting the header back to one user and no locks makes a single KillComputeTime
            // enough, whatever users or locks the test left on the clock.
            clock->Header = tidra::InstanceHeader{1, 0, false, false};
            KillComputeTime(clock);
        }
    }
    // Has to be null before StartComputeTime1, since a handle that is already set would be joined
    // instead of started. TearDown also skips a null clock.
    ComputeTimeHandle clock = nullptr;
    int stat = -1;
};

TEST_F(ModuleTimeClock, StartSetsTheTimeFrame) {
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(clock->Header.Users, 1);
    float ratio = 0, dt = 0;
    // The value returned is the sub-step in seconds, 60 / 2 = 30, and not the factor 2 that was
    // passed at the start.
    GetComputeTimeStepRatio(clock, ratio, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(ratio, 30.0f);
    GetComputeTimeStep(clock, dt, &stat);
    EXPECT_EQ(dt, 60.0f);
    DateTime next, current, begin, end;
    GetComputeNextTime(clock, next, &stat);
    EXPECT_TRUE(next == D(2002, 1, 1, 0, 0, 30));
    GetComputeCurrentTime(clock, current, &stat);
    EXPECT_TRUE(current == D(2002, 1, 1));
    // The end comes before the begin in the argument list; both are DateTime pointers, so swapping
    // them would compile.
    GetComputeTimeLimits(clock, &end, &begin, &stat);
    EXPECT_TRUE(begin == D(2002, 1, 1));
    EXPECT_TRUE(end == D(2002, 1, 2));
    bool variable = false;
    GetVariableDT(clock, &variable, &stat);
    EXPECT_TRUE(variable);
    int state = 0;
    Ready(clock, state);
    EXPECT_EQ(state, TIME_IDLE_) << "getters leave nothing locked";

    // ActualizeCurrentTime takes seconds, here the 30 read above, whereas ActualizeNextTime
    // further down takes the factor.
    ActualizeCurrentTime(clock, ratio, &stat);
    EXPECT_EQ(stat, 0);
    GetComputeCurrentTime(clock, current);
    EXPECT_TRUE(current == D(2002, 1, 1, 0, 0, 30));
    ActualizeDT(clock, 90.0f, 3.0f, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(clock->DT, 90.0f);
    EXPECT_EQ(clock->DTRatio, 30.0f);
    // The next time follows from the current time and the new step: 00:00:30 plus 90 / 3 = 30 s
    // gives 00:01:00. ActualizeDT has to run first, or the old step of 60 s would be divided.
    ActualizeNextTime(clock, 3.0f, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(clock->NextTime == D(2002, 1, 1, 0, 1, 0));
}

TEST_F(ModuleTimeClock, SecondStartJoinsWithoutChangingAnything) {
    ComputeTimeHandle other = nullptr;
    // Since clock is already set, the dates, step, factor and flag given here are ignored; they
    // differ from the fixture's so that any overwriting would show.
    StartComputeTime1(clock, other, D(1999, 5, 5), D(1999, 6, 6), 10.0f, 1.0f, false, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(other, clock);
    EXPECT_EQ(clock->Header.Users, 2);
    EXPECT_TRUE(clock->BeginTime == D(2002, 1, 1));
    EXPECT_EQ(clock->DT, 60.0f);
    EXPECT_TRUE(clock->VariableDT);
    // Killing one of two users clears only the handle passed in. The clock itself lives on for the
    // fixture's own handle.
    KillComputeTime(other, &stat);
    EXPECT_EQ(other, nullptr);
}

TEST_F(ModuleTimeClock, RefusalsByState) {
    // Write-locked: getters answer 6 and copy nothing; the date outputs hold the unset marker.
    Write_Lock(clock);
    DateTime current = D(1, 1, 1);
    GetComputeCurrentTime(clock, current, &stat);
    EXPECT_EQ(stat, TIME_WRITE_LOCKED_);
    // A refused date getter still resets its output, so the earlier date D(1, 1, 1) is gone. The
    // real output dt further down keeps its -1 instead.
    EXPECT_EQ(current.Year, tidra::NullReal);
    float dt = -1;
    GetComputeTimeStep(clock, dt, &stat);
    EXPECT_EQ(stat, TIME_WRITE_LOCKED_);
    EXPECT_EQ(dt, -1.0f);
    PrintProgress(clock, &stat);
    EXPECT_EQ(stat, TIME_WRITE_LOCKED_);
    ActualizeCurrentTime(clock, 30.0f, &stat);
    // The advancing calls answer UNDEFINED_ERR_ for every refusal tested here and do not pass on
    // which lock was in the way.
    EXPECT_EQ(stat, tidra::UNDEFINED_ERR_);
    Write_Unlock(clock);

    // Read-locked: getters work, advancing answers -99.
    Read_Lock(clock);
    // The getter runs under a read lock that is already held and must give back only its own; the
    // Unget calls below count on the outer one still being there.
    GetComputeTimeStep(clock, dt, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(dt, 60.0f);
    // The unary plus turns each lambda without captures into a plain function pointer, which gives
    // the list one common element type.
    for (auto advance : {+[](ComputeTimeHandle c, int* s) { ActualizeCurrentTime(c, 30.0f, s); },
                         +[](ComputeTimeHandle c, int* s) { ActualizeNextTime(c, 2.0f, s); },
                         +[](ComputeTimeHandle c, int* s) { ActualizeDT(c, 1.0f, 2.0f, s); }}) {
        // Reset on each pass, because a status left over from the previous call would satisfy the
        // check.
        stat = 0;
        advance(clock, &stat);
        EXPECT_EQ(stat, tidra::UNDEFINED_ERR_);
    }
    EXPECT_TRUE(clock->CurrentTime == D(2002, 1, 1));
    EXPECT_EQ(clock->DT, 60.0f);

    // Nested read locks: each Unget releases one.
    Read_Lock(clock);
    // Two read locks are held at this point. The first Unget leaves one, the second leaves the
    // clock idle, and a third finds nothing to release and returns the idle status.
    UngetComputeTime(clock, &stat);
    EXPECT_EQ(stat, 0);
    int state = 0;
    Ready(clock, state);
    EXPECT_EQ(state, TIME_READ_LOCKED_);
    UngetComputeTime(clock, &stat);
    Ready(clock, state);
    EXPECT_EQ(state, TIME_IDLE_);
    UngetComputeTime(clock, &stat);
    EXPECT_EQ(stat, TIME_IDLE_);

    // Both flags: -99.
    clock->Header.ReadLock = clock->Header.WriteLock = true;
    Ready(clock, state);
    EXPECT_EQ(state, tidra::UNDEFINED_ERR_);
    GetComputeTimeStep(clock, dt, &stat);
    EXPECT_EQ(stat, tidra::UNDEFINED_ERR_);
    clock->Header.ReadLock = clock->Header.WriteLock = false;

    // Null handle: 1 everywhere.
    ComputeTimeHandle none = nullptr;
    GetComputeCurrentTime(none, current, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
    ComputeTimeHandle copy = nullptr;
    AssociateComputeTime(none, copy, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
    KillComputeTime(none, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
    PrintProgress(none, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
    // Advancing a null handle gives UNDEFINED_ERR_, unlike the getters, AssociateComputeTime,
    // KillComputeTime and PrintProgress, which answer NOT_CONSTRUCTED_.
    ActualizeDT(none, 1.0f, 1.0f, &stat);
    EXPECT_EQ(stat, tidra::UNDEFINED_ERR_);
    Ready(none, state);
    EXPECT_EQ(state, tidra::NOT_CONSTRUCTED_);
}

TEST_F(ModuleTimeClock, LimitsAskForAtLeastOneOutput) {
    DateTime begin;
    // Either limit may be left out by passing null; only leaving out both is refused.
    GetComputeTimeLimits(clock, nullptr, &begin, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(begin == D(2002, 1, 1));
    EXPECT_STOP(GetComputeTimeLimits(clock, nullptr, nullptr, &stat),
                "Sub. GetComputeTimeLimits - ModuleTime -  Error01");
    int state = 0;
    Ready(clock, state);
    EXPECT_EQ(state, TIME_IDLE_) << "the read lock is released while the stop unwinds";
}

TEST_F(ModuleTimeClock, AdvanceThatStopsReleasesTheWriteLock) {
    // Month 13 makes the calendar step inside the advance stop after the write lock has been
    // taken. Without release during unwinding, the clock would refuse all later use.
    clock->CurrentTime.Month = 13;
    EXPECT_STOP(ActualizeCurrentTime(clock, 30.0f, &stat), "Subroutine Calendario; Module moduleTime. ERR01.");
    // The starting values are the opposite of what is expected, so an output that was never
    // written fails the test.
    bool exists = false, readLocked = true, writeLocked = true;
    GetComputeTimeLocks(clock, &exists, &readLocked, &writeLocked);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(readLocked);
    EXPECT_FALSE(writeLocked);
    ComputeTimeHandle none = nullptr;
    GetComputeTimeLocks(none, &exists);
    EXPECT_FALSE(exists);
}

TEST(ModuleTimeClockCodes, StatusCodesInOrder) {
    int codes[8] = {};
    GetTimeStatusCodes(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6], &codes[7]);
    const int expected[8] = {-99, 0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(codes[i], expected[i]);
    int fifth = 0;
    // Null outputs are skipped and do not shift the others: the fifth position still yields 3.
    GetTimeStatusCodes(nullptr, nullptr, nullptr, nullptr, &fifth);
    EXPECT_EQ(fifth, 3);
}

TEST(ModuleTimeClockCodes, BeginTimeThatCannotBeAdvancedLeavesNoClock) {
    ComputeTimeHandle clock = nullptr;
    DateTime bad = D(2002, 13, 1);
    // The stop comes while the first next time is computed from month 13. The handle must remain
    // null, since a caller could otherwise go on to use a half-started clock.
    EXPECT_STOP(StartComputeTime1(clock, clock, bad, bad, 60.0f, 1.0f, false),
                "Subroutine Calendario; Module moduleTime. ERR01.");
    EXPECT_EQ(clock, nullptr);
}

// ---------------------------------------------------------------------------
// Progress report

class ModuleTimeProgress : public ModuleTimeClock {
protected:
    void SetUp() override {
        // Starts its own clock in place of the base SetUp: ten hours long, with a fixed 60 s step.
        // The ten hours, 36000 s, are the basis of the estimates.
        StartComputeTime1(clock, clock, D(2002, 1, 1), D(2002, 1, 1, 10), 60.0f, 1.0f, false, &stat);
        tidra::SetProcessorTimeSource([] { return 360.0; });
        tidra::SetLocalTimeSource([] { return tidra::LocalDateTime{2026, 12, 16, 22, 43, 26, 999}; });
    }
    // The sources are cleared before the base class frees the clock, so that later tests do not
    // see the fixed times.
    void TearDown() override {
        tidra::SetProcessorTimeSource({});
        tidra::SetLocalTimeSource({});
        ModuleTimeClock::TearDown();
    }
};

TEST_F(ModuleTimeProgress, ReportWithEstimates) {
    // One of ten hours is done at 360 s of CPU, so the coefficient is 360 / 3600 = 0.1 and the
    // remaining 32400 s need 3240 s. That is 54 minutes, which moves the end from 22:43:26 to
    // 23:37:26. The 999 milliseconds are dropped and not rounded up.
    ActualizeCurrentTime(clock, 3600.0f);
    CaptureOutput capture;
    PrintProgress(clock, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(capture.Out(),
              " -----Current Simulation Instant---------------------------\n"
              " Time Instant           : 2002: 1: 1: 1: 0: 0\n"
              "\n"
              " -----CPU Time---------------------------------------------\n"
              " Elapsed                :          360 sec.\n"
              " Remaining (aprox.)     :         3240 sec.\n"
              " Coeficient CPU / Model :         0.1000\n"
              "\n"
              " -----System Time------------------------------------------\n"
              " System time            : 2026:12:16:22:43:26\n"
              " End of the run         : 2026:12:16:23:37:26\n"
              "\n\n\n");
    int state = 0;
    Ready(clock, state);
    EXPECT_EQ(state, TIME_IDLE_);
}

TEST_F(ModuleTimeProgress, FirstReportAtBeginHasNoEstimates) {
    Read_Lock(clock);  // a read-locked clock is reported too
    CaptureOutput capture;
    // With no simulated time elapsed there is nothing to divide the CPU time by, so the CPU block
    // and the line for the end of the run are left out.
    PrintProgress(clock, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(capture.Out(),
              " -----Current Simulation Instant---------------------------\n"
              " Time Instant           : 2002: 1: 1: 0: 0: 0\n"
              "\n"
              " -----System Time------------------------------------------\n"
              " System time            : 2026:12:16:22:43:26\n");
    Read_Unlock(clock);
}

// The modules that each report the end of the run share the clock: an instant
// is reported once, a later one again.
TEST_F(ModuleTimeProgress, AnInstantIsReportedOnce) {
    CaptureOutput capture;
    PrintProgress(clock, &stat);
    const std::string first = capture.Out();
    ASSERT_FALSE(first.empty());
    // Emptying the capture makes the second call's silence visible. It still returns status 0, so
    // a repeated report counts as success.
    capture.Clear();
    PrintProgress(clock, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(capture.Out(), "");
    ActualizeCurrentTime(clock, 60.0f);
    PrintProgress(clock, &stat);
    EXPECT_NE(capture.Out().find(" Time Instant           : 2002: 1: 1: 0: 1: 0\n"), std::string::npos) << capture.Out();
}

TEST_F(ModuleTimeProgress, WideValuesBecomeAsterisks) {
    // 5e12 has 13 digits and the field holds 12; the year 12345 has five and its field holds four.
    // Such values are replaced by asterisks over the full width, which keeps the columns aligned.
    tidra::SetProcessorTimeSource([] { return 5e12; });
    tidra::SetLocalTimeSource([] { return tidra::LocalDateTime{12345, 1, 1, 0, 0, 0, 0}; });
    ActualizeCurrentTime(clock, 36000.0f);
    CaptureOutput capture;
    PrintProgress(clock, &stat);
    const auto lines = capture.OutLines();
    // An assertion and not an expectation, because the lines are indexed below. Eleven lines reach
    // as far as the one for the end of the run.
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[4], " Elapsed                : ************ sec.");
    EXPECT_EQ(lines[9], " System time            : ****: 1: 1: 0: 0: 0");
}

}  // namespace

// Lending the current block, the releases, the status and code queries, the
// lock table with its console lines, and the checks of the options against
// the run.
#include "HydrodynamicFileFixture.h"

#include <cmath>
#include <functional>

// Checks how the hydrodynamic file module lends its arrays, guards them with locks, and tests its
// options against the run. The first fixture owns a record outright and points a handle at it, so
// the tests can put its header into a chosen state and see which code or stop follows. A getter
// adds one reader for each view, a release takes one off and empties the view, and a step is
// refused while readers remain. The second fixture instead builds records on a run clock and
// passes them straight to VerifyHydrodynamicFileOptions.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// H points at a member of the fixture, so the record must not be passed to a routine that frees
// its instance.
class ModuleHydrodynamicFileAccessors : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        Record = HF::DefaultHydrodynamicFile();
        // No start routine is called here, so the single holder is entered by hand.
        Record.Header.Users = 1;
        Record.Size = HFSize();
        HF::AllocateVariablesInput(Record);
    }
    HF::HydrodynamicFileObject Record;
    HF::HydrodynamicFileHandle H = &Record;
};

TEST_F(ModuleHydrodynamicFileAccessors, GettersLendTheArraysUnderOneReadLockEach) {
    Array2DView<const float> level;
    Array3DView<const double> x, y, q;
    Array3DView<const int> u, v;
    int stat = -1;
    HF::GetHydroFileWaterLevel(H, level, &stat);
    EXPECT_EQ(stat, 0);
    // The same address shows that the view looks into the record's own array and is no copy, which
    // is why the lock has to last as long as the view.
    EXPECT_EQ(level.Data(), Record.WaterLevel.Data());
    HF::GetHydroFileWaterFluxes(H, x, y, q, &stat);  // on a read-locked instance
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(q.Data(), Record.DischargeFlow.Data());
    HF::GetHydroFileComputeFaces(H, u, v, &stat);
    EXPECT_EQ(v.GetBounds(), Record.ComputeFacesV.GetBounds());
    // One reader for the level, three for the fluxes and two for the faces; read locks add up on
    // one instance.
    EXPECT_EQ(Record.Header.Readers, 6);

    HF::UngetHydroFile2Dreal4(H, level, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(level.Data(), nullptr);
    for (auto* view : {&x, &y}) HF::UngetHydroFile3Dreal8(H, *view, &stat);
    for (auto* view : {&u, &v}) HF::UngetHydroFile3Dinteger(H, *view, &stat);
    // One flux still lent: the advance refuses.
    EXPECT_EQ(Record.Header.Readers, 1);
    const ModuleTime::DateTime t = Date(2003, 1, 1, 1);
    Record.IN_FILE_TYPE = HF::BeginEnd_type;
    HF::ModifyHydrodynamicFileInput(H, &t, &stat);
    // The refusal comes from the lock alone: five of the six views are back, and q still holds the
    // last one.
    EXPECT_EQ(stat, 7);
    HF::UngetHydroFile3Dreal8(H, q, &stat);
    EXPECT_EQ(stat, 0);
    // The flag drops only when the last reader has gone.
    EXPECT_FALSE(Record.Header.ReadLock);
    // A release on an idle instance.
    HF::UngetHydroFile3Dreal8(H, q, &stat);
    EXPECT_EQ(stat, 9);
}

TEST_F(ModuleHydrodynamicFileAccessors, LockedOrMissingInstancesLendNothing) {
    Array2DView<const float> level;
    // Starts on another array, so that a refused getter that still changed the view would show up.
    Array2DView<const float> untouched(Record.InitialWaterLevel);
    Record.Header.WriteLock = true;
    int stat = -1;
    HF::GetHydroFileWaterLevel(H, untouched, &stat);
    EXPECT_EQ(stat, 8);
    EXPECT_EQ(untouched.Data(), Record.InitialWaterLevel.Data());
    // Both flags together fit none of the regular states and give -99 rather than 7 or 8.
    Record.Header.ReadLock = true;
    HF::GetHydroFileWaterLevel(H, level, &stat);
    EXPECT_EQ(stat, -99);
    // The status has to be settled before the time is used, since the time passed here is null.
    HF::ModifyHydrodynamicFileInput(H, nullptr, &stat);
    EXPECT_EQ(stat, -99);
    // Clears both flags so that the status query on H further down starts from an idle record.
    Record.Header = {1, 0, false, false};

    HF::HydrodynamicFileHandle none = nullptr;
    Array3DView<const double> x, y, q;
    Array3DView<const int> u, v;
    Array2DView<const int> i2;
    Array3DView<const float> r3;
    for (auto call : std::initializer_list<std::function<void(int*)>>{
             [&](int* s) { HF::GetHydroFileWaterLevel(none, level, s); },
             [&](int* s) { HF::GetHydroFileWaterFluxes(none, x, y, q, s); },
             [&](int* s) { HF::GetHydroFileComputeFaces(none, u, v, s); },
             [&](int* s) { HF::UngetHydroFile2Dreal4(none, level, s); },
             [&](int* s) { HF::UngetHydroFile3Dreal8(none, x, s); },
             [&](int* s) { HF::UngetHydroFile3Dinteger(none, u, s); },
             [&](int* s) { HF::UngetHydroFile2Dinteger(none, i2, s); },
             [&](int* s) { HF::UngetHydroFile3Dreal4(none, r3, s); },
             [&](int* s) { HF::ModifyHydrodynamicFileInput(none, nullptr, s); },
         }) {
        // Reset for each call, or the 1 left by the call before would hide one that writes
        // nothing.
        stat = -1;
        call(&stat);
        EXPECT_EQ(stat, 1);
    }
    // All three start as true, so the query must write false into each of them even without an
    // instance.
    bool exists = true, readLocked = true, writeLocked = true;
    HF::GetHydroFileStatus(none, &exists, &readLocked, &writeLocked);
    EXPECT_FALSE(exists || readLocked || writeLocked);
    Record.Header.ReadLock = true;
    Record.Header.Readers = 1;
    HF::GetHydroFileStatus(H, &exists, &readLocked, &writeLocked);
    EXPECT_TRUE(exists && readLocked && !writeLocked);
}

TEST_F(ModuleHydrodynamicFileAccessors, TheTwoFurtherReleasesGiveBackAnyView) {
    Array2DView<const int> points(Record.FileWaterPoints2D);
    Array3D<float> other(BoundsOf(HFSize()));
    // A local array that the record does not own. Its release succeeds all the same, because the
    // release goes by the reader count and not by where the view points.
    Array3DView<const float> real4(other);
    int stat = -1;
    HF::UngetHydroFile2Dinteger(H, points, &stat);
    EXPECT_EQ(stat, 9);
    // A refused release leaves the view as it was; only an accepted one empties it.
    EXPECT_NE(points.Data(), nullptr);
    // Two locks taken by hand stand in for two getters, one for each release below.
    HF::Read_Lock(H);
    HF::Read_Lock(H);
    HF::UngetHydroFile2Dinteger(H, points, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(points.Data(), nullptr);
    HF::UngetHydroFile3Dreal4(H, real4, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(real4.Data(), nullptr);
    EXPECT_EQ(Record.Header.Readers, 0);
    EXPECT_FALSE(Record.Header.ReadLock);
}

TEST_F(ModuleHydrodynamicFileAccessors, CodesAndReady) {
    int codes[8] = {};
    HF::GetHydroFileStatusCodes(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6],
                                &codes[7]);
    EXPECT_EQ(std::vector<int>(codes, codes + 8), (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12}));
    int input = -5, output = -5;
    // Each pointer is optional: here the input code is left out, and further down the output code.
    HF::GetHydroFileTypeCodes(nullptr, &output);
    EXPECT_EQ(output, 2);
    EXPECT_EQ(input, -5);
    HF::GetHydroFileTypeCodes(&input);
    EXPECT_EQ(input, 1);

    int ready = 0;
    HF::Ready(nullptr, ready);
    EXPECT_EQ(ready, 1);
    HF::Ready(H, ready);
    // An idle instance reports 9, the same code that a release gets when nothing is lent.
    EXPECT_EQ(ready, 9);
    HF::Read_Lock(H);
    HF::Ready(H, ready);
    EXPECT_EQ(ready, 7);
    HF::Read_Unlock(H);
    HF::Write_Lock(H);
    HF::Ready(H, ready);
    EXPECT_EQ(ready, 8);
    // Set directly, since Read_Lock would stop on a write-locked instance.
    Record.Header.ReadLock = true;
    HF::Ready(H, ready);
    EXPECT_EQ(ready, -99);
}

// The lock table: each misuse writes an empty line and its line, then stops.
TEST_F(ModuleHydrodynamicFileAccessors, LockMisuseWritesItsLinesAndStops) {
    // Header lists users, readers, write lock and read lock in that order. Line leaves out the
    // leading blank, which the comparison adds.
    struct Row {
        InstanceHeader Header;
        void (*Call)(HF::HydrodynamicFileHandle);
        std::string Line, Stop;
    };
    const Row rows[] = {
        {{1, 0, true, false}, HF::Write_Lock, "FATAL_ error. Trying to WRITE_LOCK when it is already WRITE_LOCK.",
         "Subroutine Write_Lock; module ModuleHydrodynamicFile. ERR02."},
        {{1, 1, false, true}, HF::Write_Lock, "FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK. ",
         "Subroutine Write_Lock; module ModuleHydrodynamicFile. ERR01."},
        {{1, 0, false, false}, HF::Write_Unlock, "FATAL_ error. Number of writers. ",
         "Subroutine Write_Unlock; module ModuleHydrodynamicFile. ERR02."},
        {{1, 1, true, true}, HF::Write_Unlock, "FATAL_ error. Object silmultaniously WRITE_LOCK and READ_LOCK.",
         "Subroutine Write_Unlock; module ModuleHydrodynamicFile. ERR01."},
        {{1, 0, true, false}, HF::Read_Lock, "FATAL_ error. Trying to read when object is WRITE_LOCK.",
         "Subroutine Read_Lock; module ModuleHydrodynamicFile. ERR01."},
        {{1, 0, false, false}, HF::Read_Unlock, "FATAL_ error. Number of readers.  ",
         "Subroutine Read_Unlock; module ModuleHydrodynamicFile. ERR02."},
        {{1, 1, true, true}, HF::Read_Unlock, "FATAL_ error. Trying to read when object is WRITE_LOCK.",
         "Subroutine Read_Unlock; module ModuleHydrodynamicFile. ERR01."},
        {{1, 0, false, true}, HF::Read_Unlock, "FATAL_ error. Negative number of readers. ",
         "Subroutine Read_Unlock; module ModuleHydrodynamicFile. ERR02."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Stop);
        Record.Header = r.Header;
        // Needed because the output is compared in full, and text from the row before would break
        // the match.
        Output().Clear();
        EXPECT_STOP(r.Call(H), r.Stop);
        EXPECT_EQ(Output().Out(), "\n " + r.Line + "\n");
    }
    // Read from the table itself, so the record's user count need not be driven below zero.
    EXPECT_EQ(HF::HydrodynamicFileLocks()[LockCheck::DeassociateNegativeUsers].StopText,
              "Subroutine DeassociateObjHydrodynamicFile; module ModuleHydrodynamicFile. ERR02.");
}

// ---------------------------------------------------------------------------
// Option checks.

class ModuleHydrodynamicFileVerify : public TempDirTest {
protected:
    void TearDown() override {
        // The clock belongs to the fixture and not to the records, which only carry its handle in
        // ObjTime.
        if (Clock) ModuleTime::KillComputeTime(Clock);
        TempDirTest::TearDown();
    }
    // A run from begin to end at step dt, and a record on it.
    HF::HydrodynamicFileObject On(const ModuleTime::DateTime& begin, const ModuleTime::DateTime& end, float dt) {
        // A test may call this several times, and each call replaces the clock. Only the latest
        // record may be used, as earlier ones still carry the old handle.
        if (Clock) ModuleTime::KillComputeTime(Clock);
        ModuleTime::StartComputeTime1(Clock, Clock, begin, end, dt, 1.0f, false);
        HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
        o.ObjTime = Clock;
        o.CurrentTime = begin;
        return o;
    }
    HF::HydrodynamicFileObject Input(int type, const ModuleTime::DateTime& fileBegin,
                                     const ModuleTime::DateTime& fileEnd, float fileDT,
                                     const ModuleTime::DateTime& begin, const ModuleTime::DateTime& end, float dt) {
        // The file only has to exist. Its begin, end and step are set in the record below, so the
        // content is never a source of them.
        WriteFile("in.hyd", "x");
        HF::HydrodynamicFileObject o = On(begin, end, dt);
        o.INPUT = true;
        o.IN_FIELD = CutPad("in.hyd", 128);
        o.IN_FILE_TYPE = type;
        o.FileDT = fileDT;
        o.FileBeginTime = fileBegin;
        o.FileEndTime = fileEnd;
        return o;
    }
    ModuleTime::ComputeTimeHandle Clock = nullptr;
};

TEST_F(ModuleHydrodynamicFileVerify, InputFileAgainstTheRun) {
    const auto day1 = Date(2003, 1, 1), day2 = Date(2003, 1, 2);
    {  // BeginEnd_type: the file covers the run from its begin
        struct Case {
            ModuleTime::DateTime Begin, End;
            bool Passes;
        };
        // The file spans 1 January 00:00 to 2 January 00:00. A run may end earlier or at the same
        // time, but starting ten minutes late or ending six hours later is refused.
        const Case cases[] = {
            {day1, Date(2003, 1, 1, 12), true},
            {day1, day2, true},
            {Date(2003, 1, 1, 0, 10), Date(2003, 1, 1, 12), false},
            {day1, Date(2003, 1, 2, 6), false},
        };
        for (const Case& c : cases) {
            HF::HydrodynamicFileObject o = Input(HF::BeginEnd_type, day1, day2, 600.0f, c.Begin, c.End, 600.0f);
            Output().Clear();
            if (c.Passes) {
                HF::VerifyHydrodynamicFileOptions(o);
                EXPECT_EQ(o.DT, 600.0f);
            } else {
                EXPECT_FATAL_REPORT(HF::VerifyHydrodynamicFileOptions(o),
                                    "ReadBeginEndHydrodynamic - ModuleHydrodynamicFile - ERR05");
                // rfind with position 0 can match only at the very start, so the message must come
                // first while the report may follow it.
                EXPECT_EQ(Output().Out().rfind(
                              " StartTime (File) /= StartTime Model or\n EndTime   (File) < EndTime Model\n\n", 0),
                          0u);
            }
        }
    }
    {  // M2_Tide_type: on a block instant, not before the file
        // 01:00 is 3600 s after the file's begin, exactly four blocks of 900 s. The run goes on to
        // 5 January, past the end of the file, which this type allows.
        HF::HydrodynamicFileObject o =
            Input(HF::M2_Tide_type, day1, day2, 900.0f, Date(2003, 1, 1, 1), Date(2003, 1, 5), 900.0f);
        HF::VerifyHydrodynamicFileOptions(o);
        // 00:20 is 1200 s after the begin, one and a third blocks, so it falls between two block
        // instants.
        o = Input(HF::M2_Tide_type, day1, day2, 900.0f, Date(2003, 1, 1, 0, 20), day2, 900.0f);
        Output().Clear();
        EXPECT_FATAL_REPORT(HF::VerifyHydrodynamicFileOptions(o),
                            "ReadBeginEndHydrodynamic - ModuleHydrodynamicFile - ERR07");
        EXPECT_EQ(Output().Out().rfind(" StartTime inconsistent with M2_iteration\n\n", 0), 0u);
        // One day before the begin is 96 whole blocks, so only the order of the two times is at
        // fault here.
        o = Input(HF::M2_Tide_type, day1, day2, 900.0f, Date(2002, 12, 31), day2, 900.0f);
        Output().Clear();
        EXPECT_FATAL_REPORT(HF::VerifyHydrodynamicFileOptions(o),
                            "ReadBeginEndHydrodynamic - ModuleHydrodynamicFile - ERR06");
        EXPECT_EQ(Output().Out().rfind(" Start Time Model before StartTime HydrodynamicFile\n\n", 0), 0u);
    }
    {  // written with another step
        // The run starts at the file's begin, which leaves the step, 600 s against 300 s, as the
        // only mismatch.
        HF::HydrodynamicFileObject o = Input(HF::M2_Tide_type, day1, day2, 600.0f, day1, day2, 300.0f);
        Output().Clear();
        EXPECT_STOP(HF::VerifyHydrodynamicFileOptions(o),
                    "Subroutine VerifyHydrodynamicFileOptions - ModuleHydrodynamicFile - ERR003.");
        const std::vector<std::string> lines = Output().OutLines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1].rfind(" DT_HYDROFILE = ", 0), 0u);
        // Only the digits are looked for, which leaves the width and decimals of the printed
        // number open.
        EXPECT_NE(lines[1].find("600"), std::string::npos);
        EXPECT_EQ(lines[2].rfind(" DT           = ", 0), 0u);
        EXPECT_NE(lines[2].find("300"), std::string::npos);
        EXPECT_EQ(lines[3], " DT_HYDROFILE and DT are different.");
    }
    {  // a missing file
        HF::HydrodynamicFileObject o = Input(HF::M2_Tide_type, day1, day2, 600.0f, day1, day2, 600.0f);
        // Replaces the name after Input has written in.hyd. The message shows the name without the
        // blanks that pad it to 128 characters.
        o.IN_FIELD = CutPad("gone.hyd", 128);
        Output().Clear();
        EXPECT_FATAL_REPORT(HF::VerifyHydrodynamicFileOptions(o),
                            "VerifyHydrodynamicFileOptions - ModuleHydrodynamicFile - ERR02");
        EXPECT_EQ(Output().Out().rfind(" gone.hyd does not exists\n\n", 0), 0u);
    }
}

TEST_F(ModuleHydrodynamicFileVerify, OutputIntervalAgainstTheStep) {
    struct Case {
        float Interval;
        std::string Message;  // empty: passes
    };
    // Against a step of 300 s, 3600 is twelve steps and passes, while 1000 leaves 100. 150 is also
    // shorter than the step, but the remainder is reported first. 0 and -600 leave no remainder
    // and so reach the comparison with the step. NaN ends in a report of its own.
    const Case cases[] = {
        {3600.0f, ""},
        {1000.0f, "mod(DT_HYDROFILE, DT) /= 0."},
        {150.0f, "mod(DT_HYDROFILE, DT) /= 0."},
        {0.0f, "DT_HYDROFILE < DT"},
        {-600.0f, "DT_HYDROFILE < DT"},
        {std::nanf(""), "VerifyHydrodynamicFileOptions - ModuleHydrodynamicFile - ERR05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Interval);
        HF::HydrodynamicFileObject o = On(Date(2003, 1, 1), Date(2003, 1, 2), 300.0f);
        o.OUTPUT = true;
        o.DT_HYDROFILE = c.Interval;
        if (c.Message.empty()) {
            HF::VerifyHydrodynamicFileOptions(o);
            // The first output is due one interval after the begin: 00:00 plus 3600 s.
            EXPECT_EQ(o.NextOutputTime, Date(2003, 1, 1, 1));
        } else {
            EXPECT_FATAL_REPORT(HF::VerifyHydrodynamicFileOptions(o), c.Message);
        }
    }
    HF::HydrodynamicFileObject o = On(Date(2003, 1, 1), Date(2003, 1, 2), 300.0f);
    // The test turns on neither INPUT nor OUTPUT for this record, and that is refused.
    EXPECT_FATAL_REPORT(HF::VerifyHydrodynamicFileOptions(o),
                        "VerifyHydrodynamicFileOptions - ModuleHydrodynamicFile - ERR01");
    // The record still has neither option turned on, yet the report changes to ERR00, so the clock
    // is checked before the options.
    o.ObjTime = nullptr;
    EXPECT_FATAL_REPORT(HF::VerifyHydrodynamicFileOptions(o),
                        "VerifyHydrodynamicFileOptions - ModuleHydrodynamicFile - ERR00");
}

}  // namespace

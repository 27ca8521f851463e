// Playback: the start in both modes, the M2 position, and the replay of both
// file types from the file and from memory, which must hand over the same
// blocks at every advance.
#include "HydrodynamicFileFixture.h"

#include <algorithm>
#include <cmath>

// Plays block files back through the module and checks which block each instant hands over. A
// replay writes a file with WriteFileOf, builds an input record with Reader, lets
// StartHydrodynamicFileInput fill the initial fields, and then asks ModifyHydrodynamicFileInput
// for later instants. Since every written value names its block, a replay from the file can be
// compared with one from memory and with worked block numbers. The fixture's clock is shared and
// replaced by Run, so Run has to come before Reader. A file reader keeps its unit connected, so
// the tests close it before the same file is opened again.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

using ModuleHydrodynamicFileInput = HydrodynamicFileTest;
using ModuleHydrodynamicFileReplay = HydrodynamicFileTest;

// Everything the current block holds, frame included.
std::vector<double> Everything(const HF::HydrodynamicFileObject& o) {
    // Widening to double keeps every float and int exact, so comparing two results with ==
    // compares all six arrays value for value. The level comes first, and the forty-cycle test
    // below relies on that when it indexes the result directly.
    std::vector<double> v(o.WaterLevel.Data(), o.WaterLevel.Data() + o.WaterLevel.Size());
    for (const Array3D<double>* a : {&o.WaterFluxX, &o.WaterFluxY, &o.DischargeFlow})
        v.insert(v.end(), a->Data(), a->Data() + a->Size());
    for (const Array3D<int>* a : {&o.ComputeFacesU, &o.ComputeFacesV})
        v.insert(v.end(), a->Data(), a->Data() + a->Size());
    return v;
}

TEST(ModuleHydrodynamicFileM2Iteration, PositionsAndTheStopAtEqualTimes) {
    const ModuleTime::DateTime start = Date(2003, 1, 1);
    auto at = [&](float seconds) { return ModuleTime::TimePlusSeconds(start, seconds); };
    // 44730 s in steps of 60 s is 745.5 steps, one whole M2 cycle, so nothing is left over and the
    // position is the last whole step, 745, in place of 0.
    EXPECT_EQ(HF::M2_Iteration(at(44730.0f), start, 60.0f), 745);  // r = 745.5, fraction 0
    EXPECT_EQ(HF::M2_Iteration(at(60.0f), start, 60.0f), 1);
    EXPECT_EQ(HF::M2_Iteration(at(-120.0f), start, 60.0f), -2);
    // A third of a step before the start rounds to 0 and so gets the same 745, while the two whole
    // steps of the line above keep their negative number.
    EXPECT_EQ(HF::M2_Iteration(at(-20.0f), start, 60.0f), 745);  // rounds to 0
    EXPECT_EQ(HF::M2_Iteration(at(3.0f * 3600.0f), start, 3600.0f), 3);
    EXPECT_STOP(HF::M2_Iteration(start, start, 60.0f), "error in - function M2_Iteration - M2_Hydrodynamic");
}

// The header's own fields serve as block 0 for a run that begins with the file. A run beginning
// three hours later must find block 3 as its initial fields and block 4 at its first advance.
TEST_F(ModuleHydrodynamicFileInput, StartAtTheFileBeginOrLaterInBothModes) {
    WriteFileOf("h.hyd", 2, true, 3600.0f, 13);
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        HF::HydrodynamicFileObject o = Reader("h.hyd", 2, true, HF::M2_Tide_type, memory);
        HF::StartHydrodynamicFileInput(o);
        EXPECT_EQ(o.InitialWaterLevel(2, 3), LevelOf(0, 2, 3));
        EXPECT_EQ(o.NextBlockTime, Date(2003, 1, 1, 1));
        // Memory mode has read all it needs by the end of the start and gives the unit up; file
        // mode still reads from it at each advance.
        EXPECT_EQ(platform::IsUnitConnected(o.InputUnit), !memory);
        if (!memory) platform::CloseUnit(o.InputUnit);

        HF::HydrodynamicFileObject later = Reader("h.hyd", 2, true, HF::M2_Tide_type, memory);
        // Reader sets the file's begin as the current time, so a later start has to overwrite it
        // before the start routine runs.
        later.CurrentTime = Date(2003, 1, 1, 3);
        HF::StartHydrodynamicFileInput(later);
        EXPECT_EQ(later.InitialWaterLevel(2, 3), LevelOf(3, 2, 3));
        EXPECT_EQ(later.InitialWaterFluxX(2, 4, 1), FluxOf(2, 3, 2, 4, 1));
        EXPECT_EQ(later.InitialWaterFluxX(1, 2, 1), 0.0);  // not in the file
        const ModuleTime::DateTime next = Date(2003, 1, 1, 4);
        int stat = -1;
        HF::ModifyHydrodynamicFileInput(&later, &next, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(later.WaterLevel(1, 1), LevelOf(4, 1, 1));
        if (!memory) platform::CloseUnit(later.InputUnit);
    }
}

TEST_F(ModuleHydrodynamicFileInput, RefusalsAtTheStart) {
    WriteFileOf("wet.hyd", 2, false, 3600.0f, 2);
    {  // a file whose water points are not the model's
        HF::HydrodynamicFileObject o = Reader("wet.hyd", 2, true);
        Output().Clear();
        // The file was written on the wet map and is read on the one with a dry cell at (1, 2), so
        // the report must end its two point lines in 1 and 2.
        EXPECT_STOP(HF::StartHydrodynamicFileInput(o), "StartHydrodynamicFileInput - ModuleHydrodynamicFile - ERR05");
        const std::vector<std::string> lines = Output().OutLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], " Input WaterPoint From file does not match Bathymetry");
        EXPECT_EQ(lines[1].rfind(" Point i = ", 0), 0u);
        EXPECT_EQ(lines[1].back(), '1');
        EXPECT_EQ(lines[2].rfind(" Point j = ", 0), 0u);
        EXPECT_EQ(lines[2].back(), '2');
        // The comparison needs the map's water points; the reader count shows they were handed
        // back before the stop.
        EXPECT_EQ(DryMap->Header.Readers, 0);
        platform::CloseUnit(o.InputUnit);
    }
    WriteFileOf("v1.hyd", 1, true, 3600.0f, 2);
    {  // memory replay of version 1
        // The map is the one the file was written on, so the version alone causes this refusal.
        HF::HydrodynamicFileObject o = Reader("v1.hyd", 1, true, HF::M2_Tide_type, true);
        Output().Clear();
        EXPECT_STOP(HF::StartHydrodynamicFileInput(o), "StartHydrodynamicFileInput - ModuleHydrodynamicFile - ERR01");
        EXPECT_EQ(Output().Out(), " Cant encode Version 1 of Hydrodynamic File\n");
        platform::CloseUnit(o.InputUnit);
    }
    {  // file replay of version 1 skips the water-point check
        // This file was written with the dry cell but is read on the wet map. With version 2 that
        // mismatch stops the start, so getting through proves that the check is skipped.
        HF::HydrodynamicFileObject o = Reader("v1.hyd", 1, false);
        HF::StartHydrodynamicFileInput(o);
        platform::CloseUnit(o.InputUnit);
    }
    {
        HF::HydrodynamicFileObject o = Reader("missing.hyd", 2, true);
        EXPECT_FATAL_REPORT(HF::StartHydrodynamicFileInput(o),
                            "StartHydrodynamicFileInput - ModuleHydrodynamicFile - ERR00");
    }
    {
        // Holding the file on unit 90 makes the reader's own open fail, which is reported
        // differently from a missing file.
        ASSERT_TRUE(platform::OpenUnit(90, "wet.hyd", platform::FileStatus::Old, platform::FileAction::Read));
        HF::HydrodynamicFileObject o = Reader("wet.hyd", 2, false);
        EXPECT_FATAL_REPORT(HF::StartHydrodynamicFileInput(o),
                            "StartHydrodynamicFileInput - ModuleHydrodynamicFile - ERR01");
        platform::CloseUnit(90);
    }
    // NaN is listed beside zero and a negative interval because it compares false with everything,
    // so a plain test for dt <= 0 would let it through.
    for (float badDT : {0.0f, -3600.0f, std::nanf("")}) {
        WriteFileOf("zero.hyd", 2, false, 3600.0f, 0);
        std::string bytes = ReadFile("zero.hyd");
        // The interval is the first record: bytes 0 to 3 are the leading length, bytes 4 to 7 the
        // value.
        std::memcpy(bytes.data() + 4, &badDT, 4);
        WriteFile("zero.hyd", bytes);
        HF::HydrodynamicFileObject o = Reader("zero.hyd", 2, false);
        EXPECT_FATAL_REPORT(HF::StartHydrodynamicFileInput(o),
                            "StartHydrodynamicFileInput - ModuleHydrodynamicFile - ERR07");
        platform::CloseUnit(o.InputUnit);
    }
}

// Header values no run can use: a vanishing interval sends the start past
// every block in both modes; a begin time out of the calendar stops in the
// time layer.
TEST_F(ModuleHydrodynamicFileInput, HostileHeaderValuesStopWithoutReadingBeyondTheData) {
    WriteFileOf("h.hyd", 2, true, 3600.0f, 3);
    std::string bytes = ReadFile("h.hyd");
    const float tiny = 1.0e-30f;
    std::memcpy(bytes.data() + 4, &tiny, 4);
    WriteFile("tiny.hyd", bytes);
    for (bool memory : {false, true}) {
        HF::HydrodynamicFileObject o = Reader("tiny.hyd", 2, true, HF::M2_Tide_type, memory);
        // The start must lie after the file's begin, otherwise no block would be looked for and
        // the interval would not matter. Two hours divided by 1e-30 s is far more blocks than the
        // file's three.
        o.CurrentTime = Date(2003, 1, 1, 2);
        if (memory) {
            EXPECT_FATAL_REPORT(HF::StartHydrodynamicFileInput(o), "ReadMemoryBlock - ModuleHydrodynamicFile - ERR01");
            // The header's fields plus three blocks: the store was filled from what the file
            // holds, not from the interval.
            EXPECT_EQ(o.StoredBlocks.size(), 4u);
        } else {
            EXPECT_STOP(HF::StartHydrodynamicFileInput(o), "ReadsBlock - ModuleHydrodynamicFile - ERR01");
        }
        platform::CloseUnit(o.InputUnit);
    }
    const float month13 = 13.0f;
    // The first record takes 4 + 4 + 4 = 12 bytes, then come the next record's length and the
    // year, which puts the month at byte 20. The buffer still carries the tiny interval, so the
    // stop on the date has to come first.
    std::memcpy(bytes.data() + 12 + 4 + 4, &month13, 4);  // the begin time's month
    WriteFile("month.hyd", bytes);
    HF::HydrodynamicFileObject o = Reader("month.hyd", 2, true);
    EXPECT_STOP(HF::StartHydrodynamicFileInput(o), "Subroutine Calendario; Module moduleTime. ERR01.");
}

// ---------------------------------------------------------------------------
// Replay.

struct ReplayCase {
    int Type;
    // Seconds between blocks, and also the run's time step and the spacing of the advances.
    float FileDT;
    // An M2 file needs enough blocks for the longest pass through a cycle, 13 at 3600 s and 50 at
    // 900 s; a BeginEnd file needs one for each advance.
    int FileBlocks;
    int StartBlocks;  // the run starts this many blocks after the file's begin
    int Advances;
    std::vector<int> Expected;  // blocks handed over, where given
};

class Replay : public HydrodynamicFileTest {
protected:
    // Plays the case back and returns, per instant, everything handed over
    // (first the initial fields, then each advance).
    std::vector<std::vector<double>> Play(const ReplayCase& c, bool memory, std::vector<int>* blocks = nullptr) {
        const float span = c.FileDT * static_cast<float>(c.StartBlocks + c.Advances);
        // Replaces the clock WriteFileOf left behind, which began at the file's begin. Reader
        // copies the handle, so this has to happen first.
        Run(MT::TimePlusSeconds(Begin, c.FileDT * static_cast<float>(c.StartBlocks)),
            MT::TimePlusSeconds(Begin, span), c.FileDT);
        HF::HydrodynamicFileObject o = Reader("r.hyd", 2, true, c.Type, memory);
        o.CurrentTime = Clock->BeginTime;
        HF::StartHydrodynamicFileInput(o);
        std::vector<std::vector<double>> seen;
        // Puts the initial fields where the current ones normally are, so that Everything can list
        // both in the same order.
        HF::HydrodynamicFileObject start = o;
        start.WaterLevel = o.InitialWaterLevel;
        start.WaterFluxX = o.InitialWaterFluxX;
        start.WaterFluxY = o.InitialWaterFluxY;
        start.DischargeFlow = o.InitialDischargeFlow;
        start.ComputeFacesU = o.InitialComputeFacesU;
        start.ComputeFacesV = o.InitialComputeFacesV;
        seen.push_back(Everything(start));
        for (int n = 1; n <= c.Advances; ++n) {
            // Each instant is counted from the run's begin instead of being added up. The largest
            // offset used, 1988 * 900 = 1,789,200 s, is a whole number below 2^24 and so exact in
            // a float.
            const MT::DateTime t = MT::TimePlusSeconds(Clock->BeginTime, c.FileDT * static_cast<float>(n));
            int stat = -1;
            HF::ModifyHydrodynamicFileInput(&o, &t, &stat);
            EXPECT_EQ(stat, 0);
            seen.push_back(Everything(o));
            if (blocks) blocks->push_back(BlockOf(o.WaterLevel(1, 1)));
            // Faces the file does not hold arrive as 0; boundary faces as written.
            EXPECT_EQ(o.WaterFluxX(1, 2, 1), 0.0);
            EXPECT_EQ(o.ComputeFacesV(1, 2, 1), 0);
            // The level tells which block arrived; the fluxes on the outer east and north faces
            // must then come from that same block, which catches a mix of two.
            const int b = BlockOf(o.WaterLevel(1, 1));
            EXPECT_EQ(o.WaterFluxX(2, 4, 1), FluxOf(2, b, 2, 4, 1));
            EXPECT_EQ(o.WaterFluxY(3, 3, 1), FluxOf(3, b, 3, 3, 1));
        }
        if (!memory) platform::CloseUnit(o.InputUnit);
        return seen;
    }
};
using ModuleHydrodynamicFileReplayTable = Replay;

TEST_F(ModuleHydrodynamicFileReplayTable, FileAndMemoryHandOverTheSameBlocks) {
    std::vector<int> twoCycles;
    for (int b = 1; b <= 12; ++b) twoCycles.push_back(b);
    // A cycle is 44730 / 3600 = 12.425 blocks long. Advance 13 lies 0.575 into the second cycle
    // and rounds to block 1, but advance 25 lies only 0.15 into the third, rounds to 0 and still
    // takes block 13. Advance 26, at 1.15, starts again with block 1.
    for (int b = 1; b <= 13; ++b) twoCycles.push_back(b);
    twoCycles.insert(twoCycles.end(), {1, 2});
    const ReplayCase cases[] = {
        {HF::M2_Tide_type, 3600.0f, 13, 0, 27, twoCycles},
        {HF::M2_Tide_type, 3600.0f, 13, 5, 30, {}},
        {HF::M2_Tide_type, 900.0f, 50, 0, 110, {}},
        {HF::M2_Tide_type, 900.0f, 50, 7, 110, {}},
        {HF::BeginEnd_type, 3600.0f, 24, 0, 24, {}},
        {HF::BeginEnd_type, 900.0f, 30, 0, 30, {}},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " FileDT " << c.FileDT << " start " << c.StartBlocks);
        WriteFileOf("r.hyd", 2, true, c.FileDT, c.FileBlocks);
        std::vector<int> fromFile, fromMemory;
        const auto file = Play(c, false, &fromFile);
        const auto memory = Play(c, true, &fromMemory);
        EXPECT_EQ(fromFile, fromMemory);
        ASSERT_EQ(file.size(), memory.size());
        for (std::size_t n = 0; n < file.size(); ++n) EXPECT_TRUE(file[n] == memory[n]) << "instant " << n;
        if (!c.Expected.empty()) {
            EXPECT_EQ(fromFile, c.Expected);
        }
        // BeginEnd files do not wrap and these cases start with the file, so advance n must hand
        // over block n.
        if (c.Type == HF::BeginEnd_type) {
            for (int n = 1; n <= c.Advances; ++n) EXPECT_EQ(fromFile[static_cast<std::size_t>(n - 1)], n);
        }
        // Both late starts, 5 and 7 blocks in, fall within the first cycle, so the block after the
        // start's is simply the next number.
        if (c.StartBlocks > 0 && c.Type == HF::M2_Tide_type) {
            EXPECT_EQ(fromFile[0], c.StartBlocks + 1);
        }
    }
}

TEST_F(ModuleHydrodynamicFileReplayTable, FortyM2CyclesAt900sWrapOncePerCycle) {
    WriteFileOf("r.hyd", 2, true, 900.0f, 50);
    // 1,566,000 s after the begin lies half a block past a cycle's start: block 1.
    for (int startBlocks : {0, 1740}) {
        SCOPED_TRACE(startBlocks);
        // 1988 * 900 s = 1,789,200 s, exactly 40 cycles of 44730 s. The late start at 1740 blocks
        // is 35 cycles (1,565,550 s) plus 450 s.
        const ReplayCase c{HF::M2_Tide_type, 900.0f, 50, startBlocks, 1988, {}};
        std::vector<int> fromFile, fromMemory;
        const auto file = Play(c, false, &fromFile);
        const auto memory = Play(c, true, &fromMemory);
        EXPECT_TRUE(file == memory);
        EXPECT_EQ(fromFile, fromMemory);
        // Block 1 appears once in each cycle. The late run has it among its initial fields, which
        // are not counted here, and meets its fortieth at the last advance.
        EXPECT_EQ(std::count(fromFile.begin(), fromFile.end(), 1), 40);
        EXPECT_EQ(*std::max_element(fromFile.begin(), fromFile.end()), 50);
        if (startBlocks > 0) {
            // The level array is 4 rows (0..3) by 5 columns with the row running fastest, so (1,
            // 1) is element 1 + 1 * 4 = 5.
            EXPECT_EQ(BlockOf(static_cast<float>(file[0][1 + 1 * 4])), 1);  // initial level (1, 1)
            EXPECT_EQ(fromFile[0], 2);
        }
    }
}

TEST_F(ModuleHydrodynamicFileReplayTable, BeginEndKeepsItsBlockAndTheStoreEndsWithTheFile) {
    WriteFileOf("r.hyd", 2, true, 3600.0f, 24);
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        // The run ends between blocks 23 and 24, yet the store must hold the header's fields and
        // all 24 blocks, 25 in all.
        Run(Begin, MT::TimePlusSeconds(Begin, 23.5f * 3600.0f), 3600.0f);
        HF::HydrodynamicFileObject o = Reader("r.hyd", 2, true, HF::BeginEnd_type, memory);
        HF::StartHydrodynamicFileInput(o);
        if (memory) {
            EXPECT_EQ(o.StoredBlocks.size(), 25u);
        }
        auto advance = [&](float hours) {
            const MT::DateTime t = MT::TimePlusSeconds(Begin, hours * 3600.0f);
            HF::ModifyHydrodynamicFileInput(&o, &t);
            return BlockOf(o.WaterLevel(1, 1));
        };
        EXPECT_EQ(o.WaterLevel(1, 1), NullReal);  // nothing read yet
        EXPECT_EQ(advance(0.5f), -1);      // before NextBlockTime: kept
        EXPECT_EQ(advance(1.0f), 1);
        EXPECT_EQ(advance(1.5f), 1);
        for (int n = 2; n <= 24; ++n) EXPECT_EQ(advance(static_cast<float>(n)), n);
        // 25 hours after the begin, one block more than the file or the store holds.
        const MT::DateTime past = Date(2003, 1, 2, 1);
        if (memory) {
            EXPECT_FATAL_REPORT(HF::ModifyHydrodynamicFileInput(&o, &past),
                                "ReadMemoryBlock - ModuleHydrodynamicFile - ERR01");
        } else {
            EXPECT_STOP(HF::ModifyHydrodynamicFileInput(&o, &past), "ReadsBlock - ModuleHydrodynamicFile - ERR01");
        }
        // The stop left the instance unlocked.
        EXPECT_FALSE(o.Header.WriteLock);
        if (!memory) platform::CloseUnit(o.InputUnit);
    }
}

TEST_F(ModuleHydrodynamicFileReplayTable, OtherTypesChangeNothingAndTheClockGivesTheTime) {
    WriteFileOf("r.hyd", 2, true, 3600.0f, 3);
    HF::HydrodynamicFileObject o = Reader("r.hyd", 2, true, HF::BeginEnd_type);
    HF::StartHydrodynamicFileInput(o);
    // Changed after the start so that the record is otherwise ready to play. The time below is
    // past the next block's, so a BeginEnd record would have read one.
    o.IN_FILE_TYPE = 3;
    const std::vector<double> before = Everything(o);
    const MT::DateTime t = Date(2003, 1, 1, 2);
    int stat = -1;
    HF::ModifyHydrodynamicFileInput(&o, &t, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(Everything(o) == before);
    // The current time is set back to the null date when the call ends and does not keep the time
    // passed in.
    EXPECT_EQ(o.CurrentTime, Date(-9999999, -9999999, -9999999, -9999999, -9999999, -9999999));

    // Without a time the clock's is taken; no clock stops.
    o.IN_FILE_TYPE = HF::BeginEnd_type;
    // The clock has not moved from Begin, so setting the next block's time back to Begin makes a
    // block due at once. Getting block 1 also shows that the call with type 3 used up nothing in
    // the file.
    o.NextBlockTime = Begin;
    HF::ModifyHydrodynamicFileInput(&o);
    EXPECT_EQ(BlockOf(o.WaterLevel(1, 1)), 1);
    EXPECT_EQ(o.NextBlockTime, Date(2003, 1, 1, 1));
    o.ObjTime = nullptr;
    EXPECT_STOP(HF::ModifyHydrodynamicFileInput(&o),
                "Subroutine ModifyHydrodynamicFileInput; Module ModuleHydrodynamicFile. ERR01");
    platform::CloseUnit(o.InputUnit);
}

TEST_F(ModuleHydrodynamicFileReplayTable, M2AdvanceAtTheFileBeginStops) {
    WriteFileOf("r.hyd", 2, true, 3600.0f, 13);
    HF::HydrodynamicFileObject o = Reader("r.hyd", 2, true, HF::M2_Tide_type);
    HF::StartHydrodynamicFileInput(o);
    // At the file's begin no time has passed, and M2_Iteration stops on equal times. The block
    // read afterwards is still the first, so the stop comes before any reading.
    EXPECT_STOP(HF::ModifyHydrodynamicFileInput(&o, &Begin),
                "error in - function M2_Iteration - M2_Hydrodynamic");
    // Before the begin no wrap is looked for: the next block is read.
    const MT::DateTime before = Date(2002, 12, 31, 12);
    HF::ModifyHydrodynamicFileInput(&o, &before);
    EXPECT_EQ(BlockOf(o.WaterLevel(1, 1)), 1);
    platform::CloseUnit(o.InputUnit);
}

}  // namespace

// Construction, recording and kill of the hydrodynamic file on a small model.
#include "HydrodynamicFileFixture.h"

#include "foundation/BinaryRecords.h"

#include <filesystem>

// Starts hydrodynamic-file instances on small regular grids, offers them model steps and kills
// them, checking user counts, output times, grid bounds and stops. Each test lays down its option
// text before the start, because the start reads it. A started instance holds one use of the model
// objects counted by Users, and both the last kill and a refused start must bring those counts
// back. Recording is driven by NextOutputTime, and the blocks in out.hdf are counted after the
// kill has closed the file.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace HI = ModuleHydroIntegration;

// The blocks of a written file: the stamps of the records after each begin mark.
int BlockCount(const std::string& path) {
    int n = 0;
    // A begin mark is a record of exactly four bytes with the value BlockBeginMark. The size is
    // tested first, so ValueOf<int> is applied only to records of the right length.
    for (const std::string& r : RecordsOf(ReadFile(path)))
        if (r.size() == 4 && ValueOf<int>(r) == HF::BlockBeginMark) ++n;
    return n;
}

// The extra rows come last, after the name and the interval, and each must bring its own line end.
// A dt of 3600 is written as 3600.000000.
std::string OutputOptions(const std::string& extra = "", float dt = 3600.0f) {
    return "OUT_FIELD : out.hdf\nDT_HYDROFILE : " + std::to_string(dt) + "\n" + extra;
}

class ModuleHydrodynamicFileConstruction : public HydrodynamicFileModelTest {
protected:
    void SetUp() override {
        HydrodynamicFileModelTest::SetUp();
        // One depth for each of the 3 x 4 cells, so the length of the vector has to follow the two
        // counts.
        BathymetryFile b = BathymetryFile::Regular(3, 4, std::vector<float>(12, 10.0f));
        b.Depths[5] = -99.0f;
        Build(b);
    }
};

TEST_F(ModuleHydrodynamicFileConstruction, OutputModeHoldsTheModelAndTheLastKillGivesItBack) {
    // Taken before the start as the reference for both the rise by one and the full return after
    // the last kill.
    const std::vector<int> before = Users();
    Options(OutputOptions());
    ModelFields f(Size);
    f.Fill(0);
    const ModelFields copy = f;
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Header.Users, 1);
    EXPECT_FALSE(h->Header.WriteLock);
    EXPECT_TRUE(h->OUTPUT);
    EXPECT_FALSE(h->INPUT);
    EXPECT_EQ(h->Size, Size);
    EXPECT_EQ(h->WindowWorkSize, WorkSize);
    // The option reader is gone once the start has returned. Without TIME_INTEGRATION there is no
    // integration instance, and output mode leaves InitialWaterLevel unallocated.
    EXPECT_EQ(h->ObjEnterData, nullptr);
    EXPECT_EQ(h->ObjHydroIntegration, nullptr);
    EXPECT_FALSE(h->InitialWaterLevel.Allocated());
    // The first output is due one whole interval after Begin, not at Begin itself.
    EXPECT_TRUE(MT::TimeEqual(h->NextOutputTime, MT::TimePlusSeconds(Begin, 3600.0f)));
    for (std::size_t n = 0; n < before.size(); ++n) EXPECT_EQ(Users()[n], before[n] + 1) << n;
    EXPECT_EQ(f.FluxX(2, 2, 1), copy.FluxX(2, 2, 1));
    // The view must still point at the caller's own face array after the start.
    EXPECT_EQ(f.ViewU.Data(), f.FacesU.Data());
    EXPECT_TRUE(std::filesystem::exists("out.hdf"));

    // A second holder only counts.
    HF::HydrodynamicFileHandle second = h;
    int stat = -1;
    // The mode 7 has no effect, since the handle already refers to an instance: the call succeeds
    // and raises Users from 1 to 2. On a null handle an unknown mode stops, as the refusal test
    // shows with 3.
    HF::StartHydrodynamicFile(second, second, Bathymetry, Grid, Geometry, Map, HMap, Clock, 7, f.Level, f.FluxX,
                              f.FluxY, f.Discharge, f.ViewU, f.ViewV, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, h);
    EXPECT_EQ(h->Header.Users, 2);
    // With two users this kill only lowers the count to 1 and clears the handle it was given; h
    // still reaches the instance.
    HF::Kill_HydrodynamicFile(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(h->Header.Users, 1);

    // Saved now because h is null after the kill, while the check that the unit was closed still
    // needs its number.
    const int unit = h->OutputUnit;
    HF::Kill_HydrodynamicFile(h, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(platform::IsUnitConnected(unit));
    EXPECT_EQ(Users(), before);
    // A null handle is answered with status 1 and not with a stop.
    HF::Kill_HydrodynamicFile(h, &stat);
    EXPECT_EQ(stat, 1);
}

TEST_F(ModuleHydrodynamicFileConstruction, TimeIntegrationInstanceGoesWithTheKill) {
    Options(OutputOptions("TIME_INTEGRATION : 1\n"));
    ModelFields f(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    ASSERT_NE(h->ObjHydroIntegration, nullptr);
    const HI::IntegrationPeriod& p = h->ObjHydroIntegration->Periods.front();
    EXPECT_EQ(p.IntegrationDT, 3600.0f);
    EXPECT_EQ(p.WorkSize, WorkSize);
    // The integration period opens 600 s after Begin, not at Begin.
    EXPECT_TRUE(MT::TimeEqual(p.StartTime, MT::TimePlusSeconds(Begin, 600.0f)));
    const std::vector<int> held = Users();
    HF::Kill_HydrodynamicFile(h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Users()[0], held[0] - 1);
}

TEST_F(ModuleHydrodynamicFileConstruction, RefusalsStopAndGiveBackWhatWasTaken) {
    const std::vector<int> before = Users();
    ModelFields f(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    Options(OutputOptions());
    // A null handle makes this a first start, so the mode is checked: 3 stops with ERR05, the
    // handle stays null and no use of the model objects is kept.
    EXPECT_STOP(HF::StartHydrodynamicFile(h, h, Bathymetry, Grid, Geometry, Map, HMap, Clock, 3, f.Level, f.FluxX,
                                          f.FluxY, f.Discharge, f.ViewU, f.ViewV),
                "StartHydrodynamicFile - ModuleHydrodynamicFile - ERR05.");
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Users(), before);

    // Leaves nomfich.dat with nothing but an IN_BATIM row, so a start in a valid mode now stops
    // with ERR03.
    WriteFile("nomfich.dat", "IN_BATIM : b.dat\n");
    EXPECT_STOP(HF::StartHydrodynamicFile(h, h, Bathymetry, Grid, Geometry, Map, HMap, Clock, HF::OutputMode, f.Level,
                                          f.FluxX, f.FluxY, f.Discharge, f.ViewU, f.ViewV),
                "StartHydrodynamicFile - ModuleHydrodynamicFile - ERR03.");
    EXPECT_EQ(Users(), before);
}

TEST_F(ModuleHydrodynamicFileConstruction, KillWhileAViewIsLentStopsInWriteLock) {
    Options(OutputOptions());
    ModelFields f(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    Array2DView<const float> view;
    int stat = -1;
    // Lending the view puts a read lock on the instance. The kill needs the write lock and
    // therefore stops until the view is handed back.
    HF::GetHydroFileWaterLevel(h, view, &stat);
    ASSERT_EQ(stat, 0);
    CaptureOutput capture;
    EXPECT_STOP(HF::Kill_HydrodynamicFile(h), "Subroutine Write_Lock; module ModuleHydrodynamicFile. ERR01.");
    EXPECT_NE(capture.Out().find("FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK."), std::string::npos);
    HF::UngetHydroFile2Dreal4(h, view, &stat);
    // The release step below zero users; with none left the kill answers 12.
    HF::HydrodynamicFileHandle other = h;
    h->Header.Users = 0;
    // The next check compares the whole captured text, so what the first stop printed has to be
    // dropped.
    capture.Clear();
    // The release goes through a second handle, so that h still reaches the instance whatever the
    // call does to its argument.
    EXPECT_STOP(HF::DeassociateObjHydrodynamicFile(other),
                "Subroutine DeassociateObjHydrodynamicFile; module ModuleHydrodynamicFile. ERR02.");
    EXPECT_EQ(capture.Out(), "\n FATAL_ error. Negative number of users.\n");
    // Set again because the refused release may have changed the count; the kill has to meet
    // exactly zero users to answer 12.
    h->Header.Users = 0;
    HF::Kill_HydrodynamicFile(h, &stat);
    EXPECT_EQ(stat, 12);
    // One user again, so that the last kill is an ordinary one and really frees the instance.
    h->Header.Users = 1;
    HF::Kill_HydrodynamicFile(h, &stat);
    EXPECT_EQ(stat, 0);
}

// ---------------------------------------------------------------------------
// Recording.

class ModuleHydrodynamicFileOutput : public HydrodynamicFileModelTest {};

TEST_F(ModuleHydrodynamicFileOutput, BlocksAtTheOutputInstants) {
    Build(BathymetryFile::Regular(3, 4, std::vector<float>(12, 10.0f)), 1, 600.0f, 86400.0f);
    struct Case {
        float DTHydrofile;
        std::vector<float> Steps;
        int Blocks;
        float NextAfter;  // seconds after Begin
    };
    // A step writes at most one block, when its time has reached NextOutputTime, which then moves
    // on by one interval. In the last case the output is due at 3600: step 11400 writes and sets
    // 7200, 12000 writes and sets 10800, 12600 writes and sets 14400, giving three blocks. The
    // third case ends after the first of these, with one block and 7200.
    const Case cases[] = {
        {600.0f, {600, 1200, 1800}, 3, 2400},
        {3600.0f, {600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400, 6000, 6600, 7200}, 2, 10800},
        // A late step writes one block; the following steps catch up one by one.
        {3600.0f, {600, 11400}, 1, 7200},
        {3600.0f, {600, 11400, 12000, 12600}, 3, 14400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Steps.size());
        Options(OutputOptions("", c.DTHydrofile));
        ModelFields f(Size);
        HF::HydrodynamicFileHandle h = nullptr;
        Start(h, HF::OutputMode, f);
        for (float t : c.Steps) EXPECT_EQ(Record(h, f, t), 0);
        EXPECT_TRUE(MT::TimeEqual(h->NextOutputTime, MT::TimePlusSeconds(Begin, c.NextAfter)));
        // The kill comes before the count because it closes the file; out.hdf is then removed so
        // that the next case cannot count old blocks.
        HF::Kill_HydrodynamicFile(h);
        EXPECT_EQ(BlockCount("out.hdf"), c.Blocks);
        std::filesystem::remove("out.hdf");
    }
}

TEST_F(ModuleHydrodynamicFileOutput, ANotIdleInstanceRecordsNothing) {
    Build(BathymetryFile::Regular(3, 4, std::vector<float>(12, 10.0f)));
    Options(OutputOptions("", 600.0f));
    ModelFields f(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    // The lock makes the instance not idle. The step at 600 would be due, yet Record answers 7,
    // writes no block and leaves NextOutputTime where it was.
    HF::Read_Lock(h);
    EXPECT_EQ(Record(h, f, 600.0f), 7);
    EXPECT_TRUE(MT::TimeEqual(h->NextOutputTime, MT::TimePlusSeconds(Begin, 600.0f)));
    // Needed before the kill, which would otherwise stop in Write_Lock.
    HF::Read_Unlock(h);
    HF::HydrodynamicFileHandle none = nullptr;
    EXPECT_EQ(Record(none, f, 600.0f), 1);
    HF::Kill_HydrodynamicFile(h);
    EXPECT_EQ(BlockCount("out.hdf"), 0);
}

TEST_F(ModuleHydrodynamicFileOutput, WindowAndIntegratedGridBounds) {
    Build(BathymetryFile::Regular(22, 16, std::vector<float>(22 * 16, 10.0f)));
    struct Case {
        std::string Extra;
        Size3D WindowSize, WindowWorkSize, IntegratedSize, IntegratedWorkSize;
    };
    // The filler bounds of the default record, expected wherever space integration is off.
    const Size3D none = HF::DefaultHydrodynamicFile().IntegratedSize;
    // Rows 10..20 are eleven cells; in groups of two that makes five whole ones with the last cell
    // left over, so the integrated grid runs 1..5 with 0..6 around it. Columns 5..15 give the
    // same. The last pair of bounds, which the WINDOW row does not supply, is filled in by the
    // start.
    const Case cases[] = {
        {"WINDOW : 10 20 5 15\nNEW_BATIM : w.dat\n", {9, 21, 4, 16, 0, 2}, {10, 20, 5, 15, 1, 1}, none, none},
        {"WINDOW : 10 20 5 15\nSPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\nNEW_BATIM : w.dat\n",
         {9, 21, 4, 16, 0, 2}, {10, 20, 5, 15, 1, 1}, {0, 6, 0, 6, 0, 2}, {1, 5, 1, 5, 1, 1}},
        {"", Size, WorkSize, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Extra);
        Options(OutputOptions(c.Extra));
        ModelFields f(Size);
        HF::HydrodynamicFileHandle h = nullptr;
        Start(h, HF::OutputMode, f);
        EXPECT_EQ(h->WindowSize, c.WindowSize);
        EXPECT_EQ(h->WindowWorkSize, c.WindowWorkSize);
        EXPECT_EQ(h->IntegratedSize, c.IntegratedSize);
        EXPECT_EQ(h->IntegratedWorkSize, c.IntegratedWorkSize);
        // The new bathymetry is written only for a window or an integrated grid. The case with
        // empty options has neither, so w.dat must not appear.
        EXPECT_EQ(std::filesystem::exists("w.dat"), !c.Extra.empty());
        HF::Kill_HydrodynamicFile(h);
        std::filesystem::remove("w.dat");
    }
}

TEST_F(ModuleHydrodynamicFileOutput, RefusedOptionsWriteNothing) {
    Build(BathymetryFile::Regular(6, 5, std::vector<float>(30, 10.0f)), 2);
    struct Case {
        std::string Extra;
        float DTHydrofile;
        std::string Reported;
    };
    const std::string setUp = "HydrodynamicFileOptionsOutput - ModuleHydrodynamicFile -";
    // The grid has 6 rows and 5 columns. ERR07 covers windows that begin at 0, reach row 7 or have
    // their bounds reversed in either direction. ERR08 covers cell counts that are fractional,
    // zero or, like 6, larger than the number of columns. Intervals of 1000 and 300 fail because
    // neither is a whole multiple of the model step.
    const Case cases[] = {
        {"WINDOW : 0 3 1 2\n", 3600, setUp + "ERR07"},
        {"WINDOW : 1 7 1 2\n", 3600, setUp + "ERR07"},
        {"WINDOW : 3 2 1 2\n", 3600, setUp + "ERR07"},
        {"WINDOW : 1 3 2 1\n", 3600, setUp + "ERR07"},
        {"SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 1.5\n", 3600, setUp + "ERR08"},
        {"SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 0\n", 3600, setUp + "ERR08"},
        {"SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 6\n", 3600, setUp + "ERR08"},
        {"SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\n", 3600, setUp + "ERR09"},
        {"WINDOW : 1 3 1 2\n", 1000, "mod(DT_HYDROFILE, DT) /= 0."},
        {"WINDOW : 1 3 1 2\n", 300, "mod(DT_HYDROFILE, DT) /= 0."},
        // The bathymetry and the block file under one name: the block file
        // would overwrite the bathymetry just written.
        {"WINDOW : 1 3 1 2\nNEW_BATIM : ./out.hdf\n", 3600, setUp + "ERR10"},
    };
    const std::vector<int> before = Users();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Extra + std::to_string(c.DTHydrofile));
        // The shared NEW_BATIM row comes after the extra ones. The last case brings its own, and
        // its ERR10 shows that the earlier row counts and that ./out.hdf is recognised as the same
        // file as out.hdf.
        Options(OutputOptions(c.Extra + "NEW_BATIM : new.dat\n", c.DTHydrofile));
        ModelFields f(Size);
        HF::HydrodynamicFileHandle h = nullptr;
        EXPECT_FATAL_REPORT(HF::StartHydrodynamicFile(h, h, Bathymetry, Grid, Geometry, Map, HMap, Clock,
                                                      HF::OutputMode, f.Level, f.FluxX, f.FluxY, f.Discharge, f.ViewU,
                                                      f.ViewV),
                            c.Reported);
        // A refusal has to come before the first write: neither file may exist, and the uses taken
        // by the start are given back.
        EXPECT_FALSE(std::filesystem::exists("out.hdf"));
        EXPECT_FALSE(std::filesystem::exists("new.dat"));
        EXPECT_EQ(Users(), before);
    }
}

}  // namespace

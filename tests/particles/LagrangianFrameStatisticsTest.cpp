// Statistics of a particle property and the kill of a run that has them, its
// monitoring boxes and both result files: the statistics are killed while
// the files are open, the files closed before the final particle file and
// the monitoring series, each failing step stopping with its text.
#include "particles/Lagrangian.h"
#include "particles/LagrangianFrame.h"
#include "particles/ParticleInternal.h"
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "ParticleWorld.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/Statistic.h"
#include "support/AllocationCount.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace tidra::test {

namespace LG = ModuleLagrangian;

inline namespace TIDRA_FILE_ID {

// What the statistics seam does after each call: the test's own step.
std::function<int(std::string_view, int)>& OnStatistic() {
    static std::function<int(std::string_view, int)> f;
    return f;
}
int Seam(std::string_view operation, int stat) { return OnStatistic() ? OnStatistic()(operation, stat) : stat; }

class ModuleLagrangianStatistics : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        LG::detail::StatisticSeam() = &Seam;
    }
    void TearDown() override {
        LG::detail::StatisticSeam() = nullptr;
        OnStatistic() = nullptr;
        if (L) LG::KillLagrangian(L);
        W.Release();
        ModuleBoxDif::fake::Reset();
        TempDirTest::TearDown();
    }
    // Salinity (no statistics) and temperature (statistics) at the start in
    // cell (2, 3, 2), monitoring box 1 around it, an instant every step.
    void Start() {
        WriteFile("stat.dat", "GLOBAL_STATISTIC : 1\n");
        W.Build(5,
                "DT_PARTIC : 60\nOUTPUT_TIME : 0 60\nMONITOR_BOX : monitor.dat\n<BeginOrigin>\nORIGIN_NAME : outfall\n"
                "EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 10\n"
                "POSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\nMOVEMENT : NotRandom\nADVECTION : 0\n"
                "<<BeginProperty>>\nNAME : salinity\nUNITS : psu\nCONCENTRATION : 35\nAMBIENT_CONC : 1\n"
                "<<EndProperty>>\n<<BeginProperty>>\nNAME : temperature\nUNITS : C\nCONCENTRATION : 20\n"
                "AMBIENT_CONC : 2\nSTATISTICS : 1\nSTATISTICS_FILE : stat.dat\n<<EndProperty>>\n<EndOrigin>\n",
                "PARTIC_DATA : particles.dat\nROOT : res\\run\nROOT_SRT : res\\srt_\n");
        W.Map->OpenPoints3D = W.Map->WaterPoints3D;
        ModuleBoxDif::fake::Script& boxes = ModuleBoxDif::fake::Scripted();
        boxes.Boxes3D.Allocate(BoundsOf(W.Geometry->Size), 0);
        boxes.Boxes3D(2, 3, 2) = 1;
        boxes.NumberOfBoxes2D = 1;
        LG::LagrangianHandle none = nullptr;
        int stat = -1;
        W.Construct(none, L, &stat);
        ASSERT_EQ(stat, 0);
        ASSERT_TRUE(L->State.Statistics);
        Statistic = L->FirstOrigin->FirstProperty->Next->StatisticID;
        ASSERT_GT(Statistic, 0);
        Hdf4 = TrimRight(L->Files.TransientHDF);
        std::replace(Hdf4.begin(), Hdf4.end(), '\\', '/');
        Final = Trim(L->Files.Final);
        std::replace(Final.begin(), Final.end(), '\\', '/');
    }
    int Step() {
        ModuleTime::ActualizeCurrentTime(W.Clock, W.DT);
        int stat = -1;
        LG::ModifyLagrangian(L, &stat);
        return stat;
    }
    bool SeriesOpen() const { return !L->Monitor.MonitorTimeSerie.empty() && L->Monitor.MonitorTimeSerie[0]; }
    // After a kill that stopped: the failure mended, the rest of the kill run.
    void FinishKill() {
        OnStatistic() = nullptr;
        L->Header.WriteLock = false;
        L->State.Statistics = false;
        LG::KillLagrangian(L);
    }
    ParticleWorld W;
    LG::LagrangianHandle L = nullptr;
    int Statistic = 0;
    std::string Hdf4, Final;
};

// The statistic of the second property is fed the second slice of the grid
// concentration: the particles' 20 in their cell, the ambient 2 elsewhere
// (the first property would give 35 and 1). Once the work arrays have their
// size, a step allocates nothing.
TEST_F(ModuleLagrangianStatistics, TheStatisticOfAPropertyGetsItsSlice) {
    Start();
    ASSERT_EQ(Step(), 0);
    const ModuleStatistic::StatisticObject& s = ModuleStatistic::LocateObjStatistic(Statistic);
    EXPECT_EQ(s.Global.Maximum(2, 3, 2), 20.0f);
    EXPECT_EQ(s.Global.Maximum(1, 1, 1), 2.0f);
    L->OutputON = false;       // the step alone, without an instant
    L->State.Monitor = false;  // the box fake logs its calls
    AllocationCount count;
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(count.Stop(), 0);
    L->State.Monitor = true;
}

TEST_F(ModuleLagrangianStatistics, FailingStatisticsStop) {
    Start();
    OnStatistic() = [](std::string_view operation, int stat) { return operation == "ModifyStatistic" ? 1 : stat; };
    EXPECT_STOP(Step(), "ModifyParticStatistic - ModuleLagrangian - ERR02");
    OnStatistic() = nullptr;
    L->Header.WriteLock = false;
    LG::ReadUnLockExternalVar(*L);
    // A statistic whose construction fails: the particle module's own text.
    LG::LagrangianObject& Me = *L;
    OnStatistic() = [](std::string_view operation, int stat) { return operation == "ConstructStatistic" ? 1 : stat; };
    const int kept = Statistic;
    EXPECT_STOP(LG::ConstructParticStatistic(Me), "ConstructParticStatistic - ModuleLagrangian - ERR02");
    OnStatistic() = nullptr;
    // The one made before the stop is the run's to kill beside the first.
    int second = Me.FirstOrigin->FirstProperty->Next->StatisticID;
    ModuleStatistic::KillStatistic(second);
    Me.FirstOrigin->FirstProperty->Next->StatisticID = kept;
}

// In order: the statistics (both files open, the series too), the HDF4
// file, the HDF5 file, the final particle file, the monitoring series.
TEST_F(ModuleLagrangianStatistics, TheKillInOrder) {
    Start();
    ASSERT_EQ(Step(), 0);
    bool filesOpen = false, seriesOpen = false;
    OnStatistic() = [&](std::string_view operation, int stat) {
        if (operation != "KillStatistic") return stat;
        filesOpen = L->ObjHDF4 && L->ObjHDF5 != 0;
        seriesOpen = SeriesOpen();
        return stat;
    };
    const std::string hdf5 = Hdf4 + "5";
    int stat = -1;
    LG::KillLagrangian(L, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(filesOpen);
    EXPECT_TRUE(seriesOpen);
    EXPECT_STOP(ModuleStatistic::LocateObjStatistic(Statistic), "ModuleStatistic - LocateObjStatistic - ERR01");
    // Both files closed and readable; the statistic's fields in the HDF4 one.
    EXPECT_NE(CommandOutput("h5dump -n '" + hdf5 + "' 2>&1").find("/Time/Time_00001"), std::string::npos);
    const std::string dump = CommandOutput("hdp dumpvg '" + Hdf4 + "' 2>&1");
    EXPECT_NE(dump.find("name = temperature"), std::string::npos) << dump;
    EXPECT_NE(ReadFile("res/srt_MonitorBox_1.LMB").find("<EndTimeSerie>"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Final));
}

TEST_F(ModuleLagrangianStatistics, EachStepOfTheKillStopsWithItsText) {
    struct Case {
        const char* Name;
        std::function<void()> Break;  // before the kill
        std::string Text;
        std::function<void()> Check;  // at the stop
        std::function<void()> Mend;
    };
    int hdf5 = 0;
    const Case cases[] = {
        {"statistics",
         [&] {
             OnStatistic() = [](std::string_view operation, int stat) {
                 return operation == "KillStatistic" ? 1 : stat;
             };
         },
         "KillParticleStatistic - ModuleLagrangian - ERR01", [&] { EXPECT_NE(L->ObjHDF4, nullptr); }, [] {}},
        {"HDF4 file",
         [&] {
             // Once the statistic let go of the file, the file has no holder left.
             OnStatistic() = [&](std::string_view, int stat) {
                 L->ObjHDF4->Header.Users = 0;
                 return stat;
             };
         },
         "KillLagrangian - ModuleLagrangian - ERR01",
         [&] {
             EXPECT_STOP(ModuleStatistic::LocateObjStatistic(Statistic),
                         "ModuleStatistic - LocateObjStatistic - ERR01");
             EXPECT_NE(L->ObjHDF5, 0);
         },
         [&] { L->ObjHDF4->Header.Users = 1; }},
        // An identifier that names no HDF5 file.
        {"HDF5 file",
         [&] {
             hdf5 = L->ObjHDF5;
             L->ObjHDF5 = -hdf5;
         },
         "KillLagrangian - ModuleLagrangian - ERR01a",
         [&] {
             EXPECT_EQ(L->ObjHDF4, nullptr);
             EXPECT_NE(CommandOutput("hdp dumpvg '" + Hdf4 + "' 2>&1").find("name = outfall"), std::string::npos);
             EXPECT_FALSE(std::filesystem::exists(Final));
         },
         [&] { L->ObjHDF5 = hdf5; }},
        {"series", [&] { L->Monitor.MonitorTimeSerie[0]->Header.Users = 2; },
         "KillLagrangian - ModuleLagrangian - ERR02",
         [&] {
             EXPECT_EQ(L->ObjHDF5, 0);
             EXPECT_TRUE(std::filesystem::exists(Final));
         },
         [&] { L->Monitor.MonitorTimeSerie[0]->Header.Users = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start();
        std::filesystem::remove(Final);
        c.Break();
        CaptureOutput out;
        EXPECT_STOP(LG::KillLagrangian(L), c.Text);
        c.Check();
        c.Mend();
        FinishKill();
        W.Release();
        W = ParticleWorld{};
        ModuleBoxDif::fake::Reset();
    }
}

}  // namespace
}  // namespace tidra::test

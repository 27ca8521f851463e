// The set-up of the box fluxes and of the output instants of an instance.
#include "HydrodynamicFixture.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "fakes/ModuleTidePreview/TidePreviewFake.h"
#include "platform/FileUnits.h"

#include <gtest/gtest.h>

#include <array>

// Runs the set-ups of the box fluxes, the output instants and the statistics of an instance, and
// checks the fields they leave in the record, the calls that reach the recording fakes and the
// texts of the stops. Load gives the keywords and one set-up routine then works on the shared
// Hydro. The fakes keep their calls, fills and ordered failures until they are reset, so the
// fixture empties them before each test and the steps within a test build on what earlier steps
// left there.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
using Lines = std::vector<std::string>;

class ModuleHydrodynamicOutputSetUp : public HydrodynamicTest {
protected:
    // The base set-up comes first, since the current time is then put at the beginning of the run
    // that it prepared.
    void SetUp() override {
        HydrodynamicTest::SetUp();
        ModuleBoxDif::fake::Reset();
        ModuleTidePreview::fake::Reset();
        Hydro.CurrentTime = Hydro.BeginTime;
    }
    // A failed ASSERT leaves a test early, so the box instances still live are destroyed here and
    // none reaches the next test.
    void TearDown() override {
        for (ModuleBoxDif::BoxDifHandle b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
        HydrodynamicTest::TearDown();
    }
};

// The steps follow the order of the checks: no file name, file not found, file already open, no
// HDF name, then the start itself.
TEST_F(ModuleHydrodynamicOutputSetUp, BoxFluxes) {
    const std::string err = "Subroutine StartOutputBoxFluxes; Module ModuleHydrodynamic. ";
    Load("");
    StartOutputBoxFluxes(Hydro);
    EXPECT_FALSE(Hydro.BoxFluxes);
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());

    Load("BOXFLUXES : boxes.dat\n");
    {
        CaptureOutput output;
        EXPECT_STOP(StartOutputBoxFluxes(Hydro), "Subroutine StartOutputBoxFluxes; Module Hydrodynamic. ERR03");
        EXPECT_EQ(output.OutLines(), (Lines{"", " Error dont have the file box.", " BoxFileName = boxes.dat"}));
    }
    // An empty file is enough here, because the contents would be read by the faked module.
    WriteFile("boxes.dat", "");
    Load("BOXFLUXES : boxes.dat\n");
    EXPECT_STOP(StartOutputBoxFluxes(Hydro), err + "ERR07.");
    EXPECT_TRUE(Hydro.BoxFluxes);

    // The file is held open on another unit. The keywords are those that just gave ERR07, so ERR04
    // shows that this check comes before the one for the HDF name.
    ASSERT_TRUE(platform::OpenUnit(40, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    {
        CaptureOutput output;
        EXPECT_STOP(StartOutputBoxFluxes(Hydro), "Subroutine StartOutputBoxFluxes; Module Hydrodynamic. ERR04");
        EXPECT_EQ(output.OutLines(), (Lines{"", " BoxFluxesFileName = boxes.dat", " Already opened."}));
    }
    // Left connected, the unit would stop the next start with ERR04 again.
    platform::CloseUnit(40);

    Load("BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\nBOX_TIME_SERIE : 1\n");
    StartOutputBoxFluxes(Hydro);
    // The stops above came before the fake was reached, so this is its first call.
    ASSERT_EQ(ModuleBoxDif::fake::CallNames(), Lines{"StartBoxDif"});
    const ModuleBoxDif::fake::BoxDifCall& call = ModuleBoxDif::fake::Calls()[0];
    EXPECT_EQ(call.Hmin, 0.0f);
    EXPECT_EQ(call.BoxFileName, "boxes.dat");
    EXPECT_EQ(call.OutputFileName, "boxes.hdf");
    EXPECT_EQ(call.PropertyNames, Lines{"water"});
    EXPECT_EQ(Hydro.BoxDifID, call.Instance);
    ModuleBoxDif::KillBoxDif(Hydro.BoxDifID);

    // A failed start: its own text without the series, the empty one with them.
    ModuleBoxDif::fake::FailWith()["StartBoxDif"] = 3;
    EXPECT_STOP(StartOutputBoxFluxes(Hydro), "");
    // The ordered failure is still in force, so this start fails too, now without BOX_TIME_SERIE.
    Load("BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n");
    EXPECT_STOP(StartOutputBoxFluxes(Hydro), "Subroutine StartOutputBoxFluxes; module ModuleHydrodynamic. ERR05.");
    // The fake records failed calls as well; without the series the names are absent, not an empty
    // list.
    EXPECT_FALSE(ModuleBoxDif::fake::Calls().back().PropertyNames.has_value());
}

TEST_F(ModuleHydrodynamicOutputSetUp, OutputInstantsAndTides) {
    Load("");
    Construct_OutPutTime(Hydro);
    EXPECT_FALSE(Hydro.OutputOn);
    EXPECT_EQ(Hydro.NextOutput, 0);
    EXPECT_FALSE(Hydro.OutputTideAmplitude.Allocated());

    // A start and an interval in seconds: the interval repeats to the end of the run, giving
    // instants 0, 43200 and 86400.
    Load("OUTPUT_TIME : 0 43200\n");
    Construct_OutPutTime(Hydro);
    ASSERT_TRUE(Hydro.OutputOn);
    EXPECT_EQ(Hydro.NumberOfOutputs, 3);
    EXPECT_EQ(Hydro.NextOutput, 1);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Hydro.OutputTideAmplitude(n), 0.0f);
        EXPECT_EQ(Hydro.OutputTideTime(n), 0.0f);
    }
    EXPECT_TRUE(ModuleTidePreview::fake::Calls().empty());

    Fresh();
    // SetUp did this for the first record only, so it is repeated after Fresh.
    Hydro.CurrentTime = Hydro.BeginTime;
    Hydro.TIDE = true;
    Load("OUTPUT_TIME : 0 43200\n");
    // Distinct values for each instant show which one lands where: instant 2 gets level 102, range
    // 12 and 2000 seconds, and the amplitude checked below is the range, not the level.
    ModuleTidePreview::fake::Fill() = [](int k, const ModuleTime::DateTime&, float& level, float& range,
                                         float& since) {
        level = 100.0f + k;
        range = 10.0f + k;
        since = 1000.0f * k;
    };
    Construct_OutPutTime(Hydro);
    // One get is paired with two ungets, and both come before the kill.
    EXPECT_EQ(ModuleTidePreview::fake::CallNames(),
              (Lines{"ConstructTidePreview", "GetTidePreview", "UngetTidePreview", "UngetTidePreview",
                     "KillTidePreview"}));
    EXPECT_EQ(ModuleTidePreview::fake::Calls()[0].Instants.size(), 3u);
    EXPECT_EQ(Hydro.TidePreviewID, nullptr);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Hydro.OutputTideAmplitude(n), 10.0f + n);
        EXPECT_EQ(Hydro.OutputTideTime(n), 1000.0f * n);
    }

    // A preview that fails: the fatal report of its step.
    struct Case {
        const char* operation;
        const char* code;
    };
    for (const Case& c : {Case{"ConstructTidePreview", "ERR04"}, Case{"GetTidePreview", "ERR05"},
                          Case{"KillTidePreview", "ERR08"}}) {
        SCOPED_TRACE(c.operation);
        ModuleTidePreview::fake::Reset();
        ModuleTidePreview::fake::FailWith()[c.operation] = 3;
        // The previous call left these arrays allocated, and the set-up allocates them anew.
        Hydro.OutputTideAmplitude.Deallocate();
        Hydro.OutputTideTime.Deallocate();
        EXPECT_FATAL_REPORT(Construct_OutPutTime(Hydro),
                            std::string("Construct_OutPutTime - Hydrodynamic - ") + c.code);
        // With the failure withdrawn the kill can succeed, also in the case that failed on it. The
        // loop repeats until the handle is null and gives up when a kill is refused.
        ModuleTidePreview::fake::FailWith().clear();
        while (Hydro.TidePreviewID) {
            int stat = -1;
            ModuleTidePreview::KillTidePreview(Hydro.TidePreviewID, &stat);
            if (stat != SUCCESS_) break;
        }
    }
}

}  // namespace

inline namespace TIDRA_FILE_ID {

TEST_F(ModuleHydrodynamicOutputSetUp, StatisticsNeedTheirFile) {
    Load("");
    ConstructHydroStatistic(Hydro);
    EXPECT_FALSE(Hydro.STATISTICS);
    EXPECT_EQ(Hydro.StatisticIDs, (std::array<int, 3>{0, 0, 0}));
    // The switch alone, with no file named for the statistics, is fatal.
    Load("STATISTICS : 1\n");
    EXPECT_FATAL_REPORT(ConstructHydroStatistic(Hydro), "ConstructHydroStatistic - Hydrodynamic - ERR02");
    // Without the switch nothing is released.
    Hydro.STATISTICS = false;
    KillHydroStatistics(Hydro);
}

}  // namespace

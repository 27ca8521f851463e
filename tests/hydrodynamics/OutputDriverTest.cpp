// The output of a step: which steps write an HDF instant, which is final,
// the vertical velocity refreshed for them, the box output and the time series.
#include "HydrodynamicBasin.h"

#include "fakes/HydrodynamicStep/HydrodynamicStepFake.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "foundation/Runtime.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
namespace fs = std::filesystem;

class ModuleHydrodynamicOutputDriver : public HydrodynamicBasinTest {
protected:
    void SetUp() override {
        HydrodynamicBasinTest::SetUp();
        step_fake::Reset();
        ModuleBoxDif::fake::Reset();
    }
    void TearDown() override {
        if (model.Hydro) H().BoxFluxes = false;  // the box instance of a test is only a name
        HydrodynamicBasinTest::TearDown();
    }
    // A run of ten minutes in steps of 60 s with instants every 300 s.
    void BuildRun(const std::string& options = "", const std::string& names = "") {
        Build({.Options = "OUTPUT_TIME : 0 300\n" + options,
               .ExtraNames = names,
               .Begin = Date(2003, 6, 2),
               .End = Date(2003, 6, 2, 0, 10, 0)});
        LockViews();
        step_fake::Reset();
    }
    void StepAt(double seconds) {
        H().CurrentTime = basin.Begin + seconds;
        HydrodynamicOutPut(H());
    }
    int VerticalVelocityCalls() {
        return static_cast<int>(std::count(step_fake::Calls().begin(), step_fake::Calls().end(),
                                           "ComputeVerticalVelocity(TT)"));
    }
};

TEST_F(ModuleHydrodynamicOutputDriver, InstantsAreWrittenInOrderAndTheLastAtTheEndIsFinal) {
    BuildRun();
    HydrodynamicObject& h = H();
    ASSERT_EQ(h.NumberOfOutputs, 3);
    struct Expect {
        double seconds;
        int nextOutput;
        bool final;
        int refreshes;
    };
    // Steps of 60 s, then a step that jumps over the instant at 300 s: the
    // instants at 300 and 600 come one per step, late, the one at the end final.
    for (const Expect& e : {Expect{60, 2, false, 1}, Expect{120, 2, false, 1}, Expect{240, 2, false, 1},
                            Expect{420, 3, false, 2}, Expect{600, 4, true, 3}}) {
        StepAt(e.seconds);
        EXPECT_EQ(h.NextOutput, e.nextOutput) << e.seconds;
        EXPECT_EQ(h.FinalOutputDone, e.final) << e.seconds;
        EXPECT_EQ(VerticalVelocityCalls(), e.refreshes) << e.seconds;
    }
}

TEST_F(ModuleHydrodynamicOutputDriver, ListEndingBeforeTheEndIsNotFinal) {
    BuildRun();
    HydrodynamicObject& h = H();
    h.NumberOfOutputs = 2;  // 0 and 300 s
    StepAt(300);
    StepAt(540);
    EXPECT_EQ(h.NextOutput, 3);
    EXPECT_FALSE(h.FinalOutputDone);
    // Past the list nothing more is written and nothing refreshed.
    StepAt(600);
    EXPECT_EQ(h.NextOutput, 3);
    EXPECT_EQ(VerticalVelocityCalls(), 2);
}

TEST_F(ModuleHydrodynamicOutputDriver, BoxFluxesEveryStepAndBoxOutputAtInstants) {
    BuildRun();
    HydrodynamicObject& h = H();
    h.BoxFluxes = true;
    ComputeBoxesWaterFluxes(h);
    StepAt(60);
    ComputeBoxesWaterFluxes(h);
    StepAt(120);
    const std::vector<ModuleBoxDif::fake::BoxDifCall>& calls = ModuleBoxDif::fake::Calls();
    ASSERT_EQ(ModuleBoxDif::fake::CallNames(),
              (std::vector<std::string>{"BoxDif3D", "BoxDifOutPut", "BoxDif3D"}));
    EXPECT_EQ(calls[0].Name, "water");
    EXPECT_EQ(calls[0].FluxX, h.WaterFluxX.Data());
    EXPECT_EQ(calls[0].FluxY, h.WaterFluxY.Data());
    EXPECT_EQ(calls[0].FluxZ, h.WaterFluxZ.Data());
    EXPECT_EQ(calls[0].Field3D, h.ExternalGeometry.CellVolume.Data());
    EXPECT_EQ(calls[1].OutputNumber, 1);

    ModuleBoxDif::fake::FailWith()["BoxDif3D"] = 1;
    EXPECT_STOP(ComputeBoxesWaterFluxes(h), "Subroutine ComputeBoxesWaterFluxes; Module ModuleHydrodynamic. ERR01");
    ModuleBoxDif::fake::FailWith()["BoxDifOutPut"] = 19;
    EXPECT_STOP(StepAt(300), "Subroutine ComputeBoxesWaterFluxes; Module ModuleHydrodynamic. ERR02");
    h.OutputOn = false;  // the stopped run writes no final instant
}

TEST_F(ModuleHydrodynamicOutputDriver, TimeSeriesEveryStep) {
    fs::create_directories("res");
    WriteFile("hydrodynamic.dat", "");
    BuildRun("TIME_SERIE : 1\nDT_OUTPUT_TIME : 60\n<BeginTimeSerie>\nLOCALIZATION_I : 2\nLOCALIZATION_J : 3\n"
             "LOCALIZATION_K : 1\n<EndTimeSerie>\n",
             "ROOT_SRT : res/\n");
    HydrodynamicObject& h = H();
    ASSERT_NE(h.TimeSerieID, nullptr);
    h.VelocityU(2, 3, 1) = 1.5f;
    h.VelocityU(2, 4, 1) = 2.5f;
    h.VelocityV(3, 3, 1) = -0.5f;
    h.WaterLevel(2, 3) = 0.25f;
    StepAt(60);   // an instant
    StepAt(120);  // no instant: refreshed for the series
    EXPECT_EQ(VerticalVelocityCalls(), 2);
    // Without HDF output the series see the core's vertical velocity.
    h.OutputOn = false;
    StepAt(180);
    EXPECT_EQ(VerticalVelocityCalls(), 2);
    UnlockViews();
    KillHydrodynamic(model.Hydro);
    std::string text;
    for (const fs::directory_entry& e : fs::directory_iterator("res")) {
        std::ifstream in(e.path());
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const char* name : {"West_Velocity", "East_Velocity", "South_Velocity", "North_Velocity", "Bottom_Velocity",
                             "Top_Velocity", "Elevation", "Open_Point"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    // West, east, south and north faces of cell (2, 3, 1), as stored.
    EXPECT_NE(text.find("0.150000000000E+001  0.250000000000E+001  0.000000000000E+000 -0.500000000000E+000"),
              std::string::npos);
}

}  // namespace

// The output of a step: which steps write an HDF instant, which is final,
// the vertical velocity refreshed for them, the box output and the time series.
#include "HydrodynamicBasin.h"

#include "fakes/HydrodynamicStep/HydrodynamicStepFake.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutputTestReader.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

inline namespace TIDRA_FILE_ID {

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

// A run over output lists and step lengths, to its end: the driver's state
// after each step, then, in both result files, the instants it and the kill
// wrote, and the box outputs.
struct RunCase {
    std::string Name;
    std::string OutputTime;             // of a run from 0 to 600 s
    std::optional<int> Listed;          // the listed instants kept, when fewer
    std::vector<double> Steps;          // seconds
    std::vector<int> NextOutput;        // after each step
    std::vector<bool> Final;            // after each step
    std::vector<double> Instants;       // the stamp of each instant in the files, in seconds
    std::vector<int> BoxOutputs;        // the numbers BoxDifOutPut got
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.Name; }

class ModuleHydrodynamicOutputDriverRun : public ModuleHydrodynamicOutputDriver,
                                          public ::testing::WithParamInterface<RunCase> {
protected:
    // The date of HDF5 instant n, or nothing when the file lacks it.
    static std::optional<std::array<float, 6>> InstantDate(hid_t file, int n) {
        char path[32];
        std::snprintf(path, sizeof path, "/Time/Time_%05d", n);
        if (H5Lexists(file, "/Time", H5P_DEFAULT) <= 0 || H5Lexists(file, path, H5P_DEFAULT) <= 0)
            return std::nullopt;
        std::array<float, 6> date{};
        const hid_t d = H5Dopen2(file, path, H5P_DEFAULT);
        H5Dread(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, date.data());
        H5Dclose(d);
        return date;
    }
};

TEST_P(ModuleHydrodynamicOutputDriverRun, InstantsOfTheRunAndOfTheKill) {
    const RunCase& c = GetParam();
    Build({.Options = "OUTPUT_TIME : " + c.OutputTime + "\n",
           .Begin = Date(2003, 6, 2),
           .End = Date(2003, 6, 2, 0, 10, 0)});
    LockViews();
    HydrodynamicObject& h = H();
    if (c.Listed) h.NumberOfOutputs = *c.Listed;
    h.BoxFluxes = true;
    const std::string hdf4 = Trim(h.ResultFile);
    for (std::size_t n = 0; n < c.Steps.size(); ++n) {
        h.CurrentTime = basin.Begin + c.Steps[n];
        model.Time->CurrentTime = h.CurrentTime;
        ComputeBoxesWaterFluxes(h);
        HydrodynamicOutPut(h);
        EXPECT_EQ(h.NextOutput, c.NextOutput[n]) << c.Steps[n];
        EXPECT_EQ(h.FinalOutputDone, c.Final[n]) << c.Steps[n];
        // A final instant leaves both files closed.
        EXPECT_EQ(h.HDF4ID == nullptr, c.Final[n]) << c.Steps[n];
        EXPECT_EQ(h.HDF5ID == 0, c.Final[n]) << c.Steps[n];
    }
    // One refresh of the vertical velocity per instant the driver wrote.
    EXPECT_EQ(VerticalVelocityCalls(), static_cast<int>(c.BoxOutputs.size()));
    std::vector<int> box;
    int fluxes = 0;
    for (const ModuleBoxDif::fake::BoxDifCall& call : ModuleBoxDif::fake::Calls()) {
        if (call.OutputNumber) box.push_back(*call.OutputNumber);
        if (call.Operation == "BoxDif3D") ++fluxes;
    }
    EXPECT_EQ(box, c.BoxOutputs);
    EXPECT_EQ(fluxes, static_cast<int>(c.Steps.size()));

    // The run ends at 600 s.
    h.BoxFluxes = false;
    model.Time->CurrentTime = basin.End;
    UnlockViews();
    KillHydrodynamic(model.Hydro);

    const hid_t file = H5Fopen((hdf4 + "5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    for (std::size_t n = 1; n <= c.Instants.size() + 1; ++n) {
        const std::optional<std::array<float, 6>> date = InstantDate(file, static_cast<int>(n));
        if (n > c.Instants.size()) {
            EXPECT_FALSE(date) << "instant " << n;
            continue;
        }
        ASSERT_TRUE(date) << "instant " << n;
        const int seconds = static_cast<int>(c.Instants[n - 1]);
        EXPECT_EQ(*date, (std::array<float, 6>{2003, 6, 2, static_cast<float>(seconds / 3600),
                                                static_cast<float>(seconds % 3600 / 60),
                                                static_cast<float>(seconds % 60)}))
            << "instant " << n;
    }
    EXPECT_GT(H5Lexists(file, "/Results/VolumeCreated", H5P_DEFAULT), 0);  // the final output's own
    H5Fclose(file);

    hdf4::File f(hdf4);
    const auto instants = f.FindGroup("Instant");
    ASSERT_TRUE(instants);
    EXPECT_EQ(instants->Find("NumeroInstantes")->Ints, std::vector<int>{static_cast<int>(c.Instants.size())});
    EXPECT_EQ(f.DataSetsOf(*f.FindGroup("Volume Created")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ModuleHydrodynamicOutputDriverRun,
    ::testing::Values(
        // The last listed instant is the end, reached by the last step: final
        // there, and the kill writes nothing more.
        RunCase{"EndReachedOnTime", "0 300", std::nullopt, {60, 300, 420, 600}, {2, 3, 3, 4},
                {false, false, false, true}, {60, 300, 600}, {1, 2, 3}},
        // A step passes the instant at 300 s and the end: each written a step
        // late with that step's time, the end instant still final.
        RunCase{"EndReachedLate", "0 300", std::nullopt, {200, 650, 700}, {2, 3, 4}, {false, false, true},
                {200, 650, 700}, {1, 2, 3}},
        // Steps longer than the interval: one instant per step, none skipped;
        // the kill's final output is the next number, at the end time.
        RunCase{"StepsLongerThanTheInterval", "0 100", std::nullopt, {250, 500, 600}, {2, 3, 4},
                {false, false, false}, {250, 500, 600, 600}, {1, 2, 3}},
        // A list ending before the end: nothing past it, the kill's final
        // output numbered one past the list, at the end time.
        RunCase{"ListEndsBeforeTheEnd", "0 300", 2, {60, 300, 480, 600}, {2, 3, 3, 3}, {false, false, false, false},
                {60, 300, 600}, {1, 2}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.Name; });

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

TEST_F(ModuleHydrodynamicOutputDriver, WithoutBoxFluxesTheBoxModuleIsNotCalled) {
    BuildRun();
    ComputeBoxesWaterFluxes(H());
    StepAt(60);
    EXPECT_EQ(H().NextOutput, 2);
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());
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

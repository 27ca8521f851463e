// The model program run as a user runs it: a run continued by a child run,
// a son model nested in its father, and a run that stops, alone and in a
// batch file.
#include "ModelProgramFixture.h"

#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModelProgram : public TempDirTest {};

// A child run (inserted under run 1, so it starts at run 1's end from run 1's
// final-state files) against one run over both periods: in either scheme its
// levels and velocities at every instant equal the single run's to the last
// bit. (The Leendertse scheme starts each step with the bottom friction of the
// second sweep of the step before, which the final-state file hands on.)
class ModelProgramRestart : public TempDirTest, public ::testing::WithParamInterface<int> {};

TEST_P(ModelProgramRestart, ChildRunContinuesItsFather) {
    Simulation bay(Dir() / "Bay", OpenBasin(10, 16), TideGauge(5, 16, 0.5f));
    const std::string scheme = "TIDE : 1\nDISCRETIZATION : " + std::to_string(GetParam()) + "\n";
    RunOptions whole{.Number = 3, .End = "2000 1 1 2 0 0", .Hydrodynamic = scheme};
    RunOptions first{.Number = 1, .End = "2000 1 1 1 0 0", .Hydrodynamic = scheme};
    RunOptions child{
        .Number = 2, .Father = 1, .Start = "2000 1 1 1 0 0", .End = "2000 1 1 2 0 0", .Hydrodynamic = scheme};
    for (const RunOptions& r : {whole, first, child}) {
        bay.WriteRun(r);
        const ProgramRun run = RunModel(bay, r.Number);
        ASSERT_EQ(run.ExitCode, 0) << "run " << r.Number << ":\n" << run.Console;
    }
    ASSERT_TRUE(fs::exists(bay.Res("FinalHydrodynamic_1.hyf")));

    Results5 one(bay.Results5(3)), continued(bay.Results5(2));
    ASSERT_TRUE(one.Open());
    ASSERT_TRUE(continued.Open());
    // Every 600 s; the first instant is written by the first step.
    ASSERT_EQ(one.Count("/Results/Waterlevel"), 13);
    ASSERT_EQ(continued.Count("/Results/Waterlevel"), 7);
    const std::vector<std::pair<std::string, std::string>> results = {
        {"/Time", "Time"}, {"/Results/Waterlevel", "Waterlevel"}, {"/Results/Velocity/X", "Vel. X"},
        {"/Results/Velocity/Y", "Vel. Y"}};
    for (int n = 2; n <= 7; ++n)
        for (const auto& [group, stem] : results) {
            SCOPED_TRACE(stem + " at instant " + std::to_string(n) + " of the child run");
            const Field a = continued.Instant(group, stem, n), b = one.Instant(group, stem, n + 6);
            ASSERT_EQ(a.Dims, b.Dims);
            EXPECT_EQ(Bits(a.Values), Bits(b.Values));
        }
    // and the level moved over the child's period
    EXPECT_NE(one.Instant("/Results/Waterlevel", "Waterlevel", 8).Values,
              one.Instant("/Results/Waterlevel", "Waterlevel", 13).Values);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ModelProgramRestart, ::testing::Values(1, 2), [](const auto& info) {
    return info.param == 1 ? std::string("Abbott") : std::string("Leendertse");
});

// Two models in "tree.dat": a son over 6 x 6 cells of its father's grid, its
// cells on the father's, open on every side. At every instant written the
// son's boundary levels are the father's levels there, and both models wrote
// all their instants.
TEST_F(ModelProgram, NestedSonTakesItsBoundaryLevelsFromTheFather) {
    Simulation father(Dir() / "Father", OpenBasin(12, 20), TideGauge(6, 20, 0.5f));
    father.WriteRun({}, "..\\Father\\");
    // The son covers the father's rows 4..9 and columns 8..13.
    constexpr int I0 = 3, J0 = 7, Rows = 6, Columns = 6;
    std::vector<float> depths;
    for (int i = 1; i <= Rows; ++i)
        for (int j = 1; j <= Columns; ++j) depths.push_back(5.0f + 0.25f * static_cast<float>(j + J0));
    BathymetryFile sonGrid = BathymetryFile::Regular(Rows, Columns, depths, 1000.0f, 1000.0f);
    sonGrid.OriginX = 1000.0f * J0;
    sonGrid.OriginY = 1000.0f * I0;
    Simulation son(Dir() / "Son", sonGrid, TideGauge(1, 1, 0.0f));
    son.WriteRun({.Hydrodynamic = "SUBMODEL : 1\nRADIATION : 0\n"}, "..\\Son\\");
    // The tree is read in the directory the program runs in; each model reads
    // the file-name list of its own directory.
    const fs::path run = Dir() / "Nested";
    fs::create_directories(run);
    WriteFile(run / "tree.dat", "Model tree\nheader\n+..\\Father\\exe\n++..\\Son\\exe\n");
    for (const Simulation* s : {&father, &son})
        fs::copy_file(s->Data("Nomfich_1.dat"), s->Exe() / "nomfich.dat");
    // The lists name their files from the run directory.
    const ProgramRun done = RunIn(run, TIDRA_MODEL_PROGRAM);
    ASSERT_EQ(done.ExitCode, 0) << done.Console;

    Results5 f(father.Results5(1)), s(son.Results5(1));
    ASSERT_TRUE(f.Open());
    ASSERT_TRUE(s.Open());
    ASSERT_EQ(f.Count("/Results/Waterlevel"), 7);
    ASSERT_EQ(s.Count("/Results/Waterlevel"), 7);
    float moved = 0.0f;
    for (int n = 2; n <= 7; ++n) {
        SCOPED_TRACE("instant " + std::to_string(n));
        const Field fl = f.Instant("/Results/Waterlevel", "Waterlevel", n);
        const Field sl = s.Instant("/Results/Waterlevel", "Waterlevel", n);
        ASSERT_EQ(sl.Dims, (std::vector<hsize_t>{Columns, Rows}));
        const auto at = [](const Field& field, int i, int j) {
            return field.Values[static_cast<std::size_t>((j - 1) * static_cast<int>(field.Dims[1]) + (i - 1))];
        };
        int boundary = 0;
        for (int j = 1; j <= Columns; ++j)
            for (int i = 1; i <= Rows; ++i) {
                if (i != 1 && i != Rows && j != 1 && j != Columns) continue;
                ++boundary;
                EXPECT_NEAR(at(sl, i, j), at(fl, i + I0, j + J0), 1e-5f) << "son cell " << i << "," << j;
            }
        EXPECT_EQ(boundary, 20);
        moved = std::max(moved, std::abs(at(fl, 2 + I0, 2 + J0) - at(f.Instant("/Results/Waterlevel", "Waterlevel", 1), 2 + I0, 2 + J0)));
    }
    EXPECT_GT(moved, 1e-3f);
}

// A run with two transported water properties, uniform at the start (the
// tide brings in the same values at the open side): the program writes both
// at every instant of their output times, uniform over the water cells still,
// and leaves the water properties' final-state file.
TEST_F(ModelProgram, TransportedPropertiesOfAUniformSeaStayUniform) {
    Simulation bay(Dir() / "Bay", OpenBasin(8, 12), TideGauge(4, 12, 0.5f));
    const auto property = [](const std::string& name, const std::string& units, const std::string& value) {
        return "<beginproperty>\nNAME : " + name + "\nUNITS : " + units + "\nDEFAULTVALUE : " + value +
               "\nADVECTION_DIFFUSION : 1\nOUTPUT_TIME : 0 600\n<endproperty>\n";
    };
    bay.WriteRun({.WaterProperties = "REFERENCE_DENSITY : 1027.00\n" + property("temperature", "C", "15") +
                                     property("salinity", "psu", "35")});
    const ProgramRun run = RunModel(bay, 1);
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    EXPECT_TRUE(fs::exists(bay.Res("FinalWaterProperty_1.hdf")));
    const fs::path results = bay.Res("TransientWaterProperties_1.hdf");
    for (const auto& [name, value] : {std::pair{"temperature", 15.0f}, std::pair{"salinity", 35.0f}}) {
        SCOPED_TRACE(name);
        const auto instants = Instants4(results, name);
        ASSERT_EQ(instants.size(), 7u);
        const hdf4::DataSet& last = instants.rbegin()->second;
        int water = 0;
        for (float v : last.Values) {
            if (v < -1e10f) continue;  // land
            ++water;
            ASSERT_NEAR(v, value, 1e-3f);
        }
        // two layers of the 6 x 11 water cells
        EXPECT_EQ(water, 2 * 6 * 11);
    }
}

// A model whose bathymetry file is missing ends with 1, the stop text and the
// missing file on its last console lines and in the message log; the batch
// runner reports it and runs the next run.
TEST_F(ModelProgram, StopEndsTheProgramAndTheBatchGoesOnWithTheNextRun) {
    Simulation bay(Dir() / "Bay", OpenBasin(8, 10), TideGauge(4, 10, 0.5f));
    bay.WriteRun({.Number = 1});
    bay.WriteRun({.Number = 2});
    // Run 1's list names a bathymetry that is not there.
    std::string list = ReadFile(bay.Data("Nomfich_1.dat"));
    const std::string good = (bay.Root() / "Bathymetry.dat").string();
    list.replace(list.find(good), good.size(), (bay.Root() / "Missing.dat").string());
    WriteFile(bay.Data("Nomfich_1.dat"), list);

    const std::string stop = "SUBROUTINE STARTBATIM; Module ModuleBathymetry. ERR02";
    const ProgramRun alone = RunModel(bay, 1);
    EXPECT_EQ(alone.ExitCode, 1) << alone.Console;
    const std::string missing = "File not found: " + (bay.Root() / "Missing.dat").string() + ", named by IN_BATIM in " +
                                (fs::canonical(bay.Exe()) / "nomfich.dat").string();
    EXPECT_EQ(alone.LastLine(), " " + missing) << alone.Console;
    EXPECT_NE(alone.Console.find(" " + stop + "\n " + missing + "\n"), std::string::npos) << alone.Console;
    EXPECT_NE(ReadFile(bay.Exe() / "Error_and_Messages_1.log").find(stop + "\n" + missing + "\n"), std::string::npos);
    fs::remove(bay.Exe() / "Error_and_Messages_1.log");

    // The blocks of Select Runs for both runs.
    std::string batch;
    for (int n : {1, 2})
        batch += "REM\nREM  Run_" + std::to_string(n) + "\nREM\ncopy " +
                 bay.Data("Nomfich_" + std::to_string(n) + ".dat").string() + " " +
                 (bay.Exe() / "nomfich.dat").string() + "\ncd   " + bay.Exe().string() + "\n" +
                 TIDRA_MODEL_PROGRAM + "\nREM\nREM\n";
    WriteFile(Dir() / "Tidra.bat", batch + "pause\n");
    const ProgramRun runner = RunIn(Dir(), TIDRA_BATCH_PROGRAM, "Tidra.bat");
    EXPECT_EQ(runner.ExitCode, 1) << runner.Console;  // a run of it failed
    EXPECT_NE(runner.Console.find(" " + stop + "\n"), std::string::npos) << runner.Console;
    EXPECT_NE(runner.Console.find(std::string("'") + TIDRA_MODEL_PROGRAM + "' ended with exit code 1."),
              std::string::npos)
        << runner.Console;
    EXPECT_NE(ReadFile(bay.Exe() / "Error_and_Messages_1.log").find(stop), std::string::npos);
    // The second run ran to its end.
    Results5 second(bay.Results5(2));
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(second.Count("/Results/Waterlevel"), 7);
    EXPECT_FALSE(fs::exists(bay.Results5(1)));
}

}  // namespace
}  // namespace tidra::test

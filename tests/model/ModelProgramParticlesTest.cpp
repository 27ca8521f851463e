// The example's particles through the model program, its study made by
// scripts/run-example.sh (a run and the child that continues it, each of a
// few minutes): a run repeats bit for bit, on one thread as on three, and a
// continuous origin lets its particles go once at its start and then once
// every DT_EMIT.
#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

constexpr int Minutes = 20;  // each run; results every 600 s: three instants

class ModelProgramParticles : public TempDirTest {
protected:
    // The example study in folder (runs of Minutes), run on the threads given;
    // the study's folder.
    fs::path Example(const std::string& folder, int threads) {
        const std::string out =
            CommandOutput("OMP_NUM_THREADS=" + std::to_string(threads) + " bash '" TIDRA_SOURCE_DIR
                          "/scripts/run-example.sh' --model '" TIDRA_MODEL_PROGRAM "' --minutes " +
                          std::to_string(Minutes) + " '" + (Dir() / folder).string() + "' 2>&1; echo exit $?");
        EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
        return Dir() / folder / "estuary";
    }
    // Runs run n of the study again, as the script ran it.
    static void Rerun(const fs::path& study, int n) {
        fs::copy_file(study / "data" / ("Nomfich_" + std::to_string(n) + ".dat"), study / "exe" / "nomfich.dat",
                      fs::copy_options::overwrite_existing);
        const ProgramRun run = RunIn(study / "exe", TIDRA_MODEL_PROGRAM);
        EXPECT_EQ(run.ExitCode, 0) << run.Console;
    }
    // The number of particles of the outfall at each particle output of run n
    // (an output without particles holds no data set of them).
    static std::vector<int> Counts(const fs::path& study, int n) {
        Results5 file(study / "res" / ("TransientParticle_" + std::to_string(n) + ".hdf5"));
        EXPECT_TRUE(file.Open());
        std::vector<int> counts;
        const int instants = file.Count("/Time");
        for (int t = 1; t <= instants; ++t) {
            char number[16];
            std::snprintf(number, sizeof number, "%05d", t);
            const std::string name = std::string("/Results/Outfall/Volume/Volume_") + number;
            counts.push_back(file.Exists(name) ? static_cast<int>(file.Read(name).Values.size()) : 0);
        }
        return counts;
    }
};

// Two runs of the study and a run on three threads write the same particle
// files, byte for byte (HDF5, HDF4 and the final file), in both runs.
TEST_F(ModelProgramParticles, ARunRepeatsBitForBitOnAnyNumberOfThreads) {
    const fs::path first = Example("first", 1), again = Example("again", 1), three = Example("three", 3);
    for (const char* stem : {"TransientParticle_1.hdf5", "TransientParticle_1.hdf", "FinalLagrangian_1.ptf",
                             "TransientParticle_2.hdf5", "TransientParticle_2.hdf", "FinalLagrangian_2.ptf"}) {
        SCOPED_TRACE(stem);
        const std::string bytes = ReadFile(first / "res" / stem);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(ReadFile(again / "res" / stem) == bytes);
        EXPECT_TRUE(ReadFile(three / "res" / stem) == bytes);
    }
}

// The particles at the outputs (the first step, 600 s and 1200 s from the
// start) of the father and of its child, whose OLD origin takes the father's
// over and lets go its next ten one DT_EMIT after the join.
TEST_F(ModelProgramParticles, AContinuousOriginEmitsOncePerInterval) {
    struct Case {
        const char* What;
        const char* Start;  // START_PARTIC_EMIT of both runs, none for the run's start
        std::vector<int> Father, Child;
    };
    const Case cases[] = {
        {"from the run's start", nullptr, {10, 20, 30}, {30, 40, 50}},
        {"from 5 minutes on", "2000 1 1 0 5 0", {0, 10, 20}, {20, 30, 40}},
    };
    const fs::path study = Example("study", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Start) {
            for (const char* file : {"Lagrangian_1.dat", "Lagrangian_2.dat"})
                Replace(study / "data" / file, "DT_EMIT", std::string("START_PARTIC_EMIT : ") + c.Start + "\nDT_EMIT");
            Rerun(study, 1);
            Rerun(study, 2);
        }
        EXPECT_EQ(Counts(study, 1), c.Father);
        EXPECT_EQ(Counts(study, 2), c.Child);
    }
}

}  // namespace
}  // namespace tidra::test

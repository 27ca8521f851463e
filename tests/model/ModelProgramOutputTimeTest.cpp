// An OUTPUT_TIME that gives no output instant (an interval of 0, as the
// hydrodynamic options editor wrote for an HDF Output with empty fields)
// while the module's output is asked for: the run says so on the console and
// in the message log, naming the file and the keyword, and ends as a run with
// that output off ends, with 0.
#include "foundation/Text.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModelProgramOutputTime : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string out = CommandOutput("bash '" TIDRA_SOURCE_DIR "/scripts/run-example.sh' --model '" +
                                              std::string(TIDRA_MODEL_PROGRAM) + "' --minutes 2 '" +
                                              (Dir() / "s").string() + "' 2>&1");
        ASSERT_NE(out.find("The study and its results"), std::string::npos) << out;
    }
    fs::path Study() const { return Dir() / "s" / "estuary"; }
    fs::path Exe() const { return Study() / "exe"; }
    std::string MessageLog() const {
        std::string log;
        for (const auto& entry : fs::directory_iterator(Exe()))
            if (entry.path().filename().string().rfind("Error_and_Messages_", 0) == 0) log += ReadFile(entry.path());
        return log;
    }
    ProgramRun RunFirst() {
        fs::copy_file(Study() / "data" / "Nomfich_1.dat", Exe() / "nomfich.dat", fs::copy_options::overwrite_existing);
        for (const auto& entry : fs::directory_iterator(Exe()))
            if (entry.path().filename().string().rfind("Error_and_Messages_", 0) == 0) fs::remove(entry.path());
        return RunIn(Exe(), TIDRA_MODEL_PROGRAM);
    }
};

TEST_F(ModelProgramOutputTime, AnIntervalOfZeroWarnsAndTheRunEndsAsBefore) {
    const std::string warning = " gives no output instant (its interval is not above 0): this output is off";
    const ProgramRun before = RunFirst();
    ASSERT_EQ(before.ExitCode, 0) << before.Console;
    EXPECT_EQ(before.Console.find(warning), std::string::npos) << before.Console;

    const fs::path file = Study() / "data" / "Hydrodynamic_1.dat";
    std::string text = ReadFile(file);
    const auto at = text.find("OUTPUT_TIME : 0 600");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 19, "OUTPUT_TIME : 0 0");
    WriteFile(file, text);
    const ProgramRun run = RunFirst();
    EXPECT_EQ(run.ExitCode, 0) << run.Console;
    const auto named = run.Console.find("WARNING; KEYWORD; OUTPUT_TIME : 0 0 in ");
    ASSERT_NE(named, std::string::npos) << run.Console;
    const std::string line = run.Console.substr(named, run.Console.find('\n', named) - named);
    EXPECT_NE(line.find("Hydrodynamic_1.dat" + warning), std::string::npos) << line;
    EXPECT_NE(MessageLog().find("OUTPUT_TIME : 0 0 in "), std::string::npos) << MessageLog();
    // The run ends as the one before it did (the line tells the clock's time).
    const std::string end = " End of the run";
    EXPECT_EQ(before.LastLine().rfind(end, 0), 0u) << before.LastLine();
    EXPECT_EQ(run.LastLine().rfind(end, 0), 0u) << run.Console;
}

}  // namespace
}  // namespace tidra::test

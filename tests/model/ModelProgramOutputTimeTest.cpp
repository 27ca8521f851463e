// An OUTPUT_TIME that gives no output instant (an interval of 0, as the
// hydrodynamic options editor wrote for an HDF Output with empty fields)
// while the module's output is asked for: the run says so on the console and
// in the message log, naming the line, the file and the keyword, and ends as a
// run with that output off ends, with 0, counting the warning.
#include "foundation/Text.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModelProgramOutputTime : public ExampleStudyTest {};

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
    const auto named = run.Console.find("WARNING; KEYWORD; Line 4 of ..\\data\\Hydrodynamic_1.dat: OUTPUT_TIME : 0 0");
    ASSERT_NE(named, std::string::npos) << run.Console;
    const std::string line = run.Console.substr(named, run.Console.find('\n', named) - named);
    EXPECT_NE(line.find("OUTPUT_TIME : 0 0" + warning), std::string::npos) << line;
    EXPECT_NE(MessageLog().find("Hydrodynamic_1.dat: OUTPUT_TIME : 0 0 gives"), std::string::npos) << MessageLog();
    // The run ends as the one before it did (the line tells the clock's time),
    // then tells its warning.
    const std::string end = " End of the run";
    for (const ProgramRun* r : {&before, &run}) {
        std::vector<std::string> lines;
        for (const std::string& l : r->Lines())
            if (!Trim(l).empty()) lines.push_back(l);
        ASSERT_GE(lines.size(), 2u) << r->Console;
        EXPECT_EQ(lines[lines.size() - 2].rfind(end, 0), 0u) << r->Console;
    }
    EXPECT_EQ(run.LastLine().rfind(" The run gave 1 warning: ", 0), 0u) << run.Console;
}

}  // namespace
}  // namespace tidra::test

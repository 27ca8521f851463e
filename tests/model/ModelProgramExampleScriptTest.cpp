// scripts/run-example.sh as a user runs it: its last lines tell the warnings
// of each run, with the message log and the console that hold them.
#include "foundation/Text.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModelProgramExampleScript : public TempDirTest {};

// The script beside a copy of the example whose bottom file writes its
// rugosity with a decimal comma (read as 0 and warned in run 1 only).
TEST_F(ModelProgramExampleScript, NamesTheWarningsOfEachRun) {
    const fs::path repo = Dir() / "repo";
    fs::create_directories(repo / "scripts");
    fs::create_directories(repo / "examples");
    fs::copy_file(TIDRA_SOURCE_DIR "/scripts/run-example.sh", repo / "scripts" / "run-example.sh");
    fs::copy(TIDRA_EXAMPLE_DIR, repo / "examples" / "estuary", fs::copy_options::recursive);
    const fs::path bottom = repo / "examples" / "estuary" / "data" / "Bottom_1.dat";
    const std::string text = ReadFile(bottom);
    ASSERT_NE(text.find("RUGOSITY : 0.0025"), std::string::npos) << text;
    WriteFile(bottom, "RUGOSITY : 0,0025" + text.substr(text.find("RUGOSITY : 0.0025") + 17));

    const std::string out = CommandOutput("bash '" + (repo / "scripts" / "run-example.sh").string() + "' --model '" +
                                          TIDRA_MODEL_PROGRAM "' --minutes 2 '" + (Dir() / "s").string() +
                                          "' 2>&1; echo \"exit $?\"");
    const fs::path exe = fs::canonical(Dir() / "s" / "estuary" / "exe");
    const auto lines = Trimmed(SplitLines(out));
    ASSERT_GE(lines.size(), 3u) << out;
    EXPECT_EQ(lines[lines.size() - 3], "Warnings of run 1: 1, in " + (exe / "Error_and_Messages_1.log").string() +
                                           " and in its console " + (exe / "console_1.txt").string())
        << out;
    EXPECT_EQ(lines[lines.size() - 2], "Warnings of run 2: none") << out;
    EXPECT_EQ(lines.back(), "exit 0") << out;
    EXPECT_NE(ReadFile(exe / "Error_and_Messages_1.log").find("keyword RUGOSITY : 0,0025 is read as 0"),
              std::string::npos);
}

}  // namespace
}  // namespace tidra::test

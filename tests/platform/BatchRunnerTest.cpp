#include "platform/BatchRunner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

// A Windows-style path under the test directory, quoted when it holds blanks,
// as the batch writer puts it.
std::string BatchPath(const fs::path& path) {
    std::string s = path.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s.find(' ') == std::string::npos ? s : "\"" + s + "\"";
}

class BatchRunner : public TempDirTest {
protected:
    // One run's block, as the writer produces it, for simulation directory sim.
    std::string Block(const std::string& run, const fs::path& sim, const std::string& nomfich) {
        fs::create_directories(sim / "data");
        fs::create_directories(sim / "exe");
        return "REM\nREM  " + run + "\nREM\ncopy " + BatchPath(sim / "data" / nomfich) + " " +
               BatchPath(sim / "exe" / "nomfich.dat") + "\ncd   " + BatchPath(sim / "exe") + "\n" +
               BatchPath(BATCH_MODEL_STANDIN) + "\nREM\nREM\n";
    }
    int Run(const std::string& text, const std::string& answers = "") {
        WriteFile(Dir() / "Tidra.bat", text);
        std::istringstream in(answers);
        const int result = platform::RunBatchFile("Tidra.bat", in, out);
        return result;
    }
    std::ostringstream out;
};

TEST_F(BatchRunner, TwoRunsCopyTheirNomfichAndRunTheModelInTheirExeDirectory) {
    const fs::path bay = Dir() / "Bay";
    const fs::path open = Dir() / "Open Sea";  // a path with a blank is quoted
    std::string text = Block("Run_1", bay, "Nomfich_1.dat") + Block("Run 2", open, "Nomfich_2.dat") + "pause\n";
    WriteFile(bay / "data" / "Nomfich_1.dat", "first\n");
    WriteFile(open / "data" / "Nomfich_2.dat", "second\n");
    WriteFile(bay / "exe" / "nomfich.dat", "an older list that is overwritten\n");
    EXPECT_EQ(Run(text, "\n"), 0) << out.str();
    EXPECT_EQ(ReadFile(bay / "exe" / "nomfich.dat"), "first\n");
    EXPECT_EQ(ReadFile(bay / "exe" / "marker.txt"), "first\n");
    EXPECT_EQ(ReadFile(open / "exe" / "nomfich.dat"), "second\n");
    EXPECT_EQ(ReadFile(open / "exe" / "marker.txt"), "second\n");
    EXPECT_FALSE(fs::exists(Dir() / "marker.txt"));
    const std::string o = out.str();
    EXPECT_NE(o.find((open / "exe").string() + ">" + BatchPath(BATCH_MODEL_STANDIN)), std::string::npos) << o;
    EXPECT_NE(o.find("Press any key to continue . . . "), std::string::npos);
    EXPECT_EQ(fs::current_path(), Dir());  // the runner changes no directory of its own process
}

TEST_F(BatchRunner, MissingNomfichIsReportedAndTheBatchGoesOn) {
    const fs::path bay = Dir() / "Bay";
    const fs::path sea = Dir() / "Sea";
    std::string text = Block("Run_1", bay, "Missing.dat") + Block("Run_2", sea, "N.dat") + "pause\n";
    WriteFile(sea / "data" / "N.dat", "sea\n");
    EXPECT_EQ(Run(text), 0) << out.str();  // pause at the end of input goes on
    EXPECT_NE(out.str().find("The system cannot find the file specified.\n        0 file(s) copied."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(bay / "exe" / "marker.txt"));  // the model found no nomfich.dat there
    // and ended with its exit code, which the runner reports before going on
    EXPECT_NE(out.str().find("'" + BatchPath(BATCH_MODEL_STANDIN) + "' ended with exit code 3."), std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("ended with exit code 0"), std::string::npos);
    EXPECT_EQ(ReadFile(sea / "exe" / "marker.txt"), "sea\n");
}

TEST_F(BatchRunner, LineItDoesNotCarryOutStopsTheBatch) {
    struct Case {
        const char* line;
    } cases[] = {{"del nomfich.dat"}, {"echo hi"}, {"copy onlyone"}, {"copy \"open a b"}, {"cd a b"},
                 {"cd   missing\\exe"}, {"pause now"}, {"standin"}};
    for (const auto& c : cases) {
        out.str("");
        WriteFile(Dir() / "after.txt", "x");
        const int result = Run(std::string("REM\n") + c.line + "\ncopy after.txt copied.txt\n");
        EXPECT_NE(result, 0) << c.line;
        EXPECT_NE(out.str().find(std::string("stops at line 2: \"") + c.line + "\""), std::string::npos)
            << out.str();
        EXPECT_FALSE(fs::exists(Dir() / "copied.txt")) << c.line;  // nothing after it is carried out
    }
}

TEST_F(BatchRunner, MissingBatchFileAndProgramThatCannotStart) {
    std::istringstream in;
    EXPECT_NE(platform::RunBatchFile("none.bat", in, out), 0);
    EXPECT_NE(out.str().find("none.bat cannot be read"), std::string::npos);
    out.str("");
    EXPECT_EQ(Run("C:\\Tidra\\Tidra.exe\npause\n"), 0);
    EXPECT_NE(out.str().find("cannot be started"), std::string::npos) << out.str();
}

TEST_F(BatchRunner, ProgramRunsABatchFileGivenOnItsCommandLine) {
    const fs::path bay = Dir() / "Bay";
    WriteFile(Dir() / "Tidra.bat", Block("Run_1", bay, "N.dat") + "pause\n");
    WriteFile(bay / "data" / "N.dat", "bay\n");
    const std::string o = CommandOutput(std::string(TIDRA_BATCH_PROGRAM) + " Tidra.bat </dev/null");
    EXPECT_NE(o.find("Press any key to continue . . . "), std::string::npos) << o;
    EXPECT_EQ(ReadFile(bay / "exe" / "marker.txt"), "bay\n");
}

}  // namespace

// The line reader on its own: what each line means, and the lines it refuses,
// without starting or copying anything.
TEST(BatchRunnerLines, LinesAreReadIntoTheirKindAndWords) {
    using Kind = platform::BatchLine::Kind;
    struct Case {
        const char* Line;
        Kind What;
        std::vector<std::string> Words;
    } cases[] = {
        {" \t", Kind::Empty, {}},
        {"rem  Run 1", Kind::Remark, {}},
        {"PAUSE", Kind::Pause, {}},
        {"copy \"C:\\my data\\n.dat\"  C:\\exe\\nomfich.dat\r", Kind::Copy, {"C:\\my data\\n.dat", "C:\\exe\\nomfich.dat"}},
        {"cd", Kind::ChangeDirectory, {}},
        {"cd   \"C:\\a b\\exe\"", Kind::ChangeDirectory, {"C:\\a b\\exe"}},
        {"\"C:\\a b\\model.exe\"", Kind::Program, {"C:\\a b\\model.exe"}},
    };
    for (const Case& c : cases) {
        const auto line = platform::ParseBatchLine(c.Line);
        ASSERT_TRUE(line) << c.Line;
        EXPECT_EQ(line->What, c.What) << c.Line;
        EXPECT_EQ(line->Words, c.Words) << c.Line;
    }
    for (const char* refused : {"pause now", "copy a", "copy a b c", "cd a b", "model.exe", "\"C:\\open", "C:\\a b"})
        EXPECT_FALSE(platform::ParseBatchLine(refused)) << refused;
}

#include "platform/BatchRunner.h"

#include "platform/RunLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <streambuf>
#include <utility>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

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
    // A run of a family of runs: its number, its father's (0: none), the code
    // its model ends with (-N: by signal N), its simulation folder (Bay when
    // none) and whether its file-name list is gone.
    struct FamilyRun {
        int Number, Father = 0, Exit = 0;
        fs::path Simulation = {};
        bool ListGone = false;
    };
    // The blocks of the runs in their order, as the writer puts them, and
    // their file-name lists: each writes its final file Final_<n>.hyf and a
    // sub-run starts from its father's (named from the folder of another
    // simulation by its full path).
    std::string Family(const std::vector<FamilyRun>& runs) {
        std::map<int, fs::path> simulations;
        std::string text;
        for (const FamilyRun& r : runs) {
            const fs::path simulation = r.Simulation.empty() ? Dir() / "Bay" : r.Simulation;
            simulations[r.Number] = simulation;
            const std::string n = std::to_string(r.Number), nomfich = "Nomfich_" + n + ".dat";
            text += Block("Run_" + n, simulation, nomfich);
            if (r.ListGone) continue;
            std::string list = "IN_MODEL : ..\\data\\Model_" + n + ".dat\r\n";
            if (r.Father) {
                const auto father = simulations.find(r.Father);
                const std::string final = "Final_" + std::to_string(r.Father) + ".hyf";
                list += "IN_CNDI                 : " +
                        (father == simulations.end() || father->second == simulation
                             ? "..\\res\\" + final
                             : (father->second / "res" / final).string()) +
                        "\r\n";
            }
            list += "OUT_FIN : ..\\res\\Final_" + n + ".hyf\r\nSTANDIN_EXIT : " + std::to_string(r.Exit) + "\r\n";
            WriteFile(simulation / "data" / nomfich, list);
        }
        return text;
    }
    // The runs whose model ran in the folder of the simulation, in their order.
    std::vector<int> Ran(const fs::path& simulation) {
        std::vector<int> ran;
        std::istringstream lines(fs::exists(simulation / "exe" / "ran.txt") ? ReadFile(simulation / "exe" / "ran.txt")
                                                                            : std::string());
        const std::string key = "Model_";
        for (std::string line; std::getline(lines, line);)
            if (const auto at = line.find(key); at != std::string::npos) ran.push_back(std::stoi(line.substr(at + key.size())));
        return ran;
    }
    // The program's line of a run in the transcript: its name, then the program.
    static std::string Named(int run) { return "Run_" + std::to_string(run) + ": '" + BatchPath(BATCH_MODEL_STANDIN) + "'"; }
    int Run(const std::string& text, const std::string& answers = "") {
        WriteFile(Dir() / "Tidra.bat", text);
        std::istringstream in(answers);
        const int result = platform::RunBatchFile("Tidra.bat", in, out);
        return result;
    }
    // A program for a batch line: waits (10 s at most) for the file "go" in
    // the folder it runs in, then runs the shell command given.
    std::string Waiter(const std::string& then = ":") {
        const fs::path script = Dir() / "waiter.sh";
        WriteFile(script, "#!/bin/sh\ni=0\nwhile [ ! -f go ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n" +
                              then + "\n");
        fs::permissions(script, fs::perms::owner_all);
        return BatchPath(script);
    }
    // Waits (10 s at most) until the condition holds; whether it did.
    template <class Condition>
    static bool Eventually(Condition condition) {
        for (int i = 0; i < 1000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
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

// A run whose file-name list is not copied is not started: the model would
// run on the nomfich.dat of the run before. It is named, the batch goes on,
// and it ends with 1.
TEST_F(BatchRunner, ARunWhoseNomfichIsNotCopiedIsNotStartedAndTheBatchGoesOn) {
    const fs::path bay = Dir() / "Bay";
    const fs::path sea = Dir() / "Sea";
    std::string text = Block("Run_1", bay, "Missing.dat") + Block("Run_2", sea, "N.dat") + "pause\n";
    WriteFile(sea / "data" / "N.dat", "sea\n");
    WriteFile(bay / "exe" / "nomfich.dat", "the list of another run\n");
    EXPECT_EQ(Run(text), 1) << out.str();  // pause at the end of input goes on
    const std::string o = out.str();
    EXPECT_NE(o.find("The system cannot find the file specified.\n        0 file(s) copied.\n"), std::string::npos);
    EXPECT_NE(o.find("'" + BatchPath(BATCH_MODEL_STANDIN) + "' is not started: the copy of its file-name list " +
                     (bay / "data" / "Missing.dat").string() + " failed.\n"),
              std::string::npos)
        << o;
    EXPECT_FALSE(fs::exists(bay / "exe" / "marker.txt"));  // no model ran on the other run's list
    EXPECT_EQ(ReadFile(bay / "exe" / "nomfich.dat"), "the list of another run\n");
    EXPECT_EQ(o.find("ended with exit code"), std::string::npos) << o;
    EXPECT_EQ(ReadFile(sea / "exe" / "marker.txt"), "sea\n");
}

// A run that fails (ends with a code other than 0, or by a signal): the runs
// that start from its final files (its sub-runs, and theirs) are not started
// and say why; a run of another father, and one that starts from files of a
// run that ended well, run. Each outcome is named by its run. The batch ends
// with 1.
TEST_F(BatchRunner, TheSubRunsOfARunThatFailedAreNotStarted) {
    const fs::path bay = Dir() / "Bay";
    const std::string text = Family({{1, 0, 1}, {2, 1}, {3, 2}, {4, 0}, {5, 4}, {6, 0, -SIGTERM}, {7, 6}});
    EXPECT_EQ(Run(text + "pause\n"), 1) << out.str();
    const std::string o = out.str();
    EXPECT_NE(o.find(Named(1) + " ended with exit code 1.\n"), std::string::npos) << o;
    EXPECT_NE(o.find(Named(6) + " ended by signal " + std::to_string(SIGTERM) + ".\n"), std::string::npos) << o;
    for (const auto& [run, father] : {std::pair{2, 1}, std::pair{3, 2}, std::pair{7, 6}}) {
        const std::string file = (bay / "res" / ("Final_" + std::to_string(father) + ".hyf")).string();
        const std::string fatherName = "Run_" + std::to_string(father);
        EXPECT_NE(o.find("Its father " + fatherName + " failed in this batch, and Run_" + std::to_string(run) +
                         " starts from its final files (" + file + "): nomfich.dat is left as it is.\n        0 "
                         "file(s) copied.\n"),
                  std::string::npos)
            << o;
        EXPECT_NE(o.find(Named(run) + " is not started: its father " + fatherName + " failed in this batch.\n"),
                  std::string::npos)
            << o;
    }
    EXPECT_EQ(Ran(bay), (std::vector<int>{1, 4, 5, 6}));
}

// A run whose file-name list is gone is not started, and neither are its
// sub-runs, though final files of an earlier batch are there to start from:
// its list does not tell them, so a run after it that starts from final files
// no run before it in the batch writes may be its sub-run. A first run after
// it ends that: the runs after one start, also one whose father is not in the
// batch.
TEST_F(BatchRunner, TheSubRunsOfARunWhoseListIsGoneAreNotStarted) {
    const fs::path bay = Dir() / "Bay";
    const std::string text =
        Family({{1, 0, 0, {}, true}, {2, 1}, {3, 2}, {4, 0}, {5, 4}, {6, 9}});
    for (int earlier : {1, 2, 9}) WriteFile(bay / "res" / ("Final_" + std::to_string(earlier) + ".hyf"), "earlier\n");
    WriteFile(bay / "exe" / "nomfich.dat", "the list of an earlier batch\n");
    EXPECT_EQ(Run(text + "pause\n"), 1) << out.str();
    const std::string o = out.str();
    const std::string list = (bay / "data" / "Nomfich_1.dat").string();
    EXPECT_NE(o.find(Named(1) + " is not started: the copy of its file-name list " + list + " failed.\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("Its father may be Run_1, which failed in this batch: the file-name list " + list +
                     " of Run_1 could not be read to tell its final files, and Run_2 starts from final files that no "
                     "other run before it in this batch writes (" + (bay / "res" / "Final_1.hyf").string() +
                     "): nomfich.dat is left as it is.\n        0 file(s) copied.\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find(Named(2) + " is not started: its father may be Run_1, which failed in this batch.\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find(Named(3) + " is not started: its father Run_2 failed in this batch.\n"), std::string::npos) << o;
    EXPECT_EQ(Ran(bay), (std::vector<int>{4, 5, 6}));
}

// A run not started because a model runs in its folder starts none of its
// sub-runs, also in a folder where no model runs (here another simulation's).
TEST_F(BatchRunner, TheSubRunsOfARunNotStartedForAModelInItsFolderAreNotStarted) {
    const fs::path bay = Dir() / "Bay", sea = Dir() / "Sea";
    const std::string text = Family({{1, 0, 0, bay}, {2, 1, 0, sea}, {3, 2, 0, sea}, {4, 0, 0, sea}});
    const platform::RunLockAttempt running = platform::TakeRunLock((bay / "exe").string());
    ASSERT_TRUE(running.Lock.Held()) << running.Failure;
    EXPECT_EQ(Run(text), 1) << out.str();
    const std::string o = out.str();
    EXPECT_NE(o.find(Named(1) + " is not started: another model runs in " + (bay / "exe").string() + ".\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("Its father Run_1 failed in this batch, and Run_2 starts from its final files (" +
                     (bay / "res" / "Final_1.hyf").string() + "): nomfich.dat is left as it is.\n"),
              std::string::npos)
        << o;
    for (const auto& [run, father] : {std::pair{2, 1}, std::pair{3, 2}})
        EXPECT_NE(o.find(Named(run) + " is not started: its father Run_" + std::to_string(father) +
                         " failed in this batch.\n"),
                  std::string::npos)
            << o;
    EXPECT_EQ(Ran(bay), std::vector<int>{});
    EXPECT_EQ(Ran(sea), std::vector<int>{4});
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
    EXPECT_EQ(Run("C:\\Tidra\\Tidra.exe\npause\n"), 1);  // reported, the batch goes on to its end
    EXPECT_NE(out.str().find("cannot be started"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Press any key to continue"), std::string::npos) << out.str();
}

TEST_F(BatchRunner, ProgramRunsABatchFileGivenOnItsCommandLine) {
    const fs::path bay = Dir() / "Bay";
    WriteFile(Dir() / "Tidra.bat", Block("Run_1", bay, "N.dat") + "pause\n");
    WriteFile(bay / "data" / "N.dat", "bay\n");
    const std::string o = CommandOutput(std::string(TIDRA_BATCH_PROGRAM) + " Tidra.bat </dev/null");
    EXPECT_NE(o.find("Press any key to continue . . . "), std::string::npos) << o;
    EXPECT_EQ(ReadFile(bay / "exe" / "marker.txt"), "bay\n");
}

// The folder of a run that a model runs (its run lock is held, here by the
// test itself) gets no copy: the running model keeps its file-name list, and
// the model of that block is not started there; the next block runs.
TEST_F(BatchRunner, CopyIntoAFolderWhereAModelRunsIsRefusedAndItsModelNotStarted) {
    const fs::path bay = Dir() / "Bay";
    const fs::path sea = Dir() / "Sea";
    const std::string text = Block("Run_1", bay, "N1.dat") + Block("Run_2", sea, "N2.dat") + "pause\n";
    WriteFile(bay / "data" / "N1.dat", "bay\n");
    WriteFile(sea / "data" / "N2.dat", "sea\n");
    WriteFile(bay / "exe" / "nomfich.dat", "the list of the run that runs\n");
    const platform::RunLockAttempt running = platform::TakeRunLock((bay / "exe").string());
    ASSERT_TRUE(running.Lock.Held()) << running.Failure;
    EXPECT_EQ(Run(text), 1) << out.str();  // a run of it did not run
    const std::string o = out.str();
    EXPECT_EQ(ReadFile(bay / "exe" / "nomfich.dat"), "the list of the run that runs\n");
    EXPECT_FALSE(fs::exists(bay / "exe" / "marker.txt"));
    EXPECT_NE(o.find("Another model (process " + std::to_string(::getpid()) + ") runs in " + (bay / "exe").string() +
                     ": nomfich.dat is left as it is.\n        0 file(s) copied.\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("'" + BatchPath(BATCH_MODEL_STANDIN) + "' is not started: another model runs in " +
                     (bay / "exe").string() + ".\n"),
              std::string::npos)
        << o;
    EXPECT_EQ(ReadFile(sea / "exe" / "marker.txt"), "sea\n");
}

// While a batch runs, its file is locked; its lines were read at the start, so
// the batch file written again meanwhile (Select Runs of another batch)
// changes nothing of it.
TEST_F(BatchRunner, ItsFileIsLockedWhileItRunsAndWritingItAgainChangesNothingOfIt) {
    WriteFile(Dir() / "after.txt", "x");
    WriteFile(Dir() / "Tidra.bat", "REM\n" + Waiter("printf 'REM\\n' > Tidra.bat") + "\ncopy after.txt copied.txt\n");
    EXPECT_FALSE(platform::FileLockHeld("Tidra.bat"));
    int result = -1;
    std::thread batch([&] {
        std::istringstream in;
        result = platform::RunBatchFile("Tidra.bat", in, out);
    });
    const bool locked = Eventually([] { return platform::FileLockHeld("Tidra.bat"); });
    WriteFile(Dir() / "go", "");
    batch.join();
    EXPECT_TRUE(locked);
    EXPECT_EQ(result, 0) << out.str();
    EXPECT_EQ(ReadFile(Dir() / "Tidra.bat"), "REM\n");  // written again while it ran
    EXPECT_TRUE(fs::exists(Dir() / "copied.txt")) << out.str();
    EXPECT_FALSE(platform::FileLockHeld("Tidra.bat"));
}

// Until its last run is done, a batch marks each folder where a run of it
// runs, also between two runs; the pause at its end holds no mark.
TEST_F(BatchRunner, ItMarksTheFoldersOfItsRunsUntilItsLastRunIsDone) {
    const fs::path bay = Dir() / "Bay", sea = Dir() / "Sea";
    const std::string text = Block("Run_1", bay, "N1.dat") + "REM\ncd   " + BatchPath(Dir()) + "\n" + Waiter() +
                             "\n" + Block("Run_2", sea, "N2.dat") + "pause\n";
    WriteFile(bay / "data" / "N1.dat", "bay\n");
    WriteFile(sea / "data" / "N2.dat", "sea\n");
    WriteFile(Dir() / "Tidra.bat", text);
    int result = -1;
    std::thread batch([&] {
        std::istringstream in;
        result = platform::RunBatchFile("Tidra.bat", in, out);
    });
    // Between the runs (the waiter runs in the test folder), both run folders are marked.
    const bool between = Eventually([&] { return fs::exists(bay / "exe" / "marker.txt"); }) &&
                         platform::BatchRunningIn((bay / "exe").string()) &&
                         platform::BatchRunningIn((sea / "exe").string());
    WriteFile(Dir() / "go", "");
    batch.join();
    EXPECT_TRUE(between) << out.str();
    EXPECT_EQ(result, 0) << out.str();
    for (const fs::path& folder : {bay / "exe", sea / "exe"}) EXPECT_FALSE(platform::BatchRunningIn(folder.string()));

    // At the pause after its last run, nothing is marked any more: the
    // answer is asked for there, and the marks looked at then.
    struct LookingBuffer : std::streambuf {
        std::function<void()> Look;
        int_type underflow() override {
            if (Look) std::exchange(Look, nullptr)();
            return traits_type::eof();
        }
    } buffer;
    std::optional<bool> markedAtPause;
    buffer.Look = [&] { markedAtPause = platform::BatchRunningIn((bay / "exe").string()); };
    std::istream answers(&buffer);
    WriteFile(Dir() / "Tidra.bat", Block("Run_1", bay, "N1.dat") + "pause\n");
    EXPECT_EQ(platform::RunBatchFile("Tidra.bat", answers, out), 0) << out.str();
    EXPECT_EQ(markedAtPause, false);
}

// The runner program locks the transcript it writes for as long as it (and
// the models it starts) write there; a new transcript then takes the first
// free numbered name, and the usual name again once the batch has ended.
TEST_F(BatchRunner, TranscriptInUseGivesTheNextBatchANumberedOne) {
    WriteFile(Dir() / "Tidra.bat", "REM\n" + Waiter() + "\npause\n");
    WriteFile(Dir() / "Tidra.log", "an old transcript of a batch that ended\n");
    EXPECT_EQ(platform::FreeLogName("Tidra.log"), "Tidra.log");
    std::thread batch([] { CommandOutput(std::string(TIDRA_BATCH_PROGRAM) + " Tidra.bat > Tidra.log 2>&1 </dev/null"); });
    const bool locked = Eventually([] { return platform::FileLockHeld("Tidra.log"); });
    struct Case {
        const char* Name;
        std::vector<std::string> Taken;
        const char* Free;
    } cases[] = {
        {"Tidra.log", {}, "Tidra_2.log"},
        {"Tidra.log", {"Tidra_2.log"}, "Tidra_3.log"},
        {"Other.log", {}, "Other.log"},
        {"Other.log", {(Dir() / "Other.log").string()}, "Other_2.log"},  // the same file by its full path
        {"my.runs.log", {"my.runs.log", "my.runs_2.log"}, "my.runs_3.log"},
        {"plain", {"plain"}, "plain_2"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::FreeLogName(c.Name, c.Taken), c.Free) << c.Name;
    WriteFile(Dir() / "go", "");
    batch.join();
    EXPECT_TRUE(locked);
    EXPECT_NE(ReadFile(Dir() / "Tidra.log").find("Press any key to continue"), std::string::npos);
    EXPECT_EQ(platform::FreeLogName("Tidra.log"), "Tidra.log");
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

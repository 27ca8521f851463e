// One model at a time in a run's folder: a second model started where one
// runs ends at once and leaves that run alone. A tree of models holds every
// folder it names.
#include "ModelProgramFixture.h"

#include "platform/RunLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModelProgramLock : public TempDirTest {};

// Starts the model program in dir, its console into the file given (outside
// the run's folders); the process id, or -1.
pid_t StartModel(const fs::path& dir, const fs::path& console) {
    const std::string program = TIDRA_MODEL_PROGRAM;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every file under the folders, with its size, time of change and bytes.
std::map<std::string, std::string> Snapshot(const std::vector<fs::path>& folders) {
    std::map<std::string, std::string> files;
    for (const fs::path& folder : folders)
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            files[entry.path().string()] = std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                                           "." + std::to_string(info.st_mtim.tv_nsec) + " " +
                                           (entry.is_regular_file() ? ReadFile(entry.path()) : std::string());
        }
    return files;
}

// What a model started in a folder of another one's run met: the files of
// the folders watched before it started and after it ended, its exit code
// (-1: not started), and the other's once let go on to its end.
struct Meeting {
    std::map<std::string, std::string> Before, After;
    int Code = -1;
    int HolderCode = -1;
};

// A model started in `exe` (its console into `console`), when `start`, while
// `holder`, held still, runs; the holder then let go on to its end.
Meeting StartBeside(pid_t holder, bool start, const fs::path& exe, const fs::path& console,
                    const std::vector<fs::path>& watched) {
    Meeting m;
    m.Before = Snapshot(watched);
    const pid_t second = start ? StartModel(exe, console) : -1;
    m.Code = second > 0 ? WaitFor(second) : -1;
    m.After = Snapshot(watched);
    kill(holder, SIGCONT);
    m.HolderCode = WaitFor(holder);
    return m;
}

// The first model is held still (stopped) once it has taken its folder, so
// that the second start meets it whatever the speed of the machine; the
// second stops with 1 and the holder's process id, and leaves every file of
// the two folders as it was. The first then runs to its end, and its results
// read back whole with the HDF tools.
TEST_F(ModelProgramLock, SecondModelInTheSameFolderStopsAndTouchesNothing) {
    Simulation bay(Dir() / "Bay", OpenBasin(10, 16), TideGauge(5, 16, 0.5f));
    bay.WriteRun({.Number = 1, .End = "2000 1 1 6 0 0", .OutputTimes = "0 1800"});
    fs::copy_file(bay.Data("Nomfich_1.dat"), bay.Exe() / "nomfich.dat");

    const pid_t first = StartModel(bay.Exe(), Dir() / "first.txt");
    ASSERT_GT(first, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<long> holder;
    while (holder != first && std::chrono::steady_clock::now() < until) {
        holder = platform::RunLockHolder(bay.Exe().string());
        if (holder != first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kill(first, SIGSTOP), 0);
    const bool taken = holder == first;
    const Meeting met = StartBeside(first, taken, bay.Exe(), Dir() / "second.txt", {bay.Exe(), bay.Root() / "res"});
    ASSERT_TRUE(taken) << "the first model never held its folder: " << ReadFile(Dir() / "first.txt");

    EXPECT_EQ(met.Code, 1);
    EXPECT_EQ(ReadFile(Dir() / "second.txt"), " Another model (process " + std::to_string(first) + ") runs in " +
                                                  bay.Exe().string() +
                                                  "; this one stops and leaves the files of that run alone.\n");
    EXPECT_EQ(met.After, met.Before);

    EXPECT_EQ(met.HolderCode, 0) << ReadFile(Dir() / "first.txt");
    EXPECT_FALSE(fs::exists(bay.Exe() / "Error_and_Messages_2.log"));
    EXPECT_FALSE(fs::exists(bay.Exe() / "UsedKeyWords_2.dat"));
    EXPECT_EQ(CommandOutput("h5dump '" + bay.Results5(1).string() + "' > /dev/null 2>&1; echo $?"), "0\n");
    for (const char* file : {"TransientHydrodynamics_1.hdf", "TransientWaterProperties_1.hdf"})
        EXPECT_EQ(CommandOutput("hdp dumpsds '" + bay.Res(file).string() + "' > /dev/null 2>&1; echo $?"), "0\n")
            << file;
    Results5 results(bay.Results5(1));
    ASSERT_TRUE(results.Open());
    EXPECT_EQ(results.Count("/Results/Waterlevel"), 13);
    // Its folder is free again: the next model runs there.
    EXPECT_FALSE(platform::RunLockHolder(bay.Exe().string()));
}

// A link in the lock file's place stops the model at its start, named; the
// file it leads to keeps its bytes, and the model writes no log.
TEST_F(ModelProgramLock, ALinkInTheLockFilesPlaceStopsTheModel) {
    Simulation bay(Dir() / "Bay", OpenBasin(10, 16), TideGauge(5, 16, 0.5f));
    bay.WriteRun({});
    fs::copy_file(bay.Data("Nomfich_1.dat"), bay.Exe() / "nomfich.dat");
    WriteFile(Dir() / "notes.txt", "the user's notes\n");
    const fs::path lockFile = bay.Exe() / platform::RunLockFileName;
    fs::create_symlink(Dir() / "notes.txt", lockFile);
    const auto before = Snapshot({bay.Root()});
    const pid_t model = StartModel(bay.Exe(), Dir() / "model.txt");
    ASSERT_GT(model, 0);
    EXPECT_EQ(WaitFor(model), 1);
    EXPECT_EQ(ReadFile(Dir() / "model.txt"), " The model cannot run in " + bay.Exe().string() + ": the lock file " +
                                                 lockFile.string() +
                                                 " is a symbolic link, which the model does not follow; remove it.\n");
    EXPECT_EQ(ReadFile(Dir() / "notes.txt"), "the user's notes\n");
    EXPECT_EQ(Snapshot({bay.Root()}), before);
}

// The process id of the model once it holds the folder (and has written
// its id), or nothing after a minute.
bool HoldsFolder(pid_t model, const fs::path& folder) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (platform::RunLockHolder(folder.string()) == model) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string Refusal(pid_t holder, const fs::path& folder) {
    return " Another model (process " + std::to_string(holder) + ") runs in " + folder.string() +
           "; this one stops and leaves the files of that run alone.\n";
}

// A father and a son over 6 x 6 of its cells, as a tree in the father's own
// folder: "tree.dat" in Father/exe names that folder (by another text) and
// Son/exe. Every list names its files from any folder two levels down.
class ModelProgramLockTree : public ModelProgramLock {
protected:
    void SetUp() override {
        ModelProgramLock::SetUp();
        fatherSimulation.emplace(Dir() / "Father", OpenBasin(12, 20), TideGauge(6, 20, 0.5f));
        sonSimulation.emplace(Dir() / "Son", SonGrid(), TideGauge(1, 1, 0.0f));
        father.WriteRun({}, "..\\..\\Father\\");
        son.WriteRun({.Hydrodynamic = "SUBMODEL : 1\nRADIATION : 0\n"}, "..\\..\\Son\\");
        for (const Simulation* s : {&father, &son}) fs::copy_file(s->Data("Nomfich_1.dat"), s->Exe() / "nomfich.dat");
        WriteFile(father.Exe() / "tree.dat", "Model tree\nheader\n+..\\..\\Father\\exe\n++..\\..\\Son\\exe\n");
    }

    static BathymetryFile SonGrid() {
        std::vector<float> depths;
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) depths.push_back(5.0f + 0.25f * static_cast<float>(j + 7));
        BathymetryFile grid = BathymetryFile::Regular(6, 6, depths, 1000.0f, 1000.0f);
        grid.OriginX = 7000.0f;
        grid.OriginY = 3000.0f;
        return grid;
    }

    // Every result file of the two models with its bytes.
    std::map<std::string, std::string> Results() const {
        std::map<std::string, std::string> files;
        for (const Simulation* s : {&father, &son})
            for (const auto& entry : fs::recursive_directory_iterator(s->Root() / "res"))
                if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
        return files;
    }

    std::optional<Simulation> fatherSimulation, sonSimulation;  // made in the test's folder
    Simulation& father = *fatherSimulation;
    Simulation& son = *sonSimulation;
};

// The tree takes its son's folder too: a model started there while the tree
// runs (held still once it holds the son's folder) stops at once, naming the
// tree, and touches no file of the son; the tree ends as it does alone, its
// results the same to the byte (and the tree does not refuse itself for
// naming the folder it starts in).
TEST_F(ModelProgramLockTree, ASecondModelInASonsFolderStopsAndTheTreeRunsOn) {
    const ProgramRun alone = RunIn(father.Exe(), TIDRA_MODEL_PROGRAM);
    ASSERT_EQ(alone.ExitCode, 0) << alone.Console;
    const auto aloneResults = Results();
    ASSERT_TRUE(aloneResults.count(father.Results5(1).string()) && aloneResults.count(son.Results5(1).string()));
    EXPECT_FALSE(platform::RunLockHolder(son.Exe().string()));

    const pid_t tree = StartModel(father.Exe(), Dir() / "tree.txt");
    ASSERT_GT(tree, 0);
    const bool taken = HoldsFolder(tree, son.Exe());
    ASSERT_EQ(kill(tree, SIGSTOP), 0);
    const Meeting met = StartBeside(tree, taken, son.Exe(), Dir() / "second.txt", {son.Exe(), son.Root() / "res"});
    ASSERT_TRUE(taken) << "the tree never held its son's folder: " << ReadFile(Dir() / "tree.txt");

    EXPECT_EQ(met.Code, 1);
    EXPECT_EQ(ReadFile(Dir() / "second.txt"), Refusal(tree, son.Exe()));
    EXPECT_EQ(met.After, met.Before);
    EXPECT_EQ(met.HolderCode, 0) << ReadFile(Dir() / "tree.txt");
    const auto results = Results();
    EXPECT_EQ(results.size(), aloneResults.size());
    for (const auto& [file, bytes] : aloneResults) {
        const auto found = results.find(file);
        EXPECT_TRUE(found != results.end() && found->second == bytes) << file << " differs from the run alone";
    }
    for (const fs::path& folder : {father.Exe(), son.Exe()}) EXPECT_FALSE(platform::RunLockHolder(folder.string()));
}

// A model that runs in a son's folder first: the tree stops at its start,
// naming that model and the son's folder, and touches no file of its own
// folders (no log, no result).
TEST_F(ModelProgramLockTree, ATreeThatNamesAFolderWhereAModelRunsStopsAtItsStart) {
    Simulation lone(Dir() / "Lone", OpenBasin(10, 16), TideGauge(5, 16, 0.5f));
    lone.WriteRun({}, "..\\..\\Lone\\");
    fs::copy_file(lone.Data("Nomfich_1.dat"), son.Exe() / "nomfich.dat", fs::copy_options::overwrite_existing);
    const pid_t model = StartModel(son.Exe(), Dir() / "model.txt");
    ASSERT_GT(model, 0);
    const bool taken = HoldsFolder(model, son.Exe());
    ASSERT_EQ(kill(model, SIGSTOP), 0);
    const Meeting met = StartBeside(model, taken, father.Exe(), Dir() / "tree.txt", {father.Root(), son.Root()});
    ASSERT_TRUE(taken) << "the model never held its folder: " << ReadFile(Dir() / "model.txt");

    EXPECT_EQ(met.Code, 1);
    EXPECT_EQ(ReadFile(Dir() / "tree.txt"), Refusal(model, son.Exe()));
    EXPECT_EQ(met.After, met.Before);
    EXPECT_FALSE(platform::RunLockHolder(father.Exe().string()));
    EXPECT_EQ(met.HolderCode, 0) << ReadFile(Dir() / "model.txt");
}

}  // namespace
}  // namespace tidra::test

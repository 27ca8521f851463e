// One model at a time in a run's folder: a second model started where one
// runs ends at once and leaves that run alone.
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
    const auto before = Snapshot({bay.Exe(), bay.Root() / "res"});
    const pid_t second = taken ? StartModel(bay.Exe(), Dir() / "second.txt") : -1;
    const int secondCode = second > 0 ? WaitFor(second) : -1;
    const auto after = Snapshot({bay.Exe(), bay.Root() / "res"});
    kill(first, SIGCONT);
    const int firstCode = WaitFor(first);
    ASSERT_TRUE(taken) << "the first model never held its folder: " << ReadFile(Dir() / "first.txt");

    EXPECT_EQ(secondCode, 1);
    EXPECT_EQ(ReadFile(Dir() / "second.txt"), " Another model (process " + std::to_string(first) + ") runs in " +
                                                  bay.Exe().string() +
                                                  "; this one stops and leaves the files of that run alone.\n");
    EXPECT_EQ(after, before);

    EXPECT_EQ(firstCode, 0) << ReadFile(Dir() / "first.txt");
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

}  // namespace
}  // namespace tidra::test

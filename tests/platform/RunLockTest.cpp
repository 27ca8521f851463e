#include "platform/RunLock.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class RunLock : public TempDirTest {};

// The first taker holds the folder and writes its process id; a second
// attempt (another open, also in the same process) is refused with that id
// and leaves the file as it is; released, the folder is free again.
TEST_F(RunLock, OneHolderAtATimeAndTheOtherIsToldWho) {
    const std::string folder = Dir().string();
    EXPECT_FALSE(platform::RunLockHolder(folder));
    EXPECT_FALSE(fs::exists(Dir() / platform::RunLockFileName));  // a look makes no file
    platform::RunLockAttempt first = platform::TakeRunLock(folder);
    ASSERT_TRUE(first.Lock.Held()) << first.Failure;
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(ReadFile(Dir() / platform::RunLockFileName), pid + "\n");
    EXPECT_EQ(platform::RunLockHolder(folder), ::getpid());

    const platform::RunLockAttempt second = platform::TakeRunLock(folder);
    EXPECT_FALSE(second.Lock.Held());
    EXPECT_TRUE(second.HeldByOther);
    EXPECT_EQ(second.HolderPid, ::getpid());
    EXPECT_TRUE(second.Failure.empty());
    EXPECT_EQ(ReadFile(Dir() / platform::RunLockFileName), pid + "\n");

    first.Lock.Release();
    EXPECT_FALSE(platform::RunLockHolder(folder));  // the file left behind means nothing
    EXPECT_TRUE(platform::TakeRunLock(folder).Lock.Held());
}

// A holder that is killed leaves its lock file behind, and the lock with it.
TEST_F(RunLock, KilledHolderFreesTheFolder) {
    const std::string folder = Dir().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const platform::RunLockAttempt held = platform::TakeRunLock(folder);
        if (held.Lock.Held()) pause();
        _exit(3);
    }
    std::optional<long> holder;
    for (int i = 0; i < 1000 && holder != child; ++i) {
        holder = platform::RunLockHolder(folder);
        if (holder != child) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(holder, child);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(fs::exists(Dir() / platform::RunLockFileName));
    EXPECT_FALSE(platform::RunLockHolder(folder));
    EXPECT_TRUE(platform::TakeRunLock(folder).Lock.Held());
}

TEST_F(RunLock, FolderWithoutRoomForTheLockFileIsAFailureNotAHolder) {
    const platform::RunLockAttempt attempt = platform::TakeRunLock((Dir() / "missing").string());
    EXPECT_FALSE(attempt.Lock.Held());
    EXPECT_FALSE(attempt.HeldByOther);
    EXPECT_NE(attempt.Failure.find((Dir() / "missing" / platform::RunLockFileName).string() + " cannot be made"),
              std::string::npos)
        << attempt.Failure;
}

// Shared locks on a file: several at once; held while any is; a file that
// is not there or no regular file holds none.
TEST_F(RunLock, SharedFileLocks) {
    WriteFile(Dir() / "Tidra.bat", "pause\n");
    EXPECT_FALSE(platform::FileLockHeld("Tidra.bat"));
    platform::HeldLock a = platform::ShareFileLock("Tidra.bat");
    platform::HeldLock b = platform::ShareFileLock(Dir().string() + "/Tidra.bat");
    EXPECT_TRUE(a.Held());
    EXPECT_TRUE(b.Held());
    EXPECT_TRUE(platform::FileLockHeld("Tidra.bat"));
    a.Release();
    EXPECT_TRUE(platform::FileLockHeld("Tidra.bat"));
    platform::HeldLock moved = std::move(b);
    EXPECT_FALSE(b.Held());
    EXPECT_TRUE(platform::FileLockHeld("Tidra.bat"));
    moved.Release();
    EXPECT_FALSE(platform::FileLockHeld("Tidra.bat"));
    EXPECT_FALSE(platform::ShareFileLock("none.bat").Held());
    EXPECT_FALSE(platform::FileLockHeld("none.bat"));

    // A file open for writing is locked for as long as it stays open.
    const int log = ::open("Tidra.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(log, 0);
    EXPECT_TRUE(platform::LockOpenFile(log));
    EXPECT_TRUE(platform::FileLockHeld("Tidra.log"));
    ::close(log);
    EXPECT_FALSE(platform::FileLockHeld("Tidra.log"));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_FALSE(platform::LockOpenFile(pipeEnds[1]));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

}  // namespace

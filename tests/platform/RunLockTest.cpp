#include "platform/RunLock.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// What stands in the lock file's place and is not a file of the program's
// alone is refused, named, and left as it is; nothing is written through it,
// and a look at it finds no holder (and does not wait on a pipe).
TEST_F(RunLock, ALinkOrAnythingButAPlainFileInItsPlaceIsRefused) {
    const fs::path lockFile = Dir() / platform::RunLockFileName;
    const struct {
        const char* Kind;
        std::function<void()> Make;
        const char* Said;
    } cases[] = {
        {"symbolic link", [&] { fs::create_symlink(Dir() / "victim.txt", lockFile); }, "is a symbolic link"},
        {"symbolic link to nothing", [&] { fs::create_symlink(Dir() / "made.txt", lockFile); }, "is a symbolic link"},
        {"hard link", [&] { fs::create_hard_link(Dir() / "victim.txt", lockFile); }, "is a hard link (the file has 2 names)"},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0644), 0); }, "is no regular file"},
        {"folder", [&] { fs::create_directory(lockFile); }, "is no regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        fs::remove_all(lockFile);
        WriteFile(Dir() / "victim.txt", "the user's own words\n");
        c.Make();
        const platform::RunLockAttempt attempt = platform::TakeRunLock(Dir().string());
        EXPECT_FALSE(attempt.Lock.Held());
        EXPECT_FALSE(attempt.HeldByOther);
        EXPECT_NE(attempt.Failure.find("the lock file " + lockFile.string() + " " + c.Said), std::string::npos)
            << attempt.Failure;
        EXPECT_EQ(ReadFile(Dir() / "victim.txt"), "the user's own words\n");
        EXPECT_FALSE(fs::exists(Dir() / "made.txt"));
        EXPECT_TRUE(fs::symlink_status(lockFile).type() != fs::file_type::not_found);
        EXPECT_FALSE(platform::RunLockHolder(Dir().string()));
        EXPECT_FALSE(platform::TakeRunLocks({Dir().string()}).Taken);
    }
}

// The folders of a run are each taken once, whatever names they are given
// (another text, a link to the folder), so that a run does not refuse itself;
// a folder that is not there is left out. Another taker of any of them is
// refused, told which one, and makes no lock file in its other folders; the
// run's locks go all at once.
TEST_F(RunLock, TheFoldersOfARunAreTakenOnceEach) {
    fs::create_directories(Dir() / "Father" / "exe");
    fs::create_directories(Dir() / "Son" / "exe");
    fs::create_directory_symlink(Dir() / "Son" / "exe", Dir() / "SonLink");
    platform::RunLocksAttempt run = platform::TakeRunLocks(
        {".", "..\\" + Dir().filename().string() + "\\Father\\exe", "Father/exe", "Son/./exe", "SonLink",
         "Father/../Son/exe", "Missing\\exe", Dir().string()});
    ASSERT_TRUE(run.Taken) << run.Folder << ": " << run.Refusal.Failure;
    EXPECT_EQ(run.Locks.size(), 3u);
    for (const fs::path& folder : {Dir(), Dir() / "Father" / "exe", Dir() / "Son" / "exe"})
        EXPECT_EQ(platform::RunLockHolder(folder.string()), ::getpid()) << folder;
    EXPECT_FALSE(fs::exists(Dir() / "Missing"));

    fs::create_directory(Dir() / "Free");
    const platform::RunLocksAttempt second = platform::TakeRunLocks({"Free", "Elsewhere", "SonLink"});
    EXPECT_FALSE(second.Taken);
    EXPECT_FALSE(fs::exists(Dir() / "Free" / platform::RunLockFileName));  // none made where it was free
    EXPECT_TRUE(second.Locks.empty());
    EXPECT_EQ(second.Folder, "SonLink");
    EXPECT_TRUE(second.Refusal.HeldByOther);
    EXPECT_EQ(second.Refusal.HolderPid, ::getpid());

    run.Locks.clear();
    for (const fs::path& folder : {Dir(), Dir() / "Father" / "exe", Dir() / "Son" / "exe"})
        EXPECT_FALSE(platform::RunLockHolder(folder.string())) << folder;
    EXPECT_TRUE(platform::TakeRunLocks({"SonLink"}).Taken);
}

// ---------------------------------------------------------------------------
// Lock files of another user. The tests run as root (as CI does) and play the
// other user (nobody, 65534) in a child process, in a folder every user may
// write in.

constexpr uid_t Nobody = 65534;

class RunLockOtherUser : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
        fs::permissions(Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(Shared());
        ::chmod(Shared().c_str(), 0777);
        // The other user must reach the folder.
        const std::string reached = AsNobody([&] {
            return ::access(Shared().c_str(), W_OK | X_OK) == 0 ? std::string() : "SKIP";
        });
        if (reached == "SKIP") GTEST_SKIP() << "user " << Nobody << " cannot reach " << Shared();
        ASSERT_EQ(reached, "");
    }
    fs::path Shared() const { return Dir() / "shared"; }
    fs::path LockFile() const { return Shared() / platform::RunLockFileName; }

    // Runs what in a child process as user and group 65534; what it says (empty
    // when all went as it should).
    static std::string AsNobody(const std::function<std::string()>& what) {
        int ends[2];
        if (::pipe(ends) != 0) return "no pipe";
        const pid_t child = fork();
        if (child < 0) return "no fork";
        if (child == 0) {
            ::close(ends[0]);
            std::string said;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
                ::setresuid(Nobody, Nobody, Nobody) != 0)
                said = "SKIP";
            else
                said = what();
            [[maybe_unused]] const ssize_t n = ::write(ends[1], said.data(), said.size());
            _exit(0);
        }
        ::close(ends[1]);
        std::string said;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
        ::close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return said;
    }

    // A lock file left by a model of root that has ended: root's, 0644.
    void LeaveStaleFile() {
        ASSERT_TRUE(platform::TakeRunLock(Shared().string()).Lock.Held());
        struct stat info {};
        ASSERT_EQ(::stat(LockFile().c_str(), &info), 0);
        ASSERT_EQ(info.st_uid, 0u);
        ASSERT_EQ(info.st_mode & 07777, 0644u);
    }
};

// A lock file that another user left and no model holds means nothing: the
// other user's model runs, its lock file in place of the old one (and the
// first user's model runs after it in turn).
TEST_F(RunLockOtherUser, ALockFileLeftByAnotherUserDoesNotStopARun) {
    LeaveStaleFile();
    const std::string said = AsNobody([&]() -> std::string {
        const platform::RunLockAttempt attempt = platform::TakeRunLock(Shared().string());
        if (!attempt.Lock.Held()) return "not taken: " + attempt.Failure;
        if (platform::RunLockHolder(Shared().string()) != ::getpid()) return "the holder is not told";
        struct stat info {};
        if (::stat(LockFile().c_str(), &info) != 0 || info.st_uid != Nobody) return "the lock file is not nobody's";
        if (ReadFile(LockFile()) != std::to_string(::getpid()) + "\n") return "the lock file holds no process id";
        return {};
    });
    EXPECT_EQ(said, "");
    EXPECT_FALSE(platform::RunLockHolder(Shared().string()));
    EXPECT_TRUE(platform::TakeRunLock(Shared().string()).Lock.Held());
}

// A lock file of another user that a model holds still refuses, with the
// holder's process id, and is left as it is.
TEST_F(RunLockOtherUser, ALockFileThatAnotherUsersModelHoldsRefuses) {
    const platform::RunLockAttempt held = platform::TakeRunLock(Shared().string());
    ASSERT_TRUE(held.Lock.Held());
    const std::string pid = std::to_string(::getpid());
    const std::string said = AsNobody([&]() -> std::string {
        if (platform::RunLockHolder(Shared().string()) != std::stol(pid)) return "the look does not see the holder";
        const platform::RunLockAttempt attempt = platform::TakeRunLock(Shared().string());
        if (attempt.Lock.Held()) return "taken while another holds it";
        if (!attempt.HeldByOther || attempt.HolderPid != std::stol(pid))
            return "not told who holds it: " + attempt.Failure;
        return {};
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(ReadFile(LockFile()), pid + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(LockFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
}

// In a sticky folder the other user cannot remove a stale lock file that is
// not theirs: the attempt says so and leaves it.
TEST_F(RunLockOtherUser, AStaleLockFileThatCannotBeRemovedIsSaidSo) {
    ::chmod(Shared().c_str(), 01777);
    LeaveStaleFile();
    const std::string before = ReadFile(LockFile());
    const std::string said = AsNobody([&]() -> std::string {
        const platform::RunLockAttempt attempt = platform::TakeRunLock(Shared().string());
        if (attempt.Lock.Held() || attempt.HeldByOther) return "taken or held";
        return attempt.Failure;
    });
    EXPECT_EQ(said, "the lock file " + LockFile().string() +
                        ", which this user may not write and no model holds, cannot be removed: Operation not "
                        "permitted (in this folder only the file's owner or the folder's owner may remove it)");
    EXPECT_EQ(ReadFile(LockFile()), before);
}

// The takers' file of another user that this one cannot open for writing
// (copied with its mode 0644, as cp -r leaves it) is refused at once with
// the reason, for a lock of any name in the folder: only a file made a
// moment ago, whose maker has not set its mode yet, is waited for.
TEST_F(RunLockOtherUser, ATakersFileOfAnotherUserThatCannotBeWrittenIsRefusedAtOnce) {
    const fs::path taking = Shared() / "tidra_model.taking";
    WriteFile(taking, "");
    ::chmod(taking.c_str(), 0644);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string said = AsNobody([&]() -> std::string {
        for (const char* name : {platform::RunLockFileName, "Bay.tdp.lock"}) {
            const auto start = std::chrono::steady_clock::now();
            const platform::RunLockAttempt attempt = platform::TakeFolderLock(Shared().string(), name);
            const auto took = std::chrono::steady_clock::now() - start;
            if (attempt.Lock.Held() || attempt.HeldByOther) return "taken or held";
            const std::string expected = "the file " + taking.string() +
                                         ", which the takers of the lock lock in turn, cannot be opened for writing: "
                                         "Permission denied; remove it";
            if (attempt.Failure != expected) return "said: " + attempt.Failure;
            if (took > std::chrono::milliseconds(500))
                return std::string(name) + " refused after " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms";
        }
        return {};
    });
    EXPECT_EQ(said, "");
}

// Models of both users start at once on a folder with a stale lock file of
// either: in each round exactly one holds it, and the others are refused as
// by a holder. So too where every lock is a byte-range lock (NFS).
class RunLockTakers : public RunLockOtherUser, public ::testing::WithParamInterface<platform::LockAnswers> {};

INSTANTIATE_TEST_SUITE_P(RunLockOtherUser, RunLockTakers,
                         ::testing::Values(platform::LockAnswers::System, platform::LockAnswers::ByteRange),
                         [](const auto& info) {
                             return info.param == platform::LockAnswers::System ? "Local" : "ByteRangeLocksAsOnNfs";
                         });

TEST_P(RunLockTakers, OfModelsStartedAtOnceExactlyOneHoldsTheFolder) {
    platform::SetLockAnswers(GetParam());
    constexpr int Rounds = 12, Takers = 6;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(LockFile());
        if (round % 2 == 0) {
            LeaveStaleFile();
        } else {
            ASSERT_EQ(AsNobody([&] {
                          return platform::TakeRunLock(Shared().string()).Lock.Held() ? std::string() : "not taken";
                      }),
                      "");
        }
        // Every third round all takers are the other user of the stale file.
        int go[2], told[2], end[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(told), 0);
        ASSERT_EQ(::pipe(end), 0);
        std::vector<pid_t> children;
        for (int t = 0; t < Takers; ++t) {
            const bool nobody = round % 3 == 2 ? round % 2 == 0 : t % 2 == 0;
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                ::close(told[0]);
                ::close(end[1]);
                char result = 'S';
                char c;
                while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
                }
                platform::RunLockAttempt attempt;
                if (!nobody || (::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
                                ::setresuid(Nobody, Nobody, Nobody) == 0)) {
                    attempt = platform::TakeRunLock(Shared().string());
                    result = attempt.Lock.Held() ? 'H' : attempt.HeldByOther ? 'O' : 'F';
                }
                [[maybe_unused]] ssize_t n = ::write(told[1], &result, 1);
                while (::read(end[0], &c, 1) < 0 && errno == EINTR) {
                }
                _exit(0);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(told[1]);
        ::close(end[0]);
        ::close(go[1]);  // all start
        std::string results;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (results.size() < static_cast<std::size_t>(Takers) && std::chrono::steady_clock::now() < until) {
            pollfd ready{told[0], POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[16];
            const ssize_t n = ::read(told[0], buffer, sizeof buffer);
            if (n == 0) break;
            if (n > 0) results.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(end[1]);  // all end
        ::close(told[0]);
        for (const pid_t child : children) waitpid(child, nullptr, 0);
        EXPECT_EQ(std::count(results.begin(), results.end(), 'H'), 1) << results;
        EXPECT_EQ(std::count(results.begin(), results.end(), 'O'), Takers - 1) << results;
    }
    platform::SetLockAnswers(platform::LockAnswers::System);
}

// Where every lock is a byte-range lock of the server (NFS, flock() too), a
// write lock needs a file open for writing: the folder is still taken by one
// at a time, the holder told, and a stale lock file of another user replaced.
TEST_F(RunLockOtherUser, OnByteRangeLocksAsOnNfsTheFolderIsTakenAndAStaleFileReplaced) {
    platform::SetLockAnswers(platform::LockAnswers::ByteRange);
    {
        platform::RunLockAttempt first = platform::TakeRunLock(Shared().string());
        ASSERT_TRUE(first.Lock.Held()) << first.Failure;
        EXPECT_EQ(platform::RunLockHolder(Shared().string()), ::getpid());
        const platform::RunLockAttempt second = platform::TakeRunLock(Shared().string());
        EXPECT_FALSE(second.Lock.Held());
        EXPECT_TRUE(second.HeldByOther) << second.Failure;
        EXPECT_EQ(second.HolderPid, ::getpid());
    }
    LeaveStaleFile();
    const std::string said = AsNobody([&]() -> std::string {
        const platform::RunLockAttempt attempt = platform::TakeRunLock(Shared().string());
        if (!attempt.Lock.Held()) return "not taken: " + attempt.Failure;
        struct stat info {};
        if (::stat(LockFile().c_str(), &info) != 0 || info.st_uid != Nobody) return "the lock file is not nobody's";
        return platform::RunLockHolder(Shared().string()) == ::getpid() ? std::string() : "the holder is not told";
    });
    EXPECT_EQ(said, "");
    platform::SetLockAnswers(platform::LockAnswers::System);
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

// A file system that gives no locks at all: the run goes on, and the warning
// on the console names the folder; a look finds no holder.
TEST_F(RunLock, AFolderThatGivesNoLocksIsTakenWithAWarning) {
    std::ostringstream console;
    platform::SetLockWarningStream(&console);
    platform::SetLockAnswers(platform::LockAnswers::None);
    fs::create_directory(Dir() / "exe");
    const std::string folder = (Dir() / "exe").string();
    const platform::RunLocksAttempt run = platform::TakeRunLocks({folder});
    EXPECT_TRUE(run.Taken) << run.Refusal.Failure;
    const std::string warning = "The folder " + folder +
                                " gives no locks: No locks available; the run goes on without its lock, and nothing "
                                "keeps another model from running there at the same time.";
    EXPECT_EQ(run.Warnings, std::vector<std::string>{warning});
    EXPECT_EQ(console.str(), " " + warning + "\n");
    EXPECT_FALSE(platform::RunLockHolder(folder));
    EXPECT_TRUE(platform::TakeRunLocks({folder}).Taken);  // a second taker cannot be kept out either
    platform::SetLockAnswers(platform::LockAnswers::System);
    platform::SetLockWarningStream(nullptr);
}

}  // namespace

// The parallel loops: every index runs exactly once in contiguous pieces, and
// every element of a flat range in one piece, whatever the number of threads;
// a thread done with its block takes the pieces left of a slow one, and a
// loop does not wait for a worker it woke that has not started; a stop
// inside a block reaches the caller; a loop inside a loop runs on its thread. The defaults: small loops on the calling thread, large ones on the
// threads; as many threads as the cores the process may use; threads that
// spin a little before they sleep, and only while the cores are theirs.
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class ParallelLoops : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetThreadCount(GetParam()); }
    void TearDown() override { SetThreadCount(0); }
};

TEST_P(ParallelLoops, EveryIndexOnceInContiguousPieces) {
    EXPECT_EQ(ThreadCount(), GetParam());
    struct Range {
        int First, Last;
    };
    for (const Range r : {Range{5, 4}, Range{3, 3}, Range{-2, 1}, Range{0, 6}, Range{-7, 1000}}) {
        const int n = r.Last - r.First + 1;
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(std::max(n, 0)));
        std::atomic<int> blocks{0};
        ParallelBlocks(r.First, r.Last, [&](int first, int last) {
            ASSERT_LE(first, last);
            ++blocks;
            for (int x = first; x <= last; ++x) ++seen[static_cast<std::size_t>(x - r.First)];
        });
        for (const auto& s : seen) ASSERT_EQ(s.load(), 1) << r.First << ".." << r.Last;
        // A piece or a few for each thread, never a piece of every index of a large loop.
        const int least = std::min(std::max(n, 0), GetParam());
        EXPECT_GE(blocks.load(), least) << r.First << ".." << r.Last;
        EXPECT_LE(blocks.load(), GetParam() == 1 ? least : std::min(std::max(n, 0), 8 * GetParam()))
            << r.First << ".." << r.Last;

        std::vector<std::atomic<int>> each(seen.size());
        ParallelFor(r.First, r.Last, [&](int x) { ++each[static_cast<std::size_t>(x - r.First)]; });
        for (const auto& s : each) ASSERT_EQ(s.load(), 1);
    }
}

TEST_P(ParallelLoops, PiecesCoverAFlatRangeOnce) {
    for (const std::size_t count : {0u, 1u, 16384u, 16385u, 100000u}) {
        std::vector<std::atomic<int>> seen(count);
        ParallelPieces(count, [&](std::size_t begin, std::size_t end) {
            ASSERT_LT(begin, end);
            for (std::size_t x = begin; x < end; ++x) ++seen[x];
        });
        for (const auto& s : seen) ASSERT_EQ(s.load(), 1) << count;
    }
}

TEST_P(ParallelLoops, AStopInABlockReachesTheCaller) {
    std::atomic<int> done{0};
    EXPECT_STOP(ParallelFor(0, 99,
                            [&](int x) {
                                if (x == 57) Stop("the stop of one index");
                                ++done;
                            }),
                "the stop of one index");
    EXPECT_LT(done.load(), 100);
    // The threads are whole afterwards.
    std::atomic<int> after{0};
    ParallelFor(0, 99, [&](int) { ++after; });
    EXPECT_EQ(after.load(), 100);
}

TEST(ParallelTeam, AThreadDoneWithItsBlockTakesThePiecesLeftOfASlowOne) {
    SetThreadCount(2);
    struct Reset {
        ~Reset() { SetThreadCount(0); }
    } reset;
    // The calling thread's block (the first half) is slow, the other thread's
    // has no work: the other takes what is left of the first half once done
    // with its own. A run in which it never got the core meanwhile proves
    // nothing, so a few runs are allowed.
    const std::thread::id caller = std::this_thread::get_id();
    bool taken = false;
    for (int run = 0; run < 5 && !taken; ++run) {
        std::atomic<bool> others{false};
        ParallelBlocks(0, 15, [&](int first, int last) {
            if (first >= 8) return;
            if (std::this_thread::get_id() != caller) others = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10) * (last - first + 1));
        });
        taken = others;
    }
    EXPECT_TRUE(taken);
}

// The threads of this process.
std::set<long> Tasks() {
    std::set<long> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tasks.insert(std::stol(entry.path().filename().string()));
    return tasks;
}

// Whether thread Task of this process waits in the kernel (its state "S").
bool Asleep(long Task) {
    std::ifstream in("/proc/self/task/" + std::to_string(Task) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
}

std::atomic<bool> Held{false}, Release{false};

// Holds the thread it lands on until released, as a host holds a woken core
// of a virtual machine.
void HoldThread(int) {
    Held = true;
    const timespec pause{0, 1000000};
    while (!Release) nanosleep(&pause, nullptr);
}

TEST(ParallelTeam, AWokenWorkerThatHasNotStartedIsNotWaitedFor) {
    Held = false;
    Release = false;
    SetThreadCount(1);  // a team of the caller alone: the workers of 3 are new
    const std::set<long> before = Tasks();
    SetThreadCount(3);
    std::set<long> workers;
    for (const long t : Tasks())
        if (before.count(t) == 0) workers.insert(t);
    ASSERT_EQ(workers.size(), 2u);
    struct sigaction hold {}, old{};
    hold.sa_handler = HoldThread;
    sigemptyset(&hold.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &hold, &old), 0);
    struct Reset {
        struct sigaction Old;
        ~Reset() {
            Release = true;
            SetThreadCount(0);
            sigaction(SIGUSR1, &Old, nullptr);
        }
    } reset{old};
    // Held once its spin has ended and it sleeps: the loops must wake it.
    const long held = *workers.begin();
    const auto asleep = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Asleep(held) && std::chrono::steady_clock::now() < asleep)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Asleep(held));
    ASSERT_EQ(syscall(SYS_tgkill, getpid(), held, SIGUSR1), 0);
    while (!Held) std::this_thread::yield();

    // Loops end while the held worker cannot start; the other threads do
    // its pieces. Without that they would wait for its release, 10 s on.
    std::atomic<bool> done{false};
    std::thread releaser([&done] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Release = true;
    });
    const auto check = [](int runs) {
        for (int run = 0; run < runs; ++run) {
            std::vector<std::atomic<int>> seen(300);
            ParallelBlocks(0, 299, [&](int first, int last) {
                for (int x = first; x <= last; ++x) ++seen[static_cast<std::size_t>(x)];
            });
            for (const auto& s : seen) ASSERT_EQ(s.load(), 1) << run;
        }
    };
    check(50);
    EXPECT_FALSE(Release.load()) << "a loop waited for the held worker";
    done = true;
    releaser.join();
    // Once it runs again, the worker finds its jobs closed and takes part in
    // the next ones: in a loop of three pieces that each wait for all three
    // threads, the third piece is left to it.
    check(1);
    std::set<std::thread::id> ran;
    std::mutex lock;
    std::condition_variable all;
    ParallelBlocks(0, 2, [&](int, int) {
        std::unique_lock<std::mutex> hold(lock);
        ran.insert(std::this_thread::get_id());
        all.notify_all();
        all.wait_for(hold, std::chrono::seconds(10), [&] { return ran.size() == 3; });
    });
    EXPECT_EQ(ran.size(), 3u);
}

TEST(ParallelTeam, AFlagIsTakenFirstFreeFirstAndGivenBackWhenItsHolderEnds) {
    std::atomic<bool> flags[3]{};
    {
        const TakenFlag a(flags, 3), b(flags, 3);
        EXPECT_EQ(a.Index(), 0);
        EXPECT_EQ(b.Index(), 1);
        {
            const TakenFlag c(flags, 3), none(flags, 3);
            EXPECT_EQ(c.Index(), 2);
            EXPECT_EQ(none.Index(), -1);  // every one taken
        }
        EXPECT_EQ(TakenFlag(flags, 3).Index(), 2);  // given back
    }
    for (const auto& f : flags) EXPECT_FALSE(f.load());
}

TEST_P(ParallelLoops, ALoopInsideALoopRunsOnItsThread) {
    std::vector<std::atomic<int>> seen(12 * 5);
    ParallelFor(0, 11, [&](int j) {
        ParallelBlocks(0, 4, [&](int first, int last) {
            EXPECT_EQ(first, 0);  // one block: no threads of its own
            EXPECT_EQ(last, 4);
            for (int i = first; i <= last; ++i) ++seen[static_cast<std::size_t>(j * 5 + i)];
        });
    });
    for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
}

TEST_P(ParallelLoops, PairsReachEveryPointInTheOrderOfOnePlainLoop) {
    // Each body call writes its points and their neighbours; every point must
    // see the writers of a plain loop (k, then j, then i), in that order, and
    // no two threads may write one point (the race finder watches this).
    struct Window {
        int Points, Rows, Layers;
    };
    for (const Window w : {Window{100, 6, 10}, Window{40, 5, 1}, Window{3, 4, 2}, Window{17, 3, 33}})
        for (const std::pair<int, int>& d : {std::pair{1, 0}, std::pair{0, 1}}) {
            const int di = d.first, dj = d.second;
            const auto at = [&](int i, int j, int k) {
                return static_cast<std::size_t>(((k - 1) * (w.Rows + 1) + j) * (w.Points + 1) + i);
            };
            using Writers = std::vector<int>;
            const std::size_t size = at(w.Points, w.Rows, w.Layers) + 1;
            std::vector<Writers> plain(size), threads(size);
            const auto write = [&](std::vector<Writers>& to, int i, int j, int k) {
                const int writer = (k * 1000 + j) * 1000 + i;
                to[at(i, j, k)].push_back(writer);
                to[at(i - di, j - dj, k)].push_back(writer);
            };
            for (int k = 1; k <= w.Layers; ++k)
                for (int j = 1; j <= w.Rows; ++j)
                    for (int i = 1; i <= w.Points; ++i) write(plain, i, j, k);
            ParallelPairRows(1, w.Points, 1, w.Rows, 1, w.Layers, di, dj, [&](int j, int k, int first, int last) {
                for (int i = first; i <= last; ++i) write(threads, i, j, k);
            });
            EXPECT_EQ(threads, plain) << w.Points << " x " << w.Rows << " x " << w.Layers << ", pairs " << di << dj;
        }
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelLoops, ::testing::Values(1, 2, 3, 8));

TEST(ParallelThreads, BelowOneGoesBackToTheStartingCount) {
    const int start = ThreadCount();
    EXPECT_GE(start, 1);
    SetThreadCount(start + 2);
    EXPECT_EQ(ThreadCount(), start + 2);
    SetThreadCount(0);
    EXPECT_EQ(ThreadCount(), start);
    SetThreadCount(3);
    SetThreadCount(-1);
    EXPECT_EQ(ThreadCount(), start);
}

// This test program started anew on the tests of Filter, with the thread
// settings of the environment removed and Environment given instead: its
// output, then "exit <code>".
std::string RunThisProgram(const std::string& Environment, const std::string& Filter) {
    return CommandOutput("env -u OMP_NUM_THREADS -u OMP_WAIT_POLICY " +
                         Environment + " /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=" + Filter +
                         " 2>&1; echo exit $?");
}

// The blocks of one loop, by the thread that ran each.
std::set<std::thread::id> ThreadsOfALoop(int Indices, std::chrono::microseconds PerIndex) {
    std::set<std::thread::id> threads;
    std::mutex m;
    ParallelBlocks(0, Indices - 1, [&](int first, int last) {
        const auto end = std::chrono::steady_clock::now() + PerIndex * (last - first + 1);
        while (std::chrono::steady_clock::now() < end) {
        }
        std::lock_guard<std::mutex> lock(m);
        threads.insert(std::this_thread::get_id());
    });
    return threads;
}

TEST(ParallelDefaults, ASmallLoopRunsOnTheCallingThreadALargeOneOnTheThreads) {
    if (const char* every = std::getenv("TIDRA_THREADS_EVERY_LOOP"); every != nullptr && std::string(every) == "1")
        GTEST_SKIP() << "every loop runs on the threads here";
    SetThreadCount(4, false);
    struct Reset {
        ~Reset() { SetThreadCount(0); }
    } reset;
    // A hundred indices of no work: never on the threads.
    for (int run = 0; run < 200; ++run) {
        const std::set<std::thread::id> threads = ThreadsOfALoop(100, std::chrono::microseconds(0));
        ASSERT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()}) << "run " << run;
    }
    // 40 ms of work: on one thread the first times, while it is measured,
    // then on several (a loaded machine makes the threads slow to start, but
    // not by tens of milliseconds every time).
    EXPECT_EQ(ThreadsOfALoop(8, std::chrono::milliseconds(5)).size(), 1u);
    std::size_t most = 0;
    for (int run = 0; run < 6 && most < 2; ++run)
        most = std::max(most, ThreadsOfALoop(8, std::chrono::milliseconds(5)).size());
    EXPECT_GE(most, 2u);
}

TEST(ParallelDefaults, ALoopThatLosesOnTheThreadsStaysOnTheCallingThread) {
    if (const char* every = std::getenv("TIDRA_THREADS_EVERY_LOOP"); every != nullptr && std::string(every) == "1")
        GTEST_SKIP() << "every loop runs on the threads here";
    SetThreadCount(4, false);
    struct Reset {
        ~Reset() { SetThreadCount(0); }
    } reset;
    // 8 ms of work on the calling thread, 20 ms more in a block on any other.
    const std::thread::id caller = std::this_thread::get_id();
    int onThreads = 0;
    for (int run = 0; run < 60; ++run) {
        std::atomic<bool> others{false};
        ParallelBlocks(0, 7, [&](int first, int last) {
            auto work = std::chrono::milliseconds(1) * (last - first + 1);
            if (std::this_thread::get_id() != caller) {
                others = true;
                work += std::chrono::milliseconds(20);
            }
            const auto end = std::chrono::steady_clock::now() + work;
            while (std::chrono::steady_clock::now() < end) {
            }
        });
        onThreads += others ? 1 : 0;
    }
    // A try now and then, to see whether that has changed: the loss, at most
    // the loop's work, is forgotten by a 16th a run, so it takes 11 runs on
    // the calling thread to fall below what the threads would save, and each
    // try may take two runs. That is 10 or 11 of the 60 on an idle machine,
    // up to 12 with a busy process on each core; a loop that forgot its loss
    // would run there nearly every time.
    EXPECT_LE(onThreads, 20);
}

TEST(ParallelDefaults, StartCountIsTheCoresOfTheProcess) {
    // Checked in this program as started, and in a copy of it bound to one core.
    if (std::getenv("OMP_NUM_THREADS") != nullptr) {
        EXPECT_EQ(ThreadCount(), std::atoi(std::getenv("OMP_NUM_THREADS")));
        return;
    }
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(ThreadCount(), std::min(CPU_COUNT(&mask), AvailableCores()));
    EXPECT_LE(AvailableCores(), CPU_COUNT(&mask));
    if (std::getenv("TIDRA_TEST_CHILD") != nullptr) return;
    const std::string filter = "ParallelDefaults.StartCountIsTheCoresOfTheProcess";
    for (const char* environment : {"TIDRA_TEST_CHILD=1 taskset -c 0", "TIDRA_TEST_CHILD=1 OMP_NUM_THREADS=3"}) {
        const std::string out = RunThisProgram(environment, filter);
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << environment << ":\n" << out;
    }
}

// The process' processor time in seconds.
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

TEST(ParallelDefaults, WaitingThreadsSpinBrieflyThenSleep) {
    // Checked in this program, and in copies of it where the user chose how
    // the threads wait.
    std::string wait = std::getenv("OMP_WAIT_POLICY") == nullptr ? "" : std::getenv("OMP_WAIT_POLICY");
    for (char& c : wait) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int threads = std::max(AvailableCores(), 2);
    SetThreadCount(threads);
    struct Reset {
        ~Reset() { SetThreadCount(0); }
    } reset;
    ParallelBlocks(0, 99, [](int, int) {});
    if (wait == "passive") {
        EXPECT_EQ(parallel_detail::SpinSeconds(), 0.0);
    } else if (wait == "active") {
        EXPECT_GT(parallel_detail::SpinSeconds(), 0.0);
    } else {
        EXPECT_LE(parallel_detail::SpinSeconds(), 5e-3);
        // A pause after a loop costs the waiting threads a short spin at
        // most, never a core each for the whole pause.
        const double before = ProcessSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_LT(ProcessSeconds() - before, 0.05 * (threads - 1));
        // More threads than cores take turns on them: none spins.
        SetThreadCount(AvailableCores() + 1);
        EXPECT_EQ(parallel_detail::SpinSeconds(), 0.0);
    }
    if (std::getenv("TIDRA_TEST_CHILD") != nullptr) return;
    const std::string filter = "ParallelDefaults.WaitingThreadsSpinBrieflyThenSleep";
    for (const char* user : {"OMP_WAIT_POLICY=active", "OMP_WAIT_POLICY=PASSIVE"}) {
        const std::string out = RunThisProgram(std::string("TIDRA_TEST_CHILD=1 ") + user, filter);
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << user << ":\n" << out;
    }
}

TEST(ParallelDefaults, ThreadsStopSpinningOnCoresThatOtherWorkNeeds) {
    if (AvailableCores() < 2) GTEST_SKIP() << "one core: the threads never spin";
    // Two threads on two cores, and three more threads that keep the cores busy.
    SetThreadCount(2);
    struct Reset {
        ~Reset() { SetThreadCount(0); }
    } reset;
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    for (int n = 0; n < 2 * AvailableCores() + 1; ++n)
        load.emplace_back([&busy] {
            while (busy.load(std::memory_order_relaxed)) {
            }
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool sleeping = false;
    while (!sleeping && std::chrono::steady_clock::now() < end) {
        ParallelBlocks(0, 1, [](int, int) {});
        sleeping = parallel_detail::SpinSeconds() == 0.0;
    }
    busy = false;
    for (std::thread& t : load) t.join();
    EXPECT_TRUE(sleeping);
}

// A tree of control groups, as /proc and /sys show them, under a folder.
class ParallelQuota : public TempDirTest {
protected:
    void Group(const std::string& dir, const std::string& file, const std::string& text) {
        std::filesystem::create_directories(Dir().string() + dir);
        WriteFile(Dir().string() + dir + "/" + file, text);
    }
    void Process(const std::string& cgroup, const std::string& mountinfo) {
        Group("/proc/self", "cgroup", cgroup);
        Group("/proc/self", "mountinfo", mountinfo);
    }
    int Cores() const { return parallel_detail::QuotaCores(Dir().string()); }
};

TEST_F(ParallelQuota, Version2TheTightestGroupOnThePathRoundedUp) {
    Process("0::/user.slice/job\n",
            "24 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n"
            "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    Group("/sys/fs/cgroup/user.slice/job", "cpu.max", "max 100000\n");
    EXPECT_EQ(Cores(), 0);
    Group("/sys/fs/cgroup/user.slice", "cpu.max", "250000 100000\n");
    EXPECT_EQ(Cores(), 3);
    Group("/sys/fs/cgroup/user.slice/job", "cpu.max", "150000 100000\n");
    EXPECT_EQ(Cores(), 2);
    Group("/sys/fs/cgroup/user.slice/job", "cpu.max", "5000 100000\n");
    EXPECT_EQ(Cores(), 1);
}

TEST_F(ParallelQuota, Version1AndAContainersOwnView) {
    // The cpu controller mounted with cpuacct; the group the container sees
    // as "/" is the mount's root.
    Process("12:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n0::/\n",
            "30 25 0:27 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro,nosuid - cgroup cgroup rw,cpu,cpuacct\n"
            "31 25 0:28 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n");
    Group("/sys/fs/cgroup/cpu,cpuacct", "cpu.cfs_quota_us", "-1\n");
    Group("/sys/fs/cgroup/cpu,cpuacct", "cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(Cores(), 0);
    Group("/sys/fs/cgroup/cpu,cpuacct", "cpu.cfs_quota_us", "400000\n");
    EXPECT_EQ(Cores(), 4);
    // A memory quota is not a CPU quota.
    Group("/sys/fs/cgroup/memory", "cpu.cfs_quota_us", "100000\n");
    Group("/sys/fs/cgroup/memory", "cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(Cores(), 4);
}

TEST_F(ParallelQuota, NoGroupsOrUnreadableFilesMeanNoQuota) {
    EXPECT_EQ(Cores(), 0);
    Process("garbage\n0::\n", "no dash here\n1 2 3 - cgroup2\n");
    EXPECT_EQ(Cores(), 0);
    Process("0::/a\n", "24 1 0:22 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
    Group("/sys/fs/cgroup/a", "cpu.max", "lots 100000\n");
    EXPECT_EQ(Cores(), 0);
    Group("/sys/fs/cgroup/a", "cpu.max", "100000 0\n");
    EXPECT_EQ(Cores(), 0);
}

}  // namespace

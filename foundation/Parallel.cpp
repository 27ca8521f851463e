#include "foundation/Parallel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(_OPENMP)
#include <omp.h>
#endif

namespace tidra {

namespace {

bool Given(const char* Name) {
    const char* value = std::getenv(Name);
    return value != nullptr && *value != '\0';
}

// The cores of this process' affinity mask (0 when unknown).
int AffinityCores() {
#if defined(__linux__)
    for (int size = CPU_SETSIZE; size <= (1 << 22); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const int got = sched_getaffinity(0, bytes, set);
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0) return count;
        if (error != EINVAL) return 0;  // EINVAL: a mask larger than this set
    }
#endif
    return 0;
}

// What the program decided before the OpenMP library started.
struct StartSettings {
    bool CountGiven = false;  // OMP_NUM_THREADS
    bool EveryLoop = false;   // TIDRA_THREADS_EVERY_LOOP
    int Cores = 1;            // this process may run on
};
StartSettings Start;

// Runs before the OpenMP library reads its settings: the library of GNU is
// linked into the program and its own start-up comes after this one (a
// constructor of a lower priority number runs first); LLVM's reads them at
// its first use.
__attribute__((constructor(101))) void ChooseThreadDefaults() {
    Start.CountGiven = Given("OMP_NUM_THREADS");
    const char* every = std::getenv("TIDRA_THREADS_EVERY_LOOP");
    Start.EveryLoop = every != nullptr && every[0] == '1' && every[1] == '\0';
    Start.Cores = AvailableCores();
#if defined(_OPENMP)
    // Threads that wait sleep at once; the runtime's own spin setting wins.
#if defined(KMP_VERSION_MAJOR)  // LLVM's library
    const char* spin = "KMP_BLOCKTIME";
#else
    const char* spin = "GOMP_SPINCOUNT";
#endif
    if (!Given("OMP_WAIT_POLICY") && !Given(spin)) setenv(spin, "0", 0);
#endif
}

int StartCount() {
#if defined(_OPENMP)
    return Start.CountGiven ? std::max(omp_get_max_threads(), 1) : Start.Cores;
#else
    return 1;
#endif
}

std::atomic<int> Team{0};  // the threads of the loops; 0 before the first use
std::atomic<bool> EveryLoop{false};

int TeamSize() {
    int team = Team.load(std::memory_order_relaxed);
    if (team == 0) {
        int none = 0;
        if (Team.compare_exchange_strong(none, StartCount())) EveryLoop.store(Start.EveryLoop);
        team = Team.load();
    }
    return team;
}

// The clock of the measurements, in seconds.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The cost of starting and joining the threads, as last measured, and when.
std::atomic<float> JoinCost{static_cast<float>(parallel_detail::StartCost)};
std::atomic<double> JoinCostAt{-1.0};

// The cost as it stands: halved for every StaleSeconds since it was measured,
// down to StartCost, so that the largest loops try the threads again after a
// while and, when the load has gone, the others after them.
double CurrentJoinCost(double now) {
    const double at = JoinCostAt.load(std::memory_order_relaxed);
    if (at < 0.0) return parallel_detail::StartCost;
    const double cost = JoinCost.load(std::memory_order_relaxed);
    const double age = std::max(now - at, 0.0);
    return std::max(cost * std::exp2(-age / parallel_detail::StaleSeconds), std::min(cost, parallel_detail::StartCost));
}

void MeasuredJoinCost(double cost, double now) {
    const double at = JoinCostAt.load(std::memory_order_relaxed);
    const double before = at < 0.0 ? cost : CurrentJoinCost(now);
    // Followed over a few runs.
    JoinCost.store(static_cast<float>(std::max(before + (cost - before) / 4.0, 0.0)), std::memory_order_relaxed);
    JoinCostAt.store(now, std::memory_order_relaxed);
}

// A loop's remembered work by range: the key (never 0) in the high half of a
// slot, the seconds as a float in the low half.
std::uint32_t RangeKey(int First, int Last) {
    const std::uint64_t h = static_cast<std::uint32_t>(First) * 0x9E3779B97F4A7C15ull ^
                            static_cast<std::uint32_t>(Last) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::uint32_t>(h >> 32) | 1u;
}

float SlotSeconds(std::uint64_t slot) {
    const std::uint32_t bits = static_cast<std::uint32_t>(slot);
    float seconds;
    static_assert(sizeof seconds == sizeof bits);
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

// What a loop knows of a range: nothing (Runs 0), the time of its first run
// (Runs 1; that one pays for the pages and caches it touches first), or its
// work since (Runs 2). Kept negative after the first run.
struct Known {
    int Runs = 0;
    double Seconds = 0.0;
};

Known Remembered(const parallel_detail::LoopWork& Work, std::uint32_t Key) {
    for (const auto& range : Work.Ranges) {
        const std::uint64_t slot = range.load(std::memory_order_relaxed);
        if (static_cast<std::uint32_t>(slot >> 32) != Key) continue;
        const double seconds = SlotSeconds(slot);
        return seconds < 0.0 ? Known{1, -seconds} : Known{2, seconds};
    }
    return {};
}

void Remember(parallel_detail::LoopWork& Work, std::uint32_t Key, const Known& Before, double Seconds) {
    float value;
    if (Before.Runs == 0)
        value = -static_cast<float>(std::max(Seconds, 1e-9));
    else if (Before.Runs == 1)
        value = static_cast<float>(std::min(Seconds, Before.Seconds));
    else  // a time far above the one before is most likely a preemption: it grows at most twofold a run
        value = static_cast<float>(std::min(Seconds, 2.0 * Before.Seconds));
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t slot = static_cast<std::uint64_t>(Key) << 32 | bits;
    auto* place = &Work.Ranges[Key % std::size(Work.Ranges)];
    for (auto& range : Work.Ranges) {
        const std::uint32_t held = static_cast<std::uint32_t>(range.load(std::memory_order_relaxed) >> 32);
        if (held == Key) {
            place = &range;
            break;
        }
        if (held == 0) place = &range;
    }
    place->store(slot, std::memory_order_relaxed);
}

}  // namespace

int AvailableCores() {
    int cores = AffinityCores();
    try {
        const int quota = parallel_detail::QuotaCores("");
        if (quota > 0 && (cores == 0 || quota < cores)) cores = quota;
    } catch (...) {  // no memory to read the groups' files: the mask alone
    }
    return std::max(cores, 1);
}

int ThreadCount() {
#if defined(_OPENMP)
    return TeamSize();
#else
    return 1;
#endif
}

void SetThreadCount(int Count, bool EveryLoopOnThreads) {
#if defined(_OPENMP)
    TeamSize();
    Team.store(Count >= 1 ? Count : StartCount());
    EveryLoop.store((Count >= 1 && EveryLoopOnThreads) || Start.EveryLoop);
    // The threads start now, rather than inside the first loop that uses them.
    const int team = Team.load();
    if (team > 1 && !omp_in_parallel()) {
#pragma omp parallel num_threads(team)
        {
        }
    }
#else
    (void)Count;
    (void)EveryLoopOnThreads;
#endif
}

namespace parallel_detail {

void RunBlocks(int First, int Last, BlockCall Call, void* Body, LoopWork& Work) {
    if (Last < First) return;
    const long count = static_cast<long>(Last) - First + 1;
#if defined(_OPENMP)
    // Always the whole team, even for fewer indices than threads (those
    // threads find their block empty): a team of changing size would make the
    // OpenMP library end threads and start new ones, and a new thread makes
    // its work spaces anew inside a step.
    const int threads = TeamSize();
    if (threads > 1 && count > 1 && !omp_in_parallel()) {
        const std::uint32_t key = RangeKey(First, Last);
        const Known before = Remembered(Work, key);
        const double start = Now();
        bool onThreads = EveryLoop.load(std::memory_order_relaxed);
        if (!onThreads && before.Runs == 2) {
            const long largest = (count + threads - 1) / threads;
            const double saved = before.Seconds * (1.0 - static_cast<double>(largest) / static_cast<double>(count));
            onThreads = saved > OnThreadsMargin * CurrentJoinCost(start);
        }
        if (!onThreads) {
            Call(Body, First, Last);
            Remember(Work, key, before, Now() - start);
            return;
        }
        std::exception_ptr error;
        bool failed = false;
        std::atomic<double> busy{0.0}, longest{0.0};
#pragma omp parallel num_threads(threads)
        {
            const long n = omp_get_num_threads();
            const long t = omp_get_thread_num();
            const long base = count / n, extra = count % n;
            const long first = First + t * base + std::min(t, extra);
            const long last = first + base + (t < extra ? 1 : 0) - 1;
            if (first <= last) {
                const double begin = Now();
                try {
                    Call(Body, static_cast<int>(first), static_cast<int>(last));
                } catch (...) {
#pragma omp critical(tidra_parallel_error)
                    if (!failed) {
                        failed = true;
                        error = std::current_exception();
                    }
                }
                const double took = Now() - begin;
                busy.fetch_add(took, std::memory_order_relaxed);
                double most = longest.load(std::memory_order_relaxed);
                while (took > most && !longest.compare_exchange_weak(most, took, std::memory_order_relaxed)) {
                }
            }
        }
        if (failed) std::rethrow_exception(error);
        const double end = Now();
        Remember(Work, key, before, busy.load());
        MeasuredJoinCost(end - start - longest.load(), end);
        return;
    }
#else
    (void)Work;
#endif
    Call(Body, First, Last);
}

namespace {

std::vector<std::string> Split(const std::string& Text, char By) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(Text);
    while (std::getline(in, part, By)) parts.push_back(part);
    return parts;
}

bool Lists(const std::string& Options, const char* Name) {
    for (const std::string& o : Split(Options, ','))
        if (o == Name) return true;
    return false;
}

// The cores of one group's quota, 0 when it has none.
int GroupQuota(const std::string& Dir, bool Version2) {
    double quota = -1.0, period = 0.0;
    if (Version2) {
        std::ifstream max(Dir + "/cpu.max");
        std::string q;
        if (!(max >> q >> period) || q == "max") return 0;
        quota = std::strtod(q.c_str(), nullptr);
    } else {
        std::ifstream q(Dir + "/cpu.cfs_quota_us"), p(Dir + "/cpu.cfs_period_us");
        if (!(q >> quota) || !(p >> period)) return 0;
    }
    if (!(quota > 0.0) || !(period > 0.0)) return 0;
    return static_cast<int>(std::max(1.0, std::ceil(quota / period)));
}

}  // namespace

int QuotaCores(const std::string& Root) {
    // The group of each hierarchy that has the CPU controller: version 2
    // ("0::/path") or version 1 ("n:cpu,cpuacct:/path").
    std::string path2, path1;
    bool has2 = false, has1 = false;
    {
        std::ifstream groups(Root + "/proc/self/cgroup");
        std::string line;
        while (std::getline(groups, line)) {
            const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const std::string id = line.substr(0, a), controllers = line.substr(a + 1, b - a - 1);
            if (id == "0" && controllers.empty()) {
                has2 = true;
                path2 = line.substr(b + 1);
            } else if (Lists(controllers, "cpu")) {
                has1 = true;
                path1 = line.substr(b + 1);
            }
        }
    }
    int cores = 0;
    const auto take = [&cores](int c) {
        if (c > 0 && (cores == 0 || c < cores)) cores = c;
    };
    std::ifstream mounts(Root + "/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        const std::vector<std::string> head = Split(line.substr(0, dash), ' ');
        const std::vector<std::string> tail = Split(line.substr(dash + 3), ' ');
        if (head.size() < 5 || tail.size() < 3) continue;
        const bool version2 = tail[0] == "cgroup2" && has2;
        const bool version1 = tail[0] == "cgroup" && has1 && Lists(tail[2], "cpu");
        if (!version2 && !version1) continue;
        const std::string& root = head[3];
        const std::string mountPoint = Root + head[4];
        const std::string& group = version2 ? path2 : path1;
        // The group's folder under the mount point: its path less the mount's
        // root, or the mount point itself when the group is outside it.
        std::string dir = mountPoint;
        if (root == "/")
            dir = mountPoint + (group == "/" ? "" : group);
        else if (group.compare(0, root.size(), root) == 0 &&
                 (group.size() == root.size() || group[root.size()] == '/'))
            dir = mountPoint + group.substr(root.size());
        // Every group up to the mount point limits this process.
        while (true) {
            take(GroupQuota(dir, version2));
            const std::size_t up = dir.find_last_of('/');
            if (dir.size() <= mountPoint.size() || up == std::string::npos || up < mountPoint.size()) break;
            dir.erase(up);
        }
    }
    return cores;
}

}  // namespace parallel_detail

}  // namespace tidra

#include "foundation/Parallel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <strings.h>

#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tidra {

namespace {

const char* Setting(const char* Name) {
    const char* value = std::getenv(Name);
    return value != nullptr && *value != '\0' ? value : nullptr;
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

enum class WaitPolicy { Measured, Active, Passive };

// What the program found in its environment when it started.
struct StartSettings {
    int Count = 0;           // OMP_NUM_THREADS, 0 when not given
    bool EveryLoop = false;  // TIDRA_THREADS_EVERY_LOOP
    WaitPolicy Wait = WaitPolicy::Measured;
    int Cores = 1;  // this process may run on
};

StartSettings ReadStartSettings() {
    StartSettings s;
    if (const char* count = Setting("OMP_NUM_THREADS")) {
        // A list ("8,4") gives the count of the outermost level.
        char* end = nullptr;
        const long n = std::strtol(count, &end, 10);
        if (end != count && n >= 1 && n <= 4096) s.Count = static_cast<int>(n);
    }
    const char* every = std::getenv("TIDRA_THREADS_EVERY_LOOP");
    s.EveryLoop = every != nullptr && every[0] == '1' && every[1] == '\0';
    if (const char* wait = Setting("OMP_WAIT_POLICY")) {
        if (strcasecmp(wait, "active") == 0) s.Wait = WaitPolicy::Active;
        if (strcasecmp(wait, "passive") == 0) s.Wait = WaitPolicy::Passive;
    }
    s.Cores = AvailableCores();
    return s;
}

const StartSettings& Start() {
    static const StartSettings start = ReadStartSettings();
    return start;
}

int StartCount() { return Start().Count > 0 ? Start().Count : Start().Cores; }

// The clock of the measurements, in seconds.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Sleeps while Word holds Value (or until woken), and wakes its sleepers.
void SleepWhile(std::atomic<std::uint32_t>& Word, std::uint32_t Value) {
#if defined(__linux__)
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&Word), FUTEX_WAIT_PRIVATE, Value, nullptr, nullptr, 0);
#else
    Word.wait(Value);
#endif
}

void WakeSleepers(std::atomic<std::uint32_t>& Word) {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&Word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
    Word.notify_all();
#endif
}

// What a thread of the team saw of its spins lately: their time, and the
// time it lost its core in them (gaps in a spin). Written by its thread only.
struct alignas(64) SpinRecord {
    std::atomic<double> Spun{0.0}, Lost{0.0};
    std::atomic<float> Woken{0.0f}, Late{0.0f};  // times it was woken lately, and how often late
};

// The records of a team's threads, and the one of the thread that waits.
struct Spinners {
    SpinRecord* All;
    int Count, Own;
};

// How long a waiting thread spins before it sleeps (see the header).
class Spinning {
public:
    static constexpr double Seconds = 3e-3;      // on a machine of its own
    static constexpr double Preempted = 250e-6;  // a gap in a spin that long: the core went to another
    static constexpr double LostShare = 0.25;    // of the team's recent spin lost so: the cores are shared
    static constexpr double Judged = 20e-3;      // the team's spin before it judges its losses
    static constexpr double Recent = 0.1;        // a thread's spin that counts as recent
    static constexpr double LateWake = 500e-6;   // a thread woken that long after its job came lost its core
    static constexpr double LateShare = 0.5;     // of the team's recent wakes late: the cores are shared
    static constexpr float RecentWakes = 32.0f;  // of a thread, that count as recent
    static constexpr double Calm = 0.1, MaxCalm = 3.2;
    static constexpr double Active = 0.2;  // OMP_WAIT_POLICY=active

    // The spin allowed now to a team of Threads.
    double Budget(double now, int threads) const {
        switch (Start().Wait) {
            case WaitPolicy::Active: return Active;
            case WaitPolicy::Passive: return 0.0;
            case WaitPolicy::Measured: break;
        }
        if (threads > Start().Cores) return 0.0;  // the threads take turns on the cores
        return now < calmUntil_.load(std::memory_order_relaxed) ? 0.0 : Seconds;
    }
    // A spin of Seconds, Lost of them in gaps, ended at Now; a team that
    // lately lost a good share of its spin to other work stops spinning.
    void Spun(const Spinners& team, double seconds, double lost, double now) {
        SpinRecord& own = team.All[team.Own];
        double spun = own.Spun.load(std::memory_order_relaxed) + seconds;
        double gaps = own.Lost.load(std::memory_order_relaxed) + lost;
        if (spun > Recent) spun /= 2.0, gaps /= 2.0;
        own.Spun.store(spun, std::memory_order_relaxed);
        own.Lost.store(gaps, std::memory_order_relaxed);
        if (lost == 0.0) return;
        double allSpun = 0.0, allLost = 0.0;
        for (int n = 0; n < team.Count; ++n) {
            allSpun += team.All[n].Spun.load(std::memory_order_relaxed);
            allLost += team.All[n].Lost.load(std::memory_order_relaxed);
        }
        if (allSpun >= Judged && allLost > LostShare * allSpun) Calmed(now);
    }
    // A thread of the team woken Late seconds after its job was posted, at Now.
    void Woken(const Spinners& team, double late, double now) {
        SpinRecord& own = team.All[team.Own];
        float woken = own.Woken.load(std::memory_order_relaxed) + 1.0f;
        float lateWakes = own.Late.load(std::memory_order_relaxed) + (late > LateWake ? 1.0f : 0.0f);
        if (woken > RecentWakes) woken /= 2.0f, lateWakes /= 2.0f;
        own.Woken.store(woken, std::memory_order_relaxed);
        own.Late.store(lateWakes, std::memory_order_relaxed);
        if (!(late > LateWake)) return;
        float allWoken = 0.0f, allLate = 0.0f;
        for (int n = 0; n < team.Count; ++n) {
            allWoken += team.All[n].Woken.load(std::memory_order_relaxed);
            allLate += team.All[n].Late.load(std::memory_order_relaxed);
        }
        if (allWoken >= RecentWakes / 2.0f && allLate > LateShare * allWoken) Calmed(now);
    }

private:
    // No spinning for a while, twice as long as the last time if that was
    // not long ago.
    void Calmed(double at) {
        if (Start().Wait != WaitPolicy::Measured || at < calmUntil_.load(std::memory_order_relaxed)) return;
        const double last = lastCalm_.exchange(at, std::memory_order_relaxed);
        double calm = calm_.load(std::memory_order_relaxed);
        calm = at - last < 4.0 * calm + 2.0 * Calm ? std::min(2.0 * calm, MaxCalm) : Calm;
        calm_.store(calm, std::memory_order_relaxed);
        calmUntil_.store(at + calm, std::memory_order_relaxed);
    }

    std::atomic<double> calmUntil_{0.0}, lastCalm_{-1e300}, calm_{Calm / 2.0};
};
Spinning Spin;

// Spins while Word holds Value, then sleeps (Sleeping set meanwhile, so that
// the one who changes the word knows to wake it); returns the new value.
// Posted, when given, is set to 0 as the thread goes to sleep, and by the
// first who changes the word after that to when it did: a thread woken long
// after that lost its core to other work meanwhile, as a spin would.
std::uint32_t WaitWhile(std::atomic<std::uint32_t>& Word, std::uint32_t Value, std::atomic<bool>& Sleeping,
                        const Spinners& Team, std::atomic<double>* Posted = nullptr) {
    std::uint32_t now = Word.load(std::memory_order_acquire);
    if (now != Value) return now;
    const double start = Now();
    const double budget = Spin.Budget(start, Team.Count);
    double lost = 0.0, t = start;
    for (double last = start; t - start < budget; last = t) {
        bool changed = false;
        for (int turn = 0; turn < 8 && !changed; ++turn) {
            Pause();
            changed = (now = Word.load(std::memory_order_acquire)) != Value;
        }
        // The change may have come while the thread had lost its core.
        t = Now();
        if (t - last > Spinning::Preempted) lost += t - last;
        if (changed) {
            Spin.Spun(Team, t - start, lost, t);
            return now;
        }
    }
    if (budget > 0.0) Spin.Spun(Team, t - start, lost, t);
    if (Posted != nullptr) Posted->store(0.0, std::memory_order_relaxed);
    Sleeping.store(true);
    while ((now = Word.load()) == Value) SleepWhile(Word, Value);
    Sleeping.store(false, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (Posted != nullptr && budget > 0.0) {
        const double woken = Now(), posted = Posted->load(std::memory_order_relaxed);
        if (posted > 0.0) Spin.Woken(Team, woken - posted, woken);
    }
    return now;
}

thread_local bool InBlock = false;  // this thread runs a block of a loop

// The threads of the loops: the caller and Size() - 1 workers, each waiting
// for its next block on a word of its own.
class Team {
public:
    // A block is cut into at most this many pieces.
    static constexpr int Pieces = 4;

    // Fewer threads where the system starts no more.
    explicit Team(int size)
        : size_(std::max(size, 1)),
          workers_(new Worker[static_cast<std::size_t>(size_)]),
          spins_(new SpinRecord[static_cast<std::size_t>(size_)]) {
        const int wanted = size_;
        for (int w = 1; w < wanted; ++w) try {
                workers_[w].Thread = std::thread([this, w, wanted] { Work(w, wanted); });
            } catch (const std::system_error&) {
                size_ = w;
                break;
            }
    }
    ~Team() {
        stop_.store(true);
        job_ += JobStep;
        const double at = Now();
        for (int w = 1; w < size_; ++w) Post(w, job_, at);
        for (int w = 1; w < size_; ++w) workers_[w].Thread.join();
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    int Size() const { return size_; }

    // Wakes the workers that sleep, so that they spin for a while: a loop
    // that follows soon finds them ready.
    void Wake() {
        job_ += JobStep;
        const double at = Now();
        for (int w = 1; w < size_; ++w)
            if (workers_[w].Sleeping.load()) Post(w, job_ | NoJob, at);
    }

    // Whether the first Parts - 1 workers spin (or run a block).
    bool Spinning(int Parts) const {
        for (int w = 1; w < Parts; ++w)
            if (workers_[w].Sleeping.load(std::memory_order_relaxed)) return false;
        return true;
    }

    // Runs the blocks of First..First + Count - 1 on Parts threads, the
    // caller's the first; Busy is the sum of the times in it of the Joined
    // threads that took part (the caller among them); Woke tells whether a
    // thread had to be woken. A worker that had to be woken and has not
    // started by the time every piece is taken is not waited for: a woken
    // core of a virtual machine may take a time slice of its host to run,
    // and the others have done its pieces meanwhile. One that was awake is
    // waited for: it starts within microseconds on a core of its own, and
    // the caller's wait, when it lasts, shows that the cores are shared.
    void Run(long First, long Count, int Parts, parallel_detail::BlockCall Call, void* Body, double& Busy,
             int& Joined, bool& Woke) {
        call_ = Call;
        body_ = Body;
        first_ = First;
        count_ = Count;
        parts_ = Parts;
        failed_.store(false, std::memory_order_relaxed);
        error_ = nullptr;
        for (int w = 0; w < Parts; ++w) workers_[w].Taken.store(0, std::memory_order_relaxed);
        for (int w = 0; w < size_; ++w) workers_[w].Joined = false;
        job_ += JobStep;
        inside_.store(0, std::memory_order_release);  // open
        std::uint32_t awaited = 0;
        for (int w = 1; w < Parts; ++w) {
            workers_[w].Await = !workers_[w].Sleeping.load();
            awaited += workers_[w].Await ? 1u : 0u;
        }
        left_.store(awaited, std::memory_order_relaxed);
        Woke = false;
        const double at = Now();
        for (int w = 1; w < Parts; ++w)
            Woke = Post(w, workers_[w].Await ? job_ | Awaited : job_, at) || Woke;
        Block(0);
        // Every piece is taken: closed to those that come now.
        inside_.fetch_or(Closed);
        const Spinners caller{spins_.get(), size_, 0};
        for (std::uint32_t left = left_.load(std::memory_order_acquire); left != 0;)
            left = WaitWhile(left_, left, callerSleeping_, caller);
        for (std::uint32_t in = inside_.load(std::memory_order_acquire); in != Closed;)
            in = WaitWhile(inside_, in, callerSleeping_, caller);
        Busy = workers_[0].Seconds;
        Joined = 1;
        for (int w = 1; w < size_; ++w)
            if (workers_[w].Joined) Busy += workers_[w].Seconds, ++Joined;
        if (failed_.load(std::memory_order_relaxed)) std::rethrow_exception(error_);
    }

private:
    struct alignas(64) Worker {
        std::atomic<std::uint32_t> Go{0};  // the job it is to run (see job_)
        std::atomic<bool> Sleeping{false};
        std::atomic<double> Posted{0.0};  // when it was first posted a job in its sleep
        std::atomic<int> Taken{0};        // pieces of its block taken, by it or by others
        double Seconds = 0.0;  // its last block's time, with the pieces it took of others'
        bool Joined = false;   // it took part in the last job
        bool Await = false;    // the caller waits for it to come to the job
        std::thread Thread;
    };

    // Gives worker w the word Go (see job_), posted At; true if
    // it had to be woken.
    bool Post(int w, std::uint32_t Go, double At) {
        Worker& worker = workers_[w];
        worker.Go.store(Go);
        if (!worker.Sleeping.load()) return false;
        double never = 0.0;
        worker.Posted.compare_exchange_strong(never, At, std::memory_order_relaxed);
        WakeSleepers(worker.Go);
        return true;
    }

    // The pieces of block v of the job: its first index and its size.
    void BlockOf(int v, long& first, long& size) const {
        const long base = count_ / parts_, extra = count_ % parts_;
        first = first_ + v * base + std::min<long>(v, extra);
        size = base + (v < extra ? 1 : 0);
    }

    // Where piece p of Pieces starts in a block of Size: each piece half as
    // large as the one before, the last two alike (1/2, 1/4, 1/8, 1/8), so
    // that a thread walks most of its block in one long run and those done
    // early take the small ones at its end.
    static long PieceStart(long size, int p, int pieces) { return p >= pieces ? size : size - (size >> p); }
    // The pieces of a block of Size: fewer in a small one, none empty.
    static int PiecesOf(long size) {
        int pieces = 1;
        while (pieces < Pieces && (size >> pieces) >= 1) ++pieces;
        return pieces;
    }

    // Runs the pieces of block v that nobody has taken yet, in order.
    void TakePieces(int v) {
        long first = 0, size = 0;
        BlockOf(v, first, size);
        const int pieces = PiecesOf(size);
        std::atomic<int>& taken = workers_[v].Taken;
        if (taken.load(std::memory_order_relaxed) >= pieces) return;
        for (int p; (p = taken.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            const long from = first + PieceStart(size, p, pieces), to = first + PieceStart(size, p + 1, pieces) - 1;
            try {
                call_(body_, static_cast<int>(from), static_cast<int>(to));
            } catch (...) {
                if (!failed_.exchange(true)) error_ = std::current_exception();
            }
        }
    }

    // Thread w's block, then what is left of the others'; a worker beyond
    // the job's threads only takes what is left.
    void Block(int w) {
        const double begin = Now();
        InBlock = true;
        for (int d = 0; d < parts_; ++d) TakePieces((w + d) % parts_);
        InBlock = false;
        workers_[w].Seconds = Now() - begin;
    }

    // Takes part in the open job, if any, as worker w.
    void Join(int w) {
        for (std::uint32_t in = inside_.load(std::memory_order_relaxed); !(in & Closed);)
            if (inside_.compare_exchange_weak(in, in + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                workers_[w].Joined = true;
                Block(w);
                InBlock = true;
                const std::uint32_t was = inside_.fetch_sub(1);
                if (was == (Closed | 1u) && callerSleeping_.load()) WakeSleepers(inside_);
                return;
            }
    }

    void Work(int w, int threads) {
        InBlock = true;  // a loop inside a block runs on its thread
        std::uint32_t seen = 0;
        Worker& me = workers_[w];
        while (true) {
            seen = WaitWhile(me.Go, seen, me.Sleeping, Spinners{spins_.get(), threads, w}, &me.Posted);
            if (stop_.load()) return;
            if (seen & NoJob) continue;  // woken to spin
            Join(w);
            if ((seen & Awaited) && left_.fetch_sub(1) == 1 && callerSleeping_.load()) WakeSleepers(left_);
        }
    }

    int size_;
    std::unique_ptr<Worker[]> workers_;
    std::unique_ptr<SpinRecord[]> spins_;
    // The job, written by the caller before it posts it.
    parallel_detail::BlockCall call_ = nullptr;
    void* body_ = nullptr;
    long first_ = 0, count_ = 0;
    int parts_ = 1;
    // The job's number, a multiple of JobStep; the word posted to a worker
    // adds NoJob when it is only woken to spin, Awaited when the caller
    // waits for it to come.
    static constexpr std::uint32_t JobStep = 4, NoJob = 1, Awaited = 2;
    std::uint32_t job_ = 0;
    std::exception_ptr error_;
    std::atomic<bool> failed_{false}, stop_{false};
    // The workers inside the job, and whether it is closed to others.
    static constexpr std::uint32_t Closed = 1u << 31;
    alignas(64) std::atomic<std::uint32_t> inside_{Closed};
    alignas(64) std::atomic<std::uint32_t> left_{0};  // awaited workers yet to come
    alignas(64) std::atomic<bool> callerSleeping_{false};
};

// The team of the loops, made at the first use; one caller at a time runs a
// loop on it, a second one meanwhile runs its loop on its own thread.
struct Teams {
    std::mutex Change;  // SetThreadCount against the first use
    std::atomic<int> Size{0};
    std::atomic<bool> EveryLoop{false};
    std::atomic<bool> InUse{false};
    Team* Current = nullptr;  // the last one is never ended: its threads sleep until the program ends
};
// Gives the team back when it goes.
struct TeamRelease {
    Teams& T;
    ~TeamRelease() { T.InUse.store(false, std::memory_order_release); }
};

Teams& TheTeams() {
    static Teams* teams = new Teams;
    return *teams;
}

// Sets the team to Size threads (at least one); the old one ends.
void MakeTeam(Teams& teams, int size) {
    while (teams.InUse.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
    const TeamRelease release{teams};
    if (teams.Current == nullptr || teams.Current->Size() != size) {
        delete teams.Current;
        teams.Current = nullptr;
        try {
            teams.Current = new Team(size);
        } catch (const std::bad_alloc&) {
            teams.Current = new Team(1);
        }
    }
    teams.Size.store(teams.Current->Size());
}

int TeamSize() {
    Teams& teams = TheTeams();
    int size = teams.Size.load(std::memory_order_acquire);
    if (size == 0) {
        std::lock_guard<std::mutex> lock(teams.Change);
        if ((size = teams.Size.load()) == 0) {
            teams.EveryLoop.store(Start().EveryLoop);
            MakeTeam(teams, StartCount());
            size = teams.Size.load();
        }
    }
    return size;
}

// The cost of starting and joining the threads, as last measured, and when:
// on threads that still spin after the last run on them, and on threads that
// may sleep.
class JoinCost {
public:
    // The cost as it stands: halved for every StaleSeconds since it was
    // measured, down to StartCost, so that the largest loops try the threads
    // again after a while and, when the load has gone, the others after them.
    double Current(double now) const {
        const double at = at_.load(std::memory_order_relaxed);
        if (at < 0.0) return parallel_detail::StartCost;
        const double cost = cost_.load(std::memory_order_relaxed);
        const double age = std::max(now - at, 0.0);
        return std::max(cost * std::exp2(-age / parallel_detail::StaleSeconds),
                        std::min(cost, parallel_detail::StartCost));
    }
    // Followed over a few runs, up at most fourfold a run, so that a run
    // whose thread lost its core for a moment weighs little.
    void Measured(double cost, double now) {
        const double before = Current(now);
        const double after = cost > before ? before + (std::min(cost, 4.0 * before) - before) / 4.0
                                           : before + (cost - before) / 2.0;
        cost_.store(static_cast<float>(std::max(after, 1e-7)), std::memory_order_relaxed);
        at_.store(now, std::memory_order_relaxed);
    }

private:
    std::atomic<float> cost_{static_cast<float>(parallel_detail::StartCost)};
    std::atomic<double> at_{-1.0};
};
JoinCost WarmCost, ColdCost;
// When the threads were last busy or woken: they spin for a while after.
std::atomic<double> LastActive{-1e300};
// Whether the threads were woken for the loops that follow, and none of them
// has found them spinning since; how many times in a row that happened.
std::atomic<bool> WokenInVain{false};
std::atomic<int> VainWakes{0};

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
// work since (Runs 2), kept negative after the first run; and what it loses
// on the threads beyond the cost of starting them (its data moving between
// the caches of the cores, say), kept negative while its last run was on one
// thread.
struct Known {
    int Runs = 0;
    double Seconds = 0.0;
    double Extra = 0.0;
    std::atomic<float>* ExtraSlot = nullptr;
    bool LastOnOne = true;
};

Known Remembered(parallel_detail::LoopWork& Work, std::uint32_t Key) {
    for (std::size_t n = 0; n < std::size(Work.Ranges); ++n) {
        const std::uint64_t slot = Work.Ranges[n].load(std::memory_order_relaxed);
        if (static_cast<std::uint32_t>(slot >> 32) != Key) continue;
        const double seconds = SlotSeconds(slot);
        const float extra = Work.Extra[n].load(std::memory_order_relaxed);
        return Known{seconds < 0.0 ? 1 : 2, std::fabs(seconds), std::fabs(extra), &Work.Extra[n], std::signbit(extra)};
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
    std::size_t place = Key % std::size(Work.Ranges);
    for (std::size_t n = 0; n < std::size(Work.Ranges); ++n) {
        const std::uint32_t held = static_cast<std::uint32_t>(Work.Ranges[n].load(std::memory_order_relaxed) >> 32);
        if (held == Key) {
            place = n;
            break;
        }
        if (held == 0) place = n;
    }
    if (static_cast<std::uint32_t>(Work.Ranges[place].load(std::memory_order_relaxed) >> 32) != Key)
        Work.Extra[place].store(-0.0f, std::memory_order_relaxed);
    else if (Before.Runs == 2)  // forgotten over a few runs, so that the loop tries the threads again
        Work.Extra[place].store(-static_cast<float>(Before.Extra * (1.0 - 1.0 / 16.0)), std::memory_order_relaxed);
    Work.Ranges[place].store(slot, std::memory_order_relaxed);
}

// After a run on the threads that took Seconds where one thread's share of
// the work and the cost of starting them predicted Predicted.
void RememberExtra(const Known& Before, double Seconds, double Predicted) {
    if (Before.ExtraSlot == nullptr || Before.Runs < 2) return;
    // At most the work, so that one preemption does not keep the loop off
    // the threads for long.
    // The first run after runs on one thread finds its data in the calling
    // thread's caches: it may only show a smaller loss.
    const double lost = std::clamp(Seconds - Predicted, 0.0, Before.Seconds);
    const double extra = Before.LastOnOne ? std::min(lost, Before.Extra)
                         : lost > Before.Extra ? lost
                                               : Before.Extra + (lost - Before.Extra) / 2.0;
    Before.ExtraSlot->store(static_cast<float>(extra), std::memory_order_relaxed);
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

int ThreadCount() { return TeamSize(); }

double parallel_detail::SpinSeconds() { return Spin.Budget(Now(), TeamSize()); }

void SetThreadCount(int Count, bool EveryLoopOnThreads) {
    Teams& teams = TheTeams();
    TeamSize();
    std::lock_guard<std::mutex> lock(teams.Change);
    teams.EveryLoop.store((Count >= 1 && EveryLoopOnThreads) || Start().EveryLoop);
    MakeTeam(teams, Count >= 1 ? Count : StartCount());
}

namespace parallel_detail {

void RunBlocks(int First, int Last, BlockCall Call, void* Body, LoopWork& Work) {
    if (Last < First) return;
    const long count = static_cast<long>(Last) - First + 1;
    const int threads = TeamSize();
    if (threads > 1 && count > 1 && !InBlock) {
        Teams& teams = TheTeams();
        const std::uint32_t key = RangeKey(First, Last);
        const Known before = Remembered(Work, key);
        const double start = Now();
        bool onThreads = teams.EveryLoop.load(std::memory_order_relaxed);
        const long largest = (count + threads - 1) / threads;
        const double share = before.Seconds * static_cast<double>(largest) / static_cast<double>(count);
        const double saved = before.Seconds - share;
        // Whether the loop gains from threads that spin.
        const bool gains = before.Runs == 2 && saved > OnThreadsMargin * (WarmCost.Current(start) + before.Extra);
        if ((onThreads || gains) && !teams.InUse.exchange(true, std::memory_order_acquire)) {
            const TeamRelease release{teams};
            Team& team = *teams.Current;
            const int parts = static_cast<int>(std::min<long>(team.Size(), count));
            if (!onThreads) onThreads = team.Spinning(parts) || saved > OnThreadsMargin * (ColdCost.Current(start) + before.Extra);
            if (onThreads) {
                double busy = 0.0;
                int joined = 1;
                bool woke = false;
                team.Run(First, count, parts, Call, Body, busy, joined, woke);
                const double end = Now();
                JoinCost& cost = woke ? ColdCost : WarmCost;
                if (before.Runs < 2) Remember(Work, key, before, busy);
                RememberExtra(before, end - start, share + cost.Current(start));
                // Beyond the threads' mean time in the loop: a thread that
                // starts late leaves its pieces to the others, so the loop's
                // longest thread no longer shows what starting them costs.
                cost.Measured(end - start - busy / joined, end);
                LastActive.store(end, std::memory_order_relaxed);
                if (!woke) WokenInVain.store(false, std::memory_order_relaxed);
                return;
            }
            // Sleeping threads: woken for the loops that follow, this one on
            // the calling thread. Not again while they may still spin, and
            // less often each time the loops after found them asleep again
            // (their cores busy with other work, say).
            const double budget = Spin.Budget(start, threads);
            int vain = VainWakes.load(std::memory_order_relaxed);
            if (budget > 0.0 && start - LastActive.load(std::memory_order_relaxed) > budget * std::exp2(vain)) {
                vain = WokenInVain.exchange(true, std::memory_order_relaxed) ? std::min(vain + 1, 5) : 0;
                VainWakes.store(vain, std::memory_order_relaxed);
                team.Wake();
                LastActive.store(Now(), std::memory_order_relaxed);
            }
        }
        if (!onThreads) {
            const double begin = Now();
            Call(Body, First, Last);
            Remember(Work, key, before, Now() - begin);
            return;
        }
    }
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

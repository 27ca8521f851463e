// Loops over independent columns, lines or layers on several threads.
//
// The threads are this helper's own: the calling thread and a team of
// workers that wait for their next block. A loop is cut into one contiguous
// block of indices per thread, and each block into a few pieces that its
// thread walks in order, so each thread walks its share in memory order. A
// thread done with its block takes the pieces of the others' that nobody
// has started (the cores of a virtual machine, or one that other work
// shares, do not all run as fast, and the loop ends when its last piece
// does). A body is called once for each piece, on whichever thread runs it.
// A loop does not wait for a worker it had to wake that has not started by
// the time every piece is taken: a woken core of a virtual machine may wait a
// time slice of its host (3 ms here) before it runs, and the others have done
// its pieces meanwhile; the worker finds the loop closed when it comes. A
// worker that was awake (spinning) is waited for, as it comes within
// microseconds on a core of its own: a wait that lasts shows the caller that
// the cores are shared (see Waiting).
// The iterations of a loop must be independent: none may write what
// another reads or writes. Anything that combines values over the whole range
// (a sum, a maximum, a report) stays outside, in a plain loop of fixed order,
// so that results never depend on the number of threads, nor on whether a
// loop ran on one thread or on all of them, nor on how the threads waited.
//
// The defaults suit a machine of the model's own as well as one that does
// other work, so that nothing needs to be set:
//  - Threads: as many as the cores this process may run on, its affinity mask
//    (taskset, a batch system's cpuset) and the CPU quota of its control
//    groups (a container's or a service's limit), not the machine's count.
//    OMP_NUM_THREADS, when set, wins; SetThreadCount changes the count for
//    the rest of the run.
//  - Waiting: a thread that waits for its next block, or the caller waiting
//    for the others to finish theirs, spins for up to 3 ms and then sleeps.
//    Starting a loop on spinning threads costs a few microseconds, on
//    sleeping ones 0.1 to a few milliseconds (waking a core of a virtual
//    machine; the loop does not wait for late ones it woke, but their pieces
//    fall to fewer threads): the loops of a step follow each other closely,
//    so on a machine of its own the threads stay ready for the next one. A
//    spinning thread holds a core, though, that another process, or a thread
//    of this team, may need. Each thread of the team keeps what it saw
//    lately: its spin, the part of it it lost its core (gaps of 250 us
//    between two looks at the clock), and how often it was woken 0.5 ms or
//    more after the first block that came in its sleep. When the team lost a
//    quarter of its recent spin so (once it spun 20 ms in all), or half its
//    recent wakes came late, spinning turns off for 0.1 s, twice as long each
//    time it happens again soon (up to 3.2 s): on a loaded machine the
//    threads sleep at once, as they must there (a runtime's spin of some
//    milliseconds a wait made a run on a loaded machine hundreds of times
//    slower than on one thread), while a moment of other work on a core or
//    two does not stop them. More threads than cores never spin.
//    OMP_WAIT_POLICY=active (spin up to 0.2 s, whatever the load) or passive
//    (sleep at once), when set, wins.
//  - Small loops: a loop runs on the calling thread when its work is too
//    small to gain from threads. The threshold is measured as the program
//    runs, as it depends on the machine and on its load:
//     - Each loop of the program remembers, for the last ranges it ran over,
//       the time its work took on one thread. Its first two runs are on one
//       thread (the first pays for the pages and caches it touches first;
//       the smaller of the two counts), and the time grows at most twofold a
//       run, so that a moment of preemption does not send a small loop to
//       the threads.
//     - The cost of starting and joining the threads (a run's time less the
//       mean time in it of the threads that took part) is measured at every
//       run on them, apart for runs that found every thread spinning and runs
//       that had to wake one, and followed as it changes (up at most fourfold
//       a run, so that one run whose thread lost its core weighs little).
//       Without runs it halves every StaleSeconds, down to StartCost, so that
//       the largest loops try the threads again now and then, and the others
//       follow once a load has gone.
//     - A loop also remembers what it lost on the threads beyond that cost
//       (its data moving between the cores' caches, say: its time there less
//       its largest block's share of its work on one thread and the cost,
//       at most that work; taken at once when it grows, halfway when it
//       falls, but only from a run that follows one on the threads: the
//       first after runs on one thread finds its data in the calling
//       thread's caches), forgotten by a 16th at each run on one thread, so
//       that such a loop tries the threads again now and then.
//     - A loop runs on the threads when the time they would save (its work
//       less its largest block's share) exceeds OnThreadsMargin times the
//       cost and its own loss: the cost on spinning threads when every
//       thread spins, on sleeping ones otherwise. A loop that would gain on
//       spinning threads but not on sleeping ones runs on the calling
//       thread and wakes the threads, so that the loops after it find them
//       spinning; not again while they may still spin, and half as often
//       (down to once in 32 times their spin) each time the loops after
//       found them asleep again.
//    Measured on this project's machine (a virtual one; 8 cores of 15 for
//    the model, the others busy with other work): a run of 8 spinning
//    threads costs 2-3 us, of sleeping ones 0.5-1.5 ms. The loops of a
//    100 x 100 x 10 basin take 20 us to 2 ms on one thread, those of an
//    8 x 14 x 3 basin under 16 us, three in four under 2 us. So the loops of
//    a tiny basin, of a few thousand cells or of a handful of columns stay
//    on the calling thread, those of 10^5 cells go to the threads, which
//    then spin through the step, and on a loaded machine most loops stay
//    on the calling thread. The margin asks for a clear gain, as the cost
//    of one run on the threads varies by half from the next on a loaded
//    machine; StartCost is a first guess, corrected by the first runs on
//    the threads. bench/ThreadDefaults.cpp measures the result.
//  SetThreadCount(n) (n >= 1, unless told otherwise) and
//  TIDRA_THREADS_EVERY_LOOP=1 in the environment put every loop of two or more indices on the threads,
//  however small: for the tests that compare thread counts or look for data
//  races, and the benchmarks of a thread count.
//
// A loop inside another, or one started while another thread's loop has the
// team, runs on the thread that reached it. An exception thrown by an
// iteration (a stop) is raised again by the call once every thread has
// finished its block; the first one caught is the one raised. Nothing is
// allocated once the threads exist.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace tidra {

// The threads a loop would use now.
int ThreadCount();
// Sets the threads of the loops that follow; with EveryLoopOnThreads, every
// loop of two or more indices runs on them, however small. Count below 1 goes
// back to the count the run started with, small loops on the calling thread.
// The threads start at once.
void SetThreadCount(int Count, bool EveryLoopOnThreads = true);
// The cores this process may run on: those of its affinity mask, fewer where
// its control groups' CPU quota allows fewer (at least 1).
int AvailableCores();

namespace parallel_detail {

// The rule for small loops (see above).
constexpr double OnThreadsMargin = 1.5;
constexpr double StartCost = 20e-6;  // seconds, until measured
constexpr double StaleSeconds = 1.0;

// What one loop of the program knows of its work: for a few ranges, the time
// its last run took on one thread. Filled as the loop runs.
struct LoopWork {
    std::atomic<std::uint64_t> Ranges[4]{};
    std::atomic<float> Extra[4]{};
};

// How long a thread of the loops that waits now spins before it sleeps.
double SpinSeconds();

using BlockCall = void (*)(void* Body, int First, int Last);
void RunBlocks(int First, int Last, BlockCall Call, void* Body, LoopWork& Work);

// The cores the CPU quota of this process' control groups allows, rounded up,
// or 0 without a quota; Root is prefixed to every path read (/proc/self/cgroup,
// /proc/self/mountinfo and the groups' files), "" for this system.
int QuotaCores(const std::string& Root);

}  // namespace parallel_detail

// Body(first, last) for disjoint contiguous pieces that cover First..Last
// (inclusive), at least as many as the threads and at most a few for each;
// nothing when Last < First. Each piece runs on one thread, in order within
// it.
template <class Body>
void ParallelBlocks(int First, int Last, Body&& body) {
    using B = std::remove_reference_t<Body>;
    static parallel_detail::LoopWork work;  // one per loop of the program
    parallel_detail::RunBlocks(
        First, Last, [](void* b, int first, int last) { (*static_cast<B*>(b))(first, last); },
        const_cast<void*>(static_cast<const void*>(&body)), work);
}

// Body(begin, end) for disjoint pieces [begin, end) that cover 0..Count - 1,
// a flat range of elements such as a whole array, each thread taking a run
// of pieces.
template <class Body>
void ParallelPieces(std::size_t Count, Body&& body) {
    constexpr std::size_t piece = 16384;
    if (Count == 0) return;
    ParallelBlocks(0, static_cast<int>((Count - 1) / piece), [&body, Count](int first, int last) {
        body(static_cast<std::size_t>(first) * piece, std::min(Count, static_cast<std::size_t>(last + 1) * piece));
    });
}

// Body(index) for every index of First..Last, in the pieces of ParallelBlocks.
template <class Body>
void ParallelFor(int First, int Last, Body&& body) {
    ParallelBlocks(First, Last, [&body](int first, int last) {
        for (int index = first; index <= last; ++index) body(index);
    });
}

// Body(j, k) for every row (j, k) of JFirst..JLast by KFirst..KLast: each
// thread takes a block of j and walks it layer by layer (k outermost), so a
// body that walks the first index of row (j, k) goes through memory in order.
template <class Body>
void ParallelRows(int JFirst, int JLast, int KFirst, int KLast, Body&& body) {
    ParallelBlocks(JFirst, JLast, [&body, KFirst, KLast](int first, int last) {
        for (int k = KFirst; k <= KLast; ++k)
            for (int j = first; j <= last; ++j) body(j, k);
    });
}

// Body(i, j) for every point of ILB..IUB by JLB..JUB, where the body writes
// point (i, j) and its neighbour (i - Di, j - Dj), one of Di and Dj 0: the
// window is cut across that direction (in blocks of j when Dj is 0, of i
// otherwise), and every thread walks its part j by j, i innermost, so each
// point receives its two writes in the order of one plain loop over j and i.
template <class Body>
void ParallelPairs(int ILB, int IUB, int JLB, int JUB, int Di, int Dj, Body&& body) {
    if (Dj == 0)
        ParallelBlocks(JLB, JUB, [&](int first, int last) {
            for (int j = first; j <= last; ++j)
                for (int i = ILB; i <= IUB; ++i) body(i, j);
        });
    else
        ParallelBlocks(ILB, IUB, [&](int first, int last) {
            for (int j = JLB; j <= JUB; ++j)
                for (int i = first; i <= last; ++i) body(i, j);
        });
    (void)Di;
}

// The same over the layers KLB..KUB as well, by rows: Body(j, k, IFirst,
// ILast) handles the points IFirst..ILast of row (j, k), writing each point
// (i, j, k) and its neighbour (i - Di, j - Dj, k). Every thread walks its part
// layer by layer, then j by j, the points of a row in order. Where the pairs
// lie across the rows (Dj not 0), the window is cut by whole layers, so that
// no two threads write one cache line of a row (cut in runs of points, the
// threads pulled such lines from each other at every row); into runs of
// points as well only where the layers are fewer than the threads.
template <class Body>
void ParallelPairRows(int ILB, int IUB, int JLB, int JUB, int KLB, int KUB, int Di, int Dj, Body&& body) {
    if (Dj == 0) {
        ParallelBlocks(JLB, JUB, [&](int first, int last) {
            for (int k = KLB; k <= KUB; ++k)
                for (int j = first; j <= last; ++j) body(j, k, ILB, IUB);
        });
    } else if (IUB >= ILB && KUB >= KLB) {
        constexpr int shortest = 16;  // points of a piece
        const int points = IUB - ILB + 1, layers = KUB - KLB + 1;
        const int runs = std::max(1, std::min((ThreadCount() + layers - 1) / layers, points / shortest));
        ParallelBlocks(0, layers * runs - 1, [&](int first, int last) {
            for (int piece = first; piece <= last; ++piece) {
                const int k = KLB + piece / runs, run = piece % runs;
                const int from = ILB + static_cast<int>(static_cast<long>(points) * run / runs);
                const int to = ILB + static_cast<int>(static_cast<long>(points) * (run + 1) / runs) - 1;
                for (int j = JLB; j <= JUB; ++j) body(j, k, from, to);
            }
        });
    }
    (void)Di;
}

// The same point by point: Body(i, j, k).
template <class Body>
void ParallelPairs(int ILB, int IUB, int JLB, int JUB, int KLB, int KUB, int Di, int Dj, Body&& body) {
    ParallelPairRows(ILB, IUB, JLB, JUB, KLB, KUB, Di, Dj, [&body](int j, int k, int first, int last) {
        for (int i = first; i <= last; ++i) body(i, j, k);
    });
}

// One of Count flags, taken while this lives by a piece of a loop that needs
// a set of work arrays of its own (pieces go to whichever thread is free, so
// such sets belong to no thread): the first flag found free, or none
// (Index -1) when every one is taken; with Wait, it looks again until one is.
class TakenFlag {
public:
    TakenFlag(std::atomic<bool>* Flags, int Count, bool Wait = false) {
        do {
            for (int n = 0; n < Count && index_ < 0; ++n)
                if (!Flags[n].load(std::memory_order_relaxed) && !Flags[n].exchange(true, std::memory_order_acquire))
                    index_ = n;
        } while (Wait && index_ < 0);
        flag_ = index_ >= 0 ? &Flags[index_] : nullptr;
    }
    ~TakenFlag() {
        if (flag_ != nullptr) flag_->store(false, std::memory_order_release);
    }
    TakenFlag(const TakenFlag&) = delete;
    TakenFlag& operator=(const TakenFlag&) = delete;
    int Index() const { return index_; }

private:
    int index_ = -1;
    std::atomic<bool>* flag_ = nullptr;
};

}  // namespace tidra

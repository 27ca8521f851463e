// Loops over independent columns, lines or layers on several threads.
//
// The threads come from OpenMP: OMP_NUM_THREADS sets how many, all cores by
// default, and SetThreadCount changes it for the rest of the run. A loop is
// cut into one contiguous block of indices per thread, so each thread walks
// its share in memory order. The iterations of a loop must be independent:
// none may write what another reads or writes. Anything that combines values
// over the whole range (a sum, a maximum, a report) stays outside, in a plain
// loop of fixed order, so that results never depend on the number of threads.
//
// A loop inside another runs on the thread that reached it. An exception
// thrown by an iteration (a stop) is raised again by the call once every
// thread has finished its block; the first one caught is the one raised.
// Nothing is allocated once the threads exist.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace tidra {

// The threads a loop would use now (1 when built without OpenMP).
int ThreadCount();
// Sets the threads of the loops that follow; Count below 1 goes back to the
// count the run started with.
void SetThreadCount(int Count);

namespace parallel_detail {
using BlockCall = void (*)(void* Body, int First, int Last);
void RunBlocks(int First, int Last, BlockCall Call, void* Body);
}  // namespace parallel_detail

// Body(first, last) for disjoint contiguous blocks that cover First..Last
// (inclusive), one block per thread; nothing when Last < First.
template <class Body>
void ParallelBlocks(int First, int Last, Body&& body) {
    using B = std::remove_reference_t<Body>;
    parallel_detail::RunBlocks(
        First, Last, [](void* b, int first, int last) { (*static_cast<B*>(b))(first, last); },
        const_cast<void*>(static_cast<const void*>(&body)));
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

// Body(index) for every index of First..Last, each thread taking one block.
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
// layer by layer, then j by j, the points of a row in order.
template <class Body>
void ParallelPairRows(int ILB, int IUB, int JLB, int JUB, int KLB, int KUB, int Di, int Dj, Body&& body) {
    if (Dj == 0)
        ParallelBlocks(JLB, JUB, [&](int first, int last) {
            for (int k = KLB; k <= KUB; ++k)
                for (int j = first; j <= last; ++j) body(j, k, ILB, IUB);
        });
    else
        ParallelBlocks(ILB, IUB, [&](int first, int last) {
            for (int k = KLB; k <= KUB; ++k)
                for (int j = JLB; j <= JUB; ++j) body(j, k, first, last);
        });
    (void)Di;
}

// The same point by point: Body(i, j, k).
template <class Body>
void ParallelPairs(int ILB, int IUB, int JLB, int JUB, int KLB, int KUB, int Di, int Dj, Body&& body) {
    ParallelPairRows(ILB, IUB, JLB, JUB, KLB, KUB, Di, Dj, [&body](int j, int k, int first, int last) {
        for (int i = first; i <= last; ++i) body(i, j, k);
    });
}

}  // namespace tidra

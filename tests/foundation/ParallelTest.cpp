// The parallel loops: every index runs exactly once in contiguous blocks, and
// every element of a flat range in one piece, whatever the number of threads;
// a stop inside a block reaches the caller; a loop inside a loop runs on its
// thread.
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using namespace tidra;

class ParallelLoops : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetThreadCount(GetParam()); }
    void TearDown() override { SetThreadCount(0); }
};

TEST_P(ParallelLoops, EveryIndexOnceInContiguousBlocks) {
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
        EXPECT_EQ(blocks.load(), std::min(std::max(n, 0), GetParam())) << r.First << ".." << r.Last;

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

}  // namespace

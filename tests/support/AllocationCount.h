// Counting the program's allocations: linking tidra_test_allocations replaces
// the global allocation functions (on malloc and free) by ones that count
// while a count is open. One program, one replacement.
#pragma once

namespace tidra::test {

// Counts the allocations made from construction to Stop (or destruction).
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    // Ends the count and gives it.
    long Stop();

private:
    bool open_ = true;
};

// With the environment's TIDRA_ALLOCATION_TRACE set, every counted allocation
// also prints its call stack on stderr (to find where a count comes from).

// The bookkeeping of a recording fake (its call log, its scripted failures)
// while an object of this class lives: counts leave it out, for the fake
// stands in for a module and its log is the test's.
inline thread_local int FakeBookkeepingDepth = 0;
class FakeBookkeeping {
public:
    FakeBookkeeping() { ++FakeBookkeepingDepth; }
    ~FakeBookkeeping() { --FakeBookkeepingDepth; }
    FakeBookkeeping(const FakeBookkeeping&) = delete;
    FakeBookkeeping& operator=(const FakeBookkeeping&) = delete;
};

}  // namespace tidra::test

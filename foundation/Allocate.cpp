/*
 * Checks a request's byte size against overflow and the cap, runs the allocation, and turns its
 * failure into false or a stop. The cap is one atomic shared by all threads, read afresh at each
 * check.
 */
#include "foundation/Allocate.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"

#include <atomic>
#include <new>
#include <stdexcept>

namespace tidra {

namespace {
std::atomic<std::size_t> g_cap{0};
}  // namespace

void StopAllocation(const AllocationStop& onFail) {
    Raise(onFail);
    Stop(onFail.Text);  // a row given no stop still stops
}

void SetAllocationCap(std::size_t bytes) { g_cap.store(bytes, std::memory_order_relaxed); }

std::size_t AllocationCap() { return g_cap.load(std::memory_order_relaxed); }

bool AllocationAllowed(std::size_t count, std::size_t elementSize) {
    std::size_t bytes = 0;
    // With a 64-bit size_t, 2^61 elements of 8 bytes wrap to 0, so the overflow is refused even
    // when the cap is off.
    if (__builtin_mul_overflow(count, elementSize, &bytes)) return false;
    const std::size_t cap = AllocationCap();
    return cap == 0 || bytes <= cap;
}

bool TryAllocation(std::size_t count, std::size_t elementSize, AllocationCall allocate) {
    // Checked before asking: under the sanitizers an impossible request ends
    // the process instead of throwing.
    if (!AllocationAllowed(count, elementSize)) return false;
    try {
        allocate();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void AllocateOrStop(std::span<const AllocationRow> rows) {
    // Rows allocated before the failing one are not released here.
    for (const AllocationRow& row : rows)
        if (!row.TryAllocate()) StopAllocation(row.OnAllocate());
}

void ReleaseAll(std::span<const AllocationRow> rows) {
    for (const AllocationRow& row : rows) row.Release();
}

}  // namespace tidra

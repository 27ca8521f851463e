// Allocate-or-stop: every allocation whose size comes from input goes through
// here, so that a request too large for memory (or for the process-wide cap
// that tests and fuzz targets switch on) ends in the caller's stop text rather
// than in a crash.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/FailureStop.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tidra {

// How a failed allocation stops: a plain stop with the text, or a fatal
// report (ReportError with FATAL, the given report type, the text as message).
using AllocationStop = FailureStop;

// Raises the stop described.
[[noreturn]] void StopAllocation(const AllocationStop& onFail);

// ---------------------------------------------------------------------------
// The process-wide cap on one allocation, in bytes; 0 (the default) is off.
void SetAllocationCap(std::size_t bytes);
std::size_t AllocationCap();

// Sets the cap for a scope and restores the previous one at its end.
class ScopedAllocationCap {
public:
    explicit ScopedAllocationCap(std::size_t bytes) : previous_(AllocationCap()) { SetAllocationCap(bytes); }
    ScopedAllocationCap(const ScopedAllocationCap&) = delete;
    ScopedAllocationCap& operator=(const ScopedAllocationCap&) = delete;
    ~ScopedAllocationCap() { SetAllocationCap(previous_); }

private:
    std::size_t previous_;
};

// Whether a request of count elements of elementSize bytes may be made: its
// byte size fits a size_t and does not pass the cap.
bool AllocationAllowed(std::size_t count, std::size_t elementSize);

// A borrowed callable that performs one allocation (no copy, no allocation).
class AllocationCall {
public:
    template <class F>
    AllocationCall(F&& f) requires(!std::is_same_v<std::remove_cvref_t<F>, AllocationCall>)  // NOLINT
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* o) { (*static_cast<std::remove_reference_t<F>*>(o))(); }) {}
    void operator()() const { call_(object_); }

private:
    void* object_;
    void (*call_)(void*);
};

// The one place where a failed allocation is caught. Runs allocate for a
// request of count elements of elementSize bytes; false when the request is
// not allowed (allocate is then not run) or allocate throws std::bad_alloc or
// std::length_error.
bool TryAllocation(std::size_t count, std::size_t elementSize, AllocationCall allocate);

// As TryAllocation, stopping with onFail on failure. A call whose sizes are
// only known inside (a container that grows) passes a count of 0 and checks
// its requests itself with AllocationAllowed, throwing std::bad_alloc.
inline void AllocateOrStop(std::size_t count, std::size_t elementSize, const AllocationStop& onFail,
                           AllocationCall allocate) {
    if (!TryAllocation(count, elementSize, allocate)) StopAllocation(onFail);
}

// A bounded array over b, every element fill; false when it cannot be had
// (the array is then left as it was).
template <class T, int Rank>
bool TryAllocate(BoundedArray<T, Rank>& array, const Bounds<Rank>& b, const std::type_identity_t<T>& fill = T{}) {
    return TryAllocation(b.Count(), sizeof(T), [&] { array.Allocate(b, fill); });
}

template <class T, int Rank>
void AllocateOrStop(BoundedArray<T, Rank>& array, const Bounds<Rank>& b, const std::type_identity_t<T>& fill,
                    const AllocationStop& onFail) {
    if (!TryAllocate(array, b, fill)) StopAllocation(onFail);
}

// A plain vector of count elements, every one fill.
template <class T>
void AllocateOrStop(std::vector<T>& vector, std::size_t count, const std::type_identity_t<T>& fill,
                    const AllocationStop& onFail) {
    if (!TryAllocation(count, sizeof(T), [&] { vector.assign(count, fill); })) StopAllocation(onFail);
}

// ---------------------------------------------------------------------------
// Table form for a record's many arrays: one row per array with its bounds,
// fill, allocation stop and release stop.
//
// The release stop is kept with the row for the record: releasing memory
// cannot fail here, so ReleaseAll never raises it.
class AllocationRow {
public:
    template <class T, int Rank>
    AllocationRow(BoundedArray<T, Rank>& array, const Bounds<Rank>& b, const std::type_identity_t<T>& fill,
                  AllocationStop onAllocate, AllocationStop onRelease = {})
        : count_(b.Count()),
          elementSize_(sizeof(T)),
          allocate_([&array, b, fill] { array.Allocate(b, fill); }),
          release_([&array] { array.Deallocate(); }),
          onAllocate_(std::move(onAllocate)),
          onRelease_(std::move(onRelease)) {}

    bool TryAllocate() const { return TryAllocation(count_, elementSize_, allocate_); }
    void Release() const { release_(); }
    const AllocationStop& OnAllocate() const { return onAllocate_; }
    const AllocationStop& OnRelease() const { return onRelease_; }

private:
    std::size_t count_;
    std::size_t elementSize_;
    std::function<void()> allocate_;
    std::function<void()> release_;
    AllocationStop onAllocate_;
    AllocationStop onRelease_;
};

// Allocates the rows in order; the first that fails stops with its text.
void AllocateOrStop(std::span<const AllocationRow> rows);
inline void AllocateOrStop(std::initializer_list<AllocationRow> rows) {
    AllocateOrStop(std::span<const AllocationRow>(rows.begin(), rows.size()));
}
// Releases the rows' arrays in order.
void ReleaseAll(std::span<const AllocationRow> rows);
inline void ReleaseAll(std::initializer_list<AllocationRow> rows) {
    ReleaseAll(std::span<const AllocationRow>(rows.begin(), rows.size()));
}

}  // namespace tidra

/*
 * Replaces the global new and delete so that a test can count allocations. Each allocating form
 * reaches Count, which adds to one program-wide counter while a count is open, then takes its
 * memory from malloc or aligned_alloc. An AllocationCount opens the count when built and closes it
 * at Stop or on destruction. As the counter is shared, two counts must not overlap: a new one sets
 * it back to zero.
 */
#include "support/AllocationCount.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic, since allocations of other threads count too.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
thread_local bool tracing = false;

void Count() {
    // The depth belongs to the thread, so one thread's bookkeeping hides nothing of another's.
    if (!counting || tidra::test::FakeBookkeepingDepth > 0) return;
    ++allocations;
    if (tracing || !std::getenv("TIDRA_ALLOCATION_TRACE")) return;
    // Nested allocations still count; they only print no trace, which would otherwise recurse.
    tracing = true;  // the trace itself may allocate
    void* frames[32];
    const int n = backtrace(frames, 32);
    static const char mark[] = "--- allocation\n";
    (void)!write(2, mark, sizeof mark - 1);
    backtrace_symbols_fd(frames, n, 2);
    tracing = false;
}

}  // namespace

namespace tidra::test {

AllocationCount::AllocationCount() {
    allocations = 0;
    counting = true;
}

AllocationCount::~AllocationCount() {
    // After an explicit Stop this must not run again, or it could close a count opened since.
    if (open_) Stop();
}

long AllocationCount::Stop() {
    counting = false;
    open_ = false;
    return allocations.load();
}

}  // namespace tidra::test

// Every form of the global allocation and release.
void* operator new(std::size_t size) {
    // malloc(0) may return null, which here would look like a failure, so one byte is asked for.
    Count();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards without a Count of its own, so an array counts once.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) {
    Count();
    const std::size_t a = static_cast<std::size_t>(align);
    // Rounds the size up to a multiple of the alignment: 20 bytes at 16 become 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
// Not inlined, so that the compiler does not pair a free with a new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Blocks of aligned_alloc also go back through free, so the alignment is not needed.
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

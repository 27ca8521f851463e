#include "foundation/Parallel.h"

#include <algorithm>
#include <exception>

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace tidra {

namespace {
#if defined(_OPENMP)
// The count the run started with: OMP_NUM_THREADS, else every core.
const int StartCount = omp_get_max_threads();
#endif
}  // namespace

int ThreadCount() {
#if defined(_OPENMP)
    return omp_get_max_threads();
#else
    return 1;
#endif
}

void SetThreadCount(int Count) {
#if defined(_OPENMP)
    omp_set_num_threads(Count >= 1 ? Count : StartCount);
#else
    (void)Count;
#endif
}

namespace parallel_detail {

void RunBlocks(int First, int Last, BlockCall Call, void* Body) {
    if (Last < First) return;
    const long count = static_cast<long>(Last) - First + 1;
#if defined(_OPENMP)
    // Always the whole team, even for fewer indices than threads (those
    // threads find their block empty): a team of changing size would make the
    // OpenMP library end threads and start new ones, and a new thread makes
    // its work spaces anew inside a step.
    const int threads = omp_get_max_threads();
    if (threads > 1 && count > 1 && !omp_in_parallel()) {
        std::exception_ptr error;
        bool failed = false;
#pragma omp parallel num_threads(threads)
        {
            const long n = omp_get_num_threads();
            const long t = omp_get_thread_num();
            const long base = count / n, extra = count % n;
            const long first = First + t * base + std::min(t, extra);
            const long last = first + base + (t < extra ? 1 : 0) - 1;
            if (first <= last) {
                try {
                    Call(Body, static_cast<int>(first), static_cast<int>(last));
                } catch (...) {
#pragma omp critical(tidra_parallel_error)
                    if (!failed) {
                        failed = true;
                        error = std::current_exception();
                    }
                }
            }
        }
        if (failed) std::rethrow_exception(error);
        return;
    }
#endif
    Call(Body, First, Last);
}

}  // namespace parallel_detail

}  // namespace tidra

// The reference of the step benchmarks: the bytes one step touches and the
// time a one-thread streaming triad takes over as many bytes.
//  - "bytes": the anonymous pages the kernel marks referenced during one step
//    (the referenced bits cleared before it, huge pages off for the process).
//  - The triad a = b + s c runs over three 4-byte arrays that together hold
//    "bytes", on as many threads as the step (each thread its block, first
//    written by the thread that uses it); the ratio of a step's rate to the
//    triad's says how close the step comes to the memory bandwidth.
#pragma once

#include "foundation/Parallel.h"

#include <benchmark/benchmark.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::bench {

// Huge pages off, so that the referenced bytes count what a step touches.
inline void NoHugePages() { prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); }

inline void ClearReferenced() { std::ofstream("/proc/self/clear_refs") << "1"; }

// The referenced bytes of the anonymous mappings (heap and mmap'd arrays).
inline double ReferencedAnonymousBytes() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool anonymous = false;
    double kB = 0.0;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            // A mapping's header: range, permissions, offset, device, inode, path.
            std::string skip, path;
            fields >> skip >> skip >> skip >> skip;
            std::getline(fields >> std::ws, path);
            anonymous = path.empty() || path == "[heap]";
        } else if (anonymous && first == "Referenced:") {
            double value = 0.0;
            fields >> value;
            kB += value;
        }
    }
    return kB * 1024.0;
}

// The seconds of one triad over three arrays of n floats on the given
// number of threads, best of a few.
inline double TriadSeconds(std::size_t n, int threads = 1) {
    const int before = ThreadCount();
    SetThreadCount(threads);
    std::vector<float> a(n), b(n), c(n);
    const float s = 3.0f;
    const int blocks = 1024;
    auto each = [&](auto body) {
        ParallelFor(0, blocks - 1, [&](int m) {
            const std::size_t first = n * static_cast<std::size_t>(m) / blocks;
            const std::size_t last = n * static_cast<std::size_t>(m + 1) / blocks;
            body(first, last);
        });
    };
    each([&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) a[i] = 0.0f, b[i] = 1.0f, c[i] = 2.0f;
    });
    double best = 1e30;
    for (int round = 0; round < 10; ++round) {
        const auto start = std::chrono::steady_clock::now();
        float* __restrict pa = a.data();
        const float* __restrict pb = b.data();
        const float* __restrict pc = c.data();
        each([&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) pa[i] = pb[i] + s * pc[i];
        });
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
        best = std::min(best, t.count());
    }
    SetThreadCount(before);
    return best;
}

// A directory of its own for the basin's files, removed at the end.
class ScratchDirectory {
public:
    ScratchDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tidra-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        if (!Made()) return;
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    bool Made() const { return !path_.empty(); }

private:
    std::filesystem::path previous_, path_;
};

// Times step (which answers a status, 0 for success) in the benchmark's loop
// after one step before the count and one that measures the bytes touched;
// sets the counters "bytes", "triad_bytes_per_second", "cells_per_second",
// "bound_cells_per_second" (the triad's rate in cells of cellsPerStep a step)
// and "ratio" (the step's cell rate over the triad's on the step's threads;
// compare ratios, never absolute times), "ratio_one_thread" (over the
// one-thread triad, so that it grows with the threads as the step's speed
// does) and "seconds_per_step". prepare runs before every step, outside the
// timing (a clock moved on, say); threads is the step's thread count.
template <class Step, class Prepare>
void StepsAgainstTriad(benchmark::State& state, double cellsPerStep, Step&& step, Prepare&& prepare,
                       int threads = 1) {
    prepare();
    if (step() != 0) {
        state.SkipWithError("the first step failed");
        return;
    }
    prepare();
    ClearReferenced();
    step();
    const double bytes = ReferencedAnonymousBytes();

    double seconds = 0.0;
    for (auto _ : state) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        const int stat = step();
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(t.count());
        seconds += t.count();
        if (stat != 0) {
            state.SkipWithError("a step failed");
            return;
        }
    }
    const double steps = static_cast<double>(state.iterations());
    const double cellsPerSecond = cellsPerStep * steps / seconds;
    const std::size_t floats = static_cast<std::size_t>(bytes / 3.0 / sizeof(float));
    const double triad = TriadSeconds(floats, threads);
    const double triadOneThread = threads == 1 ? triad : TriadSeconds(floats, 1);
    const double boundCellsPerSecond = cellsPerStep / triad;
    state.SetItemsProcessed(static_cast<std::int64_t>(cellsPerStep * steps));
    state.counters["bytes"] = bytes;
    state.counters["triad_bytes_per_second"] = bytes / triad;
    state.counters["cells_per_second"] = cellsPerSecond;
    state.counters["bound_cells_per_second"] = boundCellsPerSecond;
    state.counters["ratio"] = cellsPerSecond / boundCellsPerSecond;
    state.counters["ratio_one_thread"] = cellsPerSecond * triadOneThread / cellsPerStep;
    state.counters["seconds_per_step"] = seconds / steps;
}

template <class Step>
void StepsAgainstTriad(benchmark::State& state, double cellsPerStep, Step&& step) {
    StepsAgainstTriad(state, cellsPerStep, step, [] {});
}

}  // namespace tidra::bench

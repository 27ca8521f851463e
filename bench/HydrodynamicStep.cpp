// One model step (Modify_Hydrodynamic) on a closed 200 x 200 x 20 basin, for
// each scheme and 1, 2, 4, 6 and 8 threads, against the memory bandwidth of
// this machine. Run it from a release build:
//   build/release/bench/bench_HydrodynamicStep --benchmark_counters_tabular=true
//  - The basin (tests/hydrodynamics/StepBenchBasin.h) is built outside the
//    timed loop: default momentum terms with vertical diffusion and advection,
//    a level tilted by 0.1 m, constant viscosities and rugosity; output,
//    energy, residual and recording off. One step runs before the count.
//  - "bytes": the memory one step reads or writes, each byte once: the
//    anonymous pages the kernel marks referenced during one step (the
//    referenced bits cleared before it, huge pages off for the process).
//  - The reference: a streaming triad a = b + s c over three 4-byte arrays
//    that together hold "bytes", on the step's threads (each thread its
//    block). At its rate the step's cells could be updated
//    "bound_cells_per_second" times a second.
//  - "ratio": the step's cell updates per second ("cells_per_second", 200 x
//    200 x 20 a step) over "bound_cells_per_second", i.e. the triad's time
//    over the step's; "ratio_one_thread" takes the one-thread triad instead,
//    so that it grows with the threads as the step's speed does. Compare
//    ratios, never absolute times.
#include "hydrodynamics/StepBenchBasin.h"  // of tests/

#include "foundation/Parallel.h"

#include <benchmark/benchmark.h>

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tidra;
using namespace tidra::test;

constexpr int Cells = 200, Layers = 20;
constexpr double CellsPerStep = static_cast<double>(Cells) * Cells * Layers;

void ClearReferenced() { std::ofstream("/proc/self/clear_refs") << "1"; }

// The referenced bytes of the anonymous mappings (heap and mmap'd arrays).
double ReferencedAnonymousBytes() {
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

// The seconds of one triad over three arrays of n floats on the loops'
// threads, best of a few. The arrays are first written by the threads that
// use them.
double TriadSeconds(std::size_t n) {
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

void BM_ModifyHydrodynamic(benchmark::State& state) {
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    SetThreadCount(static_cast<int>(state.range(1)));
    ScratchDirectory scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no scratch directory for the basin's files");
        return;
    }
    HydrodynamicBasin basin;
    BasinLayout layout = StepBenchLayout(Cells, Layers, static_cast<int>(state.range(0)));
    layout.End = Date(2004, 6, 2);
    try {
        if (basin.Start(layout) != SUCCESS_) {
            state.SkipWithError("the basin did not start");
            return;
        }
        PrepareStepBench(basin);
        const Size3D& s = basin.H().Size;
        Array3D<float> density(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
        if (StepBenchStep(basin, density) != SUCCESS_) {
            state.SkipWithError("the first step failed");
            return;
        }
        ClearReferenced();
        StepBenchStep(basin, density);
        const double bytes = ReferencedAnonymousBytes();

        double seconds = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const int stat = StepBenchStep(basin, density);
            const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
            state.SetIterationTime(t.count());
            seconds += t.count();
            if (stat != SUCCESS_) {
                state.SkipWithError("a step failed");
                return;
            }
        }
        const double steps = static_cast<double>(state.iterations());
        const double cellsPerSecond = CellsPerStep * steps / seconds;
        const std::size_t floats = static_cast<std::size_t>(bytes / 3.0 / sizeof(float));
        const double triad = TriadSeconds(floats);
        const double boundCellsPerSecond = CellsPerStep / triad;
        const int threads = ThreadCount();
        SetThreadCount(1);
        const double triadOneThread = TriadSeconds(floats);
        SetThreadCount(threads);
        state.SetItemsProcessed(static_cast<std::int64_t>(CellsPerStep * steps));
        state.counters["bytes"] = bytes;
        state.counters["triad_bytes_per_second"] = bytes / triad;
        state.counters["cells_per_second"] = cellsPerSecond;
        state.counters["bound_cells_per_second"] = boundCellsPerSecond;
        state.counters["ratio"] = cellsPerSecond / boundCellsPerSecond;
        state.counters["ratio_one_thread"] = cellsPerSecond * triadOneThread / CellsPerStep;
        state.counters["seconds_per_step"] = seconds / steps;
    } catch (const StopError& e) {
        state.SkipWithError(e.Text().c_str());
    }
    SetThreadCount(0);
}

// Discretization 2: Leendertse, 1: Abbott.
BENCHMARK(BM_ModifyHydrodynamic)
    ->ArgNames({"discretization", "threads"})
    ->ArgsProduct({{2, 1}, {1, 2, 4, 6, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

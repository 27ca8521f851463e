// One transport step (AdvectionDiffusion) on a closed 200 x 200 x 20 basin
// (bench/AdvectionDiffusionBasin.h, built outside the timed loop), against the
// memory bandwidth of this machine ("bytes", the triad reference and "ratio"
// as bench/StreamingReference.h tells them):
//  - "first property": the first property at a new clock time, every
//    coefficient family recomputed (the clock moves on outside the timing);
//  - "further property": a further property at that time, every family reused.
#include "bench/AdvectionDiffusionBasin.h"
#include "bench/StreamingReference.h"

#include "foundation/Runtime.h"

#include <benchmark/benchmark.h>

#include <sys/prctl.h>

#include <chrono>

namespace {

using namespace tidra;
using namespace tidra::bench;

constexpr int Cells = 200, Layers = 20;
constexpr double CellsPerStep = static_cast<double>(Cells) * Cells * Layers;

void BM_AdvectionDiffusion(benchmark::State& state) {
    const bool first = state.range(0) == 1;
    state.SetLabel(first ? "first property" : "further property");
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    ScratchDirectory scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no scratch directory for the basin's files");
        return;
    }
    try {
        AdvectionDiffusionBasin basin(Cells, Cells, Layers);
        auto step = [&] {
            if (first) basin.NextTime();
            return basin.Step();
        };
        if (step() != SUCCESS_) {
            state.SkipWithError("the first step failed");
            return;
        }
        ClearReferenced();
        step();
        const double bytes = ReferencedAnonymousBytes();

        double seconds = 0.0;
        for (auto _ : state) {
            if (first) basin.NextTime();
            const auto start = std::chrono::steady_clock::now();
            const int stat = basin.Step();
            const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
            state.SetIterationTime(t.count());
            seconds += t.count();
            if (stat != SUCCESS_) {
                state.SkipWithError("a step failed");
                return;
            }
        }
        ReportAgainstTriad(state, CellsPerStep, bytes, seconds);
    } catch (const StopError& e) {
        state.SkipWithError(e.Text().c_str());
    }
}

BENCHMARK(BM_AdvectionDiffusion)
    ->ArgName("first")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

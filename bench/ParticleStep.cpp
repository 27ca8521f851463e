// One due particle step (ModifyLagrangian) with 100,000 particles on a closed
// 100 x 100 x 10 basin, on a metric and on a geographic grid in the same run.
//  - The basin (tests/particles/ParticleStepBench.h) is built outside the
//    timed loop: a current sheared in height, one origin whose particles are
//    spread over the open cells, random walk with constant vertical
//    turbulence and one sub-step; no growth, oil, water quality or output.
//  - "substeps_per_second" counts particle sub-steps; the geographic rate
//    is to stay within a third of the metric one.
#include "BandwidthReference.h"
#include "particles/ParticleStepBench.h"  // of tests/

#include <benchmark/benchmark.h>

namespace {

using namespace tidra;
using namespace tidra::test;

constexpr int Cells = 100, Layers = 10, Particles = 100000;

void BM_ModifyLagrangian(benchmark::State& state) {
    tidra::bench::ScratchDirectory scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no scratch directory for the basin's files");
        return;
    }
    ParticleStepBasin basin;
    try {
        basin.Start(Cells, Layers, Particles, static_cast<int>(state.range(0)));
        if (basin.Step() != SUCCESS_) {
            state.SkipWithError("the particle step failed");
            return;
        }
        for (auto _ : state) {
            if (basin.Step() != SUCCESS_) {
                state.SkipWithError("the particle step failed");
                break;
            }
        }
        state.counters["substeps_per_second"] =
            benchmark::Counter(static_cast<double>(Particles), benchmark::Counter::kIsIterationInvariantRate);
        basin.Finish();
    } catch (const StopError& e) {
        state.SkipWithError(e.Text().c_str());
    }
}

BENCHMARK(BM_ModifyLagrangian)
    ->ArgName("coordinates")
    ->Arg(5)  // metric
    ->Arg(4)  // geographic
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

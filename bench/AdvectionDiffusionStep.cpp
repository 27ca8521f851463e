// One transport step (AdvectionDiffusion) on a closed 200 x 200 x 20 basin
// (bench/AdvectionDiffusionBasin.h, built outside the timed loop), against the
// memory bandwidth of this machine ("bytes", the triad reference and "ratio"
// as bench/BandwidthReference.h tells them):
//  - "first property": the first property at a new clock time, every
//    coefficient family recomputed (the clock moves on outside the timing);
//  - "further property": a further property at that time, every family reused.
#include "bench/AdvectionDiffusionBasin.h"
#include "bench/BandwidthReference.h"

#include "foundation/Runtime.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tidra;
using namespace tidra::bench;

constexpr int Cells = 200, Layers = 20;
constexpr double CellsPerStep = static_cast<double>(Cells) * Cells * Layers;

void BM_AdvectionDiffusion(benchmark::State& state) {
    const bool first = state.range(0) == 1;
    state.SetLabel(first ? "first property" : "further property");
    NoHugePages();
    ScratchDirectory scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no scratch directory for the basin's files");
        return;
    }
    try {
        AdvectionDiffusionBasin basin(Cells, Cells, Layers);
        StepsAgainstTriad(
            state, CellsPerStep, [&] { return basin.Step(); },
            [&] {
                if (first) basin.NextTime();
            });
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

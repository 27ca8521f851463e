// One model step (Modify_Hydrodynamic) on a closed 200 x 200 x 20 basin, for
// each scheme, against the memory bandwidth of this machine.
//  - The basin (tests/hydrodynamics/StepBenchBasin.h) is built outside the
//    timed loop: default momentum terms with vertical diffusion and advection,
//    a level tilted by 0.1 m, constant viscosities and rugosity; output,
//    energy, residual and recording off. One step runs before the count.
//  - Each scheme on 1, 2, 4, 6 and 8 threads, in one run.
//  - Measured against a streaming triad over the bytes one step touches, on
//    the step's threads and on one (BandwidthReference.h); "cells_per_second"
//    counts 200 x 200 x 20 a step.
#include "BandwidthReference.h"
#include "hydrodynamics/StepBenchBasin.h"  // of tests/

#include "foundation/Parallel.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tidra;
using namespace tidra::test;

constexpr int Cells = 200, Layers = 20;
constexpr double CellsPerStep = static_cast<double>(Cells) * Cells * Layers;

void BM_ModifyHydrodynamic(benchmark::State& state) {
    tidra::bench::NoHugePages();
    SetThreadCount(static_cast<int>(state.range(1)));
    tidra::bench::ScratchDirectory scratch;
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
        tidra::bench::StepsAgainstTriad(
            state, CellsPerStep, [&] { return StepBenchStep(basin, density); }, [] {}, ThreadCount());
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

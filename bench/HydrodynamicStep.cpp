// One model step (Modify_Hydrodynamic) on a closed 200 x 200 x 20 basin, for
// each scheme, against the memory bandwidth of this machine.
//  - The basin (tests/hydrodynamics/StepBenchBasin.h) is built outside the
//    timed loop: default momentum terms with vertical diffusion and advection,
//    a level tilted by 0.1 m, constant viscosities and rugosity; output,
//    energy, residual and recording off. One step runs before the count.
//  - "bytes", the triad reference and "ratio" as bench/StreamingReference.h
//    tells them; a step updates 200 x 200 x 20 cells ("cells_per_second").
#include "bench/StreamingReference.h"
#include "hydrodynamics/StepBenchBasin.h"  // of tests/

#include <benchmark/benchmark.h>

#include <sys/prctl.h>

#include <chrono>

namespace {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::bench;

constexpr int Cells = 200, Layers = 20;
constexpr double CellsPerStep = static_cast<double>(Cells) * Cells * Layers;

void BM_ModifyHydrodynamic(benchmark::State& state) {
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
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
        ReportAgainstTriad(state, CellsPerStep, bytes, seconds);
    } catch (const StopError& e) {
        state.SkipWithError(e.Text().c_str());
    }
}

BENCHMARK(BM_ModifyHydrodynamic)
    ->ArgName("discretization")
    ->Arg(2)  // Leendertse
    ->Arg(1)  // Abbott
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

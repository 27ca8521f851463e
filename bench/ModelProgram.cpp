// The model program over one simulated day, against the model step alone.
//  - tidra_model runs a closed basin of 100 x 100 x 10 cells (20 m deep on
//    1 km cells, the step benchmark's basin) for one day, DT 60 s with the
//    default double splitting (2880 steps of 30 s), results every hour, with
//    everything the program runs around the step: turbulence, surface,
//    bottom, the water properties the program links, output, the final-state
//    file. Its wall time, start and end included, gives "program_seconds",
//    "seconds_per_step" and "ns_per_cell_step".
//  - The step alone (Modify_Hydrodynamic on the same basin and scheme, in
//    this process, as bench_HydrodynamicStep times it; the fastest of five
//    batches of 40 steps) gives "step_seconds_per_step" and
//    "step_ns_per_cell_step".
//  - "ratio" is the program's time per step over the step's alone: the cost
//    of everything around the step.
// Both run on every core (OMP_NUM_THREADS sets how many); compare ratios
// between runs on the same machine, never absolute times.
#include "BandwidthReference.h"
#include "hydrodynamics/StepBenchBasin.h"  // of tests/
#include "model/ModelProgramFixture.h"     // of tests/

#include "foundation/Parallel.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tidra;
using namespace tidra::test;

constexpr int Cells = 100, Layers = 10;
constexpr double CellsPerStep = static_cast<double>(Cells) * Cells * Layers;
constexpr int ProgramSteps = 24 * 3600 / 30;
constexpr int StepsAlone = 40, Batches = 5;

// The step alone on the step benchmark's basin, seconds a step.
double StepAlone(benchmark::State& state) {
    HydrodynamicBasin basin;
    BasinLayout layout = StepBenchLayout(Cells, Layers, 2);
    layout.End = Date(2004, 6, 2);
    try {
        if (basin.Start(layout) != SUCCESS_) {
            state.SkipWithError("the basin did not start");
            return 0.0;
        }
        PrepareStepBench(basin);
        const Size3D& s = basin.H().Size;
        Array3D<float> density(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
        if (StepBenchStep(basin, density) != SUCCESS_) {  // one before the count
            state.SkipWithError("the first step failed");
            return 0.0;
        }
        // The fastest of a few batches, so that a moment of load elsewhere
        // on the machine does not set the reference.
        double best = 0.0;
        for (int batch = 0; batch < Batches; ++batch) {
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < StepsAlone; ++n)
                if (StepBenchStep(basin, density) != SUCCESS_) {
                    state.SkipWithError("a step failed");
                    return 0.0;
                }
            const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
            if (batch == 0 || t.count() < best) best = t.count();
        }
        return best / StepsAlone;
    } catch (const StopError& e) {
        state.SkipWithError(e.Text().c_str());
        return 0.0;
    }
}

void BM_ModelProgramDay(benchmark::State& state) {
    tidra::bench::ScratchDirectory scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no scratch directory for the study's files");
        return;
    }
    const double step = StepAlone(state);
    if (step <= 0.0) return;

    std::vector<float> depths;
    for (int i = 1; i <= Cells; ++i)
        for (int j = 1; j <= Cells; ++j)
            depths.push_back(i == 1 || j == 1 || i == Cells || j == Cells ? -99.0f : 20.0f);
    Simulation basin(fs::current_path() / "Basin", BathymetryFile::Regular(Cells, Cells, depths, 1000.0f, 1000.0f),
                     TideGauge(2, 2, 0.0f));
    basin.WriteRun({.End = "2000 1 2 0 0 0",
                    .Hydrodynamic = "DISCRETIZATION : 2\nVERTICALDIFFUSION : 1\nVERTICALADVECTION : 1\n",
                    .OutputTimes = "0 3600",
                    .Layers = Layers});
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = RunModel(basin, 1);
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
        if (run.ExitCode != 0) {
            state.SkipWithError(("tidra_model ended with " + std::to_string(run.ExitCode) + ": " + run.LastLine())
                                    .c_str());
            return;
        }
        state.SetIterationTime(t.count());
        seconds += t.count();
    }
    const double perStep = seconds / static_cast<double>(state.iterations()) / ProgramSteps;
    state.counters["program_seconds"] = seconds / static_cast<double>(state.iterations());
    state.counters["seconds_per_step"] = perStep;
    state.counters["ns_per_cell_step"] = perStep / CellsPerStep * 1e9;
    state.counters["step_seconds_per_step"] = step;
    state.counters["step_ns_per_cell_step"] = step / CellsPerStep * 1e9;
    state.counters["ratio"] = perStep / step;
}

BENCHMARK(BM_ModelProgramDay)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

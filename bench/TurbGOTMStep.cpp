// One column-turbulence step (TurbGOTM) on a 200 x 200 x 30 basin against the
// memory bandwidth of this machine.
//  - The basin (tests/turbulence/TurbGOTMFixture.h, the surface and bottom
//    as their recording fakes) is built outside the timed loop: 30 Cartesian
//    layers of 1 m over depths of 15.5 to 29.5 m, so that the bottom layer
//    varies from column to column; the closure's k-epsilon settings (every
//    parameter at its initial value), a wind and a bottom shear velocity of
//    0.01 m/s, NN 1e-4 and SS 4e-4 per s^2 everywhere. One step runs before
//    the count.
//  - On 1, 2, 4, 6 and 8 threads, in one run.
//  - Measured against a streaming triad over the bytes one step touches, on
//    the step's threads (BandwidthReference.h); "cells_per_second" counts
//    200 x 200 x 30 a step.
#include "BandwidthReference.h"
#include "TurbulenceBasin.h"

#include "foundation/Parallel.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tidra;
using namespace tidra::test;
namespace TG = ModuleTurbGOTM;

void BM_TurbGOTM(benchmark::State& state) {
    tidra::bench::NoHugePages();
    SetThreadCount(static_cast<int>(state.range(0)));
    tidra::bench::ScratchDirectory scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no scratch directory for the basin's files");
        return;
    }
    try {
        WriteFile("gotmturb.inp", NamelistText());
        WriteFile("nomfich.dat", "TURB_GOTM : gotmturb.inp\nTURB_FIN : turb.fin\n");
        TurbGOTMBasin basin(tidra::bench::TurbulenceBenchBasin(), tidra::bench::TurbulenceBenchLayers(), Date(2003, 6, 1));
        ModuleSurface::fake::SetWindShearVelocity(basin.Surface, 0.01f);
        for (float& u : basin.Bottom->ShearVelocity) u = 0.01f;
        if (basin.Start() != SUCCESS_) {
            state.SkipWithError("the column turbulence did not start");
            return;
        }
        const Bounds<3> b = BoundsOf(basin.Size());
        const Array3D<float> NN(b, 1.0e-4f), SS(b, 4.0e-4f), unused;
        const Array2D<float> chezy;
        tidra::bench::StepsAgainstTriad(
            state, tidra::bench::TurbulenceCellsPerStep,
            [&] {
                int stat = -1;
                TG::TurbGOTM(basin.Turb, unused, unused, unused, chezy, 1025.0f, NN, SS, &stat);
                return stat;
            },
            [] {}, ThreadCount());
    } catch (const StopError& e) {
        state.SkipWithError(e.Text().c_str());
    }
    SetThreadCount(0);
}

BENCHMARK(BM_TurbGOTM)
    ->ArgNames({"threads"})
    ->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

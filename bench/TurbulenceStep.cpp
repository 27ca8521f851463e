// One turbulence step (Turbulence) on a 200 x 200 x 30 basin, for the
// "pacanowski" and the "turbulence_equation" vertical models, against the
// memory bandwidth of this machine.
//  - The basin (tests/turbulence/TurbGOTMFixture.h, the surface and bottom as
//    their recording fakes) is built outside the timed loop: 30 Cartesian
//    layers of 1 m over depths of 15.5 to 29.5 m, so that the bottom layer
//    varies from column to column; a wind and a bottom shear velocity of
//    0.01 m/s; a sheared flow along both directions and a density falling
//    upwards; the constant horizontal model; no output, time series or
//    mixed-layer depth. One step runs before the count.
//  - Each model on 1, 2, 4, 6 and 8 threads, in one run.
//  - Measured against a streaming triad over the bytes one step touches, on
//    the step's threads and on one (BandwidthReference.h); "cells_per_second"
//    counts 200 x 200 x 30 a step.
#include "BandwidthReference.h"
#include "TurbulenceBasin.h"

#include "foundation/Parallel.h"
#include "geometry/Map.h"
#include "turbulence/TurbulenceRecord.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tidra;
using namespace tidra::test;
namespace TU = ModuleTurbulence;

void BM_Turbulence(benchmark::State& state) {
    tidra::bench::NoHugePages();
    SetThreadCount(static_cast<int>(state.range(1)));
    tidra::bench::ScratchDirectory scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no scratch directory for the basin's files");
        return;
    }
    const char* model = state.range(0) == 6 ? "pacanowski" : "turbulence_equation";
    TU::TurbulenceHandle turbulence = nullptr;
    try {
        WriteFile("turb.dat", std::string("MODTURB : ") + model + "\nMODVISH : constant\nVISCOSITY_H : 5\n");
        WriteFile("gotmturb.inp", NamelistText());
        WriteFile("nomfich.dat", "ROOT : run_\nIN_TURB : turb.dat\nTURB_GOTM : gotmturb.inp\nTURB_FIN : turb.fin\n"
                                 "TURB_HDF : turb.tut\n");
        TurbGOTMBasin basin(tidra::bench::TurbulenceBenchBasin(), tidra::bench::TurbulenceBenchLayers(), Date(2003, 6, 1));
        ModuleSurface::fake::SetWindShearVelocity(basin.Surface, 0.01f);
        for (float& u : basin.Bottom->ShearVelocity) u = 0.01f;
        int stat = -1;
        TU::ConstructTurbulence(turbulence, turbulence, basin.Grid, basin.Geometry, basin.Map, basin.Bathymetry,
                                basin.HorizontalMap, basin.Surface, basin.Bottom, basin.Clock, &stat);
        if (stat != SUCCESS_) {
            state.SkipWithError("the turbulence was not built");
            return;
        }
        const Size3D& s = basin.Size();
        const Array2D<float> level(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0f);
        ModuleMap::UpdateComputeFaces3D(basin.Map, level, basin.Clock->CurrentTime, &stat);
        const Bounds<3> b = BoundsOf(s);
        Array3D<float> U(b, 0.0f), V(b, 0.0f), density(b, 1025.0f);
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    U(i, j, k) = 0.01f * static_cast<float>(k);
                    V(i, j, k) = -0.005f * static_cast<float>(k);
                    density(i, j, k) = 1026.0f - 0.02f * static_cast<float>(k);
                }
        const Array2D<float> chezy(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.003f);
        tidra::bench::StepsAgainstTriad(
            state, tidra::bench::TurbulenceCellsPerStep,
            [&] {
                int status = -1;
                TU::Turbulence(turbulence, U, V, chezy, density, 1025.0f, &status);
                return status;
            },
            [] {}, ThreadCount());
        TU::Kill_Turbulence(turbulence);
    } catch (const StopError& e) {
        state.SkipWithError(e.Text().c_str());
    }
    SetThreadCount(0);
}

// Vertical model 6: "pacanowski", 8: "turbulence_equation".
BENCHMARK(BM_Turbulence)
    ->ArgNames({"model", "threads"})
    ->ArgsProduct({{6, 8}, {1, 2, 4, 6, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

// A uniform field stays uniform under every combination of the implicit and
// explicit weights while the water moves through every face and the cell
// volumes follow the fluxes.
#include "transport/AdvectionDiffusion.h"

#include "transport/AdvectionDiffusionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace tidra::test {
// Moves water through a closed basin for 60 steps and checks that a field of 35 stays at 35 under
// ten choices of scheme. Each step sets the face fluxes, derives the new cell volumes from them,
// advances the clock and then runs the transport. This order matters: transport keeps a uniform
// field only if the volumes it is given agree with the fluxes.
inline namespace TIDRA_FILE_ID {

using ModuleAdvectionDiffusionUniform = AdvectionDiffusionBasin;

// Which horizontal direction is implicit in a step: none, always X, always
// Y, or X and Y in turn as the water properties pass them.
enum class Horizontal { Explicit, X, Y, Alternating };

struct UniformCase {
    const char* Name;
    Horizontal H;
    // 0 is implicit, 1 explicit and 0.5 half of each; the same value goes to both the advection
    // and the diffusion weight.
    float Vertical;  // weight of vertical advection and diffusion
    // 1 is fully upwind and 0 central.
    float Alpha;     // upwind weight
    int Layers;
};

TEST_F(ModuleAdvectionDiffusionUniform, AUniformFieldStaysUniformWhileTheVolumesChange) {
    const UniformCase cases[] = {
        {"explicit horizontal, implicit vertical", Horizontal::Explicit, 0.0f, 1.0f, 4},
        {"explicit horizontal, half vertical, central", Horizontal::Explicit, 0.5f, 0.0f, 4},
        {"X implicit, implicit vertical", Horizontal::X, 0.0f, 1.0f, 4},
        {"Y implicit, implicit vertical", Horizontal::Y, 0.0f, 1.0f, 4},
        {"alternating, implicit vertical, upwind", Horizontal::Alternating, 0.0f, 1.0f, 4},
        {"alternating, implicit vertical, central", Horizontal::Alternating, 0.0f, 0.0f, 4},
        {"alternating, half vertical, half upwind", Horizontal::Alternating, 0.5f, 0.5f, 4},
        {"alternating, explicit vertical, upwind", Horizontal::Alternating, 1.0f, 1.0f, 4},
        {"alternating, explicit vertical, central", Horizontal::Alternating, 1.0f, 0.0f, 4},
        {"alternating, one layer", Horizontal::Alternating, 0.0f, 1.0f, 1},
    };
    for (const UniformCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Build(ClosedBasin(6, 8, {static_cast<float>(c.Layers)}), c.Layers);
        // The face maps multiply the fluxes below, so a face with entry 0 carries no water.
        const Array3D<int>& u = map->ComputeFacesU3D;
        const Array3D<int>& v = map->ComputeFacesV3D;
        const Array3D<int>& w = map->ComputeFacesW3D;
        // Water crosses every open face, the free surface too, swinging back
        // and forth; no cell keeps its volume.
        auto pattern = [&](int i, int j, int k, int step) {
            // One swing takes 25 steps, so the 60 steps cover more than two of them and the flow
            // reverses several times.
            const double swing = std::cos(2.0 * std::numbers::pi * step / 25.0);
            FluxX(i, j, k) = u(i, j, k) * 3.0 * swing * std::sin(i + 2.0 * j + 3.0 * k);
            FluxY(i, j, k) = v(i, j, k) * 3.0 * swing * std::cos(2.0 * i + j + k);
            // The bottom face keeps this zero. With four layers, faces 2 to 4 lie between layers
            // and get the interior flux, and face 5 is the free surface, which moves only above
            // open cells.
            FluxZ(i, j, k) = 0.0;
            if (k > work.KLB && k <= work.KUB) FluxZ(i, j, k) = w(i, j, k) * 2.0 * swing * std::sin(i + j + 5.0 * k);
            if (k == work.KUB + 1 && Open(i, j, work.KUB)) FluxZ(i, j, k) = 0.5 * swing * std::sin(i - 2.0 * j);
        };
        // Water cells start at 35, while the others keep the value they had after the build.
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) C(i, j, k) = Open(i, j, k) ? 35.0f : C(i, j, k);

        StepArgs s;
        s.AdvectionUpDC = c.Alpha;
        s.AdvectionVImpExp = c.Vertical;
        s.DiffusionVImpExp = c.Vertical;
        Viscosity = Array3D<float>(BoundsOf(size), 5.0f);
        float toggle = 1.0f;
        double worst = 0.0;
        for (int n = 1; n <= 60; ++n) {
            bool xImplicit = c.H == Horizontal::X;
            bool yImplicit = c.H == Horizontal::Y;
            if (c.H == Horizontal::Alternating) {
                // The toggle starts at 1, so step 1 is implicit in X and sets it to 2, step 2 is
                // implicit in Y and sets it back to 1, and so on.
                xImplicit = toggle == 1.0f;
                yImplicit = !xImplicit;
                toggle = xImplicit ? 2.0f : 1.0f;
            }
            s.AdvectionXXImpExp = xImplicit ? 0.0f : 1.0f;
            s.AdvectionYYImpExp = yImplicit ? 0.0f : 1.0f;
            for (int k = size.KLB; k <= size.KUB; ++k)
                for (int j = size.JLB; j <= size.JUB; ++j)
                    for (int i = size.ILB; i <= size.IUB; ++i) pattern(i, j, k, n);
            // The old volumes must be saved before the loop overwrites them, since the new ones
            // are computed from them.
            VolumeOld = Volume;
            for (int k = work.KLB; k <= work.KUB; ++k)
                for (int j = work.JLB; j <= work.JUB; ++j)
                    for (int i = work.ILB; i <= work.IUB; ++i)
                        if (Open(i, j, k))
                            Volume(i, j, k) = VolumeOld(i, j, k) + s.DT * (FluxX(i, j, k) - FluxX(i, j + 1, k) +
                                                                           FluxY(i, j, k) - FluxY(i + 1, j, k) +
                                                                           FluxZ(i, j, k) - FluxZ(i, j, k + 1));
            Advance(s.DT);
            int stat = -1;
            Step(s, &stat);
            ASSERT_EQ(stat, 0);
            for (int k = work.KLB; k <= work.KUB; ++k)
                for (int j = work.JLB; j <= work.JUB; ++j)
                    for (int i = work.ILB; i <= work.IUB; ++i)
                        if (Open(i, j, k)) worst = std::max(worst, std::abs(C(i, j, k) - 35.0));
            // The limit is 0.00035 on a value of 35. The worst deviation is kept over the steps,
            // and the check sits inside the loop so that the message names the first step to
            // exceed it.
            ASSERT_LE(worst, 35.0 * 1e-5) << "step " << n;
        }
        RecordProperty(c.Name, std::to_string(worst));
        // The next case has another scheme and perhaps another number of layers, so it builds its
        // own instance and map.
        AD::KillTransporte(ad);
        ModuleMap::KillMap(map);
    }
}

}  // namespace
}  // namespace tidra::test

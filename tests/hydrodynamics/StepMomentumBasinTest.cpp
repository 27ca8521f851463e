// The momentum terms of a sweep over the test basin: the real grid, maps and
// geometry, the viscosities of the turbulence fake.
#include "HydrodynamicBasin.h"
#include "StepMomentumFixture.h"

#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepMomentum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Builds a small two-layer basin, fills its velocities and water fluxes with smooth waves, and
// runs MomentumTerms for direction 1 (X) and then 2 (Y) on the same object. After each run every
// face of the work window is checked against the masks of that direction.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicMomentumBasin : public HydrodynamicBasinTest {};

TEST_F(ModuleHydrodynamicMomentumBasin, EveryDefaultTermKeepsTheMasksAndStaysFinite) {
    // The default terms (advection, diffusion, volume variation, Coriolis)
    // with the biharmonic form, whose viscosity arrays are never read.
    BasinLayout layout;
    layout.Rows = 6, layout.Columns = 7, layout.Layers = 2;
    layout.Options = "BIHARMONIC : 1\nUPSTREAM : Quick\nUP_CENTER : 0.5\n";
    Build(layout);
    HydrodynamicObject& h = H();
    LockViews();
    ReadLock_ModuleTurbulence(h);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN spreads through arithmetic, so a viscosity that entered a sum would fail the isfinite
    // check at a computed face.
    h.TurbulenceID->ViscosityH.Fill(nan);
    h.TurbulenceID->ViscosityHCorner.Fill(nan);
    Wavy(h.VelocityUOld, 0.5, 0.1);
    Wavy(h.VelocityVOld, 0.4, 0.6);
    Wavy(h.VelocityU, 0.5, 0.2);
    Wavy(h.VelocityV, 0.4, 0.7);
    Wavy(h.WaterFluxX, 20.0, 0.3);
    Wavy(h.WaterFluxY, 15.0, 0.9);
    const double null = static_cast<double>(NullReal);
    const Size3D& w = h.WorkSize;
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        // The direction is set first because the face masks read below belong to the current
        // sweep.
        direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
        MomentumTerms(h);
        int computed = 0;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const double e = h.ExplicitAcceleration(i, j, k);
                    if (h.ComputeFacesAlong3D(i, j, k) == 1) {
                        ++computed;
                        // The null value is itself finite, so isfinite alone would accept a face
                        // still holding it.
                        EXPECT_TRUE(std::isfinite(e) && e != null) << i << "," << j << "," << k;
                        EXPECT_TRUE(std::isfinite(h.CoriolisAcceleration(i, j, k)));
                    } else {
                        // Land-boundary faces hold exactly 0, other faces that are not computed
                        // hold null.
                        EXPECT_EQ(e, h.BoundaryFacesAlong3D(i, j, k) == 1 ? 0.0 : null) << i << "," << j << "," << k;
                    }
                }
        // Without a computed face the finiteness checks would pass without testing anything.
        EXPECT_GT(computed, 0);
    }
    ReadUnLock_ModuleTurbulence(h);
}

}  // namespace

// Whole steps of both schemes over a 6 x 5 x 3 basin with a sloping bottom:
// water at rest under a flat level stays at rest, bit for bit, whatever
// momentum terms are on; a tilted level in a closed basin keeps its volume.
#include "HydrodynamicBasin.h"

#include "fakes/HydrodynamicOutput/HydrodynamicOutputFake.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include <gtest/gtest.h>

#include <cmath>

// Each case is turned into a data file's options and a sloping basin, which is stepped with
// uniform density through the complete Modify_Hydrodynamic. One suite starts at rest and demands
// exactly zero velocities and fluxes and an unchanged level; the other tilts the level and
// compares the total volume before and after 100 steps. Both share Steps, which turns a stop into
// a test failure showing its text. Views are held only between steps, to set up or to inspect the
// fields, since a step takes and returns its own.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

struct StillWaterCase {
    // Becomes part of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* Name;
    float Discretization;
    // The expected level. Any value but 0 makes the test write an initial elevation of 1.5, so a
    // raised case must give 1.5 here.
    float Level;
    bool OpenSide;
    const char* Options;
};

// Rows 2-5, columns 2-4 water, 5 m deep at the west deepening 2 m a column;
// with OpenSide column 5 is water as well, touching the edge: an open boundary.
BasinLayout SlopingBasin(bool openSide, const std::string& options) {
    BasinLayout layout;
    layout.Rows = 6;
    layout.Columns = 5;
    layout.Layers = 3;
    layout.DX = layout.DY = 1000.0f;
    layout.Options = options;
    // Depths are appended row by row, the column running fastest, so these limits must match Rows
    // and Columns. Columns 2, 3 and 4 get 5, 7 and 9 m, and column 5 gets 11 m when it is open;
    // the rest is land at -99.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 5; ++j) {
            const bool water = i > 1 && i < 6 && j > 1 && (j < 5 || openSide);
            layout.Depths.push_back(water ? 5.0f + 2.0f * static_cast<float>(j - 2) : -99.0f);
        }
    // The barotropic Courant number sqrt(g H) DT / DX stays below 1 (0.72 at
    // 13 m + 1.5 m): with 4-byte off-diagonals a larger one moves a level
    // that is not 0.
    return layout;
}

class ModuleHydrodynamicStillWater : public HydrodynamicBasinTest,
                                     public ::testing::WithParamInterface<StillWaterCase> {
protected:
    void Steps(int n) {
        const Size3D& s = H().Size;
        // Equal to the reference density passed below, so density differences cannot set the water
        // moving.
        density.Allocate(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
        for (int step = 0; step < n; ++step) {
            int stat = -1;
            float prediction = 0.0f;
            // Catching the stop here puts its text and report into the failure message. FAIL and
            // ASSERT leave Steps only, not the test that called it.
            try {
                Modify_Hydrodynamic(model.Hydro, density, 1025.0f, prediction, &stat);
            } catch (const StopError& e) {
                FAIL() << e.Text() << " / " << e.Reported();
            }
            ASSERT_EQ(stat, SUCCESS_);
            ModuleTime::ActualizeCurrentTime(model.Time, basin.DT);
        }
    }
    Array3D<float> density;
};

TEST_P(ModuleHydrodynamicStillWater, RestStaysRest) {
    const StillWaterCase& c = GetParam();
    std::string options = std::string(c.Options) + "DISCRETIZATION : " + (c.Discretization == 1.0f ? "1" : "2") + "\n";
    if (c.Level != 0.0f) options += "INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 1.5\n";
    // Blumberg-Kantha's time lags: the default lag everywhere.
    WriteFile("lags.dat", "<TlagBegin>\n<TlagEnd>\n");
    // The lags file is written for every case, before Build, though only the options with
    // TLAG_FILE name it.
    try {
        Build(SlopingBasin(c.OpenSide, options));
    } catch (const StopError& e) {
        FAIL() << e.Text() << " / " << e.Reported();
    }
    HydrodynamicObject& h = H();
    // A Coriolis frequency that is not 0 gives the cases with CORIOLIS something to compute; the
    // force is proportional to the velocity, so it must still vanish at rest.
    model.Grid->CoriolisFrequency.Fill(1.0e-4f);
    const Array2D<float> start = h.WaterLevel;
    Steps(10);

    LockViews();
    const Size3D& w = h.WorkSize;
    const MapViews& m = h.ExternalMap;
    int faces = 0;
    // The loops run one past the last cell, to reach the closing faces and the surface interface.
    // Each check therefore limits the other indices: horizontal faces exist only up to KUB, and
    // the water columns only up to IUB and JUB.
    for (int k = w.KLB; k <= w.KUB + 1; ++k)
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                if (k <= w.KUB && m.ComputeFacesU(i, j, k) == 1) {
                    ++faces;
                    ASSERT_EQ(h.VelocityU(i, j, k), 0.0f) << i << ' ' << j << ' ' << k;
                    ASSERT_EQ(h.WaterFluxX(i, j, k), 0.0) << i << ' ' << j << ' ' << k;
                }
                if (k <= w.KUB && m.ComputeFacesV(i, j, k) == 1) {
                    ASSERT_EQ(h.VelocityV(i, j, k), 0.0f) << i << ' ' << j << ' ' << k;
                    ASSERT_EQ(h.WaterFluxY(i, j, k), 0.0) << i << ' ' << j << ' ' << k;
                }
                if (i > w.IUB || j > w.JUB || m.WaterPoints(i, j, w.KUB) != 1) continue;
                // With three layers this covers the interfaces 2, 3 and 4, the last being the
                // surface; the one at the bottom is left out.
                if (k > w.KLB) {
                    ASSERT_EQ(h.WaterFluxZ(i, j, k), 0.0) << i << ' ' << j << ' ' << k;
                    ASSERT_EQ(h.VelocityW(i, j, k), 0.0f) << i << ' ' << j << ' ' << k;
                }
                // Level and created volume have no layers, so they are compared once per column.
                if (k == w.KLB) {
                    ASSERT_EQ(h.WaterLevel(i, j), start(i, j)) << i << ' ' << j;
                    ASSERT_EQ(h.WaterLevel(i, j), c.Level);
                    ASSERT_EQ(h.VolumeCreated(i, j), 0.0f);
                }
            }
    // Guards against a pass in which no U face was ever compared.
    EXPECT_GT(faces, 0);
}

// DISCRETIZATION is appended straight after these strings, so each has to end with a line break.
constexpr const char* Advection =
    "UPSTREAM : Upwind\nHORIZONTALADVECTION : 1\nHORIZONTALDIFFUSION : 1\nIMPLICIT_HORADVECTION : 1\n";
constexpr const char* QuickBiharmonic = "UPSTREAM : Quick\nBIHARMONIC : 1\nCORIOLIS : 1\nCORIOLISBOUNDARY : 1\n";
constexpr const char* Vertical = "VERTICALDIFFUSION : 1\nVERTICALADVECTION : 1\nCORIOLIS : 1\n";

// The cases that set a radiation option all have the open side, because those methods act on an
// open boundary.
INSTANTIATE_TEST_SUITE_P(
    Schemes, ModuleHydrodynamicStillWater,
    ::testing::Values(StillWaterCase{"LeendertseUpwindClosed", 2.0f, 0.0f, false, Advection},
                      StillWaterCase{"LeendertseQuickOpen", 2.0f, 0.0f, true, QuickBiharmonic},
                      StillWaterCase{"LeendertseVerticalRaised", 2.0f, 1.5f, false, Vertical},
                      StillWaterCase{"LeendertseQuickRaisedOpen", 2.0f, 1.5f, true, QuickBiharmonic},
                      StillWaterCase{"AbbottUpwindOpen", 1.0f, 0.0f, true, Advection},
                      StillWaterCase{"AbbottQuickClosed", 1.0f, 0.0f, false, QuickBiharmonic},
                      StillWaterCase{"AbbottVerticalRaisedOpen", 1.0f, 1.5f, true, Vertical},
                      StillWaterCase{"AbbottUpwindRaised", 1.0f, 1.5f, false, Advection},
                      // The open-boundary methods at rest: Flather without an
                      // entering wave, its local solution from the father,
                      // Blumberg-Kantha without tide, baroclinic radiation.
                      StillWaterCase{"LeendertseFlatherOpen", 2.0f, 0.0f, true, "RADIATION : 1\n"},
                      StillWaterCase{"AbbottFlatherOpen", 1.0f, 0.0f, true, "RADIATION : 1\n"},
                      StillWaterCase{"LeendertseFlatherLocalOpen", 2.0f, 0.0f, true,
                                     "RADIATION : 2\nLOCAL_SOLUTION : 1\n"},
                      StillWaterCase{"LeendertseBlumbergKanthaOpen", 2.0f, 0.0f, true, "RADIATION : 3\nTLAG_FILE : lags.dat\n"},
                      StillWaterCase{"AbbottBlumbergKanthaOpen", 1.0f, 0.0f, true, "RADIATION : 3\nTLAG_FILE : lags.dat\n"},
                      StillWaterCase{"LeendertseBaroclinicRadiationOpen", 2.0f, 0.0f, true,
                                     "BAROCLINIC_RADIATION : 1\nVERTICALDIFFUSION : 1\n"}),
    [](const ::testing::TestParamInfo<StillWaterCase>& p) { return std::string(p.param.Name); });

// A suite of its own, so that RestStaysRest is not run with the values given for the volume test,
// nor this test with those for rest.
class ModuleHydrodynamicVolume : public ModuleHydrodynamicStillWater {};

TEST_P(ModuleHydrodynamicVolume, ClosedBasinKeepsItsWater) {
    const StillWaterCase& c = GetParam();
    Build(SlopingBasin(false, std::string(c.Options) + "DISCRETIZATION : " + (c.Discretization == 1.0f ? "1" : "2") + "\n"));
    HydrodynamicObject& h = H();
    // Sums the water cells in 8 bytes. It reads the map and geometry through the record's views,
    // so it may be called only while they are locked.
    auto total = [&] {
        double v = 0.0;
        const Size3D& w = h.WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    if (h.ExternalMap.WaterPoints(i, j, k) == 1) v += h.ExternalGeometry.CellVolume(i, j, k);
        return v;
    };
    // A level tilted by 0.1 m from west to east, the geometry following it.
    LockViews();
    // The columns 2, 3 and 4 get 0.05, 0 and -0.05 m, so the tilt adds no water to the flat basin.
    for (int j = h.WorkSize.JLB; j <= h.WorkSize.JUB; ++j)
        for (int i = h.WorkSize.ILB; i <= h.WorkSize.IUB; ++i)
            h.WaterLevel(i, j) = 0.05f - 0.05f * static_cast<float>(j - 2);
    std::copy(h.WaterLevel.begin(), h.WaterLevel.end(), h.WaterLevelOld.begin());
    // Brings the cell volumes to the tilted level; a total taken before this would still belong to
    // the flat one.
    New_Geometry(h);
    const double before = total();
    // The views must be returned first, because a step's geometry update stops while another
    // reader holds the geometry.
    UnlockViews();

    Steps(100);
    LockViews();
    // The tolerance is relative: four rows of 5, 7 and 9 m over cells of 1000 m by 1000 m hold
    // 8.4e7 m3, so about 84 m3 may be lost or gained to rounding in 100 steps.
    EXPECT_NEAR(total(), before, 1e-6 * before);
    // A level that never moved would keep its volume too, so the test also asks for a change in
    // the west.
    EXPECT_NE(h.WaterLevel(3, 2), 0.05f);  // the water moved
    for (float v : h.VolumeCreated) ASSERT_EQ(v, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ModuleHydrodynamicVolume,
                         ::testing::Values(StillWaterCase{"Leendertse", 2.0f, 0.0f, false, Advection},
                                           StillWaterCase{"Abbott", 1.0f, 0.0f, false, Vertical}),
                         [](const ::testing::TestParamInfo<StillWaterCase>& p) { return std::string(p.param.Name); });

}  // namespace

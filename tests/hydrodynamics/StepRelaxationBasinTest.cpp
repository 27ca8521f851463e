// The relaxation and the baroclinic force over the test basin's real grid,
// maps and geometry: a basin at rest, of uniform density over a flat bottom,
// relaxed towards references at rest, stays exactly at rest.
#include "HydrodynamicBasin.h"

#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepRelaxation.h"

#include <gtest/gtest.h>

// Runs the relaxation and baroclinic routines on a fully built model instead of hand-filled
// arrays. The fixture scripts the assimilation fake, builds the basin, fills the reference fields
// and supplies the density. Each test then selects a sweep direction, calls the routines for it
// and checks the faces of that sweep. Comparisons are exact, because differences between equal
// values leave no rounding residue to tolerate.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicRelaxationBasin : public HydrodynamicBasinTest {
protected:
    void SetUp() override {
        HydrodynamicBasinTest::SetUp();
        ModuleAssimilation::fake::Reset();
    }
    void TearDown() override {
        HydrodynamicBasinTest::TearDown();
        ModuleAssimilation::fake::Reset();
    }

    // A 5 x 6 basin of three sigma layers, 10 m deep, with the assimilation's
    // level and velocities at rest (relaxation time 600 s), ten minutes into the run.
    void BuildAtRest(const std::string& options) {
        // Scripted before Build, so that the properties are in place when the basin is built with
        // DATA_ASSIMILATION on.
        ModuleAssimilation::fake::Scripted().Properties = {
            {.ID = 101, .Name = "water level", .Dimension = 2, .Value = 0.0f, .Coef = 600.0f, .ColdRelaxPeriod = 0.0f},
            {.ID = 102, .Name = "velocity U", .Dimension = 3, .Value = 0.0f, .Coef = 600.0f, .ColdRelaxPeriod = 0.0f},
            {.ID = 103, .Name = "velocity V", .Dimension = 3, .Value = 0.0f, .Coef = 600.0f, .ColdRelaxPeriod = 0.0f}};
        BasinLayout layout;
        layout.Rows = 5;
        layout.Columns = 6;
        layout.Layers = 3;
        layout.Options = "DATA_ASSIMILATION : 1\n" + options;
        Build(layout);
        HydrodynamicObject& h = H();
        // The fields take their bounds from the built record, so they can only be allocated after
        // Build. A two-dimensional property gets the bounds of the water level, the others those
        // of the whole Size, frame included.
        for (ModuleAssimilation::AssimilationProperty* p = h.AssimilationID->FirstProperty; p; p = p->Next) {
            if (p->Dimension == 2) {
                p->Field2D.Allocate(h.WaterLevel.GetBounds(), 0.0f);
                p->Coef2D.Allocate(h.WaterLevel.GetBounds(), 600.0f);
            } else {
                p->Field3D.Allocate(BoundsOf(h.Size), 0.0f);
                p->Coef3D.Allocate(BoundsOf(h.Size), 600.0f);
            }
        }
        density.Allocate(BoundsOf(h.Size), 1025.0f);
        // The record only views this array, so the fixture keeps it as a member that outlives the
        // call.
        h.Density = density;
        LockViews();
        h.CurrentTime = h.BeginTime + 600.0;
    }
    // Every element of the window at computed faces of the sweep.
    template <class F>
    void ForComputedFaces(F&& f) {
        // The mask and the bottom layer follow the direction last set, so a sweep must be selected
        // first. A face counts as computed by its surface layer, and f then runs from the face's
        // bottom layer up to KUB.
        HydrodynamicObject& h = H();
        const Size3D& w = h.WorkSize;
        int faces = 0;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (h.ComputeFacesAlong3D(i, j, w.KUB) == 1) {
                    ++faces;
                    for (int k = h.KFloorAlong(i, j); k <= w.KUB; ++k) f(i, j, k);
                }
        // Without this, a mask with no computed face would let the checks in f pass without
        // running.
        EXPECT_GT(faces, 0);
    }

    Array3D<float> density;
};

TEST_F(ModuleHydrodynamicRelaxationBasin, StillWaterWithBaroclinicForceAndLevelAndForceRelaxation) {
    BuildAtRest("BAROCLINIC : 1\nBRWATERLEVEL : 1\nBRFORCE : 1\n");
    HydrodynamicObject& h = H();
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        if (direction == 1) SetDirectionX(h); else SetDirectionY(h);
        // Copied anew for each sweep, since the assimilation works on the level in place.
        const Array2D<float> before = h.WaterLevel;
        ModifyBaroclinicForce(h);
        ModifyRelaxAceleration(h);
        WaterLevelAssimilation(h);
        ForComputedFaces([&](int i, int j, int k) {
            EXPECT_EQ(h.BaroclinicForce(i, j, k), 0.0f) << i << j << k;
            EXPECT_EQ(h.RelaxationAcceleration(i, j, k), 0.0f) << i << j << k;
        });
        for (int j = h.Size.JLB; j <= h.Size.JUB; ++j)
            for (int i = h.Size.ILB; i <= h.Size.IUB; ++i) {
                // Compared with the copy rather than with 0, because cells that are not open need
                // not hold 0.
                EXPECT_EQ(h.WaterLevel(i, j), before(i, j)) << i << j;
                if (h.ExternalMap.OpenPoints(i, j, h.WorkSize.KUB) == 1) {
                    EXPECT_EQ(h.WaterLevel(i, j), 0.0f) << i << j;
                }
            }
    }
    // Every read lock taken on the assimilation object over both sweeps has been given back.
    EXPECT_EQ(h.AssimilationID->Header.Readers, 0);
}

TEST_F(ModuleHydrodynamicRelaxationBasin, StillWaterWithVelocityRelaxation) {
    BuildAtRest("BRVELOCITY : 1\n");
    HydrodynamicObject& h = H();
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        if (direction == 1) SetDirectionX(h); else SetDirectionY(h);
        VelocityAssimilation(h);
        // Velocity is checked for the sweep just relaxed, so the two passes together cover both
        // components.
        ForComputedFaces([&](int i, int j, int k) { EXPECT_EQ(h.Velocity(i, j, k), 0.0f) << i << j << k; });
    }
    EXPECT_EQ(h.AssimilationID->Header.Readers, 0);
}

}  // namespace

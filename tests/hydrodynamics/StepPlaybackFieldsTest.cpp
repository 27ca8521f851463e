// A run recorded into a real hydrodynamic file by the model's own steps and
// played back step by step: the played fields are the recorded ones, and the
// geometry, velocities and vertical flow are rebuilt from them.
#include "StepPlaybackFixture.h"

#include "fakes/ModuleDischarges/DischargesFake.h"

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

// The flux through a face over its area, as a played velocity; 0 without area.
float Quotient(double flux, float area) { return area == 0.0f ? 0.0f : static_cast<float>(flux / area); }

class ModuleHydrodynamicPlaybackFields : public StepPlaybackTest {
protected:
    // The recorder with a constant inflow of 2 m3/s into the bottom layer
    // of cell (3, 3).
    void RecordWithInflow(int steps) {
        ModuleDischarges::fake::Reset();
        ModuleDischarges::fake::ScriptedDischarge inflow;
        inflow.Name = "inflow";
        inflow.I = 3;
        inflow.J = 3;
        inflow.K = 1;
        inflow.Flow = 2.0f;
        ModuleDischarges::fake::Scripted() = {inflow};
        Record(steps, 60.0f, Layout("RECORDING : 1\nWATER_DISCHARGES : 1\n"));
    }
};

TEST_F(ModuleHydrodynamicPlaybackFields, PlayedStepsAreTheRecordedOnes) {
    constexpr int steps = 4;
    ASSERT_NO_FATAL_FAILURE(RecordWithInflow(steps));
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(steps));
    ASSERT_EQ(recorded[0].Discharge(3, 3, 1), 2.0);
    struct Case {
        const char* Name;
        const char* Input;
    };
    for (const Case& c : {Case{"file, begin to end", "IN_FILE_TYPE : BeginEnd_type\n"},
                          Case{"memory, begin to end", "IN_FILE_TYPE : BeginEnd_type\nLOAD_TO_MEMORY : 1\n"},
                          Case{"file, M2 cycle", "IN_FILE_TYPE : M2_Tide_type\n"}}) {
        SCOPED_TRACE(c.Name);
        ModuleDischarges::fake::Reset();
        ASSERT_EQ(Play(c.Input), SUCCESS_);
        HydrodynamicObject& h = player->H();
        ASSERT_EQ(h.DischargesID, nullptr);  // the inflow comes from the file alone
        const Size3D& w = h.WorkSize;
        // Whatever the closing column and row held before is replaced.
        for (int k = w.KLB; k <= w.KUB; ++k) {
            for (int i = w.ILB; i <= w.IUB; ++i) h.VelocityU(i, w.JUB + 1, k) = 7.0f;
            for (int j = w.JLB; j <= w.JUB; ++j) h.VelocityV(w.IUB + 1, j, k) = 7.0f;
        }
        RecordedStep before = Keep(*player);
        for (int n = 1; n <= steps; ++n) {
            SCOPED_TRACE("step " + std::to_string(n));
            ASSERT_EQ(Step(*player), SUCCESS_);
            const RecordedStep& r = recorded[n - 1];
            const RecordedStep p = Keep(*player);
            // What the file holds, as the recorder left it at this instant.
            EXPECT_TRUE(Same(p.Level, r.Level, w));
            EXPECT_TRUE(Same(p.FluxX, r.FluxX, Faces(w, 0, 1)));
            EXPECT_TRUE(Same(p.FluxY, r.FluxY, Faces(w, 1, 0)));
            EXPECT_TRUE(Same(p.Discharge, r.Discharge, w));
            EXPECT_TRUE(Same(p.FacesU, r.FacesU, w));
            EXPECT_TRUE(Same(p.FacesV, r.FacesV, w));
            if (n > 1) {
                EXPECT_TRUE(Same(h.WaterLevelOld, recorded[n - 2].Level, w));  // kept before the read
            }

            // The geometry follows the played level: the recorder's own.
            EXPECT_TRUE(Same(p.WaterColumn, r.WaterColumn, w));
            EXPECT_TRUE(Same(p.AreaU, r.AreaU, w));
            EXPECT_TRUE(Same(p.AreaV, r.AreaV, w));
            EXPECT_TRUE(Same(p.Volume, r.Volume, w));

            // Velocities: flux over the area of that geometry on every face,
            // the closing column and row included.
            Array3D<float> u(r.FluxX.GetBounds(), 0.0f), v(r.FluxY.GetBounds(), 0.0f);
            for (int k = w.KLB; k <= w.KUB; ++k)
                for (int j = w.JLB; j <= w.JUB + 1; ++j)
                    for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                        u(i, j, k) = Quotient(r.FluxX(i, j, k), r.AreaU(i, j, k));
                        v(i, j, k) = Quotient(r.FluxY(i, j, k), r.AreaV(i, j, k));
                    }
            EXPECT_TRUE(Same(h.VelocityU, u, Faces(w, 0, 1)));
            EXPECT_TRUE(Same(h.VelocityV, v, Faces(w, 1, 0)));
            if (n > 1) {
                // The level moved: the previous geometry would give other velocities.
                ASSERT_NE(r.FluxX(3, 3, 1), 0.0);
                EXPECT_NE(r.AreaU(3, 3, 1), recorded[n - 2].AreaU(3, 3, 1));
                EXPECT_NE(h.VelocityU(3, 3, 1), Quotient(r.FluxX(3, 3, 1), recorded[n - 2].AreaU(3, 3, 1)));
            }

            // The vertical flow by continuity on the new volumes over the
            // played step, the inflow included: what enters a column through
            // its bottom, its sides and the inflow, less the growth of its
            // volume over the step, leaves through its surface. (The recorder
            // solved the equations in half steps: its own vertical flow took
            // the change of volume over half of that.)
            const double dt = player->basin.DT;
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    double column = p.FluxZ(i, j, w.KLB);
                    for (int k = w.KLB; k <= w.KUB; ++k)
                        column += p.Discharge(i, j, k) + p.FacesU(i, j, k) * p.FluxX(i, j, k) -
                                  p.FacesU(i, j + 1, k) * p.FluxX(i, j + 1, k) + p.FacesV(i, j, k) * p.FluxY(i, j, k) -
                                  p.FacesV(i + 1, j, k) * p.FluxY(i + 1, j, k) -
                                  (p.Volume(i, j, k) - before.Volume(i, j, k)) / dt;
                    EXPECT_NEAR(p.FluxZ(i, j, w.KUB + 1), column, 1e-6) << i << "," << j;
                    // Its velocity is the flux over the cell's area of 1 km2.
                    for (int k = w.KLB; k <= w.KUB + 1; ++k) {
                        const double velocity = p.FluxZ(i, j, k) / 1.0e6;
                        EXPECT_NEAR(p.FluxVelocityW(i, j, k), velocity, 1e-6 * std::abs(velocity));
                    }
                }
            EXPECT_NE(p.FluxZ(3, 3, 2), 0.0);
            before = p;
        }
        EXPECT_EQ(h.HydroFileInID->Header.Readers, 0);  // every view given back
        player.reset();
    }
}

TEST_F(ModuleHydrodynamicPlaybackFields, AFaceWithoutAreaHasNoVelocity) {
    constexpr int steps = 8;
    ASSERT_NO_FATAL_FAILURE(Record(steps));
    // A step at which the level of cell (2, 2) is negative and lower than at
    // any step before; the player's depth there is exactly that level's
    // depth below zero, so its water column empties at that step only.
    int n = 0;
    float lowest = 0.0f;
    for (int m = 1; m <= steps && n == 0; ++m) {
        const float level = recorded[m - 1].Level(2, 2);
        if (level < lowest && m > 1 && recorded[m - 1].FluxX(2, 3, 1) != 0.0) n = m;
        lowest = std::min(lowest, level);
    }
    ASSERT_GT(n, 1) << "the level of (2, 2) never fell below zero";
    BasinLayout layout = Layout("EVOLUTION : Read_File\n");
    for (int i = 1; i <= layout.Rows; ++i)
        for (int j = 1; j <= layout.Columns; ++j) {
            const bool land = i == 1 || j == 1 || i == layout.Rows || j == layout.Columns;
            layout.Depths.push_back(land ? -99.0f : layout.Depth);
        }
    layout.Depths[1 * layout.Columns + 1] = -recorded[n - 1].Level(2, 2);
    ASSERT_EQ(Play("IN_FILE_TYPE : BeginEnd_type\n", layout, false), SUCCESS_);
    HydrodynamicObject& h = player->H();
    for (int m = 1; m <= n; ++m) ASSERT_EQ(Step(*player), SUCCESS_) << m;
    const RecordedStep p = Keep(*player);
    const RecordedStep& r = recorded[n - 1];
    EXPECT_EQ(p.WaterColumn(2, 2), 0.0f);
    for (int k = h.WorkSize.KLB; k <= h.WorkSize.KUB; ++k) {
        // The faces east and south of the empty column carry recorded water.
        EXPECT_EQ(p.AreaU(2, 3, k), 0.0f);
        EXPECT_EQ(p.AreaV(3, 2, k), 0.0f);
        EXPECT_NE(r.FluxX(2, 3, k), 0.0);
        EXPECT_EQ(h.WaterFluxX(2, 3, k), r.FluxX(2, 3, k));
        EXPECT_EQ(h.VelocityU(2, 3, k), 0.0f);
        EXPECT_EQ(h.VelocityV(3, 2, k), 0.0f);
        // The map keeps the recorded faces open, though the column is empty.
        EXPECT_EQ(r.FacesU(2, 3, k), 1);
        EXPECT_EQ(p.FacesU(2, 3, k), 1);
        // Their neighbours still have area and flow.
        EXPECT_GT(p.AreaU(2, 4, k), 0.0f);
        EXPECT_EQ(h.VelocityU(2, 4, k), Quotient(r.FluxX(2, 4, k), p.AreaU(2, 4, k)));
    }
    for (float x : h.VelocityU) EXPECT_TRUE(std::isfinite(x));
    for (float x : h.VelocityV) EXPECT_TRUE(std::isfinite(x));
}

}  // namespace

// The random walk spreads particles as a diffusion of K = sigma^2 T / 2,
// T the time over which a fluctuation holds: one layer open everywhere, no
// current, 5000 particles from one point.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"

#include <gtest/gtest.h>

#include <cmath>

// Releases 5000 particles at the middle of a flat one-layer grid, moves them with MovePartic and
// compares the variance of their X and Y displacements with 2 K t. Velocities are zero and
// vertical fluctuation is off, so the spread comes from the horizontal random walk alone. Each
// test chooses a particle step and the K that follows from it, then calls Check at rising times on
// the same cloud.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace ModuleLagrangian;

// The side is 4000 m and the release at 2000 m. The widest cloud has a standard deviation of 120
// m, so the edges do not cut the spread.
constexpr int Cells = 80;       // per side, 50 m wide
constexpr int Particles = 5000;
constexpr float Sigma = 0.1f;    // m/s
constexpr float Length = 10.0f;  // m: a time scale of 100 s

class ModuleLagrangianRandomWalk : public ::testing::Test {
protected:
    void SetUp() override {
        Me.WorkSize = {1, Cells, 1, Cells, 1, 1};
        Me.Size = {0, Cells + 1, 0, Cells + 1, 0, 2};
        Me.GridType = 1;
        const Bounds<1> line{{0}, {Cells + 1}};
        Me.ParticleGrid.XX.Allocate(line, 0.0f);
        Me.ParticleGrid.YY.Allocate(line, 0.0f);
        // These are cell faces, one more than the cells: XX(1) is 0 and XX(81) is 4000.
        for (int n = 1; n <= Cells + 1; ++n) Me.ParticleGrid.XX(n) = Me.ParticleGrid.YY(n) = 50.0f * (n - 1);
        const Bounds<3> b3{{0, 0, 0}, {Cells + 1, Cells + 1, 2}};
        const Bounds<2> b2{{0, 0}, {Cells + 1, Cells + 1}};
        SZZ.Allocate(b3, 0.0f);
        DWZ.Allocate(b3, 10.0f);
        Open.Allocate(b3, 1);
        Zero.Allocate(b3, 0.0f);
        Lengths.Allocate(b3, Length);
        KFloor.Allocate(b2, 1);
        Boundary.Allocate(b2, 0);
        // The bottom face lies at 10 and the top face stays at 0, so the release at Z 5 is at
        // mid-depth.
        for (int j = 0; j <= Cells + 1; ++j)
            for (int i = 0; i <= Cells + 1; ++i) SZZ(i, j, 0) = 10.0f;
        ExternalViews& x = Me.ExternalVar;
        x.SZZ = SZZ;
        x.DWZ = DWZ;
        x.KFloor = KFloor;
        x.OpenPoints3D = Open;
        x.BoundaryPoints2D = Boundary;
        x.Velocity_U = x.Velocity_V = x.Velocity_W = Zero;
        x.MixingLengthX = x.MixingLengthY = x.Lupward = x.Ldownward = Lengths;
        AllocateNewOrigin(O);
        O->Movement.MovType = 1;
        O->Movement.VarVelHX = 0.0f;
        O->Movement.VarVelH = Sigma;
        O->Movement.TurbV = 1;
        O->Movement.VarVelVX = 0.0f;
        // No vertical fluctuation, which is why Check can demand that Z is exactly 5.
        O->Movement.VarVelV = 0.0f;
        Me.FirstOrigin = O;
        Me.nOrigins = 1;
        for (int n = 0; n < Particles; ++n) {
            Particle* p = nullptr;
            AllocateNewParticle(p, 0, O->NextParticID);
            p->Position.X = p->Position.Y = 2000.0f;
            p->Position.Z = 5.0f;
            // The horizontal cell is found first, because the layer is looked up in the particle's
            // own column.
            PositionXYToCells(Me, p->Position);
            PositionCellsToIJ(p->Position);
            PositionZToCellK(Me, p->Position);
            PositionCellKToK(p->Position);
            InsertParticleToList(*O, p, false);
        }
        // A fixed date keeps the start of the draws independent of the clock.
        StartParticleDraws(ModuleTime::DateTime{2000, 1, 1, 0, 0, 0});
    }
    void TearDown() override { DeleteOrigin(Me.FirstOrigin, O, Me.nOrigins); }

    // Runs particle steps up to the time t, then checks the spread against 2 K t.
    void Check(float t, float K) {
        // The elapsed time carries over between calls, so t must rise from call to call. The half
        // second keeps a sum rounded just below t from adding a whole extra step.
        while (elapsed_ < t - 0.5f) {
            MovePartic(Me);
            elapsed_ += Me.DT_Partic;
        }
        double sx = 0, sy = 0, sxx = 0, syy = 0;
        for (Particle* p = O->FirstPartic; p; p = p->Next) {
            ASSERT_FALSE(p->KillPartic);
            ASSERT_EQ(p->Position.Z, 5.0f);
            const double x = p->Position.X - 2000.0;
            const double y = p->Position.Y - 2000.0;
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
        }
        const double P = Particles;
        const double spread = 2.0 * K * t;
        const double mx = sx / P, my = sy / P;
        const double vx = (sxx - P * mx * mx) / (P - 1), vy = (syy - P * my * my) / (P - 1);
        SCOPED_TRACE(testing::Message() << "t " << t << ": variances " << vx << " " << vy << " for " << spread);
        // The relative standard error of a normal sample's variance is sqrt(2 / P), here 0.02, so
        // four of them allow 8 percent.
        EXPECT_LT(std::abs(vx / spread - 1.0), 4.0 * std::sqrt(2.0 / P));
        EXPECT_LT(std::abs(vy / spread - 1.0), 4.0 * std::sqrt(2.0 / P));
        // The mean's standard error is sqrt(spread / P). For a spread of 12000 that is about 1.55
        // m, so the limit is about 6.2 m.
        EXPECT_LT(std::abs(mx), 4.0 * std::sqrt(spread / P));
        EXPECT_LT(std::abs(my), 4.0 * std::sqrt(spread / P));
    }

    LagrangianObject Me;
    Origin* O = nullptr;
    Array3D<float> SZZ, DWZ, Zero, Lengths;
    Array3D<int> Open;
    Array2D<int> KFloor, Boundary;
    float elapsed_ = 0.0f;
};

TEST_F(ModuleLagrangianRandomWalk, StepOfTheTimeScale) {
    Me.DT_Partic = 100.0f;
    // K is 0.01 * 100 / 2 = 0.5, giving a variance of 2000 at t 2000.
    const float K = Sigma * Sigma * 100.0f / 2.0f;
    for (float t : {2000.0f, 6000.0f, 12000.0f}) Check(t, K);
}

TEST_F(ModuleLagrangianRandomWalk, FluctuationHoldsThreeShorterSteps) {
    Me.DT_Partic = 40.0f;
    // The time scale of 100 s is 2.5 steps of 40 s, so a fluctuation holds for three steps, 120 s,
    // and K is 0.6. The times checked are multiples of 120 s, so no fluctuation is cut short.
    const float K = Sigma * Sigma * 120.0f / 2.0f;
    for (float t : {2400.0f, 6000.0f, 12000.0f}) Check(t, K);
}

}  // namespace

// Movement: sub-steps, advection in height, the random walk, settling and the
// rules at land, open boundaries and the grid's edge; draws scripted in the
// order X, Y, vertical.
#include "LagrangianStepFixture.h"

#include <cmath>

namespace tidra::test {
// Runs MovePartic on single particles in known currents and compares the new position, the
// fluctuation timers and the number of random draws with values worked out by hand. A test sets
// the fixture's velocity or mixing length fields, adds an origin with its movement settings and
// one particle, then calls MovePartic. Z is a depth, so an upward velocity is subtracted from it
// and settling adds to it. The fields and Me are shared by the cases of a loop, so a case sets
// again what it depends on and ends with Clear.
inline namespace TIDRA_FILE_ID {

using ModuleLagrangianMovement = LagrangianStepTest;

// A draw r between 0 and 1 becomes (1 - 2r) * Sqrt3 * sigma. A uniform value between -Sqrt3 *
// sigma and +Sqrt3 * sigma has the standard deviation sigma.
constexpr float Sqrt3 = 1.7320508f;

// Layer K of a column at the fraction fK above its bottom face.
LG::Position InLayer(int k, float fK) {
    LG::Position p = LagrangianStepTest::Centre(2, 3, k);
    p.CellK = static_cast<float>(k - 1) + fK;
    // CellK counts upwards from the bottom while Z counts downwards from the surface, over three
    // layers of 10 m. Layer 2 at fK 0.25 gives CellK 1.25 and Z 20 - 2.5 = 17.5. Both must
    // describe the same point.
    p.Z = 10.0f * static_cast<float>(3 - k + 1) - fK * 10.0f;
    return p;
}

TEST_F(ModuleLagrangianMovement, SubStepsDrawWhereTheScaleIsZero) {
    // No spread of the velocities: every sub-step draws X, Y and vertical,
    // each fluctuation 0.
    U.Fill(0.05f);
    // With 0 sub-steps nothing is drawn and the particle stays at X 250 in spite of the current.
    for (int steps : {3, 0}) {
        SCOPED_TRACE(steps);
        LG::Origin& o = AddOrigin(1, 2);
        o.Movement.MovType = 1;
        o.Movement.VarVelHX = 0.0f;
        o.Movement.VarVelH = 0.0f;
        o.Movement.TrajectorySteps = steps;
        LG::Particle& p = AddParticle(o, Centre(2, 3, 2));
        Me.DT_Partic = 900.0f;
        ScriptedDraws draws({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9});
        LG::MovePartic(Me);
        EXPECT_EQ(draws.Taken(), 3 * steps);
        EXPECT_FLOAT_EQ(p.Position.X, steps ? 250.0f + 0.05f * 900.0f : 250.0f);
        EXPECT_EQ(p.Position.Y, 75.0f);
        EXPECT_EQ(p.Position.Z, 15.0f);
        if (steps) {
            EXPECT_EQ(p.RandomU, 0.0f);
            // A draw restarts the timer at the length of the sub-step, 900 / 3 = 300 s. Since each
            // sub-step draws again, the timer does not grow to 900.
            EXPECT_EQ(p.RandomTimeX, 300.0f);
            EXPECT_EQ(p.RandomTimeZ, 300.0f);
        }
        Clear();
    }
}

TEST_F(ModuleLagrangianMovement, RandomWalkHoldsForItsTimeScale) {
    U.Fill(0.1f);
    LG::Origin& o = AddOrigin(1, 2);
    LG::Movement& m = o.Movement;
    m.MovType = 1;
    m.VarVelHX = 0.2f;
    m.VarVelH = 0.01f;  // sigma 0.03: a time scale of 10 / 0.03 = 333 s
    m.TurbV = 1;
    m.VarVelVX = 0.0f;
    m.VarVelV = 0.01f;  // vertical: 10 / 0.01 = 1000 s
    LG::Particle& p = AddParticle(o, Centre(2, 3, 2));
    Me.DT_Partic = 60.0f;
    ScriptedDraws draws({0.25, 0.75, 0.1});
    LG::MovePartic(Me);
    // The spread is a part proportional to the speed plus a constant part: 0.2 * 0.1 + 0.01 = 0.03
    // m/s.
    const float sigma = 0.2f * 0.1f + 0.01f;
    // The draw 0.25 gives half of Sqrt3 * 0.03, about 0.026 m/s, so X gains about 7.6 m in 60 s.
    // The draw 0.75 gives the same size with the opposite sign for Y.
    const float ru = (1.0f - 2.0f * 0.25f) * Sqrt3 * sigma;
    const float rv = (1.0f - 2.0f * 0.75f) * Sqrt3 * sigma;
    const float rw = (1.0f - 2.0f * 0.1f) * Sqrt3 * 0.01f;
    EXPECT_FLOAT_EQ(p.Position.X, 250.0f + (0.1f + ru) * 60.0f);
    EXPECT_FLOAT_EQ(p.Position.Y, 75.0f + rv * 60.0f);
    EXPECT_FLOAT_EQ(p.Position.Z, 15.0f - rw * 60.0f);
    // The timers stand at 60 s, far below the scales of 333 s and 1000 s, so this step reuses the
    // three fluctuations and only adds another 60 s to the timers.
    LG::MovePartic(Me);
    EXPECT_EQ(draws.Taken(), 3);
    EXPECT_FLOAT_EQ(p.Position.X, 250.0f + 2.0f * (0.1f + ru) * 60.0f);
    EXPECT_EQ(p.RandomTimeX, 120.0f);
    EXPECT_EQ(p.RandomTimeZ, 120.0f);
}

TEST_F(ModuleLagrangianMovement, LandBoundaryAndEdge) {
    struct Case {
        const char* What;
        float U;
        bool Land, Boundary, Killed;
    };
    // From X 250 over 600 s: 0.2 m/s into column 4, 1 m/s beyond the grid.
    const Case cases[] = {{"land", 0.2f, true, false, false},
                          {"open boundary", 0.2f, false, true, true},
                          {"outside", 1.0f, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        U.Fill(c.U);
        // Set in both directions for each case, so that the land or open boundary of one case does
        // not remain in the next.
        WaterPoints(2, 4, 2) = c.Land ? 0 : 1;
        Boundary(2, 4) = c.Boundary ? 1 : 0;
        LG::Origin& o = AddOrigin(1, 2);
        o.Movement.MovType = 1;
        o.State.Sedimentation = true;
        o.Movement.SedimentationType = 2;
        o.Movement.SedVelocity = 0.001f;
        LG::Particle& p = AddParticle(o, Centre(2, 3, 2));
        const ScriptedDraws draws;  // fluctuations of 0
        LG::MovePartic(Me);
        EXPECT_EQ(p.KillPartic, c.Killed);
        // A refused move leaves the whole position as it was. Settling is switched on to show this
        // for Z too: it alone would have added 0.001 * 600 = 0.6 m.
        EXPECT_EQ(p.Position.X, 250.0f);
        EXPECT_EQ(p.Position.Z, 15.0f);
        EXPECT_EQ(p.Position.J, 3);
        if (c.Land) {
            // The huge timer exceeds any real time scale, so the next step draws a new horizontal
            // fluctuation instead of pushing the particle at the land again.
            EXPECT_EQ(p.RandomTimeX, 9.9e15f);
            EXPECT_EQ(p.RandomTimeY, 9.9e15f);
        }
        Clear();
    }
}

TEST_F(ModuleLagrangianMovement, WithoutAdvectionOnlySettlingMoves) {
    U.Fill(0.1f);
    V.Fill(0.1f);
    W.Fill(0.01f);
    for (bool floating : {false, true}) {
        LG::Origin& o = AddOrigin(1, 2);
        o.Movement.Advection = false;
        o.Movement.Float = floating;
        o.State.Sedimentation = true;
        o.Movement.SedimentationType = 2;
        o.Movement.SedVelocity = 0.001f;
        LG::Particle& p = AddParticle(o, Centre(2, 3, 2));
        LG::MovePartic(Me);
        EXPECT_EQ(p.Position.X, 250.0f);
        EXPECT_EQ(p.Position.Y, 75.0f);
        // Floating wins over settling and puts the particle at the surface, Z 0. Otherwise it
        // sinks 0.6 m to 15.6, untouched by the vertical velocity W.
        EXPECT_FLOAT_EQ(p.Position.Z, floating ? 0.0f : 15.0f + 0.001f * 600.0f);
        Clear();
    }
}

TEST_F(ModuleLagrangianMovement, StokesSettling) {
    struct Case {
        float D50, MinSed, Ws;  // Ws: the value given for it, m/s (0: the formula)
    };
    const Case cases[] = {{0.002f, 0.0f, -4.06e-8f}, {0.2f, 0.0f, -3.56e-3f}, {0.002f, 1e-4f, -1e-4f}};
    Me.DT_Partic = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.D50);
        LG::Origin& o = AddOrigin(1, 2);
        o.Movement.Advection = false;
        o.State.Sedimentation = true;
        o.Movement.SedimentationType = 1;
        o.Movement.D50 = c.D50;
        o.Movement.MinSedVelocity = c.MinSed;
        LG::Particle& p = AddParticle(o, Centre(2, 3, 2));
        LG::MovePartic(Me);
        const float x = std::log10(c.D50 / 1000.0f);
        // Settling velocities are negative downwards. For D50 0.002, x is -5.70 and the exponent
        // 7.39, which gives about -4.06e-8 m/s.
        float ws = -1.0f / std::pow(10.0f, 0.4949f * x * x + 2.1795f * x + 3.7394f);
        // The minimum is a size without sign, so the sign is put back. In the third case 4.06e-8
        // is below 1e-4, and the particle sinks 0.01 m in 100 s.
        if (std::abs(ws) < c.MinSed) ws = -c.MinSed;
        EXPECT_NEAR(ws, c.Ws, std::abs(c.Ws) * 0.01f);
        EXPECT_FLOAT_EQ(p.Position.Z, 15.0f - ws * 100.0f);
        Clear();
    }
}

// The current between layer centres; 0.1, 0.2, 0.4 m/s in layers 1 to 3.
TEST_F(ModuleLagrangianMovement, CurrentInHeight) {
    for (int k = 1; k <= 3; ++k) {
        const float u = k == 1 ? 0.1f : k == 2 ? 0.2f : 0.4f;
        for (int j = 0; j <= 6; ++j)
            for (int i = 0; i <= 5; ++i) U(i, j, k) = u;
    }
    const auto layerU = [&](int k) { return U(2, 3, k); };
    // Twice the mean over the 10 m between the particle's height and the layer's own centre and
    // beyond, divided by two thicknesses. For layer 2 at 0.25: 2 * (0.5 + 0.25 + 1.0) / 20 = 0.175
    // m/s, three quarters of 0.2 and one quarter of 0.1.
    const auto lower = [&](int k, float fK) {
        return 2.0f * (layerU(k) * fK * 10.0f + (0.5f - fK) * layerU(k - 1) * 10.0f + 0.5f * layerU(k) * 10.0f) /
               20.0f;
    };
    const auto upper = [&](int k, float fK) {
        return 2.0f * ((1.0f - fK) * layerU(k) * 10.0f + 0.5f * layerU(k) * 10.0f + (fK - 0.5f) * layerU(k + 1) * 10.0f) /
               20.0f;
    };
    struct Case {
        int K;
        float FK, Ua;
    };
    // Below the lowest centre and above the highest one there is no neighbour to blend with, so
    // layer 1 at 0.25 and layer 3 at 0.75 keep their own current.
    const Case cases[] = {{2, 0.25f, lower(2, 0.25f)}, {2, 0.75f, upper(2, 0.75f)}, {2, 0.5f, 0.2f},
                          {1, 0.25f, 0.1f},            {3, 0.75f, 0.4f},            {3, 0.25f, lower(3, 0.25f)}};
    EXPECT_FLOAT_EQ(lower(2, 0.25f), 0.175f);
    Me.DT_Partic = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.K << " " << c.FK);
        LG::Origin& o = AddOrigin(1, 2);
        LG::Particle& p = AddParticle(o, InLayer(c.K, c.FK));
        LG::MovePartic(Me);
        EXPECT_FLOAT_EQ(p.Position.X, 250.0f + c.Ua * 100.0f);
        EXPECT_EQ(p.Position.K, c.K);
        Clear();
    }
    // One layer: no interpolation.
    Me.WorkSize.KLB = Me.WorkSize.KUB = 3;
    // With layer 2 still in use, this height would blend to 0.35 m/s and X 285. The layer's own
    // 0.4 m/s gives 290.
    LG::Origin& o = AddOrigin(1, 2);
    LG::Particle& p = AddParticle(o, InLayer(3, 0.25f));
    LG::MovePartic(Me);
    EXPECT_FLOAT_EQ(p.Position.X, 250.0f + 0.4f * 100.0f);
}

// The upward mixing length between layer centres sets the vertical time
// scale: a particle at the edge of it draws just after, not just before.
TEST_F(ModuleLagrangianMovement, MixingLengthInHeight) {
    struct Case {
        const char* What;
        int K;
        float FK;
        float Below, Own, Above;  // upward lengths of layers K-1, K and K+1
        float Length;
        int Floor = 1;  // the bottom layer of the column
    };
    // The lower neighbour is taken down to the domain's lowest layer, also
    // below the floor of the column, where the land's length counts as none.
    const Case cases[] = {
        {"towards the layer below", 2, 0.25f, 10.0f, 20.0f, 40.0f, 17.5f},
        {"towards the layer above", 2, 0.75f, 10.0f, 20.0f, 40.0f, 25.0f},
        {"at the centre", 2, 0.5f, 10.0f, 20.0f, 40.0f, 20.0f},
        {"bottom layer", 1, 0.25f, -9.9e15f, 10.0f, 20.0f, 10.0f},
        {"negative neighbour", 2, 0.25f, -1.0f, 20.0f, 40.0f, 15.0f},
        {"floor above the lowest layer", 2, 0.25f, -9.9e15f, 20.0f, 40.0f, 15.0f, 2},
        {"floor above the lowest layer, a length below it", 2, 0.25f, 10.0f, 20.0f, 40.0f, 17.5f, 2},
    };
    const float sigma = 0.1f;
    for (const Case& c : cases)
        for (float offset : {-1.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << c.What << " " << offset);
            Lup.Fill(-9.9e15f);
            // The downward length must differ clearly from the upward ones. If it were used, the
            // scale would be 1 / 0.1 = 10 s and the particle would draw on both sides of the
            // expected limit.
            Ldown.Fill(1.0f);
            for (int k = c.K - 1; k <= c.K + 1; ++k) {
                // Layer 0 does not exist when the particle is in the bottom layer, so that case's
                // Below value is never written.
                if (k < 1 || k > 3) continue;
                const float l = k < c.K ? c.Below : k == c.K ? c.Own : c.Above;
                for (int j = 1; j <= 5; ++j)
                    for (int i = 1; i <= 4; ++i) Lup(i, j, k) = l;
            }
            KFloor.Fill(c.Floor);
            LG::Origin& o = AddOrigin(1, 2);
            o.Movement.MovType = 1;
            o.Movement.VarVelHX = 0.0f;
            o.Movement.VarVelH = 0.0f;
            o.Movement.VarVelV = sigma;
            LG::Particle& p = AddParticle(o, InLayer(c.K, c.FK));
            p.RandomW = 1e-6f;  // upwards: the upward length counts
            // Puts the timer 1 s before or after the expected scale. A length of 17.5 m at 0.1 m/s
            // gives 175 s, so the timer is 174 or 176 s.
            p.RandomTimeZ = c.Length / sigma + offset;
            Me.DT_Partic = 1.0f;
            ScriptedDraws draws;
            LG::MovePartic(Me);
            // X and Y have no spread, hence a zero time scale, and draw in both runs. The third
            // draw is the vertical one, taken once its scale has passed.
            EXPECT_EQ(draws.Taken(), offset > 0.0f ? 3 : 2);
            Clear();
        }
}

}  // namespace
}  // namespace tidra::test

// The terms of the velocity system of a sweep on a hand-filled record: the
// explicit forcing, the bottom friction and wind stress, the implicit
// advection along the sweep and the vertical diffusion and advection.
#include "StepVelocityFixture.h"

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

constexpr double G = static_cast<double>(9.81f);

class ModuleHydrodynamicVelocityTerms : public VelocityRecordTest {
protected:
    // Fields that differ from cell to cell and face to face.
    void Vary() {
        const Size3D& s = h.Size;
        for (int i = s.ILB; i <= s.IUB; ++i)
            for (int j = s.JLB; j <= s.JUB; ++j) {
                h.WaterLevel(i, j) = 0.01f * static_cast<float>(i + 2 * j);
                pressure(i, j) = 101325.0f + 10.0f * static_cast<float>(i) - 7.0f * static_cast<float>(j);
                h.AstroTideAcceleration(i, j) = 0.001f * static_cast<float>(i * j);
                h.CoriolisBoundaryTerm(i, j) = 0.002f * static_cast<float>(j - i);
                cwX(i, j) = 90.0f + 3.0f * static_cast<float>(j) + static_cast<float>(i);
                cwY(i, j) = 80.0f + 2.0f * static_cast<float>(i) + static_cast<float>(j);
                for (int k = s.KLB; k <= s.KUB; ++k) {
                    h.BaroclinicForce(i, j, k) = 1e-5f * static_cast<float>(i + j + k);
                    h.ExplicitAcceleration(i, j, k) = 3.7 * (i - j + k);
                    h.CoriolisAcceleration(i, j, k) = 1e-4f * static_cast<float>(k);
                    h.RelaxationAcceleration(i, j, k) = 2e-4f * static_cast<float>(j);
                    density(i, j, k) = 1020.0f + static_cast<float>(i) + 0.5f * static_cast<float>(j + k);
                    volU(i, j, k) = 1.0e5 + 300.0 * j + 70.0 * i + k;
                    volV(i, j, k) = 1.1e5 + 200.0 * i + 50.0 * j + k;
                }
            }
        for (int i = s.ILB; i < s.IUB; ++i)
            for (int j = s.JLB; j < s.JUB; ++j) {
                cdX(i, j) = 0.5f * (cwX(i, j) + cwX(i, j + 1));
                cdY(i, j) = 0.5f * (cwY(i, j) + cwY(i + 1, j));
            }
    }

    double FaceDensity(int i, int j, int k) const {
        if (!h.LOCAL_DENSITY) return h.ReferenceDensity;
        const int ib = i - h.di, jb = j - h.dj;
        const double wa = h.CellWidthAlong(i, j), wb = h.CellWidthAlong(ib, jb);
        return (density(ib, jb, k) * wa + density(i, j, k) * wb) / (wa + wb);
    }

    // The forcing of face (i, j), layer k, as the momentum balance writes it.
    double Forcing(int i, int j, int k) const {
        const int ib = i - h.di, jb = j - h.dj;
        const double d = h.CentreDistanceAlong(ib, jb), dt = h.VelocityTimeIncrement, rho = FaceDensity(i, j, k);
        const double a = h.ASTROTIDE ? 0.946f : 1.0;
        auto diff = [&](const Array2D<float>& f) { return static_cast<double>(f(ib, jb)) - f(i, j); };
        double s = a * G * diff(h.WaterLevel) / d;
        if (h.ATM_PRESSURE) s += diff(pressure) / rho / d;
        s += G * diff(h.AstroTideAcceleration) / d;
        s += diff(h.CoriolisBoundaryTerm) / d;
        double f = dt * s + dt * G * h.BaroclinicForce(i, j, k) / rho +
                   dt * h.ExplicitAcceleration(i, j, k) / h.VolumeAlong(i, j, k) + dt * h.CoriolisAcceleration(i, j, k);
        if (h.BRFORCE) f += dt * h.RelaxationAcceleration(i, j, k);
        return f;
    }
};

TEST_F(ModuleHydrodynamicVelocityTerms, ExplicitForcingOfEveryComputedFace) {
    struct Case {
        bool astro, pressure, local, relax;
    };
    for (const Case c : {Case{false, false, false, false}, Case{true, true, true, true}, Case{false, true, false, true},
                         Case{true, false, true, false}}) {
        for (int direction : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << c.astro << c.pressure << c.local << c.relax << " dir " << direction);
            Make(3, 4, 2);
            Vary();
            h.ASTROTIDE = c.astro;
            h.ATM_PRESSURE = c.pressure;
            h.LOCAL_DENSITY = c.local;
            h.BRFORCE = c.relax;
            // Closed at the surface, open below: no forcing in any layer.
            cfU(2, 3, 2) = 0;
            cfV(2, 3, 2) = 0;
            Along(direction);
            ResetSystem();
            h.VelocityRightSide.Fill(0.05f);
            VelocityExplicitForcing(h);
            const Size3D& w = h.WorkSize;
            for (int k = w.KLB; k <= w.KUB; ++k)
                for (int j = w.JLB; j <= w.JUB + h.dj; ++j)
                    for (int i = w.ILB; i <= w.IUB + h.di; ++i) {
                        const float ti = h.VelocityRightSide(i, j, k);
                        if (h.ComputeFacesAlong3D(i, j, w.KUB) != 1) {
                            EXPECT_EQ(ti, 0.05f) << i << "," << j << "," << k;
                            continue;
                        }
                        const double expected = 0.05f + Forcing(i, j, k);
                        EXPECT_NEAR(ti, expected, 2e-7 * std::fabs(expected) + 1e-9) << i << "," << j << "," << k;
                    }
        }
    }
}

TEST_F(ModuleHydrodynamicVelocityTerms, PressureOffAddsNothingAndTheFluxTermIsRounded) {
    Make(1, 2, 1);
    Vary();
    Along(1);
    ResetSystem();
    VelocityExplicitForcing(h);
    const float still = h.VelocityRightSide(1, 2, 1);
    // Without ATM_PRESSURE the pressure field is not part of the sum.
    for (int j = 0; j <= 3; ++j) pressure(1, j) = 1.0e5f * static_cast<float>(j + 1);
    ResetSystem();
    VelocityExplicitForcing(h);
    EXPECT_EQ(h.VelocityRightSide(1, 2, 1), still);

    // The transport per volume is a 4-byte value before its product: find a
    // transport where that rounding shows in the result (other terms 0).
    Make(1, 2, 1);
    Along(1);
    const double dt = h.VelocityTimeIncrement, v = volU(1, 2, 1);
    int found = 0;
    for (int n = 1; n < 1000 && !found; ++n) {
        const double emf = n * 0.7777;
        const float rounded = static_cast<float>(dt * static_cast<float>(emf / v));
        if (rounded != static_cast<float>(dt * (emf / v))) found = n;
    }
    ASSERT_NE(found, 0);
    h.ExplicitAcceleration(1, 2, 1) = found * 0.7777;
    ResetSystem();
    VelocityExplicitForcing(h);
    EXPECT_EQ(h.VelocityRightSide(1, 2, 1), static_cast<float>(dt * static_cast<float>(found * 0.7777 / v)));
}

TEST_F(ModuleHydrodynamicVelocityTerms, BottomFrictionFromTheLaggedSpeed) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        Make(3, 4, 2);
        Vary();
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 5; ++j) {
                lenU(i, j) = 95.0f + static_cast<float>(i + 2 * j);
                lenV(i, j) = 105.0f - static_cast<float>(2 * i + j);
            }
        Along(direction);
        h.ChezyUV.Fill(0.0025f);
        // The face (2, 3) is still; the faces across around it move.
        const int i = 2, j = 3, di = h.di, dj = h.dj;
        auto& across = direction == 1 ? h.VelocityV : h.VelocityU;
        across(i + dj, j + di, 1) = 0.3f;
        across(i + dj, j - dj, 1) = 0.1f;
        across(i - di, j + di, 1) = 0.2f;
        across(i - di, j - dj, 1) = -0.1f;
        ResetSystem();
        VelocityBottomWindStress(h);
        const auto& L = h.CornerDistanceAlong;
        auto side = [&](int a, int b, int c) {
            return (across(a, b, 1) * static_cast<double>(L(a, c)) + across(a, c, 1) * static_cast<double>(L(a, b))) /
                   (static_cast<double>(L(a, c)) + L(a, b));
        };
        const double vt = (side(i + dj, j + di, j - dj) + side(i - di, j + di, j - dj)) * 0.5;
        const double c = h.VelocityTimeIncrement / h.VolumeAlong(i, j, 1) * h.CentreDistanceAlong(i - di, j - dj) *
                         h.CornerDistanceAcross(i, j);
        EXPECT_GT(vt, 0.05);
        EXPECT_NEAR(h.VelocityDiagonal(i, j, 1), 1.0 + c * 0.0025 * std::fabs(vt), 1e-7);
        EXPECT_EQ(h.VelocityDiagonal(i, j, 2), 1.0);  // the bottom layer only
        // Its own old velocity alone gives speed |un|; a face with no motion
        // around it and none of its own gets no friction.
        h.VelocityUOld.Fill(0.0f);
        h.VelocityVOld.Fill(0.0f);
        across.Fill(0.0f);
        h.VelocityOld(i, j, 1) = -0.4f;
        ResetSystem();
        VelocityBottomWindStress(h);
        EXPECT_NEAR(h.VelocityDiagonal(i, j, 1), 1.0 + c * 0.0025 * 0.4, 1e-7);
        EXPECT_EQ(h.VelocityDiagonal(3, 4, 1), 1.0);
    }
}

TEST_F(ModuleHydrodynamicVelocityTerms, WindStressAndItsRamp) {
    struct Case {
        int wind;
        float seconds;  // since the start of the run
        double factor;  // of the full stress; negative: no wind term
        float period = 3600.0f;
    };
    // A ramp of no length gives the full stress, even before the start.
    for (const Case c : {Case{2, 0.0f, 0.0}, Case{2, 1800.0f, 0.5}, Case{2, 3600.0f, 1.0}, Case{2, 7200.0f, 1.0},
                         Case{1, 0.0f, 1.0}, Case{3, 0.0f, 1.0}, Case{0, 1800.0f, -1.0}, Case{2, -60.0f, 1.0, 0.0f}}) {
        for (bool local : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.wind << " at " << c.seconds << " local " << local);
            Make(2, 3, 2);
            Vary();
            h.WIND = c.wind;
            h.WIND_SMOOTH_PERIOD = c.period;
            h.LOCAL_DENSITY = local;
            h.CurrentTime = ModuleTime::TimePlusSeconds(h.BeginTime, c.seconds);
            windX.Fill(0.0f);
            windX(1, 1) = 0.2f;
            windX(1, 2) = 0.4f;
            Along(1);
            ResetSystem();
            VelocityBottomWindStress(h);
            const float ti = h.VelocityRightSide(1, 2, 2);
            EXPECT_EQ(h.VelocityRightSide(1, 2, 1), 0.0f);
            if (c.factor < 0.0) {
                EXPECT_EQ(ti, 0.0f);
                continue;
            }
            const double wa = cwX(1, 2), wb = cwX(1, 1);
            const double tau = (0.2f * wa + 0.4f * wb) / (wa + wb);
            const double cs = h.VelocityTimeIncrement / volU(1, 2, 2) * cdX(1, 1) * lenU(1, 2);
            const double expected = cs * tau * c.factor / FaceDensity(1, 2, 2);
            EXPECT_NEAR(ti, expected, 1e-6 * expected + 1e-12);
        }
    }
}

TEST_F(ModuleHydrodynamicVelocityTerms, NothingOnAFaceClosedAtTheSurface) {
    Make(2, 3, 2);
    Vary();
    h.WIND = 1;
    h.ChezyUV.Fill(0.003f);
    h.VelocityUOld.Fill(0.5f);
    windX.Fill(0.3f);
    cfU(1, 2, 2) = 0;  // the bottom layer stays open
    Along(1);
    ResetSystem();
    VelocityExplicitForcing(h);
    VelocityBottomWindStress(h);
    for (int k : {1, 2}) {
        EXPECT_EQ(h.VelocityRightSide(1, 2, k), 0.0f);
        EXPECT_EQ(h.VelocityDiagonal(1, 2, k), 1.0);
    }
    EXPECT_GT(h.VelocityDiagonal(1, 3, 1), 1.0);
    EXPECT_NE(h.VelocityRightSide(1, 3, 2), 0.0f);
}

// ---------------------------------------------------------------------------
// Implicit advection along the sweep: a line of four cells, faces 2 to 4 computed.

class ModuleHydrodynamicImplicitAdvection : public VelocityRecordTest {
protected:
    void Line(int direction, int layers = 1) {
        if (direction == 1)
            Make(1, 4, layers);
        else
            Make(4, 1, layers);
        Along(direction);
        for (int n = 0; n <= 5; ++n) {
            const auto [i, j] = Face(n);
            for (int k = 0; k <= layers + 1; ++k) h.VelocityOld(i, j, k) = 0.1f * static_cast<float>(n + 1);
        }
        ResetSystem();
        h.ExplicitAcceleration.Fill(0.0);
    }
    void UniformFlux(double q) {
        for (int n = 0; n <= 5; ++n) {
            const auto [i, j] = Face(n);
            for (int k = 1; k <= h.WorkSize.KUB; ++k) h.WaterFlux(i, j, k) = q;
        }
    }
};

TEST_F(ModuleHydrodynamicImplicitAdvection, WeightsOfTheTwoFacesOfACentre) {
    const std::array<float, 3> upwind{0.0f, 1.0f, 0.0f}, quick{-0.125f, 0.75f, 0.375f};
    struct Case {
        std::array<float, 3> scheme;
        float gamma;
        double flux;
        int face;  // face 3: b2 closed, f1 open; face 4: b2 open, f1 closed
        double wb, wf;
    };
    const Case cases[] = {
        {upwind, 1.0f, 2.0, 3, 1.0, 0.0},   {upwind, 1.0f, -2.0, 3, 0.0, 1.0},
        {quick, 1.0f, 2.0, 3, 1.0, 0.0},  // far upstream closed: upwind
        {quick, 1.0f, 2.0, 4, 0.75, 0.375}, {quick, 1.0f, -2.0, 3, 0.375, 0.75},
        {quick, 1.0f, -2.0, 4, 0.0, 1.0},  // far upstream (the face after the line) closed
        {quick, 0.5f, 2.0, 3, 0.75, 0.25},  {quick, 0.5f, -2.0, 3, 0.4375, 0.625},
        {upwind, 0.0f, 2.0, 4, 0.5, 0.5},   {upwind, 0.0f, -2.0, 4, 0.5, 0.5},
    };
    for (int direction : {1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "dir " << direction << " gamma " << c.gamma << " flux " << c.flux
                                              << " face " << c.face << " w1 " << c.scheme[0]);
            Line(direction);
            h.UpstreamWeights = c.scheme;
            h.UP_CENTER = c.gamma;
            UniformFlux(c.flux);
            ImplicitHorAdvection(h);
            const auto [i, j] = Face(c.face);
            const auto [ib, jb] = Face(c.face - 1);
            const double a = c.flux * h.VelocityTimeIncrement;
            // D of the face and F of the face behind belong to this centre alone.
            EXPECT_NEAR(h.VelocityLowerDiagonal(i, j, 1), -a / h.VolumeAlong(i, j, 1) * c.wb, 1e-9);
            EXPECT_NEAR(h.VelocityUpperDiagonal(ib, jb, 1), a / h.VolumeAlong(ib, jb, 1) * c.wf, 1e-9);
            // What the faces gain and lose adds up to nothing.
            double sum = 0.0;
            for (int n = 0; n <= 5; ++n) sum += h.ExplicitAcceleration(Face(n)[0], Face(n)[1], 1);
            EXPECT_NEAR(sum, 0.0, 1e-12);
        }
}

TEST_F(ModuleHydrodynamicImplicitAdvection, UniformTransportMovesMomentumToTheLastFace) {
    Line(1);
    const float u0 = 0.35f;
    h.VelocityUOld.Fill(u0);
    UniformFlux(4.0);
    ImplicitHorAdvection(h);
    // Taken back from the faces as upwind transports: the first face of the
    // line gains Q u0 (its outflow is no longer explicit), the last loses it.
    EXPECT_DOUBLE_EQ(h.ExplicitAcceleration(1, 2, 1), 4.0 * u0);
    EXPECT_DOUBLE_EQ(h.ExplicitAcceleration(1, 3, 1), 0.0);
    EXPECT_DOUBLE_EQ(h.ExplicitAcceleration(1, 4, 1), -4.0 * u0);
    // The diagonal of a face gains the outflow of its control volume.
    const double a = 4.0 * h.VelocityTimeIncrement;
    EXPECT_NEAR(h.VelocityDiagonal(1, 2, 1), 1.0 + a / volU(1, 2, 1), 1e-12);
    EXPECT_NEAR(h.VelocityDiagonal(1, 4, 1), 1.0, 1e-12);
    EXPECT_EQ(h.VelocityUpperDiagonal(1, 4, 1), 0.0f);  // nothing couples the last face to the one after
}

TEST_F(ModuleHydrodynamicImplicitAdvection, SkippedFacesAndAStillCentre) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        Line(direction, 2);
        UniformFlux(3.0);
        // Face 2 closed at the surface, open below: face 3 is not processed.
        const auto [i2, j2] = Face(2);
        (direction == 1 ? cfU : cfV)(i2, j2, 2) = 0;
        ImplicitHorAdvection(h);
        const auto [i3, j3] = Face(3);
        for (int k : {1, 2}) {
            EXPECT_EQ(h.VelocityLowerDiagonal(i3, j3, k), 0.0f);
            EXPECT_EQ(h.VelocityUpperDiagonal(i2, j2, k), 0.0f);
            EXPECT_EQ(h.VelocityDiagonal(i2, j2, k), 1.0);
            EXPECT_EQ(h.ExplicitAcceleration(i2, j2, k), 0.0);
            EXPECT_NE(h.VelocityLowerDiagonal(Face(4)[0], Face(4)[1], k), 0.0f);
        }

        // No flux: nothing at all, although the velocities differ.
        Line(direction, 2);
        UniformFlux(0.0);
        ImplicitHorAdvection(h);
        for (float d : h.VelocityLowerDiagonal) EXPECT_EQ(d, 0.0f);
        for (float f : h.VelocityUpperDiagonal) EXPECT_EQ(f, 0.0f);
        for (double e : h.VelocityDiagonal) EXPECT_EQ(e, 1.0);
        for (double m : h.ExplicitAcceleration) EXPECT_EQ(m, 0.0);
    }
}

TEST_F(ModuleHydrodynamicImplicitAdvection, CentreVelocityOfTheSharedHelper) {
    Line(1);
    const auto& U = h.VelocityOld;  // 0.1 (n + 1) on face n
    // Quick, both far faces computed: the upstream interpolation.
    h.UpstreamWeights = {-0.125f, 0.75f, 0.375f};
    CentreVelocityWeights w;
    const double up = CentreVelocity(FaceLine(U, 4, 1, 1), FaceLine(h.ComputeFacesAlong3D, 4, 1, 1), 1, 0, 1.0, 1.0f,
                                     h.UpstreamWeights, &w);
    EXPECT_NEAR(up, -0.125 * U(1, 2, 1) + 0.75 * U(1, 3, 1) + 0.375 * U(1, 4, 1), 1e-9);
    EXPECT_EQ(w.FarAhead, 0.0);
    // A far face outside the mask counts as closed and is not read.
    const double edge = CentreVelocity(FaceLine(U, 1, 1, 1), FaceLine(h.ComputeFacesAlong3D, 1, 1, 1), 1, 0, 1.0,
                                       1.0f, h.UpstreamWeights, &w);
    EXPECT_NEAR(edge, U(1, 0, 1), 1e-9);
    EXPECT_EQ(w.FarBehind, 0.0);
}

// ---------------------------------------------------------------------------
// Vertical diffusion and advection: one face (1, 2) of an X sweep, three layers.

class ModuleHydrodynamicVerticalTerms : public VelocityRecordTest {
protected:
    const std::array<float, 4> thickness{0.0f, 2.0f, 3.0f, 5.0f};
    // The face (fi, fj) between the cell (1, 1) behind and the cell (fi, fj)
    // ahead: (1, 2) along X, (2, 1) along Y.
    void Column(int layers = 3, int direction = 1) {
        fi = direction == 1 ? 1 : 2;
        fj = direction == 1 ? 2 : 1;
        Make(fi, fj, layers);
        Array2D<float>& width = direction == 1 ? cwX : cwY;
        width(1, 1) = 80.0f;
        width(fi, fj) = 120.0f;
        (direction == 1 ? cdX : cdY)(1, 1) = 100.0f;
        for (int k = 1; k <= layers; ++k) {
            const float hk = layers == 3 ? thickness[k] : 10.0f;
            for (int n = 0; n <= 3; ++n) {
                const int i = direction == 1 ? 1 : n, j = direction == 1 ? n : 1;
                (direction == 1 ? thU : thV)(i, j, k) = hk;
                (direction == 1 ? areaU : areaV)(i, j, k) = 100.0f * hk;
                (direction == 1 ? h.VelocityUOld : h.VelocityVOld)(i, j, k) = 0.1f * static_cast<float>(k * k);
            }
            nuZ(1, 1, k) = 0.01f * static_cast<float>(k);
            nuZ(fi, fj, k) = 0.03f * static_cast<float>(k);
        }
        Along(direction);
        ResetSystem();
        h.VelocityRightSide.Fill(0.2f);
    }
    // The face viscosity at the top of layer k and the distance of the centres.
    double Nu(int k) const { return (nuZ(1, 1, k + 1) * 120.0 + nuZ(fi, fj, k + 1) * 80.0) / 200.0; }
    double Th(int k) const { return h.LayerThicknessAlong(fi, fj, k); }
    double Area(int k) const { return h.AreaAlong(fi, fj, k); }
    double Delta(int k) const { return (Th(k) + Th(k + 1)) * 0.5; }
    float D(int k) const { return h.VelocityLowerDiagonal(fi, fj, k); }
    double E(int k) const { return h.VelocityDiagonal(fi, fj, k); }
    float F(int k) const { return h.VelocityUpperDiagonal(fi, fj, k); }
    float TI(int k) const { return h.VelocityRightSide(fi, fj, k); }
    double U(int k) const { return h.VelocityOld(fi, fj, k); }
    int fi = 1, fj = 2;
};

TEST_F(ModuleHydrodynamicVerticalTerms, DiffusionSplitByItsImplicitWeight) {
    for (int direction : {1, 2})
        for (float theta : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(::testing::Message() << "dir " << direction << " theta " << theta);
            Column(3, direction);
            h.IMPLICIT_VERTDIFFUSION = theta;
            VertDiffusion(h);
            const double dt = h.VelocityTimeIncrement;
            std::array<double, 5> lower{}, upper{};
            for (int k = 1; k <= 3; ++k) {
                if (k > 1) lower[k] = dt / Th(k) * Nu(k - 1) / Delta(k - 1);
                if (k < 3) upper[k] = dt / Th(k) * Nu(k) / Delta(k);
            }
            for (int k = 1; k <= 3; ++k) {
                EXPECT_NEAR(D(k), -theta * lower[k], 1e-6 * lower[k]);
                EXPECT_NEAR(E(k), 1.0 + theta * (lower[k] + upper[k]), 1e-6);
                EXPECT_NEAR(F(k), -theta * upper[k], 1e-6 * upper[k]);
                const double diffusion =
                    (k > 1 ? lower[k] * (U(k - 1) - U(k)) : 0.0) + (k < 3 ? upper[k] * (U(k + 1) - U(k)) : 0.0);
                if (theta == 1.0f)
                    EXPECT_EQ(TI(k), 0.2f);  // untouched
                else
                    EXPECT_NEAR(TI(k), 0.2f + (1.0 - theta) * diffusion, 1e-6);
                if (theta == 0.0f) {
                    EXPECT_EQ(D(k), 0.0f);
                    EXPECT_EQ(E(k), 1.0);
                    EXPECT_EQ(F(k), 0.0f);
                }
            }
            EXPECT_GT(upper[1], 0.0);
            EXPECT_GT(lower[3], 0.0);
        }
}

TEST_F(ModuleHydrodynamicVerticalTerms, BottomViscosityCappedAboveTheBottomLayerOnly) {
    // The cap of the interface above layer 1: coef h1 delta1 / 2 / dt.
    const double dt = 30.0, cap = 0.5 * 2.0 * 2.5 * 0.5 / dt;
    struct Case {
        bool limit;
        float nu2, nu3;  // at both cells, interfaces 2 and 3
    };
    for (const Case c : {Case{true, 0.5f, 0.5f}, Case{true, 0.001f, 0.5f}, Case{false, 0.5f, 0.5f}}) {
        SCOPED_TRACE(::testing::Message() << c.limit << " " << c.nu2);
        Column();
        h.BOTTOMVISC_LIM = c.limit;
        h.BOTTOMVISC_COEF = 0.5f;
        h.IMPLICIT_VERTDIFFUSION = 1.0f;
        for (int j : {1, 2}) {
            nuZ(1, j, 2) = c.nu2;
            nuZ(1, j, 3) = c.nu3;
        }
        VertDiffusion(h);
        const double nu2 = c.limit ? std::min<double>(c.nu2, cap) : c.nu2;
        auto near = [](double value, double expected) { EXPECT_NEAR(value, expected, 1e-6 * std::fabs(expected)); };
        near(F(1), -dt / 2.0 * nu2 / 2.5);
        near(D(2), -dt / 3.0 * nu2 / 2.5);
        near(F(2), -dt / 3.0 * c.nu3 / 4.0);  // never capped
    }
}

TEST_F(ModuleHydrodynamicVerticalTerms, OneLayerGetsNoVerticalTerm) {
    Column(1);
    h.WaterFluxZ.Fill(5.0);
    nuZ.Fill(0.2f);
    VertDiffusion(h);
    VertAdvection(h);
    EXPECT_EQ(D(1), 0.0f);
    EXPECT_EQ(E(1), 1.0);
    EXPECT_EQ(F(1), 0.0f);
    EXPECT_EQ(TI(1), 0.2f);
}

TEST_F(ModuleHydrodynamicVerticalTerms, AdvectionUpwindAndCentred) {
    const double dt = 30.0;
    for (int direction : {1, 2})
        for (double flux : {6.0, -6.0}) {
            for (float gamma : {1.0f, 0.0f}) {
                SCOPED_TRACE(::testing::Message() << "dir " << direction << " flux " << flux << " gamma " << gamma);
                Column(3, direction);
                h.UP_CENTER = gamma;
                h.IMPLICIT_VERTADVECTION = 1.0f;
                h.WaterFluxZ.Fill(0.0);
                h.WaterFluxZ(1, 1, 2) = flux * 0.5;  // interface at the top of layer 1
                h.WaterFluxZ(fi, fj, 2) = flux * 1.5;
                VertAdvection(h);
                const double a1 = Area(1), a2 = Area(2);
                const double c1 = static_cast<float>(dt / (a1 * 100.0)), c2 = static_cast<float>(dt / (a2 * 100.0));
                // Weights of u(1) and u(2) in the transport through the interface.
                const double w1 = gamma == 1.0f ? (flux > 0 ? 1.0 : 0.0) : a2 / (a1 + a2);
                const double w2 = gamma == 1.0f ? (flux > 0 ? 0.0 : 1.0) : a1 / (a1 + a2);
                // Layer 1 loses the transport, layer 2 gains it.
                EXPECT_NEAR(E(1), 1.0 + w1 * flux * c1, 1e-6);
                EXPECT_NEAR(F(1), w2 * flux * c1, 1e-6);
                EXPECT_NEAR(D(2), -w1 * flux * c2, 1e-6);
                EXPECT_NEAR(E(2), 1.0 - w2 * flux * c2, 1e-6);
                EXPECT_EQ(F(3), 0.0f);
                EXPECT_EQ(D(1), 0.0f);
                EXPECT_NEAR(E(3), 1.0, 1e-12);
            }
        }
}

TEST_F(ModuleHydrodynamicVerticalTerms, ExplicitAdvectionAndInteriorBoundaryFaces) {
    Column();
    h.UP_CENTER = 1.0f;
    h.IMPLICIT_VERTADVECTION = 0.0f;
    h.WaterFluxZ.Fill(0.0);
    h.WaterFluxZ(1, 1, 3) = -4.0;  // downward through the top of layer 2
    h.WaterFluxZ(1, 2, 3) = -4.0;
    VertAdvection(h);
    const double c2 = static_cast<float>(30.0 / (areaU(1, 2, 2) * 100.0));
    const double c3 = static_cast<float>(30.0 / (areaU(1, 2, 3) * 100.0));
    // Downward flow carries u(3): layer 2 gains it, layer 3 loses it.
    EXPECT_NEAR(TI(2), 0.2f + 4.0 * c2 * U(3), 1e-6);
    EXPECT_NEAR(TI(3), 0.2f - 4.0 * c3 * U(3), 1e-6);
    EXPECT_EQ(TI(1), 0.2f);
    EXPECT_EQ(E(2), 1.0);
    EXPECT_EQ(F(2), 0.0f);

    // Without a father the interior boundary faces get none.
    Column();
    h.WaterFluxZ.Fill(3.0);
    ibU(1, 2) = 1;
    VertAdvection(h);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(D(k), 0.0f);
        EXPECT_EQ(E(k), 1.0);
        EXPECT_EQ(TI(k), 0.2f);
    }
}

// ---------------------------------------------------------------------------
// The vertical flux of the open-boundary cell of a nested model.

class ModuleHydrodynamicVerticalSubModel : public VelocityRecordTest {
protected:
    void SetUp() override {
        VelocityRecordTest::SetUp();
        int stat = -1;
        ModuleTime::StartComputeTime1(clock, clock, Date(2003, 6, 2), Date(2003, 6, 3), 60.0f, 1.0f, false, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    void TearDown() override {
        if (clock) ModuleTime::KillComputeTime(clock);
        VelocityRecordTest::TearDown();
    }
    // A row of three cells, two layers, X sweep, the father's fluxes set.
    void Row() {
        Make(1, 3, 2);
        h.TimeID = clock;
        h.SUBMODEL = true;
        for (int j = 0; j <= 4; ++j)
            for (int k = 1; k <= 2; ++k) {
                h.WaterFluxX(1, j, k) = 1.0 + j + 0.1 * k;
                h.SubWaterFluxX(1, j, k) = 0.01 * (j + k);
                h.WaterFluxY(1, j, k) = 0.5 * j - k;
                h.WaterFluxY(2, j, k) = 0.25 * j + k;
                h.SubWaterFluxY(1, j, k) = 0.02 * j;
                h.SubWaterFluxY(2, j, k) = -0.03 * k;
                volZ(1, j, k) = 5.0e4 + 60.0 * j + k;
            }
        Along(1);
    }
    ModuleTime::ComputeTimeHandle clock = nullptr;
};

TEST_F(ModuleHydrodynamicVerticalSubModel, ContinuityOfTheBoundaryCell) {
    // West: the boundary cell behind the face (1, 2); its west face imposed.
    Row();
    bp(1, 1) = 1;
    inU(1, 1, 1) = 1;
    itV(2, 1, 1) = 1;  // its north face imposed tangential
    cfV(1, 1, 1) = 1;  // its south face computed
    double wz = 0.0;
    VertAdvectionSubModel(h, 0.25, wz, 1, 2, 1);
    const double dtr = 60.0;
    double expected =
        0.25 - (volZ(1, 1, 1) - volZOld(1, 1, 1)) / dtr + h.SubWaterFluxX(1, 1, 1) * lenU(1, 1) - h.WaterFluxX(1, 2, 1);
    expected += h.WaterFluxY(1, 1, 1);
    expected -= h.SubWaterFluxY(2, 1, 1) * lenV(2, 1);
    EXPECT_NEAR(wz, expected, 1e-9 * std::fabs(expected));

    // East: the boundary cell ahead of the face (1, 3).
    Row();
    bp(1, 3) = 1;
    inU(1, 4, 2) = 1;
    cfU(1, 3, 2) = 1;
    VertAdvectionSubModel(h, -0.5, wz, 1, 3, 2);
    expected =
        -0.5 - (volZ(1, 3, 2) - volZOld(1, 3, 2)) / dtr + h.WaterFluxX(1, 3, 2) - h.SubWaterFluxX(1, 4, 2) * lenU(1, 4);
    EXPECT_NEAR(wz, expected, 1e-9 * std::fabs(expected));
}

TEST_F(ModuleHydrodynamicVerticalSubModel, FluxIntegratedFromTheBottomOfTheColumn) {
    Row();
    bp(1, 1) = 1;
    ibU(1, 2) = 1;
    h.UP_CENTER = 1.0f;
    h.IMPLICIT_VERTADVECTION = 1.0f;
    h.WaterFluxZ.Fill(0.0);
    for (int k = 1; k <= 2; ++k) volZ(1, 1, k) = volZOld(1, 1, k) - 600.0;  // the cell empties: upward flux
    ResetSystem();
    VertAdvection(h);
    double w1 = 0.0;
    VertAdvectionSubModel(h, 0.0, w1, 1, 2, 1);
    ASSERT_GT(w1, 0.0);
    const double c1 = static_cast<float>(30.0 / (areaU(1, 2, 1) * 100.0));
    EXPECT_NEAR(h.VelocityDiagonal(1, 2, 1), 1.0 + 0.5 * w1 * c1, 1e-6);
}

TEST_F(ModuleHydrodynamicVerticalSubModel, Failures) {
    const std::string m = "VertAdvectionSubModel - Hydrodynamic - ";
    double wz = 0.0;
    Row();
    EXPECT_FATAL_REPORT(VertAdvectionSubModel(h, 0.0, wz, 1, 2, 1), m + "ERR06");
    struct Case {
        int boundaryColumn, faceColumn, tangentialRow;
        const char* code;
    };
    // The cell (1, 1) behind the face (1, 2), or (1, 2) ahead of it; its
    // south (row 1) or north (row 2) face both imposed and computed.
    for (const Case c :
         {Case{2, 2, 1, "ERR02"}, Case{2, 2, 2, "ERR03"}, Case{1, 2, 1, "ERR04"}, Case{1, 2, 2, "ERR05"}}) {
        SCOPED_TRACE(c.code);
        Row();
        bp(1, c.boundaryColumn) = 1;
        itV(c.tangentialRow, c.boundaryColumn, 1) = 1;
        cfV(c.tangentialRow, c.boundaryColumn, 1) = 1;
        EXPECT_FATAL_REPORT(VertAdvectionSubModel(h, 0.0, wz, 1, c.faceColumn, 1), m + c.code);
    }
    Row();
    bp(1, 1) = 1;
    clock->Header.WriteLock = true;
    EXPECT_FATAL_REPORT(VertAdvectionSubModel(h, 0.0, wz, 1, 2, 1), m + "ERR01");
    clock->Header.WriteLock = false;
}

}  // namespace

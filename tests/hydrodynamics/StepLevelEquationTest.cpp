// The implicit water-level equation of a sweep over the test basin.
#include "StepLevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

constexpr double g = static_cast<double>(9.81f);

class ModuleHydrodynamicLevelEquation : public StepLevelTest {};

TEST_F(ModuleHydrodynamicLevelEquation, FaceInterpolationAndSpeed) {
    // Each side weighted by the width of the other.
    EXPECT_EQ(FaceInterpolation(1.0, 3.0, 1.0, 1.0), 2.0);
    EXPECT_EQ(FaceInterpolation(2.0, 4.0, 1.0, 3.0), 2.5);
    struct Case {
        std::array<float, 4> V, W;
        float U, speed;
    };
    const std::vector<Case> cases{
        {{1, 1, 1, 1}, {1, 1, 1, 1}, 0.0f, 1.0f},
        {{0, 0, 0, 0}, {1, 1, 1, 1}, -3.0f, 3.0f},
        {{2, 0, 0, 0}, {1, 1, 1, 1}, 0.0f, 0.5f},
        // (1 x 3 + 0 x 1) / 4 = 0.75 on the side of p3, p4; half of it; with U 0.5: 0.625.
        {{0, 0, 1, 0}, {1, 1, 1, 3}, 0.5f, 0.625f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaceVelocityModulus(c.V[0], c.V[1], c.V[2], c.V[3], c.W[0], c.W[1], c.W[2], c.W[3], c.U), c.speed);
}

TEST_F(ModuleHydrodynamicLevelEquation, WaterAtRestStaysAndDryCellsTakeTheNullLevel) {
    Prepare({"#######", "#.....#", "#..#..#", "#.....#", "#######"});
    HydrodynamicObject& h = H();
    const Size3D& w = h.WorkSize;
    Level([](int, int) { return 0.0f; });
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
        WaterLevelEquation(h);
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (Water(i, j)) {
                    EXPECT_EQ(h.WaterLevel(i, j), 0.0f) << i << "," << j;
                } else {
                    EXPECT_EQ(h.WaterLevelRightSide(i, j), NullReal);
                    EXPECT_EQ(h.WaterLevel(i, j), NullReal);
                }
            }
        // The frame cell past each line: 1 - the level of the last cell.
        for (int o = (direction == 1 ? w.ILB : w.JLB); o <= (direction == 1 ? w.IUB : w.JUB); ++o) {
            const float last = direction == 1 ? h.WaterLevel(o, w.JUB) : h.WaterLevel(w.IUB, o);
            const float frame = direction == 1 ? h.WaterLevel(o, w.JUB + 1) : h.WaterLevel(w.IUB + 1, o);
            EXPECT_FLOAT_EQ(frame, 1.0f - last);
        }
        Level([](int, int) { return 0.0f; });
    }
    EXPECT_EQ(h.VolumeCreated(3, 3), 0.0f);
}

// A closed basin with a tilted level: the volume gained equals the volume
// lost to the rounding of the 4-byte right side and level; the water runs
// downhill; a cell walled in by land keeps its level.
TEST_F(ModuleHydrodynamicLevelEquation, TiltedLevelKeepsTheVolume) {
    for (int layers : {1, 3}) {
        SCOPED_TRACE(layers);
        if (layers != 1) {
            Restart();
        }
        Prepare({"##########", "#......#.#", "#.......##", "#...##...#", "#........#", "##########"}, "", 1,
                layers);
        HydrodynamicObject& h = H();
        const Size3D& w = h.WorkSize;
        Array3D<float> viscosity(BoundsOf(h.Size), 1.0e-3f);
        Craft(h.ExternalTurbulence.ViscosityZ, viscosity);
        for (int direction : {1, 2}) {
            SCOPED_TRACE(direction);
            Level([](int i, int j) { return 0.05f * static_cast<float>(j - 5) + 0.02f * static_cast<float>(i - 3); });
            direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
            WaterLevelEquation(h);
            double change = 0.0, bound = 0.0;
            float largest = 0.0f;
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    if (Water(i, j)) largest = std::max(largest, std::fabs(h.WaterLevelOld(i, j)));
            const double ulp = std::nextafter(largest, std::numeric_limits<float>::infinity()) - largest;
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    if (!Water(i, j)) continue;
                    change += Area(i, j) * (static_cast<double>(h.WaterLevel(i, j)) - h.WaterLevelOld(i, j));
                    bound += 2.0 * Area(i, j) * ulp;
                }
            EXPECT_LE(std::fabs(change), bound);
            EXPECT_EQ(h.WaterLevel(2, 9), h.WaterLevelOld(2, 9));  // walled in
            // Downhill: the high corner sinks, the low corner rises.
            EXPECT_LT(h.WaterLevel(5, 9), h.WaterLevelOld(5, 9));
            EXPECT_GT(h.WaterLevel(2, 2), h.WaterLevelOld(2, 2));
        }
    }
}

// The bottom-layer flux of one face with a speed, against the formulas; the
// other faces (speed 0, so r = 0) add nothing. With ASTROTIDE the coupling
// carries the gravity factor, the tide term of the explicit flux does not.
TEST_F(ModuleHydrodynamicLevelEquation, BottomFrictionOfAFace) {
    Prepare({"######", "#....#", "#....#", "######"});
    HydrodynamicObject& h = H();
    const Size3D& w = h.WorkSize;
    Set(h.ASTROTIDE, true);
    h.TideGravityFactor = 0.946f;
    Level([](int, int) { return 0.0f; });
    for (int j = h.Size.JLB; j <= h.Size.JUB; ++j)
        for (int i = h.Size.ILB; i <= h.Size.IUB; ++i) h.AstroTideAcceleration(i, j) = 0.01f * static_cast<float>(j);
    const int i = 2, j = 3, jb = 2, k = w.KUB;
    h.VelocityOld(i, j, k) = 0.3f;
    h.ChezyUV(i, j) = 0.004f;
    IdentityRows();
    WaterLevelBottomFriction(h);

    const double dtV = h.VelocityTimeIncrement, dtL = h.WaterLevelTimeIncrement;
    const double centre = h.CentreDistanceAlong(i, jb), length = h.CornerDistanceAcross(i, j);
    const double x = dtV * centre * length * 0.004f * 0.3f / h.VolumeAlong(i, j, k);
    const double r = static_cast<float>(1.0 / (x + 1.0) - 1.0);
    const double G0 = r * h.AreaAlong(i, j, k), G = G0 * dtV;
    const double kc = static_cast<float>(G * g / centre * 0.946f);
    const double X =
        G0 * 0.3f + (static_cast<double>(0.01f * 2.0f) - static_cast<double>(0.01f * 3.0f)) * G * g / centre;
    const double ca = dtL * h.DISCRETIZATION * 0.5 / Area(i, j), cb = dtL * h.DISCRETIZATION * 0.5 / Area(i, jb);
    EXPECT_LT(r, 0.0);
    EXPECT_EQ(h.WaterLevelLowerDiagonal(i, j), static_cast<float>(-kc * ca));
    EXPECT_EQ(h.WaterLevelDiagonal(i, j), 1.0 + kc * ca);
    EXPECT_EQ(h.WaterLevelRightSide(i, j), static_cast<float>(X * ca));
    EXPECT_EQ(h.WaterLevelUpperDiagonal(i, jb), static_cast<float>(-kc * cb));
    EXPECT_EQ(h.WaterLevelRightSide(i, jb), static_cast<float>(-X * cb));
    for (int jj = w.JLB; jj <= w.JUB; ++jj)
        for (int ii = w.ILB; ii <= w.IUB; ++ii) {
            if ((ii == i && jj == j) || (ii == i && jj == jb)) continue;
            EXPECT_EQ(h.WaterLevelLowerDiagonal(ii, jj), 0.0f);
            EXPECT_EQ(h.WaterLevelDiagonal(ii, jj), 1.0);
            EXPECT_EQ(h.WaterLevelRightSide(ii, jj), 0.0f);
        }
}

// The viscous stress at the top of the bottom layer, with and without the
// limit of the viscosity near the bottom.
TEST_F(ModuleHydrodynamicLevelEquation, ViscousStressAboveTheBottomLayer) {
    Prepare({"######", "#....#", "#....#", "######"}, "", 1, 2);
    HydrodynamicObject& h = H();
    Array3D<float> viscosity(BoundsOf(h.Size), 0.01f);
    Craft(h.ExternalTurbulence.ViscosityZ, viscosity);
    Level([](int, int) { return 0.0f; });
    const int i = 2, j = 5, jb = 4;  // the last water cell of the row: ahead of one face only
    h.VelocityOld(i, j, 1) = 0.3f;
    h.VelocityOld(i, j, 2) = 0.5f;
    Set(h.BOTTOMVISC_COEF, 1.0e-4f);
    for (bool limited : {false, true}) {
        SCOPED_TRACE(limited);
        Set(h.BOTTOMVISC_LIM, limited);
        IdentityRows();
        WaterLevelBottomFriction(h);
        const double dtV = h.VelocityTimeIncrement, centre = h.CentreDistanceAlong(i, jb);
        const double length = h.CornerDistanceAcross(i, j);
        const double x = dtV * centre * length * 0.0025f * 0.3f / h.VolumeAlong(i, j, 1);
        const double r = static_cast<float>(1.0 / (x + 1.0) - 1.0);
        const double G0 = r * h.AreaAlong(i, j, 1);
        const double thick = h.LayerThicknessAlong(i, j, 1);
        const double dz = 0.5 * (thick + h.LayerThicknessAlong(i, j, 2));
        double nu = FaceInterpolation(0.01f, 0.01f, h.CellWidthAlong(i, j), h.CellWidthAlong(i, jb));
        if (limited) nu = 1.0e-4f * thick * dz * 0.5 / dtV;
        const double X = G0 * 0.3f + r * dtV * length * nu * (static_cast<double>(0.5f) - 0.3f) / dz;
        const double ca = h.WaterLevelTimeIncrement * h.DISCRETIZATION * 0.5 / Area(i, j);
        EXPECT_EQ(h.WaterLevelRightSide(i, j), static_cast<float>(X * ca));
    }
}

// The whole-column gradient: with ASTROTIDE the coupling and every forcing
// term carry the gravity factor.
TEST_F(ModuleHydrodynamicLevelEquation, PressureTermsOfAFace) {
    for (bool astro : {false, true}) {
        SCOPED_TRACE(astro);
        if (astro) {
            Restart();
        }
        Prepare({"######", "#....#", "#....#", "######"});
        HydrodynamicObject& h = H();
        Set(h.ATM_PRESSURE, true);
        Set(h.ASTROTIDE, astro);
        h.TideGravityFactor = 0.946f;
        Array2D<float> pressure(BoundsOf(Size2D{h.Size.ILB, h.Size.IUB, h.Size.JLB, h.Size.JUB}), 0.0f);
        for (int j = h.Size.JLB; j <= h.Size.JUB; ++j)
            for (int i = h.Size.ILB; i <= h.Size.IUB; ++i) {
                pressure(i, j) = 100.0f * static_cast<float>(j);
                h.AstroTideAcceleration(i, j) = 0.01f * static_cast<float>(j);
                h.CoriolisBoundaryTerm(i, j) = 0.5f * static_cast<float>(j);
            }
        Craft(h.ExternalSurface.AtmosphericPressure, pressure);
        Level([](int, int) { return 0.25f; });
        IdentityRows();
        WaterLevelPressureTerms(h);
        // The last water cell of row 2 is ahead of one face only, the first behind one only.
        const int i = 2, j = 5, jb = 4, first = 2;
        const double tau = astro ? static_cast<double>(0.946f) : 1.0;
        const double k0 = static_cast<double>(h.WaterColumnAlong(i, j)) * h.CornerDistanceAcross(i, j) *
                          h.VelocityTimeIncrement / h.CentreDistanceAlong(i, jb) * tau;
        const double kc = k0 * g;
        const double X = (100.0 * jb - 100.0 * j) * k0 / 1025.0 +
                         (static_cast<double>(0.01f * jb) - static_cast<double>(0.01f * j)) * kc +
                         (0.5 * jb - 0.5 * j) * k0;
        const double c0 = h.WaterLevelTimeIncrement * h.DISCRETIZATION * 0.5;
        EXPECT_EQ(h.WaterLevelLowerDiagonal(i, j), static_cast<float>(-kc * (c0 / Area(i, j))));
        EXPECT_EQ(h.WaterLevelDiagonal(i, j), 1.0 + kc * (c0 / Area(i, j)));
        EXPECT_EQ(h.WaterLevelRightSide(i, j), static_cast<float>(0.25f + X * (c0 / Area(i, j))));
        // Uniform gradients: every face carries the same flux.
        EXPECT_EQ(h.WaterLevelUpperDiagonal(i, first), static_cast<float>(-kc * (c0 / Area(i, first))));
        EXPECT_EQ(h.WaterLevelRightSide(i, first), static_cast<float>(0.25f - X * (c0 / Area(i, first))));
        EXPECT_LT(X, 0.0);  // pressure, tide and potential all rise along X
    }
}

// The across pass: a face of the other direction carries over the level's
// step the flux its own sweep left it (Leendertse's old velocities, Abbott's
// mean of old and new, times the face areas of that sweep), summed over its
// layers, in both schemes; its velocities and the face areas of now do not
// count, since the columns' continuity takes that flux.
TEST_F(ModuleHydrodynamicLevelEquation, AcrossFacesCarryTheFluxOfTheirSweep) {
    Prepare({"######", "#....#", "#....#", "######"}, "", 1, 2);
    HydrodynamicObject& h = H();
    Level([](int, int) { return 0.0f; });
    // A V face between cells (2, 3) and (3, 3).
    const int i = 3, j = 3, KUB = h.WorkSize.KUB;
    h.VelocityAcrossOld(i, j, KUB) = 0.1f;
    h.VelocityAcross(i, j, KUB) = 0.2f;
    h.WaterFluxAcross(i, j, KUB) = 150.0;
    h.WaterFluxAcross(i, j, KUB - 1) = 50.0;
    const double dtL = h.WaterLevelTimeIncrement;
    for (float scheme : {2.0f, 1.0f}) {
        SCOPED_TRACE(scheme);
        h.DISCRETIZATION = scheme;
        IdentityRows();
        WaterLevelFluxTerms(h);
        EXPECT_EQ(h.WaterLevelRightSide(i, j), static_cast<float>(dtL / Area(i, j) * 200.0));
        EXPECT_EQ(h.WaterLevelRightSide(i - 1, j), static_cast<float>(-(200.0 * dtL / Area(i - 1, j))));
        EXPECT_EQ(h.WaterLevelRightSide(i + 1, j), 0.0f);
    }
}

// The wind term through a face: ramped over WIND_SMOOTH_PERIOD with WIND 2,
// full at the end of the period and with WIND 1, none with WIND 0.
TEST_F(ModuleHydrodynamicLevelEquation, WindRamp) {
    Prepare({"######", "#....#", "#....#", "######"});
    HydrodynamicObject& h = H();
    Level([](int, int) { return 0.0f; });
    Array2D<float> stress(BoundsOf(Size2D{h.Size.ILB, h.Size.IUB, h.Size.JLB, h.Size.JUB}), 0.1f);
    Craft(h.WindStressAlong, stress);
    Set(h.WIND, 0);
    h.WIND_SMOOTH_PERIOD = 3600.0f;
    auto gain = [&](int wind, float seconds) {
        h.WIND = wind;
        h.CurrentTime = h.BeginTime + seconds;
        IdentityRows();
        WaterLevelMomentumTerms(h);
        return h.WaterLevelRightSide(2, 5);  // ahead of one face only
    };
    const float full = gain(2, 3600.0f);
    const double S = static_cast<float>(0.1f * 1.0 * h.CornerDistanceAcross(2, 5) * h.VelocityTimeIncrement / 1025.0f);
    EXPECT_EQ(full, static_cast<float>(static_cast<double>(h.WaterLevelTimeIncrement) * h.DISCRETIZATION * 0.5 /
                                       Area(2, 5) * S));
    EXPECT_GT(full, 0.0f);
    EXPECT_FLOAT_EQ(gain(2, 900.0f), 0.25f * full);
    EXPECT_EQ(gain(2, 7200.0f), full);
    EXPECT_EQ(gain(1, 900.0f), full);
    EXPECT_EQ(gain(0, 900.0f), 0.0f);
}

// The radiation sums: kept with RADIATION 1 and 2 only, cleared first and
// filled at the interior boundary faces only; never touched otherwise (not
// even allocated).
TEST_F(ModuleHydrodynamicLevelEquation, RadiationSumsAtInteriorBoundaryFaces) {
    struct Case {
        int radiation;
        bool kept;
    };
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{0, false}, Case{3, false}}) {
        SCOPED_TRACE(c.radiation);
        if (c.radiation != 1) {
            Restart();
        }
        // Water reaches the right edge: open boundary in the last column.
        Prepare({"######", "#.....", "#.....", "######"},
                c.kept ? "RADIATION : " + std::to_string(c.radiation) + "\n" : "");
        HydrodynamicObject& h = H();
        const Size3D& w = h.WorkSize;
        Set(h.RADIATION, c.radiation);
        Level([](int, int j) { return 0.01f * static_cast<float>(j); });
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                for (int k = w.KLB; k <= w.KUB; ++k) h.VelocityOld(i, j, k) = 0.1f;
        if (c.radiation == 3)  // the time lags of the radiating boundary, one hour
            h.TimeLag.Allocate(BoundsOf(Size2D{h.Size.ILB, h.Size.IUB, h.Size.JLB, h.Size.JUB}), 3600.0f);
        if (!c.kept) {
            EXPECT_FALSE(h.RadiationTermA.Allocated());
            EXPECT_FALSE(h.RadiationTermB.Allocated());
            WaterLevelEquation(h);
            continue;
        }
        h.RadiationTermA.Fill(7.0f);
        h.RadiationTermB.Fill(7.0f);
        WaterLevelEquation(h);
        int faces = 0;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (h.InteriorBoundaryFacesAlong(i, j) == 1 && h.ComputeFacesAlong3D(i, j, w.KUB) == 1) {
                    ++faces;
                    EXPECT_NE(h.RadiationTermA(i, j), 0.0f);
                    EXPECT_NE(h.RadiationTermB(i, j), 0.0f);
                } else {
                    EXPECT_EQ(h.RadiationTermA(i, j), 0.0f) << i << "," << j;
                    EXPECT_EQ(h.RadiationTermB(i, j), 0.0f) << i << "," << j;
                }
            }
        EXPECT_EQ(faces, 2);
    }
}

}  // namespace

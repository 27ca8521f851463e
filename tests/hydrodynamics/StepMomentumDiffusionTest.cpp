// The horizontal diffusion of momentum (Laplacian and biharmonic forms) and
// the Laplacians of the biharmonic form.
#include "StepMomentumFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

// A contribution as the routines accumulate it: rounded to four bytes.
double R4(double value) { return static_cast<float>(value); }

class ModuleHydrodynamicMomentumDiffusion : public MomentumGridTest {};

TEST_F(ModuleHydrodynamicMomentumDiffusion, UniformFieldDiffusesOnlyAtNoSlipWalls) {
    for (bool conservative : {false, true}) {
        SCOPED_TRACE(conservative ? "conservative" : "plain");
        Make(3, 3, 1);
        // The U faces of row 3 are walls, those of rows 1 and 2 computed.
        CloseU(3, 2, 1);
        CloseU(3, 3, 1);
        h.VelocityUOld.Fill(0.4f);
        h.CONSERVATIVE_HOR_DIF = conservative;
        ZeroTerms();
        DiffusionAcrossDirection(h, h.VelocityOld);
        DiffusionAlongDirection(h, h.VelocityOld);
        for (double e : h.ExplicitAcceleration) EXPECT_EQ(e, 0.0);

        h.SLIPPING_CONDITION = false;
        ZeroTerms();
        DiffusionAcrossDirection(h, h.VelocityOld);
        DiffusionAlongDirection(h, h.VelocityOld);
        // Each computed face next to a wall (row 0 below row 1, row 3 above row 2) loses 0.5 nu phi Vf / W^2.
        const double loss = R4(10.0 * 0.4f / 50.0 * 0.5 * 1.0e4 / 50.0);
        for (int j = 2; j <= 3; ++j) {
            EXPECT_EQ(E(1, j), -loss);
            EXPECT_EQ(E(2, j), -loss);
            EXPECT_EQ(E(3, j), 0.0);
        }
    }
}

TEST_F(ModuleHydrodynamicMomentumDiffusion, FreeSlipSkipsTheCornerAtAWall) {
    Make(2, 2, 1);
    CloseU(1, 2, 1);  // a wall below the computed face (2, 2)
    h.VelocityUOld(1, 2, 1) = 0.3f, h.VelocityUOld(2, 2, 1) = 0.9f;
    ZeroTerms();
    DiffusionAcrossDirection(h, h.VelocityOld);
    for (double e : h.ExplicitAcceleration) EXPECT_EQ(e, 0.0);
    h.SLIPPING_CONDITION = false;
    DiffusionAcrossDirection(h, h.VelocityOld);
    EXPECT_EQ(E(2, 2), -R4(10.0 * 0.9f / 50.0 * 0.5 * 1.0e4 / 50.0));
    EXPECT_EQ(E(1, 2), 0.0);
}

TEST_F(ModuleHydrodynamicMomentumDiffusion, BothFormsFollowTheirStresses) {
    for (bool conservative : {false, true}) {
        SCOPED_TRACE(conservative ? "conservative" : "plain");
        // Along: faces 2, 3 and 4 of one row, cells of different lengths.
        Make(1, 4, 1);
        h.CONSERVATIVE_HOR_DIF = conservative;
        WidthX(1, 2) = 80.0f, WidthX(1, 3) = 120.0f;
        DistX(1, 1) = 90.0f, DistX(1, 2) = 100.0f, DistX(1, 3) = 110.0f;
        VolU(1, 2, 1) = 9.0e3, VolU(1, 3, 1) = 1.0e4, VolU(1, 4, 1) = 1.1e4;
        VolZ(1, 2, 1) = 8.0e3, VolZ(1, 3, 1) = 1.2e4;
        ViscH(1, 2, 1) = 4.0f, ViscH(1, 3, 1) = 6.0f;
        const float p2 = 0.3f, p3 = 0.7f, p4 = -0.2f;
        h.VelocityUOld(1, 2, 1) = p2, h.VelocityUOld(1, 3, 1) = p3, h.VelocityUOld(1, 4, 1) = p4;
        ZeroTerms();
        DiffusionAlongDirection(h, h.VelocityOld);
        const double g2 = 4.0 * (static_cast<double>(p3) - p2) / 80.0;  // centre of cell 2
        const double g3 = 6.0 * (static_cast<double>(p4) - p3) / 120.0;
        const double behind = conservative ? g2 * 8.0e3 / 80.0 : g2 * 9.0e3 / 90.0;  // given to face 2
        const double ahead = conservative ? g3 * 1.2e4 / 120.0 : g3 * 1.1e4 / 110.0;  // taken from face 4
        EXPECT_EQ(E(1, 2), R4(behind));
        EXPECT_EQ(E(1, 4), -R4(ahead));

        // Across: the corner between the U faces (1, 2) and (2, 2), faces of different widths.
        Make(2, 2, 1);
        h.CONSERVATIVE_HOR_DIF = conservative;
        LenU(1, 2) = 30.0f, LenU(2, 2) = 70.0f;
        AreaV(2, 1, 1) = 150.0f, AreaV(2, 2, 1) = 250.0f;
        VolU(1, 2, 1) = 7.0e3, VolU(2, 2, 1) = 1.3e4;
        ViscCorner(2, 2, 1) = 3.0f;
        h.VelocityUOld(1, 2, 1) = p2, h.VelocityUOld(2, 2, 1) = p3;
        ZeroTerms();
        DiffusionAcrossDirection(h, h.VelocityOld);
        const double d = static_cast<double>(p3) - p2;
        double s1, s2;
        if (conservative) {
            s1 = s2 = 3.0 * d / 100.0 * 400.0;
        } else {
            const double g = 2.0 * 3.0 * d / 100.0;
            s1 = g * 1.3e4 / 70.0, s2 = g * 7.0e3 / 30.0;
        }
        EXPECT_DOUBLE_EQ(E(2, 2), -R4(s1));
        EXPECT_DOUBLE_EQ(E(1, 2), R4(s2));
    }
}

TEST_F(ModuleHydrodynamicMomentumDiffusion, NoSlipAlongReachesTheFaceThatIsNotComputed) {
    Make(1, 3, 1);
    Wavy(h.VelocityUOld, 0.5, 0.4);
    h.SLIPPING_CONDITION = false;
    ZeroTerms();
    DiffusionAlongDirection(h, h.VelocityOld);
    EXPECT_NE(E(1, 1), 0.0);
    // The land-boundary mask of the sum overwrites it.
    h.HORIZONTALDIFFUSION = true;
    ExplicitMomentumTerms(h);
    EXPECT_EQ(E(1, 1), 0.0);
    // A computed first face of the window has a neighbour behind whose
    // control volume lies beyond the arrays: it gives and takes nothing there.
    CU(1, 1, 1) = 1;
    ZeroTerms();
    DiffusionAlongDirection(h, h.VelocityOld);
    EXPECT_EQ(E(1, 0), 0.0);
    EXPECT_TRUE(std::isfinite(E(1, 1)));
}

TEST_F(ModuleHydrodynamicMomentumDiffusion, SonFacesTakeTheStressOfImposedNeighbours) {
    // Along: face 3 follows the imposed normal face 2.
    Make(1, 4, 1);
    NU(1, 2, 1) = 1;
    const float p2 = 0.3f, p3 = 0.7f;
    h.VelocityUOld(1, 2, 1) = p2, h.VelocityUOld(1, 3, 1) = p3;
    ZeroTerms();
    SubModelDiffusionAlong(h, h.VelocityOld);
    const double g = 10.0 * (static_cast<double>(p3) - p2) / 100.0;
    EXPECT_EQ(E(1, 3), -R4(g * 1.0e4 / 100.0));
    EXPECT_EQ(E(1, 2), 0.0);
    EXPECT_EQ(E(1, 4), 0.0);

    // Across, conservative: face (2, 2) below the imposed tangential face (3, 2), unrounded.
    Make(3, 2, 1);
    h.CONSERVATIVE_HOR_DIF = true;
    TU(3, 2, 1) = 1;
    ViscCorner(3, 2, 1) = 3.0f;
    AreaV(3, 1, 1) = 150.0f, AreaV(3, 2, 1) = 250.0f;
    h.VelocityUOld(2, 2, 1) = p2, h.VelocityUOld(3, 2, 1) = p3;
    ZeroTerms();
    SubModelDiffusionAcross(h, h.VelocityOld);
    EXPECT_EQ(E(2, 2), 3.0 * (static_cast<double>(p3) - p2) / 100.0 * 400.0);
    EXPECT_EQ(E(1, 2), 0.0);
    EXPECT_EQ(E(3, 2), 0.0);
}

TEST_F(ModuleHydrodynamicMomentumDiffusion, LaplaciansOfALinearField) {
    // Along a row of computed faces 2 to 5, two layers; face 4 closed in layer 1.
    Make(1, 5, 2);
    CloseU(1, 4, 1);
    for (int j = 0; j <= 6; ++j)
        for (int k = 1; k <= 2; ++k) h.VelocityUOld(1, j, k) = 0.25f * static_cast<float>(j);
    Array3D<float> L(h.VelocityUOld.GetBounds(), 7.0f);
    LaplacianAlongDirection(h, h.VelocityOld, L);
    const double gradient = 0.25 / 100.0;
    EXPECT_EQ(L(1, 3, 2), 0.0f);
    EXPECT_EQ(L(1, 4, 2), 0.0f);
    EXPECT_EQ(L(1, 2, 2), static_cast<float>(-gradient / 100.0));  // no computed face behind
    EXPECT_EQ(L(1, 5, 2), static_cast<float>(gradient / 100.0));   // the last computed face
    EXPECT_EQ(L(1, 3, 1), static_cast<float>(gradient / 100.0));   // face 4 closed in this layer
    EXPECT_EQ(L(1, 1, 1), 7.0f);                                   // not a computed face

    // Across a column of computed U faces (1..4, 2).
    Make(4, 2, 1);
    for (int i = 0; i <= 5; ++i) h.VelocityUOld(i, 2, 1) = 0.25f * static_cast<float>(i);
    L.Allocate(h.VelocityUOld.GetBounds(), 7.0f);
    LaplacianAcrossDirection(h, h.VelocityOld, L);
    const double across = 2.0 * 0.25 / 100.0;
    EXPECT_EQ(L(2, 2, 1), 0.0f);
    EXPECT_EQ(L(3, 2, 1), 0.0f);
    EXPECT_EQ(L(4, 2, 1), static_cast<float>(across / 50.0));
    EXPECT_EQ(L(1, 2, 1), static_cast<float>(-across / 50.0));
}

TEST_F(ModuleHydrodynamicMomentumDiffusion, BiharmonicReadsNoViscosity) {
    Make(3, 4, 2);
    ViscH.Fill(std::numeric_limits<float>::quiet_NaN());
    ViscCorner.Fill(std::numeric_limits<float>::quiet_NaN());
    h.BiharmonicLaplacian1.Allocate(h.VelocityUOld.GetBounds(), 7.0f);
    h.BiharmonicLaplacian2.Allocate(h.VelocityUOld.GetBounds(), 7.0f);
    Wavy(h.VelocityUOld, 0.5, 0.4);
    h.BIHARMONIC = true;
    // Without HORIZONTALDIFFUSION nothing is computed, not even the Laplacians.
    ExplicitMomentumTerms(h);
    for (float l : h.BiharmonicLaplacian1) EXPECT_EQ(l, 7.0f);
    for (float l : h.BiharmonicLaplacian2) EXPECT_EQ(l, 7.0f);
    EXPECT_EQ(E(2, 3, 1), 0.0);

    h.HORIZONTALDIFFUSION = true;
    ExplicitMomentumTerms(h);
    bool some = false;
    for (int i = 1; i <= 3; ++i)
        for (int j = 2; j <= 4; ++j)
            for (int k = 1; k <= 2; ++k) {
                EXPECT_TRUE(std::isfinite(E(i, j, k)));
                some = some || E(i, j, k) != 0.0;
            }
    EXPECT_TRUE(some);
    EXPECT_EQ(h.BiharmonicLaplacian1(0, 0, 0), 0.0f);  // zeroed over the whole array
}

}  // namespace

// The explicit momentum terms of a sweep: the masks of the sum, the advection
// of momentum in the interior and at interior-boundary faces, the shallow-water
// cut and the volume-variation term.
#include "StepMomentumFixture.h"

#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

constexpr double Null = static_cast<double>(-9.9e15f);
constexpr std::array<float, 3> Upwind{0.0f, 1.0f, 0.0f};
constexpr std::array<float, 3> Quick{-0.125f, 0.75f, 0.375f};

// The advected velocity as the blend of the upstream stencil (weights of the
// far, upstream and downstream faces) with the centred value.
double Blend(double m, const std::array<float, 3>& w, double uFar, double uUp, double uDown, double centred) {
    return m * (w[0] * uFar + w[1] * uUp + w[2] * uDown) + (1.0 - m) * centred;
}

class ModuleHydrodynamicMomentumTerms : public MomentumGridTest {};
class ModuleHydrodynamicMomentumAdvection : public MomentumGridTest {};

TEST_F(ModuleHydrodynamicMomentumTerms, WithEveryTermOffOnlyTheMasksRemain) {
    Make(3, 4, 2);
    Wavy(h.VelocityUOld, 0.5, 0.1);
    Wavy(h.WaterFluxX, 20.0, 0.3);
    KU(2, 3) = 2;  // face (2, 3) starts in layer 2
    CloseU(2, 3, 1);
    ExplicitMomentumTerms(h);
    for (int k = 1; k <= 2; ++k)
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 4; ++j) {
                const double expected = (i == 2 && j == 3 && k == 1) ? Null : 0.0;
                EXPECT_EQ(E(i, j, k), expected) << i << "," << j << "," << k;
            }
}

TEST_F(ModuleHydrodynamicMomentumAdvection, UniformRowUnderUpwindLeavesOnlyTheEnds) {
    Make(1, 5, 1);
    h.VelocityUOld.Fill(0.5f);
    h.WaterFluxX.Fill(3.0);
    ZeroTerms();
    AdvectionAlongDirection(h);
    EXPECT_EQ(E(1, 2), -1.5);
    EXPECT_EQ(E(1, 3), 0.0);
    EXPECT_EQ(E(1, 4), 0.0);
    EXPECT_EQ(E(1, 5), 1.5);
}

// A row of three computed faces (2, 3, 4) between four cells: two cell
// centres, whose transports land on the end faces.
struct AlongCase {
    const char* Name;
    std::array<float, 3> Weights;
    float UpCenter;
    double Flux;
};

TEST_F(ModuleHydrodynamicMomentumAdvection, AlongTheSweepFollowsTheUpstreamStencil) {
    const float f2 = 0.3f, f3 = 0.7f, f4 = -0.2f;
    const double u2 = f2, u3 = f3, u4 = f4;
    for (const AlongCase& c : {AlongCase{"upwind", Upwind, 1.0f, 2.0}, AlongCase{"quick", Quick, 1.0f, 2.0},
                               AlongCase{"centred", Quick, 0.0f, 2.0}, AlongCase{"blend", Quick, 0.25f, 2.0},
                               AlongCase{"quick negative", Quick, 1.0f, -2.0},
                               AlongCase{"zero flux", Quick, 1.0f, 0.0}}) {
        SCOPED_TRACE(c.Name);
        Make(1, 4, 1);
        h.UpstreamWeights = c.Weights;
        h.UP_CENTER = c.UpCenter;
        h.VelocityUOld(1, 2, 1) = f2, h.VelocityUOld(1, 3, 1) = f3, h.VelocityUOld(1, 4, 1) = f4;
        h.WaterFluxX.Fill(c.Flux);
        ZeroTerms();
        AdvectionAlongDirection(h);
        const double m = c.UpCenter, Q = c.Flux;
        double first, last;  // the centre of cell 2 (faces 2, 3) and of cell 3 (faces 3, 4)
        if (Q > 0.0) {
            // The face beyond face 2 is land: upwind there, whatever the scheme.
            first = Blend(m, Upwind, 0.0, u2, u3, 0.5 * (u2 + u3));
            last = Blend(m, c.Weights, u2, u3, u4, 0.5 * (u3 + u4));
        } else {
            first = Blend(m, c.Weights, u4, u3, u2, 0.5 * (u3 + u2));
            last = Blend(m, Upwind, 0.0, u4, u3, 0.5 * (u4 + u3));
        }
        EXPECT_DOUBLE_EQ(E(1, 2), -Q * first);
        EXPECT_DOUBLE_EQ(E(1, 4), Q * last);
        EXPECT_DOUBLE_EQ(E(1, 3), Q * first - Q * last);
    }
}

TEST_F(ModuleHydrodynamicMomentumAdvection, QuickNextToLandEqualsUpwindExactly) {
    Make(1, 4, 1);
    Wavy(h.VelocityUOld, 0.4, 0.2);
    h.WaterFluxX.Fill(5.0);
    ZeroTerms();
    AdvectionAlongDirection(h);
    const double upwind = E(1, 2);
    h.UpstreamWeights = Quick;
    ZeroTerms();
    AdvectionAlongDirection(h);
    EXPECT_EQ(E(1, 2), upwind);
}

TEST_F(ModuleHydrodynamicMomentumAdvection, TheImplicitAdvectionTakesBackWhatWasAdded) {
    for (bool alongY : {false, true}) {
        SCOPED_TRACE(alongY ? "Y" : "X");
        Make(3, 5, 2);
        h.UpstreamWeights = Quick;
        h.UP_CENTER = 0.5f;
        h.HORIZONTALADVECTION = true;
        h.IMPLICIT_HORADVECTION = true;
        Wavy(h.VelocityUOld, 0.8, 0.1);
        Wavy(h.VelocityVOld, 0.6, 0.9);
        Wavy(h.WaterFluxX, 30.0, 0.4);
        Wavy(h.WaterFluxY, 25.0, 1.7);
        KU(2, 3) = KV(3, 2) = 2;
        CloseU(2, 3, 1);
        CV(3, 2, 1) = 0;
        for (auto* a : {&h.VelocityLowerDiagonal, &h.VelocityUpperDiagonal}) a->Allocate(VolZ.GetBounds(), 0.0f);
        h.VelocityDiagonal.Allocate(VolZ.GetBounds(), 1.0);
        if (alongY) SetDirectionY(h);
        for (double& g : alongY ? h.WaterFluxX : h.WaterFluxY) g = 0.0;  // no flow across the sweep
        ExplicitMomentumTerms(h);
        double largest = 0.0;
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 5; ++j)
                for (int i = 1; i <= 3; ++i)
                    if (h.ComputeFacesAlong3D(i, j, k) == 1) largest = std::max(largest, std::fabs(E(i, j, k)));
        ASSERT_GT(largest, 0.0);
        ImplicitHorAdvection(h);
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 5; ++j)
                for (int i = 1; i <= 3; ++i)
                    if (h.ComputeFacesAlong3D(i, j, k) == 1) {
                        EXPECT_LE(std::fabs(E(i, j, k)), 1e-12 * largest);
                    }
    }
}

TEST_F(ModuleHydrodynamicMomentumAdvection, LayersBelowTheHigherBottomGetNothing) {
    Make(2, 3, 2);
    KU(1, 2) = KU(2, 2) = 2;
    CloseU(1, 2, 1);
    CloseU(2, 2, 1);
    h.VelocityUOld.Fill(1.0f);
    h.WaterFluxX.Fill(4.0);
    h.WaterFluxY.Fill(4.0);
    ZeroTerms();
    AdvectionAlongDirection(h);
    AdvectionAcrossDirection(h);
    // Face (i, 3) reaches layer 1, its neighbour along (i, 2) does not: in
    // layer 1 face (i, 3) only has the corner between rows 1 and 2.
    EXPECT_EQ(E(1, 2, 1), 0.0);
    EXPECT_EQ(E(2, 2, 1), 0.0);
    EXPECT_EQ(E(1, 3, 1), -4.0);
    EXPECT_EQ(E(2, 3, 1), 4.0);
    EXPECT_EQ(E(1, 2, 2), -8.0);  // along and across in layer 2
}

// Two U faces (1, 2) and (2, 2) meet at one corner, the flux across it the
// mean of the V faces (2, 1) and (2, 2).
struct CornerCase {
    const char* Name;
    int InteriorBoundary;  // face (2, 2) between an open-boundary point and the interior
    int TangentialBelow;   // face (1, 2) an imposed tangential face instead of computed
    float UpCenter;
    double Flux;
};

TEST_F(ModuleHydrodynamicMomentumAdvection, AcrossTheSweepAtTheCorners) {
    for (const CornerCase& c : {CornerCase{"upwind", 0, 0, 1.0f, 4.0}, CornerCase{"centred", 0, 0, 0.0f, 4.0},
                                CornerCase{"negative", 0, 0, 1.0f, -4.0},
                                CornerCase{"interior boundary", 1, 0, 1.0f, 4.0},
                                CornerCase{"imposed tangential", 0, 1, 1.0f, 4.0}}) {
        SCOPED_TRACE(c.Name);
        Make(2, 2, 1);
        h.UP_CENTER = c.UpCenter;
        h.UpstreamWeights = Quick;
        LenU(1, 2) = 30.0f, LenU(2, 2) = 70.0f;
        const float below = 0.6f, above = -0.1f;
        h.VelocityUOld(1, 2, 1) = below, h.VelocityUOld(2, 2, 1) = above;
        h.WaterFluxY(2, 1, 1) = c.Flux + 1.0, h.WaterFluxY(2, 2, 1) = c.Flux - 1.0;
        IBU(2, 2) = c.InteriorBoundary;
        if (c.TangentialBelow) CU(1, 2, 1) = 0, TU(1, 2, 1) = 1;
        ZeroTerms();
        AdvectionAcrossDirection(h);
        double expected = 0.0;
        if (!c.InteriorBoundary) {
            const double centred = (30.0 * above + 70.0 * below) / 100.0;
            // The faces beyond (rows 0 and 3) are land: upwind.
            const double v = c.Flux > 0.0 ? Blend(c.UpCenter, Upwind, 0.0, below, above, centred)
                                          : Blend(c.UpCenter, Upwind, 0.0, above, below, centred);
            expected = c.Flux * v;
        }
        EXPECT_DOUBLE_EQ(E(2, 2), expected);
        EXPECT_DOUBLE_EQ(E(1, 2), -expected);
    }
}

TEST_F(ModuleHydrodynamicMomentumAdvection, InteriorStencilsAndConservativeDiffusionConserveMomentum) {
    for (bool alongY : {false, true}) {
        SCOPED_TRACE(alongY ? "Y" : "X");
        Make(4, 5, 2);
        h.UpstreamWeights = Quick;
        h.UP_CENTER = 0.5f;
        h.CONSERVATIVE_HOR_DIF = true;
        KU(2, 3) = KV(3, 2) = 2;
        CloseU(2, 3, 1);
        CV(3, 2, 1) = 0;
        for (int j = 0; j <= 6; ++j) LenU(2, j) = 80.0f, WidthX(3, j) = 120.0f;
        Wavy(h.VelocityUOld, 0.8, 0.1);
        Wavy(h.VelocityVOld, 0.6, 0.9);
        Wavy(h.WaterFluxX, 30.0, 0.4);
        Wavy(h.WaterFluxY, 25.0, 1.7);
        Wavy(ViscH, 5.0, 0.2);
        Wavy(ViscCorner, 5.0, 2.2);
        if (alongY) SetDirectionY(h);
        ZeroTerms();
        AdvectionAcrossDirection(h);
        AdvectionAlongDirection(h);
        auto [sum, magnitude] = Totals();
        EXPECT_GT(magnitude, 0.0);
        EXPECT_LE(std::fabs(sum), 1e-12 * magnitude);
        ZeroTerms();
        DiffusionAcrossDirection(h, h.VelocityOld);
        DiffusionAlongDirection(h, h.VelocityOld);
        std::tie(sum, magnitude) = Totals();
        EXPECT_GT(magnitude, 0.0);
        EXPECT_LE(std::fabs(sum), 1e-12 * magnitude);
    }
}

// A west open boundary: the cells of column 1 are open-boundary points, the
// U faces (i, 2) lie between them and the interior, and the U faces (i, 1)
// have their normal velocity imposed.
class ModuleHydrodynamicMomentumBoundaryAdvection : public MomentumGridTest {
protected:
    void MakeOpenWest() {
        Make(3, 4, 2);
        for (int i = 1; i <= 3; ++i) {
            IBU(i, 2) = 1;
            for (int k = 1; k <= 2; ++k) BU(i, 1, k) = 0, NU(i, 1, k) = 1;
        }
        Wavy(h.VelocityUOld, 0.7, 0.3);
        Wavy(h.WaterFluxX, 40.0, 0.8);
        Wavy(h.WaterFluxY, 35.0, 2.1);
        Wavy(h.SubWaterFluxX, 0.3, 1.1);
        Wavy(h.SubWaterFluxY, 0.2, 0.6);
        h.HORIZONTALADVECTION = true;
    }
    // ExplicitAcceleration after the terms with the given options.
    Array3D<double> Terms(bool nullBoundary, bool subModel) {
        h.NULL_BOUND_HORADV = nullBoundary;
        h.SUBMODEL = subModel;
        ExplicitMomentumTerms(h);
        return h.ExplicitAcceleration;
    }
};

TEST_F(ModuleHydrodynamicMomentumBoundaryAdvection, NullBoundaryAdvectionClearsTheInteriorBoundaryFaces) {
    MakeOpenWest();
    const Array3D<double> nulled = Terms(true, false);
    const Array3D<double> kept = Terms(false, false);
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 2; ++k) {
            EXPECT_EQ(nulled(i, 2, k), 0.0);
            EXPECT_NE(kept(i, 2, k), 0.0);
            EXPECT_EQ(nulled(i, 4, k), kept(i, 4, k));
        }
    // A son model keeps its boundary advection whatever the option says.
    const Array3D<double> son = Terms(true, true);
    const Array3D<double> sonKept = Terms(false, true);
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 2; ++k) {
            EXPECT_NE(son(i, 2, k), 0.0);
            EXPECT_EQ(son(i, 2, k), sonKept(i, 2, k));
        }
}

TEST_F(ModuleHydrodynamicMomentumBoundaryAdvection, AlongTheSweepTheImposedNeighbourDecides) {
    MakeOpenWest();
    const double Q = 12.0;
    h.WaterFluxX(2, 2, 1) = Q;
    h.SubWaterFluxX(2, 1, 1) = 0.05;
    // Behind: the boundary cell lies behind the face.
    ZeroTerms();
    BoundaryAdvectionAlong(h);
    EXPECT_EQ(E(2, 2), Q * h.VelocityUOld(2, 1, 1));
    // A son: the flux of the boundary cell is the mean with the son's flux times the face length.
    ZeroTerms();
    SubModelBoundaryAdvectionAlong(h);
    const double Qs = 0.5 * (LenU(2, 1) * h.SubWaterFluxX(2, 1, 1) + Q);
    EXPECT_EQ(E(2, 2), Qs * (Qs > 0.0 ? h.VelocityUOld(2, 1, 1) : h.VelocityUOld(2, 2, 1)));
    // With a zero son flux the transport is halved.
    h.SubWaterFluxX.Fill(0.0);
    ZeroTerms();
    SubModelBoundaryAdvectionAlong(h);
    EXPECT_EQ(E(2, 2), 0.5 * Q * h.VelocityUOld(2, 1, 1));
    // Both neighbours imposed: only the face ahead counts.
    for (int k = 1; k <= 2; ++k) NU(2, 3, k) = 1;
    ZeroTerms();
    BoundaryAdvectionAlong(h);
    EXPECT_EQ(E(2, 2), -Q * h.VelocityUOld(2, 2, 1));
    // Neither: nothing.
    for (int k = 1; k <= 2; ++k) NU(2, 3, k) = NU(2, 1, k) = 0;
    ZeroTerms();
    BoundaryAdvectionAlong(h);
    EXPECT_EQ(E(2, 2), 0.0);
}

TEST_F(ModuleHydrodynamicMomentumBoundaryAdvection, AcrossTheSweepTheSecondOptionDoublesTheFirst) {
    MakeOpenWest();
    h.VELTANGENTIALBOUNDARY = 1;
    ZeroTerms();
    BoundaryAdvectionAcross(h);
    const Array3D<double> first = h.ExplicitAcceleration;
    h.VELTANGENTIALBOUNDARY = 2;
    ZeroTerms();
    BoundaryAdvectionAcross(h);
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 2; ++k) {
            EXPECT_NE(first(i, 2, k), 0.0);
            EXPECT_EQ(E(i, 2, k), 2.0 * first(i, 2, k));
        }
    // The formula at face (2, 2), layer 1: near side the V faces (2, 2) and (2, 1), far side (3, 2) and (3, 1).
    const auto& G = h.WaterFluxY;
    const auto& u = h.VelocityUOld;
    const double Qf = G(3, 2, 1) + G(3, 1, 1), Qn = G(2, 2, 1) + G(2, 1, 1);
    const double uf = Qf > 0.0 ? u(2, 2, 1) : u(3, 2, 1), un = Qn > 0.0 ? u(1, 2, 1) : u(2, 2, 1);
    EXPECT_DOUBLE_EQ(first(2, 2, 1), 0.5 * (Qn * un - Qf * uf));
}

TEST_F(ModuleHydrodynamicMomentumBoundaryAdvection, SonAcrossTakesTheSonFluxOfImposedFaces) {
    MakeOpenWest();
    // The V faces (2, 1) and (3, 1) of the boundary column have their tangential velocity imposed.
    for (int k = 1; k <= 2; ++k) TV(2, 1, k) = TV(3, 1, k) = 1, CV(2, 1, k) = CV(3, 1, k) = 0;
    ZeroTerms();
    SubModelBoundaryAdvectionAcross(h);
    const auto& G = h.WaterFluxY;
    const auto& S = h.SubWaterFluxY;
    const auto& u = h.VelocityUOld;
    const double Qf = 0.5 * (S(3, 1, 1) * LenV(3, 1) + G(3, 2, 1));
    const double Qn = 0.5 * (S(2, 1, 1) * LenV(2, 1) + G(2, 2, 1));
    const double far = Qf * (Qf > 0.0 ? u(2, 2, 1) : u(3, 2, 1));
    const double near = Qn * (Qn > 0.0 ? u(1, 2, 1) : u(2, 2, 1));
    EXPECT_DOUBLE_EQ(E(2, 2, 1), near - far);
    // Below the top row the far face (4, 2) is land: only the near side.
    const double Qn3 = 0.5 * (S(3, 1, 1) * LenV(3, 1) + G(3, 2, 1));
    EXPECT_DOUBLE_EQ(E(3, 2, 1), Qn3 * (Qn3 > 0.0 ? u(2, 2, 1) : u(3, 2, 1)));
}

TEST_F(ModuleHydrodynamicMomentumTerms, ShallowFacesLoseAdvectionOnly) {
    Make(3, 4, 2);
    Wavy(h.VelocityUOld, 0.7, 0.3);
    Wavy(h.WaterFluxX, 40.0, 0.8);
    Wavy(h.WaterFluxY, 35.0, 2.1);
    Wavy(VolZOld, 3.0e3, 0.5);
    for (double& v : VolZOld) v += 1.0e4;
    h.HORIZONTALDIFFUSION = true;
    h.VOLUMEVARIATION = true;
    ExplicitMomentumTerms(h);
    const Array3D<double> withoutAdvection = h.ExplicitAcceleration;
    h.HORIZONTALADVECTION = true;
    ExplicitMomentumTerms(h);
    const Array3D<double> withAdvection = h.ExplicitAcceleration;
    ASSERT_NE(withAdvection(2, 3, 1), withoutAdvection(2, 3, 1));

    h.HMIN_ADVECTION = 2.0f * Layers * Thickness;  // above every water column
    ExplicitMomentumTerms(h);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 2; ++k) EXPECT_EQ(E(i, j, k), withoutAdvection(i, j, k));
    h.HMIN_ADVECTION = Layers * Thickness;  // equal to every water column: advection kept
    ExplicitMomentumTerms(h);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 2; ++k) EXPECT_EQ(E(i, j, k), withAdvection(i, j, k));
}

TEST_F(ModuleHydrodynamicMomentumTerms, VolumeVariationUsesThePreviousCellVolumes) {
    Make(2, 3, 2);
    Wavy(h.VelocityUOld, 0.7, 0.3);
    Wavy(VolZOld, 3.0e3, 0.5);
    for (double& v : VolZOld) v += 1.0e4;
    h.VOLUMEVARIATION = true;
    SetDirectionY(h);
    Wavy(h.VelocityVOld, 0.7, 1.3);
    ExplicitMomentumTerms(h);
    // V face (2, j) between cells (1, j) and (2, j); the faces of row 1 are land.
    for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= 2; ++k) {
            const double expected = (0.5 * (VolZOld(2, j, k) + VolZOld(1, j, k)) - VolV(2, j, k)) *
                                    h.VelocityVOld(2, j, k) / 30.0;
            EXPECT_DOUBLE_EQ(E(2, j, k), expected);
            EXPECT_EQ(E(1, j, k), 0.0);
        }
}

}  // namespace

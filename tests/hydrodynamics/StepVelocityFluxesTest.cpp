// The water fluxes through the faces of a sweep on a hand-filled record.
#include "StepVelocityFixture.h"

#include <cmath>

// Checks Modify_HorizontalWaterFlow, which turns face velocities into water fluxes, against values
// worked out in the tests. Block fills a record whose velocities and areas vary from face to face,
// so that a wrong index shows as a wrong number; the tests then open, close or impose single
// faces, run the routine and compare. Each test runs along X and along Y, with Face translating a
// position on a sweep line into array indices. The baroclinic tests build on Block through
// Radiated, which gives the first line uneven layers.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicWaterFlux : public VelocityRecordTest {
protected:
    // Gives a sweep line four cells in either direction, hence faces 1 to 5, and makes three such
    // lines. It calls Make afresh for each case and ends with Along, so Face, Compute and Floor
    // can be used right after it.
    void Block(int direction, int layers = 2) {
        if (direction == 1)
            Make(3, 4, layers);
        else
            Make(4, 3, layers);
        const Size3D& s = h.Size;
        for (int i = s.ILB; i <= s.IUB; ++i)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int k = s.KLB; k <= s.KUB; ++k) {
                    // Different at each face and not 0 from layer 1 up: face (1, 1) of layer 1
                    // gets 0.1 + 0.01 + 1 = 1.11.
                    const float base =
                        0.1f * static_cast<float>(j) + 0.01f * static_cast<float>(i) + static_cast<float>(k);
                    h.VelocityUOld(i, j, k) = base;
                    // Old and new values differ in size, so swapped weights would show. At w = 0.5
                    // the mean is -0.5 x base along X and 1.75 x base along Y, so an open face has
                    // a flux other than 0.
                    h.VelocityU(i, j, k) = -2.0f * base;
                    h.VelocityVOld(i, j, k) = 0.5f * base;
                    h.VelocityV(i, j, k) = 3.0f * base;
                    areaU(i, j, k) = 400.0f + static_cast<float>(i + 10 * j + 100 * k);
                    areaV(i, j, k) = 300.0f + static_cast<float>(j + 10 * i + 100 * k);
                }
        Along(direction);
    }
    Array3D<int>& Compute() { return h.Direction == 1 ? cfU : cfV; }
    Array2D<int>& Floor() { return h.Direction == 1 ? kfU : kfV; }
    // The expected flux, worked in double. It is compared with EXPECT_EQ, so even a regrouping of
    // the product could matter in the last bit. Face (1, 1) of layer 1 along X at w = 0.5: (0.5 x
    // 1.11 - 0.5 x 2.22) x 511 = -283.6.
    double Flux(double w, int i, int j, int k) const {
        return ((1.0 - w) * h.VelocityOld(i, j, k) + w * h.Velocity(i, j, k)) * h.AreaAlong(i, j, k);
    }
};

TEST_F(ModuleHydrodynamicWaterFlux, OldAndNewVelocityWeighted) {
    for (int direction : {1, 2})
        for (float w : {0.0f, 1.0f, 0.5f}) {
            SCOPED_TRACE(::testing::Message() << "dir " << direction << " w " << w);
            // The fluxes are set to 9 after this, so that a closed face inside the window, which
            // must be written as 0, can be told from a face outside it, which must keep the 9.
            Block(direction);
            (direction == 1 ? h.WaterFluxX : h.WaterFluxY).Fill(9.0);
            // Face 3 of line 2 closed at the surface but open below; face 4 of
            // line 3 with its bottom in layer 2; face 1 of line 1 (the first
            // of a line) open; face 5 (after the last) open but not computed.
            Compute()(Face(3, 2)[0], Face(3, 2)[1], 2) = 0;
            Floor()(Face(4, 3)[0], Face(4, 3)[1]) = 2;
            for (int k : {1, 2}) {
                Compute()(Face(1, 1)[0], Face(1, 1)[1], k) = 1;
                Compute()(Face(5, 1)[0], Face(5, 1)[1], k) = 1;
            }
            Modify_HorizontalWaterFlow(h, w);
            const Size3D& s = h.WorkSize;
            for (int k = 1; k <= 2; ++k)
                for (int j = s.JLB; j <= s.JUB; ++j)
                    for (int i = s.ILB; i <= s.IUB; ++i) {
                        const bool open = h.ComputeFacesAlong3D(i, j, 2) == 1 && k >= h.KFloorAlong(i, j);
                        EXPECT_EQ(h.WaterFlux(i, j, k), open ? Flux(w, i, j, k) : 0.0) << i << "," << j << "," << k;
                    }
            const auto [i1, j1] = Face(1, 1);
            EXPECT_NE(h.WaterFlux(i1, j1, 1), 0.0);
            const auto [i3, j3] = Face(3, 2);
            EXPECT_EQ(h.WaterFlux(i3, j3, 1), 0.0);
            const auto [i4, j4] = Face(4, 3);
            EXPECT_EQ(h.WaterFlux(i4, j4, 1), 0.0);
            EXPECT_NE(h.WaterFlux(i4, j4, 2), 0.0);
            const auto [i5, j5] = Face(5, 1);
            EXPECT_EQ(h.WaterFlux(i5, j5, 1), 9.0);
            EXPECT_EQ(h.WaterFlux(i5, j5, 2), 9.0);
        }
}

// A face with imposed normal flow takes the model's own velocities times the father's 2.5, a
// computed one the father's velocities: (0.5 x 0.4 + 0.5 x 0.8) x 2.5 = 1.5.
TEST_F(ModuleHydrodynamicWaterFlux, FatherFluxOnImposedAndComputedFaces) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        Block(direction, 1);
        h.SUBMODEL = true;
        h.FatherValuesSet = true;
        auto& sub = direction == 1 ? h.SubVelocityU : h.SubVelocityV;
        auto& subOld = direction == 1 ? h.SubVelocityUOld : h.SubVelocityVOld;
        auto& area = direction == 1 ? h.SubFaceThicknessUOld : h.SubFaceThicknessVOld;
        auto& flux = direction == 1 ? h.SubWaterFluxX : h.SubWaterFluxY;
        sub.Fill(0.8f);
        subOld.Fill(0.4f);
        area.Fill(2.5f);
        // A start value that shows which faces were left alone, as face 0 must be.
        flux.Fill(-1.0);
        Along(direction);
        auto& normal = direction == 1 ? inU : inV;
        auto& tangential = direction == 1 ? itU : itV;
        const auto [i1, j1] = Face(1, 1);  // imposed normal, not computed
        const auto [i3, j3] = Face(3, 2);  // imposed tangential and computed
        // Index 5 lies beyond the four cells of the line, yet the father's flux is expected there
        // too.
        const auto [i5, j5] = Face(5, 3);  // imposed normal after the last face
        const auto [i2, j2] = Face(2, 2);  // computed only
        const auto [i0, j0] = Face(0, 1);  // neither
        normal(i1, j1, 1) = 1;
        normal(i5, j5, 1) = 1;
        tangential(i3, j3, 1) = 1;
        Modify_HorizontalWaterFlow(h, 0.5f);
        // Along X, face (1, 1) gives -0.555 x 2.5 = -1.3875, far from the 1.5 of the father's
        // velocities.
        auto model = [&](int i, int j) { return (0.5 * h.VelocityOld(i, j, 1) + 0.5 * h.Velocity(i, j, 1)) * 2.5; };
        EXPECT_DOUBLE_EQ(flux(i1, j1, 1), model(i1, j1));
        EXPECT_DOUBLE_EQ(flux(i5, j5, 1), model(i5, j5));
        EXPECT_DOUBLE_EQ(flux(i3, j3, 1), (0.5 * 0.4f + 0.5 * 0.8f) * 2.5);
        EXPECT_DOUBLE_EQ(flux(i2, j2, 1), (0.5 * 0.4f + 0.5 * 0.8f) * 2.5);
        EXPECT_EQ(flux(i0, j0, 1), -1.0);
        // The model's own flux is not touched by the father.
        EXPECT_EQ(h.WaterFlux(i2, j2, 1), Flux(0.5, i2, j2, 1));

        // SUBMODEL is still on, so the lack of father values must end in the fatal report. The
        // next direction sets the flag again.
        h.FatherValuesSet = false;
        EXPECT_FATAL_REPORT(Modify_HorizontalWaterFlow(h, 0.5f), "Modify_HorizontalWaterFlow - Hydrodynamic - ERR01");
    }
}

class ModuleHydrodynamicBaroclinicFlux : public ModuleHydrodynamicWaterFlux {
protected:
    // Three layers of 2, 3 and 5 m in the columns of the line 1; the
    // baroclinic velocities vary with the layer.
    void Radiated(int direction, int radiation) {
        Block(direction, 3);
        h.BAROCLINIC_RADIATION = radiation;
        const float thick[] = {0.0f, 2.0f, 3.0f, 5.0f};
        auto& faceThick = direction == 1 ? thU : thV;
        auto& column = direction == 1 ? wcU : wcV;
        for (int n = 0; n <= 5; ++n) {
            const auto [i, j] = Face(n, 1);
            for (int k = 1; k <= 3; ++k) {
                thZ(i, j, k) = thick[k];
                faceThick(i, j, k) = thick[k];
                // Each top follows from the one beneath, so k must rise: 10 at the bottom, then 8,
                // 5 and 0.
                szz(i, j, k) = szz(i, j, k - 1) - thick[k];  // from 10 m at the bottom
            }
            column(i, j) = 10.0f;
            for (int k = 0; k <= 4; ++k) {
                // In layers 1 to 3 the new values are 0.2, 0.1 and 0, the old ones 0.05, 0.1 and
                // 0.15, with means of 0.125, 0.1 and 0.075 at w = 0.5. They must vary with depth:
                // on a normal face, taking out the column total would leave nothing of a uniform
                // velocity.
                h.BaroclinicVelocityU(i, j, k) = h.BaroclinicVelocityV(i, j, k) = 0.3f - 0.1f * static_cast<float>(k);
                h.BaroclinicVelocityUOld(i, j, k) = h.BaroclinicVelocityVOld(i, j, k) = 0.05f * static_cast<float>(k);
            }
        }
        Along(direction);
    }
    double ColumnSum(int n) const {
        double sum = 0.0;
        for (int k = 1; k <= 3; ++k) sum += h.WaterFlux(Face(n, 1)[0], Face(n, 1)[1], k);
        return sum;
    }
};

TEST_F(ModuleHydrodynamicBaroclinicFlux, ImposedFacesCarryNoDepthTotal) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        Radiated(direction, 1);
        auto& normal = direction == 1 ? inU : inV;
        auto& tangential = direction == 1 ? itU : itV;
        // The first face of the line enters the boundary cell 1; the face after
        // the last leaves the boundary cell 4; face 3 is tangential.
        bp(Face(1, 1)[0], Face(1, 1)[1]) = 1;
        bp(Face(4, 1)[0], Face(4, 1)[1]) = 1;
        for (int k = 1; k <= 3; ++k) {
            normal(Face(1, 1)[0], Face(1, 1)[1], k) = 1;
            normal(Face(5, 1)[0], Face(5, 1)[1], k) = 1;
            tangential(Face(3, 1)[0], Face(3, 1)[1], k) = 1;
        }
        Modify_HorizontalWaterFlow(h, 0.5f);
        for (int n : {1, 5, 3}) {
            SCOPED_TRACE(n);
            EXPECT_NEAR(ColumnSum(n), 0.0, 1e-12);
            // Each layer: its radiated flux less its share of the column total.
            const auto [i, j] = Face(n, 1);
            // The area of a tangential face already includes its width, hence the factor 1; for a
            // normal face the cell's thickness still has to be multiplied by the face length.
            const double length = n == 3 ? 1.0 : h.CornerDistanceAcross(i, j);
            double total = 0.0;
            std::array<double, 4> q{};
            for (int k = 1; k <= 3; ++k) {
                const double area = n == 3 ? h.AreaAlong(i, j, k) : thZ(i, j, k);
                q[k] = (0.5 * h.BaroclinicVelocityOld(i, j, k) + 0.5 * h.BaroclinicVelocity(i, j, k)) * area * length;
                total += q[k];
            }
            // With a total near 0 the checks below would pass even if no share were taken out.
            EXPECT_GT(std::fabs(total), 1.0);
            // On face 1, with a length of 100, q is 25, 30 and 37.5 and the total 92.5. The shares
            // 18.5, 27.75 and 46.25 leave 6.5, 2.25 and -8.75, which add up to 0.
            for (int k = 1; k <= 3; ++k)
                EXPECT_NEAR(h.WaterFlux(i, j, k), q[k] - total * thZ(i, j, k) / 10.0, 1e-9 * std::fabs(total));
        }
    }
}

TEST_F(ModuleHydrodynamicBaroclinicFlux, FacesLeftWithTheirVelocityFlux) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        // The reference: the fluxes of the velocities alone.
        Radiated(direction, 0);
        auto& normal = direction == 1 ? inU : inV;
        for (int k = 1; k <= 3; ++k) {
            normal(Face(2, 1)[0], Face(2, 1)[1], k) = 1;
            normal(Face(4, 1)[0], Face(4, 1)[1], k) = 1;
        }
        Modify_HorizontalWaterFlow(h, 1.0f);
        // Held as a separate array, because Radiated rebuilds the record in the loop below.
        const Array3D<double> plain = direction == 1 ? h.WaterFluxX : h.WaterFluxY;

        // Any radiation but 1 changes nothing; with 1, a normal face between
        // two cells that are not boundary points is left as it is.
        for (int radiation : {2, 1}) {
            SCOPED_TRACE(radiation);
            Radiated(direction, radiation);
            for (int k = 1; k <= 3; ++k) {
                normal(Face(2, 1)[0], Face(2, 1)[1], k) = 1;
                normal(Face(4, 1)[0], Face(4, 1)[1], k) = 1;
            }
            Modify_HorizontalWaterFlow(h, 1.0f);
            const auto [i, j] = Face(2, 1);
            for (int k = 1; k <= 3; ++k) EXPECT_EQ(h.WaterFlux(i, j, k), plain(i, j, k));
        }

        // A boundary cell of no depth keeps the radiated flux uncorrected.
        const auto [i4, j4] = Face(4, 1);
        bp(i4, j4) = 1;
        // Only SZZ is set to 0, which takes away the depth over which a total could be shared out.
        // The thicknesses stay, so layer 1 still carries 0.2 x 2 x 100 = 40.
        for (int k = 0; k <= 3; ++k) szz(i4, j4, k) = 0.0f;
        Modify_HorizontalWaterFlow(h, 1.0f);
        for (int k = 1; k <= 3; ++k)
            EXPECT_DOUBLE_EQ(h.WaterFlux(i4, j4, k), static_cast<double>(h.BaroclinicVelocity(i4, j4, k)) *
                                                         thZ(i4, j4, k) * h.CornerDistanceAcross(i4, j4));
    }
}

}  // namespace

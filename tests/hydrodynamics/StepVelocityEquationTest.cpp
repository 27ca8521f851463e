// The velocity equation of a sweep and the open-boundary velocities over the
// test basin (real grid, maps and geometry; turbulence and surface faked).
#include "HydrodynamicBasin.h"

#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

constexpr float Null = -9.9e15f;

// A basin of the given size, layers and keywords (depths: ringed by land when empty).
BasinLayout Layout(int rows, int columns, int layers, const std::string& options, std::vector<float> depths = {}) {
    BasinLayout layout;
    layout.Rows = rows;
    layout.Columns = columns;
    layout.Layers = layers;
    layout.Options = options;
    layout.Depths = std::move(depths);
    return layout;
}

class ModuleHydrodynamicVelocityEquation : public HydrodynamicBasinTest {
protected:
    void TearDown() override {
        if (turbulenceLocked) ReadUnLock_ModuleTurbulence(H());
        HydrodynamicBasinTest::TearDown();
    }

    // A 5 x 7 basin ringed by land, the sweep set, a sloping level, moving
    // water and a flux along X and Y.
    void Basin(int layers, const std::string& options, int direction = 1) {
        Build(Layout(5, 7, layers, options));
        HydrodynamicObject& h = H();
        LockViews();
        if (direction == 1)
            SetDirectionX(h);
        else
            SetDirectionY(h);
        h.ReferenceDensity = 1025.0f;
        density.Allocate(BoundsOf(h.Size), 1025.0f);
        for (int i = h.Size.ILB; i <= h.Size.IUB; ++i) density(i, 3, 1) = 1027.0f;
        h.Density = density;
        h.ChezyUV.Fill(0.0025f);
        const Size3D& s = h.Size;
        for (int i = s.ILB; i <= s.IUB; ++i)
            for (int j = s.JLB; j <= s.JUB; ++j) {
                h.WaterLevel(i, j) = 0.02f * static_cast<float>(j) - 0.01f * static_cast<float>(i);
                for (int k = s.KLB; k <= s.KUB; ++k) {
                    h.VelocityUOld(i, j, k) = 0.1f + 0.02f * static_cast<float>(i + j + k);
                    h.VelocityVOld(i, j, k) = 0.05f - 0.01f * static_cast<float>(i - j + k);
                    h.VelocityU(i, j, k) = h.VelocityUOld(i, j, k);
                    h.VelocityV(i, j, k) = h.VelocityVOld(i, j, k);
                    h.WaterFluxX(i, j, k) = 40.0 + i - j;
                    h.WaterFluxY(i, j, k) = -30.0 + j;
                    h.WaterFluxZ(i, j, k) = 0.5 * (k - 1);
                }
            }
        if (h.VERTICALDIFFUSION) {
            H().TurbulenceID->ViscosityZ.Fill(0.004f);
            ReadLock_ModuleTurbulence(h);
            turbulenceLocked = true;
        }
    }

    // The largest relative residual of the system left in the record, solved
    // by Solution, along the sweep (alongSweep) or along the columns.
    double Residual(const Array3DView<const float>& Solution, bool alongSweep) {
        HydrodynamicObject& h = H();
        const Size3D& w = h.WorkSize;
        const int si = alongSweep ? h.di : 0, sj = alongSweep ? h.dj : 0, sk = alongSweep ? 0 : 1;
        double worst = 0.0;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    if (h.ComputeFacesAlong3D(i, j, k) != 1) continue;
                    const double d = h.VelocityLowerDiagonal(i, j, k), e = h.VelocityDiagonal(i, j, k),
                                 f = h.VelocityUpperDiagonal(i, j, k), ti = h.VelocityRightSide(i, j, k);
                    const double behind = d == 0.0 ? 0.0 : d * Solution(i - si, j - sj, k - sk);
                    const double ahead = f == 0.0 ? 0.0 : f * Solution(i + si, j + sj, k + sk);
                    const double r = behind + e * Solution(i, j, k) + ahead - ti;
                    worst = std::max(worst, std::fabs(r) / (std::fabs(e * Solution(i, j, k)) + std::fabs(ti) + 1e-6));
                }
        return worst;
    }

    // The system reset to D = 0, E = 1, F = 0, TI = Start over the window.
    void ResetSystem(const Array3DView<float>& Start) {
        HydrodynamicObject& h = H();
        const Size3D& w = h.WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    h.VelocityLowerDiagonal(i, j, k) = 0.0f;
                    h.VelocityDiagonal(i, j, k) = 1.0;
                    h.VelocityUpperDiagonal(i, j, k) = 0.0f;
                    h.VelocityRightSide(i, j, k) = Start(i, j, k);
                }
    }

    void OneLayer(int direction, bool implicit);
    void RowsAfterTheWindow(int layers);

    bool turbulenceLocked = false;
    Array3D<float> density;
};

// A one-layer model: solved along the sweep with the implicit advection,
// else down the single layer.
void ModuleHydrodynamicVelocityEquation::OneLayer(int direction, bool implicit) {
    Basin(1, implicit ? "IMPLICIT_HORADVECTION : 1\n" : "", direction);
    HydrodynamicObject& h = H();
    VelocityEquation(h);
    // The system left in the record couples the faces of a line only when the
    // advection is implicit, and the velocity solves it.
    bool coupled = false;
    for (const auto* a : {&h.VelocityLowerDiagonal, &h.VelocityUpperDiagonal})
        for (float c : *a) coupled = coupled || (c != 0.0f && c > Null);
    EXPECT_EQ(coupled, implicit);
    EXPECT_LT(Residual(h.Velocity, implicit), 1e-6);
    if (implicit) return;
    for (int j = 1; j <= 7; ++j)
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(h.Velocity(i, j, 1),
                      static_cast<float>(h.VelocityRightSide(i, j, 1) / h.VelocityDiagonal(i, j, 1)));
}

TEST_F(ModuleHydrodynamicVelocityEquation, OneLayerAlongX) { OneLayer(1, true); }
TEST_F(ModuleHydrodynamicVelocityEquation, OneLayerAlongY) { OneLayer(2, true); }
TEST_F(ModuleHydrodynamicVelocityEquation, OneLayerDownTheColumnX) { OneLayer(1, false); }
TEST_F(ModuleHydrodynamicVelocityEquation, OneLayerDownTheColumnY) { OneLayer(2, false); }

TEST_F(ModuleHydrodynamicVelocityEquation, LayersSolvedAlongTheSweepThenDownTheColumn) {
    Basin(3,
          "IMPLICIT_HORADVECTION : 1\nVERTICALDIFFUSION : 1\nIMPLICIT_VERTDIFFUSION : 1\nVERTICALADVECTION : 1\n"
          "IMPLICIT_VERTADVECTION : 1\n");
    HydrodynamicObject& h = H();
    const Array3D<double> emf = h.ExplicitAcceleration;
    VelocityEquation(h);
    // The vertical system: the vertical terms only, fully implicit, so its
    // right side is the velocity of the solve along the sweep.
    EXPECT_LT(Residual(h.Velocity, false), 1e-6);
    Array3D<float> intermediate = h.VelocityRightSide;
    Array3D<float> vertical[] = {h.VelocityLowerDiagonal, h.VelocityUpperDiagonal};
    const Array3D<double> diagonal = h.VelocityDiagonal;

    // The vertical coefficients are those of the vertical terms alone.
    ResetSystem(h.VelocityOld);
    VertDiffusion(h);
    VertAdvection(h);
    const Size3D& w = h.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (h.ComputeFacesAlong3D(i, j, k) != 1) continue;
                EXPECT_EQ(vertical[0](i, j, k), h.VelocityLowerDiagonal(i, j, k));
                EXPECT_EQ(vertical[1](i, j, k), h.VelocityUpperDiagonal(i, j, k));
                EXPECT_EQ(diagonal(i, j, k), h.VelocityDiagonal(i, j, k));
            }

    // The intermediate velocity solves the system of advection, forcing,
    // friction and wind along the sweep.
    h.ExplicitAcceleration = emf;
    ResetSystem(h.VelocityOld);
    ImplicitHorAdvection(h);
    VelocityExplicitForcing(h);
    VelocityBottomWindStress(h);
    EXPECT_LT(Residual(intermediate, true), 1e-6);
    bool changed = false;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (h.ComputeFacesAlong3D(i, j, 1) == 1)
                changed = changed || intermediate(i, j, 1) != h.VelocityOld(i, j, 1);
    EXPECT_TRUE(changed);
}

TEST_F(ModuleHydrodynamicVelocityEquation, WithoutImplicitTermsEachFaceIsItsRightSideOverItsDiagonal) {
    Basin(3, "IMPLICIT_HORADVECTION : 0\nVERTICALDIFFUSION : 0\nVERTICALADVECTION : 0\n");
    HydrodynamicObject& h = H();
    for (int k = 1; k <= 3; ++k) model.Map->ComputeFacesU3D(2, 4, k) = 0;  // a closed face between water cells
    VelocityEquation(h);
    const Size3D& w = h.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                SCOPED_TRACE(::testing::Message() << i << "," << j << "," << k);
                EXPECT_EQ(h.VelocityLowerDiagonal(i, j, k), 0.0f);
                EXPECT_EQ(h.VelocityUpperDiagonal(i, j, k), 0.0f);
                const double e = h.VelocityDiagonal(i, j, k);
                const bool computed = h.ComputeFacesAlong3D(i, j, w.KUB) == 1;
                if (computed && k == h.KFloorAlong(i, j))
                    EXPECT_GT(e, 1.0);
                else
                    EXPECT_EQ(e, 1.0);
                EXPECT_EQ(h.Velocity(i, j, k), static_cast<float>(h.VelocityRightSide(i, j, k) / e));
            }
    // Between two land cells the null value, between land and water 0.
    EXPECT_EQ(h.Velocity(1, 3, 1), Null);
    EXPECT_EQ(h.Velocity(3, 2, 2), 0.0f);
    EXPECT_EQ(h.Velocity(3, 7, 3), 0.0f);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(h.Velocity(2, 4, k), 0.0f);
    EXPECT_NE(h.Velocity(3, 4, 1), 0.0f);
}

// The face after the last of each line and the layer above the surface keep
// what they hold through both solves.
void ModuleHydrodynamicVelocityEquation::RowsAfterTheWindow(int layers) {
    Basin(layers, "IMPLICIT_HORADVECTION : 1\nVERTICALDIFFUSION : 0\n");
    HydrodynamicObject& h = H();
    for (int i = 1; i <= 5; ++i)
        for (int k = 1; k <= layers; ++k) h.VelocityU(i, 8, k) = 0.123f;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 7; ++j) h.VelocityU(i, j, layers + 1) = 0.5f;
    VelocityEquation(h);
    for (int i = 1; i <= 5; ++i) {
        for (int k = 1; k <= layers; ++k) EXPECT_EQ(h.VelocityU(i, 8, k), 0.123f);
        for (int j = 1; j <= 7; ++j) EXPECT_EQ(h.VelocityU(i, j, layers + 1), 0.5f);
    }
}

TEST_F(ModuleHydrodynamicVelocityEquation, RowsAfterTheWindowKeepTheirValuesOneLayer) { RowsAfterTheWindow(1); }
TEST_F(ModuleHydrodynamicVelocityEquation, RowsAfterTheWindowKeepTheirValuesTwoLayers) { RowsAfterTheWindow(2); }

// ---------------------------------------------------------------------------
// Open-boundary velocities over the basin.

class ModuleHydrodynamicBoundaryVelocities : public HydrodynamicBasinTest {
protected:
    void Fill(HydrodynamicObject& h) {
        const Size3D& s = h.Size;
        for (int i = s.ILB; i <= s.IUB; ++i)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int k = s.KLB; k <= s.KUB; ++k) {
                    h.VelocityU(i, j, k) = 0.01f * static_cast<float>(i + 10 * j + 100 * k);
                    h.VelocityV(i, j, k) = -0.01f * static_cast<float>(i + 10 * j + 100 * k);
                }
    }
    void Closed(const std::string& options);
};

// A closed basin: both sweeps leave the velocities bit for bit.
void ModuleHydrodynamicBoundaryVelocities::Closed(const std::string& options) {
    Build(Layout(5, 6, 2, options));
    HydrodynamicObject& h = H();
    LockViews();
    Fill(h);
    const Array3D<float> u = h.VelocityU, v = h.VelocityV;
    for (int direction : {1, 2}) {
        direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
        BoundaryVelocities(h);
    }
    EXPECT_EQ(std::vector<float>(u.begin(), u.end()), std::vector<float>(h.VelocityU.begin(), h.VelocityU.end()));
    EXPECT_EQ(std::vector<float>(v.begin(), v.end()), std::vector<float>(h.VelocityV.begin(), h.VelocityV.end()));
}

TEST_F(ModuleHydrodynamicBoundaryVelocities, WithoutOpenBoundaryNothingChanges) { Closed(""); }
TEST_F(ModuleHydrodynamicBoundaryVelocities, WithoutOpenBoundaryNothingChangesNullFaces) {
    Closed("VELNORMALBOUNDARY : 1\nVELTANGENTIALBOUNDARY : 1\n");
}

TEST_F(ModuleHydrodynamicBoundaryVelocities, CellsOffTheInteriorCopyAcrossTheirExteriorFace) {
    // Water everywhere: the cells of the grid's edge are open-boundary cells.
    Build(Layout(4, 5, 2, "", std::vector<float>(20, 10.0f)));
    HydrodynamicObject& h = H();
    LockViews();
    Fill(h);
    const Array3D<float> before = h.VelocityU;
    SetDirectionX(h);
    MaskNonUsedFaces(h, h.Velocity);
    for (int k = 1; k <= 2; ++k) {
        // The south-west corner: its west face takes its east face's velocity,
        // the south-east corner gives its west face's velocity to its east face.
        EXPECT_EQ(h.VelocityU(1, 1, k), before(1, 2, k));
        EXPECT_EQ(h.VelocityU(1, 6, k), before(1, 5, k));
        // A cell joined to the interior along the sweep is left alone.
        EXPECT_EQ(h.VelocityU(2, 1, k), before(2, 1, k));
        EXPECT_EQ(h.VelocityU(2, 2, k), before(2, 2, k));
        EXPECT_EQ(h.VelocityU(1, 3, k), before(1, 3, k));
    }

    // A horizontal map that lends nothing stops the copy.
    model.HorizontalMap->Header.WriteLock = true;
    EXPECT_FATAL_REPORT(MaskNonUsedFaces(h, h.Velocity), "MaskNonUsedFaces; Hydrodynamic. ERR01");
    SetDirectionY(h);
    EXPECT_FATAL_REPORT(MaskNonUsedFaces(h, h.Velocity), "MaskNonUsedFaces; Hydrodynamic. ERR02");
    model.HorizontalMap->Header.WriteLock = false;
}

}  // namespace

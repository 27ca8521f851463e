// The Flather rows of the water-level system at the open boundary: the frame
// both methods share, the wind-wave method and the local-solution method.
#include "StepRadiationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
using Row4 = std::array<double, 4>;

// A basin open on every side: boundary rows north and south, boundary
// columns west and east.
const std::vector<std::string> OpenBasin = {
    "#bbbb#",  // i = 5
    "bwwwwb",  // i = 4
    "bwwwwb",  // i = 3
    "bwwwwb",  // i = 2
    "#bbbb#",  // i = 1
};

class ModuleHydrodynamicFlather : public RadiationFixture {
protected:
    // Uneven: cell widths that change from cell to cell.
    void BuildOpen(bool uneven = false) {
        Build({.Rows = OpenBasin});
        for (int j = 0; j <= columns + 1; ++j)
            for (int i = 0; i <= rows + 1; ++i) {
                if (uneven) {
                    widthX(i, j) = 90.0f + 10.0f * static_cast<float>(j);
                    widthY(i, j) = 40.0f + 5.0f * static_cast<float>(i);
                }
                h.WaterLevel(i, j) = 0.01f * static_cast<float>(i) + 0.001f * static_cast<float>(j);
                h.RadiationTermA(i, j) = 2000.0f + static_cast<float>(i);
                h.RadiationTermB(i, j) = 300.0f + static_cast<float>(j);
            }
    }

    void WindWave() {
        WaterLevel_FlatherWindWave(h, h.WaterFlux, h.WaterFluxAcross, h.WaterColumnAlong, h.CellWidthAlong,
                                   h.CellWidthAcross, h.CornerDistanceAcross, h.ComputeFacesAlong3D,
                                   h.ComputeFacesAcross3D, h.InteriorBoundaryFacesAlong, h.KFloorAlong,
                                   h.KFloorAcross, h.di, h.dj, true);
    }

    int SideOf(int i, int j) const { return h.ExternalHorizontalMap.BoundaryPoints(i, j) == 1 ? 1 : 0; }
    // The boundary cell of the face (i, j) of the sweep.
    std::pair<int, int> CellOf(int i, int j) const {
        return SideOf(i, j) == 1 ? std::pair{i, j} : std::pair{i - h.di, j - h.dj};
    }
    Row4 RowOfFace(int i, int j) const {
        const auto [bi, bj] = CellOf(i, j);
        return Row(bi, bj);
    }
    float Celerity(int i, int j) const {
        return static_cast<float>(std::sqrt(static_cast<double>(9.81f) * h.WaterColumnAlong(i, j)));
    }

    // The coefficients of the Flather row of face (i, j) with share r, and
    // the right-hand side given.
    Row4 Coefficients(int i, int j, double r, double rhs) const {
        const double H = h.WaterColumnAlong(i, j), L = h.CornerDistanceAcross(i, j);
        const double wp = h.CellWidthAlong(i, j), wm = h.CellWidthAlong(i - h.di, j - h.dj);
        const double a1 = static_cast<double>(h.RadiationTermA(i, j)) / L / H;
        const double p = static_cast<float>(r * Celerity(i, j) * 1.0 / (wm + wp) / H);
        if (SideOf(i, j) == 1) return {static_cast<float>(p * wp - a1), p * wm + a1, 0.0, rhs};
        return {0.0, p * wp - a1, static_cast<float>(p * wm + a1), rhs};
    }
    // The wind-wave row: wave amplitude, reference level, wave cosine A along
    // the sweep and imposed velocity at the boundary cell.
    Row4 WindWaveRow(int i, int j, double r, float amplitude, float reference, double A, float velocity) const {
        const double H = h.WaterColumnAlong(i, j), L = h.CornerDistanceAcross(i, j);
        const double c = Celerity(i, j);
        const double a0 = static_cast<double>(h.RadiationTermB(i, j)) / L / H;
        const double s1 = SideOf(i, j) == 0 ? std::fabs(A) : -std::fabs(A);
        const double level = static_cast<float>(r * c / H);
        const double wave = static_cast<float>(-s1 * c / H);
        const double flow = static_cast<float>(a0 - A * velocity);
        const double rhs = static_cast<float>((static_cast<double>(amplitude) + reference) * level +
                                              amplitude * wave + flow);
        return Coefficients(i, j, r, rhs);
    }
    // The local-solution row: external face level and external transport of the face.
    Row4 LocalRow(int i, int j, double r, double faceLevel, double transport) const {
        const double H = h.WaterColumnAlong(i, j), L = h.CornerDistanceAcross(i, j);
        const double radiation = static_cast<float>(faceLevel * Celerity(i, j) * r / H);
        const double flow = static_cast<float>((static_cast<double>(h.RadiationTermB(i, j)) - transport) / L / H);
        return Coefficients(i, j, r, static_cast<float>(radiation + flow));
    }
    double Sign(int i, int j) const { return SideOf(i, j) == 1 ? 1.0 : -1.0; }
};

TEST(ModuleHydrodynamicVectorModulus, LengthWithoutOverflow) {
    EXPECT_DOUBLE_EQ(VectorModulus(3.0, -4.0), 5.0);
    EXPECT_DOUBLE_EQ(VectorModulus(-4.0, 3.0), 5.0);
    EXPECT_EQ(VectorModulus(-2.5, 0.0), 2.5);
    EXPECT_EQ(VectorModulus(0.0, 0.0), 0.0);
    EXPECT_EQ(VectorModulus(0.0, 7.0), 7.0);
    const double big = 1e300;
    EXPECT_DOUBLE_EQ(VectorModulus(big, big), big * std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(VectorModulus(3e300, 4e300), 5e300);
}

// X sweep: the west and east columns get Flather rows (the boundary cell
// behind the face, Side 0, and ahead of it, Side 1); the north and south
// boundary cells, whose interior faces lie across the sweep, keep their
// level; the other cells are not touched. The Y sweep swaps the roles.
TEST_F(ModuleHydrodynamicFlather, FrameRowsOfBothSweeps) {
    BuildOpen(true);
    OB().BoundaryReferenceLevel.Allocate(BoundsOf(Size2D{0, rows + 1, 0, columns + 1}), 0.2f);
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        for (Array2D<float>* a : {&h.WaterLevelLowerDiagonal, &h.WaterLevelUpperDiagonal, &h.WaterLevelRightSide})
            a->Allocate(a->GetBounds(), Untouched);
        h.WaterLevelDiagonal.Allocate(h.WaterLevelDiagonal.GetBounds(), Untouched);
        direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
        WindWave();
        for (int j = 1; j <= columns; ++j)
            for (int i = 1; i <= rows; ++i) {
                SCOPED_TRACE(testing::Message() << "cell " << i << "," << j);
                const bool westEast = j == 1 || j == columns;
                const bool northSouth = i == 1 || i == rows;
                if (!Open(i, j)) {
                    EXPECT_EQ(Row(i, j), (Row4{Untouched, Untouched, Untouched, Untouched}));
                } else if ((direction == 1 && northSouth) || (direction == 2 && westEast)) {
                    EXPECT_EQ(Row(i, j), Identity(h.WaterLevel(i, j)));
                } else {
                    // The face between the boundary cell and its interior neighbour.
                    const int fi = direction == 2 && i == 1 ? 2 : i, fj = direction == 1 && j == 1 ? 2 : j;
                    EXPECT_EQ(Row(i, j), WindWaveRow(fi, fj, Sign(fi, fj), 0.0f, 0.2f, 0.0, 0.0f));
                }
            }
    }
}

// Faces that get no Flather row: between two boundary points, not computed at
// the surface layer, or a dry face; and a boundary cell with interior faces
// behind and ahead keeps the row of the face ahead.
TEST_F(ModuleHydrodynamicFlather, IdentityRowsAndTheFaceAhead) {
    BuildOpen(true);
    interiorU(5, 3) = 1;  // between the boundary points (5, 2) and (5, 3)
    facesU(3, 2, 1) = 0;  // west face of row 3 closed
    columnU(2, 2) = 0.0f; // west face of row 2 dry
    SetDirectionX(h);
    WindWave();
    EXPECT_EQ(Row(5, 2), Identity(h.WaterLevel(5, 2)));
    EXPECT_EQ(Row(5, 3), Identity(h.WaterLevel(5, 3)));
    EXPECT_EQ(Row(3, 1), Identity(h.WaterLevel(3, 1)));
    EXPECT_EQ(Row(2, 1), Identity(h.WaterLevel(2, 1)));
    EXPECT_EQ(Row(4, 1), WindWaveRow(4, 2, -1.0, 0.0f, 0.0f, 0.0, 0.0f));

    Build({.Rows = {"#####", "wwbww", "#####"}});
    h.RadiationTermA(2, 3) = 900.0f;
    h.RadiationTermA(2, 4) = 1100.0f;
    h.RadiationTermB(2, 4) = 25.0f;
    SetDirectionX(h);
    WindWave();
    EXPECT_EQ(Row(2, 3), WindWaveRow(2, 4, -1.0, 0.0f, 0.0f, 0.0, 0.0f));
}

// The share r of the transport normal to the boundary: |dQal| / M, signed
// outward; 1 when the transport per face area is below MIN_VELOCITY.
TEST_F(ModuleHydrodynamicFlather, NormalShareFromTheInteriorTransport) {
    struct Case {
        double Scale;
        double R;  // on the west face (Side 0)
    } cases[] = {{1.0, -0.6}, {1e-4, -0.6}, {1e-5, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scale);
        BuildOpen();
        // Interior cell (3, 2): along faces 0 and 6 (mean 3), across 8 and 0 (mean 4).
        h.WaterFluxX(3, 3, 1) = 6.0 * c.Scale;
        h.WaterFluxY(3, 2, 1) = 8.0 * c.Scale;
        SetDirectionX(h);
        WindWave();
        EXPECT_EQ(Row(3, 1), WindWaveRow(3, 2, c.R, 0.0f, 0.0f, 0.0, 0.0f));
    }
}

// Read as a boundary condition, the row states
//   u = s |r| sqrt(g / H) (face level - external level) + external velocity,
// u being the velocity through the face that the system gives for the levels.
TEST_F(ModuleHydrodynamicFlather, RowStatesTheRadiationCondition) {
    BuildOpen(true);
    h.ENTERING_WAVE = true;
    h.WaveDirection = 0.0;  // eastward: enters through the west boundary only
    for (int i = 0; i <= rows + 1; ++i) {
        OB().ImposedElevation(i, 1) = 0.35f;
        OB().BoundaryVelocityU(i, 1) = 0.05f;
        OB().ImposedElevation(i, columns) = -0.2f;
    }
    OB().BoundaryReferenceLevel.Allocate(OB().BoundaryReferenceLevel.GetBounds(), 0.1f);
    SetDirectionX(h);
    WindWave();
    const double g = 9.81f;
    for (const auto& [i, j, inflow] : {std::tuple{3, 2, true}, std::tuple{3, 6, false}}) {
        SCOPED_TRACE(j);
        const auto [bi, bj] = CellOf(i, j);
        const bool ahead = SideOf(i, j) == 1;  // the boundary cell is ahead of the face
        const double H = h.WaterColumnAlong(i, j), L = h.CornerDistanceAcross(i, j);
        const double a0 = h.RadiationTermB(i, j) / L / H, a1 = h.RadiationTermA(i, j) / L / H;
        const double s = Sign(i, j);
        const double etaExt = inflow ? 0.35 : 0.1;
        const double uExt = inflow ? std::sqrt(g / H) * (0.35 - 0.1) + 0.05 : 0.0;
        for (const auto& [etaB, etaQ] : {std::pair{0.3, 0.1}, std::pair{-0.4, 0.25}}) {
            const double etaBehind = ahead ? etaQ : etaB, etaAhead = ahead ? etaB : etaQ;
            const double u = a0 + a1 * (etaBehind - etaAhead);
            const double wb = h.CellWidthAlong(bi, bj), wq = ahead ? h.CellWidthAlong(i, j - 1) : h.CellWidthAlong(i, j);
            const double faceLevel = (wq * etaB + wb * etaQ) / (wb + wq);
            const double condition = u - (s * std::sqrt(g / H) * (faceLevel - etaExt) + uExt);
            const Row4 row = Row(bi, bj);
            const double residual =
                ahead ? row[0] * etaQ + row[1] * etaB - row[3] : row[1] * etaB + row[2] * etaQ - row[3];
            EXPECT_NEAR(residual, -condition, 1e-5 * (std::fabs(row[1]) + std::fabs(row[3])));
        }
    }
}

// The entering wave: its amplitude (imposed minus reference level) and its
// cosine along the sweep count only where the wave enters through the face.
TEST_F(ModuleHydrodynamicFlather, EnteringWave) {
    struct Case {
        const char* Name;
        bool Entering;
        double DirectionDegrees;
        int Sweep;
        int I, J;  // the boundary face
        bool Enters;
    } cases[] = {
        {"off", false, 0.0, 1, 3, 2, false},
        {"eastward wave at the west face", true, 0.0, 1, 3, 2, true},
        {"eastward wave at the east face", true, 0.0, 1, 3, 6, false},
        {"westward wave at the east face", true, 180.0, 1, 3, 6, true},
        {"oblique wave at the west face", true, 60.0, 1, 3, 2, true},
        {"northward wave, X sweep: cosine below MIN_COMPONENT", true, 90.0, 1, 3, 2, false},
        {"northward wave at the south face", true, 90.0, 2, 2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BuildOpen();
        h.ENTERING_WAVE = c.Entering;
        h.WaveDirection = c.DirectionDegrees * 3.141592653589793 / 180.0;
        OB().ImposedElevation.Allocate(OB().ImposedElevation.GetBounds(), 0.5f);
        OB().BoundaryReferenceLevel.Allocate(OB().BoundaryReferenceLevel.GetBounds(), 0.125f);
        OB().BoundaryVelocityU.Allocate(OB().BoundaryVelocityU.GetBounds(), 0.25f);
        OB().BoundaryVelocityV.Allocate(OB().BoundaryVelocityV.GetBounds(), -0.75f);
        c.Sweep == 1 ? SetDirectionX(h) : SetDirectionY(h);
        WindWave();
        const float amplitude = c.Enters ? 0.5f - 0.125f : 0.0f;
        // The wave's cosine along the sweep and across it.
        const double A = c.Enters ? (c.Sweep == 1 ? std::cos(h.WaveDirection) : std::sin(h.WaveDirection)) : 0.0;
        const float velocity = c.Sweep == 1 ? 0.25f : -0.75f;
        // The wave's transport through the interior cell sets r.
        const double B = c.Sweep == 1 ? std::sin(h.WaveDirection) : std::cos(h.WaveDirection);
        const double b = c.Entering && std::fabs(B) >= 0.001 ? B : 0.0;
        const double ce = Celerity(c.I, c.J);
        const double qa = A * amplitude * ce * h.CellWidthAcross(c.I, c.J);
        const double qb = b * amplitude * ce * h.CellWidthAlong(c.I, c.J);
        const double m = VectorModulus(qa, qb);
        const double r = Sign(c.I, c.J) * (m > 0.0 ? std::fabs(qa) / m : 1.0);
        EXPECT_EQ(RowOfFace(c.I, c.J), WindWaveRow(c.I, c.J, r, amplitude, 0.125f, A, velocity));
    }
}

// REF_BOUND_WATERLEVEL takes the reference level from the assimilation's water level.
TEST_F(ModuleHydrodynamicFlather, ReferenceLevelFromAssimilation) {
    BuildOpen();
    h.REF_BOUND_WATERLEVEL = true;
    OB().BoundaryReferenceLevel.Allocate(OB().BoundaryReferenceLevel.GetBounds(), 9.0f);
    StartAssimilation(0.4f, 0.0f, 0.0f);
    SetDirectionX(h);
    WindWave();
    EXPECT_EQ(Row(3, 1), WindWaveRow(3, 2, -1.0, 0.0f, 0.4f, 0.0, 0.0f));
    EXPECT_EQ(ModuleAssimilation::fake::Calls().back().Operation, "UngetAssimilation2D");
    EXPECT_FALSE(h.AssimilationID->Header.ReadLock);
    EXPECT_FALSE(OB().Header.ReadLock);
}

TEST_F(ModuleHydrodynamicFlather, WindWaveFailures) {
    struct Case {
        const char* Failing;
        bool Reference;
        int Readers;  // the open boundary's readers before the call
        const char* Code;
    } cases[] = {
        {"Modify_OpenBoundary", false, 0, "ERR01"},
        {"GetImposedElevation", false, 0, "ERR02"},
        {"GetDirectionCodes", false, 0, "ERR03a"},
        {"GetImposedDirectionalField", false, 0, "ERR03b"},
        {"GetAssimilationField", true, 0, "ERR04"},
        {"GetOpenBoundaryFieldC", false, 0, "ERR05"},
        {"UngetOpenBoundary2D", false, 0, "ERR08"},
        {"", true, -1, "ERR09a"},  // the second release finds no read lock
        {"UngetAssimilation2D", true, 0, "ERR10"},
        {"", false, -1, "ERR11"},  // the third release finds no read lock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        ModuleOpenBoundary::fake::Reset();
        ModuleAssimilation::fake::Reset();
        BuildOpen();
        h.REF_BOUND_WATERLEVEL = c.Reference;
        if (c.Reference) StartAssimilation(0.0f, 0.0f, 0.0f);
        OB().Header.Readers = c.Readers;
        ModuleOpenBoundary::fake::FailWith()[c.Failing] = 99;
        ModuleAssimilation::fake::FailWith()[c.Failing] = 99;
        SetDirectionX(h);
        EXPECT_FATAL_REPORT(WindWave(), std::string("WaterLevel_FlatherWindWave - Hydrodynamic - ") + c.Code);
        // A failed fetch comes before any row is changed.
        if (std::string(c.Code) < "ERR08") {
            EXPECT_EQ(Row(3, 1)[1], Untouched);
        }
    }
}

// With the implicit switch off the boundary cells keep their level.
TEST_F(ModuleHydrodynamicFlather, WithoutImplicitSwitchBoundaryCellsKeepTheirLevel) {
    BuildOpen();
    SetDirectionX(h);
    WaterLevel_FlatherWindWave(h, h.WaterFlux, h.WaterFluxAcross, h.WaterColumnAlong, h.CellWidthAlong,
                               h.CellWidthAcross, h.CornerDistanceAcross, h.ComputeFacesAlong3D,
                               h.ComputeFacesAcross3D, h.InteriorBoundaryFacesAlong, h.KFloorAlong, h.KFloorAcross,
                               h.di, h.dj, false);
    EXPECT_EQ(Row(3, 1), Identity(h.WaterLevel(3, 1)));
    EXPECT_EQ(Row(3, 6), Identity(h.WaterLevel(3, 6)));
    EXPECT_EQ(Row(3, 3)[1], Untouched);
}

// LOCAL_SOLUTION 1 relaxes towards level 0 without external flow; any value
// outside 2 to 5 gives the same rows; 4 takes the imposed level, which the
// open boundary gives only at its points (half of it at the face on a uniform grid).
TEST_F(ModuleHydrodynamicFlather, LocalSolutionNoneAndImposed) {
    for (int source : {1, 0, 6, 4}) {
        SCOPED_TRACE(source);
        BuildOpen(true);
        h.LOCAL_SOLUTION = source;
        for (int i = 1; i <= rows; ++i) OB().ImposedElevation(i, 1) = 0.4f;
        SetDirectionX(h);
        WaterLevel_FlatherLocalSolution(h);
        // The imposed level of the boundary cell (3, 1), weighted by the width of the interior cell.
        const double wb = widthX(3, 1), wq = widthX(3, 2);
        const double face = source == 4 ? static_cast<float>(static_cast<double>(0.4f) * wq / (wb + wq)) : 0.0;
        EXPECT_EQ(Row(3, 1), LocalRow(3, 2, -1.0, face, 0.0));
        EXPECT_EQ(Row(3, 6), LocalRow(3, 6, 1.0, 0.0, 0.0));
        EXPECT_EQ(Row(1, 3), Identity(h.WaterLevel(1, 3)));
        EXPECT_EQ(ModuleOpenBoundary::fake::Calls().empty(), source != 4);
        EXPECT_FALSE(h.BathymetryID->Header.ReadLock);
    }
}

// LOCAL_SOLUTION 3: the assimilation level and transports H_a x L' x U,
// scaled by t / T until the longest cold-relaxation period T has passed.
TEST_F(ModuleHydrodynamicFlather, LocalSolutionAssimilationRamp) {
    struct Case {
        float PeriodLevel, PeriodU, PeriodV;
        float Elapsed;
        int Sweep;
        float Ramp;
    } cases[] = {
        {0, 0, 0, 0, 1, 1.0f},       {120, 0, 0, 60, 1, 0.5f}, {0, 0, 240, 60, 1, 0.25f},
        {0, 120, 0, 0, 1, 0.0f},     {0, 120, 0, 180, 1, 1.0f}, {120, 0, 0, 30, 2, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.PeriodLevel << " " << c.PeriodU << " " << c.PeriodV << " at "
                                        << c.Elapsed << " sweep " << c.Sweep);
        ModuleAssimilation::fake::Reset();
        BuildOpen();
        h.LOCAL_SOLUTION = 3;
        h.CurrentTime = ModuleTime::TimePlusSeconds(h.BeginTime, c.Elapsed);
        StartAssimilation(0.5f, 0.1f, 0.2f, c.PeriodLevel, c.PeriodU, c.PeriodV);
        c.Sweep == 1 ? SetDirectionX(h) : SetDirectionY(h);
        WaterLevel_FlatherLocalSolution(h);
        // West face (3, 2) in X, south face (2, 3) in Y; the interior cell is the face's own.
        const int i = c.Sweep == 1 ? 3 : 2, j = c.Sweep == 1 ? 2 : 3;
        const double column = 10.0 + 0.5;
        const double uAlong = c.Sweep == 1 ? 0.1f : 0.2f, uAcross = c.Sweep == 1 ? 0.2f : 0.1f;
        const double xAlong = column * c.Ramp * h.CornerDistanceAcross(i, j) * uAlong;
        const double xAcross = column * c.Ramp * h.CornerDistanceAlong(i, j) * uAcross;
        const double m = VectorModulus(-xAlong, -xAcross);
        const double r = m > 0.0 ? -std::fabs(xAlong) / m : -1.0;
        const double face = static_cast<float>(static_cast<double>(c.Ramp) * 0.5f);
        EXPECT_EQ(RowOfFace(i, j), LocalRow(i, j, r, face, xAlong));
        EXPECT_EQ(ModuleAssimilation::fake::Calls().back().Operation, "UngetAssimilation2D");
        EXPECT_FALSE(h.AssimilationID->Header.ReadLock);
    }
}

// LOCAL_SOLUTION 2 takes the father's level and fluxes (times the face
// lengths); 5 adds the assimilation to them.
TEST_F(ModuleHydrodynamicFlather, LocalSolutionFather) {
    for (int source : {2, 5}) {
        SCOPED_TRACE(source);
        ModuleAssimilation::fake::Reset();
        BuildOpen();
        h.LOCAL_SOLUTION = source;
        h.SUBMODEL = true;
        h.SubWaterLevel.Allocate(h.SubWaterLevel.GetBounds(), 0.3f);
        h.SubWaterFluxX(3, 2, 1) = 0.02;
        h.SubWaterFluxX(3, 3, 1) = 0.04;
        h.SubWaterFluxY(3, 2, 1) = 0.01;
        h.SubWaterFluxY(4, 2, 1) = 0.03;
        if (source == 5) StartAssimilation(0.5f, 0.1f, 0.2f);
        SetDirectionX(h);
        WaterLevel_FlatherLocalSolution(h);
        const double assim = source == 5 ? 1.0 : 0.0;
        const double a1 = assim * 10.5 * 50.0 * 0.1f + 50.0 * 0.02, a2 = assim * 10.5 * 50.0 * 0.1f + 50.0 * 0.04;
        const double c1 = assim * 10.5 * 100.0 * 0.2f + 100.0 * 0.01, c2 = assim * 10.5 * 100.0 * 0.2f + 100.0 * 0.03;
        const double qa = (a1 + a2) * 0.5, qb = (c1 + c2) * 0.5;
        const double r = -std::fabs(qa) / VectorModulus(qa, qb);
        const double face = static_cast<float>(0.3f + assim * 0.5f);
        EXPECT_EQ(Row(3, 1), LocalRow(3, 2, r, face, a1));
    }
}

TEST_F(ModuleHydrodynamicFlather, LocalSolutionFailures) {
    struct Case {
        int Source;
        const char* Failing;
        const char* Code;
    } cases[] = {
        {1, "bathymetry", "ERR00"},
        {4, "Modify_OpenBoundary", "ERR01"},
        {4, "GetImposedElevation", "ERR02"},
        {3, "GetAssimilationField", "ERR04"},
        {3, "no U field", "ERR04a"},
        {3, "no V field", "ERR04b"},
        {3, "short run", "ERR04c"},
        {3, "bathymetry release", "ERR08"},
        {4, "UngetOpenBoundary2D", "ERR09"},
        {3, "UngetAssimilation2D", "ERR12"},
        {5, "second release", "ERR13"},
        {5, "third release", "ERR14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        ModuleOpenBoundary::fake::Reset();
        ModuleAssimilation::fake::Reset();
        BuildOpen();
        h.LOCAL_SOLUTION = c.Source;
        const std::string failing = c.Failing;
        if (c.Source == 3 || c.Source == 5) {
            StartAssimilation(0.5f, 0.1f, 0.2f, 0.0f, failing == "short run" ? 86401.0f : 0.0f);
            auto& properties = h.AssimilationID;
            if (failing == "no U field") properties->FirstProperty->Next->ID.IDNumber = 0;
            if (failing == "no V field") properties->LastProperty->ID.IDNumber = 0;
            if (failing == "second release") properties->Header.Readers = -2;
            if (failing == "third release") properties->Header.Readers = -1;
        }
        if (failing == "bathymetry") h.BathymetryID->Header.WriteLock = true;
        if (failing == "bathymetry release")
            ModuleAssimilation::fake::OnCall() = [this](std::string_view) {
                h.BathymetryID->Header.ReadLock = false;
                h.BathymetryID->Header.Readers = 0;
            };
        ModuleOpenBoundary::fake::FailWith()[failing] = 99;
        ModuleAssimilation::fake::FailWith()[failing] = 99;
        SetDirectionX(h);
        EXPECT_FATAL_REPORT(WaterLevel_FlatherLocalSolution(h),
                            std::string("WaterLevel_FlatherLocalSolution - Hydrodynamic - ") + c.Code);
        ModuleAssimilation::fake::OnCall() = nullptr;
    }
}

// A basin at rest (level 0, no flow, no external state) keeps boundary rows
// whose solution is level 0.
TEST_F(ModuleHydrodynamicFlather, StillWaterStaysAtRest) {
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        Build({.Rows = OpenBasin});
        SetDirectionX(h);
        method == 1 ? WindWave() : WaterLevel_FlatherLocalSolution(h);
        for (int i = 2; i < rows; ++i)
            for (int j : {1, columns}) EXPECT_EQ(Row(i, j)[3], 0.0) << i << "," << j;
    }
}

}  // namespace

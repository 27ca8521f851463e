// The water-content updates: the mass they keep, and the rows of the top and
// bottom cells of a column by boundary kind, explicit and tridiagonal.
#include "SoilColumnFixture.h"

#include <cmath>
#include <functional>
#include <random>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;

// The options come first, then one constant block for each soil property. The hand-worked numbers
// below lean on the saturated content 0.45 and the saturated conductivity 1.
std::string Data(const std::string& options) {
    return options + SoilProperty("Theta", Constant(0.3f)) + SoilProperty("ThetaR", Constant(0.05f)) +
           SoilProperty("ThetaS", Constant(0.45f)) + SoilProperty("alfa", Constant(1.0f)) +
           SoilProperty("nfit", Constant(2.0f)) + SoilProperty("lfit", Constant(0.5f)) +
           SoilProperty("CondutivityS", Constant(1.0f));
}

class ModuleSoilUpdate : public SoilColumnFixture {
protected:
    // Content times cell volume over the work cells, summed in double so that the sum's own
    // rounding stays far below the tolerance of the mass check.
    double WaterMass() {
        double sum = 0.0;
        const Size3D& w = Me().WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) sum += static_cast<double>(Me().Theta(i, j, k)) * Me().CellVolume(i, j, k);
        return sum;
    }
};

// With no boundary code on any cell, water can only move between cells, so whatever leaves one
// must arrive in another and the total must stay.
TEST_F(ModuleSoilUpdate, InternalFacesKeepTheWaterInBothUpdates) {
    Build(BathymetryFile::Regular(3, 3, std::vector<float>(9, 5.0f), 2.0f, 3.0f), CartesianLayers(5, 1.0f),
          Data("WATERCOLUMN : 0\n"));
    SoilObject& me = Me();
    me.BoundaryCode.Fill(NoBoundaryCode);
    std::mt19937 random(7);
    // The range lies inside the residual content 0.05 and the saturated content 0.45, so each cell
    // starts unsaturated. The fixed seed repeats the same field on each run.
    std::uniform_real_distribution<float> content(0.12f, 0.42f);
    Array3D<float> start = me.Theta;
    for (int k = 1; k <= 5; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) start(i, j, k) = content(random);
    me.CondutivityS.Fill(1e-4f);
    me.DT = 50.0f;
    struct Case {
        const char* Name;
        bool Thomas, AllImplicit;
    };
    for (const Case c : {Case{"explicit", false, false}, Case{"thomas, vertical implicit", true, false},
                         Case{"thomas, all implicit", true, true}}) {
        SCOPED_TRACE(c.Name);
        // In the second case only the vertical is implicit, so the horizontal exchanges take the
        // explicit way; the third makes all three directions implicit.
        me.ImplicitX = me.ImplicitY = c.AllImplicit;
        me.ImplicitZ = true;
        // A start of step, then a second iterate, so the chord slopes are not 0.
        me.Theta = start;
        // The head is computed from the restored content before both are kept as old values, so
        // that ThetaOld and HeadOld describe the same state.
        ComputeHeadCondutivity(me);
        me.ThetaOld = me.Theta;
        me.HeadOld = me.Head;
        RefreshFaces();
        const double before = WaterMass();
        // The second pass computes heads, face conductivities and velocities again from the
        // content the first one left, in that order, as each uses the result before it.
        for (bool first : {true, false}) {
            me.FirstIteration = first;
            ComputeHeadCondutivity(me);
            Condutivity_Face(me);
            ComputeFaceVelocities(me);
            if (c.Thomas) {
                ComputeThetaThomas(me);
            } else {
                // The explicit update adds to Theta in place, so each pass goes back to the start
                // of the step; otherwise the second would add its flows on top of the first's.
                me.Theta = me.ThetaOld;
                ComputeThetaExplicit(me);
            }
        }
        // Guards the mass check: an update that moved nothing would keep the mass too.
        EXPECT_GT(std::fabs(me.Theta(2, 2, 3) - start(2, 2, 3)), 1e-4f);
        // The 45 cells of 6 m3 hold between 32.4 and 113.4 m3 of water, so the tolerance is at
        // most about 2.3e-5 m3, near the relative precision of a float.
        EXPECT_NEAR(WaterMass(), before, before * 2e-7);
    }
}

// ---------------------------------------------------------------------------
// Boundary rows of one column of three layers, cells of 2 m x 3 m (A = V = 6).

class ModuleSoilBorders : public ModuleSoilUpdate {
protected:
    void SetUp() override {
        ModuleSoilUpdate::SetUp();
        // Three cells, 1 at the bottom and 3 at the top; face k lies under cell k, so face 4 is
        // the soil surface and face 1 the bottom. As A = V, a velocity v changes the content of a
        // cell by v DT, that is 10 v.
        Build(BathymetryFile::Regular(1, 1, {3.0f}, 2.0f, 3.0f), CartesianLayers(3, 1.0f), Data(""));
        RefreshFaces();
    }
    // The state every case starts from.
    void Reset() {
        // Runs before each case, whose own changes then go on top. It leaves ThetaS,
        // VelocityImposed and GradientImposed as they are, so a case that depends on one of these
        // must set it; the evaporation cases write ThetaS each time for this reason.
        SoilObject& me = Me();
        me.WaterColumn = false;
        me.ContinuousDecreaseEvaporation = true;
        me.PowerEvaporation = 1.0f;
        me.ThetaMinByEvaporation = 0.001f;
        me.DT = 10.0f;
        me.Theta.Fill(0.3f);
        me.ThetaOld.Fill(0.3f);
        me.ThetaImposed.Fill(0.2f);
        me.Condutivity.Fill(1e-3f);
        // The face conductivity is the mean of 1e-3 and the saturated 1, 0.5005; the head falls by
        // 0.5 m over the half cell of 0.5 m, a gradient of 1, and gravity adds 1. So 10.01 m can
        // enter in a step of 10 s.
        me.Head.Fill(-0.5f);  // q = Kf (1 + 1) = 1.001 through the top
        me.VelocityW.Fill(0.0f);
        me.VelocityW(1, 1, 3) = -0.01f;
        me.VelocityW(1, 1, 2) = 0.02f;
        me.SurfaceFluxOld(1, 1) = 0.5f;
        // The -1 here and in BottomFlux, like the -7 in TopVelocity, are marks: a case that
        // expects one of them back says that the routine must not write that value.
        me.SurfaceFlux(1, 1) = -1.0f;
        me.BottomFluxOld(1, 1) = 0.25f;
        me.BottomFlux(1, 1) = -1.0f;
        me.TopVelocity.Fill(-7.0f);
        me.Rain(1, 1) = 0.0f;
        me.AtmosphereFlux(1, 1) = 0.0f;
        me.WaterColumnFlux(1, 1) = 0.0;
        me.WaterColumnPoints2D(1, 1) = 0;
        me.BoundaryCode.Fill(NoBoundaryCode);
        // Comes last, since the rows start from ThetaOld: TICoef begins at 0.3 and ECoef at 1.
        StartTridiagonal(me);
    }
};

TEST_F(ModuleSoilBorders, TopRowsByKindWaterColumnAndEvaporation) {
    SoilObject& me = Me();
    const float nan = std::nanf("");
    // The expected values after the top row is built; a NaN in TI or SurfaceFlux leaves that value
    // unchecked.
    struct Case {
        const char* Name;
        std::function<void(SoilObject&)> Set;
        float TI, TopVelocity, SurfaceFlux, Rain;
        double WaterColumnFlux = 0.0;
    };
    auto code = [](int c) { return [c](SoilObject& m) { m.BoundaryCode(1, 1, 3) = c; }; };
    auto velocity = [](float v) {
        return [v](SoilObject& m) {
            // Face 4 is the surface. A positive imposed velocity goes into the soil there.
            m.BoundaryCode(1, 1, 3) = Velocity;
            m.VelocityImposed(1, 1, 4) = v;
        };
    };
    auto evaporation = [](float thetaOld, float power, float thetaS) {
        return [=](SoilObject& m) {
            m.BoundaryCode(1, 1, 3) = RainKind;
            m.AtmosphereFlux(1, 1) = -0.06f;  // -0.01 m/s over the column
            // Both are set because Reset has already built the rows from the old content 0.3;
            // changing ThetaOld alone would leave TICoef behind.
            m.ThetaOld(1, 1, 3) = thetaOld;
            m.TICoef(1, 1, 3) = thetaOld;
            m.PowerEvaporation = power;
            m.ThetaS(1, 1, 3) = thetaS;
        };
    };
    // The potential -0.01 m/s is scaled by the share of water above the minimum: 0.299 / 0.449
    // gives about -0.00666 m/s, so a step lowers the content from 0.3 to about 0.2334.
    const double e = (0.3 - 0.001) / (0.45 - 0.001) * -0.01;
    // SurfaceFlux adds up water entering at the top, in metres, from the old total 0.5. Imposed
    // content gives 0.5 + 0.01 x 10 = 0.6, and gradient 0 lets in the conductivity, 0.001 x 10 =
    // 0.01. An imposed 2 m/s is cut to 1.001: 10.01 m enter and the other 9.99 m wait as Rain.
    // Contents such as 10.31 are mere arithmetic, as the row sets no upper limit here. An outflow
    // of 1 m/s is cut to what brings the cell down to 0.001. With q = -0.5005, 5.005 m leave the
    // soil and join the rain.
    const Case cases[] = {
        // Imposed content; the flow through the top cell's lower face is counted.
        {"interior", code(Interior), 0.2f, -7.0f, 0.6f, 0.0f},
        {"imposed", code(Imposed), 0.2f, -7.0f, 0.6f, 0.0f},
        {"gradient", code(Gradient), 0.31f, -7.0f, 0.51f, 0.0f},
        {"velocity below the capacity", velocity(0.5f), 5.3f, 0.5f, 5.5f, 0.0f},
        {"velocity above the capacity", velocity(2.0f), 10.31f, 1.001f, 10.51f, 9.99f},
        {"velocity into a full cell",
         [&](SoilObject& m) {
             velocity(0.5f)(m);
             m.Theta(1, 1, 3) = m.ThetaSCompute(1, 1, 3);
         },
         0.3f, -7.0f, -1.0f, 0.0f},
        {"velocity out", velocity(-0.001f), 0.29f, -0.001f, 0.49f, 0.0f},
        {"velocity out to the minimum", velocity(-1.0f), 0.001f, static_cast<float>((0.001 - 0.3) / 10.0), nan, 0.0f},
        {"rain taken whole",
         [&](SoilObject& m) {
             code(RainKind)(m);
             m.Rain(1, 1) = 0.01f;
         },
         0.31f, -7.0f, 0.51f, 0.0f},
        {"rain pushed back",
         [&](SoilObject& m) {
             code(RainKind)(m);
             m.Rain(1, 1) = 0.01f;
             m.Head(1, 1, 3) = 1.0f;  // q = -0.5005
         },
         static_cast<float>(0.3 - 5.005), -7.0f, static_cast<float>(0.5 - 5.005), 5.015f},
        // Evaporation takes first from the waiting rain (0.1 m a step here),
        // which then infiltrates as far as the soil takes it.
        {"evaporation of waiting rain",
         [&](SoilObject& m) {
             // Evaporation takes 0.1 of the 20 m, the soil 10.01 of the 19.9 left, and 9.89 m stay
             // waiting.
             code(RainKind)(m);
             m.AtmosphereFlux(1, 1) = -0.06f;
             m.Rain(1, 1) = 20.0f;
         },
         10.31f, -7.0f, 10.51f, 9.89f},
        {"evaporation of all the waiting rain",
         [&](SoilObject& m) {
             code(RainKind)(m);
             m.AtmosphereFlux(1, 1) = -0.06f;
             m.Rain(1, 1) = 0.05f;
         },
         static_cast<float>(0.3 + 10.0 * e), static_cast<float>(e), static_cast<float>(0.5 + 10.0 * e), 0.0f},
        {"continuous evaporation", evaporation(0.3f, 1.0f, 0.45f), static_cast<float>(0.3 + 10.0 * e),
         static_cast<float>(e), static_cast<float>(0.5 + 10.0 * e), 0.0f},
        {"continuous at the minimum", evaporation(0.001f, 1.0f, 0.45f), 0.001f, 0.0f, 0.5f, 0.0f},
        {"continuous below the minimum, fractional power", evaporation(0.0005f, 1.5f, 0.45f), 0.0005f, 0.0f, 0.5f,
         0.0f},
        {"continuous below the minimum, whole power", evaporation(0.0005f, 2.0f, 0.45f), nan,
         static_cast<float>(std::pow(-0.0005 / 0.449, 2.0) * -0.01), nan, 0.0f},
        {"continuous with saturation at the minimum", evaporation(0.3f, 1.0f, 0.001f), 0.3f, 0.0f, 0.5f, 0.0f},
        {"limited evaporation",
         [&](SoilObject& m) {
             // Without the continuous decrease the full -0.01 m/s applies: 0.3 - 0.1 = 0.2, well
             // above the minimum content.
             evaporation(0.3f, 1.0f, 0.45f)(m);
             m.ContinuousDecreaseEvaporation = false;
         },
         0.2f, -0.01f, 0.4f, 0.0f},
        // The water column: kinds ignored; exchange, or evaporation where no column stands.
        {"water column exchange",
         [&](SoilObject& m) {
             // Imposed content would also give 0.2, but with a SurfaceFlux of 0.6; the 0.4
             // expected shows that the exchange was used. The flux 0.06 m3/s found on entry leaves
             // the soil, 0.06 / 6 x 10 = 0.1 m, and is then replaced by the new one, 1.001 m/s
             // into the soil over 6 m2, negative for the column.
             code(Imposed)(m);
             m.WaterColumn = true;
             m.WaterColumnPoints2D(1, 1) = 1;
             m.WaterColumnFlux(1, 1) = 0.06;
         },
         0.2f, -7.0f, 0.4f, 0.0f, -1.001 * 6.0},
        {"water column over a full cell",
         [&](SoilObject& m) {
             m.WaterColumn = true;
             m.WaterColumnPoints2D(1, 1) = 1;
             m.AtmosphereFlux(1, 1) = -0.06f;
             m.Theta(1, 1, 3) = m.ThetaSCompute(1, 1, 3);
         },
         0.3f, -7.0f, -1.0f, 0.0f},
        {"evaporation without a water column",
         [&](SoilObject& m) {
             evaporation(0.3f, 1.0f, 0.45f)(m);
             // WaterColumnPoints2D stays 0 from Reset, so the column is switched on but none
             // stands on this cell, and evaporation acts in spite of the imposed kind.
             m.BoundaryCode(1, 1, 3) = Imposed;
             m.WaterColumn = true;
         },
         static_cast<float>(0.3 + 10.0 * e), static_cast<float>(e), static_cast<float>(0.5 + 10.0 * e), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        c.Set(me);
        TopBorders_imp(me);
        // Contents and totals reach about 10, where neighbouring floats lie nearly 1e-6 apart,
        // hence a wider tolerance than for the velocity.
        if (!std::isnan(c.TI)) { EXPECT_NEAR(me.TICoef(1, 1, 3), c.TI, 1e-5f); }
        EXPECT_NEAR(me.TopVelocity(1, 1, 4), c.TopVelocity, 1e-6f);
        if (!std::isnan(c.SurfaceFlux)) { EXPECT_NEAR(me.SurfaceFlux(1, 1), c.SurfaceFlux, 1e-5f); }
        EXPECT_NEAR(me.Rain(1, 1), c.Rain, 1e-5f);
        EXPECT_NEAR(me.WaterColumnFlux(1, 1), c.WaterColumnFlux, 1e-5);
        // The top condition goes into the right-hand side alone; the diagonal keeps its starting
        // 1.
        EXPECT_EQ(me.ECoef(1, 1, 3), 1.0);
        EXPECT_EQ(me.ECoef(1, 1, 2), 1.0);  // the cell below keeps its row
    }
}

TEST_F(ModuleSoilBorders, BottomRowsByKind) {
    SoilObject& me = Me();
    struct Case {
        int Code;
        float TI, Velocity, Flux;
    };
    // Positive is upward. Imposed content takes the velocity of the cell's upper face, 0.02, and
    // adds 0.02 x 10 to the old total 0.25. Gradient 0 drains 0.001 x 10 downward, and the imposed
    // 0.01 brings in 0.1. The rain kind has no rule at the bottom, so content and marks stay.
    const Case cases[] = {
        {Interior, 0.2f, 0.02f, 0.45f}, {Imposed, 0.2f, 0.02f, 0.45f}, {Gradient, 0.29f, -1e-3f, 0.24f},
        {Velocity, 0.4f, 0.01f, 0.35f}, {RainKind, 0.3f, -7.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        Reset();
        // Reset does not mark this one, so an unwritten bottom velocity is made visible here.
        me.BottomVelocity(1, 1) = -7.0f;
        me.BoundaryCode(1, 1, 1) = c.Code;
        me.VelocityImposed(1, 1, 1) = 0.01f;
        BottomBorders_imp(me);
        EXPECT_NEAR(me.TICoef(1, 1, 1), c.TI, 1e-6f);
        EXPECT_NEAR(me.BottomVelocity(1, 1), c.Velocity, 1e-7f);
        EXPECT_NEAR(me.BottomFlux(1, 1), c.Flux, 1e-6f);
    }
}

TEST_F(ModuleSoilBorders, ExplicitRowsByKind) {
    SoilObject& me = Me();
    struct Case {
        int Top, Bottom;
        float TopTheta, BottomTheta, TopFace, BottomFace;
    };
    // Gradient 0: the conductivity downward; velocity 0.01 upward at the
    // bottom, into the soil at the top.
    const Case cases[] = {
        {Interior, Imposed, 0.2f, 0.2f, -7.0f, -7.0f},
        {Gradient, Gradient, 0.31f, 0.29f, -1e-3f, -1e-3f},
        {Velocity, Velocity, 0.4f, 0.4f, -7.0f, 0.01f},
        {RainKind, NoBoundaryCode, 0.3f, 0.3f, -7.0f, -7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Top);
        Reset();
        // Replaces the velocities of Reset, so that each face the routines leave alone shows the
        // mark.
        me.VelocityW.Fill(-7.0f);
        me.GradientImposed.Fill(0.0f);
        me.VelocityImposed.Fill(0.01f);
        me.BoundaryCode(1, 1, 3) = c.Top;
        me.BoundaryCode(1, 1, 1) = c.Bottom;
        TopBorders_exp(me);
        BottomBorders_exp(me);
        EXPECT_NEAR(me.Theta(1, 1, 3), c.TopTheta, 1e-6f);
        EXPECT_NEAR(me.Theta(1, 1, 1), c.BottomTheta, 1e-6f);
        EXPECT_NEAR(me.VelocityW(1, 1, 4), c.TopFace, 1e-7f);
        EXPECT_NEAR(me.VelocityW(1, 1, 1), c.BottomFace, 1e-7f);
    }
    // Velocity into a full top cell changes nothing.
    Reset();
    // Codes and content are those of Reset again, so only the full top cell can hold back the 0.1
    // m that entered in the loop above.
    me.VelocityImposed.Fill(0.01f);
    me.BoundaryCode(1, 1, 3) = Velocity;
    me.Theta(1, 1, 3) = me.ThetaSCompute(1, 1, 3);
    TopBorders_exp(me);
    EXPECT_EQ(me.Theta(1, 1, 3), me.ThetaSCompute(1, 1, 3));
}

// The implicit vertical terms of the three cells, worked by hand: layers of
// 1 m (centres 1 m apart), A = V = 6, DT = 10; chord slopes 16, 8 and 4 from
// the changes of content and head since the start of the step; face
// conductivities 1/1024 and 1/512 (G = 0.05859375 and 0.1171875), face
// velocities -1/64 and 1/128 (Q = -0.9375 and 0.46875). Every value is
// exact in binary.
TEST_F(ModuleSoilBorders, ImplicitVerticalTermsWithChordSlopes) {
    SoilObject& me = Me();
    Reset();
    const ExternalViews& x = *me.External;
    // The bottom face gives no term, which is why D of the first row is 0.
    ASSERT_EQ((*x.ComputeFacesW3D)(1, 1, 1), 0);  // the bottom face is no compute face
    ASSERT_EQ((*x.ComputeFacesW3D)(1, 1, 2), 1);
    ASSERT_EQ((*x.ComputeFacesW3D)(1, 1, 3), 1);
    // Slope is change of head over change of content: 0.5 / 0.03125 = 16, then -0.25 / -0.03125 =
    // 8, then 0.25 / 0.0625 = 4.
    const float thetaOld[] = {0.25f, 0.375f, 0.5f}, theta[] = {0.28125f, 0.34375f, 0.5625f};
    const float headOld[] = {-2.0f, -1.5f, -1.0f}, head[] = {-1.5f, -1.75f, -0.75f};
    for (int k = 1; k <= 3; ++k) {
        me.ThetaOld(1, 1, k) = thetaOld[k - 1];
        me.Theta(1, 1, k) = theta[k - 1];
        me.HeadOld(1, 1, k) = headOld[k - 1];
        me.Head(1, 1, k) = head[k - 1];
    }
    me.CondutivityFaceW(1, 1, 2) = 1.0f / 1024.0f;
    me.CondutivityFaceW(1, 1, 3) = 1.0f / 512.0f;
    me.VelocityW.Fill(0.0f);
    me.VelocityW(1, 1, 2) = -1.0f / 64.0f;
    me.VelocityW(1, 1, 3) = 1.0f / 128.0f;
    me.TopLayerFluxOld(1, 1) = 1.0f;
    me.FirstIteration = false;
    // Run again, because Reset built the rows from 0.3 and they must start from the new ThetaOld.
    StartTridiagonal(me);
    Coefficients_imp(me, 0, 0, 1, *x.ComputeFacesW3D, me.VelocityW);
    // Face 2: a = -0.9375, b = 0.46875, R = -0.05859375; face 3: a = -0.9375,
    // b = 0.46875, R = -0.1171875; each divided by V into both rows.
    struct Row {
        float D;
        double E;
        float F, TI;
    };
    // For a face, a is -G times the slope of the cell below and b is G times that of the cell
    // above. The first row gets E = 1 + 0.9375 / 6, F = -0.46875 / 6 and TI = 0.25 + (0.9375 +
    // 0.05859375) / 6 = 0.416015625. What one row gains the next loses, so each column of the
    // matrix sums to 1 and the three TI sum to 1.125, as the old contents do.
    const Row rows[] = {
        {0.0f, 1.15625, -0.078125f, 0.416015625f},
        {-0.15625f, 1.234375, -0.078125f, 0.150390625f},
        {-0.15625f, 1.078125, 0.0f, 0.55859375f},
    };
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const Row& r = rows[k - 1];
        EXPECT_FLOAT_EQ(me.DCoef(1, 1, k), r.D);
        EXPECT_DOUBLE_EQ(me.ECoef(1, 1, k), r.E);
        EXPECT_FLOAT_EQ(me.FCoef(1, 1, k), r.F);
        EXPECT_FLOAT_EQ(me.TICoef(1, 1, k), r.TI);
    }
    // Upward flow through face 3 counts against the total: 1/128 m/s for 10 s is 0.078125 m.
    EXPECT_FLOAT_EQ(me.TopLayerFlux(1, 1), 1.0f - 0.078125f);
}

// The routines that run the others in their order: the explicit step, the
// explicit boundary cells and the tridiagonal boundary rows. Velocities 0.001
// into the middle cell from below and 0.002 down out of the top cell; the
// top kind gradient 0, the bottom an upward velocity of 0.01 (A DT / V = 10).
TEST_F(ModuleSoilBorders, ExplicitStepAndBordersRunTheirPartsInOrder) {
    SoilObject& me = Me();
    // Each of the three parts changes the state, so each starts from a new one.
    auto prepare = [&] {
        Reset();
        me.GradientImposed.Fill(0.0f);
        me.VelocityImposed.Fill(0.01f);
        me.BoundaryCode(1, 1, 3) = Gradient;
        me.BoundaryCode(1, 1, 1) = Velocity;
        me.VelocityW(1, 1, 2) = 0.001f;
        me.VelocityW(1, 1, 3) = -0.002f;
        me.VelocityW(1, 1, 4) = -7.0f;
    };
    prepare();
    // The step adds the inner flows and the boundary flows: the bottom cell loses 0.01 upward and
    // gains 0.1 from below, the middle gains 0.01 and 0.02, the top loses 0.02 and gains 0.01.
    ExplicitThetaStep(me);
    EXPECT_NEAR(me.Theta(1, 1, 1), 0.3f - 0.01f + 0.1f, 1e-6f);
    EXPECT_NEAR(me.Theta(1, 1, 2), 0.3f + 0.03f, 1e-6f);
    EXPECT_NEAR(me.Theta(1, 1, 3), 0.3f - 0.02f + 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ(me.VelocityW(1, 1, 4), -1e-3f);
    EXPECT_FLOAT_EQ(me.VelocityW(1, 1, 1), 0.01f);

    prepare();
    // The borders alone leave the middle cell at 0.3 and count no inner flow, which sets their
    // part apart from the whole step above.
    Borders_exp(me);
    EXPECT_NEAR(me.Theta(1, 1, 1), 0.4f, 1e-6f);
    EXPECT_NEAR(me.Theta(1, 1, 2), 0.3f, 1e-6f);
    EXPECT_NEAR(me.Theta(1, 1, 3), 0.31f, 1e-6f);

    prepare();
    // Overrides the gradient of prepare, so that the rain shows that the top routine ran and the
    // bottom values that the other did.
    me.BoundaryCode(1, 1, 3) = RainKind;
    me.Rain(1, 1) = 0.01f;
    Borders_imp(me);
    EXPECT_NEAR(me.TICoef(1, 1, 3), 0.31f, 1e-6f);  // the rain taken whole
    EXPECT_EQ(me.Rain(1, 1), 0.0f);
    EXPECT_NEAR(me.TICoef(1, 1, 1), 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(me.BottomVelocity(1, 1), 0.01f);
    EXPECT_NEAR(me.BottomFlux(1, 1), 0.35f, 1e-6f);
}

}  // namespace

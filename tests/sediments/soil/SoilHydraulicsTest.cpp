// The soil's hydraulic parameters and relations, face values, velocities,
// fluxes, volumes and the diffusion factor, on one column of three layers.
#include "SoilColumnFixture.h"

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;

// Every field constant; the water content's ends interior.
std::string UniformData(const std::string& options = "", float theta = 0.3f) {
    return options + SoilProperty("Theta", Constant(theta)) + SoilProperty("ThetaR", Constant(0.05f)) +
           SoilProperty("ThetaS", Constant(0.45f)) + SoilProperty("alfa", Constant(1.0f)) +
           SoilProperty("nfit", Constant(2.0f)) + SoilProperty("lfit", Constant(0.5f)) +
           SoilProperty("CondutivityS", Constant(1.0f));
}

class ModuleSoilHydraulics : public SoilColumnFixture {
protected:
    // One column of three layers of `thickness`, cells of 2 m x 3 m.
    void Column(const std::string& options = "", float thickness = 1.0f) {
        Build(BathymetryFile::Regular(1, 1, {3.0f * thickness}, 2.0f, 3.0f), CartesianLayers(3, thickness),
              UniformData(options));
    }
};

TEST_F(ModuleSoilHydraulics, ExponentAndContentLimits) {
    Column();
    SoilObject& me = Me();
    me.nfit(1, 1, 1) = 1.0f;
    me.nfit(1, 1, 2) = 2.0f;
    me.nfit(0, 1, 2) = 2.0f;  // outside the water points
    me.ThetaR(1, 1, 1) = 0.05f;
    ComputeMfit(me);
    EXPECT_EQ(me.mfit(1, 1, 1), 0.0f);
    EXPECT_EQ(me.mfit(1, 1, 2), 0.5f);
    EXPECT_EQ(me.mfit(0, 1, 2), NullReal);
    ComputeThetaLimits(me);
    EXPECT_EQ(me.UpperThetaCompute, -10.0f);
    EXPECT_EQ(me.ThetaSCompute(1, 1, 1), 10.45f);
    EXPECT_EQ(me.ThetaRCompute(1, 1, 1), 0.050001f);
    me.LowerThetaCompute = 0.0f;
    ComputeThetaLimits(me);
    EXPECT_EQ(me.ThetaRCompute(1, 1, 1), me.ThetaR(1, 1, 1));
}

TEST_F(ModuleSoilHydraulics, HeadAndConductivityOverTheWholeRange) {
    Column();
    SoilObject& me = Me();
    struct Case {
        const char* Name;
        float Theta, ThetaR, ThetaS;
        float Head, Conductivity, Storage;  // NaN: not checked
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"saturated", 0.45f, 0.05f, 0.45f, 0.0f, 1.0f, 1.0f},
        {"storage", 0.46f, 0.05f, 0.45f, 10.0f, 1.0f, nan},
        {"far above", 2.45f, 0.05f, 0.45f, static_cast<float>(2.0 / NullReal), 1.0f, NullReal},
        {"quarter", 0.25f, 0.0f, 1.0f, -std::sqrt(15.0f), 0.000504f, nan},
        {"residual", 0.05f, 0.05f, 0.45f, NullReal, 7.0f, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        me.Theta(1, 1, 2) = c.Theta;
        me.ThetaR(1, 1, 2) = c.ThetaR;
        me.ThetaS(1, 1, 2) = c.ThetaS;
        me.Condutivity(1, 1, 2) = 7.0f;  // kept where the content is at or below the residual
        ComputeHeadCondutivity(me);
        EXPECT_NEAR(me.Head(1, 1, 2), c.Head, std::fabs(c.Head) * 1e-4f + 1e-30f);
        EXPECT_NEAR(me.Condutivity(1, 1, 2), c.Conductivity, c.Conductivity * 2e-3f);
        if (!std::isnan(c.Storage)) { EXPECT_EQ(me.SaturatedStorage, c.Storage); }
    }
}

TEST_F(ModuleSoilHydraulics, SlopeAndCurvatureKeepTheirFactors) {
    // Se = 0.25, n = 2, m = 0.5, α = 1: the head law's slope is 16.52; the
    // slope carries n² more, and (θs − θr) divides it but multiplies the curvature.
    EXPECT_NEAR(HeadSlope(0.0f, 1.0f, 0.25f, 2.0f, 0.5f, 1.0f, 1e-6f), 4.0 * 64.0 / std::sqrt(15.0), 1e-3);
    EXPECT_NEAR(HeadSlope(0.0f, 2.0f, 0.5f, 2.0f, 0.5f, 1.0f, 1e-6f) * 2.0f,
                HeadSlope(0.0f, 1.0f, 0.25f, 2.0f, 0.5f, 1.0f, 1e-6f), 1e-3);
    EXPECT_NEAR(HeadCurvature(0.0f, 2.0f, 0.5f, 2.0f, 0.5f, 1.0f, 1e-6f),
                2.0f * HeadCurvature(0.0f, 1.0f, 0.25f, 2.0f, 0.5f, 1.0f, 1e-6f), 1e-2);
    // At or below the residual the saturation is L / (θs − θr); at saturation the fill.
    EXPECT_EQ(HeadSlope(0.1f, 0.5f, 0.05f, 2.0f, 0.5f, 1.0f, 0.1f), HeadSlope(0.0f, 0.4f, 0.1f, 2.0f, 0.5f, 1.0f, 0.0f));
    EXPECT_EQ(HeadSlope(0.1f, 0.5f, 0.5f, 2.0f, 0.5f, 1.0f, 1e-6f), NullReal);
    EXPECT_EQ(HeadCurvature(0.1f, 0.5f, 0.6f, 2.0f, 0.5f, 1.0f, 1e-6f), NullReal);
    EXPECT_EQ(HeadFromSaturation(1.0f, 2.0f, 0.5f, 3.0f), 0.0f);
}

TEST_F(ModuleSoilHydraulics, FaceConductivitiesWithMacropores) {
    EXPECT_FLOAT_EQ(CombineFaceValues(1e-5f, 3e-5f, 1), 2e-5f);
    EXPECT_EQ(CombineFaceValues(1e-5f, 3e-5f, 2), 3e-5f);
    // Faces at depths 0.175 and 0.35 of a 0.35 m macropore depth: 25.5 and 1 times.
    Column("MACROPORE : 1\n", 0.175f);
    SoilObject& me = Me();
    RefreshFaces();
    me.Condutivity.Fill(2.0f);
    Condutivity_Face(me);
    EXPECT_FLOAT_EQ(me.CondutivityFaceW(1, 1, 2), 2.0f * 25.5f);
    EXPECT_FLOAT_EQ(me.CondutivityFaceW(1, 1, 3), 2.0f * 50.0f);
    me.DepthOfMacropores = 0.175f;
    Condutivity_Face(me);
    EXPECT_FLOAT_EQ(me.CondutivityFaceW(1, 1, 2), 2.0f);
}

// The two relations of one face on their own: Darcy's velocity and the
// macropore enhancement, the same as the face pass applies in place.
TEST_F(ModuleSoilHydraulics, DarcyVelocityAndMacroporeFactorOfOneFace) {
    struct Case {
        const char* Name;
        float K, h1, h2, d, g, Expected;
    };
    const Case cases[] = {
        {"vertical, hydrostatic", 2.0f, -1.0f, -1.5f, 0.5f, 1.0f, 0.0f},
        {"vertical, equal heads", 2.0f, -1.0f, -1.0f, 0.5f, 1.0f, -2.0f},
        {"vertical, wetter above", 2.0f, -1.0f, -0.5f, 0.25f, 1.0f, -6.0f},
        {"horizontal", 4.0f, -1.0f, -2.0f, 2.0f, 0.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FLOAT_EQ(velocity(c.K, c.h1, c.h2, c.d, c.g), c.Expected);
    }
    for (float g : {0.5f, -1.0f, 2.0f})
        EXPECT_FATAL_REPORT(velocity(1.0f, 0.0f, 0.0f, 1.0f, g), "function velocity; Module ModuleSoil. ERR01");
    // Default macropores (50 times at the surface, to 0.35 m).
    EXPECT_FLOAT_EQ(MacroporeFactor(2.0f, 0.0f, 0.35f, 50.0f), 100.0f);
    EXPECT_FLOAT_EQ(MacroporeFactor(2.0f, 0.175f, 0.35f, 50.0f), 2.0f * 25.5f);
    EXPECT_FLOAT_EQ(MacroporeFactor(2.0f, 0.35f, 0.35f, 50.0f), 2.0f);
    EXPECT_FLOAT_EQ(MacroporeFactor(2.0f, 0.7f, 0.35f, 50.0f), 2.0f - 49.0f * 2.0f);  // no cut below D
}

TEST_F(ModuleSoilHydraulics, VelocitiesFluxesVolumesAndDiffusionFactor) {
    Column();
    SoilObject& me = Me();
    RefreshFaces();
    // Equal heads: gravity alone moves water down the vertical faces.
    me.Head.Fill(-1.0f);
    me.CondutivityFaceW.Fill(3.0f);
    ComputeFaceVelocities(me);
    EXPECT_EQ(me.VelocityW(1, 1, 2), -3.0f);
    EXPECT_EQ(me.VelocityW(1, 1, 1), NullReal);  // the bottom face is closed
    EXPECT_EQ(me.VelocityU(1, 1, 2), NullReal);
    // Heads in hydrostatic balance give no flow: the centres lie 1 m apart.
    me.Head(1, 1, 3) = -2.0f;
    ComputeFaceVelocities(me);
    EXPECT_EQ(me.VelocityW(1, 1, 3), 0.0f);

    // Explicit fluxes only for the directions solved explicitly (Z is implicit).
    me.WaterFluxZ.Fill(5.0);
    ComputeWaterFluxes(me, true, false);
    EXPECT_EQ(me.WaterFluxZ(1, 1, 2), 5.0);
    EXPECT_EQ(me.WaterFluxX(1, 1, 2), NullReal8);
    me.BottomVelocity(1, 1) = 0.5f;
    ComputeWaterFluxes(me, false, true);
    EXPECT_EQ(me.WaterFluxZ(1, 1, 2), -3.0 * 6.0);
    EXPECT_EQ(me.WaterFluxZ(1, 1, 1), NullReal8);
    EXPECT_EQ(me.WaterFluxSurface(1, 1), 3.0);

    // Volumes and the factor: water cells only, unbounded above saturation.
    me.Theta(1, 1, 1) = 0.45f;
    me.Theta(1, 1, 2) = 0.0f;
    me.Theta(1, 1, 3) = 0.9f;
    me.DiffusionFactor(0, 1, 1) = 7.0f;
    ComputeDiffusionFactor(me);
    EXPECT_EQ(me.DiffusionFactor(1, 1, 1), 1.0f);
    EXPECT_EQ(me.DiffusionFactor(1, 1, 2), 0.0f);
    EXPECT_EQ(me.DiffusionFactor(1, 1, 3), 4.0f);
    EXPECT_EQ(me.DiffusionFactor(0, 1, 1), 7.0f);
    ComputeWaterVolumes(me);
    EXPECT_DOUBLE_EQ(me.CellVolume(1, 1, 1), 6.0);
    EXPECT_DOUBLE_EQ(me.WaterVolume(1, 1, 3), 0.9f * 6.0);
    EXPECT_DOUBLE_EQ(me.WaterVolumeOld(1, 1, 3), 0.3f * 6.0);
    EXPECT_DOUBLE_EQ(me.DryVolume(1, 1, 3), (1.0 - 0.45f) * 6.0);
    EXPECT_EQ(me.CellVolume(0, 1, 1), NullReal8);
}

}  // namespace

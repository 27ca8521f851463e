// The benthic step on one water column: the macroalgae kinetics against their
// formulas, the changes of the water and of the benthic masses, the rates.
#include "BottomBenthicStepFixture.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

std::string Property(const std::string& body) { return BenthicProperty(body); }
std::string Rate(const std::string& body) { return BenthicRateBlock(body); }

// The temperature curve with the defaults: its ends give the four
// constants, and it passes through the documented values.
TEST_F(ModuleBottomBenthicStep, TemperatureFactor) {
    const MB::BenthicModelRecord& m = BuildModel("MACROALGAE : 1\nNITROGEN : 1\n", kAlgae).BenthicModel;
    const struct {
        float T, Value;
    } cases[] = {{5.0f, 0.3f}, {16.0f, 0.979f}, {17.5f, 0.985f}, {19.0f, 0.975f}, {27.0f, 0.01f}};
    for (const auto& c : cases) EXPECT_NEAR(MB::MacroAlgaeTemperatureFactor(m, c.T), c.Value, 0.001f) << c.T;
}

// Nitrogen, phosphorus and oxygen on: the macroalgae row against its
// formulas, the change of the water and of the mass, the rates scaled.
TEST_F(ModuleBottomBenthicStep, MacroAlgaeRowAndItsChanges) {
    MB::BottomObject& b =
        BuildModel("MACROALGAE : 1\nNITROGEN : 1\nPHOSPHOR : 1\nOXYGEN : 1\n",
                   kAlgae + Rate("FIRSTPROP : macroalgae\nSECONDPROP : ammonia\nNAME : uptake\n") +
                       Rate("FIRSTPROP : macroalgae\nSECONDPROP : grossprod\nNAME : gross\n"));
    const MB::BenthicModelRecord& m = b.BenthicModel;
    const auto [Dk, H] = Column();
    const int k = Kb;
    const float mass = 0.5f;
    ASSERT_EQ(Step(), 0);

    // Light at the canopy top in the bottom layer and the absorbing area.
    const float light = 100.0f * std::exp(-0.5f * (Dk - 0.2f));
    EXPECT_FLOAT_EQ(m.MacroAlgaeLight(2, 2), light);
    EXPECT_EQ(m.MacroAlgaeLayer(2, 2), k);
    const float absorption = 54.1f * mass * 1.0f / 0.2f;
    EXPECT_FLOAT_EQ(m.MacroAlgaeExtinction(2, 2), absorption);

    // The row, from the formulas.
    const float t = 60.0f / 86400.0f;
    const float fT = MB::MacroAlgaeTemperatureFactor(m, 17.5f);
    const float fN = 0.3f / (0.065f + 0.3f), fP = 0.01f / (0.001f + 0.01f);
    const float a = 0.2f * absorption, r = light / 121.0f;
    const float fL = (2.7182817f / a) * (std::exp(-r * std::exp(-a)) - std::exp(-r));
    const float G = 0.4f * fT * std::min(fN, fP) * fL;
    EXPECT_FLOAT_EQ(m.GrossProduction, G);
    EXPECT_FLOAT_EQ(m.LightLimitation, fL);
    const float Mo = 0.5f * (mass / G) / (0.3f + mass / G);
    const float Ex = 0.08f * G * (1.0f - fL);
    const float Rs = 0.018f * G + 0.41f * std::exp(0.069f * 17.5f);
    EXPECT_FLOAT_EQ(m.RateMatrix(1, 1), 1.0f + t * (G - Rs - Ex - Mo - 0.004f));
    const double V = CellVolume();
    const float A = CellArea();
    const float F = t * 1000.0f * A / static_cast<float>(V);
    const float KN = 0.065f, NH4 = 0.1f, NO3 = 0.2f;
    const float PN = NH4 * NO3 / ((KN + NH4) * (KN + NO3)) + KN * NH4 / ((NH4 + NO3) * (KN + NO3));
    const float Nr = 0.064f * (Ex + Rs + 0.004f);
    const float ammonia = F * (0.25f * Nr - PN * 0.064f * G);
    EXPECT_NEAR(m.RateMatrix(1, m.AmmoniaIndex), ammonia, std::abs(ammonia) * 1e-4f);
    EXPECT_NEAR(m.RateMatrix(1, m.NitrateIndex), -F * (1.0f - PN) * 0.064f * G, std::abs(F * 0.064f * G) * 1e-4f);
    const float Pr = 0.005f * (Ex + Rs + 0.004f);
    EXPECT_NEAR(m.RateMatrix(1, m.POPIndex), F * (Mo * 0.005f + 0.75f * 0.75f * Pr), F * 1e-6f);
    const float oxygen = F * (G * 2.6666667f - Rs * 2.6666667f + (1.0f - PN) * G * 3.4285714f * 0.064f +
                              G * 2.0645161f * 0.005f);
    EXPECT_NEAR(m.RateMatrix(1, m.OxygenIndex), oxygen, std::abs(oxygen) * 1e-4f);

    // The water: the change stored and applied at once (interval = DT).
    EXPECT_FLOAT_EQ(b.AmmoniaProp->Field(2, 2, k), (0.1f + mass * m.RateMatrix(1, m.AmmoniaIndex)) - 0.1f);
    EXPECT_FLOAT_EQ(Ammonia(2, 2, k), 0.1f + b.AmmoniaProp->Field(2, 2, k));
    EXPECT_EQ(Ammonia(2, 2, k == 1 ? 2 : 1), 0.1f);
    // The mass, and its next compute time.
    const MB::BottomProperty& algae = *b.FirstProperty;
    EXPECT_FLOAT_EQ(algae.Mass.Field(2, 2), mass + (mass * m.RateMatrix(1, 1) - mass));
    EXPECT_EQ(algae.LastCompute, GeometryTime() + 60.0f);
    // The rates: the matrix entry and the gross production, by mass and volume per DT.
    const MB::BenthicRate& uptake = *b.FirstBenthicRate;
    EXPECT_FLOAT_EQ(uptake.Field(2, 2),
                    m.RateMatrix(1, m.AmmoniaIndex) * algae.Mass.Field(2, 2) * static_cast<float>(V) / 60.0f);
    EXPECT_FLOAT_EQ(b.LastBenthicRate->Field(2, 2), G * algae.Mass.Field(2, 2) * static_cast<float>(V) / 60.0f);
    // Land columns record 0.
    EXPECT_EQ(uptake.Field(1, 1), 0.0f);
    // A call that computes nothing neither scales the rates again nor adds
    // anything to the water before its time.
    const float recorded = uptake.Field(2, 2);
    const float water = Ammonia(2, 2, k);
    ASSERT_EQ(Step(GeometryTime() + 60.0f), 0);
    EXPECT_EQ(uptake.Field(2, 2), recorded);
    EXPECT_EQ(Ammonia(2, 2, k), water + b.AmmoniaProp->Field(2, 2, k));
}

// Without mass the light factor is its limit e r exp(-r).
TEST_F(ModuleBottomBenthicStep, LightFactorWithoutMass) {
    MB::BottomObject& b = BuildModel(
        "MACROALGAE : 1\nNITROGEN : 1\n",
        Property("NAME : macroalgae\nSINKS_SOURCES : BENTHIC\nMA_DEFAULTVALUE : 0\nMASS_MIN : 0\n"));
    ASSERT_EQ(Step(), 0);
    const float r = b.BenthicModel.MacroAlgaeLight(2, 2) / 121.0f;
    EXPECT_EQ(b.BenthicModel.MacroAlgaeExtinction(2, 2), 0.0f);
    EXPECT_FLOAT_EQ(b.BenthicModel.LightLimitation, 2.7182817f * r * std::exp(-r));
}

// A canopy as high as the water column ends in the surface layer also where
// the column is a rounding higher than the layers; only there: a canopy a
// rounding above the bottom layer's top reaches into the next layer, and
// one clearly above the surface stops.
TEST_F(ModuleBottomBenthicStep, CanopyAtTheSurface) {
    const struct {
        const char* Name;
        float Height;  // MAHEIGHT
        float Column;  // the water column, relative to the geometry's
        bool Surface;  // in the surface layer, else a stop
    } cases[] = {
        {"as high as the column", 10.0f, 1.0f, true},
        {"column a rounding higher", 10.0f, 1.0f + 4e-6f, true},
        {"column clearly higher", 10.0f, 1.0f + 2e-5f, false},
        {"a rounding above the bottom layer", 1.00001f, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Kill(Bottom);
        MB::BottomObject& b =
            BuildModel("MACROALGAE : 1\nNITROGEN : 1\nMAHEIGHT : " + std::to_string(c.Height) + "\n", kAlgae);
        const auto [Dk, H] = Column();
        ASSERT_EQ(Dk, 1.0f);
        ASSERT_EQ(H, 2.5f);
        float& column = Map->ObjGeometry->WaterColumnCell(2, 2);
        column = H * c.Column;
        if (c.Surface) {
            EXPECT_EQ(Step(), 0);
            EXPECT_EQ(b.BenthicModel.MacroAlgaeLayer(2, 2), b.WorkSize.KUB);
            EXPECT_NE(Kb, b.WorkSize.KUB);
        } else {
            EXPECT_STOP(Step(), "CalcMacroAlgaeLight - ModuleBottom - ERR06.");
        }
        column = H;
    }
}

// A larger shear stress than the critical one detaches the algae: the mass
// turns into particulate matter within the step; an equal one still grows.
TEST_F(ModuleBottomBenthicStep, Detachment) {
    MB::BottomObject& b = BuildModel("MACROALGAE : 1\nNITROGEN : 1\nPHOSPHOR : 1\n", kAlgae);
    const MB::BenthicModelRecord& m = b.BenthicModel;
    Column();
    const float V = static_cast<float>(CellVolume());
    const float A = CellArea();
    b.ShearStress(2, 2) = 0.2601f;
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(m.RateMatrix(1, 1), 1.0101011e-16f);
    EXPECT_FLOAT_EQ(m.RateMatrix(1, m.PONIndex), 1000.0f * 0.064f * A / V);
    EXPECT_FLOAT_EQ(m.RateMatrix(1, m.POPIndex), 1000.0f * 0.005f * A / V);
    EXPECT_EQ(m.RateMatrix(1, m.AmmoniaIndex), 0.0f);
    EXPECT_EQ(m.GrossProduction, NullReal);
    EXPECT_EQ(b.FirstProperty->Mass.Field(2, 2), 0.01f);  // down to its minimum
    b.ShearStress(2, 2) = 0.26f;
    ASSERT_EQ(Step(), 0);
    EXPECT_NE(m.GrossProduction, NullReal);
}

// A negative light factor is written and taken as 0; the step goes on.
TEST_F(ModuleBottomBenthicStep, NegativeLightFactor) {
    MB::BottomObject& b = BuildModel("MACROALGAE : 1\nNITROGEN : 1\n", kAlgae);
    Radiation.Fill(-50.0f);
    Output().Clear();
    ASSERT_EQ(Step(), 0);
    const std::vector<std::string> lines = Output().OutLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].starts_with(" MacroAlgae Light Limitation Factor negative"));
    EXPECT_EQ(lines[1], " Set to zero");
    EXPECT_EQ(lines[2], " CalcMacroAlgae - ModuleBottom - ERR24.");
    // Counted with the run's warnings.
    EXPECT_TRUE(lines[4].starts_with(" WARNING; INTERNAL; The light limitation factor of the macroalgae came out "
                                     "negative, "))
        << lines[4];
    EXPECT_EQ(ModuleEnterData::WarningCount(), 1);
    EXPECT_EQ(b.BenthicModel.LightLimitation, 0.0f);
    EXPECT_EQ(b.BenthicModel.GrossProduction, 1.0101011e-16f);
}

// Before the compute time nothing is computed and a change never computed
// is not added to the water that is due; microphytobenthos keeps its mass; a busy instance
// answers its state.
TEST_F(ModuleBottomBenthicStep, IdleCallsAndMicrophytobenthos) {
    MB::BottomObject& b = BuildModel(
        "MACROALGAE : 1\nMICROPHYTOBENTHOS : 1\nNITROGEN : 1\n",
        kAlgae + Property("NAME : microphytobenthos\nSINKS_SOURCES : BENTHIC\nMA_DEFAULTVALUE : 0.7\n"));
    Column();
    ASSERT_EQ(Step(GeometryTime() + 60.0f), 0);
    EXPECT_EQ(Ammonia(2, 2, Kb), 0.1f);
    EXPECT_EQ(b.BenthicModel.RateMatrix(1, 1), NullReal);
    EXPECT_EQ(b.FirstProperty->Mass.Field(2, 2), 0.5f);
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(b.BenthicModel.RateMatrix(2, 2), 1.0f);
    EXPECT_EQ(b.BenthicModel.RateMatrix(2, b.BenthicModel.AmmoniaIndex), 0.0f);
    EXPECT_FLOAT_EQ(b.LastProperty->Mass.Field(2, 2), 0.7f);
    MB::Read_Lock(Bottom);
    EXPECT_EQ(Step(), 7);
    MB::Read_Unlock(Bottom);
}

TEST_F(ModuleBottomBenthicStep, RateStops) {
    const std::string salinity = Property("NAME : salinity\nSINKS_SOURCES : BENTHIC\nMA_DEFAULTVALUE : 1\n");
    const struct {
        std::string Data;
        std::string Text;
    } cases[] = {
        {kAlgae + Rate("FIRSTPROP : macroalgae\nSECONDPROP : salinity\n"),
         "Property not found - BenthicIndexNumber - Bottom - ERR01"},
        {kAlgae + salinity + Rate("FIRSTPROP : salinity\nSECONDPROP : grossprod\n"),
         "Error - BenthicRateFlux - Bottom - ERR01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        BuildModel("MACROALGAE : 1\nNITROGEN : 1\n", c.Data);
        EXPECT_STOP(Step(), c.Text);
        Kill(Bottom);
    }
}

}  // namespace

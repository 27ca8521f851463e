// Evaporation by pseudo-components: the components from the API gravity or a
// distillation curve, their evaporation rates, and the share other
// processes take from each.
#include "OilFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

// These tests step a slick that evaporates by pseudo-components and recompute its figures from
// formulas written out here. A slick is constructed, given one active step for its volume and
// area, and then given an internal step, after which the components are examined. The boiling
// points are not read directly; a component is recognised by the molar volume, molecular weight
// and vapour pressure that follow from its boiling point. The active step has to come first, since
// the density it leaves is used to check the evaporated mass.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

const std::string kComponents = "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\n";

// The boiling point is in kelvin here and in the two functions below. At 373.15 the result is
// about 1.308e-4.
float MolarVolume(float tb) { return 7e-5f - 2.102e-7f * tb + 1e-9f * tb * tb; }
float MolecularWeight(float tb) { return 0.04132f - 1.985e-4f * tb + 9.494e-7f * tb * tb; }
// Boiling point in kelvin, but water in degrees Celsius. When the two are the same temperature the
// last bracket is zero and the result is the air pressure itself; a higher boiling point makes the
// bracket negative and the pressure lower.
float VaporPressure(float tb, float water, float atmospheres) {
    const float c2 = 0.19f * tb - 18.0f;
    const float ds = 8.75f + 1.987f * std::log10(tb);
    return atmospheres * 101325.0f *
           std::exp(ds * (tb - c2) * (tb - c2) / (8.064968f * tb) * (1.0f / (tb - c2) - 1.0f / (water + 273.15f - c2)));
}

class ModuleOilPseudoComponents : public OilTest {
protected:
    OL::OilHandle Slick(const std::string& body) {
        OL::OilHandle h = Start(kOilBase + kComponents + body);
        // Volume 10 over area 1000 gives a thickness of 0.01. The tests pass the same pair to the
        // internal step.
        Activate(h, 10.0f, 1000.0f);
        return h;
    }
    // The components' boiling points, as their molar volumes tell them.
    static void ExpectBoilingPoints(OL::OilHandle h, const std::vector<float>& tb, float water, float atmospheres) {
        // A wrong count leaves this helper before any component is indexed, but the calling test
        // goes on.
        ASSERT_EQ(h->NbrPC, static_cast<int>(tb.size()));
        for (int i = 1; i <= h->NbrPC; ++i) {
            SCOPED_TRACE(i);
            // Components count from 1 and the vector from 0.
            const float t = tb[static_cast<std::size_t>(i - 1)];
            EXPECT_FLOAT_EQ(h->PCMolarVolume(i), MolarVolume(t));
            EXPECT_FLOAT_EQ(h->PCMolecularWeight(i), MolecularWeight(t));
            // Compared as a ratio, so that one tolerance suits the high pressures of light
            // components and the low ones of heavy components.
            EXPECT_NEAR(h->PCVaporPressure(i) / VaporPressure(t, water, atmospheres), 1.0f, 1e-5f);
        }
    }
};

TEST_F(ModuleOilPseudoComponents, FiveComponentsFromTheAPIWithoutACurve) {
    // A single cut gives no slope, so its point at 50 percent is set aside and the result is the
    // same as with no cuts.
    for (const char* cuts : {"NBRDISTCUTS : 0\n", "NBRDISTCUTS : 1\nCPDISTEXP : 50\nTDISTEXP : 300\n"}) {
        SCOPED_TRACE(cuts);
        OL::OilHandle h = Slick(cuts);
        Environment e;
        // Both values differ from the 15 and 1 that the curve test below expects, which shows that
        // the environment reaches the vapour pressure.
        e.Temperature = 18.0f;
        e.Pressure = 0.9f;
        Internal(h, 10.0f, 1000.0f, e);
        const float t0 = 457.16f - 3.3447f * 30.0f, tg = 1356.7f - 247.36f * std::log(30.0f);
        EXPECT_NEAR(t0, 356.819f, 1e-3f);
        EXPECT_NEAR(tg, 515.380f, 1e-3f);
        std::vector<float> tb;
        // Five equal steps of 515.380 / 5 = 103.076 above 356.819 run from 459.895 to 872.199.
        for (int i = 1; i <= 5; ++i) tb.push_back(t0 + tg * static_cast<float>(i) / 5.0f);
        EXPECT_NEAR(tb[0], 459.9f, 0.05f);
        EXPECT_NEAR(tb[4], 872.2f, 0.05f);
        ExpectBoilingPoints(h, tb, 18.0f, 0.9f);
        for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(h->PCVolInic(i), 2.0f);
    }
}

TEST_F(ModuleOilPseudoComponents, ADistillationCurveExtendedToBothEnds) {
    OL::OilHandle h = Slick("NBRDISTCUTS : 3\nCPDISTEXP : 10 40 70\nTDISTEXP : 100 200 300\n");
    Internal(h, 10.0f, 1000.0f);
    // The chord from the first to the last cut reaches 673.15 K at a fraction of 1.
    ExpectBoilingPoints(h, {373.15f, 473.15f, 573.15f, 673.15f}, 15.0f, 1.0f);
    // Each component takes the share between neighbouring cuts: 10, 30, 30 and the remaining 30
    // percent of a volume of 10.
    const float volumes[] = {1.0f, 3.0f, 3.0f, 3.0f};
    float sum = 0.0f;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FLOAT_EQ(h->PCVolInic(i), volumes[i - 1]) << i;
        sum += h->PCVolInic(i);
    }
    EXPECT_FLOAT_EQ(sum, 10.0f);
    // The curve now holds kelvin and fractions.
    EXPECT_FLOAT_EQ(h->TDistExp[0], 373.15f);
    EXPECT_FLOAT_EQ(h->CPDistExp[2], 0.7f);
}

TEST_F(ModuleOilPseudoComponents, RatesOfOneStepAndTheShareOfOtherProcesses) {
    OL::OilHandle h = Slick("NBRDISTCUTS : 0\nOIL_DISSOLUTION : 1\n");
    // Kept from before the internal step, because the evaporated mass is expected to use this
    // density.
    const float rho = h->Density;
    Environment e;
    e.Wind = 7.0f;
    const float thickness = 10.0f / 1000.0f;
    Internal(h, 10.0f, 1000.0f, e);

    const int n = h->NbrPC;
    float moles = 0.0f, volume = 0.0f;
    for (int i = 1; i <= n; ++i) {
        moles += h->PCVolInic(i) / h->PCMolarVolume(i);
        volume += h->PCVolInic(i);
    }
    float weight = 0.0f;
    // The mean is weighted by moles, not by volume: each volume is first divided by its molar
    // volume.
    for (int i = 1; i <= n; ++i) weight += h->PCVolInic(i) / h->PCMolarVolume(i) / moles * h->PCMolecularWeight(i);
    EXPECT_FLOAT_EQ(h->MeanMolecularWeight, weight);
    // The square root of 4 * 1000 / pi, about 35.7, is the diameter of a circle with the slick's
    // area.
    const float K = 0.0048f * std::pow(7.0f, 0.7777778f) * std::pow(std::sqrt(4.0f * 1000.0f / 3.1415927f), -0.1111111f) *
                    1.3676f * std::pow(std::sqrt(0.018f / weight), 0.6666667f);
    float total = 0.0f;
    for (int i = 1; i <= n; ++i) {
        // 10 divided by the thickness of 0.01 gives back the area of 1000, and 288.15 is 15
        // degrees Celsius in kelvin.
        const float rate = K * 10.0f * h->PCVaporPressure(i) * h->PCMolarVolume(i) * (h->PCVolInic(i) / volume) /
                           (8.3144f * 288.15f * thickness);
        EXPECT_NEAR(h->PCVEvaporatedRate(i) / rate, 1.0f, 1e-5f) << i;
        total += rate;
        // Dissolution takes its volume equally from every component.
        EXPECT_NEAR(h->PCVolume(i),
                    std::max(0.0f, h->PCVolInic(i) - rate * 60.0f - h->VDissolvedRate / static_cast<float>(n) * 60.0f),
                    1e-6f)
            << i;
    }
    EXPECT_NEAR(h->VEvaporatedRate / total, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(h->MEvaporatedRate, h->VEvaporatedRate * rho);
    EXPECT_FLOAT_EQ(h->VEvaporated, h->VEvaporatedRate * 60.0f);
}

TEST_F(ModuleOilPseudoComponents, NothingEvaporatesOnceEveryComponentIsEmpty) {
    OL::OilHandle h = Slick("NBRDISTCUTS : 0\n");
    Internal(h, 10.0f, 1000.0f);
    for (int i = 1; i <= h->NbrPC; ++i) h->PCVolume(i) = 0.0f;
    const float evaporated = h->MEvaporated;
    // The clock moves on by one step so that the second internal call is due and works out new
    // rates.
    Advance(60.0f);
    Internal(h, 10.0f, 1000.0f);
    // With no moles left the mean would be zero divided by zero, so an exact 0 shows that this
    // case is caught.
    EXPECT_EQ(h->MeanMolecularWeight, 0.0f);
    EXPECT_EQ(h->VEvaporatedRate, 0.0f);
    EXPECT_EQ(h->MEvaporatedRate, 0.0f);
    EXPECT_EQ(h->MEvaporated, evaporated);
    for (int i = 1; i <= h->NbrPC; ++i) EXPECT_EQ(h->PCVEvaporatedRate(i), 0.0f);
}

}  // namespace

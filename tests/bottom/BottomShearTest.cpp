// The wave tension and its part of the shear stress, the wave celerity, and
// the shear-velocity statistic read back from its result file.
#include "BottomStepFixture.h"

#include "hdf/HDFOutputTestReader.h"

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class ModuleBottomWaves : public BottomStepTest {};

// ---------------------------------------------------------------------------
// The wave tension of one cell, written out from linear wave theory in
// 4-byte reals: the celerity by the secant method, the ripple roughness
// rules and the friction factor.
struct WaveParts {
    float Tension;
    float Psi;
    bool Shallow;  // Ub = Ab = 0.001
    bool RoughnessCut;
    bool FrictionCut;
};

float Celerity(float h, float B, float w) {
    auto F = [&](float x) { return x - B * std::tanh(w * h / x); };
    float xc = std::sqrt(9.81f * h), xp = xc + 0.01f, fp = F(xp);
    for (int n = 0; n < 100; ++n) {
        const float fc = F(xc);
        if (std::fabs(fc) < 5e-5f) break;
        const float xn = xc - fc * (xc - xp) / (fc - fp);
        xp = xc;
        fp = fc;
        xc = xn;
    }
    return xc;
}

WaveParts Expected(float H, float T, float h) {
    WaveParts r{0.0f, 0.0f, false, false, false};
    if (T == 0.0f) return r;
    const float w = 6.2831855f / T;
    float Ub = 0.001f, Ab = 0.001f;
    if (h < 0.1f || H < 0.1f) {
        r.Shallow = true;
    } else {
        const float L = Celerity(h, 9.81f * T / 6.2831855f, w) * T;
        Ub = w * 0.5f * H / std::sinh(6.2831855f / L * h);
        Ab = Ub / w;
    }
    float ks = 0.009f;
    if (H >= 0.1f) {
        r.Psi = Ub * Ub / 0.024405368f;
        if (r.Psi <= 10.0f)
            ks = 0.009f + 16.0f * (0.2f * Ab) * 0.18f;
        else if (r.Psi <= 250.0f)
            ks = 0.009f + 16.0f * (2.8e-13f * Ab * std::pow(250.0f - r.Psi, 5.0f)) *
                              (2e-7f * std::pow(250.0f - r.Psi, 2.5f));
        else
            ks = (0.04f * r.Psi - 9.0f) * 3.0f * 0.003f;
        r.RoughnessCut = ks > 0.01f;
        if (r.RoughnessCut) ks = 0.01f;
    }
    float fw = 0.0f;
    if (H > 0.05f) {
        fw = std::exp(5.213f * std::pow(Ab / ks, -0.194f) - 5.977f);
        r.FrictionCut = fw > 0.3f;
        if (r.FrictionCut) fw = 0.3f;
    }
    r.Tension = fw * 250.0f * Ub * Ub;
    return r;
}

struct WaveCase {
    const char* Name;
    float H, T;
    int Rule;  // roughness rule expected: 0 none, 1 to 3
};

TEST_F(ModuleBottomWaves, WaveTensionOfEachRoughnessRuleAndCap) {
    MB::BottomObject& b = Build({.WaveTension = true});
    const WaveCase cases[] = {
        {"no wave", 0.0f, 0.0f, 0},
        {"a height without a period", 0.5f, 0.0f, 0},
        {"height of 0.05 or less", 0.05f, 8.0f, 0},
        {"low wave: shallow values", 0.08f, 8.0f, 0},
        {"short deep wave: first rule", 0.2f, 1.0f, 1},
        {"first rule, roughness cut", 0.3f, 10.0f, 1},
        {"second rule", 1.0f, 10.0f, 2},
        {"third rule", 4.0f, 10.0f, 3},
    };
    int n = 0;
    for (const WaveCase& c : cases) {
        const int i = 1 + n % 4, j = 1 + n / 4;
        b.WaveHeight.Field(i, j) = c.H;
        b.WavePeriod.Field(i, j) = c.T;
        ++n;
    }
    MB::ComputeWaveTension(b);
    bool shallow = false, roughnessCut = false, frictionCut = false;
    n = 0;
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int i = 1 + n % 4, j = 1 + n / 4;
        ++n;
        const WaveParts e = Expected(c.H, c.T, Map->ObjGeometry->WaterColumnCell(i, j));
        EXPECT_FLOAT_EQ(b.WaveShearStress(i, j), e.Tension);
        const int rule = c.H < 0.1f || c.T == 0.0f ? 0 : e.Psi <= 10.0f ? 1 : e.Psi <= 250.0f ? 2 : 3;
        EXPECT_EQ(rule, c.Rule);
        shallow |= e.Shallow && e.Tension > 0.0f;
        roughnessCut |= e.RoughnessCut;
        frictionCut |= e.FrictionCut;
    }
    EXPECT_EQ(b.WaveShearStress(1, 1), 0.0f);
    EXPECT_EQ(b.WaveShearStress(2, 1), 0.0f);
    EXPECT_EQ(b.WaveShearStress(3, 1), 0.0f);
    EXPECT_TRUE(shallow && roughnessCut && frictionCut);
    EXPECT_EQ(b.LastWaveTensionTime, b.ActualTime);
}

TEST(ModuleBottomWaveCelerity, SolvesTheDispersionRelation) {
    for (float h : {0.5f, 2.5f, 40.0f}) {
        const float T = 8.0f, w = 6.2831855f / T, B = 9.81f * T / 6.2831855f;
        float c = 0.0f;
        MB::ComputeWaveCelerity(c, std::sqrt(9.81f * h), h, B, w);
        EXPECT_NEAR(c, B * std::tanh(w * h / c), 5e-5f) << h;
        EXPECT_LT(c, B);
    }
}

TEST_F(ModuleBottomWaves, TheHydrodynamicUpdateAddsTheWavePartOnlyToRecomputedColumns) {
    MB::BottomObject& b = Build({.WaveTension = true});
    const int k = KBottom(2, 2);
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 4; ++i) {
            b.WaveHeight.Field(i, j) = 1.0f;
            b.WavePeriod.Field(i, j) = 10.0f;
            U(i, j, k) = U(i, j + 1, k) = 0.5f;
        }
    Close(3, 3);
    b.ShearStress(3, 3) = 7.0f;
    // The first update of the run, before any water property reached the bottom.
    ASSERT_EQ(Shear(), 0);
    const float wave = b.WaveShearStress(2, 2);
    ASSERT_GT(wave, 0.0f);
    EXPECT_FLOAT_EQ(b.ShearStress(2, 2), 0.25f * 0.0025f * 1025.0f + wave);
    EXPECT_EQ(b.ShearStress(3, 3), 7.0f);
    Advance();
    ASSERT_EQ(Shear(), 0);
    EXPECT_FLOAT_EQ(b.ShearStress(2, 2), 0.25f * 0.0025f * 1025.0f + wave);
    EXPECT_EQ(b.ShearStress(3, 3), 7.0f);
    // With the wave field gone the sum refuses.
    b.WaveShearStress.Deallocate();
    EXPECT_STOP(MB::SumWaveTension(b, Map->OpenPoints3D), "SumWaveTension - ModuleBottom - ERR01");
}

// ---------------------------------------------------------------------------
// The shear-velocity statistic.

TEST_F(ModuleBottomWaves, ShearVelocityStatisticReceivesTheShearVelocityWithoutWaves) {
    MB::BottomObject& b = Build({.WaveTension = true});
    StartShearStatistic("METHOD_STATISTIC : 3\nGLOBAL_STATISTIC : 1\n");
    for (int j = 0; j <= 6; ++j)
        for (int i = 0; i <= 5; ++i) {
            for (int k = 1; k <= 3; ++k) U(i, j, k) = 0.4f;
            b.WaveHeight.Field(i, j) = 1.0f;
            b.WavePeriod.Field(i, j) = 10.0f;
        }
    for (int step = 0; step < 3; ++step) {
        if (step > 0) Advance(600.0f);
        ASSERT_EQ(Shear(), 0);
    }
    const float ustar = std::sqrt(0.16f * 0.0025f);
    ASSERT_FLOAT_EQ(b.ShearVelocity(2, 2), ustar);
    ModuleStatistic::KillStatistic(b.ObjShearStatistic);
    Statistics.clear();
    ModuleHDFOutput::HDFCloseFile(b.ObjHDF);
    hdf4::File file("bottom.hdf");
    for (const char* group : {"Minimum", "Maximum", "Average"}) {
        SCOPED_TRACE(group);
        const auto g = file.FindGroup(group);
        ASSERT_TRUE(g.has_value());
        const auto sets = file.DataSetsOf(*g);
        ASSERT_EQ(sets.size(), 1u);
        ASSERT_EQ(sets[0].Values.size(), 20u);  // the 4 x 5 columns
        for (float v : sets[0].Values) EXPECT_FLOAT_EQ(v, ustar);
    }
}

TEST_F(ModuleBottomWaves, AStatisticOfAnotherMethodStops) {
    Build();
    StartShearStatistic("METHOD_STATISTIC : 1\n");
    EXPECT_FATAL_REPORT(Shear(), "OutPut_Statistics - Bottom - ERR03");
}

}  // namespace

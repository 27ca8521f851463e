// Erosion: the erosion law, the erosion parameter, the erosion flux with the
// shallow-water limit, resuspension with and without a mass limit, and the
// whole bottom step of a particulate property keeping the mass.
#include "BottomStepFixture.h"

#include <limits>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

struct RateCase {
    const char* Name;
    float Shear;
    const float* Mass;
    float Expected;
};

TEST(ModuleBottomErosionRate, CriticalShearLawAndMinimumMass) {
    const float little = 1.0e-6f, more = 2.0e-6f, min = 1.0e-6f;
    const RateCase cases[] = {
        {"below the critical stress", 0.1f, nullptr, 0.0f},
        {"at the critical stress", 0.2f, nullptr, 0.0f},
        {"twice the critical stress", 0.4f, nullptr, 5e-5f},
        {"mass at the minimum", 0.4f, &little, 0.0f},
        {"mass above the minimum", 0.6f, &more, 1e-4f},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const float r = c.Mass ? MB::ErosionRate(0.2f, c.Shear, 5e-5f, c.Mass, &min) : MB::ErosionRate(0.2f, c.Shear, 5e-5f);
        EXPECT_FLOAT_EQ(r, c.Expected);
    }
}

class ModuleBottomErosion : public BottomStepTest {
protected:
    // A fluff layer with cohesive sediment (mass 2) and a second particulate
    // property (mass 1), critical stress 0.2 and erosion constant 5e-5.
    MB::BottomObject& Basin() {
        MB::BottomObject& b = Build({.FlufLayer = true});
        b.CriticalShearErosion.Field.Fill(0.2f);
        b.ErosionRate.Field.Fill(5e-5f);
        Cohesive = &AddProperty(b, "cohesive sediment");
        Cohesive->Particulate = true;
        Cohesive->Mass.Field.Fill(2.0f);
        Cohesive->MassBeforeErosion.Fill(2.0f);
        Organic = &AddProperty(b, "particulate organic nitrogen");
        Organic->Particulate = true;
        Organic->Mass.Field.Fill(1.0f);
        return b;
    }
    // The bottom-layer velocity that gives the shear stress tau.
    void ShearOf(float tau) {
        const float u = std::sqrt(tau / (0.0025f * 1025.0f));
        for (int j = 0; j <= 6; ++j)
            for (int i = 0; i <= 5; ++i)
                for (int k = 1; k <= 3; ++k) U(i, j, k) = u;
    }
    // Water and bottom mass of a property: C V coef + Mass A over the open columns.
    double Total(const MB::BottomProperty& p, float coef) const {
        double sum = 0.0;
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 4; ++i)
                sum += static_cast<double>(C(i, j, KBottom(i, j))) * Volume(i, j) * coef +
                       static_cast<double>(p.Mass.Field(i, j)) * Area(i, j);
        return sum;
    }
    MB::BottomProperty* Cohesive = nullptr;
    MB::BottomProperty* Organic = nullptr;
};

TEST_F(ModuleBottomErosion, ErosionParameterIsTheCohesiveShareOfTheConstant) {
    MB::BottomObject& b = Basin();
    Cohesive->MassBeforeErosion(2, 2) = 4.0f;
    Cohesive->MassBeforeErosion(3, 3) = 0.0f;
    MB::ComputeErosionParameter(b, *Organic);
    EXPECT_FLOAT_EQ(Organic->ErosionParameter(2, 2), 1.0f / 4.0f * 5e-5f);
    EXPECT_FLOAT_EQ(Organic->ErosionParameter(1, 1), 1.0f / 2.0f * 5e-5f);
    EXPECT_EQ(Organic->ErosionParameter(3, 3), 0.0f);
    MB::ComputeErosionParameter(b, *Cohesive);
    EXPECT_FLOAT_EQ(Cohesive->ErosionParameter(1, 1), 5e-5f);
    // A dissolved property gets none.
    MB::BottomProperty& ammonia = AddProperty(b, "ammonia");
    MB::ComputeErosionParameter(b, ammonia);
    EXPECT_EQ(ammonia.ErosionParameter(1, 1), NullReal);
}

TEST_F(ModuleBottomErosion, ErosionParameterNeedsCohesiveSedimentAndMasses) {
    {
        MB::BottomObject& b = Build();
        MB::BottomProperty& p = AddProperty(b, "particulate organic nitrogen");
        p.Particulate = true;
        EXPECT_STOP(MB::ComputeErosionParameter(b, p),
                    "CohesiveSediment must be defined - ComputeErosionParameter - ModuleBottom ERR02");
        ReleaseLeftovers(Bottom);
    }
    MB::BottomObject& b = Basin();
    MB::BottomProperty& free = AddProperty(b, "particulate arsenic", false);
    free.Particulate = true;
    Output().Clear();
    EXPECT_STOP(MB::ComputeErosionParameter(b, free), "MASS_LIMITATION needed - ComputeErosionParameter - ModuleBottom ERR04");
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " particulate arsenic"}));
    Cohesive->MassLimitation = false;
    Cohesive->Mass.Field.Deallocate();
    Output().Clear();
    EXPECT_STOP(MB::ComputeErosionParameter(b, *Organic),
                "MASS_LIMITATION needed - ComputeErosionParameter - ModuleBottom ERR04");
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " cohesive sediment"}));
}

TEST_F(ModuleBottomErosion, ShallowColumnsErodeWithTheReferenceStressAtMost) {
    MB::BottomObject& b = Basin();
    b.ShearStress.Fill(0.6f);
    Organic->ErosionParameter.Fill(5e-5f);
    b.ShearStressLimitation = true;
    b.ReferenceShearStress = 0.4f;
    Close(4, 5);
    const float h = Map->ObjGeometry->WaterColumnCell(1, 1);
    b.ReferenceDepth = h;  // exactly the reference depth: the full stress
    MB::Modify_BottomFluxes(b, *Organic);
    EXPECT_FLOAT_EQ(Organic->ErosionFlux(1, 1), 5e-5f * (0.6f / 0.2f - 1.0f));
    b.ReferenceDepth = std::nextafter(h, 100.0f);
    MB::Modify_BottomFluxes(b, *Organic);
    EXPECT_FLOAT_EQ(Organic->ErosionFlux(1, 1), 5e-5f);
    EXPECT_EQ(Organic->ErosionFlux(4, 5), NullReal);
    // Without the limit, and for a dissolved property nothing.
    MB::BottomProperty& ammonia = AddProperty(b, "ammonia");
    MB::Modify_BottomFluxes(b, ammonia);
    EXPECT_EQ(ammonia.ErosionFlux(1, 1), NullReal);
}

TEST_F(ModuleBottomErosion, ResuspensionKeepsTheMassAndLimitsTheErosion) {
    Basin();
    ShearOf(0.6f);
    Cohesive->Mass.Field(2, 2) = 1.0e-6f;               // at the minimum: nothing
    Cohesive->Mass.Field(3, 3) = 1.0e-6f + 1.0e-5f;     // less than the step erodes
    Cohesive->MassBeforeErosion = Cohesive->Mass.Field;  // as the last step left it
    const float coef = 1.0e-3f;
    const double before = Total(*Cohesive, coef);
    const Array2D<float> mass = Cohesive->Mass.Field;
    Advance();
    ASSERT_EQ(Effect("cohesive sediment", coef, 600.0f), 0);
    EXPECT_NEAR(Total(*Cohesive, coef) / before, 1.0, 1e-6);
    // The mass before erosion is kept for the cohesive sediment.
    EXPECT_TRUE(Same(Cohesive->MassBeforeErosion, mass));
    EXPECT_EQ(Cohesive->Mass.Field(2, 2), 1.0e-6f);
    EXPECT_EQ(Cohesive->ErosionFlux(2, 2), 0.0f);
    EXPECT_FLOAT_EQ(Cohesive->Mass.Field(3, 3), 1.0e-6f);
    EXPECT_FLOAT_EQ(Cohesive->ErosionFlux(3, 3), 1.0e-5f * Area(3, 3) / 600.0f / Area(3, 3));
    // A full column erodes M (tau / tauc - 1) over the step.
    EXPECT_FLOAT_EQ(Cohesive->ErosionFlux(1, 1), 1e-4f);
    EXPECT_FLOAT_EQ(Cohesive->Mass.Field(1, 1), 2.0f - 600.0f * 1e-4f);
    EXPECT_FLOAT_EQ(C(1, 1, KBottom(1, 1)),
                    static_cast<float>(2.0 + 600.0 * 1e-4 * Area(1, 1) / coef / Volume(1, 1)));
}

TEST_F(ModuleBottomErosion, WithoutAMassLimitTheWaterGainsTheFluxAndTheBottomKeepsItsMass) {
    MB::BottomObject& b = Basin();
    MB::BottomProperty& free = AddProperty(b, "ammonia", false);
    free.ErosionFlux.Fill(1e-4f);
    free.ErosionFlux(1, 2) = NullReal;  // never computed: moves nothing
    b.PropertyDT = 600.0f;
    b.PropertyISCoef = 1.0e-3f;
    b.ConcentrationView = C;
    b.ActualTime = Map->ObjTime->CurrentTime;
    MB::BottomMassRessuspension(b, free);
    EXPECT_FLOAT_EQ(C(1, 1, KBottom(1, 1)),
                    static_cast<float>(2.0 + 600.0 * 1e-4 * Area(1, 1) / 1.0e-3 / Volume(1, 1)));
    EXPECT_EQ(C(1, 2, KBottom(1, 2)), 2.0f);
}

}  // namespace

// The entries of the bottom step: their gates and locks, what they hand the
// instance, the shear stress and shear velocity of the bottom layer, and
// deposition.
#include "BottomStepFixture.h"

#include "support/AllocationCount.h"

#include <functional>
#include <limits>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class ModuleBottomStep : public BottomStepTest {};

// ---------------------------------------------------------------------------
// Gates.

struct EntryCase {
    const char* Name;
    std::function<void(MB::BottomHandle, int*)> Call;
};

TEST_F(ModuleBottomStep, EntriesAnswerTheStatusOfAnInstanceThatIsNotIdle) {
    Build({.FlufLayer = true});
    AddProperty(*Bottom, "cohesive sediment", true, "NO", 10.0f);
    AddProperty(*Bottom, "ammonia").WaterColumnLink = true;
    Array2D<float> flux(Bottom->ShearStress.GetBounds(), 1.0f);
    const EntryCase cases[] = {
        {"ModifyShearStress", [&](MB::BottomHandle b, int* s) { MB::ModifyShearStress(b, U, V, Chezy, Rho, s); }},
        {"BottomFluxes_Effect",
         [&](MB::BottomHandle b, int* s) { MB::BottomFluxes_Effect(b, C, 60.0f, "ammonia", 1.0f, U, V, Chezy, Rho, s); }},
        {"DissolvedDeposition", [&](MB::BottomHandle b, int* s) { MB::DissolvedDeposition(b, C, 60.0f, "ammonia", 1.0f, s); }},
        {"ActualizeBottomMass", [&](MB::BottomHandle b, int* s) { MB::ActualizeBottomMass(b, flux, s); }},
        {"Deposition", [&](MB::BottomHandle b, int* s) { MB::Deposition(b, flux, "ammonia", s); }},
    };
    const Array2D<float> mass = Bottom->FirstProperty->Mass.Field;
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int stat = -1;
        c.Call(nullptr, &stat);
        EXPECT_EQ(stat, NOT_CONSTRUCTED_);
        MB::Write_Lock(Bottom);
        c.Call(Bottom, &stat);
        EXPECT_EQ(stat, WRITE_LOCKED_);
        MB::Write_Unlock(Bottom);
        EXPECT_EQ(Bottom->ShearStress(2, 2), NullReal);
        EXPECT_TRUE(Same(Bottom->FirstProperty->Mass.Field, mass));
        EXPECT_EQ(Bottom->LastProperty->DepositionFlux(2, 2), NullReal);
    }
    // Deposition alone runs while the instance is lent out.
    MB::Read_Lock(Bottom);
    int stat = -1;
    MB::Deposition(Bottom, flux, "ammonia", &stat);
    EXPECT_EQ(stat, 0);
    MB::Read_Unlock(Bottom);
    EXPECT_EQ(Ready(), IDLE_);
}

// ---------------------------------------------------------------------------
// Shear stress.

TEST_F(ModuleBottomStep, ShearStressAndShearVelocityOfTheBottomLayerOncePerTime) {
    MB::BottomObject& b = Build();
    const int k = KBottom(2, 3);
    ASSERT_EQ(k, 1);
    // An inner cell: the face averages u = 0.3, v = 0.2.
    U(2, 3, k) = 0.2f;
    U(2, 4, k) = 0.4f;
    V(2, 3, k) = 0.1f;
    V(3, 3, k) = 0.3f;
    // A corner (land along i and along j): the larger absolute face values.
    Map->LandPoints3D(0, 1, k) = 1;
    Map->LandPoints3D(1, 0, k) = 1;
    U(1, 1, k) = 1.0f;
    U(1, 2, k) = -1.0f;
    V(2, 1, k) = -0.5f;
    // Land on one side only: the face averages cancel.
    Map->LandPoints3D(4, 6, k) = 1;
    U(4, 5, k) = 1.0f;
    U(4, 6, k) = -1.0f;
    // A closed column keeps what it had.
    Close(3, 2);
    b.ShearStress(3, 2) = 7.0f;
    b.ShearVelocity(3, 2) = 8.0f;
    Rho(2, 3, k) = 1020.0f;
    Chezy(2, 3) = 0.003f;

    ASSERT_EQ(Shear(), 0);
    EXPECT_FLOAT_EQ(b.ShearStress(2, 3), 0.13f * 0.003f * 1020.0f);
    EXPECT_FLOAT_EQ(b.ShearVelocity(2, 3), std::sqrt(0.13f * 0.003f));
    EXPECT_FLOAT_EQ(b.ShearStress(1, 1), 1.25f * 0.0025f * 1025.0f);
    EXPECT_FLOAT_EQ(b.ShearVelocity(1, 1), std::sqrt(1.25f * 0.0025f));
    EXPECT_EQ(b.ShearStress(4, 5), 0.0f);
    EXPECT_EQ(b.ShearVelocity(4, 5), 0.0f);
    EXPECT_EQ(b.ShearStress(3, 2), 7.0f);
    EXPECT_EQ(b.ShearVelocity(3, 2), 8.0f);
    EXPECT_EQ(b.LastShearStressTime, Map->ObjTime->CurrentTime);

    // Changed velocities at the same clock time, through either entry, leave it.
    const Array2D<float> before = b.ShearStress;
    U(2, 3, k) = 3.0f;
    ASSERT_EQ(Shear(), 0);
    AddProperty(b, "ammonia");
    ASSERT_EQ(Effect("ammonia"), 0);
    EXPECT_TRUE(Same(b.ShearStress, before));
    // Once the clock moves on it is recomputed.
    Advance();
    ASSERT_EQ(Shear(), 0);
    EXPECT_FLOAT_EQ(b.ShearStress(2, 3), (1.7f * 1.7f + 0.04f) * 0.003f * 1020.0f);
}

// ---------------------------------------------------------------------------
// The bottom step of a water property.

TEST_F(ModuleBottomStep, BottomFluxesEffectHandsOverItsCallAndClearsOnlyTheConcentration) {
    MB::BottomObject& b = Build();
    MB::BottomProperty& p = AddProperty(b, "ammonia");
    Advance(120.0f);
    const Array3D<float> start = C;
    ASSERT_EQ(Effect("ammonia", 0.5f, 30.0f), 0);
    EXPECT_TRUE(p.WaterColumnLink);
    EXPECT_EQ(b.ActualTime, Map->ObjTime->CurrentTime);
    EXPECT_EQ(b.PropertyDT, 30.0f);
    EXPECT_EQ(b.PropertyISCoef, 0.5f);
    EXPECT_EQ(b.PropertyName, CutPad("ammonia", MB::NameLength));
    EXPECT_TRUE(b.ConcentrationView.IsNull());
    EXPECT_EQ(b.VelocityUView.Data(), U.Data());
    EXPECT_EQ(b.VelocityVView.Data(), V.Data());
    EXPECT_EQ(b.ChezyView.Data(), Chezy.Data());
    EXPECT_EQ(b.DensityView.Data(), Rho.Data());
    // A dissolved property without the fluff layer has no flux: the fill
    // moves nothing into the water.
    EXPECT_EQ(p.ErosionFlux(2, 2), NullReal);
    EXPECT_TRUE(Same(C, start));
    EXPECT_EQ(Ready(), IDLE_);
}

TEST_F(ModuleBottomStep, BottomFluxesEffectStopsOnAnUnknownNameOrADeadClock) {
    Build();
    AddProperty(*Bottom, "ammonia");
    EXPECT_STOP(Effect("nitrate"), "error property not found - BottomFluxes_Effect - ModuleBottom ERR02");
    EXPECT_EQ(Ready(), IDLE_);
    Map->ObjTime->Header.WriteLock = true;
    EXPECT_STOP(Effect("ammonia"), " error property not found - BottomFluxes_Effect - ModuleBottom ERR01");
    EXPECT_STOP(Shear(), " error property not found - ModifyShearStress - ModuleBottom ERR01");
    Map->ObjTime->Header.WriteLock = false;
    EXPECT_EQ(Ready(), IDLE_);
}

// A shear stress or a bottom mass that is no longer a number ends the run at
// the step that made it, naming the field, the first such water column (i
// fastest) and the time.
TEST_F(ModuleBottomStep, NonFiniteShearStressOrMassStops) {
    MB::BottomObject& b = Build();
    MB::BottomProperty& p = AddProperty(b, "cohesive sediment", true, "NO", 1.0f);
    Advance();
    const std::string at = " at " + ModuleTime::DateTimeText(Map->ObjTime->CurrentTime);
    const int k = KBottom(2, 3);
    U(2, 3, k) = std::numeric_limits<float>::quiet_NaN();
    // The face between the columns (2, 2) and (2, 3): the first of them is named.
    EXPECT_STOP(Shear(), "Non-finite value of shear stress in module ModuleBottom at cell (I, J) = (2, 2)" + at);
    U(2, 3, k) = 0.0f;
    ASSERT_EQ(Shear(), 0);
    p.Mass.Field(3, 4) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_STOP(Effect("cohesive sediment"),
                "Non-finite value of mass of cohesive sediment in module ModuleBottom at cell (I, J) = (3, 4)" + at);
}

// ---------------------------------------------------------------------------
// Deposition.

TEST_F(ModuleBottomStep, DepositionAddsTheConvertedAmountOverTheCellArea) {
    MB::BottomObject& b = Build();
    MB::BottomProperty& ammonia = AddProperty(b, "ammonia", true, "NO", 1.0f);
    MB::BottomProperty& nitrate = AddProperty(b, "nitrate", true, "NO", 1.0f);
    MB::BottomProperty& free = AddProperty(b, "phosphate", false);
    Array2D<float> flux(b.ShearStress.GetBounds(), 400.0f);
    flux(3, 4) = -200.0f;
    Close(4, 5);
    const Array2D<float> start = ammonia.Mass.Field;
    int stat = 0;

    MB::Deposition(Bottom, flux, "ammonia", &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);  // not linked yet
    MB::Deposition(Bottom, flux, "silica", &stat);
    EXPECT_EQ(stat, 5);
    EXPECT_TRUE(Same(ammonia.Mass.Field, start));

    // Linked by their bottom steps, ammonia with 2 and nitrate last with 3:
    // the deposit is converted with 3.
    ASSERT_EQ(Effect("ammonia", 2.0f), 0);
    ASSERT_EQ(Effect("nitrate", 3.0f), 0);
    MB::Deposition(Bottom, flux, "ammonia", &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_EQ(b.DepositionFluxView.Data(), flux.Data());
    for (auto [i, j] : {std::pair{2, 2}, {3, 4}}) {
        SCOPED_TRACE(testing::Message() << i << "," << j);
        const float F = 3.0f * flux(i, j);
        EXPECT_EQ(ammonia.DepositionFlux(i, j), F);
        const auto& g = *Map->ObjHorizontalGrid;
        EXPECT_FLOAT_EQ(ammonia.Mass.Field(i, j), start(i, j) + F / g.CellWidthX(i, j) / g.CellWidthY(i, j));
    }
    EXPECT_LT(ammonia.Mass.Field(3, 4), start(3, 4));
    EXPECT_EQ(ammonia.DepositionFlux(4, 5), NullReal);
    EXPECT_EQ(ammonia.Mass.Field(4, 5), start(4, 5));
    EXPECT_EQ(nitrate.DepositionFlux(2, 2), NullReal);

    // Without a mass limit only the deposit is kept.
    ASSERT_EQ(Effect("phosphate", 3.0f), 0);
    MB::Deposition(Bottom, flux, "phosphate", &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(free.DepositionFlux(2, 2), 1200.0f);
    EXPECT_FALSE(free.Mass.Field.Allocated());
}

// ---------------------------------------------------------------------------
// A step allocates nothing.

TEST_F(ModuleBottomStep, AStepAllocatesNothing) {
    MB::BottomObject& b = Build({.WaveTension = true, .FlufLayer = true});
    b.CriticalShearErosion.Field.Fill(0.2f);
    b.ErosionRate.Field.Fill(5e-5f);
    b.WaveHeight.Field.Fill(1.0f);
    b.WavePeriod.Field.Fill(10.0f);
    b.FlufPorosity.Field.Fill(0.8f);
    b.SedimentDryDensity.Field.Fill(2000.0f);
    b.DTRates = 600.0f;
    MB::BottomProperty& cohesive = AddProperty(b, "cohesive sediment", true, "NO", 10.0f);
    cohesive.Particulate = true;
    AddProperty(b, "ammonia", true, "NO", 1.0f);
    for (int k = 1; k <= 3; ++k)
        for (int j = 0; j <= 6; ++j)
            for (int i = 0; i <= 5; ++i) U(i, j, k) = 0.5f;
    Array2D<float> flux(b.ShearStress.GetBounds(), 10.0f);
    auto step = [&] {
        EXPECT_EQ(Shear(), 0);
        EXPECT_EQ(Effect("cohesive sediment", 1.0e-3f, 60.0f), 0);
        EXPECT_EQ(Effect("ammonia", 1.0e-3f, 60.0f), 0);
        int stat = -1;
        MB::Deposition(Bottom, flux, "cohesive sediment", &stat);
        EXPECT_EQ(stat, 0);
        MB::DissolvedDeposition(Bottom, C, 60.0f, "ammonia", 1.0e-3f, &stat);
        EXPECT_EQ(stat, 0);
    };
    step();  // the wave field comes with the first step
    Advance();
    AllocationCount count;
    step();
    EXPECT_EQ(count.Stop(), 0);
    EXPECT_GT(cohesive.ErosionFlux(2, 2), 0.0f);
}

}  // namespace

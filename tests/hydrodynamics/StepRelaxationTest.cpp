// Relaxation of the solved velocity and water level towards the reference
// fields of the assimilation (or the father's), and the relaxation
// acceleration of the momentum terms.
#include "StepRelaxationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
using ModuleAssimilation::fake::ScriptedProperty;

ScriptedProperty Prop(int id, int dimension, float value, float coef, float period = 0.0f) {
    return {.ID = id, .Name = "", .Dimension = dimension, .Value = value, .Coef = coef, .ColdRelaxPeriod = period};
}

// The n-th call of the assimilation's operation answers with status 7.
void FailNth(const std::string& operation, int n) {
    auto count = std::make_shared<int>(0);
    ModuleAssimilation::fake::OnCall() = [=](std::string_view name) {
        if (name == "ModuleAssimilation::" + operation && ++*count == n)
            ModuleAssimilation::fake::FailWith()[operation] = 7;
    };
}

class ModuleHydrodynamicRelaxation : public RelaxationRecordTest {
protected:
    // Two rows, three columns, two layers; U 0.5 and V 0.25 everywhere, level 0.5.
    void MakeFields() {
        Make(2, 3, 2);
        H().VelocityU.Fill(0.5f);
        H().VelocityV.Fill(0.25f);
        H().WaterLevel.Fill(0.5f);
    }
};

TEST_F(ModuleHydrodynamicRelaxation, VelocityOfTheSweepRelaxesAtComputedFacesFromTheirBottomLayer) {
    MakeFields();
    HydrodynamicObject& h = H();
    Assimilation({Prop(102, 3, 1.0f, 60.0f), Prop(103, 3, -2.0f, 60.0f)});
    facesU(1, 2, 2) = 0;  // not computed: untouched in every layer
    kFloorU(2, 3) = 2;    // its layer 1 untouched

    VelocityAssimilation(h);  // X sweep, dt 30 of T 60
    EXPECT_EQ(h.VelocityU(2, 2, 1), 0.75f);
    EXPECT_EQ(h.VelocityU(2, 3, 2), 0.75f);
    EXPECT_EQ(h.VelocityU(2, 3, 1), 0.5f);
    EXPECT_EQ(h.VelocityU(1, 2, 1), 0.5f);
    EXPECT_EQ(h.VelocityU(0, 2, 1), 0.5f);  // outside the window
    EXPECT_EQ(h.VelocityV(2, 2, 1), 0.25f);

    SetDirectionY(h);
    VelocityAssimilation(h);
    EXPECT_EQ(h.VelocityV(1, 2, 2), -0.875f);
    EXPECT_EQ(h.VelocityU(2, 2, 1), 0.75f);
    EXPECT_EQ(ModuleAssimilation::fake::Calls()[0].PropertyID, 102);
    EXPECT_EQ(ModuleAssimilation::fake::Calls()[4].PropertyID, 103);
    EXPECT_EQ(AssimilationReaders(), 0);
}

// Field 0.5 towards reference 1: dt = T takes the reference, the reference
// scaled by the elapsed part of the cold-relaxation period, for both shapes.
TEST_F(ModuleHydrodynamicRelaxation, RatioAndColdRampOfBothShapes) {
    struct Case {
        float DT, T, Period, Elapsed, Expected;
    };
    const Case cases[] = {
        {30.0f, 30.0f, 0.0f, 0.0f, 1.0f},         // dt = T: the reference
        {30.0f, 60.0f, 3600.0f, 0.0f, 0.25f},     // first step: pulled towards 0
        {30.0f, 60.0f, 3600.0f, 1800.0f, 0.5f},   // half the period
        {30.0f, 60.0f, 3600.0f, 7200.0f, 0.75f},  // after it
        {30.0f, 60.0f, 86400.0f, 0.0f, 0.25f},    // a period as long as the run
    };
    for (const Case& c : cases) {
        for (int shape : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "T " << c.T << " period " << c.Period << " elapsed " << c.Elapsed
                                            << " shape " << shape);
            MakeFields();
            HydrodynamicObject& h = H();
            Assimilation({Prop(shape == 2 ? 101 : 102, shape, 1.0f, c.T, c.Period)});
            h.CurrentTime = h.BeginTime + static_cast<double>(c.Elapsed);
            h.VelocityTimeIncrement = h.WaterLevelTimeIncrement = c.DT;
            if (shape == 2) {
                WaterLevelAssimilation(h);
                EXPECT_EQ(h.WaterLevel(2, 3), c.Expected);
            } else {
                VelocityAssimilation(h);
                EXPECT_EQ(h.VelocityU(2, 3, 1), c.Expected);
            }
            ModuleAssimilation::AssimilationHandle a = h.AssimilationID;
            ModuleAssimilation::fake::Destroy(a);
        }
    }
}

// A relaxation time shorter than the step carries the value past its
// reference (0.5 towards 1 with dt 60 of T 30 gives 1.5, then 0.5 again):
// the run stops before any value changes, naming the first cell in memory
// order, both times and the keyword. Where nothing relaxes it passes.
TEST_F(ModuleHydrodynamicRelaxation, ATimeShorterThanTheStepStopsNamingTheCell) {
    for (int shape : {2, 3}) {
        SCOPED_TRACE(shape);
        MakeFields();
        HydrodynamicObject& h = H();
        Assimilation({Prop(shape == 2 ? 101 : 102, shape, 1.0f, 60.0f)});
        h.VelocityTimeIncrement = h.WaterLevelTimeIncrement = 60.0f;
        openPoints(1, 1, 2) = 0;
        facesU(1, 1, 2) = 0;
        if (shape == 2) {
            Property(101).Coef2D(1, 1) = 1.0f;  // not an open point: left alone
            Property(101).Coef2D(2, 2) = 30.0f;
            Property(101).Coef2D(1, 3) = 59.5f;
            EXPECT_FATAL_REPORT(WaterLevelAssimilation(h),
                                "The assimilation's relaxation time of water level at cell 2 2 is 30 s, shorter than "
                                "the hydrodynamic time step of 60 s: each step would carry the value past its "
                                "reference, to swing about it as far each time, never settling. Give DEFAULT_COEF (or the field of FILENAME_COEF) of the assimilation's property "
                                "block a time of at least 60 s");
        } else {
            Property(102).Coef3D(1, 1, 1) = 1.0f;
            Property(102).Coef3D(2, 3, 2) = 30.0f;
            Property(102).Coef3D(1, 3, 2) = 59.5f;
            EXPECT_FATAL_REPORT(VelocityAssimilation(h),
                                "The assimilation's relaxation time of velocity U at cell 1 3 2 is 59.5 s, shorter "
                                "than the hydrodynamic time step of 60 s: each step would carry the value past its "
                                "reference, to swing about it as it settles. Give DEFAULT_COEF (or the field of FILENAME_COEF) of the assimilation's "
                                "property block a time of at least 60 s");
        }
        EXPECT_EQ(h.WaterLevel(1, 2), 0.5f);
        EXPECT_EQ(h.VelocityU(1, 2, 1), 0.5f);
        EXPECT_EQ(AssimilationReaders(), 0);
        ModuleAssimilation::AssimilationHandle a = h.AssimilationID;
        ModuleAssimilation::fake::Destroy(a);
    }
}

TEST_F(ModuleHydrodynamicRelaxation, LevelRelaxesAtOpenPointsOnly) {
    MakeFields();
    HydrodynamicObject& h = H();
    Assimilation({Prop(101, 2, 1.0f, 60.0f)});
    openPoints(1, 2, 2) = 0;
    openPoints(2, 2, 1) = 0;  // only the surface layer counts
    WaterLevelAssimilation(h);
    EXPECT_EQ(h.WaterLevel(1, 2), 0.5f);
    EXPECT_EQ(h.WaterLevel(2, 2), 0.75f);
    EXPECT_EQ(h.WaterLevel(0, 0), 0.5f);
    EXPECT_EQ(ModuleAssimilation::fake::Calls()[0].PropertyID, 101);
    EXPECT_EQ(AssimilationReaders(), 0);
}

// A son model relaxes towards its father's fields: no reference and no cold
// period are asked for (a period longer than the run does not stop), the
// relaxation times still come from the assimilation.
TEST_F(ModuleHydrodynamicRelaxation, SonModelRelaxesTowardsTheFather) {
    MakeFields();
    HydrodynamicObject& h = H();
    Father(2.0f, 3.0f, 4.0f);
    SetDirectionY(h);
    Assimilation({Prop(101, 2, 100.0f, 30.0f, 1.0e9f), Prop(103, 3, 100.0f, 30.0f, 1.0e9f)});
    WaterLevelAssimilation(h);
    VelocityAssimilation(h);
    EXPECT_EQ(h.WaterLevel(1, 1), 2.0f);
    EXPECT_EQ(h.VelocityV(1, 1, 2), 4.0f);
    EXPECT_EQ(h.VelocityU(1, 1, 2), 0.5f);
    EXPECT_EQ(ModuleAssimilation::fake::CallNames(),
              (std::vector<std::string>{"GetAssimilationCoef", "UngetAssimilation2D", "GetAssimilationCoef",
                                        "UngetAssimilation3D"}));
    EXPECT_EQ(AssimilationReaders(), 0);
}

// A cold period longer than the run stops at the first call, before any
// value changes, and gives back what it borrowed.
TEST_F(ModuleHydrodynamicRelaxation, ColdPeriodLongerThanTheRunStops) {
    for (int shape : {2, 3}) {
        SCOPED_TRACE(shape);
        MakeFields();
        HydrodynamicObject& h = H();
        Assimilation({Prop(shape == 2 ? 101 : 102, shape, 1.0f, 30.0f, 86401.0f)});
        if (shape == 2)
            EXPECT_FATAL_REPORT(WaterLevelAssimilation(h), "HydroPropAssimilation2D - Hydrodynamic - ERR03");
        else
            EXPECT_FATAL_REPORT(VelocityAssimilation(h), "HydroPropAssimilation3D - Hydrodynamic - ERR03");
        EXPECT_EQ(h.WaterLevel(1, 1), 0.5f);
        EXPECT_EQ(h.VelocityU(1, 1, 1), 0.5f);
        EXPECT_EQ(AssimilationReaders(), 0);
        ModuleAssimilation::AssimilationHandle a = h.AssimilationID;
        ModuleAssimilation::fake::Destroy(a);
    }
}

// Failures of the three routines: the assimilation's calls, and a
// relaxation time not above 0 (NaN included) where a value is relaxed.
TEST_F(ModuleHydrodynamicRelaxation, FailuresStopWithTheirTexts) {
    enum Routine { Level, Velocity, Acceleration };
    struct Case {
        Routine Which;
        std::string Fail;  // operation failed (its n-th call), or "coef" for a bad relaxation time
        int N;
        float Coef;
        std::string Text;
    };
    const std::string l = "HydroPropAssimilation2D - Hydrodynamic - ", v = "HydroPropAssimilation3D - Hydrodynamic - ",
                      a = "ModifyRelaxAceleration - Hydrodynamic - ";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {Level, "GetAssimilationField", 1, 0, l + "ERR01"},
        {Level, "GetAssimilationCoef", 1, 0, l + "ERR02"},
        {Level, "UngetAssimilation2D", 1, 0, l + "ERR04"},
        {Level, "UngetAssimilation2D", 2, 0, l + "ERR05"},
        {Level, "coef", 0, 0.0f, l + "ERR06"},
        {Velocity, "GetAssimilationField", 1, 0, v + "ERR01"},
        {Velocity, "GetAssimilationCoef", 1, 0, v + "ERR02"},
        {Velocity, "UngetAssimilation3D", 1, 0, v + "ERR04"},
        {Velocity, "UngetAssimilation3D", 2, 0, v + "ERR05"},
        {Velocity, "coef", 0, -30.0f, v + "ERR06"},
        {Velocity, "coef", 0, nan, v + "ERR06"},
        {Acceleration, "GetAssimilationField", 1, 0, a + "ERR01"},
        {Acceleration, "GetAssimilationCoef", 1, 0, a + "ERR02"},
        {Acceleration, "UngetAssimilation3D", 1, 0, a + "ERR04"},
        {Acceleration, "UngetAssimilation3D", 2, 0, a + "ERR05"},
        {Acceleration, "coef", 0, 0.0f, a + "ERR06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " " + c.Fail);
        MakeFields();
        HydrodynamicObject& h = H();
        h.RelaxationAcceleration.Allocate(h.VelocityU.GetBounds(), NullReal);
        Assimilation({Prop(101, 2, 1.0f, 60.0f), Prop(102, 3, 1.0f, 60.0f)});
        if (c.Fail == "coef") {
            // A bad time where nothing is relaxed passes; where a value is relaxed it stops.
            facesU(1, 1, 2) = 0;
            openPoints(1, 1, 2) = 0;
            Property(101).Coef2D(1, 1) = c.Coef;
            Property(102).Coef3D(1, 1, 1) = c.Coef;
            WaterLevelAssimilation(h);
            VelocityAssimilation(h);
            ModifyRelaxAceleration(h);
            Property(101).Coef2D(2, 3) = c.Coef;
            Property(102).Coef3D(2, 3, 1) = c.Coef;
        } else {
            FailNth(c.Fail, c.N);
        }
        switch (c.Which) {
        case Level: EXPECT_FATAL_REPORT(WaterLevelAssimilation(h), c.Text); break;
        case Velocity: EXPECT_FATAL_REPORT(VelocityAssimilation(h), c.Text); break;
        case Acceleration: EXPECT_FATAL_REPORT(ModifyRelaxAceleration(h), c.Text); break;
        }
        ModuleAssimilation::fake::Reset();
        ModuleAssimilation::AssimilationHandle held = h.AssimilationID;
        ModuleAssimilation::fake::Destroy(held);
    }
}

class ModuleHydrodynamicRelaxAcceleration : public RelaxationRecordTest {
protected:
    // One row, two columns, three layers; U 0.1, V 0.6; reference 0.3, time 3600 s.
    void MakeFields(float period = 0.0f, int dimension = 3) {
        Make(1, 2, 3);
        HydrodynamicObject& h = H();
        h.BRFORCE = true;
        h.VelocityU.Fill(0.1f);
        h.VelocityV.Fill(0.6f);
        h.RelaxationAcceleration.Allocate(h.VelocityU.GetBounds(), NullReal);
        Assimilation({Prop(102, dimension, 0.3f, 3600.0f, period), Prop(103, 3, 0.3f, 3600.0f, period)});
    }
    float At(int i, int j, int k) { return H().RelaxationAcceleration(i, j, k); }
};

TEST_F(ModuleHydrodynamicRelaxAcceleration, FactorGrowsOverTheColdPeriod) {
    struct Case {
        float Period, Elapsed, Factor;
    };
    const Case cases[] = {{86400.0f, 43200.0f, 0.5f}, {86400.0f, 0.0f, 0.0f}, {3600.0f, 7200.0f, 1.0f},
                          {0.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Period << " " << c.Elapsed);
        MakeFields(c.Period);
        HydrodynamicObject& h = H();
        h.CurrentTime = h.BeginTime + static_cast<double>(c.Elapsed);
        ModifyRelaxAceleration(h);
        const float expected = static_cast<float>((static_cast<double>(0.3f) - 0.1f) * c.Factor / 3600.0);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(At(1, 2, k), expected) << k;
        if (c.Factor == 0.5f) {
            EXPECT_NEAR(At(1, 2, 1), 2.78e-5, 1e-7);
        }
        EXPECT_EQ(AssimilationReaders(), 0);
    }
}

TEST_F(ModuleHydrodynamicRelaxAcceleration, RunAsLongAsThePeriodIsAccepted) {
    MakeFields(86400.0f);
    ModifyRelaxAceleration(H());
    EXPECT_EQ(At(1, 1, 1), 0.0f);
    MakeFields(86401.0f);
    EXPECT_FATAL_REPORT(ModifyRelaxAceleration(H()), "ModifyRelaxAceleration - Hydrodynamic - ERR03");
    // A velocity the assimilation holds in two dimensions is not found in three.
    MakeFields(0.0f, 2);
    EXPECT_FATAL_REPORT(ModifyRelaxAceleration(H()), "ModifyRelaxAceleration - Hydrodynamic - ERR01");
}

TEST_F(ModuleHydrodynamicRelaxAcceleration, ComputedFacesOfTheSweepOnly) {
    MakeFields();
    HydrodynamicObject& h = H();
    facesU(1, 1, 3) = 0;
    kFloorU(1, 2) = 2;
    ModifyRelaxAceleration(h);
    const float pull = static_cast<float>((static_cast<double>(0.3f) - 0.1f) / 3600.0);
    EXPECT_EQ(At(1, 2, 2), pull);
    EXPECT_EQ(At(1, 2, 1), NullReal);
    EXPECT_EQ(At(1, 1, 3), NullReal);
    // The Y sweep: velocity V against property 103.
    SetDirectionY(h);
    ModifyRelaxAceleration(h);
    EXPECT_EQ(At(1, 1, 3), static_cast<float>((static_cast<double>(0.3f) - 0.6f) / 3600.0));
    EXPECT_EQ(ModuleAssimilation::fake::Calls()[4].PropertyID, 103);
}

// Option 2: every layer against the depth mean, summed in 4 bytes in
// ascending layers (here 0.1 over layers of 3, 1 and 1 m gives 0.10000001).
TEST_F(ModuleHydrodynamicRelaxAcceleration, DepthMeanIsAccumulatedInFourBytes) {
    MakeFields();
    HydrodynamicObject& h = H();
    h.RELAX_REF_VEL = 2;
    const float thickness[] = {3.0f, 1.0f, 1.0f};
    for (int k = 1; k <= 3; ++k) {
        thicknessU(1, 2, k) = thickness[k - 1];
        Property(102).Field3D(1, 2, k) = 0.2f * static_cast<float>(k);
        Property(102).Coef3D(1, 2, k) = 1000.0f * static_cast<float>(k);
    }
    columnU(1, 2) = 5.0f;
    float mean = 0.0f;
    for (int k = 1; k <= 3; ++k) mean = static_cast<float>(mean + 0.1f * static_cast<double>(thickness[k - 1]) / 5.0);
    ASSERT_NE(mean, 0.1f);
    ModifyRelaxAceleration(h);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(At(1, 2, k), static_cast<float>((static_cast<double>(0.2f * static_cast<float>(k)) - mean) /
                                                  (1000.0 * k)))
            << k;
}

TEST_F(ModuleHydrodynamicRelaxAcceleration, BaroclinicVelocityAndFatherVelocity) {
    MakeFields();
    HydrodynamicObject& h = H();
    // Option 3 compares the baroclinic velocity of the layer.
    h.RELAX_REF_VEL = 3;
    h.BAROCLINIC_RADIATION = 1;
    for (Array3D<float>* a : {&h.BaroclinicVelocityU, &h.BaroclinicVelocityV, &h.BaroclinicVelocityUOld,
                              &h.BaroclinicVelocityVOld})
        a->Allocate(h.VelocityU.GetBounds(), 0.2f);
    SetDirectionX(h);
    ModifyRelaxAceleration(h);
    EXPECT_EQ(At(1, 1, 1), static_cast<float>((static_cast<double>(0.3f) - 0.2f) / 3600.0));

    // A son model adds the father's velocity to the reference: with a
    // reference of zeros it relaxes towards the father alone.
    h.RELAX_REF_VEL = 1;
    Father(0.0f, 0.4f, 0.0f);
    Property(102).Field3D.Fill(0.0f);
    ModifyRelaxAceleration(h);
    EXPECT_EQ(At(1, 1, 1), static_cast<float>((static_cast<double>(0.4f) - 0.1f) / 3600.0));
}

}  // namespace

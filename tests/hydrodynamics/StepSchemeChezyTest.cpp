// The bottom drag (Chezy) coefficients at cell centres and at the faces of the sweep.
#include "StepSchemeFixture.h"

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicChezy : public StepRecordTest {
protected:
    // A stop leaves the rugosity lent; the test gives the lock back.
    void ForgetLoan() { h.BottomID->Header = {.Users = 1}; }
};

// The law of the wall as the model forms it: z rounded to 4 bytes, the rest in 8.
float LogLaw(float z0, float h) {
    const float z = 0.5f * h + z0;
    const double r = static_cast<double>(0.4f) / std::log(static_cast<double>(z) / z0);
    return static_cast<float>(r * r);
}

TEST_F(ModuleHydrodynamicChezy, CellsFollowTheLawOfTheWallOrManning) {
    Make(2, 2, 1, 0.05f);  // a bottom layer thinner than HMIN_CHEZY
    ModuleBottom::BottomObject& bottom = *h.BottomID;
    bottom.RugosityField(1, 1) = 0.001f;
    bottom.RugosityField(1, 2) = 0.0f;
    h.ChezyZ(2, 2) = 7.0f;
    wp(2, 2, 1) = 0;  // land keeps its value
    Modify_ChezyZ(h);
    EXPECT_FLOAT_EQ(h.ChezyZ(1, 1), LogLaw(0.001f, 0.1f));  // at least HMIN_CHEZY
    EXPECT_NEAR(h.ChezyZ(1, 1), 0.01035f, 5e-6f);
    EXPECT_EQ(h.ChezyZ(1, 2), 0.0f);
    EXPECT_EQ(h.ChezyZ(2, 1), LogLaw(ModuleBottom::DefaultRugosity, 0.1f));
    EXPECT_EQ(h.ChezyZ(2, 2), 7.0f);
    EXPECT_EQ(ModuleBottom::fake::Calls(),
              (std::vector<std::string>{"GetBottomRugosityField", "GetBottomManningOption", "UngetBottom2D"}));
    EXPECT_EQ(h.BottomID->Header.Readers, 0);

    bottom.Manning = true;
    Modify_ChezyZ(h);
    const float n = 0.001f;
    const float numerator = 9.81f * n * n;
    EXPECT_EQ(h.ChezyZ(1, 1), static_cast<float>(numerator / std::pow(0.1, static_cast<double>(1.0f / 3.0f))));
    EXPECT_EQ(h.ChezyZ(1, 2), 0.0f);
}

TEST_F(ModuleHydrodynamicChezy, FacesInterpolateRugosityAndKeepThinLayersUnderFastFlow) {
    Make(2, 3, 1, 0.05f);
    ModuleBottom::BottomObject& bottom = *h.BottomID;
    bottom.RugosityField(1, 1) = 0.001f;
    bottom.RugosityField(1, 2) = 0.003f;
    cwX(1, 1) = 100.0f;
    cwX(1, 2) = 300.0f;
    bottom.RugosityField(2, 2) = 0.0f;
    bottom.RugosityField(2, 3) = 0.0f;
    h.VelocityU(1, 3, 1) = -0.1f;  // at VMIN_CHEZY: the face's own thickness
    h.ChezyUV.Fill(5.0f);
    Along(1);
    Modify_ChezyUV(h);
    // Each side weighted by the other's length.
    const float z0 = static_cast<float>((0.003 * 100.0 + 0.001 * 300.0) / 400.0);
    EXPECT_EQ(h.ChezyUV(1, 2), LogLaw(z0, 0.1f));
    const float z0Fast = static_cast<float>((static_cast<double>(ModuleBottom::DefaultRugosity) * 300.0 + 0.003 * 100.0) / 400.0);
    EXPECT_EQ(h.ChezyUV(1, 3), LogLaw(z0Fast, 0.05f));
    EXPECT_EQ(h.ChezyUV(2, 3), 0.0f);
    EXPECT_EQ(h.ChezyUV(1, 1), -9.9e15f);  // not a compute face

    // A Y sweep overwrites the U-face values with V-face ones.
    Along(2);
    Modify_ChezyUV(h);
    EXPECT_EQ(h.ChezyUV(1, 2), -9.9e15f);
    EXPECT_EQ(h.ChezyUV(2, 1), LogLaw(static_cast<float>((0.001 + static_cast<double>(ModuleBottom::DefaultRugosity)) / 2), 0.1f));
    EXPECT_EQ(h.ChezyUV(2, 2), LogLaw(0.0015f, 0.1f));
}

TEST_F(ModuleHydrodynamicChezy, FailuresStopWithTheirReports) {
    Make(2, 2, 2);
    Along(1);
    struct Case {
        const char* Operation;
        const char* ZText;
        const char* UVText;
    };
    for (const Case& c : {Case{"GetBottomRugosityField", "Modify_ChezyZ - Hydrodynamic - ERR01",
                               "Modify_ChezyUV - Hydrodynamic - ERR01"},
                          Case{"GetBottomManningOption", "Modify_ChezyZ - Hydrodynamic - ERR02",
                               "Modify_ChezyUV - Hydrodynamic - ERR02"},
                          Case{"UngetBottom2D", "Modify_ChezyZ - Hydrodynamic - ERR05",
                               "Modify_ChezyUV - Hydrodynamic - ERR05"}}) {
        SCOPED_TRACE(c.Operation);
        ModuleBottom::fake::FailWith() = {{c.Operation, 7}};
        EXPECT_FATAL_REPORT(Modify_ChezyZ(h), c.ZText);
        EXPECT_FATAL_REPORT(Modify_ChezyUV(h), c.UVText);
        ForgetLoan();
    }
    ModuleBottom::fake::FailWith().clear();
    // Manning's formula in a model of two layers.
    h.BottomID->Manning = true;
    EXPECT_FATAL_REPORT(Modify_ChezyZ(h), "Modify_ChezyZ - Hydrodynamic - ERR03");
    ForgetLoan();
    EXPECT_FATAL_REPORT(Modify_ChezyUV(h), "Modify_ChezyUV - Hydrodynamic - ERR03");
    ForgetLoan();
}

TEST_F(ModuleHydrodynamicChezy, RoughnessThatHalfTheLayerDoesNotRaiseStops) {
    Make(1, 2, 1);
    h.BottomID->RugosityField.Fill(1.0e9f);  // 5 m vanish against it in 4 bytes
    EXPECT_FATAL_REPORT(Modify_ChezyZ(h), "Modify_ChezyZ - Hydrodynamic - ERR04");
    ForgetLoan();
    Along(1);
    Output().Clear();
    EXPECT_FATAL_REPORT(Modify_ChezyUV(h), "Modify_ChezyUV - Hydrodynamic - ERR04");
    EXPECT_EQ(Output().OutLines().at(0), " AuxZ, IUB ,JUB, X, Y, I, J=    10.00000     1 2 1 0 1 2");
    ForgetLoan();
}

}  // namespace

// The forcings of the momentum terms: Coriolis acceleration, Coriolis
// boundary potential and the momentum of the discharges, and their calls
// from the momentum terms of a sweep.
#include "StepMomentumFixture.h"

#include "foundation/EnterDataErrors.h"

#include "fakes/ModuleDischarges/DischargesFake.h"
#include "grid/GridFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicMomentumCoriolis : public MomentumGridTest {
protected:
    void TearDown() override {
        if (bathymetry) ModuleBathymetry::KillBathymetry(bathymetry);
        MomentumGridTest::TearDown();
    }
    // A bathymetry of the fixture's cells of the given coordinate type.
    void Bathymetry(int coordType, float originX = 0.0f) {
        BathymetryFile file = BathymetryFile::Regular(Rows, Columns, std::vector<float>(Rows * Columns, 10.0f), DX, DY);
        file.CoordType = coordType;
        file.OriginX = originX;
        bathymetry = LoadBathymetry(file);
        h.BathymetryID = bathymetry;
    }
    ModuleBathymetry::BathymetryHandle bathymetry = nullptr;
};

TEST_F(ModuleHydrodynamicMomentumCoriolis, UniformFlowGivesFTimesTheAcrossVelocity) {
    Make(3, 3, 2);
    Bathymetry(5);
    KU(2, 2) = 2;
    CloseU(2, 2, 1);
    h.VelocityV.Fill(0.1f);
    h.VelocityU.Fill(0.1f);
    h.CoriolisAcceleration.Fill(9.0f);
    Modify_Coriolis_Aceleration(h);
    for (int i = 1; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j)
            for (int k = 1; k <= 2; ++k) {
                if (i == 2 && j == 2 && k == 1)
                    EXPECT_EQ(h.CoriolisAcceleration(i, j, k), 9.0f);  // below the face's bottom layer
                else
                    EXPECT_FLOAT_EQ(h.CoriolisAcceleration(i, j, k), 1.0e-5f);
            }
    EXPECT_EQ(h.CoriolisAcceleration(2, 1, 1), 9.0f);  // a face that is not computed

    SetDirectionY(h);
    Modify_Coriolis_Aceleration(h);
    EXPECT_FLOAT_EQ(h.CoriolisAcceleration(2, 1, 1), -1.0e-5f);
    EXPECT_FLOAT_EQ(h.CoriolisAcceleration(3, 3, 2), -1.0e-5f);
    EXPECT_EQ(h.CoriolisAcceleration(1, 1, 1), 9.0f);  // a land-boundary V face

    // Where the frequency of both cells is 0, so is the acceleration.
    Coriolis(1, 2) = Coriolis(2, 2) = 0.0f;
    Modify_Coriolis_Aceleration(h);
    EXPECT_EQ(h.CoriolisAcceleration(2, 2, 2), 0.0f);
}

TEST_F(ModuleHydrodynamicMomentumCoriolis, CircularGridAddsTheCurvatureInTheXSweep) {
    Make(3, 3, 1);
    Wavy(h.VelocityV, 0.3, 0.2);
    Wavy(h.VelocityU, 0.3, 1.2);
    Bathymetry(5);
    Modify_Coriolis_Aceleration(h);
    const Array3D<float> plainX = h.CoriolisAcceleration;
    SetDirectionY(h);
    Modify_Coriolis_Aceleration(h);
    const Array3D<float> plainY = h.CoriolisAcceleration;
    ModuleBathymetry::KillBathymetry(bathymetry);

    Bathymetry(6, 1000.0f);
    Modify_Coriolis_Aceleration(h);
    for (int i = 2; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(h.CoriolisAcceleration(i, j, 1), plainY(i, j, 1));

    SetDirectionX(h);
    Modify_Coriolis_Aceleration(h);
    int readers = bathymetry->Header.Readers;
    EXPECT_EQ(readers, 0);  // the grid lines were given back
    Array1DView<const float> XX;
    ModuleBathymetry::GetGridXX(bathymetry, XX);
    const auto& V = h.VelocityV;
    for (int i = 1; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) {
            // The across velocity at the U face (i, j): the mean of the V faces
            // of the two cells, below (i) and above (i + 1); uniform distances.
            const double v = 0.5 * ((V(i, j - 1, 1) * 100.0 + V(i, j, 1) * 100.0) / 200.0 +
                                    (V(i + 1, j - 1, 1) * 100.0 + V(i + 1, j, 1) * 100.0) / 200.0);
            EXPECT_NEAR(h.CoriolisAcceleration(i, j, 1) - plainX(i, j, 1), v * v / (1000.0 + XX(j)), 1e-9);
        }
    ModuleBathymetry::UngetBathymetry1D(bathymetry, XX);
}

// On a circular grid whose origin puts grid line 2 on the axis (origin
// -100, XX(2) = 100) or line 1 (origin 0, XX(1) = 0, the land-boundary
// faces of the first column). Uniform U and V of 0.1, f = 1.0e-4.
TEST_F(ModuleHydrodynamicMomentumCoriolis, AComputedFaceOnTheAxisOfACircularGridStops) {
    struct Case {
        float Origin;
        int Direction;
        bool Stops;
        float Face22;  // the element of face (2, 2) when there is no stop
    };
    for (const Case c : {Case{-100.0f, 1, true, 9.0f}, Case{-100.0f, 2, false, -1.0e-5f},
                         Case{0.0f, 1, false, 1.0e-5f + 0.01f / 100.0f}}) {
        SCOPED_TRACE(::testing::Message() << "origin " << c.Origin << " direction " << c.Direction);
        Make(3, 3, 1);
        if (c.Direction == 2) SetDirectionY(h);
        h.VelocityU.Fill(0.1f);
        h.VelocityV.Fill(0.1f);
        h.CoriolisAcceleration.Fill(9.0f);
        Bathymetry(6, c.Origin);
        Output().Clear();
        if (c.Stops) {
            EXPECT_FATAL_REPORT(Modify_Coriolis_Aceleration(h), "Modify_Coriolis_Aceleration - Hydrodynamic - ERR04");
            const std::vector<std::string> lines = Output().OutLines();
            EXPECT_EQ(lines.empty() ? "" : lines.front(), " Radius zero at the face I, J= 1 2");
            for (float a : h.CoriolisAcceleration) EXPECT_EQ(a, 9.0f);  // refused before anything is written
        } else {
            Modify_Coriolis_Aceleration(h);
            for (float a : h.CoriolisAcceleration) EXPECT_TRUE(std::isfinite(a));
            EXPECT_FLOAT_EQ(h.CoriolisAcceleration(2, 2, 1), c.Face22);
        }
        EXPECT_EQ(bathymetry->Header.Readers, 0);  // the grid lines are given back, stop or not
        EXPECT_FALSE(bathymetry->Header.ReadLock);
        ModuleBathymetry::KillBathymetry(bathymetry);
    }
}

TEST_F(ModuleHydrodynamicMomentumCoriolis, AGridThatCannotAnswerStops) {
    Make(2, 2, 1);
    h.BathymetryID = nullptr;
    EXPECT_FATAL_REPORT(Modify_Coriolis_Aceleration(h), "Modify_Coriolis_Aceleration - Hydrodynamic - ERR01");
}

TEST_F(ModuleHydrodynamicMomentumCoriolis, MomentumTermsRunEachForcingUnderItsOption) {
    Make(5, 6, 1);
    Bathymetry(5);
    h.VelocityV.Fill(0.1f);
    for (int j = 1; j <= 6; ++j) IBV(5, j) = 1;
    h.CoriolisAcceleration.Fill(9.0f);
    MomentumTerms(h);
    EXPECT_EQ(h.CoriolisAcceleration(2, 2, 1), 9.0f);
    EXPECT_EQ(h.CoriolisBoundaryTerm(5, 3), NullReal);
    EXPECT_EQ(E(2, 2), 0.0);
    h.CORIOLIS = true;
    h.CORIOLISBOUNDARY = true;
    MomentumTerms(h);
    EXPECT_FLOAT_EQ(h.CoriolisAcceleration(2, 2, 1), 1.0e-5f);
    EXPECT_NEAR(h.CoriolisBoundaryTerm(5, 3), 2.0e-3, 1e-9);  // two steps of u f dx
}

class ModuleHydrodynamicMomentumBoundaryPotential : public MomentumGridTest {};

TEST_F(ModuleHydrodynamicMomentumBoundaryPotential, WithoutOpenBoundaryAllIsZero) {
    for (int size : {2, 5}) {
        Make(size, size, 2);
        Wavy(h.VelocityU, 0.3, 0.1);
        Wavy(h.VelocityV, 0.3, 0.7);
        CoriolisBoundaryLevel(h);
        for (float p : h.CoriolisBoundaryTerm) EXPECT_EQ(p, 0.0f);
    }
}

TEST_F(ModuleHydrodynamicMomentumBoundaryPotential, TheThreeEdgesFormOneChain) {
    Make(5, 6, 2);
    for (int j = 1; j <= 6; ++j) IBV(5, j) = IBV(2, j) = 1;  // north and south
    for (int i = 1; i <= 5; ++i) IBU(i, 2) = 1;              // west
    for (int j = 1; j <= 6; ++j)
        for (int k = 1; k <= 2; ++k) h.VelocityV(5, j, k) = 0.2f, h.VelocityV(2, j, k) = -0.1f;
    for (int i = 1; i <= 5; ++i)
        for (int k = 1; k <= 2; ++k) h.VelocityU(i, 2, k) = 0.3f;
    const double north = 0.2f * 1.0e-4f * 100.0, west = 0.3f * 1.0e-4f * 50.0, south = -0.1f * 1.0e-4f * 100.0;
    auto expected = [&](int i, int j) -> double {
        if (i == 5 && j >= 2 && j <= 5) return north * (j - 1);
        if (j == 1 && i >= 2 && i <= 3) return 4 * north + west * (4 - i);
        if (i == 1 && j == 2) return 4 * north + 2 * west;
        if (i == 1 && j >= 3 && j <= 5) return 4 * north + 2 * west + south * (j - 2);
        return 0.0;
    };
    for (bool alongY : {false, true}) {
        if (alongY) SetDirectionY(h);
        CoriolisBoundaryLevel(h);
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 7; ++j)
                EXPECT_NEAR(h.CoriolisBoundaryTerm(i, j), expected(i, j), 1e-9) << i << "," << j;
    }
}

TEST_F(ModuleHydrodynamicMomentumBoundaryPotential, APointWithoutBothFacesHoldsZeroAndTheChainGoesOn) {
    Make(4, 7, 1);
    for (int j = 1; j <= 7; ++j) IBV(4, j) = 1;
    IBV(4, 3) = 0;
    h.VelocityV.Fill(0.2f);
    CoriolisBoundaryLevel(h);
    const double step = 0.2f * 1.0e-4f * 100.0;
    const std::vector<double> row{0.0, step, 0.0, 0.0, 2 * step, 3 * step, 0.0};
    for (int j = 1; j <= 7; ++j) EXPECT_NEAR(h.CoriolisBoundaryTerm(4, j), row[j - 1], 1e-9) << j;
    EXPECT_NEAR(h.CoriolisBoundaryTerm(1, 2), 3 * step, 1e-9);  // the end of the chain
}

// Discharges of the recording fake, one cell each, in an X sweep unless said.
class ModuleHydrodynamicMomentumDischarges : public MomentumGridTest {
protected:
    void SetUp() override {
        MomentumGridTest::SetUp();
        ModuleDischarges::fake::Reset();
    }
    void TearDown() override {
        if (discharges) ModuleDischarges::fake::Destroy(discharges);
        ModuleDischarges::fake::Reset();
        MomentumGridTest::TearDown();
    }
    void Discharges(std::vector<ModuleDischarges::fake::ScriptedDischarge> script) {
        ModuleDischarges::fake::Scripted() = std::move(script);
        int stat = -1;
        ModuleDischarges::Construct_Discharges(discharges, discharges, nullptr, nullptr, &stat);
        ASSERT_EQ(stat, 0);
        h.DischargesID = discharges;
        h.CurrentTime = Date(2003, 6, 2, 1);
    }
    ModuleDischarges::DischargesHandle discharges = nullptr;
};

// A discharge at cell (I, J, K) with its flow and velocity components.
ModuleDischarges::fake::ScriptedDischarge Discharge(int I, int J, int K, float Flow, float U, float V = 0.0f) {
    ModuleDischarges::fake::ScriptedDischarge d;
    d.I = I, d.J = J, d.K = K, d.Flow = Flow, d.U = U, d.V = V;
    return d;
}

TEST_F(ModuleHydrodynamicMomentumDischarges, EachDischargeAddsItsMomentumToOneFace) {
    Make(3, 3, 2);
    h.VelocityUOld(1, 3, 2) = 0.4f;
    h.VelocityUOld(3, 3, 1) = 0.7f;
    h.WaterLevelOld(2, 2) = 0.125f;
    Discharges({Discharge(2, 2, 1, 2.0f, 0.5f),
                Discharge(2, 2, 1, 3.0f, 0.25f),    // the same face
                Discharge(1, 3, 2, -1.5f, 9.0f),    // leaving: the model's velocity
                Discharge(3, 3, 1, 0.0f, 9.0f),     // no flow
                Discharge(1, 1, 1, 1.0f, 2.0f),     // lower face land: the upper
                Discharge(3, 2, 2, 4.0f, 0.0f, 1.0f)});
    ZeroTerms();
    ModifyMomentumDischarge(h);
    EXPECT_EQ(E(2, 2, 1), 1.75);
    EXPECT_EQ(E(1, 3, 2), -1.5 * 0.4f);
    EXPECT_EQ(E(3, 3, 1), 0.0);
    EXPECT_EQ(E(1, 2, 1), 2.0);
    EXPECT_EQ(E(3, 2, 2), 0.0);
    double sum = 0.0;
    for (double e : h.ExplicitAcceleration) sum += std::fabs(e);
    EXPECT_DOUBLE_EQ(sum, 1.75 + 1.5 * 0.4f + 2.0);
    EXPECT_EQ(Output().Out(), "");
    // The level of the discharge's cell goes with the flow asked for.
    for (const auto& call : ModuleDischarges::fake::Calls())
        if (call.Operation == "GetDischargeWaterFlow" && call.DischargeID == 1) {
            EXPECT_EQ(call.SurfaceElevation, 0.125f);
        }

    // In the Y sweep the V component goes to the V faces.
    SetDirectionY(h);
    ZeroTerms();
    ModifyMomentumDischarge(h);
    EXPECT_EQ(E(3, 2, 2), 4.0);
}

TEST_F(ModuleHydrodynamicMomentumDischarges, MomentumIntoAClosedCellIsOnlyWarnedOf) {
    Make(3, 3, 1);
    CloseU(2, 2, 1);
    CloseU(2, 3, 1);
    Discharges({Discharge(2, 2, 1, 1.0f, 0.5f),
                Discharge(2, 2, 1, 1.0f, 0.0f),
                Discharge(2, 2, 1, -1.0f, 0.5f)});
    ZeroTerms();
    ModifyMomentumDischarge(h);
    for (double e : h.ExplicitAcceleration) EXPECT_EQ(e, 0.0);
    EXPECT_EQ(Output().OutLines(),
              (std::vector<std::string>{" WARNING_ - The Model is trying to discharge Momentum in a No Compute Face",
                                        " WARNING_ - ModifyMomentumDischarge - ModuleHydrodynamic - WARN01", "",
                                        " WARNING; INTERNAL; Discharge 1 (cell 2 2 1) brings momentum into a face "
                                        "that is not computed: its momentum is not taken (told once a run) - "
                                        "ModifyMomentumDischarge - ModuleHydrodynamic - WARN01.",
                                        ""}));
    // The log and the run's count of warnings take it once a run, not at
    // every step it recurs.
    ModifyMomentumDischarge(h);
    EXPECT_EQ(ModuleEnterData::WarningCount(), 1);
    const std::string log = ReadFile("Error_and_Messages_1.log");
    EXPECT_NE(log.find("WARNING    INTERNAL   Discharge 1 (cell 2 2 1) brings momentum into a face that is not computed: "
                       "its momentum is not taken (told once a run) - ModifyMomentumDischarge - ModuleHydrodynamic - "
                       "WARN01.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Discharge 3"), std::string::npos) << log;
}

TEST_F(ModuleHydrodynamicMomentumDischarges, FailedCallsStop) {
    struct Case {
        const char* Operation;
        bool AlongY;
        const char* Text;
    };
    for (const Case& c : {Case{"GetDischargesNumber", false, "ERR01"},
                          Case{"GetDischargesGridLocalization", false, "ERR02"},
                          Case{"GetDischargeWaterFlow", false, "ERR03"},
                          Case{"GetDischargeFlowVelocity", false, "ERR04"},
                          Case{"GetDischargeFlowVelocity", true, "ERR05"}}) {
        SCOPED_TRACE(c.Text);
        Make(3, 3, 1);
        if (!discharges) Discharges({Discharge(2, 2, 1, 1.0f, 0.5f)});
        if (c.AlongY) SetDirectionY(h);
        ModuleDischarges::fake::FailWith() = {{c.Operation, 7}};
        EXPECT_STOP(ModifyMomentumDischarge(h),
                    std::string("Sub. ModifyMomentumDischarge - ModuleHydrodynamic - ") + c.Text);
    }
    // A cell outside the model is a failed localisation too.
    ModuleDischarges::fake::FailWith().clear();
    ModuleDischarges::fake::Destroy(discharges);
    Discharges({Discharge(9, 2, 1, 1.0f, 0.5f)});
    EXPECT_STOP(ModifyMomentumDischarge(h), "Sub. ModifyMomentumDischarge - ModuleHydrodynamic - ERR02");
}

}  // namespace

// The active step: the slick's first-step state, its Fay area, the Fay and
// thickness-gradient spreading, and the Fay area of a spill.
#include "OilFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// These tests drive the active step of a slick and compare its areas and velocities with formulas
// worked out here. A fixed thickness field is handed to the step together with a volume and, in
// some tests, an area. The first step sets up volume, density, viscosity and area, and later steps
// build on the state kept in the slick, so the order of calls and the clock matter. Several tests
// also check that the readers taken on the grid and the map are given back, both after a normal
// step and after one that stops.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

constexpr double g = 9.81;

// Worked out in double, apart from the code under test. D is the density difference between water
// and oil divided by that of the water. It must be positive, because the sixth root of a negative
// number is not a number.
double FayArea(double volume, double D) { return 2.6714820328754607 * std::pow(std::pow(volume, 5) * g * D / 1e-12, 1.0 / 6.0); }

class ModuleOilSpreading : public OilTest {
protected:
    void SetUp() override {
        OilTest::SetUp();
        Thickness.Allocate(BoundsOf(Size2D{0, 4, 0, 4}), 0.0f);
        // The field rises by 0.001 per j and 0.002 per i, from 0.01 to 0.022, so both directions
        // have a gradient and they can be told apart.
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 4; ++i) Thickness(i, j) = 0.01f + 0.001f * static_cast<float>(j) + 0.002f * static_cast<float>(i);
    }
    int Active(OL::OilHandle h, float volume, std::optional<float> area = std::nullopt) {
        // Starts at -1 so that a call that returns without setting a status is noticed.
        int stat = -1;
        OL::OilActiveProcesses(h, Thickness, 15.0f, 1025.0f, volume, DT, area, &stat);
        return stat;
    }
    Array2D<float> Thickness;
};

TEST_F(ModuleOilSpreading, FayAreaOfASpill) {
    // For an API of 10 this is 999 * 0.9976 = 996.6, lighter than the 1027 taken for sea water.
    const double rho = 141358.5 / (10.0 + 131.5) * 0.9976;
    EXPECT_NEAR(rho, 996.6, 0.05);
    EXPECT_NEAR(OL::F_FayArea(100.0f, 10.0f), FayArea(100.0, (1027.0 - rho) / 1027.0), 1e-2);
    // The same formula gives about 1027.09 for an API of 5.8, just above 1027. The difference is
    // negative and no area exists.
    EXPECT_OIL_REPORT(OL::F_FayArea(100.0f, 5.8f), "INTERNAL", "Function  F_FayArea; Module ModuleOil. ERR01");
    // With neither an API nor a file to read it from, the call stops with its own code.
    EXPECT_OIL_REPORT(OL::F_FayArea(100.0f), "INTERNAL", "Function  F_FayArea; Module ModuleOil. ERR00");

    // The API of a keyword file, searched in the whole file.
    WriteFile("api.dat", "<BeginOrigin>\nAPI : 30\n<EndOrigin>\n");
    ED::EnterDataHandle file = nullptr;
    int stat = -1;
    ED::ConstructEnterData("api.dat", file, nullptr, 1, &stat);
    // The API stands in an origin block, not an oil block, and is still found; the result must
    // equal that of passing 30 directly.
    EXPECT_EQ(OL::F_FayArea(100.0f, std::nullopt, file), OL::F_FayArea(100.0f, 30.0f));
    ED::KillEnterData(file, &stat);
}

TEST_F(ModuleOilSpreading, FirstStepStartsTheSlick) {
    OL::OilHandle h = Start(kOilBase);
    ASSERT_EQ(Active(h, 50.0f), SUCCESS_);
    // 141358.5 / (30 + 131.5) = 875.28. The reference viscosity on the next line is the kinematic
    // 100 times this density divided by 1000.
    EXPECT_NEAR(h->Density15, 875.28f, 0.01f);
    EXPECT_NEAR(h->ViscRef, 87.53f, 0.01f);
    EXPECT_EQ(h->VolInic, 50.0f);
    EXPECT_EQ(h->VolumeOil, 50.0f);
    EXPECT_FLOAT_EQ(h->MassINI, h->Density15 * 50.0f);
    EXPECT_EQ(h->MassOil, h->MassINI);
    EXPECT_FLOAT_EQ(h->KinematicViscosity, 100.0f);
    EXPECT_EQ(h->ViscInic, h->Viscosity);
    EXPECT_EQ(h->ViscosityC4, 10.0f);
    // No area was passed, so the first step falls back on the Fay area of the volume.
    EXPECT_EQ(h->Area, OL::F_FayArea(50.0f, 30.0f));
    EXPECT_FLOAT_EQ(h->OilThickness, 50.0f / h->Area);
    EXPECT_EQ(h->EmulsionThickness, h->OilThickness);
    EXPECT_FALSE(h->FirstActiveStep);
    EXPECT_EQ(h->NextActiveComputeTime, ModuleTime::TimePlusSeconds(Begin, DT));
    // The thickness belongs to the caller, so the slick must not keep its view of it once the step
    // is over.
    EXPECT_TRUE(h->SlickThickness.IsNull());
    EXPECT_EQ(Grid->Header.Readers, 0);
    EXPECT_EQ(Map->Header.Readers, 0);

    // The quadratic below 38 cSt at 15 deg C, 10 above.
    for (const char* viscosity : {"30", "38.1"}) {
        OL::OilHandle v = Start("API : 30\nPOURPOINT : 0\nTEMPVISCREF : 15\nVISCREF : -1\nVISCCINREF : " +
                                std::string(viscosity) + "\n");
        Active(v, 50.0f);
        const float n = v->KinematicViscosity;
        EXPECT_NEAR(n, std::stof(viscosity), 1e-3f);
        EXPECT_FLOAT_EQ(v->ViscosityC4, n > 38.0f ? 10.0f : 1.413f + 0.4461f * n - 0.0059f * n * n) << viscosity;
    }
    EXPECT_NEAR(1.413 + 0.4461 * 38 - 0.0059 * 38 * 38, 9.845, 1e-3);
}

TEST_F(ModuleOilSpreading, ACallBeforeTheNextActiveTimeKeepsTheFirstStepAhead) {
    OL::OilHandle h = Start(kOilBase);
    // The due time is moved ahead of the clock. The call then reports success without doing
    // anything, so the initial volume is still null.
    h->NextActiveComputeTime = ModuleTime::TimePlusSeconds(Begin, 60.0f);
    EXPECT_EQ(Active(h, 50.0f), SUCCESS_);
    EXPECT_TRUE(h->FirstActiveStep);
    EXPECT_EQ(h->VolInic, NullReal);
    OL::Read_Lock(h);
    // A slick held for reading refuses the step and says so in its status.
    EXPECT_EQ(Active(h, 50.0f), READ_LOCKED_);
    OL::Read_Unlock(h);
}

TEST_F(ModuleOilSpreading, AThinSlickKeepsItsAreaAndDoesNotSpread) {
    for (const char* method : {"Fay", "ThicknessGradient"}) {
        OL::OilHandle h = Start(kOilBase + "SPREADINGMETHOD : " + method + "\n");
        // Set to a mark that the step would not produce, to show the difference between the
        // methods: Fay resets it to zero, while the gradient method leaves it alone and zeroes the
        // face velocities.
        h->SpreadingVelocity = 5.0f;
        // 0.01 over 1000 is a thickness of 1e-5, below the terminal thickness of 5.9089e-5 for an
        // API of 30.
        Active(h, 0.01f, 1000.0f);
        EXPECT_EQ(h->TeoricalArea, 1000.0f) << method;
        EXPECT_EQ(h->SpreadingVelocity, std::string(method) == "Fay" ? 0.0f : 5.0f);
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 4; ++i) {
                EXPECT_EQ(h->SpreadingVelocityX(i, j), 0.0f);
                EXPECT_EQ(h->SpreadingVelocityY(i, j), 0.0f);
            }
        // Once thin, the area stays.
        Advance(60.0f);
        Active(h, 0.01f, 1000.0f);
        EXPECT_EQ(h->TeoricalArea, 1000.0f);
    }
}

TEST_F(ModuleOilSpreading, FayAreaAndVelocityCarryTheirStateOverTwoSteps) {
    OL::OilHandle h = Start(kOilBase + "SPREADINGMETHOD : Fay\n");
    const double v0 = 50.0;
    // 50 over 100 is a thickness of 0.5, so the slick is thick enough to spread.
    Active(h, 50.0f, 100.0f);
    const double D = (1025.0 - h->Density) / 1025.0;
    // The later law is area = coefficient * sqrt(time). Dividing an area by this coefficient and
    // squaring gives the time at which the law would reach it.
    const double areaCoef = 1.6512997958360869 * std::cbrt(D * g * v0 * v0 / 0.001);
    const double first = FayArea(v0, D);
    EXPECT_NEAR(h->TeoricalArea / first, 1.0, 1e-5);
    EXPECT_NEAR(h->FayAreaCoefOld / areaCoef, 1.0, 1e-5);
    const double c = 0.06570313 * std::cbrt(D * g * v0 * v0 / 0.001);
    const double state1 = c / std::sqrt(2.617295 * std::cbrt(v0 / (D * g * 1e-6)));
    EXPECT_NEAR(h->FayVelocityState / state1, 1.0, 1e-5);
    EXPECT_NEAR(h->SpreadingVelocity / std::sqrt(2.0 * state1 / DT), 1.0, 1e-5);

    Advance(60.0f);
    Active(h, 50.0f);
    // The first area comes from the other formula, so it is turned into its equivalent time, DT is
    // added, and the area is taken from the new time.
    EXPECT_NEAR(h->TeoricalArea / (areaCoef * std::sqrt((first / areaCoef) * (first / areaCoef) + DT)), 1.0, 1e-5);
    // The velocity state falls as c / sqrt(time), so (c / state1) squared is the time to which DT
    // is added. Both steps get the velocity from the state as sqrt(2 * state / DT).
    const double state2 = c / std::sqrt((c / state1) * (c / state1) + DT);
    EXPECT_NEAR(h->FayVelocityState / state2, 1.0, 1e-5);
    EXPECT_NEAR(h->SpreadingVelocity / std::sqrt(2.0 * state2 / DT), 1.0, 1e-5);
    EXPECT_EQ(h->Area, 100.0f);  // the area of the first step stays for the processes

    // Another slick carries its own state.
    OL::OilHandle other = Start(kOilBase + "SPREADINGMETHOD : Fay\n");
    Active(other, 50.0f, 100.0f);
    EXPECT_NEAR(other->FayVelocityState / state1, 1.0, 1e-5);
}

TEST_F(ModuleOilSpreading, OilFlowsDownTheThicknessGradientThroughOpenFaces) {
    OL::OilHandle h = Start(kOilBase);
    // Faces inside the domain are open, but for one; those to the border are closed.
    Map->ComputeFacesU3D.Fill(0);
    Map->ComputeFacesV3D.Fill(0);
    // A U face (i, j) lies between cells (i, j - 1) and (i, j). With work cells 1 to 3, faces 2
    // and 3 are inside, and 1 and 4 form the border.
    for (int j = 2; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) Map->ComputeFacesU3D(i, j, 1) = 1;
    for (int j = 1; j <= 3; ++j)
        for (int i = 2; i <= 3; ++i) Map->ComputeFacesV3D(i, j, 1) = 1;
    // An inner face is shut although the thickness differs across it, so its zero velocity can
    // come only from the mask.
    Map->ComputeFacesU3D(2, 2, 1) = 0;
    ASSERT_EQ(Active(h, 50.0f, 100.0f), SUCCESS_);

    const float D = (1025.0f - h->Density) / 1025.0f;
    // One factor serves all faces in both directions; only the thickness difference and the centre
    // distance change from face to face.
    const float K = std::pow(D, 1.6f) * 10.0f * 9.81f * std::pow(50.0f * 50.0f / 0.001f, 1.0f / 6.0f);
    const auto& dzx = Grid->CenterDistanceX;
    const auto& dzy = Grid->CenterDistanceY;
    // Runs to 4 because there is one face more than there are cells, which brings in both closed
    // borders.
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            const bool open = Map->ComputeFacesU3D(i, j, 1) == 1;
            const float expected = open ? K * (Thickness(i, j - 1) - Thickness(i, j)) / dzx(i, j - 1) : 0.0f;
            EXPECT_FLOAT_EQ(h->SpreadingVelocityX(i, j), expected);
            // Thicker to the east: the oil moves west.
            if (open) { EXPECT_LT(h->SpreadingVelocityX(i, j), 0.0f); }
        }
    EXPECT_EQ(h->SpreadingVelocityX(2, 2), 0.0f);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) {
            const bool open = Map->ComputeFacesV3D(i, j, 1) == 1;
            // A V face lies between cells (i - 1, j) and (i, j), so here the difference is taken
            // along i.
            const float expected = open ? K * (Thickness(i - 1, j) - Thickness(i, j)) / dzy(i - 1, j) : 0.0f;
            EXPECT_FLOAT_EQ(h->SpreadingVelocityY(i, j), expected) << i << "," << j;
        }
    EXPECT_EQ(Grid->Header.Readers, 0);
    EXPECT_EQ(Map->Header.Readers, 0);
}

TEST_F(ModuleOilSpreading, StopsGiveTheViewsBack) {
    OL::OilHandle h = Start(kOilBase);
    int stat = -1;
    // An empty view in place of the thickness is refused with a stop of its own.
    EXPECT_OIL_REPORT(OL::OilActiveProcesses(h, OL::View2D{}, 15.0f, 1025.0f, 50.0f, DT, std::nullopt, &stat),
                      "INTERNAL", "Subroutine OilActiveProcesses; Module ModuleOil. ERR02");

    // An oil denser than any sea: the Fay area of its first step stops.
    OL::OilHandle heavy = Start("API : 5.8\nPOURPOINT : 0\nTEMPVISCREF : 15\nVISCREF : 100\n");
    EXPECT_OIL_REPORT(Active(heavy, 50.0f), "INTERNAL", "Function  F_FayArea; Module ModuleOil. ERR01");
    EXPECT_EQ(Grid->Header.Readers, 0);
    EXPECT_EQ(Map->Header.Readers, 0);
    // The slick must come out of the failed step idle, or later calls on it would find it still
    // locked.
    int ready = 0;
    OL::Ready(heavy, ready);
    EXPECT_EQ(ready, IDLE_);
}

}  // namespace

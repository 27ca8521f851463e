// The iteration of a soil step: sub-steps and time-step control, the
// convergence test, the water taken from the rain, and the iteration log.
#include "SoilColumnFixture.h"

#include <cmath>
#include <sstream>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;

std::string Data(const std::string& options = "") {
    return options + SoilProperty("Theta", Constant(0.3f)) + SoilProperty("ThetaR", Constant(0.05f)) +
           SoilProperty("ThetaS", Constant(0.45f)) + SoilProperty("alfa", Constant(1.0f)) +
           SoilProperty("nfit", Constant(2.0f)) + SoilProperty("lfit", Constant(0.5f)) +
           SoilProperty("CondutivityS", Constant(1e-5f));
}

const char* kHeader1 =
    "YY     MM   DD   HH   MM     SS       Iter  Time_Step TotalWaterVl TotalVolume WaterVolSUP WaterVolBOT  BPressure";
const char* kHeader2 =
    "                                                  s        m3           m3           m3          m3        m    ";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ModuleSoilLog, DataLinesInTheirColumns) {
    const IterationTotalsResult totals{1.5, 6.0, 0.25f, -0.125f};
    EXPECT_EQ(IterationLogLine(2003, 6, 1, 12, 30, 15.5f, 2, 3600.0f, totals, 0.0f),
              "2003.   6.   1.  12.  30.    15.50000  2 0.360000000000E+004  0.150000000000E+001  "
              "0.600000000000E+001  0.250000000000E+000 -0.125000000000E+000  0.000000000000E+000");
    const std::string many = IterationLogLine(2003, 6, 1, 0, 0, 0, 1000, 1.0f, totals, 0.0f);
    EXPECT_EQ(many.size(), 165u);
    EXPECT_EQ(many.substr(37, 3), "***");
}

// One column of three layers of 1 m, cells of 2 m x 3 m; the bottom closed.
class ModuleSoilIteration : public SoilColumnFixture {
protected:
    void Column(const std::string& options = "") {
        Build(BathymetryFile::Regular(1, 1, {3.0f}, 2.0f, 3.0f), CartesianLayers(3, 1.0f),
              Data("WATERCOLUMN : 0\n" + options), 1.0f);
        Me().BoundaryCode(1, 1, 1) = NoBoundaryCode;
        RefreshFaces();
    }
    // One step, as the step calls it.
    void Step() {
        Me().CurrentTime = Me().NextCompute;
        SoilIteration(Me());
    }
    std::vector<std::string> DataLines() {
        std::vector<std::string> lines = Lines(LogText());
        return {lines.begin() + 2, lines.end()};
    }
    static float LoggedDT(const std::string& line) { return std::stof(line.substr(40, 20)); }
    static int LoggedIterations(const std::string& line) { return std::stoi(line.substr(37, 3)); }
    double Water() {
        double sum = 0.0;
        for (int k = 1; k <= 3; ++k) sum += static_cast<double>(Me().Theta(1, 1, k)) * Me().CellVolume(1, 1, k);
        return sum;
    }
};

TEST_F(ModuleSoilIteration, HeaderAndLocationOfTheLog) {
    Column();
    EXPECT_EQ(Me().LocationI, 2);
    EXPECT_EQ(Me().LocationJ, 2);
    const std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kHeader1);
    EXPECT_EQ(lines[1], kHeader2);
}

TEST_F(ModuleSoilIteration, ALogCellOutsideTheFieldsStops) {
    EXPECT_FATAL_REPORT(Column("WL_LOCATION_J : 3\n"), "ConstructAsciiOutPut; ModuleSoil. ERR03");
}

TEST_F(ModuleSoilIteration, APassAtTheFirstIterationEnlargesTheStep) {
    Column("CONVERGE_TYPE : 4\n");
    Me().DT = 100.0f;
    const ModuleTime::DateTime next = Me().NextCompute;
    Step();
    const std::vector<std::string> lines = DataLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LoggedIterations(lines[0]), 2);
    EXPECT_EQ(lines[0].substr(40, 20), " 0.100000000000E+003");
    EXPECT_FLOAT_EQ(Me().DT, 130.0f);
    EXPECT_DOUBLE_EQ(ModuleTime::TimeMinusTime(Me().NextCompute, next), 130.0);
    // Near the end the step is cut to reach the end exactly.
    Me().NextCompute = ModuleTime::TimePlusSeconds(Me().EndTime, -100.0f);
    Step();
    EXPECT_EQ(Me().NextCompute, Me().EndTime);
    EXPECT_FLOAT_EQ(Me().DT, 100.0f);
}

TEST_F(ModuleSoilIteration, AStepBelowTheClockStepStops) {
    Column("CONVERGE_TYPE : 4\nMIN_ITER : 0\nMAX_ITER : 0\n");
    Me().DT = 1.0f;
    EXPECT_FATAL_REPORT(Step(), "SoilIteration ModuleSoil DTModel > DTsoil. ERR02");
}

TEST_F(ModuleSoilIteration, SubStepsCoverTheStepWhenTheTestNeverPasses) {
    // Every attempt fails (one iteration allowed); the minimum lies two halvings below.
    Column("LIMIT_ITER : 1\nMINIMUM_DT : 0.3\n");
    SoilObject& me = Me();
    me.ClockDT = 0.001f;
    me.BoundaryCode(1, 1, 1) = Velocity;
    me.VelocityImposed(1, 1, 1) = 1e-6f;
    me.BottomFlux(1, 1) = 0.0f;
    Step();
    std::vector<float> dts;
    for (const std::string& line : DataLines()) dts.push_back(LoggedDT(line));
    EXPECT_EQ(dts, (std::vector<float>{1.0f, 0.5f, 0.25f, 0.25f}));
    // 0.5 kept as two sub-steps of 0.25, then two of 0.25: the whole second.
    EXPECT_FLOAT_EQ(me.BottomFlux(1, 1), 1e-6f);
}

TEST_F(ModuleSoilIteration, AFailureInTheLastSubStepIsRetriedInsideTheStep) {
    // The bottom cell drains 0.02 a second. Its head curvature passes 200
    // between 0.3 and 0.29: before, the content test (0.015) passes a half
    // step and fails a whole one; after, the head test (tolerance 0) fails.
    Column("LIMIT_ITER : 3\nMINIMUM_DT : 0.2\nTHETA_TOLERANCE : 0.015\nHEAD_TOLERANCE : 0\n");
    SoilObject& me = Me();
    me.ClockDT = 0.001f;
    auto s2 = [](float x, float a) { return std::fabs(HeadCurvature(0.05f, 0.45f, x, 2.0f, 0.5f, a, 1e-6f)); };
    const float alfa = s2(0.3f, 1.0f) / 199.5f;
    ASSERT_GT(s2(0.29f, alfa), 200.5f);
    me.alfa.Fill(alfa);
    ComputeHeadCondutivity(me);
    me.BoundaryCode(1, 1, 1) = Velocity;
    me.VelocityImposed(1, 1, 1) = -0.02f;
    me.BottomFlux(1, 1) = 0.0f;
    Step();
    std::vector<float> dts;
    for (const std::string& line : DataLines()) dts.push_back(LoggedDT(line));
    // 1 fails; 0.5 passes as sub-step 1 of 2 and fails as 2 of 2; 0.25 fails as
    // 3 of 4 and is kept as 5 and 6 of 8; 7 and 8 of 8 fail below the minimum.
    EXPECT_EQ(dts, (std::vector<float>{1.0f, 0.5f, 0.5f, 0.25f, 0.125f, 0.125f}));
    EXPECT_FLOAT_EQ(me.BottomFlux(1, 1), -0.02f);
    EXPECT_NEAR(me.Theta(1, 1, 1), 0.28f, 1e-5f);
    EXPECT_FLOAT_EQ(me.DT, 0.2f);
}

TEST_F(ModuleSoilIteration, ANonFiniteStateFailsAndIsNeverKept) {
    Column("CONVERGE_TYPE : 4\nLIMIT_ITER : 3\nMINIMUM_DT : 0.6\n");
    SoilObject& me = Me();
    me.ClockDT = 0.001f;
    me.Theta(1, 1, 2) = std::nanf("");
    EXPECT_TRUE(CheckConvergence(me));
    EXPECT_FATAL_REPORT(Step(), "SoilIteration ModuleSoil. ERR03");
    const std::vector<std::string> lines = DataLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LoggedIterations(lines[0]), 4);
}

TEST_F(ModuleSoilIteration, RainIsTakenOncePerStep) {
    // Every iteration fails, so the one attempt runs three iterations and is kept.
    Column("LIMIT_ITER : 3\nMINIMUM_DT : 600\nTHETA_TOLERANCE : 0\nTHETA_TOLERANCE_SST : 0\nHEAD_TOLERANCE : 0\n");
    SoilObject& me = Me();
    me.ClockDT = 0.001f;
    me.DT = 1000.0f;  // the soil could take 0.017 m in the step
    me.BoundaryCode(1, 1, 3) = RainKind;
    me.Rain(1, 1) = 0.01f;
    me.AtmosphereFlux.Fill(0.0f);  // no atmosphere, as the step sets it
    const double before = Water();
    Step();
    ASSERT_EQ(LoggedIterations(DataLines().at(0)), 4);
    EXPECT_EQ(me.Rain(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(me.SurfaceFlux(1, 1), 0.01f);
    EXPECT_NEAR(Water() - before, 6.0 * 0.01, 1e-6);
}

TEST_F(ModuleSoilIteration, ConvergenceTestsAtTheirThresholds) {
    Column();
    SoilObject& me = Me();
    // Cell (1, 1, 2) alone differs from its reference.
    const float theta = 0.3f, reference = 0.31f;  // Δθ = 0.01
    auto s1 = [&](float x, float a) { return std::fabs(HeadSlope(0.05f, 0.45f, x, 2.0f, 0.5f, a, 1e-6f)); };
    auto s2 = [&](float x, float a) { return std::fabs(HeadCurvature(0.05f, 0.45f, x, 2.0f, 0.5f, a, 1e-6f)); };
    // Both scale with 1/α: α moves the minimum of each to just below or above its threshold.
    const float a1 = std::min(s2(theta, 1.0f), s2(reference, 1.0f));
    const float c1 = std::min(s1(theta, 1.0f), s1(reference, 1.0f));
    struct Case {
        const char* Name;
        int Type;
        float Alfa, Head, HeadRef, ThetaTolerance, HeadTolerance;
        bool Fails;
    };
    const Case cases[] = {
        {"type 1 at 200 tests the content", 1, a1 / 199.0f, -1.0f, -1.0f, 0.02f, 0.0f, false},
        {"type 1 at 200 fails the content", 1, a1 / 199.0f, -1.0f, -1.0f, 0.005f, 1e9f, true},
        {"type 1 above 200 tests the head", 1, a1 / 201.0f, -1.0f, -1.0f, 0.0f, 1e9f, false},
        {"type 1 above 200 fails the head", 1, a1 / 201.0f, -1.0f, -1.0f, 1.0f, 1e-3f, true},
        {"type 1 mixed heads pass", 1, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f, false},
        {"type 1 saturated", 1, 1.0f, 0.0f, 1.0f, 0.0f, 1e9f, true},
        {"type 2 at 3000 tests the head", 2, c1 / 2999.0f, -1.0f, -1.0f, 0.0f, 1e9f, false},
        {"type 2 above 3000 tests the content", 2, c1 / 3001.0f, -1.0f, -1.0f, 0.02f, 0.0f, false},
        {"type 2 above 3000 fails the content", 2, c1 / 3001.0f, -1.0f, -1.0f, 0.005f, 1e9f, true},
        {"type 2 mixed heads", 2, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, true},
        {"type 3 below saturation", 3, 1.0f, -1.0f, -1.5f, 1e9f, 0.0f, false},
        {"type 3 below saturation fails", 3, 1.0f, -1.0f, -1.5f, 1e-3f, 1e9f, true},
        {"type 3 mixed heads", 3, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, true},
        {"type 4 tests nothing", 4, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        me.ConvergeType = c.Type;
        me.Theta = me.ThetaOld;
        me.ThetaReference = me.Theta;
        me.Head.Fill(-1.0f);
        me.HeadReference.Fill(-1.0f);
        me.alfa.Fill(c.Alfa);
        me.Theta(1, 1, 2) = theta;
        me.ThetaReference(1, 1, 2) = reference;
        me.Head(1, 1, 2) = c.Head;
        me.HeadReference(1, 1, 2) = c.HeadRef;
        me.ThetaTolerance = c.ThetaTolerance;
        me.HeadTolerance = c.HeadTolerance;
        me.ThetaToleranceSST = 0.005f;  // below Δθ: a test against it fails
        me.SaturatedStorage = 1.0f;
        EXPECT_EQ(CheckConvergence(me), c.Fails);
    }
    // Type 2 also fails a saturated cell while the storage is the fill.
    me.ConvergeType = 2;
    me.ThetaToleranceSST = 1.0f;
    EXPECT_FALSE(CheckConvergence(me));
    me.SaturatedStorage = NullReal;
    EXPECT_TRUE(CheckConvergence(me));
}

}  // namespace

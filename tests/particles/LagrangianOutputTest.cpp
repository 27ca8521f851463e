// What the particle output computes per particle: the coordinates on a
// geographic grid's lines and the larvae conversion.
#include "LagrangianStepFixture.h"

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModuleLagrangianOutputValues : public LagrangianStepTest {};

// Lines 5 and 6 at 10 and 12 along X, 3 and 4 at 100 and 110 along Y: a
// particle at cell coordinates 4.25 (J) and 2.5 (I) lies a quarter and half
// across its cell.
TEST_F(ModuleLagrangianOutputValues, PositionOnTheGridLines) {
    Array1D<float> xx(Bounds<1>{{0}, {7}}, 0.0f), yy(Bounds<1>{{0}, {6}}, 0.0f);
    xx(5) = 10.0f;
    xx(6) = 12.0f;
    yy(3) = 100.0f;
    yy(4) = 110.0f;
    Me.ExternalVar.XX = xx;
    Me.ExternalVar.YY = yy;
    LG::Position p;
    p.J = 5;
    p.CellJ = 4.25f;
    p.I = 3;
    p.CellI = 2.5f;
    EXPECT_FLOAT_EQ(LG::PositionCellsToGridXY(Me, p, 1), 10.5f);
    EXPECT_FLOAT_EQ(LG::PositionCellsToGridXY(Me, p, 2), 105.0f);
}

TEST_F(ModuleLagrangianOutputValues, LarvaeLengthAndWeight) {
    struct Case {
        float Age, Length;
    };
    const Case cases[] = {{0.0f, 5.0f}, {11.0f, 10.0f}, {11.7f, 11.5f}, {46.0f, 36.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(LG::LarvaeLength(c.Age), c.Length) << c.Age;
    EXPECT_FLOAT_EQ(LG::LarvaeWeight(10.0f), std::exp(3.78f * std::log(10.0f) - 2.95f));
    CaptureOutput out;
    EXPECT_STOP(LG::LarvaeLength(46.5f), "ParticleOutput - ModuleLagrangian - ERR01");
    EXPECT_EQ(SplitLines(out.Out()), std::vector<std::string>{" Larvae to OLD...."});
}

}  // namespace
}  // namespace tidra::test

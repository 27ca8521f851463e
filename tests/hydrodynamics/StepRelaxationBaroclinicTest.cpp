// The baroclinic pressure force of the faces of a sweep, on hand-made columns.
#include "StepRelaxationFixture.h"

#include <gtest/gtest.h>

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicBaroclinic : public RelaxationRecordTest {
protected:
    // The force at layer k of face (i, j).
    float At(int i, int j, int k) { return H().BaroclinicForce(i, j, k); }
    // Density and layer thicknesses of the cell (i, j), from the bottom layer up.
    void Column(int i, int j, float rho, std::vector<float> thickness) {
        for (int k = 1; k <= static_cast<int>(thickness.size()); ++k) {
            density(i, j, k) = rho;
            cellThickness(i, j, k) = thickness[k - 1];
        }
    }
};

// Two layers of 1 m, 1026 on the left and 1025 on the right, centres 1000 m
// apart: masses 513 and 512.5 at 0.5 m, 1539 and 1537.5 at 1.5 m.
TEST_F(ModuleHydrodynamicBaroclinic, TwoLayerExampleInBothSweeps) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        const bool x = direction == 1;
        Make(x ? 1 : 2, x ? 2 : 1, 2);
        Column(1, 1, 1026.0f, {1.0f, 1.0f});
        Column(x ? 1 : 2, x ? 2 : 1, 1025.0f, {1.0f, 1.0f});
        if (x) SetDirectionX(H()); else SetDirectionY(H());
        ModifyBaroclinicForce(H());
        const int i = x ? 1 : 2, j = x ? 2 : 1;
        EXPECT_EQ(At(i, j, 2), 5.0e-4f);
        EXPECT_EQ(At(i, j, 1), 1.5e-3f);
        // The face of the first cell has the frame cell (1025) on its left.
        EXPECT_EQ(At(1, 1, 2), static_cast<float>(-0.5 / 1000.0));
    }
}

TEST_F(ModuleHydrodynamicBaroclinic, EqualColumnsGiveNoForce) {
    Make(3, 4, 3);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 5; ++j) {
            Column(i, j, 1027.0f, {2.0f, 1.5f, 0.5f});
            for (int k = 1; k <= 3; ++k) density(i, j, k) = 1028.0f - static_cast<float>(k);
        }
    for (int direction : {1, 2}) {
        if (direction == 1) SetDirectionX(H()); else SetDirectionY(H());
        ModifyBaroclinicForce(H());
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 3; ++i)
                for (int k = 1; k <= 3; ++k) EXPECT_EQ(At(i, j, k), 0.0f) << direction << i << j << k;
    }
}

// The centre of the face's bottom layer (1.5 m) lies below the left column
// (1.4 m): that layer is evaluated at 1.4 m in both columns.
TEST_F(ModuleHydrodynamicBaroclinic, ShallowColumnClipsTheDepth) {
    Make(1, 2, 2);
    Column(1, 1, 1026.0f, {0.4f, 1.0f});
    Column(1, 2, 1025.0f, {1.0f, 1.0f});
    ModifyBaroclinicForce(H());
    EXPECT_EQ(At(1, 2, 2), 5.0e-4f);
    EXPECT_FLOAT_EQ(At(1, 2, 1), 1.4e-3f);
    EXPECT_EQ(H().BaroclinicColumn1(1), static_cast<double>(0.4f) + 1.0);
}

TEST_F(ModuleHydrodynamicBaroclinic, SingleLayer) {
    Make(1, 2, 1);
    Column(1, 1, 1026.0f, {1.0f});
    Column(1, 2, 1025.0f, {1.0f});
    ModifyBaroclinicForce(H());
    EXPECT_EQ(At(1, 2, 1), 5.0e-4f);
    Column(1, 1, 1026.0f, {0.3f});  // centre 0.5 m below the left column
    ModifyBaroclinicForce(H());
    EXPECT_FLOAT_EQ(At(1, 2, 1), 3.0e-4f);
}

// A column of no thickness takes the integrated density at the top of its
// layer rather than dividing by its zero thickness.
TEST_F(ModuleHydrodynamicBaroclinic, LayerOfNoThicknessGivesTheMassAtItsTop) {
    Make(1, 2, 2);
    Column(1, 1, 1026.0f, {0.0f, 0.0f});
    Column(1, 2, 1025.0f, {1.0f, 1.0f});
    ModifyBaroclinicForce(H());
    EXPECT_EQ(At(1, 2, 2), 0.0f);
    EXPECT_EQ(At(1, 2, 1), 0.0f);
}

// Non-computed faces and layers below a face's bottom layer hold the null
// value; without BOUNDARYBAROCLINIC the faces next to the open boundary hold
// 0 from their bottom layer up, computed or not.
TEST_F(ModuleHydrodynamicBaroclinic, MasksAndOpenBoundaryFaces) {
    Make(2, 3, 3);
    Column(1, 1, 1026.0f, {1.0f, 1.0f, 1.0f});
    Column(2, 2, 1026.0f, {1.0f, 1.0f, 1.0f});
    facesU(1, 2, 3) = 0;
    kFloorU(1, 2) = 2;
    interiorU(1, 2) = 1;
    kFloorU(2, 2) = 2;
    interiorU(2, 3) = 1;
    ModifyBaroclinicForce(H());
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(At(1, 2, k), NullReal) << k;
    EXPECT_EQ(At(2, 2, 1), NullReal);
    EXPECT_LT(At(2, 2, 2), 0.0f);
    EXPECT_GT(At(2, 3, 3), 0.0f);

    H().BOUNDARYBAROCLINIC = false;
    ModifyBaroclinicForce(H());
    EXPECT_EQ(At(1, 2, 1), NullReal);
    EXPECT_EQ(At(1, 2, 2), 0.0f);
    EXPECT_EQ(At(1, 2, 3), 0.0f);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(At(2, 3, k), 0.0f) << k;
    EXPECT_LT(At(2, 2, 2), 0.0f);
}

// The force grows over INERTIAL_PERIODS inertial periods from RAMP_START,
// with the Coriolis frequency of the face: each cell's weighted by the
// other's width.
TEST_F(ModuleHydrodynamicBaroclinic, RampOverInertialPeriods) {
    struct Case {
        float Coriolis, Periods;
        double Fraction;  // of the ramp's length (INERTIAL_PERIODS inertial periods)
        bool Scaled;
    };
    const Case cases[] = {
        {1.0e-4f, 1.0f, 0.0, true},     // factor 0 at the start
        {1.0e-4f, 1.0f, 0.5, true},
        {1.0e-4f, 1.0f, -0.5, true},    // before the start: the elapsed time counts
        {1.0e-4f, 2.0f, 0.25, true},
        {1.0e-4f, 1.0f, 1.001, false},  // ramped in
        {0.0f, 1.0f, 10.0, true},       // the equator: never ramped in
        {1.0e-4f, 0.0f, 0.5, false},    // no periods: not ramped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Coriolis << " " << c.Periods << " " << c.Fraction);
        Make(1, 2, 2);
        Column(1, 1, 1026.0f, {1.0f, 1.0f});
        Column(1, 2, 1025.0f, {1.0f, 1.0f});
        coriolis(1, 1) = c.Coriolis;
        coriolis(1, 2) = 0.5f * c.Coriolis;
        widthX(1, 1) = 500.0f;
        const float f = static_cast<float>((1000.0 * c.Coriolis + 500.0 * (0.5f * c.Coriolis)) / 1500.0);
        const double length = (f != 0.0f ? 6.283185307179586 / f : 86400.0) * (c.Periods != 0.0f ? c.Periods : 1.0f);
        H().RAMP = true;
        H().INERTIAL_PERIODS = c.Periods;
        H().CurrentTime = H().RAMP_START + std::round(c.Fraction * length);
        ModifyBaroclinicForce(H());
        const float t = static_cast<float>(H().CurrentTime - H().RAMP_START);
        const float r = static_cast<float>(std::fabs(static_cast<double>(f) * t / 6.283185307179586 / c.Periods));
        ASSERT_EQ(r < 1.0f, c.Scaled);
        for (int k = 1; k <= 2; ++k) {
            const float full = k == 2 ? 5.0e-4f : 1.5e-3f;
            EXPECT_EQ(At(1, 2, k), c.Scaled ? static_cast<float>(static_cast<double>(full) * r) : full) << k;
        }
    }
}

TEST_F(ModuleHydrodynamicBaroclinic, LocateDepthLevel) {
    Array1D<double> bottoms(1, 4);  // layers 1 to 3 of 1 m, element 4 the surface
    const double depths[] = {3.0, 2.0, 1.0, 0.0};
    for (int k = 1; k <= 4; ++k) bottoms(k) = depths[k - 1];
    struct Case {
        int KBottom;
        double Depth;
        int Level;
    };
    const Case cases[] = {{1, 0.5, 3}, {1, 1.0, 3}, {1, 1.5, 2}, {1, 3.0, 1}, {1, 5.0, 1}, {2, 5.0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(LocateDepthLevel(3, c.KBottom, c.Depth, bottoms), c.Level) << c.KBottom << " " << c.Depth;
    // With no layer below the surface layer the profile is not read.
    const Array1DView<const double> none;
    EXPECT_EQ(LocateDepthLevel(3, 3, 5.0, none), 3);
    EXPECT_EQ(LocateDepthLevel(3, 4, 5.0, none), 3);
}

}  // namespace

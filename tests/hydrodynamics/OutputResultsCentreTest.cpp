// Cell-centred components of the face fields of the instance.
#include "OutputResultsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicCenterVelocity : public OutputResultsTest {
protected:
    Array3D<float> x, y;
    void Outputs(float fill) {
        x.Allocate(BoundsOf(H().Size), fill);
        y.Allocate(BoundsOf(H().Size), fill);
    }
};

// Every kind: half the sum of the two faces of a water cell, 0.0 on land and
// in the frame; a closed face (holding 0.0) gives half the open one.
TEST_F(ModuleHydrodynamicCenterVelocity, Kinds) {
    Start("RESIDUAL : 1\nBAROCLINIC_RADIATION : 1\n");
    HydrodynamicObject& h = H();
    SetFields(1);
    h.VelocityU(2, 3, 2) = 0.0f;  // the face towards the land cell (2, 3)
    // Residual fluxes whose mean a 4-byte sum would get wrong.
    h.ResidualFluxX(1, 2, 1) = 16777217.0;
    h.ResidualFluxX(1, 3, 1) = 16777221.0;
    LockViews();
    Outputs(-1.0f);
    using Field = std::function<double(int, int, int)>;
    const struct {
        int Kind;
        Field X, Y;
    } kinds[] = {
        {0, [&](int i, int j, int k) { return h.VelocityU(i, j, k); },
         [&](int i, int j, int k) { return h.VelocityV(i, j, k); }},
        {1, [&](int i, int j, int k) { return h.ResidualVelocityU(i, j, k); },
         [&](int i, int j, int k) { return h.ResidualVelocityV(i, j, k); }},
        {2, [&](int i, int j, int k) { return h.ResidualFluxX(i, j, k); },
         [&](int i, int j, int k) { return h.ResidualFluxY(i, j, k); }},
        {4, [&](int i, int j, int k) { return h.BaroclinicVelocityU(i, j, k); },
         [&](int i, int j, int k) { return h.BaroclinicVelocityV(i, j, k); }},
    };
    for (const auto& c : kinds) {
        CenterVelocity(h, x, y, c.Kind);
        for (int k : {1, 2}) {
            EXPECT_FLOAT_EQ(x(2, 1, k), 0.5 * (c.X(2, 1, k) + c.X(2, 2, k))) << c.Kind;
            EXPECT_FLOAT_EQ(y(2, 1, k), 0.5 * (c.Y(2, 1, k) + c.Y(3, 1, k))) << c.Kind;
            for (const auto& [i, j] : {std::pair{2, 3}, {0, 0}, {4, 2}}) {
                EXPECT_EQ(x(i, j, k), 0.0f) << c.Kind << " " << i << j;
                EXPECT_EQ(y(i, j, k), 0.0f) << c.Kind << " " << i << j;
            }
        }
        EXPECT_EQ(x(2, 2, 0), 0.0f);  // below the bottom layer
    }
    CenterVelocity(h, x, y, 0);
    EXPECT_FLOAT_EQ(x(2, 2, 2), 0.5f * h.VelocityU(2, 2, 2));
    CenterVelocity(h, x, y, 2);
    EXPECT_EQ(x(1, 2, 1), 16777220.0f);
}

// Kinds that do not exist, and kinds whose fields the run does not keep, stop
// before anything is written.
TEST_F(ModuleHydrodynamicCenterVelocity, UnknownKindsStop) {
    Start();
    LockViews();
    Outputs(7.0f);
    for (int kind : {3, 5, 1, 2, 4}) {
        EXPECT_STOP(CenterVelocity(H(), x, y, kind), "CenterVelocity - ModuleHydrodynamic - ERR00");
        EXPECT_EQ(std::count(x.begin(), x.end(), 7.0f), static_cast<long>(x.Size())) << kind;
        EXPECT_EQ(std::count(y.begin(), y.end(), 7.0f), static_cast<long>(y.Size())) << kind;
    }
}

// A water point in the last row or column of the arrays has no face beyond
// it: it counts as not water.
TEST_F(ModuleHydrodynamicCenterVelocity, NoFaceBeyondTheArrays) {
    Start();
    HydrodynamicObject& h = H();
    SetFields(1);
    Array3D<int>& water = model.Map->WaterPoints3D;
    const Array3D<int> kept = water;
    water(h.Size.IUB, 2, 1) = 1;
    water(2, h.Size.JUB, 1) = 1;
    LockViews();
    Outputs(-1.0f);
    CenterVelocity(h, x, y, 0);
    EXPECT_EQ(x(h.Size.IUB, 2, 1), 0.0f);
    EXPECT_EQ(y(2, h.Size.JUB, 1), 0.0f);
    EXPECT_FLOAT_EQ(x(3, 2, 1), 0.5f * (h.VelocityU(3, 2, 1) + h.VelocityU(3, 3, 1)));
    UnlockViews();
    water = kept;
}

}  // namespace

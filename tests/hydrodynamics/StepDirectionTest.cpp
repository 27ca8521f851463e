// The sweep direction and its views over the test basin.
#include "HydrodynamicBasin.h"

#include "hydrodynamics/HydrodynamicStep.h"

#include <gtest/gtest.h>

// Checks that the sweep-dependent views of the hydrodynamic object point at the U-side or V-side
// arrays without copying them. One test follows a full cycle of setting X, swapping to Y, clearing
// the views and reapplying the stored direction; the other starts from direction 0. Both lock the
// external views before any direction call.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicDirection : public HydrodynamicBasinTest {};

// Equal values are not enough: the view must share the array's storage and its index bounds. The
// null check comes first because two null pointers would otherwise compare equal.
template <class View, class Array>
bool Aliases(const View& v, const Array& a) {
    return !v.IsNull() && v.Data() == a.Data() && v.GetBounds() == a.GetBounds();
}

TEST_F(ModuleHydrodynamicDirection, ViewsShowTheArraysOfTheSweep) {
    Build({.Options = "WIND : 1\n"});
    HydrodynamicObject& h = H();
    LockViews();
    SetDirectionX(h);
    EXPECT_EQ((std::array{h.Direction, h.di, h.dj}), (std::array{1, 0, 1}));
    EXPECT_TRUE(Aliases(h.Velocity, h.VelocityU));
    // A write through the view must land in the U array itself, since the solver updates velocity
    // this way.
    h.Velocity(2, 3, 1) = 7.5f;
    EXPECT_EQ(h.VelocityU(2, 3, 1), 7.5f);
    EXPECT_TRUE(Aliases(h.VelocityAcrossOld, h.VelocityVOld));
    EXPECT_TRUE(Aliases(h.WaterFlux, h.WaterFluxX));
    EXPECT_TRUE(Aliases(h.ComputeFacesAlong3D, h.ExternalMap.ComputeFacesU));
    EXPECT_TRUE(Aliases(h.ImposedNormalFacesAlong, h.ExternalMap.ImposedFacesAU));
    EXPECT_TRUE(Aliases(h.ImposedTangentialFacesAcross, h.ExternalMap.ImposedFacesBV));
    EXPECT_TRUE(Aliases(h.AreaAcross, h.ExternalGeometry.FaceAreaV));
    EXPECT_TRUE(Aliases(h.CornerDistanceAcross, h.ExternalGrid.UFaceLength));
    EXPECT_TRUE(Aliases(h.CentreDistanceAlong, h.ExternalGrid.CenterDistanceX));

    // After the swap, along and across trade places: the U velocity, along in the X sweep, becomes
    // the across one, and the index step moves from j (0, 1) to i (1, 0).
    SwapDirection(h);
    EXPECT_EQ((std::array{h.Direction, h.di, h.dj}), (std::array{2, 1, 0}));
    EXPECT_TRUE(Aliases(h.Velocity, h.VelocityV));
    EXPECT_TRUE(Aliases(h.VelocityAcross, h.VelocityU));
    EXPECT_TRUE(Aliases(h.KFloorAlong, h.ExternalGeometry.KFloorV));
    EXPECT_TRUE(Aliases(h.CornerDistanceAcross, h.ExternalGrid.VFaceLength));

    // Without WIND, baroclinic radiation or a father the optional views stay null.
    EXPECT_TRUE(h.BaroclinicVelocity.IsNull());
    EXPECT_TRUE(h.BarotropicVelocity.IsNull());
    EXPECT_TRUE(h.SubVelocityAcross.IsNull());
    EXPECT_TRUE(h.SubWaterFluxAlong.IsNull());

    // The clearing keeps the imposed-face masks and the layer thickness.
    NullifyDirectionViews(h);
    EXPECT_TRUE(h.Velocity.IsNull());
    EXPECT_TRUE(h.WaterFluxAcross.IsNull());
    EXPECT_TRUE(h.ComputeFacesAlong3D.IsNull());
    EXPECT_TRUE(h.CornerDistanceAlong.IsNull());
    EXPECT_TRUE(Aliases(h.ImposedNormalFacesAlong, h.ExternalMap.ImposedFacesAV));
    EXPECT_TRUE(Aliases(h.LayerThicknessAlong, h.ExternalGeometry.FaceThicknessV));
    // Clearing leaves Direction at 2, and that stored value is enough to rebuild the Y views.
    ReapplyDirection(h);
    EXPECT_EQ(h.Direction, 2);
    EXPECT_TRUE(Aliases(h.Velocity, h.VelocityV));
}

// Direction 0 is neither sweep, so swapping must not turn it into 1 or 2, and reapplying must
// leave the cleared views null.
TEST_F(ModuleHydrodynamicDirection, NoDirectionChangesNothing) {
    Build({});
    HydrodynamicObject& h = H();
    LockViews();
    NullifyDirectionViews(h);
    h.Direction = 0;
    SwapDirection(h);
    ReapplyDirection(h);
    EXPECT_EQ(h.Direction, 0);
    EXPECT_TRUE(h.Velocity.IsNull());
    EXPECT_TRUE(h.WindStressAlong.IsNull());  // WIND 0
}

}  // namespace

// The values of a one-layer father spread over the three layers of its son:
// fluxes and face thicknesses by the son's layer thicknesses, velocities
// uniformly, the face column of the imposed faces on the edges, missing values.
#include "OutputNestingFixture.h"

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace H = ModuleHydrodynamic;
constexpr float Fill = -9.9e15f;
constexpr double Fill8 = -9899999475269632.0;

// The son's layers are 1, 2 and 7 m thick over its 10 m; U face (2, 3) and
// V face (3, 2) are compute faces, U faces (2, 1) and (2, 5) and V faces
// (1, 2) and (5, 2) imposed faces of the first kind on the edges.
class ModuleHydrodynamicSubModelOneLayer : public NestingTest {
protected:
    void Exchanged() {
        NestedLayout f, s;
        s.Layers = 3;
        s.Thicknesses = {0.1f, 0.2f, 0.7f};
        s.DT = 20.0f;
        BuildPair(f, s);
        if (HasFatalFailure()) return;
        FatherFields(0.0f, 0.3f, -0.2f);
        F().WaterFluxX.Fill(100.0);
        F().WaterFluxY.Fill(-50.0);
        Update(true);
    }
    void Actualize(bool first) { H::ActualizeSon3DWithFather2D(S(), first); }
};

TEST_F(ModuleHydrodynamicSubModelOneLayer, FluxesAndThicknessesFollowTheLayersVelocitiesAreUniform) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    H::HydrodynamicObject& s = S();
    ASSERT_EQ(s.SubModelType, 2);
    const float share[] = {0.1f, 0.2f, 0.7f};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const double part = share[k - 1];
        EXPECT_NEAR(s.SubWaterFluxX(2, 3, k), part, 1e-6);
        EXPECT_NEAR(s.WaterFluxX(2, 3, k), 25.0 * part, 1e-5);
        EXPECT_NEAR(s.WaterFluxY(3, 2, k), -25.0 * part, 1e-5);
        EXPECT_FLOAT_EQ(s.SubVelocityU(2, 3, k), 0.3f);
        EXPECT_FLOAT_EQ(s.VelocityU(2, 3, k), 0.3f);
        EXPECT_FLOAT_EQ(s.VelocityUOld(2, 3, k), 0.3f);
        EXPECT_FLOAT_EQ(s.SubVelocityV(3, 2, k), -0.2f);
        EXPECT_FLOAT_EQ(s.VelocityV(1, 2, k), -0.2f);
        // The father's 10 m column at the face shared out.
        EXPECT_NEAR(s.SubFaceThicknessU(2, 3, k), 10.0f * share[k - 1], 1e-5);
        EXPECT_NEAR(s.SubFaceThicknessV(3, 2, k), 10.0f * share[k - 1], 1e-5);
    }
    EXPECT_NEAR(s.WaterFluxX(2, 3, 1) + s.WaterFluxX(2, 3, 2) + s.WaterFluxX(2, 3, 3), 25.0, 1e-4);
    EXPECT_FLOAT_EQ(s.SubWaterLevel(2, 2), 0.0f);
    EXPECT_TRUE(s.FatherValuesSet);
}

TEST_F(ModuleHydrodynamicSubModelOneLayer, EdgeFacesTakeTheirGeometryFromTheNextFaceInward) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    H::HydrodynamicObject& s = S();
    ModuleGeometry::GeometryInstance& g = *s.GeometryID;
    // The U faces (2, 1) and (2, 5) on the edges in j, the V faces (1, 2) and
    // (5, 2) on the edges in i; each takes its geometry from the face inward.
    struct Side {
        const char* Name;
        Array3D<float>& Thickness;
        Array2D<int>& KFloor;
        Array3D<double>& Flux;
        Array3D<float>& SonThickness;
        std::pair<int, int> Low, LowInward, High, HighInward;
    };
    const Side sides[] = {
        {"U", g.FaceThicknessU, g.KFloorU, s.SubWaterFluxX, s.SubFaceThicknessU, {2, 1}, {2, 2}, {2, 5}, {2, 4}},
        {"V", g.FaceThicknessV, g.KFloorV, s.SubWaterFluxY, s.SubFaceThicknessV, {1, 2}, {2, 2}, {5, 2}, {4, 2}},
    };
    // The inward columns get layers of their own; the edge faces a bottom
    // layer that must not be used.
    const float inner[] = {2.0f, 3.0f, 5.0f}, outer[] = {5.0f, 3.0f, 2.0f};
    for (const Side& d : sides) {
        for (int k = 1; k <= 3; ++k) {
            d.Thickness(d.LowInward.first, d.LowInward.second, k) = inner[k - 1];
            d.Thickness(d.HighInward.first, d.HighInward.second, k) = outer[k - 1];
        }
        d.KFloor(d.Low.first, d.Low.second) = 3;
        d.KFloor(d.High.first, d.High.second) = 3;
        d.Flux(d.Low.first, d.Low.second, 3) = 1.0;
        d.Flux(d.High.first, d.High.second, 3) = 2.0;
    }
    s.CONTINUOUS = true;
    const double flux = s.WaterFluxX(2, 1, 1);
    Actualize(true);
    for (const Side& d : sides)
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(::testing::Message() << d.Name << " layer " << k);
            EXPECT_NEAR(d.Flux(d.Low.first, d.Low.second, k), inner[k - 1] / 10.0, 1e-6);
            EXPECT_NEAR(d.Flux(d.High.first, d.High.second, k), 2.0 * outer[k - 1] / 10.0, 1e-6);
            EXPECT_NEAR(d.SonThickness(d.Low.first, d.Low.second, k), inner[k - 1], 1e-5);
            EXPECT_NEAR(d.SonThickness(d.High.first, d.High.second, k), outer[k - 1], 1e-5);
        }
    EXPECT_EQ(s.WaterFluxX(2, 1, 1), flux);
}

TEST_F(ModuleHydrodynamicSubModelOneLayer, AFaceWithItsBottomAtTheSurfaceGetsOnlyTheSurfaceLayer) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    H::HydrodynamicObject& s = S();
    ModuleGeometry::GeometryInstance& g = *s.GeometryID;
    g.KFloorU(2, 3) = 3;
    g.FaceThicknessU(2, 3, 3) = 10.0f;
    s.SubVelocityU(2, 3, 1) = s.SubVelocityU(2, 3, 2) = 9.0f;
    s.SubFaceThicknessU(2, 3, 2) = 9.0f;
    s.NextVelocityU(2, 3, 3) = 0.6f;
    s.BRVELOCITY = true;
    Actualize(false);
    EXPECT_EQ(s.SubVelocityU(2, 3, 1), 9.0f);
    EXPECT_EQ(s.SubVelocityU(2, 3, 2), 9.0f);
    EXPECT_EQ(s.SubFaceThicknessU(2, 3, 2), 9.0f);
    EXPECT_FLOAT_EQ(s.SubVelocityU(2, 3, 3), 0.6f);
    EXPECT_FLOAT_EQ(s.SubFaceThicknessU(2, 3, 3), 10.0f);
}

TEST_F(ModuleHydrodynamicSubModelOneLayer, UncoveredFacesAreListedAndStopUnlessMissingIsNull) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    H::HydrodynamicObject& s = S();
    // A continuing run still spreads and checks every selected face.
    s.CONTINUOUS = true;
    s.SubWaterFluxX(2, 3, 3) = Fill8;
    const double flux = s.WaterFluxX(2, 3, 1);
    Output().Clear();
    EXPECT_FATAL_REPORT(Actualize(true), "ActualizeSon3DWithFather2D; Hydrodynamic. ERR06");
    EXPECT_NE(Output().Out().find(" Point [i,j,k] not covered 2 3 3\n"), std::string::npos) << Output().Out();
    s.SubWaterFluxX(2, 3, 3) = Fill8;
    s.MISSING_NULL = true;
    Actualize(true);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.SubWaterFluxX(2, 3, k), 0.0);
    EXPECT_EQ(s.WaterFluxX(2, 3, 1), flux);
}

TEST_F(ModuleHydrodynamicSubModelOneLayer, EachMissingFatherValueStopsOrGivesZeroInEveryLayer) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    H::HydrodynamicObject& s = S();
    ExpectEachMissingValue(
        {
            {&s.NextWaterLevel(2, 2), &s.SubWaterLevel(2, 2), -9.925f, true, "ERR07"},
            {&s.PreviousWaterLevel(1, 2), &s.SubWaterLevel(1, 2), -9.925f, false, "ERR08"},
            {&s.NextVelocityU(2, 3, 3), &s.SubVelocityU(2, 3, 1), 0.0f, true, "ERR09"},
            {&s.NextFaceThicknessU(2, 3, 3), &s.SubFaceThicknessU(2, 3, 1), 0.0f, true, "ERR10"},
            {&s.PreviousVelocityU(2, 1, 3), &s.SubVelocityU(2, 1, 1), 0.0f, false, "ERR11"},
            {&s.NextFaceThicknessU(2, 1, 3), &s.SubFaceThicknessU(2, 1, 1), 0.0f, false, "ERR12"},
            {&s.NextVelocityV(3, 2, 3), &s.SubVelocityV(3, 2, 1), 0.0f, true, "ERR13"},
            {&s.NextFaceThicknessV(3, 2, 3), &s.SubFaceThicknessV(3, 2, 1), 0.0f, true, "ERR14"},
            {&s.NextVelocityV(1, 2, 3), &s.SubVelocityV(1, 2, 1), 0.0f, false, "ERR15"},
            {&s.PreviousFaceThicknessV(1, 2, 3), &s.SubFaceThicknessV(1, 2, 1), 0.0f, false, "ERR16"},
        },
        "ActualizeSon3DWithFather2D; Hydrodynamic. ", [this](bool first) { Actualize(first); });
}

TEST_F(ModuleHydrodynamicSubModelOneLayer, ALockedSonModuleStopsTheCall) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        InstanceHeader* Locked;
        bool First;
        const char* Text;
    };
    const Row rows[] = {
        {&S().GeometryID->Header, true, "ERR01"},
        {&S().BathymetryID->Header, true, "ERR03"},
        {&S().TimeID->Header, false, "ERR05"},
    };
    S().PreviousFatherTime = S().BeginTime;
    S().NextFatherTime = S().BeginTime + 60.0f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        row.Locked->WriteLock = true;
        EXPECT_FATAL_REPORT(Actualize(row.First), std::string("ActualizeSon3DWithFather2D; Hydrodynamic. ") + row.Text);
        row.Locked->WriteLock = false;
        EXPECT_EQ(S().GeometryID->Header.Readers, 0);
        EXPECT_EQ(S().BathymetryID->Header.Readers, 0);
    }
}

// The geometry and bathymetry views are given back at the end, after the
// son's own views. Each row takes the lender's read locks away at the first
// "not covered" line, all but as many as the releases before the failing one
// take.
TEST_F(ModuleHydrodynamicSubModelOneLayer, EachFailingReleaseAtTheEndStops) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    H::HydrodynamicObject& s = S();
    InstanceHeader* geometry = &s.GeometryID->Header;
    InstanceHeader* bathymetry = &s.BathymetryID->Header;
    struct Row {
        InstanceHeader* Lender;
        int Readers;
        const char* Text;
    };
    // ReadUnLockSon gives two of the geometry's views back first.
    const Row rows[] = {
        {geometry, 2, "ERR17"}, {geometry, 3, "ERR18"}, {geometry, 4, "ERR19"},
        {geometry, 5, "ERR20"}, {bathymetry, 0, "ERR21"},
    };
    s.MISSING_NULL = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        s.SubWaterFluxX(2, 3, 3) = Fill8;
        {
            AtFirstLine tamper(
                [&] { *row.Lender = InstanceHeader{row.Lender->Users, row.Readers, false, row.Readers > 0}; });
            EXPECT_FATAL_REPORT(Actualize(true), std::string("ActualizeSon3DWithFather2D; Hydrodynamic. ") + row.Text);
            EXPECT_TRUE(tamper.Ran());
        }
        // The views not given back are dropped: nothing stays locked.
        for (InstanceHeader* h : {geometry, bathymetry, &s.MapID->Header, &s.HorizontalGridID->Header,
                                  &s.HorizontalMapID->Header}) {
            EXPECT_EQ(h->Readers, 0);
            EXPECT_FALSE(h->ReadLock);
        }
    }
}

}  // namespace
}  // namespace tidra::test

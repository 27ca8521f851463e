// The father values imposed on a son with the same layer count: the forward
// time weight, the first exchange's fluxes, the water level, the velocities
// and face thicknesses, missing values and the son's borrowed views.
#include "OutputNestingFixture.h"

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace H = ModuleHydrodynamic;
constexpr float Fill = -9.9e15f;

// Son faces of the 4 x 4 son (two layers): U face (2, 3) and V face (3, 2)
// are compute faces; U face (2, 1) and V face (1, 2) are imposed faces on the
// open boundary that are not computed.
class ModuleHydrodynamicSubModelValues : public NestingTest {
protected:
    // Father step 60 s, son step 20 s; the first exchange done.
    void Exchanged(const std::string& sonOptions = "") {
        NestedLayout f, s;
        f.Layers = 2;
        s.Layers = 2;
        s.DT = 20.0f;
        s.Options = sonOptions;
        BuildPair(f, s);
        if (HasFatalFailure()) return;
        FatherFields(0.5f, 0.2f, -0.1f);
        F().WaterFluxX.Fill(100.0);
        F().WaterFluxY.Fill(-50.0);
        Update(true);
    }
    void Actualize(bool first) { H::ActualizeSubModelValues(S(), first); }
};

TEST_F(ModuleHydrodynamicSubModelValues, TheWeightRunsForwardFromThePreviousToTheNextInstant) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    // The father's next step: level 0.8, U 0.4.
    F().LastStepTime = S().BeginTime + 60.0f;
    FatherFields(0.8f, 0.4f, -0.1f);
    struct Case {
        float Seconds, Level;
    };
    for (const Case c : {Case{0.0f, 0.5f}, {20.0f, 0.6f}, {40.0f, 0.7f}, {60.0f, 0.8f}}) {
        SCOPED_TRACE(c.Seconds);
        SonAt(c.Seconds);
        Update(false);
        EXPECT_EQ(S().PreviousFatherTime, S().BeginTime);
        // Boundary cells and imposed faces follow the father in time.
        EXPECT_NEAR(S().SubWaterLevel(1, 2), c.Level, 1e-6);
        EXPECT_NEAR(S().SubVelocityU(2, 1, 1), 0.2f + (c.Level - 0.5f) * 2.0f / 3.0f, 1e-6);
        // The interior and the compute faces keep the first exchange's values.
        EXPECT_FLOAT_EQ(S().SubWaterLevel(2, 2), 0.5f);
        EXPECT_FLOAT_EQ(S().SubVelocityU(2, 3, 1), 0.2f);
        EXPECT_EQ(S().CurrentTime.Year, ModuleTime::NullTimeValue);
    }
    // With the boundary relaxation of the velocity, the compute faces too.
    S().BRVELOCITY = true;
    SonAt(40.0f);
    Update(false);
    EXPECT_NEAR(S().SubVelocityU(2, 3, 1), 0.2f / 3.0f + 0.8f / 3.0f, 1e-6);
}

// The driver's order: the father steps to its next instant, then the son
// takes three steps, each clock advanced before its exchange. A father level
// rising linearly reaches the son's boundary as the same straight line.
TEST_F(ModuleHydrodynamicSubModelValues, ThreeSonStepsPerFatherStepFollowTheFatherInTime) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    auto level = [](float seconds) { return 0.5f + 0.005f * seconds; };
    std::vector<float> weights;
    for (int n = 1; n <= 6; ++n) {
        const float t = 20.0f * static_cast<float>(n);
        if (n % 3 == 1) {
            const float fatherTime = 60.0f * static_cast<float>((n + 2) / 3);
            F().LastStepTime = S().BeginTime + fatherTime;
            FatherFields(level(fatherTime), 0.0f, 0.0f);
        }
        SonAt(t);
        const ModuleTime::DateTime next = S().NextFatherTime;
        Update(false);
        // The father is read only at the first son step after its own.
        EXPECT_EQ(S().NextFatherTime == next, n % 3 != 1) << n;
        EXPECT_NEAR(S().SubWaterLevel(1, 2), level(t), 1e-5) << n;
        weights.push_back(H::FatherTimeWeight(S(), false, "weight"));
    }
    // The weight of the next instant runs 1/3, 2/3, 1 in each father interval.
    const std::vector<float> expected = {1.0f / 3, 2.0f / 3, 1.0f, 1.0f / 3, 2.0f / 3, 1.0f};
    for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_NEAR(weights[n], expected[n], 1e-6) << n;
    EXPECT_EQ(S().CurrentTime.Year, ModuleTime::NullTimeValue);
}

TEST_F(ModuleHydrodynamicSubModelValues, UncoveredFluxFacesAreListedThenStopUnlessMissingIsNull) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    S().SubWaterFluxX(2, 3, 1) = -9899999475269632.0;  // compute face
    S().SubWaterFluxY(1, 2, 2) = -9899999475269632.0;  // imposed face
    Output().Clear();
    EXPECT_FATAL_REPORT(Actualize(true), "ActualizeSubModelValues; Hydrodynamic. ERR04");
    EXPECT_NE(Output().Out().find(" Point [i,j,k] not covered 2 3 1\n Point [i,j,k] not covered 1 2 2\n"),
              std::string::npos)
        << Output().Out();

    S().MISSING_NULL = true;
    Output().Clear();
    Actualize(true);
    EXPECT_NE(Output().Out().find(" Point [i,j,k] not covered 2 3 1\n"), std::string::npos);
    EXPECT_EQ(S().SubWaterFluxX(2, 3, 1), 0.0);
    EXPECT_EQ(S().WaterFluxX(2, 3, 1), 0.0);
    EXPECT_EQ(S().WaterFluxY(1, 2, 2), 0.0);
    EXPECT_DOUBLE_EQ(S().WaterFluxX(2, 4, 1), 25.0);

    // A continuing run checks the imposed faces only and writes no flux.
    S().MISSING_NULL = false;
    S().CONTINUOUS = true;
    S().SubWaterFluxX(2, 3, 1) = -9899999475269632.0;
    S().SubWaterFluxX(2, 1, 1) = -9899999475269632.0;
    S().WaterFluxX(2, 1, 1) = 7.0;
    Output().Clear();
    EXPECT_FATAL_REPORT(Actualize(true), "ActualizeSubModelValues; Hydrodynamic. ERR04");
    EXPECT_EQ(Output().Out().find("not covered 2 3 1"), std::string::npos);
    EXPECT_NE(Output().Out().find("not covered 2 1 1"), std::string::npos);
    EXPECT_EQ(S().WaterFluxX(2, 1, 1), 7.0);
}

TEST_F(ModuleHydrodynamicSubModelValues, EachMissingFatherValueStopsOrGivesItsSubstitute) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    H::HydrodynamicObject& s = S();
    ExpectEachMissingValue(
        {
            // The level 0.75 x minimum water column above the 10 m bottom.
            {&s.NextWaterLevel(2, 2), &s.SubWaterLevel(2, 2), -9.925f, true, "ERR05"},
            {&s.PreviousWaterLevel(1, 2), &s.SubWaterLevel(1, 2), -9.925f, false, "ERR06"},
            {&s.NextVelocityU(2, 3, 1), &s.SubVelocityU(2, 3, 1), 0.0f, true, "ERR07"},
            {&s.NextFaceThicknessU(2, 3, 2), &s.SubFaceThicknessU(2, 3, 2), 0.0f, true, "ERR08"},
            {&s.PreviousVelocityU(2, 1, 1), &s.SubVelocityU(2, 1, 1), 0.0f, false, "ERR09"},
            {&s.NextFaceThicknessU(2, 1, 2), &s.SubFaceThicknessU(2, 1, 2), 0.0f, false, "ERR10"},
            {&s.NextVelocityV(3, 2, 1), &s.SubVelocityV(3, 2, 1), 0.0f, true, "ERR11"},
            {&s.NextFaceThicknessV(3, 2, 1), &s.SubFaceThicknessV(3, 2, 1), 0.0f, true, "ERR12"},
            {&s.NextVelocityV(1, 2, 2), &s.SubVelocityV(1, 2, 2), 0.0f, false, "ERR13"},
            {&s.PreviousFaceThicknessV(1, 2, 1), &s.SubFaceThicknessV(1, 2, 1), 0.0f, false, "ERR14"},
        },
        "ActualizeSubModelValues; Hydrodynamic. ", [this](bool first) { Actualize(first); });
}

TEST_F(ModuleHydrodynamicSubModelValues, DeadCellsAndFacesKeepTheirValues) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    S().DEADZONE = true;
    S().DeadZoneCells.Allocate(BoundsOf(S().Size), 0);
    S().DeadZoneCells(2, 3, 1) = 1;  // the lower U face (2, 3) only
    S().DeadZoneCells(2, 2, 2) = 1;  // the cell (2, 2) at the surface
    S().SubVelocityU(2, 3, 1) = 9.0f;
    S().SubWaterLevel(2, 2) = 9.0f;
    S().WaterLevel(2, 2) = 8.0f;
    S().WaterFluxX(2, 3, 1) = 7.0;
    S().NextVelocityU.Fill(0.3f);
    S().NextWaterLevel.Fill(0.6f);
    Actualize(true);
    EXPECT_EQ(S().SubVelocityU(2, 3, 1), 9.0f);
    EXPECT_EQ(S().WaterFluxX(2, 3, 1), 7.0);
    EXPECT_FLOAT_EQ(S().SubVelocityU(2, 3, 2), 0.3f);
    EXPECT_EQ(S().SubWaterLevel(2, 2), 9.0f);
    EXPECT_EQ(S().WaterLevel(2, 2), 8.0f);
    EXPECT_FLOAT_EQ(S().WaterLevel(2, 3), 0.6f);
}

TEST_F(ModuleHydrodynamicSubModelValues, TheFirstExchangeSetsTheSonsVelocitiesOnEveryWrittenFace) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    // Compute faces, imposed faces of both kinds; the land corner face keeps its own.
    EXPECT_FLOAT_EQ(S().VelocityU(2, 3, 1), 0.2f);
    EXPECT_FLOAT_EQ(S().VelocityU(2, 1, 2), 0.2f);
    EXPECT_FLOAT_EQ(S().VelocityU(1, 2, 1), 0.2f);
    EXPECT_FLOAT_EQ(S().VelocityV(1, 2, 2), -0.1f);
    EXPECT_FLOAT_EQ(S().VelocityVOld(1, 2, 2), -0.1f);
    EXPECT_EQ(S().VelocityU(1, 1, 1), 0.0f);
}

// ---------------------------------------------------------------------------
// The son's borrowed views.

TEST_F(ModuleHydrodynamicSubModelValues, ALockedSonModuleStopsTheBorrowing) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        InstanceHeader* Locked;
        bool First;
        const char* Text;
    };
    const Row rows[] = {
        {&S().HorizontalGridID->Header, true, "ReadLockSon; Hydrodynamic. ERR01"},
        {&S().MapID->Header, true, "ReadLockSon; Hydrodynamic. ERR02"},
        {&S().HorizontalMapID->Header, true, "ReadLockSon; Hydrodynamic. ERR07"},
        {&S().BathymetryID->Header, true, "ActualizeSubModelValues; Hydrodynamic. ERR02"},
        {&S().GeometryID->Header, true, "ActualizeSubModelValues; Hydrodynamic. ERR03"},
        {&S().TimeID->Header, false, "ActualizeSubModelValues; Hydrodynamic. ERR01"},
    };
    // A previous instant of its own, so that the weight asks the clock.
    S().PreviousFatherTime = S().BeginTime;
    S().NextFatherTime = S().BeginTime + 60.0f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        row.Locked->WriteLock = true;
        EXPECT_FATAL_REPORT(Actualize(row.First), row.Text);
        row.Locked->WriteLock = false;
        for (InstanceHeader* h : {&S().HorizontalGridID->Header, &S().MapID->Header, &S().GeometryID->Header,
                                  &S().HorizontalMapID->Header, &S().BathymetryID->Header}) {
            EXPECT_EQ(h->Readers, 0);
            EXPECT_FALSE(h->ReadLock);
        }
    }
    // The geometry is asked for its distances after the map's imposed faces.
    H::SonViews views;
    S().GeometryID->Header.WriteLock = true;
    EXPECT_FATAL_REPORT(H::ReadLockSon(S(), views), "ReadLockSon; Hydrodynamic. ERR05");
    for (InstanceHeader* h : {&S().HorizontalGridID->Header, &S().MapID->Header, &S().GeometryID->Header})
        *h = InstanceHeader{h->Users, 0, false, false};
}

TEST_F(ModuleHydrodynamicSubModelValues, EachFailingReleaseOfTheSonsViewsStops) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        InstanceHeader* Lender;
        int Readers;
        const char* Text;
    };
    InstanceHeader* map = &S().MapID->Header;
    InstanceHeader* geometry = &S().GeometryID->Header;
    InstanceHeader* horizontalMap = &S().HorizontalMapID->Header;
    InstanceHeader* grid = &S().HorizontalGridID->Header;
    const Row rows[] = {
        {map, 0, "ERR01"},      {map, 1, "ERR02"},          {map, 2, "ERR03"},  {map, 3, "ERR04"},
        {geometry, 0, "ERR07"}, {geometry, 1, "ERR08"},     {map, 4, "ERR09"},  {horizontalMap, 0, "ERR09a"},
        {map, 5, "ERR10"},      {map, 6, "ERR11"},          {grid, 0, "ERR12"}, {grid, 1, "ERR13"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        H::SonViews views;
        H::ReadLockSon(S(), views);
        EXPECT_EQ(map->Readers, 7);
        *row.Lender = InstanceHeader{row.Lender->Users, row.Readers, false, row.Readers > 0};
        EXPECT_FATAL_REPORT(H::ReadUnLockSon(S(), views), std::string("ReadUnLockSon; Hydrodynamic. ") + row.Text);
        for (InstanceHeader* h : {map, geometry, horizontalMap, grid}) *h = InstanceHeader{h->Users, 0, false, false};
    }
}

// The bathymetry is given back last, after the son's views: taking its read
// lock away at the first "not covered" line makes that release fail.
TEST_F(ModuleHydrodynamicSubModelValues, AFailingReleaseOfTheBathymetryStops) {
    Exchanged();
    ASSERT_FALSE(HasFatalFailure());
    InstanceHeader* bathymetry = &S().BathymetryID->Header;
    S().MISSING_NULL = true;
    S().SubWaterFluxX(2, 3, 1) = -9899999475269632.0;
    {
        AtFirstLine tamper([&] { *bathymetry = InstanceHeader{bathymetry->Users, 0, false, false}; });
        EXPECT_FATAL_REPORT(Actualize(true), "ActualizeSubModelValues; Hydrodynamic. ERR15");
        EXPECT_TRUE(tamper.Ran());
    }
    // The son's views went back before.
    for (InstanceHeader* h : {bathymetry, &S().MapID->Header, &S().GeometryID->Header, &S().HorizontalGridID->Header,
                              &S().HorizontalMapID->Header}) {
        EXPECT_EQ(h->Readers, 0);
        EXPECT_FALSE(h->ReadLock);
    }
}

}  // namespace
}  // namespace tidra::test

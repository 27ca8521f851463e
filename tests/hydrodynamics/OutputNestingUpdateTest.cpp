// The exchange of a son with its father: the first call, the reads of later
// father steps, the borrowing of the father's fields and its failures.
#include "OutputNestingFixture.h"

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace H = ModuleHydrodynamic;
constexpr float Fill = -9.9e15f;

bool IsNull(const ModuleTime::DateTime& t) {
    for (int n = 0; n < 6; ++n)
        if (t[n] != ModuleTime::NullTimeValue) return false;
    return true;
}

class ModuleHydrodynamicSubModelUpdate : public NestingTest {
protected:
    // Father step 60 s, son step 20 s (or equal), two layers each.
    void Pair(float sonDT = 20.0f, const std::string& sonOptions = "", int sonLayers = 2) {
        NestedLayout f, s;
        f.Layers = 2;
        s.Layers = sonLayers;
        s.DT = sonDT;
        s.Options = sonOptions;
        BuildPair(f, s);
        if (HasFatalFailure()) return;
        FatherFields(0.5f, 0.2f, -0.1f);
        F().WaterFluxX.Fill(100.0);
        F().WaterFluxY.Fill(-50.0);
    }
    const ModuleTime::DateTime& Begin() { return S().BeginTime; }
};

TEST_F(ModuleHydrodynamicSubModelUpdate, ASonNotIdleIsLeftUntouched) {
    Pair();
    ASSERT_FALSE(HasFatalFailure());
    int stat = -1;
    S().Header.ReadLock = true;
    S().Header.Readers = 1;
    Update(true, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    S().Header = InstanceHeader{S().Header.Users, 0, true, false};
    Update(true, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    S().Header = InstanceHeader{S().Header.Users, 0, false, false};
    EXPECT_EQ(S().SubModelType, 0);
    EXPECT_FALSE(S().FatherValuesSet);
    H::UpdateSubModel(nullptr, father.Hydro, true, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    // Without a father nothing is done either.
    H::UpdateSubModel(son.Hydro, nullptr, true, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_FALSE(S().Header.WriteLock);
    EXPECT_EQ(S().SubModelType, 0);
}

TEST_F(ModuleHydrodynamicSubModelUpdate, FirstCallReadsTheFatherAndStartsTheSonFromIt) {
    Pair();
    ASSERT_FALSE(HasFatalFailure());
    const int mapReaders = F().MapID->Header.Readers, geometryReaders = F().GeometryID->Header.Readers;
    Update(true);
    ASSERT_FALSE(HasFatalFailure());
    H::HydrodynamicObject& s = S();
    EXPECT_TRUE(s.TimeInterpolation);
    EXPECT_TRUE(IsNull(s.PreviousFatherTime));
    EXPECT_EQ(s.NextFatherTime, Begin());
    EXPECT_TRUE(s.FatherValuesSet);
    // Both instants hold the father's initial field.
    EXPECT_TRUE(std::equal(s.NextWaterLevel.begin(), s.NextWaterLevel.end(), s.PreviousWaterLevel.begin()));
    EXPECT_TRUE(std::equal(s.NextVelocityV.begin(), s.NextVelocityV.end(), s.PreviousVelocityV.begin()));
    EXPECT_TRUE(std::equal(s.NextFaceThicknessU.begin(), s.NextFaceThicknessU.end(),
                           s.PreviousFaceThicknessU.begin()));
    for (int k = 1; k <= 2; ++k) {
        EXPECT_FLOAT_EQ(s.NextVelocityU(2, 3, k), 0.2f);
        EXPECT_FLOAT_EQ(s.NextVelocityV(3, 2, k), -0.1f);
    }
    // Level, velocities and fluxes of the son from the father's.
    // Every open cell, boundary included; the corner cells are not open.
    for (auto [i, j] : {std::pair{2, 2}, {1, 2}, {3, 4}}) {
        EXPECT_FLOAT_EQ(s.SubWaterLevel(i, j), 0.5f);
        EXPECT_FLOAT_EQ(s.WaterLevel(i, j), 0.5f);
        EXPECT_FLOAT_EQ(s.WaterLevelOld(i, j), 0.5f);
    }
    EXPECT_EQ(s.SubWaterLevel(1, 1), Fill);
    EXPECT_FLOAT_EQ(s.SubVelocityU(2, 3, 1), 0.2f);
    EXPECT_FLOAT_EQ(s.VelocityU(2, 3, 1), 0.2f);
    EXPECT_FLOAT_EQ(s.VelocityUOld(2, 3, 2), 0.2f);
    EXPECT_FLOAT_EQ(s.VelocityV(3, 2, 2), -0.1f);
    // Flux per unit width of the father's 100 m faces, times the son's 25 m
    // U faces and 50 m V faces.
    EXPECT_DOUBLE_EQ(s.SubWaterFluxX(2, 3, 1), 1.0);
    EXPECT_DOUBLE_EQ(s.WaterFluxX(2, 3, 1), 25.0);
    EXPECT_DOUBLE_EQ(s.SubWaterFluxY(3, 2, 2), -0.5);
    EXPECT_DOUBLE_EQ(s.WaterFluxY(3, 2, 2), -25.0);
    // The father's thickness at a U face: half of its 10 m column.
    EXPECT_FLOAT_EQ(s.SubFaceThicknessU(2, 3, 1), 5.0f);
    EXPECT_FLOAT_EQ(s.SubFaceThicknessUOld(2, 3, 1), 5.0f);
    // The son's geometry was recomputed from the father's level at the son's
    // time between steps, the null time.
    EXPECT_FLOAT_EQ(s.GeometryID->WaterColumnCell(2, 2), 10.5f);
    EXPECT_TRUE(IsNull(s.GeometryID->ActualTime));
    EXPECT_TRUE(IsNull(s.MapID->LastUpdate));
    // Everything borrowed was given back.
    EXPECT_EQ(F().Header.Readers, 0);
    EXPECT_FALSE(F().Header.ReadLock);
    EXPECT_EQ(F().MapID->Header.Readers, mapReaders);
    EXPECT_EQ(F().GeometryID->Header.Readers, geometryReaders);
    EXPECT_FALSE(s.Header.WriteLock);
    EXPECT_EQ(s.Header.Readers, 0);
}

TEST_F(ModuleHydrodynamicSubModelUpdate, LaterCallsReadOnlyANewerFatherStep) {
    Pair();
    ASSERT_FALSE(HasFatalFailure());
    Update(true);
    // The father has not stepped past the next instant: nothing read.
    F().LastStepTime = Begin();
    FatherFields(0.8f, 0.4f, 0.1f);
    SonAt(20.0f);
    Update(false);
    EXPECT_EQ(S().NextFatherTime, Begin());
    EXPECT_TRUE(IsNull(S().PreviousFatherTime));
    EXPECT_FLOAT_EQ(S().NextWaterLevel(2, 2), 0.5f);
    EXPECT_FLOAT_EQ(S().NextVelocityU(2, 3, 1), 0.2f);
    // A new father step: Previous takes over the old Next.
    F().LastStepTime = Begin() + 60.0f;
    Update(false);
    EXPECT_EQ(S().PreviousFatherTime, Begin());
    EXPECT_EQ(S().NextFatherTime, Begin() + 60.0f);
    EXPECT_FLOAT_EQ(S().PreviousWaterLevel(2, 2), 0.5f);
    EXPECT_FLOAT_EQ(S().NextWaterLevel(2, 2), 0.8f);
    EXPECT_FLOAT_EQ(S().PreviousVelocityU(2, 3, 2), 0.2f);
    EXPECT_FLOAT_EQ(S().NextVelocityU(2, 3, 2), 0.4f);
    EXPECT_FLOAT_EQ(S().NextVelocityV(3, 2, 1), 0.1f);
    // The fluxes are read on the first call only.
    F().WaterFluxX.Fill(300.0);
    F().LastStepTime = Begin() + 120.0f;
    Update(false);
    EXPECT_DOUBLE_EQ(S().SubWaterFluxX(2, 3, 1), 1.0);
    EXPECT_EQ(S().PreviousFatherTime, Begin() + 60.0f);
}

TEST_F(ModuleHydrodynamicSubModelUpdate, EqualStepsReadStraightIntoTheCurrentArraysAtEveryFatherStep) {
    Pair(60.0f, "BRWATERLEVEL : 1\n");
    ASSERT_FALSE(HasFatalFailure());
    Update(true);
    EXPECT_FALSE(S().TimeInterpolation);
    for (int n = 1; n <= 2; ++n) {
        F().LastStepTime = Begin() + 60.0f * static_cast<float>(n);
        FatherFields(0.5f + 0.1f * static_cast<float>(n), 0.0f, 0.0f);
        SonAt(60.0f * static_cast<float>(n));
        Update(false);
        EXPECT_EQ(S().NextFatherTime, F().LastStepTime);
        EXPECT_FLOAT_EQ(S().SubWaterLevel(2, 2), 0.5f + 0.1f * static_cast<float>(n));
    }
}

TEST_F(ModuleHydrodynamicSubModelUpdate, ThicknessCopiesHoldThePreviousCall) {
    // A continuing run leaves the copies to the exchange itself.
    Pair();
    ASSERT_FALSE(HasFatalFailure());
    S().CONTINUOUS = true;
    Update(true);
    EXPECT_EQ(S().SubFaceThicknessUOld(2, 3, 1), Fill);
    EXPECT_EQ(S().SubFaceThicknessVOld(3, 2, 1), Fill);
    const float u = S().SubFaceThicknessU(2, 3, 1), v = S().SubFaceThicknessV(3, 2, 1);
    Update(false);
    EXPECT_EQ(S().SubFaceThicknessUOld(2, 3, 1), u);
    EXPECT_EQ(S().SubFaceThicknessVOld(3, 2, 1), v);
}

TEST_F(ModuleHydrodynamicSubModelUpdate, AContinuingRunKeepsItsOwnState) {
    Pair();
    ASSERT_FALSE(HasFatalFailure());
    S().CONTINUOUS = true;
    const ModuleTime::DateTime geometryTime = S().GeometryID->ActualTime;
    const float level = S().WaterLevel(2, 2), column = S().GeometryID->WaterColumnCell(2, 2);
    const double flux = S().WaterFluxX(2, 3, 1);
    const float velocity = S().VelocityU(2, 3, 1), old = S().VelocityUOld(2, 3, 1);
    Update(true);
    EXPECT_EQ(S().GeometryID->ActualTime, geometryTime);
    EXPECT_EQ(S().GeometryID->WaterColumnCell(2, 2), column);
    EXPECT_EQ(S().WaterLevel(2, 2), level);
    EXPECT_EQ(S().WaterFluxX(2, 3, 1), flux);
    EXPECT_EQ(S().VelocityU(2, 3, 1), velocity);
    EXPECT_EQ(S().VelocityUOld(2, 3, 1), old);
    // The sub-model fields are still filled: the boundary level, the imposed faces.
    EXPECT_FLOAT_EQ(S().SubWaterLevel(1, 2), 0.5f);
    EXPECT_TRUE(S().FatherValuesSet);
}

TEST_F(ModuleHydrodynamicSubModelUpdate, ADeadZoneRecomputesTheGeometryFromTheSonsOwnLevel) {
    NestedLayout f, s;
    s.Options = "DEADZONE : 1\nDEADZONE_FILE : son/deadzone.dat\n";
    auto& script = ModuleBoxDif::fake::Scripted();
    script.Boxes3D.Allocate(Bounds<3>{{0, 0, 0}, {5, 5, 2}}, -999999);
    script.Boxes3D(2, 2, 1) = 1;
    BuildPair(f, s);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(S().DeadZoneCells(2, 2, 1), 0);
    FatherFields(0.5f, 0.0f, 0.0f);
    const float own = S().WaterLevel(2, 2);
    Update(true);
    // The dead cell keeps its own level, and the geometry follows it there.
    EXPECT_EQ(S().WaterLevel(2, 2), own);
    EXPECT_FLOAT_EQ(S().WaterLevel(2, 3), 0.5f);
    EXPECT_FLOAT_EQ(S().GeometryID->WaterColumnCell(2, 2), 10.0f + own);
    EXPECT_FLOAT_EQ(S().GeometryID->WaterColumnCell(2, 3), 10.5f);
}

TEST_F(ModuleHydrodynamicSubModelUpdate, AOneLayerFatherLandsInTheSonsTopLayer) {
    NestedLayout f, s;
    s.Layers = 3;
    s.DT = 20.0f;
    BuildPair(f, s);
    ASSERT_FALSE(HasFatalFailure());
    S().CONTINUOUS = true;
    FatherFields(0.5f, 0.3f, 0.0f);
    Update(true);
    EXPECT_EQ(S().SubModelType, 2);
    EXPECT_FLOAT_EQ(S().NextVelocityU(2, 3, 3), 0.3f);
    EXPECT_EQ(S().NextVelocityU(2, 3, 1), Fill);
}

// ---------------------------------------------------------------------------
// Borrowing the father's fields.

TEST_F(ModuleHydrodynamicSubModelUpdate, ALockedFatherOrModuleStopsTheRead) {
    Pair();
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        InstanceHeader* Locked;
        const char* Text;
    };
    const Row rows[] = {
        {&F().MapID->Header, "ReadLockFather; Hydrodynamic. ERR02"},
        {&F().Header, "ReadLockFather; Hydrodynamic. ERR04"},
        {&F().GeometryID->Header, "ReadLockFather; Hydrodynamic. ERR07"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        row.Locked->WriteLock = true;
        EXPECT_FATAL_REPORT(Update(true), row.Text);
        row.Locked->WriteLock = false;
        // Nothing stays borrowed, nothing stays locked.
        EXPECT_EQ(F().Header.Readers, 0);
        EXPECT_EQ(F().MapID->Header.Readers, 0);
        EXPECT_EQ(F().GeometryID->Header.Readers, 0);
        EXPECT_FALSE(S().Header.WriteLock);
    }
}

TEST_F(ModuleHydrodynamicSubModelUpdate, EachFailingReleaseOfTheFatherStops) {
    Pair();
    ASSERT_FALSE(HasFatalFailure());
    // Each row leaves the lender as many readers as the releases before the
    // failing one take.
    struct Row {
        InstanceHeader* Lender;
        int Readers;
        const char* Text;
    };
    InstanceHeader* geometry = &F().GeometryID->Header;
    InstanceHeader* hydro = &F().Header;
    InstanceHeader* map = &F().MapID->Header;
    const Row rows[] = {
        {geometry, 0, "ReadUnLockFather; Hydrodynamic. ERR01"}, {geometry, 1, "ReadUnLockFather; Hydrodynamic. ERR02"},
        {hydro, 0, "ReadUnLockFather; Hydrodynamic. ERR03"},    {hydro, 1, "ReadUnLockFather; Hydrodynamic. ERR04"},
        {hydro, 2, "ReadUnLockFather; Hydrodynamic. ERR05"},    {hydro, 3, "ReadUnLockFather; Hydrodynamic. ERR06"},
        {hydro, 4, "ReadUnLockFather; Hydrodynamic. ERR07"},    {map, 0, "ReadUnLockFather; Hydrodynamic. ERR08"},
        {map, 1, "ReadUnLockFather; Hydrodynamic. ERR09"},      {map, 2, "ReadUnLockFather; Hydrodynamic. ERR10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        H::FatherViews views;
        H::ReadLockFather(F(), views);
        EXPECT_EQ(hydro->Readers, 5);
        EXPECT_FALSE(views.FaceThicknessV.IsNull());
        *row.Lender = InstanceHeader{row.Lender->Users, row.Readers, false, row.Readers > 0};
        EXPECT_FATAL_REPORT(H::ReadUnLockFather(F(), views), row.Text);
        for (InstanceHeader* h : {geometry, hydro, map}) *h = InstanceHeader{h->Users, 0, false, false};
    }
}

TEST_F(ModuleHydrodynamicSubModelUpdate, AWriteLockedSonGridStopsTheRead) {
    Pair();
    ASSERT_FALSE(HasFatalFailure());
    S().HorizontalGridID->Header.WriteLock = true;
    EXPECT_FATAL_REPORT(Update(true), "ReadNextOrInitialField; Hydrodynamic. ERR01");
    S().HorizontalGridID->Header.WriteLock = false;
    EXPECT_EQ(F().Header.Readers, 0);
    EXPECT_EQ(F().MapID->Header.Readers, 0);
}

}  // namespace
}  // namespace tidra::test

// A son property taking its open cells from the father's property of the same
// name: father and son instances on two grids, the son's grid linked to the
// father's.
#include "WaterPropertiesFixtures.h"

#include "grid/HorizontalGrid.h"
#include "waterproperties/WaterPropertiesStep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;

// Layers of 1 m; a single layer 5 m thick.
std::string Cartesian(int layers) {
    std::string thickness;
    for (int k = 0; k < layers; ++k) thickness += layers == 1 ? " 5" : " 1";
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : " + std::to_string(layers) + "\nLAYERTHICKNESS :" +
                       thickness + "\nDOMAINDEPTH : -99\n");
}

// A map on its own bathymetry file, every water cell open.
ModuleMap::MapHandle OpenMap(const BathymetryFile& bathymetry, int layers, const std::string& name) {
    ModuleGeometry::GeometryHandle geometry = BuildGeometry(bathymetry, Cartesian(layers), name);
    ModuleTime::ComputeTimeHandle clock = BuildClock();
    ModuleMap::MapHandle map = nullptr;
    int stat = -1;
    ModuleMap::ConstructMap(map, map, geometry, geometry->ObjBathymetry, geometry->ObjHorizontalGrid,
                            geometry->ObjHorizontalMap, clock, &stat);
    EXPECT_EQ(stat, 0);
    ModuleGeometry::KillGeometry(geometry);
    ModuleTime::KillComputeTime(clock);
    map->OpenPoints3D = map->WaterPoints3D;
    return map;
}

class ModuleWaterPropertiesNesting : public TempDirTest {
protected:
    void TearDown() override {
        delete Son;
        delete Father;
        for (ModuleMap::MapHandle m : {SonMap, FatherMap})
            if (m) ModuleMap::KillMap(m);
        TempDirTest::TearDown();
    }

    // A father of 4 x 4 cells of 100 m, all 2.5 m deep, and a son of 4 x 4
    // cells of 50 m inside it (the son's depths row by row), each with a
    // salinity property; the son's boundary values start at Start.
    void Build(int fatherLayers, int sonLayers, std::vector<float> sonDepths = std::vector<float>(16, 2.5f)) {
        FatherMap = OpenMap(BathymetryFile::Regular(4, 4, std::vector<float>(16, 2.5f), 100.0f, 100.0f),
                            fatherLayers, "father.dat");
        BathymetryFile son = BathymetryFile::Regular(4, 4, std::move(sonDepths), 50.0f, 50.0f);
        son.OriginX = son.OriginY = 100.0f;
        SonMap = OpenMap(son, sonLayers, "son.dat");
        int stat = -1;
        ModuleHorizontalGrid::ConstructFatherGrid(SonMap->ObjHorizontalGrid, FatherMap->ObjHorizontalGrid,
                                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, &stat);
        ASSERT_EQ(stat, 0);
        Father = NewWaterProperties(FatherMap);
        Son = NewWaterProperties(SonMap);
        Son->BeginTime = GeometryTime();
        F = &AppendProperty(Father, "salinity", "psu", 30.0f);
        S = &AppendProperty(Son, "salinity", "psu", 0.0f);
        S->BoundaryConcentration.Allocate(BoundsOf(Son->Size), Start);
        S->AdvDiff.BoundaryCondition = 5;
    }
    // Father and son intervals; the father evolves unless told otherwise.
    void Intervals(float father, float son, bool evolving = true) {
        F->Variable = evolving;
        F->DTInterval = father;
        S->DTInterval = son;
    }
    void SonAt(int seconds) { SonMap->ObjTime->CurrentTime = GeometryTime() + seconds; }
    // The father's property acts: its field becomes value at the instant.
    void FatherActs(int seconds, float value) {
        F->Concentration.Fill(value);
        F->LastCompute = GeometryTime() + seconds;
    }
    int Update(bool first) {
        int stat = -1;
        ActualizeSubModelProperties(Son, Father, "salinity", first, &stat);
        return stat;
    }
    // The son's boundary value and concentration at an open cell of the top layer.
    float Boundary(int k = -1) const { return S->BoundaryConcentration(2, 2, k < 0 ? Son->WorkSize.KUB : k); }
    float Concentration(int k = -1) const { return S->Concentration(2, 2, k < 0 ? Son->WorkSize.KUB : k); }
    void ExpectNothingLent() {
        EXPECT_EQ(SonMap->Header.Readers, 0);
        EXPECT_EQ(FatherMap->Header.Readers, 0);
        EXPECT_EQ(SonMap->ObjGeometry->Header.Readers, 0);
        int ready = 0;
        Ready(Son, ready);
        EXPECT_EQ(ready, IDLE_);
    }

    static constexpr float Start = 7.0f;
    ModuleMap::MapHandle FatherMap = nullptr, SonMap = nullptr;
    WaterPropertiesHandle Father = nullptr, Son = nullptr;
    WaterProperty* F = nullptr;
    WaterProperty* S = nullptr;
};

TEST_F(ModuleWaterPropertiesNesting, TheIntervalsDecideTheTimeInterpolation) {
    struct Case {
        float Father, Son;
        bool Evolving;
        const char* Stop;  // the first call's stop, or none
        bool Interpolation;
    };
    for (const Case c : {Case{3600, 600, true, nullptr, true}, Case{3600, 700, true, "ConstructTimeInterpolation; WaterProperties. ERR01", false},
                         Case{600, 600, true, nullptr, false}, Case{600, 3600, true, "ConstructTimeInterpolation; WaterProperties. ERR02", false},
                         Case{3600, 600, false, nullptr, false}}) {
        SCOPED_TRACE(std::to_string(c.Father) + " " + std::to_string(c.Son) + (c.Evolving ? "" : " still"));
        TearDown();
        Son = Father = nullptr;
        SonMap = FatherMap = nullptr;
        TempDirTest::SetUp();
        Build(3, 3);
        Intervals(c.Father, c.Son, c.Evolving);
        if (c.Stop) {
            EXPECT_FATAL_REPORT(Update(true), c.Stop);
            ExpectNothingLent();
            continue;
        }
        EXPECT_EQ(Update(true), SUCCESS_);
        EXPECT_EQ(S->TimeInterpolation, c.Interpolation);
        EXPECT_EQ(S->SubModelKind, 1);
        EXPECT_EQ(S->NextFatherTime, GeometryTime());
        for (int f = 0; f < 6; ++f) EXPECT_EQ(S->PreviousFatherTime[f], -9999999.0f);
        // Without interpolation both fields are the boundary values themselves.
        EXPECT_EQ(S->NextFatherField.Data() == S->BoundaryConcentration.Data(), !c.Interpolation);
        EXPECT_EQ(S->PreviousFatherField.Data() == S->BoundaryConcentration.Data(), !c.Interpolation);
        EXPECT_EQ(S->NextFatherStorage.Allocated(), c.Interpolation);
        EXPECT_FLOAT_EQ(Boundary(), 30.0f);
        EXPECT_FLOAT_EQ(Concentration(), 30.0f);  // the first call sets the field too
        EXPECT_TRUE(S->SubModelUpdated);
        ExpectNothingLent();
    }
}

TEST_F(ModuleWaterPropertiesNesting, InterpolatesForwardBetweenTheTwoNewestFatherFields) {
    Build(3, 3);
    Intervals(3600, 600);
    ASSERT_EQ(Update(true), SUCCESS_);
    FatherActs(3600, 40.0f);
    SonAt(600);
    ASSERT_EQ(Update(false), SUCCESS_);
    EXPECT_EQ(S->PreviousFatherTime, GeometryTime());
    EXPECT_EQ(S->NextFatherTime, GeometryTime() + 3600);
    EXPECT_FLOAT_EQ(Boundary(), 30.0f + 10.0f / 6.0f);
    EXPECT_FLOAT_EQ(Concentration(), 30.0f);  // only the first call sets the field
    SonAt(1800);
    ASSERT_EQ(Update(false), SUCCESS_);
    EXPECT_FLOAT_EQ(Boundary(), 35.0f);  // halfway: the mean
    SonAt(3600);
    ASSERT_EQ(Update(false), SUCCESS_);
    EXPECT_EQ(Boundary(), 40.0f);  // at the newest father time: its value
    // The next father field moves the pair on.
    FatherActs(7200, 10.0f);
    SonAt(4200);
    ASSERT_EQ(Update(false), SUCCESS_);
    EXPECT_EQ(S->PreviousFatherTime, GeometryTime() + 3600);
    EXPECT_FLOAT_EQ(Boundary(), 40.0f - 30.0f / 6.0f);
    ExpectNothingLent();
}

TEST_F(ModuleWaterPropertiesNesting, BeforeTheFatherFirstActsTheSonTakesItsInitialField) {
    // The father steps at the son's step, its property every hour: until the
    // property first acts there is no previous father field.
    Build(3, 3);
    Intervals(3600, 60);
    ASSERT_EQ(Update(true), SUCCESS_);
    for (int t = 60; t < 3600; t += 60 * 7) {
        SonAt(t);
        ASSERT_EQ(Update(false), SUCCESS_) << t;
        EXPECT_EQ(Boundary(), 30.0f) << t;
    }
    FatherActs(3600, 36.0f);
    SonAt(3660);
    ASSERT_EQ(Update(false), SUCCESS_);
    EXPECT_FLOAT_EQ(Boundary(), 30.0f + 6.0f * 3660.0f / 3600.0f);  // past the newest: extrapolated
}

TEST_F(ModuleWaterPropertiesNesting, AStillFatherIsReadOnce) {
    Build(3, 3);
    Intervals(600, 600, false);
    ASSERT_EQ(Update(true), SUCCESS_);
    F->Concentration.Fill(50.0f);
    SonAt(600);
    ASSERT_EQ(Update(false), SUCCESS_);
    EXPECT_EQ(Boundary(), 30.0f);
    // Equal intervals: each read goes straight into the boundary values.
    Intervals(600, 600);
    FatherActs(600, 45.0f);
    ASSERT_EQ(Update(false), SUCCESS_);
    EXPECT_EQ(Boundary(), 45.0f);
}

TEST_F(ModuleWaterPropertiesNesting, AOneLayerFatherFillsEachOpenColumnFromItsBottomLayer) {
    // Son columns of 4.5, 2.5 and 0.5 m over five 1 m layers, and a land column.
    std::vector<float> depths(16, 4.5f);
    depths[5] = 2.5f;   // (2, 2): layers 3 to 5
    depths[6] = 0.5f;   // (2, 3): layer 5
    depths[9] = -99.0f; // (3, 2): land
    Build(1, 5, depths);
    Intervals(3600, 600);  // the fields of their own: the boundary values change only where written
    ASSERT_EQ(Update(true), SUCCESS_);
    EXPECT_EQ(S->SubModelKind, 2);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(S->BoundaryConcentration(2, 1, k), 30.0f) << k;
        EXPECT_EQ(S->BoundaryConcentration(2, 2, k), k >= 3 ? 30.0f : Start) << k;
        EXPECT_EQ(S->BoundaryConcentration(2, 3, k), k == 5 ? 30.0f : Start) << k;
        EXPECT_EQ(S->BoundaryConcentration(3, 2, k), Start) << k;
        EXPECT_EQ(S->Concentration(2, 2, k), k >= 3 ? 30.0f : 0.0f) << k;
    }
    ExpectNothingLent();
}

TEST_F(ModuleWaterPropertiesNesting, TheLayerCountsGiveTheKind) {
    struct Case {
        int Father, Son;
        const char* Stop;
        int Kind;
    };
    for (const Case c : {Case{5, 1, "ConstructTimeInterpolation - WaterProperties - ERR06", 0},
                         Case{3, 2, "ConstructTimeInterpolation - WaterProperties - ERR05", 0},
                         Case{1, 1, nullptr, 1}}) {
        SCOPED_TRACE(std::to_string(c.Father) + " over " + std::to_string(c.Son));
        TearDown();
        Son = Father = nullptr;
        SonMap = FatherMap = nullptr;
        TempDirTest::SetUp();
        Build(c.Father, c.Son, std::vector<float>(16, 0.5f));
        Intervals(600, 600);
        if (c.Stop) {
            EXPECT_FATAL_REPORT(Update(true), c.Stop);
        } else {
            EXPECT_EQ(Update(true), SUCCESS_);
            EXPECT_EQ(S->SubModelKind, c.Kind);
            EXPECT_EQ(Boundary(), 30.0f);
        }
        ExpectNothingLent();
    }
}

TEST_F(ModuleWaterPropertiesNesting, AContinuedSonKeepsItsField) {
    Build(3, 3);
    S->Old = true;
    S->Concentration.Fill(12.0f);
    Intervals(600, 600);
    ASSERT_EQ(Update(true), SUCCESS_);
    EXPECT_EQ(Concentration(), 12.0f);
    EXPECT_EQ(Boundary(), Start);  // as continued until the father acts
    FatherActs(600, 31.0f);
    SonAt(600);
    ASSERT_EQ(Update(false), SUCCESS_);
    EXPECT_EQ(Boundary(), 31.0f);
    EXPECT_EQ(Concentration(), 12.0f);
}

TEST_F(ModuleWaterPropertiesNesting, FatherFieldsWithoutValueStopTheUpdate) {
    // A continued son under time interpolation has no father field yet.
    Build(3, 3);
    S->Old = true;
    Intervals(3600, 600);
    S->SubModelUpdated = true;
    EXPECT_FATAL_REPORT(Update(true), "ActualizeSubModelValues; WaterProperties. ERR03");
    EXPECT_FALSE(S->SubModelUpdated);
    ExpectNothingLent();
}

TEST_F(ModuleWaterPropertiesNesting, SonCellsTheFatherDoesNotCoverStopTheUpdate) {
    // The father's interpolation leaves the null value where no open father
    // cell surrounds a son cell, also in the boundary values themselves when
    // they are the father fields.
    for (float father : {3600.0f, 600.0f}) {
        SCOPED_TRACE(father);
        TearDown();
        Son = Father = nullptr;
        SonMap = FatherMap = nullptr;
        TempDirTest::SetUp();
        Build(3, 3);
        Intervals(father, 600);
        FatherMap->OpenPoints3D.Fill(0);
        EXPECT_FATAL_REPORT(Update(true), "ActualizeSubModelValues; WaterProperties. ERR03");
        ExpectNothingLent();
    }
}

TEST_F(ModuleWaterPropertiesNesting, AOneLayerFatherWithoutValueStopsItsWriter) {
    Build(1, 3);
    S->Old = true;
    Intervals(3600, 600);
    EXPECT_FATAL_REPORT(Update(true), "ActualizeSon3DFather2D; WaterProperties. ERR03");
    ExpectNothingLent();
}

TEST_F(ModuleWaterPropertiesNesting, ASonNotIdleAnswersItsState) {
    Build(3, 3);
    Intervals(600, 600);
    Read_Lock(Son);
    EXPECT_EQ(Update(true), READ_LOCKED_);
    EXPECT_EQ(Boundary(), Start);
    EXPECT_FALSE(S->SubModelUpdated);
    Read_Unlock(Son);
    int stat = -1;
    ActualizeSubModelProperties(nullptr, Father, "salinity", true, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleWaterPropertiesNesting, APropertyMissingOnEitherSideStops) {
    Build(3, 3);
    Intervals(600, 600);
    int stat = -1;
    EXPECT_FATAL_REPORT(ActualizeSubModelProperties(Son, Father, "temperature", true, &stat),
                        "ActualizeSubModelProperties; WaterProperties. Property not found in the son. ERR01");
    AppendProperty(Son, "temperature", "C", 0.0f);
    EXPECT_FATAL_REPORT(ActualizeSubModelProperties(Son, Father, "temperature", true, &stat),
                        "ActualizeSubModelProperties; WaterProperties. Property not found in the father. ERR02");
    ExpectNothingLent();
}

TEST_F(ModuleWaterPropertiesNesting, ASonClockWithoutTimeStopsTheWriter) {
    Build(3, 3);
    Intervals(3600, 600);
    ASSERT_EQ(Update(true), SUCCESS_);
    Son->ObjTime = nullptr;
    EXPECT_FATAL_REPORT(Update(false), "ActualizeSubModelValues; WaterProperties. ERR01");
    Son->ObjTime = SonMap->ObjTime;
    ExpectNothingLent();
}

}  // namespace

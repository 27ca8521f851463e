// The soil tests' record: a 3 x 4 grid of three Cartesian layers with land
// cells and columns of one, two and three layers, a clock of one day, and a
// soil record holding them with its data file open as construction leaves it.
// The box module is its recording fake, empty at the start and end of a test.
#pragma once

#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "sediments/soil/SoilRecord.h"
#include "SoilTestRecord.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "geometry/GeometryFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tidra::test::soil {

using namespace ModuleSoil;

constexpr float L = -99.0f;

// Depths row by row: 2.5 reaches layer 1, 1.5 layer 2, 0.5 only layer 3.
inline BathymetryFile SoilGrid() {
    return BathymetryFile::Regular(3, 4, {2.5f, 1.5f, 0.5f, L,  //
                                          2.5f, 2.5f, 2.5f, 2.5f,  //
                                          1.5f, L, 2.5f, 0.5f});
}

class SoilFixture : public TempDirTest {
protected:
    ModuleMap::MapHandle Map = nullptr;
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    std::unique_ptr<SoilObject> Soil;

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        Map = BuildMap(SoilGrid());
        ASSERT_NE(Map, nullptr);
        ModuleGeometry::GeometryHandle g = Map->ObjGeometry;
        int stat = -1;
        ModuleGeometry::ComputeInitialGeometry(g, WaterPoints3D(*g), Surface(*g, 0.0f), false, GeometryTime(),
                                               &stat);
        ASSERT_EQ(stat, 0);
        StartClock(GeometryTime(), Date(2003, 6, 2));
        FreshRecord();
    }
    void TearDown() override {
        Release();
        int stat = 0;
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        ModuleMap::KillMap(Map, &stat);
        TempDirTest::TearDown();
    }
    // A new record on the grid and the clock, as construction fills it
    // before it reads the data file.
    void FreshRecord() {
        Release();
        Soil = std::make_unique<SoilObject>();
        WireToGridAndClock(*Soil, Map, Clock);
    }
    // Gives back what the record holds: its views, its readers, its boxes.
    void Release() {
        if (!Soil) return;
        SoilObject& me = *Soil;
        if (me.External) ReadUnLockExternalModules(me);
        for (ModuleEnterData::EnterDataHandle* reader : {&me.ObjEnterData, &me.ObjFieldFile}) {
            if (!*reader) continue;
            if ((*reader)->BlockLock) ModuleEnterData::Block_Unlock(*reader, (*reader)->BlockClientNumber);
            ModuleEnterData::KillEnterData(*reader);
        }
        Soil.reset();
        for (ModuleBoxDif::BoxDifHandle b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
        ModuleBoxDif::fake::Calls().clear();
        ModuleBoxDif::fake::FailWith().clear();
    }
    void StartClock(const ModuleTime::DateTime& begin, const ModuleTime::DateTime& end) {
        int stat = -1;
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        ModuleTime::StartComputeTime1(Clock, Clock, begin, end, 3600.0f, 1.0f, false, &stat);
        ASSERT_EQ(stat, 0);
        if (Soil) Soil->ObjTime = Clock;
    }
    SoilObject& Me() { return *Soil; }
    // Writes the data file and opens it into ObjEnterData.
    void OpenData(const std::string& text) {
        WriteFile("soil.dat", text);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("soil.dat", Me().ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
    }
    // The data file open and its first property block the current block,
    // with the views held, as the property reader leaves them.
    void OpenBlock(const std::string& body) {
        OpenData("<beginproperty>\n" + body + "<endproperty>\n");
        ReadLockExternalModules(Me());
        bool found = false;
        int stat = -1;
        ModuleEnterData::ExtractBlockFromBuffer(Me().ObjEnterData, Me().ClientNumber, "<beginproperty>",
                                                "<endproperty>", found, nullptr, nullptr, &stat);
        ASSERT_EQ(stat, 0);
        ASSERT_TRUE(found);
    }
    bool Water(int i, int j, int k) const { return Map->WaterPoints3D(i, j, k) == 1; }
    int Floor(int i, int j) const { return Map->ObjGeometry->KFloorZ(i, j); }
    // A field over Size, every element value.
    Array3D<float> Field3D(float value = NullReal) const { return Array3D<float>(BoundsOf(Soil->Size), value); }
};

}  // namespace tidra::test::soil

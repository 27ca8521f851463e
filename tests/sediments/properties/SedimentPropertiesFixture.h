// The sediment properties' side for their tests: a record made as
// construction leaves it for the field readers (one holder, the bounds, the
// grid handles, the data file open), on a 2 x 2 x 3 water-point map or on a
// 3 x 2 grid without one, and the box fake, which starts and ends every test
// empty.
//
// The 2 x 2 x 3 map: three layers of 1 m; column (1, 1) is water in every
// layer, (1, 2) in layers 2 and 3, (2, 1) in layer 3 only, (2, 2) is land.
#pragma once

#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "sediments/properties/SedimentProperties.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "geometry/GeometryFixtures.h"
#include "sediments/SedimentTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidra::test::sediment {

using namespace ModuleSedimentProperties;
using tidra::NullReal;

// A record with one holder and every other field at its default.
inline SedimentPropertiesHandle NewRecord() {
    auto* record = new SedimentPropertiesObject;
    record->Header.Users = 1;
    return record;
}

// The water points of the 2 x 2 x 3 map.
inline bool Water(int i, int j, int k) {
    if (i < 1 || i > 2 || j < 1 || j > 2 || k < 1 || k > 3) return false;
    const int floor = i == 1 ? (j == 1 ? 1 : 2) : (j == 1 ? 3 : 4);
    return k >= floor;
}

inline bool InWork(int i, int j, int k) { return i >= 1 && i <= 2 && j >= 1 && j <= 2 && k >= 1 && k <= 3; }

class SedimentFixture : public TempDirTest {
protected:
    SedimentPropertiesHandle Record = nullptr;
    ModuleMap::MapHandle Map = nullptr;

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        Record = NewRecord();
    }
    void TearDown() override {
        int stat = 0;
        if (Record->ObjEnterData) {
            if (Record->ObjEnterData->BlockLock)
                ModuleEnterData::Block_Unlock(Record->ObjEnterData, Record->ObjEnterData->BlockClientNumber, &stat);
            ModuleEnterData::KillEnterData(Record->ObjEnterData, &stat);
        }
        if (Map && !Record->WaterPoints3D.IsNull()) ModuleMap::UngetMap3D(Map, Record->WaterPoints3D, &stat);
        delete Record;
        if (Map) ModuleMap::KillMap(Map, &stat);
        for (ModuleBoxDif::BoxDifHandle b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
        ModuleBoxDif::fake::Reset();
        TempDirTest::TearDown();
    }
    SedimentPropertiesObject& Me() { return *Record; }

    // The 2 x 2 x 3 map and the record's bounds and handles on it.
    void Grid3D() {
        Map = BuildMap(BathymetryFile::Regular(2, 2, {2.5f, 1.5f, 0.5f, -99.0f}));
        Me().Size = Map->Size;
        Me().WorkSize = Map->WorkSize;
        Me().ObjMap = Map;
        Me().ObjGeometry = Map->ObjGeometry;
        Me().ObjBathymetry = Map->ObjBathymetry;
        Me().ObjHorizontalMap = Map->ObjHorizontalMap;
        Me().ObjHorizontalGrid = Map->ObjHorizontalGrid;
        Me().ObjTime = Map->ObjTime;
    }
    // The bounds of a 3 x 2 grid of three layers, without grid objects.
    void Grid2D() {
        Me().Size = Size3D{0, 4, 0, 3, 0, 4};
        Me().WorkSize = Size3D{1, 3, 1, 2, 1, 3};
    }
    // The map's water points lent to the record, as the reading of a
    // property's values holds them.
    void BorrowWaterPoints() {
        int stat = -1;
        ModuleMap::GetWaterPoints3D(Map, Me().WaterPoints3D, &stat);
        ASSERT_EQ(stat, 0);
    }

    // Opens text as the record's data file.
    void OpenData(const std::string& text) {
        CloseData();
        WriteFile("sediment.dat", text);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("sediment.dat", Me().ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
    }
    // Opens text as the data file with the first property block current.
    void OpenBlock(const std::string& text) {
        OpenData(text);
        NextBlock();
    }
    void NextBlock() {
        int stat = -1;
        bool found = false;
        ModuleEnterData::ExtractBlockFromBuffer(Me().ObjEnterData, Client, "<beginsedimentproperty>",
                                                "<endsedimentproperty>", found, nullptr, nullptr, &stat);
        ASSERT_EQ(stat, 0);
        ASSERT_TRUE(found);
    }
    void CloseData() {
        if (!Me().ObjEnterData) return;
        int stat = -1;
        if (Me().ObjEnterData->BlockLock) ModuleEnterData::Block_Unlock(Me().ObjEnterData, Client, &stat);
        ModuleEnterData::KillEnterData(Me().ObjEnterData, &stat);
        EXPECT_EQ(stat, 0);
    }

    int Client = 0;
};

// A property block of the data file.
inline std::string Block(const std::string& body) {
    return "<beginsedimentproperty>\n" + body + "<endsedimentproperty>\n";
}

// n value lines whose value is the line's number among them.
inline std::vector<std::string> NumberedLines(int n) {
    std::vector<std::string> lines;
    for (int v = 1; v <= n; ++v) lines.push_back(std::to_string(v) + ".0");
    return lines;
}

// A field file: a title line, then the values between the markers.
inline std::string MarkedFile(const std::string& begin, const std::string& end, const std::vector<std::string>& values,
                              const std::string& after = "") {
    std::string text = "a field of the sediment\n" + begin + "\n";
    for (const std::string& v : values) text += v + "\n";
    return text + end + "\n" + after;
}

using tidra::test::WriteInitialFile;

}  // namespace tidra::test::sediment

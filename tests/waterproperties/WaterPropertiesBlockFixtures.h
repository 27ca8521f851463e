// A water-property instance over a basin of 4 x 3 columns of three layers with
// land (a land column and shallow columns whose lower layers are land), a
// clock of 60 s steps at ActualTime with three hours left, and a data file
// that each test writes.
#pragma once

#include "WaterPropertiesFixtures.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "hydrofile/HydroIntegration.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace tidra::test {

inline std::string PropertyBlock(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }

inline std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

class PropertyBlocksTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleWaterProperties::fake::Reset();
        ModuleBoxDif::fake::Reset();
        // Rows 1 to 4, columns 1 to 3: 2.5 three water layers, 1.5 two, 0.5 one, -99 land.
        Map = BuildMap(BathymetryFile::Regular(4, 3, {2.5f, 2.5f, 2.5f, 2.5f, 1.5f, -99.0f, 0.5f, 2.5f, 2.5f, 2.5f,
                                                      2.5f, 1.5f}));
        W = NewWaterProperties(Map);
        W->ActualTime = GeometryTime();
        W->EndTime = Date(2003, 6, 1, 3);
    }
    void TearDown() override {
        Close();
        if (W->ObjHydroIntegration) ModuleHydroIntegration::KillHydroIntegration(W->ObjHydroIntegration);
        delete W;
        ModuleMap::KillMap(Map);
        TempDirTest::TearDown();
    }

    // Closes the data file, giving back the block of OpenBlock.
    void Close() {
        if (!W->ObjEnterData) return;
        if (W->ObjEnterData->BlockLock) ModuleEnterData::Block_Unlock(W->ObjEnterData, Client);
        ModuleEnterData::KillEnterData(W->ObjEnterData);
    }
    // Opens a data file of the text given on ObjEnterData.
    void Open(const std::string& text) {
        Close();
        WriteFile("WaterProperties.dat", text);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("WaterProperties.dat", W->ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // Opens the data file and reads its property blocks.
    void Read(const std::string& text) {
        Open(text);
        Construct_PropertyList(W, CutPad("<beginproperty>", 128), CutPad("<endproperty>", 128));
    }
    // Opens a file of one block and makes it the current block.
    void OpenBlock(const std::string& body) {
        Open(PropertyBlock(body));
        bool found = false;
        ModuleEnterData::ExtractBlockFromBuffer(W->ObjEnterData, Client, "<beginproperty>", "<endproperty>", found);
        ASSERT_TRUE(found);
    }
    std::vector<ModuleWaterProperties::WaterProperty*> Properties() const {
        std::vector<ModuleWaterProperties::WaterProperty*> list;
        for (auto* p = W->FirstProperty; p; p = p->Next) list.push_back(p);
        return list;
    }
    // The property's cell values, i then j then k fastest, over the work domain.
    bool Water(int i, int j, int k) const {
        ModuleMap::MapView w;
        ModuleMap::GetWaterPoints3D(Map, w);
        const bool water = w(i, j, k) == 1;
        ModuleMap::UngetMap3D(Map, w);
        return water;
    }

    ModuleMap::MapHandle Map = nullptr;
    ModuleWaterProperties::WaterPropertiesHandle W = nullptr;
    int Client = 0;  // of OpenBlock's block
};

}  // namespace tidra::test

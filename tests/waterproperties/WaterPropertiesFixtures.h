// Water-property instances for the tests: the initial record over the bounds
// of a small basin (the real bathymetry, grid, horizontal map, geometry and
// 3-D map), with the properties each test fills in.
#pragma once

#include "waterproperties/WaterPropertiesRecords.h"

#include "fakes/WaterPropertiesProcesses/WaterPropertiesProcessesFake.h"
#include "foundation/GlobalData.h"
#include "foundation/Text.h"
#include "geometry/GeometryFixtures.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <string_view>

namespace tidra::test {

// A new instance with one holder: the initial record, or over a basin when a
// map is given (its bounds and the map's objects, which it does not hold).
inline ModuleWaterProperties::WaterPropertiesHandle NewWaterProperties(ModuleMap::MapHandle map = nullptr) {
    auto* w = new ModuleWaterProperties::WaterPropertiesInstance;
    w->Header.Users = 1;
    if (!map) return w;
    w->ObjMap = map;
    w->ObjGeometry = map->ObjGeometry;
    w->ObjBathymetry = map->ObjBathymetry;
    w->ObjHorizontalGrid = map->ObjHorizontalGrid;
    w->ObjHorizontalMap = map->ObjHorizontalMap;
    w->ObjTime = map->ObjTime;
    Size3D& s = w->Size;
    Size3D& ws = w->WorkSize;
    int stat = -1;
    ModuleGeometry::GetGeometrySize(map->ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &ws.ILB,
                                    &ws.IUB, &ws.JLB, &ws.JUB, &ws.KLB, &ws.KUB, &stat);
    EXPECT_EQ(stat, 0);
    w->PropertiesNumber = 0;
    return w;
}

// Appends a property of the global list's name to the instance: units as
// given, its concentration value everywhere over Size.
inline ModuleWaterProperties::WaterProperty& AppendProperty(ModuleWaterProperties::WaterPropertiesHandle w,
                                                            std::string_view name, std::string_view units,
                                                            float value) {
    auto* p = new ModuleWaterProperties::WaterProperty;
    p->ID.Name = CutPad(name, ModuleWaterProperties::TextWidth);
    p->ID.Units = CutPad(units, ModuleWaterProperties::TextWidth);
    EXPECT_TRUE(ModuleGlobalData::CheckPropertyName(name, &p->ID.IDNumber)) << name;
    p->Concentration.Allocate(BoundsOf(w->Size), value);
    if (!w->FirstProperty) {
        w->FirstProperty = p;
    } else {
        w->LastProperty->Next = p;
        p->Prev = w->LastProperty;
    }
    w->LastProperty = p;
    ++w->PropertiesNumber;
    return *p;
}

// Every test in its own folder, with one instance over a basin of 2 x 3
// water columns of three layers; the process fake starts empty.
class WaterPropertiesTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleWaterProperties::fake::Reset();
        Map = BuildMap(BathymetryFile::Regular(2, 3, {2.5f, 1.5f, 0.5f, 2.5f, 2.5f, 1.5f}));
        W = NewWaterProperties(Map);
    }
    void TearDown() override {
        delete W;
        ModuleMap::KillMap(Map);
        TempDirTest::TearDown();
    }

    // Appends a property of the global list's name (units as given, its
    // concentration value everywhere over Size).
    ModuleWaterProperties::WaterProperty& AddProperty(std::string_view name, std::string_view units = "ppt",
                                                      float value = 0.0f) {
        return AppendProperty(W, name, units, value);
    }

    ModuleMap::MapHandle Map = nullptr;
    ModuleWaterProperties::WaterPropertiesHandle W = nullptr;
};

}  // namespace tidra::test

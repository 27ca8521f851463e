// Interfaces over a small basin for the tests: 3 rows x 4 columns in two
// layers with land, on the real clock, bathymetry, grid, maps and geometry,
// with "nomfich.dat" and the model data files written by the test.
#pragma once

#include "surface/Interface.h"

#include "SedimentQualityFixture.h"
#include "WaterQualityFixture.h"
#include "geometry/GeometryFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidra::test {

namespace MI = ModuleInterface;

constexpr float DeepColumn = 1.5f;     // water in both layers
constexpr float ShallowColumn = 0.5f;  // water in the surface layer only
constexpr float LandColumn = -99.0f;

// Rows i = 1..3, columns j = 1..4: 8 deep columns and one shallow one, 17
// water points in all.
inline BathymetryFile InterfaceBasin() {
    const float D = DeepColumn, S = ShallowColumn, L = LandColumn;
    return BathymetryFile::Regular(3, 4, {D, D, L, D,  //
                                          D, S, D, L,  //
                                          L, D, D, D});
}

inline std::string TwoLayers() {
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 1 1\nDOMAINDEPTH : -99\n");
}

// The water-quality variables of NITROGEN, PHYTO and OXYGEN.
inline std::vector<std::string> NitrogenPhytoList() {
    return {"phytoplankton", "particulate organic nitrogen", "dissolved refractory organic nitrogen",
            "dissolved non-refractory organic nitrogen", "ammonia", "nitrate", "nitrite", "oxygen"};
}

// The fourteen sediment variables.
inline std::vector<std::string> SedimentList() {
    return {"heterotrophic microorganism nitrogen", "heterotrophic microorganism carbon",
            "autotrophic microorganism nitrogen", "autotrophic microorganism carbon",
            "anaerobic microorganism nitrogen", "anaerobic microorganism carbon", "particulate organic carbon",
            "particulate organic nitrogen", "particulated refractory organic carbon",
            "particulated refractory organic nitrogen", "ammonia", "nitrate", "nitrogen gas", "oxygen"};
}

inline std::string WaterQualityData(std::string_view seconds = "3600") {
    return SwitchLines("NITROGEN PHYTO OXYGEN EXPLICIT") + "DTSECONDS : " + std::string(seconds) + "\n";
}

// A field over the map's Size whose cell (i, j, k) holds
// base x (1 + 0.1 i + 0.01 j + 0.001 k).
inline Array3D<float> Pattern(const ModuleMap::MapInstance& map, float base) {
    const Size3D& s = map.ObjGeometry->Size;
    Array3D<float> field(BoundsOf(s), 0.0f);
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i)
                field(i, j, k) = base * (1.0f + 0.1f * static_cast<float>(i) + 0.01f * static_cast<float>(j) +
                                         0.001f * static_cast<float>(k));
    return field;
}

// The values of a field at the water points, in the order i, then j, then k,
// as the test walks them itself.
inline std::vector<float> AtWaterPoints(const ModuleMap::MapInstance& map, const Array3DView<const float>& field) {
    const Size3D& w = map.ObjGeometry->WorkSize;
    std::vector<float> values;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (map.WaterPoints3D(i, j, k) == 1) values.push_back(field(i, j, k));
    return values;
}

// User counts of the six modules an interface joins.
struct HolderCounts {
    int Time, Bathymetry, HorizontalMap, HorizontalGrid, Geometry, Map;
    bool operator==(const HolderCounts&) const = default;
};

class ModuleInterfaceTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        WriteFile("nomfich.dat", "WQDATA : wq.dat\nSQ_DATA : sq.dat\n");
        WriteFile("wq.dat", WaterQualityData());
        WriteFile("sq.dat", SQFile());
        Map = BuildMap(InterfaceBasin(), TwoLayers());
        // Layer thicknesses and cell volumes that tell the cells apart.
        ModuleGeometry::GeometryInstance& g = *Map->ObjGeometry;
        g.CellThickness = Pattern(*Map, 1.0f);
        const Size3D& s = g.Size;
        g.CellVolume.Allocate(BoundsOf(s), 0.0);
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) g.CellVolume(i, j, k) = 1000.0 + i + 10.0 * j + 100.0 * k;
        Radiation = Pattern(*Map, 150.0f);
        Extinction = Pattern(*Map, 0.4f);
    }
    void TearDown() override {
        int stat = -1;
        for (MI::InterfaceHandle* h : {&Obj, &Other})
            while (*h) MI::KillInterface(*h, &stat);
        if (Map) ModuleMap::KillMap(Map);
        TempDirTest::TearDown();
    }

    // Constructs into handle (Obj by default); the model time step in DT.
    void Construct(std::string_view model, const std::vector<std::string>& list, MI::InterfaceHandle* handle = nullptr) {
        MI::InterfaceHandle& h = handle ? *handle : Obj;
        ModuleMap::MapHandle map = Map;
        ModuleBathymetry::BathymetryHandle bathymetry = Map->ObjBathymetry;
        ModuleHorizontalMap::HorizontalMapHandle horizontalMap = Map->ObjHorizontalMap;
        ModuleHorizontalGrid::HorizontalGridHandle grid = Map->ObjHorizontalGrid;
        ModuleGeometry::GeometryHandle geometry = Map->ObjGeometry;
        ModuleTime::ComputeTimeHandle clock = Map->ObjTime;
        int stat = -1;
        MI::ConstructInterface(h, h, map, bathymetry, horizontalMap, grid, geometry, clock, model, DT, list, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }

    HolderCounts Counts() const {
        return {Map->ObjTime->Header.Users,           Map->ObjBathymetry->Header.Users,
                Map->ObjHorizontalMap->Header.Users,  Map->ObjHorizontalGrid->Header.Users,
                Map->ObjGeometry->Header.Users,       Map->Header.Users};
    }

    // One fill-and-run call; light fields and the water percentage where given.
    void Fill(MI::InterfaceHandle h, const std::string& name, Array3D<float>& field, bool light = false,
              const Array3D<float>* water = nullptr) {
        const MI::ConstView3D radiation = Radiation, extinction = Extinction;
        MI::ConstView3D percentage;
        if (water) percentage = *water;
        int stat = -1;
        MI::Modify_Interface(h, name, field, light ? &radiation : nullptr, light ? &extinction : nullptr,
                             water ? &percentage : nullptr, Now(), std::nullopt, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }

    // One apply-mode call.
    void Apply(MI::InterfaceHandle h, const std::string& name, Array3D<float>& field, float interval) {
        int stat = -1;
        MI::Modify_Interface(h, name, field, nullptr, nullptr, nullptr, Now(), interval, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }

    ModuleTime::DateTime Now() const { return GeometryTime(); }

    ModuleMap::MapHandle Map = nullptr;
    MI::InterfaceHandle Obj = nullptr;
    MI::InterfaceHandle Other = nullptr;
    float DT = 0.0f;
    Array3D<float> Radiation, Extinction;
};

}  // namespace tidra::test

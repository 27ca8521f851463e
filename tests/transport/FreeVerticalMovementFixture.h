// A settling instance on a real basin of 4 x 3 columns and five layers of
// 1 m, with columns of different bottom layers and one land column; the
// bottom and the hydrodynamic state are their recording fakes.
#pragma once

#include "fakes/ModuleBottom/BottomFake.h"
#include "foundation/Time.h"
#include "geometry/GeometryFixtures.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "support/TestSupport.h"
#include "transport/FreeVerticalMovement.h"

#include <string>
#include <vector>

namespace tidra::test {

namespace FV = ModuleFreeVerticalMovement;

inline constexpr const char* Settling = "cohesive sediment";

// The arguments of one step: the water-properties defaults unless changed.
struct SettlingArgs {
    float DT = 600.0f;
    bool WSConstant = false;
    float WSValue = 0.0001f;
    bool SaltInt = false;
    float SaltIntValue = 3.0f;
    float CHS = 4.0f;
    float KL = 0.006f;
    float KL1 = 0.1f;
    float M = 1.0f;
    float ML = 4.65f;
    float ImpExp = 0.0f;
    bool BottomFluxes = false;
};

inline int ReadyOf(FV::FreeVerticalMovementHandle h) {
    int ready = 0;
    FV::Ready(h, ready);
    return ready;
}

// Depths row by row: bottom layers 1, 2 and 4 of five layers of 1 m, and a
// land column.
inline const std::vector<float> SettlingDepths{5, 3.5, 1.5, 5, -99, 3.5, 1.5, 5, 5, 3.5, 1.5, 5};

// The basin's map, its geometry computed at GeometryTime() with the surface
// at 0, in the current directory.
inline ModuleMap::MapHandle SettlingMap(const std::vector<float>& depths = SettlingDepths, int layers = 5) {
    std::string thickness;
    for (int k = 0; k < layers; ++k) thickness += " 1";
    ModuleMap::MapHandle map =
        BuildMap(BathymetryFile::Regular(4, 3, depths),
                 DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : " + std::to_string(layers) +
                             "\nLAYERTHICKNESS :" + thickness + "\nDOMAINDEPTH : -99\n"));
    ModuleGeometry::GeometryHandle geometry = map->ObjGeometry;
    const Array3D<int> wp = WaterPoints3D(*geometry);
    const Array2D<float> surface = Surface(*geometry, 0.0f);
    int stat = -1;
    ModuleGeometry::ComputeInitialGeometry(geometry, wp, surface, false, GeometryTime(), &stat);
    EXPECT_EQ(stat, 0);
    ModuleMap::UpdateComputeFaces3D(map, surface, GeometryTime(), &stat);
    EXPECT_EQ(stat, 0);
    return map;
}

// Constructs an instance into slot on the map's modules, the bottom and the
// hydrodynamic state given (a null bottom builds one).
inline void ConstructSettling(FV::FreeVerticalMovementHandle& slot, ModuleMap::MapHandle map,
                              ModuleBottom::BottomHandle& bottom, ModuleHydrodynamic::HydrodynamicHandle& hydro) {
    ModuleBathymetry::BathymetryHandle b = map->ObjBathymetry;
    ModuleGeometry::GeometryHandle g = map->ObjGeometry;
    ModuleHorizontalMap::HorizontalMapHandle h = map->ObjHorizontalMap;
    ModuleHorizontalGrid::HorizontalGridHandle grid = map->ObjHorizontalGrid;
    ModuleTime::ComputeTimeHandle clock = map->ObjTime;
    int stat = -1;
    FV::Construct_FreeVerticalMovement(slot, slot, b, map, bottom, h, grid, g, hydro, clock, &stat);
    EXPECT_EQ(stat, 0);
}

class SettlingBasin : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBottom::fake::Reset();
        map = SettlingMap();
        ASSERT_NE(map, nullptr);
        // The bottom and the hydrodynamic state the caller already holds.
        ModuleBottom::Construct_Bottom(bottom, bottom, map, map->ObjBathymetry, map->ObjHorizontalGrid,
                                       map->ObjGeometry, map->ObjTime, map->ObjHorizontalMap);
        ModuleBottom::fake::Reset();
        hydro = new ModuleHydrodynamic::HydrodynamicObject;
        hydro->Header.Users = 1;
        Construct(fv);
        ASSERT_NE(fv, nullptr);
        bottom->Properties = {Settling};
        size = fv->Size;
        work = fv->WorkSize;
        const Bounds<3> b = BoundsOf(size);
        C.Allocate(b, 0.0f);
        Cohesive.Allocate(b, 20000.0f);
        Salinity.Allocate(b, 35.0f);
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i)
                    C(i, j, k) = map->WaterPoints3D(i, j, k) == 1 ? static_cast<float>(1 + i + 2 * j + 3 * k) : 0.0f;
    }

    void TearDown() override {
        if (fv) {
            fv->Header = {.Users = 1};
            FV::Kill_FreeVerticalMovement(fv);
        }
        if (bottom) ModuleBottom::KillBottom(bottom);
        if (hydro) ModuleHydrodynamic::KillHydrodynamic(hydro);
        if (map) ModuleMap::KillMap(map);
        TempDirTest::TearDown();
    }

    void Construct(FV::FreeVerticalMovementHandle& slot) { ConstructSettling(slot, map, bottom, hydro); }

    void Step(const SettlingArgs& a, int* STAT = nullptr) { StepOn(fv, C, Cohesive, Salinity, a, STAT); }
    static void StepOn(FV::FreeVerticalMovementHandle h, Array3D<float>& c, Array3D<float>& cohesive,
                       Array3D<float>& salinity, const SettlingArgs& a, int* STAT = nullptr) {
        FV::FreeVerticalMovement_Effect(h, c, cohesive, salinity, Settling, a.DT, a.WSConstant, a.WSValue, a.SaltInt,
                                        a.SaltIntValue, a.CHS, a.KL, a.KL1, a.M, a.ML, a.ImpExp, GeometryTime(),
                                        a.BottomFluxes, STAT);
    }

    bool OpenColumn(int i, int j) const { return map->OpenPoints3D(i, j, work.KUB) == 1; }
    int KFloor(int i, int j) const { return map->ObjGeometry->KFloorZ(i, j); }
    double Volume(int i, int j, int k) const { return map->ObjGeometry->CellVolume(i, j, k); }
    // Concentration times volume over the open cells of a column.
    double Content(const Array3D<float>& c, int i, int j) const {
        double sum = 0.0;
        for (int k = work.KLB; k <= work.KUB; ++k)
            if (map->OpenPoints3D(i, j, k) == 1) sum += static_cast<double>(c(i, j, k)) * Volume(i, j, k);
        return sum;
    }

    ModuleMap::MapHandle map = nullptr;
    ModuleBottom::BottomHandle bottom = nullptr;
    ModuleHydrodynamic::HydrodynamicHandle hydro = nullptr;
    FV::FreeVerticalMovementHandle fv = nullptr;
    Size3D size{}, work{};
    Array3D<float> C, Cohesive, Salinity;
};

}  // namespace tidra::test

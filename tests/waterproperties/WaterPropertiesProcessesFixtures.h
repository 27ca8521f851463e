// A water-property instance for the process drivers: one row of four columns
// over three layers of 1 m (column 1 three water layers, column 2 two, column
// 3 one, column 4 land), its state fields allocated and marked, the clock's
// start as ActualTime, and a surface of the recording fake.
#pragma once

#include "WaterPropertiesFixtures.h"

#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tidra::test {

class ProcessesTest : public TempDirTest {
protected:
    static constexpr float Marker = -123.0f;

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleSurface::fake::Reset();
        Map = BuildMap(BathymetryFile::Regular(1, 4, {2.5f, 1.5f, 0.5f, -99.0f}));
        NewInstance();
    }
    void TearDown() override {
        DropInstance();
        ModuleMap::KillMap(Map);
        TempDirTest::TearDown();
    }
    // A fresh instance on the same map (for the cases of a table).
    void Renew() {
        DropInstance();
        NewInstance();
    }
    void NewInstance() {
        W = NewWaterProperties(Map);
        W->ActualTime = GeometryTime();
        const Bounds<3> b = BoundsOf(W->Size);
        for (Array3D<float>* f :
             {&W->Density, &W->SPMField, &W->ShortWaveRadiation, &W->LongWaveRadiation, &W->ShortWaveExtinction})
            f->Allocate(b, Marker);
        W->ObjSurface = ModuleSurface::fake::Make(W->Size);
    }
    void DropInstance() {
        ModuleSurface::fake::Destroy(W->ObjSurface);
        delete W;
        W = nullptr;
    }

    ModuleGeometry::GeometryInstance& Geometry() { return *Map->ObjGeometry; }
    int KFloor(int j) { return Geometry().KFloorZ(1, j); }
    const Size3D& Work() const { return W->WorkSize; }

    // Appends a property of the global list's name, value in every cell.
    ModuleWaterProperties::WaterProperty& AddProperty(std::string_view name, float value = 0.0f) {
        return AppendProperty(W, name, "", value);
    }

    // Every lender has its read locks back.
    void ExpectNoReaders() {
        EXPECT_EQ(Map->Header.Readers, 0);
        EXPECT_EQ(Geometry().Header.Readers, 0);
        EXPECT_EQ(W->ObjSurface->Header.Readers, 0);
    }

    ModuleMap::MapHandle Map = nullptr;
    ModuleWaterProperties::WaterPropertiesHandle W = nullptr;
};

// The same with a hydrodynamic state of the recording fake, started by the
// test's own SetUp (after it has reset its other fakes) and killed last.
class HydrodynamicProcessesTest : public ProcessesTest {
protected:
    void SetUp() override {
        ProcessesTest::SetUp();
        driver::ResetJournal();
        ModuleHydrodynamic::state_fake::Reset();
    }
    void TearDown() override {
        ModuleHydrodynamic::KillHydrodynamic(W->ObjHydrodynamic);
        ProcessesTest::TearDown();
    }
    // The state on the instance's map, clock and surface, with no
    // assimilation, turbulence, bottom or discharges of its own.
    void StartHydrodynamic() {
        ModuleAssimilation::AssimilationRecord* assimilation = nullptr;
        ModuleTurbulence::TurbulenceObject* turbulence = nullptr;
        ModuleBottom::BottomObject* bottom = nullptr;
        ModuleDischarges::DischargesRecord* discharges = nullptr;
        int stat = -1;
        ModuleHydrodynamic::StartHydrodynamic1(W->ObjHydrodynamic, W->ObjHydrodynamic, W->ObjBathymetry,
                                               W->ObjHorizontalGrid, W->ObjGeometry, W->ObjHorizontalMap, W->ObjMap,
                                               assimilation, W->ObjTime, turbulence, W->ObjSurface, bottom,
                                               discharges, &stat);
        ASSERT_EQ(stat, 0);
    }
};

}  // namespace tidra::test

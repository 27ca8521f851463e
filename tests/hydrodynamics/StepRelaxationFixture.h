// A hand-filled hydrodynamic record for the relaxation, equilibrium-tide and
// baroclinic routines: a WorkSize of Rows x Columns x Layers (Size one cell
// wider horizontally), the test's own arrays behind the views of the other
// modules (faces, bottom layers, thicknesses, distances), the real direction
// operations over them, and an assimilation object of the recording fake with
// the properties the test scripts.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepRelaxation.h"

#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tidra::test {

class RelaxationRecordTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleAssimilation::fake::Reset();
    }
    void TearDown() override {
        for (ModuleAssimilation::AssimilationHandle a : ModuleAssimilation::fake::Live())
            ModuleAssimilation::fake::Destroy(a);
        ModuleAssimilation::fake::Reset();
        TempDirTest::TearDown();
    }

    // The record over the window: every face computed from layer 1, cells
    // open, layers of 1 m, density 1025, cells 1000 m wide, no Coriolis; the
    // run is 2003-06-02 to 2003-06-03 and the step at its begin.
    void Make(int rows, int columns, int layers) {
        record = std::make_unique<ModuleHydrodynamic::HydrodynamicObject>();
        ModuleHydrodynamic::HydrodynamicObject& h = *record;
        h.WorkSize = {1, rows, 1, columns, 1, layers};
        h.Size = {0, rows + 1, 0, columns + 1, 1, layers};
        const Bounds<3> b3 = BoundsOf(h.Size);
        const Bounds<2> b2{{0, 0}, {rows + 1, columns + 1}};
        for (Array3D<int>* a : {&facesU, &facesV, &openPoints, &waterPoints}) a->Allocate(b3, 1);
        for (Array2D<int>* a : {&kFloorU, &kFloorV}) a->Allocate(b2, 1);
        for (Array2D<int>* a : {&interiorU, &interiorV}) a->Allocate(b2, 0);
        for (Array3D<float>* a : {&cellThickness, &thicknessU, &thicknessV}) a->Allocate(b3, 1.0f);
        density.Allocate(b3, 1025.0f);
        for (Array2D<float>* a : {&columnU, &columnV}) a->Allocate(b2, static_cast<float>(layers));
        for (Array2D<float>* a : {&distanceX, &distanceY, &widthX, &widthY}) a->Allocate(b2, 1000.0f);
        coriolis.Allocate(b2, 0.0f);

        ModuleHydrodynamic::MapViews& m = h.ExternalMap;
        m.ComputeFacesU = facesU;
        m.ComputeFacesV = facesV;
        m.OpenPoints = openPoints;
        m.WaterPoints = waterPoints;
        h.ExternalHorizontalMap.InteriorBoundaryFacesU = interiorU;
        h.ExternalHorizontalMap.InteriorBoundaryFacesV = interiorV;
        ModuleHydrodynamic::GeometryViews& g = h.ExternalGeometry;
        g.KFloorU = kFloorU;
        g.KFloorV = kFloorV;
        g.CellThickness = cellThickness;
        g.FaceThicknessU = thicknessU;
        g.FaceThicknessV = thicknessV;
        g.WaterColumnFaceU = columnU;
        g.WaterColumnFaceV = columnV;
        ModuleHydrodynamic::HorizontalGridViews& gr = h.ExternalGrid;
        gr.CenterDistanceX = distanceX;
        gr.CenterDistanceY = distanceY;
        gr.CellWidthX = widthX;
        gr.CellWidthY = widthY;
        gr.CoriolisFrequency = coriolis;
        h.Density = density;

        for (Array3D<float>* a : {&h.VelocityU, &h.VelocityV, &h.VelocityUOld, &h.VelocityVOld, &h.BaroclinicForce})
            a->Allocate(b3, NullReal);
        h.WaterLevel.Allocate(b2, 0.0f);
        const Bounds<1> k1{{1}, {layers + 1}};
        h.BaroclinicLayerIndexA.Allocate(k1, -9999999);
        h.BaroclinicLayerIndexB.Allocate(k1, -9999999);
        for (Array1D<double>* c : {&h.BaroclinicColumn1, &h.BaroclinicColumn2, &h.BaroclinicColumn3,
                                   &h.BaroclinicColumn4, &h.BaroclinicColumn5, &h.BaroclinicColumn6})
            c->Allocate(k1, static_cast<double>(NullReal));
        h.BaroclinicRowColumns.Allocate(Bounds<3>{{1, 1, b2.Lower[1]}, {layers + 1, 6, b2.Upper[1]}},
                                        static_cast<double>(NullReal));
        h.BaroclinicRowLevels.Allocate(Bounds<3>{{1, 1, b2.Lower[1]}, {layers + 1, 2, b2.Upper[1]}}, -9999999);

        h.BeginTime = Date(2003, 6, 2);
        h.EndTime = Date(2003, 6, 3);
        h.CurrentTime = h.BeginTime;
        h.RAMP_START = h.BeginTime;
        h.INERTIAL_PERIODS = 1.0f;
        h.BOUNDARYBAROCLINIC = true;
        h.RELAX_REF_VEL = 1;
        h.VelocityTimeIncrement = 30.0f;
        h.WaterLevelTimeIncrement = 30.0f;
        ModuleHydrodynamic::SetDirectionX(h);
    }

    ModuleHydrodynamic::HydrodynamicObject& H() { return *record; }

    // The son-coupling fields (SUBMODEL on), every element the value given.
    void Father(float level, float u, float v) {
        ModuleHydrodynamic::HydrodynamicObject& h = H();
        h.SUBMODEL = true;
        h.SubWaterLevel.Allocate(h.WaterLevel.GetBounds(), level);
        h.SubVelocityU.Allocate(h.VelocityU.GetBounds(), u);
        h.SubVelocityV.Allocate(h.VelocityU.GetBounds(), v);
    }

    // An assimilation object of the fake over the record's Size holding the
    // properties given; its fields stay reachable through Property().
    void Assimilation(const std::vector<ModuleAssimilation::fake::ScriptedProperty>& properties) {
        ModuleAssimilation::fake::Scripted() = {.Size = H().Size, .Properties = properties};
        ModuleTime::ComputeTimeHandle time = nullptr;
        ModuleBathymetry::BathymetryHandle bathymetry = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle horizontalMap = nullptr;
        ModuleMap::MapHandle map = nullptr;
        ModuleGeometry::GeometryHandle geometry = nullptr;
        ModuleAssimilation::AssimilationHandle holder = nullptr;
        int stat = -1;
        ModuleAssimilation::StartAssimilation(H().AssimilationID, holder, time, bathymetry, grid, horizontalMap, map,
                                              geometry, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        ModuleAssimilation::fake::Calls().clear();
    }
    ModuleAssimilation::AssimilationProperty& Property(int id) {
        for (ModuleAssimilation::AssimilationProperty* p = H().AssimilationID->FirstProperty; p; p = p->Next)
            if (p->ID.IDNumber == id) return *p;
        throw std::runtime_error("no such property");
    }
    // Readers left on the assimilation object.
    int AssimilationReaders() { return H().AssimilationID->Header.Readers; }

    std::unique_ptr<ModuleHydrodynamic::HydrodynamicObject> record;
    Array3D<int> facesU, facesV, openPoints, waterPoints;
    Array2D<int> kFloorU, kFloorV, interiorU, interiorV;
    Array3D<float> cellThickness, thicknessU, thicknessV, density;
    Array2D<float> columnU, columnV, distanceX, distanceY, widthX, widthY, coriolis;
};

}  // namespace tidra::test

// A soil record built as construction builds it, on a grid and layers of the
// test's own: the data file read by the soil's readers, the arrays created,
// the first computations done and the views held.
#pragma once

#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Time.h"
#include "platform/FileUnits.h"
#include "sediments/soil/SoilNumerics.h"
#include "sediments/soil/SoilRecord.h"
#include "SoilTestRecord.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "geometry/GeometryFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tidra::test::soil {

using namespace ModuleSoil;

// A property block; the water content's carries the top and bottom blocks.
inline std::string SoilProperty(const std::string& name, const std::string& body,
                                const std::string& top = "", const std::string& bottom = "") {
    std::string ends;
    if (name == "Theta") ends = "<TopBegin>\n" + top + "<TopEnd>\n<BottomBegin>\n" + bottom + "<BottomEnd>\n";
    return "<beginproperty>\nNAME : " + name + "\n" + body + ends + "<endproperty>\n";
}

inline std::string Constant(float value) { return "DEFAULTVALUE : " + std::to_string(value) + "\n"; }

// Layers of the given thicknesses (bottom first) in one Cartesian domain.
inline std::string CartesianLayers(int layers, float thickness) {
    std::string t;
    for (int k = 0; k < layers; ++k) t += " " + std::to_string(thickness);
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : " + std::to_string(layers) + "\nLAYERTHICKNESS :" + t +
                       "\nDOMAINDEPTH : -99\n");
}

class SoilColumnFixture : public TempDirTest {
protected:
    ModuleMap::MapHandle Map = nullptr;
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    std::unique_ptr<SoilObject> Soil;

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
    }
    void TearDown() override {
        if (Soil) {
            if (Soil->External) ReadUnLockExternalModules(*Soil);
            if (Soil->ObjEnterData) ModuleEnterData::KillEnterData(Soil->ObjEnterData);
            int unit = Soil->AsciiUnit;
            if (unit != 0) {
                int stat = 0;
                ModuleEnterData::UnitsManager(unit, 0, &stat);
            }
            Soil.reset();
        }
        int stat = 0;
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        if (Map) ModuleMap::KillMap(Map, &stat);
        TempDirTest::TearDown();
    }
    SoilObject& Me() { return *Soil; }

    // Builds the record on the grid, layers and data file given, with a clock
    // of one day in steps of clockDT, and runs construction's computations in
    // its order; the views stay held.
    void Build(const BathymetryFile& bathymetry, const std::string& domains, const std::string& data,
               float clockDT = 3600.0f) {
        Map = BuildMap(bathymetry, domains);
        ASSERT_NE(Map, nullptr);
        ModuleGeometry::GeometryHandle g = Map->ObjGeometry;
        int stat = -1;
        ModuleGeometry::ComputeInitialGeometry(g, WaterPoints3D(*g), Surface(*g, 0.0f), false, GeometryTime(),
                                               &stat);
        ASSERT_EQ(stat, 0);
        ModuleTime::StartComputeTime1(Clock, Clock, GeometryTime(), Date(2003, 6, 2), clockDT, 1.0f, false, &stat);
        ASSERT_EQ(stat, 0);
        Soil = std::make_unique<SoilObject>();
        SoilObject& me = *Soil;
        WireToGridAndClock(me, Map, Clock);
        me.CurrentTime = GeometryTime();
        me.ClockDT = clockDT;
        me.DT = clockDT;
        me.NextCompute = ModuleTime::TimePlusSeconds(me.BeginTime, me.DT);
        me.AsciiFileName = "soil_iterations.txt";
        WriteFile("soil.dat", data);
        ModuleEnterData::ConstructEnterData("soil.dat", me.ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
        ConstructAsciiOutPut(me);
        SoilOptions(me);
        AllocateVariables(me);
        ReadLockExternalModules(me);
        InicFields(me);
        ComputeMfit(me);
        UpdateCellVolumes(me);
        UpdateDryVolumes(me);
        me.ThetaOld = me.Theta;
        ComputeWaterVolumes(me);
        ComputeHeadCondutivity(me);
        ComputeThetaLimits(me);
        ModuleEnterData::KillEnterData(me.ObjEnterData);
    }
    // The compute faces refreshed from the water content, the views taken
    // afresh, as the step does before it iterates.
    void RefreshFaces() {
        SoilObject& me = *Soil;
        if (me.External) ReadUnLockExternalModules(me);
        int stat = -1;
        ModuleMap::SetSoilComputeFaces3D(Map, me.Theta, me.ThetaSCompute, me.ThetaRCompute, me.BoundaryCode, Imposed,
                                         &stat);
        ASSERT_EQ(stat, 0);
        ReadLockExternalModules(me);
    }
    // The lines of the iteration log written so far.
    std::string LogText() {
        platform::FlushUnit(Soil->AsciiUnit);
        std::string text;
        platform::ReadWholeFile("soil_iterations.txt", text);
        return text;
    }
};

}  // namespace tidra::test::soil

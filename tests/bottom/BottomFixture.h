// Bottom records for the tests, made over the real clock, bathymetry, grid,
// maps and geometry of a small basin: four rows and five columns of water
// (WorkSize 1..4 x 1..5, Size 0..5 x 0..6) in three layers.
#pragma once

#include "bottom/BottomRecord.h"

#include "foundation/Time.h"
#include "geometry/GeometryFixtures.h"
#include "hdf/HDFOutput.h"
#include "hdf/Statistic.h"
#include "support/TestSupport.h"
#include "time/TimeSerie.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tidra::test {

namespace MB = ModuleBottom;

inline BathymetryFile BottomBathymetry() { return BathymetryFile::Regular(4, 5, std::vector<float>(20, 2.5f)); }

// Options of a record that the construction would read.
struct BottomSetup {
    bool WaveTension = false;
    bool BottomWaterFluxes = false;
    bool FlufLayer = false;
};

// A field over the record's Size whose cell (i, j) holds base + i + 10 j.
inline void FillPattern(Array2D<float>& field, const Size3D& s, float base) {
    field.Allocate(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0f);
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) field(i, j) = base + static_cast<float>(i + 10 * j);
}

// A record with one user and its own holds on the map's clock, bathymetry,
// horizontal grid, horizontal map, geometry and the map itself, its fields
// as a construction leaves them (the characteristic fields patterned) and
// "bottom.bof" as its final-state file.
inline MB::BottomHandle MakeBottom(ModuleMap::MapHandle map, const BottomSetup& setup = {}) {
    auto b = new MB::BottomObject;
    b->Header.Users = 1;
    int stat = -1;
    ModuleTime::AssociateComputeTime(map->ObjTime, b->ObjTime, &stat);
    EXPECT_EQ(stat, 0);
    ModuleBathymetry::AssociateBathymetry(map->ObjBathymetry, b->ObjBathymetry);
    ModuleHorizontalGrid::AssociateHorizontalGrid(map->ObjHorizontalGrid, b->ObjHorizontalGrid);
    ModuleHorizontalMap::AssociateHorizontalMap(map->ObjHorizontalMap, b->ObjHorizontalMap);
    ModuleGeometry::AssociateGeometry(map->ObjGeometry, b->ObjGeometry);
    ModuleMap::MapHandle existing = map;
    ModuleGeometry::GeometryHandle geometry = map->ObjGeometry;
    ModuleBathymetry::BathymetryHandle bathymetry = map->ObjBathymetry;
    ModuleHorizontalGrid::HorizontalGridHandle grid = map->ObjHorizontalGrid;
    ModuleHorizontalMap::HorizontalMapHandle horizontalMap = map->ObjHorizontalMap;
    ModuleTime::ComputeTimeHandle clock = map->ObjTime;
    ModuleMap::ConstructMap(existing, b->ObjMap, geometry, bathymetry, grid, horizontalMap, clock, &stat);
    EXPECT_EQ(stat, 0);
    b->Size = map->ObjGeometry->Size;
    b->WorkSize = map->ObjGeometry->WorkSize;
    b->ActualTime = map->ObjTime->BeginTime;
    b->EndTime = map->ObjTime->EndTime;

    const Size3D& s = b->Size;
    const Bounds<2> h{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
    b->ShearStress.Allocate(h, NullReal);
    b->ShearVelocity.Allocate(h, NullReal);
    FillPattern(b->ErosionRate.Field, s, 1000.0f);
    FillPattern(b->CriticalShearErosion.Field, s, 2000.0f);
    FillPattern(b->CriticalShearDeposition.Field, s, 3000.0f);
    b->WaveTension = setup.WaveTension;
    if (setup.WaveTension) {
        FillPattern(b->WaveHeight.Field, s, 4000.0f);
        FillPattern(b->WavePeriod.Field, s, 5000.0f);
    }
    b->FlufLayer = setup.FlufLayer;
    if (setup.FlufLayer) {
        FillPattern(b->FlufPorosity.Field, s, 6000.0f);
        FillPattern(b->SedimentDryDensity.Field, s, 7000.0f);
    }
    b->RugosityValue = 0.0025f;
    b->Rugosity.Allocate(h, b->RugosityValue);
    b->BottomWaterFluxesOn = setup.BottomWaterFluxes;
    if (setup.BottomWaterFluxes) {
        b->BottomWaterFluxes.Allocate(h, 0.0);
        b->BWCThickness.Allocate(h, 0.0f);
        b->BWCVolume.Allocate(h, 0.0);
        b->BWCVolumeOld.Allocate(h, 0.0);
        b->BWCOpenPoints.Allocate(h, 0);
    }
    b->FinalFile = CutPad("bottom.bof", MB::NameLength);
    return b;
}

// Appends a property as the property construction builds it; with a mass
// limit its mass is patterned from base.
inline MB::BottomProperty& AddProperty(MB::BottomObject& b, const std::string& name, bool massLimitation = true,
                                       const std::string& sinksSources = "NO", float base = 0.0f) {
    auto* p = new MB::BottomProperty;
    p->ID.Name = name;
    p->SinksSources = sinksSources;
    const Bounds<2> h{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}};
    p->DepositionFlux.Allocate(h, NullReal);
    p->AuxiliaryField.Allocate(h, 0.0f);
    p->ErosionFlux.Allocate(h, NullReal);
    p->ErosionParameter.Allocate(h, NullReal);
    p->MassLimitation = massLimitation;
    if (massLimitation) {
        p->MassMin = 1.0e-6f;
        FillPattern(p->Mass.Field, b.Size, base);
        if (name == "cohesive sediment") p->MassBeforeErosion = p->Mass.Field;
    }
    if (sinksSources == "MINERALIZATION") p->Mineralization.Allocate(h, 0.0f);
    if (sinksSources == "BENTHIC") b.BenthicModelOn = true;
    if (!b.FirstProperty) {
        b.FirstProperty = p;
        b.PropertiesNumber = 1;
    } else {
        p->Prev = b.LastProperty;
        b.LastProperty->Next = p;
        ++b.PropertiesNumber;
    }
    b.LastProperty = p;
    return *p;
}

// Every test on one basin; the test keeps its own hold on the map (so on the
// modules the map holds) besides the record's.
class BottomTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        Map = BuildMap(BottomBathymetry());
        ModuleBoxDif::fake::Reset();
    }
    void TearDown() override {
        if (Bottom) ReleaseLeftovers(Bottom);
        for (int& id : Statistics) {
            try {
                ModuleStatistic::LocateObjStatistic(id).Header = {.Users = 1};
                ModuleStatistic::KillStatistic(id);
            } catch (const StopError&) {
            }
        }
        for (ModuleBoxDif::BoxDifHandle box : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(box);
        if (Map) ModuleMap::KillMap(Map);
        TempDirTest::TearDown();
    }
    // What a kill that stopped left behind: the holds the record still has
    // are given up and the record freed.
    static void ReleaseLeftovers(MB::BottomHandle& b) {
        if (b->ObjTimeSerie) {
            b->ObjTimeSerie->Header = {.Users = 1};
            ModuleTimeSerie::KillTimeSerie(b->ObjTimeSerie);
        }
        if (b->ObjHDF) ModuleHDFOutput::HDFCloseFile(b->ObjHDF);
        if (b->ObjMap) ModuleMap::KillMap(b->ObjMap);
        if (b->ObjHorizontalMap) ModuleHorizontalMap::KillHorizontalMap(b->ObjHorizontalMap);
        if (b->ObjBathymetry) ModuleBathymetry::DeassociateObjBathymetry(b->ObjBathymetry);
        if (b->ObjHorizontalGrid) ModuleHorizontalGrid::KillHorizontalGrid(b->ObjHorizontalGrid);
        if (b->ObjGeometry) ModuleGeometry::KillGeometry(b->ObjGeometry);
        if (b->ObjTime) ModuleTime::KillComputeTime(b->ObjTime);
        delete b;
        b = nullptr;
    }
    MB::BottomHandle Make(const BottomSetup& setup = {}) { return Bottom = MakeBottom(Map, setup); }

    // The record's time series: one named series of two columns.
    void StartSeries() {
        std::filesystem::create_directories("res");
        WriteFile("nomfich.dat", "ROOT_SRT                : res\\\n");
        WriteFile("BottomSeries.dat", "DT_OUTPUT_TIME : 600\n");
        std::vector<std::string> names{"ShearStress", "Erosion"};
        int stat = -1;
        ModuleTimeSerie::StartTimeSerie(Bottom->ObjTimeSerie, Bottom->ObjTime, "BottomSeries.dat", names, "srb",
                                        std::nullopt, std::string_view("Bottom"), &stat);
        ASSERT_EQ(stat, 0);
    }
    // The shear statistic, which creates the result file, and the record's
    // own hold on that file.
    void StartShearStatistic(const std::string& data = "") {
        WriteFile("statistic.dat", data);
        Bottom->ShearStatistics = true;
        int stat = -1;
        ModuleStatistic::ConstructStatistic(Bottom->ObjShearStatistic, Map, Map->ObjGeometry, Map->ObjHorizontalMap,
                                            Map->ObjHorizontalGrid, Map->ObjBathymetry, Map->ObjTime,
                                            Bottom->ObjHDF, "statistic.dat", "bottom.hdf", "shear velocity", &stat);
        ASSERT_EQ(stat, 0);
        Statistics.push_back(Bottom->ObjShearStatistic);
        int create = 0;
        ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
        ModuleHDFOutput::HDFOpenFile(Bottom->ObjHDF, Bottom->ObjHDF, "bottom.hdf", create, &stat);
        ASSERT_EQ(stat, 0);
    }
    // A box instance of the recording box module.
    ModuleBoxDif::BoxDifHandle StartBox() {
        ModuleBoxDif::BoxDifHandle box = nullptr;
        ModuleBathymetry::BathymetryHandle bathymetry = Map->ObjBathymetry;
        ModuleGeometry::GeometryHandle geometry = Map->ObjGeometry;
        ModuleHorizontalMap::HorizontalMapHandle horizontalMap = Map->ObjHorizontalMap;
        ModuleHorizontalGrid::HorizontalGridHandle grid = Map->ObjHorizontalGrid;
        int stat = -1;
        ModuleBoxDif::StartBoxDif(box, box, bathymetry, geometry, Map->ObjTime, Map, horizontalMap, grid,
                                  std::nullopt, std::string_view("boxes.dat"), std::nullopt, nullptr, nullptr,
                                  std::nullopt, &stat);
        EXPECT_EQ(stat, 0);
        return box;
    }

    ModuleMap::MapHandle Map = nullptr;
    MB::BottomHandle Bottom = nullptr;
    std::vector<int> Statistics;
};

}  // namespace tidra::test

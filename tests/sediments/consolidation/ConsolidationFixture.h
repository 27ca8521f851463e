// The model's side for the consolidation tests, whatever box module they link:
// "nomfich.dat", a 2 x 3 grid
// of cells 100 m by 50 m whose cell (2, 3) is land, a fixed-sediment domain of
// four layers 0.5 m thick, a clock of one day by hours split in two, a fluff
// field, and the consolidation instance built on them from a data file the
// test writes.
#pragma once

#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "sediments/consolidation/Consolidation.h"

#include "geometry/GeometryFixtures.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidra::test::consolidation {

using namespace ModuleConsolidation;

inline ModuleTime::DateTime Begin() { return Date(2003, 6, 1); }

// Fluff mass per area of the cell (i, j): 10 i + j.
inline float Fluff(int i, int j) { return 10.0f * static_cast<float>(i) + static_cast<float>(j); }

inline bool Land(int i, int j) { return i == 2 && j == 3; }

class ConsolidationFixtureBase : public TempDirTest {
protected:
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    ConsolidationHandle Consolidation = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    Array2D<float> FlufMass{0, 3, 0, 4};

    void SetUp() override {
        TempDirTest::SetUp();
        Nomfich("CON_HDF : results.hdf\nCON_FIN : final.hdf\n");
        WriteFile("bathymetry.dat", BathymetryFile::Regular(2, 3, {10, 10, 10, 10, 10, -99}).Text());
        WriteFile("domain.dat", DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 4\n"
                                            "LAYERTHICKNESS : 0.25 0.25 0.25 0.25\nTOTALTHICKNESS : 2\n"));
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 3; ++i) FlufMass(i, j) = Fluff(i, j);
        StartClock(Date(2003, 6, 2));
    }
    void TearDown() override {
        int stat = 0;
        if (Consolidation && Consolidation->ObjEnterData) ModuleEnterData::KillEnterData(Consolidation->ObjEnterData);
        while (Consolidation) {
            Consolidation->Header = {std::max(Consolidation->Header.Users, 1), 0, false, false};
            KillConsolidation(Consolidation, &stat);
        }
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        TempDirTest::TearDown();
    }
    void StartClock(const ModuleTime::DateTime& end) {
        int stat = -1;
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        ModuleTime::StartComputeTime1(Clock, Clock, Begin(), end, 3600.0f, 2.0f, false, &stat);
        ASSERT_EQ(stat, 0);
    }
    // "nomfich.dat" with the data file, the grid files, the root and the given lines.
    static void Nomfich(const std::string& more) {
        WriteFile("nomfich.dat", "CON_DAT : consolidation.dat\nIN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\n"
                                 "ROOT : run\n" +
                                     more);
    }
    void Start(ConsolidationHandle& handle, int* stat) {
        StartConsolidation(handle, handle, Clock, Bathymetry, HorizontalMap, Grid, Geometry, Map, FlufMass, stat);
    }
    void Build(const std::string& data) {
        WriteFile("consolidation.dat", data);
        int stat = -1;
        Start(Consolidation, &stat);
        EXPECT_EQ(stat, 0);
    }
    // The last holder's kill; the grid objects went with it.
    void Kill(int* stat = nullptr) {
        KillConsolidation(Consolidation, stat);
        Bathymetry = nullptr;
        HorizontalMap = nullptr;
        Grid = nullptr;
        Geometry = nullptr;
        Map = nullptr;
    }
    ConsolidationObject& Me() { return *Consolidation; }
    bool WaterPoint(int i, int j, int k) const { return Map->WaterPoints3D(i, j, k) == 1; }
    // Opens another keyword file as the instance's data file, as construction
    // does, for the parameter readers.
    void OpenData(const std::string& data) {
        WriteFile("more.dat", data);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("more.dat", Me().ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
    }
    void CloseData() {
        int stat = -1;
        ModuleEnterData::KillEnterData(Me().ObjEnterData, &stat);
        EXPECT_EQ(stat, 0);
    }
};

}  // namespace tidra::test::consolidation

// A statistic on a small grid: two by two columns of three 1 m layers,
// (1,1) deep, (1,2) two layers, (2,1) the surface layer only, (2,2) land.
#pragma once

#include "geometry/GeometryFixtures.h"
#include "hdf/Statistic.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace tidra::test {

// Gives tests a small map with computed geometry and builds statistics on it from data-file text.
// Construct writes the text to a file and keeps the identifier in ids; the Modify methods feed a
// uniform field and check the status. TearDown kills the statistics still alive before the map,
// since they hold the map and its parts.
class StatisticTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        map = BuildMap(BathymetryFile::Regular(2, 2, {2.5f, 1.5f, 0.5f, -99.0f}));
        ModuleGeometry::GeometryHandle geometry = map->ObjGeometry;
        const Array3D<int> wp = WaterPoints3D(*geometry);
        int stat = -1;
        ModuleGeometry::ComputeInitialGeometry(geometry, wp, Surface(*geometry, 0.0f), false, GeometryTime(), &stat);
        ASSERT_EQ(stat, 0);
    }
    void TearDown() override {
        for (int& id : ids)
            if (id > 0 && Alive(id)) {
                // Resets the header to one holder and no locks, so the kill goes through even if a
                // test left a lock set or added a holder.
                ModuleStatistic::LocateObjStatistic(id).Header = {.Users = 1};
                ModuleStatistic::KillStatistic(id);
            }
        if (map) ModuleMap::KillMap(map);
        TempDirTest::TearDown();
    }
    static bool Alive(int id) {
        // Looking up an unknown identifier stops, which arrives here as an exception and is turned
        // into false.
        try {
            ModuleStatistic::LocateObjStatistic(id);
            return true;
        } catch (const StopError&) {
            return false;
        }
    }
    // Builds a statistic from the data-file text into a new identifier.
    int& Construct(const std::string& data, const std::string& name = "temperature",
                   ModuleHDFOutput::HDFOutputHandle* hdf = nullptr) {
        WriteFile("statistic.dat", data);
        // Zero asks for a new instance. The entry remains if the construction stops, so TearDown
        // checks it with Alive.
        int& id = ids.emplace_back(0);
        int stat = -1;
        // Without hdf the fixture's own handle is passed, so later statistics share the output
        // file opened by the first.
        ModuleStatistic::ConstructStatistic(id, map, map->ObjGeometry, map->ObjHorizontalMap, map->ObjHorizontalGrid,
                                            map->ObjBathymetry, map->ObjTime, hdf ? *hdf : output, "statistic.dat",
                                            "statistic.hdf", name, &stat);
        EXPECT_EQ(stat, 0);
        return id;
    }
    ModuleStatistic::StatisticObject& S(int id) { return ModuleStatistic::LocateObjStatistic(id); }
    void SetClock(const ModuleTime::DateTime& t) { map->ObjTime->CurrentTime = t; }
    // Covers the allocated size, border included, not just the working range.
    Array3D<float> Field3D(float v) { return Array3D<float>(BoundsOf(map->Size), v); }
    Array2D<float> Field2D(float v) {
        return Array2D<float>(BoundsOf(Size2D{map->Size.ILB, map->Size.IUB, map->Size.JLB, map->Size.JUB}), v);
    }
    void Modify3D(int id, float v, int expected = 0) {
        const Array3D<float> field = Field3D(v);
        int stat = -1;
        ModuleStatistic::ModifyStatistic(id, {}, field, &stat);
        EXPECT_EQ(stat, expected);
    }
    void Modify2D(int id, float v, int expected = 0) {
        const Array2D<float> field = Field2D(v);
        int stat = -1;
        ModuleStatistic::ModifyStatistic(id, field, {}, &stat);
        EXPECT_EQ(stat, expected);
    }
    void Kill(int& id) {
        int stat = -1;
        ModuleStatistic::KillStatistic(id, &stat);
        EXPECT_EQ(stat, 0);
    }

    ModuleMap::MapHandle map = nullptr;
    ModuleHDFOutput::HDFOutputHandle output = nullptr;
    // A deque, because adding at the end leaves the references returned by Construct valid; a
    // vector could move the identifiers.
    std::deque<int> ids;
};

}  // namespace tidra::test

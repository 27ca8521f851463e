// Bottom instances built from their files over the real clock, bathymetry,
// grid, maps, geometry and box module: a basin of water columns inside a land
// frame, in two layers, a file-name list with the bottom's keywords and a
// bottom data file written by each test.
#pragma once

#include "bottom/BottomRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Time.h"
#include "geometry/GeometryFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tidra::test {

namespace MB = ModuleBottom;

// rows x cols cells of depth 2.5 inside a frame of land.
inline BathymetryFile FramedBathymetry(int rows, int cols) {
    std::vector<float> depths(static_cast<std::size_t>(rows * cols), 2.5f);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j)
            if (i == 1 || i == rows || j == 1 || j == cols) depths[static_cast<std::size_t>((i - 1) * cols + j - 1)] = -99.0f;
    return BathymetryFile::Regular(rows, cols, depths);
}

inline std::string TwoLayers() {
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 1.5 1.5\nDOMAINDEPTH : -99\n");
}

// The file-name list: the result root and the bottom's four files.
inline std::string BottomNomfich() {
    return "ROOT    : res/\n"
           "BOT_DAT : bottom.dat\n"
           "BOT_HDF : bottom.hdf\n"
           "BOT_FIN : bottom.bof\n"
           "BOT_INI : initial.bof\n";
}

// The least a bottom data file holds.
inline constexpr const char* kRugosity = "RUGOSITY : 0.0025\n";

// A water-point map on a 5 x 6 framed basin (water in rows 2 to 4, columns
// 2 to 5), held by the test, and the instance the test builds on it.
class BottomConstructTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories("res");
        WriteFile("nomfich.dat", BottomNomfich());
        Map = BuildMap(FramedBathymetry(Rows, Cols), TwoLayers());
    }
    void TearDown() override {
        Kill(Bottom);
        for (MB::BottomHandle& b : Others) Kill(b);
        for (ModuleTime::ComputeTimeHandle& c : Clocks) ModuleTime::KillComputeTime(c);
        if (Map) ModuleMap::KillMap(Map);
        TempDirTest::TearDown();
    }
    // Every holder of the instance gives it up.
    static void Kill(MB::BottomHandle& b) {
        while (b && b->Header.Users > 1) {
            MB::BottomHandle other = b;
            MB::KillBottom(other);
        }
        if (b) MB::KillBottom(b);
    }

    // Builds an instance into handle from the data file given (written as
    // "bottom.dat"), on the map's modules and the clock given (the map's
    // clock when none); the status of the call.
    int Construct(MB::BottomHandle& handle, const std::string& data, ModuleTime::ComputeTimeHandle clock = nullptr) {
        WriteFile("bottom.dat", data);
        int stat = -1;
        MB::Construct_Bottom(handle, handle, Map, Map->ObjBathymetry, Map->ObjHorizontalGrid, Map->ObjGeometry,
                             clock ? clock : Map->ObjTime, Map->ObjHorizontalMap, &stat);
        return stat;
    }
    MB::BottomObject& Build(const std::string& data, ModuleTime::ComputeTimeHandle clock = nullptr) {
        EXPECT_EQ(Construct(Bottom, data, clock), 0);
        return *Bottom;
    }
    // A clock of the map's begin, run seconds long, with a step of dt.
    ModuleTime::ComputeTimeHandle Clock(double run, float dt = 60.0f) {
        ModuleTime::ComputeTimeHandle clock = nullptr;
        ModuleTime::DateTime end = GeometryTime();
        end = end + run;
        int stat = -1;
        ModuleTime::StartComputeTime1(clock, clock, GeometryTime(), end, dt, 1.0f, false, &stat);
        EXPECT_EQ(stat, 0);
        Clocks.push_back(clock);
        return clock;
    }
    // The users of the modules the instance holds: clock, bathymetry, grid,
    // horizontal map, geometry, map.
    std::vector<int> SharedUsers() const {
        return {Map->ObjTime->Header.Users,           Map->ObjBathymetry->Header.Users,
                Map->ObjHorizontalGrid->Header.Users, Map->ObjHorizontalMap->Header.Users,
                Map->ObjGeometry->Header.Users,       Map->Header.Users};
    }
    static std::string MessageLog() { return ReadFile(ModuleEnterData::MessageLogName()); }
    static std::string UsedKeywords() { return ReadFile(ModuleEnterData::UsedKeywordLogName()); }

    int Rows = 5, Cols = 6;
    ModuleMap::MapHandle Map = nullptr;
    MB::BottomHandle Bottom = nullptr;
    std::vector<MB::BottomHandle> Others;
    std::vector<ModuleTime::ComputeTimeHandle> Clocks;
};

}  // namespace tidra::test

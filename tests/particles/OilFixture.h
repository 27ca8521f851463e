// A 3 x 3 one-layer model on the real clock, bathymetry, grid, maps and
// geometry, and oil instances built from an oil block inside an origin block
// of a particle data file.
#pragma once

#include "particles/Oil.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/GridFixtures.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tidra::test {

namespace OL = ModuleOil;
namespace ED = ModuleEnterData;

// The keywords every test block needs: API 30, a pour point below the
// water's, the reference viscosity from 100 cSt at 15 deg C.
inline const std::string kOilBase =
    "API : 30\nPOURPOINT : -10\nTEMPVISCREF : 15\nVISCREF : -1\nVISCCINREF : 100\n";

// The water and air at the slick for an internal step.
struct Environment {
    float Wind = 5.0f, Pressure = 1.0f, Temperature = 15.0f, WaterDensity = 1025.0f, SPM = 0.01f;
    float WaveHeight = 1.0f, WavePeriod = 5.0f;
};

class OilTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        Build();
    }
    void TearDown() override {
        for (OL::OilHandle& h : Made)
            if (h) {
                h->Header = {1, 0, false, false};
                OL::KillOil(h);
            }
        for (int unit : platform::ConnectedUnits()) platform::CloseUnit(unit);
        if (Map) ModuleMap::KillMap(Map);
        if (Geometry) ModuleGeometry::KillGeometry(Geometry);
        if (HMap) ModuleHorizontalMap::KillHorizontalMap(HMap);
        if (Grid) ModuleHorizontalGrid::KillHorizontalGrid(Grid);
        if (Bathymetry) ModuleBathymetry::DeassociateObjBathymetry(Bathymetry);
        if (Clock) ModuleTime::KillComputeTime(Clock);
        TempDirTest::TearDown();
    }

    void Build() {
        WriteFile("bathymetry.dat", BathymetryFile::Regular(3, 3, {10, 10, 10, 10, 10, 10, 10, 10, 10}).Text());
        int stat = -1;
        ModuleBathymetry::STARTBATIM(Bathymetry, Bathymetry, "bathymetry.dat", std::nullopt, std::nullopt, &stat);
        WriteFile("domain.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 1\nLAYERTHICKNESS : 1\n"
                                "DOMAINDEPTH : -99\n<enddomain>\n");
        ModuleTime::StartComputeTime1(Clock, Clock, Begin, ModuleTime::TimePlusSeconds(Begin, 86400.0f), DT, 1.0f,
                                      false, &stat);
        ModuleHorizontalGrid::ConstructHorizontalGrid(Grid, Grid, Bathymetry, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(HMap, HMap, Bathymetry, Begin, &stat);
        ModuleGeometry::ConstructGeometry(Geometry, Geometry, Bathymetry, Grid, HMap, Begin, "domain.dat", &stat);
        ModuleMap::ConstructMap(Map, Map, Geometry, Bathymetry, Grid, HMap, Clock, &stat);
        ASSERT_EQ(stat, 0);
    }

    // The user counts of the six model objects.
    std::vector<int> Users() const {
        return {Clock->Header.Users, Bathymetry->Header.Users, Grid->Header.Users,
                HMap->Header.Users,  Geometry->Header.Users,   Map->Header.Users};
    }

    // An oil instance from the oil block (body) of the particle data file,
    // found inside its origin block as the particle module finds it.
    OL::OilHandle Start(const std::string& body, bool continuous = false,
                        std::optional<std::span<const std::string>> names = std::nullopt,
                        const std::string& globals = "") {
        WriteFile(DataFile, globals + "<BeginOrigin>\nORIGIN_NAME : spill\nAPI : 99\n<<BeginOil>>\n" + body +
                                "<<EndOil>>\n<EndOrigin>\n");
        ED::EnterDataHandle file = nullptr;
        int stat = -1;
        ED::ConstructEnterData(DataFile, file, nullptr, 1, &stat);
        EXPECT_EQ(stat, 0);
        int client = 0;
        bool found = false;
        ED::ExtractBlockFromBuffer(file, client, "<BeginOrigin>", "<EndOrigin>", found, nullptr, nullptr, &stat);
        EXPECT_TRUE(found);
        ED::ExtractBlockFromBlock(file, client, "<<BeginOil>>", "<<EndOil>>", found, nullptr, nullptr, &stat);
        EXPECT_TRUE(found);
        ScopeExit release([&] {
            int s = 0;
            ED::Block_Unlock(file, client, &s);
            ED::KillEnterData(file, &s);
        });
        OL::OilHandle h = nullptr;
        stat = -1;
        OL::StartOil1(h, h, Clock, Bathymetry, HMap, Grid, Geometry, Map, DT, file, continuous, names,
                      ED::FromBlockInBlock, &stat);
        EXPECT_EQ(stat, 0);
        Made.push_back(h);
        return h;
    }

    // The same from a file that holds only the oil keywords (FromFile).
    OL::OilHandle StartFromFile(const std::string& body) {
        WriteFile(DataFile, body);
        ED::EnterDataHandle file = nullptr;
        int stat = -1;
        ED::ConstructEnterData(DataFile, file, nullptr, 1, &stat);
        ScopeExit release([&] {
            int s = 0;
            ED::KillEnterData(file, &s);
        });
        OL::OilHandle h = nullptr;
        OL::StartOil1(h, h, Clock, Bathymetry, HMap, Grid, Geometry, Map, DT, file, false, std::nullopt,
                      std::nullopt, &stat);
        EXPECT_EQ(stat, 0);
        Made.push_back(h);
        return h;
    }

    // KillOil through the test's handle; an instance it frees leaves the list.
    int Kill(OL::OilHandle& h) {
        OL::OilHandle instance = h;
        const bool last = h && h->Header.Users == 1;
        int stat = -1;
        OL::KillOil(h, &stat);
        if (last && stat == 0) std::erase(Made, instance);
        return stat;
    }

    // Moves the clock on.
    void Advance(float seconds) {
        int stat = -1;
        ModuleTime::ActualizeCurrentTime(Clock, seconds, &stat);
        ASSERT_EQ(stat, 0);
    }

    // The first active step (the slick's start values) on a uniform thickness.
    void Activate(OL::OilHandle h, float volume, std::optional<float> area = std::nullopt, float temperature = 15.0f,
                  float waterDensity = 1025.0f) {
        Array2D<float> thickness(BoundsOf(Size2D{0, 4, 0, 4}), 0.001f);
        int stat = -1;
        OL::OilActiveProcesses(h, thickness, temperature, waterDensity, volume, DT, area, &stat);
        ASSERT_EQ(stat, 0);
    }

    // One internal step with the environment given; returns the volume out.
    float Internal(OL::OilHandle h, float volumeIn, float area, const Environment& e = Environment{}, float* water = nullptr) {
        float volumeOut = -1.0f;
        float y = -1.0f;
        int stat = -1;
        OL::OilInternalProcesses(h, e.Wind, e.Pressure, e.Temperature, e.WaterDensity, e.SPM, y, 0.0f, 0.0f,
                                 volumeIn, volumeOut, area, std::nullopt, e.WaveHeight, e.WavePeriod, &stat);
        EXPECT_EQ(stat, 0);
        if (water) *water = y;
        return volumeOut;
    }

    const std::string DataFile = "particles.dat";
    ModuleTime::DateTime Begin = Date(2005, 3, 1);
    float DT = 60.0f;
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HMap = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    std::vector<OL::OilHandle> Made;
};

// The stop a fatal report gives, with its type as the screen shows it.
#define EXPECT_OIL_REPORT(statement, type, message)                                                \
    do {                                                                                           \
        this->Output().Clear();                                                                    \
        EXPECT_FATAL_REPORT(statement, message);                                                   \
        EXPECT_NE(this->Output().Out().find(std::string("; ") + (type) + "; " + (message) + "."),  \
                  std::string::npos)                                                               \
            << this->Output().Out();                                                               \
    } while (0)

}  // namespace tidra::test

// The soil's life through its public calls: construction from the data file
// on shared services, holders, the step and its atmosphere, and destruction.
#include "SoilColumnFixture.h"

#include "foundation/EnterDataFileList.h"
#include "foundation/Instance.h"

#include <cmath>
#include <filesystem>

namespace tidra::test::soil {
namespace {

std::string ColumnData(const std::string& extra = "") {
    return "WATERCOLUMN : 0\nMINIMUM_DT : 0.001\n" + extra +
           SoilProperty("Theta", Constant(0.15f), "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.2\n",
                        "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.15\n") +
           SoilProperty("ThetaR", Constant(0.102f)) + SoilProperty("ThetaS", Constant(0.368f)) +
           SoilProperty("alfa", Constant(3.35f)) + SoilProperty("nfit", Constant(2.0f)) +
           SoilProperty("lfit", Constant(0.5f)) + SoilProperty("CondutivityS", "DEFAULTVALUE : 9.22e-5\n");
}

class ModuleSoilModel : public TempDirTest {
protected:
    ModuleMap::MapHandle Map = nullptr;
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    SoilHandle Soil = nullptr;

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        Map = BuildMap(BathymetryFile::Regular(2, 2, {1.0f, 1.0f, 1.0f, 1.0f}, 10.0f, 10.0f),
                       CartesianLayers(4, 0.25f));
        ASSERT_NE(Map, nullptr);
        int stat = -1;
        ModuleTime::StartComputeTime1(Clock, Clock, GeometryTime(), Date(2003, 6, 2), 100.0f, 1.0f, false, &stat);
        ASSERT_EQ(stat, 0);
        WriteFile("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nOUT_CONT_SOIL : out.fin\n"
                                 "ASCII_SOIL : log.soi\n");
    }
    void TearDown() override {
        int stat = 0;
        while (Soil) KillSoil(Soil, &stat);
        ModuleTime::KillComputeTime(Clock, &stat);
        ModuleMap::KillMap(Map, &stat);
        TempDirTest::TearDown();
    }
    ModuleGeometry::GeometryHandle Geometry() { return Map->ObjGeometry; }
    void Start(SoilHandle& cell, SoilHandle& into, int* stat) {
        ModuleGeometry::GeometryHandle g = Geometry();
        StartSoil(cell, into, Clock, g->ObjBathymetry, g->ObjHorizontalMap, g->ObjHorizontalGrid, g, Map, stat);
    }
    std::vector<int> ServiceUsers() {
        ModuleGeometry::GeometryHandle g = Geometry();
        return {Clock->Header.Users, g->ObjBathymetry->Header.Users, g->ObjHorizontalMap->Header.Users,
                g->ObjHorizontalGrid->Header.Users, g->Header.Users, Map->Header.Users};
    }
};

TEST_F(ModuleSoilModel, ConstructionJoinsTheServicesAndTheLastKillReleasesThem) {
    WriteFile("soil.dat", ColumnData());
    const std::vector<int> before = ServiceUsers();
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    ASSERT_NE(Soil, nullptr);
    int ready = 0;
    Ready(Soil, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_EQ(Soil->Header.Users, 1);
    std::vector<int> joined = before;
    for (int& u : joined) ++u;
    ++joined[0];  // the clock also serves the soil's time series
    EXPECT_EQ(ServiceUsers(), joined);
    EXPECT_FALSE(Soil->External.has_value());
    EXPECT_EQ(Soil->ObjEnterData, nullptr);
    EXPECT_FALSE(Soil->OutPutOn);
    EXPECT_EQ(ModuleTime::TimeMinusTime(Soil->NextCompute, Soil->BeginTime), 100.0);

    // A second holder joins without reading anything.
    std::filesystem::remove("soil.dat");
    SoilHandle second = nullptr;
    stat = -1;
    Start(Soil, second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, Soil);
    EXPECT_EQ(Soil->Header.Users, 2);
    KillSoil(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Soil->Header.Users, 1);

    KillSoil(Soil, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Soil, nullptr);
    EXPECT_EQ(ServiceUsers(), before);
    EXPECT_TRUE(std::filesystem::exists("out.fin"));
    KillSoil(Soil, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleSoilModel, BeforeItsDueTimeTheStepOnlyTakesOverTheHandedFields) {
    WriteFile("soil.dat", ColumnData("ATMOSPHERIC : 1\n"));
    int stat = -1;
    Start(Soil, Soil, &stat);
    ASSERT_EQ(stat, 0);
    const Size3D& s = Soil->Size;
    Array2D<float> layer(s.ILB, s.IUB, s.JLB, s.JUB);
    layer.Fill(0.02f);
    Array2D<float> atmosphere(s.ILB, s.IUB, s.JLB, s.JUB);
    atmosphere.Fill(86.4f);
    Array2D<int> points(s.ILB, s.IUB, s.JLB, s.JUB), auxiliary(s.ILB, s.IUB, s.JLB, s.JUB);
    points.Fill(1);
    auxiliary.Fill(3);
    float dt = -1.0f;
    View2DReal8 flux;

    // Before the due time only the handed fields are taken over.
    ModifySoil(Soil, dt, layer, flux, atmosphere, true, points, auxiliary, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(dt, -1.0f);
    EXPECT_TRUE(flux.IsNull());
    EXPECT_EQ(Soil->WaterLayer(1, 1), 0.02f);
    EXPECT_EQ(Soil->AuxiliaryInput2D(1, 1), 3);
    EXPECT_EQ(Soil->CurrentTime.Year, ModuleTime::NullTimeValue);

    // A handed field of other bounds stops before anything is copied.
    Array2D<float> small(1, 1, 1, 1);
    EXPECT_FATAL_REPORT(ModifySoil(Soil, dt, small, flux, atmosphere, true, points, auxiliary, &stat),
                        "Subroutine ModifySoil; Module ModuleSoil. ERR03");
    Soil->Header.WriteLock = false;
}

}  // namespace
}  // namespace tidra::test::soil

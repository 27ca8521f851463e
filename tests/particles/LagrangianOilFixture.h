// The particle step fixture with what oil origins need: the real bathymetry,
// grid, maps and geometry of the same 4 x 5 x 3 grid for their oil instances,
// the surface fake with pressure, waves and solar radiation, and the water
// fake with temperature, salinity, density and suspended matter.
#pragma once

#include "LagrangianStepFixture.h"
#include "OilFixture.h"

#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "particles/Oil.h"
#include "particles/ParticleInternal.h"

#include <string>

namespace tidra::test {

// SetUp builds the grid instances and hands them to Me, StartOil builds an origin's oil instance
// on those same handles, and TearDown takes everything down in the opposite direction. A derived
// fixture that overrides SetUp or TearDown has to call these.
class LagrangianOilTest : public LagrangianStepTest {
protected:
    // Uniform values, so a result does not depend on the cell a particle sits in.
    static constexpr float Temperature = 15.0f, Salinity = 35.0f, WaterDensity = 1025.0f, SPM = 0.01f;
    static constexpr float Pressure = 1.0f, WaveHeight = 1.5f, WavePeriod = 6.0f, Solar = 200.0f;

    void SetUp() override {
        LagrangianStepTest::SetUp();
        driver::ResetJournal();
        ModuleSurface::fake::Reset();
        // 20 equal depths of 30, one for each of the 4 x 5 cells.
        WriteFile("bathymetry.dat", BathymetryFile::Regular(4, 5, std::vector<float>(20, 30.0f)).Text());
        // The three layer thicknesses are shares of the depth and add up to 1: 0.3333 + 0.3333 +
        // 0.3334.
        WriteFile("domain.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.3333 0.3333 "
                                "0.3334\nDOMAINDEPTH : -99\n<enddomain>\n");
        int stat = -1;
        // The order is fixed: each constructor takes handles filled by the ones before it, up to
        // the map, which needs the geometry, bathymetry, grid and horizontal map.
        ModuleBathymetry::STARTBATIM(Bathymetry, Bathymetry, "bathymetry.dat", std::nullopt, std::nullopt, &stat);
        ModuleHorizontalGrid::ConstructHorizontalGrid(Grid, Grid, Bathymetry, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(HMap, HMap, Bathymetry, Begin, &stat);
        ModuleGeometry::ConstructGeometry(Geometry, Geometry, Bathymetry, Grid, HMap, Begin, "domain.dat", &stat);
        ModuleMap::ConstructMap(Map, Map, Geometry, Bathymetry, Grid, HMap, Clock, &stat);
        // A fatal check: on failure SetUp returns here and Me gets none of the handles.
        ASSERT_EQ(stat, 0);
        Me.ObjBathymetry = Bathymetry;
        Me.ObjHorizontalGrid = Grid;
        Me.ObjHorizontalMap = HMap;
        Me.ObjGeometry = Geometry;
        Me.ObjMap = Map;

        // Cells 1 to 4, 1 to 5 and 1 to 3 with one border cell on either side, so 6 x 7 x 5 = 210
        // values a field.
        const Bounds<3> b3{{0, 0, 0}, {5, 6, 4}};
        Water.Concentrations[1].Allocate(b3, Temperature);
        Water.Concentrations[2].Allocate(b3, Salinity);
        Water.Density.Allocate(b3, WaterDensity);
        Water.SPM.Allocate(b3, SPM);
        Surface = ModuleSurface::fake::Make(Me.Size);
        ModuleSurface::fake::AddProperty(Surface, 12, 1, Pressure);
        ModuleSurface::fake::AddProperty(Surface, 22, 1, WaveHeight);
        ModuleSurface::fake::AddProperty(Surface, 21, 1, WavePeriod);
        ModuleSurface::fake::AddProperty(Surface, 6, 1, Solar);
        Me.ObjSurface = Surface;
        // The hook receives an origin, while KillOil wants the oil handle, so the lambda passes on
        // ObjOil by way of the origin.
        LG::SetSubModelKills({.KillOil = [](LG::Origin& o, int* s) { ModuleOil::KillOil(o.ObjOil, s); }});
    }
    void TearDown() override {
        // The origins go first, because their oil instances were started on the grid handles
        // killed below, which then go in reverse order of construction.
        Clear();
        LG::detail::MovementOilSeam() = nullptr;
        int stat = 0;
        ModuleMap::KillMap(Map, &stat);
        ModuleGeometry::KillGeometry(Geometry, &stat);
        ModuleHorizontalMap::KillHorizontalMap(HMap, &stat);
        ModuleHorizontalGrid::KillHorizontalGrid(Grid, &stat);
        ModuleBathymetry::DeassociateObjBathymetry(Bathymetry, &stat);
        ModuleSurface::fake::Destroy(Surface);
        driver::ResetJournal();
        LagrangianStepTest::TearDown();
    }

    // The origin's oil instance from an oil block (its keywords after the
    // common ones), found as the particle module finds it; the origin carries
    // oil and has its thickness grid.
    void StartOil(LG::Origin& o, const std::string& body = "") {
        WriteFile("oil.dat", "<BeginOrigin>\n<<BeginOil>>\n" + kOilBase + body + "<<EndOil>>\n<EndOrigin>\n");
        ModuleEnterData::EnterDataHandle file = nullptr;
        int stat = -1;
        ModuleEnterData::ConstructEnterData("oil.dat", file, nullptr, 1, &stat);
        int client = 0;
        bool found = false;
        // The outer block must be found first, since the next call searches inside it; both share
        // the client number, which the unlock needs too.
        ModuleEnterData::ExtractBlockFromBuffer(file, client, "<BeginOrigin>", "<EndOrigin>", found, nullptr,
                                                nullptr, &stat);
        ModuleEnterData::ExtractBlockFromBlock(file, client, "<<BeginOil>>", "<<EndOil>>", found, nullptr, nullptr,
                                               &stat);
        ModuleOil::StartOil1(o.ObjOil, o.ObjOil, Clock, Bathymetry, HMap, Grid, Geometry, Map, Me.DT_Partic, file,
                             false, std::nullopt, ModuleEnterData::FromBlockInBlock, &stat);
        // Not fatal, so the unlock and the closing of the file still run after a failed start.
        EXPECT_EQ(stat, 0);
        ModuleEnterData::Block_Unlock(file, client, &stat);
        ModuleEnterData::KillEnterData(file, &stat);
        o.State.Oil = true;
        Me.State.Oil = true;
        // Rows 0 to 5 and columns 0 to 6 give 6 x 7 = 42 floats, the 168 bytes the final file
        // tests expect for this grid.
        o.Oil.GridThickness.Allocate(Bounds<2>{{0, 0}, {5, 6}}, 0.0f);
    }
    // An instantaneous point origin of 100 m3 with its oil instance.
    LG::Origin& AddOilOrigin(const std::string& body = "") {
        LG::Origin& o = AddOrigin(1, 2);
        o.PointVolume = 100.0f;
        StartOil(o, body);
        return o;
    }

    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HMap = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    ModuleSurface::SurfaceHandle Surface = nullptr;
};

}  // namespace tidra::test

// The model a particle instance joins, over the real clock, bathymetry, grid,
// maps and geometry and the recording fakes of the surface, bottom,
// turbulence, hydrodynamics, water properties and assimilation; files are
// written in the working directory.
#pragma once

#include "particles/Lagrangian.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "fakes/ModuleTurbulence/TurbulenceFake.h"
#include "fakes/ModuleWaterProperties/WaterPropertiesFake.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/GridFixtures.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tidra::test {

namespace LG = ModuleLagrangian;

// The model a particle instance joins.
struct ParticleWorld {
    static constexpr float DT = 60.0f;
    ModuleTime::DateTime Begin = Date(2026, 6, 1);
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HMap = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    ModuleSurface::SurfaceHandle Surface = nullptr;
    ModuleBottom::BottomHandle Bottom = nullptr;
    ModuleTurbulence::TurbulenceHandle Turbulence = nullptr;
    ModuleHydrodynamic::HydrodynamicHandle Hydro = nullptr;
    ModuleWaterProperties::WaterPropertiesHandle Water = nullptr;
    ModuleAssimilation::AssimilationHandle Assimilation = nullptr;

    // The model on a bathymetry of the given coordinate type; the particle
    // data file and the run's file list hold what the test gives.
    // The size of the basin: rows, columns and sigma layers of equal thickness.
    int Rows = 3, Columns = 4, Layers = 2;
    std::vector<float> Depths;  // row by row; 20 m everywhere when empty

    void Build(int coordType = 5, const std::string& particles = "",
               const std::string& nomfich = "PARTIC_DATA : particles.dat\nROOT : res\\run\n") {
        driver::ResetJournal();
        ClearCallSequence();
        BathymetryFile b = BathymetryFile::Regular(Rows, Columns, Bottom20());
        b.CoordType = coordType;
        if (coordType == 2) b.Zone = 29;
        if (coordType == 1 || coordType == 4) b = Geographic(coordType);
        WriteFile("bathymetry.dat", b.Text());
        std::string thickness;
        for (int k = 0; k < Layers; ++k) thickness.append(" ").append(std::to_string(1.0 / Layers));
        WriteFile("domain.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : " + std::to_string(Layers) +
                                    "\nLAYERTHICKNESS :" + thickness + "\nDOMAINDEPTH : -99\n<enddomain>\n");
        WriteFile("particles.dat", particles);
        WriteFile("nomfich.dat", nomfich);
        // The result folder of the root name, where the final particle file goes.
        std::filesystem::create_directories("res");
        int stat = -1;
        ModuleBathymetry::STARTBATIM(Bathymetry, Bathymetry, "bathymetry.dat", std::nullopt, std::nullopt, &stat);
        ModuleTime::StartComputeTime1(Clock, Clock, Begin, ModuleTime::TimePlusSeconds(Begin, 3600.0f), DT, 1.0f,
                                      false, &stat);
        ModuleHorizontalGrid::ConstructHorizontalGrid(Grid, Grid, Bathymetry, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(HMap, HMap, Bathymetry, Begin, &stat);
        ModuleGeometry::ConstructGeometry(Geometry, Geometry, Bathymetry, Grid, HMap, Begin, "domain.dat", &stat);
        ModuleMap::ConstructMap(Map, Map, Geometry, Bathymetry, Grid, HMap, Clock, &stat);
        // The layers of a water level at rest, as the hydrodynamics would set them.
        const Size3D& size = Geometry->Size;
        const Array2D<float> level(Bounds<2>{{size.ILB, size.JLB}, {size.IUB, size.JUB}}, 0.0f);
        ModuleGeometry::ComputeInitialGeometry(Geometry, Map->WaterPoints3D, level, false, Begin, &stat);
        ModuleSurface::StartSurface(Surface, Surface, Clock, Bathymetry, Grid, HMap, Map, Geometry, &stat);
        ModuleBottom::Construct_Bottom(Bottom, Bottom, Map, Bathymetry, Grid, Geometry, Clock, HMap, &stat);
        ModuleTurbulence::ConstructTurbulence(Turbulence, Turbulence, Grid, Geometry, Map, Bathymetry, HMap, Surface,
                                              Bottom, Clock, &stat);
        Turbulence->MixingLengthHDefined = true;
        ModuleDischarges::DischargesHandle discharges = nullptr;
        ModuleHydrodynamic::StartHydrodynamic1(Hydro, Hydro, Bathymetry, Grid, Geometry, HMap, Map, Assimilation,
                                               Clock, Turbulence, Surface, Bottom, discharges, &stat);
        ModuleWaterProperties::Construct_WaterProperties(Water, Water, Bathymetry, Grid, Geometry, HMap, Map,
                                                         Assimilation, Hydro, Turbulence, Clock, Surface, Bottom,
                                                         nullptr, &stat);
        EXPECT_EQ(stat, 0);
    }
    std::vector<float> Bottom20() const {
        return Depths.empty() ? std::vector<float>(static_cast<std::size_t>(Rows * Columns), 20.0f) : Depths;
    }
    BathymetryFile Geographic(int coordType) const {
        BathymetryFile b =
            BathymetryFile::Regular(Rows, Columns, Bottom20(), 0.01f, 0.01f);
        b.CoordType = coordType;
        b.OriginX = -9.3f;
        b.OriginY = 38.6f;
        return b;
    }

    // The holders of every model object.
    std::vector<int> Users() const {
        return {Clock->Header.Users,   Bathymetry->Header.Users, Grid->Header.Users,    HMap->Header.Users,
                Geometry->Header.Users, Map->Header.Users,       Surface->Header.Users, Bottom->Header.Users,
                Turbulence->Header.Users, Hydro->Header.Users,   Water->Header.Users};
    }

    void Construct(LG::LagrangianHandle& existing, LG::LagrangianHandle& handle, int* STAT = nullptr) {
        LG::ConstructLagrangian(existing, handle, Clock, Bathymetry, Grid, HMap, Geometry, Map, Assimilation, Hydro,
                                Turbulence, Surface, Bottom, Water, STAT);
    }

    // Gives up the model's own holds (the particle instance keeps its own).
    void Release() {
        int stat = 0;
        ModuleWaterProperties::KillWaterProperties(Water, &stat);
        ModuleHydrodynamic::KillHydrodynamic(Hydro, &stat);
        ModuleTurbulence::Kill_Turbulence(Turbulence, &stat);
        ModuleBottom::KillBottom(Bottom, &stat);
        ModuleSurface::KillSurface(Surface, &stat);
        if (Map) ModuleMap::KillMap(Map, &stat);
        if (Geometry) ModuleGeometry::KillGeometry(Geometry, &stat);
        if (HMap) ModuleHorizontalMap::KillHorizontalMap(HMap, &stat);
        if (Grid) ModuleHorizontalGrid::KillHorizontalGrid(Grid, &stat);
        if (Bathymetry) ModuleBathymetry::DeassociateObjBathymetry(Bathymetry, &stat);
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
    }
};

}  // namespace tidra::test

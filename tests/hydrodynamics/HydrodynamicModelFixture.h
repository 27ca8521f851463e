// A small model for the construction and destruction of a hydrodynamic
// instance: the file-name list, bathymetry, domain and hydrodynamic data
// files, and the clock, bathymetry, grid, maps and geometry the model driver
// holds before it starts its hydrodynamics. The modules the instance starts
// are the recording fakes of the test program.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"

#include "fakes/HydrodynamicOutput/HydrodynamicOutputFake.h"
#include "fakes/HydrodynamicStep/HydrodynamicStepFake.h"
// A program that links the real bottom (TIDRA_TEST_REAL_BOTTOM) has no bottom fake.
#ifndef TIDRA_TEST_REAL_BOTTOM
#include "fakes/ModuleBottom/BottomFake.h"
#endif
#include "fakes/ModuleHydrodynamicFile/HydrodynamicFileFake.h"
#include "fakes/ModuleOpenBoundary/OpenBoundaryFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "fakes/ModuleTurbulence/TurbulenceFake.h"
#include "geometry/GeometryFixtures.h"
#include "support/TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {

struct HydrodynamicModel {
    ModuleTime::ComputeTimeHandle Time = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HorizontalMap = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    ModuleTurbulence::TurbulenceHandle Turbulence = nullptr;
    ModuleSurface::SurfaceHandle Surface = nullptr;
    ModuleBottom::BottomHandle Bottom = nullptr;
    ModuleDischarges::DischargesHandle Discharges = nullptr;
    ModuleAssimilation::AssimilationHandle Assimilation = nullptr;
    ModuleHydrodynamic::HydrodynamicHandle Hydro = nullptr;

    // The files of the model; the hydrodynamic data file holds options. The
    // file-name list gives ROOT, so the result, final and energy names are built.
    static void Files(const std::string& options, const std::string& extraNames = "",
                      const std::string& root = "run_") {
        WriteFile("nomfich.dat", FileNameList("", root) + extraNames);
        WriteFile("bathymetry.dat", BathymetryFile::Regular(3, 3, {2.5f, 1.5f, -99.0f,  //
                                                                   2.5f, 2.5f, -99.0f,  //
                                                                   -99.0f, -99.0f, -99.0f})
                                        .Text());
        WriteFile("domain.dat", ThreeLayers());
        WriteFile("hydrodynamic.dat", options);
    }
    // The file-name list of a model whose files lie in dir (empty, or ending
    // in '/'): its result root and the bathymetry, domain and hydrodynamic
    // data files.
    static std::string FileNameList(const std::string& dir = "", const std::string& root = "run_") {
        return "ROOT : " + dir + root + "\nIN_BATIM : " + dir + "bathymetry.dat\nDOMAIN : " + dir +
               "domain.dat\nIN_DAD3D : " + dir + "hydrodynamic.dat\n";
    }
    // The modules the driver holds before the hydrodynamics, on the files the
    // file-name list names, with a clock from begin to end by dt. The clock
    // halves its steps, as solved equations need; a model that does not solve
    // them takes a divisor of 1.
    void Build(const ModuleTime::DateTime& begin = GeometryTime(), const ModuleTime::DateTime& end = Date(2003, 6, 2),
               float dt = 60.0f, float splittingDivisor = 2.0f) {
        int stat = -1;
        ModuleTime::StartComputeTime1(Time, Time, begin, end, dt, splittingDivisor, false, &stat);
        ModuleBathymetry::STARTBATIM(Bathymetry, Bathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
        ModuleHorizontalGrid::ConstructHorizontalGrid(Grid, Grid, Bathymetry, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(HorizontalMap, HorizontalMap, Bathymetry, begin, &stat);
        ModuleGeometry::ConstructGeometry(Geometry, Geometry, Bathymetry, Grid, HorizontalMap, begin, std::nullopt,
                                          &stat);
        ModuleMap::ConstructMap(Map, Map, Geometry, Bathymetry, Grid, HorizontalMap, Time, &stat);
    }
    // The driver's call, its one handle variable given as both first arguments.
    void Start(int* STAT = nullptr) {
        ModuleHydrodynamic::StartHydrodynamic1(Hydro, Hydro, Bathymetry, Grid, Geometry, HorizontalMap, Map,
                                               Assimilation, Time, Turbulence, Surface, Bottom, Discharges, STAT);
    }
    // The user counts of the six modules the driver held, in that order.
    std::vector<int> Users() const {
        return {Time->Header.Users,          Bathymetry->Header.Users, Grid->Header.Users,
                HorizontalMap->Header.Users, Geometry->Header.Users,   Map->Header.Users};
    }
    // The driver's holds given up (the instances the hydrodynamics made
    // belong to its kill).
    void Release() {
        if (Map) ModuleMap::KillMap(Map);
        if (Geometry) ModuleGeometry::KillGeometry(Geometry);
        if (HorizontalMap) ModuleHorizontalMap::KillHorizontalMap(HorizontalMap);
        if (Grid) ModuleHorizontalGrid::KillHorizontalGrid(Grid);
        if (Bathymetry) ModuleBathymetry::DeassociateObjBathymetry(Bathymetry);
        if (Time) ModuleTime::KillComputeTime(Time);
    }
    // The fakes of the modules the instance starts.
    static void ResetModuleFakes() {
#ifndef TIDRA_TEST_REAL_BOTTOM
        ModuleBottom::fake::Reset();
#endif
        ModuleOpenBoundary::fake::Reset();
        ModuleSurface::fake::Reset();
        ModuleTurbulence::fake::Reset();
    }
    // Those and the fakes of the step and the output.
    static void ResetFakes() {
        ModuleHydrodynamic::step_fake::Reset();
        ModuleHydrodynamic::output_fake::Reset();
        ResetModuleFakes();
    }
};

// A domain file of sigma layers over the whole depth, with the thickness
// fractions given from the bottom layer up; none given: equal layers.
inline std::string SigmaDomain(int layers, const std::vector<float>& thicknesses = {}) {
    std::ostringstream s;
    s << "ID : 1\nTYPE : SIGMA\nLAYERS : " << layers << "\nLAYERTHICKNESS :";
    for (int k = 0; k < layers; ++k)
        s << ' '
          << (thicknesses.empty() ? 1.0f / static_cast<float>(layers) : thicknesses[static_cast<std::size_t>(k)]);
    s << "\nDOMAINDEPTH : -99\n";
    return DomainBlock(s.str());
}

}  // namespace tidra::test

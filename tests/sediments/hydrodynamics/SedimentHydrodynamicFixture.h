// The front end's side for its tests: "nomfich.dat" with the sediment data
// file, the consolidation files and the grid of the consolidation tests (a
// 2 x 3 grid, cell (2, 3) land, a sediment domain of four layers), a clock of
// one day by hours, and the front end built on them with a HYDRO_MODEL of the
// test's choice. The holder passes no grid objects.
#pragma once

#include "sediments/hydrodynamics/SedimentHydrodynamic.h"

#include "fakes/ModuleSoil/SoilFake.h"
#include "geometry/GeometryFixtures.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tidra::test::sediment_hydrodynamic {

using namespace ModuleSedimentHydrodynamic;

class SedimentHydrodynamicFixture : public TempDirTest {
protected:
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    SedimentHydrodynamicHandle Front = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HorizontalMap = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    Array2D<float> FlufMass{0, 3, 0, 4};

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleSoil::fake::Reset();
        WriteFile("nomfich.dat",
                  "SED_DAT : sediment.dat\nCON_DAT : consolidation.dat\nCON_HDF : results.hdf\n"
                  "CON_FIN : final.hdf\nIN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\nROOT : run\n");
        WriteFile("bathymetry.dat", BathymetryFile::Regular(2, 3, {10, 10, 10, 10, 10, -99}).Text());
        WriteFile("domain.dat", DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 4\n"
                                            "LAYERTHICKNESS : 0.25 0.25 0.25 0.25\nTOTALTHICKNESS : 2\n"));
        WriteFile("consolidation.dat", "");
        FlufMass.Fill(1.0f);
        int stat = -1;
        ModuleTime::StartComputeTime1(Clock, Clock, Date(2003, 6, 1), Date(2003, 6, 2), 3600.0f, 2.0f, false, &stat);
        ASSERT_EQ(stat, 0);
    }
    void TearDown() override {
        int stat = 0;
        while (Front) {
            Front->Header = {std::max(Front->Header.Users, 1), 0, false, false};
            if (Front->ObjConsolidation) Front->ObjConsolidation->Header.Readers = 0,
                                         Front->ObjConsolidation->Header.ReadLock = false;
            if (Front->ObjSoil) Front->ObjSoil->Header = {1, 0, false, false};
            Kill(&stat);
        }
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        TempDirTest::TearDown();
    }
    void Start(SedimentHydrodynamicHandle& handle, int* stat, ModuleTime::ComputeTimeHandle clock) {
        StartSedimentHydrodynamic1(handle, handle, Bathymetry, Grid, Geometry, HorizontalMap, Map, clock, FlufMass,
                                   stat);
    }
    // Builds the front end from a sediment data file of the lines given.
    void Build(const std::string& data) {
        WriteFile("sediment.dat", data);
        int stat = -1;
        Start(Front, &stat, Clock);
        ASSERT_EQ(stat, 0);
    }
    // The last holder's kill (output captured); the grid objects the front end
    // built went with it.
    void Kill(int* stat = nullptr) {
        CaptureOutput quiet;
        KillSedimentHydrodynamic(Front, stat);
        Bathymetry = nullptr;
        Grid = nullptr;
        Geometry = nullptr;
        HorizontalMap = nullptr;
        Map = nullptr;
    }
    int Readers() const { return Front->Header.Readers; }
};

}  // namespace tidra::test::sediment_hydrodynamic

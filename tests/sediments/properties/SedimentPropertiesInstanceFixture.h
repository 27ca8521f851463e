// An instance built from its files: the water column's grid, a sediment
// topography of the same size, a fixed sediment domain of four layers, the
// consolidation as the sediment water model.
#pragma once

#include "SedimentPropertiesListFixture.h"

#include "grid/GridFixtures.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace tidra::test::sediment {

namespace HG = ModuleHorizontalGrid;

// The file list that SetUp stores as nomfich.dat. Its names must agree with the files that SetUp
// and Construct write, or the constructor looks for others.
inline const char* const kFiles = "SED_DAT : sediment.dat\nCON_DAT : consolidation.dat\nCON_HDF : con.hdf\nCON_FIN : conf.hdf\n"
                           "SED_HDF : results.hdf\nSED_FIN : final.hdf\nIN_BATIM : bathymetry.dat\nROOT : run\n";
// Names the topography and domain files that SetUp writes; both have to stay in step with it.
inline const char* const kGridKeys = "HYDRO_MODEL : Consolidation\nTOPOGRAPHY : topography.dat\nSEDIMENT_DOMAIN : domain.dat\n";

// Ends a holder of an instance: the last one destroys it.
inline void End(SedimentPropertiesHandle& handle) {
    CaptureOutput quiet;
    int stat = -1;
    KillSedimentProperties(handle, &stat);
    EXPECT_EQ(stat, 0);
}

// SetUp leaves the files and a running clock. A test may then call WaterGrid, and must do so
// before Construct if the instance is to receive a caller's grid; otherwise Construct passes a
// null Grid.
class SedimentInstanceFixture : public TempDirTest {
protected:
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    // Set by WaterGrid alone, so null also means that a non-null Grid was built by the instance.
    ModuleBathymetry::BathymetryHandle WaterBathymetry = nullptr;
    HG::HorizontalGridHandle Grid = nullptr;
    SedimentPropertiesHandle Instance = nullptr;
    // The bounds are those of the 2 x 3 grid with a halo of one cell on each side.
    Array2D<float> FlufMass{0, 3, 0, 4};

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        WriteFile("nomfich.dat", kFiles);
        // The sixth value makes cell (2, 3) land; the topography below repeats it in the same
        // cell.
        WriteFile("bathymetry.dat", BathymetryFile::Regular(2, 3, {10, 10, 10, 10, 10, -99}).Text());
        WriteFile("topography.dat", BathymetryFile::Regular(2, 3, {2, 2, 2, 2, 2, -99}).Text());
        WriteFile("domain.dat", DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 4\n"
                                            "LAYERTHICKNESS : 0.25 0.25 0.25 0.25\nTOTALTHICKNESS : 2\n"));
        WriteFile("consolidation.dat", "SEDIMENT_DT : 600\n");
        FlufMass.Fill(1.0f);
        int stat = -1;
        ModuleTime::StartComputeTime1(Clock, Clock, Date(2003, 6, 1), Date(2003, 6, 2), 3600.0f, 2.0f, false, &stat);
        ASSERT_EQ(stat, 0);
    }
    // Users end before what they use: the instance, then the caller's grid, its bathymetry, and
    // the clock last.
    void TearDown() override {
        int stat = 0;
        if (Instance) EndInstance();
        if (Grid) HG::KillHorizontalGrid(Grid, &stat);
        if (WaterBathymetry) ModuleBathymetry::KillBathymetry(WaterBathymetry);
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        for (ModuleBoxDif::BoxDifHandle b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
        ModuleBoxDif::fake::Reset();
        TempDirTest::TearDown();
    }
    // Ends the instance; a grid it built for the caller goes with it.
    void EndInstance() {
        End(Instance);
        // Clearing the handle keeps TearDown from killing that grid again and the next Construct
        // from passing a dead one.
        if (!WaterBathymetry) Grid = nullptr;
    }
    // The water column's grid, as the caller passes it.
    void WaterGrid(const BathymetryFile& file) {
        WriteFile("water.dat", file.Text());
        int stat = -1;
        ModuleBathymetry::STARTBATIM(WaterBathymetry, WaterBathymetry, "water.dat", std::nullopt, std::nullopt, &stat);
        ASSERT_EQ(stat, 0);
        HG::ConstructHorizontalGrid(Grid, Grid, WaterBathymetry, &stat);
        ASSERT_EQ(stat, 0);
    }
    void Construct(const std::string& data, const std::vector<std::string>& waterNames = {"oxygen", "ammonia"}) {
        WriteFile("sediment.dat", data);
        // One id per name; the value is the same for all.
        const std::vector<int> ids(waterNames.size(), 7);
        int stat = -1;
        SedimentPropertiesHandle holder = nullptr;
        Construct_SedimentProperties(Instance, holder, Clock, Grid, waterNames, ids,
                                     static_cast<int>(waterNames.size()), FlufMass, &stat);
        EXPECT_EQ(stat, 0);
        // Both handles must name one instance, so ending Instance also leaves nothing to end for
        // holder.
        EXPECT_EQ(holder, Instance);
    }
    SedimentPropertiesObject& Me() { return *Instance; }
};

}  // namespace tidra::test::sediment

// The model side of the surface tests: a 4 x 5 one-layer grid with one land
// cell at row 2, column 3, its clock (a day from 2003-06-01), "nomfich.dat"
// and writers of surface data files and their property blocks.
#pragma once

#include "surface/SurfaceRecord.h"

#include "support/TestSupport.h"
#include "transport/BoxDifFixtures.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tidra::test {

namespace SU = ModuleSurface;

inline bool SurfaceLand(int i, int j) { return i == 2 && j == 3; }

inline BathymetryFile SurfaceBathymetry() {
    std::vector<float> depths;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) depths.push_back(SurfaceLand(i, j) ? -99.0f : 10.0f);
    return BathymetryFile::Regular(4, 5, depths);
}

inline std::string OneLayer() {
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 20\nDOMAINDEPTH : -99\n");
}

// A property block with the lines given.
inline std::string Block(const std::string& lines) { return "<beginproperty>\n" + lines + "<endproperty>\n"; }
// A scalar block constant in time and space.
inline std::string ConstantBlock(const std::string& name, const std::string& more = "") {
    return Block("NAME : " + name + "\nUNITS : -\n" + more);
}

class SurfaceTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        grid_.Build(SurfaceBathymetry(), OneLayer());
        Nomfich();
    }
    void TearDown() override {
        if (surface_) {
            // A test that stopped on purpose may leave its instance locked.
            surface_->Header.WriteLock = false;
            surface_->Header.ReadLock = false;
            surface_->Header.Readers = 0;
            surface_->Header.Users = 1;
            SU::KillSurface(surface_);
        }
        grid_.Release();
        TempDirTest::TearDown();
    }
    static void Nomfich(const std::string& more = "SURF_DAT : surface.dat\nSURF_HDF : surface.hdf\n") {
        WriteFile("nomfich.dat", "IN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\nROOT : run\n" + more);
    }
    void Start(SU::SurfaceHandle& handle, int* STAT = nullptr) {
        SU::StartSurface(handle, handle, grid_.Clock, grid_.Bathymetry, grid_.Grid, grid_.HorizontalMap, grid_.Map,
                         grid_.Geometry, STAT);
    }
    // Writes the data file and starts the test's instance on it.
    SU::SurfaceObject& StartOn(const std::string& data) {
        WriteFile("surface.dat", data);
        Start(surface_);
        return *surface_;
    }
    // The first property with the identifier.
    SU::SurfaceProperty& Property(int id) {
        SU::SurfaceProperty* p = SU::SearchProperty(*surface_, std::nullopt, id);
        EXPECT_NE(p, nullptr);
        return *p;
    }

    BoxGrid grid_;
    SU::SurfaceHandle surface_ = nullptr;
};

}  // namespace tidra::test

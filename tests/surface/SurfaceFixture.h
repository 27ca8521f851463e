// The model side of the surface tests: a 4 x 5 one-layer grid with one land
// cell at row 2, column 3, its clock (a day from 2003-06-01), "nomfich.dat"
// and writers of surface data files and their property blocks.
#pragma once

#include "surface/SurfaceRecord.h"

#include "support/TestSupport.h"
#include "transport/BoxDifFixtures.h"

#include <filesystem>
#include <sstream>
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

// A European-centre file on the 4 x 5 grid: the header with the names, then
// each instant's date and its fields, value n * 1000 + f * 100 + 10 * i + j
// for field f of instant n, one value per line.
inline std::string EUFile(const std::vector<std::string>& names, const std::vector<std::string>& dates,
                   const std::string& sizes = "4 5") {
    std::ostringstream s;
    s << "European centre\nsecond line\n" << sizes << " " << names.size() << "\n0.5, 0.5\n";
    for (int n = 0; n < 6; ++n) s << n << "\n";
    for (int n = 0; n < 5; ++n) s << n << "\n";
    for (const std::string& name : names) s << name << "\n";
    for (std::size_t n = 1; n <= dates.size(); ++n) {
        s << dates[n - 1] << "\n";
        for (std::size_t f = 1; f <= names.size(); ++f)
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 5; ++j) s << n * 1000 + f * 100 + 10 * i + j << "\n";
    }
    return s.str();
}

inline std::string EUBlock(const std::string& name, int dimension = 1, const std::string& file = "eu.dat") {
    return Block("NAME : " + name + "\nUNITS : -\nDIMENSION : " + std::to_string(dimension) +
                 "\nIN_TIME : VARIABLE\nFILENAME : " + file + "\n");
}

inline float EUValue(int n, int f, int i, int j) { return static_cast<float>(n * 1000 + f * 100 + 10 * i + j); }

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
    // Moves the model clock on.
    void Advance(float seconds) { ModuleTime::ActualizeCurrentTime(grid_.Clock, seconds); }
    // A copy of the scalar field the getter lends (the water temperature
    // handed in when given); status 0 expected.
    Array2D<float> Scalar(int id, const Array2D<float>* temperature = nullptr) {
        SU::View2D f;
        const SU::View2D t = temperature ? SU::View2D(*temperature) : SU::View2D();
        int stat = -1;
        SU::GetSurfaceProperty(surface_, nullptr, nullptr, &f, id, ModuleTime::DateTime{}, temperature ? &t : nullptr,
                               &stat);
        EXPECT_EQ(stat, 0);
        Array2D<float> copy(SU::Bounds2D(*surface_), 0.0f);
        if (f.IsNull()) return copy;
        const auto& z = surface_->Size;
        for (int j = z.JLB; j <= z.JUB; ++j)
            for (int i = z.ILB; i <= z.IUB; ++i) copy(i, j) = f(i, j);
        SU::UngetSurface2D(surface_, f);
        return copy;
    }
    // The two components of a vector property, at one cell.
    std::pair<float, float> Vector(int id, int i, int j) {
        SU::View2D x, y;
        int stat = -1;
        SU::GetSurfaceProperty(surface_, &x, &y, nullptr, id, ModuleTime::DateTime{}, nullptr, &stat);
        EXPECT_EQ(stat, 0);
        const std::pair<float, float> v{x(i, j), y(i, j)};
        SU::UngetSurface2D(surface_, x);
        SU::UngetSurface2D(surface_, y);
        return v;
    }
    // A water temperature over the instance's Size.
    Array2D<float> Temperature(float value) const { return Array2D<float>(SU::Bounds2D(*surface_), value); }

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

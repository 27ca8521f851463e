// A closed basin for timing the transport step: rows x cols water columns of
// layers 1 m layers inside a rim of land, on the real bathymetry, grid, maps
// and geometry, with the defaults of the water properties (upwind advection,
// vertical terms implicit, horizontal advection explicit, constant viscosity
// and diffusivity), a divergence-free circulation over static volumes and no
// box fluxes. Its files are written in the current directory.
#pragma once

#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "transport/AdvectionDiffusion.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace tidra::bench {

// Sets up everything one transport step needs, from input files to flux fields, and then lets a
// caller repeat that step. The constructor writes the two input files, builds clock, bathymetry,
// geometry, map and transport from them, and fills the public arrays last. Step then works on
// those arrays and the map's masks; a NextTime before it gives the step a new clock time, while
// Step alone runs again at the same time. The file names are fixed, so two basins built in one
// directory overwrite each other's files.
class AdvectionDiffusionBasin {
public:
    AdvectionDiffusionBasin(int rows, int cols, int layers) : rows_(rows), cols_(cols), layers_(layers) {
        // The files must exist before the bathymetry and the geometry are built, since both are
        // given them by name.
        WriteFiles();
        const ModuleTime::DateTime begin{2003, 6, 1, 0, 0, 0};
        const ModuleTime::DateTime end{2003, 6, 2, 0, 0, 0};
        // The clock spans one day, which is 86400 / 60 = 1440 calls of NextTime.
        ModuleTime::StartComputeTime1(clock_, clock_, begin, end, DT, 1.0f, false);
        ModuleBathymetry::STARTBATIM(bathymetry_, bathymetry_, std::string("bathymetry.dat"));
        ModuleGeometry::ConstructGeometry(geometry_, geometry_, bathymetry_, grid_, horizontalMap_, begin,
                                          std::string("domain.dat"));
        ModuleMap::ConstructMap(map_, map_, geometry_, bathymetry_, grid_, horizontalMap_, clock_);
        const Size3D& s = geometry_->Size;
        const Bounds<3> b = BoundsOf(s);
        Array3D<int> water(b, 0);
        // Covers the rim as well as the water: with 200 rows, i runs from 1 to 202 and only 2 to
        // 201 are set to 1.
        for (int k = geometry_->WorkSize.KLB; k <= geometry_->WorkSize.KUB; ++k)
            for (int j = 1; j <= cols_ + 2; ++j)
                for (int i = 1; i <= rows_ + 2; ++i) water(i, j, k) = Inside(i, j) ? 1 : 0;
        const Array2D<float> level(BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), 0.0f);
        // The geometry comes first, then the compute faces, then Fields, which reads the cell
        // volumes and the open points.
        ModuleGeometry::ComputeInitialGeometry(geometry_, water, level, false, begin);
        ModuleMap::UpdateComputeFaces3D(map_, level, begin);
        ModuleAdvectionDiffusion::StartAdvectionDiffusion(transport_, transport_, bathymetry_, geometry_,
                                                          horizontalMap_, grid_, clock_);
        Fields(b);
    }
    // Releases in the reverse order of construction, so that no object outlives one it was built
    // on.
    ~AdvectionDiffusionBasin() {
        ModuleAdvectionDiffusion::KillTransporte(transport_);
        ModuleMap::KillMap(map_);
        ModuleGeometry::KillGeometry(geometry_);  // with the grid and the horizontal map it built
        ModuleBathymetry::DeassociateObjBathymetry(bathymetry_);
        ModuleTime::KillComputeTime(clock_);
    }
    // The handles are released in the destructor, so a copy would release them a second time.
    AdvectionDiffusionBasin(const AdvectionDiffusionBasin&) = delete;
    AdvectionDiffusionBasin& operator=(const AdvectionDiffusionBasin&) = delete;

    // The clock moves on by one step, so every family is recomputed.
    void NextTime() { ModuleTime::ActualizeCurrentTime(clock_, DT); }

    // One transport step of the field; the status of the step.
    int Step() {
        // Starts as a failure, so a call that sets no status is not taken for success.
        int stat = -1;
        ModuleAdvectionDiffusion::AdvectionDiffusion(
            transport_, Concentration, 1.0f, 1.0f, 0.0f, 1.0f, DT, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, false, FluxX, FluxY,
            FluxZ, Volume, Volume, map_->OpenPoints3D, map_->LandPoints3D, map_->ComputeFacesU3D,
            map_->ComputeFacesV3D, map_->ComputeFacesW3D, Viscosity, Diffusivity, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, &stat);
        return stat;
    }

    // Sums concentration times volume over the open points of the work size, in double because
    // Volume is double. With no flux through the rim, comparing it before and after a step shows
    // how well mass is kept.
    double Mass() const {
        double m = 0.0;
        const Size3D& w = geometry_->WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    if (map_->OpenPoints3D(i, j, k) == 1) m += Concentration(i, j, k) * Volume(i, j, k);
        return m;
    }

    // Used both to advance the clock and as the step's own time step, so the two agree.
    static constexpr float DT = 60.0f;
    Array3D<float> Concentration, Viscosity, Diffusivity;
    Array3D<double> FluxX, FluxY, FluxZ, Volume;

private:
    bool Inside(int i, int j) const { return i >= 2 && i <= rows_ + 1 && j >= 2 && j <= cols_ + 1; }

    // Both streams are local, so they are flushed and closed on return, before the constructor
    // goes on to read the files.
    void WriteFiles() const {
        std::ofstream b("bathymetry.dat");
        b << "Transport basin\n\nILB_IUB    : 1 " << rows_ + 2 << "\nJLB_JUB    : 1 " << cols_ + 2
          << "\nCOORD_TIP  : 5\nORIGIN     : 0 0\nGRID_ANGLE : 0\nLATITUDE   : 38.5\nLONGITUDE  : -9.25\n\n"
          << "<BeginBathymetry>\n";
        // The depth equals the number of layers, matching the 1 m thicknesses written to the
        // domain file.
        for (int i = 1; i <= rows_ + 2; ++i)
            for (int j = 1; j <= cols_ + 2; ++j) b << (Inside(i, j) ? layers_ : -99) << "\n";
        b << "<EndBathymetry>\n<BeginXX>\n";
        // Cell edges, one more than the cells: 200 columns give 202 cells and 203 edges, 100 m
        // apart.
        for (int j = 0; j <= cols_ + 2; ++j) b << 100 * j << "\n";
        b << "<EndXX>\n<BeginYY>\n";
        for (int i = 0; i <= rows_ + 2; ++i) b << 100 * i << "\n";
        b << "<EndYY>\n";
        std::ofstream d("domain.dat");
        d << "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : " << layers_ << "\nLAYERTHICKNESS :";
        for (int k = 0; k < layers_; ++k) d << " 1";
        d << "\nDOMAINDEPTH : -99\n<enddomain>\n";
    }

    // A horizontal circulation in every layer, from a stream function that
    // vanishes on the rim.
    void Fields(const Bounds<3>& b) {
        Concentration.Allocate(b, 0.0f);
        Viscosity.Allocate(b, 5.0f);
        Diffusivity.Allocate(b, 0.01f);
        FluxX.Allocate(b, 0.0);
        FluxY.Allocate(b, 0.0);
        FluxZ.Allocate(b, 0.0);
        Volume.Allocate(b, 1.0);
        const double pi = std::numbers::pi;
        // Defined at cell corners. The sines reach zero at 2 and at rows_ + 2 or cols_ + 2; beyond
        // that they would go on, so the guard returns zero there.
        auto psi = [&](int i, int j) {
            if (i < 2 || i > rows_ + 2 || j < 2 || j > cols_ + 2) return 0.0;
            return 50.0 * std::sin(pi * (i - 2) / rows_) * std::sin(pi * (j - 2) / cols_);
        };
        const Array3D<double>& v = geometry_->CellVolume;
        for (int k = b.Lower[2]; k <= b.Upper[2]; ++k)
            for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
                for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) {
                    const bool layer = k >= 1 && k <= layers_;
                    // Both fluxes are differences of the same corner values, so each cell's inflow
                    // and outflow cancel and FluxZ can stay zero. In a 2 x 2 basin only psi(3, 3)
                    // = 50 is not about zero: cell (2, 2) has FluxX(2, 3) = 50 on one face and
                    // FluxY(3, 2) = -50 on another, which sum to zero.
                    FluxX(i, j, k) = layer ? psi(i + 1, j) - psi(i, j) : 0.0;
                    FluxY(i, j, k) = layer ? -(psi(i, j + 1) - psi(i, j)) : 0.0;
                    // Points that are not open keep the volume of 1 from the allocation.
                    if (map_->OpenPoints3D(i, j, k) == 1) Volume(i, j, k) = v(i, j, k);
                    // Varies smoothly in all three directions, so that advection and diffusion
                    // have gradients to act on.
                    Concentration(i, j, k) = static_cast<float>(10.0 + std::sin(0.1 * i) * std::cos(0.1 * j) + 0.1 * k);
                }
    }

    int rows_, cols_, layers_;
    ModuleTime::ComputeTimeHandle clock_ = nullptr;
    ModuleBathymetry::BathymetryHandle bathymetry_ = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle grid_ = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle horizontalMap_ = nullptr;
    ModuleGeometry::GeometryHandle geometry_ = nullptr;
    ModuleMap::MapHandle map_ = nullptr;
    ModuleAdvectionDiffusion::AdvectionDiffusionHandle transport_ = nullptr;
};

}  // namespace tidra::bench

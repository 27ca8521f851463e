// A transport instance on a real basin: bathymetry, grid, maps and geometry
// built from small files, the clock, and the caller's arrays of one step
// (concentration, fluxes, volumes, viscosity, diffusivity) over Size.
#pragma once

#include "foundation/Time.h"
#include "geometry/GeometryFixtures.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "support/TestSupport.h"
#include "transport/AdvectionDiffusion.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tidra::test {

namespace AD = ModuleAdvectionDiffusion;

// n Cartesian layers of 1 m.
inline std::string Layers(int n) {
    // Each layer appends its own leading blank, which also separates the first value from the
    // colon: n = 2 gives "LAYERS : 2" and "LAYERTHICKNESS : 1 1".
    std::string thickness;
    for (int k = 0; k < n; ++k) thickness += " 1";
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : " + std::to_string(n) + "\nLAYERTHICKNESS :" + thickness +
                       "\nDOMAINDEPTH : -99\n");
}

// The arguments of one step, water-properties defaults unless changed.
struct StepArgs {
    float SchmidtNumberH = 1.0f;
    float SchmidtCoefV = 1.0f;
    float SchmidtBackgroundV = 0.0f;
    float AdvectionUpDC = 1.0f;
    float DT = 60.0f;
    // In these weights 0 is implicit and 1 explicit: the defaults solve the vertical terms in the
    // system and take the horizontal ones from the known field. A test sets AdvectionXXImpExp to 0
    // to make X implicit.
    float AdvectionVImpExp = 0.0f;
    float DiffusionVImpExp = 0.0f;
    float AdvectionXXImpExp = 1.0f;
    float AdvectionYYImpExp = 1.0f;
    float DiffusionHImpExp = 1.0f;
    bool NullDif = false;
    // An empty optional differs from one holding false or 0: Step passes a null pointer for it, so
    // the transport code can tell an argument left out from one that is given.
    std::optional<bool> CalculateFluxes;
    const Array3D<float>* BoundaryReference = nullptr;
    std::optional<int> BoundaryCondition;
    std::optional<float> DecayTime;
    std::optional<bool> NumericStability;
    Array3D<float>* BoundaryValues = nullptr;
    const Array3D<float>* Viscosity = nullptr;    // default: the basin's
    const Array3D<float>* Diffusivity = nullptr;  // default: the basin's
};

// A closed basin: a rim of land around rows x cols water columns of the
// given depth (row by row for the water, or one value).
inline BathymetryFile ClosedBasin(int rows, int cols, std::vector<float> depths) {
    // Any other count must be rows * cols, since the lookup below does not check its index.
    if (depths.size() == 1) depths.assign(static_cast<std::size_t>(rows * cols), depths[0]);
    std::vector<float> all;
    for (int i = 0; i < rows + 2; ++i)
        for (int j = 0; j < cols + 2; ++j) {
            // Indexes count the rim, so water starts at 1. With rows = 2 and cols = 3, cell (2, 1)
            // reads depths[(2 - 1) * 3 + 1 - 1] = depths[3], the first value of the second water
            // row, while (0, 1) and (3, 1) are land at -99.
            const bool water = i > 0 && i <= rows && j > 0 && j <= cols;
            all.push_back(water ? depths[static_cast<std::size_t>((i - 1) * cols + j - 1)] : -99.0f);
        }
    BathymetryFile f = BathymetryFile::Regular(rows + 2, cols + 2, all);
    return f;
}

// Fluxes of every sign through every face.
inline void Stir(Array3D<double>& fx, Array3D<double>& fy, Array3D<double>& fz, double scale) {
    // The bounds come from fx alone, so fy and fz must cover the same range. The values depend
    // only on the indexes and scale, which makes a run repeatable.
    for (int k = fx.LBound(3); k <= fx.UBound(3); ++k)
        for (int j = fx.LBound(2); j <= fx.UBound(2); ++j)
            for (int i = fx.LBound(1); i <= fx.UBound(1); ++i) {
                fx(i, j, k) = scale * std::sin(i + 2.0 * j + 3.0 * k);
                fy(i, j, k) = scale * std::cos(2.0 * i + j + k);
                fz(i, j, k) = 0.3 * scale * std::sin(i + j + 5.0 * k);
            }
}
// Owns one map and one transport instance started on the map's modules. Build must run before
// Start, Step, Prepare, Advance or Open, which all dereference map; a test then edits the
// public-to-it arrays and either runs a whole step or prepares the instance and calls single
// terms.
class AdvectionDiffusionBasin : public TempDirTest {
protected:
    void TearDown() override {
        // The transport instance goes before the map because it was started on the map's handles.
        // Its header is set back to one user first, whatever a test left there. The null checks
        // cover a test whose Build never ran or stopped early.
        if (ad) {
            ad->Header = {.Users = 1};
            AD::KillTransporte(ad);
        }
        if (map) ModuleMap::KillMap(map);
        TempDirTest::TearDown();
    }

    // A basin of rows x cols columns of the given depths (row by row; a
    // single value fills every column) and n layers of 1 m.
    void Build(int rows, int cols, int layers, std::vector<float> depths, float dx = 100.0f, float dy = 50.0f) {
        // No land rim is added here, unlike ClosedBasin, so the edge columns are themselves water.
        if (depths.size() == 1) depths.assign(static_cast<std::size_t>(rows * cols), depths[0]);
        Build(BathymetryFile::Regular(rows, cols, depths, dx, dy), layers);
    }

    void Build(const BathymetryFile& bathymetry, int layers) {
        // This overwrites map, so a test that builds a second basin must kill the previous
        // instance and map first. The order below matters too: the initial geometry supplies the
        // cell volumes, then the faces are computed for the same surface and time, and only then
        // is the transport instance started.
        map = BuildMap(bathymetry, Layers(layers));
        ModuleGeometry::GeometryHandle geometry = map->ObjGeometry;
        const Array3D<int> wp = WaterPoints3D(*geometry);
        const Array2D<float> surface = Surface(*geometry, 0.0f);
        // Starting from -1 makes the assertion fail if the call leaves stat unwritten. A failed
        // ASSERT returns from Build only, not from the test that called it.
        int stat = -1;
        ModuleGeometry::ComputeInitialGeometry(geometry, wp, surface, false, GeometryTime(), &stat);
        ASSERT_EQ(stat, 0);
        ModuleMap::UpdateComputeFaces3D(map, surface, GeometryTime(), &stat);
        ASSERT_EQ(stat, 0);
        Start(ad);
        ASSERT_NE(ad, nullptr);
        size = ad->Size;
        work = ad->WorkSize;
        const Bounds<3> b = BoundsOf(size);
        C.Allocate(b, 0.0f);
        FluxX.Allocate(b, 0.0);
        FluxY.Allocate(b, 0.0);
        FluxZ.Allocate(b, 0.0);
        Volume.Allocate(b, 0.0);
        VolumeOld.Allocate(b, 0.0);
        Viscosity.Allocate(b, 2.0f);
        Diffusivity.Allocate(b, 0.001f);
        const Array3D<double>& v = geometry->CellVolume;
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) {
                    // Cells that are not open get volume 1 in place of the geometry's value, so
                    // dividing by the volume stays finite there. Old and new volumes start equal,
                    // meaning no cell gains or loses water until a test changes one of them.
                    const double cell = map->OpenPoints3D(i, j, k) == 1 ? v(i, j, k) : 1.0;
                    Volume(i, j, k) = cell;
                    VolumeOld(i, j, k) = cell;
                    // Gives cells distinct values, so that reading a wrong neighbour shows: (2, 3,
                    // 1) holds 1 + 2 + 30 + 100 = 133. This holds while i and j each span at most
                    // ten indexes.
                    C(i, j, k) = static_cast<float>(1 + i + 10 * j + 100 * k);
                }
    }

    // Starts an instance into slot on the basin's modules.
    void Start(AD::AdvectionDiffusionHandle& slot, int* STAT = nullptr) {
        // A test may start a further instance in its own slot and hand it to Step. TearDown kills
        // only ad, so the test has to kill the other one.
        ModuleBathymetry::BathymetryHandle b = map->ObjBathymetry;
        ModuleGeometry::GeometryHandle g = map->ObjGeometry;
        ModuleHorizontalMap::HorizontalMapHandle h = map->ObjHorizontalMap;
        ModuleHorizontalGrid::HorizontalGridHandle grid = map->ObjHorizontalGrid;
        ModuleTime::ComputeTimeHandle clock = map->ObjTime;
        AD::StartAdvectionDiffusion(slot, slot, b, g, h, grid, clock, STAT);
    }

    // Runs one step on C in place, with ad unless another handle is given. The clock stays where
    // it is; a test of several steps calls Advance between them.
    void Step(const StepArgs& s, int* STAT = nullptr, AD::AdvectionDiffusionHandle handle = nullptr) {
        const AD::View3D reference = s.BoundaryReference ? AD::View3D(*s.BoundaryReference) : AD::View3D{};
        // These locals exist because the step takes pointers to its optional arguments, and they
        // must live until the call returns. The fallback values are not passed on: with DecayTime
        // empty, decay is 0 but the step receives nullptr.
        const bool fluxes = s.CalculateFluxes.value_or(false);
        const int code = s.BoundaryCondition.value_or(0);
        const float decay = s.DecayTime.value_or(0.0f);
        const bool stability = s.NumericStability.value_or(false);
        const Array3DView<float> values =
            s.BoundaryValues ? Array3DView<float>(*s.BoundaryValues) : Array3DView<float>{};
        AD::AdvectionDiffusion(handle ? handle : ad, C, s.SchmidtNumberH, s.SchmidtCoefV, s.SchmidtBackgroundV,
                               s.AdvectionUpDC, s.DT, s.AdvectionVImpExp, s.DiffusionVImpExp, s.AdvectionXXImpExp,
                               s.AdvectionYYImpExp, s.DiffusionHImpExp, s.NullDif, FluxX, FluxY, FluxZ, VolumeOld,
                               Volume, map->OpenPoints3D, map->LandPoints3D, map->ComputeFacesU3D,
                               map->ComputeFacesV3D, map->ComputeFacesW3D, s.Viscosity ? *s.Viscosity : Viscosity,
                               s.Diffusivity ? *s.Diffusivity : Diffusivity,
                               s.CalculateFluxes ? &fluxes : nullptr, s.BoundaryReference ? &reference : nullptr,
                               s.BoundaryCondition ? &code : nullptr, s.DecayTime ? &decay : nullptr,
                               s.NumericStability ? &stability : nullptr, s.BoundaryValues ? &values : nullptr, STAT);
    }

    // Fills the step's views and scalars as the step does, for calling the
    // terms one at a time; the flags ask for every family.
    void Prepare(const StepArgs& s) {
        // The views refer to the arrays rather than copying them, so a later change to Volume or a
        // flux is seen without another Prepare. A test can also replace a single view afterwards,
        // such as OpenPoints3D or KFloor. Arrays passed through StepArgs must outlive the term
        // calls.
        AD::AdvectionDiffusionExternalVar& x = *ad->ExternalVar;
        const ModuleHorizontalGrid::HorizontalGridInstance& grid = *map->ObjHorizontalGrid;
        const ModuleGeometry::GeometryInstance& g = *map->ObjGeometry;
        x.Concentration = C;
        x.WaterFluxX = FluxX;
        x.WaterFluxY = FluxY;
        x.WaterFluxZ = FluxZ;
        x.VolumeOld = VolumeOld;
        x.Volume = Volume;
        x.OpenPoints3D = map->OpenPoints3D;
        x.LandPoints3D = map->LandPoints3D;
        x.ComputeFacesU3D = map->ComputeFacesU3D;
        x.ComputeFacesV3D = map->ComputeFacesV3D;
        x.ComputeFacesW3D = map->ComputeFacesW3D;
        x.HorizontalViscosity = s.Viscosity ? *s.Viscosity : Viscosity;
        x.VerticalDiffusivity = s.Diffusivity ? *s.Diffusivity : Diffusivity;
        x.CellWidthX = grid.CellWidthX;
        x.CellWidthY = grid.CellWidthY;
        x.CenterDistanceX = grid.CenterDistanceX;
        x.CenterDistanceY = grid.CenterDistanceY;
        x.BoundaryPoints2D = map->ObjHorizontalMap->BoundaryPoints2D;
        x.KFloor = g.KFloorZ;
        x.AreaU = g.FaceAreaU;
        x.AreaV = g.FaceAreaV;
        x.VerticalDistanceA = g.CenterDistance;
        x.VerticalDistanceB = g.CellThickness;
        x.SchmidtNumberH = s.SchmidtNumberH;
        x.SchmidtCoefV = s.SchmidtCoefV;
        x.SchmidtBackgroundV = s.SchmidtBackgroundV;
        x.AdvectionUpDC = s.AdvectionUpDC;
        x.DT = s.DT;
        x.AdvectionVImpExp = s.AdvectionVImpExp;
        x.DiffusionVImpExp = s.DiffusionVImpExp;
        x.AdvectionXXImpExp = s.AdvectionXXImpExp;
        x.AdvectionYYImpExp = s.AdvectionYYImpExp;
        x.DiffusionHImpExp = s.DiffusionHImpExp;
        x.NullDif = s.NullDif;
        x.BoundaryReference = s.BoundaryReference ? AD::View3D(*s.BoundaryReference) : AD::View3D{};
        // Here a missing code or decay time becomes NullInt or NullReal, since the instance stores
        // plain values where Step passes null pointers.
        x.BoundaryCondition = s.BoundaryCondition.value_or(NullInt);
        x.DecayTime = s.DecayTime.value_or(NullReal);
        x.BoundaryValues = s.BoundaryValues ? Array3DView<float>(*s.BoundaryValues) : Array3DView<float>{};
        ad->RecalcHorizontalAdvection = ad->RecalcHorizontalDiffusion = true;
        ad->RecalcVerticalAdvection = ad->RecalcVerticalDiffusion = true;
        ad->CalculateFluxes = s.CalculateFluxes.value_or(false);
        // The system as the iteration starts it.
        AD::ResetSystem(*ad);
        // Clears the right-hand side over the whole of Size, outer points included, so what a test
        // finds there comes from the terms it calls.
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) ad->TI(i, j, k) = 0.0f;
        // The stencils and face fluxes of each family are cleared as well; otherwise values from
        // an earlier step or Prepare could pass for the result of the term under test.
        for (Array3D<AD::StencilCoefs>* s3 : {&ad->CoefHorizontalDiffusionXX, &ad->CoefHorizontalDiffusionYY,
                                              &ad->CoefHorizontalAdvectionXX, &ad->CoefHorizontalAdvectionYY,
                                              &ad->CoefVerticalDiffusion, &ad->CoefVerticalAdvection})
            AD::ZeroStencils(*s3);
        for (Array3D<double>* f : {&ad->AdvFluxX, &ad->AdvFluxY, &ad->AdvFluxZ, &ad->DifFluxX, &ad->DifFluxY,
                                   &ad->DifFluxZ})
            for (int k = size.KLB; k <= size.KUB; ++k)
                for (int j = size.JLB; j <= size.JUB; ++j)
                    for (int i = size.ILB; i <= size.IUB; ++i) (*f)(i, j, k) = 0.0;
    }

    // Moves the clock on by seconds.
    void Advance(float seconds) {
        // Moves the map's own clock, the one Start gave to the instance.
        int stat = -1;
        ModuleTime::ActualizeCurrentTime(map->ObjTime, seconds, &stat);
        ASSERT_EQ(stat, 0);
    }

    bool Open(int i, int j, int k) const { return map->OpenPoints3D(i, j, k) == 1; }

    ModuleMap::MapHandle map = nullptr;
    AD::AdvectionDiffusionHandle ad = nullptr;
    // size includes the outer points and work only the basin's cells: for 4 x 5 columns work runs
    // over 1..4 and 1..5, while (0, 1) and (2, 6) lie in size alone.
    Size3D size, work;
    Array3D<float> C, Viscosity, Diffusivity;
    // A flux belongs to the lower face of its cell and is positive towards higher indexes:
    // FluxX(i, j, k) enters the cell from column j - 1 and FluxX(i, j + 1, k) leaves it. FluxY
    // does the same along i and FluxZ along k.
    Array3D<double> FluxX, FluxY, FluxZ, Volume, VolumeOld;
};

// a and b agree to a relative 1e-6 of the larger (or absolutely for values
// near 0).
inline ::testing::AssertionResult Close(double a, double b, double scale = 0.0) {
    // scale sets the size of the terms that were summed, for results that nearly cancel. Close(0,
    // 1e-7) allows 1e-13 and fails; with scale = 1 it allows 1e-6 and passes. A NaN on either side
    // fails, as its comparison is false.
    const double tolerance = 1e-6 * std::max({std::abs(a), std::abs(b), scale, 1e-30});
    if (std::abs(a - b) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " and " << b << " differ by " << std::abs(a - b);
}

}  // namespace tidra::test

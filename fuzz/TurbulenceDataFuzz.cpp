// The turbulence data file through ConstructTurbulence, on a 3 x 3 grid of
// three Cartesian layers; after a line "@@VISCOSITY@@" the horizontal-viscosity
// file "visc.dat" that VISCOSITY_H_FILE may name. The surface is a real one
// without properties, the bottom a real one of one rugosity; the closure reads a
// parameter file of defaults.
// An instance that is built is killed again, which closes its result files.
#include "FuzzGrid.h"
#include "FuzzModel.h"

#include "bottom/Bottom.h"
#include "surface/Surface.h"
#include "turbulence/Turbulence.h"

using namespace tidra::fuzz;
namespace TU = ModuleTurbulence;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "turb.dat", {"VISCOSITY"});
    RunInput([&] {
        ModelGrid grid(BathymetryText(3, 3, {2.5f, 1.5f, -99, 2.5f, 2.5f, -99, -99, -99, -99}), ThreeLayers(),
                       FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 60.0f, true);
        WriteInput("turb.dat", parts["turb.dat"]);
        if (parts.count("VISCOSITY")) WriteInput("visc.dat", parts["VISCOSITY"]);
        WriteInput("gotmturb.inp", "&turbulence\n/\n&turb_parameters\n/\n&keps\n/\n&my\n/\n&stabfunc\n/\n&iw\n/\n");
        WriteInput("nomfich.dat", "ROOT : run_\nIN_TURB : turb.dat\nTURB_GOTM : gotmturb.inp\nTURB_FIN : turb.fin\n"
                                  "SURF_DAT : surface.dat\nSURF_HDF : surface.hdf\n"
                                  "BOT_DAT : bottom.dat\nBOT_HDF : bottom.hdf\nBOT_FIN : bottom.bof\n");
        WriteInput("bottom.dat", "RUGOSITY : 0.0025\n");
        WriteInput("surface.dat", "RUGOSITY : 0.0025\n");
        ModuleMap::MapHandle map = grid.Map;
        ModuleSurface::SurfaceHandle surface = nullptr;
        int stat = -1;
        ModuleSurface::StartSurface(surface, surface, grid.Clock, map->ObjBathymetry, map->ObjHorizontalGrid,
                                    map->ObjHorizontalMap, map, map->ObjGeometry, &stat);
        ModuleBottom::BottomHandle bottom = nullptr;
        ModuleBottom::Construct_Bottom(bottom, bottom, map, map->ObjBathymetry, map->ObjHorizontalGrid,
                                       map->ObjGeometry, grid.Clock, map->ObjHorizontalMap, &stat);
        Check(stat == 0 && bottom, "the bottom of the fixed grid did not start");
        tidra::ScopeExit dropBoundaries([&] {
            ModuleBottom::KillBottom(bottom);
            ModuleSurface::KillSurface(surface);
        });
        TU::TurbulenceHandle turbulence = nullptr;
        ShowStop([&] {
            TU::ConstructTurbulence(turbulence, turbulence, map->ObjHorizontalGrid, map->ObjGeometry, map,
                                    map->ObjBathymetry, map->ObjHorizontalMap, surface, bottom, grid.Clock, &stat);
        });
        if (turbulence) {
            bool readLocked = true, writeLocked = true;
            TU::GetTurbulenceStatus(turbulence, nullptr, &readLocked, &writeLocked);
            Check(!readLocked && !writeLocked, "the turbulence instance is locked after its construction");
            Release("killing the turbulence instance", [&] { TU::Kill_Turbulence(turbulence); });
        }
    });
    return 0;
}

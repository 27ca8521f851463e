// The surface on a 4 x 5 one-layer grid (cell (2, 3) land) with a clock over
// one day by minutes, started from the data file "surface.dat" (the file-name
// list names it). A surface left at the end must be idle; its kill must give
// every module back.
#pragma once

#include "FuzzGrid.h"

#include "surface/SurfaceRecord.h"

namespace tidra::fuzz {

namespace SU = ModuleSurface;

inline std::string SurfaceDepths() {
    std::vector<float> depths;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) depths.push_back(i == 2 && j == 3 ? -99.0f : 10.0f);
    return BathymetryText(4, 5, depths);
}

inline const std::string SurfaceLayer =
    "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 20\nDOMAINDEPTH : -99\n<enddomain>\n";

class SurfaceRun {
public:
    SurfaceRun() : Grid(SurfaceDepths(), SurfaceLayer, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 60.0f) {
        WriteInput("nomfich.dat", "SURF_DAT : surface.dat\nSURF_HDF : surface.hdf\n");
    }
    ~SurfaceRun() {
        if (!Surface) return;
        CheckIdle(&Surface->Header, "the surface instance");
        Release("killing the surface instance", [&] { SU::KillSurface(Surface); });
        Check(Surface == nullptr, "the surface outlived its last holder");
    }
    SurfaceRun(const SurfaceRun&) = delete;
    SurfaceRun& operator=(const SurfaceRun&) = delete;

    // StartSurface, which must answer 0 when it does not stop.
    void Start() {
        ModuleMap::MapHandle map = Grid.Map;
        int stat = 0;
        ShowStop([&] {
            SU::StartSurface(Surface, Surface, Grid.Clock, map->ObjBathymetry, map->ObjHorizontalGrid,
                             map->ObjHorizontalMap, map, map->ObjGeometry, &stat);
        });
        Check(stat == 0, "StartSurface returns 0");
    }

    ModelGrid Grid;
    SU::SurfaceHandle Surface = nullptr;
};

}  // namespace tidra::fuzz

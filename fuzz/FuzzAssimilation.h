// The assimilation object built from files in the scratch directory: a 4 x 4
// grid of two layers (cell (4, 4) land), a clock over one day by hours, the
// box map of the box-flux fake (box 1 the first row, box 2 the second), and
// the data file and the files it names. A start that succeeds is asked for
// every property's field and coefficient at four instants, so that the
// time-variable sources are read on.
#pragma once

#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "ModuleBoxDif/BoxDifFake.h"
#include "model/Assimilation.h"

#include <map>
#include <string>

namespace tidra::fuzz {

inline void RunAssimilation(const std::map<std::string, std::string>& files) {
    namespace AS = ModuleAssimilation;
    namespace BOXFAKE = ModuleBoxDif::fake;
    // These go first: an entry named as one of the grid, domain or list files written below is
    // overwritten by it.
    for (const auto& [name, bytes] : files) WriteInput(name, bytes);
    std::vector<float> depths(16, 10.0f);
    // The depths run row by row, so cell (i, j) is at (i - 1) * 4 + j - 1, and (4, 4) is at 15.
    depths[15] = -99.0f;
    const std::string grid = WriteInput("bathymetry.dat", BathymetryText(4, 4, depths));
    const std::string domain = WriteInput(
        "domain.dat",
        "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 5 5\nDOMAINDEPTH : -99\n<enddomain>\n");
    // The list is written after the grid and the domain because it holds the paths that WriteInput
    // returned for them.
    WriteInput("nomfich.dat", "IN_BATIM : " + grid + "\nDOMAIN : " + domain + "\nASSIMILA_DAT : " + ScratchDir() +
                                  "/assimilation.dat\nASSIMILA_HDF : " + ScratchDir() + "/assimilation.hdf\nROOT : " +
                                  ScratchDir() + "/run\n");
    RunInput([&] {
        BOXFAKE::Reset();
        BOXFAKE::Script& s = BOXFAKE::Scripted();
        // The bounds 0 to 5 put a rim of one cell around the 4 x 4 grid. The rim and rows 3 and 4
        // keep the fill value -999999.
        s.Boxes2D.Allocate(tidra::Bounds<2>{{0, 0}, {5, 5}}, -999999);
        s.Boxes3D.Allocate(tidra::Bounds<3>{{0, 0, 0}, {5, 5, 2}}, -999999);
        for (int j = 1; j <= 4; ++j) {
            s.Boxes2D(1, j) = 1;
            s.Boxes2D(2, j) = 2;
            // The 3-D map is numbered by layer, not by row: cell (1, j, 1) is in box 1 and (1, j,
            // 2) in box 2, while row 2 keeps the fill value here.
            for (int k = 1; k <= 2; ++k) s.Boxes3D(1, j, k) = k;
        }
        s.NumberOfBoxes2D = 2;
        s.NumberOfBoxes3D = 2;

        ModuleTime::ComputeTimeHandle clock = nullptr;
        AS::AssimilationHandle assimilation = nullptr;
        ModuleBathymetry::BathymetryHandle bathymetry = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle horizontalGrid = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle horizontalMap = nullptr;
        ModuleMap::MapHandle map = nullptr;
        ModuleGeometry::GeometryHandle geometry = nullptr;
        // This runs when the start or a look-up throws as well as at the normal end, hence the
        // tests for null. The assimilation goes before the clock it was given; one user left on
        // the clock then shows that the kill let go of it.
        tidra::ScopeExit release([&] {
            if (assimilation) {
                CheckIdle(&assimilation->Header, "the assimilation");
                Release("killing the assimilation", [&] { AS::KillAssimilation(assimilation); });
                Check(assimilation == nullptr, "the assimilation outlived its last holder");
            }
            // The box instances are counted after the kill, which has to end them, and before the
            // fake is reset for the next input.
            Check(BOXFAKE::Live().empty(), "a box instance was left alive");
            BOXFAKE::Reset();
            if (clock) {
                Check(clock->Header.Users == 1, "the assimilation kept a hold on the clock");
                Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
            }
        });
        int stat = 0;
        ModuleTime::StartComputeTime1(clock, clock, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 3600.0f, 1.0f, false,
                                      &stat);
        ShowStop([&] {
            AS::StartAssimilation(assimilation, assimilation, clock, bathymetry, horizontalGrid, horizontalMap, map,
                                  geometry, &stat);
            for (int hour = 0; hour < 4; ++hour) {
                // The first pass reads at the start time and the next three each move the clock by
                // one hour, so the instants are 0, 1, 2 and 3 h, well inside the day.
                if (hour > 0) ModuleTime::ActualizeCurrentTime(clock, 3600.0f);
                int n = 0;
                // The count starts again at each instant, so the same first eight properties at
                // most are followed through time.
                for (AS::AssimilationProperty* p = assimilation->FirstProperty; p && n < 8; p = p->Next, ++n) {
                    const int id = p->ID.IDNumber;
                    tidra::Array2DView<const float> field2D, coef2D;
                    tidra::Array3DView<const float> field3D, coef3D;
                    float cold = 0;
                    // The views start null and tell afterwards which of the 2-D and 3-D fields was
                    // handed out. Each one is given back before the coefficient is asked for, as
                    // the instance must be idle when it is killed.
                    AS::GetAssimilationField(assimilation, id, &field2D, &field3D, &cold, &stat);
                    if (!field2D.IsNull()) AS::UngetAssimilation2D(assimilation, field2D, &stat);
                    if (!field3D.IsNull()) AS::UngetAssimilation3D(assimilation, field3D, &stat);
                    AS::GetAssimilationCoef(assimilation, id, &coef2D, &coef3D, &stat);
                    if (!coef2D.IsNull()) AS::UngetAssimilation2D(assimilation, coef2D, &stat);
                    if (!coef3D.IsNull()) AS::UngetAssimilation3D(assimilation, coef3D, &stat);
                }
            }
        });
    });
}

}  // namespace tidra::fuzz

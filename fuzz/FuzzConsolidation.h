// The consolidation model built from files in the scratch directory: a 2 x 3
// grid whose cell (2, 3) is land, a fixed-sediment domain of four layers, a
// clock over one day by hours, the box maps of the box-flux fake (box 1 the
// first row, box 2 the cell (2, 1), box 0 the cell (2, 2)), and the data file
// and the files it names. A start that succeeds also reads the 2-D field of
// the prefix "FL" from the same data file, then the instance is killed.
#pragma once

#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "ModuleBoxDif/BoxDifFake.h"
#include "foundation/EnterDataReader.h"
#include "sediments/consolidation/Consolidation.h"

#include <functional>
#include <map>
#include <string>

namespace tidra::fuzz {

// Writes the grid, the domain and "nomfich.dat" naming them and the
// consolidation's files in the scratch directory, with the lines more.
inline void WriteConsolidationRun(const std::string& more = "") {
    const std::string grid = WriteInput("bathymetry.dat", BathymetryText(2, 3, {10, 10, 10, 10, 10, -99}));
    const std::string domain =
        WriteInput("domain.dat", "<begindomain>\nID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 4\n"
                                 "LAYERTHICKNESS : 0.25 0.25 0.25 0.25\nTOTALTHICKNESS : 2\n<enddomain>\n");
    const std::string dir = ScratchDir();
    WriteInput("nomfich.dat", "IN_BATIM : " + grid + "\nDOMAIN : " + domain + "\nCON_DAT : " + dir +
                                  "/consolidation.dat\nCON_HDF : " + dir + "/results.hdf\nCON_FIN : " + dir +
                                  "/final.hdf\nCON_INI : " + dir + "/initial.hdf\nROOT : " + dir + "/run\n" + more);
}

// Forgets the box-flux fake's calls and gives it the box maps above.
inline void ScriptConsolidationBoxes() {
    namespace BOXFAKE = ModuleBoxDif::fake;
    BOXFAKE::Reset();
    BOXFAKE::Script& s = BOXFAKE::Scripted();
    s.Boxes2D.Allocate(tidra::Bounds<2>{{0, 0}, {3, 4}}, -999999);
    s.Boxes3D.Allocate(tidra::Bounds<3>{{0, 0, 0}, {3, 4, 5}}, -999999);
    for (int j = 1; j <= 3; ++j) {
        s.Boxes2D(1, j) = 1;
        for (int k = 1; k <= 4; ++k) s.Boxes3D(1, j, k) = 1;
    }
    s.Boxes2D(2, 1) = 2;
    s.Boxes2D(2, 2) = 0;
    for (int k = 1; k <= 4; ++k) {
        s.Boxes3D(2, 1, k) = 2;
        s.Boxes3D(2, 2, k) = 0;
    }
    s.NumberOfBoxes2D = 2;
    s.NumberOfBoxes3D = 2;
}

// afterKill runs once the instance is killed, before the scratch directory is
// emptied. With step, an instance that starts takes its first step (the
// fluff it holds handed back, the dry density of quartz) before its kill.
inline void RunConsolidation(const std::map<std::string, std::string>& files,
                             const std::function<void()>& afterKill = {}, bool step = false) {
    namespace CON = ModuleConsolidation;
    namespace BOXFAKE = ModuleBoxDif::fake;
    for (const auto& [name, bytes] : files) WriteInput(name, bytes);
    WriteConsolidationRun();
    const std::string dir = ScratchDir();
    RunInput([&] {
        ScriptConsolidationBoxes();

        ModuleTime::ComputeTimeHandle clock = nullptr;
        CON::ConsolidationHandle consolidation = nullptr;
        ModuleBathymetry::BathymetryHandle bathymetry = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle horizontalMap = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle horizontalGrid = nullptr;
        ModuleGeometry::GeometryHandle geometry = nullptr;
        ModuleMap::MapHandle map = nullptr;
        ModuleHDFOutput::HDFOutputHandle results = nullptr;
        const tidra::Array2D<float> fluff(tidra::Bounds<2>{{0, 0}, {3, 4}}, 1.0f);
        tidra::Characteristic2D field2D;
        tidra::ScopeExit after([&] {
            if (afterKill) afterKill();
        });
        tidra::ScopeExit release([&] {
            if (consolidation) {
                if (consolidation->ObjEnterData) ModuleEnterData::KillEnterData(consolidation->ObjEnterData);
                if (results) consolidation->ObjHDF = results;
                CheckIdle(&consolidation->Header, "the consolidation");
                Release("killing the consolidation", [&] { CON::KillConsolidation(consolidation); });
                Check(consolidation == nullptr, "the consolidation outlived its last holder");
            }
            Check(BOXFAKE::Live().empty(), "a box instance was left alive");
            BOXFAKE::Reset();
            if (clock) {
                Check(clock->Header.Users == 1, "the consolidation kept a hold on the clock");
                Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
            }
        });
        int stat = 0;
        ModuleTime::StartComputeTime1(clock, clock, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 3600.0f, 1.0f, false,
                                      &stat);
        ShowStop([&] {
            CON::StartConsolidation(consolidation, consolidation, clock, bathymetry, horizontalMap, horizontalGrid,
                                    geometry, map, fluff, &stat);
            // The 2-D readers run, as the 3-D ones, before the results file is open.
            results = consolidation->ObjHDF;
            consolidation->ObjHDF = nullptr;
            ModuleEnterData::ConstructEnterData(dir + "/consolidation.dat", consolidation->ObjEnterData, nullptr, 1,
                                                &stat);
            CON::Construct_2D_Characteristics(*consolidation, field2D, "Fluff", "FL", "Field", 1.0f);
            ModuleEnterData::KillEnterData(consolidation->ObjEnterData, &stat);
            consolidation->ObjHDF = results;
            results = nullptr;
            if (!step) return;
            const tidra::Size3D& size = consolidation->Size;
            const tidra::Array3D<float> density(tidra::BoundsOf(size), 2650.0f);
            tidra::Array2DView<const float> consolidated;
            tidra::Array2DView<const double> top;
            float dt = 0.0f;
            clock->CurrentTime = consolidation->NextCompute;
            stat = -1;
            CON::ModifyConsolidation(consolidation, dt, fluff, consolidated, top, density, &stat);
            Check(stat == 0, "ModifyConsolidation answered a status other than 0");
        });
    });
}

}  // namespace tidra::fuzz

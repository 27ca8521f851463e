// The sediment data file through StartSedimentHydrodynamic1: HYDRO_MODEL
// chooses the bed-water model, which starts on the grid objects the front end
// builds for its holder (the grid, domain and box maps of the consolidation
// target). After a line "@@CONSOLIDATION@@" follows the consolidation data
// file, read when the sediment data file chooses the consolidation; the soil
// is its recording fake. A start that succeeds reports its time step, then
// the last holder's kill ends the model and gives back the grid objects and
// the clock.
#include "FuzzConsolidation.h"

#include "ModuleSoil/SoilFake.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace SH = ModuleSedimentHydrodynamic;
    namespace BOXFAKE = ModuleBoxDif::fake;
    auto parts = SplitFiles(Bytes(data, size), "sediment.dat", {"CONSOLIDATION"});
    WriteInput("sediment.dat", parts["sediment.dat"]);
    WriteInput("consolidation.dat", parts["CONSOLIDATION"]);
    WriteConsolidationRun("SED_DAT : " + ScratchDir() + "/sediment.dat\n");
    RunInput([&] {
        ScriptConsolidationBoxes();
        ModuleSoil::fake::Reset();
        ModuleTime::ComputeTimeHandle clock = nullptr;
        SH::SedimentHydrodynamicHandle front = nullptr;
        ModuleBathymetry::BathymetryHandle bathymetry = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
        ModuleGeometry::GeometryHandle geometry = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle horizontalMap = nullptr;
        ModuleMap::MapHandle map = nullptr;
        const tidra::Array2D<float> fluff(tidra::Bounds<2>{{0, 0}, {3, 4}}, 1.0f);
        tidra::ScopeExit release([&] {
            if (front) {
                CheckIdle(&front->Header, "the sediment hydrodynamics");
                if (front->ObjConsolidation) CheckIdle(&front->ObjConsolidation->Header, "the consolidation");
                if (front->ObjSoil) CheckIdle(&front->ObjSoil->Header, "the soil");
                Release("killing the sediment hydrodynamics", [&] { SH::KillSedimentHydrodynamic(front); });
                Check(front == nullptr, "the sediment hydrodynamics outlived its last holder");
            }
            Check(BOXFAKE::Live().empty(), "a box instance was left alive");
            BOXFAKE::Reset();
            ModuleSoil::fake::Reset();
            if (clock) {
                Check(clock->Header.Users == 1, "the sediment hydrodynamics kept a hold on the clock");
                Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
            }
        });
        int stat = 0;
        ModuleTime::StartComputeTime1(clock, clock, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 3600.0f, 1.0f, false,
                                      &stat);
        ShowStop([&] {
            SH::StartSedimentHydrodynamic1(front, front, bathymetry, grid, geometry, horizontalMap, map, clock, fluff,
                                           &stat);
            Check(front && front->ObjEnterData == nullptr, "the sediment data file was left open");
            float dt = 0.0f;
            SH::GetSedimentTimeStep(front, dt, &stat);
            Check(stat == 0, "no time step after a start");
        });
    });
    return 0;
}

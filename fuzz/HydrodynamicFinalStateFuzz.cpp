// The hydrodynamic final-state file through Read_Final_Hydrodynamic_File, on
// a 3 x 3 grid of three Cartesian layers (as the module's tests use) with a
// clock that begins where the seeds' run ended. The input's first byte sets
// the reading run's options: bit 0 residual means kept, bit 1 baroclinic
// radiation, bit 2 a residual evolution. The rest is the file. A file that
// reads goes on into what the first step does with the level before it
// solves: the compute faces and the vertical geometry.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes one file for each option byte there and exits.
#include "FuzzGrid.h"

#include "hydrodynamics/Hydrodynamic.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tidra::fuzz;
namespace HY = ModuleHydrodynamic;

namespace {

const ModuleTime::DateTime Begin = FuzzDate(2003, 6, 1);

// The grid, its maps and geometry, the clock and a record with the arrays of
// the options.
class Run {
public:
    explicit Run(std::uint8_t options)
        : grid_(BathymetryText(3, 3, {2.5f, 1.5f, -99, 2.5f, 2.5f, -99, -99, -99, -99}), ThreeLayers(), Begin,
                FuzzDate(2003, 6, 3), 60.0f) {
        ModuleMap::MapHandle map = grid_.Map;
        Hydro.TimeID = grid_.Clock;
        Hydro.HorizontalGridID = map->ObjHorizontalGrid;
        Hydro.HorizontalMapID = map->ObjHorizontalMap;
        Hydro.GeometryID = map->ObjGeometry;
        Hydro.MapID = map;
        Hydro.Size = map->ObjGeometry->Size;
        Hydro.WorkSize = map->ObjGeometry->WorkSize;
        Hydro.DISCRETIZATION = 2.0f;
        Hydro.CurrentTime = Begin;
        Hydro.Direction = 1;
        Hydro.RESIDUAL = (options & 1) != 0;
        Hydro.BAROCLINIC_RADIATION = 0;
        HY::AllocateVariables(Hydro);
        if (options & 2) {
            Hydro.BAROCLINIC_RADIATION = 1;
            for (tidra::Array3D<float>* a : {&Hydro.BaroclinicVelocityUOld, &Hydro.BaroclinicVelocityVOld,
                                             &Hydro.BaroclinicVelocityU, &Hydro.BaroclinicVelocityV,
                                             &Hydro.BaroclinicVelocityW, &Hydro.BaroclinicVelocityWOld})
                a->Allocate(tidra::BoundsOf(Hydro.Size), tidra::NullReal);
        }
        if (options & 4) Hydro.EVOLUTION = HY::Residual_hydrodynamic;
    }

    // What the first step does with the state read before it solves: the
    // compute faces from the water level, 60 s on, and the vertical geometry
    // of the columns under it.
    void FirstStep() {
        ModuleMap::MapHandle map = grid_.Map;
        int stat = -1;
        ModuleTime::ActualizeCurrentTime(grid_.Clock, 60.0f, &stat);
        Check(stat == 0, "the clock moves on");
        ModuleTime::DateTime now;
        ModuleTime::GetComputeCurrentTime(grid_.Clock, now, &stat);
        stat = -1;
        ModuleMap::UpdateComputeFaces3D(map, Hydro.WaterLevel, now, &stat);
        Check(stat == 0, "UpdateComputeFaces3D answered a status other than 0");
        stat = -1;
        ModuleGeometry::ComputeVerticalGeometry(map->ObjGeometry, map->WaterPoints3D, Hydro.WaterLevel, now, nullptr,
                                                nullptr, nullptr, &stat);
        Check(stat == 0, "ComputeVerticalGeometry answered a status other than 0");
    }

private:
    ModelGrid grid_;

public:
    HY::HydrodynamicObject Hydro;
};

// Writes a final-state file for each option byte into the directory named.
void WriteSeeds(const char* dir) {
    for (std::uint8_t options : {0, 3, 5}) {
        std::string bytes;
        RunInput([&] {
            Run run(options);
            run.Hydro.FinalValuesFile = ScratchDir() + "/seed.fin";
            // Distinct values, so that mutations meet varied numbers.
            float* level = run.Hydro.WaterLevel.Data();
            for (std::size_t n = 0; n < run.Hydro.WaterLevel.Size(); ++n) level[n] = 0.5f + 0.25f * static_cast<float>(n);
            HY::Write_Final_Hydrodynamic_File(run.Hydro);
            std::ifstream in(run.Hydro.FinalValuesFile, std::ios::binary);
            bytes = std::string(std::istreambuf_iterator<char>(in), {});
        });
        std::ofstream out(std::filesystem::path(dir) / ("options-" + std::to_string(options)), std::ios::binary);
        out.put(static_cast<char>(options));
        out << bytes;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("TIDRA_FUZZ_SEEDS")) {
        WriteSeeds(dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const std::string path = WriteInput("father.fin", Bytes(data + 1, size - 1));
    RunInput([&] {
        Run run(options);
        run.Hydro.InitialValuesFile = path;
        ShowStop([&] {
            HY::Read_Final_Hydrodynamic_File(run.Hydro);
            run.FirstStep();
        });
    });
    return 0;
}

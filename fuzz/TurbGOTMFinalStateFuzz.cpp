// The column-turbulence continuation file through StartTurbGOTM with
// Continuous, on a 3 x 3 grid of three Cartesian layers with a clock that
// begins where the seeds' run ended; the surface is a real one without
// properties, and the bottom one of a constant rugosity. The input is the
// file. An instance that starts takes one step from the state it read, and is
// killed again, which writes its own continuation file.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes them there and exits.
#include "FuzzGrid.h"

#include "bottom/Bottom.h"
#include "surface/Surface.h"
#include "turbulence/TurbGOTM.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tidra::fuzz;
namespace TG = ModuleTurbGOTM;

namespace {

const ModuleTime::DateTime Begin = FuzzDate(2003, 6, 1);

// The grid and its modules, the parameter file and the file-name list; the
// input is the file under TURB_INI.
class Run {
public:
    Run() : grid_(BathymetryText(3, 3, {2.5f, 1.5f, -99, 2.5f, 2.5f, -99, -99, -99, -99}), ThreeLayers(), Begin,
                  FuzzDate(2003, 6, 3), 60.0f) {
        WriteInput("gotmturb.inp", "&turbulence\n/\n&turb_parameters\n/\n&keps\n/\n&my\n/\n&stabfunc\n/\n&iw\n/\n");
        WriteInput("nomfich.dat", "TURB_GOTM : gotmturb.inp\nTURB_INI : father.fin\nTURB_FIN : son.fin\n"
                                  "SURF_DAT : surface.dat\nSURF_HDF : surface.hdf\nBOT_DAT : bottom.dat\n"
                                  "BOT_HDF : bottom.hdf\nBOT_FIN : bottom.bof\n");
        WriteInput("surface.dat", "RUGOSITY : 0.0025\n");
        WriteInput("bottom.dat", "RUGOSITY : 0.0025\n");
    }
    ~Run() {
        if (Turb) {
            CheckIdle(&Turb->Header, "the column turbulence after the input");
            Release("killing the column turbulence", [&] { TG::KillTurbGOTM(Turb); });
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Start(bool continuous) {
        ModuleMap::MapHandle map = grid_.Map;
        ModuleSurface::SurfaceHandle surface = nullptr;
        ModuleBottom::BottomHandle bottom = nullptr;
        int stat = -1;
        TG::StartTurbGOTM(Turb, Turb, grid_.Clock, map->ObjBathymetry, map, map->ObjHorizontalMap,
                          map->ObjHorizontalGrid, map->ObjGeometry, surface, bottom, continuous, &stat);
        Check(stat == 0, "StartTurbGOTM answered a status other than 0");
    }

    // One step of the closure from the state read, 60 s on, in still water
    // of uniform density: what a run's first step does with the values.
    void Step() {
        const tidra::Size3D& s = grid_.Map->ObjGeometry->Size;
        const tidra::Bounds<3> cells = tidra::BoundsOf(s);
        tidra::Array3D<float> U(cells, 0.0f), V(cells, 0.0f), density(cells, 1025.0f), NN(cells, 0.0f),
            SS(cells, 0.0f);
        const tidra::Array2D<float> chezy(tidra::Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0025f);
        int stat = -1;
        ModuleTime::ActualizeCurrentTime(grid_.Clock, 60.0f, &stat);
        Check(stat == 0, "the clock moves on");
        stat = -1;
        TG::TurbGOTM(Turb, U, V, density, chezy, 1025.0f, NN, SS, &stat);
        Check(stat == 0, "TurbGOTM answered a status other than 0");
    }

    TG::TurbGOTMHandle Turb = nullptr;

private:
    ModelGrid grid_;
};

// Writes the continuation file of a run whose fields hold distinct values.
void WriteSeeds(const char* dir) {
    std::string bytes;
    RunInput([&] {
        Run run;
        run.Start(false);
        float x = 1.0e-6f;
        for (tidra::Array3D<float>* f : {&run.Turb->num, &run.Turb->nuh, &run.Turb->TKE, &run.Turb->L, &run.Turb->eps})
            for (float& v : *f) v = (x *= 1.1f);
        TG::KillTurbGOTM(run.Turb);
        std::ifstream in(ScratchDir() + "/son.fin", std::ios::binary);
        bytes = std::string(std::istreambuf_iterator<char>(in), {});
    });
    std::ofstream(std::filesystem::path(dir) / "final-state", std::ios::binary) << bytes;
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
    RunInput([&] {
        Run run;
        WriteInput("father.fin", data, size);
        ShowStop([&] {
            run.Start(true);
            run.Step();
        });
    });
    return 0;
}

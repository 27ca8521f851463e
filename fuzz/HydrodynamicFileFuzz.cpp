// The playback of a hydrodynamic block file (StartHydrodynamicFileInput, then
// ModifyHydrodynamicFileInput over six hours and the accessors) on a 2 x 3
// one-layer model, as the module's tests set it up. The input's first byte
// sets the reading run: bit 0 the blocks kept in memory, bit 1 the
// begin-to-end type (else the M2 tide cycle), bit 2 file version 1 (else 2),
// bit 3 the map with a dry cell at (1, 2), bits 4 and 5 a start that many
// hours after the file's begin. The rest is the file.
//
// The seeds are written by this target through the module's own writer: with
// TIDRA_FUZZ_SEEDS=<directory> in the environment it writes them there and exits.
#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "foundation/EnterDataErrors.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalMap.h"
#include "hydrofile/HydrodynamicFile.h"
#include "platform/FileUnits.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tidra::fuzz;
namespace HF = ModuleHydrodynamicFile;
namespace MT = ModuleTime;

namespace {

const MT::DateTime Begin = FuzzDate(2003, 1, 1);
// Cells 1..2 x 1..3, one layer; the arrays one wider.
constexpr tidra::Size3D WorkSize{1, 2, 1, 3, 1, 1};
constexpr tidra::Size3D Size{0, 3, 0, 4, 0, 2};

// The model's side: a bathymetry, its horizontal map and a clock.
class Model {
public:
    Model(bool dry, float dt, float hours) {
        std::vector<float> depths(6, 10.0f);
        if (dry) depths[1] = -99.0f;
        const std::string grid = WriteInput("bathymetry.dat", BathymetryText(2, 3, depths));
        int stat = 0;
        ModuleBathymetry::STARTBATIM(bathymetry, bathymetry, grid, std::nullopt, std::nullopt, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(Map, Map, bathymetry, Begin, &stat);
        MT::StartComputeTime1(Clock, Clock, Begin, MT::TimePlusSeconds(Begin, 3600.0f * hours), dt, 1.0f, false,
                              &stat);
    }
    ~Model() {
        if (Clock) Release("killing the clock", [&] { MT::KillComputeTime(Clock); });
        if (Map) {
            CheckIdle(&Map->Header, "the horizontal map");
            Release("killing the horizontal map", [&] { ModuleHorizontalMap::KillHorizontalMap(Map); });
        }
        if (bathymetry) Release("killing the bathymetry", [&] { ModuleBathymetry::KillBathymetry(bathymetry); });
    }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    MT::ComputeTimeHandle Clock = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle Map = nullptr;

private:
    ModuleBathymetry::BathymetryHandle bathymetry = nullptr;
};

// Six fields whose values name their block, field and cell.
struct Fields {
    tidra::Array2D<float> Level{tidra::BoundsOf(tidra::Size2D{0, 3, 0, 4})};
    tidra::Array3D<double> FluxX{tidra::BoundsOf(Size)}, FluxY{tidra::BoundsOf(Size)}, Discharge{tidra::BoundsOf(Size)};
    tidra::Array3D<int> FacesU{tidra::BoundsOf(Size)}, FacesV{tidra::BoundsOf(Size)};
    explicit Fields(int b) {
        for (int k = Size.KLB; k <= Size.KUB; ++k)
            for (int j = Size.JLB; j <= Size.JUB; ++j)
                for (int i = Size.ILB; i <= Size.IUB; ++i) {
                    Level(i, j) = static_cast<float>(b * 100 + i * 10 + j) + 0.25f;
                    FluxX(i, j, k) = 2e6 + b * 1000.0 + i * 100.0 + j * 10.0 + k;
                    FluxY(i, j, k) = 3e6 + b * 1000.0 + i * 100.0 + j * 10.0 + k;
                    Discharge(i, j, k) = 4e6 + b * 1000.0 + i * 100.0 + j * 10.0 + k;
                    FacesU(i, j, k) = (i + j + k + b) % 2;
                    FacesV(i, j, k) = (i + j + k + b + 1) % 2;
                }
    }
};

// Writes a block file of blocks blocks, dt apart, through the module's writer.
std::string WriteBlockFile(int version, bool dry, float dt, int blocks) {
    std::string bytes;
    RunInput([&] {
        Model model(dry, dt, dt * static_cast<float>(blocks) / 3600.0f);
        HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
        o.OUTPUT = true;
        o.OUT_FIELD = ScratchDir() + "/seed.hyd";
        o.OUT_FILE_VERSION = version;
        o.DT_HYDROFILE = dt;
        o.WindowWorkSize = WorkSize;
        o.ObjTime = model.Clock;
        o.ObjHorizontalMap = model.Map;
        const Fields header(0);
        const HF::BlockFields initial{header.Level, header.FluxX, header.FluxY, header.Discharge, header.FacesU,
                                      header.FacesV};
        HF::WriteHeader(o, &initial);
        for (int b = 1; b <= blocks; ++b) {
            Fields m(b);
            o.OutWaterLevel = tidra::Array2DView<const float>(m.Level);
            o.OutWaterFluxX = tidra::Array3DView<const double>(m.FluxX);
            o.OutWaterFluxY = tidra::Array3DView<const double>(m.FluxY);
            o.OutDischargeFlow = tidra::Array3DView<const double>(m.Discharge);
            o.OutComputeFacesU = tidra::Array3DView<const int>(m.FacesU);
            o.OutComputeFacesV = tidra::Array3DView<const int>(m.FacesV);
            o.CurrentTime = MT::TimePlusSeconds(Begin, dt * static_cast<float>(b));
            HF::WriteBlock(o);
        }
        int stat = 0;
        ModuleEnterData::UnitsManager(o.OutputUnit, 0, &stat);
        std::ifstream in(ScratchDir() + "/seed.hyd", std::ios::binary);
        bytes = std::string(std::istreambuf_iterator<char>(in), {});
    });
    return bytes;
}

void WriteSeeds(const char* dir) {
    struct Seed {
        const char* Name;
        std::uint8_t Options;
        int Version;
        float DT;
        int Blocks;
    };
    for (const Seed& s : {Seed{"m2-file", 0x08, 2, 3600.0f, 13}, Seed{"m2-memory-later", 0x29, 2, 3600.0f, 13},
                          Seed{"begin-end", 0x0a, 2, 3600.0f, 8}, Seed{"begin-end-memory", 0x1b, 2, 1800.0f, 6},
                          Seed{"version1", 0x04, 1, 3600.0f, 13}, Seed{"wet", 0x00, 2, 3600.0f, 13},
                          Seed{"short", 0x08, 2, 3600.0f, 3}}) {
        std::ofstream out(std::filesystem::path(dir) / s.Name, std::ios::binary);
        out.put(static_cast<char>(s.Options));
        out << WriteBlockFile(s.Version, (s.Options & 8) != 0, s.DT, s.Blocks);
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
    const std::string path = WriteInput("h.hyd", Bytes(data + 1, size - 1));
    RunInput([&] {
        const int later = (options >> 4) & 3;
        Model model((options & 8) != 0, 3600.0f, static_cast<float>(later + 8));
        HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
        tidra::ScopeExit release([&] {
            // What the last kill does for the reading side: its unit closed.
            if (o.InputUnit != HF::UnsetInt && platform::IsUnitConnected(o.InputUnit)) {
                int stat = 0;
                ModuleEnterData::UnitsManager(o.InputUnit, 0, &stat);
            }
            CheckIdle(&o.Header, "the hydrodynamic file");
        });
        o.INPUT = true;
        o.IN_FIELD = path;
        o.IN_FILE_VERSION = (options & 4) ? 1 : 2;
        o.IN_FILE_TYPE = (options & 2) ? HF::BeginEnd_type : HF::M2_Tide_type;
        o.LOAD_TO_MEMORY = (options & 1) != 0;
        o.Size = Size;
        o.WorkSize = WorkSize;
        o.ObjTime = model.Clock;
        o.ObjHorizontalMap = model.Map;
        o.CurrentTime = MT::TimePlusSeconds(Begin, 3600.0f * static_cast<float>(later));
        o.DT = 3600.0f;
        ShowStop([&] {
            const MT::DateTime start = o.CurrentTime;
            HF::StartHydrodynamicFileInput(o);
            for (int n = 1; n <= 6; ++n) {
                const MT::DateTime t = MT::TimePlusSeconds(start, 3600.0f * static_cast<float>(n));
                int stat = 0;
                HF::ModifyHydrodynamicFileInput(&o, &t, &stat);
                tidra::Array2DView<const float> level;
                tidra::Array3DView<const double> x, y, q;
                tidra::Array3DView<const int> u, v;
                HF::GetHydroFileWaterLevel(&o, level, &stat);
                HF::GetHydroFileWaterFluxes(&o, x, y, q, &stat);
                HF::GetHydroFileComputeFaces(&o, u, v, &stat);
                HF::UngetHydroFile2Dreal4(&o, level, &stat);
                for (auto* view : {&x, &y, &q}) HF::UngetHydroFile3Dreal8(&o, *view, &stat);
                for (auto* view : {&u, &v}) HF::UngetHydroFile3Dinteger(&o, *view, &stat);
            }
        });
    });
    return 0;
}

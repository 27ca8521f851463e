// The MM5 atmospheric file (ConstructMM5 through ConstructFilesFormat): a
// surface started on the surface target's grid (4 x 5 cells of one layer,
// cell (2, 3) land) with air temperature and solar radiation, whose two
// properties are then set to come from the MM5 file "mm5.hdf" on the grid of
// "mm5grid.dat" (3 x 4 cells of 100 m by 200 m from (-50, -50), covering the
// model grid). The input's first byte chooses the point type (1 + byte mod
// 3, the last one unknown); the rest describes the MM5 file
// (FuzzHDF4Groups.h): groups and data sets of any names, number types, ranks
// and extents. The instants' dates are the data sets "Instante_<n>" of the
// group "Instant", the fields "<name>_<n>" of the group <name>. The kill must
// give every module back.
//
// No module writes MM5 files: the seed, written with TIDRA_FUZZ_SEEDS=<dir>
// in the environment, describes three hourly instants around the start with
// fields over the MM5 grid.
#include "FuzzGrid.h"
#include "FuzzHDF4Groups.h"

#include "foundation/Text.h"
#include "surface/SurfaceRecord.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tidra::fuzz;
namespace SU = ModuleSurface;

namespace {

std::string Depths() {
    std::vector<float> depths;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) depths.push_back(i == 2 && j == 3 ? -99.0f : 10.0f);
    return BathymetryText(4, 5, depths);
}

const std::string OneLayer =
    "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 20\nDOMAINDEPTH : -99\n<enddomain>\n";

const std::string MM5Grid =
    "MM5 grid\n\nILB_IUB    : 1 3\nJLB_JUB    : 1 4\nCOORD_TIP  : 5\nORIGIN     : 0 0\nGRID_ANGLE : 0\n"
    "LATITUDE   : 38.5\nLONGITUDE  : -9.25\n\n<BeginBathymetry>\n"
    "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n<EndBathymetry>\n<BeginXX>\n-50\n150\n350\n550\n750\n<EndXX>\n"
    "<BeginYY>\n-50\n50\n150\n250\n<EndYY>\n";

const std::string DataFile = "<beginproperty>\nNAME : air temperature\nUNITS : C\nDEFAULTVALUE : 20\n<endproperty>\n"
                             "<beginproperty>\nNAME : solar radiation\nUNITS : W\nDEFAULTVALUE : 300\n<endproperty>\n";

void Run(int pointType) {
    ModelGrid grid(Depths(), OneLayer, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 60.0f);
    ModuleMap::MapHandle map = grid.Map;
    WriteInput("surface.dat", DataFile);
    WriteInput("mm5grid.dat", MM5Grid);
    WriteInput("nomfich.dat", "SURF_DAT : surface.dat\nSURF_HDF : surface.hdf\n");
    SU::SurfaceHandle surface = nullptr;
    tidra::ScopeExit release([&] {
        if (!surface) return;
        CheckIdle(&surface->Header, "the surface instance");
        Release("killing the surface instance", [&] { SU::KillSurface(surface); });
        Check(surface == nullptr, "the surface outlived its last holder");
    });
    int stat = 0;
    SU::StartSurface(surface, surface, grid.Clock, map->ObjBathymetry, map->ObjHorizontalGrid, map->ObjHorizontalMap,
                     map, map->ObjGeometry, &stat);
    Check(stat == 0, "StartSurface returns 0");
    for (SU::SurfaceProperty* p = surface->FirstProperty.get(); p; p = p->Next.get()) {
        p->MainSource = SU::SourceFile;
        p->FileFormat = SU::FormatMM5;
        p->FileName = tidra::CutPad("mm5.hdf", SU::NameLength);
        p->GridFileName = tidra::CutPad("mm5grid.dat", SU::NameLength);
    }
    surface->MM5PointType = pointType;
    surface->CurrentTime = surface->BeginTime;  // as the start has it when it reads the files
    ShowStop([&] { SU::ConstructFilesFormat(*surface); });
    CheckIdle(&surface->Header, "the surface instance after the MM5 file");
    Check(surface->MM5Instant == surface->MM5PreviousInstant + 1, "the MM5 instants are not consecutive");
}

HDFDataSet Values(std::string name, std::vector<int32> dims, std::vector<float> values) {
    HDFDataSet set{.Name = std::move(name), .Type = DFNT_FLOAT32, .Dims = std::move(dims)};
    set.Values.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    return set;
}

void WriteSeeds(const char* dir) {
    HDFGroup instants{.Name = "Instant"};
    HDFGroup temperature{.Name = "GROUND T"};
    HDFGroup radiation{.Name = "SWFLUX"};
    const std::vector<float> dates[] = {{2003, 5, 31, 23, 0, 0}, {2003, 6, 1, 0, 30, 0}, {2003, 6, 1, 2, 0, 0}};
    for (int n = 1; n <= 3; ++n) {
        const std::string at = std::to_string(n);
        instants.Sets.push_back(Values("Instante_" + at, {6}, dates[n - 1]));
        std::vector<float> t, r;
        for (int c = 0; c < 12; ++c) {
            t.push_back(15.0f + static_cast<float>(c + n));
            r.push_back(200.0f + 10.0f * static_cast<float>(c + n));
        }
        temperature.Sets.push_back(Values("GROUND T_" + at, {4, 3}, t));
        radiation.Sets.push_back(Values("SWFLUX_" + at, {4, 3}, r));
    }
    std::string bytes(1, '\0');
    bytes += EncodeGroups({instants, temperature, radiation});
    std::ofstream(std::filesystem::path(dir) / "three-instants", std::ios::binary) << bytes;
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
    const int pointType = 1 + data[0] % 3;
    const std::vector<HDFGroup> groups = DecodeGroups(Bytes(data + 1, size - 1));
    RunInput([&] {
        if (!BuildGroups(ScratchDir() + "/mm5.hdf", groups)) return;
        Run(pointType);
    });
    return 0;
}

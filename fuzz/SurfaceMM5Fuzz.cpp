// The MM5 atmospheric file (ConstructMM5 through ConstructFilesFormat): a
// surface started on the surface target's grid (4 x 5 cells of one layer,
// cell (2, 3) land) with air temperature and solar radiation, whose two
// properties are then set to come from the MM5 file "mm5.hdf" on the grid of
// "mm5grid.dat" (3 rows of 100 m and 4 columns of 200 m from (-50, -50),
// covering the model grid). The input's first byte chooses the point type (1 + byte mod
// 3, the last one unknown); the rest describes the MM5 file
// (FuzzHDF4Groups.h): groups and data sets of any names, number types, ranks
// and extents. The instants' dates are the data sets "Instante_<n>" of the
// group "Instant", the fields "<name>_<n>" of the group <name>. The kill must
// give every module back.
//
// No module writes MM5 files: the seed, written with TIDRA_FUZZ_SEEDS=<dir>
// in the environment, describes three instants 90 minutes apart around the
// start with fields over the MM5 grid.
#include "FuzzHDF4Groups.h"
#include "FuzzSurface.h"

#include "foundation/Text.h"

using namespace tidra::fuzz;

namespace {

const std::string MM5Grid =
    "MM5 grid\n\nILB_IUB    : 1 3\nJLB_JUB    : 1 4\nCOORD_TIP  : 5\nORIGIN     : 0 0\nGRID_ANGLE : 0\n"
    "LATITUDE   : 38.5\nLONGITUDE  : -9.25\n\n<BeginBathymetry>\n"
    "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n<EndBathymetry>\n<BeginXX>\n-50\n150\n350\n550\n750\n<EndXX>\n"
    "<BeginYY>\n-50\n50\n150\n250\n<EndYY>\n";

const std::string DataFile = "<beginproperty>\nNAME : air temperature\nUNITS : C\nDEFAULTVALUE : 20\n<endproperty>\n"
                             "<beginproperty>\nNAME : solar radiation\nUNITS : W\nDEFAULTVALUE : 300\n<endproperty>\n";

void Run(int pointType) {
    SurfaceRun run;
    WriteInput("surface.dat", DataFile);
    WriteInput("mm5grid.dat", MM5Grid);
    run.Start();
    SU::SurfaceHandle surface = run.Surface;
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

std::vector<std::pair<std::string, std::string>> Seeds() {
    HDFGroup instants{.Name = "Instant"};
    HDFGroup temperature{.Name = "GROUND T"};
    HDFGroup radiation{.Name = "SWFLUX"};
    const std::vector<float> dates[] = {{2003, 5, 31, 23, 0, 0}, {2003, 6, 1, 0, 30, 0}, {2003, 6, 1, 2, 0, 0}};
    for (int n = 1; n <= 3; ++n) {
        const std::string at = std::to_string(n);
        instants.Sets.push_back(Reals("Instante_" + at, {6}, dates[n - 1]));
        std::vector<float> t, r;
        for (int c = 0; c < 12; ++c) {
            t.push_back(15.0f + static_cast<float>(c + n));
            r.push_back(200.0f + 10.0f * static_cast<float>(c + n));
        }
        temperature.Sets.push_back(Reals("GROUND T_" + at, {4, 3}, t));
        radiation.Sets.push_back(Reals("SWFLUX_" + at, {4, 3}, r));
    }
    return {{"three-instants", std::string(1, '\0') + EncodeGroups({instants, temperature, radiation})}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int pointType = 1 + data[0] % 3;
    RunInput([&] {
        if (BuildDescribed(Bytes(data + 1, size - 1), ScratchDir() + "/mm5.hdf")) Run(pointType);
    });
    return 0;
}

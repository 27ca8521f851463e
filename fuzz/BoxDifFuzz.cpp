// The box file in both layouts (polygon blocks and numbered "@" keywords)
// through StartBoxDif on an 8 x 8 grid of five layers: the counts, the two box
// maps (every cell outside the boxes, in a counted box or, with the
// environment box, in box 0), the sums over them and the kill.
#include "FuzzGrid.h"

#include "transport/BoxDifRecord.h"

using namespace tidra::fuzz;
namespace BD = ModuleBoxDif;

namespace {

std::string Depths() {
    std::vector<float> depths;
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j) depths.push_back(i == 4 && j == 4 ? -99.0f : (j <= 2 ? 5.0f : j <= 4 ? 10.0f : j <= 6 ? 50.0f : 60.0f));
    return BathymetryText(8, 8, depths);
}

const std::string FiveLayers =
    "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 5\nLAYERTHICKNESS : 12 12 12 12 12\nDOMAINDEPTH : -99\n"
    "<enddomain>\n";

bool InBoxes(int value, int first, int count) { return value == tidra::NullInt || (value >= first && value <= count); }

void Run(const std::string& path) {
    ModelGrid grid(Depths(), FiveLayers, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 60.0f);
    ModuleMap::MapHandle map = grid.Map;
    BD::BoxDifHandle box = nullptr;
    tidra::ScopeExit release([&] {
        if (!box) return;
        CheckIdle(&box->Header, "the box instance");
        Release("killing the box instance", [&] { BD::KillBoxDif(box); });
    });
    int stat = 0;
    ShowStop([&] {
        BD::StartBoxDif(box, box, map->ObjBathymetry, map->ObjGeometry, grid.Clock, map, map->ObjHorizontalMap,
                        map->ObjHorizontalGrid, 1.0f, path, std::nullopt, nullptr, nullptr, std::nullopt, &stat);
    });
    Check(stat == 0, "StartBoxDif returns 0");
    int n2 = 0, n3 = 0;
    BD::GetNumberOfBoxes(box, &n2, &n3, &stat);
    Check(stat == 0 && n2 >= 1 && n3 >= 1, "a box file holds boxes");

    BD::Boxes2DView boxes2D;
    BD::Boxes3DView boxes3D;
    BD::GetBoxes2D(box, boxes2D, &stat);
    BD::GetBoxes3D(box, boxes3D, &stat);
    const int first = box->ExternalFluxes ? 0 : 1;
    for (int v : boxes2D) Check(InBoxes(v, first, n2), "a 2-D box number in range");
    for (int v : boxes3D) Check(InBoxes(v, first, n3), "a 3-D box number in range");
    BD::UngetBoxDif3D(box, boxes3D, &stat);
    BD::UngetBoxDif2D(box, boxes2D, &stat);

    // The sums over the maps read.
    const tidra::Array3D<double> ones(box->Boxes3D.GetBounds(), 1.0);
    BD::BoxDif3D(box, ones, ones, ones, "water", ones, &stat);
    Check(stat == 0, "BoxDif3D returns 0");
    const tidra::Array3D<float> rate(box->Boxes3D.GetBounds(), 1.0f);
    BD::BoxDifWqRate3D(box, "rate", rate, &stat);
    Check(stat == 0, "BoxDifWqRate3D returns 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("boxes.dat", data, size);
    RunInput([&] { Run(path); });
    return 0;
}

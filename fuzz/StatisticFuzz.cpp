// The statistics data file (ReadDataFile: the method, the kinds, the class
// blocks with the percentile and the layer blocks) through ConstructStatistic
// on a 2 x 2 grid of three 1 m layers, then the updates of a run that crosses
// a day and a month (every layer definition of method 2 with and without its
// limit maps) and the kill, which writes the statistics to the HDF4 file.
#include "FuzzGrid.h"

#include "hdf/Statistic.h"

using namespace tidra::fuzz;
namespace MS = ModuleStatistic;

namespace {

void Run(const std::string& path) {
    // (1,1) deep, (1,2) two layers, (2,1) the surface layer only, (2,2) land.
    ModelGrid grid(BathymetryText(2, 2, {2.5f, 1.5f, 0.5f, -99.0f}), ThreeLayers(), FuzzDate(2003, 5, 31, 18),
                   FuzzDate(2003, 6, 1, 12), 21600.0f, true);
    ModuleMap::MapHandle map = grid.Map;
    ModuleHDFOutput::HDFOutputHandle output = nullptr;
    int id = 0;
    tidra::ScopeExit release([&] {
        if (id > 0) {
            CheckIdle(&MS::LocateObjStatistic(id).Header, "the statistic");
            Release("killing the statistic", [&] { MS::KillStatistic(id); });
        }
    });
    int stat = 0;
    ShowStop([&] {
        MS::ConstructStatistic(id, map, map->ObjGeometry, map->ObjHorizontalMap, map->ObjHorizontalGrid,
                               map->ObjBathymetry, grid.Clock, output, path, ScratchDir() + "/statistic.hdf",
                               "temperature", &stat);
    });
    int method = 0, layers = 0, definition = 0;
    MS::GetStatisticMethod(id, method, &stat);
    MS::GetStatisticLayersNumber(id, layers, &stat);
    for (int n = 0; n <= layers + 1 && n <= 9; ++n) MS::GetStatisticLayerDef(id, n, definition, &stat);

    const tidra::Size3D size = map->ObjGeometry->Size;
    const tidra::Size2D size2D = grid.Size2D();
    tidra::Array3D<float> field(tidra::BoundsOf(size), 0.0f);
    tidra::Array2D<float> field2D(tidra::BoundsOf(size2D), 0.0f);
    tidra::Array2D<float> top(tidra::BoundsOf(size2D), 0.2f), bottom(tidra::BoundsOf(size2D), 2.0f);
    tidra::Array2D<int> upper(tidra::BoundsOf(size2D), 3), lower(tidra::BoundsOf(size2D), 1);
    for (int step = 0; step < 4; ++step) {
        if (step > 0) ModuleTime::ActualizeCurrentTime(grid.Clock, 21600.0f, &stat);
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) field(i, j, k) = static_cast<float>(step * 7 + i - j + k);
        for (int j = size.JLB; j <= size.JUB; ++j)
            for (int i = size.ILB; i <= size.IUB; ++i) field2D(i, j) = static_cast<float>(step * 3 + i * j);
        MS::ModifyStatistic(id, field2D, field, &stat);
        if (method != MS::Value3DStatLayers) continue;
        for (int n = 1; n <= layers && n <= 8; ++n) {
            if (step % 2 == 0)
                MS::ModifyStatisticLayer(id, field, n, {}, {}, {}, {}, &stat);
            else
                MS::ModifyStatisticLayer(id, field, n, top, bottom, upper, lower, &stat);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("statistic.dat", data, size);
    RunInput([&] { Run(path); });
    return 0;
}

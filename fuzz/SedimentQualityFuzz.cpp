// The sediment-quality data file ("SQ_DATA" of the file-name list) through
// StartSedimentQuality, as the sinks-and-sources interface reads it. A model
// that builds takes its rate-flux store over three cells, is asked for its
// size, switches, indices and time step, is stepped once over the cells and
// lends a rate.
#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "foundation/Arrays.h"
#include "foundation/EnterDataReader.h"
#include "surface/SedimentQuality.h"

#include <cmath>

using namespace ModuleSedimentQuality;
using namespace tidra::fuzz;
namespace ED = ModuleEnterData;

namespace {

// Expects a file held by the caller alone. The model made here must be gone by the time this
// returns, since the caller closes the file next.
void Model(ED::EnterDataHandle file) {
    SedimentQualityHandle sq = nullptr;
    // Registered before the start, so it also covers a start that fails. The file is checked ahead
    // of the null test because a model that was never built must have let go of it too; one user
    // left is the caller's own hold.
    tidra::ScopeExit release([&] {
        Check(file->Header.Users == 1, "the sediment-quality model kept a hold on its file");
        Check(!file->BlockLock, "the sediment-quality model kept the block lock of its file");
        if (!sq) return;
        CheckIdle(&sq->Header, "the sediment-quality model");
        Release("killing the sediment-quality model", [&] { Kill_SedimentQuality(sq); });
        Check(sq == nullptr, "the sediment-quality model outlived its last holder");
    });
    int stat = 0;
    StartSedimentQuality(sq, sq, file, &stat);
    // Cells 1 to 3 here must match the bounds of the arrays below and of the rate lent at the end.
    Construct_SQRateFlux(sq, 1, 3, stat);
    int lb = 0, ub = 0;
    GetSedimentQualitySize(sq, &lb, &ub, &stat);
    Check(lb == 1 && ub == 14, "the model's size is not that of both groups");
    bool carbon = false, nitrogen = false;
    GetSedimentQualityOptions(sq, &nitrogen, nullptr, &carbon, nullptr, nullptr, nullptr, &stat);
    Check(carbon && nitrogen, "a model without both groups was built");
    int oxygen = 0;
    GetSedimentQualityPropIndex(sq, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, &oxygen, &stat);
    Check(oxygen == ub, "oxygen is not numbered last");
    float seconds = 0;
    GetDTSedimentQuality(sq, nullptr, &seconds, &stat);

    tidra::Array1D<float> temperature(1, 3), water(1, 3);
    temperature(1) = 12.0f;
    temperature(2) = 25.0f;
    temperature(3) = 31.0f;
    water(1) = 0.5f;
    water(2) = 0.72f;
    water(3) = 0.95f;
    tidra::Array2D<float> mass(1, ub, 1, 3);
    // Values grow with property and cell, from 0.05 at (1, 1) to 0.05 * 14 * 3 = 2.1 at (14, 3),
    // so the three cells start from different masses.
    for (int cell = 1; cell <= 3; ++cell)
        for (int i = 1; i <= ub; ++i) mass(i, cell) = 0.05f * static_cast<float>(i * cell);
    SedimentQuality(sq, temperature, mass, water, 1, 3, nullptr, &stat);
    Check(stat == tidra::SUCCESS_, "an idle model did not step");
    tidra::Array1DView<const float> rate;
    // With oxygen and ub both 14, the pairs are (1, 1), (14, 14) and (15, 0), the last outside the
    // model's 1 to 14.
    for (const auto& [first, second] : {std::pair{1, 1}, std::pair{oxygen, ub}, std::pair{15, 0}}) {
        GetSedimentQualityRateFlux(sq, first, second, rate, &stat);
        // Only a granted request is given back. The view must end null either way, as the next
        // pair reuses it.
        if (stat == tidra::SUCCESS_) {
            Check(rate.LBound() == 1 && rate.UBound() == 3, "a rate does not cover the cells");
            UngetSedimentQualityRateFlux(sq, rate, &stat);
        }
        Check(rate.IsNull(), "a rate stayed lent");
    }
}

void Read(const std::string& path) {
    ED::EnterDataHandle file = nullptr;
    // The handle is captured by reference, so this sees what the construction sets later. It runs
    // after the model's own release, which still reads the file's header.
    tidra::ScopeExit close([&] {
        if (file) Release("closing the data file", [&] { ED::KillEnterData(file); });
    });
    ED::ConstructEnterData(path, file);
    if (!file) return;
    Model(file);
}

}  // namespace

// An empty input is not turned away: it takes the same path as any other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("sq.dat", Bytes(data, size));
    RunInput([&] { ShowStop([&] { Read(path); }); });
    return 0;
}

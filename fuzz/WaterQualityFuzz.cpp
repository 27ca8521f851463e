// The water-quality data file ("WQDATA" of the file-name list) through
// StartWaterQuality, searched whole as the sinks-and-sources interface does;
// when it holds a "<BeginOrigin>" block with a "<<BeginWaterQuality>>" block
// inside, that block is read first as a particle origin hands it over. A
// model that builds takes its rate-flux store over three cells, is asked for
// its size, switches, indices and time step, is stepped once over the cells
// and lends a rate and a diagnostic.
#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "foundation/Arrays.h"
#include "foundation/EnterDataReader.h"
#include "surface/WaterQuality.h"

#include <optional>

using namespace ModuleWaterQuality;
using namespace tidra::fuzz;
namespace ED = ModuleEnterData;

namespace {

// Builds the model from file (a block search when block), steps it when
// step, and kills it.
void Model(ED::EnterDataHandle file, std::optional<int> block, bool step) {
    WaterQualityHandle wq = nullptr;
    tidra::ScopeExit release([&] {
        Check(file->Header.Users == 1, "the water-quality model kept a hold on its file");
        if (!wq) return;
        CheckIdle(&wq->Header, "the water-quality model");
        Release("killing the water-quality model", [&] { Kill_WaterQuality(wq); });
        Check(wq == nullptr, "the water-quality model outlived its last holder");
    });
    int stat = 0;
    StartWaterQuality(wq, wq, file, block, &stat);
    float seconds = 0;
    GetWQTimeStep(wq, nullptr, &seconds, &stat);
    if (!step) return;
    Construct_WQRateFlux(wq, 1, 3, stat);
    int lb = 0, ub = 0;
    GetWQSize(wq, &lb, &ub, &stat);
    Check(lb == 1 && ub >= 1 && ub <= 18, "the model's size is out of range");
    bool phyto = false;
    GetWQOptions(wq, nullptr, nullptr, nullptr, &phyto, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, &stat);
    int oxygen = 0;
    GetWQPropIndex(wq, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &oxygen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    Check(oxygen >= 1 && oxygen <= ub, "oxygen is not numbered");

    tidra::Array1D<float> salinity(1, 3), temperature(1, 3), light(1, 3), extinction(1, 3), thickness(1, 3);
    salinity.Fill(35.0f);
    temperature.Fill(18.0f);
    light.Fill(120.0f);
    extinction.Fill(0.3f);
    thickness.Fill(1.5f);
    light(3) = 0.0f;
    tidra::Array2D<float> mass(1, ub, 1, 3);
    for (int cell = 1; cell <= 3; ++cell)
        for (int i = 1; i <= ub; ++i) mass(i, cell) = 0.1f * static_cast<float>(i + cell);
    WaterQuality(wq, salinity, temperature, light, extinction, thickness, mass, 1, 3, nullptr, nullptr, &stat);
    Check(stat == tidra::SUCCESS_, "an idle model did not step");
    tidra::Array1DView<const float> rate;
    for (const auto& [first, second] : {std::pair{1, 1}, std::pair{oxygen, ub}, std::pair{53, 0}}) {
        GetWQRateFlux(wq, first, second, rate, &stat);
        if (stat == tidra::SUCCESS_) {
            Check(rate.LBound() == 1 && rate.UBound() == 3, "a rate does not cover the cells");
            UngetWQRateFlux(wq, rate, &stat);
        }
        Check(rate.IsNull(), "a rate stayed lent");
    }
}

void Read(const std::string& path, bool origin) {
    ED::EnterDataHandle file = nullptr;
    tidra::ScopeExit close([&] {
        if (file) Release("closing the data file", [&] { ED::KillEnterData(file); });
    });
    ED::ConstructEnterData(path, file);
    if (!file) return;
    if (origin) {
        int client = 0, stat = 0;
        bool found = false;
        ED::ExtractBlockFromBuffer(file, client, "<BeginOrigin>", "<EndOrigin>", found, nullptr, nullptr, &stat);
        if (found) ED::ExtractBlockFromBlock(file, client, "<<BeginWaterQuality>>", "<<EndWaterQuality>>", found,
                                             nullptr, nullptr, &stat);
        if (found) {
            try {
                Model(file, ED::FromBlockInBlock, false);
            } catch (const tidra::StopError&) {
            }
        }
        ED::Block_Unlock(file, client, &stat);
    }
    Model(file, std::nullopt, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = Bytes(data, size);
    const bool origin = bytes.find("<<BeginWaterQuality>>") != std::string_view::npos;
    const std::string path = WriteInput("wq.dat", bytes);
    RunInput([&] { ShowStop([&] { Read(path, origin); }); });
    return 0;
}

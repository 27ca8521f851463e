// The water-properties data file ("DISPQUAL" of the file-name list): its
// water-quality rate blocks, read into the rate list of an instance over a
// small grid. A read that ends without a stop leaves a list numbered 1, 2, ...
// in both directions, fields of NullReal over the instance's bounds, and the
// file's block lock given back.
#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "waterproperties/WaterPropertiesRecords.h"

#include <bit>
#include <cstdint>
#include <memory>

using namespace ModuleWaterProperties;
using namespace tidra::fuzz;
namespace ED = ModuleEnterData;

namespace {

void Read(const std::string& path) {
    auto instance = std::make_unique<WaterPropertiesInstance>();
    WaterPropertiesHandle w = instance.get();
    w->Header.Users = 1;
    w->Size = {0, 4, 0, 5, 0, 4};
    w->WorkSize = {1, 3, 1, 4, 1, 3};
    tidra::ScopeExit release([&] {
        if (w->ObjEnterData) {
            Check(!w->ObjEnterData->BlockLock, "the rate blocks kept the block lock");
            Release("closing the data file", [&] { ED::KillEnterData(w->ObjEnterData); });
        }
    });
    int stat = 0;
    ED::ConstructEnterData(path, w->ObjEnterData, nullptr, 1, &stat);
    if (stat != tidra::SUCCESS_) return;
    Construct_WqRatesList(w, tidra::CutPad("<beginwqrate>", TextWidth), tidra::CutPad("<endwqrate>", TextWidth));

    int count = 0;
    const WqRate* previous = nullptr;
    for (const WqRate* r = w->FirstWqRate; r; previous = r, r = r->Next) {
        ++count;
        Check(r->ID.IDNumber == count && r->Prev == previous, "the rate list is not numbered in order");
        Check(r->Field.GetBounds() == tidra::BoundsOf(w->Size), "a rate field misses the instance's bounds");
        for (float v : r->Field) Check(std::bit_cast<std::uint32_t>(v) == 0xDA0CAFFDu, "a rate field is not NullReal");
    }
    Check(w->LastWqRate == previous, "the tail of the rate list is not its last rate");
    Check(w->WqRatesNumber == (count == 0 ? NullInteger : count), "the rate count and the list disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("WaterProperties.dat", data, size);
    RunInput([&] { ShowStop([&] { Read(path); }); });
    return 0;
}

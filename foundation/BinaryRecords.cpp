#include "foundation/BinaryRecords.h"

#include "platform/FileUnits.h"

#include <limits>

namespace tidra {

bool WriteRecord(int unit, const void* data, std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    const std::int32_t length = static_cast<std::int32_t>(count);
    return platform::WriteUnitBytes(unit, &length, sizeof length) && platform::WriteUnitBytes(unit, data, count) &&
           platform::WriteUnitBytes(unit, &length, sizeof length);
}

RecordRead ReadRecord(int unit, void* data, std::size_t count) {
    std::int32_t lead = 0;
    std::size_t got = 0;
    if (!platform::ReadUnitBytes(unit, &lead, sizeof lead, &got)) return got == 0 ? RecordRead::End : RecordRead::Broken;
    if (lead < 0) return RecordRead::Broken;
    if (static_cast<std::size_t>(lead) != count) return RecordRead::LengthMismatch;
    if (!platform::ReadUnitBytes(unit, data, count)) return RecordRead::Broken;
    std::int32_t trail = 0;
    if (!platform::ReadUnitBytes(unit, &trail, sizeof trail) || trail != lead) return RecordRead::Broken;
    return RecordRead::Ok;
}

}  // namespace tidra

/*
 * Writes and reads byte records framed by their length before and after the data, checking on the
 * way in that both lengths agree with each other and with the count asked for. RecordWriter::Flush
 * sends frames already built in its buffer to the same kind of unit.
 */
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

bool RecordWriter::Flush() {
    // After one refused write ok_ stays false, so later calls write nothing; the buffer is emptied
    // either way, which leaves Add its room.
    if (ok_ && used_ > 0) ok_ = platform::WriteUnitBytes(unit_, buffer_, used_);
    used_ = 0;
    return ok_;
}

RecordRead ReadRecord(int unit, void* data, std::size_t count, long long* Found) {
    auto found = [&](long long bytes, RecordRead result) {
        if (Found) *Found = bytes;
        return result;
    };
    std::int32_t lead = 0;
    std::size_t got = 0;
    // No byte at all is a normal end; one to three bytes are a cut record.
    if (!platform::ReadUnitBytes(unit, &lead, sizeof lead, &got))
        return got == 0 ? found(0, RecordRead::End) : found(0, RecordRead::Broken);
    if (lead < 0) return found(lead, RecordRead::Broken);
    if (static_cast<std::size_t>(lead) != count) return found(lead, RecordRead::LengthMismatch);
    if (!platform::ReadUnitBytes(unit, data, count, &got)) return found(static_cast<long long>(got), RecordRead::Broken);
    std::int32_t trail = 0;
    if (!platform::ReadUnitBytes(unit, &trail, sizeof trail, &got) || trail != lead)
        return found(got == sizeof trail ? trail : 0, RecordRead::Broken);
    return found(lead, RecordRead::Ok);
}

}  // namespace tidra

// Framed binary records on an unformatted file unit: each record is its
// length in bytes as a 4-byte integer, the bytes, and the length again.
// Sequential unformatted files of the model (restart files) are written and
// read one record at a time through here.
#pragma once

#include "platform/FileUnits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tidra {

// Outcome of reading one record.
enum class RecordRead {
    Ok,              // the record was read whole
    End,             // no record left on the unit
    LengthMismatch,  // the record holds another number of bytes than asked for
    Broken,          // the record ends early or its two lengths disagree
};

// Writes one record of count bytes; false when the unit refuses a write or
// the record is too long for its 4-byte length.
bool WriteRecord(int unit, const void* data, std::size_t count);

// Reads the next record into data, which must hold exactly count bytes. On
// anything but Ok, data may be partly written; after a length mismatch the
// unit is left behind the record's leading length. Found, when given,
// receives the number of bytes the record was seen to hold: its leading
// length when that is wrong, what was there of a record that ends early, the
// trailing length when the two disagree (0 when that is missing too), and 0
// at the end of the unit.
RecordRead ReadRecord(int unit, void* data, std::size_t count, long long* Found = nullptr);

// One value of a trivially copyable type as one record.
template <class T>
bool WriteValueRecord(int unit, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return WriteRecord(unit, &value, sizeof(T));
}
template <class T>
RecordRead ReadValueRecord(int unit, T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return ReadRecord(unit, &value, sizeof(T));
}

// The buffer of RecordWriter and ValueRecordReader.
constexpr std::size_t RecordBufferBytes = 16384;

// One-value records gathered and written a buffer at a time: the same bytes
// as WriteValueRecord for each value, in a few large writes (a restart file
// holds hundreds of thousands of them). Flush writes what is gathered; Add
// and Flush are false once a write was refused.
class RecordWriter {
public:
    explicit RecordWriter(int unit) : unit_(unit) {}
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    template <class T>
    bool Add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) + 2 * sizeof(std::int32_t) <= Capacity);
        constexpr std::int32_t length = sizeof(T);
        if (used_ + sizeof(T) + 2 * sizeof length > Capacity && !Flush()) return false;
        std::memcpy(buffer_ + used_, &length, sizeof length);
        std::memcpy(buffer_ + used_ + sizeof length, &value, sizeof(T));
        std::memcpy(buffer_ + used_ + sizeof length + sizeof(T), &length, sizeof length);
        used_ += sizeof(T) + 2 * sizeof length;
        return ok_;
    }
    bool Flush();

private:
    static constexpr std::size_t Capacity = RecordBufferBytes;
    int unit_;
    bool ok_ = true;
    std::size_t used_ = 0;
    unsigned char buffer_[Capacity];
};

// Reads Total one-value records of T, a buffer of them at a time and never
// beyond the last: what ReadValueRecord gives for each, one by one. Next is
// Ok for each whole record; End where the unit (or Total) ends before one;
// LengthMismatch for a record of another length, Broken for one cut short
// or whose lengths disagree, and the same for every call after those.
template <class T>
class ValueRecordReader {
public:
    ValueRecordReader(int unit, std::size_t total) : unit_(unit), left_(total) {
        static_assert(std::is_trivially_copyable_v<T>);
    }
    ValueRecordReader(const ValueRecordReader&) = delete;
    ValueRecordReader& operator=(const ValueRecordReader&) = delete;

    RecordRead Next(T& value) {
        if (next_ == held_) Fill();
        if (next_ == held_) return tail_;
        const unsigned char* frame = buffer_ + next_ * Frame;
        if (const RecordRead judged = Judge(frame, Frame); judged != RecordRead::Ok) {
            held_ = next_;
            left_ = 0;
            return tail_ = judged;
        }
        std::memcpy(&value, frame + sizeof(std::int32_t), sizeof(T));
        ++next_;
        return RecordRead::Ok;
    }

private:
    static constexpr std::size_t Frame = sizeof(T) + 2 * sizeof(std::int32_t);
    static constexpr std::size_t Frames = RecordBufferBytes / Frame > 0 ? RecordBufferBytes / Frame : 1;

    // What ReadRecord makes of a frame of which Bytes are there.
    static RecordRead Judge(const unsigned char* frame, std::size_t bytes) {
        std::int32_t lead = 0, trail = 0;
        if (bytes < sizeof lead) return bytes == 0 ? RecordRead::End : RecordRead::Broken;
        std::memcpy(&lead, frame, sizeof lead);
        if (lead < 0) return RecordRead::Broken;
        if (lead != static_cast<std::int32_t>(sizeof(T))) return RecordRead::LengthMismatch;
        if (bytes < Frame) return RecordRead::Broken;
        std::memcpy(&trail, frame + sizeof lead + sizeof(T), sizeof trail);
        return trail == lead ? RecordRead::Ok : RecordRead::Broken;
    }

    // The next records, as many as the unit holds up to a buffer; after a
    // short read, the tail is what ReadRecord makes of the rest.
    void Fill() {
        const std::size_t frames = left_ < Frames ? left_ : Frames;
        next_ = held_ = 0;
        if (frames == 0) return;
        std::size_t got = 0;
        const bool whole = platform::ReadUnitBytes(unit_, buffer_, frames * Frame, &got);
        held_ = got / Frame;
        left_ = whole ? left_ - frames : 0;
        if (!whole) tail_ = Judge(buffer_ + held_ * Frame, got % Frame);
    }

    int unit_;
    std::size_t left_, held_ = 0, next_ = 0;
    RecordRead tail_ = RecordRead::End;
    unsigned char buffer_[Frames * Frame];
};

}  // namespace tidra

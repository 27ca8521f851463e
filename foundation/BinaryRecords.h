// Framed binary records on an unformatted file unit: each record is its
// length in bytes as a 4-byte integer, the bytes, and the length again.
// Sequential unformatted files of the model (restart files) are written and
// read one record at a time through here.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace tidra

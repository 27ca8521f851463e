// Helpers shared by the HDF5 result-file sources: identifier owners, the
// header of an identifier, stop texts and library names.
#pragma once

#include "hdf/HDF5.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ModuleHDF5::detail {

// Stops with "<routine> - ModuleHDF5 - <code>"; when the library's call failed
// because the system refused a write of the instance's file (the library's
// error stack holds the system's error number), stops as a failed write of
// that file instead (Action: "write", "create", "open" or "close"; Output:
// the output number of the data set being written, 0 for none).
[[noreturn]] void Fail(std::string_view Routine, std::string_view Code);
// The system's error number the library's last failure gave (0: none), taken
// back: the next failure starts anew.
int TakeSystemError() noexcept;
// The instance whose file the routines work on now, for Fail; null for none.
void SetWorking(HDF5Object* Obj, std::string_view Action = "write", int Output = 0) noexcept;
// Keeps the room the file needs to be closed (hdf/CloseRoom.h), the disk
// asked first for the bytes of the write to come as well; a disk that cannot
// give them stops as a failed write of the file.
void KeepRoom(HDF5Object& Obj, std::uint64_t Upcoming = 0);

// A text as handed to the library: without trailing blanks and other trailing
// non-printing characters.
std::string LibraryName(std::string_view Text);

// Owns one HDF5 identifier and closes it when the owner ends (also while a
// stop unwinds). Close() closes it now and hands back the library's result.
class Hid {
public:
    using Closer = herr_t (*)(hid_t);
    Hid() = default;
    Hid(hid_t id, Closer closer) : id_(id), closer_(closer) {}
    Hid(const Hid&) = delete;
    Hid& operator=(const Hid&) = delete;
    Hid(Hid&& o) noexcept : id_(o.id_), closer_(o.closer_) { o.id_ = -1; }
    Hid& operator=(Hid&& o) noexcept {
        if (this != &o) {
            Reset();
            id_ = o.id_;
            closer_ = o.closer_;
            o.id_ = -1;
        }
        return *this;
    }
    ~Hid() { Reset(); }

    hid_t Get() const { return id_; }
    bool Valid() const { return id_ >= 0; }
    herr_t Close() {
        const herr_t result = Valid() ? closer_(id_) : -1;
        id_ = -1;
        return result;
    }

private:
    void Reset() {
        if (Valid() && closer_) closer_(id_);
        id_ = -1;
    }
    hid_t id_ = -1;
    Closer closer_ = nullptr;
};

// The library's memory type of a value type.
template <class T>
hid_t NativeType();
template <>
inline hid_t NativeType<float>() { return H5T_NATIVE_FLOAT; }
template <>
inline hid_t NativeType<double>() { return H5T_NATIVE_DOUBLE; }
template <>
inline hid_t NativeType<int>() { return H5T_NATIVE_INT; }

// The header of the instance an identifier names, found through LocateObjHDF5
// (a positive identifier that names nothing stops there); null for 0 or below.
inline tidra::InstanceHeader* HeaderOf(int HDF5ID) { return HDF5ID > 0 ? &LocateObjHDF5(HDF5ID).Header : nullptr; }

}  // namespace ModuleHDF5::detail

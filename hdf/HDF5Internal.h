// Helpers shared by the HDF5 result-file sources: identifier owners, the
// scoped write lock of an operation, stop texts and library names.
#pragma once

#include "hdf/HDF5.h"

#include <string>
#include <string_view>

namespace ModuleHDF5::detail {

// Stops with "<routine> - ModuleHDF5 - <code>".
[[noreturn]] void Fail(std::string_view Routine, std::string_view Code);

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

// Holds the instance's write lock for one operation. Unlock() gives it back
// with the lock checks; a stop that unwinds first just clears the flag.
class WriteLockScope {
public:
    explicit WriteLockScope(HDF5Object& obj) : obj_(obj) {
        Write_Lock(obj_);
        held_ = true;
    }
    WriteLockScope(const WriteLockScope&) = delete;
    WriteLockScope& operator=(const WriteLockScope&) = delete;
    ~WriteLockScope() {
        if (held_) obj_.Header.WriteLock = false;
    }
    void Unlock() {
        held_ = false;
        Write_UnLock(obj_);
    }

private:
    HDF5Object& obj_;
    bool held_ = false;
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

// True when the instance is idle; otherwise STAT gets its state.
inline bool RequireIdle(int HDF5ID, int* STAT) {
    const int ready = Ready(HDF5ID);
    if (ready == tidra::IDLE_) return true;
    tidra::SetStat(STAT, ready);
    return false;
}

}  // namespace ModuleHDF5::detail

// What a construction that may stop uses: the frame of a new instance, the
// holder's neighbour handles built on the way, and the quiet release of the
// keyword reader it held.
#pragma once

#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

namespace ModuleEnterData {

// Ends a reader while a stop unwinds a construction: its block lock is given
// back and its hold killed, and an instance the kill refuses is freed all the
// same. Never stops; the handle is cleared.
void DropReaderQuietly(EnterDataHandle& EnterDataID) noexcept;

}  // namespace ModuleEnterData

namespace tidra {

// The holder's handles of neighbour objects that a construction may build and
// hand back (null at the start): Clear nulls those again when the
// construction stops, as the objects went with the discarded instance.
template <class... T>
class MadeHere {
public:
    explicit MadeHere(T*&... handles) : handles_(handles...), made_{(handles == nullptr)...} {}
    void Clear() const noexcept {
        std::size_t n = 0;
        std::apply([&](auto&... handle) { ((made_[n++] ? void(handle = nullptr) : void()), ...); }, handles_);
    }

private:
    std::tuple<T*&...> handles_;
    std::array<bool, sizeof...(T)> made_;
};

// The frame of a construction that starts a new instance for its holder, on
// a record just allocated. HandOut takes the record's write lock while it has
// no user, hands it out in both of the holder's handles and gives it its
// first user; Finish gives the write lock back once the construction is
// complete. A stop before Finish gives the record to discard (which frees it
// and may clear it) and clears both handles.
template <class T, class Discard>
class InstanceStart {
public:
    InstanceStart(T*& record, T*& handle, T*& newHandle, Discard discard)
        : record_(record), handle_(handle), newHandle_(newHandle), discard_(std::move(discard)) {}
    InstanceStart(const InstanceStart&) = delete;
    InstanceStart& operator=(const InstanceStart&) = delete;
    ~InstanceStart() {
        if (finished_) return;
        discard_(record_);
        handle_ = nullptr;
        newHandle_ = nullptr;
    }

    template <class Lock>
    T& HandOut(Lock&& writeLock) {
        record_->Header.Users = 0;
        std::forward<Lock>(writeLock)(record_);
        handle_ = record_;
        newHandle_ = record_;
        record_->Header.Users = 1;
        return *record_;
    }
    template <class Unlock>
    void Finish(Unlock&& writeUnlock) {
        std::forward<Unlock>(writeUnlock)(record_);
        finished_ = true;
    }

private:
    T*& record_;
    T*& handle_;
    T*& newHandle_;
    Discard discard_;
    bool finished_ = false;
};

}  // namespace tidra

// The HDF5 result-file instance: instance list, construction, limits, flushing,
// destruction and the lock family.
#include "hdf/HDF5.h"

#include "hdf/HDF5Internal.h"

#include "foundation/ResultPath.h"
#include "foundation/Runtime.h"
#include "foundation/WriteFailure.h"
#include "hdf/CloseRoom.h"
#include "platform/FileUnits.h"
#include "platform/HeldFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ModuleHDF5 {

namespace {

// The instance list, in order of construction.
std::list<HDF5Object>& Instances() {
    static std::list<HDF5Object> instances;
    return instances;
}

HDF5Object* FindInstance(int HDF5ID) {
    for (HDF5Object& obj : Instances())
        if (obj.InstanceID == HDF5ID) return &obj;
    return nullptr;
}

// What the routines work on now, and the system's error number of the
// library's last failure.
struct Working {
    int InstanceID = 0;
    std::string Action = "write";
    int Output = 0;
};
Working g_working;
int g_systemError = 0;

// A file left open because closing it on a full disk would crash the library.
bool g_leftOpen = false;

herr_t FindSystemError(unsigned, const H5E_error2_t* entry, void* found) {
    int& error = *static_cast<int*>(found);
    if (error == 0 && entry && entry->desc)
        if (const char* at = std::strstr(entry->desc, "errno = ")) error = std::atoi(at + 8);
    return 0;
}

// The library's report of a failure: one that the system caused is kept for
// Fail, which names it with the file; any other is printed as the library
// prints it.
herr_t WatchFailure(hid_t stack, void*) {
    int error = 0;
    H5Ewalk2(stack, H5E_WALK_DOWNWARD, FindSystemError, &error);
    if (error > 0) {
        g_systemError = error;
        return 0;
    }
    return H5Eprint2(stack, stderr);
}

// What the library's metadata cache of the file holds now (0 when unknown).
std::size_t CacheSize(hid_t file) {
    std::size_t maxSize = 0, minClean = 0, current = 0;
    int entries = 0;
    if (file <= 0 || H5Fget_mdc_size(file, &maxSize, &minClean, &current, &entries) < 0) return 0;
    return current;
}

// The room a close may write: the metadata that came since the last flush
// (twice what the cache grew by, for the entries it changed) and the file's
// own records. Measured: a flush after an output instant writes 3 to 25 KiB.
std::uint64_t CloseRoomOf(const HDF5Object& obj) {
    const std::size_t now = CacheSize(obj.FileID);
    const std::size_t grown = now > obj.CacheAtFlush ? now - obj.CacheAtFlush : 0;
    return 32 * 1024 + 2 * static_cast<std::uint64_t>(grown);
}

// Whether the file can be closed: after a failed write, only when its file
// system has the room the close may write.
bool SafeToClose(const HDF5Object& obj) {
    if (!tidra::CloseRoomGiven()) return true;
    const std::filesystem::path folder = std::filesystem::path(platform::NativePath(obj.FileName)).parent_path();
    struct statvfs info {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return true;
    const std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return free >= CloseRoomOf(obj);
}

// A descriptor of the file the library writes (its own stays the library's);
// -1 when the library gives none.
int DuplicateDescriptor(hid_t file) {
    void* handle = nullptr;
    if (H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) < 0 || handle == nullptr) return -1;
    return ::fcntl(*static_cast<int*>(handle), F_DUPFD_CLOEXEC, 0);
}

// Puts the file's data on the disk and closes the descriptor; false (errno
// set) when the system refused it.
bool SyncDescriptor(int descriptor) {
    const bool synced = platform::SyncFileData(descriptor);
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return synced;
}

// Once, before the library starts: the library is ended by CloseHDF5Library
// (at the latest at exit), not by its own clean-up, which would crash on a
// file left open on a full disk.
void StartLibrary() {
    static const bool started = [] {
        H5dont_atexit();
        Instances();
        std::atexit(CloseHDF5Library);
        return true;
    }();
    (void)started;
}

}  // namespace

namespace detail {

int TakeSystemError() noexcept {
    const int error = g_systemError;
    g_systemError = 0;
    return error;
}

void SetWorking(HDF5Object* Obj, std::string_view Action, int Output) noexcept {
    g_working.InstanceID = Obj ? Obj->InstanceID : 0;
    g_working.Action.assign(Action);
    g_working.Output = Output;
    g_systemError = 0;
}

void KeepRoom(HDF5Object& Obj, std::uint64_t Upcoming) {
    int error = 0;
    if (!tidra::KeepCloseRoom(&Obj, Obj.FileName, CloseRoomOf(Obj), &error, Upcoming)) {
        tidra::GiveAllCloseRoom();
        const int output = g_working.InstanceID == Obj.InstanceID ? g_working.Output : 0;
        tidra::StopWriteFailure("write", tidra::FailedFileName(Obj.FileName), error,
                                tidra::ResultsKeptText(output > 0 ? output - 1 : Obj.WholeInstants));
    }
}

void Fail(std::string_view Routine, std::string_view Code) {
    const int error = TakeSystemError();
    if (error > 0) {
        if (const HDF5Object* obj = FindInstance(g_working.InstanceID)) {
            // The run stops: every file closes as far as it can, the one cut
            // short too, without the library's report on the console.
            H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
            tidra::GiveAllCloseRoom();
            const bool making = g_working.Action == "create" || g_working.Action == "open";
            const int last = g_working.Output > 0 ? g_working.Output - 1 : obj->WholeInstants;
            tidra::StopWriteFailure(g_working.Action, tidra::FailedFileName(obj->FileName), error,
                                    making ? std::string() : tidra::ResultsKeptText(last));
        }
    }
    std::string text(Routine);
    text += " - ModuleHDF5 - ";
    text += Code;
    tidra::Stop(text);
}

std::string LibraryName(std::string_view Text) {
    std::size_t end = Text.size();
    while (end > 0 && static_cast<unsigned char>(Text[end - 1]) <= ' ') --end;
    return std::string(Text.substr(0, end));
}

}  // namespace detail

using detail::Fail;
using detail::LibraryName;

namespace {

// Identifiers come from a counter and are never handed out twice while the
// program runs, so a killed instance's number never comes back to name
// another file.
int g_lastInstanceID = 0;

HDF5Object& AllocateInstance() {
    HDF5Object& obj = Instances().emplace_back();
    obj.InstanceID = ++g_lastInstanceID;
    obj.Header.Users = 1;
    return obj;
}

void DeallocateInstance(int HDF5ID) {
    if (g_working.InstanceID == HDF5ID) g_working.InstanceID = 0;
    tidra::GiveCloseRoom(FindInstance(HDF5ID));
    auto& list = Instances();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->InstanceID == HDF5ID) {
            list.erase(it);
            return;
        }
    }
}

}  // namespace

HDF5Object& LocateObjHDF5(int HDF5ID) {
    for (HDF5Object& obj : Instances())
        if (obj.InstanceID == HDF5ID) return obj;
    tidra::Stop("ModuleHDF5 - LocateObjHDF5 - ERR01");
}

int Ready(int HDF5ID) { return tidra::ReadyState(detail::HeaderOf(HDF5ID)); }

void ConstructHDF5(int& HDF5ID, std::string_view FileName, int Access, int* STAT) {
    if (!detail::HeaderOf(HDF5ID)) {
        HDF5Object& obj = AllocateInstance();
        // A file that cannot be made or opened leaves no instance behind.
        const int instanceID = obj.InstanceID;
        tidra::ScopeExit discard([instanceID] { DeallocateInstance(instanceID); });
        tidra::ScopedWriteLock lock(obj.Header, HDF5Locks());
        StartLibrary();
        if (H5open() < 0) Fail("ConstructHDF5", "ERR00");
        H5Eset_auto2(H5E_DEFAULT, WatchFailure, nullptr);
        obj.FileName = LibraryName(FileName);
        if (Access != HDF5_CREATE_) platform::SettleFolderOf(obj.FileName);
        // The name as written ("..\res\x.hdf5") opens on this system.
        const std::string name =
            platform::NativePath(Access == HDF5_CREATE_ ? tidra::NewResultPath(obj.FileName) : obj.FileName);
        if (Access == HDF5_CREATE_) {
            detail::SetWorking(&obj, "create");
            obj.FileID = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
            if (obj.FileID < 0) Fail("ConstructHDF5", "ERR01");
        } else if (Access == HDF5_READWRITE_) {
            detail::SetWorking(&obj, "open");
            obj.FileID = H5Fopen(name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
            if (obj.FileID < 0) Fail("ConstructHDF5", "ERR02");
        }
        if (obj.FileID > 0) {
            int error = 0;
            if (!tidra::KeepCloseRoom(&obj, obj.FileName, CloseRoomOf(obj), &error)) {
                // The new file is closed in the room the others give back (on
                // a disk still full it would crash the library: it stays).
                tidra::GiveAllCloseRoom();
                if (!SafeToClose(obj) || H5Fclose(obj.FileID) < 0) g_leftOpen = true;
                obj.FileID = 0;
                tidra::StopWriteFailure(Access == HDF5_CREATE_ ? "create" : "open",
                                        tidra::FailedFileName(obj.FileName), error);
            }
        }
        HDF5ID = obj.InstanceID;
        lock.Release();
        discard.Release();
    } else {
        ++LocateObjHDF5(HDF5ID).Header.Users;
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void GetHDF5FileAccess(int* HDF5_CREATE, int* HDF5_READWRITE) {
    if (HDF5_CREATE) *HDF5_CREATE = HDF5_CREATE_;
    if (HDF5_READWRITE) *HDF5_READWRITE = HDF5_READWRITE_;
}

void HDF5SetLimits(int HDF5ID, std::optional<int> ILB, std::optional<int> IUB, std::optional<int> JLB,
                   std::optional<int> JUB, std::optional<int> KLB, std::optional<int> KUB, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Modify, detail::HeaderOf(HDF5ID), STAT)) return;
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    tidra::ScopedWriteLock lock(obj.Header, HDF5Locks());
    if (ILB) obj.ILB = *ILB;
    if (IUB) obj.IUB = *IUB;
    if (JLB) obj.JLB = *JLB;
    if (JUB) obj.JUB = *JUB;
    if (KLB) obj.KLB = *KLB;
    if (KUB) obj.KUB = *KUB;
    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void GetHDF5FileID(int HDF5ID, hid_t& FileID, int* STAT) {
    // No lock is taken, but like every other operation it needs an idle instance.
    if (!tidra::Enter(tidra::Gate::Modify, detail::HeaderOf(HDF5ID), STAT)) return;
    FileID = LocateObjHDF5(HDF5ID).FileID;
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void HDF5FlushMemory(int HDF5ID, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Modify, detail::HeaderOf(HDF5ID), STAT)) return;
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    tidra::ScopedWriteLock lock(obj.Header, HDF5Locks());
    detail::SetWorking(&obj, "write");
    if (H5Fflush(obj.FileID, H5F_SCOPE_LOCAL) < 0) Fail("HDF5FlushMemory", "ERR01");
    // What the cache holds now is on the disk: the close needs less room.
    obj.CacheAtFlush = CacheSize(obj.FileID);
    detail::KeepRoom(obj);
    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void HDF5SetWholeInstants(int HDF5ID, int Instants) noexcept {
    if (HDF5Object* obj = FindInstance(HDF5ID)) obj->WholeInstants = Instants;
}

void KillHDF5(int& HDF5ID, int* STAT) {
    tidra::InstanceHeader* header = detail::HeaderOf(HDF5ID);
    switch (tidra::KillStepOf(header)) {
        case tidra::KillStep::NoInstance: tidra::SetStat(STAT, tidra::NOT_CONSTRUCTED_); return;
        // Another user remains: one user less, no lock taken or tested, the identifier kept.
        case tidra::KillStep::OtherHolders: tidra::DeassociateUsers(*header, HDF5Locks()); break;
        // The last user, or none left: the file is closed and the instance freed.
        case tidra::KillStep::NoUsers:
        case tidra::KillStep::LastHolder: {
            HDF5Object& obj = LocateObjHDF5(HDF5ID);
            tidra::ScopedWriteLock lock(obj.Header, HDF5Locks());
            // The room kept for the close is what the close writes into.
            tidra::GiveCloseRoom(&obj);
            detail::SetWorking(&obj, "close");
            // An instance made with an unknown access code has no file to close;
            // one on a disk that a failed write left full stays as it was.
            if (obj.FileID > 0 && !SafeToClose(obj)) {
                g_leftOpen = true;
            } else if (obj.FileID > 0) {
                // What the close wrote is put on the disk, so that a power loss
                // after the run finds the file whole.
                const int descriptor = DuplicateDescriptor(obj.FileID);
                if (H5Fclose(obj.FileID) < 0) {
                    // The library keeps no usable file once its close failed.
                    if (descriptor >= 0) ::close(descriptor);
                    g_leftOpen = true;
                    obj.FileID = 0;
                    Fail("KillHDF5", "ERR01");
                }
                obj.FileID = 0;
                if (descriptor >= 0 && !SyncDescriptor(descriptor)) {
                    g_systemError = errno;
                    Fail("KillHDF5", "ERR01");
                }
            }
            obj.FileID = 0;
            obj.Header.Users = 0;
            lock.Release();
            DeallocateInstance(HDF5ID);
            HDF5ID = 0;
            break;
        }
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void ReleaseHDF5Quietly(int& HDF5ID) noexcept {
    HDF5Object* object = nullptr;
    for (HDF5Object& obj : Instances())
        if (obj.InstanceID == HDF5ID) object = &obj;
    tidra::ReleaseQuietly(object, [&HDF5ID](HDF5Object*&, int* stat) { KillHDF5(HDF5ID, stat); });
    HDF5ID = 0;
}

void HDF5SyncFiles() noexcept {
    for (const HDF5Object& obj : Instances()) {
        if (obj.FileID <= 0) continue;
        const int descriptor = DuplicateDescriptor(obj.FileID);
        if (descriptor >= 0) SyncDescriptor(descriptor);
    }
}

void CloseHDF5Library() noexcept {
    // Every instance is closed whatever holds it: the program ends.
    std::vector<int> open;
    for (const HDF5Object& obj : Instances())
        if (obj.FileID > 0) open.push_back(obj.InstanceID);
    for (int id : open) {
        HDF5Object* obj = FindInstance(id);
        if (!obj) continue;
        tidra::GiveCloseRoom(obj);
        if (!SafeToClose(*obj) || H5Fclose(obj->FileID) < 0) g_leftOpen = true;
        obj->FileID = 0;
    }
    if (!g_leftOpen) H5close();
}

// ---------------------------------------------------------------------------
// Lock family: the shared routines with this module's texts.

// "FATAL_ error." lines and stops such as "Write_UnLock - ModuleHDF5 - ERR02".
// Only the read routines write an empty line first, Read_UnLock numbers its
// three checks in order, and the explaining line of an unlock that finds both
// locks ends in two blanks. The routines take the record, so none is ever
// given no instance.
const tidra::LockTexts& HDF5Locks() {
    using tidra::LockCheck;
    static const tidra::LockTexts texts = [] {
        const tidra::LockTemplate form{.Module = "ModuleHDF5",
                                       .StopForm = "{routine} - {module} - ERR{nn}",
                                       .WriteUnlock = "Write_UnLock",
                                       .ReadUnlock = "Read_UnLock",
                                       .ErrorWord = "FATAL_ error."};
        tidra::LockTexts t = tidra::MakeLockTexts(form);
        for (LockCheck c : {LockCheck::WriteLockNoInstance, LockCheck::WriteUnlockNoInstance,
                            LockCheck::ReadLockNoInstance, LockCheck::ReadUnlockNoInstance})
            t[c].StopText.clear();
        for (LockCheck c : {LockCheck::WriteLockWriteLocked, LockCheck::WriteLockReadLocked,
                            LockCheck::WriteUnlockNotWriteLocked, LockCheck::WriteUnlockReadLocked})
            t[c].EmptyLineFirst = false;
        t[LockCheck::WriteUnlockReadLocked].Explanation += "  ";
        int number = 0;
        for (LockCheck c : {LockCheck::ReadUnlockNotReadLocked, LockCheck::ReadUnlockWriteLocked,
                            LockCheck::ReadUnlockNegativeReaders})
            t[c].StopText = tidra::FormatStop(form.StopForm, form.ReadUnlock, form.Module, ++number);
        return t;
    }();
    return texts;
}

void Write_Lock(HDF5Object& Obj) { tidra::Write_Lock(Obj.Header, HDF5Locks()); }
void Write_UnLock(HDF5Object& Obj) { tidra::Write_Unlock(Obj.Header, HDF5Locks()); }
void Read_Lock(HDF5Object& Obj) { tidra::Read_Lock(Obj.Header, HDF5Locks()); }
void Read_UnLock(HDF5Object& Obj) { tidra::Read_Unlock(Obj.Header, HDF5Locks()); }

}  // namespace ModuleHDF5

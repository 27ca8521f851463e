// The HDF5 result-file instance: instance list, construction, limits, flushing,
// destruction and the lock family.
#include "hdf/HDF5.h"

#include "hdf/HDF5Internal.h"

#include "foundation/ResultPath.h"
#include "foundation/Runtime.h"
#include "platform/FileUnits.h"

#include <list>
#include <string>

namespace ModuleHDF5 {

namespace detail {

void Fail(std::string_view Routine, std::string_view Code) {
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

// The instance list, in order of construction.
std::list<HDF5Object>& Instances() {
    static std::list<HDF5Object> instances;
    return instances;
}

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
        if (H5open() < 0) Fail("ConstructHDF5", "ERR00");
        // The name as written ("..\res\x.hdf5") opens on this system.
        const std::string name = platform::NativePath(
            Access == HDF5_CREATE_ ? tidra::NewResultPath(LibraryName(FileName)) : LibraryName(FileName));
        if (Access == HDF5_CREATE_) {
            obj.FileID = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
            if (obj.FileID < 0) Fail("ConstructHDF5", "ERR01");
        } else if (Access == HDF5_READWRITE_) {
            obj.FileID = H5Fopen(name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
            if (obj.FileID < 0) Fail("ConstructHDF5", "ERR02");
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
    if (H5Fflush(obj.FileID, H5F_SCOPE_LOCAL) < 0) Fail("HDF5FlushMemory", "ERR01");
    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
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
            // An instance made with an unknown access code has no file to close.
            if (obj.FileID > 0 && H5Fclose(obj.FileID) < 0) Fail("KillHDF5", "ERR01");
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

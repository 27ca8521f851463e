// The HDF5 result-file instance: instance list, construction, limits, flushing,
// destruction and the lock family.
#include "hdf/HDF5.h"

#include "hdf/HDF5Internal.h"

#include "foundation/Runtime.h"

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

[[noreturn]] void LockFailure(bool emptyLineFirst, std::string_view line, std::string_view routine,
                              std::string_view code) {
    if (emptyLineFirst) tidra::WriteEmptyLine();
    tidra::WriteLine(line);
    Fail(routine, code);
}

}  // namespace

HDF5Object& LocateObjHDF5(int HDF5ID) {
    for (HDF5Object& obj : Instances())
        if (obj.InstanceID == HDF5ID) return obj;
    tidra::Stop("ModuleHDF5 - LocateObjHDF5 - ERR01");
}

int Ready(int HDF5ID) {
    if (HDF5ID <= 0) return tidra::NOT_CONSTRUCTED_;
    return tidra::ReadyState(&LocateObjHDF5(HDF5ID).Header);
}

void ConstructHDF5(int& HDF5ID, std::string_view FileName, int Access, int* STAT) {
    if (Ready(HDF5ID) == tidra::NOT_CONSTRUCTED_) {
        HDF5Object& obj = AllocateInstance();
        // A file that cannot be made or opened leaves no instance behind.
        const int instanceID = obj.InstanceID;
        tidra::ScopeExit discard([instanceID] { DeallocateInstance(instanceID); });
        detail::WriteLockScope lock(obj);
        if (H5open() < 0) Fail("ConstructHDF5", "ERR00");
        const std::string name = LibraryName(FileName);
        if (Access == HDF5_CREATE_) {
            obj.FileID = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
            if (obj.FileID < 0) Fail("ConstructHDF5", "ERR01");
        } else if (Access == HDF5_READWRITE_) {
            obj.FileID = H5Fopen(name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
            if (obj.FileID < 0) Fail("ConstructHDF5", "ERR02");
        }
        HDF5ID = obj.InstanceID;
        lock.Unlock();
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
    if (!detail::RequireIdle(HDF5ID, STAT)) return;
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    detail::WriteLockScope lock(obj);
    if (ILB) obj.ILB = *ILB;
    if (IUB) obj.IUB = *IUB;
    if (JLB) obj.JLB = *JLB;
    if (JUB) obj.JUB = *JUB;
    if (KLB) obj.KLB = *KLB;
    if (KUB) obj.KUB = *KUB;
    lock.Unlock();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void GetHDF5FileID(int HDF5ID, hid_t& FileID, int* STAT) {
    if (!detail::RequireIdle(HDF5ID, STAT)) return;
    FileID = LocateObjHDF5(HDF5ID).FileID;
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void HDF5FlushMemory(int HDF5ID, int* STAT) {
    if (!detail::RequireIdle(HDF5ID, STAT)) return;
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    detail::WriteLockScope lock(obj);
    if (H5Fflush(obj.FileID, H5F_SCOPE_LOCAL) < 0) Fail("HDF5FlushMemory", "ERR01");
    lock.Unlock();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void KillHDF5(int& HDF5ID, int* STAT) {
    if (Ready(HDF5ID) == tidra::NOT_CONSTRUCTED_) {
        tidra::SetStat(STAT, tidra::NOT_CONSTRUCTED_);
        return;
    }
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    if (obj.Header.Users > 1) {
        --obj.Header.Users;
        tidra::SetStat(STAT, tidra::SUCCESS_);
        return;
    }
    detail::WriteLockScope lock(obj);
    // An instance made with an unknown access code has no file to close.
    if (obj.FileID > 0 && H5Fclose(obj.FileID) < 0) Fail("KillHDF5", "ERR01");
    obj.FileID = 0;
    obj.Header.Users = 0;
    lock.Unlock();
    DeallocateInstance(HDF5ID);
    HDF5ID = 0;
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

// ---------------------------------------------------------------------------
// Lock family.

void Write_Lock(HDF5Object& Obj) {
    if (Obj.Header.WriteLock)
        LockFailure(false, "FATAL_ error. Trying to WRITE_LOCK when it is already WRITE_LOCK.", "Write_Lock", "ERR02");
    if (Obj.Header.ReadLock)
        LockFailure(false, "FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK. ", "Write_Lock", "ERR01");
    Obj.Header.WriteLock = true;
}

void Write_UnLock(HDF5Object& Obj) {
    if (!Obj.Header.WriteLock) LockFailure(false, "FATAL_ error. Number of writers. ", "Write_UnLock", "ERR02");
    if (Obj.Header.ReadLock)
        LockFailure(false, "FATAL_ error. Object silmultaniously WRITE_LOCK and READ_LOCK.  ", "Write_UnLock",
                    "ERR01");
    Obj.Header.WriteLock = false;
}

void Read_Lock(HDF5Object& Obj) {
    if (Obj.Header.WriteLock)
        LockFailure(true, "FATAL_ error. Trying to read when object is WRITE_LOCK.", "Read_Lock", "ERR01");
    ++Obj.Header.Readers;
    Obj.Header.ReadLock = true;
}

void Read_UnLock(HDF5Object& Obj) {
    if (!Obj.Header.ReadLock) LockFailure(true, "FATAL_ error. Number of readers.  ", "Read_UnLock", "ERR01");
    if (Obj.Header.WriteLock)
        LockFailure(true, "FATAL_ error. Trying to read when object is WRITE_LOCK.", "Read_UnLock", "ERR02");
    --Obj.Header.Readers;
    if (Obj.Header.Readers == 0) Obj.Header.ReadLock = false;
    if (Obj.Header.Readers < 0)
        LockFailure(true, "FATAL_ error. Negative number of readers. ", "Read_UnLock", "ERR03");
}

}  // namespace ModuleHDF5

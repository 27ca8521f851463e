// The instance contract of the HDF4 output object and of the HDF5 result-file
// instance.
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace MH = ModuleHDFOutput;
namespace M5 = ModuleHDF5;

int HDFCreateCode() {
    int create = 0;
    MH::GetHDFFileAccess(nullptr, nullptr, &create);
    return create;
}

struct HDFOutputContract
    : tidra::test::ModuleRoutines<MH::HDFOutputHandle, MH::Ready, MH::HDFCloseFile, MH::Write_Lock, MH::Write_Unlock,
                                  MH::Read_Lock, MH::Read_Unlock, MH::HDFOutputLocks> {
    static void AssociateApp(Handle h, Handle& n) { MH::AssociateHDFObj(h, n); }
    static Handle Construct() {
        Handle obj = nullptr;
        MH::HDFOpenFile(obj, obj, "Contract.hdf", HDFCreateCode());
        return obj;
    }
    // A second HDFOpenFile of an open object adds a holder without touching any
    // file. Given no object it opens a new file, which is no associate: that
    // case answers as Ready does.
    static bool Associate(Handle h, Handle& n, int* STAT) {
        if (!h) {
            int ready = 0;
            MH::Ready(h, ready);
            SetStat(STAT, ready);
            return true;
        }
        MH::HDFOpenFile(h, n, "NotOpened.hdf", HDFCreateCode(), STAT);
        return true;
    }
    // DeassociateHDFObj given no object stops (see the object's tests).
    static bool Deassociate(Handle& h) {
        if (h) MH::DeassociateHDFObj(h);
        return true;
    }
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleHDFOutput. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleHDFOutput. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; ModuleHDFOutput. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; ModuleHDFOutput. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; ModuleHDFOutput. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; ModuleHDFOutput. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; ModuleHDFOutput. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; ModuleHDFOutput. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateHDFObj; ModuleHDFOutput. ERR02.",
             "Fatal error. Negative number of users."},
            // Given no object, every lock routine stops with its ERR01.
            {LockCheck::WriteLockNoInstance, "Subroutine Write_Lock; module ModuleHDFOutput. ERR01."},
            {LockCheck::WriteUnlockNoInstance, "Subroutine Write_Unlock; ModuleHDFOutput. ERR01."},
            {LockCheck::ReadLockNoInstance, "Subroutine Read_Lock; ModuleHDFOutput. ERR01."},
            {LockCheck::ReadUnlockNoInstance, "Subroutine Read_Unlock; ModuleHDFOutput. ERR01."},
        };
    }
};

struct HDF5Contract {
    using Handle = int;  // the instance identifier; 0 names none
    static constexpr bool KillFreesWithoutUsers = true;  // its last kill closes whatever the count
    static Handle Construct() {
        int id = 0;
        M5::ConstructHDF5(id, "Contract.h5", M5::HDF5_CREATE_);
        return id;
    }
    static void Kill(Handle& h, int* STAT) { M5::KillHDF5(h, STAT); }
    // ConstructHDF5 on a live identifier adds a user, but the kill of that user
    // keeps the identifier: the module has no associate in the contract's sense.
    static bool Associate(Handle, Handle&, int*) { return false; }
    static bool Deassociate(Handle&) { return false; }
    static InstanceHeader* Header(Handle h) { return h > 0 ? &M5::LocateObjHDF5(h).Header : nullptr; }
    static int Ready(Handle h) { return M5::Ready(h); }
    // The lock routines take the record: an identifier of none has no record to lock.
    static void WriteLock(Handle h) {
        if (h > 0) M5::Write_Lock(M5::LocateObjHDF5(h));
    }
    static void WriteUnlock(Handle h) {
        if (h > 0) M5::Write_UnLock(M5::LocateObjHDF5(h));
    }
    static void ReadLock(Handle h) {
        if (h > 0) M5::Read_Lock(M5::LocateObjHDF5(h));
    }
    static void ReadUnlock(Handle h) {
        if (h > 0) M5::Read_UnLock(M5::LocateObjHDF5(h));
    }
    static Handle None() { return 0; }
    static const LockTexts& Texts() { return M5::HDF5Locks(); }
    static StateCodes Codes() { return {}; }
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Write_Lock - ModuleHDF5 - ERR02",
             "FATAL_ error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Write_Lock - ModuleHDF5 - ERR01",
             "FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Write_UnLock - ModuleHDF5 - ERR02",
             "FATAL_ error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Write_UnLock - ModuleHDF5 - ERR01",
             "FATAL_ error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::ReadLockWriteLocked, "Read_Lock - ModuleHDF5 - ERR01",
             "FATAL_ error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Read_UnLock - ModuleHDF5 - ERR01",
             "FATAL_ error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Read_UnLock - ModuleHDF5 - ERR02",
             "FATAL_ error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Read_UnLock - ModuleHDF5 - ERR03",
             "FATAL_ error. Negative number of readers. "},
        };
    }
};

}  // namespace

namespace tidra::test {
using ContractHDFOutput = HDFOutputContract;
using ContractHDF5 = HDF5Contract;
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleHDFOutput, InstanceContract, ContractHDFOutput);
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleHDF5, InstanceContract, ContractHDF5);
}  // namespace tidra::test

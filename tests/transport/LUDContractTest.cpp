// The instance contract of the LU solver.
#include "transport/LUD.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Supplies the LU solver's routines and its expected lock messages to the shared instance
// contract. The contract builds its instances through Construct and adds holders through
// AssociateApp and Deassociate, so this code holds no state of its own.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace LU = ModuleLUD;

struct LUDContract : tidra::test::ModuleRoutines<LU::LUDHandle, LU::Ready, LU::KillLUD, LU::Write_Lock,
                                                 LU::Write_Unlock, LU::Read_Lock, LU::Read_Unlock, LU::LUDLocks> {
    static void AssociateApp(Handle h, Handle& n) { LU::AssociateObjLUD(h, n); }
    static Handle Construct() {
        Handle lud = nullptr;
        // The first handle is the instance to join and the second receives the result; passing the
        // same null handle twice builds a new one. The first pair of bounds is for the work
        // vectors, the second for the system.
        LU::StartLUD(lud, lud, 1, 3, 1, 3);
        return lud;
    }
    static bool Deassociate(Handle& h) {
        LU::DeassociateObjLUD(h);
        return true;
    }
    static std::vector<QuotedLockText> Quoted() {
        // Trailing blanks count: the Write_Unlock ERR01 text ends in two here.
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleLUD. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleLUD. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleLUD. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleLUD. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleLUD. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleLUD. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleLUD. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleLUD. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateObjLUD; module ModuleLUD. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
// Placed in tidra::test because the macro builds further names from InstanceContract, and these
// must resolve there. LUDContract is still found, since its inline namespace lies at global scope.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleLUD, InstanceContract, LUDContract);
}

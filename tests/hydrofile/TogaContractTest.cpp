// The instance contract of the harmonic predictor.
#include "hydrofile/Toga.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Plugs the predictor's routines into the shared instance-contract suite. TogaContract names the
// handle type and the module's lock and kill routines, builds and releases instances, and lists
// the texts the lock checks stop with. The instantiation at the end hands it to the typed
// InstanceContract tests, so a changed routine signature or message text has to be matched here.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace TG = ModuleToga;

struct TogaContract : tidra::test::ModuleRoutines<TG::TogaHandle, TG::Ready, TG::KillToga, TG::Write_Lock,
                                                  TG::Write_Unlock, TG::Read_Lock, TG::Read_Unlock, TG::TogaLocks> {
    static void AssociateApp(Handle h, Handle& n) { TG::AssociateToga(h, n); }
    static Handle Construct() {
        Handle toga = nullptr;
        int stat = -1;
        // The same null handle goes in as the shared one and as the new one, so an instance is
        // built rather than a holder added. Zero names are enough, since nothing here predicts a
        // level.
        TG::ConstructToga(toga, toga, 0, {}, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return toga;
    }
    static bool Deassociate(Handle& h) {
        TG::DeassociateAppToga(h);
        return true;
    }
    // Trailing blanks and the spelling "silmultaniously" belong to the quoted texts. Both
    // reader-count failures of Read_Unlock carry ERR02, so the second line is what tells them
    // apart.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleToga. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleToga. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleToga. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleToga. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleToga. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleToga. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleToga. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleToga. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppToga; module ModuleToga. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleToga, InstanceContract, TogaContract);
}  // namespace tidra::test

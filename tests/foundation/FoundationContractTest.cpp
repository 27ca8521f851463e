// The instance contract of the loaded keyword file and of the clock.
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Time.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;

// The base class template takes the handle type, the module's ready, kill and lock routines and
// its lock texts as template arguments. This struct adds the parts whose signatures or names
// differ between modules. Its members are static, so the typed suite needs only the type and never
// an object.
struct EnterDataContract
    : tidra::test::ModuleRoutines<ED::EnterDataHandle, ED::Ready, ED::KillEnterData, ED::Write_Lock_EnterData,
                                  ED::Write_Unlock_EnterData, ED::Read_Lock_EnterData, ED::Read_Unlock_EnterData,
                                  ED::EnterDataLocks> {
    static Handle Construct() {
        // The keyword file has to exist before the construct call, which is given only its name.
        // The name is relative, so both calls depend on the same current directory.
        tidra::test::WriteFile("contract.dat", "KEY : 1\n");
        Handle id = nullptr;
        ED::ConstructEnterData("contract.dat", id);
        return id;
    }
    // The module routine answers through n and STAT. The true returned here is a constant and says
    // nothing about whether the association succeeded.
    static bool Associate(Handle h, Handle& n, int* STAT) {
        ED::AssociateEnterData(h, n, STAT);
        return true;
    }
    static void AssociateApp(Handle h, Handle& n) { ED::AssociateAppEnterData(h, n); }
    static bool Deassociate(Handle& h) {
        ED::DeassociateAppEnterData(h);
        return true;
    }
    // An entry pairs a lock check with the stop text quoted for it, and a third field, where
    // given, quotes the explanation too. Numbers are not unique within a routine: ERR02 of
    // Read_Unlock_EnterData stands both for an object that is not read-locked and for a negative
    // reader count. Spelling and trailing blanks belong to the quoted text, so tidying them here
    // changes what is expected.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR01."},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR02."},
            {LockCheck::WriteLockBlockLocked, "Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR03."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock_EnterData; module ModuleEnterData. ERR01."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock_EnterData; module ModuleEnterData. ERR02."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock_EnterData; module ModuleEnterData. ERR01."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock_EnterData; module ModuleEnterData. ERR02."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock_EnterData; module ModuleEnterData. ERR02.",
             "Fatal error. Number of writers."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock_EnterData; module ModuleEnterData. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppEnterData; module ModuleEnterData. ERR02."},
        };
    }
};

// The clock follows the same pattern as the keyword file, but its lock routines carry no module
// suffix, and it supplies state codes of its own through Codes.
struct ClockContract
    : tidra::test::ModuleRoutines<MT::ComputeTimeHandle, MT::Ready, MT::KillComputeTime, MT::Write_Lock,
                                  MT::Write_Unlock, MT::Read_Lock, MT::Read_Unlock, MT::ClockLocks> {
    static Handle Construct() {
        MT::DateTime begin, end;
        MT::SetDate(begin, 2002, 1, 1, 0, 0, 0);
        MT::SetDate(end, 2002, 1, 2, 0, 0, 0);
        Handle clock = nullptr;
        // The one variable, null at this point, is passed for both handle arguments, so the
        // started clock comes back in it. The two dates lie exactly one day apart, which gives the
        // clock a period that is not empty.
        MT::StartComputeTime1(clock, clock, begin, end, 60.0f, 1.0f, false);
        return clock;
    }
    static bool Associate(Handle h, Handle& n, int* STAT) {
        MT::AssociateComputeTime(h, n, STAT);
        return true;
    }
    static void AssociateApp(Handle h, Handle& n) { MT::AssociateAppTime(h, n); }
    static bool Deassociate(Handle& h) {
        MT::DeassociateAppTime(h);
        return true;
    }
    // The list is positional: not constructed, read-locked, write-locked, idle, no users. Swapping
    // two entries would still compile and would make the wrong state be expected.
    static StateCodes Codes() {
        return {NOT_CONSTRUCTED_, MT::TIME_READ_LOCKED_, MT::TIME_WRITE_LOCKED_, MT::TIME_IDLE_, MT::TIME_NO_USERS_ERR_};
    }
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleTime. ERR02."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleTime. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleTime. ERR01."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleTime. ERR02."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleTime. ERR02."},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppTime; module ModuleTime. ERR02.",
             "Fatal error. Negative number of users."},
            // Without a clock the lock routines do nothing.
            {LockCheck::WriteLockNoInstance, ""},
            {LockCheck::ReadUnlockNoInstance, ""},
        };
    }
};

}  // namespace

namespace tidra::test {
using ContractEnterData = EnterDataContract;
using ContractClock = ClockContract;
// The first macro argument becomes the prefix of the generated test names and has to differ
// between instantiations of the same suite. The suite name is pasted into identifiers, so it must
// stand unqualified, which is why these lines sit inside tidra::test.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleEnterData, InstanceContract, ContractEnterData);
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleTime, InstanceContract, ContractClock);
}  // namespace tidra::test

// The instance contract of the water-quality model.
#include "WaterQualityFixture.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Plugs the water-quality model into the typed InstanceContract suite. The struct supplies the
// handle type, the lock routines and the ways to build or share an instance, and the instantiation
// at the end hands it to the suite. Construct goes through a data file, Associate through a second
// start on an existing handle.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace WQ = ModuleWaterQuality;

struct WaterQualityContract
    : tidra::test::ModuleRoutines<WQ::WaterQualityHandle, WQ::Ready, WQ::Kill_WaterQuality, WQ::Write_Lock,
                                  WQ::Write_Unlock, WQ::Read_Lock, WQ::Read_Unlock, WQ::WaterQualityLocks> {
    // A further holder is a second start on the same handle.
    static bool Associate(Handle h, Handle& n, int* STAT) {
        // A start on a null handle builds a new instance, as Construct does below, so a null h has
        // to be reported before the start is reached.
        if (!h) {
            SetStat(STAT, NOT_CONSTRUCTED_);
            return true;
        }
        n = h;
        WQ::StartWaterQuality(n, n, nullptr, std::nullopt, STAT);
        return true;
    }
    // The reader can be killed right after the start because the model has let go of the file by
    // then.
    static Handle Construct() {
        tidra::test::WriteFile("wq.dat", "AGE : 1\nIMPLICIT : 1\nDTSECONDS : 60\n");
        ModuleEnterData::EnterDataHandle file = nullptr;
        ModuleEnterData::ConstructEnterData("wq.dat", file);
        Handle h = nullptr;
        WQ::StartWaterQuality(h, h, file);
        ModuleEnterData::KillEnterData(file);
        return h;
    }
    static bool Deassociate(Handle&) { return false; }
    // Two Read_Unlock checks share the ERR02 location, so their message text is what tells them
    // apart. Trailing blanks are part of the literals.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleWaterQuality. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleWaterQuality. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleWaterQuality. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleWaterQuality. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleWaterQuality. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleWaterQuality. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleWaterQuality. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleWaterQuality. ERR02.",
             "Fatal error. Negative number of readers. "},
        };
    }
};

}  // namespace

namespace tidra::test {
// GoogleTest wants the instantiation in the namespace of the suite, hence outside the file's own
// namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleWaterQuality, InstanceContract, WaterQualityContract);
}

// The instance contract of the water-point map. Further holders join through
// the constructor, tested with the module.
#include "GeometryFixtures.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Fits the water-point map to the shared instance-contract tests. The struct hands over the handle
// type, the module's lock and release routines, a way to build a map and the expected lock
// messages, and the instantiation at the end runs the common suite with it.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace MAP = ModuleMap;

struct MapContract : tidra::test::ModuleRoutines<MAP::MapHandle, MAP::Ready, MAP::KillMap, MAP::Write_Lock,
                                                 MAP::Write_Unlock, MAP::Read_Lock, MAP::Read_Unlock, MAP::MapLocks> {
    // A single water cell is enough, since the contract concerns holders and locks and not the
    // contents of the map.
    static Handle Construct() { return tidra::test::BuildMap(tidra::test::BathymetryFile::Regular(1, 1, {2.5f})); }
    static bool Deassociate(Handle& h) {
        MAP::DeassociateAppMap(h);
        return true;
    }
    // Pairs each lock check with its two lines of output. Spelling and trailing blanks belong to
    // the expected text and must stay as they are. Both checks on a missing or negative reader
    // count share ERR02 and differ only in the second line.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleMap. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleMap. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleMap. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleMap. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleMap. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleMap. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleMap. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleMap. ERR02.",
             "Fatal error. Negative number of readers. "},
        };
    }
};

}  // namespace

namespace tidra::test {
// GoogleTest wants a typed suite instantiated in the namespace that defines it, hence the separate
// block outside the file's own namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleMap, InstanceContract, MapContract);
}  // namespace tidra::test

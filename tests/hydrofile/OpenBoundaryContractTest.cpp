// The instance contract of the open boundary: an instance without the tide,
// the only holder of its clock, bathymetry and horizontal map.
#include "hydrofile/OpenBoundary.h"

#include "grid/GridFixtures.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Plugs the open boundary into the shared InstanceContract suite. The base class binds the handle
// type to the ready, kill and lock routines, and the struct adds what differs by module: building
// an instance, associating and releasing it, and the texts its lock errors print. The suite is
// instantiated at the end, in the namespace of the suite itself.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace OB = ModuleOpenBoundary;

struct OpenBoundaryContract
    : tidra::test::ModuleRoutines<OB::OpenBoundaryHandle, OB::Ready, OB::KillOpenBoundary, OB::Write_Lock,
                                  OB::Write_Unlock, OB::Read_Lock, OB::Read_Unlock, OB::OpenBoundaryLocks> {
    static void AssociateApp(Handle h, Handle& n) { OB::AssociateOpenBoundary(h, n); }
    static Handle Construct() {
        ModuleBathymetry::BathymetryHandle b =
            tidra::test::LoadBathymetry(tidra::test::BathymetryFile::Regular(2, 2, {10, 10, 10, 10}), "contract.dat");
        ModuleTime::ComputeTimeHandle clock = nullptr;
        int stat = -1;
        const ModuleTime::DateTime start = tidra::test::Date(2002, 1, 1);
        ModuleTime::StartComputeTime1(clock, clock, start, tidra::test::Date(2002, 1, 2), 60.0f, 1.0f, false, &stat);
        ModuleHorizontalMap::HorizontalMapHandle map = nullptr;
        ModuleHorizontalMap::ConstructHorizontalMap(map, map, b, start, &stat);
        Handle h = nullptr;
        // The false and the two zeros build the instance without the tide, so it needs no more
        // than the map, clock and bathymetry made above.
        OB::ConstructOpenBoundary(h, h, b, map, clock, false, 0.0f, 0.0f, &stat);
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion can only be used in a
        // function returning void.
        EXPECT_EQ(stat, SUCCESS_);
        // Gives up the local uses only after the construction has taken its own, which leaves the
        // instance as sole holder. Before it, the three objects would be gone when the constructor
        // needs them.
        ModuleHorizontalMap::KillHorizontalMap(map, &stat);
        ModuleBathymetry::DeassociateObjBathymetry(b, &stat);
        ModuleTime::KillComputeTime(clock, &stat);
        return h;
    }
    static bool Deassociate(Handle& h) {
        OB::DeassociateAppOpenBoundary(h);
        return true;
    }
    // The texts are compared as quoted, so odd spellings and trailing blanks have to stay. Two
    // read-unlock cases share the ERR02 line and differ only in the second text, which is why both
    // strings are given.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleOpenBoundary. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleOpenBoundary. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleOpenBoundary. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleOpenBoundary. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleOpenBoundary. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleOpenBoundary. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleOpenBoundary. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleOpenBoundary. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers,
             "Subroutine DeassociateAppOpenBoundary; module ModuleOpenBoundary. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
// GoogleTest needs this in the namespace that declares InstanceContract; the struct is still found
// from here because its enclosing inline namespace sits at global scope.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleOpenBoundary, InstanceContract, OpenBoundaryContract);
}  // namespace tidra::test

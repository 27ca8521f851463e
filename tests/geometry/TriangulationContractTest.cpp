// The instance contract of the triangulation. Its holders join through
// ConstructInterpolation (tested with the module); AssociateTriangulation
// does not check its handle.
#include "geometry/Triangulation.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Runs the shared instance tests against the triangulation module. The struct passes the module's
// handle type, its ready, kill and lock routines and its lock table to a common base, and adds the
// steps whose names or arguments are particular to this module. The suite instantiation at the end
// binds that struct to the typed tests.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace TR = ModuleTriangulation;

// The routines are matched by position, so the order write lock, write unlock, read lock, read
// unlock must stay.
struct TriangulationContract
    : tidra::test::ModuleRoutines<TR::TriangulationHandle, TR::Ready, TR::KillTriangulation, TR::Write_Lock,
                                  TR::Write_Unlock, TR::Read_Lock, TR::Read_Unlock, TR::TriangulationLocks> {
    static void AssociateApp(Handle h, Handle& n) { TR::AssociateTriangulation(h, n); }
    // Builds from the smallest input the kernel accepts: three nodes not on one line, here (0,0),
    // (4,0), (0,4), a counterclockwise triangle. EXPECT_EQ does not stop the function, so the
    // handle is returned even when the status is wrong.
    static Handle Construct() {
        const std::vector<float> x{0, 4, 0}, y{0, 0, 4};
        Handle h = nullptr;
        int stat = -1;
        TR::ConstructInterpolation(h, h, 3, x, y, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return h;
    }
    // The result is a constant and says nothing about the outcome of the call.
    static bool Deassociate(Handle& h) {
        TR::DeassociateAppTriangulation(h);
        return true;
    }
    // ReadUnlockNegativeReaders shares its ERR02 label with ReadUnlockNotReadLocked and gives no
    // second text. Spelling and trailing blanks belong to the quotes.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleTriangulation. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleTriangulation. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleTriangulation. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleTriangulation. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleTriangulation. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleTriangulation. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleTriangulation. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleTriangulation. ERR02."},
            {LockCheck::DeassociateNegativeUsers,
             "Subroutine DeassociateAppTriangulation; module ModuleTriangulation. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
// The macro looks up the suite's generated names unqualified, so it must stand in the suite's
// namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleTriangulation, InstanceContract, TriangulationContract);
}  // namespace tidra::test

// The instance contract of the geometry. Further holders join through the
// constructor, tested with the module.
#include "GeometryFixtures.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Plugs the geometry module into the shared suite of instance tests. The struct hands the suite
// the module's routines, a way to build one instance, and the texts expected for each misuse of a
// lock or hold. The instantiation at the end then runs the suite's tests with this struct as their
// type.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace GEO = ModuleGeometry;

struct GeometryContract
    : tidra::test::ModuleRoutines<GEO::GeometryHandle, GEO::Ready, GEO::KillGeometry, GEO::Write_Lock,
                                  GEO::Write_Unlock, GEO::Read_Lock, GEO::Read_Unlock, GEO::GeometryLocks> {
    static void AssociateApp(Handle h, Handle& n) { GEO::AssociateGeometry(h, n); }
    // One cell of depth 10 with a single sigma layer, whose share of 1 fills the column.
    // BuildGeometry has already given up its bathymetry hold, so the returned handle is the only
    // one the caller must release.
    static Handle Construct() {
        return tidra::test::BuildGeometry(
            tidra::test::BathymetryFile::Regular(1, 1, {10.0f}),
            tidra::test::DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"));
    }
    static bool Deassociate(Handle& h) {
        GEO::DeassociateGeometry(h);
        return true;
    }
    // The message matters as well as the place: both failures quoted for ERR02 of Read_Unlock
    // differ only in their message. Trailing blanks belong to the texts.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleGeometry. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleGeometry. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleGeometry. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleGeometry. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleGeometry. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleGeometry. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleGeometry. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleGeometry. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateGeometry; module ModuleGeometry. ERR01.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
// The macro names the suite without qualification, so it must stand in the namespace that declares
// InstanceContract.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleGeometry, InstanceContract, GeometryContract);
}  // namespace tidra::test

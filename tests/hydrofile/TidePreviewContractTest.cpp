// The instance contract of the tide preview: a preview of one gauge over no
// output instant, the only holder of its bathymetry.
#include "hydrofile/TidePreview.h"

#include "grid/GridFixtures.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Plugs the tide preview into the shared instance contract suite, which runs the same typed tests
// on a module through a struct of static routines. ModuleRoutines receives the module's handle
// type, ready, kill and lock routines as template arguments, and the struct adds what differs by
// module: how to build an instance, how to join or leave it, and the texts of its lock errors. The
// instantiation at the end binds the struct to the suite.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace TP = ModuleTidePreview;

struct TidePreviewContract
    : tidra::test::ModuleRoutines<TP::TidePreviewHandle, TP::Ready, TP::KillTidePreview, TP::Write_Lock,
                                  TP::Write_Unlock, TP::Read_Lock, TP::Read_Unlock, TP::TidePreviewLocks> {
    static void AssociateApp(Handle h, Handle& n) { TP::AssociateTidePreview(h, n); }
    // Builds a complete preview from files written on the spot: one cell of water and one gauge in
    // it. The caller gets the handle and must release it.
    static Handle Construct() {
        tidra::test::WriteFile("nomfich.dat", "IN_TIDES : tides.dat\n");
        tidra::test::WriteFile("tides.dat", "<begingauge>\nLATITUDE : 40 0 0\nGRID_I : 1\nGRID_J : 1\nM2 : 1 0\n"
                                            "<endgauge>\n");
        ModuleBathymetry::BathymetryHandle b =
            tidra::test::LoadBathymetry(tidra::test::BathymetryFile::Regular(1, 1, {10.0f}), "contract.dat");
        ModuleTime::ComputeTimeHandle clock = nullptr;
        int stat = -1;
        ModuleTime::StartComputeTime1(clock, clock, tidra::test::Date(2002, 1, 1), tidra::test::Date(2002, 1, 2),
                                      60.0f, 1.0f, false, &stat);
        Handle h = nullptr;
        // With an empty list and a count of 0 no tide is computed, which keeps each construction
        // cheap. The two nullopt arguments leave out the point coordinates.
        TP::ConstructTidePreview(h, h, b, clock, {}, 0, std::nullopt, std::nullopt, &stat);
        // EXPECT and not ASSERT, because a fatal assertion returns void and this function returns
        // a handle.
        EXPECT_EQ(stat, SUCCESS_);
        // The local holds are dropped only after the construction, when the preview has its own.
        // Dropping them earlier would release the bathymetry and the clock before the preview
        // could use them.
        ModuleBathymetry::DeassociateObjBathymetry(b, &stat);
        ModuleTime::KillComputeTime(clock, &stat);
        return h;
    }
    static bool Deassociate(Handle& h) {
        TP::DeassociateAppTidePreview(h);
        return true;
    }
    // Pairs each lock check with the place and the message expected for it. Spelling and trailing
    // blanks are part of the expected text. Read_Unlock uses ERR02 for two different checks, so
    // only the message tells those apart.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleTidePreview. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleTidePreview. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleTidePreview. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleTidePreview. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleTidePreview. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleTidePreview. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleTidePreview. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleTidePreview. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers,
             "Subroutine DeassociateAppTidePreview; module ModuleTidePreview. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
// GoogleTest needs a typed suite to be instantiated in the namespace that defines it, hence the
// return to tidra::test. The struct is still found there by the ordinary outward name lookup.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleTidePreview, InstanceContract, TidePreviewContract);
}  // namespace tidra::test

// The instance contract of the discharges object.
#include "model/Discharges.h"

#include "grid/GridFixtures.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Plugs the discharges module into a test suite shared between modules. The adapter type hands the
// suite the module's handle and lock routines, and adds how to build an object, how to join and
// leave it, and the stop texts to expect. The instantiation at the end runs the shared tests on
// that type. One separate test checks the exact output when a user count goes negative.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace DIS = ModuleDischarges;

struct DischargesContract
    : tidra::test::ModuleRoutines<DIS::DischargesHandle, DIS::Ready, DIS::Kill_Discharges, DIS::Write_Lock,
                                  DIS::Write_Unlock, DIS::Read_Lock, DIS::Read_Unlock, DIS::DischargesLocks> {
    // An object that alone holds its clock and bathymetry.
    static Handle Construct() {
        // Both files must exist before Construct_Discharges runs: it finds the data file's name
        // under DISCHARG in nomfich.dat and stops if the keyword or the named file is missing.
        tidra::test::WriteFile("nomfich.dat", "DISCHARG : discharges.dat\n");
        // Name and all three cell numbers are required. Cell (1, 1) is the only one inside the 1 x
        // 1 grid loaded below; I_CELL : 2 would stop construction as outside the grid.
        tidra::test::WriteFile("discharges.dat", "<begindischarge>\nNAME : a\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\n"
                                                 "<enddischarge>\n");
        ModuleBathymetry::BathymetryHandle b =
            tidra::test::LoadBathymetry(tidra::test::BathymetryFile::Regular(1, 1, {10.0f}), "contract.dat");
        ModuleTime::ComputeTimeHandle clock = nullptr;
        int stat = -1;
        ModuleTime::StartComputeTime1(clock, clock, tidra::test::Date(2002, 1, 1), tidra::test::Date(2002, 1, 2),
                                      60.0f, 1.0f, false, &stat);
        Handle h = nullptr;
        // With h null a new object is made; a handle already constructed would be joined instead,
        // raising its user count.
        DIS::Construct_Discharges(h, h, clock, b, &stat);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(stat, SUCCESS_);
        // Construction counted the object as a second user of both, so these releases take each
        // count from 2 to 1 and leave the object as sole holder. They must come after
        // construction.
        ModuleBathymetry::DeassociateObjBathymetry(b);
        ModuleTime::KillComputeTime(clock);
        return h;
    }
    static bool Associate(Handle h, Handle& n, int* STAT) {
        DIS::AssociateDischarges(h, n, STAT);
        // The result is fixed; success or failure is reported through STAT.
        return true;
    }
    static bool Deassociate(Handle& h) {
        DIS::DeassociateAppDischarges(h);
        return true;
    }
    static std::vector<QuotedLockText> Quoted() {
        // Both ERR02 entries of Read_Unlock share one stop text, so only the message line tells
        // them apart. Trailing blanks belong to the quoted strings.
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleDischarges. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleDischarges. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleDischarges. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleDischarges. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleDischarges. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleDischarges. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleDischarges. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleDischarges. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers,
             "Subroutine DeassociateAppDischarges; module ModuleDischarges. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

// The deassociate writes its line without an empty line before it.
TEST(ModuleDischargesLocks, NegativeUsersLineStandsAlone) {
    tidra::test::CaptureOutput output;
    // A bare record has no user counted, so a single release already takes the count below zero,
    // without files, clock or grid.
    DIS::DischargesRecord record;
    DIS::DischargesHandle handle = &record;
    EXPECT_STOP(DIS::DeassociateAppDischarges(handle),
                "Subroutine DeassociateAppDischarges; module ModuleDischarges. ERR02.");
    // Compares the whole captured output, including the leading blank, so an extra line before or
    // after would fail.
    EXPECT_EQ(output.Out(), " Fatal error. Negative number of users.\n");
}

}  // namespace

namespace tidra::test {
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleDischarges, InstanceContract, DischargesContract);
}  // namespace tidra::test

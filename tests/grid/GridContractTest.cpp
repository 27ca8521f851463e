// The instance contract of the bathymetry, the horizontal grid and the
// horizontal map. Their holders join through the constructors, whose join is
// tested with each module; none has an associate that checks its handle.
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

#include "GridFixtures.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Being inline, this namespace lets the contract types be named without qualification from
// tidra::test at the end.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;

// One cell is enough, since the contract is about handles, users and locks and not about grid
// values.
BAT::BathymetryHandle OneCellBathymetry() {
    return tidra::test::LoadBathymetry(tidra::test::BathymetryFile::Regular(1, 1, {10.0f}), "contract.dat");
}

// Binds a module's free functions to the shared contract at compile time. The order of the
// arguments matters: the four lock routines have the same signature, so swapping two of them would
// still compile and test the wrong routine.
template <class H, void (*ReadyOf)(H, int&), void (*KillOf)(H&, int*), void (*WriteLockOf)(H),
          void (*WriteUnlockOf)(H), void (*ReadLockOf)(H), void (*ReadUnlockOf)(H), const LockTexts& (*LocksOf)()>
using GridTraits = tidra::test::ModuleRoutines<H, ReadyOf, KillOf, WriteLockOf, WriteUnlockOf, ReadLockOf, ReadUnlockOf, LocksOf>;

// Its holders leave through DeassociateObjBathymetry, the module's kill.
struct BathymetryContract
    : GridTraits<BAT::BathymetryHandle, BAT::Ready, BAT::DeassociateObjBathymetry, BAT::Write_Lock, BAT::Write_Unlock,
                 BAT::Read_Lock, BAT::Read_Unlock, BAT::BathymetryLocks> {
    // Handle is the type that the GridTraits base takes from its first argument.
    static void AssociateApp(Handle h, Handle& n) { BAT::AssociateBathymetry(h, n); }
    static Handle Construct() { return OneCellBathymetry(); }
    // False tells the contract that this call released nothing; the handle is left as it was. The
    // grid and the map below return true after dropping a holder.
    static bool Deassociate(Handle&) { return false; }
    // Pairs lock checks with the text their stop must give, and in some rows with the message
    // printed before it. The number alone does not tell the cause: Write_Lock gives ERR01 both for
    // a missing instance and for a read-locked one.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockNoInstance, "Subroutine Write_Lock; module ModuleBathymetry. ERR01."},
            {LockCheck::WriteUnlockNoInstance, "Subroutine Write_Unlock; module ModuleBathymetry. ERR02."},
            {LockCheck::ReadLockNoInstance, "Subroutine Read_Lock; module ModuleBathymetry. ERR01."},
            {LockCheck::ReadUnlockNoInstance, "Subroutine Read_Unlock; module ModuleBathymetry. ERR02."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleBathymetry. ERR01."},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleBathymetry. ERR02."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleBathymetry. ERR02."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleBathymetry. ERR01."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleBathymetry. ERR02.",
             "Fatal error. Number of readers.  "},
        };
    }
};

struct HorizontalGridContract
    : GridTraits<HG::HorizontalGridHandle, HG::Ready, HG::KillHorizontalGrid, HG::Write_Lock, HG::Write_Unlock,
                 HG::Read_Lock, HG::Read_Unlock, HG::HorizontalGridLocks> {
    // A grid that alone holds its bathymetry.
    static void AssociateApp(Handle h, Handle& n) { HG::AssociateHorizontalGrid(h, n); }
    // Building the grid adds it as a second user of the bathymetry. Dropping the local handle
    // afterwards leaves the grid as the sole holder, so its own kill is what releases the
    // bathymetry. The order counts: dropping b before the grid has joined would take away the
    // bathymetry the constructor needs.
    static Handle Construct() {
        BAT::BathymetryHandle b = OneCellBathymetry();
        Handle grid = nullptr;
        int stat = -1;
        HG::ConstructHorizontalGrid(grid, grid, b, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        BAT::DeassociateObjBathymetry(b);
        return grid;
    }
    // Gives up one holder without going through the kill routine, and reports true so that the
    // contract can count on the handle having been released.
    static bool Deassociate(Handle& h) {
        HG::DeassociateHorizontalGrid(h);
        return true;
    }
    // The messages here begin with "FATAL_ error" where the bathymetry has "Fatal error", so the
    // rows cannot be shared between the modules. The last row belongs to the separate deassociate
    // routine, which stops when the number of users would become negative.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockNoInstance, "Subroutine Write_Lock; module ModuleHorizontalGrid. ERR01."},
            {LockCheck::WriteUnlockNoInstance, "Subroutine Write_Unlock; module ModuleHorizontalGrid. ERR02."},
            {LockCheck::ReadLockNoInstance, "Subroutine Read_Lock; module ModuleHorizontalGrid. ERR01."},
            {LockCheck::ReadUnlockNoInstance, "Subroutine Read_Unlock; module ModuleHorizontalGrid. ERR02."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleHorizontalGrid. ERR01.",
             "FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleHorizontalGrid. ERR02."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleHorizontalGrid. ERR02."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleHorizontalGrid. ERR01."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleHorizontalGrid. ERR02.",
             "FATAL_ error. Number of readers.  "},
            {LockCheck::DeassociateNegativeUsers,
             "Subroutine DeassociateHorizontalGrid; module ModuleHorizontalGrid. ERR02.",
             "FATAL_ error. Negative number of users."},
        };
    }
};

struct HorizontalMapContract
    : GridTraits<HM::HorizontalMapHandle, HM::Ready, HM::KillHorizontalMap, HM::Write_Lock, HM::Write_Unlock,
                 HM::Read_Lock, HM::Read_Unlock, HM::HorizontalMapLocks> {
    // A map that alone holds its bathymetry.
    static void AssociateApp(Handle h, Handle& n) { HM::AssociateHorizontalMap(h, n); }
    // Same ownership as for the grid: the map joins the bathymetry, then the local handle goes and
    // the map remains its only user. The constructor also wants a date, so one is set first.
    static Handle Construct() {
        BAT::BathymetryHandle b = OneCellBathymetry();
        ModuleTime::DateTime time;
        ModuleTime::SetDate(time, 2003, 6, 1, 0, 0, 0);
        Handle map = nullptr;
        int stat = -1;
        HM::ConstructHorizontalMap(map, map, b, time, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        BAT::DeassociateObjBathymetry(b);
        return map;
    }
    // The routine has a different name in this module, and that name is also part of the text it
    // stops with.
    static bool Deassociate(Handle& h) {
        HM::DeassociateAppHorizontalMap(h);
        return true;
    }
    // This table is shorter than the other two: it quotes no text for the write-locked cases or
    // for a read unlock without a read lock.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockNoInstance, "Subroutine Write_Lock; module ModuleHorizontalMap. ERR01."},
            {LockCheck::WriteUnlockNoInstance, "Subroutine Write_Unlock; module ModuleHorizontalMap. ERR02."},
            {LockCheck::ReadLockNoInstance, "Subroutine Read_Lock; module ModuleHorizontalMap. ERR01."},
            {LockCheck::ReadUnlockNoInstance, "Subroutine Read_Unlock; module ModuleHorizontalMap. ERR02."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleHorizontalMap. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::DeassociateNegativeUsers,
             "Subroutine DeassociateAppHorizontalMap; module ModuleHorizontalMap. ERR02."},
        };
    }
};

}  // namespace

namespace tidra::test {
// The typed suite has to be instantiated in the namespace that declares it, hence tidra::test. The
// first argument becomes the prefix of the test names and keeps the three runs of the same
// contract apart.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleBathymetry, InstanceContract, BathymetryContract);
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleHorizontalGrid, InstanceContract, HorizontalGridContract);
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleHorizontalMap, InstanceContract, HorizontalMapContract);
}  // namespace tidra::test

// The instance contract of the assimilation object: holders, kill codes,
// status answers and the lock texts with their console lines.
#include "AssimilationTestFixture.h"

#include "support/InstanceContract.h"

// Runs the shared instance-contract suite on the assimilation object. Unlike a module that can be
// built from nothing, this one needs input files and a clock, so Construct writes a minimal set,
// starts the clock and then the object, and gives up its own hold on the clock. The quoted lock
// texts must match what the module's routines print.
inline namespace TIDRA_FILE_ID {

using namespace ModuleAssimilation;
using tidra::LockCheck;
using tidra::test::QuotedLockText;
using tidra::test::WriteFile;

struct AssimilationContract : tidra::test::ModuleRoutines<AssimilationHandle, Ready, KillAssimilation, Write_Lock,
                                                          Write_Unlock, Read_Lock, Read_Unlock, AssimilationLocks> {
    static void AssociateApp(Handle h, Handle& n) { AssociateObjAssimilation(h, n); }
    // An object on a 2 x 2 grid of one layer that alone holds its clock and grid modules.
    static Handle Construct() {
        // The start finds its other files through the names listed in nomfich.dat, so the five
        // files must exist before StartAssimilation is called. The contents describe a flat 2 x 2
        // grid of depth 10 with one layer, and a single constant property.
        WriteFile("nomfich.dat", "IN_BATIM : b.dat\nDOMAIN : d.dat\nASSIMILA_DAT : a.dat\nASSIMILA_HDF : a.hdf\n");
        WriteFile("b.dat", tidra::test::BathymetryFile::Regular(2, 2, {10, 10, 10, 10}).Text());
        WriteFile("d.dat",
                  "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 10\n"
                  "DOMAINDEPTH : -99\n<enddomain>\n");
        WriteFile("a.dat", tidra::test::assimilation::Prop(tidra::test::assimilation::Constant("temperature", 2)));
        ModuleTime::ComputeTimeHandle clock = nullptr;
        int stat = -1;
        // The clock runs for one day in steps of 3600 seconds. It has to be running first, because
        // the start takes its handle.
        ModuleTime::StartComputeTime1(clock, clock, tidra::test::Date(2003, 6, 1), tidra::test::Date(2003, 6, 2),
                                      3600.0f, 1.0f, false, &stat);
        // The grid modules go in as null handles and are built by the start. They are locals here,
        // so the object is left as their holder.
        ModuleBathymetry::BathymetryHandle b = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle g = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle hm = nullptr;
        ModuleMap::MapHandle m = nullptr;
        ModuleGeometry::GeometryHandle geo = nullptr;
        Handle h = nullptr;
        StartAssimilation(h, h, clock, b, g, hm, m, geo, &stat);
        EXPECT_EQ(stat, 0);
        // Gives back the hold taken by StartComputeTime1. The object took its own during the
        // start, so the clock lives on with it as sole holder and ends when it does.
        ModuleTime::KillComputeTime(clock);
        return h;
    }
    static bool Deassociate(Handle& h) {
        DeassociateObjAssimilation(h);
        return true;
    }
    // Blanks at the end of a text and the spelling "silmultaniously" are part of what is compared.
    // NotReadLocked and NegativeReaders share the first line with ERR02, so they differ in the
    // second line alone.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleAssimilation. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleAssimilation. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleAssimilation. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleAssimilation. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleAssimilation. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleAssimilation. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleAssimilation. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleAssimilation. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers,
             "Subroutine DeassociateObjAssimilation; module ModuleAssimilation. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleAssimilation, InstanceContract, AssimilationContract);
}  // namespace tidra::test

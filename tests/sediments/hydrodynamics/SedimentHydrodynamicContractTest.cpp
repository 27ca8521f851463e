// The instance contract of the sediment hydrodynamics front end: holders,
// kill codes, status answers and the lock texts with their console lines.
#include "SedimentHydrodynamicFixture.h"

#include "support/InstanceContract.h"

inline namespace TIDRA_FILE_ID {

using namespace ModuleSedimentHydrodynamic;
using tidra::LockCheck;
using tidra::test::QuotedLockText;

// Fits the front end to the typed suite InstanceContract. The base gets the routines that already
// have the expected shape as template arguments, and the static functions wrap those whose name or
// result differs. Associate and Deassociate return a constant true, so a failure shows only in
// STAT or in a stop.
struct SedimentHydrodynamicContract
    : tidra::test::ModuleRoutines<SedimentHydrodynamicHandle, Ready, KillSedimentHydrodynamic, Write_Lock,
                                  Write_Unlock, Read_Lock, Read_Unlock, SedimentHydrodynamicLocks> {
    static bool Associate(Handle h, Handle& n, int* STAT) {
        AssociateSedHydrodynamic(h, n, STAT);
        return true;
    }
    static void AssociateApp(Handle h, Handle& n) { AssociateObjSedHydrodynamic(h, n); }
    // An instance without a model on the test grid that alone holds its grid objects.
    static Handle Construct() {
        using tidra::test::WriteFile;
        // The start reads these files, so they must be written first. The list names no
        // consolidation files, because the model chosen below starts no consolidation.
        WriteFile("nomfich.dat", "SED_DAT : s.dat\nIN_BATIM : b.dat\nDOMAIN : d.dat\nROOT : run\n");
        WriteFile("b.dat", tidra::test::BathymetryFile::Regular(2, 3, {10, 10, 10, 10, 10, -99}).Text());
        WriteFile("d.dat", tidra::test::DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 4\n"
                                                    "LAYERTHICKNESS : 0.25 0.25 0.25 0.25\nTOTALTHICKNESS : 2\n"));
        // With Tidra2D the front end keeps both the soil and the consolidation handle null, so no
        // soil fake and no model files are needed here.
        WriteFile("s.dat", "HYDRO_MODEL : Tidra2D\n");
        ModuleTime::ComputeTimeHandle clock = nullptr;
        int stat = -1;
        ModuleTime::StartComputeTime1(clock, clock, tidra::test::Date(2003, 6, 1), tidra::test::Date(2003, 6, 2),
                                      3600.0f, 1.0f, false, &stat);
        ModuleBathymetry::BathymetryHandle b = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle hm = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle g = nullptr;
        ModuleGeometry::GeometryHandle geo = nullptr;
        ModuleMap::MapHandle m = nullptr;
        // Rows 0 to 3 and columns 0 to 4 are the 2 x 3 grid, cells 1 to 2 by 1 to 3, with one more
        // cell on each side.
        const tidra::Array2D<float> fluff(0, 3, 0, 4);
        Handle h = nullptr;
        // The same null handle goes in twice, which asks for a new instance; a live first handle
        // would make the second only join it. The grid handles are null too, so the start builds
        // those objects itself.
        StartSedimentHydrodynamic1(h, h, b, g, geo, hm, m, clock, fluff, &stat);
        EXPECT_EQ(stat, 0);
        // Gives back only this function's hold on the clock. The instance took its own at the
        // start, so the clock outlives this call.
        ModuleTime::KillComputeTime(clock);
        return h;
    }
    static bool Deassociate(Handle& h) {
        DeassociateObjSedHydrodynamic(h);
        return true;
    }
    static std::vector<QuotedLockText> Quoted() {
        // Joins the routine name and the error number: the first entry becomes "Subroutine
        // Write_Lock; module ModuleSedimentHydrodynamic. ERR02.". Blanks at the end of the console
        // texts belong to the printed line, so they must not be trimmed.
        const std::string m = "; module ModuleSedimentHydrodynamic. ";
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock" + m + "ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock" + m + "ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock" + m + "ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock" + m + "ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateObjSedHydrodynamic" + m + "ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
// The instantiation stands in the namespace of the suite, as GoogleTest requires for
// type-parameterized suites. The struct is still found by its bare name because its own namespace
// is inline.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleSedimentHydrodynamic, InstanceContract, SedimentHydrodynamicContract);
}  // namespace tidra::test

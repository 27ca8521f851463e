// The instance contract of the hydrodynamic record: holders, status answers
// and every misuse of its locks with its own texts.
#include "HydrodynamicModelFixture.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace HD = ModuleHydrodynamic;

struct HydrodynamicContract
    : tidra::test::ModuleRoutines<HD::HydrodynamicHandle, HD::Ready, HD::KillHydrodynamic, HD::Write_Lock,
                                  HD::Write_Unlock, HD::Read_Lock, HD::Read_Unlock, HD::HydrodynamicLocks> {
    static bool Associate(Handle h, Handle& n, int* STAT) {
        HD::AssociateHydrodynamic(h, n, STAT);
        return true;
    }
    static void AssociateApp(Handle h, Handle& n) { HD::AssociateHydrodynamicNoCheck(h, n); }
    // An instance as the model driver starts it, over a small model built
    // once (kept for the process: the instances the test kills release their
    // holds on it). The instance reads its files in the test's own directory.
    static Handle Construct() {
        static tidra::test::HydrodynamicModel model;
        tidra::test::HydrodynamicModel::Files("");
        if (!model.Map) model.Build();
        Handle h = nullptr;
        ModuleTurbulence::TurbulenceHandle turbulence = nullptr;
        ModuleSurface::SurfaceHandle surface = nullptr;
        ModuleBottom::BottomHandle bottom = nullptr;
        ModuleDischarges::DischargesHandle discharges = nullptr;
        ModuleAssimilation::AssimilationHandle assimilation = nullptr;
        HD::StartHydrodynamic1(h, h, model.Bathymetry, model.Grid, model.Geometry, model.HorizontalMap, model.Map,
                               assimilation, model.Time, turbulence, surface, bottom, discharges);
        return h;
    }
    static bool Deassociate(Handle&) { return false; }
    static std::vector<QuotedLockText> Quoted() {
        const std::string m = "; module ModuleHydrodynamic. ";
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock" + m + "ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock" + m + "ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock" + m + "ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock" + m + "ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Negative number of readers. "},
        };
    }
};

}  // namespace

namespace tidra::test {
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleHydrodynamic, InstanceContract, HydrodynamicContract);
}  // namespace tidra::test

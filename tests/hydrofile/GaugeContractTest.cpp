// The instance contract of the tide gauges: an instance built from a one-gauge
// tides file, holding the clock alone.
#include "hydrofile/Gauge.h"

#include "grid/GridFixtures.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Fits the gauge module to a typed suite of instance checks. One struct hands over the handle type
// and the lock routines, builds an instance on request and lists the texts expected when a lock
// call is refused. The suite drives it; nothing here runs a check by itself except the status test
// inside the construction.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace GA = ModuleGauge;

struct GaugeContract : tidra::test::ModuleRoutines<GA::GaugeHandle, GA::Ready, GA::KillGauge, GA::Write_Lock,
                                                   GA::Write_Unlock, GA::Read_Lock, GA::Read_Unlock, GA::GaugeLocks> {
    static void AssociateApp(Handle h, Handle& n) { GA::AssociateAppGauge(h, n); }
    // The grid comes before the gauges because the tides file places its gauge by cell, here (1,
    // 1), the single cell of a 1 by 1 grid.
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
        Handle gauges = nullptr;
        // Both handle arguments are the same null handle: with no instance to join, the call makes
        // a new one and stores it there.
        GA::ConstructGauges(gauges, gauges, b, clock, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        // Gives up this function's own use of the clock. The gauges took a second one at
        // construction, so the clock lives on with them.
        ModuleTime::KillComputeTime(clock, &stat);
        ModuleBathymetry::DeassociateObjBathymetry(b, &stat);
        return gauges;
    }
    static bool Deassociate(Handle&) { return false; }
    // The two ERR02 entries of Read_Unlock share their first text and differ in the second, so
    // both texts are needed to tell those refusals apart.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleGauge. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK."},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleGauge. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleGauge. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleGauge. ERR02.",
             "Fatal error. Number of writers."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleGauge. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleGauge. ERR02.",
             "Fatal error. Number of readers."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleGauge. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleGauge. ERR02.",
             "Fatal error. Negative number of readers."},
        };
    }
};

}  // namespace

namespace tidra::test {
// Google Test wants a typed suite instantiated in the namespace that defines it, hence the
// namespace reopened for this one line.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleGauge, InstanceContract, GaugeContract);
}  // namespace tidra::test

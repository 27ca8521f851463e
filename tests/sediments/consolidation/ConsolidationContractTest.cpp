// The instance contract of the consolidation model: holders, kill codes,
// status answers and the lock texts with their console lines; the status
// query.
#include "ConsolidationFakeBoxes.h"

#include "support/InstanceContract.h"

// Plugs the consolidation model into the shared instance contract and checks its status query
// directly. The traits struct hands the contract the model's handle type, its kill and lock
// routines, a way to build an instance, and the lock messages expected word for word. The typed
// suite is instantiated with that struct at the end of the file, outside this namespace. The
// status test works on the fixture with the fake box module instead.
inline namespace TIDRA_FILE_ID {

using namespace ModuleConsolidation;
using tidra::LockCheck;
using tidra::test::QuotedLockText;

struct ConsolidationContract
    : tidra::test::ModuleRoutines<ConsolidationHandle, Ready, KillConsolidation, Write_Lock, Write_Unlock, Read_Lock,
                                  Read_Unlock, ConsolidationLocks> {
    static constexpr bool LocksReportFatally = true;
    // Both handles go through unchanged: h is the instance already built and n the second handle
    // to be tied to it.
    static void AssociateApp(Handle h, Handle& n) { AssociateObjConsolidation(h, n); }
    // An instance on the test grid that alone holds its grid objects.
    static Handle Construct() {
        using tidra::test::WriteFile;
        // These four lines name the data, bathymetry, domain and root entries; the files they
        // point to are written next and must all exist before StartConsolidation runs.
        WriteFile("nomfich.dat", "CON_DAT : c.dat\nIN_BATIM : b.dat\nDOMAIN : d.dat\nROOT : run\n");
        WriteFile("b.dat", tidra::test::BathymetryFile::Regular(2, 3, {10, 10, 10, 10, 10, -99}).Text());
        WriteFile("d.dat", tidra::test::DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 4\n"
                                                    "LAYERTHICKNESS : 0.25 0.25 0.25 0.25\nTOTALTHICKNESS : 2\n"));
        WriteFile("c.dat", "");
        ModuleTime::ComputeTimeHandle clock = nullptr;
        int stat = -1;
        ModuleTime::StartComputeTime1(clock, clock, tidra::test::Date(2003, 6, 1), tidra::test::Date(2003, 6, 2),
                                      3600.0f, 1.0f, false, &stat);
        // The grid handles go in null and are locals, so no handle to them outlives this method
        // except through the instance.
        ModuleBathymetry::BathymetryHandle b = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle hm = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle g = nullptr;
        ModuleGeometry::GeometryHandle geo = nullptr;
        ModuleMap::MapHandle m = nullptr;
        // The bounds run one cell beyond the 2 x 3 grid on each side: rows 0 to 3 and columns 0 to
        // 4.
        const tidra::Array2D<float> fluff(0, 3, 0, 4);
        Handle h = nullptr;
        StartConsolidation(h, h, clock, b, hm, g, geo, m, fluff, &stat);
        EXPECT_EQ(stat, 0);
        // Gives up the test's own hold on the clock, since this local handle is out of reach once
        // the method returns.
        ModuleTime::KillComputeTime(clock);
        return h;
    }
    static bool Deassociate(Handle& h) {
        DeassociateObjConsolidation(h);
        return true;
    }
    // Each entry pairs a lock check with its kill code and console line. Spelling and trailing
    // blanks belong to the quoted text, and the ERR numbers do not follow the order of the list.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; ModuleConsolidation. ERR02",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; ModuleConsolidation. ERR01",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; ModuleConsolidation. ERR02",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; ModuleConsolidation. ERR01",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; ModuleConsolidation. ERR01",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; ModuleConsolidation. ERR01",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; ModuleConsolidation. ERR02",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; ModuleConsolidation. ERR03",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "DeassociateObjConsolidation; ModuleConsolidation. ERR01",
             "Fatal error. Negative number of users."},
        };
    }
};

using tidra::test::consolidation::ConsolidationFixture;
using ModuleConsolidationStatus = ConsolidationFixture;

TEST_F(ModuleConsolidationStatus, AnswersForNoInstanceAndForAReadLockedOne) {
    // The flags start true so that the three false answers show the query wrote them even for a
    // null handle.
    bool exists = true, read = true, write = true;
    GetConsolidationStatus(nullptr, &exists, &read, &write);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(read);
    EXPECT_FALSE(write);

    Build("");
    Read_Lock(Consolidation);
    // All flags are false by now, so the two true answers must come from this call.
    GetConsolidationStatus(Consolidation, &exists, &read, &write);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(read);
    EXPECT_FALSE(write);
    GetConsolidationStatus(Consolidation);  // nothing asked, nothing answered
    Read_Unlock(Consolidation);
}

}  // namespace

namespace tidra::test {
// The macro pastes the suite name into identifiers, so the name cannot be qualified; the
// instantiation therefore stands in the suite's own namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleConsolidation, InstanceContract, ConsolidationContract);
}  // namespace tidra::test

// The surface instance: construction and joining, the file names, the
// accessors, the status codes, the kill with the modules it shares, and the
// instance contract with the module's lock texts.
#include "SurfaceFixture.h"

#include "support/InstanceContract.h"

#include <filesystem>

namespace tidra::test {
// Exercises a surface instance from construction to its last release. The named tests build it
// through the fixture on the shared grid, read it through the getters and compare the grid's user
// counts before and after. The contract part supplies its own construction, on a grid whose
// handles are dropped at once, and hands the module's lock routines and texts to the shared typed
// suite. The tests rely on the files they write in the working directory, so the name file and
// data file must exist before a start.
inline namespace TIDRA_FILE_ID {

class ModuleSurfaceInstance : public SurfaceTest {};

TEST_F(ModuleSurfaceInstance, StartJoinsAndTheLastKillGivesEverythingBack) {
    // Counts are taken before the start, so each joined module must show exactly one more user
    // while the surface lives and the old count after its last kill.
    const std::vector<int> before = grid_.Users();
    WriteFile("surface.dat", ConstantBlock("O2", "DEFAULTVALUE : 5\n"));
    SU::SurfaceHandle first = nullptr;
    int stat = -1;
    Start(first, &stat);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stat, 0);
    for (std::size_t n = 0; n < before.size(); ++n) EXPECT_EQ(grid_.Users()[n], before[n] + 1) << "module " << n;
    EXPECT_EQ(first->Size, (Size3D{0, 5, 0, 6, 0, 2}));
    // The work size lies one cell inside the allocated size on either side: 0..5 gives 1..4, 0..6
    // gives 1..5 and 0..2 gives 1..1.
    EXPECT_EQ(first->WorkSize, (Size3D{1, 4, 1, 5, 1, 1}));
    EXPECT_EQ(first->Rugosity, 0.0025f);
    // The current time stays null because construction refreshes no property.
    EXPECT_EQ(first->CurrentTime.Year, ModuleTime::NullTimeValue);
    EXPECT_EQ(first->BeginTime.Day, 1.0f);
    EXPECT_EQ(first->EndTime.Day, 2.0f);
    EXPECT_EQ(first->PropertiesNumber, 1);
    EXPECT_EQ(first->ObjEnterData, nullptr);
    // Zero readers here show that construction returned the read locks on the grid data; one left
    // behind would block a later write lock.
    EXPECT_EQ(grid_.Bathymetry->Header.Readers, 0);
    EXPECT_EQ(grid_.Map->Header.Readers, 0);
    EXPECT_TRUE(std::filesystem::exists("surface.hdf"));

    // A second holder joins: nothing is read again.
    std::filesystem::remove("surface.dat");
    // A join needs no clock or grid handles, hence the null arguments in the call; the surface
    // already holds its own.
    SU::SurfaceHandle second = first;
    stat = -1;
    SU::StartSurface(first, second, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->Header.Users, 2);
    SU::SurfaceHandle third = nullptr;
    SU::AssociateSurface(first, third);
    EXPECT_EQ(third, first);
    EXPECT_EQ(first->Header.Users, 3);
    // Three users drop to one over these two kills. Each kill clears the handle it is given, while
    // the instance lives on for the remaining holder.
    SU::KillSurface(third, &stat);
    SU::KillSurface(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(first->Header.Users, 1);
    SU::KillSurface(first, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(grid_.Users(), before);
    // The handle is null by now, so a repeated kill reports a status instead of stopping.
    SU::KillSurface(first, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleSurfaceInstance, FileNamesAndGlobalKeywords) {
    // No SURF_HDF: the name is built from the root, the end date and "sur".
    Nomfich("SURF_DAT : surface.dat\n");
    SU::SurfaceObject& s = StartOn("RUGOSITY : 0.01\n");
    // The digits 03, 06 and 02 are the year, month and day of the run's end, 2 June 2003.
    EXPECT_EQ(TrimRight(s.ResultsFile), "run03060200.sur");
    EXPECT_TRUE(std::filesystem::exists("run03060200.sur"));
    EXPECT_EQ(s.Rugosity, 0.01f);
    EXPECT_EQ(s.PropertiesNumber, 0);
    EXPECT_EQ(s.FirstProperty, nullptr);
    EXPECT_EQ(s.ObjTimeSerie, nullptr);
    float rugosity = 0.0f;
    int stat = -1;
    SU::GetSurfaceRugosity(surface_, rugosity, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(rugosity, 0.01f);
    int ilb = 0, iub = 0, jub = 0, kub = 0;
    // Outputs passed as null are skipped without shifting the others: from 0, 5, 0, 6, 0, 2 the
    // call fills the first, second, fourth and sixth.
    SU::GetSurfaceSize(surface_, &ilb, &iub, nullptr, &jub, nullptr, &kub, &stat);
    EXPECT_EQ(std::vector<int>({ilb, iub, jub, kub}), std::vector<int>({0, 5, 6, 2}));
    EXPECT_EQ(surface_->Header.Readers, 0);

    // No SURF_DAT at all.
    Nomfich("");
    // The fixture's surface is still alive, so these counts include its share; the failed start
    // must add nothing to them and leave its handle null.
    const std::vector<int> before = grid_.Users();
    SU::SurfaceHandle other = nullptr;
    EXPECT_FATAL_REPORT(Start(other), "StartSurface - ModuleSurface - ERR11");
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(grid_.Users(), before);
}

TEST_F(ModuleSurfaceInstance, IdentifiersStatusCodesAndState) {
    int irrigation = 0, nitrate = 0, arsenic = 0, stress = 0;
    // Arguments go by position, but an ID is not its position: irrigation is the 23rd argument
    // with ID 24, nitrate the 24th with 13, arsenic the 25th with 22.
    SU::GetSurfacePropertiesIDs(nullptr, &stress, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, &irrigation, &nitrate, &arsenic);
    EXPECT_EQ(std::vector<int>({stress, irrigation, nitrate, arsenic}), std::vector<int>({2, 24, 13, 22}));
    std::vector<int> c(13, 0);
    // The thirteen codes are all different, so two outputs swapped in the argument list would
    // change the compared vector.
    SU::GetSurfaceStatusCodes(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11],
                              &c[12]);
    EXPECT_EQ(c, std::vector<int>({-99, 0, 1, 2, 7, 8, 9, 12, 18, 17, 16, 15, 20}));
    // The flags start true, so a call that left them unwritten would fail the check.
    bool exists = true, read = true, write = true;
    SU::GetSurfaceState(nullptr, &exists, &read, &write);
    EXPECT_FALSE(exists || read || write);
    int stat = -1;
    // A failed getter must leave its output alone, which the preset 3 makes visible.
    float rugosity = 3.0f;
    SU::GetSurfaceRugosity(nullptr, rugosity, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(rugosity, 3.0f);
}

TEST_F(ModuleSurfaceInstance, KillUnderALentViewStopsOnTheWriteLock) {
    StartOn(ConstantBlock("O2"));
    // Stands in for a getter that lends a view: one reader is counted, and the unget below must
    // return exactly that one.
    SU::Read_Lock(surface_);
    SU::View2D view = Property(SU::O2_).Field;
    int stat = -1;
    // The kill needs the write lock, which stops while a reader is counted. The instance survives
    // the stop, so the view can still be returned.
    EXPECT_STOP(SU::KillSurface(surface_, &stat), "Subroutine Write_Lock; module ModuleSurface. ERR01.");
    SU::UngetSurface2D(surface_, view, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(view.Data(), nullptr);
    // With no reader left, a second unget returns the idle status rather than taking the count
    // below zero.
    SU::UngetSurface2D(surface_, view, &stat);
    EXPECT_EQ(stat, IDLE_);
}

// ---------------------------------------------------------------------------
// The instance contract: each instance is built on a grid of its own, which
// it alone holds, so that its last kill frees everything.

SU::SurfaceHandle ConstructAlone() {
    BoxGrid grid;
    grid.Build(SurfaceBathymetry(), OneLayer());
    WriteFile("nomfich.dat", "SURF_DAT : surface.dat\nSURF_HDF : surface.hdf\n");
    WriteFile("surface.dat", "");
    SU::SurfaceHandle h = nullptr;
    // Both handles are null, which asks for a new instance; the join in the contract below passes
    // an existing one first.
    SU::StartSurface(h, h, grid.Clock, grid.Bathymetry, grid.Grid, grid.HorizontalMap, grid.Map, grid.Geometry);
    // Must follow the start, which joins the modules through these handles. Afterwards the surface
    // holds the remaining shares.
    grid.Release();
    return h;
}

struct SurfaceContract : ModuleRoutines<SU::SurfaceHandle, SU::Ready, SU::KillSurface, SU::Write_Lock,
                                        SU::Write_Unlock, SU::Read_Lock, SU::Read_Unlock, SU::SurfaceLocks> {
    static Handle Construct() { return ConstructAlone(); }
    // A null source is answered here, because passing it on with a null target would ask for a
    // construction without clock or grids. The result is true even then, so success is read from
    // STAT, not from the return value.
    static bool Associate(Handle h, Handle& n, int* STAT) {
        if (!h) {
            SetStat(STAT, NOT_CONSTRUCTED_);
            return true;
        }
        SU::StartSurface(h, n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, STAT);
        return true;
    }
    static void AssociateApp(Handle h, Handle& n) { SU::AssociateSurface(h, n); }
    static bool Deassociate(Handle&) { return false; }
    // Trailing blanks and spelling belong to the quoted texts and must match the module's. The two
    // Read_Unlock cases under ERR02 differ in their message alone, so the number does not tell
    // them apart.
    static std::vector<QuotedLockText> Quoted() {
        const std::string m = "; module ModuleSurface. ";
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
        };
    }
};

}  // namespace

// The contract type is found unqualified here because the namespace that encloses it is inline.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleSurface, InstanceContract, SurfaceContract);

}  // namespace tidra::test

// What other modules reach of the turbulence instance: status, lent fields and
// their releases, holders, the last kill and the locks.
#include "turbulence/TurbulenceFixture.h"

#include "hdf/Statistic.h"
#include "support/InstanceContract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using ModuleTurbulenceAccess = TurbulenceTest;
using TU::View2D;
using TU::View3D;

// Ready hands the state back through a reference; this wrapper returns it, so that the state can
// stand inside an expectation. A null handle may be passed and answers NOT_CONSTRUCTED_.
int ReadyOf(TU::TurbulenceHandle h) {
    int ready = 0;
    TU::Ready(h, ready);
    return ready;
}

TEST_F(ModuleTurbulenceAccess, StatusWithoutAndWithAnInstance) {
    // The flags start as true, so the call on a null handle has to clear all three of them; flags
    // that were merely left alone would fail the next expectation.
    bool exists = true, read = true, write = true;
    TU::GetTurbulenceStatus(nullptr, &exists, &read, &write);
    EXPECT_FALSE(exists || read || write);
    EXPECT_EQ(ReadyOf(nullptr), NOT_CONSTRUCTED_);
    Build(ConstantModels);
    View3D view;
    // A lent view keeps the instance read locked until it is released, which is why the status
    // that follows shows read without write.
    TU::GetVerticalViscosity(Turb, view);
    TU::GetTurbulenceStatus(Turb, &exists, &read, &write);
    EXPECT_TRUE(exists && read && !write);
    TU::UngetTurbulence3D(Turb, view);
    // The two lock flags are left out here: a caller may ask for existence alone.
    TU::GetTurbulenceStatus(Turb, &exists);
    EXPECT_TRUE(exists);

    // The eight codes come back through separate pointers. Position n must receive n + 1, so two
    // codes written in swapped places would show, and 0 marks a place that was not written.
    std::vector<int> codes(8, 0);
    TU::GetTurbulenceModelList(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6], &codes[7]);
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Readers counts lent views and not calls: one call that asks for two views raises it by 2, and
// each view needs a release of its own.
TEST_F(ModuleTurbulenceAccess, EachViewTakesAReadLockOfItsOwn) {
    Build(ConstantModels);
    View3D centres, corners;
    int stat = -1;
    TU::GetHorizontalViscosity(Turb, &centres, &corners, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Turb->Header.Readers, 2);
    // Equal data pointers show that a view looks into the instance's own field and is no copy of
    // it.
    EXPECT_EQ(centres.Data(), Turb->HorizontalViscosity.Data());
    EXPECT_EQ(corners.Data(), Turb->HorizontalViscosityCorner.Data());
    EXPECT_EQ(centres.GetBounds(), BoundsOf(S()));
    // The release empties the view and takes back one lock. The instance stays read locked through
    // the corners, and only the second release brings it to idle.
    TU::UngetTurbulence3D(Turb, centres, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(centres.Data(), nullptr);
    EXPECT_EQ(ReadyOf(Turb), READ_LOCKED_);
    TU::UngetTurbulence3D(Turb, corners, &stat);
    EXPECT_EQ(ReadyOf(Turb), IDLE_);

    // Neither view: status 0, no lock.
    stat = -1;
    TU::GetHorizontalViscosity(Turb, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(ReadyOf(Turb), IDLE_);

    // A release on an idle instance answers 9 and leaves the view.
    View3D kept = Turb->VerticalViscosity;
    // This view was taken straight from the field, with no accessor and so no lock behind it. The
    // release reports the state it found as its status and must not empty a view it did not count.
    TU::UngetTurbulence3D(Turb, kept, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_EQ(kept.Data(), Turb->VerticalViscosity.Data());
}

TEST_F(ModuleTurbulenceAccess, AccessorsLendNothingUnlessIdleOrReadLocked) {
    // MLD : 1 gives the instance a mixed layer depth, so that GetMixedLayerDepth is turned away
    // below because of the lock and not because its field is missing.
    Build(ConstantModels + "MLD : 1\n");
    using Call = std::function<void(TU::TurbulenceHandle, int*)>;
    // The accessors differ in the number of views, in how they take them and in their dimensions.
    // The lambdas bring them to one signature, with views that live only for the call.
    const std::vector<std::pair<std::string, Call>> accessors{
        {"GetHorizontalViscosity", [](TU::TurbulenceHandle h, int* s) { View3D a, b; TU::GetHorizontalViscosity(h, &a, &b, s); }},
        {"GetVerticalViscosity", [](TU::TurbulenceHandle h, int* s) { View3D a; TU::GetVerticalViscosity(h, a, s); }},
        {"GetVerticalDiffusivity", [](TU::TurbulenceHandle h, int* s) { View3D a; TU::GetVerticalDiffusivity(h, a, s); }},
        {"GetMixingLengthHorizontal", [](TU::TurbulenceHandle h, int* s) { View3D a, b; TU::GetMixingLengthHorizontal(h, &a, &b, s); }},
        {"GetMixingLengthVertical", [](TU::TurbulenceHandle h, int* s) { View3D a, b; TU::GetMixingLengthVertical(h, &a, &b, s); }},
        {"GetMixedLayerDepth", [](TU::TurbulenceHandle h, int* s) { View2D a; TU::GetMixedLayerDepth(h, a, s); }},
    };
    for (const auto& [name, call] : accessors) {
        SCOPED_TRACE(name);
        int stat = -1;
        call(nullptr, &stat);
        EXPECT_EQ(stat, NOT_CONSTRUCTED_);
        // The flag is set directly in the header, so the check does not lean on Write_Lock. It is
        // cleared at the end of the pass, because the next accessor starts on the same instance.
        Turb->Header.WriteLock = true;
        call(Turb, &stat);
        EXPECT_EQ(stat, WRITE_LOCKED_);
        EXPECT_EQ(Turb->Header.Readers, 0);
        Turb->Header.WriteLock = false;
    }
}

TEST_F(ModuleTurbulenceAccess, SwitchedOffFieldsAnswerOne) {
    Build(ConstantModels);
    View2D depth;
    int stat = -1;
    // Without MLD the depth has no array. The accessor then answers NOT_CONSTRUCTED_ although the
    // instance exists, so this status can mean a missing field as well as a missing instance.
    TU::GetMixedLayerDepth(Turb, depth, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(depth.Data(), nullptr);
    EXPECT_EQ(ReadyOf(Turb), IDLE_);

    View3D x, y;
    TU::GetMixingLengthHorizontal(Turb, &x, &y, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(y.Data(), Turb->MixingLengthHorizontal2.Data());
    // Both views go back first; otherwise the idle state expected after the refused call would not
    // show that this call took no lock.
    TU::UngetTurbulence3D(Turb, x);
    TU::UngetTurbulence3D(Turb, y);
    // Only a record without the lengths answers 1.
    Turb->MixingLengthHorizontalDefined = false;
    TU::GetMixingLengthHorizontal(Turb, &x, &y, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(ReadyOf(Turb), IDLE_);
    // The flag is put back so that the instance ends the test in the state its construction gave
    // it.
    Turb->MixingLengthHorizontalDefined = true;
}

TEST_F(ModuleTurbulenceAccess, VerticalMixingLengths) {
    // Any model but the closure: both views see the first length.
    Build(ConstantModels);
    View3D first, second;
    int stat = -1;
    TU::GetMixingLengthVertical(Turb, &first, &second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(first.Data(), Turb->MixingLengthVertical1.Data());
    EXPECT_EQ(second.Data(), Turb->MixingLengthVertical1.Data());
    // Two views of one and the same array still count as two readers, hence the two releases
    // below.
    EXPECT_EQ(Turb->Header.Readers, 2);
    TU::UngetTurbulence3D(Turb, first);
    TU::UngetTurbulence3D(Turb, second);
    EXPECT_EQ(Kill(), 0);

    // The closure: each view asked for is refreshed from the closure's own length.
    Build("MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\n");
    // The reference reaches into the closure that the instance holds, so it is good only until the
    // instance is killed.
    ModuleTurbGOTM::TurbGOTMRecord& closure = *Turb->ObjTurbGOTM;
    // Different values in the two lengths make it visible if one were copied into the place of the
    // other.
    closure.MixingLength1.Fill(3.0f);
    closure.MixingLength2.Fill(4.0f);
    // Only the second view is asked for, so only MixingLengthVertical2 takes the closure's 4,
    // while MixingLengthVertical1 keeps the null real until the next call asks for it.
    TU::GetMixingLengthVertical(Turb, nullptr, &second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second.Data(), Turb->MixingLengthVertical2.Data());
    for (float v : Turb->MixingLengthVertical2) ASSERT_EQ(v, 4.0f);
    for (float v : Turb->MixingLengthVertical1) ASSERT_EQ(v, NullReal);
    // The closure's length is borrowed just for the refresh. The lock that stays is on the
    // turbulence instance, whose field the caller sees.
    EXPECT_EQ(closure.Header.Readers, 0);
    TU::GetMixingLengthVertical(Turb, &first, nullptr, &stat);
    for (float v : Turb->MixingLengthVertical1) ASSERT_EQ(v, 3.0f);
    // One reader comes from the second view lent earlier and one from the first view lent just
    // now.
    EXPECT_EQ(Turb->Header.Readers, 2);
    TU::UngetTurbulence3D(Turb, first);
    TU::UngetTurbulence3D(Turb, second);

    // A closure that does not lend stops.
    closure.Header.WriteLock = true;
    // A write-locked closure refuses to lend its length. The error number tells which view was
    // being refreshed: ERR01 for the first, ERR03 for the second.
    EXPECT_STOP(TU::GetMixingLengthVertical(Turb, &first, nullptr, &stat),
                "Subroutine GetMixingLengthVertical; module ModuleTurbulence. ERR01");
    EXPECT_STOP(TU::GetMixingLengthVertical(Turb, nullptr, &second, &stat),
                "Subroutine GetMixingLengthVertical; module ModuleTurbulence. ERR03");
    closure.Header.WriteLock = false;
    // The header is set anew with one user, so that nothing the two stopped calls may have left in
    // it reaches the end of the test.
    Turb->Header = InstanceHeader{.Users = 1};
}

TEST_F(ModuleTurbulenceAccess, TheLastKillReleasesEverythingItHolds) {
    WriteFile("mld.dat", "");
    const std::string location = "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 2\nLOCALIZATION_K : 4\n"
                                 "<EndTimeSerie>\n";
    TurbGOTMBasin& b = Basin();
    // The basin holds these modules itself, so their counts do not fall to 0 after the kill. They
    // are noted before the construction and compared with the counts after it.
    const std::vector<int> before{b.Clock->Header.Users,         b.Bathymetry->Header.Users,
                                  b.HorizontalMap->Header.Users, b.Grid->Header.Users,
                                  b.Geometry->Header.Users,      b.Map->Header.Users};
    // This data switches on the closure, the mixed layer depth with its statistics and a time
    // series together, so that the last kill has all of them to release.
    Build("MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\nMLD : 1\nMLD_METHOD : 3\n"
          "STATISTICS_MLD : 1\nSTATISTICS_MLD_FILE : mld.dat\nTIME_SERIE : 1\nOUTPUT_TIME : 0 43200\n" + location);
    // The statistic numbers and the file name are copied now, because Turb is null after the last
    // kill and can no longer be asked for them.
    const int statisticMLD = Turb->ObjStatisticMLD, statisticBV = Turb->ObjStatisticMaxBV;
    const std::string series = TrimRight(Turb->ObjTimeSerie->OutputSeries(1).FileName);
    TU::TurbulenceHandle second = nullptr;
    ASSERT_EQ(ConstructInto(Turb, second), 0);
    EXPECT_EQ(Turb->Header.Users, 2);
    int stat = -1;
    TU::Kill_Turbulence(second, &stat);
    EXPECT_EQ(stat, 0);
    // The second handle was only one of two holders, so its kill lowers the count and leaves the
    // closure running. The state file must not exist before the last holder goes.
    EXPECT_FALSE(std::filesystem::exists("turb.fin"));
    EXPECT_EQ(Kill(), 0);
    EXPECT_EQ(Turb, nullptr);
    // The closure wrote its state; every module is back to its earlier holders.
    EXPECT_TRUE(std::filesystem::exists("turb.fin"));
    EXPECT_EQ((std::vector<int>{b.Clock->Header.Users, b.Bathymetry->Header.Users, b.HorizontalMap->Header.Users,
                                b.Grid->Header.Users, b.Geometry->Header.Users, b.Map->Header.Users}),
              before);
    // The statistics are gone and their file closed; the series ended.
    for (int id : {statisticMLD, statisticBV}) {
        bool alive = true;
        try {
            // Looking up a number that no longer belongs to a statistic stops, and the caught stop
            // is the proof that the statistic is gone.
            ModuleStatistic::LocateObjStatistic(id);
        } catch (const StopError&) {
            alive = false;
        }
        EXPECT_FALSE(alive) << id;
    }
    // The listing includes the error output of hdp, and searching for "rror" finds both Error and
    // error. A file that hdp cannot read properly would show up here.
    const std::string listing = CommandOutput("hdp list turb.tut 2>&1");
    EXPECT_EQ(listing.find("rror"), std::string::npos) << listing;
    EXPECT_FALSE(ReadLines(series).empty());
}

// ---------------------------------------------------------------------------
// The instance contract.

struct TurbulenceContract
    : ModuleRoutines<TU::TurbulenceHandle, TU::Ready, TU::Kill_Turbulence, TU::Write_Lock, TU::Write_Unlock,
                     TU::Read_Lock, TU::Read_Unlock, TU::TurbulenceLocks> {
    // An instance that alone holds its clock and grid modules.
    static Handle Construct() {
        // The construction finds its data file through nomfich.dat, whose IN_TURB line names
        // turb.dat, so both have to be there before the call.
        WriteFile("turb.dat", ConstantModels);
        WriteFile("nomfich.dat", "ROOT : run_\nIN_TURB : turb.dat\n");
        Handle h = nullptr;
        // The basin is local and gives up its own holds on return. The modules live on through the
        // holds that the instance took at construction.
        TurbGOTMBasin b;
        int stat = -1;
        // The first handle is the instance to join and the second receives the result. The first
        // is null here, so a new instance is built.
        TU::ConstructTurbulence(h, h, b.Grid, b.Geometry, b.Map, b.Bathymetry, b.HorizontalMap, b.Surface, b.Bottom,
                                b.Clock, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return h;
    }
    static bool Associate(Handle h, Handle& n, int* STAT) {
        // A further construction with the handle joins the instance.
        if (!h) {
            // A null handle would ask ConstructTurbulence for a new instance instead of a join, so
            // the answer is given here without calling it.
            SetStat(STAT, NOT_CONSTRUCTED_);
            return true;
        }
        // A join takes everything from the existing instance, so the grid, surface, bottom and
        // clock arguments may be null.
        TU::ConstructTurbulence(h, n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, STAT);
        return true;
    }
    static void AssociateApp(Handle h, Handle& n) { TU::AssociateTurbulence(h, n); }
    static bool Deassociate(Handle& h) {
        TU::DeassociateAppTurbulence(h);
        return true;
    }
    static std::vector<QuotedLockText> Quoted() {
        const std::string m = "; module ModuleTurbulence. ";
        // The texts are given as the module writes them, spelling included. Two of the Read_Unlock
        // checks share ERR02 and differ only in the second text.
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock" + m + "ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK."},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock" + m + "ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock" + m + "ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock" + m + "ERR02.",
             "Fatal error. Number of writers."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Number of readers."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Negative number of readers."},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppTurbulence" + m + "ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(ModuleTurbulence, InstanceContract, TurbulenceContract);

}  // namespace
}  // namespace tidra::test

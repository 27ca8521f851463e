// The settling instance: the instance contract with the module's lock texts,
// construction and destruction with the modules it holds, the work arrays,
// the accessors and the status codes.
#include "FreeVerticalMovementFixture.h"

#include "support/InstanceContract.h"

#include <algorithm>
#include <cmath>

// Runs the shared instance contract over the settling module, then checks on a small basin what a
// new instance holds, how holders are counted, when arrays are lent and which numbers the status
// codes have. SettlingContract gives the contract the module's routines, a way to build an
// instance and the expected lock messages. The other instance tests start from the fixture's fv,
// map, bottom and hydro, whose user counts include the fixture's own hold. Most calls pass a stat
// variable, which receives the answer that the test compares.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// The base takes the handle type, the state query, the kill and the lock routines as template
// arguments; the static functions below add what has to be written out for this module.
struct SettlingContract
    : ModuleRoutines<FV::FreeVerticalMovementHandle, FV::Ready, FV::Kill_FreeVerticalMovement, FV::Write_Lock,
                     FV::Write_Unlock, FV::Read_Lock, FV::Read_Unlock, FV::FreeVerticalMovementLocks> {
    // An instance on a basin of its own, which it alone holds.
    static Handle Construct() {
        ModuleMap::MapHandle map = SettlingMap();
        ModuleBottom::BottomHandle bottom = nullptr;
        ModuleHydrodynamic::HydrodynamicHandle hydro = new ModuleHydrodynamic::HydrodynamicObject;
        // The object comes straight from new, so its count is set by hand to 1 for this function's
        // own hold, which KillHydrodynamic gives up below.
        hydro->Header.Users = 1;
        Handle h = nullptr;
        ConstructSettling(h, map, bottom, hydro);
        // These kills must follow ConstructSettling: by then the instance has counted itself as a
        // user, so they drop the local holds and leave the modules alive for it.
        ModuleHydrodynamic::KillHydrodynamic(hydro);
        ModuleMap::KillMap(map);
        return h;
    }
    static void AssociateApp(Handle h, Handle& n) { AssociateAppHolder(h, n); }
    static bool Deassociate(Handle& h) {
        if (h) FV::DeassociateAppFreeVerticalMovement(h);
        return true;
    }
    static std::vector<QuotedLockText> Quoted() {
        // Shared middle of the routine texts: the first entry becomes "Subroutine Write_Lock;
        // module ModuleFreeVerticalMovement. ERR02.".
        const std::string m = "; module ModuleFreeVerticalMovement. ";
        // Spelling and trailing blanks are part of the expected texts, so tidying them changes
        // what is expected. Two Read_Unlock entries share ERR02 and differ only in their second
        // string.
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
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppFreeVerticalMovement" + m + "ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

// Runs the tests registered for InstanceContract with SettlingContract as their type; the first
// argument becomes the prefix of the suite's name.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleFreeVerticalMovement, InstanceContract, SettlingContract);

using ModuleFreeVerticalMovementInstance = SettlingBasin;

TEST_F(ModuleFreeVerticalMovementInstance, NewArraysHoldTheNullValueAndSizesComeFromTheGeometry) {
    EXPECT_EQ(fv->Size, map->ObjGeometry->Size);
    EXPECT_EQ(fv->WorkSize, map->ObjGeometry->WorkSize);
    // This is -9.9e15 as a 4-byte real holds it, widened to 8 bytes. Floats of that size lie 2^30
    // apart, so the double literal -9.9e15 differs by 524730368 and would not compare equal.
    const double widened = -9899999475269632.0;
    // Walks the storage as one flat range, whatever the bounds, so edge cells are checked too.
    auto all = [](const auto& a, auto value) {
        return std::all_of(a.Data(), a.Data() + a.Size(), [&](auto v) { return v == value; });
    };
    for (const Array3D<float>* a : {&fv->D, &fv->F, &fv->FluxCoefLower, &fv->FluxCoefCell, &fv->TI,
                                    &fv->SettlingVelocity, &fv->LowerFaceFlux})
        EXPECT_TRUE(all(*a, NullReal));
    EXPECT_TRUE(all(fv->DepositionFlux, NullReal));
    EXPECT_TRUE(all(fv->E, widened));
    EXPECT_TRUE(all(fv->VECG, widened));
    EXPECT_TRUE(all(fv->VECW, widened));
    EXPECT_EQ(fv->VECG.LBound(), fv->Size.KLB);
    EXPECT_EQ(fv->VECG.UBound(), fv->Size.KUB);
    EXPECT_EQ(fv->ActualTime[0], ModuleTime::NullTimeValue);
    EXPECT_EQ(ReadyOf(fv), IDLE_);
}

TEST_F(ModuleFreeVerticalMovementInstance, HoldersShareTheRecordAndTheLastReleasesTheModules) {
    // The record holds each module once: the map, the geometry, the bottom.
    EXPECT_EQ(fv->ObjMap, map);
    EXPECT_EQ(fv->ObjBottom, bottom);
    EXPECT_EQ(fv->ObjHydrodynamic, hydro);
    EXPECT_EQ(map->Header.Users, 2);  // the test and the record
    EXPECT_EQ(bottom->Header.Users, 2);
    EXPECT_EQ(hydro->Header.Users, 2);
    ASSERT_EQ(ModuleBottom::fake::Calls(), std::vector<std::string>{"Construct_Bottom"});

    FV::FreeVerticalMovementHandle second = fv;
    // The handle already points at the instance, so constructing again joins it and raises its
    // count from 1 to 2.
    Construct(second);
    EXPECT_EQ(second, fv);
    EXPECT_EQ(fv->Header.Users, 2);
    EXPECT_EQ(bottom->Header.Users, 2);  // nothing associated again

    int stat = -1;
    // With two users the kill clears the handle passed in and lowers the count; the modules stay
    // associated.
    FV::Kill_FreeVerticalMovement(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(fv->Header.Users, 1);
    EXPECT_EQ(bottom->Header.Users, 2);

    // The last user's kill releases the modules: their counts fall from 2 to 1, the test's own
    // hold, and KillBottom enters the call list for the first time.
    FV::Kill_FreeVerticalMovement(fv, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(fv, nullptr);
    EXPECT_EQ(ModuleBottom::fake::Calls(), (std::vector<std::string>{"Construct_Bottom", "KillBottom"}));
    EXPECT_EQ(bottom->Header.Users, 1);
    EXPECT_EQ(hydro->Header.Users, 1);
    EXPECT_EQ(map->Header.Users, 1);
}

TEST_F(ModuleFreeVerticalMovementInstance, KillAnswersWithoutInstanceAndWithoutUsers) {
    FV::FreeVerticalMovementHandle none = nullptr;
    int stat = -1;
    FV::Kill_FreeVerticalMovement(none, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    FV::DeassociateAppFreeVerticalMovement(none, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    // A count of 0 leaves nothing to count down, so the kill must refuse and keep both handle and
    // count.
    fv->Header.Users = 0;
    FV::Kill_FreeVerticalMovement(fv, &stat);
    EXPECT_EQ(stat, NO_USERS_ERR_);
    EXPECT_NE(fv, nullptr);
    EXPECT_EQ(fv->Header.Users, 0);
}

TEST_F(ModuleFreeVerticalMovementInstance, AccessorsLendOnlyWhenIdleOrReadLocked) {
    FV::View3D velocity;
    FV::View2D deposition;
    int stat = -1;
    // Giving back an array when none is lent answers with the idle state, not with success.
    FV::UngetFreeVerticalMovementArray(fv, velocity, &stat);
    EXPECT_EQ(stat, IDLE_);
    FV::Write_Lock(fv);
    // A refused request adds no reader and leaves the view null, so nothing has to be given back
    // after it.
    FV::GetSettlingVelocity(fv, velocity, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_EQ(fv->Header.Readers, 0);
    EXPECT_TRUE(velocity.IsNull());
    FV::Write_Unlock(fv);

    FV::GetSettlingVelocity(fv, velocity, &stat);
    EXPECT_EQ(stat, 0);
    FV::GetDepositionFlux(fv, deposition, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(velocity.Data(), fv->SettlingVelocity.Data());
    EXPECT_EQ(deposition.Data(), fv->DepositionFlux.Data());
    // Two loans make two readers, so two returns are needed; the second one below passes no view.
    EXPECT_EQ(fv->Header.Readers, 2);
    FV::UngetFreeVerticalMovementArray(fv, velocity, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(velocity.IsNull());
    FV::UngetFreeVerticalMovement(fv, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(ReadyOf(fv), IDLE_);
}

TEST(ModuleFreeVerticalMovementCodes, TableInOrderAndOnlyWhereAsked) {
    int c[12];
    // 555 is none of the expected codes, so an entry that was not written shows.
    std::fill(std::begin(c), std::end(c), 555);
    FV::GetFreeVerticalMovementStatusCodes(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9],
                                           &c[10], &c[11]);
    EXPECT_EQ(std::vector<int>(c, c + 12), (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12, 17, 16, 15, 18}));
    int fifth = 555;
    // Null pointers are skipped and the remaining arguments take their defaults; the fifth code is
    // 7, as c[4] above.
    FV::GetFreeVerticalMovementStatusCodes(nullptr, nullptr, nullptr, nullptr, &fifth);
    EXPECT_EQ(fifth, 7);
}

}  // namespace

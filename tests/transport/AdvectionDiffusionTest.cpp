// The transport instance: construction and joining, holders and destruction,
// the flux accessors, the boundary-condition codes, the fill and the locks.
#include "transport/AdvectionDiffusion.h"

#include "support/InstanceContract.h"
#include "transport/AdvectionDiffusionFixture.h"

#include <gtest/gtest.h>

namespace tidra::test {
// Exercises a transport instance from construction to its last release, partly through the shared
// InstanceContract suite and partly through tests on the basin fixture. The contract type gives
// that suite a way to build an instance, its lock and kill routines, and the texts of their stops.
// The fixture tests build a small basin, call the module and then read the instance's own fields.
// Two header counts carry much of the checking: Users for the holders of the instance and Readers
// for the arrays on loan.
inline namespace TIDRA_FILE_ID {

using AD::AdvectionDiffusionHandle;

// A new instance that alone holds its clock, bathymetry, grid, maps and geometry.
AdvectionDiffusionHandle NewInstance(const BathymetryFile& bathymetry, int layers) {
    // The geometry supplies four of the five modules the start needs: itself and the bathymetry,
    // map and grid handles read from it below. The clock is the one built apart.
    ModuleGeometry::GeometryHandle geometry = BuildGeometry(bathymetry, Layers(layers));
    ModuleTime::ComputeTimeHandle clock = BuildClock();
    ModuleBathymetry::BathymetryHandle b = geometry->ObjBathymetry;
    ModuleHorizontalMap::HorizontalMapHandle h = geometry->ObjHorizontalMap;
    ModuleHorizontalGrid::HorizontalGridHandle grid = geometry->ObjHorizontalGrid;
    AdvectionDiffusionHandle ad = nullptr;
    int stat = -1;
    // The same null handle is passed as slot and as result, which selects construction. A slot
    // that already holds an instance would be joined instead, as
    // StartingFromAHeldSlotJoinsWhateverItsLocks shows.
    AD::StartAdvectionDiffusion(ad, ad, b, geometry, h, grid, clock, &stat);
    EXPECT_EQ(stat, 0);
    // These kills give up the helper's own hold on the geometry and the clock. They must follow
    // the start, which needs both handles and takes the instance's own hold on the modules.
    ModuleGeometry::KillGeometry(geometry);
    ModuleTime::KillComputeTime(clock);
    return ad;
}

// Two rows by three columns need exactly six depths, hence the vector of six.
BathymetryFile SmallBasin() { return BathymetryFile::Regular(2, 3, std::vector<float>(6, 1.5f)); }

// Gives the contract template a function of the plain form (handle, ready) to take as an argument.
void ReadyOf(AdvectionDiffusionHandle h, int& ready) { AD::Ready(h, ready); }

// Binds the generic suite to this module: the template arguments name the state, kill and lock
// routines, and the static members below cover what differs in form, such as building an instance
// and joining one.
struct AdvectionDiffusionContract
    : ModuleRoutines<AdvectionDiffusionHandle, ReadyOf, AD::KillTransporte, AD::Write_Lock, AD::Write_Unlock,
                     AD::Read_Lock, AD::Read_Unlock, AD::AdvectionDiffusionLocks> {
    static Handle Construct() { return NewInstance(SmallBasin(), 2); }
    static void AssociateApp(Handle h, Handle& n) { AD::AssociateAdvectionDiffusion(h, n); }
    // A null handle is passed over instead of being handed to the module, and the result is true
    // either way.
    static bool Deassociate(Handle& h) {
        if (h) AD::DeassociateAdvectionDiffusion(h);
        return true;
    }
    // Pairs each lock check with the heading and the message of its stop. Neither text is enough
    // alone: both ERR02 entries of Read_Unlock share a heading and differ in the message, while
    // Read_Lock ERR01 and Read_Unlock ERR01 share the message and differ in the heading.
    static std::vector<QuotedLockText> Quoted() {
        // Middle part of the headings: "Subroutine Write_Lock" + m + "ERR02." gives "Subroutine
        // Write_Lock; module ModuleAdvectionDiffusion. ERR02."
        const std::string m = "; module ModuleAdvectionDiffusion. ";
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
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAdvectionDiffusion" + m + "ERR01.",
             "Fatal error. Negative number of users."},
        };
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(ModuleAdvectionDiffusion, InstanceContract, AdvectionDiffusionContract);

using ModuleAdvectionDiffusionInstance = AdvectionDiffusionBasin;

TEST_F(ModuleAdvectionDiffusionInstance, ConstructionFillsEveryArray) {
    Build(2, 3, 2, {1.5f});
    // The double arrays must hold exactly this value, while the float arrays are compared with
    // NullReal. The two are not interchangeable in the checks below.
    const double fill8 = -9899999475269632.0;
    EXPECT_EQ(ad->Header.Users, 1);
    int ready = 0;
    AD::Ready(ad, ready);
    EXPECT_EQ(ready, IDLE_);
    // Two rows, three columns and two layers give the work range 1..2, 1..3, 1..2. The full size
    // adds one cell on both sides of each direction: 0..3, 0..4, 0..3.
    EXPECT_EQ(ad->Size, (Size3D{0, 3, 0, 4, 0, 3}));
    EXPECT_EQ(ad->WorkSize, (Size3D{1, 2, 1, 3, 1, 2}));
    EXPECT_EQ(ad->VECG.LBound(1), 0);
    // The work vectors reach the largest of the three upper bounds 3, 4 and 3, so one vector can
    // serve a sweep along any direction.
    EXPECT_EQ(ad->VECG.UBound(1), 4);
    EXPECT_EQ(ad->VECW.UBound(1), 4);
    EXPECT_EQ(ad->Now.Year, ModuleTime::NullTimeValue);
    // An unset flux time goes with the refusal of the flux accessors before the first step, tested
    // in FluxesAreLentOnlyAtTheTimeOfTheirStep.
    EXPECT_EQ(ad->FluxTime.Year, NullReal);
    EXPECT_EQ(ad->ExternalVar->DT, NullReal);
    EXPECT_EQ(ad->ExternalVar->BoundaryCondition, NullInt);
    for (const Array3D<double>* a : {&ad->AdvFluxX, &ad->AdvFluxY, &ad->AdvFluxZ, &ad->DifFluxX, &ad->DifFluxY,
                                     &ad->DifFluxZ, &ad->E, &ad->OpenBoundaryFlux}) {
        EXPECT_EQ(a->LBound(3), 0);
        EXPECT_EQ(a->UBound(3), 3);
        // The two opposite corners lie outside the work range, so the fill has to cover the outer
        // cells as well.
        EXPECT_EQ((*a)(0, 0, 0), fill8);
        EXPECT_EQ((*a)(3, 4, 3), fill8);
    }
    for (const Array3D<float>* a : {&ad->D, &ad->F, &ad->TI}) EXPECT_EQ((*a)(2, 2, 1), NullReal);
    // One coefficient record mixes both fills: E starts at the double value, D and FluxE at
    // NullReal.
    const AD::StencilCoefs& s = ad->CoefHorizontalAdvectionYY(1, 1, 1);
    EXPECT_EQ(s.E, fill8);
    EXPECT_EQ(s.D, NullReal);
    EXPECT_EQ(s.FluxE, NullReal);
    EXPECT_EQ(ad->DiffusionCoef(3, 4, 3).Z, NullReal);
    EXPECT_EQ(ad->VECG(2), fill8);
}

// Here the rows are the longest direction, whereas the columns were in the 2 x 3 basin. With upper
// bounds 101, 51 and 11 the vectors must end at 101, so a length taken from the columns alone
// would fail.
TEST_F(ModuleAdvectionDiffusionInstance, WorkVectorsSpanEveryDirection) {
    // 100 x 50 columns and 10 layers: Size 0..101, 0..51, 0..11.
    Build(100, 50, 10, {10.0f});
    EXPECT_EQ(ad->VECG.LBound(1), 0);
    EXPECT_EQ(ad->VECG.UBound(1), 101);
    EXPECT_EQ(ad->VECW.LBound(1), 0);
    EXPECT_EQ(ad->VECW.UBound(1), 101);
}

TEST_F(ModuleAdvectionDiffusionInstance, StartingFromAHeldSlotJoinsWhateverItsLocks) {
    Build(2, 3, 2, {1.5f});
    const int geometryUsers = map->ObjGeometry->Header.Users;
    // The instance is write-locked on purpose: joining must succeed without waiting for an idle
    // state.
    AD::Write_Lock(ad);
    AdvectionDiffusionHandle slot = ad;
    AdvectionDiffusionHandle second = nullptr;
    // The module handles stay null because joining does not use them. Construction would stop on
    // the null clock, so a status of 0 also shows that nothing was constructed.
    ModuleBathymetry::BathymetryHandle b = nullptr;
    ModuleGeometry::GeometryHandle g = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle h = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    ModuleTime::ComputeTimeHandle clock = nullptr;
    int stat = -1;
    AD::StartAdvectionDiffusion(slot, second, b, g, h, grid, clock, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, ad);
    EXPECT_EQ(ad->Header.Users, 2);
    EXPECT_EQ(g, nullptr);  // nothing constructed or associated
    EXPECT_EQ(map->ObjGeometry->Header.Users, geometryUsers);
    AD::Write_Unlock(ad);
    // With two holders, this kill clears the handle passed in and lowers the count from 2 to 1.
    // The instance itself lives on behind ad.
    AD::KillTransporte(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(ad->Header.Users, 1);
}

TEST_F(ModuleAdvectionDiffusionInstance, StartingWithoutAClockStops) {
    Build(2, 3, 2, {1.5f});
    ModuleBathymetry::BathymetryHandle b = map->ObjBathymetry;
    ModuleGeometry::GeometryHandle g = map->ObjGeometry;
    ModuleHorizontalMap::HorizontalMapHandle h = map->ObjHorizontalMap;
    ModuleHorizontalGrid::HorizontalGridHandle grid = map->ObjHorizontalGrid;
    ModuleTime::ComputeTimeHandle clock = nullptr;
    // Taken before the failing start, so that a geometry associated ahead of the stop and never
    // released would show as a higher count.
    const int geometryUsers = g->Header.Users;
    AdvectionDiffusionHandle other = nullptr;
    EXPECT_STOP(AD::StartAdvectionDiffusion(other, other, b, g, h, grid, clock),
                "StartAdvectionDiffusion - ModuleAdvectionDiffusion - ERR02");
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(g->Header.Users, geometryUsers);
}

TEST_F(ModuleAdvectionDiffusionInstance, TheLastKillReleasesEveryModuleItHolds) {
    Build(2, 3, 2, {1.5f});
    AdvectionDiffusionHandle second = nullptr;
    int stat = -1;
    Start(ad);  // a second holder from the same slot
    // Copying the handle does not count as holding. The second user was added by the start above,
    // and this copy merely gives it a handle of its own to kill.
    second = ad;
    EXPECT_EQ(ad->Header.Users, 2);
    // Reads the counts through the map and not through ad, which is null by the time of the last
    // call.
    auto users = [&] {
        return std::vector<int>{map->ObjTime->Header.Users, map->ObjGeometry->Header.Users,
                                map->ObjHorizontalMap->Header.Users, map->ObjHorizontalGrid->Header.Users,
                                map->ObjBathymetry->Header.Users};
    };
    const std::vector<int> before = users();
    AD::KillTransporte(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    // The instance holds its modules once, however many holders it has itself. Going from two
    // holders to one therefore leaves the module counts alone, and the last kill lowers each of
    // them by one.
    EXPECT_EQ(users(), before);
    ASSERT_EQ(ad->Header.Users, 1);
    AD::KillTransporte(ad, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(ad, nullptr);
    std::vector<int> after = before;
    for (int& n : after) --n;
    EXPECT_EQ(users(), after);
}

TEST_F(ModuleAdvectionDiffusionInstance, FluxesAreLentOnlyAtTheTimeOfTheirStep) {
    Build(2, 3, 2, {1.5f});
    AD::View3D8 x, y, z;
    int stat = -1;
    // No step has run yet, so the call is refused: the view stays null and no reader is counted,
    // which leaves nothing to give back.
    AD::GetAdvFlux(ad, &x, &y, &z, &stat);
    EXPECT_EQ(stat, AD::FLUX_TIME_ERR_);
    EXPECT_EQ(x.Data(), nullptr);
    EXPECT_EQ(ad->Header.Readers, 0);

    StepArgs args;
    args.CalculateFluxes = true;
    Step(args);
    stat = -1;
    AD::GetAdvFlux(ad, nullptr, nullptr, nullptr, &stat);  // checks the time, lends nothing
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(ad->Header.Readers, 0);
    // Each view lent counts as one reader, so three views give 3, and the single diffusive flux
    // below brings the count to 4.
    AD::GetAdvFlux(ad, &x, &y, &z, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(x.Data(), ad->AdvFluxX.Data());
    EXPECT_EQ(z.Data(), ad->AdvFluxZ.Data());
    EXPECT_EQ(ad->Header.Readers, 3);
    AD::View3D8 d;
    AD::GetDifFlux(ad, nullptr, &d, nullptr, &stat);  // read-locked still lends
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(d.Data(), ad->DifFluxY.Data());
    EXPECT_EQ(ad->Header.Readers, 4);
    // Giving a view back clears it and takes off one reader. After the fourth the count is 0 and
    // the read lock is gone.
    for (AD::View3D8* v : {&x, &y, &z, &d}) {
        AD::UngetAdvectionDiffusion3Dreal8(ad, *v, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(v->Data(), nullptr);
    }
    EXPECT_FALSE(ad->Header.ReadLock);
    // This view is made straight from the array and was not lent. With no reader left, giving it
    // back reports IDLE_ and leaves the view as it was.
    AD::View3D8 spare = ad->AdvFluxX;
    AD::UngetAdvectionDiffusion3Dreal8(ad, spare, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_NE(spare.Data(), nullptr);

    // The clock moves on without a step, so the stored fluxes belong to an earlier time and are no
    // longer lent.
    Advance(60.0f);
    AD::GetDifFlux(ad, &x, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, AD::FLUX_TIME_ERR_);
    EXPECT_EQ(x.Data(), nullptr);
    EXPECT_EQ(ad->Header.Readers, 0);
    EXPECT_EQ(ad->Now.Year, ModuleTime::NullTimeValue);

    AdvectionDiffusionHandle none = nullptr;
    AD::GetAdvFlux(none, &x, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    // The fluxes are still out of date here, so WRITE_LOCKED_ also shows that the lock is checked
    // ahead of the time.
    AD::Write_Lock(ad);
    AD::GetAdvFlux(ad, &x, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    AD::Write_Unlock(ad);
}

TEST(ModuleAdvectionDiffusionCodes, RequestedCodesOnly) {
    int five = 0, eight = 0;
    // Null pointers stand for codes not wanted. Asking for the fifth and the eighth alone shows
    // that skipped arguments do not shift the others.
    AD::GetBoundaryConditionList(nullptr, nullptr, nullptr, nullptr, &five, nullptr, nullptr, &eight);
    EXPECT_EQ(five, 5);
    EXPECT_EQ(eight, 8);
    int codes[8] = {};
    AD::GetBoundaryConditionList(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6],
                                 &codes[7]);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(codes[n], n + 1);
}

}  // namespace
}  // namespace tidra::test

// The oil instance's contract, its accessors and holders, and its
// destruction.
#include "OilFixture.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Covers how an oil instance is held, locked, read from and freed. OilContract gives the shared
// instance suite the module's own routines, a way to build a slick and the expected lock messages.
// The other tests use the fixture's model and follow two counts in the header: Users, raised by a
// hold and lowered by a kill or a deassociation, and Readers, raised by a read lock or a lent
// view. A kill frees the slick only when the last user gives it up.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using tidra::test::QuotedLockText;

// An instance on a model of its own, which it alone then holds.
struct OilContract : ModuleRoutines<OL::OilHandle, OL::Ready, OL::KillOil, OL::Write_Lock, OL::Write_Unlock,
                                    OL::Read_Lock, OL::Read_Unlock, OL::OilLocks> {
    static constexpr bool LocksReportFatally = true;
    static bool Associate(Handle h, Handle& n, int* STAT) {
        OL::AssociateOil(h, n, STAT);
        return true;
    }
    static void AssociateApp(Handle h, Handle& n) { OL::AssociateObjOil(h, n); }
    static bool Deassociate(Handle& h) {
        if (h) OL::DeassociateObjOil(h);
        return true;
    }
    static Handle Construct() {
        WriteFile("bathymetry.dat", BathymetryFile::Regular(1, 1, {10}).Text());
        WriteFile("domain.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 1\nLAYERTHICKNESS : 1\n"
                                "DOMAINDEPTH : -99\n<enddomain>\n");
        WriteFile("oil.dat", kOilBase);
        const ModuleTime::DateTime begin = Date(2005, 3, 1);
        ModuleTime::ComputeTimeHandle clock = nullptr;
        ModuleBathymetry::BathymetryHandle bathymetry = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle hmap = nullptr;
        ModuleGeometry::GeometryHandle geometry = nullptr;
        ModuleMap::MapHandle map = nullptr;
        ED::EnterDataHandle file = nullptr;
        int stat = -1;
        // The order follows the arguments: the grid needs the bathymetry, the geometry needs the
        // grid and the horizontal map, and the map needs all of these and the clock. The oil comes
        // last, as it takes a hold on the whole model.
        ModuleBathymetry::STARTBATIM(bathymetry, bathymetry, "bathymetry.dat", std::nullopt, std::nullopt, &stat);
        ModuleTime::StartComputeTime1(clock, clock, begin, Date(2005, 3, 2), 60.0f, 1.0f, false, &stat);
        ModuleHorizontalGrid::ConstructHorizontalGrid(grid, grid, bathymetry, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(hmap, hmap, bathymetry, begin, &stat);
        ModuleGeometry::ConstructGeometry(geometry, geometry, bathymetry, grid, hmap, begin, "domain.dat", &stat);
        ModuleMap::ConstructMap(map, map, geometry, bathymetry, grid, hmap, clock, &stat);
        ED::ConstructEnterData("oil.dat", file, nullptr, 1, &stat);
        Handle oil = nullptr;
        OL::StartOil1(oil, oil, clock, bathymetry, hmap, grid, geometry, map, 60.0f, file, false, std::nullopt,
                      std::nullopt, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        // With the oil built, the file reader can go. The kills after it give up this function's
        // own holds; the oil's holds keep the six objects alive until its last kill.
        ED::KillEnterData(file, &stat);
        ModuleMap::KillMap(map, &stat);
        ModuleGeometry::KillGeometry(geometry, &stat);
        ModuleHorizontalMap::KillHorizontalMap(hmap, &stat);
        ModuleHorizontalGrid::KillHorizontalGrid(grid, &stat);
        ModuleBathymetry::DeassociateObjBathymetry(bathymetry, &stat);
        ModuleTime::KillComputeTime(clock, &stat);
        return oil;
    }
    // Each text is given letter for letter, spelling and end blanks included, with the routine and
    // error number that the stop must name.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; Module ModuleOil. ERR01",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; Module ModuleOil. ERR02",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; Module ModuleOil. ERR01",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; Module ModuleOil. ERR02",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; Module ModuleOil. ERR01",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; Module ModuleOil. ERR01",
             "Fatal error. Number of readers. "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; Module ModuleOil. ERR02",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; Module ModuleOil. ERR03",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateObjOil; Module ModuleOil. ERR01",
             "Fatal error. Negative number of users."},
        };
    }
};

using ModuleOilLifecycle = OilTest;

TEST_F(ModuleOilLifecycle, AccessorsFromIdleReadLockedAndWriteLocked) {
    OL::OilHandle h = Start(kOilBase + "OIL_BEACHING : 1\n");
    h->Density = 912.5f;
    float density = 0, api = 0;
    bool beaching = false;
    int method = 0;
    // Calls the four accessors and expects one status from them all. stat goes back to -1 before
    // each call, so a call that leaves it alone fails the check.
    const auto all = [&](int expected) {
        int stat = -1;
        OL::GetOilDensity(h, density, &stat);
        EXPECT_EQ(stat, expected);
        stat = -1;
        OL::GetOilAPI(h, api, &stat);
        EXPECT_EQ(stat, expected);
        stat = -1;
        OL::GetOilBeaching(h, beaching, &stat);
        EXPECT_EQ(stat, expected);
        stat = -1;
        OL::GetOilSpreadingMethod(h, method, &stat);
        EXPECT_EQ(stat, expected);
    };
    all(SUCCESS_);
    EXPECT_EQ(density, 912.5f);
    EXPECT_EQ(api, 30.0f);
    EXPECT_TRUE(beaching);
    EXPECT_EQ(method, OL::ThicknessGradient);
    // The accessors copy values out and leave no read lock behind; below, the count likewise stays
    // at the one lock the test took.
    EXPECT_EQ(h->Header.Readers, 0);

    OL::Read_Lock(h);
    density = api = 0;
    all(SUCCESS_);
    EXPECT_EQ(density, 912.5f);
    EXPECT_EQ(h->Header.Readers, 1);
    OL::Read_Unlock(h);

    OL::Write_Lock(h);
    // Cleared so that a refused call is seen to write nothing: density and method must still be 0
    // afterwards.
    density = api = 0;
    method = 0;
    all(WRITE_LOCKED_);
    EXPECT_EQ(density, 0.0f);
    EXPECT_EQ(method, 0);
    OL::Write_Unlock(h);

    OL::OilHandle none = nullptr;
    int stat = -1;
    OL::GetOilDensity(none, density, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleOilLifecycle, SpreadingVelocityLendsTwoViewsOrCopiesTheFayVelocity) {
    OL::OilHandle gradient = Start(kOilBase);
    OL::View2D x, y;
    float scalar = -1.0f;
    int stat = -1;
    // Under the default method the views point at the slick's own arrays, so each takes a read
    // lock, two in all, and both must be given back before the slick is idle again. The scalar
    // belongs to the Fay method and keeps its -1.
    OL::GetOilSpreadingVelocity(gradient, &x, &y, &scalar, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(x.Data(), gradient->SpreadingVelocityX.Data());
    EXPECT_EQ(y.Data(), gradient->SpreadingVelocityY.Data());
    EXPECT_EQ(scalar, -1.0f);
    EXPECT_EQ(gradient->Header.Readers, 2);
    OL::UngetOil2D(gradient, x, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_TRUE(x.IsNull());
    OL::UngetOil(gradient, y, &stat);  // the second release
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_TRUE(y.IsNull());
    int ready = 0;
    OL::Ready(gradient, ready);
    EXPECT_EQ(ready, IDLE_);
    // Given back once too often: the instance is idle.
    OL::UngetOil2D(gradient, x, &stat);
    // One release too many comes back as a status here, whereas Read_Unlock on an instance with no
    // readers is a fatal stop.
    EXPECT_EQ(stat, IDLE_);
    OL::UngetOil(gradient, x, &stat);
    EXPECT_EQ(stat, IDLE_);

    OL::OilHandle fay = Start(kOilBase + "SPREADINGMETHOD : Fay\n");
    fay->SpreadingVelocity = 0.25f;
    OL::View2D none;
    // Fay has one velocity for the slick, which is copied: the view stays null, no lock is taken
    // and there is nothing to give back.
    OL::GetOilSpreadingVelocity(fay, &none, &none, &scalar, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(scalar, 0.25f);
    EXPECT_TRUE(none.IsNull());
    OL::Ready(fay, ready);
    EXPECT_EQ(ready, IDLE_);

    int codes[2] = {0, 0};
    OL::GetOilSpreadingMethodCodes(&codes[0], &codes[1]);
    EXPECT_EQ(codes[0], 2);
    EXPECT_EQ(codes[1], 1);
}

TEST_F(ModuleOilLifecycle, StatusAndItsCodes) {
    OL::OilHandle h = Start(kOilBase);
    // Each flag starts at the opposite of what is expected, so a flag left unwritten fails.
    bool exists = false, read = true, write = true;
    OL::GetOilStatus(h, &exists, &read, &write);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(read);
    EXPECT_FALSE(write);
    OL::Read_Lock(h);
    OL::GetOilStatus(h, nullptr, &read, &write);
    EXPECT_TRUE(read);
    EXPECT_FALSE(write);
    OL::Read_Unlock(h);
    OL::OilHandle none = nullptr;
    read = write = exists = true;
    OL::GetOilStatus(none, &exists, &read, &write);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(read);
    EXPECT_FALSE(write);

    int codes[8];
    OL::GetOilStatusCodes(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6], &codes[7]);
    // Pinned as numbers, so a change in a code or in the order of the parameters fails here.
    EXPECT_EQ(std::vector<int>(codes, codes + 8), (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12}));
}

TEST_F(ModuleOilLifecycle, HoldersShareTheSlick) {
    OL::OilHandle h = Start(kOilBase);
    // A second construction on the handle builds nothing.
    OL::OilHandle again = h, copy = nullptr;
    int stat = -1;
    // The data file may be null because the handle already points at a slick: copy gets the same
    // handle and Users goes from 1 to 2.
    OL::StartOil1(again, copy, Clock, Bathymetry, HMap, Grid, Geometry, Map, DT, nullptr, false, std::nullopt,
                  std::nullopt, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(copy, h);
    EXPECT_EQ(h->Header.Users, 2);

    OL::OilHandle third = nullptr;
    OL::AssociateOil(h, third, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(third, h);
    EXPECT_EQ(h->Header.Users, 3);
    // Preset to h to show that a failed association leaves the target as it was.
    OL::OilHandle none = nullptr, untouched = h;
    OL::AssociateOil(none, untouched, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(untouched, h);

    OL::DeassociateObjOil(third);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(h->Header.Users, 2);
    OL::AssociateObjOil(h, third);
    EXPECT_EQ(h->Header.Users, 3);

    // Two users and more: a kill gives up the caller's hold only.
    EXPECT_EQ(Kill(third), SUCCESS_);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(Kill(copy), SUCCESS_);
    EXPECT_EQ(h->Header.Users, 1);
}

TEST_F(ModuleOilLifecycle, TheLastKillGivesTheModelBackItsHolds) {
    // Taken before there is an oil instance. Two slicks, one of them with a series, then take
    // holds on the model; equal counts after both kills show that the holds were neither kept nor
    // dropped twice.
    const std::vector<int> before = Users();
    WriteFile("nomfich.dat", "ROOT_SRT : res_\n");
    OL::OilHandle plain = Start(kOilBase);
    OL::OilHandle withSeries = Start(kOilBase + "OIL_TIMESERIE : balance\n", false, std::nullopt,
                                     "DT_OUTPUT_TIME : 60\n");
    ASSERT_TRUE(withSeries->TimeSerieOn);
    EXPECT_NE(withSeries->ObjTimeSerie, nullptr);
    EXPECT_EQ(plain->ObjTimeSerie, nullptr);
    EXPECT_EQ(Kill(plain), SUCCESS_);
    EXPECT_EQ(plain, nullptr);
    EXPECT_EQ(Kill(withSeries), SUCCESS_);
    EXPECT_EQ(Users(), before);
    // The series file was closed with its end.
    EXPECT_NE(ReadFile("res_balance.sro").find("<EndTimeSerie>"), std::string::npos);
    OL::OilHandle none = nullptr;
    EXPECT_EQ(Kill(none), NOT_CONSTRUCTED_);
}

TEST_F(ModuleOilLifecycle, KillOnAReadLockedSlickStopsInWriteLock) {
    OL::OilHandle h = Start(kOilBase);
    OL::Read_Lock(h);
    Output().Clear();
    int stat = -1;
    // KillOil takes the write lock before it frees, so an open read lock stops it there, and the
    // handle and the user count stay as they were. TearDown resets the header, so the lock left
    // open does not block the final kill.
    EXPECT_FATAL_REPORT(OL::KillOil(h, &stat), "Subroutine Write_Lock; Module ModuleOil. ERR01");
    EXPECT_EQ(Output().OutLines().at(0), " Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. ");
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(h->Header.Users, 1);
}

}  // namespace

namespace tidra::test {
// Stands in tidra::test because googletest wants a typed suite instantiated in the namespace that
// registers it. OilContract is found from here through the inline namespace above.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleOil, InstanceContract, OilContract);
}  // namespace tidra::test

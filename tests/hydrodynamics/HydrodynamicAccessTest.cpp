// The accessors, status queries and releases of the hydrodynamic record.
#include "hydrodynamics/Hydrodynamic.h"

#include "HydrodynamicFixture.h"

#include <gtest/gtest.h>

#include <string>

// Checks the access rules of the hydrodynamic record: which calls lend views of its arrays, how
// the reader count follows them, and what status a locked or missing record answers. The fixture
// allocates the arrays and sets the header by hand, so a test can put the record in any lock state
// directly. A lent view adds one reader and has to be given back through the release call for its
// rank and precision, while accessors that copy a value leave the count as it was.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace ModuleHydrodynamic;
using tidra::test::HydrodynamicTest;

// Sets up a record with one user and allocated arrays, without running a constructor. The handle h
// is the address of the fixture's own Hydro, so changes a test makes to the record are seen at
// once by the accessors.
class ModuleHydrodynamicAccess : public HydrodynamicTest {
protected:
    void SetUp() override {
        HydrodynamicTest::SetUp();
        Hydro.Header.Users = 1;
        AllocateVariables(Hydro);
    }
    void TearDown() override {
        // Resets the header first, so that no lock or reader count left by a test is still set
        // while the arrays are released.
        Hydro.Header = InstanceHeader{};
        DeallocateVariables(Hydro);
        HydrodynamicTest::TearDown();
    }
    int Readers() const { return Hydro.Header.Readers; }
    HydrodynamicHandle h = &Hydro;
};

TEST_F(ModuleHydrodynamicAccess, OneReadLockPerViewLent) {
    View3D8 x, y, z;
    int stat = -1;
    // Outputs passed as null are skipped and take no lock: one view asked for means one reader,
    // and all three mean three.
    GetWaterFluxes(h, nullptr, nullptr, &z, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Readers(), 1);
    EXPECT_EQ(z.Data(), Hydro.WaterFluxZ.Data());
    EXPECT_EQ(z.GetBounds(), BoundsOf(Hydro.Size));
    UngetHydrodynamic3Dreal8(h, z);
    GetWaterFluxes(h, &x, &y, &z, &stat);
    EXPECT_EQ(Readers(), 3);
    for (View3D8* v : {&x, &y, &z}) UngetHydrodynamic3Dreal8(h, *v);
    EXPECT_EQ(Readers(), 0);

    View3D4 w;
    // Asking for nothing is still a success and leaves the record without readers.
    GetVerticalVelocity(h, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Readers(), 0);
    GetVerticalVelocity(h, &w, nullptr, &stat);
    EXPECT_EQ(Readers(), 1);
    EXPECT_EQ(w.Data(), Hydro.VelocityW.Data());
    UngetHydrodynamic3Dreal4(h, w);

    // Two releases give idle; a third answers 9 and leaves its view alone.
    View3D4 u, v;
    GetHorizontalVelocity(h, u, v, &stat);
    EXPECT_EQ(Readers(), 2);
    UngetHydrodynamic3Dreal4(h, u, &stat);
    UngetHydrodynamic3Dreal4(h, v, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_TRUE(u.IsNull());
    int ready = 0;
    Ready(h, ready);
    EXPECT_EQ(ready, IDLE_);
    // This view is made straight from the array, so no read lock stands behind it. Releasing it on
    // an idle record must not bring the count below 0.
    View3D4 kept(Hydro.VelocityU);
    UngetHydrodynamic3Dreal4(h, kept, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_EQ(kept.Data(), Hydro.VelocityU.Data());

    View2D4 level, chezy;
    View3D8 discharge;
    GetWaterLevel(h, level);
    GetChezy(h, chezy);
    GetHydrodynamicDischargeFlow(h, discharge);
    GetHorizontalVelocityB(h, u, v);
    // One reader each for level, chezy and discharge, and two for the pair of old velocities.
    EXPECT_EQ(Readers(), 5);
    EXPECT_EQ(level.Data(), Hydro.WaterLevel.Data());
    EXPECT_EQ(chezy.Data(), Hydro.ChezyZ.Data());
    EXPECT_EQ(u.Data(), Hydro.VelocityUOld.Data());
    UngetHydrodynamic2Dreal4(h, level);
    UngetHydrodynamic2Dreal4(h, chezy);
    UngetHydrodynamic3Dreal8(h, discharge);
    UngetHydrodynamic3Dreal4(h, u);
    UngetHydrodynamic3Dreal4(h, v);
    EXPECT_EQ(Readers(), 0);
}

TEST_F(ModuleHydrodynamicAccess, RefusedStatesLendNothing) {
    Hydro.Header.WriteLock = true;
    View2D4 level;
    int stat = -1;
    GetWaterLevel(h, level, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_TRUE(level.IsNull());
    bool value = true;
    GetWaterDischargesOption(h, value, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    // Both locks at once is a state with no meaning of its own, so lending and value accessors
    // alike answer with the undefined error.
    Hydro.Header.ReadLock = true;
    GetWaterLevel(h, level, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    GetSubModelOption(h, value, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_EQ(Readers(), 0);
    Hydro.Header.ReadLock = false;
    // A release is checked against the state too: under a write lock it is refused.
    UngetHydrodynamic2Dreal4(h, level, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    Hydro.Header.WriteLock = false;
    GetWaterLevel(nullptr, level, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleHydrodynamicAccess, ValuesAndCodes) {
    Hydro.EVOLUTION = Residual_hydrodynamic;
    Hydro.WATER_DISCHARGES = true;
    Hydro.Direction = 2;
    Read_Lock(h);  // value accessors also work read-locked and leave the count as found
    int evolution = 0, stat = -1;
    int codes[5] = {-1, -1, -1, -1, -1};
    GetHydrodynamicEvolution(h, evolution, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    // The literal 4 pins the number behind Residual_hydrodynamic. The optional code outputs then
    // give the full set, 1 to 5.
    EXPECT_EQ(evolution, 4);
    EXPECT_EQ(stat, SUCCESS_);
    GetHydrodynamicEvolution(h, evolution, &codes[0], &codes[1], &codes[2], &codes[3], &codes[4]);
    EXPECT_EQ(std::vector<int>(codes, codes + 5), (std::vector<int>{1, 2, 3, 4, 5}));
    bool discharges = false, submodel = true;
    GetWaterDischargesOption(h, discharges);
    GetSubModelOption(h, submodel);
    EXPECT_TRUE(discharges);
    EXPECT_FALSE(submodel);
    int direction = 0, dx = 0, dy = 0, zero = 7, number = -1;
    GetHydrodynamicDirection(h, &direction, &dx, &dy);
    // Direction 2 is the record's current value; 1 and 2 are the codes returned for the two
    // directions.
    EXPECT_EQ(std::vector<int>({direction, dx, dy}), (std::vector<int>{2, 1, 2}));
    GetHydrodynamicZeroFlag(h, zero);
    EXPECT_EQ(zero, 0);
    std::string name = "x";
    GetHydrodynamicName(h, &number, &name);
    EXPECT_EQ(number, 0);
    // The name is a fixed 128 characters, all NUL here, and not an empty string; the initial "x"
    // shows that it is replaced.
    EXPECT_EQ(name, std::string(128, '\0'));
    View3D4 a(Hydro.VelocityU), b(Hydro.VelocityV);
    // Clears both views without touching the count: the one reader left is the Read_Lock taken
    // above.
    GetHydrodynamicEmptyViews(h, a, b);
    EXPECT_TRUE(a.IsNull() && b.IsNull());
    EXPECT_EQ(Readers(), 1);
    // Ends the read lock before the write lock is set below, so the status query sees one kind of
    // lock at a time.
    Read_Unlock(h);

    bool exists = true, read = true, write = true;
    for (int n = 0; n < 3; ++n) {
        // Without a record all three flags must be set to false, and the query can be repeated
        // with the same answer.
        GetHydrodynamicStatus(nullptr, &exists, &read, &write);
        EXPECT_FALSE(exists || read || write);
    }
    Hydro.Header.WriteLock = true;
    GetHydrodynamicStatus(h, &exists, &read, &write);
    EXPECT_TRUE(exists && write && !read);
    Hydro.Header.WriteLock = false;
    int c[8] = {};
    GetHydrodynamicStatusCodes(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    // The literal numbers fix the status codes themselves, so a renumbering fails here even if the
    // named constants still agree with each other.
    EXPECT_EQ(std::vector<int>(c, c + 8), (std::vector<int>{-99, 0, 1, 2, 12, 9, 7, 8}));
}

}  // namespace

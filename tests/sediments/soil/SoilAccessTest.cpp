// The soil's accessors: lent views and their read locks, the releases, the
// soil surface built once from the topography, and the status queries.
#include "SoilFixture.h"

#include "foundation/Instance.h"
#include "sediments/soil/SoilInternal.h"

#include <functional>

namespace tidra::test::soil {
// These tests call the module's free functions on one constructed soil record and compare the
// results with the record's own fields. A getter adds one read lock for each view it is asked for
// and each release takes one off, so the reader count is checked next to the data pointers. A
// record starts with its arrays allocated and no reader, and a test must release what it borrowed
// before it can expect zero. Refusals are provoked by a null handle, a write lock or a lock on the
// bathymetry.
inline namespace TIDRA_FILE_ID {

class ModuleSoilAccess : public SoilFixture {
protected:
    void SetUp() override {
        SoilFixture::SetUp();
        // Comes after the base set-up, because the arrays are allocated in the record that Me()
        // returns.
        AllocateVariables(Me());
    }
    int Readers() { return Me().Header.Readers; }
};

TEST_F(ModuleSoilAccess, EachGetterLendsTheRecordArrayUnderOneReadLockAndItsReleaseGivesItBack) {
    SoilHandle h = Soil.get();
    SoilObject& me = Me();
    int stat = -1;
    View3DReal8 x, y, z;
    View2DReal8 surface;
    GetSoilWaterFluxes(h, &x, &y, &z, &surface, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Readers(), 4);
    EXPECT_EQ(x.Data(), me.WaterFluxX.Data());
    EXPECT_EQ(y.Data(), me.WaterFluxY.Data());
    EXPECT_EQ(z.Data(), me.WaterFluxZ.Data());
    EXPECT_EQ(surface.Data(), me.WaterFluxSurface.Data());
    // One call drops one lock, so the count falls from 4 to 1 in this loop and the 2-D release
    // after it brings it to 0.
    for (View3DReal8* v : {&x, &y, &z}) {
        UngetSoil3Dreal8(h, *v, &stat);
        EXPECT_EQ(stat, 0);
    }
    UngetSoil2Dreal8(h, surface, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(surface.IsNull());
    EXPECT_EQ(Readers(), 0);

    // One array per getter, each to its own release.
    struct Case {
        std::function<void(View3DReal4&)> get;
        const float* lent;
    };
    // The second velocity output is passed as null, so this getter takes a single lock like the
    // others and the shared check of Readers() holds.
    for (const Case& c : {Case{[&](View3DReal4& v) { GetSoilHorizontalVelocity(h, &v, nullptr, &stat); },
                               me.VelocityU.Data()},
                          Case{[&](View3DReal4& v) { GetSoilVerticalVelocity(h, &v, &stat); }, me.VelocityW.Data()},
                          Case{[&](View3DReal4& v) { GetSoilDiffusionField(h, &v, &stat); },
                               me.DiffusionFactor.Data()},
                          Case{[&](View3DReal4& v) { GetSoilWaterPercentage(h, v, &stat); },
                               me.WaterPercentage.Data()}}) {
        View3DReal4 v;
        // Reset so that the 0 expected next must come from this getter and not from the release of
        // the previous case.
        stat = -1;
        c.get(v);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(v.Data(), c.lent);
        EXPECT_EQ(Readers(), 1);
        UngetSoil3Dreal4(h, v, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(Readers(), 0);
    }

    View3DReal8 discharges;
    GetSoilDischargesFluxes(h, &discharges, &stat);
    detail::OverWork(me, [&](int i, int j, int k) { EXPECT_EQ(discharges(i, j, k), 0.0); });
    UngetSoil3Dreal8(h, discharges, &stat);
    View3DReal8 dry, dryOld;
    GetSoilDryVolume(h, &dry, &dryOld, &stat);
    EXPECT_EQ(dry.Data(), me.DryVolume.Data());
    EXPECT_EQ(dryOld.Data(), me.DryVolumeOld.Data());
    UngetSoil3Dreal8(h, dry, &stat);
    UngetSoil3Dreal8(h, dryOld, &stat);
    EXPECT_EQ(Readers(), 0);
}

TEST_F(ModuleSoilAccess, TwoArraysOfOneCallHoldTwoLocksAndTheInstanceIsIdleAfterBothReleases) {
    SoilHandle h = Soil.get();
    int stat = -1;
    View3DReal8 v, old;
    GetSoilWaterVolume(h, &v, &old, &stat);
    EXPECT_EQ(Readers(), 2);
    UngetSoil3Dreal8(h, v, &stat);
    int ready = 0;
    // One of the two locks is still held, so the instance must not count as idle yet.
    Ready(h, ready);
    EXPECT_EQ(ready, READ_LOCKED_);
    UngetSoil3Dreal8(h, old, &stat);
    Ready(h, ready);
    EXPECT_EQ(ready, IDLE_);
    // A release on an idle instance answers 9 and keeps the view.
    GetSoilWaterVolume(h, &v, nullptr, &stat);
    // A successful release nulls the view it is given, so a copy is needed to have a live view for
    // the surplus release.
    View3DReal8 kept = v;
    UngetSoil3Dreal8(h, v, &stat);
    UngetSoil3Dreal8(h, kept, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_FALSE(kept.IsNull());
    // No output asked for: no lock.
    GetSoilWaterVolume(h, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Readers(), 0);
}

TEST_F(ModuleSoilAccess, GettersAndReleasesRefuseAStateTheyCannotServe) {
    int stat = 0;
    View3DReal8 v;
    GetSoilWaterVolume(nullptr, &v, nullptr, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_TRUE(v.IsNull());
    UngetSoil3Dreal8(nullptr, v, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    SoilHandle h = Soil.get();
    Write_Lock(h);
    View2DReal4 surface;
    GetSoilSurface(h, surface, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_TRUE(surface.IsNull());
    // The refusal comes before the surface is built: the array stays unallocated and no reader is
    // counted.
    EXPECT_FALSE(Me().SoilSurface.Allocated());
    EXPECT_EQ(Readers(), 0);
    Write_Unlock(h);
}

TEST_F(ModuleSoilAccess, TheSurfaceIsTheTopographyOverTheWorkDomainBuiltOnce) {
    SoilHandle h = Soil.get();
    const Size3D& s = Me().Size;
    const Size3D& w = Me().WorkSize;
    Array2D<float>& topography = Me().ObjBathymetry->Topography;
    topography = Array2D<float>(s.ILB, s.IUB, s.JLB, s.JUB);
    // The value tells the cell, for instance 21 at (2, 1) and 12 at (1, 2), so swapped indices
    // would show.
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) topography(i, j) = 10.0f * i + j;
    int stat = -1;
    View2DReal4 surface;
    GetSoilSurface(h, surface, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_EQ(Readers(), 1);
    // The topography is read under the bathymetry's own lock, which must be gone again when the
    // getter returns.
    EXPECT_EQ(Me().ObjBathymetry->Header.Readers, 0);
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            // The array spans the full size, but cells outside the work domain hold the fill value
            // even though the topography has numbers there.
            const bool work = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB;
            EXPECT_EQ(surface(i, j), work ? 10.0f * i + j : -9.9e15f) << i << "," << j;
        }
    topography(w.ILB, w.JLB) = 42.0f;  // a second call lends the same array, not read again
    View2DReal4 again;
    GetSoilSurface(h, again, &stat);
    EXPECT_EQ(again.Data(), surface.Data());
    // Still the value of the first build and not 42, since the getter builds the surface just
    // while it is missing.
    EXPECT_EQ(again(w.ILB, w.JLB), 10.0f * w.ILB + w.JLB);
    UngetSoil2Dreal4(h, surface, &stat);
    UngetSoil2Dreal4(h, again, &stat);
    EXPECT_EQ(Readers(), 0);
}

TEST_F(ModuleSoilAccess, TheSurfaceStopsWhenTheTopographyIsRefused) {
    ModuleBathymetry::BathymetryHandle b = Me().ObjBathymetry;
    // With the bathymetry write-locked its getter refuses the topography. The surface has not been
    // built yet in this test, so the soil getter needs it and stops.
    b->Header.WriteLock = true;
    View2DReal4 surface;
    EXPECT_FATAL_REPORT(GetSoilSurface(Soil.get(), surface), "GetSoilSurface; ModuleSoil. ERR04");
    b->Header.WriteLock = false;
}

TEST_F(ModuleSoilAccess, StatusAndStatusCodes) {
    // All start as true, so the null handle has to overwrite each of them to pass.
    bool exists = true, readLocked = true, writeLocked = true;
    GetSoilStatus(nullptr, &exists, &readLocked, &writeLocked);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(readLocked);
    EXPECT_FALSE(writeLocked);
    View3DReal4 v;
    GetSoilVerticalVelocity(Soil.get(), &v);
    GetSoilStatus(Soil.get(), &exists, &readLocked, &writeLocked);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(readLocked);
    EXPECT_FALSE(writeLocked);
    UngetSoil3Dreal4(Soil.get(), v);
    int c[8] = {};
    GetSoilStatusCodes(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    EXPECT_EQ(std::vector<int>(c, c + 8), (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12}));
}

}  // namespace
}  // namespace tidra::test::soil

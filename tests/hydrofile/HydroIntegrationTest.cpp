// Integration periods: registration, the running means, the close with the
// vertical flux by continuity, the lent arrays, the holders and the locks.
#include "hydrofile/HydroIntegration.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Feeds small synthetic fields to the integration module and compares the arrays of its periods
// with values worked out in the tests. The fixture starts one instance; Add registers a period on
// it and Call passes in one model step built by StepOf, after which a test looks into H->Periods
// or borrows the arrays through the getters. The step number sets both the field values and the
// time, so the tests feed steps upwards from 1. H, Stat and Boundary are shared by the helpers,
// and the reader count and lock flags in the header decide whether a call is accepted.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::Date;
namespace HI = ModuleHydroIntegration;
namespace MT = ModuleTime;

// A 4 x 4 x 2 model: cells 1..4 in I and J, layers 1..2, arrays one wider.
constexpr Size3D Work{1, 4, 1, 4, 1, 2};
// The margin is needed because the balance of a cell reads the faces at i + 1 and j + 1, and the
// vertical flux above layer 2 is stored at k = 3.
const Bounds<3> Wide = BoundsOf(Size3D{0, 5, 0, 5, 0, 3});

struct Step {
    Array3D<double> FluxX{Wide}, FluxY{Wide}, Discharge{Wide}, VolumeNew{Wide}, VolumeOld{Wide};
    Array3D<int> FacesU{Wide}, FacesV{Wide};
};

// Fields of step s that change from step to step and from cell to cell.
Step StepOf(int s) {
    Step f;
    // The margin is filled as well, since the faces at i = 5 and j = 5 enter the balance of the
    // cells at i = 4 and j = 4.
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j <= 5; ++j)
            for (int i = 0; i <= 5; ++i) {
                // At (2, 3, 1) this gives 1.25 + 0.1 * s, so steps 1 to 3 hold 1.35, 1.45 and
                // 1.55. The change with s tells a true mean from a copy of the last step.
                f.FluxX(i, j, k) = 0.5 * i - 0.25 * j + k + 0.1 * s;
                f.FluxY(i, j, k) = -0.3 * i + 0.2 * j * k - 0.05 * s;
                // One column discharges in all its layers, with 2.5, 3.5 and 4.5 in steps 1 to 3.
                f.Discharge(i, j, k) = (i == 2 && j == 3) ? 1.5 + s : 0.0;
                f.VolumeOld(i, j, k) = 1000.0 + 10.0 * i + j + 100.0 * k + 7.0 * (s - 1);
                // The new volume of a step differs from the old volume of the next one by 0.5 * i
                // * s. Summing the changes of three steps would give 21 + 3 * i, while last new
                // minus first old gives 21 + 1.5 * i, so the balance test can tell the two apart.
                f.VolumeNew(i, j, k) = 1000.0 + 10.0 * i + j + 100.0 * k + 7.0 * s + 0.5 * i * s;
                f.FacesU(i, j, k) = 1;
                f.FacesV(i, j, k) = (s == 2 && i == 3 && j == 2) ? 1 : 0;
            }
    return f;
}

class ModuleHydroIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // H is null here, so the call creates an instance and writes its handle back into H. With
        // an existing instance as first argument it adds a holder instead, as HoldersAndKill
        // shows.
        HI::StartHydroIntegration(H, H, &Stat);
        ASSERT_EQ(Stat, 0);
        Boundary.Allocate(BoundsOf(Size2D{0, 5, 0, 5}), 0);
        // The single boundary cell, whose vertical flux must stay zero when a period closes.
        Boundary(4, 4) = 1;
    }
    // A kill sets the handle it is given to null, so the loop ends, and it does nothing if the
    // test has already released H.
    void TearDown() override {
        while (H) HI::KillHydroIntegration(H);
    }
    void Add(float dt, float modelDT, const Size3D& w = Work) {
        // -1 is not one of the module's status codes, so a call that leaves Stat unwritten cannot
        // pass for a success.
        Stat = -1;
        HI::AddHydroIntegrationPeriod(H, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, dt, T0, modelDT, Boundary, &Stat);
    }
    void Call(int s, float modelDT) {
        const Step f = StepOf(s);
        Stat = -1;
        HI::ModifyHydroIntegration(H, f.FluxX, f.FluxY, f.Discharge, f.FacesU, f.FacesV, f.VolumeNew, f.VolumeOld,
                                   MT::TimePlusSeconds(T0, modelDT * static_cast<float>(s)), &Stat);
    }
    // Periods stand in the order of registration. n must be below Periods.size().
    HI::IntegrationPeriod& Period(std::size_t n = 0) {
        auto it = H->Periods.begin();
        std::advance(it, static_cast<long>(n));
        return *it;
    }

    HI::HydroIntegrationHandle H = nullptr;
    Array2D<int> Boundary;
    MT::DateTime T0 = Date(2004, 6, 1);
    int Stat = -1;
};

TEST_F(ModuleHydroIntegrationTest, RegistrationFindsOrCreatesByLengthAndBounds) {
    Add(1800.0f, 600.0f);
    EXPECT_EQ(Stat, 0);
    Add(1800.0f, 600.0f);
    ASSERT_EQ(H->Periods.size(), 1u);
    Add(1200.0f, 600.0f);
    Add(1800.0f, 600.0f, Size3D{1, 3, 1, 4, 1, 2});
    ASSERT_EQ(H->Periods.size(), 3u);
    const HI::IntegrationPeriod& p = Period();
    EXPECT_EQ(p.StepCount, 0);
    // Before any step StartTime lies one model step, 600 s, after T0, while EndTime is still T0
    // itself.
    EXPECT_TRUE(MT::TimeEqual(p.StartTime, MT::TimePlusSeconds(T0, 600.0f)));
    EXPECT_TRUE(MT::TimeEqual(p.EndTime, T0));
    EXPECT_EQ(p.StartVolume.GetBounds(), Wide);
    EXPECT_EQ(p.StartVolume(0, 0, 0), -9899999475269632.0);
    EXPECT_EQ(p.BoundaryPoints2D(4, 4), 1);
    EXPECT_EQ(p.WaterFluxZ(2, 2, 2), 0.0);

    // Both periods are fed by one call, each over its own bounds.
    for (int s = 1; s <= 3; ++s) Call(s, 600.0f);
    EXPECT_EQ(Period(0).StepCount, 3);  // closed by the third step
    EXPECT_EQ(Period(1).StepCount, 1);  // closed by the second, restarted by the third
    EXPECT_EQ(Period(2).StepCount, 3);

    // Not idle: the Ready code, nothing registered.
    HI::Read_Lock(H);
    Add(900.0f, 600.0f);
    EXPECT_EQ(Stat, 7);
    Call(4, 600.0f);
    EXPECT_EQ(Stat, 7);
    HI::Read_Unlock(H);
    EXPECT_EQ(H->Periods.size(), 3u);
}

TEST_F(ModuleHydroIntegrationTest, PeriodsStartAccumulateAndClose) {
    struct Case {
        float IntegrationDT;
        int Calls;
        int StepCountAfter;
        bool Closed;  // the last call closed the period
    };
    // With steps of 600 s, a period of 600 s closes on its first step and one of 1800 s on its
    // third. The count survives the close and is reset by the step that follows, which is why four
    // calls leave 1.
    for (const Case c : {Case{600.0f, 1, 1, true}, Case{1800.0f, 2, 2, false}, Case{1800.0f, 3, 3, true},
                         Case{1800.0f, 4, 1, false}}) {
        SCOPED_TRACE(c.Calls);
        HI::HydroIntegrationHandle other = nullptr;
        // Sets the fixture's instance aside and leaves H null, so each case starts a new instance
        // while Add, Call and Period go on using H.
        std::swap(other, H);
        HI::StartHydroIntegration(H, H, &Stat);
        Add(c.IntegrationDT, 600.0f);
        for (int s = 1; s <= c.Calls; ++s) Call(s, 600.0f);
        const HI::IntegrationPeriod& p = Period();
        EXPECT_EQ(p.StepCount, c.StepCountAfter);
        // The mean of the steps since the start.
        const int first = c.Calls - c.StepCountAfter + 1;
        // After three calls the mean covers steps 1 to 3 and is 1.45. After four, first is 4 - 1 +
        // 1 = 4, so it is the value of step 4 alone, 1.65.
        double mean = 0.0;
        for (int s = first; s <= c.Calls; ++s) mean += StepOf(s).FluxX(2, 3, 1);
        mean /= c.StepCountAfter;
        EXPECT_NEAR(p.WaterFluxX(2, 3, 1), mean, 1e-12);
        // The vertical flux is written at the close and is back at zero once the next step has
        // restarted the period.
        EXPECT_EQ(p.WaterFluxZ(2, 2, 2) != 0.0, c.Closed);
        EXPECT_EQ(p.OpenPoints3D(2, 2, 1), c.Closed ? 1 : 0);
        // A face open in one step only stays open to the end of the period.
        if (c.IntegrationDT == 1800.0f && c.Calls == 3) {
            EXPECT_EQ(p.ComputeFacesV3D(3, 2, 1), 1);
        }
        if (c.Calls == 4) {
            // Step 4 began a new period with this face closed, so the opening in step 2 no longer
            // counts.
            EXPECT_EQ(p.ComputeFacesV3D(3, 2, 1), 0);
        }
        HI::KillHydroIntegration(H);
        // Hands the fixture's own instance back for TearDown to release.
        H = other;
    }
}

TEST_F(ModuleHydroIntegrationTest, VerticalFluxClosesTheVolumeBalance) {
    Add(1800.0f, 600.0f);
    for (int s = 1; s <= 3; ++s) Call(s, 600.0f);
    const HI::IntegrationPeriod& p = Period();
    const Step first = StepOf(1), last = StepOf(3);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            EXPECT_EQ(p.WaterFluxZ(i, j, 1), 0.0);
            if (Boundary(i, j) == 1) {
                for (int k = 1; k <= 3; ++k) EXPECT_EQ(p.WaterFluxZ(i, j, k), 0.0);
                continue;
            }
            // Sums the net gain of both layers. For cell (2, 3) each layer has a mean inflow of
            // 0.55, a mean discharge of 3.5 and a volume change of 24 / 1800, giving about 4.0367,
            // so the flux expected at k = 3 is about 8.0733.
            double balance = 0.0;
            for (int k = 1; k <= 2; ++k) {
                double inflow = 0.0, discharge = 0.0;
                for (int s = 1; s <= 3; ++s) {
                    const Step f = StepOf(s);
                    // X fluxes are differenced along J and Y fluxes along I; swapping the two
                    // directions would break the balance.
                    inflow += f.FluxX(i, j, k) - f.FluxX(i, j + 1, k) + f.FluxY(i, j, k) - f.FluxY(i + 1, j, k);
                    discharge += f.Discharge(i, j, k);
                }
                balance += inflow / 3.0 + discharge / 3.0 -
                           (last.VolumeNew(i, j, k) - first.VolumeOld(i, j, k)) / 1800.0;
            }
            EXPECT_NEAR(p.WaterFluxZ(i, j, 3), balance, 1e-9);
        }
    // Vertical faces between the layers only.
    EXPECT_EQ(p.ComputeFacesW3D(2, 2, 2), 1);
    EXPECT_EQ(p.ComputeFacesW3D(2, 2, 1), 0);
    EXPECT_EQ(p.ComputeFacesW3D(2, 2, 3), 0);
}

TEST_F(ModuleHydroIntegrationTest, GettersLendThePeriodsArrays) {
    Add(1800.0f, 600.0f);
    HI::View3DReal8 volume, z, x, y, q;
    HI::View3DInt u, v, w, open;
    // The array can be lent as soon as the period is registered, before any step. Length and
    // bounds must match the registration exactly.
    HI::GetHydroIntegrationVolume(H, 1800.0f, 1, 4, 1, 4, 1, 2, &volume, &Stat);
    ASSERT_EQ(Stat, 0);
    EXPECT_EQ(volume(1, 1, 1), -9899999475269632.0);
    HI::UngetHydroIntegration3Dreal8(H, volume, &Stat);
    EXPECT_TRUE(volume.IsNull());

    Call(1, 600.0f);
    HI::GetHydroIntegrationWaterFluxes(H, 1800.0f, 1, 4, 1, 4, 1, 2, &x, &y, &z, &Stat);
    HI::GetHydroIntegrationComputeFaces(H, 1800.0f, 1, 4, 1, 4, 1, 2, &u, &v, &w, &open, &Stat);
    HI::GetHydroIntegrationDischarges(H, 1800.0f, 1, 4, 1, 4, 1, 2, &q, &Stat);
    // One reader for each array lent: three fluxes, four face and point arrays, and the discharge.
    EXPECT_EQ(H->Header.Readers, 8);
    // One step of three does not close the period, so the results of the close are still zero,
    // while the open faces and the mean discharge already follow the first step.
    EXPECT_EQ(z(2, 2, 3), 0.0);
    EXPECT_EQ(w(2, 2, 2), 0);
    EXPECT_EQ(open(2, 2, 1), 0);
    EXPECT_EQ(u(2, 2, 1), 1);
    EXPECT_EQ(q(2, 3, 1), StepOf(1).Discharge(2, 3, 1));
    // A step while arrays are lent: the Ready code.
    Call(2, 600.0f);
    EXPECT_EQ(Stat, 7);
    for (auto* view : {&x, &y, &z, &q}) HI::UngetHydroIntegration3Dreal8(H, *view, &Stat);
    for (auto* view : {&u, &v, &w, &open}) HI::UngetHydroIntegration3Dinteger(H, *view, &Stat);
    EXPECT_EQ(H->Header.Readers, 0);
    EXPECT_FALSE(H->Header.ReadLock);
    // A release without a lent array: the Ready code.
    HI::UngetHydroIntegration3Dinteger(H, u, &Stat);
    EXPECT_EQ(Stat, 9);

    // No period of 1200 s is registered; the next two calls have the right length but a different
    // upper J or K bound.
    EXPECT_FATAL_REPORT(HI::GetHydroIntegrationWaterFluxes(H, 1200.0f, 1, 4, 1, 4, 1, 2, &x),
                        "GetHydroIntegrationWaterFluxes - ModuleHydroIntegration - ERR01");
    EXPECT_FATAL_REPORT(HI::GetHydroIntegrationVolume(H, 1800.0f, 1, 4, 1, 3, 1, 2, &x),
                        "GetHydroIntegrationWaterFluxes - ModuleHydroIntegration - ERR01");
    EXPECT_FATAL_REPORT(HI::GetHydroIntegrationDischarges(H, 1800.0f, 1, 4, 1, 4, 1, 1, &x),
                        "GetHydroIntegrationDischarges - ModuleHydroIntegration - ERR01");
    // Fields that do not hold the period are refused.
    Array3D<double> small(BoundsOf(Size3D{1, 2, 1, 2, 1, 1}));
    Array3D<int> faces(BoundsOf(Size3D{1, 2, 1, 2, 1, 1}));
    EXPECT_FATAL_REPORT(HI::ModifyHydroIntegration(H, small, small, small, faces, faces, small, small, T0),
                        "ModifyHydroIntegration - ModuleHydroIntegration - the fields do not cover the period");
}

TEST_F(ModuleHydroIntegrationTest, HoldersAndKill) {
    HI::HydroIntegrationHandle none = nullptr, second = nullptr;
    HI::KillHydroIntegration(none, &Stat);
    EXPECT_EQ(Stat, 1);
    bool exists = true;
    HI::GetHydroIntegrationStatus(none, &exists);
    EXPECT_FALSE(exists);
    HI::StartHydroIntegration(H, second, &Stat);
    EXPECT_EQ(second, H);
    EXPECT_EQ(H->Header.Users, 2);
    // With two holders the kill only clears this handle and lowers the user count; the instance
    // lives on for H.
    HI::KillHydroIntegration(second, &Stat);
    EXPECT_EQ(Stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(H->Header.Users, 1);
    Add(1800.0f, 600.0f);
    HI::KillHydroIntegration(H, &Stat);
    EXPECT_EQ(Stat, 0);
    EXPECT_EQ(H, nullptr);
    int codes[8];
    HI::GetHydroIntegrationStatusCodes(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6],
                                       &codes[7]);
    EXPECT_EQ(std::vector<int>(codes, codes + 8), (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12}));
}

TEST_F(ModuleHydroIntegrationTest, LockMisuseWritesItsLineAndReportsFatally) {
    struct Case {
        bool Write, Read;
        int Readers;
        void (*Routine)(HI::HydroIntegrationHandle);
        const char* Line;
        const char* Reported;
    };
    const Case cases[] = {
        {true, false, 0, HI::Write_Lock, " Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK.",
         "Subroutine Write_Lock; Module ModuleHydroIntegration. ERR02"},
        {false, true, 1, HI::Write_Lock, " Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. ",
         "Subroutine Write_Lock; Module ModuleHydroIntegration. ERR01"},
        {false, false, 0, HI::Write_Unlock, " Fatal error. Number of writers. ",
         "Subroutine Write_Unlock; Module ModuleHydroIntegration. ERR02"},
        {true, true, 1, HI::Write_Unlock, " Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.",
         "Subroutine Write_Unlock; Module ModuleHydroIntegration. ERR01"},
        {true, false, 0, HI::Read_Lock, " Fatal error. Trying to read when object is WRITE_LOCK.",
         "Subroutine Read_Lock; Module ModuleHydroIntegration. ERR01"},
        {false, false, 0, HI::Read_Unlock, " Fatal error. Number of readers.  ",
         "Subroutine Read_Unlock; Module ModuleHydroIntegration. ERR01"},
        {true, true, 1, HI::Read_Unlock, " Fatal error. Trying to read when object is WRITE_LOCK.",
         "Subroutine Read_Unlock; Module ModuleHydroIntegration. ERR02"},
        {false, true, 0, HI::Read_Unlock, " Fatal error. Negative number of readers. ",
         "Subroutine Read_Unlock; Module ModuleHydroIntegration. ERR03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reported);
        // Set by hand, because the lock routines themselves refuse to go into a state such as both
        // locks at once.
        H->Header = {1, c.Readers, c.Write, c.Read};
        tidra::test::CaptureOutput capture;
        EXPECT_FATAL_REPORT(c.Routine(H), c.Reported);
        // The text is searched for as a whole line, including its trailing blanks, because the
        // fatal report may write more around it.
        EXPECT_NE(capture.Out().find("\n" + std::string(c.Line) + "\n"), std::string::npos) << capture.Out();
    }
    // Back to one holder and no locks, so that the steps below and TearDown find a usable
    // instance.
    H->Header = {1, 0, false, false};
    // The deassociate step below zero users.
    HI::HydroIntegrationHandle second = H;
    H->Header.Users = 0;
    EXPECT_STOP(HI::DeassociateObjHydroIntegration(second),
                "Subroutine DeassociateObjHydroIntegration; Module ModuleHydroIntegration. ERR01");
    // TearDown needs the one user back to release the instance.
    H->Header.Users = 1;
}

}  // namespace

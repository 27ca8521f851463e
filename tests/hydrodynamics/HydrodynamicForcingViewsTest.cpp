// Views of the turbulence and surface modules borrowed by the hydrodynamic
// record for its time step, over the recording fakes of both modules.
#include "hydrodynamics/Hydrodynamic.h"

#include "fakes/ModuleSurface/SurfaceFake.h"
#include "fakes/ModuleTurbulence/TurbulenceFake.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks how the hydrodynamic record borrows array views from the turbulence and surface modules
// and hands them back. Both modules are recording fakes, so a test can compare the calls made, the
// reader count in the instance header and the view pointers held by the record. A read lock fills
// ExternalTurbulence or ExternalSurface and raises the readers; the matching unlock nulls the
// views and brings the count back to 0. Failures are provoked by scripted statuses, altered
// headers and a missing surface property, and are told apart by their ERR number.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
namespace TF = ModuleTurbulence::fake;
namespace SF = ModuleSurface::fake;

const std::string M = "; module ModuleHydrodynamic. ";

// The fixture owns both fake instances, while the record under test merely points at them.
// Property 2 is used below through FieldX and FieldY and property 12 through a single Field, which
// is why wind costs two readers and pressure one.
class ModuleHydrodynamicForcingViews : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The fakes keep their call records outside the instances, so they are cleared before new
        // instances are made.
        TF::Reset();
        SF::Reset();
        Hydro.TurbulenceID = TF::Make(size, 1.0f);
        Hydro.SurfaceID = SF::Make(size);
        SF::AddProperty(Hydro.SurfaceID, 2, 2, 0.1f);
        SF::AddProperty(Hydro.SurfaceID, 12, 1, 101325.0f);
        Hydro.CurrentTime = Date(2003, 6, 1, 12, 30, 0);
    }
    void TearDown() override {
        delete Hydro.TurbulenceID;
        SF::Destroy(Hydro.SurfaceID);
        TempDirTest::TearDown();
    }
    InstanceHeader& Turbulence() { return Hydro.TurbulenceID->Header; }
    InstanceHeader& Surface() { return Hydro.SurfaceID->Header; }

    Size3D size{0, 4, 0, 5, 1, 3};
    HydrodynamicObject Hydro;
};

TEST_F(ModuleHydrodynamicForcingViews, TurbulenceBorrowingTakesOneReaderPerViewAndReleaseRestores) {
    ReadLock_ModuleTurbulence(Hydro);
    // One call lends both horizontal viscosity views, so two accessor calls account for three
    // readers.
    EXPECT_EQ(Turbulence().Readers, 3);
    const TurbulenceViews& v = Hydro.ExternalTurbulence;
    EXPECT_EQ(v.ViscosityH.Data(), Hydro.TurbulenceID->ViscosityH.Data());
    EXPECT_EQ(v.ViscosityHCorner.Data(), Hydro.TurbulenceID->ViscosityHCorner.Data());
    EXPECT_EQ(v.ViscosityZ.Data(), Hydro.TurbulenceID->ViscosityZ.Data());
    ReadUnLock_ModuleTurbulence(Hydro);
    EXPECT_EQ(Turbulence().Readers, 0);
    EXPECT_FALSE(Turbulence().ReadLock);
    EXPECT_EQ(TF::Calls(), (std::vector<std::string>{"GetHorizontalViscosity", "GetVerticalViscosity",
                                                     "UngetTurbulence3D", "UngetTurbulence3D", "UngetTurbulence3D"}));
    EXPECT_TRUE(v.ViscosityH.IsNull() && v.ViscosityHCorner.IsNull() && v.ViscosityZ.IsNull());
}

TEST_F(ModuleHydrodynamicForcingViews, FailingTurbulenceAccessorStopsBeforeAnyView) {
    TF::FailWith()["GetHorizontalViscosity"] = WRITE_LOCKED_;
    EXPECT_STOP(ReadLock_ModuleTurbulence(Hydro), "Subroutine ReadLock_ModuleTurbulence" + M + "ERR01.");
    EXPECT_EQ(Turbulence().Readers, 0);
    EXPECT_EQ(TF::Calls(), std::vector<std::string>{"GetHorizontalViscosity"});
    EXPECT_TRUE(Hydro.ExternalTurbulence.ViscosityH.IsNull());

    // Clearing the script lets the horizontal request succeed, so that the stop now comes from the
    // vertical one.
    TF::Reset();
    TF::FailWith()["GetVerticalViscosity"] = WRITE_LOCKED_;
    EXPECT_STOP(ReadLock_ModuleTurbulence(Hydro), "Subroutine ReadLock_ModuleTurbulence" + M + "ERR02.");
}

TEST_F(ModuleHydrodynamicForcingViews, TurbulenceReleaseOrder) {
    // With nothing borrowed the first release finds the module idle.
    EXPECT_STOP(ReadUnLock_ModuleTurbulence(Hydro), "Subroutine ReadUnLock_ModuleTurbulence" + M + "ERR01.");
    // The n-th release finds the module idle when only n - 1 readers are left.
    const TurbulenceViews& v = Hydro.ExternalTurbulence;
    const std::vector<const ModuleTurbulence::View3D*> order{&v.ViscosityH, &v.ViscosityHCorner, &v.ViscosityZ};
    for (int n = 2; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ReadLock_ModuleTurbulence(Hydro);
        // With n = 2 the count is cut to 1: the first release uses it up and nulls ViscosityH, the
        // second stops, and the other two views stay set.
        Turbulence().Readers = n - 1;
        EXPECT_STOP(ReadUnLock_ModuleTurbulence(Hydro),
                    "Subroutine ReadUnLock_ModuleTurbulence" + M + ErrText(n) + ".");
        for (int k = 0; k < 3; ++k) EXPECT_EQ(order[k]->IsNull(), k < n - 1) << k;
        // A fresh header drops what the stopped release left behind, so the next turn borrows from
        // an unlocked module with no readers.
        Turbulence() = InstanceHeader{.Users = 1};
    }
}

TEST_F(ModuleHydrodynamicForcingViews, SurfaceViewsFollowTheOptions) {
    struct Case {
        int Wind;
        bool Pressure;
        std::vector<int> Asked;  // the property identifiers asked for, in order
    };
    const std::vector<Case> cases{{0, false, {}}, {1, false, {2}}, {0, true, {12}}, {2, true, {2, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Wind << " " << c.Pressure);
        SF::Reset();
        Hydro.WIND = c.Wind;
        Hydro.ATM_PRESSURE = c.Pressure;
        // The flux option is on in every case, yet the expected requests hold nothing beyond wind
        // and pressure, so it borrows no view here.
        Hydro.SURFACEWATERFLUX = true;
        ReadLock_ModuleSurface(Hydro);
        std::vector<int> asked;
        for (const SF::SurfaceCall& call : SF::Calls())
            if (call.Operation == "GetSurfaceProperty") {
                asked.push_back(call.PropertyID);
                EXPECT_EQ(call.Time, Hydro.CurrentTime);
            }
        EXPECT_EQ(asked, c.Asked);
        const SurfaceViews& v = Hydro.ExternalSurface;
        EXPECT_EQ(Surface().Readers, (c.Wind ? 2 : 0) + (c.Pressure ? 1 : 0));
        EXPECT_EQ(v.WindStressX.Data(), c.Wind ? Hydro.SurfaceID->Properties[2].FieldX.Data() : nullptr);
        EXPECT_EQ(v.WindStressY.Data(), c.Wind ? Hydro.SurfaceID->Properties[2].FieldY.Data() : nullptr);
        EXPECT_EQ(v.AtmosphericPressure.Data(), c.Pressure ? Hydro.SurfaceID->Properties[12].Field.Data() : nullptr);
        SF::Calls().clear();
        ReadUnLock_ModuleSurface(Hydro);
        // Asking for the wind stress is one call but giving it back takes two, one per component:
        // with wind and pressure, two requests are followed by three releases.
        EXPECT_EQ(SF::CallNames().size(), asked.size() + (c.Wind ? 1u : 0u));
        EXPECT_EQ(Surface().Readers, 0);
        EXPECT_TRUE(v.WindStressX.IsNull() && v.WindStressY.IsNull() && v.AtmosphericPressure.IsNull());
    }
}

TEST_F(ModuleHydrodynamicForcingViews, SurfaceReleaseOrderAndFailuresAreReported) {
    Hydro.WIND = 1;
    Hydro.ATM_PRESSURE = true;
    // Release n of X, Y, pressure finds the module idle with n - 1 readers left.
    const SurfaceViews& v = Hydro.ExternalSurface;
    const std::vector<const ModuleSurface::View2D*> order{&v.WindStressX, &v.WindStressY, &v.AtmosphericPressure};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ReadLock_ModuleSurface(Hydro);
        Surface().Readers = n - 1;
        // With n = 1 no reader is left, so the flag goes down too and the header describes an idle
        // module.
        Surface().ReadLock = n > 1;
        EXPECT_FATAL_REPORT(ReadUnLock_ModuleSurface(Hydro),
                            "ReadUnLock_ModuleSurface - ModuleHydrodynamic - " + ErrText(n));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(order[k]->IsNull(), k < n - 1) << k;
        Surface() = InstanceHeader{.Users = 1};
    }

    // A write-locked surface lends nothing: the wind stress request fails first.
    Surface().WriteLock = true;
    EXPECT_FATAL_REPORT(ReadLock_ModuleSurface(Hydro), "ReadLock_ModuleSurface - ModuleHydrodynamic - ERR01");
    Surface().WriteLock = false;
    // No atmospheric pressure in the instance.
    Hydro.SurfaceID->Properties.erase(12);
    // Wind is still on and its request succeeds here, so the number jumps from ERR01 to ERR03, the
    // pressure request.
    EXPECT_FATAL_REPORT(ReadLock_ModuleSurface(Hydro), "ReadLock_ModuleSurface - ModuleHydrodynamic - ERR03");
}

}  // namespace

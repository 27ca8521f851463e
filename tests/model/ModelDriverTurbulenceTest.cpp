// One model run by the driver on the real hydrodynamics (state, step and
// output) and the real turbulence module with the "pacanowski" vertical
// model. A tide on the open boundary (the open-boundary fake) and a density
// falling upwards (the water-properties fake) give the turbulence shear and
// stratification; surface, bottom and the other modules the hydrodynamics
// starts are fakes. The bottom fake's shear-stress update, which the
// hydrodynamic step calls while it holds the turbulence's viscosities, is
// where the test looks at what the step borrowed.
#include "ModelRunWithFakesFixture.h"

#include "foundation/EnterDataFileList.h"
#include "foundation/Instance.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "turbulence/TurbulenceRecord.h"

#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleOpenBoundary/OpenBoundaryFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "fakes/ModuleWaterProperties/WaterPropertiesFake.h"
#include "geometry/GeometryFixtures.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace ModuleModel;
using tidra::test::BathymetryFile;
using tidra::test::Date;
using tidra::test::DomainBlock;
using tidra::test::WriteFile;

constexpr float DT = 60.0f;
constexpr int Steps = 6;

ModuleTime::DateTime Begin() { return Date(2000, 1, 1); }
// With the default double splitting the clock moves by half of DT a step.
ModuleTime::DateTime At(int step) { return ModuleTime::TimePlusSeconds(Begin(), static_cast<float>(step) * DT / 2.0f); }

class ModuleTurbulenceModelRun : public tidra::test::ModelRunWithFakesFixture {
protected:

    // "..\Basin": 5 x 5 cells of 100 m, 10 m deep with a shallow corner,
    // four sigma layers, the tide on the open edge and the turbulence data
    // file given.
    void Write(const std::string& turbulence) {
        WriteFile("tree.dat", "Model tree\nheader\n+..\\Basin\n");
        const std::string dir = "../Basin", p = "..\\Basin\\";
        std::filesystem::create_directories(dir);
        WriteFile(dir + "/nomfich.dat", "IN_MODEL : " + p + "model.dat\nIN_BATIM : " + p +
                                            "bathymetry.dat\nDOMAIN : " + p + "domain.dat\nIN_DAD3D : " + p +
                                            "hydrodynamic.dat\nIN_TURB : " + p + "turbulence.dat\nTURB_HDF : " + p +
                                            "turb\nROOT : " + p + "run_\n");
        WriteFile(dir + "/model.dat", " Model data file. DO NOT EDIT\nSTART : 2000 1 1 0 0 0\nEND : 2000 1 1 0 3 0\n"
                                      "DT : " + std::to_string(static_cast<int>(DT)) + "\n");
        std::vector<float> depths(25, 10.0f);
        depths[6] = 4.0f;
        WriteFile(dir + "/bathymetry.dat", BathymetryFile::Regular(5, 5, depths, 100.0f, 100.0f).Text());
        WriteFile(dir + "/domain.dat",
                  "MINIMUMDEPTH : 0.1\n" + DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 4\n"
                                                       "LAYERTHICKNESS : 0.25 0.25 0.25 0.25\nDOMAINDEPTH : -99\n"));
        WriteFile(dir + "/hydrodynamic.dat", "TIDE : 1\n");
        WriteFile(dir + "/turbulence.dat", turbulence);
    }

    // Density falling upwards, 1 kg/m3 a layer, in the water-properties fake.
    void Stratify() {
        tidra::Array3D<float>& density = Model->ObjWaterProperties->Density;
        const tidra::Size3D& s = Model->ObjHydrodynamic->Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) density(i, j, k) = 1030.0f - static_cast<float>(k);
    }
};

TEST_F(ModuleTurbulenceModelRun, DriverStepsTheTurbulenceThatHydrodynamicsReads) {
    Write("MODTURB : pacanowski\nMODVISH : constant\nVISCOSITY_H : 5\n");
    Construct();
    if (HasFatalFailure()) return;
    Stratify();
    const ModuleHydrodynamic::HydrodynamicObject& h = *Model->ObjHydrodynamic;
    ModuleTurbulence::TurbulenceHandle turbulence = Model->ObjTurbulence;
    ASSERT_NE(turbulence, nullptr);
    EXPECT_EQ(h.TurbulenceID, turbulence);

    // The lenders of the turbulence step and of the hydrodynamic step.
    const std::vector<tidra::InstanceHeader*> lenders{
        &turbulence->Header,          &Model->ObjBathymetry->Header, &Model->ObjHorizontalGrid->Header,
        &Model->ObjHorizontalMap->Header, &Model->ObjGeometry->Header,   &Model->ObjMap->Header};
    const auto users = [&] {
        std::vector<int> u;
        for (const tidra::InstanceHeader* l : lenders) u.push_back(l->Users);
        return u;
    };
    const std::vector<int> usersBefore = users();

    // Inside the hydrodynamic step: the three viscosities it borrowed are the
    // turbulence's own arrays, each under one read lock.
    int reads = 0;
    ModuleBottom::fake::OnModifyShearStress() = [&] {
        ++reads;
        const ModuleHydrodynamic::TurbulenceViews& v = h.ExternalTurbulence;
        EXPECT_EQ(v.ViscosityZ.Data(), turbulence->VerticalViscosity.Data());
        EXPECT_EQ(v.ViscosityH.Data(), turbulence->HorizontalViscosity.Data());
        EXPECT_EQ(v.ViscosityHCorner.Data(), turbulence->HorizontalViscosityCorner.Data());
        EXPECT_EQ(turbulence->Header.Readers, 3);
    };

    const tidra::Size3D& w = h.WorkSize;
    for (int n = 0; n < Steps; ++n) {
        SCOPED_TRACE("step " + std::to_string(n + 1));
        ModuleOpenBoundary::fake::ScriptedLevel() = 0.1f * static_cast<float>(n + 1);
        int stat = -1;
        Run_Model(Model, At(n), &stat);
        ASSERT_EQ(stat, 0);
        EXPECT_EQ(reads, n + 1);
        // The turbulence ran at this step's time on this step's flow.
        EXPECT_EQ(turbulence->CurrentTime, ClockNow(Model));
        for (const tidra::InstanceHeader* l : lenders) {
            EXPECT_EQ(l->Readers, 0);
            EXPECT_FALSE(l->ReadLock);
            EXPECT_FALSE(l->WriteLock);
        }
        EXPECT_EQ(users(), usersBefore);
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB + 1; ++j)
                for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                    ASSERT_TRUE(std::isfinite(h.VelocityU(i, j, k))) << i << "," << j << "," << k;
                    ASSERT_TRUE(std::isfinite(h.VelocityV(i, j, k))) << i << "," << j << "," << k;
                }
    }
    // The tide moved the water, and the stratified interfaces got less than
    // the neutral viscosity of the model (1.0e-5 plus the background).
    float speed = 0.0f;
    int stable = 0;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                speed = std::max(speed, std::fabs(h.VelocityU(i, j, k)) + std::fabs(h.VelocityV(i, j, k)));
                if (Model->ObjMap->ComputeFacesW3D(i, j, k) != 1) continue;
                const float nu = turbulence->VerticalViscosity(i, j, k);
                EXPECT_GT(nu, 1.3e-6f);
                EXPECT_LE(nu, 1.13e-5f);
                if (turbulence->Richardson(i, j, k) > 0.0f && nu < 1.13e-5f) ++stable;
            }
    EXPECT_GT(speed, 0.0f);
    EXPECT_GT(stable, 0);

    // The kills: the test holds each low-level module once more, so after the
    // model's kill every one of them must be back to that single hold, each
    // freed by the test's own kill in the order that frees the holders first.
    ModuleMap::MapHandle map = nullptr;
    ModuleGeometry::GeometryHandle geometry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle horizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    ModuleBathymetry::BathymetryHandle bathymetry = nullptr;
    ModuleTime::ComputeTimeHandle clock = nullptr;
    tidra::AssociateAppHolder(Model->ObjMap, map);
    tidra::AssociateAppHolder(Model->ObjGeometry, geometry);
    tidra::AssociateAppHolder(Model->ObjHorizontalMap, horizontalMap);
    tidra::AssociateAppHolder(Model->ObjHorizontalGrid, grid);
    tidra::AssociateAppHolder(Model->ObjBathymetry, bathymetry);
    tidra::AssociateAppHolder(Model->ObjTime, clock);
    int stat = -1;
    KillModel(Model, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Model, nullptr);
    EXPECT_EQ(ModuleSurface::fake::Live(), 0);
    EXPECT_EQ(ModuleBottom::fake::Live(), 0);
    EXPECT_EQ(ModuleWaterProperties::fake::Live(), 0);
    // The test's hold is the last one: its kill frees the instance.
    const auto lastHold = [](auto& handle, auto kill) {
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->Header.Users, 1);
        int status = -1;
        kill(handle, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(handle, nullptr);
    };
    lastHold(map, ModuleMap::KillMap);
    lastHold(geometry, ModuleGeometry::KillGeometry);
    lastHold(horizontalMap, ModuleHorizontalMap::KillHorizontalMap);
    lastHold(grid, ModuleHorizontalGrid::KillHorizontalGrid);
    lastHold(bathymetry, ModuleBathymetry::DeassociateObjBathymetry);
    lastHold(clock, ModuleTime::KillComputeTime);
}

}  // namespace

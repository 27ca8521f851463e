// Fixtures of the step itself. RecordTest: a hand-filled record over a
// rows x columns x layers block of water (frame of land around it), its masks,
// geometry and grid held by the fixture with the record's views pointed at
// them, a real clock and a bottom from the bottom fake; tests change the
// fixture's arrays and the record's fields directly. The basin fixture of the
// whole step lives in HydrodynamicBasin.h.
#pragma once

#include "fakes/ModuleBottom/BottomFake.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tidra::test {

class StepRecordTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBottom::fake::Reset();
    }
    void TearDown() override {
        Release();
        TempDirTest::TearDown();
    }
    void Release() {
        if (h.BottomID) ModuleBottom::KillBottom(h.BottomID);
        if (h.TimeID) ModuleTime::KillComputeTime(h.TimeID);
    }

    // The block: cells (1..rows, 1..columns, 1..layers) water, faces between
    // two water cells and interfaces between two water layers computed.
    void Make(int rows, int columns, int layers, float depth = 10.0f, float dx = 100.0f, float dt = 60.0f) {
        Release();
        ModuleHydrodynamic::HydrodynamicObject& r = h;
        r.WorkSize = {1, rows, 1, columns, 1, layers};
        r.Size = {0, rows + 1, 0, columns + 1, 0, layers + 1};
        const Size3D& s = r.Size;
        const Bounds<3> b3{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}};
        const Bounds<2> b2{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
        hk = depth / static_cast<float>(layers);
        for (Array3D<int>* a : {&cfU, &cfV, &cfW, &wp}) a->Allocate(b3, 0);
        for (Array2D<int>* a : {&bp, &ibU, &ibV}) a->Allocate(b2, 0);
        kfZ.Allocate(b2, 1);
        for (Array3D<double>* a : {&volZ, &volZOld}) a->Allocate(b3, dx * dx * hk);
        thZ.Allocate(b3, hk);
        szz.Allocate(b3, 0.0f);
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) szz(i, j, k) = static_cast<float>(layers - k) * hk;
        for (Array2D<float>* a : {&cwX, &cwY, &cdX, &cdY}) a->Allocate(b2, dx);
        const Size3D& w = r.WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    wp(i, j, k) = 1;
                    if (j > w.JLB) cfU(i, j, k) = 1;
                    if (i > w.ILB) cfV(i, j, k) = 1;
                    if (k > w.KLB) cfW(i, j, k) = 1;
                }

        for (Array2D<float>* a : {&r.WaterLevel, &r.WaterLevelOld, &r.ChezyZ, &r.ChezyUV, &r.VerticalVelocityGained})
            a->Allocate(b2, 0.0f);
        for (Array3D<float>* a : {&r.VelocityU, &r.VelocityV, &r.VelocityUOld, &r.VelocityVOld, &r.VelocityW,
                                  &r.VelocityWFlux})
            a->Allocate(b3, 0.0f);
        for (Array3D<double>* a : {&r.WaterFluxX, &r.WaterFluxY, &r.WaterFluxZ, &r.DischargeFlow})
            a->Allocate(b3, 0.0);
        r.WaterLevelTimeIncrement = dt;
        r.HMIN_CHEZY = 0.1f;
        r.VMIN_CHEZY = 0.1f;

        ModuleHydrodynamic::MapViews& m = r.ExternalMap;
        m.ComputeFacesU = cfU;
        m.ComputeFacesV = cfV;
        m.ComputeFacesW = cfW;
        m.WaterPoints = wp;
        r.ExternalHorizontalMap.BoundaryPoints = bp;
        r.ExternalHorizontalMap.InteriorBoundaryFacesU = ibU;
        r.ExternalHorizontalMap.InteriorBoundaryFacesV = ibV;
        ModuleHydrodynamic::GeometryViews& g = r.ExternalGeometry;
        g.KFloorZ = kfZ;
        g.KFloorU = kfZ;
        g.KFloorV = kfZ;
        g.CellVolume = volZ;
        g.CellVolumeOld = volZOld;
        g.SZZ = szz;
        g.CellThickness = thZ;
        g.FaceThicknessU = thZ;
        g.FaceThicknessV = thZ;
        ModuleHydrodynamic::HorizontalGridViews& gr = r.ExternalGrid;
        gr.CellWidthX = cwX;
        gr.CellWidthY = cwY;
        gr.CenterDistanceX = cdX;
        gr.CenterDistanceY = cdY;

        int stat = -1;
        ModuleTime::StartComputeTime1(r.TimeID, r.TimeID, Date(2003, 6, 2), Date(2003, 6, 3), dt, 1.0f, false,
                                      &stat);
        ASSERT_EQ(stat, SUCCESS_);
        ModuleBottom::BottomHandle bottom = nullptr;
        ModuleBottom::Construct_Bottom(bottom, r.BottomID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        r.BottomID->RugosityField.Allocate(b2, ModuleBottom::DefaultRugosity);
        ModuleBottom::fake::Calls().clear();
    }

    // The sweep of direction 1 (X) or 2 (Y) on the fixture's arrays.
    void Along(int direction) {
        if (direction == 1)
            ModuleHydrodynamic::SetDirectionX(h);
        else
            ModuleHydrodynamic::SetDirectionY(h);
    }

    ModuleHydrodynamic::HydrodynamicObject h;
    float hk = 0.0f;
    Array3D<int> cfU, cfV, cfW, wp;
    Array2D<int> bp, ibU, ibV, kfZ;
    Array3D<double> volZ, volZOld;
    Array3D<float> thZ, szz;
    Array2D<float> cwX, cwY, cdX, cdY;
};

}  // namespace tidra::test

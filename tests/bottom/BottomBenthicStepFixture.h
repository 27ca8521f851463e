// The benthic step on one water column (2, 2) of a 3 x 3 frame: the bottom
// built from its data file and a benthic model file, the water fields the
// caller hands over, and the column's geometry.
#pragma once

#include "BottomConstructFixture.h"

#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/HorizontalGrid.h"

#include <string>
#include <utility>

namespace tidra::test {

// The body has to end with a line break of its own, since the end tag is appended straight after
// it. The result ends with one too, so blocks can be joined with + into one data file.
inline std::string BenthicProperty(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }
inline std::string BenthicRateBlock(const std::string& body) {
    return "<beginbenthicrate>\n" + body + "<endbenthicrate>\n";
}

// Starts at a mass of 0.5 and may fall to 0.01, the value the detachment test finds after the
// step.
inline const std::string kAlgae =
    BenthicProperty("NAME : macroalgae\nSINKS_SOURCES : BENTHIC\nMA_DEFAULTVALUE : 0.5\nMASS_MIN : 0.01\n");

// One water column (2, 2) in a 3 x 3 frame, with the water fields the
// caller hands over.
class ModuleBottomBenthicStep : public BottomConstructTest {
protected:
    void SetUp() override {
        // The frame size has to be in place before the base SetUp runs; the steps below then work
        // on the Map that is there after it.
        Rows = 3;
        Cols = 3;
        BottomConstructTest::SetUp();
        // The geometry of a level sea surface; every water cell open.
        int ilb, iub, jlb, jub;
        ModuleGeometry::GetGeometrySize(Map->ObjGeometry, &ilb, &iub, &jlb, &jub);
        const Array2D<float> level(Bounds<2>{{ilb, jlb}, {iub, jub}}, 0.0f);
        ModuleMap::MapView water;
        ModuleMap::GetWaterPoints3D(Map, water);
        int stat = -1;
        ModuleGeometry::ComputeInitialGeometry(Map->ObjGeometry, water, level, false, GeometryTime(), &stat);
        ASSERT_EQ(stat, 0);
        // The view is given back once the geometry has used it, before the next call works on the
        // map itself.
        ModuleMap::UngetMap3D(Map, water);
        ModuleMap::SetVerticalComputeFaces3D(Map, &stat);
        ASSERT_EQ(stat, 0);
    }
    // The model file is written first because the data file names it. Each call refills the water
    // fields, so changes from an earlier step don't carry over; take the returned reference anew
    // after a Kill.
    MB::BottomObject& BuildModel(const std::string& model, const std::string& data) {
        WriteFile("benthic.dat", model);
        MB::BottomObject& b = Build(std::string(kRugosity) + "FLUFLAYER : 1\nBENTHIC_MODEL : benthic.dat\n" + data);
        const Bounds<3> all{{b.Size.ILB, b.Size.JLB, b.Size.KLB}, {b.Size.IUB, b.Size.JUB, b.Size.KUB}};
        for (Array3D<float>* f : {&Radiation, &Extinction, &Temperature, &Oxygen, &Ammonia, &Nitrate, &DON, &PON,
                                  &IP, &DOP, &POP})
            f->Allocate(all, 0.0f);
        // With ammonia 0.1 and nitrate 0.2 the nitrogen factor is 0.3 / 0.365, about 0.82, against
        // 0.01 / 0.011, about 0.91, for phosphorus, so nitrogen limits growth. The organic fields
        // stay at 0.
        Radiation.Fill(100.0f);
        Extinction.Fill(0.5f);
        Temperature.Fill(17.5f);
        Oxygen.Fill(8.0f);
        Ammonia.Fill(0.1f);
        Nitrate.Fill(0.2f);
        IP.Fill(0.01f);
        // Below the critical 0.26, so the algae grow unless a test raises the stress.
        b.ShearStress.Fill(0.1f);
        return b;
    }
    // The interval equals the step's 60, so a computed change is applied at once and in full.
    MB::BenthicWaterProperty Water(Array3D<float>& f) { return {f, 60.0f, GeometryTime()}; }
    // With the default time the model computes. With GeometryTime() + 60 it computes nothing, yet
    // the water is still due and receives the change stored before.
    int Step(ModuleTime::DateTime next = GeometryTime()) {
        MB::BenthicWaterProperty n = Water(Nitrate), a = Water(Ammonia), d = Water(DON), p = Water(PON), i = Water(IP),
                                 dp = Water(DOP), pp = Water(POP);
        // The pointers follow the model's own switches: with nitrogen alone, the three phosphorus
        // records are passed as null.
        const bool N = Bottom->BenthicModel.Nitrogen, P = Bottom->BenthicModel.Phosphor;
        int stat = -1;
        MB::ModifyBenthicModel(Bottom, 60.0f, next, Radiation, Extinction, Temperature, Oxygen, 2.0f, 60.0f,
                               GeometryTime(), N ? &n : nullptr, N ? &a : nullptr, N ? &d : nullptr,
                               N ? &p : nullptr, P ? &i : nullptr, P ? &dp : nullptr, P ? &pp : nullptr, &stat);
        return stat;
    }
    // The thickness of the bottom cell and the water column of (2, 2).
    std::pair<float, float> Column() {
        ModuleGeometry::View3DReal4 D;
        ModuleGeometry::View2DReal4 H;
        ModuleGeometry::View2DInt K;
        ModuleGeometry::GetGeometryDistances(Map->ObjGeometry, nullptr, nullptr, &D);
        ModuleGeometry::GetGeometryWaterColumn(Map->ObjGeometry, &H);
        ModuleGeometry::GetGeometryKFloor(Map->ObjGeometry, &K);
        // The values are copied out before the views are given back.
        const std::pair<float, float> r{D(2, 2, K(2, 2)), H(2, 2)};
        // CellVolume() reads this layer, so Column() has to be called before it, even where its
        // result is not used.
        Kb = K(2, 2);
        ModuleGeometry::UngetGeometry3Dreal4(Map->ObjGeometry, D);
        ModuleGeometry::UngetGeometry2Dreal4(Map->ObjGeometry, H);
        ModuleGeometry::UngetGeometry2Dinteger(Map->ObjGeometry, K);
        return r;
    }
    // The horizontal area of cell (2, 2).
    float CellArea() {
        ModuleHorizontalGrid::View2D X, Y;
        // The outputs are told apart by position only; the two requested here multiply to the
        // cell's area.
        ModuleHorizontalGrid::GetHorizontalGrid(Map->ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, &X, nullptr, nullptr, &Y);
        const float a = X(2, 2) * Y(2, 2);
        ModuleHorizontalGrid::UngetHorizontalGrid(Map->ObjHorizontalGrid, X);
        ModuleHorizontalGrid::UngetHorizontalGrid(Map->ObjHorizontalGrid, Y);
        return a;
    }
    double CellVolume() {
        ModuleGeometry::View3DReal8 V;
        ModuleGeometry::GetGeometryVolumes(Map->ObjGeometry, &V);
        const double v = V(2, 2, Kb);
        ModuleGeometry::UngetGeometry3Dreal8(Map->ObjGeometry, V);
        return v;
    }
    // Stays 0 until Column() sets it to the bottom layer of (2, 2).
    int Kb = 0;
    Array3D<float> Radiation, Extinction, Temperature, Oxygen, Ammonia, Nitrate, DON, PON, IP, DOP, POP;
};

}  // namespace tidra::test

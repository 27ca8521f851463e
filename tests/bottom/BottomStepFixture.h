// The bottom step on the test basin: every water column open, the caller's
// velocities, drag coefficient, density and concentration, and the clock
// moved with the geometry brought to the same time.
#pragma once

#include "BottomFixture.h"

#include "bottom/Bottom.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tidra::test {

// Whether two arrays hold the same values.
template <class T, int Rank>
bool Same(const BoundedArray<T, Rank>& a, const BoundedArray<T, Rank>& b) {
    return a.GetBounds() == b.GetBounds() && std::equal(a.begin(), a.end(), b.begin());
}

class BottomStepTest : public BottomTest {
protected:
    void SetUp() override {
        BottomTest::SetUp();
        Map->OpenPoints3D = Map->WaterPoints3D;
        const Size3D& s = Map->ObjGeometry->Size;
        const Bounds<3> b3{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}};
        const Bounds<2> b2{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
        U.Allocate(b3, 0.0f);
        V.Allocate(b3, 0.0f);
        Rho.Allocate(b3, 1025.0f);
        C.Allocate(b3, 2.0f);
        Chezy.Allocate(b2, 0.0025f);
        // The water column of the geometry at the clock's begin.
        int stat = -1;
        const Array2D<float> surface = Surface(*Map->ObjGeometry, 0.0f);
        ModuleGeometry::ComputeInitialGeometry(Map->ObjGeometry, Map->WaterPoints3D, surface, false,
                                               Map->ObjTime->CurrentTime, &stat);
        ASSERT_EQ(stat, 0);
    }
    MB::BottomObject& Build(const BottomSetup& setup = {}) {
        Make(setup);
        return *Bottom;
    }

    int Shear() {
        int stat = -1;
        MB::ModifyShearStress(Bottom, U, V, Chezy, Rho, &stat);
        return stat;
    }
    int Effect(std::string_view name, float coef = 1.0f, float dt = 60.0f) {
        int stat = -1;
        MB::BottomFluxes_Effect(Bottom, C, dt, name, coef, U, V, Chezy, Rho, &stat);
        return stat;
    }
    // Moves the clock on by dt and the geometry with it.
    void Advance(float dt = 60.0f) {
        int stat = -1;
        ModuleTime::ActualizeCurrentTime(Map->ObjTime, dt, &stat);
        ASSERT_EQ(stat, 0);
        ModuleTime::DateTime now;
        ModuleTime::GetComputeCurrentTime(Map->ObjTime, now);
        const Array2D<float> surface = Surface(*Map->ObjGeometry, 0.0f);
        ModuleGeometry::ComputeVerticalGeometry(Map->ObjGeometry, Map->WaterPoints3D, surface, now, nullptr, nullptr,
                                                nullptr, &stat);
        ASSERT_EQ(stat, 0);
    }
    int Ready() {
        int r = 0;
        MB::Ready(Bottom, r);
        return r;
    }
    // Cell area and bottom-cell volume of a column.
    float Area(int i, int j) const {
        const auto& g = *Map->ObjHorizontalGrid;
        return g.CellWidthX(i, j) * g.CellWidthY(i, j);
    }
    double Volume(int i, int j) const {
        const auto& g = *Map->ObjGeometry;
        return g.CellVolume(i, j, g.KFloorZ(i, j));
    }
    int KBottom(int i, int j) const { return Map->ObjGeometry->KFloorZ(i, j); }
    void Close(int i, int j) {
        for (int k = Map->ObjGeometry->WorkSize.KLB; k <= Map->ObjGeometry->WorkSize.KUB; ++k) Map->OpenPoints3D(i, j, k) = 0;
    }

    Array3D<float> U, V, Rho, C;
    Array2D<float> Chezy;
};

}  // namespace tidra::test

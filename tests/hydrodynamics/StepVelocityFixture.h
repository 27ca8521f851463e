// A hand-filled hydrodynamic record for the velocity system: a rows x columns
// x layers block of water cells (the frame around it land) with uniform cell
// sizes and layers, its masks, geometry, grid, viscosity and surface fields
// held by the fixture, the record's views pointed at them. Tests change the
// fixture's arrays and the record's options and fields directly.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace tidra::test {

// Builds a small record on which single terms of the velocity system can be run and checked by
// hand. Make allocates and fills everything for one block and comes first; Along then selects the
// sweep, which Face reads back through h.dj, and ResetSystem clears the coefficients before a term
// is added. The arrays stay in the fixture and the record reaches them through its views, so tests
// can still change a mask or a thickness after Along. Options that Make does not assign, such as
// WIND, SUBMODEL or LOCAL_DENSITY, carry over when one test calls Make again.
class VelocityRecordTest : public TempDirTest {
protected:
    static constexpr float Null = -9.9e15f;

    // The block and its record; Along(1) or Along(2) then sets the sweep.
    void Make(int rows, int columns, int layers, float depth = 10.0f, float dx = 100.0f) {
        ModuleHydrodynamic::HydrodynamicObject& r = h;
        r.WorkSize = {1, rows, 1, columns, 1, layers};
        // One extra cell on each side of the window: 3 rows give ILB = 0 and IUB = 4. The face
        // after the last cell of a line carries the index of the cell beyond it, so it needs this
        // room.
        r.Size = {0, rows + 1, 0, columns + 1, 0, layers + 1};
        const Size3D& s = r.Size;
        const Bounds<3> b3{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}};
        const Bounds<2> b2{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
        // Equal layers: a depth of 10 in 2 layers gives hk = 5, hence cell volumes of 100 x 100 x
        // 5 = 50000 and face areas of 500. The layer count must not be 0.
        const float hk = depth / static_cast<float>(layers);

        for (Array3D<int>* a : {&cfU, &cfV, &cfW, &bfU, &bfV, &wp, &inU, &inV, &itU, &itV}) a->Allocate(b3, 0);
        for (Array2D<int>* a : {&ibU, &ibV, &bp, &exU, &exV}) a->Allocate(b2, 0);
        // Layer 1 is the bottom layer, so a floor index of 1 leaves the full column open; a test
        // raises it to close the layers beneath.
        for (Array2D<int>* a : {&kfZ, &kfU, &kfV}) a->Allocate(b2, 1);
        for (Array3D<double>* a : {&volZ, &volZOld, &volU, &volV}) a->Allocate(b3, dx * dx * hk);
        for (Array3D<float>* a : {&areaU, &areaV}) a->Allocate(b3, dx * hk);
        for (Array3D<float>* a : {&thZ, &thU, &thV}) a->Allocate(b3, hk);
        szz.Allocate(b3, 0.0f);
        for (Array3D<float>* a : {&nuZ, &nuH, &nuHC}) a->Allocate(b3, 0.0f);
        density.Allocate(b3, 1025.0f);
        for (Array2D<float>* a : {&wcZ, &wcU, &wcV}) a->Allocate(b2, depth);
        for (Array2D<float>* a : {&lenU, &lenV, &cdX, &cdY, &cwX, &cwY}) a->Allocate(b2, dx);
        for (Array2D<float>* a : {&windX, &windY, &pressure}) a->Allocate(b2, 0.0f);
        // SZZ(k) is the depth of the top of layer k: for 10 in 2 layers it is 10 at k = 0 (the
        // bottom), 5 at k = 1 and 0 at k = 2, the surface.
        for (int i = s.ILB; i <= s.IUB; ++i)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int k = s.KLB; k <= s.KUB; ++k) szz(i, j, k) = static_cast<float>(layers - k) * hk;

        // Water in the window; faces between two water cells computed.
        const Size3D& w = r.WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    wp(i, j, k) = 1;
                    // Face n lies between the cells n - 1 and n, so the first face of a line
                    // borders the frame and stays closed. Four columns give open faces at j = 2, 3
                    // and 4.
                    if (j > w.JLB) cfU(i, j, k) = 1;
                    if (i > w.ILB) cfV(i, j, k) = 1;
                }

        // The record's own arrays.
        for (Array2D<float>* a : {&r.WaterLevel, &r.WaterLevelOld, &r.AstroTideAcceleration, &r.CoriolisBoundaryTerm,
                                  &r.ChezyUV, &r.ChezyZ})
            a->Allocate(b2, 0.0f);
        for (Array3D<float>* a :
             {&r.VelocityU, &r.VelocityUOld, &r.VelocityV, &r.VelocityVOld, &r.BaroclinicForce, &r.CoriolisAcceleration,
              &r.RelaxationAcceleration, &r.SubVelocityU, &r.SubVelocityV, &r.SubVelocityUOld, &r.SubVelocityVOld,
              &r.SubFaceThicknessUOld, &r.SubFaceThicknessVOld, &r.BaroclinicVelocityU, &r.BaroclinicVelocityV,
              &r.BaroclinicVelocityUOld, &r.BaroclinicVelocityVOld})
            a->Allocate(b3, 0.0f);
        for (Array3D<double>* a :
             {&r.WaterFluxX, &r.WaterFluxY, &r.WaterFluxZ, &r.ExplicitAcceleration, &r.SubWaterFluxX, &r.SubWaterFluxY})
            a->Allocate(b3, 0.0);
        // A test that reads these without ResetSystem gets about -9.9e15 instead of a plausible
        // zero.
        for (Array3D<float>* a : {&r.VelocityLowerDiagonal, &r.VelocityUpperDiagonal, &r.VelocityRightSide})
            a->Allocate(b3, Null);
        r.VelocityDiagonal.Allocate(b3, static_cast<double>(Null));
        // One range that fits a line of either sweep and a column of layers: 3 x 4 x 2 cells have
        // upper bounds 4, 5 and 3, so the vectors run from 0 to 5.
        const Bounds<1> line{{std::min({s.ILB, s.JLB, s.KLB})}, {std::max({s.IUB, s.JUB, s.KUB})}};
        r.SolverVectorG3D.Allocate(line, 0.0);
        r.SolverVectorW3D.Allocate(line, 0.0);
        for (Array2D<double>* v : {&r.VerticalCarryA, &r.VerticalCarryB, &r.VerticalCarryC, &r.VerticalCarryD})
            v->Allocate(b2, 0.0);

        r.ReferenceDensity = 1025.0f;
        r.VelocityTimeIncrement = 30.0f;
        r.TideGravityFactor = 0.946f;
        r.UP_CENTER = 1.0f;
        r.UpstreamWeights = {0.0f, 1.0f, 0.0f};
        r.IMPLICIT_VERTDIFFUSION = 0.5f;
        r.IMPLICIT_VERTADVECTION = 0.5f;
        r.VELNORMALBOUNDARY = 2;
        r.VELTANGENTIALBOUNDARY = 2;
        r.BeginTime = Date(2003, 6, 2);
        // No time has elapsed, so a test of a ramp has to move CurrentTime itself.
        r.CurrentTime = r.BeginTime;

        ModuleHydrodynamic::GeometryViews& g = r.ExternalGeometry;
        g.KFloorZ = kfZ;
        g.KFloorU = kfU;
        g.KFloorV = kfV;
        g.CellVolume = volZ;
        g.CellVolumeOld = volZOld;
        g.FaceVolumeU = volU;
        g.FaceVolumeV = volV;
        g.FaceAreaU = areaU;
        g.FaceAreaV = areaV;
        g.SZZ = szz;
        g.CellThickness = thZ;
        g.FaceThicknessU = thU;
        g.FaceThicknessV = thV;
        g.WaterColumnCell = wcZ;
        g.WaterColumnFaceU = wcU;
        g.WaterColumnFaceV = wcV;
        ModuleHydrodynamic::MapViews& m = r.ExternalMap;
        m.ComputeFacesU = cfU;
        m.ComputeFacesV = cfV;
        m.ComputeFacesW = cfW;
        m.BoundaryFacesU = bfU;
        m.BoundaryFacesV = bfV;
        m.WaterPoints = wp;
        m.ImposedFacesAU = inU;
        m.ImposedFacesAV = inV;
        m.ImposedFacesBU = itU;
        m.ImposedFacesBV = itV;
        ModuleHydrodynamic::HorizontalMapViews& hm = r.ExternalHorizontalMap;
        hm.InteriorBoundaryFacesU = ibU;
        hm.InteriorBoundaryFacesV = ibV;
        hm.BoundaryPoints = bp;
        ModuleHydrodynamic::HorizontalGridViews& gr = r.ExternalGrid;
        gr.UFaceLength = lenU;
        gr.VFaceLength = lenV;
        gr.CenterDistanceX = cdX;
        gr.CenterDistanceY = cdY;
        gr.CellWidthX = cwX;
        gr.CellWidthY = cwY;
        r.ExternalTurbulence.ViscosityZ = nuZ;
        r.ExternalTurbulence.ViscosityH = nuH;
        r.ExternalTurbulence.ViscosityHCorner = nuHC;
        r.ExternalSurface.WindStressX = windX;
        r.ExternalSurface.WindStressY = windY;
        r.ExternalSurface.AtmosphericPressure = pressure;
        r.Density = density;
    }

    // The sweep: 1 along X, 2 along Y (with the views of every option group).
    void Along(int direction) {
        h.WIND = h.WIND == 0 ? -1 : h.WIND;  // any value but 0 sets the wind view
        // The direction is set with the options switched on, so a test may turn one on after Along
        // and still find its views. The test's own values are put back afterwards, because the
        // terms run later depend on them.
        const bool sub = h.SUBMODEL;
        const int radiation = h.BAROCLINIC_RADIATION;
        h.SUBMODEL = true;
        h.BAROCLINIC_RADIATION = radiation == 0 ? 2 : radiation;
        if (direction == 1)
            ModuleHydrodynamic::SetDirectionX(h);
        else
            ModuleHydrodynamic::SetDirectionY(h);
        h.SUBMODEL = sub;
        h.BAROCLINIC_RADIATION = radiation;
        if (h.WIND == -1) h.WIND = 0;
    }

    // The system of the sweep reset to D = 0, E = 1, F = 0, TI = 0 over Size.
    void ResetSystem() {
        // With an identity system, whatever a term adds is the departure from 0 or 1: a diagonal
        // of 1.02 afterwards means a contribution of 0.02.
        h.VelocityLowerDiagonal.Fill(0.0f);
        h.VelocityDiagonal.Fill(1.0);
        h.VelocityUpperDiagonal.Fill(0.0f);
        h.VelocityRightSide.Fill(0.0f);
    }
    // The face n of the line (row or column 1) of the sweep, and the cell n.
    std::array<int, 2> Face(int n, int line = 1) const { return h.dj == 1 ? std::array{line, n} : std::array{n, line}; }

    ModuleHydrodynamic::HydrodynamicObject h;
    Array3D<int> cfU, cfV, cfW, bfU, bfV, wp, inU, inV, itU, itV;
    Array2D<int> ibU, ibV, bp, exU, exV, kfZ, kfU, kfV;
    Array3D<double> volZ, volZOld, volU, volV;
    Array3D<float> areaU, areaV, szz, thZ, thU, thV, nuZ, nuH, nuHC, density;
    Array2D<float> wcZ, wcU, wcV, lenU, lenV, cdX, cdY, cwX, cwY, windX, windY, pressure;
};

}  // namespace tidra::test

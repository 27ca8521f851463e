// A hand-made grid for the momentum terms of the time step: a record whose
// views of the grid, maps, geometry and turbulence point at arrays the test
// owns and edits. Rows x Columns water cells (WorkSize from 1) ringed by
// land in the halo; a U or V face between two water cells is computed in
// every layer, a face between water and land is a land-boundary face. Every
// layer is Thickness thick; cells are DX long along X and DY along Y.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepMomentum.h"

#include "support/TestSupport.h"

#include <cmath>
#include <type_traits>
#include <utility>

namespace tidra::test {

// A smooth, non-uniform field over the whole of a 3-D array.
template <class A>
void Wavy(A& a, double scale, double phase) {
    const auto& b = a.GetBounds();
    for (int k = b.Lower[2]; k <= b.Upper[2]; ++k)
        for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
            for (int i = b.Lower[0]; i <= b.Upper[0]; ++i)
                a(i, j, k) = static_cast<std::remove_cvref_t<decltype(a(i, j, k))>>(
                    scale * std::sin(phase + 0.7 * i + 1.3 * j + 0.4 * k));
}

class MomentumGridTest : public TempDirTest {
protected:
    using Object = ModuleHydrodynamic::HydrodynamicObject;

    void Make(int rows, int columns, int layers, float dx = 100.0f, float dy = 50.0f, float thickness = 2.0f) {
        Rows = rows, Columns = columns, Layers = layers, DX = dx, DY = dy, Thickness = thickness;
        h.WorkSize = {1, rows, 1, columns, 1, layers};
        h.Size = {0, rows + 1, 0, columns + 1, 0, layers + 1};
        const Bounds<3> b3{{0, 0, 0}, {rows + 1, columns + 1, layers + 1}};
        const Bounds<2> b2{{0, 0}, {rows + 1, columns + 1}};
        for (Array3D<int>* a : {&CU, &CV, &BU, &BV, &NU, &NV, &TU, &TV, &Open}) a->Allocate(b3, 0);
        for (Array2D<int>* a : {&IBU, &IBV, &BoundaryPoints}) a->Allocate(b2, 0);
        for (Array2D<int>* a : {&KU, &KV, &KZ}) a->Allocate(b2, 1);
        for (Array3D<double>* a : {&VolZ, &VolU, &VolV, &VolZOld}) a->Allocate(b3, static_cast<double>(dx) * dy * thickness);
        AreaU.Allocate(b3, dy * thickness);
        AreaV.Allocate(b3, dx * thickness);
        ColU.Allocate(b2, layers * thickness);
        ColV.Allocate(b2, layers * thickness);
        LenU.Allocate(b2, dy);  // a U face spans a cell along Y
        LenV.Allocate(b2, dx);
        DistX.Allocate(b2, dx);
        DistY.Allocate(b2, dy);
        WidthX.Allocate(b2, dx);
        WidthY.Allocate(b2, dy);
        Coriolis.Allocate(b2, 1.0e-4f);
        ViscH.Allocate(b3, 10.0f);
        ViscCorner.Allocate(b3, 10.0f);
        for (Array3D<float>* a : {&h.VelocityU, &h.VelocityUOld, &h.VelocityV, &h.VelocityVOld, &h.CoriolisAcceleration})
            a->Allocate(b3, 0.0f);
        for (Array3D<double>* a : {&h.WaterFluxX, &h.WaterFluxY, &h.SubWaterFluxX, &h.SubWaterFluxY})
            a->Allocate(b3, 0.0);
        h.ExplicitAcceleration.Allocate(b3, static_cast<double>(NullReal));
        h.CoriolisBoundaryTerm.Allocate(b2, NullReal);
        h.WaterLevelOld.Allocate(b2, 0.0f);
        for (int k = 1; k <= layers; ++k) {
            for (int i = 1; i <= rows; ++i)
                for (int j = 1; j <= columns + 1; ++j) (j == 1 || j == columns + 1 ? BU : CU)(i, j, k) = 1;
            for (int i = 1; i <= rows + 1; ++i)
                for (int j = 1; j <= columns; ++j) (i == 1 || i == rows + 1 ? BV : CV)(i, j, k) = 1;
            for (int i = 1; i <= rows; ++i)
                for (int j = 1; j <= columns; ++j) Open(i, j, k) = 1;
        }
        // Options as the tests start from: every term off, upwind.
        h.UpstreamWeights = {0.0f, 1.0f, 0.0f};
        h.UP_CENTER = 1.0f;
        h.HMIN_ADVECTION = 0.0f;
        h.VELTANGENTIALBOUNDARY = 2;
        h.SLIPPING_CONDITION = true;
        h.BIHARMONIC_COEF = 1.0e9f;
        h.VelocityTimeIncrement = 30.0f;
        Attach();
        // The son's flux views are set too, so that a test may switch SUBMODEL on.
        h.SUBMODEL = true;
        ModuleHydrodynamic::SetDirectionX(h);
        h.SUBMODEL = false;
    }

    // A face of the sweep made land (not computed) or closed in one layer.
    void CloseU(int i, int j, int k) { CU(i, j, k) = 0; }

    // The views of the record over the test's arrays.
    void Attach() {
        auto& m = h.ExternalMap;
        m.ComputeFacesU = CU, m.ComputeFacesV = CV, m.BoundaryFacesU = BU, m.BoundaryFacesV = BV;
        m.ImposedFacesAU = NU, m.ImposedFacesAV = NV, m.ImposedFacesBU = TU, m.ImposedFacesBV = TV;
        m.OpenPoints = Open;
        auto& hm = h.ExternalHorizontalMap;
        hm.InteriorBoundaryFacesU = IBU, hm.InteriorBoundaryFacesV = IBV, hm.BoundaryPoints = BoundaryPoints;
        auto& g = h.ExternalGeometry;
        g.KFloorU = KU, g.KFloorV = KV, g.KFloorZ = KZ;
        g.CellVolume = VolZ, g.FaceVolumeU = VolU, g.FaceVolumeV = VolV, g.CellVolumeOld = VolZOld;
        g.FaceAreaU = AreaU, g.FaceAreaV = AreaV;
        g.WaterColumnFaceU = ColU, g.WaterColumnFaceV = ColV;
        auto& gr = h.ExternalGrid;
        gr.UFaceLength = LenU, gr.VFaceLength = LenV, gr.CenterDistanceX = DistX, gr.CenterDistanceY = DistY;
        gr.CellWidthX = WidthX, gr.CellWidthY = WidthY, gr.CoriolisFrequency = Coriolis;
        h.ExternalTurbulence.ViscosityH = ViscH;
        h.ExternalTurbulence.ViscosityHCorner = ViscCorner;
    }

    // ExplicitAcceleration set to 0 over the whole array (a term routine on its own).
    void ZeroTerms() { h.ExplicitAcceleration.Fill(0.0); }
    double E(int i, int j, int k = 1) const { return h.ExplicitAcceleration(i, j, k); }

    // Sum and sum of magnitudes of ExplicitAcceleration over every element.
    std::pair<double, double> Totals() const {
        double sum = 0.0, magnitude = 0.0;
        for (double e : h.ExplicitAcceleration) sum += e, magnitude += std::fabs(e);
        return {sum, magnitude};
    }

    Object h;
    int Rows = 0, Columns = 0, Layers = 0;
    float DX = 0, DY = 0, Thickness = 0;
    Array3D<int> CU, CV, BU, BV, NU, NV, TU, TV, Open;
    Array2D<int> IBU, IBV, BoundaryPoints, KU, KV, KZ;
    Array3D<double> VolZ, VolU, VolV, VolZOld;
    Array3D<float> AreaU, AreaV;
    Array2D<float> ColU, ColV, LenU, LenV, DistX, DistY, WidthX, WidthY, Coriolis;
    Array3D<float> ViscH, ViscCorner;
};

}  // namespace tidra::test

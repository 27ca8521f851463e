// A hand-built hydrodynamic instance for the radiating open boundaries: a
// small basin drawn as text, top row first ('#' land, 'w' interior water, 'b'
// open-boundary point), with the grid, map and geometry arrays the step reads
// owned by the fixture and lent to the instance as its views. The open
// boundary and the bathymetry are records of the fixture's own; the
// assimilation is the recording fake.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepRadiation.h"

#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "fakes/ModuleOpenBoundary/OpenBoundaryFake.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace tidra::test {

// Every coefficient of the water-level system starts with this value, so
// that a row no method wrote is seen.
inline constexpr float Untouched = 7.0f;

// The drawing and the uniform sizes from which Build makes an instance. Rows must hold at least
// one string, and all strings need the length of the first, because that one alone sets the column
// count. Depth is the whole water column, shared equally among Layers: 10 with 2 layers gives
// layers 5 thick.
struct RadiationLayout {
    std::vector<std::string> Rows;  // top row (largest I) first
    int Layers = 1;
    float Depth = 10.0f;
    float DX = 100.0f;
    float DY = 50.0f;
};

// Build must run before a test touches h, OB() or Row(). It derives every map from the drawing and
// points the views of h at the fixture's arrays, so a test can alter one cell afterwards, such as
// closing a face with facesU(3, 2, 1) = 0, and the step sees it. The open boundary, the bathymetry
// and the stored instants hang on h as raw pointers that the fixture must delete.
class RadiationFixture : public TempDirTest {
protected:
    // The fakes keep their scripted failures and recorded calls outside the fixture object, so
    // they are reset here to keep one test from affecting the next.
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleOpenBoundary::fake::Reset();
        ModuleAssimilation::fake::Reset();
    }
    // Frees what h holds by raw pointer. The assimilations go before the bathymetry because
    // StartAssimilation handed them its handle.
    void TearDown() override {
        FreeLists();
        for (ModuleAssimilation::AssimilationHandle a : ModuleAssimilation::fake::Live()) {
            ModuleAssimilation::AssimilationHandle doomed = a;
            ModuleAssimilation::fake::Destroy(doomed);
        }
        delete h.OpenBoundaryID;
        delete h.BathymetryID;
        TempDirTest::TearDown();
    }

    // The cell (i, j) of the drawing; '#' outside the work window.
    char CellAt(int i, int j) const {
        // Rows count upwards from the bottom while the strings run downwards: with 5 rows, i = 5
        // reads Rows[0] and i = 1 reads Rows[4]. The range check lets Build ask for neighbours
        // such as j - 1 = -1 and get land.
        if (i < 1 || i > rows || j < 1 || j > columns) return '#';
        return layout.Rows[static_cast<std::size_t>(rows - i)][static_cast<std::size_t>(j - 1)];
    }
    // Open-boundary points count as water too; Inner is the test that leaves them out.
    bool Water(int i, int j) const { return CellAt(i, j) != '#'; }
    bool Open(int i, int j) const { return CellAt(i, j) == 'b'; }
    bool Inner(int i, int j) const { return CellAt(i, j) == 'w'; }

    // Builds the instance afresh (a second call replaces the first).
    void Build(const RadiationLayout& s) {
        // The lists and both records must go before h is overwritten below, since h holds the only
        // pointers to them. On the first call this relies on the handles being null.
        FreeLists();
        delete h.OpenBoundaryID;
        delete h.BathymetryID;
        h = ModuleHydrodynamic::HydrodynamicObject{};
        layout = s;
        rows = static_cast<int>(s.Rows.size());
        columns = static_cast<int>(s.Rows.front().size());
        h.WorkSize = Size3D{1, rows, 1, columns, 1, s.Layers};
        // One cell of halo surrounds the work window in i and j but not in k. A drawing of 5 rows
        // by 6 columns gives 0 to 6 by 0 to 7.
        h.Size = Size3D{0, rows + 1, 0, columns + 1, 1, s.Layers};
        const Bounds<2> b2 = BoundsOf(Size2D{0, rows + 1, 0, columns + 1});
        const Bounds<3> b3 = BoundsOf(h.Size);

        for (Array2D<int>* a : {&boundaryPoints, &interiorU, &interiorV, &kfloorU, &kfloorV, &kfloorZ})
            a->Allocate(b2, 0);
        // The four imposed-face maps are not filled by the loop below, so no face is imposed
        // unless a test sets one.
        for (Array3D<int>* a : {&waterPoints, &facesU, &facesV, &imposedNormalU, &imposedNormalV,
                                &imposedTangentU, &imposedTangentV})
            a->Allocate(b3, 0);
        // Faces get the full depth even beside land; a test makes a dry face by writing 0 here.
        for (Array2D<float>* a : {&columnU, &columnV}) a->Allocate(b2, s.Depth);
        widthX.Allocate(b2, s.DX);
        widthY.Allocate(b2, s.DY);
        centreX.Allocate(b2, s.DX);
        centreY.Allocate(b2, s.DY);
        // A U face lies across X, so its length is the cell's Y width, and a V face the reverse.
        lengthU.Allocate(b2, s.DY);
        lengthV.Allocate(b2, s.DX);
        // With the defaults, one layer 10 thick gives areas of 10 x 50 = 500 for U faces and 10 x
        // 100 = 1000 for V faces.
        const float thickness = s.Depth / static_cast<float>(s.Layers);
        areaU.Allocate(b3, thickness * s.DY);
        areaV.Allocate(b3, thickness * s.DX);

        for (int j = 0; j <= columns + 1; ++j)
            for (int i = 0; i <= rows + 1; ++i) {
                kfloorU(i, j) = kfloorV(i, j) = kfloorZ(i, j) = 1;
                boundaryPoints(i, j) = Open(i, j) ? 1 : 0;
                // Face (i, j) lies between cells j - 1 and j, and is marked only when one is 'b'
                // and the other 'w'. In "bwwwwb" that marks j = 2 and j = 6; a face between two
                // 'b' cells stays 0.
                interiorU(i, j) = (Open(i, j - 1) && Inner(i, j)) || (Inner(i, j - 1) && Open(i, j)) ? 1 : 0;
                interiorV(i, j) = (Open(i - 1, j) && Inner(i, j)) || (Inner(i - 1, j) && Open(i, j)) ? 1 : 0;
                for (int k = 1; k <= s.Layers; ++k) {
                    waterPoints(i, j, k) = Water(i, j) ? 1 : 0;
                    // Unlike the interior boundary faces, a face between two boundary points is
                    // open here, since both sides are water.
                    facesU(i, j, k) = Water(i, j - 1) && Water(i, j) ? 1 : 0;
                    facesV(i, j, k) = Water(i - 1, j) && Water(i, j) ? 1 : 0;
                }
            }

        ModuleHydrodynamic::HorizontalMapViews& hm = h.ExternalHorizontalMap;
        hm.BoundaryPoints = ModuleHorizontalMap::MapView(boundaryPoints);
        hm.InteriorBoundaryFacesU = ModuleHorizontalMap::MapView(interiorU);
        hm.InteriorBoundaryFacesV = ModuleHorizontalMap::MapView(interiorV);
        ModuleHydrodynamic::MapViews& m = h.ExternalMap;
        m.WaterPoints = ModuleMap::MapView(waterPoints);
        m.ComputeFacesU = ModuleMap::MapView(facesU);
        m.ComputeFacesV = ModuleMap::MapView(facesV);
        m.ImposedFacesAU = ModuleMap::MapView(imposedNormalU);
        m.ImposedFacesAV = ModuleMap::MapView(imposedNormalV);
        m.ImposedFacesBU = ModuleMap::MapView(imposedTangentU);
        m.ImposedFacesBV = ModuleMap::MapView(imposedTangentV);
        ModuleHydrodynamic::GeometryViews& g = h.ExternalGeometry;
        g.KFloorU = ModuleGeometry::View2DInt(kfloorU);
        g.KFloorV = ModuleGeometry::View2DInt(kfloorV);
        g.KFloorZ = ModuleGeometry::View2DInt(kfloorZ);
        g.FaceAreaU = ModuleGeometry::View3DReal4(areaU);
        g.FaceAreaV = ModuleGeometry::View3DReal4(areaV);
        g.WaterColumnFaceU = ModuleGeometry::View2DReal4(columnU);
        g.WaterColumnFaceV = ModuleGeometry::View2DReal4(columnV);
        ModuleHydrodynamic::HorizontalGridViews& gr = h.ExternalGrid;
        gr.CellWidthX = ModuleHorizontalGrid::View2D(widthX);
        gr.CellWidthY = ModuleHorizontalGrid::View2D(widthY);
        gr.CenterDistanceX = ModuleHorizontalGrid::View2D(centreX);
        gr.CenterDistanceY = ModuleHorizontalGrid::View2D(centreY);
        gr.UFaceLength = ModuleHorizontalGrid::View2D(lengthU);
        gr.VFaceLength = ModuleHorizontalGrid::View2D(lengthV);

        // The instance's own arrays.
        for (Array2D<float>* a : {&h.WaterLevel, &h.WaterLevelOld, &h.RadiationTermA, &h.RadiationTermB,
                                  &h.TimeLag, &h.SubWaterLevel, &h.BarotropicVelocityU, &h.BarotropicVelocityV})
            a->Allocate(b2, 0.0f);
        // These rows start at the marker rather than 0, because 0 is a valid coefficient and would
        // hide a row that was never written.
        for (Array2D<float>* a : {&h.WaterLevelLowerDiagonal, &h.WaterLevelUpperDiagonal, &h.WaterLevelRightSide})
            a->Allocate(b2, Untouched);
        h.WaterLevelDiagonal.Allocate(b2, Untouched);
        for (Array3D<float>* a : {&h.VelocityU, &h.VelocityV, &h.VelocityUOld, &h.VelocityVOld})
            a->Allocate(b3, 0.0f);
        for (Array3D<float>* a : {&h.BaroclinicVelocityU, &h.BaroclinicVelocityUOld, &h.BaroclinicVelocityV,
                                  &h.BaroclinicVelocityVOld})
            a->Allocate(b3, NullReal);
        for (Array3D<double>* a : {&h.WaterFluxX, &h.WaterFluxY, &h.SubWaterFluxX, &h.SubWaterFluxY})
            a->Allocate(b3, 0.0);

        // Options at the defaults of the data file.
        h.MIN_VELOCITY = 1e-6f;
        // Wave cosines smaller than this count as zero, which removes the rounding residue of
        // cos(90 degrees).
        h.MIN_COMPONENT = 0.001f;
        h.LOCAL_SOLUTION = 1;
        h.CELERITY_TYPE = 1;
        h.INTERNAL_CELERITY = 2.0f;
        h.DECAY_IN = 86400.0f;
        h.DECAY_OUT = 8640000.0f;
        h.MINVEL_BAROCLINIC = 1.0e-6f;
        h.BAROCLINIC_OBC_DISCRET = 2;
        h.WaterLevelTimeIncrement = 30.0f;
        h.VelocityTimeIncrement = 30.0f;
        h.BAROCLINIC_WAVE_DT = 30.0f;
        // The run lasts one day, 86400 s, so a cold-relaxation period of 86401 s is too long for
        // it. The current time is 60 s after the start.
        h.BeginTime = Date(2003, 6, 2);
        h.CurrentTime = Date(2003, 6, 2, 0, 1, 0);
        h.EndTime = Date(2003, 6, 3);

        auto* ob = new ModuleOpenBoundary::OpenBoundaryObject;
        ob->Header.Users = 1;
        ob->Size = ob->WorkSize = Size2D{0, rows + 1, 0, columns + 1};
        // Zero levels and velocities mean no outside forcing, so a basin at rest stays at rest
        // until a test writes to these arrays.
        for (Array2D<float>* a : {&ob->ImposedElevation, &ob->OldImposedElevation, &ob->BoundaryReferenceLevel,
                                  &ob->BoundaryVelocityU, &ob->BoundaryVelocityV})
            a->Allocate(b2, 0.0f);
        h.OpenBoundaryID = ob;
        auto* bathymetry = new ModuleBathymetry::BathymetryInstance;
        bathymetry->Header.Users = 1;
        // The same depth as the face columns. The expected assimilation transports add the
        // assimilated level to it: 10 + 0.5 = 10.5.
        bathymetry->Bathymetry.Allocate(b2, s.Depth);
        h.BathymetryID = bathymetry;
    }

    // The assimilation fields of the water level (101) and of the barotropic
    // velocities (112, 113), constant, with their cold-relaxation periods.
    void StartAssimilation(float level, float u, float v, float periodLevel = 0, float periodU = 0,
                           float periodV = 0) {
        namespace AS = ModuleAssimilation;
        AS::fake::Scripted().Size = h.Size;
        // The order matters: the failure tests reach the U field as the second property of the
        // list and the V field as the last.
        AS::fake::Scripted().Properties = {{101, "water level", 2, level, 0, periodLevel},
                                           {112, "barotropic velocity U", 2, u, 0, periodU},
                                           {113, "barotropic velocity V", 2, v, 0, periodV}};
        ModuleBathymetry::BathymetryHandle bathymetry = h.BathymetryID;
        ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle map2D = nullptr;
        ModuleMap::MapHandle map = nullptr;
        ModuleGeometry::GeometryHandle geometry = nullptr;
        AS::AssimilationHandle shared = nullptr;
        int stat = -1;
        AS::StartAssimilation(shared, h.AssimilationID, nullptr, bathymetry, grid, map2D, map, geometry, &stat);
        // A failed ASSERT in a helper returns from the helper only; the calling test body carries
        // on.
        ASSERT_EQ(stat, SUCCESS_);
    }

    // Frees the stored instants of a list and empties it.
    static void FreeList(ModuleHydrodynamic::BoundaryInstants& list) {
        for (ModuleHydrodynamic::BoundaryInstant* n = list.First; n;) {
            // The link is read before the node is deleted, as it lies inside the node.
            ModuleHydrodynamic::BoundaryInstant* next = n->Next;
            delete n;
            n = next;
        }
        // Clearing the head lets FreeLists run again on the same list, as when Build is followed
        // by TearDown.
        list = ModuleHydrodynamic::BoundaryInstants{};
    }
    void FreeLists() {
        for (Array1D<ModuleHydrodynamic::BoundaryInstants>* a :
             {&h.InstantListsNormalX, &h.InstantListsNormalY, &h.InstantListsTangentX, &h.InstantListsTangentY})
            if (a->Allocated())
                for (int n = a->LBound(); n <= a->UBound(); ++n) FreeList((*a)(n));
    }

    ModuleOpenBoundary::OpenBoundaryObject& OB() { return *h.OpenBoundaryID; }
    // The row of the water-level system at a cell: D, E, F, TI.
    std::array<double, 4> Row(int i, int j) const {
        // The diagonal is kept in a different element type from the other three, so all are
        // returned as double. Widening a float is exact, which lets the tests compare rows with
        // EXPECT_EQ.
        return {h.WaterLevelLowerDiagonal(i, j), h.WaterLevelDiagonal(i, j), h.WaterLevelUpperDiagonal(i, j),
                h.WaterLevelRightSide(i, j)};
    }
    // The row 0, 1, 0, level solves to the given level whatever the neighbours hold.
    static std::array<double, 4> Identity(float level) { return {0.0, 1.0, 0.0, level}; }

    ModuleHydrodynamic::HydrodynamicObject h;
    RadiationLayout layout;
    int rows = 0, columns = 0;
    // The storage behind the map, geometry and grid views of h; these arrays belong to the fixture
    // and h only refers to them.
    Array2D<int> boundaryPoints, interiorU, interiorV, kfloorU, kfloorV, kfloorZ;
    Array3D<int> waterPoints, facesU, facesV, imposedNormalU, imposedNormalV, imposedTangentU, imposedTangentV;
    Array2D<float> columnU, columnV, widthX, widthY, centreX, centreY, lengthU, lengthV;
    Array3D<float> areaU, areaV;
};

}  // namespace tidra::test

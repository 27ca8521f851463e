// Construction, bottom layers, the bathymetry check, the computations, the
// accessors, the restart arrays and the holders of the geometry.
#include "GeometryFixtures.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

// Builds geometries from small depth grids and domain texts, then compares their arrays, console
// lines and lock counts with values worked out by hand. The fixture keeps one handle that the
// tests fill and its teardown releases; a test that needs a second geometry in that handle kills
// the first before it assigns again. Construction settles the bounds, the bottom layers and the
// corrected depths, so those are checked at once, while thicknesses, areas and volumes are read
// only after an initial computation. Interfaces are stored as depths, positive downward, and
// layers count upward from the bottom.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleGeometry;
using ModuleGeometry::NullInt;
using ModuleGeometry::NullReal;
namespace BAT = ModuleBathymetry;

// The fractions run from the bottom layer up and sum to 1. Over a bottom at 10 with the surface at
// 1 the column is 11 m, so the layers are 2.2, 3.3 and 5.5 m thick.
const std::string Sigma3 =
    DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.2 0.3 0.5\nDOMAINDEPTH : -99\n");
// Four layers reach 4 m below the reference level and interface k lies at depth 4 - k, so a bottom
// at a whole metre falls exactly on an interface.
const std::string Cartesian1m =
    DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 4\nLAYERTHICKNESS : 1 1 1 1\nDOMAINDEPTH : -99\n");

class ModuleGeometryTest : public TempDirTest {
protected:
    // The geometry goes before the base class tears down. A test that killed its own geometry left
    // the handle null, so nothing is released twice, and one that ended early on a failed
    // assertion is still cleaned up here.
    void TearDown() override {
        if (geometry) KillGeometry(geometry);
        TempDirTest::TearDown();
    }
    // Dereferences without a check, so a test must have built the geometry first.
    GeometryInstance& G() { return *geometry; }
    // Initial computation with the given surface elevation.
    void Initial(float eta) {
        const Array3D<int> wp = WaterPoints3D(G());
        const Array2D<float> surface = Surface(G(), eta);
        // Starting from -1 means that a 0 afterwards was written by the routine and is not left
        // over.
        int stat = -1;
        ComputeInitialGeometry(geometry, wp, surface, false, GeometryTime(), &stat);
        // A fatal assertion needs a void function and leaves only this helper; the calling test
        // goes on after it.
        ASSERT_EQ(stat, 0);
    }
    // Interface k is the top of layer k and interface k - 1 its bottom, so the thickness of the
    // layer is Szz(k - 1) - Szz(k).
    float Szz(int i, int j, int k) { return G().SZZ(i, j, k); }
    GeometryHandle geometry = nullptr;
};

using ModuleGeometryConstruction = ModuleGeometryTest;
using ModuleGeometryCompute = ModuleGeometryTest;
using ModuleGeometryAccessors = ModuleGeometryTest;

TEST_F(ModuleGeometryConstruction, BoundsBottomLayersAndJoiningHolders) {
    // Row 2, column 2 is land.
    geometry = BuildGeometry(BathymetryFile::Regular(2, 2, {10, 8, 6, -99}), Sigma3);
    const GeometryInstance& g = G();
    // The work box covers the 2 x 2 cells and 3 layers. The full box adds one index on both sides,
    // hence layers 0 to 4 below.
    EXPECT_EQ(g.WorkSize, (Size3D{1, 2, 1, 2, 1, 3}));
    EXPECT_EQ(g.Size.KLB, 0);
    EXPECT_EQ(g.Size.KUB, 4);
    EXPECT_EQ(g.SZZ.GetBounds(), BoundsOf(g.Size));
    // Nothing has been computed yet, so the volume still holds the null value, widened here
    // because volumes are 8-byte reals.
    EXPECT_EQ(g.CellVolume(1, 1, 0), static_cast<double>(NullReal));
    EXPECT_EQ(g.KFloorZ(1, 1), 1);
    EXPECT_EQ(g.KFloorDomain(1, 1), 1);
    EXPECT_EQ(g.KFloorZ(2, 2), NullInt);
    EXPECT_EQ(g.KFloorDomain(2, 2), NullInt);
    // U face (i, j) lies between columns j - 1 and j, V face (i, j) between rows i - 1 and i. Here
    // both sides are water with their bottom in layer 1.
    EXPECT_EQ(g.KFloorU(1, 2), 1);
    EXPECT_EQ(g.KFloorU(1, 1), NullInt);  // no U face computed at JLB
    EXPECT_EQ(g.KFloorU(2, 2), NullInt);  // a land side
    EXPECT_EQ(g.KFloorV(2, 1), 1);
    EXPECT_EQ(g.KFloorV(1, 1), NullInt);
    EXPECT_EQ(g.Header.Users, 1);
    EXPECT_EQ(TrimRight(g.DomainFile), "domain.dat");

    // A further holder joins without reading anything.
    WriteFile("domain.dat", "no domains at all\n");
    BAT::BathymetryHandle b = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle map = nullptr;
    GeometryHandle second = nullptr;
    int stat = -1;
    // The first handle already points to a geometry, so the second is set to it. The domain file
    // was just overwritten with text that holds no domain, and the other handles are null: success
    // shows that none of them was needed.
    ConstructGeometry(geometry, second, b, grid, map, GeometryTime(), "domain.dat", &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, geometry);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(g.Header.Users, 2);

    // Two holders: the first kill only gives up its handle.
    stat = -1;
    // The instance outlives this call, which is why the reference g may still be read below.
    KillGeometry(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(g.Header.Users, 1);
    EXPECT_TRUE(g.SZZ.Allocated());
}

TEST_F(ModuleGeometryConstruction, LastKillReleasesBathymetryGridAndMapOnce) {
    WriteFile("domain.dat", Sigma3);
    BAT::BathymetryHandle b = LoadBathymetry(BathymetryFile::Regular(1, 1, {5}));
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle map = nullptr;
    int stat = -1;
    // One null handle given as both arguments builds a new geometry, where an existing first one
    // would be joined. The grid and the map are null too and are built on the way.
    ConstructGeometry(geometry, geometry, b, grid, map, GeometryTime(), "domain.dat", &stat);
    EXPECT_EQ(b->Header.Users, 4);  // the caller, the geometry, its grid and its map
    EXPECT_EQ(geometry->ObjHorizontalGrid, grid);
    KillGeometry(geometry, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(geometry, nullptr);
    // Three of the four holds are gone: the geometry's own and those of its grid and map. Only the
    // caller's is left, to be given back at the end.
    EXPECT_EQ(b->Header.Users, 1);
    // The handle is null by now, and a kill on it answers with a status instead of stopping.
    KillGeometry(geometry, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    BAT::DeassociateObjBathymetry(b);
}

TEST_F(ModuleGeometryConstruction, StopsWithoutDomainsOrDomainFile) {
    // The file can be read but holds only a keyword and no domain block, which is a different stop
    // from the missing file name further down.
    EXPECT_STOP(BuildGeometry(BathymetryFile::Regular(1, 1, {5}), "MINIMUMDEPTH : 0.1\n"),
                "ConstructGlobalVariables - ModuleGeometry - ERR04");
    // The reader's message goes to the console, the stop itself says nothing.
    Output().Clear();
    EXPECT_STOP(BuildGeometry(BathymetryFile::Regular(1, 1, {5}), DomainBlock("ID : 1\nTYPE : SIGMA\n")), "");
    EXPECT_EQ(Output().OutLines(), std::vector<std::string>{" Number of Layers not defined"});

    BAT::BathymetryHandle b = LoadBathymetry(BathymetryFile::Regular(1, 1, {5}));
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle map = nullptr;
    // No file name is passed here, so the construction ends before any domain is read. The
    // caller's hold on the bathymetry must survive that.
    EXPECT_STOP(ConstructGeometry(geometry, geometry, b, grid, map, GeometryTime()),
                "ConstructGlobalVariables - ModuleGeometry - ERR03");
    EXPECT_EQ(geometry, nullptr);
    EXPECT_EQ(b->Header.Users, 1);  // nothing half-built holds it
    BAT::DeassociateObjBathymetry(b);
}

TEST_F(ModuleGeometryConstruction, BottomLayerOfCartesianColumns) {
    // Layers of 1 m from the surface: 2.5 lies in the layer whose top is at
    // 2 m (layer 2), 2.0 in the layer whose bottom is at 2 m (layer 3).
    geometry = BuildGeometry(BathymetryFile::Regular(1, 2, {2.5f, 2.0f}), Cartesian1m);
    EXPECT_EQ(G().KFloorZ(1, 1), 2);
    EXPECT_EQ(G().KFloorZ(1, 2), 3);
    // The face takes the higher of the two bottom layers, max(2, 3) = 3, since below it one side
    // has no water.
    EXPECT_EQ(G().KFloorU(1, 2), 3);
    // The handle is about to be assigned again; without this kill the first geometry would have no
    // holder left to release it.
    KillGeometry(geometry);

    // Thirty equal layers over 500 m sum to a little less than 500 m in 4-byte reals.
    geometry = BuildGeometry(BathymetryFile::Regular(1, 2, {500.0f, 260.0f}),
                             DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 30\nEQUIDISTANT : 1\nDOMAINDEPTH : -99\n"));
    // A bottom at the full 500 m must still land in layer 1, although the summed layers end
    // slightly above it.
    EXPECT_EQ(G().KFloorZ(1, 1), 1);
    // Each layer is about 16.67 m, so 260 m lies 15.6 layers down, inside the sixteenth from the
    // surface, which is layer 15 counted from the bottom.
    EXPECT_EQ(G().KFloorZ(1, 2), 15);
    KillGeometry(geometry);

    Output().Clear();
    // Two layers of 1 m end at 2 m, so no layer contains a bottom at 3 m. The console line checked
    // below gives the row, the column and the depth.
    EXPECT_STOP(BuildGeometry(BathymetryFile::Regular(1, 1, {3.0f}),
                              DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 1 1\n"
                                          "DOMAINDEPTH : -99\n")),
                "ConstructKFloor - ModuleGeometry - ERR03");
    EXPECT_EQ(Output().OutLines(), std::vector<std::string>{" 1 1 " + ListReal4(3.0f)});
}

TEST_F(ModuleGeometryConstruction, VerifyBathymetryWritesACorrectedFileAndStops) {
    const std::vector<std::string> notice = {
        " A new Bathymetry has been created, which consists with the geometry",
        " Modify the file Nomfich.dat and Re-run the model", " New Bathymetry file : bathymetry.dat_B"};
    // With the first name in use the corrected file must go to the next letter and leave this one
    // untouched.
    WriteFile("bathymetry.dat_A", "taken\n");
    Output().Clear();
    // The interfaces lie at whole metres. 2.04 and 0.03 are 0.04 and 0.03 m below one and are
    // raised onto it, to 2 and 0; 2.06 is 0.06 m below and stays. 2.0005 moves too, but a move
    // that small would not bring about a new file on its own.
    EXPECT_STOP(BuildGeometry(BathymetryFile::Regular(1, 4, {2.04f, 2.0005f, 2.06f, 0.03f}), Cartesian1m), "");
    EXPECT_EQ(Output().OutLines(), notice);
    EXPECT_EQ(ReadFile("bathymetry.dat_A"), "taken\n");
    ASSERT_TRUE(std::filesystem::exists("bathymetry.dat_B"));
    // The new file carries the corrected depths.
    BAT::BathymetryHandle b = nullptr;
    // Reading the file back checks what was written, not what is in memory. It has to happen
    // before the loop below puts other text under the same name.
    BAT::STARTBATIM(b, b, "bathymetry.dat_B");
    EXPECT_EQ(b->Bathymetry(1, 1), 2.0f);
    EXPECT_EQ(b->Bathymetry(1, 2), 2.0f);
    EXPECT_EQ(b->Bathymetry(1, 3), 2.06f);
    EXPECT_EQ(b->Bathymetry(1, 4), 0.0f);
    BAT::DeassociateObjBathymetry(b);

    // Every name up to "_Z" taken.
    for (char c = 'A'; c <= 'Z'; ++c) WriteFile(std::string("bathymetry.dat_") + c, "taken\n");
    // The depth needs a correction again, but no letter is free, so this stop carries a message
    // where the one above had none.
    EXPECT_STOP(BuildGeometry(BathymetryFile::Regular(1, 1, {2.04f}), Cartesian1m),
                "VerifyBathymetry - ModuleGeometry - ERR10");
}

TEST_F(ModuleGeometryConstruction, VerifyBathymetryCorrectsSmallMovesSilently) {
    geometry = BuildGeometry(BathymetryFile::Regular(1, 2, {2.0005f, 2.06f}), Cartesian1m);
    // The depth moved by 0.0005 m in the bathymetry held in memory. Construction carried on and no
    // file was written, unlike the larger moves of the test above.
    EXPECT_EQ(geometry->ObjBathymetry->Bathymetry(1, 1), 2.0f);
    EXPECT_EQ(geometry->ObjBathymetry->Bathymetry(1, 2), 2.06f);
    EXPECT_FALSE(std::filesystem::exists("bathymetry.dat_A"));
    KillGeometry(geometry);

    // A sigma domain below another: a depth just under its upper limit is
    // raised to it with a console line; the top domain is never examined.
    const std::string twoSigma =
        DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : 20\n") +
        DomainBlock("ID : 2\nTYPE : SIGMA\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"
                    "TOLERANCEDEPTH : 5\n");
    Output().Clear();
    // Domain 1 is the lower one and its upper limit is at 20 m. 20.03 lies 0.03 m under that limit
    // and is raised to 20, a move large enough to write a new file and stop.
    EXPECT_STOP(BuildGeometry(BathymetryFile::Regular(1, 3, {20.03f, 20.0f, 1.0f}), twoSigma), "");
    const std::vector<std::string> lines = Output().OutLines();
    // One line for the corrected cell and three of notice: the cells at 20 and 1 m add none.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], " " + ListReal4(20.03f) + " " + ListReal4(20.0f) + " " + ListReal4(0.05f));
    EXPECT_EQ(lines[3], " New Bathymetry file : bathymetry.dat_A");
}

// ---------------------------------------------------------------------------
// Computations.

TEST_F(ModuleGeometryCompute, SigmaColumnsWithBothFaceOptions) {
    // Option 1 gives a face the smaller of the two thicknesses, option 2 their mean weighted by
    // cell length. In layer 1 the columns of 11 and 9 m are 2.2 and 1.8 m thick, so the U face
    // gets 1.8 or 2.0.
    for (int faces : {1, 2}) {
        SCOPED_TRACE(faces);
        geometry = BuildGeometry(BathymetryFile::Regular(2, 2, {10, 8, 6, 4}),
                                 "FACES_OPTION : " + std::to_string(faces) + "\n" + Sigma3);
        // The elevation counts upward while interfaces are depths, so a surface at 1 is stored as
        // -1 and the column over the 10 m bottom is 11 m.
        Initial(1.0f);
        const GeometryInstance& g = G();
        EXPECT_EQ(Szz(1, 1, 0), 10.0f);
        EXPECT_EQ(Szz(1, 1, 1), 7.8f);
        EXPECT_EQ(Szz(1, 1, 2), 4.5f);
        EXPECT_EQ(Szz(1, 1, 3), -1.0f);
        for (int k = 1; k <= 3; ++k) {
            // Cell (1,1) and its neighbours along j (1,2) and along i (2,1).
            const float a = g.CellThickness(1, 1, k), b = g.CellThickness(1, 2, k), c = g.CellThickness(2, 1, k);
            EXPECT_EQ(a, Szz(1, 1, k - 1) - Szz(1, 1, k));
            // The mean is formed in 8-byte reals and narrowed once at the end. The comparisons are
            // exact, so the order of the operations matters here.
            const float u = faces == 1 ? std::min(a, b) : static_cast<float>((double(b) * 100 + double(a) * 100) / 200);
            const float v = faces == 1 ? std::min(a, c) : static_cast<float>((double(c) * 50 + double(a) * 50) / 100);
            EXPECT_EQ(g.FaceThicknessU(1, 2, k), u);
            EXPECT_EQ(g.FaceThicknessV(2, 1, k), v);
            // A U face is 50 m wide and a V face 100 m, the sides of the cell that each one spans.
            EXPECT_EQ(g.FaceAreaU(1, 2, k), u * 50.0f);
            EXPECT_EQ(g.FaceAreaV(2, 1, k), v * 100.0f);
            // Layer 1 gives 100 x 2.2 x 50 = 11000; its neighbour gives 9000, and the face between
            // them takes the mean, 10000.
            EXPECT_EQ(g.CellVolume(1, 1, k), 100.0 * double(a) * 50.0);
            EXPECT_EQ(g.FaceVolumeU(1, 2, k), (g.CellVolume(1, 1, k) + g.CellVolume(1, 2, k)) * 0.5);
            // After an initial computation there is no earlier step, so the old volume equals the
            // new one.
            EXPECT_EQ(g.CellVolumeOld(1, 1, k), g.CellVolume(1, 1, k));
            // Cell centres are heights, positive upward, hence the sign: layer 1 between 10 and
            // 7.8 has its centre at -8.9.
            EXPECT_EQ(g.CellCenterZ(1, 1, k), -(Szz(1, 1, k - 1) + Szz(1, 1, k)) * 0.5f);
        }
        EXPECT_EQ(g.FaceThicknessU(1, 1, 1), NullReal);  // never at JLB
        // From the centre of layer 1 to that of layer 2: (2.2 + 3.3) / 2 = 2.75.
        EXPECT_EQ(g.CenterDistance(1, 1, 1), (g.CellThickness(1, 1, 1) + g.CellThickness(1, 1, 2)) * 0.5f);
        EXPECT_EQ(g.WaterColumnCell(1, 1), 11.0f);
        // Summed from the bottom up in 4-byte reals, as another order could round differently and
        // fail the exact comparison.
        EXPECT_EQ(g.WaterColumnFaceU(1, 2),
                  g.FaceThicknessU(1, 2, 1) + g.FaceThicknessU(1, 2, 2) + g.FaceThicknessU(1, 2, 3));
        EXPECT_EQ(g.WaterColumnFaceV(2, 1),
                  g.FaceThicknessV(2, 1, 1) + g.FaceThicknessV(2, 1, 2) + g.FaceThicknessV(2, 1, 3));
        // Column (0, 0) lies outside the work box, so the initial interfaces must agree with the
        // current ones there as well.
        for (int k = g.Size.KLB; k <= g.Size.KUB; ++k) EXPECT_EQ(g.InitialSZZ(0, 0, k), g.SZZ(0, 0, k));
        KillGeometry(geometry);
    }
}

TEST_F(ModuleGeometryCompute, FixedSpacingSharesTheColumnWithAThinSigmaDomain) {
    // The lower domain asks for 2 m of a 3 m column, which would leave 1 m to the sigma domain.
    // The result shares the column evenly instead: 1.5 m each, in layers of 0.75 m.
    geometry = BuildGeometry(
        BathymetryFile::Regular(1, 1, {3}),
        DomainBlock("ID : 1\nTYPE : FIXSPACING\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\nTOTALTHICKNESS : 2\n") +
            DomainBlock("ID : 2\nTYPE : SIGMA\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\nDOMAINDEPTH : -99\n"));
    Initial(0.0f);
    const float expected[] = {3.0f, 2.25f, 1.5f, 0.75f, 0.0f};
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(Szz(1, 1, k), expected[k]) << k;
}

TEST_F(ModuleGeometryCompute, HarmonicKeepsAMinimumTopLayerAndCollapsesThinBottoms) {
    const std::string harmonic =
        "MINIMUMDEPTH : 0.1\n" +
        DomainBlock("ID : 1\nTYPE : HARMONIC\nLAYERS : 3\nLAYERTHICKNESS : 1 1 1\nDOMAINDEPTH : -99\n");
    geometry = BuildGeometry(BathymetryFile::Regular(1, 2, {3.0f, 2.08f}), harmonic);
    // The surface drops to a depth of 0.95. Interface 2 would stay at 1 and leave a top layer of
    // 0.05 m, so it is pushed down to 0.95 + 0.1 = 1.05, while interface 1 keeps its place at 2.
    Initial(-0.95f);
    EXPECT_EQ(Szz(1, 1, 0), 3.0f);
    EXPECT_EQ(Szz(1, 1, 1), 2.0f);
    EXPECT_EQ(Szz(1, 1, 2), 1.05f);
    EXPECT_EQ(Szz(1, 1, 3), 0.95f);

    Initial(0.0f);
    // Layers of 1 m from the surface would leave 0.08 m at the bottom of the 2.08 m column. It is
    // divided into three equal layers instead, and the division is done in 8-byte reals before
    // narrowing to match the exact result.
    const float d = static_cast<float>(static_cast<double>(2.08f) / 3);
    EXPECT_EQ(Szz(1, 2, 0), 2.08f);
    EXPECT_EQ(Szz(1, 2, 1), 2 * d);
    EXPECT_EQ(Szz(1, 2, 2), d);
    EXPECT_EQ(Szz(1, 2, 3), 0.0f);
}

TEST_F(ModuleGeometryCompute, LagrangianInterfacesMoveWithinTheirBand) {
    for (float dump : {0.0f, 0.5f}) {
        SCOPED_TRACE(dump);
        geometry = BuildGeometry(BathymetryFile::Regular(1, 1, {10}),
                                 DomainBlock("ID : 1\nTYPE : LAGRANGIAN\nLAYERS : 3\nEQUIDISTANT : 1\n"
                                             "DOMAINDEPTH : -99\nGRIDMOVEMENTDUMP : " +
                                             std::to_string(dump) + "\n"));
        Initial(0.0f);
        GeometryInstance& g = G();
        // Interface 1 starts at 8 between 10 below and 5 above: it may move by 1.
        g.InitialSZZ(1, 1, 1) = g.SZZ(1, 1, 1) = 8.0f;
        g.InitialSZZ(1, 1, 2) = g.SZZ(1, 1, 2) = 5.0f;
        Array3D<float> w(BoundsOf(g.Size), 0.0f);
        // The velocity at index 2 moves interface 1, and the zeros elsewhere keep interface 2 at
        // 5.
        w(1, 1, 2) = 8.0f;  // 2 m upward in a step of 0.25 s
        const Array3DView<const float> velocity(w);
        const float dt = 0.25f;
        const Array3D<int> wp = WaterPoints3D(g);
        const Array2D<float> surface = Surface(g, 0.0f);
        int stat = -1;
        ComputeVerticalGeometry(geometry, wp, surface, GeometryTime(), &velocity, &dt, nullptr, &stat);
        ASSERT_EQ(stat, 0);
        // The full 2 m would bring the interface to 6, but the band holds it at 7. With the
        // damping of 0.5 it ends at 7.2, nearer to its starting depth of 8.
        EXPECT_EQ(Szz(1, 1, 1), dump == 0.0f ? 7.0f : 7.2f);
        EXPECT_EQ(Szz(1, 1, 2), 5.0f);
        EXPECT_EQ(Szz(1, 1, 0), 10.0f);
        KillGeometry(geometry);
    }
}

TEST_F(ModuleGeometryCompute, FixedSedimentMovesByTheAccumulatedVelocity) {
    geometry = BuildGeometry(
        BathymetryFile::Regular(1, 1, {5}),
        DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\nTOTALTHICKNESS : 2\n"));
    Initial(0.0f);
    GeometryInstance& g = G();
    // Half of the 2 m total thickness goes to each layer, so they stack up from the bottom at 5 to
    // 4 and 3 and do not reach the surface.
    EXPECT_EQ(Szz(1, 1, 1), 4.0f);
    EXPECT_EQ(Szz(1, 1, 2), 3.0f);
    // Kept from before the step, as the interfaces and the surface level both change below.
    const float column = g.WaterColumnCell(1, 1);
    Array3D<float> w(BoundsOf(g.Size), 1.0f);
    const Array3DView<const float> velocity(w);
    const float dt = 0.25f;
    const Array3D<int> wp = WaterPoints3D(g);
    const Array2D<float> surface = Surface(g, 0.5f);
    ComputeVerticalGeometry(geometry, wp, surface, GeometryTime(), &velocity, &dt);
    EXPECT_EQ(Szz(1, 1, 0), 5.0f);
    // A velocity of 1 over 0.25 s lifts interface 1 by 0.25. Interface 2 adds its own 0.25 to that
    // and rises by 0.5, from 3 to 2.5.
    EXPECT_EQ(Szz(1, 1, 1), 3.75f);
    EXPECT_EQ(Szz(1, 1, 2), 2.5f);
    EXPECT_EQ(g.WaterColumnCell(1, 1), column);  // not recomputed over fixed sediment

    // Moving these layers needs the velocity and the step.
    EXPECT_STOP(ComputeVerticalGeometry(geometry, wp, surface, GeometryTime()),
                "ComputeSZZ - ModuleGeometry - the vertical velocity and the time step are needed to move the layers");
}

// ---------------------------------------------------------------------------
// Accessors, restart arrays.

TEST_F(ModuleGeometryAccessors, LendUnderReadLocksAndCheckTheTime) {
    geometry = BuildGeometry(BathymetryFile::Regular(1, 1, {5}), Sigma3);
    int stat = -1;
    View2DInt kfloor;
    // The bottom layers are known from construction and the call takes no time, so they can be
    // lent at once.
    GetGeometryKFloor(geometry, &kfloor, nullptr, nullptr, nullptr, &stat);  // before any computation
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(kfloor(1, 1), 1);
    UngetGeometry2Dinteger(geometry, kfloor, &stat);
    EXPECT_TRUE(kfloor.IsNull());

    const ModuleTime::DateTime now = GeometryTime();
    // With no array asked for, only the time is tested and no lock is taken. Construction alone
    // has already set the time that is accepted here.
    GetGeometryDistances(geometry, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &now, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(G().Header.Readers, 0);

    View3DReal4 szz, thickness, center;
    GetGeometryDistances(geometry, &szz, nullptr, &thickness, nullptr, nullptr, &center, &now, &stat);
    // One read lock for each view lent, so three views need three returns.
    EXPECT_EQ(G().Header.Readers, 3);
    EXPECT_EQ(szz.GetBounds(), BoundsOf(G().Size));
    // Not idle: no computation.
    const Array3D<int> wp = WaterPoints3D(G());
    const Array2D<float> surface = Surface(G(), 0.0f);
    ComputeInitialGeometry(geometry, wp, surface, false, now, &stat);
    // The status is an answer and not a stop: the lent arrays must not change while someone reads
    // them.
    EXPECT_EQ(stat, READ_LOCKED_);
    for (View3DReal4* v : {&szz, &thickness, &center}) {
        UngetGeometry3Dreal4(geometry, *v, &stat);
        EXPECT_EQ(stat, 0);
    }
    // The fourth return finds no reader left and answers idle, so the count cannot fall below
    // zero.
    UngetGeometry3Dreal4(geometry, szz, &stat);
    EXPECT_EQ(stat, IDLE_);

    int kub = 0, workKub = 0;
    GetGeometrySize(geometry, nullptr, nullptr, nullptr, nullptr, nullptr, &kub, nullptr, nullptr, nullptr, nullptr,
                    nullptr, &workKub, &stat);
    EXPECT_EQ(kub, 4);
    EXPECT_EQ(workKub, 3);
    float minimum = 0;
    GetGeometryMinWaterColumn(geometry, minimum, &stat);
    // The domain text sets no MINIMUMDEPTH, so this is the default.
    EXPECT_EQ(minimum, 0.1f);

    const ModuleTime::DateTime later = Date(2003, 6, 1, 1);
    // A time other than that of the geometry stops even when no array is asked for. The reader
    // count checked afterwards shows that these stops leave no lock behind.
    EXPECT_STOP(GetGeometryDistances(geometry, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &later),
                "GetGeometryDistances - ModuleGeometry - ERR01");
    EXPECT_STOP(GetGeometryAreas(geometry, nullptr, nullptr, &later), "GetGeometryAreas - ModuleGeometry - ERR01");
    EXPECT_STOP(GetGeometryVolumes(geometry, nullptr, nullptr, nullptr, nullptr, &later),
                "GetGeometryVolumes - ModuleGeometry - ERR01");
    EXPECT_STOP(GetGeometryWaterColumn(geometry, nullptr, nullptr, nullptr, &later),
                "GetGeometryWaterColumn - ModuleGeometry - ERR01");
    EXPECT_EQ(G().Header.Readers, 0);

    GeometryHandle none = nullptr;
    GetGeometryAreas(none, nullptr, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleGeometryAccessors, RestartArraysRoundTripBitForBit) {
    geometry = BuildGeometry(BathymetryFile::Regular(2, 2, {10, 8, 6, -99}), Sigma3);
    Initial(0.25f);
    ASSERT_TRUE(platform::OpenUnit(20, "restart.fin", platform::FileStatus::Replace, platform::FileAction::Write));
    int stat = -1;
    WriteGeometry(geometry, 20, &stat);
    EXPECT_EQ(stat, 0);
    // The unit is closed before the same file is opened for reading, so that its contents are
    // complete.
    ASSERT_TRUE(platform::CloseUnit(20));

    // Built from the same depths and layers so that the bounds agree, but never computed: the
    // values compared below can only have come from the file.
    GeometryHandle copy = BuildGeometry(BathymetryFile::Regular(2, 2, {10, 8, 6, -99}), Sigma3, "copy.dat");
    ASSERT_TRUE(platform::OpenUnit(21, "restart.fin", platform::FileStatus::Old, platform::FileAction::Read));
    ReadGeometry(copy, 21, &stat);
    EXPECT_EQ(stat, 0);
    // Nothing may be left over, which shows that the reader takes as many records as the writer
    // put down.
    EXPECT_TRUE(platform::UnitAtEnd(21));
    platform::CloseUnit(21);
    auto same = [](const auto& a, const auto& b) {
        // Compares bytes and not values, so a changed sign of zero would show and equal NaN
        // patterns would pass.
        return a.GetBounds() == b.GetBounds() && std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(*a.Data())) == 0;
    };
    EXPECT_TRUE(same(copy->SZZ, G().SZZ));
    EXPECT_TRUE(same(copy->InitialSZZ, G().InitialSZZ));
    EXPECT_TRUE(same(copy->CellThickness, G().CellThickness));
    EXPECT_TRUE(same(copy->CellVolumeOld, G().CellVolumeOld));
    // Four framed records of the Size box: 5 x 5 x 4 cells... per array.
    const std::size_t cells = G().SZZ.Size();
    // The full box holds 4 x 4 x 5 = 80 elements. Each is a record of its own with 8 bytes of
    // framing: 12 bytes in the three 4-byte arrays and 16 in the volumes, 80 x 52 = 4160 in total.
    EXPECT_EQ(std::filesystem::file_size("restart.fin"), cells * (3 * (4 + 8) + (8 + 8)));

    // A missing record, or one of another length, is refused.
    std::string bytes = ReadFile("restart.fin");
    // Sixteen bytes are exactly the last volume record, so the file ends on a record boundary with
    // one record too few.
    WriteFile("short.fin", bytes.substr(0, bytes.size() - 16));
    ASSERT_TRUE(platform::OpenUnit(22, "short.fin", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_STOP(ReadGeometry(copy, 22), "ReadGeometry - ModuleGeometry - ERR01");
    platform::CloseUnit(22);
    // The stop came in the middle of reading, and the write lock must be free again for the next
    // attempt.
    EXPECT_EQ(copy->Header.WriteLock, false);
    const std::int32_t eight = 8;
    std::string wrong(reinterpret_cast<const char*>(&eight), 4);
    // The right side is evaluated first, while the string still holds only the leading length
    // mark. This gives mark, 8 bytes, mark: a well-formed record, but twice the length of the
    // 4-byte element expected first.
    wrong += std::string(8, '\0') + wrong;
    WriteFile("wrong.fin", wrong);
    ASSERT_TRUE(platform::OpenUnit(23, "wrong.fin", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_STOP(ReadGeometry(copy, 23), "ReadGeometry - ModuleGeometry - ERR01");
    platform::CloseUnit(23);
    // The fixture knows only its own handle, so this second geometry is released here.
    KillGeometry(copy);
}

}  // namespace

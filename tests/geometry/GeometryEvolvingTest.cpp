// The evolving computation of Cartesian columns, kept interfaces, the volume
// factor, an unknown domain type and the status query of the geometry.
#include "GeometryFixtures.h"

#include <gtest/gtest.h>

// Tests how a built geometry changes when the water surface moves. The fixture builds a grid of
// two by two cells with four Cartesian layers. Initial sets up the interfaces for a surface level,
// and Evolve then recomputes them for a new one, so a test calls them in that order. The results
// are read directly from the interface, thickness and volume arrays of the instance.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleGeometry;

const std::string Cartesian1m =
    DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 4\nLAYERTHICKNESS : 1 1 1 1\nDOMAINDEPTH : -99\n");

class ModuleGeometryEvolving : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        geometry = BuildGeometry(BathymetryFile::Regular(2, 2, {4, 4, 4, 4}), Cartesian1m);
        // A fatal failure here keeps the next line from dereferencing a null handle and skips the
        // test body. TearDown still runs, which is why it checks the handle again.
        ASSERT_NE(geometry, nullptr);
        wp = WaterPoints3D(*geometry);
    }
    void TearDown() override {
        if (geometry) KillGeometry(geometry);
        TempDirTest::TearDown();
    }
    // Computes the starting geometry for a flat surface at eta. With keep set, the interfaces
    // already in SZZ are used instead of being derived from the surface.
    void Initial(float eta, bool keep = false) {
        int stat = -1;
        ComputeInitialGeometry(geometry, wp, Surface(*geometry, eta), keep, GeometryTime(), &stat);
        ASSERT_EQ(stat, 0);
    }
    // Moves the flat surface to eta; without a factor the volumes stay unscaled.
    void Evolve(float eta, const Array3DView<const float>* factor = nullptr) {
        int stat = -1;
        ComputeVerticalGeometry(geometry, wp, Surface(*geometry, eta), GeometryTime(), nullptr, nullptr, factor,
                                &stat);
        ASSERT_EQ(stat, 0);
    }
    GeometryHandle geometry = nullptr;
    Array3D<int> wp;
};

// The top Cartesian layer follows the surface; every other interface stays,
// and a surface below the next interface gives a negative top thickness.
TEST_F(ModuleGeometryEvolving, CartesianTopFollowsTheSurfaceOnly) {
    Initial(0.0f);
    GeometryInstance& g = *geometry;
    const int kub = g.WorkSize.KUB;
    Array3D<float> before(g.SZZ.GetBounds());
    for (int k = g.Size.KLB; k <= g.Size.KUB; ++k) before(1, 1, k) = g.SZZ(1, 1, k);
    Evolve(0.5f);
    // SZZ counts downwards, so a surface 0.5 above the reference level is stored as -0.5.
    EXPECT_EQ(g.SZZ(1, 1, kub), -0.5f);
    for (int k = g.Size.KLB; k < kub; ++k) EXPECT_EQ(g.SZZ(1, 1, k), before(1, 1, k)) << k;
    Evolve(-1.5f);
    EXPECT_EQ(g.SZZ(1, 1, kub), 1.5f);
    // The interface below the top layer stays at 1.0 while the surface drops to 1.5, which gives a
    // thickness of 1.0 - 1.5 = -0.5.
    EXPECT_LT(g.CellThickness(1, 1, kub), 0.0f);
}

// Kept interfaces are not recomputed; distances and volumes follow them.
TEST_F(ModuleGeometryEvolving, KeptInterfacesAreUsedAsTheyStand) {
    Initial(0.0f);
    GeometryInstance& g = *geometry;
    const int kub = g.WorkSize.KUB;
    g.SZZ(1, 1, kub) = -0.25f;
    // A recomputed top interface would be -3 for this surface, so finding -0.25 again proves that
    // it was kept.
    Initial(3.0f, true);
    EXPECT_EQ(g.SZZ(1, 1, kub), -0.25f);
    EXPECT_EQ(g.CellThickness(1, 1, kub), g.SZZ(1, 1, kub - 1) - g.SZZ(1, 1, kub));
}

// The volume factor scales the volumes of water cells after they are computed.
TEST_F(ModuleGeometryEvolving, VolumeFactorScalesWaterCells) {
    Initial(0.0f);
    GeometryInstance& g = *geometry;
    Evolve(0.0f);
    const double plain = g.CellVolume(1, 1, g.WorkSize.KUB);
    Array3D<float> factor(wp.GetBounds(), 2.0f);
    const Array3DView<const float> view(factor);
    Evolve(0.0f, &view);
    // Exactly twice the plain volume: each call computes the volumes anew before scaling, so
    // factors do not build up over calls.
    EXPECT_EQ(g.CellVolume(1, 1, g.WorkSize.KUB), plain * 2.0f);
    // A single cell, too small for the grid of the fixture.
    Array3D<float> small(1, 1, 1, 1, 1, 1);
    const Array3DView<const float> tooSmall(small);
    int stat = -1;
    EXPECT_STOP(ComputeVerticalGeometry(geometry, wp, Surface(g, 0.0f), GeometryTime(), nullptr, nullptr, &tooSmall,
                                        &stat),
                "ComputeVerticalGeometry - ModuleGeometry - the volume factor does not cover the grid");
}

TEST_F(ModuleGeometryEvolving, UnknownDomainTypeStops) {
    // Changed only after construction, so the unknown type is first met by ComputeSZZ.
    geometry->FirstDomain->DomainType = 99;
    EXPECT_STOP(ComputeSZZ(*geometry, Surface(*geometry, 0.0f), 1), "ComputeSZZ - ModuleGeometry - ERR01.");
    EXPECT_EQ(Output().Out(), " UNKNOWN_ Domain type - review data file\n");
}

TEST_F(ModuleGeometryEvolving, StatusAnswersTheLockFlags) {
    // Each flag starts with the opposite of the expected answer, so one that is never written
    // fails the test.
    bool exists = false, read = true, write = true;
    GetGeometryStatus(geometry, &exists, &read, &write);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(read || write);
    Read_Lock(geometry);
    // Null pointers leave out the answers that are not wanted.
    GetGeometryStatus(geometry, nullptr, &read, nullptr);
    EXPECT_TRUE(read);
    Read_Unlock(geometry);
    // A null handle is a valid question: all three flags come back false.
    GetGeometryStatus(nullptr, &exists, &read, &write);
    EXPECT_FALSE(exists || read || write);
}

}  // namespace

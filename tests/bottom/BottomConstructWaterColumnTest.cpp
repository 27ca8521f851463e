// The bottom water column: its first values, the water fluxes from the
// bottom, the step of its thickness and the concentrations in it.
#include "BottomConstructFixture.h"

#include "bottom/Bottom.h"
#include "foundation/Text.h"
#include "grid/HorizontalMap.h"
#include "transport/BoxDifFixtures.h"

#include <optional>

// Checks the water layer kept above the bottom by setting up small cases by hand, running one
// operation and comparing cell values with a hand-made balance. The base fixture brings the
// geometry to a known water column, then each test builds a bottom instance on it and changes
// single cells, mainly (3, 3). Data flows from the water fluxes to the layer's thickness and
// volumes, and from the old and new volumes to the concentrations. The instance has to be built
// before a helper touches it, because the helpers work through the shared Bottom handle.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// The order of the blocks matters: the tests reach cohesive sediment as FirstProperty and ammonia
// as FirstProperty->Next.
const std::string kData = std::string(kRugosity) + "FLUFLAYER : 1\nBOTTOMWATERFLUXES : 1\n" +
                          "<beginproperty>\nNAME : cohesive sediment\n<endproperty>\n"
                          "<beginproperty>\nNAME : ammonia\n<endproperty>\n";

class ModuleBottomWaterColumn : public BottomConstructTest {
protected:
    // The geometry's water column at the clock's begin: 3 m over the 2.5 m
    // of the bathymetry.
    void SetUp() override {
        BottomConstructTest::SetUp();
        int stat = -1;
        // The surface at 0.5 m over a bathymetry of 2.5 m gives the 3 m that the tests expect in
        // open cells.
        const Array2D<float> surface = Surface(*Map->ObjGeometry, 0.5f);
        ModuleGeometry::ComputeInitialGeometry(Map->ObjGeometry, Map->WaterPoints3D, surface, false,
                                               Map->ObjTime->CurrentTime, &stat);
        ASSERT_EQ(stat, 0);
        // Every water cell open, in the horizontal map and the 3-D map.
        Map->ObjHorizontalMap->OpenPoints2D = Map->ObjHorizontalMap->WaterPoints2D;
        Map->OpenPoints3D = Map->WaterPoints3D;
    }
    // The extra text follows the property blocks, so it can bring global keywords as well as
    // further blocks, which then come after ammonia.
    MB::BottomObject& BuildLayer(const std::string& extra = "") {
        MB::BottomObject& b = Build(kData + extra);
        // The cell area is recovered from the layer itself, old volume over thickness, before a
        // test overwrites either; the expected values below rest on it.
        Area = b.BWCVolumeOld(3, 3) / b.BWCThickness(3, 3);
        float dt = 0.0f;
        ModuleTime::GetComputeTimeStepRatio(b.ObjTime, dt);
        DT = dt;
        return b;
    }
    // Cell (3, 3) is a water cell whose water column is closed.
    void CloseCell() {
        // The cell is closed in the 2-D map and through the whole column of the 3-D map, so the
        // two stay consistent. This needs a built instance for the range of k.
        Map->ObjHorizontalMap->OpenPoints2D(3, 3) = 0;
        for (int k = Bottom->Size.KLB; k <= Bottom->Size.KUB; ++k) Map->OpenPoints3D(3, 3, k) = 0;
    }
    int Modify(std::optional<MB::View2D> flux = std::nullopt) {
        // Starting at -1 keeps a status that was never set from passing as the 0 of success.
        int stat = -1;
        MB::Modify_BottomWaterColumn(Bottom, flux, OpenPoints, &stat);
        return stat;
    }
    Array2D<float> Field2D(float value) {
        Array2D<float> f;
        AllocateOrStop(f, Bounds<2>{{Bottom->Size.ILB, Bottom->Size.JLB}, {Bottom->Size.IUB, Bottom->Size.JUB}}, value,
                       AllocationStop{});
        return f;
    }
    double Area = 0.0;
    double DT = 0.0;
    Array2DView<const int> OpenPoints;
};

TEST_F(ModuleBottomWaterColumn, FirstValues) {
    MB::BottomObject& b = BuildLayer("MIN_BOTTOMWATERCOLUMN : 0.01\n");
    const Size3D s = b.Size;
    EXPECT_EQ(b.BWCThickness(3, 3), 3.0f);
    EXPECT_GT(Area, 0.0);
    EXPECT_EQ(b.BWCThickness(1, 1), NullReal);  // land of the frame
    EXPECT_EQ(b.BWCVolumeOld(1, 1), static_cast<double>(NullReal));
    EXPECT_EQ(b.BWCVolume(3, 3), -9899999475269632.0);
    EXPECT_EQ(b.BWCOpenPoints(3, 3), 0);
    EXPECT_EQ(b.BWCOpenPoints(s.ILB, s.JLB), 0);
    for (MB::BottomProperty* p = b.FirstProperty; p; p = p->Next) EXPECT_EQ(p->BWCConcentration(3, 3), NullReal);
    EXPECT_EQ(b.MinBottomWaterColumn, 0.01f);
    // The first instance must go, as a build on a live handle would only join it and read no new
    // data. The reference b is dead from here on, so the last check goes through Bottom.
    Kill(Bottom);
    EXPECT_EQ(BuildLayer("INIT_BWC_WITH_BATIM : 1\n").MinBottomWaterColumn, 1.0e-4f);
    // With INIT_BWC_WITH_BATIM the layer starts from the bathymetry of 2.5 m instead of the 3 m
    // water column.
    EXPECT_EQ(Bottom->BWCThickness(3, 3), 2.5f);
}

// The thickness rules of a closed water cell, and an open one following the
// water column.
TEST_F(ModuleBottomWaterColumn, ThicknessOfAClosedCell) {
    struct Case {
        float Start;
        double BottomFlux;
        std::optional<float> Extra;
        int Active;
        // Net flow expected after the rules: in the fourth case -0.001 and -0.0005 add up to
        // -0.0015, while in the last the loss is dropped and 0 remains.
        double Gain;  // m3/s added to the layer
    };
    const Case cases[] = {
        {0.5f, -0.001, std::nullopt, 1, -0.001},
        {1.0e-4f, -0.001, std::nullopt, 0, 0.0},      // at the minimum a loss is ignored
        {1.0e-4f, 0.002, std::nullopt, 0, 0.002},     // a gain still counts
        {0.5f, -0.001, -0.0005f, 1, -0.0015},         // both fluxes where active
        {1.0e-4f, 0.0, -0.0005f, 0, 0.0},             // an inactive layer ignores a loss of the extra flux
    };
    MB::BottomObject& b = BuildLayer();
    CloseCell();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Start);
        // Modify writes the new thickness back, so every case sets its own start again.
        b.BWCThickness(3, 3) = c.Start;
        b.BottomWaterFluxes(3, 3) = c.BottomFlux;
        // A named array is needed because the view passed on only refers to it. A case without an
        // extra flux passes no view at all, not a field of zeros.
        Array2D<float> extra = Field2D(c.Extra.value_or(0.0f));
        ASSERT_EQ(Modify(c.Extra ? std::optional<MB::View2D>(extra) : std::nullopt), 0);
        EXPECT_EQ(b.BWCOpenPoints(3, 3), c.Active);
        EXPECT_NEAR(b.BWCThickness(3, 3), c.Start + DT * c.Gain / Area, 1e-6);
        // The old volume belongs to the thickness before the step, the new one to the thickness
        // after it.
        EXPECT_DOUBLE_EQ(b.BWCVolumeOld(3, 3), static_cast<double>(c.Start) * Area);
        EXPECT_DOUBLE_EQ(b.BWCVolume(3, 3), static_cast<double>(b.BWCThickness(3, 3)) * Area);
        // Open cells take the water column whatever the fluxes.
        EXPECT_FLOAT_EQ(b.BWCThickness(2, 2), 3.0f);
        EXPECT_EQ(b.BWCOpenPoints(2, 2), 0);
    }
    // The caller's view points at the instance's own array, not at a copy.
    EXPECT_EQ(OpenPoints.Data(), b.BWCOpenPoints.Data());
}

TEST_F(ModuleBottomWaterColumn, BottomWaterFluxes) {
    MB::BottomObject& b = BuildLayer();
    CloseCell();
    Array2D<double> fluxes;
    AllocateOrStop(fluxes, Bounds<2>{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}}, 0.25, AllocationStop{});
    int stat = -1;
    MB::ActualizeBottomWaterFluxes(Bottom, fluxes, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(b.BottomWaterFluxes(2, 2), 0.25);  // open water column
    // The refused cell keeps the 0 it was given at construction.
    EXPECT_EQ(b.BottomWaterFluxes(3, 3), 0.0);   // closed, layer not active
    b.BWCOpenPoints(3, 3) = 1;
    MB::ActualizeBottomWaterFluxes(Bottom, fluxes, &stat);
    EXPECT_EQ(b.BottomWaterFluxes(3, 3), 0.25);
    b.Header.WriteLock = true;
    MB::ActualizeBottomWaterFluxes(Bottom, fluxes, &stat);
    EXPECT_NE(stat, 0);
    b.Header.WriteLock = false;
}

// A layer of 1000 m3 that becomes 800 m3 over a bottom cell at 2.
class ModuleBottomWaterColumnEvolution : public ModuleBottomWaterColumn {
protected:
    // The volumes are set directly, without a Modify step, so the ratio is exactly 1000 / 800.
    // Area was taken in BuildLayer before that and remains the real cell area.
    void SetUp() override {
        ModuleBottomWaterColumn::SetUp();
        MB::BottomObject& b = BuildLayer();
        AllocateOrStop(Water, Bounds<3>{{b.Size.ILB, b.Size.JLB, b.Size.KLB}, {b.Size.IUB, b.Size.JUB, b.Size.KUB}},
                       2.0f, AllocationStop{});
        AllocateOrStop(MassFlux, Bounds<2>{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}}, 1.0e-6,
                       AllocationStop{});
        b.BWCVolumeOld(3, 3) = 1000.0;
        b.BWCVolume(3, 3) = 800.0;
    }
    // Returns the concentration of ammonia whatever name is passed, so it suits only calls for
    // that property.
    float Evolve(std::string_view name, int active) {
        Bottom->BWCOpenPoints(3, 3) = active;
        int stat = -1;
        MB::BWC_Properties_Evolution(Bottom, Water, 100.0f, name, 1.0e-3f, std::nullopt, std::nullopt, MassFlux, Out,
                                     &stat);
        EXPECT_EQ(stat, 0);
        return Bottom->FirstProperty->Next->BWCConcentration(3, 3);
    }
    Array3D<float> Water;
    Array2D<double> MassFlux;
    MB::View2D Out;
};

TEST_F(ModuleBottomWaterColumnEvolution, ScaledByTheVolumeAndFedByTheBottom) {
    // The mass is kept while the volume shrinks: 2 * 1000 / 800 = 2.5.
    EXPECT_FLOAT_EQ(Evolve("ammonia", 0), 2.5f);
    // The second call starts again from the 2 of the water, not from the 2.5 just stored, which
    // would have given 3.125 before the flux. The flux over 100 s and the cell area is spread over
    // the new 800 m3 and divided by the factor 1.0e-3.
    EXPECT_FLOAT_EQ(Evolve("ammonia", 1), static_cast<float>(2.5 + 1.0e-6 * 100 * Area / 800 / 1.0e-3));
    EXPECT_EQ(Out.Data(), Bottom->FirstProperty->Next->BWCConcentration.Data());
    // A particulate property takes no fluxes.
    Bottom->BWCOpenPoints(3, 3) = 1;
    int stat = -1;
    MB::BWC_Properties_Evolution(Bottom, Water, 100.0f, "cohesive sediment", 1.0e-3f, std::nullopt, std::nullopt,
                                 MassFlux, Out, &stat);
    EXPECT_FLOAT_EQ(Bottom->FirstProperty->BWCConcentration(3, 3), 2.5f);
    // An empty layer holds the water of the cell above.
    Bottom->BWCVolume(3, 3) = 0.0;
    // The expected value is exactly that of the water even with an active layer and a flux, so no
    // division by the zero volume enters it.
    EXPECT_EQ(Evolve("ammonia", 1), 2.0f);
    EXPECT_STOP(Evolve("salinity", 1), "Property not found - BWC_Properties_Evolution - ModuleBottom ERR04");
}

// With box series and a box file the layer's volume and the property's mass
// in it go to their box series.
TEST_F(ModuleBottomWaterColumn, BoxSeries) {
    WriteFile("boxes.dat", KeywordBoxFile({Rectangle(2, 2, 3, 3), Rectangle(4, 2, 5, 4)}));
    MB::BottomObject& b = BuildLayer("BOXFLUXESFILE : boxes.dat\nBOXFLUXESHDFFILE : res/boxes.hdf\n"
                                     "<beginproperty>\nNAME : salinity\nBOX_TIME_SERIE : 1\n<endproperty>\n");
    // This step comes first because it sets the volumes used by the evolution calls. The name left
    // in the box instance tells which series was written last.
    ASSERT_EQ(Modify(), 0);
    EXPECT_EQ(Trim(b.ObjBoxDif->PropertyName), "BottomWaterColumn");
    Array3D<float> water;
    AllocateOrStop(water, Bounds<3>{{b.Size.ILB, b.Size.JLB, b.Size.KLB}, {b.Size.IUB, b.Size.JUB, b.Size.KUB}},
                   2.0f, AllocationStop{});
    Array2D<double> massFlux;
    AllocateOrStop(massFlux, Bounds<2>{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}}, 0.0, AllocationStop{});
    MB::View2D out;
    int stat = -1;
    MB::BWC_Properties_Evolution(Bottom, water, 1.0f, "ammonia", 1.0f, std::nullopt, std::nullopt, massFlux, out,
                                 &stat);
    EXPECT_EQ(Trim(b.ObjBoxDif->PropertyName), "BottomWaterColumn");  // no box series for ammonia
    EXPECT_EQ(b.BWCBoxMass(3, 3), static_cast<double>(NullReal));
    MB::BWC_Properties_Evolution(Bottom, water, 1.0f, "salinity", 0.5f, std::nullopt, std::nullopt, massFlux, out,
                                 &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Trim(b.ObjBoxDif->PropertyName), "BWC_salinity");
    // The thickness stays at 3 m, so the concentration stays 2 and the mass is 2 * 0.5 times the
    // volume.
    EXPECT_DOUBLE_EQ(b.BWCBoxMass(3, 3), 2.0 * 0.5 * b.BWCVolume(3, 3));
}

TEST_F(ModuleBottomWaterColumn, WithoutTheLayerTheOperationsStop) {
    // Ammonia is defined here so that the stop comes from the absent layer and not from an unknown
    // property.
    Build(std::string(kRugosity) + "FLUFLAYER : 1\n<beginproperty>\nNAME : ammonia\n<endproperty>\n");
    Array2D<double> fluxes = Array2D<double>();
    AllocateOrStop(fluxes, Bounds<2>{{Bottom->Size.ILB, Bottom->Size.JLB}, {Bottom->Size.IUB, Bottom->Size.JUB}}, 0.0,
                   AllocationStop{});
    Array3D<float> water;
    AllocateOrStop(water,
                   Bounds<3>{{Bottom->Size.ILB, Bottom->Size.JLB, Bottom->Size.KLB},
                             {Bottom->Size.IUB, Bottom->Size.JUB, Bottom->Size.KUB}},
                   0.0f, AllocationStop{});
    MB::View2D out;
    EXPECT_STOP(MB::ActualizeBottomWaterFluxes(Bottom, fluxes), "ActualizeBottomWaterFluxes - ModuleBottom - ERR00");
    // Modify passes a status, yet the call stops instead of returning an error through it.
    EXPECT_STOP(Modify(), "Modify_BottomWaterColumn - ModuleBottom - ERR00");
    EXPECT_STOP(MB::BWC_Properties_Evolution(Bottom, water, 1.0f, "ammonia", 1.0f, std::nullopt, std::nullopt, fluxes,
                                             out),
                "BWC_Properties_Evolution - ModuleBottom ERR00");
    EXPECT_EQ(Output().OutLines().back(), " Bottom Water Fluxes must be defined");
}

}  // namespace

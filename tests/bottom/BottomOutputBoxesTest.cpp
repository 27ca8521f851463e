// The box integration of the output step, a recording box fake: the cell
// areas once in the life of the process, the mass per cell, the box output
// at a property's instants; and an output step and the water column's
// steps that allocate nothing once their work exists.
#include "BottomFixture.h"

#include "bottom/Bottom.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "support/AllocationCount.h"

#include <optional>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace BD = ModuleBoxDif;

class ModuleBottomBoxIntegration : public BottomTest {
protected:
    void TearDown() override {
        if (Second) ReleaseLeftovers(Second);
        BottomTest::TearDown();
    }
    // An instance with the box output on a box instance of the fake.
    MB::BottomObject& WithBoxes(MB::BottomHandle b) {
        b->BoxFluxesOutput = true;
        b->ObjBoxDif = StartBox();
        b->BoxMass.Allocate(Bounds<2>{{b->Size.ILB, b->Size.JLB}, {b->Size.IUB, b->Size.JUB}},
                            static_cast<double>(NullReal));
        return *b;
    }
    MB::BottomProperty& Boxed(MB::BottomObject& b, const std::string& name) {
        MB::BottomProperty& p = AddProperty(b, name, true, "NO", 2.0f);
        p.BoxTimeSerie = true;
        return p;
    }
    // Instants at the begin and an hour later; the next one as given.
    void Instants(MB::BottomProperty& p, int next) {
        p.OutPutON = true;
        p.OutTime.Allocate(Bounds<1>{{1}, {2}}, GeometryTime());
        p.OutTime(2) = GeometryTime() + 3600.0f;
        p.NextOutPut = next;
    }
    double CellArea(int i, int j) {
        ModuleHorizontalGrid::View2D x, y;
        ModuleHorizontalGrid::GetHorizontalGrid(Map->ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, &x, nullptr, nullptr, &y);
        const double area = static_cast<double>(x(i, j)) * static_cast<double>(y(i, j));
        ModuleHorizontalGrid::UngetHorizontalGrid(Map->ObjHorizontalGrid, x);
        ModuleHorizontalGrid::UngetHorizontalGrid(Map->ObjHorizontalGrid, y);
        return area;
    }
    // The box calls, as "name" for the sums and "output n" for the outputs;
    // "BoxArea" left out unless asked for.
    static std::vector<std::string> BoxCalls(bool areas = false) {
        std::vector<std::string> calls;
        for (const BD::fake::BoxDifCall& c : BD::fake::Calls()) {
            if (c.Operation == "BoxDif2D" && (areas || *c.Name != "BoxArea")) calls.push_back(*c.Name);
            if (c.Operation == "BoxDifOutPut") calls.push_back("output " + std::to_string(*c.OutputNumber));
        }
        return calls;
    }
    // The geometry's water column at the clock's begin, which the water
    // column's steps need.
    void InitialGeometry() {
        int stat = -1;
        const Array2D<float> surface = Surface(*Map->ObjGeometry, 0.0f);
        ModuleGeometry::ComputeInitialGeometry(Map->ObjGeometry, Map->WaterPoints3D, surface, false,
                                               Map->ObjTime->CurrentTime, &stat);
        ASSERT_EQ(stat, 0);
    }
    // One step of the water column, its layer and one property in it.
    void WaterColumnStep(const Array3D<float>& water, const Array2D<double>& massFlux, std::string_view name) {
        int stat = -1;
        Array2DView<const int> open;
        MB::Modify_BottomWaterColumn(Bottom, std::nullopt, open, &stat);
        EXPECT_EQ(stat, 0);
        MB::View2D out;
        MB::BWC_Properties_Evolution(Bottom, water, 60.0f, name, 1.0f, std::nullopt, std::nullopt, massFlux, out,
                                     &stat);
        EXPECT_EQ(stat, 0);
    }
    MB::BottomHandle Second = nullptr;
};

// "BoxArea" is summed at the first integration of the process only, also
// when a second instance integrates; the mass of a cell is its mass per
// area times its area, over WorkSize.
TEST_F(ModuleBottomBoxIntegration, AreasOnceInTheProcessAndMassOverTheCells) {
    MB::BottomObject& first = WithBoxes(Make());
    MB::BottomProperty& p = Boxed(first, "cohesive sediment");
    Second = MakeBottom(Map);
    MB::BottomObject& second = WithBoxes(Second);
    Boxed(second, "ammonia");
    int stat = -1;
    for (MB::BottomHandle b : {Bottom, Bottom, Second}) {
        MB::BottomOutPut(b, &stat);
        ASSERT_EQ(stat, 0);
    }
    EXPECT_EQ(BoxCalls(true), (std::vector<std::string>{"BoxArea", "Bottom_cohesive sediment",
                                                        "Bottom_cohesive sediment", "Bottom_ammonia"}));
    EXPECT_EQ(BD::fake::Calls()[2].Instance, first.ObjBoxDif);  // the area went to the first instance
    const Size3D& w = first.WorkSize;
    for (const auto& [i, j] : {std::pair{w.ILB, w.JLB}, std::pair{w.IUB, w.JUB}})
        EXPECT_DOUBLE_EQ(first.BoxMass(i, j), static_cast<double>(p.Mass.Field(i, j)) * CellArea(i, j));
    EXPECT_EQ(first.BoxMass(first.Size.ILB, first.Size.JLB), static_cast<double>(NullReal));
}

// Each property due writes the box values of its own output number after
// its own sum; the integration leaves the number for the HDF output to move.
TEST_F(ModuleBottomBoxIntegration, BoxOutputWithTheDuePropertysNumber) {
    MB::BottomObject& b = WithBoxes(Make());
    MB::BottomProperty& early = Boxed(b, "cohesive sediment");
    MB::BottomProperty& late = Boxed(b, "ammonia");
    MB::BottomProperty& done = Boxed(b, "particulate organic nitrogen");
    Instants(early, 1);
    Instants(late, 2);
    Instants(done, 3);  // every instant written
    b.ActualTime = GeometryTime() + 3600.0f;
    for (MB::BottomProperty* p : {&early, &late, &done}) MB::IntegrateBoxFluxes(b, *p);
    EXPECT_EQ(BoxCalls(), (std::vector<std::string>{"Bottom_cohesive sediment", "output 1",
                                                    "Bottom_ammonia", "output 2", "Bottom_particulate organic nitrogen"}));
    EXPECT_EQ(early.NextOutPut, 1);
    EXPECT_EQ(late.NextOutPut, 2);
    // Not yet due: no output.
    BD::fake::Reset();
    b.ActualTime = GeometryTime() + 1800.0f;
    MB::IntegrateBoxFluxes(b, late);
    EXPECT_EQ(BoxCalls(), (std::vector<std::string>{"Bottom_ammonia"}));
}

// Once the first step has made the work fields, the output step (box sums
// and time-series line) and the steps of the water column allocate nothing.
TEST_F(ModuleBottomBoxIntegration, StepsAllocateNothingOnceTheirWorkIsMade) {
    MB::BottomObject& b = WithBoxes(Make({.BottomWaterFluxes = true}));
    const Size3D& s = b.Size;
    const Bounds<2> h{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
    b.BWCBoxMass.Allocate(h, static_cast<double>(NullReal));
    MB::BottomProperty& p = Boxed(b, "ammonia");
    p.TimeSerie = true;
    p.BWCConcentration.Allocate(h, NullReal);
    std::filesystem::create_directories("res");
    WriteFile("nomfich.dat", "ROOT_SRT                : res\\\n");
    WriteFile("BottomSeries.dat", "DT_OUTPUT_TIME : 60\n<BeginTimeSerie>\nLOCALIZATION_I : 2\nLOCALIZATION_J : 2\n"
                                  "LOCALIZATION_K : 3\n<EndTimeSerie>\n");
    std::vector<std::string> names{"ShearStress", "ammonia", "Erosion", "Deposition"};
    int stat = -1;
    ModuleTimeSerie::StartTimeSerie(b.ObjTimeSerie, b.ObjTime, "BottomSeries.dat", names, "srb",
                                    ModuleMap::MapView(Map->WaterPoints3D), std::nullopt, &stat);
    ASSERT_EQ(stat, 0);
    InitialGeometry();
    Array3D<float> water;
    water.Allocate(BoundsOf(s), 2.0f);
    Array2D<double> massFlux;
    massFlux.Allocate(h, 0.0);
    const auto step = [&] {
        int st = -1;
        MB::BottomOutPut(Bottom, &st);
        EXPECT_EQ(st, 0);
        WaterColumnStep(water, massFlux, "ammonia");
    };
    step();
    EXPECT_TRUE(b.BoxFluxX.Allocated());
    EXPECT_TRUE(b.TimeSerieWork.Allocated());
    // The frame of the time-series column holds 0.
    EXPECT_EQ(b.TimeSerieWork(s.ILB, s.JLB), 0.0f);
    AllocationCount count;
    step();
    EXPECT_EQ(count.Stop(), 0);
    EXPECT_EQ(BoxCalls().back(), "BWC_ammonia");
}

// Without a box file a property's box series do not exist: the water
// column's steps make no box sums and need no box work field.
TEST_F(ModuleBottomBoxIntegration, WaterColumnBoxesOnlyWithTheBoxOutput) {
    MB::BottomObject& b = *Make({.BottomWaterFluxes = true});
    const Bounds<2> h{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}};
    MB::BottomProperty& p = Boxed(b, "ammonia");
    p.BWCConcentration.Allocate(h, NullReal);
    InitialGeometry();
    Array3D<float> water;
    water.Allocate(BoundsOf(b.Size), 2.0f);
    Array2D<double> massFlux;
    massFlux.Allocate(h, 0.0);
    WaterColumnStep(water, massFlux, "ammonia");
    EXPECT_TRUE(BD::fake::Calls().empty());
    EXPECT_FALSE(b.BWCBoxMass.Allocated());
    EXPECT_FALSE(b.BoxFluxX.Allocated());
    EXPECT_EQ(p.BWCConcentration(2, 2), 2.0f);  // the empty layer takes the water above
}

}  // namespace

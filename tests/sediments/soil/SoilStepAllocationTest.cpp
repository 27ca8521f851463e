// A soil step allocates nothing but the text of its iteration log: it works
// in place on the instance's arrays and on views of its neighbours'. (An
// output instant takes its work arrays, and the writers what they need.)
#include "SoilColumnFixture.h"

#include "foundation/Parallel.h"
#include "sediments/soil/SoilNumerics.h"
#include "support/AllocationCount.h"

#include <sstream>
#include <vector>

namespace tidra::test::soil {
inline namespace TIDRA_FILE_ID {

class ModuleSoilStepAllocation : public TempDirTest {};

TEST_F(ModuleSoilStepAllocation, AStepAllocatesNothingButItsLogText) {
    // One thread: the work space that each thread of the line solves takes
    // on its first use is the solver's.
    SetThreadCount(1);
    ScopeExit threads([] { SetThreadCount(0); });
    ModuleMap::MapHandle map =
        BuildMap(BathymetryFile::Regular(2, 2, {1.0f, 1.0f, 1.0f, 1.0f}, 10.0f, 10.0f), CartesianLayers(4, 0.25f));
    ASSERT_NE(map, nullptr);
    ModuleTime::ComputeTimeHandle clock = nullptr;
    int stat = -1;
    ModuleTime::StartComputeTime1(clock, clock, GeometryTime(), Date(2003, 6, 2), 100.0f, 1.0f, false, &stat);
    WriteFile("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nOUT_CONT_SOIL : out.fin\n"
                             "ASCII_SOIL : log.soi\n");
    WriteFile("soil.dat", "WATERCOLUMN : 0\nATMOSPHERIC : 1\n" +
                              SoilProperty("Theta",
                                           "INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 0.15 0.15 0.15 0.2\n",
                                           "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.2\n",
                                           "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.15\n") +
                              SoilProperty("ThetaR", Constant(0.102f)) + SoilProperty("ThetaS", Constant(0.368f)) +
                              SoilProperty("alfa", Constant(3.35f)) + SoilProperty("nfit", Constant(2.0f)) +
                              SoilProperty("lfit", Constant(0.5f)) + SoilProperty("CondutivityS", Constant(9.22e-5f)));
    ModuleGeometry::GeometryHandle g = map->ObjGeometry;
    SoilHandle soil = nullptr;
    StartSoil(soil, soil, clock, g->ObjBathymetry, g->ObjHorizontalMap, g->ObjHorizontalGrid, g, map, &stat);
    ASSERT_EQ(stat, 0);
    const Size3D& s = soil->Size;
    Array2D<float> layer(s.ILB, s.IUB, s.JLB, s.JUB), atmosphere(s.ILB, s.IUB, s.JLB, s.JUB);
    Array2D<int> points(s.ILB, s.IUB, s.JLB, s.JUB), auxiliary(s.ILB, s.IUB, s.JLB, s.JUB);
    layer.Fill(0.0f);
    atmosphere.Fill(8.64f);
    points.Fill(0);
    auxiliary.Fill(0);
    float dt = -1.0f;
    View2DReal8 flux;
    // The first step also starts the threads of the line solves.
    ModuleTime::ActualizeCurrentTime(clock, 100.0f, &stat);
    ModifySoil(soil, dt, layer, flux, atmosphere, true, points, auxiliary, &stat);
    ASSERT_EQ(stat, 0);
    ModuleTime::ActualizeCurrentTime(clock, dt, &stat);
    platform::FlushUnit(soil->AsciiUnit);
    const std::size_t logged = ReadLines("log.soi").size();
    AllocationCount count;
    ModifySoil(soil, dt, layer, flux, atmosphere, true, points, auxiliary, &stat);
    const long step = count.Stop();
    ASSERT_EQ(stat, 0);
    // What the log lines of the step take, formatted again from their values.
    platform::FlushUnit(soil->AsciiUnit);
    const std::vector<std::string> lines = ReadLines("log.soi");
    ASSERT_GT(lines.size(), logged);
    long text = 0;
    for (std::size_t n = logged; n < lines.size(); ++n) {
        std::istringstream in(lines[n]);
        float v[8];
        int iterations = 0;
        double totals[5];
        for (int f = 0; f < 6; ++f) in >> v[f];
        in >> iterations >> v[6];
        for (double& t : totals) in >> t;
        const IterationTotalsResult r{totals[0], totals[1], static_cast<float>(totals[2]), static_cast<float>(totals[3])};
        AllocationCount line;
        const std::string again =
            IterationLogLine(v[0], v[1], v[2], v[3], v[4], v[5], iterations, v[6], r, static_cast<float>(totals[4]));
        text += line.Stop();
        EXPECT_EQ(again, lines[n]);
    }
    EXPECT_EQ(step, text);
    KillSoil(soil, &stat);
    ModuleTime::KillComputeTime(clock, &stat);
    ModuleMap::KillMap(map, &stat);
}

}  // namespace
}  // namespace tidra::test::soil

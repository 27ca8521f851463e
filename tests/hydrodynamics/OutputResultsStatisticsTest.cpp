// The velocity statistics fed at each output instant.
#include "OutputResultsFixture.h"

#include "hdf/Statistic.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
namespace ST = ModuleStatistic;

const std::string Layer = "<beginlayer>\nLAYER_DEFINITION : 1\n<endlayer>\n";
const std::string ByLayers = "METHOD_STATISTIC : 2\nGLOBAL_STATISTIC : 1\n";

class ModuleHydrodynamicStatistics : public OutputResultsTest {
protected:
    void StartWith(const std::string& statistics) {
        WriteFile("statistics.dat", statistics);
        Start("STATISTICS : 1\nSTATISTICS_FILE : statistics.dat\n");
    }
    ST::StatisticObject& Statistic(int n) { return ST::LocateObjStatistic(H().StatisticIDs[n]); }
    ModuleTurbulence::TurbulenceObject& Turbulence() { return *H().TurbulenceID; }
};

// Off, nothing is asked of the statistics, whatever the arrays.
TEST_F(ModuleHydrodynamicStatistics, OffDoesNothing) {
    Start();
    H().StatisticIDs = {99, 98, 97};
    Statistics_OutPut(H(), {}, {}, {});
    H().StatisticIDs = {};
}

// A statistic per cell gets one sample per output instant, the final one included.
TEST_F(ModuleHydrodynamicStatistics, OneSamplePerInstant) {
    StartWith("METHOD_STATISTIC : 1\nGLOBAL_STATISTIC : 1\n");
    EXPECT_EQ(H().StatisticPropertyIDs, (std::array<int, 3>{102, 103, 114}));
    auto centreX = [](int n) { return 0.5f * (Value(2, 2, 1, n) + Value(2, 3, 1, n)); };
    auto centreY = [](int n) { return 0.5f * (Value(2, 2, 1, -n) + Value(3, 2, 1, -n)); };
    // A sample at the start of the run spans no time; the first one here is later.
    WriteInstant(6);
    WriteInstant(12);
    // Before the last sample the maximum is that of instant 2.
    EXPECT_FLOAT_EQ(Statistic(0).Global.Maximum(2, 2, 1), centreX(2));
    WriteInstant(24, true);
    EXPECT_FLOAT_EQ(Statistic(0).Global.Minimum(2, 2, 1), centreX(1));
    EXPECT_FLOAT_EQ(Statistic(0).Global.Maximum(2, 2, 1), centreX(3));
    EXPECT_FLOAT_EQ(Statistic(1).Global.Maximum(2, 2, 1), centreY(1));
    // The vertical velocity at the centre: only the middle interface is a compute face.
    EXPECT_FLOAT_EQ(Statistic(2).Global.Maximum(2, 2, 1), 0.5f * Value(2, 2, 2, 6.0f));
}

// By layers: the upper 100 m, the mixed layer, and the water below it, whose
// top is the surface where the mixed layer is deeper than the bottom.
TEST_F(ModuleHydrodynamicStatistics, ByLayers) {
    StartWith(ByLayers + Layer + Layer + Layer);
    Turbulence().MLD = true;
    Turbulence().SurfaceMLD.Fill(3.0f);
    Turbulence().SurfaceMLD(2, 1) = 9.0f;   // 8 m deep
    Turbulence().SurfaceMLD(1, 1) = 10.0f;  // as deep as the water
    ModuleTurbulence::fake::Calls().clear();
    WriteInstant(0);
    for (int n = 0; n < 3; ++n) {
        const ST::StatisticLayers& L = Statistic(n).Layers;
        EXPECT_EQ(L.MaxDepthField(2, 2, 1), 100.0f);
        EXPECT_EQ(L.MaxDepthField(2, 2, 2), 3.0f);
        EXPECT_EQ(L.MinDepthField(2, 2, 3), 3.0f);
        EXPECT_EQ(L.MinDepthField(2, 1, 3), 0.0f);
        EXPECT_EQ(L.MinDepthField(1, 1, 3), 10.0f);
    }
    // The mixed-layer depth is given back after each sample.
    EXPECT_EQ(std::count(ModuleTurbulence::fake::Calls().begin(), ModuleTurbulence::fake::Calls().end(),
                         "UngetTurbulence2D"),
              3);
    EXPECT_EQ(Turbulence().Header.Readers, 0);
}

struct Failure {
    std::string Name;
    std::string Layers;
    bool MixedLayer;
    bool FailDefinition;
    std::string Message;
};

class ModuleHydrodynamicStatisticsFailure : public ModuleHydrodynamicStatistics,
                                            public testing::WithParamInterface<Failure> {};

// The first output instant stops on a statistic it cannot feed.
TEST_P(ModuleHydrodynamicStatisticsFailure, StopsAtTheFirstInstant) {
    const Failure& f = GetParam();
    StartWith(ByLayers + f.Layers);
    Turbulence().MLD = f.MixedLayer;
    if (f.FailDefinition) FailNextResultCall("GetStatisticLayerDef");
    EXPECT_FATAL_REPORT(WriteInstant(0), f.Message);
    H().FinalOutputDone = true;  // no further instant from the kill
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ModuleHydrodynamicStatisticsFailure,
    testing::Values(
        Failure{"TwoLayers", Layer + Layer, true, false, "Statistics_OutPut - ModuleHydrodynamic - ERR05"},
        Failure{"FourLayers", Layer + Layer + Layer + Layer, true, false,
                "Statistics_OutPut - ModuleHydrodynamic - ERR05"},
        Failure{"LayerByNumbers", Layer + "<beginlayer>\nLAYER_DEFINITION : 2\n<endlayer>\n" + Layer, true, false,
                "Statistics_OutPut - ModuleHydrodynamic - ERR07"},
        Failure{"NoMixedLayer", Layer + Layer + Layer, false, false, "Statistics_OutPut - ModuleHydrodynamic - ERR08"},
        Failure{"DefinitionUnread", Layer + Layer + Layer, true, true,
                "OutPut_Statistics - ModuleHydrodynamic - ERR06"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.Name; });

}  // namespace

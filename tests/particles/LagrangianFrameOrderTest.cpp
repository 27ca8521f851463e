// The order of a particle step's work, seen in the calls it makes to the
// assimilation, box and water-property fakes and in what one step does to a
// particle emitted in it: overlay, emission, movement, growth, removal,
// dilution, decay, mass.
#include "particles/Lagrangian.h"
#include "particles/LagrangianFrame.h"
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "ParticleWorld.h"

#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tidra::test {

namespace LG = ModuleLagrangian;

inline namespace TIDRA_FILE_ID {

class ModuleLagrangianStepOrder : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleAssimilation::fake::Reset();
        ModuleBoxDif::fake::Reset();
        LG::SetParticleRandomSource([] { return 0.5; });  // every particle at the centre of its cell
    }
    void TearDown() override {
        if (L) LG::KillLagrangian(L);
        W.Release();
        LG::SetParticleRandomSource({});
        driver::OnCall() = nullptr;
        ModuleAssimilation::fake::Reset();
        ModuleBoxDif::fake::Reset();
        TempDirTest::TearDown();
    }
    ParticleWorld W;
    LG::LagrangianHandle L = nullptr;
};

// A continuous box origin of one particle per step in cell (2, 2, 2), its
// volume doubling in 600 s, carrying fecal coliforms whose ambient
// concentration the water properties give; the overlay adds 0.25 m/s along X
// to still water.
TEST_F(ModuleLagrangianStepOrder, OneStepInOrder) {
    W.Build(5, "DT_PARTIC : 60\nOVERLAY_VELOCITY : 1\nPARTIC_BOX : boxes.dat\n<BeginOrigin>\nORIGIN_NAME : outfall\n"
               "EMISSION_SPATIAL : Box\nEMISSION_TEMPORAL : Continuous\nDT_EMIT : 60\nBOX_NUMBER : 1\n"
               "BOXVOLINIC : 40000\nMOVEMENT : NotRandom\nTVOL200 : 600\n<<BeginProperty>>\n"
               "NAME : fecal coliforms\nUNITS : FC/100ml\nCONCENTRATION : 1e6\nT90 : 600\n<<EndProperty>>\n"
               "<EndOrigin>\n");
    const Size3D size = W.Geometry->Size;
    W.Map->OpenPoints3D = W.Map->WaterPoints3D;
    W.Water->PropertyNames.push_back("fecal coliforms");
    W.Water->Concentrations[25].Allocate(BoundsOf(size), 100.0f);
    ModuleBoxDif::fake::Script& boxes = ModuleBoxDif::fake::Scripted();
    boxes.Boxes3D.Allocate(BoundsOf(size), 0);
    boxes.Boxes3D(2, 2, 2) = 1;
    boxes.NumberOfBoxes3D = 1;
    ModuleAssimilation::fake::Script& reference = ModuleAssimilation::fake::Scripted();
    reference.Size = size;
    reference.Properties = {{102, "velocity U", 3, 0.25f}, {103, "velocity V", 3, 0.0f}};
    LG::LagrangianHandle none = nullptr;
    int stat = -1;
    W.Construct(none, L, &stat);
    ASSERT_EQ(stat, 0);

    // The particle emitted at construction grows past its limit in the step.
    LG::Origin& o = *L->FirstOrigin;
    ASSERT_EQ(o.nParticle, 1);
    LG::Particle& first = *o.FirstPartic;
    const int firstID = first.ID;
    first.VolumeEmitted = first.Volume / 20.0f;

    std::vector<std::string> calls;
    driver::OnCall() = [&](const std::string& entry) { calls.push_back(entry); };
    ModuleAssimilation::fake::OnCall() = [&](std::string_view name) { calls.emplace_back(name); };
    ModuleBoxDif::fake::OnCall() = [&](std::string_view name) { calls.emplace_back(name); };
    ModuleTime::ActualizeCurrentTime(W.Clock, W.DT);
    LG::ModifyLagrangian(L, &stat);
    ASSERT_EQ(stat, 0);
    driver::OnCall() = nullptr;
    ModuleAssimilation::fake::OnCall() = nullptr;
    ModuleBoxDif::fake::OnCall() = nullptr;

    // The overlay, then the emission, then the ambient concentration of the dilution.
    std::vector<std::string> step;
    for (const std::string& c : calls)
        if (c.rfind("Module", 0) == 0 || c.find("WaterProperties") != std::string::npos ||
            c.rfind("GetConcentration", 0) == 0)
            step.push_back(c);
    EXPECT_EQ(step, (std::vector<std::string>{
                        "ModuleAssimilation::GetAssimilationField", "ModuleAssimilation::GetAssimilationField",
                        "ModuleAssimilation::UngetAssimilation3D", "ModuleAssimilation::UngetAssimilation3D",
                        "ModuleBoxDif::GetBoxes3D", "ModuleBoxDif::UngetBoxDif3D", "GetConcentration#1(25)",
                        "UngetWaterProperties#1"}));

    // The grown particle is removed within the step; the one emitted in it
    // moved with the overlay, grew, took in ambient water, decayed and has
    // the mass of what is left.
    ASSERT_EQ(o.nParticle, 1);
    const LG::Particle& p = *o.FirstPartic;
    EXPECT_NE(p.ID, firstID);
    EXPECT_FLOAT_EQ(p.Position.X, 150.0f + 0.25f * 60.0f);
    EXPECT_FLOAT_EQ(p.Position.Y, 75.0f);
    const float grown = (0.6931472f / 600.0f * 60.0f + 1.0f) * 40000.0f;
    EXPECT_FLOAT_EQ(p.Volume, grown);
    const float diluted = (100.0f * (grown - 40000.0f) + 1e6f * 40000.0f) / grown;
    const float decayed = diluted / (60.0f / 600.0f + 1.0f);
    EXPECT_FLOAT_EQ(p.Concentration(1), decayed);
    EXPECT_FLOAT_EQ(p.Mass(1), decayed * grown);
}

// Monitoring boxes live with the instance: their series start at
// construction, take one line per particle step and are closed by the kill.
TEST_F(ModuleLagrangianStepOrder, MonitoringFromConstructionToKill) {
    W.Build(5, "DT_PARTIC : 60\nDT_OUTPUT_TIME : 60\nMONITOR_BOX : monitor.dat\n<BeginOrigin>\n"
               "ORIGIN_NAME : outfall\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n"
               "POINT_VOLUME : 10\nPOSITION_CELLS : 1.5 1.5\nDEPTH_CELLS : 1.5\nMOVEMENT : NotRandom\nADVECTION : 0\n<EndOrigin>\n",
            "PARTIC_DATA : particles.dat\nROOT : res\\run\nROOT_SRT : res\\srt_\n");
    const Size3D size = W.Geometry->Size;
    W.Map->OpenPoints3D = W.Map->WaterPoints3D;
    ModuleBoxDif::fake::Script& boxes = ModuleBoxDif::fake::Scripted();
    boxes.Boxes3D.Allocate(BoundsOf(size), 0);
    for (int k = 1; k <= 2; ++k) boxes.Boxes3D(2, 2, k) = 1;
    boxes.NumberOfBoxes2D = 1;
    LG::LagrangianHandle none = nullptr;
    int stat = -1;
    W.Construct(none, L, &stat);
    ASSERT_EQ(stat, 0);
    ASSERT_TRUE(L->State.Monitor);
    EXPECT_EQ(L->Monitor.nBoxes, 1);
    ASSERT_EQ(L->Monitor.MonitorTimeSerie.size(), 1u);
    ASSERT_EQ(L->FirstOrigin->nParticle, 1);
    for (int step = 1; step <= 2; ++step) {
        ModuleTime::ActualizeCurrentTime(W.Clock, W.DT);
        LG::ModifyLagrangian(L, &stat);
        ASSERT_EQ(stat, 0);
    }
    EXPECT_EQ(L->Monitor.IntgVolumeByOrigin(1, 1), 20.0);
    EXPECT_EQ(L->Monitor.IntgBoxVolume(1), 2.0 * L->Monitor.InstBoxVolume(1));
    std::string hdf5 = TrimRight(L->Files.TransientHDF) + "5";
    std::replace(hdf5.begin(), hdf5.end(), '\\', '/');
    LG::KillLagrangian(L, &stat);
    EXPECT_EQ(stat, 0);
    // The result file, closed by the kill, holds the monitoring groups.
    const std::string tree = CommandOutput("h5dump -n '" + hdf5 + "' 2>&1");
    for (const char* group : {"/Results/Monitor", "/Results/outfall/InstVolume", "/Results/Group_1/Data_3D"})
        EXPECT_NE(tree.find(group), std::string::npos) << group << tree;
    const std::string hdf4 = hdf5.substr(0, hdf5.size() - 1);
    EXPECT_NE(CommandOutput("hdp dumpvg '" + hdf4 + "' 2>&1").find("name = MonitorBoxes;"), std::string::npos);
    const std::string series = ReadFile("res/srt_MonitorBox_1.LMB");
    EXPECT_NE(series.find("Intg._VolFrOrigin_1"), std::string::npos);
    EXPECT_NE(series.find("<EndTimeSerie>"), std::string::npos);
}

}  // namespace
}  // namespace tidra::test

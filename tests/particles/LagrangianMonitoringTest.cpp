// Monitoring boxes: one series per box, the box volumes and the volume each
// origin's particles bring into each box, step by step and summed.
#include "LagrangianStepFixture.h"

#include "foundation/Text.h"

#include <filesystem>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModuleLagrangianMonitoring : public LagrangianStepTest {
protected:
    void SetUp() override {
        LagrangianStepTest::SetUp();
        WriteFile("nomfich.dat", "ROOT_SRT : res_\n");
        WriteFile("particles.dat", "DT_OUTPUT_TIME : 60\n");
        Me.Files.ConstructData = "particles.dat";
        Me.State.Monitor = true;
        Me.ObjMonitorBox = &Box;
        Box.Header.Users = 1;
        // Box 1: rows 1 and 2; box 2: rows 3 and 4 (with the land cells of
        // column 5); box 3: the land cell (4, 5, 1) alone.
        Box.Boxes3D.Allocate(Bounds<3>{{0, 0, 0}, {5, 6, 4}}, -999999);
        for (int k = 1; k <= 3; ++k)
            for (int j = 1; j <= 5; ++j)
                for (int i = 1; i <= 4; ++i) Box.Boxes3D(i, j, k) = i <= 2 ? 1 : 2;
        Box.Boxes3D(4, 5, 1) = 3;
        Box.NumberOfBoxes2D = 3;
    }
    void TearDown() override {
        LG::KillMonitoring(Me, "kill");
        LagrangianStepTest::TearDown();
    }
    LG::Origin& Numbered() {
        LG::Origin& o = AddOrigin(1, 2);
        o.ID = Me.nOrigins;
        return o;
    }
};

TEST_F(ModuleLagrangianMonitoring, BoxVolumesAndTheirOrigins) {
    LG::Origin& first = Numbered();
    LG::Origin& second = Numbered();
    AddParticle(first, Centre(1, 1, 1), 2.0f);
    AddParticle(first, Centre(3, 2, 2), 3.0f);
    AddParticle(second, Centre(2, 3, 3), 5.0f);
    AddParticle(second, Centre(4, 5, 1), 7.0f);  // a land cell: not counted
    LG::ConstructMonitoring(Me);
    const LG::MonitorArrays& m = Me.Monitor;
    ASSERT_EQ(m.nBoxes, 3);
    EXPECT_EQ(m.IntgBoxVolume(1), 0.0);
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        LG::MonitorParticle(Me);
        EXPECT_EQ(m.InstBoxVolume(1), 30 * 50000.0);
        EXPECT_EQ(m.InstBoxVolume(2), 27 * 50000.0);
        EXPECT_EQ(m.InstBoxVolume(3), 0.0);  // no open cell
        EXPECT_EQ(m.IntgBoxVolume(2), step * 27 * 50000.0);
        const double inst[3][2] = {{2.0, 5.0}, {3.0, 0.0}, {0.0, 0.0}};
        for (int b = 1; b <= 3; ++b)
            for (int n = 1; n <= 2; ++n) {
                EXPECT_EQ(m.InstVolumeByOrigin(b, n), inst[b - 1][n - 1]) << b << "," << n;
                EXPECT_EQ(m.IntgVolumeByOrigin(b, n), step * inst[b - 1][n - 1]) << b << "," << n;
            }
    }
    EXPECT_EQ(Box.Header.Readers, 0);
    // One series per box, its columns the box's and the origins' volumes.
    LG::KillMonitoring(Me, "kill");
    for (int b = 1; b <= 3; ++b) {
        const std::string file = "res_MonitorBox_" + std::to_string(b) + ".LMB";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        const std::string text = ReadFile(file);
        for (const char* column : {"Inst._Volume", "Inst._VolFrOrigin_1", "Inst._VolFrOrigin_2", "Intg._Volume",
                                   "Intg._VolFrOrigin_2"})
            EXPECT_NE(text.find(column), std::string::npos) << column;
    }
    EXPECT_FALSE(std::filesystem::exists("res_MonitorBox_4.LMB"));
}

TEST_F(ModuleLagrangianMonitoring, LayeredBoxFileMonitorsEveryBoxOfTheMap) {
    Numbered();
    Box.NumberOfBoxes2D = 1;  // the 3-D boxes are numbered past the count
    LG::ConstructMonitoring(Me);
    EXPECT_EQ(Me.Monitor.nBoxes, 3);
    EXPECT_EQ(Me.Monitor.MonitorTimeSerie.size(), 3u);
    // A count above the map's boxes is kept.
    LG::KillMonitoring(Me, "kill");
    Box.NumberOfBoxes2D = 5;
    LG::ConstructMonitoring(Me);
    EXPECT_EQ(Me.Monitor.nBoxes, 5);
}

TEST_F(ModuleLagrangianMonitoring, OffWithoutMonitorAndFailuresStop) {
    Numbered();
    Me.State.Monitor = false;
    LG::ConstructMonitoring(Me);
    EXPECT_FALSE(Me.Monitor.InstBoxVolume.Allocated());
    EXPECT_TRUE(Me.Monitor.MonitorTimeSerie.empty());
    Me.State.Monitor = true;
    ModuleBoxDif::fake::FailWith()["GetNumberOfBoxes"] = 1;
    EXPECT_STOP(LG::ConstructMonitoring(Me), "ConstructMonitoring - ModuleLagrangian - ERR01");
    ModuleBoxDif::fake::FailWith().clear();
    LG::ConstructMonitoring(Me);
    ModuleBoxDif::fake::FailWith()["GetBoxes3D"] = 1;
    EXPECT_STOP(LG::MonitorParticle(Me), "MonitorParticle - ModuleLagrangian - ERR01");
    ModuleBoxDif::fake::FailWith() = {{"UngetBoxDif3D", 1}};
    EXPECT_STOP(LG::MonitorParticle(Me), "MonitorParticle - ModuleLagrangian - ERR03");
    ModuleBoxDif::fake::FailWith().clear();
}

// A series holds at most 1000 columns: two per origin and two more.
TEST_F(ModuleLagrangianMonitoring, FiveHundredOriginsAreTooMany) {
    for (int n = 1; n <= 499; ++n) Numbered();
    LG::ConstructMonitoring(Me);
    EXPECT_EQ(Me.Monitor.MonitorTimeSerie.size(), 3u);
    LG::KillMonitoring(Me, "kill");
    Numbered();
    EXPECT_STOP(LG::ConstructMonitoring(Me), "OpenTimeSerieFiles - ModuleTimeSerie - ERR01");
}

// Box 1 holds 30 open cells of 50000 m3: the first origin brings a third of
// its volume (10 cells), the second 7.4 / 15 of it (14.8: 14 cells); box 2,
// 27 open cells, takes a fifth from the first origin (5.4: 5 cells); box 3
// has no open cell.
TEST_F(ModuleLagrangianMonitoring, ContributionsAndCellsOfAnOutputInstant) {
    LG::Origin& first = Numbered();
    LG::Origin& second = Numbered();
    AddParticle(first, Centre(1, 1, 1), 5.0e5f);
    AddParticle(first, Centre(3, 2, 2), 2.7e5f);
    AddParticle(second, Centre(2, 3, 3), 7.4e5f);
    LG::ConstructMonitoring(Me);
    LG::MonitorParticle(Me);
    LG::MonitorParticle(Me);
    Array3D<float> field(BoundsOf(Me.Size), 0.0f);
    for (bool integrated : {false, true}) {
        SCOPED_TRACE(integrated);
        LG::MonitorContribution(Me, Box.Boxes3D, 1, integrated, field);
        EXPECT_FLOAT_EQ(field(1, 1, 1), 100.0f / 3.0f);
        EXPECT_FLOAT_EQ(field(2, 5, 3), 100.0f / 3.0f);
        EXPECT_FLOAT_EQ(field(3, 1, 1), 20.0f);
        EXPECT_FLOAT_EQ(field(4, 5, 2), 20.0f);  // land cells of a box with water have their share
        EXPECT_EQ(field(4, 5, 1), NullReal);     // the box without water
        EXPECT_EQ(field(0, 1, 1), NullReal);     // outside every box
        LG::MonitorContribution(Me, Box.Boxes3D, 2, integrated, field);
        EXPECT_FLOAT_EQ(field(1, 1, 1), 740.0f / 15.0f);
        EXPECT_EQ(field(3, 1, 1), 0.0f);
    }
    LG::MonitorCellAttribution(Me, Box.Boxes3D, field);
    EXPECT_EQ(Me.Monitor.NumberOfCellsPerBox(1), 30);
    EXPECT_EQ(Me.Monitor.NumberOfCellsPerBox(2), 27);
    EXPECT_EQ(Me.Monitor.NumberOfCellsPerBox(3), 0);
    // Handed out layer by layer, column by column, row by row.
    std::vector<float> box1, box2;
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 4; ++i) {
                if (i <= 2) box1.push_back(field(i, j, k));
                else if (!(i == 4 && j == 5)) box2.push_back(field(i, j, k));
            }
    std::vector<float> expected1(10, 1.0f);
    expected1.insert(expected1.end(), 14, 2.0f);
    expected1.insert(expected1.end(), 6, 0.0f);
    EXPECT_EQ(box1, expected1);
    std::vector<float> expected2(5, 1.0f);
    expected2.insert(expected2.end(), 22, 0.0f);
    EXPECT_EQ(box2, expected2);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(field(4, 5, k), NullReal) << k;
    EXPECT_EQ(field(0, 1, 1), NullReal);
}

}  // namespace
}  // namespace tidra::test

// A run recorded through the output side replays through the input side.
#include "HydrodynamicFileFixture.h"

#include <filesystem>

// Records a run of known fields through the output side, then reads out.hdf back and compares it
// with the same fields. The fixture's recorder fills its fields from the step number alone, so a
// test can rebuild what any block should hold without keeping the recorded values. The file must
// be complete, its handle killed, before a reader opens it. The tests cover a replay from file and
// from memory, the means over an output period, and a window replayed on a model of its own
// bathymetry.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class ModuleHydrodynamicFileEndToEnd : public HydrodynamicFileModelTest {
protected:
    // Records the header from fields 0 and a block from fields s at each
    // step s of 600 s, a block each fileDT seconds.
    void RecordRun(const std::string& extra, int steps, int fileDT = 600) {
        Options("OUT_FIELD : out.hdf\nDT_HYDROFILE : " + std::to_string(fileDT) + "\n" + extra);
        ModelFields f(Size);
        f.Fill(0);
        HF::HydrodynamicFileHandle h = nullptr;
        Start(h, HF::OutputMode, f);
        for (int s = 1; s <= steps; ++s) {
            f.Fill(s);
            // This assertion leaves only the helper, not the test that called it, so a caller that
            // must not go on has to ask HasFatalFailure itself.
            ASSERT_EQ(Record(h, f, 600.0f * static_cast<float>(s)), 0);
        }
        HF::Kill_HydrodynamicFile(h);
    }
    // The value a model field takes from block s where the file holds it
    // (the cell on the face's upper side, or the cell, is water), else 0.
    static double Expected(double recorded, bool held) { return held ? recorded : 0.0; }
};

TEST_F(ModuleHydrodynamicFileEndToEnd, RecordedRunReplaysFromFileAndFromMemory) {
    BathymetryFile file = BathymetryFile::Regular(3, 4, std::vector<float>(12, 10.0f));
    // Depths run with j fastest over 4 columns: (2 - 1) * 4 + (2 - 1) = 5.
    file.Depths[5] = -99.0f;  // cell (2, 2) is land
    Build(file, 1, 600.0f, 3600.0f);
    // With a block every 600 s and steps of 600 s, each integration period holds one step. Its
    // mean is that step's own field, so both recordings must replay to the same values.
    for (const std::string recording : {"", "TIME_INTEGRATION : 1\n"}) {
        RecordRun(recording, 6);
        for (const std::string type : {"BeginEnd_type", "M2_Tide_type"})
            for (const std::string memory : {"0", "1"}) {
                SCOPED_TRACE(recording + type + memory);
                // Taken before the input side starts, so that the checks after the kill show it
                // gave back whatever it took.
                const std::vector<int> before = Users();
                const auto units = platform::ConnectedUnits();
                // The side comes from the mode: INPUT and OUTPUT are not read.
                Options("INPUT : 0\nOUTPUT : 0\nIN_FIELD : out.hdf\nIN_FILE_TYPE : " + type +
                        "\nLOAD_TO_MEMORY : " + memory + "\n");
                ModelFields g(Size);
                HF::HydrodynamicFileHandle h = nullptr;
                Start(h, HF::InputMode, g);
                ASSERT_NE(h, nullptr);
                // The views share storage with the handle's own initial faces, so they must not be
                // used once the handle is killed.
                EXPECT_EQ(g.ViewU.Data(), h->InitialComputeFacesU.Data());
                EXPECT_EQ(g.ViewV.Data(), h->InitialComputeFacesV.Data());
                ModelFields f0(Size);
                f0.Fill(0);
                auto water = [&](int i, int j) { return HMap->WaterPoints2D(i, j) == 1; };
                for (int j = 1; j <= 4; ++j)
                    for (int i = 1; i <= 3; ++i) {
                        // The level is compared on water only, whereas fluxes and discharge have a
                        // definite value, 0, on the land cell.
                        if (water(i, j)) {
                            EXPECT_EQ(g.Level(i, j), f0.Level(i, j));
                        }
                        EXPECT_EQ(g.FluxX(i, j, 1), Expected(f0.FluxX(i, j, 1), water(i, j)));
                        EXPECT_EQ(g.Discharge(i, j, 1), Expected(f0.Discharge(i, j, 1), water(i, j)));
                    }
                // Cell (2, 2) is the upper side of this face, so its flux is not held. Face (3, 2)
                // below also touches the land cell, but its upper side is water, so that flux
                // survives.
                EXPECT_EQ(g.FluxX(2, 2, 1), 0.0);
                EXPECT_EQ(g.FluxY(3, 2, 1), f0.FluxY(3, 2, 1));

                for (int s = 1; s <= 6; ++s) {
                    const MT::DateTime t = MT::TimePlusSeconds(Begin, 600.0f * static_cast<float>(s));
                    int stat = -1;
                    // Moves the input on to the block of time t, so it must come before the views
                    // are fetched; step s has to show block s.
                    HF::ModifyHydrodynamicFileInput(h, &t, &stat);
                    ASSERT_EQ(stat, 0);
                    ModelFields fs(Size);
                    fs.Fill(s);
                    Array2DView<const float> level;
                    Array3DView<const double> fx, fy, dq;
                    Array3DView<const int> fu, fv;
                    HF::GetHydroFileWaterLevel(h, level);
                    HF::GetHydroFileWaterFluxes(h, fx, fy, dq);
                    HF::GetHydroFileComputeFaces(h, fu, fv);
                    for (int j = 1; j <= 4; ++j)
                        for (int i = 1; i <= 3; ++i) {
                            SCOPED_TRACE(std::to_string(s) + ":" + std::to_string(i) + "," + std::to_string(j));
                            if (water(i, j)) {
                                EXPECT_EQ(level(i, j), fs.Level(i, j));
                            }
                            EXPECT_EQ(fx(i, j, 1), Expected(fs.FluxX(i, j, 1), water(i, j)));
                            EXPECT_EQ(fy(i, j, 1), Expected(fs.FluxY(i, j, 1), water(i, j)));
                            EXPECT_EQ(dq(i, j, 1), Expected(fs.Discharge(i, j, 1), water(i, j)));
                            EXPECT_EQ(fu(i, j, 1), water(i, j) ? fs.FacesU(i, j, 1) : 0);
                            EXPECT_EQ(fv(i, j, 1), water(i, j) ? fs.FacesV(i, j, 1) : 0);
                        }
                    // Every view lent in this step goes back before the next step modifies the
                    // fields.
                    HF::UngetHydroFile2Dreal4(h, level);
                    for (auto* v : {&fx, &fy, &dq}) HF::UngetHydroFile3Dreal8(h, *v);
                    for (auto* v : {&fu, &fv}) HF::UngetHydroFile3Dinteger(h, *v);
                }
                HF::Kill_HydrodynamicFile(h);
                EXPECT_EQ(Users(), before);
                EXPECT_EQ(platform::ConnectedUnits(), units);  // the input file is closed
            }
        // The next recording starts without the file of this one.
        std::filesystem::remove("out.hdf");
    }
}

// Steps are 600 s and blocks 1200 s, so block b covers steps 2b - 1 and 2b: block 1 takes steps 1
// and 2, block 2 takes steps 3 and 4. The level is that of the last step, while fluxes and
// discharge are the mean of both.
TEST_F(ModuleHydrodynamicFileEndToEnd, TimeIntegrationWritesTheInstantsLevelAndThePeriodsMeans) {
    Build(BathymetryFile::Regular(2, 3, std::vector<float>(6, 10.0f)), 1, 600.0f, 3600.0f);
    RecordRun("TIME_INTEGRATION : 1\n", 4, 1200);
    if (HasFatalFailure()) return;

    // Read the blocks back over this model.
    HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
    o.INPUT = true;
    o.IN_FIELD = "out.hdf";
    o.Size = Size;
    o.WorkSize = WorkSize;
    o.ObjHorizontalMap = HMap;
    ASSERT_NO_FATAL_FAILURE(OpenForReading(o));
    EXPECT_EQ(o.FileDT, 1200.0f);
    for (int b = 1; b <= 2; ++b) {
        // Blocks are read in sequence, so the loop counter is also the number of the block now in
        // the arrays.
        HF::ReadsBlock(o);
        ModelFields a(Size), c(Size);
        a.Fill(2 * b - 1);
        c.Fill(2 * b);
        EXPECT_EQ(o.WaterLevel(1, 2), c.Level(1, 2));
        EXPECT_DOUBLE_EQ(o.WaterFluxX(1, 2, 1), (a.FluxX(1, 2, 1) + c.FluxX(1, 2, 1)) / 2.0);
        EXPECT_DOUBLE_EQ(o.DischargeFlow(2, 3, 1), (a.Discharge(2, 3, 1) + c.Discharge(2, 3, 1)) / 2.0);
        // A face open in one step of the period is open in the block.
        EXPECT_EQ(o.ComputeFacesV(1, 1, 1), a.FacesV(1, 1, 1) + c.FacesV(1, 1, 1) > 0 ? 1 : 0);
        // Pins the value to 1, so the comparison above cannot pass with both sides closed.
        EXPECT_EQ(o.ComputeFacesV(1, 1, 1), 1);
    }
    int stat = -1;
    ModuleEnterData::UnitsManager(o.InputUnit, 0, &stat);
}

// The window takes rows 2 to 3 and columns 2 to 4, so window cell (i, j) is model cell (i + 1, j +
// 1).
TEST_F(ModuleHydrodynamicFileEndToEnd, AWindowReplaysOnTheModelOfItsBathymetry) {
    BathymetryFile file = BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f));
    // With 5 columns, cell (2, 3) is at 1 * 5 + 2 = 7; in the window it becomes cell (1, 2).
    file.Depths[1 * 5 + 2] = -99.0f;  // cell (2, 3), inside the window
    Build(file, 1, 600.0f, 1800.0f);
    RecordRun("WINDOW : 2 3 2 4\nNEW_BATIM : new.dat\n", 3);
    // The recording model must go first: the replay needs a grid of the window's size, built from
    // the bathymetry the recording wrote.
    Destroy();
    BuildFrom("new.dat", 1, 600.0f, 1800.0f);
    ASSERT_EQ(WorkSize, (Size3D{1, 2, 1, 3, 1, 1}));
    EXPECT_EQ(HMap->WaterPoints2D(1, 2), 0);

    Options("IN_FIELD : out.hdf\nIN_FILE_TYPE : BeginEnd_type\n");
    ModelFields g(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::InputMode, g);
    ModelFields f0(Size);
    f0.Fill(0);
    EXPECT_EQ(g.Level(1, 1), 0.0f + 0.01f * 22.0f);  // the level of model cell (2, 2)
    const MT::DateTime t = MT::TimePlusSeconds(Begin, 600.0f);
    HF::ModifyHydrodynamicFileInput(h, &t);
    // The digits show where the value came from: step 1, row 3, column 4, layer 1. A window
    // shifted by one cell would give another number.
    EXPECT_EQ(h->WaterFluxX(2, 3, 1), 1000.0 + 300.0 + 40.0 + 1 + 0.5);  // model face (3, 4)
    HF::Kill_HydrodynamicFile(h);
}

}  // namespace

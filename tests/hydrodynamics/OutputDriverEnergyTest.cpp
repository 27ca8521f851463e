// The system energy: the options, the records over the test basin and the
// lines of the energy file.
#include "HydrodynamicBasin.h"
#include "support/AllocationCount.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "platform/FileUnits.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicEnergy : public HydrodynamicBasinTest {
protected:
    // A 3 x 3 water basin 10 m deep of 100 m cells, one layer, water of 1000 kg/m3.
    void BuildEnergy(const std::string& options = "") {
        Build({.Rows = 5, .Columns = 5, .Options = "ENERGY : 1\n" + options});
        density.Allocate(BoundsOf(H().Size), 1000.0f);
        H().Density = density;
        for (auto* a : {&H().VelocityU, &H().VelocityV, &H().VelocityW}) a->Fill(0.0f);
        LockViews();
    }
    // One step at the clock's begin time plus seconds.
    void StepAt(double seconds) {
        H().CurrentTime = basin.Begin + seconds;
        ComputeSystemEnergy(H());
    }
    float Column(int line, int column) { return H().EnergyBuffer[column - 1](line); }

    Array3D<float> density;
};

// A record works in arrays the instance keeps: it allocates nothing, and
// starts from zero centre velocities each time.
TEST_F(ModuleHydrodynamicEnergy, ARecordAllocatesNothing) {
    BuildEnergy("ENERGY_DT : 60\n");
    HydrodynamicObject& h = H();
    h.VelocityU.Fill(0.5f);
    StepAt(0.0);
    const float moving = Column(1, 7);
    EXPECT_GT(moving, 0.0f);
    for (auto& centred : h.EnergyCentred) centred.Fill(7.0f);
    AllocationCount count;
    StepAt(60.0);
    EXPECT_EQ(count.Stop(), 0);
    ASSERT_EQ(h.EnergyLineCount, 2);
    EXPECT_EQ(Column(2, 7), moving);
}

TEST_F(ModuleHydrodynamicEnergy, RecordsOfABasinAtRest) {
    BuildEnergy("ENERGY_DT : 60\n");
    HydrodynamicObject& h = H();
    EXPECT_EQ(h.EnergyWindow, h.WorkSize);  // no window: the computed domain
    StepAt(0.0);
    ASSERT_EQ(h.EnergyLineCount, 1);
    const double mass = 9 * 100.0 * 100.0 * 10.0 * 1000.0;
    EXPECT_FLOAT_EQ(Column(1, 11), static_cast<float>(mass));
    EXPECT_FLOAT_EQ(Column(1, 12), 9 * 100.0f * 100.0f * 10.0f);
    EXPECT_EQ(Column(1, 7), 0.0f);  // at rest
    for (int c : {8, 9, 10, 15}) EXPECT_EQ(Column(1, c), 0.0f) << c;
    EXPECT_FLOAT_EQ(Column(1, 14), 0.0f);  // mean level of the open surface
    EXPECT_EQ(Column(1, 1), 2003.0f);

    // The level rises by 1 m: more mass, the centres higher; a record is due
    // exactly on the next due time, none before it.
    StepAt(59.0);
    EXPECT_EQ(h.EnergyLineCount, 1);
    h.WaterLevel.Fill(0.5f);
    StepAt(60.0);
    ASSERT_EQ(h.EnergyLineCount, 2);
    EXPECT_FLOAT_EQ(Column(2, 14), 0.5f);
    EXPECT_EQ(Column(2, 6), 0.0f);
    EXPECT_EQ(Column(2, 5), 1.0f);
}

TEST_F(ModuleHydrodynamicEnergy, KineticEnergyOfCentreVelocities) {
    BuildEnergy();
    HydrodynamicObject& h = H();
    h.VelocityU.Fill(2.0f);  // every face: centre speed 2 m/s
    StepAt(0.0);
    const double mass = 9 * 100.0 * 100.0 * 10.0 * 1000.0;
    EXPECT_FLOAT_EQ(Column(1, 7), static_cast<float>(0.5 * mass * 4.0));
    h.VelocityU.Fill(1.0f);
    StepAt(600.0);  // ENERGY_DT defaults to 600 s
    ASSERT_EQ(h.EnergyLineCount, 2);
    EXPECT_FLOAT_EQ(Column(2, 9), static_cast<float>((0.5 * mass - 2.0 * mass) / mass));
}

TEST_F(ModuleHydrodynamicEnergy, NextRecordIsDueAnIntervalAfterTheLastDueTime) {
    BuildEnergy("ENERGY_DT : 60\n");
    HydrodynamicObject& h = H();
    struct Expect {
        double seconds;
        int records;
    };
    // Due at 0, 60, 120, ...: a late step does not move the due times; steps
    // longer than the interval record in every step until they have caught up.
    for (const Expect& e : {Expect{0, 1}, Expect{90, 2}, Expect{119, 2}, Expect{120, 3}, Expect{150, 3},
                            Expect{400, 4}, Expect{410, 5}, Expect{420, 6}, Expect{430, 7}, Expect{440, 8},
                            Expect{470, 8}, Expect{480, 9}, Expect{530, 9}}) {
        StepAt(e.seconds);
        EXPECT_EQ(h.EnergyLineCount, e.records) << e.seconds;
    }
    EXPECT_EQ(Column(6, 4) * 60 + Column(6, 5), 7.0f);  // stamped with the step's time, 00:07:00
}

TEST_F(ModuleHydrodynamicEnergy, RecordsReachTheFileInBlocksOfAThousand) {
    BuildEnergy("ENERGY_DT : 60\n");
    HydrodynamicObject& h = H();
    const std::string file = Trim(h.EnergyFile);
    auto linesOnDisk = [&] {
        platform::FlushUnit(h.EnergyUnit);
        return ReadLines(file).size();
    };
    for (int record = 1; record <= 2500; ++record) {
        StepAt(60.0 * (record - 1));
        if (record == 999 || record == 1000 || record == 1999 || record == 2000 || record == 2500) {
            EXPECT_EQ(linesOnDisk(), static_cast<std::size_t>(record / 1000 * 1000)) << record;
        }
    }
    EXPECT_EQ(h.EnergyLineCount, 500);
    UnlockViews();
    KillHydrodynamic(model.Hydro);  // the last 500
    const std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 2500u);
    // In order: record 1001 is 1000 minutes after the start, 2500 is 2499.
    EXPECT_EQ(lines[1000].substr(0, 30), " 2003.   6.   2.  16.  40.  0.");
    EXPECT_EQ(lines[2499].substr(0, 30), " 2003.   6.   3.  17.  39.  0.");
    for (const std::string& line : lines) ASSERT_EQ(line.size(), 163u);
}

// An energy file the disk refuses (/dev/full) stops the run naming it and the
// system's reason once the buffer of records goes to it.
TEST_F(ModuleHydrodynamicEnergy, AFileTheDiskRefusesStopsTheRun) {
    BuildEnergy("ENERGY_DT : 60\n");
    HydrodynamicObject& h = H();
    platform::CloseUnit(h.EnergyUnit);
    ASSERT_TRUE(platform::OpenUnit(h.EnergyUnit, "/dev/full", platform::FileStatus::Old, platform::FileAction::Write));
    for (int record = 1; record < 1000; ++record) StepAt(60.0 * (record - 1));
    EXPECT_STOP(StepAt(60.0 * 999), "Cannot write /dev/full: No space left on device. The file holds the lines written before.");
    // The rest of the test basin's end goes to a file that takes it.
    platform::CloseUnit(h.EnergyUnit);
    ASSERT_TRUE(platform::OpenUnit(h.EnergyUnit, "energy.rest", platform::FileStatus::Unknown, platform::FileAction::Write));
    UnlockViews();
}

TEST_F(ModuleHydrodynamicEnergy, VerticalVelocityOfALayerFromItsInterfaces) {
    Build({.Rows = 5, .Columns = 5, .Layers = 2, .Options = "ENERGY : 1\nENERGY_WINDOW : 2 4 2 4 2 2\n"});
    HydrodynamicObject& h = H();
    density.Allocate(BoundsOf(h.Size), 1000.0f);
    h.Density = density;
    for (auto* a : {&h.VelocityU, &h.VelocityV}) a->Fill(0.0f);
    LockViews();
    // Interfaces 1, 2 and 3 (bottom, middle, surface) with 8, 4 and 2 m/s.
    auto setW = [&h] {
        for (int j = h.Size.JLB; j <= h.Size.JUB; ++j)
            for (int i = h.Size.ILB; i <= h.Size.IUB; ++i) {
                h.VelocityW(i, j, 1) = 8.0f;
                h.VelocityW(i, j, 2) = 4.0f;
                h.VelocityW(i, j, 3) = 2.0f;
            }
    };
    setW();
    // One layer, the top one: half its upper interface.
    StepAt(0.0);
    const float mass = Column(1, 11);
    EXPECT_FLOAT_EQ(mass, 9 * 100.0f * 100.0f * 5.0f * 1000.0f);
    EXPECT_FLOAT_EQ(Column(1, 7), 0.5f * mass * 1.0f);
    // Both layers: the bottom layer takes half its upper interface, the top
    // layer half its lower one (each 2 m/s).
    h.EnergyWindow.KLB = 1;
    setW();
    StepAt(600.0);
    EXPECT_FLOAT_EQ(Column(2, 7), 0.5f * (2.0f * mass) * 4.0f);
}

TEST_F(ModuleHydrodynamicEnergy, WindowWithoutOpenSurfaceAndWithoutWater) {
    BuildEnergy("ENERGY_WINDOW : 1 1 1 5 1 1\n");  // the land row
    StepAt(0.0);
    EXPECT_EQ(Column(1, 14), -99.0f);
    EXPECT_EQ(Column(1, 11), 0.0f);
    EXPECT_EQ(Column(1, 9), 0.0f);
    EXPECT_EQ(Column(1, 10), 0.0f);
}

TEST_F(ModuleHydrodynamicEnergy, WindowOnTheFrameSumsTheComputedCells) {
    BuildEnergy("ENERGY_WINDOW : 0 6 0 6 1 1\n");
    StepAt(0.0);
    EXPECT_FLOAT_EQ(Column(1, 12), 9 * 100.0f * 100.0f * 10.0f);
}

// A window of five values, or one reaching outside the arrays, stops.
struct BadWindow {
    std::string name;
    std::string window;
    std::string text;
    std::string names = "";
};
class ModuleHydrodynamicEnergyWindow : public ModuleHydrodynamicEnergy,
                                       public ::testing::WithParamInterface<BadWindow> {};

TEST_P(ModuleHydrodynamicEnergyWindow, Stops) {
    EXPECT_FATAL_REPORT(
        Build({.Rows = 5,
               .Columns = 5,
               .Options = "ENERGY : 1\nENERGY_WINDOW : " + GetParam().window + "\n",
               .ExtraNames = GetParam().names}),
        GetParam().text);
    // The stopped construction keeps its record; its result files are closed.
    HydrodynamicObject* stopped = model.Hydro;
    if (stopped && stopped->HDF4ID) ModuleHDFOutput::HDFCloseFile(stopped->HDF4ID);
    if (stopped && stopped->HDF5ID > 0) ModuleHDF5::KillHDF5(stopped->HDF5ID);
    static auto* kept = new std::vector<HydrodynamicModel>;  // never destroyed
    kept->push_back(model);
    model = {};
}
INSTANTIATE_TEST_SUITE_P(Windows, ModuleHydrodynamicEnergyWindow,
                         ::testing::Values(BadWindow{"Five", "1 5 1 5 1", "ConstructEnergy - Hydrodynamic - ERR03"},
                                           BadWindow{"Seven", "1 5 1 5 1 1 1", "ConstructEnergy - Hydrodynamic - ERR03"},
                                           BadWindow{"BelowI", "-1 5 1 5 1 1", "ConstructEnergy - Hydrodynamic - ERR22"},
                                           BadWindow{"BeyondJ", "1 5 1 7 1 1", "ConstructEnergy - Hydrodynamic - ERR22"},
                                           BadWindow{"BeyondK", "1 5 1 5 1 2", "ConstructEnergy - Hydrodynamic - ERR22"},
                                           BadWindow{"FileNotOpened", "2 4 2 4 1 1",
                                                     "ConstructEnergy - Hydrodynamic - ERR23",
                                                     "ENERGY : no_such_dir/energy.dat\n"}),
                         [](const ::testing::TestParamInfo<BadWindow>& info) { return info.param.name; });

TEST_F(ModuleHydrodynamicEnergy, LinesOfTheFileAreByteExact) {
    BuildEnergy();
    HydrodynamicObject& h = H();
    h.EnergyLineCount = 1;
    const std::array<float, 15> record{2003, 6, 2, 13, 5, 7, 123.45678f, -123.45678f, 0, 0, 0.0009765625f, 2.5e6f,
                                       0, 12345678.0f, 0};
    for (std::size_t c = 0; c < 15; ++c) h.EnergyBuffer[c](1) = record[c];
    WriteEnergyBuffer(h);
    EXPECT_EQ(h.EnergyLineCount, 0);
    const std::string file = Trim(h.EnergyFile);
    UnlockViews();
    KillHydrodynamic(model.Hydro);
    const std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 1u);
    const std::string zero = " 0.00000000E+00";
    EXPECT_EQ(lines[0], " 2003.   6.   2.  13.   5.  7. 0.12345678E+03 -.12345678E+03" + zero + zero +
                            " 0.97656250E-03 0.25000000E+07" + zero + " ************" + zero);
    EXPECT_EQ(lines[0].size(), 163u);
}

}  // namespace

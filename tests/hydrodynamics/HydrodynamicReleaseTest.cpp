// The releases of the energy buffer and of the nesting arrays, and the file
// names of an instance.
#include "HydrodynamicFixture.h"

#include "fakes/HydrodynamicOutput/HydrodynamicOutputFake.h"
#include "foundation/EnterDataErrors.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "platform/FileUnits.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicRelease : public HydrodynamicTest {
protected:
    void SetUp() override {
        HydrodynamicTest::SetUp();
        output_fake::Reset();
    }
    void Energy(int lines) {
        Hydro.EnergyFile = "energy.dat";
        ConstructEnergy(Hydro);
        for (int n = 1; n <= lines; ++n)
            for (int c = 0; c < 15; ++c) Hydro.EnergyBuffer[c](n) = static_cast<float>(100 * n + c);
        Hydro.EnergyLineCount = lines;
    }
};

TEST_F(ModuleHydrodynamicRelease, KillEnergyWritesTheLastLinesAndClosesTheFile) {
    Energy(3);
    // The unit number is kept, as the connection is asked for after the kill.
    const int unit = Hydro.EnergyUnit;
    // Forgets the calls made during construction, so the list below holds those of the kill alone.
    output_fake::Reset();
    KillEnergy(Hydro);
    EXPECT_EQ(output_fake::Calls(), std::vector<std::string>{"WriteEnergyBuffer"});
    EXPECT_FALSE(platform::IsUnitConnected(unit));
    EXPECT_EQ(ReadLines("energy.dat").size(), 3u);
    EXPECT_EQ(Hydro.EnergyLineCount, 0);
    for (const Array1D<float>& column : Hydro.EnergyBuffer) EXPECT_FALSE(column.Allocated());
}

TEST_F(ModuleHydrodynamicRelease, KillEnergyStopsOnAColumnNotAllocated) {
    // By the column's place in the release order: 1..8, 11..15, 9, 10.
    const std::vector<std::pair<int, std::string>> cases{{1, "ERR02"}, {8, "ERR09"}, {11, "ERR10"},
                                                         {13, "ERR11a"}, {15, "ERR13"}, {9, "ERR14"},
                                                         {10, "ERR15"}};
    // Every other column is allocated, so the code reported names the one taken away: column 9
    // comes after 15 and gives ERR14.
    for (const auto& [column, code] : cases) {
        SCOPED_TRACE(column);
        Energy(0);
        // Columns are named from 1 but stored from 0, so column 13 is index 12.
        Hydro.EnergyBuffer[column - 1].Deallocate();
        EXPECT_STOP(KillEnergy(Hydro), "KillEnergy - ModuleHydrodynamic - " + code);
        // A stopped kill can leave the unit and later columns behind; both are given back before
        // the next case constructs again. The status argument is passed but not checked.
        int stat = -1;
        ModuleEnterData::UnitsManager(Hydro.EnergyUnit, 0, &stat);
        for (Array1D<float>& c : Hydro.EnergyBuffer) c.Deallocate();
    }
}

TEST_F(ModuleHydrodynamicRelease, KillSubModelFreesInOrder) {
    Hydro.Size = Size3D{0, 4, 0, 5, 1, 3};
    Hydro.DEADZONE = true;
    ConstructSubModel(Hydro);
    // These two only refer to arrays of the submodel. They must be null after the release, or they
    // would point at freed memory.
    Hydro.SubVelocityAcross = Hydro.SubVelocityV;
    Hydro.SubWaterFluxAlong = Hydro.SubWaterFluxX;
    KillSubModel(Hydro);
    EXPECT_FALSE(Hydro.SubWaterLevel.Allocated());
    EXPECT_FALSE(Hydro.SubVelocityVOld.Allocated());
    EXPECT_FALSE(Hydro.DeadZoneCells.Allocated());
    EXPECT_EQ(Hydro.SubVelocityAcross.Data(), nullptr);
    EXPECT_EQ(Hydro.SubWaterFluxAlong.Data(), nullptr);

    // The interpolation arrays only with TimeInterpolation; the dead zone
    // only with DEADZONE.
    Hydro.DEADZONE = false;
    ConstructSubModel(Hydro);
    Hydro.TimeInterpolation = true;
    const Bounds<3> b = BoundsOf(Hydro.Size);
    // The switch was raised after the set-up, so these arrays are made by hand. Only three are,
    // and the kill stops at one that is missing.
    Hydro.PreviousWaterLevel.Allocate(BoundsOf(Size2D{0, 4, 0, 5}), 0.0f);
    Hydro.NextWaterLevel.Allocate(BoundsOf(Size2D{0, 4, 0, 5}), 0.0f);
    Hydro.PreviousVelocityU.Allocate(b, 0.0f);
    EXPECT_FATAL_REPORT(KillSubModel(Hydro), "KillSubModel - Hydrodynamic - ERR13");
    Hydro.TimeInterpolation = false;

    ConstructSubModel(Hydro);
    // Raised after the set-up, so the dead zone cells were not allocated and the kill stops there.
    Hydro.DEADZONE = true;
    EXPECT_FATAL_REPORT(KillSubModel(Hydro), "KillSubModel - Hydrodynamic - ERR20");
}

TEST_F(ModuleHydrodynamicRelease, FileNames) {
    Clock(60.0f);
    // The data file has to exist, even if empty; otherwise the reading stops with ERR02b, as shown
    // below.
    WriteFile("hydro.dat", "");
    WriteFile("nomfich.dat", "ROOT : run_\nIN_DAD3D : hydro.dat\n");
    {
        CaptureOutput output;
        Read_Hydrodynamic_Files_Name(Hydro);
        EXPECT_EQ(output.Out(), "");  // the missing IN_CNDI goes to the log only
    }
    EXPECT_EQ(Trim(Hydro.DataFile), "hydro.dat");
    // Without names of their own the outputs take ROOT and a date stamp, with two digits each for
    // year, month, day and hour.
    EXPECT_EQ(Trim(Hydro.ResultFile), "run_03060200.hyt");
    EXPECT_EQ(Trim(Hydro.FinalValuesFile), "run_03060200.hyf");
    EXPECT_EQ(Trim(Hydro.EnergyFile), "run_03060200.dat");
    EXPECT_EQ(Hydro.InitialValuesFile, "");

    const std::string err = "Subroutine Read_Hydrodynamic_Files_Name; Module ModuleHydrodynamic. ";
    WriteFile("nomfich.dat", "ROOT : run_\n");
    EXPECT_STOP(Read_Hydrodynamic_Files_Name(Hydro), err + "ERR02.");
    WriteFile("nomfich.dat", "ROOT : run_\nIN_DAD3D : missing.dat\n");
    EXPECT_STOP(Read_Hydrodynamic_Files_Name(Hydro), err + "ERR02b.");
    // A given OUT_FIN replaces the default name. No father.fin is written here, so the name is
    // taken without asking whether the file exists.
    WriteFile("nomfich.dat", "ROOT : run_\nIN_DAD3D : hydro.dat\nIN_CNDI : father.fin\nOUT_FIN : final.fin\n");
    Read_Hydrodynamic_Files_Name(Hydro);
    EXPECT_EQ(Trim(Hydro.InitialValuesFile), "father.fin");
    EXPECT_EQ(Trim(Hydro.FinalValuesFile), "final.fin");
}

}  // namespace

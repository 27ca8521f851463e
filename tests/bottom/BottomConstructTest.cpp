// The construction of a bottom instance: joining, its holds and the stops of
// its steps, the file names and the result file, the global options with the
// interval checks and the rugosity from a file or from boxes.
#include "foundation/EnterDataErrors.h"
#include "BottomConstructFixture.h"

#include "foundation/EnterDataFileList.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputTestReader.h"
#include "transport/BoxDifFixtures.h"

#include <cstdio>
#include <functional>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// ---------------------------------------------------------------------------
// The instance and its holds.

using ModuleBottomConstruction = BottomConstructTest;

// The first call builds an idle instance with one hold on each of the six
// modules; a second call with the live handle only joins it: it reads no
// file (there is none left) and ignores the null handles it is given.
TEST_F(ModuleBottomConstruction, BuildsOnceThenJoins) {
    const std::vector<int> before = SharedUsers();
    MB::BottomObject& b = Build(kRugosity);
    std::vector<int> after = before;
    for (int& users : after) ++users;
    EXPECT_EQ(SharedUsers(), after);
    int ready = 0;
    MB::Ready(Bottom, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_EQ(b.Header.Users, 1);
    EXPECT_EQ(b.Size, Map->ObjGeometry->Size);
    EXPECT_EQ(b.WorkSize, Map->ObjGeometry->WorkSize);
    EXPECT_EQ(b.ActualTime, GeometryTime());
    EXPECT_EQ(b.EndTime, Date(2003, 6, 2));
    ModuleTime::DateTime zero;
    ModuleTime::SetDateInteger(zero, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(b.LastShearStressTime, zero);
    EXPECT_EQ(b.ObjEnterData, nullptr);

    std::filesystem::remove("nomfich.dat");
    std::filesystem::remove("bottom.dat");
    MB::BottomHandle second = nullptr;
    MB::BottomHandle live = Bottom;
    int stat = -1;
    MB::Construct_Bottom(live, second, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, Bottom);
    EXPECT_EQ(b.Header.Users, 2);
    EXPECT_EQ(SharedUsers(), after);
}

// Each stop a test can provoke, with its text; a stop gives back every hold
// taken so far and leaves no instance.
TEST_F(ModuleBottomConstruction, StopsOfTheSteps) {
    const std::vector<int> before = SharedUsers();
    struct Case {
        const char* Name;
        std::function<void()> Arrange, Restore;
        ModuleTime::ComputeTimeHandle Clock;
        std::string Text;
    };
    ModuleTime::ComputeTimeHandle clock = Map->ObjTime;
    ModuleGeometry::GeometryHandle geometry = Map->ObjGeometry;
    const std::vector<Case> cases{
        {"null clock", [] {}, [] {}, nullptr, "Construct_Bottom - ModuleBottom - ERR02."},
        {"write-locked clock", [=] { ModuleTime::Write_Lock(clock); }, [=] { ModuleTime::Write_Unlock(clock); },
         clock, "Construct_Bottom - ModuleBottom - ERR03."},
        {"write-locked geometry", [=] { ModuleGeometry::Write_Lock(geometry); },
         [=] { ModuleGeometry::Write_Unlock(geometry); }, clock,
         "Construct_Bottom; Module Construct_FreeVerticalMovement. ERR09."},
        {"missing data file", [] { WriteFile("nomfich.dat", "ROOT : res/\nBOT_DAT : missing.dat\n"); },
         [] { WriteFile("nomfich.dat", BottomNomfich()); }, clock,
         "subroutine Construct_Bottom; Module ModuleBottom. ERR10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        WriteFile("bottom.dat", kRugosity);
        MB::BottomHandle b = nullptr;
        MB::BottomHandle* handle = &b;
        EXPECT_STOP(MB::Construct_Bottom(*handle, *handle, Map, Map->ObjBathymetry, Map->ObjHorizontalGrid,
                                         Map->ObjGeometry, c.Clock, Map->ObjHorizontalMap),
                    c.Text);
        c.Restore();
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(SharedUsers(), before);
    }
}

// ---------------------------------------------------------------------------
// File names and the result file.

using ModuleBottomFiles = BottomConstructTest;

// Without BOT_HDF and BOT_FIN the names are built from the root, the end time
// and "bot" or "bof"; without BOT_INI the warning goes to the message log
// only and the initial file holds the miss marker.
TEST_F(ModuleBottomFiles, BuiltNamesAndTheMissingInitialFile) {
    WriteFile("nomfich.dat", "ROOT : res/\nBOT_DAT : bottom.dat\n");
    MB::BottomObject& b = Build(kRugosity);
    std::string hdf, fin;
    ModuleEnterData::CreateName(hdf, MB::NameLength, "res/", "bot", b.EndTime);
    ModuleEnterData::CreateName(fin, MB::NameLength, "res/", "bof", b.EndTime);
    EXPECT_EQ(b.HDFFile, hdf);
    EXPECT_EQ(b.FinalFile, fin);
    EXPECT_EQ(Trim(b.InitialFile), "************");
    EXPECT_TRUE(std::filesystem::exists(Trim(hdf)));
    EXPECT_NE(MessageLog().find("Keyword BOT_INI not found - ModuleBottom. ERR05"), std::string::npos);
    EXPECT_EQ(Output().Out().find("BOT_INI"), std::string::npos);
}

TEST_F(ModuleBottomFiles, NoDataFileIsReported) {
    WriteFile("nomfich.dat", "ROOT : res/\n");
    EXPECT_FATAL_REPORT(Construct(Bottom, kRugosity), "ReadBottomPropertiesFilesName; ModuleBottom. ERR01.");
    EXPECT_EQ(Bottom, nullptr);
}

// The result file holds the grid, read back and listed by hdp.
TEST_F(ModuleBottomFiles, ResultFileHoldsTheGrid) {
    Build(kRugosity);
    MB::BottomHandle b = Bottom;
    Kill(Bottom);
    (void)b;
    hdf4::File file("bottom.hdf");
    bool grid = false;
    for (const auto& g : file.LoneGroups()) grid = grid || g.Name == "Grid";
    EXPECT_TRUE(grid);
    EXPECT_NE(CommandOutput("hdp dumpvg bottom.hdf 2>&1").find("name = Grid;"), std::string::npos);
}

// With the shear statistics the statistic creates the result file and the
// bottom only joins it: two users, one file.
TEST_F(ModuleBottomFiles, ShearStatisticsShareTheResultFile) {
    WriteFile("statistic.dat", "");
    MB::BottomObject& b = Build(std::string(kRugosity) + "STATISTICS_SHEAR : 1\nSTATISTICS_SHEAR_FILE : statistic.dat\n");
    ASSERT_NE(b.ObjHDF, nullptr);
    EXPECT_EQ(b.ObjHDF->Header.Users, 2);
    EXPECT_TRUE(b.ShearStatistics);
    EXPECT_TRUE(std::filesystem::exists("bottom.hdf"));
}

// ---------------------------------------------------------------------------
// Global options.

using ModuleBottomGlobalOptions = BottomConstructTest;

// Only RUGOSITY: the rugosity in every cell, the three erosion fields at their
// 4-byte defaults over WorkSize, nothing of waves, fluff layer or statistics.
TEST_F(ModuleBottomGlobalOptions, OnlyTheRugosity) {
    MB::BottomObject& b = Build(kRugosity);
    const Size3D s = b.Size, w = b.WorkSize;
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) ASSERT_EQ(b.Rugosity(i, j), 0.0025f) << i << " " << j;
    EXPECT_FALSE(b.WaveHeight.Field.Allocated());
    EXPECT_FALSE(b.FlufPorosity.Field.Allocated());
    EXPECT_FALSE(b.SedimentDryDensity.Field.Allocated());
    EXPECT_EQ(b.DTRates, 0.0f);
    EXPECT_FALSE(b.ShearStatistics);
    EXPECT_FALSE(b.BottomWaterFluxesOn);
    EXPECT_FALSE(b.BottomWaterFluxes.Allocated());
    EXPECT_EQ(b.PropertiesNumber, 0);
    EXPECT_EQ(b.ShearStress(s.ILB, s.JLB), NullReal);
    char text[32];
    std::snprintf(text, sizeof text, "%.10f", static_cast<double>(b.CriticalShearErosion.DefaultValue));
    EXPECT_STREQ(text, "0.2000000030");
    EXPECT_EQ(b.CriticalShearDeposition.DefaultValue, 0.1f);
    EXPECT_EQ(b.ErosionRate.DefaultValue, 5.0e-5f);
    EXPECT_EQ(b.CriticalShearErosion.Field(w.ILB, w.JLB), 0.2f);
    EXPECT_EQ(b.CriticalShearErosion.Field(s.ILB, s.JLB), NullReal);
    EXPECT_NE(UsedKeywords().find("RUGOSITY"), std::string::npos);
}

TEST_F(ModuleBottomGlobalOptions, OptionStops) {
    const struct {
        std::string Data;
        std::string Text;
        bool Reported;
    } cases[] = {
        {"RUGOSITY_FILE : rugosity.dat\n", "Construct_GlobalVariables - Bottom - ERR14", true},
        {"STATISTICS_SHEAR : 1\n" + std::string(kRugosity), "ConstructShearStatistics - Bottom - ERR02", true},
        // A critical shear, a rate, a wave height or a density below 0.
        {std::string(kRugosity) + "CSE_DEFAULTVALUE : -0.2\n",
         "Subroutine Construct_2D_Characteristics; Module ModuleBottom. ERR05.", false},
        {std::string(kRugosity) + "ME_DEFAULTVALUE : -5e-5 ! a rate\n",
         "Subroutine Construct_2D_Characteristics; Module ModuleBottom. ERR05.", false},
        {std::string(kRugosity) + "WAVETENSION : 1\nWH_DEFAULTVALUE : -1\n",
         "Subroutine Construct_2D_Characteristics; Module ModuleBottom. ERR05.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Data);
        if (c.Reported)
            EXPECT_FATAL_REPORT(Construct(Bottom, c.Data), c.Text);
        else
            EXPECT_STOP(Construct(Bottom, c.Data), c.Text);
        EXPECT_EQ(Bottom, nullptr);
    }
    EXPECT_EQ(platform::ReadContextLine().rfind("Value of WH_DEFAULTVALUE refused: -1 (Wave_High of 0 or more is "
                                                "needed), in ",
                                                0),
              0u)
        << platform::ReadContextLine();
}

// The waves, the shear-stress limit and the fluff layer with their fields.
TEST_F(ModuleBottomGlobalOptions, WavesLimitationAndFluffLayer) {
    MB::BottomObject& b = Build(std::string(kRugosity) +
                                "WAVETENSION : 1\nWH_DEFAULTVALUE : 1.5\nSHEAR_STRESS_LIMITATION : 1\n"
                                "REFERENCE_SHEAR_STRESS : 0.5\nFLUFLAYER : 1\nMANNING : 1\nBOTTOMWATERFLUXES : 1\n");
    const Size3D s = b.Size, w = b.WorkSize;
    EXPECT_TRUE(b.WaveTension);
    EXPECT_EQ(b.WaveHeight.Field(w.IUB, w.JUB), 1.5f);
    EXPECT_EQ(b.WavePeriod.Field(w.IUB, w.JUB), 0.0f);
    EXPECT_TRUE(b.ShearStressLimitation);
    EXPECT_EQ(b.ReferenceDepth, 0.2f);
    EXPECT_EQ(b.ReferenceShearStress, 0.5f);
    EXPECT_TRUE(b.FlufLayer);
    EXPECT_EQ(b.SedimentDryDensity.Field(w.ILB, w.JLB), 2000.0f);
    EXPECT_EQ(b.FlufPorosity.Field(w.ILB, w.JLB), 0.8f);
    EXPECT_EQ(b.DTRates, 60.0f);
    EXPECT_TRUE(b.Manning);
    ASSERT_TRUE(b.BottomWaterFluxes.Allocated());
    EXPECT_EQ(b.BottomWaterFluxes.GetBounds(), (Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}));
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) ASSERT_EQ(b.BottomWaterFluxes(i, j), 0.0);
    EXPECT_EQ(Output().Out(), "");
}

// The interval of the mineralization step against a 60 s model step over a
// run of 3630 s.
TEST_F(ModuleBottomGlobalOptions, RatesInterval) {
    const std::string fluf = std::string(kRugosity) + "FLUFLAYER : 1\n";
    ModuleTime::ComputeTimeHandle clock = Clock(3630.0);
    EXPECT_STOP(Construct(Bottom, fluf + "DT_RATES : 90\n", clock),
                "Subroutine Construct_GlobalVariables; Module ModuleBottom. ERR08.");
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " DT_RATES time step is not a multiple of model time step."}));
    Output().Clear();
    EXPECT_STOP(Construct(Bottom, fluf + "DT_RATES : 30\n", clock),
                "Subroutine Construct_GlobalVariables; Module ModuleBottom. ERR07.");
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " DT_RATES time step smaller than model time step."}));
    Output().Clear();

    MB::BottomObject& b = Build(fluf + "DT_RATES : 120\n", clock);
    EXPECT_EQ(b.DTRates, 120.0f);
    EXPECT_EQ(Output().OutLines(),
              (std::vector<std::string>{"", " DT_RATES is not multiple of the run period.",
                                        " Mineralization wont be computed in the last " + ListReal4(30.0f) + " seconds.",
                                        " Subroutine Construct_GlobalVariables; Module ModuleBottom. WRN01.", "",
                                        // counted with the run's warnings
                                        " WARNING; KEYWORD; DT_RATES : 120 of bottom.dat does not divide the run "
                                        "period: the mineralization is not computed in its last 30 s.", ""}));
}

// ---------------------------------------------------------------------------
// Rugosity from a file and from boxes.

using ModuleBottomRugosity = BottomConstructTest;

// One value per line between the markers, I outer and J inner over WorkSize;
// the cells of Size beyond WorkSize keep RUGOSITY.
TEST_F(ModuleBottomRugosity, FileReadIOuterJInner) {
    std::string file = "header\n<RugosityBegin>\n";
    for (int n = 1; n <= Rows * Cols; ++n) file += std::to_string(n) + "\n";
    WriteFile("rugosity.dat", file + "<RugosityEnd>\n");
    MB::BottomObject& b = Build(std::string(kRugosity) + "RUGOSITY_FILE : rugosity.dat\n");
    const Size3D s = b.Size, w = b.WorkSize;
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            const bool inside = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB;
            const float expected = inside ? static_cast<float>((i - w.ILB) * Cols + (j - w.JLB) + 1) : 0.0025f;
            ASSERT_EQ(b.Rugosity(i, j), expected) << i << " " << j;
        }
    EXPECT_EQ(b.ObjEnterData2, nullptr);
}

TEST_F(ModuleBottomRugosity, FileStops) {
    WriteFile("rugosity.dat", "no block\n");
    const std::string data = std::string(kRugosity) + "RUGOSITY_FILE : rugosity.dat\n";
    EXPECT_FATAL_REPORT(Construct(Bottom, data), "Construct_GlobalVariables - Bottom - ERR19");
    const std::vector<std::string> lines = Output().OutLines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
              (std::vector<std::string>{"", " Error reading file: rugosity.dat", "    Values should be detween labels:",
                                        "        <RugosityBegin>", "            .", "            .", "            .",
                                        "        <RugosityEnd>"}));
    // Too few lines: the end marker is read as a value; nothing past the block.
    WriteFile("rugosity.dat", "<RugosityBegin>\n1\n2\n<RugosityEnd>\n3\n");
    EXPECT_FATAL_REPORT(Construct(Bottom, data), "Construct_GlobalVariables - Bottom - ERR20");
    WriteFile("rugosity.dat", "<RugosityBegin>\n1\nabc\n<RugosityEnd>\n");
    EXPECT_FATAL_REPORT(Construct(Bottom, data), "Construct_GlobalVariables - Bottom - ERR20");
    // A roughness below 0: the stop names its line and its value.
    {
        std::string below = "<RugosityBegin>\n";
        for (int n = 1; n <= Rows * Cols; ++n) below += n == 3 ? "-0.01 ! a hole\n" : "0.003\n";
        WriteFile("rugosity.dat", below + "<RugosityEnd>\n");
        EXPECT_FATAL_REPORT(Construct(Bottom, data), "Construct_GlobalVariables - Bottom - ERR20a");
        EXPECT_EQ(platform::ReadContextLine().rfind(
                      "Line 4 refused: -0.01 (a roughness of 0 (no friction) or more is needed), in ", 0),
                  0u)
            << platform::ReadContextLine();
    }
    // A value too few would leave a cell without one.
    std::string file = "<RugosityBegin>\n";
    for (int n = 1; n < Rows * Cols; ++n) file += "0.003\n";
    WriteFile("rugosity.dat", file + "<RugosityEnd>\n");
    EXPECT_FATAL_REPORT(Construct(Bottom, data), "Construct_GlobalVariables - Bottom - ERR20");
    EXPECT_EQ(platform::ReadContextLine().rfind("Block <RugosityBegin> at line 1 holds " +
                                                    std::to_string(Rows * Cols - 1) + " values, " +
                                                    std::to_string(Rows * Cols) + " needed",
                                                0),
              0u)
        << platform::ReadContextLine();
    // Lines after the last value needed are not read: one warning says so.
    WriteFile("rugosity.dat", file + "0.003\n0.5\n! remark\n<RugosityEnd>\n");
    const int warnings = ModuleEnterData::WarningCount();
    MB::BottomObject& b = Build(data);
    EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
    EXPECT_EQ(b.Rugosity(Rows, Cols), 0.003f);
}

// Two boxes: their cells take their values, the others RUGOSITY; the box
// instance is gone afterwards.
TEST_F(ModuleBottomRugosity, Boxes) {
    WriteFile("boxes.dat", KeywordBoxFile({Rectangle(2, 2, 3, 3), Rectangle(4, 2, 5, 4)}));
    MB::BottomObject& b =
        Build(std::string(kRugosity) + "RUGOSITY_BOX : boxes.dat\nBOXES_VALUES : 0.5 0.7\n");
    EXPECT_EQ(b.ObjBoxDif, nullptr);
    // Box 1: rows 2 and 3, columns 2 and 3; box 2: rows 2 to 4, columns 4 and 5.
    EXPECT_EQ(b.Rugosity(2, 2), 0.5f);
    EXPECT_EQ(b.Rugosity(3, 3), 0.5f);
    EXPECT_EQ(b.Rugosity(2, 4), 0.7f);
    EXPECT_EQ(b.Rugosity(4, 5), 0.7f);
    EXPECT_EQ(b.Rugosity(4, 2), 0.0025f);  // outside every box
    EXPECT_EQ(b.Rugosity(0, 0), 0.0025f);
}

TEST_F(ModuleBottomRugosity, BoxValueStops) {
    WriteFile("boxes.dat", KeywordBoxFile({Rectangle(2, 2, 3, 3), Rectangle(4, 2, 5, 4), Rectangle(2, 4, 3, 5)}));
    const std::string data = std::string(kRugosity) + "RUGOSITY_BOX : boxes.dat\n";
    EXPECT_STOP(Construct(Bottom, data + "BOXES_VALUES : 0.5 0.7\n"),
                "Subroutine Construct_GlobalVariables; module ModuleBottom. ERR27.");
    EXPECT_EQ(Output().OutLines(),
              (std::vector<std::string>{"", " Error calling GetData.", " Number of box values is incorrect."}));
    Output().Clear();
    EXPECT_STOP(Construct(Bottom, data), "Subroutine Construct_GlobalVariables; module ModuleBottom. ERR29.");
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " Error do not have the box concentrations."}));
    // A roughness below 0 gives the closure's wall values no finite value.
    EXPECT_FATAL_REPORT(Construct(Bottom, data + "BOXES_VALUES : 0.5 -0.7 0\n"),
                        "Subroutine Construct_GlobalVariables; module ModuleBottom. ERR29a.");
    EXPECT_EQ(platform::ReadContextLine().rfind("Value of BOXES_VALUES refused: 0.5 -0.7 0 (roughnesses of 0 (no "
                                                "friction) or more are needed), in ",
                                                0),
              0u)
        << platform::ReadContextLine();
    // The cells outside every box take RUGOSITY, which must then be 0 or more;
    // boxes over every cell leave it unused.
    const std::string negative = "RUGOSITY : -1\nRUGOSITY_BOX : boxes.dat\nBOXES_VALUES : 0.5 0.7 0.1\n";
    EXPECT_FATAL_REPORT(Construct(Bottom, negative), "Construct_GlobalVariables - Bottom - ERR13a");
    EXPECT_EQ(platform::ReadContextLine().rfind("Value of RUGOSITY refused: -1 (a roughness of 0 (no friction) or "
                                                "more is needed for the cells outside the boxes of RUGOSITY_BOX), in ",
                                                0),
              0u)
        << platform::ReadContextLine();
    WriteFile("boxes.dat", KeywordBoxFile({Rectangle(1, 1, Cols, Rows)}));
    MB::BottomObject& b = Build("RUGOSITY : -1\nRUGOSITY_BOX : boxes.dat\nBOXES_VALUES : 0.5\n");
    EXPECT_EQ(b.Rugosity(Rows, Cols), 0.5f);
}

}  // namespace

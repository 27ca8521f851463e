// The hydrodynamic data file writer and the copy Insert Run makes.
#include "editors/HydrodynamicFile.h"

#include "foundation/Text.h"
#include "platform/ScriptedUser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace HydrodynamicEditor;
using namespace tidra::test;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }

class RunPipelineHydrodynamicCopy : public TempDirTest {};

const std::string Source =
    "Some title\n"
    "CONTINUOUS : 0\nEVOLUTION : Run_Off\nUPSTREAM : Quick\nDISCRETIZATION : 1.\nWIND : 1\n"
    "RAMP : 1\nWIND_SMOOTH_PERIOD : 3600\nINITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 1.25\n"
    "OUTPUT_TIME : 0 3600\nTIME_SERIE : 1\nDT_OUTPUT_TIME : 600\n"
    "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 4\nLOCALIZATION_K : 1\n<EndTimeSerie>\n"
    "<BeginTimeSerie>\nLOCALIZATION_I : 5\nLOCALIZATION_J : 6\nLOCALIZATION_K : 2\n<EndTimeSerie>\n";

TEST_F(RunPipelineHydrodynamicCopy, ChildCopyIsContinuousAndKeepsOnlyTheWrittenSet) {
    WriteFile("Hydrodynamic_3.dat", Source);
    CopyHydrodynamicDataFile("Hydrodynamic_3.dat", "Hydrodynamic_12.dat", 1);
    const std::vector<std::string> expected = {
        " Hydrodynamic data file. DO NOT EDIT",
        Key("BAROCLINIC", "0"), Key("HORIZONTALDIFFUSION", "1"), Key("HORIZONTALADVECTION", "1"),
        Key("VERTICALDIFFUSION", "1"), Key("VERTICALADVECTION", "1"), Key("CORIOLIS", "1"),
        Key("RESIDUAL", "0"), Key("ENERGY", "0"), Key("CONTINUOUS", "1"), Key("UPSTREAM", "Quick"),
        Key("DISCRETIZATION", "1"), Key("EVOLUTION", "Run_Off"), Key("TIDE", "0"),
        Key("DATA_ASSIMILATION", "0"), Key("BRFORCE", "0"), Key("SUBMODEL", "0"), Key("ATM_PRESSURE", "0"),
        Key("WIND", "1"), Key("SURFACEWATERFLUX", "0"), Key("WATER_DISCHARGES", "0"), Key("RECORDING", "0"),
        Key("INITIAL_ELEVATION", "1"), Key("INITIAL_ELEVATION_VALUE", "1.250"),
        Key("OUTPUT_TIME", "0 3600"), Key("TIME_SERIE", "1"),
        "<BeginTimeSerie>", Key("LOCALIZATION_I", "3"), Key("LOCALIZATION_J", "4"), Key("LOCALIZATION_K", "1"),
        "<EndTimeSerie>",
        "<BeginTimeSerie>", Key("LOCALIZATION_I", "5"), Key("LOCALIZATION_J", "6"), Key("LOCALIZATION_K", "2"),
        "<EndTimeSerie>",
        Key("DT_OUTPUT_TIME", "600")};
    EXPECT_EQ(ReadLines("Hydrodynamic_12.dat"), expected);
    EXPECT_EQ(CurrentHydrodynamicState(), nullptr);
}

TEST_F(RunPipelineHydrodynamicCopy, TopLevelCopyKeepsContinuousAndSeriesWithoutPointsOrInterval) {
    WriteFile("H1.dat", "CONTINUOUS : 0\nDISCRETIZATION : 2.\nTIME_SERIE : 1\nINITIAL_ELEVATION_VALUE : 7\n");
    CopyHydrodynamicDataFile("H1.dat", "H2.dat", 0);
    const auto lines = ReadLines("H2.dat");
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[9], Key("CONTINUOUS", "0"));
    EXPECT_EQ(lines[11], Key("DISCRETIZATION", "2"));
    EXPECT_EQ(lines[22], Key("INITIAL_ELEVATION", "0"));  // no value line, no OUTPUT_TIME
    EXPECT_EQ(lines[23], Key("TIME_SERIE", "1"));
    EXPECT_EQ(lines[24], Key("DT_OUTPUT_TIME", "0"));
}

TEST_F(RunPipelineHydrodynamicCopy, MissingSourceLeavesTheTargetAlone) {
    WriteFile("Target.dat", "kept\n");
    CopyHydrodynamicDataFile("Missing.dat", "Target.dat", 1);
    EXPECT_EQ(ReadFile("Target.dat"), "kept\n");
}

TEST_F(RunPipelineHydrodynamicCopy, RefusedSourcesWriteNothing) {
    std::string many;
    for (int n = 0; n <= MaxTimeSeriePoints; ++n)
        many += "<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 1\n<EndTimeSerie>\n";
    struct Case {
        std::string Content, Stop;
        bool Fatal;
    } cases[] = {
        {"UPSTREAM : Sideways\n", "", true},
        {many, "Source.dat holds 1001 time-series points; at most 1000 are allowed", false},
        {"INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 12345.\n",
         "The initial elevation 12345.00 does not fit the hydrodynamic data file (-999.999 to 9999.999)", false},
    };
    for (const Case& c : cases) {
        WriteFile("Source.dat", c.Content);
        bool stopped = false;
        try {
            CopyHydrodynamicDataFile("Source.dat", "Target.dat", 0);
        } catch (const tidra::StopError& stop) {
            stopped = true;
            if (!c.Fatal) {
                EXPECT_EQ(stop.Text(), c.Stop);
            }
        }
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(fs::exists("Target.dat"));
        EXPECT_EQ(CurrentHydrodynamicState(), nullptr);
    }
}

TEST_F(RunPipelineHydrodynamicCopy, UnwritableTargetStopsWithItsPath) {
    WriteFile("Source.dat", "CONTINUOUS : 0\n");
    fs::create_directories("Target.dat");
    EXPECT_STOP(CopyHydrodynamicDataFile("Source.dat", "Target.dat", 0), "Cant write file Target.dat");
}

TEST_F(RunPipelineHydrodynamicCopy, ChildCopyWithWindTwoIsWrittenAndTheConflictShown) {
    platform::ScriptedUser user;
    WriteFile("Source.dat", "WIND : 2\n");
    user.AnswerMessageBox(platform::IDOK, "The copy Target.dat has WIND 2 and CONTINUOUS 1, which the model refuses together.",
                          "Alert");
    CopyHydrodynamicDataFile("Source.dat", "Target.dat", 1);
    EXPECT_TRUE(user.Pending().empty());
    const auto lines = ReadLines("Target.dat");
    EXPECT_EQ(lines[9], Key("CONTINUOUS", "1"));
    EXPECT_EQ(lines[18], Key("WIND", "2"));
}

}  // namespace

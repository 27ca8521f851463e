// The continuation switches that Insert Run sets in a child's copied data
// files: each file as it comes out, byte for byte, and the switches as the
// model's keyword reader finds them.
#include "editors/ContinuationSwitches.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace ContinuationSwitches;
using namespace tidra::test;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

std::string On(const std::string& key) { return tidra::CutPad(key, 24) + ": 1\n"; }

struct Case {
    const char* Name;
    void (*SwitchOn)(const std::string&);
    std::string Before, After;  // After empty: the file stays as it was
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

const Case Cases[] = {
    // Every property block, at its head unless its own OLD is there; the
    // file's own keywords, comments and an inner block's keyword untouched.
    {"WaterPropertiesEveryBlock", SwitchOnWaterPropertiesContinuation,
     "REFERENCE_DENSITY : 1027\n<beginproperty>\nNAME : salinity\nOLD : 0\n<endproperty>\n"
     "a comment\n<beginproperty>\nNAME : temperature\n<<begin_inner>>\nOLD : 0\n<<end_inner>>\n<endproperty>\n",
     "REFERENCE_DENSITY : 1027\n<beginproperty>\nNAME : salinity\n" + On("OLD") + "<endproperty>\n"
     "a comment\n<beginproperty>\n" + On("OLD") + "NAME : temperature\n<<begin_inner>>\nOLD : 0\n<<end_inner>>\n"
     "<endproperty>\n"},
    // Line ends as they were, a new line with the file's own.
    {"WaterPropertiesWindowsLineEnds", SwitchOnWaterPropertiesContinuation,
     "<beginproperty>\r\nNAME : salinity\r\n<endproperty>",
     "<beginproperty>\r\n" + tidra::CutPad("OLD", 24) + ": 1\r\nNAME : salinity\r\n<endproperty>"},
    // A last line that ends in a lone CR: a switch added after it starts a
    // line of its own.
    {"TurbulenceLastLineEndsInCR", SwitchOnTurbulenceContinuation, "MODTURB : turbulence_equation\nVISCOSITY_H : 10\r",
     "MODTURB : turbulence_equation\nVISCOSITY_H : 10\r\n" + On("CONTINUOUS")},
    // A begin marker without its end is no block.
    {"WaterPropertiesUnendedBlock", SwitchOnWaterPropertiesContinuation, "<beginproperty>\nNAME : salinity\n", ""},
    {"TurbulenceClosure", SwitchOnTurbulenceContinuation, "MODTURB : turbulence_equation\nVISCOSITY_H : 10",
     "MODTURB : turbulence_equation\nVISCOSITY_H : 10\n" + On("CONTINUOUS")},
    {"TurbulenceClosureSwitchedOff", SwitchOnTurbulenceContinuation,
     "MODTURB :  turbulence_equation \nCONTINUOUS : 0\n", "MODTURB :  turbulence_equation \n" + On("CONTINUOUS")},
    // The algebraic models leave no final file.
    {"TurbulenceAlgebraic", SwitchOnTurbulenceContinuation, "MODTURB : leendertsee\n", ""},
    {"TurbulenceDefaultModel", SwitchOnTurbulenceContinuation, "VISCOSITY_V : 0.001\n", ""},
    {"ParticlesEveryOrigin", SwitchOnParticleContinuation,
     "DT_PARTIC : 60\n<BeginOrigin>\nORIGIN_NAME : Outfall\n<<BeginProperty>>\nNAME : coliforms\n<<EndProperty>>\n"
     "<EndOrigin>\n<BeginOrigin>\nORIGIN_NAME : Spill\nOLD : 0\n<EndOrigin>\n",
     "DT_PARTIC : 60\n<BeginOrigin>\n" + On("OLD") + "ORIGIN_NAME : Outfall\n<<BeginProperty>>\nNAME : coliforms\n"
     "<<EndProperty>>\n<EndOrigin>\n<BeginOrigin>\nORIGIN_NAME : Spill\n" + On("OLD") + "<EndOrigin>\n"},
    // The global fields before the first block; the masses of the limited
    // properties only (limited unless said otherwise).
    {"BottomFieldsAndLimitedMasses", SwitchOnBottomContinuation,
     "RUGOSITY : 0.0025\nCSE_OLD : 0\n<beginproperty>\nNAME : cohesive sediment\n<endproperty>\n"
     "<beginproperty>\nNAME : sand\nMASS_LIMITATION : 0\n<endproperty>\n",
     "RUGOSITY : 0.0025\n" + On("CSE_OLD") + On("CSD_OLD") + On("ME_OLD") + "<beginproperty>\n" + On("MA_OLD") +
         "NAME : cohesive sediment\n<endproperty>\n<beginproperty>\nNAME : sand\nMASS_LIMITATION : 0\n"
         "<endproperty>\n"},
    {"BottomWaves", SwitchOnBottomContinuation, "RUGOSITY : 0.0025\nWAVETENSION : 1\n",
     "RUGOSITY : 0.0025\nWAVETENSION : 1\n" + On("CSE_OLD") + On("CSD_OLD") + On("ME_OLD") + On("WH_OLD") +
         On("WP_OLD")},
};

class ContinuationSwitchesFiles : public TempDirTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ContinuationSwitchesFiles, SwitchesOnWhatTheFatherLeavesAndKeepsTheRest) {
    const Case& c = GetParam();
    WriteFile("Data.dat", c.Before);
    c.SwitchOn("Data.dat");
    EXPECT_EQ(ReadFile("Data.dat"), c.After.empty() ? c.Before : c.After);
}

INSTANTIATE_TEST_SUITE_P(Modules, ContinuationSwitchesFiles, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

class ContinuationSwitches : public TempDirTest {};

// The model's reader finds OLD on in every property block of the result.
TEST_F(ContinuationSwitches, TheKeywordReaderFindsEveryBlockSwitchedOn) {
    namespace ED = ModuleEnterData;
    WriteFile("WaterProperties.dat", "<beginproperty>\nNAME : a\nOLD : 0\n<endproperty>\n"
                                     "<beginproperty>\nNAME : b\n<endproperty>\n");
    SwitchOnWaterPropertiesContinuation("WaterProperties.dat");
    ED::EnterDataHandle data = nullptr;
    int stat = -1;
    ED::ConstructEnterData("WaterProperties.dat", data, nullptr, 1, &stat);
    ASSERT_EQ(stat, 0);
    int client = 0, blocks = 0;
    for (bool found = true; found; ++blocks) {
        ED::ExtractBlockFromBuffer(data, client, "<beginproperty>", "<endproperty>", found, nullptr, nullptr, &stat);
        if (!found) break;
        bool old = false;
        int present = 0;
        ED::GetData(old, data, present, {.SearchType = ED::FromBlock, .Keyword = "OLD"}, &stat);
        EXPECT_EQ(present, 1);
        EXPECT_TRUE(old) << "block " << blocks + 1;
    }
    EXPECT_EQ(blocks, 2);
    ED::Block_Unlock(data, client, &stat);
    ED::KillEnterData(data, &stat);
}

TEST_F(ContinuationSwitches, AMissingFileStaysMissing) {
    SwitchOnParticleContinuation("Lagrangian_2.dat");
    SwitchOnBottomContinuation("Bottom_2.dat");
    EXPECT_FALSE(fs::exists("Lagrangian_2.dat"));
    EXPECT_FALSE(fs::exists("Bottom_2.dat"));
}

}  // namespace

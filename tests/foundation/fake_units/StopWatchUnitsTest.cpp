// The stop watch's report over the recording fake of the file units: the unit
// it takes, what it writes there, that it gives the unit back, and the stop
// when the report cannot be opened.
#include "foundation/StopWatch.h"

#include "fakes/platform_files/FileUnitsFake.h"
#include "foundation/Instance.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace ModuleStopWatch;
using platform::fake::FileUnitCall;

class ModuleStopWatchUnitsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::fake::Reset(); }
    void TearDown() override {
        platform::fake::Answers().Open = true;
        int stat = 0;
        KillWatchGroup(&stat);  // frees what a stopped test left
        platform::fake::Reset();
    }
};

// Units 8 and 9 are taken: the report goes to 10, which is closed at the end.
TEST_F(ModuleStopWatchUnitsTest, ReportTakesTheFirstFreeUnitAndGivesItBack) {
    platform::fake::ConnectUnit(8, "Error_and_Messages_1.log");
    platform::fake::ConnectUnit(9, "UsedKeyWords_1.dat");
    CreateWatchGroup("Watch.txt");
    StartWatch("ModuleHydrodynamic", "Modify_Hydrodynamic");
    StopWatch("ModuleHydrodynamic", "Modify_Hydrodynamic");
    StartWatch("ModuleTurbulence", "Modify_Turbulence");
    StopWatch("ModuleTurbulence", "Modify_Turbulence");
    int stat = -1;
    KillWatchGroup(&stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);

    std::vector<FileUnitCall> calls = platform::fake::Calls();
    ASSERT_EQ(calls.size(), 9u);
    const std::vector<FileUnitCall> units{{"IsUnitConnected", 8, ""}, {"IsUnitConnected", 9, ""},
                                          {"IsUnitConnected", 10, ""}, {"OpenUnit", 10, "Watch.txt"}};
    EXPECT_EQ(std::vector<FileUnitCall>(calls.begin(), calls.begin() + 4), units);
    for (int i = 4; i < 7; ++i) {
        EXPECT_EQ(calls[i].Operation, "WriteUnitLine");
        EXPECT_EQ(calls[i].Unit, 10);
    }
    EXPECT_NE(calls[4].Text.find("Module Name"), std::string::npos);
    EXPECT_NE(calls[5].Text.find("ModuleHydrodynamic"), std::string::npos);
    EXPECT_NE(calls[6].Text.find("ModuleTurbulence"), std::string::npos);
    EXPECT_EQ(calls[7], (FileUnitCall{"IsUnitConnected", 10, ""}));
    EXPECT_EQ(calls[8], (FileUnitCall{"CloseUnit", 10, ""}));
    EXPECT_EQ(platform::ConnectedUnits(), (std::vector<int>{8, 9}));
}

TEST_F(ModuleStopWatchUnitsTest, ReportThatCannotBeOpenedStopsBeforeWriting) {
    platform::fake::Answers().Open = false;
    CreateWatchGroup("Watch.txt");
    int stat = -1;
    EXPECT_STOP(KillWatchGroup(&stat), "ModuleStopWatch - KillWatchGroup - ERR01");
    EXPECT_EQ(platform::fake::CallsOf("OpenUnit"), (std::vector<FileUnitCall>{{"OpenUnit", 8, "Watch.txt"}}));
    EXPECT_TRUE(platform::fake::CallsOf("WriteUnitLine").empty());
}

}  // namespace

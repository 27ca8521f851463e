// A hydrodynamic file that cannot be played: refused when the player starts
// on it, or ending under the player's steps.
#include "StepPlaybackFixture.h"

#include "platform/FileUnits.h"

#include <filesystem>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicPlaybackFailures : public StepPlaybackTest {
protected:
    // The lines written before a fatal report, then the report's own.
    static std::vector<std::string> Reported(const std::string& message, std::vector<std::string> before = {},
                                             const std::string& type = "INTERNAL") {
        before.insert(before.end(), {"", " FATAL; " + type + "; " + message, ""});
        return before;
    }
    // The player's views of the other modules, still taken when a stop
    // left its step.
    void ReleaseAfterStop() {
        ReadUnLock_ModuleTurbulence(player->H());
        ReadUnLockExternalModules(player->H());
    }
};

TEST_F(ModuleHydrodynamicPlaybackFailures, StartRefusesAFileOfAnotherRun) {
    const std::string file = "IN_FIELD : run.hyd\nIN_FILE_TYPE : BeginEnd_type\n";
    const std::string input = "StartHydrodynamicFileInput - ModuleHydrodynamicFile - ";
    BasinLayout moreLand = Layout("EVOLUTION : Read_File\n");
    for (int i = 1; i <= moreLand.Rows; ++i)
        for (int j = 1; j <= moreLand.Columns; ++j) {
            const bool land = i == 1 || j == 1 || i == moreLand.Rows || j == moreLand.Columns || (i == 3 && j == 4);
            moreLand.Depths.push_back(land ? -99.0f : moreLand.Depth);
        }
    BasinLayout later = Layout("EVOLUTION : Read_File\n");
    later.Begin = ModuleTime::TimePlusSeconds(later.Begin, 60.0f);
    struct Case {
        const char* Name;
        float Interval;  // of the recorded file
        std::string Data;
        BasinLayout Layout;
        bool Reported;  // a fatal report, else a plain stop
        std::string Text;
        std::vector<std::string> Lines;  // written on the standard output
    };
    const std::vector<Case> cases{
        {"no such file", 60.0f, "IN_FIELD : gone.hyd\nIN_FILE_TYPE : BeginEnd_type\n",
         Layout("EVOLUTION : Read_File\n"), true, input + "ERR00", Reported(input + "ERR00.", {}, "KEYWORD")},
        {"other water points", 60.0f, file, moreLand, false, input + "ERR05",
         {" Input WaterPoint From file does not match Bathymetry", " Point i =  3", " Point j =  4"}},
        {"other interval", 120.0f, file, Layout("EVOLUTION : Read_File\n"), false,
         "Subroutine VerifyHydrodynamicFileOptions - ModuleHydrodynamicFile - ERR003.",
         {"", " DT_HYDROFILE =     120.0000    ", " DT           =     60.00000    ",
          " DT_HYDROFILE and DT are different."}},
        {"other begin", 60.0f, file, later, true, "ReadBeginEndHydrodynamic - ModuleHydrodynamicFile - ERR05",
         Reported("ReadBeginEndHydrodynamic - ModuleHydrodynamicFile - ERR05.",
                  {" StartTime (File) /= StartTime Model or", " EndTime   (File) < EndTime Model"})},
    };

    const std::filesystem::path top = std::filesystem::current_path();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A directory of its own: a stopped start leaves its data files as they are.
        const std::filesystem::path dir = top / ("case" + std::to_string(++number));
        std::filesystem::create_directory(dir);
        std::filesystem::current_path(dir);
        ASSERT_NO_FATAL_FAILURE(Record(2, c.Interval));
        Output().Clear();
        if (c.Reported)
            EXPECT_FATAL_REPORT(PlayStopped(c.Data, c.Layout), c.Text);
        else
            EXPECT_STOP(PlayStopped(c.Data, c.Layout), c.Text);
        EXPECT_EQ(Output().OutLines(), c.Lines);
        // The file the refused start opened is closed again.
        EXPECT_FALSE(platform::IsFileOpen("run.hyd"));
        CloseStoppedResults();
    }
    std::filesystem::current_path(top);
}

TEST_F(ModuleHydrodynamicPlaybackFailures, StepStopsWhereTheFileEnds) {
    ASSERT_NO_FATAL_FAILURE(Record(2));
    // The file covers the day, but holds two blocks: the third step finds
    // no block, on the file or in memory.
    struct Case {
        const char* Input;
        bool Memory;
    };
    for (const Case& c : {Case{"IN_FILE_TYPE : BeginEnd_type\n", false},
                          Case{"IN_FILE_TYPE : BeginEnd_type\nLOAD_TO_MEMORY : 1\n", true}}) {
        SCOPED_TRACE(c.Input);
        ASSERT_EQ(Play(c.Input), SUCCESS_);
        ASSERT_EQ(Step(*player), SUCCESS_);
        ASSERT_EQ(Step(*player), SUCCESS_);
        EXPECT_EQ(player->H().WaterLevel(2, 2), recorded[1].Level(2, 2));
        if (c.Memory)
            EXPECT_FATAL_REPORT(Step(*player), "ReadMemoryBlock - ModuleHydrodynamicFile - ERR01");
        else
            EXPECT_STOP(Step(*player), "ReadsBlock - ModuleHydrodynamicFile - ERR01");
        // The stop came before any view of the file was lent.
        EXPECT_EQ(player->H().HydroFileInID->Header.Readers, 0);
        EXPECT_FALSE(player->H().HydroFileInID->Header.WriteLock);
        EXPECT_EQ(player->H().WaterLevel(2, 2), recorded[1].Level(2, 2));
        ReleaseAfterStop();
        player.reset();
    }
}

}  // namespace

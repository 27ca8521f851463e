// What the keyword readers note for the line after a stop: the file-name
// list's answers, the loading of a data file and the values looked up; and
// the message log, which takes that line after the stop.
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Instance.h"
#include "platform/ReadContext.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <span>

using namespace ModuleEnterData;
using tidra::test::ReadLines;
using tidra::test::TempDirTest;
using tidra::test::WriteFile;

inline namespace TIDRA_FILE_ID {

class ModuleEnterDataNotes : public TempDirTest {
protected:
    // The full path of a file of the test's folder.
    static std::string Full(const std::string& name) { return (std::filesystem::current_path() / name).string(); }
    std::string Named(const std::string& key) { return ", named by " + key + " in " + Full("nomfich.dat"); }
};

TEST_F(ModuleEnterDataNotes, ListAnswersLoadsAndLookUps) {
    WriteFile("nomfich.dat", "IN_MODEL : data\\Model_1.dat\nIN_DAD3D : data\\Hydrodynamic_1.dat\n");
    std::filesystem::create_directory("data");
    WriteFile("data/Model_1.dat", "DT : 6O\nEND : 2000 1 1 1 0 x\nLAYERS : 1 2\nNAME : sea\n");
    std::string name;
    int stat = -1;
    ReadFileName("IN_TIDES", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(platform::ReadContextLine(), "Keyword IN_TIDES not found in " + Full("nomfich.dat"));

    // A file the list names and that is not there.
    ReadFileName("IN_DAD3D", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(platform::ReadContextLine(), "Last read: IN_DAD3D : data\\Hydrodynamic_1.dat, in " + Full("nomfich.dat"));
    EnterDataHandle file = nullptr;
    ConstructEnterData(tidra::TrimRight(name), file, nullptr, 1, &stat);
    EXPECT_EQ(stat, tidra::FILE_NOT_FOUND_ERR_);
    EXPECT_EQ(platform::ReadContextLine(), "File not found: " + Full("data/Hydrodynamic_1.dat") + Named("IN_DAD3D"));

    ReadFileName("IN_MODEL", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    ConstructEnterData(tidra::TrimRight(name), file, nullptr, 1, &stat);
    ASSERT_EQ(stat, tidra::SUCCESS_);
    const std::string model = Full("data/Model_1.dat") + Named("IN_MODEL");
    EXPECT_EQ(platform::ReadContextLine(), "Last read: " + model);

    int found = 0;
    std::string text;
    GetData(text, 128, file, found, {.Keyword = "NAME"}, &stat);
    EXPECT_EQ(platform::ReadContextLine(), "Last read: NAME : sea, in " + model);
    std::vector<int> layers(3);
    GetData(std::span<int>(layers), file, found, {.Keyword = "LAYERS"}, &stat);
    EXPECT_EQ(platform::ReadContextLine(), "Last read: LAYERS : 1 2, in " + model);
    float dt = 0;
    GetData(dt, file, found, {.Keyword = "DT"}, &stat);
    EXPECT_EQ(stat, tidra::VALUE_READ_ERR_);
    EXPECT_EQ(platform::ReadContextLine(), "Value of DT cannot be read: 6O, in " + model);
    // Read on in the same file, the value that did not read stays in view.
    GetData(dt, file, found, {.Keyword = "DTX", .Default = 60.0f}, &stat);
    EXPECT_EQ(platform::ReadContextLine(), "Value of DT cannot be read: 6O, in " + model);
    ModuleTime::DateTime end;
    GetData(end, file, found, {.Keyword = "END"}, &stat);
    EXPECT_EQ(stat, tidra::VALUE_READ_ERR_);
    EXPECT_EQ(platform::ReadContextLine(), "Value of END cannot be read: 2000 1 1 1 0 x, in " + model);
    std::vector<float> row(3);
    GetData(std::span<float>(row), file, found, {.LineNumber = 2}, &stat);
    EXPECT_EQ(platform::ReadContextLine(), "Line 2 cannot be read: END : 2000 1 1 1 0 x, in " + model);
    KillEnterData(file, &stat);
}

// A stop that ends the program leaves its text and the line after it in the
// message log; a fatal report writes the line after its report line.
TEST_F(ModuleEnterDataNotes, MessageLogEndsWithTheStopAndWhatToFix) {
    platform::NoteRead({.File = "/study/Tides.dat", .Problem = platform::ReadProblem::FileMissing});
    LogProgramStop("Subroutine ConstructGauges; Module ModuleGauge. ERR02.", platform::ReadContextLine());
    EXPECT_EQ(ReadLines("Error_and_Messages_1.log"),
              (std::vector<std::string>{"Subroutine ConstructGauges; Module ModuleGauge. ERR02.",
                                        "File not found: /study/Tides.dat"}));
    try {
        ReportError(FATAL, INTERNAL, "Read_Final_Hydrodynamic_File; ModuleHydrodynamic. ERR01.");
        FAIL();
    } catch (const tidra::StopError& e) {
        EXPECT_EQ(e.Context(), "File not found: /study/Tides.dat");
    }
    EXPECT_EQ(ReadLines("Error_and_Messages_2.log"),
              (std::vector<std::string>{"FATAL      INTERNAL   Read_Final_Hydrodynamic_File; ModuleHydrodynamic. ERR01..",
                                        "File not found: /study/Tides.dat"}));
}

}  // namespace

// The logs in a folder of their own (the program's): one pair under fixed
// names, begun anew by each setting of the folder, appended to after a close
// between commands; nothing made in the current directory.
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Instance.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <set>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleEnterData;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

class ModuleEnterDataLogFolder : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories("work");
        fs::create_directories("logs");
        fs::current_path("work");  // the folder the commands run in
    }
    fs::path Logs() const { return Dir() / "logs"; }
    // The names of the files in a folder.
    static std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    // A start of the program: the folder set again, one report and one look-up.
    void Start(const std::string& report) {
        SetLogFolder(Logs().string());
        ReportError(WARNING, KEYWORD, report, false);
        LogUsedKeyword("DT", FromFile, "ModuleTime", "60.", true, report);
        CloseLogsBetweenCommands();
    }
};

TEST_F(ModuleEnterDataLogFolder, OnePairAppendedToAcrossCommandsAndClosedBetweenThem) {
    EXPECT_EQ(LogFolder(), "");  // the model's default: numbered logs where it runs
    SetLogFolder("../logs");     // taken from the current directory of the setting
    EXPECT_EQ(LogFolder(), Logs().string());
    fs::current_path(Dir());     // a command elsewhere
    ReportError(WARNING, KEYWORD, "first command", false);
    const std::string messages = (Logs() / "Error_and_Messages.log").string();
    const std::string keywords = (Logs() / "UsedKeyWords.dat").string();
    EXPECT_EQ(MessageLogName(), messages);
    EXPECT_EQ(UsedKeywordLogName(), keywords);
    EXPECT_TRUE(platform::IsFileOpen(messages));
    CloseLogsBetweenCommands();
    EXPECT_EQ(MessageLogName(), "");
    EXPECT_FALSE(platform::IsFileOpen(messages));
    EXPECT_FALSE(platform::IsFileOpen(keywords));
    EXPECT_TRUE(platform::ConnectedUnits().empty());

    // The next commands append to the same pair.
    LogUsedKeyword("DT", FromFile, "ModuleTime", "60.", true, "3600.");
    CloseLogsBetweenCommands();
    ReportError(WARNING, INTERNAL, "second command", false);
    CloseLogsBetweenCommands();
    EXPECT_EQ(ReadLines(messages),
              (std::vector<std::string>{"WARNING    KEYWORD    first command.",
                                        "WARNING    INTERNAL   second command."}));
    EXPECT_EQ(ReadLines(keywords).size(), 1u);
    EXPECT_EQ(Names(Logs()), (std::set<std::string>{"Error_and_Messages.log", "UsedKeyWords.dat"}));
    EXPECT_TRUE(fs::is_empty(Dir() / "work"));
    EXPECT_EQ(Names(Dir()), (std::set<std::string>{"logs", "work"}));
}

TEST_F(ModuleEnterDataLogFolder, EachStartBeginsThePairAnewAndKeepsOnlyTheLastOne) {
    for (int start = 1; start <= 12; ++start) Start("start " + std::to_string(start));
    EXPECT_EQ(Names(Logs()), (std::set<std::string>{"Error_and_Messages.log", "UsedKeyWords.dat",
                                                    "Error_and_Messages_previous.log", "UsedKeyWords_previous.dat"}));
    EXPECT_EQ(ReadLines(Logs() / "Error_and_Messages.log"),
              (std::vector<std::string>{"WARNING    KEYWORD    start 12."}));
    EXPECT_EQ(ReadLines(Logs() / "Error_and_Messages_previous.log"),
              (std::vector<std::string>{"WARNING    KEYWORD    start 11."}));
    const auto used = ReadLines(Logs() / "UsedKeyWords.dat");
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].substr(105, 8), "start 12");
    EXPECT_TRUE(fs::is_empty(Dir() / "work"));

    // Back to the default, the numbered logs are made where the run is.
    ResetErrorFiles();
    EXPECT_EQ(LogFolder(), "");
    ReportError(WARNING, KEYWORD, "a model run", false);
    EXPECT_EQ(MessageLogName(), "Error_and_Messages_1.log");
    EXPECT_TRUE(fs::exists("UsedKeyWords_1.dat"));
}

TEST_F(ModuleEnterDataLogFolder, NumberedLogsAndAnEntryBeingWrittenStayOpen) {
    ReportError(WARNING, KEYWORD, "model", false);
    CloseLogsBetweenCommands();  // numbered logs: opening them again would take new numbers
    EXPECT_EQ(MessageLogName(), "Error_and_Messages_1.log");
    EXPECT_TRUE(platform::IsFileOpen("Error_and_Messages_1.log"));

    SetLogFolder(Logs().string());  // closes the numbered pair first
    EXPECT_FALSE(platform::IsFileOpen("Error_and_Messages_1.log"));
    IniErrorFile();
    Write_Lock_ErrorFile();
    CloseLogsBetweenCommands();
    EXPECT_TRUE(platform::IsFileOpen((Logs() / "Error_and_Messages.log").string()));
    Write_Unlock_ErrorFile();
    CloseLogsBetweenCommands();
    EXPECT_FALSE(platform::IsFileOpen((Logs() / "Error_and_Messages.log").string()));
}

// A keyword file loaded in one command and read in a later one: the closed
// logs are opened again for what the look-up writes, missing keywords included.
TEST_F(ModuleEnterDataLogFolder, ALookUpAfterTheLogsWereClosedOpensThemAgain) {
    SetLogFolder(Logs().string());
    WriteFile("data.dat", "DT : 60\n");
    EnterDataHandle id = nullptr;
    ConstructEnterData("data.dat", id);
    CloseLogsBetweenCommands();
    int found = 0, stat = -1;
    float dt = 0;
    GetData(dt, id, found, {.Description = "The time step", .Keyword = "DTMAX"}, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(found, 0);
    GetData(dt, id, found, {.Keyword = "DT"}, &stat);
    EXPECT_EQ(dt, 60.f);
    KillEnterData(id);
    CloseLogsBetweenCommands();
    const auto log = ReadLines(Logs() / "Error_and_Messages.log");
    EXPECT_NE(std::find(log.begin(), log.end(), "Keyword: DTMAX not found"), log.end());
    EXPECT_EQ(ReadLines(Logs() / "UsedKeyWords.dat").size(), 2u);
    EXPECT_EQ(Names(Dir() / "work"), (std::set<std::string>{"data.dat"}));
}

}  // namespace

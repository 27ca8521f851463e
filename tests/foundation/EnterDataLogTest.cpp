/*
 * Checks a run's two logs, the message log on unit 8 and the used-keyword log on unit 9, then the
 * unit numbers, the locks and the kill of an instance that rest on the same state codes. A first
 * report or keyword entry opens both logs under free numbers, and KillErrorFile or a fatal report
 * closes them. The logs are shared by the whole program, so the order of calls within a test
 * decides which numbers appear. Failures of the disk or of a close are forced, and the tests then
 * look at the stop's text, the console and what is left on the disk.
 */
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleEnterData;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

class ModuleEnterDataLogs : public TempDirTest {};

// No test step opens the logs, as the first report does so itself. A message loses its outer
// blanks and gets a full stop even if it has one, hence the two in "stop..". The codes 0 and 7 fit
// no class and come out as UNKNOW.
TEST_F(ModuleEnterDataLogs, ReportLineLayoutAndScreenEcho) {
    ReportError(WARNING, KEYWORD, "   Keyword missing   ");
    ReportError(WARNING, INTERNAL, "Ends in a stop.");
    ReportError(0, 7, "Unknown classes", true);
    ReportError(WARNING, OUT_OF_MEM, "Log only", false);
    {
        // Each report is on the disk at once, while the log stays open.
        std::ifstream direct("Error_and_Messages_1.log");
        std::string text((std::istreambuf_iterator<char>(direct)), std::istreambuf_iterator<char>());
        EXPECT_EQ(SplitLines(text).size(), 4u);
    }
    EXPECT_EQ(MessageLogName(), "Error_and_Messages_1.log");
    EXPECT_EQ(UsedKeywordLogName(), "UsedKeyWords_1.dat");
    const auto lines = ReadLines("Error_and_Messages_1.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "WARNING    KEYWORD    Keyword missing.");
    EXPECT_EQ(lines[1], "WARNING    INTERNAL   Ends in a stop..");
    EXPECT_EQ(lines[2], "UNKNOW     UNKNOW     Unknown classes.");
    EXPECT_EQ(lines[3], "WARNING    OUT_OF_MEM Log only.");
    // Severity and class take 11 columns each, so the message begins at index 22.
    EXPECT_EQ(lines[0].find("Keyword"), 22u);  // the message starts in column 23
    // Three blocks for four reports, since the last was given false and went to the log alone.
    EXPECT_EQ(Output().Out(),
              "\n WARNING; KEYWORD; Keyword missing.\n\n"
              "\n WARNING; INTERNAL; Ends in a stop..\n\n"
              "\n UNKNOW; UNKNOW; Unknown classes.\n\n");
}

// Every WARNING report counts, shown or not; a note of the log alone is
// written as one but neither shown nor counted.
TEST_F(ModuleEnterDataLogs, WarningsAreCountedButNotTheLogsNotes) {
    EXPECT_EQ(WarningCount(), 0);
    ReportError(WARNING, KEYWORD, "Shown");
    ReportError(WARNING, KEYWORD, "Said by its caller", false);
    ReportLogNote(KEYWORD, "Keyword IN_CNDI not found - ModuleHydrodynamic");
    ReportError(0, 7, "Unknown classes");
    // Two of the four count: the shown warning and the silent one. The note and the report with
    // severity 0 add nothing.
    EXPECT_EQ(WarningCount(), 2);
    EXPECT_EQ(ReadLines("Error_and_Messages_1.log").at(2),
              "WARNING    KEYWORD    Keyword IN_CNDI not found - ModuleHydrodynamic.");
    EXPECT_EQ(Output().Out().find("IN_CNDI"), std::string::npos) << Output().Out();
    // The count belongs to the run, so a reset of the logs starts it again at 0.
    ResetErrorFiles();
    EXPECT_EQ(WarningCount(), 0);
}

TEST_F(ModuleEnterDataLogs, FatalReportClosesTheLogsAndStops) {
    EXPECT_FATAL_REPORT(ReportError(FATAL, INTERNAL, ""), "");
    // An empty name is how closed logs show. The file itself stays on the disk.
    EXPECT_EQ(MessageLogName(), "");
    int ready = 0;
    Ready(ready);
    EXPECT_EQ(ready, NOT_CONSTRUCTED_);
    EXPECT_FALSE(platform::IsFileOpen("Error_and_Messages_1.log"));
    EXPECT_EQ(ReadLines("Error_and_Messages_1.log"), (std::vector<std::string>{"FATAL      INTERNAL   ."}));

    // Silent fatal report: logged, closed, stopped, nothing on the screen.
    Output().Clear();
    EXPECT_FATAL_REPORT(ReportError(FATAL, KEYWORD, "Quiet", false), "Quiet");
    EXPECT_EQ(Output().Out(), "");
    // The logs were closed by the first fatal report and its files still exist, so this report
    // opened a new pair under number 2.
    const auto second = ReadLines("Error_and_Messages_2.log");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), "FATAL      KEYWORD    Quiet.");
    EXPECT_TRUE(fs::exists("UsedKeyWords_2.dat"));
}

// The two numbers are sought separately. Message logs 1 and 2 exist, so 3 is taken, while the
// keyword log fills the gap at 1. A pair may therefore carry different numbers.
TEST_F(ModuleEnterDataLogs, EachLogTakesItsOwnFirstFreeNumber) {
    WriteFile("Error_and_Messages_1.log", "");
    WriteFile("Error_and_Messages_2.log", "");
    WriteFile("UsedKeyWords_2.dat", "");
    int stat = -1;
    IniErrorFile(&stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(MessageLogName(), "Error_and_Messages_3.log");
    EXPECT_EQ(UsedKeywordLogName(), "UsedKeyWords_1.dat");
    // A second call only answers the state.
    IniErrorFile(&stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_EQ(MessageLogName(), "Error_and_Messages_3.log");
}

TEST_F(ModuleEnterDataLogs, NoFreeLogNumberStops) {
    // Takes every number the search may try, 1 to 9999. The message log alone running out is
    // enough for the stop, and no log may count as open afterwards.
    for (int n = 1; n <= 9999; ++n) WriteFile("Error_and_Messages_" + std::to_string(n) + ".log", "");
    EXPECT_STOP(IniErrorFile(), "Subroutine IniErrorFile; module ModuleEnterData. ERR04.");
    int ready = 0;
    Ready(ready);
    EXPECT_EQ(ready, NOT_CONSTRUCTED_);
}

TEST_F(ModuleEnterDataLogs, LogThatCannotBeOpenedStopsAndLeavesNoHalfLogs) {
    const fs::path gone = Dir() / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    // Removes the folder the process stands in, which Unix allows. A file can then no longer be
    // created there, so opening the log fails.
    fs::remove(gone);
    EXPECT_STOP(ReportError(WARNING, INTERNAL, "x"), "Subroutine IniErrorFile; module ModuleEnterData. ERR03.");
    EXPECT_EQ(Output().Out(), " Cannot open log file Error_and_Messages_1.log\n");
    int ready = 0;
    Ready(ready);
    EXPECT_EQ(ready, NOT_CONSTRUCTED_);
    // The failed opening must give unit 8 back, or the retry below could not use it.
    EXPECT_FALSE(platform::IsUnitConnected(8));
    // Returns to a folder that exists before the retry. The number is still 1, as the failed
    // attempt left no file.
    fs::current_path(Dir());
    ReportError(WARNING, INTERNAL, "retried", false);
    EXPECT_EQ(ReadLines("Error_and_Messages_1.log"), (std::vector<std::string>{"WARNING    INTERNAL   retried."}));
}

// Each line is 169 characters: four columns of 25 and one of 60, each after a blank, make 165,
// then a blank and three for YES or NO. The columns therefore start at 1, 27, 53, 79, 105 and 166.
// Longer texts are cut to their column and leading blanks go.
TEST_F(ModuleEnterDataLogs, UsedKeywordLines) {
    IniErrorFile();
    LogUsedKeyword("  DT", FromFile, "ModuleTime", "60.", true, "  3600.");
    LogUsedKeyword("A_VERY_LONG_KEYWORD_NAME_THAT_IS_CUT", FromBlock, "Unknown Client", "Do not have", false,
                   std::string(70, 'v'));
    LogUsedKeyword("K", FromBlockInBlock, "C", "D", false, "V");
    const auto lines = ReadLines("UsedKeyWords_1.dat");
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_EQ(line.size(), 169u);
    EXPECT_EQ(lines[0], " " + CutPad("DT", 25) + " " + CutPad("ModuleTime", 25) + " " + CutPad("60.", 25) + " " +
                            CutPad("From File", 25) + " " + CutPad("3600.", 60) + " YES");
    EXPECT_EQ(lines[1].substr(1, 25), "A_VERY_LONG_KEYWORD_NAME_");
    EXPECT_EQ(lines[1].substr(79, 25), CutPad("From Block", 25));
    EXPECT_EQ(lines[1].substr(105, 60), std::string(60, 'v'));
    // NO is padded to three characters, so that lines of both kinds have the same length.
    EXPECT_EQ(lines[1].substr(166), "NO ");
    EXPECT_EQ(lines[2].substr(79, 25), CutPad("From Block In Block", 25));
}

// Unlike a report, this entry is not trimmed: the two blanks after DT and the three after the
// description reach the file. It does not open the logs either, but answers that there are none.
TEST_F(ModuleEnterDataLogs, MissingKeywordEntryKeepsTrailingBlanks) {
    int stat = -1;
    WriteMissingKeywordText("DT", "Time step", &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);  // no logs: nothing written
    IniErrorFile();
    WriteMissingKeywordText("DT  ", "Time step of the model   ", &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(ReadLines("Error_and_Messages_1.log"),
              (std::vector<std::string>{"", "", "Time step of the model   ", "Keyword: DT   not found", ""}));
    // With the write lock held, the entry is refused through the status and does not stop the
    // program.
    Write_Lock_ErrorFile();
    WriteMissingKeywordText("X", "Y", &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    Write_Unlock_ErrorFile();
}

// Misuse of a lock stops, whereas killing logs that are not open just answers a status. Read locks
// are counted: two taken need two releases, and a third release stops. The stops leave the state
// intact, so the final kill succeeds.
TEST_F(ModuleEnterDataLogs, KillErrorFileAndLockMisuse) {
    int stat = -1;
    KillErrorFile(&stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    IniErrorFile();
    Read_Lock_ErrorFile();
    Read_Lock_ErrorFile();
    int ready = 0;
    Ready(ready);
    EXPECT_EQ(ready, READ_LOCKED_);
    EXPECT_STOP(Write_Lock_ErrorFile(), "Subroutine Write_Lock_ErrorFile; module ModuleEnterData. ERR01.");
    Read_Unlock_ErrorFile();
    Read_Unlock_ErrorFile();
    EXPECT_STOP(Read_Unlock_ErrorFile(), "Subroutine Read_Unlock_ErrorFile; module ModuleEnterData. ERR01.");
    EXPECT_STOP(Write_Unlock_ErrorFile(), "Subroutine Write_Unlock_ErrorFile; module ModuleEnterData. ERR01.");
    KillErrorFile(&stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_FALSE(platform::IsUnitConnected(8));
    EXPECT_FALSE(platform::IsUnitConnected(9));
}

// A log that cannot be closed stops with the text of the log that failed,
// after the unit manager's own lines; both logs are gone all the same, also
// when the close comes from a fatal report.
TEST_F(ModuleEnterDataLogs, LogThatCannotBeClosedStops) {
    struct Case {
        int Unit;  // 8 the message log, 9 the used-keyword log
        bool Fatal;
        const char* Text;
    } cases[] = {
        {8, false, "Subroutine CloseErrorFile; module ModuleEnterData. ERR01."},
        {9, false, "Subroutine CloseErrorFile; module ModuleEnterData. ERR02."},
        {8, true, "Subroutine CloseErrorFile; module ModuleEnterData. ERR01."},
    };
    // Each round can open the logs again because the stop of the round before left neither of them
    // open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        IniErrorFile();
        Output().Clear();
        // Arms one failure for the next close of this unit, which the kill or the fatal report
        // below then meets.
        platform::FailNextClose(c.Unit);
        if (c.Fatal) {
            EXPECT_STOP(ReportError(FATAL, INTERNAL, "cause"), c.Text);
        } else {
            EXPECT_STOP(KillErrorFile(), c.Text);
        }
        EXPECT_NE(Output().Out().find("SUBROUTINE UnitsManager; module ModuleEnterData. WRN04."), std::string::npos);
        int ready = 0;
        Ready(ready);
        EXPECT_EQ(ready, NOT_CONSTRUCTED_);
        // Both units must be free whichever close failed: an error on unit 8 may not leave unit 9
        // connected.
        EXPECT_FALSE(platform::IsUnitConnected(8));
        EXPECT_FALSE(platform::IsUnitConnected(9));
    }
}

// A log the system cannot write (here past a limit on the size of files,
// RLIMIT_FSIZE, as on a full disk) stops on the log and the system's reason:
// a warning after the console showed it; a fatal report stops as ever, the
// log's failure said on the console before; the list of keywords used when
// it is closed at the end.
TEST_F(ModuleEnterDataLogs, LogTheSystemCannotWriteStopsOnTheLogAndTheReason) {
    // The stop texts name a log by its full path, so the expected text is built from the current
    // directory.
    const auto whole = [](const char* name) { return (fs::current_path() / name).string(); };
    // With a limit of 0 bytes, files can still be created but not filled. The failure therefore
    // comes from writing, not from opening. The limit holds until the test ends.
    FileSizeLimit limit(0);
    EXPECT_STOP(ReportError(WARNING, KEYWORD, "Shown all the same"),
                "Cannot write the message log " + whole("Error_and_Messages_1.log") + ": File too large.");
    // The echo on the screen comes before the write to the log, so the user sees the warning
    // although the log fails.
    EXPECT_EQ(Output().Out(), "\n WARNING; KEYWORD; Shown all the same.\n\n");
    ResetErrorFiles();

    Output().Clear();
    // The fatal report's own cause stays the text of the stop, and the log's failure is told on
    // the console. The number is 2 because the first pair is still on the disk.
    EXPECT_FATAL_REPORT(ReportError(FATAL, INTERNAL, "The cause"), "The cause");
    EXPECT_EQ(Output().Out(), "\n FATAL; INTERNAL; The cause.\n\n Cannot write the message log " +
                                  whole("Error_and_Messages_2.log") + ": File too large.\n");
    ResetErrorFiles();

    // (The pair of the fatal report, which holds nothing, is gone: its numbers are free.)
    LogUsedKeyword("KEYWORD", FromFile, "Module", "default", false, "value");
    EXPECT_STOP(KillErrorFile(), "Cannot write the list of keywords used " + whole("UsedKeyWords_2.dat") +
                                     ": File too large.");
    // At the end of a run whose results are written, the stop says so.
    LogUsedKeyword("KEYWORD", FromFile, "Module", "default", false, "value");
    // Taken while the list is open, since the kill below closes it.
    const std::string list = whole(UsedKeywordLogName().c_str());
    // The argument is put into the stop's text after the system's reason, followed by a remark on
    // what the list still holds.
    EXPECT_STOP(KillErrorFileAtRunEnd("The results are whole"),
                "Cannot write the list of keywords used " + list +
                    ": File too large. The results are whole; the list holds the keywords written before.");
}

// A stop that ends the program after the run's logs were closed goes into
// the run's message log, not into a second pair of logs. Logs the system
// could not write are not left behind when they hold nothing; one that holds
// lines stays.
TEST_F(ModuleEnterDataLogs, AStopAfterTheLogsWereClosedGoesIntoTheRunsMessageLog) {
    ReportError(WARNING, KEYWORD, "Before the end", false);
    KillErrorFile();
    // The logs are closed at this point, so the call opens the run's message log again and appends
    // its two texts as plain lines.
    LogProgramStop("The stop", "Its context");
    EXPECT_EQ(ReadLines("Error_and_Messages_1.log"),
              (std::vector<std::string>{"WARNING    KEYWORD    Before the end.", "The stop", "Its context"}));
    EXPECT_TRUE(fs::exists("UsedKeyWords_1.dat"));
    for (const char* second : {"Error_and_Messages_2.log", "UsedKeyWords_2.dat"}) EXPECT_FALSE(fs::exists(second));

    // None of the run's logs can be written: the pair the stop made goes.
    ResetErrorFiles();
    Output().Clear();
    {
        // The inner braces end the limit before the checks and before the logs of the last part
        // are written.
        FileSizeLimit limit(0);
        LogProgramStop("Not written");
    }
    // LogProgramStop reports its own failure on the console and returns. It raises no second stop.
    EXPECT_EQ(Output().Out(), " Cannot write the message log " + (fs::current_path() / "Error_and_Messages_2.log").string() +
                                  ": File too large.\n");
    for (const char* second : {"Error_and_Messages_2.log", "UsedKeyWords_2.dat"}) EXPECT_FALSE(fs::exists(second));

    // A list of keywords that cannot be written at the end: the message log
    // holds lines and stays, with the stop, and so does the list's part.
    ResetErrorFiles();
    // Number 2 is free again here, because the empty pair made above was removed.
    ReportError(WARNING, KEYWORD, "Before the end", false);
    LogUsedKeyword("KEYWORD", FromFile, "Module", "default", false, "value");
    // Unit 9 is the list of keywords, so the message log closes normally and can take the stop's
    // text.
    platform::FailNextClose(9);
    EXPECT_STOP(KillErrorFile(), "Subroutine CloseErrorFile; module ModuleEnterData. ERR02.");
    LogProgramStop("Subroutine CloseErrorFile; module ModuleEnterData. ERR02.");
    EXPECT_EQ(ReadLines("Error_and_Messages_2.log"),
              (std::vector<std::string>{"WARNING    KEYWORD    Before the end.",
                                        "Subroutine CloseErrorFile; module ModuleEnterData. ERR02."}));
    EXPECT_GT(fs::file_size("UsedKeyWords_2.dat"), 0u);
    EXPECT_FALSE(fs::exists("Error_and_Messages_3.log"));
}

class ModuleEnterDataUnits : public TempDirTest {
protected:
    // A failed ASSERT leaves this helper but not the test that called it, which carries on with
    // the unit not open.
    void OpenOn(int unit, const std::string& name) {
        ASSERT_TRUE(platform::OpenUnit(unit, name, platform::FileStatus::Unknown, platform::FileAction::Write));
    }
};

// A request of 1 asks for a unit and 0 closes one. Unit 3 being in use changes nothing, as the
// search starts at 8. With 8 and 9 open the answer is 10.
TEST_F(ModuleEnterDataUnits, OpenRequestsFindTheFirstFreeUnitFromEight) {
    int unit = 0, stat = -1;
    OpenOn(3, "low.txt");
    UnitsManager(unit, 1, &stat);
    EXPECT_EQ(unit, 8);
    EXPECT_EQ(stat, SUCCESS_);
    UnitsManager(unit, 1, &stat);
    EXPECT_EQ(unit, 8);  // not reserved until opened
    OpenOn(8, "a.txt");
    OpenOn(9, "b.txt");
    UnitsManager(unit, 1, &stat);
    EXPECT_EQ(unit, 10);
    EXPECT_EQ(Output().Out(), "");
}

// A close frees the number but keeps the file. Closing a unit that is not open and a close that
// fails give the same status, and the console tells them apart by WRN03 and WRN04.
TEST_F(ModuleEnterDataUnits, CloseRequests) {
    int stat = -1;
    OpenOn(8, "a.txt");
    int unit = 8;
    UnitsManager(unit, 0, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_TRUE(fs::exists("a.txt"));
    UnitsManager(unit, 1, &stat);
    EXPECT_EQ(unit, 8);

    UnitsManager(unit, 0, &stat);
    EXPECT_EQ(stat, UNIT_CLOSE_ERR_);
    EXPECT_EQ(Output().Out(),
              "\n Error closing file unit  8\n The unit is already closed.\n"
              " SUBROUTINE UnitsManager; module ModuleEnterData. WRN03.\n");

    Output().Clear();
    // The unit must be open again, or the close would end in the "already closed" branch before
    // the forced failure is met.
    OpenOn(8, "a.txt");
    platform::FailNextClose(8);
    UnitsManager(unit, 0, &stat);
    EXPECT_EQ(stat, UNIT_CLOSE_ERR_);
    EXPECT_EQ(Output().Out(),
              "\n Error closing file unit  8\n SUBROUTINE UnitsManager; module ModuleEnterData. WRN04.\n");
}

// Leaving out the status is allowed: the request is carried out and a warning is printed.
TEST_F(ModuleEnterDataUnits, MissingStatWarnsAndCarriesOn) {
    int unit = 0;
    UnitsManager(unit, 1);
    EXPECT_EQ(unit, 8);
    EXPECT_EQ(Output().Out(),
              "\n Method UnitsManager called without optional integer STAT.\n"
              " This is important to implement exception handling.\n"
              " SUBROUTINE UnitsManager; module ModuleEnterData. WRN01.\n\n");
}

TEST_F(ModuleEnterDataUnits, BadRequestStops) {
    int unit = 0, stat = 0;
    EXPECT_STOP(UnitsManager(unit, 2, &stat), "SUBROUTINE UnitsManager; module ModuleEnterData. ERR01.");
    EXPECT_EQ(Output().Out(), "\n OPENCLOSE must be 0 or 1.\n OPENCLOSE is  2\n");
}

// The lock template shared by the modules.
void WriteLock(InstanceHeader& h, const LockTexts& t) { Write_Lock(h, t); }
void WriteUnlock(InstanceHeader& h, const LockTexts& t) { Write_Unlock(h, t); }
void ReadLock(InstanceHeader& h, const LockTexts& t) { Read_Lock(h, t); }
void ReadUnlock(InstanceHeader& h, const LockTexts& t) { Read_Unlock(h, t); }

// Each case starts from a header in a forbidden state for its call and expects one console line
// and one stop text. The module name in the stop comes from MakeLockTexts, so the shared code can
// speak for any module.
TEST(RuntimeInstanceLocks, TemplateMisuseTextsTable) {
    struct Case {
        const char* Name;
        // In order: users, readers, write lock, read lock. {1, 1, true, true} is thus one user,
        // one reader and both locks set.
        InstanceHeader Start;
        void (*Call)(InstanceHeader&, const LockTexts&);
        const char* Line;
        const char* Stop;
    };
    const Case cases[] = {
        {"write lock twice", {1, 0, true, false}, WriteLock,
         " Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK.", "Subroutine Write_Lock; module ModuleGeometry. ERR02."},
        {"write lock on read lock", {1, 1, false, true}, WriteLock,
         " Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. ", "Subroutine Write_Lock; module ModuleGeometry. ERR01."},
        {"write unlock unlocked", {1, 0, false, false}, WriteUnlock, " Fatal error. Number of writers. ",
         "Subroutine Write_Unlock; module ModuleGeometry. ERR02."},
        {"write unlock both", {1, 1, true, true}, WriteUnlock,
         " Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.", "Subroutine Write_Unlock; module ModuleGeometry. ERR01."},
        {"read lock on write lock", {1, 0, true, false}, ReadLock,
         " Fatal error. Trying to read when object is WRITE_LOCK.", "Subroutine Read_Lock; module ModuleGeometry. ERR01."},
        {"read unlock unlocked", {1, 0, false, false}, ReadUnlock, " Fatal error. Number of readers.  ",
         "Subroutine Read_Unlock; module ModuleGeometry. ERR02."},
        {"read unlock on write lock", {1, 1, true, true}, ReadUnlock,
         " Fatal error. Trying to read when object is WRITE_LOCK.", "Subroutine Read_Unlock; module ModuleGeometry. ERR01."},
        {"negative readers", {1, -1, false, true}, ReadUnlock, " Fatal error. Negative number of readers. ",
         "Subroutine Read_Unlock; module ModuleGeometry. ERR02."},
    };
    const LockTexts names = MakeLockTexts({.Module = "ModuleGeometry"});
    for (const auto& c : cases) {
        CaptureOutput capture;
        // A copy, because the table is constant and the lock calls take a header they may change.
        InstanceHeader h = c.Start;
        EXPECT_STOP(c.Call(h, names), c.Stop);
        EXPECT_EQ(capture.Out(), std::string("\n") + c.Line + "\n") << c.Name;
    }
}

TEST(RuntimeInstanceLocks, ReadLocksCountAndReadyAnswers) {
    const LockTexts names = MakeLockTexts({.Module = "ModuleTime", .Deassociate = "DeassociateAppTime"});
    EXPECT_EQ(ReadyState(nullptr), NOT_CONSTRUCTED_);
    InstanceHeader h;
    h.Users = 1;
    EXPECT_EQ(ReadyState(&h), IDLE_);
    Read_Lock(h, names);
    Read_Lock(h, names);
    EXPECT_EQ(ReadyState(&h), READ_LOCKED_);
    Read_Unlock(h, names);
    // One of the two readers is still there, so the instance is not idle until the second release.
    EXPECT_EQ(ReadyState(&h), READ_LOCKED_);
    Read_Unlock(h, names);
    EXPECT_EQ(ReadyState(&h), IDLE_);
    Write_Lock(h, names);
    EXPECT_EQ(ReadyState(&h), WRITE_LOCKED_);
    // Set by hand, as the lock calls refuse this combination. Both locks at once answer
    // UNDEFINED_ERR_.
    h.ReadLock = true;
    EXPECT_EQ(ReadyState(&h), UNDEFINED_ERR_);
    // A caller may pass its own answers in place of the usual ones. The third, 6, is given for a
    // write lock and the fourth, 4, for an idle instance.
    const StateCodes clock{1, 5, 6, 4};
    h.ReadLock = false;
    EXPECT_EQ(ReadyState(&h, clock), 6);
    h.WriteLock = false;
    EXPECT_EQ(ReadyState(&h, clock), 4);

    CaptureOutput capture;
    // With no user left, one more release would make the count negative, which stops. The routine
    // named in the text is the one passed as Deassociate.
    h.Users = 0;
    EXPECT_STOP(DeassociateUsers(h, names), "Subroutine DeassociateAppTime; module ModuleTime. ERR02.");
    EXPECT_EQ(capture.Out(), "\n Fatal error. Negative number of users.\n");
}

TEST(RuntimeInstanceLocks, ScopedReadLockIsReleasedWhenAStopUnwinds) {
    InstanceHeader h;
    h.Users = 1;
    // Stop throws StopError, so leaving the block destroys the lock object, and that must release
    // the read lock. Otherwise the reader count would stay at 1 and block later writers.
    try {
        const LockTexts texts = MakeLockTexts({.Module = "ModuleX"});
        ScopedReadLock lock(h, texts);
        Stop("inside");
    } catch (const StopError&) {
    }
    EXPECT_EQ(ReadyState(&h), IDLE_);
    EXPECT_EQ(h.Readers, 0);
}

// An idle instance as the loader leaves it.
EnterDataHandle MakeInstance() {
    auto* id = new EnterDataInstance;
    // One user, so that a single kill is already the last holder's.
    id->Header.Users = 1;
    return id;
}

class ModuleEnterDataInstance : public TempDirTest {};

// The last holder's kill takes the write lock, which a held block lock refuses.
TEST_F(ModuleEnterDataInstance, KillWhileTheBlockLockIsHeldStops) {
    EnterDataHandle first = MakeInstance();
    int stat = -1;
    first->BlockLock = true;
    // A second pointer to the same instance, through which the block lock can be cleared whatever
    // the stopped kill did to the first. It must not be used after the kill that succeeds.
    EnterDataHandle keep = first;
    EXPECT_STOP(KillEnterData(first, &stat), "Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR03.");
    keep->BlockLock = false;
    // With the block lock gone the same call succeeds, which shows that the stop had not destroyed
    // the instance. The caller's handle is set to null.
    KillEnterData(first, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(first, nullptr);
}

}  // namespace

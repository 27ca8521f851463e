// Output-time lists ("OUTPUT_TIME") and the look-up of a date (ReadTime).
#include "foundation/OutputTime.h"

#include "foundation/EnterDataErrors.h"

#include "support/DatePrint.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Runs GetOutPutTime and the DateTime form of GetData on small data files and checks the lists,
// counts, statuses, warnings and stops that come back. The fixture keeps the open handle and the
// last results: Load writes and opens a file, Run fills the results from it, ExpectList reads
// them. Load does not close an earlier instance, so a test that loads again calls KillEnterData
// first. The ReadTime tests share the fixture under another suite name and keep their date and
// found flag in locals.
inline namespace TIDRA_FILE_ID {

using namespace ModuleEnterData;
using ModuleTime::DateTime;
using tidra::Array1D;

DateTime D(float y, float mo, float d, float h = 0, float mi = 0, float s = 0) {
    DateTime t;
    ModuleTime::SetDate(t, y, mo, d, h, mi, s);
    return t;
}

// Every time lies on 2002-1-1, the day the runs start, so At(0) is the start and At(10, 30) is
// 37800 s after it.
DateTime At(float hour, float minute = 0, float second = 0) { return D(2002, 1, 1, hour, minute, second); }

class ModuleEnterDataOutputTime : public tidra::test::TempDirTest {
protected:
    // The header is overwritten before the kill, whatever state a test left it in, and the
    // instance is gone before the base class tears down.
    void TearDown() override {
        if (id) {
            id->Header = tidra::InstanceHeader{1, 0, false, false};
            KillEnterData(id);
        }
        TempDirTest::TearDown();
    }
    // Loads a data file of the given lines.
    void Load(const std::string& content) {
        // Written under Dir() but opened by its bare name, so the working directory has to be
        // Dir().
        tidra::test::WriteFile(Dir() / "Data.dat", content);
        int stat = -1;
        ConstructEnterData("Data.dat", id, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
    }
    // Runs GetOutPutTime from 00:00 to the end given.
    void Run(const DateTime& end) {
        // Results from an earlier call are wiped first; the -1 in count and stat shows up if the
        // call leaves either unset.
        list = Array1D<DateTime>();
        on = false;
        count = -1;
        stat = -1;
        GetOutPutTime(id, At(0), end, "OUTPUT_TIME", FromFile, list, on, &count, &stat);
    }
    void ExpectList(const std::vector<DateTime>& expected) {
        EXPECT_EQ(stat, 0);
        ASSERT_TRUE(on);
        // The sizes must agree before the loop: a failed ASSERT returns from here, so expected is
        // not indexed past its end. The list counts from 1 and the vector from 0.
        ASSERT_EQ(count, static_cast<int>(expected.size()));
        ASSERT_TRUE(list.Allocated());
        ASSERT_EQ(list.LBound(), 1);
        ASSERT_EQ(list.UBound(), count);
        for (int i = 1; i <= count; ++i)
            EXPECT_TRUE(list(i) == expected[i - 1]) << "instant " << i << ": " << testing::PrintToString(list(i));
    }

    EnterDataHandle id = nullptr;
    Array1D<DateTime> list;
    bool on = false;
    int count = -1;
    int stat = -1;
};

// A lone value is the interval, and the offset is then 0: 3600 up to 03:00 gives 0, 3600, 7200 and
// 10800 s, with the end listed once.
TEST_F(ModuleEnterDataOutputTime, SingleIntervalStartsAtTheStart) {
    Load("OUTPUT_TIME : 3600\n");
    Run(At(3));
    ExpectList({At(0), At(1), At(2), At(3)});
}

// The last value is the interval and the one before it the offset to repeat from. With the end at
// 37800 s, the repeat after 36000 s would be 39600 s, so the end takes its place. With the end at
// 36000 s the last repeat falls on it and is not doubled.
TEST_F(ModuleEnterDataOutputTime, LastRepeatIsReplacedByTheEnd) {
    Load("OUTPUT_TIME : 0 3600\n");
    Run(At(10, 30));
    ExpectList({At(0), At(1), At(2), At(3), At(4), At(5), At(6), At(7), At(8), At(9), At(10), At(10, 30)});
    Run(At(10));
    ExpectList({At(0), At(1), At(2), At(3), At(4), At(5), At(6), At(7), At(8), At(9), At(10)});
}

// Only the last value, 3600, is an interval. The offsets 0, 1800 and 7200 are taken as they stand,
// and the repeats go on from 7200 s: 03:00, 04:00 and so on to 06:00.
TEST_F(ModuleEnterDataOutputTime, ExplicitOffsetsThenRepeats) {
    Load("OUTPUT_TIME : 0 1800 7200 3600\n");
    Run(At(6));
    ExpectList({At(0), At(0, 30), At(2), At(3), At(4), At(5), At(6)});
}

// Offsets are not sorted, and the repeats start from the last one written, not the largest. From
// 7200 and 0 they run on from 0, so 02:00 is listed twice.
TEST_F(ModuleEnterDataOutputTime, OffsetsKeepTheirOrder) {
    Load("OUTPUT_TIME : 7200 0 3600\n");
    Run(At(3));
    ExpectList({At(2), At(0), At(1), At(2), At(3)});
}

// The instants are reached in their order: those from the first after the
// end on never are. Said, with the line, the file and the values; a list
// whose first instant lies after the end is off (the run writes none of it).
TEST_F(ModuleEnterDataOutputTime, InstantsAfterTheEndAreWarned) {
    // The run ends at 10800 s. Offset 20000 is past it, so it and what follows are dropped, even
    // 3600, which by itself would fit; the end closes the list after 0 and 1800.
    Load("REMARK : x\nOUTPUT_TIME : 0 1800 20000 3600 600\n");
    Run(At(3));
    ExpectList({At(0), At(0, 30), At(3)});
    EXPECT_NE(Output().Out().find("WARNING; KEYWORD; Line 2 of Data.dat: OUTPUT_TIME : 0 1800 20000 3600 600 gives "
                                  "instants after the run's end, 10800 s after its start: the output keeps the 2 "
                                  "before it and ends with the run."),
              std::string::npos)
        << Output().Out();
    // In the second line offset 0 lies inside the run, but it comes after 20000 and so does not
    // rescue the output.
    for (const char* content : {"OUTPUT_TIME : 20000 3600\n", "OUTPUT_TIME : 20000 0 3600\n"}) {
        SCOPED_TRACE(content);
        Output().Clear();
        KillEnterData(id);
        Load(content);
        Run(At(3));
        EXPECT_EQ(stat, 0);
        EXPECT_FALSE(on);
        EXPECT_EQ(count, 0);
        EXPECT_NE(Output().Out().find("WARNING; KEYWORD; Line 1 of Data.dat: OUTPUT_TIME : 20000 "),
                  std::string::npos)
            << Output().Out();
        EXPECT_NE(Output().Out().find(" gives no output instant (its first instant, 20000 s after the run's start, "
                                      "lies after the run's end, 10800 s after its start): this output is off."),
                  std::string::npos)
            << Output().Out();
    }
    // The values as the line writes them, not as 4-byte reals show them.
    Output().Clear();
    KillEnterData(id);
    // As a 4-byte real 99999999 becomes 100000000, so the expected text can only come from the
    // line itself.
    Load("OUTPUT_TIME : 99999999 600\n");
    Run(At(3));
    EXPECT_FALSE(on);
    EXPECT_NE(Output().Out().find("Line 1 of Data.dat: OUTPUT_TIME : 99999999 600 gives no output instant (its "
                                  "first instant, 99999999 s after the run's start,"),
              std::string::npos)
        << Output().Out();
    // Each warning counts.
    EXPECT_EQ(WarningCount(), 4);
}

// An offset equal to the end, 10800 s, is kept, and the closing end is still added after it, so
// 03:00 is listed twice. A repeat that falls on the end is listed once.
TEST_F(ModuleEnterDataOutputTime, EndAtTheLastExplicitInstant) {
    Load("OUTPUT_TIME : 0 10800 3600\n");
    Run(At(3));
    ExpectList({At(0), At(3), At(3)});
}

// The 240th value, 60, has to act as the interval: 239 instants at the start plus one repeat at 60
// s make 240. If the nines counted, the interval would be 9 and the 60 just another offset.
TEST_F(ModuleEnterDataOutputTime, OnlyTheFirst240ValuesCount) {
    // 239 offsets of 0, the interval 60 as the 240th value, then 60 values of 9.
    std::string line = "OUTPUT_TIME :";
    for (int i = 0; i < 239; ++i) line += " 0";
    line += " 60";
    for (int i = 0; i < 60; ++i) line += " 9";
    Load(line + "\n");
    Run(At(0, 1));
    ASSERT_TRUE(on);
    ASSERT_EQ(count, 240);
    EXPECT_TRUE(list(239) == At(0));
    EXPECT_TRUE(list(240) == At(0, 1));
}

TEST_F(ModuleEnterDataOutputTime, NoOutputLeavesTheListAlone) {
    // A single value of 0 or less, an interval of 0 or less, or no keyword at all.
    for (const char* content : {"OUTPUT_TIME : 0\n", "OUTPUT_TIME : -5\n", "OUTPUT_TIME : 0 0\n",
                                "OUTPUT_TIME : 0 600 -60\n", "OTHER : 5\n"}) {
        SCOPED_TRACE(content);
        if (id) KillEnterData(id);
        Load(content);
        // The list already has bounds 1 to 2 and a known first date, and on starts true, so the
        // checks show that the call switches the output off without touching the list.
        Array1D<DateTime> kept(1, 2);
        kept(1) = At(7);
        on = true;
        count = -1;
        stat = -1;
        GetOutPutTime(id, At(0), At(3), "OUTPUT_TIME", FromFile, kept, on, &count, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_FALSE(on);
        EXPECT_EQ(count, 0);
        ASSERT_EQ(kept.UBound(), 2);
        EXPECT_TRUE(kept(1) == At(7));
    }
}

// One unreadable value among good ones is fatal; the list is not built from the values that could
// be read.
TEST_F(ModuleEnterDataOutputTime, FatalErrors) {
    Load("BAD_TIME : 0 x 3600\n");
    bool outputs = false;
    EXPECT_FATAL_REPORT(GetOutPutTime(id, At(0), At(3), "BAD_TIME", FromFile, list, outputs),
                        "OutPutTimeInternal - EnterData - ERR02");
    int state = 0;
    Ready(id, state);
    EXPECT_EQ(state, tidra::IDLE_) << "the read lock is released while the stop unwinds";
}

TEST_F(ModuleEnterDataOutputTime, SmallIntervalsStillEndAtTheEnd) {
    // Many steps of a fraction of a second: rounding may leave the last place
    // short of the end time, which still closes the list.
    Load("OUTPUT_TIME : 0 0.003\n");
    Run(At(0, 1));
    ASSERT_TRUE(on);
    // 60 / 0.003 is 20000 steps, or 20001 instants if the sums were exact. The list is sized as 2
    // + 20000 + 1 = 20003 places, and here all of them are filled before a step reaches the end.
    EXPECT_EQ(count, 20003);
    EXPECT_TRUE(list(count) == At(0, 1)) << testing::PrintToString(list(count - 1));
    // Neighbours may be equal but must not go back in time. ASSERT stops at the first bad pair
    // instead of reporting thousands.
    for (int i = 2; i <= count; ++i) ASSERT_TRUE(list(i - 1) <= list(i)) << i;
}

// A hundred years is about 3.2e9 s; at a step of 0.000001 s that is about 3.2e15 places, far more
// than an int count can hold.
TEST_F(ModuleEnterDataOutputTime, ListTooLongForItsCount) {
    Load("OUTPUT_TIME : 0 0.000001\n");
    EXPECT_FATAL_REPORT(Run(D(2102, 1, 1)), "OutPutTimeInternal - EnterData - ERR04");
}

TEST_F(ModuleEnterDataOutputTime, MoreThanTenMillionPlacesStopBeforeAllocating) {
    // A 22-byte line over a day asks for 86,400,003 places, over a week for
    // 604,800,003: refused at once, whatever memory the machine has.
    Load("OUTPUT_TIME : 0 0.001\n");
    Array1D<DateTime> kept(1, 2);
    // The places are 2 + span / interval + 1: for the day, 86400 / 0.001 = 86,400,000, plus 3.
    for (const DateTime& end : {D(2002, 1, 2), D(2002, 1, 8)}) {
        SCOPED_TRACE(testing::PrintToString(end));
        bool outputs = false;
        EXPECT_FATAL_REPORT(GetOutPutTime(id, At(0), end, "OUTPUT_TIME", FromFile, kept, outputs),
                            "OutPutTimeInternal - EnterData - ERR04");
        EXPECT_EQ(kept.UBound(), 2) << "the caller's list is left alone";
        int state = 0;
        Ready(id, state);
        EXPECT_EQ(state, tidra::IDLE_);
    }
}

TEST_F(ModuleEnterDataOutputTime, TenMillionPlacesAreTheLimit) {
    // Offsets 0 and 1 s: n = 2 + span + 1 places, of which span + 1 are used.
    Load("OUTPUT_TIME : 0 1\n");
    const DateTime start = At(0);
    // One place too many: 2 + 9,999,998 + 1 = 10,000,001.
    EXPECT_FATAL_REPORT(Run(start + 9'999'998), "OutPutTimeInternal - EnterData - ERR04");
    // One second less asks for exactly 10,000,000 places and is accepted. Only 9,999,998 are used,
    // and the upper bound checked below shows that the returned list is cut to those.
    Run(start + 9'999'997);
    ASSERT_TRUE(on);
    ASSERT_EQ(count, 9'999'998);
    ASSERT_EQ(list.LBound(), 1);
    ASSERT_EQ(list.UBound(), count);
    EXPECT_TRUE(list(1) == start);
    EXPECT_TRUE(list(2) == start + 1);
    EXPECT_TRUE(list(count) == start + 9'999'997);
}

// A null handle and a write-locked instance are reported through stat instead of stopping the
// program, and the locked case leaves count and list as they were.
TEST_F(ModuleEnterDataOutputTime, RefusedInstance) {
    EnterDataHandle none = nullptr;
    GetOutPutTime(none, At(0), At(3), "OUTPUT_TIME", FromFile, list, on, &count, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
    Load("OUTPUT_TIME : 3600\n");
    Write_Lock_EnterData(id);
    count = -1;
    GetOutPutTime(id, At(0), At(3), "OUTPUT_TIME", FromFile, list, on, &count, &stat);
    EXPECT_EQ(stat, tidra::WRITE_LOCKED_);
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(list.Allocated());
    Write_Unlock_EnterData(id);
    // A read-locked instance is served.
    Read_Lock_EnterData(id);
    // The call takes a read lock of its own, so it has to work on top of the one held here.
    Run(At(1));
    ExpectList({At(0), At(1)});
    Read_Unlock_EnterData(id);
}

// The keyword stands both outside the block (600) and inside it (1800). Half-hour steps prove that
// the inner one was read; 600 would give seven instants up to 01:00.
TEST_F(ModuleEnterDataOutputTime, SearchInsideABlock) {
    Load("OUTPUT_TIME : 600\n<begin>\nOUTPUT_TIME : 1800\n<end>\n");
    int client = 0;
    bool found = false;
    // The block has to be extracted before a FromBlock search, and the client number it hands back
    // is what Block_Unlock needs afterwards.
    ExtractBlockFromBuffer(id, client, "<begin>", "<end>", found);
    ASSERT_TRUE(found);
    GetOutPutTime(id, At(0), At(1), "OUTPUT_TIME", FromBlock, list, on, &count, &stat);
    Block_Unlock(id, client);
    ExpectList({At(0), At(0, 30), At(1)});
}

// ---------------------------------------------------------------------------
// ReadTime

using ModuleEnterDataReadTime = ModuleEnterDataOutputTime;

TEST_F(ModuleEnterDataReadTime, ReadsSixNumbers) {
    Load("START : 2002 1 2 3 4 5.5\nSHORT : 2002 1 2 3 4\nWORD : 2002 1 x 3 4 5\n");
    DateTime value;
    int found = -1;
    GetData(value, id, found, {.Keyword = "START", .Client = "ModuleModel"}, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(value == D(2002, 1, 2, 3, 4, 5.5f));

    // SHORT has five numbers and WORD a letter in third place. Both keywords exist, so found is 1
    // although the read fails, and the numbers before the fault are not kept.
    for (const char* keyword : {"SHORT", "WORD"}) {
        SCOPED_TRACE(keyword);
        value = D(1, 1, 1);
        GetData(value, id, found, {.Keyword = keyword}, &stat);
        EXPECT_EQ(stat, tidra::VALUE_READ_ERR_);
        EXPECT_EQ(found, 1);
        EXPECT_TRUE(value == DateTime{}) << "all six fields keep the marker";
    }

    GetData(value, id, found, {.LineNumber = 1}, &stat);
    EXPECT_EQ(stat, tidra::VALUE_READ_ERR_) << "a whole line starts with its keyword";
    int state = 0;
    Ready(id, state);
    EXPECT_EQ(state, tidra::IDLE_);
}

// A missing keyword is not an error: stat stays 0 and found is 0. The value becomes the default
// or, without one, an unset DateTime, and the description then goes to the message log.
TEST_F(ModuleEnterDataReadTime, MissingKeywordTakesTheDefault) {
    Load("OTHER : 1\n");
    DateTime value = D(1, 1, 1);
    int found = -1;
    GetData(value, id, found, {.Keyword = "END", .Default = D(2003, 4, 5)}, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(value == D(2003, 4, 5));
    GetData(value, id, found, {.Description = "End of the run", .Keyword = "END"}, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(value == DateTime{});
    EXPECT_NE(tidra::test::ReadFile(Dir() / MessageLogName()).find("End of the run"), std::string::npos);
}

TEST_F(ModuleEnterDataReadTime, ByLineNumber) {
    Load("<dates>\n2002 12 31 23 59 59\n");
    DateTime value;
    int found = 0;
    GetData(value, id, found, {.LineNumber = 2}, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(value == D(2002, 12, 31, 23, 59, 59));
}

// Unlike GetOutPutTime, which leaves count alone when refused, this call clears both the value and
// found, so a caller cannot mistake an old date for a new one.
TEST_F(ModuleEnterDataReadTime, RefusalResetsValueAndFound) {
    Load("START : 2002 1 2 3 4 5\n");
    Write_Lock_EnterData(id);
    DateTime value = D(1, 1, 1);
    int found = 7;
    GetData(value, id, found, {.Keyword = "START"}, &stat);
    EXPECT_EQ(stat, tidra::WRITE_LOCKED_);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(value == DateTime{});
    Write_Unlock_EnterData(id);
}

// Exactly one of keyword and line number must be given. Breaking that stops the program even
// though stat is passed, and the instance is still left idle.
TEST_F(ModuleEnterDataReadTime, NeitherOrBothKeywordAndLineNumberStop) {
    Load("START : 2002 1 2 3 4 5\n");
    DateTime value;
    int found = 0;
    EXPECT_STOP(GetData(value, id, found, {}, &stat), "Subroutine GetData (ReadTime); module ModuleEnterData. ERR01.");
    EXPECT_STOP(GetData(value, id, found, {.LineNumber = 1, .Keyword = "START"}, &stat),
                "Subroutine GetData (ReadTime); module ModuleEnterData. ERR02.");
    int state = 0;
    Ready(id, state);
    EXPECT_EQ(state, tidra::IDLE_);
}

TEST_F(ModuleEnterDataReadTime, LookUpIsLogged) {
    Load("START : 2002 1 2 3 4 5\n");
    DateTime value;
    int found = 0;
    GetData(value, id, found, {.Keyword = "START", .Default = D(1999, 1, 1), .Client = "ModuleModel"}, &stat);
    const auto lines = tidra::test::ReadLines(Dir() / UsedKeywordLogName());
    ASSERT_FALSE(lines.empty()) << UsedKeywordLogName();
    // The newest look-up is the last line of the log. It shows the default, 1999, even though the
    // keyword was found, next to the value read, 2002.
    const std::string& entry = lines.back();
    EXPECT_EQ(entry.substr(0, 7), " START ");
    EXPECT_NE(entry.find("ModuleModel"), std::string::npos);
    EXPECT_NE(entry.find("1999.000"), std::string::npos) << entry;
    EXPECT_NE(entry.find("From File"), std::string::npos);
    EXPECT_NE(entry.find("2002.000"), std::string::npos) << entry;
}

}  // namespace

// Keyword data files: loading, the line buffer, the split of a line and the
// typed look-ups with their used-keyword log entries.
#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace ModuleEnterData;
using namespace tidra;
using namespace tidra::test;

// Checks the whole path of a keyword data file: a file is written to the test's folder, loaded
// into an instance behind an EnterDataHandle, split line by line into keyword and value, and read
// back through the typed GetData look-ups. Each look-up reports through three channels that are
// checked together: the value, the found count and the status. An instance keeps its lines after
// the file is closed, and its lock state is shared by every handle on it, so many tests end by
// asking for IDLE_ to prove that a stop or a refusal left no lock behind. Files, message log and
// used-keyword log are found by relative name, so each test depends on the folder set up by
// TempDirTest.
inline namespace TIDRA_FILE_ID {

// Owns the instances that a test loads, so that a test can end early on a failed ASSERT without
// freeing anything itself. A test that kills or deletes an instance on its own has to call Forget
// first.
class EnterDataFileTest : public TempDirTest {
protected:
    // The status starts at -1 so that a call that does not set it fails the check. The checks here
    // do not end the test, so a failed load puts a null handle in the list, which the later delete
    // accepts. Loading twice under the default name overwrites the file, which does no harm to the
    // first instance because its lines are held in memory.
    EnterDataHandle Load(std::string_view content, const std::string& name = "data.dat") {
        WriteFile(name, content);
        EnterDataHandle id = nullptr;
        int stat = -1;
        ConstructEnterData(name, id, nullptr, 1, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_NE(id, nullptr);
        loaded_.push_back(id);
        return id;
    }
    // Erases by pointer value, so it has to run while the handle still points at the instance.
    // KillEnterData sets the handle to null, and a Forget after it would leave the old pointer in
    // the list to be deleted a second time in TearDown.
    void Forget(EnterDataHandle id) { std::erase(loaded_, id); }
    // Reads the log from disk at each call, so two calls can be compared to see whether a look-up
    // in between added an entry.
    std::vector<std::string> KeywordLog() { return ReadLines(UsedKeywordLogName()); }
    void TearDown() override {
        // Deletes the instances directly and not through KillEnterData, which stops when the last
        // holder is still under the block lock; a test that failed halfway may leave one so.
        for (auto* id : loaded_) delete id;
        TempDirTest::TearDown();
    }

private:
    // Holds each loaded instance once, whatever number of handles a test attaches to it, so each
    // is freed once.
    std::vector<EnterDataHandle> loaded_;
};

// Returns the state as a value so that it can stand inside a check. A null handle is a valid
// argument and gives NOT_CONSTRUCTED_.
int ReadyOf(EnterDataHandle id) {
    int ready = 0;
    Ready(id, ready);
    return ready;
}

// The text starts as a word that no test file contains, so an output that was not written shows up
// in the comparison. Trailing blanks are dropped because GetFullBufferLine pads its output to the
// width asked for; tests of the padding itself call it directly.
std::string Line(EnterDataHandle id, int n, std::size_t width = 1024) {
    std::string text = "untouched";
    int stat = -1;
    GetFullBufferLine(id, n, text, width, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    return TrimRight(text);
}

// A field of a used-keyword log line, trailing blanks dropped.
std::string Field(const std::string& line, std::size_t column, std::size_t width) {
    // Columns count from 1, hence the step back by one for substr. The size check comes first
    // because substr throws when it starts past the end, so a line that is too short gives an
    // empty field and an ordinary failed comparison.
    return line.size() < column ? std::string() : TrimRight(line.substr(column - 1, width));
}
// The six fields of one log line in the order in which they stand there, as text without padding.
struct LogEntry {
    std::string Keyword, Client, Default, Where, Value, Case;
};
// The fields are parted by one column each: 25 characters from column 2 end at 26, and the next
// field starts at 28. The last one, 3 characters from column 167, ends at 169, the full length
// checked first. That check is an EXPECT because an ASSERT cannot be used in a function that
// returns a value.
LogEntry Entry(const std::string& line) {
    EXPECT_EQ(line.size(), 169u) << line;
    return {Field(line, 2, 25), Field(line, 28, 25), Field(line, 54, 25),
            Field(line, 80, 25), Field(line, 106, 60), Field(line, 167, 3)};
}

// ---------------------------------------------------------------------------
class ModuleEnterDataLoad : public EnterDataFileTest {};

TEST_F(ModuleEnterDataLoad, StoresEveryLineLeftAdjustedAndCut) {
    // 1033 characters in all. The cut at 1024 keeps the 3 blanks and 1021 of the x, and the blanks
    // go afterwards; in the other order 1024 x would be left.
    const std::string longLine = "   " + std::string(1030, 'x');
    // Mixes line ends on purpose: CR LF, a bare LF, and none at the end. The backslashes of the
    // last line have to come through as they are, since Windows paths are ordinary values.
    EnterDataHandle id = Load("  DT : 60  \r\n\n\tTAB: 1\r\n" + longLine + "\nlast:  \\no\\end");
    int size = 0, stat = -1;
    GetBufferSize(id, size, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    ASSERT_EQ(size, 5);
    EXPECT_EQ(Line(id, 1), "DT : 60");        // CR dropped, leading blanks removed
    EXPECT_EQ(Line(id, 2), "");               // an empty line counts
    EXPECT_EQ(Line(id, 3), "\tTAB: 1");       // a tab is no blank
    EXPECT_EQ(Line(id, 4), std::string(1021, 'x'));  // cut to 1024 before left-adjusting
    EXPECT_EQ(Line(id, 5), "last:  \\no\\end");      // last line without a line end
    std::string padded;
    // The output takes exactly the width asked for: the 7 characters of "DT : 60" get 3 blanks at
    // width 10 and lose 3 characters at width 4.
    GetFullBufferLine(id, 1, padded, 10, &stat);
    EXPECT_EQ(padded, "DT : 60   ");
    GetFullBufferLine(id, 1, padded, 4, &stat);
    EXPECT_EQ(padded, "DT :");
    EXPECT_EQ(ReadyOf(id), IDLE_);
    EXPECT_EQ(id->Header.Users, 1);
}

// A line that loses text to the cut is named in the message log (and on the
// screen): its values may still read, some lost or a number shortened.
TEST_F(ModuleEnterDataLoad, ALineThatLosesTextIsNamed) {
    // The name with its colon and blanks takes 17 characters, so the line is exactly 1024 long,
    // the longest that loses nothing. One more character is enough for a warning.
    const std::string kept = "LAYERTHICKNESS : " + std::string(1024 - 17, '1');
    struct Case {
        std::string Text;
        std::string Warning;  // the end of the log's last line; empty: no warning
    };
    const Case cases[] = {
        {"A : 1\n" + kept + "\n", ""},
        {"A : 1\n" + kept + "      \r\n", ""},  // only blanks cut
        {"A : 1\n" + kept + " 2\n", "Line 2 of cut.dat is longer than 1024 characters: only its first 1024 are read."},
        {kept + "2\nA : 1\n" + kept + "2\n" + kept + "2",
         "Line 1 of cut.dat is longer than 1024 characters: only its first 1024 are read (and so for 2 more lines)."},
    };
    for (const Case& c : cases) {
        // The log grows over the cases, so each is judged by what it adds to the count before its
        // own load.
        const std::size_t before = ReadLines(MessageLogName()).size();
        EnterDataHandle id = Load(c.Text, "cut.dat");
        const std::vector<std::string> log = ReadLines(MessageLogName());
        if (c.Warning.empty()) {
            EXPECT_EQ(log.size(), before);
        } else {
            // An ASSERT, since the lines below look at the last entry, which would belong to an
            // earlier case, or not exist, if this load had written nothing.
            ASSERT_EQ(log.size(), before + 1);
            EXPECT_TRUE(log.back().ends_with(c.Warning)) << log.back();
            EXPECT_TRUE(log.back().starts_with("WARNING")) << log.back();
        }
        // Frees the instance within the round, so it has to leave the list before the delete or
        // TearDown would free it again.
        Forget(id);
        delete id;
    }
}

// A line end closes a line and does not open another: "A 1\nB 2\n" has 2 lines, a lone "\n" has 1
// and an empty file has 0. A look-up in the empty file is an ordinary miss, answered by the
// default with a success status.
TEST_F(ModuleEnterDataLoad, FinalLineEndAddsNoLineAndEmptyFileHasNone) {
    int size = -1;
    GetBufferSize(Load("A 1\nB 2\n"), size);
    EXPECT_EQ(size, 2);
    GetBufferSize(Load("\n", "one.dat"), size);
    EXPECT_EQ(size, 1);
    EnterDataHandle empty = Load("", "empty.dat");
    GetBufferSize(empty, size);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(empty->LineStart.empty());
    int found = -1, value = 0, stat = -1;
    GetData(value, empty, found, {.Keyword = "A", .Default = 5}, &stat);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(stat, SUCCESS_);
}

// A file too large for the memory it may take ends in a fatal report, and
// leaves neither an instance nor its unit behind.
TEST_F(ModuleEnterDataLoad, FileBeyondTheMemoryItMayTakeStops) {
    // One line of 4096 characters, four times the cap set below. The length of a single line does
    // not matter to the load otherwise, as longer lines are just cut.
    WriteFile("big.dat", std::string(4096, 'x') + "\n");
    EnterDataHandle id = nullptr;
    {
        // The cap lives until the end of this inner block, so the checks after it run without the
        // limit.
        ScopedAllocationCap cap(1024);
        EXPECT_FATAL_REPORT(ConstructEnterData("big.dat", id),
                            "ConstructEnterData - ModuleEnterData - not enough memory for the file");
    }
    EXPECT_EQ(id, nullptr);
    EXPECT_FALSE(platform::IsFileOpen("big.dat"));
}

TEST_F(ModuleEnterDataLoad, HoldsAtMostTwiceTheFileInMemory) {
    // A column of short numbers, a file of empty lines' worth of keyword lines,
    // and a field file of long rows; each after look-ups that scan every line.
    struct Case {
        // The row is repeated 5000 times between a first and a last keyword line; the flag tells
        // whether a keyword index is expected for a file of such rows.
        std::string name, row;
        bool indexed;
    };
    const std::vector<Case> cases = {
        {"column.dat", "0.5\n", false},
        {"keywords.dat", "DT : 60\n", false},
        {"field.dat", "  1.2345 2.3456 3.4567 4.5678 5.6789\n", true},
    };
    for (const Case& c : cases) {
        std::string text = "FIRST : 1\n";
        for (int n = 0; n < 5000; ++n) text += c.row;
        text += "LAST : 2\n";
        EnterDataHandle id = Load(text, c.name);
        int found = 0, value = 0;
        GetData(value, id, found, {.Keyword = "LAST"});
        EXPECT_EQ(value, 2) << c.name;
        GetData(value, id, found, {.Keyword = "NONE", .Default = 3});
        EXPECT_EQ(found, 0) << c.name;
        EXPECT_EQ(id->Index.Built, c.indexed) << c.name;
        // Counts capacity and not size, so memory that a vector reserved and does not use counts
        // against the limit too.
        const std::size_t held = id->Text.capacity() + id->LineStart.capacity() * sizeof(id->LineStart[0]) +
                                 id->Index.Keys.capacity() * sizeof(id->Index.Keys[0]) +
                                 id->Index.BadLines.capacity() * sizeof(int);
        // The short rows are the tight case. The text of column.dat is 10 + 5000 * 4 + 9 = 20019
        // characters, so the limit is 40102 bytes. With the text itself held, 20083 bytes are left
        // for 5002 lines, about four bytes for each. A wider entry per line, spare capacity or an
        // index would break the limit.
        EXPECT_LE(held, 2 * text.size() + 64) << c.name;
    }
}

TEST_F(ModuleEnterDataLoad, MissingFileLeavesHandlesFreeAndCreatesTheLogs) {
    // The second handle starts as a non-null address that is not an instance and is not followed,
    // so the null found afterwards proves that a failed load clears it.
    EnterDataHandle id = nullptr, second = reinterpret_cast<EnterDataHandle>(&id);
    int stat = -1;
    ConstructEnterData("nothere.dat", id, &second, 1, &stat);
    EXPECT_EQ(stat, FILE_NOT_FOUND_ERR_);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(ReadyOf(id), NOT_CONSTRUCTED_);
    EXPECT_EQ(MessageLogName(), "Error_and_Messages_1.log");
    EXPECT_EQ(UsedKeywordLogName(), "UsedKeyWords_1.dat");
    EXPECT_TRUE(platform::FileExists("Error_and_Messages_1.log"));
    EXPECT_TRUE(platform::FileExists("UsedKeyWords_1.dat"));
}

// A handle that already holds an instance is not loaded again. Without a second handle the call is
// refused, with the present state IDLE_ as its status and the old lines kept; with one, the second
// handle is attached to the same instance and the user count rises to 2.
TEST_F(ModuleEnterDataLoad, HandleThatHoldsAnInstance) {
    EnterDataHandle id = Load("A 1\n");
    EnterDataHandle kept = id;
    WriteFile("other.dat", "B 2\n");
    int stat = -1;
    ConstructEnterData("other.dat", id, nullptr, 1, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_EQ(id, kept);
    EXPECT_EQ(id->BufferSize, 1);
    EXPECT_EQ(Line(id, 1), "A 1");
    EnterDataHandle second = nullptr;
    ConstructEnterData("other.dat", id, &second, 1, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, id);
    EXPECT_EQ(id->Header.Users, 2);
}

TEST_F(ModuleEnterDataLoad, FileNameLeftAdjustedAndCutToTheField) {
    // Longer than the 128 characters of the first query and shorter than the 256 of the second, so
    // one name shows both the cut and the padding: 150 + 106 = 256. The file itself opens under
    // the full name, so the cut belongs to the query and not to the load.
    const std::string name(150, 'n');
    WriteFile(name, "A 1\n");
    EnterDataHandle id = nullptr;
    int stat = -1;
    ConstructEnterData("   " + name + "  ", id, nullptr, 1, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    std::string out;
    GetFileName(id, out, 128, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(out, std::string(128, 'n'));
    GetFileName(id, out, 256, &stat);
    EXPECT_EQ(out, name + std::string(106, ' '));
    int unit = 0;
    GetEnterDataUnit(id, unit, &stat);
    EXPECT_GE(unit, 8);
    EXPECT_FALSE(platform::IsUnitConnected(unit));  // the file is closed after loading
    // This instance did not come from Load, so the test has to free it itself.
    KillEnterData(id, &stat);
    EXPECT_EQ(stat, SUCCESS_);
}

// Three loads that stop at different stages: an unknown form number, a file that is already open
// and a folder in place of a file. After each the handle has to be null. The order matters, as the
// first stop must leave data.dat closed for the next step to open it on a unit of its own.
TEST_F(ModuleEnterDataLoad, StopsWhileLoadingFreeTheInstance) {
    WriteFile("data.dat", "A 1\n");
    EnterDataHandle id = nullptr;
    EXPECT_STOP(ConstructEnterData("data.dat", id, nullptr, 4), "Subroutine ConstructEnterData1; module ModuleEnterData. ERR04a.");
    EXPECT_EQ(id, nullptr);
    EXPECT_FALSE(platform::IsFileOpen("data.dat"));
    ASSERT_TRUE(platform::OpenUnit(40, "data.dat", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_STOP(ConstructEnterData("data.dat", id), "SUBROUTINE ConstructEnterData1; Module ModuleEnterData. ERR02.");
    EXPECT_EQ(id, nullptr);
    // Has to come before the last load, which reads data.dat again and would stop with ERR02 while
    // unit 40 still holds it.
    platform::CloseUnit(40);
    std::filesystem::create_directory("folder");
    EXPECT_STOP(ConstructEnterData("folder", id), "Subroutine ConstructEnterData1; module ModuleEnterData. ERR06.");
    EXPECT_EQ(id, nullptr);
    EXPECT_FALSE(platform::IsFileOpen("folder"));
    int stat = -1;
    ConstructEnterData("data.dat", id, nullptr, 3, &stat);  // binary form reads text lines too
    EXPECT_EQ(stat, SUCCESS_);
    KillEnterData(id);
}

TEST_F(ModuleEnterDataLoad, AccessorsRefuseWhatTheyCannotRead) {
    EnterDataHandle none = nullptr;
    // 77 is not a size that could be read here, so finding it again shows that a refused call
    // leaves the output alone.
    int size = 77, stat = -1;
    GetBufferSize(none, size, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(size, 77);
    EnterDataHandle id = Load("A 1\n");
    Write_Lock_EnterData(id);
    GetBufferSize(id, size, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    Write_Unlock_EnterData(id);
    Read_Lock_EnterData(id);
    GetBufferSize(id, size, &stat);  // a read-locked instance still answers
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(size, 1);
    Read_Unlock_EnterData(id);
    // A line number outside the buffer: -99 and the output left alone.
    for (int n : {0, 2, -999999}) {
        // Set anew in each round, so a write by one bad number cannot hide behind another. The
        // numbers are the two next to the valid range of 1 to 1, and the marker that an integer
        // look-up leaves when it finds nothing, which a caller might pass on as a line number.
        std::string text = "kept";
        GetFullBufferLine(id, n, text, 20, &stat);
        EXPECT_EQ(stat, UNDEFINED_ERR_);
        EXPECT_EQ(text, "kept");
    }
    EXPECT_EQ(ReadyOf(id), IDLE_);
}

TEST_F(ModuleEnterDataLoad, KillOfTheLastHolderUnderTheBlockLockStops) {
    EnterDataHandle id = Load("A 1\n");
    EnterDataHandle second = nullptr;
    AssociateEnterData(id, second);
    int client = 0;
    bool found = true;
    // Neither marker is in the file, and the block lock is held afterwards all the same: the kill
    // below is refused until Block_Unlock is called with the client number received here. A caller
    // therefore has to unlock whether or not a block was found.
    ExtractBlockFromBuffer(id, client, "<b>", "<e>", found);
    KillEnterData(second);  // another holder is left: only this handle is cleared
    EXPECT_EQ(second, nullptr);
    // The refused kill leaves handle and instance usable, which the unlock on the next line relies
    // on.
    EXPECT_STOP(KillEnterData(id), "Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR03.");
    Block_Unlock(id, client);
    // Comes before the kill, which frees the instance and sets the handle to null.
    Forget(id);
    KillEnterData(id);
    EXPECT_EQ(id, nullptr);
}

// ---------------------------------------------------------------------------
class ModuleEnterDataScanLine : public TempDirTest {};

TEST_F(ModuleEnterDataScanLine, SplitRules) {
    struct Case {
        std::string line;
        // The place, counted from 1, of the colon or blank that parts keyword and value: 4 for "DT
        // : 60". A line without either gives the place just after its end, 8 for "KEYWORD". 0
        // means that not even that place exists, and the whole line is then value.
        int position;
        std::string keyword, value;
    };
    // Fills the line to its last character. With 1023 characters the blank after the text is still
    // character 1024 and the text is a keyword; with 1024 no place is left for it and the text
    // becomes the value.
    const std::string full(1024, 'x');
    const std::vector<Case> cases = {
        {"DT : 60", 4, "DT", "60"},
        {"DT:60 remark", 3, "DT", "60 remark"},
        {"FILE : C:\\run\\a.dat", 6, "FILE", "C:\\run\\a.dat"},    // a later colon is value
        {"FILE C:\\run\\a.dat", 5, "FILE", "C:\\run\\a.dat"},      // drive colon after a blank
        {"FILE C:/run/a.dat", 5, "FILE", "C:/run/a.dat"},
        {"KEY:/abc def", 9, "KEY:/abc", "def"},                      // colon then slash: first blank
        {"KEY:\\abc", 9, "KEY:\\abc", ""},                           // ... the blank after the line
        {"KEY VALUE", 4, "KEY", "VALUE"},
        {"KEYWORD", 8, "KEYWORD", ""},
        {"A\tB", 4, "A\tB", ""},
        {"FILE :\t..\\data\\a.dat\t", 6, "FILE", "..\\data\\a.dat"},  // tabs around a value are not part of it
        {"FORMAT\t:\tASCII_COL", 8, "FORMAT", "ASCII_COL"},
        {"LIST : a\tb", 6, "LIST", "a\tb"},                        // ... a tab within it is
        {"", 1, "", ""},
        {": x", 1, "", "x"},
        {full, 0, "", full},                                         // 1024 characters, no blank
        {std::string(1023, 'x'), 1024, std::string(1023, 'x'), ""},
        {"<BeginX> : y", 10, "<BeginX>", "y"},
    };
    for (const Case& c : cases) {
        // Starts from a position that no split gives, so a line that ScanLine leaves untouched
        // fails the check.
        KeywordLine line{c.line, -5};
        ScanLine(line);
        EXPECT_EQ(line.ValuePosition, c.position) << c.line;
        EXPECT_EQ(KeywordPart(line), c.keyword) << c.line;
        EXPECT_EQ(ValueText(line), c.value) << c.line;
    }
}

// Blanks after the colon do not save the line, and neither does an earlier blank that could have
// parted it: in "A B C:" the colon is still taken as the separator. The output is cleared in each
// round because it is compared as a whole.
TEST_F(ModuleEnterDataScanLine, ColonAtTheEndStops) {
    for (const char* text : {"DT :", "DT:   ", ":", "A B C:"}) {
        Output().Clear();
        KeywordLine line{text, 0};
        EXPECT_STOP(ScanLine(line), "Subroutine ScanLine; Module ModuleEnterData. ERR01.");
        EXPECT_EQ(Output().Out(), "\n Found : at the end of line.\n") << text;
    }
}

TEST_F(ModuleEnterDataScanLine, CompareKeyword) {
    EXPECT_TRUE(CompareKeyword("DT", "DT   "));
    EXPECT_FALSE(CompareKeyword("dt", "DT"));
    EXPECT_TRUE(CompareKeyword("dt", "DT", false));
    EXPECT_TRUE(CompareKeyword("Max_Z1", "mAX_z1", false));
    EXPECT_FALSE(CompareKeyword(" DT", "DT", false));  // leading blanks count
    EXPECT_TRUE(CompareKeyword("", "   "));
    // Bracket and brace differ by 32 in their codes, just as a capital and its small letter do,
    // and so do the two bytes on the next line. Folding by that bit alone, or by a locale's rules,
    // could make them equal.
    EXPECT_FALSE(CompareKeyword("[", "{", false));      // only A to Z fold
    EXPECT_FALSE(CompareKeyword("\xC9", "\xE9", false));
}

// The numbers are checked because callers pass them as search types. Each output is optional, so a
// caller can ask for one and pass null for the others.
TEST_F(ModuleEnterDataScanLine, ExtractTypes) {
    int a = 0, b = 0, c = 0;
    GetExtractType(&a, &b, &c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    GetExtractType(nullptr, nullptr, &c);
}

// ---------------------------------------------------------------------------
class ModuleEnterDataGetData : public EnterDataFileTest {};

TEST_F(ModuleEnterDataGetData, FirstLineInRangeWinsAndCaseMatters) {
    EnterDataHandle id = Load("<b>\nDT : 30\n<e>\nDT : 60\ndt : 90\n");
    float dt = 0;
    int found = 0, stat = -1;
    GetData(dt, id, found, {.Keyword = "DT"}, &stat);
    EXPECT_EQ(dt, 30.0f);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(stat, SUCCESS_);
    GetData(dt, id, found, {.Keyword = "Dt"}, &stat);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(dt, NullReal4);
    GetData(dt, id, found, {.Keyword = "Dt", .MatchCase = false}, &stat);
    EXPECT_EQ(dt, 30.0f);
    GetData(dt, id, found, {.Keyword = "dt"}, &stat);
    EXPECT_EQ(dt, 90.0f);
}

// A look-up that misses and has no default succeeds with found 0 and leaves a marker, so a caller
// that ignores found goes on with these values.
TEST_F(ModuleEnterDataGetData, MarkersOfEveryType) {
    EnterDataHandle id = Load("A 1\n");
    int found = 5, stat = -1;
    int i = 0;
    float r = 0;
    double d = 0;
    std::string s;
    GetData(i, id, found, {.Keyword = "X"}, &stat);
    EXPECT_EQ(i, -999999);
    GetData(r, id, found, {.Keyword = "X"}, &stat);
    EXPECT_EQ(r, -9.9e15f);
    EXPECT_EQ(static_cast<double>(r), -9899999475269632.0);
    GetData(d, id, found, {.Keyword = "X"}, &stat);
    EXPECT_EQ(d, -9899999475269632.0);
    // The 8-byte marker is the 4-byte one widened, and -9.9e15 has no exact 4-byte form. Comparing
    // a double with the literal -9.9e15 therefore does not recognise a missing value; the constant
    // NullReal8 has to be used.
    EXPECT_NE(d, -9.9e15);
    GetData(s, 20, id, found, {.Keyword = "X"}, &stat);
    // The marker is 12 asterisks, treated like any other text: filled with 8 blanks in a field of
    // 20 and cut to 5 in a field of 5.
    EXPECT_EQ(s, "************        ");
    GetData(s, 5, id, found, {.Keyword = "X"}, &stat);
    EXPECT_EQ(s, "*****");
    std::vector<double> v(3, 1.0);
    GetData(std::span<double>(v), id, found, {.Keyword = "X"}, &stat);
    EXPECT_EQ(v, std::vector<double>(3, -9899999475269632.0));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(stat, SUCCESS_);
}

// The keyword is there, so a default does not step in: the integer gets its marker and not 3.
// Number look-ups report found 1 with a read error, a logical takes the bare keyword as true and a
// string becomes blank. A vector counts values and not lines, so its found is 0.
TEST_F(ModuleEnterDataGetData, KeywordWithoutValue) {
    EnterDataHandle id = Load("ALONE\n");
    int found = 0, stat = -1, i = 0;
    float r = 0;
    double d = 0;
    bool b = false;
    std::string s;
    GetData(i, id, found, {.Keyword = "ALONE", .Default = 3}, &stat);
    EXPECT_EQ(i, NullInteger);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    GetData(r, id, found, {.Keyword = "ALONE"}, &stat);
    EXPECT_EQ(r, NullReal4);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    GetData(d, id, found, {.Keyword = "ALONE"}, &stat);
    EXPECT_EQ(d, NullReal8);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    GetData(b, id, found, {.Keyword = "ALONE"}, &stat);
    EXPECT_TRUE(b);
    EXPECT_EQ(stat, SUCCESS_);
    GetData(s, 8, id, found, {.Keyword = "ALONE"}, &stat);
    EXPECT_EQ(s, std::string(8, ' '));
    EXPECT_EQ(found, 1);
    std::vector<float> v(2);
    GetData(std::span<float>(v), id, found, {.Keyword = "ALONE"}, &stat);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    // With no elements there is nothing that could fail to read, hence success where the vector of
    // two gave an error.
    GetData(std::span<float>(), id, found, {.Keyword = "ALONE"}, &stat);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(stat, SUCCESS_);
}

// A number look-up takes the first item of the value and leaves the remark after it. D is accepted
// as an exponent letter, so 1.5D3 is 1500. An integer does not accept 1.0.
TEST_F(ModuleEnterDataGetData, NumbersOfScalars) {
    EnterDataHandle id = Load(
        "I : -12 remark\nR : 0.1\nD : 0.1\nE : 1.5D3\nBIG : 1e40\nBAD : 1.2.3\nINTR : 1.0\nNUL : , 5\n"
        "ROUND : 1.0000000596046447753906250000000001\n");
    int found = 0, stat = -1, i = 0;
    float r = 0;
    double d = 0;
    GetData(i, id, found, {.Keyword = "I"}, &stat);
    EXPECT_EQ(i, -12);
    EXPECT_EQ(stat, SUCCESS_);
    GetData(r, id, found, {.Keyword = "R"}, &stat);
    EXPECT_EQ(r, 0.1f);
    GetData(d, id, found, {.Keyword = "D"}, &stat);
    EXPECT_EQ(d, 0.1);
    GetData(d, id, found, {.Keyword = "E"}, &stat);
    EXPECT_EQ(d, 1500.0);
    // Rounded once from the decimal text: above the half-way point between 1 and the next 4-byte real.
    GetData(r, id, found, {.Keyword = "ROUND"}, &stat);
    // The text lies 1e-34 above the half-way point, far below what an 8-byte real can tell apart
    // near 1. Read through a double it would fall on the half-way point itself, and rounding to
    // even would then give 1.0.
    EXPECT_EQ(r, 1.00000011920928955078125f);
    // 1e40 is beyond the 4-byte range and 1.2.3 is not a number. The default of 7 is not used for
    // either, since it stands in for a missing keyword and not for a bad value.
    for (const char* key : {"BIG", "BAD"}) {
        GetData(r, id, found, {.Keyword = key, .Default = 7.0f}, &stat);
        EXPECT_EQ(stat, VALUE_READ_ERR_) << key;
        EXPECT_EQ(r, NullReal4) << key;
        EXPECT_EQ(found, 1);
    }
    GetData(i, id, found, {.Keyword = "INTR"}, &stat);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    GetData(i, id, found, {.Keyword = "NUL"}, &stat);  // a null value leaves the marker
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(i, NullInteger);
}

TEST_F(ModuleEnterDataGetData, ColonAtTheEndStopsOnlyWhenScanned) {
    EnterDataHandle id = Load("A : 1\nBROKEN :\nB : 2\n");
    int found = 0, value = 0;
    GetData(value, id, found, {.Keyword = "A"});
    EXPECT_EQ(value, 1);
    EXPECT_STOP(GetData(value, id, found, {.Keyword = "B"}), "Subroutine ScanLine; Module ModuleEnterData. ERR01.");
    EXPECT_EQ(ReadyOf(id), IDLE_);  // the read lock went with the stop
    EXPECT_STOP(GetData(value, id, found, {.Keyword = "MISSING", .Default = 1}),
                "Subroutine ScanLine; Module ModuleEnterData. ERR01.");
    // No value is checked: the point is that the call returns, although the broken line stands
    // before the one asked for.
    GetData(value, id, found, {.LineNumber = 3});  // by number nothing is scanned
}

TEST_F(ModuleEnterDataGetData, LongFilesKeepTheScanMeaning) {
    // Enough lines for the keyword index; the answers must be those of a plain scan.
    std::string text = "FIRST : 1\n";
    for (int n = 0; n < 500; ++n) text += "ROW" + std::to_string(n) + " " + std::to_string(n) + " a remark\n";
    text += "<b>\n";
    for (int n = 0; n < 200; ++n) text += "IN" + std::to_string(n) + " : " + std::to_string(n) + " a remark\n";
    text += "KEY : 2\n<e>\nKEY : 3\nLATE :\nKEY : 4\n";
    EnterDataHandle id = Load(text);
    int found = 0, value = 0, client = 0, stat = -1;
    GetData(value, id, found, {.Keyword = "KEY"}, &stat);
    EXPECT_EQ(value, 2);
    // Shows that the index is really in use. Number of lines alone does not ensure that, as
    // column.dat with its 5002 lines gets none, and on a plain scan the rest of the test would
    // prove nothing about the index.
    EXPECT_TRUE(id->Index.Built);
    GetData(value, id, found, {.Keyword = "ROW499"});
    EXPECT_EQ(value, 499);
    GetData(value, id, found, {.Keyword = "row499", .MatchCase = false});
    EXPECT_EQ(value, 499);
    EXPECT_STOP(GetData(value, id, found, {.Keyword = "NOPE"}), "Subroutine ScanLine; Module ModuleEnterData. ERR01.");
    bool blockFound = false;
    ExtractBlockFromBuffer(id, client, "<b>", "<e>", blockFound, nullptr, nullptr, &stat);
    ASSERT_TRUE(blockFound);
    GetData(value, id, found, {.SearchType = FromBlock, .Keyword = "IN150"});
    EXPECT_EQ(value, 150);
    GetData(value, id, found, {.SearchType = FromBlock, .Keyword = "ROW3", .Default = -1});
    EXPECT_EQ(found, 0);
    EXPECT_EQ(value, -1);
    Block_Unlock(id, client);
}

// After a keyword, 0 is false and 1 is true, any other integer as in TWO stops, and text that is
// no integer, such as 0.0 or yes, counts as true because the keyword is there. On a numbered line
// the same word gives false.
TEST_F(ModuleEnterDataGetData, Logicals) {
    EnterDataHandle id = Load("F : 0\nT : 1\nR : 0.0\nW : yes\nTWO : 2\nyes\n0\n");
    struct Case {
        const char* keyword;
        bool value;
    };
    for (const Case& c : {Case{"F", false}, Case{"T", true}, Case{"R", true}, Case{"W", true}}) {
        // Starts as the opposite of the expected value, so a look-up that leaves it alone fails.
        bool b = !c.value;
        int found = 0, stat = -1;
        GetData(b, id, found, {.Keyword = c.keyword}, &stat);
        EXPECT_EQ(b, c.value) << c.keyword;
        EXPECT_EQ(found, 1);
        EXPECT_EQ(stat, SUCCESS_);
    }
    bool b = true;
    int found = 0;
    GetData(b, id, found, {.LineNumber = 6});  // a word on a numbered line is false
    EXPECT_FALSE(b);
    GetData(b, id, found, {.LineNumber = 7});
    EXPECT_FALSE(b);
    b = true;
    GetData(b, id, found, {.Keyword = "NONE"});
    EXPECT_FALSE(b);
    GetData(b, id, found, {.Keyword = "NONE", .Default = true});
    EXPECT_TRUE(b);
    // Drops what earlier calls may have printed, since the message below is compared with the
    // whole output.
    Output().Clear();
    EXPECT_STOP(GetData(b, id, found, {.Keyword = "TWO"}),
                "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR03.");
    EXPECT_EQ(Output().Out(), "\n Value in front of a logical keyword must be 0 or 1.\n Keyword: \n TWO\n");
    // A refused look-up still clears the found count.
    EnterDataHandle none = nullptr;
    int stat = -1;
    found = 1;
    GetData(b, none, found, {.Keyword = "T"}, &stat);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    const auto log = KeywordLog();
    // Four entries from the loop and two for NONE. The two numbered lines, the stop on TWO and the
    // refused null handle add none.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(Entry(log[0]).Value, "FALSE");
    EXPECT_EQ(Entry(log[0]).Default, "Do not have");
    EXPECT_EQ(Entry(log[5]).Default, "TRUE");
    EXPECT_EQ(Entry(log[5]).Value, "TRUE");
}

// A string takes the whole value, remark and inner blanks included. Text from the file that does
// not fit its field stops the program instead of being cut: 12345 reads into 5 characters and
// stops at 4. A default is cut without a word.
TEST_F(ModuleEnterDataGetData, StringsAgainstTheirField) {
    EnterDataHandle id = Load("NAME : my file name  remark\nEXACT : 12345\nEMPTY :  x\n");
    std::string s;
    int found = 0, stat = -1;
    GetData(s, 30, id, found, {.Keyword = "NAME"}, &stat);
    EXPECT_EQ(s, CutPad("my file name  remark", 30));
    GetData(s, 5, id, found, {.Keyword = "EXACT"}, &stat);
    EXPECT_EQ(s, "12345");
    EXPECT_STOP(GetData(s, 4, id, found, {.Keyword = "EXACT"}), "GetData (ReadString_New); ModuleEnter_Data. ERR04.");
    EXPECT_EQ(ReadyOf(id), IDLE_);
    GetData(s, 4, id, found, {.Keyword = "MISSING", .Default = "longer default"}, &stat);  // no check on a default
    EXPECT_EQ(s, "long");
    EXPECT_EQ(stat, SUCCESS_);
    GetData(s, 13, id, found, {.LineNumber = 2}, &stat);  // a numbered line is the whole text
    EXPECT_EQ(s, "EXACT : 12345");
    // The numbered line has 13 characters, so 12 is one too few, and the check on the length
    // covers numbered lines as well.
    EXPECT_STOP(GetData(s, 12, id, found, {.LineNumber = 2}), "GetData (ReadString_New); ModuleEnter_Data. ERR04.");
}

// The number of blank-separated words, up to the size of the vector, decides how many values are
// read. The status is a success when that number of words matches the elements, and
// VALUE_READ_ERR_ when there are fewer or more, even if the values themselves were read well.
TEST_F(ModuleEnterDataGetData, Vectors) {
    EnterDataHandle id = Load(
        "V3 : 1 2 3\nJOINED : 1,2,3\nSLASH : 1 / 3\nREMARK : 1 2 remark here\nREP : 3*7 1\nCOMMA : 1 , 2\n");
    int found = 0, stat = -1;
    std::vector<int> v(3);
    GetData(std::span<int>(v), id, found, {.Keyword = "V3"}, &stat);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(found, 3);
    EXPECT_EQ(stat, SUCCESS_);
    GetData(std::span<int>(v), id, found, {.Keyword = "JOINED"}, &stat);
    // "1,2,3" has no blanks and is one word, so one value is read and the other two elements keep
    // the marker.
    EXPECT_EQ(v, (std::vector<int>{1, NullInteger, NullInteger}));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    GetData(std::span<int>(v), id, found, {.Keyword = "SLASH"}, &stat);
    EXPECT_EQ(v, (std::vector<int>{1, NullInteger, NullInteger}));
    EXPECT_EQ(found, 3);  // the slash and the words after it count
    EXPECT_EQ(stat, SUCCESS_);
    std::vector<int> two(2), four(4, 9);
    GetData(std::span<int>(two), id, found, {.Keyword = "REMARK"}, &stat);
    EXPECT_EQ(two, (std::vector<int>{1, 2}));
    // Both elements are filled, yet the line has four words for two elements, so the status still
    // reports an error. A caller that allows remarks has to go by found.
    EXPECT_EQ(found, 2);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    // Taken just before the failing look-up, to show that a vector that fails on a word leaves no
    // trace in the log.
    const std::size_t before = KeywordLog().size();
    GetData(std::span<int>(v), id, found, {.Keyword = "REMARK"}, &stat);  // the remark's first word fails
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(v, (std::vector<int>{1, 2, NullInteger}));
    EXPECT_EQ(KeywordLog().size(), before);  // no log entry
    EXPECT_EQ(ReadyOf(id), IDLE_);
    GetData(std::span<int>(four), id, found, {.Keyword = "REP"}, &stat);  // a repeat is one word
    // "3*7 1" has two words, so two values are read, and the repeat supplies both of them: 7 and
    // 7. The 1 is not reached, and the remaining elements get the marker in place of the 9 they
    // started with.
    EXPECT_EQ(four, (std::vector<int>{7, 7, NullInteger, NullInteger}));
    EXPECT_EQ(found, 2);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    GetData(std::span<int>(v), id, found, {.Keyword = "COMMA"}, &stat);  // a lone comma is a word without a value
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    // Not found: the default fills every element; without one the integer member says so.
    GetData(std::span<int>(v), id, found, {.Keyword = "NONE", .Default = 4}, &stat);
    EXPECT_EQ(v, (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(stat, SUCCESS_);
    GetData(std::span<int>(v), id, found, {.Keyword = "NONE"}, &stat);
    EXPECT_EQ(stat, KEYWORD_NOT_FOUND_ERR_);
    std::vector<float> r(2);
    GetData(std::span<float>(r), id, found, {.Keyword = "NONE"}, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    std::vector<double> d(3);
    // By number the line is read from its first character, keyword included, so the name has to be
    // read as a number and fails.
    GetData(std::span<double>(d), id, found, {.LineNumber = 1}, &stat);  // "V3" is no number
    EXPECT_EQ(stat, UNDEFINED_ERR_);
}

TEST_F(ModuleEnterDataGetData, ByLineNumber) {
    EnterDataHandle id = Load("<b>\n  1.5 2.5 3.5\n<e>\n");
    // Far more elements than the line has numbers, the way to read a row of unknown length: found
    // gives the 3 values read, and the error status just says that the row did not fill the
    // vector.
    std::vector<float> row(200);
    int found = 0, stat = -1;
    // The search type has no say when a line number is given; an unknown one stops a look-up by
    // keyword, as StopsOfEveryMember shows.
    GetData(std::span<float>(row), id, found, {.SearchType = 99, .LineNumber = 2}, &stat);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(stat, VALUE_READ_ERR_);
    EXPECT_EQ(row[2], 3.5f);
    EXPECT_EQ(row[3], NullReal4);
    EXPECT_TRUE(KeywordLog().empty());  // numbered lines are not logged
    // Outside the buffer: nothing read, the marker stays, -99, the lock released.
    float value = 1;
    GetData(value, id, found, {.LineNumber = 4}, &stat);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(value, NullReal4);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    GetData(std::span<float>(row), id, found, {.LineNumber = 0}, &stat);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(row[0], NullReal4);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    // A logical keeps what it held when the line number is outside the buffer, whereas a keyword
    // that is not found sets it to false or to its default.
    bool b = true;
    GetData(b, id, found, {.LineNumber = -1}, &stat);
    EXPECT_TRUE(b);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_EQ(ReadyOf(id), IDLE_);
    EXPECT_TRUE(KeywordLog().empty());
}

// For each type, a look-up with neither a line number nor a keyword stops with the first text and
// one with both stops with the second, so exactly one of them has to be given. The texts differ in
// wording between the types and are compared as they stand.
TEST_F(ModuleEnterDataGetData, StopsOfEveryMember) {
    EnterDataHandle id = Load("A 1\n");
    int found = 0, i = 0;
    float r = 0;
    double d = 0;
    bool b = false;
    std::string s;
    std::vector<int> vi(1);
    std::vector<float> vr(1);
    std::vector<double> vd(1);
    EXPECT_STOP(GetData(i, id, found), "GetData (ReadInteger_New); ModuleEnter_Data. ERR01.");
    EXPECT_STOP(GetData(i, id, found, {.LineNumber = 1, .Keyword = "A"}), "GetData (ReadInteger_New); ModuleEnter_Data. ERR02.");
    EXPECT_STOP(GetData(r, id, found), "GetData (ReadReal_New); ModuleEnter_Data. ERR01.");
    EXPECT_STOP(GetData(r, id, found, {.LineNumber = 1, .Keyword = "A"}), "GetData (ReadReal_New); ModuleEnter_Data. ERR02.");
    EXPECT_STOP(GetData(d, id, found), "GetData (ReadDble_New); ModuleEnter_Data. ERR01.");
    EXPECT_STOP(GetData(d, id, found, {.LineNumber = 1, .Keyword = "A"}), "GetData (ReadDble_New); ModuleEnter_Data. ERR02.");
    EXPECT_STOP(GetData(b, id, found), "GetData (ReadLogical_New); ModuleEnter_Data. ERR01.");
    EXPECT_STOP(GetData(b, id, found, {.LineNumber = 1, .Keyword = "A"}), "GetData (ReadLogical_New); ModuleEnter_Data. ERR02.");
    EXPECT_STOP(GetData(s, 9, id, found), "GetData (ReadString_New); ModuleEnter_Data. ERR01.");
    EXPECT_STOP(GetData(s, 9, id, found, {.LineNumber = 1, .Keyword = "A"}), "GetData (ReadString_New); ModuleEnter_Data. ERR02.");
    EXPECT_STOP(GetData(std::span<int>(vi), id, found), "Error 01 ReadIntegerVector_New - ModuleEnter_Data");
    EXPECT_STOP(GetData(std::span<int>(vi), id, found, {.LineNumber = 1, .Keyword = "A"}), "Error 02 ReadIntegerVector_New - ModuleEnter_Data");
    EXPECT_STOP(GetData(std::span<float>(vr), id, found), "Error 01 ReadRealVector_New - ModuleEnter_Data");
    EXPECT_STOP(GetData(std::span<float>(vr), id, found, {.LineNumber = 1, .Keyword = "A"}), "Error 02 ReadRealVector_New - ModuleEnter_Data");
    EXPECT_STOP(GetData(std::span<double>(vd), id, found), "Error 01 ReadDbleVector_New - ModuleEnter_Data");
    EXPECT_STOP(GetData(std::span<double>(vd), id, found, {.LineNumber = 1, .Keyword = "A"}), "Error 02 ReadDbleVector_New - ModuleEnter_Data");
    Output().Clear();
    EXPECT_STOP(GetData(i, id, found, {.SearchType = 4, .Keyword = "A"}), "Subroutine LookForLineInBlock; Module ModuleEnterData. ERR01.");
    EXPECT_EQ(Output().Out(), "\n Error SearchType_ = 0. \n");
    EXPECT_EQ(ReadyOf(id), IDLE_);
    // Checked after a long run of stops: one read lock left behind by any of them would show here
    // as a reader.
    EXPECT_EQ(id->Header.Readers, 0);
}

// A description asks for a note in the message log when the keyword is missing. A default makes
// the keyword optional, so the second look-up writes nothing and the log keeps its five lines.
TEST_F(ModuleEnterDataGetData, MissingKeywordDescription) {
    EnterDataHandle id = Load("A 1\n");
    int found = 0, i = 0, stat = -1;
    GetData(i, id, found, {.Description = "Time step", .Keyword = "DT"}, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    GetData(i, id, found, {.Description = "Unused", .Keyword = "DT", .Default = 2}, &stat);  // a default: no entry
    const auto lines = ReadLines(MessageLogName());
    EXPECT_EQ(lines, (std::vector<std::string>{"", "", "Time step", "Keyword: DT not found", ""}));
    // The message log refuses: each member stops with its own text.
    Write_Lock_ErrorFile();
    float r = 0;
    double d = 0;
    bool b = false;
    std::string s;
    std::vector<int> vi(1);
    std::vector<float> vr(1);
    std::vector<double> vd(1);
    // Gives no default, because with one no note would be written and the look-up would not meet
    // the locked log. The same options serve the integer and the integer vector.
    const GetDataOptions<int> o{.Description = "x", .Keyword = "DT"};
    EXPECT_STOP(GetData(i, id, found, o), "GetData (ReadInteger_New); ModuleEnter_Data. ERR03.");
    EXPECT_STOP(GetData(r, id, found, {.Description = "x", .Keyword = "DT"}), "GetData (ReadReal_New); ModuleEnter_Data. ERR03.");
    EXPECT_STOP(GetData(d, id, found, {.Description = "x", .Keyword = "DT"}), "GetData (ReadDble_New); ModuleEnter_Data. ERR03.");
    EXPECT_STOP(GetData(b, id, found, {.Description = "x", .Keyword = "DT"}), "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR04.");
    EXPECT_STOP(GetData(s, 9, id, found, {.Description = "x", .Keyword = "DT"}), "GetData (ReadString_New); ModuleEnter_Data. ERR03.");
    EXPECT_STOP(GetData(std::span<int>(vi), id, found, o), "Subroutine ReadIntegerVector_New; module ModuleEnterData. ERR01.");
    EXPECT_STOP(GetData(std::span<float>(vr), id, found, {.Description = "x", .Keyword = "DT"}), "Subroutine ReadRealVector_New; module ModuleEnterData. ERR01.");
    EXPECT_STOP(GetData(std::span<double>(vd), id, found, {.Description = "x", .Keyword = "DT"}), "Subroutine ReadDbleVector_New; module ModuleEnterData. ERR01.");
    // The stops above left this lock in place, each member being refused in turn, so it has to be
    // undone by hand.
    Write_Unlock_ErrorFile();
    EXPECT_EQ(ReadyOf(id), IDLE_);
}

TEST_F(ModuleEnterDataGetData, RefusedByTheInstanceState) {
    EnterDataHandle id = Load("A 1\n");
    int found = 7, value = 5, stat = -1;
    EnterDataHandle none = nullptr;
    GetData(value, none, found, {.Keyword = "A"}, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(value, 5);
    // A refused number look-up leaves found as it was, unlike a logical one, which clears it. A
    // caller has to look at the status before trusting found.
    EXPECT_EQ(found, 7);
    Write_Lock_EnterData(id);
    std::string s = "kept";
    GetData(s, 10, id, found, {.Keyword = "A"}, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_EQ(s, "kept");
    Write_Unlock_EnterData(id);
    Read_Lock_EnterData(id);
    GetData(value, id, found, {.Keyword = "A"}, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(value, 1);
    // The look-up takes a read lock of its own and gives it back, so the count returns to the one
    // taken by the test and not to 0.
    EXPECT_EQ(id->Header.Readers, 1);
    Read_Unlock_EnterData(id);
    EXPECT_TRUE(KeywordLog().size() == 1u);  // the refused look-ups wrote nothing
}

// Seven look-ups give six entries, since the one by line number is not logged. An entry shows the
// default even where a value was found, and names the range that was searched and not the place of
// the keyword: N lies inside the block and is logged as "From File".
TEST_F(ModuleEnterDataGetData, UsedKeywordLogEntries) {
    EnterDataHandle id = Load("<b>\nDT : 60\nN : 3\nV : 1.5 2.5\nNAME : some name\n<e>\n");
    int found = 0, n = 0, client = 0;
    float dt = 0;
    double d = 0;
    std::string s;
    std::vector<float> v(2);
    std::vector<int> none(2);
    bool blockFound = false;
    ExtractBlockFromBuffer(id, client, "<b>", "<e>", blockFound);
    GetData(dt, id, found, {.SearchType = FromBlock, .Keyword = "DT", .Default = 30.0f, .Client = "ModuleHydro"});
    GetData(n, id, found, {.Keyword = "N"});
    GetData(d, id, found, {.Keyword = "MISSING"});
    GetData(std::span<float>(v), id, found, {.Keyword = "V", .Default = 0.5f});
    GetData(std::span<int>(none), id, found, {.Keyword = "NOV", .Default = 4});
    // NAME lies in the outer block, but no inner block has been extracted, so the search has no
    // lines to look at and the default is used.
    GetData(s, 64, id, found, {.SearchType = FromBlockInBlock, .Keyword = "NAME", .Default = "dflt", .MatchCase = false});
    GetData(n, id, found, {.LineNumber = 3});
    Block_Unlock(id, client);
    const auto log = KeywordLog();
    ASSERT_EQ(log.size(), 6u);
    const LogEntry e0 = Entry(log[0]);
    EXPECT_EQ(e0.Keyword, "DT");
    EXPECT_EQ(e0.Client, "ModuleHydro");
    // A 4-byte real is shown with seven significant digits whatever its size: 30.00000, 0.5000000,
    // 1.500000.
    EXPECT_EQ(e0.Default, "30.00000");
    EXPECT_EQ(e0.Where, "From Block");
    EXPECT_EQ(e0.Value, "60.00000");
    EXPECT_EQ(e0.Case, "YES");
    const LogEntry e1 = Entry(log[1]);
    EXPECT_EQ(e1.Client, "Unknown Client");
    EXPECT_EQ(e1.Default, "Do not have");
    EXPECT_EQ(e1.Where, "From File");
    EXPECT_EQ(e1.Value, "3");
    EXPECT_EQ(Entry(log[2]).Value, "-9899999475269632.0");
    EXPECT_EQ(Entry(log[3]).Default, "0.5000000");
    EXPECT_EQ(Entry(log[3]).Value, "1.500000 2.500000");
    EXPECT_EQ(Entry(log[4]).Default, "4");
    EXPECT_EQ(Entry(log[4]).Value, "");  // nothing found: no values shown
    const LogEntry e5 = Entry(log[5]);
    EXPECT_EQ(e5.Where, "From Block In Block");
    EXPECT_EQ(e5.Default, "dflt");
    EXPECT_EQ(e5.Value, "dflt");  // no inner block is current
    EXPECT_EQ(e5.Case, "NO");
}

}  // namespace

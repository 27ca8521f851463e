// Keyword data files: blocks, blocks inside blocks and the block lock.
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "platform/ReadContext.h"
#include "support/TestSupport.h"

#include <filesystem>

#include <string>
#include <vector>

using namespace ModuleEnterData;
using namespace tidra;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class ModuleEnterDataBlocks : public TempDirTest {
protected:
    EnterDataHandle Load(std::string_view content) {
        WriteFile("blocks.dat", content);
        int stat = -1;
        ConstructEnterData("blocks.dat", id_, nullptr, 1, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return id_;
    }
    void TearDown() override {
        delete id_;
        TempDirTest::TearDown();
    }

    struct Step {
        bool Found = false;
        int First = -1, Last = -1, Stat = -1;
    };
    Step Outer(int& client, std::string_view begin = "<b>", std::string_view end = "<e>") {
        Step s;
        ExtractBlockFromBuffer(id_, client, begin, end, s.Found, &s.First, &s.Last, &s.Stat);
        return s;
    }
    Step Inner(int client, std::string_view begin = "<<i>>", std::string_view end = "<<j>>") {
        Step s;
        ExtractBlockFromBlock(id_, client, begin, end, s.Found, &s.First, &s.Last, &s.Stat);
        return s;
    }

    EnterDataHandle id_ = nullptr;
};

void ExpectStep(const auto& s, bool found, int first, int last, int stat) {
    EXPECT_EQ(s.Found, found);
    EXPECT_EQ(s.First, first);
    EXPECT_EQ(s.Last, last);
    EXPECT_EQ(s.Stat, stat);
}

TEST_F(ModuleEnterDataBlocks, NoBlockTakesTheLockAndHandsOutTheClient) {
    Load("A 1\n");
    SeedRandom(42);
    const int expected = static_cast<int>(100000.0 * UniformRandom());
    SeedRandom(42);
    int client = -7;
    ExpectStep(Outer(client), false, NullInt, NullInt, SUCCESS_);
    EXPECT_EQ(client, expected);
    EXPECT_GE(client, 0);
    EXPECT_LE(client, 99999);
    EXPECT_TRUE(id_->BlockLock);
    EXPECT_EQ(id_->BlockClientNumber, client);
    int stat = -1;
    Block_Unlock(id_, client, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_FALSE(id_->BlockLock);
    EXPECT_EQ(id_->BlockClientNumber, NullInt);
    Block_Unlock(id_, client, &stat);
    EXPECT_EQ(stat, NO_BLOCK_LOCK_ERR_);
}

TEST_F(ModuleEnterDataBlocks, ConsecutiveBlocksInFileOrder) {
    Load("<b>\nX : 1\n<e>\nbetween\n<b> : first\nX : 2\n<e>\n<b>\n<e>\n");
    int client = 0;
    ExpectStep(Outer(client), true, 1, 3, SUCCESS_);
    int x = 0, found = 0;
    GetData(x, id_, found, {.SearchType = FromBlock, .Keyword = "X"});
    EXPECT_EQ(x, 1);
    ExpectStep(Outer(client), true, 5, 7, SUCCESS_);
    GetData(x, id_, found, {.SearchType = FromBlock, .Keyword = "X"});
    EXPECT_EQ(x, 2);
    // Releasing the lock keeps the walk's place; the next call takes a new lock.
    Block_Unlock(id_, client);
    ExpectStep(Outer(client), true, 8, 9, SUCCESS_);
    ExpectStep(Outer(client), false, 8, 9, SUCCESS_);  // the previous block's lines, then unset
    EXPECT_EQ(id_->BlockStartLine, NullInt);
    EXPECT_EQ(id_->BlockEndLine, NullInt);
    ExpectStep(Outer(client), true, 1, 3, SUCCESS_);
    int start = 0, end = 0, stat = -1;
    GetBlockSize(id_, client, start, end, FromBlock, &stat);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    start = end = 0;
    GetBlockSize(id_, client, start, end);  // no search type: the block's marker lines
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    GetBlockSize(id_, client, start, end, FromFile, &stat);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 9);
    start = end = 77;
    GetBlockSize(id_, client, start, end, 4, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_EQ(start, 77);
    Block_Unlock(id_, client);
}

TEST_F(ModuleEnterDataBlocks, MarkerMatching) {
    Load("<BeginTimeSerie> : a value\nX 1\n<EndTimeSerie>\n");
    int client = 0;
    ExpectStep(Outer(client, std::string("<BeginTimeSerie>").append(112, ' '), "   <EndTimeSerie>"), true, 1, 3,
               SUCCESS_);
    Block_Unlock(id_, client);
}

TEST_F(ModuleEnterDataBlocks, MarkerCaseMatters) {
    Load("<BeginTimeSerie>\n<EndTimeSerie>\n");
    int client = 0;
    ExpectStep(Outer(client, "<begintimeserie>", "<endtimeserie>"), false, NullInt, NullInt, SUCCESS_);
    ExpectStep(Outer(client, "<BeginTimeSerie>", "<EndTimeSerie>"), true, 1, 2, SUCCESS_);
    Block_Unlock(id_, client);
}

TEST_F(ModuleEnterDataBlocks, BeginWithoutEnd) {
    Load("<b>\n<e>\n<b>\nX 1\n<b>\n<e>\n");
    int client = 0;
    ExpectStep(Outer(client), true, 1, 2, SUCCESS_);
    // The same begin marker again before an end: the new begin line and the previous end.
    ExpectStep(Outer(client), false, 3, 2, BLOCK_END_ERR_);
    ExpectStep(Outer(client), false, 3, 2, BLOCK_END_ERR_);  // the walk does not move on
    Block_Unlock(id_, client);
    RewindBuffer(id_);
    ExpectStep(Outer(client, "<b>", "<b>"), false, 1, NullInt, BLOCK_END_ERR_);  // begin equal to end
    Block_Unlock(id_, client);
}

TEST_F(ModuleEnterDataBlocks, BlocksInsideBlocks) {
    Load("<<i>>\n<<j>>\n"              // 1-2: inner markers outside any outer block
         "<b>\n<<i>>\nY : 1\n<<j>>\n<<i>>\nY : 2\n<<j>>\n<e>\n"  // 3-10
         "<b>\n<<i>>\n<<k>>\nZ 3\n<<l>>\n<<j>>\n<e>\n");         // 11-17
    int client = 0, y = 0, found = 0, stat = -1;
    // No outer block yet: nothing inside.
    Block_Lock(id_);
    client = id_->BlockClientNumber;
    ExpectStep(Inner(client), false, NullInt, NullInt, SUCCESS_);
    ExpectStep(Outer(client), true, 3, 10, SUCCESS_);
    ExpectStep(Inner(client), true, 4, 6, SUCCESS_);
    GetData(y, id_, found, {.SearchType = FromBlockInBlock, .Keyword = "Y"});
    EXPECT_EQ(y, 1);
    ExpectStep(Inner(client), true, 7, 9, SUCCESS_);
    GetData(y, id_, found, {.SearchType = FromBlockInBlock, .Keyword = "Y"});
    EXPECT_EQ(y, 2);
    int start = 0, end = 0;
    GetBlockSize(id_, client, start, end, FromBlockInBlock, &stat);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 9);
    ExpectStep(Inner(client), false, 7, 9, SUCCESS_);
    EXPECT_EQ(id_->BlockInBlockStartLine, NullInt);
    RewindBlock(id_, client, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    ExpectStep(Inner(client), true, 4, 6, SUCCESS_);
    EXPECT_EQ(id_->Header.Readers, 0);  // the search's read lock is gone
    // Level 3 inside the next outer block's inner block.
    ExpectStep(Outer(client), true, 11, 17, SUCCESS_);
    ExpectStep(Inner(client), true, 12, 16, SUCCESS_);
    Step s;
    ExtractBlockFromBlockFromBlock(id_, client, "<<k>>", "<<l>>", s.Found, &s.First, &s.Last, &s.Stat);
    ExpectStep(s, true, 13, 15, SUCCESS_);
    ExtractBlockFromBlockFromBlock(id_, client, "<<k>>", "<<l>>", s.Found, &s.First, &s.Last, &s.Stat);
    ExpectStep(s, false, 13, 15, SUCCESS_);
    EXPECT_EQ(id_->BlockInBlockInBlockStartLine, NullInt);
    // An inner begin without its end: not found, no error.
    RewindBlock(id_, client);
    ExpectStep(Inner(client, "<<k>>", "<<none>>"), false, 13, NullInt, SUCCESS_);
    Block_Unlock(id_, client);
    // Without a client number the rewind needs an idle instance.
    RewindBlock(id_, std::nullopt, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(id_->BlockInBlockStartLine, NullInt);
    EXPECT_EQ(id_->BlockStartLine, 11);
}

TEST_F(ModuleEnterDataBlocks, LockMisuse) {
    Load("<b>\n<<i>>\n<<j>>\n<e>\n<b>\n<e>\n");
    int client = 0, stat = -1;
    ExpectStep(Outer(client), true, 1, 4, SUCCESS_);
    int other = client + 1;
    Step s = Outer(other);
    EXPECT_EQ(s.Stat, BLOCK_LOCKED_ERR_);
    EXPECT_EQ(s.First, -1);  // outputs untouched
    EXPECT_EQ(other, client + 1);
    EXPECT_EQ(id_->BlockStartLine, 1);
    EXPECT_EQ(Inner(other).Stat, UNDEFINED_ERR_);
    RewindBlock(id_, other, &stat);
    EXPECT_EQ(stat, CLIENT_MISMATCH_ERR_);
    EXPECT_STOP(Block_Lock(id_), "Subroutine Block_Lock; module ModuleEnterData. ERR01.");
    int start = 0, end = 0;
    EXPECT_STOP(GetBlockSize(id_, other, start, end), "Subroutine GetBlockSize; module ModuleEnterData. ERR01.");
    EXPECT_EQ(Output().Out(), "\n Client ID mismatch.\n");
    Output().Clear();
    EXPECT_STOP(Block_Unlock(id_, other), "Subroutine Block_Unlock; module ModuleEnterData. ERR01.");
    EXPECT_EQ(Output().Out(), "\n Client ID mismatch.\n");
    EXPECT_STOP(RewindBuffer(id_), "Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR03.");
    EXPECT_STOP(RewindBlock(id_), "Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR03.");
    Block_Unlock(id_, client, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // Without the lock.
    EXPECT_EQ(Inner(client).Stat, UNDEFINED_ERR_);
    GetBlockSize(id_, client, start, end, FromBlock, &stat);
    EXPECT_EQ(stat, NO_BLOCK_LOCK_ERR_);
    RewindBlock(id_, client, &stat);
    EXPECT_EQ(stat, NO_BLOCK_LOCK_ERR_);
    RewindBuffer(id_, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(id_->BlockEndLine, NullInt);
    EXPECT_EQ(id_->BlockStartLine, NullInt);
}

TEST_F(ModuleEnterDataBlocks, InstanceStates) {
    Load("<b>\n<<i>>\n<<j>>\n<e>\n");
    int client = 0, stat = -1;
    EnterDataHandle none = nullptr;
    bool found = true;
    ExtractBlockFromBuffer(none, client, "<b>", "<e>", found, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    Block_Unlock(none, client, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    Write_Lock_EnterData(id_);
    ExtractBlockFromBuffer(id_, client, "<b>", "<e>", found, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_FALSE(id_->BlockLock);
    RewindBuffer(id_, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    Write_Unlock_EnterData(id_);
    // A read-locked instance may still be walked, but not rewound without a client.
    Read_Lock_EnterData(id_);
    ExpectStep(Outer(client), true, 1, 4, SUCCESS_);
    ExpectStep(Inner(client), true, 2, 3, SUCCESS_);
    EXPECT_EQ(id_->Header.Readers, 1);
    RewindBlock(id_, std::nullopt, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    RewindBlock(id_, client, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    Read_Unlock_EnterData(id_);
    Block_Unlock(id_, client);
}

TEST_F(ModuleEnterDataBlocks, ColonAtTheEndStopsTheSearch) {
    Load("<b>\nBAD :\n<e>\n");
    int client = 0;
    Output().Clear();
    EXPECT_STOP(Outer(client), "Subroutine ScanLine; Module ModuleEnterData. ERR01.");
    EXPECT_EQ(Output().Out(), "\n Found : at the end of line.\n");
    EXPECT_FALSE(id_->BlockLock);  // the lock this call took went with the stop
    Block_Lock(id_);
    client = id_->BlockClientNumber;
    EXPECT_STOP(Outer(client), "Subroutine ScanLine; Module ModuleEnterData. ERR01.");
    EXPECT_TRUE(id_->BlockLock);  // a lock the caller held stays held
    Block_Unlock(id_, client);
}

TEST_F(ModuleEnterDataBlocks, LongBlocksWalkAsAScan) {
    // Enough lines for the index: a long table between markers, markers inside rows ignored.
    std::string text = "HEAD 1\n";
    for (int n = 0; n < 300; ++n) text += "<b>\n" + std::to_string(n) + " 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0\n<e>\n";
    text += "<b>\n";
    for (int n = 0; n < 1000; ++n) text += std::to_string(n) + " 0.5 0.25 0.125 0.0625 0.03125\n";
    text += "<e>\nTAIL :\n";
    Load(text);
    int client = 0;
    for (int n = 0; n < 300; ++n) ExpectStep(Outer(client), true, 2 + 3 * n, 4 + 3 * n, SUCCESS_);
    EXPECT_TRUE(id_->Index.Built);
    const Step last = Outer(client);
    ExpectStep(last, true, 902, 1903, SUCCESS_);
    float row[3];
    int found = 0;
    GetData(std::span<float>(row), id_, found, {.LineNumber = 1903 - 1});
    EXPECT_EQ(row[0], 999.0f);
    EXPECT_STOP(Outer(client), "Subroutine ScanLine; Module ModuleEnterData. ERR01.");  // the search reaches TAIL
    Block_Unlock(id_, client);
}

// A block of one value a line: the values are the lines after the begin
// marker, as many as needed; a line of blanks, tabs or a CR is no value, and
// what follows the last value needed is not read (one warning, counted, names
// the block and both counts). Too few values, or a blank line among them,
// leave the note of the stop that follows.
TEST_F(ModuleEnterDataBlocks, BlockOfOneValueALine) {
    const std::string path = (std::filesystem::current_path() / "blocks.dat").string();
    struct Case {
        std::string Text;
        bool Holds;
        std::string Note = {};     // the read-context line after a block that does not hold them
        std::string Warning = {};  // the warning of a block that holds more
        int Wrong = 0;
    };
    const std::vector<Case> cases{
        {"<b>\n1\n2\n3\n\t\n \t \r\n\r\n<e>\n", true},
        {"<b>\n1\n2\n3\n! depths from survey 1998\n4\n<e>\n", true, "",
         "Block <b> at line 1 of " + path +
             " holds 5 values, 3 needed (one value a line): its lines after line 4, the last value needed, are ignored"},
        {"<b>\n1\n2\n\t\n<e>\n", false, "Block <b> at line 1 holds 2 values, 3 needed (one value a line), in " + path, "",
         4},
        {"<b>\n1\n\t\n2\n3\n<e>\n", false,
         "Line 3 holds 0 values, 1 needed (a blank line among the 3 values of block <b> at line 1: one value a line), "
         "in " + path,
         "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        delete id_;
        id_ = nullptr;
        Load(c.Text);
        int client = 0;
        const Step block = Outer(client);
        ASSERT_TRUE(block.Found);
        platform::ResetReadContext();
        Output().Clear();
        const int warnings = WarningCount();
        int wrong = 0;
        EXPECT_EQ(BlockHoldsValues(id_, "<b>", block.First, block.Last, 3, "one value a line", &wrong), c.Holds);
        if (!c.Holds) {
            EXPECT_EQ(platform::ReadContextLine(), c.Note);
            EXPECT_EQ(wrong, c.Wrong);
        }
        EXPECT_EQ(WarningCount(), warnings + (c.Warning.empty() ? 0 : 1));
        EXPECT_EQ(Output().Out(), c.Warning.empty() ? "" : "\n WARNING; KEYWORD; " + c.Warning + ".\n\n");
        Block_Unlock(id_, client);
    }
}

}  // namespace

// ModuleEnterData: blocks between begin and end marker lines, blocks inside
// blocks, and the block lock that guards a walk.
#include "foundation/EnterDataBlocks.h"

#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"

#include <algorithm>

namespace ModuleEnterData {
using namespace tidra;
using namespace detail;

namespace {

// What the search of one level hands back. Status stays SUCCESS_ when no begin marker turns up, so
// the end of a walk shows in Found alone and not as an error.
struct SearchResult {
    bool Found = false;
    int Status = SUCCESS_;
    int First = NullInt;
    int Last = NullInt;
};

// Searches [first, last] for a begin-marker line, then the lines after it for
// the end marker (a second begin marker first ends the search without an end).
// start and end are the pointers of the level searched; they are set, and
// reset when no begin marker is found. beginWithoutEnd is the status of a
// begin marker without its end.
SearchResult SearchLevel(EnterDataInstance& instance, std::string_view beginMarker, std::string_view endMarker,
                         int first, int last, int& start, int& end, int beginWithoutEnd) {
    const std::string_view begin = PrepareMarker(beginMarker);
    const std::string_view finish = PrepareMarker(endMarker);
    SearchResult result;
    const int beginLine = FindKeyLine(instance, ClipRange(instance, first, last), {begin}, true);
    bool endFound = false;
    if (beginLine != 0) {
        start = beginLine;
        int which = 0;
        const int line = FindKeyLine(instance, ClipRange(instance, beginLine + 1, last), {begin, finish}, true, &which);
        if (line != 0 && which == 1) {
            end = line;
            endFound = true;
        }
    }
    // Copied before the reset below: when no begin marker is found, First and Last still carry the
    // lines of the previous block. They describe a new block only when Found is true.
    result.First = start;
    result.Last = end;
    if (beginLine != 0 && endFound) {
        result.Found = true;
    } else if (beginLine != 0) {
        result.Status = beginWithoutEnd;
    } else {
        start = NullInt;
        end = NullInt;
    }
    return result;
}

// Takes the block lock and draws the number that its holder must show in later calls. The clamp
// keeps the number within 0 to 99999 even if the random value reaches 1.
void DrawClientNumber(EnterDataInstance& instance) {
    instance.BlockLock = true;
    instance.BlockClientNumber = std::clamp(static_cast<int>(100000.0 * UniformRandom()), 0, 99999);
}

void ClientMismatch(std::string_view stopText) {
    WriteEmptyLine();
    WriteLine("Client ID mismatch.");
    Stop(stopText);
}

// Levels 2 and 3: the next block inside the current block of the level above.
void ExtractInner(EnterDataHandle EnterDataID, int ClientNumber, std::string_view block_begin,
                  std::string_view block_end, bool& BlockFound, int* FirstLine, int* LastLine, int* STAT, int level) {
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataInstance& instance = *EnterDataID;
    // Inner blocks can be searched only during a walk that already holds the lock. This is tested
    // before the read lock is taken, so a refused call changes neither the pointers nor
    // BlockFound.
    if (!instance.BlockLock || ClientNumber != instance.BlockClientNumber) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    EnterDataReadLock lock(EnterDataID);
    const bool second = level == 2;
    // Level 2 searches inside the block found in the buffer, level 3 inside the block found at
    // level 2. The outer pointers are only read here; start and end are references, so the search
    // moves the instance's own pointers.
    const int outerStart = second ? instance.BlockStartLine : instance.BlockInBlockStartLine;
    const int outerEnd = second ? instance.BlockEndLine : instance.BlockInBlockEndLine;
    int& start = second ? instance.BlockInBlockStartLine : instance.BlockInBlockInBlockStartLine;
    int& end = second ? instance.BlockInBlockEndLine : instance.BlockInBlockInBlockEndLine;
    // Starts after the previous inner block, never on the outer marker lines.
    const int first = std::max(end, outerStart) + 1;
    // A begin marker without its end gives SUCCESS_ at these levels, so the caller learns of it
    // only from BlockFound being false.
    const SearchResult result =
        SearchLevel(instance, block_begin, block_end, first, outerEnd - 1, start, end, SUCCESS_);
    BlockFound = result.Found;
    if (FirstLine) *FirstLine = result.First;
    if (LastLine) *LastLine = result.Last;
    SetStat(STAT, SUCCESS_);
}

}  // namespace

// Does nothing for a null handle, but stops when the lock is already held: a walk cannot be
// started inside another one.
void Block_Lock(EnterDataHandle EnterDataID) {
    if (!EnterDataID) return;
    if (EnterDataID->BlockLock) Stop("Subroutine Block_Lock; module ModuleEnterData. ERR01.");
    DrawClientNumber(*EnterDataID);
}

// Finds the next block of the whole buffer. The first call of a walk takes the lock and returns
// its number in ClientNumber; later calls must pass that number back. The lock stays held after
// the call, even when no block was found, until Block_Unlock gives it back.
void ExtractBlockFromBuffer(EnterDataHandle EnterDataID, int& ClientNumber, std::string_view block_begin,
                            std::string_view block_end, bool& BlockFound, int* FirstLine, int* LastLine, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataInstance& instance = *EnterDataID;
    bool tookLock = false;
    if (!instance.BlockLock) {
        Block_Lock(EnterDataID);
        tookLock = true;
    } else if (ClientNumber != instance.BlockClientNumber) {
        SetStat(STAT, BLOCK_LOCKED_ERR_);
        return;
    }
    // A stop inside the search gives back a lock that this call took, whose
    // number the caller never learnt.
    ScopeExit release([&] {
        if (tookLock) {
            instance.BlockLock = false;
            instance.BlockClientNumber = NullInt;
        }
    });
    const int first = instance.BlockEndLine < 1 ? 1 : instance.BlockEndLine;
    const SearchResult result = SearchLevel(instance, block_begin, block_end, first, instance.BufferSize,
                                            instance.BlockStartLine, instance.BlockEndLine, BLOCK_END_ERR_);
    // From here on the lock belongs to the caller, who receives its number in the next step.
    release.Release();
    ClientNumber = instance.BlockClientNumber;
    BlockFound = result.Found;
    if (FirstLine) *FirstLine = result.First;
    if (LastLine) *LastLine = result.Last;
    SetStat(STAT, result.Status);
}

void ExtractBlockFromBlock(EnterDataHandle EnterDataID, int ClientNumber, std::string_view block_begin,
                           std::string_view block_end, bool& BlockFound, int* FirstLine, int* LastLine, int* STAT) {
    ExtractInner(EnterDataID, ClientNumber, block_begin, block_end, BlockFound, FirstLine, LastLine, STAT, 2);
}

void ExtractBlockFromBlockFromBlock(EnterDataHandle EnterDataID, int ClientNumber, std::string_view block_begin,
                                    std::string_view block_end, bool& BlockFound, int* FirstLine, int* LastLine,
                                    int* STAT) {
    ExtractInner(EnterDataID, ClientNumber, block_begin, block_end, BlockFound, FirstLine, LastLine, STAT, 3);
}

void GetBlockSize(EnterDataHandle EnterDataID, int ClientNumber, int& StartLine, int& EndLine, int SearchType,
                  int* STAT) {
    if (!Enter(Gate::Block, HeaderOf(EnterDataID), STAT)) return;
    const EnterDataInstance& instance = *EnterDataID;
    if (!instance.BlockLock) {
        SetStat(STAT, NO_BLOCK_LOCK_ERR_);
        return;
    }
    // A wrong number stops the run here, whereas RewindBlock reports it through STAT.
    if (ClientNumber != instance.BlockClientNumber) ClientMismatch("Subroutine GetBlockSize; module ModuleEnterData. ERR01.");
    switch (SearchType) {
        case FromFile:
            StartLine = 1;
            EndLine = instance.BufferSize;
            break;
        case FromBlock:
            StartLine = instance.BlockStartLine;
            EndLine = instance.BlockEndLine;
            break;
        case FromBlockInBlock:
            StartLine = instance.BlockInBlockStartLine;
            EndLine = instance.BlockInBlockEndLine;
            break;
        default: SetStat(STAT, UNDEFINED_ERR_); return;
    }
    SetStat(STAT, SUCCESS_);
}

namespace {

// Forgets the inner blocks but keeps the outer one, so that its contents can be walked again from
// the top.
void ResetInner(EnterDataInstance& instance) {
    instance.BlockInBlockStartLine = NullInt;
    instance.BlockInBlockEndLine = NullInt;
    instance.BlockInBlockInBlockStartLine = NullInt;
    instance.BlockInBlockInBlockEndLine = NullInt;
}

// Resets pointers under a write lock; only an idle instance is changed.
template <class Reset>
void RewindWritten(EnterDataHandle EnterDataID, int* STAT, Reset reset) {
    if (!Enter(Gate::Modify, HeaderOf(EnterDataID), STAT)) return;
    Write_Lock_EnterData(EnterDataID);
    reset(*EnterDataID);
    Write_Unlock_EnterData(EnterDataID);
    SetStat(STAT, SUCCESS_);
}

}  // namespace

// Clears the pointers of all three levels. The block lock and its number are left alone.
void RewindBuffer(EnterDataHandle EnterDataID, int* STAT) {
    RewindWritten(EnterDataID, STAT, [](EnterDataInstance& instance) {
        instance.BlockStartLine = NullInt;
        instance.BlockEndLine = NullInt;
        ResetInner(instance);
    });
}

void RewindBlock(EnterDataHandle EnterDataID, std::optional<int> ClientNumber, int* STAT) {
    // Without a number the reset goes through the write lock. With one, the caller is in the
    // middle of a walk, and its block lock and number are checked instead.
    if (!ClientNumber) {
        RewindWritten(EnterDataID, STAT, ResetInner);
        return;
    }
    if (!Enter(Gate::Block, HeaderOf(EnterDataID), STAT)) return;
    EnterDataInstance& instance = *EnterDataID;
    if (!instance.BlockLock) {
        SetStat(STAT, NO_BLOCK_LOCK_ERR_);
        return;
    }
    if (*ClientNumber != instance.BlockClientNumber) {
        SetStat(STAT, CLIENT_MISMATCH_ERR_);
        return;
    }
    ResetInner(instance);
    SetStat(STAT, SUCCESS_);
}

// Ends the walk but keeps the line pointers: a later ExtractBlockFromBuffer goes on behind the
// last block found unless RewindBuffer is called first.
void Block_Unlock(EnterDataHandle EnterDataID, int ClientNumber, int* STAT) {
    if (!Enter(Gate::Block, HeaderOf(EnterDataID), STAT)) return;
    EnterDataInstance& instance = *EnterDataID;
    if (!instance.BlockLock) {
        SetStat(STAT, NO_BLOCK_LOCK_ERR_);
        return;
    }
    if (ClientNumber != instance.BlockClientNumber) ClientMismatch("Subroutine Block_Unlock; module ModuleEnterData. ERR01.");
    instance.BlockLock = false;
    instance.BlockClientNumber = NullInt;
    SetStat(STAT, SUCCESS_);
}

// Only prints the expected layout; what happens after the message is left to the caller.
void WriteValueBlockMissing(std::string_view FileName) {
    WriteEmptyLine();
    WriteLine("Error reading file: " + std::string(FileName));
    WriteLine("    Values should be detween labels:");
    WriteLine("        <ValueBegin>");
    WriteLine("            .");
    WriteLine("            .");
    WriteLine("            .");
    WriteLine("        <ValueEnd>");
}

}  // namespace ModuleEnterData

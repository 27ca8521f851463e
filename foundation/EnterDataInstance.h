// ModuleEnterData: the loaded keyword data file (instance record), its status
// query, locks, associate and kill.
#pragma once

#include "foundation/Instance.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleEnterData {

inline constexpr std::size_t LineLength = 1024;  // width of a stored line and of the file name

struct EnterDataInstance {
    int Unit = tidra::NullInt;
    std::string FileName;
    tidra::InstanceHeader Header;
    // Block lock and the current blocks' line numbers.
    bool BlockLock = false;
    int BlockClientNumber = tidra::NullInt;
    int BlockStartLine = tidra::NullInt;
    int BlockEndLine = tidra::NullInt;
    int BlockInBlockStartLine = tidra::NullInt;
    int BlockInBlockEndLine = tidra::NullInt;
    int BlockInBlockInBlockStartLine = tidra::NullInt;
    int BlockInBlockInBlockEndLine = tidra::NullInt;
    // The line buffer, stored compactly: line i (1-based) is
    // Text[LineStart[i-1], LineStart[i]), left-adjusted, at most LineLength
    // characters, trailing blanks kept only as read. It behaves as if blank-padded
    // to LineLength characters.
    std::string Text;
    std::vector<std::size_t> LineStart;  // BufferSize + 1 offsets, empty with no lines
    std::vector<int> ValuePosition;      // per line, -999999 until a block search scans it
    int BufferSize = 0;

    std::string_view Line(int i) const {
        return std::string_view(Text).substr(LineStart[i - 1], LineStart[i] - LineStart[i - 1]);
    }
};
using EnterDataHandle = EnterDataInstance*;

void Ready(EnterDataHandle EnterDataID, int& STAT);
void Write_Lock_EnterData(EnterDataHandle EnterDataID);
void Write_Unlock_EnterData(EnterDataHandle EnterDataID);
void Read_Lock_EnterData(EnterDataHandle EnterDataID);
void Read_Unlock_EnterData(EnterDataHandle EnterDataID);

void AssociateEnterData(EnterDataHandle EnterDataID, EnterDataHandle& NewID, int* STAT = nullptr);
void AssociateAppEnterData(EnterDataHandle EnterDataID, EnterDataHandle& NewID);
void DeassociateAppEnterData(EnterDataHandle& EnterDataID);
void KillEnterData(EnterDataHandle& EnterDataID, int* STAT = nullptr);
// The destroy step run for the last holder.
void KillEnterData1(EnterDataHandle& EnterDataID);

// Holds a read lock of an instance for the span of one call.
class EnterDataReadLock {
public:
    explicit EnterDataReadLock(EnterDataHandle id) : id_(id) { Read_Lock_EnterData(id_); }
    ~EnterDataReadLock() noexcept(false);
    EnterDataReadLock(const EnterDataReadLock&) = delete;
    EnterDataReadLock& operator=(const EnterDataReadLock&) = delete;

private:
    EnterDataHandle id_;
};

}  // namespace ModuleEnterData

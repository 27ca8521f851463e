// ModuleEnterData: the loaded keyword data file (instance record), its status
// query, locks, associate and kill.
#pragma once

#include "foundation/Instance.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ModuleEnterData {

inline constexpr std::size_t LineLength = 1024;  // width of a stored line and of the file name

// Raw storage of a PagedArray (never null for a non-zero size) and its release.
void* AllocatePages(std::size_t bytes);
void FreePages(void* pointer) noexcept;

// A fixed-size array for the large buffers of a loaded file. Its elements are
// left uninitialised; a large one is asked for in huge pages where the system
// offers them, since touching fresh memory page by page dominates the time of
// loading a big file.
template <class T>
class PagedArray {
public:
    PagedArray() = default;
    explicit PagedArray(std::size_t count)
        : data_(static_cast<T*>(AllocatePages(count * sizeof(T)))), size_(count), capacity_(count) {}
    PagedArray(PagedArray&& other) noexcept { *this = std::move(other); }
    PagedArray& operator=(PagedArray&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;
    ~PagedArray() { FreePages(data_); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    // Forgets the elements from count on (the memory stays allocated).
    void Truncate(std::size_t count) { size_ = count < size_ ? count : size_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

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
    // Text[LineStart[i-1], LineStart[i]), left-adjusted, cut to LineLength
    // characters, without trailing blanks. It behaves as if blank-padded to
    // LineLength characters.
    PagedArray<char> Text;
    PagedArray<std::uint32_t> LineStart;  // BufferSize + 1 offsets, empty with no lines
    int BufferSize = 0;
    std::vector<int> CutLines;  // the lines longer than LineLength, cut at load (ascending)
    // Keyword index over the stored lines, built by the first look-up or block
    // search that scans many lines, unless the lines are so short that the
    // index would cost more than the file itself (such files are scanned).
    struct KeywordIndex {
        bool Built = false;
        PagedArray<std::uint64_t> Keys;   // (hash of the line key << 32) | line number, sorted
        std::vector<int> BadLines;        // lines whose colon ends them (ascending)
    } Index;
    // The record of what the run asked of this file (EnterDataUse.h); -1 for none.
    int UseFile = -1;
    unsigned UseGeneration = 0;

    std::string_view Line(int i) const {
        return std::string_view(Text.data() + LineStart[i - 1], LineStart[i] - LineStart[i - 1]);
    }
};
using EnterDataHandle = EnterDataInstance*;

void Ready(EnterDataHandle EnterDataID, int& STAT);
// The texts of the lock routines below.
const tidra::LockTexts& EnterDataLocks();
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
class EnterDataReadLock : public tidra::ScopedReadLock {
public:
    explicit EnterDataReadLock(EnterDataHandle id) : ScopedReadLock(tidra::HeaderOf(id), EnterDataLocks()) {}
};

}  // namespace ModuleEnterData

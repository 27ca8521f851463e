// ModuleEnterData: loading a keyword data file into the line buffer, its
// accessors, the split of a line into keyword and value, and the search of a
// range of lines for a keyword.
#include "foundation/EnterDataReader.h"

#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataUse.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace ModuleEnterData {
using namespace tidra;

// ===========================================================================
// Lines and keys.
namespace detail {

// Only blanks are dropped, tabs stay; a text of blanks alone gives an empty view.
std::string_view TrimRightView(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

namespace {
std::string_view TrimView(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return TrimRightView(text.substr(first));
}
}  // namespace

// Returns the 1-based place that separates key from value: the colon, else the first blank, else 0
// when a full-width line has neither, and -1 when the colon ends the line. "DT : 60" gives 4, and
// "<begin>", seven characters without a blank, gives 8.
int ScanPosition(std::string_view line) {
    line = line.substr(0, std::min(line.size(), LineLength));
    // The first blank; a line shorter than the field has one right after its end.
    int firstBlank = 0;
    const auto blank = line.find(' ');
    if (blank != std::string_view::npos) {
        firstBlank = static_cast<int>(blank) + 1;
    } else if (line.size() < LineLength) {
        firstBlank = static_cast<int>(line.size()) + 1;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return firstBlank;
    const std::size_t lastNonBlank = line.find_last_not_of(' ');  // the colon is non-blank
    // Text after the colon guarantees that the character at colon + 1 exists.
    if (colon < lastNonBlank) {
        const char next = line[colon + 1];
        // A colon followed by a slash belongs to a path, not to a keyword: "C:\data\x.dat" has 13
        // characters and no blank, so the result is 14 and the whole line becomes the key.
        if (next == '/' || next == '\\') return firstBlank;
        return static_cast<int>(colon) + 1;
    }
    return -1;
}

void ScanLineStop() {
    WriteEmptyLine();
    WriteLine("Found : at the end of line.");
    Stop("Subroutine ScanLine; Module ModuleEnterData. ERR01.");
}

void ScanLineStop(const EnterDataInstance& instance, int line) {
    // Noted before the stop, so that the file, the line number and the text are on record when it
    // is reported.
    NoteLookUp(instance, std::nullopt, line, true, instance.Line(line), true);
    ScanLineStop();
}

void NoteLookUp(const EnterDataInstance& instance, std::optional<std::string_view> keyword, std::optional<int> line,
                bool found, std::string_view value, bool unreadable, std::string_view Why) {
    // The line number is passed on only when no keyword is given, and the reason only when the
    // value was unreadable.
    platform::NoteRead({.File = instance.FileName,
                        .Keyword = keyword.value_or(std::string_view()),
                        .Value = value,
                        .Line = keyword ? 0 : line.value_or(0),
                        .Found = found,
                        .Problem = unreadable ? platform::ReadProblem::ValueUnreadable : platform::ReadProblem::None,
                        .Why = unreadable ? Why : std::string_view()});
}

// Takes the position from ScanPosition and keeps the characters before it: "DT : 60" with 4 leaves
// "DT ", trimmed to "DT". Positions 0 and 1 have nothing before them and give an empty key.
std::string_view KeyOf(std::string_view line, int position) {
    if (position <= 1) return {};
    // Blanks and tabs after a keyword or a block marker are not part of it
    // ("<EndBathymetry><TAB>", "TIDE<TAB>: 1"); a tab before one is.
    const std::string_view key = line.substr(0, std::min(line.size(), static_cast<std::size_t>(position - 1)));
    const auto last = key.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view() : key.substr(0, last + 1);
}

// The 1-based position of the separator is also the 0-based index of the character after it, so
// "DT : 60" with 4 starts at " 60" and gives "60". With a position of 0 or less the whole trimmed
// line is the value.
std::string_view ValueOf(std::string_view line, int position) {
    line = line.substr(0, std::min(line.size(), LineLength));
    // A value is the text after the colon without the blanks and tabs around
    // it: "TOPOGRAPHY :<TAB>..\data\Bed.dat" names the file, as a spreadsheet
    // writes it.
    const auto trim = [](std::string_view text) {
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view();
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    if (position <= 0) return trim(line);
    const auto from = static_cast<std::size_t>(position);
    // A line that is all key, such as a block marker, has its position past the end; it has no
    // value, and substr would throw for a start beyond the size.
    if (from >= line.size()) return {};
    return trim(line.substr(from));
}

// Cut first and trimmed second, in the same order as StoreLines treats the lines, so a marker with
// leading blanks still matches its stored line.
std::string_view PrepareMarker(std::string_view marker) {
    return TrimView(marker.substr(0, std::min(marker.size(), LineLength)));
}

// Line does not check its argument, so both ends are clamped to the stored lines: 0 to 50 in a
// file of 20 lines becomes 1 to 20. A range wholly past the end comes out with First above Last.
LineRange ClipRange(const EnterDataInstance& instance, int first, int last) {
    LineRange range;
    range.First = std::max(first, 1);
    range.Last = std::min(last, instance.BufferSize);
    return range;
}

namespace {

// Without matchCase only the letters A to Z are folded; other bytes must be equal as they stand.
bool SameKey(std::string_view a, std::string_view b, bool matchCase) {
    if (a.size() != b.size()) return false;
    if (matchCase) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The 64-bit state is folded to 32 bits because an index entry needs its other half for the line
// number. Different keys may share a hash, so IndexedFind compares the text as well. Case is not
// folded, which ties the index to case-sensitive searches.
std::uint32_t KeyHash(std::string_view key) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Ranges shorter than this are scanned line by line.
constexpr int IndexedRange = 64;

// The index takes 8 bytes a line; it is built only when the file's lines are
// long enough (12 bytes on average) for text, line offsets and index together
// to stay within twice the file's size. Files of shorter lines are scanned.
bool IndexAffordable(const EnterDataInstance& instance) {
    // The capacity is used, not the size: StoreLines shrinks the size to the trimmed text, while
    // the capacity still tells how many bytes were loaded. A file of 1000 lines needs at least
    // 12000 bytes to be indexed.
    return static_cast<std::size_t>(instance.BufferSize) * 12 <= instance.Text.capacity();
}

void BuildIndex(EnterDataInstance& instance) {
    auto& index = instance.Index;
    // Has room for every line, but its elements start uninitialised; lines without a usable key
    // leave a tail that is truncated before the sort.
    index.Keys = PagedArray<std::uint64_t>(static_cast<std::size_t>(instance.BufferSize));
    index.BadLines.clear();
    std::size_t count = 0;
    for (int i = 1; i <= instance.BufferSize; ++i) {
        const std::string_view line = instance.Line(i);
        const int position = ScanPosition(line);
        if (position < 0) {
            // Kept apart instead of stopping here, because a look-up may only stop on such a line
            // when it would have reached it.
            index.BadLines.push_back(i);
            continue;
        }
        index.Keys[count++] =
            (static_cast<std::uint64_t>(KeyHash(KeyOf(line, position))) << 32) | static_cast<std::uint32_t>(i);
    }
    index.Keys.Truncate(count);
    std::sort(index.Keys.begin(), index.Keys.end());
    // Set last, so an index whose building was interrupted is built anew by the next search.
    index.Built = true;
}

// First line of the range carrying key, through the index; 0 when none.
int IndexedFind(const EnterDataInstance& instance, LineRange range, std::string_view key) {
    const auto& keys = instance.Index.Keys;
    const std::uint64_t hash = KeyHash(key);
    // Jumps to the first entry with this hash whose line is not before the range, so earlier
    // occurrences of the key are never visited.
    auto it = std::lower_bound(keys.begin(), keys.end(), (hash << 32) | static_cast<std::uint32_t>(range.First));
    for (; it != keys.end() && (*it >> 32) == hash; ++it) {
        const int line = static_cast<int>(*it & 0xffffffffu);
        // Lines ascend within one hash, so nothing further on can lie in the range.
        if (line > range.Last) break;
        const std::string_view text = instance.Line(line);
        if (KeyOf(text, ScanPosition(text)) == key) return line;
    }
    return 0;
}

}  // namespace

namespace {

// Returns the lowest line in the range that carries one of the keys, or 0. On a match which
// receives the index of that key in the list; without one it is left as it was. The indexed and
// the line-by-line path must agree on the result and on when they stop.
int FindKeyLineIn(EnterDataInstance& instance, LineRange range, std::initializer_list<std::string_view> keys,
                  bool matchCase, int* which) {
    if (range.Empty()) return 0;
    // A range of 64 lines is still scanned and one of 65 may use the index. Searches that ignore
    // case are scanned, as the hashes depend on case.
    if (matchCase && range.Last - range.First + 1 > IndexedRange && IndexAffordable(instance)) {
        if (!instance.Index.Built) BuildIndex(instance);
        int found = 0, foundWhich = 0, k = 0;
        for (std::string_view key : keys) {
            const int line = IndexedFind(instance, range, TrimRightView(key));
            // The strict comparison keeps the earlier key when two keys meet on the same line, as
            // the scan below does.
            if (line != 0 && (found == 0 || line < found)) {
                found = line;
                foundWhich = k;
            }
            ++k;
        }
        // Every line before the match passes ScanLine.
        const auto& bad = instance.Index.BadLines;
        const auto firstBad = std::lower_bound(bad.begin(), bad.end(), range.First);
        const int limit = found != 0 ? found : range.Last + 1;
        if (firstBad != bad.end() && *firstBad < limit) ScanLineStop(instance, *firstBad);
        if (which && found != 0) *which = foundWhich;
        return found;
    }
    for (int i = range.First; i <= range.Last; ++i) {
        const std::string_view line = instance.Line(i);
        const int position = ScanPosition(line);
        // Reached only when no earlier line matched, since a match returns at once.
        if (position < 0) ScanLineStop(instance, i);
        const std::string_view lineKey = KeyOf(line, position);
        int k = 0;
        for (std::string_view key : keys) {
            if (SameKey(lineKey, TrimRightView(key), matchCase)) {
                if (which) *which = k;
                return i;
            }
            ++k;
        }
    }
    return 0;
}

}  // namespace

int FindKeyLine(EnterDataInstance& instance, LineRange range, std::initializer_list<std::string_view> keys,
                bool matchCase, int* which) {
    // Recorded before the search, so the question is on record even when the search stops on a bad
    // line.
    NoteAsked(instance, keys, matchCase);
    const int line = FindKeyLineIn(instance, range, keys, matchCase, which);
    if (line == 0) NoteMissed(instance, keys);
    return line;
}

}  // namespace detail

using namespace detail;

// ===========================================================================
// Loading.
namespace {

// Reads the whole file; false when it cannot be read.
bool ReadAll(const std::string& name, PagedArray<char>& text) {
    const std::string path = platform::NativePath(name);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // On some systems a directory can be opened for reading and fails only later, so it is refused
    // beforehand.
    if (ec || std::filesystem::is_directory(status)) return false;
    // A regular file is read at once; anything else as it comes.
    std::uintmax_t size = 0;
    if (std::filesystem::is_regular_file(status)) {
        size = std::filesystem::file_size(path, ec);
        // On failure file_size returns the largest possible number, which must not be used as an
        // array size.
        if (ec) size = 0;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    ScopeExit closeFile([file] { std::fclose(file); });
    text = PagedArray<char>(static_cast<std::size_t>(size));
    std::size_t got = size > 0 ? std::fread(text.data(), 1, text.size(), file) : 0;
    // The file may have shrunk since the size query; without this the uninitialised tail would
    // count as text.
    text.Truncate(got);
    // Whatever the size query missed (a file that grew meanwhile, a pipe).
    std::string rest;
    char chunk[1 << 14];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) rest.append(chunk, n);
    // fread returns 0 both at the end and on an error, so only this test keeps a partly read file
    // from being taken for a whole one.
    if (std::ferror(file)) return false;
    if (!rest.empty()) {
        PagedArray<char> all(got + rest.size());
        // For a pipe the first array is empty and its pointer null, which memcpy must not be given
        // even for zero bytes.
        if (got > 0) std::memcpy(all.data(), text.data(), got);
        std::memcpy(all.data() + got, rest.data(), rest.size());
        // The move swaps the two arrays, so the shorter buffer is freed when all goes out of
        // scope.
        text = std::move(all);
    }
    return true;
}

// Turns the file's bytes into the stored lines, in place: each line without
// its line end (and a CR right before it), cut to LineLength characters, then
// left-adjusted and without trailing blanks. The lines that lost text so
// are listed in the instance's CutLines.
void StoreLines(EnterDataInstance& instance) {
    PagedArray<char>& text = instance.Text;
    const std::size_t size = text.size();
    char* data = text.data();
    std::size_t lines = size == 0 ? 0 : static_cast<std::size_t>(std::count(data, data + size, '\n'));
    // A last line without a line end counts too: "a\nb" and "a\nb\n" both have two lines, and an
    // empty file has none.
    if (size > 0 && data[size - 1] != '\n') ++lines;
    // Line offsets are 32-bit, which keeps a file of short lines within about
    // twice its size in memory.
    if (lines > static_cast<std::size_t>(std::numeric_limits<int>::max() - 1) ||
        size > std::numeric_limits<std::uint32_t>::max())
        Stop("Subroutine ConstructEnterData1; module ModuleEnterData. ERR06.");
    instance.LineStart = lines > 0 ? PagedArray<std::uint32_t>(lines + 1) : PagedArray<std::uint32_t>();
    std::uint32_t* starts = instance.LineStart.data();
    std::size_t read = 0, write = 0, line = 0;
    // After this store, line equals the 1-based number of the line about to be read, which is what
    // CutLines records below.
    if (lines > 0) starts[line++] = 0;
    while (read < size) {
        const void* newline = std::memchr(data + read, '\n', size - read);
        std::size_t end = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - data) : size;
        const std::size_t next = newline ? end + 1 : size;
        // The comparison with read keeps an empty line from looking at the end of the line before
        // it.
        if (end > read && data[end - 1] == '\r') --end;
        if (end - read > LineLength) {
            const std::size_t kept = read + LineLength;
            // Only lost text is reported: a line of 1030 characters whose last six are blanks is
            // cut but not listed. Leading blanks count towards the width, since the cut comes
            // before the adjustment.
            if (std::any_of(data + kept, data + end, [](char c) { return c != ' '; })) {
                instance.CutLines.push_back(static_cast<int>(line));
            }
            end = kept;
        }
        std::size_t begin = read;
        while (begin < end && data[begin] == ' ') ++begin;
        while (end > begin && data[end - 1] == ' ') --end;
        const std::size_t length = end - begin;
        // The write position never passes the read position, so unread text is not overwritten;
        // source and target can overlap, hence memmove.
        if (length > 0 && write != begin) std::memmove(data + write, data + begin, length);
        write += length;
        // The end of one line is the start of the next: "  ab \ncd" leaves the text "abcd" with
        // the offsets 0, 2, 4.
        starts[line++] = static_cast<std::uint32_t>(write);
        read = next;
    }
    text.Truncate(write);
    instance.BufferSize = static_cast<int>(lines);
}

}  // namespace

// Loads a file into a new instance. If EnterDataID is already constructed nothing is read: NewID,
// when given, becomes a further user of it, and otherwise STAT just receives its state. A missing
// file is reported through STAT with both handles null, while the other failures of a load stop
// the program.
void ConstructEnterData(std::string_view FileName, EnterDataHandle& EnterDataID, EnterDataHandle* NewID, int FORM,
                        int* STAT) {
    int ready = 0;
    Ready(ready);  // the logs
    // The logs must be up before loading, because the warning about cut lines is written through
    // them.
    if (ready == NOT_CONSTRUCTED_) {
        int stat = SUCCESS_;
        IniErrorFile(&stat);
        if (stat != SUCCESS_) Stop("Subroutine ConstructEnterData1; Module ModuleEnterData. ERR03.");
    }

    Ready(EnterDataID, ready);
    if (ready != NOT_CONSTRUCTED_) {
        if (NewID) {
            *NewID = EnterDataID;
            ++EnterDataID->Header.Users;
            SetStat(STAT, SUCCESS_);
        } else {
            SetStat(STAT, ready);
        }
        return;
    }

    auto* instance = new EnterDataInstance;
    instance->Header.Users = 0;
    EnterDataID = instance;
    // A stop while loading frees the half-built instance and its unit.
    ScopeExit discard([&] {
        if (platform::IsUnitConnected(instance->Unit) && instance->Unit != NullInt) platform::CloseUnit(instance->Unit);
        delete instance;
        EnterDataID = nullptr;
        if (NewID) *NewID = nullptr;
    });
    // Held until the whole file is stored, as the handle is already visible to the caller.
    Write_Lock_EnterData(instance);
    instance->Header.Users = 1;
    if (NewID) *NewID = instance;

    instance->FileName = TrimRight(AdjustLeft(CutPad(FileName, LineLength)));
    const std::string& name = instance->FileName;

    if (!platform::FileExists(name)) {
        platform::NoteRead({.File = name, .Problem = platform::ReadProblem::FileMissing});
        SetStat(STAT, FILE_NOT_FOUND_ERR_);
        return;  // discard frees the instance and clears both handles
    }
    // Has to come before OpenUnit, after which the file would be open by this call itself.
    if (platform::IsFileOpen(name)) Stop("SUBROUTINE ConstructEnterData1; Module ModuleEnterData. ERR02.");

    int unit = NullInt, stat = SUCCESS_;
    UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Stop("Subroutine ConstructEnterData1; module ModuleEnterData. ERR04.");
    // FORM is only checked for its range; the reading below is the same for all three values.
    if (FORM != 1 && FORM != 2 && FORM != 3) Stop("Subroutine ConstructEnterData1; module ModuleEnterData. ERR04a.");
    if (!platform::OpenUnit(unit, name, platform::FileStatus::Old, platform::FileAction::Read))
        Stop("Subroutine ConstructEnterData1; module ModuleEnterData. ERR06.");
    // Stored only after the unit was opened, so that discard closes no unit that this call did not
    // open.
    instance->Unit = unit;

    if (!ReadAll(name, instance->Text)) {
        platform::NoteRead({.File = name, .Problem = platform::ReadProblem::FileUnreadable});
        Stop("Subroutine ConstructEnterData1; module ModuleEnterData. ERR06.");
    }
    // A cut line may still read, with values lost or a number shortened:
    // the user is told where.
    StoreLines(*instance);
    // Names the first cut line and counts the others: two cut lines add "one more line", five add
    // "4 more lines".
    if (const std::vector<int>& cut = instance->CutLines; !cut.empty())
        ReportError(WARNING, KEYWORD,
                    "Line " + std::to_string(cut.front()) + " of " + name + " is longer than " +
                        std::to_string(LineLength) + " characters: only its first " + std::to_string(LineLength) +
                        " are read" +
                        (cut.size() == 2   ? " (and so for one more line)"
                         : cut.size() > 2 ? " (and so for " + std::to_string(cut.size() - 1) + " more lines)"
                                         : ""));
    platform::NoteRead({.File = name});
    NoteLoaded(*instance);

    // The text is now in memory, so the unit is given back; instance->Unit keeps its number.
    UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) Stop("Subroutine ConstructEnterData1; module ModuleEnterData. ERR05.");

    // Disarmed after the last possible stop of the load; from here on the instance belongs to its
    // holders.
    discard.Release();
    Write_Unlock_EnterData(instance);
    SetStat(STAT, SUCCESS_);
}

// ===========================================================================
// Accessors.

void GetFileName(EnterDataHandle EnterDataID, std::string& FileName, std::size_t Width, int* STAT) {
    // A refused call returns here with the output argument untouched; Enter has been handed STAT.
    // The other accessors begin in the same way.
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    FileName = CutPad(EnterDataID->FileName, Width);
    SetStat(STAT, SUCCESS_);
}

void GetBufferSize(EnterDataHandle EnterDataID, int& BufferSize, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    BufferSize = EnterDataID->BufferSize;
    SetStat(STAT, SUCCESS_);
}

void GetFullBufferLine(EnterDataHandle EnterDataID, int LineNumber, std::string& FullBufferLine, std::size_t Width,
                       int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    // Line does no bounds check, so the number is tested here, and a bad one leaves FullBufferLine
    // as it was.
    if (LineNumber < 1 || LineNumber > EnterDataID->BufferSize) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    FullBufferLine = CutPad(EnterDataID->Line(LineNumber), Width);
    NoteLineRead(*EnterDataID, LineNumber);
    SetStat(STAT, SUCCESS_);
}

void GetEnterDataUnit(EnterDataHandle EnterDataID, int& Unit, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    Unit = EnterDataID->Unit;
    SetStat(STAT, SUCCESS_);
}

// ===========================================================================
// Lines and keywords.

void GetExtractType(int* FromFile_, int* FromBlock_, int* FromBlockInBlock_) {
    if (FromFile_) *FromFile_ = FromFile;
    if (FromBlock_) *FromBlock_ = FromBlock;
    if (FromBlockInBlock_) *FromBlockInBlock_ = FromBlockInBlock;
}

// Fills ValuePosition, which KeywordPart and ValueText rely on, so it must run before them on a
// line that was filled by hand.
void ScanLine(KeywordLine& Line) {
    const int position = ScanPosition(Line.Line);
    if (position < 0) ScanLineStop();
    Line.ValuePosition = position;
}

// The result points into Line.Line and is valid only while that string is neither changed nor
// destroyed.
std::string_view KeywordPart(const KeywordLine& Line) {
    return KeyOf(std::string_view(Line.Line).substr(0, std::min(Line.Line.size(), LineLength)), Line.ValuePosition);
}

std::string_view ValueText(const KeywordLine& Line) { return ValueOf(Line.Line, Line.ValuePosition); }

// Trailing blanks are ignored and leading ones count: "DT  " equals "DT", but " DT" does not.
bool CompareKeyword(std::string_view Keyword1, std::string_view Keyword2, bool MatchCase) {
    const std::string_view a = TrimRightView(Keyword1), b = TrimRightView(Keyword2);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (!MatchCase) {
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) return false;
    }
    return true;
}

namespace detail {

// The range of lines of a search type; stops on an unknown type.
LineRange SearchRange(const EnterDataInstance& instance, int SearchType) {
    switch (SearchType) {
        case FromFile: return ClipRange(instance, 1, instance.BufferSize);
        case FromBlock: return ClipRange(instance, instance.BlockStartLine, instance.BlockEndLine);
        case FromBlockInBlock: return ClipRange(instance, instance.BlockInBlockStartLine, instance.BlockInBlockEndLine);
        default:
            WriteEmptyLine();
            WriteLine("Error SearchType_ = 0. ");
            Stop("Subroutine LookForLineInBlock; Module ModuleEnterData. ERR01.");
    }
}

}  // namespace detail

void LookForLineInBlock(std::string_view Keyword, EnterDataHandle EnterDataID, KeywordLine& Line, int SearchType,
                        int& Found, bool MatchCase) {
    // Both results are cleared first, so a null handle or a miss leaves no trace of an earlier
    // look-up.
    Found = 0;
    Line = KeywordLine{};
    if (!EnterDataID) return;
    const LineRange range = SearchRange(*EnterDataID, SearchType);
    const int line = FindKeyLine(*EnterDataID, range, {Keyword}, MatchCase);
    if (line == 0) return;
    Line.Line = std::string(EnterDataID->Line(line));
    // Cannot be negative here, because a line with a colon at its end is never returned as a
    // match. The line was copied, so the result does not depend on the instance living on.
    Line.ValuePosition = ScanPosition(Line.Line);
    Found = 1;
}

bool KeywordLineCut(std::string_view Keyword, EnterDataHandle EnterDataID, int SearchType) {
    // With no cut lines the search is skipped, and so are the notes that FindKeyLine would make.
    if (!EnterDataID || EnterDataID->CutLines.empty()) return false;
    const int line = FindKeyLine(*EnterDataID, SearchRange(*EnterDataID, SearchType), {Keyword}, true);
    // The binary search depends on CutLines being ascending, which StoreLines ensures by adding
    // lines in file order.
    return line != 0 && std::binary_search(EnterDataID->CutLines.begin(), EnterDataID->CutLines.end(), line);
}

}  // namespace ModuleEnterData

#include "foundation/EnterDataUse.h"

#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace ModuleEnterData {
using namespace detail;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A keyword or marker line of a file.
struct KeyLine {
    int Line = 0;
    std::string Key;
    int Depth = 0;  // a marker's number of leading '<'; 0 for a keyword line
    bool operator==(const KeyLine&) const = default;
};

bool IsEndMarker(const KeyLine& line) {
    const std::string_view rest = std::string_view(line.Key).substr(static_cast<std::size_t>(line.Depth));
    return CompareKeyword(rest.substr(0, std::min<std::size_t>(rest.size(), 3)), "end", false);
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using KeySet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

struct FileUse {
    std::string Name;              // as the reader was first given it
    std::string Path;              // the file it is, for telling loads of one file apart
    std::vector<KeyLine> Lines;    // in line order
    std::vector<char> ReadByNumber;  // beside Lines
    KeySet Asked;
    KeySet AskedAnyCase;                  // in capitals, the keywords of look-ups that ignored the case
    std::vector<std::string> AskedOrder;  // Asked's keys in the order first asked
    KeySet Known;
};

struct Registry {
    std::mutex Mutex;
    std::atomic<bool> On{false};
    unsigned Generation = 1;
    std::vector<std::unique_ptr<FileUse>> Files;
};

Registry& State() {
    static Registry registry;
    return registry;
}

// The record of the file in instance, under the registry's mutex; null when
// the instance was loaded while the bookkeeping was off or before it started afresh.
FileUse* RecordOf(Registry& r, const EnterDataInstance& instance) {
    if (instance.UseGeneration != r.Generation || instance.UseFile < 0 ||
        static_cast<std::size_t>(instance.UseFile) >= r.Files.size())
        return nullptr;
    return r.Files[static_cast<std::size_t>(instance.UseFile)].get();
}

std::string FilePath(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::weakly_canonical(platform::NativePath(name), ec);
    return ec ? name : path.string();
}

std::vector<KeyLine> KeyLines(const EnterDataInstance& instance) {
    std::vector<KeyLine> lines;
    for (int i = 1; i <= instance.BufferSize; ++i) {
        const std::string_view line = instance.Line(i);
        if (line.empty()) continue;
        if (line.front() == '<') {
            if (line.back() != '>' || line.find_first_of(" :") != std::string_view::npos) continue;
            const auto depth = line.find_first_not_of('<');
            if (depth == std::string_view::npos || line[depth] == '>') continue;
            lines.push_back({i, std::string(line), static_cast<int>(depth)});
            continue;
        }
        if (!IsLetter(line.front())) continue;  // rows of numbers, most lines of a big file
        const int position = ScanPosition(line);
        // Only a colon makes a keyword line (the separator may lie past the line's end).
        const auto separator = static_cast<std::size_t>(position - 1);
        if (position <= 1 || separator >= line.size() || line[separator] != ':') continue;
        const std::string_view key = KeyOf(line, position);
        if (key.find(' ') != std::string_view::npos) continue;
        lines.push_back({i, std::string(key), 0});
    }
    return lines;
}

bool Asked(const FileUse& file, std::string_view key) {
    if (file.Asked.find(key) != file.Asked.end()) return true;
    return !file.AskedAnyCase.empty() && file.AskedAnyCase.find(tidra::ToUpper(key)) != file.AskedAnyCase.end();
}

// KeywordDistance, or bound + 1 when it is above bound. Optimal string
// alignment over three rows, kept between calls (a report compares every line
// named with every keyword asked); the rows' least values never fall, so the
// walk ends when two rows in a row are above the bound.
int BoundedDistance(std::string_view a, std::string_view b, int bound) {
    thread_local std::vector<int> before, previous, current;
    for (auto* row : {&before, &previous, &current}) row->assign(b.size() + 1, 0);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
    int lastLeast = 0;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        int least = current[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            int d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            current[j] = d;
            least = std::min(least, d);
        }
        if (least > bound && lastLeast > bound) return bound + 1;
        lastLeast = least;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return std::min(previous[b.size()], bound + 1);
}

// The keyword (marker) asked of the file that is closest to key, when it is
// within a letter (short keywords) or two of it; empty when none is.
std::string Closest(const FileUse& file, const KeyLine& line) {
    const std::size_t limit = line.Key.size() - static_cast<std::size_t>(line.Depth) <= 4 ? 1 : 2;
    std::string best;
    std::size_t bestDistance = limit + 1;
    for (const std::string& asked : file.AskedOrder) {
        if ((asked.front() == '<') != (line.Depth > 0)) continue;
        const std::size_t longer = std::max(asked.size(), line.Key.size());
        if (longer - std::min(asked.size(), line.Key.size()) >= bestDistance) continue;
        const auto d = static_cast<std::size_t>(BoundedDistance(asked, line.Key, static_cast<int>(bestDistance) - 1));
        if (d < bestDistance) {
            best = asked;
            bestDistance = d;
        }
    }
    return best;
}

void UnaskedOf(const FileUse& file, std::vector<UnaskedLine>& out) {
    int inside = 0;  // the depth of a named block whose lines are passed over
    for (std::size_t n = 0; n < file.Lines.size(); ++n) {
        const KeyLine& line = file.Lines[n];
        if (inside > 0) {
            if (line.Depth == 0 || line.Depth > inside) continue;
            const bool closes = line.Depth == inside && IsEndMarker(line);
            inside = 0;
            if (closes) continue;
        }
        if (file.ReadByNumber[n] || Asked(file, line.Key) || file.Known.find(line.Key) != file.Known.end()) continue;
        const bool block = line.Depth > 0 && !IsEndMarker(line);
        out.push_back({file.Name, line.Line, line.Key, block, Closest(file, line)});
        if (block) inside = line.Depth;
    }
}

}  // namespace

void StartKeywordUse() {
    Registry& r = State();
    std::lock_guard lock(r.Mutex);
    r.Files.clear();
    ++r.Generation;
    r.On.store(true, std::memory_order_relaxed);
}

void EndKeywordUse() {
    Registry& r = State();
    std::lock_guard lock(r.Mutex);
    r.On.store(false, std::memory_order_relaxed);
    r.Files.clear();
    r.Files.shrink_to_fit();
    ++r.Generation;
}

void KnownKeywords(EnterDataHandle EnterDataID, std::initializer_list<std::string_view> Keywords) {
    Registry& r = State();
    if (!EnterDataID || !r.On.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(r.Mutex);
    FileUse* file = RecordOf(r, *EnterDataID);
    if (!file) return;
    for (std::string_view key : Keywords) {
        key = TrimRightView(key);
        if (file->Known.find(key) == file->Known.end()) file->Known.emplace(key);
    }
}

std::vector<UnaskedLine> UnaskedLines() {
    Registry& r = State();
    std::lock_guard lock(r.Mutex);
    std::vector<UnaskedLine> lines;
    for (const auto& file : r.Files) UnaskedOf(*file, lines);
    return lines;
}

std::string UnaskedLineText(const UnaskedLine& Line) {
    std::string text = "Line " + std::to_string(Line.Line) + " of " + Line.File + ": " +
                       (Line.Block ? "block " : "keyword ") + Line.Keyword + " is read by no module of this run";
    if (!Line.Suggestion.empty()) text += " (did you mean " + Line.Suggestion + "?)";
    return text;
}

int ReportUnaskedLines() {
    const std::vector<UnaskedLine> lines = UnaskedLines();
    EndKeywordUse();
    if (lines.empty()) return 0;
    tidra::WriteEmptyLine();
    for (const UnaskedLine& line : lines) {
        const std::string text = UnaskedLineText(line);
        ReportError(WARNING, KEYWORD, text, false);
        tidra::WriteLine("WARNING; KEYWORD; " + text + ".");
    }
    tidra::WriteEmptyLine();
    return static_cast<int>(lines.size());
}

int KeywordDistance(std::string_view a, std::string_view b) { return BoundedDistance(a, b, static_cast<int>(a.size() + b.size())); }

namespace detail {

void NoteLoaded(EnterDataInstance& instance) {
    Registry& r = State();
    instance.UseFile = -1;
    if (!r.On.load(std::memory_order_relaxed)) return;
    const std::string path = FilePath(instance.FileName);
    std::vector<KeyLine> lines = KeyLines(instance);
    std::lock_guard lock(r.Mutex);
    auto it = std::find_if(r.Files.begin(), r.Files.end(), [&](const auto& f) { return f->Path == path; });
    if (it == r.Files.end()) {
        r.Files.push_back(std::make_unique<FileUse>());
        it = std::prev(r.Files.end());
        (*it)->Name = instance.FileName;
        (*it)->Path = path;
    }
    FileUse& file = **it;
    // A file written anew since its last load is judged by its new lines.
    if (file.Lines != lines) {
        file.Lines = std::move(lines);
        file.ReadByNumber.assign(file.Lines.size(), 0);
    }
    instance.UseFile = static_cast<int>(it - r.Files.begin());
    instance.UseGeneration = r.Generation;
}

void NoteAsked(const EnterDataInstance& instance, std::initializer_list<std::string_view> keys, bool matchCase) {
    Registry& r = State();
    if (instance.UseFile < 0 || !r.On.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(r.Mutex);
    FileUse* file = RecordOf(r, instance);
    if (!file) return;
    for (std::string_view key : keys) {
        key = TrimRightView(key);
        if (key.empty()) continue;
        if (file->Asked.find(key) == file->Asked.end()) {
            file->Asked.emplace(key);
            file->AskedOrder.emplace_back(key);
        }
        if (!matchCase) file->AskedAnyCase.insert(tidra::ToUpper(key));
    }
}

void NoteLineRead(const EnterDataInstance& instance, int line) {
    Registry& r = State();
    if (instance.UseFile < 0 || !r.On.load(std::memory_order_relaxed)) return;
    // Only a line that begins with a letter or a marker can be a keyword line.
    if (line < 1 || line > instance.BufferSize) return;
    const std::string_view text = instance.Line(line);
    if (text.empty() || !(IsLetter(text.front()) || text.front() == '<')) return;
    std::lock_guard lock(r.Mutex);
    FileUse* file = RecordOf(r, instance);
    if (!file) return;
    const auto it = std::lower_bound(file->Lines.begin(), file->Lines.end(), line,
                                     [](const KeyLine& l, int n) { return l.Line < n; });
    if (it != file->Lines.end() && it->Line == line) file->ReadByNumber[static_cast<std::size_t>(it - file->Lines.begin())] = 1;
}

}  // namespace detail

}  // namespace ModuleEnterData

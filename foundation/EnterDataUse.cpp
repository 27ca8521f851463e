#include "foundation/EnterDataUse.h"

#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The tabs (and blanks among them) a stored line begins with: the loader
// removes leading blanks only.
std::size_t IndentOf(std::string_view line) {
    if (line.empty() || line.front() != '\t') return 0;
    const auto first = line.find_first_not_of("\t ");
    return first == std::string_view::npos ? line.size() : first;
}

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
    KeySet Missed;                 // keys a look-up found no line of
    int Open = 0;                  // instances of the file not yet destroyed
    // Lines whose comma was warned of, with their value (a file written anew
    // may hold another value on the line).
    std::vector<std::pair<int, std::string>> CommaLines;
    // Lists of more words than the reader took values, with their warnings.
    std::vector<std::pair<int, std::string>> WordsNotRead;
};

struct Registry {
    std::mutex Mutex;
    std::atomic<bool> On{false};
    unsigned Generation = 1;
    std::vector<std::unique_ptr<FileUse>> Files;
    // The last look-up of the run: its file and the keys it found no line of.
    const FileUse* LastFile = nullptr;
    std::vector<std::string> LastMissed;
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
        // Rows of numbers, most lines of a big file, are passed at their first character.
        const std::size_t indent = IndentOf(line);
        if (indent >= line.size() || !IsLetter(line[indent])) continue;
        const int position = ScanPosition(line);
        // Only a colon makes a keyword line (the separator may lie past the line's end).
        const auto separator = static_cast<std::size_t>(position - 1);
        if (position <= 1 || separator >= line.size() || line[separator] != ':') continue;
        const std::string_view key = KeyOf(line, position);
        if (key.size() <= indent || key.find(' ', indent) != std::string_view::npos) continue;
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

// Every candidate at the least distance from name, at most limit, in the
// candidates' order.
std::vector<std::string> Nearest(std::string_view name, std::span<const std::string_view> candidates, int limit) {
    std::vector<std::string> best;
    int bestDistance = limit;
    for (std::string_view candidate : candidates) {
        const std::size_t longer = std::max(candidate.size(), name.size());
        if (longer - std::min(candidate.size(), name.size()) > static_cast<std::size_t>(bestDistance)) continue;
        const int d = BoundedDistance(candidate, name, bestDistance);
        if (d > bestDistance) continue;
        // A nearer one than those found: they give way.
        if (d < bestDistance) {
            best.clear();
            bestDistance = d;
        }
        if (std::find(best.begin(), best.end(), candidate) == best.end()) best.emplace_back(candidate);
    }
    return best;
}

// The keywords (markers) asked of the file that are closest to key, when
// they are near it; none when none is. An indented keyword is compared
// without its indent.
std::vector<std::string> Closest(const FileUse& file, const KeyLine& line) {
    const std::string_view key = std::string_view(line.Key).substr(IndentOf(line.Key));
    thread_local std::vector<std::string_view> candidates;
    candidates.clear();
    for (const std::string& asked : file.AskedOrder)
        if ((asked.front() == '<') == (line.Depth > 0)) candidates.push_back(asked);
    // A marker's letters are counted without its '<'.
    const std::string_view letters = key.substr(std::min(key.size(), static_cast<std::size_t>(line.Depth)));
    return Nearest(key, candidates, NearLimit(letters));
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
        std::vector<std::string> near = Closest(file, line);
        std::string first = near.empty() ? std::string() : near.front();
        out.push_back({file.Name, line.Line, line.Key, block, std::move(first), std::move(near)});
        if (block) inside = line.Depth;
    }
}

// A line that a stop names first: its closest asked keyword was looked for
// and not found in the file, which no reader holds open, or which holds it
// open with that keyword the last one looked up.
bool NearMissAtStop(const Registry& r, const FileUse& file, const UnaskedLine& line) {
    for (const std::string& suggestion : line.Suggestions) {
        if (file.Missed.find(suggestion) == file.Missed.end()) continue;
        if (file.Open <= 0) return true;
        if (r.LastFile == &file && std::find(r.LastMissed.begin(), r.LastMissed.end(), suggestion) != r.LastMissed.end())
            return true;
    }
    return false;
}

// A warning in the message log and on the console. (The console line is not
// kept among the lines that explain a stop: the log holds it already.)
void Warn(const std::string& text) {
    ReportError(WARNING, KEYWORD, text, false);
    tidra::Out() << " WARNING; KEYWORD; " << text << ".\n";
}

void WarnAll(const std::vector<UnaskedLine>& lines) {
    if (lines.empty()) return;
    tidra::WriteEmptyLine();
    for (const UnaskedLine& line : lines) Warn(UnaskedLineText(line));
    tidra::WriteEmptyLine();
}

// Run before a stop is raised while the bookkeeping is on.
void ReportNearMissesAtStop() {
    std::vector<UnaskedLine> lines = NearMissLinesAtStop();
    EndKeywordUse();
    WarnAll(lines);
}

// A value as a warning shows it: long values are cut.
std::string Shown(std::string_view value) {
    constexpr std::size_t Longest = 80;
    return value.size() <= Longest ? std::string(value) : std::string(value.substr(0, Longest)) + "...";
}

}  // namespace

void StartKeywordUse() {
    Registry& r = State();
    {
        std::lock_guard lock(r.Mutex);
        r.Files.clear();
        r.LastFile = nullptr;
        r.LastMissed.clear();
        ++r.Generation;
        r.On.store(true, std::memory_order_relaxed);
    }
    tidra::SetStopNotice(&ReportNearMissesAtStop);
}

void EndKeywordUse() {
    Registry& r = State();
    tidra::SetStopNotice(nullptr);
    std::lock_guard lock(r.Mutex);
    r.On.store(false, std::memory_order_relaxed);
    r.Files.clear();
    r.Files.shrink_to_fit();
    r.LastFile = nullptr;
    r.LastMissed.clear();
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

std::vector<UnaskedLine> NearMissLinesAtStop() {
    Registry& r = State();
    std::lock_guard lock(r.Mutex);
    std::vector<UnaskedLine> lines, named;
    for (const auto& file : r.Files) {
        lines.clear();
        UnaskedOf(*file, lines);
        for (UnaskedLine& line : lines)
            if (NearMissAtStop(r, *file, line)) named.push_back(std::move(line));
    }
    return named;
}

std::string UnaskedLineText(const UnaskedLine& Line) {
    // A tab is shown as one, so that the keyword is seen as the reader sees it.
    std::string keyword;
    for (char c : Line.Keyword) keyword += c == '\t' ? std::string("<TAB>") : std::string(1, c);
    std::string text = "Line " + std::to_string(Line.Line) + " of " + Line.File + ": " +
                       (Line.Block ? "block " : "keyword ") + keyword + " is read by no module of this run";
    const bool indented = IndentOf(Line.Keyword) > 0;
    if (indented) text += " (a tab before a keyword is kept as part of it";
    const bool suggested = !Line.Suggestion.empty() || !Line.Suggestions.empty();
    if (suggested) {
        const std::string names = Line.Suggestions.empty() ? Line.Suggestion : AlternativesText(Line.Suggestions);
        text += std::string(indented ? "; " : " (") + "did you mean " + names + "?";
    }
    if (indented || suggested) text += ")";
    return text;
}

int ReportUnaskedLines() {
    const std::vector<UnaskedLine> lines = UnaskedLines();
    std::vector<std::string> notRead;
    {
        Registry& r = State();
        std::lock_guard lock(r.Mutex);
        for (const auto& file : r.Files)
            for (const auto& [line, text] : file->WordsNotRead) notRead.push_back(text);
    }
    EndKeywordUse();
    WarnAll(lines);
    if (!notRead.empty()) {
        tidra::WriteEmptyLine();
        for (const std::string& text : notRead) Warn(text);
        tidra::WriteEmptyLine();
    }
    return static_cast<int>(lines.size());
}

std::string RemarkInWordWhy(std::string_view Value, std::span<const std::string> Accepted) {
    for (const std::string& accepted : Accepted) {
        if (accepted.empty() || Value.size() <= accepted.size() || Value.substr(0, accepted.size()) != accepted)
            continue;
        const char after = Value[accepted.size()];
        if (after != ' ' && after != '\t') continue;
        return accepted + " alone is accepted: a word's value is the rest of its line, so a remark after it is "
                          "read as part of the value";
    }
    return {};
}

namespace {
// The last text found for each keyword, on the thread that read it.
std::vector<std::pair<std::string, std::string>>& TextsRead() {
    thread_local std::vector<std::pair<std::string, std::string>> texts;
    return texts;
}
}  // namespace

std::string LastTextRead(std::string_view Keyword) {
    Keyword = TrimRightView(Keyword);
    for (const auto& [keyword, value] : TextsRead())
        if (keyword == Keyword) return value;
    return {};
}

int KeywordDistance(std::string_view a, std::string_view b) { return BoundedDistance(a, b, static_cast<int>(a.size() + b.size())); }

int NearLimit(std::string_view Name) { return Name.size() <= 4 ? 1 : 2; }

std::vector<std::string> NearestNames(std::string_view Name, std::span<const std::string_view> Candidates) {
    return Nearest(Name, Candidates, NearLimit(Name));
}

std::string AlternativesText(std::span<const std::string> Names) {
    std::string text;
    for (std::size_t n = 0; n < Names.size(); ++n) {
        if (n > 0) text += n + 1 == Names.size() ? " or " : ", ";
        text += Names[n];
    }
    return text;
}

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
    ++file.Open;
    instance.UseFile = static_cast<int>(it - r.Files.begin());
    instance.UseGeneration = r.Generation;
}

void NoteClosed(EnterDataInstance& instance) {
    // A check made after the reading names no keyword the reader happened to read last.
    platform::NoteFileRead(instance.FileName);
    Registry& r = State();
    if (instance.UseFile < 0 || !r.On.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(r.Mutex);
    if (FileUse* file = RecordOf(r, instance)) --file->Open;
    instance.UseFile = -1;
}

void NoteMissed(const EnterDataInstance& instance, std::initializer_list<std::string_view> keys) {
    Registry& r = State();
    if (instance.UseFile < 0 || !r.On.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(r.Mutex);
    FileUse* file = RecordOf(r, instance);
    if (!file) return;
    for (std::string_view key : keys) {
        key = TrimRightView(key);
        if (key.empty()) continue;
        if (file->Missed.find(key) == file->Missed.end()) file->Missed.emplace(key);
        if (r.LastFile == file) r.LastMissed.emplace_back(key);
    }
}

void NoteNumbersRead(const EnterDataInstance& instance, int line, std::string_view keyword, std::string_view Value,
                     int words, std::string_view Taken) {
    Registry& r = State();
    if (instance.UseFile < 0 || line < 1 || !r.On.load(std::memory_order_relaxed)) return;
    // A comma between two digits in the words the read took.
    bool joined = false;
    std::size_t at = 0;
    for (int w = 0; w < words && !joined; ++w) {
        at = Value.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        std::size_t end = Value.find(' ', at);
        if (end == std::string_view::npos) end = Value.size();
        for (std::size_t i = at + 1; i + 1 < end; ++i)
            if (Value[i] == ',' && IsDigit(Value[i - 1]) && IsDigit(Value[i + 1])) joined = true;
        at = end;
    }
    if (!joined) return;
    std::string file;
    {
        std::lock_guard lock(r.Mutex);
        FileUse* use = RecordOf(r, instance);
        if (!use) return;
        const auto warned = [&](const auto& l) { return l.first == line && l.second == Value; };
        if (std::find_if(use->CommaLines.begin(), use->CommaLines.end(), warned) != use->CommaLines.end()) return;
        use->CommaLines.emplace_back(line, Value);
        file = use->Name;
    }
    Warn("Line " + std::to_string(line) + " of " + file + ": keyword " + std::string(keyword) + " : " + Shown(Value) +
         " is read as " + std::string(Taken) + " (a comma ends a number; decimals are written with a point)");
}

void NoteWordsNotRead(const EnterDataInstance& instance, int line, std::string_view keyword, std::string_view Value,
                      int Read, std::string_view Taken) {
    Registry& r = State();
    if (instance.UseFile < 0 || line < 1 || !r.On.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(r.Mutex);
    FileUse* use = RecordOf(r, instance);
    if (!use) return;
    const auto warned = [&](const auto& l) { return l.first == line; };
    if (std::find_if(use->WordsNotRead.begin(), use->WordsNotRead.end(), warned) != use->WordsNotRead.end()) return;
    use->WordsNotRead.emplace_back(
        line, "Line " + std::to_string(line) + " of " + use->Name + ": keyword " + std::string(keyword) + " : " +
                  Shown(Value) + " is read as " + std::string(Taken) + " (only its first " +
                  (Read == 1 ? std::string("word is a value") : std::to_string(Read) + " words are values") +
                  "; the rest of the line is not read)");
}

void NoteTextRead(std::string_view keyword, std::string_view Value) {
    keyword = TrimRightView(keyword);
    auto& texts = TextsRead();
    const auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.first == keyword; });
    if (it != texts.end()) {
        it->second.assign(Value);
    } else {
        // A run asks for a few hundred keywords at most.
        if (texts.size() >= 1024) texts.erase(texts.begin());
        texts.emplace_back(keyword, Value);
    }
}

void NoteAsked(const EnterDataInstance& instance, std::initializer_list<std::string_view> keys, bool matchCase) {
    Registry& r = State();
    if (instance.UseFile < 0 || !r.On.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(r.Mutex);
    FileUse* file = RecordOf(r, instance);
    if (!file) return;
    r.LastFile = file;
    r.LastMissed.clear();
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
    // Only a line that begins with a letter, a tab or a marker can be a keyword line.
    if (line < 1 || line > instance.BufferSize) return;
    const std::string_view text = instance.Line(line);
    if (text.empty() || !(IsLetter(text.front()) || text.front() == '<' || text.front() == '\t')) return;
    std::lock_guard lock(r.Mutex);
    FileUse* file = RecordOf(r, instance);
    if (!file) return;
    const auto it = std::lower_bound(file->Lines.begin(), file->Lines.end(), line,
                                     [](const KeyLine& l, int n) { return l.Line < n; });
    if (it != file->Lines.end() && it->Line == line) file->ReadByNumber[static_cast<std::size_t>(it - file->Lines.begin())] = 1;
}

}  // namespace detail

}  // namespace ModuleEnterData

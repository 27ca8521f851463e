#include "platform/ReadContext.h"

#include "platform/FileUnits.h"

#include <array>
#include <filesystem>
#include <map>
#include <functional>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

struct Naming {
    std::string Key;
    std::string List;
};

struct Context {
    bool Noted = false;
    bool ProblemsOnly = false;
    std::string File, Keyword, Value;
    int Line = 0;
    bool Found = true;
    int HeldValues = 0, Expected = 0;
    ReadProblem Problem = ReadProblem::None;
    std::string Block, Reason;  // the block counted whole, what the reader wants
    std::map<std::string, Naming> Names;  // by the file's full path
    // The last values read by keyword: a file that one of them names is
    // shown with that keyword when it is opened or found missing.
    struct Recent {
        std::string Keyword, Value, File;
    };
    std::array<Recent, 16> Values;
    std::size_t NextValue = 0;
    // The last look-up of every keyword in every file, for the checks that
    // name a keyword: by "<keyword>\n<file as the reader was given it>", the
    // key built in a text that keeps its room (a look-up again allocates nothing).
    struct LookedUp {
        std::string Value;
        bool Found = true;
        unsigned long Order = 0;
    };
    std::map<std::string, LookedUp, std::less<>> LookUps;
    std::string LookUpKey;
    unsigned long LookUpCount = 0;
    // The keyword a check is about, while the last note is one.
    struct Checked {
        bool Known = false;  // a look-up or the check gave its value or its absence
        std::string Keyword, Value, File;
        bool Found = true;
    };
    bool IsSubject = false;
    Checked Subject, With;
    std::string Where, Why;
    // What the console showed since the last read: the last lines in a ring
    // whose texts keep their room (a time step that writes allocates nothing).
    std::array<std::string, 32> ConsoleLines;
    std::size_t ConsoleFirst = 0, ConsoleCount = 0;
};

// Each thread keeps its own notes: a stop is raised on the thread that read
// (the model reads on one thread), and the notes need no lock.
Context& State() {
    thread_local Context context;
    return context;
}

thread_local int g_quiet = 0;

// The file as this system names it: absolute, without "." and "..", with "/".
std::string FullPath(std::string_view file) {
    std::string name(file);
    const auto first = name.find_first_not_of(' ');
    const auto last = name.find_last_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (name.empty()) return name;
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(NativePath(name)), ec);
    if (ec) return NativePath(name);
    return path.lexically_normal().string();
}

// A value as the line shows it: long values are cut.
std::string Shown(const std::string& value) {
    constexpr std::size_t Longest = 80;
    return value.size() <= Longest ? value : value.substr(0, Longest) + "...";
}

// The file was named by a recent keyword value.
void NameFromRecentValues(Context& c, std::string_view file) {
    const std::string path = FullPath(file);
    if (path.empty() || c.Names.count(path) > 0) return;
    for (std::size_t n = 1; n <= c.Values.size(); ++n) {
        const Context::Recent& r = c.Values[(c.NextValue + c.Values.size() - n) % c.Values.size()];
        if (r.Keyword.empty()) return;
        if (r.Value.find_first_not_of(' ') == std::string::npos || FullPath(r.Value) != path) continue;
        c.Names.emplace(path, Naming{r.Keyword, FullPath(r.File)});
        return;
    }
}

// A file as the line names it: its full path and what named it.
std::string FileWhere(const Context& c, std::string_view file) {
    const std::string path = FullPath(file);
    std::string where = path;
    if (auto it = c.Names.find(path); it != c.Names.end())
        where += ", named by " + it->second.Key + " in " + it->second.List;
    return where;
}

// The keyword of a check as the last look-up of it (in file, when given) saw it.
Context::Checked LookUp(const Context& c, std::string_view keyword, std::string_view file,
                        std::optional<std::string_view> value) {
    Context::Checked checked;
    checked.Keyword.assign(keyword);
    checked.File.assign(file);
    const std::string path = file.empty() ? std::string() : FullPath(file);
    const std::string prefix = checked.Keyword + '\n';
    const Context::LookedUp* last = nullptr;
    for (auto it = c.LookUps.lower_bound(prefix); it != c.LookUps.end() && it->first.starts_with(prefix); ++it) {
        const std::string_view looked = std::string_view(it->first).substr(prefix.size());
        if (!file.empty() && looked != file && FullPath(looked) != path) continue;
        if (!last || it->second.Order > last->Order) {
            last = &it->second;
            checked.File.assign(looked);
        }
    }
    if (value) {
        checked.Known = true;
        checked.Value.assign(*value);
    } else if (last) {
        checked.Known = true;
        checked.Value = last->Value;
        checked.Found = last->Found;
    }
    return checked;
}

std::string SubjectLine(const Context& c) {
    const Context::Checked& s = c.Subject;
    const std::string why = c.Why.empty() ? std::string() : " (" + c.Why + ")";
    const std::string in = s.File.empty() ? std::string() : ", in " + FileWhere(c, s.File);
    std::string line;
    if (s.Known && !s.Found)
        line = "Keyword " + s.Keyword + " missing" + (c.Where.empty() ? "" : " from " + c.Where) + why + in;
    else
        line = "Value of " + s.Keyword + (c.Where.empty() ? "" : " of " + c.Where) + " refused" +
               (s.Known ? ": " + Shown(s.Value) : std::string()) + why + in;
    const Context::Checked& w = c.With;
    if (w.Keyword.empty()) return line;
    const std::string withIn = w.File.empty() ? std::string() : ", in " + FileWhere(c, w.File);
    if (w.Known && !w.Found) return line + "; " + w.Keyword + " not given" + withIn;
    return line + "; with " + w.Keyword + (w.Known ? " : " + Shown(w.Value) : std::string()) + withIn;
}

}  // namespace

void NoteSubject(const Subject& subject) {
    Context& c = State();
    c.Subject = LookUp(c, subject.Keyword, subject.File, subject.Value);
    c.With = subject.With.empty() ? Context::Checked{} : LookUp(c, subject.With, subject.WithFile, std::nullopt);
    c.Where.assign(subject.Where);
    c.Why.assign(subject.Why);
    c.Problem = ReadProblem::None;
    c.IsSubject = true;
    c.Noted = true;
}

void NoteConsoleLine(std::string_view line) {
    if (line.find_first_not_of(' ') == std::string_view::npos) return;
    Context& c = State();
    const std::size_t kept = c.ConsoleLines.size();
    if (c.ConsoleCount == kept) {
        c.ConsoleFirst = (c.ConsoleFirst + 1) % kept;
        --c.ConsoleCount;
    }
    c.ConsoleLines[(c.ConsoleFirst + c.ConsoleCount++) % kept].assign(line);
}

std::vector<std::string> ConsoleLinesSinceLastRead() {
    const Context& c = State();
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < c.ConsoleCount; ++n)
        lines.push_back(c.ConsoleLines[(c.ConsoleFirst + n) % c.ConsoleLines.size()]);
    return lines;
}

void NoteRead(const ReadNote& note) {
    Context& c = State();
    c.ConsoleCount = 0;
    if (g_quiet > 0 && note.Problem == ReadProblem::None) return;
    if (!note.Keyword.empty() && note.Line == 0) {
        c.LookUpKey.assign(note.Keyword).append(1, '\n').append(note.File);
        auto it = c.LookUps.find(c.LookUpKey);
        if (it == c.LookUps.end()) it = c.LookUps.emplace(c.LookUpKey, Context::LookedUp{}).first;
        Context::LookedUp& l = it->second;
        l.Value.assign(note.Value);
        l.Found = note.Found;
        l.Order = ++c.LookUpCount;
    }
    if (!note.Keyword.empty() && note.Found && note.Line == 0 && note.Problem == ReadProblem::None) {
        Context::Recent& r = c.Values[c.NextValue];
        r.Keyword.assign(note.Keyword);
        r.Value.assign(note.Value);
        r.File.assign(note.File);
        c.NextValue = (c.NextValue + 1) % c.Values.size();
    }
    // A file opened or found missing: which keyword named it.
    if (note.Keyword.empty() && note.Line == 0) NameFromRecentValues(c, note.File);
    if (note.Problem == ReadProblem::None) {
        if (c.ProblemsOnly) return;
        // A value that did not read stays in view while its file is read on.
        const bool valueProblem = c.Problem == ReadProblem::ValueUnreadable || c.Problem == ReadProblem::TooFewValues ||
                                  c.Problem == ReadProblem::ValueRefused;
        if (c.Noted && valueProblem && c.File == note.File) return;
    }
    c.Noted = true;
    c.IsSubject = false;
    if (c.File != note.File) c.File.assign(note.File);
    c.Keyword.assign(note.Keyword);
    // A line read as asked is named by its number alone (rows of big files
    // are read by the hundred thousand).
    if (note.Line > 0 && note.Problem == ReadProblem::None)
        c.Value.clear();
    else
        c.Value.assign(note.Value);
    c.Line = note.Line;
    c.Found = note.Found;
    c.HeldValues = note.Values;
    c.Expected = note.Expected;
    c.Problem = note.Problem;
    c.Block.assign(note.Block);
    c.Reason.assign(note.Why);
}

void NoteFileName(std::string_view Key, std::string_view List, std::string_view File) {
    if (g_quiet > 0) return;
    const std::string path = FullPath(File);
    if (path.empty()) return;
    Context& c = State();
    c.Names[path] = Naming{std::string(Key), FullPath(List)};
}

void NoteFileAbsent(std::string_view File) {
    if (g_quiet > 0) return;
    Context& c = State();
    const std::string path = FullPath(File);
    if (path.empty()) return;
    NameFromRecentValues(c, File);
    if (c.Names.count(path) == 0) return;
    NoteRead({.File = File, .Problem = ReadProblem::FileMissing});
}

void NoteFileRead(std::string_view File) {
    if (g_quiet > 0) return;
    Context& c = State();
    if (!c.Noted || c.ProblemsOnly || c.IsSubject || c.Problem != ReadProblem::None) return;
    const std::string path = FullPath(File);
    if (c.File != File && FullPath(c.File) != path) return;
    // A file-name list's answer stays: the list is read for every file it names.
    for (const auto& [named, naming] : c.Names)
        if (naming.List == path) return;
    c.Keyword.clear();
    c.Value.clear();
    c.Line = 0;
    c.Found = true;
}

std::string ReadContextLine() {
    Context& c = State();
    if (!c.Noted) return {};
    if (c.IsSubject) return SubjectLine(c);
    const std::string where = FileWhere(c, c.File);
    const std::string subject = !c.Block.empty() ? "Block " + c.Block + " at line " + std::to_string(c.Line)
                                : c.Line > 0  ? "Line " + std::to_string(c.Line)
                                              : "Keyword " + c.Keyword;
    const std::string reason = c.Reason.empty() ? std::string() : " (" + c.Reason + ")";
    switch (c.Problem) {
        case ReadProblem::FileMissing: return "File not found: " + where;
        case ReadProblem::FileUnreadable: return "File cannot be read: " + where;
        case ReadProblem::KeyMissing: return "Keyword " + c.Keyword + " not found in " + where;
        case ReadProblem::ValueUnreadable:
            return (c.Line > 0 ? subject : "Value of " + c.Keyword) + " cannot be read: " + Shown(c.Value) + reason +
                   ", in " + where;
        case ReadProblem::TooFewValues:
            return subject + " holds " + std::to_string(c.HeldValues) + (c.HeldValues == 1 ? " value, " : " values, ") +
                   std::to_string(c.Expected) + " needed" + (c.Value.empty() ? "" : ": " + Shown(c.Value)) + reason +
                   ", in " + where;
        case ReadProblem::ValueRefused:
            return (c.Line > 0 ? subject : "Value of " + c.Keyword) + " refused: " + Shown(c.Value) + reason +
                   ", in " + where;
        case ReadProblem::None: break;
    }
    if (c.Line > 0) return "Last read: line " + std::to_string(c.Line) + ", in " + where;
    if (c.Keyword.empty()) return "Last read: " + where;
    if (!c.Found) return "Last read: keyword " + c.Keyword + ", not in " + where;
    return "Last read: " + c.Keyword + " : " + Shown(c.Value) + ", in " + where;
}

void ResetReadContext(bool problemsOnly) {
    Context& c = State();
    c.Noted = false;
    c.IsSubject = false;
    c.ConsoleCount = 0;
    c.ProblemsOnly = problemsOnly;
}

QuietReads::QuietReads() { ++g_quiet; }
QuietReads::~QuietReads() { --g_quiet; }

}  // namespace platform

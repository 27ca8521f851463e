#include "platform/ReadContext.h"

#include "platform/FileUnits.h"

#include <array>
#include <filesystem>
#include <map>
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
    std::map<std::string, Naming> Names;  // by the file's full path
    // The last values read by keyword: a file that one of them names is
    // shown with that keyword when it is opened or found missing.
    struct Recent {
        std::string Keyword, Value, File;
    };
    std::array<Recent, 16> Values;
    std::size_t NextValue = 0;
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

}  // namespace

void NoteRead(const ReadNote& note) {
    if (g_quiet > 0 && note.Problem == ReadProblem::None) return;
    Context& c = State();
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
        const bool valueProblem = c.Problem == ReadProblem::ValueUnreadable || c.Problem == ReadProblem::TooFewValues;
        if (c.Noted && valueProblem && c.File == note.File) return;
    }
    c.Noted = true;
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

std::string ReadContextLine() {
    Context& c = State();
    if (!c.Noted) return {};
    const std::string path = FullPath(c.File);
    std::string where = path;
    if (auto it = c.Names.find(path); it != c.Names.end())
        where += ", named by " + it->second.Key + " in " + it->second.List;
    const std::string subject = c.Line > 0 ? "Line " + std::to_string(c.Line) : "Keyword " + c.Keyword;
    switch (c.Problem) {
        case ReadProblem::FileMissing: return "File not found: " + where;
        case ReadProblem::FileUnreadable: return "File cannot be read: " + where;
        case ReadProblem::KeyMissing: return "Keyword " + c.Keyword + " not found in " + where;
        case ReadProblem::ValueUnreadable:
            return (c.Line > 0 ? subject : "Value of " + c.Keyword) + " cannot be read: " + Shown(c.Value) + ", in " +
                   where;
        case ReadProblem::TooFewValues:
            return subject + " holds " + std::to_string(c.HeldValues) + (c.HeldValues == 1 ? " value, " : " values, ") +
                   std::to_string(c.Expected) + " needed" + (c.Value.empty() ? "" : ": " + Shown(c.Value)) +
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
    c.ProblemsOnly = problemsOnly;
}

QuietReads::QuietReads() { ++g_quiet; }
QuietReads::~QuietReads() { --g_quiet; }

}  // namespace platform

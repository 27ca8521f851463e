#include "platform/FileUnits.h"

#include "platform/ReadContext.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

struct OpenFile {
    std::FILE* File = nullptr;
    std::string Name;      // as given
    std::string Identity;  // absolute, normal form, to compare names
    std::unique_ptr<char[]> Buffer;
    FileForm Form = FileForm::Formatted;
};

struct UnitTable {
    std::map<int, OpenFile> Units;
    std::set<int> FailingCloses;
    ~UnitTable() {
        for (auto& [unit, f] : Units)
            if (f.File) std::fclose(f.File);
    }
};

UnitTable& Table() {
    static UnitTable table;
    return table;
}

std::string Identity(std::string_view name) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(NativePath(name)), ec);
    if (ec) return NativePath(name);
    return fs::weakly_canonical(p, ec).lexically_normal().string();
}

OpenFile* Find(int unit) {
    auto it = Table().Units.find(unit);
    return it == Table().Units.end() ? nullptr : &it->second;
}

}  // namespace

std::string NativePath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool FileExists(std::string_view name) {
    std::error_code ec;
    const bool exists = fs::exists(fs::path(NativePath(name)), ec);
    // A file that the file-name list named and that is not there is what a
    // stop that follows is about.
    if (!exists) NoteFileAbsent(name);
    return exists;
}

bool IsUnitConnected(int unit) { return Find(unit) != nullptr; }

std::vector<int> ConnectedUnits() {
    std::vector<int> units;
    units.reserve(Table().Units.size());
    for (const auto& [unit, f] : Table().Units) units.push_back(unit);
    return units;
}

bool IsFileOpen(std::string_view name, int* unit) {
    const std::string id = Identity(name);
    for (auto& [u, f] : Table().Units) {
        if (f.Identity == id) {
            if (unit) *unit = u;
            return true;
        }
    }
    return false;
}

std::string UnitFileName(int unit) {
    const OpenFile* f = Find(unit);
    return f ? f->Name : std::string();
}

bool OpenUnit(int unit, std::string_view name, FileStatus status, FileAction action, bool append, FileForm form) {
    if (IsUnitConnected(unit)) return false;
    const std::string path = NativePath(name);
    std::error_code ec;
    const bool exists = fs::exists(fs::path(path), ec);
    if (status == FileStatus::Old && !exists) {
        if (action == FileAction::Read) NoteRead({.File = name, .Problem = ReadProblem::FileMissing});
        return false;
    }
    if (status == FileStatus::New && exists) return false;
    // "e": the file is closed in a program this one starts (an editor the
    // program opens keeps none of its logs or data files open).
    const char* mode = "rbe";
    switch (action) {
        case FileAction::Read: mode = "rbe"; break;
        case FileAction::Write:
            mode = (status == FileStatus::Replace || status == FileStatus::New || !append) ? "wbe" : "abe";
            if (status == FileStatus::Unknown && exists && !append) mode = "wbe";
            break;
        case FileAction::ReadWrite:
            if (status == FileStatus::Replace || status == FileStatus::New || !exists) mode = "w+be";
            else mode = append ? "a+be" : "r+be";
            break;
    }
    // A folder opens as a file here but reads nothing.
    const bool folder = action == FileAction::Read && fs::is_directory(fs::path(path), ec);
    std::FILE* file = folder ? nullptr : std::fopen(path.c_str(), mode);
    if (action == FileAction::Read)
        NoteRead({.File = name, .Problem = !exists ? ReadProblem::FileMissing
                                          : file   ? ReadProblem::None
                                                   : ReadProblem::FileUnreadable});
    if (!file) return false;
    OpenFile f;
    f.File = file;
    f.Name = std::string(name);
    f.Identity = Identity(name);
    f.Form = form;
    f.Buffer.reset(new char[1 << 16]);
    std::setvbuf(file, f.Buffer.get(), _IOFBF, 1 << 16);
    Table().Units[unit] = std::move(f);
    return true;
}

bool UnitIsFormatted(int unit) {
    auto& units = Table().Units;
    auto it = units.find(unit);
    return it != units.end() && it->second.Form == FileForm::Formatted;
}

bool CloseUnit(int unit) {
    auto& table = Table();
    auto it = table.Units.find(unit);
    if (it == table.Units.end()) return false;
    const bool closed = std::fclose(it->second.File) == 0;
    table.Units.erase(it);
    if (table.FailingCloses.erase(unit) > 0) return false;
    return closed;
}

bool WriteUnitText(int unit, std::string_view text) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    return std::fwrite(text.data(), 1, text.size(), f->File) == text.size();
}

bool WriteUnitLine(int unit, std::string_view line) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    const bool ok = std::fwrite(line.data(), 1, line.size(), f->File) == line.size();
    return std::fputc('\n', f->File) != EOF && ok;
}

bool ReadUnitLine(int unit, std::string& line) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(f->File)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool RewindUnit(int unit) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    std::rewind(f->File);
    return true;
}

bool WriteUnitBytes(int unit, const void* data, std::size_t count) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    if (count == 0) return true;
    return std::fwrite(data, 1, count, f->File) == count;
}

bool ReadUnitBytes(int unit, void* data, std::size_t count, std::size_t* got) {
    if (got) *got = 0;
    OpenFile* f = Find(unit);
    if (!f) return false;
    const std::size_t n = count == 0 ? 0 : std::fread(data, 1, count, f->File);
    if (got) *got = n;
    return n == count;
}

bool UnitAtEnd(int unit) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    const int c = std::getc(f->File);
    if (c == EOF) return true;
    std::ungetc(c, f->File);
    return false;
}

bool FlushUnit(int unit) {
    OpenFile* f = Find(unit);
    return f && std::fflush(f->File) == 0;
}

void FlushAllUnits() {
    for (auto& [u, f] : Table().Units) std::fflush(f.File);
}

void FailNextClose(int unit) { Table().FailingCloses.insert(unit); }

bool ReadWholeFile(std::string_view name, std::string& text) {
    std::error_code folder;
    std::FILE* file = fs::is_directory(fs::path(NativePath(name)), folder) ? nullptr
                                                                          : std::fopen(NativePath(name).c_str(), "rbe");
    if (!file) {
        std::error_code ec;
        const bool exists = fs::exists(fs::path(NativePath(name)), ec);
        NoteRead({.File = name, .Problem = exists ? ReadProblem::FileUnreadable : ReadProblem::FileMissing});
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) NoteRead({.File = name, .Problem = ReadProblem::FileUnreadable});
    return ok;
}

}  // namespace platform

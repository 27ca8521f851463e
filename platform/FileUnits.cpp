#include "platform/FileUnits.h"

#include "platform/HeldFiles.h"
#include "platform/PendingFiles.h"
#include "platform/ReadContext.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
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
    // A file made whole (ReplaceWhole): the path written until the close
    // puts it in place, and whether a write to it failed.
    std::string Written;
    bool Failed = false;
};

// The name a file made whole is written under until it takes its place.
std::string WholeName(const std::string& native) { return native + ".tidra-part"; }

struct UnitTable {
    std::map<int, OpenFile> Units;
    std::set<int> FailingCloses;
    UnitFailure LastFailure;
    // The last failure of each unit since it was opened, kept after its close
    // until it is opened again, so that a later failure of another file
    // never hides it.
    std::map<int, UnitFailure> Failures;
    // A file still open when the program ends was not made whole: the old
    // file keeps its place.
    ~UnitTable() {
        for (auto& [unit, f] : Units) {
            if (f.File) std::fclose(f.File);
            if (!f.Written.empty()) std::remove(f.Written.c_str());
        }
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

void NoteFailure(int unit, std::string_view file, std::string_view action, int error) {
    Table().LastFailure = {unit, std::string(file), std::string(action), error};
    if (unit != 0) Table().Failures[unit] = Table().LastFailure;
}

// A write that failed on a unit: the file is no longer whole.
bool Written(int unit, OpenFile& f, bool ok, int error) {
    if (!ok) {
        NoteFailure(unit, f.Name, "write", error);
        f.Failed = true;
    }
    return ok;
}

// Puts a new file on the disk (unless it is there already) and then in the
// place of the old one, or holds it beside its place while the files made
// whole are held as a set; false with the failure noted (the new file is then
// removed).
bool PutInPlace(int unit, std::string_view place, const std::string& written, bool synced) {
    if (!synced) {
        const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            NoteFailure(unit, place, "write", errno);
            if (fd >= 0) ::close(fd);
            std::remove(written.c_str());
            return false;
        }
        ::close(fd);
    }
    if (HoldWholeFile(place, written)) return true;
    const std::string native = NativePath(place);
    if (std::rename(written.c_str(), native.c_str()) != 0) {
        NoteFailure(unit, place, "replace", errno);
        std::remove(written.c_str());
        return false;
    }
    // The rename itself on the disk too, so that a crash after it leaves
    // the new file or the old one, whole.
    SyncFolder(fs::path(native).has_parent_path() ? fs::path(native).parent_path().string() : std::string("."));
    return true;
}

}  // namespace

std::string NativePath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool FileExists(std::string_view name) {
    SettleFolderOf(name);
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
    SettleFolderOf(name);
    const std::string path = NativePath(name);
    std::error_code ec;
    const bool exists = fs::exists(fs::path(path), ec);
    if (status == FileStatus::Old && !exists) {
        if (action == FileAction::Read) NoteRead({.File = name, .Problem = ReadProblem::FileMissing});
        return false;
    }
    if (status == FileStatus::New && exists) return false;
    // A file made whole is written beside its place, which must take it.
    std::string written;
    if (status == FileStatus::ReplaceWhole) {
        int error = 0;
        if (action == FileAction::Read || !CanTakePlace(name, nullptr, &error)) {
            NoteFailure(unit, name, "make", error);
            return false;
        }
        RemoveLeftoversBeside(name);
        ReleaseWholeFile(name);
        written = WholeName(path);
    }
    // "e": the file is closed in a program this one starts (an editor the
    // program opens keeps none of its logs or data files open).
    const char* mode = "rbe";
    switch (action) {
        case FileAction::Read: mode = "rbe"; break;
        case FileAction::Write:
            mode = (status == FileStatus::Replace || status == FileStatus::ReplaceWhole || status == FileStatus::New ||
                    !append)
                       ? "wbe"
                       : "abe";
            if (status == FileStatus::Unknown && exists && !append) mode = "wbe";
            break;
        case FileAction::ReadWrite:
            if (status == FileStatus::Replace || status == FileStatus::ReplaceWhole || status == FileStatus::New ||
                !exists)
                mode = "w+be";
            else mode = append ? "a+be" : "r+be";
            break;
    }
    // A folder opens as a file here but reads nothing.
    const bool folder = action == FileAction::Read && fs::is_directory(fs::path(path), ec);
    std::FILE* file = folder ? nullptr : std::fopen(written.empty() ? path.c_str() : written.c_str(), mode);
    if (action == FileAction::Read)
        NoteRead({.File = name, .Problem = !exists ? ReadProblem::FileMissing
                                          : file   ? ReadProblem::None
                                                   : ReadProblem::FileUnreadable});
    if (!file) {
        if (action != FileAction::Read) NoteFailure(unit, name, "make", errno);
        return false;
    }
    OpenFile f;
    f.Written = written;
    f.File = file;
    f.Name = std::string(name);
    f.Identity = Identity(name);
    f.Form = form;
    f.Buffer.reset(new char[1 << 16]);
    std::setvbuf(file, f.Buffer.get(), _IOFBF, 1 << 16);
    Table().Units[unit] = std::move(f);
    Table().Failures.erase(unit);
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
    OpenFile f = std::move(it->second);
    table.Units.erase(it);
    // What is still buffered is written first, so that a failure is told
    // as the failed write it is. A close that fails leaves the system's
    // reason in errno for the caller (0 when it gave none).
    int failure = 0;
    errno = 0;
    bool ok = std::fflush(f.File) == 0;
    // A file made whole is on the disk before it takes its place.
    if (ok && !f.Written.empty() && !f.Failed) ok = ::fsync(::fileno(f.File)) == 0;
    if (!ok) {
        failure = errno;
        Written(unit, f, false, failure);
    }
    // A file made whole that missed a write is not whole.
    if (!f.Written.empty()) ok = ok && !f.Failed;
    errno = 0;
    if (std::fclose(f.File) != 0 && ok) {
        ok = false;
        failure = errno;
        NoteFailure(unit, f.Name, "close", failure);
    }
    if (table.FailingCloses.erase(unit) > 0) {
        if (ok) NoteFailure(unit, f.Name, "close", EIO);
        ok = false;
    }
    if (f.Written.empty()) {
        errno = failure;
        return ok;
    }
    if (!ok) {
        std::remove(f.Written.c_str());
        errno = failure;
        return false;
    }
    return PutInPlace(unit, f.Name, f.Written, true);
}

void AbandonUnit(int unit) noexcept {
    auto& table = Table();
    auto it = table.Units.find(unit);
    if (it == table.Units.end()) return;
    if (it->second.Written.empty()) {
        CloseUnit(unit);
        return;
    }
    std::fclose(it->second.File);
    std::remove(it->second.Written.c_str());
    table.FailingCloses.erase(unit);
    table.Units.erase(it);
}

bool WriteUnitText(int unit, std::string_view text) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    errno = 0;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f->File) == text.size();
    return Written(unit, *f, ok, errno);
}

bool WriteUnitLine(int unit, std::string_view line) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    errno = 0;
    bool ok = std::fwrite(line.data(), 1, line.size(), f->File) == line.size();
    ok = std::fputc('\n', f->File) != EOF && ok;
    return Written(unit, *f, ok, errno);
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
    errno = 0;
    const bool ok = std::fwrite(data, 1, count, f->File) == count;
    return Written(unit, *f, ok, errno);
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

bool WriteUnitWhole(int unit, std::string_view text, bool sync) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    errno = 0;
    if (std::fflush(f->File) != 0) return Written(unit, *f, false, errno);
    if (text.empty()) return true;
    const off_t end = ::ftello(f->File);
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), f->File) == text.size();
    int error = errno;
    if (ok) {
        errno = 0;
        ok = std::fflush(f->File) == 0;
        error = errno;
    }
    if (ok && sync) {
        // The system took the text; a disk that then fails it is told as the
        // failed write it is, the text left as the system keeps it.
        if (::fdatasync(::fileno(f->File)) == 0) return true;
        return Written(unit, *f, false, errno);
    }
    if (ok) return true;
    // What the system took of the text goes, and so does what the stream
    // still holds of it: the file ends where it ended before.
    __fpurge(f->File);
    std::clearerr(f->File);
    if (end >= 0 && ::ftruncate(::fileno(f->File), end) == 0) std::fseek(f->File, 0, SEEK_END);
    return Written(unit, *f, false, error);
}

bool FlushUnit(int unit) {
    OpenFile* f = Find(unit);
    if (!f) return false;
    errno = 0;
    bool ok = std::fflush(f->File) == 0;
    // A file made whole is on the disk once flushed.
    if (ok && !f->Written.empty()) ok = ::fsync(::fileno(f->File)) == 0;
    return Written(unit, *f, ok, errno);
}

void FlushAllUnits() {
    for (auto& [u, f] : Table().Units) std::fflush(f.File);
}

void FailNextClose(int unit) { Table().FailingCloses.insert(unit); }

UnitFailure LastUnitFailure() { return Table().LastFailure; }

UnitFailure UnitFailureOf(int unit) {
    const auto it = Table().Failures.find(unit);
    return it == Table().Failures.end() ? UnitFailure{} : it->second;
}

bool UnitFailed(int unit) {
    const OpenFile* f = Find(unit);
    return f && f->Failed;
}

std::string WholeFileBeside(std::string_view place) {
    int error = 0;
    if (!CanTakePlace(place, nullptr, &error)) {
        NoteFailure(0, place, "make", error);
        return {};
    }
    RemoveLeftoversBeside(place);
    ReleaseWholeFile(place);
    const std::string written = WholeName(NativePath(place));
    std::remove(written.c_str());  // a part of this run written before
    return written;
}

bool PutWholeFileInPlace(std::string_view place) { return PutInPlace(0, place, WholeName(NativePath(place)), false); }

void DropWholeFile(std::string_view place) noexcept {
    try {
        std::remove(WholeName(NativePath(place)).c_str());
    } catch (...) {
        // Nothing is left to remove.
    }
}

bool WriteAllBytes(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool SyncFileData(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS; }

bool SyncFileDataAt(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool synced = SyncFileData(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

bool ReadWholeFile(std::string_view name, std::string& text) {
    SettleFolderOf(name);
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

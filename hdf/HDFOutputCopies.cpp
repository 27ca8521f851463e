// ModuleHDFOutput: readable copies of the HDF4 result files while they are
// written. The HDF4 library writes the list of what a file holds only when
// the file is closed: a file that is never closed (a kill, a power cut, a
// write that failed inside the library) is lost whole. The model program's
// result files are therefore written under a name of their own, and at the
// file's place lies a closed copy of it, made again from time to time.
//
// A copy is made by a process of its own, a fork of the program: it copies
// the file's bytes as they are on the disk, then closes its own image of the
// library's file into the copy (so the copy gets the list of what it holds,
// while the program's file stays open as it was, and its final bytes are
// those a single close gives), and ends. A thread of the program then puts
// each copy on the disk and renames it into the file's place. The program
// waits only for the bytes to be copied. The process lives no longer than it
// must: while it lives, each page of memory the program writes is copied.
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/WriteFailure.h"
#include "hdf/CloseRoom.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"
#include "platform/FileUnits.h"
#include "platform/HeldFiles.h"
#include "platform/PendingFiles.h"

#include <mfhdf.h>
#include <hfile.h>
#include <local_nc.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ModuleHDFOutput {

using namespace tidra;

namespace {

// Room a copy leaves on its disk at least, besides the copy itself.
constexpr std::uint64_t CopyReserve = 64 * 1024;

bool g_managed = false;
// The copies were removed to give their room to the run: none is made again.
bool g_copiesOff = false;

// The copies under way: the process that makes them and, for each file, what
// it copies.
struct CopyJob {
    HDFOutputObject* Object = nullptr;
    std::string Part, Place;
    off_t Length = 0;
    int Last = 0;
    HDFFileUse Use;
    int Error = EIO;  // the system's error number, 0 once the copy is in place
};
pid_t g_process = 0;
int g_results = -1;  // the read end of the pipe the process answers through
std::vector<CopyJob> g_jobs;
// The thread that puts the copies of the process in their places. (Never
// destroyed: a program that ends while it works ends it, as a kill would.)
std::thread* g_placer = nullptr;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

FILE* LibraryStream(int32 file) {
#if FILELIB == UNIXBUFIO
    auto* record = static_cast<filerec_t*>(HAPatom_object(file));
    return record ? record->file : nullptr;
#else
    (void)file;
    return nullptr;
#endif
}

// The name the file's top group takes, the one the module gave the file.
void NameLibraryFile(const HDFOutputObject& o, const std::string& name) {
    NC* handle = NC_check_id(o.SDID & 0xffff);
    if (!handle) return;
    std::strncpy(handle->path, name.c_str(), sizeof handle->path - 1);
    handle->path[sizeof handle->path - 1] = '\0';
}

// Copies the first length bytes of the file in to out; the system's error
// number, 0 when copied.
int CopyBytes(int in, int out, off_t length) {
    off_t done = 0;
    while (done < length) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(length - done), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
            char buffer[1 << 16];
            n = ::pread(in, buffer, std::min<off_t>(sizeof buffer, length - done), done);
            if (n > 0 && !platform::WriteAllBytes(out, buffer, static_cast<std::size_t>(n))) return errno;
            if (n > 0 && ::lseek(out, done + n, SEEK_SET) < 0) return errno;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // the file is shorter than the library wrote
        done += n;
    }
    return 0;
}

// The folder's entries on the disk; the system's error number, 0 when they are
// (or when its file system syncs no folder).
int SyncFolderOf(const std::string& path) {
    return platform::SyncFolder(FolderOf(path)) || errno == EINVAL ? 0 : errno;
}

// The copy process: every file copied, the parent told, then each copy
// closed; one error number a file back.
[[noreturn]] void MakeCopiesHere(int answer) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_IGN);
    std::vector<int> parts(g_jobs.size(), -1);
    std::vector<int> errors(g_jobs.size(), 0);
    for (std::size_t n = 0; n < g_jobs.size(); ++n) {
        const CopyJob& job = g_jobs[n];
        const int in = ::open(job.Object->Copy.Work.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            errors[n] = errno;
            continue;
        }
        parts[n] = ::open(job.Part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (parts[n] < 0) errors[n] = errno;
        else errors[n] = CopyBytes(in, parts[n], job.Length);
        ::close(in);
    }
    const char copied = 'c';
    platform::WriteAllBytes(answer, &copied, 1);
    for (std::size_t n = 0; n < g_jobs.size(); ++n) {
        const CopyJob& job = g_jobs[n];
        HDFOutputObject& o = *job.Object;
        FILE* stream = LibraryStream(o.FileID);
        if (errors[n] == 0 && !stream) errors[n] = ENOTSUP;
        if (errors[n] == 0) {
            // The library's file is the copy from here on, in this process only.
            if (::dup2(parts[n], ::fileno(stream)) < 0) errors[n] = errno;
        }
        if (errors[n] == 0) {
            errno = 0;
            NameLibraryFile(o, job.Object->Copy.Place);
            const bool closed = SDend(o.SDID) == 0 && Vend(o.FileID) == 0 && Hclose(o.FileID) == SUCCEED;
            if (!closed) errors[n] = errno ? errno : EIO;
        }
        if (errors[n] != 0) ::unlink(job.Part.c_str());
        platform::WriteAllBytes(answer, &errors[n], sizeof errors[n]);
    }
    ::_exit(0);
}

// The placing thread: each copy the process closed is put on the disk and
// takes its file's place (the old copy stays where this fails).
void PlaceCopies() noexcept {
    for (CopyJob& job : g_jobs) {
        int error = EIO;
        ssize_t n;
        while ((n = ::read(g_results, &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n != static_cast<ssize_t>(sizeof error)) error = EIO;
        if (error == 0 && !platform::SyncFileDataAt(job.Part)) error = errno;
        if (error == 0 && std::rename(job.Part.c_str(), job.Place.c_str()) != 0) error = errno;
        if (error == 0) error = SyncFolderOf(job.Place);
        if (error != 0) ::unlink(job.Part.c_str());
        job.Error = error;
    }
    int status = 0;
    while (::waitpid(g_process, &status, 0) < 0 && errno == EINTR) {
    }
}

// The placing thread started; false when the system starts none (the copies
// are then placed here and now). It takes no signal: they are the program's.
bool StartPlacer() {
    sigset_t all, before;
    sigfillset(&all);
    if (::pthread_sigmask(SIG_BLOCK, &all, &before) != 0) return false;
    try {
        g_placer = new std::thread(PlaceCopies);
    } catch (...) {
        g_placer = nullptr;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return g_placer != nullptr;
}

// What a stop the program does not see leaves of the file.
std::string LeftByAKill(const HDFOutputObject& o) {
    return o.Copy.Taken ? "the output instants up to " + std::to_string(o.Copy.Last) + " (its last copy)"
                        : std::string("no readable file");
}

void WarnCopy(HDFOutputObject& o, int error) {
    if (o.Copy.Warned || g_copiesOff) return;
    o.Copy.Warned = true;
    ModuleEnterData::ReportError(
        ModuleEnterData::WARNING, ModuleEnterData::INTERNAL,
        "The readable copy of " + FailedFileName(o.Copy.Place) + " cannot be made (" + std::strerror(error) +
            "): until the run ends, a stop the model does not see (a kill, a power cut) leaves " + LeftByAKill(o) +
            (o.Twin.Name.empty() ? std::string() : "; its HDF5 twin holds every instant written"));
}

// A disk too full for the run's next write: the copies give their room back
// (the run's results come first), and no copy is made again.
bool RemoveCopiesForRoom() {
    if (g_copiesOff) return false;
    HDFWaitForCopies();
    // The files whose copies stand for them.
    std::vector<HDFOutputObject*> bare;
    std::uint64_t copies = 0, closes = 0;
    for (HDFOutputObject* o : detail::OpenedObjects()) {
        const HDFReadableCopyRecord& c = o->Copy;
        if (!c.Active || !c.Committed || !c.Taken || !o->FileOpen) continue;
        bare.push_back(o);
        copies += c.Bytes;
        closes += detail::CloseRoomOf(*o);
    }
    // A file without its copy needs the room of its close: copies that give
    // less than their files' closes take stay, and a stop leaves them.
    if (copies < closes + CopyReserve) return false;
    std::string folder;
    bool freed = false;
    for (HDFOutputObject* o : bare) {
        HDFReadableCopyRecord& c = o->Copy;
        if (::unlink(c.Place.c_str()) == 0) freed = true;
        c.Taken = false;
        if (folder.empty()) folder = FailedFileName(FolderOf(c.Place));
    }
    g_copiesOff = true;
    // A file without its copy is closed with what it holds at a stop: it
    // keeps the room of its close again at once, out of the room its copy
    // gave (a stop may come before it writes again).
    for (HDFOutputObject* o : bare) {
        int error = 0;
        KeepCloseRoom(o, Trim(o->FileName), detail::CloseRoomOf(*o), &error);
    }
    if (freed)
        ModuleEnterData::ReportError(
            ModuleEnterData::WARNING, ModuleEnterData::INTERNAL,
            "The disk of " + folder + " is nearly full: the readable copies of the HDF4 result files give their "
            "room to the run; until it ends, a stop the model does not see (a kill, a power cut) leaves those files "
            "unreadable, and their HDF5 twins hold every instant written");
    return freed;
}

// Room on the copy's disk: the copy, the list of what it holds and some to spare.
bool RoomFor(const HDFOutputObject& o, off_t length, int& error) {
    struct statvfs disk {};
    if (::statvfs(FolderOf(o.Copy.Place).c_str(), &disk) != 0) return true;
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free >= static_cast<std::uint64_t>(length) + detail::CloseRoomOf(o) + CopyReserve) return true;
    error = ENOSPC;
    return false;
}

void MakeCopies(const std::vector<HDFOutputObject*>& due) {
    HDFWaitForCopies();
    if (g_copiesOff) return;
    g_jobs.clear();
    for (HDFOutputObject* object : due) {
        HDFOutputObject& o = *object;
        FILE* stream = LibraryStream(o.FileID);
        if (!stream) continue;
        // What the library has written is on the disk before it is copied.
        errno = 0;
        if (std::fflush(stream) != 0) detail::WriteFailed(o, errno);
        struct stat info {};
        if (::fstat(::fileno(stream), &info) != 0) continue;
        int error = 0;
        if (!RoomFor(o, info.st_size, error)) {
            WarnCopy(o, error);
            o.Copy.Time = Now();
            continue;
        }
        g_jobs.push_back({object, o.Copy.Place + ".tidra-copy", o.Copy.Place, info.st_size, o.Instants.Last, o.Use});
    }
    if (g_jobs.empty()) return;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        for (const CopyJob& job : g_jobs) WarnCopy(*job.Object, errno);
        g_jobs.clear();
        return;
    }
    // (The process ends with _exit: the buffers of the program's other files,
    // which it inherits, are never written by it.)
    const pid_t process = ::fork();
    if (process == 0) {
        ::close(pipe[0]);
        MakeCopiesHere(pipe[1]);
    }
    ::close(pipe[1]);
    if (process < 0) {
        const int error = errno;
        ::close(pipe[0]);
        for (const CopyJob& job : g_jobs) WarnCopy(*job.Object, error);
        g_jobs.clear();
        return;
    }
    g_process = process;
    g_results = pipe[0];
    // The program goes on writing the files once their bytes are copied.
    char copied = 0;
    while (::read(g_results, &copied, 1) < 0 && errno == EINTR) {
    }
    const double now = Now();
    for (const CopyJob& job : g_jobs) job.Object->Copy.Time = now;
    if (!StartPlacer()) PlaceCopies();
}

}  // namespace

void HDFWaitForCopies() noexcept {
    if (g_process == 0) return;
    if (g_placer) {
        g_placer->join();
        delete g_placer;
        g_placer = nullptr;
    }
    for (const CopyJob& job : g_jobs) {
        const int error = job.Error;
        HDFReadableCopyRecord& c = job.Object->Copy;
        if (error == 0) {
            c.Taken = true;
            c.Last = job.Last;
            c.Use = job.Use;
            struct stat info {};
            c.Bytes = ::stat(c.Place.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
            // The copy stands for the file at a stop: its room goes back.
            GiveCloseRoom(job.Object);
        } else {
            WarnCopy(*job.Object, error);
        }
    }
    ::close(g_results);
    g_results = -1;
    g_process = 0;
    g_jobs.clear();
}

namespace detail {

bool KeepsCopies(std::string_view name) {
    if (!g_managed) return false;
    for (std::string_view temporary : platform::TemporaryEnds)
        if (name.ends_with(temporary)) return false;
    return true;
}

std::string LibraryFileName(std::string_view name) {
    std::string native = platform::NativePath(Trim(name));
    for (std::string_view temporary : platform::TemporaryEnds)
        if (std::string_view(native).ends_with(temporary)) native.resize(native.size() - temporary.size());
    return native;
}

void NameFileForClose(const HDFOutputObject& o) { NameLibraryFile(o, LibraryFileName(o.FileName)); }

void PutWorkInPlace(HDFOutputObject& o) {
    HDFReadableCopyRecord& c = o.Copy;
    if (!c.Active || c.Work.empty()) return;
    HDFWaitForCopies();
    // Before its commit the file goes where the run's new files wait for it.
    const std::string place = c.Committed ? c.Place : platform::PendingPath(Trim(o.FileName));
    // A failure leaves the copy in the file's place.
    const auto fail = [&](std::string_view action, int error) {
        std::error_code ec;
        std::filesystem::remove(c.Work, ec);
        c.Work.clear();
        StopWriteFailure(action, FailedFileName(Trim(o.FileName)), error, "The file there holds its last readable copy.");
    };
    // The closed file is on the disk before it takes the place of its copy.
    if (!platform::SyncFileDataAt(c.Work)) fail("write", errno);
    if (place.empty() || std::rename(c.Work.c_str(), place.c_str()) != 0) fail("replace", errno);
    c.Work.clear();
    SyncFolderOf(place);
}

void DropWork(HDFOutputObject& o) noexcept {
    HDFReadableCopyRecord& c = o.Copy;
    if (!c.Active || c.Work.empty()) return;
    HDFWaitForCopies();
    ::unlink(c.Work.c_str());
    c.Work.clear();
}

// The instant under way is the one of the file written last: a stop leaves
// the instants of the others whole.
bool InstantWhole(const HDFOutputObject& o) { return !g_managed || !o.Instants.Open || CurrentObject() != &o; }

}  // namespace detail

void HDFKeepReadableCopies() {
    g_managed = true;
    SetRoomGiver(RemoveCopiesForRoom);
}

void HDFCommitResultFiles() {
    std::vector<HDFOutputObject*> due;
    for (HDFOutputObject* o : detail::OpenedObjects()) {
        if (!o->Copy.Active || o->Copy.Committed) continue;
        o->Copy.Committed = true;
        if (o->FileOpen) due.push_back(o);
    }
    // No file of the run before stays at a place of this run's files.
    for (HDFOutputObject* o : due) {
        std::error_code ec;
        std::filesystem::remove(o->Copy.Place, ec);
    }
    MakeCopies(due);
}

// The copies hold more than the room left on their disk: they give it to
// the run before its writes need it.
void GiveCopiesRoomWhenShort() {
    std::uint64_t copies = 0;
    const std::string* place = nullptr;
    for (HDFOutputObject* o : detail::OpenedObjects())
        if (o->Copy.Active && o->Copy.Taken) {
            copies += o->Copy.Bytes;
            if (!place) place = &o->Copy.Place;
        }
    if (copies == 0) return;
    struct statvfs disk {};
    if (::statvfs(FolderOf(*place).c_str(), &disk) != 0) return;
    if (static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < copies + CopyReserve) RemoveCopiesForRoom();
}

void HDFKeepFilesReadable() {
    for (HDFOutputObject* o : detail::OpenedObjects()) {
        o->Instants.Open = false;
        detail::TwinCompleteInstant(*o);
    }
    if (!g_copiesOff) GiveCopiesRoomWhenShort();
    const double now = Now();
    std::vector<HDFOutputObject*> due;
    for (HDFOutputObject* o : detail::OpenedObjects()) {
        const HDFReadableCopyRecord& c = o->Copy;
        if (!c.Active || !c.Committed || c.Failed || !o->FileOpen || o->Use == c.Use) continue;
        const bool firstInstant = o->Instants.Written > 0 && c.Last == 0 && !c.Warned;
        if (firstInstant || now - c.Time >= ReadableCopyInterval) due.push_back(o);
    }
    if (!due.empty()) MakeCopies(due);
}

}  // namespace ModuleHDFOutput

#include "platform/RunLock.h"

#include "platform/FileUnits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>
#include <tuple>
#include <utility>

namespace platform {

namespace {

LockAnswers& Answers() {
    static LockAnswers answers = LockAnswers::System;
    return answers;
}

// fcntl() for locks, answered as the file system set for tests would.
int LockControl(int fd, int command, struct flock* lock) {
    switch (Answers()) {
        case LockAnswers::System: break;
        case LockAnswers::ByteRange:
            // NFS: a write lock needs a file open for writing, a read lock one open for reading.
            if (command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_SETLK || command == F_SETLKW) {
                const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
                if ((lock->l_type == F_WRLCK && mode == O_RDONLY) || (lock->l_type == F_RDLCK && mode == O_WRONLY)) {
                    errno = EBADF;
                    return -1;
                }
            }
            break;
        case LockAnswers::None: errno = ENOLCK; return -1;
    }
    return ::fcntl(fd, command, lock);
}

std::string FolderPath(std::string_view folder) {
    std::string path = NativePath(folder);
    if (path.empty()) path = ".";
    return path;
}

std::string LockFilePath(std::string_view folder, const std::string& name = RunLockFileName) {
    std::string path = FolderPath(folder);
    if (path.back() != '/') path += '/';
    return path + name;
}

// A lock of the given kind on the whole file.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

bool SetLock(int fd, short type) {
    struct flock lock = WholeFile(type);
    int rc;
    while ((rc = LockControl(fd, F_OFD_SETLK, &lock)) < 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Whether another open file holds a lock that excludes a lock of this file alone.
bool LockedElsewhere(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    return LockControl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// The process id the holder wrote at the start of its lock file, 0 when none.
long WrittenPid(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    long pid = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && pid < 100000000; ++i)
        pid = pid * 10 + (text[i] - '0');
    return pid;
}

std::string Why() { return std::strerror(errno); }

// What is wrong with the file in the lock file's place for the program to
// lock it and write into it; empty when nothing.
std::string NotTheProgramsAlone(const struct stat& info, const std::string& path) {
    if (S_ISLNK(info.st_mode))
        return "the lock file " + path + " is a symbolic link, which the model does not follow; remove it";
    if (!S_ISREG(info.st_mode)) return "the lock file " + path + " is no regular file; remove it";
    // No name at all is a file that a taker removes at that moment (a stale
    // file of another user it replaces): looked at again, not refused.
    if (info.st_nlink > 1)
        return "the lock file " + path + " is a hard link (the file has " + std::to_string(info.st_nlink) +
               " names), which the model does not write into; remove it";
    return {};
}

// The file whose write lock a taker of a folder's lock holds while it takes
// it, beside the lock file; every user may open it for writing.
constexpr const char* TakingFileName = "tidra_model.taking";

// Whether the system's answer means that the file system gives no locks at all.
bool NoLocksThere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS; }

// How long a taker waits for the others to be done taking the folder's lock:
// each takes it in a few system calls, so only a stopped process holds it long.
constexpr auto TakersPatience = std::chrono::seconds(5);

// Taking the lock of a folder. Exactly one model holds a folder at a time:
//  - A model holds its folder while it holds the open-file write lock of the
//    file that the name tidra_model.lock stands for in the folder.
//  - Every taker does all it does by that name (looks at what is there, opens
//    it, locks it, removes a stale file of another user, makes a new one)
//    alone: while it holds the write lock of the file tidra_model.taking
//    beside it, which every user may open for writing. No lock is taken on
//    the folder itself: every lock is a byte-range lock of a file opened for
//    writing, which is all that NFS gives. A holder keeps its lock when it
//    lets the taking file go; looks (RunLockHolder) take neither.
//  - So when a taker opens the file by its name, a lock on it that is held
//    shows as held, and any holder of the folder holds that file: the name
//    stands for another file only once a taker has removed the one before,
//    which it does only when no lock is held on it, and no one can lock that
//    file later, for the next taker opens the new one by the name.
//  - A new file is made with O_EXCL: one that appeared meanwhile (made by no
//    taker) is looked at again, never written.
// No file is emptied or written before its lock is held, and none through a
// link (O_NOFOLLOW, and the open file itself checked with fstat: a regular
// file of one name, the one that was looked at). Where the file system gives
// no locks at all, the attempt says so (NoLocks) and takes nothing.
class FolderTaking {
public:
    explicit FolderTaking(std::string_view folder, std::string_view name = RunLockFileName)
        : folder_(FolderPath(folder)), name_(name), path_(LockFilePath(folder, name_)) {}
    FolderTaking(const FolderTaking&) = delete;
    FolderTaking& operator=(const FolderTaking&) = delete;
    ~FolderTaking() {
        if (fd_ >= 0) ::close(fd_);
        if (taking_ >= 0) ::close(taking_);
        if (dir_ >= 0) ::close(dir_);
    }

    RunLockAttempt Take() {
        RunLockAttempt attempt;
        dir_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_ < 0) {
            attempt.Failure = "the lock file " + path_ + " cannot be made: " + Why();
            return attempt;
        }
        // What is no file of the program's alone is refused before any file is made.
        if (struct stat named {}; ::fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
            if (std::string wrong = NotTheProgramsAlone(named, path_); !wrong.empty()) {
                attempt.Failure = std::move(wrong);
                return attempt;
            }
        }
        if (!AloneInFolder(attempt)) return attempt;
        // A name that stands for another file at every look is left to the
        // user (a few rounds only when a file is changed by one not taking).
        for (int round = 0; round < 4; ++round) {
            const Step step = TryOnce(attempt);
            if (step == Step::Done) break;
            if (step == Step::Again && round == 3)
                attempt.Failure = "the lock file " + path_ + " keeps being changed by another process";
        }
        if (!attempt.Lock.Held()) return attempt;
        // Held: the taking is let go before the id is written, so that one
        // who sees the id never waits for the taking.
        ::close(taking_);
        taking_ = -1;
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        if (::pwrite(held_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            attempt.Failure = "the lock file " + path_ + " cannot be written: " + Why();
            attempt.Lock.Release();
        }
        return attempt;
    }

private:
    enum class Step { Done, Again };

    // Waits for the other takers of the folder's lock, and holds the write
    // lock of the taking file; false when it cannot (attempt says why).
    bool AloneInFolder(RunLockAttempt& attempt) {
        const std::string taking = FolderFile(TakingFileName);
        const auto until = std::chrono::steady_clock::now() + TakersPatience;
        const auto late = [&] { return std::chrono::steady_clock::now() > until; };
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
        constexpr int Flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        while (taking_ < 0) {
            taking_ = ::openat(dir_, TakingFileName, Flags);
            if (taking_ < 0 && errno == ENOENT) {
                taking_ = ::openat(dir_, TakingFileName, Flags | O_CREAT | O_EXCL, 0666);
                if (taking_ >= 0) ::fchmod(taking_, 0666);  // whatever the mask of this user
                if (taking_ < 0 && errno == EEXIST) continue;
            }
            if (taking_ >= 0) break;
            // A file made a moment ago is open to every user once its maker
            // has set its mode; one older than that (another user's, copied
            // with its mode) never is: refused at once, not waited for.
            if (errno == EACCES && !late() && MadeAMomentAgo()) {
                pause();
                continue;
            }
            attempt.Failure = "the file " + taking + ", which the takers of the lock lock in turn, cannot be opened "
                              "for writing: " + Why() + (errno == EACCES || errno == ELOOP ? "; remove it" : "");
            return false;
        }
        struct stat info {};
        if (::fstat(taking_, &info) != 0 || !S_ISREG(info.st_mode)) {
            attempt.Failure = "the file " + taking + " is no regular file; remove it";
            return false;
        }
        for (;;) {
            if (SetLock(taking_, F_WRLCK)) return true;
            if (NoLocksThere(errno)) {
                attempt.NoLocks = "the folder " + folder_ + " gives no locks: " + Why();
                return false;
            }
            if (errno != EAGAIN && errno != EACCES) {
                attempt.Failure = "the file " + taking + " cannot be locked: " + Why();
                return false;
            }
            if (late()) {
                attempt.Failure = "another process keeps taking the lock of the folder " + folder_;
                return false;
            }
            pause();
        }
    }

    // Whether the taking file was made or had its mode set within the last second.
    bool MadeAMomentAgo() const {
        const int error = errno;
        struct stat info {};
        bool recent = false;
        if (::fstatat(dir_, TakingFileName, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            struct timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            const long long age = (static_cast<long long>(now.tv_sec) - info.st_ctim.tv_sec) * 1'000'000'000LL +
                                  (now.tv_nsec - info.st_ctim.tv_nsec);
            recent = age < 1'000'000'000LL;
        }
        errno = error;
        return recent;
    }

    std::string FolderFile(const char* name) const {
        return folder_ + (folder_.back() == '/' ? "" : "/") + name;
    }

    // Done: the lock is held (attempt.Lock), another holds it, or it failed.
    Step TryOnce(RunLockAttempt& attempt) {
        struct stat named {};
        if (::fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                attempt.Failure = "the lock file " + path_ + " cannot be looked at: " + Why();
                return Step::Done;
            }
            return MakeNew(attempt);
        }
        // Nothing but a regular file of one name is opened: a device or a
        // pipe is not even opened.
        if (std::string wrong = NotTheProgramsAlone(named, path_); !wrong.empty()) {
            attempt.Failure = std::move(wrong);
            return Step::Done;
        }
        constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        bool writable = true;
        fd_ = ::openat(dir_, name_.c_str(), O_RDWR | Flags);
        if (fd_ < 0 && errno == EACCES) {
            writable = false;
            fd_ = ::openat(dir_, name_.c_str(), O_RDONLY | Flags);
        }
        if (fd_ < 0) {
            if (errno == ENOENT || errno == ELOOP) return Step::Again;  // changed since the look
            attempt.Failure = writable ? "the lock file " + path_ + " cannot be opened: " + Why()
                                       : "the lock file " + path_ +
                                             " cannot be read by this user to see whether a model holds it: " + Why();
            return Step::Done;
        }
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) {
            attempt.Failure = "the lock file " + path_ + " cannot be looked at: " + Why();
            return Step::Done;
        }
        // Removed since the look (a taker that replaced a stale file of another
        // user), or another file by that name now: looked at again.
        if (opened.st_nlink == 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return Again();
        if (std::string wrong = NotTheProgramsAlone(opened, path_); !wrong.empty()) {
            attempt.Failure = std::move(wrong);
            return Step::Done;
        }
        if (writable) return Lock(attempt, false);

        // Another user's file that this one cannot lock: held, it refuses;
        // not held, it is stale and is replaced by one of this user.
        if (LockedElsewhere(fd_)) {
            attempt.HeldByOther = true;
            attempt.HolderPid = WrittenPid(fd_);
            return Step::Done;
        }
        if (::unlinkat(dir_, name_.c_str(), 0) != 0) {
            const std::string why = Why();
            struct stat dir {};
            const bool sticky = ::fstat(dir_, &dir) == 0 && (dir.st_mode & S_ISVTX) != 0;
            attempt.Failure = "the lock file " + path_ +
                              ", which this user may not write and no model holds, cannot be removed: " + why +
                              (sticky ? " (in this folder only the file's owner or the folder's owner may remove it)"
                                      : "");
            return Step::Done;
        }
        return Again();
    }

    Step Again() {
        ::close(fd_);
        fd_ = -1;
        return Step::Again;
    }

    Step MakeNew(RunLockAttempt& attempt) {
        fd_ = ::openat(dir_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            if (errno == EEXIST) return Step::Again;
            attempt.Failure = "the lock file " + path_ + " cannot be made: " + Why();
            return Step::Done;
        }
        // Readable by every user whatever the mask of this one, so that
        // another user's model sees it held (and, once stale, replaces it).
        ::fchmod(fd_, 0644);
        return Lock(attempt, true);
    }

    // Locks the open file, and empties it when it is an old one.
    Step Lock(RunLockAttempt& attempt, bool made) {
        if (!SetLock(fd_, F_WRLCK)) {
            if (errno == EAGAIN || errno == EACCES) {
                attempt.HeldByOther = true;
                attempt.HolderPid = WrittenPid(fd_);
            } else if (NoLocksThere(errno)) {
                attempt.NoLocks = "the folder " + folder_ + " gives no locks: " + Why();
            } else {
                attempt.Failure = "the lock file " + path_ + " cannot be locked: " + Why();
            }
            return Step::Done;
        }
        // (On a failure here the file is closed, and the lock dropped, with the taking.)
        if (!made && ::ftruncate(fd_, 0) != 0) {
            attempt.Failure = "the lock file " + path_ + " cannot be written: " + Why();
            return Step::Done;
        }
        held_ = fd_;
        attempt.Lock = HeldLock(std::exchange(fd_, -1));
        return Step::Done;
    }

    std::string folder_, name_, path_;
    int dir_ = -1;     // the folder, for the looks and opens by name
    int taking_ = -1;  // the taking file, locked while the lock is taken
    int fd_ = -1;    // the file in the lock file's place, while looked at
    int held_ = -1;  // the lock file held (owned by the attempt's lock)
};

std::ostream*& WarningStream() {
    static std::ostream* out = nullptr;
    return out;
}

}  // namespace

void SetLockAnswers(LockAnswers answers) { Answers() = answers; }
void SetLockWarningStream(std::ostream* out) { WarningStream() = out; }

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HeldLock::~HeldLock() { Release(); }

void HeldLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

RunLockAttempt TakeRunLock(std::string_view folder) { return FolderTaking(folder).Take(); }

RunLockAttempt TakeFolderLock(std::string_view folder, std::string_view lockFileName) {
    return FolderTaking(folder, lockFileName).Take();
}

std::optional<long> RunLockHolder(std::string_view folder) { return FolderLockHolder(folder, RunLockFileName); }

std::optional<long> FolderLockHolder(std::string_view folder, std::string_view lockFileName) {
    const std::string path = LockFilePath(folder, std::string(lockFileName));
    // A link or a pipe in its place is no lock (and a pipe would hold the look up).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    HeldLock file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (!LockedElsewhere(fd)) return std::nullopt;
    return WrittenPid(fd);
}

RunLocksAttempt TakeRunLocks(const std::vector<std::string>& folders) {
    struct Folder {
        dev_t Device;
        ino_t Inode;
        std::string Path;
    };
    std::vector<Folder> known;
    for (const std::string& folder : folders) {
        struct stat info {};
        if (::stat(FolderPath(folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        known.push_back({info.st_dev, info.st_ino, folder});
    }
    const auto identity = [](const Folder& f) { return std::tie(f.Device, f.Inode); };
    std::stable_sort(known.begin(), known.end(),
                     [&](const Folder& a, const Folder& b) { return identity(a) < identity(b); });
    known.erase(std::unique(known.begin(), known.end(),
                            [&](const Folder& a, const Folder& b) { return identity(a) == identity(b); }),
                known.end());

    RunLocksAttempt attempt;
    // A folder held already refuses before any lock file is made in the
    // others (a holder that comes meanwhile is met by the taking).
    for (const Folder& folder : known)
        if (const std::optional<long> holder = RunLockHolder(folder.Path)) {
            attempt.Folder = folder.Path;
            attempt.Refusal.HeldByOther = true;
            attempt.Refusal.HolderPid = *holder;
            return attempt;
        }
    for (const Folder& folder : known) {
        RunLockAttempt one = TakeRunLock(folder.Path);
        if (!one.NoLocks.empty()) {
            // Said on the console, where the run says what it does.
            std::string warning = one.NoLocks +
                                  "; the run goes on without its lock, and nothing keeps another model from running "
                                  "there at the same time.";
            warning.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(warning.front())));
            std::ostream& out = WarningStream() ? *WarningStream() : std::cout;
            out << ' ' << warning << '\n';
            out.flush();
            attempt.Warnings.push_back(std::move(warning));
            continue;
        }
        if (!one.Lock.Held()) {
            attempt.Locks.clear();
            attempt.Folder = folder.Path;
            attempt.Refusal = std::move(one);
            return attempt;
        }
        attempt.Locks.push_back(std::move(one.Lock));
    }
    attempt.Taken = true;
    return attempt;
}

HeldLock ShareFileLock(std::string_view path) {
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    HeldLock lock(fd);
    if (!SetLock(fd, F_RDLCK)) return {};
    return lock;
}

bool LockOpenFile(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return SetLock(fd, F_WRLCK);
}

bool FileLockHeld(std::string_view path) {
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    HeldLock file(fd);
    return LockedElsewhere(fd);
}

namespace {
std::string BatchLockPath(std::string_view folder) {
    std::string path = FolderPath(folder);
    if (path.back() != '/') path += '/';
    return path + BatchLockFileName;
}
}  // namespace

HeldLock MarkBatchRunning(std::string_view folder) {
    const std::string path = BatchLockPath(folder);
    constexpr int Flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), Flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0)
        ::fchmod(fd, 0644);  // readable by every user, so that another user's program sees the mark
    else if (errno == EEXIST)
        fd = ::open(path.c_str(), Flags);
    if (fd < 0) return {};
    HeldLock lock(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !SetLock(fd, F_RDLCK)) return {};
    return lock;
}

bool BatchRunningIn(std::string_view folder) {
    const int fd = ::open(BatchLockPath(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    HeldLock file(fd);
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockedElsewhere(fd);
}

}  // namespace platform

#include "platform/RunLock.h"

#include "platform/FileUnits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::string LockFilePath(std::string_view folder) {
    std::string path = NativePath(folder);
    if (path.empty()) path = ".";
    if (path.back() != '/') path += '/';
    return path + RunLockFileName;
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
    while ((rc = fcntl(fd, F_OFD_SETLK, &lock)) < 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Whether another open file holds a lock that excludes a lock of this file alone.
bool LockedElsewhere(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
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

}  // namespace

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

RunLockAttempt TakeRunLock(std::string_view folder) {
    RunLockAttempt attempt;
    const std::string path = LockFilePath(folder);
    // No truncation at the open: the file may be another holder's.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        attempt.Failure = "the lock file " + path + " cannot be made: " + std::strerror(errno);
        return attempt;
    }
    HeldLock lock(fd);
    if (!SetLock(fd, F_WRLCK)) {
        if (errno == EAGAIN || errno == EACCES) {
            attempt.HeldByOther = true;
            attempt.HolderPid = WrittenPid(fd);
        } else {
            attempt.Failure = "the lock file " + path + " cannot be locked: " + std::strerror(errno);
        }
        return attempt;
    }
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        attempt.Failure = "the lock file " + path + " cannot be written: " + std::strerror(errno);
        return attempt;
    }
    attempt.Lock = std::move(lock);
    return attempt;
}

std::optional<long> RunLockHolder(std::string_view folder) {
    const std::string path = LockFilePath(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    HeldLock file(fd);
    if (!LockedElsewhere(fd)) return std::nullopt;
    return WrittenPid(fd);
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

}  // namespace platform

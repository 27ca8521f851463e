// Locks that say a file or a folder is in use by a running process: the model
// on the folder it runs in, the batch runner on the batch file it carries out
// and on the transcript it writes. A lock lives as long as the open file that
// holds it: the system drops it when the holder ends, also on a crash, so an
// old lock file left behind means nothing.
//
// They are the system's open-file locks (fcntl F_OFD_*): a lock belongs to
// the open file, not to the process, so two opens in one process exclude each
// other, a look at a lock takes none (and so never makes a starting holder
// fail), and closing another file of the process leaves the lock alone.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lock file a model takes in the folder it runs in.
inline constexpr const char* RunLockFileName = "tidra_model.lock";

// An open file that holds a lock; moving it moves the lock, destroying it
// drops the lock.
class HeldLock {
public:
    HeldLock() = default;
    explicit HeldLock(int fd) : fd_(fd) {}
    HeldLock(HeldLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

// What an attempt to take a run lock gives.
struct RunLockAttempt {
    HeldLock Lock;         // held when taken
    bool HeldByOther = false;
    long HolderPid = 0;    // the process that holds it, 0 when it does not say
    std::string Failure;   // the lock file cannot be made or locked (why)
    // The folder's file system gives no locks at all: why, the folder named
    // ("the folder ... gives no locks: ..."). The lock is not held, and the
    // run may go on without it.
    std::string NoLocks;
};

// Takes the lock of the folder: makes its lock file when it is missing and
// locks it alone; the holder writes its process id into it. When another
// holds it, the file is left as it is and HeldByOther says so, with the
// holder's process id when it has written it. The lock file is the
// program's alone: a link or anything but a regular file of one name in its
// place is refused (Failure names it) and left as it is, and no file is
// emptied or written before its lock is held. A lock file of another user
// that this one cannot write is looked at: held, it refuses as any; not
// held, it means nothing and is replaced by one of this user. Every lock it
// takes is a byte-range lock of a file opened for it (none on the folder), so
// that it works where those are the only locks (NFS); where the file system
// gives none at all, NoLocks says so.
RunLockAttempt TakeRunLock(std::string_view folder);
// Whether a process holds the lock of the folder: its process id (0 when it
// has not written it yet), nothing when none. Takes no lock and makes no file.
std::optional<long> RunLockHolder(std::string_view folder);

// The same lock by another lock file's name in the folder (a plain file
// name): a program's hold on a file of its own there, such as the project
// file it has open. The takers of every lock of the folder take it in turn.
RunLockAttempt TakeFolderLock(std::string_view folder, std::string_view lockFileName);
std::optional<long> FolderLockHolder(std::string_view folder, std::string_view lockFileName);

// What taking the locks of the folders of a run gives.
struct RunLocksAttempt {
    std::vector<HeldLock> Locks;  // one for each folder, all held when taken
    bool Taken = false;
    std::string Folder;           // when not taken: the folder refused, as given
    RunLockAttempt Refusal;       // and why
    std::vector<std::string> Warnings;
};
// Takes the lock of each folder that is there, all or none. A folder is
// taken once however often and by whatever names it is given (two locks of
// one folder in one process would exclude each other), and the folders in
// the order of their identities, so that two runs that share folders meet
// on the same one first. A folder that is not there is left out: what the
// run reads there tells that. When one of them is held already, none is
// taken and no lock file made. A folder whose file system gives no locks at
// all is taken without one: the warning that names it is written on the
// console (the standard output, or the stream SetLockWarningStream gives)
// and kept in Warnings.
RunLocksAttempt TakeRunLocks(const std::vector<std::string>& folders);

// A shared lock on an existing file, for as long as the file is carried out or
// written (an unheld lock when the file cannot be opened).
HeldLock ShareFileLock(std::string_view path);
// Locks a regular file already open for writing on fd (the transcript a
// process writes on its output) for as long as any process keeps that open
// file: the processes it starts inherit it. False when fd is no regular file
// or cannot be locked.
bool LockOpenFile(int fd);
// Whether a process holds a lock on the file. Takes no lock and makes no file.
bool FileLockHeld(std::string_view path);

// The file a batch runner locks, shared, in each folder where its runs run,
// for as long as a run of it is still to come.
inline constexpr const char* BatchLockFileName = "tidra_batch.lock";
// Marks that a batch runs in the folder: a shared lock on its batch lock file,
// made when missing (an unheld lock when it cannot be made or locked).
HeldLock MarkBatchRunning(std::string_view folder);
// Whether a batch runs in the folder (a process holds its mark). Takes no lock
// and makes no file.
bool BatchRunningIn(std::string_view folder);

// How the file system answers the lock calls of this process, for tests that
// play one they do not have: System, as it answers; ByteRange, as NFS does,
// where every lock (flock too) is a byte-range lock of the server, so that a
// write lock needs a file open for writing and a read lock one open for
// reading; None, as one that gives no locks at all (ENOLCK).
enum class LockAnswers { System, ByteRange, None };
void SetLockAnswers(LockAnswers answers);
// Where TakeRunLocks writes its warnings; nullptr: the standard output.
void SetLockWarningStream(std::ostream* out);

}  // namespace platform

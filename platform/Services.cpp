/*
 * Gives the program its file, directory and process calls in the Win32 style on top of
 * std::filesystem and POSIX. File calls turn failures into FALSE, a size or an empty string
 * instead of throwing filesystem errors. Process calls share one ServiceState: StartProcess adds a
 * record under a fresh handle number, and the other calls find it again by that number. Nothing
 * watches a child in the background, so an exit is noticed only when GetExitCodeProcess,
 * ReapEndedProcesses or TerminateProcess polls for it. Recorded processes use the same records
 * with Pid 0, and end through EndFakeProcess or TerminateProcess.
 */
#include "platform/Services.h"

#include "platform/FileUnits.h"

#include <spawn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {
namespace fs = std::filesystem;

namespace {

struct ProcessRecord {
    pid_t Pid = 0;  // 0 for a recorded (fake) process
    bool Ended = false;
    // Holds the real code only once Ended is set.
    DWORD ExitCode = STILL_ACTIVE;
    // Emptied when it is called, which is what keeps it to a single call.
    std::function<void(DWORD)> OnEnd;
};

// One instance serves the whole program. Launches is the log that tests read and also holds failed
// starts; Processes holds only those that got a handle.
struct ServiceState {
    std::vector<ProcessLaunch> Launches;
    std::map<std::uintptr_t, ProcessRecord> Processes;
    bool Fake = false;
    int FailStarts = 0;
    // Process handles count in a range of their own, apart from the window
    // system's handles, so that one is never taken for the other.
    std::uintptr_t NextNumber = 0x40000000;
};
ServiceState& State() {
    static ServiceState state;
    return state;
}

fs::path Native(std::string_view name) { return fs::path(NativePath(name)); }

}  // namespace

BOOL CopyFile(LPCSTR source, LPCSTR target, BOOL failIfExists) {
    if (!source || !target) return FALSE;
    std::error_code ec;
    fs::path from = Native(source), to = Native(target);
    if (!fs::is_regular_file(from, ec)) return FALSE;
    // A directory as target is refused even when overwriting is allowed.
    if (fs::exists(to, ec) && (failIfExists || fs::is_directory(to, ec))) return FALSE;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return ec ? FALSE : TRUE;
}

BOOL DeleteFile(LPCSTR name) {
    if (!name) return FALSE;
    std::error_code ec;
    fs::path p = Native(name);
    // fs::remove would also delete an empty directory, so anything but a regular file is turned
    // away first.
    if (!fs::is_regular_file(p, ec)) return FALSE;
    return fs::remove(p, ec) && !ec ? TRUE : FALSE;
}

BOOL CreateDirectory(LPCSTR name, void*) {
    if (!name) return FALSE;
    std::error_code ec;
    fs::path p = Native(name);
    if (fs::exists(p, ec)) return FALSE;
    // Makes only the last part of the path; a missing parent makes it fail.
    return fs::create_directory(p, ec) && !ec ? TRUE : FALSE;
}

BOOL RemoveDirectory(LPCSTR name) {
    if (!name) return FALSE;
    std::error_code ec;
    fs::path p = Native(name);
    if (!fs::is_directory(p, ec)) return FALSE;
    // fs::remove takes only an empty directory, so one with contents stays and the result is
    // FALSE.
    return fs::remove(p, ec) && !ec ? TRUE : FALSE;
}

BOOL SetCurrentDirectory(LPCSTR name) {
    if (!name || !*name) return FALSE;
    std::error_code ec;
    fs::current_path(Native(name), ec);
    return ec ? FALSE : TRUE;
}

std::string CurrentDirectory() {
    std::error_code ec;
    auto p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
    std::string dir = CurrentDirectory();
    // The size needed counts the terminating zero, the length returned on success does not. For
    // "/tmp" a size of 4 returns 5 and writes nothing, while a size of 5 writes the text and
    // returns 4.
    if (!buffer || size <= dir.size()) return static_cast<DWORD>(dir.size() + 1);
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<DWORD>(dir.size());
}

std::string FullPathName(std::string_view name) {
    if (name.empty()) return CurrentDirectory();
    std::error_code ec;
    fs::path p = fs::absolute(Native(name), ec);
    if (ec) return NativePath(name);
    // Folding works on the text alone, so symbolic links are not followed. It can leave a trailing
    // slash ("/a/b/.." becomes "/a/"), which the loop below strips, keeping the root "/" whole.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
    if (!name) return 0;
    std::string full = FullPathName(name);
    if (!buffer || size <= full.size()) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart) {
        auto slash = full.find_last_of('/');
        *filePart = buffer + (slash == std::string::npos ? 0 : slash + 1);
    }
    return static_cast<DWORD>(full.size());
}

bool DirectoryExists(std::string_view name) {
    std::error_code ec;
    return fs::is_directory(Native(name), ec);
}

namespace {
std::string& GivenHelperFolder() {
    static std::string folder;
    return folder;
}
}  // namespace

std::string HelperFolder() {
    if (!GivenHelperFolder().empty()) return GivenHelperFolder();
    std::error_code ec;
    // On Linux this link names the running executable.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

void SetHelperFolder(const std::string& folder) { GivenHelperFolder() = folder; }

std::string HelperProgram(const std::string& name) {
    const std::string folder = HelperFolder();
    return folder.empty() ? name : (fs::path(folder) / name).string();
}

std::string ProgramForName(const std::string& name) {
    if (name == "notepad") return HelperProgram("tidra_notepad");
    if (name == "Solutex") {
        const char* program = std::getenv("TIDRA_SOLUTEX");
        return program && *program ? std::string(program) : name;
    }
    return name;
}

HANDLE StartProcess(const std::vector<std::string>& arguments, const ProcessOptions& options) {
    ProcessLaunch launch;
    launch.Arguments = arguments;
    launch.Options = options;
    launch.WorkingDirectory = options.WorkingDirectory.empty() ? CurrentDirectory() : FullPathName(options.WorkingDirectory);
    auto& st = State();
    // An armed failure is used up by this start, and the attempt is logged with no handle and
    // Started false.
    if (arguments.empty() || st.FailStarts > 0) {
        if (st.FailStarts > 0) st.FailStarts--;
        st.Launches.push_back(launch);
        return nullptr;
    }
    ProcessRecord rec;
    rec.OnEnd = options.OnEnd;
    if (!st.Fake) {
        const std::string program = ProgramForName(arguments[0]);
        // The arguments are paths as the project writes them ("..\data\x.dat")
        // and flags: the program gets the paths in this system's form.
        std::vector<std::string> native;
        native.reserve(arguments.size());
        // Starts at 1 because the program name is mapped by ProgramForName instead. The list is
        // filled completely before pointers into it are taken below, since a later change could
        // move the strings.
        for (std::size_t i = 1; i < arguments.size(); ++i) native.push_back(NativePath(arguments[i]));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& argument : native) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the child in the order added, so the change of directory comes
        // before the transcript is opened.
        posix_spawn_file_actions_addchdir_np(&actions, launch.WorkingDirectory.c_str());
        if (!options.TranscriptFile.empty()) {
            // Made absolute against the caller's current directory; a relative name would
            // otherwise be opened in the child's working directory.
            const std::string transcript = FullPathName(options.TranscriptFile);
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Errors share the descriptor of the output, so both go to one file at a common
            // position and do not overwrite each other.
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            st.Launches.push_back(launch);
            return nullptr;
        }
        rec.Pid = pid;
    }
    // Numbers are taken only after a successful start and are not reused, so an old handle cannot
    // come to name a newer process.
    auto n = st.NextNumber++;
    st.Processes[n] = rec;
    launch.Process = HandleFromNumber<HANDLE>(n);
    launch.Started = true;
    st.Launches.push_back(launch);
    return launch.Process;
}

namespace {
// Marks a process ended and tells whoever asked to be told, once.
void MarkEnded(ProcessRecord& rec, DWORD exitCode) {
    rec.Ended = true;
    rec.ExitCode = exitCode;
    // The callback is taken out of the record before it runs, so a query made from inside it finds
    // the process ended and does not call it again.
    if (auto told = std::exchange(rec.OnEnd, nullptr)) told(exitCode);
}

// Takes up the exit of a started process that has ended.
void Reap(ProcessRecord& rec) {
    // A recorded process has Pid 0, and waitpid with 0 would collect any child of the process
    // group. An ended one was already collected.
    if (rec.Ended || rec.Pid <= 0) return;
    int status = 0;
    // WNOHANG makes this a poll that returns at once while the child runs. A child ended by a
    // signal has no exit code of its own and is given 1.
    if (waitpid(rec.Pid, &status, WNOHANG) == rec.Pid)
        MarkEnded(rec, WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1);
}
}  // namespace

BOOL GetExitCodeProcess(HANDLE process, DWORD* code) {
    auto it = State().Processes.find(NumberFromHandle(process));
    if (it == State().Processes.end() || !code) return FALSE;
    auto& rec = it->second;
    Reap(rec);
    *code = rec.Ended ? rec.ExitCode : STILL_ACTIVE;
    return TRUE;
}

void ReapEndedProcesses() {
    // A callback may start another process here: inserting into a std::map leaves the loop's
    // iterators valid.
    for (auto& [number, rec] : State().Processes) Reap(rec);
}

namespace {
// The processes below pid (its children, theirs, ...) that exist now, read
// from /proc: each process's parent is the fourth field of its stat line,
// after the name in parentheses.
std::vector<pid_t> Descendants(pid_t pid) {
    std::multimap<pid_t, pid_t> children;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(it->path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // The last parenthesis is sought because a name may itself contain one. In "57 (sh) S 12"
        // it stands at 6, and 4 further on, past the state letter, the parent's id 12 begins.
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        const pid_t parent = static_cast<pid_t>(std::atol(line.c_str() + close + 4));
        children.emplace(parent, static_cast<pid_t>(std::atol(name.c_str())));
    }
    std::vector<pid_t> found;
    // Walks down from pid with a stack. A process is put in found before its own children, so
    // reading found backwards gives children before parents.
    for (std::vector<pid_t> next{pid}; !next.empty();) {
        const pid_t at = next.back();
        next.pop_back();
        for (auto [child, last] = children.equal_range(at); child != last; ++child) {
            found.push_back(child->second);
            next.push_back(child->second);
        }
    }
    return found;
}

// Sends the signal to the process and to those below it, those below first
// (so that a parent that waits for its child sees it end).
void SignalTree(pid_t pid, int signal) {
    const std::vector<pid_t> below = Descendants(pid);
    for (auto it = below.rbegin(); it != below.rend(); ++it) ::kill(*it, signal);
    ::kill(pid, signal);
}
}  // namespace

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto it = State().Processes.find(NumberFromHandle(process));
    if (it == State().Processes.end()) return FALSE;
    ProcessRecord& rec = it->second;
    // Takes up an exit not noticed yet, so that such a process keeps its own code instead of
    // getting exitCode.
    Reap(rec);
    if (rec.Ended) return TRUE;
    if (rec.Pid > 0) {
        // The process is not collected before it is seen to have ended, so
        // its id names it all along.
        SignalTree(rec.Pid, SIGTERM);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int status = 0;
        pid_t got = 0;
        // waitpid gives 0 while the process still runs, so the loop ends on its exit, on an error
        // or after three seconds.
        while ((got = waitpid(rec.Pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (got != rec.Pid) {
            SignalTree(rec.Pid, SIGKILL);
            // Blocks until the killed process is collected; a wait interrupted by a signal is
            // begun again.
            while ((got = waitpid(rec.Pid, &status, 0)) < 0 && errno == EINTR) {
            }
        }
    }
    // The caller's exitCode is recorded and passed to OnEnd, whatever status the process ended
    // with.
    MarkEnded(rec, exitCode);
    return TRUE;
}

bool ProgramAvailable(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry in PATH means the current directory, so "/bin::/usr/bin" tries "/bin",
        // "." and "/usr/bin". An unset PATH gives a single empty entry and tries only ".".
        if (folder.empty()) folder.push_back('.');
        std::string candidate = folder + "/" + name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Only tells whether the handle names a process. The record stays, so the exit code can still be
// asked for and the child still collected.
BOOL CloseHandle(HANDLE handle) { return State().Processes.count(NumberFromHandle(handle)) ? TRUE : FALSE; }

// The reference stays valid, but a later start may move the entries, so do not hold on to a single
// one across starts.
const std::vector<ProcessLaunch>& ProcessLaunches() { return State().Launches; }
// Affects later starts only; processes already started keep their kind.
void SetFakeProcesses(bool fake) { State().Fake = fake; }
void FailNextProcessStart() { State().FailStarts++; }

void EndFakeProcess(HANDLE process, DWORD exitCode) {
    auto it = State().Processes.find(NumberFromHandle(process));
    if (it == State().Processes.end()) return;
    MarkEnded(it->second, exitCode);
}

void ResetServiceRecords() {
    auto& st = State();
    st.Launches.clear();
    st.FailStarts = 0;
    // Started processes keep their records so that their exits can still be collected. Recorded
    // ones vanish without their OnEnd being called, and their handles then name nothing.
    std::erase_if(st.Processes, [](const auto& entry) { return entry.second.Pid == 0; });
    st.Fake = false;
}

}  // namespace platform

/*
 * Keeps one mutex-guarded record of finished parts and moves them to their places together, with
 * list files on the disk as the record a later run recovers from. Parts enter through
 * HoldWholeFile; a commit writes and locks the lists, renames the parts in the order held, then
 * removes the lists. Recovery runs the other way: SettleFolder finds lists, SettleList locks and
 * reads them, and DecidedPlaces tells whether their parts may be renamed. The helpers that take a
 * Registry expect the caller to hold its mutex, which is not recursive, so the public functions
 * must not call one another.
 */
#include "platform/HeldFiles.h"

#include "platform/FileUnits.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Must stay equal to one of TemporaryEnds: RemoveLeftoversBeside compares the two to spare a part
// that is still held.
constexpr std::string_view PartEnd = ".tidra-part";
constexpr std::string_view ListEnd = ".tidra-set";
constexpr std::string_view ListLast = "end";

struct HeldFile {
    fs::path Place;  // absolute, normal form
    // The place as the caller spelled it, used to report a failed rename.
    std::string Named;
    // The part's path, used to rename or remove it. Recovery does not know this string and looks
    // for Place plus PartEnd, so both must name the same file.
    std::string Written;
};

struct Registry {
    std::mutex Mutex;
    bool Holding = false;
    std::vector<HeldFile> Files;
    std::set<std::string> SettledFolders;
    std::set<std::string> CleanedNames;
    // Compared with the count of renames done; -1 never matches, so no commit is cut short.
    int EndAfter = -1;
    // A run that ends without its commit puts none of its parts in place.
    ~Registry() {
        for (const HeldFile& f : Files) std::remove(f.Written.c_str());
    }
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

// Gives one spelling per place, so that "res/../a.dat" and "a.dat" compare equal as held files.
// When the absolute path cannot be formed, the native path is normalized instead.
fs::path Whole(std::string_view path) {
    std::error_code ec;
    const fs::path native(NativePath(path));
    const fs::path whole = fs::absolute(native, ec);
    return (ec ? native : whole).lexically_normal();
}

fs::path FolderOf(const fs::path& whole) { return whole.has_parent_path() ? whole.parent_path() : fs::path("."); }

std::string With(const fs::path& place, std::string_view end) { return place.string() + std::string(end); }

void SyncFolders(const std::set<fs::path>& folders) {
    for (const fs::path& folder : folders) SyncFolder(folder.string());
}

// Appends to text and returns true only when read reaches the end of the file; a failed read
// leaves the bytes got so far in text.
bool ReadAll(int fd, std::string& text) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return n == 0;
}

// The places a decided list names, whole; empty when it is not decided. A
// list that went through another system's hands is read as the commit wrote
// it: its lines may end in CR LF, its last line "end" without a line end, and
// blank lines may follow it.
std::vector<fs::path> DecidedPlaces(const fs::path& folder, const std::string& text) {
    std::vector<fs::path> places;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Tested before the check for a missing line end, so a final "end" without one still
        // decides the set. By contrast "a.dat\nen" stops at "en" and gives no places, although
        // a.dat was already collected.
        if (line == ListLast) {
            if (text.find_first_not_of("\r\n", at) == std::string::npos) return places;
            break;
        }
        if (end == std::string::npos) break;  // a last line cut short
        if (!line.empty()) places.push_back((folder / line).lexically_normal());
    }
    return {};
}

// Completes the list of a killed commit, or removes one never decided; a list
// that a live commit holds locked is left alone.
void SettleList(const fs::path& folder, const fs::path& list) {
    const int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    // The lock attempt does not wait, so a list locked by a live commit is skipped at once. A link
    // count of zero means the list was removed between the open and the lock: its commit has
    // finished with it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
        ::close(fd);
        return;
    }
    std::string text;
    const bool read = ReadAll(fd, text);
    if (!read) {
        ::close(fd);
        return;
    }
    // No places means an undecided list: the loop below renames nothing, complete stays true and
    // the list is removed.
    const std::vector<fs::path> places = DecidedPlaces(folder, text);
    std::set<fs::path> folders{folder};
    bool complete = true;
    for (const fs::path& place : places) {
        folders.insert(FolderOf(place));
        const std::string part = With(place, PartEnd);
        std::error_code ec;
        // A part that is gone was already renamed before the kill, so its absence is no failure
        // and settling can be repeated.
        if (fs::exists(fs::symlink_status(part, ec)) && std::rename(part.c_str(), place.c_str()) != 0) complete = false;
    }
    SyncFolders(folders);
    // A rename that failed is tried again by the next run.
    if (complete) {
        // The copies in the other folders go first and this one last, so a kill in between still
        // leaves a list here to finish from.
        for (const fs::path& other : folders)
            if (other != folder) std::remove((other / list.filename()).c_str());
        std::remove(list.c_str());
        SyncFolders(folders);
    }
    ::close(fd);
}

// The folder is marked before it is searched, so it is searched once until HoldWholeFiles clears
// the marks. Lists are gathered first and settled afterwards, because settling renames and removes
// entries of the folder being read.
void SettleFolder(Registry& r, const fs::path& folder) {
    if (!r.SettledFolders.insert(folder.string()).second) return;
    std::error_code ec;
    std::vector<fs::path> lists;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > ListEnd.size() && name.ends_with(ListEnd)) lists.push_back(it->path());
    }
    for (const fs::path& list : lists) SettleList(folder, list);
}

HeldFile* FindHeld(Registry& r, const fs::path& place) {
    for (HeldFile& f : r.Files)
        if (f.Place == place) return &f;
    return nullptr;
}

void RemoveParts(Registry& r) noexcept {
    for (const HeldFile& f : r.Files) std::remove(f.Written.c_str());
    r.Files.clear();
    r.Holding = false;
}

struct OpenList {
    fs::path Folder, Path;
    int Fd = -1;
};

void CloseLists(std::vector<OpenList>& lists, bool remove) {
    for (OpenList& list : lists) {
        // Removed while still locked; closing first would let another run lock a list that still
        // has its name.
        if (remove) std::remove(list.Path.c_str());
        if (list.Fd >= 0) ::close(list.Fd);
    }
    std::set<fs::path> folders;
    for (const OpenList& list : lists) folders.insert(list.Folder);
    if (remove) SyncFolders(folders);
    lists.clear();
}

// The list of the set in each folder that holds a part, written, locked and
// on the disk; false with the failure when one cannot be.
bool WriteLists(Registry& r, std::vector<OpenList>& lists, SetFailure& failure) {
    const std::string name = r.Files.front().Place.filename().string() + std::string(ListEnd);
    for (const HeldFile& f : r.Files) {
        const fs::path folder = FolderOf(f.Place);
        bool known = false;
        for (const OpenList& list : lists) known = known || list.Folder == folder;
        if (known) continue;
        std::string text;
        for (const HeldFile& g : r.Files) text += g.Place.lexically_relative(folder).string() + "\n";
        text += std::string(ListLast) + "\n";
        OpenList list{folder, folder / name};
        errno = 0;
        list.Fd = ::open(list.Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The chain stops at the first step that fails. The contents are synced before the folder
        // entry, and both before any rename, so the decision is on the disk first.
        const bool written = list.Fd >= 0 && ::flock(list.Fd, LOCK_EX) == 0 && WriteAllBytes(list.Fd, text.data(), text.size()) &&
                             ::fsync(list.Fd) == 0 && SyncFolder(folder.string());
        const int error = errno;
        // Added even when writing failed, so that CloseLists also removes the incomplete list.
        lists.push_back(list);
        if (!written) {
            failure = {list.Path.string(), "write", error, false};
            return false;
        }
    }
    return true;
}

}  // namespace

void HoldWholeFiles() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    r.Holding = true;
    // Forgetting both sets makes a new hold settle folders and clear leftovers again.
    r.SettledFolders.clear();
    r.CleanedNames.clear();
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec) SettleFolder(r, here.lexically_normal());
}

bool HoldingWholeFiles() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    return r.Holding;
}

bool HoldWholeFile(std::string_view place, const std::string& written) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    if (!r.Holding) return false;
    const fs::path whole = Whole(place);
    // A place held twice keeps its position and first spelling; only the path of its part changes.
    if (HeldFile* f = FindHeld(r, whole)) f->Written = written;
    else r.Files.push_back({whole, std::string(place), written});
    return true;
}

void ReleaseWholeFile(std::string_view place) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    const fs::path whole = Whole(place);
    // Only the entry is dropped; the part on the disk is not touched here.
    std::erase_if(r.Files, [&](const HeldFile& f) { return f.Place == whole; });
}

bool CommitWholeFiles(SetFailure* failure) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    SetFailure failed;
    const auto fail = [&] {
        if (failure) *failure = failed;
        return false;
    };
    if (r.Files.empty()) {
        r.Holding = false;
        return true;
    }
    std::vector<OpenList> lists;
    if (!WriteLists(r, lists, failed)) {
        CloseLists(lists, true);
        RemoveParts(r);
        return fail();
    }
    // From here the set is decided: a kill leaves it to the next run.
    std::set<fs::path> folders;
    int renamed = 0;
    for (const HeldFile& f : r.Files) {
        // With 2, the process ends after the second rename and before a third; with 0, before the
        // first. SIGKILL runs no destructors, so the parts and lists stay for recovery.
        if (renamed == r.EndAfter) ::kill(::getpid(), SIGKILL);
        folders.insert(FolderOf(f.Place));
        if (std::rename(f.Written.c_str(), f.Place.c_str()) != 0) {
            failed = {f.Named, "replace", errno, true};
            // The lists stay and the remaining parts are forgotten, not removed: the set is
            // decided, and a later settling needs both to complete it.
            CloseLists(lists, false);
            r.Files.clear();
            r.Holding = false;
            return fail();
        }
        ++renamed;
    }
    // The renames must be on the disk before the lists go, or a crash could lose a rename together
    // with the record needed to repeat it.
    SyncFolders(folders);
    CloseLists(lists, true);
    r.Files.clear();
    r.Holding = false;
    return true;
}

void DiscardWholeFiles() noexcept {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    RemoveParts(r);
}

void SettleFolderOf(std::string_view path) noexcept {
    try {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.Mutex);
        SettleFolder(r, FolderOf(Whole(path)));
    } catch (...) {
        // A folder that cannot be listed holds no list to complete.
    }
}

void RemoveLeftoversBeside(std::string_view path) noexcept {
    try {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.Mutex);
        const fs::path whole = Whole(path);
        if (whole.filename().empty() || !r.CleanedNames.insert(whole.string()).second) return;
        // Settling comes first, because a part beside this path may belong to a decided set and
        // must be renamed into place, not removed as a leftover.
        SettleFolder(r, FolderOf(whole));
        for (std::string_view end : TemporaryEnds) {
            if (end == PartEnd && FindHeld(r, whole)) continue;
            std::remove(With(whole, end).c_str());
        }
    } catch (...) {
        // Nothing is left to remove.
    }
}

void EndCommitAfterRenames(int renames) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    r.EndAfter = renames;
}

}  // namespace platform

#include "platform/PendingFiles.h"

#include "platform/FileUnits.h"
#include "platform/HeldFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace platform {

namespace fs = std::filesystem;

namespace {

struct Registry {
    std::mutex Mutex;
    bool Holding = false;
    std::vector<PendingFile> Files;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

// The name a new file is written under until it takes its place.
std::string BesideName(const std::string& native) { return native + ".tidra-new"; }

bool Refuse(int number, std::string* why, int* error) {
    if (why) *why = std::strerror(number);
    if (error) *error = number;
    return false;
}

bool CanTakePlaceNative(const std::string& native, std::string* why, int* error) {
    const fs::path p(native);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    const auto status = fs::symlink_status(p, ec);
    if (!ec && fs::exists(status)) {
        if (fs::is_directory(fs::status(p, ec))) return Refuse(EISDIR, why, error);
        if (::access(native.c_str(), W_OK) != 0) return Refuse(errno, why, error);
    }
    // A folder that is not there, or not a folder, is named so (not as a
    // permission refused).
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return Refuse(errno, why, error);
    if (!S_ISDIR(info.st_mode)) return Refuse(ENOTDIR, why, error);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return Refuse(errno, why, error);
    return true;
}

}  // namespace

bool CanTakePlace(std::string_view path, std::string* why, int* error) {
    return CanTakePlaceNative(NativePath(path), why, error);
}

void HoldNewFiles() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    r.Holding = true;
}

bool HoldingNewFiles() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    return r.Holding;
}

std::string PendingPath(std::string_view path, std::string* why, int* error) {
    RemoveLeftoversBeside(path);
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    if (!r.Holding) return std::string(path);
    const std::string native = NativePath(path);
    for (const PendingFile& f : r.Files)
        if (NativePath(f.Place) == native) return f.Written;
    if (!CanTakePlaceNative(native, why, error)) return {};
    PendingFile f{std::string(path), BesideName(native)};
    std::error_code ec;
    fs::remove(f.Written, ec);  // a new file a stopped run left
    r.Files.push_back(f);
    return f.Written;
}

std::vector<PendingFile> PendingFiles() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    return r.Files;
}

bool CommitPendingFiles(std::string* failed, std::string* why, int* error) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    // The renames are put on the disk with the folders that hold them, so that
    // a power loss later in the run finds the new files in their places.
    std::set<std::string> folders;
    const auto syncFolders = [&folders] {
        for (const std::string& folder : folders) SyncFolder(folder);
    };
    while (!r.Files.empty()) {
        const PendingFile& f = r.Files.front();
        // A module that registered a file and then made none leaves the old one.
        std::error_code ec;
        if (fs::exists(f.Written, ec) && std::rename(f.Written.c_str(), NativePath(f.Place).c_str()) != 0) {
            const int number = errno;
            if (failed) *failed = f.Place;
            syncFolders();
            return Refuse(number, why, error);
        }
        if (!ec) folders.insert(fs::absolute(fs::path(NativePath(f.Place)), ec).parent_path().string());
        r.Files.erase(r.Files.begin());
    }
    syncFolders();
    r.Holding = false;
    return true;
}

void DiscardPendingFiles() noexcept {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Mutex);
    for (const PendingFile& f : r.Files) {
        std::error_code ec;
        fs::remove(f.Written, ec);
    }
    r.Files.clear();
    r.Holding = false;
}

}  // namespace platform

// What the browser tells of a result file besides its tree: whether it was
// written since it was read, whether its run still writes it, and what the
// HDF5 file that the model writes beside it holds.
#include "browser/Browser.h"

#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/RunLock.h"

#include <hdf5.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace scanlet {

namespace fs = std::filesystem;

FileStamp StampOf(std::string_view Path) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(std::string(Path).c_str(), &info) != 0) return stamp;
    stamp.Exists = true;
    stamp.Size = static_cast<std::int64_t>(info.st_size);
    stamp.Modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.Device = static_cast<std::uint64_t>(info.st_dev);
    stamp.Inode = static_cast<std::uint64_t>(info.st_ino);
    return stamp;
}

namespace {

// The folders a run writes its results in: "res" of its simulation, or a
// folder in it (the results of one run).
constexpr int ResultDepth = 2;

// Whether the file list of the model that runs in Exe names the file (a full
// path); true when the list cannot be read, as the lock alone then tells.
bool ListNames(const fs::path& exe, const fs::path& file) {
    std::ifstream list(exe / "nomfich.dat");
    if (!list) return true;
    const fs::path wanted = file.lexically_normal();
    std::string line;
    while (std::getline(list, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string value = tidra::Trim(std::string_view(line).substr(colon + 1));
        if (value.empty()) continue;
        fs::path named(platform::NativePath(value));
        if (named.is_relative()) named = exe / named;
        if (named.lexically_normal() == wanted) return true;
    }
    return false;
}

}  // namespace

std::optional<RunWriting> RunWritingFile(std::string_view FullPath, std::string_view Given) {
    const fs::path file(FullPath);
    fs::path folder = file.parent_path();
    // The path as given, one folder shorter at each step up.
    std::string given(Given);
    const auto up = [&given] {
        const std::size_t cut = given.find_last_of("\\/");
        given = cut == std::string::npos ? std::string() : given.substr(0, cut);
    };
    up();
    for (int depth = 0; depth < ResultDepth && !folder.empty() && folder != folder.root_path(); ++depth) {
        if (folder.filename() == "res") {
            const fs::path exe = folder.parent_path() / "exe";
            const std::optional<long> holder = platform::RunLockHolder(exe.string());
            if (!holder || !ListNames(exe, file)) return std::nullopt;
            up();
            const char separator = Given.find('\\') != std::string_view::npos ? '\\' : '/';
            const std::string shown = given.empty() ? exe.string() : given + separator + "exe";
            return RunWriting{*holder, shown};
        }
        folder = folder.parent_path();
        up();
    }
    return std::nullopt;
}

std::optional<int> ReadableHDF5Instants(std::string_view FullPath) {
    const std::string name = std::string(FullPath) + "5";
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (H5open() < 0) return std::nullopt;
    // A look that says nothing of its failures and takes no lock: the model
    // may hold the file open still.
    H5E_auto2_t report = nullptr;
    void* reportData = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &report, &reportData);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    std::optional<int> instants;
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    if (access >= 0) {
        H5Pset_file_locking(access, false, true);
        const hid_t file = H5Fopen(name.c_str(), H5F_ACC_RDONLY, access);
        if (file >= 0) {
            instants = -1;
            const hid_t time = H5Gopen2(file, "/Time", H5P_DEFAULT);
            if (time >= 0) {
                H5G_info_t group{};
                if (H5Gget_info(time, &group) >= 0) instants = static_cast<int>(group.nlinks);
                H5Gclose(time);
            }
            H5Fclose(file);
        }
        H5Pclose(access);
    }
    H5Eset_auto2(H5E_DEFAULT, report, reportData);
    return instants;
}

}  // namespace scanlet

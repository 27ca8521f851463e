// Full disks for tests of failed writes: a limit on the size of the files the
// test process writes, or a small file system the test mounts.
#pragma once

#include "support/TestSupport.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tidra::test {

// FileSizeLimit (support/TestSupport.h) gives a limit on the size of the files
// the test process writes.

// A small file system (tmpfs of the size given, read-only when asked) mounted
// over a folder while the object lives, unmounted when it goes, also when the
// test fails. Only root mounts (CI runs as root): Mounted() tells, for
// GTEST_SKIP elsewhere.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& at, std::uintmax_t bytes, bool readOnly = false) : at_(at) {
        std::error_code ec;
        std::filesystem::create_directories(at, ec);
        if (::geteuid() != 0) return;
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0,
                           ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    // The bytes its files take.
    std::uintmax_t Used() const {
        struct statvfs s {};
        ::statvfs(at_.c_str(), &s);
        return static_cast<std::uintmax_t>(s.f_blocks - s.f_bfree) * s.f_frsize;
    }
    // Made this size, the files on it kept.
    bool Resize(std::uintmax_t bytes) const {
        return mounted_ && ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    // Fills what room is left but the bytes given, with the file "filler".
    void Fill(std::uintmax_t leave = 0) const {
        const std::filesystem::path filler = at_ / "filler";
        if (std::FILE* f = std::fopen(filler.c_str(), "wb")) {
            static const char block[4096] = {};
            while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
            }
            std::fclose(f);
        }
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(filler, ec);
        if (!ec && leave > 0) std::filesystem::resize_file(filler, size > leave ? size - leave : 0, ec);
    }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// A folder made read-only while the object lives: mounted read-only over
// itself (a bind mount, which root too may not write in), unmounted when it
// goes, also when the test fails. Only root mounts: Mounted() tells, for
// GTEST_SKIP elsewhere.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& at) : at_(at) {
        if (::geteuid() != 0) return;
        mounted_ = ::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted_ && ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount2(at_.c_str(), MNT_DETACH);
            mounted_ = false;
        }
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace tidra::test

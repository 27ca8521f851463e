// The room kept for closing the result files, and the room asked for a write
// to come: a write that was given room fits, one that was refused would not,
// on a small disk (each write asks the disk) and on a roomy one (the room is
// asked for many writes at once and changes its length seldom).
#include "hdf/CloseRoom.h"
#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tidra::test::SmallDisk;

constexpr std::uintmax_t KiB = 1024, MiB = 1024 * KiB;

// Writes a file of that many bytes; whether the disk took them all.
bool WriteBytes(const fs::path& path, std::uintmax_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::vector<char> block(64 * KiB, 'x');
    bool written = true;
    for (std::uintmax_t left = bytes; left > 0 && written;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
        written = std::fwrite(block.data(), 1, n, f) == n;
        left -= n;
    }
    return std::fclose(f) == 0 && written;
}

class CloseRoom : public tidra::test::TempDirTest, public ::testing::WithParamInterface<std::uintmax_t> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tidra::ResetCloseRoom();
    }
    void TearDown() override {
        // The room's file goes before its disk.
        tidra::ResetCloseRoom();
        TempDirTest::TearDown();
    }
};

// The disk's size: small (below what makes a disk roomy), and roomy.
INSTANTIATE_TEST_SUITE_P(Disks, CloseRoom, ::testing::Values(2 * MiB, 160 * MiB),
                         [](const auto& info) { return info.param < 64 * MiB ? "Small" : "Roomy"; });

TEST_P(CloseRoom, AWriteGivenRoomFitsAndOneThatWouldNotIsRefused) {
    SmallDisk disk(fs::current_path() / "disk", GetParam());
    if (!disk.Mounted()) GTEST_SKIP() << "a full disk needs root to mount a small file system";
    const std::string file = "disk/Result.hdf5";
    const int a = 0, b = 0;
    int error = 0;
    // Room asked for writes while the disk has plenty, and a share that goes.
    ASSERT_TRUE(tidra::KeepCloseRoom(&a, file, 8 * KiB, &error, 100 * KiB));
    ASSERT_TRUE(tidra::KeepCloseRoom(&b, "disk/Other.hdf5", 300 * KiB, &error));
    tidra::GiveCloseRoom(&b);

    // The disk nearly full: what it still holds goes to the writes that ask.
    disk.Fill(600 * KiB);
    EXPECT_TRUE(tidra::KeepCloseRoom(&a, file, 8 * KiB, &error, 300 * KiB));
    EXPECT_TRUE(WriteBytes("disk/first", 300 * KiB));
    error = 0;
    EXPECT_FALSE(tidra::KeepCloseRoom(&a, file, 8 * KiB, &error, 1 * MiB));
    EXPECT_EQ(error, ENOSPC);
    // What is left still takes a write that fits.
    EXPECT_TRUE(tidra::KeepCloseRoom(&a, file, 8 * KiB, &error, 64 * KiB));
    EXPECT_TRUE(WriteBytes("disk/second", 64 * KiB));

    // With its share given back, the file's close has the room it kept.
    disk.Fill();
    tidra::GiveCloseRoom(&a);
    EXPECT_TRUE(WriteBytes("disk/close", 8 * KiB));
}

TEST_P(CloseRoom, AShareThatCannotBeHadKeepsTheOneBefore) {
    SmallDisk disk(fs::current_path() / "disk", GetParam());
    if (!disk.Mounted()) GTEST_SKIP() << "a full disk needs root to mount a small file system";
    const int a = 0;
    int error = 0;
    ASSERT_TRUE(tidra::KeepCloseRoom(&a, "disk/Result.hdf", 100 * KiB, &error));
    disk.Fill(64 * KiB);
    EXPECT_FALSE(tidra::KeepCloseRoom(&a, "disk/Result.hdf", 1 * MiB, &error));
    EXPECT_EQ(error, ENOSPC);
    // The share before is still kept: given back, it takes its close.
    disk.Fill();
    tidra::GiveCloseRoom(&a);
    EXPECT_TRUE(WriteBytes("disk/close", 100 * KiB));
}

}  // namespace

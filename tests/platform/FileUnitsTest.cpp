#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <fcntl.h>

#include <filesystem>
#include <string>

using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class PlatformFileUnits : public TempDirTest {};

TEST_F(PlatformFileUnits, OpenWriteReadClose) {
    ASSERT_TRUE(platform::OpenUnit(8, "a.txt", platform::FileStatus::Unknown, platform::FileAction::Write));
    EXPECT_TRUE(platform::IsUnitConnected(8));
    EXPECT_FALSE(platform::OpenUnit(8, "b.txt", platform::FileStatus::Unknown, platform::FileAction::Write));
    EXPECT_TRUE(platform::IsFileOpen("./a.txt"));
    platform::WriteUnitLine(8, "first");
    platform::WriteUnitLine(8, "second");
    EXPECT_TRUE(platform::CloseUnit(8));
    EXPECT_FALSE(platform::IsUnitConnected(8));
    EXPECT_FALSE(platform::CloseUnit(8));

    EXPECT_FALSE(platform::OpenUnit(9, "missing.txt", platform::FileStatus::Old, platform::FileAction::Read));
    ASSERT_TRUE(platform::OpenUnit(9, "a.txt", platform::FileStatus::Old, platform::FileAction::Read));
    std::string line;
    ASSERT_TRUE(platform::ReadUnitLine(9, line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(platform::ReadUnitLine(9, line));
    EXPECT_EQ(line, "second");
    EXPECT_FALSE(platform::ReadUnitLine(9, line));
    platform::CloseUnit(9);
}

// A program started while a unit is open (an editor the program opens) gets
// none of the files of the units.
TEST_F(PlatformFileUnits, UnitsAreClosedInProgramsStarted) {
    ASSERT_TRUE(platform::OpenUnit(8, "log.txt", platform::FileStatus::Unknown, platform::FileAction::Write));
    ASSERT_TRUE(platform::OpenUnit(9, "log.txt", platform::FileStatus::Old, platform::FileAction::Read));
    ASSERT_TRUE(platform::OpenUnit(10, "both.txt", platform::FileStatus::Unknown, platform::FileAction::ReadWrite));
    namespace fs = std::filesystem;
    const std::string log = fs::canonical("log.txt").string(), both = fs::canonical("both.txt").string();
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (ec || (target != log && target != both)) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
        ++found;
    }
    EXPECT_EQ(found, 3);
    for (int unit : {8, 9, 10}) platform::CloseUnit(unit);
}

TEST_F(PlatformFileUnits, CrLfAndLastLineWithoutEnd) {
    WriteFile("w.txt", "one\r\ntwo\r\nthree");
    ASSERT_TRUE(platform::OpenUnit(8, "w.txt", platform::FileStatus::Old, platform::FileAction::Read));
    std::string line;
    std::vector<std::string> lines;
    while (platform::ReadUnitLine(8, line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    platform::CloseUnit(8);
}

TEST_F(PlatformFileUnits, BackslashPathsAndFailingClose) {
    std::filesystem::create_directory("sub");
    ASSERT_TRUE(platform::OpenUnit(8, "sub\\x.dat", platform::FileStatus::Unknown, platform::FileAction::Write));
    EXPECT_TRUE(platform::FileExists("sub/x.dat"));
    EXPECT_EQ(platform::NativePath("..\\res\\Run1\\"), "../res/Run1/");
    platform::FailNextClose(8);
    EXPECT_FALSE(platform::CloseUnit(8));
    EXPECT_FALSE(platform::IsUnitConnected(8));
}

TEST_F(PlatformFileUnits, ConnectedUnitsListsTheTableInOrder) {
    EXPECT_TRUE(platform::ConnectedUnits().empty());
    for (int unit : {5000, 8, 1024})
        ASSERT_TRUE(platform::OpenUnit(unit, "u" + std::to_string(unit), platform::FileStatus::Unknown,
                                       platform::FileAction::Write));
    EXPECT_EQ(platform::ConnectedUnits(), (std::vector<int>{8, 1024, 5000}));
    platform::CloseUnit(1024);
    EXPECT_EQ(platform::ConnectedUnits(), (std::vector<int>{8, 5000}));
    platform::CloseUnit(8);
    platform::CloseUnit(5000);
}

}  // namespace

inline namespace TIDRA_FILE_ID {

TEST_F(PlatformFileUnits, UnformattedBytesRoundTripAndShortReads) {
    const unsigned char bytes[] = {0x00, 0xBA, 0x0A, 0x0D, 0xFF};
    ASSERT_TRUE(platform::OpenUnit(31, "raw.bin", platform::FileStatus::Replace, platform::FileAction::Write));
    EXPECT_TRUE(platform::WriteUnitBytes(31, bytes, sizeof bytes));
    ASSERT_TRUE(platform::CloseUnit(31));
    EXPECT_EQ(ReadFile("raw.bin"), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));

    ASSERT_TRUE(platform::OpenUnit(31, "raw.bin", platform::FileStatus::Old, platform::FileAction::Read));
    unsigned char back[3] = {};
    EXPECT_TRUE(platform::ReadUnitBytes(31, back, 3));
    EXPECT_EQ(back[1], 0xBA);
    EXPECT_EQ(back[2], 0x0A);
    EXPECT_FALSE(platform::UnitAtEnd(31));
    std::size_t got = 99;
    EXPECT_FALSE(platform::ReadUnitBytes(31, back, 3, &got));  // two bytes left
    EXPECT_EQ(got, 2u);
    EXPECT_TRUE(platform::UnitAtEnd(31));
    platform::CloseUnit(31);
    EXPECT_FALSE(platform::WriteUnitBytes(31, bytes, 1));  // not connected
    EXPECT_FALSE(platform::ReadUnitBytes(31, back, 1, &got));
    EXPECT_EQ(got, 0u);
}

}  // namespace

inline namespace TIDRA_FILE_ID {
TEST_F(PlatformFileUnits, UnitsKeepTheFormTheyWereOpenedIn) {
    tidra::test::WriteFile("a.bin", "x");
    ASSERT_TRUE(platform::OpenUnit(8, "a.bin", platform::FileStatus::Old, platform::FileAction::Read, false,
                                   platform::FileForm::Unformatted));
    ASSERT_TRUE(platform::OpenUnit(9, "a.bin", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_FALSE(platform::UnitIsFormatted(8));
    EXPECT_TRUE(platform::UnitIsFormatted(9));
    EXPECT_FALSE(platform::UnitIsFormatted(10));  // not connected
    platform::CloseUnit(8);
    platform::CloseUnit(9);
}
}  // namespace

/*
 * Exercises numbered file units: a unit is opened on a file under a number, lines or raw bytes
 * pass through that number, and a close frees it. The numbers live in one table shared by all the
 * calls, so a test closes what it opened before a number can be used again. Relative names land in
 * the test's own folder, which is the current directory. The later tests cover files made whole,
 * where the new bytes stay in a second file until a successful close, and read the last recorded
 * failure for its file, action and system error.
 */
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class PlatformFileUnits : public TempDirTest {};

TEST_F(PlatformFileUnits, OpenWriteReadClose) {
    ASSERT_TRUE(platform::OpenUnit(8, "a.txt", platform::FileStatus::Unknown, platform::FileAction::Write));
    EXPECT_TRUE(platform::IsUnitConnected(8));
    // Unit 8 is still connected to a.txt, so a second open under the same number is refused, even
    // for another file.
    EXPECT_FALSE(platform::OpenUnit(8, "b.txt", platform::FileStatus::Unknown, platform::FileAction::Write));
    // Opened as "a.txt" and found as "./a.txt": the question is about the file, not the spelling
    // of its name.
    EXPECT_TRUE(platform::IsFileOpen("./a.txt"));
    platform::WriteUnitLine(8, "first");
    platform::WriteUnitLine(8, "second");
    EXPECT_TRUE(platform::CloseUnit(8));
    EXPECT_FALSE(platform::IsUnitConnected(8));
    EXPECT_FALSE(platform::CloseUnit(8));

    // Status Old needs an existing file. The refused open leaves number 9 free, so the next line
    // can use it.
    EXPECT_FALSE(platform::OpenUnit(9, "missing.txt", platform::FileStatus::Old, platform::FileAction::Read));
    ASSERT_TRUE(platform::OpenUnit(9, "a.txt", platform::FileStatus::Old, platform::FileAction::Read));
    std::string line;
    ASSERT_TRUE(platform::ReadUnitLine(9, line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(platform::ReadUnitLine(9, line));
    EXPECT_EQ(line, "second");
    // The line end after "second" closes that line and does not begin an empty third one.
    EXPECT_FALSE(platform::ReadUnitLine(9, line));
    platform::CloseUnit(9);
}

// A program started while a unit is open (an editor the program opens) gets
// none of the files of the units.
TEST_F(PlatformFileUnits, UnitsAreClosedInProgramsStarted) {
    ASSERT_TRUE(platform::OpenUnit(8, "log.txt", platform::FileStatus::Unknown, platform::FileAction::Write));
    // Units 8 and 9 hold the same file at once, one writing and one reading, so log.txt has two
    // descriptors.
    ASSERT_TRUE(platform::OpenUnit(9, "log.txt", platform::FileStatus::Old, platform::FileAction::Read));
    ASSERT_TRUE(platform::OpenUnit(10, "both.txt", platform::FileStatus::Unknown, platform::FileAction::ReadWrite));
    namespace fs = std::filesystem;
    // The links under /proc/self/fd give resolved absolute paths, so the names must be made
    // canonical before they can be compared.
    const std::string log = fs::canonical("log.txt").string(), both = fs::canonical("both.txt").string();
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        // The listing also holds descriptors that are not units, such as the standard streams and
        // the one reading this directory; these are passed over.
        if (ec || (target != log && target != both)) continue;
        const int fd = std::stoi(entry.path().filename().string());
        // A descriptor with FD_CLOEXEC is closed by the kernel at exec, so the started program
        // never sees it.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
        ++found;
    }
    // Two descriptors for log.txt and one for both.txt. Without this count, a loop that matched
    // nothing would pass with no flag looked at.
    EXPECT_EQ(found, 3);
    for (int unit : {8, 9, 10}) platform::CloseUnit(unit);
}

TEST_F(PlatformFileUnits, CrLfAndLastLineWithoutEnd) {
    // Two lines end with CR LF and the last has no end at all; the CR must not stay in the text,
    // and "three" must still count as a line.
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
    // On Linux a backslash is an ordinary character in a name, so without translation this would
    // make a file called "sub\x.dat" beside the folder instead of x.dat in it.
    ASSERT_TRUE(platform::OpenUnit(8, "sub\\x.dat", platform::FileStatus::Unknown, platform::FileAction::Write));
    EXPECT_TRUE(platform::FileExists("sub/x.dat"));
    EXPECT_EQ(platform::NativePath("..\\res\\Run1\\"), "../res/Run1/");
    platform::FailNextClose(8);
    EXPECT_FALSE(platform::CloseUnit(8));
    // A close that reports failure still disconnects the unit, so its number does not stay taken.
    EXPECT_FALSE(platform::IsUnitConnected(8));
}

TEST_F(PlatformFileUnits, ConnectedUnitsListsTheTableInOrder) {
    EXPECT_TRUE(platform::ConnectedUnits().empty());
    // Opened out of numerical order, so the ascending list expected below cannot come from the
    // order of opening.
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
    // Values that text handling could change or stop at: a zero byte, LF, CR and bytes above 0x7F.
    const unsigned char bytes[] = {0x00, 0xBA, 0x0A, 0x0D, 0xFF};
    ASSERT_TRUE(platform::OpenUnit(31, "raw.bin", platform::FileStatus::Replace, platform::FileAction::Write));
    EXPECT_TRUE(platform::WriteUnitBytes(31, bytes, sizeof bytes));
    ASSERT_TRUE(platform::CloseUnit(31));
    // The length is given because the first byte is zero, where a plain C string would end.
    EXPECT_EQ(ReadFile("raw.bin"), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));

    ASSERT_TRUE(platform::OpenUnit(31, "raw.bin", platform::FileStatus::Old, platform::FileAction::Read));
    unsigned char back[3] = {};
    EXPECT_TRUE(platform::ReadUnitBytes(31, back, 3));
    EXPECT_EQ(back[1], 0xBA);
    EXPECT_EQ(back[2], 0x0A);
    EXPECT_FALSE(platform::UnitAtEnd(31));
    // Starts at a value no read here can give, so the 2 below must have been stored by the call
    // that failed.
    std::size_t got = 99;
    EXPECT_FALSE(platform::ReadUnitBytes(31, back, 3, &got));  // two bytes left
    EXPECT_EQ(got, 2u);
    EXPECT_TRUE(platform::UnitAtEnd(31));
    platform::CloseUnit(31);
    EXPECT_FALSE(platform::WriteUnitBytes(31, bytes, 1));  // not connected
    EXPECT_FALSE(platform::ReadUnitBytes(31, back, 1, &got));
    // The count was 2 from the read before; a read on an unconnected unit sets it to 0 rather than
    // leaving it.
    EXPECT_EQ(got, 0u);
}

}  // namespace

inline namespace TIDRA_FILE_ID {
TEST_F(PlatformFileUnits, UnitsKeepTheFormTheyWereOpenedIn) {
    tidra::test::WriteFile("a.bin", "x");
    ASSERT_TRUE(platform::OpenUnit(8, "a.bin", platform::FileStatus::Old, platform::FileAction::Read, false,
                                   platform::FileForm::Unformatted));
    // The same file is open in two units with different forms: the form belongs to the unit, not
    // to the file.
    ASSERT_TRUE(platform::OpenUnit(9, "a.bin", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_FALSE(platform::UnitIsFormatted(8));
    EXPECT_TRUE(platform::UnitIsFormatted(9));
    EXPECT_FALSE(platform::UnitIsFormatted(10));  // not connected
    platform::CloseUnit(8);
    platform::CloseUnit(9);
}
}  // namespace

// ---------------------------------------------------------------------------
// Files made whole (ReplaceWhole): written beside the old file, which keeps
// its bytes until a close that succeeds puts the new one in its place.

namespace {

// The names in the test's folder.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to compare with fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

// More than three times the 65536-byte limit used below, so even one write of it cannot fit there.
const std::string Big(200000, 'x');

}  // namespace

inline namespace TIDRA_FILE_ID {

TEST_F(PlatformFileUnits, WholeFileTakesThePlaceOnlyAtAClose) {
    WriteFile("final.bin", "old");
    ASSERT_TRUE(platform::OpenUnit(8, "final.bin", platform::FileStatus::ReplaceWhole, platform::FileAction::Write,
                                   false, platform::FileForm::Unformatted));
    // Named by its place, written beside it.
    EXPECT_TRUE(platform::IsFileOpen("./final.bin"));
    EXPECT_EQ(platform::UnitFileName(8), "final.bin");
    ASSERT_TRUE(platform::WriteUnitBytes(8, Big.data(), Big.size()));
    // Flushed first, so that the old bytes read next show the data going to another file and not
    // merely waiting in a buffer.
    ASSERT_TRUE(platform::FlushUnit(8));
    EXPECT_EQ(ReadFile("final.bin"), "old");
    // final.bin and the new file beside it; after the close only final.bin is left.
    EXPECT_EQ(Names().size(), 2u);
    ASSERT_TRUE(platform::CloseUnit(8));
    EXPECT_EQ(ReadFile("final.bin"), Big);
    EXPECT_EQ(Names(), (std::vector<std::string>{"final.bin"}));

    // Made where there was none, through a path written with "\".
    std::filesystem::create_directory("res");
    ASSERT_TRUE(platform::OpenUnit(8, "res\\new.txt", platform::FileStatus::ReplaceWhole, platform::FileAction::Write));
    EXPECT_FALSE(platform::FileExists("res/new.txt"));
    ASSERT_TRUE(platform::WriteUnitLine(8, "line"));
    ASSERT_TRUE(platform::CloseUnit(8));
    EXPECT_EQ(ReadFile("res/new.txt"), "line\n");
    // Counts the entries of res: new.txt alone, with no working file left over.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("res"), std::filesystem::directory_iterator()), 1);
}

// A write refused (here past a limit on the file size, as a full disk
// refuses it) leaves the old file as it was and no new one, and the failure
// names the file, what failed and the system's reason; so does a close that
// fails, and a stop that abandons the unit.
TEST_F(PlatformFileUnits, WholeFileThatFailsLeavesTheOldOne) {
    WriteFile("final.bin", "old");
    {
        // Lives only in this block, so the opens further down come after its end.
        FileSizeLimit limit(65536);
        ASSERT_TRUE(platform::OpenUnit(8, "final.bin", platform::FileStatus::ReplaceWhole, platform::FileAction::Write,
                                       false, platform::FileForm::Unformatted));
        bool written = true;
        for (int n = 0; n < 4 && written; ++n) written = platform::WriteUnitBytes(8, Big.data(), Big.size());
        // A buffer may hold back the refusal until the flush. After a failed write the flush is
        // skipped.
        written = written && platform::FlushUnit(8);
        EXPECT_FALSE(written);
        EXPECT_FALSE(platform::CloseUnit(8));
    }
    platform::UnitFailure failure = platform::LastUnitFailure();
    EXPECT_EQ(failure.Unit, 8);
    EXPECT_EQ(failure.File, "final.bin");
    // The close failed too, but the recorded action is still the write that came first, which is
    // the cause a user needs.
    EXPECT_EQ(failure.Action, "write");
    EXPECT_EQ(failure.Error, EFBIG);
    EXPECT_EQ(ReadFile("final.bin"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"final.bin"}));

    ASSERT_TRUE(platform::OpenUnit(9, "final.bin", platform::FileStatus::ReplaceWhole, platform::FileAction::Write));
    ASSERT_TRUE(platform::WriteUnitLine(9, "new"));
    // The write itself succeeded here, so the failing close alone must keep the new file from
    // taking the place.
    platform::FailNextClose(9);
    EXPECT_FALSE(platform::CloseUnit(9));
    EXPECT_EQ(platform::LastUnitFailure().Action, "close");
    EXPECT_EQ(ReadFile("final.bin"), "old");

    ASSERT_TRUE(platform::OpenUnit(9, "final.bin", platform::FileStatus::ReplaceWhole, platform::FileAction::Write));
    ASSERT_TRUE(platform::WriteUnitLine(9, "new"));
    // Disconnects the unit without putting its file in place; the names checked below show that
    // the new file is gone as well.
    platform::AbandonUnit(9);
    EXPECT_FALSE(platform::IsUnitConnected(9));
    EXPECT_EQ(ReadFile("final.bin"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"final.bin"}));
}

// A place that takes no file is refused at the open, with the reason.
TEST_F(PlatformFileUnits, WholeFileRefusedWhereItCannotTakeThePlace) {
    std::filesystem::create_directory("folder");
    const struct {
        const char* Place;
        // A folder already holds the first place, and the second has no parent folder in which a
        // file could be written.
        int Error;
    } cases[] = {{"folder", EISDIR}, {"missing/final.bin", ENOENT}};
    for (const auto& c : cases) {
        EXPECT_FALSE(platform::OpenUnit(8, c.Place, platform::FileStatus::ReplaceWhole, platform::FileAction::Write))
            << c.Place;
        EXPECT_FALSE(platform::IsUnitConnected(8));
        const platform::UnitFailure failure = platform::LastUnitFailure();
        EXPECT_EQ(failure.File, c.Place);
        EXPECT_EQ(failure.Action, "make");
        EXPECT_EQ(failure.Error, c.Error) << c.Place;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder"}));
}

// A file a library writes by name, made whole the same way.
TEST_F(PlatformFileUnits, WholeFileWrittenByName) {
    WriteFile("final.hdf", "old");
    const std::string beside = platform::WholeFileBeside("final.hdf");
    ASSERT_FALSE(beside.empty());
    WriteFile(beside, "new");
    // Takes the final name, not the name beside it, and removes the new file while the old one
    // stays.
    platform::DropWholeFile("final.hdf");
    EXPECT_EQ(Names(), (std::vector<std::string>{"final.hdf"}));
    // After the drop, the name beside is asked for again before anything is written; putting in
    // place then replaces the old bytes.
    WriteFile(platform::WholeFileBeside("final.hdf"), "new");
    ASSERT_TRUE(platform::PutWholeFileInPlace("final.hdf"));
    EXPECT_EQ(ReadFile("final.hdf"), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"final.hdf"}));
    // An empty name means failure, so it must be checked before a library is told to write there;
    // the reason is in the last failure.
    EXPECT_TRUE(platform::WholeFileBeside("missing/final.hdf").empty());
    EXPECT_EQ(platform::LastUnitFailure().Error, ENOENT);
}

// A text unit that the disk refuses says why: the write or flush is false
// and the failure names the file and the system's reason.
TEST_F(PlatformFileUnits, RefusedWritesOfAnyUnitAreNamed) {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(platform::OpenUnit(8, "series.srh", platform::FileStatus::Unknown, platform::FileAction::Write));
    bool written = true;
    // A line takes 1001 bytes with its end: four make 4004 and fit in 4096, the fifth would reach
    // 5005. Up to 100 lines are tried because buffering can delay the refusal.
    for (int n = 0; n < 100 && written; ++n) written = platform::WriteUnitLine(8, std::string(1000, 'y'));
    written = written && platform::FlushUnit(8);
    EXPECT_FALSE(written);
    // The result is not looked at; the failure read afterwards must still be the refused write.
    platform::CloseUnit(8);
    const platform::UnitFailure failure = platform::LastUnitFailure();
    EXPECT_EQ(failure.File, "series.srh");
    EXPECT_EQ(failure.Action, "write");
    EXPECT_EQ(failure.Error, EFBIG);
}

}  // namespace

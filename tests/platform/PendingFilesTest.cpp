// The new files of a run that is being built: made beside the files of the
// run before, put in their place at the commit, removed at a discard.
#include "platform/PendingFiles.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class PendingFiles : public TempDirTest {};

// Every file under the test's folder that a run left beside its place.
std::vector<std::string> LeftNew() {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        if (entry.path().string().find(".tidra-new") != std::string::npos) left.push_back(entry.path().string());
    return left;
}

TEST_F(PendingFiles, OutsideAHoldAFileIsMadeInItsPlace) {
    EXPECT_FALSE(platform::HoldingNewFiles());
    EXPECT_EQ(platform::PendingPath("..\\res\\TransientHydrodynamics_1.hdf"), "..\\res\\TransientHydrodynamics_1.hdf");
    EXPECT_TRUE(platform::PendingFiles().empty());
}

// Files asked for while the run holds its new files are written beside their
// places (the same one however the path is written; a file a stopped run left
// there goes); the commit puts each in its place, a file asked for but never
// made leaves the old one, and the hold ends.
TEST_F(PendingFiles, HeldFilesTakeTheirPlacesAtTheCommit) {
    fs::create_directories("res/Run1");
    for (const char* file : {"res/a.hdf", "res/Run1/b.srh", "res/c.hdf5"}) WriteFile(file, "old");
    WriteFile("res/Run1/b.srh.tidra-new", "left by a stopped run");
    platform::HoldNewFiles();
    ASSERT_TRUE(platform::HoldingNewFiles());
    const std::string a = platform::PendingPath("res\\a.hdf");
    EXPECT_EQ(a, "res/a.hdf.tidra-new");
    EXPECT_EQ(platform::PendingPath("res/a.hdf"), a);
    const std::string b = platform::PendingPath("res\\Run1\\b.srh");
    EXPECT_FALSE(fs::exists(b));
    const std::string d = platform::PendingPath("res/d.hdf");  // not there before
    platform::PendingPath("res/c.hdf5");                       // never made
    for (const std::string& file : {a, b, d}) WriteFile(file, "new");
    EXPECT_EQ(platform::PendingFiles().size(), 4u);
    for (const char* file : {"res/a.hdf", "res/Run1/b.srh", "res/c.hdf5"}) EXPECT_EQ(ReadFile(file), "old") << file;

    std::string failed = "none";
    int error = -1;
    ASSERT_TRUE(platform::CommitPendingFiles(&failed, nullptr, &error));
    EXPECT_EQ(failed, "none");
    EXPECT_FALSE(platform::HoldingNewFiles());
    EXPECT_TRUE(platform::PendingFiles().empty());
    for (const char* file : {"res/a.hdf", "res/Run1/b.srh", "res/d.hdf"}) EXPECT_EQ(ReadFile(file), "new") << file;
    EXPECT_EQ(ReadFile("res/c.hdf5"), "old");
    EXPECT_EQ(LeftNew(), std::vector<std::string>{});
    EXPECT_EQ(platform::PendingPath("res/a.hdf"), "res/a.hdf");
}

TEST_F(PendingFiles, ADiscardRemovesTheNewFilesAndKeepsTheOld) {
    WriteFile("a.hdf", "old");
    platform::HoldNewFiles();
    for (const char* file : {"a.hdf", "b.hdf"}) WriteFile(platform::PendingPath(file), "new");
    platform::DiscardPendingFiles();
    EXPECT_FALSE(platform::HoldingNewFiles());
    EXPECT_TRUE(platform::PendingFiles().empty());
    EXPECT_EQ(ReadFile("a.hdf"), "old");
    EXPECT_FALSE(fs::exists("b.hdf"));
    EXPECT_EQ(LeftNew(), std::vector<std::string>{});
}

// A place no file can take gives no path and the system's reason, and is not
// registered.
TEST_F(PendingFiles, APlaceNoFileCanTakeGivesTheReason) {
    fs::create_directory("results.hdf");
    WriteFile("plain", "a file, not a folder");
    struct Case {
        const char* Path;
        int Error;
    };
    platform::HoldNewFiles();
    for (const Case& c : {Case{"results.hdf", EISDIR}, Case{"missing/results.hdf", ENOENT},
                          Case{"plain/results.hdf", ENOTDIR}}) {
        SCOPED_TRACE(c.Path);
        std::string why;
        int error = 0;
        EXPECT_EQ(platform::PendingPath(c.Path, &why, &error), "");
        EXPECT_EQ(why, std::strerror(c.Error));
        EXPECT_EQ(error, c.Error);
        error = 0;
        EXPECT_FALSE(platform::CanTakePlace(c.Path, nullptr, &error));
        EXPECT_EQ(error, c.Error);
    }
    EXPECT_TRUE(platform::PendingFiles().empty());
    EXPECT_TRUE(platform::CanTakePlace("new.hdf"));
}

// A new file that cannot be renamed into its place is named with the reason;
// it stays registered, the hold goes on, and a discard then removes it.
TEST_F(PendingFiles, ACommitThatCannotRenameNamesTheFile) {
    platform::HoldNewFiles();
    WriteFile(platform::PendingPath("a.hdf"), "new");
    fs::create_directories("a.hdf/inside");  // a folder that is not empty took the place
    std::string failed, why;
    int error = 0;
    EXPECT_FALSE(platform::CommitPendingFiles(&failed, &why, &error));
    EXPECT_EQ(failed, "a.hdf");
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(why, std::strerror(EISDIR));
    EXPECT_TRUE(platform::HoldingNewFiles());
    ASSERT_EQ(platform::PendingFiles().size(), 1u);
    platform::DiscardPendingFiles();
    EXPECT_EQ(LeftNew(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory("a.hdf/inside"));
}

}  // namespace

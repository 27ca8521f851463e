#include "foundation/FinalFiles.h"
#include "foundation/ResultPath.h"
#include "platform/FileUnits.h"
#include "platform/HeldFiles.h"
#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <string>

using namespace tidra::test;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

// A file's bytes, read past the file layer: looking does not complete a set.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run in "exe" whose three final files lie in "res": two written through a
// unit made whole, one by name as a library writes it.
class FinalFileSet : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(Dir() / "exe");
        fs::create_directories(Dir() / "res");
        fs::current_path(Dir() / "exe");
    }
    // A test that ends while it holds final files leaves none held.
    void TearDown() override {
        tidra::DiscardFinalFiles();
        TempDirTest::TearDown();
    }
    fs::path Res(const std::string& name) const { return Dir() / "res" / name; }

    static constexpr const char* Names[] = {"FinalA.hyf", "FinalB.hdf", "FinalC.tbf"};
    static std::string Place(int n) { return std::string("..\\res\\") + Names[n]; }

    void WriteOldSet() {
        for (int n = 0; n < 3; ++n) WriteFile(Res(Names[n]), "old " + std::string(Names[n]));
        before_ = Files();
    }
    // The new file n of the run, of the bytes given; false when it was not
    // written whole (the stop a module gives then is StopFinalFile).
    static bool WriteNew(int n, std::size_t bytes = 100000) {
        const std::string text(bytes, static_cast<char>('a' + n));
        if (n == 1) {
            tidra::WholeFinalFile whole(Place(n));
            WriteFile(whole.Path(), text);
            whole.Put();
            return true;
        }
        if (!platform::OpenUnit(8, Place(n), platform::FileStatus::ReplaceWhole, platform::FileAction::Write, false,
                                platform::FileForm::Unformatted))
            return false;
        if (!platform::WriteUnitBytes(8, text.data(), text.size()) || !platform::FlushUnit(8)) {
            platform::AbandonUnit(8);
            return false;
        }
        return platform::CloseUnit(8);
    }
    static void WriteNewSet() {
        for (int n = 0; n < 3; ++n) ASSERT_TRUE(WriteNew(n)) << Names[n];
    }
    // The files of "res" with their bytes.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Dir() / "res"))
            if (entry.path().filename() != "filler") files[entry.path().filename().string()] = Bytes(entry.path());
        return files;
    }
    // Whether res holds the new set of the run, and nothing else.
    bool NewSetInPlace() const {
        const auto files = Files();
        if (files.size() != 3) return false;
        for (int n = 0; n < 3; ++n)
            if (files.count(Names[n]) == 0 || files.at(Names[n]) != std::string(100000, static_cast<char>('a' + n)))
                return false;
        return true;
    }
    std::map<std::string, std::string> before_;
};

// Held, the final files are written whole beside their places and none takes
// its place until the commit puts them all there; outside a hold each takes
// its place as soon as it is whole.
TEST_F(FinalFileSet, IsPutInPlaceAllAtOnce) {
    WriteOldSet();
    tidra::HoldFinalFiles();
    WriteNewSet();
    std::map<std::string, std::string> parts = before_;
    for (int n = 0; n < 3; ++n) parts[std::string(Names[n]) + ".tidra-part"] = std::string(100000, 'a' + n);
    EXPECT_TRUE(Files() == parts) << "a final file took its place before the set was whole";
    tidra::CommitFinalFiles();
    EXPECT_FALSE(platform::HoldingWholeFiles());
    EXPECT_TRUE(NewSetInPlace());

    ASSERT_TRUE(WriteNew(0, 10));
    EXPECT_EQ(Bytes(Res(Names[0])), std::string(10, 'a'));
}

// A failure while the set is written (a full disk at the third file, or at the
// list the commit writes before its renames) stops the run, says that the
// final files of the run before are kept, and leaves them byte for byte with
// no part of the new set; a rename that fails once the set is decided names
// the file, and the parts left take their places when the folder is next used.
TEST_F(FinalFileSet, AFailureKeepsTheSetOfTheRunBefore) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs takes root";
    SmallDisk disk(Dir() / "res", 16 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
    const std::string kept =
        ": No space left on device. No final file of this run takes its place: the final files of the run before are "
        "all kept as they were; the result files of this run are whole.";
    WriteOldSet();

    tidra::HoldFinalFiles();
    ASSERT_TRUE(WriteNew(0));
    ASSERT_TRUE(WriteNew(1));
    ASSERT_TRUE(disk.Resize(disk.Used() + 50000));
    ASSERT_FALSE(WriteNew(2));
    EXPECT_STOP(tidra::StopFinalFile(Place(2)), "Cannot write " + Res(Names[2]).string() + kept);
    tidra::DiscardFinalFiles();
    EXPECT_TRUE(Files() == before_);

    ASSERT_TRUE(disk.Resize(16 * 1024 * 1024));
    tidra::HoldFinalFiles();
    WriteNewSet();
    disk.Fill();
    EXPECT_STOP(tidra::CommitFinalFiles(), "Cannot write " + Res("FinalA.hyf.tidra-set").string() + kept);
    EXPECT_TRUE(Files() == before_);
    fs::remove(Dir() / "res" / "filler");

    tidra::HoldFinalFiles();
    WriteNewSet();
    fs::remove(Res(Names[2]));
    fs::create_directories(Res(Names[2]) / "in the way");
    EXPECT_STOP(tidra::CommitFinalFiles(),
                "Cannot replace " + Res(Names[2]).string() +
                    ": Is a directory. The final files of this run not yet in place are whole beside their places and "
                    "take them when a run next uses their folder.");
    fs::remove_all(Res(Names[2]));
    tidra::HoldFinalFiles();
    EXPECT_TRUE(platform::FileExists(Place(0)));
    EXPECT_TRUE(NewSetInPlace());
}

// A list that cannot be made (its folder gone since the parts were written)
// names the system's reason, and no file of the set takes its place.
TEST_F(FinalFileSet, AListThatCannotBeMadeNamesTheReason) {
    WriteOldSet();
    tidra::HoldFinalFiles();
    WriteNewSet();
    fs::rename(Dir() / "res", Dir() / "moved");
    EXPECT_STOP(tidra::CommitFinalFiles(),
                "Cannot write " + Res("FinalA.hyf.tidra-set").string() +
                    ": No such file or directory. No final file of this run takes its place: the final files of the "
                    "run before are all kept as they were; the result files of this run are whole.");
    EXPECT_FALSE(platform::HoldingWholeFiles());
    for (int n = 0; n < 3; ++n) EXPECT_EQ(Bytes(Dir() / "moved" / Names[n]), before_.at(Names[n])) << Names[n];
}

// A run killed between two renames of its commit leaves a mix and the list of
// its set: the next run completes it at the first use of the folder, before
// it reads a file there. A list that a commit still holds is left alone, and
// a list cut short (killed while it was written, before any rename) was never
// a set: it goes, and the parts go when the run makes the files anew.
TEST_F(FinalFileSet, AKilledCommitIsCompletedByTheNextRun) {
    WriteOldSet();
    const auto killedCommit = [this](int renames) {
        tidra::HoldFinalFiles();
        WriteNewSet();
        platform::EndCommitAfterRenames(renames);
        tidra::CommitFinalFiles();
    };
    EXPECT_EXIT(killedCommit(1), testing::KilledBySignal(SIGKILL), "");
    const fs::path list = Res("FinalA.hyf.tidra-set");
    ASSERT_TRUE(fs::exists(list));
    EXPECT_EQ(Bytes(Res(Names[0])), std::string(100000, 'a'));
    EXPECT_EQ(Bytes(Res(Names[1])), before_.at(Names[1]));

    {
        const int held = ::open(list.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        tidra::HoldFinalFiles();
        EXPECT_TRUE(platform::FileExists(Place(1)));
        EXPECT_EQ(Bytes(Res(Names[1])), before_.at(Names[1]));
        ::close(held);
    }
    tidra::HoldFinalFiles();
    EXPECT_TRUE(platform::FileExists(Place(1)));
    EXPECT_TRUE(NewSetInPlace());
    tidra::DiscardFinalFiles();

    // Cut short before its last line.
    WriteOldSet();
    EXPECT_EXIT(killedCommit(0), testing::KilledBySignal(SIGKILL), "");
    std::string text = Bytes(list);
    ASSERT_TRUE(text.ends_with("\nend\n")) << text;
    WriteFile(list, text.substr(0, text.size() - 4));
    tidra::HoldFinalFiles();
    EXPECT_TRUE(platform::FileExists(Place(0)));
    EXPECT_FALSE(fs::exists(list));
    for (int n = 0; n < 3; ++n) EXPECT_EQ(Bytes(Res(Names[n])), before_.at(Names[n])) << Names[n];
    for (int n = 0; n < 3; ++n) tidra::NewResultPath(Place(n));
    EXPECT_TRUE(Files() == before_);
}

// The list of a killed commit in the forms it may take once another system
// has handled it (CR LF line ends, no line end after "end", a blank line
// after it) is completed as written.
TEST_F(FinalFileSet, AListInAnotherSystemsFormIsCompletedAsWritten) {
    const auto crlf = [](std::string text) {
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.insert(at, "\r");
        return text;
    };
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> forms = {
        {"CR LF", crlf},
        {"no line end after end", [](const std::string& text) { return text.substr(0, text.size() - 1); }},
        {"CR LF and none after end", [&](const std::string& text) { return crlf(text.substr(0, text.size() - 1)); }},
        {"a blank line after end", [](const std::string& text) { return text + "\n"; }},
    };
    const fs::path list = Res("FinalA.hyf.tidra-set");
    for (const auto& [form, change] : forms) {
        SCOPED_TRACE(form);
        WriteOldSet();
        EXPECT_EXIT(
            [this] {
                tidra::HoldFinalFiles();
                WriteNewSet();
                platform::EndCommitAfterRenames(0);
                tidra::CommitFinalFiles();
            }(),
            testing::KilledBySignal(SIGKILL), "");
        const std::string text = Bytes(list);
        ASSERT_TRUE(text.ends_with("\nend\n")) << text;
        WriteFile(list, change(text));
        tidra::HoldFinalFiles();
        EXPECT_TRUE(platform::FileExists(Place(0)));
        EXPECT_TRUE(NewSetInPlace());
        EXPECT_FALSE(fs::exists(list));
        tidra::DiscardFinalFiles();
    }
}

// The final files of a tree lie in the folders of its models: each folder
// holds the list of the whole set, so that the first use of either completes
// the set in both and removes both lists.
TEST_F(FinalFileSet, ASetInTwoFoldersIsCompletedFromEither) {
    fs::create_directories(Dir() / "res2");
    const std::string inRes2 = "..\\res2\\FinalD.tbf";
    for (const char* first : {"..\\res\\FinalA.hyf", "..\\res2\\FinalD.tbf"}) {
        SCOPED_TRACE(first);
        WriteFile(Res(Names[0]), "old A");
        WriteFile(Dir() / "res2" / "FinalD.tbf", "old D");
        EXPECT_EXIT(
            {
                tidra::HoldFinalFiles();
                ASSERT_TRUE(WriteNew(0));
                tidra::WholeFinalFile whole(inRes2);
                WriteFile(whole.Path(), "new D");
                whole.Put();
                platform::EndCommitAfterRenames(1);
                tidra::CommitFinalFiles();
            },
            testing::KilledBySignal(SIGKILL), "");
        ASSERT_EQ(Bytes(Dir() / "res2" / "FinalD.tbf"), "old D");
        tidra::HoldFinalFiles();
        EXPECT_TRUE(platform::FileExists(first));
        EXPECT_EQ(Bytes(Dir() / "res2" / "FinalD.tbf"), "new D");
        EXPECT_EQ(Bytes(Res(Names[0])), std::string(100000, 'a'));
        for (const char* folder : {"res", "res2"})
            EXPECT_EQ(std::distance(fs::directory_iterator(Dir() / folder), fs::directory_iterator()), 1) << folder;
    }
}

// What a killed run left beside a file (its part, its new file, its HDF4 work
// file) goes when this run makes the file, by any of the ways a file is made;
// the leftovers of files this run does not make stay, and a file this run
// writes beside one it made is not taken for a leftover.
TEST_F(FinalFileSet, LeftoversOfAKilledRunGoWhenTheFileIsMade) {
    const char* leftovers[] = {".tidra-part", ".tidra-new", ".tidra-work"};
    for (int n = 0; n < 3; ++n)
        for (const char* end : leftovers) WriteFile(Res(std::string(Names[n]) + end), "left");
    WriteFile(Res("Other.hdf.tidra-part"), "another run's");
    const std::string result = tidra::NewResultPath(Place(0));
    EXPECT_EQ(result, Place(0));
    WriteFile(Res(std::string(Names[0]) + ".tidra-work"), "this run's");
    tidra::NewResultPath(Place(0));
    ASSERT_TRUE(WriteNew(1, 10));
    ASSERT_TRUE(WriteNew(2, 10));
    const std::map<std::string, std::string> expected = {{"FinalA.hyf.tidra-work", "this run's"},
                                                         {"FinalB.hdf", std::string(10, 'b')},
                                                         {"FinalC.tbf", std::string(10, 'c')},
                                                         {"Other.hdf.tidra-part", "another run's"}};
    EXPECT_TRUE(Files() == expected);
}

}  // namespace TIDRA_FILE_ID

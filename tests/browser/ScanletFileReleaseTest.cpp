// The browser gives back every file it opened, a damaged one included, so
// that a result rewritten at the same path browses again; what it cannot read
// or write it says, with the path and the reason.
#include "browser/Browser.h"
#include "browser/Scanlet.h"

#include "foundation/Arrays.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "platform/FileUnits.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "platform/Window.h"
#include "platform/Zudarid.h"
#include "support/ProcessState.h"
#include "support/TestSupport.h"

#include "ScanletFixture.h"

#include <mfhdf.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace ModuleHDFOutput;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

const bool resetBrowser = tidra::test::AddProcessReset([] {
    scanlet::State() = scanlet::BrowserState{};
    platform::ResetResourceModules();
});

const char* const ResultFile = "Result_1.hdf";

int OpenDescriptors() {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) n += entry.path().empty() ? 0 : 1;
    return n;
}

// A model result: a water level at three instants.
void WriteResult(const std::string& name = ResultFile) {
    HDFOutputObject* obj = nullptr;
    int create = 0;
    GetHDFFileAccess(nullptr, nullptr, &create);
    HDFOpenFile(obj, obj, name, create);
    for (int n = 1; n <= 3; ++n) {
        tidra::Array2D<float> field(1, 4, 1, 3);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j) field(i, j) = static_cast<float>(100 * n + 10 * i + j);
        SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar", .OutputNumber = n,
                                     .DataSetName = "NotDefined", .Units = "m", .FillValue = -99.0f, .ILB = 1,
                                     .IUB = 4, .JLB = 1, .JUB = 3});
        HDFWriteScalar2D(obj, field);
    }
    HDFCloseFile(obj);
}

// The result with the start of its first vdata header zeroed: the library
// fails while it loads the file's groups and loses its access to that header.
void DamageResult(const std::string& name = ResultFile) {
    const int32 file = Hopen(name.c_str(), DFACC_READ, 0);
    ASSERT_NE(file, FAIL);
    uint16 tag = 0, ref = 0;
    int32 offset = 0, length = 0;
    ASSERT_EQ(Hfind(file, DFTAG_VH, DFREF_WILDCARD, &tag, &ref, &offset, &length, DF_FORWARD), SUCCEED);
    ASSERT_EQ(Hclose(file), SUCCEED);
    std::string bytes = tidra::test::ReadFile(name);
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(offset + 16));
    std::fill_n(bytes.begin() + offset, 16, '\0');
    tidra::test::WriteFile(name, bytes);
}

class ScanletFileRelease : public tidra::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        scanlet::LoadScanletResources();
        SetZudaridFieldReader(scanlet::ReadGraphicsField);
        main = tidra::test::CreateMainWindow(0, 0, 800, 600);
        ASSERT_NE(main, nullptr);
        plot = ZudaridSettings(main);
        WriteResult();
    }
    void TearDown() override {
        if (IsWindow(main)) DestroyWindow(main);
        EXPECT_THAT(user.Pending(), testing::IsEmpty());
        TempDirTest::TearDown();
    }
    HWND Open(const std::string& path = ResultFile) {
        return tidra::test::OpenBrowser(main, plot, path, "Bay", "Bay");
    }
    void Select(HWND browser, const std::string& text) { tidra::test::SelectInBrowser(user, browser, text); }
    static void Command(HWND browser, UINT command) { SendMessage(browser, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

    ScriptedUser user;
    HWND main = nullptr;
    HWND plot = nullptr;
};

TEST_F(ScanletFileRelease, DamagedResultGivesItsFileBackAndBrowsesOnceRewritten) {
    DamageResult();
    const int before = OpenDescriptors();
    HWND browser = Open();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(scanlet::BrowserNoteOf(browser).rfind("Its run did not finish this file, or it is damaged: it does not "
                                                    "open (istat error - HDFOpenFile - ModuleHDFOutPut - Error 1).",
                                                    0),
              0u)
        << scanlet::BrowserNoteOf(browser);
    EXPECT_EQ(OpenDescriptors(), before);

    // A clean rerun writes the result again at the same path; the double
    // click on its row reads it.
    WriteResult();
    EXPECT_EQ(ScanletShowFile(&plot, ResultFile, 12), browser);
    Select(browser, "WaterLevel_3");
    Command(browser, 30016);
    EXPECT_EQ(ZudaridShown(plot).Title, "WaterLevel_3, in Result_1.hdf");
    DestroyWindow(browser);
    EXPECT_EQ(OpenDescriptors(), before);
}

// Add to Color of a data set whose file is gone or damaged since the tree was
// filled: the browser says so, its window says why, and it holds no file after.
TEST_F(ScanletFileRelease, AddToColorOfAFieldThatCannotBeReadSaysWhy) {
    struct Case {
        const char* Name;
        void (*Spoil)();
        const char* Said;
        const char* Note;
    };
    const Case cases[] = {
        {"removed", [] { fs::remove(ResultFile); },
         "Result_1.hdf is gone since its tree was read: the browser shows it as it is now. Choose the item again.",
         "The file is not there."},
        {"damaged", [] { DamageResult(); },
         "Result_1.hdf was written again since its tree was read: the browser shows it as it is now. Choose the item "
         "again.",
         "it does not open (istat error - HDFOpenFile - ModuleHDFOutPut - Error 1)"},
    };
    for (const Case& c : cases) {
        WriteResult();
        const int before = OpenDescriptors();
        HWND browser = Open();
        ASSERT_NE(browser, nullptr) << c.Name;
        Select(browser, "WaterLevel_2");
        c.Spoil();
        user.AnswerMessageBox(IDOK, c.Said, "Information");
        Command(browser, 30016);
        EXPECT_THAT(user.Pending(), testing::IsEmpty()) << c.Name;
        EXPECT_EQ(MessageBoxesShown().back().Owner, browser) << c.Name;
        EXPECT_EQ(ZudaridShown(plot).Map, nullptr) << c.Name;
        EXPECT_THAT(scanlet::BrowserNoteOf(browser), testing::HasSubstr(c.Note)) << c.Name;
        // Another request that reads nothing says nothing.
        Command(browser, 30017);
        EXPECT_TRUE(IsWindow(browser)) << c.Name;
        user.CloseWindow(browser);
        EXPECT_EQ(OpenDescriptors(), before) << c.Name;
    }
}

// An export file that cannot be made or written: the message names the path
// and the system's reason, and the dialog stays for another path.
TEST_F(ScanletFileRelease, ExportFailureNamesThePathAndTheReasonAndKeepsTheDialog) {
    fs::create_directories("folder");
    struct Case {
        std::string Path, Reason;
        bool Exists;
    };
    const std::vector<Case> cases = {
        {"missing/dir/out.dat", "No such file or directory", false},
        {"folder", "Is a directory", true},
        {"/dev/full", "No space left on device", true},
    };
    HWND browser = Open();
    ASSERT_NE(browser, nullptr);
    Select(browser, "WaterLevel_1");
    for (const Case& c : cases) {
        user.OnDialog("Export HDF Data Set", [&](HWND dialog) {
            user.Type(dialog, 1023, c.Path);
            user.Click(dialog, IDOK);
            ASSERT_TRUE(IsWindow(dialog)) << c.Path;
            user.Type(dialog, 1023, "level.dat");
            user.Click(dialog, IDOK);
        });
        if (c.Exists) user.AnswerMessageBox(IDYES, "The data file already exists.\nOverwrite?", "Confirmation");
        user.AnswerMessageBox(IDOK, "Failure to export data file\n" + c.Path + ": " + c.Reason, "Information");
        if (fs::exists("level.dat")) user.AnswerMessageBox(IDYES, "The data file already exists.\nOverwrite?");
        user.AnswerMessageBox(IDOK, "The data file was exported with success", "Information");
        Command(browser, 40010);
        EXPECT_THAT(user.Pending(), testing::IsEmpty()) << c.Path;
        EXPECT_THAT(ConnectedUnits(), testing::IsEmpty()) << c.Path;
    }
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_TRUE(fs::is_directory("folder"));
    EXPECT_EQ(tidra::test::ReadLines("level.dat").at(1), "ITEM_NAME               : WaterLevel_1");
}

}  // namespace

// A browser window shows its file as it is now: a file written since it was
// read is read again before the window shows, plots or exports anything, and
// the window says so; a result its run still writes or left unfinished says
// why, names the HDF5 file beside it that can be read, and is read again once
// the run has ended. A data set that cannot be read is named with its file.
#include "browser/Browser.h"
#include "browser/Scanlet.h"

#include "foundation/Arrays.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "platform/Resources.h"
#include "platform/RunLock.h"
#include "platform/ScriptedUser.h"
#include "platform/Window.h"
#include "platform/Zudarid.h"
#include "support/ProcessState.h"
#include "support/TestSupport.h"

#include "ScanletFixture.h"

#include <hdf5.h>
#include <mfhdf.h>

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace platform;
using namespace ModuleHDFOutput;
namespace fs = std::filesystem;
using testing::HasSubstr;

inline namespace TIDRA_FILE_ID {

const bool resetBrowser = tidra::test::AddProcessReset([] {
    scanlet::State() = scanlet::BrowserState{};
    platform::ResetResourceModules();
});

// The result as the program names it, and the same on this system.
const char* const Given = "Bay\\res\\TransientHydrodynamics_1.hdf";
const char* const Native = "Bay/res/TransientHydrodynamics_1.hdf";

// A water level of three rows by two columns at instants 1 to n.
void Write(HDFOutputObject*& obj, int instants) {
    for (int n = 1; n <= instants; ++n) {
        tidra::Array2D<float> field(1, 3, 1, 2);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) field(i, j) = static_cast<float>(100 * n + 10 * i + j);
        SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar", .OutputNumber = n,
                                     .DataSetName = "NotDefined", .Units = "m", .FillValue = -99.0f, .ILB = 1,
                                     .IUB = 3, .JLB = 1, .JUB = 2});
        HDFWriteScalar2D(obj, field);
    }
}

void WriteResult(int instants, const std::string& name = Native) {
    HDFOutputObject* obj = nullptr;
    int create = 0;
    GetHDFFileAccess(nullptr, nullptr, &create);
    HDFOpenFile(obj, obj, name, create);
    Write(obj, instants);
    HDFCloseFile(obj);
}

// The result as a model killed while it writes leaves it: the HDF4 library
// wrote its values, and the process ended before the file was closed.
void WriteKilledResult(int instants) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HDFOutputObject* obj = nullptr;
        int create = 0;
        GetHDFFileAccess(nullptr, nullptr, &create);
        HDFOpenFile(obj, obj, Native, create);
        Write(obj, instants);
        std::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(Native));
}

// The HDF5 file the model writes beside its HDF4 result, with its instants.
void WriteHDF5Beside(int instants) {
    const hid_t file = H5Fcreate((std::string(Native) + "5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    const hid_t time = H5Gcreate2(file, "/Time", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t six = 6;
    const float date[6] = {2000, 1, 1, 0, 0, 0};
    for (int n = 1; n <= instants; ++n) {
        const hid_t space = H5Screate_simple(1, &six, nullptr);
        char name[32];
        std::snprintf(name, sizeof name, "Time_%05d", n);
        const hid_t set = H5Dcreate2(time, name, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, date);
        H5Dclose(set);
        H5Sclose(space);
    }
    H5Gclose(time);
    H5Fclose(file);
}

class ScanletLive : public tidra::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        scanlet::LoadScanletResources();
        SetZudaridFieldReader(scanlet::ReadGraphicsField);
        main = tidra::test::CreateMainWindow(0, 0, 900, 700);
        ASSERT_NE(main, nullptr);
        plot = ZudaridSettings(main);
        fs::create_directories("Bay/res");
        fs::create_directories("Bay/exe");
    }
    void TearDown() override {
        if (IsWindow(main)) DestroyWindow(main);
        EXPECT_THAT(user.Pending(), testing::IsEmpty());
        TempDirTest::TearDown();
    }
    HWND Open() {
        return tidra::test::OpenBrowser(main, plot, Given, "Bay", "Bay");
    }
    // The double click on the result's row of a result that a browser shows.
    HWND DoubleClickRow() { return ScanletShowFile(&plot, Given, static_cast<int>(std::strlen(Given))); }
    static HWND Tree(HWND browser) { return tidra::test::BrowserTree(browser); }
    static bool Shows(HWND browser, const std::string& text) {
        return ScriptedUser::FindTreeItem(Tree(browser), text) != nullptr;
    }
    // The note below the tree, as the window shows it (empty: none shown).
    static std::string Note(HWND browser) {
        HWND note = GetDlgItem(browser, scanlet::NoteControl);
        if (!note || !IsWindowVisible(note)) return std::string();
        EXPECT_EQ(WindowText(note), scanlet::BrowserNoteOf(browser));
        return WindowText(note);
    }
    void Select(HWND browser, const std::string& text) { tidra::test::SelectInBrowser(user, browser, text); }
    void Choose(HWND browser, UINT command) { tidra::test::ChooseInBrowser(user, browser, command); }

    ScriptedUser user;
    HWND main = nullptr;
    HWND plot = nullptr;
};

// The ways a run writes its result again: more instants in the same file; the
// same bytes at a later time; a new file of the same bytes and time put in
// its place.
struct Rewrite {
    const char* Name;
    void (*Write)();
    bool MoreInstants;
};
const Rewrite rewrites[] = {
    {"more instants", [] { WriteResult(3); }, true},
    {"same bytes, later",
     [] {
         const auto time = fs::last_write_time(Native);
         WriteResult(2);
         fs::last_write_time(Native, time + std::chrono::seconds(2));
     },
     false},
    {"same bytes and time, another file",
     [] {
         const auto time = fs::last_write_time(Native);
         WriteResult(2, "Bay/res/copy.hdf");
         fs::last_write_time("Bay/res/copy.hdf", time);
         fs::rename("Bay/res/copy.hdf", Native);
     },
     false},
};

TEST_F(ScanletLive, AFileWrittenAgainIsReadAgainWhenItsRowIsDoubleClickedAndSaysSo) {
    for (const Rewrite& r : rewrites) {
        SCOPED_TRACE(r.Name);
        WriteResult(2);
        HWND browser = Open();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(Note(browser), "");
        // Unchanged, a double click only brings it forward.
        EXPECT_EQ(DoubleClickRow(), browser);
        EXPECT_EQ(Note(browser), "");
        r.Write();
        EXPECT_EQ(DoubleClickRow(), browser);
        EXPECT_EQ(Shows(browser, "WaterLevel_3"), r.MoreInstants);
        EXPECT_TRUE(Shows(browser, "WaterLevel_2"));
        EXPECT_THAT(Note(browser), testing::MatchesRegex("Read again at [0-9:]+: the file was written since it was read\\."));
        // Read again on entering post-processing too.
        WriteResult(4);
        HWND none = nullptr;
        EXPECT_EQ(ScanletShowBrowsers(&none), 1);
        EXPECT_THAT(Note(browser), HasSubstr("the file was written since it was read"));
        user.CloseWindow(browser);
    }
}

// What the window sends, shows or exports is of the file as it is now: an
// item chosen in the tree of a file written since is chosen again.
TEST_F(ScanletLive, NothingIsPlottedShownOrExportedOfAFileAsItWas) {
    WriteResult(2);
    HWND browser = Open();
    ASSERT_NE(browser, nullptr);
    const std::string again = std::string(Given) +
                              " was written again since its tree was read: the browser shows it as it is now. "
                              "Choose the item again.";
    int instants = 2;  // each writing holds more: the file's size tells it was written
    for (UINT command : {30016u, 30017u, 40009u, 40010u}) {
        SCOPED_TRACE(command);
        Select(browser, "WaterLevel_2");
        WriteResult(++instants);
        user.AnswerMessageBox(IDOK, again, "Information");
        SendMessage(browser, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        EXPECT_THAT(user.Pending(), testing::IsEmpty());
        EXPECT_EQ(MessageBoxesShown().back().Owner, browser);
        EXPECT_TRUE(Shows(browser, "WaterLevel_" + std::to_string(instants)));
        EXPECT_THAT(Note(browser), HasSubstr("the file was written since it was read"));
        EXPECT_EQ(scanlet::State().CurrentItem.Tag, 0);
    }
    EXPECT_TRUE(ZudaridPlotRequests(plot).empty());
    // Chosen again in the tree as it is now, it is drawn.
    Select(browser, "WaterLevel_3");
    Choose(browser, 30016);
    EXPECT_EQ(ZudaridShown(plot).Title, "WaterLevel_3, in Bay\\res\\TransientHydrodynamics_1.hdf");
    EXPECT_EQ(ZudaridShown(plot).Maximum, 332.0f);

    // A right click over the tree of a file written since reads it first and
    // shows no menu: the next one shows it over the tree as it is now.
    const std::size_t menus = PopupMenusShown().size();
    WriteResult(++instants);
    const std::string last = "WaterLevel_" + std::to_string(instants);
    user.RightClick(Tree(browser));
    EXPECT_EQ(PopupMenusShown().size(), menus);
    EXPECT_TRUE(Shows(browser, last));
    Select(browser, last);
    Choose(browser, 30017);
    EXPECT_EQ(PopupMenusShown().size(), menus + 1);
    EXPECT_EQ(ZudaridPlotRequests(plot).size(), 2u);

    // Gone: said so, and the window says the file is not there.
    Select(browser, "WaterLevel_1");
    fs::remove(Native);
    user.AnswerMessageBox(IDOK, std::string(Given) + " is gone since its tree was read: the browser shows it as it is "
                                                      "now. Choose the item again.");
    SendMessage(browser, WM_COMMAND, MAKEWPARAM(30016, 0), 0);
    EXPECT_FALSE(Shows(browser, "WaterLevel_1"));
    EXPECT_TRUE(Shows(browser, Given));
    EXPECT_THAT(Note(browser), HasSubstr("The file is not there."));
    EXPECT_EQ(ZudaridPlotRequests(plot).size(), 2u);
}

// A model killed while it writes leaves an HDF4 file that holds no data set;
// the HDF5 file beside it holds its instants. The window says so, names the
// HDF5 file, and reads the result again once it is whole.
TEST_F(ScanletLive, AnUnfinishedResultSaysWhyAndNamesTheHDF5FileBesideIt) {
    WriteKilledResult(3);
    // As a killed model leaves it: the HDF4 reader lists no data set.
    EXPECT_THAT(tidra::test::CommandOutput(std::string("hdp dumpsds -h ") + Native + " 2>&1"),
                testing::Not(HasSubstr("Variable Name")));
    WriteHDF5Beside(3);
    HWND browser = Open();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(Shows(browser, Given));
    EXPECT_EQ(SendMessage(Tree(browser), TVM_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(Note(browser),
              "Its run did not finish this file: it holds no data set (the HDF4 file is whole only once its model "
              "ends). The HDF5 file Bay\\res\\TransientHydrodynamics_1.hdf5 beside it can be read (3 instants). Read "
              "Again (right click) or a double click on its row reads it again once the run has ended.");
    // The note stands below the tree, inside the window.
    RECT tree{}, note{}, client{};
    GetWindowRect(Tree(browser), &tree);
    GetWindowRect(GetDlgItem(browser, scanlet::NoteControl), &note);
    GetClientRect(browser, &client);
    EXPECT_LT(tree.bottom, note.top);
    EXPECT_GT(note.bottom - note.top, 3 * 8);

    // Asked again while nothing changed, it says the same.
    EXPECT_EQ(DoubleClickRow(), browser);
    EXPECT_THAT(Note(browser), HasSubstr("Read again at"));
    EXPECT_THAT(Note(browser), HasSubstr("it holds no data set"));

    // Whole again: read again, the note says only that.
    WriteResult(3);
    EXPECT_EQ(DoubleClickRow(), browser);
    EXPECT_TRUE(Shows(browser, "WaterLevel_3"));
    EXPECT_THAT(Note(browser), testing::MatchesRegex("Read again at [0-9:]+: the file was written since it was read\\."));
    user.CloseWindow(browser);

    // A file that does not open says so and why; without a readable HDF5
    // file, it names none.
    tidra::test::WriteFile(Native, "not an HDF file");
    tidra::test::WriteFile(std::string(Native) + "5", "nor an HDF5 one");
    browser = Open();
    ASSERT_NE(browser, nullptr);
    EXPECT_THAT(Note(browser), testing::StartsWith("Its run did not finish this file, or it is damaged: it does not "
                                                   "open (Error opening HDF File Bay\\res\\TransientHydrodynamics_1.hdf). "
                                                   "Read Again"));
    EXPECT_EQ(SendMessage(Tree(browser), TVM_GETCOUNT, 0, 0), 1);
}

// While the model that writes the result runs (it holds the run lock of its
// simulation's exe and its file list there names the file), the window says
// so; Read Again once it has ended shows the whole result.
TEST_F(ScanletLive, AResultItsRunStillWritesSaysSoAndIsReadAgainOnceTheRunHasEnded) {
    tidra::test::WriteFile("Bay/exe/nomfich.dat", "OUT_DESF                : ..\\res\\TransientHydrodynamics_1.hdf\n"
                                                  "EUL_HDF                 : ..\\res\\TransientWaterProperties_1.hdf\n");
    WriteKilledResult(1);
    WriteHDF5Beside(1);
    RunLockAttempt lock = TakeRunLock("Bay/exe");
    ASSERT_TRUE(lock.Lock.Held());
    HWND browser = Open();
    ASSERT_NE(browser, nullptr);
    const std::string writing = "Its run still writes this file: a model runs in Bay\\exe (process " +
                                std::to_string(getpid()) + "); the file is whole once it ends.";
    EXPECT_EQ(Note(browser), writing +
                                 " The HDF5 file Bay\\res\\TransientHydrodynamics_1.hdf5 beside it can be read (1 "
                                 "instants). Read Again (right click) or a double click on its row reads it again "
                                 "once the run has ended.");
    // Read Again while it still runs: the same.
    Choose(browser, scanlet::CommandReadAgain);
    EXPECT_THAT(Note(browser), HasSubstr(writing));
    EXPECT_THAT(Note(browser), testing::StartsWith("Read again at"));

    // The run ends with the whole file.
    WriteResult(2);
    lock.Lock.Release();
    SendMessage(browser, WM_COMMAND, MAKEWPARAM(scanlet::CommandReadAgain, 0), 0);
    EXPECT_TRUE(Shows(browser, "WaterLevel_2"));
    EXPECT_THAT(Note(browser), testing::MatchesRegex("Read again at [0-9:]+: the file was written since it was read\\."));
    user.CloseWindow(browser);

    // A model that runs there and writes other files says nothing of this one.
    tidra::test::WriteFile("Bay/exe/nomfich.dat", "OUT_DESF                : ..\\res\\TransientHydrodynamics_2.hdf\n");
    lock = TakeRunLock("Bay/exe");
    ASSERT_TRUE(lock.Lock.Held());
    browser = Open();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(Note(browser), "");
    EXPECT_TRUE(Shows(browser, "WaterLevel_2"));
}

// Add to Color of a data set that cannot be read (its values lie beyond the
// end of its file) names the data set and its file, and adds no request.
TEST_F(ScanletLive, AddToColorOfADataSetThatCannotBeReadNamesItAndAddsNoRequest) {
    // A water level, and a temperature of two layers written whole (not
    // compressed) in a group of its own.
    {
        HDFOutputObject* obj = nullptr;
        int create = 0;
        GetHDFFileAccess(nullptr, nullptr, &create);
        HDFOpenFile(obj, obj, Native, create);
        Write(obj, 1);
        tidra::test::WriteZerosInGroup(obj, "Temperature_1", "Temperature", {2, 2, 3});
        HDFCloseFile(obj);
    }
    // The data element of the temperature (the file's last data set) moved
    // beyond the end of the file in the file's table of contents.
    {
        const int32 file = Hopen(Native, DFACC_READ, 0);
        ASSERT_NE(file, FAIL);
        uint16 tag = 0, ref = 0, lastRef = 0;
        int32 offset = 0, length = 0, last = -1;
        int32 found = Hfind(file, DFTAG_SD, DFREF_WILDCARD, &tag, &ref, &offset, &length, DF_FORWARD);
        while (found == SUCCEED) {
            last = offset;
            lastRef = ref;
            found = Hfind(file, DFTAG_SD, DFREF_WILDCARD, &tag, &ref, &offset, &length, DF_FORWARD);
        }
        ASSERT_EQ(Hclose(file), SUCCEED);
        ASSERT_GT(last, 0);
        std::string bytes = tidra::test::ReadFile(Native);
        // The table's entry: tag, reference, offset and length, big-endian.
        const char wanted[6] = {static_cast<char>(lastRef >> 8), static_cast<char>(lastRef & 0xFF),
                                static_cast<char>(last >> 24),   static_cast<char>(last >> 16),
                                static_cast<char>(last >> 8),    static_cast<char>(last)};
        std::size_t at = bytes.find(std::string(wanted, 6));
        ASSERT_NE(at, std::string::npos);
        at += 2;
        bytes[at] = static_cast<char>(0x7F);
        tidra::test::WriteFile(Native, bytes);
    }
    HWND browser = Open();
    ASSERT_NE(browser, nullptr);
    Select(browser, "Temperature_1");
    user.ChoosePopupItem(30016);  // Add to Color
    user.AnswerMessageBox(IDOK,
                          "The data set Temperature_1 of Bay\\res\\TransientHydrodynamics_1.hdf cannot be read: "
                          "istat error - HDFReadScalar - ModuleHDFOutPut - Error 3",
                          "Error");
    user.RightClick(Tree(browser));
    EXPECT_EQ(MessageBoxesShown().back().Owner, browser);
    EXPECT_TRUE(ZudaridPlotRequests(plot).empty());
    EXPECT_TRUE(ZudaridShown(plot).Listed.empty());
    EXPECT_EQ(ZudaridShown(plot).Map, nullptr);
    // The others of the file are drawn.
    Select(browser, "WaterLevel_1");
    Choose(browser, 30016);
    EXPECT_EQ(ZudaridShown(plot).Title, "WaterLevel_1, in Bay\\res\\TransientHydrodynamics_1.hdf");
    EXPECT_EQ(ZudaridPlotRequests(plot).size(), 1u);
    // Asked again after that map, the unreadable one takes the map away and
    // says what was asked: no older map stands under its name.
    Select(browser, "Temperature_1");
    user.ChoosePopupItem(30016);
    user.AnswerMessageBox(IDOK,
                          "The data set Temperature_1 of Bay\\res\\TransientHydrodynamics_1.hdf cannot be read: "
                          "istat error - HDFReadScalar - ModuleHDFOutPut - Error 3",
                          "Error");
    user.RightClick(Tree(browser));
    EXPECT_EQ(ZudaridShown(plot).Map, nullptr);
    EXPECT_EQ(ZudaridShown(plot).ScaleTop, "");
    EXPECT_THAT(ZudaridShown(plot).Title,
                testing::StartsWith("Add to Color: Temperature_1 (3-D 3 x 2 x 2) in "
                                    "Bay\\res\\TransientHydrodynamics_1.hdf, not drawn: "));
    EXPECT_EQ(ZudaridPlotRequests(plot).size(), 1u);
}

}  // namespace

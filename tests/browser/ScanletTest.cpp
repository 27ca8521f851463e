// The result browser over HDF4 result files written by the model's writers:
// the entry and its refusals, the tree window, the plot requests, the
// properties dialog and the byte-exact export files.
#include "browser/Browser.h"
#include "browser/Scanlet.h"

#include "foundation/Arrays.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "editors/ModuleDialogTools.h"
#include "hdf/HDFOutput.h"
#include "hdf/RecordStoreTreeView.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "platform/Window.h"
#include "platform/Zudarid.h"
#include "support/ProcessState.h"
#include "support/TestSupport.h"

#include "ScanletFixture.h"

#include <mfhdf.h>

#include <dlfcn.h>

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace ModuleHDFOutput;
using tidra::test::ReadFile;
using tidra::test::WriteFile;

// Drives the result browser as a user would and checks what comes out: tree items, plot requests,
// dialog texts and export files. A fixture case opens a browser on a newly written result, selects
// a tree item and sends a command. Selecting fills one current item in scanlet::State(), which the
// browsers share, and the commands act on that item, so the selection has to come first. Message
// box answers and dialog handlers are queued on the scripted user before the command that raises
// them, because the command returns once the dialog is closed. The export cases build on the
// browser fixture.
inline namespace TIDRA_FILE_ID {

// The browser's library state and its resources, as before the library is
// loaded: every case starts as the program does.
const bool resetBrowser = tidra::test::AddProcessReset([] {
    // Drops the window handles, the file name and the current item of the case before.
    // PathLongerThanTheFieldIsRefused relies on it: it expects a file name of 128 NULs and no
    // dialog window.
    scanlet::State() = scanlet::BrowserState{};
    // Unloads the dialog resources, so that a case without the fixture finds no Scanlet.dll. The
    // fixture loads them again in SetUp.
    platform::ResetResourceModules();
});

// A relative name, which also turns up unchanged as the text of the tree's root item and as
// FILE_NAME in the export headers.
const char* const ResultFile = "Result_1.hdf";

// Gives a text as the records and the entry's arguments hold it: blank-padded to a fixed width and
// cut when longer, with no terminating NUL counted.
std::string Padded(const std::string& text, std::size_t width) { return tidra::CutPad(text, width); }

// The model's result file: two water-level fields, a 3-D temperature with a
// nested group, an output instant and a rank-4 set written with the SD API.
void WriteResultFile(const std::string& name = ResultFile) {
    // The open call fills this pointer, and the calls below write through it until the file is
    // closed. The access code comes from the third argument of GetHDFFileAccess; the null ones are
    // not asked for.
    HDFOutputObject* obj = nullptr;
    int create = 0;
    GetHDFFileAccess(nullptr, nullptr, &create);
    HDFOpenFile(obj, obj, name, create);
    // The digits of a value tell where it belongs: instant, row, column. Row 3, column 2 of the
    // second field holds 2 * 100 + 10 * 3 + 2 = 232, so a swapped index or a wrong instant shows
    // in the exported text.
    for (int n = 1; n <= 2; ++n) {
        tidra::Array2D<float> field(1, 3, 1, 2);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) field(i, j) = static_cast<float>(n * 100 + 10 * i + j);
        SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar", .OutputNumber = n,
                                     .DataSetName = "NotDefined", .Units = "m", .FillValue = -99.0f, .ILB = 1,
                                     .IUB = 3, .JLB = 1, .JUB = 2});
        HDFWriteScalar2D(obj, field);
    }
    // Values differ in each cell and are exact in binary: (1, 1, 1) holds 0.5 + 10 + 1 = 11.5 and
    // (3, 2, 2) holds 1 + 30 + 2 = 33. The layer adds 0.5 for k = 1 and 1.0 for k = 2.
    tidra::Array3D<float> temperature(1, 3, 1, 2, 1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j)
            for (int k = 1; k <= 2; ++k) temperature(i, j, k) = 0.5f * k + 10.0f * i + j;
    // The data set's name is made from the group's name and the output number, so this one is
    // found in the tree as Temperature_1.
    SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .VGroupClass = "Scalar", .OutputNumber = 1,
                                 .DataSetName = "NotDefined", .Units = "C", .FillValue = -99.0f, .ILB = 1, .IUB = 3,
                                 .JLB = 1, .JUB = 2, .KLB = 1, .KUB = 2});
    HDFWriteScalar3D(obj, temperature);
    // The instant becomes a rank 1 set of six values. Its group is Instant, but the set itself
    // appears in the tree as Instante_1, the name the cases select.
    SetHDFOutputParameters(obj, {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = 1});
    HDFWriteInstant(obj, 0.0f, {2024, 5, 6, 7, 8, 9});

    // Needs the file still open, since it writes through the identifiers of the same object. The
    // set has one dimension more than the map and the export can handle.
    tidra::test::WriteZerosInGroup(obj, "Rank4", "Rank4Group", {2, 2, 2, 2});
    HDFCloseFile(obj);
}

// Gives a case a main window, a plot window and a result file. The end of a case also checks that
// no tree record and no scripted answer is left over.
class ScanletBrowser : public tidra::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Has to precede the first Open: without the module's resources the entry shows an error
        // box in place of a browser.
        scanlet::LoadScanletResources();
        main = tidra::test::CreateMainWindow(0, 0, 800, 600);
        ASSERT_NE(main, nullptr);
        // The plot window is made from the main window, so the main window must exist by now.
        plot = ZudaridSettings(main);
        WriteResultFile();
    }
    void TearDown() override {
        // A case may have destroyed the main window itself. Destroying it here also ends the
        // browsers it owns, which frees their tree records, so the count below is taken
        // afterwards.
        if (IsWindow(main)) DestroyWindow(main);
        EXPECT_EQ(tidra::TreeRecordCount(), 0u);
        // An answer or handler still queued means that a box or dialog the case expected did not
        // appear.
        EXPECT_THAT(user.Pending(), testing::IsEmpty());
        TempDirTest::TearDown();
    }

    // Returns what the entry returns: the new window, or null when the path is refused or the file
    // does not open. The plot member is read at the time of the call, so a case may change it
    // beforehand.
    HWND Open(const std::string& path = ResultFile, const std::string& simulation = "Estuary",
              const std::string& run = "Run 1") {
        return tidra::test::OpenBrowser(main, plot, path, simulation, run);
    }
    static HWND Tree(HWND browser) { return tidra::test::BrowserTree(browser); }
    void Select(HWND browser, const std::string& text) { tidra::test::SelectInBrowser(user, browser, text); }
    // Chooses a command of the tree's context menu.
    void Choose(HWND browser, UINT command) { tidra::test::ChooseInBrowser(user, browser, command); }
    // A command as the menu sends it.
    static void Command(HWND browser, UINT command) { SendMessage(browser, WM_COMMAND, MAKEWPARAM(command, 0), 0); }
    // Reads the tree's state directly and returns the texts of the direct children in tree order,
    // without the levels below them. That order lets a case check the member order of a group.
    std::vector<std::string> Children(HWND browser, const std::string& text) {
        const TreeViewState& s = *ControlStateOf<TreeViewState>(Tree(browser));
        std::vector<std::string> texts;
        for (HTREEITEM c : s.Find(ScriptedUser::FindTreeItem(Tree(browser), text))->Children)
            texts.push_back(s.Find(c)->Text);
        return texts;
    }
    // A reference to the shared item, not a snapshot: the next selection in whichever browser
    // changes what it shows. Cases that need to keep or alter the record copy it.
    const HDFItemRecord& Current() const { return scanlet::State().CurrentItem; }

    ScriptedUser user;
    HWND main = nullptr;
    HWND plot = nullptr;
};

// Takes the full 128 characters of a record's field, which need not end in a NUL, and strips the
// blanks that pad it.
std::string Name(const char* field) { return tidra::TrimRight(std::string(field, 128)); }

// ---------------------------------------------------------------------------
// The entry.

TEST_F(ScanletBrowser, EntryOpensCaptionedWindowOverTheFile) {
    // Both names arrive padded to 256 characters. The caption drops the padding at the end but
    // keeps the two blanks in front of the simulation's name.
    HWND browser = Open(ResultFile, "  Estuary", "Run 1");
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(IsWindowVisible(browser));
    EXPECT_EQ(WindowText(browser), "  Estuary - Run 1");
    EXPECT_EQ(GetWindowOwner(browser), main);
    const scanlet::BrowserState& s = scanlet::State();
    // The state describes the browser opened last, so these handles would change with a second
    // one.
    EXPECT_EQ(s.DialogWindow, browser);
    EXPECT_EQ(s.TreeWindow, Tree(browser));
    EXPECT_EQ(s.PlotWindow, plot);
    EXPECT_EQ(std::string(s.FileName, 128), Padded(ResultFile, 128));
    // A tag of 0 stands for no selection. Opening a file does not select anything.
    EXPECT_EQ(s.CurrentItem.Tag, 0);
    // A superset, because the group of the rank 4 set is there too and the order of the groups is
    // not at issue.
    EXPECT_THAT(Children(browser, ResultFile), testing::IsSupersetOf({"WaterLevel", "Temperature", "Instant"}));
    EXPECT_THAT(Children(browser, "WaterLevel"), testing::ElementsAre("WaterLevel_1", "WaterLevel_2"));
}

TEST_F(ScanletBrowser, BlankNamesGiveTheBareJoin) {
    // Two names of blanks alone trim to nothing, which leaves the separator between them.
    HWND browser = Open(ResultFile, "", "");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(WindowText(browser), " - ");
}

// Runs without the fixture, so nobody has loaded the resources. The entry then hands back the
// message box's answer as if it were a window handle, so a non-null result alone does not prove
// that a browser is open.
TEST(ScanletEntry, WithoutItsModuleTheEntryOnlyComplains) {
    ScriptedUser user;
    HWND parent = HandleFromNumber<HWND>(0);
    HWND plot = HandleFromNumber<HWND>(77);
    user.AnswerMessageBox(IDOK, "Can't locate Scanlet.dll", "Error");
    const std::string path = "Result_1.hdf";
    HWND result = Scanlet(&parent, &plot, path.data(), static_cast<int>(path.size()), "a", 1, "b", 1);
    EXPECT_EQ(NumberFromHandle(result), static_cast<std::uintptr_t>(IDOK));
    // The plot window is stored before the resources are looked up, so it is set although no
    // dialog was made.
    EXPECT_EQ(scanlet::State().PlotWindow, plot);
    EXPECT_EQ(scanlet::State().DialogWindow, nullptr);
    EXPECT_EQ(MessageBoxesShown().back().Type, MB_OK);
}

TEST_F(ScanletBrowser, PathLongerThanTheFieldIsRefused) {
    HWND other = HandleFromNumber<HWND>(5);
    plot = other;
    // 125 characters and the 6 of the file name make 131, three more than the 128 of the record's
    // field. The argument itself is 256 wide, so the entry receives the path whole and can name it
    // in the message.
    const std::string path = std::string(125, 'd') + "/x.hdf";
    user.AnswerMessageBox(IDOK, "File path too long: " + path, "Error");
    EXPECT_EQ(Open(path), nullptr);
    EXPECT_EQ(MessageBoxesShown().back().Owner, main);
    // The refusal comes after the plot window is stored and before the file name is, which stays
    // at its reset value of NULs.
    EXPECT_EQ(scanlet::State().PlotWindow, other);
    EXPECT_EQ(std::string(scanlet::State().FileName, 128), std::string(128, '\0'));
    EXPECT_EQ(scanlet::State().DialogWindow, nullptr);
}

TEST_F(ScanletBrowser, FileThatCannotBeOpenedLeavesNoWindow) {
    // The path is shown as the user gave it, backslashes and all.
    for (const std::string path : {"Missing.hdf", "res\\Run1\\Missing.hdf"}) {
        user.AnswerMessageBox(IDOK, "Error opening HDF File " + path + ": the file does not exist", "Error");
        EXPECT_EQ(Open(path), nullptr);
        EXPECT_EQ(MessageBoxesShown().back().Owner, main);
        EXPECT_EQ(scanlet::State().DialogWindow, nullptr);
        // The state holding no window is not enough: a dialog created before the file failed to
        // open could still be on the screen, so the top-level windows are searched as well.
        for (HWND w : TopLevelWindows()) EXPECT_FALSE(IsWindow(w) && IsDialog(w)) << WindowText(w);
    }
}

TEST_F(ScanletBrowser, BackslashPathsOpenAndKeepTheirText) {
    std::filesystem::create_directories("res/Run1");
    // Written with forward slashes and opened below with backslashes. The entry has to translate
    // the path for opening while keeping the given text in its records.
    WriteResultFile("res/Run1/Result_1.hdf");
    HWND browser = Open("res\\Run1\\Result_1.hdf");
    ASSERT_NE(browser, nullptr);
    Select(browser, "WaterLevel_1");
    EXPECT_EQ(Name(Current().FileName), "res\\Run1\\Result_1.hdf");
    Choose(browser, 30016);
    const auto requests = ZudaridPlotRequests(plot);
    ASSERT_EQ(requests.size(), 1u);
    // The file name is the record's first field, so the first 128 bytes of a request are the path
    // as given, padded with blanks.
    EXPECT_EQ(requests[0].Item.substr(0, 128), Padded("res\\Run1\\Result_1.hdf", 128));
}

// ---------------------------------------------------------------------------
// The tree window and the plot requests.

TEST_F(ScanletBrowser, PlotCommandsSendTheSelectedDataSet) {
    HWND browser = Open();
    Select(browser, "WaterLevel_2");
    // 720 is the tag of a data set; a group carries 1965. Tag 0, before the first selection, is
    // neither.
    EXPECT_EQ(Current().Tag, 720);
    EXPECT_EQ(Name(Current().ItemName), "WaterLevel_2");
    Select(browser, ResultFile);  // the root carries no record
    // Selecting an item without a record leaves the earlier selection standing, so the commands
    // below still act on WaterLevel_2.
    EXPECT_EQ(Name(Current().ItemName), "WaterLevel_2");

    // Pairs of menu command and the message the plot window should receive. They are written out
    // because neither column runs without gaps: 40003 gives 1031, but the next entry, 40006, gives
    // 1033.
    const std::vector<std::pair<UINT, UINT>> commands = {
        {30016, 1025}, {30017, 1026}, {30018, 1027}, {30019, 1028}, {40001, 1029}, {40002, 1030},
        {40003, 1031}, {40006, 1033}, {40007, 1034}, {40008, 1035}, {40011, 1036}};
    for (auto [command, message] : commands) Choose(browser, command);
    // These two commands must send nothing. The request count below equals the size of the table,
    // so an extra message from either would fail there.
    SendMessage(browser, WM_COMMAND, 40004, 0);
    SendMessage(browser, WM_COMMAND, 40005, 0);

    const auto requests = ZudaridPlotRequests(plot);
    ASSERT_EQ(requests.size(), commands.size());
    // One copy serves for the whole table, since no selection changed in between. The comparison
    // covers the complete record byte for byte, not just its name.
    HDFItemRecord expected = Current();
    for (std::size_t n = 0; n < commands.size(); ++n) {
        EXPECT_EQ(requests[n].Message, commands[n].second);
        EXPECT_EQ(requests[n].First, 0u);
        EXPECT_EQ(requests[n].Item, std::string(reinterpret_cast<const char*>(&expected), sizeof expected));
    }
    // The items with an empty text are the separators. The menu belongs to the browser window,
    // although the click falls on the tree.
    const PopupRecord& popup = PopupMenusShown().back();
    EXPECT_EQ(popup.Owner, browser);
    std::vector<std::string> texts;
    for (const MenuItemInfo& item : popup.Items) texts.push_back(item.Text);
    EXPECT_THAT(texts, testing::ElementsAre("Add to Color", "Add to Color Diff.", "Add to Isoline", "Add to Vector",
                                            "Add to Partic", "Add to Legend", "Add to Vertical Coord.", "",
                                            "Properties...", "Export...", "", "Read Again"));
}

TEST_F(ScanletBrowser, NothingSelectedSendsNothing) {
    HWND browser = Open();
    // The current item still has tag 0, and the command ends without a request.
    Choose(browser, 30016);
    EXPECT_TRUE(ZudaridPlotRequests(plot).empty());
}

TEST_F(ScanletBrowser, GroupSendsItsDataSetsInMemberOrder) {
    // A nested group inside WaterLevel: skipped by the sender.
    {
        // Opens the existing file for writing, with the access code from the second argument this
        // time. It must be closed again before the browser reads it.
        HDFOutputObject* obj = nullptr;
        int write = 0;
        GetHDFFileAccess(nullptr, &write);
        HDFOpenFile(obj, obj, ResultFile, write);
        int fileID = 0;
        GetHDFFileID(obj, &fileID);
        // The reference of the existing group, passed as the parent, places the new group inside
        // WaterLevel rather than at the top of the file.
        const int32 parent = Vfind(fileID, "WaterLevel");
        int nested = 0;
        HDFCreateVG(obj, "Nested", nested, parent);
        HDFCloseFile(obj);
    }
    HWND browser = Open();
    // The nested group is listed in the tree like the data sets, so the tree has three members
    // where the plot command below sends two.
    EXPECT_THAT(Children(browser, "WaterLevel"), testing::ElementsAre("WaterLevel_1", "WaterLevel_2", "Nested"));
    HTREEITEM first = ScriptedUser::FindTreeItem(Tree(browser), "WaterLevel_1");
    HTREEITEM second = ScriptedUser::FindTreeItem(Tree(browser), "WaterLevel_2");
    const TreeViewState& s = *ControlStateOf<TreeViewState>(Tree(browser));
    // The tree items point to their records. These references hold as long as this browser keeps
    // its tree, so they must not be used after it closes or reads its file again.
    const auto& r1 = *reinterpret_cast<const HDFItemRecord*>(s.Find(first)->Param);
    const auto& r2 = *reinterpret_cast<const HDFItemRecord*>(s.Find(second)->Param);

    Select(browser, "WaterLevel");
    EXPECT_EQ(Current().Tag, 1965);
    // One command on a group gives one request per data set in it, with the same message number as
    // for a single set.
    Choose(browser, 30018);
    const auto requests = ZudaridPlotRequests(plot);
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        // A request carries the raw bytes of a record, which are viewed here as the record again.
        const auto& sent = *reinterpret_cast<const HDFItemRecord*>(requests[n].Item.data());
        const HDFItemRecord& tree = n == 0 ? r1 : r2;
        EXPECT_EQ(requests[n].Message, 1027u);
        EXPECT_EQ(std::string(sent.FileName, 128), std::string(Current().FileName, 128));
        EXPECT_EQ(Name(sent.ItemName), Name(tree.ItemName));
        EXPECT_EQ(sent.Ref, tree.Ref);
        EXPECT_EQ(sent.Tag, 720);
        EXPECT_EQ(sent.Rank, 2);
        EXPECT_EQ(sent.Dims[0], 3);
        EXPECT_EQ(sent.Dims[1], 2);
        // Has to stop the case on a mismatch, because the loop below uses the count for both
        // records.
        ASSERT_EQ(sent.NAttributes, tree.NAttributes);
        // A record has 20 attribute slots, but its count may be higher, so the count cannot serve
        // as the loop's bound by itself.
        for (int a = 0; a < std::min(sent.NAttributes, 20); ++a) {
            EXPECT_EQ(std::string(sent.AttrName[a], 128), std::string(tree.AttrName[a], 128));
            EXPECT_EQ(sent.AttrType[a], tree.AttrType[a]);
            // Type 4 keeps its value in the text slot and type 5 in the real slot. The slot that
            // the type does not use is not compared.
            if (sent.AttrType[a] == 4) {
                EXPECT_EQ(std::string(sent.AttrText[a], 128), std::string(tree.AttrText[a], 128));
            }
            if (sent.AttrType[a] == 5) {
                EXPECT_EQ(sent.AttrReal[a], tree.AttrReal[a]);
            }
        }
    }
    for (const PlotRequest& r : ZudaridPlotRequests(plot)) EXPECT_NE(r.Message, 1032u);
}

TEST_F(ScanletBrowser, TwoBrowsersShareTheCurrentItemAndThePlotWindow) {
    HWND first = Open();
    HWND second = Open(ResultFile, "Estuary", "Run 2");
    ASSERT_NE(first, second);
    EXPECT_TRUE(IsWindow(first));
    EXPECT_EQ(scanlet::State().TreeWindow, Tree(second));
    // The selection is made in the first browser and the command given in the second. The request
    // names the first one's item, since both read the same current item.
    Select(first, "Instante_1");
    Choose(second, 30017);
    const auto requests = ZudaridPlotRequests(plot);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Name(reinterpret_cast<const HDFItemRecord*>(requests[0].Item.data())->ItemName), "Instante_1");
    // The current item outlives its window.
    user.CloseWindow(first);
    EXPECT_FALSE(IsWindow(first));
    // The state holds the item as a record of its own, so it stays readable after the tree records
    // of the closed window are freed.
    EXPECT_EQ(Name(Current().ItemName), "Instante_1");
}

TEST_F(ScanletBrowser, ClosingAndTheOwnersEndFreeTheRecords) {
    HWND first = Open();
    HWND second = Open();
    HWND firstTree = Tree(first);
    EXPECT_GT(tidra::TreeRecordCount(firstTree), 0u);
    user.CloseWindow(first);
    EXPECT_FALSE(IsWindow(first));
    // The count by tree shows that closing frees the records of that window, and the total after
    // it that the other browser's records are untouched.
    EXPECT_EQ(tidra::TreeRecordCount(firstTree), 0u);
    EXPECT_GT(tidra::TreeRecordCount(), 0u);
    // The second browser is owned by the main window and goes with it, without a close of its own.
    // TearDown then finds no main window to destroy.
    DestroyWindow(main);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(tidra::TreeRecordCount(), 0u);
}

TEST_F(ScanletBrowser, GroupWhoseFileIsGoneSaysSoAndStaysOpen) {
    HWND browser = Open();
    Select(browser, "WaterLevel");
    std::filesystem::remove(ResultFile);
    user.AnswerMessageBox(IDOK,
                          "Result_1.hdf is gone since its tree was read: the browser shows it as it is now. Choose "
                          "the item again.",
                          "Information");
    // Sent straight to the window and not through the menu: a right click over the tree of a
    // changed file reads it again and shows no menu.
    Command(browser, 30016);
    EXPECT_EQ(MessageBoxesShown().back().Owner, browser);
    EXPECT_TRUE(IsWindow(browser));
    EXPECT_TRUE(ZudaridPlotRequests(plot).empty());
}

// ---------------------------------------------------------------------------
// The properties dialog.

struct PropertiesShown {
    // Holds copies of the dialog's texts, because the checks run after the dialog and its controls
    // are gone.
    std::string Name, Ref, Type, Rank;
    std::vector<std::pair<std::string, std::string>> Rows;
};

PropertiesShown ReadProperties(HWND dialog) {
    PropertiesShown p;
    p.Name = WindowText(GetDlgItem(dialog, 1005));
    p.Ref = WindowText(GetDlgItem(dialog, 1006));
    p.Type = WindowText(GetDlgItem(dialog, 1008));
    p.Rank = WindowText(GetDlgItem(dialog, 1009));
    HWND list = GetDlgItem(dialog, 1014);
    const int rows = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    // The first column is copied into a string before the second call, which sets the same pointer
    // anew for the value in column 1.
    for (int row = 0; row < rows; ++row) {
        char* text = nullptr;
        ModuleDialogTools::GetListViewItemText(list, text, row, 0);
        std::string name = text;
        ModuleDialogTools::GetListViewItemText(list, text, row, 1);
        p.Rows.emplace_back(name, text);
    }
    return p;
}

TEST_F(ScanletBrowser, PropertiesShowTheDataSetAndItsAttributes) {
    HWND browser = Open();
    Select(browser, "WaterLevel_1");
    PropertiesShown shown;
    // The dialog is modal, so the handler is queued first and must close the dialog itself; the
    // command below returns after that.
    user.OnDialog("HDF Data Properties", [&](HWND dialog) {
        shown = ReadProperties(dialog);
        user.Click(dialog, IDOK);
    });
    Command(browser, 40009);
    EXPECT_EQ(shown.Name, "WaterLevel_1");
    EXPECT_EQ(shown.Ref, std::to_string(Current().Ref));
    EXPECT_EQ(shown.Type, "HDF Data Set");
    EXPECT_EQ(shown.Rank, "2");
    // Attributes last slot first, the three standard ones left out.
    std::vector<std::pair<std::string, std::string>> expected;
    // Each attribute that stays is put in front of the earlier ones, which gives the reversed
    // order the dialog uses. Reals are formatted as the program lists them, with the blanks at the
    // end trimmed and those in front kept.
    for (int a = 0; a < Current().NAttributes; ++a) {
        const std::string name = Name(Current().AttrName[a]);
        if (name == "long_name" || name == "units" || name == "valid_range") continue;
        const std::string value = Current().AttrType[a] == 4 ? Name(Current().AttrText[a])
                                                             : tidra::TrimRight(tidra::ListReal4(Current().AttrReal[a]));
        expected.insert(expected.begin(), {name, value});
    }
    EXPECT_EQ(shown.Rows, expected);
}

TEST_F(ScanletBrowser, PropertiesOfRecordsMadeForTheCase) {
    // All zero, as the current item is before the first selection. The dialog takes a tag other
    // than 720 for a group, so it shows this record as one, with reference 0.
    HDFItemRecord none{};  // no item selected yet
    HDFItemRecord group = BlankHDFItemRecord();
    SetItemText(group.ItemName, "Instant");
    group.Tag = 1965;
    group.Ref = 4;
    // A rank that must not appear: the dialog leaves the field empty for a group whatever the
    // record says.
    group.Rank = 7;
    HDFItemRecord set = BlankHDFItemRecord();
    SetItemText(set.ItemName, "Field");
    set.Tag = 720;
    set.Ref = 12;
    set.Rank = 3;
    // More than the 20 slots of the record, so the dialog has to stop at the last slot and not at
    // the count.
    set.NAttributes = 25;
    const char* names[] = {"long_name", "units", "valid_range", "Units", "Scale"};
    // The first five slots take the names above and the rest are numbered from one: slot 5 is A6
    // and slot 19 is A20, with the value 20. Names are compared with their case, so Units stays in
    // the list while units is left out.
    for (int a = 0; a < 20; ++a) {
        SetItemText(set.AttrName[a], a < 5 ? names[a] : "A" + std::to_string(a + 1));
        set.AttrType[a] = a == 3 ? 4 : 5;
        set.AttrReal[a] = a == 4 ? 1.5f : static_cast<float>(a + 1);
    }
    SetItemText(set.AttrText[3], "metres");

    std::vector<PropertiesShown> shown;
    for (HDFItemRecord* r : {&none, &group, &set}) {
        user.OnDialog("HDF Data Properties", [&](HWND dialog) {
            shown.push_back(ReadProperties(dialog));
            user.Click(dialog, IDCANCEL);
        });
        // Runs the dialog procedure directly, with the record passed as its parameter, so records
        // can be shown that no file would give.
        DialogBoxParam(GetModuleHandle("Scanlet.dll"), "HDF_PROP", main, scanlet::HDFPropDlgProc,
                       reinterpret_cast<LPARAM>(r));
    }
    ASSERT_EQ(shown.size(), 3u);
    for (int n : {0, 1}) {
        EXPECT_EQ(shown[n].Type, "HDF V Group");
        EXPECT_EQ(shown[n].Rank, "");
        EXPECT_TRUE(shown[n].Rows.empty());
    }
    EXPECT_EQ(shown[0].Name, "");
    EXPECT_EQ(shown[0].Ref, "0");
    EXPECT_EQ(shown[1].Name, "Instant");
    EXPECT_EQ(shown[2].Type, "HDF Data Set");
    EXPECT_EQ(shown[2].Rank, "3");
    // The last slot comes first: rows 0 to 14 are A20 down to A6, row 15 is Scale and row 16 is
    // Units, which makes 17.
    ASSERT_EQ(shown[2].Rows.size(), 17u);  // 20 slots, three left out
    EXPECT_EQ(shown[2].Rows.front(), (std::pair<std::string, std::string>{"A20", "   20.00000"}));
    EXPECT_EQ(shown[2].Rows[15], (std::pair<std::string, std::string>{"Scale", "   1.500000"}));
    EXPECT_EQ(shown[2].Rows[16], (std::pair<std::string, std::string>{"Units", "metres"}));
}

// ---------------------------------------------------------------------------
// The export.

std::string Keyword(const std::string& key, const std::string& value) { return Padded(key, 24) + ": " + value + "\n"; }
// A value takes 15 characters and a line end. The text "   2024.000" has 11 characters, so four
// blanks follow it in the file.
std::string Value(const std::string& text) { return Padded(text, 15) + "\n"; }

// Adds a run through the export dialog and the expected header lines to the browser fixture.
class ScanletExport : public ScanletBrowser {
protected:
    // Exports the item through the dialog; slice: the layer typed, none: no slice.
    void ExportThroughDialog(const std::string& item, const std::string& file, std::optional<std::string> layer = {},
                             const std::string& answer = "The data file was exported with success") {
        HWND browser = Open();
        Select(browser, item);
        user.OnDialog("Export HDF Data Set", [&, layer, file](HWND dialog) {
            if (layer) {
                // The slice box has to be clicked before the layer is typed, since the layer field
                // is disabled until then.
                user.Click(dialog, 1019);
                user.Type(dialog, 1020, *layer);
            }
            user.Type(dialog, 1023, file);
            user.Click(dialog, IDOK);
        });
        // Queued after the dialog's handler and before the command, which runs the dialog and the
        // closing message in one go.
        user.AnswerMessageBox(IDOK, answer, "Information");
        Command(browser, 40010);
    }
    // Takes the reference number from the current item, so call it while the exported item is
    // still the selected one.
    std::string Header(const std::string& item, int rank) {
        return Keyword("FILE_NAME", ResultFile) + Keyword("ITEM_NAME", item) +
               Keyword("REF_NUM", std::to_string(Current().Ref)) + Keyword("RANK", std::to_string(rank));
    }
};

TEST_F(ScanletExport, RankOneInstant) {
    ExportThroughDialog("Instante_1", "instant.dat");
    // The six values of the instant are written as reals, one to a line, with a single size line
    // for the one dimension.
    EXPECT_EQ(ReadFile("instant.dat"), Header("Instante_1", 1) + Keyword("SIZE_I", "6") + "<BeginData>\n" +
                                           Value("   2024.000") + Value("   5.000000") + Value("   6.000000") +
                                           Value("   7.000000") + Value("   8.000000") + Value("   9.000000") +
                                           "<EndData>\n");
}

TEST_F(ScanletExport, RankTwoRowByRow) {
    ExportThroughDialog("WaterLevel_2", "level.dat");
    std::string values;
    // The column runs fastest: row 1 gives 211 and 212, then row 2 follows. The leading 2 shows
    // that the second instant was read.
    for (const char* v : {"211.0000", "212.0000", "221.0000", "222.0000", "231.0000", "232.0000"})
        values += Value("   " + std::string(v));
    EXPECT_EQ(ReadFile("level.dat"), Header("WaterLevel_2", 2) + Keyword("SIZE_I", "3") + Keyword("SIZE_J", "2") +
                                         "<BeginData>\n" + values + "<EndData>\n");
}

TEST_F(ScanletExport, RankThreeWholeAndOneLayer) {
    ExportThroughDialog("Temperature_1", "all.dat");
    std::string all;
    // The layer runs fastest, then the column, then the row, so the two layers of a cell stand on
    // neighbouring lines.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j)
            for (int k = 1; k <= 2; ++k) all += tidra::ListReal4(0.5f * k + 10.0f * i + j) + "\n";
    // Pins the formatter used for the expected text: 0.5 + 10 + 1 = 11.5 must take 15 characters
    // and a line end. An error in its width would otherwise show on both sides and go unnoticed.
    EXPECT_EQ(all.substr(0, 16), "   11.50000    \n");
    EXPECT_EQ(ReadFile("all.dat"), Header("Temperature_1", 3) + Keyword("SIZE_I", "3") + Keyword("SIZE_J", "2") +
                                       Keyword("SIZE_K", "2") + "<BeginData>\n" + all + "<EndData>\n");

    // Layer 2 adds 1.0 to a cell, so the first value is 10 + 1 + 1 = 12. The header keeps rank 3,
    // but gives SIZE_K as 1 and names the layer on a line of its own.
    ExportThroughDialog("Temperature_1", "layer.dat", "2");
    std::string layer;
    for (const char* v : {"12.00000", "13.00000", "22.00000", "23.00000", "32.00000", "33.00000"})
        layer += Value("   " + std::string(v));
    EXPECT_EQ(ReadFile("layer.dat"), Header("Temperature_1", 3) + Keyword("SIZE_I", "3") + Keyword("SIZE_J", "2") +
                                         Keyword("SIZE_K", "1") + Keyword("LAYER", "2") + "<BeginData>\n" + layer +
                                         "<EndData>\n");
}

TEST_F(ScanletExport, RankFourGivesOnlyTheHeader) {
    HWND browser = Open();
    ASSERT_NE(ScriptedUser::FindTreeItem(Tree(browser), "Rank4"), nullptr);
    // ExportThroughDialog opens its own browser; this one was needed just to show that the tree
    // lists the set.
    DestroyWindow(browser);
    ExportThroughDialog("Rank4", "rank4.dat");
    // The header ends after the rank, with no size lines and no data markers, and the export still
    // reports success.
    EXPECT_EQ(ReadFile("rank4.dat"), Header("Rank4", 4));
}

TEST_F(ScanletExport, BlankItemNameIsWrittenAsNoData) {
    HWND browser = Open();
    Select(browser, "WaterLevel_1");
    // A copy, so that blanking the name does not touch the shared current item.
    HDFItemRecord item = Current();
    SetItemText(item.ItemName, "");
    // Starts at a value that does not mean success, so the 0 expected below must have been set by
    // the export.
    int status = -1;
    scanlet::ExportHDFDataSet(std::string_view(item.FileName, 128), Padded("blank.dat", 128), false, 0, status, item);
    EXPECT_EQ(status, 0);
    const auto lines = tidra::test::ReadLines("blank.dat");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "ITEM_NAME               : No data");
}

TEST_F(ScanletExport, DialogStartsFromTheItemsRank) {
    HWND browser = Open();
    for (const std::string item : {"Temperature_1", "WaterLevel_1"}) {
        Select(browser, item);
        user.OnDialog("Export HDF Data Set", [&](HWND dialog) {
            EXPECT_EQ(IsDlgButtonChecked(dialog, 1000), BST_CHECKED);
            EXPECT_EQ(WindowText(GetDlgItem(dialog, 1023)), "");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1020)));
            if (item == "Temperature_1") {
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1019)));
                // The field is preset to the number of layers, which is the top layer of this set.
                EXPECT_EQ(WindowText(GetDlgItem(dialog, 1020)), "2");
                user.Click(dialog, 1019);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1020)));
                user.Click(dialog, 1019);
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1020)));
            } else {
                // A set of rank 2 has no layers, so the slice box cannot be chosen for it.
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1019)));
            }
            user.Click(dialog, IDCANCEL);
        });
        Command(browser, 40010);
    }
}

TEST_F(ScanletExport, RefusalsKeepTheDialogOpen) {
    HWND browser = Open();
    Select(browser, "Temperature_1");
    WriteFile("exists.dat", "keep\n");
    // 128 characters are already refused, although a record's field has room for as many.
    const std::string tooLong(128, 'n');
    user.OnDialog("Export HDF Data Set", [&](HWND dialog) {
        user.Click(dialog, IDOK);  // no file name
        user.Type(dialog, 1023, tooLong);
        user.Click(dialog, IDOK);
        user.Type(dialog, 1023, "exists.dat");
        user.Click(dialog, 1019);
        // The set has two layers, so an empty field, 0 and 3 are all outside the range. The file
        // name is that of an existing file, yet the layer is complained of first: the question
        // about overwriting comes after the other checks.
        for (const char* layer : {"", "0", "3"}) {
            user.Type(dialog, 1020, layer);
            user.Click(dialog, IDOK);
        }
        user.Type(dialog, 1020, "1");
        user.Click(dialog, 1001);  // Excel
        user.Click(dialog, IDOK);
        user.Click(dialog, 1000);
        user.Click(dialog, IDOK);  // exists: No
        // Read while the dialog is still open, between the two answers: No must leave the old
        // content in place and let the user try again.
        EXPECT_EQ(ReadFile("exists.dat"), "keep\n");
        user.Click(dialog, IDOK);  // exists: Yes
    });
    // The answers are used up in the order the boxes appear, so this list has to follow the clicks
    // above.
    user.AnswerMessageBox(IDOK, "No Filename given", "Error");
    user.AnswerMessageBox(IDOK, "File name too long", "Error");
    for (int n = 0; n < 3; ++n) user.AnswerMessageBox(IDOK, "Layer must be between 1 and 2", "Error");
    user.AnswerMessageBox(IDOK, "Export to EXCEL not yet implementented", "Information");
    user.AnswerMessageBox(IDNO, "The data file already exists.\nOverwrite?", "Confirmation");
    user.AnswerMessageBox(IDYES, "The data file already exists.\nOverwrite?", "Confirmation");
    user.AnswerMessageBox(IDOK, "The data file was exported with success", "Information");
    const std::size_t before = MessageBoxesShown().size();
    Command(browser, 40010);
    const auto& boxes = MessageBoxesShown();
    // One box for the empty name, one for the long one, three for the layers, one for Excel, two
    // questions and the success message: 9.
    ASSERT_EQ(boxes.size(), before + 9);
    for (std::size_t n = before; n < boxes.size(); ++n) {
        const UINT icon = boxes[n].Type & MB_ICONMASK;
        EXPECT_EQ(icon, boxes[n].Caption == "Information" ? MB_ICONINFORMATION : MB_ICONEXCLAMATION) << boxes[n].Text;
    }
    // The seventh line, after the file, item, reference, rank and two sizes. A size of 1 shows
    // that the second answer replaced the old file with the single layer.
    EXPECT_EQ(tidra::test::ReadLines("exists.dat").at(6), "SIZE_K                  : 1");
}

TEST_F(ScanletExport, BrowseProposesTheDefaultAndKeepsTheDirectory) {
    HWND browser = Open();
    Select(browser, "WaterLevel_1");
    std::filesystem::create_directories("out");
    const std::string here = CurrentDirectory();
    // The file name alone has 130 characters, so it is too long whatever directory stands before
    // it.
    const std::string longName = (std::filesystem::current_path() / "out" / std::string(130, 'f')).string();
    user.OnDialog("Export HDF Data Set", [&](HWND dialog) {
        user.Click(dialog, 3);  // cancelled
        EXPECT_EQ(WindowText(GetDlgItem(dialog, 1023)), "");
        user.Click(dialog, 3);  // too long
        EXPECT_EQ(WindowText(GetDlgItem(dialog, 1023)), "");
        // The chosen format decides the name and extension that the next browse proposes, so the
        // third file dialog offers the xls form.
        user.Click(dialog, 1001);
        user.Click(dialog, 3);
        EXPECT_EQ(CurrentDirectory(), here);
        user.Click(dialog, IDOK);  // Excel
        // Goes back to the text format while the name keeps its xls ending. The format button
        // decides what is written, not the extension, as the last check of the case shows.
        user.Click(dialog, 1000);
        user.Click(dialog, IDOK);
    });
    user.AnswerFileDialog(std::nullopt);
    user.AnswerFileDialog(longName);
    user.AnswerMessageBox(IDOK, "File name too long", "Error");
    user.AnswerFileDialog("out/chosen.xls");
    user.AnswerMessageBox(IDOK, "Export to EXCEL not yet implementented", "Information");
    user.AnswerMessageBox(IDOK, "The data file was exported with success", "Information");
    Command(browser, 40010);
    const auto& dialogs = FileDialogsShown();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].InitialName, "HDFDataSet.dat");
    EXPECT_EQ(dialogs[0].DefaultExtension, "dat");
    EXPECT_EQ(dialogs[2].InitialName, "HDFDataSet.xls");
    EXPECT_EQ(dialogs[2].DefaultExtension, "xls");
    EXPECT_EQ(dialogs[0].Title, "Export HDF Data Set As...");
    EXPECT_EQ(dialogs[0].FilterIndex, 1u);
    EXPECT_EQ(dialogs[0].Filters, (std::vector<std::pair<std::string, std::string>>{
                                      {"ASCII Data File", "*.dat"}, {"Excel Sheet", "*.xls"}, {"All Files", "*.*"}}));
    // The result file is opened by a relative path, so a file dialog that left another current
    // directory behind would break later reads.
    EXPECT_EQ(CurrentDirectory(), here);
    EXPECT_EQ(tidra::test::ReadLines("out/chosen.xls").at(1), "ITEM_NAME               : WaterLevel_1");
}

TEST_F(ScanletExport, FilesThatCannotBeWrittenAreReportedAsFailures) {
    HWND browser = Open();
    Select(browser, "WaterLevel_1");
    const std::pair<std::string, std::string> failures[] = {{"missing/dir/out.dat", "No such file or directory"},
                                                            {"closed.dat", "the file cannot be closed"}};
    for (const auto& [file, reason] : failures) {
        // Makes the close fail after the values were written, for this file alone. The export must
        // report that as a failure too.
        if (file == "closed.dat") FailNextClose(8);
        // The name comes from a structured binding, which is why it is captured through an
        // initializer.
        user.OnDialog("Export HDF Data Set", [&, &file = file](HWND dialog) {
            user.Type(dialog, 1023, file);
            user.Click(dialog, IDOK);
            EXPECT_TRUE(IsWindow(dialog));  // for another path
            user.Click(dialog, IDCANCEL);
        });
        user.AnswerMessageBox(IDOK, "Failure to export data file\n" + file + ": " + reason, "Information");
        Command(browser, 40010);
        // The unit has to be released on both paths, after a failed open and after a failed close,
        // or a later export would find it in use.
        EXPECT_THAT(ConnectedUnits(), testing::IsEmpty()) << file;
    }
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(ScanletExport, ExportFromAGroupIsRefused) {
    HWND browser = Open();
    Select(browser, "WaterLevel");
    // No dialog handler is queued: a group is refused before the export dialog opens.
    user.AnswerMessageBox(IDOK, "Can only export single HDF SDS", "Information");
    Command(browser, 40010);
    EXPECT_EQ(MessageBoxesShown().back().Type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(MessageBoxesShown().back().Owner, browser);
}

TEST_F(ScanletExport, UnreadableDataSetShowsTheStopAndWritesNothing) {
    HWND browser = Open();
    Select(browser, "WaterLevel_1");
    user.OnDialog("Export HDF Data Set", [&](HWND dialog) {
        // The command has found the file unchanged by the time the dialog opens. Removed any
        // earlier, the file would lead to the message that it is gone, and the export would not be
        // reached.
        std::filesystem::remove(ResultFile);  // while the dialog is open
        user.Type(dialog, 1023, "gone.dat");
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "Error opening HDF File Result_1.hdf: the file does not exist", "Error");
    Command(browser, 40010);
    EXPECT_FALSE(std::filesystem::exists("gone.dat"));
    EXPECT_TRUE(IsWindow(browser));
}

#if TIDRA_SHARED_SCANLET
// The entry comes from the shared library, which holds the browser alone: the
// window system, the HDF objects and the units it uses are the program's.
TEST(ScanletLibrary, EntryLivesInTheSharedLibraryAndUsesTheProgramsState) {
    Dl_info entry{}, windows{};
    // dladdr tells which loaded module holds an address, and returns 0 when it finds none.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&Scanlet), &entry), 0);
    EXPECT_THAT(entry.dli_fname, testing::HasSubstr("libscanlet.so"));
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&platform::ResetWindowSystem), &windows), 0);
    // A second copy of the window system inside the library would have a state of its own, and
    // windows made on one side would be unknown to the other.
    EXPECT_THAT(windows.dli_fname, testing::Not(testing::HasSubstr("libscanlet.so")));
}
#endif

TEST(ScanletText, BlankPadded128StopsAtTheFirstNul) {
    char buffer[128];
    // Fills the buffer without a NUL. Such a buffer gives 128 blanks, and after the copy below the
    // x characters left behind the NUL must not reach the result.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(scanlet::CStringToBlankPadded128(buffer), std::string(128, ' '));
    std::strcpy(buffer, "out.dat");
    EXPECT_EQ(scanlet::CStringToBlankPadded128(buffer), Padded("out.dat", 128));
}

// The graphics window draws "Add to Color" of a field as a colour map, north
// up, land blank, with its scale; the other requests are listed.
TEST_F(ScanletBrowser, GraphicsWindowDrawsAColourMapAndListsTheOtherRequests) {
    // Gives the plot window the function it reads a field's values through. The fixture does not
    // set it, so a case that draws has to.
    SetZudaridFieldReader(scanlet::ReadGraphicsField);
    EXPECT_EQ(ZudaridShown(plot).Map, nullptr);
    // Three rows by two columns, the middle row's first cell land.
    {
        HDFOutputObject* obj = nullptr;
        int create = 0;
        GetHDFFileAccess(nullptr, nullptr, &create);
        HDFOpenFile(obj, obj, "Land.hdf", create);
        tidra::Array2D<float> field(1, 3, 1, 2);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) field(i, j) = static_cast<float>(10 * i + j);
        // The cell takes the fill value passed below, which marks it as land. Counted as a level
        // it would be the minimum, but the scale must start at 11.
        field(2, 1) = -9.9e15f;
        SetHDFOutputParameters(obj, {.VGroupName = "Level", .VGroupClass = "Scalar", .OutputNumber = 1,
                                     .DataSetName = "NotDefined", .Units = "m", .FillValue = -9.9e15f, .ILB = 1,
                                     .IUB = 3, .JLB = 1, .JUB = 2});
        HDFWriteScalar2D(obj, field);
        HDFCloseFile(obj);
    }
    HWND browser = Open("Land.hdf");
    ASSERT_NE(browser, nullptr);
    Select(browser, "Level_1");
    Choose(browser, 30016);
    ZudaridView shown = ZudaridShown(plot);
    EXPECT_EQ(shown.Title, "Level_1, in Land.hdf");
    EXPECT_EQ(shown.Minimum, 11.0f);
    EXPECT_EQ(shown.Maximum, 32.0f);
    const BitmapRecord* map = BitmapOf(shown.Map);
    ASSERT_NE(map, nullptr);
    // Two columns and three rows of square cells give a width to height ratio of 2 to 3.
    ASSERT_EQ(map->Width * 3, map->Height * 2);  // square cells
    const auto at = [&](int i, int j) {  // the middle of cell (i, j)
        const int cell = map->Width / 2;
        return map->Pixels[static_cast<std::size_t>((3 - i) * cell + cell / 2) * static_cast<std::size_t>(map->Width) +
                           static_cast<std::size_t>((j - 1) * cell + cell / 2)];
    };
    EXPECT_EQ(at(2, 1), ZudaridLand);
    EXPECT_EQ(at(1, 1), ZudaridScale[0]);  // the lowest value
    EXPECT_EQ(at(3, 2), ZudaridScale[std::size(ZudaridScale) - 1]);  // the highest, north-east
    EXPECT_NE(at(2, 2), ZudaridLand);
    EXPECT_TRUE(shown.Listed.empty());
    DestroyWindow(browser);

    // A 3-D field shows its top layer; the other requests are listed with what they hold.
    browser = Open();
    Select(browser, "Temperature_1");
    Choose(browser, 30016);
    shown = ZudaridShown(plot);
    EXPECT_EQ(shown.Title, "Temperature_1, layer 2 of 2, in Result_1.hdf");
    // The top layer adds 0.5 * 2 = 1 to a cell, so the range runs from 12 to 33; the lower layer
    // would start at 11.5.
    EXPECT_EQ(shown.Minimum, 11.0f + 1.0f);
    EXPECT_EQ(shown.Maximum, 32.0f + 1.0f);
    Select(browser, "WaterLevel_2");
    Choose(browser, 30017);
    EXPECT_EQ(ZudaridShown(plot).Title, "Temperature_1, layer 2 of 2, in Result_1.hdf");  // an isoline keeps the map
    // The request that cannot be drawn is still listed, with the reason. The text names three of
    // the four dimensions.
    Select(browser, "Rank4");
    Choose(browser, 30016);
    const std::string rank4 = "Add to Color: Rank4 (4-D 2 x 2 x 2) in Result_1.hdf, not drawn: a colour map is drawn "
                              "of a 2-D or 3-D data set (a field) only, and this one has 4 dimensions";
    EXPECT_EQ(ZudaridShown(plot).Listed,
              (std::vector<std::string>{"Add to Isoline: WaterLevel_2 (2-D 3 x 2) in Result_1.hdf", rank4}));
    // The map of Temperature_1 would pass for Rank4's: it goes, with its scale.
    EXPECT_EQ(ZudaridShown(plot).Title, rank4);
    EXPECT_EQ(ZudaridShown(plot).Map, nullptr);
    EXPECT_TRUE(ZudaridShown(plot).ScaleTop.empty());
    DestroyWindow(browser);
}

// Drawing again replaces the map and keeps the one scale; the window frees
// both when it closes.
TEST_F(ScanletBrowser, GraphicsWindowLeavesNoBitmapBehind) {
    SetZudaridFieldReader(scanlet::ReadGraphicsField);
    // The window made in SetUp goes first, so that the count below is taken with no plot window
    // open.
    DestroyWindow(plot);
    const int before = LiveBitmapCount();
    plot = ZudaridSettings(main);
    HWND browser = Open();
    int drawn = 0;
    // Mixes 2-D and 3-D fields and ends on one drawn before, so both a map of another kind and a
    // repeated one have to replace the old bitmap.
    for (const char* item : {"WaterLevel_1", "Temperature_1", "WaterLevel_2", "WaterLevel_1"}) {
        Select(browser, item);
        Choose(browser, 30016);
        // Without this check a request that drew nothing would leave the count unchanged and pass.
        ASSERT_THAT(ZudaridShown(plot).Title, testing::StartsWith(item));
        // The first drawing sets the number that the later ones must keep, whatever it is.
        if (!drawn) drawn = LiveBitmapCount();
        EXPECT_EQ(LiveBitmapCount(), drawn) << item;
    }
    EXPECT_TRUE(ZudaridShown(plot).Listed.empty());
    DestroyWindow(browser);
    DestroyWindow(plot);
    EXPECT_EQ(LiveBitmapCount(), before);
}

}  // namespace

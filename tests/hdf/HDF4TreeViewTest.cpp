// The result browser's tree filled from an HDF4 result file: items, pictures,
// the record each item carries, and the records' lifetime with the tree.
#include "hdf/HDF4TreeView.h"

#include "hdf/RecordStoreTreeView.h"

#include "HDFOutputTestReader.h"
#include "foundation/Arrays.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ModuleHDFOutput;
using namespace platform;
using tidra::Array2D;

// Checks what FillHDFTree leaves in a tree control by reading the control's own state. HDFTree
// holds one file instance and one frame window. A test makes a file, through the result writers or
// through bare HDF4 calls, opens it for reading, creates the tree inside the frame and fills it.
// State, RecordOf and ChildTexts then look up the items and the record behind an item. Records and
// image lists are also counted over all trees, so TearDown must destroy the frame before it
// expects both counts at zero.
inline namespace TIDRA_FILE_ID {

const char* const FileName = "Water_1.hdf";

// Builds a resource text of four 16 by 16 pictures and registers it as a module, whose handle the
// tests give to FillHDFTree. Each picture is filled with the single character '1' + n, so ICONFILE
// is all '1' and ICONATTR all '4'.
HINSTANCE PictureModule() {
    std::string text;
    const char* names[] = {"ICONFILE", "ICONVG", "ICONSDS", "ICONATTR"};
    for (int n = 0; n < 4; ++n) {
        text += "bitmap " + std::string(names[n]) + " 16 16 {";
        for (int row = 0; row < 16; ++row) text += " \"" + std::string(16, static_cast<char>('1' + n)) + "\"";
        text += " }\n";
    }
    ResourceModule module = ParseResources(text);
    module.FileName = "/opt/tidra/scanlet.so";
    return RegisterResourceModule(std::move(module));
}

class HDFTree : public tidra::test::TempDirTest {
protected:
    HWND MakeTree() {
        // The static's initialiser runs once per process, because registering the same class name
        // a second time fails. Later calls reuse the stored answer.
        static const bool registered = [] {
            WNDCLASS wc;
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "HDF4TreeFrame";
            return RegisterClass(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        // The tree is a child window of this frame and goes when the frame is destroyed, so the
        // fixture keeps only the frame's handle.
        frame = CreateWindowEx(0, "HDF4TreeFrame", "Browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                               nullptr, nullptr, nullptr, 0);
        return CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_HASLINES, 0, 0, 200, 200, frame,
                              HandleFromNumber<HMENU>(1), nullptr, 0);
    }
    // Writes the result file through the writers, closes it and opens it for reading.
    void WriteAndOpen(const std::function<void()>& write) {
        int create = 0, read = 0;
        GetHDFFileAccess(&read, nullptr, &create);
        HDFOpenFile(obj, obj, FileName, create);
        write();
        // Closing before the second open makes the tree read a finished file instead of one still
        // being written.
        HDFCloseFile(obj);
        HDFOpenFile(obj, obj, FileName, read);
    }
    // The counts are compared after the frame is gone, since a living tree still holds its records
    // and image list.
    void TearDown() override {
        if (obj) HDFCloseFile(obj);
        if (frame) DestroyWindow(frame);
        EXPECT_EQ(tidra::TreeRecordCount(), 0u);
        EXPECT_EQ(tidra::TreeImageListCount(), 0u);
        tidra::test::TempDirTest::TearDown();
    }
    // Writes a 3 by 2 field filled with n as output n of the group. The tree shows it as group and
    // number, for example WaterLevel_2, and not as the DataSetName given here.
    void WriteField(const char* group, int n) {
        Array2D<float> field(1, 3, 1, 2);
        field.Fill(static_cast<float>(n));
        SetHDFOutputParameters(obj, {.VGroupName = group, .VGroupClass = "Scalar", .OutputNumber = n,
                                     .DataSetName = "NotDefined", .Units = "m", .FillValue = -99.0f, .ILB = 1,
                                     .IUB = 3, .JLB = 1, .JUB = 2});
        HDFWriteScalar2D(obj, field);
    }

    HDFOutputObject* obj = nullptr;
    HWND frame = nullptr;
};

const TreeViewState& State(HWND tree) { return *ControlStateOf<TreeViewState>(tree); }
// Param holds the address of the item's record, so the reference is good only while the item stays
// in the tree. The file item has Param 0 and must not be passed here.
const HDFItemRecord& RecordOf(const TreeViewState& s, HTREEITEM item) {
    return *reinterpret_cast<const HDFItemRecord*>(s.Find(item)->Param);
}
std::vector<std::string> ChildTexts(const TreeViewState& s, HTREEITEM item) {
    std::vector<std::string> texts;
    for (HTREEITEM c : s.Find(item)->Children) texts.push_back(s.Find(c)->Text);
    return texts;
}
// Takes all n bytes without stopping at a NUL, so that a comparison with CutPad covers the padding
// as well as the text.
std::string Field(const char* data, std::size_t n = 128) { return std::string(data, n); }

TEST_F(HDFTree, SystemFileShowsItsOwnGroupsWithRecords) {
    WriteAndOpen([&] {
        WriteField("WaterLevel", 1);
        WriteField("WaterLevel", 2);
        WriteField("Temperature", 1);
        SetHDFOutputParameters(obj, {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = 1});
        HDFWriteInstant(obj, 0.0f, {2024, 5, 6, 7, 8, 9});
    });
    HWND tree = MakeTree();
    int stat = -1;
    FillHDFTree(obj, PictureModule(), tree, &stat);
    EXPECT_EQ(stat, 0);

    const TreeViewState& s = State(tree);
    ASSERT_EQ(s.Roots.size(), 1u);
    const TreeNode& file = *s.Find(s.Roots[0]);
    EXPECT_EQ(file.Text, FileName);
    // The file item carries no record, only the groups and data sets below it do.
    EXPECT_EQ(file.Param, 0);
    EXPECT_EQ(file.Image, 0);
    EXPECT_THAT(ChildTexts(s, s.Roots[0]), testing::ElementsAre("WaterLevel", "Temperature", "Instant"));
    const ImageListRecord* images = ImageListOf(s.NormalImages);
    ASSERT_NE(images, nullptr);
    // One image for each picture of the module. The items use 0 for the file, 1 for a group and 2
    // for a data set.
    EXPECT_EQ(ImageList_GetImageCount(s.NormalImages), 4);

    const HTREEITEM level = file.Children[0];
    EXPECT_EQ(s.Find(level)->Image, 1);
    EXPECT_EQ(ChildTexts(s, level), (std::vector<std::string>{"WaterLevel_1", "WaterLevel_2"}));
    const HDFItemRecord& group = RecordOf(s, level);
    EXPECT_EQ(Field(group.FileName), tidra::CutPad(FileName, 128));
    EXPECT_EQ(Field(group.ItemName), tidra::CutPad("WaterLevel", 128));
    EXPECT_EQ(group.Tag, 1965);
    EXPECT_EQ(group.Rank, 0);
    EXPECT_EQ(group.NAttributes, 3);
    EXPECT_EQ(Field(group.AttrName[2]), tidra::CutPad("NumeroInstantes", 128));
    EXPECT_EQ(group.AttrType[2], 24);
    // Two outputs of WaterLevel were written, so the count is 2. It is compared as a real, as is
    // the maximum below, which is 2 because the fields were filled with 1 and 2.
    EXPECT_EQ(group.AttrReal[2], 2.0f);
    EXPECT_EQ(group.AttrReal[1], 2.0f);  // Maximum

    const HTREEITEM set = s.Find(level)->Children[1];
    EXPECT_EQ(s.Find(set)->Image, 2);
    EXPECT_EQ(s.Find(set)->SelectedImage, 2);
    const HDFItemRecord& r = RecordOf(s, set);
    EXPECT_EQ(r.Tag, 720);
    EXPECT_EQ(r.Rank, 2);
    // The field covers 1 to 3 by 1 to 2, giving 3 and 2. The entry past the rank is expected to be
    // 0.
    EXPECT_EQ(r.Dims[0], 3);
    EXPECT_EQ(r.Dims[1], 2);
    EXPECT_EQ(r.Dims[2], 0);
    EXPECT_EQ(memchr(&r, '\0', 256), nullptr);  // no NUL in the file and item names
    tidra::test::hdf4::File reader(FileName);
    // The reference number is checked against a separate reader of the same file, at the second
    // data set of the group.
    EXPECT_EQ(r.Ref, reader.DataSetsOf(*reader.FindGroup("WaterLevel"))[1].Ref);
    const auto names = reader.DataSetByRef(r.Ref).AttributeNames();
    ASSERT_EQ(r.NAttributes, static_cast<int>(names.size()));
    for (std::size_t a = 0; a < names.size(); ++a) EXPECT_EQ(ItemText(r.AttrName[a]), names[a]);
    // The position of Units is looked up by name, so the checks below do not depend on the order
    // in which attributes were written.
    const int units = static_cast<int>(std::find(names.begin(), names.end(), "Units") - names.begin());
    EXPECT_EQ(r.AttrType[units], 4);
    EXPECT_EQ(Field(r.AttrText[units]), tidra::CutPad("m", 128));
    EXPECT_EQ(r.AttrType[1], 5);  // valid_range: its first value
    EXPECT_EQ(r.AttrReal[1], reader.DataSetByRef(r.Ref).Attributes[1].Reals[0]);
}

// A file made through the library: nested groups, a vdata member, 22
// attributes and a long text attribute.
void WriteLibraryFile() {
    const int32 f = Hopen(FileName, DFACC_CREATE, 0);
    Vstart(f);
    const int32 sd = SDstart(FileName, DFACC_WRITE);
    // Four dimensions, one more than the three the test reads from the record. They come out in
    // reverse, so 2, 3, 4, 5 gives 5, 4, 3 in Dims.
    int32 dims[4] = {2, 3, 4, 5};
    const int32 big = SDcreate(sd, "Big", DFNT_FLOAT32, 4, dims);
    for (int a = 0; a < 22; ++a) {
        const float32 v = static_cast<float32>(a);
        SDsetattr(big, ("a" + std::to_string(a)).c_str(), DFNT_FLOAT32, 1, &v);
    }
    // The reference is taken while the data set is still open, because SDendaccess ends the use of
    // its identifier. Groups link to a data set by tag and reference.
    const int32 bigRef = SDidtoref(big);
    SDendaccess(big);
    int32 one[1] = {2};
    const int32 small = SDcreate(sd, "Small", DFNT_FLOAT32, 1, one);
    const std::string longText(200, 'q');
    SDsetattr(small, "Note", DFNT_CHAR8, static_cast<int32>(longText.size()), longText.data());
    const int32 smallRef = SDidtoref(small);
    SDendaccess(small);

    const int32 outer = Vattach(f, -1, "w");
    Vsetname(outer, "Origin");
    const int32 inner = Vattach(f, -1, "w");
    Vsetname(inner, "Data_1D");
    Vaddtagref(outer, DFTAG_NDG, bigRef);
    // Being a member of Origin, the inner group is not a lone one and must appear below Origin,
    // not beside it.
    Vinsert(outer, inner);
    const int32 vdata = VSattach(f, -1, "w");
    VSsetname(vdata, "table");
    VSfdefine(vdata, "v", DFNT_INT32, 1);
    VSsetfields(vdata, "v");
    int32 value = 1;
    VSwrite(vdata, reinterpret_cast<uint8*>(&value), 1, FULL_INTERLACE);
    // The vdata sits between Data_1D and Small in the member list, so the test shows that it is
    // skipped without losing the member after it.
    Vinsert(outer, vdata);
    VSdetach(vdata);
    Vaddtagref(outer, DFTAG_NDG, smallRef);
    // Small belongs to both groups and is expected as an item under each of them.
    Vaddtagref(inner, DFTAG_NDG, smallRef);
    Vdetach(inner);
    Vdetach(outer);
    // An empty group with no parent, which the tree must still list at the top level.
    const int32 last = Vattach(f, -1, "w");
    Vsetname(last, "Last");
    Vdetach(last);
    // Groups are detached before Vend, and the SD and V interfaces are ended before Hclose closes
    // the file they work on.
    SDend(sd);
    Vend(f);
    Hclose(f);
}

TEST_F(HDFTree, NestedGroupsOtherMembersAndRecordLimits) {
    WriteLibraryFile();
    int read = 0;
    GetHDFFileAccess(&read);
    HDFOpenFile(obj, obj, FileName, read);
    HWND tree = MakeTree();
    FillHDFTree(obj, PictureModule(), tree);

    const TreeViewState& s = State(tree);
    const TreeNode& file = *s.Find(s.Roots[0]);
    // The library's own lone group of the SD interface, listed last, is not shown.
    ASSERT_THAT(ChildTexts(s, s.Roots[0]), testing::ElementsAre("Origin", "Last"));
    const HTREEITEM origin = file.Children[0];
    EXPECT_EQ(ChildTexts(s, origin), (std::vector<std::string>{"Big", "Data_1D", "Small"}));
    const HTREEITEM inner = s.Find(origin)->Children[1];
    EXPECT_EQ(ChildTexts(s, inner), std::vector<std::string>{"Small"});

    const HDFItemRecord& big = RecordOf(s, s.Find(origin)->Children[0]);
    EXPECT_EQ(big.Rank, 4);
    EXPECT_EQ(big.Dims[0], 5);
    EXPECT_EQ(big.Dims[1], 4);
    EXPECT_EQ(big.Dims[2], 3);
    // The count stays at the file's 22, while the last entry read here is number 19, holding 19.0
    // under the name a19.
    EXPECT_EQ(big.NAttributes, 22);
    EXPECT_EQ(big.AttrReal[19], 19.0f);
    EXPECT_EQ(ItemText(big.AttrName[19]), "a19");
    const HDFItemRecord& small = RecordOf(s, s.Find(origin)->Children[2]);
    // The note of 200 characters is cut to the 128 that the field holds.
    EXPECT_EQ(Field(small.AttrText[0]), std::string(128, 'q'));
    EXPECT_EQ(ItemText(small.AttrText[1]), "");
}

TEST_F(HDFTree, LockedObjectOrLoneGroupShowsNothingMore) {
    WriteAndOpen([&] {});
    HWND tree = MakeTree();
    // With the write lock held the fill answers 8 and adds no item, not even the file's. After the
    // unlock the same call succeeds on the same tree.
    Write_Lock(obj);
    int stat = -1;
    FillHDFTree(obj, PictureModule(), tree, &stat);
    EXPECT_EQ(stat, 8);
    EXPECT_TRUE(State(tree).Nodes.empty());
    Write_Unlock(obj);
    FillHDFTree(obj, PictureModule(), tree, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(State(tree).Nodes.size(), 1u);  // the file item alone
}

TEST_F(HDFTree, RecordsAndImageListsGoWithTheTree) {
    WriteAndOpen([&] {
        WriteField("WaterLevel", 1);
        WriteField("Temperature", 1);
    });
    HWND tree = MakeTree();
    FillHDFTree(obj, PictureModule(), tree);
    // Two groups with one data set each make four records. Deleting the WaterLevel group takes its
    // data set's record too, leaving two.
    EXPECT_EQ(tidra::TreeRecordCount(tree), 4u);
    const HTREEITEM level = State(tree).Find(State(tree).Roots[0])->Children[0];
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(level));
    EXPECT_EQ(tidra::TreeRecordCount(tree), 2u);
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(tidra::TreeRecordCount(tree), 0u);
    // A second fill replaces the image list of the first.
    FillHDFTree(obj, PictureModule(), tree);
    FillHDFTree(obj, PictureModule(), tree);
    EXPECT_EQ(tidra::TreeImageListCount(), 1u);
    // The second fill adds to the tree instead of clearing it, so the records double to 8 while
    // the image list stays single.
    EXPECT_EQ(tidra::TreeRecordCount(tree), 8u);
    DestroyWindow(frame);
    // Cleared so that TearDown does not destroy the same window again.
    frame = nullptr;
    EXPECT_EQ(tidra::TreeRecordCount(), 0u);
    EXPECT_EQ(tidra::TreeImageListCount(), 0u);
}

}  // namespace

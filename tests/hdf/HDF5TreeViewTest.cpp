// The result browser's tree-view control filled from an HDF5 result file:
// items, nesting, pictures and the record each item carries.
#include "hdf/HDF5TreeView.h"

#include "foundation/Arrays.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHDF5;
using namespace platform;

// Fills a tree-view control from small HDF5 files and then inspects the control's own state: node
// texts, nesting, picture positions and the record behind a node's Param. The pictures come from a
// resource module built from text, so a module without them can be tried too. FillHDF5Tree covers
// the whole path from file to control; the last test takes the steps singly, setting up the image
// list before it inserts items.
inline namespace TIDRA_FILE_ID {

class ModuleHDF5TreeView : public TempDirTest {
protected:
    // A frame holding one tree view.
    HWND MakeTree() {
        // Static, so the class is registered once per process although a test may call MakeTree
        // twice; registering the same name again would fail. The outcome is kept and checked at
        // each call.
        static const bool registered = [] {
            WNDCLASS wc;
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "HDF5TreeFrame";
            return RegisterClass(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        HWND frame = CreateWindowEx(0, "HDF5TreeFrame", "Browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                                    nullptr, nullptr, nullptr, 0);
        return CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_HASLINES, 0, 0, 200, 200, frame,
                              HandleFromNumber<HMENU>(1), nullptr, 0);
    }
};

// A module with the six pictures, each a 16 x 16 block of one colour.
HINSTANCE PictureModule(bool withPictures) {
    std::string text;
    if (withPictures) {
        const char* names[] = {"ICONFILE", "ICONVG", "ICONSDS", "ICONATTR", "ICONVG1", "ICONSDS1"};
        for (int n = 0; n < 6; ++n) {
            text += "bitmap " + std::string(names[n]) + " 16 16 {";
            // One digit per picture: '1' for n = 0 up to '6' for n = 5, sixteen digits to a row
            // and sixteen rows.
            for (int row = 0; row < 16; ++row) text += " \"" + std::string(16, static_cast<char>('1' + n)) + "\"";
            text += " }\n";
        }
    }
    // Without pictures the script holds no bitmap, and the module is registered all the same under
    // another file name.
    ResourceModule module = ParseResources(text);
    module.FileName = withPictures ? "/opt/tidra/scanlet.so" : "/opt/tidra/bare.so";
    return RegisterResourceModule(std::move(module));
}

void WriteResultFile(const std::string& name) {
    int id = 0;
    ConstructHDF5(id, name, HDF5_CREATE_);
    for (const char* group : {"/Grid", "/Results", "/Results/Velocity", "/Results/Velocity/X"})
        HDF5CreateGroup(id, group);
    Array2D<float> bathymetry(1, 5, 1, 3);
    bathymetry.Fill(10.0f);
    HDF5SetLimits(id, 1, 5, 1, 3, 1, 2);
    HDF5WriteDataR4(id, "/Grid", "Bathymetry", "m", {}, bathymetry);
    // Left unfilled: the tree tests look at rank, number type and extents, not at the values.
    Array3D<double> u(1, 5, 1, 3, 1, 2);
    HDF5WriteDataR8(id, "/Results/Velocity/X", "Vel. X", "m/s", {}, {}, u, 1);
    KillHDF5(id);
}

// Param carries the address of the item's record. The cast holds just for nodes inserted by the
// HDF5 tree functions, and the reference must not be used after the record is gone.
const HDF5ItemRecord& RecordOf(const TreeNode& node) { return *reinterpret_cast<const HDF5ItemRecord*>(node.Param); }

TEST_F(ModuleHDF5TreeView, FillShowsFileGroupsAndDataSetsWithTheirPictures) {
    WriteResultFile("Result.h5");
    HWND tree = MakeTree();
    int stat = -1;
    FillHDF5Tree("Result.h5", PictureModule(true), tree, &stat);
    EXPECT_EQ(stat, 0);

    const auto* s = ControlStateOf<TreeViewState>(tree);
    ASSERT_NE(s, nullptr);
    const ImageListRecord* images = ImageListOf(s->NormalImages);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->Count, 6);
    EXPECT_EQ(images->Width, 16);
    EXPECT_EQ(images->Height, 16);
    // Positions in load order: file 0, group 1, data set 2, attribute 3,
    // unselected group 4, unselected data set 5.
    ASSERT_EQ(s->Roots.size(), 1u);
    const TreeNode& file = *s->Find(s->Roots[0]);
    EXPECT_EQ(file.Text, "Result.h5");
    EXPECT_EQ((std::pair{file.Image, file.SelectedImage}), (std::pair{0, 0}));
    EXPECT_EQ(RecordOf(file).Kind, 1);
    EXPECT_EQ(TrimRight(RecordOf(file).GroupName), "/");

    ASSERT_EQ(file.Children.size(), 2u);
    const TreeNode& grid = *s->Find(file.Children[0]);
    EXPECT_EQ(grid.Text, "Grid");
    // Image is shown for an unselected item, SelectedImage for the selected one: a group changes
    // from 4 to 1 and a data set from 5 to 2, while the file keeps 0 in both states.
    EXPECT_EQ((std::pair{grid.Image, grid.SelectedImage}), (std::pair{4, 1}));
    ASSERT_EQ(grid.Children.size(), 1u);
    const TreeNode& bathymetry = *s->Find(grid.Children[0]);
    EXPECT_EQ(bathymetry.Text, "Bathymetry");
    EXPECT_EQ((std::pair{bathymetry.Image, bathymetry.SelectedImage}), (std::pair{5, 2}));
    const HDF5ItemRecord& r = RecordOf(bathymetry);
    EXPECT_EQ(r.Kind, 3);
    EXPECT_EQ(r.Rank, 2);
    EXPECT_EQ(r.NumberType, 2);
    EXPECT_EQ(r.Dims[0], 5);
    EXPECT_EQ(r.Dims[1], 3);
    EXPECT_EQ(TrimRight(r.GroupName), "/Grid");
    EXPECT_EQ(TrimRight(r.FileName), "Result.h5");

    // Nested to any depth: Results / Velocity / X / Vel. X_00001.
    const TreeNode* node = s->Find(file.Children[1]);
    // Each of the three groups has exactly one child, so the loop steps down one level per name
    // and leaves node at the data set below X.
    for (const char* name : {"Results", "Velocity", "X"}) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Text, name);
        ASSERT_EQ(node->Children.size(), 1u);
        node = s->Find(node->Children[0]);
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Text, "Vel. X_00001");
    EXPECT_EQ(TrimRight(RecordOf(*node).GroupName), "/Results/Velocity/X");
    EXPECT_EQ(RecordOf(*node).NumberType, 4);
    EXPECT_EQ(RecordOf(*node).Dims, (std::array<int, 7>{5, 3, 2, -1, -1, -1, -1}));
    // Seven items: the file, Grid, Bathymetry, Results, Velocity, X and Vel. X_00001.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 7);
}

TEST_F(ModuleHDF5TreeView, EmptyFileMissingFileAndMissingPictures) {
    int id = 0;
    ConstructHDF5(id, "Empty.h5", HDF5_CREATE_);
    KillHDF5(id);
    HWND tree = MakeTree();
    int stat = -1;
    FillHDF5Tree("Empty.h5", PictureModule(false), tree, &stat);
    EXPECT_EQ(stat, 0);
    const auto* s = ControlStateOf<TreeViewState>(tree);
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 1);
    const TreeNode& file = *s->Find(s->Roots[0]);
    EXPECT_EQ(file.Text, "Empty.h5");
    EXPECT_EQ(file.Image, -1);  // no picture in the module: none shown
    // The control still gets an image list, but an empty one.
    EXPECT_EQ(ImageListOf(s->NormalImages)->Count, 0);

    HWND other = MakeTree();
    FillHDF5Tree("Missing.h5", PictureModule(true), other, &stat);
    EXPECT_LT(stat, 0);
    // A file that cannot be read leaves the control as it was made: no item, and no image list
    // attached even though this module has the pictures.
    EXPECT_EQ(SendMessage(other, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(ControlStateOf<TreeViewState>(other)->NormalImages, nullptr);
}

TEST_F(ModuleHDF5TreeView, InsertedItemRecordsFromTypeClassAndSize) {
    HWND tree = MakeTree();
    EXPECT_EQ(InitHDF5TreeImageList(PictureModule(true), tree), 1);
    HTREEITEM root = InsertHDF5TreeItem(tree, nullptr, "File.h5   ", "File.h5", "/", HDF5ItemFile);
    // The caller gives class and size as the library reports them; an 8-byte integer becomes
    // number type 3 in the record.
    HTREEITEM item = InsertHDF5TreeItem(tree, root, "Count", "File.h5", "/", HDF5ItemDataSet, 1, H5T_INTEGER, 8,
                                        std::array<int, 7>{4, -1, -1, -1, -1, -1, -1});
    HTREEITEM attr = InsertHDF5TreeItem(tree, root, "Units", "File.h5", "/", HDF5ItemAttribute);
    const auto* s = ControlStateOf<TreeViewState>(tree);
    EXPECT_EQ(s->Find(root)->Text, "File.h5");
    const HDF5ItemRecord& r = RecordOf(*s->Find(item));
    EXPECT_EQ(r.NumberType, 3);
    EXPECT_EQ(r.Rank, 1);
    EXPECT_EQ(r.Dims[0], 4);
    EXPECT_EQ(r.ItemName, CutPad("Count", 128));
    // An attribute has one picture, position 3, for both states. Its rank, class and size were
    // left to their defaults, which give number type -1.
    EXPECT_EQ((std::pair{s->Find(attr)->Image, s->Find(attr)->SelectedImage}), (std::pair{3, 3}));
    EXPECT_EQ(RecordOf(*s->Find(attr)).NumberType, -1);
    EXPECT_EQ(s->Find(root)->Children, (std::vector<HTREEITEM>{item, attr}));
}

}  // namespace

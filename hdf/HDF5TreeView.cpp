// Filling the result browser's tree-view control with the items of an HDF5
// result file: the image list, one item per file, group and data set, each
// carrying its HDF5ItemRecord.
#include "hdf/HDF5TreeView.h"

#include "hdf/HDF5Internal.h"
#include "hdf/RecordStoreTreeView.h"

#include "foundation/Instance.h"
#include "foundation/Text.h"

#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/Window.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ModuleHDF5 {

namespace {

// Positions of the six pictures in the tree's image list (-1: not loaded).
struct TreeImages {
    int File = -1, Group = -1, DataSet = -1, Attribute = -1, Group1 = -1, DataSet1 = -1;
};
// One set of positions for all trees, written by InitHDF5TreeImageList and read by InsertRecord.
// Items inserted before the first call get -1 as their picture.
TreeImages g_images;

// The text is copied out first, because the record is moved into the store further down. It must
// live until SendMessage returns, as the insert structure only points to it.
platform::HTREEITEM InsertRecord(platform::HWND tree, platform::HTREEITEM parent, HDF5ItemRecord record) {
    std::string text = tidra::TrimRight(record.ItemName);
    int image = -1, selected = -1;
    platform::HTREEITEM after = platform::TVI_LAST;
    switch (record.Kind) {
    case HDF5ItemFile:
        image = selected = g_images.File;
        // A file item ignores the parent it was given and goes to the top of the root level, above
        // files inserted earlier.
        parent = platform::TVI_ROOT;
        after = platform::TVI_FIRST;
        break;
    case HDF5ItemGroup:
        image = g_images.Group1;
        selected = g_images.Group;
        break;
    case HDF5ItemDataSet:
        image = g_images.DataSet1;
        selected = g_images.DataSet;
        break;
    case HDF5ItemAttribute:
        image = selected = g_images.Attribute;
        break;
    default:
        break;
    }
    platform::TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = platform::TVIF_TEXT | platform::TVIF_IMAGE | platform::TVIF_SELECTEDIMAGE | platform::TVIF_PARAM;
    insert.item.pszText = text.data();
    insert.item.cchTextMax = static_cast<int>(text.size());
    insert.item.iImage = image;
    insert.item.iSelectedImage = selected;
    // The control stores just an address. The record itself belongs to the tree's store until the
    // item is deleted or the tree is destroyed.
    insert.item.lParam = reinterpret_cast<platform::LPARAM>(tidra::KeepTreeRecord(tree, std::move(record)));
    return reinterpret_cast<platform::HTREEITEM>(
        platform::SendMessage(tree, platform::TVM_INSERTITEM, 0, reinterpret_cast<platform::LPARAM>(&insert)));
}

}  // namespace

int InitHDF5TreeImageList(platform::HINSTANCE Instance, platform::HWND Tree) {
    int* const slots[] = {&g_images.File,      &g_images.Group,  &g_images.DataSet,
                          &g_images.Attribute, &g_images.Group1, &g_images.DataSet1};
    // Paired with the slots by position: a new picture needs its entry at the same place in both
    // arrays.
    const char* const names[] = {"ICONFILE", "ICONVG", "ICONSDS", "ICONATTR", "ICONVG1", "ICONSDS1"};
    tidra::MakeTreeImageList(Instance, Tree, platform::ILC_COLOR, slots, names);
    return 1;
}

platform::HTREEITEM InsertHDF5TreeItem(platform::HWND Tree, platform::HTREEITEM Parent, std::string_view ItemName,
                                       std::string_view FileName, std::string_view GroupName, int Kind,
                                       std::optional<int> Rank, std::optional<H5T_class_t> TypeClass,
                                       std::optional<std::size_t> TypeSize,
                                       std::optional<std::array<int, HDF5ItemMaxRank>> Dims) {
    // The number type needs both class and size; with only one of them it is -1, as an absent rank
    // is.
    HDF5ItemRecord record = MakeHDF5ItemRecord(Kind, tidra::TrimRight(ItemName), FileName, GroupName, Rank.value_or(-1),
                                               TypeClass && TypeSize ? HDF5NumberType(*TypeClass, *TypeSize) : -1);
    // These extents are already fastest first, so they go in directly and not through
    // MakeHDF5ItemRecord, which would reverse them.
    if (Dims) record.Dims = *Dims;
    return InsertRecord(Tree, Parent, std::move(record));
}

void FillHDF5Tree(std::string_view FileName, platform::HINSTANCE Instance, platform::HWND Tree, int* STAT) {
    int stat = 0;
    const std::vector<HDF5TreeEntry> entries = GatherHDF5Tree(FileName, &stat);
    // No entries means the library or the file did not open; returning here leaves items and image
    // list alone.
    if (entries.empty()) {
        tidra::SetStat(STAT, stat);
        return;
    }
    InitHDF5TreeImageList(Instance, Tree);
    // Runs parallel to the entries. For a file (parent -1), a group (parent 0) and a data set
    // (parent 1), the group is inserted under items[0] and the data set under items[1]. This works
    // because a parent comes before its children.
    std::vector<platform::HTREEITEM> items(entries.size(), nullptr);
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const int parent = entries[n].Parent;
        items[n] = InsertRecord(Tree, parent < 0 ? platform::TVI_ROOT : items[static_cast<std::size_t>(parent)],
                                entries[n].Record);
    }
    // Can be negative although the tree is filled, when the file was read but did not close
    // properly.
    tidra::SetStat(STAT, stat);
}

}  // namespace ModuleHDF5

// ---------------------------------------------------------------------------
// The record store shared by the tree fillers.

namespace tidra {

namespace {

struct TreeStore {
    // Keyed by the address that the tree item carries as lParam, so a deletion notice leads
    // straight to its record. The shared_ptr<void> remembers how to destroy the real type.
    std::map<platform::LPARAM, std::shared_ptr<void>> Records;
    std::vector<platform::HIMAGELIST> Lists;
    // The window procedure the tree had before TreeHook, to which TreeHook passes each message.
    platform::WNDPROC TreeProc = nullptr;
};

struct Stores {
    std::map<platform::HWND, TreeStore> Trees;
    std::map<platform::HWND, platform::WNDPROC> Owners;  // windows hooked for TVN_DELETEITEM
};
// Nothing here locks, so the calls must not run at the same time on different threads.
Stores& AllStores() {
    static Stores stores;
    return stores;
}

void DestroyLists(std::vector<platform::HIMAGELIST>& lists) {
    for (platform::HIMAGELIST list : lists) platform::ImageList_Destroy(list);
    // Emptied so that no handle is destroyed twice.
    lists.clear();
}

// The tree's owner learns of each deleted item; the store frees its record.
platform::LRESULT OwnerHook(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                            platform::LPARAM lParam) {
    Stores& stores = AllStores();
    const auto owner = stores.Owners.find(window);
    const platform::WNDPROC proc = owner == stores.Owners.end() ? nullptr : owner->second;
    if (message == platform::WM_NOTIFY && lParam) {
        // A notification structure begins with an NMHDR, so its code can be checked before lParam
        // is read as the larger NMTREEVIEW.
        const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
        if (header->code == platform::TVN_DELETEITEM) {
            const auto tree = stores.Trees.find(header->hwndFrom);
            if (tree != stores.Trees.end()) {
                const auto* nm = reinterpret_cast<const platform::NMTREEVIEW*>(lParam);
                // Erasing by key does nothing for an item whose lParam was not stored here.
                tree->second.Records.erase(nm->itemOld.lParam);
            }
        }
    }
    const platform::LRESULT result = platform::CallWindowProc(proc, window, message, wParam, lParam);
    // WM_NCDESTROY is the last message of a window. Windows may reuse the handle, and with an
    // entry left behind StoreOf would take the new window for one already hooked.
    if (message == platform::WM_NCDESTROY) AllStores().Owners.erase(window);
    return result;
}

// A destroyed tree takes its image lists and any record left with it.
platform::LRESULT TreeHook(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                           platform::LPARAM lParam) {
    Stores& stores = AllStores();
    const auto tree = stores.Trees.find(window);
    // Copied before the call, since the store may change while the message is handled.
    const platform::WNDPROC proc = tree == stores.Trees.end() ? nullptr : tree->second.TreeProc;
    const platform::LRESULT result = platform::CallWindowProc(proc, window, message, wParam, lParam);
    if (message == platform::WM_NCDESTROY) {
        // Searched again and not reused from above: the forwarded message may have run code that
        // altered the map.
        const auto gone = AllStores().Trees.find(window);
        if (gone != AllStores().Trees.end()) {
            DestroyLists(gone->second.Lists);
            AllStores().Trees.erase(gone);
        }
    }
    return result;
}

// The first call for a tree creates its store and hooks the tree and its parent; later calls just
// find it. The reference stays valid when other trees are added, as std::map does not move its
// elements.
TreeStore& StoreOf(platform::HWND tree) {
    Stores& stores = AllStores();
    const auto found = stores.Trees.find(tree);
    if (found != stores.Trees.end()) return found->second;
    TreeStore& store = stores.Trees[tree];
    if (platform::IsWindow(tree)) {
        // The old procedure is saved before the hook is set, because TreeHook needs it from its
        // first message on.
        store.TreeProc = reinterpret_cast<platform::WNDPROC>(platform::GetWindowLong(tree, platform::GWL_WNDPROC));
        platform::SetWindowLong(tree, platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(&TreeHook));
        const platform::HWND owner = platform::GetParent(tree);
        // Two trees in one window share a single hook. Hooking again would save OwnerHook as its
        // own predecessor, and it would call itself without end.
        if (owner && !stores.Owners.count(owner)) {
            stores.Owners[owner] =
                reinterpret_cast<platform::WNDPROC>(platform::GetWindowLong(owner, platform::GWL_WNDPROC));
            platform::SetWindowLong(owner, platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(&OwnerHook));
        }
    }
    return store;
}

}  // namespace

void* KeepTreeRecord(platform::HWND Tree, std::shared_ptr<void> Record) {
    void* address = Record.get();
    // The key comes from the saved address, as Record is moved away in this same statement.
    StoreOf(Tree).Records[reinterpret_cast<platform::LPARAM>(address)] = std::move(Record);
    return address;
}

// Slots needs at least as many elements as Names. Each slot receives the position of its picture,
// or -1.
void MakeTreeImageList(platform::HINSTANCE Instance, platform::HWND Tree, platform::UINT Flags,
                       std::span<int* const> Slots, std::span<const char* const> Names) {
    const platform::HIMAGELIST list =
        platform::ImageList_Create(16, 16, Flags, static_cast<int>(Names.size()), 0);
    for (std::size_t n = 0; n < Names.size(); ++n) {
        // A missing bitmap moves the later ones up: without the second of six, the third gets
        // position 1. That is why positions are stored and not taken from the order of names.
        const platform::HBITMAP bitmap = platform::LoadBitmap(Instance, Names[n]);
        *Slots[n] = bitmap ? platform::ImageList_Add(list, bitmap, nullptr) : -1;
        // The image list holds its own copy of the picture, so the bitmap can go.
        if (bitmap) platform::DeleteObject(bitmap);
    }
    KeepTreeImageList(Tree, list);
    platform::SendMessage(Tree, platform::TVM_SETIMAGELIST, platform::TVSIL_NORMAL,
                          reinterpret_cast<platform::LPARAM>(list));
}

// Takes ownership of List and destroys the one held before, so a tree has at most one. List must
// not be the one already held. The tree control does not destroy its normal image list itself;
// TreeHook does it when the window goes.
void KeepTreeImageList(platform::HWND Tree, platform::HIMAGELIST List) {
    TreeStore& store = StoreOf(Tree);
    DestroyLists(store.Lists);
    store.Lists.push_back(List);
}

// A null Tree counts the records of all trees; a tree without a store counts 0 and gets none
// created.
std::size_t TreeRecordCount(platform::HWND Tree) {
    std::size_t n = 0;
    for (const auto& [tree, store] : AllStores().Trees)
        if (!Tree || tree == Tree) n += store.Records.size();
    return n;
}

std::size_t TreeImageListCount() {
    std::size_t n = 0;
    for (const auto& [tree, store] : AllStores().Trees) n += store.Lists.size();
    return n;
}

}  // namespace tidra

// Filling the result browser's tree-view control with the items of an HDF4
// result file.
#include "hdf/HDF4TreeView.h"

#include "hdf/RecordStoreTreeView.h"

#include "foundation/Instance.h"
#include "foundation/Text.h"

#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "platform/Zudarid.h"

#include <mfhdf.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ModuleHDFOutput {

using tidra::TrimRight;

// The record travels as the item data of a tree item, so its size has to match the size the
// platform layer declares for it. A field added to one side alone stops the build here.
static_assert(sizeof(HDFItemRecord) == platform::PlotItemRecordSize);

namespace {

// Positions of the four pictures in the latest image list (-1: not loaded).
struct TreeImages {
    int File = -1, VGroup = -1, DataSet = -1, Attribute = -1;
};
// Shared by every tree: InitHDFTreeImageList writes the positions and InsertHDFTreeItem reads
// them, so an item inserted before the list is built gets picture -1.
TreeImages g_images;

// One attribute slot: type and name; the first value of a 4-byte real or
// integer attribute, the text (at most 128 characters) of a text attribute.
void FillSlot(HDFItemRecord& r, int slot, std::string_view name, int32 type, int32 count,
              const std::vector<char>& values) {
    // Type and name are kept even when no value follows. Callers pass a count of 0 after a failed
    // read, and the return below then keeps the copies from touching an empty buffer.
    r.AttrType[slot] = type;
    SetItemText(r.AttrName[slot], TrimRight(name));
    if (count < 1) return;
    if (type == DFNT_FLOAT32) {
        float32 v = 0.0f;
        std::memcpy(&v, values.data(), sizeof v);
        r.AttrReal[slot] = v;
    } else if (type == DFNT_INT32) {
        int32 v = 0;
        std::memcpy(&v, values.data(), sizeof v);
        // A float holds whole numbers exactly only up to 16777216, so 16777217 is kept as
        // 16777216.
        r.AttrReal[slot] = static_cast<float>(v);
    } else if (type == DFNT_CHAR8) {
        SetItemText(r.AttrText[slot], std::string_view(values.data(), std::min<std::size_t>(values.size(), ItemTextLength)));
    }
}

// Room for the values of an attribute of `count` values of `type`.
std::vector<char> AttributeBuffer(int32 type, int32 count) {
    // An unknown type gives a size that is not positive and so an empty buffer, which callers
    // treat as no value. Three DFNT_FLOAT32 values give 12 bytes; the product is taken in size_t
    // so that it cannot overflow 32 bits.
    const int32 size = DFKNTsize(type);
    const std::size_t bytes = size > 0 && count > 0 ? static_cast<std::size_t>(size) * static_cast<std::size_t>(count) : 0;
    return std::vector<char>(bytes, ' ');
}

std::string GroupNameOf(int32 id) {
    uint16 length = 0;
    if (Vgetnamelen(id, &length) == FAIL) return {};
    // One character more than the reported length, for the terminating zero that the conversion to
    // a string relies on.
    std::vector<char> text(length + 1u, '\0');
    if (Vgetname(id, text.data()) == FAIL) return {};
    return text.data();
}

// A group attached for reading, detached when the walk leaves it.
class ReadGroup {
public:
    ReadGroup(int32 file, int32 ref) : id_(Vattach(file, ref, "r")) {}
    ~ReadGroup() {
        if (id_ != -1) Vdetach(id_);
    }
    // A copy would detach the same identifier twice.
    ReadGroup(const ReadGroup&) = delete;
    ReadGroup& operator=(const ReadGroup&) = delete;
    int32 Id() const { return id_; }

private:
    int32 id_;
};

class ReadDataSet {
public:
    // The members of a group are known by reference number while SDselect wants an index, hence
    // the translation. A reference that is not found ends as identifier -1, which callers test
    // through Id().
    ReadDataSet(int32 sd, int32 ref) : id_(SDselect(sd, SDreftoindex(sd, ref))) {}
    ~ReadDataSet() {
        if (id_ != -1) SDendaccess(id_);
    }
    ReadDataSet(const ReadDataSet&) = delete;
    ReadDataSet& operator=(const ReadDataSet&) = delete;
    int32 Id() const { return id_; }

private:
    int32 id_;
};

HDFItemRecord NewRecord(const HDFOutputObject& o, int ref, int tag, std::string_view name) {
    HDFItemRecord r = BlankHDFItemRecord();
    SetItemText(r.FileName, o.FileName);
    SetItemText(r.ItemName, name);
    r.Ref = ref;
    r.Tag = tag;
    return r;
}

void AddDataSet(const HDFOutputObject& o, int32 ref, platform::HWND tree, platform::HTREEITEM parent) {
    ReadDataSet set(o.SDID, ref);
    if (set.Id() == -1) return;
    char name[H4_MAX_NC_NAME + 1] = {};
    int32 rank = 0, dims[H4_MAX_VAR_DIMS] = {}, type = 0, attributes = 0;
    if (SDgetinfo(set.Id(), name, &rank, dims, &type, &attributes) == FAIL) return;

    HDFItemRecord r = NewRecord(o, ref, DataSetTag, name);
    // Rank keeps the full number of dimensions although at most three lengths are stored. Library
    // lengths 10, 20, 30 become Dims 30, 20, 10; with a fourth, the slowest is left out.
    r.Rank = rank;
    // Fastest first: the library lists the slowest dimension first.
    for (int32 d = 0; d < rank && d < 3; ++d) r.Dims[d] = dims[rank - 1 - d];
    // The full count, which may exceed the slots filled below.
    r.NAttributes = attributes;
    for (int32 s = 0; s < attributes && s < ItemAttributeSlots; ++s) {
        char attributeName[H4_MAX_NC_NAME + 1] = {};
        int32 attributeType = 0, count = 0;
        // A slot keeps the index of its attribute: one that cannot be queried leaves its slot
        // blank, and later ones do not move up.
        if (SDattrinfo(set.Id(), s, attributeName, &attributeType, &count) == FAIL) continue;
        std::vector<char> values = AttributeBuffer(attributeType, count);
        if (!values.empty() && SDreadattr(set.Id(), s, values.data()) == FAIL) values.clear();
        FillSlot(r, static_cast<int>(s), attributeName, attributeType, values.empty() ? 0 : count, values);
    }
    InsertHDFTreeItem(tree, TrimRight(name), HDFTreeDataSet, parent, &r);
}

}  // namespace

int InitHDFTreeImageList(platform::HINSTANCE Instance, platform::HWND Tree) {
    // Positions and picture names are paired by order, so both arrays must change together.
    int* const slots[] = {&g_images.File, &g_images.VGroup, &g_images.DataSet, &g_images.Attribute};
    const char* const names[] = {"ICONFILE", "ICONVG", "ICONSDS", "ICONATTR"};
    tidra::MakeTreeImageList(Instance, Tree, 0, slots, names);
    return 1;
}

platform::HTREEITEM InsertHDFTreeItem(platform::HWND Tree, std::string_view Text, int Kind,
                                      platform::HTREEITEM Parent, const HDFItemRecord* Record) {
    // The control takes a writable, zero-terminated buffer, which a string_view does not promise.
    // The copy lives until SendMessage has returned.
    std::string text(Text);
    platform::TVINSERTSTRUCT insert;
    insert.hParent = Parent;
    insert.hInsertAfter = platform::TVI_LAST;
    // An unknown kind keeps picture -1 and is still inserted, last under Parent.
    int image = -1;
    switch (Kind) {
    case HDFTreeFile:
        image = g_images.File;
        insert.hParent = platform::TVI_ROOT;
        insert.hInsertAfter = platform::TVI_FIRST;
        break;
    case HDFTreeVGroup: image = g_images.VGroup; break;
    case HDFTreeDataSet: image = g_images.DataSet; break;
    case HDFTreeAttribute: image = g_images.Attribute; break;
    default: break;
    }
    insert.item.mask = platform::TVIF_TEXT | platform::TVIF_IMAGE | platform::TVIF_SELECTEDIMAGE | platform::TVIF_PARAM;
    insert.item.pszText = text.data();
    insert.item.cchTextMax = static_cast<int>(text.size());
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    // The item data is the pointer KeepTreeRecord returns, not the caller's: the callers' records
    // are locals that end with their functions.
    insert.item.lParam = Record ? reinterpret_cast<platform::LPARAM>(tidra::KeepTreeRecord(Tree, *Record)) : 0;
    return reinterpret_cast<platform::HTREEITEM>(
        platform::SendMessage(Tree, platform::TVM_INSERTITEM, 0, reinterpret_cast<platform::LPARAM>(&insert)));
}

// Calls itself for nested groups, depth first, so each group stays attached until everything below
// it has been added.
void AddHDFTreeGroup(HDFOutputObject*& ObjHDF, int GroupRef, platform::HWND Tree, platform::HTREEITEM Parent) {
    const HDFOutputObject& o = *ObjHDF;
    ReadGroup group(o.FileID, GroupRef);
    if (group.Id() == -1) return;
    const std::string name = GroupNameOf(group.Id());

    HDFItemRecord r = NewRecord(o, GroupRef, VGroupTag, name);
    // A failed query is negative: it is stored as 0 and the loop does not run.
    const intn attributes = Vnattrs(group.Id());
    r.NAttributes = attributes > 0 ? attributes : 0;
    for (intn s = 0; s < attributes && s < ItemAttributeSlots; ++s) {
        char attributeName[H4_MAX_NC_NAME + 1] = {};
        int32 type = 0, count = 0, size = 0;
        if (Vattrinfo(group.Id(), s, attributeName, &type, &count, &size) == FAIL) continue;
        std::vector<char> values(size > 0 ? static_cast<std::size_t>(size) : 0, ' ');
        if (!values.empty() && Vgetattr(group.Id(), s, values.data()) == FAIL) values.clear();
        FillSlot(r, s, attributeName, type, values.empty() ? 0 : count, values);
    }
    // Inserted before the members are read, because they need this item as their parent. A group
    // whose member list cannot be read still shows, without children.
    const platform::HTREEITEM item = InsertHDFTreeItem(Tree, TrimRight(name), HDFTreeVGroup, Parent, &r);

    const int32 members = Vntagrefs(group.Id());
    if (members <= 0) return;
    std::vector<int32> tags(static_cast<std::size_t>(members)), refs(static_cast<std::size_t>(members));
    if (Vgettagrefs(group.Id(), tags.data(), refs.data(), members) == FAIL) return;
    for (int32 m = 0; m < members; ++m) {
        // Members with other tags are skipped.
        if (tags[m] == DFTAG_NDG)
            AddDataSet(o, refs[m], Tree, item);
        else if (tags[m] == DFTAG_VG)
            AddHDFTreeGroup(ObjHDF, refs[m], Tree, item);
    }
}

void FillHDFTree(HDFOutputObject*& ObjHDF, platform::HINSTANCE Instance, platform::HWND Tree, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Modify, tidra::HeaderOf(ObjHDF), STAT)) return;
    const HDFOutputObject& o = *ObjHDF;
    tidra::ScopedWriteLock lock(tidra::HeaderOf(ObjHDF), HDFOutputLocks());

    // The first call, without a buffer, only counts; the second fills a buffer of that size. With
    // n = 3 the loop below shows groups 0 and 1; with n = 1, 0 or a failure only the file item
    // appears.
    const int32 n = Vlone(o.FileID, nullptr, 0);
    std::vector<int32> lone(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) Vlone(o.FileID, lone.data(), n);

    // Must come before the first insertion, which reads the picture positions set here.
    InitHDFTreeImageList(Instance, Tree);
    const platform::HTREEITEM file = InsertHDFTreeItem(Tree, TrimRight(o.FileName), HDFTreeFile, nullptr, nullptr);
    // The library's last lone group is not shown.
    for (int32 g = 0; g + 1 < n; ++g) AddHDFTreeGroup(ObjHDF, lone[static_cast<std::size_t>(g)], Tree, file);

    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

}  // namespace ModuleHDFOutput

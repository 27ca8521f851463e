// The result browser's tree-view control filled with the items of an HDF4
// result file: one item for the file, the file's lone V groups (all but the
// last one the library lists), and under each group its data sets and nested
// groups in member order, each carrying its HDFItemRecord as the item data.
// The records and image lists belong to the tree (see RecordStoreTreeView.h).
#pragma once

#include "hdf/HDFOutput.h"

#include "platform/WindowTypes.h"

#include <string_view>

namespace ModuleHDFOutput {

// Kinds of tree items and their pictures.
inline constexpr int HDFTreeFile = 1;
inline constexpr int HDFTreeVGroup = 2;
inline constexpr int HDFTreeDataSet = 3;
inline constexpr int HDFTreeAttribute = 4;

// Fills the tree from the object's open file. The object must be idle;
// otherwise the status is its Ready value and the tree is left as it was.
void FillHDFTree(HDFOutputObject*& ObjHDF, platform::HINSTANCE Instance, platform::HWND Tree, int* STAT = nullptr);
// Adds the group GroupRef with everything below it under Parent; a group that
// cannot be attached adds nothing.
void AddHDFTreeGroup(HDFOutputObject*& ObjHDF, int GroupRef, platform::HWND Tree, platform::HTREEITEM Parent);
// Builds the 16 x 16 image list of "ICONFILE", "ICONVG", "ICONSDS" and
// "ICONATTR" and attaches it to the tree; returns 1.
int InitHDFTreeImageList(platform::HINSTANCE Instance, platform::HWND Tree);
// Inserts one item of the kind (the file first at the root, the others last
// under Parent) with Record as its data; returns the item.
platform::HTREEITEM InsertHDFTreeItem(platform::HWND Tree, std::string_view Text, int Kind,
                                      platform::HTREEITEM Parent, const HDFItemRecord* Record);

}  // namespace ModuleHDFOutput

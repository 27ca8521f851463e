// The result browser's tree-view control filled with the items of an HDF5
// result file: one item for the file, one per group (nested as in the file)
// and one per data set, each carrying its HDF5ItemRecord as the item data.
#pragma once

#include "hdf/HDF5.h"

#include "platform/WindowTypes.h"

#include <array>
#include <optional>
#include <string_view>

namespace ModuleHDF5 {

// Fills the tree from the file (opened read-only). STAT is the last library
// result: 0 on success, negative when the library or the file cannot be opened
// (the tree is then left as it was).
void FillHDF5Tree(std::string_view FileName, platform::HINSTANCE Instance, platform::HWND Tree, int* STAT = nullptr);

// Builds the 16 x 16 image list from the bitmaps "ICONFILE", "ICONVG",
// "ICONSDS", "ICONATTR", "ICONVG1" and "ICONSDS1" of the module and attaches it
// to the tree; returns 1. A bitmap the module does not hold adds no image.
int InitHDF5TreeImageList(platform::HINSTANCE Instance, platform::HWND Tree);

// Inserts one item (the file item first at the root, every other item last
// under Parent) with the pictures of its kind; returns its tree item. Dims
// lists the extents fastest first.
platform::HTREEITEM InsertHDF5TreeItem(platform::HWND Tree, platform::HTREEITEM Parent, std::string_view ItemName,
                                       std::string_view FileName, std::string_view GroupName, int Kind,
                                       std::optional<int> Rank = std::nullopt,
                                       std::optional<H5T_class_t> TypeClass = std::nullopt,
                                       std::optional<std::size_t> TypeSize = std::nullopt,
                                       std::optional<std::array<int, HDF5ItemMaxRank>> Dims = std::nullopt);

}  // namespace ModuleHDF5

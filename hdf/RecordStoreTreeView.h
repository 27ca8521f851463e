// The store of the records and image lists that the tree fillers hand to a
// tree-view control. Everything kept for a tree belongs to that tree: a record
// is freed when its item is deleted (TVN_DELETEITEM reaches the tree's owner),
// the image lists and whatever remains when the tree is destroyed.
#pragma once

#include "platform/WindowTypes.h"

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace tidra {

// Keeps the record; returns the address to use as the item's data.
void* KeepTreeRecord(platform::HWND Tree, std::shared_ptr<void> Record);
template <class Record>
Record* KeepTreeRecord(platform::HWND Tree, Record record) {
    auto kept = std::make_shared<Record>(std::move(record));
    Record* address = kept.get();
    KeepTreeRecord(Tree, std::shared_ptr<void>(std::move(kept)));
    return address;
}
// Keeps an image list made for the tree. A tree holds the lists of its latest
// fill: the lists of earlier fills are destroyed when a new one is kept.
void KeepTreeImageList(platform::HWND Tree, platform::HIMAGELIST List);
// Makes the tree's image list of 16 x 16 pictures from the bitmaps named, in
// order, keeps it for the tree and hands it to the tree; each slot receives
// its picture's index (-1 for a bitmap that cannot be loaded).
void MakeTreeImageList(platform::HINSTANCE Instance, platform::HWND Tree, platform::UINT Flags,
                       std::span<int* const> Slots, std::span<const char* const> Names);
// Records kept for the tree (for every tree when Tree is null), and the
// number of image lists the store holds.
std::size_t TreeRecordCount(platform::HWND Tree = nullptr);
std::size_t TreeImageListCount();

}  // namespace tidra

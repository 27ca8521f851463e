// Types shared by the grid modules (bathymetry, horizontal grid, horizontal map)
// and the modules built on them.
#pragma once

namespace tidra {

// Index bounds of a horizontal grid: rows ILB..IUB (i, along Y) and columns
// JLB..JUB (j, along X).
struct Size2D {
    int ILB = 0;
    int IUB = 0;
    int JLB = 0;
    int JUB = 0;
    bool operator==(const Size2D&) const = default;
};

// A Size2D with every bound set to the given marker.
constexpr Size2D UnsetSize2D(int marker) { return Size2D{marker, marker, marker, marker}; }

// Integer marker of the horizontal grid and map records (the bathymetry uses NullInt).
inline constexpr int GridNullInt = -9999999;

}  // namespace tidra

// Types shared by the grid modules (bathymetry, horizontal grid, horizontal map)
// and the modules built on them.
#pragma once

#include "foundation/Arrays.h"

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

// Index bounds of a 3-D grid: a Size2D and layers KLB..KUB.
struct Size3D {
    int ILB = 0;
    int IUB = 0;
    int JLB = 0;
    int JUB = 0;
    int KLB = 0;
    int KUB = 0;
    bool operator==(const Size3D&) const = default;
};

// A Size2D with every bound set to the given marker.
constexpr Size2D UnsetSize2D(int marker) { return Size2D{marker, marker, marker, marker}; }
// A Size3D with every bound set to the given marker.
constexpr Size3D UnsetSize3D(int marker) { return Size3D{marker, marker, marker, marker, marker, marker}; }

// Array bounds of a size: (ILB:IUB, JLB:JUB[, KLB:KUB]).
constexpr Bounds<2> BoundsOf(const Size2D& s) { return Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}; }
constexpr Bounds<3> BoundsOf(const Size3D& s) { return Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}; }

// Bounds of one line of a size: ILB:IUB, JLB:JUB or KLB:KUB.
constexpr Bounds<1> ILine(const Size2D& s) { return Bounds<1>{{s.ILB}, {s.IUB}}; }
constexpr Bounds<1> JLine(const Size2D& s) { return Bounds<1>{{s.JLB}, {s.JUB}}; }
constexpr Bounds<1> ILine(const Size3D& s) { return Bounds<1>{{s.ILB}, {s.IUB}}; }
constexpr Bounds<1> JLine(const Size3D& s) { return Bounds<1>{{s.JLB}, {s.JUB}}; }
constexpr Bounds<1> KLine(const Size3D& s) { return Bounds<1>{{s.KLB}, {s.KUB}}; }

// Integer marker of the horizontal grid and map records (the bathymetry uses NullInt).
inline constexpr int GridNullInt = -9999999;

}  // namespace tidra

// A parameter field of a sediment module with its reading options: the field
// itself (3-D over the instance's bounds, or 2-D over its rows and columns),
// the default value read for it, and whether it was taken from the initial
// HDF file of an earlier run instead of the keyword data file.
#pragma once

#include "foundation/Arrays.h"

namespace tidra {

struct Characteristic3D {
    Array3D<float> Field3D;
    float DefaultValue = 0.0f;
    bool Old = false;
};

struct Characteristic2D {
    Array2D<float> Field2D;
    float DefaultValue = 0.0f;
    bool Old = false;
};

}  // namespace tidra

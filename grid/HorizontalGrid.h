// ModuleHorizontalGrid: the horizontal geometry of a model grid (corners, grid
// lines, the distances of the staggered grid, latitude, longitude and Coriolis
// frequency), computed once from the bathymetry and lent to the other modules.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"

namespace ModuleHorizontalGrid {

using tidra::Array1D;
using tidra::Array1DView;
using tidra::Array2D;
using tidra::Array2DView;
using tidra::Size2D;

// One entry of the list of father grids of a nested model.
struct FatherGridRecord {
    FatherGridRecord* Next = nullptr;
};

struct HorizontalGridInstance {
    // Grid-local positions: the X arrays over Size.JLB..JUB, the Y arrays over Size.ILB..IUB.
    Array1D<float> CenterX, CenterY, UFaceX, UFaceY, VFaceX, VFaceY, CornerLineX, CornerLineY;
    FatherGridRecord* FirstFatherGrid = nullptr;
    FatherGridRecord* LastFatherGrid = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    // Distances of the staggered grid (metres), all over Size.
    Array2D<float> VFaceLength, UFaceLength, CenterDistanceX, CenterDistanceY, CellWidthX, UFaceDistanceY,
        VFaceDistanceX, CellWidthY;
    Array2D<float> CornerX, CornerY;
    Array2D<float> GridLatitude, GridLongitude;  // degrees, cell centres
    Array2D<float> CoriolisFrequency;           // s-1
    Size2D Size = tidra::UnsetSize2D(tidra::GridNullInt);
    Size2D WorkSize = tidra::UnsetSize2D(tidra::GridNullInt);
    tidra::InstanceHeader Header;
};
using HorizontalGridHandle = HorizontalGridInstance*;
using View1D = Array1DView<const float>;
using View2D = Array2DView<const float>;

// Joins the grid behind ObjHorizontalGrid (one user more; nothing is computed),
// or builds a new grid from the bathymetry into both handles. STAT 0.
void ConstructHorizontalGrid(HorizontalGridHandle& ObjHorizontalGrid, HorizontalGridHandle& Holder,
                             ModuleBathymetry::BathymetryHandle ObjBathymetry, int* STAT = nullptr);

// The 18 arrays in their fixed order; one read lock for each view asked for.
// Status 0, or the Ready code (nothing lent) unless idle or read-locked.
void GetHorizontalGrid(HorizontalGridHandle ObjHorizontalGrid, View2D* CornerX = nullptr, View2D* CornerY = nullptr,
                       View1D* CenterX = nullptr, View1D* CenterY = nullptr, View1D* UFaceX = nullptr,
                       View1D* UFaceY = nullptr, View1D* VFaceX = nullptr, View1D* VFaceY = nullptr,
                       View1D* CornerLineX = nullptr, View1D* CornerLineY = nullptr, View2D* VFaceLength = nullptr,
                       View2D* UFaceLength = nullptr, View2D* CenterDistanceX = nullptr,
                       View2D* CenterDistanceY = nullptr, View2D* CellWidthX = nullptr,
                       View2D* UFaceDistanceY = nullptr, View2D* VFaceDistanceX = nullptr,
                       View2D* CellWidthY = nullptr, int* STAT = nullptr);
void GetGridLatitudeLongitude(HorizontalGridHandle ObjHorizontalGrid, View2D* GridLatitude = nullptr,
                              View2D* GridLongitude = nullptr, int* STAT = nullptr);
// A null handle stops; otherwise lends like GetGridLatitudeLongitude.
void GetCoriolisFrequency(HorizontalGridHandle ObjHorizontalGrid, View2D& CoriolisFrequency, int* STAT = nullptr);
// Point types 1 to 6 of the father-to-son interpolation.
void GetGridPointTypes(HorizontalGridHandle ObjHorizontalGrid, int* Type1 = nullptr, int* Type2 = nullptr,
                       int* Type3 = nullptr, int* Type4 = nullptr, int* Type5 = nullptr, int* Type6 = nullptr,
                       int* STAT = nullptr);
// Father-grid types 1 to 3.
void GetFatherGridTypes(HorizontalGridHandle ObjHorizontalGrid, int* Type1 = nullptr, int* Type2 = nullptr,
                        int* Type3 = nullptr, int* STAT = nullptr);
void GetHorizontalGridStatus(HorizontalGridHandle ObjHorizontalGrid, bool* Exists = nullptr,
                             bool* ReadLocked = nullptr, bool* WriteLocked = nullptr);

// Returns one lent view (only while read-locked; otherwise the Ready code).
void UngetHorizontalGrid(HorizontalGridHandle ObjHorizontalGrid, View1D& View, int* STAT = nullptr);
void UngetHorizontalGrid(HorizontalGridHandle ObjHorizontalGrid, View2D& View, int* STAT = nullptr);

// A holder gives up its handle; the last one destroys the grid.
void KillHorizontalGrid(HorizontalGridHandle& ObjHorizontalGrid, int* STAT = nullptr);
void AssociateHorizontalGrid(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle& NewObjHorizontalGrid);
void DeassociateHorizontalGrid(HorizontalGridHandle& ObjHorizontalGrid);
// Frees the list of father grids.
void KillFatherGridList(HorizontalGridInstance& Grid);

// The module's lock texts, which begin "FATAL_ error.".
const tidra::LockTexts& HorizontalGridLocks();
void Ready(HorizontalGridHandle ObjHorizontalGrid, int& ready);
void Write_Lock(HorizontalGridHandle ObjHorizontalGrid);
void Write_Unlock(HorizontalGridHandle ObjHorizontalGrid);
void Read_Lock(HorizontalGridHandle ObjHorizontalGrid);
void Read_Unlock(HorizontalGridHandle ObjHorizontalGrid);

}  // namespace ModuleHorizontalGrid

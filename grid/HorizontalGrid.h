// ModuleHorizontalGrid: the horizontal geometry of a model grid (corners, grid
// lines, the distances of the staggered grid, latitude, longitude and Coriolis
// frequency), computed once from the bathymetry and lent to the other modules.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"

#include <array>
#include <optional>

namespace ModuleHorizontalGrid {

using tidra::Array1D;
using tidra::Array1DView;
using tidra::Array2D;
using tidra::Array2DView;
using tidra::Size2D;

// One link of the grid to a father grid: every son point of the sets built,
// placed in the father's frame (X, Y tables) with the father cell that holds
// it (I, J tables). Tables span the son's Size; unset elements keep the nulls.
struct FatherGridRecord {
    int GridType = 1;
    Array2D<float> XCenter, YCenter, XUFace, YUFace, XVFace, YVFace, XCornerLine, YCornerLine;
    bool CenterSet = true, UFaceSet = true, VFaceSet = true, CornerLineSet = false;
    // The point interpolation's result outside the grid and where its search starts.
    float OutsideValue = tidra::NullReal;
    int SearchStartJ = tidra::GridNullInt;
    int SearchStartI = tidra::GridNullInt;
    Array2D<int> ICenter, JCenter, IUFace, JUFace, IVFace, JVFace, ICornerLine, JCornerLine;
    FatherGridRecord* Next = nullptr;
    FatherGridRecord* Prev = nullptr;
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
// ---------------------------------------------------------------------------
// Father grids.

// Links the grid to a constructed father grid (a new record at the end of its
// list). STAT 0, or the Ready code (nothing done) unless the grid is idle.
void ConstructFatherGrid(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                         std::optional<int> GridType = std::nullopt, std::optional<bool> CornerLineSet = std::nullopt,
                         std::optional<bool> CenterSet = std::nullopt, std::optional<bool> UFaceSet = std::nullopt,
                         std::optional<bool> VFaceSet = std::nullopt, int* STAT = nullptr);
// Builds one unlinked record.
void ConstructNewFatherGrid(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                            FatherGridRecord*& NewFatherGrid, int GridType, bool CenterSet, bool UFaceSet,
                            bool VFaceSet, bool CornerLineSet);
void Add_FatherGrid(HorizontalGridHandle ObjHorizontalGrid, FatherGridRecord* NewFatherGrid);
// The first record of the type; stops when there is none.
void Search_FatherGrid(HorizontalGridHandle ObjHorizontalGrid, FatherGridRecord*& FatherGrid, int GridType);
// Frees the list of father grids.
void KillFatherGridList(HorizontalGridInstance& Grid);
// The cell (I, J) that holds the point, by bisection over the lines; points
// outside the lines are clamped to the edge cells.
void LocateCell(const Array1D<float>& XLines, const Array1D<float>& YLines, float X, float Y, int ILB, int IUB,
                int JLB, int JUB, int& I, int& J);

// ---------------------------------------------------------------------------
// Point interpolation on grid lines (bilinear in the cell that holds the point).
void InterpolPoint2D(const FatherGridRecord& FatherGrid, float x, float y, float& Value, int ILB, int JLB, int IUB,
                     int JUB, const Array1D<float>& XX, const Array1D<float>& YY, const Array2D<float>& Field);
void InterpolPoint3D(const FatherGridRecord& FatherGrid, float x, float y, float& Value, int ILB, int JLB, int IUB,
                     int JUB, int K, const Array1D<float>& XX, const Array1D<float>& YY,
                     const tidra::Array3D<float>& Field);
void InterpolPoint3D8(const FatherGridRecord& FatherGrid, float x, float y, double& Value, int ILB, int JLB,
                      int IUB, int JUB, int K, const Array1D<float>& XX, const Array1D<float>& YY,
                      const tidra::Array3D<double>& Field);

// ---------------------------------------------------------------------------
// Father-to-son interpolation of fields, through the record of the father-grid
// type. STAT 0, or the Ready code (nothing done) unless idle or read-locked.
void InterpolRegularGrid2D(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                           const Array2D<float>& Field2DFather, Array2D<float>& Field2DSon,
                           const tidra::Array3D<int>* ComputeFather = nullptr, int PointType = 1, int KFather = 1,
                           int GridType = 1, int* STAT = nullptr);
void InterpolRegularGrid3D(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                           const tidra::Array3D<float>& Field3DFather, tidra::Array3D<float>& Field3DSon,
                           const tidra::Array3D<int>& ComputeFather, int PointType, int KLB, int KUB, int KSon,
                           bool Flux = false, int GridType = 1, int* STAT = nullptr);
void InterpolRegularGrid3D8(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                            const tidra::Array3D<double>& Field3DFather, tidra::Array3D<double>& Field3DSon,
                            const tidra::Array3D<int>& ComputeFather, int PointType, int KLB, int KUB, int KSon,
                            bool Flux = false, int GridType = 1, int* STAT = nullptr);
// One attempt in one father cell (values and masks: first index the row, 0
// for the lower, second the column); SideOrder is ranked on the first attempt
// when the cell holds no water.
void InterpolateInCell(float x, float y, float Y1, float Y0, float X1, float X0, float F00, float F10, float F01,
                       float F11, int m00, int m10, int m01, int m11, int Attempt, float& Value,
                       std::array<int, 4>& SideOrder, bool& Found);
float MaskedBilinear(float Y1, float Y0, float y, float X1, float X0, float x, float F00, float F10, float F01,
                     float F11, int m00, int m10, int m01, int m11);

// The module's lock texts, which begin "FATAL_ error.".
const tidra::LockTexts& HorizontalGridLocks();
void Ready(HorizontalGridHandle ObjHorizontalGrid, int& ready);
void Write_Lock(HorizontalGridHandle ObjHorizontalGrid);
void Write_Unlock(HorizontalGridHandle ObjHorizontalGrid);
void Read_Lock(HorizontalGridHandle ObjHorizontalGrid);
void Read_Unlock(HorizontalGridHandle ObjHorizontalGrid);

}  // namespace ModuleHorizontalGrid

// ModuleBathymetry: the grid and depth data of one model grid, shared by every
// module of the model; its constructor STARTBATIM, the keyword-layout reader and
// writers of the bathymetry file, and the accessors that lend its arrays.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "grid/GridTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace ModuleBathymetry {

using tidra::Array1D;
using tidra::Array1DView;
using tidra::Array2D;
using tidra::Array2DView;
using tidra::Size2D;

// Width of the file name and of the two comment lines.
inline constexpr std::size_t PathLength = 128;

// Status answered by WRITBAT_FRM when a file already exists at its path.
inline constexpr int FILE_EXISTS_ERR_ = 21;

struct BathymetryInstance {
    int Unit = tidra::NullInt;
    std::string FileName = std::string(PathLength, ' ');  // blank-padded to 128
    tidra::InstanceHeader Header;
    Size2D Size = tidra::UnsetSize2D(tidra::NullInt);
    Size2D WorkSize = tidra::UnsetSize2D(tidra::NullInt);
    std::string Comment1 = DefaultComment();
    std::string Comment2 = DefaultComment();
    // Rows WorkSize.ILB..IUB+1, columns WorkSize.JLB..JUB+1; unallocated until read.
    Array2D<float> Bathymetry;
    Array2D<float> Topography;
    bool TopographyPresent = false;
    // XX: WorkSize.JLB..JUB+2; YY: WorkSize.ILB..IUB+2.
    Array1D<float> XX;
    Array1D<float> YY;
    float OriginX = tidra::NullReal;
    float OriginY = tidra::NullReal;
    float Latitude = tidra::NullReal;
    float Longitude = tidra::NullReal;
    float GridAngle = tidra::NullReal;
    int CoordType = tidra::NullInt;
    int Zone = tidra::NullInt;
    float MaximumDepth = tidra::NullReal;
    float MinimumDepth = tidra::NullReal;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;

    static std::string DefaultComment() {
        std::string c(PathLength, ' ');
        c.replace(0, 5, "*****");
        return c;
    }
};
using BathymetryHandle = BathymetryInstance*;

// ---------------------------------------------------------------------------
// Construction and the layouts of the file.

// Joins the object behind ObjBathymetry (Holder receives it, one user more), or,
// when ObjBathymetry is null, builds a new object from the file FileName (or
// from the file named by IN_BATIM in "nomfich.dat") into both handles. The two
// handles may be the same variable. STAT is 0 on every return.
void STARTBATIM(BathymetryHandle& ObjBathymetry, BathymetryHandle& Holder,
                std::optional<std::string_view> FileName = std::nullopt, std::optional<int> IUB = std::nullopt,
                std::optional<int> JUB = std::nullopt, int* STAT = nullptr);

// Chooses the reader of the file's layout and reads the file into the object.
void LEBATIM33(BathymetryHandle ObjBathymetry, int IUB, int JUB);

// Readers of the older layouts. Each opens the file on a new unit (closing the
// one that holds it), then either rejects it (ReadOK false) or reads it whole,
// asking on the console for what it lacks (OldFormat true: the object is to be
// written again in the keyword layout). The file stays open on Unit.
// The unformatted record layouts; LEBAT0's file holds only the depths of a
// grid of IMAX rows and JMAX columns (no grid size of 1 or more: rejected).
void LEBAT1(BathymetryHandle ObjBathymetry, bool& ReadOK, bool& OldFormat);
void LEBAT2(BathymetryHandle ObjBathymetry, bool& ReadOK, bool& OldFormat);
void LEBAT0(BathymetryHandle ObjBathymetry, bool& ReadOK, bool& OldFormat, int IMAX, int JMAX);
// The text layout, in its full variant (zone, latitude and longitude in the
// file) or its short one (asked for, then the head read again).
void LEBAT_FRM(BathymetryHandle ObjBathymetry, bool& ReadOK, bool& OldFormat);

// Writes the object in the keyword layout beside its file, under the file's
// name with the extension ".new".
void BuildNewFich(BathymetryHandle ObjBathymetry);
// The name BuildNewFich writes to.
std::string NewFichName(std::string_view FileName);

// Reader of the keyword layout.
void LEBAT_FRM_KEYWORDS(BathymetryHandle ObjBathymetry, bool& ReadOK);

// Writes the object into a new file at FileName (the file must not exist).
void WRITBAT_FRM1(BathymetryHandle ObjBathymetry, std::string_view FileName);

// Writes a new file from the caller's data (2-D arrays over rows ILB..IUB+1 and
// columns JLB..JUB+1, XX over JLB..JUB+2, YY over ILB..IUB+2). STAT 21 and
// nothing written when a file exists at the path.
void WRITBAT_FRM(std::string_view FileName, Array2DView<const float> Bathymetry, Array1DView<const float> XX,
                 Array1DView<const float> YY, std::string_view Comment1, std::string_view Comment2, int ILB,
                 int IUB, int JLB, int JUB, int CoordType, float OriginX, float OriginY, int Zone, float GridAngle,
                 float Latitude, float Longitude, const Array2DView<const float>* Topography = nullptr,
                 int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Accessors. Each answers the Ready code (1, 8, -99) and does nothing unless the
// object is idle or read-locked. Array accessors keep one read lock per view
// until the matching Unget.

void GetBathymetry(BathymetryHandle ObjBathymetry, Array2DView<const float>& Bathymetry, int* STAT = nullptr);
// The depths lent for correction in place (the geometry's bathymetry check):
// the same gate and read lock as GetBathymetry, given back with UngetBathymetry2D.
void GetBathymetryWritable(BathymetryHandle ObjBathymetry, Array2DView<float>& Bathymetry, int* STAT = nullptr);
void GetTopography(BathymetryHandle ObjBathymetry, Array2DView<const float>& Topography, int* STAT = nullptr);
void GetTopographyPresent(BathymetryHandle ObjBathymetry, bool& TopographyPresent, int* STAT = nullptr);
void GetBathymetryFile(BathymetryHandle ObjBathymetry, int* Unit = nullptr, std::string* FileName = nullptr,
                       int* STAT = nullptr);
// The bounds in the order ILB, JLB, IUB, JUB of Size, then of WorkSize.
void GetGridSize(BathymetryHandle ObjBathymetry, int* SizeILB = nullptr, int* SizeJLB = nullptr,
                 int* SizeIUB = nullptr, int* SizeJUB = nullptr, int* WorkILB = nullptr, int* WorkJLB = nullptr,
                 int* WorkIUB = nullptr, int* WorkJUB = nullptr, int* STAT = nullptr);
void GetGridOrigin(BathymetryHandle ObjBathymetry, float& OriginX, float& OriginY, int* STAT = nullptr);
void GetLatitudeLongitude(BathymetryHandle ObjBathymetry, float* Latitude = nullptr, float* Longitude = nullptr,
                          int* STAT = nullptr);
void GetGridZone(BathymetryHandle ObjBathymetry, int& Zone, int* STAT = nullptr);
void GetCoordType(BathymetryHandle ObjBathymetry, int& CoordType, int* STAT = nullptr);
void GetGridAngle(BathymetryHandle ObjBathymetry, float& GridAngle, int* STAT = nullptr);
void GetGridXX(BathymetryHandle ObjBathymetry, Array1DView<const float>& XX, int* STAT = nullptr);
void GetGridYY(BathymetryHandle ObjBathymetry, Array1DView<const float>& YY, int* STAT = nullptr);
void GetMaximumDepth(BathymetryHandle ObjBathymetry, float& MaximumDepth, int* STAT = nullptr);
void GetMinimumDepth(BathymetryHandle ObjBathymetry, float& MinimumDepth, int* STAT = nullptr);

// The six coordinate-type codes, 1 to 6, to the outputs present.
void GetCoordTypeList(int* GEOG = nullptr, int* UTM = nullptr, int* MIL_PORT = nullptr,
                      int* SIMPLE_GEOG = nullptr, int* GRID_COORD = nullptr, int* CIRCULAR = nullptr);

// Releases of lent arrays: only on a read-locked object (status 0); otherwise the
// Ready code and nothing changes.
void UngetBathymetry1D(BathymetryHandle ObjBathymetry, Array1DView<const float>& View, int* STAT = nullptr);
void UngetBathymetry2D(BathymetryHandle ObjBathymetry, Array2DView<const float>& View, int* STAT = nullptr);
void UngetBathymetry2D(BathymetryHandle ObjBathymetry, Array2DView<float>& View, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Holders.

// A holder gives up its handle; the last one destroys the object.
void DeassociateObjBathymetry(BathymetryHandle& ObjBathymetry, int* STAT = nullptr);
// Destroys the object unconditionally.
void KillBathymetry(BathymetryHandle& ObjBathymetry);
void AssociateBathymetry(BathymetryHandle ObjBathymetry, BathymetryHandle& NewObjBathymetry);
void DetachBathymetry(BathymetryHandle& ObjBathymetry);
void GetBathymetryStatus(BathymetryHandle ObjBathymetry, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                         bool* WriteLocked = nullptr);

// ---------------------------------------------------------------------------
// Status and locks.
// The module's lock texts.
const tidra::LockTexts& BathymetryLocks();
void Ready(BathymetryHandle ObjBathymetry, int& ready);
void Write_Lock(BathymetryHandle ObjBathymetry);
void Write_Unlock(BathymetryHandle ObjBathymetry);
void Read_Lock(BathymetryHandle ObjBathymetry);
void Read_Unlock(BathymetryHandle ObjBathymetry);

}  // namespace ModuleBathymetry

// ModuleGeometry: the vertical discretisation of a model grid. The domain file
// stacks vertical domains from the bottom to the surface; the geometry numbers
// their layers, checks the bathymetry against them, finds the bottom layer of
// every water column and, at every computation, places the layer interfaces
// and derives thicknesses, areas, volumes and water columns from them.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

#include <optional>
#include <string>
#include <string_view>

namespace ModuleGeometry {

using tidra::Array1D;
using tidra::Array2D;
using tidra::Array2DView;
using tidra::Array3D;
using tidra::Array3DView;
using tidra::Size3D;

// Width of the domain file path and of the reader's message.
inline constexpr std::size_t PathLength = 128;

// Markers of values never set.
inline constexpr int NullInt = tidra::GridNullInt;  // -9999999
inline constexpr float NullReal = tidra::NullReal;  // -9.9e15

// Domain types.
inline constexpr int FIXSPACING = 1;
inline constexpr int SIGMA = 2;
inline constexpr int LAGRANGIAN = 4;
inline constexpr int CARTESIAN = 5;
inline constexpr int HARMONIC = 6;
inline constexpr int FIXSEDIMENT = 7;

// Result of GetDomainsFromFile on failure.
inline constexpr int DOMAIN_READ_ERR_ = 101;

// One vertical domain: a node of the geometry's domain list.
struct DomainRecord {
    int ID = NullInt;
    int DomainType = NullInt;
    int NumberOfLayers = NullInt;
    int UpperLayer = 0;
    int LowerLayer = NullInt;
    float DomainDepth = NullReal;
    float TotalThickness = NullReal;
    Array1D<float> LayerThickness;  // indexed by layer number
    float ToleranceDepth = NullReal;
    float MinInitialLayerThickness = NullReal;
    float MinEvolveLayerThickness = NullReal;
    float GridMovementDump = NullReal;
    float DisplacementLimit = NullReal;
    int InitializationMethod = NullInt;
    int Equidistant = NullInt;
    DomainRecord* Next = nullptr;  // the next domain upward
    DomainRecord* Prev = nullptr;  // the next domain downward
};

// True for CARTESIAN, HARMONIC and LAGRANGIAN initialised as CARTESIAN.
bool HasAbsoluteThickness(const DomainRecord& Domain);

struct GeometryInstance {
    int FacesOption = 0;
    Array3D<float> SZZ;
    Array3D<float> CenterDistance;
    Array3D<float> CellThickness;
    Array3D<float> FaceThicknessU;
    Array3D<float> FaceThicknessV;
    Array3D<float> InitialSZZ;
    Array3D<float> CellCenterZ;
    Array3D<float> FaceAreaU;
    Array3D<float> FaceAreaV;
    Array3D<double> CellVolume;
    Array3D<double> FaceVolumeU;
    Array3D<double> FaceVolumeV;
    Array3D<double> CellVolumeOld;
    Array2D<float> WaterColumnFaceU;
    Array2D<float> WaterColumnFaceV;
    Array2D<float> WaterColumnCell;
    float MinimumDepth = NullReal;
    DomainRecord* FirstDomain = nullptr;  // the bottom domain
    DomainRecord* LastDomain = nullptr;   // the domain at the surface
    Array2D<int> KFloorZ;
    Array2D<int> KFloorU;
    Array2D<int> KFloorV;
    Array2D<int> KFloorDomain;
    ModuleTime::DateTime ActualTime;  // every field -9.9e15 until set
    Size3D Size = tidra::UnsetSize3D(NullInt);
    Size3D WorkSize = tidra::UnsetSize3D(NullInt);
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    std::string DomainFile;        // blank-padded to 128 when set
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
};
using GeometryHandle = GeometryInstance*;

using View2DInt = Array2DView<const int>;
using View2DReal4 = Array2DView<const float>;
using View3DReal4 = Array3DView<const float>;
using View3DReal8 = Array3DView<const double>;

// ---------------------------------------------------------------------------
// Construction.

// Joins the object behind ObjGeometry (Holder receives it, one user more), or
// builds a new one on the caller's bathymetry, horizontal grid and horizontal
// map into both handles. The domain file is DomainFile when given, otherwise
// the DOMAIN entry of the file-name list. STAT 0 on every return.
void ConstructGeometry(GeometryHandle& ObjGeometry, GeometryHandle& Holder,
                       ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                       ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                       ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap, const ModuleTime::DateTime& ActualTime,
                       std::optional<std::string_view> DomainFile = std::nullopt, int* STAT = nullptr);
// Construction steps.
void ConstructGlobalVariables(GeometryInstance& Geometry, std::optional<std::string_view> DomainFile);
void AllocateVariables(GeometryInstance& Geometry);
void ConstructKFloor(GeometryInstance& Geometry);

// Reads the domain file named by Geometry.DomainFile into the domain list,
// MinimumDepth and FacesOption. 0, or 101 with the failure's text in Message
// (cut or blank-padded to its length, 128 when it starts empty).
int GetDomainsFromFile(GeometryInstance& Geometry, std::string& Message);
// Links a domain into the list at its place (fixed-spacing domains at the
// head, the others by descending DomainDepth).
void AddDomain(GeometryInstance& Geometry, DomainRecord* Domain);
// A new domain with the defaults of a new domain.
DomainRecord* CreateDomain();
// Layer bounds, layer numbers and the checks of the domain sequence.
void ComputeLayers(GeometryInstance& Geometry);
// Moves depths that would leave a sliver of a layer onto the interface above;
// writes a corrected bathymetry file and stops when a move matters.
void VerifyBathymetry(GeometryInstance& Geometry);

// ---------------------------------------------------------------------------
// Computation. Both act only on an idle object (otherwise STAT is its Ready
// code); the arrays given must cover the WorkSize of the geometry.

void ComputeInitialGeometry(GeometryHandle ObjGeometry, Array3DView<const int> WaterPoints3D,
                            Array2DView<const float> SurfaceElevation, bool KeepSZZ,
                            const ModuleTime::DateTime& ActualTime, int* STAT = nullptr);
// VerticalVelocity (over WorkSize with K up to KUB+1) and TimeStep are needed
// when the list holds a Lagrangian or fixed-sediment domain.
void ComputeVerticalGeometry(GeometryHandle ObjGeometry, Array3DView<const int> WaterPoints3D,
                             Array2DView<const float> SurfaceElevation, const ModuleTime::DateTime& ActualTime,
                             const Array3DView<const float>* VerticalVelocity = nullptr,
                             const float* TimeStep = nullptr, const Array3DView<const float>* VolumeFactor = nullptr,
                             int* STAT = nullptr);
// Layer interfaces: ComputeMode 1 initial, 2 evolving.
void ComputeSZZ(GeometryInstance& Geometry, Array2DView<const float> SurfaceElevation, int ComputeMode,
                const Array3DView<const float>* VerticalVelocity = nullptr, const float* TimeStep = nullptr);
// Cell-centre heights over WorkSize.
void ComputeCellCenterZ(GeometryHandle ObjGeometry);

// ---------------------------------------------------------------------------
// Accessors. Each acts on an idle or read-locked object (otherwise STAT is its
// Ready code and nothing is lent); every view handed out holds one read lock
// until its Unget. A time given must equal the geometry's time, or the
// program stops.

void GetGeometrySize(GeometryHandle ObjGeometry, int* ILB = nullptr, int* IUB = nullptr, int* JLB = nullptr,
                     int* JUB = nullptr, int* KLB = nullptr, int* KUB = nullptr, int* WorkILB = nullptr,
                     int* WorkIUB = nullptr, int* WorkJLB = nullptr, int* WorkJUB = nullptr, int* WorkKLB = nullptr,
                     int* WorkKUB = nullptr, int* STAT = nullptr);
void GetGeometryMinWaterColumn(GeometryHandle ObjGeometry, float& MinWaterColumn, int* STAT = nullptr);
void GetGeometryDistances(GeometryHandle ObjGeometry, View3DReal4* SZZ = nullptr, View3DReal4* CenterDistance = nullptr,
                          View3DReal4* CellThickness = nullptr, View3DReal4* FaceThicknessU = nullptr,
                          View3DReal4* FaceThicknessV = nullptr, View3DReal4* CellCenterZ = nullptr,
                          const ModuleTime::DateTime* ActualTime = nullptr, int* STAT = nullptr);
void GetGeometryAreas(GeometryHandle ObjGeometry, View3DReal4* FaceAreaU = nullptr, View3DReal4* FaceAreaV = nullptr,
                      const ModuleTime::DateTime* ActualTime = nullptr, int* STAT = nullptr);
void GetGeometryVolumes(GeometryHandle ObjGeometry, View3DReal8* CellVolume = nullptr,
                        View3DReal8* FaceVolumeU = nullptr, View3DReal8* FaceVolumeV = nullptr,
                        View3DReal8* CellVolumeOld = nullptr, const ModuleTime::DateTime* ActualTime = nullptr,
                        int* STAT = nullptr);
void GetGeometryKFloor(GeometryHandle ObjGeometry, View2DInt* KFloorZ = nullptr, View2DInt* KFloorU = nullptr,
                       View2DInt* KFloorV = nullptr, View2DInt* KFloorDomain = nullptr, int* STAT = nullptr);
void GetGeometryWaterColumn(GeometryHandle ObjGeometry, View2DReal4* WaterColumnCell = nullptr,
                            View2DReal4* WaterColumnFaceU = nullptr, View2DReal4* WaterColumnFaceV = nullptr,
                            const ModuleTime::DateTime* ActualTime = nullptr, int* STAT = nullptr);

// Releases: only on a read-locked object (the view cleared, one read lock
// given back); otherwise the Ready code and nothing changes.
void UngetGeometry2Dinteger(GeometryHandle ObjGeometry, View2DInt& View, int* STAT = nullptr);
void UngetGeometry2Dreal4(GeometryHandle ObjGeometry, View2DReal4& View, int* STAT = nullptr);
void UngetGeometry3Dreal4(GeometryHandle ObjGeometry, View3DReal4& View, int* STAT = nullptr);
void UngetGeometry3Dreal8(GeometryHandle ObjGeometry, View3DReal8& View, int* STAT = nullptr);

// The restart arrays SZZ, InitialSZZ, CellThickness and CellVolumeOld over
// Size, one framed record per value, on an open unformatted unit. Only on an
// idle object (otherwise STAT is its Ready code).
void ReadGeometry(GeometryHandle ObjGeometry, int Unit, int* STAT = nullptr);
void WriteGeometry(GeometryHandle ObjGeometry, int Unit, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Holders, status and locks.

// A holder gives up its handle; the last one destroys the object and
// releases its bathymetry, horizontal grid and horizontal map.
void KillGeometry(GeometryHandle& ObjGeometry, int* STAT = nullptr);
void DeallocateVariables(GeometryInstance& Geometry);
// Unlinks the list member with Domain's ID and frees Domain; the link is cleared.
void RemoveDomain(GeometryInstance& Geometry, DomainRecord*& Domain);
void AssociateGeometry(GeometryHandle ObjGeometry, GeometryHandle& NewObjGeometry);
void DeassociateGeometry(GeometryHandle& ObjGeometry);
void GetGeometryStatus(GeometryHandle ObjGeometry, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                       bool* WriteLocked = nullptr);

// The module's lock texts.
const tidra::LockTexts& GeometryLocks();
void Ready(GeometryHandle ObjGeometry, int& ready);
void Write_Lock(GeometryHandle ObjGeometry);
void Write_Unlock(GeometryHandle ObjGeometry);
void Read_Lock(GeometryHandle ObjGeometry);
void Read_Unlock(GeometryHandle ObjGeometry);

}  // namespace ModuleGeometry

// ModuleBoxDif: boxes of a model grid read from a box file, lent as 2-D and
// 3-D box maps to the modules that give fields box by box, and the per-box
// sums of the modules that report box budgets. This header holds the box
// object's construction, its accessors and releases, the integrations over
// the boxes and their HDF output, its destruction, the status and the four
// locks.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

#include <optional>
#include <string>
#include <string_view>

namespace ModuleBoxDif {

// The box instance; its record belongs to the box module.
struct BoxDifObject;
using BoxDifHandle = BoxDifObject*;

// A box number of each cell: -999999 outside every box, 0 in the environment
// box (only when it is set up), otherwise the box from 1.
using Boxes2DView = tidra::Array2DView<const int>;
using Boxes3DView = tidra::Array3DView<const int>;
// Box sums on the diagonal, net transports between boxes off it (0 to M).
using BoxMatrixView = tidra::Array2DView<const float>;
// A list of names for box series; given but not allocated means no series.
using NameList = tidra::Array1D<std::string>;

const tidra::LockTexts& BoxDifLocks();

// Joins the instance behind ObjBoxDif (one user more, nothing else looked at),
// or builds a new one into NewObjBoxDif: shares the holder's clock (which must
// exist), bathymetry, geometry, 3-D map, horizontal map and horizontal grid,
// reads the box file into the box maps, and with an output file writes the
// maps to it. Neither a box file nor an output file: both are taken from the
// file-name list. Hmin is used where the box file has no minimum of its own;
// ExternalFluxes replaces the box file's choice of the environment box. The
// two handles may be the same variable. STAT 0; every failure stops.
void StartBoxDif(BoxDifHandle& ObjBoxDif, BoxDifHandle& NewObjBoxDif,
                 ModuleBathymetry::BathymetryHandle& ObjBathymetry, ModuleGeometry::GeometryHandle& ObjGeometry,
                 ModuleTime::ComputeTimeHandle ObjTime, ModuleMap::MapHandle& ObjMap,
                 ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
                 ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                 std::optional<float> Hmin = std::nullopt, std::optional<std::string_view> BoxFileName = std::nullopt,
                 std::optional<std::string_view> OutputFileName = std::nullopt,
                 const NameList* PropertyNames = nullptr, const NameList* RateNames = nullptr,
                 std::optional<bool> ExternalFluxes = std::nullopt, int* STAT = nullptr);

// Whether an instance exists and which lock flags it holds (false for all
// three without an instance); no status, no lock.
void GetBoxDifStatus(BoxDifHandle ObjBoxDif, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                     bool* WriteLocked = nullptr);

// Accessors: on an idle or read-locked instance, status 0; otherwise the
// Ready code and nothing done.
// The number of polygons and of 3-D boxes (the environment box not counted).
void GetNumberOfBoxes(BoxDifHandle ObjBoxDif, int* NumberOfBoxes2D = nullptr, int* NumberOfBoxes3D = nullptr,
                      int* STAT = nullptr);
// Lend a box map under a read lock until its release.
void GetBoxes2D(BoxDifHandle ObjBoxDif, Boxes2DView& Boxes2D, int* STAT = nullptr);
void GetBoxes3D(BoxDifHandle ObjBoxDif, Boxes3DView& Boxes3D, int* STAT = nullptr);
// Lends the box matrix (released by UngetBoxDif2D); Name receives the name of
// the last property integrated, blank-padded to 128 characters.
void GetBoxMatrix(BoxDifHandle ObjBoxDif, BoxMatrixView& BoxMatrix, std::string* Name = nullptr,
                  int* STAT = nullptr);

// Releases: only while read-locked the view is cleared and one read lock
// given back; otherwise the Ready code and the view untouched.
void UngetBoxDif2D(BoxDifHandle ObjBoxDif, Boxes2DView& View, int* STAT = nullptr);
void UngetBoxDif2D(BoxDifHandle ObjBoxDif, BoxMatrixView& View, int* STAT = nullptr);
void UngetBoxDif3D(BoxDifHandle ObjBoxDif, Boxes3DView& View, int* STAT = nullptr);

// The per-box sums of a property at the clock's time: the amount of Field3D
// in every box on the diagonal of the box matrix, the net transport of the
// fluxes between boxes off it, under the property's name. STAT 0 or the
// instance's Ready code.
void BoxDif3D(BoxDifHandle ObjBoxDif, tidra::Array3DView<const double> FluxX, tidra::Array3DView<const double> FluxY,
              tidra::Array3DView<const double> FluxZ, std::string_view Name, tidra::Array3DView<const double> Field3D,
              int* STAT = nullptr);
// The same from the 2-D box map, with face fluxes and amounts of the columns.
void BoxDif2D(BoxDifHandle ObjBoxDif, tidra::Array2DView<const double> FluxX2D,
              tidra::Array2DView<const double> FluxY2D, std::string_view Name,
              tidra::Array2DView<const double> Field2D, int* STAT = nullptr);
// The per-box sums of a rate at the clock's time, under the rate's name; the
// box matrix and the property's name are left alone. STAT 0 or the
// instance's Ready code.
void BoxDifWqRate3D(BoxDifHandle ObjBoxDif, std::string_view RateName, tidra::Array3DView<const float> Rate3D,
                    int* STAT = nullptr);
void BoxDifWqRate2D(BoxDifHandle ObjBoxDif, std::string_view RateName, tidra::Array2DView<const float> Rate2D,
                    int* STAT = nullptr);
// Writes the box matrix of the last integration as output instant
// OutputNumber of the box HDF file. STAT 0; 19 when the sums are not of the
// clock's time; 20 without a box HDF file; or the Ready code.
void BoxDifOutPut(BoxDifHandle ObjBoxDif, int OutputNumber, int* STAT = nullptr);

// A holder gives up its handle; the last one closes the files, releases the
// shared modules and frees the instance. STAT: 0; 1 no instance; 12 no users.
void KillBoxDif(BoxDifHandle& ObjBoxDif, int* STAT = nullptr);
// One holder fewer, its handle cleared. STAT: 0; 1 no instance.
void DeassociateAppBoxDif(BoxDifHandle& ObjBoxDif, int* STAT = nullptr);

// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(BoxDifHandle ObjBoxDif, int& ready);
void Write_Lock(BoxDifHandle ObjBoxDif);
void Write_Unlock(BoxDifHandle ObjBoxDif);
void Read_Lock(BoxDifHandle ObjBoxDif);
void Read_Unlock(BoxDifHandle ObjBoxDif);

}  // namespace ModuleBoxDif

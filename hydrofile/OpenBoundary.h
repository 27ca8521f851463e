// ModuleOpenBoundary: the water level imposed at the open-boundary points of a
// grid, with its reference level, the level of the previous call and two
// velocity fields. With the tide on the values come from the tide gauges of
// the tides file: the first gauge along the whole boundary when there are one
// or two, otherwise the covered gauges spread by linear interpolation over a
// triangulation of their positions. A linear slow start ramps the level from
// the reference level to the gauge level.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "geometry/Triangulation.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"
#include "grid/HorizontalMap.h"
#include "hydrofile/Gauge.h"

#include <vector>

namespace ModuleOpenBoundary {

using View2D = tidra::Array2DView<const float>;

// Direction codes of GetImposedDirectionalField.
inline constexpr int DirectionX = 1;
inline constexpr int DirectionY = 2;

struct OpenBoundaryObject {
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    ModuleTime::DateTime InitialTime;
    tidra::Size2D Size = tidra::UnsetSize2D(tidra::NullInt);
    tidra::Size2D WorkSize = tidra::UnsetSize2D(tidra::NullInt);
    // Per gauge, in list order (only with the tide on).
    std::vector<float> GaugeWaterLevel;
    std::vector<float> GaugeCovered;
    std::vector<float> GaugeRefLevel;
    std::vector<float> GaugeVelU;
    std::vector<float> GaugeVelV;
    std::vector<float> GaugeX;  // filled with three gauges or more
    std::vector<float> GaugeY;
    tidra::Array2D<float> ImposedElevation;
    tidra::Array2D<float> OldImposedElevation;
    float MeanLevel = 0.0f;
    tidra::Array2D<float> BoundaryReferenceLevel;
    float InitialElevation = 0.0f;
    tidra::Array2D<float> BoundaryVelocityU;
    tidra::Array2D<float> BoundaryVelocityV;
    bool Tide = false;
    float SlowStart = 0.0f;  // seconds
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleGauge::GaugeHandle ObjGauge = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleTriangulation::TriangulationHandle ObjTriangulation = nullptr;
    // The gauges (0-based list positions) the triangulation holds, in list order.
    std::vector<int> TriangulatedGauges;
};
using OpenBoundaryHandle = OpenBoundaryObject*;

// Builds the instance into both handles, or joins the one behind
// ObjOpenBoundary. The handles may be the same variable. Status 0.
void ConstructOpenBoundary(OpenBoundaryHandle& ObjOpenBoundary, OpenBoundaryHandle& OpenBoundaryID,
                           ModuleBathymetry::BathymetryHandle ObjBathymetry,
                           ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap,
                           ModuleTime::ComputeTimeHandle ObjTime, bool Tide, float InitialElevation, float SlowStart,
                           int* STAT = nullptr);
// The reference level at the open-boundary points (a construction step).
void ComputeReferenceLevel(OpenBoundaryObject& OpenBoundary);

// Recomputes the imposed fields for Time (idle instance; otherwise the Ready code).
void Modify_OpenBoundary(OpenBoundaryHandle ObjOpenBoundary, const ModuleTime::DateTime& Time, int* STAT = nullptr);

// Accessors (idle or read-locked instance; otherwise the Ready code and
// nothing lent). Each view lent holds one read lock until UngetOpenBoundary2D.
void GetImposedElevation(OpenBoundaryHandle ObjOpenBoundary, View2D& ImposedElevation, int* STAT = nullptr);
void GetOpenBoundaryFieldB(OpenBoundaryHandle ObjOpenBoundary, View2D& OldImposedElevation, int* STAT = nullptr);
void GetOpenBoundaryFieldC(OpenBoundaryHandle ObjOpenBoundary, View2D& BoundaryReferenceLevel, int* STAT = nullptr);
// Direction 1 lends the X velocity, 2 the Y velocity; any other gives -99.
void GetImposedDirectionalField(OpenBoundaryHandle ObjOpenBoundary, View2D& Field, int Direction,
                                int* STAT = nullptr);
void GetDirectionCodes(OpenBoundaryHandle ObjOpenBoundary, int* XCode = nullptr, int* YCode = nullptr,
                       int* STAT = nullptr);
void GetImposedWaveOption(OpenBoundaryHandle ObjOpenBoundary, bool& Value, int* STAT = nullptr);
// Takes no lock.
void GetBoundaryMeanLevel(OpenBoundaryHandle ObjOpenBoundary, float& Value, int* STAT = nullptr);
// Ends a loan (read-locked instance only; otherwise the Ready code).
void UngetOpenBoundary2D(OpenBoundaryHandle ObjOpenBoundary, View2D& View, int* STAT = nullptr);
void GetOpenBoundaryStatus(OpenBoundaryHandle ObjOpenBoundary, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                           bool* WriteLocked = nullptr);

// A holder gives up its handle; the last one destroys the instance. Status 1
// without an instance, 12 without users.
void KillOpenBoundary(OpenBoundaryHandle& ObjOpenBoundary, int* STAT = nullptr);
void AssociateOpenBoundary(OpenBoundaryHandle ObjOpenBoundary, OpenBoundaryHandle& NewObjOpenBoundary);
void DeassociateAppOpenBoundary(OpenBoundaryHandle& ObjOpenBoundary);

const tidra::LockTexts& OpenBoundaryLocks();
void Ready(OpenBoundaryHandle ObjOpenBoundary, int& ready);
void Write_Lock(OpenBoundaryHandle ObjOpenBoundary);
void Write_Unlock(OpenBoundaryHandle ObjOpenBoundary);
void Read_Lock(OpenBoundaryHandle ObjOpenBoundary);
void Read_Unlock(OpenBoundaryHandle ObjOpenBoundary);

}  // namespace ModuleOpenBoundary

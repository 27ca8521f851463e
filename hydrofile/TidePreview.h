// ModuleTidePreview: the tide at each output instant of a run, computed before
// the run starts: the predicted level, the current tidal range (last high
// water minus last low water) and the time since the last high water. The
// gauges' levels are stepped every 60 seconds from one day before the first
// instant; high and low water are found from the rise and fall of the level.
// The level is the first gauge's, or, at a point given by the caller, the
// covered gauges' levels interpolated over a triangulation of their positions.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "geometry/Triangulation.h"
#include "grid/Bathymetry.h"
#include "hydrofile/Gauge.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ModuleTidePreview {

// A per-instant list, entry k for the k-th output instant (from 1).
using ListView = tidra::Array1DView<const float>;

// Seconds between two prediction steps.
inline constexpr float PreviewStep = 60.0f;

struct TidePreviewRecord {
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    tidra::Array1D<float> TideLevel;
    tidra::Array1D<float> TidalRange;
    tidra::Array1D<float> TimeSinceHighWater;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleGauge::GaugeHandle ObjGauge = nullptr;
    ModuleTriangulation::TriangulationHandle ObjTriangulation = nullptr;
    // Per gauge, in list order.
    std::vector<float> GaugeWaterLevel;
    std::vector<float> GaugeCovered;
    std::vector<float> GaugeX;  // filled only in point mode
    std::vector<float> GaugeY;
    // The gauges (0-based list positions) the triangulation holds, in list order.
    std::vector<int> TriangulatedGauges;
};
using TidePreviewHandle = TidePreviewRecord*;

// Builds and fills the preview over the first N output instants into both
// handles, or joins the preview behind ObjTidePreview (nothing is computed).
// The handles may be the same variable. A point (X and Y) with three gauges
// or more interpolates the covered gauges there.
void ConstructTidePreview(TidePreviewHandle& ObjTidePreview, TidePreviewHandle& TidePreviewID,
                          ModuleBathymetry::BathymetryHandle ObjBathymetry, ModuleTime::ComputeTimeHandle ObjTime,
                          std::span<const ModuleTime::DateTime> OutputInstants, int N,
                          std::optional<float> X = std::nullopt, std::optional<float> Y = std::nullopt,
                          int* STAT = nullptr);

// Lends each list asked for under a read lock of its own (idle or read-locked
// preview; otherwise the Ready code and nothing lent).
void GetTidePreview(TidePreviewHandle ObjTidePreview, ListView* TideLevel = nullptr, ListView* TidalRange = nullptr,
                    ListView* TimeSinceHighWater = nullptr, int* STAT = nullptr);
// Removes one read lock (read-locked preview; otherwise the Ready code).
void UngetTidePreview(TidePreviewHandle ObjTidePreview, int* STAT = nullptr);

// A holder gives up its handle; the last one destroys the preview. Status 1
// without a preview, 12 without users.
void KillTidePreview(TidePreviewHandle& ObjTidePreview, int* STAT = nullptr);
void DeassociateAppTidePreview(TidePreviewHandle& ObjTidePreview);
void AssociateTidePreview(TidePreviewHandle ObjTidePreview, TidePreviewHandle& NewObjTidePreview);
void GetTidePreviewStatus(TidePreviewHandle ObjTidePreview, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                          bool* WriteLocked = nullptr);

// The tide at a run's output instants, as an output set-up takes it: builds a
// preview over the N instants into ObjTidePreview, copies its tidal range and
// time since high water into TidalRange and TimeSinceHighWater (indices 1 to
// N), gives both lists back and destroys the preview. A failing call ends in
// a fatal report whose message is ErrorPrefix followed by "ERR04" (the
// construction), "ERR05" (the lists), "ERR06", "ERR07" (the two releases) or
// "ERR08" (the kill).
void CopyTideAtOutputs(TidePreviewHandle& ObjTidePreview, ModuleBathymetry::BathymetryHandle ObjBathymetry,
                       ModuleTime::ComputeTimeHandle ObjTime, std::span<const ModuleTime::DateTime> OutputInstants,
                       int N, tidra::Array1D<float>& TidalRange, tidra::Array1D<float>& TimeSinceHighWater,
                       std::string_view ErrorPrefix);

const tidra::LockTexts& TidePreviewLocks();
void Ready(TidePreviewHandle ObjTidePreview, int& ready);
void Write_Lock(TidePreviewHandle ObjTidePreview);
void Write_Unlock(TidePreviewHandle ObjTidePreview);
void Read_Lock(TidePreviewHandle ObjTidePreview);
void Read_Unlock(TidePreviewHandle ObjTidePreview);

}  // namespace ModuleTidePreview

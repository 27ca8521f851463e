// The water-point map's compute faces, open points and imposed open-boundary
// faces.
#include "geometry/Map.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/Vectorize.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>

namespace ModuleMap {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MT = ModuleTime;
namespace ED = ModuleEnterData;

namespace {

// A whole mask cleared, shared among the threads.
void Clear(Array3D<int>& mask) {
    // The pieces are offsets into the mask's flat storage, so the clearing also reaches the cells
    // outside the work size. The loops that follow rely on that, because they leave many edge
    // faces unwritten.
    ParallelPieces(mask.Size(), [&mask](std::size_t begin, std::size_t end) {
        std::fill(mask.begin() + begin, mask.begin() + end, 0);
    });
}

// A fatal report of an internal error.
[[noreturn]] void Internal(const char* text) {
    ED::ReportError(ED::FATAL, ED::INTERNAL, text);
    Stop(text);  // not reached: a fatal report stops
}

// A view of the horizontal map, given back with the stop given.
LentView<HM::MapView> HorizontalMapView(MapInstance& Map, std::function<void()> onGiveBackFailure) {
    // The guard is built empty and is filled later by the caller's Take. Its closure keeps a
    // reference to Map and a copy of the failure action, so the guard must not outlive the map.
    return LentView<HM::MapView>(HeaderOf(Map.ObjHorizontalMap), [&Map, onGiveBackFailure](HM::MapView& view) {
        int stat = 0;
        HM::UngetHorizontalMap(Map.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) onGiveBackFailure();
    });
}

LentView<GEO::View2DInt> GeometryView(MapInstance& Map, std::function<void()> onGiveBackFailure) {
    return LentView<GEO::View2DInt>(HeaderOf(Map.ObjGeometry), [&Map, onGiveBackFailure](GEO::View2DInt& view) {
        int stat = 0;
        GEO::UngetGeometry2Dinteger(Map.ObjGeometry, view, &stat);
        if (stat != SUCCESS_) onGiveBackFailure();
    });
}

// The lambda keeps the pointer and not the characters, so the text must still exist when the view
// is given back. The callers here pass string literals, which last for the whole program.
auto PlainStop(const char* text) {
    return [text] { Stop(text); };
}
auto InternalStop(const char* text) {
    return [text] { Internal(text); };
}

// The arrays given to a setter must have the map's bounds.
template <class T>
void RequireMapBounds(const MapInstance& Map, const Array3DView<const T>& array, const char* routine) {
    // A null view is turned down before its bounds are read. The bounds must match exactly,
    // because the setters then copy or index these arrays with the map's own indices and make no
    // further check.
    if (array.IsNull() || array.GetBounds() != BoundsOf(Map.Size))
        Stop(std::string(routine) + " - ModuleMap - the arrays given do not have the bounds of the map");
}

// Runs a modifying operation under the write lock of an idle map.
template <class F>
void Modify(MapHandle map, int* STAT, F&& work) {
    // On refusal Enter has already dealt with STAT, and the work never runs. On success STAT is
    // written only after the lock is released, so a caller who sees SUCCESS_ finds the map idle
    // again.
    if (!Enter(Gate::Modify, HeaderOf(map), STAT)) return;
    ScopedWriteLock lock(HeaderOf(map), MapLocks());
    std::forward<F>(work)(*map);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace

// ---------------------------------------------------------------------------
// The four ways to set the compute faces.

void UpdateComputeFaces3D(MapHandle ObjMap, Array2DView<const float> WaterLevel, const MT::DateTime& ActualTime,
                          int* STAT) {
    // The borrowed water level is only read during this call. The step stamps the time itself, so
    // nothing is left to do here after it returns.
    Modify(ObjMap, STAT, [&](MapInstance& map) { UpdatePrivateCompFaces3D(map, WaterLevel, ActualTime); });
}

void SetComputeFaces3D(MapHandle ObjMap, Array3DView<const int> ComputeFacesU3D, Array3DView<const int> ComputeFacesV3D,
                       const MT::DateTime& ActualTime, int* STAT) {
    // Both arrays are checked before either is copied, so a wrong V array stops the program before
    // the U mask has changed.
    Modify(ObjMap, STAT, [&](MapInstance& map) {
        RequireMapBounds(map, ComputeFacesU3D, "SetComputeFaces3D");
        RequireMapBounds(map, ComputeFacesV3D, "SetComputeFaces3D");
        std::copy(ComputeFacesU3D.begin(), ComputeFacesU3D.end(), map.ComputeFacesU3D.begin());
        std::copy(ComputeFacesV3D.begin(), ComputeFacesV3D.end(), map.ComputeFacesV3D.begin());
        // Cleaning must come before the two steps below, which derive their results from the U and
        // V faces. A boundary face still open at that point would open the W face above it and
        // make its cells open points.
        CleanBoundary(map);
        // W faces of the last update stay; new ones are added.
        UpdateComputeFacesW3D(map);
        UpdateOpenPoints3D(map);
        // GetComputeFaces3D compares a time it is given with this stamp, so it has to move
        // together with the faces.
        MT::AssignTime(map.LastUpdate, ActualTime);
    });
}

void SetSoilComputeFaces3D(MapHandle ObjMap, Array3DView<const float> SoilField, Array3DView<const float> UpperLimit,
                           Array3DView<const float> LowerLimit, Array3DView<const int> CodeField, int CodeValue,
                           int* STAT) {
    Modify(ObjMap, STAT, [&](MapInstance& map) {
        // The checks come before ComputeSoilFaces3D, which begins by zeroing the masks. Arrays
        // with the wrong bounds therefore stop the run while the previous faces are still whole.
        for (const Array3DView<const float>* a : {&SoilField, &UpperLimit, &LowerLimit})
            RequireMapBounds(map, *a, "SetSoilComputeFaces3D");
        RequireMapBounds(map, CodeField, "SetSoilComputeFaces3D");
        ComputeSoilFaces3D(map, SoilField, UpperLimit, LowerLimit, CodeField, CodeValue);
    });
}

void SetVerticalComputeFaces3D(MapHandle ObjMap, int* STAT) {
    Modify(ObjMap, STAT, [&](MapInstance& map) { ComputeVerticalFaces3D(map); });
}

// ---------------------------------------------------------------------------
// Steps.

void UpdatePrivateCompFaces3D(MapInstance& Map, Array2DView<const float> WaterLevel, const MT::DateTime& ActualTime) {
    // This stamp is written before the faces are computed. The map stays write-locked throughout,
    // so no accessor can lend the half-built masks under the new time.
    MT::AssignTime(Map.LastUpdate, ActualTime);
    // The three masks have to start from zero, because the row loop below and
    // UpdateComputeFacesW3D either set a face to 1 or keep its old value. Without this, a face
    // that has dried since the last update would stay open.
    Clear(Map.ComputeFacesU3D);
    Clear(Map.ComputeFacesV3D);
    Clear(Map.ComputeFacesW3D);

    LentView<Array2DView<const float>> depth(HeaderOf(Map.ObjBathymetry), [&](Array2DView<const float>& view) {
        int stat = 0;
        BAT::UngetBathymetry2D(Map.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("UpdatePrivateCompFaces3D - ModuleMap - ERR05");
    });
    depth.Take([&](Array2DView<const float>& view) {
        int stat = 0;
        BAT::GetBathymetry(Map.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("UpdatePrivateCompFaces3D - ModuleMap - ERR01");
    });

    float minWaterColumn = 0.0f;
    int stat = 0;
    GEO::GetGeometryMinWaterColumn(Map.ObjGeometry, minWaterColumn, &stat);

    // Wet and dry faces of the horizontal map at this level; faces left over
    // from another instant (a horizontal map that refused) are never used.
    HM::UpdateComputeFaces2D(Map.ObjHorizontalMap, WaterLevel, *depth, minWaterColumn, ActualTime, &stat);
    if (stat != SUCCESS_) Stop("UpdatePrivateCompFaces3D - ModuleMap - ERR02");

    LentView<HM::MapView> u2d = HorizontalMapView(Map, PlainStop("UpdatePrivateCompFaces3D - ModuleMap - ERR05"));
    LentView<HM::MapView> v2d = HorizontalMapView(Map, PlainStop("UpdatePrivateCompFaces3D - ModuleMap - ERR06"));
    // One call lends both views: u is filled directly and V through the slot v2d.Get() exposes.
    // The empty Take that follows records the V view in its own guard, so that each of the two is
    // given back separately.
    u2d.Take([&](HM::MapView& u) {
        HM::GetComputeFaces2D(Map.ObjHorizontalMap, u, v2d.Get(), &ActualTime, &stat);
        if (stat != SUCCESS_) Stop("UpdatePrivateCompFaces3D - ModuleMap - ERR01");
    });
    v2d.Take([](HM::MapView&) {});  // lent together with the U faces

    LentView<GEO::View2DInt> kFloorU = GeometryView(Map, PlainStop("UpdatePrivateCompFaces3D - ModuleMap - ERR10"));
    LentView<GEO::View2DInt> kFloorV = GeometryView(Map, PlainStop("UpdatePrivateCompFaces3D - ModuleMap - ERR11"));
    // The floors are borrowed in the same paired way as the horizontal faces. The null arguments
    // leave out the floors this step has no use for.
    kFloorU.Take([&](GEO::View2DInt& u) {
        GEO::GetGeometryKFloor(Map.ObjGeometry, nullptr, &u, &kFloorV.Get(), nullptr, &stat);
        if (stat != SUCCESS_) Stop("UpdatePrivateCompFaces3D - ModuleMap - ERR03");
    });
    kFloorV.Take([](GEO::View2DInt&) {});

    const Size3D& w = Map.WorkSize;
    const HM::MapView& U2D = *u2d;
    const HM::MapView& V2D = *v2d;
    const GEO::View2DInt& KU = *kFloorU;
    const GEO::View2DInt& KV = *kFloorV;
    // Each (j, k) pair writes only its own row of U and V, so rows can run on different threads.
    // Faces at JUB + 1 and IUB + 1 are not visited and keep the zero from the clearing above.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        // The bounds in locals: the masks written are ints that the compiler
        // could not otherwise tell from the work size.
        const int ILB = w.ILB, IUB = w.IUB;
        const auto faceU = U2D.Row(j), faceV = V2D.Row(j), floorU = KU.Row(j), floorV = KV.Row(j);
        const auto u = Map.ComputeFacesU3D.Row(j, k), v = Map.ComputeFacesV3D.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = ILB; i <= IUB; ++i) {
            // A face opens when its horizontal face is wet and the layer is at or above the face's
            // bottom layer. With KUB = 5, a wet face and floorU = 3, layers 3, 4 and 5 become 1
            // while layers 1 and 2 stay 0.
            u[i] = All(faceU[i] == 1, k >= floorU[i]) ? 1 : u[i];
            v[i] = All(faceV[i] == 1, k >= floorV[i]) ? 1 : v[i];
        }
    });

    // The order matters: W faces are derived from U and V, open points from all three masks, and
    // the imposed faces are both derived from and checked against the finished U and V faces.
    UpdateComputeFacesW3D(Map);
    UpdateOpenPoints3D(Map);
    UpdateImposedValues(Map);

    depth.GiveBack();
    u2d.GiveBack();
    v2d.GiveBack();
    kFloorU.GiveBack();
    kFloorV.GiveBack();
}

// Opens the face on top of a cell as soon as one of that cell's four lateral faces is open. Only
// the lower cell of the pair is looked at, which is enough where faces open from a floor upward.
void UpdateComputeFacesW3D(MapInstance& Map) {
    const Size3D& w = Map.WorkSize;
    const Array3D<int>& u = Map.ComputeFacesU3D;
    const Array3D<int>& v = Map.ComputeFacesV3D;
    // The loop ends at KUB - 1 because layer k writes face k + 1, so the surface face KUB + 1 is
    // never opened here. With KUB = 5 and lateral faces open in layers 3 to 5, faces 4 and 5 open
    // while bottom face 3 is left as it was.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB - 1, [&](int j, int k) {
        const int ILB = w.ILB, IUB = w.IUB;
        const auto uRow = u.Row(j, k), uNext = u.Row(j + 1, k), vRow = v.Row(j, k);
        const auto above = Map.ComputeFacesW3D.Row(j, k + 1);
        TIDRA_INDEPENDENT
        for (int i = ILB; i <= IUB; ++i) above[i] = uRow[i] + uNext[i] + vRow[i] + vRow[i + 1] > 0 ? 1 : above[i];
    });
}

void UpdateOpenPoints3D(MapInstance& Map) {
    const Size3D& w = Map.WorkSize;
    const Array3D<int>& u = Map.ComputeFacesU3D;
    const Array3D<int>& v = Map.ComputeFacesV3D;
    const Array3D<int>& wf = Map.ComputeFacesW3D;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const int ILB = w.ILB, IUB = w.IUB;
        const auto uRow = u.Row(j, k), uNext = u.Row(j + 1, k), vRow = v.Row(j, k);
        // At k = KUB this reads W row KUB + 1, and the U row above reaches JUB + 1. The masks
        // therefore need a border beyond the work size.
        const auto wRow = wf.Row(j, k), wAbove = wf.Row(j, k + 1);
        const auto open = Map.OpenPoints3D.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = ILB; i <= IUB; ++i) {
            // A cell is open when at least one of its six faces is a compute face. Both outcomes
            // are written, so this mask needs no clearing beforehand, unlike the face masks.
            const int faces = uRow[i] + uNext[i] + vRow[i] + vRow[i + 1] + wRow[i] + wAbove[i];
            open[i] = faces > 0 ? 1 : 0;
        }
    });
}

// Closes lateral faces in every layer and never opens one, so the two tests can be applied in
// either order, and a face caught by both is simply closed twice. The W faces are left alone.
void CleanBoundary(MapInstance& Map) {
    LentView<HM::MapView> bp = HorizontalMapView(Map, PlainStop("CleanBoundary - ModuleMap - ERR03"));
    LentView<HM::MapView> eu = HorizontalMapView(Map, PlainStop("CleanBoundary - ModuleMap - ERR04"));
    LentView<HM::MapView> ev = HorizontalMapView(Map, PlainStop("CleanBoundary - ModuleMap - ERR05"));
    bp.Take([&](HM::MapView& view) {
        int stat = 0;
        HM::GetBoundaryPoints2D(Map.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Stop("CleanBoundary - ModuleMap - ERR01");
    });
    // The U and V exterior faces come from one call, so ev is filled here and only registered by
    // its empty Take afterwards.
    eu.Take([&](HM::MapView& view) {
        int stat = 0;
        HM::GetExteriorBoundaryFaces(Map.ObjHorizontalMap, &view, &ev.Get(), &stat);
        if (stat != SUCCESS_) Stop("CleanBoundary - ModuleMap - ERR02");
    });
    ev.Take([](HM::MapView&) {});

    const Size3D& w = Map.WorkSize;
    const HM::MapView& BP = *bp;
    const HM::MapView& EU = *eu;
    const HM::MapView& EV = *ev;
    // Faces between two boundary points.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB + 1; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (BP(i, j) == 1 && BP(i, j - 1) == 1) Map.ComputeFacesU3D(i, j, k) = 0;
    // The V pass starts at ILB + 1, as the U pass starts at JLB + 1, so that both cells of the
    // pair lie inside the work size.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB + 1; i <= w.IUB; ++i)
                if (BP(i, j) == 1 && BP(i - 1, j) == 1) Map.ComputeFacesV3D(i, j, k) = 0;
    // Faces between a boundary point and an exterior point.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (EU(i, j) == 1) Map.ComputeFacesU3D(i, j, k) = 0;
    // This pass includes IUB + 1, the far side of the last cell, because an exterior face can lie
    // on the very edge of the work size. The U pass above goes to JUB + 1 for the same reason.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i)
                if (EV(i, j) == 1) Map.ComputeFacesV3D(i, j, k) = 0;

    bp.GiveBack();
    eu.GiveBack();
    ev.GiveBack();
}

void ComputeSoilFaces3D(MapInstance& Map, Array3DView<const float> SoilField, Array3DView<const float> UpperLimit,
                        Array3DView<const float> LowerLimit, Array3DView<const int> CodeField, int CodeValue) {
    // The loops below visit only faces with both cells inside the work size. Filling the whole
    // masks is what keeps the faces on the outer edge closed.
    Map.ComputeFacesU3D.Fill(0);
    Map.ComputeFacesV3D.Fill(0);
    Map.ComputeFacesW3D.Fill(0);

    const Array3D<int>& wp = Map.WaterPoints3D;
    // A face between two water cells is open unless both cells are at or
    // above their upper limit, both at or below their lower limit, or both
    // carry the code. A comparison with NaN is false.
    auto face = [&](int pi, int pj, int pk, int qi, int qj, int qk) {
        // Testing the water points first means that the soil values of a cell that is not water
        // never influence a face.
        if (wp(pi, pj, pk) != 1 || wp(qi, qj, qk) != 1) return 0;
        // Both cells must meet the same condition for the face to close. With an upper limit of
        // 0.4 in each, values 0.4 and 0.4 close it, while 0.4 and 0.3 leave it open unless another
        // test closes it. One cell at its upper limit and the other at its lower limit also leave
        // it open.
        const bool above = SoilField(pi, pj, pk) >= UpperLimit(pi, pj, pk) && SoilField(qi, qj, qk) >= UpperLimit(qi, qj, qk);
        const bool below = SoilField(pi, pj, pk) <= LowerLimit(pi, pj, pk) && SoilField(qi, qj, qk) <= LowerLimit(qi, qj, qk);
        const bool coded = CodeField(pi, pj, pk) == CodeValue && CodeField(qi, qj, qk) == CodeValue;
        return above || below || coded ? 0 : 1;
    };
    const Size3D& w = Map.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB + 1; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) Map.ComputeFacesU3D(i, j, k) = face(i, j - 1, k, i, j, k);
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB + 1; i <= w.IUB; ++i) Map.ComputeFacesV3D(i, j, k) = face(i - 1, j, k, i, j, k);
    // Vertical faces go through the same pair test as the lateral ones instead of being derived
    // from them by UpdateComputeFacesW3D. The lowest face, at KLB, has no cell beneath it in the
    // work size and stays closed.
    for (int k = w.KLB + 1; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) Map.ComputeFacesW3D(i, j, k) = face(i, j, k - 1, i, j, k);

    UpdateOpenPoints3D(Map);
}

void ComputeVerticalFaces3D(MapInstance& Map) {
    const Size3D& w = Map.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (Map.WaterPoints3D(i, j, k) == 1) {
                    // These three faces share the cell's own index: the U face on its low-j side,
                    // the V face on its low-i side and its bottom face. Water in layers 3 to 5
                    // thus opens W faces 3, 4 and 5.
                    Map.ComputeFacesU3D(i, j, k) = 0;
                    Map.ComputeFacesV3D(i, j, k) = 0;
                    Map.ComputeFacesW3D(i, j, k) = 1;
                }
    // Open points must follow the new faces. Each water cell comes out open here through its own
    // bottom face, even with no lateral face open.
    UpdateOpenPoints3D(Map);
}

// ---------------------------------------------------------------------------
// Imposed open-boundary faces.

void UpdateImposedValues(MapInstance& Map) {
    // The work has three stages: borrow the views, mark the faces, then verify that no marked face
    // is also a compute face. The B marks depend only on boundary cells and floors, while the A
    // marks also follow the compute faces of the current step, so U and V must be final on entry.
    LentView<HM::MapView> bp = HorizontalMapView(Map, InternalStop("UpdateImposedValues - Map - ERR10"));
    LentView<HM::MapView> iu = HorizontalMapView(Map, InternalStop("UpdateImposedValues - Map - ERR11"));
    LentView<HM::MapView> iv = HorizontalMapView(Map, InternalStop("UpdateImposedValues - Map - ERR12"));
    LentView<HM::MapView> eu = HorizontalMapView(Map, InternalStop("UpdateImposedValues - Map - ERR11a"));
    LentView<HM::MapView> ev = HorizontalMapView(Map, InternalStop("UpdateImposedValues - Map - ERR12a"));
    LentView<GEO::View2DInt> kFloorU = GeometryView(Map, InternalStop("UpdateImposedValues - Map - ERR13"));
    LentView<GEO::View2DInt> kFloorV = GeometryView(Map, InternalStop("UpdateImposedValues - Map - ERR14"));
    // The bottom layer of the water cell beside an exterior face, given back
    // with the face bottoms.
    LentView<GEO::View2DInt> kFloorZ = GeometryView(Map, InternalStop("UpdateImposedValues - Map - ERR14"));
    int stat = 0;
    bp.Take([&](HM::MapView& view) {
        HM::GetBoundaryPoints2D(Map.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Internal("UpdateImposedValues - Map - ERR01");
    });
    iu.Take([&](HM::MapView& view) {
        HM::GetInteriorBoundaryFaces(Map.ObjHorizontalMap, view, iv.Get(), &stat);
        if (stat != SUCCESS_) Internal("UpdateImposedValues - Map - ERR02");
    });
    iv.Take([](HM::MapView&) {});
    // One call fills three floor views. The kFloorZ and kFloorV slots are passed along and then
    // registered by their own empty Takes, so each is returned on its own.
    kFloorU.Take([&](GEO::View2DInt& view) {
        GEO::GetGeometryKFloor(Map.ObjGeometry, &kFloorZ.Get(), &view, &kFloorV.Get(), nullptr, &stat);
        if (stat != SUCCESS_) Stop("UpdateImposedValues - ModuleMap - ERR03a");
    });
    kFloorV.Take([](GEO::View2DInt&) {});
    kFloorZ.Take([](GEO::View2DInt&) {});
    eu.Take([&](HM::MapView& view) {
        HM::GetExteriorBoundaryFaces(Map.ObjHorizontalMap, &view, &ev.Get(), &stat);
        if (stat != SUCCESS_) Stop("UpdateImposedValues - ModuleMap - ERR04");
    });
    ev.Take([](HM::MapView&) {});

    // The marking below only ever writes 1, so the marks of the previous step have to go first.
    // Otherwise a face beside a boundary that has since dried would stay imposed.
    Clear(Map.ImposedFacesAU3D);
    Clear(Map.ImposedFacesAV3D);
    Clear(Map.ImposedFacesBU3D);
    Clear(Map.ImposedFacesBV3D);

    const Size3D& w = Map.WorkSize;
    const HM::MapView& BP = *bp;
    const HM::MapView& IU = *iu;
    const HM::MapView& IV = *iv;
    const HM::MapView& EU = *eu;
    const HM::MapView& EV = *ev;
    const GEO::View2DInt& KZ = *kFloorZ;

    // Marks a face from its bottom layer to the surface; an unset bottom marks nothing.
    auto column = [&](Array3D<int>& mask, int i, int j, int bottom) {
        // With layers 1 to 5, a bottom of 3 marks layers 3, 4 and 5. The range test also absorbs
        // the NullInt that besideBottom returns when neither cell is a boundary point.
        if (bottom < w.KLB || bottom > w.KUB) return;
        for (int k = bottom; k <= w.KUB; ++k) mask(i, j, k) = 1;
    };
    // Marks one face of a layer; never outside the mask.
    auto mark = [](Array3D<int>& mask, int i, int j, int k) {
        // The check is needed because the marked face is one step away from the face visited: from
        // j = JUB + 1 the mark falls on JUB + 2, which can lie outside the array.
        if (mask.Contains(i, j, k)) mask(i, j, k) = 1;
    };
    // Bottom layer of the boundary cell beside an exterior face between cells a and b.
    auto besideBottom = [&](int ai, int aj, int bi, int bj) {
        // Cell b is asked first, so its floor wins if both cells are boundary points.
        if (BP(bi, bj) == 1) return KZ(bi, bj);
        if (BP(ai, aj) == 1) return KZ(ai, aj);
        return GEO::NullInt;
    };

    // The marks only ever set a face, so their order does not matter; each
    // loop below writes what no other of its iterations writes: the columns
    // at their own (i, j), the marks beside a U face (in the rows either side)
    // layer by layer, those beside a V face in their own row. A face that
    // lies between two cells of one kind is an internal error, stopped on by
    // the calling thread once the loop is done.
    const auto &KU = *kFloorU, &KV = *kFloorV;
    // Relaxed stores are enough, since the flag carries no other data between threads and is read
    // only after the parallel loop has ended.
    std::atomic<bool> inconsistent{false};
    ParallelFor(w.JLB, w.JUB + 1, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (BP(i, j) == 1 && BP(i, j - 1) == 1) column(Map.ImposedFacesBU3D, i, j, KU(i, j));
            // An exterior face is marked only if an interior boundary face lies next to it along
            // i. Its depth range comes from the boundary cell's floor and not from KU.
            if (EU(i, j) == 1 && (IU(i - 1, j) == 1 || IU(i + 1, j) == 1))
                column(Map.ImposedFacesBU3D, i, j, besideBottom(i, j - 1, i, j));
        }
    });
    // This loop is split by layer and not by j, because face j marks rows j - 1 and j + 1. Two
    // threads working on nearby j would write the same row, whereas layers never overlap.
    ParallelFor(w.KLB, w.KUB, [&](int k) {
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (IU(i, j) != 1 || Map.ComputeFacesU3D(i, j, k) != 1) continue;
                // An interior boundary face must have exactly one boundary point beside it; two
                // equal values mean that the horizontal map's masks contradict each other.
                if (BP(i, j) == BP(i, j - 1)) inconsistent.store(true, std::memory_order_relaxed);
                // The mark goes to the opposite side of the boundary cell. For face j = 7, between
                // cells 6 and 7, a boundary cell 7 marks face 8 and a boundary cell 6 marks face
                // 6.
                if (BP(i, j) == 1) mark(Map.ImposedFacesAU3D, i, j + 1, k);
                if (BP(i, j - 1) == 1) mark(Map.ImposedFacesAU3D, i, j - 1, k);
            }
    });
    if (inconsistent.load()) Internal("UpdateImposedValues - Map - ERR04");
    // For V faces the columns and the marks fit in one loop over j, because the marks move along i
    // and stay in the same j.
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB + 1; ++i) {
            if (BP(i, j) == 1 && BP(i - 1, j) == 1) column(Map.ImposedFacesBV3D, i, j, KV(i, j));
            if (EV(i, j) == 1 && (IV(i, j - 1) == 1 || IV(i, j + 1) == 1))
                column(Map.ImposedFacesBV3D, i, j, besideBottom(i - 1, j, i, j));
            if (IV(i, j) == 1)
                for (int k = w.KLB; k <= w.KUB; ++k) {
                    if (Map.ComputeFacesV3D(i, j, k) != 1) continue;
                    if (BP(i, j) == BP(i - 1, j)) inconsistent.store(true, std::memory_order_relaxed);
                    if (BP(i, j) == 1) mark(Map.ImposedFacesAV3D, i + 1, j, k);
                    if (BP(i - 1, j) == 1) mark(Map.ImposedFacesAV3D, i - 1, j, k);
                }
        }
    });
    // The flag can be used again without a reset: had the U loop set it, the run would already
    // have stopped.
    if (inconsistent.load()) Internal("UpdateImposedValues - Map - ERR05");

    // An imposed face is never a compute face: looked for on the parallel
    // loops, then reported in the order of a plain walk.
    std::atomic<bool> imposedComputed{false};
    ParallelRows(w.JLB, w.JUB + 1, w.KLB, w.KUB, [&](int j, int k) {
        const int ILB = w.ILB, IUB = w.IUB;
        const auto u = Map.ComputeFacesU3D.Row(j, k), au = Map.ImposedFacesAU3D.Row(j, k);
        const auto bu = Map.ImposedFacesBU3D.Row(j, k);
        int found = 0;
        // The result is accumulated without an early exit, which keeps the loop free of branches.
        // One hit anywhere in the row is enough.
        for (int i = ILB; i <= IUB; ++i) found |= All(u[i] == 1, Any(au[i] == 1, bu[i] == 1));
        // U faces extend to JUB + 1 but V faces only to JUB, while along i it is the V faces that
        // go one further. The guard keeps the shared loop within both ranges.
        if (j <= w.JUB) {
            const auto v = Map.ComputeFacesV3D.Row(j, k), av = Map.ImposedFacesAV3D.Row(j, k);
            const auto bv = Map.ImposedFacesBV3D.Row(j, k);
            for (int i = ILB; i <= IUB + 1; ++i) found |= All(v[i] == 1, Any(av[i] == 1, bv[i] == 1));
        }
        if (found) imposedComputed.store(true, std::memory_order_relaxed);
    });
    // The serial walk runs only when a conflict exists. It goes through V before U and tests B
    // before A, so the same state gives the same error text however the threads were scheduled.
    if (imposedComputed.load()) {
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                    if (Map.ComputeFacesV3D(i, j, k) != 1) continue;
                    if (Map.ImposedFacesBV3D(i, j, k) == 1) Internal("UpdateImposedValues - Map - ERR06");
                    if (Map.ImposedFacesAV3D(i, j, k) == 1) Internal("UpdateImposedValues - Map - ERR07");
                }
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB + 1; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    if (Map.ComputeFacesU3D(i, j, k) != 1) continue;
                    if (Map.ImposedFacesBU3D(i, j, k) == 1) Internal("UpdateImposedValues - Map - ERR08");
                    if (Map.ImposedFacesAU3D(i, j, k) == 1) Internal("UpdateImposedValues - Map - ERR09");
                }
    }

    // On the normal path each view is given back explicitly, so a failed return stops with that
    // view's own error text.
    bp.GiveBack();
    iu.GiveBack();
    iv.GiveBack();
    eu.GiveBack();
    ev.GiveBack();
    kFloorU.GiveBack();
    kFloorV.GiveBack();
    kFloorZ.GiveBack();
}

}  // namespace ModuleMap

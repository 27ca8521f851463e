// The water-point map: construction, the cell classes and the land-boundary
// faces, the accessors, the holders and the locks.
#include "geometry/Map.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/Runtime.h"
#include "grid/GridInternal.h"

#include <algorithm>

namespace ModuleMap {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MT = ModuleTime;

// The texts are built once, at the first call, and every later call returns the same object. All
// lock, give-back and holder calls in this module pass them on, so they share one set of module
// texts.
const LockTexts& MapLocks() {
    static const LockTexts texts = MakeLockTexts({.Module = "ModuleMap", .Deassociate = "DeassociateAppMap"});
    return texts;
}

void Ready(MapHandle ObjMap, int& ready) { ready = ReadyState(HeaderOf(ObjMap)); }
void Write_Lock(MapHandle ObjMap) { tidra::Write_Lock(HeaderOf(ObjMap), MapLocks()); }
void Write_Unlock(MapHandle ObjMap) { tidra::Write_Unlock(HeaderOf(ObjMap), MapLocks()); }
void Read_Lock(MapHandle ObjMap) { tidra::Read_Lock(HeaderOf(ObjMap), MapLocks()); }
void Read_Unlock(MapHandle ObjMap) { tidra::Read_Unlock(HeaderOf(ObjMap), MapLocks()); }

namespace {

// Puts an error number into a full sentence: "ERR09" becomes "Error calling GetBathymetry,
// SUBROUTINE ConstructMap; Module ModuleMap. ERR09." The wording stays fixed, so the same sentence
// also serves when a horizontal map or geometry view fails to go back; the number tells the cases
// apart.
std::string ConstructStop(const char* number) {
    return std::string("Error calling GetBathymetry, SUBROUTINE ConstructMap; Module ModuleMap. ") + number + ".";
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void ConstructMap(MapHandle& MapIn, MapHandle& MapOut, GEO::GeometryHandle& ObjGeometry,
                  BAT::BathymetryHandle& ObjBathymetry, HG::HorizontalGridHandle& ObjHorizontalGrid,
                  HM::HorizontalMapHandle& ObjHorizontalMap, MT::ComputeTimeHandle& ObjTime, int* STAT) {
    // A map already built gets one holder more; nothing else is looked at.
    if (MapIn) {
        AssociateAppHolder(MapIn, MapOut);
        SetStat(STAT, SUCCESS_);
        return;
    }

    MT::DateTime actualTime;  // unset until read from the clock
    MapHandle map = new MapInstance();
    // Handles that the modules build for this map are the caller's too.
    const MadeHere made(ObjGeometry, ObjHorizontalGrid, ObjHorizontalMap, ObjBathymetry);
    // A stop while the map is built leaves nothing half-built behind.
    InstanceStart start(map, MapIn, MapOut, [&](MapHandle& m) {
        // The handles go in the reverse of the order in which they are built below: geometry
        // depends on grid, horizontal map and bathymetry, so it leaves first and the clock last.
        // Each release reports into its own status pointer, so the stat of the failed step is not
        // overwritten.
        ReleaseQuietly(m->ObjGeometry, [](GEO::GeometryHandle& h, int* s) { GEO::KillGeometry(h, s); });
        ReleaseQuietly(m->ObjHorizontalGrid, [](HG::HorizontalGridHandle& h, int* s) { HG::KillHorizontalGrid(h, s); });
        ReleaseQuietly(m->ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
        grid_detail::ReleaseBathymetryQuietly(m->ObjBathymetry);
        ReleaseQuietly(m->ObjTime, [](MT::ComputeTimeHandle& h, int* s) { MT::KillComputeTime(h, s); });
        made.Clear();
        // Deleting comes last because the releases above still reach the handles through m.
        delete m;
    });
    // The write lock taken here is matched by the unlock passed to Finish at the end. A new exit
    // in between has to keep that pair intact.
    start.HandOut([](MapHandle m) { Write_Lock(m); });

    // One status variable serves each call below and is captured by reference in the give-back
    // lambdas, so it must be declared before the lent views and outlive them.
    int stat = 0;
    // The clock comes first because actualTime is an input to both the horizontal map and the
    // geometry.
    MT::AssociateComputeTime(ObjTime, map->ObjTime, &stat);
    if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR13");
    MT::GetComputeCurrentTime(map->ObjTime, actualTime, &stat);
    if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR14");

    // Bathymetry precedes the other modules since each of their constructors takes
    // map->ObjBathymetry.
    BAT::STARTBATIM(ObjBathymetry, map->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR01");
    HM::ConstructHorizontalMap(ObjHorizontalMap, map->ObjHorizontalMap, map->ObjBathymetry, actualTime, &stat);
    if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR02");
    HG::ConstructHorizontalGrid(ObjHorizontalGrid, map->ObjHorizontalGrid, map->ObjBathymetry, &stat);
    if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR03");
    // Geometry is built last: it takes the bathymetry, the grid and the horizontal map, which must
    // all be in place by now.
    GEO::ConstructGeometry(ObjGeometry, map->ObjGeometry, map->ObjBathymetry, map->ObjHorizontalGrid,
                           map->ObjHorizontalMap, actualTime, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR13");

    // s and w are references into the map, so GetGeometrySize fills Map.Size and Map.WorkSize
    // directly. AllocateVariables and ComputeBoundaryFaces3D read them from there and cannot run
    // earlier.
    Size3D& s = map->Size;
    Size3D& w = map->WorkSize;
    GEO::GetGeometrySize(map->ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB, &w.JLB,
                         &w.JUB, &w.KLB, &w.KUB, &stat);
    if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR04");

    // Builds the give-back action for a horizontal map view. The error number is captured by value
    // because the parameter is gone once this outer lambda returns; map and stat are locals of
    // ConstructMap and can be held by reference.
    auto fromHorizontalMap = [&](const char* giveBackError) {
        return [&, giveBackError](HM::MapView& view) {
            HM::UngetHorizontalMap(map->ObjHorizontalMap, view, &stat);
            if (stat != SUCCESS_) Stop(ConstructStop(giveBackError));
        };
    };
    // The four views are declared after start, so when the scope unwinds they are destroyed before
    // it, ahead of the object whose cleanup releases the modules they were borrowed from.
    LentView<HM::MapView> water(HeaderOf(map->ObjHorizontalMap), fromHorizontalMap("ERR09"));
    LentView<HM::MapView> land(HeaderOf(map->ObjHorizontalMap), fromHorizontalMap("ERR10"));
    LentView<GEO::View2DInt> kFloorZ(HeaderOf(map->ObjGeometry), [&](GEO::View2DInt& view) {
        GEO::UngetGeometry2Dinteger(map->ObjGeometry, view, &stat);
        if (stat != SUCCESS_) Stop(ConstructStop("ERR11"));
    });
    LentView<Array2DView<const float>> depth(HeaderOf(map->ObjBathymetry), [&](Array2DView<const float>& view) {
        BAT::UngetBathymetry2D(map->ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop(ConstructStop("ERR12"));
    });
    water.Take([&](HM::MapView& view) {
        HM::GetWaterPoints2D(map->ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR05");
    });
    land.Take([&](HM::MapView& view) {
        HM::GetLandPoints2D(map->ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR06");
    });
    kFloorZ.Take([&](GEO::View2DInt& view) {
        GEO::GetGeometryKFloor(map->ObjGeometry, &view, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Stop("ConstructMap - ModuleMap - ERR07");
    });
    // The depths are held for the span of the construction, not read.
    depth.Take([&](Array2DView<const float>& view) {
        BAT::GetBathymetry(map->ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop(ConstructStop("ERR08"));
    });

    AllocateVariables(*map);

    // Cell classes: a water column is water from its bottom layer up and
    // land below it; a land column is land in every layer.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // Water is tested before land, so a column flagged as both counts as water. A column
            // flagged as neither gets no class at all and therefore takes part in no boundary
            // face.
            if ((*water)(i, j) == 1) {
                // A column without a bottom layer (unset index) is water in every layer.
                const int bottom = std::clamp((*kFloorZ)(i, j), w.KLB, w.KUB + 1);
                // With KLB 1 and KUB 10, a floor index of 4 gives water in layers 4 to 10 and land
                // in 1 to 3. An index of -99 is clamped to 1, so all ten layers are water. An
                // index of 15 is clamped to 11, so this loop does not run and the whole column
                // becomes land.
                for (int k = bottom; k <= w.KUB; ++k) map->WaterPoints3D(i, j, k) = 1;
                for (int k = w.KLB; k < bottom; ++k) map->LandPoints3D(i, j, k) = 1;
            } else if ((*land)(i, j) == 1) {
                for (int k = w.KLB; k <= w.KUB; ++k) map->LandPoints3D(i, j, k) = 1;
            }
        }

    // Needs both cell classes complete, because every face compares a cell with its neighbour.
    ComputeBoundaryFaces3D(*map);

    // The views go back before Finish, so a failed give-back still stops inside the guarded
    // construction.
    water.GiveBack();
    land.GiveBack();
    kFloorZ.GiveBack();
    depth.GiveBack();

    start.Finish([](MapHandle m) { Write_Unlock(m); });
    SetStat(STAT, SUCCESS_);
}

// Gives all twelve arrays the same bounds, taken from Size and not from WorkSize, because the face
// search reads one row and one column before the work range. Each array has its own error text, so
// a stop names the allocation that failed.
void AllocateVariables(MapInstance& Map) {
    const Bounds<3> b = BoundsOf(Map.Size);
    auto row = [&](Array3D<int>& array, const char* error) {
        return AllocationRow(array, b, 0, AllocationStop::Plain(error));
    };
    AllocateOrStop({
        row(Map.WaterPoints3D, "AllocateVariables - ModuleMap - ERR01"),
        row(Map.LandPoints3D, "AllocateVariables - ModuleMap - ERR02"),
        row(Map.OpenPoints3D, "AllocateVariables - ModuleMap - ERR02a"),
        row(Map.ComputeFacesU3D, "AllocateVariables - ModuleMap - ERR03"),
        row(Map.ComputeFacesV3D, "AllocateVariables - ModuleMap - ERR04"),
        row(Map.ComputeFacesW3D, "AllocateVariables - ModuleMap - ERR05"),
        row(Map.BoundaryFacesU3D, "AllocateVariables - ModuleMap - ERR06"),
        row(Map.BoundaryFacesV3D, "AllocateVariables - ModuleMap - ERR07"),
        row(Map.ImposedFacesAU3D, "AllocateVariables - ModuleMap - ERR08"),
        row(Map.ImposedFacesAV3D, "AllocateVariables - ModuleMap - ERR09"),
        row(Map.ImposedFacesBU3D, "AllocateVariables - ModuleMap - ERR10"),
        row(Map.ImposedFacesBV3D, "AllocateVariables - ModuleMap - ERR11"),
    });
}

// A face carries the index of the cell on its higher side: U face (i, j, k) lies between columns j
// - 1 and j, V face (i, j, k) between rows i - 1 and i. Size must therefore start at least one
// below WorkSize in i and j. Only ones are written, so a repeated call would not clear faces set
// earlier.
void ComputeBoundaryFaces3D(MapInstance& Map) {
    const Size3D& w = Map.WorkSize;
    const Array3D<int>& wp = Map.WaterPoints3D;
    const Array3D<int>& lp = Map.LandPoints3D;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // Holds where exactly water meets land, in either order. If neighbouring columns
                // have floors at layers 3 and 5, the faces in layers 3 and 4 are marked; below
                // both cells are land, above both are water.
                if ((wp(i, j - 1, k) == 1 && lp(i, j, k) == 1) || (wp(i, j, k) == 1 && lp(i, j - 1, k) == 1))
                    Map.BoundaryFacesU3D(i, j, k) = 1;
                if ((wp(i - 1, j, k) == 1 && lp(i, j, k) == 1) || (wp(i, j, k) == 1 && lp(i - 1, j, k) == 1))
                    Map.BoundaryFacesV3D(i, j, k) = 1;
            }
}

// ---------------------------------------------------------------------------
// Accessors.

namespace {

template <class F>
void Lend(MapHandle map, int* STAT, F&& lend) {
    // The accessors dereference ObjMap only inside the lambda handed over here, so Gated gets to
    // judge the header before any member is touched.
    Gated(Gate::Accessor, HeaderOf(map), STAT, std::forward<F>(lend));
}

// Takes one read lock per view lent, before the view is set. A null view is skipped without a
// lock, which is how optional outputs are left out.
void LendOne(MapHandle map, MapView* view, const Array3D<int>& array) {
    if (!view) return;
    Read_Lock(map);
    *view = MapView(array);
}

}  // namespace

void GetWaterPoints3D(MapHandle ObjMap, MapView& WaterPoints3D, int* STAT) {
    Lend(ObjMap, STAT, [&] { LendOne(ObjMap, &WaterPoints3D, ObjMap->WaterPoints3D); });
}

void GetLandPoints3D(MapHandle ObjMap, MapView& LandPoints3D, int* STAT) {
    Lend(ObjMap, STAT, [&] { LendOne(ObjMap, &LandPoints3D, ObjMap->LandPoints3D); });
}

void GetOpenPoints3D(MapHandle ObjMap, MapView& OpenPoints3D, int* STAT) {
    Lend(ObjMap, STAT, [&] { LendOne(ObjMap, &OpenPoints3D, ObjMap->OpenPoints3D); });
}

// Any of the three view pointers may be null, and a null ActualTime skips the instant check. Each
// view that is lent holds its own read lock, so a caller asking for all three owes three
// UngetMap3D calls.
void GetComputeFaces3D(MapHandle ObjMap, MapView* ComputeFacesU3D, MapView* ComputeFacesV3D,
                       MapView* ComputeFacesW3D, const MT::DateTime* ActualTime, int* STAT) {
    Lend(ObjMap, STAT, [&] {
        // Faces of another instant are refused before anything is lent.
        if (ActualTime && MT::TimeNotEqual(*ActualTime, ObjMap->LastUpdate))
            Stop("GetComputeFaces3D - ModuleMap - ERR01");
        LendOne(ObjMap, ComputeFacesU3D, ObjMap->ComputeFacesU3D);
        LendOne(ObjMap, ComputeFacesV3D, ObjMap->ComputeFacesV3D);
        LendOne(ObjMap, ComputeFacesW3D, ObjMap->ComputeFacesW3D);
    });
}

// Lends two views and so takes two read locks; both have to be given back.
void GetBoundaryFaces3D(MapHandle ObjMap, MapView& BoundaryFacesU3D, MapView& BoundaryFacesV3D, int* STAT) {
    Lend(ObjMap, STAT, [&] {
        LendOne(ObjMap, &BoundaryFacesU3D, ObjMap->BoundaryFacesU3D);
        LendOne(ObjMap, &BoundaryFacesV3D, ObjMap->BoundaryFacesV3D);
    });
}

void GetImposedFacesA(MapHandle ObjMap, MapView& ImposedFacesAU3D, MapView& ImposedFacesAV3D, int* STAT) {
    Lend(ObjMap, STAT, [&] {
        LendOne(ObjMap, &ImposedFacesAU3D, ObjMap->ImposedFacesAU3D);
        LendOne(ObjMap, &ImposedFacesAV3D, ObjMap->ImposedFacesAV3D);
    });
}

void GetImposedFacesB(MapHandle ObjMap, MapView& ImposedFacesBU3D, MapView& ImposedFacesBV3D, int* STAT) {
    Lend(ObjMap, STAT, [&] {
        LendOne(ObjMap, &ImposedFacesBU3D, ObjMap->ImposedFacesBU3D);
        LendOne(ObjMap, &ImposedFacesBV3D, ObjMap->ImposedFacesBV3D);
    });
}

// The counterpart of LendOne for every accessor above, called once for each view received.
void UngetMap3D(MapHandle ObjMap, MapView& View, int* STAT) { GiveBackView(HeaderOf(ObjMap), View, STAT, MapLocks()); }

void GetMapLockState(MapHandle ObjMap, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjMap), Exists, ReadLocked, WriteLocked);
}

// Both outputs are optional. The values are copied out, not lent, so the caller has nothing to
// give back afterwards.
void GetMapIdentity(MapHandle ObjMap, int* MapID, std::string* MapName, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjMap), MapLocks(), STAT, [&] {
        if (MapID) *MapID = ObjMap->MapID;
        if (MapName) *MapName = ObjMap->MapName;
    });
}

// ---------------------------------------------------------------------------
// Holders.

void KillMap(MapHandle& ObjMap, int* STAT) {
    KillHolder(ObjMap, MapLocks(), STAT, [](MapHandle& last) {
        // There is no matching unlock: the lock state sits in the header inside the instance,
        // which is deleted at the end of this lambda.
        Write_Lock(last);
        MapInstance& m = *last;
        m.Header.Users = 0;
        int stat = 0;
        MT::KillComputeTime(m.ObjTime, &stat);
        // Each failure stops at once, with its own number, before the arrays are freed and the
        // instance is deleted.
        if (stat != SUCCESS_) Stop("KillMap - ModuleMap - ERR01");
        BAT::DeassociateObjBathymetry(m.ObjBathymetry, &stat);
        if (stat != SUCCESS_) Stop("KillMap - ModuleMap - ERR02");
        HM::KillHorizontalMap(m.ObjHorizontalMap, &stat);
        if (stat != SUCCESS_) Stop("KillMap - ModuleMap - ERR03");
        HG::KillHorizontalGrid(m.ObjHorizontalGrid, &stat);
        if (stat != SUCCESS_) Stop("KillMap - ModuleMap - ERR03a");
        GEO::KillGeometry(m.ObjGeometry, &stat);
        if (stat != SUCCESS_) Stop("KillMap - ModuleMap - ERR04");
        // This list matches the one in AllocateVariables; an array added there belongs here too.
        for (Array3D<int>* a : {&m.WaterPoints3D, &m.LandPoints3D, &m.OpenPoints3D, &m.ComputeFacesU3D,
                                &m.ComputeFacesV3D, &m.ComputeFacesW3D, &m.BoundaryFacesU3D, &m.BoundaryFacesV3D,
                                &m.ImposedFacesAU3D, &m.ImposedFacesAV3D, &m.ImposedFacesBU3D, &m.ImposedFacesBV3D})
            a->Deallocate();
        // m refers to the deleted instance from here on and must not be used again.
        delete last;
    });
}

void DeassociateAppMap(MapHandle& ObjMap) { DeassociateHolder(ObjMap, MapLocks()); }

}  // namespace ModuleMap

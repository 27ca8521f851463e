/*
 * Sorts the cells of a grid into water, land and exterior from their depths, finds the boundary
 * cells and faces, and marks which faces are wet at each update. Construction takes a share of the
 * bathymetry, borrows the depths, fills the class maps and only then derives the boundary maps,
 * which need the water map. An update writes both compute face masks under the write lock and
 * derives the open cells from them. Accessors lend views under one read lock apiece, and updates
 * are refused until the views are back. Holders share an instance, which goes away with the last
 * of them.
 */
#include "grid/HorizontalMap.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "grid/GridInternal.h"

namespace ModuleHorizontalMap {

using namespace tidra;
namespace BAT = ModuleBathymetry;

// The shared template's texts.
const LockTexts& HorizontalMapLocks() {
    // Built on the first call and kept for the life of the program, so the reference handed to the
    // lock calls stays valid.
    static const LockTexts texts =
        MakeLockTexts({.Module = "ModuleHorizontalMap", .Deassociate = "DeassociateAppHorizontalMap"});
    return texts;
}

namespace {

// Class thresholds of the depth values, compared strictly.
constexpr float WaterLimit = -55.0f;
// Depths count positive downward, so land carries the most negative values: -100 is land, -70 is
// exterior, and -3, a bank above the reference level, is still water. A depth equal to either
// limit passes none of the strict tests and enters none of the three maps.
constexpr float LandLimit = -90.0f;

// An accessor's work, run when the map is idle or read-locked.
template <class F>
void Lend(HorizontalMapHandle map, int* STAT, F&& f) {
    Gated(Gate::Accessor, HeaderOf(map), STAT, std::forward<F>(f));
}

void LendOne(HorizontalMapHandle map, MapView& view, const Array2D<int>& array) {
    // Lock first, view second: the read lock is what keeps UpdateComputeFaces2D from rewriting the
    // array while the view is in use. Each call adds one lock, so each view needs its own
    // UngetHorizontalMap.
    Read_Lock(map);
    view = MapView(array);
}

}  // namespace

// ---------------------------------------------------------------------------
// Locks.

void Write_Lock(HorizontalMapHandle map) { tidra::Write_Lock(HeaderOf(map), HorizontalMapLocks()); }
void Write_Unlock(HorizontalMapHandle map) { tidra::Write_Unlock(HeaderOf(map), HorizontalMapLocks()); }
void Read_Lock(HorizontalMapHandle map) { tidra::Read_Lock(HeaderOf(map), HorizontalMapLocks()); }
void Read_Unlock(HorizontalMapHandle map) { tidra::Read_Unlock(HeaderOf(map), HorizontalMapLocks()); }

// ---------------------------------------------------------------------------
// Construction.

void ConstructHorizontalMap(HorizontalMapHandle& ObjHorizontalMap, HorizontalMapHandle& Holder,
                            BAT::BathymetryHandle ObjBathymetry, const ModuleTime::DateTime& ActualTime, int* STAT) {
    // A handle that names an instance gets one holder more.
    if (ObjHorizontalMap) return AssociateHolder(ObjHorizontalMap, Holder, STAT);

    HorizontalMapHandle map = new HorizontalMapInstance();
    // A stop while the instance is built leaves nothing half-built behind.
    InstanceStart start(map, ObjHorizontalMap, Holder, [](HorizontalMapHandle& m) {
        grid_detail::ReleaseBathymetryQuietly(m->ObjBathymetry);
        delete m;
    });
    // The instance stays write-locked from here to Finish, because its maps are incomplete until
    // then.
    start.HandOut([](HorizontalMapHandle m) { Write_Lock(m); });

    // The face masks are still all 0 at this time. A GetComputeFaces2D for ActualTime before the
    // first update therefore passes the time check and lends masks in which every face is dry.
    ModuleTime::AssignTime(map->ComputeFacesTime, ActualTime);

    int stat = 0;
    BAT::BathymetryHandle bathymetry = ObjBathymetry;
    // This share of the bathymetry belongs to the map: KillHorizontalMap gives it up, or the
    // cleanup above does if construction stops.
    BAT::STARTBATIM(bathymetry, map->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop("ConstructHorizontalMap - ModuleHorizontalMap - ERR01");

    // Size gives the bounds of the arrays and WorkSize the cells that are classified. Both must be
    // known before AllocateVariables runs.
    BAT::GetGridSize(map->ObjBathymetry, &map->Size.ILB, &map->Size.JLB, &map->Size.IUB, &map->Size.JUB,
                     &map->WorkSize.ILB, &map->WorkSize.JLB, &map->WorkSize.IUB, &map->WorkSize.JUB, &stat);
    if (stat != SUCCESS_) Stop("ConstructMap - ModuleHorizontalMap - ERR02");

    // The depths, lent until the maps are built.
    LentView<Array2DView<const float>> depth(HeaderOf(map->ObjBathymetry), [&](Array2DView<const float>& view) {
        BAT::UngetBathymetry2D(map->ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("SUBROUTINE ConstructHorizontalMap; Module ModuleHorizontalMap. ERR03.");
    });
    // The return step above writes stat and reaches through map, so both are declared before depth
    // and outlive it.
    depth.Take([&](Array2DView<const float>& view) {
        BAT::GetBathymetry(bathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("ConstructMap - ModuleHorizontalMap - ERR03");
    });

    AllocateVariables(*map);

    const Size2D& w = map->WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const float d = (*depth)(i, j);
            if (d > WaterLimit)
                map->WaterPoints2D(i, j) = 1;
            else if (d < LandLimit)
                map->LandPoints2D(i, j) = 1;
            else if (d < WaterLimit && d > LandLimit)
                map->ExteriorPoints2D(i, j) = 1;
        }

    // The outermost lines of Size are exterior whatever their depth, which is not read here.
    const Size2D& s = map->Size;
    for (int i = s.ILB; i <= s.IUB; ++i) {
        map->ExteriorPoints2D(i, s.JLB) = 1;
        map->ExteriorPoints2D(i, s.JUB) = 1;
    }
    for (int j = s.JLB; j <= s.JUB; ++j) {
        map->ExteriorPoints2D(s.ILB, j) = 1;
        map->ExteriorPoints2D(s.IUB, j) = 1;
    }

    // Runs after the classification, since it reads WaterPoints2D, and before GiveBack, since it
    // reads the lent depths.
    ConstructBoundaryPoints2D(*map, *depth);
    depth.GiveBack();

    start.Finish([](HorizontalMapHandle m) { Write_Unlock(m); });
    SetStat(STAT, SUCCESS_);
}

void AllocateVariables(HorizontalMapInstance& Map) {
    // The arrays span Size and not WorkSize because faces are stored one index past the last cell:
    // the far side of column IUB is face IUB + 1, which both the boundary search and
    // UpdateOpenPoints2D address.
    const Bounds<2> b = BoundsOf(Map.Size);
    auto row = [&](Array2D<int>& array, const char* error) {
        return AllocationRow(array, b, 0, AllocationStop::Plain(error));
    };
    // Every map starts at 0; the compute faces get their values at the first update.
    AllocateOrStop({
        row(Map.BoundaryPoints2D, " AllocateVariables - ModuleHorizontalMap - ERR01."),
        row(Map.WaterPoints2D, " AllocateVariables - ModuleHorizontalMap - ERR02."),
        row(Map.LandPoints2D, " AllocateVariables - ModuleHorizontalMap - ERR03."),
        row(Map.ExteriorPoints2D, " AllocateVariables - ModuleHorizontalMap - ERR03a."),
        row(Map.ExteriorBoundaryFacesU, " AllocateVariables - ModuleHorizontalMap - ERR04."),
        row(Map.ExteriorBoundaryFacesV, " AllocateVariables - ModuleHorizontalMap - ERR05."),
        row(Map.InteriorBoundaryFacesU, " AllocateVariables - ModuleHorizontalMap - ERR04a."),
        row(Map.InteriorBoundaryFacesV, " AllocateVariables - ModuleHorizontalMap - ERR05a."),
        row(Map.ComputeFacesU2D, " AllocateVariables - ModuleHorizontalMap - ERR06."),
        row(Map.ComputeFacesV2D, " AllocateVariables - ModuleHorizontalMap - ERR07."),
        row(Map.OpenPoints2D, " AllocateVariables - ModuleHorizontalMap - ERR08."),
    });
}

// Works in three passes: the edge of WorkSize, the inner cells, then the interior faces, which
// need the finished boundary points of the first two. It only ever sets 1, so the maps must come
// in as zeros. A V face (i, j) lies between cells i - 1 and i, a U face (i, j) between cells j - 1
// and j.
void ConstructBoundaryPoints2D(HorizontalMapInstance& Map, Array2DView<const float> d) {
    const int I0 = Map.WorkSize.ILB, I1 = Map.WorkSize.IUB, J0 = Map.WorkSize.JLB, J1 = Map.WorkSize.JUB;
    Array2D<int>& bp = Map.BoundaryPoints2D;
    Array2D<int>& exU = Map.ExteriorBoundaryFacesU;
    Array2D<int>& exV = Map.ExteriorBoundaryFacesV;

    // Every water cell of the edge, with its outward face.
    for (int j = J0; j <= J1; ++j)
        if (d(I0, j) > WaterLimit) {
            bp(I0, j) = 1;
            exV(I0, j) = 1;
        }
    for (int j = J0; j <= J1; ++j)
        if (d(I1, j) > WaterLimit) {
            bp(I1, j) = 1;
            // The outward face on the high side has the index of the cell beyond it: with I1 = 10
            // the face is 11, while on the low side it shares the index of the cell itself. A
            // corner water cell gets one V face and one U face from these loops.
            exV(I1 + 1, j) = 1;
        }
    for (int i = I0; i <= I1; ++i)
        if (d(i, J0) > WaterLimit) {
            bp(i, J0) = 1;
            exU(i, J0) = 1;
        }
    for (int i = I0; i <= I1; ++i)
        if (d(i, J1) > WaterLimit) {
            bp(i, J1) = 1;
            exU(i, J1 + 1) = 1;
        }

    // Inner water cells beside an exterior-coded cell.
    for (int j = J0 + 1; j <= J1 - 1; ++j)
        for (int i = I0 + 1; i <= I1 - 1; ++i) {
            if (!(d(i, j) > WaterLimit)) continue;
            // Only a neighbour between the two limits makes a boundary. A land neighbour at -100
            // fails the test, so a cell that touches nothing but land and water stays an ordinary
            // water cell. The loops leave out the edge of WorkSize, so each neighbour read is
            // still inside it.
            auto exterior = [&](int ni, int nj) { return d(ni, nj) > LandLimit && d(ni, nj) < WaterLimit; };
            if (exterior(i - 1, j)) {
                bp(i, j) = 1;
                exV(i, j) = 1;
            }
            if (exterior(i, j - 1)) {
                bp(i, j) = 1;
                exU(i, j) = 1;
            }
            if (exterior(i + 1, j)) {
                bp(i, j) = 1;
                exV(i + 1, j) = 1;
            }
            if (exterior(i, j + 1)) {
                bp(i, j) = 1;
                exU(i, j + 1) = 1;
            }
        }

    // Faces between a boundary point and an interior water point.
    const Array2D<int>& wp = Map.WaterPoints2D;
    // Tests both orders, since the boundary cell may lie on either side of the face. Two boundary
    // cells, or a boundary cell beside land, give no interior face.
    auto interior = [&](int ai, int aj, int bi, int bj) {
        return (bp(ai, aj) == 1 && bp(bi, bj) == 0 && wp(bi, bj) == 1) ||
               (bp(bi, bj) == 1 && bp(ai, aj) == 0 && wp(ai, aj) == 1);
    };
    // Starting at J0 + 1 and I0 + 1 keeps the j - 1 and i - 1 neighbours inside WorkSize. The U
    // faces along I0 and the V faces along J0 are passed over without loss: every water cell there
    // is already a boundary point, so no pair of them can qualify.
    for (int j = J0 + 1; j <= J1; ++j)
        for (int i = I0 + 1; i <= I1; ++i) {
            if (interior(i, j - 1, i, j)) Map.InteriorBoundaryFacesU(i, j) = 1;
            if (interior(i - 1, j, i, j)) Map.InteriorBoundaryFacesV(i, j) = 1;
        }
}

// ---------------------------------------------------------------------------
// Compute faces.

void UpdateComputeFaces2D(HorizontalMapHandle ObjHorizontalMap, Array2DView<const float> WaterLevel,
                          Array2DView<const float> Bathymetry, float MinWaterColumn,
                          const ModuleTime::DateTime& ActualTime, int* STAT) {
    // While a view is lent the map is not idle, and the call ends here with masks and time
    // unchanged, so the faces never move under a reader.
    if (!Enter(Gate::Modify, HeaderOf(ObjHorizontalMap), STAT)) return;
    HorizontalMapInstance& map = *ObjHorizontalMap;
    const int I0 = map.WorkSize.ILB, I1 = map.WorkSize.IUB, J0 = map.WorkSize.JLB, J1 = map.WorkSize.JUB;
    // Two opposite corners are enough, as the bounds are rectangular. The test comes before the
    // lock and the new time, so unsuitable input changes nothing in the map.
    auto covers = [&](const Array2DView<const float>& a) {
        return !a.IsNull() && a.Contains(I0, J0) && a.Contains(I1, J1);
    };
    if (!covers(WaterLevel) || !covers(Bathymetry))
        Stop("UpdateComputeFaces2D - ModuleHorizontalMap - the water level or the depths do not cover the grid");

    ScopedWriteLock lock(HeaderOf(ObjHorizontalMap), HorizontalMapLocks());
    // GetComputeFaces2D compares the time a caller asks for with this one, so it has to move
    // together with the masks.
    ModuleTime::AssignTime(map.ComputeFacesTime, ActualTime);

    const Array2DView<const float>& eta = WaterLevel;
    const Array2DView<const float>& d = Bathymetry;
    const float hmin = MinWaterColumn;
    // Whether the face between cells a and b is wet: a face writes only
    // itself, so the rows go to the threads.
    auto face = [&](int ai, int aj, int bi, int bj) {
        // The level a cell must exceed to hold more than hmin of water. A face is wet when the
        // level on one side exceeds this value for both cells, so water can spill over the higher
        // bed. With hmin 0.1 and depths 2 and -1 the values are -1.9 and 1.1: a level of 1.2 on
        // either side wets the face, 1.0 on both leaves it dry.
        const float columnA = hmin - d(ai, aj);
        const float columnB = hmin - d(bi, bj);
        int wet = ((eta(ai, aj) > columnA && eta(ai, aj) > columnB) || (eta(bi, bj) > columnB && eta(bi, bj) > columnA))
                      ? 1
                      : 0;
        // The masks hold 0 or 1, so the product clears the face unless both cells are water. They
        // date from construction: depths passed in later change the wetness but not the class of a
        // cell.
        wet *= map.WaterPoints2D(ai, aj) * map.WaterPoints2D(bi, bj);
        // Two neighbouring boundary cells exchange nothing, however deep the water. A boundary
        // cell connects only through a face to a cell that is not a boundary point.
        if (map.BoundaryPoints2D(ai, aj) == 1 && map.BoundaryPoints2D(bi, bj) == 1) wet = 0;
        return wet;
    };
    // Every row of both masks (the map's bounds) is set, the faces outside
    // the ones computed to 0.
    const Bounds<2> b = BoundsOf(map.Size);
    tidra::ParallelFor(b.Lower[1], b.Upper[1], [&](int j) {
        const auto u = map.ComputeFacesU2D.Row(j), v = map.ComputeFacesV2D.Row(j);
        for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) u[i] = 0;
        for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) v[i] = 0;
        // U faces need a cell at j - 1 and so start one row later than V faces, which need one at
        // i - 1. With rows 1 to 3, U is computed for 2 and 3 and V for 1 to 3.
        if (j >= J0 + 1 && j <= J1)
            for (int i = I0; i <= I1; ++i) u[i] = face(i, j, i, j - 1);
        if (j >= J0 && j <= J1)
            for (int i = I0 + 1; i <= I1; ++i) v[i] = face(i, j, i - 1, j);
    });

    // Reads faces of the next row as well, so it can start only when the loop above has finished
    // all rows.
    UpdateOpenPoints2D(map);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void UpdateOpenPoints2D(HorizontalMapInstance& Map) {
    const Size2D& w = Map.WorkSize;
    tidra::ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // A cell is open when at least one of its four faces is wet: one wet face gives a sum
            // of 1, four give 4, and both become 1. For the last row and column this reads the
            // faces at JUB + 1 and IUB + 1, which the update has set to 0.
            const int faces = Map.ComputeFacesU2D(i, j) + Map.ComputeFacesU2D(i, j + 1) + Map.ComputeFacesV2D(i, j) +
                              Map.ComputeFacesV2D(i + 1, j);
            Map.OpenPoints2D(i, j) = faces > 0 ? 1 : 0;
        }
    });
}

// ---------------------------------------------------------------------------
// Accessors.

void GetWaterPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& WaterPoints2D, int* STAT) {
    Lend(ObjHorizontalMap, STAT, [&] { LendOne(ObjHorizontalMap, WaterPoints2D, ObjHorizontalMap->WaterPoints2D); });
}

void GetLandPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& LandPoints2D, int* STAT) {
    Lend(ObjHorizontalMap, STAT, [&] { LendOne(ObjHorizontalMap, LandPoints2D, ObjHorizontalMap->LandPoints2D); });
}

void GetExteriorPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& ExteriorPoints2D, int* STAT) {
    Lend(ObjHorizontalMap, STAT,
         [&] { LendOne(ObjHorizontalMap, ExteriorPoints2D, ObjHorizontalMap->ExteriorPoints2D); });
}

void GetBoundaryPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& BoundaryPoints2D, int* STAT) {
    Lend(ObjHorizontalMap, STAT,
         [&] { LendOne(ObjHorizontalMap, BoundaryPoints2D, ObjHorizontalMap->BoundaryPoints2D); });
}

void GetOpenPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& OpenPoints2D, int* STAT) {
    Lend(ObjHorizontalMap, STAT, [&] { LendOne(ObjHorizontalMap, OpenPoints2D, ObjHorizontalMap->OpenPoints2D); });
}

void GetComputeFaces2D(HorizontalMapHandle ObjHorizontalMap, MapView& ComputeFacesU2D, MapView& ComputeFacesV2D,
                       const ModuleTime::DateTime* ActualTime, int* STAT) {
    Lend(ObjHorizontalMap, STAT, [&] {
        // Faces of another instant are refused before anything is lent.
        if (ActualTime && ModuleTime::TimeNotEqual(*ActualTime, ObjHorizontalMap->ComputeFacesTime))
            Stop("GetComputeFaces2D - ModuleHorizontalMap - ERR01");
        // Two views mean two read locks, and both have to be returned.
        LendOne(ObjHorizontalMap, ComputeFacesU2D, ObjHorizontalMap->ComputeFacesU2D);
        LendOne(ObjHorizontalMap, ComputeFacesV2D, ObjHorizontalMap->ComputeFacesV2D);
    });
}

void GetExteriorBoundaryFaces(HorizontalMapHandle ObjHorizontalMap, MapView* ExteriorBoundaryFacesU,
                              MapView* ExteriorBoundaryFacesV, int* STAT) {
    Lend(ObjHorizontalMap, STAT, [&] {
        // A null pointer means that the mask is not wanted, and no lock is taken for it.
        if (ExteriorBoundaryFacesU)
            LendOne(ObjHorizontalMap, *ExteriorBoundaryFacesU, ObjHorizontalMap->ExteriorBoundaryFacesU);
        if (ExteriorBoundaryFacesV)
            LendOne(ObjHorizontalMap, *ExteriorBoundaryFacesV, ObjHorizontalMap->ExteriorBoundaryFacesV);
    });
}

void GetInteriorBoundaryFaces(HorizontalMapHandle ObjHorizontalMap, MapView& InteriorBoundaryFacesU,
                              MapView& InteriorBoundaryFacesV, int* STAT) {
    Lend(ObjHorizontalMap, STAT, [&] {
        LendOne(ObjHorizontalMap, InteriorBoundaryFacesU, ObjHorizontalMap->InteriorBoundaryFacesU);
        LendOne(ObjHorizontalMap, InteriorBoundaryFacesV, ObjHorizontalMap->InteriorBoundaryFacesV);
    });
}

void UngetHorizontalMap(HorizontalMapHandle ObjHorizontalMap, MapView& View, int* STAT) {
    // Takes back one view per call. If one of a pair is kept, the map stays read-locked and the
    // next update is refused.
    GiveBackView(HeaderOf(ObjHorizontalMap), View, STAT, HorizontalMapLocks());
}

// ---------------------------------------------------------------------------
// Holders.

void KillHorizontalMap(HorizontalMapHandle& ObjHorizontalMap, int* STAT) {
    // This step runs for the last holder only.
    KillHolder(ObjHorizontalMap, HorizontalMapLocks(), STAT, [](HorizontalMapHandle& last) {
        Write_Lock(last);
        HorizontalMapInstance& map = *last;
        map.Header.Users = 0;
        int stat = 0;
        // The bathymetry is given up before the maps are freed, so a failure stops with the arrays
        // still allocated.
        BAT::DeassociateObjBathymetry(map.ObjBathymetry, &stat);
        if (stat != SUCCESS_) Stop("Subroutine KillHorizontalMap; module ModuleHorizontalMap. ERR23.");
        for (Array2D<int>* a : {&map.WaterPoints2D, &map.LandPoints2D, &map.BoundaryPoints2D, &map.ExteriorPoints2D,
                                &map.ExteriorBoundaryFacesU, &map.ExteriorBoundaryFacesV, &map.InteriorBoundaryFacesU,
                                &map.InteriorBoundaryFacesV, &map.ComputeFacesU2D, &map.ComputeFacesV2D,
                                &map.OpenPoints2D})
            a->Deallocate();
        delete last;
    });
}

void AssociateHorizontalMap(HorizontalMapHandle ObjHorizontalMap, HorizontalMapHandle& NewObjHorizontalMap) {
    AssociateAppHolder(ObjHorizontalMap, NewObjHorizontalMap);
}

void DeassociateAppHorizontalMap(HorizontalMapHandle& ObjHorizontalMap) {
    DeassociateHolder(ObjHorizontalMap, HorizontalMapLocks());
}

void Ready(HorizontalMapHandle map, int& ready) { ready = ReadyState(HeaderOf(map)); }

void GetHorizontalMapStatus(HorizontalMapHandle ObjHorizontalMap, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjHorizontalMap), Exists, ReadLocked, WriteLocked);
}

void GetHorizontalMapStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2,
                                 int* READ_LOCKED, int* WRITE_LOCKED, int* IDLE, int* NO_USERS) {
    HandOutStandardCodes(UNDEFINED_ERR, SUCCESS, NOT_CONSTRUCTED, CODE_2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS);
}

}  // namespace ModuleHorizontalMap

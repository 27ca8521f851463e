// The geometry's accessors, releases and restart arrays, its life cycle and
// its locks.
#include "geometry/Geometry.h"

#include "foundation/BinaryRecords.h"
#include "foundation/FinalFiles.h"
#include "foundation/Runtime.h"
#include "platform/FileUnits.h"

#include <cmath>

namespace ModuleGeometry {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;

// The texts are built once, at the first call, and every later call returns the same object, so
// the lock wrappers and accessors can ask for them each time at little cost.
const LockTexts& GeometryLocks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleGeometry", .Deassociate = "DeassociateGeometry"});
        t[LockCheck::DeassociateNegativeUsers].StopText = "Subroutine DeassociateGeometry; module ModuleGeometry. ERR01.";
        return t;
    }();
    return texts;
}

void Ready(GeometryHandle ObjGeometry, int& ready) { ready = ReadyState(HeaderOf(ObjGeometry)); }
void Write_Lock(GeometryHandle ObjGeometry) { tidra::Write_Lock(HeaderOf(ObjGeometry), GeometryLocks()); }
void Write_Unlock(GeometryHandle ObjGeometry) { tidra::Write_Unlock(HeaderOf(ObjGeometry), GeometryLocks()); }
void Read_Lock(GeometryHandle ObjGeometry) { tidra::Read_Lock(HeaderOf(ObjGeometry), GeometryLocks()); }
void Read_Unlock(GeometryHandle ObjGeometry) { tidra::Read_Unlock(HeaderOf(ObjGeometry), GeometryLocks()); }

// ---------------------------------------------------------------------------
// Accessors.

namespace {

// A lending accessor: the gate, the time check, then one read lock per view.
template <class F>
void Lend(GeometryHandle g, const ModuleTime::DateTime* time, const char* timeStop, int* STAT, F&& lend) {
    // When the gate refuses, the function returns before any view is filled or any read lock
    // taken, so the caller then has nothing to give back.
    if (!Enter(Gate::Accessor, HeaderOf(g), STAT)) return;
    // The caller names the instant it believes the geometry stands at; ComputeInitialGeometry and
    // ComputeVerticalGeometry stamp ActualTime. Asking for a new step before the geometry was
    // computed for it stops here, before any lock is taken. A null time skips the check.
    if (time && ModuleTime::TimeNotEqual(*time, g->ActualTime)) Stop(timeStop);
    std::forward<F>(lend)();
    SetStat(STAT, SUCCESS_);
}

// A null view means the caller does not want that array, and then no lock is taken. The number of
// read locks held therefore equals the number of views asked for: a call that wants two of six
// arrays takes two locks and owes two give-backs.
template <class View, class Array>
void LendOne(GeometryHandle g, View* view, Array& array) {
    if (!view) return;
    Read_Lock(g);
    *view = View(array);
}

}  // namespace

void GetGeometrySize(GeometryHandle ObjGeometry, int* ILB, int* IUB, int* JLB, int* JUB, int* KLB, int* KUB,
                     int* WorkILB, int* WorkIUB, int* WorkJLB, int* WorkJUB, int* WorkKLB, int* WorkKUB, int* STAT) {
    // Sizes are copied out while the read lock is held, so unlike the lending accessors this
    // leaves the caller nothing to return.
    CopyUnderReadLock(HeaderOf(ObjGeometry), GeometryLocks(), STAT, [&] {
        const Size3D& s = ObjGeometry->Size;
        const Size3D& w = ObjGeometry->WorkSize;
        HandOutCodes({{ILB, s.ILB}, {IUB, s.IUB}, {JLB, s.JLB}, {JUB, s.JUB}, {KLB, s.KLB}, {KUB, s.KUB},
                      {WorkILB, w.ILB}, {WorkIUB, w.IUB}, {WorkJLB, w.JLB}, {WorkJUB, w.JUB}, {WorkKLB, w.KLB},
                      {WorkKUB, w.KUB}});
    });
}

void GetGeometryMinWaterColumn(GeometryHandle ObjGeometry, float& MinWaterColumn, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjGeometry), GeometryLocks(), STAT,
                      [&] { MinWaterColumn = ObjGeometry->MinimumDepth; });
}

void GetGeometryDistances(GeometryHandle ObjGeometry, View3DReal4* SZZ, View3DReal4* CenterDistance,
                          View3DReal4* CellThickness, View3DReal4* FaceThicknessU, View3DReal4* FaceThicknessV,
                          View3DReal4* CellCenterZ, const ModuleTime::DateTime* ActualTime, int* STAT) {
    Lend(ObjGeometry, ActualTime, "GetGeometryDistances - ModuleGeometry - ERR01", STAT, [&] {
        GeometryInstance& g = *ObjGeometry;
        LendOne(ObjGeometry, SZZ, g.SZZ);
        LendOne(ObjGeometry, CenterDistance, g.CenterDistance);
        LendOne(ObjGeometry, CellThickness, g.CellThickness);
        LendOne(ObjGeometry, FaceThicknessU, g.FaceThicknessU);
        LendOne(ObjGeometry, FaceThicknessV, g.FaceThicknessV);
        LendOne(ObjGeometry, CellCenterZ, g.CellCenterZ);
    });
}

void GetGeometryAreas(GeometryHandle ObjGeometry, View3DReal4* FaceAreaU, View3DReal4* FaceAreaV,
                      const ModuleTime::DateTime* ActualTime, int* STAT) {
    Lend(ObjGeometry, ActualTime, "GetGeometryAreas - ModuleGeometry - ERR01", STAT, [&] {
        LendOne(ObjGeometry, FaceAreaU, ObjGeometry->FaceAreaU);
        LendOne(ObjGeometry, FaceAreaV, ObjGeometry->FaceAreaV);
    });
}

void GetGeometryVolumes(GeometryHandle ObjGeometry, View3DReal8* CellVolume, View3DReal8* FaceVolumeU,
                        View3DReal8* FaceVolumeV, View3DReal8* CellVolumeOld, const ModuleTime::DateTime* ActualTime,
                        int* STAT) {
    // These four views are of 8-byte reals, so they go back through UngetGeometry3Dreal8, one call
    // per view. CellVolumeOld holds the volumes from before the last ComputeVerticalGeometry, and
    // CellVolume those after it.
    Lend(ObjGeometry, ActualTime, "GetGeometryVolumes - ModuleGeometry - ERR01", STAT, [&] {
        GeometryInstance& g = *ObjGeometry;
        LendOne(ObjGeometry, CellVolume, g.CellVolume);
        LendOne(ObjGeometry, FaceVolumeU, g.FaceVolumeU);
        LendOne(ObjGeometry, FaceVolumeV, g.FaceVolumeV);
        LendOne(ObjGeometry, CellVolumeOld, g.CellVolumeOld);
    });
}

void GetGeometryKFloor(GeometryHandle ObjGeometry, View2DInt* KFloorZ, View2DInt* KFloorU, View2DInt* KFloorV,
                       View2DInt* KFloorDomain, int* STAT) {
    // No time is passed, so Lend skips its check: the layer computations read the floor indices
    // and do not change them from one step to the next.
    Lend(ObjGeometry, nullptr, "", STAT, [&] {
        GeometryInstance& g = *ObjGeometry;
        LendOne(ObjGeometry, KFloorZ, g.KFloorZ);
        LendOne(ObjGeometry, KFloorU, g.KFloorU);
        LendOne(ObjGeometry, KFloorV, g.KFloorV);
        LendOne(ObjGeometry, KFloorDomain, g.KFloorDomain);
    });
}

void GetGeometryWaterColumn(GeometryHandle ObjGeometry, View2DReal4* WaterColumnCell, View2DReal4* WaterColumnFaceU,
                            View2DReal4* WaterColumnFaceV, const ModuleTime::DateTime* ActualTime, int* STAT) {
    Lend(ObjGeometry, ActualTime, "GetGeometryWaterColumn - ModuleGeometry - ERR01", STAT, [&] {
        GeometryInstance& g = *ObjGeometry;
        LendOne(ObjGeometry, WaterColumnCell, g.WaterColumnCell);
        LendOne(ObjGeometry, WaterColumnFaceU, g.WaterColumnFaceU);
        LendOne(ObjGeometry, WaterColumnFaceV, g.WaterColumnFaceV);
    });
}

// The four give-back functions differ only in the rank and element type of the view. Which array
// the view came from is not asked, since the lock belongs to the whole geometry and not to one
// array.
void UngetGeometry2Dinteger(GeometryHandle ObjGeometry, View2DInt& View, int* STAT) {
    GiveBackView(HeaderOf(ObjGeometry), View, STAT, GeometryLocks());
}
void UngetGeometry2Dreal4(GeometryHandle ObjGeometry, View2DReal4& View, int* STAT) {
    GiveBackView(HeaderOf(ObjGeometry), View, STAT, GeometryLocks());
}
void UngetGeometry3Dreal4(GeometryHandle ObjGeometry, View3DReal4& View, int* STAT) {
    GiveBackView(HeaderOf(ObjGeometry), View, STAT, GeometryLocks());
}
void UngetGeometry3Dreal8(GeometryHandle ObjGeometry, View3DReal8& View, int* STAT) {
    GiveBackView(HeaderOf(ObjGeometry), View, STAT, GeometryLocks());
}

// ---------------------------------------------------------------------------
// Restart arrays: K outermost, then J, then I; one record per value, written
// and read a buffer of records at a time.

namespace {

template <class T, class F>
void EachOverSize(const Size3D& s, Array3D<T>& a, F&& f) {
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) f(a(i, j, k));
}

}  // namespace

void ReadGeometry(GeometryHandle ObjGeometry, int Unit, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjGeometry), STAT)) return;
    ScopedWriteLock lock(HeaderOf(ObjGeometry), GeometryLocks());
    GeometryInstance& g = *ObjGeometry;
    auto readAll = [&](auto& array) {
        // The record type follows the array's element type, so the 4-byte arrays and the 8-byte
        // volumes are each read at their own width. The count is that of one whole array, and each
        // array gets a reader of its own.
        ValueRecordReader<std::remove_reference_t<decltype(*array.Data())>> records(Unit, BoundsOf(g.Size).Count());
        EachOverSize(g.Size, array, [&](auto& value) {
            // Any result but Ok stops the run, so the function never returns with an array only
            // partly filled.
            if (records.Next(value) != RecordRead::Ok) Stop("ReadGeometry - ModuleGeometry - ERR01");
            // The depths, thicknesses and volumes are computed with as read.
            if (!std::isfinite(value)) {
                // A failed read and a value that is not finite stop with the same text; this line
                // is what tells them apart in the output.
                WriteLine("Final-state file: a geometry value is not a finite number");
                Stop("ReadGeometry - ModuleGeometry - ERR01");
            }
        });
    };
    // The order of these four calls is the file's layout and must match WriteGeometry. Nothing in
    // the records read here names the array they belong to, so a swap would go unnoticed between
    // arrays of the same type.
    readAll(g.SZZ);
    readAll(g.InitialSZZ);
    readAll(g.CellThickness);
    readAll(g.CellVolumeOld);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void WriteGeometry(GeometryHandle ObjGeometry, int Unit, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjGeometry), STAT)) return;
    {
        // The braces end the read lock before STAT is set. A read lock is enough, as the arrays
        // are only copied to the file.
        ScopedReadLock lock(HeaderOf(ObjGeometry), GeometryLocks());
        GeometryInstance& g = *ObjGeometry;
        // Records are gathered in a buffer, so a refused write may only show at a later Add, or at
        // the final Flush.
        RecordWriter records(Unit);
        // A write the file refuses (a full disk) stops naming the final file it is part of.
        auto refused = [&] {
            const std::string file = platform::UnitFileName(Unit);
            // Only a failure recorded on the unit itself is reported with the file's name; any
            // other refusal falls through to the general stop below.
            if (platform::UnitFailed(Unit)) StopFinalFile(file);
            Stop("WriteGeometry - ModuleGeometry - ERR01");
        };
        auto write = [&](const auto& value) {
            if (!records.Add(value)) refused();
        };
        EachOverSize(g.Size, g.SZZ, write);
        EachOverSize(g.Size, g.InitialSZZ, write);
        EachOverSize(g.Size, g.CellThickness, write);
        EachOverSize(g.Size, g.CellVolumeOld, write);
        // The last, partly filled buffer reaches the file here. Without this check, a disk that
        // fills up on those records would still be reported as a success.
        if (!records.Flush()) refused();
    }
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Holders.

void KillGeometry(GeometryHandle& ObjGeometry, int* STAT) {
    // KillHolder decides whether the lambda runs; the lambda itself does the real teardown of the
    // instance.
    KillHolder(ObjGeometry, GeometryLocks(), STAT, [](GeometryHandle& last) {
        // No unlock follows, because the lock goes away with the instance at the delete below.
        Write_Lock(last);
        GeometryInstance& g = *last;
        g.Header.Users = 0;
        int stat = 0;
        // A null handle to another module is skipped. The bathymetry is only deassociated, while
        // the grid and the map are given up through their own Kill routines. A failure stops with
        // a number of its own for each module.
        if (g.ObjBathymetry) {
            BAT::DeassociateObjBathymetry(g.ObjBathymetry, &stat);
            if (stat != SUCCESS_) Stop("KillGeometry - ModuleGeometry - ERR04.");
        }
        if (g.ObjHorizontalGrid) {
            HG::KillHorizontalGrid(g.ObjHorizontalGrid, &stat);
            if (stat != SUCCESS_) Stop("KillGeometry - ModuleGeometry - ERR02.");
        }
        if (g.ObjHorizontalMap) {
            HM::KillHorizontalMap(g.ObjHorizontalMap, &stat);
            if (stat != SUCCESS_) Stop("KillGeometry - ModuleGeometry - ERR03.");
        }
        DeallocateVariables(g);
        DomainRecord* d = g.FirstDomain;
        while (d) {
            // The successor is read first, because RemoveDomain deletes the record and sets d to
            // null.
            DomainRecord* next = d->Next;
            RemoveDomain(g, d);
            d = next;
        }
        delete last;
    });
}

// Frees the arrays of the instance but leaves the domain records alone; KillGeometry removes those
// one by one afterwards, each with its own LayerThickness.
void DeallocateVariables(GeometryInstance& g) {
    g.CellVolume.Deallocate();
    g.FaceVolumeU.Deallocate();
    g.FaceVolumeV.Deallocate();
    g.CellVolumeOld.Deallocate();
    g.FaceAreaU.Deallocate();
    g.FaceAreaV.Deallocate();
    g.SZZ.Deallocate();
    g.CenterDistance.Deallocate();
    g.CellThickness.Deallocate();
    g.FaceThicknessU.Deallocate();
    g.FaceThicknessV.Deallocate();
    g.InitialSZZ.Deallocate();
    g.CellCenterZ.Deallocate();
    g.KFloorZ.Deallocate();
    g.KFloorU.Deallocate();
    g.KFloorV.Deallocate();
    g.KFloorDomain.Deallocate();
    g.WaterColumnFaceU.Deallocate();
    g.WaterColumnFaceV.Deallocate();
    g.WaterColumnCell.Deallocate();
}

// The list is searched first, so a record that is not in it is neither freed nor changed, and the
// caller's pointer stays as it was. Pass a pointer of your own and not g.FirstDomain itself: the
// reference is set to null at the end, which would lose the rest of the list.
void RemoveDomain(GeometryInstance& g, DomainRecord*& Domain) {
    if (!Domain) return;
    DomainRecord* R = g.FirstDomain;
    while (R && R != Domain) R = R->Next;
    if (!R) return;
    // The neighbours are joined before the ends of the list are moved. Removing B from A, B, C
    // leaves A and C pointing at each other; removing the only record leaves FirstDomain and
    // LastDomain both null. The IDs of the remaining records are not renumbered.
    if (R->Prev) R->Prev->Next = R->Next;
    if (R->Next) R->Next->Prev = R->Prev;
    if (g.FirstDomain == R) g.FirstDomain = R->Next;
    if (g.LastDomain == R) g.LastDomain = R->Prev;
    R->LayerThickness.Deallocate();
    R->Next = R->Prev = nullptr;
    delete R;
    Domain = nullptr;
}

void AssociateGeometry(GeometryHandle ObjGeometry, GeometryHandle& NewObjGeometry) {
    AssociateAppHolder(ObjGeometry, NewObjGeometry);
}

void DeassociateGeometry(GeometryHandle& ObjGeometry) { DeassociateHolder(ObjGeometry, GeometryLocks()); }

void GetGeometryStatus(GeometryHandle ObjGeometry, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjGeometry), Exists, ReadLocked, WriteLocked);
}

}  // namespace ModuleGeometry

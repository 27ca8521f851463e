// The particle module's frame: construction, the particle step and the kill,
// the status and locks, the particle grid and the neighbours' fields lent for
// every construction and step.
#include "particles/Lagrangian.h"

#include "particles/LagrangianFrame.h"
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "bottom/Bottom.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/FinalFiles.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "model/Assimilation.h"
#include "platform/ReadContext.h"
#include "surface/Surface.h"
#include "transport/BoxDif.h"
#include "turbulence/Turbulence.h"
#include "waterproperties/WaterProperties.h"

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ModuleLagrangian {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
namespace MT = ModuleTime;

namespace {

// Builds the stop text from routine and code, so ConstructParticleGrid with ERR03 gives
// "ConstructParticleGrid - ModuleLagrangian - ERR03". It does not return, so callers go on after a
// failed status test without a branch of their own.
[[noreturn]] void Fail(std::string_view routine, std::string_view code) {
    Stop(std::string(routine) + " - ModuleLagrangian - " + std::string(code));
}

// Handed by address to the four lock routines below as the way they report a misuse.
void Report(const std::string& text) { ReportError(FATAL, INTERNAL, text); }

// The table is built once, on the first call, and then shared by every instance. Callers get a
// reference to the static object, so it stays valid for the whole run.
const LockTexts& Locks() {
    static const LockTexts texts = [] {
        LockTemplate shape{.Module = "ModuleParticOrigin", .StopForm = "Subroutine {routine}; Module {module}. ERR{nn}"};
        // The table starts from the shared defaults for this shape; the calls of set below then
        // overwrite three fields of each named check and leave the rest as MakeLockTexts made
        // them.
        LockTexts t = MakeLockTexts(shape);
        // Routine names come from shape and not from literals, so the stop text follows the
        // template's own names for the lock routines.
        auto set = [&](LockCheck c, std::string_view routine, std::string_view line, int nn) {
            t[c].EmptyLineFirst = false;
            t[c].Explanation = std::string(line);
            t[c].StopText = FormatStop(shape.StopForm, routine, shape.Module, nn);
        };
        set(LockCheck::WriteLockWriteLocked, shape.WriteLock,
            "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK.", 2);
        set(LockCheck::WriteLockReadLocked, shape.WriteLock, "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK.",
            1);
        set(LockCheck::WriteUnlockNotWriteLocked, shape.WriteUnlock, "Fatal error. Number of writers. ", 2);
        set(LockCheck::WriteUnlockReadLocked, shape.WriteUnlock,
            "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.", 1);
        set(LockCheck::ReadLockWriteLocked, shape.ReadLock, "Fatal error. Trying to read when object is WRITE_LOCK.",
            1);
        set(LockCheck::ReadUnlockNotReadLocked, shape.ReadUnlock, "Fatal error. Number of readers.  ", 1);
        set(LockCheck::ReadUnlockWriteLocked, shape.ReadUnlock,
            "Fatal error. Trying to read when object is WRITE_LOCK.", 2);
        set(LockCheck::ReadUnlockNegativeReaders, shape.ReadUnlock, "Fatal error. Negative number of readers.", 3);
        return t;
    }();
    return texts;
}

}  // namespace

// ---------------------------------------------------------------------------
// Status and locks: every misuse is a fatal report.

const LockTexts& LagrangianLocks() { return Locks(); }
// Only reads the state; it takes no lock and stops on nothing.
void Ready(LagrangianHandle ObjLagrangian, int& ready) { ready = ReadyState(HeaderOf(ObjLagrangian)); }
// The tidra:: prefix picks the shared routine that works on a header, since the function of the
// same name in this namespace would hide it. The same holds for the three below.
void Write_Lock(LagrangianHandle h) { tidra::Write_Lock(HeaderOf(h), Locks(), false, &Report); }
void Write_Unlock(LagrangianHandle h) { tidra::Write_Unlock(HeaderOf(h), Locks(), &Report); }
void Read_Lock(LagrangianHandle h) { tidra::Read_Lock(HeaderOf(h), Locks(), &Report); }
void Read_Unlock(LagrangianHandle h) { tidra::Read_Unlock(HeaderOf(h), Locks(), &Report); }

// ---------------------------------------------------------------------------
// The lent fields: each held from its taking to its release, given back
// quietly while a stop unwinds.

namespace {

template <class V>
using Release = std::function<void(V&)>;

// The release of one view: the neighbour's Unget, the record's copy cleared,
// a failure stopping with the routine's code.
template <class V, class Unget>
Release<V> Giving(V& copy, Unget unget, std::string code, std::string_view routine = "ReadUnLockExternalVar") {
    // The lambda runs long after this call. It holds copy by reference, so the record must outlive
    // the lease, and routine as a view of the caller's characters, so only literals or other
    // lasting text may be passed. The copy is cleared before the status is tested, so a failed
    // release does not leave a stale view in the record.
    return [&copy, unget, code = std::move(code), routine](V& view) {
        int stat = SUCCESS_;
        unget(view, &stat);
        copy.Clear();
        if (stat != SUCCESS_) Fail(routine, code);
    };
}

}  // namespace

// The leases are made once in the construction and deleted in the kill, while the views inside
// them are taken and given back around the construction and around each step. The named pointers
// own nothing: Owned holds the objects, with their types erased because LentView differs from
// field to field.
struct ExternalLeases {
    using R1 = Array1DView<const float>;
    using R2 = Array2DView<const float>;
    using R3 = Array3DView<const float>;
    using I2 = Array2DView<const int>;
    using I3 = Array3DView<const int>;
    using D3 = Array3DView<const double>;

    // The lent field f of the record, from the lender with header h, given
    // back by unget(view, stat).
    template <class V, class Unget>
    LentView<V>* Lease(InstanceHeader* h, V& f, Unget unget, std::string code,
                       std::string_view routine = "ReadUnLockExternalVar") {
        // The lease is told how to give its view back when it is made, so a stop between taking
        // and release can return the view without any help from the routine that took it.
        auto* lease = new LentView<V>(h, Giving(f, unget, std::move(code), routine));
        // The void pointer has lost the type, so the deleter casts back to the LentView<V> that
        // was made here; a new field type needs no change to Owned.
        Owned.emplace_back(lease, [](void* p) { delete static_cast<LentView<V>*>(p); });
        return lease;
    }

    // In the order of their release.
    LentView<R2>* Bathymetry = nullptr;
    LentView<I2>* BoundaryPoints2D = nullptr;
    LentView<R2>* WaterColumn = nullptr;
    LentView<R3>* SZZ = nullptr;
    LentView<R3>* DWZ = nullptr;
    LentView<D3>* VolumeZ = nullptr;
    LentView<I2>* KFloor = nullptr;
    LentView<I3>* WaterPoints3D = nullptr;
    LentView<I3>* LandPoints3D = nullptr;
    LentView<I3>* OpenPoints3D = nullptr;
    // This lease and the next three, like those of the wind and the shear velocity, are made
    // without a lender's header.
    LentView<R3>* Lupward = nullptr;
    LentView<R3>* Ldownward = nullptr;
    LentView<R3>* MixingLengthX = nullptr;
    LentView<R3>* MixingLengthY = nullptr;
    LentView<R3>* Velocity_U = nullptr;
    LentView<R3>* Velocity_V = nullptr;
    LentView<R3>* Velocity_W = nullptr;
    // WindX and WindY are taken only when State.Wind is set; otherwise the record's copies are
    // left empty.
    LentView<R2>* WindX = nullptr;
    LentView<R2>* WindY = nullptr;
    // Taken only when State.ShearVelocity is set.
    LentView<R2>* ShearVelocity = nullptr;
    // XX and YY are lent for grid type 2 alone. For type 1 ConstructParticleGrid takes the same
    // lines for a moment and keeps its own shifted copy.
    LentView<R1>* XX = nullptr;
    LentView<R1>* YY = nullptr;

private:
    // Released in reverse order of making (views first given back quietly
    // when a stop unwinds).
    std::vector<std::unique_ptr<void, void (*)(void*)>> Owned;
};

namespace {

// Sets up the leases once the neighbours are associated.
void ConstructLeases(LagrangianObject& me) {
    // The record owns this object through a plain pointer, and DestroyLeases must delete it.
    auto* l = new ExternalLeases();
    // Stored before it is filled, so a stop halfway through still leaves the leases made so far
    // within reach of DestroyLeases.
    me.Leases = l;
    ExternalViews& x = me.ExternalVar;
    namespace BA = ModuleBathymetry;
    namespace HM = ModuleHorizontalMap;
    namespace GE = ModuleGeometry;
    namespace MA = ModuleMap;
    namespace TU = ModuleTurbulence;
    namespace HY = ModuleHydrodynamic;
    namespace SU = ModuleSurface;
    namespace BO = ModuleBottom;
    // The release lambdas outlive this function and hold the record's address. They read the
    // neighbour's handle when they run, not when they are made, so the record must stay at the
    // same address for as long as its leases exist.
    auto* m = &me;
    // The code given here belongs to the release, not to the taking, and the two are numbered
    // apart: the bathymetry stops with ERR01 when it cannot be given back and with ERR02 when it
    // cannot be taken.
    l->Bathymetry = l->Lease(HeaderOf(me.ObjBathymetry), x.Bathymetry,
                             [m](auto& v, int* s) { BA::UngetBathymetry2D(m->ObjBathymetry, v, s); }, "ERR01");
    l->BoundaryPoints2D = l->Lease(HeaderOf(me.ObjHorizontalMap), x.BoundaryPoints2D,
                                   [m](auto& v, int* s) { HM::UngetHorizontalMap(m->ObjHorizontalMap, v, s); }, "ERR02");
    l->WaterColumn = l->Lease(HeaderOf(me.ObjGeometry), x.WaterColumn,
                              [m](auto& v, int* s) { GE::UngetGeometry2Dreal4(m->ObjGeometry, v, s); }, "ERR03");
    // Shared by SZZ and DWZ: each lease stores its own copy of the lambda, and the view passed in
    // tells the geometry which of the two is coming back.
    const auto geometry3D = [m](auto& v, int* s) { GE::UngetGeometry3Dreal4(m->ObjGeometry, v, s); };
    l->SZZ = l->Lease(HeaderOf(me.ObjGeometry), x.SZZ, geometry3D, "ERR04");
    l->DWZ = l->Lease(HeaderOf(me.ObjGeometry), x.DWZ, geometry3D, "ERR05");
    // The volumes are double precision and go back through the real8 release, so they cannot share
    // the lambda of SZZ and DWZ.
    l->VolumeZ = l->Lease(HeaderOf(me.ObjGeometry), x.VolumeZ,
                          [m](auto& v, int* s) { GE::UngetGeometry3Dreal8(m->ObjGeometry, v, s); }, "ERR06");
    l->KFloor = l->Lease(HeaderOf(me.ObjGeometry), x.KFloor,
                         [m](auto& v, int* s) { GE::UngetGeometry2Dinteger(m->ObjGeometry, v, s); }, "ERR06a");
    const auto mapBack = [m](auto& v, int* s) { MA::UngetMap3D(m->ObjMap, v, s); };
    l->WaterPoints3D = l->Lease(HeaderOf(me.ObjMap), x.WaterPoints3D, mapBack, "ERR07");
    l->LandPoints3D = l->Lease(HeaderOf(me.ObjMap), x.LandPoints3D, mapBack, "ERR08");
    l->OpenPoints3D = l->Lease(HeaderOf(me.ObjMap), x.OpenPoints3D, mapBack, "ERR09");
    // The turbulence, surface and bottom records are their modules' own: a
    // stop that unwinds leaves their read locks to them.
    const auto turbulenceBack = [m](auto& v, int* s) { TU::UngetTurbulence3D(m->ObjTurbulence, v, s); };
    l->Lupward = l->Lease(nullptr, x.Lupward, turbulenceBack, "ERR10");
    l->Ldownward = l->Lease(nullptr, x.Ldownward, turbulenceBack, "ERR11");
    l->MixingLengthX = l->Lease(nullptr, x.MixingLengthX, turbulenceBack, "ERR12");
    l->MixingLengthY = l->Lease(nullptr, x.MixingLengthY, turbulenceBack, "ERR13");
    // Gives back all three velocity components, although they are taken by two different calls in
    // ReadLockExternalVar.
    const auto hydroBack = [m](auto& v, int* s) { HY::UngetHydrodynamic3Dreal4(m->ObjHydrodynamic, v, s); };
    l->Velocity_U = l->Lease(HeaderOf(me.ObjHydrodynamic), x.Velocity_U, hydroBack, "ERR14");
    l->Velocity_V = l->Lease(HeaderOf(me.ObjHydrodynamic), x.Velocity_V, hydroBack, "ERR15");
    l->Velocity_W = l->Lease(HeaderOf(me.ObjHydrodynamic), x.Velocity_W, hydroBack, "ERR16");
    const auto surfaceBack = [m](auto& v, int* s) { SU::UngetSurface2D(m->ObjSurface, v, s); };
    l->WindX = l->Lease(nullptr, x.WindX, surfaceBack, "ERR17");
    l->WindY = l->Lease(nullptr, x.WindY, surfaceBack, "ERR18");
    l->ShearVelocity = l->Lease(nullptr, x.ShearVelocity,
                                [m](auto& v, int* s) { BO::UngetBottom2D(m->ObjBottom, v, s); }, "ERR19",
                                "ReadLockExternalVar");
    const auto lineBack = [m](auto& v, int* s) { BA::UngetBathymetry1D(m->ObjBathymetry, v, s); };
    l->XX = l->Lease(HeaderOf(me.ObjBathymetry), x.XX, lineBack, "ERR20");
    l->YY = l->Lease(HeaderOf(me.ObjBathymetry), x.YY, lineBack, "ERR21");
}

// Must run while the record still exists, since the release lambdas refer to its copies and
// handles. The pointer is nulled so that a second call deletes nothing.
void DestroyLeases(LagrangianObject& me) {
    delete me.Leases;
    me.Leases = nullptr;
}

// Takes one view: take(view, stat) into the lease, the record's copy follows.
template <class V, class Taking>
void Take(LentView<V>& lease, V& copy, Taking take, std::string_view code) {
    // The lender writes into the lease's own view, and a failed status stops inside the callback,
    // before the record's copy is touched.
    lease.Take([&](V& view) {
        int stat = SUCCESS_;
        take(view, &stat);
        if (stat != SUCCESS_) Fail("ReadLockExternalVar", code);
    });
    // The rest of the module reads the fields through this copy, while the lease keeps the duty of
    // giving the view back.
    copy = *lease;
}

// The wind a floating origin needs is off: the stop names the origin's FLOAT
// and the hydrodynamic file's WIND.
void NameFloatingOrigin(const LagrangianObject& Me) {
    // Walks the list to the first origin that floats. Later floating origins are not named, as one
    // is enough to explain the need for wind.
    const Origin* o = Me.FirstOrigin;
    while (o && !o->Movement.Float) o = o->Next;
    // With no floating origin in the list the place stays empty and the note carries only the
    // keyword and the reason.
    const std::string where = o ? "origin " + Trim(o->Name) : std::string();
    // The note is left before the stop itself, which follows when Take sees the failed status.
    platform::NoteSubject({.Keyword = "FLOAT",
                           .Value = "1",
                           .Where = where,
                           .Why = "a floating particle moves with the wind",
                           .With = "WIND"});
}

}  // namespace

// Lends the neighbours' fields to the record and brings Me.Now up to date. The caller must already
// hold the write lock, have the neighbours associated and the leases made, and must end with
// ReadUnLockExternalVar; until then the copies in ExternalVar can be read.
void ReadLockExternalVar(LagrangianObject& Me) {
    ExternalLeases& l = *Me.Leases;
    ExternalViews& x = Me.ExternalVar;
    int stat = SUCCESS_;
    // The time comes first because the wind below is asked for at Me.Now, and because
    // ModifyLagrangian compares Me.Now with NextCompute straight after this routine.
    MT::GetComputeCurrentTime(Me.ObjTime, Me.Now, &stat);
    if (stat != SUCCESS_) Fail("ReadLockExternalVar", "ERR01");
    Take(*l.Bathymetry, x.Bathymetry,
         [&](auto& v, int* s) { ModuleBathymetry::GetBathymetry(Me.ObjBathymetry, v, s); }, "ERR02");
    Take(*l.BoundaryPoints2D, x.BoundaryPoints2D,
         [&](auto& v, int* s) { ModuleHorizontalMap::GetBoundaryPoints2D(Me.ObjHorizontalMap, v, s); }, "ERR03");
    Take(*l.WaterColumn, x.WaterColumn,
         [&](auto& v, int* s) { ModuleGeometry::GetGeometryWaterColumn(Me.ObjGeometry, &v, nullptr, nullptr, nullptr, s); },
         "ERR04");
    // The place of the non-null pointer picks the field: the first for SZZ here, the third for DWZ
    // below. Moving an argument would lend another field under the same name.
    Take(*l.SZZ, x.SZZ,
         [&](auto& v, int* s) {
             ModuleGeometry::GetGeometryDistances(Me.ObjGeometry, &v, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, s);
         },
         "ERR05");
    Take(*l.DWZ, x.DWZ,
         [&](auto& v, int* s) {
             ModuleGeometry::GetGeometryDistances(Me.ObjGeometry, nullptr, nullptr, &v, nullptr, nullptr, nullptr,
                                                  nullptr, s);
         },
         "ERR05");
    // Of the volumes only the first, VolumeZ, is asked for; the null arguments are outputs this
    // module does not use.
    Take(*l.VolumeZ, x.VolumeZ,
         [&](auto& v, int* s) {
             ModuleGeometry::GetGeometryVolumes(Me.ObjGeometry, &v, nullptr, nullptr, nullptr, nullptr, s);
         },
         "ERR06");
    Take(*l.KFloor, x.KFloor,
         [&](auto& v, int* s) { ModuleGeometry::GetGeometryKFloor(Me.ObjGeometry, &v, nullptr, nullptr, nullptr, s); },
         "ERR06a");
    Take(*l.WaterPoints3D, x.WaterPoints3D, [&](auto& v, int* s) { ModuleMap::GetWaterPoints3D(Me.ObjMap, v, s); },
         "ERR07");
    Take(*l.LandPoints3D, x.LandPoints3D, [&](auto& v, int* s) { ModuleMap::GetLandPoints3D(Me.ObjMap, v, s); },
         "ERR08");
    Take(*l.OpenPoints3D, x.OpenPoints3D, [&](auto& v, int* s) { ModuleMap::GetOpenPoints3D(Me.ObjMap, v, s); },
         "ERR09");
    // Two views of one call: the second is taken with the first.
    {
        // Receives the second view during the taking of the first. The order matters: Ldownward
        // taken before Lupward would be given a view that is still empty.
        ExternalLeases::R3 down;
        Take(*l.Lupward, x.Lupward,
             [&](auto& v, int* s) { ModuleTurbulence::GetMixingLengthVertical(Me.ObjTurbulence, &v, &down, s); },
             "ERR10");
        // No call is made here, so the status stays at success; the lease only adopts the view
        // already obtained and from now on is the one that gives it back.
        Take(*l.Ldownward, x.Ldownward, [&](auto& v, int*) { v = down; }, "ERR10");
        // The same pairing for the horizontal mixing lengths: one call fills both, and y is handed
        // to the second lease.
        ExternalLeases::R3 y;
        Take(*l.MixingLengthX, x.MixingLengthX,
             [&](auto& v, int* s) { ModuleTurbulence::GetMixingLengthHorizontal(Me.ObjTurbulence, &v, &y, s); },
             "ERR11");
        Take(*l.MixingLengthY, x.MixingLengthY, [&](auto& v, int*) { v = y; }, "ERR11");
        // Holds the V component from the call that takes U, until its own lease adopts it.
        ExternalLeases::R3 vv;
        Take(*l.Velocity_U, x.Velocity_U,
             [&](auto& v, int* s) { ModuleHydrodynamic::GetHorizontalVelocity(Me.ObjHydrodynamic, v, vv, s); },
             "ERR12");
        Take(*l.Velocity_V, x.Velocity_V, [&](auto& v, int*) { v = vv; }, "ERR12");
    }
    // The vertical velocity comes from a call of its own, so it needs no partner view.
    Take(*l.Velocity_W, x.Velocity_W,
         [&](auto& v, int* s) { ModuleHydrodynamic::GetVerticalVelocity(Me.ObjHydrodynamic, &v, nullptr, s); },
         "ERR13");
    if (Me.State.Wind) {
        int wind = 0;
        // Asks only for the identifier of the wind property, which GetSurfaceProperty needs in
        // order to find the field.
        ModuleSurface::GetSurfacePropertiesIDs(nullptr, nullptr, &wind);
        ExternalLeases::R2 windY;
        Take(*l.WindX, x.WindX,
             [&](auto& v, int* s) {
                 // Fills both components at once; windY waits for its own lease two statements
                 // further on.
                 ModuleSurface::GetSurfaceProperty(Me.ObjSurface, &v, &windY, nullptr, wind, Me.Now, nullptr, s);
                 // Everything after this line runs only on failure. It explains the cause to the
                 // user before Take turns the status into the ERR14 stop, which would otherwise
                 // say nothing of the wind.
                 if (*s == SUCCESS_) return;
                 WriteLine("The Lagrangian Model needs Wind Velocity (Floating Particle)");
                 NameFloatingOrigin(Me);
             },
             "ERR14");
        Take(*l.WindY, x.WindY, [&](auto& v, int*) { v = windY; }, "ERR14");
    } else {
        // Without wind the copies are emptied, so a reader finds no field at all instead of an old
        // one.
        x.WindX.Clear();
        x.WindY.Clear();
    }
    if (Me.State.ShearVelocity) {
        Take(*l.ShearVelocity, x.ShearVelocity,
             [&](auto& v, int* s) { ModuleBottom::GetBottomShearVelocity(Me.ObjBottom, v, s); }, "ERR15");
    } else {
        x.ShearVelocity.Clear();
    }
    // These are the lines as the bathymetry holds them, not the summed distances in ParticleGrid.
    if (Me.GridType == 2) {
        Take(*l.XX, x.XX, [&](auto& v, int* s) { ModuleBathymetry::GetGridXX(Me.ObjBathymetry, v, s); }, "ERR16");
        Take(*l.YY, x.YY, [&](auto& v, int* s) { ModuleBathymetry::GetGridYY(Me.ObjBathymetry, v, s); }, "ERR17");
    } else {
        x.XX.Clear();
        x.YY.Clear();
    }
}

// Ends what ReadLockExternalVar began. Each GiveBack runs the lambda made by Giving, which returns
// the view to its lender, clears the record's copy and stops on a failed status. Once this
// returns, the copies given back are empty, so code that runs outside the pair cannot read the
// fields.
void ReadUnLockExternalVar(LagrangianObject& Me) {
    ExternalLeases& l = *Me.Leases;
    l.Bathymetry->GiveBack();
    l.BoundaryPoints2D->GiveBack();
    l.WaterColumn->GiveBack();
    l.SZZ->GiveBack();
    l.DWZ->GiveBack();
    l.VolumeZ->GiveBack();
    l.KFloor->GiveBack();
    l.WaterPoints3D->GiveBack();
    l.LandPoints3D->GiveBack();
    l.OpenPoints3D->GiveBack();
    l.Lupward->GiveBack();
    l.Ldownward->GiveBack();
    l.MixingLengthX->GiveBack();
    l.MixingLengthY->GiveBack();
    l.Velocity_U->GiveBack();
    l.Velocity_V->GiveBack();
    l.Velocity_W->GiveBack();
    // The conditions repeat those of the taking. A new optional field needs the same test in both
    // routines.
    if (Me.State.Wind) {
        l.WindX->GiveBack();
        l.WindY->GiveBack();
    }
    if (Me.State.ShearVelocity) l.ShearVelocity->GiveBack();
    if (Me.GridType == 2) {
        l.XX->GiveBack();
        l.YY->GiveBack();
    }
}

// ---------------------------------------------------------------------------
// Construction steps.

void ConstructGlobalVariables(LagrangianObject& Me) {
    // Both lists start empty: FirstOrigin holds the origins of this run, and FirstOldOrigin those
    // kept apart until MergeOldWithNewOrigins.
    Me.nOrigins = 0;
    Me.nOldOrigins = 0;
    Me.FirstOrigin = nullptr;
    Me.FirstOldOrigin = nullptr;
    // A null handle is how KillLagrangian knows that no HDF4 file was opened, so it must be set
    // before anything can stop.
    Me.ObjHDF4 = nullptr;
    int stat = SUCCESS_;
    Size3D& s = Me.Size;
    Size3D& w = Me.WorkSize;
    // Size gives the bounds the arrays are allocated with, and WorkSize the cells the loops run
    // over. Geometry must be associated by now.
    ModuleGeometry::GetGeometrySize(Me.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB,
                                    &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    if (stat != SUCCESS_) Fail("ConstructGlobalVariables", "ERR04");

    // The data file is asked for without a time or an extension, unlike the three that follow.
    ModuleEnterData::ReadFileName("PARTIC_DATA", Me.Files.ConstructData, TextLength,
                                  "ASCII file used to construct lagrangian module", nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Fail("ConstructGlobalVariables", "ERR05");
    // The particle fields and the final conditions are asked for with the end of the run, the
    // initial conditions further down with the current time. AssociateNeighbours must therefore
    // have set EndTime and Now.
    ModuleEnterData::ReadFileName("PARTIC_HDF", Me.Files.TransientHDF, TextLength,
                                  "Instant fields of lagrangian particles in HDF format.", &Me.EndTime, "hdf", &stat);
    if (stat != SUCCESS_) Fail("ConstructGlobalVariables", "ERR06");
    ModuleEnterData::ReadFileName("PARTIC_FIN", Me.Files.Final, TextLength, "Final Particle Conditions.",
                                  &Me.EndTime, "ptf", &stat);
    if (stat != SUCCESS_) Fail("ConstructGlobalVariables", "ERR07");
    // The final file's name is checked during the construction, long before WriteFinalPartic is
    // reached in KillLagrangian.
    tidra::CheckFinalFile(tidra::Trim(Me.Files.Final));
    ModuleEnterData::ReadFileName("PARTIC_INI", Me.Files.Initial, TextLength, "Initial Particle Conditions.", &Me.Now,
                                  "ptf", &stat);
    // Tested ahead of the general status so that a missing initial file gets its own message and
    // ERR08; the test below would stop on it too, but with the less telling ERR09.
    if (stat == FILE_NOT_FOUND_ERR_) {
        WriteLine("Initial file not found.");
        Fail("ConstructGlobalVariables", "ERR08");
    }
    if (stat != SUCCESS_) Fail("ConstructGlobalVariables", "ERR09");
}

// Builds the module's own grid, in distances measured from the first working cell edge, and the
// cell areas. Type 1 needs one line of edges per direction, while type 2 needs a value per cell
// because widths and heights may differ from row to row and column to column.
void ConstructParticleGrid(LagrangianObject& Me) {
    namespace BA = ModuleBathymetry;
    int stat = SUCCESS_;
    int coord = 0;
    BA::GetCoordType(Me.ObjBathymetry, coord, &stat);
    if (stat != SUCCESS_) Fail("ConstructParticleGrid", "ERR00");
    int geog = 0, utm = 0, milPort = 0, simpleGeog = 0, gridCoord = 0;
    // The codes of the coordinate types are asked for and not written here as numbers, so the
    // comparison follows the bathymetry module's own list.
    BA::GetCoordTypeList(&geog, &utm, &milPort, &simpleGeog, &gridCoord);
    // Geographic and simple geographic coordinates give type 2, the three others type 1. A
    // coordinate type outside this list leaves GridType as it was, and then neither branch below
    // runs.
    if (coord == geog || coord == simpleGeog) {
        Me.GridType = 2;
    } else if (coord == utm || coord == milPort || coord == gridCoord) {
        Me.GridType = 1;
    }
    const Size3D& s = Me.Size;
    const Size3D& w = Me.WorkSize;
    ParticleGridArrays& g = Me.ParticleGrid;
    // Bounds are given with i first and j second, the order in which the plane arrays are indexed
    // below.
    const Bounds<2> plane{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
    if (Me.GridType == 1) {
        Array1DView<const float> gx;
        Array1DView<const float> gy;
        BA::GetGridXX(Me.ObjBathymetry, gx, &stat);
        if (stat != SUCCESS_) Fail("ConstructParticleGrid", "ERR01");
        BA::GetGridYY(Me.ObjBathymetry, gy, &stat);
        if (stat != SUCCESS_) Fail("ConstructParticleGrid", "ERR02");
        // Allocated over the whole of Size, since the loop below writes one place beyond the last
        // working column. That edge must lie within the bounds.
        g.XX.Allocate(JLine(s), 0.0f);
        g.YY.Allocate(ILine(s), 0.0f);
        // The grid's zero is moved to the first working edge, whatever the bathymetry's own origin
        // is.
        g.XX(w.JLB) = 0.0f;
        // Adds up the spacings, so edges at 1000, 1250 and 1500 become 0, 250 and 500. It runs to
        // JUB + 1 because the last cell needs its far edge when the areas are formed.
        for (int j = w.JLB + 1; j <= w.JUB + 1; ++j) g.XX(j) = g.XX(j - 1) + (gx(j) - gx(j - 1));
        g.YY(w.ILB) = 0.0f;
        for (int i = w.ILB + 1; i <= w.IUB + 1; ++i) g.YY(i) = g.YY(i - 1) + (gy(i) - gy(i - 1));
        // The lines have been copied by now, so they go back at once and are not held for the rest
        // of the construction.
        BA::UngetBathymetry1D(Me.ObjBathymetry, gx, &stat);
        if (stat != SUCCESS_) Fail("ConstructParticleGrid", "ERR03");
        BA::UngetBathymetry1D(Me.ObjBathymetry, gy, &stat);
        if (stat != SUCCESS_) Fail("ConstructParticleGrid", "ERR04");
    } else if (Me.GridType == 2) {
        namespace HG = ModuleHorizontalGrid;
        HG::View2D dx;
        HG::View2D dy;
        // Only dx and dy are wanted, and their places among the nulls choose them. Both views must
        // be given back below.
        HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dx, nullptr, nullptr,
                              &dy, &stat);
        if (stat != SUCCESS_) Fail("ConstructParticleGrid", "ERR05");
        // A failed allocation becomes a numbered stop like the other errors here, so the user sees
        // which array did not fit.
        try {
            g.XX_IE.Allocate(plane, 0.0f);
        } catch (const std::bad_alloc&) {
            Fail("ConstructParticleGrid", "ERR06");
        }
        try {
            g.YY_IE.Allocate(plane, 0.0f);
        } catch (const std::bad_alloc&) {
            Fail("ConstructParticleGrid", "ERR07");
        }
        // Each row sums its own widths: 100, 110 and 120 give edges at 0, 100, 210 and 330. The
        // first column keeps the zero of the allocation, and j must be the outer loop or at least
        // rise, as each edge builds on the one before it.
        for (int j = w.JLB + 1; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) g.XX_IE(i, j) = g.XX_IE(i, j - 1) + dx(i, j - 1);
        // The same sum along i for each column, starting from the zero left in row ILB.
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB + 1; i <= w.IUB + 1; ++i) g.YY_IE(i, j) = g.YY_IE(i - 1, j) + dy(i - 1, j);
        HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, dx, &stat);
        if (stat != SUCCESS_) Fail("ConstructParticleGrid", "ERR08");
        HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, dy, &stat);
        if (stat != SUCCESS_) Fail("ConstructParticleGrid", "ERR09");
        // Called only for type 2, and only after both edge arrays are complete.
        ConstructColumnSpans(Me);
    }
    try {
        // Cells outside the working area keep NullReal, which marks them as having no area.
        g.AreaCell.Allocate(plane, NullReal);
    } catch (const std::bad_alloc&) {
        Fail("ConstructParticleGrid", "ERR10");
    }
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (Me.GridType == 1) {
                // Width times height from the particle grid's own edges: a cell from 250 to 500 in
                // x and from 0 to 100 in y has an area of 25000.
                g.AreaCell(i, j) = (g.XX(j + 1) - g.XX(j)) * (g.YY(i + 1) - g.YY(i));
            } else if (Me.GridType == 2) {
                // The differences of the running sums give back the cell's own dx and dy, within
                // float rounding, so this is their product.
                g.AreaCell(i, j) = (g.XX_IE(i, j + 1) - g.XX_IE(i, j)) * (g.YY_IE(i + 1, j) - g.YY_IE(i, j));
            }
        }
}

// ---------------------------------------------------------------------------

namespace {

// Stops on any status other than success, and so lets the long chains of calls below keep one line
// per test.
void Check(int stat, std::string_view routine, std::string_view code) {
    if (stat != SUCCESS_) Fail(routine, code);
}

// The neighbours, each associated (or built) with the caller's handle.
void AssociateNeighbours(LagrangianObject& Me, MT::ComputeTime* TimeID, ModuleBathymetry::BathymetryInstance* Bathymetry,
                         ModuleHorizontalGrid::HorizontalGridInstance* HorizontalGrid,
                         ModuleHorizontalMap::HorizontalMapInstance* HorizontalMap,
                         ModuleGeometry::GeometryInstance* Geometry, ModuleMap::MapInstance* Map,
                         ModuleHydrodynamic::HydrodynamicObject* Hydrodynamic,
                         ModuleTurbulence::TurbulenceObject* Turbulence, ModuleSurface::SurfaceObject* Surface,
                         ModuleBottom::BottomObject* Bottom,
                         ModuleWaterProperties::WaterPropertiesInstance* WaterProperties) {
    constexpr std::string_view c = "ConstructLagrangian";
    int stat = SUCCESS_;
    // Time is associated first, because the horizontal map and the geometry are given Me.Now, and
    // several others are given ObjTime.
    MT::AssociateComputeTime(TimeID, Me.ObjTime, &stat);
    Check(stat, c, "ERR01");
    MT::GetComputeTimeLimits(Me.ObjTime, &Me.EndTime, &Me.BeginTime, &stat);
    Check(stat, c, "ERR02");
    MT::GetComputeCurrentTime(Me.ObjTime, Me.Now, &stat);
    Check(stat, c, "ERR03");
    Me.ObjBathymetry = Bathymetry;
    // The caller's handle goes in as both the existing and the new one; the calls below do the
    // same, except that of the hydrodynamics. The order of the block follows the arguments: each
    // neighbour is passed those associated before it.
    ModuleBathymetry::STARTBATIM(Me.ObjBathymetry, Me.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    Check(stat, c, "ERR04");
    Me.ObjHorizontalGrid = HorizontalGrid;
    ModuleHorizontalGrid::ConstructHorizontalGrid(Me.ObjHorizontalGrid, Me.ObjHorizontalGrid, Me.ObjBathymetry, &stat);
    Check(stat, c, "ERR05");
    Me.ObjHorizontalMap = HorizontalMap;
    ModuleHorizontalMap::ConstructHorizontalMap(Me.ObjHorizontalMap, Me.ObjHorizontalMap, Me.ObjBathymetry, Me.Now,
                                                &stat);
    Check(stat, c, "ERR06");
    Me.ObjGeometry = Geometry;
    ModuleGeometry::ConstructGeometry(Me.ObjGeometry, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid,
                                      Me.ObjHorizontalMap, Me.Now, std::nullopt, &stat);
    Check(stat, c, "ERR07");
    Me.ObjMap = Map;
    ModuleMap::ConstructMap(Me.ObjMap, Me.ObjMap, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid,
                            Me.ObjHorizontalMap, Me.ObjTime, &stat);
    Check(stat, c, "ERR08");
    // Surface and bottom come before the turbulence, which takes both as arguments.
    Me.ObjSurface = Surface;
    ModuleSurface::StartSurface(Me.ObjSurface, Me.ObjSurface, Me.ObjTime, Me.ObjBathymetry, Me.ObjHorizontalGrid,
                                Me.ObjHorizontalMap, Me.ObjMap, Me.ObjGeometry, &stat);
    Check(stat, c, "ERR09");
    Me.ObjBottom = Bottom;
    ModuleBottom::Construct_Bottom(Me.ObjBottom, Me.ObjBottom, Me.ObjMap, Me.ObjBathymetry, Me.ObjHorizontalGrid,
                                   Me.ObjGeometry, Me.ObjTime, Me.ObjHorizontalMap, &stat);
    Check(stat, c, "ERR10");
    Me.ObjTurbulence = Turbulence;
    ModuleTurbulence::ConstructTurbulence(Me.ObjTurbulence, Me.ObjTurbulence, Me.ObjHorizontalGrid, Me.ObjGeometry,
                                          Me.ObjMap, Me.ObjBathymetry, Me.ObjHorizontalMap, Me.ObjSurface,
                                          Me.ObjBottom, Me.ObjTime, &stat);
    Check(stat, c, "ERR11");
    // The hydrodynamics has a call meant for association alone, which fills the record's handle
    // from the caller's.
    ModuleHydrodynamic::AssociateHydrodynamic(Hydrodynamic, Me.ObjHydrodynamic, &stat);
    Check(stat, c, "ERR12");
    Me.ObjWaterProperties = WaterProperties;
    // At this point the record's assimilation has not been started; ConstructLagrangian does that
    // later, and only for an overlay velocity. Passing a local keeps the record's handle out of
    // reach of the call.
    ModuleAssimilation::AssimilationRecord* noAssimilation = Me.ObjAssimilation;
    ModuleWaterProperties::Construct_WaterProperties(
        Me.ObjWaterProperties, Me.ObjWaterProperties, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjGeometry,
        Me.ObjHorizontalMap, Me.ObjMap, noAssimilation, Me.ObjHydrodynamic, Me.ObjTurbulence, Me.ObjTime,
        Me.ObjSurface, Me.ObjBottom, nullptr, &stat);
    Check(stat, c, "ERR12");
}

}  // namespace

void ConstructLagrangian(LagrangianHandle& LagrangianID, LagrangianHandle& NewLagrangianID, MT::ComputeTime* TimeID,
                         ModuleBathymetry::BathymetryInstance* BathymetryID,
                         ModuleHorizontalGrid::HorizontalGridInstance* HorizontalGridID,
                         ModuleHorizontalMap::HorizontalMapInstance* HorizontalMapID,
                         ModuleGeometry::GeometryInstance* GeometryID, ModuleMap::MapInstance* MapID,
                         ModuleAssimilation::AssimilationRecord* AssimilationID,
                         ModuleHydrodynamic::HydrodynamicObject* HydrodynamicID,
                         ModuleTurbulence::TurbulenceObject* TurbulenceID, ModuleSurface::SurfaceObject* SurfaceID,
                         ModuleBottom::BottomObject* BottomID,
                         ModuleWaterProperties::WaterPropertiesInstance* WaterPropertiesID, int* STAT) {
    // An instance that already exists is not built again: the new handle is associated with it,
    // and the neighbours passed in this call are not used.
    if (ReadyState(HeaderOf(LagrangianID)) != NOT_CONSTRUCTED_) {
        AssociateAppHolder(LagrangianID, NewLagrangianID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    auto* me = new LagrangianObject();
    // Locked before the handle reaches the caller, and held until the last step of the
    // construction.
    Write_Lock(me);
    // The caller gets the handle before the construction is finished, so after a stop partway
    // there is still an instance to kill. KillLagrangian has to cope with parts that were not yet
    // made.
    NewLagrangianID = me;
    me->Header.Users = 1;
    LagrangianObject& Me = *me;
    AssociateNeighbours(Me, TimeID, BathymetryID, HorizontalGridID, HorizontalMapID, GeometryID, MapID,
                        HydrodynamicID, TurbulenceID, SurfaceID, BottomID, WaterPropertiesID);
    // Needs the neighbours, since each lease takes its lender's header from the record's handles.
    ConstructLeases(Me);
    // The fields stay lent through all the steps below and are given back just before the write
    // lock.
    ReadLockExternalVar(Me);
    // Must come before ConstructParticleGrid, which allocates and loops with the sizes read here.
    ConstructGlobalVariables(Me);
    ConstructParticleGrid(Me);

    int stat = SUCCESS_;
    // The data file stays open through the origins, their checks and the old particles, and is
    // closed before the merge.
    ModuleEnterData::ConstructEnterData(Me.Files.ConstructData, Me.ObjEnterData, nullptr, 1, &stat);
    Check(stat, "ConstructLagrangian", "ERR13");
    // Comes ahead of the tests of OverlayVelocity and State below, which choose the optional parts
    // to be constructed.
    ConstructOrigins(Me, false, &ModelOriginSteps());
    if (Me.OverlayVelocity) {
        // The handle is stored only when the overlay is used. KillLagrangian tests the same flag
        // before it gives the assimilation up, so the two must stay in step.
        Me.ObjAssimilation = AssimilationID;
        ModuleAssimilation::StartAssimilation(Me.ObjAssimilation, Me.ObjAssimilation, Me.ObjTime, Me.ObjBathymetry,
                                              Me.ObjHorizontalGrid, Me.ObjHorizontalMap, Me.ObjMap, Me.ObjGeometry,
                                              &stat);
        Check(stat, "ConstructLagrangian", "ERR08a");
    }
    VerifyOriginProperties(Me);
    if (Me.State.Oil && Me.State.AssociateBeachProb) VerifyBeachingProbabilities(Me);
    // Old origins are read while the new ones are already in place, and the merge then brings the
    // two lists together.
    if (Me.State.OldOrigins) ReadFinalPartic(Me);
    ModuleEnterData::KillEnterData(Me.ObjEnterData, &stat);
    Check(stat, "ConstructLagrangian", "ERR14");
    MergeOldWithNewOrigins(Me);
    // Called with the current time before particles are emitted, as ModifyLagrangian does at the
    // start of each computed step.
    StartParticleDraws(Me.Now);
    ConstructEmission(Me);
    AllocateOverlayVelocity(Me);
    ConstructMonitoring(Me);
    ConstructHDF4Output(Me);
    ConstructHDF5Output(Me);
    if (Me.State.Statistics) {
        // The masses are worked out before the statistics are set up, in the same order as in each
        // step.
        ComputeParticMass(Me);
        ConstructParticStatistic(Me);
    }
    PrintConstructionSummary(Me);

    // Released in the reverse order of taking: first the fields, then the write lock.
    ReadUnLockExternalVar(Me);
    Write_Unlock(me);
    SetStat(STAT, SUCCESS_);
}

namespace {

// A particle whose state is no longer a number ends the run at the step that
// made it, before anything of the step is written: the field, the particle
// (its number and origin) and the time are in the stop text.
void StopOnNonFiniteParticles(const LagrangianObject& Me) {
    // Visits each particle of each origin and stops at the first bad value, so one particle and
    // one field are named even when many are affected.
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next)
        for (const Particle* p = o->FirstPartic; p; p = p->Next) {
            const Position& x = p->Position;
            // Null means nothing found yet. It also ends the searches below: once it is set,
            // neither array loop starts.
            const char* field = nullptr;
            // isfinite is false for NaN and for both infinities, so an overflow is caught as well
            // as an undefined result.
            if (!std::isfinite(x.X)) field = "position X";
            else if (!std::isfinite(x.Y)) field = "position Y";
            else if (!std::isfinite(x.Z)) field = "position Z";
            else if (!std::isfinite(p->Volume)) field = "volume";
            // The Allocated test stands before UBound, so a particle without concentrations is
            // passed over. Properties are counted from 1.
            for (int n = 1; !field && p->Concentration.Allocated() && n <= p->Concentration.UBound(); ++n)
                if (!std::isfinite(p->Concentration(n))) field = "concentration";
            for (int n = 1; !field && p->Mass.Allocated() && n <= p->Mass.UBound(); ++n)
                if (!std::isfinite(p->Mass(n))) field = "mass";
            if (field)
                Stop(std::string("Non-finite value of ") + field + " in module ModuleLagrangian at particle " +
                     std::to_string(p->ID) + " of origin " + TrimRight(o->Name) + " at " +
                     ModuleTime::DateTimeText(Me.Now));
        }
}

}  // namespace

void ModifyLagrangian(LagrangianHandle LagrangianID, int* STAT) {
    // Enter checks whether the instance may be modified and is given STAT; on refusal nothing has
    // been locked or lent, so a plain return is enough.
    if (!Enter(Gate::Modify, HeaderOf(LagrangianID), STAT)) return;
    LagrangianObject& Me = *LagrangianID;
    Write_Lock(LagrangianID);
    // Runs on every call, even when no step is due, because it also refreshes Me.Now for the test
    // below.
    ReadLockExternalVar(Me);
    // Particles may move with a longer step than the caller's. With DT_Partic at 600 s and a call
    // every 60 s, one call in ten does the work and the others only take and return the fields.
    if (MT::TimeGreaterEqual(Me.Now, Me.NextCompute)) {
        StartParticleDraws(Me.Now);
        OverLayProcess(Me);
        // Emission precedes the move, so particles released now already travel in this step.
        ParticleEmission(Me);
        // For oil, thickness and beaching are treated on the positions from before the move.
        if (Me.State.Oil) {
            FillGridThickness(Me);
            VerifyParticleBeaching(Me);
        }
        MovePartic(Me);
        // Purging runs after the move and once more after the volumes have grown, so that each
        // later stage starts from a list already cleared of what the stage before it gave up.
        PurgeParticles(Me);
        GrowParticleVolumes(Me);
        PurgeParticles(Me);
        DiluteParticleConcentrations(Me);
        if (Me.State.WQM) PropertiesEvolution(Me);
        if (Me.State.T90) DecayT90(Me);
        if (Me.State.Oil) {
            ComputeOilAreaVolume(Me);
            InternalParticOil(Me);
        }
        // Comes after dilution, water quality, decay and oil, so the masses match the final state
        // of the step when they are monitored, counted and written.
        ComputeParticMass(Me);
        // Placed after the last computation and ahead of monitoring, statistics and output, so
        // none of these takes in a non-finite value from this step.
        StopOnNonFiniteParticles(Me);
        if (Me.State.Monitor) MonitorParticle(Me);
        if (Me.State.Statistics) ModifyParticStatistic(Me);
        ParticleOutput(Me);
        // Counts from the present time and not from the time that was due: with a step of 600 s
        // due at 600 but reached at 630, the next one falls at 1230 and not at 1200.
        MT::AssignTime(Me.NextCompute, MT::TimePlusSeconds(Me.Now, Me.DT_Partic));
    }
    ReadUnLockExternalVar(Me);
    Write_Unlock(LagrangianID);
    SetStat(STAT, SUCCESS_);
}

// The destruction itself is the lambda; KillHolder receives it with the handle, the lock texts and
// STAT. The order inside matters: results are written while the particles still exist, then the
// module's own parts go, then the neighbours, and last the record.
void KillLagrangian(LagrangianHandle& LagrangianID, int* STAT) {
    KillHolder(LagrangianID, Locks(), STAT, [](LagrangianHandle me) {
        // Destroyed under the write lock: no view of it may be lent.
        Write_Lock(me);
        LagrangianObject& Me = *me;
        constexpr std::string_view k = "KillLagrangian";
        int stat = SUCCESS_;
        // Done first, while the HDF files are still open and the origins still in place.
        if (Me.State.Statistics) KillParticleStatistic(Me);
        if (Me.ObjHDF4) {  // the files are not open when the construction stopped first
            ModuleHDFOutput::HDFCloseFile(Me.ObjHDF4, &stat);
            Check(stat, k, "ERR01");
        }
        // The HDF5 handle is a number, with 0 standing for a file that was not opened.
        if (Me.ObjHDF5 != 0) {
            ModuleHDF5::KillHDF5(Me.ObjHDF5, &stat);
            Check(stat, k, "ERR01a");
        }
        // Must stay ahead of the loop that deletes the origins, because the particles hang from
        // them.
        WriteFinalPartic(Me);
        if (Me.State.Monitor) {
            KillMonitoring(Me, "KillLagrangian - ModuleLagrangian - ERR02");
            Me.Monitor.InstBoxVolume.Deallocate();
            Me.Monitor.InstVolumeByOrigin.Deallocate();
            Me.Monitor.IntgBoxVolume.Deallocate();
            Me.Monitor.IntgVolumeByOrigin.Deallocate();
        }
        if (Me.State.AssociateBeachProb) {
            // The box exists only when probabilities were given by box, while the probability
            // array is released in both cases.
            if (Me.State.BeachingBox) {
                ModuleBoxDif::KillBoxDif(Me.ObjBeachingProbBox, &stat);
                Check(stat, k, "ERR363.");
            }
            Me.BeachingProbability.Deallocate();
        }
        // The emission and monitoring boxes that were started.
        for (ModuleBoxDif::BoxDifObject** box : {&Me.ObjParticBox, &Me.ObjMonitorBox}) {
            // The loop goes over the addresses of the handles, so the kill works on the record's
            // own fields and not on copies. A null handle means the box was not started.
            if (!*box) continue;
            ModuleBoxDif::KillBoxDif(*box, &stat);
            // The address tells which box is in hand, and with it the code of the stop.
            Check(stat, k, box == &Me.ObjParticBox ? "ERR364." : "ERR365.");
        }
        while (Me.FirstOrigin) DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
        // Matches the start of the assimilation in ConstructLagrangian; without the overlay no
        // assimilation was started here.
        if (Me.OverlayVelocity) {
            ModuleAssimilation::KillAssimilation(Me.ObjAssimilation, &stat);
            Check(stat, k, "ERR01a");
            Me.OverlayU.Deallocate();
            Me.OverlayV.Deallocate();
        }
        // From here the neighbours are given up in exactly the reverse order of
        // AssociateNeighbours, from water properties back to time, so that each goes before the
        // ones that were passed to it. A new neighbour needs its place in both sequences.
        ModuleWaterProperties::KillWaterProperties(Me.ObjWaterProperties, &stat);
        Check(stat, k, "ERR01");
        ModuleHydrodynamic::KillHydrodynamic(Me.ObjHydrodynamic, &stat);
        Check(stat, k, "ERR01");
        ModuleTurbulence::Kill_Turbulence(Me.ObjTurbulence, &stat);
        Check(stat, k, "ERR01");
        ModuleBottom::KillBottom(Me.ObjBottom, &stat);
        Check(stat, k, "ERR01");
        ModuleSurface::KillSurface(Me.ObjSurface, &stat);
        Check(stat, k, "ERR01");
        ModuleMap::KillMap(Me.ObjMap, &stat);
        Check(stat, k, "ERR01");
        ModuleGeometry::KillGeometry(Me.ObjGeometry, &stat);
        Check(stat, k, "ERR01");
        ModuleHorizontalMap::KillHorizontalMap(Me.ObjHorizontalMap, &stat);
        Check(stat, k, "ERR01");
        ModuleHorizontalGrid::KillHorizontalGrid(Me.ObjHorizontalGrid, &stat);
        Check(stat, k, "ERR01");
        ModuleBathymetry::DeassociateObjBathymetry(Me.ObjBathymetry, &stat);
        Check(stat, k, "ERR01");
        MT::KillComputeTime(Me.ObjTime, &stat);
        Check(stat, k, "ERR01");
        // Null when the construction stopped before the leases were made. It has to come before
        // the record is deleted, since the leases refer to its fields.
        if (Me.Leases) DestroyLeases(Me);
        delete me;
    });
}

}  // namespace ModuleLagrangian

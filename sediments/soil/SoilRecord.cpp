// ModuleSoil: the arrays of the instance record, the views borrowed from the
// grid modules, the status, the locks and the holders.
#include "sediments/soil/SoilRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "sediments/soil/SoilInternal.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace ModuleSoil {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
namespace BOX = ModuleBoxDif;
using detail::Fail;

namespace detail {

// Reports through the input reader's error path with FATAL and backs that with Stop, so control
// never comes back to the caller. The code of this module relies on that: CheckBorrow and the view
// releases have no path for going on after a failure.
void Fail(std::string_view text, int type) {
    ED::ReportError(ED::FATAL, type, text);
    Stop(text);  // not reached: a fatal report stops
}

// Puts a stop text together in a fixed order: routine, module, error number, then an optional
// ending. Numbered("DeassociateObjSoil", 1) gives "Subroutine DeassociateObjSoil; Module
// ModuleSoil. " followed by ErrText(1).
std::string Numbered(std::string_view routine, int number, std::string_view ending) {
    return std::string("Subroutine ").append(routine).append("; Module ModuleSoil. ").append(ErrText(number)).append(
        ending);
}

// Cleanup for paths that must not fail again: statuses are ignored and exceptions swallowed, since
// one leaving a noexcept function would end the program. On return the handle is null, whatever
// the kill did.
void DropReaderQuietly(ED::EnterDataHandle& reader) noexcept {
    if (!reader) return;
    try {
        int stat = 0;
        // A block lock still held is released before the kill, under the client number that the
        // reader itself recorded for it.
        if (reader->BlockLock) ED::Block_Unlock(reader, reader->BlockClientNumber, &stat);
        ED::KillEnterData(reader, &stat);
    } catch (...) {
    }
    // The handle is still set here when the kill threw or refused. The instance is then deleted
    // directly; after a kill that cleared the handle this is skipped.
    if (reader) {
        delete reader;
        reader = nullptr;
    }
}

// Cleanup of the box fluxes without any stop. It has two outcomes: a locked instance is left alone
// with its handle still set, otherwise the kill is tried and the handle cleared.
void DropBoxesQuietly(BOX::BoxDifHandle& boxes) noexcept {
    if (!boxes) return;
    bool readLocked = false, writeLocked = false;
    BOX::GetBoxDifStatus(boxes, nullptr, &readLocked, &writeLocked);
    if (readLocked || writeLocked) return;  // a map it would not take back
    try {
        int stat = 0;
        BOX::KillBoxDif(boxes, &stat);
    } catch (...) {
    }
    // Cleared even when the kill threw or returned a bad status, so the caller does not try the
    // same instance twice.
    boxes = nullptr;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Arrays.

std::vector<AllocationRow> AllocationRows(SoilObject& Me) {
    const Size3D& s = Me.Size;
    // Me.Size must already be filled, because all three sets of bounds come from it and a fresh
    // record holds only unset limits.
    const Bounds<3> b3 = BoundsOf(s);
    const Bounds<2> b2 = BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB});
    // The work vectors take the lowest lower and the highest upper limit of the three directions,
    // so one vector is long enough for a line of cells along I, J or K. With I 0..11, J 0..21 and
    // K 0..6 the bounds are 0..21.
    const Bounds<1> b1{{std::min({s.ILB, s.JLB, s.KLB})}, {std::max({s.IUB, s.JUB, s.KUB})}};
    // Builds the stop text of one row; the label is what tells the rows apart in the report.
    const auto stop = [](std::string_view label) {
        return AllocationStop::Report(ED::INTERNAL, std::string("AllocateVariables; ModuleSoil. ").append(label));
    };
    const float null4 = NullReal;
    // The fill must suit the element type of its array: null4 or 0.0f for float, NullReal8 or 0.0
    // for double, 0 for int. Arrays filled with the null value hold no usable number until a
    // computation sets them, while those filled with zero can be read or added to at once.
    return {
        AllocationRow(Me.VelocityV, b3, null4, stop("ERR01")),
        AllocationRow(Me.VelocityU, b3, null4, stop("ERR02")),
        AllocationRow(Me.VelocityW, b3, 0.0f, stop("ERR03")),
        AllocationRow(Me.WaterFluxX, b3, 0.0, stop("ERR04")),
        AllocationRow(Me.WaterFluxY, b3, 0.0, stop("ERR05")),
        AllocationRow(Me.WaterFluxZ, b3, 0.0, stop("ERR06")),
        AllocationRow(Me.Head, b3, null4, stop("ERR07")),
        AllocationRow(Me.HeadReference, b3, null4, stop("ERR08")),
        AllocationRow(Me.ThetaReference, b3, null4, stop("ERR09")),
        AllocationRow(Me.ThetaOld, b3, null4, stop("ERR10")),
        AllocationRow(Me.HeadOld, b3, null4, stop("ERR11")),
        AllocationRow(Me.ThetaSCompute, b3, null4, stop("ERR12")),
        AllocationRow(Me.ThetaRCompute, b3, null4, stop("ERR13")),
        AllocationRow(Me.Condutivity, b3, null4, stop("ERR14")),
        AllocationRow(Me.WaterPercentage, b3, null4, stop("ERR15")),
        AllocationRow(Me.mfit, b3, null4, stop("ERR16")),
        AllocationRow(Me.TopLayerFlux, b2, 0.0f, stop("ERR17")),
        AllocationRow(Me.TopLayerFluxOld, b2, null4, stop("ERR18")),
        AllocationRow(Me.SurfaceFlux, b2, 0.0f, stop("ERR19")),
        AllocationRow(Me.SurfaceFluxOld, b2, null4, stop("ERR20")),
        AllocationRow(Me.BottomFlux, b2, 0.0f, stop("ERR21")),
        AllocationRow(Me.BottomFluxOld, b2, null4, stop("ERR22")),
        AllocationRow(Me.BottomVelocity, b2, null4, stop("ERR22")),
        AllocationRow(Me.WaterFluxSurface, b2, 0.0, stop("ERR22")),
        AllocationRow(Me.CondutivityFaceU, b3, null4, stop("ERR24")),
        AllocationRow(Me.CondutivityFaceV, b3, null4, stop("ERR25")),
        AllocationRow(Me.CondutivityFaceW, b3, null4, stop("ERR26")),
        AllocationRow(Me.DCoef, b3, null4, stop("ERR27")),
        AllocationRow(Me.ECoef, b3, NullReal8, stop("ERR28")),
        AllocationRow(Me.FCoef, b3, null4, stop("ERR29")),
        AllocationRow(Me.TICoef, b3, null4, stop("ERR30")),
        AllocationRow(Me.VecG, b1, NullReal8, stop("ERR31")),
        AllocationRow(Me.VecW, b1, NullReal8, stop("ERR32")),
        AllocationRow(Me.DischargesFlux, b3, 0.0, stop("ERR33")),
        AllocationRow(Me.CellVolume, b3, NullReal8, stop("ERR34")),
        AllocationRow(Me.CellVolumeOld, b3, NullReal8, stop("ERR35")),
        AllocationRow(Me.AtmosphereFlux, b2, null4, stop("ERR36")),
        AllocationRow(Me.TopVelocity, b3, null4, stop("ERR37")),
        AllocationRow(Me.DiffusionFactor, b3, null4, stop("ERR38")),
        AllocationRow(Me.WaterVolume, b3, NullReal8, stop("ERR39")),
        AllocationRow(Me.WaterVolumeOld, b3, NullReal8, stop("ERR40")),
        AllocationRow(Me.WaterLayer, b2, null4, stop("ERR41")),
        AllocationRow(Me.WaterColumnFlux, b2, 0.0, stop("ERR42")),
        AllocationRow(Me.WaterColumnFluxOld, b2, 0.0, stop("ERR42b")),
        AllocationRow(Me.DryVolume, b3, NullReal8, stop("ERR43")),
        AllocationRow(Me.DryVolumeOld, b3, NullReal8, stop("ERR44")),
        AllocationRow(Me.AuxiliaryInput2D, b2, 0, stop("ERR45")),
        AllocationRow(Me.WaterColumnPoints2D, b2, 0, stop("ERR46")),
        AllocationRow(Me.RainOld, b2, null4, stop("ERR47")),
    };
}

// AllocateOrStop sees nothing but the rows, so a new array of the record needs a row in
// AllocationRows or it is not created here. Call it after Size is set.
void AllocateVariables(SoilObject& Me) { AllocateOrStop(AllocationRows(Me)); }

// ---------------------------------------------------------------------------
// Locks and holders.

namespace {

// Gives the shared lock routines a plain function of one string; Fail also takes a type and so
// does not have that shape.
void RaiseFatal(const std::string& text) { Fail(text); }

}  // namespace

// The table is built on the first call and kept for the life of the program, so the returned
// reference stays valid and later calls cost only the lookup.
const LockTexts& SoilLocks() {
    static const LockTexts texts = [] {
        const LockTemplate form{.Module = "ModuleSoil",
                                .StopForm = "Subroutine {routine}; Module {module}. ERR{nn}",
                                .Deassociate = "DeassociateObjSoil"};
        // The general texts come first and four entries are then replaced; in the other order the
        // replacements would be lost.
        LockTexts t = MakeLockTexts(form);
        // The refusals of a read unlock are numbered by cause: 1 when no read lock is held, 2 when
        // the instance is write-locked, 3 when the count of readers falls below zero.
        t[LockCheck::ReadUnlockNotReadLocked].StopText = FormatStop(form.StopForm, form.ReadUnlock, form.Module, 1);
        t[LockCheck::ReadUnlockWriteLocked].StopText = FormatStop(form.StopForm, form.ReadUnlock, form.Module, 2);
        t[LockCheck::ReadUnlockNegativeReaders].StopText = FormatStop(form.StopForm, form.ReadUnlock, form.Module, 3);
        // This text is built by Numbered and not from the stop form, so a change of the form does
        // not reach it.
        t[LockCheck::DeassociateNegativeUsers].StopText = detail::Numbered("DeassociateObjSoil", 1);
        return t;
    }();
    return texts;
}

void Ready(SoilHandle ObjSoil, int& ready) { ready = ReadyState(HeaderOf(ObjSoil)); }
// The wrappers only add what belongs to this module: the header of the instance, the texts of
// SoilLocks and the fatal stop. The rules of locking are in the shared routines.
void Write_Lock(SoilHandle o) { tidra::Write_Lock(HeaderOf(o), SoilLocks(), false, RaiseFatal); }
void Write_Unlock(SoilHandle o) { tidra::Write_Unlock(HeaderOf(o), SoilLocks(), RaiseFatal); }
void Read_Lock(SoilHandle o) { tidra::Read_Lock(HeaderOf(o), SoilLocks(), RaiseFatal); }
void Read_Unlock(SoilHandle o) { tidra::Read_Unlock(HeaderOf(o), SoilLocks(), RaiseFatal); }

void AssociateObjSoil(SoilHandle ObjSoil, SoilHandle& NewObjSoil) { AssociateAppHolder(ObjSoil, NewObjSoil); }

void DeassociateObjSoil(SoilHandle& ObjSoil) {
    // Catches the missing holder before the shared routine runs. With Users at 1 the test is false
    // and the normal release follows; with Users at 0 the count goes to -1 and the call stops. A
    // null handle skips the test.
    if (ObjSoil && ObjSoil->Header.Users < 1) {
        // The count is lowered before the stop, so the record shows the negative number that the
        // text speaks of.
        --ObjSoil->Header.Users;
        LockStop(SoilLocks()[LockCheck::DeassociateNegativeUsers], RaiseFatal);
    }
    DeassociateHolder(ObjSoil, SoilLocks());
}

// ---------------------------------------------------------------------------
// The borrowed views.

namespace {

// The release of one borrowed view: a nonzero status stops with its label.
// Its closure fits std::function's own storage: no allocation per borrow.
template <class View, class Unget>
std::function<void(View&)> GiveBackWith(Unget unget, const char* label) {
    // Only the pointer to the label is captured, so the label must outlive the closure; the
    // callers pass string literals.
    return [unget, label](View& view) {
        int stat = 0;
        unget(view, &stat);
        if (stat != SUCCESS_)
            Fail(std::string("Subroutine ReadUnLockExternalModules; Module ModuleSoil. ").append(label));
    };
}

// Called inside the Take callbacks, so a refused getter stops before its view counts as held. The
// numbers 2 to 10 follow the order of the getters in ReadLockExternalModules.
void CheckBorrow(int stat, int number) {
    if (stat != SUCCESS_) Fail(detail::Numbered("ReadLockExternalModules", number));
}

// Captures the record by reference and reads ObjMap only when the view is given back. The handle
// must therefore still name the lending instance at that moment; the same holds for the other
// releases below.
auto MapRelease(SoilObject& Me) {
    return [&Me](MAP::MapView& v, int* s) { MAP::UngetMap3D(Me.ObjMap, v, s); };
}
auto GridRelease(SoilObject& Me) {
    return [&Me](HG::View2D& v, int* s) { HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, v, s); };
}
auto Real4Release(SoilObject& Me) {
    return [&Me](GEO::View3DReal4& v, int* s) { GEO::UngetGeometry3Dreal4(Me.ObjGeometry, v, s); };
}
// The volumes are 8-byte views and need this release; areas and distances go through Real4Release.
auto Real8Release(SoilObject& Me) {
    return [&Me](GEO::View3DReal8& v, int* s) { GEO::UngetGeometry3Dreal8(Me.ObjGeometry, v, s); };
}

}  // namespace

// Binds each view to the header of its lender and to its release, but borrows nothing yet. The
// grid, map and geometry handles must be set before this runs. The labels ERR01 to ERR15, with
// ERR12a, follow the order in which ReadUnLockExternalModules gives the views back.
ExternalViews::ExternalViews(SoilObject& Me)
    : CellWidthX(HeaderOf(Me.ObjHorizontalGrid), GiveBackWith<HG::View2D>(GridRelease(Me), "ERR13")),
      CellWidthY(HeaderOf(Me.ObjHorizontalGrid), GiveBackWith<HG::View2D>(GridRelease(Me), "ERR14")),
      BoundaryPoints2D(HeaderOf(Me.ObjHorizontalMap),
                       GiveBackWith<HM::MapView>(
                           [&Me](HM::MapView& v, int* s) { HM::UngetHorizontalMap(Me.ObjHorizontalMap, v, s); },
                           "ERR15")),
      AreaU(HeaderOf(Me.ObjGeometry), GiveBackWith<GEO::View3DReal4>(Real4Release(Me), "ERR06")),
      AreaV(HeaderOf(Me.ObjGeometry), GiveBackWith<GEO::View3DReal4>(Real4Release(Me), "ERR07")),
      VerticalDistance1(HeaderOf(Me.ObjGeometry), GiveBackWith<GEO::View3DReal4>(Real4Release(Me), "ERR11")),
      VerticalDistance3(HeaderOf(Me.ObjGeometry), GiveBackWith<GEO::View3DReal4>(Real4Release(Me), "ERR12a")),
      ZCellCenter(HeaderOf(Me.ObjGeometry), GiveBackWith<GEO::View3DReal4>(Real4Release(Me), "ERR12")),
      VolumeZ(HeaderOf(Me.ObjGeometry), GiveBackWith<GEO::View3DReal8>(Real8Release(Me), "ERR08")),
      VolumeZOld(HeaderOf(Me.ObjGeometry), GiveBackWith<GEO::View3DReal8>(Real8Release(Me), "ERR09")),
      KFloorZ(HeaderOf(Me.ObjGeometry),
              GiveBackWith<GEO::View2DInt>(
                  [&Me](GEO::View2DInt& v, int* s) { GEO::UngetGeometry2Dinteger(Me.ObjGeometry, v, s); }, "ERR10")),
      OpenPoints3D(HeaderOf(Me.ObjMap), GiveBackWith<MAP::MapView>(MapRelease(Me), "ERR05")),
      WaterPoints3D(HeaderOf(Me.ObjMap), GiveBackWith<MAP::MapView>(MapRelease(Me), "ERR01")),
      ComputeFacesU3D(HeaderOf(Me.ObjMap), GiveBackWith<MAP::MapView>(MapRelease(Me), "ERR02")),
      ComputeFacesV3D(HeaderOf(Me.ObjMap), GiveBackWith<MAP::MapView>(MapRelease(Me), "ERR03")),
      ComputeFacesW3D(HeaderOf(Me.ObjMap), GiveBackWith<MAP::MapView>(MapRelease(Me), "ERR04")) {}

void ReadLockExternalModules(SoilObject& Me) {
    // Any earlier set is destroyed before the new one is built. From here the record owns the set,
    // so views taken before a later refusal are still held there.
    ExternalViews& v = Me.External.emplace(Me);
    int stat = 0;
    // A getter that lends several views: each view is held once the call succeeded.
    v.CellWidthX.Take([&](HG::View2D& x) {
        v.CellWidthY.Take([&](HG::View2D& y) {
            // The outputs are told apart by position alone, and a null pointer means not wanted;
            // moving one argument would fill the wrong view.
            HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &x, nullptr, nullptr,
                                  &y, &stat);
            CheckBorrow(stat, 2);
        });
    });
    v.BoundaryPoints2D.Take([&](HM::MapView& points) {
        HM::GetBoundaryPoints2D(Me.ObjHorizontalMap, points, &stat);
        CheckBorrow(stat, 3);
    });
    v.AreaU.Take([&](GEO::View3DReal4& u) {
        v.AreaV.Take([&](GEO::View3DReal4& w) {
            // Here w is the V-face area, not an area of the W faces, which is the null argument.
            GEO::GetGeometryAreas(Me.ObjGeometry, &u, &w, nullptr, &stat);
            CheckBorrow(stat, 4);
        });
    });
    v.VerticalDistance1.Take([&](GEO::View3DReal4& d1) {
        v.VerticalDistance3.Take([&](GEO::View3DReal4& d3) {
            v.ZCellCenter.Take([&](GEO::View3DReal4& z) {
                GEO::GetGeometryDistances(Me.ObjGeometry, &d1, nullptr, &d3, nullptr, nullptr, &z, nullptr, &stat);
                CheckBorrow(stat, 5);
            });
        });
    });
    v.VolumeZ.Take([&](GEO::View3DReal8& volume) {
        v.VolumeZOld.Take([&](GEO::View3DReal8& old) {
            GEO::GetGeometryVolumes(Me.ObjGeometry, &volume, nullptr, nullptr, &old, nullptr, &stat);
            CheckBorrow(stat, 6);
        });
    });
    v.KFloorZ.Take([&](GEO::View2DInt& floor) {
        GEO::GetGeometryKFloor(Me.ObjGeometry, &floor, nullptr, nullptr, nullptr, &stat);
        CheckBorrow(stat, 7);
    });
    v.OpenPoints3D.Take([&](MAP::MapView& points) {
        MAP::GetOpenPoints3D(Me.ObjMap, points, &stat);
        CheckBorrow(stat, 8);
    });
    v.WaterPoints3D.Take([&](MAP::MapView& points) {
        MAP::GetWaterPoints3D(Me.ObjMap, points, &stat);
        CheckBorrow(stat, 9);
    });
    v.ComputeFacesU3D.Take([&](MAP::MapView& u) {
        v.ComputeFacesV3D.Take([&](MAP::MapView& w) {
            v.ComputeFacesW3D.Take([&](MAP::MapView& z) {
                // One call fills the three face maps in the order U, V, W, which the callbacks
                // name u, w and z.
                MAP::GetComputeFaces3D(Me.ObjMap, &u, &w, &z, nullptr, &stat);
                CheckBorrow(stat, 10);
            });
        });
    });
}

void ReadUnLockExternalModules(SoilObject& Me) {
    // Without views there is nothing to return, so a second call does nothing.
    if (!Me.External) return;
    ExternalViews& v = *Me.External;
    v.WaterPoints3D.GiveBack();
    v.ComputeFacesU3D.GiveBack();
    v.ComputeFacesV3D.GiveBack();
    v.ComputeFacesW3D.GiveBack();
    v.OpenPoints3D.GiveBack();
    v.AreaU.GiveBack();
    v.AreaV.GiveBack();
    v.VolumeZ.GiveBack();
    v.VolumeZOld.GiveBack();
    v.KFloorZ.GiveBack();
    v.VerticalDistance1.GiveBack();
    v.ZCellCenter.GiveBack();
    v.VerticalDistance3.GiveBack();
    v.CellWidthX.GiveBack();
    v.CellWidthY.GiveBack();
    v.BoundaryPoints2D.GiveBack();
    // Must come last: v refers to the content of this optional. Emptying it also marks the views
    // as returned for the next call.
    Me.External.reset();
}

}  // namespace ModuleSoil

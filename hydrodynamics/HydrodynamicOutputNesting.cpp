// ModuleHydrodynamic, nesting: the son-coupling arrays of a son instance, the
// time interpolation between two father instants, and the exchange in which
// a son reads its father's fields onto its own grid.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::OUT_OF_MEM;
using ModuleEnterData::ReportError;
using H = HydrodynamicObject;

namespace {

// Carries the father's water level, velocities, face thicknesses and, at the start, water fluxes
// onto the son's arrays. ConstructSubModel allocates the target arrays and has to come before
// UpdateSubModel, which drives one exchange under the son's write lock. The first exchange sets up
// the time interpolation; a later one reads new fields, under the father's read locks, when the
// father has moved on. Control then passes to the routine for the layer layout, which writes the
// Sub arrays. The Previous and Next views link reading and imposing: they point either to two
// stored father instants or both to the Sub arrays.
constexpr float Fill = NullReal;

// Drops the vertical limits, for the water level arrays, which have no layers.
Bounds<2> Bounds2D(const Size3D& s) { return BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}); }

// The throw keeps the noreturn promise should ReportError come back, since returning from a
// noreturn function is undefined behaviour.
[[noreturn]] void Fatal(int type, const std::string& text) {
    ReportError(FATAL, type, text);
    throw std::logic_error("ReportError returned from a fatal report");
}

// The text is put together only when the call failed.
void Check(int stat, std::string_view routine, std::string_view code) {
    if (stat != SUCCESS_) Fatal(INTERNAL, std::string(routine).append(code));
}

// Copies from begin to end without a size check, so both arrays need the same bounds. The callers
// here pass arrays that were allocated from the same Size.
template <class T, int Rank>
void CopyWhole(const BoundedArray<T, Rank>& from, BoundedArray<T, Rank>& to) {
    std::copy(from.begin(), from.end(), to.begin());
}
template <class T, int Rank>
void CopyWhole(const BoundedView<T, Rank>& from, const BoundedView<T, Rank>& to) {
    // Two views of the same array need no copy, and std::copy does not allow a destination that
    // starts inside the source range.
    if (from.Data() != to.Data()) std::copy(from.begin(), from.end(), to.begin());
}

// The arrays the father fields are read into: the Next arrays with time
// interpolation, otherwise the son's current Sub arrays.
Array2D<float>& NextWaterLevelArray(H& s) { return s.TimeInterpolation ? s.NextWaterLevel : s.SubWaterLevel; }
// Returns a reference, so the interpolation writes straight into the chosen array. The choice has
// to match the views set in ConstructTimeInterpolation, through which the values are read back.
Array3D<float>& NextArray(H& s, Array3D<float>& next, Array3D<float>& current) {
    return s.TimeInterpolation ? next : current;
}

// Next into Previous, field by field: water level, velocity U, velocity V,
// U-face and V-face thickness.
void NextIntoPrevious(H& s) {
    CopyWhole(s.NextWaterLevelView, s.PreviousWaterLevelView);
    CopyWhole(s.NextVelocityUView, s.PreviousVelocityUView);
    CopyWhole(s.NextVelocityVView, s.PreviousVelocityVView);
    CopyWhole(s.NextFaceThicknessUView, s.PreviousFaceThicknessUView);
    CopyWhole(s.NextFaceThicknessVView, s.PreviousFaceThicknessVView);
}

// Read locks still held on the father when a stop unwinds the read are
// dropped quietly, so that the father's modules can still be destroyed.
class FatherViewsGuard {
public:
    // Keeps references, so the father and the views have to outlive the guard.
    // ReadNextOrInitialField declares the views first, and they are therefore destroyed after it.
    FatherViewsGuard(H& father, FatherViews& views) : father_(father), views_(views) {}
    FatherViewsGuard(const FatherViewsGuard&) = delete;
    FatherViewsGuard& operator=(const FatherViewsGuard&) = delete;
    ~FatherViewsGuard() {
        // On a normal exit there is nothing to do, because ReadUnLockFather has already returned
        // the views.
        if (!Unwinding()) return;
        auto drop = [](auto& view, InstanceHeader* lender) {
            // A null view stands for a lock that is not held. Clearing the view after the drop
            // keeps the same lock from being dropped twice.
            if (view.IsNull()) return;
            DropReadLockQuietly(lender);
            view.Clear();
        };
        // Each lock has to be dropped at the module that granted it: the geometry for the face
        // thicknesses, the father itself for fluxes, velocities and level, the map for open points
        // and compute faces.
        InstanceHeader* map = HeaderOf(father_.MapID);
        InstanceHeader* hydro = HeaderOf(&father_);
        InstanceHeader* geometry = HeaderOf(father_.GeometryID);
        drop(views_.FaceThicknessU, geometry);
        drop(views_.FaceThicknessV, geometry);
        drop(views_.WaterFluxX, hydro);
        drop(views_.WaterFluxY, hydro);
        drop(views_.VelocityU, hydro);
        drop(views_.VelocityV, hydro);
        drop(views_.WaterLevel, hydro);
        drop(views_.OpenPoints3D, map);
        drop(views_.ComputeFacesU, map);
        drop(views_.ComputeFacesV, map);
    }

private:
    H& father_;
    FatherViews& views_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The son-coupling arrays.

void ConstructSubModel(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    h.SubVelocityAcross.Clear();
    h.SubVelocityAcrossOld.Clear();
    h.SubFaceThicknessAcrossOld.Clear();
    h.SubWaterFluxAcross.Clear();
    h.SubWaterFluxAlong.Clear();

    const Bounds<3> b3 = BoundsOf(h.Size);
    auto stop = [](int n) {
        return FailureStop::Report(OUT_OF_MEM, "ConstructSubModel - Hydrodynamic - " + ErrText(n));
    };
    // The arrays start at NullReal, which the imposing routines read as missing. With a start at
    // 0, a point that the interpolation leaves unset would pass for a real father value.
    AllocateOrStop(h.SubWaterLevel, Bounds2D(h.Size), Fill, stop(1));
    AllocateOrStop(h.SubVelocityU, b3, Fill, stop(2));
    AllocateOrStop(h.SubFaceThicknessU, b3, Fill, stop(3));
    AllocateOrStop(h.SubVelocityV, b3, Fill, stop(4));
    AllocateOrStop(h.SubFaceThicknessV, b3, Fill, stop(5));
    AllocateOrStop(h.SubWaterFluxX, b3, static_cast<double>(Fill), stop(6));
    AllocateOrStop(h.SubWaterFluxY, b3, static_cast<double>(Fill), stop(7));
    AllocateOrStop(h.SubFaceThicknessUOld, b3, Fill, stop(8));
    AllocateOrStop(h.SubFaceThicknessVOld, b3, Fill, stop(9));
    AllocateOrStop(h.SubVelocityUOld, b3, Fill, stop(10));
    AllocateOrStop(h.SubVelocityVOld, b3, Fill, stop(11));

    if (h.DEADZONE) {
        // The mask starts at 0, so a cell in no box stays outside the dead zone. It is allocated
        // with DEADZONE alone, so code that reads it has to test that option first.
        AllocateOrStop(h.DeadZoneCells, b3, 0, stop(12));
        // The dead zone: every cell that the box file puts in a box.
        auto fail = [](int n) { Fatal(OUT_OF_MEM, "ConstructSubModel - Hydrodynamic - " + ErrText(n)); };
        ModuleBoxDif::BoxDifHandle DeadZoneBoxes = nullptr;
        int stat = -1;
        ModuleBoxDif::StartBoxDif(DeadZoneBoxes, DeadZoneBoxes, h.BathymetryID, h.GeometryID, h.TimeID, h.MapID,
                                  h.HorizontalMapID, h.HorizontalGridID, 0.0f, TrimRight(h.DEADZONE_FILE),
                                  std::nullopt, nullptr, nullptr, std::nullopt, &stat);
        if (stat != SUCCESS_) fail(13);
        ModuleBoxDif::Boxes3DView boxes;
        stat = -1;
        ModuleBoxDif::GetBoxes3D(DeadZoneBoxes, boxes, &stat);
        if (stat != SUCCESS_) fail(14);
        const Size3D& s = h.Size;
        // Contains is asked before the box number is read, so the loop can run over the whole of
        // Size even where the box array does not reach.
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i)
                    if (boxes.Contains(i, j, k) && boxes(i, j, k) > 0) h.DeadZoneCells(i, j, k) = 1;
        stat = -1;
        // The view goes back before the box instance is killed. The mask is a copy, so nothing of
        // that instance is needed afterwards.
        ModuleBoxDif::UngetBoxDif3D(DeadZoneBoxes, boxes, &stat);
        if (stat != SUCCESS_) fail(15);
        stat = -1;
        ModuleBoxDif::KillBoxDif(DeadZoneBoxes, &stat);
        if (stat != SUCCESS_) fail(16);
    }
    h.FatherValuesSet = false;
}

// ---------------------------------------------------------------------------
// Time interpolation of the father instants.

void ConstructTimeInterpolation(HydrodynamicObject& FatherID, HydrodynamicObject& SonID) {
    H& f = FatherID;
    H& s = SonID;
    constexpr std::string_view routine = "ConstructTimeInterpolation; Hydrodynamic. ";
    float DTFather = 0.0f, DTSon = 0.0f;
    int stat = -1;
    ModuleTime::GetComputeTimeStepRatio(f.TimeID, DTFather, &stat);
    Check(stat, routine, "ERR01");
    stat = -1;
    ModuleTime::GetComputeTimeStepRatio(s.TimeID, DTSon, &stat);
    Check(stat, routine, "ERR02");

    // A son step shorter than the father's needs values between two father instants; equal steps
    // use the father's fields directly; a longer son step stops with ERR04.
    if (DTSon < DTFather) {
        // The father's step must hold a whole number of son steps.
        const double quotient = static_cast<double>(DTFather) / static_cast<double>(DTSon);
        // The test is exact, without a tolerance: 60 s over 20 s gives 3 and passes, 60 s over 25
        // s gives 2.4 and stops. A son step of 0 gives infinity, which trunc leaves unchanged, so
        // the finite test has to catch it.
        if (!std::isfinite(quotient) || std::trunc(quotient) != quotient)
            Fatal(INTERNAL, std::string(routine) + "ERR03");
        s.TimeInterpolation = true;
    } else if (DTSon == DTFather) {
        s.TimeInterpolation = false;
    } else {
        Fatal(INTERNAL, std::string(routine) + "ERR04");
    }

    // A null previous time is the mark for "no earlier father instant" that FatherTimeWeight looks
    // for. The next time starts at the son's begin time, so a father step later than that triggers
    // the first new read.
    ModuleTime::NullTime(s.PreviousFatherTime);
    s.NextFatherTime = s.BeginTime;

    const int layersFather = f.WorkSize.KUB - f.WorkSize.KLB + 1;
    const int layersSon = s.WorkSize.KUB - s.WorkSize.KLB + 1;
    // One father layer over several son layers gives 2, and equal counts give 1, also for one
    // layer each. Five father layers over one son layer stop with ERR15, five over ten with ERR16.
    if (layersFather == 1 && layersSon >= 2) {
        s.SubModelType = 2;
    } else if (layersFather >= 2 && layersSon == 1) {
        s.SubModelType = 3;
        Fatal(INTERNAL, "ConstructTimeInterpolation - Hydrodynamic - ERR15");
    } else if (layersFather == layersSon) {
        s.SubModelType = 1;
    } else {
        s.SubModelType = 0;
        Fatal(INTERNAL, "ConstructTimeInterpolation - Hydrodynamic - ERR16");
    }

    if (s.TimeInterpolation) {
        const Bounds<3> b3 = BoundsOf(s.Size);
        auto stop = [](int n) {
            return FailureStop::Report(OUT_OF_MEM, "ConstructTimeInterpolation - Hydrodynamic - " + ErrText(n));
        };
        AllocateOrStop(s.PreviousWaterLevel, Bounds2D(s.Size), Fill, stop(5));
        AllocateOrStop(s.NextWaterLevel, Bounds2D(s.Size), Fill, stop(6));
        AllocateOrStop(s.PreviousVelocityU, b3, Fill, stop(7));
        AllocateOrStop(s.NextVelocityU, b3, Fill, stop(8));
        AllocateOrStop(s.PreviousVelocityV, b3, Fill, stop(9));
        AllocateOrStop(s.NextVelocityV, b3, Fill, stop(10));
        AllocateOrStop(s.PreviousFaceThicknessU, b3, Fill, stop(11));
        AllocateOrStop(s.NextFaceThicknessU, b3, Fill, stop(12));
        AllocateOrStop(s.PreviousFaceThicknessV, b3, Fill, stop(13));
        AllocateOrStop(s.NextFaceThicknessV, b3, Fill, stop(14));
        // The views point into the arrays just allocated, so they have to be set after the
        // allocations and set again if the arrays are ever rebuilt.
        s.PreviousWaterLevelView = s.PreviousWaterLevel;
        s.NextWaterLevelView = s.NextWaterLevel;
        s.PreviousVelocityUView = s.PreviousVelocityU;
        s.NextVelocityUView = s.NextVelocityU;
        s.PreviousVelocityVView = s.PreviousVelocityV;
        s.NextVelocityVView = s.NextVelocityV;
        s.PreviousFaceThicknessUView = s.PreviousFaceThicknessU;
        s.NextFaceThicknessUView = s.NextFaceThicknessU;
        s.PreviousFaceThicknessVView = s.PreviousFaceThicknessV;
        s.NextFaceThicknessVView = s.NextFaceThicknessV;
    } else {
        // With equal steps both views point to the Sub array that is also the target. The weight
        // is then 1, and (1 - 1) * previous + 1 * next gives the stored value back.
        s.PreviousWaterLevelView = s.SubWaterLevel;
        s.NextWaterLevelView = s.SubWaterLevel;
        s.PreviousVelocityUView = s.SubVelocityU;
        s.NextVelocityUView = s.SubVelocityU;
        s.PreviousVelocityVView = s.SubVelocityV;
        s.NextVelocityVView = s.SubVelocityV;
        s.PreviousFaceThicknessUView = s.SubFaceThicknessU;
        s.NextFaceThicknessUView = s.SubFaceThicknessU;
        s.PreviousFaceThicknessVView = s.SubFaceThicknessV;
        s.NextFaceThicknessVView = s.SubFaceThicknessV;
    }
}

// ---------------------------------------------------------------------------
// The exchange.

void UpdateSubModel(HydrodynamicObject* SonID, HydrodynamicObject* FatherID, bool FirstTime, int* STAT) {
    int ready = -1;
    // An instance that is not idle is left untouched, and its state is handed back as the status.
    Ready(SonID, ready);
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    if (!FatherID) {
        // No father to read from: nothing done, as for a missing instance.
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    H& s = *SonID;
    H& f = *FatherID;
    ScopedWriteLock lock(HeaderOf(SonID), HydrodynamicLocks());

    // Has to come before the read, since it allocates the Next and Previous arrays and sets the
    // views and the SubModelType that the steps below depend on.
    if (FirstTime) ConstructTimeInterpolation(f, s);
    // The thicknesses of the last exchange are kept before new ones arrive. With equal steps the
    // read below already overwrites the Sub arrays, so a later copy would store the new values.
    CopyWhole(s.SubFaceThicknessU, s.SubFaceThicknessUOld);
    CopyWhole(s.SubFaceThicknessV, s.SubFaceThicknessVOld);

    // A later father step means new father fields. Otherwise the stored pair stays and just the
    // weight moves on: with a father step of 60 s and a son step of 20 s, one read serves the son
    // at 20, 40 and 60 s.
    if (FirstTime || ModuleTime::TimeGreaterThan(f.LastStepTime, s.NextFatherTime)) {
        ReadNextOrInitialField(s, f, FirstTime);
        if (!FirstTime) {
            // The times shift as the fields did in NextIntoPrevious. Previous has to be set first,
            // or the old next time would be lost.
            s.PreviousFatherTime = s.NextFatherTime;
            s.NextFatherTime = f.LastStepTime;
        }
    }

    // Runs with or without a new read, because the weight depends on the son's own time.
    if (s.SubModelType == 1) ActualizeSubModelValues(s, FirstTime);
    else if (s.SubModelType == 2) ActualizeSon3DWithFather2D(s, FirstTime);

    // The geometry is set up once more here because the first exchange has by now put the father's
    // level into the son's open cells outside the dead zone.
    if (FirstTime && !s.CONTINUOUS && s.DEADZONE) Initial_Geometry(s);

    // Released before the status is set, so SUCCESS_ is reported with the son's lock already gone.
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void ReadNextOrInitialField(HydrodynamicObject& SonID, HydrodynamicObject& FatherID, bool FirstTime) {
    H& s = SonID;
    H& f = FatherID;
    constexpr std::string_view routine = "ReadNextOrInitialField; Hydrodynamic. ";
    FatherViews views;
    // In place before the first lock is taken, so a stop halfway through ReadLockFather also drops
    // the locks already granted.
    FatherViewsGuard guard(f, views);
    ReadLockFather(f, views);

    int centre = 0, uFace = 0, vFace = 0;
    int stat = -1;
    ModuleHorizontalGrid::GetGridPointTypes(s.HorizontalGridID, &centre, &uFace, &vFace, nullptr, nullptr, nullptr,
                                            &stat);
    Check(stat, routine, "ERR01");

    // Saves the last Next fields before the read overwrites them. On the first call they still
    // hold the fill value, so the copy waits until after the read, which makes both instants the
    // same initial field.
    if (s.TimeInterpolation && !FirstTime) NextIntoPrevious(s);

    // The grid's interpolation reads the lending modules' own arrays, the very
    // arrays that the views above hold under their read locks.
    const ModuleMap::MapInstance& fatherMap = *f.MapID;
    const ModuleGeometry::GeometryInstance& fatherGeometry = *f.GeometryID;
    // For the son just the top layer is passed. With a one-layer father,
    // ActualizeSon3DWithFather2D picks the value up in that layer and spreads it down the column.
    const int KLB = f.WorkSize.KLB, KUB = f.WorkSize.KUB, KSon = s.WorkSize.KUB;
    auto grid = s.HorizontalGridID;
    auto fatherGrid = f.HorizontalGridID;

    stat = -1;
    ModuleHorizontalGrid::InterpolRegularGrid2D(grid, fatherGrid, f.WaterLevel, NextWaterLevelArray(s),
                                                &fatherMap.OpenPoints3D, centre, KUB, 1, &stat);
    Check(stat, routine, "ERR02");

    if (FirstTime) {
        // Uses the level just interpolated, so it has to follow that call. It also has to precede
        // the imposing routines, which read the son's geometry.
        if (!s.CONTINUOUS) Initial_Geometry(s, View2D4(s.NextWaterLevelView));
        // The fluxes are carried over at the first exchange and not read again later. Their
        // missing points are dealt with in the imposing routine.
        stat = -1;
        ModuleHorizontalGrid::InterpolRegularGrid3D8(grid, fatherGrid, f.WaterFluxX, s.SubWaterFluxX,
                                                     fatherMap.ComputeFacesU3D, uFace, KLB, KUB, KSon, true, 1, &stat);
        Check(stat, routine, "ERR03");
        stat = -1;
        ModuleHorizontalGrid::InterpolRegularGrid3D8(grid, fatherGrid, f.WaterFluxY, s.SubWaterFluxY,
                                                     fatherMap.ComputeFacesV3D, vFace, KLB, KUB, KSon, true, 1, &stat);
        Check(stat, routine, "ERR04");
    }

    // One row per face field. Mask and point type belong together: U fields take the U compute
    // faces with uFace, V fields the V compute faces with vFace.
    struct Field {
        const Array3D<float>& Father;
        Array3D<float>& Son;
        const Array3D<int>& Mask;
        int PointType;
    };
    const Field fields[] = {
        {f.VelocityU, NextArray(s, s.NextVelocityU, s.SubVelocityU), fatherMap.ComputeFacesU3D, uFace},
        {fatherGeometry.FaceThicknessU, NextArray(s, s.NextFaceThicknessU, s.SubFaceThicknessU),
         fatherMap.ComputeFacesU3D, uFace},
        {f.VelocityV, NextArray(s, s.NextVelocityV, s.SubVelocityV), fatherMap.ComputeFacesV3D, vFace},
        {fatherGeometry.FaceThicknessV, NextArray(s, s.NextFaceThicknessV, s.SubFaceThicknessV),
         fatherMap.ComputeFacesV3D, vFace},
    };
    // The position in the table fixes the error code, from ERR05 for VelocityU to ERR08 for
    // FaceThicknessV, so reordering the rows changes what a code means.
    for (int n = 0; n < 4; ++n) {
        stat = -1;
        ModuleHorizontalGrid::InterpolRegularGrid3D(grid, fatherGrid, fields[n].Father, fields[n].Son, fields[n].Mask,
                                                    fields[n].PointType, KLB, KUB, KSon, false, 1, &stat);
        Check(stat, routine, ErrText(5 + n));
    }

    // The read locks are held until the last interpolation has finished with the father's arrays.
    ReadUnLockFather(f, views);
    if (FirstTime && s.TimeInterpolation) NextIntoPrevious(s);
}

void ReadLockFather(HydrodynamicObject& FatherID, FatherViews& Views) {
    H& f = FatherID;
    constexpr std::string_view routine = "ReadLockFather; Hydrodynamic. ";
    // stat is reset before each call, so the success of one call cannot be taken for that of the
    // next. The caller's guard relies on views that were not reached still being null.
    int stat = -1;
    ModuleMap::GetOpenPoints3D(f.MapID, Views.OpenPoints3D, &stat);
    Check(stat, routine, "ERR02");
    stat = -1;
    ModuleMap::GetComputeFaces3D(f.MapID, &Views.ComputeFacesU, &Views.ComputeFacesV, nullptr, nullptr, &stat);
    Check(stat, routine, "ERR03");
    stat = -1;
    GetHorizontalVelocity(&f, Views.VelocityU, Views.VelocityV, &stat);
    Check(stat, routine, "ERR04");
    stat = -1;
    GetWaterLevel(&f, Views.WaterLevel, &stat);
    Check(stat, routine, "ERR05");
    stat = -1;
    GetWaterFluxes(&f, &Views.WaterFluxX, &Views.WaterFluxY, nullptr, &stat);
    Check(stat, routine, "ERR06");
    stat = -1;
    ModuleGeometry::GetGeometryDistances(f.GeometryID, nullptr, nullptr, nullptr, &Views.FaceThicknessU,
                                         &Views.FaceThicknessV, nullptr, nullptr, &stat);
    Check(stat, routine, "ERR07");
}

void ReadUnLockFather(HydrodynamicObject& FatherID, FatherViews& Views) {
    H& f = FatherID;
    constexpr std::string_view routine = "ReadUnLockFather; Hydrodynamic. ";
    // Gives back the ten views that ReadLockFather took, each through the call that fits its
    // lender and type: real8 for the fluxes, real4 for velocities, level and thicknesses. A view
    // left out here would keep its lender read-locked.
    int stat = -1;
    ModuleGeometry::UngetGeometry3Dreal4(f.GeometryID, Views.FaceThicknessU, &stat);
    Check(stat, routine, "ERR01");
    stat = -1;
    ModuleGeometry::UngetGeometry3Dreal4(f.GeometryID, Views.FaceThicknessV, &stat);
    Check(stat, routine, "ERR02");
    stat = -1;
    UngetHydrodynamic3Dreal8(&f, Views.WaterFluxX, &stat);
    Check(stat, routine, "ERR03");
    stat = -1;
    UngetHydrodynamic3Dreal8(&f, Views.WaterFluxY, &stat);
    Check(stat, routine, "ERR04");
    stat = -1;
    UngetHydrodynamic3Dreal4(&f, Views.VelocityU, &stat);
    Check(stat, routine, "ERR05");
    stat = -1;
    UngetHydrodynamic3Dreal4(&f, Views.VelocityV, &stat);
    Check(stat, routine, "ERR06");
    stat = -1;
    UngetHydrodynamic2Dreal4(&f, Views.WaterLevel, &stat);
    Check(stat, routine, "ERR07");
    stat = -1;
    ModuleMap::UngetMap3D(f.MapID, Views.OpenPoints3D, &stat);
    Check(stat, routine, "ERR08");
    stat = -1;
    ModuleMap::UngetMap3D(f.MapID, Views.ComputeFacesU, &stat);
    Check(stat, routine, "ERR09");
    stat = -1;
    ModuleMap::UngetMap3D(f.MapID, Views.ComputeFacesV, &stat);
    Check(stat, routine, "ERR10");
}

}  // namespace ModuleHydrodynamic

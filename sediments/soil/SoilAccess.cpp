// ModuleSoil: the accessors that lend the instance's fields, the soil surface
// built on first demand, the releases of the lent views and the status queries.
#include "sediments/soil/SoilInternal.h"

#include "foundation/Allocate.h"

namespace ModuleSoil {

using namespace tidra;

namespace {

// Lends the views asked for, one read lock each, when the instance is idle or
// read-locked; the status is 0 then, the Ready answer otherwise.
template <class F>
void Lend(SoilHandle me, int* STAT, F&& lend) {
    // The callback runs only if the gate lets the instance through, so the accessors can
    // dereference ObjSoil inside their lambdas but not before them.
    Gated(Gate::Accessor, HeaderOf(me), STAT, std::forward<F>(lend));
}

template <class View, class Array>
void LendOne(SoilHandle me, View* view, const Array& array) {
    // A field that was not asked for takes no lock, so the caller owes exactly one release for
    // each view received.
    if (!view) return;
    Read_Lock(me);
    *view = View(array);
}

template <class View>
void GiveBack(SoilHandle me, View& view, int* STAT) {
    // The release goes through the shared helper with the soil's own lock texts; View is deduced,
    // so one template serves the four public releases.
    GiveBackView(HeaderOf(me), view, STAT, SoilLocks());
}

// The surface of the soil from the topography over the work domain (0 for a
// bathymetry without one); the border of the allocated domain keeps the fill.
void BuildSoilSurface(SoilObject& Me) {
    const Size3D& s = Me.Size;
    // The allocation spans Size while the loop below fills WorkSize only, so border cells read
    // -9.9e15 and must not be taken for heights.
    AllocateOrStop(Me.SoilSurface, BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), -9.9e15f,
                   AllocationStop::Report(ModuleEnterData::INTERNAL, "GetSoilSurface; ModuleSoil. ERR03"));
    View2DReal4 topography;
    int stat = 0;
    // The topography is itself on loan from the bathymetry, and is returned below before the
    // surface is lent on.
    ModuleBathymetry::GetTopography(Me.ObjBathymetry, topography, &stat);
    if (stat != SUCCESS_) detail::Fail("GetSoilSurface; ModuleSoil. ERR04");
    const Size3D& w = Me.WorkSize;
    // The null test guards the indexing: a view without data must not be read, and its cells
    // become 0.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) Me.SoilSurface(i, j) = topography.IsNull() ? 0.0f : topography(i, j);
    ModuleBathymetry::UngetBathymetry2D(Me.ObjBathymetry, topography, &stat);
    if (stat != SUCCESS_) detail::Fail("GetSoilSurface; ModuleSoil. ERR05");
}

}  // namespace

// Each requested flux takes its own lock: asking for FluxX and Flux2D leaves two, given back by
// one UngetSoil3Dreal8 and one UngetSoil2Dreal8.
void GetSoilWaterFluxes(SoilHandle ObjSoil, View3DReal8* FluxX, View3DReal8* FluxY, View3DReal8* FluxZ,
                        View2DReal8* Flux2D, int* STAT) {
    Lend(ObjSoil, STAT, [&] {
        LendOne(ObjSoil, FluxX, ObjSoil->WaterFluxX);
        LendOne(ObjSoil, FluxY, ObjSoil->WaterFluxY);
        LendOne(ObjSoil, FluxZ, ObjSoil->WaterFluxZ);
        LendOne(ObjSoil, Flux2D, ObjSoil->WaterFluxSurface);
    });
}

void GetSoilDischargesFluxes(SoilHandle ObjSoil, View3DReal8* DischargesFlux, int* STAT) {
    Lend(ObjSoil, STAT, [&] { LendOne(ObjSoil, DischargesFlux, ObjSoil->DischargesFlux); });
}

void GetSoilHorizontalVelocity(SoilHandle ObjSoil, View3DReal4* VelocityU, View3DReal4* VelocityV, int* STAT) {
    Lend(ObjSoil, STAT, [&] {
        LendOne(ObjSoil, VelocityU, ObjSoil->VelocityU);
        LendOne(ObjSoil, VelocityV, ObjSoil->VelocityV);
    });
}

void GetSoilVerticalVelocity(SoilHandle ObjSoil, View3DReal4* VerticalVelocity, int* STAT) {
    Lend(ObjSoil, STAT, [&] { LendOne(ObjSoil, VerticalVelocity, ObjSoil->VelocityW); });
}

// What is lent is the squared ratio of water content to saturated content from
// ComputeDiffusionFactor, a factor without units and not a diffusivity.
void GetSoilDiffusionField(SoilHandle ObjSoil, View3DReal4* DiffusionField, int* STAT) {
    Lend(ObjSoil, STAT, [&] { LendOne(ObjSoil, DiffusionField, ObjSoil->DiffusionFactor); });
}

// Both volumes are views of the instance's arrays, not snapshots; release them before the next
// soil step, which needs an idle instance.
void GetSoilWaterVolume(SoilHandle ObjSoil, View3DReal8* WaterVolume, View3DReal8* WaterVolumeOld, int* STAT) {
    Lend(ObjSoil, STAT, [&] {
        LendOne(ObjSoil, WaterVolume, ObjSoil->WaterVolume);
        LendOne(ObjSoil, WaterVolumeOld, ObjSoil->WaterVolumeOld);
    });
}

void GetSoilDryVolume(SoilHandle ObjSoil, View3DReal8* DryVolume, View3DReal8* DryVolumeOld, int* STAT) {
    Lend(ObjSoil, STAT, [&] {
        LendOne(ObjSoil, DryVolume, ObjSoil->DryVolume);
        LendOne(ObjSoil, DryVolumeOld, ObjSoil->DryVolumeOld);
    });
}

// The view is a reference, not an optional pointer, so a successful call takes one lock without
// exception.
void GetSoilWaterPercentage(SoilHandle ObjSoil, View3DReal4& WaterPercentage, int* STAT) {
    // The field holds the effective saturation as a fraction, so a cell half way between residual
    // and saturated content reads 0.5, not 50.
    Lend(ObjSoil, STAT, [&] { LendOne(ObjSoil, &WaterPercentage, ObjSoil->WaterPercentage); });
}

void GetSoilSurface(SoilHandle ObjSoil, View2DReal4& Surface, int* STAT) {
    Lend(ObjSoil, STAT, [&] {
        // The lock is taken by hand because the array may not exist yet; LendOne needs a finished
        // array to point at.
        Read_Lock(ObjSoil);
        // The surface is built once and then reused as long as it stays allocated, so a later
        // change of the topography does not reach it.
        if (!ObjSoil->SoilSurface.Allocated()) BuildSoilSurface(*ObjSoil);
        Surface = View2DReal4(ObjSoil->SoilSurface);
    });
}

// The four releases differ only in the view type, by rank and precision, and each must be matched
// to the type that was lent.
void UngetSoil3Dreal4(SoilHandle ObjSoil, View3DReal4& View, int* STAT) { GiveBack(ObjSoil, View, STAT); }
void UngetSoil2Dreal4(SoilHandle ObjSoil, View2DReal4& View, int* STAT) { GiveBack(ObjSoil, View, STAT); }
void UngetSoil2Dreal8(SoilHandle ObjSoil, View2DReal8& View, int* STAT) { GiveBack(ObjSoil, View, STAT); }
void UngetSoil3Dreal8(SoilHandle ObjSoil, View3DReal8& View, int* STAT) { GiveBack(ObjSoil, View, STAT); }

void GetSoilStatus(SoilHandle ObjSoil, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    // The flags are read without the gate and without taking a lock, so asking does not alter the
    // state being reported.
    LockFlags(HeaderOf(ObjSoil), Exists, ReadLocked, WriteLocked);
}

void GetSoilStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                        int* WRITE_LOCKED, int* IDLE, int* NO_USERS) {
    HandOutStandardCodes(UNDEFINED_ERR, SUCCESS, NOT_CONSTRUCTED, CODE_2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS);
}

}  // namespace ModuleSoil

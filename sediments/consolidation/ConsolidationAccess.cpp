// ModuleConsolidation: the accessors that lend the instance's fields, the
// time step, and the releases of the lent views.
#include "sediments/consolidation/Consolidation.h"

namespace ModuleConsolidation {

using namespace tidra;

namespace {

// Lends the views asked for, one read lock each, when the instance is idle or
// read-locked; the status is 0 then, the Ready answer otherwise.
template <class F>
void Lend(ConsolidationHandle me, int* STAT, F&& lend) {
    // The fields are reached only inside the lend lambda, so the handle is not dereferenced by an
    // accessor unless the gate runs it.
    Gated(Gate::Accessor, HeaderOf(me), STAT, std::forward<F>(lend));
}

template <class View, class Array>
void LendOne(ConsolidationHandle me, View* view, const Array& array) {
    // A null pointer means the caller did not ask for this view: no lock is taken for it, and no
    // release is owed.
    if (!view) return;
    // The lock comes before the view is written, so a refused lock, which stops, leaves the
    // caller's view as it was.
    Read_Lock(me);
    *view = View(array);
}

template <class View>
void GiveBack(ConsolidationHandle me, View& view, int* STAT) {
    // The view goes in by reference because the release also clears it in the caller; the field it
    // came from is not needed to give the lock back.
    GiveBackView(HeaderOf(me), view, STAT, ConsolidationLocks());
}

}  // namespace

void GetConsolidationWaterVolume(ConsolidationHandle ObjConsolidation, View3DReal8* WaterVolume,
                                 View3DReal8* WaterVolumeOld, int* STAT) {
    // Each view asked for takes its own lock: asking for both raises the readers by two and needs
    // two calls of UngetConsolidation3Dreal8, asking for one needs one.
    Lend(ObjConsolidation, STAT, [&] {
        LendOne(ObjConsolidation, WaterVolume, ObjConsolidation->WaterVolume);
        LendOne(ObjConsolidation, WaterVolumeOld, ObjConsolidation->WaterVolumeOld);
    });
}

void GetConsolidationDryVolume(ConsolidationHandle ObjConsolidation, View3DReal8* DryVolume, View3DReal8* DryVolumeOld,
                               int* STAT) {
    Lend(ObjConsolidation, STAT, [&] {
        LendOne(ObjConsolidation, DryVolume, ObjConsolidation->DryVolume);
        LendOne(ObjConsolidation, DryVolumeOld, ObjConsolidation->DryVolumeOld);
    });
}

void GetConsolidationWaterFluxes(ConsolidationHandle ObjConsolidation, View3DReal8* WaterFluxX,
                                 View3DReal8* WaterFluxY, View3DReal8* WaterFluxZ, int* STAT) {
    // All three fluxes pass through one gate check, so either every flux asked for is lent or none
    // is; up to three releases are owed.
    Lend(ObjConsolidation, STAT, [&] {
        LendOne(ObjConsolidation, WaterFluxX, ObjConsolidation->WaterFluxX);
        LendOne(ObjConsolidation, WaterFluxY, ObjConsolidation->WaterFluxY);
        LendOne(ObjConsolidation, WaterFluxZ, ObjConsolidation->WaterFluxZ);
    });
}

void GetConsolidationVerticalVelocity(ConsolidationHandle ObjConsolidation, View3DReal4* VerticalVelocity, int* STAT) {
    Lend(ObjConsolidation, STAT,
         [&] { LendOne(ObjConsolidation, VerticalVelocity, ObjConsolidation->VerticalVelocity); });
}

void GetConsolidationHorizontalVelocity(ConsolidationHandle ObjConsolidation, View3DReal4* VelocityU,
                                        View3DReal4* VelocityV, int* STAT) {
    Lend(ObjConsolidation, STAT, [&] {
        LendOne(ObjConsolidation, VelocityU, ObjConsolidation->VelocityU);
        LendOne(ObjConsolidation, VelocityV, ObjConsolidation->VelocityV);
    });
}

// The view is a reference and its address is never null, so a granted call always takes exactly
// one lock.
void GetConsolidationWaterPercentage(ConsolidationHandle ObjConsolidation, View3DReal4& WaterPercentage, int* STAT) {
    Lend(ObjConsolidation, STAT,
         [&] { LendOne(ObjConsolidation, &WaterPercentage, ObjConsolidation->WaterPercentage); });
}

// The field lent as the diffusion field is Tortuosity.
void GetConsolidationDiffusionField(ConsolidationHandle ObjConsolidation, View3DReal4* DiffusionField, int* STAT) {
    Lend(ObjConsolidation, STAT, [&] { LendOne(ObjConsolidation, DiffusionField, ObjConsolidation->Tortuosity); });
}

// Uses the same gate as the lending accessors but copies a number, so nothing has to be released;
// a refused call leaves DT unchanged.
void GetConsolidationTimeStep(ConsolidationHandle ObjConsolidation, float* DT, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjConsolidation), STAT, [&] {
        if (DT) *DT = ObjConsolidation->DT;
    });
}

// The releases differ only in the view type. A view that ModifyConsolidation returned carries no
// lock: handing it to a release while others are reading would give back one of their locks.
void UngetConsolidation2Dreal4(ConsolidationHandle ObjConsolidation, View2DReal4& View, int* STAT) {
    GiveBack(ObjConsolidation, View, STAT);
}
void UngetConsolidation3Dreal4(ConsolidationHandle ObjConsolidation, View3DReal4& View, int* STAT) {
    GiveBack(ObjConsolidation, View, STAT);
}
// Serves the water volumes, the dry volumes and the water fluxes alike, one call for each view
// lent.
void UngetConsolidation3Dreal8(ConsolidationHandle ObjConsolidation, View3DReal8& View, int* STAT) {
    GiveBack(ObjConsolidation, View, STAT);
}
void UngetConsolidation2Dreal8(ConsolidationHandle ObjConsolidation, View2DReal8& View, int* STAT) {
    GiveBack(ObjConsolidation, View, STAT);
}

}  // namespace ModuleConsolidation

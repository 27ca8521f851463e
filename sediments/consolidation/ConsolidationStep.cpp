// ModuleConsolidation: the time step. The porosity of every layer relaxes
// towards the stationary porosity, which makes the layer thin or thicken; the
// fluff that joins a top layer makes it grow; the geometry moves the layer
// interfaces, and the thicknesses, porosities, volumes, water velocities and
// fluxes follow from the moved geometry.
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "sediments/consolidation/Consolidation.h"
#include "sediments/consolidation/ConsolidationInternal.h"

namespace ModuleConsolidation {

using namespace tidra;
namespace MT = ModuleTime;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
using detail::Fail;
using detail::WaterPointsOnLoan;

namespace {

// The caller's fields must reach every cell a step reads from them.
void CheckCallerFields(const ConsolidationObject& Me) {
    // Testing two opposite corners is enough because a view covers a box of indices: with the
    // lowest and the highest work cell inside, the cells between them are inside too. The check
    // runs before ReadLockExternalModules, so a field that is too small stops the step before it
    // has borrowed from its neighbours.
    const Size3D& w = Me.WorkSize;
    const bool fluff = Me.FlufMassExternal.Contains(w.ILB, w.JLB) && Me.FlufMassExternal.Contains(w.IUB, w.JUB);
    const bool density =
        Me.DryDensity.Contains(w.ILB, w.JLB, w.KLB) && Me.DryDensity.Contains(w.IUB, w.JUB, w.KUB);
    if (!fluff) Stop("ModifyConsolidation - ModuleConsolidation - the fluff field does not cover the computed domain");
    if (!density)
        Stop("ModifyConsolidation - ModuleConsolidation - the dry density does not cover the computed domain");
}

// Whether the horizontal cell (i, j) is a column: its top layer is a water point.
bool Column(const ConsolidationObject& Me, int i, int j) {
    // Reads the borrowed water points, so Me.External must be filled: call it between
    // ReadLockExternalModules and the matching unlock. Loops over k that use it add their own test
    // against KFloorZ, because the top layer says nothing about where the column's floor lies.
    return (*Me.External->WaterPoints3D)(i, j, Me.WorkSize.KUB) == 1;
}

bool WaterPoint(const ConsolidationObject& Me, int i, int j, int k) {
    return (*Me.External->WaterPoints3D)(i, j, k) == 1;
}

}  // namespace

namespace {

// A sediment state that is no longer a number ends the run at the step that
// made it, before its output: the field, the cell and the time are in the
// stop text.
void StopOnNonFiniteState(const ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    const Bounds<3> cells{{w.ILB, w.JLB, w.KLB}, {w.IUB, w.JUB, w.KUB}};
    constexpr std::string_view module = "ModuleConsolidation";
    StopOnNonFinite(Me.Porosity.Field3D, cells, water, "porosity", module, Me.ActualTime);
    StopOnNonFinite(Me.Thickness, cells, water, "thickness", module, Me.ActualTime);
    // The mass has no layers, so the water map is read at KUB, the same layer that Column tests.
    if (const auto cell = FirstNonFinite(Me.ConsolidatedMass, Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, water, w.KUB))
        Stop(NonFiniteText("consolidated mass", module, *cell, false, Me.ActualTime));
}

}  // namespace

void ModifyConsolidation(ConsolidationHandle ObjConsolidation, float& DT, Array2DView<const float> FlufMassExternal,
                         Array2DView<const float>& ConsolidatedMass, Array2DView<const double>& TopWaterFlux,
                         Array3DView<const float> DryDensity, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjConsolidation), STAT)) return;
    ConsolidationObject& Me = *ObjConsolidation;
    ScopedWriteLock lock(HeaderOf(ObjConsolidation), ConsolidationLocks());
    // The step length goes out on every call that passes the gate, including calls that compute
    // nothing.
    DT = Me.DT;
    Me.FlufMassExternal = FlufMassExternal;
    Me.DryDensity = DryDensity;
    // The caller's fields are read during this call only; neighbour views
    // still held by a step that stops are dropped quietly.
    ScopeExit forget([&Me] {
        Me.FlufMassExternal.Clear();
        Me.DryDensity.Clear();
        Me.External.reset();
    });

    int stat = 0;
    MT::GetComputeCurrentTime(Me.ObjTime, Me.ActualTime, &stat);
    if (stat != SUCCESS_) Fail("ModifyConsolidation; ModuleConsolidation. ERR01");

    // The module may be called more often than it computes. With a DT of 3600 s and a caller
    // stepping by 600 s, one call in six enters this block. The others leave ConsolidatedMass and
    // TopWaterFlux as the caller passed them.
    if (MT::TimeGreaterEqual(Me.ActualTime, Me.NextCompute)) {
        CheckCallerFields(Me);
        ReadLockExternalModules(Me);
        // The order matters. The velocities are built from the thickness and porosity of the
        // previous step, so they must come before New_Geometry. The fluff is added after
        // ComputeWaterVelocity, which keeps its growth out of the expelled water. Porosity needs
        // the moved thickness, the volumes need the new porosity, and the check for non-finite
        // values comes before the output so that a broken state is not written.
        SetBottomVelocities(Me);
        ComputeCompactionVelocity(Me);
        ComputeWaterVelocity(Me);
        ComputeFlufConsolidation(Me);
        AddFlufVelocity(Me);
        New_Geometry(Me);
        ModifyCellHeight(Me);
        ComputePorosity(Me);
        ComputeSedimentVolumes(Me);
        ComputeWaterFluxes(Me);
        StopOnNonFiniteState(Me);
        ConsolidationOutPut(Me);
        ReadUnLockExternalModules(Me);
        ConsolidatedMass = Me.ConsolidatedMass;
        TopWaterFlux = Me.TopWaterFlux;
        // Advances from the planned time and not from ActualTime, so a late call does not shift
        // the schedule. A call that is several steps late still computes one step; the following
        // calls catch up one by one.
        Me.NextCompute = MT::TimePlusSeconds(Me.NextCompute, Me.DT);
    }

    // ActualTime has a meaning only inside a call, so it is cleared whether or not a step was
    // computed.
    MT::NullTime(Me.ActualTime);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// The routines of a step. Loops walk the arrays in memory order; where a value
// depends on the one below (the water velocity up a column), k runs upward.

void SetBottomVelocities(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    const GEO::View2DInt& kfloor = *Me.External->KFloorZ;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (!Column(Me, i, j)) continue;
            const int kb = kfloor(i, j);
            // Index k is the lower face of layer k and k + 1 its upper face. The floor face does
            // not move and lets no water through; its zero is the start value from which
            // ComputeWaterVelocity sums upward.
            Me.VerticalVelocity(i, j, kb) = 0.0f;
            Me.WaterVelocityZ(i, j, kb) = 0.0f;
        }
}

void ComputeCompactionVelocity(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    const GEO::View2DInt& kfloor = *Me.External->KFloorZ;
    const Array3D<float>& porosity = Me.Porosity.Field3D;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (!Column(Me, i, j) || k < kfloor(i, j)) continue;
                const float dz = Me.Thickness(i, j, k);
                Me.VelocityU(i, j, k + 1) = 0.0f;
                Me.VelocityV(i, j, k + 1) = 0.0f;
                // Rate at which this layer alone changes thickness. With a fixed dry thickness D,
                // porosity is (dz - D) / dz, so a porosity rate r changes dz by r * dz * dz / D;
                // here r is the gap to FiStationary over DecayTime. For FiStationary 0.5, porosity
                // 0.8, dz 0.1, D 0.02 and DecayTime 1e6 this is -0.3 * 0.01 / 0.02 / 1e6 =
                // -1.5e-7. A negative value means thinning.
                Me.VerticalVelocity(i, j, k + 1) =
                    ((Me.FiStationary - porosity(i, j, k)) * (dz * dz) / Me.DryThickness(i, j, k)) / Me.DecayTime;
            }
}

void ComputeWaterVelocity(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    const GEO::View2DInt& kfloor = *Me.External->KFloorZ;
    for (int k = w.KLB + 1; k <= w.KUB + 1; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (!Column(Me, i, j) || k < kfloor(i, j) + 1) continue;
                Me.WaterVelocityX(i, j, k) = 0.0f;
                Me.WaterVelocityY(i, j, k) = 0.0f;
                // Water pressed out of a thinning layer joins what rises from below. With rates of
                // -1.5e-7 in the floor layer and -1e-7 in the next, the upper faces carry 1.5e-7
                // and then 2.5e-7. Keeping k as the outer loop ensures that the face below is
                // finished first.
                Me.WaterVelocityZ(i, j, k) = Me.WaterVelocityZ(i, j, k - 1) - Me.VerticalVelocity(i, j, k);
            }
}

void ComputeFlufConsolidation(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            Me.ConsolidatedMass(i, j) = 0.0f;
            const float external = Me.FlufMassExternal(i, j);
            // Fluff joins the bed only when it exceeds what was left after the last transfer.
            // FlufPercentage is used as a fraction: with 2 kept, 3 arriving and 0.1, a mass of 0.3
            // consolidates and 2.7 is kept. A later value of 2.7 or less then gives zero mass and
            // leaves FlufMass alone.
            if (Column(Me, i, j) && external > Me.FlufMass(i, j)) {
                Me.ConsolidatedMass(i, j) = external * Me.FlufPercentage;
                Me.FlufMass(i, j) = external - Me.ConsolidatedMass(i, j);
            }
        }
}

void AddFlufVelocity(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    const int top = w.KUB;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const float mass = Me.ConsolidatedMass(i, j);
            // Where no fluff joins the layer there is nothing to add.
            if (!Column(Me, i, j) || mass == 0.0f) continue;
            // Solids that one unit of top-layer growth rate takes up over the step, at the
            // porosity from before the geometry moves. With porosity 0.5, dry density 2000 and DT
            // 100 this is 100000, so a mass of 0.3 adds 3e-6 to the compaction rate already stored
            // at the top face.
            const float solids = (1.0f - Me.Porosity.Field3D(i, j, top)) * Me.DryDensity(i, j, top) * Me.DT;
            // Written as a negation so that a value that is not a number stops here as well.
            if (!(solids > 0.0f)) Fail("AddFlufVelocity; ModuleConsolidation. ERR01");
            Me.VerticalVelocity(i, j, top + 1) += mass / solids;
        }
}

void New_Geometry(ConsolidationObject& Me) {
    // The geometry is about to be changed, so the views borrowed for the step go back first and
    // only the water points are lent for the call. Afterwards everything is borrowed again,
    // because the following routines read Me.External, among them the volumes.
    ReadUnLockExternalModules(Me);
    WaterPointsOnLoan mask(Me, "New_Geometry; ModuleConsolidation. ERR01", "New_Geometry; ModuleConsolidation. ERR03");
    const Array3DView<const float> velocity(Me.VerticalVelocity);
    int stat = 0;
    GEO::ComputeVerticalGeometry(Me.ObjGeometry, *mask, Me.SurfaceElevation, Me.ActualTime, &velocity, &Me.DT, nullptr,
                                 &stat);
    if (stat != SUCCESS_) Fail("New_Geometry; ModuleConsolidation. ERR02");
    mask.GiveBack();
    ReadLockExternalModules(Me);
}

void ModifyCellHeight(ConsolidationObject& Me) {
    int stat = 0;
    LentView<GEO::View3DReal4> thickness(HeaderOf(Me.ObjGeometry), [&Me](GEO::View3DReal4& view) {
        int s = 0;
        GEO::UngetGeometry3Dreal4(Me.ObjGeometry, view, &s);
        if (s != SUCCESS_) Fail("ModifyCellHeight; ModuleConsolidation. ERR02");
    });
    thickness.Take([&](GEO::View3DReal4& view) {
        GEO::GetGeometryDistances(Me.ObjGeometry, nullptr, nullptr, &view, nullptr, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Fail("ModifyCellHeight; ModuleConsolidation. ERR01");
    });
    const Size3D& w = Me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (WaterPoint(Me, i, j, k)) Me.Thickness(i, j, k) = (*thickness)(i, j, k);
    thickness.GiveBack();
}

void ComputePorosity(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    Array3D<float>& porosity = Me.Porosity.Field3D;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (!WaterPoint(Me, i, j, k)) continue;
                const float dz = Me.Thickness(i, j, k);
                // A layer squeezed to nothing has no porosity.
                if (!(dz > 0.0f)) Fail("ComputePorosity; ModuleConsolidation. ERR01");
                // The dry thickness stays fixed here, so a thinner layer loses pore space: with a
                // dry thickness of 0.02, going from 0.1 to 0.08 takes the porosity from 0.8 to
                // 0.75.
                porosity(i, j, k) = (dz - Me.DryThickness(i, j, k)) / dz;
            }
}

void ComputeSedimentVolumes(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    const GEO::View3DReal8& volume = *Me.External->VolumeZ;
    const Array3D<float>& porosity = Me.Porosity.Field3D;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (!WaterPoint(Me, i, j, k)) continue;
                // The old volumes must be saved before the new ones overwrite them; the pair then
                // spans one computed step.
                Me.WaterVolumeOld(i, j, k) = Me.WaterVolume(i, j, k);
                Me.DryVolumeOld(i, j, k) = Me.DryVolume(i, j, k);
                const double phi = porosity(i, j, k);
                Me.WaterVolume(i, j, k) = phi * volume(i, j, k);
                Me.DryVolume(i, j, k) = (1.0 - phi) * volume(i, j, k);
            }
}

void ComputeWaterFluxes(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    const ExternalViews& v = *Me.External;
    const MAP::MapView& facesU = *v.ComputeFacesU3D;
    const MAP::MapView& facesV = *v.ComputeFacesV3D;
    const MAP::MapView& facesW = *v.ComputeFacesW3D;
    const GEO::View3DReal4& areaU = *v.AreaU;
    const GEO::View3DReal4& areaV = *v.AreaV;
    const ModuleHorizontalGrid::View2D& dx = *v.CellWidthX;
    const ModuleHorizontalGrid::View2D& dy = *v.CellWidthY;
    const double null8 = static_cast<double>(NullReal);
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                Me.WaterFluxX(i, j, k) = facesU(i, j, k) == 1 ? Me.WaterVelocityX(i, j, k) * areaU(i, j, k) : 0.0f;
                Me.WaterFluxY(i, j, k) = facesV(i, j, k) == 1 ? Me.WaterVelocityY(i, j, k) * areaV(i, j, k) : 0.0f;
                // A closed vertical face gets the null value and not zero, unlike the horizontal
                // fluxes above. Code that sums WaterFluxZ must therefore consult the face map
                // first.
                if (facesW(i, j, k) != 1) {
                    Me.WaterFluxZ(i, j, k) = null8;
                    continue;
                }
                Me.WaterFluxZ(i, j, k) = Me.WaterVelocityZ(i, j, k) * dx(i, j) * dy(i, j);
                // WaterFluxZ at k belongs to the lower face of the cell, so the loop does not
                // reach the face above the top layer. Its flux goes to a separate 2D field: a
                // velocity of 2.5e-7 over a 10 by 10 cell gives 2.5e-5.
                if (k == w.KUB) Me.TopWaterFlux(i, j) = Me.WaterVelocityZ(i, j, k + 1) * dx(i, j) * dy(i, j);
            }
}

}  // namespace ModuleConsolidation

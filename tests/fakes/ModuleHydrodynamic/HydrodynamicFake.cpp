/*
 * Plays the hydrodynamic state with fields that are allocated and filled at the start and that
 * nothing here computes afterwards. Apart from Ready and the lock helpers, the module's operations
 * write themselves to the driver journal first, and a scripted status ends them before a lock or a
 * field is touched. Getters then lend views under read locks, which the Unget calls give back, or
 * copy out an option. Starts and kills share instances among holders, with Made numbering the
 * objects and Live counting those not yet freed.
 */
#include "HydrodynamicFake.h"

#include "turbulence/Turbulence.h"
#include "support/ProcessState.h"

namespace ModuleHydrodynamic {

using namespace tidra;
using tidra::test::driver::NoteCall;

namespace state_fake {

Options& Settings() {
    static Options options;
    return options;
}
std::function<void(HydrodynamicObject&)>& OnStart() {
    static std::function<void(HydrodynamicObject&)> hook;
    return hook;
}
int& Live() {
    static int live = 0;
    return live;
}
int& Made() {
    static int made = 0;
    return made;
}
// Made goes back to 0 so that the first instance of the next case is number 1 again. Live is left
// out, since it counts objects that may still be on the heap. The journal and its scripted answers
// have a reset of their own in DriverJournal.h.
void Reset() {
    Settings() = Options{};
    OnStart() = nullptr;
    Made() = 0;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace state_fake

namespace {

// Instances are numbered from 1, so #0 in the journal marks a call made with a null handle. A
// start on a null handle is the exception: it is journaled under the number the new instance will
// get.
int IdOf(HydrodynamicHandle h) { return h ? h->InstanceID : 0; }

// Takes one read lock for each view lent, so each view needs an Unget call of its own. The lock
// comes first, so the caller's view is not set until it is covered.
template <class View, class Array>
void Lend(HydrodynamicHandle h, View& view, Array& field) {
    Read_Lock(h);
    view = field;
}

}  // namespace

const LockTexts& HydrodynamicLocks() {
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleHydrodynamic"});
    return texts;
}
void Ready(HydrodynamicHandle HydrodynamicID, int& ready) { ready = ReadyState(HeaderOf(HydrodynamicID)); }
void Write_Lock(HydrodynamicHandle h) { tidra::Write_Lock(HeaderOf(h), HydrodynamicLocks()); }
void Write_Unlock(HydrodynamicHandle h) { tidra::Write_Unlock(HeaderOf(h), HydrodynamicLocks()); }
void Read_Lock(HydrodynamicHandle h) { tidra::Read_Lock(HeaderOf(h), HydrodynamicLocks()); }
void Read_Unlock(HydrodynamicHandle h) { tidra::Read_Unlock(HeaderOf(h), HydrodynamicLocks()); }

void StartHydrodynamic1(HydrodynamicHandle& HydrodynamicID, HydrodynamicHandle& OwnHydrodynamicID,
                        ModuleBathymetry::BathymetryHandle& BathymetryID,
                        ModuleHorizontalGrid::HorizontalGridHandle& HorizontalGridID,
                        ModuleGeometry::GeometryHandle& GeometryID,
                        ModuleHorizontalMap::HorizontalMapHandle& HorizontalMapID, ModuleMap::MapHandle& MapID,
                        ModuleAssimilation::AssimilationHandle&, ModuleTime::ComputeTimeHandle& TimeID,
                        ModuleTurbulence::TurbulenceHandle& TurbulenceID, ModuleSurface::SurfaceHandle& SurfaceID,
                        ModuleBottom::BottomHandle& BottomID, ModuleDischarges::DischargesHandle&, int* STAT) {
    // A handle already set means a further holder: the instance is shared, the other module
    // handles are ignored, and neither Made nor the OnStart hook is involved.
    if (HydrodynamicID) {
        if (!NoteCall("StartHydrodynamic1", IdOf(HydrodynamicID), STAT)) return;
        AssociateAppHolder(HydrodynamicID, OwnHydrodynamicID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    // The number is written before it is taken. With one instance made, a start scripted to fail
    // is journaled as StartHydrodynamic1#2 and leaves Made at 1, so the next start is number 2
    // again.
    if (!NoteCall("StartHydrodynamic1", state_fake::Made() + 1, STAT)) return;
    auto* h = new HydrodynamicObject;
    h->InstanceID = ++state_fake::Made();
    ++state_fake::Live();
    int stat = 0;
    // The geometry supplies both ranges, so GeometryID must be constructed before the start. The
    // arrays below span Size; WorkSize is only stored.
    ModuleGeometry::GetGeometrySize(GeometryID, &h->Size.ILB, &h->Size.IUB, &h->Size.JLB, &h->Size.JUB,
                                    &h->Size.KLB, &h->Size.KUB, &h->WorkSize.ILB, &h->WorkSize.IUB,
                                    &h->WorkSize.JLB, &h->WorkSize.JUB, &h->WorkSize.KLB, &h->WorkSize.KUB, &stat);
    const Bounds<3> b3 = BoundsOf(h->Size);
    const Bounds<2> b2 = BoundsOf(Size2D{h->Size.ILB, h->Size.IUB, h->Size.JLB, h->Size.JUB});
    h->WaterLevel.Allocate(b2, 0.0f);
    // Of the fields allocated here, this is the one that does not start at zero.
    h->ChezyZ.Allocate(b2, 0.0025f);
    h->VelocityU.Allocate(b3, 0.0f);
    h->VelocityV.Allocate(b3, 0.0f);
    h->VelocityW.Allocate(b3, 0.0f);
    h->WaterFluxX.Allocate(b3, 0.0);
    h->WaterFluxY.Allocate(b3, 0.0);
    h->WaterFluxZ.Allocate(b3, 0.0);
    h->DischargeFlow.Allocate(b3, 0.0);
    h->BathymetryID = BathymetryID;
    h->HorizontalGridID = HorizontalGridID;
    h->GeometryID = GeometryID;
    h->HorizontalMapID = HorizontalMapID;
    h->MapID = MapID;
    h->TimeID = TimeID;
    // Without the option the caller's TurbulenceID is left as it came.
    if (state_fake::Settings().Turbulence) {
        // Built in the caller's variable, held by the instance.
        ModuleTurbulence::ConstructTurbulence(TurbulenceID, h->TurbulenceID, HorizontalGridID, GeometryID, MapID,
                                              BathymetryID, HorizontalMapID, SurfaceID, BottomID, TimeID, &stat);
    }
    // Runs once the fields, the module handles and any turbulence object are in place, but before
    // the caller's handle is set. What the hook changes is therefore seen by the caller's first
    // getter, while the hook itself must reach the instance through its argument.
    if (state_fake::OnStart()) state_fake::OnStart()(*h);
    HydrodynamicID = h;
    AssociateAppHolder(h, OwnHydrodynamicID);
    SetStat(STAT, SUCCESS_);
}

void GetWaterLevel(HydrodynamicHandle HydrodynamicID, View2D4& WaterLevel, int* STAT) {
    // The entry is written before the gate is asked, so a call that the gate refuses still shows
    // in the journal. A scripted failure returns before Lend, which leaves no lock to give back.
    // The other getters keep the same order.
    if (!NoteCall("GetWaterLevel", IdOf(HydrodynamicID), STAT)) return;
    Gated(Gate::Accessor, HeaderOf(HydrodynamicID), STAT,
          [&] { Lend(HydrodynamicID, WaterLevel, HydrodynamicID->WaterLevel); });
}

void GetHorizontalVelocity(HydrodynamicHandle HydrodynamicID, View3D4& VelocityU, View3D4& VelocityV, int* STAT) {
    if (!NoteCall("GetHorizontalVelocity", IdOf(HydrodynamicID), STAT)) return;
    // Both views go out in one pass of the gate yet take a lock each, so the caller owes two
    // UngetHydrodynamic3Dreal4 calls.
    Gated(Gate::Accessor, HeaderOf(HydrodynamicID), STAT, [&] {
        Lend(HydrodynamicID, VelocityU, HydrodynamicID->VelocityU);
        Lend(HydrodynamicID, VelocityV, HydrodynamicID->VelocityV);
    });
}

void GetVerticalVelocity(HydrodynamicHandle HydrodynamicID, View3D4* VelocityW, View3D4* VelocityWFlux, int* STAT) {
    if (!NoteCall("GetVerticalVelocity", IdOf(HydrodynamicID), STAT)) return;
    Gated(Gate::Accessor, HeaderOf(HydrodynamicID), STAT, [&] {
        // Either pointer may be null, and only a view that is asked for takes a lock.
        if (VelocityW) Lend(HydrodynamicID, *VelocityW, HydrodynamicID->VelocityW);
        if (VelocityWFlux) Lend(HydrodynamicID, *VelocityWFlux, HydrodynamicID->VelocityWFlux);
    });
}

void GetWaterFluxes(HydrodynamicHandle HydrodynamicID, View3D8* WaterFluxX, View3D8* WaterFluxY, View3D8* WaterFluxZ,
                    int* STAT) {
    if (!NoteCall("GetWaterFluxes", IdOf(HydrodynamicID), STAT)) return;
    Gated(Gate::Accessor, HeaderOf(HydrodynamicID), STAT, [&] {
        // With the X and Y fluxes asked for and WaterFluxZ null, two read locks are taken, to be
        // returned by two UngetHydrodynamic3Dreal8 calls.
        if (WaterFluxX) Lend(HydrodynamicID, *WaterFluxX, HydrodynamicID->WaterFluxX);
        if (WaterFluxY) Lend(HydrodynamicID, *WaterFluxY, HydrodynamicID->WaterFluxY);
        if (WaterFluxZ) Lend(HydrodynamicID, *WaterFluxZ, HydrodynamicID->WaterFluxZ);
    });
}

void GetHydrodynamicDischargeFlow(HydrodynamicHandle HydrodynamicID, View3D8& DischargeFlow, int* STAT) {
    if (!NoteCall("GetHydrodynamicDischargeFlow", IdOf(HydrodynamicID), STAT)) return;
    Gated(Gate::Accessor, HeaderOf(HydrodynamicID), STAT,
          [&] { Lend(HydrodynamicID, DischargeFlow, HydrodynamicID->DischargeFlow); });
}

void AssociateHydrodynamic(HydrodynamicHandle HydrodynamicID, HydrodynamicHandle& NewHydrodynamicID, int* STAT) {
    if (!NoteCall("AssociateHydrodynamic", IdOf(HydrodynamicID), STAT)) return;
    AssociateHolder(HydrodynamicID, NewHydrodynamicID, STAT);
}

void GetChezy(HydrodynamicHandle HydrodynamicID, View2D4& ChezyZ, int* STAT) {
    if (!NoteCall("GetChezy", IdOf(HydrodynamicID), STAT)) return;
    Gated(Gate::Accessor, HeaderOf(HydrodynamicID), STAT,
          [&] { Lend(HydrodynamicID, ChezyZ, HydrodynamicID->ChezyZ); });
}

void GetWaterDischargesOption(HydrodynamicHandle HydrodynamicID, bool& Value, int* STAT) {
    if (!NoteCall("GetWaterDischargesOption", IdOf(HydrodynamicID), STAT)) return;
    // The option is copied out rather than lent, so the caller has no view to give back.
    CopyUnderReadLock(HeaderOf(HydrodynamicID), HydrodynamicLocks(), STAT,
                      [&] { Value = HydrodynamicID->WATER_DISCHARGES; });
}

void GetSubModelOption(HydrodynamicHandle HydrodynamicID, bool& Value, int* STAT) {
    if (!NoteCall("GetSubModelOption", IdOf(HydrodynamicID), STAT)) return;
    // The start does not set SUBMODEL, so this is the object's initial value unless a test changes
    // it, for example in OnStart.
    CopyUnderReadLock(HeaderOf(HydrodynamicID), HydrodynamicLocks(), STAT,
                      [&] { Value = HydrodynamicID->SUBMODEL; });
}

// The Unget calls differ by rank and element type: this one takes back the water level and the
// Chezy field, 3Dreal4 the velocities, and 3Dreal8 the water fluxes and the discharge flow.
void UngetHydrodynamic2Dreal4(HydrodynamicHandle HydrodynamicID, View2D4& View, int* STAT) {
    if (!NoteCall("UngetHydrodynamic2Dreal4", IdOf(HydrodynamicID), STAT)) return;
    GiveBackView(HeaderOf(HydrodynamicID), View, STAT, HydrodynamicLocks());
}

void UngetHydrodynamic3Dreal4(HydrodynamicHandle HydrodynamicID, View3D4& View, int* STAT) {
    if (!NoteCall("UngetHydrodynamic3Dreal4", IdOf(HydrodynamicID), STAT)) return;
    GiveBackView(HeaderOf(HydrodynamicID), View, STAT, HydrodynamicLocks());
}

void UngetHydrodynamic3Dreal8(HydrodynamicHandle HydrodynamicID, View3D8& View, int* STAT) {
    if (!NoteCall("UngetHydrodynamic3Dreal8", IdOf(HydrodynamicID), STAT)) return;
    GiveBackView(HeaderOf(HydrodynamicID), View, STAT, HydrodynamicLocks());
}

void KillHydrodynamic(HydrodynamicHandle& HydrodynamicID, int* STAT) {
    if (!NoteCall("KillHydrodynamic", IdOf(HydrodynamicID), STAT)) return;
    KillHolder(HydrodynamicID, HydrodynamicLocks(), STAT, [](HydrodynamicHandle h) {
        // The turbulence handle is stored in the instance, so it has to be given up before the
        // delete. The caller's own turbulence handle is not touched here.
        if (h->TurbulenceID) ModuleTurbulence::Kill_Turbulence(h->TurbulenceID);
        delete h;
        --state_fake::Live();
    });
}

}  // namespace ModuleHydrodynamic

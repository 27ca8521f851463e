/*
 * Answers the sediment hydrodynamics calls from scripted values and one static set of arrays. A
 * recorded operation first goes through Note, which logs it and may end it with a scripted status;
 * after that Gated, CopyUnderReadLock or a holder routine works on the instance header. Accessors
 * reach Lend, which takes a read lock with every view it fills, and the Unget functions give such
 * a view back through Release. The log, script, hook and arrays are shared by all instances, so a
 * start with a geometry has to come before the arrays hold anything. The state query and the plain
 * lock functions bypass the log.
 */
#include "SedimentHydrodynamicFake.h"

#include "fakes/FakeLog.h"
#include "support/ProcessState.h"

namespace ModuleSedimentHydrodynamic {

using namespace tidra;
using Handle = SedimentHydrodynamicHandle;
using Call = fake::SedimentHydrodynamicCall;

namespace fake {

std::vector<Call>& Calls() { return tidra::test::LogOf<Call>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<Call>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<Call>().FailWith; }
// A count here is used up only while FailWith holds a status for the same name, because Note looks
// at it after finding one.
std::map<std::string, int>& Passing() {
    static std::map<std::string, int> passing;
    return passing;
}
Script& Scripted() {
    static Script script;
    return script;
}
std::function<void()>& OnModify() {
    static std::function<void()> onModify;
    return onModify;
}
// One set serves the whole program: a start that builds an instance on a geometry allocates it
// anew, and killing an instance leaves it allocated.
LentArrays& Arrays() {
    static LentArrays arrays;
    return arrays;
}
// Goes up when a start builds an instance, not when it joins one, and comes down in the callback
// of the kill.
int& Live() {
    static int live = 0;
    return live;
}
// Arrays and Live stay as they are, so an instance that outlives its case is still counted in the
// next one. Emptying OnModify keeps a later step from running a hook whose captured variables
// belonged to a finished case.
void Reset() {
    Calls().clear();
    FailWith().clear();
    Passing().clear();
    Scripted() = Script{};
    OnModify() = nullptr;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// Records a call; false when the test scripted it to fail (its status set).
bool Note(Call call, int* STAT) {
    // Copied first, because the call is moved into the log below while the name is still needed
    // for Passing.
    const std::string name = call.Operation;
    // Taken before the operation changes a lock: an accessor that lends two views of an idle
    // instance records 0 here, and the next call on it records 2. A null instance records 0.
    call.Readers = call.Instance ? call.Instance->Header.Readers : 0;
    const int* status = tidra::test::LogOf<Call>().Note("ModuleSedimentHydrodynamic", std::move(call));
    if (!status) return true;
    // With a status of 5 in FailWith and 2 in Passing for one name, the first two calls go through
    // and bring the count to 1 and 0, and the third answers 5. A name missing from Passing is
    // inserted as 0 and so fails at once.
    if (int& passing = fake::Passing()[name]; passing > 0) {
        --passing;
        return true;
    }
    SetStat(STAT, *status);
    return false;
}

Call Named(std::string_view operation, Handle o, std::vector<bool> asked = {}) {
    Call c;
    c.Operation = std::string(operation);
    c.Instance = o;
    c.Asked = std::move(asked);
    return c;
}

// Reads the instance, so the handle must not be null; the uses here sit inside callbacks of Gated.
bool Lends(Handle o) { return o->HydroModel == SOIL_MODEL_ || o->HydroModel == CONSOLIDATION_MODEL_; }

// One read lock and the array behind a view asked for.
template <class View, class Array>
void Lend(Handle o, View* view, const Array& array) {
    // Lock and view go together: a view not asked for, or a model that lends nothing, takes no
    // lock, so the caller owes one release for each view that was filled.
    if (!view || !Lends(o)) return;
    Read_Lock(o);
    *view = View(array);
}

// An accessor: recorded, then lent on an idle or read-locked instance.
template <class F>
void Accessor(Call call, int* STAT, F&& lend) {
    // Kept aside because the call is moved into the log before the header is needed.
    Handle o = call.Instance;
    if (!Note(std::move(call), STAT)) return;
    Gated(Gate::Accessor, HeaderOf(o), STAT, std::forward<F>(lend));
}

template <class View>
void Release(std::string_view operation, Handle o, View& view, int* STAT) {
    Call c = Named(operation, o);
    // Noted while the view still shows its array, since GiveBackView gets the view by reference.
    c.Released = view.Data();
    if (!Note(std::move(c), STAT)) return;
    GiveBackView(HeaderOf(o), view, STAT, SedimentHydrodynamicLocks());
}

}  // namespace

// Built on first use and then shared by the lock, copy, release and holder routines.
const LockTexts& SedimentHydrodynamicLocks() {
    static const LockTexts texts = MakeLockTexts(
        LockTemplate{.Module = "ModuleSedimentHydrodynamic", .Deassociate = "DeassociateObjSedHydrodynamic"});
    return texts;
}

void Ready(Handle o, int& ready) { ready = ReadyState(HeaderOf(o)); }
// The tidra:: qualifier picks the routine that works on the header; the same name in this
// namespace takes the handle.
void Write_Lock(Handle o) { tidra::Write_Lock(HeaderOf(o), SedimentHydrodynamicLocks()); }
void Write_Unlock(Handle o) { tidra::Write_Unlock(HeaderOf(o), SedimentHydrodynamicLocks()); }
void Read_Lock(Handle o) { tidra::Read_Lock(HeaderOf(o), SedimentHydrodynamicLocks()); }
void Read_Unlock(Handle o) { tidra::Read_Unlock(HeaderOf(o), SedimentHydrodynamicLocks()); }

// Leaves no entry in the log, so a test can look at the locks without disturbing the sequence of
// calls it expects.
void GetSedHydrodynamicStatus(Handle o, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(o), Exists, ReadLocked, WriteLocked);
}

// A handle that already holds an instance is joined: its model, time step and arrays stay as they
// are and the other arguments go unused. An empty handle gets a new instance, and both handles end
// up on it with a user count of one.
void StartSedimentHydrodynamic1(Handle& ObjSedimentHydrodynamic, Handle& NewObjSedimentHydrodynamic,
                                ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                                ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                                ModuleGeometry::GeometryHandle& ObjGeometry,
                                ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap, ModuleMap::MapHandle& ObjMap,
                                ModuleTime::ComputeTimeHandle ObjTime, View2DReal4, int* STAT) {
    if (!Note(Named("StartSedimentHydrodynamic1", ObjSedimentHydrodynamic), STAT)) return;
    if (ObjSedimentHydrodynamic) {
        AssociateAppHolder(ObjSedimentHydrodynamic, NewObjSedimentHydrodynamic);
        SetStat(STAT, SUCCESS_);
        return;
    }
    auto* me = new SedimentHydrodynamicObject;
    me->Header.Users = 1;
    // Copied once, so changing the scripted model later does not alter this instance; the scripted
    // time step is read again by Modify_SedimentHydrodynamic.
    me->HydroModel = fake::Scripted().HydroModel;
    me->ObjBathymetry = ObjBathymetry;
    me->ObjHorizontalGrid = ObjHorizontalGrid;
    me->ObjGeometry = ObjGeometry;
    me->ObjHorizontalMap = ObjHorizontalMap;
    me->ObjMap = ObjMap;
    me->ObjTime = ObjTime;
    me->DT = fake::Scripted().DT;
    // Without a geometry there are no bounds to allocate over, and the arrays keep whatever an
    // earlier start left in them.
    if (ObjGeometry) {
        me->Size = ObjGeometry->Size;
        me->WorkSize = ObjGeometry->WorkSize;
        const Bounds<3> b = BoundsOf(me->Size);
        // Lower corner first, then the upper one, without the layers: rows 0 to 4 and columns 0 to
        // 6 give {0, 0} and {4, 6}.
        const Bounds<2> b2{{me->Size.ILB, me->Size.JLB}, {me->Size.IUB, me->Size.JUB}};
        fake::LentArrays& a = fake::Arrays();
        for (Array3D<double>* f : {&a.WaterVolume, &a.WaterVolumeOld, &a.DryVolume, &a.DryVolumeOld}) f->Allocate(b, 1.0);
        for (Array3D<double>* f : {&a.WaterFluxX, &a.WaterFluxY, &a.WaterFluxZ, &a.DischargesFlux}) f->Allocate(b, 0.0);
        for (Array3D<float>* f : {&a.VelocityU, &a.VelocityV, &a.VelocityW}) f->Allocate(b, 0.0f);
        for (Array3D<float>* f : {&a.DiffusionField, &a.WaterPercentage}) f->Allocate(b, 0.5f);
        for (Array2D<double>* f : {&a.BottomFlux, &a.TopWaterFlux}) f->Allocate(b2, 0.0);
        for (Array2D<float>* f : {&a.WaterLevel, &a.ConsolidatedMass}) f->Allocate(b2, 0.0f);
    }
    ++fake::Live();
    ObjSedimentHydrodynamic = me;
    NewObjSedimentHydrodynamic = me;
    // Note logged this start while the handle was still null; nothing has been recorded since, so
    // the last entry is the one to complete.
    fake::Calls().back().Instance = me;
    SetStat(STAT, SUCCESS_);
}

void Modify_SedimentHydrodynamic(Handle o, float& DT, View2DReal4 FlufMass, View2DReal4& ConsolidatedMass,
                                 Array3DView<const float> DryDensity, View2DReal4 InfiltrationIn,
                                 View2DReal8& TopWaterFlux, View2DReal4 AtmosphereFluxIn, bool WaterColumnOn,
                                 View2DInt WaterColumnPointsIn, View2DInt AuxiliaryIn, int* STAT) {
    Call c = Named("Modify_SedimentHydrodynamic", o);
    // The incoming time step is noted before the step overwrites it. The fields below are kept as
    // addresses, which show which array was passed but not what it contained.
    c.DT = DT;
    c.FlufMass = FlufMass.Data();
    c.DryDensity = DryDensity.Data();
    c.InfiltrationIn = InfiltrationIn.Data();
    c.AtmosphereFluxIn = AtmosphereFluxIn.Data();
    c.WaterColumnOn = WaterColumnOn;
    c.WaterColumnPointsIn = WaterColumnPointsIn.Data();
    c.AuxiliaryIn = AuxiliaryIn.Data();
    if (!Note(std::move(c), STAT)) return;
    Gated(Gate::Modify, HeaderOf(o), STAT, [&] {
        // The order matters to a hook: it sees the scripted step already on the instance and can
        // replace it. With 600 scripted and a hook setting o->DT to 300, the caller receives 300.
        // The views are made after the hook, so they show the arrays as it left them.
        o->DT = fake::Scripted().DT;
        if (fake::OnModify()) fake::OnModify()();
        // These two views are set directly, not through Lend, so they hold no read lock and need
        // no release. Under the soil the caller's ConsolidatedMass view is left untouched.
        if (o->HydroModel == CONSOLIDATION_MODEL_) ConsolidatedMass = View2DReal4(fake::Arrays().ConsolidatedMass);
        if (Lends(o)) TopWaterFlux = View2DReal8(fake::Arrays().TopWaterFlux);
        DT = o->DT;
    });
}

void KillSedimentHydrodynamic(Handle& ObjSedimentHydrodynamic, int* STAT) {
    if (!Note(Named("KillSedimentHydrodynamic", ObjSedimentHydrodynamic), STAT)) return;
    KillHolder(ObjSedimentHydrodynamic, SedimentHydrodynamicLocks(), STAT, [](Handle& me) {
        // The lock lives in the instance's header, so it has to be taken before the delete.
        Write_Lock(me);
        delete me;
        --fake::Live();
    });
}

void AssociateSedHydrodynamic(Handle o, Handle& NewObj, int* STAT) {
    if (!Note(Named("AssociateSedHydrodynamic", o), STAT)) return;
    AssociateHolder(o, NewObj, STAT);
}
void AssociateObjSedHydrodynamic(Handle o, Handle& NewObj) {
    // The result is ignored: a status scripted for this name does not stop the association, though
    // the call is logged and can still use up a Passing count.
    Note(Named("AssociateObjSedHydrodynamic", o), nullptr);
    AssociateAppHolder(o, NewObj);
}
void DeassociateObjSedHydrodynamic(Handle& o) {
    Note(Named("DeassociateObjSedHydrodynamic", o), nullptr);
    DeassociateHolder(o, SedimentHydrodynamicLocks());
}

void GetWaterFluxes(Handle o, View3DReal8* FluxX, View3DReal8* FluxY, View3DReal8* FluxZ, View2DReal8* Flux2D,
                    int* STAT) {
    // Asking for FluxX and Flux2D alone records {true, false, false, true}; under the soil that
    // takes two read locks, under the consolidation one, with Flux2D left as the caller had it.
    Accessor(Named("GetWaterFluxes", o, {FluxX != nullptr, FluxY != nullptr, FluxZ != nullptr, Flux2D != nullptr}),
             STAT, [&] {
                 const fake::LentArrays& a = fake::Arrays();
                 Lend(o, FluxX, a.WaterFluxX);
                 Lend(o, FluxY, a.WaterFluxY);
                 Lend(o, FluxZ, a.WaterFluxZ);
                 // The bottom flux exists under the soil only.
                 if (o->HydroModel == SOIL_MODEL_) Lend(o, Flux2D, a.BottomFlux);
             });
}

void GetDischargesFluxes(Handle o, View3DReal8* DischargesFlux, int* STAT) {
    Accessor(Named("GetDischargesFluxes", o, {DischargesFlux != nullptr}), STAT, [&] {
        // Under the consolidation the request is still recorded, but the view is not filled and no
        // lock is taken.
        if (o->HydroModel == SOIL_MODEL_) Lend(o, DischargesFlux, fake::Arrays().DischargesFlux);
    });
}

void GetHorizontalVelocity(Handle o, View3DReal4* VelocityU, View3DReal4* VelocityV, int* STAT) {
    Accessor(Named("GetHorizontalVelocity", o, {VelocityU != nullptr, VelocityV != nullptr}), STAT, [&] {
        Lend(o, VelocityU, fake::Arrays().VelocityU);
        Lend(o, VelocityV, fake::Arrays().VelocityV);
    });
}

void GetVerticalVelocitySediment(Handle o, View3DReal4* First, View3DReal4* VerticalVelocity, int* STAT) {
    // First shows up in the record alone: it is never filled and adds no lock, so the caller has
    // just VerticalVelocity to release.
    Accessor(Named("GetVerticalVelocitySediment", o, {First != nullptr, VerticalVelocity != nullptr}), STAT,
             [&] { Lend(o, VerticalVelocity, fake::Arrays().VelocityW); });
}

// The view is a required reference, so nothing goes into Asked and the null test in Lend cannot
// skip it.
void GetSedimentDiffusionField(Handle o, View3DReal4& DiffusionField, int* STAT) {
    Accessor(Named("GetSedimentDiffusionField", o), STAT,
             [&] { Lend(o, &DiffusionField, fake::Arrays().DiffusionField); });
}

void GetWaterLevel(Handle o, View2DReal4& WaterLevel, int* STAT) {
    Accessor(Named("GetWaterLevel", o), STAT, [&] { Lend(o, &WaterLevel, fake::Arrays().WaterLevel); });
}

void GetSedimentWaterVolume(Handle o, View3DReal8* WaterVolume, View3DReal8* WaterVolumeOld, int* STAT) {
    Accessor(Named("GetSedimentWaterVolume", o, {WaterVolume != nullptr, WaterVolumeOld != nullptr}), STAT, [&] {
        Lend(o, WaterVolume, fake::Arrays().WaterVolume);
        Lend(o, WaterVolumeOld, fake::Arrays().WaterVolumeOld);
    });
}

void GetDrySedimentVolume(Handle o, View3DReal8* DryVolume, View3DReal8* DryVolumeOld, int* STAT) {
    Accessor(Named("GetDrySedimentVolume", o, {DryVolume != nullptr, DryVolumeOld != nullptr}), STAT, [&] {
        Lend(o, DryVolume, fake::Arrays().DryVolume);
        Lend(o, DryVolumeOld, fake::Arrays().DryVolumeOld);
    });
}

void GetWaterPercentage(Handle o, View3DReal4& WaterPercentage, int* STAT) {
    Accessor(Named("GetWaterPercentage", o), STAT,
             [&] { Lend(o, &WaterPercentage, fake::Arrays().WaterPercentage); });
}

void GetSedimentTimeStep(Handle o, float& DT, int* STAT) {
    if (!Note(Named("GetSedimentTimeStep", o), STAT)) return;
    // The value comes from the instance, not the script: a scripted DT changed after the start is
    // seen here once a step has gone through.
    CopyUnderReadLock(HeaderOf(o), SedimentHydrodynamicLocks(), STAT, [&] { DT = o->DT; });
}

void GetSedHydrodynamicIDName(Handle o, int* ID, std::string* Name, int* STAT) {
    if (!Note(Named("GetSedHydrodynamicIDName", o), STAT)) return;
    CopyUnderReadLock(HeaderOf(o), SedimentHydrodynamicLocks(), STAT, [&] {
        if (ID) *ID = o->ID;
        if (Name) *Name = o->Name;
    });
}

void GetSedHydrodynamicScalar1(Handle o, float& Value, int* STAT) {
    if (!Note(Named("GetSedHydrodynamicScalar1", o), STAT)) return;
    CopyUnderReadLock(HeaderOf(o), SedimentHydrodynamicLocks(), STAT, [&] {
        // Under another model the status is answered but Value keeps what the caller put in it.
        if (o->HydroModel == SOIL_MODEL_) Value = 0.0f;
    });
}

void GetSedHydrodynamicScalar2(Handle o, float& Value, int* STAT) {
    if (!Note(Named("GetSedHydrodynamicScalar2", o), STAT)) return;
    CopyUnderReadLock(HeaderOf(o), SedimentHydrodynamicLocks(), STAT, [&] {
        if (o->HydroModel == SOIL_MODEL_) Value = 0.0f;
    });
}

void UngetSedHydrodynamic3Dreal4(Handle o, View3DReal4& View, int* STAT) {
    // The text is the key that tests use in FailWith and find in the log, so it has to match the
    // function's name; the same holds for the releases below.
    Release("UngetSedHydrodynamic3Dreal4", o, View, STAT);
}
void UngetSedHydrodynamic2Dreal4(Handle o, View2DReal4& View, int* STAT) {
    Release("UngetSedHydrodynamic2Dreal4", o, View, STAT);
}
void UngetSedHydrodynamic2Dreal8(Handle o, View2DReal8& View, int* STAT) {
    Release("UngetSedHydrodynamic2Dreal8", o, View, STAT);
}
void UngetSedHydrodynamic3Dreal8(Handle o, View3DReal8& View, int* STAT) {
    Release("UngetSedHydrodynamic3Dreal8", o, View, STAT);
}

}  // namespace ModuleSedimentHydrodynamic

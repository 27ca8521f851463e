/*
 * Plays the soil model by logging calls and lending arrays that live on each SoilObject. Calls
 * pass through Record, which can end them with a scripted status before the instance is touched.
 * Accessors then go through Lend and LendOne, which add one read lock per view filled, and the
 * Unget functions return the views through GiveBack. StartSoil builds or joins an instance but
 * allocates none of its arrays, so a test fills them between the start and the first accessor.
 * KillSoil and fake::Destroy are the two ways an instance is freed here.
 */
#include "SoilFake.h"

#include "fakes/FakeLog.h"
#include "support/ProcessState.h"

namespace ModuleSoil {

using namespace tidra;

namespace fake {

std::vector<SoilCall>& Calls() { return tidra::test::LogOf<SoilCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<SoilCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<SoilCall>().FailWith; }
Script& Scripted() {
    static Script script;
    return script;
}
// Deleting a null handle does nothing. The caller's variable is cleared, but other copies of the
// handle still hold the freed address.
void Destroy(SoilHandle& ObjSoil) {
    delete ObjSoil;
    ObjSoil = nullptr;
}
// Instances are not freed here; a test that started one has to end it with KillSoil or Destroy.
void Reset() {
    Calls().clear();
    FailWith().clear();
    Scripted() = Script{};
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

const LockTexts& SoilLocks() {
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleSoil", .Deassociate = "DeassociateObjSoil"});
    return texts;
}

// A false result makes the calling operation return at once, leaving its output arguments and the
// instance as they were.
bool Record(fake::SoilCall call, int* STAT) {
    return tidra::test::NoteCall("ModuleSoil", std::move(call), STAT);
}
// Short form for operations that have no more to record than their name and instance.
bool Record(const char* name, SoilHandle instance, int* STAT) {
    fake::SoilCall call;
    call.Operation = name;
    call.Instance = instance;
    return Record(std::move(call), STAT);
}

template <class View, class Array>
void LendOne(SoilHandle s, View* view, const Array& array) {
    // A null view was not asked for and must not take a lock, as no release would follow to give
    // it back.
    if (!view) return;
    Read_Lock(s->Header, SoilLocks());
    *view = View(array);
}

// Records the accessor and lends through lend() on an idle or read-locked
// instance.
template <class F>
void Lend(const char* name, SoilHandle s, int* STAT, F&& lend) {
    // The record comes before the gate, so a call that the lock state turns away is in the log as
    // well.
    if (!Record(name, s, STAT)) return;
    Gated(Gate::Accessor, HeaderOf(s), STAT, std::forward<F>(lend));
}

template <class View>
void GiveBack(const char* name, SoilHandle s, View& view, int* STAT) {
    // A scripted failure returns before GiveBackView, so the view and its read lock stay with the
    // caller.
    if (!Record(name, s, STAT)) return;
    GiveBackView(HeaderOf(s), view, STAT, SoilLocks());
}

}  // namespace

void StartSoil(SoilHandle& ObjSoil, SoilHandle& NewObjSoil, ModuleTime::ComputeTimeHandle ObjTime,
               ModuleBathymetry::BathymetryHandle& ObjBathymetry,
               ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
               ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid, ModuleGeometry::GeometryHandle& ObjGeometry,
               ModuleMap::MapHandle& ObjMap, int* STAT) {
    fake::SoilCall call;
    call.Operation = "StartSoil";
    // The handles are copied as they came in, before the code below changes them; a first start on
    // an empty handle therefore logs a null Instance.
    call.Instance = ObjSoil;
    call.NewInstance = NewObjSoil;
    // Compares the addresses of the two variables, not the handles in them: two separate variables
    // that are both null give false.
    call.SameSoilHandleTwice = &ObjSoil == &NewObjSoil;
    call.ObjTime = ObjTime;
    call.ObjBathymetry = ObjBathymetry;
    call.ObjHorizontalMap = ObjHorizontalMap;
    call.ObjHorizontalGrid = ObjHorizontalGrid;
    call.ObjGeometry = ObjGeometry;
    call.ObjMap = ObjMap;
    if (!Record(std::move(call), STAT)) return;
    // Joining adds a user and changes nothing else on the instance. A new one begins with a single
    // user, although two handles may point to it.
    if (ObjSoil) {
        ++ObjSoil->Header.Users;
    } else {
        ObjSoil = new SoilObject;
        ObjSoil->Header.Users = 1;
    }
    // When one variable was passed for both arguments, this assigns it to itself and does no harm.
    NewObjSoil = ObjSoil;
    SetStat(STAT, SUCCESS_);
}

void ModifySoil(SoilHandle ObjSoil, float& DT, View2DReal4 InfiltrationIn, View2DReal8& WaterFlux,
                tidra::Array2DView<const float> AtmosphereFluxIn, bool WaterColumnOn, View2DInt WaterColumnPointsIn,
                View2DInt AuxiliaryIn, int* STAT) {
    fake::SoilCall call;
    call.Operation = "ModifySoil";
    call.Instance = ObjSoil;
    // Only the addresses are kept, enough for a test to check which array was handed over without
    // copying the field.
    call.InfiltrationIn = InfiltrationIn.Data();
    call.AtmosphereFluxIn = AtmosphereFluxIn.Data();
    call.WaterColumnOn = WaterColumnOn;
    call.WaterColumnPointsIn = WaterColumnPointsIn.Data();
    call.AuxiliaryIn = AuxiliaryIn.Data();
    if (!Record(std::move(call), STAT)) return;
    Gated(Gate::Modify, HeaderOf(ObjSoil), STAT, [&] {
        // Both outputs are written inside the gate, so a refused step leaves the caller's DT and
        // WaterFlux alone. The view shows the instance's own Flux2D and ends its use with the
        // instance, since no read lock protects it.
        DT = fake::Scripted().DT;
        WaterFlux = View2DReal8(ObjSoil->Flux2D);
    });
}

void KillSoil(SoilHandle& ObjSoil, int* STAT) {
    if (!Record("KillSoil", ObjSoil, STAT)) return;
    KillHolder(ObjSoil, SoilLocks(), STAT, [](SoilHandle& s) {
        // The lock is part of the header, so it must be taken while the instance still exists;
        // Destroy then frees it and empties the handle.
        Write_Lock(s->Header, SoilLocks());
        fake::Destroy(s);
    });
}

void GetSoilWaterFluxes(SoilHandle ObjSoil, View3DReal8* FluxX, View3DReal8* FluxY, View3DReal8* FluxZ,
                        View2DReal8* Flux2D, int* STAT) {
    // With FluxX and Flux2D given and the other two null, the instance gains two read locks, one
    // to be returned by UngetSoil3Dreal8 and one by UngetSoil2Dreal8.
    Lend("GetSoilWaterFluxes", ObjSoil, STAT, [&] {
        LendOne(ObjSoil, FluxX, ObjSoil->FluxX);
        LendOne(ObjSoil, FluxY, ObjSoil->FluxY);
        LendOne(ObjSoil, FluxZ, ObjSoil->FluxZ);
        LendOne(ObjSoil, Flux2D, ObjSoil->Flux2D);
    });
}
void GetSoilDischargesFluxes(SoilHandle ObjSoil, View3DReal8* DischargesFlux, int* STAT) {
    Lend("GetSoilDischargesFluxes", ObjSoil, STAT, [&] { LendOne(ObjSoil, DischargesFlux, ObjSoil->DischargesFlux); });
}
void GetSoilHorizontalVelocity(SoilHandle ObjSoil, View3DReal4* VelocityU, View3DReal4* VelocityV, int* STAT) {
    Lend("GetSoilHorizontalVelocity", ObjSoil, STAT, [&] {
        LendOne(ObjSoil, VelocityU, ObjSoil->VelocityU);
        LendOne(ObjSoil, VelocityV, ObjSoil->VelocityV);
    });
}
void GetSoilVerticalVelocity(SoilHandle ObjSoil, View3DReal4* VerticalVelocity, int* STAT) {
    Lend("GetSoilVerticalVelocity", ObjSoil, STAT,
         [&] { LendOne(ObjSoil, VerticalVelocity, ObjSoil->VerticalVelocity); });
}
void GetSoilDiffusionField(SoilHandle ObjSoil, View3DReal4* DiffusionField, int* STAT) {
    Lend("GetSoilDiffusionField", ObjSoil, STAT, [&] { LendOne(ObjSoil, DiffusionField, ObjSoil->DiffusionField); });
}
void GetSoilWaterVolume(SoilHandle ObjSoil, View3DReal8* WaterVolume, View3DReal8* WaterVolumeOld, int* STAT) {
    Lend("GetSoilWaterVolume", ObjSoil, STAT, [&] {
        LendOne(ObjSoil, WaterVolume, ObjSoil->WaterVolume);
        LendOne(ObjSoil, WaterVolumeOld, ObjSoil->WaterVolumeOld);
    });
}
void GetSoilDryVolume(SoilHandle ObjSoil, View3DReal8* DryVolume, View3DReal8* DryVolumeOld, int* STAT) {
    Lend("GetSoilDryVolume", ObjSoil, STAT, [&] {
        LendOne(ObjSoil, DryVolume, ObjSoil->DryVolume);
        LendOne(ObjSoil, DryVolumeOld, ObjSoil->DryVolumeOld);
    });
}
// The view is a reference, so its address is never null and a call that passes the gate takes
// exactly one lock.
void GetSoilWaterPercentage(SoilHandle ObjSoil, View3DReal4& WaterPercentage, int* STAT) {
    Lend("GetSoilWaterPercentage", ObjSoil, STAT,
         [&] { LendOne(ObjSoil, &WaterPercentage, ObjSoil->WaterPercentage); });
}
void GetSoilSurface(SoilHandle ObjSoil, View2DReal4& Surface, int* STAT) {
    Lend("GetSoilSurface", ObjSoil, STAT, [&] { LendOne(ObjSoil, &Surface, ObjSoil->Surface); });
}

// The four releases differ in the rank and element type of the view; the text each passes on is
// its key in FailWith and its name in the log.
void UngetSoil3Dreal4(SoilHandle ObjSoil, View3DReal4& View, int* STAT) {
    GiveBack("UngetSoil3Dreal4", ObjSoil, View, STAT);
}
void UngetSoil2Dreal4(SoilHandle ObjSoil, View2DReal4& View, int* STAT) {
    GiveBack("UngetSoil2Dreal4", ObjSoil, View, STAT);
}
void UngetSoil2Dreal8(SoilHandle ObjSoil, View2DReal8& View, int* STAT) {
    GiveBack("UngetSoil2Dreal8", ObjSoil, View, STAT);
}
void UngetSoil3Dreal8(SoilHandle ObjSoil, View3DReal8& View, int* STAT) {
    GiveBack("UngetSoil3Dreal8", ObjSoil, View, STAT);
}

}  // namespace ModuleSoil

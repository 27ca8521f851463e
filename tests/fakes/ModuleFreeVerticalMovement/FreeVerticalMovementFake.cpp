/*
 * Stands in for the settling operations with bookkeeping alone: a construction, a kill and a
 * settling step each go first through Note, which logs the call and tells whether to go on. No
 * settling is computed, so the concentration field stays as the caller left it. Instances are
 * shared by a count of users in their header, raised by a construction and lowered by a kill,
 * while Live follows the objects on the heap. Calls, CallNames and FailWith all look into the one
 * log kept for SettlingCall.
 */
#include "FreeVerticalMovementFake.h"

#include "fakes/FakeLog.h"
#include "support/ProcessState.h"

namespace ModuleFreeVerticalMovement {

using namespace tidra;

namespace fake {

std::vector<SettlingCall>& Calls() { return tidra::test::LogOf<SettlingCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<SettlingCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<SettlingCall>().FailWith; }
FreeVerticalMovementHandle Make() {
    // Nothing is logged here, so a test can obtain an instance without a construction showing up
    // in Calls.
    auto* me = new FreeVerticalMovementObject;
    me->Header.Users = 1;
    ++Live();
    return me;
}
void Destroy(FreeVerticalMovementHandle& FreeVerticalMovement) {
    // A null handle is accepted and leaves the count alone. Only the handle passed in is cleared;
    // other copies of the pointer keep their value.
    if (FreeVerticalMovement) --Live();
    delete FreeVerticalMovement;
    FreeVerticalMovement = nullptr;
}
int& Live() {
    static int live = 0;
    return live;
}
// Live is left alone, because instances that a test still holds stay on the heap. Zeroing it would
// let their later Destroy drive the count to -1.
void Reset() {
    Calls().clear();
    FailWith().clear();
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

fake::SettlingCall Call(const char* operation, FreeVerticalMovementHandle instance) {
    fake::SettlingCall c;
    c.Operation = operation;
    c.Instance = instance;
    return c;
}

// False means that the operation is scripted to fail; the caller must then return at once, before
// it changes a handle or an instance.
bool Note(fake::SettlingCall call, int* STAT) {
    return tidra::test::NoteCall("ModuleFreeVerticalMovement", std::move(call), STAT);
}

}  // namespace

const LockTexts& FreeVerticalMovementLocks() {
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleFreeVerticalMovement"});
    return texts;
}

void Ready(FreeVerticalMovementHandle FreeVerticalMovement, int& ready) {
    ready = ReadyState(HeaderOf(FreeVerticalMovement));
}

void Construct_FreeVerticalMovement(FreeVerticalMovementHandle& FreeVerticalMovement,
                                    FreeVerticalMovementHandle& NewHandle,
                                    ModuleBathymetry::BathymetryInstance*& Bathymetry, ModuleMap::MapInstance*& Map,
                                    ModuleBottom::BottomObject*& Bottom,
                                    ModuleHorizontalMap::HorizontalMapInstance*& HorizontalMap,
                                    ModuleHorizontalGrid::HorizontalGridInstance*& HorizontalGrid,
                                    ModuleGeometry::GeometryInstance*& Geometry,
                                    ModuleHydrodynamic::HydrodynamicObject*& Hydrodynamic,
                                    ModuleTime::ComputeTime*& Time, int* STAT) {
    // Logged before anything is built, so a construction that makes a new instance is recorded
    // with a null Instance, and one that joins shows the instance joined.
    if (!Note(Call("Construct_FreeVerticalMovement", FreeVerticalMovement), STAT)) return;
    if (!FreeVerticalMovement) {
        FreeVerticalMovement = fake::Make();
        // Make hands out an instance with one user, but the increment below counts this
        // construction too. Starting from 0 gives 1 after the first construction and 2 after a
        // second one joins.
        FreeVerticalMovement->Header.Users = 0;
        FreeVerticalMovement->ObjBathymetry = Bathymetry;
        FreeVerticalMovement->ObjMap = Map;
        FreeVerticalMovement->ObjBottom = Bottom;
        FreeVerticalMovement->ObjHorizontalMap = HorizontalMap;
        FreeVerticalMovement->ObjHorizontalGrid = HorizontalGrid;
        FreeVerticalMovement->ObjGeometry = Geometry;
        FreeVerticalMovement->ObjHydrodynamic = Hydrodynamic;
        FreeVerticalMovement->ObjTime = Time;
    }
    ++FreeVerticalMovement->Header.Users;
    NewHandle = FreeVerticalMovement;
    SetStat(STAT, SUCCESS_);
}

void Kill_FreeVerticalMovement(FreeVerticalMovementHandle& FreeVerticalMovement, int* STAT) {
    if (!Note(Call("Kill_FreeVerticalMovement", FreeVerticalMovement), STAT)) return;
    if (!FreeVerticalMovement) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    // With two users the first kill lowers the count to 1 and clears just this handle; the second
    // brings it to 0 and frees the object.
    if (--FreeVerticalMovement->Header.Users <= 0) {
        fake::Destroy(FreeVerticalMovement);
    } else {
        FreeVerticalMovement = nullptr;
    }
    SetStat(STAT, SUCCESS_);
}

void FreeVerticalMovement_Effect(FreeVerticalMovementHandle FreeVerticalMovement,
                                 tidra::Array3DView<float> Concentration, View3D CohesiveSediment, View3D Salinity,
                                 std::string_view PropertyName, float DT, bool WSConstant, float WSValue,
                                 bool SaltInt, float SaltIntValue, float CHS, float KL, float KL1, float M, float ML,
                                 float ImpExp, const DateTime& ActualTime, bool BottomFluxes, int* STAT) {
    // Copying the property name and the cohesive values can allocate; this guard keeps that out of
    // the allocation counts.
    tidra::test::FakeBookkeeping bookkeeping;
    fake::SettlingCall c = Call("FreeVerticalMovement_Effect", FreeVerticalMovement);
    c.Concentration = Concentration.Data();
    c.CohesiveSediment = CohesiveSediment.Data();
    c.Salinity = Salinity.Data();
    c.PropertyName = std::string(PropertyName);
    c.DT = DT;
    c.WSConstant = WSConstant;
    c.WSValue = WSValue;
    c.SaltInt = SaltInt;
    c.SaltIntValue = SaltIntValue;
    c.CHS = CHS;
    c.KL = KL;
    c.KL1 = KL1;
    c.M = M;
    c.ML = ML;
    c.ImpExp = ImpExp;
    c.ActualTime = ActualTime;
    c.BottomFluxes = BottomFluxes;
    // The other arrays are kept as bare pointers, which show whatever they hold when the test
    // looks. This copy keeps the values of the moment; bounds of 3 by 4 by 5 give 60 of them. An
    // absent field leaves the vector empty.
    if (!CohesiveSediment.IsNull())
        c.CohesiveValues.assign(CohesiveSediment.Data(), CohesiveSediment.Data() + CohesiveSediment.GetBounds().Count());
    if (!Note(std::move(c), STAT)) return;
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleFreeVerticalMovement

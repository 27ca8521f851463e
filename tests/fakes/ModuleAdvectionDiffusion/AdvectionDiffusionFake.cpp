/*
 * Stands in for the advection-diffusion module: it solves nothing, but logs calls with their
 * arguments and keeps real instances, user counts and read locks. Operations that take a STAT
 * first pass their call to Note; where the test scripted a failure they return there, before an
 * instance, lock or count changes. StartAdvectionDiffusion and KillTransporte share an instance by
 * counting users, while Make and Destroy give a test one directly, unlogged. Each view handed out
 * by GetAdvFlux or GetDifFlux takes a read lock, which UngetAdvectionDiffusion3Dreal8 gives back.
 */
#include "AdvectionDiffusionFake.h"

#include "fakes/FakeLog.h"
#include "support/ProcessState.h"

namespace ModuleAdvectionDiffusion {

using namespace tidra;

namespace fake {

std::vector<AdvectionDiffusionCall>& Calls() { return tidra::test::LogOf<AdvectionDiffusionCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<AdvectionDiffusionCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<AdvectionDiffusionCall>().FailWith; }
// Gives an instance with one user and its six flux arrays allocated and zero, ready to be lent.
// StartAdvectionDiffusion, by contrast, sets no size and allocates none of these arrays itself.
AdvectionDiffusionHandle Make(const Size3D& size) {
    auto* me = new AdvectionDiffusionObject;
    me->Header.Users = 1;
    me->Size = size;
    me->WorkSize = size;
    for (Array3D<double>* f : {&me->AdvFluxX, &me->AdvFluxY, &me->AdvFluxZ, &me->DifFluxX, &me->DifFluxY, &me->DifFluxZ})
        f->Allocate(BoundsOf(size), 0.0);
    ++Live();
    return me;
}
// Deletes the instance whatever its user count; a null handle leaves Live as it was.
void Destroy(AdvectionDiffusionHandle& ObjAdvectionDiffusion) {
    if (ObjAdvectionDiffusion) --Live();
    delete ObjAdvectionDiffusion;
    ObjAdvectionDiffusion = nullptr;
}
// Instances made and not yet freed. Reset does not touch it, so an instance left over from one
// case is still counted in the next.
int& Live() {
    static int live = 0;
    return live;
}
void Reset() {
    Calls().clear();
    FailWith().clear();
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// False means that the scripted status is already set and the caller must return at once.
bool Note(fake::AdvectionDiffusionCall call, int* STAT) {
    return tidra::test::NoteCall("ModuleAdvectionDiffusion", std::move(call), STAT);
}

// An argument left out, given as a null pointer, becomes an empty optional; a given one is copied,
// so the log does not depend on the caller's variable.
template <class T>
std::optional<T> Given(const T* value) {
    return value ? std::optional<T>(*value) : std::nullopt;
}

// Lends the arrays asked for, one read lock each.
void LendFluxes(AdvectionDiffusionHandle me, std::initializer_list<std::pair<View3D8*, const Array3D<double>*>> views,
                int* STAT) {
    for (const auto& [view, field] : views) {
        // A view not asked for takes no lock: GetAdvFlux with two of its three views takes two,
        // and the caller then owes two calls of UngetAdvectionDiffusion3Dreal8.
        if (!view) continue;
        Read_Lock(&me->Header, AdvectionDiffusionLocks());
        *view = View3D8(*field);
    }
    SetStat(STAT, SUCCESS_);
}

}  // namespace

void StartAdvectionDiffusion(AdvectionDiffusionHandle& Slot, AdvectionDiffusionHandle& Handle,
                             ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                             ModuleGeometry::GeometryInstance*& ObjGeometry,
                             ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                             ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                             ModuleTime::ComputeTime*& ObjTime, int* STAT) {
    fake::AdvectionDiffusionCall c;
    c.Operation = "StartAdvectionDiffusion";
    c.Instance = Slot;
    if (!Note(std::move(c), STAT)) return;
    // Only the first start of a slot creates the instance and keeps the objects passed; a later
    // one shares that instance, and its own objects are not stored.
    if (!Slot) {
        Slot = new AdvectionDiffusionObject;
        Slot->ObjBathymetry = ObjBathymetry;
        Slot->ObjGeometry = ObjGeometry;
        Slot->ObjHorizontalMap = ObjHorizontalMap;
        Slot->ObjHorizontalGrid = ObjHorizontalGrid;
        Slot->ObjTime = ObjTime;
        ++fake::Live();
    }
    ++Slot->Header.Users;
    Handle = Slot;
    // On a first start the call was noted while Slot was still null, so the new instance is filled
    // in now. No other call has been logged since, so the last entry is this one.
    fake::Calls().back().Instance = Slot;
    SetStat(STAT, SUCCESS_);
}

void KillTransporte(AdvectionDiffusionHandle& ObjAdvectionDiffusion, int* STAT) {
    fake::AdvectionDiffusionCall c;
    c.Operation = "KillTransporte";
    c.Instance = ObjAdvectionDiffusion;
    if (!Note(std::move(c), STAT)) return;
    // With two users the first kill takes the count to 1 and keeps the instance; the second takes
    // it to 0 and deletes it. A null handle is accepted and answers with success.
    if (ObjAdvectionDiffusion && --ObjAdvectionDiffusion->Header.Users <= 0) {
        delete ObjAdvectionDiffusion;
        --fake::Live();
    }
    ObjAdvectionDiffusion = nullptr;
    SetStat(STAT, SUCCESS_);
}

const LockTexts& AdvectionDiffusionLocks() {
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleAdvectionDiffusion"});
    return texts;
}

void GetBoundaryConditionList(int* Code1, int* Code2, int* Code3, int* Code4, int* Code5, int* Code6, int* Code7,
                              int* Code8) {
    int code = 0;
    for (int* c : {Code1, Code2, Code3, Code4, Code5, Code6, Code7, Code8}) {
        // The code counts on past a null pointer too, so each position keeps its number: asking
        // for Code3 alone gives 3.
        ++code;
        if (c) *c = code;
    }
}

void AdvectionDiffusion(AdvectionDiffusionHandle ObjAdvectionDiffusion, Array3DView<float> Concentration,
                        float SchmidtNumberH, float SchmidtCoefV, float SchmidtBackgroundV, float AdvectionUpDC,
                        float DT, float AdvectionVImpExp, float DiffusionVImpExp, float AdvectionXXImpExp,
                        float AdvectionYYImpExp, float DiffusionHImpExp, bool NullDif, View3D8 WaterFluxX,
                        View3D8 WaterFluxY, View3D8 WaterFluxZ, View3D8 VolumeOld, View3D8 Volume,
                        View3DInt OpenPoints3D, View3DInt LandPoints3D, View3DInt ComputeFacesU3D,
                        View3DInt ComputeFacesV3D, View3DInt ComputeFacesW3D, View3D HorizontalViscosity,
                        View3D VerticalDiffusivity, const bool* CalculateFluxes, const View3D* BoundaryReference,
                        const int* BoundaryCondition, const float* DecayTime, const bool* NumericStability,
                        const Array3DView<float>* BoundaryValues, int* STAT) {
    fake::AdvectionDiffusionCall c;
    c.Operation = "AdvectionDiffusion";
    c.Instance = ObjAdvectionDiffusion;
    // Views are logged as the addresses of their data, so a test can tell which array was passed;
    // the entry keeps no copy of the values at the time of the call.
    c.Concentration = Concentration.Data();
    c.SchmidtNumberH = SchmidtNumberH;
    c.SchmidtCoefV = SchmidtCoefV;
    c.SchmidtBackgroundV = SchmidtBackgroundV;
    c.AdvectionUpDC = AdvectionUpDC;
    c.DT = DT;
    c.AdvectionVImpExp = AdvectionVImpExp;
    c.DiffusionVImpExp = DiffusionVImpExp;
    c.AdvectionXXImpExp = AdvectionXXImpExp;
    c.AdvectionYYImpExp = AdvectionYYImpExp;
    c.DiffusionHImpExp = DiffusionHImpExp;
    c.NullDif = NullDif;
    c.WaterFluxX = WaterFluxX.Data();
    c.WaterFluxY = WaterFluxY.Data();
    c.WaterFluxZ = WaterFluxZ.Data();
    c.VolumeOld = VolumeOld.Data();
    c.Volume = Volume.Data();
    c.OpenPoints3D = OpenPoints3D.Data();
    c.LandPoints3D = LandPoints3D.Data();
    c.ComputeFacesU3D = ComputeFacesU3D.Data();
    c.ComputeFacesV3D = ComputeFacesV3D.Data();
    c.ComputeFacesW3D = ComputeFacesW3D.Data();
    c.HorizontalViscosity = HorizontalViscosity.Data();
    c.VerticalDiffusivity = VerticalDiffusivity.Data();
    c.CalculateFluxes = Given(CalculateFluxes);
    c.BoundaryReference = BoundaryReference ? BoundaryReference->Data() : nullptr;
    c.BoundaryCondition = Given(BoundaryCondition);
    c.DecayTime = Given(DecayTime);
    c.NumericStability = Given(NumericStability);
    c.BoundaryValues = BoundaryValues ? BoundaryValues->Data() : nullptr;
    // The readers at the moment of the call, which show whether flux views were still lent then; 0
    // for a null handle.
    c.Readers = ObjAdvectionDiffusion ? ObjAdvectionDiffusion->Header.Readers : 0;
    if (!Note(std::move(c), STAT)) return;
    SetStat(STAT, SUCCESS_);
}

void GetAdvFlux(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8* AdvFluxX, View3D8* AdvFluxY,
                View3D8* AdvFluxZ, int* STAT) {
    // The handle must not be null once the call is noted, since the addresses of its arrays are
    // taken below.
    if (!Note({.Operation = "GetAdvFlux", .Instance = ObjAdvectionDiffusion}, STAT)) return;
    LendFluxes(ObjAdvectionDiffusion,
               {{AdvFluxX, &ObjAdvectionDiffusion->AdvFluxX},
                {AdvFluxY, &ObjAdvectionDiffusion->AdvFluxY},
                {AdvFluxZ, &ObjAdvectionDiffusion->AdvFluxZ}},
               STAT);
}

void GetDifFlux(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8* DifFluxX, View3D8* DifFluxY,
                View3D8* DifFluxZ, int* STAT) {
    if (!Note({.Operation = "GetDifFlux", .Instance = ObjAdvectionDiffusion}, STAT)) return;
    LendFluxes(ObjAdvectionDiffusion,
               {{DifFluxX, &ObjAdvectionDiffusion->DifFluxX},
                {DifFluxY, &ObjAdvectionDiffusion->DifFluxY},
                {DifFluxZ, &ObjAdvectionDiffusion->DifFluxZ}},
               STAT);
}

void UngetAdvectionDiffusion3Dreal8(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8& View, int* STAT) {
    if (!Note({.Operation = "UngetAdvectionDiffusion3Dreal8", .Instance = ObjAdvectionDiffusion}, STAT)) return;
    GiveBackView(&ObjAdvectionDiffusion->Header, View, STAT, AdvectionDiffusionLocks());
}

}  // namespace ModuleAdvectionDiffusion

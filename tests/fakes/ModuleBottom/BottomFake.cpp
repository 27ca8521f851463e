/*
 * Lets a test drive the holders of a bottom object while no bottom process is computed. Operations
 * log their name, and those with a status then look for a scripted answer; the water column steps
 * also keep their arguments in StepCalls() and Deposition keeps a copy of its flux. Accessors lend
 * arrays that Construct_Bottom allocated and filled with constants, so other values have to be put
 * there by the test. The logs, answers, hook and live count are process-wide.
 */
#include "BottomFake.h"
#include "fakes/FakeLog.h"
#include "support/AllocationCount.h"

#include "geometry/Geometry.h"
#include "support/ProcessState.h"

namespace ModuleBottom {

using namespace tidra;

namespace fake {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
std::map<std::string, int>& FailWith() {
    static std::map<std::string, int> answers;
    return answers;
}
// Raised when Construct_Bottom builds an object and lowered when KillBottom frees one. Reset
// leaves it alone, so an object left over from one case still counts in the next.
int& Live() {
    static int live = 0;
    return live;
}
std::vector<DepositionRecord>& Depositions() {
    static std::vector<DepositionRecord> depositions;
    return depositions;
}
std::vector<StepCall>& StepCalls() {
    static std::vector<StepCall> calls;
    return calls;
}
std::function<void()>& OnModifyShearStress() {
    static std::function<void()> hook;
    return hook;
}
void Reset() {
    Calls().clear();
    Depositions().clear();
    StepCalls().clear();
    FailWith().clear();
    OnModifyShearStress() = nullptr;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// Logs first and looks up the answer second, so a call scripted to fail appears in the log too.
// True means the operation should go on; on false STAT has already been given the scripted status.
bool Record(const char* name, int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;
    fake::Calls().emplace_back(name);
    tidra::test::NoteInSequence("ModuleBottom", name);
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}

// A bottom step of the water column with its first arguments.
fake::StepCall Step(const char* operation, BottomHandle ObjBottom, tidra::Array3DView<float> Concentration, float DT,
                    std::string_view PropertyName, float ISCoef) {
    fake::StepCall c;
    c.Operation = operation;
    c.Instance = ObjBottom;
    // Just the address is kept, for a test to compare with its own array; the values at the time
    // of the call are not saved.
    c.Concentration = Concentration.Data();
    c.DT = DT;
    // Copied into a string because a string_view does not own its text, which may be gone when the
    // test reads the log.
    c.PropertyName = std::string(PropertyName);
    c.ISCoef = ISCoef;
    return c;
}

// Records a bottom step of the water column, then as Record.
bool RecordStep(fake::StepCall call, int* STAT) {
    {
        // Callers already hold a bookkeeping object, so these nest. The block ends this one before
        // Record opens its own.
        tidra::test::FakeBookkeeping bookkeeping;
        fake::StepCalls().push_back(std::move(call));
    }
    // The name is read from the logged entry because call has been moved from. The pointer stays
    // valid through Record, which appends to Calls() and not to StepCalls().
    return Record(fake::StepCalls().back().Operation.c_str(), STAT);
}

}  // namespace

const LockTexts& BottomLocks() {
    static const LockTexts texts = MakeLockTexts(
        LockTemplate{.Module = "ModuleBottom", .Deassociate = "DeassociateAppBottom", .WriteUnlockTail = "  "});
    return texts;
}

void Construct_Bottom(BottomHandle& BottomID, BottomHandle& ObjBottom, ModuleMap::MapInstance* ObjMap,
                      ModuleBathymetry::BathymetryInstance* ObjBathymetry,
                      ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid,
                      ModuleGeometry::GeometryInstance* ObjGeometry, ModuleTime::ComputeTime* ObjTime,
                      ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap, int* STAT) {
    if (!Record("Construct_Bottom", STAT)) return;
    // BottomID is the shared object and ObjBottom the holder that joins it. When BottomID is
    // already set, nothing is built and the module handles passed in are ignored.
    if (!BottomID) {
        BottomID = new BottomObject;
        BottomID->ObjMap = ObjMap;
        BottomID->ObjBathymetry = ObjBathymetry;
        BottomID->ObjHorizontalGrid = ObjHorizontalGrid;
        BottomID->ObjGeometry = ObjGeometry;
        BottomID->ObjTime = ObjTime;
        BottomID->ObjHorizontalMap = ObjHorizontalMap;
        // Without a geometry the five arrays stay unallocated.
        if (ObjGeometry) {
            const Size3D& s = ObjGeometry->Size;
            // Uses the horizontal part of the size, bounds included: ILB 0, IUB 4, JLB 0 and JUB 3
            // give 5 by 4 cells.
            const Bounds<2> b{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
            BottomID->RugosityField.Allocate(b, DefaultRugosity);
            BottomID->ShearVelocity.Allocate(b, 0.0f);
            BottomID->BottomWaterFluxes.Allocate(b, 0.0);
            BottomID->ShearStress.Allocate(b, 0.0f);
            BottomID->CriticalShearDeposition.Allocate(b, 0.0f);
        }
        // Inside the branch, so joining an existing object does not count as a new one.
        ++fake::Live();
    }
    // Runs for a new object as well, so the first holder is registered in the same way as later
    // ones.
    AssociateAppHolder(BottomID, ObjBottom);
    SetStat(STAT, SUCCESS_);
}

void KillBottom(BottomHandle& ObjBottom, int* STAT) {
    if (!Record("KillBottom", STAT)) return;
    // The freeing step handed to KillHolder: the write lock needs the object, so it comes before
    // the delete, and the count drops along with it.
    KillHolder(ObjBottom, BottomLocks(), STAT, [](BottomHandle& b) {
        Write_Lock(b);
        delete b;
        --fake::Live();
    });
}

void AssociateAppBottom(BottomHandle ObjBottom, BottomHandle& NewObjBottom) {
    // Logged directly instead of through Record, since there is no STAT to answer with; a status
    // scripted for this name is not looked up.
    fake::Calls().emplace_back("AssociateAppBottom");
    tidra::test::NoteInSequence("ModuleBottom", "AssociateAppBottom");
    AssociateAppHolder(ObjBottom, NewObjBottom);
}

void DeassociateAppBottom(BottomHandle& ObjBottom) {
    fake::Calls().emplace_back("DeassociateAppBottom");
    tidra::test::NoteInSequence("ModuleBottom", "DeassociateAppBottom");
    DeassociateHolder(ObjBottom, BottomLocks());
}

// Readiness and locks leave no trace in Calls(), so the accessors can take their read lock without
// disturbing the order a test checks.
void Ready(BottomHandle ObjBottom, int& ready) { ready = ReadyState(HeaderOf(ObjBottom)); }
void Write_Lock(BottomHandle ObjBottom) { tidra::Write_Lock(HeaderOf(ObjBottom), BottomLocks()); }
void Write_Unlock(BottomHandle ObjBottom) { tidra::Write_Unlock(HeaderOf(ObjBottom), BottomLocks()); }
void Read_Lock(BottomHandle ObjBottom) { tidra::Read_Lock(HeaderOf(ObjBottom), BottomLocks()); }
void Read_Unlock(BottomHandle ObjBottom) { tidra::Read_Unlock(HeaderOf(ObjBottom), BottomLocks()); }

void ModifyShearStress(BottomHandle ObjBottom, const View3D& VelocityU, const View3D& VelocityV,
                       const View2D& Chezy, const View3D& Density, int* STAT) {
    // The hook runs before the call is logged, and also when the call is scripted to fail. It can
    // therefore change the object or the scripted answer in time for this very call.
    if (fake::OnModifyShearStress()) fake::OnModifyShearStress()();
    if (!Record("ModifyShearStress", STAT)) return;
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        // The inputs are just stored on the object. ShearStress and ShearVelocity are not
        // recalculated from them.
        ObjBottom->VelocityU = VelocityU;
        ObjBottom->VelocityV = VelocityV;
        ObjBottom->Chezy = Chezy;
        ObjBottom->Density = Density;
    });
}

void GetBottomRugosityField(BottomHandle ObjBottom, View2D& RugosityField, int* STAT) {
    if (!Record("GetBottomRugosityField", STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjBottom), STAT, [&] {
        // The read lock is still held on return, because the caller now looks into the object's
        // own array. Each successful call needs its UngetBottom2D.
        Read_Lock(ObjBottom);
        RugosityField = ObjBottom->RugosityField;
    });
}

// The fluxes are double precision, so this view goes back through UngetBottom2Dreal8 and not
// UngetBottom2D.
void GetBottomWaterFluxes(BottomHandle ObjBottom, View2D8& BottomWaterFluxes, int* STAT) {
    if (!Record("GetBottomWaterFluxes", STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjBottom), STAT, [&] {
        Read_Lock(ObjBottom);
        BottomWaterFluxes = ObjBottom->BottomWaterFluxes;
    });
}

void GetBottomManningOption(BottomHandle ObjBottom, bool& Manning, int* STAT) {
    if (!Record("GetBottomManningOption", STAT)) return;
    // A plain value is copied out, so the caller has no view to give back.
    CopyUnderReadLock(HeaderOf(ObjBottom), BottomLocks(), STAT, [&] { Manning = ObjBottom->Manning; });
}

void GetBottomShearVelocity(BottomHandle ObjBottom, View2D& ShearVelocity, int* STAT) {
    if (!Record("GetBottomShearVelocity", STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjBottom), STAT, [&] {
        Read_Lock(ObjBottom);
        ShearVelocity = ObjBottom->ShearVelocity;
    });
}

void GetBottomShearStress(BottomHandle ObjBottom, View2D& ShearStress, int* STAT) {
    if (!Record("GetBottomShearStress", STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjBottom), STAT, [&] {
        Read_Lock(ObjBottom);
        ShearStress = ObjBottom->ShearStress;
    });
}

// Compares the whole name, case included. Construct_Bottom adds no names, so a test lists the
// properties it wants known. The object must not be null.
static bool Knows(BottomHandle ObjBottom, std::string_view PropertyName) {
    for (const std::string& p : ObjBottom->Properties)
        if (p == PropertyName) return true;
    return false;
}

void GetCriticalShearDeposition(BottomHandle ObjBottom, std::string_view PropertyName,
                                View2D& CriticalShearDeposition, int* STAT) {
    if (!Record("GetCriticalShearDeposition", STAT)) return;
    // A null object skips this test, because Knows would dereference it, and is left to the gate
    // below. An unknown property gets a cleared view and no read lock, so there is nothing to give
    // back.
    if (ObjBottom && !Knows(ObjBottom, PropertyName)) {
        CriticalShearDeposition.Clear();
        SetStat(STAT, BLOCK_END_ERR_);
        return;
    }
    Gated(Gate::Accessor, HeaderOf(ObjBottom), STAT, [&] {
        Read_Lock(ObjBottom);
        // One array serves every known property; the name decides whether it is lent, not which
        // values are seen.
        CriticalShearDeposition = ObjBottom->CriticalShearDeposition;
    });
}

void Deposition(BottomHandle ObjBottom, const View2D& DepositionFlux, std::string_view PropertyName, int* STAT) {
    if (!Record("Deposition", STAT)) return;
    // No gate is used here, so the null object has to be answered before Knows reads its property
    // list.
    if (!ObjBottom) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    // A rejected deposition shows up in Calls() but adds nothing to Depositions().
    if (!Knows(ObjBottom, PropertyName)) {
        SetStat(STAT, BLOCK_END_ERR_);
        return;
    }
    {
        tidra::test::FakeBookkeeping bookkeeping;
        fake::DepositionRecord r{std::string(PropertyName), {}};
        // The flux is copied cell by cell over its own bounds, so the record keeps these values
        // even if the caller reuses the array for the next property. Both ends are included:
        // bounds from (1, 1) to (2, 3) copy 6 values, with i running fastest.
        const auto& b = DepositionFlux.GetBounds();
        r.DepositionFlux.Allocate(b, 0.0f);
        for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
            for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) r.DepositionFlux(i, j) = DepositionFlux(i, j);
        fake::Depositions().push_back(std::move(r));
    }
    SetStat(STAT, SUCCESS_);
}

void UngetBottom2D(BottomHandle ObjBottom, View2D& View, int* STAT) {
    if (!Record("UngetBottom2D", STAT)) return;
    GiveBackView(HeaderOf(ObjBottom), View, STAT, BottomLocks());
}

void UngetBottom2Dreal8(BottomHandle ObjBottom, View2D8& View, int* STAT) {
    if (!Record("UngetBottom2Dreal8", STAT)) return;
    GiveBackView(HeaderOf(ObjBottom), View, STAT, BottomLocks());
}

void GetBottomRugosity(BottomHandle ObjBottom, float& Rugosity, int* STAT) {
    if (!Record("GetBottomRugosity", STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjBottom), BottomLocks(), STAT, [&] { Rugosity = ObjBottom->Rugosity; });
}

void GetBottomWaterFluxesOption(BottomHandle ObjBottom, bool& BottomWaterFluxesOn) {
    fake::Calls().emplace_back("GetBottomWaterFluxesOption");
    tidra::test::NoteInSequence("ModuleBottom", "GetBottomWaterFluxesOption");
    // A null object reads as the option being off.
    BottomWaterFluxesOn = ObjBottom && ObjBottom->BottomWaterFluxesOn;
}

void BottomFluxes_Effect(BottomHandle ObjBottom, tidra::Array3DView<float> Concentration, float DT,
                         std::string_view PropertyName, float ISCoef, const View3D& VelocityU, const View3D& VelocityV,
                         const View2D& Chezy, const View3D& Density, int* STAT) {
    // Lives to the end of the function, so it also spans the string copies made by Step.
    tidra::test::FakeBookkeeping bookkeeping;
    fake::StepCall c = Step("BottomFluxes_Effect", ObjBottom, Concentration, DT, PropertyName, ISCoef);
    c.VelocityU = VelocityU.Data();
    c.VelocityV = VelocityV.Data();
    c.Chezy = Chezy.Data();
    c.Density = Density.Data();
    // The addresses above must be set before this line, since the call is moved into the log here.
    // Neither the concentration nor the bottom object is changed, and a null object is recorded
    // like any other.
    if (!RecordStep(std::move(c), STAT)) return;
    SetStat(STAT, SUCCESS_);
}

void DissolvedDeposition(BottomHandle ObjBottom, tidra::Array3DView<float> Concentration, float DT,
                         std::string_view PropertyName, float ISCoef, int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;
    if (!RecordStep(Step("DissolvedDeposition", ObjBottom, Concentration, DT, PropertyName, ISCoef), STAT)) return;
    SetStat(STAT, SUCCESS_);
}

void ModifyBenthicModel(BottomHandle ObjBottom, float DT, const ModuleTime::DateTime& NextCompute,
                        const View3D& Radiation, const View3D& Extinction, const View3D& Temperature,
                        tidra::Array3DView<float> Oxygen, float OxygenMinimum, float OxygenDTInterval,
                        const ModuleTime::DateTime& OxygenNextCompute, const BenthicWaterProperty* Nitrate,
                        const BenthicWaterProperty* Ammonia, const BenthicWaterProperty* DONnr,
                        const BenthicWaterProperty* PON, const BenthicWaterProperty* IP,
                        const BenthicWaterProperty* DOPnr, const BenthicWaterProperty* POP, int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;
    // Oxygen takes the Concentration slot of the record; the property name stays empty and ISCoef
    // 0, as this step has neither.
    fake::StepCall c = Step("ModifyBenthicModel", ObjBottom, Oxygen, DT, {}, 0.0f);
    c.NextCompute = NextCompute;
    c.Radiation = Radiation.Data();
    c.Extinction = Extinction.Data();
    c.Temperature = Temperature.Data();
    c.OxygenMinimum = OxygenMinimum;
    c.OxygenDTInterval = OxygenDTInterval;
    c.OxygenNextCompute = OxygenNextCompute;
    // Adds seven entries in this fixed order, with nullopt for a group that was not passed, so
    // positions do not shift: PON is at index 3 even when Nitrate is null. Groups that are present
    // are copied by value.
    for (const BenthicWaterProperty* g : {Nitrate, Ammonia, DONnr, PON, IP, DOPnr, POP})
        c.Groups.push_back(g ? std::optional<BenthicWaterProperty>(*g) : std::nullopt);
    if (!RecordStep(std::move(c), STAT)) return;
    SetStat(STAT, SUCCESS_);
}

void BottomOutPut(BottomHandle ObjBottom, int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;
    // This step has no concentration, time step or property, so those slots get empty or zero
    // values.
    if (!RecordStep(Step("BottomOutPut", ObjBottom, {}, 0.0f, {}, 0.0f), STAT)) return;
    SetStat(STAT, SUCCESS_);
}

void GetBottomOptions(BottomHandle ObjBottom, bool& BenthicModelOn, bool& Nitrogen, bool& Phosphorus, bool& Oxygen,
                      bool& Bacteria) {
    // The result is dropped, so a scripted status does not change the options returned.
    Record("GetBottomOptions", nullptr);
    // Guards each read below: with a null object the right-hand sides are not evaluated and all
    // five options come out false.
    const bool on = ObjBottom != nullptr;
    BenthicModelOn = on && ObjBottom->BenthicModel;
    Nitrogen = on && ObjBottom->Nitrogen;
    Phosphorus = on && ObjBottom->Phosphorus;
    Oxygen = on && ObjBottom->Oxygen;
    Bacteria = on && ObjBottom->Bacteria;
}

}  // namespace ModuleBottom

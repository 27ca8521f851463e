/*
 * Lets a test run code that holds an assimilation object without the real module. Most operations
 * go through Record first, which logs the call, runs the test's hook and looks for a scripted
 * status. Without one, they work on an AssimilationRecord through the shared gate, lock and holder
 * helpers. New objects come from Build, which reads the script at that moment, so a test must fill
 * Scripted() before StartAssimilation. Log, script, hook and live list are process-wide.
 */
#include "AssimilationFake.h"

#include "fakes/FakeLog.h"

#include "foundation/Text.h"
#include "support/ProcessState.h"

#include <algorithm>

namespace ModuleAssimilation {

using namespace tidra;

namespace fake {

namespace {
// Build appends here and Destroy erases, which keeps the remaining objects in the order they were
// built.
std::vector<AssimilationHandle>& Instances() {
    static std::vector<AssimilationHandle> live;
    return live;
}
}  // namespace

std::vector<AssimilationCall>& Calls() { return tidra::test::LogOf<AssimilationCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<AssimilationCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<AssimilationCall>().FailWith; }
// Build reads the script without using it up, so two new objects in a row get the same properties
// until the test changes it or Reset runs.
Script& Scripted() {
    static Script script;
    return script;
}
std::function<void(std::string_view)>& OnCall() {
    static std::function<void(std::string_view)> hook;
    return hook;
}
// Returns a copy of the list, so a test can loop over it and call Destroy on each entry without
// upsetting the loop.
std::vector<AssimilationHandle> Live() { return Instances(); }
// Nulls just the handle it is given; other holders' copies keep the old address and must not be
// used afterwards.
void Destroy(AssimilationHandle& ObjAssimilation) {
    if (!ObjAssimilation) return;
    std::erase(Instances(), ObjAssimilation);
    delete ObjAssimilation;
    ObjAssimilation = nullptr;
}
// Objects still alive stay alive and listed; freeing them is up to the test or to
// KillAssimilation.
void Reset() {
    Calls().clear();
    FailWith().clear();
    Scripted() = Script{};
    OnCall() = nullptr;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

// The record frees its property list.
AssimilationRecord::~AssimilationRecord() {
    for (AssimilationProperty* p = FirstProperty; p;) {
        // Next has to be read before the delete, since the node is gone afterwards.
        AssimilationProperty* next = p->Next;
        delete p;
        p = next;
    }
}

namespace {

// Records the call; false (with the scripted status) when it is to fail.
bool Record(fake::AssimilationCall call, int* STAT) {
    // Copied out because the call is moved into the log on the next line, while the name is still
    // needed for the sequence, the hook and the lookup.
    const std::string name = call.Operation;
    fake::Calls().push_back(std::move(call));
    tidra::test::NoteInSequence("ModuleAssimilation", name);
    // The hook runs after logging and before the lookup, so it sees this call as the newest entry
    // and can still script the answer to it.
    if (fake::OnCall()) fake::OnCall()("ModuleAssimilation::" + name);
    // The entry is not removed when it is used: the operation keeps failing until the test erases
    // it or Reset runs.
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}
bool Record(const char* name, AssimilationHandle instance, int id, int* STAT) {
    fake::AssimilationCall call;
    call.Operation = name;
    call.Instance = instance;
    call.PropertyID = id;
    return Record(std::move(call), STAT);
}

// Turns the script into a registered object with its property list. The module handles and the
// user count are left to StartAssimilation.
AssimilationHandle Build(const fake::Script& script) {
    auto* me = new AssimilationRecord();
    fake::Instances().push_back(me);
    me->Size = me->WorkSize = script.Size;
    me->PropertiesNumber = 0;
    const Size3D& s = script.Size;
    for (const fake::ScriptedProperty& sp : script.Properties) {
        auto* p = new AssimilationProperty();
        p->ID.IDNumber = sp.ID;
        p->ID.Name = sp.Name;
        p->Dimension = sp.Dimension;
        p->DefaultValue = sp.Value;
        p->DefaultCoef = sp.Coef;
        p->ColdRelaxPeriod = sp.ColdRelaxPeriod;
        // A 2D property drops the vertical bounds of the size; a Dimension other than 2 gets 3D
        // arrays.
        if (sp.Dimension == 2) {
            const Bounds<2> b = BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB});
            p->Field2D.Allocate(b, sp.Value);
            p->Coef2D.Allocate(b, sp.Coef);
        } else {
            p->Field3D.Allocate(BoundsOf(s), sp.Value);
            p->Coef3D.Allocate(BoundsOf(s), sp.Coef);
        }
        // Appends at the tail, so Prev must take the old tail before LastProperty moves on. For
        // the first property the old tail is null and FirstProperty is set instead. The list thus
        // keeps the script's order.
        p->Prev = me->LastProperty;
        (me->LastProperty ? me->LastProperty->Next : me->FirstProperty) = p;
        me->LastProperty = p;
        ++me->PropertiesNumber;
    }
    return me;
}

// With duplicate IDs the first scripted one wins. The object is dereferenced at once, so callers
// pass the gate first.
AssimilationProperty* Find(AssimilationHandle me, int id) {
    for (AssimilationProperty* p = me->FirstProperty; p; p = p->Next)
        if (p->ID.IDNumber == id) return p;
    return nullptr;
}

// The view of the property's rank, under a read lock; 20 when the other rank
// was asked for as well (alone: nothing lent).
template <class V2, class V3>
void Lend(AssimilationHandle me, int dimension, V2* view2D, const Array2D<float>& a2, V3* view3D,
          const Array3D<float>& a3, int* STAT) {
    // This status stands when no view of the property's own rank was passed; then no lock is
    // taken. With Dimension 3 and both views given, the 3D view is lent and one read lock is held
    // although the answer is still NOT_ASSOCIATE_.
    int status = NOT_ASSOCIATE_;
    if (dimension == 2 && view2D) {
        Read_Lock(me);
        *view2D = V2(a2);
        status = view3D ? NOT_ASSOCIATE_ : SUCCESS_;
    } else if (dimension == 3 && view3D) {
        Read_Lock(me);
        *view3D = V3(a3);
        status = view2D ? NOT_ASSOCIATE_ : SUCCESS_;
    }
    SetStat(STAT, status);
}

}  // namespace

const LockTexts& AssimilationLocks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleAssimilation", .Deassociate = "DeassociateObjAssimilation",
                                     .WriteUnlockTail = "  "});
        t.WriteLockTestsReadFirst = true;
        return t;
    }();
    return texts;
}

void StartAssimilation(AssimilationHandle& ObjAssimilation, AssimilationHandle& Holder,
                       ModuleTime::ComputeTimeHandle ObjTime, ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                       ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                       ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap, ModuleMap::MapHandle& ObjMap,
                       ModuleGeometry::GeometryHandle& ObjGeometry, int* STAT) {
    fake::AssimilationCall call;
    call.Operation = "StartAssimilation";
    call.Instance = ObjAssimilation;
    call.ObjTime = ObjTime;
    call.ObjBathymetry = ObjBathymetry;
    call.ObjHorizontalGrid = ObjHorizontalGrid;
    call.ObjHorizontalMap = ObjHorizontalMap;
    call.ObjMap = ObjMap;
    call.ObjGeometry = ObjGeometry;
    // A scripted failure leaves both handles as they were.
    if (!Record(std::move(call), STAT)) return;
    // A handle that is already set means joining that object: the script and the module handles
    // passed in are not applied to it.
    if (ObjAssimilation) {
        AssociateAppHolder(ObjAssimilation, Holder);
        SetStat(STAT, SUCCESS_);
        return;
    }
    AssimilationHandle me = Build(fake::Scripted());
    me->ObjTime = ObjTime;
    me->ObjBathymetry = ObjBathymetry;
    me->ObjHorizontalGrid = ObjHorizontalGrid;
    me->ObjHorizontalMap = ObjHorizontalMap;
    me->ObjMap = ObjMap;
    me->ObjGeometry = ObjGeometry;
    // Counts Holder, which is assigned directly below instead of going through AssociateAppHolder.
    me->Header.Users = 1;
    // The call was logged with a null instance, as nothing was built yet. This fills it in and
    // relies on the call still being the newest entry.
    fake::Calls().back().Instance = me;
    ObjAssimilation = me;  // the shared handle too, as the module does
    Holder = me;
    SetStat(STAT, SUCCESS_);
}

void GetAssimilationField(AssimilationHandle ObjAssimilation, int ID, Array2DView<const float>* Field2D,
                          Array3DView<const float>* Field3D, float* ColdRelaxPeriod, int* STAT) {
    if (!Record("GetAssimilationField", ObjAssimilation, ID, STAT)) return;
    if (!Enter(Gate::Accessor, HeaderOf(ObjAssimilation), STAT)) return;
    AssimilationProperty* p = Find(ObjAssimilation, ID);
    if (!p) {
        SetStat(STAT, NOT_FOUND_ERR_);
        return;
    }
    // Written before the view is lent, so the caller gets the period even when Lend answers
    // NOT_ASSOCIATE_.
    if (ColdRelaxPeriod) *ColdRelaxPeriod = p->ColdRelaxPeriod;
    Lend(ObjAssimilation, p->Dimension, Field2D, p->Field2D, Field3D, p->Field3D, STAT);
}

void GetAssimilationCoef(AssimilationHandle ObjAssimilation, int ID, Array2DView<const float>* Coef2D,
                         Array3DView<const float>* Coef3D, int* STAT) {
    if (!Record("GetAssimilationCoef", ObjAssimilation, ID, STAT)) return;
    if (!Enter(Gate::Accessor, HeaderOf(ObjAssimilation), STAT)) return;
    AssimilationProperty* p = Find(ObjAssimilation, ID);
    if (!p) {
        SetStat(STAT, NOT_FOUND_ERR_);
        return;
    }
    Lend(ObjAssimilation, p->Dimension, Coef2D, p->Coef2D, Coef3D, p->Coef3D, STAT);
}

void UngetAssimilation2D(AssimilationHandle ObjAssimilation, Array2DView<const float>& View, int* STAT) {
    if (!Record("UngetAssimilation2D", ObjAssimilation, 0, STAT)) return;
    GiveBackView(HeaderOf(ObjAssimilation), View, STAT, AssimilationLocks());
}

void UngetAssimilation3D(AssimilationHandle ObjAssimilation, Array3DView<const float>& View, int* STAT) {
    if (!Record("UngetAssimilation3D", ObjAssimilation, 0, STAT)) return;
    GiveBackView(HeaderOf(ObjAssimilation), View, STAT, AssimilationLocks());
}

// Takes the same view type as UngetAssimilation2D; the recorded name tells a test which of the two
// the caller used.
void UngetAssimilation(AssimilationHandle ObjAssimilation, Array2DView<const float>& View, int* STAT) {
    if (!Record("UngetAssimilation", ObjAssimilation, 0, STAT)) return;
    GiveBackView(HeaderOf(ObjAssimilation), View, STAT, AssimilationLocks());
}

void GetAssimilationSize(AssimilationHandle ObjAssimilation, int* ILB, int* IUB, int* JLB, int* JUB, int* KLB, int* KUB,
                         int* STAT) {
    if (!Record("GetAssimilationSize", ObjAssimilation, 0, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjAssimilation), AssimilationLocks(), STAT, [&] {
        // Bound inside the lambda so that the object is not dereferenced before the helper runs
        // it.
        const Size3D& s = ObjAssimilation->Size;
        if (ILB) *ILB = s.ILB;
        if (IUB) *IUB = s.IUB;
        if (JLB) *JLB = s.JLB;
        if (JUB) *JUB = s.JUB;
        if (KLB) *KLB = s.KLB;
        if (KUB) *KUB = s.KUB;
    });
}

void GetAssimilationStatus(AssimilationHandle ObjAssimilation, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    // There is no STAT to answer with and the result is dropped, so a scripted status has no
    // effect here. The same holds for the two holder operations below.
    Record("GetAssimilationStatus", ObjAssimilation, 0, nullptr);
    LockFlags(HeaderOf(ObjAssimilation), Exists, ReadLocked, WriteLocked);
}

void AssociateObjAssimilation(AssimilationHandle ObjAssimilation, AssimilationHandle& NewObjAssimilation) {
    Record("AssociateObjAssimilation", ObjAssimilation, 0, nullptr);
    AssociateAppHolder(ObjAssimilation, NewObjAssimilation);
}

void DeassociateObjAssimilation(AssimilationHandle& ObjAssimilation) {
    Record("DeassociateObjAssimilation", ObjAssimilation, 0, nullptr);
    DeassociateHolder(ObjAssimilation, AssimilationLocks());
}

void KillAssimilation(AssimilationHandle& ObjAssimilation, int* STAT) {
    if (!Record("KillAssimilation", ObjAssimilation, 0, STAT)) return;
    // The lambda is the freeing step: it takes the write lock while the record still exists, then
    // Destroy unlists and deletes it.
    KillHolder(ObjAssimilation, AssimilationLocks(), STAT, [](AssimilationHandle& me) {
        Write_Lock(me);
        fake::Destroy(me);
    });
}

// Readiness and the locks are not recorded, so the locking done by Lend and KillAssimilation adds
// no entries to the log.
void Ready(AssimilationHandle ObjAssimilation, int& ready) { ready = ReadyState(HeaderOf(ObjAssimilation)); }
// The qualifier selects the shared helper rather than this namespace's function of the same name.
void Write_Lock(AssimilationHandle o) { tidra::Write_Lock(HeaderOf(o), AssimilationLocks()); }
void Write_Unlock(AssimilationHandle o) { tidra::Write_Unlock(HeaderOf(o), AssimilationLocks()); }
void Read_Lock(AssimilationHandle o) { tidra::Read_Lock(HeaderOf(o), AssimilationLocks()); }
void Read_Unlock(AssimilationHandle o) { tidra::Read_Unlock(HeaderOf(o), AssimilationLocks()); }

}  // namespace ModuleAssimilation

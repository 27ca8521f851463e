/*
 * Plays a discharges object whose values come from a script and do not vary in time.
 * Construct_Discharges turns Scripted() into linked lists of discharges and their properties, and
 * the accessors then search those lists by identifier under a read lock. The operations that are
 * logged go through Record first, which can end them with a scripted status before they act. Log,
 * script, hook and the list of live objects are shared by the whole process, so the script must be
 * filled before the construction that is to use it; changing it later does not alter an object
 * already built.
 */
#include "DischargesFake.h"

#include "fakes/FakeLog.h"

#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"
#include "support/ProcessState.h"

#include <algorithm>

namespace ModuleDischarges {

using namespace tidra;

namespace fake {

namespace {
// Held in a function so that it exists at first use, whatever the order in which globals are
// initialised. Build adds to it and fake::Destroy removes from it.
std::vector<DischargesHandle>& Instances() {
    static std::vector<DischargesHandle> live;
    return live;
}
}  // namespace

std::vector<DischargesCall>& Calls() { return tidra::test::LogOf<DischargesCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<DischargesCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<DischargesCall>().FailWith; }
std::vector<ScriptedDischarge>& Scripted() {
    static std::vector<ScriptedDischarge> script;
    return script;
}
std::function<void(std::string_view)>& OnCall() {
    static std::function<void(std::string_view)> hook;
    return hook;
}
std::vector<DischargesHandle> Live() { return Instances(); }
// The object owns its discharges and each discharge owns its properties, so both lists are freed
// before the record. A null handle is accepted, and the caller's handle is null afterwards; copies
// held elsewhere are not cleared.
void Destroy(DischargesHandle& ObjDischarges) {
    if (!ObjDischarges) return;
    std::erase(Instances(), ObjDischarges);
    for (Discharge* d = ObjDischarges->FirstDischarge; d;) {
        for (DischargeProperty* p = d->FirstProperty; p;) {
            // The link is read before the delete, since it lies in the node being freed. The outer
            // loop does the same with the discharges.
            DischargeProperty* next = p->Next;
            delete p;
            p = next;
        }
        Discharge* next = d->Next;
        delete d;
        d = next;
    }
    delete ObjDischarges;
    ObjDischarges = nullptr;
}
// Objects still alive are neither freed nor forgotten, so one left over from a case remains
// visible in Live().
void Reset() {
    Calls().clear();
    FailWith().clear();
    Scripted().clear();
    OnCall() = nullptr;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// Records the call; false (with the scripted status) when it is to fail.
bool Record(fake::DischargesCall call, int* STAT) {
    // Taken before the move on the next line empties the call; the journal, the hook and the
    // lookup below still need it.
    const std::string name = call.Operation;
    fake::Calls().push_back(std::move(call));
    tidra::test::NoteInSequence("ModuleDischarges", name);
    // By now the call is in the log and its scripted answer has not been looked up, so a hook can
    // inspect the one and still set the other.
    if (fake::OnCall()) fake::OnCall()("ModuleDischarges::" + name);
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}
// Shorthand for operations whose log entry needs no more than these fields. Those that do not
// concern a single discharge pass 0 as id, which no built discharge has, since identifiers start
// at 1.
bool Record(const char* name, DischargesHandle instance, int id, int* STAT,
            const ModuleTime::DateTime& time = ModuleTime::DateTime{}) {
    fake::DischargesCall call;
    call.Operation = name;
    call.Instance = instance;
    call.DischargeID = id;
    call.Time = time;
    return Record(std::move(call), STAT);
}

// Builds one object from the script, keeping its order. The caller still has to set the user count
// and the time and bathymetry handles. The object is entered in the live list at once and is freed
// by fake::Destroy.
DischargesHandle Build(const std::vector<fake::ScriptedDischarge>& script) {
    auto* record = new DischargesRecord();
    fake::Instances().push_back(record);
    record->NumberOfDischarges = 0;
    for (const fake::ScriptedDischarge& s : script) {
        auto* d = new Discharge();
        // Numbered before the counter is raised: the first entry gets 1, the second 2, and at the
        // end the counter equals both the last identifier and the length of the list.
        d->ID = record->NumberOfDischarges + 1;
        d->Name = CutPad(s.Name, TextLength);
        d->I_CELL = s.I;
        d->J_CELL = s.J;
        d->K_CELL = s.K;
        d->DEFAULT_FLOW_VALUE = s.Flow;
        d->DefaultU = s.U;
        d->DefaultV = s.V;
        d->NumberOfProperties = 0;
        // The map is walked in ascending key order, so the property list is sorted by identifier
        // however the test filled it: 7 then 2 in the script gives 2 then 7 in the list.
        for (const auto& [id, value] : s.Concentrations) {
            auto* p = new DischargeProperty();
            p->ID = id;
            // Named as the global list names it, for the askers by name.
            int found = -1;
            ModuleGlobalData::GetPropertyName(id, p->Name, TextLength, found);
            p->DEFAULTVALUE = value;
            p->CONSTANT_CONC = true;
            // Appends at the tail. The old tail must be read for Previous and for the link below
            // before LastProperty moves on; in an empty list there is no tail, and the new node
            // becomes FirstProperty instead.
            p->Previous = d->LastProperty;
            (d->LastProperty ? d->LastProperty->Next : d->FirstProperty) = p;
            d->LastProperty = p;
            ++d->NumberOfProperties;
        }
        // The same append for the discharges, done once the properties are hung on, so the record
        // only links finished nodes.
        d->Previous = record->LastDischarge;
        (record->LastDischarge ? record->LastDischarge->Next : record->FirstDischarge) = d;
        record->LastDischarge = d;
        ++record->NumberOfDischarges;
    }
    return record;
}

// The discharge with the identifier; a missing one stops as the module does.
const Discharge& Find(DischargesHandle d, int id, const char* routine) {
    for (const Discharge* x = d->FirstDischarge; x; x = x->Next)
        if (x->ID == id) return *x;
    // Reached when no identifier matches, for example 3 in an object of two discharges. The
    // function returns a reference and has nothing to refer to here, so it relies on Stop not
    // coming back.
    Stop(std::string("Subroutine ") + routine + "; Module ModuleDischarges. ERR01.");
}

}  // namespace

const LockTexts& DischargesLocks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleDischarges", .Deassociate = "DeassociateAppDischarges",
                                     .WriteUnlockTail = "  "});
        // One text departs from what the template gives, so it is changed after the expansion.
        // Doing this inside the lambda lets the finished table be const and built only once.
        t[LockCheck::DeassociateNegativeUsers].EmptyLineFirst = false;
        return t;
    }();
    return texts;
}

void Construct_Discharges(DischargesHandle& ObjDischarges, DischargesHandle& NewObjDischarges,
                          ModuleTime::ComputeTimeHandle ObjTime, ModuleBathymetry::BathymetryHandle ObjBathymetry,
                          int* STAT) {
    fake::DischargesCall call;
    call.Operation = "Construct_Discharges";
    call.Instance = ObjDischarges;
    call.ObjTime = ObjTime;
    call.ObjBathymetry = ObjBathymetry;
    if (!Record(std::move(call), STAT)) return;
    // With an object already in the shared handle nothing is built and the script is not read; the
    // new holder is only associated with the existing object.
    if (ObjDischarges) return AssociateHolder(ObjDischarges, NewObjDischarges, STAT);
    DischargesHandle record = Build(fake::Scripted());
    record->ObjTime = ObjTime;
    record->ObjBathymetry = ObjBathymetry;
    // Two handles will name the object, yet it starts with one user: the shared handle is not
    // counted as a holder.
    record->Header.Users = 1;
    // Fills in the object that did not exist when the call was logged. back() is that call only if
    // the hook logged no other one, so a hook must not call this module's logged operations during
    // a construction.
    fake::Calls().back().Instance = record;
    ObjDischarges = record;  // the shared handle too, as the module does
    NewObjDischarges = record;
    SetStat(STAT, SUCCESS_);
}

// The scripted cells are the test's: nothing to name.
void CheckDischargeCells(DischargesHandle, const WaterPointsView&, int, int) {}
// Like the cell check above, it leaves no entry in Calls(), so a test cannot tell from the log
// whether it was called.
void CheckDischargeProperties(DischargesHandle, std::span<const RunProperty>, std::string_view) {}

void GetDischargesNumber(DischargesHandle ObjDischarges, int& NumberOfDischarges, int* STAT) {
    if (!Record("GetDischargesNumber", ObjDischarges, 0, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT,
                      [&] { NumberOfDischarges = ObjDischarges->NumberOfDischarges; });
}

void GetDischargesGridLocalization(DischargesHandle ObjDischarges, int DischargeIDNumber, int& Igrid, int& JGrid,
                                   int& KGrid, const WaterPointsView*, int* STAT) {
    if (!Record("GetDischargesGridLocalization", ObjDischarges, DischargeIDNumber, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT, [&] {
        // The search runs inside the locked section, and an unknown identifier stops the run
        // instead of giving a status. The water points argument is not used: the cell is the
        // scripted one.
        const Discharge& d = Find(ObjDischarges, DischargeIDNumber, "GetDischargesGridLocalization");
        Igrid = d.I_CELL;
        JGrid = d.J_CELL;
        KGrid = d.K_CELL;
    });
}

void GetDischargeWaterFlow(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX, int DischargeIDNumber,
                           float SurfaceElevation, float& Flow, int* STAT) {
    fake::DischargesCall call;
    call.Operation = "GetDischargeWaterFlow";
    call.Instance = ObjDischarges;
    call.DischargeID = DischargeIDNumber;
    call.Time = TimeX;
    call.SurfaceElevation = SurfaceElevation;
    if (!Record(std::move(call), STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT, [&] {
        // The time and the surface elevation are logged but have no influence on the flow, so the
        // answer is the same at every instant.
        Flow = Find(ObjDischarges, DischargeIDNumber, "GetDischargeWaterFlow").DEFAULT_FLOW_VALUE;
    });
}

void GetDischargeFlowVelocity(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX,
                              int DischargeIDNumber, float* VelocityU, float* VelocityV, int* STAT) {
    if (!Record("GetDischargeFlowVelocity", ObjDischarges, DischargeIDNumber, STAT, TimeX)) return;
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT, [&] {
        const Discharge& d = Find(ObjDischarges, DischargeIDNumber, "GetDischargeFlowVelocity");
        // Either component may be left out with a null pointer, and the other is still given.
        if (VelocityU) *VelocityU = d.DefaultU;
        if (VelocityV) *VelocityV = d.DefaultV;
    });
}

void GetDischargeConcentration(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX,
                               int DischargeIDNumber, float& Concentration, std::optional<int> PropertyIDNumber,
                               std::optional<std::string_view> PropertyName, int* STAT) {
    fake::DischargesCall call;
    call.Operation = "GetDischargeConcentration";
    call.Instance = ObjDischarges;
    call.DischargeID = DischargeIDNumber;
    call.Time = TimeX;
    call.PropertyID = PropertyIDNumber;
    if (PropertyName) call.PropertyName = std::string(*PropertyName);
    if (!Record(std::move(call), STAT)) return;
    if (!Enter(Gate::Accessor, HeaderOf(ObjDischarges), STAT)) return;
    // Held until the function returns, so the lock covers the search and is given back on both the
    // found and the not found path.
    ScopedReadLock lock(HeaderOf(ObjDischarges), DischargesLocks());
    const Discharge& d = Find(ObjDischarges, DischargeIDNumber, "GetDischargeConcentration");
    // The identifier takes precedence: when one is given the name is not compared at all, even if
    // it would match. With property 2 scripted at 20, asking for 2 gives 20, while asking for 3
    // together with the name of 2 finds nothing. Names are compared trimmed, because the stored
    // one may carry padding.
    for (const DischargeProperty* p = d.FirstProperty; p; p = p->Next)
        if ((PropertyIDNumber && p->ID == *PropertyIDNumber) ||
            (!PropertyIDNumber && PropertyName && Trim(p->Name) == Trim(*PropertyName))) {
            Concentration = p->DEFAULTVALUE;
            SetStat(STAT, SUCCESS_);
            return;
        }
    // Concentration is left as the caller had it, so the status has to be looked at before the
    // value is used. Asking with neither identifier nor name also ends here.
    SetStat(STAT, NOT_FOUND_ERR_);
}

void GetDischargeStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* NO_USERS,
                             int* IDLE, int* READ_LOCKED, int* WRITE_LOCKED, int* CODE_15, int* NOT_FOUND) {
    // Gives the callers this module's status values through pointers. It concerns no object and is
    // not logged.
    HandOutCodes({{UNDEFINED_ERR, UNDEFINED_ERR_}, {SUCCESS, SUCCESS_}, {NOT_CONSTRUCTED, NOT_CONSTRUCTED_},
                  {CODE_2, 2}, {NO_USERS, NO_USERS_ERR_}, {IDLE, IDLE_}, {READ_LOCKED, READ_LOCKED_},
                  {WRITE_LOCKED, WRITE_LOCKED_}, {CODE_15, CODE_15_}, {NOT_FOUND, NOT_FOUND_ERR_}});
}

void GetDischargesStatus(DischargesHandle ObjDischarges, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    // Only the logging matters here: with no status to answer, a scripted failure leaves the flags
    // as they really are.
    Record("GetDischargesStatus", ObjDischarges, 0, nullptr);
    LockFlags(HeaderOf(ObjDischarges), Exists, ReadLocked, WriteLocked);
}

void Kill_Discharges(DischargesHandle& ObjDischarges, int* STAT) {
    if (!Record("Kill_Discharges", ObjDischarges, 0, STAT)) return;
    KillHolder(ObjDischarges, DischargesLocks(), STAT, [](DischargesHandle& handle) {
        // Locked before the memory is freed, so the lock checks still apply to a normal kill; a
        // test that wants to skip them calls fake::Destroy directly. The handle comes by reference
        // and is null afterwards.
        Write_Lock(handle);
        fake::Destroy(handle);
    });
}

void AssociateDischarges(DischargesHandle ObjDischarges, DischargesHandle& NewObjDischarges, int* STAT) {
    if (!Record("AssociateDischarges", ObjDischarges, 0, STAT)) return;
    AssociateHolder(ObjDischarges, NewObjDischarges, STAT);
}

void DeassociateAppDischarges(DischargesHandle& ObjDischarges) {
    // There is no status argument and the result is not tested, so naming this operation in
    // FailWith() does not keep the holder from being released.
    Record("DeassociateAppDischarges", ObjDischarges, 0, nullptr);
    DeassociateHolder(ObjDischarges, DischargesLocks());
}

void Ready(DischargesHandle ObjDischarges, int& ready) { ready = ReadyState(HeaderOf(ObjDischarges)); }
// The prefix selects the lock that takes a header. This wrapper and the three below add only the
// header and this module's texts, and are not logged.
void Write_Lock(DischargesHandle d) { tidra::Write_Lock(HeaderOf(d), DischargesLocks()); }
void Write_Unlock(DischargesHandle d) { tidra::Write_Unlock(HeaderOf(d), DischargesLocks()); }
void Read_Lock(DischargesHandle d) { tidra::Read_Lock(HeaderOf(d), DischargesLocks()); }
void Read_Unlock(DischargesHandle d) { tidra::Read_Unlock(HeaderOf(d), DischargesLocks()); }

}  // namespace ModuleDischarges

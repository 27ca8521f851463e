/*
 * Stands in for the open boundary with a real record whose fields are plain arrays over the
 * horizontal map. Construction allocates them, each modify shifts the imposed level to the old one
 * and computes a mean, and the getters lend views of the fields under a read lock that the caller
 * later gives back. Most operations are logged first and stop there if a failure is scripted. The
 * log, the failures and the scripted level are process-wide and are cleared between cases.
 */
#include "OpenBoundaryFake.h"

#include "fakes/FakeLog.h"
#include "support/AllocationCount.h"
#include "support/ProcessState.h"

namespace ModuleOpenBoundary {

using namespace tidra;

namespace fake {

std::vector<OpenBoundaryCall>& Calls() { return tidra::test::LogOf<OpenBoundaryCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<OpenBoundaryCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<OpenBoundaryCall>().FailWith; }
float& ScriptedLevel() {
    static float level = 0.0f;
    return level;
}
void Reset() {
    Calls().clear();
    FailWith().clear();
    ScriptedLevel() = 0.0f;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// Operations without a time or direction pass a default DateTime and 0, so those fields mean
// something only for the calls that set them. False means the caller must return at once.
bool Record(const char* name, const ModuleTime::DateTime& time, int direction, int* STAT) {
    // Must stay a named local: it then lives until the return expression is finished and so spans
    // both building and storing the entry.
    tidra::test::FakeBookkeeping bookkeeping;
    return tidra::test::NoteCall("ModuleOpenBoundary", fake::OpenBoundaryCall{name, time, direction}, STAT);
}

using Field = Array2D<float> OpenBoundaryObject::*;
// One routine serves all the fields, with the member pointer choosing which array is lent. The
// read lock is taken before the view is set and stays held on return; UngetOpenBoundary2D is the
// counterpart that ends the loan.
void Lend(OpenBoundaryHandle o, View2D& view, Field field, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(o), STAT, [&] {
        Read_Lock(o);
        view = View2D(o->*field);
    });
}

// The tests run in this order for a reason: there may be no map, and the cell must lie within the
// array before it is indexed. Only the value 1 counts as open.
bool OpenPoint(const OpenBoundaryObject& o, int i, int j) {
    const ModuleHorizontalMap::HorizontalMapHandle map = o.ObjHorizontalMap;
    return map && map->BoundaryPoints2D.Contains(i, j) && map->BoundaryPoints2D(i, j) == 1;
}

}  // namespace

const LockTexts& OpenBoundaryLocks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleOpenBoundary", .Deassociate = "DeassociateAppOpenBoundary",
                                     .WriteUnlockTail = "  "});
        return t;
    }();
    return texts;
}

// These lock helpers leave no entry in the call log, so taking or releasing a lock does not
// disturb the order a test checks.
void Ready(OpenBoundaryHandle o, int& ready) { ready = ReadyState(HeaderOf(o)); }
void Write_Lock(OpenBoundaryHandle o) { tidra::Write_Lock(HeaderOf(o), OpenBoundaryLocks()); }
void Write_Unlock(OpenBoundaryHandle o) { tidra::Write_Unlock(HeaderOf(o), OpenBoundaryLocks()); }
void Read_Lock(OpenBoundaryHandle o) { tidra::Read_Lock(HeaderOf(o), OpenBoundaryLocks()); }
void Read_Unlock(OpenBoundaryHandle o) { tidra::Read_Unlock(HeaderOf(o), OpenBoundaryLocks()); }

void ConstructOpenBoundary(OpenBoundaryHandle& ObjOpenBoundary, OpenBoundaryHandle& OpenBoundaryID,
                           ModuleBathymetry::BathymetryHandle ObjBathymetry,
                           ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap, ModuleTime::ComputeTimeHandle,
                           bool Tide, float InitialElevation, float SlowStart, int* STAT) {
    if (!Record("ConstructOpenBoundary", ModuleTime::DateTime{}, 0, STAT)) return;
    // Joining an existing record ignores the tide, elevation, slow start and map passed in; the
    // first construction decides them.
    if (ObjOpenBoundary) {
        AssociateAppHolder(ObjOpenBoundary, OpenBoundaryID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    auto* o = new OpenBoundaryObject;
    o->Header.Users = 1;
    o->Tide = Tide;
    o->InitialElevation = InitialElevation;
    o->SlowStart = SlowStart;
    // Without a map the sizes keep their defaults and these four fields are not allocated.
    if (ObjHorizontalMap) {
        o->Size = ObjHorizontalMap->Size;
        o->WorkSize = ObjHorizontalMap->WorkSize;
        // Allocated over the full Size, while Modify_OpenBoundary visits only WorkSize.
        const Bounds<2> b = BoundsOf(o->Size);
        for (Array2D<float>* a : {&o->ImposedElevation, &o->OldImposedElevation, &o->BoundaryVelocityU,
                                  &o->BoundaryVelocityV})
            a->Allocate(b, 0.0f);
    }
    // The handles are kept for the test to look at; the fake holds none of them.
    o->ObjBathymetry = ObjBathymetry;
    o->ObjHorizontalMap = ObjHorizontalMap;
    // Has to come after Size, Tide and InitialElevation are set, since the level is computed from
    // all three.
    ComputeReferenceLevel(*o);
    ObjOpenBoundary = o;
    OpenBoundaryID = o;
    SetStat(STAT, SUCCESS_);
}

void ComputeReferenceLevel(OpenBoundaryObject& o) {
    o.BoundaryReferenceLevel.Allocate(BoundsOf(o.Size), o.Tide ? 0.0f : o.InitialElevation);
}

void Modify_OpenBoundary(OpenBoundaryHandle o, const ModuleTime::DateTime& Time, int* STAT) {
    if (!Record("Modify_OpenBoundary", Time, 0, STAT)) return;
    Gated(Gate::Modify, HeaderOf(o), STAT, [&] {
        // Saved before the loop overwrites the levels; any later and the old field would already
        // hold new values.
        o->OldImposedElevation = o->ImposedElevation;
        double sum = 0.0;
        int count = 0;
        const Size2D& w = o->WorkSize;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (OpenPoint(*o, i, j)) {
                    // With the tide off the levels stay as the test filled them and only the mean
                    // is computed from them.
                    if (o->Tide) o->ImposedElevation(i, j) = fake::ScriptedLevel();
                    sum += o->ImposedElevation(i, j);
                    ++count;
                }
        // Averages the open points only: levels 1, 2 and 3 give 6 / 3 = 2. With no open point the
        // mean is 0, which also avoids dividing by zero.
        o->MeanLevel = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    });
}

void GetImposedElevation(OpenBoundaryHandle o, View2D& ImposedElevation, int* STAT) {
    if (!Record("GetImposedElevation", ModuleTime::DateTime{}, 0, STAT)) return;
    Lend(o, ImposedElevation, &OpenBoundaryObject::ImposedElevation, STAT);
}

void GetOpenBoundaryFieldB(OpenBoundaryHandle o, View2D& OldImposedElevation, int* STAT) {
    if (!Record("GetOpenBoundaryFieldB", ModuleTime::DateTime{}, 0, STAT)) return;
    Lend(o, OldImposedElevation, &OpenBoundaryObject::OldImposedElevation, STAT);
}

void GetOpenBoundaryFieldC(OpenBoundaryHandle o, View2D& BoundaryReferenceLevel, int* STAT) {
    if (!Record("GetOpenBoundaryFieldC", ModuleTime::DateTime{}, 0, STAT)) return;
    Lend(o, BoundaryReferenceLevel, &OpenBoundaryObject::BoundaryReferenceLevel, STAT);
}

void GetImposedDirectionalField(OpenBoundaryHandle o, View2D& Field, int Direction, int* STAT) {
    if (!Record("GetImposedDirectionalField", ModuleTime::DateTime{}, Direction, STAT)) return;
    // The gate is checked before the direction, so an instance that is not available answers with
    // the gate's status even when the direction is unknown too.
    if (!Enter(Gate::Accessor, HeaderOf(o), STAT)) return;
    if (Direction == DirectionX)
        Lend(o, Field, &OpenBoundaryObject::BoundaryVelocityU, STAT);
    else if (Direction == DirectionY)
        Lend(o, Field, &OpenBoundaryObject::BoundaryVelocityV, STAT);
    else
        SetStat(STAT, UNDEFINED_ERR_);
}

void GetDirectionCodes(OpenBoundaryHandle o, int* XCode, int* YCode, int* STAT) {
    if (!Record("GetDirectionCodes", ModuleTime::DateTime{}, 0, STAT)) return;
    CopyUnderReadLock(HeaderOf(o), OpenBoundaryLocks(), STAT,
                      [&] { HandOutCodes({{XCode, DirectionX}, {YCode, DirectionY}}); });
}

void GetImposedWaveOption(OpenBoundaryHandle o, bool& Value, int* STAT) {
    if (!Record("GetImposedWaveOption", ModuleTime::DateTime{}, 0, STAT)) return;
    // The answer is the tide flag given at construction.
    CopyUnderReadLock(HeaderOf(o), OpenBoundaryLocks(), STAT, [&] { Value = o->Tide; });
}

void GetBoundaryMeanLevel(OpenBoundaryHandle o, float& Value, int* STAT) {
    if (!Record("GetBoundaryMeanLevel", ModuleTime::DateTime{}, 0, STAT)) return;
    // Reads a single value through the accessor gate without taking a read lock, so there is
    // nothing to give back.
    Gated(Gate::Accessor, HeaderOf(o), STAT, [&] { Value = o->MeanLevel; });
}

void UngetOpenBoundary2D(OpenBoundaryHandle o, View2D& View, int* STAT) {
    if (!Record("UngetOpenBoundary2D", ModuleTime::DateTime{}, 0, STAT)) return;
    GiveBackView(HeaderOf(o), View, STAT, OpenBoundaryLocks());
}

// Not logged and not open to scripted failures, so a test can look at the lock state without
// adding to the calls it is checking.
void GetOpenBoundaryStatus(OpenBoundaryHandle o, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(o), Exists, ReadLocked, WriteLocked);
}

void KillOpenBoundary(OpenBoundaryHandle& ObjOpenBoundary, int* STAT) {
    if (!Record("KillOpenBoundary", ModuleTime::DateTime{}, 0, STAT)) return;
    KillHolder(ObjOpenBoundary, OpenBoundaryLocks(), STAT, [](OpenBoundaryHandle& o) {
        // Nothing unlocks this again, because the header that holds the lock state goes with the
        // record.
        Write_Lock(o);
        delete o;
    });
}

void AssociateOpenBoundary(OpenBoundaryHandle o, OpenBoundaryHandle& NewObjOpenBoundary) {
    AssociateAppHolder(o, NewObjOpenBoundary);
}

void DeassociateAppOpenBoundary(OpenBoundaryHandle& o) {
    // A null handle is left as it is.
    if (o) DeassociateHolder(o, OpenBoundaryLocks());
}

}  // namespace ModuleOpenBoundary

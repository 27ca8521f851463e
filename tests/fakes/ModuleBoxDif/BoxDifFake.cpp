/*
 * Answers the box-flux operations without integrating anything, so that a test can see what its
 * caller asked for. Each operation from StartBoxDif to DeassociateAppBoxDif first passes through
 * Record, which logs the call, tells the hook and looks for a scripted status; only when none is
 * found does the operation go on. StartBoxDif fills a new instance from Scripted(), and the
 * getters lend those arrays under a read lock that outlasts the call, until the matching Unget
 * operation gives the view back. BoxDif3D and BoxDif2D leave behind the property name that
 * GetBoxMatrix later hands out. The log, script, hook and list of instances are shared by the
 * whole process, and Reset clears all but the instances.
 */
#include "BoxDifFake.h"

#include "fakes/FakeLog.h"

#include "foundation/Text.h"
#include "support/ProcessState.h"

#include <algorithm>

namespace ModuleBoxDif {

using namespace tidra;

namespace fake {

namespace {
// The static lives inside the function, so it is built at first use and does not depend on the
// order in which source files initialise their globals.
std::vector<BoxDifHandle>& Instances() {
    static std::vector<BoxDifHandle> live;
    return live;
}
// Erases by address and keeps the order of the rest, which Live() promises. It must run before the
// delete, or Live() would list a freed instance.
void Forget(BoxDifHandle b) { std::erase(Instances(), b); }
}  // namespace

std::vector<BoxDifCall>& Calls() { return tidra::test::LogOf<BoxDifCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<BoxDifCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<BoxDifCall>().FailWith; }
Script& Scripted() {
    static Script script;
    return script;
}
std::function<void(std::string_view)>& OnCall() {
    static std::function<void(std::string_view)> hook;
    return hook;
}
std::vector<BoxDifHandle> Live() { return Instances(); }
// A null handle returns at once, so cleaning up twice through the same handle is harmless. Only
// the handle passed in is cleared: other holders of a shared instance keep the old address and
// must not use it again.
void Destroy(BoxDifHandle& ObjBoxDif) {
    if (!ObjBoxDif) return;
    Forget(ObjBoxDif);
    delete ObjBoxDif;
    ObjBoxDif = nullptr;
}
// Instances still alive are left alone, neither freed nor dropped from the list, so one that a
// case leaves behind still shows in Live() during the next.
void Reset() {
    Calls().clear();
    FailWith().clear();
    Scripted() = Script{};
    OnCall() = nullptr;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// Records the call; false (with the scripted status) when it is to fail.
bool Record(fake::BoxDifCall call, int* STAT) {
    // Copied out first because the call is moved into the log on the next line, and the name is
    // still needed for the journal, the hook and the lookup.
    const std::string name = call.Operation;
    fake::Calls().push_back(std::move(call));
    tidra::test::NoteInSequence("ModuleBoxDif", name);
    // The hook runs after the call is logged and before the scripted status is looked up. It
    // therefore finds this call at the end of Calls(), hears of failing calls too, and can still
    // script the answer to this very call.
    if (fake::OnCall()) fake::OnCall()("ModuleBoxDif::" + name);
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}
bool Record(const char* name, BoxDifHandle instance, int* STAT) {
    fake::BoxDifCall call;
    call.Operation = name;
    call.Instance = instance;
    return Record(std::move(call), STAT);
}

// Keeps an absent list apart from an empty one: a null or unallocated list gives nullopt, while an
// allocated list of no names gives an empty vector.
std::optional<std::vector<std::string>> Names(const NameList* names) {
    if (!names || !names->Allocated()) return std::nullopt;
    return std::vector<std::string>(names->begin(), names->end());
}

// The ordinary end of an instance: unlike fake::Destroy it takes the write lock first, so the lock
// checks apply before the memory goes. The handle comes by value, so only this local copy is set
// to null.
void Destroy(BoxDifHandle b) {
    Write_Lock(b);
    fake::Destroy(b);
}

}  // namespace

const LockTexts& BoxDifLocks() {
    static const LockTexts texts =
        MakeLockTexts(LockTemplate{.Module = "ModuleBoxDif", .Deassociate = "DeassociateAppBoxDif"});
    return texts;
}

void StartBoxDif(BoxDifHandle& ObjBoxDif, BoxDifHandle& NewObjBoxDif, ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                 ModuleGeometry::GeometryHandle& ObjGeometry, ModuleTime::ComputeTimeHandle ObjTime,
                 ModuleMap::MapHandle& ObjMap, ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
                 ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid, std::optional<float> Hmin,
                 std::optional<std::string_view> BoxFileName, std::optional<std::string_view> OutputFileName,
                 const NameList* PropertyNames, const NameList* RateNames, std::optional<bool> ExternalFluxes,
                 int* STAT) {
    fake::BoxDifCall call;
    call.Operation = "StartBoxDif";
    call.Instance = ObjBoxDif;
    call.Hmin = Hmin;
    if (BoxFileName) call.BoxFileName = std::string(*BoxFileName);
    if (OutputFileName) call.OutputFileName = std::string(*OutputFileName);
    call.PropertyNames = Names(PropertyNames);
    call.RateNames = Names(RateNames);
    call.ExternalFluxes = ExternalFluxes;
    call.ObjTime = ObjTime;
    call.ObjBathymetry = ObjBathymetry;
    call.ObjGeometry = ObjGeometry;
    call.ObjMap = ObjMap;
    call.ObjHorizontalMap = ObjHorizontalMap;
    call.ObjHorizontalGrid = ObjHorizontalGrid;
    if (!Record(std::move(call), STAT)) return;
    // A handle that already holds an instance is shared, not rebuilt: Users goes from 1 to 2, say,
    // both handles name the same record, and the script and the other arguments have no effect
    // beyond the log.
    if (ObjBoxDif) {
        ++ObjBoxDif->Header.Users;
        NewObjBoxDif = ObjBoxDif;
        SetStat(STAT, SUCCESS_);
        return;
    }
    auto* b = new BoxDifObject;
    fake::Instances().push_back(b);
    const fake::Script& s = fake::Scripted();
    b->Header.Users = 1;
    // The instance keeps trimmed names and turns a missing one into an empty string; the logged
    // call keeps the text as given and a missing name as nullopt.
    b->FileName = BoxFileName ? Trim(*BoxFileName) : std::string();
    b->OutputFileName = OutputFileName ? Trim(*OutputFileName) : std::string();
    b->NumberOfBoxes2D = s.NumberOfBoxes2D;
    b->NumberOfBoxes3D = s.NumberOfBoxes3D;
    b->Boxes2D = s.Boxes2D;
    b->Boxes3D = s.Boxes3D;
    // The matrix must take box numbers of either map, so the larger count sets its bounds. With 3
    // boxes in 2-D and 5 in 3-D, m is 5 and both indices run from 0 to 5; negative counts are
    // raised to 0.
    const int m = std::max(std::max(s.NumberOfBoxes2D, s.NumberOfBoxes3D), 0);
    b->BoxMatrix.Allocate(Bounds<2>{{0, 0}, {m, m}}, 0.0f);
    b->ObjTime = ObjTime;
    b->ObjBathymetry = ObjBathymetry;
    b->ObjGeometry = ObjGeometry;
    b->ObjMap = ObjMap;
    b->ObjHorizontalMap = ObjHorizontalMap;
    b->ObjHorizontalGrid = ObjHorizontalGrid;
    // The call was logged with a null instance, before there was one, and is completed here. This
    // relies on back() still being that call, so a hook must not call operations of this fake
    // during StartBoxDif.
    fake::Calls().back().Instance = b;
    NewObjBoxDif = b;
    SetStat(STAT, SUCCESS_);
}

void GetBoxDifStatus(BoxDifHandle ObjBoxDif, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    // The result is ignored on purpose of the signature: there is no status to answer with, so a
    // scripted failure does not change the flags reported.
    Record("GetBoxDifStatus", ObjBoxDif, nullptr);
    LockFlags(HeaderOf(ObjBoxDif), Exists, ReadLocked, WriteLocked);
}

void GetNumberOfBoxes(BoxDifHandle ObjBoxDif, int* NumberOfBoxes2D, int* NumberOfBoxes3D, int* STAT) {
    if (!Record("GetNumberOfBoxes", ObjBoxDif, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjBoxDif), BoxDifLocks(), STAT, [&] {
        if (NumberOfBoxes2D) *NumberOfBoxes2D = ObjBoxDif->NumberOfBoxes2D;
        if (NumberOfBoxes3D) *NumberOfBoxes3D = ObjBoxDif->NumberOfBoxes3D;
    });
}

void GetBoxes2D(BoxDifHandle ObjBoxDif, Boxes2DView& Boxes2D, int* STAT) {
    if (!Record("GetBoxes2D", ObjBoxDif, STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjBoxDif), STAT, [&] {
        // Taken here and not released here: the lock protects the lent array for as long as the
        // caller holds the view. A caller that skips UngetBoxDif2D leaves the instance read
        // locked.
        Read_Lock(ObjBoxDif);
        Boxes2D = ObjBoxDif->Boxes2D;
    });
}

void GetBoxes3D(BoxDifHandle ObjBoxDif, Boxes3DView& Boxes3D, int* STAT) {
    if (!Record("GetBoxes3D", ObjBoxDif, STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjBoxDif), STAT, [&] {
        Read_Lock(ObjBoxDif);
        Boxes3D = ObjBoxDif->Boxes3D;
    });
}

void GetBoxMatrix(BoxDifHandle ObjBoxDif, BoxMatrixView& BoxMatrix, std::string* Name, int* STAT) {
    if (!Record("GetBoxMatrix", ObjBoxDif, STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjBoxDif), STAT, [&] {
        Read_Lock(ObjBoxDif);
        BoxMatrix = ObjBoxDif->BoxMatrix;
        // Cut or padded to 128 characters, so a caller that compares the name has to allow for
        // trailing blanks.
        if (Name) *Name = CutPad(Trim(ObjBoxDif->PropertyName), 128);
    });
}

void UngetBoxDif2D(BoxDifHandle ObjBoxDif, Boxes2DView& View, int* STAT) {
    if (!Record("UngetBoxDif2D", ObjBoxDif, STAT)) return;
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

// Logged under the same name as the overload for the box map, so the log alone does not tell which
// view came back.
void UngetBoxDif2D(BoxDifHandle ObjBoxDif, BoxMatrixView& View, int* STAT) {
    if (!Record("UngetBoxDif2D", ObjBoxDif, STAT)) return;
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

void BoxDif3D(BoxDifHandle ObjBoxDif, tidra::Array3DView<const double> FluxX, tidra::Array3DView<const double> FluxY,
              tidra::Array3DView<const double> FluxZ, std::string_view Name, tidra::Array3DView<const double> Field3D,
              int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;  // the record's names are the test's
    fake::BoxDifCall call;
    call.Operation = "BoxDif3D";
    call.Instance = ObjBoxDif;
    // Only the addresses are kept. A test can check which arrays were passed, but must not read
    // values through them once the caller's arrays are gone.
    call.FluxX = FluxX.Data();
    call.FluxY = FluxY.Data();
    call.FluxZ = FluxZ.Data();
    call.Field3D = Field3D.Data();
    call.Name = std::string(Name);
    if (!Record(std::move(call), STAT)) return;
    // Remembered for GetBoxMatrix, so the name it gives is that of the last integration, 2-D or
    // 3-D. A scripted failure returns earlier and leaves the previous name.
    if (ObjBoxDif) ObjBoxDif->PropertyName = std::string(Name);
    SetStat(STAT, SUCCESS_);
}

void BoxDif2D(BoxDifHandle ObjBoxDif, tidra::Array2DView<const double> FluxX2D,
              tidra::Array2DView<const double> FluxY2D, std::string_view Name,
              tidra::Array2DView<const double> Field2D, int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;  // the record's names are the test's
    fake::BoxDifCall call;
    call.Operation = "BoxDif2D";
    call.Instance = ObjBoxDif;
    call.FluxX = FluxX2D.Data();
    call.FluxY = FluxY2D.Data();
    call.Field2D = Field2D.Data();
    call.Name = std::string(Name);
    if (!Record(std::move(call), STAT)) return;
    if (ObjBoxDif) ObjBoxDif->PropertyName = std::string(Name);
    SetStat(STAT, SUCCESS_);
}

namespace {
// Shared by the 3-D and 2-D rate operations, which differ only in the name logged. The rate's name
// goes to the log alone and never replaces PropertyName; a null instance is logged and then
// answered with NOT_CONSTRUCTED_.
void RecordRate(const char* operation, BoxDifHandle ObjBoxDif, std::string_view RateName, const float* rate,
                int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;  // the record's names are the test's
    fake::BoxDifCall call;
    call.Operation = operation;
    call.Instance = ObjBoxDif;
    call.Rate = rate;
    call.Name = std::string(RateName);
    if (!Record(std::move(call), STAT)) return;
    SetStat(STAT, ObjBoxDif ? SUCCESS_ : NOT_CONSTRUCTED_);
}
}  // namespace

void BoxDifWqRate3D(BoxDifHandle ObjBoxDif, std::string_view RateName, tidra::Array3DView<const float> Rate3D,
                    int* STAT) {
    RecordRate("BoxDifWqRate3D", ObjBoxDif, RateName, Rate3D.Data(), STAT);
}

void BoxDifWqRate2D(BoxDifHandle ObjBoxDif, std::string_view RateName, tidra::Array2DView<const float> Rate2D,
                    int* STAT) {
    RecordRate("BoxDifWqRate2D", ObjBoxDif, RateName, Rate2D.Data(), STAT);
}

void BoxDifOutPut(BoxDifHandle ObjBoxDif, int OutputNumber, int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;  // the record's names are the test's
    fake::BoxDifCall call;
    call.Operation = "BoxDifOutPut";
    call.Instance = ObjBoxDif;
    call.OutputNumber = OutputNumber;
    if (Record(std::move(call), STAT)) SetStat(STAT, SUCCESS_);
}

void UngetBoxDif3D(BoxDifHandle ObjBoxDif, Boxes3DView& View, int* STAT) {
    if (!Record("UngetBoxDif3D", ObjBoxDif, STAT)) return;
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

void KillBoxDif(BoxDifHandle& ObjBoxDif, int* STAT) {
    // A scripted failure returns before the holder is touched, so the instance stays in Live() and
    // the test has to free it with fake::Destroy.
    if (!Record("KillBoxDif", ObjBoxDif, STAT)) return;
    KillHolder(ObjBoxDif, BoxDifLocks(), STAT, [](BoxDifHandle b) { Destroy(b); });
}

void DeassociateAppBoxDif(BoxDifHandle& ObjBoxDif, int* STAT) {
    if (!Record("DeassociateAppBoxDif", ObjBoxDif, STAT)) return;
    // Tested after the call is logged, so an attempt on a null handle is still seen by the test.
    if (!ObjBoxDif) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    DeassociateHolder(ObjBoxDif, BoxDifLocks());
    SetStat(STAT, SUCCESS_);
}

void Ready(BoxDifHandle ObjBoxDif, int& ready) { ready = ReadyState(HeaderOf(ObjBoxDif)); }
// The tidra:: prefix selects the lock that works on a header; this function only supplies the
// header and the module's own texts.
void Write_Lock(BoxDifHandle ObjBoxDif) { tidra::Write_Lock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Write_Unlock(BoxDifHandle ObjBoxDif) { tidra::Write_Unlock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Read_Lock(BoxDifHandle ObjBoxDif) { tidra::Read_Lock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Read_Unlock(BoxDifHandle ObjBoxDif) { tidra::Read_Unlock(HeaderOf(ObjBoxDif), BoxDifLocks()); }

}  // namespace ModuleBoxDif

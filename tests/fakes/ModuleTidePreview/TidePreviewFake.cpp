/*
 * Builds tide preview records whose three lists hold zeros or the values of a filler that the test
 * supplies. Construction, lending, giving back and killing pass through Record first and go on
 * only when it returns true. The lists are then lent as views under read locks, which
 * UngetTidePreview releases one at a time. Reset empties the call log, the scripted answers and
 * the filler.
 */
#include "TidePreviewFake.h"

#include "fakes/FakeLog.h"
#include "support/ProcessState.h"

#include <algorithm>

namespace ModuleTidePreview {

using namespace tidra;

namespace fake {

std::vector<TidePreviewCall>& Calls() { return tidra::test::LogOf<TidePreviewCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<TidePreviewCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<TidePreviewCall>().FailWith; }
// Handed out by reference so that a test can assign its function; while it is empty,
// ConstructTidePreview leaves the lists at zero.
Filler& Fill() {
    static Filler filler;
    return filler;
}
void Reset() {
    Calls().clear();
    FailWith().clear();
    Fill() = nullptr;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {
// Callers return at once on false without touching STAT, so the status of a scripted failure has
// to come from NoteCall.
bool Record(fake::TidePreviewCall call, int* STAT) {
    return tidra::test::NoteCall("ModuleTidePreview", std::move(call), STAT);
}
}  // namespace

const LockTexts& TidePreviewLocks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleTidePreview", .Deassociate = "DeassociateAppTidePreview",
                                     .WriteUnlockTail = "  "});
        return t;
    }();
    return texts;
}

void Ready(TidePreviewHandle p, int& ready) { ready = ReadyState(HeaderOf(p)); }
void Write_Lock(TidePreviewHandle p) { tidra::Write_Lock(HeaderOf(p), TidePreviewLocks()); }
void Write_Unlock(TidePreviewHandle p) { tidra::Write_Unlock(HeaderOf(p), TidePreviewLocks()); }
void Read_Lock(TidePreviewHandle p) { tidra::Read_Lock(HeaderOf(p), TidePreviewLocks()); }
void Read_Unlock(TidePreviewHandle p) { tidra::Read_Unlock(HeaderOf(p), TidePreviewLocks()); }

void ConstructTidePreview(TidePreviewHandle& ObjTidePreview, TidePreviewHandle& TidePreviewID,
                          ModuleBathymetry::BathymetryHandle ObjBathymetry, ModuleTime::ComputeTimeHandle,
                          std::span<const ModuleTime::DateTime> OutputInstants, int N, std::optional<float> X,
                          std::optional<float> Y, int* STAT) {
    // Limits N to the instants really given: N = 5 with three instants gives 3, and N = -1 gives
    // 0. The inner cap of 2^30 keeps the cast to int in range for a huge span.
    const int instants = std::clamp(N, 0, static_cast<int>(std::min<std::size_t>(OutputInstants.size(), 1u << 30)));
    fake::TidePreviewCall call{"ConstructTidePreview",
                               {OutputInstants.begin(), OutputInstants.begin() + instants},
                               X.has_value() && Y.has_value()};
    if (!Record(std::move(call), STAT)) return;
    // Constructing on a handle already set shares its record: the new instants go into the
    // recorded call, but the lists keep their size and values.
    if (ObjTidePreview) {
        AssociateAppHolder(ObjTidePreview, TidePreviewID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    auto* p = new TidePreviewRecord;
    p->Header.Users = 1;
    p->ObjBathymetry = ObjBathymetry;  // kept for the test to look at, not held
    // The lists count from 1, so entry k belongs to OutputInstants[k - 1]; with no instants the
    // bounds run from 1 to 0 and the filler is not called.
    const Bounds<1> b{{1}, {instants}};
    p->TideLevel.Allocate(b, 0.0f);
    p->TidalRange.Allocate(b, 0.0f);
    p->TimeSinceHighWater.Allocate(b, 0.0f);
    if (fake::Fill())
        for (int k = 1; k <= instants; ++k)
            fake::Fill()(k, OutputInstants[static_cast<std::size_t>(k - 1)], p->TideLevel(k), p->TidalRange(k),
                         p->TimeSinceHighWater(k));
    ObjTidePreview = p;
    TidePreviewID = p;
    SetStat(STAT, SUCCESS_);
}

void GetTidePreview(TidePreviewHandle p, ListView* TideLevel, ListView* TidalRange, ListView* TimeSinceHighWater,
                    int* STAT) {
    if (!Record({"GetTidePreview", {}, false}, STAT)) return;
    Gated(Gate::Accessor, HeaderOf(p), STAT, [&] {
        // A null view is skipped and takes no lock. Asking for all three views takes three read
        // locks, so three UngetTidePreview calls are needed to release them.
        auto lend = [&](ListView* view, const Array1D<float>& list) {
            if (!view) return;
            Read_Lock(p);
            *view = ListView(list);
        };
        lend(TideLevel, p->TideLevel);
        lend(TidalRange, p->TidalRange);
        lend(TimeSinceHighWater, p->TimeSinceHighWater);
    });
}

void UngetTidePreview(TidePreviewHandle p, int* STAT) {
    if (!Record({"UngetTidePreview", {}, false}, STAT)) return;
    Gated(Gate::Release, HeaderOf(p), STAT, [&] { Read_Unlock(p); });
}

void KillTidePreview(TidePreviewHandle& ObjTidePreview, int* STAT) {
    if (!Record({"KillTidePreview", {}, false}, STAT)) return;
    // The write lock is taken while the record still exists, because the lock works on the header
    // inside it.
    KillHolder(ObjTidePreview, TidePreviewLocks(), STAT, [](TidePreviewHandle& p) {
        Write_Lock(p);
        delete p;
    });
}

void DeassociateAppTidePreview(TidePreviewHandle& p) {
    if (p) DeassociateHolder(p, TidePreviewLocks());
}

void AssociateTidePreview(TidePreviewHandle p, TidePreviewHandle& NewObjTidePreview) {
    AssociateAppHolder(p, NewObjTidePreview);
}

void GetTidePreviewStatus(TidePreviewHandle p, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(p), Exists, ReadLocked, WriteLocked);
}

}  // namespace ModuleTidePreview

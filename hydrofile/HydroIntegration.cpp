/*
 * Keeps running means of horizontal fluxes and discharges over time windows longer than the model
 * step, and derives the vertical flux when a window ends. A caller takes a handle, registers
 * periods by length and cell bounds, then passes the fields of successive model steps to
 * ModifyHydroIntegration, which starts, accumulates and closes periods by comparing the current
 * time with their stored times. The periods of an instance share its header, so one lock covers
 * them together. Accessors lend a period's arrays under read locks that the Unget routines give
 * back.
 */
#include "hydrofile/HydroIntegration.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"

#include <string>

namespace ModuleHydroIntegration {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
namespace MT = ModuleTime;

// ---------------------------------------------------------------------------
// Status and locks: "Module", no full stop, and every misuse a fatal report.

const LockTexts& HydroIntegrationLocks() {
    // Built on the first call and shared by later ones. The general texts come first, because the
    // numbered stop texts below overwrite entries that MakeLockTexts has filled.
    static const LockTexts texts = [] {
        LockTemplate shape{.Module = "ModuleHydroIntegration",
                           .StopForm = "Subroutine {routine}; Module {module}. ERR{nn}",
                           .Deassociate = "DeassociateObjHydroIntegration"};
        LockTexts t = MakeLockTexts(shape);
        // Gives one check its own error number. Numbering restarts per routine, so read unlock
        // uses 1 to 3 and deassociation has its own 1.
        auto number = [&](LockCheck c, std::string_view routine, int nn) {
            t[c].StopText = FormatStop(shape.StopForm, routine, shape.Module, nn);
        };
        number(LockCheck::ReadUnlockNotReadLocked, shape.ReadUnlock, 1);
        number(LockCheck::ReadUnlockWriteLocked, shape.ReadUnlock, 2);
        number(LockCheck::ReadUnlockNegativeReaders, shape.ReadUnlock, 3);
        number(LockCheck::DeassociateNegativeUsers, shape.Deassociate, 1);
        t[LockCheck::DeassociateNegativeUsers].EmptyLineFirst = false;
        return t;
    }();
    return texts;
}

namespace {

void Report(const std::string& text) { ReportError(FATAL, INTERNAL, text); }

// The period with this length over these bounds, or null.
IntegrationPeriod* Find(HydroIntegrationInstance& o, float dt, const Size3D& w) {
    // Length and bounds together form the key, and the length is compared as an exact float. A
    // caller must therefore pass the same value and the same unwidened bounds that it registered.
    for (IntegrationPeriod& p : o.Periods)
        if (p.WorkSize == w && p.IntegrationDT == dt) return &p;
    return nullptr;
}

// For accessors, where asking for an unregistered period is a fatal error and not a status code.
// The dereference relies on the fatal report not returning.
IntegrationPeriod& FindOrStop(HydroIntegrationInstance& o, float dt, const Size3D& w, const char* routine) {
    IntegrationPeriod* p = Find(o, dt, w);
    if (!p) Report(std::string(routine) + " - ModuleHydroIntegration - ERR01");
    return *p;
}

// One extra layer on each side of the cells: bounds 1..10 become 0..11. The faces at IUB + 1, JUB
// + 1 and KUB + 1 need the upper layer, since a cell's far face is stored under the next index.
Size3D PeriodSize(const Size3D& w) { return {w.ILB - 1, w.IUB + 1, w.JLB - 1, w.JUB + 1, w.KLB - 1, w.KUB + 1}; }

// Testing two opposite corners is enough because the array is a box. An empty range counts as
// held, as the loops over it read nothing.
template <class A>
bool Holds(const A& a, int ilb, int iub, int jlb, int jub, int klb, int kub) {
    if (iub < ilb || jub < jlb || kub < klb) return true;
    return a.Contains(ilb, jlb, klb) && a.Contains(iub, jub, kub);
}

}  // namespace

void Ready(HydroIntegrationHandle h, int& ready) { ready = ReadyState(HeaderOf(h)); }
void Write_Lock(HydroIntegrationHandle h) { tidra::Write_Lock(HeaderOf(h), HydroIntegrationLocks(), false, &Report); }
void Write_Unlock(HydroIntegrationHandle h) { tidra::Write_Unlock(HeaderOf(h), HydroIntegrationLocks(), &Report); }
void Read_Lock(HydroIntegrationHandle h) { tidra::Read_Lock(HeaderOf(h), HydroIntegrationLocks(), &Report); }
void Read_Unlock(HydroIntegrationHandle h) { tidra::Read_Unlock(HeaderOf(h), HydroIntegrationLocks(), &Report); }

// ---------------------------------------------------------------------------
// Holders.

void StartHydroIntegration(HydroIntegrationHandle& ObjHydroIntegration, HydroIntegrationHandle& HydroIntegrationID,
                           int* STAT) {
    // Tested before HydroIntegrationID is written, since both references may name one variable.
    // Every start adds a user, so it has to be matched by a kill.
    if (!ObjHydroIntegration) {
        auto* o = new HydroIntegrationInstance();
        Write_Lock(o);
        HydroIntegrationID = o;
        ++o->Header.Users;
        Write_Unlock(o);
    } else {
        HydroIntegrationHandle existing = ObjHydroIntegration;
        HydroIntegrationID = existing;
        ++existing->Header.Users;
    }
    SetStat(STAT, SUCCESS_);
}

void DeassociateObjHydroIntegration(HydroIntegrationHandle& h) { DeassociateHolder(h, HydroIntegrationLocks()); }

void KillHydroIntegration(HydroIntegrationHandle& h, int* STAT) {
    // The callback is for the last holder. It clears the handle through the reference, and no
    // unlock follows because the lock disappears with the instance.
    KillHolder(h, HydroIntegrationLocks(), STAT, [](HydroIntegrationHandle& last) {
        Write_Lock(last);
        last->Header.Users = 0;
        delete last;
        last = nullptr;
    });
}

// ---------------------------------------------------------------------------
// Periods.

void AddHydroIntegrationPeriod(HydroIntegrationHandle h, int ILB, int IUB, int JLB, int JUB, int KLB, int KUB,
                               float IntegrationDT, const MT::DateTime& CurrentTime, float DT,
                               Array2DView<const int> BoundaryPoints2D, int* STAT) {
    Gated(Gate::Modify, HeaderOf(h), STAT, [&] {
        Write_Lock(h);
        const Size3D w{ILB, IUB, JLB, JUB, KLB, KUB};
        // A repeated registration changes nothing: the existing period keeps its DT, its times and
        // its boundary points, even if the call brings different ones.
        if (!Find(*h, IntegrationDT, w)) {
            IntegrationPeriod p;
            p.IntegrationDT = IntegrationDT;
            p.DT = DT;
            p.WorkSize = w;
            // The first window opens one step after registration. Registered at time 0 with DT 10,
            // the period starts accumulating in the call for time 10, whose fields cover the step
            // from 0 to 10.
            p.StartTime = MT::TimePlusSeconds(CurrentTime, DT);
            p.EndTime = CurrentTime;
            p.StepCount = 0;
            const Size3D s = PeriodSize(w);
            const Bounds<2> b2 = BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB});
            const Bounds<3> b3 = BoundsOf(s);
            const AllocationStop stop =
                AllocationStop::Report(INTERNAL, "AddHydroIntegrationPeriod - ModuleHydroIntegration - ERR01");
            // The start volume holds the null marker until the first window opens, while fluxes
            // and flags begin at zero. The arrays have the widened extent, not that of WorkSize.
            AllocateOrStop({
                AllocationRow(p.BoundaryPoints2D, b2, 0, stop),
                AllocationRow(p.StartVolume, b3, static_cast<double>(NullReal), stop),
                AllocationRow(p.WaterFluxX, b3, 0.0, stop),
                AllocationRow(p.WaterFluxY, b3, 0.0, stop),
                AllocationRow(p.WaterFluxZ, b3, 0.0, stop),
                AllocationRow(p.Discharges, b3, 0.0, stop),
                AllocationRow(p.ComputeFacesU3D, b3, 0, stop),
                AllocationRow(p.ComputeFacesV3D, b3, 0, stop),
                AllocationRow(p.ComputeFacesW3D, b3, 0, stop),
                AllocationRow(p.OpenPoints3D, b3, 0, stop),
            });
            // By index over the period's own extent: with a window this is a
            // part of the map's array.
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i)
                    p.BoundaryPoints2D(i, j) = BoundaryPoints2D.Contains(i, j) ? BoundaryPoints2D(i, j) : 0;
            // List elements do not move when others are added, so references to earlier periods
            // stay valid.
            h->Periods.push_back(std::move(p));
        }
        Write_Unlock(h);
    });
}

namespace {

// Opens a window: takes the volumes from before the step and clears what the previous window left.
// Results of a closed period, the vertical flux included, are thus available only until the next
// window opens.
void StartPeriod(IntegrationPeriod& p, const View3DReal8& volumeOld, const MT::DateTime& now) {
    p.StepCount = 0;
    const Size3D s = PeriodSize(p.WorkSize);
    // The outer layer may lie outside the caller's array, so elements it does not hold are stored
    // as zero.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i)
                p.StartVolume(i, j, k) = volumeOld.Contains(i, j, k) ? volumeOld(i, j, k) : 0.0;
    p.WaterFluxX.Fill(0.0);
    p.WaterFluxY.Fill(0.0);
    p.WaterFluxZ.Fill(0.0);
    p.Discharges.Fill(0.0);
    p.ComputeFacesU3D.Fill(0);
    p.ComputeFacesV3D.Fill(0);
    p.ComputeFacesW3D.Fill(0);
    p.OpenPoints3D.Fill(0);
    // The opening step already counts towards the window, hence the subtraction of DT. With DT 10
    // and length 60, opening at 10 gives an end at 60, after six steps.
    p.EndTime = MT::TimePlusSeconds(now, p.IntegrationDT - p.DT);
}

// Adds one step to the running means, with equal weight for each step, so the means are usable
// before the window closes. With n = 2, a mean of 3 and a new value of 6, the result is (3 * 2 +
// 6) / 3 = 4.
void Accumulate(IntegrationPeriod& p, const View3DReal8& fx, const View3DReal8& fy, const View3DReal8& dq,
                const View3DInt& fu, const View3DInt& fv) {
    const Size3D& w = p.WorkSize;
    const double n = p.StepCount;
    p.StepCount += 1;
    const double n1 = n + 1.0;
    // Runs one past the cells in i and j to include the far faces, which the balance in
    // ClosePeriod reads.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                p.WaterFluxX(i, j, k) = (p.WaterFluxX(i, j, k) * n + fx(i, j, k)) / n1;
                p.WaterFluxY(i, j, k) = (p.WaterFluxY(i, j, k) * n + fy(i, j, k)) / n1;
                // Flags are not averaged: a face open in a single step stays marked for the rest
                // of the window.
                if (fu(i, j, k) > 0) p.ComputeFacesU3D(i, j, k) = 1;
                if (fv(i, j, k) > 0) p.ComputeFacesV3D(i, j, k) = 1;
            }
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) p.Discharges(i, j, k) = (p.Discharges(i, j, k) * n + dq(i, j, k)) / n1;
}

// Completes the window from the averaged fields: vertical flux first, then open vertical faces,
// then open cells, which depend on those faces.
void ClosePeriod(IntegrationPeriod& p, const View3DReal8& volumeNew) {
    const Size3D& w = p.WorkSize;
    const double dt = p.IntegrationDT;
    // Works upwards from the bottom face, which StartPeriod set to zero, so k must ascend: each
    // layer needs the flux just found below it. Upward flux is net inflow minus storage. With
    // inflow 5, outflow 3, a volume gain of 60 over dt 60 and nothing else, it is 5 - 3 - 1 = 1.
    // Boundary columns get zero through the leading factor.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                p.WaterFluxZ(i, j, k + 1) =
                    (1 - p.BoundaryPoints2D(i, j)) *
                    (p.WaterFluxZ(i, j, k) + p.WaterFluxX(i, j, k) - p.WaterFluxX(i, j + 1, k) + p.WaterFluxY(i, j, k) -
                     p.WaterFluxY(i + 1, j, k) - (volumeNew(i, j, k) - p.StartVolume(i, j, k)) / dt +
                     p.Discharges(i, j, k));
    // A vertical face opens when the cell beneath it has an open lateral face. Stopping at KUB - 1
    // leaves the top face closed, and the bottom face is not set either.
    for (int k = w.KLB; k <= w.KUB - 1; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (p.ComputeFacesU3D(i, j, k) + p.ComputeFacesU3D(i, j + 1, k) + p.ComputeFacesV3D(i, j, k) +
                        p.ComputeFacesV3D(i + 1, j, k) > 0)
                    p.ComputeFacesW3D(i, j, k + 1) = 1;
    // A cell is open when at least one of its six faces was open during the window.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (p.ComputeFacesU3D(i, j, k) + p.ComputeFacesU3D(i, j + 1, k) + p.ComputeFacesV3D(i, j, k) +
                        p.ComputeFacesV3D(i + 1, j, k) + p.ComputeFacesW3D(i, j, k) + p.ComputeFacesW3D(i, j, k + 1) >
                    0)
                    p.OpenPoints3D(i, j, k) = 1;
    // The next window begins one step after this one ends: closing at 60 with DT 10 gives 70, so
    // no step is counted twice or left out.
    p.StartTime = MT::TimePlusSeconds(p.EndTime, p.DT);
}

}  // namespace

// Must be called at times that hit the stored start and end exactly, with steps of the registered
// DT; a window length that is not a multiple of DT misses its end.
void ModifyHydroIntegration(HydroIntegrationHandle h, View3DReal8 WaterFluxX, View3DReal8 WaterFluxY,
                            View3DReal8 DischargeFlow, View3DInt ComputeFacesU, View3DInt ComputeFacesV,
                            View3DReal8 VolumeNew, View3DReal8 VolumeOld, const MT::DateTime& CurrentTime, int* STAT) {
    Gated(Gate::Modify, HeaderOf(h), STAT, [&] {
        ScopedWriteLock lock(HeaderOf(h), HydroIntegrationLocks());
        for (IntegrationPeriod& p : h->Periods) {
            // The fields must hold every element the period reads.
            const Size3D& w = p.WorkSize;
            // Fluxes and faces need one row and column beyond the cells, the cell fields do not.
            // VolumeOld is left out because StartPeriod checks it element by element.
            const bool held = Holds(WaterFluxX, w.ILB, w.IUB + 1, w.JLB, w.JUB + 1, w.KLB, w.KUB) &&
                              Holds(WaterFluxY, w.ILB, w.IUB + 1, w.JLB, w.JUB + 1, w.KLB, w.KUB) &&
                              Holds(ComputeFacesU, w.ILB, w.IUB + 1, w.JLB, w.JUB + 1, w.KLB, w.KUB) &&
                              Holds(ComputeFacesV, w.ILB, w.IUB + 1, w.JLB, w.JUB + 1, w.KLB, w.KUB) &&
                              Holds(DischargeFlow, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB) &&
                              Holds(VolumeNew, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB);
            if (!held)
                Report("ModifyHydroIntegration - ModuleHydroIntegration - the fields do not cover the period");
            // The order matters: opening resets the means before this step is added, and closing
            // needs this step included. When the window is as long as DT, all three happen in one
            // call.
            if (MT::TimeEqual(CurrentTime, p.StartTime)) StartPeriod(p, VolumeOld, CurrentTime);
            Accumulate(p, WaterFluxX, WaterFluxY, DischargeFlow, ComputeFacesU, ComputeFacesV);
            if (MT::TimeEqual(CurrentTime, p.EndTime)) ClosePeriod(p, VolumeNew);
        }
        lock.Release();
    });
}

// ---------------------------------------------------------------------------
// Accessors.

namespace {

// A null pointer means the array is not wanted and takes no lock, so the caller releases exactly
// as many views as it asked for.
template <class View, class Array>
void Lend(HydroIntegrationHandle h, View* view, Array& a) {
    if (!view) return;
    Read_Lock(h);
    *view = View(a);
}

}  // namespace

// The horizontal fluxes are means so far, but the vertical flux stays zero from the opening of a
// window until it closes.
void GetHydroIntegrationWaterFluxes(HydroIntegrationHandle h, float IntegrationDT, int ILB, int IUB, int JLB, int JUB,
                                    int KLB, int KUB, View3DReal8* WaterFluxX, View3DReal8* WaterFluxY,
                                    View3DReal8* WaterFluxZ, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(h), STAT, [&] {
        IntegrationPeriod& p =
            FindOrStop(*h, IntegrationDT, {ILB, IUB, JLB, JUB, KLB, KUB}, "GetHydroIntegrationWaterFluxes");
        Lend(h, WaterFluxX, p.WaterFluxX);
        Lend(h, WaterFluxY, p.WaterFluxY);
        Lend(h, WaterFluxZ, p.WaterFluxZ);
    });
}

// The U and V flags build up during a window; the W flags and open points are filled only at its
// close.
void GetHydroIntegrationComputeFaces(HydroIntegrationHandle h, float IntegrationDT, int ILB, int IUB, int JLB,
                                     int JUB, int KLB, int KUB, View3DInt* ComputeFacesU, View3DInt* ComputeFacesV,
                                     View3DInt* ComputeFacesW, View3DInt* OpenPoints, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(h), STAT, [&] {
        IntegrationPeriod& p =
            FindOrStop(*h, IntegrationDT, {ILB, IUB, JLB, JUB, KLB, KUB}, "GetHydroIntegrationWaterFluxes");
        Lend(h, ComputeFacesU, p.ComputeFacesU3D);
        Lend(h, ComputeFacesV, p.ComputeFacesV3D);
        Lend(h, ComputeFacesW, p.ComputeFacesW3D);
        Lend(h, OpenPoints, p.OpenPoints3D);
    });
}

// Lends the volume at the start of the window, not the current one.
void GetHydroIntegrationVolume(HydroIntegrationHandle h, float IntegrationDT, int ILB, int IUB, int JLB, int JUB,
                               int KLB, int KUB, View3DReal8* Volume, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(h), STAT, [&] {
        IntegrationPeriod& p =
            FindOrStop(*h, IntegrationDT, {ILB, IUB, JLB, JUB, KLB, KUB}, "GetHydroIntegrationWaterFluxes");
        Lend(h, Volume, p.StartVolume);
    });
}

void GetHydroIntegrationDischarges(HydroIntegrationHandle h, float IntegrationDT, int ILB, int IUB, int JLB, int JUB,
                                   int KLB, int KUB, View3DReal8* Discharges, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(h), STAT, [&] {
        IntegrationPeriod& p =
            FindOrStop(*h, IntegrationDT, {ILB, IUB, JLB, JUB, KLB, KUB}, "GetHydroIntegrationDischarges");
        Lend(h, Discharges, p.Discharges);
    });
}

// Gives back one lock for one view. The view is emptied inside the gate, so a refused call leaves
// it as it was.
void UngetHydroIntegration3Dinteger(HydroIntegrationHandle h, View3DInt& View, int* STAT) {
    Gated(Gate::Release, HeaderOf(h), STAT, [&] {
        View.Clear();
        Read_Unlock(h);
    });
}

// Counterpart for the real arrays: fluxes, start volume and discharges.
void UngetHydroIntegration3Dreal8(HydroIntegrationHandle h, View3DReal8& View, int* STAT) {
    Gated(Gate::Release, HeaderOf(h), STAT, [&] {
        View.Clear();
        Read_Unlock(h);
    });
}

void GetHydroIntegrationStatus(HydroIntegrationHandle h, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(h), Exists, ReadLocked, WriteLocked);
}

void GetHydroIntegrationStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2,
                                    int* READ_LOCKED, int* WRITE_LOCKED, int* IDLE, int* NO_USERS) {
    HandOutStandardCodes(UNDEFINED_ERR, SUCCESS, NOT_CONSTRUCTED, CODE_2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS);
}

}  // namespace ModuleHydroIntegration

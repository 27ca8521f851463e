// ModuleAdvectionDiffusion: the instance, its construction, the flux
// accessors, the boundary-condition codes, destruction and the locks.
#include "transport/AdvectionDiffusion.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ModuleAdvectionDiffusion {

using namespace tidra;

namespace {

constexpr std::string_view ModuleName = "ModuleAdvectionDiffusion";

// Builds the text that names a stop, routine first: StopText("KillTransporte", 5) gives
// "KillTransporte - ModuleAdvectionDiffusion - " followed by ErrText(5). The number is the part
// that tells two stops of one routine apart.
std::string StopText(std::string_view routine, int number) {
    return std::string(routine) + " - " + std::string(ModuleName) + " - " + ErrText(number);
}

AllocationStop Plain(std::string_view routine, int number) { return AllocationStop::Plain(StopText(routine, number)); }

// Starting values for the rows of ArrayRows, one per element type. They carry NullReal rather than
// 0, so a cell that no step has computed is not mistaken for a true zero flux or coefficient.
constexpr StencilCoefs FillStencil{NullReal, NullReal, NullReal, NullReal, NullReal};
constexpr DirectionTriple FillTriple{NullReal, NullReal, NullReal};
// The widened NullReal, so that the double arrays start from the same value as the float ones.
constexpr double Fill8 = static_cast<double>(NullReal);

// The 21 arrays of the instance in the order of their allocation, each with
// the stop of its allocation and of its release.
std::vector<AllocationRow> ArrayRows(AdvectionDiffusionObject& a) {
    // Every bound below comes from a.Size, so Size must be filled before the first call and stay
    // unchanged until the release.
    const Bounds<3> b = BoundsOf(a.Size);
    const int lb = std::min({a.Size.ILB, a.Size.JLB, a.Size.KLB});
    const int ub = std::max({a.Size.IUB, a.Size.JUB, a.Size.KUB});
    const Bounds<1> v{{lb}, {ub}};
    constexpr std::string_view alloc = "AllocateVariables";
    constexpr std::string_view kill = "KillTransporte";
    std::vector<AllocationRow> rows;
    // The allocation numbers run from 9 to 29 in row order, but the release numbers do not:
    // OpenBoundaryFlux is 24 here and 13 there. KillTransporte uses 1, 2, 3, 5 and 27 for its
    // other releases, so a new row needs a number still free in both routines.
    rows.emplace_back(a.DiffusionCoef, b, FillTriple, Plain(alloc, 9), Plain(kill, 6));
    rows.emplace_back(a.AdvFluxX, b, Fill8, Plain(alloc, 10), Plain(kill, 7));
    rows.emplace_back(a.AdvFluxY, b, Fill8, Plain(alloc, 11), Plain(kill, 8));
    rows.emplace_back(a.AdvFluxZ, b, Fill8, Plain(alloc, 12), Plain(kill, 9));
    rows.emplace_back(a.DifFluxX, b, Fill8, Plain(alloc, 13), Plain(kill, 10));
    rows.emplace_back(a.DifFluxY, b, Fill8, Plain(alloc, 14), Plain(kill, 11));
    rows.emplace_back(a.DifFluxZ, b, Fill8, Plain(alloc, 15), Plain(kill, 12));
    // The seven stencil arrays weigh most. One StencilCoefs is a double and four floats, 24 bytes
    // where these take 8 and 4, which makes 168 bytes a cell for the seven, or 84 million bytes on
    // 500,000 cells.
    rows.emplace_back(a.CoefTotal, b, FillStencil, Plain(alloc, 16), Plain(kill, 14));
    rows.emplace_back(a.CoefVerticalDiffusion, b, FillStencil, Plain(alloc, 17), Plain(kill, 15));
    rows.emplace_back(a.CoefVerticalAdvection, b, FillStencil, Plain(alloc, 18), Plain(kill, 16));
    rows.emplace_back(a.CoefHorizontalDiffusionXX, b, FillStencil, Plain(alloc, 19), Plain(kill, 17));
    rows.emplace_back(a.CoefHorizontalAdvectionXX, b, FillStencil, Plain(alloc, 20), Plain(kill, 18));
    rows.emplace_back(a.CoefHorizontalDiffusionYY, b, FillStencil, Plain(alloc, 21), Plain(kill, 19));
    rows.emplace_back(a.CoefHorizontalAdvectionYY, b, FillStencil, Plain(alloc, 22), Plain(kill, 20));
    rows.emplace_back(a.TI, b, NullReal, Plain(alloc, 23), Plain(kill, 21));
    rows.emplace_back(a.OpenBoundaryFlux, b, Fill8, Plain(alloc, 24), Plain(kill, 13));
    rows.emplace_back(a.D, b, NullReal, Plain(alloc, 25), Plain(kill, 22));
    rows.emplace_back(a.E, b, Fill8, Plain(alloc, 26), Plain(kill, 23));
    rows.emplace_back(a.F, b, NullReal, Plain(alloc, 27), Plain(kill, 24));
    // The last two rows cross their numbers: VECG is allocated under 28 and released under 29,
    // VECW the other way round.
    rows.emplace_back(a.VECG, v, Fill8, Plain(alloc, 28), Plain(kill, 29));
    rows.emplace_back(a.VECW, v, Fill8, Plain(alloc, 29), Plain(kill, 28));
    return rows;
}

// A release that answers with a status other than 0 stops.
void Released(int stat, std::string_view routine, int number) {
    // Callers set stat to UNDEFINED_ERR_ before the release, so a routine that leaves it untouched
    // counts as failed too.
    if (stat != SUCCESS_) Stop(StopText(routine, number));
}

// Gives up the associations of an instance whose construction stops, quietly.
void ReleaseAssociationsQuietly(AdvectionDiffusionObject& a) noexcept {
    // Same order as KillTransporte: the bathymetry goes last because the geometry, map and grid
    // were constructed on it. When construction stops early, the handles it had not reached still
    // hold their initial null. The function is noexcept, so an exception that got out of it would
    // terminate the program.
    ReleaseQuietly(a.ObjTime, [](ModuleTime::ComputeTime*& h, int* s) { ModuleTime::KillComputeTime(h, s); });
    ReleaseQuietly(a.ObjGeometry,
                   [](ModuleGeometry::GeometryInstance*& h, int* s) { ModuleGeometry::KillGeometry(h, s); });
    ReleaseQuietly(a.ObjHorizontalMap, [](ModuleHorizontalMap::HorizontalMapInstance*& h, int* s) {
        ModuleHorizontalMap::KillHorizontalMap(h, s);
    });
    ReleaseQuietly(a.ObjHorizontalGrid, [](ModuleHorizontalGrid::HorizontalGridInstance*& h, int* s) {
        ModuleHorizontalGrid::KillHorizontalGrid(h, s);
    });
    ReleaseQuietly(a.ObjBathymetry, [](ModuleBathymetry::BathymetryInstance*& h, int* s) {
        ModuleBathymetry::DeassociateObjBathymetry(h, s);
    });
}

// Lends the three arrays asked for while the clock shows the time of the
// fluxes.
void LendFluxes(AdvectionDiffusionHandle a, std::string_view routine, const Array3D<double>& x,
                const Array3D<double>& y, const Array3D<double>& z, View3D8* X, View3D8* Y, View3D8* Z, int* STAT) {
    // A read-locked instance is accepted as well as an idle one, so further views can be lent
    // while earlier ones are still out. In any other state the caller gets the Ready code and no
    // view.
    int ready = 0;
    Ready(a, ready);
    if (ready != IDLE_ && ready != READ_LOCKED_) {
        SetStat(STAT, ready);
        return;
    }
    // Now serves only as a scratch value here: it is read from the clock, compared with FluxTime,
    // and nulled again on both branches below.
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(a->ObjTime, a->Now, &stat);
    if (stat != SUCCESS_) Stop(StopText(routine, 1));
    if (ModuleTime::TimeEqual(a->Now, a->FluxTime)) {
        const std::pair<View3D8*, const Array3D<double>*> views[] = {{X, &x}, {Y, &y}, {Z, &z}};
        for (const auto& [view, array] : views) {
            // Each view that is handed out takes its own read lock, and an absent one takes none.
            // A call for X, Y and Z therefore leaves three locks to give back, a call for Z alone
            // leaves one, and a call with no pointer succeeds without locking.
            if (!view) continue;
            Read_Lock(a);
            *view = *array;
        }
        SetStat(STAT, SUCCESS_);
    } else {
        // The clock has left the time of the fluxes, or they were never computed for it. The
        // caller's views are left as they were and no lock is taken.
        SetStat(STAT, FLUX_TIME_ERR_);
    }
    ModuleTime::NullTime(a->Now);
}

}  // namespace

const LockTexts& AdvectionDiffusionLocks() {
    // Built once, at the first call, and kept to the end of the program, so the reference may be
    // held. The text for a negative user count is replaced after the template has filled the
    // table, since the order decides which wording stays.
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts(LockTemplate{.Module = ModuleName, .Deassociate = "DeassociateAdvectionDiffusion"});
        t[LockCheck::DeassociateNegativeUsers].StopText =
            "Subroutine DeassociateAdvectionDiffusion; module ModuleAdvectionDiffusion. ERR01.";
        return t;
    }();
    return texts;
}

// ---------------------------------------------------------------------------
// Status, locks and holders.

void Ready(AdvectionDiffusionHandle ObjAdvectionDiffusion, int& ready) {
    ready = ReadyState(HeaderOf(ObjAdvectionDiffusion));
}
void Write_Lock(AdvectionDiffusionHandle ObjAdvectionDiffusion) {
    // The tidra prefix selects the shared routine rather than this wrapper of the same name; the
    // wrapper adds the module's own lock texts.
    tidra::Write_Lock(HeaderOf(ObjAdvectionDiffusion), AdvectionDiffusionLocks());
}
void Write_Unlock(AdvectionDiffusionHandle ObjAdvectionDiffusion) {
    tidra::Write_Unlock(HeaderOf(ObjAdvectionDiffusion), AdvectionDiffusionLocks());
}
void Read_Lock(AdvectionDiffusionHandle ObjAdvectionDiffusion) {
    tidra::Read_Lock(HeaderOf(ObjAdvectionDiffusion), AdvectionDiffusionLocks());
}
void Read_Unlock(AdvectionDiffusionHandle ObjAdvectionDiffusion) {
    tidra::Read_Unlock(HeaderOf(ObjAdvectionDiffusion), AdvectionDiffusionLocks());
}

void AssociateAdvectionDiffusion(AdvectionDiffusionHandle ObjAdvectionDiffusion,
                                 AdvectionDiffusionHandle& NewObjAdvectionDiffusion) {
    AssociateAppHolder(ObjAdvectionDiffusion, NewObjAdvectionDiffusion);
}

void DeassociateAdvectionDiffusion(AdvectionDiffusionHandle& ObjAdvectionDiffusion) {
    // No destroy step is handed over here, unlike in KillTransporte, which holds the checked
    // release of the associations and arrays.
    DeassociateHolder(ObjAdvectionDiffusion, AdvectionDiffusionLocks());
}

// ---------------------------------------------------------------------------
// Construction.

void StartAdvectionDiffusion(AdvectionDiffusionHandle& Slot, AdvectionDiffusionHandle& Handle,
                             ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                             ModuleGeometry::GeometryInstance*& ObjGeometry,
                             ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                             ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                             ModuleTime::ComputeTime*& ObjTime, int* STAT) {
    constexpr std::string_view routine = "StartAdvectionDiffusion";
    // An existing instance is joined as it stands: the five module handles are not looked at, so
    // its grid and clock remain those it was built with.
    if (Slot) {
        AssociateAppHolder(Slot, Handle);
        SetStat(STAT, SUCCESS_);
        return;
    }
    AdvectionDiffusionObject* a = nullptr;
    AllocateOrStop(1, sizeof(AdvectionDiffusionObject), Plain(routine, 1), [&] { a = new AdvectionDiffusionObject; });
    // A stop below leaves no instance behind: what it holds is given back.
    InstanceStart start(a, Slot, Handle, [](AdvectionDiffusionObject*& r) {
        // The five module handles are raw pointers, which delete alone would drop without giving
        // up the associations. They must go first, while the object still holds them.
        ReleaseAssociationsQuietly(*r);
        delete r;
    });
    // The write lock taken here lasts until Finish, so the instance does not show as idle while it
    // is half built.
    start.HandOut([](AdvectionDiffusionObject* r) { Write_Lock(r); });

    // stat is set back to UNDEFINED_ERR_ before each call. Without that, a call that never wrote
    // its status would inherit the success of the one before.
    int stat = UNDEFINED_ERR_;
    ModuleTime::AssociateComputeTime(ObjTime, a->ObjTime, &stat);
    if (stat != SUCCESS_) Stop(StopText(routine, 2));
    stat = UNDEFINED_ERR_;
    // The current time has to be known at this point because the map and the geometry below are
    // both constructed with a->Now.
    ModuleTime::GetComputeCurrentTime(a->ObjTime, a->Now, &stat);
    if (stat != SUCCESS_) Stop(StopText(routine, 9));

    stat = UNDEFINED_ERR_;
    // The order follows what each call needs: the map and the grid take the bathymetry, and the
    // geometry takes all three. The stop numbers do not follow it, so look a number up rather than
    // count calls.
    ModuleBathymetry::STARTBATIM(ObjBathymetry, a->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(StopText(routine, 8));
    stat = UNDEFINED_ERR_;
    ModuleHorizontalMap::ConstructHorizontalMap(ObjHorizontalMap, a->ObjHorizontalMap, a->ObjBathymetry, a->Now, &stat);
    if (stat != SUCCESS_) Stop(StopText(routine, 6));
    stat = UNDEFINED_ERR_;
    ModuleHorizontalGrid::ConstructHorizontalGrid(ObjHorizontalGrid, a->ObjHorizontalGrid, a->ObjBathymetry, &stat);
    if (stat != SUCCESS_) Stop(StopText(routine, 7));
    stat = UNDEFINED_ERR_;
    ModuleGeometry::ConstructGeometry(ObjGeometry, a->ObjGeometry, a->ObjBathymetry, a->ObjHorizontalGrid,
                                      a->ObjHorizontalMap, a->Now, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(StopText(routine, 3));

    stat = UNDEFINED_ERR_;
    Size3D& s = a->Size;
    Size3D& w = a->WorkSize;
    // Size holds NullInt in all its bounds until this call, so it must come before
    // AllocateVariables, which dimensions the arrays from Size and not from WorkSize.
    ModuleGeometry::GetGeometrySize(a->ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB,
                                    &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    if (stat != SUCCESS_) Stop(StopText(routine, 4));

    AllocateVariables(a);

    ModuleTime::NullTime(a->Now);
    // Comes last, after everything that can stop, because it ends the write lock and opens the
    // instance to its users.
    start.Finish([](AdvectionDiffusionObject* r) { Write_Unlock(r); });
    SetStat(STAT, SUCCESS_);
}

void AllocateVariables(AdvectionDiffusionHandle ObjAdvectionDiffusion) {
    // Expects a.Size to be filled already. ExternalVar stops under number 1 and is owned by a
    // unique_ptr, so deleting the instance frees it without a row of its own.
    AdvectionDiffusionObject& a = *ObjAdvectionDiffusion;
    AllocateOrStop(1, sizeof(AdvectionDiffusionExternalVar), Plain("AllocateVariables", 1),
                   [&] { a.ExternalVar = std::make_unique<AdvectionDiffusionExternalVar>(); });
    // KillTransporte releases from the same row list, so an array added to ArrayRows is both
    // allocated and released.
    AllocateOrStop(ArrayRows(a));
}

// ---------------------------------------------------------------------------
// Flux accessors.

void GetAdvFlux(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8* AdvFluxX, View3D8* AdvFluxY,
                View3D8* AdvFluxZ, int* STAT) {
    AdvectionDiffusionHandle a = ObjAdvectionDiffusion;
    // This test cannot be left to the Ready call in LendFluxes: the arguments below already reach
    // through the pointer to name the arrays.
    if (!a) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    LendFluxes(a, "GetAdvFlux", a->AdvFluxX, a->AdvFluxY, a->AdvFluxZ, AdvFluxX, AdvFluxY, AdvFluxZ, STAT);
}

void GetDifFlux(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8* DifFluxX, View3D8* DifFluxY,
                View3D8* DifFluxZ, int* STAT) {
    AdvectionDiffusionHandle a = ObjAdvectionDiffusion;
    // As in GetAdvFlux, the null test must come before the arrays are named.
    if (!a) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    LendFluxes(a, "GetDifFlux", a->DifFluxX, a->DifFluxY, a->DifFluxZ, DifFluxX, DifFluxY, DifFluxZ, STAT);
}

void UngetAdvectionDiffusion3Dreal8(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8& View, int* STAT) {
    // Gives back one view, so a caller that was lent three fluxes calls this three times.
    GiveBackView(HeaderOf(ObjAdvectionDiffusion), View, STAT, AdvectionDiffusionLocks());
}

void GetBoundaryConditionList(int* Code1, int* Code2, int* Code3, int* Code4, int* Code5, int* Code6, int* Code7,
                              int* Code8) {
    // The code is the position in the list, so Code6 receives 6 whether or not the others are
    // asked for; null pointers are skipped but still count.
    int* codes[] = {Code1, Code2, Code3, Code4, Code5, Code6, Code7, Code8};
    for (int n = 0; n < 8; ++n)
        if (codes[n]) *codes[n] = n + 1;
}

// ---------------------------------------------------------------------------
// Destruction.

void KillTransporte(AdvectionDiffusionHandle& ObjAdvectionDiffusion, int* STAT) {
    constexpr std::string_view routine = "KillTransporte";
    KillHolder(ObjAdvectionDiffusion, AdvectionDiffusionLocks(), STAT, [&](AdvectionDiffusionHandle a) {
        // The lock is not released again, because the instance it belongs to is deleted at the end
        // of this function.
        Write_Lock(a);
        a->Header.Users = 0;
        int stat = UNDEFINED_ERR_;
        // The clock goes first and the bathymetry last, after the geometry, map and grid
        // constructed on it. The first release that fails stops the run under its own number,
        // before the arrays are touched.
        ModuleTime::KillComputeTime(a->ObjTime, &stat);
        Released(stat, routine, 1);
        stat = UNDEFINED_ERR_;
        ModuleGeometry::KillGeometry(a->ObjGeometry, &stat);
        Released(stat, routine, 5);
        stat = UNDEFINED_ERR_;
        ModuleHorizontalMap::KillHorizontalMap(a->ObjHorizontalMap, &stat);
        Released(stat, routine, 2);
        stat = UNDEFINED_ERR_;
        ModuleHorizontalGrid::KillHorizontalGrid(a->ObjHorizontalGrid, &stat);
        Released(stat, routine, 3);
        stat = UNDEFINED_ERR_;
        ModuleBathymetry::DeassociateObjBathymetry(a->ObjBathymetry, &stat);
        Released(stat, routine, 27);
        // Must precede the delete: released row by row, an array that fails is named by its own
        // stop text. The rows are rebuilt from a->Size, which still holds the bounds used for the
        // allocation.
        ReleaseAll(ArrayRows(*a));
        delete a;
    });
}

}  // namespace ModuleAdvectionDiffusion

// ModuleFreeVerticalMovement: the instance, its construction, accessors,
// destruction and locks.
#include "transport/FreeVerticalMovement.h"

#include "bottom/Bottom.h"
#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hydrodynamics/Hydrodynamic.h"

#include <string>
#include <vector>

namespace ModuleFreeVerticalMovement {

using namespace tidra;

namespace {

// Manages the life of a free vertical movement instance: construction, lending of its results, and
// destruction. Construction takes a hold on the modules the instance works with, reads the grid
// size from the geometry and allocates the work arrays over it. The instance stays write-locked
// until this is complete. Accessors lend a view under a read lock, which the caller must return
// through an Unget routine. One table of arrays drives both allocation and release, so the two
// cannot drift apart.
constexpr std::string_view ModuleName = "ModuleFreeVerticalMovement";

std::string StopText(std::string_view routine, std::string_view number) {
    return "Subroutine " + std::string(routine) + "; Module " + std::string(ModuleName) + ". ERR" +
           std::string(number) + ".";
}

AllocationStop Plain(std::string_view routine, std::string_view number) {
    return AllocationStop::Plain(StopText(routine, number));
}

// The fill of the double arrays is the float value widened, not the double literal -9.9e15. The
// two differ, because a float near that size has steps of about 1e9, so a comparison with the
// widened NullReal matches only this form.
constexpr double Fill8 = static_cast<double>(NullReal);

// The eleven arrays in the order of their allocation, each with the stop of
// its allocation and of its release.
std::vector<AllocationRow> ArrayRows(FreeVerticalMovementObject& f) {
    // The bounds are copied from Size, so Size must be set before the table is built for an
    // allocation. The rows refer to the arrays of f and are of use only while f lives.
    const Bounds<3> b = BoundsOf(f.Size);
    const Bounds<2> b2{{f.Size.ILB, f.Size.JLB}, {f.Size.IUB, f.Size.JUB}};
    const Bounds<1> v{{f.Size.KLB}, {f.Size.KUB}};
    constexpr std::string_view alloc = "AllocateVariables";
    constexpr std::string_view kill = "Kill_FreeVerticalMovement";
    std::vector<AllocationRow> rows;
    rows.emplace_back(f.D, b, NullReal, Plain(alloc, "01"), Plain(kill, "01"));
    rows.emplace_back(f.E, b, Fill8, Plain(alloc, "02"), Plain(kill, "02"));
    rows.emplace_back(f.F, b, NullReal, Plain(alloc, "03"), Plain(kill, "03"));
    rows.emplace_back(f.FluxCoefLower, b, NullReal, Plain(alloc, "04"), Plain(kill, "04"));
    rows.emplace_back(f.FluxCoefCell, b, NullReal, Plain(alloc, "05"), Plain(kill, "05"));
    rows.emplace_back(f.TI, b, NullReal, Plain(alloc, "06"), Plain(kill, "06"));
    rows.emplace_back(f.SettlingVelocity, b, NullReal, Plain(alloc, "07"), Plain(kill, "07"));
    // One value per water column, hence the 2-D bounds. From this row on the release number no
    // longer equals the allocation number: LowerFaceFlux is allocated under 09 and released under
    // 08, so a stop has to be read together with its routine name.
    rows.emplace_back(f.DepositionFlux, b2, NullReal, Plain(alloc, "08"), Plain(kill, "07a"));
    rows.emplace_back(f.LowerFaceFlux, b, NullReal, Plain(alloc, "09"), Plain(kill, "08"));
    // These last two rows hold one value per layer, KLB to KUB, and are work space for a single
    // column at a time.
    rows.emplace_back(f.VECG, v, Fill8, Plain(alloc, "10"), Plain(kill, "15"));
    rows.emplace_back(f.VECW, v, Fill8, Plain(alloc, "11"), Plain(kill, "16"));
    return rows;
}

void Checked(int stat, std::string_view routine, std::string_view number) {
    if (stat != SUCCESS_) Stop(StopText(routine, number));
}

// Gives up the holds of an instance whose construction stops, quietly.
void ReleaseAssociationsQuietly(FreeVerticalMovementObject& f) noexcept {
    ReleaseQuietly(f.ObjHydrodynamic, [](ModuleHydrodynamic::HydrodynamicObject*& h, int* s) {
        ModuleHydrodynamic::KillHydrodynamic(h, s);
    });
    // The bottom's record is its own: its kill decides what the hold means.
    if (f.ObjBottom) {
        // This function is noexcept, so an exception leaving KillBottom would end the program. It
        // is swallowed and the status is ignored, since a stop is already under way.
        try {
            int stat = 0;
            ModuleBottom::KillBottom(f.ObjBottom, &stat);
        } catch (...) {
        }
        f.ObjBottom = nullptr;
    }
    ReleaseQuietly(f.ObjMap, [](ModuleMap::MapInstance*& h, int* s) { ModuleMap::KillMap(h, s); });
    ReleaseQuietly(f.ObjGeometry,
                   [](ModuleGeometry::GeometryInstance*& h, int* s) { ModuleGeometry::KillGeometry(h, s); });
    ReleaseQuietly(f.ObjHorizontalMap, [](ModuleHorizontalMap::HorizontalMapInstance*& h, int* s) {
        ModuleHorizontalMap::KillHorizontalMap(h, s);
    });
    ReleaseQuietly(f.ObjHorizontalGrid, [](ModuleHorizontalGrid::HorizontalGridInstance*& h, int* s) {
        ModuleHorizontalGrid::KillHorizontalGrid(h, s);
    });
    ReleaseQuietly(f.ObjBathymetry, [](ModuleBathymetry::BathymetryInstance*& h, int* s) {
        ModuleBathymetry::DeassociateObjBathymetry(h, s);
    });
    ReleaseQuietly(f.ObjTime, [](ModuleTime::ComputeTime*& h, int* s) { ModuleTime::KillComputeTime(h, s); });
}

template <class View, class Array>
void Lend(FreeVerticalMovementHandle f, View& view, const Array& array, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(f), STAT, [&] {
        Read_Lock(f);
        view = *array;
    });
}

}  // namespace

const LockTexts& FreeVerticalMovementLocks() {
    // Built at the first call and kept for the rest of the run, so handing out a reference is
    // sound.
    static const LockTexts texts =
        MakeLockTexts(LockTemplate{.Module = ModuleName, .Deassociate = "DeassociateAppFreeVerticalMovement"});
    return texts;
}

void Ready(FreeVerticalMovementHandle f, int& ready) { ready = ReadyState(HeaderOf(f)); }
void Write_Lock(FreeVerticalMovementHandle f) { tidra::Write_Lock(HeaderOf(f), FreeVerticalMovementLocks()); }
void Write_Unlock(FreeVerticalMovementHandle f) { tidra::Write_Unlock(HeaderOf(f), FreeVerticalMovementLocks()); }
void Read_Lock(FreeVerticalMovementHandle f) { tidra::Read_Lock(HeaderOf(f), FreeVerticalMovementLocks()); }
void Read_Unlock(FreeVerticalMovementHandle f) { tidra::Read_Unlock(HeaderOf(f), FreeVerticalMovementLocks()); }

void GetFreeVerticalMovementStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2,
                                        int* READ_LOCKED, int* WRITE_LOCKED, int* IDLE, int* NO_USERS, int* CODE_17,
                                        int* CODE_16, int* CODE_15, int* CODE_18) {
    HandOutCodes({{UNDEFINED_ERR, UNDEFINED_ERR_}, {SUCCESS, SUCCESS_}, {NOT_CONSTRUCTED, NOT_CONSTRUCTED_},
                  {CODE_2, 2}, {READ_LOCKED, READ_LOCKED_}, {WRITE_LOCKED, WRITE_LOCKED_}, {IDLE, IDLE_},
                  {NO_USERS, NO_USERS_ERR_}, {CODE_17, 17}, {CODE_16, 16}, {CODE_15, 15}, {CODE_18, 18}});
}

// ---------------------------------------------------------------------------
// Construction.

void Construct_FreeVerticalMovement(FreeVerticalMovementHandle& FreeVerticalMovement,
                                    FreeVerticalMovementHandle& NewHandle,
                                    ModuleBathymetry::BathymetryInstance*& Bathymetry, ModuleMap::MapInstance*& Map,
                                    ModuleBottom::BottomObject*& Bottom,
                                    ModuleHorizontalMap::HorizontalMapInstance*& HorizontalMap,
                                    ModuleHorizontalGrid::HorizontalGridInstance*& HorizontalGrid,
                                    ModuleGeometry::GeometryInstance*& Geometry,
                                    ModuleHydrodynamic::HydrodynamicObject*& Hydrodynamic,
                                    ModuleTime::ComputeTime*& Time, int* STAT) {
    constexpr std::string_view routine = "Construct_FreeVerticalMovement";
    // A handle that already has an instance only gains another holder. The module arguments are
    // then ignored and nothing is allocated.
    if (FreeVerticalMovement) {
        AssociateAppHolder(FreeVerticalMovement, NewHandle);
        SetStat(STAT, SUCCESS_);
        return;
    }
    FreeVerticalMovementObject* f = nullptr;
    AllocateOrStop(1, sizeof(FreeVerticalMovementObject), Plain(routine, "01"),
                   [&] { f = new FreeVerticalMovementObject; });
    // Done before the guard below is set up, so the instance has a null time from the start.
    ModuleTime::NullTime(f->ActualTime);
    // A stop below leaves no instance behind: what it holds is given back.
    InstanceStart start(f, FreeVerticalMovement, NewHandle, [](FreeVerticalMovementObject*& r) {
        ReleaseAssociationsQuietly(*r);
        delete r;
    });
    // The write lock is held from here to Finish, so that nobody reaching the instance through a
    // handle finds it idle while its arrays are not there yet.
    start.HandOut([](FreeVerticalMovementObject* r) { Write_Lock(r); });

    // The status is reset before the calls that follow, so a callee that returns without setting
    // it counts as failed rather than passing on the previous success.
    int stat = UNDEFINED_ERR_;
    // Time comes first because the current time read from it is an argument of the horizontal map
    // and the geometry.
    ModuleTime::AssociateComputeTime(Time, f->ObjTime, &stat);
    Checked(stat, routine, "10");
    DateTime now;
    stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(f->ObjTime, now, &stat);
    Checked(stat, routine, "09");
    stat = UNDEFINED_ERR_;
    // The order from here on follows the arguments: the grid needs the bathymetry, the geometry
    // needs the grid and the horizontal map, the map needs the geometry, and the bottom needs the
    // map. Moving a call up would pass a handle that is still null.
    ModuleBathymetry::STARTBATIM(Bathymetry, f->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    Checked(stat, routine, "11");
    stat = UNDEFINED_ERR_;
    ModuleHorizontalGrid::ConstructHorizontalGrid(HorizontalGrid, f->ObjHorizontalGrid, f->ObjBathymetry, &stat);
    Checked(stat, routine, "08");
    stat = UNDEFINED_ERR_;
    ModuleHorizontalMap::ConstructHorizontalMap(HorizontalMap, f->ObjHorizontalMap, f->ObjBathymetry, now, &stat);
    Checked(stat, routine, "07");
    stat = UNDEFINED_ERR_;
    ModuleGeometry::ConstructGeometry(Geometry, f->ObjGeometry, f->ObjBathymetry, f->ObjHorizontalGrid,
                                      f->ObjHorizontalMap, now, std::nullopt, &stat);
    Checked(stat, routine, "06");
    stat = UNDEFINED_ERR_;
    ModuleMap::ConstructMap(Map, f->ObjMap, f->ObjGeometry, f->ObjBathymetry, f->ObjHorizontalGrid,
                            f->ObjHorizontalMap, f->ObjTime, &stat);
    Checked(stat, routine, "04");
    stat = UNDEFINED_ERR_;
    ModuleBottom::Construct_Bottom(Bottom, f->ObjBottom, f->ObjMap, f->ObjBathymetry, f->ObjHorizontalGrid,
                                   f->ObjGeometry, f->ObjTime, f->ObjHorizontalMap, &stat);
    Checked(stat, routine, "05");
    stat = UNDEFINED_ERR_;
    ModuleHydrodynamic::AssociateHydrodynamic(Hydrodynamic, f->ObjHydrodynamic, &stat);
    Checked(stat, routine, "04a");

    stat = UNDEFINED_ERR_;
    Size3D& s = f->Size;
    Size3D& w = f->WorkSize;
    // Fills both index ranges in place. Size must be known before AllocateVariables, which
    // dimensions the arrays with it.
    ModuleGeometry::GetGeometrySize(f->ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB,
                                    &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    Checked(stat, routine, "01");

    AllocateVariables(*f);
    // Ends the guarded phase and lifts the write lock, so it must stay behind the last step that
    // can stop.
    start.Finish([](FreeVerticalMovementObject* r) { Write_Unlock(r); });
    SetStat(STAT, SUCCESS_);
}

void AllocateVariables(FreeVerticalMovementObject& FreeVerticalMovement) {
    // Allocates in table order, each array with its own stop and filled with the null value, so an
    // entry not yet computed can be recognised.
    AllocateOrStop(ArrayRows(FreeVerticalMovement));
}

// ---------------------------------------------------------------------------
// Accessors.

void GetSettlingVelocity(FreeVerticalMovementHandle f, View3D& SettlingVelocity, int* STAT) {
    // The address is formed only for a non-null f; the null case goes on to the gate, which sets
    // the status.
    Lend(f, SettlingVelocity, f ? &f->SettlingVelocity : nullptr, STAT);
}

void GetDepositionFlux(FreeVerticalMovementHandle f, View2D& DepositionFlux, int* STAT) {
    Lend(f, DepositionFlux, f ? &f->DepositionFlux : nullptr, STAT);
}

void UngetFreeVerticalMovementArray(FreeVerticalMovementHandle f, View3D& View, int* STAT) {
    GiveBackView(HeaderOf(f), View, STAT, FreeVerticalMovementLocks());
}

void UngetFreeVerticalMovementArray(FreeVerticalMovementHandle f, View2D& View, int* STAT) {
    GiveBackView(HeaderOf(f), View, STAT, FreeVerticalMovementLocks());
}

void UngetFreeVerticalMovement(FreeVerticalMovementHandle f, int* STAT) {
    // Only the read lock is released here. The caller's view is not passed in, so it must not be
    // used afterwards.
    Gated(Gate::Release, HeaderOf(f), STAT, [&] { Read_Unlock(f); });
}

// ---------------------------------------------------------------------------
// Destruction.

void DeassociateAppFreeVerticalMovement(FreeVerticalMovementHandle& FreeVerticalMovement, int* STAT) {
    // A null handle is reported through the status instead of a stop, and nothing is changed.
    if (!FreeVerticalMovement) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    // Gives up this holder only; the arrays and the module holds are not touched by the code here,
    // unlike in Kill_FreeVerticalMovement.
    DeassociateHolder(FreeVerticalMovement, FreeVerticalMovementLocks());
    SetStat(STAT, SUCCESS_);
}

void Kill_FreeVerticalMovement(FreeVerticalMovementHandle& FreeVerticalMovement, int* STAT) {
    constexpr std::string_view routine = "Kill_FreeVerticalMovement";
    // KillHolder decides whether the body runs. The body gives up the module holds in the order
    // they were taken, then frees the arrays and last the record.
    KillHolder(FreeVerticalMovement, FreeVerticalMovementLocks(), STAT, [&](FreeVerticalMovementHandle f) {
        Write_Lock(f);
        f->Header.Users = 0;
        int stat = UNDEFINED_ERR_;
        // In contrast to the quiet release, a failure here stops at once under its own number, and
        // the holds after it are not given up by this routine.
        ModuleTime::KillComputeTime(f->ObjTime, &stat);
        Checked(stat, routine, "12");
        stat = UNDEFINED_ERR_;
        ModuleBathymetry::DeassociateObjBathymetry(f->ObjBathymetry, &stat);
        Checked(stat, routine, "13");
        stat = UNDEFINED_ERR_;
        ModuleHorizontalGrid::KillHorizontalGrid(f->ObjHorizontalGrid, &stat);
        Checked(stat, routine, "14");
        stat = UNDEFINED_ERR_;
        ModuleHorizontalMap::KillHorizontalMap(f->ObjHorizontalMap, &stat);
        Checked(stat, routine, "10b");
        stat = UNDEFINED_ERR_;
        ModuleGeometry::KillGeometry(f->ObjGeometry, &stat);
        Checked(stat, routine, "10b");
        stat = UNDEFINED_ERR_;
        ModuleMap::KillMap(f->ObjMap, &stat);
        Checked(stat, routine, "10");
        stat = UNDEFINED_ERR_;
        ModuleBottom::KillBottom(f->ObjBottom, &stat);
        Checked(stat, routine, "11");
        stat = UNDEFINED_ERR_;
        ModuleHydrodynamic::KillHydrodynamic(f->ObjHydrodynamic, &stat);
        Checked(stat, routine, "10a");
        // Uses the same table as the allocation, now with its release stops. It must run before
        // the delete, since the rows refer to members of f.
        ReleaseAll(ArrayRows(*f));
        // These two are not in the table, so ReleaseAll does not reach them.
        f->CriticalShearDeposition.Clear();
        f->ShearStress.Clear();
        delete f;
    });
}

}  // namespace ModuleFreeVerticalMovement

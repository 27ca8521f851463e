// ModuleHydrodynamic: the accessors that lend the state arrays or copy
// option values out, the status queries and the releases of lent views.
#include "hydrodynamics/Hydrodynamic.h"

namespace ModuleHydrodynamic {

using namespace tidra;

namespace {

// An array accessor's frame: the work runs on an idle or read-locked instance.
template <class F>
void Lend(HydrodynamicHandle h, int* STAT, F&& work) {
    // Unlike CopyOut, this frame takes no lock itself: the locks come from LendOne inside the
    // work, one for each view really handed over, and they outlive the call.
    Gated(Gate::Accessor, HeaderOf(h), STAT, std::forward<F>(work));
}

// One view lent: one read lock.
template <class View, class Array>
void LendOne(HydrodynamicHandle h, View& view, Array& array) {
    // The lock is taken before the view is made, so the array is already held when the caller gets
    // its window on it. GetHorizontalVelocity, for instance, leaves two locks behind, one for
    // VelocityU and one for VelocityV, and each view goes back through its own Unget call.
    Read_Lock(h);
    view = View(array);
}
// A null pointer means that the caller does not want this array. Neither a lock nor a view is made
// for it, so there is nothing to give back for that argument.
template <class View, class Array>
void LendIfAsked(HydrodynamicHandle h, View* view, Array& array) {
    if (view) LendOne(h, *view, array);
}

// Frame for values that are copied into the caller's variables. No view stays with the caller, so
// none of the functions built on it needs a matching Unget call.
template <class F>
void CopyOut(HydrodynamicHandle h, int* STAT, F&& copy) {
    CopyUnderReadLock(HeaderOf(h), HydrodynamicLocks(), STAT, std::forward<F>(copy));
}

// Writes an optional output; a null place is skipped, so callers may ask for just the values they
// need.
void Set(int* place, int value) {
    if (place) *place = value;
}

}  // namespace

void GetWaterLevel(HydrodynamicHandle HydrodynamicID, View2D4& WaterLevel, int* STAT) {
    Lend(HydrodynamicID, STAT, [&] { LendOne(HydrodynamicID, WaterLevel, HydrodynamicID->WaterLevel); });
}

void GetHorizontalVelocity(HydrodynamicHandle HydrodynamicID, View3D4& VelocityU, View3D4& VelocityV, int* STAT) {
    Lend(HydrodynamicID, STAT, [&] {
        LendOne(HydrodynamicID, VelocityU, HydrodynamicID->VelocityU);
        LendOne(HydrodynamicID, VelocityV, HydrodynamicID->VelocityV);
    });
}

// Lends the Old pair of arrays, not the pair of GetHorizontalVelocity. Both functions leave two
// locks and both kinds of view go back through UngetHydrodynamic3Dreal4.
void GetHorizontalVelocityB(HydrodynamicHandle HydrodynamicID, View3D4& VelocityUOld, View3D4& VelocityVOld,
                            int* STAT) {
    Lend(HydrodynamicID, STAT, [&] {
        LendOne(HydrodynamicID, VelocityUOld, HydrodynamicID->VelocityUOld);
        LendOne(HydrodynamicID, VelocityVOld, HydrodynamicID->VelocityVOld);
    });
}

// Either pointer may be null. Asking for VelocityW alone takes one lock; passing two null pointers
// takes none.
void GetVerticalVelocity(HydrodynamicHandle HydrodynamicID, View3D4* VelocityW, View3D4* VelocityWFlux, int* STAT) {
    Lend(HydrodynamicID, STAT, [&] {
        LendIfAsked(HydrodynamicID, VelocityW, HydrodynamicID->VelocityW);
        LendIfAsked(HydrodynamicID, VelocityWFlux, HydrodynamicID->VelocityWFlux);
    });
}

void GetWaterFluxes(HydrodynamicHandle HydrodynamicID, View3D8* WaterFluxX, View3D8* WaterFluxY, View3D8* WaterFluxZ,
                    int* STAT) {
    Lend(HydrodynamicID, STAT, [&] {
        LendIfAsked(HydrodynamicID, WaterFluxX, HydrodynamicID->WaterFluxX);
        LendIfAsked(HydrodynamicID, WaterFluxY, HydrodynamicID->WaterFluxY);
        LendIfAsked(HydrodynamicID, WaterFluxZ, HydrodynamicID->WaterFluxZ);
    });
}

void GetHydrodynamicDischargeFlow(HydrodynamicHandle HydrodynamicID, View3D8& DischargeFlow, int* STAT) {
    Lend(HydrodynamicID, STAT, [&] { LendOne(HydrodynamicID, DischargeFlow, HydrodynamicID->DischargeFlow); });
}

void GetChezy(HydrodynamicHandle HydrodynamicID, View2D4& ChezyZ, int* STAT) {
    Lend(HydrodynamicID, STAT, [&] { LendOne(HydrodynamicID, ChezyZ, HydrodynamicID->ChezyZ); });
}

// Lends no array: the two views are just cleared inside the copying frame, so LendOne's lock is
// not taken for them.
void GetHydrodynamicEmptyViews(HydrodynamicHandle HydrodynamicID, View3D4& First, View3D4& Second, int* STAT) {
    CopyOut(HydrodynamicID, STAT, [&] {
        First.Clear();
        Second.Clear();
    });
}

void GetWaterDischargesOption(HydrodynamicHandle HydrodynamicID, bool& Value, int* STAT) {
    CopyOut(HydrodynamicID, STAT, [&] { Value = HydrodynamicID->WATER_DISCHARGES; });
}

void GetSubModelOption(HydrodynamicHandle HydrodynamicID, bool& Value, int* STAT) {
    CopyOut(HydrodynamicID, STAT, [&] { Value = HydrodynamicID->SUBMODEL; });
}

// Just Evolution comes from the instance. The five optional outputs receive the constants it can
// be compared with, and they are the same for every instance.
void GetHydrodynamicEvolution(HydrodynamicHandle HydrodynamicID, int& Evolution, int* SolveEquations, int* ReadFile,
                              int* NoHydrodynamic, int* ResidualHydrodynamic, int* RunOff, int* STAT) {
    CopyOut(HydrodynamicID, STAT, [&] {
        Evolution = HydrodynamicID->EVOLUTION;
        Set(SolveEquations, Solve_Equations);
        Set(ReadFile, Read_File);
        Set(NoHydrodynamic, No_hydrodynamic);
        Set(ResidualHydrodynamic, Residual_hydrodynamic);
        Set(RunOff, Run_Off);
    });
}

// Direction is the instance's current value; DirectionX and DirectionY hand out the codes to
// compare it with. The codes 1 and 2 must agree with the tests in Construct_Hydrodynamic, which
// calls SetDirectionX for 1 and SetDirectionY for 2.
void GetHydrodynamicDirection(HydrodynamicHandle HydrodynamicID, int* Direction, int* DirectionX, int* DirectionY,
                              int* STAT) {
    CopyOut(HydrodynamicID, STAT, [&] {
        Set(Direction, HydrodynamicID->Direction);
        Set(DirectionX, 1);
        Set(DirectionY, 2);
    });
}

void GetHydrodynamicName(HydrodynamicHandle HydrodynamicID, int* Number, std::string* Name, int* STAT) {
    CopyOut(HydrodynamicID, STAT, [&] {
        Set(Number, HydrodynamicID->InstanceID);
        if (Name) {
            *Name = HydrodynamicID->Name.substr(0, 128);
            // The name comes out at exactly 128 characters: a longer one is cut, a shorter one is
            // filled with zero characters. A name of 5 characters therefore has size() 128, with
            // 123 zeros at its end, and does not compare equal to the bare 5-character string.
            Name->resize(128, '\0');
        }
    });
}

void GetHydrodynamicZeroFlag(HydrodynamicHandle HydrodynamicID, int& Value, int* STAT) {
    CopyOut(HydrodynamicID, STAT, [&] { Value = 0; });
}

// Passes straight to LockFlags, outside both frames above, and has no STAT to report through.
void GetHydrodynamicStatus(HydrodynamicHandle HydrodynamicID, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(HydrodynamicID), Exists, ReadLocked, WriteLocked);
}

// Needs no instance: it hands out constants, so a caller can interpret a STAT value or a lock
// state before anything is constructed.
void GetHydrodynamicStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* NO_USERS,
                                int* IDLE, int* READ_LOCKED, int* WRITE_LOCKED) {
    HandOutCodes({{UNDEFINED_ERR, UNDEFINED_ERR_},
                  {SUCCESS, SUCCESS_},
                  {NOT_CONSTRUCTED, NOT_CONSTRUCTED_},
                  {CODE_2, 2},
                  {NO_USERS, NO_USERS_ERR_},
                  {IDLE, IDLE_},
                  {READ_LOCKED, READ_LOCKED_},
                  {WRITE_LOCKED, WRITE_LOCKED_}});
}

// The four Unget functions differ only in the type of the view, by rank and by element size. The
// view passed must be one that this same instance lent, because the release is made on the header
// of the handle given here.
void UngetHydrodynamic3Dreal4(HydrodynamicHandle HydrodynamicID, View3D4& View, int* STAT) {
    GiveBackView(HeaderOf(HydrodynamicID), View, STAT, HydrodynamicLocks());
}
void UngetHydrodynamic2Dreal4(HydrodynamicHandle HydrodynamicID, View2D4& View, int* STAT) {
    GiveBackView(HeaderOf(HydrodynamicID), View, STAT, HydrodynamicLocks());
}
void UngetHydrodynamic3Dreal8(HydrodynamicHandle HydrodynamicID, View3D8& View, int* STAT) {
    GiveBackView(HeaderOf(HydrodynamicID), View, STAT, HydrodynamicLocks());
}
void UngetHydrodynamic2Dreal8(HydrodynamicHandle HydrodynamicID, View2D8& View, int* STAT) {
    GiveBackView(HeaderOf(HydrodynamicID), View, STAT, HydrodynamicLocks());
}

}  // namespace ModuleHydrodynamic

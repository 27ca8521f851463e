/*
 * Stands in for the particle model with instances that carry just a number and the
 * water-properties handle they were given. Each operation goes into the shared driver journal
 * under that number, and stops there if the journal says so; otherwise the usual holder and gate
 * helpers run.
 */
#include "LagrangianFake.h"
#include "support/ProcessState.h"

namespace ModuleLagrangian {

using namespace tidra;
using tidra::test::driver::NoteCall;

namespace fake {

int& Live() {
    static int live = 0;
    return live;
}
int& Made() {
    static int made = 0;
    return made;
}
// Numbering starts again at 1 for each case. Live is not touched, as it counts instances that
// still exist.
void Reset() { Made() = 0; }
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// Numbers start at 1, so 0 in the journal means a null handle.
int IdOf(LagrangianHandle l) { return l ? l->ID : 0; }

const LockTexts& Locks() {
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleLagrangian"});
    return texts;
}

}  // namespace

void ConstructLagrangian(LagrangianHandle& LagrangianID, LagrangianHandle& NewLagrangianID, ModuleTime::ComputeTime*,
                         ModuleBathymetry::BathymetryInstance*, ModuleHorizontalGrid::HorizontalGridInstance*,
                         ModuleHorizontalMap::HorizontalMapInstance*, ModuleGeometry::GeometryInstance*,
                         ModuleMap::MapInstance*, ModuleAssimilation::AssimilationRecord*,
                         ModuleHydrodynamic::HydrodynamicObject*, ModuleTurbulence::TurbulenceObject*,
                         ModuleSurface::SurfaceObject*, ModuleBottom::BottomObject*,
                         ModuleWaterProperties::WaterPropertiesInstance* WaterPropertiesID, int* STAT) {
    // A new instance is journaled under the number it is about to get. Made rises only after this
    // check, so a refused construction uses up no number: the next attempt is again number 1.
    if (!NoteCall("ConstructLagrangian", LagrangianID ? IdOf(LagrangianID) : fake::Made() + 1, STAT)) return;
    if (!LagrangianID) {
        auto* l = new LagrangianObject;
        l->ID = ++fake::Made();
        l->WaterPropertiesID = WaterPropertiesID;
        ++fake::Live();
        LagrangianID = l;
    }
    AssociateAppHolder(LagrangianID, NewLagrangianID);
    SetStat(STAT, SUCCESS_);
}

void ModifyLagrangian(LagrangianHandle LagrangianID, int* STAT) {
    if (!NoteCall("ModifyLagrangian", IdOf(LagrangianID), STAT)) return;
    // The body is empty: only the gate's status matters, and no particle moves.
    Gated(Gate::Modify, HeaderOf(LagrangianID), STAT, [] {});
}

void KillLagrangian(LagrangianHandle& LagrangianID, int* STAT) {
    if (!NoteCall("KillLagrangian", IdOf(LagrangianID), STAT)) return;
    KillHolder(LagrangianID, Locks(), STAT, [](LagrangianHandle l) {
        delete l;
        --fake::Live();
    });
}

}  // namespace ModuleLagrangian

/*
 * Serves turbulence fields from plain in-memory arrays and logs the operations called on them.
 * Operations with a STAT go through Record, which notes the name and may end the call with a
 * scripted status; the rest append to the log directly or leave no entry. An accessor then passes
 * the gate on the instance header, and Lend takes a read lock for each view it fills, to be given
 * back through the matching Unget operation. The log and the scripted answers are shared with the
 * driver's Turbulence step, while Live counts the instances made by ConstructTurbulence and not
 * yet freed.
 */
#include "TurbulenceFake.h"
#include "fakes/FakeLog.h"
#include "support/AllocationCount.h"

#include "geometry/Geometry.h"
#include "support/ProcessState.h"

namespace ModuleTurbulence {

using namespace tidra;

namespace fake {

// The list is built on first use, so it is ready even when static initialisers elsewhere in the
// program call it.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
std::map<std::string, int>& FailWith() {
    static std::map<std::string, int> answers;
    return answers;
}
// The instance starts with Built false, so killing it later leaves Live unchanged; only
// ConstructTurbulence sets the flag and counts.
TurbulenceHandle Make(const Size3D& size, float fill) {
    auto* t = new TurbulenceObject;
    t->Header.Users = 1;
    t->Size = size;
    // A 3-D field added to TurbulenceObject must be listed here too, or accessors would lend an
    // array that was not allocated.
    for (Array3D<float>* a : {&t->ViscosityH, &t->ViscosityHCorner, &t->ViscosityZ, &t->DiffusivityZ,
                              &t->MixingLengthX, &t->MixingLengthY, &t->MixingLengthZ, &t->MixingLengthZ2})
        a->Allocate(BoundsOf(size), fill);
    // Takes the horizontal bounds of the 3-D size. It is allocated whatever MLD says, so
    // GetMixedLayerDepth decides by the flag and not by the allocation.
    t->SurfaceMLD.Allocate(BoundsOf(Size2D{size.ILB, size.IUB, size.JLB, size.JUB}), fill);
    return t;
}
// Live is left alone: it follows instances that still exist, and clearing it would make a later
// Kill_Turbulence take it below zero.
void Reset() {
    Calls().clear();
    FailWith().clear();
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);
int& Live() {
    static int live = 0;
    return live;
}

}  // namespace fake

namespace {

// Records the call; false (with the scripted status) when it is to fail.
bool Record(const char* name, int* STAT) {
    // Lives until the return, so it spans both the name appended to the log and the temporary
    // string that the map lookup builds.
    tidra::test::FakeBookkeeping bookkeeping;
    fake::Calls().emplace_back(name);
    tidra::test::NoteInSequence("ModuleTurbulence", name);
    // The name is already logged here, so a failed call shows up in Calls as well. The entry is
    // not used up: a status of 7 set for GetVerticalViscosity is answered on every call until the
    // test erases it or Reset runs.
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}

// The array comes in by reference so that the view is made over the instance's own storage. A null
// view takes no lock, so the caller has nothing to give back for it.
template <class View, class Array>
void Lend(TurbulenceHandle t, View* view, Array& field) {
    if (!view) return;
    Read_Lock(t);
    *view = field;
}

}  // namespace

const LockTexts& TurbulenceLocks() {
    static const LockTexts texts =
        MakeLockTexts(LockTemplate{.Module = "ModuleTurbulence", .Deassociate = "DeassociateAppTurbulence"});
    return texts;
}

// There is no STAT to carry a scripted status, so the call is logged directly and a FailWith entry
// under this name has no effect.
void GetTurbulenceStatus(TurbulenceHandle ObjTurbulence, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    fake::Calls().emplace_back("GetTurbulenceStatus");
    tidra::test::NoteInSequence("ModuleTurbulence", "GetTurbulenceStatus");
    LockFlags(HeaderOf(ObjTurbulence), Exists, ReadLocked, WriteLocked);
}

void Ready(TurbulenceHandle ObjTurbulence, int& ready) { ready = ReadyState(HeaderOf(ObjTurbulence)); }

void GetHorizontalViscosity(TurbulenceHandle ObjTurbulence, View3D* ViscosityH, View3D* ViscosityHCorner, int* STAT) {
    if (!Record("GetHorizontalViscosity", STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjTurbulence), STAT, [&] {
        Lend(ObjTurbulence, ViscosityH, ObjTurbulence->ViscosityH);
        Lend(ObjTurbulence, ViscosityHCorner, ObjTurbulence->ViscosityHCorner);
    });
}

void GetVerticalViscosity(TurbulenceHandle ObjTurbulence, View3D& ViscosityZ, int* STAT) {
    if (!Record("GetVerticalViscosity", STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjTurbulence), STAT,
          [&] { Lend(ObjTurbulence, &ViscosityZ, ObjTurbulence->ViscosityZ); });
}

void GetVerticalDiffusivity(TurbulenceHandle ObjTurbulence, View3D& DiffusivityZ, int* STAT) {
    if (!Record("GetVerticalDiffusivity", STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjTurbulence), STAT,
          [&] { Lend(ObjTurbulence, &DiffusivityZ, ObjTurbulence->DiffusivityZ); });
}

void GetMixingLengthHorizontal(TurbulenceHandle ObjTurbulence, View3D* MixingLengthX, View3D* MixingLengthY,
                               int* STAT) {
    if (!Record("GetMixingLengthHorizontal", STAT)) return;
    if (!Enter(Gate::Accessor, HeaderOf(ObjTurbulence), STAT)) return;
    // The flag is false in a new instance, so this answers NOT_CONSTRUCTED_ until the test sets
    // it, even though the arrays are allocated. The test comes before Lend, so a refusal leaves no
    // read lock behind.
    if (!ObjTurbulence->MixingLengthHDefined) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    Lend(ObjTurbulence, MixingLengthX, ObjTurbulence->MixingLengthX);
    Lend(ObjTurbulence, MixingLengthY, ObjTurbulence->MixingLengthY);
    SetStat(STAT, SUCCESS_);
}

void GetMixingLengthVertical(TurbulenceHandle ObjTurbulence, View3D* MixingLengthZ, View3D* MixingLengthZ2,
                             int* STAT) {
    if (!Record("GetMixingLengthVertical", STAT)) return;
    Gated(Gate::Accessor, HeaderOf(ObjTurbulence), STAT, [&] {
        Lend(ObjTurbulence, MixingLengthZ, ObjTurbulence->MixingLengthZ);
        // The second length has its own array only for model 8, the code handed out as
        // TurbulenceEquation. With the default ModTurb of 1 both views show MixingLengthZ, yet two
        // read locks are taken and two UngetTurbulence3D calls are due.
        Lend(ObjTurbulence, MixingLengthZ2,
             ObjTurbulence->ModTurb == 8 ? ObjTurbulence->MixingLengthZ2 : ObjTurbulence->MixingLengthZ);
    });
}

void GetMixedLayerDepth(TurbulenceHandle ObjTurbulence, View2D& SurfaceMLD, int* STAT) {
    if (!Record("GetMixedLayerDepth", STAT)) return;
    if (!Enter(Gate::Accessor, HeaderOf(ObjTurbulence), STAT)) return;
    if (!ObjTurbulence->MLD) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    Lend(ObjTurbulence, &SurfaceMLD, ObjTurbulence->SurfaceMLD);
    SetStat(STAT, SUCCESS_);
}

void UngetTurbulence3D(TurbulenceHandle ObjTurbulence, View3D& View, int* STAT) {
    if (!Record("UngetTurbulence3D", STAT)) return;
    GiveBackView(HeaderOf(ObjTurbulence), View, STAT, TurbulenceLocks());
}

void UngetTurbulence2D(TurbulenceHandle ObjTurbulence, View2D& View, int* STAT) {
    if (!Record("UngetTurbulence2D", STAT)) return;
    GiveBackView(HeaderOf(ObjTurbulence), View, STAT, TurbulenceLocks());
}

void GetTurbulenceModelList(int* Constant, int* Estuary, int* Smagorinsky, int* Leendertsee, int* Backhaus,
                            int* Pacanowski, int* Nihoul, int* TurbulenceEquation) {
    HandOutCodes({{Constant, 1}, {Estuary, 2}, {Smagorinsky, 3}, {Leendertsee, 4}, {Backhaus, 5}, {Pacanowski, 6},
                  {Nihoul, 7}, {TurbulenceEquation, 8}});
}

void ConstructTurbulence(TurbulenceHandle& ObjTurbulence, TurbulenceHandle& NewObjTurbulence,
                         ModuleHorizontalGrid::HorizontalGridInstance*, ModuleGeometry::GeometryInstance* ObjGeometry,
                         ModuleMap::MapInstance*, ModuleBathymetry::BathymetryInstance*,
                         ModuleHorizontalMap::HorizontalMapInstance*, ModuleSurface::SurfaceObject*,
                         ModuleBottom::BottomObject*, ModuleTime::ComputeTime*, int* STAT) {
    // Recording comes first, so a scripted failure leaves both handles and Live as they were.
    if (!Record("ConstructTurbulence", STAT)) return;
    if (!ObjTurbulence) {
        // Of the modules passed in, only the geometry is used, and only for its Size; a null
        // geometry gives the default Size3D.
        ObjTurbulence = fake::Make(ObjGeometry ? ObjGeometry->Size : Size3D{});
        // Make hands out an instance with one user. The count goes back to zero because
        // AssociateAppHolder below runs for a new instance just as for an existing one.
        ObjTurbulence->Header.Users = 0;
        ObjTurbulence->Built = true;
        ++fake::Live();
    }
    AssociateAppHolder(ObjTurbulence, NewObjTurbulence);
    SetStat(STAT, SUCCESS_);
}

void Kill_Turbulence(TurbulenceHandle& ObjTurbulence, int* STAT) {
    if (!Record("Kill_Turbulence", STAT)) return;
    // Read before KillHolder runs, because the flag is gone once the instance is deleted. A null
    // handle counts as not built.
    const bool built = ObjTurbulence && ObjTurbulence->Built;
    KillHolder(ObjTurbulence, TurbulenceLocks(), STAT, [built](TurbulenceHandle t) {
        Write_Lock(t);
        delete t;
        if (built) --fake::Live();
    });
}

void AssociateTurbulence(TurbulenceHandle ObjTurbulence, TurbulenceHandle& NewObjTurbulence) {
    fake::Calls().emplace_back("AssociateTurbulence");
    tidra::test::NoteInSequence("ModuleTurbulence", "AssociateTurbulence");
    AssociateAppHolder(ObjTurbulence, NewObjTurbulence);
}

void DeassociateAppTurbulence(TurbulenceHandle& ObjTurbulence) {
    fake::Calls().emplace_back("DeassociateAppTurbulence");
    tidra::test::NoteInSequence("ModuleTurbulence", "DeassociateAppTurbulence");
    DeassociateHolder(ObjTurbulence, TurbulenceLocks());
}

// The qualified name reaches the version that works on a header, while the plain Read_Lock(t) in
// Lend finds the handle version below.
void Write_Lock(TurbulenceHandle ObjTurbulence) { tidra::Write_Lock(HeaderOf(ObjTurbulence), TurbulenceLocks()); }
void Write_Unlock(TurbulenceHandle ObjTurbulence) { tidra::Write_Unlock(HeaderOf(ObjTurbulence), TurbulenceLocks()); }
void Read_Lock(TurbulenceHandle ObjTurbulence) { tidra::Read_Lock(HeaderOf(ObjTurbulence), TurbulenceLocks()); }
void Read_Unlock(TurbulenceHandle ObjTurbulence) { tidra::Read_Unlock(HeaderOf(ObjTurbulence), TurbulenceLocks()); }

}  // namespace ModuleTurbulence

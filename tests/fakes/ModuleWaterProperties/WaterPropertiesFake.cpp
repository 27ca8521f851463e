/*
 * Keeps water properties instances in memory, with fields and names set by the test, and writes
 * the operations called on them to the driver journal. NoteCall comes first in nearly all of them
 * and ends the call when it returns false; the gate on the instance header follows. Fields are
 * lent as views under a read lock and come back through UngetWaterProperties, while flags, numbers
 * and names are copied out. Made numbers the instances and Live counts those not yet freed.
 */
#include "WaterPropertiesFake.h"

#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "support/ProcessState.h"

namespace ModuleWaterProperties {

using namespace tidra;
using tidra::test::driver::NoteCall;

namespace fake {

// Empty until a test assigns it, and Reset empties it again, so Construct_WaterProperties checks
// it before calling.
std::function<void(WaterPropertiesInstance&)>& OnConstruct() {
    static std::function<void(WaterPropertiesInstance&)> hook;
    return hook;
}
int& Live() {
    static int live = 0;
    return live;
}
int& Made() {
    static int made = 0;
    return made;
}
// Clearing Made restarts the numbering at 1 for the next case. Live keeps its value, so an
// instance that a case did not kill still counts.
void Reset() {
    OnConstruct() = nullptr;
    Made() = 0;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// Zero stands for a null handle and cannot clash with a constructed instance, whose numbers start
// at 1.
int IdOf(WaterPropertiesHandle w) { return w ? w->ID : 0; }

const LockTexts& Locks() {
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleWaterProperties"});
    return texts;
}

}  // namespace

void Construct_WaterProperties(WaterPropertiesHandle& WaterPropertiesID, WaterPropertiesHandle& ObjWaterProperties,
                               ModuleBathymetry::BathymetryInstance*&, ModuleHorizontalGrid::HorizontalGridInstance*&,
                               ModuleGeometry::GeometryInstance*& GeometryID, ModuleHorizontalMap::HorizontalMapInstance*&,
                               ModuleMap::MapInstance*&, ModuleAssimilation::AssimilationRecord*&,
                               ModuleHydrodynamic::HydrodynamicObject*&, ModuleTurbulence::TurbulenceObject*&,
                               ModuleTime::ComputeTime*&, ModuleSurface::SurfaceObject*&, ModuleBottom::BottomObject*&,
                               ModuleDischarges::DischargesRecord** DischargesID, int* STAT) {
    // A new instance has no number yet, so the journal gets the one it is about to receive: with
    // Made at 2 it notes 3, and the increment below then assigns 3. A scripted failure leaves Made
    // alone, so the next attempt notes 3 again.
    if (!NoteCall("Construct_WaterProperties", WaterPropertiesID ? IdOf(WaterPropertiesID) : fake::Made() + 1, STAT))
        return;
    if (!WaterPropertiesID) {
        auto* w = new WaterPropertiesInstance;
        w->ID = ++fake::Made();
        ++fake::Live();
        int stat = 0;
        // An alias, so the geometry writes its bounds straight into the instance; Density can be
        // allocated only after that call.
        Size3D& s = w->Size;
        ModuleGeometry::GetGeometrySize(GeometryID, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, &stat);
        w->Density.Allocate(BoundsOf(s), 1026.0f);
        if (DischargesID) w->DischargesID = *DischargesID;
        // Runs after the number, size, density and discharges are set, so the hook can read or
        // replace them. The caller's handle is still null at this point; the hook must use the
        // instance it is given.
        if (fake::OnConstruct()) fake::OnConstruct()(*w);
        WaterPropertiesID = w;
    }
    AssociateAppHolder(WaterPropertiesID, ObjWaterProperties);
    SetStat(STAT, SUCCESS_);
}

void WaterProperties_Evolution(WaterPropertiesHandle WaterPropertiesID, float& PredictedDT, int* STAT) {
    if (!NoteCall("WaterProperties_Evolution", IdOf(WaterPropertiesID), STAT)) return;
    (void)PredictedDT;  // handed back unchanged
    // The body is empty: STAT tells whether the instance could be modified, and no field changes.
    Gated(Gate::Modify, HeaderOf(WaterPropertiesID), STAT, [] {});
}

// The time is ignored, so the same field is lent whatever instant is asked for.
void GetDensity(WaterPropertiesHandle WaterPropertiesID, View3D& Density, const ModuleTime::DateTime&, int* STAT) {
    if (!NoteCall("GetDensity", IdOf(WaterPropertiesID), STAT)) return;
    Gated(Gate::Accessor, HeaderOf(WaterPropertiesID), STAT, [&] {
        tidra::Read_Lock(HeaderOf(WaterPropertiesID), Locks());
        Density = WaterPropertiesID->Density;
    });
}

void GetConcentration(WaterPropertiesHandle WaterPropertiesID, View3D& Concentration, int IDNumber,
                      std::string* Units, int* STAT) {
    (void)Units;
    if (!NoteCall("GetConcentration", IdOf(WaterPropertiesID), STAT, "(" + std::to_string(IDNumber) + ")")) return;
    if (!Enter(Gate::Accessor, HeaderOf(WaterPropertiesID), STAT)) return;
    // The search comes before the read lock, so an unknown identifier answers 18 and leaves no
    // lock to give back. Units is not written.
    auto found = WaterPropertiesID->Concentrations.find(IDNumber);
    if (found == WaterPropertiesID->Concentrations.end()) {
        SetStat(STAT, 18);
        return;
    }
    tidra::Read_Lock(HeaderOf(WaterPropertiesID), Locks());
    // The view looks into a map element. Adding other identifiers does not move it, but erasing
    // this one while it is lent would leave the view dangling.
    Concentration = found->second;
    SetStat(STAT, SUCCESS_);
}

void GetSPM(WaterPropertiesHandle WaterPropertiesID, View3D& SPM, int* STAT) {
    if (!NoteCall("GetSPM", IdOf(WaterPropertiesID), STAT)) return;
    if (!Enter(Gate::Accessor, HeaderOf(WaterPropertiesID), STAT)) return;
    // Allocation serves as the flag here: until the test allocates SPM, the answer is 18 and no
    // lock is taken.
    if (!WaterPropertiesID->SPM.Allocated()) {
        SetStat(STAT, 18);
        return;
    }
    tidra::Read_Lock(HeaderOf(WaterPropertiesID), Locks());
    SPM = WaterPropertiesID->SPM;
    SetStat(STAT, SUCCESS_);
}

// False can also mean that the call was scripted to fail or was refused, so the result counts only
// together with STAT.
bool WaterPropertyExists(WaterPropertiesHandle WaterPropertiesID, std::string_view PropertyName, int* STAT) {
    if (!NoteCall("WaterPropertyExists", IdOf(WaterPropertiesID), STAT, "(" + TrimRight(PropertyName) + ")"))
        return false;
    bool exists = false;
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), Locks(), STAT, [&] {
        // Both sides are trimmed on the right, so a name padded with blanks matches its short
        // form.
        for (const std::string& name : WaterPropertiesID->PropertyNames)
            exists = exists || TrimRight(name) == TrimRight(PropertyName);
    });
    return exists;
}

void GetReferenceDensity(WaterPropertiesHandle WaterPropertiesID, float& ReferenceDensity, int* STAT) {
    if (!NoteCall("GetReferenceDensity", IdOf(WaterPropertiesID), STAT)) return;
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), Locks(), STAT,
                      [&] { ReferenceDensity = WaterPropertiesID->ReferenceDensity; });
}

void GetSubModelProperties(WaterPropertiesHandle WaterPropertiesID, bool& SubModelProperties, int& Number,
                           int* STAT) {
    if (!NoteCall("GetSubModelProperties", IdOf(WaterPropertiesID), STAT)) return;
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), Locks(), STAT, [&] {
        // The flag and the number are separate fields, not derived from SubModelNames, so a test
        // has to set all three consistently.
        SubModelProperties = WaterPropertiesID->SubModel;
        Number = WaterPropertiesID->NumberOfSubModelProperties;
    });
}

void GetSubModelPropertyNames(WaterPropertiesHandle WaterPropertiesID, std::vector<std::string>& Names, int* STAT) {
    if (!NoteCall("GetSubModelPropertyNames", IdOf(WaterPropertiesID), STAT)) return;
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), Locks(), STAT, [&] {
        const auto& names = WaterPropertiesID->SubModelNames;
        // The caller sizes Names beforehand and the shorter list ends the copy: with three slots
        // and two stored names, the third slot keeps its old text. Names come out fitted to 128
        // characters, so trim them before comparing.
        for (std::size_t i = 0; i < Names.size() && i < names.size(); ++i) Names[i] = CutPad(names[i], 128);
    });
}

void ActualizeSubModelProperties(WaterPropertiesHandle SonID, WaterPropertiesHandle FatherID,
                                 std::string_view PropertyName, bool FirstTime, int* STAT) {
    // For salinity on the first pass with father 1 this gives "(salinity,first,father#1)". The
    // father appears only in this text; the gate below checks the son alone.
    const std::string detail = "(" + TrimRight(PropertyName) + (FirstTime ? ",first" : ",next") + ",father#" +
                               std::to_string(IdOf(FatherID)) + ")";
    if (!NoteCall("ActualizeSubModelProperties", IdOf(SonID), STAT, detail)) return;
    Gated(Gate::Modify, HeaderOf(SonID), STAT, [] {});
}

void UngetWaterProperties(WaterPropertiesHandle WaterPropertiesID, View3D& View, int* STAT) {
    if (!NoteCall("UngetWaterProperties", IdOf(WaterPropertiesID), STAT)) return;
    GiveBackView(HeaderOf(WaterPropertiesID), View, STAT, Locks());
}

// The number is taken for the journal while the instance still exists. Live drops only inside the
// freeing step, so a kill that frees nothing leaves the count as it is.
void KillWaterProperties(WaterPropertiesHandle& WaterPropertiesID, int* STAT) {
    if (!NoteCall("KillWaterProperties", IdOf(WaterPropertiesID), STAT)) return;
    KillHolder(WaterPropertiesID, Locks(), STAT, [](WaterPropertiesHandle w) {
        delete w;
        --fake::Live();
    });
}

// Does nothing and leaves no journal entry, since the instances here open no result files.
void CloseResultFilesQuietly(WaterPropertiesHandle) noexcept {}

}  // namespace ModuleWaterProperties

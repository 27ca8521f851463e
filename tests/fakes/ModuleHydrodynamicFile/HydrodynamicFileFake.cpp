/*
 * Plays the start and kill of a hydrodynamic file without any file behind them. A start in input
 * mode writes scripted values into the caller's arrays and hands back masks that the new instance
 * owns; in any other mode it keeps views of the caller's arrays. Both calls pass through Record
 * first, which logs them and stops them when a failure is scripted. Input and Prepare have to be
 * set before the start, the one call that uses them.
 */
#include "HydrodynamicFileFake.h"

#include "fakes/FakeLog.h"

#include "foundation/Text.h"
#include "support/ProcessState.h"

#include <algorithm>

namespace ModuleHydrodynamicFile {

using namespace tidra;

namespace fake {

std::vector<HydrodynamicFileCall>& Calls() { return tidra::test::LogOf<HydrodynamicFileCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<HydrodynamicFileCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<HydrodynamicFileCall>().FailWith; }
InputScript& Input() {
    static InputScript script;
    return script;
}
std::function<void(HydrodynamicFileObject&)>& Prepare() {
    static std::function<void(HydrodynamicFileObject&)> prepare;
    return prepare;
}
int& Live() {
    static int live = 0;
    return live;
}
// Live keeps its value, because an instance not yet killed is still on the heap and its kill will
// lower the count.
void Reset() {
    Calls().clear();
    FailWith().clear();
    Input() = InputScript{};
    Prepare() = nullptr;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

bool Record(fake::HydrodynamicFileCall call, int* STAT) {
    return tidra::test::NoteCall("ModuleHydrodynamicFile", std::move(call), STAT);
}

}  // namespace

// The record's initial values, as the module gives them.
const std::string& UnsetPath() {
    // Kept for the life of the program, since callers receive a reference to it.
    static const std::string path = CutPad("********************", PathWidth);
    return path;
}
ModuleTime::DateTime UnsetDate() {
    ModuleTime::DateTime d;
    d.Year = d.Month = d.Day = d.Hour = d.Minute = d.Second = UnsetReal;
    return d;
}

const LockTexts& HydrodynamicFileLocks() {
    static const LockTexts texts = MakeLockTexts({.Module = "ModuleHydrodynamicFile"});
    return texts;
}

void Ready(HydrodynamicFileHandle ObjHydrodynamicFile, int& ready) {
    ready = ReadyState(HeaderOf(ObjHydrodynamicFile));
}
void Write_Lock(HydrodynamicFileHandle o) { tidra::Write_Lock(HeaderOf(o), HydrodynamicFileLocks()); }
void Write_Unlock(HydrodynamicFileHandle o) { tidra::Write_Unlock(HeaderOf(o), HydrodynamicFileLocks()); }
void Read_Lock(HydrodynamicFileHandle o) { tidra::Read_Lock(HeaderOf(o), HydrodynamicFileLocks()); }
void Read_Unlock(HydrodynamicFileHandle o) { tidra::Read_Unlock(HeaderOf(o), HydrodynamicFileLocks()); }

// Not recorded, so asking for the codes leaves no entry in Calls and cannot be scripted to fail.
// The input code is the one that StartHydrodynamicFile tests FileMode against.
void GetHydroFileTypeCodes(int* InputModeCode, int* OutputModeCode) {
    HandOutCodes({{InputModeCode, InputMode}, {OutputModeCode, OutputMode}});
}

void StartHydrodynamicFile(HydrodynamicFileHandle& ObjHydrodynamicFile, HydrodynamicFileHandle& HydrodynamicFileID,
                           ModuleBathymetry::BathymetryHandle, ModuleHorizontalGrid::HorizontalGridHandle,
                           ModuleGeometry::GeometryHandle, ModuleMap::MapHandle,
                           ModuleHorizontalMap::HorizontalMapHandle, ModuleTime::ComputeTimeHandle, int FileMode,
                           Array2DView<float> WaterLevel, Array3DView<double> WaterFluxX,
                           Array3DView<double> WaterFluxY, Array3DView<double> DischargeFlow,
                           Array3DView<const int>& ComputeFacesU,
                           Array3DView<const int>& ComputeFacesV, int* STAT) {
    if (!Record({"StartHydrodynamicFile", FileMode, ObjHydrodynamicFile}, STAT)) return;
    // Joining an existing instance leaves the caller's arrays and mask views untouched, whatever
    // FileMode says.
    if (ObjHydrodynamicFile) {
        AssociateAppHolder(ObjHydrodynamicFile, HydrodynamicFileID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    auto* o = new HydrodynamicFileObject;
    ++fake::Live();
    // The call was logged with a null Instance, before the object existed. Nothing is recorded in
    // between, so the last entry is still this call's and can be completed. A start scripted to
    // fail keeps the null.
    fake::Calls().back().Instance = o;
    if (FileMode == InputMode) {
        // Writes all Size() elements in one run from the first, which relies on the view covering
        // contiguous memory.
        auto fill = [](auto view, auto value) { std::fill(view.Data(), view.Data() + view.Size(), value); };
        fill(WaterLevel, fake::Input().WaterLevel);
        fill(WaterFluxX, fake::Input().WaterFluxX);
        fill(WaterFluxY, fake::Input().WaterFluxY);
        fill(DischargeFlow, fake::Input().DischargeFlow);
        // Each mask takes the bounds of its flux array, so a face has the same indices in both.
        o->ComputeFacesU.Allocate(WaterFluxX.GetBounds(), 1);
        o->ComputeFacesV.Allocate(WaterFluxY.GetBounds(), 1);
        // Prepare may change the masks or even allocate them anew; the caller still gets the
        // result, because the views are set afterwards.
        if (fake::Prepare()) fake::Prepare()(*o);
        // No read lock is taken for these views, unlike those from GetHydroFileComputeFaces. They
        // point into the instance and must not be used after it is freed.
        ComputeFacesU = o->ComputeFacesU;
        ComputeFacesV = o->ComputeFacesV;
    } else {
        // These are views and not copies, so later changes in the caller's arrays show through the
        // instance. The two mask arguments are read in this mode, where input mode sets them.
        o->OutWaterLevel = WaterLevel;
        o->OutWaterFluxX = WaterFluxX;
        o->OutWaterFluxY = WaterFluxY;
        o->OutDischargeFlow = DischargeFlow;
        o->OutComputeFacesU = ComputeFacesU;
        o->OutComputeFacesV = ComputeFacesV;
    }
    ObjHydrodynamicFile = o;
    AssociateAppHolder(ObjHydrodynamicFile, HydrodynamicFileID);
    SetStat(STAT, SUCCESS_);
}

void Kill_HydrodynamicFile(HydrodynamicFileHandle& ObjHydrodynamicFile, int* STAT) {
    if (!Record({"Kill_HydrodynamicFile", 0, ObjHydrodynamicFile}, STAT)) return;
    KillHolder(ObjHydrodynamicFile, HydrodynamicFileLocks(), STAT, [](HydrodynamicFileHandle& o) {
        // The lock is not released, because the header that holds it goes with the instance on the
        // next line.
        Write_Lock(o);
        delete o;
        --fake::Live();
    });
}

}  // namespace ModuleHydrodynamicFile

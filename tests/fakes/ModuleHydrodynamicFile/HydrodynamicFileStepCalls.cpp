// The playback and recording calls of the hydrodynamic file that the time
// step makes. Each call is recorded in the fake's log and answers its scripted
// status; the accessors lend the fake instance's current-block arrays (which
// the test allocates and fills) under one read lock each. FailWith takes an
// operation's name, or its name with "#n" for its n-th call since the last reset.
#include "HydrodynamicFileFake.h"

#include "fakes/FakeLog.h"

#include <string>

namespace ModuleHydrodynamicFile {

using namespace tidra;

namespace {

// Logs the call and looks for a scripted status, which it hands to STAT before it returns false.
// The operations below then return without asking the gate, taking a lock or changing the
// instance.
bool Called(const std::string& name, HydrodynamicFileHandle file, int* STAT) {
    fake::Calls().push_back({name, 0, file});
    tidra::test::NoteInSequence("ModuleHydrodynamicFile", name);
    int n = 0;
    // The entry was added above, so the count includes this call and the first one is number 1.
    // The third GetHydroFileWaterLevel since the reset thus looks for "GetHydroFileWaterLevel#3".
    // Calls on different instances are counted together.
    for (const fake::HydrodynamicFileCall& c : fake::Calls()) n += c.Operation == name;
    auto it = fake::FailWith().find(name);
    // A plain name is looked up first and stays in the map, so it fails each call of that
    // operation. A numbered entry is reached only when there is no plain one, and matches a single
    // call.
    if (it == fake::FailWith().end()) it = fake::FailWith().find(name + "#" + std::to_string(n));
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}

// One read lock goes with each view, taken before the view is set, so locks and Unget calls have
// to match one to one.
template <class View, class Array>
void Lend(HydrodynamicFileHandle file, View& view, Array& array) {
    Read_Lock(file);
    view = array;
}

}  // namespace

void ModifyHydrodynamicFileInput(HydrodynamicFileHandle ObjHydrodynamicFile,
                                               const ModuleTime::DateTime*, int* STAT) {
    if (!Called("ModifyHydrodynamicFileInput", ObjHydrodynamicFile, STAT)) return;
    // The body is empty: no new block is loaded and the date is ignored, so the getters go on
    // lending what the test has put into the instance. The gate is still asked, so a step made
    // while the instance is not free for changes can be told from a good one by its STAT.
    Gated(Gate::Modify, HeaderOf(ObjHydrodynamicFile), STAT, [] {});
}

void GetHydroFileWaterLevel(HydrodynamicFileHandle ObjHydrodynamicFile,
                                          Array2DView<const float>& WaterLevel, int* STAT) {
    if (!Called("GetHydroFileWaterLevel", ObjHydrodynamicFile, STAT)) return;
    // Lends the instance's own WaterLevel, which is separate from the OutWaterLevel view kept on
    // the output side.
    Gated(Gate::Accessor, HeaderOf(ObjHydrodynamicFile), STAT,
          [&] { Lend(ObjHydrodynamicFile, WaterLevel, ObjHydrodynamicFile->WaterLevel); });
}

void GetHydroFileWaterFluxes(HydrodynamicFileHandle ObjHydrodynamicFile,
                                           Array3DView<const double>& WaterFluxX,
                                           Array3DView<const double>& WaterFluxY,
                                           Array3DView<const double>& DischargeFlow, int* STAT) {
    if (!Called("GetHydroFileWaterFluxes", ObjHydrodynamicFile, STAT)) return;
    // Three views mean three read locks, so the caller owes three UngetHydroFile3Dreal8 calls.
    // With two of them made, one read lock is still held.
    Gated(Gate::Accessor, HeaderOf(ObjHydrodynamicFile), STAT, [&] {
        Lend(ObjHydrodynamicFile, WaterFluxX, ObjHydrodynamicFile->WaterFluxX);
        Lend(ObjHydrodynamicFile, WaterFluxY, ObjHydrodynamicFile->WaterFluxY);
        Lend(ObjHydrodynamicFile, DischargeFlow, ObjHydrodynamicFile->DischargeFlow);
    });
}

void GetHydroFileComputeFaces(HydrodynamicFileHandle ObjHydrodynamicFile,
                                            Array3DView<const int>& ComputeFacesU,
                                            Array3DView<const int>& ComputeFacesV, int* STAT) {
    if (!Called("GetHydroFileComputeFaces", ObjHydrodynamicFile, STAT)) return;
    // Each mask is lent under its own lock and goes back through UngetHydroFile3Dinteger, two
    // calls in all. These are the same arrays that an input start hands out without a lock.
    Gated(Gate::Accessor, HeaderOf(ObjHydrodynamicFile), STAT, [&] {
        Lend(ObjHydrodynamicFile, ComputeFacesU, ObjHydrodynamicFile->ComputeFacesU);
        Lend(ObjHydrodynamicFile, ComputeFacesV, ObjHydrodynamicFile->ComputeFacesV);
    });
}

void UngetHydroFile2Dreal4(HydrodynamicFileHandle ObjHydrodynamicFile, Array2DView<const float>& View,
                                         int* STAT) {
    // A scripted failure here returns before GiveBackView, so the view stays with the caller and
    // its read lock stays held. The other two Unget calls behave the same way.
    if (!Called("UngetHydroFile2Dreal4", ObjHydrodynamicFile, STAT)) return;
    GiveBackView(HeaderOf(ObjHydrodynamicFile), View, STAT, HydrodynamicFileLocks());
}

// Serves the X flux, the Y flux and the discharge flow alike, since they share rank and element
// type; the log does not tell which of them came back.
void UngetHydroFile3Dreal8(HydrodynamicFileHandle ObjHydrodynamicFile, Array3DView<const double>& View,
                                         int* STAT) {
    if (!Called("UngetHydroFile3Dreal8", ObjHydrodynamicFile, STAT)) return;
    GiveBackView(HeaderOf(ObjHydrodynamicFile), View, STAT, HydrodynamicFileLocks());
}

void UngetHydroFile3Dinteger(HydrodynamicFileHandle ObjHydrodynamicFile, Array3DView<const int>& View,
                                           int* STAT) {
    if (!Called("UngetHydroFile3Dinteger", ObjHydrodynamicFile, STAT)) return;
    GiveBackView(HeaderOf(ObjHydrodynamicFile), View, STAT, HydrodynamicFileLocks());
}

void ModifyHydrodynamicFileOutput(HydrodynamicFileHandle ObjHydrodynamicFile,
                                                Array2DView<const float> WaterLevel, Array3DView<const double>,
                                                Array3DView<const double>, Array3DView<const double>,
                                                Array3DView<const int>, Array3DView<const int>,
                                                const ModuleTime::DateTime*, int* STAT) {
    if (!Called("ModifyHydrodynamicFileOutput", ObjHydrodynamicFile, STAT)) return;
    // Only the water level is taken over; the fluxes, discharge flow, masks and date are ignored,
    // so the views of those kept at the start stay in place. OutWaterLevel becomes a view of the
    // array passed in this call, which has to outlive any later look at it.
    Gated(Gate::Modify, HeaderOf(ObjHydrodynamicFile), STAT,
          [&] { ObjHydrodynamicFile->OutWaterLevel = WaterLevel; });
}

}  // namespace ModuleHydrodynamicFile

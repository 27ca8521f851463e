// Construction and kill of the hydrodynamic file: the instance joins the
// model's clock, bathymetry, grid, maps and geometry, reads its options and
// sets up its side; the last kill gives all of it back.
#include "hydrofile/HydrodynamicFile.h"

#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hydrofile/HydroIntegration.h"
#include "platform/FileUnits.h"

#include <string>

namespace ModuleHydrodynamicFile {

using namespace tidra;
namespace BT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GM = ModuleGeometry;
namespace MP = ModuleMap;
namespace MT = ModuleTime;
namespace ED = ModuleEnterData;
namespace HI = ModuleHydroIntegration;

namespace {

// Closes a unit the record holds open; false when the close fails.
bool CloseHeldUnit(int& unit) {
    // Nothing to close counts as success, so a record that holds no unit can be passed here
    // without a prior test.
    if (unit == UnsetInt || !platform::IsUnitConnected(unit)) return true;
    int stat = -1;
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) return false;
    // Clearing the number makes a second call do nothing, instead of closing a unit that may since
    // belong to another file.
    unit = UnsetInt;
    return true;
}

// Gives back everything a record under construction holds when a stop
// unwinds the construction: no checks, no texts, never a second stop.
void DismantleQuietly(HydrodynamicFileHandle& h) noexcept {
    // Nothing was built yet, so there is nothing to give back.
    if (!h) return;
    HydrodynamicFileObject& o = *h;
    // The joined objects go in the reverse of the order in which Associate_External_Objects took
    // them, so an object is released before those it was built on.
    ReleaseQuietly(o.ObjHydroIntegration, [](auto& x, int* s) { HI::KillHydroIntegration(x, s); });
    ReleaseQuietly(o.ObjMap, [](auto& x, int* s) { MP::KillMap(x, s); });
    ReleaseQuietly(o.ObjGeometry, [](auto& x, int* s) { GM::KillGeometry(x, s); });
    ReleaseQuietly(o.ObjHorizontalMap, [](auto& x, int* s) { HM::KillHorizontalMap(x, s); });
    ReleaseQuietly(o.ObjHorizontalGrid, [](auto& x, int* s) { HG::KillHorizontalGrid(x, s); });
    ReleaseQuietly(o.ObjBathymetry, [](auto& x, int* s) { BT::DeassociateObjBathymetry(x, s); });
    ReleaseQuietly(o.ObjTime, [](auto& x, int* s) { MT::KillComputeTime(x, s); });
    ReleaseQuietly(o.ObjEnterData, [](auto& x, int* s) { ED::KillEnterData(x, s); });
    // An exception leaving a noexcept function would terminate the program, so one raised while
    // closing is swallowed here. A false result is ignored too, as the construction is already
    // being abandoned.
    try {
        CloseHeldUnit(o.OutputUnit);
        CloseHeldUnit(o.InputUnit);
    } catch (...) {
    }
    delete h;
    h = nullptr;
}

// Copies a model field from the record's, index by index where both hold it.
template <class View, class Array>
void CopyInto(View& model, const Array& from) {
    // The model's bounds drive the loops, and cells the record does not hold keep their value.
    // With a model range of 0 to 11 and a record range of 1 to 10, indices 0 and 11 stay
    // untouched.
    const auto& b = model.GetBounds();
    // The rank is settled at compile time by whether the view accepts three indices. The branch
    // not taken is not instantiated, so a two-dimensional view needs no three-index access.
    if constexpr (requires { model(0, 0, 0); }) {
        for (int k = b.Lower[2]; k <= b.Upper[2]; ++k)
            for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
                for (int i = b.Lower[0]; i <= b.Upper[0]; ++i)
                    if (from.Contains(i, j, k)) model(i, j, k) = from(i, j, k);
    } else {
        for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
            for (int i = b.Lower[0]; i <= b.Upper[0]; ++i)
                if (from.Contains(i, j)) model(i, j) = from(i, j);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void StartHydrodynamicFile(HydrodynamicFileHandle& ObjHydrodynamicFile, HydrodynamicFileHandle& HydrodynamicFileID,
                           BT::BathymetryHandle ObjBathymetry, HG::HorizontalGridHandle ObjHorizontalGrid,
                           GM::GeometryHandle ObjGeometry, MP::MapHandle ObjMap,
                           HM::HorizontalMapHandle ObjHorizontalMap,
                           MT::ComputeTimeHandle ObjTime, int FileMode, Array2DView<float> WaterLevel,
                           Array3DView<double> WaterFluxX, Array3DView<double> WaterFluxY,
                           Array3DView<double> DischargeFlow, Array3DView<const int>& ComputeFacesU,
                           Array3DView<const int>& ComputeFacesV, int* STAT) {
    int ready = 0;
    Ready(ObjHydrodynamicFile, ready);
    // An existing record is joined, not rebuilt. The mode and field arguments are ignored on this
    // path, and the face views are left as the caller passed them.
    if (ready != NOT_CONSTRUCTED_) {
        HydrodynamicFileHandle existing = ObjHydrodynamicFile;
        HydrodynamicFileID = existing;
        // Counts the new holder, which then owes one Kill_HydrodynamicFile.
        ++existing->Header.Users;
        SetStat(STAT, SUCCESS_);
        return;
    }

    // The caller's handle stays null until the record is complete, so a stop on the way does not
    // leave it pointing at a half-built record.
    ObjHydrodynamicFile = nullptr;
    // The record starts as a copy of the defaults, so fields not set below keep their default
    // values.
    HydrodynamicFileHandle h = new HydrodynamicFileObject(DefaultHydrodynamicFile());
    // Whatever the construction took is given back when a stop unwinds it.
    ScopeExit unfinished([&h] { DismantleQuietly(h); });
    HydrodynamicFileObject& o = *h;
    o.Header.Users = 0;
    // Held through the whole construction and released just before the handle is handed out.
    Write_Lock(h);
    o.Header.Users = 1;

    // Has to come first: the size query needs the joined geometry, and the input start needs the
    // CurrentTime that is set in there.
    Associate_External_Objects(o, ObjBathymetry, ObjHorizontalGrid, ObjGeometry, ObjMap, ObjHorizontalMap, ObjTime);

    int stat = -1;
    Size3D& s = o.Size;
    Size3D& w = o.WorkSize;
    // Size receives the full index range and WorkSize the computed domain. The bounds are told
    // apart by position alone, so the argument order matters.
    GM::GetGeometrySize(o.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB, &w.JLB, &w.JUB,
                        &w.KLB, &w.KUB, &stat);
    if (stat != SUCCESS_) Stop("StartHydrodynamicFile - ModuleHydrodynamicFile - ERR02.");

    stat = -1;
    // The same keyword names the options file in both modes. The name is read at a fixed width,
    // hence the trimming before it is opened.
    ED::ReadFileName("IN_HYDRO_FILE", o.FileName, PathWidth, CutPad("HydrodynamicFile Data Properties.", PathWidth),
                     nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop("StartHydrodynamicFile - ModuleHydrodynamicFile - ERR03.");
    stat = -1;
    ED::ConstructEnterData(TrimRight(o.FileName), o.ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_) Stop("StartHydrodynamicFile - ModuleHydrodynamicFile - ERR04.");

    // Sets one flag and clears the other, so a mode carried over from the defaults cannot remain.
    // A code other than these two stops the construction.
    if (FileMode == InputMode) {
        o.INPUT = true;
        o.OUTPUT = false;
    } else if (FileMode == OutputMode) {
        o.OUTPUT = true;
        o.INPUT = false;
    } else {
        Stop("StartHydrodynamicFile - ModuleHydrodynamicFile - ERR05.");
    }
    // Has to run while the options file is open and before either side is set up, since the input
    // start already depends on the file name, type and memory choice.
    HydrodynamicFileOptions(o);

    if (o.INPUT) {
        StartHydrodynamicFileInput(o);
        // The model gets its own copy of the levels and fluxes, so later blocks read into the
        // record do not alter these starting values.
        CopyInto(WaterLevel, o.InitialWaterLevel);
        CopyInto(WaterFluxX, o.InitialWaterFluxX);
        CopyInto(WaterFluxY, o.InitialWaterFluxY);
        CopyInto(DischargeFlow, o.InitialDischargeFlow);
        // The faces are handed over as views of the record's arrays, not copied. No Read_Lock is
        // taken for them, so no unget is due, and they end when the record's input arrays are
        // deallocated.
        ComputeFacesU = Array3DView<const int>(o.InitialComputeFacesU);
        ComputeFacesV = Array3DView<const int>(o.InitialComputeFacesV);
    }
    if (o.OUTPUT) {
        // Bundles the caller's views, so the output side starts from the model's present state;
        // the face views are used as the caller passed them.
        const BlockFields initial{WaterLevel, WaterFluxX, WaterFluxY, DischargeFlow, ComputeFacesU, ComputeFacesV};
        HydrodynamicFileOptionsOutput(o, initial);
    }

    // Comes after the input start because it compares the run with the interval and the begin and
    // end times of the file. A stop here still unwinds through the guard.
    VerifyHydrodynamicFileOptions(o);
    stat = -1;
    // The options file is needed no longer than construction; until this point the guard would
    // release it.
    ED::KillEnterData(o.ObjEnterData, &stat);
    if (stat != SUCCESS_) Stop("subroutine StartHydrodynamicFile; Module ModuleHydrodynamicFile. ERR07");
    Write_Unlock(h);

    // Disarms the guard. Without this the finished record would be dismantled on return, leaving
    // both handles below pointing at freed memory.
    unfinished.Release();
    ObjHydrodynamicFile = h;
    // Both handles name the same record, which counts one user at this point.
    HydrodynamicFileID = h;
    SetStat(STAT, SUCCESS_);
}

void Associate_External_Objects(HydrodynamicFileObject& o, BT::BathymetryHandle ObjBathymetry,
                                HG::HorizontalGridHandle ObjHorizontalGrid, GM::GeometryHandle ObjGeometry,
                                MP::MapHandle ObjMap, HM::HorizontalMapHandle ObjHorizontalMap,
                                MT::ComputeTimeHandle ObjTime) {
    auto fail = [](std::string_view number) {
        Stop("Associate_External_Objects - ModuleHydrodynamicFile - " + std::string(number));
    };
    // Null until joined, so that a stop halfway releases only what was really taken.
    o.ObjBathymetry = nullptr;
    o.ObjHorizontalGrid = nullptr;
    o.ObjGeometry = nullptr;
    o.ObjHorizontalMap = nullptr;
    o.ObjTime = nullptr;

    int stat = -1;
    // The clock comes first because the horizontal map and geometry are given CurrentTime further
    // down.
    MT::AssociateComputeTime(ObjTime, o.ObjTime, &stat);
    if (stat != SUCCESS_) fail("ERR06");
    stat = -1;
    MT::GetComputeCurrentTime(o.ObjTime, o.CurrentTime, &stat);
    if (stat != SUCCESS_) fail("ERR08");
    float dt = 0.0f;
    stat = -1;
    MT::GetComputeTimeStepRatio(o.ObjTime, dt, &stat);
    // A failure is passed over here and DT keeps its earlier value; VerifyHydrodynamicFileOptions
    // asks again and stops if the clock still does not answer.
    if (stat == SUCCESS_) o.DT = dt;

    // Each constructor joins the model's instance when given one.
    if (!ObjBathymetry) fail("ERR01");
    // The joins form a chain: the grid and horizontal map use the record's bathymetry, the
    // geometry uses those three, and the map uses all four plus the clock. The order therefore
    // cannot be changed freely.
    BT::BathymetryHandle bathymetry = ObjBathymetry;
    stat = -1;
    BT::STARTBATIM(bathymetry, o.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) fail("ERR01");
    // A missing handle stops here, before the constructor is called, so the record does not go on
    // with a grid other than the model's.
    if (!ObjHorizontalGrid) fail("ERR02");
    HG::HorizontalGridHandle grid = ObjHorizontalGrid;
    stat = -1;
    HG::ConstructHorizontalGrid(grid, o.ObjHorizontalGrid, o.ObjBathymetry, &stat);
    if (stat != SUCCESS_) fail("ERR02");
    if (!ObjHorizontalMap) fail("ERR14");
    HM::HorizontalMapHandle map2D = ObjHorizontalMap;
    stat = -1;
    HM::ConstructHorizontalMap(map2D, o.ObjHorizontalMap, o.ObjBathymetry, o.CurrentTime, &stat);
    if (stat != SUCCESS_) fail("ERR14");
    if (!ObjGeometry) fail("ERR03");
    GM::GeometryHandle geometry = ObjGeometry;
    stat = -1;
    GM::ConstructGeometry(geometry, o.ObjGeometry, o.ObjBathymetry, o.ObjHorizontalGrid, o.ObjHorizontalMap,
                          o.CurrentTime, std::nullopt, &stat);
    if (stat != SUCCESS_) fail("ERR03");
    if (!ObjMap) Stop("Associate_External_Objects - ModuleHydrodynamic - ERR08");
    // A local handle, because the constructor is given it as a variable; what the record keeps is
    // o.ObjMap.
    MP::MapHandle map = ObjMap;
    stat = -1;
    MP::ConstructMap(map, o.ObjMap, o.ObjGeometry, o.ObjBathymetry, o.ObjHorizontalGrid, o.ObjHorizontalMap, o.ObjTime,
                     &stat);
    if (stat != SUCCESS_) Stop("Associate_External_Objects - ModuleHydrodynamic - ERR08");
}

// ---------------------------------------------------------------------------
// Kill.

void DeassociateObjHydrodynamicFile(HydrodynamicFileHandle& h) { DeassociateHolder(h, HydrodynamicFileLocks()); }

// The checked counterpart of DismantleQuietly for a completed record: a failed release stops with
// the text of its object instead of being passed over.
void Deassociate_External_Objects(HydrodynamicFileObject& o) {
    auto release = [](auto& handle, auto kill, std::string_view text) {
        // An object the record does not hold is skipped without an error.
        if (!handle) return;
        int stat = -1;
        kill(handle, &stat);
        if (stat != SUCCESS_) Stop(text);
    };
    release(o.ObjHydroIntegration, [](auto& x, int* s) { HI::KillHydroIntegration(x, s); },
            "Deassociate_External_Objects - ModuleHydrodynamicFile - ERR06");
    release(o.ObjTime, [](auto& x, int* s) { MT::KillComputeTime(x, s); },
            "Deassociate_External_Objects - ModuleHydrodynamicFile - ERR06a");
    release(o.ObjBathymetry, [](auto& x, int* s) { BT::DeassociateObjBathymetry(x, s); },
            "Deassociate_External_Objects - ModuleHydrodynamicFile - ERR01");
    release(o.ObjHorizontalGrid, [](auto& x, int* s) { HG::KillHorizontalGrid(x, s); },
            "Deassociate_External_Objects - ModuleHydrodynamicFile - ERR02");
    release(o.ObjHorizontalMap, [](auto& x, int* s) { HM::KillHorizontalMap(x, s); },
            "Deassociate_External_Objects - ModuleHydrodynamicFile - ERR14");
    release(o.ObjGeometry, [](auto& x, int* s) { GM::KillGeometry(x, s); },
            "Deassociate_External_Objects - ModuleHydrodynamicFile - ERR03");
    release(o.ObjMap, [](auto& x, int* s) { MP::KillMap(x, s); },
            "Deassociate_External_Objects - ModuleHydrodynamicFile - ERR05");
}

// Releases both the current block and the Initial copies. Views of these arrays, including the
// faces handed out at construction, must no longer be used afterwards.
void DeallocateVariablesInput(HydrodynamicFileObject& o) {
    o.WaterLevel.Deallocate();
    o.InitialWaterLevel.Deallocate();
    o.WaterFluxX.Deallocate();
    o.WaterFluxY.Deallocate();
    o.DischargeFlow.Deallocate();
    o.ComputeFacesU.Deallocate();
    o.ComputeFacesV.Deallocate();
    o.InitialWaterFluxX.Deallocate();
    o.InitialWaterFluxY.Deallocate();
    o.InitialDischargeFlow.Deallocate();
    o.InitialComputeFacesU.Deallocate();
    o.InitialComputeFacesV.Deallocate();
}

void Kill_HydrodynamicFile(HydrodynamicFileHandle& ObjHydrodynamicFile, int* STAT) {
    KillHolder(ObjHydrodynamicFile, HydrodynamicFileLocks(), STAT, [](HydrodynamicFileHandle& h) {
        HydrodynamicFileObject& o = *h;
        // There is no matching unlock, as the record is deleted at the end of this body.
        Write_Lock(h);
        o.Header.Users = 0;
        Deassociate_External_Objects(o);
        // Mirrors the construction, where AllocateVariablesInput is reached in input mode only.
        if (o.INPUT) DeallocateVariablesInput(o);
        // A unit that was not opened passes as closed. The same holds for the input unit after a
        // load to memory, when its number has already been cleared.
        if (!CloseHeldUnit(o.OutputUnit))
            Stop("SUBROUTINE Kill_HydrodynamicFile; Module ModuleHydrodynamicFile. ERR03.");
        if (!CloseHeldUnit(o.InputUnit))
            Stop("SUBROUTINE Kill_HydrodynamicFile; Module ModuleHydrodynamicFile. ERR05.");
        // The record owns everything else it holds (block store, integrated
        // block, index tables): it all goes with it.
        delete h;
        // Clears the handle given to the kill. Copies held elsewhere, such as the second handle
        // from construction, are not reset and must not be used again.
        h = nullptr;
    });
}

}  // namespace ModuleHydrodynamicFile

// ModuleSoil: construction of an instance from its data file, the soil step,
// the geometry of the soil domain and destruction.
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "platform/FileUnits.h"
#include "sediments/soil/SoilInternal.h"
#include "sediments/soil/SoilNumerics.h"
#include "sediments/soil/SoilRecord.h"

#include <new>
#include <string>
#include <vector>

namespace ModuleSoil {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
using detail::Fail;

namespace {

// Null while nothing is recorded. The vector belongs to the caller of RecordCalls and is shared by
// the instances of the module, so their calls appear mixed in it.
std::vector<std::string>* Calls = nullptr;

// Called before the step it names, so after a stop the last entry is the step that did not finish.
void Trace(const char* call) {
    if (Calls) Calls->emplace_back(call);
}

std::string Start(int number) { return detail::Numbered("StartSoil", number); }

// The caller builds the text before this test, even on success; that suits construction and
// destruction, while the overload below serves the repeated calls of a step.
void Check(int stat, const std::string& text) {
    if (stat != SUCCESS_) Fail(text);
}

// The same with the routine's numbered text, built only for the stop.
void Check(int stat, std::string_view routine, int number) {
    if (stat != SUCCESS_) Fail(detail::Numbered(routine, number));
}

// The geometry of the soil domain from the water points and the topography;
// the first call builds it, later ones move its layers. A stop gives both
// views back quietly.
void SoilGeometry(SoilObject& Me, const char* routine, bool initial) {
    // The release callback serves the explicit GiveBack at the end as well as a stop on the way.
    // The routine's numbers are 1 and 2 for borrowing water points and topography, 3 for the
    // geometry itself, 4 and 5 for the two releases.
    LentView<ModuleMap::MapView> water(HeaderOf(Me.ObjMap), [&Me, routine](ModuleMap::MapView& v) {
        int stat = -1;
        ModuleMap::UngetMap3D(Me.ObjMap, v, &stat);
        Check(stat, routine, 4);
    });
    water.Take([&Me, routine](ModuleMap::MapView& v) {
        int stat = -1;
        ModuleMap::GetWaterPoints3D(Me.ObjMap, v, &stat);
        Check(stat, routine, 1);
    });
    LentView<Array2DView<const float>> topography(
        HeaderOf(Me.ObjBathymetry), [&Me, routine](Array2DView<const float>& v) {
            int stat = -1;
            ModuleBathymetry::UngetBathymetry2D(Me.ObjBathymetry, v, &stat);
            Check(stat, routine, 5);
        });
    topography.Take([&Me, routine](Array2DView<const float>& v) {
        int stat = -1;
        ModuleBathymetry::GetTopography(Me.ObjBathymetry, v, &stat);
        Check(stat, routine, 2);
    });
    Array2DView<const float> surface = *topography;
    if (surface.IsNull()) {
        // A bathymetry without topography: the soil surface lies at level 0.
        const Bounds<3> b = water->GetBounds();
        // Built on the first call that needs it, with the i and j bounds of the water points, and
        // kept in Me for later calls. The view taken below points into it, so it must outlive this
        // routine's use of surface.
        if (!Me.LevelSurface.Allocated())
            AllocateOrStop(Me.LevelSurface, BoundsOf(Size2D{b.Lower[0], b.Upper[0], b.Lower[1], b.Upper[1]}), 0.0f,
                           AllocationStop::Report(ED::INTERNAL, detail::Numbered(routine, 2)));
        surface = Me.LevelSurface;
    }
    int stat = -1;
    if (initial) {
        ModuleGeometry::ComputeInitialGeometry(Me.ObjGeometry, *water, surface, Me.Continuous, Me.CurrentTime, &stat);
    } else {
        // Later calls hand over the vertical velocity and DT by address; both need to live only
        // until the geometry call returns.
        const Array3DView<const float> velocity(Me.VelocityW);
        ModuleGeometry::ComputeVerticalGeometry(Me.ObjGeometry, *water, surface, Me.CurrentTime, &velocity, &Me.DT,
                                                nullptr, &stat);
    }
    Check(stat, routine, 3);
    // Given back explicitly, so that a refused release is reported with the routine's number and
    // not lost in a destructor.
    water.GiveBack();
    topography.GiveBack();
}

// Each handed field must cover the instance's own field.
template <class T, class U>
void Take(Array2D<T>& to, const Array2DView<U>& from) {
    // Runs over the full bounds of the target, halo included, and indexes the source with the same
    // i and j. ModifySoil compares the bounds with SameBounds beforehand.
    const Bounds<2> b = to.GetBounds();
    for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
        for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) to(i, j) = from(i, j);
}

// The null test comes first, so a view without data counts as a mismatch and is not asked for its
// bounds.
template <class T, class U>
bool SameBounds(const Array2D<T>& a, const Array2DView<U>& v) {
    return !v.IsNull() && a.GetBounds() == v.GetBounds();
}

// Builds the instance in an order set by its dependencies: time, the grid modules, sizes, options,
// fields, then derived quantities. A failing step stops with its own StartSoil number, and Trace
// notes the step beforehand.
void Construct(SoilObject& Me, MT::ComputeTimeHandle ObjTime, ModuleBathymetry::BathymetryHandle& ObjBathymetry,
               ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
               ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid, ModuleGeometry::GeometryHandle& ObjGeometry,
               ModuleMap::MapHandle& ObjMap) {
    int stat = -1;
    Trace("AssociateComputeTime");
    MT::AssociateComputeTime(ObjTime, Me.ObjTime, &stat);
    Check(stat, Start(2));
    Trace("GetComputeCurrentTime");
    MT::GetComputeCurrentTime(Me.ObjTime, Me.CurrentTime, &stat);
    Check(stat, Start(3));
    Trace("GetComputeTimeLimits");
    MT::GetComputeTimeLimits(Me.ObjTime, &Me.EndTime, &Me.BeginTime, &stat);
    Check(stat, detail::Numbered("StartSoil", 3, "a"));
    Trace("STARTBATIM");
    // The bathymetry precedes the horizontal map and grid because both take its handle. The
    // geometry then takes all three, and the 3D map takes the geometry, so these calls cannot be
    // reordered freely.
    ModuleBathymetry::STARTBATIM(ObjBathymetry, Me.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    Check(stat, Start(4));
    Trace("ConstructHorizontalMap");
    ModuleHorizontalMap::ConstructHorizontalMap(ObjHorizontalMap, Me.ObjHorizontalMap, Me.ObjBathymetry,
                                                Me.CurrentTime, &stat);
    Check(stat, Start(5));
    Trace("ConstructHorizontalGrid");
    ModuleHorizontalGrid::ConstructHorizontalGrid(ObjHorizontalGrid, Me.ObjHorizontalGrid, Me.ObjBathymetry, &stat);
    Check(stat, Start(6));
    Trace("ConstructGeometry");
    ModuleGeometry::ConstructGeometry(ObjGeometry, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid,
                                      Me.ObjHorizontalMap, Me.CurrentTime, std::nullopt, &stat);
    Check(stat, Start(7));
    Trace("ConstructMap");
    ModuleMap::ConstructMap(ObjMap, Me.ObjMap, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid,
                            Me.ObjHorizontalMap, Me.ObjTime, &stat);
    Check(stat, Start(8));
    Trace("Initial_Geometry");
    // Needs the map and bathymetry handles and CurrentTime, which are set by now.
    Initial_Geometry(Me);
    Trace("GetComputeTimeStep");
    MT::GetComputeTimeStep(Me.ObjTime, Me.ClockDT, &stat);
    Check(stat, Start(9));
    // The first soil step equals the model clock step and falls due one such step after BeginTime.
    // SoilIteration later lengthens or shortens it within its bounds.
    Me.DT = Me.ClockDT;
    Me.NextCompute = MT::TimePlusSeconds(Me.BeginTime, Me.DT);
    // Size includes the halo, WorkSize is the part the loops compute. Both must be filled before
    // ConstructAsciiOutPut checks its cell and before OverWork runs.
    Size3D& s = Me.Size;
    Size3D& w = Me.WorkSize;
    Trace("GetGeometrySize");
    ModuleGeometry::GetGeometrySize(Me.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB,
                                    &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    Check(stat, Start(11));
    Trace("ReadFileName");
    ED::ReadFileName("SOIL_DATA", Me.FileName, NameLength, "Soil Data Properties.", nullptr, std::nullopt, &stat);
    Check(stat, Start(15));
    Me.FileName = Trim(Me.FileName);
    Trace("ConstructEnterData");
    // The reader opened here stays open until the end of Construct, since later steps such as
    // ConstructAsciiOutPut take their keywords from it.
    ED::ConstructEnterData(Me.FileName, Me.ObjEnterData, nullptr, 1, &stat);
    Check(stat, Start(16));
    Trace("ReadFilesName");
    ReadFilesName(Me);
    Trace("Open_HDF_OutPut_File");
    Open_HDF_OutPut_File(Me);
    Trace("ConstructAsciiOutPut");
    ConstructAsciiOutPut(Me);
    Trace("Construct_OutPutTime");
    Construct_OutPutTime(Me);
    Trace("Construct_Time_Serie");
    Construct_Time_Serie(Me);
    Trace("SoilOptions");
    SoilOptions(Me);
    Trace("AllocateVariables");
    AllocateVariables(Me);
    Trace("ReadLockExternalModules");
    // The calls from here to ReadUnLockExternalModules run while the external modules are locked
    // for reading. Code that uses Me.External belongs between the two.
    ReadLockExternalModules(Me);
    Trace("InicFields");
    InicFields(Me);
    Trace("ComputeMfit");
    ComputeMfit(Me);
    Trace("UpdateCellVolumes");
    UpdateCellVolumes(Me);
    Trace("UpdateDryVolumes");
    UpdateDryVolumes(Me);
    Trace("ThetaOld");
    // Whole-array assignment, halo included, unlike the work-domain copies that SaveWorkingFields
    // makes later.
    Me.ThetaOld = Me.Theta;
    Trace("ComputeWaterVolumes");
    ComputeWaterVolumes(Me);
    // A continued run reads its saved state after the start fields are set up and before the heads
    // and conductivities are computed, so that those start from what the file leaves behind.
    if (Me.Continuous) {
        Trace("Read_Final_Soil_File");
        Read_Final_Soil_File(Me);
    }
    Trace("ComputeHeadCondutivity");
    ComputeHeadCondutivity(Me);
    Trace("ComputeThetaLimits");
    ComputeThetaLimits(Me);
    Trace("ReadUnLockExternalModules");
    ReadUnLockExternalModules(Me);
    Trace("New_Geometry");
    // Follows the release because SoilGeometry borrows the water points and topography itself;
    // ModifySoil keeps the same order.
    New_Geometry(Me);
    Trace("StartOutputBoxFluxes");
    StartOutputBoxFluxes(Me);
    Trace("KillEnterData");
    ED::KillEnterData(Me.ObjEnterData, &stat);
    Check(stat, Start(17));
}

std::string KillText(std::string_view label) { return std::string("KillSoil; ModuleSoil. ").append(label); }

// Takes the instance apart: output files first, then the modules it is attached to, then the
// record. The final soil file must be written while the external modules are still locked and the
// fields exist.
void Destroy(SoilHandle& ObjSoil) {
    SoilObject& Me = *ObjSoil;
    Write_Lock(ObjSoil);
    Me.Header.Users = 0;
    ReadLockExternalModules(Me);
    int stat = -1;
    ModuleHDFOutput::HDFCloseFile(Me.ObjHDF, &stat);
    Check(stat, KillText("ERR01"));
    if (Me.AsciiUnit != 0) {
        // UnitsManager receives AsciiUnit by reference and closes the unit, so number and file
        // name are kept beforehand for the message. A lost write is reported with the file name,
        // any other refusal as ERR02.
        const int unit = Me.AsciiUnit;
        const std::string file = platform::UnitFileName(unit);
        ED::UnitsManager(Me.AsciiUnit, 0, &stat);
        if (stat != SUCCESS_ && tidra::UnitWriteFailed(unit))
            tidra::StopUnitWriteFailure(unit, file, "The file holds the lines written before.");
        Check(stat, KillText("ERR02"));
    }
    // The box instance is optional; it is killed only when its status says that it exists.
    bool boxes = false;
    ModuleBoxDif::GetBoxDifStatus(Me.ObjBoxDif, &boxes);
    if (boxes) {
        ModuleBoxDif::KillBoxDif(Me.ObjBoxDif, &stat);
        Check(stat, KillText("ERR03"));
    }
    Write_Final_Soil_File(Me);
    // Borrowed views go back before the modules that lent them are killed or detached.
    ReadUnLockExternalModules(Me);
    // Map and geometry go before the horizontal modules and the bathymetry they were built on.
    ModuleMap::KillMap(Me.ObjMap, &stat);
    Check(stat, KillText("ERR04"));
    ModuleGeometry::KillGeometry(Me.ObjGeometry, &stat);
    Check(stat, KillText("ERR05"));
    ModuleHorizontalMap::KillHorizontalMap(Me.ObjHorizontalMap, &stat);
    Check(stat, KillText("ERR06"));
    ModuleHorizontalGrid::KillHorizontalGrid(Me.ObjHorizontalGrid, &stat);
    Check(stat, KillText("ERR07"));
    ModuleBathymetry::DeassociateObjBathymetry(Me.ObjBathymetry, &stat);
    Check(stat, KillText("ERR08"));
    MT::KillComputeTime(Me.ObjTime, &stat);
    Check(stat, KillText("ERR09"));
    if (Me.ObjTimeSerie) {
        ModuleTimeSerie::KillTimeSerie(Me.ObjTimeSerie, &stat);
        Check(stat, KillText("ERR10"));
    }
    // Freeing the arrays and the record cannot fail.
    delete ObjSoil;
    // Clears the caller's handle; other copies of it must not be used after this.
    ObjSoil = nullptr;
}

}  // namespace

void Initial_Geometry(SoilObject& Me) { SoilGeometry(Me, "Initial_Geometry", true); }
void New_Geometry(SoilObject& Me) { SoilGeometry(Me, "New_Geometry", false); }

// With an instance already behind ObjSoil, only a further holder is registered and the remaining
// arguments are ignored. Otherwise a record is created and built under the write lock, and STAT is
// set once it is complete.
void StartSoil(SoilHandle& ObjSoil, SoilHandle& NewObjSoil, MT::ComputeTimeHandle ObjTime,
               ModuleBathymetry::BathymetryHandle& ObjBathymetry,
               ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
               ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid, ModuleGeometry::GeometryHandle& ObjGeometry,
               ModuleMap::MapHandle& ObjMap, int* STAT) {
    int ready = 0;
    Ready(ObjSoil, ready);
    if (ready != NOT_CONSTRUCTED_) {
        AssociateHolder(ObjSoil, NewObjSoil);
        SetStat(STAT, SUCCESS_);
        return;
    }
    ObjSoil = nullptr;
    // The nothrow form gives null when memory runs out, which becomes the numbered stop ERR01
    // instead of an exception.
    SoilObject* me = new (std::nothrow) SoilObject();
    if (!me) Fail(Start(1));
    ObjSoil = me;
    me->Header.Users = 0;
    Trace("Write_Lock");
    Write_Lock(me);
    // Both handles point to the new record before Construct runs, with one user counted.
    NewObjSoil = me;
    me->Header.Users = 1;
    Construct(*me, ObjTime, ObjBathymetry, ObjHorizontalMap, ObjHorizontalGrid, ObjGeometry, ObjMap);
    Trace("Write_Unlock");
    Write_Unlock(me);
    SetStat(STAT, SUCCESS_);
}

// With the atmosphere in use the handed field replaces the whole array, halo included. Otherwise
// the view is not touched, so it may be null, and the flux is zeroed in columns whose top cell is
// a water point. Reads Me.External, so it must run inside the read lock.
void SetAtmosphereFlux(SoilObject& Me, View2DReal4 AtmosphereFluxIn, bool AtmosphereOn) {
    if (AtmosphereOn && Me.Atmospheric) {
        Take(Me.AtmosphereFlux, AtmosphereFluxIn);
        return;
    }
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (water(i, j, w.KUB) == 1) Me.AtmosphereFlux(i, j) = 0.0f;
}

// Adds the atmosphere's share of this step to Rain, for open columns only. It uses Me.DT as the
// step length, so it must run before SoilIteration changes DT.
void AddAtmosphereToRain(SoilObject& Me) {
    if (!Me.Atmospheric) return;
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& open = *x.OpenPoints3D;
    const Size3D& s = Me.Size;
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            if (open(i, j, s.KUB - 1) != 1) continue;
            // Rain reaches dry ground; evaporation draws only on waiting water.
            if (!(Me.AtmosphereFlux(i, j) > 0.0f || Me.Rain(i, j) > 0.0001f)) continue;
            // Turns a flux per day into a depth for the step: 864 a day over 100 s gives 1, and
            // spread over a cell of 10 by 10 that adds 0.01 to Rain.
            Me.Rain(i, j) += (Me.AtmosphereFlux(i, j) / 86400.0f * Me.DT) /
                             ((*x.CellWidthX)(i, j) * (*x.CellWidthY)(i, j));
        }
}

namespace {

// A soil state that is not a number ends the run at the step that would start
// from it: the field, the cell and the time are in the stop text. (A state the
// iteration makes that is not a number stops the iteration itself.)
void StopOnNonFiniteState(const SoilObject& Me) {
    const Size3D& w = Me.WorkSize;
    // The work cells at water points, the same set that StateIsFinite checks. The water content is
    // tested before the head, so it is the field named when both are bad.
    const Bounds<3> cells{{w.ILB, w.JLB, w.KLB}, {w.IUB, w.JUB, w.KUB}};
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    StopOnNonFinite(Me.Theta, cells, water, "water content", "ModuleSoil", Me.CurrentTime);
    StopOnNonFinite(Me.Head, cells, water, "head", "ModuleSoil", Me.CurrentTime);
}

}  // namespace

// Takes the inputs on each call but solves only when a soil step is due; until then DT and
// WaterFlux keep the caller's values. An instance that is not idle returns its state in STAT and
// nothing is changed.
void ModifySoil(SoilHandle ObjSoil, float& DT, View2DReal4 InfiltrationIn, View2DReal8& WaterFlux,
                tidra::Array2DView<const float> AtmosphereFluxIn, bool WaterColumnOn, View2DInt WaterColumnPointsIn,
                View2DInt AuxiliaryIn, int* STAT) {
    int ready = 0;
    Ready(ObjSoil, ready);
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    SoilObject& Me = *ObjSoil;
    Write_Lock(ObjSoil);
    // The atmosphere field has to match only when it will be copied, the same condition that
    // SetAtmosphereFlux tests.
    const bool atmosphere = WaterColumnOn && Me.Atmospheric;
    // Checked before the first copy, because Take indexes the views over the instance's own bounds
    // and would read outside a smaller one.
    if (!SameBounds(Me.AuxiliaryInput2D, AuxiliaryIn) || !SameBounds(Me.WaterColumnPoints2D, WaterColumnPointsIn) ||
        !SameBounds(Me.WaterLayer, InfiltrationIn) || (atmosphere && !SameBounds(Me.AtmosphereFlux, AtmosphereFluxIn)))
        Fail(detail::Numbered("ModifySoil", 3));
    Take(Me.AuxiliaryInput2D, AuxiliaryIn);
    Take(Me.WaterColumnPoints2D, WaterColumnPointsIn);
    Take(Me.WaterLayer, InfiltrationIn);
    int stat = -1;
    MT::GetComputeCurrentTime(Me.ObjTime, Me.CurrentTime, &stat);
    Check(stat, "ModifySoil", 1);
    // With a clock step of 60 s and a soil step due 300 s after the start, the calls at 60 to 240
    // s only refresh the inputs and the one at 300 s solves.
    if (MT::TimeGreaterEqual(Me.CurrentTime, Me.NextCompute)) {
        Trace("SetSoilComputeFaces3D");
        // Sets the compute faces from the water content the last step left, before the external
        // modules are locked for reading.
        ModuleMap::SetSoilComputeFaces3D(Me.ObjMap, Me.Theta, Me.ThetaSCompute, Me.ThetaRCompute, Me.BoundaryCode,
                                         Imposed, &stat);
        Check(stat, "ModifySoil", 2);
        Trace("ReadLockExternalModules");
        ReadLockExternalModules(Me);
        // Placed inside the lock because it needs the water points, and ahead of the iteration so
        // that a bad state is not carried into it.
        StopOnNonFiniteState(Me);
        Trace("SetAtmosphereFlux");
        SetAtmosphereFlux(Me, AtmosphereFluxIn, WaterColumnOn);
        Trace("AddAtmosphereToRain");
        // Must precede SoilIteration, which saves Rain at the start of a sub-step and copies it
        // back in each pass; a later addition would not enter the solution.
        AddAtmosphereToRain(Me);
        Trace("SoilIteration");
        SoilIteration(Me);
        Trace("ComputeFaceVelocities");
        // Velocities, volumes and fluxes are computed again from the accepted state, before the
        // box fluxes, diffusion and output that follow.
        ComputeFaceVelocities(Me);
        Trace("UpdateCellVolumes");
        UpdateCellVolumes(Me);
        Trace("UpdateDryVolumes");
        UpdateDryVolumes(Me);
        Trace("ComputeWaterFluxes");
        // The two flags are the reverse of those used inside the iteration.
        ComputeWaterFluxes(Me, false, true);
        Trace("ComputeBoxesWaterFluxes");
        ComputeBoxesWaterFluxes(Me);
        Trace("ComputeDiffusionFactor");
        ComputeDiffusionFactor(Me);
        Trace("SoilOutPut");
        SoilOutPut(Me);
        // SoilIteration has already adjusted DT, so the caller receives the length of the next
        // soil step.
        DT = Me.DT;
        Trace("ReadUnLockExternalModules");
        ReadUnLockExternalModules(Me);
        Trace("New_Geometry");
        New_Geometry(Me);
        // A view onto the instance's own array, not a copy: it shows later changes and is valid
        // only while the instance lives.
        WaterFlux = View2DReal8(Me.WaterColumnFlux);
    }
    // CurrentTime is cleared after each call, so code that needs the time must fetch it again
    // first.
    MT::NullTime(Me.CurrentTime);
    Write_Unlock(ObjSoil);
    SetStat(STAT, SUCCESS_);
}

// Null ends the recording. The vector is borrowed, so it must stay alive until another one or null
// is set.
void RecordCalls(std::vector<std::string>* Record) { Calls = Record; }

void KillSoil(SoilHandle& ObjSoil, int* STAT) { KillHolder(ObjSoil, SoilLocks(), STAT, Destroy); }

}  // namespace ModuleSoil

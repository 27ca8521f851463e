// ModuleHydrodynamic: the construction of an instance: the joining of the
// modules the model already holds, the clock and file names, the options,
// the result files, the initial field, the sub-modules, the box fluxes and
// the output instants.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/GlobalData.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Map.h"
#include "hdf/Statistic.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "model/Discharges.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <filesystem>
#include <span>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::KEYWORD;
using ModuleEnterData::ReportError;
using ModuleEnterData::WARNING;
using H = HydrodynamicObject;

namespace {

// Width passed with the file and property names read below. GetHydrodynamicName uses the same
// number for the instance name.
constexpr std::size_t NameWidth = 128;
constexpr std::string_view Client = "ModuleHydrodynamic";

// Failure of a called module ends the construction through Stop, with the text naming the step.
void StopUnless(int stat, std::string_view text) {
    if (stat != SUCCESS_) Stop(text);
}
// The same kind of guard as StopUnless, but it goes through ReportError as a fatal internal error
// instead of a plain Stop. It takes a condition, so a caller can join the status with another
// test, as for a keyword that must be present.
void ReportUnless(bool holds, std::string_view text) {
    if (!holds) ReportError(FATAL, INTERNAL, std::string(text));
}

}  // namespace

// ---------------------------------------------------------------------------
// The instance.

void StartHydrodynamic1(HydrodynamicHandle& HydrodynamicID, HydrodynamicHandle& OwnHydrodynamicID,
                        ModuleBathymetry::BathymetryHandle& BathymetryID,
                        ModuleHorizontalGrid::HorizontalGridHandle& HorizontalGridID,
                        ModuleGeometry::GeometryHandle& GeometryID,
                        ModuleHorizontalMap::HorizontalMapHandle& HorizontalMapID, ModuleMap::MapHandle& MapID,
                        ModuleAssimilation::AssimilationHandle& AssimilationID, ModuleTime::ComputeTimeHandle& TimeID,
                        ModuleTurbulence::TurbulenceHandle& TurbulenceID, ModuleSurface::SurfaceHandle& SurfaceID,
                        ModuleBottom::BottomHandle& BottomID, ModuleDischarges::DischargesHandle& DischargesID,
                        int* STAT) {
    int ready = 0;
    Ready(HydrodynamicID, ready);
    // Only a handle that is not yet constructed builds an instance. Any other state joins the
    // caller to the existing one in the else branch, and the module handles passed in are then
    // neither read nor changed.
    if (ready == NOT_CONSTRUCTED_) {
        HydrodynamicHandle record = new HydrodynamicObject;
        HydrodynamicID = record;
        record->Header.Users = 0;
        // The write lock is held for the whole construction and dropped as the last step, so the
        // accessors, which need an idle or read-locked instance, do not serve a half-built one.
        Write_Lock(record);
        AssociateAppHolder(HydrodynamicID, OwnHydrodynamicID);
        H& h = *record;
        // A stop that ends the construction closes the result files it opened.
        ScopeExit closeFiles([&h] { CloseResultFilesQuietly(h); });
        // The shared modules are joined first, because the construction that follows uses the
        // clock, the grid, the geometry and the map through the handles stored here.
        Associate_External_Objects(h, BathymetryID, HorizontalGridID, GeometryID, HorizontalMapID, MapID, TimeID);
        Construct_Hydrodynamic(h, SurfaceID, BottomID, TurbulenceID, DischargesID, AssimilationID);
        // The Courant check reads the water column of the geometry, so it comes after the initial
        // field. It is skipped when EVOLUTION is Read_File. It takes its own read locks, which is
        // why Construct_Hydrodynamic has already given its own back.
        if (h.EVOLUTION != Read_File) CourantGH(h);
        // From here the construction has succeeded: the guard is disarmed, so the result files
        // stay open for the run.
        closeFiles.Release();
        // Both times are blanked only now. CurrentTime was filled by Construct_HydrodynamicTime
        // and has served to plan the output instants, so blanking it any earlier would take that
        // start from Construct_OutPutTime.
        ModuleTime::NullTime(h.LastStepTime);
        ModuleTime::NullTime(h.CurrentTime);
        Write_Unlock(record);
    } else {
        AssociateAppHolder(HydrodynamicID, OwnHydrodynamicID);
    }
    SetStat(STAT, SUCCESS_);
}

void Associate_External_Objects(HydrodynamicObject& HydrodynamicID, ModuleBathymetry::BathymetryHandle& BathymetryID,
                                ModuleHorizontalGrid::HorizontalGridHandle& HorizontalGridID,
                                ModuleGeometry::GeometryHandle& GeometryID,
                                ModuleHorizontalMap::HorizontalMapHandle& HorizontalMapID,
                                ModuleMap::MapHandle& MapID, ModuleTime::ComputeTimeHandle& TimeID) {
    H& h = HydrodynamicID;
    const std::string err = "Associate_External_Objects - ModuleHydrodynamic - ";
    // The instance's own handles start as null, and the calls below fill them. Each call takes two
    // handles: the model's shared one and the instance's own.
    h.BathymetryID = nullptr;
    h.HorizontalGridID = nullptr;
    h.TimeID = nullptr;
    h.GeometryID = nullptr;
    h.HorizontalMapID = nullptr;
    h.MapID = nullptr;
    int stat = -1;
    ModuleTime::AssociateComputeTime(TimeID, h.TimeID, &stat);
    StopUnless(stat, err + "ERR01");
    // One reading of the clock serves both the horizontal map and the geometry, so the two are
    // constructed for the same instant.
    ModuleTime::DateTime now;
    ModuleTime::GetComputeCurrentTime(h.TimeID, now, &stat);
    StopUnless(stat, err + "ERR02");
    // The order of these calls follows their arguments. The bathymetry needs no other module, the
    // horizontal grid and map need the bathymetry, and the geometry needs all three. Moving a call
    // up would hand it a handle that is still null.
    ModuleBathymetry::STARTBATIM(BathymetryID, h.BathymetryID, std::nullopt, std::nullopt, std::nullopt, &stat);
    StopUnless(stat, err + "ERR03");
    ModuleHorizontalGrid::ConstructHorizontalGrid(HorizontalGridID, h.HorizontalGridID, h.BathymetryID, &stat);
    StopUnless(stat, err + "ERR04");
    ModuleHorizontalMap::ConstructHorizontalMap(HorizontalMapID, h.HorizontalMapID, h.BathymetryID, now, &stat);
    StopUnless(stat, err + "ERR05");
    ModuleGeometry::ConstructGeometry(GeometryID, h.GeometryID, h.BathymetryID, h.HorizontalGridID,
                                      h.HorizontalMapID, now, std::nullopt, &stat);
    StopUnless(stat, err + "ERR06");
    // Size takes the first six bounds and WorkSize the last six, in the order I, J, K with the
    // lower bound first. The loops over cells, such as that of CourantGH, run on WorkSize.
    Size3D& s = h.Size;
    Size3D& w = h.WorkSize;
    ModuleGeometry::GetGeometrySize(h.GeometryID, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB,
                                    &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    StopUnless(stat, err + "ERR07");
    // The 3-D map comes last because it takes the handles of all the other modules joined here,
    // the clock included.
    ModuleMap::ConstructMap(MapID, h.MapID, h.GeometryID, h.BathymetryID, h.HorizontalGridID, h.HorizontalMapID,
                            h.TimeID, &stat);
    StopUnless(stat, err + "ERR08");
}

void Construct_Hydrodynamic(HydrodynamicObject& HydrodynamicID, ModuleSurface::SurfaceHandle& SurfaceID,
                            ModuleBottom::BottomHandle& BottomID, ModuleTurbulence::TurbulenceHandle& TurbulenceID,
                            ModuleDischarges::DischargesHandle& DischargesID,
                            ModuleAssimilation::AssimilationHandle& AssimilationID) {
    H& h = HydrodynamicID;
    // The clock limits are read before the file names, since Read_Hydrodynamic_Files_Name passes
    // BeginTime and EndTime along with the names.
    Construct_HydrodynamicTime(h);
    Read_Hydrodynamic_Files_Name(h);
    int stat = -1;
    // The data file is opened once and stays open until KillEnterData below. The statistics, the
    // box fluxes and the output instants still read their keywords from it, so a step that reads
    // an option must stand between the two calls.
    ModuleEnterData::ConstructEnterData(Trim(h.DataFile), h.EnterDataID, nullptr, 1, &stat);
    StopUnless(stat, "Subroutine Construct_Hydrodynamic; Module ModuleHydrodynamic. ERR01.");
    Construct_Numerical_Options(h);
    Verify_Numerical_Options(h);
    // The result files are opened before the initial field, because ConstructHydroStatistic,
    // called from deep inside it, passes HDF4ID on to the statistics.
    Open_HDF4_OutPut_File(h);
    Open_HDF5_OutPut_File(h);
    Actualize_HydrodynamicTime(h);
    InitialHydrodynamicField(h, SurfaceID, BottomID, TurbulenceID, DischargesID, AssimilationID);
    StartOutputBoxFluxes(h);
    Construct_OutPutTime(h);
    // OutputOn is set by Construct_OutPutTime in the line above, so the two cannot be swapped.
    if (h.OutputOn) Plan_HDF4_OutPut(h);
    if (h.TIME_SERIE) Construct_Time_Serie(h);
    ModuleEnterData::KillEnterData(h.EnterDataID, &stat);
    StopUnless(stat, "Subroutine Construct_Hydrodynamic; Module ModuleHydrodynamic. ERR02.");
    // The direction and the Chezy coefficients are set up while the views of the grid, the maps
    // and the geometry are borrowed. The locks are given back at the end of this function, before
    // the caller goes on to the Courant check.
    ReadLockExternalModules(h);
    if (h.Direction == 1) SetDirectionX(h);
    if (h.Direction == 2) SetDirectionY(h);
    // Coefficients that came from a final file are kept as they were read; recomputing them here
    // would overwrite the restored values.
    if (!h.ChezyFromFinalFile) {
        Modify_ChezyZ(h);
        Modify_ChezyUV(h);
    }
    ReadUnLockExternalModules(h);
}

void InitialHydrodynamicField(HydrodynamicObject& HydrodynamicID, ModuleSurface::SurfaceHandle& SurfaceID,
                              ModuleBottom::BottomHandle& BottomID, ModuleTurbulence::TurbulenceHandle& TurbulenceID,
                              ModuleDischarges::DischargesHandle& DischargesID,
                              ModuleAssimilation::AssimilationHandle& AssimilationID) {
    H& h = HydrodynamicID;
    if (h.BAROCLINIC_RADIATION != 0) Construct_RadiaBaroclinic(h);
    // Storage comes first, then the properties that fill it, then the geometry, and only then the
    // sub-modules, which receive the geometry and map handles.
    AllocateVariables(h);
    ConstructHydrodynamicProperties(h);
    Initial_Geometry(h);
    Construct_Sub_Modules(h, SurfaceID, BottomID, TurbulenceID, DischargesID, AssimilationID);
    // The map views are borrowed just for the discharges and the start of the recording, then
    // given back before the initial fluxes. ModifyWaterDischarges also has to follow
    // Construct_Sub_Modules, where DischargesID is obtained.
    ReadLock_ModuleMap(h);
    ModifyWaterDischarges(h);
    if (h.RECORDING) StartHydrodynamicFileOutput(h);
    ReadUnLock_ModuleMap(h);
    InitialWaterFluxes(h);
    InitialVelocitiesFromFile(h);
    // A run that is not a continuation goes through InitialOldState for its old state, after the
    // initial velocities have been dealt with.
    if (!h.CONTINUOUS) InitialOldState(h);
}

// ---------------------------------------------------------------------------
// Clock and file names.

void Construct_HydrodynamicTime(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    ModuleTime::DateTime current, begin, end;
    int stat = -1;
    ModuleTime::GetComputeCurrentTime(h.TimeID, current, &stat);
    StopUnless(stat, "Sub. Construct_HydrodynamicTime - ModuleHydrodynamic - Error01");
    // This call returns the end before the beginning; the two are stored under their own names
    // below.
    ModuleTime::GetComputeTimeLimits(h.TimeID, &end, &begin, &stat);
    StopUnless(stat, "Sub. Construct_HydrodynamicTime - ModuleHydrodynamic - Error02");
    // EndTime and CurrentTime later bound the output instants. CurrentTime holds its value only
    // during the construction, because StartHydrodynamic1 blanks it at the end.
    h.BeginTime = begin;
    h.CurrentTime = current;
    h.EndTime = end;
}

void Read_Hydrodynamic_Files_Name(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const std::string err = "Subroutine Read_Hydrodynamic_Files_Name; Module ModuleHydrodynamic. ";
    int stat = -1;
    ModuleEnterData::ReadFileName("IN_DAD3D", h.DataFile, NameWidth, "ASCII file used to construct a new hydrodynamic.",
                                  nullptr, std::nullopt, &stat);
    StopUnless(stat, err + "ERR02.");
    // The existence test stands here, so that a wrong name stops with its own code ERR02b before
    // Construct_Hydrodynamic tries to open the file.
    if (!platform::FileExists(Trim(h.DataFile))) Stop(err + "ERR02b.");
    // The result, final and energy names are read with EndTime, the initial values with BeginTime.
    // The clock must therefore have been read before this function runs.
    ModuleEnterData::ReadFileName("OUT_DESF", h.ResultFile, NameWidth,
                                  "Instant fields of hydrodynamic properties in HDF format.", &h.EndTime, "hyt", &stat);
    StopUnless(stat, err + "ERR03.");
    ModuleEnterData::ReadFileName("OUT_FIN", h.FinalValuesFile, NameWidth,
                                  "Hydrodynamic properties final values in HDF format.", &h.EndTime, "hyf", &stat);
    StopUnless(stat, err + "ERR04.");
    // The name for the final values is checked now, during construction, and not when the run has
    // ended and the values are to be written.
    CheckFinalFile(Trim(h.FinalValuesFile));
    ModuleEnterData::ReadFileName("IN_CNDI", h.InitialValuesFile, NameWidth,
                                  "Hydrodynamic properties initial values in HDF format.", &h.BeginTime, std::nullopt,
                                  &stat);
    // Reading the initial file name has three outcomes besides success. Status 3 stops with its
    // own code, status 6 means that the keyword is absent and the run goes on, and any other
    // status stops with ERR05.
    if (stat == 3) Stop(err + "ERR06");
    if (stat == 6) {
        ModuleEnterData::ReportLogNote(KEYWORD, "Keyword IN_CNDI not found - ModuleHydrodynamic");
        // An empty name is what remains when the keyword was not found, so no text from an earlier
        // read can pass for a file name.
        h.InitialValuesFile.clear();
    } else if (stat != SUCCESS_) {
        WriteLine("Error calling ReadFileName. ");
        Stop(err + "ERR05.");
    }
    ModuleEnterData::ReadFileName("ENERGY", h.EnergyFile, NameWidth, "System Energy result file", &h.EndTime, "dat",
                                  &stat);
    StopUnless(stat, err + "ERR06.");
}

// ---------------------------------------------------------------------------
// Sub-modules and outputs.

namespace {

// The discharges' cells against the water points and the layers.
void CheckDischargeCells(H& h) {
    // The way to give the view back is set up together with the holder, before the view is taken,
    // so the release is tied to the holder and not to a line that a stop in the check could skip.
    LentView<ModuleMap::MapView> waterPoints(HeaderOf(h.MapID), [&](ModuleMap::MapView& view) {
        int s = -1;
        ModuleMap::UngetMap3D(h.MapID, view, &s);
        if (s != SUCCESS_) Stop("Subroutine Construct_Sub_Modules; Module ModuleHydrodynamic. ERR01.");
    });
    waterPoints.Take([&](ModuleMap::MapView& view) {
        int s = -1;
        ModuleMap::GetWaterPoints3D(h.MapID, view, &s);
        if (s != SUCCESS_) Stop("Subroutine Construct_Sub_Modules; Module ModuleHydrodynamic. ERR01.");
    });
    // The check gets the water points and the first and last working layer, so it can test both
    // the horizontal position and the layer of a discharge.
    ModuleDischarges::CheckDischargeCells(h.DischargesID, *waterPoints, h.WorkSize.KLB, h.WorkSize.KUB);
    // On the normal path the view goes back here explicitly, before the other sub-modules are
    // constructed on the same map.
    waterPoints.GiveBack();
}

// The surface forcing that an option of the hydrodynamic data file turns on
// comes from a property of the surface data file: an option whose property
// is not there stops now, naming the option, the surface file and the
// property block it must hold, not at the first step with nothing to name.
void CheckSurfaceForcing(H& h) {
    // Without wind, pressure and surface water flux there is nothing to require of the surface
    // module, and the function returns before asking it anything.
    if (h.WIND == 0 && !h.ATM_PRESSURE && !h.SURFACEWATERFLUX) return;
    // The identifiers are fetched by position in a long list of optional outputs. A null in the
    // call below stands for a property that is not needed, so adding one means replacing the right
    // null.
    int windStress = 0, pressure = 0, precipitation = 0, evaporation = 0, flux = 0, irrigation = 0;
    ModuleSurface::GetSurfacePropertiesIDs(nullptr, &windStress, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           &precipitation, nullptr, nullptr, nullptr, &pressure, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, &evaporation, &flux, nullptr, nullptr, nullptr,
                                           &irrigation);
    std::string surfaceFile;
    // Gives the dimension of a property: 0 when it is not defined, 1 for a scalar, 2 for a vector.
    // Each call also fills surfaceFile, which refuse puts in its message, so refuse must come
    // after at least one call of this function.
    const auto dimension = [&](int id) {
        int d = 0, stat = -1;
        ModuleSurface::GetSurfacePropertyDefined(h.SurfaceID, id, d, &surfaceFile, &stat);
        if (stat != SUCCESS_) Stop("Subroutine Construct_Sub_Modules; Module ModuleHydrodynamic. ERR06.");
        return d;
    };
    // Says what the option needs and stops with the text of the step that
    // would have failed.
    const auto refuse = [&](std::string_view keyword, const std::string& needs, bool report, std::string_view text) {
        // The message shows the full normalised path. The error code form is used so that a path
        // that cannot be resolved does not throw; the name as the surface module gave it is then
        // shown instead.
        std::error_code ec;
        const std::filesystem::path full =
            std::filesystem::absolute(platform::NativePath(surfaceFile), ec).lexically_normal();
        const std::string why = needs + " in the surface data file " + (ec ? surfaceFile : full.string());
        // The subject is noted before the report or the stop, because neither is expected to come
        // back here.
        platform::NoteSubject({.Keyword = keyword, .Why = why});
        // With report set, the failure goes through ReportError, as ReadLock_ModuleSurface does
        // for wind and pressure. The surface water flux passes false and uses the plain Stop.
        if (report) ReportError(FATAL, KEYWORD, text);
        Stop(text);
    };
    // The dimension text is put directly before DEFAULTVALUE, so it must bring its own comma and
    // blank. "DIMENSION : 2, " gives "UNITS, DIMENSION : 2, DEFAULTVALUE", and an empty text gives
    // the block of a scalar.
    const auto block = [](std::string_view name, std::string_view dimension) {
        return "a property block <beginproperty> NAME : " + std::string(name) + ", UNITS, " + std::string(dimension) +
               "DEFAULTVALUE (or a file of values) <endproperty>";
    };
    if (h.WIND != 0) {
        // The stress needs both components, so only dimension 2 passes. A value of 0 is answered
        // with the text about a missing property, and 1 with the text that the stress is a vector.
        const int d = dimension(windStress);
        if (d != 2)
            refuse("WIND",
                   (d == 0 ? "the wind blows through the wind stress: " : "the wind stress is a vector: ") +
                       block("wind stress", "DIMENSION : 2, ") + " is needed",
                   true, "ReadLock_ModuleSurface - ModuleHydrodynamic - ERR01");
    }
    // The pressure is a scalar: a dimension of 0 (not defined) and one of 2 are both refused.
    if (h.ATM_PRESSURE && dimension(pressure) != 1)
        refuse("ATM_PRESSURE", "the pressure's force needs " + block("atmospheric pressure", ""), true,
               "ReadLock_ModuleSurface - ModuleHydrodynamic - ERR03");
    if (h.SURFACEWATERFLUX) {
        // Two conditions must hold: the sum itself is defined, and so is at least one of its
        // parts. With the flux and the evaporation at 1 and the other two at 0 the check passes;
        // with the flux alone at 1 it stops with the second text.
        const bool sum = dimension(flux) == 1;
        const bool parts = dimension(precipitation) == 1 || dimension(evaporation) == 1 || dimension(irrigation) == 1;
        if (!sum || !parts)
            refuse("SURFACEWATERFLUX",
                   std::string(!sum ? "the water through the surface is the property \"surface water flux\": " +
                                          block("surface water flux", "") + " is needed, with "
                                    : "the surface water flux is a sum, and none of its parts is given: ") +
                       "at least one of the properties \"precipitation\", \"evaporation\" and \"irrigation\" "
                       "(UNITS m3/s, mm/day or mm/month)",
                   false, "Sub. ModifyWaterDischarges - ModuleHydrodynamic - ERR05");
    }
}

}  // namespace

void Construct_Sub_Modules(HydrodynamicObject& HydrodynamicID, ModuleSurface::SurfaceHandle& SurfaceID,
                           ModuleBottom::BottomHandle& BottomID, ModuleTurbulence::TurbulenceHandle& TurbulenceID,
                           ModuleDischarges::DischargesHandle& DischargesID,
                           ModuleAssimilation::AssimilationHandle& AssimilationID) {
    H& h = HydrodynamicID;
    const std::string err = "Subroutine Construct_Sub_Modules; Module ModuleHydrodynamic. ";
    int stat = -1;
    // The discharges are optional and come first. Their cells are checked at once, so a badly
    // placed discharge stops the run before the other sub-modules are built.
    if (h.WATER_DISCHARGES) {
        ModuleDischarges::Construct_Discharges(DischargesID, h.DischargesID, h.TimeID, h.BathymetryID, &stat);
        StopUnless(stat, err + "ERR01.");
        CheckDischargeCells(h);
    }
    ModuleBottom::Construct_Bottom(BottomID, h.BottomID, h.MapID, h.BathymetryID, h.HorizontalGridID, h.GeometryID,
                                   h.TimeID, h.HorizontalMapID, &stat);
    StopUnless(stat, err + "ERR03.");
    ModuleSurface::StartSurface(SurfaceID, h.SurfaceID, h.TimeID, h.BathymetryID, h.HorizontalGridID,
                                h.HorizontalMapID, h.MapID, h.GeometryID, &stat);
    StopUnless(stat, err + "ERR06.");
    // Needs SurfaceID from the call above, and runs before the turbulence is built on the same
    // surface.
    CheckSurfaceForcing(h);
    // The turbulence takes the handles of the surface and the bottom, so both must already have
    // been constructed.
    ModuleTurbulence::ConstructTurbulence(TurbulenceID, h.TurbulenceID, h.HorizontalGridID, h.GeometryID, h.MapID,
                                          h.BathymetryID, h.HorizontalMapID, h.SurfaceID, h.BottomID, h.TimeID, &stat);
    StopUnless(stat, "");
    if (h.DATA_ASSIMILATION) {
        ModuleAssimilation::StartAssimilation(AssimilationID, h.AssimilationID, h.TimeID, h.BathymetryID,
                                              h.HorizontalGridID, h.HorizontalMapID, h.MapID, h.GeometryID, &stat);
        StopUnless(stat, "");
    }
    // The optional parts of the instance follow the sub-modules. The relaxation in particular
    // comes after the assimilation has been started, and depends on the same option.
    if (h.ENERGY) ConstructEnergy(h);
    if (h.DATA_ASSIMILATION) ConstructRelaxation(h);
    if (h.ASTROTIDE) ConstructAstroTide(h);
    if (h.SUBMODEL) ConstructSubModel(h);
    ConstructHydroStatistic(h);
}

void ConstructHydroStatistic(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const std::string err = "ConstructHydroStatistic - Hydrodynamic - ";
    int found = 0;
    int stat = -1;
    // This reads the switch itself; without the keyword it is false and the function ends with no
    // statistics built.
    ModuleEnterData::GetData(h.STATISTICS, h.EnterDataID, found,
                             {.Keyword = "STATISTICS", .Default = false, .Client = Client}, &stat);
    ReportUnless(stat == SUCCESS_, err + "ERR01");
    if (!h.STATISTICS) return;
    ModuleEnterData::GetData(h.STATISTICS_FILE, NameWidth, h.EnterDataID, found,
                             {.Keyword = "STATISTICS_FILE", .Client = Client}, &stat);
    // Once the statistics are on, the file name is compulsory: a read that succeeds without
    // finding the keyword is reported as fatal too.
    ReportUnless(stat == SUCCESS_ && found != 0, err + "ERR02");
    // NumberOfStatistics bounds the loop that indexes this list, and StatisticIDs beside it, so
    // the count and the list have to be changed together.
    h.StatisticPropertyIDs = {102, 103, 114};
    for (int n = 0; n < h.NumberOfStatistics; ++n) {
        std::string name;
        ModuleGlobalData::GetPropertyName(h.StatisticPropertyIDs[n], name, NameWidth, stat);
        ReportUnless(stat == SUCCESS_, err + "ERR03");
        // Each property gets its own statistic, told apart by its name. All of them share the
        // statistics data file, the result file name and the open HDF4ID.
        ModuleStatistic::ConstructStatistic(h.StatisticIDs[n], h.MapID, h.GeometryID, h.HorizontalMapID,
                                            h.HorizontalGridID, h.BathymetryID, h.TimeID, h.HDF4ID,
                                            Trim(h.STATISTICS_FILE), Trim(h.ResultFile), Trim(name), &stat);
        ReportUnless(stat == SUCCESS_, err + "ERR04");
    }
}

void StartOutputBoxFluxes(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const std::string err = "Subroutine StartOutputBoxFluxes; Module ModuleHydrodynamic. ";
    int found = 0;
    int stat = -1;
    // The default text is just a filler. Whether box fluxes are wanted is decided by found, so a
    // run without the keyword leaves here with BoxFluxes false.
    ModuleEnterData::GetData(h.BoxFile, NameWidth, h.EnterDataID, found,
                             {.Keyword = "BOXFLUXES", .Default = "******.***", .Client = Client}, &stat);
    StopUnless(stat, err + "ERR02.");
    if (found == 0) {
        h.BoxFluxes = false;
        return;
    }
    const std::string box = Trim(h.BoxFile);
    if (!platform::FileExists(box)) {
        WriteEmptyLine();
        WriteLine("Error dont have the file box.");
        WriteLine("BoxFileName = " + box);
        Stop("Subroutine StartOutputBoxFluxes; Module Hydrodynamic. ERR03");
    }
    h.BoxFluxes = true;
    // A box file that is already open ends the run here with a clear message, before it is handed
    // to StartBoxDif.
    if (platform::IsFileOpen(box)) {
        WriteEmptyLine();
        WriteLine("BoxFluxesFileName = " + box);
        WriteLine("Already opened.");
        Stop("Subroutine StartOutputBoxFluxes; Module Hydrodynamic. ERR04");
    }
    bool series = false;
    ModuleEnterData::GetData(series, h.EnterDataID, found,
                             {.Keyword = "BOX_TIME_SERIE", .Default = false, .Client = Client}, &stat);
    StopUnless(stat, "");
    std::string hdf;
    // This name is compulsory once BOXFLUXES is given: despite the default text, a missing keyword
    // stops with ERR07.
    ModuleEnterData::GetData(hdf, NameWidth, h.EnterDataID, found,
                             {.Keyword = "BOXFLUXESHDFFILE", .Default = "******.***", .Client = Client}, &stat);
    StopUnless(stat, err + "ERR06.");
    if (found == 0) Stop(err + "ERR07.");
    ModuleBoxDif::NameList names;
    // One name, in a list that runs from 1 to 1. It is allocated only when the time series are
    // asked for; otherwise StartBoxDif receives a null pointer in its place.
    if (series) names.Allocate(Bounds<1>{{1}, {1}}, std::string("water"));
    // The same handle fills both handle places of the call: this module is not shared through a
    // handle of the model, unlike the bottom or the surface.
    ModuleBoxDif::StartBoxDif(h.BoxDifID, h.BoxDifID, h.BathymetryID, h.GeometryID, h.TimeID, h.MapID,
                              h.HorizontalMapID, h.HorizontalGridID, 0.0f, box, Trim(hdf),
                              series ? &names : nullptr, nullptr, std::nullopt, &stat);
    // The list is released before the status is tested, so a failure does not stop with it still
    // allocated.
    if (series) names.Deallocate();
    StopUnless(stat, series ? "" : "Subroutine StartOutputBoxFluxes; module ModuleHydrodynamic. ERR05.");
}

void Construct_OutPutTime(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const std::string err = "Construct_OutPutTime - Hydrodynamic - ";
    int stat = -1;
    // The instants run from CurrentTime to EndTime, which is why this must happen before
    // StartHydrodynamic1 blanks CurrentTime.
    ModuleEnterData::GetOutPutTime(h.EnterDataID, h.CurrentTime, h.EndTime, "OUTPUT_TIME", ModuleEnterData::FromFile,
                                   h.OutputTimes, h.OutputOn, &h.NumberOfOutputs, &stat);
    ReportUnless(stat == SUCCESS_, err + "ERR01");
    // Without outputs the tide arrays stay unallocated and NextOutput is not set, so code that
    // uses them has to test OutputOn first.
    if (!h.OutputOn) return;
    // One place for each output instant, counted from 1: three outputs give the indices 1, 2 and 3
    // in both tide arrays.
    const Bounds<1> b{{1}, {h.NumberOfOutputs}};
    AllocateOrStop(h.OutputTideAmplitude, b, 0.0f, AllocationStop::Report(INTERNAL, err + "ERR02"));
    AllocateOrStop(h.OutputTideTime, b, 0.0f, AllocationStop::Report(INTERNAL, err + "ERR03"));
    // The arrays hold 0 from their allocation. Only a run with TIDE fills them, with the amplitude
    // and time of the tide at the planned outputs.
    if (h.TIDE)
        ModuleTidePreview::CopyTideAtOutputs(
            h.TidePreviewID, h.BathymetryID, h.TimeID,
            std::span<const ModuleTime::DateTime>(h.OutputTimes.Data(), h.OutputTimes.Size()), h.NumberOfOutputs,
            h.OutputTideAmplitude, h.OutputTideTime, err);
    // NextOutput is an index into lists that start at 1, so this points at the first planned
    // instant.
    h.NextOutput = 1;
}

}  // namespace ModuleHydrodynamic

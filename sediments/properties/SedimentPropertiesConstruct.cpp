// ModuleSedimentProperties: the constructor, which builds the bed's own grid
// objects, starts the sediment hydrodynamics, reads the global options and
// fields, the lists and the outputs and starts the sub-models.
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "sediments/properties/SedimentProperties.h"
#include "surface/Interface.h"
#include "transport/AdvectionDiffusion.h"

#include <algorithm>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
namespace SH = ModuleSedimentHydrodynamic;

namespace {

// Builds the sediment property object in dependency order: time, bathymetry, horizontal grid and
// map, geometry, map, hydrodynamics, then options, property and rate lists, outputs and
// sub-models. The object owns a handle to each of these, and later steps take the handles that
// earlier ones filled. The data file reader is open only from the topography name to the time
// series, so whatever reads options must sit between. A step that fails stops, and the unwinding
// runs Discard, which releases whatever had been built by then.
constexpr std::string_view Client = "ModuleSedimentProperties";

// Builds the numbered stop text, so "13" gives a message ending in "ERR13.".
std::string ConstructStop(std::string_view code) {
    return std::string("Subroutine Construct_SedimentProperties - ModuleSedimentProperties. ERR")
        .append(code)
        .append(".");
}

// Each row ties a keyword to a member, its default and the stop text for a bad read. ReadOptions
// takes the table whole, so a further plain option needs only a new row.
const OptionRow<SedimentPropertiesObject> kGlobalRows[] = {
    {.Keyword = "OPENLOWERBOUNDARY",
     .Field = Into(&SedimentPropertiesObject::OpenLowerBoundary, false),
     .BadStatus = OptionStop::Plain("Subroutine Construct_GlobalVariables; ModuleSedimentProperties. ERR04.")},
    {.Keyword = "CRITICAL_SHEARSTRESS",
     .Field = Into(&SedimentPropertiesObject::CriticalShearStress, 0.1f),
     .BadStatus = OptionStop::Plain("Subroutine Construct_GlobalVariables; ModuleSedimentProperties. ERR05.")},
};

// A file name of the data file (whole file, no default): a failed look-up is
// reported, a missing one stops.
void ReadGridFile(SedimentPropertiesObject& Me, std::string& value, std::string_view keyword,
                  std::string_view reported, std::string_view missing) {
    // Two outcomes are kept apart: stat tells whether the look-up itself worked, found whether the
    // keyword was there.
    int found = 0, stat = 0;
    ED::GetData(value, TextLength, Me.ObjEnterData, found,
                ED::GetDataOptions<std::string_view>{.SearchType = ED::FromFile, .Keyword = keyword, .Client = Client},
                &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, reported);
    if (found == 0) Stop(missing);
}

// The horizontal grid must span the sediment bathymetry's bounds; the bed's
// geometry and maps are built over those bounds and index the grid's arrays.
void CheckGridMatchesTopography(SedimentPropertiesObject& Me) {
    // Borrowed only for its bounds; the numbers in the view are not read.
    HG::View2D width;
    int stat = 0;
    HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &width, nullptr, nullptr,
                          nullptr, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("13"));
    // The bounds are copied out before the view goes back, since the view is not to be used after
    // the release.
    const Bounds<2> grid = width.GetBounds();
    HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, width, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("13"));
    int ilb = 0, jlb = 0, iub = 0, jub = 0;
    BAT::GetGridSize(Me.ObjBathymetry, &ilb, &jlb, &iub, &jub, nullptr, nullptr, nullptr, nullptr, &stat);
    // All four limits must agree exactly. A grid with rows 0 to 11 over a topography with rows 0
    // to 10 stops here, even if the columns match.
    if (stat != SUCCESS_ || grid.Lower[0] != ilb || grid.Upper[0] != iub || grid.Lower[1] != jlb ||
        grid.Upper[1] != jub) {
        WriteEmptyLine();
        WriteLine("The horizontal grid does not match the sediment topography.");
        Stop(ConstructStop("13"));
    }
}

// Resets the property list and reads the bed-wide settings. It needs the geometry built and the
// data file open, and must run before the property list and the HDF output are constructed,
// because it clears the list pointers, the count and the HDF handle.
void Construct_GlobalVariables(SedimentPropertiesObject& Me) {
    Me.LastProperty = Me.FirstProperty = nullptr;
    Me.PropertiesNumber = 0;
    Me.ObjHDF = nullptr;
    Me.ObjAdvectionDiffusion = nullptr;
    Size3D& s = Me.Size;
    Size3D& w = Me.WorkSize;
    int stat = 0;
    // Size takes the full array bounds and WorkSize the range of cells worked on, both from the
    // bed's own geometry.
    GEO::GetGeometrySize(Me.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB, &w.JLB,
                         &w.JUB, &w.KLB, &w.KUB, &stat);
    if (stat != SUCCESS_) {
        WriteEmptyLine();
        WriteLine("The module Map does not have a grid size.");
        Stop("Construct_GlobalVariables - ModuleSedimentProperties - ERR01");
    }
    ReadOptions(Me.ObjEnterData, Me, kGlobalRows, {.Client = Client});
    // The three fields come after the sizes are known and while the reader is still open; the last
    // argument of each call is its default value.
    Construct_3D_Characteristics(Me, Me.DryDensity, "Sediment_DryDensity", "SD", "Sediment_DryDensity", ED::FromFile,
                                 2000.0f);
    Construct_3D_Characteristics(Me, Me.DisperLongi, "Disper_Longi", "DSL", "Disper_Longi", ED::FromFile, 0.5f);
    Construct_3D_Characteristics(Me, Me.DisperTrans, "Disper_Trans", "DST", "Disper_Trans", ED::FromFile, 0.5f);
}

// Kills one sub-object during clean-up. An empty handle is skipped, the status is ignored and
// exceptions are swallowed, because one escaping a noexcept function would end the program and
// leave the remaining handles unreleased. The handle is cleared whatever the kill did.
template <class Handle, class Kill>
void ReleaseQuietly(Handle& h, Kill kill) noexcept {
    if (!h) return;
    try {
        int s = 0;
        kill(h, &s);
    } catch (...) {
    }
    h = nullptr;
}

}  // namespace

// Takes apart an object in any state of construction: handles not yet filled are null and are
// passed over. Afterwards the object is deleted and the caller's handle is null, so a second call
// does nothing.
void Discard(SedimentPropertiesHandle& me) noexcept {
    if (!me) return;
    SedimentPropertiesObject& Me = *me;
    if (Me.ObjEnterData) {
        try {
            int s = 0;
            // A stop in the middle of a block leaves the reader block-locked. The lock is lifted
            // under the client number that holds it before the reader is killed.
            if (Me.ObjEnterData->BlockLock) ED::Block_Unlock(Me.ObjEnterData, Me.ObjEnterData->BlockClientNumber, &s);
            ED::KillEnterData(Me.ObjEnterData, &s);
        } catch (...) {
        }
        Me.ObjEnterData = nullptr;
    }
    // The releases run from the dependents down to what they stand on. Hydrodynamics, map,
    // geometry, horizontal map, horizontal grid, bathymetry and time go in the reverse of their
    // building order, so none outlives something it was built from.
    ReleaseQuietly(Me.ObjInterface, [](ModuleInterface::InterfaceHandle& h, int* s) { ModuleInterface::KillInterface(h, s); });
    ReleaseQuietly(Me.ObjAdvectionDiffusion, [](ModuleAdvectionDiffusion::AdvectionDiffusionHandle& h, int* s) {
        ModuleAdvectionDiffusion::KillTransporte(h, s);
    });
    ReleaseQuietly(Me.ObjBoxDif, [](ModuleBoxDif::BoxDifHandle& h, int* s) { ModuleBoxDif::KillBoxDif(h, s); });
    ReleaseQuietly(Me.ObjTimeSerie, [](ModuleTimeSerie::TimeSerieHandle& h, int* s) { ModuleTimeSerie::KillTimeSerie(h, s); });
    ReleaseQuietly(Me.ObjHDF, [](ModuleHDFOutput::HDFOutputHandle& h, int* s) { ModuleHDFOutput::HDFCloseFile(h, s); });
    ReleaseQuietly(Me.ObjSedimentHydrodynamic,
                   [](SH::SedimentHydrodynamicHandle& h, int* s) { SH::KillSedimentHydrodynamic(h, s); });
    ReleaseQuietly(Me.ObjMap, [](MAP::MapHandle& h, int* s) { MAP::KillMap(h, s); });
    ReleaseQuietly(Me.ObjGeometry, [](GEO::GeometryHandle& h, int* s) { GEO::KillGeometry(h, s); });
    ReleaseQuietly(Me.ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
    ReleaseQuietly(Me.ObjHorizontalGrid, [](HG::HorizontalGridHandle& h, int* s) { HG::KillHorizontalGrid(h, s); });
    // KillBathymetry takes no status, so the pointer is left unused.
    ReleaseQuietly(Me.ObjBathymetry, [](BAT::BathymetryHandle& h, int*) { BAT::KillBathymetry(h); });
    ReleaseQuietly(Me.ObjTime, [](MT::ComputeTimeHandle& h, int* s) { MT::KillComputeTime(h, s); });
    delete me;
    me = nullptr;
}

// Either joins an object that already exists or builds a new one. On success both
// SedimentPropertiesID and HolderID refer to the object. After a stopped construction both are
// null.
void Construct_SedimentProperties(SedimentPropertiesHandle& SedimentPropertiesID, SedimentPropertiesHandle& HolderID,
                                  MT::ComputeTimeHandle TimeID, HG::HorizontalGridHandle& HorizontalGridID,
                                  std::span<const std::string> WaterPropertyNames,
                                  std::span<const int> WaterPropertyIDs, int WaterPropertiesNumber,
                                  Array2DView<const float> FlufMassInitial, int* STAT) {
    int ready = 0;
    Ready(SedimentPropertiesID, ready);
    // An existing object gains one more user and is returned as it stands; the time, grid, water
    // property and fluff arguments are not looked at.
    if (ready != NOT_CONSTRUCTED_) {
        HolderID = SedimentPropertiesID;
        ++SedimentPropertiesID->Header.Users;
        SetStat(STAT, SUCCESS_);
        return;
    }

    SedimentPropertiesHandle me = new (std::nothrow) SedimentPropertiesObject();
    if (!me) Stop(ConstructStop("00"));
    // Noted now because HorizontalGridID is filled further down, and the clean-up must still know
    // whether the caller came without a grid.
    const bool newGrid = HorizontalGridID == nullptr;
    // A construction that stops gives up what it built.
    ScopeExit discard([&] {
        Discard(me);
        // The grid handle given to the caller came from this construction, so it must not survive
        // the object. A grid the caller brought along keeps its handle.
        if (newGrid) HorizontalGridID = nullptr;
        SedimentPropertiesID = nullptr;
        HolderID = nullptr;
    });
    SedimentPropertiesID = me;
    SedimentPropertiesObject& Me = *me;
    Me.Header.Users = 0;
    // Declared after the discard guard on purpose. Locals are destroyed in reverse order, so on a
    // stop the lock is given up first and the object deleted after; swapped round, the lock would
    // touch a deleted header.
    ScopedWriteLock lock(HeaderOf(me), SedimentPropertiesLocks());
    HolderID = me;
    Me.Header.Users = 1;

    // A negative number is treated as zero, which gives empty arrays with bounds 1 to 0.
    const int count = std::max(WaterPropertiesNumber, 0);
    Me.WaterPropertyIDs.Allocate(Bounds<1>{{1}, {count}}, 0);
    Me.WaterPropertyNames.Allocate(Bounds<1>{{1}, {count}}, std::string());
    for (int i = 1; i <= count; ++i) {
        // The module's arrays count from 1 and the spans from 0. If the count is 3 but only two
        // names and IDs are given, entry 3 gets a blank name and ID 0.
        const std::size_t n = static_cast<std::size_t>(i - 1);
        Me.WaterPropertyNames(i) = n < WaterPropertyNames.size() ? CutPad(WaterPropertyNames[n], TextLength) : Blanks(TextLength);
        Me.WaterPropertyIDs(i) = n < WaterPropertyIDs.size() ? WaterPropertyIDs[n] : 0;
        Me.WaterPropertiesNumber = WaterPropertiesNumber;
    }

    int stat = 0;
    MT::AssociateComputeTime(TimeID, Me.ObjTime, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("01"));
    MT::DateTime begin, end;
    // The end comes before the beginning in this argument list.
    MT::GetComputeTimeLimits(Me.ObjTime, &end, &begin, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("02"));
    Me.ActualTime = begin;
    Me.BeginTime = begin;
    Me.EndTime = end;
    // Set to the beginning, so the hydrodynamics is due from the start of the run.
    Me.NextSedimentHydrodynamicTime = begin;
    // Replaces the provisional beginning set above with the clock's current time, which the
    // horizontal map and geometry are then built for.
    MT::GetComputeCurrentTime(Me.ObjTime, Me.ActualTime, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("03"));

    // Must come first, as the next line opens Me.DataFile.
    ReadSedimentPropertiesFilesName(Me);
    ED::ConstructEnterData(Trim(Me.DataFile), Me.ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Construct_SedimentProperties; ModuleSedimentProperties. ERR11.");

    ReadGridFile(Me, Me.TopographyFile, "TOPOGRAPHY", "Construct_SedimentProperties - ModuleSedimentProperties. ERR09x",
                 "TOPOGRAPHY not defined - Construct_SedimentProperties; ModuleSedimentProperties. ERR10x.");
    BAT::STARTBATIM(Me.ObjBathymetry, Me.ObjBathymetry, Trim(Me.TopographyFile), std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("05"));
    HG::ConstructHorizontalGrid(HorizontalGridID, Me.ObjHorizontalGrid, Me.ObjBathymetry, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("06"));
    // A caller without a grid receives the new one; otherwise its handle is left as it was.
    if (newGrid) HorizontalGridID = Me.ObjHorizontalGrid;
    // Checked before the horizontal map and geometry are built, so a mismatch stops here instead
    // of showing up as wrong indices later.
    CheckGridMatchesTopography(Me);
    HM::ConstructHorizontalMap(Me.ObjHorizontalMap, Me.ObjHorizontalMap, Me.ObjBathymetry, Me.ActualTime, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("07"));

    ReadGridFile(Me, Me.SedimentDomainFile, "SEDIMENT_DOMAIN",
                 "Construct_SedimentProperties - ModuleSedimentProperties. ERR09",
                 "SEDIMENT_DOMAIN not defined - Construct_SedimentProperties; ModuleSedimentProperties. ERR10.");
    GEO::ConstructGeometry(Me.ObjGeometry, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid,
                           Me.ObjHorizontalMap, Me.ActualTime, Trim(Me.SedimentDomainFile), &stat);
    if (stat != SUCCESS_)
        ED::ReportError(ED::FATAL, ED::INTERNAL, "Construct_SedimentProperties - ModuleSedimentProperties. ERR11");
    MAP::ConstructMap(Me.ObjMap, Me.ObjMap, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid,
                      Me.ObjHorizontalMap, Me.ObjTime, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("09"));

    SH::StartSedimentHydrodynamic1(Me.ObjSedimentHydrodynamic, Me.ObjSedimentHydrodynamic, Me.ObjBathymetry,
                                   Me.ObjHorizontalGrid, Me.ObjGeometry, Me.ObjHorizontalMap, Me.ObjMap, Me.ObjTime,
                                   FlufMassInitial, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("10"));
    // The hydrodynamics sets the bed's time step. TimeStepActualization later copies this value to
    // the properties when the model step is variable.
    SH::GetSedimentTimeStep(Me.ObjSedimentHydrodynamic, Me.SedimentDT, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("11"));

    // Has to precede the lists and outputs below, since it empties the property list and clears
    // the HDF handle.
    Construct_GlobalVariables(Me);
    Construct_PropertyList(Me, CutPad("<beginsedimentproperty>", TextLength), CutPad("<endsedimentproperty>", TextLength));
    Construct_SedimentRateList(Me, CutPad("<beginsedimentrate>", TextLength), CutPad("<endsedimentrate>", TextLength));
    StartOutputBoxFluxes(Me);
    Open_HDF_OutPut_File(Me);
    Construct_Time_Serie(Me);

    // The last reading from the data file is done; the sub-models that follow can't use this
    // reader.
    ED::KillEnterData(Me.ObjEnterData, &stat);
    if (stat != SUCCESS_) Stop(ConstructStop("12"));
    Construct_Sub_Modules(Me);
    // The current time served only for construction and is blanked, so no step after this may rely
    // on it.
    MT::NullTime(Me.ActualTime);
    lock.Release();
    // Disarms the clean-up. Until this line a stop still destroys the whole object, so steps that
    // can fail belong above it.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleSedimentProperties

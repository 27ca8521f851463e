// ModuleSurface: construction of a surface instance, its accessors and
// releases, its destruction, the status and the four locks.
#include "surface/SurfaceRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/OptionsReader.h"
#include "hdf/Statistic.h"
#include "transport/BoxDifRecord.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <string>
#include <utility>

namespace ModuleSurface {

using namespace tidra;
namespace ED = ModuleEnterData;

void Fail(std::string_view text) {
    ED::ReportError(ED::FATAL, ED::INTERNAL, text);
    Stop(text);  // not reached: a fatal report ends the run
}

// Joins routine, module and code into one text, for example "StartSurface - ModuleSurface -
// ERR11", and passes it to the overload above.
void Fail(std::string_view routine, std::string_view code) {
    Fail(std::string(routine) + " - ModuleSurface - " + std::string(code));
}

// Builds the same text as Fail but returns it as a value, so the caller decides when it takes
// effect.
FailureStop ReportStop(std::string_view routine, std::string_view code) {
    return FailureStop::Report(ED::INTERNAL, std::string(routine) + " - ModuleSurface - " + std::string(code));
}

// Takes the horizontal part of Size, not of WorkSize, and so depends on the geometry step of
// Construct having filled it.
Bounds<2> Bounds2D(const SurfaceObject& s) {
    return BoundsOf(Size2D{s.Size.ILB, s.Size.IUB, s.Size.JLB, s.Size.JUB});
}

// Each assignment detaches the following node before the current one is deleted, so a deleted node
// has an empty Next and its own destructor finds nothing to do.
SurfaceProperty::~SurfaceProperty() {
    // The list is freed iteratively: a long list must not recurse.
    std::unique_ptr<SurfaceProperty> next = std::move(Next);
    while (next) next = std::move(next->Next);
}

namespace {

// Runs one call of another module that sets a status; any status but 0
// reports the text of the step.
template <class Call>
void Step(std::string_view routine, std::string_view code, Call&& call) {
    // The status starts as an error, so a call that returns without setting it is treated as
    // failed and not as a success.
    int stat = UNDEFINED_ERR_;
    std::forward<Call>(call)(&stat);
    if (stat != SUCCESS_) Fail(routine, code);
}

// Everything a construction took, given back without a stop while one
// unwinds, and the record freed.
void DiscardQuietly(SurfaceObject* s) noexcept {
    // Construction can stop in the middle of reading a block, which leaves the reader's block lock
    // set. The lock and its client number are cleared before the reader is given back.
    for (ED::EnterDataHandle* ed : {&s->ObjEnterDataField, &s->ObjEnterData}) {
        if (*ed && (*ed)->BlockLock) {
            (*ed)->BlockLock = false;
            (*ed)->BlockClientNumber = tidra::NullInt;
        }
        ReleaseQuietly(*ed, [](ED::EnterDataHandle& h, int* st) { ED::KillEnterData(h, st); });
    }
    if (s->ObjBoxDif) {
        // The read lock held on the object is dropped before the object itself is given up.
        DropReadLockQuietly(HeaderOf(s->ObjBoxDif));
        ReleaseQuietly(s->ObjBoxDif, [](auto& h, int* st) { ModuleBoxDif::KillBoxDif(h, st); });
    }
    // The unit may still be unset, which is marked by NullInt, or not be a valid number; in both
    // cases there is nothing to close.
    if (s->EUUnit != NullInt && s->EUUnit > 0) {
        int unit = s->EUUnit;
        // The function is noexcept and runs during unwinding, so an exception that escaped from
        // here would end the program. It is swallowed so that the remaining resources are still
        // released.
        try {
            int ignored = 0;
            ED::UnitsManager(unit, 0, &ignored);
        } catch (...) {
        }
    }
    ReleaseQuietly(s->ObjASCIITimeSerie, [](auto& h, int* st) { ModuleTimeSerie::KillTimeSerie(h, st); });
    ReleaseQuietly(s->ObjTimeSerie, [](auto& h, int* st) { ModuleTimeSerie::KillTimeSerie(h, st); });
    for (SurfaceProperty* p = s->FirstProperty.get(); p; p = p->Next.get()) {
        // A property has either one statistic or a pair for its components. All three IDs are
        // tried, and a value of 0 or less means that none was created.
        for (int* id : {&p->StatisticID, &p->StatisticXID, &p->StatisticYID}) {
            if (*id <= 0) continue;
            try {
                ModuleStatistic::KillStatistic(*id);
            } catch (...) {
            }
        }
    }
    if (s->ObjMM5HDF) ModuleHDFOutput::HDFCloseFileQuietly(s->ObjMM5HDF);
    ReleaseQuietly(s->ObjMM5HDF, [](auto& h, int* st) { ModuleHDFOutput::HDFCloseFile(h, st); });
    ReleaseQuietly(s->ObjMM5HorizontalGrid,
                   [](auto& h, int* st) { ModuleHorizontalGrid::KillHorizontalGrid(h, st); });
    ReleaseQuietly(s->ObjMM5Bathymetry, [](auto& h, int* st) { ModuleBathymetry::DeassociateObjBathymetry(h, st); });
    // The file is closed quietly first, and the handle is then released on its own, as for the
    // other HDF file above.
    if (s->ObjHDF) ModuleHDFOutput::HDFCloseFileQuietly(s->ObjHDF);
    ReleaseQuietly(s->ObjHDF, [](auto& h, int* st) { ModuleHDFOutput::HDFCloseFile(h, st); });
    // Locks still held on the map and bathymetry are dropped before the modules are released.
    DropReadLockQuietly(HeaderOf(s->ObjMap));
    DropReadLockQuietly(HeaderOf(s->ObjBathymetry));
    // From here the shared modules go in the reverse of the order in which Construct obtained
    // them, from the map back to the time. Modules built on others are thus released before those
    // they were built on.
    ReleaseQuietly(s->ObjMap, [](auto& h, int* st) { ModuleMap::KillMap(h, st); });
    ReleaseQuietly(s->ObjGeometry, [](auto& h, int* st) { ModuleGeometry::KillGeometry(h, st); });
    ReleaseQuietly(s->ObjHorizontalMap, [](auto& h, int* st) { ModuleHorizontalMap::KillHorizontalMap(h, st); });
    ReleaseQuietly(s->ObjHorizontalGrid, [](auto& h, int* st) { ModuleHorizontalGrid::KillHorizontalGrid(h, st); });
    ReleaseQuietly(s->ObjBathymetry, [](auto& h, int* st) { ModuleBathymetry::DeassociateObjBathymetry(h, st); });
    ReleaseQuietly(s->ObjTime, [](auto& h, int* st) { ModuleTime::KillComputeTime(h, st); });
    // Deleting the record also frees the property list, which it owns through FirstProperty. The
    // loop over the statistics above therefore has to run earlier.
    delete s;
}

// Both names are looked up with a status that starts as an error, as in Step. The results name is
// requested with the end time, so the time limits must already have been read.
void ReadSurfaceFilesName(SurfaceObject& s) {
    int stat = UNDEFINED_ERR_;
    ED::ReadFileName("SURF_DAT", s.DataFile, NameLength, "Surface Data Properties.", nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Fail("StartSurface", "ERR11");
    stat = UNDEFINED_ERR_;
    ED::ReadFileName("SURF_HDF", s.ResultsFile, NameLength, "Instant fields of surface properties in HDF format.",
                     &s.EndTime, "sur", &stat);
    if (stat != SUCCESS_) Fail("StartSurface", "ERR12");
}

struct GlobalOptions {
    // This initial value is not the default of the keyword; the option row supplies 0.0025 when
    // the option is read.
    float Rugosity = 0.0f;
};

void ConstructGlobal(SurfaceObject& s) {
    static const OptionRow<GlobalOptions> rows[] = {
        {.Keyword = "RUGOSITY",
         .Field = Into(&GlobalOptions::Rugosity, 0.0025f),
         .BadStatus = OptionStop::Report(ED::INTERNAL, "ConstructGlobal - ModuleSurface ERR01"),
         // A roughness length below 0 gives the closure's surface values
         // a sign they cannot have: refused where it is read.
         .After =
             [](GlobalOptions& o, const OptionLookup& lookup) {
                 // Zero is accepted and negative values are refused. Writing the test as >= also
                 // refuses a value that is not a number, since that comparison is then false.
                 // Lookups that come from the editor are not checked here.
                 if (lookup.FromEditor || o.Rugosity >= 0.0f) return;
                 platform::NoteSubject({.Keyword = "RUGOSITY", .Why = "a roughness length of 0 m or more is needed"});
                 Raise(OptionStop::Report(ED::KEYWORD, "ConstructGlobal - ModuleSurface ERR01a"));
             }},
    };
    // The options are read into a local record and copied afterwards, so a stop during reading
    // leaves the surface's own value unchanged.
    GlobalOptions options;
    ReadOptions<GlobalOptions>(s.ObjEnterData, options, rows, {.Client = "ModuleSurface"});
    s.Rugosity = options.Rugosity;
}

// Each step uses handles or values that earlier ones stored in the record, so the order is fixed:
// time, bathymetry, grid, horizontal map, geometry, map, then the data file. A step that fails
// unwinds into StartSurface, where everything taken so far is given back. The codes name the
// failing step and do not follow the numeric order.
void Construct(SurfaceObject& s, ModuleTime::ComputeTimeHandle ObjTime,
               ModuleBathymetry::BathymetryHandle ObjBathymetry,
               ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid,
               ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap, ModuleMap::MapHandle ObjMap,
               ModuleGeometry::GeometryHandle ObjGeometry) {
    const std::string_view start = "StartSurface";
    Step(start, "ERR02", [&](int* st) { ModuleTime::AssociateComputeTime(ObjTime, s.ObjTime, st); });
    Step(start, "ERR22",
         [&](int* st) { ModuleTime::GetComputeTimeLimits(s.ObjTime, &s.EndTime, &s.BeginTime, st); });
    // The horizontal map and the geometry are built for this instant, so it must be set before
    // them. It is nulled again at the end of the construction.
    s.CurrentTime = s.BeginTime;
    ModuleTime::SetDateInteger(s.LastOutputHDF, 0, 0, 0, 0, 0, 0);

    Step(start, "ERR03", [&](int* st) {
        ModuleBathymetry::STARTBATIM(ObjBathymetry, s.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, st);
    });
    Step(start, "ERR05", [&](int* st) {
        ModuleHorizontalGrid::ConstructHorizontalGrid(ObjHorizontalGrid, s.ObjHorizontalGrid, s.ObjBathymetry, st);
    });
    Step(start, "ERR07", [&](int* st) {
        ModuleHorizontalMap::ConstructHorizontalMap(ObjHorizontalMap, s.ObjHorizontalMap, s.ObjBathymetry,
                                                    s.CurrentTime, st);
    });
    Step(start, "ERR08", [&](int* st) {
        ModuleGeometry::ConstructGeometry(ObjGeometry, s.ObjGeometry, s.ObjBathymetry, s.ObjHorizontalGrid,
                                          s.ObjHorizontalMap, s.CurrentTime, std::nullopt, st);
    });
    // Fills both the full and the working bounds. Bounds2D and the later construction steps depend
    // on them, so this cannot move behind the property list.
    Step(start, "ERR04", [&](int* st) {
        Size3D& z = s.Size;
        Size3D& w = s.WorkSize;
        ModuleGeometry::GetGeometrySize(s.ObjGeometry, &z.ILB, &z.IUB, &z.JLB, &z.JUB, &z.KLB, &z.KUB, &w.ILB, &w.IUB,
                                        &w.JLB, &w.JUB, &w.KLB, &w.KUB, st);
    });
    Step(start, "ERR09", [&](int* st) {
        ModuleMap::ConstructMap(ObjMap, s.ObjMap, s.ObjGeometry, s.ObjBathymetry, s.ObjHorizontalGrid,
                                s.ObjHorizontalMap, s.ObjTime, st);
    });
    Step(start, "ERR09a", [&](int* st) { ModuleBathymetry::GetGridAngle(s.ObjBathymetry, s.GridAngle, st); });

    ReadSurfaceFilesName(s);
    Step(start, "ERR13", [&](int* st) { ED::ConstructEnterData(TrimRight(s.DataFile), s.ObjEnterData, nullptr, 1, st); });
    // Insert Run writes the atmospheric pressure into every new surface file;
    // the hydrodynamics reads its own.
    ED::KnownKeywords(s.ObjEnterData, {"ATM_PRESSURE"});
    // From here to the kill of the reader, the data file is open through ObjEnterData. Anything
    // that reads options from it belongs between these two points.
    ConstructGlobal(s);
    ConstructPropertyList(s);
    ConstructFilesFormat(s);
    ConstructTimeSerie(s);
    Step(start, "ERR14", [&](int* st) { ED::KillEnterData(s.ObjEnterData, st); });
    // Opened after the properties and the file format have been constructed and the data file has
    // been closed.
    OpenHDFOutPutFile(s);
    ModuleTime::NullTime(s.CurrentTime);
}

// The last holder's kill.
void Destroy(SurfaceHandle s) {
    // The record is locked for writing and its holders set to 0 before anything is taken apart.
    // There is no matching unlock, because the record is deleted at the end.
    Write_Lock(s);
    s->Header.Users = 0;
    // Output files are closed before the fields are freed and before the grid and time modules are
    // given up.
    if (s->ObjHDF) ModuleHDFOutput::HDFCloseFile(s->ObjHDF);
    if (s->ObjTimeSerie) {
        int stat = UNDEFINED_ERR_;
        ModuleTimeSerie::KillTimeSerie(s->ObjTimeSerie, &stat);
        if (stat != SUCCESS_) Stop("KillSurface - ModuleSurface - ERR00");
    }
    // Frees the properties with their statistics while the record is still whole; what follows
    // needs just the handles and flags.
    DeAllocateVariables(*s);
    if (s->MM5On) KillMM5(*s);
    const std::string_view kill = "KillSurface";
    // The unit is closed just when the option was on and a unit was really obtained. Unlike
    // DiscardQuietly, a failure here is reported and ends the run.
    if (s->EUCenterOn && s->EUUnit > 0) Step(kill, "ERR10", [&](int* st) { ED::UnitsManager(s->EUUnit, 0, st); });
    if (s->ObjASCIITimeSerie)
        Step(kill, "ERR11", [&](int* st) { ModuleTimeSerie::KillTimeSerie(s->ObjASCIITimeSerie, st); });
    Step(kill, "ERR01", [&](int* st) { ModuleTime::KillComputeTime(s->ObjTime, st); });
    Step(kill, "ERR02", [&](int* st) { ModuleBathymetry::DeassociateObjBathymetry(s->ObjBathymetry, st); });
    Step(kill, "ERR04", [&](int* st) { ModuleHorizontalGrid::KillHorizontalGrid(s->ObjHorizontalGrid, st); });
    Step(kill, "ERR05", [&](int* st) { ModuleHorizontalMap::KillHorizontalMap(s->ObjHorizontalMap, st); });
    Step(kill, "ERR06", [&](int* st) { ModuleGeometry::KillGeometry(s->ObjGeometry, st); });
    Step(kill, "ERR07", [&](int* st) { ModuleMap::KillMap(s->ObjMap, st); });
    delete s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void StartSurface(SurfaceHandle& ObjSurface, SurfaceHandle& NewObjSurface, ModuleTime::ComputeTimeHandle ObjTime,
                  ModuleBathymetry::BathymetryInstance* ObjBathymetry,
                  ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid,
                  ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap, ModuleMap::MapInstance* ObjMap,
                  ModuleGeometry::GeometryInstance* ObjGeometry, int* STAT) {
    // An existing surface is shared and not built again: the second handle points to the same
    // record, its holder count rises by one and the remaining arguments are ignored. Each such
    // call needs its own KillSurface.
    int ready = 0;
    Ready(ObjSurface, ready);
    if (ready != NOT_CONSTRUCTED_) {
        SurfaceHandle existing = ObjSurface;
        NewObjSurface = existing;
        ++existing->Header.Users;
        SetStat(STAT, SUCCESS_);
        return;
    }
    auto* s = new SurfaceObject;
    // Until it is released, this guard owns the new record. If construction fails, it frees the
    // record with all it had taken and clears both handles, so the caller is not left with a
    // pointer to freed memory.
    ScopeExit discard([&] {
        DiscardQuietly(s);
        ObjSurface = nullptr;
        NewObjSurface = nullptr;
    });
    ObjSurface = s;
    s->Header.Users = 0;
    // The handle is already visible to the caller, so the write lock marks the surface as not yet
    // usable until construction is complete.
    Write_Lock(s);
    NewObjSurface = s;
    s->Header.Users = 1;
    Construct(*s, ObjTime, ObjBathymetry, ObjHorizontalGrid, ObjHorizontalMap, ObjMap, ObjGeometry);
    Write_Unlock(s);
    // Released after the unlock, so a failure in the unlock still discards the record. From here
    // on, the holders own it.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Destruction.

void KillSurfRAMP(SurfaceProperty& p) {
    p.RampField.Deallocate();
    p.RampFieldX.Deallocate();
    p.RampFieldY.Deallocate();
}

// Returns the record to the state without properties. Statistics are killed through IDs kept in
// the properties, so the walk over the list must finish before the list is freed.
void DeAllocateVariables(SurfaceObject& s) {
    for (SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get()) {
        p->Field.Deallocate();
        p->FieldX.Deallocate();
        p->FieldY.Deallocate();
        for (Array2D<float>* a : {&p->NextField, &p->PreviousField, &p->NextFieldX, &p->NextFieldY,
                                  &p->PreviousFieldX, &p->PreviousFieldY})
            a->Deallocate();
        if (p->Statistics) {
            // Vector properties keep one statistic for each component, all others a single one.
            // The dimension selects which IDs are valid.
            if (p->Dimension == 2) {
                Step("DeAllocateVariables", "ERR11", [&](int* st) { ModuleStatistic::KillStatistic(p->StatisticXID, st); });
                Step("DeAllocateVariables", "ERR12", [&](int* st) { ModuleStatistic::KillStatistic(p->StatisticYID, st); });
            } else {
                Step("DeAllocateVariables", "ERR10", [&](int* st) { ModuleStatistic::KillStatistic(p->StatisticID, st); });
            }
        }
        // Ramp copies left by a ramp that never ended.
        KillSurfRAMP(*p);
    }
    s.PropertiesNumber = NullInt;
    // Frees the whole list from its head. LastProperty is a plain pointer into it and would dangle
    // if it were not cleared as well.
    s.FirstProperty.reset();
    s.LastProperty = nullptr;
    // The flag tells whether the array is in use. Flag and kind are reset with it, so a later test
    // does not take a freed array for a live one.
    if (s.WindStressModuleOn) {
        s.WindStressModule.Deallocate();
        s.WindStressModuleOn = false;
        s.WindStressModuleKind = NullInt;
    }
    if (s.WindShearVelocityOn) {
        s.WindShearVelocity.Deallocate();
        s.WindShearVelocityOn = false;
        s.WindShearVelocityKind = NullInt;
    }
    s.WaterTemperature.Deallocate();
    s.EUPropertiesIDs.clear();
    // Clearing a vector keeps its capacity; this asks for the memory itself to be returned.
    s.EUPropertiesIDs.shrink_to_fit();
}

void KillSurface(SurfaceHandle& ObjSurface, int* STAT) {
    // Destroy is handed over as the action for the last holder; the other holders give up their
    // share without touching the record.
    KillHolder(ObjSurface, SurfaceLocks(), STAT, [](SurfaceHandle s) { Destroy(s); });
}

void AssociateSurface(SurfaceHandle ObjSurface, SurfaceHandle& NewObjSurface) {
    AssociateAppHolder(ObjSurface, NewObjSurface);
}

// ---------------------------------------------------------------------------
// Accessors and releases.

void GetSurfaceRugosity(SurfaceHandle ObjSurface, float& Rugosity, int* STAT) {
    // The value is copied out while the read lock is held, so the caller keeps no view and has
    // nothing to give back.
    CopyUnderReadLock(HeaderOf(ObjSurface), SurfaceLocks(), STAT, [&] { Rugosity = ObjSurface->Rugosity; });
}

void GetSurfacePropertyDefined(SurfaceHandle ObjSurface, int PropertyID, int& Dimension, std::string* DataFile,
                               int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjSurface), SurfaceLocks(), STAT, [&] {
        const SurfaceProperty* p = SearchProperty(*ObjSurface, std::nullopt, PropertyID);
        // A property that is not in the list is no error: its dimension is reported as 0, which
        // the caller can use as the test for existence.
        Dimension = p ? p->Dimension : 0;
        // The file name is optional and is the same for any property, even one that was not found.
        // It is trimmed in the copy, while the stored name stays as it is.
        if (DataFile) *DataFile = tidra::Trim(ObjSurface->DataFile);
    });
}

void GetSurfacePropertiesIDs(int* TurbulentKineticEnergy, int* WindStress, int* WindVelocity, int* SensibleHeat,
                             int* LatentHeat, int* SolarRadiation, int* InfraredRadiation, int* Precipitation, int* O2,
                             int* N2, int* CO2, int* AtmosphericPressure, int* AirTemperature, int* RelativeHumidity,
                             int* WindModulus, int* WindAngle, int* CloudCover, int* Evaporation,
                             int* SurfaceWaterFlux, int* NonSolarFlux, int* WavePeriod, int* WaveHeight,
                             int* Irrigation, int* Nitrate, int* DissolvedArsenic) {
    // The mapping goes by pairs of address and code, so a new property needs both a parameter and
    // its pair here; the order of the pairs has no effect.
    HandOutCodes({{TurbulentKineticEnergy, TurbulentKineticEnergy_}, {WindStress, WindStress_},
                  {WindVelocity, WindVelocity_}, {SensibleHeat, SensibleHeat_}, {LatentHeat, LatentHeat_},
                  {SolarRadiation, SolarRadiation_}, {InfraredRadiation, InfraredRadiation_},
                  {Precipitation, Precipitation_}, {O2, O2_}, {N2, N2_}, {CO2, CO2_},
                  {AtmosphericPressure, AtmosphericPressure_}, {AirTemperature, AirTemperature_},
                  {RelativeHumidity, RelativeHumidity_}, {WindModulus, WindModulus_}, {WindAngle, WindAngle_},
                  {CloudCover, CloudCover_}, {Evaporation, Evaporation_}, {SurfaceWaterFlux, SurfaceWaterFlux_},
                  {NonSolarFlux, NonSolarFlux_}, {WavePeriod, WavePeriod_}, {WaveHeight, WaveHeight_},
                  {Irrigation, Irrigation_}, {Nitrate, Nitrate_}, {DissolvedArsenic, DissolvedArsenic_}});
}

void UngetSurface2D(SurfaceHandle ObjSurface, View2D& View, int* STAT) {
    // Counterpart of the accessors that lend a two-dimensional view: the view itself is passed in,
    // so the caller's copy can be given up together with the lock.
    GiveBackView(HeaderOf(ObjSurface), View, STAT, SurfaceLocks());
}

void GetSurfaceState(SurfaceHandle ObjSurface, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjSurface), Exists, ReadLocked, WriteLocked);
}

void GetSurfaceSize(SurfaceHandle ObjSurface, int* ILB, int* IUB, int* JLB, int* JUB, int* KLB, int* KUB, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjSurface), SurfaceLocks(), STAT, [&] {
        // Reports the full bounds with the margins of the arrays, not the working range held in
        // WorkSize.
        const Size3D& z = ObjSurface->Size;
        HandOutCodes({{ILB, z.ILB}, {IUB, z.IUB}, {JLB, z.JLB}, {JUB, z.JUB}, {KLB, z.KLB}, {KUB, z.KUB}});
    });
}

void GetSurfaceStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                           int* WRITE_LOCKED, int* IDLE, int* NO_USERS, int* NOT_FOUND, int* CODE_17, int* CODE_16,
                           int* CODE_15, int* DIMENSION_MISMATCH) {
    // The codes common to all modules are handed out by the shared routine and the others by the
    // pairs below, so each code has one place where it is set.
    HandOutStandardCodes(UNDEFINED_ERR, SUCCESS, NOT_CONSTRUCTED, CODE_2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS);
    HandOutCodes({{NOT_FOUND, NOT_FOUND_ERR_}, {CODE_17, 17}, {CODE_16, 16}, {CODE_15, 15},
                  {DIMENSION_MISMATCH, DIMENSION_ERR_}});
}

// ---------------------------------------------------------------------------
// Status and locks.

const LockTexts& SurfaceLocks() {
    // Built on the first call and kept for the rest of the run, so the reference stays valid for
    // lock objects that hold on to it. Initialization of a local static is done once even when
    // several threads arrive together.
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleSurface"});
    return texts;
}

void Ready(SurfaceHandle ObjSurface, int& ready) { ready = ReadyState(HeaderOf(ObjSurface)); }
// The wrappers add the header and this module's lock texts. The tidra qualification selects the
// shared routine, which has the same name as the wrapper.
void Write_Lock(SurfaceHandle ObjSurface) { tidra::Write_Lock(HeaderOf(ObjSurface), SurfaceLocks()); }
void Write_Unlock(SurfaceHandle ObjSurface) { tidra::Write_Unlock(HeaderOf(ObjSurface), SurfaceLocks()); }
void Read_Lock(SurfaceHandle ObjSurface) { tidra::Read_Lock(HeaderOf(ObjSurface), SurfaceLocks()); }
void Read_Unlock(SurfaceHandle ObjSurface) { tidra::Read_Unlock(HeaderOf(ObjSurface), SurfaceLocks()); }

}  // namespace ModuleSurface

// ModuleSedimentHydrodynamic: construction, the forwarding accessors and
// releases, the step, the locks, the holders and the destruction.
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"

#include "foundation/Construction.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <array>
#include <new>

namespace ModuleSedimentHydrodynamic {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
namespace SOIL = ModuleSoil;
namespace CON = ModuleConsolidation;
using Handle = SedimentHydrodynamicHandle;

namespace {

// INTERNAL is the default error type; ReadHydroModel passes KEYWORD where reading the keyword
// fails. The closing Stop also keeps the noreturn promise, so callers need no return after it.
[[noreturn]] void Fail(std::string_view text, int type = ED::INTERNAL) {
    ED::ReportError(ED::FATAL, type, text);
    Stop(text);  // not reached: a fatal report stops
}

// Builds texts such as "GetWaterFluxes; ModuleSedimentHydrodynamic. ERR01". The number is passed
// as text, which keeps leading zeros and allows forms such as 03b.
std::string Numbered(std::string_view routine, std::string_view number) {
    return std::string(routine).append("; ModuleSedimentHydrodynamic. ERR").append(number);
}

// A failed call of a model stops with the operation's numbered text.
void Check(int stat, std::string_view routine, std::string_view number) {
    if (stat != SUCCESS_) Fail(Numbered(routine, number));
}

// Takes one read lock on this front end, apart from the lock the model keeps on its own object.
// GiveBack undoes one such lock per released view, so an accessor has to take as many as it
// expects releases.
void Lock(Handle me) { Read_Lock(me); }

}  // namespace

// ---------------------------------------------------------------------------
// Locks.

const LockTexts& SedimentHydrodynamicLocks() {
    // Built on first use and kept for the whole run, so the returned reference stays valid for the
    // lock routines.
    static const LockTexts texts = MakeLockTexts(
        LockTemplate{.Module = "ModuleSedimentHydrodynamic", .Deassociate = "DeassociateObjSedHydrodynamic"});
    return texts;
}

void Ready(Handle o, int& ready) { ready = ReadyState(HeaderOf(o)); }
// The tidra prefix reaches the shared lock routine and not this function of the same name; the
// same holds for the three below.
void Write_Lock(Handle o) { tidra::Write_Lock(HeaderOf(o), SedimentHydrodynamicLocks()); }
void Write_Unlock(Handle o) { tidra::Write_Unlock(HeaderOf(o), SedimentHydrodynamicLocks()); }
void Read_Lock(Handle o) { tidra::Read_Lock(HeaderOf(o), SedimentHydrodynamicLocks()); }
void Read_Unlock(Handle o) { tidra::Read_Unlock(HeaderOf(o), SedimentHydrodynamicLocks()); }

void GetSedHydrodynamicStatus(Handle o, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(o), Exists, ReadLocked, WriteLocked);
}

// ---------------------------------------------------------------------------
// Construction.

namespace {

void Associate_External_Objects(SedimentHydrodynamicObject& Me, BAT::BathymetryHandle& ObjBathymetry,
                                HG::HorizontalGridHandle& ObjHorizontalGrid, GEO::GeometryHandle& ObjGeometry,
                                HM::HorizontalMapHandle& ObjHorizontalMap, MAP::MapHandle& ObjMap,
                                MT::ComputeTimeHandle ObjTime) {
    const auto check = [](int stat, int number) {
        if (stat != SUCCESS_) Stop("Associate_External_Objects - ModuleSedimentHydrodynamic - " + ErrText(number));
    };
    // Cleared first, so that after a stop part of the way through, Discard finds null in the
    // handles that were not joined yet.
    Me.ObjBathymetry = nullptr;
    Me.ObjHorizontalGrid = nullptr;
    Me.ObjTime = nullptr;
    Me.ObjGeometry = nullptr;
    Me.ObjHorizontalMap = nullptr;
    Me.ObjMap = nullptr;
    MT::DateTime current;
    int stat = 0;
    // The clock comes first because the horizontal map and the geometry are built with the current
    // time. The rest follows its dependencies: grid and horizontal map need the bathymetry, the
    // geometry needs these three, and the map needs all of them.
    MT::AssociateComputeTime(ObjTime, Me.ObjTime, &stat);
    check(stat, 1);
    MT::GetComputeCurrentTime(Me.ObjTime, current, &stat);
    check(stat, 2);
    BAT::STARTBATIM(ObjBathymetry, Me.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    check(stat, 3);
    HG::ConstructHorizontalGrid(ObjHorizontalGrid, Me.ObjHorizontalGrid, Me.ObjBathymetry, &stat);
    check(stat, 4);
    HM::ConstructHorizontalMap(ObjHorizontalMap, Me.ObjHorizontalMap, Me.ObjBathymetry, current, &stat);
    check(stat, 5);
    GEO::ConstructGeometry(ObjGeometry, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjHorizontalMap,
                           current, std::nullopt, &stat);
    check(stat, 6);
    Size3D& s = Me.Size;
    Size3D& w = Me.WorkSize;
    // The sizes can be asked for only once the geometry exists. Size receives the first six bounds
    // and WorkSize the last six.
    GEO::GetGeometrySize(Me.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB, &w.JLB, &w.JUB,
                         &w.KLB, &w.KUB, &stat);
    check(stat, 7);
    MAP::ConstructMap(ObjMap, Me.ObjMap, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjHorizontalMap,
                      Me.ObjTime, &stat);
    check(stat, 8);
}

void Deassociate_External_Objects(SedimentHydrodynamicObject& Me) {
    const auto check = [](int stat, int number) {
        if (stat != SUCCESS_) Stop("Deassociate_External_Objects - ModuleSedimentHydrodynamic - " + ErrText(number));
    };
    int stat = 0;
    // From here on the clock can no longer be asked through this object, so a caller must have
    // finished with the time before. The error numbers are labels and do not follow the order of
    // the calls.
    MT::KillComputeTime(Me.ObjTime, &stat);
    check(stat, 6);
    BAT::DeassociateObjBathymetry(Me.ObjBathymetry, &stat);
    check(stat, 1);
    HG::KillHorizontalGrid(Me.ObjHorizontalGrid, &stat);
    check(stat, 2);
    HM::KillHorizontalMap(Me.ObjHorizontalMap, &stat);
    check(stat, 14);
    GEO::KillGeometry(Me.ObjGeometry, &stat);
    check(stat, 3);
    MAP::KillMap(Me.ObjMap, &stat);
    check(stat, 5);
}

// Gives up, quietly, what a construction that stops had built or joined.
void Discard(Handle& me) noexcept {
    // Runs while a construction is being abandoned and is noexcept, so an exception leaving it
    // would end the program. That is why each release is a quiet one. The order is the reverse of
    // construction: reader, model, map, geometry, horizontal map, grid, bathymetry and clock, so
    // nothing is given up before the objects built on it.
    if (!me) return;
    SedimentHydrodynamicObject& Me = *me;
    ED::DropReaderQuietly(Me.ObjEnterData);
    ReleaseQuietly(Me.ObjConsolidation, [](CON::ConsolidationHandle& h, int* s) { CON::KillConsolidation(h, s); });
    if (Me.ObjSoil) {  // the soil's record is its own: only its kill can give it up
        // An exception from the soil's kill is swallowed here, so that the shared objects below
        // are still released.
        try {
            int s = 0;
            SOIL::KillSoil(Me.ObjSoil, &s);
        } catch (...) {
        }
        Me.ObjSoil = nullptr;
    }
    ReleaseQuietly(Me.ObjMap, [](MAP::MapHandle& h, int* s) { MAP::KillMap(h, s); });
    ReleaseQuietly(Me.ObjGeometry, [](GEO::GeometryHandle& h, int* s) { GEO::KillGeometry(h, s); });
    ReleaseQuietly(Me.ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
    ReleaseQuietly(Me.ObjHorizontalGrid, [](HG::HorizontalGridHandle& h, int* s) { HG::KillHorizontalGrid(h, s); });
    ReleaseQuietly(Me.ObjBathymetry, [](BAT::BathymetryHandle& h, int*) { BAT::KillBathymetry(h); });
    ReleaseQuietly(Me.ObjTime, [](MT::ComputeTimeHandle& h, int* s) { MT::KillComputeTime(h, s); });
    delete me;
    // The handle is a reference, so the caller's variable is cleared too and does not point at the
    // deleted record.
    me = nullptr;
}

// The model code of a HYDRO_MODEL value: leading blanks dropped, compared
// over the whole width with case; 0 for none.
int ModelCode(std::string_view value) {
    // The position in this list plus one is the model code that the rest of the module compares
    // with SOIL_MODEL_ and CONSOLIDATION_MODEL_, so the order must not change without those
    // constants. For instance "  Tidra2000" loses its blanks, matches at index 2 and gives 3,
    // while "soil" in lower case gives 0.
    static const std::array<std::string_view, 4> names = {"Soil", "Tidra2D", "Tidra2000", "Consolidation"};
    // Both sides are brought to NameLength, so trailing blanks in the file make no difference.
    const std::string padded = CutPad(AdjustLeft(value), NameLength);
    for (std::size_t n = 0; n < names.size(); ++n)
        if (padded == CutPad(names[n], NameLength)) return static_cast<int>(n) + 1;
    return 0;
}

void ReadHydroModel(SedimentHydrodynamicObject& Me) {
    constexpr std::string_view routine = "StartSedimentHydrodynamic1";
    int stat = 0;
    ED::ReadFileName("SED_DAT", Me.DataFile, NameLength, "Sediment Data Properties.", nullptr, std::nullopt, &stat);
    Check(stat, routine, "15");
    ED::ConstructEnterData(Trim(Me.DataFile), Me.ObjEnterData, nullptr, 1, &stat);
    Check(stat, routine, "16");
    int fromFile = 0;
    ED::GetExtractType(&fromFile);
    std::string value;
    int found = 0;
    // A file without the keyword selects the soil model through the default. A name that is
    // present but unknown gives code 0 and stops with ERR25 below.
    ED::GetData(value, NameLength, Me.ObjEnterData, found,
                {.SearchType = fromFile, .Keyword = "HYDRO_MODEL", .Default = "Soil",
                 .Client = "SedimentHydrodynamic"},
                &stat);
    if (stat != SUCCESS_) Fail(Numbered(routine, "09"), ED::KEYWORD);
    Me.HydroModel = ModelCode(value);
    if (Me.HydroModel == 0) Fail("StartSedimentHydrodynamic1 - SedimentHydrodynamic - ERR25.");
    // The data file is read once: its reader is given back at once.
    ED::KillEnterData(Me.ObjEnterData, &stat);
    Check(stat, routine, "17");
}

}  // namespace

void StartSedimentHydrodynamic1(Handle& ObjSedimentHydrodynamic, Handle& NewObjSedimentHydrodynamic,
                                BAT::BathymetryHandle& ObjBathymetry, HG::HorizontalGridHandle& ObjHorizontalGrid,
                                GEO::GeometryHandle& ObjGeometry, HM::HorizontalMapHandle& ObjHorizontalMap,
                                MAP::MapHandle& ObjMap, MT::ComputeTimeHandle ObjTime, View2DReal4 FlufMassInitial,
                                int* STAT) {
    int ready = 0;
    Ready(ObjSedimentHydrodynamic, ready);
    // An existing instance is only joined: the new handle is associated with it and the remaining
    // arguments are not looked at, so a second caller cannot change the grid or the model this
    // way.
    if (ready != NOT_CONSTRUCTED_) {
        AssociateAppHolder(ObjSedimentHydrodynamic, NewObjSedimentHydrodynamic);
        SetStat(STAT, SUCCESS_);
        return;
    }

    // The nothrow form returns null when memory runs out, which lets the failure end with the
    // module's numbered text and not with an exception.
    Handle me = new (std::nothrow) SedimentHydrodynamicObject();
    if (!me) Fail(Numbered("StartSedimentHydrodynamic1", "01"));
    // Objects built here are the holder's too; a construction that stops
    // gives them up again.
    const MadeHere made(ObjBathymetry, ObjHorizontalGrid, ObjHorizontalMap, ObjGeometry, ObjMap);
    // If the construction stops before Finish, the callback first discards the record, which gives
    // up its own associations, and then clears the caller's handles that were made here.
    InstanceStart start(me, ObjSedimentHydrodynamic, NewObjSedimentHydrodynamic, [&](Handle& record) {
        Discard(record);
        made.Clear();
    });
    // The record is write-locked from the moment it is handed out until Finish unlocks it, so it
    // is not open to readers while half built.
    SedimentHydrodynamicObject& Me = start.HandOut([](Handle record) { Write_Lock(record); });

    Associate_External_Objects(Me, ObjBathymetry, ObjHorizontalGrid, ObjGeometry, ObjHorizontalMap, ObjMap, ObjTime);
    // Set before ReadHydroModel because that call can stop, and Discard decides by ObjSoil whether
    // there is a soil model to kill.
    Me.ObjSoil = nullptr;
    Me.ObjConsolidation = nullptr;
    ReadHydroModel(Me);

    int stat = 0;
    // Only the consolidation takes the initial fluff mass. The codes for Tidra2D and Tidra2000
    // build no model; such an instance keeps the shared objects and follows the clock.
    switch (Me.HydroModel) {
        case SOIL_MODEL_:
            SOIL::StartSoil(Me.ObjSoil, Me.ObjSoil, Me.ObjTime, Me.ObjBathymetry, Me.ObjHorizontalMap,
                            Me.ObjHorizontalGrid, Me.ObjGeometry, Me.ObjMap, &stat);
            Check(stat, "StartSedimentHydrodynamic1", "02");
            break;
        case CONSOLIDATION_MODEL_:
            CON::StartConsolidation(Me.ObjConsolidation, Me.ObjConsolidation, Me.ObjTime, Me.ObjBathymetry,
                                    Me.ObjHorizontalMap, Me.ObjHorizontalGrid, Me.ObjGeometry, Me.ObjMap,
                                    FlufMassInitial, &stat);
            Check(stat, "StartSedimentHydrodynamic1", "03");
            break;
        default: break;
    }
    MT::NullTime(Me.ActualTime);
    start.Finish([](Handle record) { Write_Unlock(record); });
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Accessors.

namespace {

template <class F>
void Forward(Handle me, int* STAT, F&& work) {
    // The work runs behind the accessor gate, which also deals with STAT, so the accessors contain
    // just the choice of model.
    Gated(Gate::Accessor, HeaderOf(me), STAT, std::forward<F>(work));
}

// One front-end lock for a view passed on, then the model's accessor.
template <class View, class F>
void PassOn(Handle me, View* view, F&& call) {
    // A null pointer means the caller does not want this view: no lock is taken and the model is
    // not asked, so there is nothing to release for it.
    if (!view) return;
    Lock(me);
    std::forward<F>(call)(view);
}

}  // namespace

void GetWaterFluxes(Handle o, View3DReal8* FluxX, View3DReal8* FluxY, View3DReal8* FluxZ, View2DReal8* Flux2D,
                    int* STAT) {
    constexpr std::string_view r = "GetWaterFluxes";
    Forward(o, STAT, [&] {
        // Each view is fetched by a call of its own, giving it its own lock and error number. A
        // caller asking for FluxX and FluxZ holds two locks and owes two releases. Flux2D exists
        // for the soil alone; with the consolidation it is left untouched and unlocked.
        int stat = 0;
        if (o->HydroModel == SOIL_MODEL_) {
            PassOn(o, FluxX, [&](View3DReal8* v) { SOIL::GetSoilWaterFluxes(o->ObjSoil, v, nullptr, nullptr, nullptr, &stat); Check(stat, r, "01"); });
            PassOn(o, FluxY, [&](View3DReal8* v) { SOIL::GetSoilWaterFluxes(o->ObjSoil, nullptr, v, nullptr, nullptr, &stat); Check(stat, r, "02"); });
            PassOn(o, FluxZ, [&](View3DReal8* v) { SOIL::GetSoilWaterFluxes(o->ObjSoil, nullptr, nullptr, v, nullptr, &stat); Check(stat, r, "03"); });
            PassOn(o, Flux2D, [&](View2DReal8* v) { SOIL::GetSoilWaterFluxes(o->ObjSoil, nullptr, nullptr, nullptr, v, &stat); Check(stat, r, "03b"); });
        } else if (o->HydroModel == CONSOLIDATION_MODEL_) {
            PassOn(o, FluxX, [&](View3DReal8* v) { CON::GetConsolidationWaterFluxes(o->ObjConsolidation, v, nullptr, nullptr, &stat); Check(stat, r, "04"); });
            PassOn(o, FluxY, [&](View3DReal8* v) { CON::GetConsolidationWaterFluxes(o->ObjConsolidation, nullptr, v, nullptr, &stat); Check(stat, r, "05"); });
            PassOn(o, FluxZ, [&](View3DReal8* v) { CON::GetConsolidationWaterFluxes(o->ObjConsolidation, nullptr, nullptr, v, &stat); Check(stat, r, "06"); });
        }
    });
}

void GetDischargesFluxes(Handle o, View3DReal8* DischargesFlux, int* STAT) {
    Forward(o, STAT, [&] {
        // Without the soil model the view stays as it was and no lock is taken, so the caller must
        // not release it.
        if (o->HydroModel != SOIL_MODEL_) return;
        PassOn(o, DischargesFlux, [&](View3DReal8* v) {
            int stat = 0;
            SOIL::GetSoilDischargesFluxes(o->ObjSoil, v, &stat);
            Check(stat, "GetDischargesFluxes", "01");
        });
    });
}

void GetHorizontalVelocity(Handle o, View3DReal4* VelocityU, View3DReal4* VelocityV, int* STAT) {
    Forward(o, STAT, [&] {
        // One lock for each of the two velocities, taken before the model is chosen and so under
        // every code. Two calls of UngetSedHydrodynamic3Dreal4 are needed to balance them.
        Lock(o);
        Lock(o);
        int stat = 0;
        if (o->HydroModel == SOIL_MODEL_) {
            SOIL::GetSoilHorizontalVelocity(o->ObjSoil, VelocityU, VelocityV, &stat);
            Check(stat, "GetHorizontalVelocity", "01");
        } else if (o->HydroModel == CONSOLIDATION_MODEL_) {
            CON::GetConsolidationHorizontalVelocity(o->ObjConsolidation, VelocityU, VelocityV, &stat);
            Check(stat, "GetHorizontalVelocity", "02");
        }
    });
}

namespace {

// The vertical velocity and the diffusion field: one lock, the soil's or the
// consolidation's accessor, stops with the vertical velocity's texts.
template <class Soil, class Consolidation>
void LendVertical(Handle o, View3DReal4* view, Soil&& soil, Consolidation&& consolidation) {
    constexpr std::string_view r = "GetVerticalVelocitySediment";
    // Codes without a model return before PassOn, so no lock is taken for them and no release is
    // due.
    if (o->HydroModel != SOIL_MODEL_ && o->HydroModel != CONSOLIDATION_MODEL_) return;
    PassOn(o, view, [&](View3DReal4* v) {
        int stat = 0;
        if (o->HydroModel == SOIL_MODEL_) {
            soil(v, &stat);
            Check(stat, r, "01");
        } else {
            consolidation(v, &stat);
            Check(stat, r, "03");
        }
    });
}

}  // namespace

void GetVerticalVelocitySediment(Handle o, View3DReal4* First, View3DReal4* VerticalVelocity, int* STAT) {
    Forward(o, STAT, [&] {
        // Neither model supplies the first view, so asking for it stops here, before a lock is
        // taken. Under the codes without a model the request is ignored.
        if (First && o->HydroModel == SOIL_MODEL_) Fail(Numbered("GetVerticalVelocitySediment", "02"));
        if (First && o->HydroModel == CONSOLIDATION_MODEL_) Fail(Numbered("GetVerticalVelocitySediment", "04"));
        LendVertical(
            o, VerticalVelocity, [&](View3DReal4* v, int* s) { SOIL::GetSoilVerticalVelocity(o->ObjSoil, v, s); },
            [&](View3DReal4* v, int* s) { CON::GetConsolidationVerticalVelocity(o->ObjConsolidation, v, s); });
    });
}

void GetSedimentDiffusionField(Handle o, View3DReal4& DiffusionField, int* STAT) {
    Forward(o, STAT, [&] {
        // The view comes by reference, so its address is not null and PassOn takes the lock
        // whenever a model is present. A failure is reported under the name
        // GetVerticalVelocitySediment, which LendVertical uses for both accessors.
        LendVertical(
            o, &DiffusionField, [&](View3DReal4* v, int* s) { SOIL::GetSoilDiffusionField(o->ObjSoil, v, s); },
            [&](View3DReal4* v, int* s) { CON::GetConsolidationDiffusionField(o->ObjConsolidation, v, s); });
    });
}

void GetWaterLevel(Handle o, View2DReal4& WaterLevel, int* STAT) {
    Forward(o, STAT, [&] {
        // With the consolidation the lock is taken but WaterLevel is not filled. If the caller
        // passed a null view, the usual release drops this lock and skips the model. The other
        // codes without a soil model take no lock.
        if (o->HydroModel == CONSOLIDATION_MODEL_) Lock(o);
        if (o->HydroModel != SOIL_MODEL_) return;
        Lock(o);
        int stat = 0;
        SOIL::GetSoilSurface(o->ObjSoil, WaterLevel, &stat);
        Check(stat, "GetWaterLevel", "01");
    });
}

namespace {

// The two volume accessors: one lock per present view under every code.
template <class Soil, class Consolidation>
void LendVolumes(Handle o, View3DReal8* first, View3DReal8* second, std::string_view routine, Soil&& soil,
                 Consolidation&& consolidation) {
    // The locks do not depend on the model, so with both views present two releases are due even
    // where no model fills them. GiveBack accepts the null views this can leave.
    if (first) Lock(o);
    if (second) Lock(o);
    int stat = 0;
    if (o->HydroModel == SOIL_MODEL_) {
        soil(&stat);
        Check(stat, routine, "01");
    } else if (o->HydroModel == CONSOLIDATION_MODEL_) {
        consolidation(&stat);
        Check(stat, routine, "02");
    }
}

}  // namespace

void GetSedimentWaterVolume(Handle o, View3DReal8* WaterVolume, View3DReal8* WaterVolumeOld, int* STAT) {
    Forward(o, STAT, [&] {
        LendVolumes(
            o, WaterVolume, WaterVolumeOld, "GetSedimentWaterVolume",
            [&](int* s) { SOIL::GetSoilWaterVolume(o->ObjSoil, WaterVolume, WaterVolumeOld, s); },
            [&](int* s) { CON::GetConsolidationWaterVolume(o->ObjConsolidation, WaterVolume, WaterVolumeOld, s); });
    });
}

void GetDrySedimentVolume(Handle o, View3DReal8* DryVolume, View3DReal8* DryVolumeOld, int* STAT) {
    Forward(o, STAT, [&] {
        LendVolumes(
            o, DryVolume, DryVolumeOld, "GetDrySedimentVolume",
            [&](int* s) { SOIL::GetSoilDryVolume(o->ObjSoil, DryVolume, DryVolumeOld, s); },
            [&](int* s) { CON::GetConsolidationDryVolume(o->ObjConsolidation, DryVolume, DryVolumeOld, s); });
    });
}

void GetWaterPercentage(Handle o, View3DReal4& WaterPercentage, int* STAT) {
    Forward(o, STAT, [&] {
        int stat = 0;
        // Unlike in LendVolumes, the lock sits inside the branches: without a model there is
        // neither a view nor a lock to give back.
        if (o->HydroModel == SOIL_MODEL_) {
            Lock(o);
            SOIL::GetSoilWaterPercentage(o->ObjSoil, WaterPercentage, &stat);
            Check(stat, "GetWaterPercentage", "01");
        } else if (o->HydroModel == CONSOLIDATION_MODEL_) {
            Lock(o);
            CON::GetConsolidationWaterPercentage(o->ObjConsolidation, WaterPercentage, &stat);
            Check(stat, "GetWaterPercentage", "02");
        }
    });
}

void GetSedimentTimeStep(Handle o, float& DT, int* STAT) {
    CopyUnderReadLock(HeaderOf(o), SedimentHydrodynamicLocks(), STAT, [&] {
        int stat = 0;
        // The consolidation has a time step of its own; the soil and the codes without a model
        // report the clock's. The value is copied under a lock that ends with the call, so the
        // caller has nothing to release.
        if (o->HydroModel == CONSOLIDATION_MODEL_) {
            CON::GetConsolidationTimeStep(o->ObjConsolidation, &DT, &stat);
            Check(stat, "GetSedimentTimeStep", "02");
        } else {
            MT::GetComputeTimeStep(o->ObjTime, DT, &stat);
            Check(stat, "GetSedimentTimeStep", "01");
        }
    });
}

void GetSedHydrodynamicIDName(Handle o, int* ID, std::string* Name, int* STAT) {
    CopyUnderReadLock(HeaderOf(o), SedimentHydrodynamicLocks(), STAT, [&] {
        if (ID) *ID = o->ID;
        if (Name) *Name = o->Name;
    });
}

void GetSedHydrodynamicScalar1(Handle o, float& Value, int* STAT) {
    CopyUnderReadLock(HeaderOf(o), SedimentHydrodynamicLocks(), STAT, [&] {
        // Under the other codes Value keeps what the caller put in, so it should be set before the
        // call.
        if (o->HydroModel == SOIL_MODEL_) Value = 0.0f;
    });
}

void GetSedHydrodynamicScalar2(Handle o, float& Value, int* STAT) { GetSedHydrodynamicScalar1(o, Value, STAT); }

// ---------------------------------------------------------------------------
// Releases.

namespace {

template <class View, class Soil, class Consolidation>
void GiveBack(Handle o, View& view, int* STAT, std::string_view routine, Soil&& soil, Consolidation&& consolidation) {
    Gated(Gate::Release, HeaderOf(o), STAT, [&] {
        // An accessor locks twice, once here and once in the model, and both must be undone. The
        // front-end lock goes first and regardless of the view; the model is called just for a
        // view that is not null, because a null one was not lent by it.
        Read_Unlock(o);
        if (!view.IsNull()) {
            int stat = 0;
            if (o->HydroModel == SOIL_MODEL_) {
                soil(view, &stat);
                Check(stat, routine, "01");
            } else if (o->HydroModel == CONSOLIDATION_MODEL_) {
                consolidation(view, &stat);
                Check(stat, routine, "02");
            }
        }
        // Cleared in all cases, so the caller is not left with a view whose lock is gone.
        view.Clear();
    });
}

}  // namespace

void UngetSedHydrodynamic3Dreal4(Handle o, View3DReal4& View, int* STAT) {
    // The release must match the rank and element type of the view, since each model has one
    // routine per kind. This one takes back velocities, the diffusion field and the water
    // percentage; the fluxes and volumes with three dimensions go to UngetSedHydrodynamic3Dreal8.
    GiveBack(
        o, View, STAT, "UngetSedHydrodynamic3Dreal4",
        [&](View3DReal4& v, int* s) { SOIL::UngetSoil3Dreal4(o->ObjSoil, v, s); },
        [&](View3DReal4& v, int* s) { CON::UngetConsolidation3Dreal4(o->ObjConsolidation, v, s); });
}

void UngetSedHydrodynamic2Dreal4(Handle o, View2DReal4& View, int* STAT) {
    GiveBack(
        o, View, STAT, "UngetSedHydrodynamic2Dreal4",
        [&](View2DReal4& v, int* s) { SOIL::UngetSoil2Dreal4(o->ObjSoil, v, s); },
        [&](View2DReal4& v, int* s) { CON::UngetConsolidation2Dreal4(o->ObjConsolidation, v, s); });
}

void UngetSedHydrodynamic2Dreal8(Handle o, View2DReal8& View, int* STAT) {
    GiveBack(
        o, View, STAT, "UngetSedHydrodynamic2Dreal8",
        [&](View2DReal8& v, int* s) { SOIL::UngetSoil2Dreal8(o->ObjSoil, v, s); },
        [&](View2DReal8& v, int* s) { CON::UngetConsolidation2Dreal8(o->ObjConsolidation, v, s); });
}

void UngetSedHydrodynamic3Dreal8(Handle o, View3DReal8& View, int* STAT) {
    GiveBack(
        o, View, STAT, "UngetSedHydrodynamic3Dreal8",
        [&](View3DReal8& v, int* s) { SOIL::UngetSoil3Dreal8(o->ObjSoil, v, s); },
        [&](View3DReal8& v, int* s) { CON::UngetConsolidation3Dreal8(o->ObjConsolidation, v, s); });
}

// ---------------------------------------------------------------------------
// The step.

void Modify_SedimentHydrodynamic(Handle o, float& DT, View2DReal4 FlufMass, View2DReal4& ConsolidatedMass,
                                 Array3DView<const float> DryDensity, View2DReal4 InfiltrationIn,
                                 View2DReal8& TopWaterFlux, View2DReal4 AtmosphereFluxIn, bool WaterColumnOn,
                                 View2DInt WaterColumnPointsIn, View2DInt AuxiliaryIn, int* STAT) {
    Gated(Gate::Modify, HeaderOf(o), STAT, [&] {
        // Held over the whole model step, so readers of this front end do not see a step in
        // progress. The model locks its own record separately.
        Write_Lock(o);
        SedimentHydrodynamicObject& Me = *o;
        int stat = 0;
        switch (Me.HydroModel) {
            case SOIL_MODEL_:
                // The soil gets the infiltration, atmosphere and water column arguments and
                // returns TopWaterFlux. FlufMass, DryDensity and ConsolidatedMass are not passed
                // on, so ConsolidatedMass keeps the caller's view.
                SOIL::ModifySoil(Me.ObjSoil, Me.DT, InfiltrationIn, TopWaterFlux, AtmosphereFluxIn, WaterColumnOn,
                                 WaterColumnPointsIn, AuxiliaryIn, &stat);
                Check(stat, "Modify_SedimentHydrodynamic", "01");
                break;
            case CONSOLIDATION_MODEL_:
                // Me.DT receives the consolidation's own step on each successful call.
                // ConsolidatedMass and TopWaterFlux are renewed only when its next compute time
                // has been reached; on calls in between they keep the views passed in.
                CON::ModifyConsolidation(Me.ObjConsolidation, Me.DT, FlufMass, ConsolidatedMass, TopWaterFlux,
                                         DryDensity, &stat);
                Check(stat, "Modify_SedimentHydrodynamic", "02");
                break;
            default:
                // Without a model the sediment follows the clock's step.
                MT::GetComputeTimeStep(Me.ObjTime, Me.DT, &stat);
                Check(stat, "Modify_SedimentHydrodynamic", "03");
                break;
        }
        // Each branch has put its step length into Me.DT by now, so this one copy serves all model
        // codes.
        DT = Me.DT;
        MT::NullTime(Me.ActualTime);
        Write_Unlock(o);
    });
}

// ---------------------------------------------------------------------------
// Holders and destruction.

namespace {

void Destroy(Handle& me) {
    SedimentHydrodynamicObject& Me = *me;
    constexpr std::string_view r = "KillSedimentHydrodynamic";
    int stat = 0;
    // The time and the progress report both need ObjTime, which Deassociate_External_Objects gives
    // up, so they have to come before it.
    MT::GetComputeCurrentTime(Me.ObjTime, Me.ActualTime, &stat);
    Check(stat, r, "03");
    Write_Lock(me);
    MT::PrintProgress(Me.ObjTime, &stat);
    Deassociate_External_Objects(Me);
    // The kills need just the model's own handle, so they can follow the release of the shared
    // objects. Codes without a model have nothing to kill.
    if (Me.HydroModel == SOIL_MODEL_) {
        SOIL::KillSoil(Me.ObjSoil, &stat);
        Check(stat, r, "03");
    } else if (Me.HydroModel == CONSOLIDATION_MODEL_) {
        CON::KillConsolidation(Me.ObjConsolidation, &stat);
        Check(stat, r, "06");
    }
    // No unlock is needed, as the record goes away while write-locked. Clearing the reference also
    // clears the holder's handle.
    delete me;
    me = nullptr;
}

}  // namespace

void KillSedimentHydrodynamic(Handle& ObjSedimentHydrodynamic, int* STAT) {
    // Destroy is handed over and not called directly: KillHolder decides when the record itself
    // has to go.
    KillHolder(ObjSedimentHydrodynamic, SedimentHydrodynamicLocks(), STAT, [](Handle& me) { Destroy(me); });
}

void AssociateSedHydrodynamic(Handle o, Handle& NewObj, int* STAT) { AssociateHolder(o, NewObj, STAT); }
// Uses the same association routine as StartSedimentHydrodynamic1 does for an instance that
// already exists, and reports no status, unlike the function above.
void AssociateObjSedHydrodynamic(Handle o, Handle& NewObj) { AssociateAppHolder(o, NewObj); }
void DeassociateObjSedHydrodynamic(Handle& o) { DeassociateHolder(o, SedimentHydrodynamicLocks()); }

}  // namespace ModuleSedimentHydrodynamic

/*
 * Plays the surface module with properties that a test puts on a SurfaceObject. Record logs an
 * operation and applies the scripted statuses; the gate or a copy under read lock then decides
 * whether the instance may be read, and Lend fills views under one read lock each until
 * UngetSurface2D. A test can make an instance directly with Make and fill it with AddProperty and
 * SetWindShearVelocity, or let the program build one through StartSurface and fill it afterwards.
 * The size, state, status code, association and plain lock functions leave no record.
 */
#include "SurfaceFake.h"

#include "fakes/FakeLog.h"

#include "geometry/Geometry.h"
#include "support/ProcessState.h"

#include <algorithm>

namespace ModuleSurface {

using namespace tidra;

namespace fake {

std::vector<SurfaceCall>& Calls() { return tidra::test::LogOf<SurfaceCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<SurfaceCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<SurfaceCall>().FailWith; }
// Number of calls of an operation that still go through before its status in FailWith takes
// effect.
std::map<std::string, int>& PassFirst() {
    static std::map<std::string, int> pass;
    return pass;
}
// Instances made here do not enter Live, and Destroy does not lower it. Pair Make with Destroy,
// and StartSurface with KillSurface, to keep that count balanced.
SurfaceHandle Make(const Size3D& size) {
    auto* s = new SurfaceObject;
    s->Header.Users = 1;
    s->Size = size;
    return s;
}
// An id that is already present is reused, so adding it again refills its fields and resets its
// dimension. The surface needs its Size set beforehand, since the bounds come from it.
SurfaceProperty& AddProperty(SurfaceHandle surface, int id, int dimension, float fill) {
    SurfaceProperty& p = surface->Properties[id];
    p.Dimension = dimension;
    const Bounds<2> b = BoundsOf(Size2D{surface->Size.ILB, surface->Size.IUB, surface->Size.JLB, surface->Size.JUB});
    // The dimension decides which fields exist: 2 allocates the X and Y components, any other
    // value the single field. GetSurfaceProperty branches on the same test, so the two must stay
    // in step.
    if (dimension == 2) {
        p.FieldX.Allocate(b, fill);
        p.FieldY.Allocate(b, fill);
    } else {
        p.Field.Allocate(b, fill);
    }
    return p;
}
// Allocating the field is also what marks it as present: GetWindShearVelocity tests the
// allocation, not a separate flag.
Array2D<float>& SetWindShearVelocity(SurfaceHandle surface, float fill) {
    const Size3D& s = surface->Size;
    surface->WindShearVelocity.Allocate(BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), fill);
    return surface->WindShearVelocity;
}
void Destroy(SurfaceHandle& surface) {
    delete surface;
    surface = nullptr;
}
// Live and existing instances are untouched, so a surface left over from one case remains counted.
void Reset() {
    Calls().clear();
    FailWith().clear();
    PassFirst().clear();
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);
int& Live() {
    static int live = 0;
    return live;
}

}  // namespace fake

namespace {

// The log is the test's: allocation counts leave it out.
bool Record(const char* operation, int propertyID, const ModuleTime::DateTime& time, int* STAT) {
    tidra::test::FakeBookkeeping bookkeeping;
    const std::string name = operation;
    // Logged before the scripted status is looked up, so calls that fail are in the record too.
    fake::Calls().push_back({name, propertyID, time});
    tidra::test::NoteInSequence("ModuleSurface", name);
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    // With a status of 20 scripted and a count of 1 here, the first call passes and lowers the
    // count to 0, and the second answers 20. The count is not touched while no status is scripted.
    if (auto pass = fake::PassFirst().find(name); pass != fake::PassFirst().end() && pass->second > 0) {
        --pass->second;
        return true;
    }
    SetStat(STAT, it->second);
    return false;
}

void Lend(SurfaceHandle s, View2D* view, Array2D<float>& field) {
    // Skipping a null view before the lock keeps the number of read locks equal to the number of
    // views filled.
    if (!view) return;
    Read_Lock(s);
    *view = field;
}

}  // namespace

const LockTexts& SurfaceLocks() {
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleSurface"});
    return texts;
}

void Ready(SurfaceHandle ObjSurface, int& ready) { ready = ReadyState(HeaderOf(ObjSurface)); }

void GetSurfaceProperty(SurfaceHandle ObjSurface, View2D* FieldX, View2D* FieldY, View2D* Field, int PropertyID,
                        const ModuleTime::DateTime& CurrentTime, const View2D* WaterTemperature, int* STAT) {
    // The answer is held back so that the water temperature can be added to the log entry even
    // when the call is scripted to fail.
    const bool answers = Record("GetSurfaceProperty", PropertyID, CurrentTime, STAT);
    if (WaterTemperature && !WaterTemperature->IsNull()) {
        tidra::test::FakeBookkeeping bookkeeping;
        // The values are copied because the caller may change or free its field after the call.
        // The entry is the last one, pushed by Record just above; a field of 5 by 7 cells stores
        // 35 values.
        Array2D<float>& copy = fake::Calls().back().WaterTemperature;
        copy.Allocate(WaterTemperature->GetBounds());
        std::copy(WaterTemperature->Data(), WaterTemperature->Data() + copy.GetBounds().Count(), copy.Data());
    }
    if (!answers) return;
    if (!Enter(Gate::Accessor, HeaderOf(ObjSurface), STAT)) return;
    auto it = ObjSurface->Properties.find(PropertyID);
    // A property the test has not added answers 18 before anything is lent, so there is no view to
    // release.
    if (it == ObjSurface->Properties.end()) {
        SetStat(STAT, 18);
        return;
    }
    SurfaceProperty& p = it->second;
    // Views that fit the property are lent before the status is chosen. Asking for FieldX and
    // Field of a vector property fills FieldX, takes one read lock and answers 20, so FieldX still
    // has to be released.
    if (p.Dimension == 2) {
        Lend(ObjSurface, FieldX, p.FieldX);
        Lend(ObjSurface, FieldY, p.FieldY);
        SetStat(STAT, Field ? 20 : SUCCESS_);
    } else {
        Lend(ObjSurface, Field, p.Field);
        SetStat(STAT, FieldX || FieldY ? 20 : SUCCESS_);
    }
}

// With a wind shear velocity set, Exists is true whatever the answer.
void GetWindShearVelocity(SurfaceHandle ObjSurface, View2D& WindShearVelocity, const ModuleTime::DateTime& CurrentTime,
                          std::optional<float>, bool& Exists, int* STAT) {
    // Worked out before the record and the gate, and guarded against a null handle, because Exists
    // has to be set even if the call is then refused.
    const bool kept = ObjSurface && ObjSurface->WindShearVelocity.Allocated();
    if (kept) Exists = true;
    if (!Record("GetWindShearVelocity", 0, CurrentTime, STAT)) return;
    if (!Enter(Gate::Accessor, HeaderOf(ObjSurface), STAT)) return;
    if (kept) {
        Read_Lock(ObjSurface);
        WindShearVelocity = ObjSurface->WindShearVelocity;
        SetStat(STAT, SUCCESS_);
        return;
    }
    // Reached once the record and the gate have let the call through; a call refused earlier
    // without a field leaves Exists as the caller had it.
    Exists = false;
    SetStat(STAT, 20);
}

void GetSurfaceRugosity(SurfaceHandle ObjSurface, float& Rugosity, int* STAT) {
    if (!Record("GetSurfaceRugosity", 0, ModuleTime::DateTime{}, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjSurface), SurfaceLocks(), STAT, [&] { Rugosity = ObjSurface->Rugosity; });
}

// Answers from the properties the test added; one it has not added (yet:
// tests add them once the model is built) counts as held, a vector for the
// wind stress and the wind velocity, a scalar otherwise. The fake reads no
// data file.
void GetSurfacePropertyDefined(SurfaceHandle ObjSurface, int PropertyID, int& Dimension, std::string* DataFile,
                               int* STAT) {
    if (!Record("GetSurfacePropertyDefined", PropertyID, ModuleTime::DateTime{}, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjSurface), SurfaceLocks(), STAT, [&] {
        const auto it = ObjSurface->Properties.find(PropertyID);
        // An added property wins over the defaults: id 3 gives 2 while absent, but 1 once added
        // with dimension 1. An absent id 13 gives 1.
        Dimension = it != ObjSurface->Properties.end() ? it->second.Dimension : PropertyID == 2 || PropertyID == 3 ? 2 : 1;
        if (DataFile) *DataFile = "Surface.dat";
    });
}

void GetSurfacePropertiesIDs(int* TurbulentKineticEnergy, int* WindStress, int* WindVelocity, int* SensibleHeat,
                             int* LatentHeat, int* SolarRadiation, int* InfraredRadiation, int* Precipitation, int* O2,
                             int* N2, int* CO2, int* AtmosphericPressure, int* AirTemperature, int* RelativeHumidity,
                             int* WindModulus, int* WindAngle, int* CloudCover, int* Evaporation,
                             int* SurfaceWaterFlux, int* NonSolarFlux, int* WavePeriod, int* WaveHeight,
                             int* Irrigation, int* Nitrate, int* DissolvedArsenic) {
    // Logged directly because there is no status argument to answer through; an entry for this
    // name in FailWith has no effect.
    fake::Calls().push_back({"GetSurfacePropertiesIDs", 0, {}});
    tidra::test::NoteInSequence("ModuleSurface", "GetSurfacePropertiesIDs");
    HandOutCodes({{TurbulentKineticEnergy, 1}, {WindStress, 2},       {WindVelocity, 3},     {SensibleHeat, 4},
                  {LatentHeat, 5},             {SolarRadiation, 6},   {InfraredRadiation, 7}, {Precipitation, 8},
                  {O2, 9},                     {N2, 10},              {CO2, 11},             {AtmosphericPressure, 12},
                  {AirTemperature, 13},        {RelativeHumidity, 14}, {WindModulus, 15},    {WindAngle, 16},
                  {CloudCover, 17},            {Evaporation, 18},     {SurfaceWaterFlux, 19}, {NonSolarFlux, 20},
                  {WavePeriod, 21},            {WaveHeight, 22},      {Irrigation, 24},      {Nitrate, 13},
                  {DissolvedArsenic, 22}});
}

void UngetSurface2D(SurfaceHandle ObjSurface, View2D& View, int* STAT) {
    // A scripted failure returns here, so the view and the read lock behind it remain with the
    // caller.
    if (!Record("UngetSurface2D", 0, ModuleTime::DateTime{}, STAT)) return;
    GiveBackView(HeaderOf(ObjSurface), View, STAT, SurfaceLocks());
}

void GetSurfaceState(SurfaceHandle ObjSurface, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjSurface), Exists, ReadLocked, WriteLocked);
}

void GetSurfaceSize(SurfaceHandle ObjSurface, int* ILB, int* IUB, int* JLB, int* JUB, int* KLB, int* KUB, int* STAT) {
    // Works without Record, so asking for the size does not show up among the calls a test
    // compares.
    CopyUnderReadLock(HeaderOf(ObjSurface), SurfaceLocks(), STAT, [&] {
        const Size3D& s = ObjSurface->Size;
        HandOutCodes({{ILB, s.ILB}, {IUB, s.IUB}, {JLB, s.JLB}, {JUB, s.JUB}, {KLB, s.KLB}, {KUB, s.KUB}});
    });
}

void GetSurfaceStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                           int* WRITE_LOCKED, int* IDLE, int* NO_USERS, int* NOT_FOUND, int* CODE_17, int* CODE_16,
                           int* CODE_15, int* DIMENSION_MISMATCH) {
    // The values 18 and 20 are written as plain numbers in GetSurfaceProperty and
    // GetWindShearVelocity, so a change here has to be made there as well.
    HandOutCodes({{UNDEFINED_ERR, -99}, {SUCCESS, 0}, {NOT_CONSTRUCTED, 1}, {CODE_2, 2}, {READ_LOCKED, 7},
                  {WRITE_LOCKED, 8}, {IDLE, 9}, {NO_USERS, 12}, {NOT_FOUND, 18}, {CODE_17, 17}, {CODE_16, 16},
                  {CODE_15, 15}, {DIMENSION_MISMATCH, 20}});
}

// An empty ObjSurface gets a new instance, a filled one is joined with its size and properties
// unchanged. Of the other modules' handles only the geometry is used, for its Size, and a null one
// gives a default Size3D.
void StartSurface(SurfaceHandle& ObjSurface, SurfaceHandle& NewObjSurface, ModuleTime::ComputeTimeHandle,
                  ModuleBathymetry::BathymetryInstance*, ModuleHorizontalGrid::HorizontalGridInstance*,
                  ModuleHorizontalMap::HorizontalMapInstance*, ModuleMap::MapInstance*,
                  ModuleGeometry::GeometryInstance* ObjGeometry, int* STAT) {
    if (!Record("StartSurface", 0, ModuleTime::DateTime{}, STAT)) return;
    if (!ObjSurface) {
        ObjSurface = fake::Make(ObjGeometry ? ObjGeometry->Size : Size3D{});
        // Make hands out an instance with one user; it is set back to 0 because the association
        // below counts the user for new and joined instances alike.
        ObjSurface->Header.Users = 0;
        ++fake::Live();
    }
    AssociateAppHolder(ObjSurface, NewObjSurface);
    SetStat(STAT, SUCCESS_);
}

void KillSurface(SurfaceHandle& ObjSurface, int* STAT) {
    if (!Record("KillSurface", 0, ModuleTime::DateTime{}, STAT)) return;
    KillHolder(ObjSurface, SurfaceLocks(), STAT, [](SurfaceHandle& s) {
        // The lock is taken through the instance's header and so must come before the delete. Live
        // drops here, inside the callback, and not for a call that Record has stopped.
        Write_Lock(s);
        delete s;
        --fake::Live();
    });
}

// Has no status argument and leaves no record, so it cannot be scripted to fail.
void AssociateSurface(SurfaceHandle ObjSurface, SurfaceHandle& NewObjSurface) {
    AssociateAppHolder(ObjSurface, NewObjSurface);
}

// The tidra:: prefix reaches the header routine, while the unprefixed name used elsewhere in this
// code takes the surface handle.
void Write_Lock(SurfaceHandle ObjSurface) { tidra::Write_Lock(HeaderOf(ObjSurface), SurfaceLocks()); }
void Write_Unlock(SurfaceHandle ObjSurface) { tidra::Write_Unlock(HeaderOf(ObjSurface), SurfaceLocks()); }
void Read_Lock(SurfaceHandle ObjSurface) { tidra::Read_Lock(HeaderOf(ObjSurface), SurfaceLocks()); }
void Read_Unlock(SurfaceHandle ObjSurface) { tidra::Read_Unlock(HeaderOf(ObjSurface), SurfaceLocks()); }

}  // namespace ModuleSurface

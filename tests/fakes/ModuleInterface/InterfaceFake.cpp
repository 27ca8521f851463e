/*
 * Stands in for the water-quality model and the sinks-and-sources interface in tests, keeping a
 * separate call log and set of scripted answers for each of the two namespaces. An operation first
 * logs its arguments and looks up its name among the scripted failures; on a hit it returns at
 * once, otherwise it does a small, predictable piece of work on a real instance. Tests set the
 * scripts before the call and read the logs after it. The stores are process-wide, so a Reset for
 * each namespace is registered to empty them between cases, while the Live counters follow the
 * instances that really exist.
 */
#include "InterfaceFake.h"

#include "fakes/FakeLog.h"
#include "foundation/Text.h"
#include "support/ProcessState.h"

namespace ModuleWaterQuality {

using namespace tidra;

namespace fake {

// The static inside the function is built on first use, so other files' static initialisers can
// reach it in any order. The other stores here follow the same pattern.
std::vector<QualityCall>& Calls() {
    static std::vector<QualityCall> calls;
    return calls;
}
std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const QualityCall& c : Calls()) names.push_back(c.Operation);
    return names;
}
std::vector<QualityStep>& Steps() {
    static std::vector<QualityStep> steps;
    return steps;
}
std::function<float(int, int, float)>& OnMass() {
    static std::function<float(int, int, float)> step;
    return step;
}
std::map<std::string, int>& FailWith() {
    static std::map<std::string, int> fail;
    return fail;
}
Script& Scripted() {
    static Script script;
    return script;
}
int& Live() {
    static int live = 0;
    return live;
}
// Live is not cleared: it counts objects that still exist, and zeroing it with one alive would
// take it to -1 when that one is freed. An instance left over from one case therefore still shows
// in the next.
void Reset() {
    Calls().clear();
    Steps().clear();
    OnMass() = nullptr;
    FailWith().clear();
    Scripted() = Script{};
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

// Logs the call before looking for a scripted failure, so a refused call appears in Calls too.
// False means the status is already set and the caller must return without touching anything.
bool Record(fake::QualityCall call, int* STAT) {
    // Copied before the move on the next line, which leaves call.Operation with no dependable
    // value for the lookup.
    const std::string name = call.Operation;
    fake::Calls().push_back(std::move(call));
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}

}  // namespace

const LockTexts& WaterQualityLocks() {
    static const LockTexts texts = MakeLockTexts(LockTemplate{.Module = "ModuleWaterQuality"});
    return texts;
}

void StartWaterQuality(WaterQualityHandle& ObjWaterQuality, WaterQualityHandle& WaterQualityID,
                       ModuleEnterData::EnterDataHandle, std::optional<int> ExtractType, int* STAT) {
    if (!Record({"StartWaterQuality", ObjWaterQuality, ExtractType}, STAT)) return;
    // Only a null handle builds an instance and takes the script. An existing one keeps the
    // indices, size and time step it was built with, even if the script has changed since.
    if (!ObjWaterQuality) {
        auto* wq = new WaterQualityInstance;
        wq->PropertyIndex = fake::Scripted().Index;
        // The lower bound is fixed at 1, so the scripted SizeUB is also the number of variables.
        // The default of 0 gives the empty range 1..0.
        wq->SizeLB = 1;
        wq->SizeUB = fake::Scripted().SizeUB;
        wq->Data.DTSecond = fake::Scripted().DTSecond;
        ++fake::Live();
        ObjWaterQuality = wq;
        // Record logged the handle while it was still null, so the entry is completed here. This
        // relies on nothing else being logged in between.
        fake::Calls().back().Instance = wq;
    }
    AssociateAppHolder(ObjWaterQuality, WaterQualityID);
    SetStat(STAT, SUCCESS_);
}

// Either output may be null when the caller does not want it.
void GetWQSize(WaterQualityHandle ObjWaterQuality, int* SizeLB, int* SizeUB, int* STAT) {
    if (!Record({"GetWQSize", ObjWaterQuality}, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjWaterQuality), WaterQualityLocks(), STAT, [&] {
        if (SizeLB) *SizeLB = ObjWaterQuality->SizeLB;
        if (SizeUB) *SizeUB = ObjWaterQuality->SizeUB;
    });
}

// The outputs are eighteen int pointers in a row, so two swapped arguments would still compile.
// Pairing each one with the field of the same name keeps the mapping visible; a new property needs
// both a parameter and a pair.
void GetWQPropIndex(WaterQualityHandle ObjWaterQuality, int* Zooplankton, int* Larvae, int* Age, int* Phytoplankton,
                    int* Ammonia, int* Nitrate, int* Nitrite, int* DissOrganicNitrogenRefr,
                    int* DissOrganicNitrogenNonRefr, int* PartOrganicNitrogen, int* Oxygen, int* BOD, int* Bacteria,
                    int* Ciliate, int* DissOrganicPhosphorusRefr, int* DissOrganicPhosphorusNonRefr,
                    int* PartOrganicPhosphorus, int* InorganicPhosphorus, int* STAT) {
    if (!Record({"GetWQPropIndex", ObjWaterQuality}, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjWaterQuality), WaterQualityLocks(), STAT, [&] {
        const WQPropertyIndex& x = ObjWaterQuality->PropertyIndex;
        HandOutCodes({{Zooplankton, x.Zooplankton},
                      {Larvae, x.Larvae},
                      {Age, x.Age},
                      {Phytoplankton, x.Phytoplankton},
                      {Ammonia, x.Ammonia},
                      {Nitrate, x.Nitrate},
                      {Nitrite, x.Nitrite},
                      {DissOrganicNitrogenRefr, x.DissOrganicNitrogenRefr},
                      {DissOrganicNitrogenNonRefr, x.DissOrganicNitrogenNonRefr},
                      {PartOrganicNitrogen, x.PartOrganicNitrogen},
                      {Oxygen, x.Oxygen},
                      {BOD, x.BOD},
                      {Bacteria, x.Bacteria},
                      {Ciliate, x.Ciliate},
                      {DissOrganicPhosphorusRefr, x.DissOrganicPhosphorusRefr},
                      {DissOrganicPhosphorusNonRefr, x.DissOrganicPhosphorusNonRefr},
                      {PartOrganicPhosphorus, x.PartOrganicPhosphorus},
                      {InorganicPhosphorus, x.InorganicPhosphorus}});
    });
}

void GetWQTimeStep(WaterQualityHandle ObjWaterQuality, float* DTDay, float* DTSecond, int* STAT) {
    if (!Record({"GetWQTimeStep", ObjWaterQuality}, STAT)) return;
    CopyUnderReadLock(HeaderOf(ObjWaterQuality), WaterQualityLocks(), STAT, [&] {
        if (DTSecond) *DTSecond = ObjWaterQuality->Data.DTSecond;
        // Days are derived from the stored seconds, so the two outputs cannot disagree: 3600 s
        // gives 3600 / 86400, about 0.0417 day.
        if (DTDay) *DTDay = ObjWaterQuality->Data.DTSecond / 86400.0f;
    });
}

namespace {

// Flattens a view with its own bounds into a vector counted from 0, both bounds included. With
// bounds 3..5, a(3) lands in out[0] and the result has three values; an upper bound below the
// lower one gives an empty vector.
std::vector<float> Copy(const Array1DView<const float>& a) {
    std::vector<float> out;
    for (int i = a.LBound(); i <= a.UBound(); ++i) out.push_back(a(i));
    return out;
}

}  // namespace

// Takes a snapshot of the inputs and then lets OnMass rewrite Mass in place. ArrayLB and ArrayUB
// are only noted, and OpenPoints only as given or not: neither limits the cells visited, which are
// all those within Mass's own bounds.
void WaterQuality(WaterQualityHandle ObjWaterQuality, Array1DView<const float> Salinity,
                  Array1DView<const float> Temperature, Array1DView<const float> ShortWaveRadiation,
                  Array1DView<const float> ShortWaveExtinction, Array1DView<const float> Thickness,
                  Array2DView<float> Mass, int ArrayLB, int ArrayUB, const Array1DView<const int>* OpenPoints,
                  const Array1DView<const float>* FishFood, int* STAT) {
    if (!Record({"WaterQuality", ObjWaterQuality}, STAT)) return;
    fake::QualityStep step{.Instance = ObjWaterQuality,
                           .Salinity = Copy(Salinity),
                           .Temperature = Copy(Temperature),
                           .ShortWaveRadiation = Copy(ShortWaveRadiation),
                           .ShortWaveExtinction = Copy(ShortWaveExtinction),
                           .Thickness = Copy(Thickness),
                           .MassRowLB = Mass.LBound(1),
                           .MassCellLB = Mass.LBound(2),
                           .ArrayLB = ArrayLB,
                           .ArrayUB = ArrayUB,
                           .OpenPoints = OpenPoints != nullptr};
    // Without FishFood the optional stays unset, which a test can tell apart from an array that
    // was given but empty.
    if (FishFood) step.FishFood = Copy(*FishFood);
    for (int r = Mass.LBound(1); r <= Mass.UBound(1); ++r) {
        std::vector<float> row;
        for (int c = Mass.LBound(2); c <= Mass.UBound(2); ++c) {
            // The value is saved before OnMass replaces it, so the step shows what the caller
            // passed in and the caller's array holds the result. Swapping these two lines would
            // log the output instead.
            row.push_back(Mass(r, c));
            if (fake::OnMass()) Mass(r, c) = fake::OnMass()(r, c, Mass(r, c));
        }
        step.Mass.push_back(row);
    }
    // Reached only when no failure was scripted. A refused call is in Calls but not in Steps, so
    // the two lists need not line up by position.
    fake::Steps().push_back(std::move(step));
    SetStat(STAT, SUCCESS_);
}

void Kill_WaterQuality(WaterQualityHandle& ObjWaterQuality, int* STAT) {
    if (!Record({"Kill_WaterQuality", ObjWaterQuality}, STAT)) return;
    // The count drops inside the callback that deletes, so Live follows real deletions and not the
    // number of kill calls. Log entries keep the bare pointer, which must not be dereferenced once
    // the instance is gone.
    KillHolder(ObjWaterQuality, WaterQualityLocks(), STAT, [](WaterQualityHandle wq) {
        delete wq;
        --fake::Live();
    });
}

}  // namespace ModuleWaterQuality

namespace ModuleInterface {

using namespace tidra;

namespace fake {

// The log is selected by the call type, so this namespace shares nothing with the water-quality
// lists above. The reference is to the log itself, and changes made through it last.
std::vector<InterfaceCall>& Calls() { return tidra::test::LogOf<InterfaceCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<InterfaceCall>().Names(); }
std::map<std::string, int>& FailWith() { return tidra::test::LogOf<InterfaceCall>().FailWith; }
std::map<std::string, float>& Change() {
    static std::map<std::string, float> change;
    return change;
}
std::map<std::string, float>& Rate() {
    static std::map<std::string, float> rate;
    return rate;
}
float& ScriptedDT() {
    static float dt = 3600.0f;
    return dt;
}
int& Live() {
    static int live = 0;
    return live;
}
// Builds an instance directly, without a log entry, and sets the WorkSize that Modify_Interface
// and GetRateFlux loop over or allocate from. Its single user means that one KillInterface frees
// it, just as Destroy would.
InterfaceHandle Make(const Size3D& work) {
    auto* me = new InterfaceInstance;
    me->Header.Users = 1;
    me->WorkSize = work;
    me->SinksSourcesModel = std::string(WaterQualityModel);
    ++Live();
    return me;
}
// Frees the instance whatever its user count, so no other holder may still be using it. A null
// handle changes nothing, and the count drops only for a real instance.
void Destroy(InterfaceHandle& ObjInterface) {
    if (ObjInterface) --Live();
    delete ObjInterface;
    ObjInterface = nullptr;
}
// Puts the time step back to the same 3600 s it starts with, so the two literals must stay equal.
// Live is left alone because it counts existing instances.
void Reset() {
    Calls().clear();
    FailWith().clear();
    Change().clear();
    Rate().clear();
    ScriptedDT() = 3600.0f;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

bool Note(fake::InterfaceCall call, int* STAT) {
    return tidra::test::NoteCall("ModuleInterface", std::move(call), STAT);
}

}  // namespace

void ConstructInterface(InterfaceHandle& InterfaceID, InterfaceHandle& ObjInterface, ModuleMap::MapInstance*& ObjMap,
                        ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                        ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                        ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                        ModuleGeometry::GeometryInstance*& ObjGeometry, ModuleTime::ComputeTimeHandle& ObjTime,
                        std::string_view SinksSourcesModel, float& DT, std::span<const std::string> PropertiesList,
                        int* STAT) {
    // The entry takes the handle as it was on entry: null when an instance is about to be built.
    // If the call is scripted to fail, it stays that way.
    fake::InterfaceCall c{.Operation = "ConstructInterface", .Instance = InterfaceID};
    c.SinksSourcesModel = std::string(SinksSourcesModel);
    c.PropertiesList.assign(PropertiesList.begin(), PropertiesList.end());
    c.ObjMap = ObjMap;
    c.ObjBathymetry = ObjBathymetry;
    c.ObjHorizontalMap = ObjHorizontalMap;
    c.ObjHorizontalGrid = ObjHorizontalGrid;
    c.ObjGeometry = ObjGeometry;
    c.ObjTime = ObjTime;
    if (!Note(std::move(c), STAT)) return;
    if (!InterfaceID) {
        InterfaceID = new InterfaceInstance;
        InterfaceID->SinksSourcesModel = std::string(SinksSourcesModel);
        ++fake::Live();
    }
    // Whether built or joined, the caller counts as one more user, to be balanced by one
    // KillInterface. WorkSize is not set here, unlike in Make.
    ++InterfaceID->Header.Users;
    ObjInterface = InterfaceID;
    fake::Calls().back().Instance = InterfaceID;
    DT = fake::ScriptedDT();
    SetStat(STAT, SUCCESS_);
}

void KillInterface(InterfaceHandle& ObjInterface, int* STAT) {
    if (!Note({.Operation = "KillInterface", .Instance = ObjInterface}, STAT)) return;
    // The instance goes only with its last user: from two users, the first kill leaves one and
    // keeps it, the second deletes it. The caller's handle is cleared in both cases, and a null
    // handle simply answers success.
    if (ObjInterface && --ObjInterface->Header.Users <= 0) {
        delete ObjInterface;
        --fake::Live();
    }
    ObjInterface = nullptr;
    SetStat(STAT, SUCCESS_);
}

// The radiation and water fields are noted only as given or not and never affect the result. The
// concentration pointer is logged so that a test can check which array was passed.
void Modify_Interface(InterfaceHandle ObjInterface, std::string_view PropertyName, View3D Concentration,
                      const ConstView3D* ShortWaveRadiation, const ConstView3D* ShortWaveExtinction,
                      const ConstView3D* WaterPercentage, const ModuleTime::DateTime& ActualTime,
                      std::optional<float> PropertyInterval, int* STAT) {
    if (!Note({.Operation = "Modify_Interface",
               .Instance = ObjInterface,
               .Property = std::string(PropertyName),
               .Concentration = Concentration.Data(),
               .ShortWave = ShortWaveRadiation != nullptr,
               .Extinction = ShortWaveExtinction != nullptr,
               .WaterPercentage = WaterPercentage != nullptr,
               .Time = ActualTime,
               .Interval = PropertyInterval},
              STAT))
        return;
    // Without an interval the field is left as it is, even if a change is scripted for the
    // property.
    if (PropertyInterval) {
        const auto it = fake::Change().find(Trim(PropertyName));
        // The scripted change is per second: 0.001 with an interval of 3600 s adds 3.6 to each
        // cell. A property with no entry adds 0. The name is trimmed first, so keys in Change must
        // have no surrounding blanks.
        const float change = it == fake::Change().end() ? 0.0f : it->second * *PropertyInterval;
        const Size3D& w = ObjInterface->WorkSize;
        // Covers the whole work range, bounds included, without asking whether a cell is open or
        // holds water.
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) Concentration(i, j, k) += change;
    }
    SetStat(STAT, SUCCESS_);
}

void GetRateFlux(InterfaceHandle ObjInterface, std::string_view FirstProp, std::string_view SecondProp,
                 ConstView3D& RateFlux, int* STAT, const View3DReal8* WaterVolume, const View3DReal8* DryVolume,
                 const ConstView3D* Factor) {
    // The same key serves the log entry and the Rate lookup. Order matters: "a/b" and "b/a" are
    // two different pairs. The volumes and the factor do not scale the rate.
    const std::string pair = Trim(FirstProp) + "/" + Trim(SecondProp);
    if (!Note({.Operation = "GetRateFlux",
               .Instance = ObjInterface,
               .Property = pair,
               .WaterVolume = WaterVolume != nullptr,
               .DryVolume = DryVolume != nullptr,
               .Factor = Factor != nullptr},
              STAT))
        return;
    const auto it = fake::Rate().find(pair);
    // The array belongs to the instance and there is one per instance, so the view handed out must
    // not outlive it. A second call fills the same array with the next pair's rate; a caller that
    // needs both must use or copy the first beforehand.
    ObjInterface->RateFlux3D.Allocate(BoundsOf(ObjInterface->WorkSize), it == fake::Rate().end() ? 0.0f : it->second);
    RateFlux = ConstView3D(ObjInterface->RateFlux3D);
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleInterface

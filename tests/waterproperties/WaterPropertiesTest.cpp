// The water-property records as they start, and the instance's status, locks
// and holders.
#include "WaterPropertiesBlockFixtures.h"
#include "WaterPropertiesFixtures.h"

#include "foundation/Text.h"
#include "support/InstanceContract.h"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

// Checks the starting values of the instance, property and rate records, then the instance's
// locking and its counting of users. Real fields are gathered as rows of name and value and
// compared by bit pattern, so that each failure names its field. The locking routines are handed
// as a type to a shared contract suite, which is instantiated in its own namespace between the two
// halves of this one. The last test follows one instance through two holders.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

// The null pattern of a real field that was never set. Tests compare the bits because the exact
// pattern matters, not a value close to it.
constexpr std::uint32_t NullRealBits = 0xDA0CAFFDu;
constexpr std::uint32_t NullTimeBits = 0xCB18967Fu;  // -9999999.0
// Comparing bits also tells 0.0 from -0.0, which the == operator treats as equal.
constexpr std::uint32_t ZeroBits = 0u;


using RealRow = std::pair<const char*, float>;

// The six fields of a date, each named after the date.
void AddDate(std::vector<RealRow>& rows, const char* name, const ModuleTime::DateTime& t) {
    // The six values share one name, so a failure tells which date is wrong but not which of its
    // fields. The row keeps the pointer and not a copy of the text, so the name must outlive the
    // rows; string literals do.
    for (float v : {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second}) rows.emplace_back(name, v);
}

// An empty list passes without checking anything, so a field is covered only once its row has been
// added.
void ExpectBits(const std::vector<RealRow>& rows, std::uint32_t expected) {
    for (const auto& [name, value] : rows) EXPECT_EQ(Bits(value), expected) << name;
}

// An unused coupling has seven null reals, its interval and the six date fields, and it is
// switched off with no properties counted.
void ExpectCoupling(const ProcessCoupling& c, const char* name) {
    std::vector<RealRow> nulls{{name, c.DTInterval}};
    AddDate(nulls, name, c.NextCompute);
    ExpectBits(nulls, NullRealBits);
    EXPECT_FALSE(c.Yes) << name;
    EXPECT_EQ(c.NumberOfProperties, 0) << name;
}

TEST(ModuleWaterPropertiesRecords, NewInstanceIsTheInitialRecord) {
    // The record is const, so the checks below see just what construction left in it.
    const WaterPropertiesInstance w;
    // A bare record has no users. An instance from NewWaterProperties already counts its creator,
    // which is why the holder test at the end finds 2 after one association.
    EXPECT_EQ(w.Header.Users, 0);
    EXPECT_EQ(w.Header.Readers, 0);
    EXPECT_FALSE(w.Header.WriteLock || w.Header.ReadLock || w.BoxFluxOutput || w.DensityVariable || w.SPMOn ||
                 w.RadiationOn);
    EXPECT_EQ(w.Size, UnsetSize3D(-9999999));
    EXPECT_EQ(w.WorkSize, UnsetSize3D(-9999999));
    // Integers start in two ways, and code that tests for "not set" must use the right one. These
    // four hold -9999999, so adding 1 to PropertiesNumber without setting it first would give
    // -9999998 and not 1. The three on the next line start at 0.
    for (int n : {w.PropertiesNumber, w.WqRatesNumber, w.SWExtinctionType, w.LWExtinctionType}) EXPECT_EQ(n, -9999999);
    for (int n : {w.DensityMethod, w.SWExtinctionColumn, w.LWExtinctionColumn}) EXPECT_EQ(n, 0);
    for (const std::string* t : {&w.InitialFile, &w.FinalFile, &w.ResultsFile, &w.DataFile, &w.BoxesFile})
        EXPECT_TRUE(t->empty());

    std::vector<RealRow> nulls{{"ReferenceDensity", w.ReferenceDensity}, {"SWExtinctionCoef", w.SWExtinctionCoef},
                               {"SWPercentage", w.SWPercentage},         {"LWExtinctionCoef", w.LWExtinctionCoef},
                               {"LWPercentage", w.LWPercentage},         {"SpecificHeat", w.SpecificHeat}};
    AddDate(nulls, "BeginTime", w.BeginTime);
    AddDate(nulls, "EndTime", w.EndTime);
    AddDate(nulls, "LastDensityCompute", w.LastDensityCompute);
    AddDate(nulls, "LastSPMCompute", w.LastSPMCompute);
    AddDate(nulls, "ActualTime", w.ActualTime);
    ExpectBits(nulls, NullRealBits);

    const ProcessCouplings& c = w.Coupling;
    // The pairs hold pointers into w, so the couplings are checked in place and not copied. A new
    // coupling needs its own pair here to be covered.
    for (const auto& [coupling, name] : std::vector<std::pair<const ProcessCoupling*, const char*>>{
             {&c.AdvectionDiffusion, "AdvectionDiffusion"}, {&c.WaterQuality, "WaterQuality"},
             {&c.Arsenic, "Arsenic"}, {&c.FreeVerticalMovement, "FreeVerticalMovement"},
             {&c.SurfaceFluxes, "SurfaceFluxes"}, {&c.BottomFluxes, "BottomFluxes"}, {&c.Discharges, "Discharges"},
             {&c.DischargesTracking, "DischargesTracking"}, {&c.HydroIntegration, "HydroIntegration"},
             {&c.DataAssimilation, "DataAssimilation"}, {&c.MinConcentration, "MinConcentration"}})
        ExpectCoupling(*coupling, name);

    // Fields start without storage, so their size must be set by an allocation before a cell is
    // used.
    for (bool allocated : {w.Density.Allocated(), w.SPMField.Allocated(), w.ShortWaveRadiation.Allocated(),
                           w.ShortWaveExtinction.Allocated(), w.LongWaveRadiation.Allocated(),
                           w.BoxFluxX.Allocated(), w.BoxFluxY.Allocated(), w.BoxFluxZ.Allocated(),
                           w.BoxMass.Allocated()})
        EXPECT_FALSE(allocated);
    // Both ends of each list are null, which is how an empty list looks. The pointers are joined
    // in one condition, so a failure does not tell which of them was set.
    EXPECT_TRUE(w.FirstProperty == nullptr && w.LastProperty == nullptr && w.FirstWqRate == nullptr &&
                w.LastWqRate == nullptr && w.DischargeTrackingSeries == nullptr);
    EXPECT_TRUE(w.ObjHDF == nullptr && w.ObjTimeSerie == nullptr && w.ObjEnterData == nullptr &&
                w.ObjEnterData2 == nullptr && w.ObjTime == nullptr && w.ObjHydroIntegration == nullptr &&
                w.ExtinctionTimeSerie == nullptr && w.ObjAdvectionDiffusion == nullptr && w.ObjInterface == nullptr);
}

TEST(ModuleWaterPropertiesRecords, NewPropertyIsTheDefaultRecord) {
    const WaterProperty p;
    // These reals start as null and not as zero, so a value that was never given can be told from
    // a real 0.0.
    std::vector<RealRow> nulls{{"DefaultBoundary", p.DefaultBoundary}, {"DefaultValue", p.DefaultValue},
                               {"MinValue", p.MinValue},               {"WSValue", p.FreeVert.WSValue},
                               {"CHS", p.FreeVert.CHS},                {"KL", p.FreeVert.KL},
                               {"KL1", p.FreeVert.KL1},                {"M", p.FreeVert.M},
                               {"ML", p.FreeVert.ML},                  {"ImpExpAdv", p.FreeVert.ImpExpAdv},
                               {"SaltIntValue", p.FreeVert.SaltIntValue}, {"Partition", p.Arsenic.Partition},
                               {"Rate", p.Arsenic.Rate},               {"Coef", p.Arsenic.Coef}};
    AddDate(nulls, "LastCompute", p.LastCompute);
    AddDate(nulls, "NextCompute", p.NextCompute);
    AddDate(nulls, "NextFatherTime", p.NextFatherTime);
    AddDate(nulls, "PreviousFatherTime", p.PreviousFatherTime);
    ExpectBits(nulls, NullRealBits);

    const AdvectionDiffusionParameters& a = p.AdvDiff;
    // This group starts at zero. DTInterval is among them, although the field of the same name in
    // a coupling starts as null, so the two need different tests for "not set".
    ExpectBits({{"IsCoef", p.ID.IsCoef},
                {"DTInterval", p.DTInterval},
                {"DecayTime", a.DecayTime},
                {"SchmidtNumberH", a.SchmidtNumberH},
                {"SchmidtCoefV", a.SchmidtCoefV},
                {"SchmidtBackgroundV", a.SchmidtBackgroundV},
                {"AdvectionUpDC", a.AdvectionUpDC},
                {"AdvectionVImpExp", a.AdvectionVImpExp},
                {"DiffusionVImpExp", a.DiffusionVImpExp},
                {"AdvectionHImpExp", a.AdvectionHImpExp},
                {"DiffusionHImpExp", a.DiffusionHImpExp},
                {"ImplicitDirection", a.ImplicitDirection}},
               ZeroBits);
    for (int n : {p.ID.IDNumber, a.BoundaryCondition, p.NextOutput, p.SubModelKind}) EXPECT_EQ(n, 0);
    // SaltInt is the one flag checked here that starts switched on; the flags in the list below
    // start off.
    EXPECT_TRUE(p.FreeVert.SaltInt);
    for (bool b : {p.Variable, p.Old, p.VerticalMovement, p.AdvectionDiffusion, p.Discharges, p.DischargesTracking,
                   p.SurfaceFluxes, p.BottomFluxes, p.HydroIntegration, p.DataAssimilation, p.MinValueOn,
                   a.NullDif, a.NumericStability, p.FreeVert.WSConstant, p.Arsenic.Sal, p.OutputOn,
                   p.SubModelUpdated, p.TimeInterpolation, p.TimeSerie, p.BoxTimeSerie, p.Statistics,
                   p.Particulate, p.SPM})
        EXPECT_FALSE(b);
    for (const std::string* t : {&p.ID.Name, &p.ID.Description, &p.ID.Units, &p.SinksSources, &p.StatisticsFile})
        EXPECT_TRUE(t->empty());
    for (bool allocated : {a.BoundaryValues.Allocated(), p.BoundaryConcentration.Allocated(),
                           p.AssimilationCoefField.Allocated(), p.NextFatherStorage.Allocated(),
                           p.PreviousFatherStorage.Allocated(), p.Concentration.Allocated(),
                           p.Concentration2D.Allocated()})
        EXPECT_FALSE(allocated);
    EXPECT_TRUE(p.OutTime.empty());
    // A new property is linked to no neighbour, so it belongs to no list until it is added to one.
    EXPECT_TRUE(p.Next == nullptr && p.Prev == nullptr && p.StatisticID == 0);
}

TEST(ModuleWaterPropertiesRecords, NewRateIsTheInitialRecord) {
    const WqRate r;
    // The rate's own identifier and those of its two properties share one type and must start
    // alike: number 0, empty texts and a zero coefficient.
    for (const PropertyID* id : {&r.ID, &r.FirstProp, &r.SecondProp}) {
        EXPECT_EQ(id->IDNumber, 0);
        EXPECT_TRUE(id->Name.empty() && id->Description.empty() && id->Units.empty());
        EXPECT_EQ(Bits(id->IsCoef), ZeroBits);
    }
    EXPECT_FALSE(r.Field.Allocated());
    EXPECT_TRUE(r.Next == nullptr && r.Prev == nullptr);
}

// A date can be unset in two ways: by construction, or by NullTime, which writes -9999999.0. A
// comparison with one pattern does not recognise the other.
TEST(ModuleWaterPropertiesRecords, NullTimeIsAnotherValueThanNullReal) {
    ModuleTime::DateTime t;
    ModuleTime::NullTime(t);
    EXPECT_EQ(Bits(t.Second), NullTimeBits);
    EXPECT_NE(Bits(ModuleTime::DateTime{}.Second), NullTimeBits);
}

// Identifiers 1 and 2 have defaults of their own, 11 and 35, while 17 gives zero.
TEST(ModuleWaterPropertiesRecords, DefaultPropertyValue) {
    EXPECT_EQ(DefaultPropertyValue(1), 11.0f);
    EXPECT_EQ(DefaultPropertyValue(2), 35.0f);
    EXPECT_EQ(DefaultPropertyValue(17), 0.0f);
}

// ---------------------------------------------------------------------------
// Status, locks and holders.

// The last holder's kill: the write lock, then the instance is freed.
void KillForContract(WaterPropertiesHandle& handle, int* STAT) {
    // Taking the write lock before the delete makes a kill stop with the Write_Lock error while a
    // reader still holds the instance. The lambda gets its own copy of the pointer, so it frees
    // the instance but cannot clear the caller's handle.
    KillHolder(handle, WaterPropertiesLocks(), STAT, [](WaterPropertiesHandle w) {
        Write_Lock(w);
        delete w;
    });
}

// The routines are template arguments, so the shared suite can call them through this type without
// knowing the module. Their order must follow the parameters of ModuleRoutines. Lock and unlock
// routines may share a signature, in which case a swap would still compile.
struct WaterPropertiesContract
    : ModuleRoutines<WaterPropertiesHandle, &Ready, &KillForContract, &Write_Lock, &Write_Unlock, &Read_Lock,
                     &Read_Unlock, &WaterPropertiesLocks> {
    static Handle Construct() { return NewWaterProperties(); }
    // The existing holder comes first and the handle to be filled second, by reference.
    static void AssociateApp(Handle h, Handle& n) { AssociateWaterProperties(h, n); }
    // The handle is passed by reference because leaving the instance also sets it to null.
    static bool Deassociate(Handle& h) {
        DeassociateAppWaterProperties(h);
        return true;
    }
    // Each row ties a failed check to the two texts expected for it, the place and the message.
    // Two Read_Unlock checks share ERR02 and differ only in the message, so the place alone does
    // not identify a check. Spelling is part of the quoted text and has to match what the module
    // reports.
    static std::vector<QuotedLockText> Quoted() {
        // Joined with a routine and a number this gives, for example, "Subroutine Write_Lock;
        // module ModuleWaterProperties. ERR01." It is a std::string because two plain literals
        // cannot be joined with +.
        const std::string m = "; module ModuleWaterProperties. ";
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock" + m + "ERR01.",
             "FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK."},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock" + m + "ERR02.",
             "FATAL_ error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock" + m + "ERR01.",
             "FATAL_ error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock" + m + "ERR02.",
             "FATAL_ error. Number of writers."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock" + m + "ERR01.",
             "FATAL_ error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock" + m + "ERR01.",
             "FATAL_ error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock" + m + "ERR02.",
             "FATAL_ error. Number of readers."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock" + m + "ERR02.",
             "FATAL_ error. Negative number of readers."},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppWaterProperties" + m + "ERR02.",
             "FATAL_ error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
// GoogleTest wants a typed suite instantiated in the namespace that defines it, so the file's own
// namespace is closed first. The contract type is still found from here, because an inline
// namespace shows its names to the scope around it.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleWaterProperties, InstanceContract, WaterPropertiesContract);
}  // namespace tidra::test

inline namespace TIDRA_FILE_ID {

// Both handles point to one instance, so the count goes from 1 to 2 and back to 1. Leaving clears
// only the handle that was passed, and first stays valid.
TEST(ModuleWaterPropertiesHolders, AssociateAndDeassociate) {
    WaterPropertiesHandle first = NewWaterProperties();
    WaterPropertiesHandle second = nullptr;
    AssociateWaterProperties(first, second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->Header.Users, 2);
    DeassociateAppWaterProperties(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(first->Header.Users, 1);
    // One delete is enough, as second is already null and pointed to the same instance.
    delete first;
}

}  // namespace

// The accessors of the water properties: lent fields, scalar answers, the
// sub-model questions, the property search and the identifier lists.
#include "WaterPropertiesFixtures.h"

#include "foundation/Text.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

// Checks the read side of a water-properties instance: which field or scalar each accessor hands
// out, with what status, and what it does to the reader count. The fixture fills one instance, W,
// and the tests change its flags and header directly to put it into a given state. A lent view
// adds a reader to the header and goes back through UngetWaterProperties, so a test that borrows
// ends by checking that the instance is idle again. Refusals are checked with preset values and a
// view of the test's own, which must come back unchanged. The search and the two identifier lists
// come last and work without the lock protocol.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

// An instance that computes everything it can lend: temperature, salinity
// and cohesive sediment, a varying density, suspended matter and radiation.
class ModuleWaterPropertiesAccess : public WaterPropertiesTest {
protected:
    // The base set-up must run first, because the lines after it work on W. The order of the three
    // AddProperty calls matters: tests reach salinity as FirstProperty->Next and cohesive sediment
    // as LastProperty, and look the three up by identifiers 1, 2 and 17. Each optional field is
    // allocated together with the flag that switches it on, so a test can clear the flag alone and
    // leave the data in place.
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        AddProperty("temperature", "ºC", 15.0f);
        AddProperty("salinity", "psu", 36.0f);
        AddProperty("cohesive sediment", "mg/l", 2.0f);
        const Bounds<3> b = BoundsOf(W->Size);
        W->Density.Allocate(b, 1026.0f);
        W->ReferenceDensity = 1025.0f;
        W->DensityVariable = true;
        W->SPMField.Allocate(b, 2.0f);
        W->SPMOn = true;
        W->ShortWaveRadiation.Allocate(b, 100.0f);
        W->LongWaveRadiation.Allocate(b, 50.0f);
        W->RadiationOn = true;
    }

    int Readers() const { return W->Header.Readers; }
    // Asks Ready for the state of the instance as a code. IDLE_ shows that each loan was given
    // back, READ_LOCKED_ that at least one is still out.
    int ReadyCode() const {
        int ready = 0;
        Ready(W, ready);
        return ready;
    }

    // A field of the test's own, so that a view pointing at it shows that
    // nothing was lent.
    Array3D<float> Sentinel{BoundsOf(Size3D{1, 1, 1, 1, 1, 1}), 7.0f};
};

// ---------------------------------------------------------------------------
// States that an accessor refuses: the Ready answer, nothing lent, no lock.

struct AccessorCall {
    // Used in failure messages to tell which accessor of the loop broke an expectation.
    const char* Name;
    // Calls the accessor with the view given and returns its status.
    std::function<int(WaterPropertiesHandle, View3D&)> Call;
};

// Wraps accessors of different signatures behind one call, so that the same states can be tried on
// each. Every lambda starts the status at -5, so an accessor that never writes it cannot pass for
// one that answered. Those with further outputs preset them and check inside the lambda that a
// refused call left them alone; the table therefore suits refused states only.
std::vector<AccessorCall> Accessors() {
    return {
        {"GetConcentration", [](WaterPropertiesHandle w, View3D& v) {
             int s = -5;
             // Eight 'x' characters must survive: units are copied only when the property is
             // really lent.
             std::string units(8, 'x');
             GetConcentration(w, v, 1, &units, &s);
             EXPECT_EQ(units, std::string(8, 'x'));
             return s;
         }},
        {"GetDensity", [](WaterPropertiesHandle w, View3D& v) {
             int s = -5;
             GetDensity(w, v, Date(2003, 6, 1, 1), &s);
             return s;
         }},
        {"GetSPM", [](WaterPropertiesHandle w, View3D& v) {
             int s = -5;
             GetSPM(w, v, &s);
             return s;
         }},
        {"GetTopRadiationFields", [](WaterPropertiesHandle w, View3D& v) {
             // One view serves for both fields, so a write to either of them would show in the
             // caller's comparison with the sentinel.
             int s = -5;
             GetTopRadiationFields(w, &v, &v, &s);
             return s;
         }},
        {"GetWaterPropertiesNumber", [](WaterPropertiesHandle w, View3D&) {
             int s = -5, n = -7;
             GetWaterPropertiesNumber(w, n, &s);
             EXPECT_EQ(n, -7);
             return s;
         }},
        {"GetReferenceDensity", [](WaterPropertiesHandle w, View3D&) {
             int s = -5;
             float rho = -7.0f;
             GetReferenceDensity(w, rho, &s);
             EXPECT_EQ(rho, -7.0f);
             return s;
         }},
        {"GetSubModelProperties", [](WaterPropertiesHandle w, View3D&) {
             int s = -5, n = -7;
             // Preset to true, because false is also the genuine answer for an instance without
             // sub-model properties and would hide a write.
             bool on = true;
             GetSubModelProperties(w, on, n, &s);
             EXPECT_TRUE(on);
             EXPECT_EQ(n, -7);
             return s;
         }},
        {"GetSubModelPropertyNames", [](WaterPropertiesHandle w, View3D&) {
             int s = -5;
             std::vector<std::string> names{"x"};
             GetSubModelPropertyNames(w, names, &s);
             EXPECT_EQ(names[0], "x");
             return s;
         }},
        {"WaterPropertyExists", [](WaterPropertiesHandle w, View3D&) {
             int s = -5;
             WaterPropertyExists(w, "temperature", &s);
             return s;
         }},
    };
}

// Runs every accessor through two refused header states and then through a null handle. The status
// must be the state's own code, the view must still point at the sentinel's data, and the reader
// count must be the one set before the call.
TEST_F(ModuleWaterPropertiesAccess, RefusedStatesAnswerReadyAndLendNothing) {
    struct State {
        const char* Name;
        bool Write, Read;
        int Readers;
        int Expected;
    };
    // The second row sets both lock flags at once, a combination that matches no proper state, and
    // expects UNDEFINED_ERR_. Its reader count of 1 shows that a refusal does not reset the count
    // either.
    const State states[] = {{"write-locked", true, false, 0, WRITE_LOCKED_},
                            {"both flags", true, true, 1, UNDEFINED_ERR_}};
    for (const AccessorCall& accessor : Accessors()) {
        for (const State& state : states) {
            W->Header.WriteLock = state.Write;
            W->Header.ReadLock = state.Read;
            W->Header.Readers = state.Readers;
            // A fresh copy for each call keeps a view changed by one accessor from spoiling the
            // check of the next.
            View3D view = Sentinel;
            EXPECT_EQ(accessor.Call(W, view), state.Expected) << accessor.Name << ", " << state.Name;
            EXPECT_EQ(view.Data(), Sentinel.Data()) << accessor.Name << ", " << state.Name;
            EXPECT_EQ(Readers(), state.Readers) << accessor.Name << ", " << state.Name;
        }
        View3D view = Sentinel;
        EXPECT_EQ(accessor.Call(nullptr, view), NOT_CONSTRUCTED_) << accessor.Name;
        EXPECT_EQ(view.Data(), Sentinel.Data()) << accessor.Name;
    }
    // The fixture's density varies, so an accepted GetDensity would have recorded a ModifyDensity
    // call. An empty list shows that the state is tested before any recomputation starts.
    EXPECT_TRUE(fake::Calls().empty());
    // Puts the header back to one user with no locks, since the loop leaves it with both flags set
    // and teardown still has to work on this instance.
    W->Header = InstanceHeader{.Users = 1};
}

// ---------------------------------------------------------------------------
// Concentrations.

TEST_F(ModuleWaterPropertiesAccess, GetConcentrationLendsTheFieldAndCopiesTheUnits) {
    // The last property added is cohesive sediment, which the calls below ask for by its
    // identifier 17.
    const WaterProperty& sediment = *W->LastProperty;
    struct Case {
        std::size_t Length;
        std::string Units;
    };
    // The length of the caller's string decides how much of "mg/l" arrives: 0 characters stay
    // empty, 3 give "mg/", and 6 give the four letters and two blanks. The string is never
    // resized.
    for (const Case& c : {Case{0, ""}, Case{3, "mg/"}, Case{6, "mg/l  "}}) {
        View3D view;
        std::string units(c.Length, '?');
        int stat = -1;
        GetConcentration(W, view, 17, &units, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(units, c.Units);
        // Equal data pointers prove that the view looks at the property's own storage; equal
        // values alone would also fit a copy.
        EXPECT_EQ(view.Data(), sediment.Concentration.Data());
        EXPECT_EQ(view.GetBounds(), sediment.Concentration.GetBounds());
        UngetWaterProperties(W, view, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_TRUE(view.IsNull());
    }
    EXPECT_EQ(ReadyCode(), IDLE_);
}

// One loan is already out when the failing request is made. The count must stay at 1: a higher
// value would mean that the failed search kept its lock, a lower one that it gave back the lock of
// the other caller.
TEST_F(ModuleWaterPropertiesAccess, MissingPropertyGives18AndLeavesTheReadersAsTheyWere) {
    View3D lent;
    int stat = -1;
    GetConcentration(W, lent, 1, nullptr, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    View3D view = Sentinel;
    std::string units = "keep";
    GetConcentration(W, view, 4, &units, &stat);  // no zooplankton here
    EXPECT_EQ(stat, NOT_FOUND_ERR_);
    EXPECT_EQ(view.Data(), Sentinel.Data());
    EXPECT_EQ(units, "keep");
    EXPECT_EQ(Readers(), 1);
    UngetWaterProperties(W, lent, &stat);
    EXPECT_EQ(ReadyCode(), IDLE_);
}

// Two loans make two readers, and the first release only brings the count from 2 to 1. The
// instance therefore stays read-locked until the second view is returned.
TEST_F(ModuleWaterPropertiesAccess, EveryLentViewNeedsItsOwnRelease) {
    View3D a, b;
    int stat = -1;
    GetConcentration(W, a, 1, nullptr, &stat);
    GetConcentration(W, b, 2, nullptr, &stat);
    EXPECT_EQ(Readers(), 2);
    UngetWaterProperties(W, a, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(ReadyCode(), READ_LOCKED_);
    UngetWaterProperties(W, b, &stat);
    EXPECT_EQ(ReadyCode(), IDLE_);
}

// A release needs a read-locked instance. In any other state it returns that state's code and must
// not null the view, as a successful release does.
TEST_F(ModuleWaterPropertiesAccess, ReleaseOnAnInstanceThatLendsNothing) {
    struct Case {
        const char* Name;
        bool Write;
        int Expected;
    };
    for (const Case& c : {Case{"idle", false, IDLE_}, Case{"write-locked", true, WRITE_LOCKED_}}) {
        W->Header.WriteLock = c.Write;
        View3D view = Sentinel;
        int stat = -1;
        UngetWaterProperties(W, view, &stat);
        EXPECT_EQ(stat, c.Expected) << c.Name;
        EXPECT_EQ(view.Data(), Sentinel.Data()) << c.Name;
    }
    // The last case leaves the write lock set, so it is cleared before teardown.
    W->Header.WriteLock = false;
}

// ---------------------------------------------------------------------------
// Density, suspended matter and radiation.

TEST_F(ModuleWaterPropertiesAccess, GetDensityRecomputesForTheCallersTimeOnlyWhenItVaries) {
    const ModuleTime::DateTime when = Date(2003, 6, 1, 2, 30);
    int readersDuringCall = -1;
    // The hook runs inside the faked process call and notes the reader count at that moment, which
    // could not be seen after GetDensity returns. The start value of -1 would remain if no call
    // came.
    fake::OnCall() = [&](const fake::ProcessCall&) { readersDuringCall = W->Header.Readers; };
    for (bool variable : {true, false}) {
        // Without this the ModifyDensity call recorded in the first pass would still be listed in
        // the second, where none is expected.
        fake::Calls().clear();
        W->DensityVariable = variable;
        View3D density;
        int stat = -1;
        GetDensity(W, density, when, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(density.Data(), W->Density.Data());
        if (variable) {
            ASSERT_EQ(fake::CallNames(), std::vector<std::string>{"ModifyDensity"});
            EXPECT_EQ(fake::Calls()[0].Instance, W);
            // The density must be brought to the time the caller passes, 02:30 here, so the test
            // compares the time handed on to the process.
            EXPECT_TRUE(ModuleTime::TimeEqual(fake::Calls()[0].Time, when));
            EXPECT_EQ(readersDuringCall, 1);  // under the read lock just taken
        } else {
            EXPECT_TRUE(fake::Calls().empty());
        }
        UngetWaterProperties(W, density, &stat);
        EXPECT_EQ(ReadyCode(), IDLE_);
    }
}

TEST_F(ModuleWaterPropertiesAccess, GetSPMLendsOnlyComputedSuspendedMatter) {
    View3D spm;
    int stat = -1;
    GetSPM(W, spm, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(spm.Data(), W->SPMField.Data());
    EXPECT_EQ(Readers(), 1);
    UngetWaterProperties(W, spm, &stat);

    // Only the flag changes; the field stays allocated. The refusal thus depends on SPMOn and not
    // on whether there is data to point at, and the lock count must end where it began.
    W->SPMOn = false;
    View3D none = Sentinel;
    GetSPM(W, none, &stat);
    EXPECT_EQ(stat, NOT_FOUND_ERR_);
    EXPECT_EQ(none.Data(), Sentinel.Data());
    EXPECT_EQ(ReadyCode(), IDLE_);
}

TEST_F(ModuleWaterPropertiesAccess, GetTopRadiationFieldsTakesOneReadLockPerView) {
    struct Case {
        const char* Name;
        bool RadiationOn, ShortWave, LongWave;
        int Expected, Readers;
    };
    // Each non-null view costs one reader, so both views give 2 and a single one gives 1. The last
    // two rows fix the order of the checks: with radiation off the answer is NOT_FOUND_ERR_ even
    // when no view is passed, which with radiation on would give UNDEFINED_ERR_.
    const Case cases[] = {
        {"both views", true, true, true, SUCCESS_, 2},
        {"short wave", true, true, false, SUCCESS_, 1},
        {"long wave", true, false, true, SUCCESS_, 1},
        {"no view", true, false, false, UNDEFINED_ERR_, 0},
        {"off, both views", false, true, true, NOT_FOUND_ERR_, 0},
        {"off, no view", false, false, false, NOT_FOUND_ERR_, 0},
    };
    for (const Case& c : cases) {
        W->RadiationOn = c.RadiationOn;
        View3D sw = Sentinel, lw = Sentinel;
        int stat = -1;
        GetTopRadiationFields(W, c.ShortWave ? &sw : nullptr, c.LongWave ? &lw : nullptr, &stat);
        EXPECT_EQ(stat, c.Expected) << c.Name;
        EXPECT_EQ(Readers(), c.Readers) << c.Name;
        const bool lent = c.Expected == SUCCESS_;
        // A view that was not passed must still show the sentinel, even in a case where the other
        // one is lent.
        EXPECT_EQ(sw.Data(), lent && c.ShortWave ? W->ShortWaveRadiation.Data() : Sentinel.Data()) << c.Name;
        EXPECT_EQ(lw.Data(), lent && c.LongWave ? W->LongWaveRadiation.Data() : Sentinel.Data()) << c.Name;
        // Releases as many times as views were lent; one release for both would leave a reader
        // behind and fail the idle check.
        if (lent && c.ShortWave) UngetWaterProperties(W, sw, &stat);
        if (lent && c.LongWave) UngetWaterProperties(W, lw, &stat);
        EXPECT_EQ(ReadyCode(), IDLE_) << c.Name;
    }
}

// ---------------------------------------------------------------------------
// Scalar answers, under a read lock given back at once.

TEST_F(ModuleWaterPropertiesAccess, ScalarAnswersAlsoWhileAViewIsLent) {
    View3D lent;
    int stat = -1;
    GetConcentration(W, lent, 1, nullptr, &stat);
    for (int lock = 0; lock < 2; ++lock) {  // idle, then read-locked
        if (lock == 1) GetConcentration(W, lent, 1, nullptr, &stat);
        // Taken before the queries and compared after them, so that each query has to return the
        // read lock it took. With one view out the count is 1 and must be 1 again.
        const int readers = Readers();
        int number = 0;
        GetWaterPropertiesNumber(W, number, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(number, 3);
        float rho = 0.0f;
        GetReferenceDensity(W, rho, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(rho, 1025.0f);
        EXPECT_TRUE(WaterPropertyExists(W, "cohesive sediment", &stat));
        EXPECT_EQ(stat, SUCCESS_);
        // The name differs only in its capital letter and is not found. The status is still
        // SUCCESS_, because absence is a valid answer to this question and not an error.
        EXPECT_FALSE(WaterPropertyExists(W, "Salinity", &stat));
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(Readers(), readers);
        if (lock == 0) UngetWaterProperties(W, lent, &stat);
    }
    UngetWaterProperties(W, lent, &stat);
    EXPECT_EQ(ReadyCode(), IDLE_);
}

TEST_F(ModuleWaterPropertiesAccess, StatusNamesTheInstanceAndItsLocks) {
    // Preset to the opposite of what a null handle should give, so each false below must have been
    // written by the call.
    bool exists = true, read = true, write = true;
    GetWaterPropertiesStatus(nullptr, &exists, &read, &write);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(read);
    EXPECT_FALSE(write);

    View3D lent;
    GetConcentration(W, lent, 1);
    exists = false;
    read = false;
    write = true;
    GetWaterPropertiesStatus(W, &exists, &read, &write);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(read);
    EXPECT_FALSE(write);
    // Null pointers mark the answers the caller does not want.
    GetWaterPropertiesStatus(W, nullptr, nullptr, &write);  // one answer alone
    EXPECT_FALSE(write);
    UngetWaterProperties(W, lent);
}

// ---------------------------------------------------------------------------
// Properties a son model takes from its father (boundary condition 5).

TEST_F(ModuleWaterPropertiesAccess, SubModelPropertiesAndTheirNamesInListOrder) {
    // Starts without any property of boundary condition 5. The count then is 0, and the names
    // vector keeps its content although the status is SUCCESS_.
    int stat = -1;
    bool subModel = true;
    int count = -1;
    GetSubModelProperties(W, subModel, count, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_FALSE(subModel);
    EXPECT_EQ(count, 0);
    std::vector<std::string> untouched{"keep"};
    GetSubModelPropertyNames(W, untouched, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(untouched, std::vector<std::string>{"keep"});

    W->FirstProperty->Next->AdvDiff.BoundaryCondition = 5;  // salinity
    W->LastProperty->AdvDiff.BoundaryCondition = 5;         // cohesive sediment
    // The name returned must be padded to 128 characters even when the stored one is not, as the
    // expected values below show.
    W->LastProperty->ID.Name = "cohesive sediment";         // without its padding
    GetSubModelProperties(W, subModel, count, &stat);
    EXPECT_TRUE(subModel);
    EXPECT_EQ(count, 2);
    const std::string salinity = CutPad("salinity", 128);
    const std::string sediment = CutPad("cohesive sediment", 128);
    struct Case {
        std::size_t Size;
        std::vector<std::string> Expected;
    };
    // The vector's size limits the answer. With two names to give, size 2 takes both, size 1 takes
    // only salinity, and size 3 keeps its "z" in the last place.
    for (const Case& c : {Case{2, {salinity, sediment}}, Case{1, {salinity}}, Case{3, {salinity, sediment, "z"}}}) {
        std::vector<std::string> names(c.Size, "z");
        GetSubModelPropertyNames(W, names, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(names, c.Expected) << c.Size;
    }
    EXPECT_EQ(ReadyCode(), IDLE_);
}

// ---------------------------------------------------------------------------
// The property search.

TEST_F(ModuleWaterPropertiesAccess, SearchFindsTheFirstOfTwoNamesakes) {
    WaterProperty& first = *W->FirstProperty->Next;  // salinity, "psu"
    AddProperty("salinity", "g/kg");
    // The search is expected to work on a write-locked instance, where the accessors above would
    // refuse.
    W->Header.WriteLock = true;  // no Ready asked, no lock taken
    struct Case {
        const char* Name;
        std::optional<std::string_view> PropertyName;
        std::optional<int> IDNumber;
        WaterProperty* Expected;
    };
    // A name, when given, decides alone whether something is found: "zooplankton" with identifier
    // 2 gives nothing although 2 is salinity. Both namesakes match "salinity", and the one nearer
    // the head of the list wins.
    const Case cases[] = {
        {"by name", "salinity", std::nullopt, &first},
        {"by identifier", std::nullopt, 2, &first},
        {"by both", "salinity", 2, &first},
        {"leading blanks", "   salinity", std::nullopt, &first},
        {"case counts", "Salinity", std::nullopt, nullptr},
        {"unknown identifier", std::nullopt, 4, nullptr},
        {"a name not found is not looked up by identifier", "zooplankton", 2, nullptr},
        {"nothing asked", std::nullopt, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        // Starts on temperature, which no case expects, so a failed search has to set the pointer
        // to null itself.
        WaterProperty* found = W->FirstProperty;
        int stat = -1;
        Search_Property(W, found, c.PropertyName, c.IDNumber, &stat);
        EXPECT_EQ(found, c.Expected) << c.Name;
        EXPECT_EQ(stat, c.Expected ? SUCCESS_ : NOT_FOUND_ERR_) << c.Name;
    }
    EXPECT_EQ(Readers(), 0);
    W->Header.WriteLock = false;
}

// Salinity exists but carries identifier 2, so asking for it with 1 is a contradiction. It ends
// the run instead of returning a status, even though the caller passed one.
TEST_F(ModuleWaterPropertiesAccess, SearchStopsOnANameOfAnotherIdentifier) {
    WaterProperty* found = nullptr;
    EXPECT_STOP(Search_Property(W, found, "salinity", 1),
                "subroutine Search_Property; module ModuleWaterProperties. ERR01.");
    EXPECT_EQ(Output().Out(), "\n The property Name is not consistent with the ID number\n");
}

// ---------------------------------------------------------------------------
// The identifier lists.

TEST(ModuleWaterPropertiesIdentifiers, ParticulateAndSuspendedMatterLists) {
    const std::set<int> particulate{5, 9, 17, 21, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40};
    const std::set<int> suspended{3, 4, 5, 9, 17, 23, 41};
    // Goes beyond the listed identifiers on both sides, so that a stray true is caught as well as
    // a missing one. The lists overlap without one containing the other: 5, 9 and 17 are in both,
    // 3 only in the second, 21 only in the first.
    for (int id = -1; id <= 120; ++id) {
        EXPECT_EQ(CheckParticulateProperty(id), particulate.count(id) == 1) << id;
        EXPECT_EQ(CheckSPMProperty(id), suspended.count(id) == 1) << id;
    }
}

}  // namespace

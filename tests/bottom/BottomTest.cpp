// The bottom instance: the instance contract with the module's lock texts,
// the lending and value accessors and their releases, the queries, the
// property search, the rate lists and the two name tests.
#include "BottomFixture.h"

#include "support/InstanceContract.h"

#include <functional>

// Most tests here work on one bottom instance that the accessor fixture builds in SetUp, with its
// optional arrays and two properties in a fixed order. A table of lenders pairs a lending call
// with the array it must expose, and the lock and status tests walk that table instead of
// repeating themselves for each accessor. Lock states are often set straight in the instance's
// Header and then put back to a plain header with one user. The instance contract runs apart from
// this, on instances that BottomContract constructs, and the name tests need no instance.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// ---------------------------------------------------------------------------
// The contract: each instance on a basin of its own, which it alone holds.

struct BottomContract
    : ModuleRoutines<MB::BottomHandle, MB::Ready, MB::KillBottom, MB::Write_Lock, MB::Write_Unlock, MB::Read_Lock,
                     MB::Read_Unlock, MB::BottomLocks> {
    // The map must exist while the bottom is built on it. Killing the map handle afterwards gives
    // up the builder's own use, so the bottom is the one holder left and the contract can follow
    // its lifetime without a second owner of the basin.
    static Handle Construct() {
        ModuleMap::MapHandle map = BuildMap(BottomBathymetry());
        Handle b = MakeBottom(map);
        ModuleMap::KillMap(map);
        return b;
    }
    static void AssociateApp(Handle h, Handle& n) { MB::AssociateAppBottom(h, n); }
    // A null handle is skipped rather than passed on. The result is true in both cases, so it says
    // nothing about whether a user was taken off.
    static bool Deassociate(Handle& h) {
        if (h) MB::DeassociateAppBottom(h);
        return true;
    }
    // Pairs a lock check with the routine text and the message expected for it. Blanks at the end
    // belong to the texts: the message for a write lock on a read-locked instance ends in one, the
    // one for too few readers in two. Two checks of Read_Unlock share ERR02, so the message alone
    // tells a missing read lock from a negative reader count.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleBottom. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleBottom. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleBottom. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleBottom. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleBottom. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleBottom. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleBottom. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleBottom. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppBottom; module ModuleBottom. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

// Runs the typed tests of InstanceContract with BottomContract as their type; the first argument
// becomes the prefix of the suite's name in the test output.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleBottom, InstanceContract, BottomContract);

// ---------------------------------------------------------------------------
// Accessors.

class ModuleBottomAccessors : public BottomTest {
protected:
    // The order of the two calls matters. Cohesive sediment becomes FirstProperty and has a mass
    // array; ammonia becomes LastProperty and, added with false, has none. The lender table reads
    // its expected arrays through these two pointers, so another property added here would shift
    // what LastProperty means.
    void SetUp() override {
        BottomTest::SetUp();
        Make({.BottomWaterFluxes = true, .FlufLayer = true});
        AddProperty(*Bottom, "cohesive sediment", true, "NO", 100.0f);
        AddProperty(*Bottom, "ammonia", false);
    }
    int Ready() {
        int ready = 0;
        MB::Ready(Bottom, ready);
        return ready;
    }
};

// A lender of a 4-byte field: the call and the owner's array.
struct Lender {
    const char* Name;
    std::function<void(MB::BottomHandle, MB::View2D&, int*)> Lend;
    // Returns a reference, because the tests compare data addresses. The lambdas that fill it must
    // spell out their reference return type: a deduced one would return a copy, and the function
    // object would then hand back a reference to a temporary that is already gone.
    std::function<const Array2D<float>&(MB::BottomObject&)> Owner;
};

// Mass asks for cohesive sediment, the property that has a mass array, and puts blanks around the
// name to show that the lookup trims them. CriticalShearDeposition takes a property name too, yet
// its expected array belongs to the instance: the name has to exist but does not choose the field.
std::vector<Lender> Lenders() {
    return {
        {"ShearStress", [](auto b, auto& v, int* s) { MB::GetBottomShearStress(b, v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.ShearStress; }},
        {"ShearVelocity", [](auto b, auto& v, int* s) { MB::GetBottomShearVelocity(b, v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.ShearVelocity; }},
        {"FlufPorosity", [](auto b, auto& v, int* s) { MB::GetFlufPorosity(b, v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.FlufPorosity.Field; }},
        {"WaterColumn", [](auto b, auto& v, int* s) { MB::GetBottomWaterColumn(b, v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.BWCThickness; }},
        {"RugosityField", [](auto b, auto& v, int* s) { MB::GetBottomRugosityField(b, v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.Rugosity; }},
        {"CriticalShearDeposition",
         [](auto b, auto& v, int* s) { MB::GetCriticalShearDeposition(b, "ammonia", v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.CriticalShearDeposition.Field; }},
        {"Mass", [](auto b, auto& v, int* s) { MB::GetBottomMass(b, " cohesive sediment ", v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.FirstProperty->Mass.Field; }},
        {"Fluxes", [](auto b, auto& v, int* s) { MB::GetBottomFluxes(b, "ammonia", v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.LastProperty->ErosionFlux; }},
        {"DepositedMass", [](auto b, auto& v, int* s) { MB::GetBottomDepositedMass(b, "ammonia", v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.LastProperty->DepositionFlux; }},
        {"DissolvedFlux", [](auto b, auto& v, int* s) { MB::GetBottomDissolvedFlux(b, "ammonia", v, s); },
         [](MB::BottomObject& b) -> const Array2D<float>& { return b.LastProperty->AuxiliaryField; }},
    };
}

// Each lender lends the owner's array with its bounds under a read lock of
// its own; the release clears the view, and a third release of two lends
// changes nothing.
TEST_F(ModuleBottomAccessors, EachViewIsTheOwnersArrayUnderItsOwnReadLock) {
    for (const Lender& l : Lenders()) {
        SCOPED_TRACE(l.Name);
        const Array2D<float>& owner = l.Owner(*Bottom);
        MB::View2D first, second;
        int stat = -1;
        l.Lend(Bottom, first, &stat);
        ASSERT_EQ(stat, 0);
        // Equal addresses show that the view is the array itself and not a copy with equal values.
        EXPECT_EQ(first.Data(), owner.Data());
        EXPECT_EQ(first.GetBounds(), owner.GetBounds());
        EXPECT_EQ(first.GetBounds(), (Bounds<2>{{0, 0}, {5, 6}}));
        // Two lends at once count two readers. The first release brings the count to 1, so the
        // instance must still be read-locked; the second brings it to 0 and back to idle.
        l.Lend(Bottom, second, &stat);
        EXPECT_EQ(Bottom->Header.Readers, 2);
        MB::UngetBottom2D(Bottom, first, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(first.Data(), nullptr);
        EXPECT_EQ(Ready(), READ_LOCKED_);
        MB::UngetBottom2D(Bottom, second, &stat);
        EXPECT_EQ(Ready(), IDLE_);
        // This view is made straight from the array and took no lock. Releasing it on an idle
        // instance is refused with the state as status, and unlike a successful release it leaves
        // the view pointing at the array.
        MB::View2D kept = owner;
        MB::UngetBottom2D(Bottom, kept, &stat);
        EXPECT_EQ(stat, IDLE_);
        EXPECT_EQ(kept.Data(), owner.Data());
    }
    // The water fluxes use another view type and have a release routine of their own, so they
    // cannot go through the lender table.
    MB::View2D8 fluxes;
    int stat = -1;
    MB::GetBottomWaterFluxes(Bottom, fluxes, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_EQ(fluxes.Data(), Bottom->BottomWaterFluxes.Data());
    EXPECT_EQ(fluxes.GetBounds(), Bottom->BottomWaterFluxes.GetBounds());
    MB::UngetBottom2Dreal8(Bottom, fluxes, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(fluxes.Data(), nullptr);
    EXPECT_EQ(Ready(), IDLE_);
}

// Write-locked (8), no instance (1) or both flags (-99): nothing lent, no lock taken.
TEST_F(ModuleBottomAccessors, NotIdleNorReadLockedLendsNothing) {
    // Points at a real array, so a call that cleared the view while refusing to lend would be
    // noticed.
    const MB::View2D untouched = Bottom->Rugosity;
    for (auto [write, read, expected] :
         std::vector<std::tuple<bool, bool, int>>{{true, false, WRITE_LOCKED_}, {true, true, UNDEFINED_ERR_}}) {
        // The flags are set by hand because the lock routines cannot produce the second case:
        // taking either lock while the other is held is a fatal error.
        Bottom->Header.WriteLock = write;
        Bottom->Header.ReadLock = read;
        for (const Lender& l : Lenders()) {
            MB::View2D v = untouched;
            int stat = -1;
            l.Lend(Bottom, v, &stat);
            EXPECT_EQ(stat, expected) << l.Name;
            EXPECT_EQ(v.Data(), untouched.Data()) << l.Name;
            l.Lend(nullptr, v, &stat);
            EXPECT_EQ(stat, NOT_CONSTRUCTED_) << l.Name;
        }
        MB::View2D8 fluxes;
        int stat = -1;
        MB::GetBottomWaterFluxes(Bottom, fluxes, &stat);
        EXPECT_EQ(stat, expected);
        EXPECT_EQ(fluxes.Data(), nullptr);
        // The outputs start with values that the checks below expect to find again, so a refused
        // call must not write to them.
        float rugosity = -1.0f;
        MB::GetBottomRugosity(Bottom, rugosity, &stat);
        EXPECT_EQ(stat, expected);
        EXPECT_EQ(rugosity, -1.0f);
        bool manning = true;
        MB::GetBottomManningOption(Bottom, manning, &stat);
        EXPECT_EQ(stat, expected);
        EXPECT_TRUE(manning);
        EXPECT_EQ(Bottom->Header.Readers, 0);
    }
    // Drops the flags set by hand and leaves one user, so the instance does not leave the test
    // locked.
    Bottom->Header = {.Users = 1};
}

// A name no property has: 5, the view cleared, no lock (though the critical
// shear stress of deposition exists); no property at all: -99, the view
// untouched.
TEST_F(ModuleBottomAccessors, UnknownNameAndEmptyList) {
    // The mass lender gets a name that differs from an existing property by its capital C alone,
    // which makes it unknown because case counts.
    const std::vector<std::function<void(MB::BottomHandle, MB::View2D&, int*)>> named{
        [](auto b, auto& v, int* s) { MB::GetCriticalShearDeposition(b, "nitrate", v, s); },
        [](auto b, auto& v, int* s) { MB::GetBottomMass(b, "Cohesive sediment", v, s); },
        [](auto b, auto& v, int* s) { MB::GetBottomFluxes(b, "nitrate", v, s); },
        [](auto b, auto& v, int* s) { MB::GetBottomDepositedMass(b, "nitrate", v, s); },
        [](auto b, auto& v, int* s) { MB::GetBottomDissolvedFlux(b, "nitrate", v, s); },
    };
    for (const auto& lend : named) {
        MB::View2D v = Bottom->Rugosity;
        int stat = -1;
        lend(Bottom, v, &stat);
        EXPECT_EQ(stat, 5);
        EXPECT_EQ(v.Data(), nullptr);
        EXPECT_EQ(Ready(), IDLE_);
    }
    MB::BottomObject empty;
    empty.Header.Users = 1;
    // With this array filled, the -99 from GetCriticalShearDeposition can come from the empty
    // property list and not from a missing field.
    FillPattern(empty.CriticalShearDeposition.Field, Bottom->Size, 0.0f);
    for (const auto& lend : named) {
        MB::View2D v = Bottom->Rugosity;
        int stat = -1;
        lend(&empty, v, &stat);
        EXPECT_EQ(stat, UNDEFINED_ERR_);
        EXPECT_EQ(v.Data(), Bottom->Rugosity.Data());
        EXPECT_EQ(empty.Header.Readers, 0);
    }
}

// A field the instance does not have is not lent: -99, no lock, the view untouched.
TEST_F(ModuleBottomAccessors, AbsentArrayLendsNothing) {
    // SetUp has already built an instance with both optional parts. It is released before Make
    // puts a plain one in its place.
    ReleaseLeftovers(Bottom);
    Make();  // no bottom water fluxes, no fluff layer
    AddProperty(*Bottom, "ammonia", false);
    const MB::View2D untouched = Bottom->Rugosity;
    // In the third call the property does exist, but it was added without a mass array. The answer
    // is therefore -99 for the absent field and not 5 for an unknown name.
    const std::vector<std::function<void(MB::View2D&, int*)>> absent{
        [&](auto& v, int* s) { MB::GetBottomWaterColumn(Bottom, v, s); },
        [&](auto& v, int* s) { MB::GetFlufPorosity(Bottom, v, s); },
        [&](auto& v, int* s) { MB::GetBottomMass(Bottom, "ammonia", v, s); },
    };
    for (const auto& lend : absent) {
        MB::View2D v = untouched;
        int stat = -1;
        lend(v, &stat);
        EXPECT_EQ(stat, UNDEFINED_ERR_);
        EXPECT_EQ(v.Data(), untouched.Data());
    }
    MB::View2D8 fluxes;
    int stat = -1;
    MB::GetBottomWaterFluxes(Bottom, fluxes, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_EQ(fluxes.Data(), nullptr);
    EXPECT_EQ(Ready(), IDLE_);
    EXPECT_EQ(Bottom->Header.Readers, 0);
}

TEST_F(ModuleBottomAccessors, ValueAccessorsLeaveTheInstanceIdle) {
    Bottom->Manning = true;
    Bottom->RugosityValue = 0.03f;
    // The lock is imitated with one reader. The count must still be 1 after both accessors: a
    // value is copied out, so the caller has nothing to release and no reader may be left behind.
    Bottom->Header.ReadLock = true;  // a view lent elsewhere
    Bottom->Header.Readers = 1;
    float rugosity = 0.0f;
    bool manning = false;
    int stat = -1;
    MB::GetBottomRugosity(Bottom, rugosity, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(rugosity, 0.03f);
    MB::GetBottomManningOption(Bottom, manning, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(manning);
    EXPECT_EQ(Bottom->Header.Readers, 1);
    // The same call from the idle state must end idle again, with no reader counted.
    Bottom->Header = {.Users = 1};
    MB::GetBottomRugosity(Bottom, rugosity, &stat);
    EXPECT_EQ(Ready(), IDLE_);
    EXPECT_EQ(Bottom->Header.Readers, 0);
}

// Queries: false without an instance; the instance's values even while write-locked.
TEST_F(ModuleBottomAccessors, QueriesAnswerWithoutLock) {
    // The flags start true, so finding them false proves that the call wrote them even without an
    // instance.
    bool o[5] = {true, true, true, true, true};
    MB::GetBottomOptions(nullptr, o[0], o[1], o[2], o[3], o[4]);
    for (bool v : o) EXPECT_FALSE(v);
    bool fluxes = true, exists = true, read = true, write = true;
    MB::GetBottomWaterFluxesOption(nullptr, fluxes);
    EXPECT_FALSE(fluxes);
    MB::GetBottomStatus(nullptr, &exists, &read, &write);
    EXPECT_FALSE(exists || read || write);

    // The mixed values check the order of the outputs: model on, nitrogen, phosphor, oxygen,
    // bacteria must come back as true, false, true, true, false.
    Bottom->BenthicModelOn = true;
    Bottom->BenthicModel.Nitrogen = false;
    Bottom->BenthicModel.Phosphor = true;
    Bottom->BenthicModel.Oxygen = true;
    Bottom->BenthicModel.Bacteria = false;
    Bottom->Header.WriteLock = true;
    MB::GetBottomOptions(Bottom, o[0], o[1], o[2], o[3], o[4]);
    EXPECT_EQ(std::vector<bool>(o, o + 5), (std::vector<bool>{true, false, true, true, false}));
    MB::GetBottomWaterFluxesOption(Bottom, fluxes);
    EXPECT_TRUE(fluxes);
    MB::GetBottomStatus(Bottom, &exists, &read, &write);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(read);
    EXPECT_TRUE(write);
    MB::GetBottomStatus(Bottom);  // nothing asked for
    Bottom->Header = {.Users = 1};
}

// ---------------------------------------------------------------------------
// Name tests, the property search and the rate lists.

TEST(ModuleBottomNames, ParticulateNamesAndMineralizationPairs) {
    for (const char* name :
         {"cohesive sediment", "particulated refractory organic nitrogen", "particulated refractory organic carbon",
          "particulate organic carbon", "heterotrophic microorganism nitrogen", "heterotrophic microorganism carbon",
          "autotrophic microorganism nitrogen", "autotrophic microorganism carbon",
          "anaerobic microorganism nitrogen", "anaerobic microorganism carbon", "particulated ammonia",
          "particulate arsenic", "particulate organic nitrogen", "particulate organic phosphorus"}) {
        EXPECT_TRUE(MB::CheckParticulateBottomProperty(name)) << name;
        // The same name brought to 128 characters must still match, so blanks at the end do not
        // count.
        EXPECT_TRUE(MB::CheckParticulateBottomProperty(CutPad(name, 128))) << name;
    }
    // Here a leading blank does count, unlike in the property search, which trims both ends. A
    // wrong capital, a mere beginning of a listed name and an empty name fail as well.
    for (const char* name : {"Cohesive sediment", "ammonia", " cohesive sediment", "cohesive", ""})
        EXPECT_FALSE(MB::CheckParticulateBottomProperty(name)) << name;
    // The pair is ordered, organic form first, and each form has its own partner: nitrogen goes
    // with ammonia, phosphorus with inorganic phosphorus. Swapped or crossed names are no pair.
    EXPECT_TRUE(MB::IsMineralizationPair("particulate organic nitrogen", "ammonia"));
    EXPECT_TRUE(MB::IsMineralizationPair("particulate organic phosphorus", CutPad("inorganic phosphorus", 128)));
    EXPECT_FALSE(MB::IsMineralizationPair("ammonia", "particulate organic nitrogen"));
    EXPECT_FALSE(MB::IsMineralizationPair("particulate organic nitrogen", "inorganic phosphorus"));
}

TEST_F(ModuleBottomAccessors, SearchFindsTheFirstTrimmedNameWithItsCase) {
    MB::BottomProperty& first = *Bottom->FirstProperty;
    // Taken before the second ammonia is added, since LastProperty moves to the new one. The
    // search must return this earlier property.
    MB::BottomProperty& ammonia = *Bottom->LastProperty;
    AddProperty(*Bottom, "ammonia", false);  // a second of the same name
    struct Case {
        const char* Name;
        int Stat;
        MB::BottomProperty* Found;
    };
    for (const Case& c : {Case{"  cohesive sediment  ", 0, &first}, Case{"ammonia", 0, &ammonia},
                          Case{"Ammonia", 5, nullptr}, Case{"nitrate", 5, nullptr}}) {
        // Starts at a valid property, so the unknown names show that a failed search sets the
        // pointer to null.
        MB::BottomProperty* p = &first;
        int stat = -1;
        MB::SearchBottomProperty(Bottom, c.Name, p, &stat);
        EXPECT_EQ(stat, c.Stat) << c.Name;
        EXPECT_EQ(p, c.Found) << c.Name;
    }
    // With no property at all the status is -99 instead of 5, and the pointer is still cleared,
    // whereas the lenders leave their view untouched in this case.
    MB::BottomObject empty;
    MB::BottomProperty* p = &first;
    int stat = -1;
    MB::SearchBottomProperty(&empty, "ammonia", p, &stat);
    EXPECT_EQ(stat, UNDEFINED_ERR_);
    EXPECT_EQ(p, nullptr);
}

TEST_F(ModuleBottomAccessors, RatesAppendAndAreNumberedByTheCount) {
    // Before the first rate the count holds -9999999 and not 0, so the first addition has to set
    // it to 1 rather than add one to it.
    EXPECT_EQ(Bottom->MineralRatesNumber, -9999999);
    EXPECT_EQ(Bottom->BenthicRatesNumber, -9999999);
    // The instance takes ownership through the unique_ptr. The raw pointers are kept to look at
    // the rates afterwards and must not be deleted here.
    MB::MineralRate* a = new MB::MineralRate;
    MB::MineralRate* b = new MB::MineralRate;
    MB::Add_MineralRate(Bottom, std::unique_ptr<MB::MineralRate>(a));
    EXPECT_EQ(Bottom->MineralRatesNumber, 1);
    EXPECT_EQ(a->ID.IDNumber, 1);
    MB::Add_MineralRate(Bottom, std::unique_ptr<MB::MineralRate>(b));
    EXPECT_EQ(Bottom->MineralRatesNumber, 2);
    EXPECT_EQ(b->ID.IDNumber, 2);
    // The rates form a list linked both ways in the order of adding, with null at the two ends.
    EXPECT_EQ(Bottom->FirstMineralRate, a);
    EXPECT_EQ(Bottom->LastMineralRate, b);
    EXPECT_EQ(a->Next, b);
    EXPECT_EQ(b->Prev, a);
    EXPECT_EQ(a->Prev, nullptr);
    EXPECT_EQ(b->Next, nullptr);

    // Benthic rates have a list and a count of their own: their numbers start at 1 again although
    // two mineral rates are already there.
    MB::BenthicRate* c = new MB::BenthicRate;
    MB::BenthicRate* d = new MB::BenthicRate;
    MB::Add_BenthicRate(Bottom, std::unique_ptr<MB::BenthicRate>(c));
    MB::Add_BenthicRate(Bottom, std::unique_ptr<MB::BenthicRate>(d));
    EXPECT_EQ(Bottom->BenthicRatesNumber, 2);
    EXPECT_EQ(c->ID.IDNumber, 1);
    EXPECT_EQ(d->ID.IDNumber, 2);
    EXPECT_EQ(c->Next, d);
    EXPECT_EQ(d->Prev, c);
    EXPECT_EQ(Bottom->FirstBenthicRate, c);
    EXPECT_EQ(Bottom->LastBenthicRate, d);
}

}  // namespace

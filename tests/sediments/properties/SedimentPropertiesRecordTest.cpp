// The sediment properties' record: its defaults, the lists it owns, and the
// instance contract with the module's lock texts.
#include "SedimentPropertiesFixture.h"

#include "support/InstanceContract.h"

// Checks the life of a bare record: the values it starts with, the ownership of its property and
// rate lists, and how its users and locks behave. An adapter hands the module's lock and user
// routines to a contract suite shared by modules, together with the exact texts of their fatal
// stops. The other tests look at a record directly through the fixture, which also disposes of it.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::sediment;
using tidra::LockCheck;
using tidra::test::QuotedLockText;

// The contract runs on bare records, which hold none of the modules the
// kill releases: its last holder's kill takes the write lock and deletes the
// record (the module's kill runs on built instances in its own tests).
void KillRecord(SedimentPropertiesHandle& h, int* STAT) {
    // The lambda runs for the last holder only; an earlier holder's kill leaves the record to the
    // others. Taking the write lock before the delete makes the kill stop if the record is still
    // locked, because Write_Lock refuses a record that is being read or written.
    tidra::KillHolder(h, SedimentPropertiesLocks(), STAT, [](SedimentPropertiesHandle& last) {
        Write_Lock(last);
        delete last;
    });
}

struct SedimentPropertiesContract
    : tidra::test::ModuleRoutines<SedimentPropertiesHandle, Ready, KillRecord, Write_Lock, Write_Unlock, Read_Lock,
                                  Read_Unlock, SedimentPropertiesLocks> {
    static Handle Construct() { return NewRecord(); }
    static void AssociateApp(Handle h, Handle& other) { AssociateAppSedProperties(h, other); }
    // The module's routine returns no status, so the adapter reports success whenever the call
    // comes back. A negative user count ends in a fatal stop instead.
    static bool Deassociate(Handle& h) {
        DeassociateAppSedProperties(h);
        return true;
    }
    // Pairs each lock check with its place text and its message. Spelling and trailing blanks
    // belong to the texts and must stay as they are. Read_Unlock uses ERR02 for two checks, so
    // only the message tells a missing reader from a negative count.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleSedimentProperties. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleSedimentProperties. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleSedimentProperties. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleSedimentProperties. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleSedimentProperties. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleSedimentProperties. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleSedimentProperties. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleSedimentProperties. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers,
             "Subroutine DeassociateAppSedProperties; module ModuleSedimentProperties. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

using ModuleSedimentPropertiesRecord = SedimentFixture;

TEST_F(ModuleSedimentPropertiesRecord, ANewRecordHoldsItsDefaults) {
    const SedimentPropertiesObject& r = Me();
    // Integers and sizes start at -9999999 as their unset mark.
    EXPECT_EQ(r.Size, tidra::UnsetSize3D(-9999999));
    EXPECT_EQ(r.WorkSize, tidra::UnsetSize3D(-9999999));
    EXPECT_EQ(r.PropertiesNumber, -9999999);
    EXPECT_EQ(r.SedimentRatesNumber, -9999999);
    for (const ModuleTime::DateTime* t : {&r.BeginTime, &r.EndTime, &r.NextSedimentHydrodynamicTime, &r.ActualTime,
                                          &r.SQMCoupling.NextCompute, &r.MinConcentrationCoupling.NextCompute})
        for (int f = 0; f < 6; ++f) EXPECT_EQ((*t)[f], NullReal);
    for (const ProcessCoupling* c : {&r.AdvectionDiffusionCoupling, &r.SQMCoupling, &r.PartitionCoupling,
                                     &r.SedInterfaceCoupling, &r.DataAssimilationCoupling,
                                     &r.MinConcentrationCoupling}) {
        EXPECT_EQ(c->DT, NullReal);
        EXPECT_FALSE(c->On);
        EXPECT_EQ(c->Number, 0);
    }
    EXPECT_FALSE(r.BoxFluxesOn);
    EXPECT_FALSE(r.OpenLowerBoundary);
    // These two reals start at zero, not at NullReal like the coupling steps.
    EXPECT_EQ(r.SedimentDT, 0.0f);
    EXPECT_EQ(r.CriticalShearStress, 0.0f);
    EXPECT_EQ(r.WaterPropertiesNumber, 0);
    EXPECT_EQ(r.FirstProperty, nullptr);
    EXPECT_EQ(r.ObjBoxDif, nullptr);
    EXPECT_EQ(r.ObjSedimentHydrodynamic, nullptr);
    // A new record already counts its creator as one user.
    EXPECT_EQ(Record->Header.Users, 1);
    int ready = 0;
    Ready(Record, ready);
    // Ready tells the handle's state by number: 9 for this unlocked record and 1 for a null
    // handle.
    EXPECT_EQ(ready, 9);
    Ready(nullptr, ready);
    EXPECT_EQ(ready, 1);
}

// The record frees the records of its two lists (the leak check watches).
TEST_F(ModuleSedimentPropertiesRecord, TheRecordOwnsItsPropertiesAndRates) {
    // Nothing is deleted or asserted here: the fixture's disposal of the record has to free both
    // properties by following Next, and a delete in the test would free them twice.
    auto* first = new SedimentProperty;
    auto* second = new SedimentProperty;
    first->Next = second;
    second->Prev = first;
    Me().FirstProperty = first;
    Me().LastProperty = second;
    // One rate is both first and last, so the record must free the list by walking it and not by
    // deleting both ends.
    Me().FirstSedimentRate = Me().LastSedimentRate = new SedimentRate;
}

}  // namespace

namespace tidra::test {
// Stands in tidra::test because the typed suite has to be instantiated in the namespace that
// defines it.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleSedimentProperties, InstanceContract, SedimentPropertiesContract);
}  // namespace tidra::test

// The origin, property and particle lists: insertion, identification,
// switches and deletion of the member given.
#include "particles/ParticleOrigins.h"
#include "platform/ReadContext.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Exercises the linked lists behind an origin: its properties, its particles and the list of
// origins itself. The fixture's helpers allocate a record, fill it and hand it to the production
// insertion function, after which the list owns it; the tests then look at order, links, counters,
// switches and the values a particle takes from the properties. Deletions are tried at each
// position of a three-member list, on single members and on members with equal identifiers.
// Properties must be added before particles, because the particle arrays are sized from
// nProperties.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleLagrangian;

// An origin whose lists the test fills and the fixture frees.
class ModuleLagrangianLists : public ::testing::Test {
protected:
    // Deletes only origins; their properties and particles go with them. A record that never
    // entered a list has to be freed by its test.
    void TearDown() override {
        while (Me.FirstOrigin) DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
    }
    // Inserts at the head, so the newest origin comes first, the reverse of the order of the
    // calls.
    Origin& NewOrigin() {
        Origin* o = nullptr;
        AllocateNewOrigin(o);
        o->Next = Me.FirstOrigin;
        Me.FirstOrigin = o;
        o->ID = ++Me.nOrigins;
        return *o;
    }
    // Returns the inserted property for later checks; it belongs to the origin, so callers must
    // not free it.
    OriginProperty* AddProperty(Origin& o, const std::string& name, float concentration = 1.0f,
                                bool setStates = true) {
        OriginProperty* p = nullptr;
        AllocateNewProperty(p);
        p->Name = name;
        p->Concentration = concentration;
        InsertPropertyToList(Me, o, p, setStates);
        return p;
    }
    Particle* AddParticle(Origin& o, float volume = 2.0f) {
        Particle* p = nullptr;
        AllocateNewParticle(p, o.nProperties, o.NextParticID);
        // Has to precede insertion, which with its last argument true works out each mass from the
        // volume.
        p->Volume = volume;
        InsertParticleToList(o, p, true);
        return p;
    }
    static std::vector<std::string> Names(const Origin& o) {
        std::vector<std::string> names;
        for (const OriginProperty* p = o.FirstProperty; p; p = p->Next) names.push_back(p->Name);
        return names;
    }
    // IDs walking forwards, and checks that Prior mirrors Next.
    static std::vector<int> ParticleIDs(const Origin& o) {
        std::vector<int> ids;
        const Particle* before = nullptr;
        for (const Particle* p = o.FirstPartic; p; p = p->Next) {
            // Covers the first particle too, whose Prior must be null because the walk starts with
            // a null predecessor.
            EXPECT_EQ(p->Prior, before);
            ids.push_back(p->ID);
            before = p;
        }
        return ids;
    }
    LagrangianObject Me;
};

TEST_F(ModuleLagrangianLists, NewRecordsCarryTheirTemplates) {
    Origin& o = NewOrigin();
    EXPECT_EQ(o.GroupID, 1);
    EXPECT_EQ(o.NbrPartic, 1);
    EXPECT_EQ(o.NextParticID, 1);
    EXPECT_EQ(o.Movement.MovType, 2);
    EXPECT_FLOAT_EQ(o.Movement.VarVelHX, 0.2f);
    EXPECT_FLOAT_EQ(o.Movement.WindCoef, 0.03f);
    EXPECT_TRUE(o.Movement.Advection);
    EXPECT_EQ(o.Movement.SedimentationType, NullInt);
    EXPECT_EQ(o.Movement.ThicknessMeters, NullReal);
    EXPECT_EQ(o.Position.I, NullInt);
    EXPECT_EQ(o.Position.CellK, NullReal);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(o.StartEmission[f], -9.9e15f) << f;
    // Nothing but the origin list of Me has been touched, so these are the object's own starting
    // values.
    EXPECT_EQ(Me.OutputConcType, 1);
    EXPECT_EQ(Me.GridType, -999999);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(Me.NextCompute[f], -9.9e15f) << f;

    OriginProperty* p = AddProperty(o, "temperature");
    EXPECT_EQ(p->ID, 1);
    // AddProperty sets only the name and concentration, so these two values come from the
    // allocation and must survive insertion.
    EXPECT_FLOAT_EQ(p->T90, 7200.0f);
    EXPECT_EQ(p->AmbientConcentration, NullReal);
}

TEST_F(ModuleLagrangianLists, ParticlesTakeConsecutiveIDsAndTheirConcentrations) {
    Origin& o = NewOrigin();
    AddProperty(o, "temperature", 15.0f);
    AddProperty(o, "salinity", 35.0f);
    Particle* a = AddParticle(o, 2.0f);
    Particle* b = AddParticle(o, 3.0f);
    EXPECT_EQ(a->ID, 1);
    EXPECT_EQ(b->ID, 2);
    EXPECT_EQ(o.NextParticID, 3);
    EXPECT_EQ(o.FirstPartic, a);
    EXPECT_EQ(a->Prior, nullptr);
    EXPECT_EQ(b->Next, nullptr);
    EXPECT_FLOAT_EQ(b->Concentration(2), 35.0f);
    // Concentration times volume: 15 x 3 = 45. The arrays start at 1 and follow the order in which
    // the properties were added, so index 2 above is salinity.
    EXPECT_FLOAT_EQ(b->Mass(1), 45.0f);
    EXPECT_FLOAT_EQ(b->RandomTimeX, 9.9e15f);
    EXPECT_FALSE(b->KillPartic);

    // Without properties: no arrays, and insertion sets nothing.
    Origin& bare = NewOrigin();
    // nProperties is 0 here, so insertion with its last argument true must cope with unallocated
    // arrays.
    Particle* c = AddParticle(bare);
    EXPECT_FALSE(c->Concentration.Allocated());
    EXPECT_FALSE(c->Mass.Allocated());
    EXPECT_EQ(bare.nParticle, 1);

    // The initial-file reader keeps what it read.
    Particle* d = nullptr;
    AllocateNewParticle(d, 2, o.NextParticID);
    d->Concentration(1) = 7.0f;
    d->Volume = 10.0f;
    // With false, insertion must not overwrite the 7 with the property's own 15.
    InsertParticleToList(o, d, false);
    EXPECT_FLOAT_EQ(d->Concentration(1), 7.0f);
}

TEST_F(ModuleLagrangianLists, PropertySwitchesByIdentifier) {
    struct Case {
        const char* Name;
        bool SetStates;
        bool WQM, Larvae, Oil, T90;
    };
    // One name may set two switches: larvae turns on both WQM and Larvae. The second oil row shows
    // that setStates false leaves them all off.
    const Case cases[] = {
        {"phytoplankton", true, true, false, false, false},
        {"age", true, true, false, false, false},
        {"larvae", true, true, true, false, false},
        {"oil", true, false, false, true, false},
        {"oil", false, false, false, false, false},
        {"fecal coliforms", true, false, false, false, true},
        {"cohesive sediment", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        // New objects for each case, so a switch set by one row cannot show up in the next.
        LagrangianObject me;
        Origin o;
        OriginProperty* p = new OriginProperty();
        p->Name = c.Name;
        InsertPropertyToList(me, o, p, c.SetStates);
        EXPECT_EQ(o.State.WQM, c.WQM) << c.Name;
        EXPECT_EQ(me.State.WQM, c.WQM) << c.Name;
        EXPECT_EQ(o.State.Larvae, c.Larvae) << c.Name;
        EXPECT_EQ(me.State.Larvae, c.Larvae) << c.Name;
        EXPECT_EQ(o.State.Oil, c.Oil) << c.Name;
        EXPECT_EQ(me.State.Oil, c.Oil) << c.Name;
        EXPECT_EQ(o.State.T90, c.T90) << c.Name;
        EXPECT_EQ(me.State.T90, c.T90) << c.Name;
        // This local origin is not in the fixture's list, so TearDown will not free its property;
        // it is freed after the last check.
        delete p;
    }
    Origin& o = NewOrigin();
    OriginProperty* s = new OriginProperty();
    s->Name = "salinity";
    // Set before insertion, which passes the flag on to the origin and to Me even though setStates
    // is false.
    s->Statistics = true;
    InsertPropertyToList(Me, o, s, false);
    EXPECT_TRUE(o.State.Statistics);
    EXPECT_TRUE(Me.State.Statistics);
}

TEST_F(ModuleLagrangianLists, AnUnknownPropertyStopsWithItsName) {
    Origin& o = NewOrigin();
    CaptureOutput out;
    // Allocated by hand because the refused property never joins the list, so the test still owns
    // it and deletes it at the end.
    OriginProperty* p = new OriginProperty();
    p->Name = "temprature   ";
    EXPECT_STOP(InsertPropertyToList(Me, o, p, true), "InsertPropertyToList - ModuleLagrangian - ERR01");
    // Its own line, then the names accepted, and the nearest named after the stop.
    EXPECT_EQ(out.Out().rfind(" Unknow Property : temprature\n The property names accepted:\n  temperature,", 0), 0u)
        << out.Out();
    // Searching backwards from position 0 makes this a test of the beginning only; whatever
    // follows the suggestion is left open. The trailing blanks of the name must be gone.
    EXPECT_EQ(platform::ReadContextLine().rfind("Value of NAME refused: temprature (did you mean temperature?", 0), 0u)
        << platform::ReadContextLine();
    // The stop has to come before any link or counter changes.
    EXPECT_EQ(o.nProperties, 0);
    EXPECT_EQ(o.FirstProperty, nullptr);
    delete p;
}

TEST_F(ModuleLagrangianLists, DeletingProperties) {
    struct Case {
        int Delete;  // position 1..3 of the member deleted
        std::vector<std::string> Left;
    };
    const Case cases[] = {{1, {"salinity", "oxygen"}}, {2, {"temperature", "oxygen"}}, {3, {"temperature", "salinity"}}};
    for (const Case& c : cases) {
        Origin& o = NewOrigin();
        OriginProperty* members[] = {AddProperty(o, "temperature"), AddProperty(o, "salinity"),
                                     AddProperty(o, "oxygen")};
        // A reference to the array slot, so the null that DeleteProperty writes back can be seen
        // through it.
        OriginProperty*& doomed = members[c.Delete - 1];
        DeleteProperty(o, doomed);
        EXPECT_EQ(doomed, nullptr);
        EXPECT_EQ(Names(o), c.Left) << c.Delete;
        EXPECT_EQ(o.nProperties, 2);
    }
    Origin& single = NewOrigin();
    OriginProperty* only = AddProperty(single, "temperature");
    DeleteProperty(single, only);
    EXPECT_EQ(single.FirstProperty, nullptr);
    EXPECT_EQ(single.nProperties, 0);
}

// Deletes the first, middle and last of three particles, then adds one. The new one gets 4 each
// time: identifiers of deleted particles are not given out again.
TEST_F(ModuleLagrangianLists, DeletingParticlesKeepsTheLinks) {
    struct Case {
        int Delete;
        std::vector<int> Left;
    };
    // A particle emitted after the deletion goes to the end of the list.
    const Case cases[] = {{1, {2, 3, 4}}, {2, {1, 3, 4}}, {3, {1, 2, 4}}};
    for (const Case& c : cases) {
        Origin& o = NewOrigin();
        Particle* members[] = {AddParticle(o), AddParticle(o), AddParticle(o)};
        DeleteParticle(o, members[c.Delete - 1]);
        EXPECT_EQ(members[c.Delete - 1], nullptr);
        // Matters most when the first is deleted: the second becomes the head and must lose its
        // link back.
        EXPECT_EQ(o.FirstPartic->Prior, nullptr);
        EXPECT_EQ(o.nParticle, 2);
        AddParticle(o);
        EXPECT_EQ(ParticleIDs(o), c.Left) << c.Delete;
    }
    Origin& single = NewOrigin();
    Particle* only = AddParticle(single);
    DeleteParticle(single, only);
    EXPECT_EQ(single.FirstPartic, nullptr);
    EXPECT_EQ(single.nParticle, 0);
    AddParticle(single);
    // An emptied list must take a new particle as its head, and numbering goes on at 2 instead of
    // starting over.
    EXPECT_EQ(ParticleIDs(single), std::vector<int>{2});
}

// Deletion has to go by the address of the member, not its ID: a search by ID would find the
// earlier member of each pair and remove the wrong one.
TEST_F(ModuleLagrangianLists, DeletionsUnlinkTheMemberGivenWhenIDsRepeat) {
    Origin& o = NewOrigin();
    Particle* a = AddParticle(o);
    Particle* b = AddParticle(o);
    b->ID = a->ID;  // a taken-over particle may repeat an identifier
    // A separate pointer, since DeleteParticle sets the one it is given to null.
    Particle* doomed = b;
    DeleteParticle(o, doomed);
    EXPECT_EQ(o.FirstPartic, a);
    EXPECT_EQ(a->Next, nullptr);

    OriginProperty* first = AddProperty(o, "temperature");
    OriginProperty* second = AddProperty(o, "salinity");
    second->ID = first->ID;
    DeleteProperty(o, second);
    EXPECT_EQ(Names(o), std::vector<std::string>{"temperature"});

    Origin& x = NewOrigin();
    Origin& y = NewOrigin();  // the head
    x.ID = y.ID;
    Origin* doomedOrigin = &x;
    // The list is y, x, o and x shares the ID of y. Removing x must leave y as the head, linked
    // straight to o, and take the count from 3 to 2.
    DeleteOrigin(Me.FirstOrigin, doomedOrigin, Me.nOrigins);
    EXPECT_EQ(doomedOrigin, nullptr);
    EXPECT_EQ(Me.FirstOrigin, &y);
    EXPECT_EQ(y.Next, &o);
    EXPECT_EQ(Me.nOrigins, 2);
}

TEST_F(ModuleLagrangianLists, DeletingOriginsFreesWhatTheyOwn) {
    Origin& a = NewOrigin();
    AddProperty(a, "temperature");
    AddParticle(a);
    AddParticle(a);
    // This empty origin becomes the head, so the loop deletes one without lists first and then the
    // one with a property and two particles, none of which were removed beforehand.
    NewOrigin();
    while (Me.FirstOrigin) DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
    EXPECT_EQ(Me.nOrigins, 0);
    EXPECT_EQ(Me.FirstOrigin, nullptr);
}

}  // namespace

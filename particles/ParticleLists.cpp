// The origin, property and particle lists, the emission words and the origin
// groups. Nothing here calls a model module: the option editor links it.
#include "particles/ParticleOrigins.h"

#include "foundation/GlobalData.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <new>
#include <string>

namespace ModuleLagrangian {

using namespace tidra;
using ModuleGlobalData::CheckPropertyName;

namespace {

// The hooks live in a function-local static, so they exist from the first call on, whichever of
// SetSubModelKills and DeleteOrigin asks first.
SubModelKills& Kills() {
    static SubModelKills kills;
    return kills;
}

// Builds the stop text from its parts: "DeleteOrigin" and "ERR01" give "DeleteOrigin -
// ModuleLagrangian - ERR01".
void Fail(std::string_view routine, std::string_view number) {
    Stop(std::string(routine) + " - ModuleLagrangian - " + std::string(number));
}

// Identifiers of the global property list that call for the water-quality model.
bool IsWaterQualityProperty(int id) { return (id >= 3 && id <= 16) || id == 19 || id == 20 || id == 24; }

// None of these three identifiers passes IsWaterQualityProperty, so InsertPropertyToList gives
// each a branch of its own.
constexpr int LarvaeID = 23;
constexpr int OilID = 18;
constexpr int FecalColiformsID = 25;

}  // namespace

// Only the hooks that are set replace the stored ones. Each sub-model can therefore register its
// own in a separate call without wiping the other, and an empty hook cannot be used to remove one.
void SetSubModelKills(const SubModelKills& k) {
    if (k.KillOil) Kills().KillOil = k.KillOil;
    if (k.KillWaterQuality) Kills().KillWaterQuality = k.KillWaterQuality;
}

// ---------------------------------------------------------------------------
// Allocation.

void AllocateNewOrigin(Origin*& NewOrigin) {
    try {
        // Running out of memory is turned into the module's own stop, so callers need not test the
        // pointer.
        NewOrigin = new Origin();
    } catch (const std::bad_alloc&) {
        Fail("AllocateNewOrigin", "ERR01");
    }
}

void AllocateNewProperty(OriginProperty*& NewProperty) {
    try {
        NewProperty = new OriginProperty();
    } catch (const std::bad_alloc&) {
        Fail("AllocateNewProperty", "ERR01");
    }
}

// The particle takes the counter's present value and the caller's counter moves on: a counter of 7
// gives particle 7 and leaves 8. With no properties the Concentration and Mass arrays stay
// unallocated and must not be indexed; otherwise both run from 1 to nProperties.
void AllocateNewParticle(Particle*& NewParticle, int nProperties, int& ParticleID) {
    NewParticle = new Particle();
    if (nProperties >= 1) {
        NewParticle->Concentration.Allocate(Bounds<1>{{1}, {nProperties}});
        NewParticle->Mass.Allocate(Bounds<1>{{1}, {nProperties}});
    }
    NewParticle->ID = ParticleID;
    ++ParticleID;
}

// ---------------------------------------------------------------------------
// Insertion.

void InsertPropertyToList(LagrangianObject& Me, Origin& NewOrigin, OriginProperty* NewProperty, bool SetStates) {
    int id = 0;
    // The name is checked before anything is linked, so a refused property never reaches the
    // origin's list or its count.
    if (!CheckPropertyName(NewProperty->Name, &id)) {
        WriteLine("Unknow Property : " + TrimRight(NewProperty->Name));
        ModuleGlobalData::NameRefusedPropertyName("NAME", NewProperty->Name);
        Fail("InsertPropertyToList", "ERR01");
    }
    NewProperty->ID = id;
    NewProperty->Next = nullptr;
    // New properties go to the tail, so the list keeps the order of insertion. That order carries
    // meaning: the i-th property owns index i of each particle's Concentration and Mass, and
    // SameOriginProperties compares lists position by position.
    if (!NewOrigin.FirstProperty) {
        NewOrigin.FirstProperty = NewProperty;
    } else {
        OriginProperty* last = NewOrigin.FirstProperty;
        while (last->Next) last = last->Next;
        last->Next = NewProperty;
    }
    ++NewOrigin.nProperties;

    // Statistics are switched on before the SetStates test, so they are noted even when the caller
    // asks for no model states.
    if (NewProperty->Statistics) {
        NewOrigin.State.Statistics = true;
        Me.State.Statistics = true;
    }
    if (!SetStates) return;
    // Each state is raised on the origin and on the whole instance, and never lowered here.
    // Identifier 10 turns on WQM alone, 23 turns on WQM and Larvae, 18 turns on Oil, and 17 turns
    // on nothing.
    if (IsWaterQualityProperty(id)) {
        NewOrigin.State.WQM = Me.State.WQM = true;
    } else if (id == LarvaeID) {
        NewOrigin.State.WQM = Me.State.WQM = true;
        NewOrigin.State.Larvae = Me.State.Larvae = true;
    } else if (id == OilID) {
        NewOrigin.State.Oil = Me.State.Oil = true;
    } else if (id == FecalColiformsID) {
        NewOrigin.State.T90 = Me.State.T90 = true;
    }
}

void InsertParticleToList(Origin& CurrentOrigin, Particle* NewParticle, bool SetConcentrations) {
    // The property list and the particle's arrays are walked in step, so the arrays must already
    // have room for nProperties values. The particle's Volume must be set before this call,
    // because the mass comes from it: concentration 2 in volume 50 gives mass 100.
    if (SetConcentrations && CurrentOrigin.nProperties > 0) {
        int i = 1;
        for (OriginProperty* p = CurrentOrigin.FirstProperty; p; p = p->Next, ++i) {
            NewParticle->Concentration(i) = p->Concentration;
            NewParticle->Mass(i) = p->Concentration * NewParticle->Volume;
        }
    }
    // Old links are cleared first, so a particle that was linked elsewhere does not drag its
    // former neighbours into this list.
    NewParticle->Next = nullptr;
    NewParticle->Prior = nullptr;
    if (!CurrentOrigin.FirstPartic) {
        CurrentOrigin.FirstPartic = NewParticle;
    } else {
        // The stored tail lets a particle be appended without walking the list.
        Particle* last = CurrentOrigin.LastPartic;
        if (!last) {  // a list linked without the tail: walk to it
            last = CurrentOrigin.FirstPartic;
            while (last->Next) last = last->Next;
        }
        last->Next = NewParticle;
        NewParticle->Prior = last;
    }
    CurrentOrigin.LastPartic = NewParticle;
    ++CurrentOrigin.nParticle;
}

// ---------------------------------------------------------------------------
// Deletion: each unlinks the member it is given.

// The caller's pointer may be the list head itself: it is cleared before the
// list is relinked.
void DeleteProperty(Origin& CurrentOrigin, OriginProperty*& Property) {
    OriginProperty* member = Property;
    const bool head = CurrentOrigin.FirstProperty == member;
    // Properties carry no back link, so the one before the member is found by walking from the
    // head. The head itself has none.
    OriginProperty* before = head ? nullptr : CurrentOrigin.FirstProperty;
    while (before && before->Next != member) before = before->Next;
    Property = nullptr;
    if (head) {
        CurrentOrigin.FirstProperty = member->Next;
    } else if (before) {
        before->Next = member->Next;
    }
    delete member;
    --CurrentOrigin.nProperties;
    if (CurrentOrigin.nProperties == 0) CurrentOrigin.FirstProperty = nullptr;
}

// Particles are linked both ways, so no walk is needed to unlink one. Whether it is the head must
// be found out before Member is cleared, because DeleteOrigin passes FirstPartic itself as Member.
void DeleteParticle(Origin& CurrentOrigin, Particle*& Member) {
    Particle* member = Member;
    const bool head = CurrentOrigin.FirstPartic == member;
    Member = nullptr;
    if (member->Prior) member->Prior->Next = member->Next;
    if (member->Next) member->Next->Prior = member->Prior;
    if (head) CurrentOrigin.FirstPartic = member->Next;
    // The tail steps back with the deletion, since InsertParticleToList hangs the next particle on
    // it.
    if (CurrentOrigin.LastPartic == member) CurrentOrigin.LastPartic = member->Prior;
    delete member;
    --CurrentOrigin.nParticle;
    if (CurrentOrigin.nParticle == 0) CurrentOrigin.FirstPartic = CurrentOrigin.LastPartic = nullptr;
}

// Ends the origin's sub-models first, then frees its properties and particles, and last the origin
// itself. The origin owns all of these, so anything meant to survive must be detached from it
// beforehand, as MergeOldWithNewOrigins does.
void DeleteOrigin(Origin*& Head, Origin*& Member, int& Count) {
    Origin* member = Member;
    const bool head = Head == member;
    Origin* before = head ? nullptr : Head;
    while (before && before->Next != member) before = before->Next;
    // Member and Head may be the same variable, as in MergeOldWithNewOrigins. Clearing Member
    // before Head is set keeps the rest of the list; the other way round the new head would be
    // wiped.
    Member = nullptr;
    if (head) Head = member->Next;
    int stat = SUCCESS_;
    // A hook is needed only when the origin really has the sub-model object. In that case an
    // unregistered hook stops the run just as a failing one does, rather than dropping the object
    // silently.
    if (member->ObjOil) {
        if (Kills().KillOil) Kills().KillOil(*member, &stat);
        if (stat != SUCCESS_ || !Kills().KillOil) Fail("DeleteOrigin", "ERR01");
    }
    if (member->ObjWaterQuality) {
        if (Kills().KillWaterQuality) Kills().KillWaterQuality(*member, &stat);
        if (stat != SUCCESS_ || !Kills().KillWaterQuality) Fail("DeleteOrigin", "ERR02");
    }
    while (member->FirstProperty) DeleteProperty(*member, member->FirstProperty);
    while (member->FirstPartic) DeleteParticle(*member, member->FirstPartic);
    if (before) before->Next = member->Next;
    member->Next = nullptr;
    delete member;
    --Count;
    if (Count == 0) Head = nullptr;
}

// ---------------------------------------------------------------------------
// Emission words.

void ConstructEmissionType(LagrangianObject& Me, Origin& NewOrigin, std::string_view EmissionSpatial,
                           std::string_view EmissionTemporal, bool Editor) {
    // The words are compared exactly once trimmed, so "point" is refused where "Point" is taken.
    const std::string spatial = Trim(EmissionSpatial);
    const std::string temporal = Trim(EmissionTemporal);
    const std::string name = Trim(NewOrigin.Name);
    if (spatial == "Point") {
        NewOrigin.EmissionSpatial = 1;
    } else if (spatial == "Accident") {
        NewOrigin.EmissionSpatial = 2;
    } else if (spatial == "Box") {
        NewOrigin.EmissionSpatial = 3;
    } else {
        WriteLine("Unknown Spatial Emission type " + spatial);
        WriteLine("Valid option [1] :Point");
        WriteLine("Valid option [2] :Box");
        WriteLine("Valid option [3] :Accident");
        WriteLine("Origin           :" + name);
        ModuleEnterData::NameRefusedChoice("EMISSION_SPATIAL", "Point, Box, Accident", "origin " + Trim(name));
        Fail("ConstructEmissionType", "ERR01");
    }
    if (temporal == "Continuous") {
        NewOrigin.EmissionTemporal = 1;
    } else if (temporal == "Instantaneous") {
        NewOrigin.EmissionTemporal = 2;
    } else {
        WriteLine("Unknown Temporal Emission type " + temporal);
        WriteLine("Valid option [1] :Continuous");
        WriteLine("Valid option [2] :Instantaneous");
        WriteLine("Origin           :" + name);
        ModuleEnterData::NameRefusedChoice("EMISSION_TEMPORAL", "Continuous, Instantaneous", "origin " + Trim(name));
        Fail("ConstructEmissionType", "ERR01");
    }
    // The two words are checked together only after both have been turned into codes: 1 here is
    // Continuous and 2 is Accident.
    if (NewOrigin.EmissionTemporal == 1 && NewOrigin.EmissionSpatial == 2) {
        WriteLine("Cant emit particle in continous as accident");
        WriteLine("Origin :" + name);
        const std::string where = "origin " + name;
        platform::NoteSubject({.Keyword = "EMISSION_TEMPORAL", .Where = where,
                               .Why = "an Accident is let go at once: Instantaneous, with POINT_VOLUME",
                               .With = "EMISSION_SPATIAL"});
        Fail("ConstructEmissionType", "ERR02");
    }
    // The editor may choose Box before a box file is open; a run needs ObjParticBox by now.
    if (!Editor && NewOrigin.EmissionSpatial == 3 && !Me.ObjParticBox) {
        WriteLine("Cant emit particle in a box, once keyword PARTIC_BOX wasnt given");
        WriteLine("Origin :" + name);
        const std::string where = "origin " + name;
        platform::NoteSubject({.Keyword = "EMISSION_SPATIAL", .Where = where,
                               .Why = BoxNeedsBoxFileText,
                               .With = "PARTIC_BOX"});
        Fail("ConstructEmissionType", "ERR03");
    }
}

// ---------------------------------------------------------------------------
// Groups.

bool SameOriginProperties(const Origin& OriginA, const Origin& OriginB) {
    // Unequal counts settle the matter early. With equal counts the names must agree in order too,
    // so lists A, B and B, A count as different, while two empty lists count as the same.
    if (OriginA.nProperties != OriginB.nProperties) return false;
    const OriginProperty* a = OriginA.FirstProperty;
    const OriginProperty* b = OriginB.FirstProperty;
    for (; a && b; a = a->Next, b = b->Next)
        if (TrimRight(a->Name) != TrimRight(b->Name)) return false;
    return true;
}

// Numbers the groups from 1 in the order their identifiers first appear among the origins. Origins
// with groups 5, 2, 5 give nGroups 2, GroupIDs 5 and 2, and nOriginsGroup 2 and 1.
void VerifyOriginProperties(LagrangianObject& Me) {
    std::vector<int> ids;
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
        bool known = false;
        for (int id : ids) known = known || id == o->GroupID;
        if (!known) ids.push_back(o->GroupID);
    }
    Me.nGroups = static_cast<int>(ids.size());
    const Bounds<1> groups{{1}, {Me.nGroups}};
    // The zero fill matters for nOriginsGroup, which is counted up from it below.
    for (Array1D<int>* a : {&Me.Data1DVGroup, &Me.Data2DVGroup, &Me.Data3DVGroup, &Me.GroupVGroup, &Me.GroupIDs,
                            &Me.nOriginsGroup})
        a->Allocate(groups, 0);
    for (int g = 1; g <= Me.nGroups; ++g) Me.GroupIDs(g) = ids[g - 1];

    for (int g = 1; g <= Me.nGroups; ++g) {
        const Origin* reference = nullptr;
        for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
            if (o->GroupID != Me.GroupIDs(g)) continue;
            ++Me.nOriginsGroup(g);
            // The first origin of a group is the yardstick for the others, so comparing each with
            // it is enough to make the whole group agree.
            if (!reference) {
                reference = o;
            } else if (!SameOriginProperties(*reference, *o)) {
                WriteLine("Origins in the same Group but with different properties");
                WriteLine("First   Origin :" + Trim(reference->Name));
                WriteLine("Current Origin :" + Trim(o->Name));
                WriteLine("Group ID       :", Me.GroupIDs(g));
                Fail("VerifyOriginProperties", "ERR01");
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Old origins.

void MergeOldWithNewOrigins(LagrangianObject& Me) {
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        // Only origins marked Old look for a partner, which is the first old origin with the same
        // trimmed name.
        if (!o->Old) continue;
        const std::string name = Trim(o->Name);
        Origin* partner = Me.FirstOldOrigin;
        while (partner && Trim(partner->Name) != name) partner = partner->Next;
        if (partner) {
            if (!SameOriginProperties(*partner, *o)) {
                WriteLine("The Properties from the Old and Current Origin are different");
                WriteLine("Old Origin Name: " + name);
                Fail("MergeOldWithNewOrigins", "ERR02");
            }
            // The particles and the oil object are moved, not copied, and replace what the current
            // origin holds. The merge therefore belongs before this origin emits anything.
            o->nParticle = partner->nParticle;
            o->FirstPartic = partner->FirstPartic;
            o->LastPartic = partner->LastPartic;
            o->ObjOil = partner->ObjOil;
            // The partner must let go of what was taken over: the old origins are deleted at the
            // end, and DeleteOrigin would free these particles and kill the oil object. A
            // water-quality object is not moved and ends with its partner.
            partner->nParticle = 0;
            partner->FirstPartic = partner->LastPartic = nullptr;
            partner->ObjOil = nullptr;
            // Particles emitted from now on follow the identifiers taken over.
            for (const Particle* p = o->FirstPartic; p; p = p->Next)
                if (p->ID >= o->NextParticID) o->NextParticID = p->ID + 1;
        }
        // This test stands outside the partner branch, so an old origin with oil also stops the
        // run when no partner was found. Without oil, a missing partner leaves the origin as it
        // was.
        if (o->State.Oil && !o->ObjOil) {
            WriteLine("No oil state in the initial particle file for Origin : " + name);
            Fail("MergeOldWithNewOrigins", "ERR03");
        }
    }
    while (Me.FirstOldOrigin) DeleteOrigin(Me.FirstOldOrigin, Me.FirstOldOrigin, Me.nOldOrigins);
}

// ---------------------------------------------------------------------------
// Overlay velocity.

void AllocateOverlayVelocity(LagrangianObject& Me) {
    // Without an overlay velocity the two fields are left alone, so readers must test the same
    // flag first.
    if (!Me.OverlayVelocity) return;
    Me.OverlayU.Allocate(BoundsOf(Me.Size));
    Me.OverlayV.Allocate(BoundsOf(Me.Size));
}

}  // namespace ModuleLagrangian

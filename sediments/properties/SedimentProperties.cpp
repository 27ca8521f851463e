// ModuleSedimentProperties: the instance record's lists, the status and the
// four locks.
#include "sediments/properties/SedimentProperties.h"

namespace ModuleSedimentProperties {

using namespace tidra;

// Only the two lists are freed by hand; raw pointers such as ObjInterface and
// ObjAdvectionDiffusion are not released here, so that must happen before the record is deleted.
SedimentPropertiesObject::~SedimentPropertiesObject() {
    for (SedimentProperty* p = FirstProperty; p;) {
        // The link is read before the delete, since the node's memory is gone afterwards.
        SedimentProperty* next = p->Next;
        delete p;
        p = next;
    }
    // Rates hold copies of their properties' identities, not pointers, so the properties can go
    // first.
    for (SedimentRate* r = FirstSedimentRate; r;) {
        SedimentRate* next = r->Next;
        delete r;
        r = next;
    }
}

const LockTexts& SedimentPropertiesLocks() {
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const LockTexts texts = MakeLockTexts(LockTemplate{
        .Module = "ModuleSedimentProperties", .Deassociate = "DeassociateAppSedProperties", .WriteUnlockTail = "  "});
    return texts;
}

void Ready(SedimentPropertiesHandle ObjSedimentProperties, int& ready) {
    ready = ReadyState(HeaderOf(ObjSedimentProperties));
}

void Write_Lock(SedimentPropertiesHandle o) { tidra::Write_Lock(HeaderOf(o), SedimentPropertiesLocks()); }
void Write_Unlock(SedimentPropertiesHandle o) { tidra::Write_Unlock(HeaderOf(o), SedimentPropertiesLocks()); }
void Read_Lock(SedimentPropertiesHandle o) { tidra::Read_Lock(HeaderOf(o), SedimentPropertiesLocks()); }
void Read_Unlock(SedimentPropertiesHandle o) { tidra::Read_Unlock(HeaderOf(o), SedimentPropertiesLocks()); }

}  // namespace ModuleSedimentProperties

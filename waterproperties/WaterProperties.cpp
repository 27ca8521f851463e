// ModuleWaterProperties: the instance record's lifetime, its status and locks,
// and the holder steps.
#include "waterproperties/WaterPropertiesRecords.h"

namespace ModuleWaterProperties {

using namespace tidra;

// The record owns its three singly linked lists and frees them node by node. Each loop reads Next
// before the delete, because the node's memory is gone afterwards; an empty list has a null head
// and its loop is skipped.
WaterPropertiesInstance::~WaterPropertiesInstance() {
    for (WaterProperty* p = FirstProperty; p;) {
        WaterProperty* next = p->Next;
        delete p;
        p = next;
    }
    for (WqRate* r = FirstWqRate; r;) {
        WqRate* next = r->Next;
        delete r;
        r = next;
    }
    for (DischargeTrackingSerie* s = DischargeTrackingSeries; s;) {
        DischargeTrackingSerie* next = s->Next;
        delete s;
        s = next;
    }
}

const LockTexts& WaterPropertiesLocks() {
    // Built by the lambda on the first call only; later calls return a reference to the same
    // table, which lives until the program ends.
    static const LockTexts texts = [] {
        // The template has to fill the table first, as the assignments below replace just the
        // Explanation of four checks.
        LockTexts t = MakeLockTexts(LockTemplate{.Module = "ModuleWaterProperties",
                                                 .Deassociate = "DeassociateAppWaterProperties",
                                                 .ErrorWord = "FATAL_ error."});
        // This module's explaining lines end without a blank.
        t[LockCheck::WriteLockReadLocked].Explanation = "FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK.";
        t[LockCheck::WriteUnlockNotWriteLocked].Explanation = "FATAL_ error. Number of writers.";
        t[LockCheck::ReadUnlockNotReadLocked].Explanation = "FATAL_ error. Number of readers.";
        t[LockCheck::ReadUnlockNegativeReaders].Explanation = "FATAL_ error. Negative number of readers.";
        return t;
    }();
    return texts;
}

void Ready(WaterPropertiesHandle WaterPropertiesID, int& ready) { ready = ReadyState(HeaderOf(WaterPropertiesID)); }

// The tidra:: qualifier matters in these four wrappers: a plain name would find the wrapper itself
// ahead of the one the using directive brings in.
void Write_Lock(WaterPropertiesHandle WaterPropertiesID) {
    tidra::Write_Lock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks());
}
void Write_Unlock(WaterPropertiesHandle WaterPropertiesID) {
    tidra::Write_Unlock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks());
}
void Read_Lock(WaterPropertiesHandle WaterPropertiesID) {
    tidra::Read_Lock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks());
}
void Read_Unlock(WaterPropertiesHandle WaterPropertiesID) {
    tidra::Read_Unlock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks());
}

void AssociateWaterProperties(WaterPropertiesHandle WaterPropertiesID, WaterPropertiesHandle& ObjWaterProperties) {
    AssociateAppHolder(WaterPropertiesID, ObjWaterProperties);
}

// Taken by reference so that the caller's own variable can be cleared.
void DeassociateAppWaterProperties(WaterPropertiesHandle& WaterPropertiesID) {
    DeassociateHolder(WaterPropertiesID, WaterPropertiesLocks());
}

// Identifier 2 gives 35, while an unlisted one, such as 3 or -1, gives 0 with no error, so the
// result cannot reveal an unknown identifier.
float DefaultPropertyValue(int IDNumber) {
    switch (IDNumber) {
        case 1: return 11.0f;  // temperature
        case 2: return 35.0f;  // salinity
        default: return 0.0f;
    }
}

}  // namespace ModuleWaterProperties

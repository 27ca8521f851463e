// ModuleSedimentProperties: the public queries, the release of a lent view and
// the time step of a property under a variable model time step.
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "sediments/properties/SedimentProperties.h"

namespace ModuleSedimentProperties {

using namespace tidra;
namespace ED = ModuleEnterData;

// Answers queries about the sediment property object, ends a view it lent and refreshes a
// property's time step. Most queries run a small lambda through CopyUnderReadLock, so the read
// lock lasts only as long as the copy. GetSedimentConcentration is the exception: on success it
// returns with the read lock still held, and the caller must finish with UngetSedimentProperties.
// This function only passes on the lock flags kept in the object's header.
void GetSedimentPropertiesStatus(SedimentPropertiesHandle ObjSedimentProperties, bool* Exists, bool* ReadLocked,
                                 bool* WriteLocked) {
    LockFlags(HeaderOf(ObjSedimentProperties), Exists, ReadLocked, WriteLocked);
}

void GetSedimentPropertiesNumber(SedimentPropertiesHandle ObjSedimentProperties, int& Number, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjSedimentProperties), SedimentPropertiesLocks(), STAT,
                      [&] { Number = ObjSedimentProperties->PropertiesNumber; });
}

// Finds the property by its ID number alone. Each successful call leaves one read lock on the
// object, to be matched by one UngetSedimentProperties call.
void GetSedimentConcentration(SedimentPropertiesHandle ObjSedimentProperties, Array3DView<const float>& Concentration,
                              int PropertyXIDNumber, int& KUB, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjSedimentProperties), STAT)) return;
    Read_Lock(ObjSedimentProperties);
    SedimentProperty* property = nullptr;
    int stat = SUCCESS_;
    Search_Property(ObjSedimentProperties, property, std::nullopt, PropertyXIDNumber, &stat);
    if (stat != SUCCESS_) {
        // Nothing lent: the lock goes back at once.
        Read_Unlock(ObjSedimentProperties);
        SetStat(STAT, stat);
        return;
    }
    // From here the read lock deliberately stays on, because the caller now looks straight into
    // the property's own array.
    Concentration = property->Concentration;
    KUB = ObjSedimentProperties->WorkSize.KUB;
    SetStat(STAT, SUCCESS_);
}

void GetSedimentPropertiesDT(SedimentPropertiesHandle ObjSedimentProperties, const float*& SedimentDT, int* STAT) {
    // Hands out the address of the member, not a copy, so the caller sees later changes of the
    // step. The pointer is good only while the object lives.
    CopyUnderReadLock(HeaderOf(ObjSedimentProperties), SedimentPropertiesLocks(), STAT,
                      [&] { SedimentDT = &ObjSedimentProperties->SedimentDT; });
}

// An unknown name stops the run here, so ask SedimentPropertyExists first when the name may be
// absent.
void GetSedPropertyDT(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName, float& PropertyDT,
                      int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjSedimentProperties), SedimentPropertiesLocks(), STAT, [&] {
        SedimentProperty* property = nullptr;
        int stat = SUCCESS_;
        Search_Property(ObjSedimentProperties, property, PropertyName, std::nullopt, &stat);
        if (stat != SUCCESS_) Stop("GetSedPropertyDT - ModuleSedimentProperties. ERR01");
        PropertyDT = property->DTInterval;
    });
}

void UngetSedimentProperties(SedimentPropertiesHandle ObjSedimentProperties, Array3DView<const float>& Array,
                             int* STAT) {
    GiveBackView(HeaderOf(ObjSedimentProperties), Array, STAT, SedimentPropertiesLocks());
}

// The answer starts as false and turns true only when the search succeeds. A failed search is an
// ordinary answer here, not a stop.
bool SedimentPropertyExists(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName, int* STAT) {
    bool exists = false;
    CopyUnderReadLock(HeaderOf(ObjSedimentProperties), SedimentPropertiesLocks(), STAT, [&] {
        SedimentProperty* property = nullptr;
        int stat = SUCCESS_;
        Search_Property(ObjSedimentProperties, property, PropertyName, std::nullopt, &stat);
        exists = stat == SUCCESS_;
    });
    return exists;
}

void TimeStepActualization(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    bool variable = false;
    int stat = -1;
    ModuleTime::GetVariableDT(ObjSedimentProperties->ObjTime, &variable, &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, "TimeStepActualization; SedimentProperties. ERR02");
    // Under a fixed step the property keeps its own interval. Under a variable one an interval of
    // 3600 becomes 60 if SedimentDT is 60.
    if (variable) PropertyX.DTInterval = ObjSedimentProperties->SedimentDT;
}

}  // namespace ModuleSedimentProperties

// ModuleWaterProperties: the accessors (lent fields and scalar answers), the
// property search and the two lists of identifiers that may be particulate or
// count as suspended matter.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "transport/AdvectionDiffusion.h"

#include <algorithm>
#include <array>

namespace ModuleWaterProperties {

using namespace tidra;

namespace {


// Runs work under a read lock that stays taken (the lend of a view); a stop
// inside work gives the lock back quietly.
template <class F>
void LendUnderReadLock(WaterPropertiesHandle WaterPropertiesID, F&& work) {
    // The lock is taken before the guard below exists, so a stop raised by Read_Lock itself does
    // not give back a lock that was not taken.
    Read_Lock(WaterPropertiesID);
    ScopeExit drop([&] {
        // A normal exit skips this and leaves the lock with the caller, who ends it through
        // UngetWaterProperties.
        if (Unwinding()) DropReadLockQuietly(HeaderOf(WaterPropertiesID));
    });
    std::forward<F>(work)();
}

// A property that takes its boundary values from a father model: the fifth
// code of the transport module's list.
bool TakesFatherValues(const WaterProperty& p) {
    // Only the fifth code is asked for, so the number stays the transport module's own and is not
    // written down a second time here.
    int subModel = 0;
    ModuleAdvectionDiffusion::GetBoundaryConditionList(nullptr, nullptr, nullptr, nullptr, &subModel);
    return p.AdvDiff.BoundaryCondition == subModel;
}

}  // namespace

// ---------------------------------------------------------------------------
// The identifier lists.

bool CheckParticulateProperty(int IDNumber) {
    // Construct_ID uses this list twice: as the value of PARTICULATE when the keyword is absent,
    // and as the check on a value that is given.
    static constexpr std::array<int, 14> particulate{5, 9, 17, 21, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40};
    return std::find(particulate.begin(), particulate.end(), IDNumber) != particulate.end();
}

// Apart from the particulate list although they overlap: 5, 9 and 17 are in both, 3 only in this
// one and 30 only in the other. Passing one check says nothing about the other.
bool CheckSPMProperty(int IDNumber) {
    static constexpr std::array<int, 7> suspended{3, 4, 5, 9, 17, 23, 41};
    return std::find(suspended.begin(), suspended.end(), IDNumber) != suspended.end();
}

// ---------------------------------------------------------------------------
// The property search.

void Search_Property(WaterPropertiesHandle WaterPropertiesID, WaterProperty*& PropertyX,
                     std::optional<std::string_view> PropertyName, std::optional<int> IDNumber, int* STAT) {
    // Cleared first, so a search that fails leaves a null pointer and not the caller's old one.
    PropertyX = nullptr;
    // A null handle counts as an empty list and ends in NOT_FOUND_ERR_.
    WaterProperty* first = WaterPropertiesID ? WaterPropertiesID->FirstProperty : nullptr;
    if (PropertyName) {
        // Both names are brought to the same width before they are compared, so trailing blanks do
        // not matter. Leading blanks are dropped from the wanted name only.
        const std::string wanted = CutPad(AdjustLeft(*PropertyName), TextWidth);
        // Stops at the first match: of two properties with one name, the one read earlier is
        // found.
        for (WaterProperty* p = first; p && !PropertyX; p = p->Next)
            if (CutPad(p->ID.Name, TextWidth) == wanted) PropertyX = p;
    } else if (IDNumber) {
        // Reached only without a name. When both are given the name does the search, and the
        // number is just compared afterwards.
        for (WaterProperty* p = first; p && !PropertyX; p = p->Next)
            if (p->ID.IDNumber == *IDNumber) PropertyX = p;
    }
    if (!PropertyX) {
        SetStat(STAT, NOT_FOUND_ERR_);
        return;
    }
    // A name and a number that belong to different properties stop the run; no status goes back to
    // the caller for it.
    if (PropertyName && IDNumber && PropertyX->ID.IDNumber != *IDNumber) {
        WriteEmptyLine();
        WriteLine("The property Name is not consistent with the ID number");
        Stop("subroutine Search_Property; module ModuleWaterProperties. ERR01.");
    }
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Answers copied out under a read lock given back at once.

void GetWaterPropertiesStatus(WaterPropertiesHandle WaterPropertiesID, bool* Exists, bool* ReadLocked,
                              bool* WriteLocked) {
    LockFlags(HeaderOf(WaterPropertiesID), Exists, ReadLocked, WriteLocked);
}

void GetWaterPropertiesNumber(WaterPropertiesHandle WaterPropertiesID, int& Number, int* STAT) {
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks(), STAT,
                      [&] { Number = WaterPropertiesID->PropertiesNumber; });
}

void GetReferenceDensity(WaterPropertiesHandle WaterPropertiesID, float& ReferenceDensity, int* STAT) {
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks(), STAT,
                      [&] { ReferenceDensity = WaterPropertiesID->ReferenceDensity; });
}

void GetSubModelProperties(WaterPropertiesHandle WaterPropertiesID, bool& SubModelProperties, int& Number,
                           int* STAT) {
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks(), STAT, [&] {
        // Counting starts from zero whatever the caller passed in, and SubModelProperties follows
        // from the count.
        Number = 0;
        for (const WaterProperty* p = WaterPropertiesID->FirstProperty; p; p = p->Next)
            if (TakesFatherValues(*p)) ++Number;
        SubModelProperties = Number > 0;
    });
}

void GetSubModelPropertyNames(WaterPropertiesHandle WaterPropertiesID, std::vector<std::string>& Names, int* STAT) {
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks(), STAT, [&] {
        std::size_t n = 0;
        // Names is filled up to the size it arrives with and does not grow; entries past the last
        // match keep their old text. GetSubModelProperties gives the count to size it with.
        for (const WaterProperty* p = WaterPropertiesID->FirstProperty; p && n < Names.size(); p = p->Next)
            if (TakesFatherValues(*p)) Names[n++] = CutPad(TrimRight(p->ID.Name), TextWidth);
    });
}

bool WaterPropertyExists(WaterPropertiesHandle WaterPropertiesID, std::string_view PropertyName, int* STAT) {
    bool exists = false;
    CopyUnderReadLock(HeaderOf(WaterPropertiesID), WaterPropertiesLocks(), STAT, [&] {
        WaterProperty* p = nullptr;
        int stat = 0;
        // The search reports into its own stat, so an absent property comes out as false and not
        // as an error in the caller's STAT.
        Search_Property(WaterPropertiesID, p, PropertyName, std::nullopt, &stat);
        exists = stat == SUCCESS_;
    });
    return exists;
}

// ---------------------------------------------------------------------------
// Lent fields: each view lent keeps one read lock until its release.

void GetConcentration(WaterPropertiesHandle WaterPropertiesID, View3D& Concentration, int IDNumber,
                      std::string* Units, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(WaterPropertiesID), STAT)) return;
    WaterProperty* p = nullptr;
    int stat = 0;
    // Taken before the list is walked and, when the property is found, kept for the lent view. The
    // failing path lends nothing and so has to give the lock back itself.
    Read_Lock(WaterPropertiesID);
    Search_Property(WaterPropertiesID, p, std::nullopt, IDNumber, &stat);
    if (stat != SUCCESS_) {
        Read_Unlock(WaterPropertiesID);
        SetStat(STAT, NOT_FOUND_ERR_);
        return;
    }
    Concentration = p->Concentration;
    // The size of the caller's string on entry sets the width of the answer, so it must be sized
    // before the call.
    if (Units) *Units = CutPad(p->ID.Units, Units->size());
    SetStat(STAT, SUCCESS_);
}

void GetDensity(WaterPropertiesHandle WaterPropertiesID, View3D& Density, const ModuleTime::DateTime& Time,
                int* STAT) {
    Gated(Gate::Accessor, HeaderOf(WaterPropertiesID), STAT, [&] {
        LendUnderReadLock(WaterPropertiesID, [&] {
            // A variable density is brought up to Time before it is lent; otherwise the field goes
            // out as it stands. A stop inside ModifyDensity gives the lock back through
            // LendUnderReadLock.
            if (WaterPropertiesID->DensityVariable) ModifyDensity(WaterPropertiesID, Time);
            Density = WaterPropertiesID->Density;
        });
    });
}

void GetSPM(WaterPropertiesHandle WaterPropertiesID, View3D& SPM, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(WaterPropertiesID), STAT)) return;
    // Tested before any lock is taken, so a refusal leaves nothing to release.
    if (!WaterPropertiesID->SPMOn) {
        SetStat(STAT, NOT_FOUND_ERR_);
        return;
    }
    LendUnderReadLock(WaterPropertiesID, [&] { SPM = WaterPropertiesID->SPMField; });
    SetStat(STAT, SUCCESS_);
}

void GetTopRadiationFields(WaterPropertiesHandle WaterPropertiesID, View3D* ShortWaveRadiation,
                           View3D* LongWaveRadiation, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(WaterPropertiesID), STAT)) return;
    if (!WaterPropertiesID->RadiationOn) {
        SetStat(STAT, NOT_FOUND_ERR_);
        return;
    }
    // Comes after the RadiationOn test: with radiation off the answer is NOT_FOUND_ERR_ even when
    // neither field was asked for.
    if (!ShortWaveRadiation && !LongWaveRadiation) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    // Each field takes a read lock of its own. A caller who asks for both must call
    // UngetWaterProperties twice, once for each view.
    if (ShortWaveRadiation)
        LendUnderReadLock(WaterPropertiesID, [&] { *ShortWaveRadiation = WaterPropertiesID->ShortWaveRadiation; });
    if (LongWaveRadiation)
        LendUnderReadLock(WaterPropertiesID, [&] { *LongWaveRadiation = WaterPropertiesID->LongWaveRadiation; });
    SetStat(STAT, SUCCESS_);
}

void UngetWaterProperties(WaterPropertiesHandle WaterPropertiesID, View3D& View, int* STAT) {
    GiveBackView(HeaderOf(WaterPropertiesID), View, STAT, WaterPropertiesLocks());
}

}  // namespace ModuleWaterProperties

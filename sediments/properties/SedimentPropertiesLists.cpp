// ModuleSedimentProperties: the property and rate lists read block by block
// from the data file, the identity, state and values of a property, and the
// look-ups in the property list.
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/properties/SedimentProperties.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MAP = ModuleMap;
namespace HMAP = ModuleHorizontalMap;

namespace {

constexpr std::string_view Client = "ModuleSedimentProperties";
constexpr std::string_view NoDescription = "No description was given.";

template <class T>
ED::GetDataOptions<T> InBlock(std::string_view keyword, std::optional<T> defaultValue = std::nullopt) {
    // FromBlock ties the read to the block extracted last, so readers using these options belong
    // inside a block walk. Without a default, a missing keyword shows up as a found count of 0.
    return {.SearchType = ED::FromBlock, .Keyword = keyword, .Default = defaultValue, .Client = Client};
}

// A text keyword of the current block into width characters; returns the
// found count and leaves GetData's status in stat.
int ReadText(SedimentPropertiesObject& Me, std::string& value, std::size_t width, std::string_view keyword,
             int& stat, std::optional<std::string_view> defaultValue = std::nullopt) {
    int found = 0;
    ED::GetData(value, width, Me.ObjEnterData, found, InBlock<std::string_view>(keyword, defaultValue), &stat);
    return found;
}

// The block lock of a walk, released quietly when a stop unwinds through it.
struct BlockLockRelease {
    ED::EnterDataHandle File;
    // A reference, because the number is still 0 when the guard is made and is filled in later by
    // the block extraction. A copy would never match the lock's owner.
    const int& ClientNumber;
    ~BlockLockRelease() {
        if (Unwinding() && File && File->BlockLock && File->BlockClientNumber == ClientNumber) {
            File->BlockLock = false;
            File->BlockClientNumber = NullInt;
        }
    }
};

// The stops of a list walk.
struct WalkTexts {
    std::string Unlock, BlockEnd, Search;
};

// Builds one record per block between the markers with build(), in file order.
template <class Build>
void WalkBlocks(SedimentPropertiesObject& Me, std::string_view begin, std::string_view end, const WalkTexts& t,
                Build&& build) {
    ED::EnterDataHandle file = Me.ObjEnterData;
    int client = 0;
    // Declared after the handle and the client number, so it is destroyed before them and its
    // reference stays valid.
    BlockLockRelease release{file, client};
    for (;;) {
        bool found = false;
        int stat = 0;
        ED::ExtractBlockFromBuffer(file, client, begin, end, found, nullptr, nullptr, &stat);
        if (stat == SUCCESS_ && found) {
            build();
            continue;
        }
        if (stat == SUCCESS_) {
            ED::Block_Unlock(file, client, &stat);
            if (stat != SUCCESS_) Stop(t.Unlock);
            return;
        }
        if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer. ");
            Stop(t.BlockEnd);
        }
        Stop(t.Search);
    }
}

// Appends a record at the tail of a list; the first append sets the count to 1.
template <class Node>
void Append(Node*& first, Node*& last, int& count, Node* node) {
    if (!first) {
        count = 1;
        first = node;
        last = node;
        return;
    }
    node->Prev = last;
    last->Next = node;
    last = node;
    ++count;
}

std::string IDStop(std::string_view code) {
    return std::string("Subroutine Construct_ID; ModuleSedimentProperties. ERR").append(code).append(".");
}

std::string RateIDStop(std::string_view code) {
    return std::string("Subroutine Construct_SedimentRateID; ModuleSedimentProperties. ERR").append(code).append(".");
}

std::string ValuesStop(std::string_view code) {
    return std::string("Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR").append(code);
}

// The stops of one property of a rate.
struct RatePropertyTexts {
    std::string_view Keyword;
    std::string LookUp, Absent;
    std::string_view UnknownLine;
    std::string Unknown, NotInModule;
};

// A property of a rate: its name, its identifier in the global list, and a
// property of the module's list with that identifier.
void ReadRateProperty(SedimentPropertiesObject& Me, PropertyID& property, const RatePropertyTexts& t) {
    int stat = 0;
    const int found = ReadText(Me, property.Name, TextLength, t.Keyword, stat);
    if (stat != SUCCESS_) Stop(t.LookUp);
    if (found == 0) Stop(t.Absent);
    int id = 0;
    if (!ModuleGlobalData::CheckPropertyName(property.Name, &id)) {
        WriteEmptyLine();
        WriteLine(t.UnknownLine);
        ModuleGlobalData::NameRefusedPropertyName(t.Keyword, property.Name);
        Stop(t.Unknown);
    }
    property.IDNumber = id;
    SedimentProperty* declared = nullptr;
    // The search goes by identifier alone, with no name given, so the spelling in the property's
    // own block plays no part.
    Search_Property(&Me, declared, std::nullopt, id, &stat);
    if (stat != SUCCESS_) Stop(t.NotInModule);
}

}  // namespace

// ---------------------------------------------------------------------------
// The property list.

void Construct_PropertyList(SedimentPropertiesObject& Me, std::string_view BlockBegin, std::string_view BlockEnd) {
    static const WalkTexts texts{"Subroutine Construct_PropertyList; ModuleSedimentProperties. ERR01.",
                                 "Subroutine Construct_PropertyList; ModuleSedimentProperties. ERR02.",
                                 "Subroutine Construct_PropertyList; ModuleSedimentProperties. ERR03."};
    WalkBlocks(Me, BlockBegin, BlockEnd, texts, [&] {
        SedimentProperty* property = nullptr;
        Construct_Property(Me, property);
        Add_Property(Me, property);
    });
}

// The identity comes first because the state and the values both depend on its identifier, through
// the particulate check and the code constants. The unique_ptr frees a half-built record if a stop
// unwinds out of a step. The caller gets the pointer, and with it the ownership, only after the
// last step.
void Construct_Property(SedimentPropertiesObject& Me, SedimentProperty*& NewProperty) {
    std::unique_ptr<SedimentProperty> property(new (std::nothrow) SedimentProperty());
    if (!property) Stop("Subroutine Construct_Property; ModuleSedimentProperties. ERR00.");
    Construct_ID(Me, *property);
    Construct_State(Me, *property);
    Construct_PropertyValues(Me, *property);
    Construct_Evolution(Me, *property);
    Construct_OutPut(Me, *property);
    NewProperty = property.release();
}

// NAME and UNITS must be in the block, while DESCRIPTION falls back to a fixed text.
// CheckPropertyName both accepts the name and fills in the identifier used by the later steps.
void Construct_ID(SedimentPropertiesObject& Me, SedimentProperty& NewProperty) {
    PropertyID& id = NewProperty.ID;
    int stat = 0;
    int found = ReadText(Me, id.Name, TextLength, "NAME", stat);
    if (stat != SUCCESS_) Stop(IDStop("01"));
    if (found == 0) Stop(IDStop("02"));
    if (!ModuleGlobalData::CheckPropertyName(id.Name, &id.IDNumber)) {
        WriteEmptyLine();
        WriteLine("The property name is not recognised by the model.");
        ModuleGlobalData::NameRefusedPropertyName("NAME", id.Name);
        Stop(IDStop("03"));
    }
    found = ReadText(Me, id.Units, TextLength, "UNITS", stat);
    if (stat != SUCCESS_) Stop(IDStop("04"));
    if (found == 0) Stop("Property without units - Subroutine Construct_ID; ModuleSedimentProperties. ERR05.");
    ReadText(Me, id.Description, TextLength, "DESCRIPTION", stat, NoDescription);
    if (stat != SUCCESS_) Stop(IDStop("06"));
}

void Add_Property(SedimentPropertiesObject& Me, SedimentProperty* NewProperty) {
    Append(Me.FirstProperty, Me.LastProperty, Me.PropertiesNumber, NewProperty);
}

// ---------------------------------------------------------------------------
// State and values of a property.

void Construct_State(SedimentPropertiesObject& Me, SedimentProperty& NewProperty) {
    int found = 0, stat = 0;
    ED::GetData(NewProperty.Particulate, Me.ObjEnterData, found, InBlock<bool>("PARTICULATE"), &stat);
    if (stat != SUCCESS_) Stop("Subroutine Construct_State;  ModuleSedimentProperties. ERR01.");
    const bool mayBeParticulate = Check_Particulate_Property(NewProperty.ID.IDNumber);
    if (found == 0) NewProperty.Particulate = mayBeParticulate;
    if (NewProperty.Particulate && !mayBeParticulate) {
        WriteLine("This property can not be used in the PARTICULATE computing: " + CutPad(NewProperty.ID.Name, TextLength));
        Stop("Subroutine Construct_State; ModuleSedimentProperties. ERR02.");
    }
}

// Fallback for both DEFAULTVALUE and DEFAULTBOUNDARY. Identifiers other than 1 and 2 start from
// zero.
float SedimentPropertyCodeConstant(const SedimentProperty& Property) {
    switch (Property.ID.IDNumber) {
        case 1: return 11.0f;  // temperature
        case 2: return 35.0f;  // salinity
        default: return 0.0f;
    }
}

// Borrows the boundary and water maps, reads the defaults, allocates the two fields, and fills
// them either from the old results or from the initialization keywords. The maps have to be in the
// instance before Read_New_Concentration or the other readers are called, and are returned at the
// end.
void Construct_PropertyValues(SedimentPropertiesObject& Me, SedimentProperty& NewProperty) {
    SedimentProperty& p = NewProperty;
    LentView<HMAP::MapView> boundary(HeaderOf(Me.ObjHorizontalMap), [&](HMAP::MapView& view) {
        int stat = 0;
        HMAP::UngetHorizontalMap(Me.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Stop(ValuesStop("12"));
    });
    LentView<MAP::MapView> water(HeaderOf(Me.ObjMap), [&](MAP::MapView& view) {
        int stat = 0;
        MAP::UngetMap3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Stop(ValuesStop("13"));
    });
    // The instance shows the two views to the readers called below while they are held.
    ScopeExit hide([&] {
        Me.BoundaryPoints2D = {};
        Me.WaterPoints3D = {};
    });
    boundary.Take([&](HMAP::MapView& view) {
        int stat = 0;
        HMAP::GetBoundaryPoints2D(Me.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Stop(ValuesStop("01"));
    });
    Me.BoundaryPoints2D = *boundary;
    water.Take([&](MAP::MapView& view) {
        int stat = 0;
        MAP::GetWaterPoints3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Stop(ValuesStop("02"));
    });
    Me.WaterPoints3D = *water;

    // The boundary default falls back to this constant and not to the DEFAULTVALUE just read. For
    // salinity with DEFAULTVALUE 20 and no DEFAULTBOUNDARY, the interior default is 20 and the
    // boundary default 35.
    const float constant = SedimentPropertyCodeConstant(p);
    int found = 0, stat = 0;
    ED::GetData(p.DefaultValue, Me.ObjEnterData, found, InBlock<float>("DEFAULTVALUE", constant), &stat);
    if (stat != SUCCESS_) Stop(ValuesStop("03"));
    ED::GetData(p.DefaultBoundary, Me.ObjEnterData, found, InBlock<float>("DEFAULTBOUNDARY", constant), &stat);
    if (stat != SUCCESS_) Stop(ValuesStop("04."));
    // Both fields cover the full size and start as NullReal. The copy further down fills the work
    // size only, so on that path the boundary field keeps NullReal in the cells outside it.
    AllocateOrStop(p.Concentration, BoundsOf(Me.Size), NullReal,
                   AllocationStop::Plain("Subroutine Construct_PropertyValues; Module ModuleSedimentProperties. ERR05."));
    AllocateOrStop(p.BoundaryConcentration, BoundsOf(Me.Size), NullReal, AllocationStop::Plain(ValuesStop("06.")));
    ED::GetData(p.Old, Me.ObjEnterData, found, InBlock<bool>("OLD", false), &stat);
    if (stat != SUCCESS_) Stop(ValuesStop("07"));
    ED::GetData(p.MinValue, Me.ObjEnterData, found, InBlock<float>("MIN_VALUE"), &stat);
    if (stat != SUCCESS_) Stop(ValuesStop("08"));
    // There is no default for MIN_VALUE, so the found count decides whether the property has a
    // minimum at all.
    p.MinConcentration = found != 0;

    // An old run brings its fields from the earlier results, so neither initialization keyword is
    // read for it.
    if (p.Old) {
        ReadOldConcBoundariesHDF(Me, p);
    } else {
        std::string method;
        // Eight characters are enough for CONSTANT, and below for INTERIOR and EXTERIOR, which are
        // compared as whole strings.
        ReadText(Me, method, 8, "INITIALIZATION_METHOD", stat, "CONSTANT");
        if (stat != SUCCESS_) Stop(ValuesStop("09"));
        int flag = 0;
        Read_New_Concentration(Me, p.Concentration, method, p.DefaultValue, flag);
        CheckFieldConsistence(Me, p);
        const Size3D& w = Me.WorkSize;
        // The copy comes after the consistency check, so the boundary starts from the field as the
        // check leaves it. This is already the INTERIOR result, which is why that method has no
        // branch of its own below.
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) p.BoundaryConcentration(i, j, k) = p.Concentration(i, j, k);

        std::string boundaryMethod;
        ReadText(Me, boundaryMethod, 8, "BOUNDARY_INITIALIZATION", stat, "INTERIOR");
        if (stat != SUCCESS_) Stop(ValuesStop("10"));
        const HMAP::MapView& points = Me.BoundaryPoints2D;
        // With a null view there are no boundary points to overwrite, and the interior copy
        // stands.
        if (!points.IsNull()) {
            if (boundaryMethod == "EXTERIOR") {
                // The points are two-dimensional, so a marked column gets the boundary default in
                // every layer of the work size. With layers 1 to 3, one marked point changes three
                // cells; columns not marked keep the interior copy.
                for (int k = w.KLB; k <= w.KUB; ++k)
                    for (int j = w.JLB; j <= w.JUB; ++j)
                        for (int i = w.ILB; i <= w.IUB; ++i)
                            if (points(i, j) == 1) p.BoundaryConcentration(i, j, k) = p.DefaultBoundary;
            } else if (boundaryMethod != "INTERIOR") {
                WriteEmptyLine();
                WriteLine("The boundary initialization methods can only be two: ");
                WriteLine("    INTERIOR OR EXTERIOR");
                Stop(ValuesStop("11"));
            }
        }
    }
    boundary.GiveBack();
    water.GiveBack();
}

// ---------------------------------------------------------------------------
// The rate list.

void Construct_SedimentRateList(SedimentPropertiesObject& Me, std::string_view BlockBegin,
                                std::string_view BlockEnd) {
    static const WalkTexts texts{"Subroutine Construct_SedimentRateList; ModuleSedimentProperties. ERR02.",
                                 "Subroutine Construct_SedimentRateList; ModuleSedimentProperties. ERR03.",
                                 "Subroutine Construct_SedimentRateList; ModuleSedimentProperties. ERR04."};
    WalkBlocks(Me, BlockBegin, BlockEnd, texts, [&] {
        SedimentRate* rate = nullptr;
        Construct_SedimentRate(Me, rate);
        Add_SedimentRate(Me, rate);
    });
}

// The identity is checked before the field is allocated, so a rate naming an unknown property
// stops without taking that memory. As with a property, the unique_ptr holds the record until both
// steps are through and then hands it to the caller.
void Construct_SedimentRate(SedimentPropertiesObject& Me, SedimentRate*& NewSedimentRate) {
    std::unique_ptr<SedimentRate> rate(new (std::nothrow) SedimentRate());
    if (!rate) Stop("Subroutine Construct_SedimentRate; ModuleSedimentProperties. ERR01.");
    Construct_SedimentRateID(Me, *rate);
    Construct_SedimentRateValues(Me, *rate);
    NewSedimentRate = rate.release();
}

// Reads the two properties first, then the texts of the rate itself. The rate's NAME is required
// but, unlike a property name, is not checked against the global list, so it can be free text.
void Construct_SedimentRateID(SedimentPropertiesObject& Me, SedimentRate& NewSedimentRate) {
    ReadRateProperty(Me, NewSedimentRate.FirstProp,
                     {"FIRSTPROP", RateIDStop("01"), RateIDStop("02"),
                      "The first property name is not recognised by the model.", RateIDStop("03"),
                      "Property not found - Construct_SedimentRateID; ModuleSedimentProperties. ERR04"});
    ReadRateProperty(Me, NewSedimentRate.SecondProp,
                     {"SECONDPROP", RateIDStop("05"), RateIDStop("06"),
                      "The Second property name is not recognised by the model.", RateIDStop("07"),
                      "Property not found - Construct_SedimentRateID; ModuleSedimentProperties. ERR08."});
    int stat = 0;
    ReadText(Me, NewSedimentRate.ID.Description, TextLength, "DESCRIPTION", stat, NoDescription);
    if (stat != SUCCESS_) Stop(RateIDStop("09"));
    const int found = ReadText(Me, NewSedimentRate.ID.Name, TextLength, "NAME", stat);
    if (stat != SUCCESS_) Stop(RateIDStop("10"));
    if (found == 0) Stop(RateIDStop("11"));
}

// Nothing is read from the file here. The field spans the full size and holds NullReal until
// something writes to it.
void Construct_SedimentRateValues(SedimentPropertiesObject& Me, SedimentRate& NewSedimentRate) {
    AllocateOrStop(NewSedimentRate.Field, BoundsOf(Me.Size), NullReal,
                   AllocationStop::Plain("Subroutine Construct_SedimentRateValues - ModuleSedimentProperties - ERR01"));
}

void Add_SedimentRate(SedimentPropertiesObject& Me, SedimentRate* NewSedimentRate) {
    Append(Me.FirstSedimentRate, Me.LastSedimentRate, Me.SedimentRatesNumber, NewSedimentRate);
}

// ---------------------------------------------------------------------------
// Look-ups.

void Search_Property(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty*& PropertyX,
                     std::optional<std::string_view> PropertyName, std::optional<int> IDNumber, int* STAT) {
    PropertyX = nullptr;
    SedimentProperty* first = ObjSedimentProperties ? ObjSedimentProperties->FirstProperty : nullptr;
    if (PropertyName) {
        // Both sides are brought to the same length before the comparison, so a difference in
        // trailing blanks does not matter. Only the wanted name is shifted left.
        const std::string wanted = CutPad(AdjustLeft(*PropertyName), TextLength);
        for (SedimentProperty* p = first; p && !PropertyX; p = p->Next)
            if (CutPad(p->ID.Name, TextLength) == wanted) PropertyX = p;
    } else if (IDNumber) {
        for (SedimentProperty* p = first; p && !PropertyX; p = p->Next)
            if (p->ID.IDNumber == *IDNumber) PropertyX = p;
    } else {
        PropertyX = first;
    }
    if (!PropertyX) {
        SetStat(STAT, NOT_FOUND_ERR_);
        return;
    }
    // Reached only for a property found by its name. When the identifier given with it differs,
    // the two arguments contradict each other, and this stops the run instead of returning a
    // status.
    if (PropertyName && IDNumber && PropertyX->ID.IDNumber != *IDNumber) {
        WriteEmptyLine();
        WriteLine("The property Name is not consistent with the ID number");
        Stop("subroutine Search_Property;ModuleSedimentProperties. ERR01.");
    }
    SetStat(STAT, SUCCESS_);
}

// Decides from the identifier alone. Construct_State uses the answer both as the default and as
// the limit on what the data file may ask for, so adding a number here also changes properties
// whose block has no PARTICULATE keyword.
bool Check_Particulate_Property(int IDNumber) {
    // particulate organic nitrogen, cohesive sediment, particulate arsenic,
    // particulated ammonia, particulated refractory organic nitrogen, the
    // heterotrophic, anaerobic and autotrophic microorganism nitrogen and
    // carbon, particulate organic carbon, particulated refractory organic carbon
    static constexpr std::array<int, 13> particulate{9, 17, 21, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40};
    return std::find(particulate.begin(), particulate.end(), IDNumber) != particulate.end();
}

}  // namespace ModuleSedimentProperties

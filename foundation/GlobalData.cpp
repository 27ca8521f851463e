/*
 * Keeps one table of property names and identifiers and answers look-ups over it in both
 * directions. The look-ups call ConstructPropList first, which on its first run feeds the constant
 * table through AddPropList one pair at a time, frees the work copies, publishes the count and
 * stops on a duplicate. The list, the first-use flags, the counter and the work arrays are state
 * shared by the whole module. Names are stored blank-padded to a fixed width, so comparisons and
 * messages have to allow for trailing blanks. When a name is refused, the accepted names are
 * written out and the nearest one is suggested, either from this list or from a narrower one given
 * by the caller.
 */
#include "foundation/GlobalData.h"

#include "foundation/EnterDataUse.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <vector>

namespace ModuleGlobalData {
namespace {

using tidra::Array1D;

// Count stays 0 while the arrays grow and is set only once the last entry is in, so loops bounded
// by Count see either no entries or all of them.
PropList List;
bool FirstUse = true;
int ConstructionCounter = 0;

// State of the append while the list is being built.
bool FirstAppend = true;
// Second copy of the entries so far. AddPropList allocates the arrays of List anew for each entry
// and refills them from here, so between two appends both copies must hold the same entries.
Array1D<int> WorkIDNumber;
Array1D<std::string> WorkName;

// Position in the table and Number are independent: "fecal coliforms" has identifier 25 but stands
// eighteenth. An identifier must therefore be searched for and not used as an index. Both Number
// and Name must be unique, or ConstructPropList stops the program.
struct Entry {
    int Number;
    const char* Name;
};

// The entries in list order.
constexpr Entry Entries[] = {
    {1, "temperature"},
    {2, "salinity"},
    {3, "phytoplankton"},
    {4, "zooplankton"},
    {5, "particulate organic phosphorus"},
    {6, "dissolved refractory organic phosphorus"},
    {7, "dissolved non-refractory organic phosphorus"},
    {8, "inorganic phosphorus"},
    {9, "particulate organic nitrogen"},
    {10, "dissolved refractory organic nitrogen"},
    {11, "dissolved non-refractory organic nitrogen"},
    {12, "ammonia"},
    {13, "nitrate"},
    {14, "nitrite"},
    {15, "biochemical oxygen demand"},
    {16, "oxygen"},
    {17, "cohesive sediment"},
    {25, "fecal coliforms"},
    {18, "oil"},
    {19, "ciliate"},
    {20, "bacteria"},
    {21, "particulate arsenic"},
    {22, "dissolved arsenic"},
    {23, "larvae"},
    {24, "age"},
    {26, "fish"},
    {27, "fish food"},
    {28, "macroalgae"},
    {29, "microphytobenthos"},
    {30, "particulated ammonia"},
    {31, "particulated refractory organic nitrogen"},
    {32, "nitrogen gas"},
    {33, "heterotrophic microorganism nitrogen"},
    {34, "anaerobic microorganism nitrogen"},
    {35, "autotrophic microorganism nitrogen"},
    {36, "anaerobic microorganism carbon"},
    {37, "autotrophic microorganism carbon"},
    {38, "heterotrophic microorganism carbon"},
    {39, "particulate organic carbon"},
    {40, "particulated refractory organic carbon"},
    {41, "generic property"},
    {50, "grossprod"},
    {51, "nutrientlim"},
    {52, "lightlim"},
    {53, "temperaturelim"},
    {101, "water level"},
    {102, "velocity U"},
    {103, "velocity V"},
    {114, "velocity W"},
    {104, "water flux X"},
    {105, "water flux Y"},
    {106, "coriolis X"},
    {107, "baroclinic force X"},
    {108, "horizontal transport X"},
    {109, "coriolis Y"},
    {110, "baroclinic force Y"},
    {111, "horizontal transport Y"},
    {112, "barotropic velocity U"},
    {113, "barotropic velocity V"},
    {10001, "N1_p"},
    {10002, "N3_n"},
    {10003, "N4_n"},
    {10004, "N5_s"},
    {10005, "N6_r"},
    {10006, "B1_c"},
    {10007, "B1_n"},
    {10008, "B1_p"},
    {10009, "P1_c"},
    {10010, "P2_c"},
    {10011, "P3_c"},
    {10012, "P4_c"},
    {10013, "P1_n"},
    {10014, "P2_n"},
    {10015, "P3_n"},
    {10016, "P4_n"},
    {10017, "P1_p"},
    {10018, "P2_p"},
    {10019, "P3_p"},
    {10020, "P4_p"},
    {10021, "P1_s"},
    {10022, "P2_s"},
    {10023, "P3_s"},
    {10024, "P4_s"},
    {10025, "PL_i"},
    {10026, "Z3_c"},
    {10027, "Z4_c"},
    {10028, "Z3_n"},
    {10029, "Z4_n"},
    {10030, "Z3_p"},
    {10031, "Z4_p"},
    {10032, "Z5_c"},
    {10033, "Z6_c"},
    {10034, "Z5_n"},
    {10035, "Z6_n"},
    {10036, "Z5_p"},
    {10037, "Z6_p"},
    {10038, "R1_c"},
    {10039, "R1_n"},
    {10040, "R1_p"},
    {10041, "R1_s"},
    {10042, "R6_c"},
    {10043, "R6_n"},
    {10044, "R6_p"},
    {10045, "R6_s"},
    {10046, "R6_m"},
    {10047, "O2_o"},
    {115, "shear velocity"},
    {116, "particulate contaminant"},
    {117, "dissolved contaminant"},
};

// Equal when the shorter text, padded with blanks to the longer's length,
// equals the longer.
bool EqualPadded(std::string_view a, std::string_view b) {
    // After the swap a is the longer text, so b must match its beginning and the rest of a must be
    // blank. "oil" equals "oil" followed by 125 blanks, but not "oil spill", where the search from
    // position 3 finds the "s". Texts of equal length leave no rest to search, and an empty text
    // equals one made only of blanks.
    if (a.size() < b.size()) std::swap(a, b);
    if (a.compare(0, b.size(), b) != 0) return false;
    return a.find_first_not_of(' ', b.size()) == std::string_view::npos;
}

}  // namespace

// The reference is to the live list and not to a copy: a later build or ResetPropList changes what
// the holder sees.
const PropList& PropertyList() { return List; }

void AddPropList(int Number, std::string_view PropertyName, int& Counter, const bool* EndFlag) {
    // The closing call returns before Number, PropertyName or Counter is used, so these arguments
    // can hold anything. The arrays of List are kept.
    if (EndFlag && *EndFlag) {
        WorkIDNumber.Deallocate();
        WorkName.Deallocate();
        return;
    }
    // The first append has no earlier entries to carry over. It sets Counter to 1 whatever value
    // the caller passed in.
    if (FirstAppend) {
        FirstAppend = false;
        List.IDNumber.Allocate({{1}, {1}});
        List.Name.Allocate({{1}, {1}});
        WorkIDNumber.Allocate({{1}, {1}});
        WorkName.Allocate({{1}, {1}});
        Counter = 1;
    } else {
        // Grows by one: with Counter at 3, List is allocated for 1 to 4, entries 1 to 3 come back
        // from the work arrays, and only then are the work arrays allocated for 4. Swapping these
        // steps would lose the entries, since the work arrays are their only source once List has
        // been allocated again.
        const int n = Counter + 1;
        List.IDNumber.Allocate({{1}, {n}});
        List.Name.Allocate({{1}, {n}});
        for (int i = 1; i <= Counter; ++i) {
            List.IDNumber(i) = WorkIDNumber(i);
            List.Name(i) = WorkName(i);
        }
        WorkIDNumber.Allocate({{1}, {n}});
        WorkName.Allocate({{1}, {n}});
        Counter = n;
    }
    // Cutting or padding gives each stored name exactly 128 characters, which lets the duplicate
    // check compare names with plain equality.
    List.Name(Counter) = tidra::CutPad(PropertyName, PropertyNameLength);
    List.IDNumber(Counter) = Number;
    // Brings the work copy level with List, the new entry included, ready for the next append.
    for (int i = 1; i <= Counter; ++i) {
        WorkIDNumber(i) = List.IDNumber(i);
        WorkName(i) = List.Name(i);
    }
}

void ConstructPropList() {
    if (!FirstUse) return;
    // Cleared before the building starts, so the table is appended only once until ResetPropList
    // sets the flag again.
    FirstUse = false;
    for (const Entry& e : Entries) AddPropList(e.Number, e.Name, ConstructionCounter);
    const bool end = true;
    AddPropList(0, {}, ConstructionCounter, &end);
    List.Count = ConstructionCounter;
    // Checks the finished list for a repeated name or identifier. The look-ups rely on this: they
    // run through the whole list without leaving at a match, and uniqueness means that at most one
    // entry can match.
    for (int i = 1; i <= List.Count; ++i) {
        for (int j = 1; j <= List.Count; ++j) {
            if (i == j) continue;
            if (List.Name(i) == List.Name(j) || List.IDNumber(i) == List.IDNumber(j))
                tidra::Stop("ConstructPropList - GlobalData, ERR01");
        }
    }
}

void ResetPropList() {
    // The flags, the counter and the arrays go back together. If Counter and FirstAppend kept
    // their values, the next append would try to copy old entries out of the freed work arrays.
    List = PropList{};
    FirstUse = true;
    ConstructionCounter = 0;
    FirstAppend = true;
    WorkIDNumber.Deallocate();
    WorkName.Deallocate();
}

bool CheckPropertyName(std::string_view PropertyName, int* Number) {
    ConstructPropList();
    bool found = false;
    for (int i = 1; i <= List.Count; ++i) {
        if (EqualPadded(PropertyName, List.Name(i))) {
            found = true;
            if (Number) *Number = List.IDNumber(i);
        }
    }
    return found;
}

// The list is built here when needed, so an identifier can be looked up before any other call. A
// NameLength below 128 cuts the stored name, and a larger one adds blanks.
void GetPropertyName(int Number, std::string& PropertyName, std::size_t NameLength, int& STAT) {
    STAT = tidra::UNDEFINED_ERR_;
    ConstructPropList();
    for (int i = 1; i <= List.Count; ++i) {
        if (List.IDNumber(i) == Number) {
            PropertyName = tidra::CutPad(List.Name(i), NameLength);
            STAT = tidra::SUCCESS_;
        }
    }
}

namespace {

// The names a reader accepts: Names when given, else the program's list.
std::vector<std::string> AcceptedNames(std::span<const std::string_view> Names) {
    std::vector<std::string> names;
    // An empty span means that no narrower list was given, so it selects the program's list; it
    // cannot express that no name is accepted.
    if (!Names.empty()) {
        for (std::string_view n : Names) names.push_back(tidra::TrimRight(n));
        return names;
    }
    ConstructPropList();
    for (int i = 1; i <= List.Count; ++i) names.push_back(tidra::TrimRight(List.Name(i)));
    return names;
}

// The nearest names of the list, as a suggestion writes them ("A or B" for a tie).
std::string Nearest(std::string_view PropertyName, const std::vector<std::string>& names) {
    const std::string name = tidra::TrimRight(PropertyName);
    // The candidates are views into names, so names must stay alive and unchanged until the
    // suggestion text has been made.
    const std::vector<std::string_view> candidates(names.begin(), names.end());
    return ModuleEnterData::AlternativesText(ModuleEnterData::NearestNames(name, candidates));
}

}  // namespace

std::string NearestPropertyName(std::string_view PropertyName, std::span<const std::string_view> Names) {
    return Nearest(PropertyName, AcceptedNames(Names));
}

void NameRefusedPropertyName(std::string_view Keyword, std::string_view PropertyName, std::string_view Where,
                             std::span<const std::string_view> Names) {
    const std::vector<std::string> names = AcceptedNames(Names);
    // The names in list order, as many to a line as fit in a hundred characters.
    constexpr std::size_t Width = 100;
    tidra::WriteLine("The property names accepted:");
    std::string line;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The comma belongs to the entry and counts towards the width, so a wrapped line ends with
        // its comma and the next one starts with a name.
        const std::string entry = names[i] + (i + 1 < names.size() ? "," : "");
        // The 1 stands for the blank put before each entry. A line of 60 characters takes an entry
        // of 39 (60 + 1 + 39 = 100), while one of 40 starts a new line. An entry too long for the
        // width still gets a line of its own, because an empty line is never flushed.
        if (!line.empty() && line.size() + 1 + entry.size() > Width) {
            tidra::WriteLine(line);
            line.clear();
        }
        line += ' ' + entry;
    }
    // Writes the last line, which the loop leaves pending.
    if (!line.empty()) tidra::WriteLine(line);
    const std::string value = tidra::TrimRight(PropertyName);
    const std::string remark = ModuleEnterData::RemarkInWordWhy(value, names);
    // A remark takes the place of the suggestion: the nearest name is searched for only when there
    // is no remark, so the text carries one or the other. With "oil" as nearest it reads "did you
    // mean oil? the names accepted are listed above".
    const std::string nearest = remark.empty() ? Nearest(PropertyName, names) : std::string();
    const std::string why = (nearest.empty() ? std::string() : "did you mean " + nearest + "? ") +
                            (remark.empty() ? std::string() : remark + "; ") + "the names accepted are listed above";
    platform::NoteSubject({.Keyword = Keyword, .Value = value, .Where = Where, .Why = why});
}

}  // namespace ModuleGlobalData

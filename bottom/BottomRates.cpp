// ModuleBottom: the two rate lists of the bottom data file. Mineral rates move
// bottom mass of one property into another at a fixed rate; benthic rates
// record, cell by cell, a value of the benthic model.
#include "bottom/BottomRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/GlobalData.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <array>
#include <string>

namespace ModuleBottom {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view Client = "ModuleBottom";

Bounds<2> Horizontal(const Size3D& s) { return Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}; }
OptionStop Plain(std::string text) { return OptionStop::Plain(std::move(text)); }

// Reads one keyword at once, as a table of a single row, so that a caller can check each value
// before it reads the next.
template <class S>
void ReadRow(ED::EnterDataHandle file, S& target, const OptionRow<S>& row) {
    ReadOptions(file, target, std::span<const OptionRow<S>>(&row, 1), {.Client = Client});
}

std::string MineralIDText(int number) {
    return "Subroutine Construct_MineralRateID; Module ModuleBottom. " + ErrText(number) + ".";
}
std::string BenthicIDText(int number) {
    return "Subroutine Construct_BenthicRateID; Module ModuleBottom. " + ErrText(number) + ".";
}

// Carries two stop texts: one for a read that fails, the other for a block without the keyword.
OptionRow<PropertyID> NameRow(std::string_view keyword, std::string text, std::string missing) {
    return {.Keyword = keyword,
            .Field = IntoText(&PropertyID::Name, NameLength),
            .SearchType = ED::FromBlock,
            .BadStatus = Plain(std::move(text)),
            .Missing = Plain(std::move(missing))};
}

// A rate's property name must be in the global property list; its
// identifier is kept.
void CheckGlobalName(PropertyID& id, std::string_view which, std::string_view keyword, const std::string& stop) {
    if (ModuleGlobalData::CheckPropertyName(id.Name, &id.IDNumber)) return;
    WriteEmptyLine();
    WriteLine("The " + std::string(which) + " property name is not recognised by the model.");
    ModuleGlobalData::NameRefusedPropertyName(keyword, id.Name);
    Stop(stop);
}

// A name in the global list may still be missing from this bottom, so the rates look it up here as
// well. The property stays owned by the instance's list, and the caller must not free it.
BottomProperty* FindBottomProperty(BottomObject& b, const PropertyID& id, std::string_view stop) {
    BottomProperty* p = nullptr;
    int stat = UNDEFINED_ERR_;
    SearchBottomProperty(&b, id.Name, p, &stat);
    if (stat != SUCCESS_) Stop(stop);
    return p;
}

// Ends the run after naming the rate, so the caller must have read id.Name first.
[[noreturn]] void ReviewStop(const PropertyID& id, std::string_view stop) {
    WriteEmptyLine();
    WriteLine("Please review properties involved in " + Trim(id.Name) + " Rate in Bottom data file");
    Stop(stop);
}

// DESCRIPTION and NAME of a rate block.
void ReadRateName(BottomObject& b, PropertyID& id, std::string descriptionStop, std::string nameStop,
                  std::optional<std::string_view> nameDefault, std::string missing) {
    ReadRow(b.ObjEnterData, id,
            {.Keyword = "DESCRIPTION",
             .Field = IntoText(&PropertyID::Description, NameLength, "No description was given."),
             .SearchType = ED::FromBlock,
             .BadStatus = Plain(std::move(descriptionStop))});
    OptionRow<PropertyID> name{.Keyword = "NAME",
                               .Field = IntoText(&PropertyID::Name, NameLength, nameDefault),
                               .SearchType = ED::FromBlock,
                               .BadStatus = Plain(std::move(nameStop))};
    // A mineral rate must be named: it passes no default but a text for the missing keyword. A
    // benthic rate passes a default and an empty text, and so can do without a NAME.
    if (!missing.empty()) name.Missing = Plain(std::move(missing));
    ReadRow(b.ObjEnterData, id, name);
}

// Looks both names up among the bottom's properties, so the property list must be complete before
// the rate lists are built.
void Construct_MineralRateID(BottomObject& b, MineralRate& r) {
    ReadRow(b.ObjEnterData, r.FirstProp, NameRow("FIRSTPROP", MineralIDText(1), MineralIDText(2)));
    CheckGlobalName(r.FirstProp, "first", "FIRSTPROP", MineralIDText(3));
    BottomProperty* first =
        FindBottomProperty(b, r.FirstProp, "Error - Property not found - Construct_MineralRateID - ModuleBottom ERR04");
    ReadRow(b.ObjEnterData, r.SecondProp, NameRow("SECONDPROP", MineralIDText(5), MineralIDText(6)));
    CheckGlobalName(r.SecondProp, "Second", "SECONDPROP", MineralIDText(7));
    BottomProperty* second =
        FindBottomProperty(b, r.SecondProp, "Error - Property not found - Construct_MineralRateID - ModuleBottom ERR08");
    // Read before the checks below, because ReviewStop prints the rate's name.
    ReadRateName(b, r.ID, MineralIDText(9), MineralIDText(10), std::nullopt, MineralIDText(11));
    if (!IsMineralizationPair(r.FirstProp.Name, r.SecondProp.Name)) ReviewStop(r.ID, MineralIDText(12));
    // The mineralization step moves Mass of both into the first one's
    // Mineralization field: both must exist.
    if (TrimRight(first->SinksSources) != "MINERALIZATION" || !first->MassLimitation || !second->MassLimitation)
        ReviewStop(r.ID, MineralIDText(13));
}

void Construct_MineralRateValues(BottomObject& b, MineralRate& r) {
    // Filled with 0 and not NullReal: ComputeMineralization writes the water columns and then
    // hands the whole field to the box sums, where the columns it skipped should add nothing.
    AllocateOrStop({AllocationRow(r.Field, Horizontal(b.Size), 0.0f,
                                  Plain("Subroutine Construct_MineralRateValues; Module ModuleBottom. ERR01."))});
    ReadRow(b.ObjEnterData, r,
            {.Keyword = "RATE",
             .Field = Into(&MineralRate::Rate),
             .SearchType = ED::FromBlock,
             .BadStatus = Plain("Subroutine Construct_MineralRateValues; ModuleBottom. ERR02."),
             .After = [](MineralRate& rate, const OptionLookup& lookup) {
                 if (lookup.Found == 0) {
                     WriteLine("A rate value must be defined to " + Trim(rate.ID.Name));
                     Stop("Subroutine Construct_MineralRateValues; ModuleBottom. ERR03.");
                 }
                 // The file gives the rate per hour, while ComputeMineralization multiplies it by
                 // an interval in seconds: 0.36 becomes 0.0001. The stop above keeps an absent
                 // RATE from reaching this division as NullReal.
                 rate.Rate = rate.Rate / 3600.0f;
             }});
}

// The values of the benthic model that a rate may record besides a matrix entry.
constexpr std::array<std::string_view, 4> kBenthicValues = {"grossprod", "nutrientlim", "lightlim", "temperaturelim"};

// Brings both names to the same width before comparing, so blanks that pad a name do not spoil the
// match.
bool IsBenthicValue(std::string_view name) {
    for (std::string_view v : kBenthicValues)
        if (CutPad(name, NameLength) == CutPad(v, NameLength)) return true;
    return false;
}

void Construct_BenthicRateID(BottomObject& b, BenthicRate& r) {
    ReadRow(b.ObjEnterData, r.FirstProp, NameRow("FIRSTPROP", BenthicIDText(1), BenthicIDText(2)));
    CheckGlobalName(r.FirstProp, "first", "FIRSTPROP", BenthicIDText(3));
    BottomProperty* first =
        FindBottomProperty(b, r.FirstProp, "Error - Property not found - Construct_BenthicRateID - ModuleBottom ERR04");
    if (TrimRight(first->SinksSources) != "BENTHIC") {
        WriteLine("first property of benthic rate must be benthic property");
        Stop("Error - Construct_BenthicRateID - ModuleBottom ERR05");
    }
    ReadRow(b.ObjEnterData, r.SecondProp, NameRow("SECONDPROP", BenthicIDText(6), BenthicIDText(7)));
    // The second name is checked against the global list but not looked up in this bottom, since
    // it may belong to the water or be one of kBenthicValues. Those names must be known globally
    // too, as this check comes first.
    CheckGlobalName(r.SecondProp, "Second", "SECONDPROP", BenthicIDText(8));
    ReadRateName(b, r.ID, BenthicIDText(9), BenthicIDText(10), "No BenthicRateName was given", {});
    if (IsBenthicValue(r.SecondProp.Name)) return;
    // A matrix entry: both names numbered, the element inside the matrix.
    const BenthicModelRecord& m = b.BenthicModel;
    const int* row = BenthicIndexEntry(m, r.FirstProp.Name);
    const int* column = BenthicIndexEntry(m, r.SecondProp.Name);
    // When either name has no number in the benthic model, the rate is accepted here without a
    // range check.
    if (!row || !column) return;
    // Rows count from 1 to ProducersNumber, columns from VariablesLB to VariablesUB. These start
    // at 0 and NullInt, so the benthic model must be constructed first. With one producer, row 2
    // stops the run.
    if (*row < 1 || *row > m.ProducersNumber || *column < m.VariablesLB || *column > m.VariablesUB)
        ReviewStop(r.ID, "Error - Construct_BenthicRateID - ModuleBottom ERR11");
}

void Construct_BenthicRateValues(BottomObject& b, BenthicRate& r) {
    // NullReal marks a cell for which no benthic step has recorded a value yet.
    AllocateOrStop({AllocationRow(r.Field, Horizontal(b.Size), NullReal,
                                  Plain("Subroutine Construct_BenthicRateValues; Module ModuleBottom. ERR01."))});
}

// One list: a record per block between the markers, appended in file order.
template <class Rate>
void ConstructRateList(BottomObject& b, std::string_view BeginBlock, std::string_view EndBlock,
                       std::string_view routine, std::string_view recordStop, void (*identity)(BottomObject&, Rate&),
                       void (*values)(BottomObject&, Rate&), void (*add)(BottomHandle, std::unique_ptr<Rate>)) {
    const std::string list = "Subroutine " + std::string(routine);
    // The same client variable goes to each extraction and at the end to Block_Unlock, so it must
    // live outside the loop.
    int client = 0;
    for (;;) {
        bool found = false;
        int stat = UNDEFINED_ERR_;
        ED::ExtractBlockFromBuffer(b.ObjEnterData, client, BeginBlock, EndBlock, found, nullptr, nullptr, &stat);
        if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer. ");
            Stop(list + "; Module Bottom. ERR02");
        }
        if (stat != SUCCESS_) Stop(list + "; Module Bottom. ERR03");
        // Running out of blocks is the normal end, so a data file without such blocks gives an
        // empty list and no error.
        if (!found) break;
        // The record is built apart and joins the list when both steps are done, so the list holds
        // complete rates. identity runs before values because the message for a missing RATE
        // prints the rate's name. add takes the ownership and leaves owned empty.
        std::unique_ptr<Rate> owned;
        AllocateOrStop(1, sizeof(Rate), AllocationStop::Plain(std::string(recordStop)),
                       [&] { owned = std::make_unique<Rate>(); });
        identity(b, *owned);
        values(b, *owned);
        add(&b, std::move(owned));
    }
    int stat = UNDEFINED_ERR_;
    ED::Block_Unlock(b.ObjEnterData, client, &stat);
    if (stat != SUCCESS_) Stop(list + "; ModuleBottom. ERR01.");
}

}  // namespace

// Returns a pointer into m, so null (name unknown) stays distinct from a known name whose index
// was left unset. The pointer shows later changes of the index and is valid as long as m lives.
const int* BenthicIndexEntry(const BenthicModelRecord& m, std::string_view Name) {
    const std::pair<std::string_view, const int*> entries[] = {
        {"oxygen", &m.OxygenIndex},
        {"ammonia", &m.AmmoniaIndex},
        {"nitrate", &m.NitrateIndex},
        {"dissolved non-refractory organic nitrogen", &m.DONnrIndex},
        {"particulate organic nitrogen", &m.PONIndex},
        {"inorganic phosphorus", &m.IPIndex},
        {"dissolved non-refractory organic phosphorus", &m.DOPnrIndex},
        {"particulate organic phosphorus", &m.POPIndex},
        {"macroalgae", &m.MacroAlgaeIndex},
        {"microphytobenthos", &m.MicrophytobenthosIndex},
    };
    while (!Name.empty() && Name.back() == ' ') Name.remove_suffix(1);
    // Trailing blanks are already gone, as the comparison would count them; leading blanks would
    // still prevent a match.
    for (const auto& [name, index] : entries)
        if (Name == name) return index;
    return nullptr;
}

// For callers that need a number. A known name whose index was left unset does not stop here: it
// returns NullInt.
int BenthicIndexNumber(const BenthicModelRecord& m, std::string_view Name) {
    const int* index = BenthicIndexEntry(m, Name);
    if (!index) Stop("Property not found - BenthicIndexNumber - Bottom - ERR01");
    return *index;
}

// ComputeMineralization walks this list from its head, so the order of the blocks decides which
// rate acts first on a shared mass.
void Construct_MineralRateList(BottomObject& b, std::string_view BeginBlock, std::string_view EndBlock) {
    ConstructRateList<MineralRate>(b, BeginBlock, EndBlock, "Construct_MineralRateList",
                                   "Subroutine Construct_MineralRate; Module ModuleBottom. ERR01.",
                                   Construct_MineralRateID, Construct_MineralRateValues, Add_MineralRate);
}

// Needs both the property list and the benthic model in place, since Construct_BenthicRateID
// checks against them.
void Construc_BenthicRateList(BottomObject& b, std::string_view BeginBlock, std::string_view EndBlock) {
    ConstructRateList<BenthicRate>(b, BeginBlock, EndBlock, "Construc_BenthicRateList",
                                   "Subroutine Construct_BenthicRate; Module ModuleBottom. ERR01.",
                                   Construct_BenthicRateID, Construct_BenthicRateValues, Add_BenthicRate);
}

}  // namespace ModuleBottom

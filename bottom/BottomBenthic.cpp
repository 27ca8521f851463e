// ModuleBottom: the set-up of the benthic model: its own keyword file, the
// producers and nutrient switches, the macroalgae parameters, the numbers of
// the model's variables, the water properties it changes and its work fields.
#include "bottom/BottomRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <string>

namespace ModuleBottom {

using namespace tidra;
namespace ED = ModuleEnterData;
using ED::FATAL;
using ED::INTERNAL;
using ED::ReportError;

namespace {

constexpr std::string_view Client = "ModuleBottom";
using ModelRow = OptionRow<BenthicModelRecord>;

// Builds the stop that a row carries for a bad read status. The text is moved in, so each row owns
// its own copy.
OptionStop Reported(std::string text) { return OptionStop::Report(INTERNAL, std::move(text)); }

// Taking the table as a reference to an array of N rows lets the compiler supply its length, so a
// row can be added to a table without touching a count.
template <class S, std::size_t N>
void ReadRows(ED::EnterDataHandle file, S& target, const OptionRow<S> (&rows)[N]) {
    ReadOptions(file, target, std::span<const OptionRow<S>>(rows), {.Client = Client});
}

// The row carries two different stops: BadStatus for a read that fails and Missing for a keyword
// that is not there.
const ModelRow kFileRows[] = {
    {.Keyword = "BENTHIC_MODEL",
     .Field = IntoText(&BenthicModelRecord::FileName, NameLength, "******.***"),
     .BadStatus = Reported("ConstructBenthicModel - Bottom - ERR01"),
     .Missing = OptionStop::Plain("Benthic data file is missing - ConstructBenthicModel - Bottom - ERR01")},
};

// The producer switches are not kept: they only decide the producers' numbers.
struct Producers {
    // A producer gets a number only if this switch and the matching property flag of the model are
    // both on. A flag without its switch stops the run; a switch without its flag is passed over
    // silently.
    bool MacroAlgae = false;
    bool Microphytobenthos = false;
};

// The numbers are shared with the stops written out in BenthicOptions: 1 and 3 belong to the
// producer rows, 2 and 4 to the producer checks, 7 to the nutrient check. A new option needs a
// number of its own.
std::string OptionText(int number) { return "BenthicOptions - ModuleBottom - " + ErrText(number); }

const OptionRow<Producers> kProducerRows[] = {
    {.Keyword = "MACROALGAE", .Field = Into(&Producers::MacroAlgae, false), .BadStatus = Reported(OptionText(1))},
    {.Keyword = "MICROPHYTOBENTHOS",
     .Field = Into(&Producers::Microphytobenthos, false),
     .BadStatus = Reported(OptionText(3))},
};

// Kept apart from the other options so that BenthicOptions can stop on a model without nutrients
// before it reads further.
const ModelRow kNutrientRows[] = {
    {.Keyword = "NITROGEN", .Field = Into(&BenthicModelRecord::Nitrogen, false), .BadStatus = Reported(OptionText(5))},
    {.Keyword = "PHOSPHOR", .Field = Into(&BenthicModelRecord::Phosphor, false), .BadStatus = Reported(OptionText(6))},
};

// Oxygen decides whether the step changes the oxygen of the water, not whether it is read: the
// kinetics need the concentration either way. Bacteria takes phosphorus out of the nutrient
// limitation in CalcMacroAlgae.
const ModelRow kOtherOptionRows[] = {
    {.Keyword = "OXYGEN", .Field = Into(&BenthicModelRecord::Oxygen, false), .BadStatus = Reported(OptionText(8))},
    {.Keyword = "BACTERIA", .Field = Into(&BenthicModelRecord::Bacteria, false), .BadStatus = Reported(OptionText(9))},
};

std::string ParameterText(int number) { return "ReadBenthicModelParameters - ModuleBottom - " + ErrText(number); }

// These conditions go into the parameter rows as plain function pointers and look at the record
// when the rows are read. The property flags and the options must therefore be set before
// ReadBenthicModelParameters runs.
bool MacroAlgae(const BenthicModelRecord& m) { return m.MacroAlgaeProperty; }
bool MacroAlgaeNitrogen(const BenthicModelRecord& m) { return m.MacroAlgaeProperty && m.Nitrogen; }
bool MacroAlgaePhosphor(const BenthicModelRecord& m) { return m.MacroAlgaeProperty && m.Phosphor; }
bool Oxygen(const BenthicModelRecord& m) { return m.Oxygen; }

// Makes one row from the keyword, the member it fills, its default value, the number in its error
// text and the condition under which it applies.
ModelRow Parameter(std::string_view keyword, float BenthicModelRecord::*member, float value, int number,
                   bool (*when)(const BenthicModelRecord&)) {
    return {.Keyword = keyword, .Field = Into(member, value), .When = when, .BadStatus = Reported(ParameterText(number))};
}

using M = BenthicModelRecord;
// The quotients in the oxygen rows are float divisions, so 32.0f / 12.0f gives about 2.667;
// integer operands would cut it to 2. MacroAlgaeTemperatureFactor divides by differences of the
// MAT values and takes logarithms of the MACONST values, so defaults or keywords must keep its
// preconditions.
const ModelRow kParameterRows[] = {
    Parameter("MAGROWTHMAX", &M::MAGROWTHMAX, 0.4f, 2, MacroAlgae),
    Parameter("MATOPTMIN", &M::MATOPTMIN, 16.0f, 3, MacroAlgae),
    Parameter("MATOPTMAX", &M::MATOPTMAX, 19.0f, 4, MacroAlgae),
    Parameter("MATMIN", &M::MATMIN, 5.0f, 5, MacroAlgae),
    Parameter("MATMAX", &M::MATMAX, 27.0f, 6, MacroAlgae),
    Parameter("MACONST1", &M::MACONST1, 0.3f, 7, MacroAlgae),
    Parameter("MACONST2", &M::MACONST2, 0.98f, 8, MacroAlgae),
    Parameter("MACONST3", &M::MACONST3, 0.98f, 9, MacroAlgae),
    Parameter("MACONST4", &M::MACONST4, 0.01f, 10, MacroAlgae),
    Parameter("MAPHOTOIN", &M::MAPHOTOIN, 121.0f, 11, MacroAlgae),
    Parameter("MAHEIGHT", &M::MAHEIGHT, 0.2f, 12, MacroAlgae),
    Parameter("MAABSAREA", &M::MAABSAREA, 54.1f, 12, MacroAlgae),
    Parameter("MAENDRESP", &M::MAENDRESP, 0.41f, 13, MacroAlgae),
    Parameter("MAPHOTORESP", &M::MAPHOTORESP, 0.018f, 14, MacroAlgae),
    Parameter("MAEXCRCONS", &M::MAEXCRCONS, 0.08f, 15, MacroAlgae),
    Parameter("MAMORTMAX", &M::MAMORTMAX, 0.5f, 16, MacroAlgae),
    Parameter("MAMORTCONS", &M::MAMORTCONS, 0.3f, 17, MacroAlgae),
    Parameter("MAGRAZCONS", &M::MAGRAZCONS, 0.004f, 18, MacroAlgae),
    Parameter("MAINEXCR", &M::MAINEXCR, 0.25f, 19, MacroAlgae),
    Parameter("MADORGEXCR", &M::MADORGEXCR, 0.25f, 20, MacroAlgae),
    Parameter("MADEPCRITSS", &M::MADEPCRITSS, 0.3f, 21, MacroAlgae),
    Parameter("MAEROCRITSS", &M::MAEROCRITSS, 0.26f, 22, MacroAlgae),
    Parameter("MAHMAXSED", &M::MAHMAXSED, 0.1f, 23, MacroAlgae),
    Parameter("MANSATCONS", &M::MANSATCONS, 0.065f, 24, MacroAlgaeNitrogen),
    Parameter("MARATIONC", &M::MARATIONC, 0.064f, 25, MacroAlgaeNitrogen),
    Parameter("MAPSATCONS", &M::MAPSATCONS, 0.001f, 26, MacroAlgaePhosphor),
    Parameter("MARATIOPC", &M::MARATIOPC, 0.005f, 27, MacroAlgaePhosphor),
    Parameter("PHOTOSOC", &M::PHOTOSOC, 32.0f / 12.0f, 28, Oxygen),
    Parameter("NITONRAT", &M::NITONRAT, 48.0f / 14.0f, 29, Oxygen),
    Parameter("PHOSOPRAT", &M::PHOSOPRAT, 64.0f / 31.0f, 30, Oxygen),
};

// Reads the switches in three groups and numbers the producers between the first and the second.
// The result in ProducersNumber is where ConstructBenthicAffectProp goes on counting.
void BenthicOptions(BottomObject& b) {
    BenthicModelRecord& m = b.BenthicModel;
    Producers producers;
    ReadRows(b.ObjEnterData2, producers, kProducerRows);
    // Producers are numbered from 1 without gaps, macroalgae first. With both active they get 1
    // and 2; with microphytobenthos alone it gets 1. The number is the producer's row and column
    // in the rate matrix.
    int count = 0;
    if (!producers.MacroAlgae && m.MacroAlgaeProperty)
        Stop("Missing Keyword MACROALGAE - BenthicOptions - ModuleBottom - ERR02");
    if (producers.MacroAlgae && m.MacroAlgaeProperty) m.MacroAlgaeIndex = ++count;
    if (!producers.Microphytobenthos && m.MicrophytobenthosProperty)
        Stop("Missing Keyword MICROPHYTOBENTHOS - BenthicOptions - ModuleBottom - ERR04");
    if (producers.Microphytobenthos && m.MicrophytobenthosProperty) m.MicrophytobenthosIndex = ++count;
    m.ProducersNumber = count;
    ReadRows(b.ObjEnterData2, m, kNutrientRows);
    // One nutrient is enough. With neither, the limitation factors in CalcMacroAlgae would both be
    // 1 and growth would have no nutrient control.
    if (!m.Nitrogen && !m.Phosphor) {
        WriteLine("It is not possible to run benthic model whithout nutrients");
        Stop(OptionText(7));
    }
    ReadRows(b.ObjEnterData2, m, kOtherOptionRows);
}

// Must follow BenthicOptions, because the row conditions test the nitrogen, phosphorus and oxygen
// switches.
void ReadBenthicModelParameters(BottomObject& b) { ReadRows(b.ObjEnterData2, b.BenthicModel, kParameterRows); }

// The eight records in their order, with their identity, index and group.
struct AffectedEntry {
    // Pointers to members let one table drive both the allocation and the numbering for whichever
    // bottom object is passed in.
    std::unique_ptr<BenthicAffectedProperty> BottomObject::*Record;
    std::string_view Name;
    int IDNumber;
    int BenthicModelRecord::*Index;
    bool BenthicModelRecord::*Group;  // null: always numbered
};
// The order of the rows fixes the order of the columns in the rate matrix, because
// ConstructBenthicAffectProp counts through them. It also fixes the number in the allocation error
// text.
const AffectedEntry kAffected[] = {
    {&BottomObject::AmmoniaProp, "ammonia", 12, &M::AmmoniaIndex, &M::Nitrogen},
    {&BottomObject::NitrateProp, "nitrate", 13, &M::NitrateIndex, &M::Nitrogen},
    {&BottomObject::DONnrProp, "dissolved non-refractory organic nitrogen", 11, &M::DONnrIndex, &M::Nitrogen},
    {&BottomObject::PONProp, "particulate organic nitrogen", 9, &M::PONIndex, &M::Nitrogen},
    {&BottomObject::IPProp, "inorganic phosphorus", 8, &M::IPIndex, &M::Phosphor},
    {&BottomObject::DOPnrProp, "dissolved non-refractory organic phosphorus", 7, &M::DOPnrIndex, &M::Phosphor},
    {&BottomObject::POPProp, "particulate organic phosphorus", 5, &M::POPIndex, &M::Phosphor},
    {&BottomObject::OxygenProp, "oxygen", 16, &M::OxygenIndex, nullptr},
};

// Creates all eight records but gives a change field only to those whose group is on. The records
// must all exist because ModifyBenthicModel binds and clears concentrations through them whatever
// the switches say.
void AllocateBenthicAffectProp(BottomObject& b) {
    const BenthicModelRecord& m = b.BenthicModel;
    int number = 0;
    for (const AffectedEntry& e : kAffected) {
        ++number;
        AllocateOrStop(1, sizeof(BenthicAffectedProperty),
                       AllocationStop::Report(INTERNAL, "Subroutine AllocateBenthicAffectProp; Module ModuleBottom. " +
                                                            ErrText(number) + "."),
                       [&] { b.*e.Record = std::make_unique<BenthicAffectedProperty>(); });
    }
    // The fields cover the full size, not just the work size, and start as NullReal.
    // ActualizeProp3D takes that value as the mark of a cell that was never computed.
    const Size3D& s = b.Size;
    const Bounds<3> all{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}};
    std::vector<AllocationRow> rows;
    for (const AffectedEntry& e : kAffected) {
        // Oxygen has no group pointer since it is always numbered, so its own switch decides here
        // whether it needs a field.
        const bool on = e.Group ? m.*e.Group : m.Oxygen;
        if (on)
            rows.push_back(AllocationRow((b.*e.Record)->Field, all, NullReal,
                                         Reported("ConstructBenthicModel - Bottom - ERR06")));
    }
    AllocateOrStop(rows);
}

// Continues the numbering after the producers. With macroalgae as the only producer, nitrogen on
// and phosphorus off, ammonia to particulate organic nitrogen get 2 to 5 and oxygen gets 6, so
// VariablesUB is 6.
void ConstructBenthicAffectProp(BottomObject& b) {
    AllocateBenthicAffectProp(b);
    BenthicModelRecord& m = b.BenthicModel;
    int n = m.ProducersNumber;
    for (const AffectedEntry& e : kAffected) {
        // A group that is off takes no number, so the columns stay without gaps; its index members
        // are not set here and must not be used.
        if (e.Group && !(m.*e.Group)) continue;
        m.*e.Index = ++n;
        BenthicAffectedProperty& p = *(b.*e.Record);
        p.IDNumber = e.IDNumber;
        p.Name = CutPad(e.Name, NameLength);
    }
    m.VariablesLB = 1;
    m.VariablesUB = n;
}

}  // namespace

// Checks the producers first, then opens the benthic file, reads options and parameters from it,
// numbers the variables, allocates the work fields and closes the file.
void ConstructBenthicModel(BottomObject& b) {
    // The benthic step reads the mass of each producer.
    for (BottomProperty* p = b.FirstProperty; p; p = p->Next) {
        // Both names come padded with blanks, hence the trimming before each comparison.
        if (TrimRight(p->SinksSources) != "BENTHIC" || p->MassLimitation) continue;
        const std::string name = TrimRight(p->ID.Name);
        if (name != "macroalgae" && name != "microphytobenthos") continue;
        WriteEmptyLine();
        WriteLine(Trim(p->ID.Name));
        Stop("Benthic property without MASS_LIMITATION - ConstructBenthicModel - Bottom - ERR08");
    }
    BenthicModelRecord& m = b.BenthicModel;
    ReadRows(b.ObjEnterData, m, kFileRows);
    // Starting from UNDEFINED_ERR_ makes a call that leaves the status untouched count as a
    // failure. The same is done before the other calls that return a status.
    int stat = UNDEFINED_ERR_;
    ED::ConstructEnterData(Trim(m.FileName), b.ObjEnterData2, nullptr, 1, &stat);
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, "ConstructBenthicModel - Bottom - ERR02");
    // These steps build on each other: the options set the switches that the parameter conditions
    // and the numbering use, and the numbering sets VariablesLB and VariablesUB before the work
    // fields are allocated.
    BenthicOptions(b);
    ReadBenthicModelParameters(b);
    ConstructBenthicAffectProp(b);
    AllocateOrStop(BenthicModelRows(b));
    stat = UNDEFINED_ERR_;
    // The benthic file is needed only during the set-up, so its reader is closed once the last
    // keyword has been read.
    ED::KillEnterData(b.ObjEnterData2, &stat);
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, "ConstructBenthicModel - Bottom - ERR07");
}

}  // namespace ModuleBottom

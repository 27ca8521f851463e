/*
 * Turns the keyword data file into the settings of one hydrodynamic file record. A static table
 * pairs keywords with fields, and HydrodynamicFileOptions hands it to ReadOptions together with
 * the record. Input rows depend on INPUT, output rows on OUTPUT, and some output rows also on
 * SPACE_INTEGRATION or WINDOW, so a row stands after those whose fields its condition tests. Steps
 * attached to some rows then turn words into integer codes and the four window values into bounds.
 */
#include "hydrofile/HydrodynamicFile.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OptionsReader.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <span>
#include <string_view>
#include <utility>

namespace ModuleHydrodynamicFile {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::KEYWORD;
using ModuleEnterData::ReportError;
// The option rows reach the fields; the header is not an option.
using F = HydrodynamicFileFields;

// Built on the first call, so the record's default member initialisers can use it even while other
// statics are still being set up.
const std::string& UnsetPath() {
    static const std::string path = CutPad("********************", PathWidth);
    return path;
}

ModuleTime::DateTime UnsetDate() {
    ModuleTime::DateTime d;
    d.Year = d.Month = d.Day = d.Hour = d.Minute = d.Second = UnsetReal;
    return d;
}

const HydrodynamicFileObject& DefaultHydrodynamicFile() {
    static const HydrodynamicFileObject record{};
    return record;
}

namespace {

constexpr std::string_view Client = "ModuleHydrodynamicFile";

std::string Message(std::string_view code) {
    return "HydrodynamicFileOptions - ModuleHydrodynamicFile -" + std::string(code);
}
// Only builds the stop that a row carries. This happens when the table is made, not when an option
// fails.
OptionStop Stop(std::string_view code) { return OptionStop::Report(INTERNAL, Message(code)); }

// The code of a word of the data file: the value left-adjusted and padded,
// compared exactly with each word in turn.
template <std::size_t N>
void CodeOf(std::string_view keyword, const std::string& value, const std::pair<std::string_view, int> (&words)[N],
            int& code, std::string_view failure) {
    // Both sides are brought to PathWidth, so blanks around the value do not count in the
    // comparison.
    const std::string adjusted = CutPad(AdjustLeft(value), PathWidth);
    std::string accepted;
    for (const auto& [word, wordCode] : words) {
        if (adjusted == CutPad(word, PathWidth)) {
            code = wordCode;
            return;
        }
        accepted.append(accepted.empty() ? "" : ", ").append(word);
    }
    // The accepted words are named before the fatal report, because that report ends the run. For
    // IN_FILE_TYPE the list reads "M2_Tide_type, BeginEnd_type".
    ModuleEnterData::NameRefusedChoice(keyword, accepted);
    ReportError(FATAL, INTERNAL, Message(failure));
}

bool Input(const F& f) { return f.INPUT; }
bool Output(const F& f) { return f.OUTPUT; }
// OUTPUT is tested again so that a SPACE_INTEGRATION flag left true in a record without output
// does not bring in the rows that depend on it.
bool SpaceIntegration(const F& f) { return f.OUTPUT && f.SPACE_INTEGRATION; }
bool NewBathymetry(const F& f) { return f.OUTPUT && (f.WINDOW || f.SPACE_INTEGRATION); }

const std::vector<OptionRow<F>>& Rows() {
    static const std::vector<OptionRow<F>> rows{
        {.Keyword = "INPUT", .Field = Into(&F::INPUT, false), .EditorOnly = true, .BadStatus = Stop("ERR01")},
        {.Keyword = "OUTPUT", .Field = Into(&F::OUTPUT, false), .EditorOnly = true, .BadStatus = Stop("ERR02")},
        {.Keyword = "IN_FIELD", .Field = IntoText(&F::IN_FIELD, PathWidth), .When = Input,
         .BadStatus = Stop("ERR03")},
        {.Keyword = "IN_FILE_TYPE", .Field = IntoText(&F::InFileTypeText, PathWidth, "M2_Tide_type"), .When = Input,
         .BadStatus = Stop("ERR04"),
         .After = [](F& f, const OptionLookup&) {
             static const std::pair<std::string_view, int> words[] = {{"M2_Tide_type", M2_Tide_type},
                                                                      {"BeginEnd_type", BeginEnd_type}};
             // The default text is itself one of the words, so an absent keyword ends as code 1,
             // M2_Tide_type.
             CodeOf("IN_FILE_TYPE", f.InFileTypeText, words, f.IN_FILE_TYPE, "ERR05");
         }},
        {.Keyword = "LOAD_TO_MEMORY", .Field = Into(&F::LOAD_TO_MEMORY, false), .When = Input,
         .BadStatus = Stop("ERR05a")},
        {.Keyword = "IN_FILE_VERSION", .Field = Into(&F::IN_FILE_VERSION, 2), .When = Input,
         .BadStatus = Stop("ERR05b")},
        {.Keyword = "OUT_FIELD", .Field = IntoText(&F::OUT_FIELD, PathWidth), .When = Output,
         .BadStatus = Stop("ERR05")},
        {.Keyword = "TIME_INTEGRATION", .Field = Into(&F::TIME_INTEGRATION, false), .When = Output,
         .BadStatus = Stop("ERR06")},
        {.Keyword = "OUT_FILE_VERSION", .Field = Into(&F::OUT_FILE_VERSION, 2), .When = Output,
         .BadStatus = Stop("ERR06a")},
        {.Keyword = "SPACE_INTEGRATION", .Field = Into(&F::SPACE_INTEGRATION, false), .When = Output,
         .BadStatus = Stop("ERR07")},
        {.Keyword = "DT_HYDROFILE", .Field = Into(&F::DT_HYDROFILE), .When = Output, .BadStatus = Stop("ERR09"),
         .Missing = Stop("ERR10")},
        {.Keyword = "N_ITEGRATION_CELLS", .Field = Into(&F::N_ITEGRATION_CELLS), .When = SpaceIntegration,
         .BadStatus = Stop("ERR11"), .Missing = Stop("ERR12")},
        {.Keyword = "BAT_INTEGRATION_TYPE",
         .Field = IntoText(&F::BatIntegrationTypeText, PathWidth, "MeanVal_Type"), .When = SpaceIntegration,
         .BadStatus = Stop("ERR13"),
         .After = [](F& f, const OptionLookup&) {
             // The order here shapes only the list in the refusal message. The codes come from the
             // constants: MeanVal_Type is 2 and MaxVal_Type is 1.
             static const std::pair<std::string_view, int> words[] = {{"MeanVal_Type", MeanVal_Type},
                                                                      {"MaxVal_Type", MaxVal_Type}};
             CodeOf("BAT_INTEGRATION_TYPE", f.BatIntegrationTypeText, words, f.BAT_INTEGRATION_TYPE, "ERR14");
         }},
        // Four bounds or none; words after the fourth are not read.
        {.Keyword = "WINDOW", .Field = IntoVector(&F::WindowValues), .When = Output,
         .After = [](F& f, const OptionLookup& l) {
             // Cleared first, so a record that is read again without the keyword loses its old
             // window.
             f.WINDOW = false;
             if (l.Found == 0) return;
             if (l.Found < 4) {
                 platform::NoteSubject({.Keyword = "WINDOW", .Why = "four bounds ILB IUB JLB JUB are needed"});
                 ReportError(FATAL, KEYWORD, Message("ERR15"));
             }
             f.WINDOW = true;
             const std::vector<int>& w = f.WindowValues;
             // Values 2 10 3 8 give work bounds I 2 to 10 and J 3 to 8, and outer bounds I 1 to 11
             // and J 2 to 9. The K bounds are not set here.
             f.WindowWorkSize.ILB = w[0];
             f.WindowWorkSize.IUB = w[1];
             f.WindowWorkSize.JLB = w[2];
             f.WindowWorkSize.JUB = w[3];
             f.WindowSize.ILB = w[0] - 1;
             f.WindowSize.IUB = w[1] + 1;
             f.WindowSize.JLB = w[2] - 1;
             f.WindowSize.JUB = w[3] + 1;
         }},
        {.Keyword = "NEW_BATIM", .Field = IntoText(&F::NEW_BATIM, PathWidth), .When = NewBathymetry,
         .BadStatus = Stop("ERR16")},
    };
    return rows;
}

}  // namespace

void HydrodynamicFileOptions(HydrodynamicFileObject& ObjHydrodynamicFile, std::optional<int> ReadInputOutput) {
    HydrodynamicFileObject& f = ObjHydrodynamicFile;
    // The WINDOW step indexes elements 0 to 3, so four must exist, and zeros remove the values of
    // an earlier read.
    f.WindowValues.assign(4, 0);
    // Only the presence of ReadInputOutput counts; its value is not looked at.
    ReadOptions(f.ObjEnterData, static_cast<F&>(f), std::span(Rows()),
                {.Client = Client, .FromEditor = ReadInputOutput.has_value()});
}

}  // namespace ModuleHydrodynamicFile

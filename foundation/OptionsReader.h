// A module's options read as data: one table of rows, each naming a keyword,
// the member of a plain struct that receives it, its default, its search type
// and its stops, read in order through GetData.
//
//     struct WaveOptions {
//         int Radiation = 0;
//         double Direction = 0.0;
//         std::string Scheme;
//     };
//     const tidra::OptionRow<WaveOptions> kRows[] = {
//         {.Keyword = "RADIATION", .Field = Into(&WaveOptions::Radiation, 0),
//          .BadStatus = OptionStop::Report(ModuleEnterData::INTERNAL, "ReadWaves - ModuleWaves - ERR01")},
//         {.Keyword = "WAVE_DIRECTION", .Field = Into(&WaveOptions::Direction, 0.0),
//          .When = [](const WaveOptions& o) { return o.Radiation == 1; }},
//         {.Keyword = "SCHEME", .Field = IntoText(&WaveOptions::Scheme, 128),
//          .Missing = OptionStop::Plain("ReadWaves - ModuleWaves - ERR02")},
//     };
//     ReadOptions(ObjEnterData, Options, kRows, {.Client = "ModuleWaves"});
//
// Each row that is read is one GetData call with the row's keyword, default,
// search type, client, description and case rule, so the used-keyword log and
// the console show what the same calls written by hand show. Stops come in the
// rows' order; within a row: the stops inside GetData, then BadStatus, then
// Missing, then Invalid, then whatever After raises.
//
// Reading only fills members: it allocates and builds nothing. Checks across
// options and building what they describe are the caller's later steps, so an
// option editor runs the same table on its own copy (FromEditor).
#pragma once

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataUse.h"
#include "foundation/OutputTime.h"
#include "foundation/FailureStop.h"
#include "foundation/Time.h"
#include "platform/ReadContext.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tidra {

// ---------------------------------------------------------------------------
// The stop of a row: none, a plain stop with its text, or a fatal report
// (ReportError with FATAL, the report type and the text as its message).
using OptionStop = FailureStop;

// ---------------------------------------------------------------------------
// Fields: a member of S and the default taken when the keyword is absent.

// An int, float, double, bool or date. The default is a value, or the value
// that an earlier row left in another member (DefaultFrom).
template <class S, class T>
struct OptionValue {
    T S::*Member = nullptr;
    std::optional<T> Default = std::nullopt;
    T S::*DefaultFrom = nullptr;
};
// A text, cut or blank-padded to Width characters.
template <class S>
struct OptionText {
    std::string S::*Member = nullptr;
    std::size_t Width = 0;
    std::optional<std::string_view> Default = std::nullopt;
};
// Values of a vector: as many are read as it holds when its row is read; a
// default fills every element.
template <class S, class T>
struct OptionVector {
    std::vector<T> S::*Member = nullptr;
    std::optional<T> Default = std::nullopt;
};

template <class S>
using OptionField =
    std::variant<OptionValue<S, int>, OptionValue<S, float>, OptionValue<S, double>, OptionValue<S, bool>,
                 OptionValue<S, ModuleTime::DateTime>, OptionText<S>, OptionVector<S, int>, OptionVector<S, float>,
                 OptionVector<S, double>>;

// Into(&S::Member), Into(&S::Member, value), Into(&S::Member, &S::EarlierMember).
template <class S, class T>
OptionField<S> Into(T S::*member, std::optional<std::type_identity_t<T>> defaultValue = std::nullopt) {
    return OptionValue<S, T>{member, std::move(defaultValue)};
}
// (Only a member pointer picks this form: a literal 0 stays a default value.)
template <class S, class T, class From>
    requires std::is_same_v<From, T S::*>
OptionField<S> Into(T S::*member, From defaultFrom) {
    return OptionValue<S, T>{member, std::nullopt, defaultFrom};
}
template <class S>
OptionField<S> IntoText(std::string S::*member, std::size_t width,
                        std::optional<std::string_view> defaultValue = std::nullopt) {
    return OptionText<S>{member, width, defaultValue};
}
template <class S, class T>
OptionField<S> IntoVector(std::vector<T> S::*member,
                          std::optional<std::type_identity_t<T>> defaultValue = std::nullopt) {
    return OptionVector<S, T>{member, defaultValue};
}

// ---------------------------------------------------------------------------
// What a row's look-up gave, for its After step.
struct OptionLookup {
    int Found = 0;            // GetData's found flag (a vector: the number of values read)
    int Status = 0;           // GetData's status
    bool FromEditor = false;  // the call's FromEditor
};

// One row. Give its members with designated initializers, in this order.
template <class S>
struct OptionRow {
    std::string_view Keyword;
    OptionField<S> Field;
    int SearchType = ModuleEnterData::FromFile;
    // The client named in the used-keyword log, when not the call's.
    std::optional<std::string_view> Client = std::nullopt;
    // Written to the message log when the keyword is absent and has no default.
    std::optional<std::string_view> Description = std::nullopt;
    bool MatchCase = true;

    // Read only when this holds on the members read so far (nullptr: always).
    // A row that is not read leaves its member alone and logs nothing.
    bool (*When)(const S&) = nullptr;
    // An older form of the row before's keyword: read only when that row was
    // read and its keyword was absent.
    bool OlderForm = false;
    // Read only when an option editor reads the file.
    bool EditorOnly = false;

    // Raised when GetData's status is not 0 (a value that does not read, a
    // file that is not ready); without it the status only reaches After.
    OptionStop BadStatus = {};
    // Raised when the keyword is absent.
    OptionStop Missing = {};
    // Raised when Valid is false on the members read so far.
    bool (*Valid)(const S&) = nullptr;
    OptionStop Invalid = {};
    // For a keyword that selects a method: the values accepted, which the
    // refusal of Valid names with the keyword and its value.
    std::string_view Accepted = {};
    // Runs last: values derived from the member, warnings, stops of its own.
    void (*After)(S&, const OptionLookup&) = nullptr;
};

// The call's own arguments.
struct ReadOptionsCall {
    std::string_view Client;   // the module named in the used-keyword log
    bool FromEditor = false;   // an option editor reads the file into its copy
};

namespace detail {

template <class T>
ModuleEnterData::GetDataOptions<T> LookUpOptions(std::string_view keyword, int searchType, std::string_view client,
                                                 std::optional<std::string_view> description, bool matchCase,
                                                 std::optional<T> defaultValue) {
    return {.SearchType = searchType,
            .Description = description,
            .Keyword = keyword,
            .Default = std::move(defaultValue),
            .Client = client,
            .MatchCase = matchCase};
}

// The row's one GetData call.
// GCC 12 at -O3 warns falsely of -Warray-bounds in the visitor's branches for field
// types that a small options struct has no member of, branches its rows never take.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
template <class S>
OptionLookup LookUp(ModuleEnterData::EnterDataHandle file, S& options, const OptionRow<S>& row,
                    std::string_view client) {
    OptionLookup result;
    const auto with = [&](auto defaultValue) {
        return LookUpOptions(row.Keyword, row.SearchType, client, row.Description, row.MatchCase, defaultValue);
    };
    std::visit(
        [&]<class F>(const F& field) {
            if constexpr (std::is_same_v<F, OptionText<S>>) {
                ModuleEnterData::GetData(options.*field.Member, field.Width, file, result.Found, with(field.Default),
                                         &result.Status);
            } else if constexpr (requires { field.DefaultFrom; }) {
                auto defaultValue = field.Default;
                if (field.DefaultFrom) defaultValue = options.*field.DefaultFrom;
                ModuleEnterData::GetData(options.*field.Member, file, result.Found, with(defaultValue),
                                         &result.Status);
            } else {
                ModuleEnterData::GetData(std::span(options.*field.Member), file, result.Found, with(field.Default),
                                         &result.Status);
            }
        },
        row.Field);
    return result;
}
#pragma GCC diagnostic pop

}  // namespace detail

// Reads the rows in order into Options.
template <class S>
void ReadOptions(ModuleEnterData::EnterDataHandle EnterDataID, S& Options,
                 std::span<const OptionRow<std::type_identity_t<S>>> Rows, const ReadOptionsCall& Call) {
    constexpr int NotRead = -1;
    int previousFound = NotRead;  // the found count of the row before, when it was read
    for (const OptionRow<S>& row : Rows) {
        const bool read = (!row.EditorOnly || Call.FromEditor) && (!row.OlderForm || previousFound == 0) &&
                          (!row.When || row.When(Options));
        previousFound = NotRead;
        if (!read) {
            // A keyword of an option not chosen: the editors write it all the same.
            ModuleEnterData::KnownKeywords(EnterDataID, {row.Keyword});
            continue;
        }
        OptionLookup lookup = detail::LookUp(EnterDataID, Options, row, row.Client.value_or(Call.Client));
        lookup.FromEditor = Call.FromEditor;
        previousFound = lookup.Found;
        if (lookup.Status != SUCCESS_) Raise(row.BadStatus);
        if (lookup.Found == 0) {
            if (row.Missing.Kind != OptionStop::Form::None) ModuleEnterData::NameMissingKeyword(row.Keyword);
            Raise(row.Missing);
        }
        if (row.Valid && !row.Valid(Options)) {
            // The check is about the row's keyword, whatever the row read before.
            if (!row.Accepted.empty())
                ModuleEnterData::NameRefusedChoice(row.Keyword, row.Accepted);
            else
                platform::NoteSubject({.Keyword = row.Keyword});
            Raise(row.Invalid);
        }
        if (row.After) row.After(Options, lookup);
    }
}

}  // namespace tidra

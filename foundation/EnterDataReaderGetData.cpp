// ModuleEnterData: the typed look-ups (GetData) of integers, reals, logicals,
// texts and vectors, by keyword or by line number.
#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataUse.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace ModuleEnterData {
using namespace tidra;
using namespace detail;

namespace {

// The stop texts of a member: no Keyword nor LineNumber, both, Description not written.
struct MemberTexts {
    std::string_view Neither;
    std::string_view Both;
    std::string_view NotWritten;
};

constexpr MemberTexts IntegerTexts{"GetData (ReadInteger_New); ModuleEnter_Data. ERR01.",
                                   "GetData (ReadInteger_New); ModuleEnter_Data. ERR02.",
                                   "GetData (ReadInteger_New); ModuleEnter_Data. ERR03."};
constexpr MemberTexts RealTexts{"GetData (ReadReal_New); ModuleEnter_Data. ERR01.",
                                "GetData (ReadReal_New); ModuleEnter_Data. ERR02.",
                                "GetData (ReadReal_New); ModuleEnter_Data. ERR03."};
constexpr MemberTexts DbleTexts{"GetData (ReadDble_New); ModuleEnter_Data. ERR01.",
                                "GetData (ReadDble_New); ModuleEnter_Data. ERR02.",
                                "GetData (ReadDble_New); ModuleEnter_Data. ERR03."};
constexpr MemberTexts LogicalTexts{"GetData (ReadLogical_New); ModuleEnter_Data. ERR01.",
                                   "GetData (ReadLogical_New); ModuleEnter_Data. ERR02.",
                                   "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR04."};
constexpr MemberTexts StringTexts{"GetData (ReadString_New); ModuleEnter_Data. ERR01.",
                                  "GetData (ReadString_New); ModuleEnter_Data. ERR02.",
                                  "GetData (ReadString_New); ModuleEnter_Data. ERR03."};
constexpr MemberTexts IntegerVectorTexts{"Error 01 ReadIntegerVector_New - ModuleEnter_Data",
                                         "Error 02 ReadIntegerVector_New - ModuleEnter_Data",
                                         "Subroutine ReadIntegerVector_New; module ModuleEnterData. ERR01."};
constexpr MemberTexts RealVectorTexts{"Error 01 ReadRealVector_New - ModuleEnter_Data",
                                      "Error 02 ReadRealVector_New - ModuleEnter_Data",
                                      "Subroutine ReadRealVector_New; module ModuleEnterData. ERR01."};
constexpr MemberTexts DbleVectorTexts{"Error 01 ReadDbleVector_New - ModuleEnter_Data",
                                      "Error 02 ReadDbleVector_New - ModuleEnter_Data",
                                      "Subroutine ReadDbleVector_New; module ModuleEnterData. ERR01."};

// Stands in the default column of the used-keyword log when the look-up carries no Default.
constexpr std::string_view NoDefault = "Do not have";
constexpr std::string_view NoClient = "Unknown Client";


// The line a look-up reads.
struct Source {
    // FindSource sets 1 for a hit by keyword or by number; ReadVector later replaces its own copy
    // with the count of values read.
    int Found = 0;
    bool OutOfRange = false;  // a LineNumber outside the buffer
    // A view rather than a copy, so the members use it only while their read lock object is alive.
    std::string_view Value;   // the value text
    // Stays 0 for a look-up by LineNumber, which keeps such look-ups out of the notes on commas
    // and surplus words.
    int Line = 0;             // the line found by keyword
};

// Turns the options into the value text that the typed members convert. A missing keyword is no
// error here: it comes back with Found 0 and the member decides between Default and marker. A bad
// line number comes back as OutOfRange, so that the member can end early with its own status.
template <class T>
Source FindSource(EnterDataInstance& instance, const GetDataOptions<T>& options, const MemberTexts& texts) {
    // The code below relies on Stop not returning: with neither option given, the else branch
    // would read an empty LineNumber.
    if (!options.Keyword && !options.LineNumber) Stop(texts.Neither);
    if (options.Keyword && options.LineNumber) Stop(texts.Both);
    Source source;
    if (options.Keyword) {
        const int line =
            FindKeyLine(instance, SearchRange(instance, options.SearchType), {*options.Keyword}, options.MatchCase);
        // Line numbers start at 1, so 0 is free to mean that the range holds no such keyword.
        if (line != 0) {
            const std::string_view text = instance.Line(line);
            source.Found = 1;
            // The value text starts after the separator. By the rules in the header, "DT : 60" has
            // its separator in column 4 and the value text "60".
            source.Value = ValueOf(text, ScanPosition(text));
            source.Line = line;
        }
    } else {
        const int line = *options.LineNumber;
        // Both ends are checked before the line is touched. With BufferSize 10, the numbers 0 and
        // 11 are refused and 10 is accepted.
        if (line < 1 || line > instance.BufferSize) {
            source.OutOfRange = true;
            return source;
        }
        source.Found = 1;
        // Position 0 means there is no separator, so the whole line is the value, even when it
        // contains a colon.
        source.Value = ValueOf(instance.Line(line), 0);
        NoteLineRead(instance, line);
    }
    return source;
}

// A number as the run took it, in the fewest digits that give it back.
template <class T>
void AppendNumber(std::string& text, T value) {
    // The shortest round-trip text of a double needs at most 24 characters and that of an int 11,
    // so 32 always suffice and the error code needs no test.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (!text.empty()) text.push_back(' ');
    text.append(buffer, result.ptr);
}

// Values read by keyword from the first words of the value text, noted so
// that a comma that cut a number short is warned of.
template <class T>
void NoteNumbers(const EnterDataInstance& instance, const GetDataOptions<T>& options, const Source& source,
                 std::span<const T> values, std::size_t words) {
    // Only a keyword line with a comma in its value text is noted. For a single real, "3,5" reads
    // as 3 because the comma ends the value; the note then sets the text "3,5" beside the taken
    // "3".
    if (!options.Keyword || source.Line == 0 || source.Value.find(',') == std::string_view::npos) return;
    std::string taken;
    for (const T& v : values) AppendNumber(taken, v);
    NoteNumbersRead(instance, source.Line, *options.Keyword, source.Value, static_cast<int>(words), taken);
}

// The look-up, noted for the line that follows a stop.
template <class T>
void Note(const EnterDataInstance& instance, const GetDataOptions<T>& options, const Source& source,
          bool unreadable = false, std::string_view why = {}) {
    NoteLookUp(instance, options.Keyword, options.LineNumber, source.Found == 1, source.Value, unreadable, why);
}

// A list's values are the words of the rest of its line: a remark written
// after them is counted and read with them.
constexpr std::string_view ListRunsToLineEnd =
    "; a list's values run to the end of its line, so a remark after them is read as values too";

// The words of a value text, as a vector look-up counts them.
std::vector<std::string_view> WordsOf(std::string_view text) {
    // Blank and tab separate words here just as in CountWords. The two must agree, because
    // NoNumberWhy uses a count from CountWords to index these words.
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string_view::npos) {
        // The last word has no separator after it, so the search gives npos and the minimum turns
        // that into the end of the text.
        const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Why the first read words of a vector's value text did not convert: the
// first of them that is no value.
template <class T>
std::string NoNumberWhy(std::string_view text, std::size_t read) {
    const std::vector<std::string_view> words = WordsOf(text);
    for (std::size_t i = 0; i < std::min(read, words.size()); ++i) {
        T value{};
        // Each word is converted alone, into a scratch value, to find the one that spoiled the
        // whole read. The caller's vector is not touched again.
        if (ReadFreeFormat(words[i], std::span<T>(&value, 1))) continue;
        // The hint about remarks is added only from the second word on, since a bad first word
        // cannot be a remark after values. For "10 20 metres" read into three elements, the third
        // word is named and the hint follows.
        return "the word \"" + std::string(words[i]) + "\" is not a number" +
               (i > 0 ? std::string(ListRunsToLineEnd) : std::string());
    }
    // The text can fail as a whole although each word passes alone: "1 ," read for two values ends
    // before the second is served, while "," alone counts as a null value. No reason is given
    // then.
    return {};
}

// A vector line of more words than values read.
std::string MoreWordsWhy(std::size_t words, std::size_t read) {
    // For "10 20 metres" read into two elements this begins "3 words for 2 values".
    return std::to_string(words) + " words for " + std::to_string(read) + (read == 1 ? " value" : " values") +
           std::string(ListRunsToLineEnd);
}

// Keyword missing, no default: the description goes to the message log.
template <class T>
void WriteMissing(const GetDataOptions<T>& options, const MemberTexts& texts) {
    // Without a Description a missing keyword passes without a message; the caller learns of it
    // through Found.
    if (!options.Description) return;
    int stat = SUCCESS_;
    // Only keyword look-ups get here, because a line number either finds its line or has already
    // ended the member. The empty fallback is therefore not used by the present callers.
    WriteMissingKeywordText(options.Keyword.value_or(std::string_view()), *options.Description, &stat);
    if (stat != SUCCESS_) Stop(texts.NotWritten);
}

// One used-keyword log line for a look-up by keyword.
template <class T>
void Log(const GetDataOptions<T>& options, std::string_view defaultText, std::string_view valueText) {
    if (!options.Keyword) return;
    LogUsedKeyword(*options.Keyword, options.SearchType, options.Client.value_or(NoClient), defaultText,
                   options.MatchCase, valueText);
}

// A default is shown as free-format text, the same form ReadScalar uses for the value, so the two
// can be compared in the log.
template <class T>
std::string DefaultText(const GetDataOptions<T>& options) {
    return options.Default ? FreeFormatText(*options.Default) : std::string(NoDefault);
}

// ReadInteger_New, ReadReal_New, ReadDble_New.
template <class T>
void ReadScalar(T& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<T>& options, int* STAT,
                const MemberTexts& texts, T marker) {
    // When the gate refuses, the member returns before touching Value or Found, so both keep what
    // the caller had in them.
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    // The marker goes in before the search, so an out-of-range line number and a failed conversion
    // both leave it in Value.
    Value = marker;
    Found = 0;
    int status = SUCCESS_;
    const Source source = FindSource(*EnterDataID, options, texts);
    if (source.OutOfRange) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    Found = source.Found;
    if (Found == 1) {
        T value = marker;
        // Only the first value is wanted, so "60 s" gives 60 while "60s" fails. An empty text
        // fails too. A lone "/" or "," counts as a successful read of nothing: Value gets the
        // marker back and the status stays SUCCESS_.
        if (ReadFreeFormat(source.Value, std::span<T>(&value, 1))) {
            Value = value;
            NoteNumbers(*EnterDataID, options, source, std::span<const T>(&value, 1), 1);
        } else {
            // Found stays 1, so a Default does not replace an unreadable value; it serves only
            // when the keyword is absent.
            status = VALUE_READ_ERR_;
        }
    }
    // Noted before WriteMissing, which may stop the run and would otherwise leave this look-up
    // unrecorded.
    Note(*EnterDataID, options, source, status != SUCCESS_);
    if (Found != 1) {
        if (options.Default) {
            Value = *options.Default;
        } else {
            WriteMissing(options, texts);
        }
    }
    // Logged after a failed conversion as well, in which case the value shown is the marker.
    Log(options, DefaultText(options), FreeFormatText(Value));
    SetStat(STAT, status);
}

// ReadIntegerVector_New, ReadRealVector_New, ReadDbleVector_New.
template <class T>
void ReadVector(std::span<T> Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<T>& options,
                int* STAT, const MemberTexts& texts, T marker, int missingStatus) {
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    // Elements that the line does not reach keep this marker, so a short list can be told from a
    // full one.
    std::fill(Value.begin(), Value.end(), marker);
    Found = 0;
    int status = UNDEFINED_ERR_;
    const Source source = FindSource(*EnterDataID, options, texts);
    if (source.OutOfRange) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    Found = source.Found;
    std::size_t read = 0;
    if (Found == 1) {
        const std::size_t words = static_cast<std::size_t>(CountWords(source.Value));
        // The count is by words, not by free-format values: "1,2,3" and "3*1.5" are one word each
        // and serve only the first element. The minimum keeps the read inside the caller's span,
        // and an empty span reads nothing.
        read = std::min(words, Value.size());
        // Reads straight into the caller's elements, so those converted before a bad word keep
        // their new values while the rest hold the marker.
        const bool converted = ReadFreeFormat(source.Value, Value.first(read));
        if (!converted) {
            // A value that does not convert ends the look-up: no log entry.
            Note(*EnterDataID, options, source, true,
                 options.Keyword ? NoNumberWhy<T>(source.Value, read) : std::string());
            // Found is still 1 here, and the status differs from the VALUE_READ_ERR_ that
            // ReadScalar gives for an unreadable value.
            SetStat(STAT, UNDEFINED_ERR_);
            return;
        }
        // From here Found is a count. A keyword line with an empty value text ends with 0, yet
        // Default is not used, because the branch was chosen on the line having been found.
        Found = static_cast<int>(read);
        // Too few and too many words both give VALUE_READ_ERR_, with the values read kept. Three
        // words for five elements give Found 3 and leave the last two at the marker.
        status = words == Value.size() ? SUCCESS_ : VALUE_READ_ERR_;
        // Words past the last value (a remark after a list, most often): a
        // reader that refuses the line names them; one that takes the values
        // read has them warned of once the construction is over.
        const bool more = options.Keyword && source.Line > 0 && words > read && read > 0;
        Note(*EnterDataID, options, source, more, more ? MoreWordsWhy(words, read) : std::string());
        if (more) {
            std::string taken;
            for (const T& v : Value.first(read)) AppendNumber(taken, v);
            NoteWordsNotRead(*EnterDataID, source.Line, *options.Keyword, source.Value, static_cast<int>(read), taken);
        }
        NoteNumbers(*EnterDataID, options, source, std::span<const T>(Value.first(read)), read);
    } else if (options.Default) {
        Note(*EnterDataID, options, source);
        std::fill(Value.begin(), Value.end(), *options.Default);
        status = SUCCESS_;
    } else {
        Note(*EnterDataID, options, source);
        WriteMissing(options, texts);
        status = missingStatus;
    }
    if (options.Keyword) {
        std::string values;
        // After a default or a missing keyword read is 0, so the value column of the log stays
        // empty even though the vector was filled.
        for (std::size_t i = 0; i < read; ++i) {
            if (i > 0) values.push_back(' ');
            values += Trim(FreeFormatText(Value[i]));
        }
        Log(options, DefaultText(options), values);
    }
    SetStat(STAT, status);
}

}  // namespace

void GetData(int& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<int>& Options, int* STAT) {
    ReadScalar(Value, EnterDataID, Found, Options, STAT, IntegerTexts, NullInteger);
}

void GetData(float& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<float>& Options, int* STAT) {
    ReadScalar(Value, EnterDataID, Found, Options, STAT, RealTexts, NullReal4);
}

void GetData(double& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<double>& Options,
             int* STAT) {
    ReadScalar(Value, EnterDataID, Found, Options, STAT, DbleTexts, NullReal8);
}

void GetData(bool& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<bool>& Options, int* STAT) {
    // Cleared ahead of the gate, so a refused instance also reports 0. Value has no marker to show
    // that nothing was read: a refusal or a line number out of range leaves it as the caller had
    // it.
    Found = 0;
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    const Source source = FindSource(*EnterDataID, Options, LogicalTexts);
    if (source.OutOfRange) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    Found = source.Found;
    if (Found == 1) {
        // A text that is no integer counts as 1 on a keyword line, 0 on a numbered line.
        int number = Options.Keyword ? 1 : 0;
        if (!ReadFreeFormat(source.Value, std::span<int>(&number, 1))) number = Options.Keyword ? 1 : 0;
        // Any integer other than 0 and 1 is marked unreadable, and this must precede the Stop
        // below for the note to exist when the run ends.
        Note(*EnterDataID, Options, source, number != 0 && number != 1);
        if (number == 1) {
            Value = true;
        } else if (number == 0) {
            Value = false;
        } else {
            WriteEmptyLine();
            WriteLine("Value in front of a logical keyword must be 0 or 1.");
            WriteLine("Keyword: ");
            if (Options.Keyword) {
                WriteLine(*Options.Keyword);
            } else {
                WriteEmptyLine();
            }
            Stop("Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR03.");
        }
    } else if (Options.Default) {
        Note(*EnterDataID, Options, source);
        Value = *Options.Default;
    } else {
        Note(*EnterDataID, Options, source);
        // A missing keyword without a default gives false with STAT 0, so only Found tells it from
        // a line that says 0.
        Value = false;
        WriteMissing(Options, LogicalTexts);
    }
    const auto word = [](bool b) { return std::string_view(b ? "TRUE" : "FALSE"); };
    Log(Options, Options.Default ? word(*Options.Default) : NoDefault, word(Value));
    SetStat(STAT, SUCCESS_);
}

void GetData(std::string& Value, std::size_t ValueLength, EnterDataHandle EnterDataID, int& Found,
             const GetDataOptions<std::string_view>& Options, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    // The marker obeys the field width too: a field of 4 characters gets four asterisks.
    Value = CutPad(NullText, ValueLength);
    Found = 0;
    const Source source = FindSource(*EnterDataID, Options, StringTexts);
    if (source.OutOfRange) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    Found = source.Found;
    Note(*EnterDataID, Options, source, Found == 1 && source.Value.size() > ValueLength);
    if (Found == 1) {
        // A text that is too long stops the run instead of being cut; one of exactly ValueLength
        // characters still fits. A Default that is too long is cut by CutPad without a stop.
        if (source.Value.size() > ValueLength) Stop("GetData (ReadString_New); ModuleEnter_Data. ERR04.");
        Value = CutPad(source.Value, ValueLength);
        if (Options.Keyword) NoteTextRead(*Options.Keyword, source.Value);
    } else if (Options.Default) {
        Value = CutPad(*Options.Default, ValueLength);
    } else {
        WriteMissing(Options, StringTexts);
    }
    // The default is logged at its full length, whereas the value is logged as cut or padded to
    // the field.
    Log(Options, Options.Default ? *Options.Default : NoDefault, Value);
    SetStat(STAT, SUCCESS_);
}

void GetData(std::span<int> Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<int>& Options,
             int* STAT) {
    // Integer vectors alone report a missing keyword without a default through STAT; the real and
    // double vectors pass SUCCESS_, so their callers must look at Found.
    ReadVector(Value, EnterDataID, Found, Options, STAT, IntegerVectorTexts, NullInteger, KEYWORD_NOT_FOUND_ERR_);
}

void GetData(std::span<float> Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<float>& Options,
             int* STAT) {
    ReadVector(Value, EnterDataID, Found, Options, STAT, RealVectorTexts, NullReal4, SUCCESS_);
}

void GetData(std::span<double> Value, EnterDataHandle EnterDataID, int& Found,
             const GetDataOptions<double>& Options, int* STAT) {
    ReadVector(Value, EnterDataID, Found, Options, STAT, DbleVectorTexts, NullReal8, SUCCESS_);
}

}  // namespace ModuleEnterData

// ModuleEnterData: output-time lists and the look-up of a date.
#include "foundation/OutputTime.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataBlocks.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace ModuleEnterData {

using ModuleTime::DateTime;

namespace {

// The most places an output-time list may claim (240 MB of instants).
constexpr int MaxOutputTimePlaces = 10'000'000;

// Output asked for since the program started (OutputsAsked).
int g_outputsAsked = 0;

// The keyword's values as the file gives them ("7200 600").
std::string ValuesText(const std::vector<float>& values, int count) {
    std::string given;
    for (int i = 0; i < count; ++i) {
        if (i > 0) given.push_back(' ');
        given += tidra::ShortestReal4(values[static_cast<std::size_t>(i)]);
    }
    return given;
}

// Seconds as a warning shows them.
std::string Seconds(double seconds) { return tidra::ShortestReal4(static_cast<float>(seconds)) + " s"; }

// The line of a keyword of output instants and its values as the line
// writes them (99999999 is not shown as the 4-byte 1e+08 it reads as).
struct WrittenLine {
    int Line = 0;
    std::string Where, Values, First;
};
WrittenLine Written(EnterDataHandle file, std::string_view keyword, int searchType, const std::vector<float>& values,
                    int count) {
    WrittenLine w;
    w.Line = detail::FindKeyLine(*file, detail::SearchRange(*file, searchType), {keyword}, true);
    const std::string name = tidra::Trim(file->FileName);
    w.Where = w.Line > 0 ? "Line " + std::to_string(w.Line) + " of " + name : name;
    w.Values = ValuesText(values, count);
    if (w.Line > 0) {
        const std::string_view text = file->Line(w.Line);
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos && !tidra::Trim(text.substr(colon + 1)).empty())
            w.Values = tidra::Trim(text.substr(colon + 1));
    }
    w.First = w.Values.substr(0, w.Values.find(' '));
    return w;
}

// A keyword of output instants that the run cannot keep as written: the
// warning names its line, the file, the keyword and its values, then why.
void WarnOutputTime(const WrittenLine& w, std::string_view keyword, std::string_view why) {
    ReportError(WARNING, KEYWORD, w.Where + ": " + std::string(keyword) + " : " + w.Values + " " + std::string(why));
}

}  // namespace

// ---------------------------------------------------------------------------
// Output-time lists

void GetOutPutTime(EnterDataHandle EnterDataID, const DateTime& StartTime, const DateTime& EndTime,
                   std::string_view keyword, int SearchType, tidra::Array1D<DateTime>& OutPutTimes, bool& OutPutsOn,
                   int* NumberOfOutPuts, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Accessor, tidra::HeaderOf(EnterDataID), STAT)) return;
    {
        EnterDataReadLock lock(EnterDataID);
        OutPutTimeInternal(EnterDataID, StartTime, EndTime, keyword, SearchType, OutPutTimes, OutPutsOn,
                           NumberOfOutPuts);
    }
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void OutPutTimeInternal(EnterDataHandle EnterDataID, const DateTime& StartTime, const DateTime& EndTime,
                        std::string_view keyword, int SearchType, tidra::Array1D<DateTime>& OutPutTimes,
                        bool& OutPutsOn, int* NumberOfOutPuts) {
    std::vector<float> values;
    tidra::AllocateOrStop(values, MaxOutputTimeValues, tidra::NullReal,
                          tidra::AllocationStop::Report(INTERNAL, "OutPutTimeInternal - EnterData - ERR01"));

    int k = 0, stat = 0;
    GetData(std::span<float>(values), EnterDataID, k, {.SearchType = SearchType, .Keyword = keyword}, &stat);
    // A word that is no number (the line that follows the stop names it).
    if (stat != tidra::SUCCESS_ && stat != tidra::VALUE_READ_ERR_)
        ReportError(FATAL, KEYWORD, "OutPutTimeInternal - EnterData - ERR02");

    OutPutsOn = k >= 1;
    if (k == 1) {
        if (values[0] > 0.0f) {
            values[1] = values[0];
            values[0] = 0.0f;
            k = 2;
        } else {
            OutPutsOn = false;
        }
    }
    // An interval of 0 or less repeats nothing: no output, as for a single
    // value of 0 or less ("OUTPUT_TIME 0 0").
    if (OutPutsOn && !(values[k - 1] > 0.0f)) OutPutsOn = false;
    if (!OutPutsOn && k >= 1)
        WarnOutputTime(Written(EnterDataID, keyword, SearchType, values, k), keyword,
                       "gives no output instant (its interval is not above 0): this output is off");

    // The instants given that lie after the run's end are never reached: with
    // none before it, the output is off; else the output ends with the run.
    const double runLength = EndTime - StartTime;
    int before = 0;
    while (OutPutsOn && before < k - 1 && !(values[static_cast<std::size_t>(before)] > runLength)) ++before;
    if (OutPutsOn && before < k - 1) {
        const WrittenLine w = Written(EnterDataID, keyword, SearchType, values, k);
        const std::string end = "the run's end, " + Seconds(runLength) + " after its start";
        if (before == 0) {
            OutPutsOn = false;
            WarnOutputTime(w, keyword,
                           "gives no output instant (its first instant, " + w.First +
                               " s after the run's start, lies after " + end + "): this output is off");
        } else {
            WarnOutputTime(w, keyword,
                           "gives instants after " + end + ": the output keeps the " + std::to_string(before) +
                               " before it and ends with the run");
            // The kept instants, then the end: no repeat of the interval
            // comes before the last instant given.
            values[static_cast<std::size_t>(before)] = static_cast<float>(runLength) + 1.0f;
            k = before + 1;
        }
    }
    if (!OutPutsOn) {
        if (NumberOfOutPuts) *NumberOfOutPuts = 0;
        return;
    }
    ++g_outputsAsked;

    const float interval = values[k - 1];
    const DateTime last = StartTime + values[k - 2];
    const float span = static_cast<float>(EndTime - last);
    if (span < 0.0f) ReportError(FATAL, INTERNAL, "OutPutTimeInternal - EnterData - ERR03");

    // Room for the explicit instants, every repeat up to the end and one more.
    // A list longer than MaxOutputTimePlaces is refused before anything is
    // allocated: no output list of a run comes near it, and a tiny interval over
    // a long span would otherwise take the machine's memory.
    const double places = static_cast<double>(k) + std::trunc(static_cast<double>(span / interval)) + 1.0;
    if (!(places <= static_cast<double>(MaxOutputTimePlaces)))
        ReportError(FATAL, INTERNAL, "OutPutTimeInternal - EnterData - ERR04");
    const int room = static_cast<int>(places);

    // Walks the instants in order, handing each (place, instant) to put, and
    // answers their count. Run once to count and once to fill, so that only the
    // list itself is ever held.
    auto walk = [&](auto&& put) {
        DateTime previous{};
        for (int i = 1; i <= k - 1; ++i) {
            previous = StartTime + values[i - 1];
            put(i, previous);
        }
        for (int i = k; i <= room; ++i) {
            DateTime next = previous + interval;
            // Rounding of many small steps may leave the last place short of
            // the end; the list still ends at the end time.
            if (next >= EndTime || i == room) {
                put(i, EndTime);
                return i;
            }
            put(i, next);
            previous = next;
        }
        return room;
    };
    const int n = walk([](int, const DateTime&) {});

    tidra::Array1D<DateTime> result;
    tidra::AllocateOrStop(result, tidra::Bounds<1>{{1}, {n}}, DateTime{},
                          tidra::AllocationStop::Report(INTERNAL, "OutPutTimeInternal - EnterData - ERR05"));
    walk([&result](int i, const DateTime& t) { result(i) = t; });
    OutPutTimes = std::move(result);
    if (NumberOfOutPuts) *NumberOfOutPuts = n;
}

void NoteOutputAsked() { ++g_outputsAsked; }

int OutputsAsked() { return g_outputsAsked; }

// ---------------------------------------------------------------------------
// ReadTime

namespace {

std::string FieldsText(const DateTime& t) {
    std::array<float, 6> fields{};
    ModuleTime::ExtractDate(t, &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5]);
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text.push_back(' ');
        text += tidra::Trim(FreeFormatText(fields[i]));
    }
    return text;
}

}  // namespace

void GetData(DateTime& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<DateTime>& Options,
             int* STAT) {
    Value = DateTime{};
    Found = 0;
    if (!tidra::Enter(tidra::Gate::Accessor, tidra::HeaderOf(EnterDataID), STAT)) return;
    EnterDataReadLock lock(EnterDataID);
    if (!Options.Keyword && !Options.LineNumber) tidra::Stop("Subroutine GetData (ReadTime); module ModuleEnterData. ERR01.");
    if (Options.Keyword && Options.LineNumber) tidra::Stop("Subroutine GetData (ReadTime); module ModuleEnterData. ERR02.");

    KeywordLine line;
    if (Options.Keyword) {
        LookForLineInBlock(*Options.Keyword, EnterDataID, line, Options.SearchType, Found, Options.MatchCase);
    } else {
        const int number = *Options.LineNumber;
        if (number < 1 || number > EnterDataID->BufferSize) {
            // No such stored line: nothing is read.
            tidra::SetStat(STAT, tidra::UNDEFINED_ERR_);
            return;
        }
        line.Line = std::string(EnterDataID->Line(number));
        line.ValuePosition = 0;
        Found = 1;
    }

    int status = tidra::SUCCESS_;
    if (Found == 1) {
        std::array<float, 6> fields;
        fields.fill(tidra::NullReal);
        if (ReadFreeFormat(ValueText(line), std::span<float>(fields))) {
            ModuleTime::SetDate(Value, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
        } else {
            status = tidra::VALUE_READ_ERR_;
        }
    }
    detail::NoteLookUp(*EnterDataID, Options.Keyword, Options.LineNumber, Found == 1,
                       Found == 1 ? ValueText(line) : std::string_view(), status != tidra::SUCCESS_);
    if (Found != 1) {
        if (Options.Default) {
            ModuleTime::AssignTime(Value, *Options.Default);
        } else if (Options.Description) {
            int logStat = tidra::SUCCESS_;
            WriteMissingKeywordText(Options.Keyword.value_or(std::string_view()), *Options.Description, &logStat);
            if (logStat != tidra::SUCCESS_)
                tidra::Stop("Subroutine GetData (ReadTime); module ModuleEnterData. ERR03.");
        }
    }

    if (Options.Keyword)
        LogUsedKeyword(*Options.Keyword, Options.SearchType, Options.Client.value_or("Unknown Client"),
                       Options.Default ? FieldsText(*Options.Default) : std::string("Do not have"), Options.MatchCase,
                       FieldsText(Value));
    tidra::SetStat(STAT, status);
}

}  // namespace ModuleEnterData

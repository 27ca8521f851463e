#include "foundation/EnterDataWriters.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/WriteFailure.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <cmath>
#include <cstdio>

namespace ModuleEnterData {
namespace {

using tidra::Trim;
using tidra::TrimRight;

constexpr std::size_t KeywordColumns = 24;

std::string ErrorText(std::string_view routine) {
    return "Subroutine " + std::string(routine) + "; module ModuleEnterData. ERR01.";
}

void WriteOrStop(int unit, std::string_view line, std::string_view routine) {
    if (platform::WriteUnitLine(unit, line)) return;
    // A file that refuses the line (a full disk) is named with the system's reason.
    const platform::UnitFailure failure = platform::LastUnitFailure();
    if (platform::IsUnitConnected(unit) && failure.Unit == unit && failure.Action == "write")
        tidra::StopWriteFailure("write", platform::FullPathName(platform::UnitFileName(unit)), failure.Error);
    tidra::Stop("Subroutine " + std::string(routine) + "; module ModuleEnterData. Error writing unit " +
                std::to_string(unit) + ".");
}

// The keyword line of a value text, in the column layout (the value field
// starting in column 27) or the long-keyword layout. The line must fit the
// reader's lines and hold no line break (which would write a second line);
// checked before anything is written.
std::string KeywordLine(std::string_view keyword, std::string_view value, std::string_view routine) {
    const std::string key = Trim(keyword);
    std::string line;
    if (key.size() <= KeywordColumns) {
        line = tidra::CutPad(key, KeywordColumns);
        line += ": ";
        line += value;
        line = TrimRight(line);
    } else {
        line = " " + key + " : " + std::string(value);
    }
    if (line.size() > LineLength || line.find('\n') != std::string::npos) tidra::Stop(ErrorText(routine));
    return line;
}

void WriteKeywordLine(int unit, std::string_view keyword, std::string_view value, std::string_view routine) {
    WriteOrStop(unit, KeywordLine(keyword, value, routine), routine);
}

// A text without the carriage returns at its end and the blanks among them.
// The reader takes a carriage return before a line end as part of the line
// end, so a value written with them would lose one at every save and reopen.
std::string_view WithoutTrailingReturns(std::string_view text) {
    const auto last = text.find_last_not_of("\r ");
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string IntegerText(int value) { return Trim(tidra::FormatI(value, 10)); }

std::string NonFiniteText(float value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

// FormatRealByMagnitude's text without the padding.
std::string MagnitudeText(float x) {
    if (!std::isfinite(x)) return NonFiniteText(x);
    const float a = std::fabs(x);
    int w = 0, d = 0;
    if (a >= 1000000.0f) {
        if (a < 10000000.0f) return Trim(tidra::FormatF(x, 15, 0));
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.7E", static_cast<double>(x));
        return buffer;
    }
    if (a >= 100000.0f) {
        w = 8, d = 0;
    } else if (a >= 1000.0f) {
        w = 8, d = 1;
    } else if (a >= 100.0f) {
        w = 7, d = 2;
    } else if (a >= 10.0f) {
        w = 6, d = 2;
    } else if (a > 1.0f) {
        w = 5, d = 2;
    } else if (a >= 0.1f) {
        w = 5, d = 3;
    } else if (a >= 0.01f) {
        w = 7, d = 3;
    } else {
        w = 6, d = 3;
    }
    if (x == -1.0f) w = 5, d = 2;
    return Trim(tidra::FormatF(x, w, d));
}

}  // namespace

std::string FormatRealByMagnitude(float Value) { return tidra::CutPad(MagnitudeText(Value), FormattedRealLength); }

void WriteDataLineLogical(int Unit, std::string_view Keyword, bool Value) {
    WriteKeywordLine(Unit, Keyword, Value ? "1" : "0", "WriteDataLineLogical");
}

void WriteDataLineInteger(int Unit, std::string_view Keyword, int Value) {
    WriteKeywordLine(Unit, Keyword, IntegerText(Value), "WriteDataLineInteger");
}

void WriteDataLineReal(int Unit, std::string_view Keyword, float Value, std::optional<std::string_view> Format) {
    std::string text;
    if (!std::isfinite(Value)) {
        text = NonFiniteText(Value);
    } else if (Format) {
        text = Trim(tidra::FormatEdit(*Format, Value));
        // A format that gives no text would leave the line ending in its colon.
        if (text.empty()) tidra::Stop(ErrorText("WriteDataLineReal"));
    } else {
        text = MagnitudeText(Value);
    }
    WriteKeywordLine(Unit, Keyword, text, "WriteDataLineReal");
}

void WriteDataLineString(int Unit, std::string_view Keyword, std::string& Value) {
    const std::string_view text = WithoutTrailingReturns(Value);
    if (tidra::IsBlank(text)) {
        const std::string line = KeywordLine(Keyword, "No data", "WriteDataLineString");
        Value = tidra::CutPad("No data", Value.size());
        WriteOrStop(Unit, line, "WriteDataLineString");
        return;
    }
    WriteKeywordLine(Unit, Keyword, Trim(text), "WriteDataLineString");
}

void WriteDataLineString(int Unit, std::string_view Keyword, std::string_view Value) {
    const std::string_view text = WithoutTrailingReturns(Value);
    WriteKeywordLine(Unit, Keyword, tidra::IsBlank(text) ? std::string("No data") : Trim(text),
                     "WriteDataLineString");
}

void WriteTextLine(int Unit, std::string_view Text) { WriteOrStop(Unit, TrimRight(Text), "WriteTextLine"); }

void WriteDataLineRealVector(int Unit, std::string_view Keyword, std::span<const float> Values) {
    if (Values.empty()) return;
    std::string text;
    for (float v : Values) {
        text += ' ';
        text += MagnitudeText(v);
        if (text.size() > LineLength) tidra::Stop(ErrorText("WriteDataLineRealVector"));
    }
    WriteKeywordLine(Unit, Keyword, text, "WriteDataLineRealVector");
}

void WriteDataLineIntegerVector(int Unit, std::string_view Keyword, std::span<const int> Values) {
    if (Values.empty()) return;
    std::string text;
    for (int v : Values) {
        const std::string cell = IntegerText(v);
        text += cell;
        text += std::string(cell.size() < 10 ? 10 - cell.size() : 1, ' ');
        if (text.size() > LineLength) tidra::Stop(ErrorText("WriteDataLineIntegerVector"));
    }
    WriteKeywordLine(Unit, Keyword, TrimRight(text), "WriteDataLineIntegerVector");
}

void WriteDataLineTime(int Unit, std::string_view Keyword, const ModuleTime::DateTime& Time) {
    ModuleTime::DateTime t = Time;
    float year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ModuleTime::ExtractDate(t, &year, &month, &day, &hour, &minute, &second);
    // A second that rounds to 60 is carried (in a copy) so that the written date
    // is a real instant; dates with fields out of their ranges are written as they are.
    if (second >= 59.5f && second < 60.5f && std::trunc(month) >= 1 && std::trunc(month) <= 12 && day >= 1 &&
        day < 32 && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && std::fabs(year) < 1.0e7f) {
        t.Second = 60.0f;
        ModuleTime::Calendario(t);
        ModuleTime::ExtractDate(t, &year, &month, &day, &hour, &minute, &second);
    }
    std::string text = tidra::FormatF(year, 5, 0);
    for (float f : {month, day, hour, minute, second}) {
        text += ' ';
        text += tidra::FormatF(f, 3, 0);
    }
    WriteKeywordLine(Unit, Keyword, tidra::TrimLeft(text), "WriteDataLineTime");
}

void WriteDataLineTwoIntegers(int Unit, std::string_view Keyword, int First, int Second) {
    WriteKeywordLine(Unit, Keyword, IntegerText(First) + " " + IntegerText(Second), "WriteDataLineTwoIntegers");
}

}  // namespace ModuleEnterData

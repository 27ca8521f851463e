// ModuleEnterData: writers of keyword data files. Each call appends one line to
// a file unit that the caller opened for writing (and closes itself).
//
// A keyword of at most 24 characters (without its leading and trailing blanks)
// is written in the column layout: the keyword in columns 1 to 24, ":" in
// column 25, a blank, the value from column 27 (a real vector's values from
// column 28), trailing blanks removed. A longer keyword gives the free-form line
// " <keyword> : <value>". Every keyword line reads back through GetData.
//
// A line longer than the reader's 1024 characters, or one whose keyword or
// value holds a line break, is never written: the writer stops with
// "Subroutine <writer>; module ModuleEnterData. ERR01." before it writes
// anything. Non-finite reals are written as "NaN", "Infinity" or
// "-Infinity".
#pragma once

#include "foundation/Time.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ModuleEnterData {

// "1" for true, "0" for false.
void WriteDataLineLogical(int Unit, std::string_view Keyword, bool Value);
// The integer as in an (i10) field, without its blanks (ten asterisks when it
// does not fit).
void WriteDataLineInteger(int Unit, std::string_view Keyword, int Value);
// The real in the fixed-point format Format (such as "(f10.4)"), without its
// blanks; without a format, FormatRealByMagnitude's text.
void WriteDataLineReal(int Unit, std::string_view Keyword, float Value,
                       std::optional<std::string_view> Format = std::nullopt);
// The text without its leading and trailing blanks. An all-blank (or empty)
// Value is written as "No data", and Value itself becomes "No data" cut or
// blank-padded to its length.
void WriteDataLineString(int Unit, std::string_view Keyword, std::string& Value);
// The same for a value the caller does not keep (it is not changed).
void WriteDataLineString(int Unit, std::string_view Keyword, std::string_view Value);
// The text without its trailing blanks, leading blanks kept.
void WriteTextLine(int Unit, std::string_view Text);
// A blank, then each value's FormatRealByMagnitude text, separated by one
// blank. No values: no line.
void WriteDataLineRealVector(int Unit, std::string_view Keyword, std::span<const float> Values);
// Each value's (i10) text left-adjusted in a cell of 10 columns, cells back to
// back (a text that fills its cell is followed by one blank before the next
// value). No values: no line.
void WriteDataLineIntegerVector(int Unit, std::string_view Keyword, std::span<const int> Values);
// The six fields as "2002.  1.  1.  0.  0.  0." (year in f5.0, the others in
// f3.0 after a blank). A second that would be written as 60 is rounded and
// carried into the minute (and on) in a copy first.
void WriteDataLineTime(int Unit, std::string_view Keyword, const ModuleTime::DateTime& Time);
// The two integers' (i10) texts separated by one blank.
void WriteDataLineTwoIntegers(int Unit, std::string_view Keyword, int First, int Second);

// The value's text in a fixed-point format chosen by its magnitude ("0.000",
// "1.000", "-1.00", "10.00", "100.00", "1000.0", "100000.", "1000000.",
// "1.2345678E+07"), left-adjusted and blank-padded to 128 characters.
std::string FormatRealByMagnitude(float Value);

// Width of FormatRealByMagnitude's result.
inline constexpr std::size_t FormattedRealLength = 128;

}  // namespace ModuleEnterData

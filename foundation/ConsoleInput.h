// Console answers: the model's one standard input, read a line at a time from
// a replaceable stream (answers may be piped; tests script them), and the
// free-format reading of values from lines of text.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace tidra {

// The stream console answers are read from; nullptr restores the process's
// standard input.
void SetConsoleInput(std::istream* in);
// Reads the next console line without its line end (a CR before it is
// dropped); false at the end of the input.
bool ReadConsoleLine(std::string& line);

// Outcome of one free-format read.
enum class FreeRead { Ok, End, Error };

// Gives the next line of a source; false at its end.
using LineSource = std::function<bool(std::string&)>;

// One free-format read from a source: it starts on a new line, takes values
// separated by blanks or commas, goes on to the following lines while it needs
// more (lines holding no value are passed over) and ignores what follows the
// last value on its line. Each value is converted by the keyword reader's
// number rules. End: the source ended first; Error: a value has the wrong form
// (values before it keep what they got).
FreeRead ReadFree(const LineSource& Source, std::span<int> Values);
FreeRead ReadFree(const LineSource& Source, std::span<float> Values);
// Reals then one integer in one read (X, Y, zone).
FreeRead ReadFree(const LineSource& Source, std::span<float> Reals, int& Integer);

// The console as a source.
LineSource ConsoleSource();

// The same on the console, stopping with "Missing answer: <What>" at the end
// of the input and "Input error: <What> in standard input" on a wrong value.
void ReadAnswer(std::span<int> Values, std::string_view What);
void ReadAnswer(std::span<float> Values, std::string_view What);
// One line read and ignored ("press a key"); stops at the end of the input.
void WaitForAnswer(std::string_view What);

// The fixed text of a failed read: "Input error: <What> in <Source>".
std::string InputErrorText(std::string_view What, std::string_view Source);

}  // namespace tidra

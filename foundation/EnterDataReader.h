// ModuleEnterData: loading a keyword data file into a line buffer, the typed
// keyword look-ups (GetData), the free-format number rules and the blocks
// between begin and end marker lines with their block lock.
//
// Conventions of this header:
//  - A handle is EnterDataHandle (a pointer to the instance record). Routines
//    that set or clear it take EnterDataHandle&; the others take it by value.
//  - The optional status is the last parameter, int* STAT = nullptr.
//  - Optional outputs are pointers (nullptr: absent); optional inputs are
//    defaulted parameters or std::optional.
//  - Texts that the caller receives into a fixed-width field (GetData of a
//    text, GetFileName, GetFullBufferLine) take that width (128, 256 or 1024
//    characters) as an explicit argument right after the text; the result is
//    cut or blank-padded to exactly that many characters.
//
// Look-ups. Every GetData member takes (Value, EnterDataID, Found, Options,
// STAT). Options carries the optional arguments of a look-up in their fixed
// order, so they are best given with designated initializers, which must keep
// that order (SearchType, Description, LineNumber, Keyword, Default, Client,
// MatchCase):
//
//     float DT = 0;  int iflag = 0, STAT = 0;
//     GetData(DT, ObjEnterData, iflag,
//             {.SearchType = FromBlock, .Keyword = "DT", .Default = 60.0f,
//              .Client = "ModuleHydrodynamic"}, &STAT);
//     std::string Name;
//     GetData(Name, 128, ObjEnterData, iflag, {.Keyword = "NAME"}, &STAT);
//     std::vector<float> Row(200);
//     GetData(std::span<float>(Row), ObjEnterData, iflag, {.LineNumber = i}, &STAT);
//
// Exactly one of Keyword and LineNumber must be given. A member for another
// value type (a date) is another overload with GetDataOptions<ThatType>.
#pragma once

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ModuleEnterData {

// ---------------------------------------------------------------------------
// Markers that a look-up leaves in a value that nothing supplied.
inline constexpr int NullInteger = tidra::NullInt;                             // -999999
inline constexpr float NullReal4 = tidra::NullReal;                            // -9.9e15 as a 4-byte real
inline constexpr double NullReal8 = static_cast<double>(tidra::NullReal);      // -9899999475269632.0
inline constexpr std::string_view NullText = "************";                  // padded to the field

// ---------------------------------------------------------------------------
// Loading and the line buffer.

// Loads FileName into a new instance behind EnterDataID. STAT: 0; 3 when the
// file does not exist (EnterDataID and *NewID become null); the Ready answer
// when EnterDataID already holds an instance (with NewID given, that instance
// gets a further holder instead and STAT is 0). FORM: 1 formatted, 2
// unformatted, 3 binary (every form is read as text lines).
void ConstructEnterData(std::string_view FileName, EnterDataHandle& EnterDataID, EnterDataHandle* NewID = nullptr,
                        int FORM = 1, int* STAT = nullptr);

// The stored file name, left-adjusted, cut or blank-padded to Width characters.
void GetFileName(EnterDataHandle EnterDataID, std::string& FileName, std::size_t Width, int* STAT = nullptr);
void GetBufferSize(EnterDataHandle EnterDataID, int& BufferSize, int* STAT = nullptr);
// Stored line LineNumber without its trailing blanks, cut or blank-padded to
// Width characters. A LineNumber outside 1 to BufferSize gives STAT -99 and
// leaves FullBufferLine alone.
void GetFullBufferLine(EnterDataHandle EnterDataID, int LineNumber, std::string& FullBufferLine, std::size_t Width,
                       int* STAT = nullptr);
void GetEnterDataUnit(EnterDataHandle EnterDataID, int& Unit, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Lines and keywords.

// One line as a look-up sees it: the stored line (left-adjusted; it behaves as
// if blank-padded to LineLength characters) and the 1-based column of its
// separator (0 for a line taken by number: the whole line is the value).
struct KeywordLine {
    std::string Line;
    int ValuePosition = tidra::NullInt;
};

// Hands out the three search-type codes (1, 2, 3) to the outputs present.
void GetExtractType(int* FromFile_ = nullptr, int* FromBlock_ = nullptr, int* FromBlockInBlock_ = nullptr);

// Sets ValuePosition from Line: the first colon, or the first blank when the
// line has no colon or its colon is directly followed by "/" or "\". A colon
// that is the last non-blank character stops ("Found : at the end of line.").
void ScanLine(KeywordLine& Line);

// The keyword part (columns 1 to ValuePosition - 1, trailing blanks dropped)
// and the value text (columns ValuePosition + 1 to the end, both ends trimmed).
std::string_view KeywordPart(const KeywordLine& Line);
std::string_view ValueText(const KeywordLine& Line);

// Keyword equality: trailing blanks ignored, leading blanks count; without
// MatchCase the letters A to Z count as a to z.
bool CompareKeyword(std::string_view Keyword1, std::string_view Keyword2, bool MatchCase = true);

// Finds the first line of the range of SearchType whose keyword part equals
// Keyword; Found 1 and Line holds it, else Found 0. A search type other than
// 1, 2, 3 stops.
void LookForLineInBlock(std::string_view Keyword, EnterDataHandle EnterDataID, KeywordLine& Line, int SearchType,
                        int& Found, bool MatchCase = true);

// The line of Keyword in the range of SearchType was longer than LineLength
// characters and was cut when the file was loaded (case distinguished).
bool KeywordLineCut(std::string_view Keyword, EnterDataHandle EnterDataID, int SearchType);

// ---------------------------------------------------------------------------
// Free-format numbers.

// Reads Values.size() values from Text by the free-format rules: values end
// at blanks, a comma or a slash; r*c repeats c r times; a null value (nothing
// between two commas) leaves its target alone; a slash ends the input and
// leaves the remaining targets alone. Integers are a sign and digits; reals
// may have a decimal point and an E or D exponent and are rounded once to the
// target's precision. Returns false when a value has the wrong form or does
// not fit the target, or when the text ends before every target was served;
// targets served before the failing value keep what they got.
bool ReadFreeFormat(std::string_view Text, std::span<int> Values);
bool ReadFreeFormat(std::string_view Text, std::span<float> Values);
bool ReadFreeFormat(std::string_view Text, std::span<double> Values);

// Number of words (runs of non-blank characters) of a text.
int CountWords(std::string_view Text);

// Free-format (list-directed) texts of numbers, as the used-keyword log shows them.
std::string FreeFormatText(int Value);
std::string FreeFormatText(float Value);
std::string FreeFormatText(double Value);

// ---------------------------------------------------------------------------
// Typed look-ups.

// The optional arguments of a look-up, in their fixed order. T is the value
// type of the member (for vectors: the element type; for texts: string_view).
template <class T>
struct GetDataOptions {
    // The range to scan: FromFile, FromBlock or FromBlockInBlock.
    int SearchType = FromFile;
    // Written to the message log when the keyword is missing and no Default is given.
    std::optional<std::string_view> Description = std::nullopt;
    // Read this stored line (its whole text is the value) instead of searching.
    std::optional<int> LineNumber = std::nullopt;
    // The keyword to find.
    std::optional<std::string_view> Keyword = std::nullopt;
    // Taken when no line carries the keyword.
    std::optional<T> Default = std::nullopt;
    // The caller's module name, for the used-keyword log.
    std::optional<std::string_view> Client = std::nullopt;
    // Compare keywords with case distinguished.
    bool MatchCase = true;
};

// Outcome of every member: STAT 0 (also when nothing was found), 4 for a value
// that does not convert, the Ready answer (1, 8, -99) for an instance it cannot
// read, and -99 with Found 0 and the marker kept for a LineNumber outside 1 to
// BufferSize. A look-up by keyword writes one used-keyword log line (none when
// a vector value fails to convert); one by line number writes none.
//
// ReadInteger_New, ReadReal_New, ReadDble_New, ReadLogical_New.
void GetData(int& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<int>& Options = {},
             int* STAT = nullptr);
void GetData(float& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<float>& Options = {},
             int* STAT = nullptr);
void GetData(double& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<double>& Options = {},
             int* STAT = nullptr);
void GetData(bool& Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<bool>& Options = {},
             int* STAT = nullptr);
// ReadString_New: Value receives exactly ValueLength characters.
void GetData(std::string& Value, std::size_t ValueLength, EnterDataHandle EnterDataID, int& Found,
             const GetDataOptions<std::string_view>& Options = {}, int* STAT = nullptr);
// ReadIntegerVector_New, ReadRealVector_New, ReadDbleVector_New: the span's
// length is the number of values wanted (may be 0); Default fills every element.
void GetData(std::span<int> Value, EnterDataHandle EnterDataID, int& Found, const GetDataOptions<int>& Options = {},
             int* STAT = nullptr);
void GetData(std::span<float> Value, EnterDataHandle EnterDataID, int& Found,
             const GetDataOptions<float>& Options = {}, int* STAT = nullptr);
void GetData(std::span<double> Value, EnterDataHandle EnterDataID, int& Found,
             const GetDataOptions<double>& Options = {}, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Blocks. The markers are compared with the line keys, case distinguished.

// Next block of the file (level 1); takes the block lock when it is free and
// hands out the holder's client number.
void ExtractBlockFromBuffer(EnterDataHandle EnterDataID, int& ClientNumber, std::string_view block_begin,
                            std::string_view block_end, bool& BlockFound, int* FirstLine = nullptr,
                            int* LastLine = nullptr, int* STAT = nullptr);
// Next block inside the current level-1 block (level 2).
void ExtractBlockFromBlock(EnterDataHandle EnterDataID, int ClientNumber, std::string_view block_begin,
                           std::string_view block_end, bool& BlockFound, int* FirstLine = nullptr,
                           int* LastLine = nullptr, int* STAT = nullptr);
// Next block inside the current level-2 block (level 3).
void ExtractBlockFromBlockFromBlock(EnterDataHandle EnterDataID, int ClientNumber, std::string_view block_begin,
                                    std::string_view block_end, bool& BlockFound, int* FirstLine = nullptr,
                                    int* LastLine = nullptr, int* STAT = nullptr);
// Line range (marker lines included) of a search type; FromBlock when absent.
void GetBlockSize(EnterDataHandle EnterDataID, int ClientNumber, int& StartLine, int& EndLine,
                  int SearchType = FromBlock, int* STAT = nullptr);
// Unsets all six block line pointers.
void RewindBuffer(EnterDataHandle EnterDataID, int* STAT = nullptr);
// Unsets the level-2 and level-3 pointers; with ClientNumber under the block
// lock of that client, without it under a write lock.
void RewindBlock(EnterDataHandle EnterDataID, std::optional<int> ClientNumber = std::nullopt, int* STAT = nullptr);
// Takes the block lock and draws a client number (stops when it is held).
void Block_Lock(EnterDataHandle EnterDataID);
// Releases the block lock held by ClientNumber.
void Block_Unlock(EnterDataHandle EnterDataID, int ClientNumber, int* STAT = nullptr);
// Writes the lines telling that the value file FileName has no block between
// "<ValueBegin>" and "<ValueEnd>" (an empty line first).
void WriteValueBlockMissing(std::string_view FileName);

}  // namespace ModuleEnterData

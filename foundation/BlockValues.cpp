/*
 * Decides whether a block of one value a line is complete, and words the messages about it.
 * BlockHoldsValues takes the number of filled lines from CountBlockValues, then uses BlankLine to
 * check that the needed values stand on consecutive lines. A failure is only noted and returned as
 * false, so the caller has to raise the stop.
 */
#include "foundation/BlockValues.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

namespace ModuleEnterData {

bool BlankLine(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; });
}

std::string FileShown(std::string_view Name) {
    const std::string native = platform::NativePath(tidra::Trim(Name));
    if (native.empty()) return native;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(native, ec);
    // The folding works on the text of the path alone, so "run/../in/a.dat" ends in "in/a.dat"
    // without a look at the disk. When no absolute path can be made, the native name is shown.
    return ec ? native : path.lexically_normal().string();
}

int CountBlockValues(EnterDataHandle EnterDataID, int First, int Last) {
    if (!EnterDataID) return 0;
    // The range is cut to the lines of the buffer, and markers next to each other leave it empty,
    // which counts as 0.
    const int from = std::max(First + 1, 1);
    const int to = std::min(Last - 1, EnterDataID->BufferSize);
    int held = 0;
    for (int line = from; line <= to; ++line)
        if (!BlankLine(EnterDataID->Line(line))) ++held;
    return held;
}

bool BlockHoldsValues(EnterDataHandle EnterDataID, std::string_view Marker, int First, int Last, long long Needed,
                      std::string_view Why, int* WrongLine) {
    const std::string_view file = EnterDataID ? std::string_view(EnterDataID->FileName) : std::string_view();
    const int held = CountBlockValues(EnterDataID, First, Last);
    // Needed may be larger than an int; only the noted count is capped, while the comparisons
    // below use the full value.
    const int expected = static_cast<int>(std::min<long long>(Needed, INT_MAX));
    // The values are the Needed lines after the begin marker, one a line.
    const int from = std::max(First + 1, 1);
    const long long lastValue = static_cast<long long>(First) + Needed;
    if (held >= Needed && lastValue < Last) {
        int blank = 0;
        for (int line = from; line <= lastValue && blank == 0; ++line)
            if (BlankLine(EnterDataID->Line(line))) blank = line;
        if (blank != 0) {
            // A blank line among them: the values after it would move up a line.
            if (WrongLine) *WrongLine = blank;
            const std::string why = "a blank line among the " + std::to_string(Needed) + " values of block " +
                                    std::string(Marker) + " at line " + std::to_string(First) + ": " +
                                    std::string(Why);
            platform::NoteRead({.File = file,
                                .Line = blank,
                                .Values = 0,
                                .Expected = 1,
                                .Problem = platform::ReadProblem::TooFewValues,
                                .Why = why});
            return false;
        }
        // The needed lines are known to be filled here, so a larger count means that something
        // stands after lastValue.
        if (held > Needed) {
            // Lines after the last value needed are not read.
            ReportError(WARNING, KEYWORD,
                        "Block " + std::string(Marker) + " at line " + std::to_string(First) + " of " +
                            FileShown(file) + " holds " + std::to_string(held) + " values, " +
                            std::to_string(Needed) + " needed (" + std::string(Why) + "): its lines after line " +
                            std::to_string(lastValue) + ", the last value needed, are ignored");
        }
        return true;
    }
    if (WrongLine) {
        // A blank line before the last value needed is where the read stops;
        // else the end marker.
        *WrongLine = Last;
        for (int line = from; line < Last; ++line)
            if (BlankLine(EnterDataID->Line(line))) {
                *WrongLine = line;
                break;
            }
    }
    platform::NoteRead({.File = file,
                        .Line = First,
                        .Values = held,
                        .Expected = expected,
                        .Problem = platform::ReadProblem::TooFewValues,
                        .Block = Marker,
                        .Why = Why});
    return false;
}

std::string CellCountText(long long Rows, long long Columns, long long Layers) {
    // One takes the singular: 1 and 30 give "1 row x 30 columns".
    auto count = [](long long n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = count(Rows, "row", "rows") + " x " + count(Columns, "column", "columns");
    if (Layers > 0) text += " x " + count(Layers, "layer", "layers");
    return text;
}

}  // namespace ModuleEnterData

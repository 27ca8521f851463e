#include "foundation/BlockValues.h"

#include "foundation/EnterDataReader.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <climits>

namespace ModuleEnterData {

int CountBlockValues(EnterDataHandle EnterDataID, int First, int Last) {
    if (!EnterDataID) return 0;
    const int from = std::max(First + 1, 1);
    const int to = std::min(Last - 1, EnterDataID->BufferSize);
    int held = 0;
    for (int line = from; line <= to; ++line)
        if (CountWords(EnterDataID->Line(line)) > 0) ++held;
    return held;
}

bool BlockHoldsValues(EnterDataHandle EnterDataID, std::string_view Marker, int First, int Last, long long Needed,
                      std::string_view Why, int* WrongLine) {
    const int held = CountBlockValues(EnterDataID, First, Last);
    if (held == Needed) return true;
    if (WrongLine) {
        // A blank line before the last value needed is where the read stops;
        // else the end marker, or the first value too many.
        *WrongLine = Last;
        long long seen = 0;
        for (int line = std::max(First + 1, 1); line < Last; ++line) {
            const bool value = CountWords(EnterDataID->Line(line)) > 0;
            if (!value || ++seen > Needed) {
                *WrongLine = line;
                break;
            }
        }
    }
    platform::NoteRead({.File = EnterDataID ? std::string_view(EnterDataID->FileName) : std::string_view(),
                        .Line = First,
                        .Values = held,
                        .Expected = static_cast<int>(std::min<long long>(Needed, INT_MAX)),
                        .Problem = platform::ReadProblem::TooFewValues,
                        .Block = Marker,
                        .Why = Why});
    return false;
}

std::string CellCountText(long long Rows, long long Columns, long long Layers) {
    auto count = [](long long n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = count(Rows, "row", "rows") + " x " + count(Columns, "column", "columns");
    if (Layers > 0) text += " x " + count(Layers, "layer", "layers");
    return text;
}

}  // namespace ModuleEnterData

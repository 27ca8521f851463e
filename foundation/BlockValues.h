// Blocks of one value a line whose count a grid or a header sets (the depths
// of a bathymetry, a field given in a data file, the grid lines): how many
// values a block holds, and the note that names the block, the counts and what
// sets the count needed, for the stop that follows when they differ.
#pragma once

#include "foundation/EnterDataInstance.h"

#include <string>
#include <string_view>

namespace ModuleEnterData {

// The lines strictly between the marker lines First and Last that hold
// something (blank lines are no value).
int CountBlockValues(EnterDataHandle EnterDataID, int First, int Last);

// Whether the block between the marker lines First and Last holds Needed
// values. When it does not, the block (its begin marker Marker and its line),
// the count it holds, Needed and Why (what sets Needed) are noted for the stop
// that the caller raises next: "Block <BeginBathymetry> at line 11 holds 570
// values, 600 needed (...), in <file>". WrongLine, when given, receives the
// line where reading value after value goes wrong: a blank line before the
// last value needed, else the end marker of a block too short or the first
// value too many of one too long.
bool BlockHoldsValues(EnterDataHandle EnterDataID, std::string_view Marker, int First, int Last, long long Needed,
                      std::string_view Why, int* WrongLine = nullptr);

// "20 rows x 30 columns" (with layers: "x 4 layers") and the keywords or
// bounds that give them, as Why texts say it.
std::string CellCountText(long long Rows, long long Columns, long long Layers = 0);

}  // namespace ModuleEnterData

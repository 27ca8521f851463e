// Blocks of one value a line whose count a grid or a header sets (the depths
// of a bathymetry, a field given in a data file, the grid lines): how many
// values a block holds, and the note that names the block, the counts and what
// sets the count needed, for the stop that follows when it holds too few.
#pragma once

#include "foundation/EnterDataInstance.h"

#include <string>
#include <string_view>

namespace ModuleEnterData {

// A file's name as a warning shows it: the full path, ".." folded.
std::string FileShown(std::string_view Name);

// A line of white space alone (blanks, tabs, CR, form feeds), or none.
bool BlankLine(std::string_view Text);

// The lines strictly between the marker lines First and Last that hold
// something (blank lines are no value).
int CountBlockValues(EnterDataHandle EnterDataID, int First, int Last);

// Whether the block between the marker lines First and Last holds Needed
// values, one a line from the line after First on. When it holds fewer, the
// block (its begin marker Marker and its line), the count it holds, Needed and
// Why (what sets Needed) are noted for the stop that the caller raises next:
// "Block <BeginBathymetry> at line 11 holds 570 values, 600 needed (...), in
// <file>"; a blank line among the Needed lines is noted by its line. Lines
// after the last value needed are not read: when some of them hold something
// (values of a grid cut smaller, a remark), one warning names the block, both
// counts and Why, and the block holds its values. WrongLine, when given and
// the block holds too few, receives the line where reading value after value
// goes wrong: a blank line before the last value needed, else the end marker.
bool BlockHoldsValues(EnterDataHandle EnterDataID, std::string_view Marker, int First, int Last, long long Needed,
                      std::string_view Why, int* WrongLine = nullptr);

// "20 rows x 30 columns" (with layers: "x 4 layers") and the keywords or
// bounds that give them, as Why texts say it.
std::string CellCountText(long long Rows, long long Columns, long long Layers = 0);

}  // namespace ModuleEnterData

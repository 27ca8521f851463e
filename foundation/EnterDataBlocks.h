// ModuleEnterData internals shared by the keyword look-ups and the block walks:
// how a stored line splits into key and value, and the forward search of a
// range of stored lines for the first line whose key is one of a few texts.
#pragma once

#include "foundation/EnterDataInstance.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ModuleEnterData::detail {

// ScanLine's column of the separator of a line taken as a LineLength field
// (the line is cut to that width, and behaves as blank-padded to it); -1 for a
// line whose colon is its last non-blank character.
int ScanPosition(std::string_view line);
// Writes the two explanatory lines and stops as ScanLine does on such a line;
// given the file and the line's number, the stop names them.
[[noreturn]] void ScanLineStop();
[[noreturn]] void ScanLineStop(const EnterDataInstance& instance, int line);

// Notes a look-up in the file for the line that follows a stop (what was read
// last, or the value that did not read, and why when Why is given): by
// keyword (found or not) or by line.
void NoteLookUp(const EnterDataInstance& instance, std::optional<std::string_view> keyword, std::optional<int> line,
                bool found, std::string_view value, bool unreadable = false, std::string_view Why = {});
// Columns 1 to position - 1, trailing blanks dropped (stored lines are left-adjusted).
std::string_view KeyOf(std::string_view line, int position);
// Columns position + 1 to the end, both ends trimmed; the whole line for position 0.
std::string_view ValueOf(std::string_view line, int position);
// Removes trailing blanks.
std::string_view TrimRightView(std::string_view text);
// A block marker as compared with line keys: cut to LineLength, left-adjusted,
// trailing blanks dropped.
std::string_view PrepareMarker(std::string_view marker);

// Range of stored lines, both ends inclusive, clipped to 1..BufferSize.
struct LineRange {
    int First = 1;
    int Last = 0;
    bool Empty() const { return Last < First; }
};
LineRange ClipRange(const EnterDataInstance& instance, int first, int last);
// The range of a search type (FromFile, FromBlock, FromBlockInBlock); any other
// code writes its explanatory lines and stops as LookForLineInBlock does.
LineRange SearchRange(const EnterDataInstance& instance, int SearchType);

// The first line of the range whose key equals one of keys (compared as
// CompareKeyword does), scanning forward as ScanLine would: a line before it
// (or in the whole range when none matches) whose colon ends it stops the
// program. Returns the line number, 0 when none matches; *which receives the
// index in keys of the text that matched (the earliest in keys when several do).
int FindKeyLine(EnterDataInstance& instance, LineRange range, std::initializer_list<std::string_view> keys,
                bool matchCase, int* which = nullptr);

}  // namespace ModuleEnterData::detail

// The names that the blocks of one data file (or of one outer block) give, so
// that a second block of the same name is told with the lines of both.
#pragma once

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidra {

class BlockNames {
public:
    // The line of the block that gave Name before (names compared without
    // their blanks), 0 when none did; the block of Line is kept.
    int Earlier(std::string_view Name, int Line) {
        const std::string name = Trim(Name);
        for (const auto& [given, line] : Names_)
            if (given == name) return line;
        Names_.emplace_back(name, Line);
        return 0;
    }

private:
    std::vector<std::pair<std::string, int>> Names_;
};

// A second block for one name, for the stop that follows: the console is told
// both lines of File, and the line after the stop names Keyword of the later
// block (of Owner, "origin Outfall", when given), its value and both lines.
inline void NameBlockGivenTwice(std::string_view Keyword, std::string_view Name, std::string_view File,
                                int EarlierLine, int Line, std::string_view Owner = {}) {
    const std::string name = Trim(Name);
    const std::string earlier = std::to_string(EarlierLine);
    const std::string later = std::to_string(Line);
    WriteLine("Property " + name + " is given twice in " + Trim(File) + (Owner.empty() ? "" : " (" + std::string(Owner) + ")") +
              ": by the blocks of lines " + earlier + " and " + later);
    const std::string where = (Owner.empty() ? std::string() : std::string(Owner) + ", ") + "the block of line " + later;
    const std::string why = "the block of line " + earlier + " gives " + name + " already; each property is given once";
    platform::NoteSubject({.Keyword = Keyword, .File = Trim(File), .Value = name, .Where = where, .Why = why});
}

}  // namespace tidra

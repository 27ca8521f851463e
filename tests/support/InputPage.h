// The input page of the documentation (docs/input-files.md) as its tests read
// it: each fenced block whose info string is "tidra-input <kind>" (or
// "tidra-input <kind> <name>") is an example of that kind; "tidra-input file
// <name>" is a file another example names as ..\data\<name>.
#pragma once

#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {

struct PageBlock {
    std::string Kind;  // the word after "tidra-input"
    std::string Name;  // for a file: its name in the data folder; else the set the block runs in
    std::string Text;
    int Line = 0;  // of its opening fence
};

inline std::vector<PageBlock> TaggedBlocks(const std::string& page) {
    std::vector<PageBlock> blocks;
    const std::vector<std::string> lines = SplitLines(page);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string open = "```tidra-input ";
        if (lines[n].rfind(open, 0) != 0) continue;
        PageBlock b;
        b.Line = static_cast<int>(n) + 1;
        std::istringstream words(lines[n].substr(open.size()));
        words >> b.Kind >> b.Name;
        for (++n; n < lines.size() && lines[n].rfind("```", 0) != 0; ++n) b.Text += lines[n] + "\n";
        blocks.push_back(b);
    }
    return blocks;
}

// The blocks of one kind, in the page's order.
inline std::vector<PageBlock> BlocksOfKind(const std::vector<PageBlock>& blocks, const std::string& kind) {
    std::vector<PageBlock> of;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(of),
                 [&](const PageBlock& b) { return b.Kind == kind; });
    return of;
}

// Writes every file block into the folder under its name.
inline void WriteFileBlocks(const std::vector<PageBlock>& blocks, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const PageBlock& b : BlocksOfKind(blocks, "file")) WriteFile(folder / b.Name, b.Text);
}

// The value of the first line "KEYWORD : value" of the text, blanks around it
// dropped; empty when no line gives the keyword.
inline std::string KeywordValue(const std::string& text, const std::string& keyword) {
    for (const std::string& line : SplitLines(text)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, keyword.size(), keyword) != 0) continue;
        const std::size_t colon = line.find_first_not_of(" \t", start + keyword.size());
        if (colon == std::string::npos || line[colon] != ':') continue;
        const std::size_t first = line.find_first_not_of(" \t", colon + 1);
        if (first == std::string::npos) return {};
        return line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    }
    return {};
}

// The lines between each begin marker line and the end marker line after it.
inline std::vector<std::string> MarkedBlocks(const std::string& text, const std::string& begin,
                                             const std::string& end) {
    std::vector<std::string> found;
    std::string* open = nullptr;
    for (const std::string& line : SplitLines(text)) {
        const std::string word = line.substr(0, line.find_last_not_of(" \t\r") + 1);
        if (word == begin) {
            found.emplace_back();
            open = &found.back();
        } else if (word == end) {
            open = nullptr;
        } else if (open) {
            *open += line + "\n";
        }
    }
    return found;
}

// The numbers of a text, in order.
inline std::vector<float> Numbers(const std::string& text) {
    std::vector<float> values;
    std::istringstream in(text);
    for (float v = 0.0f; in >> v;) values.push_back(v);
    return values;
}

// The file block that an example's path (..\data\<name>) names; null when none.
inline const PageBlock* NamedFile(const std::vector<PageBlock>& blocks, const std::string& path) {
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    for (const PageBlock& b : blocks)
        if (b.Kind == "file" && b.Name == name) return &b;
    return nullptr;
}

// The text with CR LF line ends, as a Windows editor saves it.
inline std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The text with a tab on each side of the colon of each keyword line, as
// some editors align them and a spreadsheet writes its columns.
inline std::string WithTabs(const std::string& text) {
    std::string out;
    for (const std::string& line : SplitLines(text)) {
        const std::size_t colon = line.find(" :");
        const std::size_t key = colon == std::string::npos ? colon : line.find_last_not_of(' ', colon);
        const std::size_t value = colon == std::string::npos ? colon : line.find_first_not_of(' ', colon + 2);
        if (key == std::string::npos || value == std::string::npos)
            out += line;
        else
            out += line.substr(0, key + 1) + "\t:\t" + line.substr(value);
        out += "\n";
    }
    return out;
}

// The forms of an example's files that a reader takes alike: as the page
// shows them, with CR LF line ends, with tabs around the colons.
enum class Form { AsShown, CrLf, Tabs };
inline constexpr Form kForms[] = {Form::AsShown, Form::CrLf, Form::Tabs};
inline std::string InForm(const std::string& text, Form form) {
    return form == Form::CrLf ? WithCrLf(text) : form == Form::Tabs ? WithTabs(text) : text;
}
inline std::string FormName(Form form) {
    return form == Form::CrLf ? ", CR LF line ends" : form == Form::Tabs ? ", tabs around the colons" : "";
}

// Where a trace names an example.
inline std::string ExampleAt(const PageBlock& b, const std::filesystem::path& page) {
    return "the " + b.Kind + " example at line " + std::to_string(b.Line) + " of " + page.string();
}

}  // namespace tidra::test

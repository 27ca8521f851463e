// The program page of the documentation (docs/program.md) checked against the
// program: the page writes every text of the program it names (a menu item, a
// toolbar tip, a dialog title, a tab page, a button, a row) in **bold**, and a
// menu item with the menus before it, " > " between them
// (**Tree > Insert > Run...**). Each bold text must be a text the program
// shows: a menu path must be a path of the program's or the browser's menus,
// any other bold text a text of their resources (dialog titles and controls,
// string table, menus) or a string literal of the program's sources (the tab
// pages, the option list's rows and the texts of the helpers' windows are set
// in code). Mnemonic marks ("&") are not part of a text.
#include "app/ProgramResources.h"
#include "browser/Browser.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace fs = std::filesystem;

const fs::path SourceDir = fs::path(TIDRA_SOURCE_DIR);

std::string WithoutMnemonics(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" shows one "&"
        out += text[i];
    }
    return out;
}

// The texts a program's resources show, and the paths of their menus (each
// path the texts from the menu bar, or a context menu's pop-up, down to an item).
struct ProgramTexts {
    std::set<std::string> Texts;
    std::vector<std::vector<std::string>> MenuPaths;
};

void AddMenu(const std::vector<platform::MenuTemplateItem>& items, std::vector<std::string>& path,
             ProgramTexts& out) {
    for (const platform::MenuTemplateItem& item : items) {
        if (item.Text.empty()) continue;  // a separator
        path.push_back(WithoutMnemonics(item.Text));
        out.Texts.insert(path.back());
        out.MenuPaths.push_back(path);
        AddMenu(item.Items, path, out);
        path.pop_back();
    }
}

void AddResources(const char* resourceText, ProgramTexts& out) {
    const platform::ResourceModule module = platform::ParseResources(resourceText);
    for (const auto& [name, items] : module.Menus) {
        std::vector<std::string> path;
        AddMenu(items, path, out);
    }
    for (const auto& [id, text] : module.Strings) out.Texts.insert(WithoutMnemonics(text));
    for (const auto& [name, dialog] : module.Dialogs) {
        out.Texts.insert(WithoutMnemonics(dialog.Caption));
        for (const platform::DialogItemTemplate& item : dialog.Items) out.Texts.insert(WithoutMnemonics(item.Text));
    }
}

// The string literals of the program's sources (its windows' texts set in code).
void AddSourceLiterals(ProgramTexts& out) {
    const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    for (const char* folder : {"app", "editors", "browser", "platform"})
        for (const auto& entry : fs::recursive_directory_iterator(SourceDir / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string text = ReadFile(entry.path());
            for (std::sregex_iterator m(text.begin(), text.end(), literal), e; m != e; ++m)
                out.Texts.insert(WithoutMnemonics((*m)[1]));
        }
}

const ProgramTexts& TheProgramTexts() {
    static const ProgramTexts texts = [] {
        ProgramTexts t;
        AddResources(tidra::app::ProgramResourceText(), t);
        AddResources(scanlet::ScanletResourceText(), t);
        AddSourceLiterals(t);
        return t;
    }();
    return texts;
}

std::vector<std::string> SplitPath(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(" > ", from)) != std::string::npos; from = at + 3)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// Why a bold text of the page is not the program's; empty when it is.
std::string Refusal(const std::string& bold, const ProgramTexts& program) {
    const std::vector<std::string> parts = SplitPath(bold);
    if (parts.size() == 1)
        return program.Texts.count(bold) ? std::string() : "\"" + bold + "\" is no text of the program";
    // A path names an item through the menus above it: a menu path of the
    // program ends with it (a context menu's own pop-up has no title shown).
    for (const std::vector<std::string>& path : program.MenuPaths)
        if (path.size() >= parts.size() && std::equal(parts.rbegin(), parts.rend(), path.rbegin())) return {};
    return "\"" + bold + "\" is no menu path of the program";
}

// The bold texts of a page, each with its line.
std::vector<std::pair<std::string, int>> BoldTexts(const std::string& page) {
    std::vector<std::pair<std::string, int>> found;
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t at = page.find("**"); at != std::string::npos;) {
        const std::size_t end = page.find("**", at + 2);
        if (end == std::string::npos) break;
        for (std::size_t n = lineStart; n < at; ++n)
            if (page[n] == '\n') ++line;
        lineStart = at;
        std::string text = page.substr(at + 2, end - at - 2);
        // A bold text broken over two lines of the page reads with one space.
        std::string joined;
        for (char c : text) {
            if (c == '\n') c = ' ';
            if (c == ' ' && !joined.empty() && joined.back() == ' ') continue;
            joined += c;
        }
        found.emplace_back(joined, line);
        at = page.find("**", end + 2);
    }
    return found;
}

TEST(ProgramPage, TheCheckKnowsTheProgramsTextsAndRefusesOthers) {
    const ProgramTexts& program = TheProgramTexts();
    // A table of what the rule takes and refuses: menu paths (from the menu
    // bar, inside a sub-menu, of the browser's context menu), a dialog title,
    // a string-table tip, a text set in code, and names the program lacks.
    const struct {
        const char* Bold;
        bool Taken;
    } cases[] = {
        {"Tree > Insert > Run...", true},
        {"Insert > Simulation...", true},
        {"Add to Vector > X Component", true},
        {"Select Runs To Execute...", true},
        {"Create Batchfile", true},
        {"Associated Models", true},
        {"Save in UTF-8", true},
        {"Tree > Run...", false},
        {"Project > Delete", false},
        {"Execute > Run All", false},
        {"Import Bathymetry...", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Refusal(c.Bold, program).empty(), c.Taken) << c.Bold;
    // Bold over a line break, and the line each bold text is on.
    const auto bold = BoldTexts("a **Tree >\nDelete** and\n**Help**");
    ASSERT_EQ(bold.size(), 2u);
    EXPECT_EQ(bold[0], (std::pair<std::string, int>{"Tree > Delete", 1}));
    EXPECT_EQ(bold[1], (std::pair<std::string, int>{"Help", 3}));
}

// The README's study in the program names the program's texts in bold as well.
TEST(ProgramPage, EveryTextThePageNamesInBoldIsTheProgramsOwn) {
    const ProgramTexts& program = TheProgramTexts();
    for (const char* name : {"docs/program.md", "README.md"}) {
        const std::string page = ReadFile(SourceDir / name);
        const auto bold = BoldTexts(page);
        ASSERT_FALSE(bold.empty()) << name << " names the program's texts in bold";
        for (const auto& [text, line] : bold) {
            const std::string refusal = Refusal(text, program);
            EXPECT_TRUE(refusal.empty()) << name << " line " << line << ": " << refusal;
        }
    }
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test

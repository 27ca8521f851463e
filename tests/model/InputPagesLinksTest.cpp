// The links of the README and of the pages in docs/: each relative link leads
// to a file of the repository and, with "#anchor", to a heading of that page
// (the anchor a Markdown viewer makes of it: lower case, blanks as hyphens,
// other signs but hyphens and underscores dropped), so that moving or renaming
// a section cannot leave a newcomer at a dead link.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace fs = std::filesystem;

std::string Anchor(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
            anchor += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

// The anchors of a page's headings, outside fenced blocks.
std::set<std::string> Anchors(const fs::path& page) {
    std::set<std::string> anchors;
    bool fenced = false;
    for (const std::string& line : ReadLines(page)) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        if (fenced) continue;
        const std::size_t hashes = line.find_first_not_of('#');
        if (hashes == 0 || hashes == std::string::npos || line[hashes] != ' ') continue;
        anchors.insert(Anchor(line.substr(hashes + 1)));
    }
    return anchors;
}

TEST(DocumentationLinks, AnchorsAreMadeAsAViewerMakesThem) {
    EXPECT_EQ(Anchor("The file-name list and `tree.dat`"), "the-file-name-list-and-treedat");
    EXPECT_EQ(Anchor("Sediments, consolidation and soil"), "sediments-consolidation-and-soil");
    EXPECT_EQ(Anchor("What a run that ends early leaves"), "what-a-run-that-ends-early-leaves");
}

TEST(DocumentationLinks, EveryRelativeLinkLeadsToAFileAndHeading) {
    const fs::path root = TIDRA_SOURCE_DIR;
    std::vector<fs::path> pages = {root / "README.md"};
    for (const auto& entry : fs::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    const std::regex link(R"(\]\(([^)\s]+)\))");
    int links = 0;
    for (const fs::path& page : pages) {
        int number = 0;
        bool fenced = false;
        for (const std::string& line : ReadLines(page)) {
            ++number;
            if (line.rfind("```", 0) == 0) fenced = !fenced;
            if (fenced) continue;
            for (std::sregex_iterator m(line.begin(), line.end(), link), e; m != e; ++m) {
                const std::string target = (*m)[1];
                if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
                ++links;
                const std::size_t hash = target.find('#');
                const std::string file = target.substr(0, hash);
                const fs::path to = file.empty() ? page : page.parent_path() / file;
                const std::string where = page.filename().string() + " line " + std::to_string(number) + ": ";
                if (!fs::exists(to)) {
                    ADD_FAILURE() << where << target << " leads to no file";
                    continue;
                }
                if (hash == std::string::npos) continue;
                const std::string anchor = target.substr(hash + 1);
                EXPECT_TRUE(Anchors(to).count(anchor)) << where << target << " leads to no heading of " << to;
            }
        }
    }
    EXPECT_GT(links, 0);
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test

// The input page of the documentation (docs/input-files.md) read as a
// modeller reads it. Each example it tags (a fenced block whose info string is
// "tidra-input <kind>") is put in the example study (examples/estuary) in place
// of the file of its kind (the blocks of "tidra-input <kind> <set>" together,
// "list" adding lines to the file-name list), and run 1 must read it and run
// to its end without a stop, a warning or a keyword that no module reads; a
// block tagged
// "tidra-input file <name>" is a file another example names (a time series, a
// field file), written into the study's data folder for every run. And each
// keyword the page names in backticks in capitals is one that a reader of the
// model reads: a string literal of the model's sources.
#include "foundation/Text.h"
#include "grid/Bathymetry.h"
#include "ModelProgramExampleFixture.h"
#include "support/InputPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

const fs::path InputPage = fs::path(TIDRA_SOURCE_DIR) / "docs" / "input-files.md";

// The kinds whose examples are not the example study's files but are read by
// their module's reader alone (the bathymetry of a grid of its own, and the
// modules the model program does not run): their tests are beside their
// modules' own.
const std::set<std::string> ReaderKinds = {"bathymetry", "sediments", "consolidation", "soil"};

const std::map<std::string, std::string>& StudyFiles() {
    static const std::map<std::string, std::string> files = {
        {"tides", "Tides.dat"},
        {"nomfich", "data/Nomfich_1.dat"},
        {"model", "data/Model_1.dat"},
        {"hydrodynamic", "data/Hydrodynamic_1.dat"},
        {"geometry", "data/Geometry_1.dat"},
        {"turbulence", "data/Turbulence_1.dat"},
        {"closure", "data/gotmturb_1.inp"},
        {"waterproperties", "data/WaterProperties_1.dat"},
        {"discharges", "data/Discharges_1.dat"},
        {"surface", "data/Surface_1.dat"},
        {"bottom", "data/Bottom_1.dat"},
        {"particles", "data/Lagrangian_1.dat"},
        {"assimilation", "data/Assimilation_1.dat"},
        {"list", "data/Nomfich_1.dat"},
    };
    return files;
}

using ModelProgramInputPagesExamples = ExampleStudyTest;

TEST_F(ModelProgramInputPagesExamples, EveryTaggedExampleRunsInTheExampleStudy) {
    const std::vector<PageBlock> blocks = TaggedBlocks(ReadFile(InputPage));
    ASSERT_FALSE(blocks.empty()) << InputPage;
    // The files the examples name, there for every run.
    for (const PageBlock& b : blocks) {
        if (b.Kind == "file") {
            ASSERT_FALSE(b.Name.empty()) << "line " << b.Line << ": a file block names its file";
            WriteFile(Study() / "data" / b.Name, b.Text);
            // Read only when another example names it.
            const bool named = std::any_of(blocks.begin(), blocks.end(), [&](const PageBlock& o) {
                return &o != &b && o.Text.find("\\data\\" + b.Name) != std::string::npos;
            });
            EXPECT_TRUE(named) << "line " << b.Line << ": no example names ..\\data\\" << b.Name;
        } else {
            EXPECT_TRUE(StudyFiles().count(b.Kind) || ReaderKinds.count(b.Kind))
                << "line " << b.Line << ": no study file of kind " << b.Kind;
        }
    }
    // The study's run 1 lasts the two minutes its script made it.
    std::string end;
    for (const std::string& line : ReadLines(Study() / "data" / "Model_1.dat"))
        if (line.rfind("END", 0) == 0) end = line;
    ASSERT_FALSE(end.empty());
    // The runs: a block alone, or the blocks of one set together.
    std::vector<std::vector<const PageBlock*>> runs;
    std::map<std::string, std::size_t> sets;
    for (const PageBlock& b : blocks) {
        if (b.Kind == "file" || !StudyFiles().count(b.Kind)) continue;
        if (b.Name.empty()) {
            runs.push_back({&b});
        } else {
            if (!sets.count(b.Name)) sets[b.Name] = runs.size(), runs.emplace_back();
            runs[sets[b.Name]].push_back(&b);
        }
    }
    for (const std::vector<const PageBlock*>& run : runs) {
        std::string examples;
        for (const PageBlock* b : run) {
            examples += "the " + b->Kind + " example at line " + std::to_string(b->Line) + " ";
            const fs::path file = Study() / StudyFiles().at(b->Kind);
            std::string text = b->Text;
            // Lines added to the study's file-name list.
            if (b->Kind == "list") text = ReadFile(file) + text;
            if (b->Kind == "model") text = std::regex_replace(text, std::regex("(^|\n)END[^\n]*"), "$1" + end);
            Rewrite(file, text);
        }
        SCOPED_TRACE(examples + "of " + InputPage.string());
        const ProgramRun ran = RunFirst();
        // What the model said, without a leak report of a stop.
        const std::string said = ran.Console.substr(0, ran.Console.find("\n=="));
        EXPECT_EQ(ran.ExitCode, 0) << said;
        EXPECT_EQ(said.find("is read by no module"), std::string::npos) << said;
        // An example shows a file as it should be: the run warns of nothing.
        EXPECT_NE(said.find("The run gave no warning"), std::string::npos) << said;
        Restore();
    }
}

// A bathymetry example is a grid of its own, read by the bathymetry reader
// into a grid of the rows and columns it gives.
class ModelProgramInputPagesBathymetry : public TempDirTest {};

TEST_F(ModelProgramInputPagesBathymetry, EveryBathymetryExampleIsRead) {
    int read = 0;
    for (const PageBlock& b : TaggedBlocks(ReadFile(InputPage))) {
        if (b.Kind != "bathymetry") continue;
        SCOPED_TRACE("the bathymetry example at line " + std::to_string(b.Line) + " of " + InputPage.string());
        WriteFile(Dir() / "Bathymetry.dat", b.Text);
        ModuleBathymetry::BathymetryHandle grid = nullptr;
        ModuleBathymetry::STARTBATIM(grid, grid, (Dir() / "Bathymetry.dat").string());
        ASSERT_NE(grid, nullptr);
        int ilb = 0, jlb = 0, iub = 0, jub = 0;
        ModuleBathymetry::GetGridSize(grid, nullptr, nullptr, nullptr, nullptr, &ilb, &jlb, &iub, &jub);
        std::smatch rows, cols;
        std::regex_search(b.Text, rows, std::regex("ILB_IUB *: *([0-9]+) +([0-9]+)"));
        std::regex_search(b.Text, cols, std::regex("JLB_JUB *: *([0-9]+) +([0-9]+)"));
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_EQ(cols.size(), 3u);
        EXPECT_EQ(std::vector<int>({ilb, iub, jlb, jub}),
                  std::vector<int>({std::stoi(rows[1]), std::stoi(rows[2]), std::stoi(cols[1]), std::stoi(cols[2])}));
        ModuleBathymetry::KillBathymetry(grid);
        ++read;
    }
    EXPECT_GT(read, 0) << "no bathymetry example in " << InputPage;
}

// The string literals of the model's sources: a keyword a reader reads is one.
std::set<std::string> SourceLiterals() {
    std::set<std::string> literals;
    const std::regex literal("\"([A-Za-z0-9_<>]+)\"");
    for (const char* folder : {"foundation", "time", "grid", "geometry", "hydrodynamics", "hydrofile", "model",
                               "turbulence", "waterproperties", "transport", "surface", "bottom", "particles",
                               "sediments", "hdf"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(TIDRA_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string text = ReadFile(entry.path());
            for (std::sregex_iterator m(text.begin(), text.end(), literal), e; m != e; ++m) literals.insert((*m)[1]);
        }
    return literals;
}

TEST(ModelProgramInputPagesKeywords, EveryKeywordThePageNamesIsReadByAReader) {
    const std::string page = ReadFile(InputPage);
    const std::set<std::string> literals = SourceLiterals();
    ASSERT_TRUE(literals.count("MINIMUMDEPTH"));  // the sources were found
    // The page's word for any keyword.
    const std::set<std::string> notKeywords = {"KEYWORD"};
    // A keyword a reader makes of two words, a field's short name and what it
    // reads of it (CSE_OLD, CSE_DEFAULTVALUE), is read too.
    const auto read = [&](const std::string& word) {
        if (literals.count(word)) return true;
        for (std::size_t cut = word.find('_'); cut != std::string::npos; cut = word.find('_', cut + 1))
            if (literals.count(word.substr(0, cut)) && literals.count(word.substr(cut + 1))) return true;
        return false;
    };
    // `WORD` or `WORD : values`, the word in capitals.
    const std::regex named("`([A-Z][A-Z0-9_]+)( :[^`]*)?`");
    std::set<std::string> unread;
    for (std::sregex_iterator m(page.begin(), page.end(), named), e; m != e; ++m) {
        const std::string word = (*m)[1];
        if (!notKeywords.count(word) && !read(word)) unread.insert(word);
    }
    for (const std::string& word : unread) ADD_FAILURE() << "The input page names " << word << ", which no reader reads";
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test

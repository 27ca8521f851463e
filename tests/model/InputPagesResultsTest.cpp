// The results page (docs/results.md) and the running page (docs/running.md)
// read against what the model writes and says.
//
// The results page: under a heading that names an HDF5 twin in backticks
// ("### `TransientHydrodynamics_<n>.hdf5` and its `.hdf`"), each table row
// whose first cell is a data-set path in backticks (`/Results/Waterlevel/
// Waterlevel_00001`, the first instant's) names a data set of that twin of the
// example study's run 1 (<n> is 1); its second cell's names in backticks
// (`WaterLevel_1`) are data sets of the HDF4 file beside it, and its third cell,
// when not empty, is the data set's `Units` attribute. A path in backticks
// in the text is in the twin of its heading, or, under "## The data sets"
// before the twins' headings, in every twin (the grid, `/Time/Time_<nnnnn>`
// read as the first instant); the paths under other headings (modules the
// example writes no fields of) are not read. A row of a table of
// first stamps (`TransientHydrodynamics_1.hdf5` | `2000 1 1 0 0 30`) is what
// `/Time/Time_00001` of that file holds. The hdp and h5dump commands the page
// shows on `res/...` run in the study's folder.
//
// The running page, the README and the input page: each message they quote
// in backticks is text of the sources (below); the running page's table of
// exit codes is what the programs return.
#include "foundation/Text.h"
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <csignal>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

const fs::path ResultsPage = fs::path(TIDRA_SOURCE_DIR) / "docs" / "results.md";
const fs::path RunningPage = fs::path(TIDRA_SOURCE_DIR) / "docs" / "running.md";
const fs::path InputFilesPage = fs::path(TIDRA_SOURCE_DIR) / "docs" / "input-files.md";

// The texts in backticks of a table row's cells, cell by cell.
std::vector<std::vector<std::string>> RowCells(const std::string& line) {
    std::vector<std::vector<std::string>> cells;
    std::string cell;
    std::istringstream in(line.substr(1));
    while (std::getline(in, cell, '|')) {
        std::vector<std::string> quoted;
        const std::regex tick("`([^`]+)`");
        for (std::sregex_iterator m(cell.begin(), cell.end(), tick), e; m != e; ++m) quoted.push_back((*m)[1]);
        if (quoted.empty() && !Trim(cell).empty()) quoted.push_back(Trim(cell));  // a plain cell: its text
        cells.push_back(quoted);
    }
    return cells;
}

// A data set's or group's path in an HDF5 file, and its `Units` (empty for a
// group or none); false when the file or the path is not there.
bool FindInTwin(const fs::path& file, const std::string& path, std::string& units) {
    units.clear();
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f < 0) return false;
    bool found = true;
    // Each link of the path in turn, so that a missing group is no error.
    for (std::size_t cut = path.find('/', 1); found; cut = path.find('/', cut + 1)) {
        found = H5Lexists(f, path.substr(0, cut).c_str(), H5P_DEFAULT) > 0;
        if (cut == std::string::npos) break;
    }
    if (found) {
        const hid_t object = H5Oopen(f, path.c_str(), H5P_DEFAULT);
        if (H5Aexists(object, "Units") > 0) {
            const hid_t a = H5Aopen(object, "Units", H5P_DEFAULT);
            const hid_t type = H5Aget_type(a);
            std::string text(H5Tget_size(type), '\0');
            H5Aread(a, type, text.data());
            units = Trim(text.c_str());
            H5Tclose(type);
            H5Aclose(a);
        }
        H5Oclose(object);
    }
    H5Fclose(f);
    return found;
}

// The six numbers of the first instant's date of a twin.
std::vector<float> FirstStamp(const fs::path& file) {
    std::vector<float> date(6, -1.0f);
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f < 0) return {};
    const hid_t set = H5Dopen2(f, "/Time/Time_00001", H5P_DEFAULT);
    if (set >= 0) {
        H5Dread(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, date.data());
        H5Dclose(set);
    }
    H5Fclose(f);
    return date;
}

using ModelProgramResultsPage = ExampleStudyTest;
using ModelProgramRunningPageCodes = ExampleStudyTest;

TEST_F(ModelProgramResultsPage, DataSetsUnitsAndStamps) {
    const fs::path res = Study() / "res";
    const std::vector<std::string> lines = SplitLines(ReadFile(ResultsPage));
    const std::regex twinHeading("`([A-Za-z]+)_<n>\\.hdf5`");
    std::vector<std::string> twins;  // every twin a heading names
    for (const std::string& line : lines) {
        std::smatch m;
        if (line.rfind("#", 0) == 0 && std::regex_search(line, m, twinHeading)) twins.push_back(m[1].str() + "_1.hdf5");
    }
    ASSERT_FALSE(twins.empty()) << ResultsPage;
    std::string twin;                             // of the heading above
    bool everyTwin = false;                       // under "## The data sets", before a twin's heading
    std::map<std::string, std::string> hdf4Sets;  // each HDF4 file's list, by hdp
    int rows = 0, stamps = 0, paths = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        SCOPED_TRACE("line " + std::to_string(n + 1) + " of " + ResultsPage.string() + ": " + line);
        if (line.rfind("#", 0) == 0) {
            std::smatch m;
            twin = std::regex_search(line, m, twinHeading) ? m[1].str() + "_1.hdf5" : "";
            everyTwin = line == "## The data sets";
            continue;
        }
        // A path in the text, of the first instant for `<nnnnn>`, is in the
        // twin of its heading, or in every twin for the grid and the time.
        const std::regex path("`(/[A-Za-z][^`]*)`");
        for (std::sregex_iterator m(line.begin(), line.end(), path), e; m != e; ++m) {
            const std::string named = std::regex_replace((*m)[1].str(), std::regex("<nnnnn>"), "00001");
            std::string units;
            for (const std::string& file : everyTwin ? twins : std::vector<std::string>{twin}) {
                if (file.empty()) continue;
                ++paths;
                EXPECT_TRUE(FindInTwin(res / file, named, units)) << named << " is not in " << file;
            }
        }
        if (line.rfind("| `", 0) != 0) continue;
        const auto cells = RowCells(line);
        if (cells.size() < 2 || cells[0].empty()) continue;
        // A first stamp: the file and its date.
        if (std::regex_match(cells[0][0], std::regex("Transient[A-Za-z]+_1\\.hdf5")) && !cells[1].empty()) {
            std::vector<float> said(6);
            std::istringstream in(cells[1][0]);
            for (float& v : said) in >> v;
            EXPECT_EQ(FirstStamp(res / cells[0][0]), said);
            ++stamps;
            continue;
        }
        if (twin.empty() || cells[0][0].rfind("/", 0) != 0) continue;
        ++rows;
        std::string units;
        FindInTwin(res / twin, cells[0][0], units);  // there, as above
        if (cells.size() > 2 && !cells[2].empty()) EXPECT_EQ(units, cells[2][0]) << cells[0][0];
        // The HDF4 data sets of the row, in the file beside the twin.
        const std::string hdf4 = twin.substr(0, twin.size() - 1);
        if (!hdf4Sets.count(hdf4)) hdf4Sets[hdf4] = CommandOutput("hdp dumpsds -h '" + (res / hdf4).string() + "'");
        // A name of an instant not the first (`Volume Created_<last>`) is not checked.
        for (const std::string& name : cells[1])
            if (name.find('<') == std::string::npos)
                EXPECT_NE(hdf4Sets[hdf4].find("Variable Name = " + name + "\n"), std::string::npos)
                    << name << " is not in " << hdf4;
    }
    EXPECT_GT(rows, 0) << "no data-set table under a twin's heading";
    EXPECT_GT(stamps, 0) << "no table of first stamps";
    EXPECT_GT(paths, rows);

    // The commands it shows on the files of `res`.
    const std::string page = ReadFile(ResultsPage);
    const std::regex command("`((hdp|h5dump) [^`]* res/[^`]+)`");
    int commands = 0;
    for (std::sregex_iterator m(page.begin(), page.end(), command), e; m != e; ++m, ++commands) {
        const std::string said = CommandOutput("cd '" + Study().string() + "' && " + (*m)[1].str() +
                                               " > /dev/null 2>&1 && echo ran");
        EXPECT_EQ(said, "ran\n") << (*m)[1];
    }
    EXPECT_GT(commands, 0);
}

// The running page's messages. A quoted message is a text in backticks (over
// line ends) that starts with a capital letter, a blank, "(" or "..." and
// holds two words or more of small letters. What the message makes of the
// run is left out: a text in angle brackets (`<path>`), "...", a number, a
// word in capitals (a keyword), a path and the names of the example study's
// properties and origins; what is left, cut at its punctuation, runs of two
// words or more, must each be in a string literal of the sources.
std::string Collapsed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The string literals of a source, the adjacent ones of an expression joined
// and escaped line ends as blanks, one a line (a shell script: its remarks
// left out).
std::string Literals(const std::string& text, bool shell) {
    std::string all, literal;
    bool open = false;  // a literal ended that the next may continue
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((shell && c == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n')) ||
            (!shell && c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (!shell && c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i);
            if (i == std::string::npos) break;
            ++i;
        } else if (!shell && c == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    const char e = text[++i];
                    literal += e == 'n' || e == 't' ? ' ' : e;
                } else {
                    literal += text[i];
                }
            }
            open = true;
        } else if (open && c != ' ' && c != '\n' && c != '\t') {
            all += Collapsed(literal) + "\n";
            literal.clear();
            open = false;
        }
    }
    return all;
}

// Every string literal of the model's sources, of the program's (whose
// questions the README quotes) and of the example's script, whose lines the
// page quotes too.
std::string SourceStrings() {
    std::string all;
    for (const char* folder : {"foundation", "platform", "time", "grid", "geometry", "hydrodynamics", "hydrofile",
                               "model", "turbulence", "waterproperties", "transport", "surface", "bottom", "particles",
                               "hdf", "app"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(TIDRA_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".cpp" || ext == ".h") all += Literals(ReadFile(entry.path()), false);
        }
    return all + Literals(ReadFile(fs::path(TIDRA_SOURCE_DIR) / "scripts" / "run-example.sh"), true);
}

// The runs of words of a quoted message that the sources must hold.
std::vector<std::string> FixedRuns(std::string quote) {
    // The example study's names, which a message gives as the run has them,
    // and the system's reasons for a failed write.
    for (const char* name : {"fecal coliforms", "air temperature", "salinity", "salinty", "temperature", "Outfall",
                             "River", "abc", "nitrate", "nitrite", "turbulence", "Permission denied",
                             "No space left on device"})
        quote = std::regex_replace(quote, std::regex(std::string("\\b") + name + "\\b"), "|");
    quote = std::regex_replace(quote, std::regex("<[^>]*>|\\.\\.\\.|[^ ]*[/\\\\][^ ]*"), "|");
    // A remark the page writes after a value ("! every ten minutes") is the user's text too.
    quote = std::regex_replace(quote, std::regex("! [a-z ]+"), "|");
    std::vector<std::string> runs;
    std::string run;
    int words = 0;
    const auto end = [&] {
        if (words >= 2) runs.push_back(run);
        run.clear();
        words = 0;
    };
    std::istringstream in(quote);
    for (std::string word; in >> word;) {
        // Punctuation around a word ends the run there.
        const std::size_t first = word.find_first_not_of("([\"'|");
        const std::size_t last = word.find_last_not_of(".,;:)]?\"'|");
        if (first == std::string::npos || last == std::string::npos || last < first) {
            end();
            continue;
        }
        const std::string bare = word.substr(first, last - first + 1);
        const bool variable = std::regex_search(bare, std::regex("[0-9|]")) ||
                              std::regex_match(bare, std::regex("[A-Z][A-Z0-9_]+")) ||
                              bare.find_first_of(",;:()=") != std::string::npos;
        if (first > 0 || variable) end();
        if (!variable) {
            run += (run.empty() ? "" : " ") + bare;
            ++words;
        }
        if (last + 1 < word.size() || variable) end();
    }
    end();
    return runs;
}

// A run of words is in one literal, or in literals that a message joins, cut
// between words: the first ends with its words, each middle one is one whole,
// the last starts with the rest, and a piece of one word is a whole literal
// ("missing", " from " and "property " of " missing" + " from " + "property "
// + name). A message may start with a literal's first letter made a capital.
bool InSources(const std::string& sources, std::string run) {
    std::vector<std::string> words;
    std::istringstream in(run);
    for (std::string w; in >> w;) words.push_back(w);
    const std::size_t n = words.size();
    const auto found = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t w = from; w < to; ++w) text += (w > from ? " " : "") + words[w];
        const bool whole = to - from == 1;
        return sources.find((from > 0 || whole ? "\n" : "") + text + (to < n || whole ? "\n" : "")) !=
               std::string::npos;
    };
    for (int lowered = 0; lowered < 2; ++lowered) {
        if (sources.find(run) != std::string::npos) return true;
        std::vector<bool> reached(n + 1, false);
        reached[0] = true;
        for (std::size_t to = 1; to <= n; ++to)
            for (std::size_t from = 0; from < to && !reached[to]; ++from)
                reached[to] = reached[from] && !(from == 0 && to == n) && found(from, to);
        if (reached[n]) return true;
        words[0][0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0][0])));
        run = Collapsed(run);
        run[0] = words[0][0];
    }
    return false;
}

// The README and the input page quote the model's messages too.
TEST(ModelProgramRunningPage, EveryMessageThePageQuotesIsTextOfTheSources) {
    const std::string sources = SourceStrings();
    ASSERT_NE(sources.find("The run gave no warning"), std::string::npos);  // the sources were read
    const std::regex tick("`([^`]+)`");
    for (const fs::path& file : {RunningPage, fs::path(TIDRA_SOURCE_DIR) / "README.md", InputFilesPage}) {
        SCOPED_TRACE(file);
        // The fenced blocks (inputs, commands) are no quotes.
        const std::string page = std::regex_replace(ReadFile(file), std::regex("```[^`]*```"), "");
        int messages = 0;
        for (std::sregex_iterator m(page.begin(), page.end(), tick), e; m != e; ++m) {
            const std::string quote = Collapsed((*m)[1]);
            const bool starts = std::isupper(static_cast<unsigned char>(quote[0])) || quote[0] == ' ' ||
                                quote[0] == '(' || quote.rfind("...", 0) == 0;
            int small = 0;
            std::istringstream words(quote);
            for (std::string w; words >> w;) small += std::regex_match(w, std::regex("[a-z]+[.,;:]?")) ? 1 : 0;
            // A keyword line ("M2 : amplitude phase") is a form of input.
            if (!starts || small < 2 || std::regex_search(quote, std::regex("^[A-Z][A-Z0-9_]* :"))) continue;
            ++messages;
            for (const std::string& run : FixedRuns(quote))
                EXPECT_TRUE(InSources(sources, run)) << "\"" << run << "\" of the message `" << quote
                                                      << "` is in no string of the sources";
        }
        EXPECT_GT(messages, file == RunningPage ? 20 : 2);
    }
}

// The exit codes the page lists, of both programs: 0 for the run that ran to
// its end (the study's script ran both runs and stops at one that ends
// otherwise), 1 for a stop (a folder without a file-name list, a batch file
// that is not there), 128 and the signal's number for a run ended by a
// signal, and 2 for tidra_batch started without its file.
TEST_F(ModelProgramRunningPageCodes, ExitCodes) {
    const std::string page = ReadFile(RunningPage);
    const std::size_t table = page.find("## Exit codes");
    ASSERT_NE(table, std::string::npos) << RunningPage;
    std::set<int> codes;
    for (const std::string& line : SplitLines(page.substr(table))) {
        std::smatch m;
        if (!std::regex_match(line, m, std::regex("\\| ([0-9, ]+) \\|(.*)"))) continue;
        std::istringstream in(std::regex_replace(m[1].str(), std::regex(","), " "));
        for (int code = 0; in >> code;) codes.insert(code);
    }
    EXPECT_EQ(codes, (std::set<int>{0, 1, 2, 128 + SIGHUP, 128 + SIGINT, 128 + SIGTERM}));
    const fs::path empty = Dir() / "empty";
    fs::create_directories(empty);
    EXPECT_EQ(RunIn(empty, TIDRA_MODEL_PROGRAM).ExitCode, 1);
    EXPECT_EQ(RunIn(empty, TIDRA_BATCH_PROGRAM, "missing.bat").ExitCode, 1);
    EXPECT_EQ(RunIn(empty, TIDRA_BATCH_PROGRAM).ExitCode, 2);
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test

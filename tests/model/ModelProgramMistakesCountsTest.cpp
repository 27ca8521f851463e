// Counts and order checked where the data are read, on the example study
// (examples/estuary): a bathymetry block of more or fewer values than its grid
// asks for, and a river flow series whose rows are out of order or hold
// another number of values than the first row. Each mistake, made alone, stops
// the run with the reader's own stop, and the line after it names the block or
// the line, the counts found and needed or the times, and the file. None of
// them may end with 0: the values would have moved to other cells or columns,
// or been interpolated between the wrong rows.
#include "foundation/Text.h"
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// The river of the example fed from a flow series in its data folder.
const std::string RiverFromSeries = "DEFAULT_FLOW_VALUE : 50\nDATA_BASE_FILE : ..\\data\\River.srw\nFLOW_COLUMN : 2\n";

// A flow series of the given rows, times in seconds from the example's start.
std::string RiverSeries(const std::vector<std::string>& rows) {
    std::string text = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2000 1 1 0 0 0\n<BeginTimeSerie>\n";
    for (const std::string& row : rows) text += row + "\n";
    return text + "<EndTimeSerie>\n";
}

// The lines of a text with `count` lines before the line `marker` repeated
// (count > 0) or removed (count < 0).
std::string LinesBefore(const std::string& text, const std::string& marker, int count) {
    std::vector<std::string> lines = SplitLines(text);
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != marker) ++at;
    EXPECT_LT(at, lines.size()) << marker;
    const std::size_t n = static_cast<std::size_t>(count < 0 ? -count : count);
    if (at >= lines.size() || at < n) return text;
    if (count > 0)
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.begin() + static_cast<std::ptrdiff_t>(at - n),
                     lines.begin() + static_cast<std::ptrdiff_t>(at));
    else
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at - n), lines.begin() + static_cast<std::ptrdiff_t>(at));
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

struct CountCase {
    std::string Name;
    bool Series = false;  // the river takes its flow from River.srw, of these rows
    std::vector<std::string> Rows = {};
    // The change to the bathymetry, when it is one.
    std::function<std::string(const std::string&)> Bathymetry = {};
    std::string Stop = {};    // the stop's line
    std::string Before = {};  // a line of the console before it, when the reader writes one
    std::string Fix = {};     // the line after it, less ", in " and the file
};

const std::string Cells = " a line for 20 rows x 30 columns, ILB_IUB 1 20 and JLB_JUB 1 30, row after row)";
const std::string BathymetryStop = "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ";
const std::string EveryRow = " (every row holds as many as the first row, line 4)";

const std::vector<CountCase>& Cases() {
    static const std::vector<CountCase> cases{
        {.Name = "BathymetryOneRowTooMany",
         .Bathymetry = [](const std::string& t) { return LinesBefore(t, "<EndBathymetry>", 30); },
         .Stop = BathymetryStop + "ERR19.",
         .Before = " Error reading bathymetry.",
         .Fix = "Block <BeginBathymetry> at line 12 holds 630 values, 600 needed (one depth" + Cells},
        {.Name = "BathymetryOneRowTooFew",
         .Bathymetry = [](const std::string& t) { return LinesBefore(t, "<EndBathymetry>", -30); },
         .Stop = BathymetryStop + "ERR19.",
         .Before = " Error reading bathymetry.",
         .Fix = "Block <BeginBathymetry> at line 12 holds 570 values, 600 needed (one depth" + Cells},
        {.Name = "GridLinesOneShort",
         .Bathymetry = [](const std::string& t) { return LinesBefore(t, "<EndXX>", -1); },
         .Stop = BathymetryStop + "ERR22.",
         .Before = " Error reading XX.",
         .Fix = "Block <BeginXX> at line 614 holds 30 values, 31 needed (one grid line a line, one more than the 30 "
                "columns of JLB_JUB 1 30)"},
        {.Name = "SeriesUnsorted",
         .Series = true,
         .Rows = {"0 50", "2400 60", "1200 40", "3600 50", "7200 50"},
         .Stop = "StartTimeSerieInput - ModuleTimeSerie - ERR29",
         .Fix = "Line 6 refused: 1200 (the times of the rows increase: line 5 holds 2400)"},
        {.Name = "SeriesRepeatedTime",
         .Series = true,
         .Rows = {"0 50", "0 60", "3600 50"},
         .Stop = "StartTimeSerieInput - ModuleTimeSerie - ERR29",
         .Fix = "Line 5 refused: 0 (the times of the rows increase: line 4 holds 0)"},
        {.Name = "SeriesRowWithAValueMore",
         .Series = true,
         .Rows = {"0 50", "60 50 18", "3600 50"},
         .Stop = "StartTimeSerieInput - ModuleTimeSerie - ERR28",
         .Fix = "Line 5 holds 3 values, 2 needed" + EveryRow},
        {.Name = "SeriesFirstRowWithAValueMore",
         .Series = true,
         .Rows = {"0 50 18", "3600 50", "7200 50"},
         .Stop = "StartTimeSerieInput - ModuleTimeSerie - ERR28",
         .Fix = "Line 5 holds 2 values, 3 needed" + EveryRow},
    };
    return cases;
}

class ModelProgramMistakesCounts : public ExampleStudyTest {};

// One set-up of the study for every row: each row changes the files it needs,
// runs run 1 again and puts the files back.
TEST_F(ModelProgramMistakesCounts, StopNamingTheCountsOrTheOrder) {
    const fs::path bathymetry = Study() / "Bathymetry.dat";
    const fs::path discharges = Study() / "data" / "Discharges_1.dat";
    const fs::path series = Study() / "data" / "River.srw";
    const std::string bathymetryText = ReadFile(bathymetry);

    for (const CountCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        fs::path file = bathymetry;
        if (c.Bathymetry) Rewrite(bathymetry, c.Bathymetry(bathymetryText));
        if (c.Series) {
            if (!Change(discharges, "DEFAULT_FLOW_VALUE : 50\n", RiverFromSeries)) continue;
            WriteFile(series, RiverSeries(c.Rows));
            file = series;
        }
        const ProgramRun run = RunFirstStopping();
        Restore();

        const std::string named = c.Series ? ", named by DATA_BASE_FILE in " + discharges.string()
                                           : Named(Exe().string(), "IN_BATIM");
        ExpectStopAtEnd(run, MessageLog(), c.Stop, {}, c.Fix + ", in " + file.string() + named);
        if (!c.Before.empty()) {
            EXPECT_NE(run.Console.find(c.Before + "\n"), std::string::npos) << run.Console;
        }
    }

    // The study as it was runs to its end.
    PrepareFirst();
    const ProgramRun run = RunStoppingIn(Exe());
    EXPECT_EQ(run.ExitCode, 0) << run.Console;
}

}  // namespace
}  // namespace tidra::test

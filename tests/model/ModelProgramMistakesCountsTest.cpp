// Counts and order checked where the data are read, on the example study
// (examples/estuary): a bathymetry block of fewer values than its grid asks
// for, and a river flow series whose rows are out of order, hold fewer values
// than the first row or lost their line ends. Each mistake, made alone, stops
// the run with the reader's own stop, and the line after it names the block or
// the line, the counts found and needed or the times, and the file. None of
// them may end with 0: the values would have moved to other cells or columns,
// or been interpolated between the wrong rows.
//
// The files that are right run: a line of a tab or a remark after the depths,
// a grid cut smaller by its bounds, two rows of the series at one instant (a
// step), a row with a value more than the first. What a reader leaves unread
// is warned of, once, and the results equal those of the run without the
// extra lines.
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

// A flow series of the given rows, times in seconds from start (the
// example's start by default).
std::string RiverSeries(const std::vector<std::string>& rows, const std::string& start = "2000 1 1 0 0 0",
                        bool endMarker = true) {
    std::string text = "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : " + start + "\n<BeginTimeSerie>\n";
    for (const std::string& row : rows) text += row + "\n";
    return endMarker ? text + "<EndTimeSerie>\n" : text;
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
    std::string Start = "2000 1 1 0 0 0";  // SERIE_INITIAL_DATA
    bool EndMarker = true;                 // the series' block ends with its marker line
};

const std::string Cells = " a line for 20 rows x 30 columns, ILB_IUB 1 20 and JLB_JUB 1 30, row after row)";
const std::string BathymetryStop = "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ";
const std::string EveryRow = " (every row holds as many as the first row, line 4)";

const std::vector<CountCase>& Cases() {
    static const std::vector<CountCase> cases{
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
         .Fix = "Line 6 refused: 1200 (a row's time is not before the time of the row above: line 5 holds 2400)"},
        // Ten years after SERIE_INITIAL_DATA a 4-byte real holds both times as one.
        {.Name = "SeriesBackInTimeFarFromItsStart",
         .Series = true,
         .Rows = {"315532800 50", "315532810 50", "315532805 50", "315540000 50"},
         .Stop = "StartTimeSerieInput - ModuleTimeSerie - ERR29",
         .Fix = "Line 6 refused: 315532805 (a row's time is not before the time of the row above: line 5 holds "
                "315532810)",
         .Start = "1990 1 1 0 0 0"},
        {.Name = "SeriesFirstRowWithAValueMore",
         .Series = true,
         .Rows = {"0 50 18", "3600 50", "7200 50"},
         .Stop = "StartTimeSerieInput - ModuleTimeSerie - ERR28",
         .Fix = "Line 5 holds 2 values, 3 needed" + EveryRow},
        // Written with "\n" for line ends: the end marker went into the row.
        {.Name = "SeriesLineEndsLost",
         .Series = true,
         .Rows = {"0 50\\n1800 50\\n<EndTimeSerie>"},
         .Stop = "StartTimeSerieInput - ModuleTimeSerie - ERR09",
         .Fix = "Line 4 refused: 0 50\\n1800 50\\n<EndTimeSerie> (a row of numbers; the block <BeginTimeSerie> of "
                "line 3 has no line <EndTimeSerie> after it)",
         .EndMarker = false},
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
            WriteFile(series, RiverSeries(c.Rows, c.Start, c.EndMarker));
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

// The results the valid runs compare: the data of every data set of the
// hydrodynamic and water-property files of run 1, as hdp shows them.
std::string Results(const fs::path& study) {
    std::string dump;
    for (const char* file : {"TransientHydrodynamics_1.hdf", "TransientWaterProperties_1.hdf"})
        dump += CommandOutput("hdp dumpsds -d '" + (study / "res" / file).string() + "' 2>&1");
    return dump;
}

struct ValidCase {
    std::string Name;
    std::vector<StudyChange> Changes = {};
    bool Series = false;  // the river takes its flow from River.srw, of these rows
    std::vector<std::string> Rows = {};
    std::vector<std::string> Warnings = {};  // the console's warnings, less "WARNING; KEYWORD; " and the full stop
    bool Same = true;                        // the results equal those of the reference run
    std::vector<std::string> Reference = {};  // the rows of the reference run; none: the study as it is
};

TEST_F(ModelProgramMistakesCounts, ValidFilesRunWithTheirWarnings) {
    const std::string bathymetry = (Study() / "Bathymetry.dat").string();
    const std::string series = (Study() / "data" / "River.srw").string();
    const std::string ignored = ", the last value needed, are ignored";
    const std::string depths = "Block <BeginBathymetry> at line 12 of " + bathymetry + " holds ";
    const std::vector<ValidCase> cases{
        {.Name = "BathymetryTabLineAfterTheDepths",
         .Changes = {{"Bathymetry.dat", "\n<EndBathymetry>", "\n\t\n \t\r\n<EndBathymetry>"}}},
        {.Name = "BathymetryRemarkAfterTheDepths",
         .Changes = {{"Bathymetry.dat", "\n<EndBathymetry>", "\n! depths from survey 1998\n<EndBathymetry>"}},
         .Warnings = {depths + "601 values, 600 needed (one depth" + Cells + ": its lines after line 612" + ignored}},
        {.Name = "GridCutByILB_IUB",
         .Changes = {{"Bathymetry.dat", "ILB_IUB    : 1 20", "ILB_IUB    : 1 19"}},
         .Warnings = {depths + "600 values, 570 needed (one depth a line for 19 rows x 30 columns, ILB_IUB 1 19 and "
                               "JLB_JUB 1 30, row after row): its lines after line 582" + ignored,
                      "Block <BeginYY> at line 647 of " + bathymetry +
                          " holds 21 values, 20 needed (one grid line a line, one more than the 19 rows of ILB_IUB 1 "
                          "19): its lines after line 667" + ignored},
         .Same = false},
        // The depths of 30 columns read as 29 a row move on: the gauge of
        // column 30 and the particles' origin on the cell that turns to land
        // go with the cut.
        {.Name = "GridCutByJLB_JUB",
         .Changes = {{"Bathymetry.dat", "JLB_JUB    : 1 30", "JLB_JUB    : 1 29"},
                     {"Tides.dat", "GRID_J : 30", "GRID_J : 29"},
                     {"data/Model_1.dat", "LAGRANGEANE : 1", "LAGRANGEANE : 0"}},
         .Warnings = {depths + "600 values, 580 needed (one depth a line for 20 rows x 29 columns, ILB_IUB 1 20 and "
                               "JLB_JUB 1 29, row after row): its lines after line 592" + ignored,
                      "Block <BeginXX> at line 614 of " + bathymetry +
                          " holds 31 values, 30 needed (one grid line a line, one more than the 29 columns of JLB_JUB "
                          "1 29): its lines after line 644" + ignored},
         .Same = false},
        // The flow is 80 from the step's instant on, the instant of the first
        // step included: as a ramp that reaches 80 there.
        {.Name = "SeriesStep",
         .Series = true,
         .Rows = {"0 50", "60 50", "60 80", "7200 80"},
         .Reference = {"0 50", "30 50", "60 80", "7200 80"}},
        // A tab after a block marker or a keyword is no part of it.
        {.Name = "TabsAfterAMarkerAndAKeyword",
         .Changes = {{"Bathymetry.dat", "\n<EndBathymetry>", "\n<EndBathymetry>\t"},
                     {"data/Hydrodynamic_1.dat", "TIDE : 1", "TIDE\t: 1"}}},
        // Columns separated by tabs, as a spreadsheet writes them, and a row
        // ending in CR LF: the same series as with blanks.
        {.Name = "SeriesOfTabs",
         .Series = true,
         .Rows = {"0\t50", "3600\t\t50\r", "7200\t50"},
         .Reference = {"0 50", "3600 50", "7200 50"}},
        {.Name = "SeriesRowsWithValuesMore",
         .Series = true,
         .Rows = {"0 50", "60 50 18", "120 50 18 19", "7200 50"},
         .Warnings = {"Line 5 of " + series +
                      " holds 3 values, 2 read (as many as the first row, line 4, holds), and 1 more row holds more "
                      "than 2: the values after value 2 of a row are ignored"}},
    };
    const fs::path discharges = Study() / "data" / "Discharges_1.dat";
    const auto useSeries = [&](const std::vector<std::string>& rows) {
        if (!Change(discharges, "DEFAULT_FLOW_VALUE : 50\n", RiverFromSeries)) return false;
        Rewrite(Study() / "data" / "River.srw", RiverSeries(rows));
        return true;
    };
    const std::string study = Results(Study());
    ASSERT_NE(study.find("250.000000"), std::string::npos) << study;
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string reference = study;
        if (!c.Reference.empty()) {
            if (!useSeries(c.Reference)) continue;
            const ProgramRun run = RunFirst();
            Restore();
            ASSERT_EQ(run.ExitCode, 0) << run.Console;
            reference = Results(Study());
        }
        if (!Make(c.Changes) || (c.Series && !useSeries(c.Rows))) {
            Restore();
            continue;
        }
        const ProgramRun run = RunFirst();
        Restore();
        EXPECT_EQ(run.ExitCode, 0) << run.Console;
        std::vector<std::string> warnings;
        for (const std::string& line : run.Lines())
            if (line.rfind(" WARNING; KEYWORD; ", 0) == 0) warnings.push_back(line.substr(19, line.size() - 20));
        EXPECT_EQ(warnings, c.Warnings) << run.Console;
        const std::string results = Results(Study());
        if (c.Same)
            EXPECT_TRUE(results == reference) << "the results differ from those of the reference run";
        else
            EXPECT_FALSE(results == study);
    }
}

}  // namespace
}  // namespace tidra::test

// What the keyword reader says to a user who changed the example study
// (examples/estuary) in one place: a stop during the construction names first
// the misspelt line that is its likely cause, and a missing keyword as missing,
// never as an internal fault; a property name not recognised lists the names
// accepted and the nearest one; a number cut short by a decimal comma and a
// keyword line indented by a tab are warned of, and the run goes on. Lines
// that the reader takes as written (a remark after a blank, an indent of
// blanks) bring no warning.
#include "foundation/Text.h"
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// The folders of a study, as the texts name them.
struct Where {
    std::string Root;   // the study's folder, canonical
    std::string Exe;    // its exe
    std::string Tides;  // the tides file as the file-name list names it
};

struct ReaderCase {
    std::string Name;
    std::function<void(const fs::path& study)> Spoil;
    // The warnings expected (each once on the console and once in the log), without their kind.
    std::function<std::vector<std::string>(const Where&)> Warnings;
    // A stop: its line on the console, its line in the log (when not the
    // same), and the line after it; empty Stop: the run goes on to its end.
    std::string Stop = {};
    std::string Logged = {};
    std::function<std::string(const Where&)> Fix = nullptr;
    // Further text the console shows (the names accepted, ...).
    std::vector<std::string> Console = {};
    // A keyword and the value the used-keyword log shows it took.
    std::pair<std::string, std::string> Used = {};
};
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.Name; }

const std::string Comma = " (a comma ends a number; decimals are written with a point)";

std::vector<ReaderCase> Cases() {
    using P = const fs::path&;
    using W = const Where&;
    using Texts = std::vector<std::string>;
    return {
        // Stops of the construction, the misspelt line named before them.
        {"KeywordMisspeltStops",
         [](P s) { Replace(s / "data" / "Geometry_1.dat", "LAYERTHICKNESS", "LAYERTHICKNES"); },
         [](W) {
             return Texts{"Line 6 of ..\\data\\Geometry_1.dat: keyword LAYERTHICKNES is read by no module of this "
                          "run (did you mean LAYERTHICKNESS?)"};
         },
         "Layer Thickness not defined", "",
         [](W w) {
             return "Keyword LAYERTHICKNESS missing from domain 1, in " + w.Root + "/data/Geometry_1.dat" +
                    Named(w.Exe, "DOMAIN");
         }},
        {"KeywordInLowerCaseStops", [](P s) { Replace(s / "data" / "Bottom_1.dat", "RUGOSITY", "rugosity"); },
         [](W) {
             return Texts{"Line 1 of ..\\data\\Bottom_1.dat: keyword rugosity is read by no module of this run (did "
                          "you mean RUGOSITY?)"};
         },
         "Program stop anormaly. See Log file.", "FATAL      KEYWORD    Construct_GlobalVariables - Bottom - ERR14.",
         [](W w) { return "Keyword RUGOSITY missing, in " + w.Root + "/data/Bottom_1.dat" + Named(w.Exe, "BOT_DAT"); },
         {" FATAL; KEYWORD; Construct_GlobalVariables - Bottom - ERR14.\n"}},
        {"PropertyNameMisspeltStops",
         [](P s) { Replace(s / "data" / "WaterProperties_1.dat", "NAME : salinity", "NAME : salinty"); },
         [](W) { return Texts{}; }, "Subroutine Construct_ID; Module ModuleWaterProperties. ERR04.", "",
         [](W w) {
             return "Value of NAME refused: salinty (did you mean salinity? the names accepted are listed above), in " +
                    w.Root + "/data/WaterProperties_1.dat" + Named(w.Exe, "DISPQUAL");
         },
         {"\n The property name is not recognised by the model.\n The property names accepted:\n  temperature, "
          "salinity, phytoplankton,",
          " generic property,", " dissolved contaminant\n"}},
        // Runs that go on, warned.
        {"DecimalCommaInAScalar", [](P s) { Replace(s / "data" / "Bottom_1.dat", "0.0025", "0,0025"); },
         [](W) { return Texts{"Line 1 of ..\\data\\Bottom_1.dat: keyword RUGOSITY : 0,0025 is read as 0" + Comma}; }},
        {"DecimalCommaInTheTimeStep", [](P s) { Replace(s / "data" / "Model_1.dat", "DT : 60", "DT : 60,5"); },
         [](W) { return Texts{"Line 4 of ..\\data\\Model_1.dat: keyword DT : 60,5 is read as 60" + Comma}; }, "", "",
         nullptr, {}, {"DT", "60.00000"}},
        {"DecimalCommaInAVector", [](P s) { Replace(s / "Tides.dat", "M2 : 1.0 0.0", "M2 : 0,85 120"); },
         [](W w) { return Texts{"Line 10 of " + w.Tides + ": keyword M2 : 0,85 120 is read as 0 85" + Comma}; }, "",
         "", nullptr, {}, {"M2", "0.0000000E+00 85.00000"}},
        {"KeywordIndentedByATab", [](P s) { Replace(s / "data" / "Hydrodynamic_1.dat", "TIDE : 1", "\tTIDE : 1"); },
         [](W) {
             return Texts{"Line 2 of ..\\data\\Hydrodynamic_1.dat: keyword <TAB>TIDE is read by no module of this run "
                          "(a tab before a keyword is kept as part of it; did you mean TIDE?)"};
         },
         "", "", nullptr, {}, {"TIDE", "FALSE"}},
        // Lines read as meant: no word.
        {"RemarkWithAComma",
         [](P s) { Replace(s / "data" / "Bottom_1.dat", "0.0025", "0.0025 from tables 1,5 and 2,5"); },
         [](W) { return Texts{}; }, "", "", nullptr, {}, {"RUGOSITY", "2.5000000E-03"}},
        {"VectorWrittenWithBlanks", [](P s) { Replace(s / "Tides.dat", "M2 : 1.0 0.0", "M2 :   1.0    0.0"); },
         [](W) { return Texts{}; }, "", "", nullptr, {}, {"M2", "1.000000 0.0000000E+00"}},
        {"TextValueBetweenTabs",
         [](P s) {
             Replace(s / "data" / "Turbulence_1.dat", "MODTURB : turbulence_equation",
                     "MODTURB\t:\tturbulence_equation\t");
         },
         [](W) { return Texts{}; }, "", "", nullptr, {}, {"MODTURB", "turbulence_equation"}},
        {"KeywordIndentedByBlanks",
         [](P s) { Replace(s / "data" / "Hydrodynamic_1.dat", "TIDE : 1", "    TIDE : 1"); },
         [](W) { return Texts{}; }, "", "", nullptr, {}, {"TIDE", "TRUE"}},
    };
}

// The example study set up and run by its script, both runs shortened to two
// minutes; then run 1 again after the case's change.
class ModelProgramReaderWords : public ExampleStudyTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ModelProgramReaderWords, SayWhatTheReaderTook) {
    const ReaderCase& c = GetParam();
    c.Spoil(Study());
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun run = RunFirstStopping();
    const Where w{Study().string(), Exe().string(), TidesAsNamed()};
    const std::string log = ReadFile(Exe() / "Error_and_Messages_1.log");

    // Each warning once, in both, and no other of the kinds the case may bring.
    const std::vector<std::string> warnings = c.Warnings(w);
    for (const std::string& warning : warnings) ExpectWarnedOnce(run, log, warning);
    const std::size_t said = Occurrences(run.Console, " is read by no module of this run") +
                             Occurrences(run.Console, "a comma ends a number");
    EXPECT_EQ(said, warnings.size()) << run.Console;
    for (const std::string& text : c.Console)
        EXPECT_EQ(Occurrences(run.Console, text), 1u) << text << "\n" << run.Console;
    EXPECT_EQ(Occurrences(run.Console, "INTERNAL"), 0u) << run.Console;
    EXPECT_EQ(Occurrences(log, "INTERNAL"), 0u) << log;
    if (!c.Used.first.empty()) {
        // The first look-up of the keyword, and the value it took.
        const std::string used = ReadFile(Exe() / "UsedKeyWords_1.dat");
        const auto at = used.find("\n " + CutPad(c.Used.first, 25) + " ");
        ASSERT_NE(at, std::string::npos) << used;
        const std::string line = used.substr(at + 1, used.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(" " + c.Used.second + " "), std::string::npos) << line;
    }

    if (c.Stop.empty()) {
        EXPECT_EQ(run.ExitCode, 0) << run.Console;
        Results5 results(Study() / "res" / "TransientHydrodynamics_1.hdf5");
        EXPECT_TRUE(results.Open());
        return;
    }
    // The stop and what to fix end the console and the log, the warnings before them.
    ExpectStopAtEnd(run, log, c.Stop, c.Logged, c.Fix(w));
    for (const std::string& warning : warnings) {
        EXPECT_LT(run.Console.find(warning), run.Console.rfind(c.Stop)) << run.Console;
        EXPECT_LT(log.find(warning), log.rfind(c.Logged.empty() ? c.Stop : c.Logged)) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Changed, ModelProgramReaderWords, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tidra::test

// Mistakes whose word must reach the user, made one at a time in run 1 of the
// example study: an output-time line the run cannot keep as written, a
// decimal comma, a tab before a keyword, a run that asks for no results. Each
// run ends with 0 and a warning that names the file and line of the mistake,
// and the console's last line tells how many warnings the run gave and the
// message log that holds them.
#include "foundation/Text.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

struct Mistake {
    const char* Name;
    std::vector<StudyChange> Changes;  // of files of run 1
    // What the warning of the mistake says, from its line and file on.
    std::string Warned;
    // The instants of the hydrodynamic results, when the row checks them.
    int HydrodynamicInstants = -1;
};

// Each row's changes made and undone around its run.
class ModelProgramMistakesReach : public ExampleStudyTest {};

TEST_F(ModelProgramMistakesReach, EachRunEndsWithItsWarningsCountedAndTheirLog) {
    const std::string hydro = "..\\data\\Hydrodynamic_1.dat";
    const std::vector<Mistake> mistakes = {
        {"an OUTPUT_TIME whose first instant lies after the run's end",
         {{"data/Hydrodynamic_1.dat", "OUTPUT_TIME : 0 600", "OUTPUT_TIME : 7200 600"}},
         "Line 4 of " + hydro +
             ": OUTPUT_TIME : 7200 600 gives no output instant (its first instant, 7200 s after the run's start, "
             "lies after the run's end, 120 s after its start): this output is off",
         0},
        {"an OUTPUT_TIME with an instant after the run's end",
         {{"data/Hydrodynamic_1.dat", "OUTPUT_TIME : 0 600", "OUTPUT_TIME : 0 60 7200 600"}},
         "Line 4 of " + hydro +
             ": OUTPUT_TIME : 0 60 7200 600 gives instants after the run's end, 120 s after its start: the output "
             "keeps the 2 before it and ends with the run",
         3},
        {"an OUTPUT_TIME of a property block after the run's end",
         {{"data/WaterProperties_1.dat", "OUTPUT_TIME : 0 3600", "OUTPUT_TIME : 7200 3600"}},
         "Line 8 of ..\\data\\WaterProperties_1.dat: OUTPUT_TIME : 7200 3600 gives no output instant"},
        {"an OUTPUT_TIME of the particles with an interval of 0",
         {{"data/Lagrangian_1.dat", "OUTPUT_TIME : 0 600", "OUTPUT_TIME : 0 0"}},
         "Line 2 of ..\\data\\Lagrangian_1.dat: OUTPUT_TIME : 0 0 gives no output instant (its interval is not "
         "above 0): this output is off"},
        {"a decimal comma",
         {{"data/Bottom_1.dat", "RUGOSITY : 0.0025", "RUGOSITY : 0,0025"}},
         "Line 1 of ..\\data\\Bottom_1.dat: keyword RUGOSITY : 0,0025 is read as 0 (a comma ends a number"},
        {"a tab before TIDE",
         {{"data/Hydrodynamic_1.dat", "TIDE : 1", "\tTIDE : 1"}},
         "Line 2 of " + hydro + ": keyword <TAB>TIDE is read by no module of this run"},
        {"no results asked for",
         {{"data/Hydrodynamic_1.dat", "OUTPUT_TIME : 0 600\n", ""},
          {"data/Lagrangian_1.dat", "OUTPUT_TIME : 0 600\n", ""},
          {"data/Turbulence_1.dat", "OUTPUT_TIME : 0 3600\n", ""},
          {"data/WaterProperties_1.dat", "OUTPUT_TIME : 0 3600\n", "", true}},
         "No module of this run writes results: none of its data files asks for output"},
    };
    const std::regex end(R"(^ The run gave (\d+) warnings?: (it is|they are) on the console above and in the )"
                         R"(message log (.*)\.$)");
    // The example as it is gives no warning, and says so with its log.
    EXPECT_EQ(Trimmed(SplitLines(ReadFile(Exe() / "console_1.txt"))).back(),
              " The run gave no warning (the message log: " + (Exe() / "Error_and_Messages_1.log").string() + ").");
    const fs::path results = Study() / "res" / "TransientHydrodynamics_1.hdf5";
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.Name);
        if (!Make(m.Changes)) continue;
        fs::remove(results);
        const ProgramRun run = RunFirst();
        Restore();
        // (Each row goes on to its end, so that every row that fails is told.)
        EXPECT_EQ(run.ExitCode, 0) << run.Console;
        EXPECT_NE(run.Console.find(" WARNING; KEYWORD; " + m.Warned), std::string::npos) << run.Console;
        std::smatch said;
        const std::string last = run.LastLine();
        if (!std::regex_match(last, said, end)) {
            ADD_FAILURE() << "no count of the warnings at the end:\n" << run.Console;
            continue;
        }
        EXPECT_EQ(std::stoul(said[1].str()), Occurrences(run.Console, " WARNING; ")) << run.Console;
        const fs::path log = Exe() / "Error_and_Messages_1.log";
        EXPECT_EQ(said[3].str(), log.string());
        EXPECT_NE(ReadFile(log).find(m.Warned), std::string::npos) << ReadFile(log);
        if (m.HydrodynamicInstants >= 0) {
            // (No file, or one without instants: no results.)
            const Results5 written(results);
            EXPECT_EQ(written.Open() ? std::max(written.Count("/Time"), 0) : 0, m.HydrodynamicInstants);
        }
    }
}

}  // namespace
}  // namespace tidra::test

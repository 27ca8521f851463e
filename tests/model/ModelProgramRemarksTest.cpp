// A remark written after a value of the example study (examples/estuary). A
// number read alone takes the first number of its line and the rest does no
// harm; a list takes every word of the rest of its line, and a word (a choice,
// a name) the whole rest of its line, so that a remark after them is read with
// them. A reader that then refuses the line stops while it is read with
// the file, the keyword, its value and why; one that takes the values it needs
// goes on, and the words it did not read are warned of. Never an internal
// failure. Lines set off by tabs, ending in CR LF, or with a remark after one
// number run as the example does.
#include "foundation/Text.h"
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

struct Where {
    std::string Root;  // the study's folder, canonical
    std::string Exe;   // its exe
    std::string Tides; // the tides file as the file-name list names it
};

struct RemarkCase {
    std::string Name;
    std::vector<StudyChange> Changes;
    // A stop: its line on the console (in the log Logged, when not empty) and
    // the line after it; empty Stop: the run goes on to its end.
    std::string Stop = {};
    std::string Logged = {};
    std::function<std::string(const Where&)> Fix = nullptr;
    // The one warning the run gives (without its kind), empty for none.
    std::function<std::string(const Where&)> Warning = nullptr;
    // A keyword and the value the used-keyword log shows it took.
    std::pair<std::string, std::string> Used = {};
};
void PrintTo(const RemarkCase& c, std::ostream* os) { *os << c.Name; }

const std::string List = "; a list's values run to the end of its line, so a remark after them is read as values too";
const std::string Word = " alone is accepted: a word's value is the rest of its line, so a remark after it is read "
                         "as part of the value";

std::string In(const Where& w, const std::string& file, const std::string& key) {
    return ", in " + w.Root + "/" + file + Named(w.Exe, key);
}

std::vector<RemarkCase> Cases() {
    using W = const Where&;
    const std::string hydro = "data/Hydrodynamic_1.dat", bathymetry = "Bathymetry.dat",
                      particles = "data/Lagrangian_1.dat", water = "data/WaterProperties_1.dat";
    return {
        // A remark after a list of more values than it gives: its first word is no number.
        {"AfterTheOutputTimes",
         {{hydro, "OUTPUT_TIME : 0 600", "OUTPUT_TIME : 0 600 ! every ten minutes"}},
         Fatal,
         "FATAL      KEYWORD    OutPutTimeInternal - EnterData - ERR02.",
         [=](W w) {
             return "Value of OUTPUT_TIME cannot be read: 0 600 ! every ten minutes (the word \"!\" is not a number" +
                    List + ")" + In(w, hydro, "IN_DAD3D");
         }},
        {"AfterTheLayersConcentrations",
         {{water, "NAME : salinity\n",
           "NAME : salinity\nINITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 35 ! psu\n"}},
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR20.",
         "",
         [=](W w) {
             return "Value of LAYERSCONCENTRATION cannot be read: 35 ! psu (the word \"!\" is not a number" + List +
                    ")" + In(w, water, "DISPQUAL");
         }},
        // A remark after a list of exactly the values needed: more words than values.
        {"AfterTheRows",
         {{bathymetry, "ILB_IUB    : 1 20", "ILB_IUB    : 1 20 ! rows"}},
         "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR04.",
         "",
         [=](W w) {
             return "Value of ILB_IUB cannot be read: 1 20 ! rows (4 words for 2 values" + List + ")" +
                    In(w, bathymetry, "IN_BATIM");
         }},
        {"AfterTheColumns",
         {{bathymetry, "JLB_JUB    : 1 30", "JLB_JUB    : 1 30 ! west to east"}},
         "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR06.",
         "",
         [=](W w) {
             return "Value of JLB_JUB cannot be read: 1 30 ! west to east (6 words for 2 values" + List + ")" +
                    In(w, bathymetry, "IN_BATIM");
         }},
        {"AfterTheOrigin",
         {{bathymetry, "ORIGIN     : 0 0", "ORIGIN     : 0 0 !corner"}},
         "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR10.",
         "",
         [=](W w) {
             return "Value of ORIGIN cannot be read: 0 0 !corner (3 words for 2 values" + List + ")" +
                    In(w, bathymetry, "IN_BATIM");
         }},
        {"AfterTheOriginCells",
         {{particles, "POSITION_CELLS    : 10.5 10.5", "POSITION_CELLS    : 10.5 10.5 ! the outfall"}},
         "ConstructOrigins - ModuleLagrangian - ERR17",
         "",
         [=](W w) {
             return "Value of POSITION_CELLS cannot be read: 10.5 10.5 ! the outfall (5 words for 2 values" + List +
                    ")" + In(w, particles, "PARTIC_DATA");
         }},
        // A remark after a word: part of the word's value.
        {"AfterTheDomainType",
         {{"data/Geometry_1.dat", "TYPE : SIGMA", "TYPE : SIGMA ! layers follow the surface"}},
         "Domain Type Invalid",
         "",
         [=](W w) {
             return "Value of TYPE of domain 1 refused: SIGMA ! layers follow the surface (accepted: FIXSPACING, "
                    "SIGMA, LAGRANGIAN, CARTESIAN, HARMONIC, FIXSEDIMENT; SIGMA" +
                    Word + ")" + In(w, "data/Geometry_1.dat", "DOMAIN");
         }},
        {"AfterTheTurbulenceModel",
         {{"data/Turbulence_1.dat", "MODTURB : turbulence_equation", "MODTURB : turbulence_equation\t! k-epsilon"}},
         "Subroutine TurbulenceOptions; module ModuleTurbulence. ERR02.",
         "",
         [=](W w) {
             return "Value of MODTURB refused: turbulence_equation\t! k-epsilon (accepted: constant, leendertsee, "
                    "backhaus, pacanowski, nihoul, turbulence_equation; turbulence_equation" +
                    Word + ")" + In(w, "data/Turbulence_1.dat", "IN_TURB");
         }},
        {"AfterAPropertyName",
         {{water, "NAME : salinity", "NAME : salinity ! psu"}},
         "Subroutine Construct_ID; Module ModuleWaterProperties. ERR04.",
         "",
         [=](W w) {
             return "Value of NAME refused: salinity ! psu (salinity" + Word + "; the names accepted are listed above)" +
                    In(w, water, "DISPQUAL");
         }},
        {"AfterTheMovement",
         {{particles, "MOVEMENT          : SullivanAllen", "MOVEMENT          : SullivanAllen ! random walk"}},
         "ConstructOrigins - ModuleLagrangian - ERR12",
         "",
         [=](W w) {
             return "Value of MOVEMENT of origin Outfall refused: SullivanAllen ! random walk (accepted: "
                    "SullivanAllen, NotRandom; SullivanAllen" +
                    Word + ")" + In(w, particles, "PARTIC_DATA");
         }},
        // A list whose reader takes the values it needs: the run goes on, warned.
        {"AfterATideTakenAndWarned",
         {{"Tides.dat", "M2 : 1.0 0.0", "M2 : 1.0 0.0 ! main lunar"}},
         "",
         "",
         nullptr,
         [](W w) {
             return "Line 10 of " + w.Tides + ": keyword M2 : 1.0 0.0 ! main lunar is read as 1 0 (only "
                    "its first 2 words are values; the rest of the line is not read)";
         },
         {"M2", "1.000000 0.0000000E+00"}},
        // Right files: run as the example does, with no word.
        {"AfterOneNumber",
         {{"data/Model_1.dat", "DT : 60", "DT : 60 ! one minute"},
          {bathymetry, "LATITUDE   : 38.5", "LATITUDE   : 38.5 !degrees north"}},
         "",
         "",
         nullptr,
         nullptr,
         {"DT", "60.00000"}},
        {"ValuesSetOffByTabs",
         {{hydro, "OUTPUT_TIME : 0 600", "OUTPUT_TIME\t:\t0\t600\t"},
          {bathymetry, "ILB_IUB    : 1 20", "ILB_IUB\t:\t1\t20"},
          {"data/Geometry_1.dat", "TYPE : SIGMA", "TYPE\t: SIGMA\t"},
          {particles, "MOVEMENT          : SullivanAllen", "MOVEMENT\t:\tSullivanAllen"}},
         "",
         "",
         nullptr,
         nullptr,
         {"ILB_IUB", "1 20"}},
        {"LinesEndingInCrLf",
         {{particles, "\n", "\r\n", true}, {bathymetry, "\n", "\r\n", true}, {water, "\n", "\r\n", true}},
         "",
         "",
         nullptr,
         nullptr,
         {"POSITION_CELLS", "10.50000 10.50000"}},
    };
}

class ModelProgramRemarks : public ExampleStudyTest, public ::testing::WithParamInterface<RemarkCase> {};

TEST_P(ModelProgramRemarks, ReadAsTheReaderReadsThem) {
    const RemarkCase& c = GetParam();
    ASSERT_TRUE(Make(c.Changes));
    const ProgramRun run = RunFirstStopping();
    const Where w{Study().string(), Exe().string(), TidesAsNamed()};
    const std::string log = ReadFile(Exe() / "Error_and_Messages_1.log");

    EXPECT_EQ(Occurrences(run.Console, "INTERNAL"), 0u) << run.Console;
    EXPECT_EQ(Occurrences(log, "INTERNAL"), 0u) << log;
    EXPECT_EQ(Occurrences(run.Console, " WARNING; "), c.Warning ? 1u : 0u) << run.Console;
    if (c.Warning) ExpectWarnedOnce(run, log, c.Warning(w));
    if (!c.Used.first.empty()) {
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
    ExpectStopAtEnd(run, log, c.Stop, c.Logged, c.Fix(w));
}

INSTANTIATE_TEST_SUITE_P(Example, ModelProgramRemarks, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tidra::test

// Mistakes of what a data file of the example study (examples/estuary) leaves
// out or gives twice, one at a time: a discharge without a block for a
// property of the run, a property block given twice, a discharge block for a
// property the run does not have or does not discharge, an emission interval
// not above 0. None runs to its end with 0 without a word: the run goes on
// with a warning that names the block's line and file, or stops naming the
// keyword, its value, both lines and the file.
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

struct MistakeCase {
    std::string Name = {};
    std::string File = {};  // in the study's data folder
    // The text replaced and the text put in its place; an empty From: To is
    // added at the end of the file.
    std::string From = {}, To = {};
    // A run that goes on: the warning, without its kind and its full stop.
    std::string Warning = {};
    // A run that stops: the stop's line on the console, its line in the log
    // when not the same, the line after it (less ", in ", the file and the
    // key of the file-name list that names it).
    std::string Stop = {}, Logged = {}, Fix = {}, Key = {};
};

std::string PropertyBlock(const std::string& name, const std::string& more = {}) {
    return "<beginproperty>\nNAME : " + name + "\n" + more + "<endproperty>\n";
}

const std::string GivenOnce = "; each property is given once)";

const std::vector<MistakeCase>& Cases() {
    static const std::vector<MistakeCase> cases = {
        {.Name = "DischargeWithoutAPropertyOfTheRun",
         .File = "Discharges_1.dat",
         .From = "<<beginproperty>>\nNAME : temperature\nUNITS : C\nDEFAULTVALUE : 18\n<<endproperty>>\n",
         .Warning = "Line 1 of ..\\data\\Discharges_1.dat: discharge River has no property block for temperature: its "
                    "water brings temperature at 0"},
        {.Name = "DischargeOfAPropertyNotOfTheRun",
         .File = "Discharges_1.dat",
         .From = "<enddischarge>",
         .To = "<<beginproperty>>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 8\n<<endproperty>>\n<enddischarge>",
         .Warning = "Line 1 of ..\\data\\Discharges_1.dat: discharge River: the property block of line 23 gives oxygen, "
                    "which is not a property of this run (not in ..\\data\\WaterProperties_1.dat): the run does not "
                    "take it"},
        {.Name = "DischargeOfAPropertyNotDischarged",
         .File = "WaterProperties_1.dat",
         .From = "DISCHARGES : 1",
         .To = "DISCHARGES : 0",
         .Warning = "Line 1 of ..\\data\\Discharges_1.dat: discharge River: the property block of line 8 gives "
                    "temperature, which this run does not discharge (its DISCHARGES is off in "
                    "..\\data\\WaterProperties_1.dat): the run does not take it"},
        {.Name = "DischargePropertyTwice",
         .File = "Discharges_1.dat",
         .From = "<enddischarge>",
         .To = "<<beginproperty>>\nNAME : temperature\nUNITS : C\nDEFAULTVALUE : 8\n<<endproperty>>\n<enddischarge>",
         .Warning = "Line 1 of ..\\data\\Discharges_1.dat: discharge River: the property block of line 23 gives "
                    "temperature again (the property block of line 8 gives it already): the run takes the block of "
                    "line 8, not this one"},
        {.Name = "WaterPropertyTwice",
         .File = "WaterProperties_1.dat",
         .To = PropertyBlock("temperature", "UNITS : C\nDEFAULTVALUE : 20\nADVECTION_DIFFUSION : 1\n"),
         .Warning = "Line 26 of ..\\data\\WaterProperties_1.dat: property temperature is given again (the block of "
                    "line 2 gives it already): the run takes the block of line 2 wherever it asks for temperature, "
                    "and this block is a second temperature transported and written beside it"},
        {.Name = "SurfacePropertyTwice",
         .File = "Surface_1.dat",
         .To = PropertyBlock("air temperature", "UNITS : C\nDEFAULTVALUE : 20\n") +
               PropertyBlock("air temperature", "UNITS : C\nDEFAULTVALUE : 25\n"),
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    ConstructPropertyList - ModuleSurface - ERR04.",
         .Fix = "Value of NAME of the block of line 7 refused: air temperature (the block of line 2 gives air "
                "temperature already" + GivenOnce,
         .Key = "SURF_DAT"},
        {.Name = "BottomPropertyTwice",
         .File = "Bottom_1.dat",
         .To = PropertyBlock("ammonia", "UNITS : mg/l\nMASS_LIMITATION : 0\n") +
               PropertyBlock("ammonia", "UNITS : mg/l\nMASS_LIMITATION : 0\n"),
         .Stop = "Subroutine Construct_PropertyList; Module ModuleBottom. ERR04.",
         .Fix = "Value of NAME of the block of line 7 refused: ammonia (the block of line 2 gives ammonia already" +
                GivenOnce,
         .Key = "BOT_DAT"},
        {.Name = "ParticlePropertyTwice",
         .File = "Lagrangian_1.dat",
         .From = "<EndOrigin>",
         .To = "<<BeginProperty>>\nNAME : fecal coliforms\nUNITS : MPN/100ml\nCONCENTRATION : 1e5\nAMBIENT_CONC : 0\n"
               "<<EndProperty>>\n<EndOrigin>",
         .Stop = "ConstructOrigins - ModuleLagrangian - ERR14c",
         .Fix = "Value of NAME of origin Outfall, the block of line 24 refused: fecal coliforms (the block of line 17 "
                "gives fecal coliforms already" + GivenOnce,
         .Key = "PARTIC_DATA"},
        {.Name = "EmissionIntervalZero",
         .File = "Lagrangian_1.dat",
         .From = "DT_EMIT           : 600",
         .To = "DT_EMIT           : 0",
         .Stop = "ConstructOrigins - ModuleLagrangian - ERR11",
         .Fix = "Value of DT_EMIT of origin Outfall refused: 0 (an emission interval of more than 0 s is needed)",
         .Key = "PARTIC_DATA"},
        {.Name = "EmissionIntervalNegative",
         .File = "Lagrangian_1.dat",
         .From = "DT_EMIT           : 600",
         .To = "DT_EMIT           : -600",
         .Stop = "ConstructOrigins - ModuleLagrangian - ERR11",
         .Fix = "Value of DT_EMIT of origin Outfall refused: -600 (an emission interval of more than 0 s is needed)",
         .Key = "PARTIC_DATA"},
    };
    return cases;
}

// One set-up of the study for all the rows: each row changes one file, runs
// run 1 again and puts the file back.
class ModelProgramMistakesTwice : public ExampleStudyTest {
protected:
    void Check(const MistakeCase& c) {
        const fs::path file = Study() / "data" / c.File;
        if (!Change(file, c.From, c.To)) return;
        const ProgramRun run = c.Warning.empty() ? RunFirstStopping() : RunFirst();
        Restore();
        const std::string log = MessageLog();
        EXPECT_EQ(run.Console.find("INTERNAL"), std::string::npos) << run.Console;
        if (!c.Warning.empty()) {
            // The run goes on to its end, told once on the console and in the log.
            EXPECT_EQ(run.ExitCode, 0) << run.Console;
            ExpectWarnedOnce(run, log, c.Warning);
            EXPECT_EQ(Occurrences(run.Console, "WARNING; "), 1u) << run.Console;
            return;
        }
        ExpectStopAtEnd(run, log, c.Stop, c.Logged, c.Fix + ", in " + file.string() + Named(Exe().string(), c.Key));
    }
};

TEST_F(ModelProgramMistakesTwice, NoneRunsSilently) {
    // The example as it is gives no warning of these kinds.
    const ProgramRun run = RunFirst();
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    EXPECT_EQ(Occurrences(run.Console, "WARNING; "), 0u) << run.Console;
    for (const MistakeCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        Check(c);
    }
}

}  // namespace
}  // namespace tidra::test

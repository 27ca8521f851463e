// The property blocks of the data file: identity, process switches with the
// property's time step, and output options.
#include "WaterPropertiesBlockFixtures.h"

#include "foundation/EnterDataErrors.h"
#include "hdf/HDFOutput.h"
#include "hdf/Statistic.h"
#include "platform/ReadContext.h"

#include <gmock/gmock.h>

#include <functional>

// Feeds small data files to the reader of property blocks and checks the list of properties it
// builds on W, or the text with which it stops. The fixture supplies the instance, a clock with 60
// s steps and three hours left to run, and Read, which writes the file, opens it and builds the
// list. The tests go from identity and defaults to the switches that make a property evolve, its
// time step, and the output options. Several of them also read the log of used keywords, to show
// that a keyword was skipped and not merely ignored.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ModuleWaterPropertiesBlocks : public PropertyBlocksTest {};

// A block of another kind must not be taken for a property, and the reader must hand back its
// block lock even when it found nothing to read.
TEST_F(ModuleWaterPropertiesBlocks, AFileWithoutBlocksGivesAnEmptyList) {
    Read("<beginwqrate>\nNAME : x\n<endwqrate>\n");
    EXPECT_EQ(W->FirstProperty, nullptr);
    EXPECT_EQ(W->PropertiesNumber, 0);
    EXPECT_FALSE(W->ObjEnterData->BlockLock);
}

TEST_F(ModuleWaterPropertiesBlocks, NameAndUnitsGiveEveryDefault) {
    W->DataFile = "WaterProperties.dat";
    Read(PropertyBlock("NAME : salinity\nUNITS : psu\n") + PropertyBlock("NAME : cohesive sediment\nUNITS : mg/l\n") +
         PropertyBlock("NAME : salinity\nUNITS : g/l\n"));
    const auto list = Properties();
    ASSERT_EQ(list.size(), 3u);
    // The second salinity is a property of its own, of which the user is told.
    EXPECT_EQ(Output().Out(), "\n WARNING; KEYWORD; Line 9 of WaterProperties.dat: property salinity is given again "
                              "(the block of line 1 gives it already): the run takes the block of line 1 wherever it "
                              "asks for salinity, and this block is a second salinity transported and written beside "
                              "it.\n\n");
    EXPECT_EQ(W->PropertiesNumber, 3);
    // Checks the links backwards too, since Properties() only follows Next.
    EXPECT_EQ(W->LastProperty, list[2]);
    EXPECT_EQ(list[2]->Prev, list[1]);
    EXPECT_EQ(list[1]->Prev, list[0]);
    EXPECT_FALSE(W->ObjEnterData->BlockLock);

    const WaterProperty& s = *list[0];
    EXPECT_EQ(s.ID.IDNumber, 2);
    EXPECT_EQ(s.ID.Name, CutPad("salinity", 128));
    EXPECT_EQ(s.ID.Units, CutPad("psu", 128));
    EXPECT_EQ(s.ID.Description, CutPad("No description", 128));
    EXPECT_EQ(s.ID.IsCoef, 0.001f);
    EXPECT_FALSE(s.SPM);
    EXPECT_FALSE(s.Particulate);
    // Without a PARTICULATE keyword the default depends on the property: true for cohesive
    // sediment, false for salinity.
    EXPECT_TRUE(list[1]->Particulate);
    EXPECT_TRUE(s.AdvectionDiffusion);
    EXPECT_TRUE(s.Variable);
    EXPECT_EQ(s.SinksSources, CutPad("NO", 128));
    EXPECT_FALSE(s.OutputOn);
    EXPECT_TRUE(s.OutTime.empty());
    // With no DT_INTERVAL the property takes the clock's step of 60 s, and its first computation
    // falls one step after the start, at 00:01.
    EXPECT_EQ(s.DTInterval, 60.0f);
    EXPECT_FALSE(s.HydroIntegration);
    EXPECT_EQ(s.NextCompute, Date(2003, 6, 1, 0, 1));
    // Compares the raw 32 bits, so that the exact pattern expected in a field not yet given a
    // value is checked, independent of how floats compare.
    EXPECT_EQ(Bits(s.LastCompute.Year), 0xDA0CAFFDu);
    EXPECT_EQ(list[2]->ID.Units, CutPad("g/l", 128));
    // No settling or arsenic reader ran.
    EXPECT_TRUE(s.FreeVert.SaltInt);
    EXPECT_EQ(Bits(s.FreeVert.CHS), 0xDA0CAFFDu);
    EXPECT_EQ(Bits(s.Arsenic.Rate), 0xDA0CAFFDu);
}

TEST_F(ModuleWaterPropertiesBlocks, ANotEvolvingBlockReadsNoTimeStep) {
    // With transport off and no other process that counts, the property does not evolve. Its
    // DT_INTERVAL of 600 would be valid elsewhere, but here the field keeps the pattern of an
    // unset number.
    Read(PropertyBlock("NAME : salinity\nUNITS : psu\nADVECTION_DIFFUSION : 0\nDT_INTERVAL : 600\n"
                       "DISCHARGES_TRACKING : 1\n"));
    const WaterProperty& p = *W->FirstProperty;
    EXPECT_FALSE(p.Variable);
    EXPECT_TRUE(p.DischargesTracking);
    EXPECT_EQ(p.NextCompute.Year, -9999999.0f);
    EXPECT_EQ(p.NextCompute.Second, -9999999.0f);
    EXPECT_EQ(Bits(p.DTInterval), 0xDA0CAFFDu);
    // Not transported: every number of the transport options stays 0.
    EXPECT_EQ(p.AdvDiff.BoundaryCondition, 0);
    EXPECT_EQ(p.AdvDiff.SchmidtNumberH, 0.0f);
    // The log tells a keyword that was read from one that was passed over: the tracking switch has
    // to appear in it, the time step must not.
    const std::string log = ReadFile(ModuleEnterData::UsedKeywordLogName());
    EXPECT_THAT(log, testing::HasSubstr("DISCHARGES_TRACKING"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("DT_INTERVAL")));
}

TEST_F(ModuleWaterPropertiesBlocks, SwitchesThatMakeAPropertyEvolving) {
    // Every block turns transport off, so the one line in the table decides the result. "No"
    // counts as a sink or source because it differs in case from the default "NO". Discharge
    // tracking is the one switch here that does not make the property evolve.
    const struct {
        const char* Body;
        bool Variable;
    } cases[] = {
        {"SINKS_SOURCES : WQM\n", true},
        {"SINKS_SOURCES : No\n", true},
        {"DISCHARGES : 1\n", true},
        {"VERTICAL_MOVEMENT : 1\n", true},
        {"SURFACE_FLUXES : 1\n", true},
        {"BOTTOM_FLUXES : 1\n", true},
        {"DATA_ASSIMILATION : 1\n", true},
        {"DISCHARGES_TRACKING : 1\n", false},
    };
    // All cases go into one file as separate blocks. The list keeps file order, so the nth
    // property belongs to the nth row; the shared name does not merge them.
    std::string text;
    for (const auto& c : cases)
        text += PropertyBlock(std::string("NAME : temperature\nUNITS : C\nADVECTION_DIFFUSION : 0\n") + c.Body);
    Read(text);
    const auto list = Properties();
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t n = 0; n < list.size(); ++n) EXPECT_EQ(list[n]->Variable, cases[n].Variable) << cases[n].Body;
    EXPECT_EQ(list[0]->SinksSources, CutPad("WQM", 128));
}

// Each row: a block, and the stop it gives (a plain stop, or a fatal report).
struct StopCase {
    // Keyword lines only; the test wraps them in the begin and end marks.
    const char* Body;
    const char* Text;
    bool Report = false;
};

// GoogleTest calls this to show the parameter, giving the block's text where it would otherwise
// print the bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.Body; }

class ModuleWaterPropertiesBlockStops : public PropertyBlocksTest,
                                        public testing::WithParamInterface<StopCase> {};

TEST_P(ModuleWaterPropertiesBlockStops, StopsWithItsText) {
    const StopCase& c = GetParam();
    // The two kinds of ending need different macros; only the missing statistics file in the table
    // ends as a fatal report.
    if (c.Report) {
        EXPECT_FATAL_REPORT(Read(PropertyBlock(c.Body)), c.Text);
    } else {
        EXPECT_STOP(Read(PropertyBlock(c.Body)), c.Text);
    }
}

// The time steps are judged against the 60 s clock and the 10800 s left. 30 is shorter than a step
// (ERR02b); 90 is one and a half steps (ERR02c); 420 is seven whole steps, but 10800 / 420 is
// about 25.7, so it does not fit the remaining run (ERR02d). By the same rules 600 passes, with 10
// steps and 18 intervals.
INSTANTIATE_TEST_SUITE_P(
    Identity, ModuleWaterPropertiesBlockStops,
    testing::Values(
        StopCase{"UNITS : C\n", "Subroutine Construct_ID; Module ModuleWaterProperties. ERR05."},
        StopCase{"NAME : seawater\nUNITS : C\n", "Subroutine Construct_ID; Module ModuleWaterProperties. ERR04."},
        StopCase{"NAME : salinity\n", "The property has no units - Construct_ID - ModuleWaterProperties"},
        StopCase{"NAME : temperature\nUNITS : C\nSPM : 1\n",
                 "Subroutine Construct_ID; Module ModuleWaterProperties. ERR04."},
        StopCase{"NAME : temperature\nUNITS : C\nIS_COEF : x\n",
                 "Subroutine Construct_ID; Module ModuleWaterProperties. ERR04."},
        StopCase{"NAME : temperature\nUNITS : C\nDT_INTERVAL : 30\n",
                 "Subroutine Construct_Evolution; Module ModuleWaterProperties. ERR02b."},
        StopCase{"NAME : temperature\nUNITS : C\nDT_INTERVAL : 90\n",
                 "Subroutine Construct_Evolution; Module ModuleWaterProperties. ERR02c."},
        StopCase{"NAME : temperature\nUNITS : C\nDT_INTERVAL : 420\n",
                 "Subroutine Construct_Evolution; Module ModuleWaterProperties. ERR02d."},
        StopCase{"NAME : temperature\nUNITS : C\nDT_INTERVAL : x\n",
                 "Subroutine Construct_Evolution; Module ModuleWaterProperties. ERR02."},
        StopCase{"NAME : temperature\nUNITS : C\nSTATISTICS : 1\n", "Construct_OutPut - WaterProperties - ERR05",
                 true}));

// The table above compares only the stop text; this test also pins the line printed before it.
TEST_F(ModuleWaterPropertiesBlocks, TimeStepErrorLineComesFirst) {
    EXPECT_STOP(Read(PropertyBlock("NAME : temperature\nUNITS : C\nDT_INTERVAL : 30\n")),
                "Subroutine Construct_Evolution; Module ModuleWaterProperties. ERR02b.");
    EXPECT_EQ(Output().Out(), "\n Time step error.\n");
}

TEST_F(ModuleWaterPropertiesBlocks, ParticulateSalinityPrintsItsName) {
    EXPECT_STOP(Read(PropertyBlock("NAME : salinity\nUNITS : psu\nPARTICULATE : 1\n")),
                "Subroutine Construct_ID; Module ModuleWaterProperties. ERR04a.");
    // The name is printed at its full stored width, so 120 blanks follow the eight letters of
    // salinity before the line ends.
    EXPECT_EQ(Output().Out(), " This property can not be use in the PARTICULATE computing" + CutPad("salinity", 128) + "\n");
}

TEST_F(ModuleWaterPropertiesBlocks, UnknownNamePrintsItsLines) {
    EXPECT_STOP(Read(PropertyBlock("NAME : seawater\nUNITS : C\n")),
                "Subroutine Construct_ID; Module ModuleWaterProperties. ERR04.");
    // Then the names accepted, and the stop names the keyword and the nearest name.
    EXPECT_EQ(Output().Out().rfind("\n The property name is not recognised by the model.\n The property names "
                                   "accepted:\n  temperature, salinity, ",
                                   0),
              0u)
        << Output().Out();
    EXPECT_EQ(platform::ReadContextLine().rfind("Value of NAME refused: seawater (the names accepted are listed above)", 0),
              0u)
        << platform::ReadContextLine();
    // One missing letter is near enough to a known name to be answered with a suggestion, whereas
    // "seawater" above only gets a pointer to the list.
    EXPECT_STOP(Read(PropertyBlock("NAME : salinty\nUNITS : C\n")),
                "Subroutine Construct_ID; Module ModuleWaterProperties. ERR04.");
    EXPECT_EQ(platform::ReadContextLine().rfind("Value of NAME refused: salinty (did you mean salinity? ", 0), 0u)
        << platform::ReadContextLine();
}

TEST_F(ModuleWaterPropertiesBlocks, IdentityOptionsAsGiven) {
    // Explicit keywords win over the defaults: PARTICULATE : 0 switches off what cohesive sediment
    // would otherwise have. SPM : 1 is accepted for a generic property, while the table of stops
    // shows it refused for temperature.
    Read(PropertyBlock("NAME : generic property\nUNITS : mg/l\nSPM : 1\nDESCRIPTION : tracer one\nIS_COEF : 0.5\n") +
         PropertyBlock("NAME : cohesive sediment\nUNITS : mg/l\nPARTICULATE : 0\n"));
    const auto list = Properties();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]->SPM);
    EXPECT_EQ(list[0]->ID.Description, CutPad("tracer one", 128));
    EXPECT_EQ(list[0]->ID.IsCoef, 0.5f);
    EXPECT_FALSE(list[1]->Particulate);
}

TEST_F(ModuleWaterPropertiesBlocks, IntervalOfTenStepsRegistersAnIntegrationPeriod) {
    // The integration object must exist before the blocks are read, as the reader registers its
    // periods there. The fixture's teardown ends it.
    ModuleHydroIntegration::StartHydroIntegration(W->ObjHydroIntegration, W->ObjHydroIntegration);
    Read(PropertyBlock("NAME : temperature\nUNITS : C\nDT_INTERVAL : 600\n") +
         PropertyBlock("NAME : salinity\nUNITS : psu\nDT_INTERVAL : 600\n") +
         PropertyBlock("NAME : oxygen\nUNITS : mg/l\nDT_INTERVAL : 60\n"));
    const auto list = Properties();
    EXPECT_TRUE(list[0]->HydroIntegration);
    // An interval equal to the clock's step leaves nothing to integrate over, so oxygen at 60 s
    // does without.
    EXPECT_FALSE(list[2]->HydroIntegration);
    EXPECT_TRUE(W->Coupling.HydroIntegration.Yes);
    EXPECT_EQ(list[0]->NextCompute, Date(2003, 6, 1, 0, 10));
    // Temperature and salinity both ask for 600 s and share a single period; a second property
    // with the same interval must not register another.
    ASSERT_EQ(W->ObjHydroIntegration->Periods.size(), 1u);
    const auto& period = W->ObjHydroIntegration->Periods.front();
    EXPECT_EQ(period.IntegrationDT, 600.0f);
    EXPECT_EQ(period.DT, 60.0f);
    EXPECT_EQ(period.WorkSize, W->WorkSize);
}

TEST_F(ModuleWaterPropertiesBlocks, VariableTimeStepIgnoresTheInterval) {
    ModuleTime::ComputeTimeHandle variable = nullptr;
    ModuleTime::StartComputeTime1(variable, variable, GeometryTime(), Date(2003, 6, 2), 60.0f, 1.0f, true);
    // The fixture's clock is set aside and put back before the variable one is ended, so W does
    // not keep a handle to a clock that is gone.
    ModuleTime::ComputeTimeHandle own = W->ObjTime;
    W->ObjTime = variable;
    // Set to true beforehand, so that the false expected below shows the reader clearing it.
    W->Coupling.HydroIntegration.Yes = true;
    Read(PropertyBlock("NAME : temperature\nUNITS : C\nDT_INTERVAL : 600\n"));
    W->ObjTime = own;
    ModuleTime::KillComputeTime(variable);
    // The 600 s of the file are not taken: the property follows the clock's own 60 s, and the log
    // shows that the keyword was never read.
    EXPECT_EQ(W->FirstProperty->DTInterval, 60.0f);
    EXPECT_FALSE(W->FirstProperty->HydroIntegration);
    EXPECT_FALSE(W->Coupling.HydroIntegration.Yes);
    EXPECT_THAT(ReadFile(ModuleEnterData::UsedKeywordLogName()), testing::Not(testing::HasSubstr("DT_INTERVAL")));
}

TEST_F(ModuleWaterPropertiesBlocks, OutputOptions) {
    int create = 0;
    ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
    // The results file is opened and named on W before the blocks are read, because this block
    // asks for statistics and output.
    ModuleHDFOutput::HDFOpenFile(W->ObjHDF, W->ObjHDF, "results.hdf", create);
    W->ResultsFile = "results.hdf";
    WriteFile("stat.dat", "METHOD_STATISTIC : 1\nGLOBAL_STATISTIC : 1\n");
    Read(PropertyBlock("NAME : temperature\nUNITS : C\nOUTPUT_TIME : 0 3600\nTIME_SERIE : 1\nBOX_TIME_SERIE : 1\n"
                       "STATISTICS : 1\nSTATISTICS_FILE : stat.dat\n"));
    const WaterProperty& p = *W->FirstProperty;
    EXPECT_TRUE(p.OutputOn);
    EXPECT_EQ(p.NextOutput, 1);
    // A start of 0 and a spacing of 3600 s over three hours give output at 0, 1, 2 and 3 hours,
    // both ends included. Index 1 is therefore 01:00.
    ASSERT_EQ(p.OutTime.size(), 4u);
    EXPECT_EQ(p.OutTime[1], Date(2003, 6, 1, 1));
    EXPECT_TRUE(p.TimeSerie);
    EXPECT_TRUE(p.BoxTimeSerie);
    EXPECT_TRUE(p.Statistics);
    EXPECT_EQ(p.StatisticsFile, CutPad("stat.dat", 128));
    EXPECT_NE(p.StatisticID, 0);
    EXPECT_EQ(ModuleStatistic::Ready(p.StatisticID), 9);
    // The fixture's teardown releases neither the statistic nor the results file, so the test ends
    // both itself.
    ModuleStatistic::KillStatistic(W->FirstProperty->StatisticID);
    ModuleHDFOutput::HDFCloseFile(W->ObjHDF);
}

// The file ends inside the block. That must stop the run with an error and not pass for the normal
// end of the list.
TEST_F(ModuleWaterPropertiesBlocks, ABlockWithoutItsEndStops) {
    EXPECT_STOP(Read("<beginproperty>\nNAME : temperature\nUNITS : C\n"),
                "Subroutine Construct_PropertyList; Module ModuleWaterProperties. ERR02");
    EXPECT_EQ(Output().Out(), "\n Error calling ExtractBlockFromBuffer. \n");
}

}  // namespace

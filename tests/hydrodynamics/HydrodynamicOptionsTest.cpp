// The option reader of the hydrodynamic data file: defaults, conditional
// rows, text codes, older keywords, refused keywords, the ramp start and the
// option editor's reading.
#include "HydrodynamicFixture.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Checks how Construct_Numerical_Options turns the keywords of a hydrodynamic data file into
// record fields. The tests read small files into a fresh record and compare fields, often through
// a table of accessors and expected numbers; files with refused values are loaded first and then
// read inside a check for the stop. The reading has a second mode for the option editor, which
// changes which keywords are read, which warnings reach the console and whether the cyclic solver
// is built.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
using H = HydrodynamicObject;

class ModuleHydrodynamicOptions : public HydrodynamicTest {};

// One row of a field table: a name for the failure message, a way to fetch the field as a double,
// and the number it must equal exactly.
struct Expected {
    const char* Field;
    std::function<double(const H&)> Value;
    double Want;
};

void ExpectFields(const H& h, const std::vector<Expected>& table, const std::string& where) {
    // Equality is exact, so defaults of float fields are written as 0.1f: the float widened to
    // double is not the double 0.1.
    for (const Expected& e : table) EXPECT_EQ(e.Value(h), e.Want) << e.Field << " " << where;
}

// Expands to the first two members of an Expected row, so {F(TIDE), 0} is complete. The argument
// is placed after the record and may therefore also be an element or a nested member, as in
// UpstreamWeights[0] or RAMP_START.Year.
#define F(name) #name, [](const H& h) { return static_cast<double>(h.name); }

// An empty file gives every default; rows under a condition that does not
// hold keep the record's initial value.
TEST_F(ModuleHydrodynamicOptions, EmptyFileGivesTheDefaults) {
    Hydro.SurfaceForcing = true;  // never lowered here
    Read("");
    const std::vector<Expected> defaults{
        {F(BAROCLINIC), 0}, {F(CONTINUOUS), 0}, {F(TIDE), 0}, {F(ENTERING_WAVE), 0}, {F(RADIATION), 0},
        {F(ImposedWave), 1}, {F(WATER_DISCHARGES), 0}, {F(RESIDUAL), 0}, {F(ENERGY), 0}, {F(UP_CENTER), 1},
        {F(IMPLICIT_VERTADVECTION), 1}, {F(IMPLICIT_VERTDIFFUSION), 1}, {F(DISCRETIZATION), 2}, {F(UPSTREAM), 1},
        {F(UpstreamWeights[0]), 0}, {F(UpstreamWeights[1]), 1}, {F(UpstreamWeights[2]), 0}, {F(TIME_SERIE), 0},
        {F(EVOLUTION), 1}, {F(CORIOLIS), 1}, {F(VOLUMEVARIATION), 1}, {F(HORIZONTALADVECTION), 1},
        {F(HORIZONTALDIFFUSION), 1}, {F(INITIAL_ELEVATION), 0}, {F(InitialWaterLevel), 0},
        {F(InitialVelocityU), 0}, {F(InitialVelocityV), 0}, {F(VERTICALADVECTION), 1}, {F(VERTICALDIFFUSION), 1},
        {F(VELTANGENTIALBOUNDARY), 2}, {F(VELNORMALBOUNDARY), 2}, {F(NULL_BOUND_HORADV), 1}, {F(ASTROTIDE), 0},
        {F(WIND), 0}, {F(WIND_SMOOTH_PERIOD), 86400}, {F(ATM_PRESSURE), 0}, {F(SURFACEWATERFLUX), 0},
        {F(SurfaceForcing), 1}, {F(HMIN_CHEZY), 0.1f}, {F(VMIN_CHEZY), 0.1f}, {F(DATA_ASSIMILATION), 0},
        {F(CORIOLISBOUNDARY), 0}, {F(IMPLICIT_HORADVECTION), 0}, {F(RECORDING), 0}, {F(MOMENTUM_DISCHARGE), 0},
        {F(SLOWSTART), 0}, {F(HMIN_ADVECTION), 0.5f}, {F(LOCAL_DENSITY), 1}, {F(CYCLE_BOUNDARY), 0},
        {F(CONSERVATIVE_HOR_DIF), 0}, {F(BIHARMONIC), 0}, {F(SUBMODEL), 0}, {F(MISSING_NULL), 0},
        {F(DEADZONE), 0}, {F(BOTTOMVISC_LIM), 0}, {F(BAROCLINIC_RADIATION), 0}, {F(LOCAL_SOLUTION), 1},
        {F(CORRECT_WATERLEVEL), 0}, {F(MIN_WATERLEVEL), 0}, {F(BOTTOMWATERFLUX), 0}, {F(SLIPPING_CONDITION), 1},
        // not read: the initial values stay
        {F(BOUNDARYBAROCLINIC), 0}, {F(RAMP), 0}, {F(INERTIAL_PERIODS), 0}, {F(WaveDirection), 0},
        {F(MIN_VELOCITY), 0}, {F(MIN_COMPONENT), 0}, {F(BIHARMONIC_COEF), 0}, {F(BOTTOMVISC_COEF), 0},
        {F(RAMP_START.Year), NullReal}, {F(OutputOn), 0}, {F(BRFORCE), 0},
    };
    ExpectFields(Hydro, defaults, "empty file");
    EXPECT_EQ(Hydro.DEADZONE_FILE, CutPad("******.***", 128));
    EXPECT_FALSE(Hydro.CyclicLUDID);

    // Each conditional row takes its default under its condition.
    Fresh();
    // The begin time differs from the RAMP_START in the file, so the check at the end can tell
    // which one was used.
    Hydro.BeginTime = Date(2003, 6, 1, 12);
    // RAMP counts here because BAROCLINIC is on as well; given alone it stays 0, as a row of the
    // next test shows.
    Read("BAROCLINIC : 1\nRAMP : 1\nRADIATION : 1\nBIHARMONIC : 1\nBOTTOMVISC_LIM : 1\nRAMP_START : 1999 1 1 0 0 0\n");
    ExpectFields(Hydro,
                 {{F(BOUNDARYBAROCLINIC), 1}, {F(RAMP), 1}, {F(INERTIAL_PERIODS), 1}, {F(WaveDirection), 0},
                  {F(MIN_VELOCITY), 1.0e-6f}, {F(MIN_COMPONENT), 0.001f}, {F(BIHARMONIC_COEF), 1.0e9f},
                  {F(BOTTOMVISC_COEF), 5}, {F(ImposedWave), 0}},
                 "conditions on");
    // Without a continuation the ramp starts with the run, whatever the file says.
    EXPECT_TRUE(ModuleTime::TimeEqual(Hydro.RAMP_START, Hydro.BeginTime));
}

// Values read: text codes, derived values and the stops of single keywords.
TEST_F(ModuleHydrodynamicOptions, ValuesAndDerivedValues) {
    struct Case {
        std::string File;
        std::vector<Expected> Fields;
    };
    const double pi = 3.141592653589793;
    // Leading blanks do not matter to a text code, and the three Quick weights add up to 1. TIDE
    // raises ENTERING_WAVE against an explicit 0. A direction of 90 degrees is stored as about
    // 1.5708 radians; it is read with RADIATION 1 but not with 3. A lower-case keyword is not
    // recognised, and of a repeated keyword the first value counts.
    const std::vector<Case> cases{
        {"UPSTREAM :    Quick\n",
         {{F(UPSTREAM), 2}, {F(UpstreamWeights[0]), -0.125f}, {F(UpstreamWeights[1]), 0.75f},
          {F(UpstreamWeights[2]), 0.375f}}},
        {"EVOLUTION : Read_File\n", {{F(EVOLUTION), 2}}},
        {"EVOLUTION : No_hydrodynamic\n", {{F(EVOLUTION), 3}}},
        {"EVOLUTION : Residual_hydrodynamic\n", {{F(EVOLUTION), 4}}},
        {"EVOLUTION : Run_Off\n", {{F(EVOLUTION), 5}}},
        {"TIDE : 1\nENTERING_WAVE : 0\n", {{F(ENTERING_WAVE), 1}}},
        {"RADIATION : 1\nWAVE_DIRECTION : 90\nMIN_VELOCITY : 0.5\n",
         {{F(WaveDirection), 90.0 * pi / 180.0}, {F(MIN_VELOCITY), 0.5f}, {F(MIN_COMPONENT), 0.001f}}},
        {"RADIATION : 3\nWAVE_DIRECTION : 90\nMIN_VELOCITY : 0.5\n",
         {{F(WaveDirection), 0}, {F(MIN_VELOCITY), 0}, {F(ImposedWave), 0}}},
        {"WIND : 2\n", {{F(SurfaceForcing), 1}}},
        {"ATM_PRESSURE : 1\n", {{F(SurfaceForcing), 1}}},
        {"SURFACEWATERFLUX : 1\n", {{F(SurfaceForcing), 1}}},
        {"RAMP : 1\n", {{F(RAMP), 0}}},
        {"BIHARMONIC_COEF : 7\n", {{F(BIHARMONIC_COEF), 0}}},
        {"baroclinic : 1\n", {{F(BAROCLINIC), 0}}},
        {"HORIZONTALADVECTION : on\n", {{F(HORIZONTALADVECTION), 1}}},
        {"HORIZONTALADVECTION : 0\nHORIZONTALADVECTION : 1\n", {{F(HORIZONTALADVECTION), 0}}},
        {"INITIAL_ELEVATION_VALUE : 1.5\nINITIAL_VEL_U : 0.25\nINITIAL_VEL_V : -0.5\n",
         {{F(InitialWaterLevel), 1.5f}, {F(InitialVelocityU), 0.25f}, {F(InitialVelocityV), -0.5f}}},
    };
    for (const Case& c : cases) {
        Fresh();
        Read(c.File);
        ExpectFields(Hydro, c.Fields, c.File);
    }
}

TEST_F(ModuleHydrodynamicOptions, RefusedValuesStop) {
    const std::string m = "Construct_Numerical_Options - Hydrodynamic - ";
    struct Case {
        std::string File;
        std::string Message;
    };
    // Text codes are matched with their case: run_off stops here while Run_Off is accepted above.
    // PERIODIC_BOUNDARY stops even with a value of 0. LOCAL_SOLUTION has to stay last, since the
    // check after the loop looks at the output of the last case.
    const std::vector<Case> cases{
        {"UPSTREAM : upwind\n", m + "ERR25."},
        {"EVOLUTION : run_off\n", m + "ERR27a."},
        {"VELTANGENTIALBOUNDARY : 3\n", m + "ERR40."},
        {"VELNORMALBOUNDARY : 0\n", m + "ERR42."},
        {"WIND_SMOOTH_PERIOD : 0\n", m + "ERR45b."},
        {"PERIODIC_BOUNDARY : 0\n", m + "ERR57a."},
        {"DISCRETIZATION : abc\n", m + "ERR22."},
        {"UP_CENTER : x\n", "Construct_Numerical_Options - Hydrodynamic -ERR16."},
        {"RADIATION : x\n", m + "ERR05."},
        {"LOCAL_SOLUTION : x\n", m + "ERR72"},
    };
    for (const Case& c : cases) {
        Fresh();
        Load(c.File);
        Output().Clear();
        EXPECT_FATAL_REPORT(Construct_Numerical_Options(Hydro), c.Message);
    }
    // The types written before the stop.
    EXPECT_EQ(Output().OutLines()[1], " FATAL; INTERNAL; " + m + "ERR72.");
    Fresh();
    Load("VELTANGENTIALBOUNDARY : 3\n");
    Output().Clear();
    EXPECT_FATAL_REPORT(Construct_Numerical_Options(Hydro), m + "ERR40.");
    // The report adds a period to the text, hence the two after ERR40; the row for ERR72 has none
    // of its own and ends with one.
    EXPECT_EQ(Output().OutLines()[1], " FATAL; KEYWORD; " + m + "ERR40..");
}

// The ramp start of a continuation run must be given; otherwise it is the
// begin time.
TEST_F(ModuleHydrodynamicOptions, RampStart) {
    // A missing RAMP_START and an unreadable one share the number ERR36b, but the first stops with
    // a text that asks for the keyword and the second with a fatal report.
    Load("BAROCLINIC : 1\nRAMP : 1\nCONTINUOUS : 1\n");
    EXPECT_STOP(Construct_Numerical_Options(Hydro),
                "Define RAMP_START!!! Construct_Numerical_Options - Hydrodynamic - ERR36b.");
    Fresh();
    Read("BAROCLINIC : 1\nRAMP : 1\nCONTINUOUS : 1\nRAMP_START : 2001 2 3 4 5 6\n");
    EXPECT_TRUE(ModuleTime::TimeEqual(Hydro.RAMP_START, Date(2001, 2, 3, 4, 5, 6)));
    Fresh();
    Load("BAROCLINIC : 1\nRAMP : 1\nCONTINUOUS : 1\nRAMP_START : 2001 2 x\n");
    EXPECT_FATAL_REPORT(Construct_Numerical_Options(Hydro), "Construct_Numerical_Options - Hydrodynamic - ERR36b.");
}

// Older keywords lose to the current one; their warning reaches the console
// except for two when the option editor reads.
TEST_F(ModuleHydrodynamicOptions, OlderKeywords) {
    Read("HMIN_CONVECTION : 0.3\n");
    EXPECT_EQ(Hydro.HMIN_ADVECTION, 0.3f);
    EXPECT_EQ(Output().OutLines(), Warning("Change keyword HMIN_CONVECTION to HMIN_ADVECTION; ModuleHydrodynamics"));

    Fresh();
    Output().Clear();
    // With both keywords given, 0.2 wins and the console stays empty: the older keyword then
    // changes nothing.
    Read("HMIN_ADVECTION : 0.2\nHMIN_CONVECTION : 0.3\n");
    EXPECT_EQ(Hydro.HMIN_ADVECTION, 0.2f);
    EXPECT_TRUE(Output().OutLines().empty());

    struct Case {
        std::string Older, Current;
        bool ConsoleInDialog;
        std::function<double(const H&)> Field;
    };
    // The flag tells whether the warning still reaches the console in the editor's reading; it is
    // false for HORIZONTALCONVECTION and VERTICALCONVECTION.
    const std::vector<Case> cases{
        {"IMPLICIT_VERTCONVECTION", "IMPLICIT_VERTADVECTION", true, [](const H& h) { return h.IMPLICIT_VERTADVECTION; }},
        {"HORIZONTALCONVECTION", "HORIZONTALADVECTION", false, [](const H& h) { return h.HORIZONTALADVECTION; }},
        {"VERTICALCONVECTION", "VERTICALADVECTION", false, [](const H& h) { return h.VERTICALADVECTION; }},
        {"NULL_BOUND_HORCONV", "NULL_BOUND_HORADV", true, [](const H& h) { return h.NULL_BOUND_HORADV; }},
        {"IMPLICIT_HORCONVECTION", "IMPLICIT_HORADVECTION", true, [](const H& h) { return h.IMPLICIT_HORADVECTION; }},
    };
    for (const Case& c : cases)
        for (bool dialog : {false, true}) {
            Fresh();
            Output().Clear();
            // 0 for the logicals and the weight: each differs from the default.
            Read(c.Older + " : 0\n", dialog);
            EXPECT_EQ(c.Field(Hydro), 0.0) << c.Older;
            const std::string text = "Change keyword " + c.Older + " to " + c.Current + "; ModuleHydrodynamics";
            EXPECT_EQ(Output().OutLines(), (dialog && !c.ConsoleInDialog) ? std::vector<std::string>{} : Warning(text))
                << c.Older << " " << dialog;
            // The message log gets the warning in both modes, including the two that the console
            // leaves out for the editor.
            const std::vector<std::string> log = ReadLines(ModuleEnterData::MessageLogName());
            ASSERT_FALSE(log.empty());
            EXPECT_NE(log.back().find(text), std::string::npos);
        }
}

// The option editor reads OUTPUT_TIME and BRFORCE; a run does not.
TEST_F(ModuleHydrodynamicOptions, DialogReading) {
    struct Case {
        std::string Line;
        bool On;
        int First, Step;
    };
    // Two values are needed: a single 3600 switches output off and leaves both times alone.
    // Fractions are cut, 1800.7 to 1800; a third value is ignored; values beyond the range of int
    // end at its limits, 1e12 at 2147483647. The lower limit is written as a subtraction because
    // 2147483648 does not fit a 32-bit int.
    const std::vector<Case> cases{
        {"OUTPUT_TIME : 0 3600\n", true, 0, 3600},
        {"OUTPUT_TIME : 1800.7 3600.9 7200\n", true, 1800, 3600},
        {"OUTPUT_TIME : 3600\n", false, -5, -6},
        {"OUTPUT_TIME : 1e12 -1e12\n", true, 2147483647, -2147483647 - 1},
        {"", false, -5, -6},
    };
    for (const Case& c : cases) {
        Fresh();
        // Starting from the opposite flag and from the odd times -5 and -6 shows whether a reading
        // wrote a field or left it alone; a file without OUTPUT_TIME, for one, does switch
        // OutputOn off.
        Hydro.OutputOn = !c.On;
        Hydro.OutputTimeFirst = -5;
        Hydro.OutputTimeStep = -6;
        Read(c.Line + "BRFORCE : 1\n", true);
        EXPECT_EQ(Hydro.OutputOn, c.On) << c.Line;
        EXPECT_EQ(Hydro.OutputTimeFirst, c.First) << c.Line;
        EXPECT_EQ(Hydro.OutputTimeStep, c.Step) << c.Line;
        EXPECT_TRUE(Hydro.BRFORCE);
    }
    Fresh();
    Read("OUTPUT_TIME : 0 3600\nBRFORCE : 1\n");
    EXPECT_FALSE(Hydro.OutputOn);
    EXPECT_FALSE(Hydro.BRFORCE);

    // The editor's record has no grid: the cyclic set-up waits for a run.
    Fresh();
    Read("CYCLE_BOUNDARY : 1\n", true);
    EXPECT_TRUE(Hydro.CYCLE_BOUNDARY);
    EXPECT_FALSE(Hydro.CyclicLUDID);
    EXPECT_FALSE(Hydro.CyclicMatrix.Allocated());
    // A rejected value stops the editor's reading as it stops a run.
    Fresh();
    Load("EVOLUTION : Nothing\n");
    EXPECT_FATAL_REPORT(Construct_Numerical_Options(Hydro, 1), "Construct_Numerical_Options - Hydrodynamic - ERR27a.");
}

// The cyclic boundary is set up as soon as it is read, before the next keyword.
TEST_F(ModuleHydrodynamicOptions, CyclicBoundary) {
    Read("CYCLE_BOUNDARY : 1\n");
    ASSERT_TRUE(Hydro.CyclicLUDID);
    // The solver's bounds follow the fixture's grid: arrays over 0 to 11, with the system itself
    // in 1 to 10; matrix and right-hand side use the same outer bounds.
    EXPECT_EQ(Hydro.CyclicLUDID->Header.Users, 1);
    EXPECT_EQ(Hydro.CyclicLUDID->LB, 0);
    EXPECT_EQ(Hydro.CyclicLUDID->UB, 11);
    EXPECT_EQ(Hydro.CyclicLUDID->SysLB, 1);
    EXPECT_EQ(Hydro.CyclicLUDID->SysUB, 10);
    EXPECT_EQ(Hydro.CyclicMatrix.GetBounds(), (Bounds<2>{{0, 0}, {11, 11}}));
    EXPECT_EQ(Hydro.CyclicRHS.GetBounds(), (Bounds<1>{{0}, {11}}));
    for (double v : Hydro.CyclicMatrix) EXPECT_EQ(v, 0.0);
    for (float v : Hydro.CyclicRHS) EXPECT_EQ(v, 0.0f);
    KillCycleBoundary(Hydro);
    EXPECT_FALSE(Hydro.CyclicLUDID);
    EXPECT_FALSE(Hydro.CyclicMatrix.Allocated());
    EXPECT_FALSE(Hydro.CyclicRHS.Allocated());
    // A second release finds no solver.
    EXPECT_FATAL_REPORT(KillCycleBoundary(Hydro), "KillCycleBoundary - Hydrodynamic - ERR05.");

    // A failed allocation stops before CONSERVATIVE_HOR_DIF is looked up.
    Fresh();
    // A first dimension of 0 to 4999 asks for a matrix of 5000 by 5000, 25 million doubles or 200
    // MB, far above the cap of 1 << 20 set below.
    Hydro.Size = Size3D{0, 4999, 0, 1, 1, 1};
    Hydro.WorkSize = Size3D{1, 4998, 1, 1, 1, 1};
    Load("CYCLE_BOUNDARY : 1\nCONSERVATIVE_HOR_DIF : 1\n");
    const std::string log = ModuleEnterData::UsedKeywordLogName();
    {
        // The cap ends with this block, so reading the log afterwards is free to allocate.
        ScopedAllocationCap cap(1 << 20);
        EXPECT_FATAL_REPORT(Construct_Numerical_Options(Hydro), "ConstructCycleBoundary - Hydrodynamic - ERR08.");
    }
    const std::vector<std::string> used = ReadLines(log);
    ASSERT_FALSE(used.empty());
    // The log lists keywords as they are looked up, with the name in the first 26 characters;
    // CYCLE_BOUNDARY in the last line means that CONSERVATIVE_HOR_DIF was not reached.
    EXPECT_EQ(Trim(used.back().substr(0, 26)), "CYCLE_BOUNDARY");
}

}  // namespace
